#!/usr/bin/env python3
"""Writes the seed inputs of the plug-in fuzz targets into seeds/vqwav and
seeds/vqaif: tiny media files made with sox (or put together here where sox
cannot: texts, loops), each followed by control bytes in the layout that
plugin_fuzzer.cpp reads. Run it from any folder; it needs sox."""
import pathlib
import struct
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
FRAMES = 12  # frames per file: enough for every position call to land inside

# Control tails: flags, then operations (see run_op in plugin_fuzzer.cpp).
PLAIN = [0]
LOOP_PREFIX = [3]
POSITIONS = [1, 3, 128, 0, 3, 4, 5, 200, 6, 40, 160, 7, 2, 1]
FAILING_ALLOCATION = [4, 1]
# A faltering file service: reads of one byte; random counts (with the loop
# flag and the prefix); read 9 failing after it moved the file.
ONE_BYTE_READS = [0x10, 0] + POSITIONS[1:]
RANDOM_COUNTS = [0x23, 7] + POSITIONS[1:]
FAILING_READ = [0xC0, 9] + POSITIONS[1:]


def with_controls(media, controls):
    return media + bytes(controls) + bytes([len(controls)])


def sox_file(suffix, options):
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / ("seed" + suffix)
        subprocess.run(["sox", "-r", "8000", "-n"] + options +
                       [str(path), "synth", f"{FRAMES}s", "sine", "440"], check=True)
        return path.read_bytes()


def chunk(chunk_id, data, big_endian):
    size = struct.pack(">I" if big_endian else "<I", len(data))
    return chunk_id + size + data + (b"\0" if len(data) % 2 else b"")


def wave_with_texts():
    pcm = b"".join(struct.pack("<h", i * 1000) for i in range(FRAMES))
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    items = b"".join(chunk(i, t, False) for i, t in [
        (b"INAM", b"Title\0"), (b"IART", b"Artist\0"), (b"ICOP", b"(c)\0"),
        (b"IID3", b"skip\0"), (b"IGNR", b"odd"), (b"ISBJ", b"Subject\0")])
    body = b"WAVE" + chunk(b"fmt ", fmt, False) + chunk(b"LIST", b"INFO" + items, False) \
        + chunk(b"data", pcm, False)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def aiff_with_loop():
    samples = b"".join(struct.pack(">h", i * 1000) for i in range(FRAMES))
    # 8000 Hz as an 80-bit extended number: exponent 16383 + 12, mantissa 8000 << 51.
    comm = struct.pack(">HIH", 1, FRAMES, 16) + struct.pack(">HQ", 16383 + 12, 8000 << 51)
    marks = struct.pack(">H", 2) + struct.pack(">HIB", 1, 2, 1) + b"a" + \
        struct.pack(">HIB", 2, 9, 2) + b"be\0"
    inst = bytes(8) + struct.pack(">HHH", 1, 1, 2) + bytes(6)
    body = b"AIFF" + chunk(b"COMM", comm, True) + chunk(b"MARK", marks, True) + \
        chunk(b"INST", inst, True) + chunk(b"SSND", bytes(8) + samples, True)
    return b"FORM" + struct.pack(">I", len(body)) + body


def wave(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


# Hostile headers: what a decoder must not take at face value.
SUBFORMAT_TAIL = bytes([0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])


def wave_of_channels(codec, channels):
    """Two blocks of silence in a codec whose output has `channels` channels."""
    block, block_frames = channels, 1
    if codec == "alaw":
        fmt = struct.pack("<HHIIHHH", 6, channels, 8000, 8000 * block, block, 8, 0)
    elif codec == "ima_adpcm":
        block, block_frames = 8 * channels, 9
        fmt = struct.pack("<HHIIHHHH", 0x11, channels, 8000, 8000 * block, block, 4, 2, 9)
    else:  # extensible over mu-law
        fmt = struct.pack("<HHIIHHHHIH", 0xFFFE, channels, 8000, 8000 * block, block, 8, 22, 8,
                          0, 7) + SUBFORMAT_TAIL
    return wave([chunk(b"fmt ", fmt, False), chunk(b"fact", struct.pack("<I", 2 * block_frames), False),
                 chunk(b"data", bytes(2 * block), False)])


def info_item(item_id, stated, text):
    return item_id + struct.pack("<I", stated) + text + (b"\0" if len(text) % 2 else b"")


def wave_with_info(items, behind=b""):
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    return wave([chunk(b"fmt ", fmt, False), chunk(b"LIST", b"INFO" + items, False), behind,
                 chunk(b"data", bytes(200), False)])


def aiff_stating(stated, held, loop=None):
    """16-bit stereo at 8000 Hz: COMM states `stated` frames, SSND holds `held`."""
    comm = struct.pack(">HIH", 2, stated, 16) + struct.pack(">HQ", 16383 + 12, 8000 << 51)
    chunks = [chunk(b"COMM", comm, True)]
    if loop:
        chunks.append(chunk(b"INST", bytes(8) + struct.pack(">HHH", 1, 1, 2) + bytes(6), True))
        marks = struct.pack(">H", 2) + b"".join(
            struct.pack(">HIBB", i + 1, frame, 0, 0) for i, frame in enumerate(loop))
        chunks.append(chunk(b"MARK", marks, True))
    samples = b"".join(struct.pack(">hh", 1 + 2 * f, 2 + 2 * f) for f in range(held))
    chunks.append(chunk(b"SSND", bytes(8) + samples, True))
    body = b"AIFF" + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def write(target, name, data):
    folder = HERE / "seeds" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def main():
    wave = {
        "u8_mono": ["-c", "1", "-b", "8", "-e", "unsigned-integer"],
        "s16_stereo": ["-c", "2", "-b", "16"],
        "s24_mono": ["-c", "1", "-b", "24"],
        "s32_stereo": ["-c", "2", "-b", "32"],
        "float32": ["-c", "1", "-b", "32", "-e", "floating-point"],
        "float64": ["-c", "2", "-b", "64", "-e", "floating-point"],
        "alaw": ["-c", "1", "-e", "a-law"],
        "ulaw": ["-c", "2", "-e", "u-law"],
        "ima_adpcm": ["-c", "1", "-e", "ima-adpcm"],
        "ms_adpcm": ["-c", "2", "-e", "ms-adpcm"],
    }
    for i, (name, options) in enumerate(wave.items()):
        controls = [PLAIN, LOOP_PREFIX, POSITIONS][i % 3]
        write("vqwav", name, with_controls(sox_file(".wav", options), controls))
    write("vqwav", "s16_stereo_one_byte_reads",
          with_controls(sox_file(".wav", wave["s16_stereo"]), ONE_BYTE_READS))
    write("vqwav", "ima_adpcm_random_counts",
          with_controls(sox_file(".wav", wave["ima_adpcm"]), RANDOM_COUNTS))
    write("vqwav", "s24_mono_failing_read",
          with_controls(sox_file(".wav", wave["s24_mono"]), FAILING_READ))
    write("vqwav", "texts", with_controls(wave_with_texts(), POSITIONS))
    write("vqwav", "texts_failing_allocation",
          with_controls(wave_with_texts(), FAILING_ALLOCATION))
    write("vqwav", "alaw_258_channels", with_controls(wave_of_channels("alaw", 258), PLAIN))
    write("vqwav", "ima_3_channels", with_controls(wave_of_channels("ima_adpcm", 3), POSITIONS))
    write("vqwav", "extensible_mulaw_256_channels",
          with_controls(wave_of_channels("extensible_mulaw", 256), PLAIN))
    ok = info_item(b"INAM", 3, b"Ok\0")
    write("vqwav", "info_item_past_its_list",
          with_controls(wave_with_info(ok + info_item(b"IART", 64, b"Cut")), POSITIONS))
    write("vqwav", "info_header_cut_by_its_list",
          with_controls(wave_with_info(ok + b"ICOP\x03\x00", b"\0\0xy\x02\0\0\0zz"), POSITIONS))

    aiff = {
        "s8_mono": ["-c", "1", "-b", "8"],
        "s16_stereo": ["-c", "2", "-b", "16"],
        "s24_mono": ["-c", "1", "-b", "24"],
        "s32_stereo": ["-c", "2", "-b", "32"],
    }
    for i, (name, options) in enumerate(aiff.items()):
        controls = [PLAIN, LOOP_PREFIX, POSITIONS][i % 3]
        write("vqaif", name, with_controls(sox_file(".aiff", options), controls))
    write("vqaif", "sustain_loop", with_controls(aiff_with_loop(), LOOP_PREFIX + POSITIONS[1:]))
    write("vqaif", "failing_allocation", with_controls(aiff_with_loop(), FAILING_ALLOCATION))
    write("vqaif", "sustain_loop_random_counts", with_controls(aiff_with_loop(), RANDOM_COUNTS))
    write("vqaif", "s16_stereo_one_byte_reads",
          with_controls(sox_file(".aiff", aiff["s16_stereo"]), ONE_BYTE_READS))
    write("vqaif", "s8_mono_failing_read",
          with_controls(sox_file(".aiff", aiff["s8_mono"]), FAILING_READ))
    write("vqaif", "count_below_the_data",
          with_controls(aiff_stating(FRAMES // 2, FRAMES), POSITIONS))
    write("vqaif", "loop_beyond_the_count",
          with_controls(aiff_stating(FRAMES // 2, FRAMES, (2, 9)), LOOP_PREFIX + POSITIONS[1:]))


if __name__ == "__main__":
    main()

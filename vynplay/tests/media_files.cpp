/*
 * Builds test media in memory and reads back what was played. Byte helpers write 16- and 32-bit
 * fields in either byte order. WriteWave and WriteAiff assemble chunk bodies first, then prefix a
 * RIFF or FORM header whose size comes from the body. ReadWave expects the fixed 44-byte layout of
 * a WAVE file without extra chunks. Classify maps each captured stereo frame back to a pattern
 * frame number. HeardFrames and FrameRun then give runs of frames that tests compare.
 */
#include "media_files.h"

#include <fstream>
#include <sstream>

#include "test_pattern.h"

namespace {

// Writes the low byte first; bits above 16 are dropped.
void Put16le(std::string &out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
// 0x12345678 becomes the bytes 78 56 34 12.
void Put32le(std::string &out, uint32_t value) {
    Put16le(out, value & 0xFFFF);
    Put16le(out, value >> 16);
}
void Put16be(std::string &out, uint32_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}
// 0x12345678 becomes the bytes 12 34 56 78.
void Put32be(std::string &out, uint32_t value) {
    Put16be(out, value >> 16);
    Put16be(out, value & 0xFFFF);
}
// Going through uint8_t keeps bytes above 0x7F from sign-extending; the caller must keep at + 1
// inside the string.
uint32_t Get16le(const std::string &in, std::size_t at) {
    return static_cast<uint8_t>(in[at]) | static_cast<uint32_t>(static_cast<uint8_t>(in[at + 1])) << 8;
}
uint32_t Get32le(const std::string &in, std::size_t at) { return Get16le(in, at) | Get16le(in, at + 2) << 16; }

// Binary mode passes every byte unchanged; the stream is a temporary, closed at the end of the
// statement.
void Save(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

int16_t Left(uint32_t frame) { return static_cast<int16_t>(test_pattern_sample(2, frame, 0)); }
int16_t Right(uint32_t frame) { return static_cast<int16_t>(test_pattern_sample(2, frame, 1)); }

}  // namespace

std::vector<int16_t> PatternPcm(uint32_t first, uint32_t count) {
    std::vector<int16_t> pcm;
    for (uint32_t frame = first; frame < first + count; ++frame) {
        pcm.push_back(Left(frame));
        pcm.push_back(Right(frame));
    }
    return pcm;
}

void WriteWave(const std::string &path, uint32_t frames, const std::string &title) {
    std::string fmt;
    // PCM format tag 1, 2 channels, 44100 frames per second, 176400 bytes per second, 4-byte
    // blocks and 16 bits, which makes a 16-byte fmt chunk.
    Put16le(fmt, 1);
    Put16le(fmt, 2);
    Put32le(fmt, 44100);
    Put32le(fmt, 44100 * 4);
    Put16le(fmt, 4);
    Put16le(fmt, 16);

    std::string list;
    if (!title.empty()) {
        // The recorded size counts the terminating NUL but not the padding: "Tone" is recorded as
        // 5 and stored in 6 bytes.
        std::string text = title + '\0';
        list = "INFOINAM";
        Put32le(list, static_cast<uint32_t>(text.size()));
        if (text.size() % 2 != 0) text += '\0';
        list += text;
    }
    std::string data;
    // Four bytes per frame, the left and right samples interleaved.
    for (int16_t sample : PatternPcm(0, frames)) Put16le(data, static_cast<uint16_t>(sample));

    std::string body = "WAVEfmt ";
    Put32le(body, static_cast<uint32_t>(fmt.size()));
    body += fmt;
    if (!list.empty()) {
        body += "LIST";
        Put32le(body, static_cast<uint32_t>(list.size()));
        body += list;
    }
    body += "data";
    Put32le(body, static_cast<uint32_t>(data.size()));
    body += data;
    std::string file = "RIFF";
    // The RIFF size is the file size minus 8. With no title and 0 frames the body is 36 bytes, so
    // the file has the 44 bytes ReadWave expects.
    Put32le(file, static_cast<uint32_t>(body.size()));
    Save(path, file + body);
}

// COMM holds the channel count, frame count, bit depth and rate, in big-endian order.
void WriteAiff(const std::string &path, uint32_t frames) {
    std::string comm;
    Put16be(comm, 2);
    Put32be(comm, frames);
    Put16be(comm, 16);
    // 44100 as an 80-bit extended float.
    comm += std::string("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10);

    std::string ssnd;
    // SSND opens with a zero offset and a zero block size before the samples.
    Put32be(ssnd, 0);
    Put32be(ssnd, 0);
    for (int16_t sample : PatternPcm(0, frames)) Put16be(ssnd, static_cast<uint16_t>(sample));

    std::string body = "AIFFCOMM";
    Put32be(body, static_cast<uint32_t>(comm.size()));
    body += comm;
    body += "SSND";
    Put32be(body, static_cast<uint32_t>(ssnd.size()));
    body += ssnd;
    std::string file = "FORM";
    Put32be(file, static_cast<uint32_t>(body.size()));
    Save(path, file + body);
}

WaveFile ReadWave(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    WaveFile wave;
    // Chunks are looked for only at fixed offsets, so a file written with a title, where LIST
    // comes before data, gives ok false and no samples.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
        bytes.compare(36, 4, "data") != 0) {
        return wave;
    }
    const uint32_t data_size = Get32le(bytes, 40);
    // ok needs the RIFF size to equal the file size minus 8, the data size to equal the file size
    // minus 44, PCM format 1 and 16 bits. Channels and rate are read even when ok is false.
    wave.ok = Get32le(bytes, 4) == bytes.size() - 8 && data_size == bytes.size() - 44 &&
              Get16le(bytes, 20) == 1 && Get16le(bytes, 34) == 16;
    wave.channels = static_cast<uint16_t>(Get16le(bytes, 22));
    wave.rate = Get32le(bytes, 24);
    // An odd final byte is dropped.
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        wave.samples.push_back(static_cast<int16_t>(Get16le(bytes, at)));
    }
    return wave;
}

std::vector<CapturedFrame> Classify(const std::vector<int16_t> &samples) {
    std::vector<CapturedFrame> frames;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        const int16_t left = samples[i];
        const int16_t right = samples[i + 1];
        // The left sample is 3 * frame + 1 modulo 2^16; 43691 is 1/3 there.
        const uint32_t index = ((static_cast<uint16_t>(left) - 1u) * 43691u) & 0xFFFF;
        CapturedFrame frame{CapturedFrame::Other, index};
        // Silence is checked first, then the full pattern, then a pattern left sample with a
        // silent right one.
        if (left == 0 && right == 0) {
            frame.kind = CapturedFrame::Silent;
        } else if (left == Left(index) && right == Right(index)) {
            frame.kind = CapturedFrame::Pattern;
        } else if (left == Left(index) && right == 0) {
            frame.kind = CapturedFrame::LeftOnly;
        }
        frames.push_back(frame);
    }
    return frames;
}

// Keeps the captured order, so a repeated or skipped frame stays visible when compared with
// FrameRun.
std::vector<uint32_t> HeardFrames(const std::vector<CapturedFrame> &frames, CapturedFrame::Kind kind) {
    std::vector<uint32_t> heard;
    for (const CapturedFrame &frame : frames) {
        if (frame.kind == kind) heard.push_back(frame.index);
    }
    return heard;
}

// FrameRun(10, 3) gives {10, 11, 12}.
std::vector<uint32_t> FrameRun(uint32_t first, uint32_t count) {
    std::vector<uint32_t> run(count);
    for (uint32_t i = 0; i < count; ++i) run[i] = first + i;
    return run;
}

/*
 * Reads a WAVE file with a fixed 44-byte header into its fields and 16-bit samples, and offers
 * helpers to find the first nonzero sample and to make a per-process temporary path. read_wav
 * checks tags at fixed offsets 0, 8 and 36 rather than walking chunks.
 */
#include "wav_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Little-endian reads, whatever the host byte order.
uint32_t u16(const uint8_t *at) { return at[0] | at[1] << 8; }
uint32_t u32(const uint8_t *at) { return u16(at) | u16(at + 2) << 16; }

}  // namespace

WavFile read_wav(const std::string &path) {
    WavFile wav;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    wav.file_bytes = bytes.size();
    // On a short file or wrong tags, only file_bytes is set and ok stays false.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(bytes.data() + 36, "data", 4) != 0)
        return wav;
    wav.ok = true;
    wav.riff_size = u32(&bytes[4]);
    wav.format_tag = static_cast<uint16_t>(u16(&bytes[20]));
    wav.channels = static_cast<uint16_t>(u16(&bytes[22]));
    wav.rate_hz = u32(&bytes[24]);
    wav.byte_rate = u32(&bytes[28]);
    wav.block_align = static_cast<uint16_t>(u16(&bytes[32]));
    wav.bits = static_cast<uint16_t>(u16(&bytes[34]));
    wav.data_size = u32(&bytes[40]);
    // The declared data size is capped by the bytes actually present: data_size 1000 with 600
    // bytes after the header gives 300 samples.
    const size_t available = std::min<size_t>(wav.data_size, bytes.size() - 44) / 2;
    wav.samples.resize(available);
    if (available > 0) std::memcpy(wav.samples.data(), bytes.data() + 44, available * 2);
    return wav;
}

size_t first_sound(const std::vector<int16_t> &samples) {
    return static_cast<size_t>(
        std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }) -
        samples.begin());
}

std::string temp_path(const std::string &name) {
    const char *folder = std::getenv("TMPDIR");
    std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    path += "/vyn_" + std::to_string(getpid()) + "_" + name;
    // Deletes any file already at the path, so the caller starts without one.
    std::remove(path.c_str());
    return path;
}

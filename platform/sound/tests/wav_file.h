// Reads back the RIFF WAVE files that "Null Output" captures, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavFile {
    bool ok = false;          // a 44-byte PCM header was found
    uint64_t file_bytes = 0;
    uint32_t riff_size = 0;
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t rate_hz = 0;
    uint32_t byte_rate = 0;
    uint16_t block_align = 0;
    uint16_t bits = 0;
    uint32_t data_size = 0;
    std::vector<int16_t> samples;  // the data the header declares, as far as it exists
};

WavFile read_wav(const std::string &path);

// Index of the first sample that is not 0, or samples.size().
size_t first_sound(const std::vector<int16_t> &samples);

// A fresh path in the temporary folder for one test.
std::string temp_path(const std::string &name);

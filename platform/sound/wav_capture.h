// A RIFF WAVE file of 16-bit stereo PCM written as it is played. The header's
// sizes are brought up to date after every append, so the file is readable
// while it grows, and are final when the capture ends.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class WavCapture {
public:
    // Creates or truncates the file; a file that cannot be written makes a
    // capture that records nothing.
    WavCapture(const std::string &path, uint32_t rate_hz);
    ~WavCapture();
    WavCapture(const WavCapture &) = delete;
    WavCapture &operator=(const WavCapture &) = delete;

    bool recording() const { return fd_ >= 0; }
    // Starts the file again at a new rate; the same rate keeps what it holds.
    void set_rate(uint32_t rate_hz);
    // Appends interleaved stereo frames, up to what a RIFF file can hold.
    void append(const int16_t *frames, uint32_t count);

private:
    void write_header();

    int fd_ = -1;
    uint32_t rate_hz_;
    uint32_t data_bytes_ = 0;
};

}  // namespace platform

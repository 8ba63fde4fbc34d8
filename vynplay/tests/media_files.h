// Media files and captured output for the tests: RIFF WAVE and AIFF files of
// 16-bit stereo PCM at 44.1 kHz carrying the test pattern (every frame and
// channel its own value), and the reading of RIFF WAVE files the player or
// the output device wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Interleaved 16-bit samples of the pattern's frames [first, first + count).
std::vector<int16_t> PatternPcm(uint32_t first, uint32_t count);

void WriteWave(const std::string &path, uint32_t frames, const std::string &title = "");
void WriteAiff(const std::string &path, uint32_t frames);

// A RIFF WAVE file of 16-bit PCM as written.
struct WaveFile {
    bool ok = false;  // a 44-byte PCM header whose sizes match the file
    uint16_t channels = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;
};
WaveFile ReadWave(const std::string &path);

// What one stereo frame of captured output holds.
struct CapturedFrame {
    enum Kind { Silent, Pattern, LeftOnly, Other } kind;
    uint32_t index;  // the pattern frame, for Pattern and LeftOnly
};
// The frames of interleaved stereo output; pattern frames below 65536 are
// recognised by their values.
std::vector<CapturedFrame> Classify(const std::vector<int16_t> &samples);
// The pattern frames heard, in order, of the given kinds.
std::vector<uint32_t> HeardFrames(const std::vector<CapturedFrame> &frames,
                                  CapturedFrame::Kind kind = CapturedFrame::Pattern);
// 0, 1, ... count - 1 from first.
std::vector<uint32_t> FrameRun(uint32_t first, uint32_t count);

// Small RIFF WAVE and AIFF files written by the tests: 16-bit stereo PCM at
// 44.1 kHz with a known pattern, a WAVE file optionally with a title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The left and right sample of a frame.
int16_t PatternSample(uint32_t frame, uint32_t channel);
// Interleaved 16-bit samples of frames [0, frames).
std::vector<int16_t> PatternPcm(uint32_t frames);

void WriteWave(const std::string &path, uint32_t frames, const std::string &title = "");
void WriteAiff(const std::string &path, uint32_t frames);

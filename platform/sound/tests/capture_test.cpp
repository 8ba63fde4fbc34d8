// The capture file of "Null Output".
#include <gtest/gtest.h>

#include <vector>

#include "sound/wav_capture.h"
#include "wav_file.h"

using namespace platform;

namespace {

TEST(WavCapture, HeaderFollowsEveryAppend) {
    // The header is read back from disk after each append, so every append must rewrite it.
    const std::string path = temp_path("append.wav");
    WavCapture capture(path, 22050);
    ASSERT_TRUE(capture.recording());
    WavFile wav = read_wav(path);
    ASSERT_TRUE(wav.ok);
    // An empty capture is just the 44-byte header: no data and a RIFF size of 36.
    EXPECT_EQ(wav.data_size, 0u);
    EXPECT_EQ(wav.riff_size, 36u);
    EXPECT_EQ(wav.rate_hz, 22050u);
    EXPECT_EQ(wav.byte_rate, 22050u * 4);

    const std::vector<int16_t> frames = {1, -1, 2, -2, 3, -3};
    for (uint32_t appends = 1; appends <= 3; ++appends) {
        capture.append(frames.data(), 3);
        wav = read_wav(path);
        // Each append of three stereo 16-bit frames adds 12 bytes, and the file stays 44 bytes
        // longer than its data.
        EXPECT_EQ(wav.data_size, appends * 12);
        EXPECT_EQ(wav.riff_size, appends * 12 + 36);
        EXPECT_EQ(wav.file_bytes, 44u + appends * 12);
    }
    EXPECT_EQ(std::vector<int16_t>(wav.samples.end() - 6, wav.samples.end()), frames);
    std::remove(path.c_str());
}

TEST(WavCapture, ANewRateStartsTheFileAgain) {
    const std::string path = temp_path("rate.wav");
    WavCapture capture(path, 44100);
    const std::vector<int16_t> frames = {5, 6, 7, 8};
    capture.append(frames.data(), 2);
    // Setting the rate it already has keeps the data; a different rate truncates the file to that
    // new rate.
    capture.set_rate(44100);
    EXPECT_EQ(read_wav(path).data_size, 8u);
    capture.set_rate(48000);
    capture.append(frames.data(), 1);
    const WavFile wav = read_wav(path);
    EXPECT_EQ(wav.rate_hz, 48000u);
    EXPECT_EQ(wav.data_size, 4u);
    // One frame of 4 bytes after the 44-byte header.
    EXPECT_EQ(wav.file_bytes, 48u);
    EXPECT_EQ(wav.samples, (std::vector<int16_t>{5, 6}));
    std::remove(path.c_str());
}

TEST(WavCapture, AnUnwritablePathRecordsNothing) {
    WavCapture capture("/nonexistent-folder/capture.wav", 44100);
    EXPECT_FALSE(capture.recording());
    const int16_t frame[2] = {1, 2};
    // The test passes as long as appending to a capture that is not recording neither crashes nor
    // writes anywhere.
    capture.append(frame, 1);  // harmless
}

}  // namespace

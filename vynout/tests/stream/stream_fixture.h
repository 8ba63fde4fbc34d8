// Streams on "Null Output" with the device's mix captured to a file, and the
// frames a test item should leave in that capture.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_client.h"

using Frame = std::array<int16_t, 2>;
using Frames = std::vector<Frame>;

// How the device mixes frame `frame` of the item at full volume, centred:
// 8-bit samples scaled to 16 bits, mono on both sides.
inline Frame mixed_frame(const TestMedia &media, uint64_t frame) {
    Frame out{};
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t channel = media.channels == 2 ? side : 0;
        const int32_t sample = test_sample(media, frame, channel);
        out[side] = static_cast<int16_t>(media.bytes_per_sample == 1 ? (sample - 128) * 256
                                                                     : sample);
    }
    return out;
}

inline Frames item_frames(const TestMedia &media, uint64_t first, uint64_t count) {
    Frames out;
    for (uint64_t f = first; f < first + count; ++f) out.push_back(mixed_frame(media, f));
    return out;
}

inline bool silent(const Frame &f) { return f[0] == 0 && f[1] == 0; }

// Without the silence before and after.
inline Frames trimmed(const Frames &frames) {
    size_t begin = 0, end = frames.size();
    while (begin < end && silent(frames[begin])) ++begin;
    while (end > begin && silent(frames[end - 1])) --end;
    return Frames(frames.begin() + static_cast<std::ptrdiff_t>(begin),
                  frames.begin() + static_cast<std::ptrdiff_t>(end));
}

// Every frame that is not silence, in order (for plays with pauses).
inline Frames audible(const Frames &frames) {
    Frames out;
    for (const Frame &f : frames)
        if (!silent(f)) out.push_back(f);
    return out;
}

inline bool wait_until(const std::function<bool()> &done, int timeout_ms = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class StreamTest : public ::testing::Test {
protected:
    static constexpr uint32_t kFastTick = 2;

    const vyn_api &api() const { return client.api(); }

    // Opens "Null Output" at the given rate, recording its mix.
    void open_device(uint32_t rate = 44100) {
        ::setenv("VYNOUT_CAPTURE", capture_path.c_str(), 1);
        ASSERT_EQ(api().device_open(client.inst(), "Null Output", 2, 16, rate, nullptr, 2), 0);
    }

    vyn_stream *create(uint32_t tick = kFastTick) {
        vyn_stream *stream = api().stream_create(client.inst(), tick);
        EXPECT_NE(stream, nullptr);
        return stream;
    }

    std::string media(const TestMedia &m, const std::string &name = "item.test") {
        return folder.media(m, name);
    }

    vyn_hresult open(vyn_stream *stream, const std::string &file, uint32_t buffer_ms = 20,
                     const std::string &plugin = test_plugin_path()) {
        return api().stream_open(stream, file.c_str(), plugin.c_str(), buffer_ms, 0, 0);
    }

    bool wait_stopped(vyn_stream *stream) {
        return wait_until([&] { return api().stream_is_stopped(stream) == 1; });
    }

    // Closes the device (which finishes the capture) and reads what it mixed.
    Frames captured() {
        api().device_close(client.inst());
        const std::vector<uint8_t> file = read_file(capture_path);
        Frames frames;
        // Walk the chunks to "data".
        for (size_t at = 12; at + 8 <= file.size();) {
            uint32_t size;
            std::memcpy(&size, &file[at + 4], 4);
            if (std::memcmp(&file[at], "data", 4) == 0) {
                const size_t end = std::min(file.size(), at + 8 + size);
                for (size_t p = at + 8; p + 4 <= end; p += 4) {
                    Frame f;
                    std::memcpy(f.data(), &file[p], 4);
                    frames.push_back(f);
                }
                break;
            }
            at += 8 + size + size % 2;
        }
        return frames;
    }

    TestClient client;
    TempFolder folder;
    const std::string capture_path = folder.file("capture.wav");
};


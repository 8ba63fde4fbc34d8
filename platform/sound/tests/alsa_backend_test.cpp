// The ALSA backend against ALSA's "null" PCM, which needs no hardware.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sound/backend.h"
#include "stderr_capture.h"

using namespace platform;

namespace {

struct LatencyCase {
    const char *pcm;
    uint32_t max_period_ms;
    uint32_t min_buffer_ms;
    uint32_t max_buffer_ms;
};

TEST(AlsaBackend, SizesItsBufferForThePcmAndPlaysAtTheDevicePace) {
    // ALSA's null sink stands for a sound card; a PCM with no card behind it
    // for a sound server's plug-in, which needs room for the server's quantum.
    for (const LatencyCase &c :
         {LatencyCase{"null", 10, 0, 41}, {"vyn_test_cardless", 26, 150, 250}}) {
        std::unique_ptr<Backend> backend;
        ASSERT_EQ(make_alsa_backend(c.pcm, backend), DS_OK) << c.pcm;
        for (const uint32_t rate_hz : {48000u, 22050u}) {
            SCOPED_TRACE(std::string(c.pcm) + " at " + std::to_string(rate_hz));
            BackendSetup setup;
            ASSERT_EQ(backend->configure(rate_hz, setup), DS_OK);
            EXPECT_EQ(setup.rate_hz, rate_hz);
            EXPECT_GT(setup.period_frames, 0u);
            EXPECT_LE(setup.period_frames, rate_hz * c.max_period_ms / 1000);
            EXPECT_GE(setup.buffer_frames, rate_hz * c.min_buffer_ms / 1000);
            EXPECT_LE(setup.buffer_frames, rate_hz * c.max_buffer_ms / 1000);

            // A second of periods takes at least about a second to play, also
            // across a suspend halfway, which closes the PCM and opens it again.
            const std::vector<int16_t> period(2 * setup.period_frames, 1000);
            const auto started = std::chrono::steady_clock::now();
            for (uint32_t played = 0; played < rate_hz; played += setup.period_frames) {
                if (played >= rate_hz / 2 && played < rate_hz / 2 + setup.period_frames) {
                    EXPECT_TRUE(backend->suspend());
                }
                backend->write(period.data(), setup.period_frames);
            }
            const auto elapsed = std::chrono::steady_clock::now() - started;
            EXPECT_GE(elapsed, std::chrono::milliseconds(900));
        }
        backend.reset();  // closes the PCM
    }
}

TEST(AlsaBackend, ADeviceThatCannotOpenFailsAtOnceWithoutMessages) {
    StderrCapture quiet;
    for (const char *name : {"vyn_test_unopenable", "no_such_pcm", "hw:99,0"}) {
        std::unique_ptr<Backend> backend;
        EXPECT_EQ(make_alsa_backend(name, backend), DSERR_NODRIVER) << name;
        EXPECT_EQ(backend, nullptr) << name;
    }
    EXPECT_EQ(quiet.text(), "");
}

}  // namespace

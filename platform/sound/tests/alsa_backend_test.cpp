// The ALSA backend against ALSA's "null" PCM, which needs no hardware.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "sound/backend.h"
#include "stderr_capture.h"

using namespace platform;

namespace {

TEST(AlsaBackend, NegotiatesShortPeriodsAndPlaysAtTheDevicePace) {
    std::unique_ptr<Backend> backend;
    ASSERT_EQ(make_alsa_backend("null", backend), DS_OK);
    for (const uint32_t rate_hz : {48000u, 22050u}) {
        SCOPED_TRACE(rate_hz);
        BackendSetup setup;
        ASSERT_EQ(backend->configure(rate_hz, setup), DS_OK);
        EXPECT_EQ(setup.rate_hz, rate_hz);
        EXPECT_GT(setup.period_frames, 0u);
        EXPECT_LE(setup.period_frames, rate_hz / 100);       // 10 ms
        EXPECT_LE(setup.buffer_frames, rate_hz * 41 / 1000);  // about 40 ms

        // One second of periods takes at least about a second to play.
        const std::vector<int16_t> period(2 * setup.period_frames, 1000);
        const auto started = std::chrono::steady_clock::now();
        for (uint32_t played = 0; played < rate_hz; played += setup.period_frames)
            backend->write(period.data(), setup.period_frames);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_GE(elapsed, std::chrono::milliseconds(950));
    }
    backend.reset();  // closes the PCM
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

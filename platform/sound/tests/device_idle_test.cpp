// A device with nothing playing suspends its backend and its mixer thread
// sleeps; the next Play wakes it. A stepped backend lets the test decide when
// each period is taken, so nothing depends on how threads are scheduled.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

#include "buffer_helpers.h"
#include "sound/backend.h"
#include "sound/pcm_port.h"
#include "sound/sound_device.h"

using namespace platform;

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kPeriod = 441;
constexpr uint32_t kBuffer = 4 * kPeriod;

// What the device handed its backend, shared with the test.
struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<int16_t>> periods;
    int suspends = 0;
    size_t allowed = 0;  // periods the backend may take before it blocks
};

class SteppedBackend final : public Backend {
public:
    SteppedBackend(Log &log, bool can_suspend) : log_(log), can_suspend_(can_suspend) {}

    HResult configure(uint32_t rate_hz, BackendSetup &setup) override {
        setup = BackendSetup{rate_hz, kPeriod, kBuffer};
        return DS_OK;
    }

    void write(const int16_t *frames, uint32_t count) override {
        std::unique_lock<std::mutex> hold(log_.mutex);
        log_.periods.emplace_back(frames, frames + 2 * count);
        log_.changed.notify_all();
        log_.changed.wait(hold, [this] { return log_.periods.size() < log_.allowed; });
    }

    bool suspend() override {
        std::lock_guard<std::mutex> hold(log_.mutex);
        ++log_.suspends;
        log_.changed.notify_all();
        return can_suspend_;
    }

private:
    Log &log_;
    const bool can_suspend_;
};

class DeviceIdle : public ::testing::Test {
protected:
    void open(bool can_suspend) {
        SoundDevice *made = nullptr;
        ASSERT_EQ(Device::create(std::make_unique<SteppedBackend>(log_, can_suspend), &made),
                  DS_OK);
        device_.reset(made);
    }

    Device *device() { return static_cast<Device *>(device_.get()); }

    // Lets the backend take periods until `done` holds (checked under the
    // log's lock); false if it never does.
    bool step_until(const std::function<bool()> &done) {
        std::unique_lock<std::mutex> hold(log_.mutex);
        const bool reached = log_.changed.wait_for(hold, std::chrono::seconds(10), [&] {
            if (done()) return true;
            if (log_.allowed <= log_.periods.size()) {
                log_.allowed = log_.periods.size() + 1;
                log_.changed.notify_all();
            }
            return false;
        });
        return reached;
    }

    void TearDown() override {
        {
            std::lock_guard<std::mutex> hold(log_.mutex);
            log_.allowed = std::numeric_limits<size_t>::max();
            log_.changed.notify_all();
        }
        buffer_.reset();
        device_.reset();  // also wakes a sleeping mixer thread
    }

    static bool silent(const std::vector<int16_t> &period) {
        return std::all_of(period.begin(), period.end(), [](int16_t s) { return s == 0; });
    }

    Log log_;
    DevicePtr device_;
    BufferPtr buffer_;
};

TEST_F(DeviceIdle, SleepsUntilPlayStartsTheSoundAtOnceAndSleepsAgainAfterItsTail) {
    open(true);
    // Nothing has played yet: the device suspends before it writes anything.
    ASSERT_TRUE(step_until([&] { return log_.suspends == 1; }));
    ASSERT_TRUE(wait_until([&] { return device()->asleep(); }));
    {
        std::lock_guard<std::mutex> hold(log_.mutex);
        EXPECT_TRUE(log_.periods.empty());
    }

    const WaveFormat format = pcm(2, 16, kRate);
    const uint32_t frames = 3 * kPeriod / 2;
    buffer_ = buffer_on(device_.get(), format, ramp_bytes(format, frames));
    ASSERT_EQ(buffer_->Play(0, 0, 0), DS_OK);

    // The first period after waking opens with the sound's first frame.
    ASSERT_TRUE(step_until([&] { return !log_.periods.empty(); }));
    {
        std::lock_guard<std::mutex> hold(log_.mutex);
        ASSERT_EQ(log_.periods[0].size(), 2u * kPeriod);
        for (uint32_t f = 0; f < kPeriod; ++f) {
            ASSERT_EQ(log_.periods[0][2 * f], ramp(f, 0)) << f;
            ASSERT_EQ(log_.periods[0][2 * f + 1], ramp(f, 1)) << f;
        }
    }

    // After the sound, the backend's buffer plays out in silence before the
    // device suspends again and sleeps.
    ASSERT_TRUE(step_until([&] { return log_.suspends == 2; }));
    ASSERT_TRUE(wait_until([&] { return device()->asleep(); }));
    std::lock_guard<std::mutex> hold(log_.mutex);
    const size_t sound_periods = (frames + kPeriod - 1) / kPeriod;
    ASSERT_GT(log_.periods.size(), sound_periods);
    EXPECT_FALSE(silent(log_.periods[sound_periods - 1]));
    uint64_t silence = 0;
    for (size_t p = sound_periods; p < log_.periods.size(); ++p) {
        EXPECT_TRUE(silent(log_.periods[p])) << p;
        silence += log_.periods[p].size() / 2;
    }
    EXPECT_GE(silence, kBuffer);
}

TEST_F(DeviceIdle, ABackendThatMustBeFedKeepsGettingSilence) {
    open(false);
    // Far past the point where a device would suspend, periods keep coming.
    ASSERT_TRUE(step_until([&] { return log_.periods.size() * kPeriod >= 2 * kRate; }));
    EXPECT_FALSE(device()->asleep());
    std::lock_guard<std::mutex> hold(log_.mutex);
    EXPECT_GE(log_.suspends, 1);
    EXPECT_TRUE(std::all_of(log_.periods.begin(), log_.periods.end(), silent));
}

// ALSA's PCMs, counted: how many were opened and how many of those closed.
struct PcmCounts {
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
};

class CountedPort final : public PcmPort {
public:
    CountedPort(std::unique_ptr<PcmPort> port, std::shared_ptr<PcmCounts> counts)
        : port_(std::move(port)), counts_(std::move(counts)) {}
    ~CountedPort() override {
        port_.reset();
        ++counts_->closes;
    }
    bool set_up(uint32_t rate_hz, PcmSetup &setup) override {
        return port_->set_up(rate_hz, setup);
    }
    PcmWrite write(const int16_t *frames, uint32_t count) override {
        return port_->write(frames, count);
    }
    int64_t delay() override { return port_->delay(); }
    PcmWrite play_out(uint64_t tail_frames) override { return port_->play_out(tail_frames); }
    bool holds_nothing_back() override { return port_->holds_nothing_back(); }
    void interrupt() override { port_->interrupt(); }
    void clear_interrupt() override { port_->clear_interrupt(); }

private:
    std::unique_ptr<PcmPort> port_;
    const std::shared_ptr<PcmCounts> counts_;
};

class CountedDriver final : public PcmDriver {
public:
    CountedDriver(std::unique_ptr<PcmDriver> driver, std::shared_ptr<PcmCounts> counts)
        : driver_(std::move(driver)), counts_(std::move(counts)) {}
    std::unique_ptr<PcmPort> open() override {
        std::unique_ptr<PcmPort> port = driver_->open();
        if (port == nullptr) return nullptr;
        ++counts_->opens;
        return std::make_unique<CountedPort>(std::move(port), counts_);
    }
    std::string name() const override { return driver_->name(); }

private:
    const std::unique_ptr<PcmDriver> driver_;
    const std::shared_ptr<PcmCounts> counts_;
};

TEST(AlsaDeviceIdle, LetsGoOfItsPcmWhileIdleAndTakesItAgainOnPlay) {
    auto counts = std::make_shared<PcmCounts>();
    std::unique_ptr<Backend> backend;
    ASSERT_EQ(make_pcm_backend(std::make_unique<CountedDriver>(make_alsa_driver("null"), counts),
                               backend),
              DS_OK);
    SoundDevice *made = nullptr;
    ASSERT_EQ(Device::create(std::move(backend), &made), DS_OK);
    DevicePtr device(made);
    auto *mixing = static_cast<Device *>(made);
    const WaveFormat format = pcm(2, 16, kRate);
    BufferPtr buffer = buffer_on(device.get(), format, ramp_bytes(format, kRate / 20));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(wait_until([&] { return mixing->asleep(); }));
        // Asleep, the device holds no PCM open.
        ASSERT_TRUE(wait_until([&] { return counts->closes == counts->opens; }));
        EXPECT_TRUE(mixing->asleep());
        const int opened = counts->opens;
        ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
        // It stops only once mixed to its end: the device woke and played it
        // through a PCM opened again.
        ASSERT_TRUE(wait_until_stopped(buffer.get()));
        EXPECT_GT(counts->opens, opened);
    }
}

}  // namespace

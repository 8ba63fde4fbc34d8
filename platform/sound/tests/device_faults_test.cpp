// A device whose PCM misbehaves: the stub of pcm_stub.h stands for a sound
// server that is frozen, killed or restarted. Where a test compares what was
// played, it lets the stub take periods one at a time, so the result never
// depends on how threads are scheduled; waits are guards against a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "buffer_helpers.h"
#include "pcm_stub.h"
#include "sound/pcm_reaper.h"
#include "sound/sound_device.h"

using namespace platform;

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kPeriod = 441;  // the stub's, and so the device's mix
constexpr uint32_t kBuffer = 4 * kPeriod;
// ramp() repeats after this many frames, so a buffer this long loops seamlessly.
constexpr uint32_t kLoopFrames = 65536;
// What a close may take at most when the PCM does not play: far above the
// waits it is allowed (50 ms for the worker to let go of the PCM, before that
// what was still to be heard: a tenth of a second at most here), so that
// no busy machine or sanitizer reaches it, and far below the seconds that
// waiting for the PCM itself would take.
constexpr auto kCloseBound = std::chrono::seconds(1);

using Clock = std::chrono::steady_clock;
using Hold = std::unique_lock<std::mutex>;

bool silent(const int16_t *samples, size_t count) {
    return std::all_of(samples, samples + count, [](int16_t s) { return s == 0; });
}

// The frames of `received` follow each other as in the looping ramp.
bool consecutive(const std::vector<int16_t> &received) {
    for (size_t i = 2; i + 1 < received.size(); i += 2)
        if (static_cast<uint16_t>(received[i] - received[i - 2]) != 37) return false;
    return true;
}

class DeviceFaults : public ::testing::Test {
protected:
    // The PCM backend, telling the test once the device has asked it to
    // finish (finishing_, under the stub's mutex), and holding the mixer
    // thread after a write as hold_mixer_at_ says.
    class WatchedBackend final : public Backend {
    public:
        WatchedBackend(std::unique_ptr<Backend> backend, DeviceFaults &test)
            : backend_(std::move(backend)), test_(test) {}
        HResult configure(uint32_t rate_hz, BackendSetup &setup) override {
            return backend_->configure(rate_hz, setup);
        }
        void write(const int16_t *frames, uint32_t count) override {
            backend_->write(frames, count);
            StubPcm &stub = *test_.stub_;
            Hold hold(stub.mutex);
            stub.changed.wait(hold, [this, &stub] {
                return stub.periods < test_.hold_mixer_at_ || test_.finishing_;
            });
        }
        void stop_waiting() override { backend_->stop_waiting(); }
        void finish() override {
            backend_->finish();
            test_.stub_->change([this](StubPcm &) { test_.finishing_ = true; });
        }
        bool suspend() override { return backend_->suspend(); }

    private:
        const std::unique_ptr<Backend> backend_;
        DeviceFaults &test_;
    };

    void open_device() {
        std::unique_ptr<Backend> backend;
        ASSERT_EQ(make_pcm_backend(make_stub_driver(stub_), backend), DS_OK);
        SoundDevice *made = nullptr;
        ASSERT_EQ(
            Device::create(std::make_unique<WatchedBackend>(std::move(backend), *this), &made),
            DS_OK);
        device_.reset(made);
    }

    Device *device() { return static_cast<Device *>(device_.get()); }

    // Nothing has played yet: the device has closed its PCM and sleeps.
    void await_first_sleep() {
        ASSERT_TRUE(
            stub_->wait_for([](const StubPcm &s) { return s.opens == 1 && s.closes == 1; }));
        ASSERT_TRUE(wait_until([&] { return device()->asleep(); }));
    }

    BufferPtr ramp_buffer(uint32_t frames, uint32_t rate_hz = kRate) {
        const WaveFormat format = pcm(2, 16, rate_hz);
        return buffer_on(device_.get(), format, ramp_bytes(format, frames));
    }

    // Lets the stub take one period after another until `done` holds.
    bool step_until(const std::function<bool(const StubPcm &)> &done) {
        StubPcm &stub = *stub_;
        Hold hold(stub.mutex);
        return stub.changed.wait_for(hold, std::chrono::seconds(10), [&] {
            if (done(stub)) return true;
            if (stub.allowed <= stub.periods) {
                stub.allowed = stub.periods + 1;
                stub.changed.notify_all();
            }
            return false;
        });
    }

    static size_t frames_of(const StubPcm &s, size_t pcm) {
        return s.received.size() > pcm ? s.received[pcm].size() / 2 : 0;
    }

    // Releases the device on a thread of its own, as a client closes it;
    // closed() tells, under the stub's mutex, once the release returned.
    void close_in_background() {
        closing_at_ = Clock::now();
        closer_ = std::thread([this] {
            device_.reset();
            const auto took = Clock::now() - closing_at_;
            stub_->change([this, took](StubPcm &) {
                close_took_ = took;
                closed_ = true;
            });
        });
    }
    bool closed() const { return closed_; }
    Clock::duration close_took() const { return close_took_; }

    // Once the close has asked the backend to finish, lets the write under
    // way end: until then the device waits in it, and cannot go idle and
    // close its PCM by itself.
    bool let_the_last_write_end() {
        if (!stub_->wait_for([this](const StubPcm &) { return finishing_; })) return false;
        stub_->change([](StubPcm &s) { s.allowed = std::numeric_limits<size_t>::max(); });
        return true;
    }

    // Lets the close finish, whatever holds it, and waits for it.
    void end_close() {
        if (!closer_.joinable()) return;
        if (!stub_->wait_for([this](const StubPcm &) { return closed_; })) {
            stub_->change([](StubPcm &s) {
                s.queues = false;
                s.latency_frames = 0;
                s.stall = s.play_out_stall = StubPcm::Stall::none;
                s.hold_closes = false;
            });
        }
        closer_.join();
    }

    void TearDown() override {
        end_close();
        stub_->change([this](StubPcm &s) {
            s.allowed = std::numeric_limits<size_t>::max();
            s.queues = false;
            s.latency_frames = 0;
            s.stall = s.play_out_stall = StubPcm::Stall::none;
            s.hold_opens = s.hold_closes = false;
            hold_mixer_at_ = std::numeric_limits<size_t>::max();
        });
        device_.reset();
        // Whatever the device left to finish has finished: every PCM closed.
        EXPECT_TRUE(stub_->wait_for(
            [](const StubPcm &s) { return s.driver_ended && s.closes == s.opens; }));
    }

    std::shared_ptr<StubPcm> stub_ = std::make_shared<StubPcm>();
    DevicePtr device_;
    std::thread closer_;
    Clock::time_point closing_at_;
    // Under the stub's mutex.
    bool closed_ = false;
    bool finishing_ = false;
    Clock::duration close_took_{};
    // Once the stub has taken this many periods, the mixer thread waits after
    // each write, outside the PCM, until the device asks the backend to
    // finish: it neither writes nor goes idle meanwhile, and no write of its
    // waits on the PCM's stall time.
    size_t hold_mixer_at_ = std::numeric_limits<size_t>::max();
};

TEST(MixReport, AMixSaysWhetherAnythingSounded) {
    auto mixer = std::make_shared<Mixer>(kRate);
    const WaveFormat format = pcm(2, 16, kRate);
    BufferPtr sound = make_buffer(mixer, format, ramp_bytes(format, kPeriod / 2));
    std::vector<int16_t> out(2 * kPeriod);
    EXPECT_FALSE(mixer->mix(out.data(), kPeriod));
    ASSERT_EQ(sound->Play(0, 0, 0), DS_OK);
    // Started and ended within one mix.
    EXPECT_TRUE(mixer->mix(out.data(), kPeriod));
    EXPECT_EQ(status_of(sound.get()) & DSBSTATUS_PLAYING, 0u);
    EXPECT_FALSE(mixer->mix(out.data(), kPeriod));
    // Started and stopped between two mixes.
    ASSERT_EQ(sound->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(sound->Stop(), DS_OK);
    EXPECT_TRUE(mixer->mix(out.data(), kPeriod));
    EXPECT_FALSE(mixer->mix(out.data(), kPeriod));
}

TEST_F(DeviceFaults, ASoundStartedInThePeriodThatReachesTheIdleLimitIsWrittenWhole) {
    stub_->allowed = 0;
    open_device();
    await_first_sleep();
    BufferPtr first = ramp_buffer(kPeriod);
    const uint32_t late_frames = 3 * kPeriod / 2;
    BufferPtr late = ramp_buffer(late_frames);
    ASSERT_EQ(first->Play(0, 0, 0), DS_OK);

    // After the first sound's period, the silence that reaches the idle limit
    // (the PCM's buffer and half a second) ends with period `limit`. The mixer
    // thread is held in the write of the period before it while the late
    // sound starts: the mix that reaches the limit plays its start.
    const size_t limit = 1 + (kBuffer + kRate / 2 + kPeriod - 1) / kPeriod;
    ASSERT_TRUE(
        step_until([&](const StubPcm &s) { return frames_of(s, 1) == (limit - 1) * kPeriod; }));
    ASSERT_EQ(late->Play(0, 0, 0), DS_OK);
    stub_->change([](StubPcm &s) { s.allowed = std::numeric_limits<size_t>::max(); });
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.closes == 2; }));

    Hold hold(stub_->mutex);
    ASSERT_EQ(stub_->received.size(), 2u);  // no PCM opened between
    const std::vector<int16_t> &played = stub_->received[1];
    const size_t start = (limit - 1) * kPeriod;
    ASSERT_GE(played.size() / 2, start + late_frames + kBuffer + kRate / 2);
    EXPECT_FALSE(silent(played.data(), 2 * kPeriod));
    EXPECT_TRUE(silent(played.data() + 2 * kPeriod, 2 * (start - kPeriod)));
    for (uint32_t f = 0; f < late_frames; ++f) {
        ASSERT_EQ(played[2 * (start + f)], ramp(f, 0)) << f;
        ASSERT_EQ(played[2 * (start + f) + 1], ramp(f, 1)) << f;
    }
    EXPECT_TRUE(silent(played.data() + 2 * (start + late_frames),
                       played.size() - 2 * (start + late_frames)));
}

TEST_F(DeviceFaults, AFormatChangeWhilePlayingKeepsThePcmOpenAndPlaysOn) {
    stub_->allowed = 0;
    open_device();
    await_first_sleep();
    BufferPtr looping = ramp_buffer(kLoopFrames);
    ASSERT_EQ(looping->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(step_until([&](const StubPcm &s) { return frames_of(s, 1) >= 3 * kPeriod; }));

    ASSERT_EQ(device()->set_format(pcm(2, 16, 48000)), DS_OK);
    EXPECT_EQ(device()->format().samples_per_sec, 48000u);
    const size_t before = stub_->read<size_t>([](const StubPcm &s) { return frames_of(s, 1); });
    ASSERT_TRUE(
        step_until([&](const StubPcm &s) { return frames_of(s, 1) >= before + 3 * kPeriod; }));

    EXPECT_FALSE(device()->asleep());
    Hold hold(stub_->mutex);
    // The one open since the first sleep is the wake's: no suspend, no reopen.
    EXPECT_EQ(stub_->opens, 2);
    EXPECT_EQ(stub_->closes, 1);
    EXPECT_EQ(stub_->set_ups, 3);
    EXPECT_EQ(stub_->rate_hz, 48000u);
    const std::vector<int16_t> &played = stub_->received[1];
    EXPECT_FALSE(silent(played.data() + 2 * before, played.size() - 2 * before));
}

class BrokenPcm : public DeviceFaults, public ::testing::WithParamInterface<bool> {};

// A PCM that fails (the server was killed) or takes nothing for its stall time
// (the server froze) is closed; while the device plays it is tried again about
// once a second, and once it opens, the period just mixed is the first it gets.
TEST_P(BrokenPcm, IsTriedAboutOnceASecondAndPlaysOnFromTheMixersPlace) {
    const bool stalls = GetParam();
    stub_->holds_nothing_back = true;  // the clock paces the device throughout
    stub_->stall_ms = stalls ? 100 : stub_->stall_ms;
    open_device();
    await_first_sleep();
    BufferPtr looping = ramp_buffer(kLoopFrames);
    ASSERT_EQ(looping->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return frames_of(s, 1) >= 3 * kPeriod; }));

    const auto broke_at = Clock::now();
    stub_->change([stalls](StubPcm &s) {
        s.refuse_opens = true;
        if (stalls)
            s.stall = StubPcm::Stall::interruptible;
        else
            s.fail_writes = true;
    });
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.closes == 2; }));
    const int tries_before = stub_->read<int>([](const StubPcm &s) { return s.open_tries; });
    ASSERT_TRUE(stub_->wait_for(
        [tries_before](const StubPcm &s) { return s.open_tries >= tries_before + 2; }));
    const int tries =
        stub_->read<int>([](const StubPcm &s) { return s.open_tries; }) - tries_before;
    const double seconds = std::chrono::duration<double>(Clock::now() - broke_at).count();
    EXPECT_LE(tries, seconds + 1) << "no more than about one try a second";

    // It comes back: the first period it takes is held there.
    stub_->change([](StubPcm &s) {
        s.refuse_opens = s.fail_writes = false;
        s.stall = StubPcm::Stall::none;
        s.stall_ms = 3600 * 1000;
        s.allowed = s.periods + 1;
    });
    ASSERT_TRUE(stub_->wait_for(
        [](const StubPcm &s) { return frames_of(s, 2) == kPeriod && s.periods == s.allowed; }));
    const uint32_t cursor = play_cursor(looping.get()) / 4;
    const uint32_t first = (cursor + kLoopFrames - kPeriod) % kLoopFrames;
    stub_->change([](StubPcm &s) { s.allowed = std::numeric_limits<size_t>::max(); });
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return frames_of(s, 2) >= 10 * kPeriod; }));

    Hold hold(stub_->mutex);
    EXPECT_EQ(stub_->opens, 3);
    const std::vector<int16_t> &played = stub_->received[2];
    EXPECT_EQ(played[0], ramp(first, 0));
    EXPECT_EQ(played[1], ramp(first, 1));
    EXPECT_TRUE(consecutive(played));
}

INSTANTIATE_TEST_SUITE_P(ByErrorOrStall, BrokenPcm, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &stalled) {
                             return stalled.param ? "Stalled" : "Failed";
                         });

TEST_F(DeviceFaults, APlayAfterIdleTriesABrokenPcmAtOnce) {
    stub_->holds_nothing_back = true;
    open_device();
    await_first_sleep();
    BufferPtr sound = ramp_buffer(2 * kPeriod);
    ASSERT_EQ(sound->Play(0, 0, 0), DS_OK);
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return frames_of(s, 1) >= kPeriod; }));
    stub_->change([](StubPcm &s) { s.refuse_opens = s.fail_writes = true; });

    // Broken, the device plays out by the clock, goes idle and sleeps with no
    // PCM open.
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.closes == 2; }));
    ASSERT_TRUE(wait_until([&] { return device()->asleep(); }));
    EXPECT_EQ(stub_->read<int>([](const StubPcm &s) { return s.opens - s.closes; }), 0);

    // The next Play opens the PCM at once: its first period holds the
    // sound's first frames.
    stub_->change([](StubPcm &s) {
        s.refuse_opens = s.fail_writes = false;
        s.allowed = s.periods + 1;
    });
    ASSERT_EQ(sound->Play(0, 0, 0), DS_OK);
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return frames_of(s, 2) == kPeriod; }));
    Hold hold(stub_->mutex);
    const std::vector<int16_t> &played = stub_->received[2];
    for (uint32_t f = 0; f < kPeriod; ++f) {
        ASSERT_EQ(played[2 * f], ramp(f, 0)) << f;
        ASSERT_EQ(played[2 * f + 1], ramp(f, 1)) << f;
    }
}

// A sound server that is stopped does not answer an open: the device opens
// all the same, in silence, and plays once the server answers; the PCM that
// the first open got so late is closed.
TEST_F(DeviceFaults, AnOpenThatDoesNotAnswerGivesADeviceThatPlaysOnceItAnswers) {
    stub_->hold_opens = true;
    open_device();
    // The client's format stands: there is none to go back to.
    ASSERT_EQ(device()->set_format(pcm(2, 16, 48000)), DS_OK);
    EXPECT_EQ(device()->format().samples_per_sec, 48000u);
    BufferPtr looping = ramp_buffer(kLoopFrames, 48000);
    ASSERT_EQ(looping->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(stub_->read<int>([](const StubPcm &s) { return s.opens; }), 0);
    stub_->change([](StubPcm &s) { s.hold_opens = false; });
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return frames_of(s, 1) >= 3 * kPeriod; }));
    Hold hold(stub_->mutex);
    EXPECT_EQ(stub_->closes, 1);
    EXPECT_EQ(stub_->rate_hz, 48000u);
    EXPECT_TRUE(stub_->received[0].empty());
    EXPECT_FALSE(silent(stub_->received[1].data(), stub_->received[1].size()));
    EXPECT_TRUE(consecutive(stub_->received[1]));
}

// Two devices wake on one PCM together and meet in its open, the first held
// there: the second waits for that open, not counting the PCM as one that
// does not answer, and opens it as soon as the first has. Each plays its
// sound from the first frame: none of it went by in silence while a device
// waited a second for another try. The answer time is an hour, so that the
// first device's try is still within it when the test lets the open go.
TEST_F(DeviceFaults, TwoDevicesThatOpenOnePcmTogetherBothPlayFromTheStart) {
    stub_->answer_time = std::chrono::hours(1);
    open_device();
    await_first_sleep();
    DevicePtr first = std::move(device_);
    open_device();
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.opens == 2 && s.closes == 2; }));
    ASSERT_TRUE(wait_until([&] { return device()->asleep(); }));
    const WaveFormat format = pcm(2, 16, kRate);
    BufferPtr first_sound = buffer_on(first.get(), format, ramp_bytes(format, kLoopFrames));
    BufferPtr second_sound = ramp_buffer(kLoopFrames);
    const std::string name = stub_pcm_name(*stub_);

    stub_->change([](StubPcm &s) { s.hold_opens = true; });
    ASSERT_EQ(first_sound->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.open_tries == 3; }));
    const int contested = pcm_claims_contested(name);
    ASSERT_EQ(second_sound->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(wait_until([&] { return pcm_claims_contested(name) > contested; }));
    stub_->change([](StubPcm &s) { s.hold_opens = false; });

    ASSERT_TRUE(stub_->wait_for(
        [](const StubPcm &s) { return frames_of(s, 2) >= kPeriod && frames_of(s, 3) >= kPeriod; }));
    Hold hold(stub_->mutex);
    EXPECT_EQ(stub_->open_tries, 4);
    for (size_t pcm : {2, 3}) {
        SCOPED_TRACE(pcm);
        const std::vector<int16_t> &played = stub_->received[pcm];
        for (uint32_t f = 0; f < kPeriod; ++f) {
            ASSERT_EQ(played[2 * f], ramp(f, 0)) << f;
            ASSERT_EQ(played[2 * f + 1], ramp(f, 1)) << f;
        }
    }
}

struct StallCase {
    StubPcm::Stall stall;
    bool close_waits;  // the PCM's close, too, waits for the frozen server
};

class CloseDuringStall : public DeviceFaults, public ::testing::WithParamInterface<StallCase> {};

// The device is let go while its PCM takes nothing and, with no stall time
// to end it, would go on taking nothing; the release returns all the same,
// within the bound, and the PCM is closed once it lets go.
TEST_P(CloseDuringStall, ReturnsWhileThePcmStillStalls) {
    const StallCase c = GetParam();
    stub_->holds_nothing_back = true;
    open_device();
    await_first_sleep();
    BufferPtr looping = ramp_buffer(kLoopFrames);
    ASSERT_EQ(looping->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return frames_of(s, 1) >= kPeriod; }));
    stub_->change([&c](StubPcm &s) {
        s.stall = c.stall;
        s.hold_closes = c.close_waits;
    });
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.stalling; }));

    close_in_background();
    ASSERT_TRUE(stub_->wait_for([this](const StubPcm &) { return closed(); }));
    EXPECT_LT(close_took(), kCloseBound);
    if (c.stall == StubPcm::Stall::stuck || c.close_waits) {
        EXPECT_EQ(stub_->read<int>([](const StubPcm &s) { return s.opens - s.closes; }), 1)
            << "the release did not wait for the PCM";
    }
    // TearDown lets the PCM go and checks that it is closed.
}

INSTANTIATE_TEST_SUITE_P(Stalls, CloseDuringStall,
                         ::testing::Values(StallCase{StubPcm::Stall::interruptible, false},
                                           StallCase{StubPcm::Stall::interruptible, true},
                                           StallCase{StubPcm::Stall::stuck, false},
                                           StallCase{StubPcm::Stall::stuck, true}),
                         [](const ::testing::TestParamInfo<StallCase> &stall_case) {
                             const StallCase &c = stall_case.param;
                             const std::string stall = c.stall == StubPcm::Stall::stuck
                                                           ? "StuckWrite"
                                                           : "InterruptibleWrite";
                             return stall + (c.close_waits ? "AndWaitingClose" : "");
                         });

// A write comes back broken and the PCM's close then hangs (a sound server
// that died mid-write): nothing reaches the PCM being closed, neither the
// client that closes the device nor the mixer thread that gives up on the
// write after the stall time, and the PCM is closed once it lets go.
class BrokenWriteWhileTheCloseHangs : public DeviceFaults,
                                      public ::testing::WithParamInterface<bool> {};

TEST_P(BrokenWriteWhileTheCloseHangs, NothingReachesThePcmBeingClosed) {
    const bool mixer_gives_up = GetParam();
    stub_->holds_nothing_back = true;
    stub_->stall_ms = mixer_gives_up ? 100 : stub_->stall_ms;
    open_device();
    await_first_sleep();
    BufferPtr looping = ramp_buffer(kLoopFrames);
    ASSERT_EQ(looping->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return frames_of(s, 1) >= kPeriod; }));
    stub_->change([](StubPcm &s) { s.fail_writes = s.hold_closes = true; });
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.closing; }));
    if (mixer_gives_up) {
        // The mixer thread mixes again only once it has given up on the write.
        const uint32_t cursor = play_cursor(looping.get());
        ASSERT_TRUE(wait_until([&] { return play_cursor(looping.get()) != cursor; }));
    }

    close_in_background();
    ASSERT_TRUE(stub_->wait_for([this](const StubPcm &) { return closed(); }));
    EXPECT_LT(close_took(), kCloseBound);
    stub_->change([](StubPcm &s) { s.hold_closes = false; });
    EXPECT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.closes == s.opens; }));
}

INSTANTIATE_TEST_SUITE_P(ClosedOrGivenUp, BrokenWriteWhileTheCloseHangs,
                         ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &gives_up) {
                             return gives_up.param ? "MixerGivesUpAfterTheStallTime"
                                                   : "DeviceClosed";
                         });

// A PCM that queues five seconds and plays them only as the test says, with a
// sound server's latency of an hour: what it was given is still to be heard
// until the test plays it.
class PlayOut : public DeviceFaults {
protected:
    static constexpr uint32_t kQueueFrames = 5 * kRate;

    void SetUp() override {
        stub_->queues = true;
        stub_->buffer_frames = kQueueFrames;
        stub_->latency_frames = uint64_t{3600} * kRate;
        open_device();
        await_first_sleep();
    }

    bool await_full_queue() {
        return stub_->wait_for(
            [](const StubPcm &s) { return s.queued + kPeriod > kQueueFrames; });
    }

    // Plays the first `frames` of the queue, the server's latency included.
    void play(size_t frames) {
        stub_->change([frames](StubPcm &s) {
            s.latency_frames = 0;
            s.queued -= frames;
            s.played += frames;
        });
    }
};

struct EndCase {
    const char *name;
    bool audible;       // the sound is not silence
    bool heard_before;  // the PCM has played it when the close begins
};

void PrintTo(const EndCase &end, std::ostream *out) { *out << end.name; }

class LastAudibleAtClose : public PlayOut, public ::testing::WithParamInterface<EndCase> {};

// A client that plays a sound to its end and then closes the device hears
// all of it and waits for nothing more: the close waits until the sound's
// last frame given to the PCM has been played, not at all when it has been
// or when nothing audible was given, and drops the silence after it.
TEST_P(LastAudibleAtClose, TheCloseWaitsForItAndDropsTheSilenceAfter) {
    const EndCase c = GetParam();
    const uint32_t sound_frames = 3 * kPeriod / 2;
    const WaveFormat format = pcm(2, 16, kRate);
    std::vector<uint8_t> bytes = ramp_bytes(format, sound_frames);
    if (!c.audible) std::fill(bytes.begin(), bytes.end(), 0);
    BufferPtr sound = buffer_on(device_.get(), format, bytes);
    // The sound and two periods of silence given, and a third in its write.
    stub_->change([](StubPcm &s) { s.allowed = s.periods + 4; });
    ASSERT_EQ(sound->Play(0, 0, 0), DS_OK);
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.periods == s.allowed; }));
    ASSERT_TRUE(wait_until_stopped(sound.get()));
    const size_t heard = c.audible ? sound_frames : 0;
    if (c.heard_before) play(heard);

    close_in_background();
    ASSERT_TRUE(let_the_last_write_end());
    if (c.audible && !c.heard_before) {
        ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.playing_out; }));
        EXPECT_FALSE(stub_->read<bool>([this](const StubPcm &) { return closed(); }));
        play(sound_frames);
    }
    ASSERT_TRUE(stub_->wait_for(
        [this](const StubPcm &s) { return closed() && s.closes == s.opens; }));

    Hold hold(stub_->mutex);
    ASSERT_EQ(stub_->received.size(), 2u);
    const size_t given = stub_->received[1].size() / 2;
    ASSERT_EQ(given, 4u * kPeriod);
    EXPECT_EQ(stub_->play_outs, c.audible && !c.heard_before ? 1 : 0);
    if (stub_->play_outs == 1) {
        EXPECT_EQ(stub_->play_out_tail, given - sound_frames);
    }
    EXPECT_EQ(stub_->played, heard);
    EXPECT_EQ(stub_->dropped, given - heard);
}

INSTANTIATE_TEST_SUITE_P(
    StillToBeHeardOrNot, LastAudibleAtClose,
    ::testing::Values(EndCase{"StillToBeHeard", true, false}, EndCase{"Heard", true, true},
                      EndCase{"NothingAudible", false, false}),
    [](const ::testing::TestParamInfo<EndCase> &end) { return std::string(end.param.name); });

// While a sound plays, or once one was cut off, the close drops what the PCM
// holds at once, without playing any of it.
struct DropCase {
    const char *name;
    void (*end_sound)(BufferPtr &sound);
};

void PrintTo(const DropCase &drop, std::ostream *out) { *out << drop.name; }

class DropAtClose : public PlayOut, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropAtClose, DropsWhatThePcmHolds) {
    BufferPtr sound = ramp_buffer(2 * kQueueFrames);  // still playing once the queue is full
    ASSERT_EQ(sound->Play(0, 0, 0), DS_OK);
    ASSERT_TRUE(await_full_queue());
    GetParam().end_sound(sound);

    close_in_background();
    // The release may return before the worker has closed the PCM: what it
    // dropped is known once it has.
    ASSERT_TRUE(stub_->wait_for(
        [this](const StubPcm &s) { return closed() && s.closes == s.opens; }));
    Hold hold(stub_->mutex);
    EXPECT_EQ(stub_->play_outs, 0);
    EXPECT_EQ(stub_->played, 0u);
    EXPECT_GT(stub_->dropped, kQueueFrames - kPeriod);
}

INSTANTIATE_TEST_SUITE_P(
    WhileASoundPlaysOrOnceCut, DropAtClose,
    ::testing::Values(DropCase{"Playing", [](BufferPtr &) {}},
                      DropCase{"StoppedHalfway", [](BufferPtr &sound) { sound->Stop(); }},
                      DropCase{"ReleasedHalfway", [](BufferPtr &sound) { sound.reset(); }}),
    [](const ::testing::TestParamInfo<DropCase> &drop) { return std::string(drop.param.name); });

class StalledPlayOut : public DeviceFaults,
                       public ::testing::WithParamInterface<StubPcm::Stall> {};

// The PCM stops taking anything (a sound server frozen) as the close begins
// to play out what is still to be heard: the close ends once that time has
// passed, within the bound; a play-out that can be interrupted is, and the
// PCM closes, while one that cannot is left holding its PCM.
TEST_P(StalledPlayOut, EndsOnceWhatWasStillToBeHeardHasPassed) {
    const StubPcm::Stall stall = GetParam();
    stub_->latency_frames = kRate / 10;  // a tenth of a second
    open_device();
    await_first_sleep();
    BufferPtr sound = ramp_buffer(kPeriod);
    stub_->change([](StubPcm &s) { s.allowed = s.periods + 3; });
    ASSERT_EQ(sound->Play(0, 0, 0), DS_OK);
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.periods == s.allowed; }));
    ASSERT_TRUE(wait_until_stopped(sound.get()));
    stub_->change([stall](StubPcm &s) { s.play_out_stall = stall; });

    close_in_background();
    ASSERT_TRUE(let_the_last_write_end());
    ASSERT_TRUE(stub_->wait_for([this](const StubPcm &) { return closed(); }));
    EXPECT_LT(close_took(), kCloseBound);
    // The play-out begins unless the close reached it only after the sound
    // was heard, by the time it takes.
    const int play_outs = stub_->read<int>([](const StubPcm &s) { return s.play_outs; });
    EXPECT_LE(play_outs, 1);
    if (stall == StubPcm::Stall::interruptible || play_outs == 0) {
        EXPECT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.closes == s.opens; }));
    } else {
        EXPECT_EQ(stub_->read<int>([](const StubPcm &s) { return s.opens - s.closes; }), 1)
            << "the close did not wait for the PCM";
    }
    // TearDown lets the PCM go and checks that it is closed.
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledPlayOut,
                         ::testing::Values(StubPcm::Stall::interruptible, StubPcm::Stall::stuck),
                         [](const ::testing::TestParamInfo<StubPcm::Stall> &stall) {
                             return stall.param == StubPcm::Stall::stuck ? "Stuck"
                                                                         : "Interruptible";
                         });

// A PCM that says an hour is still to play (a plug-in's bogus delay): the
// close waits for the sound given to it for the PCM's buffer and stall time
// (three seconds here), not for the delay, then drops what the PCM holds.
// The test checks that it waits at least that long and ends far below the
// hour; how soon after the limit it ends is the machine's scheduling, and is
// not checked. The mixer thread waits between periods until the close, so
// that no write is held meanwhile, nor given up on after the stall time.
TEST_F(DeviceFaults, ACloseOnABogusDelayWaitsForTheBufferAndStallTimeNotForTheDelay) {
    constexpr int kStallMs = 3000;
    constexpr auto kBufferTime = std::chrono::milliseconds(1000 * kBuffer / kRate);
    stub_->latency_frames = uint64_t{3600} * kRate;
    open_device();
    await_first_sleep();
    BufferPtr sound = ramp_buffer(kPeriod);
    // The sound and three periods of silence queued: the PCM's buffer is
    // full. The wake's set-up gives the PCM its stall time.
    stub_->change([this](StubPcm &s) {
        s.queues = true;
        s.stall_ms = kStallMs;
        hold_mixer_at_ = s.periods + 4;
    });
    ASSERT_EQ(sound->Play(0, 0, 0), DS_OK);
    ASSERT_TRUE(stub_->wait_for([this](const StubPcm &s) { return s.periods == hold_mixer_at_; }));
    ASSERT_TRUE(wait_until_stopped(sound.get()));

    close_in_background();
    {
        Hold hold(stub_->mutex);
        ASSERT_TRUE(stub_->changed.wait_for(hold, std::chrono::seconds(60),
                                            [this] { return closed_; }))
            << "the close waits on the PCM's delay";
    }
    EXPECT_GE(close_took(), kBufferTime + std::chrono::milliseconds(kStallMs))
        << "the close did not wait for the sound";
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.closes == s.opens; }));
    Hold hold(stub_->mutex);
    EXPECT_EQ(stub_->played, 0u);
    EXPECT_EQ(stub_->dropped, 4u * kPeriod);
}

// A sound server that does not answer holds the open of the first device in
// its PCM; that device's worker is left to the reaper when it closes. Devices
// opened and closed after it wait as long for the reaper to let go, then
// leave their PCM untried, also when they are set to a new format once idle,
// as a client's open does, and so hold nothing; once the first lets go, a
// device plays through the PCM again.
TEST_F(DeviceFaults, OpensAndClosesWhileThePcmDoesNotAnswerLeaveOneWorkerHeld) {
    stub_->hold_opens = true;
    for (int cycle = 0; cycle < 3; ++cycle) {
        open_device();
        ASSERT_TRUE(wait_until([&] { return device()->asleep(); }));
        ASSERT_EQ(device()->set_format(pcm(2, 16, 48000)), DS_OK);
        device_.reset();
    }
    EXPECT_EQ(stub_->read<int>([](const StubPcm &s) { return s.open_tries; }), 1);

    stub_->change([](StubPcm &s) { s.hold_opens = false; });
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) { return s.opens == 1 && s.closes == 1; }));
    open_device();
    BufferPtr looping = ramp_buffer(kLoopFrames);
    ASSERT_EQ(looping->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(stub_->wait_for([](const StubPcm &s) {
        return s.received.size() >= 2 && !silent(s.received.back().data(), s.received.back().size());
    }));
}

}  // namespace

/*
 * Implements the stub's driver and its ports, all sharing one StubPcm. Every call takes the stub's
 * mutex. It then waits on `changed` for whatever the test holds back, records what happened and
 * notifies, so the test and the worker each see the other's changes. Each successful open gives
 * its port its own slot in `received`. Interrupts belong to one port and end only the waits that
 * check them. change(), wait_for() and read() let the test reach the same fields under the same
 * lock.
 */
#include "pcm_stub.h"

#include <string>
#include <utility>

using namespace platform;

namespace {

using Hold = std::unique_lock<std::mutex>;

class StubPort final : public PcmPort {
public:
    StubPort(std::shared_ptr<StubPcm> stub, size_t index) : stub_(std::move(stub)), index_(index) {}

    // `closing` is set and notified before the wait, so a test can see a close under way while
    // `hold_closes` keeps it there; anything still queued is counted as dropped, and the queue is
    // left empty.
    ~StubPort() override {
        Hold hold(stub_->mutex);
        stub_->closing = true;
        stub_->changed.notify_all();
        stub_->changed.wait(hold, [this] { return !stub_->hold_closes; });
        stub_->dropped += std::exchange(stub_->queued, 0);
        stub_->closing = false;
        ++stub_->closes;
        stub_->changed.notify_all();
    }

    bool set_up(uint32_t rate_hz, PcmSetup &setup) override {
        Hold hold(stub_->mutex);
        stub_->changed.wait(hold, [this] { return !stub_->hold_set_ups; });
        ++stub_->set_ups;
        stub_->rate_hz = rate_hz;
        setup.backend = BackendSetup{rate_hz, stub_->period_frames, stub_->buffer_frames};
        setup.stall_ms = stub_->stall_ms;
        stub_->changed.notify_all();
        return true;
    }

    // The order is fixed: `fail_writes` wins, then any stall, then room in the queue, then the
    // period is recorded and counted, then the wait for `allowed`. Example with the defaults:
    // `queued` 1323 plus a count of 441 is 1764, which fits a buffer of 1764; the next 441 waits.
    PcmWrite write(const int16_t *frames, uint32_t count) override {
        StubPcm &stub = *stub_;
        Hold hold(stub.mutex);
        if (stub.fail_writes) return PcmWrite::broken;
        if (stub.stall != StubPcm::Stall::none) {
            stub.stalling = true;
            stub.changed.notify_all();
            stub.changed.wait(hold, [&] {
                return stub.stall == StubPcm::Stall::none ||
                       (stub.stall == StubPcm::Stall::interruptible && interrupted_);
            });
            stub.stalling = false;
            stub.changed.notify_all();
            if (stub.stall != StubPcm::Stall::none) return PcmWrite::interrupted;
        }
        if (stub.queues) {
            stub.changed.wait(hold, [&] {
                return !stub.queues || stub.queued + count <= stub.buffer_frames || interrupted_;
            });
            // Past the wait, missing room can only mean an interrupt woke it; a queue switched off
            // lets the period through uncounted.
            if (stub.queues && stub.queued + count > stub.buffer_frames)
                return PcmWrite::interrupted;
            if (stub.queues) stub.queued += count;
        }
        // Frames are interleaved stereo, so 441 frames append 882 samples.
        stub.received[index_].insert(stub.received[index_].end(), frames,
                                     frames + 2 * size_t{count});
        ++stub.periods;
        stub.changed.notify_all();
        // The period is already recorded and counted, so even a write held here by `allowed`
        // reports written once interrupted.
        stub.changed.wait(hold, [&] { return stub.periods < stub.allowed || interrupted_; });
        return PcmWrite::written;
    }

    int64_t delay() override {
        std::lock_guard<std::mutex> hold(stub_->mutex);
        return static_cast<int64_t>(delay_of(*stub_));
    }

    PcmWrite play_out(uint64_t tail_frames) override {
        StubPcm &stub = *stub_;
        Hold hold(stub.mutex);
        ++stub.play_outs;
        stub.playing_out = true;
        stub.play_out_tail = tail_frames;
        stub.changed.notify_all();
        // With `latency_frames` 44100 and a tail of 0, this holds only once the test lowers the
        // latency to 0.
        const auto played_out = [&] {
            return stub.play_out_stall == StubPcm::Stall::none && delay_of(stub) <= tail_frames;
        };
        stub.changed.wait(hold, [&] {
            return played_out() ||
                   (interrupted_ && stub.play_out_stall != StubPcm::Stall::stuck);
        });
        stub.playing_out = false;
        stub.changed.notify_all();
        // The result is checked again, so a play-out that finishes while it is being interrupted
        // still reports written.
        return played_out() ? PcmWrite::written : PcmWrite::interrupted;
    }

    bool holds_nothing_back() override {
        std::lock_guard<std::mutex> hold(stub_->mutex);
        return stub_->holds_nothing_back;
    }

    void interrupt() override {
        std::lock_guard<std::mutex> hold(stub_->mutex);
        interrupted_ = true;
        stub_->changed.notify_all();
    }

    void clear_interrupt() override {
        std::lock_guard<std::mutex> hold(stub_->mutex);
        interrupted_ = false;
    }

private:
    // The queue adds to the delay only while `queues` is set.
    static uint64_t delay_of(const StubPcm &stub) {
        return (stub.queues ? stub.queued : 0) + stub.latency_frames;
    }

    const std::shared_ptr<StubPcm> stub_;
    const size_t index_;
    // Set by interrupt() and kept across calls until clear_interrupt().
    bool interrupted_ = false;  // under the stub's mutex
};

class StubDriver final : public PcmDriver {
public:
    explicit StubDriver(std::shared_ptr<StubPcm> stub) : stub_(std::move(stub)) {}

    ~StubDriver() override {
        stub_->change([](StubPcm &stub) { stub.driver_ended = true; });
    }

    std::unique_ptr<PcmPort> open() override {
        Hold hold(stub_->mutex);
        // Tries are numbered from 1. With `hold_opens_from_try` at 2, try 1 passes and every later
        // try waits; 0 puts no hold on any try.
        const int this_try = ++stub_->open_tries;
        stub_->changed.notify_all();
        stub_->changed.wait(hold, [this, this_try] {
            const int from = stub_->hold_opens_from_try;
            return !stub_->hold_opens && (from == 0 || this_try < from);
        });
        // A refused open still counts as a try, but it gets no count in `opens` and no slot.
        if (stub_->refuse_opens) return nullptr;
        ++stub_->opens;
        stub_->received.emplace_back();
        stub_->changed.notify_all();
        // Slots are never removed, so the port's index stays valid for the stub's whole life.
        return std::make_unique<StubPort>(stub_, stub_->received.size() - 1);
    }

    std::string name() const override { return stub_pcm_name(*stub_); }

    std::chrono::steady_clock::duration answer_time() const override {
        const auto asked = stub_->read<std::optional<std::chrono::steady_clock::duration>>(
            [](const StubPcm &stub) { return stub.answer_time; });
        // With no time set, the base driver's answer time is used.
        return asked.value_or(PcmDriver::answer_time());
    }

private:
    const std::shared_ptr<StubPcm> stub_;
};

}  // namespace

void StubPcm::change(const std::function<void(StubPcm &)> &edit) {
    std::lock_guard<std::mutex> hold(mutex);
    edit(*this);
    changed.notify_all();
}

bool StubPcm::wait_for(const std::function<bool(const StubPcm &)> &done) {
    Hold hold(mutex);
    // Ten seconds only guard against a hang.
    return changed.wait_for(hold, std::chrono::seconds(10), [&] { return done(*this); });
}

std::unique_ptr<PcmDriver> make_stub_driver(std::shared_ptr<StubPcm> stub) {
    return std::make_unique<StubDriver>(std::move(stub));
}

std::string stub_pcm_name(const StubPcm &stub) {
    // Built from the stub's address, so two live stubs never share a name.
    return "stub " + std::to_string(reinterpret_cast<uintptr_t>(&stub));
}

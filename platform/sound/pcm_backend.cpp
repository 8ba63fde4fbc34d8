// A backend over a PCM that may fail or stop answering at any moment: a sound
// server killed, frozen or restarted, a card unplugged. Every call into the
// PCM runs on the backend's worker thread (pcm_worker.h); the mixer thread and
// the client wait for the worker only on a condition that a stop ends, and
// never longer than the PCM's stall time or, for an open, a couple of seconds.
// A PCM that refuses to open fails the device; one that does not answer gives
// a device that starts in silence and plays once the PCM answers.
//
// A PCM that fails or stalls is closed and the device keeps the pace of the
// clock in silence. While the device has sound to play, the PCM is opened
// again about once a second, never while the worker is still held by the old
// one; the period after a successful try goes to the new PCM, so play goes on
// from the mixer's place. A suspend closes the PCM and the next write opens it
// at once.
//
// A device that ends with nothing left to play finishes its backend: the write
// under way goes on, and at the end the PCM plays out what it holds, for at
// most twice its buffer's length (what it holds, and a sound server's own
// latency after it) and never longer than its stall time; then it is closed.
// Any other end drops what the PCM holds. A worker still held inside the PCM
// then is left to the reaper.
#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "pacer.h"
#include "pcm_port.h"
#include "pcm_worker.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using Hold = std::unique_lock<std::mutex>;

constexpr auto kRetryEvery = std::chrono::seconds(1);
// An open or a set-up that takes longer counts as a PCM that does not answer.
constexpr auto kAnswerWait = std::chrono::seconds(2);
// What the end of the backend waits for its worker to close the PCM.
constexpr auto kEndWait = std::chrono::milliseconds(50);
// The periods and buffer of a device whose PCM never answered: a card's.
constexpr uint32_t kNominalPeriodsPerSecond = 100;
constexpr uint32_t kNominalBuffersPerSecond = 25;

class PcmBackend final : public Backend {
public:
    explicit PcmBackend(std::unique_ptr<PcmDriver> driver)
        : worker_(PcmWorker::start(std::move(driver), thread_)) {}

    ~PcmBackend() override {
        PcmWorker &w = *worker_;
        bool ended;
        {
            Hold hold(w.mutex);
            if (playing_out_ && link_ == Link::open && await_idle(hold, w.finish_by)) {
                w.post(Mail{MailKind::play_out});
                await_idle(hold, w.finish_by);
            }
            w.stopping = true;
            w.interrupt();
            w.post(Mail{MailKind::end});
            ended = w.changed.wait_for(hold, kEndWait,
                                       [&w] { return w.state() == WorkerState::ended; });
        }
        if (ended)
            thread_.join();
        else
            leave_to_reaper(std::move(thread_), worker_);  // it closes the PCM once it can
    }

    // The first open, before the device is set up: false when the PCM
    // refuses. One that does not answer in time counts as broken.
    // A worker left inside a PCM of the same name must let go first.
    bool open() {
        PcmWorker &w = *worker_;
        const auto until = Clock::now() + kAnswerWait;
        const bool free = reaper_lets_go(w.pcm_name(), until);
        Hold hold(w.mutex);
        if (free) {
            w.post(Mail{MailKind::set_up});
            if (await_idle(hold, until)) return w.outcome() == Outcome::done;
        }
        break_link(hold);
        return true;
    }

    HResult configure(uint32_t rate_hz, BackendSetup &setup) override {
        PcmWorker &w = *worker_;
        Hold hold(w.mutex);
        w.stopping = false;
        trying_ = resuming_ = false;
        // A broken PCM is not waited for: it is tried at the next writes.
        const auto until = Clock::now() + kAnswerWait;
        if (link_ != Link::broken && await_idle(hold, until)) {
            w.post(Mail{MailKind::set_up, rate_hz, rate_hz_, false});
            // Refused, the PCM plays on as it was set up before, if it can.
            if (await_idle(hold, until) && w.state() == WorkerState::open) {
                adopt(w.setup());
                rate_hz_ = w.setup().backend.rate_hz;
                if (w.outcome() != Outcome::done) return DSERR_BADFORMAT;
                w.frames.reserve(2 * size_t{w.setup().backend.period_frames});
                setup = w.setup().backend;
                return DS_OK;
            }
        }
        if (link_ != Link::broken) break_link(hold);
        if (rate_hz_ != 0 && !unanswered_) return DSERR_BADFORMAT;
        // Never set up: the device takes the rate asked for and plays in
        // silence, and its PCM is tried at that rate until it answers.
        rate_hz_ = rate_hz;
        unanswered_ = true;
        setup = BackendSetup{rate_hz, rate_hz / kNominalPeriodsPerSecond,
                             rate_hz / kNominalBuffersPerSecond};
        w.frames.reserve(2 * size_t{setup.period_frames});
        return DS_OK;
    }

    void write(const int16_t *frames, uint32_t count) override {
        PcmWorker &w = *worker_;
        Hold hold(w.mutex);
        if (w.stopping) return;
        if (link_ != Link::open && !reopen(hold)) {
            pace(hold, count);
            return;
        }
        const auto until = Clock::now() + stall_;
        if (!await_idle(hold, until)) {
            if (!w.stopping) break_link(hold);
            return;
        }
        w.frames.assign(frames, frames + 2 * size_t{count});
        w.post(Mail{MailKind::write});
        if (!await_idle(hold, until)) {
            if (!w.stopping) break_link(hold);  // stalled
            return;                             // else the write ends on the worker
        }
        if (w.stopping) return;
        if (w.outcome() != Outcome::done) {
            break_link(hold);
            pace(hold, count);
        } else if (w.paced()) {
            pace(hold, count);
        } else {
            pacer_.reset();
        }
    }

    void stop_waiting() override {
        Hold hold(worker_->mutex);
        stop(hold);
    }

    void finish() override {
        PcmWorker &w = *worker_;
        Hold hold(w.mutex);
        // Played out is what an open PCM holds, and the period that a resume
        // under way is about to write.
        if (link_ != Link::open && !resuming_) {
            stop(hold);
            return;
        }
        playing_out_ = true;
        w.finish_by = Clock::now() + std::min<Clock::duration>(2 * queue_, stall_);
        w.changed.notify_all();
    }

    bool suspend() override {
        PcmWorker &w = *worker_;
        Hold hold(w.mutex);
        const bool held = w.state() == WorkerState::busy;
        w.post(Mail{MailKind::close});
        // A PCM that still holds the worker stays broken: nothing can open
        // it again before it lets go.
        if (link_ != Link::broken || !held) link_ = Link::closed;
        trying_ = resuming_ = false;
        pacer_.reset();
        return true;
    }

private:
    // What the mixer thread knows of the PCM: open and set up; closed by a
    // suspend (opened at the next write); or broken (tried about once a second).
    enum class Link { open, closed, broken };

    // Waits until `done` holds, a stop comes, or `until` or the finish
    // passes, whichever is first; a finish set meanwhile counts too.
    template <class Done>
    void wait(Hold &hold, Clock::time_point until, Done done) {
        PcmWorker &w = *worker_;
        while (!done() && !w.stopping) {
            const auto deadline = std::min(until, w.finish_by);
            if (Clock::now() >= deadline) return;
            w.changed.wait_until(hold, deadline);
        }
    }

    // Waits for the worker to be idle; whether it is.
    bool await_idle(Hold &hold, Clock::time_point until) {
        PcmWorker &w = *worker_;
        wait(hold, until, [&w] { return w.idle(); });
        return w.idle();
    }

    void stop(Hold &) {
        PcmWorker &w = *worker_;
        w.stopping = true;
        w.interrupt();
        w.changed.notify_all();
    }

    void adopt(const PcmSetup &setup) {
        unanswered_ = false;
        stall_ = std::chrono::milliseconds(setup.stall_ms);
        queue_ = std::chrono::microseconds(uint64_t{setup.backend.buffer_frames} * 1'000'000 /
                                           std::max(setup.backend.rate_hz, 1u));
        link_ = Link::open;
        pacer_.reset();
    }

    // The PCM failed or stalled: it is closed as soon as the worker is free
    // of it, and tried again in about a second.
    void break_link(Hold &) {
        PcmWorker &w = *worker_;
        w.interrupt();
        w.post(Mail{MailKind::close});
        link_ = Link::broken;
        trying_ = resuming_ = false;
        last_try_ = Clock::now();
        pacer_.reset();
    }

    // Opens the PCM again: at once after a suspend, waiting for the answer;
    // while broken, a try about once a second whose outcome a later write
    // picks up. A PCM whose name the reaper holds counts as a try that failed:
    // the mixer thread does not wait for the reaper.
    // Whether the PCM is open now.
    bool reopen(Hold &hold) {
        PcmWorker &w = *worker_;
        const auto now = Clock::now();
        if (!trying_) {
            const bool resuming = link_ == Link::closed;
            const auto until = now + kAnswerWait;
            // A resume waits for the suspend's close to end, then for the open.
            resuming_ = resuming;
            if (resuming) await_idle(hold, until);
            if (w.stopping) return false;  // left to the next configure
            if (!w.idle() || (!resuming && now - last_try_ < kRetryEvery)) {
                if (resuming) break_link(hold);
                return false;
            }
            if (!reaper_lets_go(w.pcm_name(), now)) {
                break_link(hold);
                return false;
            }
            w.post(Mail{MailKind::set_up, rate_hz_, 0, true});
            trying_ = true;
            last_try_ = now;
            if (resuming) await_idle(hold, until);
        }
        if (!w.idle()) {
            // Still trying; the clock keeps the pace meanwhile. A stop that
            // ended the wait of a resume leaves it to the next configure.
            if (!w.stopping) {
                link_ = Link::broken;
                resuming_ = false;
            }
            return false;
        }
        trying_ = resuming_ = false;
        if (w.outcome() != Outcome::done) {
            link_ = Link::broken;
            return false;
        }
        adopt(w.setup());
        return true;
    }

    // Keeps the pace of the clock, until a stop.
    void pace(Hold &hold, uint32_t frames) {
        wait(hold, pacer_.due(frames, rate_hz_), [] { return false; });
    }

    std::thread thread_;  // the worker's; started before the record below
    const std::shared_ptr<PcmWorker> worker_;
    // Under the worker's mutex: the mixer thread's, or the client's while
    // that thread is stopped or once it is finishing.
    Link link_ = Link::closed;
    bool trying_ = false;       // a set-up posted whose outcome is not yet picked up
    bool resuming_ = false;     // that set-up opens the PCM for a write under way
    bool playing_out_ = false;  // finish() found sound to play out
    uint32_t rate_hz_ = 0;
    bool unanswered_ = false;  // the PCM has never been set up
    std::chrono::milliseconds stall_{0};
    std::chrono::microseconds queue_{0};  // what the PCM's buffer holds
    Clock::time_point last_try_{};
    Pacer pacer_;
};

}  // namespace

HResult make_pcm_backend(std::unique_ptr<PcmDriver> driver, std::unique_ptr<Backend> &backend) {
    std::unique_ptr<PcmBackend> made;
    try {
        made = std::make_unique<PcmBackend>(std::move(driver));
    } catch (const std::system_error &) {
        return DSERR_NODRIVER;  // no thread
    }
    if (!made->open()) return DSERR_NODRIVER;
    backend = std::move(made);
    return DS_OK;
}

}  // namespace platform

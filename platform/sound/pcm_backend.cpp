// A backend over a PCM that may fail or stop answering at any moment: a sound
// server killed, frozen or restarted, a card unplugged. Every call into the
// PCM runs on the backend's worker thread (pcm_worker.h); the mixer thread and
// the client wait for the worker only on a condition that a stop ends, and
// never longer than the PCM's stall time, the answer time of an open, or the
// time the last audible frame given to the PCM takes to be heard (at most
// what the PCM's buffer holds and its stall time).
//
// What the PCM is to the device (`Link`), and what the backend does in each
// state; "try" is a set_up posted to an idle worker, "pace" keeps the pace of
// the clock in silence:
//
//   link     call       the backend                                   next
//   -------  ---------  --------------------------------------------  -------
//   (new)    open       waits, within the answer time, until no       closed
//                       other worker opens the PCM or is left inside
//                       it, and for the open; refused: the device
//                       fails; not answered in time, or held by a     broken
//                       worker left behind meanwhile
//   open,    configure  waits for the worker and sets the PCM up at   open
//   closed              the new rate (the old one when refused:
//                       DSERR_BADFORMAT); not answered in time,       broken
//                       refused at both, or held by a worker left
//                       behind: as from `broken`
//   broken,  configure  nothing; a try under way is forgotten. A PCM  broken
//   trying              once set up keeps its rate (DSERR_BADFORMAT);
//                       one never set up takes the rate asked for
//   open     write      writes the period                             open
//                       the PCM broke, or no answer within its stall  broken
//                       time: closed as soon as the worker lets go
//   closed   write      a try at once, waiting within the answer      open
//                       time for the suspend's close and for the
//                       try, then writes as from `open`
//                       refused, or held by a worker left behind:     broken
//                       pace
//                       no answer in time: pace                       trying
//   broken   write      pace; a try once a second has passed since    trying
//                       the last and the worker is free
//   trying   write      pace until the try answers; answered: writes  open
//                       as from `open`; refused or held: pace         broken
//   any      suspend    closes the PCM; while the worker is held      closed
//                       inside a broken PCM, that PCM stays broken    broken
//
// An open or a try waits for another worker's open of the PCM (another
// device opening it too) as for its own open, and opens the PCM as soon as
// that one returns; the close that breaks the link calls the wait off
// (pcm_worker.h).
//
// How long a wait for the worker may last (`Phase`):
//
//   phase      waits end                                 from
//   ---------  ----------------------------------------  -------------------------
//   running    at their own limit                        configure
//   stopped    at once; writes do nothing                stop_waiting, finish
//                                                        while the link is not open
//   finishing  once the last audible frame given to the  finish while the link is
//              PCM is heard, by its delay (a write still  open: the write under way
//              under way counting as given), and at most  goes on
//              the PCM's buffer and stall time after the
//              finish
//
// The end: a backend finishing with the link open, once the write under way
// is done and while the last audible frame given is still to be heard, has
// the worker play out until it is heard, or until the finish's limit passes
// (a PCM that reports a delay far beyond its buffer), and the rest is
// dropped. Then, in any phase, the worker is told to close the PCM and end,
// and given 50 ms; a worker still held inside the PCM then is left to the
// reaper (pcm_reaper.h). So a device that ends waits for what is still to be
// heard (no longer than its PCM's buffer and stall time) and then 50 ms at
// most, and for no silence.
#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "pacer.h"
#include "pcm_port.h"
#include "pcm_reaper.h"
#include "pcm_worker.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using Hold = std::unique_lock<std::mutex>;

constexpr auto kRetryEvery = std::chrono::seconds(1);
// What the end of the backend waits for its worker to close the PCM.
constexpr auto kEndWait = std::chrono::milliseconds(50);
// The periods and buffer of a device whose PCM never answered: a card's.
constexpr uint32_t kNominalPeriodsPerSecond = 100;
constexpr uint32_t kNominalBuffersPerSecond = 25;

enum class Link { open, closed, broken, trying };
enum class Phase { running, stopped, finishing };

class PcmBackend final : public Backend {
public:
    explicit PcmBackend(std::unique_ptr<PcmDriver> driver)
        : answer_time_(driver->answer_time()),
          worker_(PcmWorker::start(std::move(driver), thread_)) {}

    ~PcmBackend() override {
        PcmWorker &w = *worker_;
        bool ended;
        {
            Hold hold(w.mutex);
            if (phase_ == Phase::finishing && link_ == Link::open) play_out(hold);
            stop(hold);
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
    // refuses. The set-ups that follow within its answer time share it, so
    // that a device opens within that time.
    bool open() {
        PcmWorker &w = *worker_;
        answer_by_ = Clock::now() + answer_time_;
        const bool free = pcm_free_by(w.pcm_name(), answer_by_);
        Hold hold(w.mutex);
        if (free) {
            w.post(Mail{MailKind::set_up});
            if (await_idle(hold, answer_by_)) {
                if (w.outcome() == Outcome::refused) return false;
                if (w.outcome() == Outcome::done) return true;
            }
        }
        break_link(hold);
        return true;
    }

    HResult configure(uint32_t rate_hz, BackendSetup &setup) override {
        PcmWorker &w = *worker_;
        Hold hold(w.mutex);
        phase_ = Phase::running;
        const auto now = Clock::now();
        const auto until = now < answer_by_ ? answer_by_ : now + answer_time_;
        if (link_ == Link::open || link_ == Link::closed) {
            if (await_idle(hold, until)) {
                w.post(Mail{MailKind::set_up, rate_hz, rate_hz_, false});
                // Refused, the PCM plays on as it was set up before, if it can.
                if (await_idle(hold, until) && w.state() == WorkerState::open) {
                    adopt(w.setup());
                    if (w.outcome() != Outcome::done) return DSERR_BADFORMAT;
                    setup = w.setup().backend;
                    return DS_OK;
                }
            }
            break_link(hold);
        }
        link_ = Link::broken;  // a try under way was at the old rate
        if (set_up_) return DSERR_BADFORMAT;
        // Never set up: the device takes the rate asked for and plays in
        // silence, and its PCM is tried at that rate until it answers.
        rate_hz_ = rate_hz;
        setup = BackendSetup{rate_hz, rate_hz / kNominalPeriodsPerSecond,
                             rate_hz / kNominalBuffersPerSecond};
        w.frames.reserve(2 * size_t{setup.period_frames});
        return DS_OK;
    }

    void write(const int16_t *frames, uint32_t count) override {
        PcmWorker &w = *worker_;
        Hold hold(w.mutex);
        if (phase_ == Phase::stopped) return;
        if (link_ != Link::open && !reopen(hold)) {
            pace(hold, count);
            return;
        }
        const auto until = Clock::now() + stall_;
        if (!await_idle(hold, until)) {
            wait_ended(hold);
            return;
        }
        w.frames.assign(frames, frames + 2 * size_t{count});
        w.post(Mail{MailKind::write, 0, 0, false, audible_frames(frames, count)});
        if (!await_idle(hold, until)) {
            wait_ended(hold);
            return;
        }
        if (phase_ == Phase::stopped) return;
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
        // Only an open PCM holds sound given to it.
        if (link_ != Link::open) {
            stop(hold);
            return;
        }
        phase_ = Phase::finishing;
        finish_by_ = Clock::now() + heard_within_;
        w.changed.notify_all();
    }

    bool suspend() override {
        PcmWorker &w = *worker_;
        Hold hold(w.mutex);
        const bool held = !w.idle();
        w.post(Mail{MailKind::close});
        // A PCM that still holds the worker stays broken: a write would wait
        // for it to let go before it could try the PCM again.
        const bool broken = link_ == Link::broken || link_ == Link::trying;
        link_ = held && broken ? Link::broken : Link::closed;
        pacer_.reset();
        return true;
    }

private:
    // When the waits of the phase end, whatever they wait for.
    Clock::time_point phase_deadline() const {
        switch (phase_) {
        case Phase::stopped: return Clock::time_point::min();
        case Phase::finishing: return std::min(worker_->heard_by(), finish_by_);
        default: return Clock::time_point::max();
        }
    }

    // Waits until `done` holds, or `until` or the phase's deadline passes,
    // whichever is first; a change of phase meanwhile counts too.
    template <class Done>
    void wait(Hold &hold, Clock::time_point until, Done done) {
        PcmWorker &w = *worker_;
        while (!done()) {
            const auto deadline = std::min(until, phase_deadline());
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

    // A write's wait ended with the worker still busy: while running the PCM
    // stalled; stopped or finishing, the write under way ends on the worker.
    void wait_ended(Hold &hold) {
        if (phase_ == Phase::running) break_link(hold);
    }

    void stop(Hold &) {
        PcmWorker &w = *worker_;
        phase_ = Phase::stopped;
        w.interrupt();
        w.changed.notify_all();
    }

    // Finishing, once the write under way is done: the play-out of what is
    // still to be heard, at most until it is heard or the finish's limit.
    void play_out(Hold &hold) {
        PcmWorker &w = *worker_;
        const auto never = Clock::time_point::max();
        if (!await_idle(hold, never) || w.state() != WorkerState::open ||
            Clock::now() >= phase_deadline())
            return;
        w.post(Mail{MailKind::play_out});
        await_idle(hold, never);
    }

    void adopt(const PcmSetup &setup) {
        set_up_ = true;
        rate_hz_ = setup.backend.rate_hz;
        stall_ = std::chrono::milliseconds(setup.stall_ms);
        heard_within_ = std::chrono::microseconds(uint64_t{setup.backend.buffer_frames} *
                                                  1'000'000 / setup.backend.rate_hz) +
                        stall_;
        worker_->frames.reserve(2 * size_t{setup.backend.period_frames});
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
        last_try_ = Clock::now();
        pacer_.reset();
    }

    void try_pcm(Clock::time_point now) {
        worker_->post(Mail{MailKind::set_up, rate_hz_, 0, true});
        link_ = Link::trying;
        last_try_ = now;
    }

    // Opens the PCM again as the table says. Whether it is open now.
    bool reopen(Hold &hold) {
        PcmWorker &w = *worker_;
        const auto now = Clock::now();
        switch (link_) {
        case Link::closed: {
            const auto until = now + answer_time_;
            if (!await_idle(hold, until)) {
                if (phase_ == Phase::running) break_link(hold);
                return false;
            }
            try_pcm(now);
            await_idle(hold, until);
            // A stop that ended the wait leaves the try to the next configure.
            if (phase_ == Phase::stopped) {
                link_ = Link::closed;
                return false;
            }
            return answered(hold);
        }
        case Link::broken:
            if (w.idle() && now - last_try_ >= kRetryEvery) try_pcm(now);
            return false;
        default:
            return answered(hold);
        }
    }

    // A try has answered: whether the PCM is open.
    bool answered(Hold &) {
        PcmWorker &w = *worker_;
        if (!w.idle()) return false;  // still trying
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

    // What an open or a set-up of the PCM may take (pcm_port.h).
    const Clock::duration answer_time_;
    std::thread thread_;  // the worker's; started before the record below
    const std::shared_ptr<PcmWorker> worker_;
    // Under the worker's mutex: the mixer thread's, or the client's while
    // that thread is stopped or once it is finishing.
    Link link_ = Link::closed;
    Phase phase_ = Phase::running;
    uint32_t rate_hz_ = 0;
    bool set_up_ = false;  // the PCM has been set up once: it keeps its rate
    std::chrono::milliseconds stall_{0};
    // What an open PCM may still hold to be heard: its buffer, played out
    // within its stall time. A finish waits no longer, whatever delay the
    // PCM reports.
    Clock::duration heard_within_{};
    Clock::time_point finish_by_{};
    Clock::time_point answer_by_{};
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

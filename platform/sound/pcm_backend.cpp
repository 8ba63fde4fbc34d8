// A backend over a PCM that may fail or stop answering at any moment: a sound
// server killed, frozen or restarted, a card unplugged. Every call into the
// PCM runs on the backend's worker thread; the mixer thread and the client
// wait for the worker only on a condition that a stop ends, and never longer
// than the PCM's stall time or, for an open, a couple of seconds. A PCM that
// refuses to open fails the device; one that does not answer gives a device
// that starts in silence and plays once the PCM answers.
//
// A PCM that fails or stalls is closed and the device keeps the pace of the
// clock in silence. While the device has sound to play, the PCM is opened
// again about once a second, never while the worker is still held by the old
// one; the period after a successful try goes to the new PCM, so play goes on
// from the mixer's place. A suspend closes the PCM and the next write opens it
// at once. When the backend ends, a worker still held inside the PCM is left
// to finish by itself: it closes what it holds, then ends.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "pacer.h"
#include "pcm_port.h"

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

enum class Job { set_up, write };

// What the backend and its worker share. The worker holds it too, so that a
// worker left inside the PCM outlives the backend.
struct Shared {
    explicit Shared(std::unique_ptr<PcmDriver> opener) : driver(std::move(opener)) {}

    std::mutex mutex;
    std::condition_variable changed;
    const std::unique_ptr<PcmDriver> driver;  // the worker's only
    // Set and taken away by the worker under the mutex; it calls the port
    // without the mutex, others only interrupt it, under the mutex.
    std::unique_ptr<PcmPort> port;
    // Jobs are numbered and posted one at a time, while the worker is idle.
    Job job = Job::set_up;
    uint64_t posted = 0;
    uint64_t finished = 0;
    bool busy = false;        // the worker runs job number `finished` + 1
    bool succeeded = false;   // the outcome of the job last finished
    bool close_port = false;  // close the port once job `close_after` has finished
    uint64_t close_after = 0;
    bool stopping = false;  // the mixer thread must return
    bool quit = false;      // the backend has ended
    bool ended = false;     // the worker has returned
    // A set-up's rate (0: open only), the rate to go back to when the PCM
    // refuses it (0: none), and whether the PCM must run at exactly that rate.
    uint32_t rate_hz = 0;
    uint32_t fallback_hz = 0;
    bool exact = false;
    PcmSetup setup;               // what a set-up got
    std::vector<int16_t> frames;  // a write's period
    bool paced = false;           // the PCM written holds nothing back

    bool idle() const { return finished == posted; }
    void close_when_done() {
        close_port = true;
        close_after = posted;
        changed.notify_all();
    }
};

// Opens the PCM when none is open and sets it up; keeps it only when it plays
// at a rate the job accepts.
bool run_set_up(Shared &s, Hold &hold) {
    const uint32_t rate_hz = s.rate_hz;
    const uint32_t fallback_hz = s.fallback_hz;
    const bool exact = s.exact;
    std::unique_ptr<PcmPort> port = std::move(s.port);
    hold.unlock();
    if (port == nullptr) port = s.driver->open();
    PcmSetup got;
    bool done = port != nullptr;
    if (done && rate_hz != 0) {
        done = port->set_up(rate_hz, got) && (!exact || got.backend.rate_hz == rate_hz);
        if (!done && (fallback_hz == 0 || !port->set_up(fallback_hz, got))) port.reset();
    }
    hold.lock();
    s.port = std::move(port);
    s.setup = got;
    return done;
}

bool run_write(Shared &s, Hold &hold) {
    PcmPort *port = s.port.get();
    if (port == nullptr) return false;
    port->clear_interrupt();
    hold.unlock();
    const PcmWrite result =
        port->write(s.frames.data(), static_cast<uint32_t>(s.frames.size() / 2));
    const bool paced = result == PcmWrite::written && port->holds_nothing_back();
    hold.lock();
    if (result == PcmWrite::broken) s.close_when_done();
    s.paced = paced;
    return result == PcmWrite::written;
}

void work(const std::shared_ptr<Shared> &shared) {
    Shared &s = *shared;
    Hold hold(s.mutex);
    for (;;) {
        s.changed.wait(hold, [&s] {
            return s.quit || (s.close_port && s.finished >= s.close_after) || !s.idle();
        });
        if (s.quit || (s.close_port && s.finished >= s.close_after)) {
            s.close_port = false;
            std::unique_ptr<PcmPort> closing = std::move(s.port);
            hold.unlock();
            closing.reset();  // may wait for a sound server
            hold.lock();
            if (s.quit) break;
            continue;
        }
        s.busy = true;
        s.succeeded = s.job == Job::set_up ? run_set_up(s, hold) : run_write(s, hold);
        s.busy = false;
        ++s.finished;
        s.changed.notify_all();
    }
    s.ended = true;
    s.changed.notify_all();
}

class PcmBackend final : public Backend {
public:
    explicit PcmBackend(std::unique_ptr<PcmDriver> driver)
        : shared_(std::make_shared<Shared>(std::move(driver))),
          worker_([shared = shared_] { work(shared); }) {}

    ~PcmBackend() override {
        Shared &s = *shared_;
        bool ended;
        {
            Hold hold(s.mutex);
            s.quit = true;
            s.stopping = true;
            interrupt_write();
            s.changed.notify_all();
            ended = s.changed.wait_for(hold, kEndWait, [&s] { return s.ended; });
        }
        if (ended)
            worker_.join();
        else
            worker_.detach();  // it closes the PCM once the PCM lets it
    }

    // The first open, before the device is set up: false when the PCM
    // refuses. One that does not answer in time counts as broken.
    bool open() {
        Hold hold(shared_->mutex);
        const uint64_t job = post_set_up(hold, 0, 0, false);
        if (await(hold, job, Clock::now() + kAnswerWait)) return shared_->succeeded;
        break_link(hold);
        return true;
    }

    HResult configure(uint32_t rate_hz, BackendSetup &setup) override {
        Shared &s = *shared_;
        Hold hold(s.mutex);
        s.stopping = false;
        retry_ = 0;
        // A broken PCM is not waited for: it is tried at the next writes.
        const auto until = Clock::now() + kAnswerWait;
        if (link_ != Link::broken && await_idle(hold, until)) {
            const uint64_t job = post_set_up(hold, rate_hz, rate_hz_, false);
            // Refused, the PCM plays on as it was set up before, if it can.
            if (await(hold, job, until) && s.port != nullptr) {
                adopt(s.setup);
                rate_hz_ = s.setup.backend.rate_hz;
                if (!s.succeeded) return DSERR_BADFORMAT;
                s.frames.reserve(2 * size_t{s.setup.backend.period_frames});
                setup = s.setup.backend;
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
        s.frames.reserve(2 * size_t{setup.period_frames});
        return DS_OK;
    }

    void write(const int16_t *frames, uint32_t count) override {
        Shared &s = *shared_;
        Hold hold(s.mutex);
        if (s.stopping) return;
        if (link_ != Link::open && !reopen(hold)) {
            pace(hold, count);
            return;
        }
        const auto until = Clock::now() + stall_;
        if (!await_idle(hold, until)) {
            if (!s.stopping) break_link(hold);
            return;
        }
        s.frames.assign(frames, frames + 2 * size_t{count});
        const uint64_t job = post(hold, Job::write);
        if (!await(hold, job, until)) {
            if (!s.stopping) break_link(hold);  // stalled
            return;                             // else the write ends on the worker
        }
        if (s.stopping) return;
        if (!s.succeeded) {
            break_link(hold);
            pace(hold, count);
        } else if (s.paced) {
            pace(hold, count);
        } else {
            pacer_.reset();
        }
    }

    void stop_waiting() override {
        Hold hold(shared_->mutex);
        shared_->stopping = true;
        interrupt_write();
        shared_->changed.notify_all();
    }

    bool suspend() override {
        Hold hold(shared_->mutex);
        shared_->close_when_done();
        // A PCM that still holds the worker stays broken: nothing can open
        // it again before it lets go.
        if (link_ != Link::broken || shared_->idle()) link_ = Link::closed;
        retry_ = 0;
        pacer_.reset();
        return true;
    }

private:
    // What the mixer thread knows of the PCM: open and set up; closed by a
    // suspend (opened at the next write); or broken (tried about once a second).
    enum class Link { open, closed, broken };

    uint64_t post(Hold &, Job job) {
        Shared &s = *shared_;
        s.job = job;
        ++s.posted;
        s.changed.notify_all();
        return s.posted;
    }

    uint64_t post_set_up(Hold &hold, uint32_t rate_hz, uint32_t fallback_hz, bool exact) {
        shared_->rate_hz = rate_hz;
        shared_->fallback_hz = fallback_hz;
        shared_->exact = exact;
        return post(hold, Job::set_up);
    }

    // Waits until job `job` has finished, `until` passes or a stop comes;
    // whether it finished.
    bool await(Hold &hold, uint64_t job, Clock::time_point until) {
        Shared &s = *shared_;
        s.changed.wait_until(hold, until, [&s, job] { return s.finished >= job || s.stopping; });
        return s.finished >= job;
    }

    bool await_idle(Hold &hold, Clock::time_point until) {
        Shared &s = *shared_;
        s.changed.wait_until(hold, until, [&s] { return s.idle() || s.stopping; });
        return s.idle();
    }

    // With the mutex held: a write stuck in the PCM ends at once.
    void interrupt_write() {
        Shared &s = *shared_;
        if (s.busy && s.job == Job::write && s.port != nullptr) s.port->interrupt();
    }

    void adopt(const PcmSetup &setup) {
        unanswered_ = false;
        stall_ = std::chrono::milliseconds(setup.stall_ms);
        link_ = Link::open;
        pacer_.reset();
    }

    // The PCM failed or stalled: it is closed as soon as the worker is free
    // of it, and tried again in about a second.
    void break_link(Hold &) {
        Shared &s = *shared_;
        interrupt_write();
        s.close_when_done();
        link_ = Link::broken;
        retry_ = 0;
        last_try_ = Clock::now();
        pacer_.reset();
    }

    // Opens the PCM again: at once after a suspend, waiting for the answer;
    // while broken, a try about once a second whose outcome a later write
    // picks up. Whether the PCM is open now.
    bool reopen(Hold &hold) {
        Shared &s = *shared_;
        const auto now = Clock::now();
        if (retry_ == 0) {
            const bool resuming = link_ == Link::closed;
            if (!s.idle() || (!resuming && now - last_try_ < kRetryEvery)) {
                if (resuming) break_link(hold);
                return false;
            }
            retry_ = post_set_up(hold, rate_hz_, 0, true);
            last_try_ = now;
            if (resuming) await(hold, retry_, now + kAnswerWait);
        }
        if (s.finished < retry_) {
            // Still trying; the clock keeps the pace meanwhile. A stop that
            // ended the wait of a resume leaves it to the next configure.
            if (!s.stopping) link_ = Link::broken;
            return false;
        }
        retry_ = 0;
        if (!s.succeeded) {
            link_ = Link::broken;
            return false;
        }
        adopt(s.setup);
        return true;
    }

    // Keeps the pace of the clock, until a stop.
    void pace(Hold &hold, uint32_t frames) {
        Shared &s = *shared_;
        const auto due = pacer_.due(frames, rate_hz_);
        s.changed.wait_until(hold, due, [&s] { return s.stopping; });
    }

    const std::shared_ptr<Shared> shared_;
    std::thread worker_;
    // The mixer thread's, or the client's while that thread is stopped.
    Link link_ = Link::closed;
    uint32_t rate_hz_ = 0;
    bool unanswered_ = false;  // the PCM has never been set up
    std::chrono::milliseconds stall_{0};
    uint64_t retry_ = 0;  // the number of a set-up under way, 0 for none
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

// The thread that makes every call into one PCM (pcm_port.h) for the PCM
// backend, so that a PCM that stops answering holds that thread and nothing
// else. The backend hands it one mail at a time through a one-slot mailbox
// and reads the outcome once the worker is idle again.
//
// The worker's states, and what it makes of each mail. It takes the mail out
// of the slot and runs it without the lock, in the state given in brackets,
// then sets the outcome and the next state under the lock. Only in `writing`
// and `playing_out` does interrupt() reach the PCM: in every other state the
// worker holds the PCM out of reach (it is being opened, set up or closed)
// or has none.
//
//   state   mail      the worker                                outcome      next
//   ------  --------  ----------------------------------------  -----------  ------
//   closed  set_up    [claiming] waits while another worker
//                     opens a PCM of this name (pcm_reaper.h);
//                     one left behind holds one, or a close or  unanswered   closed
//                     end calls the wait off: nothing
//                     [opening] opens the PCM; it does not open refused      closed
//                     once open, goes on as from `open`
//   open    set_up    [setting_up] sets the PCM up at the       done         open
//                     mail's rate; refused: at the fallback     refused      open
//                     refused there too, or no fallback:        refused      closed
//                     closes it
//   open    write     [writing] writes the period               done         open
//                     interrupted                               interrupted  open
//                     the PCM broke: [closing] closes it        broken       closed
//   closed  write     nothing                                   broken       closed
//   open    play_out  [playing_out] waits until the last        done         open
//                     audible frame given has been played;
//                     interrupted                               interrupted  open
//                     the PCM broke: [closing] closes it        broken       closed
//   closed  play_out  nothing                                   done         closed
//   any     close     [closing] closes the PCM                  (kept)       closed
//   any     end       [closing] closes the PCM and returns      (kept)       ended
//
// A set_up at rate 0 only opens. The backend posts set_up, write and play_out
// only to an idle worker (nothing in the slot, closed or open); close and end
// may be posted at any time and take the place of a mail not yet taken,
// except that nothing takes the place of an end, and call off a wait for the
// claim.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "last_audible.h"
#include "pcm_port.h"

namespace platform {

enum class WorkerState { closed, claiming, opening, open, setting_up, writing, playing_out, closing, ended };
enum class MailKind { none, set_up, write, play_out, close, end };
enum class Outcome { done, refused, unanswered, interrupted, broken };

struct Mail {
    MailKind kind = MailKind::none;
    uint32_t rate_hz = 0;      // set_up: the rate asked for, 0 to open only
    uint32_t fallback_hz = 0;  // set_up: the rate to go back to when refused, 0 for none
    bool exact = false;        // set_up: a PCM that runs at another rate refuses
    uint32_t audible = 0;      // write: audible_frames() of the period
};

class PcmWorker {
public:
    // Starts the worker's thread into `thread`; throws std::system_error when
    // there is none to be had.
    static std::shared_ptr<PcmWorker> start(std::unique_ptr<PcmDriver> driver,
                                            std::thread &thread);

    explicit PcmWorker(std::unique_ptr<PcmDriver> driver);
    PcmWorker(const PcmWorker &) = delete;
    PcmWorker &operator=(const PcmWorker &) = delete;

    // Guards everything below; `changed` is notified at every change of the
    // worker's state and of the backend's fields.
    std::mutex mutex;
    std::condition_variable changed;

    // With `mutex` held.
    WorkerState state() const { return state_; }
    bool idle() const {
        return mail_.kind == MailKind::none &&
               (state_ == WorkerState::closed || state_ == WorkerState::open);
    }
    // A write's period goes in `frames` first.
    void post(const Mail &mail);
    // Ends the write or play-out under way, if any, at once.
    void interrupt();
    // Of the mail last run: its outcome, what a set_up got, and whether the
    // PCM written holds nothing back (the clock must keep the pace).
    Outcome outcome() const { return outcome_; }
    const PcmSetup &setup() const { return setup_; }
    bool paced() const { return paced_; }
    // When the last audible frame given to the open PCM, the write posted
    // included, is heard (last_audible.h); a time past when it has been or
    // nothing audible was given.
    std::chrono::steady_clock::time_point heard_by() const { return audible_.heard_by(); }
    // A write's period, filled while the worker is idle.
    std::vector<int16_t> frames;

    const std::string &pcm_name() const { return pcm_name_; }
    // Without the lock: the thread has returned from its last call.
    bool ended() const { return ended_.load(); }

private:
    using Hold = std::unique_lock<std::mutex>;
    void run();
    WorkerState run_set_up(Hold &hold, const Mail &mail);
    WorkerState run_write(Hold &hold);
    WorkerState run_play_out(Hold &hold);
    void enter(WorkerState state);
    PcmPort &begin_call(WorkerState running);
    WorkerState end_call(Hold &hold, PcmWrite result);
    WorkerState close_port(Hold &hold);

    const std::unique_ptr<PcmDriver> driver_;
    const std::string pcm_name_;
    // Set and taken away by the worker under the lock; it calls the port
    // without the lock, others only interrupt it, with the lock held.
    std::unique_ptr<PcmPort> port_;
    WorkerState state_ = WorkerState::closed;
    Mail mail_;  // the slot
    Outcome outcome_ = Outcome::done;
    PcmSetup setup_;
    bool paced_ = false;
    LastAudible audible_;  // of the open PCM
    // Set under the lock by a close or end posted while `claiming`.
    std::atomic<bool> claim_called_off_{false};
    std::atomic<bool> ended_{false};
};

}  // namespace platform

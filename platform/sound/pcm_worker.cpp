/*
 * Runs each mail posted to a worker on the worker's own thread. The lock is taken only to read the
 * slot and to publish the state, outcome and port; every call into the PCM is made with the lock
 * released. post() runs with the backend holding the mutex. run() takes the mails out of the slot
 * one at a time, dispatches them, and sets each next state through enter(), which notifies every
 * waiter. Opening is bracketed by claim_pcm and release_pcm, and once the loop ends the thread
 * marks itself ended and wakes the reaper.
 */
#include "pcm_worker.h"

#include <utility>

#include "pcm_reaper.h"

namespace platform {

using Clock = std::chrono::steady_clock;

std::shared_ptr<PcmWorker> PcmWorker::start(std::unique_ptr<PcmDriver> driver,
                                            std::thread &thread) {
    auto worker = std::make_shared<PcmWorker>(std::move(driver));
    // The thread holds the record too, so that a worker left inside the PCM
    // outlives its backend.
    thread = std::thread([worker] { worker->run(); });
    return worker;
}

PcmWorker::PcmWorker(std::unique_ptr<PcmDriver> driver)
    : driver_(std::move(driver)), pcm_name_(driver_->name()) {}

void PcmWorker::post(const Mail &mail) {
    // Once an end sits in the slot nothing replaces it, so the worker still ends.
    if (mail_.kind == MailKind::end) return;
    if (mail.kind == MailKind::write)
        audible_.give(static_cast<uint32_t>(frames.size() / 2), mail.audible);
    if (state_ == WorkerState::claiming &&
        (mail.kind == MailKind::close || mail.kind == MailKind::end)) {
        // The worker waits in claim_pcm without the lock. Setting the atomic and waking the reaper
        // makes that wait return false, and the close or end left in the slot runs next.
        claim_called_off_ = true;
        wake_reaper();
    }
    mail_ = mail;
    changed.notify_all();
}

void PcmWorker::interrupt() {
    if (state_ == WorkerState::writing || state_ == WorkerState::playing_out) port_->interrupt();
}

void PcmWorker::run() {
    Hold hold(mutex);
    while (state_ != WorkerState::ended) {
        changed.wait(hold, [this] { return mail_.kind != MailKind::none; });
        // Emptying the slot lets idle() become true again once the state is closed or open.
        const Mail mail = std::exchange(mail_, Mail{});
        WorkerState next = WorkerState::ended;
        switch (mail.kind) {
        case MailKind::set_up: next = run_set_up(hold, mail); break;
        case MailKind::write: next = run_write(hold); break;
        case MailKind::play_out: next = run_play_out(hold); break;
        case MailKind::close: next = close_port(hold); break;
        // An end closes the port and leaves next as ended, which stops the loop.
        default: close_port(hold); break;
        }
        enter(next);
    }
    hold.unlock();
    // Set after the lock is let go and before wake_reaper, so the reaper sees ended() true when it
    // is woken.
    ended_ = true;
    wake_reaper();
}

WorkerState PcmWorker::run_set_up(Hold &hold, const Mail &mail) {
    // Taking the port out of port_ keeps interrupt() from reaching it while it is opened or set
    // up.
    std::unique_ptr<PcmPort> port = std::move(port_);
    if (port != nullptr) {
        enter(WorkerState::setting_up);
        hold.unlock();
    } else {
        enter(WorkerState::claiming);
        // Reset under the lock after entering claiming, so only a close or end posted during this
        // wait calls it off.
        claim_called_off_ = false;
        hold.unlock();
        const bool claimed = claim_pcm(pcm_name_, claim_called_off_);
        hold.lock();
        if (!claimed) {
            outcome_ = Outcome::unanswered;
            return WorkerState::closed;
        }
        enter(WorkerState::opening);
        hold.unlock();
        port = driver_->open();
        // Released whether or not the open gave a port, letting the next claimer in.
        release_pcm(pcm_name_);
    }
    PcmSetup got;
    bool done = port != nullptr;
    if (done && mail.rate_hz != 0) {
        done = port->set_up(mail.rate_hz, got) &&
               (!mail.exact || got.backend.rate_hz == mail.rate_hz);
        // For example, 48000 Hz exact on a PCM that gives 44100: done is false. If the fallback of
        // 44100 is accepted, the port stays open with outcome refused and setup_ from the
        // fallback; without a fallback the port is closed here, outside the lock.
        if (!done && (mail.fallback_hz == 0 || !port->set_up(mail.fallback_hz, got))) port.reset();
    }
    hold.lock();
    port_ = std::move(port);
    setup_ = got;
    outcome_ = done ? Outcome::done : Outcome::refused;
    audible_.restart(port_ != nullptr ? got.backend.rate_hz : 0, Clock::now());
    return port_ != nullptr ? WorkerState::open : WorkerState::closed;
}

WorkerState PcmWorker::run_write(Hold &hold) {
    if (port_ == nullptr) {
        outcome_ = Outcome::broken;
        return WorkerState::closed;
    }
    PcmPort &port = begin_call(WorkerState::writing);
    hold.unlock();
    // frames is read without the lock; the backend fills it only while the worker is idle, which
    // it is not while writing.
    const PcmWrite result = port.write(frames.data(), static_cast<uint32_t>(frames.size() / 2));
    const bool written = result == PcmWrite::written;
    const bool paced = written && port.holds_nothing_back();
    const int64_t delay = written ? port.delay() : -1;
    hold.lock();
    paced_ = paced;
    // A PCM that cannot tell is taken to hold its whole buffer.
    if (written)
        audible_.delay_at(delay >= 0 ? static_cast<uint64_t>(delay) : setup_.backend.buffer_frames,
                          Clock::now());
    return end_call(hold, result);
}

WorkerState PcmWorker::run_play_out(Hold &hold) {
    if (port_ == nullptr) {
        outcome_ = Outcome::done;
        return WorkerState::closed;
    }
    PcmPort &port = begin_call(WorkerState::playing_out);
    // The tail is read under the lock, since post() updates audible_ with the lock held.
    const uint64_t tail_frames = audible_.silent_tail();
    hold.unlock();
    const PcmWrite result = port.play_out(tail_frames);
    hold.lock();
    return end_call(hold, result);
}

// With the lock held: whoever waits for a state sees each one.
void PcmWorker::enter(WorkerState state) {
    state_ = state;
    changed.notify_all();
}

// With the lock held: the port, now reachable by interrupt().
PcmPort &PcmWorker::begin_call(WorkerState running) {
    enter(running);
    // Cleared in the same locked step that enters the state, so only an interrupt() made while in
    // this call's state can end it.
    port_->clear_interrupt();
    return *port_;
}

WorkerState PcmWorker::end_call(Hold &hold, PcmWrite result) {
    switch (result) {
    case PcmWrite::written: outcome_ = Outcome::done; return WorkerState::open;
    case PcmWrite::interrupted: outcome_ = Outcome::interrupted; return WorkerState::open;
    // Any result other than written or interrupted counts as broken and closes the port.
    default: outcome_ = Outcome::broken; return close_port(hold);
    }
}

// Out of reach of interrupt() from the moment it is taken from `port_`.
WorkerState PcmWorker::close_port(Hold &hold) {
    enter(WorkerState::closing);
    std::unique_ptr<PcmPort> closing = std::move(port_);
    audible_.restart(0, Clock::now());
    hold.unlock();
    closing.reset();  // may wait for a sound server
    hold.lock();
    return WorkerState::closed;
}

}  // namespace platform

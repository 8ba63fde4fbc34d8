#include "pcm_worker.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// One for the process. Its thread runs only while it has workers to wait
// for, and the reaper itself is never destroyed: a worker may end at any
// time, during the process's exit too.
class Reaper {
public:
    void adopt(std::thread thread, std::shared_ptr<PcmWorker> worker) {
        std::lock_guard<std::mutex> hold(mutex_);
        left_.push_back(Left{std::move(thread), std::move(worker)});
        if (!running_) {
            try {
                std::thread([this] { run(); }).detach();
                running_ = true;
            } catch (const std::system_error &) {
                // No thread to wait with: the worker ends by itself.
                left_.back().thread.detach();
                left_.pop_back();
            }
        }
        changed_.notify_all();
    }

    // A worker has ended: it may be one of those left here.
    void look() {
        std::lock_guard<std::mutex> hold(mutex_);
        changed_.notify_all();
    }

    bool lets_go(const std::string &pcm_name, std::chrono::steady_clock::time_point until) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_until(hold, until, [&] {
            return std::none_of(left_.begin(), left_.end(), [&](const Left &left) {
                return left.worker->pcm_name() == pcm_name;
            });
        });
    }

private:
    struct Left {
        std::thread thread;
        std::shared_ptr<PcmWorker> worker;
    };

    void run() {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            auto ended = left_.end();
            changed_.wait(hold, [&] {
                ended = std::find_if(left_.begin(), left_.end(),
                                     [](const Left &left) { return left.worker->ended(); });
                return ended != left_.end() || left_.empty();
            });
            if (left_.empty()) break;
            Left done = std::move(*ended);
            left_.erase(ended);
            changed_.notify_all();  // its PCM is free
            hold.unlock();
            done.thread.join();
            done.worker.reset();
            hold.lock();
        }
        running_ = false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Left> left_;
    bool running_ = false;
};

Reaper &reaper() {
    static Reaper *const one = new Reaper;
    return *one;
}

}  // namespace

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
    if (mail_.kind == MailKind::end) return;
    mail_ = mail;
    changed.notify_all();
}

void PcmWorker::interrupt() {
    if (state_ == WorkerState::busy &&
        (running_ == MailKind::write || running_ == MailKind::play_out))
        port_->interrupt();
}

void PcmWorker::run() {
    Hold hold(mutex);
    while (state_ != WorkerState::ended) {
        changed.wait(hold, [this] { return mail_.kind != MailKind::none; });
        const Mail mail = std::exchange(mail_, Mail{});
        running_ = mail.kind;
        state_ = WorkerState::busy;
        WorkerState next = WorkerState::closed;
        switch (mail.kind) {
        case MailKind::set_up: next = run_set_up(hold, mail); break;
        case MailKind::write: next = run_write(hold, false); break;
        case MailKind::play_out: next = run_write(hold, true); break;
        case MailKind::close: close_port(hold); break;
        default:
            close_port(hold);
            next = WorkerState::ended;
            break;
        }
        running_ = MailKind::none;
        state_ = next;
        changed.notify_all();
    }
    hold.unlock();
    ended_ = true;
    reaper().look();
}

WorkerState PcmWorker::run_set_up(Hold &hold, const Mail &mail) {
    std::unique_ptr<PcmPort> port = std::move(port_);
    hold.unlock();
    if (port == nullptr) port = driver_->open();
    PcmSetup got;
    bool done = port != nullptr;
    if (done && mail.rate_hz != 0) {
        done = port->set_up(mail.rate_hz, got) &&
               (!mail.exact || got.backend.rate_hz == mail.rate_hz);
        if (!done && (mail.fallback_hz == 0 || !port->set_up(mail.fallback_hz, got))) port.reset();
    }
    hold.lock();
    port_ = std::move(port);
    setup_ = got;
    outcome_ = done ? Outcome::done : Outcome::refused;
    return port_ != nullptr ? WorkerState::open : WorkerState::closed;
}

// A write, or with `play_out` the play-out of what was written.
WorkerState PcmWorker::run_write(Hold &hold, bool play_out) {
    PcmPort *port = port_.get();
    if (port == nullptr) {
        outcome_ = play_out ? Outcome::done : Outcome::broken;
        return WorkerState::closed;
    }
    port->clear_interrupt();
    hold.unlock();
    const PcmWrite result =
        play_out ? port->play_out()
                 : port->write(frames.data(), static_cast<uint32_t>(frames.size() / 2));
    const bool paced = !play_out && result == PcmWrite::written && port->holds_nothing_back();
    hold.lock();
    paced_ = paced;
    switch (result) {
    case PcmWrite::written: outcome_ = Outcome::done; return WorkerState::open;
    case PcmWrite::interrupted: outcome_ = Outcome::interrupted; return WorkerState::open;
    default:
        outcome_ = Outcome::broken;
        close_port(hold);
        return WorkerState::closed;
    }
}

void PcmWorker::close_port(Hold &hold) {
    std::unique_ptr<PcmPort> closing = std::move(port_);
    hold.unlock();
    closing.reset();  // may wait for a sound server
    hold.lock();
}

void leave_to_reaper(std::thread thread, std::shared_ptr<PcmWorker> worker) {
    reaper().adopt(std::move(thread), std::move(worker));
}

bool reaper_lets_go(const std::string &pcm_name, std::chrono::steady_clock::time_point until) {
    return reaper().lets_go(pcm_name, until);
}

}  // namespace platform

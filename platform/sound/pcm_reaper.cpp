/*
 * Keeps, for the whole process, the names of PCMs being opened and the workers left inside PCMs,
 * all under one mutex and one condition variable that each change notifies. A worker calls
 * claim_pcm before its open and release_pcm after it. leave_to_reaper hands over a worker that is
 * still stuck; a detached thread, started on demand, joins it once the worker marks itself ended
 * and calls wake_reaper. Claims wait on the same condition variable, so a reaped worker, a
 * finished open or a call-off wakes them to check again.
 */
#include "pcm_reaper.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "pcm_worker.h"

namespace platform {
namespace {

// One for the process. Its thread runs only while it has workers to wait
// for, and the reaper itself is never destroyed: a worker may end at any
// time, during the process's exit too.
class Reaper {
public:
    bool claim(const std::string &pcm_name, const std::atomic<bool> &called_off) {
        std::unique_lock<std::mutex> hold(mutex_);
        // Counted once per call that finds the name taken, before any wait, so a claim that then
        // goes without still counts.
        if (!free(pcm_name)) ++contested_[pcm_name];
        changed_.wait(hold, [&] {
            // Wakes to give up when the claim is called off or a left worker holds the name, and
            // to take the claim once no other open of the name is under way.
            return called_off || left_inside(pcm_name) || !being_opened(pcm_name);
        });
        if (called_off || !free(pcm_name)) return false;
        opening_.push_back(pcm_name);
        return true;
    }

    void release(const std::string &pcm_name) {
        std::lock_guard<std::mutex> hold(mutex_);
        // Removes only the first entry for the name; each call follows a claim_pcm that returned
        // true.
        opening_.erase(std::find(opening_.begin(), opening_.end(), pcm_name));
        changed_.notify_all();
    }

    bool free_by(const std::string &pcm_name, std::chrono::steady_clock::time_point until) {
        std::unique_lock<std::mutex> hold(mutex_);
        // Returns the predicate's value at wake or timeout: true only if the name is free, false
        // when `until` passes first.
        return changed_.wait_until(hold, until, [&] { return free(pcm_name); });
    }

    int contested(const std::string &pcm_name) {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto found = contested_.find(pcm_name);
        // 0 for a name never found taken.
        return found != contested_.end() ? found->second : 0;
    }

    void adopt(std::thread thread, std::shared_ptr<PcmWorker> worker) {
        std::lock_guard<std::mutex> hold(mutex_);
        left_.push_back(Left{std::move(thread), std::move(worker)});
        // A reaper thread is started only when none runs. run() clears running_ under this same
        // mutex, and only once left_ is empty, so a worker adopted meanwhile is always seen by a
        // running thread or starts a new one.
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

    void look() {
        // Taking the mutex before notifying means a waiter that has just checked ended() or
        // `called_off`, both set without this mutex, is already waiting and gets the notification.
        std::lock_guard<std::mutex> hold(mutex_);
        changed_.notify_all();
    }

private:
    struct Left {
        std::thread thread;
        std::shared_ptr<PcmWorker> worker;
    };

    // With `mutex_` held.
    bool being_opened(const std::string &pcm_name) const {
        return std::find(opening_.begin(), opening_.end(), pcm_name) != opening_.end();
    }
    bool left_inside(const std::string &pcm_name) const {
        return std::any_of(left_.begin(), left_.end(), [&](const Left &left) {
            return left.worker->pcm_name() == pcm_name;
        });
    }
    bool free(const std::string &pcm_name) const {
        return !being_opened(pcm_name) && !left_inside(pcm_name);
    }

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
            // The join and the release of the worker's last reference run without the lock, so
            // claims and adopts go on meanwhile.
            hold.unlock();
            done.thread.join();
            done.worker.reset();
            hold.lock();
        }
        running_ = false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> opening_;  // a name for every open under way
    std::vector<Left> left_;
    std::map<std::string, int> contested_;
    bool running_ = false;
};

Reaper &reaper() {
    static Reaper *const one = new Reaper;
    return *one;
}

}  // namespace

bool claim_pcm(const std::string &pcm_name, const std::atomic<bool> &called_off) {
    return reaper().claim(pcm_name, called_off);
}

void release_pcm(const std::string &pcm_name) { reaper().release(pcm_name); }

bool pcm_free_by(const std::string &pcm_name, std::chrono::steady_clock::time_point until) {
    return reaper().free_by(pcm_name, until);
}

int pcm_claims_contested(const std::string &pcm_name) { return reaper().contested(pcm_name); }

void leave_to_reaper(std::thread thread, std::shared_ptr<PcmWorker> worker) {
    reaper().adopt(std::move(thread), std::move(worker));
}

void wake_reaper() { reaper().look(); }

}  // namespace platform

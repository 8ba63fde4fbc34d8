// The voices of one device and the mix of a period. Client threads change
// voices under mutex(); the mixer thread holds it only while it sums a period
// into its own scratch memory, then converts and hands the period on without
// it. Nothing under the lock allocates or blocks.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "voice.h"

namespace platform {

// The longest stretch mixed at once; a longer period is mixed in pieces.
constexpr uint32_t kMixChunkFrames = 1024;

// The mixer's lock. Stream workers woken together by one mix each take it a
// few times for a moment: one that finds it taken spins a little before it
// sleeps (the system's adaptive mutex), so that it rarely sleeps for it.
class MixerMutex {
public:
    MixerMutex() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~MixerMutex() { pthread_mutex_destroy(&mutex_); }
    MixerMutex(const MixerMutex &) = delete;
    MixerMutex &operator=(const MixerMutex &) = delete;
    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};
using MixerHold = std::lock_guard<MixerMutex>;

class Mixer {
public:
    explicit Mixer(uint32_t rate_hz) : rate_hz_(rate_hz) {}
    Mixer(const Mixer &) = delete;
    Mixer &operator=(const Mixer &) = delete;

    MixerMutex &mutex() { return mutex_; }

    // The members below are called with mutex() held.
    void attach(Voice &voice);
    // Takes a voice off the list; one that still had sound to play is cut off.
    void detach(Voice &voice);
    uint32_t rate_hz() const { return rate_hz_; }
    // A new device rate: every voice's step follows.
    void set_rate(uint32_t rate_hz);
    // The device is gone: every voice stops (its stop events are released)
    // and plays no more.
    void mark_lost();
    bool lost() const { return lost_; }
    // Whether any voice plays.
    bool playing() const {
        for (const Voice *voice = first_; voice != nullptr; voice = voice->next)
            if (voice->playing) return true;
        return false;
    }
    // Play and Stop of a voice. A voice stopped with sound left to play is
    // cut off; one that starts leaves what was cut before behind it. A
    // playing voice that stops releases its stop events.
    void start(Voice &voice, bool looping);
    void stop(Voice &voice);
    // Whether the sound mixed so far ended whole: no voice has sound left to
    // play, and none was stopped or detached with sound left since a voice
    // last started. Only then does a device that ends play out what it mixed.
    bool ended_whole() const;
    // A voice has started, or the device stops: wakes the mixer thread from
    // sleep().
    void wake() {
        woken_ = true;
        wakeup_.notify_all();
    }
    // Mixer thread only: waits for wake(), with `hold` holding mutex().
    void sleep(std::unique_lock<MixerMutex> &hold) { wakeup_.wait(hold); }

    // Mixes `frames` (at most kMixChunkFrames) stereo frames into `out`,
    // taking mutex() itself, and releases the events the voices reached
    // (voice.h) once it has let go of it. Mixer thread only. Returns whether
    // anything sounded: a voice played in this mix, or one was started since
    // the last.
    bool mix(int16_t *out, uint32_t frames);
    // Returns once the events of the mixes that began before the caller's
    // last change under mutex() are released: a buffer that drops its events
    // (or goes) calls it, without mutex(), before they may go.
    void wait_for_releases() { std::lock_guard<std::mutex> hold(releasing_); }

private:
    // Whether wake() was called since the last time this was asked: a voice
    // may have started and ended since the last mix.
    bool take_woken() { return std::exchange(woken_, false); }

    MixerMutex mutex_;
    // Held while a mix's events are released; taken before mutex() is let go.
    std::mutex releasing_;
    DueEvents due_;  // the mixer thread's
    std::condition_variable_any wakeup_;
    uint32_t rate_hz_;
    bool lost_ = false;
    bool woken_ = false;
    bool cut_ = false;  // a voice was cut off since a voice last started
    Voice *first_ = nullptr;
    Voice *last_ = nullptr;
    float scratch_[2 * kMixChunkFrames] = {};  // silent between mixes
};

}  // namespace platform

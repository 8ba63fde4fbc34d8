// A PCM for the device tests, behind the PCM backend as ALSA's are. It counts
// opens, set-ups and closes, records what each opened PCM was given, and does
// what the test asks: refuse opens, hold an open, a set-up or a close until
// let go, take periods one at a time, queue what it is given and play it as
// the test says, add a sound server's latency to its delay, stall, or break.
// Every field is read and changed under `mutex`; change() notifies the
// backend's side of a change.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sound/pcm_port.h"

struct StubPcm {
    enum class Stall {
        none,
        interruptible,  // a write takes nothing until interrupted, as a poll that waits
        stuck,          // not even then, as a call inside a server's plug-in
    };

    std::mutex mutex;
    std::condition_variable changed;

    // What the test asks.
    bool refuse_opens = false;
    bool hold_opens = false;    // an open waits until this is cleared
    int hold_opens_from_try = 0;  // not 0: so does every open from this try on
    bool hold_set_ups = false;  // a set-up waits until this is cleared
    bool hold_closes = false;   // a close waits until this is cleared
    bool fail_writes = false;   // a write reports the PCM broken
    Stall stall = Stall::none;
    // Periods taken in all, after which a write waits until interrupted or
    // allowed more: the device's buffer is full.
    size_t allowed = std::numeric_limits<size_t>::max();
    // A write puts its period in a queue of buffer_frames, waiting for room
    // until interrupted; the queue plays only as the test says (move frames
    // from `queued` to `played`), and a close drops what is left in it.
    bool queues = false;
    // The delay is what is queued and this much more, which plays only as
    // the test says (by lowering it). A play-out waits until the delay is at
    // most its tail, or until interrupted.
    uint64_t latency_frames = 0;
    Stall play_out_stall = Stall::none;  // a play-out takes nothing, as a write with `stall`
    bool holds_nothing_back = false;     // the clock paces the device
    uint32_t period_frames = 441;
    uint32_t buffer_frames = 4 * 441;
    int stall_ms = 3600 * 1000;
    // The drivers' answer time, read as a backend is made over one; none
    // for the product's.
    std::optional<std::chrono::steady_clock::duration> answer_time;

    // What happened.
    int open_tries = 0;
    int opens = 0;
    int closes = 0;
    int set_ups = 0;
    uint32_t rate_hz = 0;                        // of the last set-up
    size_t periods = 0;                          // taken, all PCMs together
    bool stalling = false;                       // a write is held by the stall
    size_t queued = 0;                           // frames in the queue
    size_t played = 0;                           // frames played from it
    size_t dropped = 0;                          // frames closes found in it
    int play_outs = 0;                           // play-outs begun
    bool playing_out = false;                    // a play-out is under way
    uint64_t play_out_tail = 0;                  // the tail the last one was given
    bool closing = false;                        // a close is under way
    std::vector<std::vector<int16_t>> received;  // interleaved stereo, one per open
    bool driver_ended = false;

    // Changes fields under the mutex and wakes whoever waits on them.
    void change(const std::function<void(StubPcm &)> &edit);
    // Waits until `done` holds, checked under the mutex; false if it does
    // not within seconds: a guard against a hang, never a measure of time.
    bool wait_for(const std::function<bool(const StubPcm &)> &done);
    // Reads fields under the mutex.
    template <class Result>
    Result read(const std::function<Result(const StubPcm &)> &look) {
        std::lock_guard<std::mutex> hold(mutex);
        return look(*this);
    }
};

std::unique_ptr<platform::PcmDriver> make_stub_driver(std::shared_ptr<StubPcm> stub);
// The name the stub's drivers give its PCM (pcm_reaper.h keys claims by it).
std::string stub_pcm_name(const StubPcm &stub);

// One playback PCM as the PCM backend drives it (pcm_backend.cpp), and what
// opens one: ALSA for the real devices, a stub in the tests. The backend makes
// every call but interrupt() on its own worker thread (pcm_worker.h), one at a
// time, so any of them may block for as long as the device takes: a sound
// server that stopped answering holds an open, a set-up, a play-out or a close
// until it runs again.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "backend.h"

namespace platform {

struct PcmSetup {
    BackendSetup backend;
    int stall_ms = 0;  // a PCM that takes no data for this long is broken
};

enum class PcmWrite {
    written,      // every frame was taken
    interrupted,  // interrupt() ended the write or play-out; the PCM is still usable
    broken,       // an error that no recovery mends: the PCM is done
};

class PcmPort {
public:
    // Closes the PCM.
    virtual ~PcmPort() = default;
    // Drops what is queued and sets the PCM to about `rate_hz`, 16-bit stereo
    // input; false when it cannot.
    virtual bool set_up(uint32_t rate_hz, PcmSetup &setup) = 0;
    // Plays interleaved 16-bit stereo frames, waiting for room as needed;
    // under-runs are recovered and the frames written after all.
    virtual PcmWrite write(const int16_t *frames, uint32_t count) = 0;
    // Frames written that the PCM has not yet played (by a sound server: that
    // have not yet reached its sink); -1 when it cannot tell.
    virtual int64_t delay() = 0;
    // Waits until no more than the last `tail_frames` written are left to
    // play (its delay is at most that), starting a PCM that has not started
    // and writing silence after them as it has room; `written` once it is so.
    // What is left is dropped when the PCM closes.
    virtual PcmWrite play_out(uint64_t tail_frames) = 0;
    // Whether the PCM holds nothing back after a write (ALSA's null sink):
    // then the clock keeps the pace.
    virtual bool holds_nothing_back() = 0;
    // From any thread: ends the write or play-out in progress, or the next
    // one, at once.
    virtual void interrupt() = 0;
    // Forgets an interrupt() that no write has seen yet.
    virtual void clear_interrupt() = 0;
};

class PcmDriver {
public:
    virtual ~PcmDriver() = default;
    // Opens the PCM, or null when it cannot be opened now.
    virtual std::unique_ptr<PcmPort> open() = 0;
    // Names the PCM: drivers of one name open the same device.
    virtual std::string name() const = 0;
    // How long an open or a set-up may take before the PCM counts as one
    // that does not answer: a couple of seconds, unless a driver says
    // otherwise (a test's, so that no wait of its own can reach it).
    virtual std::chrono::steady_clock::duration answer_time() const {
        return std::chrono::seconds(2);
    }
};

// A backend over `driver`, whose PCM it opens at once: DSERR_NODRIVER when
// the open fails. An open that does not answer within the driver's answer
// time (a sound server that is stopped) leaves a backend that keeps the pace
// of the clock in silence until a later try of the PCM answers. Another
// worker's open of a PCM of the same name is waited for as the backend's own;
// while a worker left behind holds it (pcm_reaper.h), the PCM counts as one
// that does not answer, and is not opened.
HResult make_pcm_backend(std::unique_ptr<PcmDriver> driver, std::unique_ptr<Backend> &backend);

// ALSA's playback PCM of that name; each open is non-blocking, so a device in
// use fails at once instead of waiting.
std::unique_ptr<PcmDriver> make_alsa_driver(const std::string &pcm_name);

}  // namespace platform

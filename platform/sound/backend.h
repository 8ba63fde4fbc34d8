// Where a device's mixed periods go. The device configures its backend before
// its mixer thread runs and again, with that thread stopped, on a format
// change; write() and suspend() are called from the mixer thread only, with no
// lock held. A backend never fails a write: one whose device breaks keeps the
// pace of the clock in silence, so that cursors keep moving and nothing hangs.
// No call waits on the device for long: stop_waiting() ends every wait of the
// mixer thread at once, and ending a backend does not wait for a device that
// stopped answering.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsound.h"

namespace platform {

struct BackendSetup {
    uint32_t rate_hz = 0;        // the rate the device really runs at
    uint32_t period_frames = 0;  // the most write() should be given at once
    uint32_t buffer_frames = 0;  // what the device holds before it plays
};

class Backend {
public:
    virtual ~Backend() = default;
    // Sets the device to about `rate_hz`, 16-bit stereo input, and lets the
    // mixer thread wait again after stop_waiting(). On failure the previous
    // setting stays and DSERR_BADFORMAT is returned.
    virtual HResult configure(uint32_t rate_hz, BackendSetup &setup) = 0;
    // Plays interleaved 16-bit stereo frames; returns when the device can take
    // the next period.
    virtual void write(const int16_t *frames, uint32_t count) = 0;
    // The device is about to join its mixer thread: a write returns without
    // waiting for the device (the clock holds it a period at most), now and
    // until the next configure(); what it leaves unwritten is dropped by that
    // configure or by the end of the backend.
    virtual void stop_waiting() {}
    // The device is about to join its mixer thread and end, with nothing
    // left to play: the write under way, if any, goes on, and the end of the
    // backend lets the device play what it was given up to its last audible
    // frame, and drops the silence after it. Neither waits longer than that
    // frame takes to be heard and a while after, nor for a device that
    // stopped answering. A backend that holds nothing back ends its waits as
    // stop_waiting() does.
    virtual void finish() { stop_waiting(); }
    // Nothing plays: lets go of the device (a sound server's stream, the
    // hardware) until the next write, which starts it again. A backend that
    // must be fed for as long as it is open answers false and is given
    // periods of silence instead.
    virtual bool suspend() { return false; }
};

// "Null Output": no hardware, paced by the clock; writes what it plays to a
// RIFF WAVE file at capture_path unless that is empty.
std::unique_ptr<Backend> make_null_backend(const std::string &capture_path);

// An ALSA playback PCM by name, driven as pcm_port.h describes.
// DSERR_NODRIVER when it cannot be opened; the open never waits for a busy
// device, and a sound server that does not answer within a couple of seconds
// gives a backend that plays once it answers.
HResult make_alsa_backend(const std::string &pcm_name, std::unique_ptr<Backend> &backend);

// The names of ALSA's listed PCMs that can play.
std::vector<std::string> alsa_output_names();

}  // namespace platform

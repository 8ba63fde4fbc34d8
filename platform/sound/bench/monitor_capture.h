// Records an ALSA capture PCM (a sound server's monitor of its sink) on its
// own thread and hands every frame, stamped with the time it was captured, to
// a FrameCheck.
#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frame_index.h"

namespace platform {

class MonitorCapture {
public:
    ~MonitorCapture() { stop(); }
    // Opens `pcm_name` for 16-bit stereo at `rate_hz` and starts recording,
    // reading about every `period_us`; a frame's time is known to about that.
    bool start(const std::string &pcm_name, uint32_t rate_hz, unsigned period_us);
    // Stops recording and closes the PCM.
    void stop();
    // Where recorded frames go from now on (none: they are dropped).
    void check_with(FrameCheck *check);
    // What the check given last has counted so far.
    FrameTally tally();
    // Times the recording lost frames because this side read too late.
    uint64_t overruns() const { return overruns_; }

private:
    struct PcmCloser {
        void operator()(snd_pcm_t *pcm) const { snd_pcm_close(pcm); }
    };
    void run();

    std::unique_ptr<snd_pcm_t, PcmCloser> pcm_;
    uint32_t rate_hz_ = 0;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> overruns_{0};
    std::mutex mutex_;
    FrameCheck *check_ = nullptr;
};

}  // namespace platform

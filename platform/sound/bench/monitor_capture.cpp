/*
 * Records a nonblocking ALSA capture PCM on a thread: start() configures it and launches run(),
 * which waits, reads up to 100 ms of frames, stamps the first frame's capture time on the steady
 * clock, and passes the frames to the FrameCheck set by check_with(). mutex_ guards check_ for
 * both run() and tally(). stop() clears running_ and joins the thread before closing the PCM, so
 * run() never reads a closed PCM.
 */
#include "monitor_capture.h"

#include <cerrno>
#include <chrono>
#include <vector>

namespace platform {
namespace {

constexpr unsigned kBufferUs = 1000000;  // room for a busy machine
// The wait timeout bounds how long run() takes to see running_ cleared, so stop() joins within
// about that.
constexpr int kWaitMs = 100;

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool MonitorCapture::start(const std::string &pcm_name, uint32_t rate_hz, unsigned period_us) {
    // A second start() first joins the old thread; assigning over a joinable std::thread would
    // terminate.
    stop();
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, pcm_name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
        return false;
    // Owned from here, so any failed setup step below closes the PCM through reset().
    pcm_.reset(pcm);
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = rate_hz;
    unsigned buffer_us = kBufferUs;
    // A rate other than the one asked for fails, because frame times are derived from rate_hz_.
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, 2) < 0 ||
        snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) < 0 || rate != rate_hz ||
        snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, nullptr) < 0 ||
        snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_us, nullptr) < 0 ||
        snd_pcm_hw_params(pcm, hw) < 0 || snd_pcm_start(pcm) < 0) {
        pcm_.reset();
        return false;
    }
    rate_hz_ = rate;
    running_ = true;
    // rate_hz_ and running_ are set before the thread starts, since run() reads both.
    thread_ = std::thread([this] { run(); });
    return true;
}

void MonitorCapture::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    pcm_.reset();
}

void MonitorCapture::check_with(FrameCheck *check) {
    std::lock_guard<std::mutex> hold(mutex_);
    check_ = check;
}

FrameTally MonitorCapture::tally() {
    std::lock_guard<std::mutex> hold(mutex_);
    return check_ != nullptr ? check_->tally() : FrameTally{};
}

void MonitorCapture::run() {
    snd_pcm_t *pcm = pcm_.get();
    // A tenth of a second of frames: at 48000 Hz, 4800 frames or 9600 samples.
    std::vector<int16_t> frames(2 * static_cast<size_t>(rate_hz_) / 10);
    const double frame_s = 1.0 / rate_hz_;
    while (running_) {
        const int ready = snd_pcm_wait(pcm, kWaitMs);
        const snd_pcm_sframes_t got =
            ready < 0 ? ready : snd_pcm_readi(pcm, frames.data(), frames.size() / 2);
        if (got == -EAGAIN || got == 0) continue;
        if (got < 0) {
            // Any other error counts as an overrun; the stream is restarted after recovery, and if
            // either step fails the thread ends.
            ++overruns_;
            if (snd_pcm_recover(pcm, static_cast<int>(got), 1) < 0 || snd_pcm_start(pcm) < 0)
                return;
            continue;
        }
        // What is still waiting to be read was recorded after these frames.
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0) delay = 0;
        // At 48000 Hz, with 960 frames read and 480 still waiting, the first frame was captured
        // 1440 / 48000 = 0.03 s ago.
        const double first_s = now_s() - static_cast<double>(delay + got) * frame_s;
        // Holding the lock through add() means that once check_with(nullptr) returns, the previous
        // FrameCheck is no longer in use.
        std::lock_guard<std::mutex> hold(mutex_);
        if (check_ != nullptr)
            check_->add(frames.data(), static_cast<uint32_t>(got), first_s, frame_s);
    }
}

}  // namespace platform

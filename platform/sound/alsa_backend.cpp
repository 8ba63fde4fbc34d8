// The ALSA backend: a playback PCM fed in short periods. A sound card keeps
// about 40 ms buffered in periods of at most 10 ms; a plug-in that feeds a
// sound server gets about 200 ms in 25 ms periods, room for the server's
// quantum and for late wake-ups on a busy machine. ALSA's own error printing
// is silenced; failures come back as results, and a device that breaks while
// playing is replaced by the clock, in silence. Suspended, the backend closes
// its PCM, so that a server drops the stream and a card is free for other
// programs; the next write opens it again.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "backend.h"
#include "pacer.h"

namespace platform {
namespace {

struct Latency {
    unsigned buffer_us;
    unsigned period_us;
    int stall_ms;  // a device that takes no data for this long is broken
};

constexpr Latency kCardLatency{40000, 10000, 200};
// A server may hold its first period back while it wakes its sink. It takes
// the period as the stream's latency, and PipeWire sizes the quanta of its
// graph by it: longer quanta delay each start, shorter ones drop audio on a
// busy machine.
constexpr Latency kServerLatency{200000, 25000, 3000};

void ignore_alsa_error(const char *, int, const char *, int, const char *, ...) {}

void silence_alsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(ignore_alsa_error); });
}

struct PcmCloser {
    void operator()(snd_pcm_t *pcm) const { snd_pcm_close(pcm); }
};

using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HintsFreer {
    void operator()(void **hints) const { snd_device_name_free_hint(hints); }
};

// Non-blocking: a device in use fails at once instead of waiting.
Pcm open_pcm(const std::string &name) {
    snd_pcm_t *pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    return Pcm(pcm);
}

// A PCM with no sound card behind it, other than ALSA's null sink, hands its
// data to a sound server (pulse, pipewire), which takes it in quanta of up to
// about 40 ms and drops audio unless several of them are buffered.
Latency latency_of(snd_pcm_t *pcm) {
    if (snd_pcm_type(pcm) == SND_PCM_TYPE_NULL) return kCardLatency;
    snd_pcm_info_t *info;
    snd_pcm_info_alloca(&info);
    if (snd_pcm_info(pcm, info) < 0 || snd_pcm_info_get_card(info) >= 0) return kCardLatency;
    return kServerLatency;
}

struct Hardware {
    BackendSetup setup;
    unsigned channels = 2;
};

class AlsaBackend final : public Backend {
public:
    AlsaBackend(std::string name, Pcm pcm) : name_(std::move(name)), pcm_(std::move(pcm)) {}

    HResult configure(uint32_t rate_hz, BackendSetup &setup) override {
        if (pcm_ == nullptr) pcm_ = open_pcm(name_);
        Hardware got;
        if (pcm_ == nullptr || !set_up(rate_hz, got)) {
            // Go back to what played before, if anything did.
            if (pcm_ == nullptr || rate_hz_ == 0 || !set_up(rate_hz_, got)) broken_ = true;
            return DSERR_BADFORMAT;
        }
        apply(got);
        setup = got.setup;
        return DS_OK;
    }

    void write(const int16_t *frames, uint32_t count) override {
        if (pcm_ == nullptr && !broken_) resume();
        for (uint32_t done = 0; done < count && !broken_;) {
            const uint32_t piece = std::min(count - done, period_frames_);
            write_period(frames + 2 * done, piece);
            done += piece;
        }
        // A sink that holds nothing back (ALSA's "null", a broken device) has
        // its whole buffer free even after a write: the clock keeps the pace
        // then. A server's plug-in may report no delay before its stream has
        // started, so the delay cannot tell.
        if (broken_ || snd_pcm_avail_update(pcm_.get()) >= snd_pcm_sframes_t{buffer_frames_})
            pacer_.wait(count, rate_hz_);
        else
            pacer_.reset();
    }

    bool suspend() override {
        pcm_.reset();
        broken_ = false;
        pacer_.reset();
        return true;
    }

private:
    // Opens the PCM again as it was set up; a device that has gone or been
    // taken meanwhile plays by the clock, in silence.
    void resume() {
        pcm_ = open_pcm(name_);
        Hardware got;
        if (pcm_ == nullptr || !set_up(rate_hz_, got)) {
            broken_ = true;
            return;
        }
        apply(got);
    }

    void write_period(const int16_t *frames, uint32_t count) {
        const int16_t *data = channels_ == 1 ? to_mono(frames, count) : frames;
        uint32_t left = count;
        while (left > 0 && !broken_) {
            snd_pcm_sframes_t done = snd_pcm_writei(pcm_.get(), data, left);
            if (done >= 0) {
                data += done * channels_;
                left -= static_cast<uint32_t>(done);
                continue;
            }
            if (done == -EAGAIN) {
                const int ready = snd_pcm_wait(pcm_.get(), latency_.stall_ms);
                if (ready > 0) continue;
                if (ready == 0) {
                    broken_ = true;
                    break;
                }
                done = ready;
            }
            // Under-runs and suspends are recovered and the frames not yet
            // taken are written after all; anything else is fatal.
            if (snd_pcm_recover(pcm_.get(), static_cast<int>(done), 1) < 0) broken_ = true;
        }
    }

    bool set_up(uint32_t rate_hz, Hardware &got) {
        snd_pcm_drop(pcm_.get());
        // Within the latency limits if the device allows, else as near as it can.
        latency_ = latency_of(pcm_.get());
        return set_hardware(rate_hz, true, got) || set_hardware(rate_hz, false, got);
    }

    bool set_hardware(uint32_t rate_hz, bool limited, Hardware &got) {
        snd_pcm_t *pcm = pcm_.get();
        snd_pcm_hw_params_t *hw;
        snd_pcm_hw_params_alloca(&hw);
        unsigned channels = 2;
        unsigned rate = rate_hz;
        if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
            snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
            snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0 ||
            snd_pcm_hw_params_set_channels_near(pcm, hw, &channels) < 0 || channels > 2 ||
            snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) < 0)
            return false;
        unsigned buffer_us = latency_.buffer_us;
        unsigned period_us = latency_.period_us;
        if (limited && (snd_pcm_hw_params_set_buffer_time_max(pcm, hw, &buffer_us, nullptr) < 0 ||
                        snd_pcm_hw_params_set_period_time_max(pcm, hw, &period_us, nullptr) < 0))
            return false;
        buffer_us = latency_.buffer_us;
        period_us = latency_.period_us;
        snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_us, nullptr);
        snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_us, nullptr);
        if (snd_pcm_hw_params(pcm, hw) < 0) return false;

        snd_pcm_uframes_t period = 0;
        snd_pcm_uframes_t buffer = 0;
        snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
        snd_pcm_hw_params_get_buffer_size(hw, &buffer);
        snd_pcm_sw_params_t *sw;
        snd_pcm_sw_params_alloca(&sw);
        if (snd_pcm_sw_params_current(pcm, sw) < 0 ||
            snd_pcm_sw_params_set_start_threshold(pcm, sw, std::min(buffer, 2 * period)) < 0 ||
            snd_pcm_sw_params_set_avail_min(pcm, sw, period) < 0 || snd_pcm_sw_params(pcm, sw) < 0)
            return false;
        got.setup.rate_hz = rate;
        got.setup.period_frames = static_cast<uint32_t>(period);
        got.setup.buffer_frames = static_cast<uint32_t>(buffer);
        got.channels = channels;
        return got.setup.period_frames > 0;
    }

    void apply(const Hardware &got) {
        rate_hz_ = got.setup.rate_hz;
        period_frames_ = got.setup.period_frames;
        buffer_frames_ = got.setup.buffer_frames;
        channels_ = got.channels;
        mono_.assign(channels_ == 1 ? period_frames_ : 0, 0);
        broken_ = false;
        pacer_.reset();
    }

    const int16_t *to_mono(const int16_t *frames, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            mono_[i] = static_cast<int16_t>((frames[2 * i] + frames[2 * i + 1]) / 2);
        return mono_.data();
    }

    const std::string name_;
    Pcm pcm_;
    Latency latency_ = kCardLatency;
    uint32_t rate_hz_ = 0;
    uint32_t period_frames_ = 0;
    uint32_t buffer_frames_ = 0;
    unsigned channels_ = 2;
    bool broken_ = false;
    Pacer pacer_;
    std::vector<int16_t> mono_;
};

}  // namespace

HResult make_alsa_backend(const std::string &pcm_name, std::unique_ptr<Backend> &backend) {
    silence_alsa();
    Pcm pcm = open_pcm(pcm_name);
    if (pcm == nullptr) return DSERR_NODRIVER;
    backend = std::make_unique<AlsaBackend>(pcm_name, std::move(pcm));
    return DS_OK;
}

std::vector<std::string> alsa_output_names() {
    silence_alsa();
    std::vector<std::string> names;
    void **raw = nullptr;
    if (snd_device_name_hint(-1, "pcm", &raw) < 0) return names;
    const std::unique_ptr<void *, HintsFreer> hints(raw);
    for (void **hint = raw; *hint != nullptr; ++hint) {
        const std::unique_ptr<char, decltype(&free)> name(snd_device_name_get_hint(*hint, "NAME"),
                                                          &free);
        const std::unique_ptr<char, decltype(&free)> io(snd_device_name_get_hint(*hint, "IOID"),
                                                        &free);
        // No IOID means both directions.
        if (name == nullptr || (io != nullptr && std::string_view(io.get()) != "Output")) continue;
        if (std::find(names.begin(), names.end(), name.get()) == names.end())
            names.emplace_back(name.get());
    }
    return names;
}

}  // namespace platform

// ALSA's playback PCMs, driven by the PCM backend (pcm_backend.cpp). A sound
// card keeps about 40 ms buffered in periods of at most 10 ms; a plug-in that
// feeds a sound server gets about 200 ms in 25 ms periods, room for the
// server's quantum and for late wake-ups on a busy machine. ALSA's own error
// printing is silenced; failures come back as results. A write waits for room
// in poll(), which interrupt() ends through an event descriptor; so does a
// play-out, which waits on the PCM's delay rather than in ALSA's drain.
#include <alsa/asoundlib.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "backend.h"
#include "pcm_port.h"

namespace platform {
namespace {

struct Latency {
    unsigned buffer_us;
    unsigned period_us;
    int stall_ms;  // a PCM that takes no data for this long is broken
    // Periods that a PCM holds beyond the delay it reports: a sound server
    // may leave out what its graph holds in the quanta under way.
    unsigned unreported_periods;
};

constexpr Latency kCardLatency{40000, 10000, 200, 0};
// A server may hold its first period back while it wakes its sink. It takes
// the period as the stream's latency, and PipeWire sizes the quanta of its
// graph by it: longer quanta delay each start, shorter ones drop audio on a
// busy machine. PipeWire's delay leaves out up to about one and a half of
// those quanta.
constexpr Latency kServerLatency{200000, 25000, 3000, 2};
// A play-out asks the PCM's delay again at least this often.
constexpr int kLongestPlayOutWaitMs = 100;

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

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    const int fd_;
};

class AlsaPort final : public PcmPort {
public:
    explicit AlsaPort(Pcm pcm)
        : pcm_(std::move(pcm)), wakeup_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    bool valid() const { return wakeup_.get() >= 0; }

    bool set_up(uint32_t rate_hz, PcmSetup &setup) override {
        snd_pcm_drop(pcm_.get());
        // Within the latency limits if the device allows, else as near as it can.
        latency_ = latency_of(pcm_.get());
        Hardware got;
        if (!set_hardware(rate_hz, true, got) && !set_hardware(rate_hz, false, got)) return false;
        rate_hz_ = got.setup.rate_hz;
        period_frames_ = got.setup.period_frames;
        buffer_frames_ = got.setup.buffer_frames;
        channels_ = got.channels;
        mono_.assign(channels_ == 1 ? period_frames_ : 0, 0);
        const int descriptors = snd_pcm_poll_descriptors_count(pcm_.get());
        polls_.resize(static_cast<size_t>(std::max(descriptors, 0)) + 1);
        setup.backend = got.setup;
        setup.stall_ms = latency_.stall_ms;
        return true;
    }

    PcmWrite write(const int16_t *frames, uint32_t count) override {
        for (uint32_t done = 0; done < count;) {
            const uint32_t piece = std::min(count - done, period_frames_);
            const PcmWrite result = write_period(frames + 2 * done, piece);
            if (result != PcmWrite::written) return result;
            done += piece;
        }
        return PcmWrite::written;
    }

    // A sound server's plug-in counts its server's latency in the delay, so
    // what it gives, with what the server leaves out, is what has not yet
    // reached the server's sink.
    int64_t delay() override {
        snd_pcm_t *pcm = pcm_.get();
        const int64_t unreported = int64_t{latency_.unreported_periods} * period_frames_;
        // Not started yet (less than the start threshold written): all that
        // ALSA holds is still to play.
        if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) {
            const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
            if (room < 0) return -1;
            return std::max<int64_t>(int64_t{buffer_frames_} - room, 0) + unreported;
        }
        snd_pcm_sframes_t frames = 0;
        const int got = snd_pcm_delay(pcm, &frames);
        if (got == -EPIPE) return 0;  // an under-run: everything has played
        return got < 0 ? -1 : std::max<int64_t>(frames, 0) + unreported;
    }

    // Keeps the PCM fed with silence while it waits: a sound server may play
    // a quantum of its graph only once it is whole, and one left short would
    // hold the last audible frames back.
    PcmWrite play_out(uint64_t tail_frames) override {
        snd_pcm_t *pcm = pcm_.get();
        if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED && snd_pcm_start(pcm) < 0)
            return PcmWrite::broken;
        const std::vector<int16_t> silence(2 * size_t{period_frames_}, 0);
        for (;;) {
            const int64_t left = delay();
            if (left < 0) return PcmWrite::broken;
            if (static_cast<uint64_t>(left) <= tail_frames) return PcmWrite::written;
            const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
            if (room >= snd_pcm_sframes_t{period_frames_}) {
                const PcmWrite wrote = write_period(silence.data(), period_frames_);
                if (wrote != PcmWrite::written) return wrote;
                tail_frames += period_frames_;
                continue;
            }
            // Until there is room, or the PCM should have played that far.
            const uint64_t wait_ms =
                (static_cast<uint64_t>(left) - tail_frames) * 1000 / rate_hz_ + 1;
            const int ready = room < 0 ? static_cast<int>(room)
                                       : wait_for_room(static_cast<int>(std::min<uint64_t>(
                                             wait_ms, kLongestPlayOutWaitMs)));
            if (ready == 0) return PcmWrite::interrupted;
            if (ready < 0 && snd_pcm_recover(pcm, ready, 1) < 0) return PcmWrite::broken;
        }
    }

    // A server's plug-in may report no delay before its stream has started,
    // so the delay cannot tell; a sink with its whole buffer free after a
    // write holds nothing back.
    bool holds_nothing_back() override {
        return snd_pcm_avail_update(pcm_.get()) >= snd_pcm_sframes_t{buffer_frames_};
    }

    void interrupt() override {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeup_.get(), &one, sizeof one);
    }

    void clear_interrupt() override {
        uint64_t count;
        [[maybe_unused]] const ssize_t read = ::read(wakeup_.get(), &count, sizeof count);
    }

private:
    PcmWrite write_period(const int16_t *frames, uint32_t count) {
        const int16_t *data = channels_ == 1 ? to_mono(frames, count) : frames;
        uint32_t left = count;
        while (left > 0) {
            snd_pcm_sframes_t done = snd_pcm_writei(pcm_.get(), data, left);
            if (done >= 0) {
                data += done * channels_;
                left -= static_cast<uint32_t>(done);
                continue;
            }
            if (done == -EAGAIN) {
                const int ready = wait_for_room();
                if (ready == 0) return PcmWrite::interrupted;
                if (ready > 0) continue;
                done = ready;
            }
            // Under-runs and suspends are recovered and the frames not yet
            // taken are written after all; anything else is fatal.
            if (snd_pcm_recover(pcm_.get(), static_cast<int>(done), 1) < 0) return PcmWrite::broken;
        }
        return PcmWrite::written;
    }

    // 1 once the PCM takes data or `timeout_ms` has passed (-1: no limit),
    // 0 when interrupted, else a negative error for snd_pcm_recover.
    int wait_for_room(int timeout_ms = -1) {
        snd_pcm_t *pcm = pcm_.get();
        const int count =
            snd_pcm_poll_descriptors(pcm, polls_.data(), static_cast<unsigned>(polls_.size() - 1));
        if (count < 0) return count;
        polls_[count] = pollfd{wakeup_.get(), POLLIN, 0};
        for (;;) {
            const int ready = poll(polls_.data(), static_cast<nfds_t>(count) + 1, timeout_ms);
            if (ready == 0) return 1;
            if (ready < 0) {
                if (errno == EINTR) continue;
                return -errno;
            }
            if (polls_[count].revents != 0) return 0;
            unsigned short revents = 0;
            const int checked = snd_pcm_poll_descriptors_revents(
                pcm, polls_.data(), static_cast<unsigned>(count), &revents);
            if (checked < 0) return checked;
            if ((revents & (POLLERR | POLLNVAL)) != 0) {
                switch (snd_pcm_state(pcm)) {
                case SND_PCM_STATE_XRUN:
                    return -EPIPE;
                case SND_PCM_STATE_SUSPENDED:
                    return -ESTRPIPE;
                default:
                    return -EIO;
                }
            }
            if ((revents & POLLOUT) != 0) return 1;
        }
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

    const int16_t *to_mono(const int16_t *frames, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            mono_[i] = static_cast<int16_t>((frames[2 * i] + frames[2 * i + 1]) / 2);
        return mono_.data();
    }

    Pcm pcm_;
    const Descriptor wakeup_;
    std::vector<pollfd> polls_;  // the PCM's descriptors, then wakeup_
    Latency latency_ = kCardLatency;
    uint32_t rate_hz_ = 0;
    uint32_t period_frames_ = 0;
    uint32_t buffer_frames_ = 0;
    unsigned channels_ = 2;
    std::vector<int16_t> mono_;
};

class AlsaDriver final : public PcmDriver {
public:
    explicit AlsaDriver(std::string name) : name_(std::move(name)) {}

    std::unique_ptr<PcmPort> open() override {
        Pcm pcm = open_pcm(name_);
        if (pcm == nullptr) return nullptr;
        auto port = std::make_unique<AlsaPort>(std::move(pcm));
        if (!port->valid()) return nullptr;
        return port;
    }

    std::string name() const override { return name_; }

private:
    const std::string name_;
};

}  // namespace

std::unique_ptr<PcmDriver> make_alsa_driver(const std::string &pcm_name) {
    silence_alsa();
    return std::make_unique<AlsaDriver>(pcm_name);
}

HResult make_alsa_backend(const std::string &pcm_name, std::unique_ptr<Backend> &backend) {
    return make_pcm_backend(make_alsa_driver(pcm_name), backend);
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

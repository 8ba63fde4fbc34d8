#include "sound_device.h"

#include <algorithm>
#include <system_error>

#include "primary_buffer.h"
#include "sound_buffer.h"

namespace platform {
namespace {

constexpr uint32_t kDeviceRateMin = 100;
constexpr uint32_t kDeviceRateMax = 192000;
constexpr HResult kNoAggregation = static_cast<HResult>(0x80040110u);
// Mixed at once at most: a buffer's write cursor leads its play cursor by as
// much.
constexpr uint32_t kMixChunksPerSecond = 100;
// After its last sound the device plays the backend's buffer out and half a
// second of silence before it suspends the backend.
constexpr uint32_t kIdleSilencesPerSecond = 2;

using Hold = std::lock_guard<std::mutex>;

// Any whole-byte PCM layout at a rate the mixer can run at: the device mixes
// 16-bit stereo whatever the primary format says.
bool device_format(const WaveFormat &format) {
    return format.format_tag == WAVE_FORMAT_PCM && format.channels >= 1 &&
           format.bits_per_sample >= 8 && format.bits_per_sample % 8 == 0 &&
           format.block_align == format.channels * format.bits_per_sample / 8 &&
           format.samples_per_sec >= kDeviceRateMin && format.samples_per_sec <= kDeviceRateMax;
}

WaveFormat pcm_format(uint16_t channels, uint16_t bits, uint32_t rate_hz) {
    const auto align = static_cast<uint16_t>(channels * bits / 8);
    return WaveFormat{WAVE_FORMAT_PCM, channels, rate_hz, align * rate_hz, align, bits, 0};
}

}  // namespace

Device::Device(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)), mixer_(std::make_shared<Mixer>(44100)) {}

Device::~Device() {
    bool finishing;
    {
        MixerHold hold(mixer_->mutex());
        finishing = mixer_->ended_whole();
    }
    stop(finishing);
    MixerHold hold(mixer_->mutex());
    mixer_->mark_lost();
}

HResult Device::create(std::unique_ptr<Backend> backend, SoundDevice **device) {
    if (device == nullptr) return DSERR_INVALIDPARAM;
    *device = nullptr;
    auto *made = new Device(std::move(backend));
    if (made->set_format(pcm_format(2, 16, 44100)) != DS_OK) {
        delete made;
        return DSERR_NODRIVER;
    }
    *device = made;
    return DS_OK;
}

uint32_t Device::AddRef() { return references_.fetch_add(1) + 1; }

uint32_t Device::Release() {
    const uint32_t left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

// Nothing depends on the window or the level; any pair is accepted.
HResult Device::SetCooperativeLevel(void *, uint32_t) { return DS_OK; }

HResult Device::CreateSoundBuffer(const BufferDesc *desc, SoundBuffer **buffer, void *outer) {
    if (desc == nullptr || buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer != nullptr) return kNoAggregation;
    if ((desc->flags & DSBCAPS_PRIMARYBUFFER) != 0) {
        *buffer = new PrimaryBuffer(this);
        return DS_OK;
    }
    return SecondaryBuffer::create(mixer_, *desc, buffer);
}

HResult Device::DuplicateSoundBuffer(SoundBuffer *original, SoundBuffer **duplicate) {
    if (original == nullptr || duplicate == nullptr) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    auto *secondary = dynamic_cast<SecondaryBuffer *>(original);
    if (secondary == nullptr) return DSERR_INVALIDCALL;  // the primary buffer
    if (secondary->mixer() != mixer_.get()) return DSERR_INVALIDPARAM;
    return secondary->duplicate(duplicate);
}

HResult Device::set_format(const WaveFormat &format) {
    if (!device_format(format)) return DSERR_BADFORMAT;
    Hold hold(format_mutex_);
    stop();
    BackendSetup setup;
    const HResult result = backend_->configure(format.samples_per_sec, setup);
    if (result == DS_OK) {
        format_ = pcm_format(format.channels, format.bits_per_sample, setup.rate_hz);
        chunk_frames_ = std::clamp(
            std::min(setup.period_frames, setup.rate_hz / kMixChunksPerSecond), 1u,
            kMixChunkFrames);
        idle_frames_ = uint64_t{setup.buffer_frames} + setup.rate_hz / kIdleSilencesPerSecond;
        MixerHold mixing(mixer_->mutex());
        mixer_->set_rate(setup.rate_hz);
    }
    if (chunk_frames_ > 0 && !start()) return DSERR_GENERIC;
    return result;
}

WaveFormat Device::format() const {
    Hold hold(format_mutex_);
    return format_;
}

bool Device::start() {
    running_ = true;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        running_ = false;
    }
    return running_;
}

void Device::stop(bool finishing) {
    running_ = false;
    if (finishing)
        backend_->finish();
    else
        backend_->stop_waiting();
    {
        MixerHold hold(mixer_->mutex());
        mixer_->wake();
    }
    if (thread_.joinable()) thread_.join();
}

void Device::run() {
    // A new device starts idle; one given a new format while its voices play
    // goes on playing them.
    uint64_t silent_frames;
    {
        MixerHold hold(mixer_->mutex());
        silent_frames = mixer_->playing() ? 0 : idle_frames_;
    }
    while (running_.load(std::memory_order_relaxed)) {
        if (silent_frames >= idle_frames_ && backend_->suspend()) {
            sleep_until_played();
            silent_frames = 0;
            continue;
        }
        // What this very mix played decides: a sound that starts in the
        // period that reaches the idle limit is written before any suspend.
        const bool sounded = mixer_->mix(period_.data(), chunk_frames_);
        backend_->write(period_.data(), chunk_frames_);
        silent_frames = sounded ? 0 : silent_frames + chunk_frames_;
    }
}

void Device::sleep_until_played() {
    std::unique_lock<MixerMutex> hold(mixer_->mutex());
    asleep_ = true;
    while (running_.load(std::memory_order_relaxed) && !mixer_->playing()) mixer_->sleep(hold);
    asleep_ = false;
}

}  // namespace platform

// A device object: one backend, the mixer of its secondary buffers and the
// mixer thread that hands the backend one period after another. The device
// mixes 16-bit stereo at its rate, whatever channels and bits its primary
// format asks for. When nothing has played for a short while the device
// suspends its backend and the thread sleeps until a buffer plays, unless the
// backend must be fed all the time. Releasing the last reference stops the
// thread and closes the backend, after the backend has played what it was
// given up to its last audible frame when no buffer plays and none was cut
// off (mixer.h); buffers still held then report themselves lost and play no
// more.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include "backend.h"
#include "dsound.h"
#include "mixer.h"

namespace platform {

class Device final : public SoundDevice {
public:
    // Sets the backend to the initial format (44100 Hz, 2 channels, 16 bits)
    // and starts mixing; DSERR_NODRIVER when the backend refuses it.
    static HResult create(std::unique_ptr<Backend> backend, SoundDevice **device);

    uint32_t AddRef() override;
    uint32_t Release() override;
    HResult SetCooperativeLevel(void *window, uint32_t level) override;
    HResult CreateSoundBuffer(const BufferDesc *desc, SoundBuffer **buffer, void *outer) override;
    HResult DuplicateSoundBuffer(SoundBuffer *original, SoundBuffer **duplicate) override;

    // The primary buffer's format. A format that is not PCM or a rate the
    // backend cannot play is refused, and the device keeps its own.
    HResult set_format(const WaveFormat &format);
    WaveFormat format() const;
    // Whether the mixer thread sleeps with the backend suspended.
    bool asleep() const { return asleep_; }

private:
    explicit Device(std::unique_ptr<Backend> backend);
    ~Device() override;
    bool start();
    // Stops the mixer thread; with `finishing`, the backend finishes
    // (backend.h) instead of only ending its waits.
    void stop(bool finishing = false);
    void run();
    void sleep_until_played();

    std::atomic<uint32_t> references_{1};
    const std::unique_ptr<Backend> backend_;
    const std::shared_ptr<Mixer> mixer_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> asleep_{false};
    // Changed by set_format only while the thread is stopped.
    mutable std::mutex format_mutex_;
    WaveFormat format_{};
    uint32_t chunk_frames_ = 0;
    uint64_t idle_frames_ = 0;  // silence that goes before the backend is suspended
    std::array<int16_t, 2 * kMixChunkFrames> period_{};
};

}  // namespace platform

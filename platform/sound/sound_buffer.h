// Secondary buffers: PCM memory played by a device's mixer. Lock hands out the
// memory itself (in one piece, or two where the region wraps); the caller
// writes only where the mixer is not reading, and Unlock publishes what was
// written under the mixer's lock. Duplicates share the memory and play, stop
// and move on their own.
//
// A stream buffer (DSBCAPS_STREAMED) plays only what was written since it
// last played there. It counts the bytes written ahead of its play cursor:
// Unlock of a piece that begins where those bytes end (the write cursor) adds
// the bytes Unlock is given, and mixing takes off what plays. When the voice
// reaches the write cursor it waits there: it adds nothing to the mix and
// keeps its place and resampling phase, and goes on with the next byte
// written. A writer therefore writes one piece after another from the write
// cursor and gives Unlock only the bytes that hold audio (padding it wrote
// beyond them never plays). Lock refuses any region that overlaps the bytes
// still to play, so nothing the mixer may read is ever written; the voice's
// bytes behind the cursor may be written freely (silenced, say). Setting the
// cursor drops what was written ahead of it; Stop and Play keep it. Its
// size is a whole number of frames, so that the voice and the write cursor
// wrap at the same byte. GetCurrentPosition gives as play cursor the first
// byte still to play, the write cursor when nothing is: what is still to
// play always runs from the one to the other, also after a resampling step
// carried the voice past what was written. Such a buffer cannot be
// duplicated, and GetStatus reports DSBSTATUS_DRAINED while it has nothing
// left to play. Its writer may be told, instead of asking, when the voice
// reaches given bytes, drains or stops (SetNotificationPositions): the mixer
// releases the events after the mix that got there, once it has let go of
// its lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsound.h"
#include "mixer.h"

namespace platform {

// The PCM memory of a buffer and its duplicates.
struct BufferData {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    WaveFormat format{};
};

class SecondaryBuffer final : public SoundBuffer {
public:
    // Checks the description and makes a buffer of silence on the mixer.
    static HResult create(const std::shared_ptr<Mixer> &mixer, const BufferDesc &desc,
                          SoundBuffer **buffer);
    // A stopped buffer at the start, at full level and the data's own rate,
    // sharing this buffer's memory.
    HResult duplicate(SoundBuffer **buffer);
    const Mixer *mixer() const { return mixer_.get(); }

    uint32_t AddRef() override;
    uint32_t Release() override;
    HResult Lock(uint32_t offset, uint32_t bytes, void **first, uint32_t *first_bytes,
                 void **second, uint32_t *second_bytes, uint32_t flags) override;
    HResult Unlock(void *first, uint32_t first_bytes, void *second,
                   uint32_t second_bytes) override;
    HResult Play(uint32_t reserved1, uint32_t priority, uint32_t flags) override;
    HResult Stop() override;
    HResult GetCurrentPosition(uint32_t *play, uint32_t *write) override;
    HResult SetCurrentPosition(uint32_t position) override;
    HResult GetStatus(uint32_t *status) override;
    HResult SetVolume(int32_t volume) override;
    HResult GetVolume(int32_t *volume) override;
    HResult SetPan(int32_t pan) override;
    HResult GetPan(int32_t *pan) override;
    HResult SetFrequency(uint32_t frequency) override;
    HResult GetFrequency(uint32_t *frequency) override;
    HResult SetFormat(const WaveFormat *format) override;
    HResult GetFormat(WaveFormat *format) override;
    HResult SetNotificationPositions(uint32_t count, const PositionNotify *positions) override;

private:
    SecondaryBuffer(std::shared_ptr<Mixer> mixer, std::shared_ptr<BufferData> data,
                    bool streamed);
    ~SecondaryBuffer() override;
    // With the mixer's mutex held.
    void update_gains();
    uint32_t write_cursor() const;
    bool overlaps_unplayed(uint32_t offset, uint32_t bytes) const;
    void count_written(const void *piece, uint32_t bytes);
    bool inside(const void *piece, uint32_t bytes) const;

    std::atomic<uint32_t> references_{1};
    const std::shared_ptr<Mixer> mixer_;
    const std::shared_ptr<BufferData> data_;
    const bool streamed_;
    // Under the mixer's mutex.
    Voice voice_;
    std::vector<VoiceEvent> events_;  // the voice's events
    int32_t volume_mb_ = 0;
    int32_t pan_mb_ = 0;
};

}  // namespace platform

/*
 * Implements client sound buffers over a shared mixer. create() checks the description and
 * allocates silent sample data, and each SecondaryBuffer registers a voice with the mixer for its
 * lifetime. Every field the mixer also reads, voice_ and the event list, is changed under the
 * mixer's mutex. Stream buffers count the bytes written ahead of the play cursor: Unlock adds
 * pieces that start at the write cursor, Lock refuses to hand out any of those bytes, and both
 * cursors are derived from that count. Duplicates share the sample data but get their own voice.
 */
#include "sound_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform {
namespace {

constexpr uint32_t kMinBufferBytes = 4;
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;

using Hold = MixerHold;

// PCM of 1 or 2 channels, 8 or 16 bits, with a consistent block align.
bool buffer_format(const WaveFormat &format) {
    // For example, 2 channels of 16 bits need a block align of 4.
    return format.format_tag == WAVE_FORMAT_PCM &&
           (format.channels == 1 || format.channels == 2) &&
           (format.bits_per_sample == 8 || format.bits_per_sample == 16) &&
           format.block_align == format.channels * format.bits_per_sample / 8;
}

}  // namespace

HResult SecondaryBuffer::create(const std::shared_ptr<Mixer> &mixer, const BufferDesc &desc,
                                SoundBuffer **buffer) {
    // Once `buffer` is known to be non-null it is set to null, so each later failure returns with
    // it null.
    if (buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (desc.format == nullptr || desc.buffer_bytes < kMinBufferBytes ||
        desc.buffer_bytes > kMaxBufferBytes)
        return DSERR_INVALIDPARAM;
    const WaveFormat &format = *desc.format;
    if (!buffer_format(format) || format.samples_per_sec < DSBFREQUENCY_MIN ||
        format.samples_per_sec > DSBFREQUENCY_MAX)
        return DSERR_BADFORMAT;
    // The voice wraps at its last whole frame and the write cursor at the
    // buffer's end: in a stream buffer the two must be the same byte.
    const bool streamed = (desc.flags & DSBCAPS_STREAMED) != 0;
    // For example, 4-byte frames in 1002 bytes: the voice would wrap at byte 1000 and the write
    // cursor at 1002, so the buffer is refused.
    if (streamed && desc.buffer_bytes % format.block_align != 0) return DSERR_INVALIDPARAM;

    auto data = std::make_shared<BufferData>();
    data->bytes.reset(new (std::nothrow) uint8_t[desc.buffer_bytes]);
    if (!data->bytes) return DSERR_OUTOFMEMORY;
    data->size = desc.buffer_bytes;
    data->format = format;
    // Silence is the midpoint 0x80 for unsigned 8-bit samples and 0 for signed 16-bit ones.
    std::memset(data->bytes.get(), format.bits_per_sample == 8 ? 0x80 : 0, data->size);

    *buffer = new SecondaryBuffer(mixer, std::move(data), streamed);
    return DS_OK;
}

SecondaryBuffer::SecondaryBuffer(std::shared_ptr<Mixer> mixer, std::shared_ptr<BufferData> data,
                                 bool streamed)
    : mixer_(std::move(mixer)), data_(std::move(data)), streamed_(streamed) {
    const WaveFormat &format = data_->format;
    voice_.streamed = streamed;
    voice_.data = data_->bytes.get();
    // Trailing bytes short of a whole frame are never played.
    voice_.frames = data_->size / format.block_align;
    voice_.channels = static_cast<uint8_t>(format.channels);
    voice_.bytes_per_sample = static_cast<uint8_t>(format.bits_per_sample / 8);
    voice_.frequency_hz = format.samples_per_sec;
    Hold hold(mixer_->mutex());
    mixer_->attach(voice_);
}

SecondaryBuffer::~SecondaryBuffer() {
    {
        Hold hold(mixer_->mutex());
        mixer_->detach(voice_);
    }
    // Called after the lock is let go; voice_ and events_, which the mixer was given, are
    // destroyed only after it returns.
    mixer_->wait_for_releases();
}

HResult SecondaryBuffer::duplicate(SoundBuffer **buffer) {
    if (buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (streamed_) return DSERR_INVALIDCALL;
    *buffer = new SecondaryBuffer(mixer_, data_, false);
    return DS_OK;
}

uint32_t SecondaryBuffer::AddRef() { return references_.fetch_add(1) + 1; }

uint32_t SecondaryBuffer::Release() {
    const uint32_t left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

HResult SecondaryBuffer::Lock(uint32_t offset, uint32_t bytes, void **first,
                              uint32_t *first_bytes, void **second, uint32_t *second_bytes,
                              uint32_t flags) {
    if (first == nullptr || first_bytes == nullptr ||
        (second != nullptr && second_bytes == nullptr))
        return DSERR_INVALIDPARAM;
    const uint32_t size = data_->size;
    // GetCurrentPosition takes the mixer's lock itself, so it runs before the lock below.
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) GetCurrentPosition(nullptr, &offset);
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;

    // For example, size 1000, offset 900, 300 bytes: the head is 100 bytes from offset 900, and
    // the other 200 come from the start.
    const uint32_t head = std::min(bytes, size - offset);
    if (streamed_) {
        Hold hold(mixer_->mutex());
        // Both pieces are checked, so a stream buffer hands out none of its unplayed bytes.
        if (overlaps_unplayed(offset, head) || overlaps_unplayed(0, bytes - head))
            return DSERR_INVALIDCALL;
    }
    *first = data_->bytes.get() + offset;
    *first_bytes = head;
    // A caller with no second pointer gets only the head.
    if (second != nullptr) {
        *second = head < bytes ? data_->bytes.get() : nullptr;
        *second_bytes = bytes - head;
    }
    return DS_OK;
}

bool SecondaryBuffer::inside(const void *piece, uint32_t bytes) const {
    const auto begin = reinterpret_cast<uintptr_t>(data_->bytes.get());
    const auto at = reinterpret_cast<uintptr_t>(piece);
    // Compared as offsets from the start so nothing overflows: the piece must start within the
    // buffer, at most at its end, and fit in what is left.
    return at >= begin && at - begin <= data_->size && bytes <= data_->size - (at - begin);
}

HResult SecondaryBuffer::Unlock(void *first, uint32_t first_bytes, void *second,
                                uint32_t second_bytes) {
    if (first == nullptr || !inside(first, first_bytes)) return DSERR_INVALIDPARAM;
    if (second != nullptr && !inside(second, second_bytes)) return DSERR_INVALIDPARAM;
    // Publishes what was written to the mixer, which reads under the same lock.
    Hold hold(mixer_->mutex());
    if (streamed_) {
        // Only a piece that starts at the write cursor counts, and the first is counted before the
        // second. For example, with size 600 and the cursor at 400, pieces of 200 at 400 and 100
        // at 0 both count, because the first moves the cursor to 0.
        count_written(first, first_bytes);
        if (second != nullptr) count_written(second, second_bytes);
    }
    return DS_OK;
}

uint32_t SecondaryBuffer::write_cursor() const {
    const int64_t size = data_->size;
    // The voice's position keeps the frame in its upper 32 bits.
    const int64_t cursor = static_cast<int64_t>(voice_.position >> 32) * data_->format.block_align;
    // The double modulo keeps the result in range even when written is negative. For example, size
    // 1000, cursor 800 and 300 written give 100.
    return static_cast<uint32_t>(((cursor + voice_.written) % size + size) % size);
}

// Whether [offset, offset + bytes) meets the bytes written ahead of the play
// cursor, which run from the cursor to the write cursor and may wrap.
bool SecondaryBuffer::overlaps_unplayed(uint32_t offset, uint32_t bytes) const {
    // For example, size 1000, play cursor 800 and 300 written give an end of 1100, so bytes 800 to
    // 999 and 0 to 99 are unplayed, and a piece at 50 meets the wrapped part.
    if (bytes == 0 || voice_.written <= 0) return false;
    const uint64_t size = data_->size;
    const uint64_t start = (voice_.position >> 32) * data_->format.block_align;
    const uint64_t end = start + static_cast<uint64_t>(voice_.written);
    const uint64_t piece_end = uint64_t{offset} + bytes;
    const bool meets_head = offset < std::min(end, size) && piece_end > start;
    const bool meets_wrapped = end > size && offset < end - size;
    return meets_head || meets_wrapped;
}

void SecondaryBuffer::count_written(const void *piece, uint32_t bytes) {
    const auto offset = static_cast<uint32_t>(static_cast<const uint8_t *>(piece) -
                                              data_->bytes.get());
    // A piece that starts anywhere else is written but not counted.
    if (offset == write_cursor()) voice_.written += bytes;
}

HResult SecondaryBuffer::Play(uint32_t, uint32_t, uint32_t flags) {
    Hold hold(mixer_->mutex());
    if (mixer_->lost()) return DSERR_BUFFERLOST;
    mixer_->start(voice_, (flags & DSBPLAY_LOOPING) != 0);
    return DS_OK;
}

HResult SecondaryBuffer::Stop() {
    Hold hold(mixer_->mutex());
    mixer_->stop(voice_);
    return DS_OK;
}

HResult SecondaryBuffer::GetCurrentPosition(uint32_t *play, uint32_t *write) {
    const uint32_t align = data_->format.block_align;
    Hold hold(mixer_->mutex());
    const auto frame = static_cast<uint32_t>(voice_.position >> 32);
    if (streamed_) {
        // What is still to play runs from the play cursor to the write
        // cursor; a voice that has played it all is at the write cursor.
        if (play != nullptr) *play = voice_.written > 0 ? frame * align : write_cursor();
        if (write != nullptr) *write = write_cursor();
        return DS_OK;
    }
    if (play != nullptr) *play = frame * align;
    if (write != nullptr) {
        // The mixer reads up to one period (at most 10 ms) ahead of the cursor.
        const uint32_t lead = voice_.frequency_hz / 100 + 1;
        *write = voice_.frames == 0 ? 0 : (frame + lead) % voice_.frames * align;
    }
    return DS_OK;
}

HResult SecondaryBuffer::SetCurrentPosition(uint32_t position) {
    if (position >= data_->size) return DSERR_INVALIDPARAM;
    const uint32_t frame = position / data_->format.block_align;
    Hold hold(mixer_->mutex());
    // A position in the trailing partial frame of a non-stream buffer falls past the last frame
    // and goes to 0. For example, with 1002 bytes of 4-byte frames, position 1001 gives frame 250
    // of 250.
    voice_.position = frame < voice_.frames ? uint64_t{frame} << 32 : 0;
    // Moving the cursor drops every byte counted as written ahead of it.
    voice_.written = 0;
    return DS_OK;
}

HResult SecondaryBuffer::GetStatus(uint32_t *status) {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    Hold hold(mixer_->mutex());
    *status = 0;
    if (voice_.playing) *status |= DSBSTATUS_PLAYING;
    if (voice_.playing && voice_.looping) *status |= DSBSTATUS_LOOPING;
    if (mixer_->lost()) *status |= DSBSTATUS_BUFFERLOST;
    // Drained when the mixer's playable_frames finds no frame left to play.
    if (streamed_ && playable_frames(voice_, 1) == 0) *status |= DSBSTATUS_DRAINED;
    return DS_OK;
}

void SecondaryBuffer::update_gains() {
    // Pan lowers one side only: volume -1000 with pan 500 gives -1500 left and -1000 right, and
    // pan -300 gives -1000 left and -1300 right.
    voice_.gain_left = gain_of(volume_mb_ - std::max(pan_mb_, 0));
    voice_.gain_right = gain_of(volume_mb_ + std::min(pan_mb_, 0));
}

HResult SecondaryBuffer::SetVolume(int32_t volume) {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    Hold hold(mixer_->mutex());
    volume_mb_ = volume;
    update_gains();
    return DS_OK;
}

HResult SecondaryBuffer::GetVolume(int32_t *volume) {
    if (volume == nullptr) return DSERR_INVALIDPARAM;
    Hold hold(mixer_->mutex());
    *volume = volume_mb_;
    return DS_OK;
}

HResult SecondaryBuffer::SetPan(int32_t pan) {
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    Hold hold(mixer_->mutex());
    pan_mb_ = pan;
    update_gains();
    return DS_OK;
}

HResult SecondaryBuffer::GetPan(int32_t *pan) {
    if (pan == nullptr) return DSERR_INVALIDPARAM;
    Hold hold(mixer_->mutex());
    *pan = pan_mb_;
    return DS_OK;
}

HResult SecondaryBuffer::SetFrequency(uint32_t frequency) {
    if (frequency == DSBFREQUENCY_ORIGINAL) frequency = data_->format.samples_per_sec;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    Hold hold(mixer_->mutex());
    voice_.frequency_hz = frequency;
    // The step is recomputed against the mixer's current rate.
    voice_.step = voice_step(frequency, mixer_->rate_hz());
    return DS_OK;
}

HResult SecondaryBuffer::GetFrequency(uint32_t *frequency) {
    if (frequency == nullptr) return DSERR_INVALIDPARAM;
    Hold hold(mixer_->mutex());
    *frequency = voice_.frequency_hz;
    return DS_OK;
}

HResult SecondaryBuffer::SetNotificationPositions(uint32_t count,
                                                  const PositionNotify *positions) {
    // Only stream buffers take positions.
    if (!streamed_) return DSERR_INVALIDCALL;
    if ((count != 0 && positions == nullptr) || count > kMaxVoiceEvents)
        return DSERR_INVALIDPARAM;
    // Made before the mixer's lock is taken; the old list is freed after.
    std::vector<VoiceEvent> events;
    events.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const PositionNotify &notify = positions[i];
        if (notify.event == nullptr) return DSERR_INVALIDPARAM;
        if (notify.offset == DSBPN_OFFSETSTOP) {
            events.push_back({VoiceEvent::kStopped, 0, notify.event});
        } else if (notify.offset == DSBPN_OFFSETDRAINED) {
            events.push_back({VoiceEvent::kDrained, 0, notify.event});
        } else {
            if (notify.offset >= data_->size) return DSERR_INVALIDPARAM;
            // Byte offsets become frame indices; for example, offset 1001 with 4-byte frames is
            // frame 250.
            events.push_back(
                {VoiceEvent::kAtFrame, notify.offset / data_->format.block_align, notify.event});
        }
    }
    {
        Hold hold(mixer_->mutex());
        // The list is never swapped while the voice plays; events_ owns the storage that
        // voice_.events points into.
        if (voice_.playing) return DSERR_INVALIDCALL;
        events_.swap(events);
        voice_.events = events_.data();
        voice_.event_count = static_cast<uint32_t>(events_.size());
    }
    mixer_->wait_for_releases();
    return DS_OK;
}

// A secondary buffer's format is fixed at creation.
HResult SecondaryBuffer::SetFormat(const WaveFormat *) { return DSERR_INVALIDCALL; }

HResult SecondaryBuffer::GetFormat(WaveFormat *format) {
    if (format == nullptr) return DSERR_INVALIDPARAM;
    *format = data_->format;
    return DS_OK;
}

}  // namespace platform

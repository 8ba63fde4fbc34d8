// Play position, end point and loop range, in frames or seconds. An open
// stream hands them to its decoder when the decoder offers the operation; a
// closed one stores them for the next open, which hands them over and clears
// them.
#include "slots.h"
#include "stream.h"

namespace {

// Frames = rate x seconds, truncated toward zero to a signed 64-bit number
// whose bits are the frame. A product outside that range (or not a number)
// gives the processor's "integer indefinite" 0x8000000000000000, without the
// undefined conversion.
uint64_t seconds_to_frames(uint32_t rate, float seconds) {
    const double product = static_cast<double>(rate) * static_cast<double>(seconds);
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!(product >= -kLimit && product < kLimit)) return uint64_t{1} << 63;
    return static_cast<uint64_t>(static_cast<int64_t>(product));
}

// Positions reach the decoder only while the stream is open or playing. A stream with a close
// request pending counts as closed, so a value set then is stored and handed to the decoder of the
// next open instead of the one being closed.
bool stream_is_open_for_positions(const vyn_stream *stream) {
    return (stream->state == kStateOpen || stream->state == kStatePlaying) &&
           !stream->close_request;
}

// Both must hold: the decoder gave a function pointer, and its capability bits include the
// operation.
bool offers(const vyn_stream *stream, const void *function, uint8_t cap) {
    return function != nullptr && (decoder_info(stream).caps & cap) != 0;
}

uint32_t decoder_rate(const vyn_stream *stream) { return decoder_info(stream).rate; }

}  // namespace

// When `now` is true the state check is skipped and the frame goes straight to the decoder. When
// it is false on a closed stream, only the latest request is kept, and storing it in frames
// replaces a pending value that was set in seconds.
qv_status seek_decoder(vyn_instance *inst, vyn_stream *stream, bool now, uint64_t frame) {
    if (!now && !stream_is_open_for_positions(stream)) {
        stream->pending_pos_mode = kPendingFrames;
        stream->pending_pos = frame;
        return qv_status_done;
    }
    // An operation the decoder does not offer is neither applied nor stored for later.
    if (!offers(stream, reinterpret_cast<const void *>(stream->qv_setpos), qv_cap_setpos))
        return qv_status_not_offered;
    return stream->qv_setpos(&inst->fileio, stream->decoder, frame);
}

qv_status end_decoder(vyn_instance *inst, vyn_stream *stream, bool now, uint64_t frame) {
    if (!now && !stream_is_open_for_positions(stream)) {
        stream->pending_end_mode = kPendingFrames;
        stream->pending_end = frame;
        return qv_status_done;
    }
    if (!offers(stream, reinterpret_cast<const void *>(stream->qv_setend), qv_cap_setend))
        return qv_status_not_offered;
    return stream->qv_setend(&inst->fileio, stream->decoder, frame);
}

qv_status loop_decoder(vyn_instance *inst, vyn_stream *stream, bool now, uint64_t begin,
                       uint64_t end) {
    if (!now && !stream_is_open_for_positions(stream)) {
        stream->pending_loop_mode = kPendingFrames;
        stream->pending_loop_begin = begin;
        stream->pending_loop_end = end;
        return qv_status_done;
    }
    if (!offers(stream, reinterpret_cast<const void *>(stream->qv_setloop), qv_cap_setloop))
        return qv_status_not_offered;
    // An empty or reversed range removes the loop.
    if (!(begin < end)) begin = end = 0;
    return stream->qv_setloop(&inst->fileio, stream->decoder, begin, end);
}

// Position 0 is also returned when there is no decoder or it cannot report a position, so 0 does
// not prove the stream is at its start.
uint64_t tell_decoder(vyn_instance *inst, vyn_stream *stream) {
    if (stream->decoder == nullptr ||
        !offers(stream, reinterpret_cast<const void *>(stream->qv_getpos), qv_cap_getpos))
        return 0;
    return stream->qv_getpos(&inst->fileio, stream->decoder);
}

// The pending values are applied in a fixed order: the loop range, then the end point, then the
// play position. Each call passes `now` so that it reaches the decoder whatever the state. Results
// are ignored, so a value the decoder does not offer is simply dropped.
void hand_over_pending(vyn_instance *inst, vyn_stream *stream) {
    const uint32_t rate = decoder_rate(stream);
    // Values stored in seconds are converted with the decoder's rate at hand-over time. For
    // example, an end of 2.0 s at 48000 Hz becomes frame 96000.
    const auto frames = [rate](uint8_t mode, uint64_t in_frames, float in_seconds) {
        return mode == kPendingSeconds ? seconds_to_frames(rate, in_seconds) : in_frames;
    };
    if (stream->pending_loop_mode != kPendingNone)
        loop_decoder(inst, stream, true,
                     frames(stream->pending_loop_mode, stream->pending_loop_begin,
                            stream->pending_loop_begin_sec),
                     frames(stream->pending_loop_mode, stream->pending_loop_end,
                            stream->pending_loop_end_sec));
    if (stream->pending_end_mode != kPendingNone)
        end_decoder(inst, stream, true,
                    frames(stream->pending_end_mode, stream->pending_end, stream->pending_end_sec));
    if (stream->pending_pos_mode != kPendingNone)
        seek_decoder(inst, stream, true,
                     frames(stream->pending_pos_mode, stream->pending_pos, stream->pending_pos_sec));
    // All three modes are cleared, including those whose call failed, so nothing is handed over
    // twice.
    stream->pending_loop_mode = stream->pending_end_mode = stream->pending_pos_mode = kPendingNone;
}

qv_status VYN_STDCALL stream_seek(vyn_stream *stream, uint64_t frame) {
    if (stream == nullptr || stream->owner == nullptr) return qv_status_bad;
    // The kDecoderMoved effect is the one worker_has_work checks: a playing stream whose end was
    // reached counts as having work again after the decoder moves.
    const StreamSlotLock lock(stream, SlotEffect::kDecoderMoved);
    return seek_decoder(stream->owner, stream, false, frame);
}

qv_status VYN_STDCALL stream_set_end(vyn_stream *stream, uint64_t frame) {
    if (stream == nullptr || stream->owner == nullptr) return qv_status_bad;
    const StreamSlotLock lock(stream, SlotEffect::kDecoderMoved);
    return end_decoder(stream->owner, stream, false, frame);
}

qv_status VYN_STDCALL stream_set_loop(vyn_stream *stream, uint64_t begin, uint64_t end) {
    if (stream == nullptr || stream->owner == nullptr) return qv_status_bad;
    const StreamSlotLock lock(stream, SlotEffect::kDecoderMoved);
    return loop_decoder(stream->owner, stream, false, begin, end);
}

uint64_t VYN_STDCALL stream_tell(vyn_stream *stream) {
    if (stream == nullptr || stream->owner == nullptr) return 0;
    // Reading a position does not move the decoder, so this lock passes no effect.
    const StreamSlotLock lock(stream);
    return tell_decoder(stream->owner, stream);
}

qv_status VYN_STDCALL stream_seek_sec(vyn_stream *stream, float seconds) {
    if (stream == nullptr || stream->owner == nullptr) return qv_status_bad;
    const StreamSlotLock lock(stream, SlotEffect::kDecoderMoved);
    // A closed stream has no decoder rate yet, so the request is kept in seconds and converted by
    // hand_over_pending at the next open.
    if (!stream_is_open_for_positions(stream)) {
        stream->pending_pos_mode = kPendingSeconds;
        stream->pending_pos_sec = seconds;
        return qv_status_done;
    }
    // The stream is known to be open here, so `now` being false still reaches the decoder. For
    // example, 2.5 s at 44100 Hz seeks to frame 110250.
    return seek_decoder(stream->owner, stream, false,
                        seconds_to_frames(decoder_rate(stream), seconds));
}

qv_status VYN_STDCALL stream_set_end_sec(vyn_stream *stream, float seconds) {
    if (stream == nullptr || stream->owner == nullptr) return qv_status_bad;
    const StreamSlotLock lock(stream, SlotEffect::kDecoderMoved);
    if (!stream_is_open_for_positions(stream)) {
        stream->pending_end_mode = kPendingSeconds;
        stream->pending_end_sec = seconds;
        return qv_status_done;
    }
    return end_decoder(stream->owner, stream, false,
                       seconds_to_frames(decoder_rate(stream), seconds));
}

qv_status VYN_STDCALL stream_set_loop_sec(vyn_stream *stream, float begin, float end) {
    if (stream == nullptr || stream->owner == nullptr) return qv_status_bad;
    const StreamSlotLock lock(stream, SlotEffect::kDecoderMoved);
    if (!stream_is_open_for_positions(stream)) {
        stream->pending_loop_mode = kPendingSeconds;
        stream->pending_loop_begin_sec = begin;
        stream->pending_loop_end_sec = end;
        return qv_status_done;
    }
    // Every accepted rate is exact in single precision, so the conversion
    // through it changes nothing.
    const uint32_t rate = decoder_rate(stream);
    // A range that is empty or reversed after conversion removes the loop in loop_decoder.
    return loop_decoder(stream->owner, stream, false, seconds_to_frames(rate, begin),
                        seconds_to_frames(rate, end));
}

double VYN_STDCALL stream_tell_sec(vyn_stream *stream) {
    if (stream == nullptr || stream->owner == nullptr) return 0.0;
    const StreamSlotLock lock(stream);
    if (stream->decoder == nullptr) return 0.0;
    // Frames are divided by the decoder's rate, so 88200 frames at 44100 Hz give 2.0 s.
    return static_cast<double>(tell_decoder(stream->owner, stream)) / decoder_rate(stream);
}

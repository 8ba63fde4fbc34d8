// Opening a decoder into a stream (at once, as a probe, or for the worker's
// open request), closing it again, and reading the decoder's description.
#include <cstring>

#include "levels.h"
#include "pcm_format.h"
#include "plugin_loader.h"
#include "slots.h"
#include "sound/dsound.h"
#include "stream.h"

namespace {

using namespace platform;

// A stream buffer plays only what the ring wrote (ring_policy.h).
constexpr uint32_t kBufferFlags = DSBCAPS_LOCHARDWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                                  DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS |
                                  DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STREAMED;
// The retry drops the hardware location and defers that choice to play time, keeping every other
// flag. It is used only when the first creation fails.
constexpr uint32_t kRetryFlags = (kBufferFlags & ~DSBCAPS_LOCHARDWARE) | DSBCAPS_LOCDEFER;
constexpr uint32_t kBufferDescBytes = 36;
// The stream passes 1 where the static sound passes 0, so loop points stored in the file are asked
// for.
constexpr uint32_t kOpenLoopPoints = 1;
constexpr uint32_t kInfoBytes = sizeof(qv_info);
// A decoder whose info version is not 1 has only its first 12 bytes copied by stream_get_info.
constexpr uint32_t kInfoShortBytes = 12;

// Bytes of one ring block: buffer_ms of audio in whole frames, with one frame
// more when the count is already whole.
uint32_t ring_block_bytes(const qv_info &info, uint32_t buffer_ms) {
    // The count is rounded down to whole frames and one frame is then added. For 3 channels of 2
    // bytes at 44100 Hz and 3 ms, n = 793 and the block is 793 - 1 + 6 = 798 bytes. For 16-bit
    // stereo at 44100 Hz and 250 ms, n = 44100 is already whole and the block is 44104.
    const uint32_t frame_bytes = uint32_t{info.channels} * info.bytes_per_sample;
    const uint32_t n = info.rate * buffer_ms * frame_bytes / 1000;
    return n - n % frame_bytes + frame_bytes;
}

// Looks up the four functions every stream needs; false at the first missing.
bool find_required_functions(vyn_stream *stream) {
    // The chain stops at the first missing name; functions found before it stay set until
    // close_stream_decoder clears them.
    Module module = stream->module;
    return (stream->qv_open = plugin_function<qv_open_fn>(module, "qv_open")) != nullptr &&
           (stream->qv_decode = plugin_function<qv_decode_fn>(module, "qv_decode")) != nullptr &&
           (stream->qv_isend = plugin_function<qv_isend_fn>(module, "qv_isend")) != nullptr &&
           (stream->qv_close = plugin_function<qv_close_fn>(module, "qv_close")) != nullptr;
}

void find_optional_functions(vyn_stream *stream) {
    Module module = stream->module;
    // A function the plug-in lacks is stored as null.
    stream->qv_switch = plugin_function<qv_switch_fn>(module, "qv_switch");
    stream->qv_setpos = plugin_function<qv_setpos_fn>(module, "qv_setpos");
    stream->qv_getpos = plugin_function<qv_getpos_fn>(module, "qv_getpos");
    stream->qv_setend = plugin_function<qv_setend_fn>(module, "qv_setend");
    stream->qv_setloop = plugin_function<qv_setloop_fn>(module, "qv_setloop");
}

// Makes the ring buffer on the open device, under the DirectSound lock; the
// device may have been closed meanwhile by another thread.
bool create_ring_buffer(vyn_instance *inst, vyn_stream *stream, uint32_t buffer_ms) {
    const qv_info &info = decoder_info(stream);
    const uint32_t block_bytes = ring_block_bytes(info, buffer_ms);
    // Four blocks must fit the 32-bit buffer size.
    if (block_bytes > UINT32_MAX / kRingBlocks) return false;
    // block_bytes is stored before creation, so it is overwritten even when creation fails.
    stream->block_bytes = block_bytes;
    const uint16_t frame_bytes = static_cast<uint16_t>(info.channels * info.bytes_per_sample);
    const WaveFormat format{WAVE_FORMAT_PCM,
                            info.channels,
                            info.rate,
                            frame_bytes * info.rate,
                            frame_bytes,
                            static_cast<uint16_t>(info.bytes_per_sample * 8),
                            0};
    BufferDesc desc{kBufferDescBytes, kBufferFlags, kRingBlocks * block_bytes, 0, &format};

    // Levels and play flags are reset under the DirectSound lock before the device is checked;
    // open_loaded applies the requested levels afterwards.
    const DsLock lock(inst);
    stream->volume = 0x4000;
    stream->ds_volume = stream->pan = stream->ds_pan = stream->pitch = 0;
    stream->playing = stream->paused = 0;
    SoundDevice *device = inst->dsound;
    SoundBuffer *buffer = nullptr;
    // The device pointer is read under the lock because another thread may close the device.
    if (device == nullptr) return false;
    // A failed hardware buffer is tried once more with the retry flags; a second failure ends the
    // open.
    if (device->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) {
        desc.flags = kRetryFlags;
        if (device->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) buffer = nullptr;
    }
    if (buffer == nullptr) return false;
    // Made under the state lock, which every other user of `buffer` takes first.
    stream->buffer = buffer;
    // With `frames` at 0, apply_position maps any position to offset 0.
    stream->block_align = 4;
    stream->frames = 0;
    stream->base_rate = stream->ds_frequency = info.rate;
    return true;
}

// The steps of an open after the plug-in is loaded; false on any failure.
bool open_loaded(vyn_instance *inst, vyn_stream *stream, const char *file, uint32_t buffer_ms,
                 uint32_t pcm_index, uint32_t switches) {
    if (!find_required_functions(stream)) return false;
    stream->decoder = stream->qv_open(&inst->fileio, kOpenLoopPoints, file, pcm_index, switches);
    // The decoder stays in the stream even when its format is refused, so the caller's close
    // releases it.
    if (stream->decoder == nullptr || !pcm_format_ok(decoder_info(stream))) return false;
    if (!create_ring_buffer(inst, stream, buffer_ms)) return false;
    // The wakes are asked for before the buffer ever plays.
    ring_ask_for_wakes(stream);
    find_optional_functions(stream);

    // The new buffer is rewound and given the levels requested through the slots. Positions, end
    // points and loops stored while closed then reach the decoder before any data is read, so the
    // first blocks come from the stored position.
    apply_position(inst, stream, 0);
    apply_volume(inst, stream, stream->req_volume);
    apply_pan(inst, stream, stream->req_pan);
    apply_pitch(inst, stream, stream->req_pitch);
    hand_over_pending(inst, stream);

    ring_reset(*stream);
    // Three of the four blocks are filled before play.
    for (uint32_t i = 0; i < kRingBlocks - 1; ++i) fill_block(inst, stream);
    stream->qv_decode(&inst->fileio, stream->decoder, nullptr, 0);
    // `opened` and `state` change only after the buffer is made and filled, so a reader of
    // `opened` finds data ready.
    stream->opened = 1;
    stream->state = kStateOpen;
    return true;
}

}  // namespace

vyn_hresult open_stream_decoder(vyn_instance *inst, vyn_stream *stream, const char *file,
                                const char *plugin, uint32_t buffer_ms, uint32_t pcm_index,
                                uint32_t switches) {
    // These checks return before any existing decoder is closed; a closed device likewise leaves
    // the stream as it was.
    if (file == nullptr || buffer_ms == 0) return VYN_E_INVALIDARG;
    if (!inst->dev_open) return VYN_DSERR_INVALIDCALL;
    // Opening replaces whatever the stream had open.
    close_stream_decoder(inst, stream);
    stream->module = load_plugin(plugin, file);
    if (stream->module == nullptr) return VYN_DSERR_INVALIDCALL;

    vyn_hresult result = VYN_OK;
    // A partial open is undone by the same close, which releases whichever pieces were made.
    if (!open_loaded(inst, stream, file, buffer_ms, pcm_index, switches)) {
        // The device's own error of a failed buffer creation is not passed on.
        result = VYN_DSERR_INVALIDCALL;
        close_stream_decoder(inst, stream);
    }
    // The request is cleared whether the open succeeded or failed.
    stream->open_request = 0;
    return result;
}

void close_stream_decoder(vyn_instance *inst, vyn_stream *stream) {
    // A stream with neither decoder nor module is left alone, its flags included.
    if (stream->decoder == nullptr && stream->module == nullptr) return;
    stream->finished = 0;
    stream->opened = 0;
    stream->close_request = 0;
    stream->state = kStateIdle;
    stream->playing = 0;
    // The buffer is detached from the stream under the buffer lock before it is stopped and
    // released, so a later holder of that lock finds null rather than a released buffer.
    if (SoundBuffer *buffer = lock_buffer(stream)) {
        stream->buffer = nullptr;
        buffer->Stop();
        buffer->Release();
        unlock_buffer(stream);
    }
    if (stream->module != nullptr) {
        // Module, decoder and close function are copied and the fields cleared first. The decoder
        // is then closed before the plug-in is unloaded, because the close function lives in the
        // module.
        const Module module = stream->module;
        qv_instance *const decoder = stream->decoder;
        const qv_close_fn close = stream->qv_close;
        stream->module = nullptr;
        stream->decoder = nullptr;
        stream->qv_open = nullptr;
        stream->qv_decode = nullptr;
        stream->qv_isend = nullptr;
        stream->qv_close = nullptr;
        if (decoder != nullptr) close(&inst->fileio, decoder);
        unload_plugin(module);
    }
}

vyn_hresult VYN_STDCALL stream_open(vyn_stream *stream, const char *file, const char *plugin,
                                    uint32_t buffer_ms, uint32_t pcm_index, uint32_t switches) {
    if (stream == nullptr || stream->owner == nullptr) return VYN_E_INVALIDARG;
    const StreamSlotLock lock(stream);
    return open_stream_decoder(stream->owner, stream, file, plugin, buffer_ms, pcm_index,
                               switches);
}

void VYN_STDCALL stream_close(vyn_stream *stream) {
    if (stream == nullptr || stream->owner == nullptr) return;
    const StreamSlotLock lock(stream);
    close_stream_decoder(stream->owner, stream);
}

vyn_hresult VYN_STDCALL stream_probe(vyn_stream *stream, const char *file, const char *plugin,
                                     uint32_t buffer_ms, uint32_t pcm_index, uint32_t switches,
                                     qv_info *info, uint32_t info_size) {
    if (stream == nullptr || stream->owner == nullptr) return VYN_E_INVALIDARG;
    // info may be null for a probe that only checks; a too-small info buffer is refused before any
    // lock is taken.
    if (info != nullptr && info_size < kInfoBytes) return VYN_E_INVALIDARG;
    const StreamSlotLock lock(stream);
    // A probe is a full open, buffer and first fills included. Once past the argument checks, it
    // replaces whatever the stream had open; on success it closes again, leaving the stream idle,
    // and on failure nothing is copied.
    const vyn_hresult result = open_stream_decoder(stream->owner, stream, file, plugin,
                                                   buffer_ms, pcm_index, switches);
    if (result == VYN_OK) {
        if (info != nullptr) std::memcpy(info, stream->decoder, kInfoBytes);
        close_stream_decoder(stream->owner, stream);
    }
    return result;
}

// Answers 0 when it copied and 1 otherwise; it takes only the state lock, not the owner's API
// lock.
uint32_t VYN_STDCALL stream_get_info(vyn_stream *stream, void *out, uint32_t size) {
    if (stream == nullptr || out == nullptr || size < kInfoBytes || stream->owner == nullptr)
        return 1;
    lock_state(stream);
    const bool has_decoder = stream->decoder != nullptr;
    if (has_decoder) {
        // A version other than 1 gets 12 bytes, and the rest up to size is zeroed: size 64 gets 12
        // bytes copied and 52 zeroed.
        const uint32_t copied = decoder_info(stream).version == 1 ? kInfoBytes : kInfoShortBytes;
        std::memcpy(out, stream->decoder, copied);
        std::memset(static_cast<uint8_t *>(out) + copied, 0, size - copied);
    }
    unlock_state(stream);
    return has_decoder ? 0 : 1;
}

// The slots that leave requests for the worker, the two predicates that take
// no lock, and the level and switch slots.
#include <cstring>

#include "levels.h"
#include "slots.h"
#include "stream.h"

namespace {

// The void slots return quietly for a null stream or one that has no owner.
bool usable(const vyn_stream *stream) { return stream != nullptr && stream->owner != nullptr; }

using Applier = vyn_hresult (*)(vyn_instance *, vyn_object *, int32_t);

// Remembers the level for the next open and applies it to the buffer now.
vyn_hresult set_level(vyn_stream *stream, int32_t value, Applier apply,
                      void (*remember)(vyn_stream *, int32_t)) {
    // Both checks come before the lock and report different errors.
    if (stream == nullptr) return VYN_E_INVALIDARG;
    if (stream->owner == nullptr) return VYN_DSERR_INVALIDCALL;
    const StreamSlotLock lock(stream);
    // The value is stored whatever apply returns, so the next open still uses it.
    remember(stream, value);
    return apply(stream->owner, stream, value);
}

// Copies at most 260 characters and zero-fills the rest.
void copy_path(char (&to)[kPathChars], const char *from) {
    std::strncpy(to, from, kPathChars - 1);
}

}  // namespace

// Clearing finished makes stream_is_stopped report 0 until the worker sets it again.
void VYN_STDCALL stream_play(vyn_stream *stream) {
    if (!usable(stream)) return;
    const StreamSlotLock lock(stream);
    stream->stop_request = 0;
    stream->play_request = 1;
    stream->finished = 0;
}

void VYN_STDCALL stream_stop(vyn_stream *stream) {
    if (!usable(stream)) return;
    const StreamSlotLock lock(stream);
    stream->play_request = 0;
    stream->stop_request = 1;
}

void VYN_STDCALL stream_request_close(vyn_stream *stream) {
    if (!usable(stream)) return;
    const StreamSlotLock lock(stream);
    // A close cancels a pending open, and an open cancels a pending close, so the later request
    // wins.
    stream->open_request = 0;
    stream->close_request = 1;
}

void VYN_STDCALL stream_request_open(vyn_stream *stream, const char *file, const char *plugin,
                                     uint32_t buffer_ms, uint32_t pcm_index, uint32_t switches) {
    // A request without paths could never be carried out: it is ignored like
    // one without a block length.
    if (!usable(stream) || buffer_ms == 0 || file == nullptr || plugin == nullptr) return;
    const StreamSlotLock lock(stream);
    stream->req_buffer_ms = buffer_ms;
    stream->req_pcm_index = pcm_index;
    stream->req_switches = switches;
    copy_path(stream->file_path, file);
    copy_path(stream->plugin_path, plugin);
    stream->close_request = 0;
    stream->open_request = 1;
}

// This reads without a lock. While an open is requested it returns 0, so the open state of a
// previous decoder is not mistaken for the new one's.
uint32_t VYN_STDCALL stream_is_open(vyn_stream *stream) {
    if (stream == nullptr || stream->open_request) return 0;
    return stream->opened;
}

// A null stream counts as stopped. A pending open or play counts as running. A stream that never
// opened counts as stopped; otherwise the worker's finished flag decides.
uint32_t VYN_STDCALL stream_is_stopped(vyn_stream *stream) {
    if (stream == nullptr) return 1;
    if (stream->open_request || stream->play_request) return 0;
    if (!stream->opened) return 1;
    return stream->finished;
}

vyn_hresult VYN_STDCALL stream_volume(vyn_stream *stream, int32_t volume) {
    return set_level(stream, volume, apply_volume, [](vyn_stream *s, int32_t v) {
        // The stored copy is narrowed to 16 bits, while apply receives the full value.
        s->req_volume = static_cast<uint16_t>(v);
    });
}

vyn_hresult VYN_STDCALL stream_pan(vyn_stream *stream, int32_t pan) {
    return set_level(stream, pan, apply_pan,
                     [](vyn_stream *s, int32_t v) { s->req_pan = static_cast<int16_t>(v); });
}

vyn_hresult VYN_STDCALL stream_pitch(vyn_stream *stream, int32_t pitch) {
    return set_level(stream, pitch, apply_pitch,
                     [](vyn_stream *s, int32_t v) { s->req_pitch = static_cast<int16_t>(v); });
}

void VYN_STDCALL stream_switch(vyn_stream *stream, uint32_t switches) {
    if (!usable(stream)) return;
    const StreamSlotLock lock(stream);
    // Switches take effect only on an existing decoder that offers the function; they are not
    // stored for a later open.
    if (stream->decoder != nullptr && stream->qv_switch != nullptr)
        stream->qv_switch(&stream->owner->fileio, stream->decoder, switches);
}

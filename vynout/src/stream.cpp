// Stream slots; built with the stream worker.
#include "slots.h"

// With a null stream the open answers invalid argument, and with any other stream invalid call. It
// records nothing, so no stream becomes open through these slots.
vyn_hresult VYN_STDCALL stream_open(vyn_stream *s, const char *, const char *, uint32_t,
                                    uint32_t, uint32_t) {
    return s == nullptr ? VYN_E_INVALIDARG : VYN_DSERR_INVALIDCALL;
}
void VYN_STDCALL stream_close(vyn_stream *) {}
// Creating answers null for any instance and argument, so no stream object is made here.
vyn_stream *VYN_STDCALL stream_create(vyn_instance *, uint32_t) { return nullptr; }
void VYN_STDCALL stream_destroy(vyn_stream *) {}
void VYN_STDCALL stream_play(vyn_stream *) {}
void VYN_STDCALL stream_stop(vyn_stream *) {}
vyn_hresult VYN_STDCALL stream_volume(vyn_stream *, int32_t) { return VYN_E_INVALIDARG; }
vyn_hresult VYN_STDCALL stream_pan(vyn_stream *, int32_t) { return VYN_E_INVALIDARG; }
vyn_hresult VYN_STDCALL stream_pitch(vyn_stream *, int32_t) { return VYN_E_INVALIDARG; }
void VYN_STDCALL stream_switch(vyn_stream *, uint32_t) {}
void VYN_STDCALL stream_request_open(vyn_stream *, const char *, const char *, uint32_t, uint32_t,
                                     uint32_t) {}
void VYN_STDCALL stream_request_close(vyn_stream *) {}
// The predicates report a stream that is not open and is stopped.
uint32_t VYN_STDCALL stream_is_open(vyn_stream *) { return 0; }
uint32_t VYN_STDCALL stream_is_stopped(vyn_stream *) { return 1; }
// Position, end and loop setters answer qv_status_bad, and the tells answer 0.
qv_status VYN_STDCALL stream_seek(vyn_stream *, uint64_t) { return qv_status_bad; }
uint64_t VYN_STDCALL stream_tell(vyn_stream *) { return 0; }
qv_status VYN_STDCALL stream_seek_sec(vyn_stream *, float) { return qv_status_bad; }
double VYN_STDCALL stream_tell_sec(vyn_stream *) { return 0.0; }
qv_status VYN_STDCALL stream_set_end(vyn_stream *, uint64_t) { return qv_status_bad; }
qv_status VYN_STDCALL stream_set_end_sec(vyn_stream *, float) { return qv_status_bad; }
qv_status VYN_STDCALL stream_set_loop(vyn_stream *, uint64_t, uint64_t) { return qv_status_bad; }
qv_status VYN_STDCALL stream_set_loop_sec(vyn_stream *, float, float) { return qv_status_bad; }
// Info answers 1 and writes nothing to the output.
uint32_t VYN_STDCALL stream_get_info(vyn_stream *, void *, uint32_t) { return 1; }
// The probe answers like the open and fills no info.
vyn_hresult VYN_STDCALL stream_probe(vyn_stream *s, const char *, const char *, uint32_t,
                                     uint32_t, uint32_t, qv_info *, uint32_t) {
    return s == nullptr ? VYN_E_INVALIDARG : VYN_DSERR_INVALIDCALL;
}
// Destroying does nothing.
void destroy_stream_locked(vyn_object *) {}

// Every entry of the vyn_api table, by the file that implements it. The table
// is filled from these in api_table.cpp.
#pragma once

#include "vynout.h"

// instance.cpp
void VYN_STDCALL destroy(vyn_instance *inst);
// Always returns VYN_DSERR_INVALIDCALL without reading its arguments.
vyn_hresult VYN_STDCALL reserved13(uint32_t a, uint32_t b, uint32_t c);
// Does nothing.
void VYN_STDCALL reserved14(uint32_t a);
// Forwards to device_open and drops the two trailing arguments.
vyn_hresult VYN_STDCALL device_open_v1(vyn_instance *inst, const char *name, uint32_t channels,
                                       uint32_t bits, uint32_t rate, void *window, uint32_t coop,
                                       uint32_t unused1, uint32_t unused2);
// Forwards to sound_load with pcm_index 0 and switches 0.
vyn_sound *VYN_STDCALL sound_load_v1(vyn_instance *inst, const char *file, const char *plugin);
// This and the first-generation sound entries below ignore the instance and pass the sound to the
// entry of the same name without the suffix.
vyn_sound *VYN_STDCALL sound_duplicate_v1(vyn_instance *inst, vyn_sound *sound);
void VYN_STDCALL sound_release_v1(vyn_instance *inst, vyn_sound *sound);
vyn_hresult VYN_STDCALL sound_play_v1(vyn_instance *inst, vyn_sound *sound, uint32_t loop);
void VYN_STDCALL sound_stop_v1(vyn_instance *inst, vyn_sound *sound);
vyn_hresult VYN_STDCALL sound_volume_v1(vyn_instance *inst, vyn_sound *sound, int32_t volume);
vyn_hresult VYN_STDCALL sound_pan_v1(vyn_instance *inst, vyn_sound *sound, int32_t pan);
vyn_hresult VYN_STDCALL sound_pitch_v1(vyn_instance *inst, vyn_sound *sound, int32_t pitch);
vyn_hresult VYN_STDCALL sound_seek_v1(vyn_instance *inst, vyn_sound *sound, uint32_t position);
uint32_t VYN_STDCALL sound_status_v1(vyn_instance *inst, vyn_sound *sound);

// locks.cpp
void VYN_STDCALL dsound_lock(vyn_instance *inst);
// Returns 0 when the DirectSound lock was taken and 1 when it is busy or the instance is null.
uint32_t VYN_STDCALL dsound_trylock(vyn_instance *inst);
// A null instance is ignored.
void VYN_STDCALL dsound_unlock(vyn_instance *inst);

// device.cpp
vyn_hresult VYN_STDCALL device_open(vyn_instance *inst, const char *name, uint32_t channels,
                                    uint32_t bits, uint32_t rate, void *window, uint32_t coop);
void VYN_STDCALL device_close(vyn_instance *inst);
void *VYN_STDCALL get_dsound(vyn_instance *inst);
void *VYN_STDCALL get_primary(vyn_instance *inst);
void *VYN_STDCALL get_buffer(vyn_instance *inst, void *object);

// sound.cpp
void VYN_STDCALL pause_all(vyn_instance *inst, int32_t pause);
vyn_sound *VYN_STDCALL sound_load(vyn_instance *inst, const char *file, const char *plugin,
                                  uint32_t pcm_index, uint32_t switches);
vyn_sound *VYN_STDCALL sound_duplicate(vyn_sound *sound);
void VYN_STDCALL sound_release(vyn_sound *sound);
vyn_hresult VYN_STDCALL sound_play(vyn_sound *sound, uint32_t loop);
void VYN_STDCALL sound_stop(vyn_sound *sound);
vyn_hresult VYN_STDCALL sound_volume(vyn_sound *sound, int32_t volume);
vyn_hresult VYN_STDCALL sound_pan(vyn_sound *sound, int32_t pan);
vyn_hresult VYN_STDCALL sound_pitch(vyn_sound *sound, int32_t pitch);
vyn_hresult VYN_STDCALL sound_seek(vyn_sound *sound, uint32_t position);
uint32_t VYN_STDCALL sound_status(vyn_sound *sound);

// stream files
vyn_hresult VYN_STDCALL stream_open(vyn_stream *stream, const char *file, const char *plugin,
                                    uint32_t buffer_ms, uint32_t pcm_index, uint32_t switches);
void VYN_STDCALL stream_close(vyn_stream *stream);
vyn_stream *VYN_STDCALL stream_create(vyn_instance *inst, uint32_t tick_ms);
void VYN_STDCALL stream_destroy(vyn_stream *stream);
void VYN_STDCALL stream_play(vyn_stream *stream);
void VYN_STDCALL stream_stop(vyn_stream *stream);
vyn_hresult VYN_STDCALL stream_volume(vyn_stream *stream, int32_t volume);
vyn_hresult VYN_STDCALL stream_pan(vyn_stream *stream, int32_t pan);
vyn_hresult VYN_STDCALL stream_pitch(vyn_stream *stream, int32_t pitch);
void VYN_STDCALL stream_switch(vyn_stream *stream, uint32_t switches);
void VYN_STDCALL stream_request_open(vyn_stream *stream, const char *file, const char *plugin,
                                     uint32_t buffer_ms, uint32_t pcm_index, uint32_t switches);
void VYN_STDCALL stream_request_close(vyn_stream *stream);
uint32_t VYN_STDCALL stream_is_open(vyn_stream *stream);
uint32_t VYN_STDCALL stream_is_stopped(vyn_stream *stream);
qv_status VYN_STDCALL stream_seek(vyn_stream *stream, uint64_t frame);
uint64_t VYN_STDCALL stream_tell(vyn_stream *stream);
qv_status VYN_STDCALL stream_seek_sec(vyn_stream *stream, float seconds);
double VYN_STDCALL stream_tell_sec(vyn_stream *stream);
qv_status VYN_STDCALL stream_set_end(vyn_stream *stream, uint64_t frame);
qv_status VYN_STDCALL stream_set_end_sec(vyn_stream *stream, float seconds);
qv_status VYN_STDCALL stream_set_loop(vyn_stream *stream, uint64_t begin, uint64_t end);
qv_status VYN_STDCALL stream_set_loop_sec(vyn_stream *stream, float begin, float end);
uint32_t VYN_STDCALL stream_get_info(vyn_stream *stream, void *buffer, uint32_t size);
vyn_hresult VYN_STDCALL stream_probe(vyn_stream *stream, const char *file, const char *plugin,
                                     uint32_t buffer_ms, uint32_t pcm_index, uint32_t switches,
                                     qv_info *info, uint32_t info_size);

// queries.cpp
uint32_t VYN_STDCALL file_track_count(vyn_instance *inst, const char *file, const char *plugin);
// Returns 0 for a null instance, a refused plug-in or a plug-in without qv_pcmtextcount.
// file_track_count instead returns 1 when the plug-in lacks qv_pcmcount.
uint32_t VYN_STDCALL file_text_count(vyn_instance *inst, const char *file, const char *plugin,
                                     uint32_t pcm_index);
// Returns the plug-in's full text length plus 1, or 0 when there is no such text. A null buffer or
// a size of 0 just measures. Otherwise the buffer is null-terminated on every path. Example: a
// 10-character text with size 4 leaves 3 characters in the buffer and returns 11.
uint32_t VYN_STDCALL file_text(vyn_instance *inst, const char *file, const char *plugin,
                               uint32_t pcm_index, int32_t text_index, char *buffer,
                               uint32_t size);
// Same contract as file_text, read through qv_pcmtextcset, or through qv_pcmtextcs when that name
// is not exported.
uint32_t VYN_STDCALL file_text_cset(vyn_instance *inst, const char *file, const char *plugin,
                                    uint32_t pcm_index, int32_t text_index, char *buffer,
                                    uint32_t size);
// Same contract as file_text, read through qv_pcmtextlang.
uint32_t VYN_STDCALL file_text_lang(vyn_instance *inst, const char *file, const char *plugin,
                                    uint32_t pcm_index, int32_t text_index, char *buffer,
                                    uint32_t size);
// Unlike file_text, returns the credit length without the 1 added, so 0 covers both no credit and
// an empty one. At most size - 1 characters are copied. The plug-in path also stands in for the
// media file path.
uint32_t VYN_STDCALL plugin_credit(vyn_instance *inst, const char *plugin, char *buffer,
                                   uint32_t size);
// Uses qv_enumpcmtext when the plug-in exports it. Otherwise a negative selector reports that
// single text, and any other selector walks indices 0 to count - 1 until proc returns 0. Missing
// or empty texts are skipped. The API lock stays held across proc, so a proc that calls an entry
// taking that lock would wait on a lock its own thread holds.
void VYN_STDCALL file_enum_texts(vyn_instance *inst, const char *file, const char *plugin,
                                 uint32_t pcm_index, int32_t selector, qv_textproc proc);

// decode_wave.cpp
uint32_t VYN_STDCALL decode_to_wave(vyn_instance *inst, const char *file, const char *plugin,
                                    uint32_t pcm_index, uint32_t switches, uint32_t loop,
                                    const char *output, vyn_lengthproc length,
                                    vyn_progressproc progress);

// Teardown used by destroy (slot 0), which already holds the API lock.
struct vyn_object;
// device.cpp: closes the device as device_close does.
void close_device(vyn_instance *inst);
// sound.cpp: releases a sound as sound_release does.
void release_sound_locked(vyn_object *sound);
// stream files: takes the stream's state lock and tears it down as
// stream_destroy does.
void destroy_stream_locked(vyn_object *stream);

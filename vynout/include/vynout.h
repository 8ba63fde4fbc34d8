/* Public interface of the vynout output library. Plain C.
 *
 * A client creates an instance with vyn_const_utl or vyn_const and makes every
 * further call through the vyn_api table at the head of that instance
 * (vyn_api_of). Slot 0 (destroy) ends the instance and everything it owns. */
#ifndef VYNOUT_H
#define VYNOUT_H

#include <stdint.h>

#include "qv_plugin.h"
#include "vyn_abi.h"

VYN_EXTERN_C_BEGIN

#define VYN_VERSION 0x2F03u

/* HRESULT values of the library. */
typedef int32_t vyn_hresult;
/* Success is zero; both failure codes have the top bit set, so read as signed 32-bit values they
   are negative, which is how an HRESULT marks failure. */
#define VYN_OK ((vyn_hresult)0)
/* device_open returns this when the instance pointer is null, or when a device name was given and
   device enumeration found no description matching its first 32 characters. */
#define VYN_E_INVALIDARG ((vyn_hresult)0x80070057u)
#define VYN_DSERR_INVALIDCALL ((vyn_hresult)0x88780032u)

/* Clients only hold pointers to these three types. Instances come from the two constructor
   exports, sounds from the sound_load and sound_duplicate slots, and streams from stream_create;
   each is passed back to the later slots. */
typedef struct vyn_instance vyn_instance;
typedef struct vyn_sound vyn_sound;
typedef struct vyn_stream vyn_stream;

/* Client callbacks; each takes the client's user value first. */
typedef void *(VYN_STDCALL *vyn_alloc_fn)(void *user, uint32_t size);
/* Only ever given blocks from the alloc it is paired with: if either of the pair is null, both are
   replaced by the heap defaults, so a client's alloc is never matched with the library's free. */
typedef void(VYN_STDCALL *vyn_free_fn)(void *user, void *block);
/* The low two bits of mode choose read, write or read-write; the create, exclusive and append bits
   refine it. The result is a handle the library judges only through isinvalid, never by comparing
   it to a fixed value. */
typedef int32_t(VYN_STDCALL *vyn_open_fn)(void *user, const char *path, uint32_t mode);
/* Returns the handle value that stands for no file; the default returns -1, the same value the
   default open returns on failure. */
typedef int32_t(VYN_STDCALL *vyn_invalid_fn)(void *user);
/* Nonzero means the handle is unusable; the WAVE writer treats exactly zero as a usable output
   file and only closes handles for which this returns zero. */
typedef int32_t(VYN_STDCALL *vyn_isinvalid_fn)(void *user, int32_t handle);
typedef void(VYN_STDCALL *vyn_close_fn)(void *user, int32_t handle);
/* Origin 0, 1 or 2 counts from the start, the current position or the end. The result is the new
   absolute position, and callers confirm a seek by comparing it with the offset they asked for. */
typedef int64_t(VYN_STDCALL *vyn_seek_fn)(void *user, int32_t handle, int64_t offset,
                                          uint32_t origin);
/* Returns the count of bytes read, 0 at the end of the file and negative on error; the default
   also returns 0, without reading, for requests of 2 GiB or more. */
typedef int64_t(VYN_STDCALL *vyn_read_fn)(void *user, int32_t handle, void *buffer,
                                          uint64_t size);
/* A result other than size counts as a failed write for the WAVE writer, though a positive short
   count is still added to its tally of data that reached the file. */
typedef int64_t(VYN_STDCALL *vyn_write_fn)(void *user, int32_t handle, const void *buffer,
                                           uint64_t size);

/* The nine client callbacks, in this order; a missing memory pair or a missing
 * file callback falls back to the library's defaults. */
typedef struct vyn_utl {
    /* size is 32-bit, so one block is at most 4 GiB - 1; the WAVE decoder asks for a single 64 KiB
       work buffer per call. */
    vyn_alloc_fn alloc;
    vyn_free_fn free;
    /* open through write form one group: if any of these seven is null, all seven are replaced by
       the POSIX defaults, so a handle from a client's open is never handed to the library's close,
       seek, read or write, or the reverse. */
    vyn_open_fn open;
    vyn_invalid_fn invalid;
    /* Checked after every open, because handle values are the client's own convention and need not
       use -1 for failure. */
    vyn_isinvalid_fn isinvalid;
    vyn_close_fn close;
    /* Called by the WAVE writer with origin 0 only, both to reach the pad byte after the data and
       to return to the header at offset 0. */
    vyn_seek_fn seek;
    vyn_read_fn read;
    /* The WAVE writer hands it at most 64 KiB at a time, or the 44-byte header, or a single pad
       byte. */
    vyn_write_fn write;
} vyn_utl;

/* decode_to_wave asks for a duration in milliseconds (0 = none). */
typedef uint32_t(VYN_STDCALL *vyn_lengthproc)(void *user);
/* decode_to_wave reports data bytes written and the data size; nonzero cancels. */
typedef int32_t(VYN_STDCALL *vyn_progressproc)(void *user, uint32_t done, uint32_t total);

/* The entry table, called by position. */
typedef struct vyn_api {
    /* 0 */ void(VYN_STDCALL *destroy)(vyn_instance *inst);
    /* 1 */ vyn_hresult(VYN_STDCALL *device_open_v1)(vyn_instance *inst, const char *name,
                                                     uint32_t channels, uint32_t bits,
                                                     uint32_t rate, void *window, uint32_t coop,
                                                     uint32_t unused1, uint32_t unused2);
    /* 2 */ void(VYN_STDCALL *device_close)(vyn_instance *inst);
    /* 3 */ vyn_sound *(VYN_STDCALL *sound_load_v1)(vyn_instance *inst, const char *file,
                                                    const char *plugin);
    /* 4 */ vyn_sound *(VYN_STDCALL *sound_duplicate_v1)(vyn_instance *inst, vyn_sound *sound);
    /* 5 */ void(VYN_STDCALL *sound_release_v1)(vyn_instance *inst, vyn_sound *sound);
    /* 6 */ vyn_hresult(VYN_STDCALL *sound_play_v1)(vyn_instance *inst, vyn_sound *sound,
                                                    uint32_t loop);
    /* 7 */ void(VYN_STDCALL *sound_stop_v1)(vyn_instance *inst, vyn_sound *sound);
    /* 8 */ vyn_hresult(VYN_STDCALL *sound_volume_v1)(vyn_instance *inst, vyn_sound *sound,
                                                      int32_t volume);
    /* 9 */ vyn_hresult(VYN_STDCALL *sound_pan_v1)(vyn_instance *inst, vyn_sound *sound,
                                                   int32_t pan);
    /* 10 */ vyn_hresult(VYN_STDCALL *sound_pitch_v1)(vyn_instance *inst, vyn_sound *sound,
                                                      int32_t pitch);
    /* 11 */ vyn_hresult(VYN_STDCALL *sound_seek_v1)(vyn_instance *inst, vyn_sound *sound,
                                                     uint32_t position);
    /* 12 */ uint32_t(VYN_STDCALL *sound_status_v1)(vyn_instance *inst, vyn_sound *sound);
    /* 13 */ vyn_hresult(VYN_STDCALL *reserved13)(uint32_t a, uint32_t b, uint32_t c);
    /* 14 */ void(VYN_STDCALL *reserved14)(uint32_t a);
    /* 15 */ void *(VYN_STDCALL *get_dsound)(vyn_instance *inst);
    /* 16 */ void *(VYN_STDCALL *get_primary)(vyn_instance *inst);
    /* 17 */ void *(VYN_STDCALL *get_buffer)(vyn_instance *inst, void *object);
    /* 18 */ void(VYN_STDCALL *dsound_lock)(vyn_instance *inst);
    /* 19 */ uint32_t(VYN_STDCALL *dsound_trylock)(vyn_instance *inst);
    /* 20 */ void(VYN_STDCALL *dsound_unlock)(vyn_instance *inst);
    /* 21 */ void(VYN_STDCALL *pause_all)(vyn_instance *inst, int32_t pause);
    /* 22 */ vyn_hresult(VYN_STDCALL *device_open)(vyn_instance *inst, const char *name,
                                                   uint32_t channels, uint32_t bits,
                                                   uint32_t rate, void *window, uint32_t coop);
    /* 23 */ vyn_sound *(VYN_STDCALL *sound_load)(vyn_instance *inst, const char *file,
                                                  const char *plugin, uint32_t pcm_index,
                                                  uint32_t switches);
    /* 24 */ vyn_sound *(VYN_STDCALL *sound_duplicate)(vyn_sound *sound);
    /* 25 */ void(VYN_STDCALL *sound_release)(vyn_sound *sound);
    /* 26 */ vyn_hresult(VYN_STDCALL *sound_play)(vyn_sound *sound, uint32_t loop);
    /* 27 */ void(VYN_STDCALL *sound_stop)(vyn_sound *sound);
    /* 28 */ vyn_hresult(VYN_STDCALL *sound_volume)(vyn_sound *sound, int32_t volume);
    /* 29 */ vyn_hresult(VYN_STDCALL *sound_pan)(vyn_sound *sound, int32_t pan);
    /* 30 */ vyn_hresult(VYN_STDCALL *sound_pitch)(vyn_sound *sound, int32_t pitch);
    /* 31 */ vyn_hresult(VYN_STDCALL *sound_seek)(vyn_sound *sound, uint32_t position);
    /* 32 */ uint32_t(VYN_STDCALL *sound_status)(vyn_sound *sound);
    /* 33 */ vyn_hresult(VYN_STDCALL *stream_open)(vyn_stream *stream, const char *file,
                                                   const char *plugin, uint32_t buffer_ms,
                                                   uint32_t pcm_index, uint32_t switches);
    /* 34 */ void(VYN_STDCALL *stream_close)(vyn_stream *stream);
    /* 35 */ vyn_stream *(VYN_STDCALL *stream_create)(vyn_instance *inst, uint32_t tick_ms);
    /* 36 */ void(VYN_STDCALL *stream_destroy)(vyn_stream *stream);
    /* 37 */ void(VYN_STDCALL *stream_play)(vyn_stream *stream);
    /* 38 */ void(VYN_STDCALL *stream_stop)(vyn_stream *stream);
    /* 39 */ vyn_hresult(VYN_STDCALL *stream_volume)(vyn_stream *stream, int32_t volume);
    /* 40 */ vyn_hresult(VYN_STDCALL *stream_pan)(vyn_stream *stream, int32_t pan);
    /* 41 */ vyn_hresult(VYN_STDCALL *stream_pitch)(vyn_stream *stream, int32_t pitch);
    /* 42 */ void(VYN_STDCALL *stream_switch)(vyn_stream *stream, uint32_t switches);
    /* 43 */ void(VYN_STDCALL *stream_request_open)(vyn_stream *stream, const char *file,
                                                    const char *plugin, uint32_t buffer_ms,
                                                    uint32_t pcm_index, uint32_t switches);
    /* 44 */ void(VYN_STDCALL *stream_request_close)(vyn_stream *stream);
    /* 45 */ uint32_t(VYN_STDCALL *stream_is_open)(vyn_stream *stream);
    /* 46 */ uint32_t(VYN_STDCALL *stream_is_stopped)(vyn_stream *stream);
    /* 47 */ uint32_t(VYN_STDCALL *file_track_count)(vyn_instance *inst, const char *file,
                                                     const char *plugin);
    /* 48 */ uint32_t(VYN_STDCALL *file_text_count)(vyn_instance *inst, const char *file,
                                                    const char *plugin, uint32_t pcm_index);
    /* 49 */ uint32_t(VYN_STDCALL *file_text)(vyn_instance *inst, const char *file,
                                              const char *plugin, uint32_t pcm_index,
                                              int32_t text_index, char *buffer, uint32_t size);
    /* 50 */ uint32_t(VYN_STDCALL *file_text_cset)(vyn_instance *inst, const char *file,
                                                   const char *plugin, uint32_t pcm_index,
                                                   int32_t text_index, char *buffer,
                                                   uint32_t size);
    /* 51 */ uint32_t(VYN_STDCALL *plugin_credit)(vyn_instance *inst, const char *plugin,
                                                  char *buffer, uint32_t size);
    /* 52 */ uint32_t(VYN_STDCALL *decode_to_wave)(vyn_instance *inst, const char *file,
                                                   const char *plugin, uint32_t pcm_index,
                                                   uint32_t switches, uint32_t loop,
                                                   const char *output, vyn_lengthproc length,
                                                   vyn_progressproc progress);
    /* 53 */ qv_status(VYN_STDCALL *stream_seek)(vyn_stream *stream, uint64_t frame);
    /* 54 */ uint64_t(VYN_STDCALL *stream_tell)(vyn_stream *stream);
    /* 55 */ qv_status(VYN_STDCALL *stream_seek_sec)(vyn_stream *stream, float seconds);
    /* 56 */ double(VYN_STDCALL *stream_tell_sec)(vyn_stream *stream);
    /* 57 */ qv_status(VYN_STDCALL *stream_set_end)(vyn_stream *stream, uint64_t frame);
    /* 58 */ qv_status(VYN_STDCALL *stream_set_end_sec)(vyn_stream *stream, float seconds);
    /* 59 */ qv_status(VYN_STDCALL *stream_set_loop)(vyn_stream *stream, uint64_t begin,
                                                     uint64_t end);
    /* 60 */ qv_status(VYN_STDCALL *stream_set_loop_sec)(vyn_stream *stream, float begin,
                                                         float end);
    /* 61 */ uint32_t(VYN_STDCALL *file_text_lang)(vyn_instance *inst, const char *file,
                                                   const char *plugin, uint32_t pcm_index,
                                                   int32_t text_index, char *buffer,
                                                   uint32_t size);
    /* 62 */ uint32_t(VYN_STDCALL *file_text_cset2)(vyn_instance *inst, const char *file,
                                                    const char *plugin, uint32_t pcm_index,
                                                    int32_t text_index, char *buffer,
                                                    uint32_t size);
    /* 63 */ uint32_t(VYN_STDCALL *stream_get_info)(vyn_stream *stream, void *buffer,
                                                    uint32_t size);
    /* 64 */ vyn_hresult(VYN_STDCALL *stream_probe)(vyn_stream *stream, const char *file,
                                                    const char *plugin, uint32_t buffer_ms,
                                                    uint32_t pcm_index, uint32_t switches,
                                                    qv_info *info, uint32_t info_size);
    /* 65 */ void(VYN_STDCALL *file_enum_texts)(vyn_instance *inst, const char *file,
                                                const char *plugin, uint32_t pcm_index,
                                                int32_t selector, qv_textproc proc);
} vyn_api;

/* The table stands at the very start of every instance. */
static inline const vyn_api *vyn_api_of(vyn_instance *inst) { return (const vyn_api *)inst; }

/* The three exports. */
VYN_EXPORT uint32_t VYN_STDCALL vyn_version(void);
/* user is passed back unchanged as the first argument of every callback, including the calls that
   plug-ins make through the instance's service block. A null entry in the record is replaced
   following the memory-pair and seven-file-callback rule shown in resolve_callbacks. */
VYN_EXPORT vyn_instance *VYN_STDCALL vyn_const_utl(void *user, const vyn_utl *utl, uint32_t size);
/* Takes only the memory pair; a null alloc or a null free makes both come from the C runtime heap,
   and user reaches each memory call first. */
VYN_EXPORT vyn_instance *VYN_STDCALL vyn_const(void *user, vyn_alloc_fn alloc, vyn_free_fn free);

VYN_EXTERN_C_END

#endif

/* The decoder plug-in contract: what the library hands a plug-in and what it
 * expects back. Included by the library and by every plug-in. Plain C. */
#ifndef QV_PLUGIN_H
#define QV_PLUGIN_H

#include <stdint.h>

#include "vyn_abi.h"

VYN_EXTERN_C_BEGIN

/* PCM description at the head of every decoder instance; 20 bytes, no gaps. */
typedef struct qv_info {
    uint8_t channels;         /* 1 or 2, interleaved */
    uint8_t bytes_per_sample; /* 1 = 8-bit unsigned, 2 = 16-bit signed little-endian */
    uint8_t caps;             /* qv_caps bits */
    uint8_t version;          /* 1 = all 20 bytes valid, else only the first 12 */
    uint32_t rate;            /* Hz */
    uint32_t length;          /* frames, 0 = not reported */
    uint32_t loop_begin;      /* frames (version 1 only) */
    uint32_t loop_end;        /* frames, 0 = no loop (version 1 only) */
} qv_info;

#ifdef __cplusplus
static_assert(sizeof(qv_info) == 20, "qv_info is 20 bytes");
#else
_Static_assert(sizeof(qv_info) == 20, "qv_info is 20 bytes");
#endif

/* qv_caps: which optional position functions an instance honours. */
enum {
    qv_cap_base = 0x01,
    qv_cap_getpos = 0x02,
    qv_cap_setpos = 0x04,
    qv_cap_setend = 0x08,
    qv_cap_setloop = 0x10
};

/* Result of qv_setpos, qv_setend and qv_setloop (and of the library's position entries). */
typedef int32_t qv_status;
enum {
    qv_status_done = 0,
    qv_status_approximate = 1,
    qv_status_bad = 2,
    qv_status_not_offered = 3 /* given by the library only */
};

/* Text selector: 0 or more = every text (or the text with that index),
 * negative = one kind, below -8 = nothing. */
typedef int32_t qv_textsel;
enum {
    qv_text_title = -1,
    qv_text_copyright = -2,
    qv_text_product = -3,
    qv_text_artist = -4,
    qv_text_date = -5,
    qv_text_none = -6,
    qv_text_genre = -7,
    qv_text_subject = -8
};

/* Open mode bits of the file service. */
enum {
    qv_open_read = 1,
    qv_open_write = 2,
    qv_open_readwrite = 3,
    qv_open_create = 0x04,
    qv_open_exclusive = 0x08,
    qv_open_append = 0x10
};

/* Text callback: user value, text, language code (or null), character-set name
 * (or null). Nonzero goes on, 0 stops. */
typedef int32_t(VYN_STDCALL *qv_textproc)(void *user, const char *text, const char *lang,
                                          const char *cset);

/* The library's service block: every file and memory operation of a plug-in
 * goes through it. Each entry takes the block itself first. */
typedef struct qv_fileio qv_fileio;
struct qv_fileio {
    void *(VYN_STDCALL *alloc)(qv_fileio *io, uint32_t size);
    void(VYN_STDCALL *free)(qv_fileio *io, void *block);
    int32_t(VYN_STDCALL *open)(qv_fileio *io, const char *path, uint32_t mode);
    int32_t(VYN_STDCALL *invalid)(qv_fileio *io);
    int32_t(VYN_STDCALL *isinvalid)(qv_fileio *io, int32_t handle);
    void(VYN_STDCALL *close)(qv_fileio *io, int32_t handle);
    int64_t(VYN_STDCALL *seek)(qv_fileio *io, int32_t handle, int64_t offset, uint32_t origin);
    int64_t(VYN_STDCALL *read)(qv_fileio *io, int32_t handle, void *buffer, uint64_t size);
    int64_t(VYN_STDCALL *write)(qv_fileio *io, int32_t handle, const void *buffer, uint64_t size);
};

/* A decoder instance: begins with a qv_info; the rest belongs to the plug-in. */
typedef struct qv_instance qv_instance;

/* The eighteen plug-in functions, as the library looks them up by name. */
typedef uint32_t(VYN_STDCALL *qv_version_fn)(void);
typedef const char *(VYN_STDCALL *qv_credit_fn)(void);
typedef uint32_t(VYN_STDCALL *qv_pcmcount_fn)(qv_fileio *io, const char *path);
typedef uint32_t(VYN_STDCALL *qv_pcmtextcount_fn)(qv_fileio *io, const char *path,
                                                  uint32_t pcm_index);
typedef int32_t(VYN_STDCALL *qv_pcmtext_fn)(qv_fileio *io, const char *path, uint32_t pcm_index,
                                            qv_textsel text_index, char *buffer, uint32_t max);
typedef qv_pcmtext_fn qv_pcmtextlang_fn;
typedef qv_pcmtext_fn qv_pcmtextcset_fn;
typedef qv_pcmtext_fn qv_pcmtextcs_fn;
typedef void(VYN_STDCALL *qv_enumpcmtext_fn)(qv_fileio *io, const char *path, uint32_t pcm_index,
                                             qv_textsel selector, qv_textproc proc, void *user);
typedef qv_instance *(VYN_STDCALL *qv_open_fn)(qv_fileio *io, uint32_t loop, const char *path,
                                               uint32_t pcm_index, uint32_t switches);
typedef uint32_t(VYN_STDCALL *qv_decode_fn)(qv_fileio *io, qv_instance *inst, void *buffer,
                                            uint32_t size);
typedef uint32_t(VYN_STDCALL *qv_isend_fn)(qv_fileio *io, qv_instance *inst);
typedef void(VYN_STDCALL *qv_close_fn)(qv_fileio *io, qv_instance *inst);
typedef uint32_t(VYN_STDCALL *qv_switch_fn)(qv_fileio *io, qv_instance *inst, uint32_t switches);
typedef qv_status(VYN_STDCALL *qv_setpos_fn)(qv_fileio *io, qv_instance *inst, uint64_t frame);
typedef uint64_t(VYN_STDCALL *qv_getpos_fn)(qv_fileio *io, qv_instance *inst);
typedef qv_status(VYN_STDCALL *qv_setend_fn)(qv_fileio *io, qv_instance *inst, uint64_t frame);
typedef qv_status(VYN_STDCALL *qv_setloop_fn)(qv_fileio *io, qv_instance *inst, uint64_t begin,
                                              uint64_t end);

/* Prototypes for a plug-in's own definitions, so that each export is checked
 * against its type. A plug-in defines QV_PLUGIN_EXPORTS before including. */
#ifdef QV_PLUGIN_EXPORTS
#define QV_EXPORT VYN_EXPORT
QV_EXPORT uint32_t VYN_STDCALL qv_version(void);
QV_EXPORT const char *VYN_STDCALL qv_credit(void);
QV_EXPORT uint32_t VYN_STDCALL qv_pcmcount(qv_fileio *io, const char *path);
QV_EXPORT uint32_t VYN_STDCALL qv_pcmtextcount(qv_fileio *io, const char *path,
                                               uint32_t pcm_index);
QV_EXPORT int32_t VYN_STDCALL qv_pcmtext(qv_fileio *io, const char *path, uint32_t pcm_index,
                                         qv_textsel text_index, char *buffer, uint32_t max);
QV_EXPORT int32_t VYN_STDCALL qv_pcmtextlang(qv_fileio *io, const char *path, uint32_t pcm_index,
                                             qv_textsel text_index, char *buffer, uint32_t max);
QV_EXPORT int32_t VYN_STDCALL qv_pcmtextcset(qv_fileio *io, const char *path, uint32_t pcm_index,
                                             qv_textsel text_index, char *buffer, uint32_t max);
QV_EXPORT int32_t VYN_STDCALL qv_pcmtextcs(qv_fileio *io, const char *path, uint32_t pcm_index,
                                           qv_textsel text_index, char *buffer, uint32_t max);
QV_EXPORT void VYN_STDCALL qv_enumpcmtext(qv_fileio *io, const char *path, uint32_t pcm_index,
                                          qv_textsel selector, qv_textproc proc, void *user);
QV_EXPORT qv_instance *VYN_STDCALL qv_open(qv_fileio *io, uint32_t loop, const char *path,
                                           uint32_t pcm_index, uint32_t switches);
QV_EXPORT uint32_t VYN_STDCALL qv_decode(qv_fileio *io, qv_instance *inst, void *buffer,
                                         uint32_t size);
QV_EXPORT uint32_t VYN_STDCALL qv_isend(qv_fileio *io, qv_instance *inst);
QV_EXPORT void VYN_STDCALL qv_close(qv_fileio *io, qv_instance *inst);
QV_EXPORT uint32_t VYN_STDCALL qv_switch(qv_fileio *io, qv_instance *inst, uint32_t switches);
QV_EXPORT qv_status VYN_STDCALL qv_setpos(qv_fileio *io, qv_instance *inst, uint64_t frame);
QV_EXPORT uint64_t VYN_STDCALL qv_getpos(qv_fileio *io, qv_instance *inst);
QV_EXPORT qv_status VYN_STDCALL qv_setend(qv_fileio *io, qv_instance *inst, uint64_t frame);
QV_EXPORT qv_status VYN_STDCALL qv_setloop(qv_fileio *io, qv_instance *inst, uint64_t begin,
                                           uint64_t end);
#endif

VYN_EXTERN_C_END

#endif

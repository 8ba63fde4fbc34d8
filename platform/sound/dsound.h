// The sound output layer: devices and secondary buffers with DirectSound's
// interface and semantics, mixed in software and handed to ALSA or to the
// "Null Output" device. Results are HRESULT values (0 = success).
#pragma once

#include <cstdint>

namespace platform {

struct Semaphore;

using HResult = int32_t;

constexpr HResult DS_OK = 0;
constexpr HResult DSERR_INVALIDPARAM = static_cast<HResult>(0x80070057u);
constexpr HResult DSERR_INVALIDCALL = static_cast<HResult>(0x88780032u);
constexpr HResult DSERR_GENERIC = static_cast<HResult>(0x80004005u);
constexpr HResult DSERR_OUTOFMEMORY = static_cast<HResult>(0x8007000Eu);
constexpr HResult DSERR_NODRIVER = static_cast<HResult>(0x88780078u);
constexpr HResult DSERR_BADFORMAT = static_cast<HResult>(0x88780064u);
constexpr HResult DSERR_BUFFERLOST = static_cast<HResult>(0x88780096u);

// Buffer description flags.
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr uint32_t DSBCAPS_STATIC = 0x00000002;
constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x00000040;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr uint32_t DSBCAPS_LOCDEFER = 0x00040000;
// This layer's own: a stream buffer, which plays only what was written to it
// since it last played there (sound_buffer.h).
constexpr uint32_t DSBCAPS_STREAMED = 0x80000000;

// Play flags, lock flags and status bits.
constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;
constexpr uint32_t DSBPLAY_TERMINATEBY_TIME = 0x00000008;
constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x00000002;
constexpr uint32_t DSBSTATUS_PLAYING = 0x00000001;
constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr uint32_t DSBSTATUS_LOOPING = 0x00000004;
constexpr uint32_t DSBSTATUS_TERMINATED = 0x00000020;
// This layer's own: a stream buffer has played everything written to it.
constexpr uint32_t DSBSTATUS_DRAINED = 0x00010000;

// Position notifications: offsets that stand for an event rather than a place.
constexpr uint32_t DSBPN_OFFSETSTOP = 0xFFFFFFFF;
// This layer's own: a stream buffer has played everything written to it.
constexpr uint32_t DSBPN_OFFSETDRAINED = 0xFFFFFFFE;

// Levels and frequency limits.
constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_RIGHT = 10000;
constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0;  // SetFrequency: the data's own rate
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 100000;

constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;

constexpr int32_t WAVE_MAPPER = -1;
constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WaveFormat {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t samples_per_sec;
    uint32_t avg_bytes_per_sec;
    uint16_t block_align;
    uint16_t bits_per_sample;
    uint16_t extra_size;
};

struct BufferDesc {
    uint32_t size;   // 36: the record's size in the library's interface
    uint32_t flags;  // DSBCAPS_ bits
    uint32_t buffer_bytes;
    uint32_t reserved;
    const WaveFormat *format;  // null for the primary buffer
};

// One position notification: `event` is released when the play cursor
// reaches `offset` (a byte of the buffer), when the buffer stops
// (DSBPN_OFFSETSTOP) or when a stream buffer drains (DSBPN_OFFSETDRAINED).
struct PositionNotify {
    uint32_t offset;
    Semaphore *event;
};

// Identifies one output device; the default device has none (null pointer).
struct DeviceGuid {
    uint8_t bytes[16];
};

class SoundBuffer {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual HResult Lock(uint32_t offset, uint32_t bytes, void **first, uint32_t *first_bytes,
                         void **second, uint32_t *second_bytes, uint32_t flags) = 0;
    virtual HResult Unlock(void *first, uint32_t first_bytes, void *second,
                           uint32_t second_bytes) = 0;
    virtual HResult Play(uint32_t reserved1, uint32_t priority, uint32_t flags) = 0;
    virtual HResult Stop() = 0;
    virtual HResult GetCurrentPosition(uint32_t *play, uint32_t *write) = 0;
    virtual HResult SetCurrentPosition(uint32_t position) = 0;
    virtual HResult GetStatus(uint32_t *status) = 0;
    virtual HResult SetVolume(int32_t volume) = 0;
    virtual HResult GetVolume(int32_t *volume) = 0;
    virtual HResult SetPan(int32_t pan) = 0;
    virtual HResult GetPan(int32_t *pan) = 0;
    virtual HResult SetFrequency(uint32_t frequency) = 0;
    virtual HResult GetFrequency(uint32_t *frequency) = 0;
    // Primary buffer only: the device's mixing format.
    virtual HResult SetFormat(const WaveFormat *format) = 0;
    virtual HResult GetFormat(WaveFormat *format) = 0;
    // IDirectSoundNotify's one call, here on the buffer: replaces the
    // buffer's notifications (none with a count of 0). Only a stream buffer
    // offers them (at most 32), and only while it is stopped; any other
    // buffer answers DSERR_INVALIDCALL. The events must outlive the buffer or
    // the next call.
    virtual HResult SetNotificationPositions(uint32_t count, const PositionNotify *positions) {
        (void)count;
        (void)positions;
        return DSERR_INVALIDCALL;
    }

protected:
    virtual ~SoundBuffer() = default;
};

class SoundDevice {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual HResult SetCooperativeLevel(void *window, uint32_t level) = 0;
    virtual HResult CreateSoundBuffer(const BufferDesc *desc, SoundBuffer **buffer,
                                      void *outer) = 0;
    virtual HResult DuplicateSoundBuffer(SoundBuffer *original, SoundBuffer **duplicate) = 0;

protected:
    virtual ~SoundDevice() = default;
};

// DirectSoundEnumerateA: calls back with (guid or null, description, module,
// context) for the default device, each ALSA output and "Null Output", in that
// order, until the callback returns false.
using EnumCallback = bool (*)(const DeviceGuid *guid, const char *description,
                              const char *module, void *context);
HResult DirectSoundEnumerateA(EnumCallback callback, void *context);
// DirectSoundCreate: null guid = the default device.
HResult DirectSoundCreate(const DeviceGuid *guid, SoundDevice **device, void *outer);

// WinMM's output device names (product names of at most 31 characters).
struct WaveOutCaps {
    char product_name[32];
};
uint32_t waveOutGetNumDevs();
// id WAVE_MAPPER (-1) gives "Default Output"; 0 on success.
uint32_t waveOutGetDevCapsA(int32_t id, WaveOutCaps *caps);

// The window the system would pick when the client gives none.
void *GetForegroundWindow();
void *GetDesktopWindow();

}  // namespace platform

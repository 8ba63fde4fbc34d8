// Static sounds: a whole PCM item decoded into one buffer and played from
// memory, and pause_all over every sound and stream of an instance.
#include <cstring>

#include "instance.h"
#include "levels.h"
#include "loaded_plugin.h"
#include "locks.h"
#include "object.h"
#include "pcm_format.h"
#include "slots.h"
#include "sound/dsound.h"
#include "stream.h"

// A sound holds nothing beyond the members every object begins with.
struct vyn_sound : vyn_object {};

namespace {

// Answer of sound_status when the sound has no owner, cannot play or the device's status query
// fails. status_bits sets only 0x01 to 0x08, so 0x10 never mixes with a real status.
constexpr uint32_t kNoStatus = 0x10;
// The frequency, pan and volume controls let a static buffer's pitch, pan and volume change after
// creation. Global focus keeps it audible when the application loses focus, and deferred location
// leaves the choice of hardware or software memory until play.
constexpr uint32_t kSoundBufferFlags = platform::DSBCAPS_CTRLFREQUENCY |
                                       platform::DSBCAPS_CTRLPAN | platform::DSBCAPS_CTRLVOLUME |
                                       platform::DSBCAPS_GLOBALFOCUS | platform::DSBCAPS_LOCDEFER;

// Every public slot checks this before touching `owner`, because the API lock it takes belongs to
// the owner; a null sound or one without an owner is refused.
bool has_owner(const vyn_sound *sound) { return sound != nullptr && sound->owner != nullptr; }

// A sound can play only while the instance's device is open and its own buffer was made; position,
// play and status all check this before calling the buffer.
bool playable(const vyn_instance *inst, const vyn_object *object) {
    return inst->dev_open != 0 && object->buffer != nullptr;
}

// The object is zero-filled before its fields are set, so `buffer` starts null and `playing` and
// `paused` start at 0; 0x4000 is the starting volume. It is linked into the instance's list at
// once, which is how pause_all finds it. An allocation failure returns null before anything is
// linked.
vyn_sound *new_sound(vyn_instance *inst) {
    auto *sound = static_cast<vyn_sound *>(instance_alloc(inst, sizeof(vyn_sound)));
    if (sound == nullptr) return nullptr;
    std::memset(static_cast<void *>(sound), 0, sizeof *sound);
    sound->owner = inst;
    sound->kind = kKindSound;
    sound->volume = 0x4000;
    list_append(inst, sound);
    return sound;
}

// Objects of any other kind are left untouched. The sound leaves the list before its buffer is
// stopped and released under the DirectSound lock. A sound whose buffer was never made is just
// unlinked and freed, which the failure paths of load and duplicate rely on.
void release_sound(vyn_instance *inst, vyn_object *object) {
    if (object->kind != kKindSound) return;
    list_unlink(inst, object);
    if (object->buffer != nullptr) {
        DsLock hold(inst);
        object->buffer->Stop();
        object->buffer->Release();
    }
    instance_free(inst, object);
}

// Decodes the whole item into the locked buffer: the second piece only when
// the first came back full.
void decode_into(vyn_instance *inst, platform::SoundBuffer *buffer, qv_decode_fn decode,
                 qv_instance *decoder) {
    void *first = nullptr;
    void *second = nullptr;
    uint32_t first_bytes = 0;
    uint32_t second_bytes = 0;
    // Even with the whole-buffer flag the lock can come back as two pieces; if locking fails
    // nothing is decoded and the caller is not told.
    if (buffer->Lock(0, 0, &first, &first_bytes, &second, &second_bytes,
                     platform::DSBLOCK_ENTIREBUFFER) != platform::DS_OK)
        return;
    uint32_t first_got = 0;
    uint32_t second_got = 0;
    if (first != nullptr && first_bytes > 0)
        first_got = decode(&inst->fileio, decoder, first, first_bytes);
    if (first_got == first_bytes && second != nullptr && second_bytes > 0)
        second_got = decode(&inst->fileio, decoder, second, second_bytes);
    // The unlock reports the bytes actually decoded into each piece, not the sizes that were
    // locked.
    buffer->Unlock(first, first_got, second, second_got);
}

// Makes the sound's buffer for the decoder's format and decodes into it.
bool fill_sound(vyn_instance *inst, vyn_sound *sound, const qv_info &info, qv_decode_fn decode,
                qv_instance *decoder) {
    // align is the bytes of one frame: 2 channels of 2-byte samples give 4.
    const uint32_t align = info.channels * info.bytes_per_sample;
    // A size beyond 32 bits cannot be described; such an item is refused.
    const uint64_t bytes = uint64_t{info.length} * align;
    // For example, 0x40000000 frames of 4-byte stereo make 0x100000000 bytes, one more than
    // UINT32_MAX, so the item is refused.
    if (bytes > UINT32_MAX) return false;
    // Average bytes per second is frame bytes times rate, 4 × 44100 = 176400 for 16-bit stereo at
    // 44.1 kHz, and bits per sample is the sample width times 8.
    const platform::WaveFormat format{platform::WAVE_FORMAT_PCM,
                                      info.channels,
                                      info.rate,
                                      align * info.rate,
                                      static_cast<uint16_t>(align),
                                      static_cast<uint16_t>(info.bytes_per_sample * 8),
                                      0};
    // The buffer is exactly the item's size, so the whole item sits in memory; 36 is the size the
    // description declares for itself.
    const platform::BufferDesc desc{36, kSoundBufferFlags, static_cast<uint32_t>(bytes), 0,
                                    &format};
    // The DirectSound lock is held from creation through decoding, so the device stays as found
    // while the buffer is made and filled.
    DsLock hold(inst);
    if (inst->dsound->CreateSoundBuffer(&desc, &sound->buffer, nullptr) != platform::DS_OK) {
        // Resetting the out pointer keeps release_sound from releasing whatever a failed creation
        // left there.
        sound->buffer = nullptr;
        return false;
    }
    // Frame size and frame count are what apply_position scales a position by; base_rate is what
    // duplicate_sound copies, and ds_frequency starts at the item's own rate.
    sound->block_align = static_cast<uint16_t>(align);
    sound->frames = info.length;
    sound->base_rate = info.rate;
    sound->ds_frequency = info.rate;
    decode_into(inst, sound->buffer, decode, decoder);
    return true;
}

vyn_sound *load_sound(vyn_instance *inst, const char *file, const char *plugin,
                      uint32_t pcm_index, uint32_t switches) {
    // A closed device is refused before the plug-in is even loaded.
    if (inst->dev_open == 0) return nullptr;
    // The plug-in stays loaded only for this call. Each lookup runs only when the one before it
    // succeeded, so a null close means any of the three is missing.
    const LoadedPlugin loaded(plugin, file);
    if (!loaded.loaded()) return nullptr;
    const auto open = loaded.function<qv_open_fn>("qv_open");
    const auto decode = open != nullptr ? loaded.function<qv_decode_fn>("qv_decode") : nullptr;
    const auto close = decode != nullptr ? loaded.function<qv_close_fn>("qv_close") : nullptr;
    if (close == nullptr) return nullptr;
    // The sound is made before the decoder opens, so every later failure hands it to
    // release_sound.
    vyn_sound *sound = new_sound(inst);
    if (sound == nullptr) return nullptr;
    // Loop points stored in the file are not honoured (loop 0).
    qv_instance *decoder = open(&inst->fileio, 0, file, pcm_index, switches);
    if (decoder == nullptr) {
        release_sound(inst, sound);
        return nullptr;
    }
    // The decoder object begins with its qv_info, as decoder_info also reads it; the copy keeps
    // the values usable after the decoder is closed.
    const qv_info info = *reinterpret_cast<const qv_info *>(decoder);
    // An empty item, or a format pcm_format_ok rejects, never reaches fill_sound, since && stops
    // at the first false.
    const bool made = info.length != 0 && pcm_format_ok(info) &&
                      fill_sound(inst, sound, info, decode, decoder);
    // The decoder is closed on success and failure alike, before the plug-in is unloaded at the
    // end of this scope.
    close(&inst->fileio, decoder);
    if (!made) {
        release_sound(inst, sound);
        return nullptr;
    }
    return sound;
}

vyn_sound *duplicate_sound(vyn_instance *inst, const vyn_sound *source) {
    if (!playable(inst, source)) return nullptr;
    vyn_sound *copy = new_sound(inst);
    if (copy == nullptr) return nullptr;
    platform::HResult result;
    {
        DsLock hold(inst);
        // The duplicate shares the source's sample memory, so nothing is decoded again and it
        // plays the same data.
        result = inst->dsound->DuplicateSoundBuffer(source->buffer, &copy->buffer);
    }
    if (result != platform::DS_OK) {
        copy->buffer = nullptr;
        release_sound(inst, copy);
        return nullptr;
    }
    copy->block_align = source->block_align;
    copy->frames = source->frames;
    copy->base_rate = source->base_rate;
    // The copy's frequency starts at the source's base rate, not at whatever pitch the source was
    // given.
    copy->ds_frequency = source->base_rate;
    return copy;
}

// Device status flags map to this library's own bits: 0x01 playing, 0x02 looping, 0x04 terminated,
// 0x08 buffer lost. A buffer that is playing and looping gives 0x03.
uint32_t status_bits(uint32_t status) {
    uint32_t bits = 0;
    if ((status & platform::DSBSTATUS_PLAYING) != 0) bits |= 0x01;
    if ((status & platform::DSBSTATUS_LOOPING) != 0) bits |= 0x02;
    if ((status & platform::DSBSTATUS_TERMINATED) != 0) bits |= 0x04;
    if ((status & platform::DSBSTATUS_BUFFERLOST) != 0) bits |= 0x08;
    return bits;
}

// pause_all's step for one object; the caller holds what the object needs.
void pause_object(vyn_object *object, int32_t pause) {
    // Pausing stops only an object that is playing and not yet paused, so a second pause does
    // nothing. Resuming clears `paused` and plays again with the saved flags only while `playing`
    // is still set. Because Stop keeps the play cursor, play continues from where it stopped. An
    // object stopped while paused is unpaused without restarting.
    if (pause != 0) {
        if (object->playing == 0 || object->paused != 0) return;
        object->paused = 1;
        if (object->buffer != nullptr) object->buffer->Stop();
    } else if (object->paused != 0) {
        object->paused = 0;
        if (object->playing != 0 && object->buffer != nullptr)
            object->buffer->Play(0, 0, object->play_flags);
    }
}

}  // namespace

// The sound's own owner is used, and release_sound ignores objects that are not sounds.
void release_sound_locked(vyn_object *sound) { release_sound(sound->owner, sound); }

vyn_hresult apply_position(vyn_instance *inst, vyn_object *object, uint32_t position) {
    if (!playable(inst, object)) return VYN_DSERR_INVALIDCALL;
    // Positions run from 0 to 0x4000 across the item, and larger ones are clamped to the end. With
    // 1000 frames of 4 bytes, 0x2000 gives (0x2000 × 1000) >> 14 = 500 frames, offset 2000; 0x4000
    // gives 1000 frames, offset 4000.
    const uint64_t fraction = position < 0x4000 ? position : 0x4000;
    const uint64_t frame = (fraction * object->frames) >> 14;
    const auto offset = static_cast<uint32_t>(frame * object->block_align);
    DsLock hold(inst);
    return object->buffer->SetCurrentPosition(offset);
}

void VYN_STDCALL pause_all(vyn_instance *inst, int32_t pause) {
    if (inst == nullptr) return;
    ApiLock hold(inst);
    // Every object that is not a sound is taken as a stream. Its locks follow the stream order,
    // state then buffer, under the API lock held here.
    for (vyn_object *object = inst->first; object != nullptr; object = object->next) {
        if (object->kind == kKindSound) {
            pause_object(object, pause);
            continue;
        }
        // A stream's flags under its state lock, its buffer under its buffer lock.
        auto *stream = static_cast<vyn_stream *>(object);
        lock_state(stream);
        {
            // The buffer lock holds nothing when the stream has no buffer, and pause_object still
            // updates its flags then.
            const BufferLock buffer(stream);
            pause_object(object, pause);
        }
        unlock_state(stream);
    }
}

vyn_sound *VYN_STDCALL sound_load(vyn_instance *inst, const char *file, const char *plugin,
                                  uint32_t pcm_index, uint32_t switches) {
    if (inst == nullptr) return nullptr;
    ApiLock hold(inst);
    return load_sound(inst, file, plugin, pcm_index, switches);
}

vyn_sound *VYN_STDCALL sound_duplicate(vyn_sound *sound) {
    if (!has_owner(sound)) return nullptr;
    ApiLock hold(sound->owner);
    return duplicate_sound(sound->owner, sound);
}

void VYN_STDCALL sound_release(vyn_sound *sound) {
    if (!has_owner(sound)) return;
    vyn_instance *inst = sound->owner;
    ApiLock hold(inst);
    release_sound(inst, sound);
}

vyn_hresult VYN_STDCALL sound_play(vyn_sound *sound, uint32_t loop) {
    if (!has_owner(sound)) return VYN_E_INVALIDARG;
    vyn_instance *inst = sound->owner;
    ApiLock hold(inst);
    if (!playable(inst, sound)) return VYN_DSERR_INVALIDCALL;
    // Only bit 0 of loop selects looping, so 2 plays once; terminate-by-time is set in every case.
    uint32_t flags = platform::DSBPLAY_TERMINATEBY_TIME;
    if ((loop & 1) != 0) flags |= platform::DSBPLAY_LOOPING;
    platform::HResult result;
    {
        DsLock ds(inst);
        result = sound->buffer->Play(0, 0, flags);
    }
    // The flags are stored for pause_all's resume, which replays in the same looping mode.
    sound->play_flags = flags;
    sound->playing = 1;
    return result;
}

void VYN_STDCALL sound_stop(vyn_sound *sound) {
    if (!has_owner(sound)) return;
    vyn_instance *inst = sound->owner;
    ApiLock hold(inst);
    // Without a buffer, `playing` is left as it is.
    if (sound->buffer == nullptr) return;
    // Clearing `playing` first means a later resume in pause_all does not restart this sound.
    sound->playing = 0;
    DsLock ds(inst);
    sound->buffer->Stop();
}

vyn_hresult VYN_STDCALL sound_volume(vyn_sound *sound, int32_t volume) {
    if (!has_owner(sound)) return VYN_E_INVALIDARG;
    ApiLock hold(sound->owner);
    // Volume, pan and pitch go to the shared level helpers with the owner; a stream's open uses
    // the same helpers.
    return apply_volume(sound->owner, sound, volume);
}

vyn_hresult VYN_STDCALL sound_pan(vyn_sound *sound, int32_t pan) {
    if (!has_owner(sound)) return VYN_E_INVALIDARG;
    ApiLock hold(sound->owner);
    return apply_pan(sound->owner, sound, pan);
}

vyn_hresult VYN_STDCALL sound_pitch(vyn_sound *sound, int32_t pitch) {
    if (!has_owner(sound)) return VYN_E_INVALIDARG;
    ApiLock hold(sound->owner);
    return apply_pitch(sound->owner, sound, pitch);
}

vyn_hresult VYN_STDCALL sound_seek(vyn_sound *sound, uint32_t position) {
    if (!has_owner(sound)) return VYN_E_INVALIDARG;
    ApiLock hold(sound->owner);
    return apply_position(sound->owner, sound, position);
}

uint32_t VYN_STDCALL sound_status(vyn_sound *sound) {
    if (!has_owner(sound)) return kNoStatus;
    vyn_instance *inst = sound->owner;
    ApiLock hold(inst);
    if (!playable(inst, sound)) return kNoStatus;
    uint32_t status = 0;
    DsLock ds(inst);
    // A failed status query gives kNoStatus rather than partial bits.
    if (sound->buffer->GetStatus(&status) != platform::DS_OK) return kNoStatus;
    return status_bits(status);
}

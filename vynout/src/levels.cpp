// The octave and level tables of an instance, and the appliers that turn a
// client's levels into the output layer's units, sending only what changed.
#include "levels.h"

#include <algorithm>
#include <cmath>

#include "instance.h"
#include "locks.h"
#include "object.h"
#include "sound/dsound.h"

namespace {

// Volume runs from 0 to 0x4000 and pan from -0x4000 to 0x4000; each value is used directly as an
// index into the level table.
constexpr int32_t kFullVolume = 0x4000;
constexpr int32_t kFullPan = 0x4000;
// There are 3072 pitch steps per octave. Octave table entry i holds 2^(i/3072) in units of
// 1/16384, running from 16384 up to 32768.
constexpr int32_t kOctave = 3072;
constexpr uint32_t kMinFrequency = 100;
constexpr uint32_t kMaxFrequency = 100000;

const uint16_t *octave_table(const vyn_instance *inst) { return inst->tables; }
// The level table starts right after the 3073 octave entries inside the same tables array.
const uint16_t *level_table(const vyn_instance *inst) { return inst->tables + kOctaveEntries; }

// Without an open device or a buffer, each applier returns VYN_DSERR_INVALIDCALL and leaves the
// object's stored levels unchanged.
bool can_apply(const vyn_instance *inst, const vyn_object *object) {
    return inst->dev_open != 0 && object->buffer != nullptr;
}

// Frequency in Hz of `base_rate` raised by `pitch` steps of 1/3072 octave, in
// unsigned 32-bit arithmetic: whole octaves by doubling or halving, the rest
// from the octave table.
uint32_t pitched_frequency(const uint16_t *octave, uint32_t base_rate, int32_t pitch) {
    uint32_t f = base_rate;
    if (pitch > 0) {
        while (pitch >= kOctave) {
            f *= 2;
            // Returning as soon as f reaches 100000 keeps f below that value, so f * octave[pitch]
            // (at most 32768) fits in 32 bits.
            if (f >= kMaxFrequency) return kMaxFrequency;
            pitch -= kOctave;
        }
        f = (f * octave[pitch]) >> 14;
    } else if (pitch < 0) {
        while (pitch <= -kOctave) {
            f /= 2;
            if (f <= kMinFrequency) return kMinFrequency;
            pitch += kOctave;
        }
        // A negative remainder indexes from the top of the octave, and the shift by 15 halves the
        // result. Example: base 22050, pitch -1536 gives octave[1536] = 23170, and 22050 * 23170
        // >> 15 = 15591 Hz.
        f = (f * octave[kOctave + pitch]) >> 15;
    }
    return std::clamp(f, kMinFrequency, kMaxFrequency);
}

}  // namespace

void build_tables(vyn_instance *inst) {
    uint16_t *octave = inst->tables;
    octave[0] = 16384;
    for (int i = 1; i < kOctave; ++i)
        octave[i] = static_cast<uint16_t>(std::trunc(16384.0 * std::pow(2.0, i * (1.0 / 3072.0))));
    octave[kOctave] = 32768;

    uint16_t *level = inst->tables + kOctaveEntries;
    level[0] = 0;
    for (int j = 1; j < 16384; ++j) {
        // The level follows a log2 curve over 14 doublings. Example: j = 8192 gives kept = 8192.5
        // and level = trunc(10000 * (1 - 13.00009 / 14)) = 714, and j = 1 gives 0. level[16384] is
        // pinned to 10000.
        const double kept = 1.0 + (16384 - j) * 16383 / 16384.0;
        level[j] = static_cast<uint16_t>(
            std::trunc(10000.0 * (1.0 - std::log(kept) / std::log(2.0) * (1.0 / 14.0))));
    }
    level[16384] = 10000;
}

vyn_hresult apply_volume(vyn_instance *inst, vyn_object *object, int32_t volume) {
    if (!can_apply(inst, object)) return VYN_DSERR_INVALIDCALL;
    volume = std::clamp(volume, 0, kFullVolume);
    // Two checks keep calls to the buffer down. An unchanged client value returns at once. A new
    // value that maps to the same table entry is stored but not sent.
    if (volume == object->volume) return VYN_OK;
    object->volume = static_cast<int16_t>(volume);
    // Full volume 0x4000 sends -level[0] = 0, half volume 0x2000 sends -714, and volume 0 sends
    // -10000.
    const int32_t sent = -level_table(inst)[kFullVolume - volume];
    if (sent == object->ds_volume) return VYN_OK;
    object->ds_volume = static_cast<int16_t>(sent);
    // The DirectSound lock is held only around the buffer call itself.
    DsLock hold(inst);
    return object->buffer->SetVolume(sent);
}

vyn_hresult apply_pan(vyn_instance *inst, vyn_object *object, int32_t pan) {
    if (!can_apply(inst, object)) return VYN_DSERR_INVALIDCALL;
    pan = std::clamp(pan, -kFullPan, kFullPan);
    if (pan == object->pan) return VYN_OK;
    object->pan = static_cast<int16_t>(pan);
    // The pan sign picks the side. Pan 0 sends 0, and pan -0x4000 sends -10000.
    const int32_t sent = pan >= 0 ? level_table(inst)[pan] : -level_table(inst)[-pan];
    if (sent == object->ds_pan) return VYN_OK;
    object->ds_pan = static_cast<int16_t>(sent);
    DsLock hold(inst);
    return object->buffer->SetPan(sent);
}

vyn_hresult apply_pitch(vyn_instance *inst, vyn_object *object, int32_t pitch) {
    if (!can_apply(inst, object)) return VYN_DSERR_INVALIDCALL;
    // Pitch is clamped to the int16_t range because object->pitch stores it; 0x7FFF is ten octaves
    // plus 2047 steps.
    pitch = std::clamp(pitch, -0x8000, 0x7FFF);
    if (pitch == object->pitch) return VYN_OK;
    object->pitch = static_cast<int16_t>(pitch);
    const uint32_t sent = pitched_frequency(octave_table(inst), object->base_rate, pitch);
    if (sent == object->ds_frequency) return VYN_OK;
    object->ds_frequency = sent;
    DsLock hold(inst);
    return object->buffer->SetFrequency(sent);
}

// The members that every sound and stream begins with, so that the object
// list, pause_all and the level appliers handle both kinds alike.
#pragma once

#include <cstdint>

struct vyn_instance;
namespace platform {
class SoundBuffer;
}

enum : uint8_t { kKindSound = 0, kKindStream = 1 };

struct vyn_object {
    vyn_instance *owner;
    uint8_t kind;
    uint8_t playing;
    uint8_t paused;
    vyn_object *prev;
    vyn_object *next;
    platform::SoundBuffer *buffer;
    int16_t volume;
    int16_t ds_volume;
    int16_t pan;
    int16_t ds_pan;
    int16_t pitch;
    uint16_t block_align;
    uint32_t frames;
    uint32_t base_rate;
    uint32_t ds_frequency;
    uint32_t play_flags;
};

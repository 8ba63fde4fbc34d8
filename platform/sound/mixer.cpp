/*
 * Keeps the voices of one device in a doubly linked list and sums them into one period. The client
 * calls attach, detach, start and stop with mutex() held. mix takes that lock itself and mixes
 * each voice into scratch_, collecting the events that are due. It lets go of the lock before it
 * releases those events. cut_ records that a voice was cut off with sound left, and ended_whole
 * reads it.
 */
#include "mixer.h"

#include <algorithm>

#include "system/semaphore.h"

namespace platform {

void Mixer::attach(Voice &voice) {
    voice.prev = last_;
    voice.next = nullptr;
    if (last_ != nullptr)
        last_->next = &voice;
    else
        first_ = &voice;
    last_ = &voice;
    // The step is set at attach for the current rate, and set_rate updates it for voices already
    // listed.
    voice.step = voice_step(voice.frequency_hz, rate_hz_);
}

void Mixer::detach(Voice &voice) {
    // Stopping before unlinking lets a voice with sound left set cut_, and lets a playing voice
    // release its stop events.
    stop(voice);
    if (voice.prev != nullptr)
        voice.prev->next = voice.next;
    else
        first_ = voice.next;
    if (voice.next != nullptr)
        voice.next->prev = voice.prev;
    else
        last_ = voice.prev;
    voice.prev = voice.next = nullptr;
}

void Mixer::start(Voice &voice, bool looping) {
    voice.looping = looping;
    // A voice with no frames never plays, and it does not clear an earlier cut.
    voice.playing = voice.frames > 0;
    if (voice.playing) cut_ = false;
    wake();
}

void Mixer::stop(Voice &voice) {
    if (voice_has_sound_left(voice)) cut_ = true;
    if (voice.playing) signal_voice_stopped(voice);
    voice.playing = false;
}

bool Mixer::ended_whole() const {
    if (cut_) return false;
    for (const Voice *voice = first_; voice != nullptr; voice = voice->next)
        if (voice_has_sound_left(*voice)) return false;
    return true;
}

void Mixer::set_rate(uint32_t rate_hz) {
    rate_hz_ = rate_hz;
    for (Voice *voice = first_; voice != nullptr; voice = voice->next)
        voice->step = voice_step(voice->frequency_hz, rate_hz_);
}

void Mixer::mark_lost() {
    lost_ = true;
    for (Voice *voice = first_; voice != nullptr; voice = voice->next) {
        if (voice->playing) signal_voice_stopped(*voice);
        voice->playing = false;
    }
}

bool Mixer::mix(int16_t *out, uint32_t frames) {
    frames = std::min(frames, kMixChunkFrames);
    std::unique_lock<MixerMutex> hold(mutex_);
    // woken_ is read first, so a voice started and ended between two mixes still counts as
    // sounded.
    const bool sounded = take_woken() || playing();
    due_.count = 0;
    for (Voice *voice = first_; voice != nullptr; voice = voice->next) {
        if (voice->event_count != 0)
            mix_voice_with_events(*voice, scratch_, frames, due_);
        else
            mix_voice(*voice, scratch_, frames);
    }
    if (due_.count == 0) {
        hold.unlock();
    } else {
        // Their buffers wait for this lock before their events may go.
        const std::lock_guard<std::mutex> releasing(releasing_);
        hold.unlock();
        for (uint32_t i = 0; i < due_.count; ++i) semaphore_release(due_.events[i]);
    }
    drain_mix(scratch_, out, frames);
    return sounded;
}

}  // namespace platform

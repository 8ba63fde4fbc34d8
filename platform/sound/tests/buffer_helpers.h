// Secondary buffers on a mixer that a test drives itself, period by period,
// or on a device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sound/dsound.h"
#include "sound/mixer.h"
#include "sound/sound_handles.h"

using platform::BufferPtr;
using platform::DevicePtr;

platform::WaveFormat pcm(uint16_t channels, uint16_t bits, uint32_t rate_hz);

// A test sample that differs for every frame and channel; 8-bit data holds
// its top byte, offset to unsigned.
int16_t ramp(uint32_t frame, uint32_t channel);

// The bytes of `frames` frames of the ramp in the given format.
std::vector<uint8_t> ramp_bytes(const platform::WaveFormat &format, uint32_t frames);

// The ramp sample as the mixer plays it (8-bit data scaled to 16 bits).
int16_t ramp_played(const platform::WaveFormat &format, uint32_t frame, uint32_t channel);

// A buffer on the mixer holding `bytes`, written through Lock and Unlock.
BufferPtr make_buffer(const std::shared_ptr<platform::Mixer> &mixer,
                      const platform::WaveFormat &format, const std::vector<uint8_t> &bytes);

// The same on a device.
BufferPtr buffer_on(platform::SoundDevice *device, const platform::WaveFormat &format,
                    const std::vector<uint8_t> &bytes);

// A stream buffer (DSBCAPS_STREAMED) of `frames` frames of silence, on the
// mixer or on a device.
BufferPtr stream_buffer(const std::shared_ptr<platform::Mixer> &mixer,
                        const platform::WaveFormat &format, uint32_t frames);
BufferPtr stream_buffer_on(platform::SoundDevice *device, const platform::WaveFormat &format,
                           uint32_t frames);

// Writes `bytes` at `offset` and gives Unlock `counted` of them.
platform::HResult write_at(platform::SoundBuffer *buffer, uint32_t offset, const uint8_t *bytes,
                           uint32_t size, uint32_t counted);

// A buffer holding the same stereo 16-bit sample in every frame.
BufferPtr constant_buffer(const std::shared_ptr<platform::Mixer> &mixer, uint32_t rate_hz,
                          int16_t sample, uint32_t frames);

// Mixes `frames` stereo frames, in periods of at most the mixer's chunk.
std::vector<int16_t> mix_frames(platform::Mixer &mixer, uint32_t frames);

uint32_t play_cursor(platform::SoundBuffer *buffer);
uint32_t status_of(platform::SoundBuffer *buffer);

// Waits until `condition` holds, or gives up after seconds: a guard against a
// hang, never a measure of time. Returns whether it holds.
bool wait_until(const std::function<bool()> &condition);
bool wait_until_stopped(platform::SoundBuffer *buffer);

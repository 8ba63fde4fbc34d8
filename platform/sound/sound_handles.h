// Owning handles for a device and its buffers, which are released, not
// deleted.
#pragma once

#include <memory>

#include "dsound.h"

namespace platform {

struct ReleaseBuffer {
    void operator()(SoundBuffer *buffer) const { buffer->Release(); }
};
using BufferPtr = std::unique_ptr<SoundBuffer, ReleaseBuffer>;

struct ReleaseDevice {
    void operator()(SoundDevice *device) const { device->Release(); }
};
using DevicePtr = std::unique_ptr<SoundDevice, ReleaseDevice>;

}  // namespace platform

/*
 * A reference-counted handle that holds a reference on its device from construction to
 * destruction. It forwards format calls to the device, reports its status as playing and looping,
 * and refuses every other buffer call.
 */
#include "primary_buffer.h"

#include "sound_device.h"

namespace platform {

PrimaryBuffer::PrimaryBuffer(Device *device) : device_(device) { device_->AddRef(); }

PrimaryBuffer::~PrimaryBuffer() { device_->Release(); }

// Returns the count after the increment; the count starts at 1 for the creator.
uint32_t PrimaryBuffer::AddRef() { return references_.fetch_add(1) + 1; }

uint32_t PrimaryBuffer::Release() {
    // The call that takes the count to 0 deletes the buffer, whose destructor releases the device;
    // the value returned is a local, not read from the deleted object.
    const uint32_t left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

HResult PrimaryBuffer::SetFormat(const WaveFormat *format) {
    if (format == nullptr) return DSERR_INVALIDPARAM;
    // A format the device refuses returns the device's own result.
    return device_->set_format(*format);
}

HResult PrimaryBuffer::GetFormat(WaveFormat *format) {
    if (format == nullptr) return DSERR_INVALIDPARAM;
    *format = device_->format();
    return DS_OK;
}

// The device mixes for as long as it exists.
HResult PrimaryBuffer::GetStatus(uint32_t *status) {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
    return DS_OK;
}

HResult PrimaryBuffer::Lock(uint32_t, uint32_t, void **, uint32_t *, void **, uint32_t *,
                            uint32_t) {
    return DSERR_INVALIDCALL;
}
HResult PrimaryBuffer::Unlock(void *, uint32_t, void *, uint32_t) { return DSERR_INVALIDCALL; }
HResult PrimaryBuffer::Play(uint32_t, uint32_t, uint32_t) { return DSERR_INVALIDCALL; }
HResult PrimaryBuffer::Stop() { return DSERR_INVALIDCALL; }
HResult PrimaryBuffer::GetCurrentPosition(uint32_t *, uint32_t *) { return DSERR_INVALIDCALL; }
HResult PrimaryBuffer::SetCurrentPosition(uint32_t) { return DSERR_INVALIDCALL; }
HResult PrimaryBuffer::SetVolume(int32_t) { return DSERR_INVALIDCALL; }
HResult PrimaryBuffer::GetVolume(int32_t *) { return DSERR_INVALIDCALL; }
HResult PrimaryBuffer::SetPan(int32_t) { return DSERR_INVALIDCALL; }
HResult PrimaryBuffer::GetPan(int32_t *) { return DSERR_INVALIDCALL; }
HResult PrimaryBuffer::SetFrequency(uint32_t) { return DSERR_INVALIDCALL; }
HResult PrimaryBuffer::GetFrequency(uint32_t *) { return DSERR_INVALIDCALL; }

}  // namespace platform

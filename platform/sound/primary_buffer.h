// The primary buffer: the handle through which a client sets its device's
// format. It keeps its device alive; everything but the format and the status
// is refused with DSERR_INVALIDCALL.
#pragma once

#include <atomic>

#include "dsound.h"

namespace platform {

class Device;

class PrimaryBuffer final : public SoundBuffer {
public:
    explicit PrimaryBuffer(Device *device);

    uint32_t AddRef() override;
    uint32_t Release() override;
    HResult Lock(uint32_t, uint32_t, void **, uint32_t *, void **, uint32_t *, uint32_t) override;
    HResult Unlock(void *, uint32_t, void *, uint32_t) override;
    HResult Play(uint32_t, uint32_t, uint32_t) override;
    HResult Stop() override;
    HResult GetCurrentPosition(uint32_t *, uint32_t *) override;
    HResult SetCurrentPosition(uint32_t) override;
    HResult GetStatus(uint32_t *status) override;
    HResult SetVolume(int32_t) override;
    HResult GetVolume(int32_t *) override;
    HResult SetPan(int32_t) override;
    HResult GetPan(int32_t *) override;
    HResult SetFrequency(uint32_t) override;
    HResult GetFrequency(uint32_t *) override;
    HResult SetFormat(const WaveFormat *format) override;
    HResult GetFormat(WaveFormat *format) override;

private:
    ~PrimaryBuffer() override;

    std::atomic<uint32_t> references_{1};
    Device *const device_;
};

}  // namespace platform

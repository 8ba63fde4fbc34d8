// Opening and closing the instance's output device, and the slots that lend
// the device's interfaces to the client.
#include <cstring>

#include "instance.h"
#include "locks.h"
#include "object.h"
#include "slots.h"
#include "sound/dsound.h"
#include "stream.h"

namespace {

constexpr size_t kNameChars = 32;

// The device a name asks for, local to one open.
struct DeviceSearch {
    char name[kNameChars];
    bool found = false;
    bool has_guid = false;
    platform::DeviceGuid guid{};
};

// As strncpy with a count of 32: padded with NULs, unterminated when full.
void copy_name(char (&to)[kNameChars], const char *from) {
    size_t i = 0;
    for (; i < kNameChars && from[i] != '\0'; ++i) to[i] = from[i];
    for (; i < kNameChars; ++i) to[i] = '\0';
}

bool match_device(const platform::DeviceGuid *guid, const char *description, const char *,
                  void *context) {
    auto *search = static_cast<DeviceSearch *>(context);
    if (std::strncmp(description, search->name, kNameChars) != 0) return true;
    search->found = true;
    search->has_guid = guid != nullptr;
    if (guid != nullptr) search->guid = *guid;
    return false;
}

bool names_mapper(const char *name) {
    platform::WaveOutCaps caps;
    if (platform::waveOutGetDevCapsA(platform::WAVE_MAPPER, &caps) != 0) return false;
    return std::strncmp(name, caps.product_name, kNameChars) == 0;
}

vyn_hresult open_device(vyn_instance *inst, const char *name, uint32_t channels, uint32_t bits,
                        uint32_t rate, void *window, uint32_t coop) {
    close_device(inst);

    DeviceSearch search;
    const bool use_default = name == nullptr || *name == '\0' || names_mapper(name);
    if (!use_default) {
        copy_name(search.name, name);
        if (platform::DirectSoundEnumerateA(match_device, &search) != platform::DS_OK ||
            !search.found)
            return VYN_E_INVALIDARG;
    }
    const platform::DeviceGuid *guid = search.has_guid ? &search.guid : nullptr;
    // Made in a local and published under the DirectSound lock: a stream's
    // worker that opens a file reads the member under that lock alone.
    platform::SoundDevice *device = nullptr;
    const platform::HResult created = platform::DirectSoundCreate(guid, &device, nullptr);
    if (created != platform::DS_OK) return created;
    {
        DsLock hold(inst);
        inst->dsound = device;
    }

    if (window == nullptr) window = platform::GetForegroundWindow();
    if (window == nullptr) window = platform::GetDesktopWindow();
    {
        DsLock hold(inst);
        const platform::HResult result = inst->dsound->SetCooperativeLevel(window, coop);
        if (result != platform::DS_OK) return result;
    }
    {
        const platform::BufferDesc desc{36, platform::DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
        DsLock hold(inst);
        const platform::HResult result =
            inst->dsound->CreateSoundBuffer(&desc, &inst->primary, nullptr);
        if (result != platform::DS_OK) return result;
    }
    if (inst->primary != nullptr) {
        const auto align = static_cast<uint16_t>((channels * bits + 7) / 8);
        const platform::WaveFormat format{platform::WAVE_FORMAT_PCM,
                                          static_cast<uint16_t>(channels),
                                          rate,
                                          align * rate,
                                          align,
                                          static_cast<uint16_t>(bits),
                                          0};
        DsLock hold(inst);
        // A format the device refuses leaves it in its own; the open stands.
        inst->primary->SetFormat(&format);
    }
    inst->dev_open = 1;
    // A stream whose requested open waited for a device tries it now, not a
    // tick later.
    wake_stream_workers(inst);
    return VYN_OK;
}

}  // namespace

void close_device(vyn_instance *inst) {
    inst->dev_open = 0;
    if (inst->primary != nullptr) {
        DsLock hold(inst);
        platform::SoundBuffer *primary = inst->primary;
        inst->primary = nullptr;
        primary->Release();
    }
    if (inst->dsound != nullptr) {
        DsLock hold(inst);
        platform::SoundDevice *device = inst->dsound;
        inst->dsound = nullptr;
        device->Release();
    }
}

vyn_hresult VYN_STDCALL device_open(vyn_instance *inst, const char *name, uint32_t channels,
                                    uint32_t bits, uint32_t rate, void *window, uint32_t coop) {
    if (inst == nullptr) return VYN_E_INVALIDARG;
    ApiLock hold(inst);
    return open_device(inst, name, channels, bits, rate, window, coop);
}

void VYN_STDCALL device_close(vyn_instance *inst) {
    if (inst == nullptr) return;
    ApiLock hold(inst);
    close_device(inst);
}

void *VYN_STDCALL get_dsound(vyn_instance *inst) {
    if (inst == nullptr || inst->dev_open == 0) return nullptr;
    return inst->dsound;
}

void *VYN_STDCALL get_primary(vyn_instance *inst) {
    if (inst == nullptr || inst->dev_open == 0) return nullptr;
    return inst->primary;
}

void *VYN_STDCALL get_buffer(vyn_instance *inst, void *object) {
    if (inst == nullptr || object == nullptr || inst->dev_open == 0) return nullptr;
    return static_cast<vyn_object *>(object)->buffer;
}

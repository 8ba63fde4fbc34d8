// The list of output devices and the device factory: "Default Output" first
// (ALSA's "default" PCM, or the listed device that VYNOUT_DEVICE names), then
// ALSA's output PCMs, then "Null Output". A device's description is its ALSA
// name, which is short and unique.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"
#include "sound_device.h"

namespace platform {
namespace {

constexpr char kDefaultName[] = "Default Output";
constexpr char kNullName[] = "Null Output";
constexpr char kAlsaDefault[] = "default";
// The first four bytes of each GUID guid_of makes; name_of turns away any GUID that does not start
// with them.
constexpr uint8_t kGuidTag[4] = {'V', 'Y', 'N', 'd'};
// Returned by waveOutGetDevCapsA for an id outside the listed devices.
constexpr uint32_t kMmBadDeviceId = 2;
constexpr uint32_t kMmInvalidParam = 11;
// Returned by DirectSoundCreate whenever an outer object is passed.
constexpr HResult kNoAggregation = static_cast<HResult>(0x80040110u);

// Every device name handed out inside a GUID, by number. It only grows, so a
// GUID stays valid for the life of the process.
class GuidRegistry {
public:
    // Searches the names in order and appends an unseen one, so a name keeps its number once
    // given. The number follows the tag in host byte order and the last eight bytes stay zero; the
    // first name registered gets number 0.
    DeviceGuid guid_of(const std::string &name) {
        std::lock_guard<std::mutex> hold(mutex_);
        size_t index = 0;
        while (index < names_.size() && names_[index] != name) ++index;
        if (index == names_.size()) names_.push_back(name);
        DeviceGuid guid{};
        std::memcpy(guid.bytes, kGuidTag, sizeof kGuidTag);
        const auto number = static_cast<uint32_t>(index);
        std::memcpy(guid.bytes + sizeof kGuidTag, &number, sizeof number);
        return guid;
    }

    // The tag is checked before taking the lock; a number past the list, which guid_of never made,
    // gives no name.
    std::optional<std::string> name_of(const DeviceGuid &guid) {
        if (std::memcmp(guid.bytes, kGuidTag, sizeof kGuidTag) != 0) return std::nullopt;
        uint32_t number;
        std::memcpy(&number, guid.bytes + sizeof kGuidTag, sizeof number);
        std::lock_guard<std::mutex> hold(mutex_);
        if (number >= names_.size()) return std::nullopt;
        return names_[number];
    }

private:
    std::mutex mutex_;
    std::vector<std::string> names_;
};

// A function-local static, built once on first use, so every caller shares one list.
GuidRegistry &registry() {
    static GuidRegistry instance;
    return instance;
}

// Queried anew on each call; waveOutGetDevCapsA ids index this list, so id 0 is the first ALSA
// output, not the default device.
std::vector<std::string> listed_devices() {
    std::vector<std::string> names = alsa_output_names();
    names.emplace_back(kNullName);
    return names;
}

// Unset or empty picks ALSA's "default"; "Null Output" or a listed ALSA name is taken as given;
// any other value falls back to "default" without a message.
std::string default_device() {
    const char *chosen = std::getenv("VYNOUT_DEVICE");
    if (chosen == nullptr || *chosen == '\0') return kAlsaDefault;
    if (std::strcmp(chosen, kNullName) == 0) return kNullName;
    for (const std::string &name : alsa_output_names())
        if (name == chosen) return name;
    return kAlsaDefault;
}

// The null backend gets VYNOUT_CAPTURE, or an empty string when it is unset.
HResult make_backend(const std::string &name, std::unique_ptr<Backend> &backend) {
    if (name == kNullName) {
        const char *capture = std::getenv("VYNOUT_CAPTURE");
        backend = make_null_backend(capture != nullptr ? capture : "");
        return DS_OK;
    }
    return make_alsa_backend(name, backend);
}

}  // namespace

// The default device is reported with a null GUID and an empty module; if the callback refuses it,
// nothing else is listed. Each listed name is registered here so its GUID maps back in
// DirectSoundCreate; the GUID pointer is valid only during the callback.
HResult DirectSoundEnumerateA(EnumCallback callback, void *context) {
    if (callback == nullptr) return DSERR_INVALIDPARAM;
    if (!callback(nullptr, kDefaultName, "", context)) return DS_OK;
    for (const std::string &name : listed_devices()) {
        const DeviceGuid guid = registry().guid_of(name);
        const char *module = name == kNullName ? "null" : "alsa";
        if (!callback(&guid, name.c_str(), module, context)) break;
    }
    return DS_OK;
}

// A GUID not made by the registry fails with DSERR_NODRIVER; a null one opens the device
// default_device picks.
HResult DirectSoundCreate(const DeviceGuid *guid, SoundDevice **device, void *outer) {
    if (device == nullptr) return DSERR_INVALIDPARAM;
    *device = nullptr;
    if (outer != nullptr) return kNoAggregation;
    std::string name = default_device();
    if (guid != nullptr) {
        std::optional<std::string> found = registry().name_of(*guid);
        if (!found) return DSERR_NODRIVER;
        name = std::move(*found);
    }
    std::unique_ptr<Backend> backend;
    const HResult opened = make_backend(name, backend);
    if (opened != DS_OK) return opened;
    return Device::create(std::move(backend), device);
}

uint32_t waveOutGetNumDevs() { return static_cast<uint32_t>(listed_devices().size()); }

uint32_t waveOutGetDevCapsA(int32_t id, WaveOutCaps *caps) {
    if (caps == nullptr) return kMmInvalidParam;
    std::string name = kDefaultName;
    // Other negative ids fail as bad ids.
    if (id != WAVE_MAPPER) {
        const std::vector<std::string> names = listed_devices();
        if (id < 0 || static_cast<size_t>(id) >= names.size()) return kMmBadDeviceId;
        name = names[static_cast<size_t>(id)];
    }
    // Product names hold at most 31 characters.
    std::memset(caps->product_name, 0, sizeof caps->product_name);
    // Copies at most 31 characters; the last byte stays zero from the memset, so a longer name is
    // cut but still terminated.
    name.copy(caps->product_name, sizeof caps->product_name - 1);
    return 0;
}

}  // namespace platform

// Opening the output device by name, and the slots that lend its interfaces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "instance.h"
#include "object.h"
#include "sound/dsound.h"

namespace {

// Longer than 32 characters, so the cases below can tell which part of a device name the search
// looks at.
constexpr char kLongDevice[] = "vyn_test_output_whose_name_runs_past_32_characters";

// Each test gets a fresh instance with the default callbacks, reaches the library's function table
// through it and destroys it afterwards.
class Device : public ::testing::Test {
protected:
    void SetUp() override {
        // The default device is "Null Output" here, as on headless machines.
        ASSERT_EQ(setenv("VYNOUT_DEVICE", "Null Output", 1), 0);
        // A zero-size record takes none of the client's callbacks, so the instance uses the
        // default memory and file services.
        inst_ = vyn_const_utl(nullptr, nullptr, 0);
        ASSERT_NE(inst_, nullptr);
        api_ = vyn_api_of(inst_);
    }
    void TearDown() override {
        api_->destroy(inst_);
        // Cleared so the setting does not reach later suites in the same process.
        unsetenv("VYNOUT_DEVICE");
    }
    // Opens 16-bit stereo at 44100 Hz unless a test asks otherwise. The tests call it again on an
    // already open device and expect the new name to take over from the old one.
    vyn_hresult open(const char *name, uint32_t channels = 2, uint32_t bits = 16,
                     uint32_t rate = 44100) {
        return api_->device_open(inst_, name, channels, bits, rate, nullptr, 2);
    }
    // Reads the format of the primary buffer the instance lends. If there is none, the failure is
    // recorded and a zeroed format is returned, so the caller's own checks still run.
    platform::WaveFormat primary_format() {
        auto *primary = static_cast<platform::SoundBuffer *>(api_->get_primary(inst_));
        platform::WaveFormat format{};
        EXPECT_NE(primary, nullptr);
        if (primary != nullptr) {
            EXPECT_EQ(primary->GetFormat(&format), platform::DS_OK);
        }
        return format;
    }

    vyn_instance *inst_ = nullptr;
    const vyn_api *api_ = nullptr;
};

struct NameCase {
    const char *name;
    vyn_hresult result;
};

// Each case starts from an open "Null Output" device, so the checks below also show whether a
// refused name closed that one.
TEST_F(Device, NameSelectsTheDevice) {
    const std::string long_name = kLongDevice;
    const std::string same_first_32 = long_name.substr(0, 32) + "-but-another-tail";
    const std::string first_31 = long_name.substr(0, 31);  // its waveOut product name
    // Matching is exact and case-sensitive: a name that agrees with the long device in its first
    // 32 characters opens it, whatever follows, while its first 31 characters alone are refused,
    // as are a case change, a missing letter and a trailing space.
    for (const NameCase c : {NameCase{nullptr, VYN_OK},
                             {"", VYN_OK},
                             {"Default Output", VYN_OK},
                             {"Null Output", VYN_OK},
                             {"null", VYN_OK},  // ALSA's null PCM, through the ALSA backend
                             {kLongDevice, VYN_OK},
                             {same_first_32.c_str(), VYN_OK},
                             {first_31.c_str(), VYN_E_INVALIDARG},
                             {"null output", VYN_E_INVALIDARG},
                             {"NULL OUTPUT", VYN_E_INVALIDARG},
                             {"Null Outpu", VYN_E_INVALIDARG},
                             {"Null Output ", VYN_E_INVALIDARG},
                             {"default output", VYN_E_INVALIDARG},
                             {"no such device", VYN_E_INVALIDARG}}) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        ASSERT_EQ(open("Null Output"), VYN_OK);
        EXPECT_EQ(open(c.name), c.result);
        // A name that matches nothing leaves the old device closed.
        EXPECT_EQ(inst_->dev_open, c.result == VYN_OK ? 1 : 0);
        // get_dsound lends an interface only while a device is open, so it is null exactly when
        // the open was refused.
        EXPECT_EQ(api_->get_dsound(inst_) != nullptr, c.result == VYN_OK);
        EXPECT_EQ(inst_->dsound != nullptr, c.result == VYN_OK);
    }
}

// An unopenable device gives the driver error rather than the invalid-argument result, and the
// device that was open before is closed as well.
TEST_F(Device, ADeviceThatCannotOpenFailsAtOnce) {
    ASSERT_EQ(open("Null Output"), VYN_OK);
    EXPECT_EQ(open("vyn_test_unopenable"), static_cast<vyn_hresult>(platform::DSERR_NODRIVER));
    EXPECT_EQ(inst_->dev_open, 0);
    EXPECT_EQ(inst_->dsound, nullptr);
}

TEST_F(Device, PrimaryTakesTheAskedFormatUnlessRefused) {
    ASSERT_EQ(open("Null Output", 1, 8, 22050), VYN_OK);
    platform::WaveFormat format = primary_format();
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.bits_per_sample, 8);
    EXPECT_EQ(format.samples_per_sec, 22050u);
    // One channel of 8 bits makes a 1-byte block, so the byte rate equals the sample rate, 22050.
    EXPECT_EQ(format.block_align, 1);
    EXPECT_EQ(format.avg_bytes_per_sec, 22050u);

    // A rate the device cannot play still opens, in the device's own format.
    ASSERT_EQ(open("Null Output", 2, 16, 0), VYN_OK);
    EXPECT_EQ(inst_->dev_open, 1);
    format = primary_format();
    // The fallback is 44100 Hz stereo, the device's own format here, not the zero rate that was
    // asked for.
    EXPECT_EQ(format.samples_per_sec, 44100u);
    EXPECT_EQ(format.channels, 2);
}

TEST_F(Device, LentInterfacesOnlyWhileOpen) {
    vyn_object object{};
    // Before the first open every slot lends null.
    EXPECT_EQ(api_->get_dsound(inst_), nullptr);
    ASSERT_EQ(open(nullptr), VYN_OK);
    EXPECT_EQ(api_->get_dsound(inst_), inst_->dsound);
    EXPECT_EQ(api_->get_primary(inst_), inst_->primary);
    EXPECT_NE(api_->get_primary(inst_), nullptr);
    // get_buffer hands back the object's own buffer pointer; here the primary is borrowed as that
    // buffer.
    object.buffer = inst_->primary;
    EXPECT_EQ(api_->get_buffer(inst_, &object), inst_->primary);
    EXPECT_EQ(api_->get_buffer(inst_, nullptr), nullptr);

    // Closing clears both stored interfaces, so get_buffer also refuses, even though the object
    // still points at the old primary.
    api_->device_close(inst_);
    EXPECT_EQ(inst_->dev_open, 0);
    EXPECT_EQ(api_->get_dsound(inst_), nullptr);
    EXPECT_EQ(api_->get_primary(inst_), nullptr);
    EXPECT_EQ(api_->get_buffer(inst_, &object), nullptr);
    EXPECT_EQ(inst_->dsound, nullptr);
    EXPECT_EQ(inst_->primary, nullptr);
}

// The real instance exists only so that the table can be reached. Every slot checks its instance
// first: both opens refuse null with the invalid-argument result, the getters return null and
// device_close ignores it.
TEST(DeviceSlots, NullInstance) {
    vyn_instance *inst = vyn_const_utl(nullptr, nullptr, 0);
    ASSERT_NE(inst, nullptr);
    const vyn_api *api = vyn_api_of(inst);
    EXPECT_EQ(api->device_open(nullptr, "Null Output", 2, 16, 44100, nullptr, 2), VYN_E_INVALIDARG);
    // The first-generation open takes two more arguments, and they do not change the refusal.
    EXPECT_EQ(api->device_open_v1(nullptr, "Null Output", 2, 16, 44100, nullptr, 2, 0, 0),
              VYN_E_INVALIDARG);
    api->device_close(nullptr);
    EXPECT_EQ(api->get_dsound(nullptr), nullptr);
    EXPECT_EQ(api->get_primary(nullptr), nullptr);
    EXPECT_EQ(api->get_buffer(nullptr, nullptr), nullptr);
    api->destroy(inst);
}

}  // namespace

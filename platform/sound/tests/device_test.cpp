// Devices through the factory: the list, "Null Output" with its capture file,
// the primary format, and devices that cannot be opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer_helpers.h"
#include "stderr_capture.h"
#include "wav_file.h"

using namespace platform;

namespace {

// Both names must be among the enumerated outputs. The first is longer than 31 characters, so its
// waveOut product name comes back cut. The second is listed, but DirectSoundCreate must refuse it
// with DSERR_NODRIVER.
constexpr char kLongTestDevice[] = "vyn_test_output_whose_name_runs_past_32_characters";
constexpr char kUnopenableDevice[] = "vyn_test_unopenable";

// One enumerated output. has_guid is false when the callback was handed a null GUID, as for the
// default entry, and guid is then left value-initialized.
struct Listed {
    bool has_guid;
    DeviceGuid guid;
    std::string description;
};

// Gathers every output in enumeration order: the callback appends to the vector passed as context
// and returns true so enumeration goes on. A failing result is recorded, and whatever was gathered
// is still returned.
std::vector<Listed> enumerate() {
    std::vector<Listed> listed;
    auto collect = [](const DeviceGuid *guid, const char *description, const char *,
                      void *context) {
        static_cast<std::vector<Listed> *>(context)->push_back(
            {guid != nullptr, guid != nullptr ? *guid : DeviceGuid{}, description});
        return true;
    };
    EXPECT_EQ(DirectSoundEnumerateA(collect, &listed), DS_OK);
    return listed;
}

// Returns the first entry with exactly that description, or nullptr. The pointer points into
// listed, so it is valid only while that vector lives unchanged.
const Listed *find(const std::vector<Listed> &listed, const std::string &description) {
    for (const Listed &entry : listed)
        if (entry.description == description) return &entry;
    return nullptr;
}

// A failure is recorded here but is not fatal; callers check the returned pointer themselves.
DevicePtr create(const DeviceGuid *guid) {
    SoundDevice *device = nullptr;
    EXPECT_EQ(DirectSoundCreate(guid, &device, nullptr), DS_OK);
    return DevicePtr(device);
}

BufferPtr primary_of(SoundDevice *device) {
    const BufferDesc desc{36, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    SoundBuffer *primary = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    return BufferPtr(primary);
}

TEST(DeviceList, DefaultFirstAlsaOutputsThenNullOutput) {
    const std::vector<Listed> listed = enumerate();
    ASSERT_GE(listed.size(), 4u);
    // The default entry comes first with no GUID; the Null Output closes the list and does carry
    // one.
    EXPECT_FALSE(listed.front().has_guid);
    EXPECT_EQ(listed.front().description, "Default Output");
    EXPECT_TRUE(listed.back().has_guid);
    EXPECT_EQ(listed.back().description, "Null Output");
    EXPECT_NE(find(listed, "null"), nullptr);  // ALSA's own null PCM
    EXPECT_NE(find(listed, kLongTestDevice), nullptr);
    EXPECT_NE(find(listed, kUnopenableDevice), nullptr);

    // waveOut lists the same devices after the mapper, names cut to 31 characters.
    ASSERT_EQ(waveOutGetNumDevs(), listed.size() - 1);
    // waveOut leaves out the default entry, which answers to WAVE_MAPPER, so waveOut id n is
    // listed[n + 1]; with six entries, ids 0 to 4 name listed[1] to listed[5].
    WaveOutCaps caps;
    ASSERT_EQ(waveOutGetDevCapsA(WAVE_MAPPER, &caps), 0u);
    EXPECT_STREQ(caps.product_name, "Default Output");
    // Descriptions longer than 31 characters, such as kLongTestDevice, must come back cut to their
    // first 31; shorter ones come back whole.
    for (uint32_t id = 0; id + 1 < listed.size(); ++id) {
        ASSERT_EQ(waveOutGetDevCapsA(static_cast<int32_t>(id), &caps), 0u);
        EXPECT_EQ(caps.product_name, listed[id + 1].description.substr(0, 31));
    }
    // An id equal to the entry count lies past the last waveOut id, and a null caps pointer is
    // refused too; both must return nonzero.
    EXPECT_NE(waveOutGetDevCapsA(static_cast<int32_t>(listed.size()), &caps), 0u);
    EXPECT_NE(waveOutGetDevCapsA(0, nullptr), 0u);
}

// The callback returns false on its first call, so exactly one output must be reported and the
// enumeration must still return DS_OK.
TEST(DeviceList, EnumerationStopsWhenTheCallbackSaysSo) {
    int calls = 0;
    auto first_only = [](const DeviceGuid *, const char *, const char *, void *context) {
        ++*static_cast<int *>(context);
        return false;
    };
    EXPECT_EQ(DirectSoundEnumerateA(first_only, &calls), DS_OK);
    EXPECT_EQ(calls, 1);
}

TEST(NullOutput, CapturesWhatItMixesSampleForSample) {
    const std::string path = temp_path("capture.wav");
    // The capture path is set before the Null Output is created and is unset only after the device
    // is released further down.
    ASSERT_EQ(setenv("VYNOUT_CAPTURE", path.c_str(), 1), 0);
    const std::vector<Listed> listed = enumerate();
    const Listed *null_output = find(listed, "Null Output");
    ASSERT_NE(null_output, nullptr);

    DevicePtr device = create(&null_output->guid);
    ASSERT_TRUE(device);
    // Setting the primary to the buffer's own format makes the capture 48000 Hz stereo 16-bit, as
    // checked below, so the ramp can be matched sample for sample.
    BufferPtr primary = primary_of(device.get());
    const WaveFormat format = pcm(2, 16, 48000);
    ASSERT_EQ(primary->SetFormat(&format), DS_OK);
    const uint32_t frames = 2400;  // 50 ms
    BufferPtr buffer = buffer_on(device.get(), format, ramp_bytes(format, frames));
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    ASSERT_TRUE(wait_until_stopped(buffer.get()));

    // While the device runs, the header already covers what was played.
    const WavFile running = read_wav(path);
    ASSERT_TRUE(running.ok);
    EXPECT_GE(running.data_size, frames * 4);
    // A canonical PCM WAV's RIFF size counts everything after its first 8 bytes: 36 header bytes
    // plus the data.
    EXPECT_EQ(running.riff_size, running.data_size + 36);

    // The buffers are released before the device; the file is read again once the device is gone
    // and the capture is final.
    buffer.reset();
    primary.reset();
    device.reset();
    unsetenv("VYNOUT_CAPTURE");

    const WavFile wav = read_wav(path);
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.format_tag, 1);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.rate_hz, 48000u);
    EXPECT_EQ(wav.byte_rate, 48000u * 4);
    EXPECT_EQ(wav.block_align, 4);
    EXPECT_EQ(wav.data_size, wav.file_bytes - 44);
    EXPECT_EQ(wav.riff_size, wav.data_size + 36);
    // Silence may come before the sound, so the ramp is looked for from the first audible sample;
    // start counts samples, two per frame.
    const size_t start = first_sound(wav.samples);
    ASSERT_LE(start + 2 * frames, wav.samples.size());
    for (uint32_t f = 0; f < frames; ++f) {
        ASSERT_EQ(wav.samples[start + 2 * f], ramp(f, 0)) << f;
        ASSERT_EQ(wav.samples[start + 2 * f + 1], ramp(f, 1)) << f;
    }
    // After the ramp's 2 × frames samples, the rest of the file is expected to hold no sound at
    // all: first_sound of it must equal its length.
    EXPECT_EQ(first_sound({wav.samples.begin() + static_cast<long>(start + 2 * frames),
                           wav.samples.end()}),
              wav.samples.size() - start - 2 * frames);
    std::remove(path.c_str());
}

TEST(NullOutput, ServesAsTheDefaultWhenTheEnvironmentNamesIt) {
    const std::string path = temp_path("default.wav");
    ASSERT_EQ(setenv("VYNOUT_CAPTURE", path.c_str(), 1), 0);
    ASSERT_EQ(setenv("VYNOUT_DEVICE", "Null Output", 1), 0);
    // A null GUID, with VYNOUT_DEVICE naming the Null Output, must give that output, as the
    // capture file it writes shows; both variables are unset right after creation.
    DevicePtr device = create(nullptr);
    unsetenv("VYNOUT_DEVICE");
    unsetenv("VYNOUT_CAPTURE");
    ASSERT_TRUE(device);
    device.reset();
    EXPECT_TRUE(read_wav(path).ok);
    std::remove(path.c_str());
}

// Field by field, so only these seven members decide whether two formats match.
bool same_format(const WaveFormat &a, const WaveFormat &b) {
    return a.format_tag == b.format_tag && a.channels == b.channels &&
           a.samples_per_sec == b.samples_per_sec && a.avg_bytes_per_sec == b.avg_bytes_per_sec &&
           a.block_align == b.block_align && a.bits_per_sample == b.bits_per_sample &&
           a.extra_size == b.extra_size;
}

struct FormatCase {
    const char *name;
    WaveFormat format;
    HResult result;
};

TEST(PrimaryFormat, AcceptsPlayableFormatsAndRefusesTheRest) {
    const std::vector<Listed> listed = enumerate();
    DevicePtr device = create(&find(listed, "Null Output")->guid);
    ASSERT_TRUE(device);
    BufferPtr primary = primary_of(device.get());
    WaveFormat current;
    ASSERT_EQ(primary->GetFormat(&current), DS_OK);
    EXPECT_EQ(current.samples_per_sec, 44100u);
    // not_pcm matches stereo 16-bit 48000 Hz in every field but the format tag, so only the tag
    // can be why it is refused.
    WaveFormat not_pcm = pcm(2, 16, 48000);
    not_pcm.format_tag = 3;
    for (const FormatCase &c : {FormatCase{"mono 8-bit 22050", pcm(1, 8, 22050), DS_OK},
                                {"stereo 16-bit 96000", pcm(2, 16, 96000), DS_OK},
                                {"6 channels 24-bit", pcm(6, 24, 48000), DS_OK},
                                {"rate 0", pcm(2, 16, 0), DSERR_BADFORMAT},
                                {"rate 500000", pcm(2, 16, 500000), DSERR_BADFORMAT},
                                {"no channels", pcm(0, 16, 48000), DSERR_BADFORMAT},
                                {"not PCM", not_pcm, DSERR_BADFORMAT}}) {
        ASSERT_EQ(primary->GetFormat(&current), DS_OK);
        EXPECT_EQ(primary->SetFormat(&c.format), c.result) << c.name;
        WaveFormat after;
        ASSERT_EQ(primary->GetFormat(&after), DS_OK);
        // An accepted format must read back as given. A refused one must leave the format read
        // just before it, so after the 6-channel case, "rate 0" must still read back 6 channels at
        // 24 bits.
        const WaveFormat &expected = c.result == DS_OK ? c.format : current;
        EXPECT_TRUE(same_format(after, expected)) << c.name;
    }
}

TEST(DeviceRelease, LeavesHeldBuffersLost) {
    const std::vector<Listed> listed = enumerate();
    DevicePtr device = create(&find(listed, "Null Output")->guid);
    ASSERT_TRUE(device);
    const WaveFormat format = pcm(2, 16, 44100);
    BufferPtr buffer = buffer_on(device.get(), format, ramp_bytes(format, 44100));
    // The original is still looping when the device goes. Both it and its duplicate must turn
    // lost, not merely stop.
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    SoundBuffer *copy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(buffer.get(), &copy), DS_OK);
    BufferPtr duplicate(copy);
    device.reset();
    EXPECT_EQ(status_of(buffer.get()), DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(duplicate->Play(0, 0, 0), DSERR_BUFFERLOST);
}

TEST(DeviceCreate, FailsAtOnceAndQuietlyForADeviceThatCannotOpen) {
    const std::vector<Listed> listed = enumerate();
    const Listed *broken = find(listed, kUnopenableDevice);
    ASSERT_NE(broken, nullptr);
    // Any text written to stderr while both creates fail is caught and must be empty.
    StderrCapture quiet;
    // Preset to a non-null value so the test sees that a failed create writes nullptr back.
    SoundDevice *device = reinterpret_cast<SoundDevice *>(1);
    EXPECT_EQ(DirectSoundCreate(&broken->guid, &device, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(device, nullptr);
    DeviceGuid unknown{};
    EXPECT_EQ(DirectSoundCreate(&unknown, &device, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(quiet.text(), "");
}

}  // namespace

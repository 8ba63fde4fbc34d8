// The octave and level tables and the three appliers.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "instance.h"
#include "levels.h"
#include "object.h"
#include "sound/dsound.h"

namespace {

using platform::HResult;

// A buffer that records the level calls made on it.
class RecordingBuffer final : public platform::SoundBuffer {
public:
    // Counts the three level setters only; any other call fails the test through unexpected.
    int calls = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;
    // Returned by each setter, so a test can make the buffer refuse a change.
    HResult answer = platform::DS_OK;

    HResult SetVolume(int32_t v) override { return record(volume = v); }
    HResult SetPan(int32_t p) override { return record(pan = p); }
    HResult SetFrequency(uint32_t f) override { return record(frequency = f); }

    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HResult Lock(uint32_t, uint32_t, void **, uint32_t *, void **, uint32_t *,
                 uint32_t) override {
        return unexpected();
    }
    HResult Unlock(void *, uint32_t, void *, uint32_t) override { return unexpected(); }
    HResult Play(uint32_t, uint32_t, uint32_t) override { return unexpected(); }
    HResult Stop() override { return unexpected(); }
    HResult GetCurrentPosition(uint32_t *, uint32_t *) override { return unexpected(); }
    HResult SetCurrentPosition(uint32_t) override { return unexpected(); }
    HResult GetStatus(uint32_t *) override { return unexpected(); }
    HResult GetVolume(int32_t *) override { return unexpected(); }
    HResult GetPan(int32_t *) override { return unexpected(); }
    HResult GetFrequency(uint32_t *) override { return unexpected(); }
    HResult SetFormat(const platform::WaveFormat *) override { return unexpected(); }
    HResult GetFormat(platform::WaveFormat *) override { return unexpected(); }

private:
    template <typename T>
    HResult record(T) {
        ++calls;
        return answer;
    }
    HResult unexpected() {
        ADD_FAILURE() << "the appliers make level calls only";
        return platform::DSERR_GENERIC;
    }
};

// The appliers run against a recording buffer. The instance is real, but no device is opened; it
// is only marked open.
class Levels : public ::testing::Test {
protected:
    void SetUp() override {
        inst_ = vyn_const_utl(nullptr, nullptr, 0);
        ASSERT_NE(inst_, nullptr);
        inst_->dev_open = 1;  // the appliers look at nothing else of the device
        fresh(44100);
    }
    void TearDown() override {
        inst_->dev_open = 0;
        vyn_api_of(inst_)->destroy(inst_);
    }
    // An object with a buffer just made, as sounds and streams set it up.
    void fresh(uint32_t base_rate) {
        // Replaced by a new recorder, so calls, the recorded values and answer all start over for
        // each case.
        buffer_ = RecordingBuffer{};
        object_ = vyn_object{};
        object_.buffer = &buffer_;
        // Full volume is 0x4000. ds_volume and ds_pan stay zero from the value-initialised object,
        // and ds_frequency starts at the base rate, so the first applied value is judged against
        // these.
        object_.volume = 0x4000;
        object_.base_rate = base_rate;
        object_.ds_frequency = base_rate;
    }
    // The instance's table block holds the octave table first and the level table right after it,
    // kOctaveEntries entries in.
    uint16_t octave(uint32_t i) const { return inst_->tables[i]; }
    uint16_t level(uint32_t j) const { return inst_->tables[kOctaveEntries + j]; }

    vyn_instance *inst_ = nullptr;
    vyn_object object_{};
    RecordingBuffer buffer_;
};

struct Entry {
    uint32_t index;
    uint16_t value;
};

TEST_F(Levels, TablesHoldTheirSampleEntries) {
    // The octave table doubles from 16384 to 32768 over 3072 steps. Half way, entry 1536 is 23170,
    // about 16384 times the square root of two.
    for (const Entry e : {Entry{0, 16384}, {1, 16387}, {256, 17358}, {768, 19483},
                          {1536, 23170}, {3071, 32760}, {3072, 32768}})
        EXPECT_EQ(octave(e.index), e.value) << "octave " << e.index;
    // The level table runs from 0 to 10000 over 16384 steps and is flat at the bottom, where
    // entries 0 and 1 both hold 0.
    for (const Entry e : {Entry{0, 0}, {1, 0}, {100, 6}, {4096, 296}, {8192, 714},
                          {12288, 1428}, {14336, 2142}, {16383, 9285}, {16384, 10000}})
        EXPECT_EQ(level(e.index), e.value) << "level " << e.index;
    for (uint32_t i = 1; i <= 3072; ++i) ASSERT_GT(octave(i), octave(i - 1)) << i;
    for (uint32_t j = 1; j <= 16384; ++j) ASSERT_GE(level(j), level(j - 1)) << j;
}

enum class Kind { volume, pan, pitch };

// Any kind other than volume and pan goes to the pitch applier.
vyn_hresult apply(Kind kind, vyn_instance *inst, vyn_object *object, int32_t value) {
    switch (kind) {
    case Kind::volume: return apply_volume(inst, object, value);
    case Kind::pan: return apply_pan(inst, object, value);
    default: return apply_pitch(inst, object, value);
    }
}

struct ApplyCase {
    Kind kind;
    uint32_t base_rate;
    std::vector<int32_t> before;  // applied first, on the fresh object
    int32_t value;
    int64_t sent;     // what reaches the buffer; -1: no call at all
    int16_t stored;   // the level kept in the object
};

TEST_F(Levels, AppliersMapClampAndSendOnlyChanges) {
    constexpr int64_t kNone = -1;
    // Volume v sends minus the level entry at 16384 − v, so 0x2000 sends −level(8192) = −714. Pan
    // p sends the level entry at |p| with p's sign. Pitch p scales the base rate by octave
    // entries: 3072 doubles 44100 to 88200, and 256 gives 44100 × 17358 / 16384 = 46721, rounded
    // down. Out-of-range values are clamped first: volume to 0..0x4000, pan to ±0x4000, the stored
    // pitch to 16 bits and the sent frequency to 100..100000.
    const std::vector<ApplyCase> cases = {
        {Kind::volume, 44100, {}, 0x4000, kNone, 0x4000},
        {Kind::volume, 44100, {}, 0x2000, -714, 0x2000},
        {Kind::volume, 44100, {}, 0x1000, -1428, 0x1000},
        {Kind::volume, 44100, {}, 1, -9285, 1},
        {Kind::volume, 44100, {}, 0, -10000, 0},
        {Kind::volume, 44100, {}, -5, -10000, 0},
        {Kind::volume, 44100, {}, 0x7FFFFFFF, kNone, 0x4000},
        {Kind::volume, 44100, {0x4000}, 0x3FFF, kNone, 0x3FFF},
        {Kind::pan, 44100, {}, 0, kNone, 0},
        {Kind::pan, 44100, {}, 0x2000, 714, 0x2000},
        {Kind::pan, 44100, {}, -0x2000, -714, -0x2000},
        {Kind::pan, 44100, {}, 0x4000, 10000, 0x4000},
        {Kind::pan, 44100, {}, -0x4000, -10000, -0x4000},
        {Kind::pan, 44100, {}, 99999, 10000, 0x4000},
        {Kind::pan, 44100, {0}, 1, kNone, 1},
        {Kind::pitch, 44100, {}, 256, 46721, 256},
        {Kind::pitch, 44100, {}, -256, 41623, -256},
        {Kind::pitch, 44100, {}, 3071, 88178, 3071},
        {Kind::pitch, 44100, {}, 3072, 88200, 3072},
        {Kind::pitch, 44100, {}, -3072, 22050, -3072},
        {Kind::pitch, 44100, {}, -6144, 11025, -6144},
        {Kind::pitch, 44100, {}, 4096, 100000, 4096},
        {Kind::pitch, 44100, {}, 6144, 100000, 6144},
        {Kind::pitch, 100, {}, 0x7FFF, 100000, 0x7FFF},
        {Kind::pitch, 100, {}, 100000, 100000, 0x7FFF},
        {Kind::pitch, 8000, {}, -0x8000, 100, -0x8000},
        {Kind::pitch, 44100, {4096}, 6144, kNone, 6144},  // the same frequency again
    };
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.value
                                        << " on " << c.base_rate);
        fresh(c.base_rate);
        for (int32_t value : c.before) apply(c.kind, inst_, &object_, value);
        // Counted after the earlier values, so only the call under test is measured.
        const int calls = buffer_.calls;
        EXPECT_EQ(apply(c.kind, inst_, &object_, c.value), VYN_OK);
        // Nothing is sent when the mapped value equals what the buffer already has. Fresh volume
        // 0x4000 is already 0, 0x3FFF maps to −level(1) = 0, pan 1 maps to level(1) = 0, and
        // pitches 4096 and 6144 both clamp to 100000.
        if (c.sent == kNone) {
            EXPECT_EQ(buffer_.calls, calls);
        } else {
            EXPECT_EQ(buffer_.calls, calls + 1);
            const int64_t got = c.kind == Kind::volume ? int64_t{buffer_.volume}
                                : c.kind == Kind::pan  ? int64_t{buffer_.pan}
                                                       : int64_t{buffer_.frequency};
            EXPECT_EQ(got, c.sent);
        }
        // The new level is stored even when nothing is sent, as the 0x3FFF and pan 1 cases show.
        const int16_t stored = c.kind == Kind::volume ? object_.volume
                               : c.kind == Kind::pan  ? object_.pan
                                                      : object_.pitch;
        EXPECT_EQ(stored, c.stored);
    }
}

// A call refused for a closed device or a missing buffer stores nothing, so the object stays as
// fresh left it.
TEST_F(Levels, RefusedWithoutDeviceOrBufferAndNothingStored) {
    for (const Kind kind : {Kind::volume, Kind::pan, Kind::pitch}) {
        fresh(44100);
        inst_->dev_open = 0;
        EXPECT_EQ(apply(kind, inst_, &object_, 0x1000), VYN_DSERR_INVALIDCALL);
        inst_->dev_open = 1;
        object_.buffer = nullptr;
        EXPECT_EQ(apply(kind, inst_, &object_, 0x1000), VYN_DSERR_INVALIDCALL);
        EXPECT_EQ(buffer_.calls, 0);
        EXPECT_EQ(object_.volume, 0x4000);
        EXPECT_EQ(object_.pan, 0);
        EXPECT_EQ(object_.pitch, 0);
        // The same value later is judged against what was stored before.
        object_.buffer = &buffer_;
        // Since nothing was stored, 0x1000 still differs from the fresh levels and is sent.
        EXPECT_EQ(apply(kind, inst_, &object_, 0x1000), VYN_OK);
        EXPECT_EQ(buffer_.calls, 1);
    }
}

// ds_volume takes the mapped value even when the buffer refuses it. The second identical call
// therefore finds no change, sends nothing and returns VYN_OK.
TEST_F(Levels, AFailedCallIsPassedOnButCountsAsSent) {
    buffer_.answer = platform::DSERR_GENERIC;
    EXPECT_EQ(apply_volume(inst_, &object_, 0x2000), platform::DSERR_GENERIC);
    EXPECT_EQ(apply_volume(inst_, &object_, 0x2000), VYN_OK);
    EXPECT_EQ(buffer_.calls, 1);
    EXPECT_EQ(object_.ds_volume, -714);
}

}  // namespace

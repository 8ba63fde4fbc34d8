// The stream's ring as it ships (the open's three fills and the worker's
// service turns of stream_ring.cpp) on a stream buffer of the sound layer,
// with a scripted decoder and the tick held by the test, walked through every
// interleaving of the device's mixer periods with the worker's calls on the
// buffer, over small rings, from the open to the end of play: before each
// call the worker makes on the buffer any number of periods may be mixed, so
// turns may come many to a period (a tick of 0) or many periods apart, and a
// period may fall between any two calls of a turn. An interleaving that
// reaches a state already walked (the buffer's bytes and cursors, the ring's
// books, the decoder, the frames heard, the calls of the turn so far) is not
// walked again. From every state the walk reaches first, a regular play (a
// period before each turn) goes on until it ends, or comes back to a state
// it was in, which is a stall. Every interleaving must hear each frame the
// decoder gives once, in order and with its resampling phase; the buffer
// must never refuse a region the ring asks for (it refuses regions with
// bytes still to play); and play must end once all was heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sound/mixer.h"
#include "sound/sound_buffer.h"
#include "sound/sound_handles.h"
#include "stream.h"
#include "system/clock.h"
#include "system/semaphore.h"

using namespace platform;

namespace {

constexpr uint32_t kDeviceRate = 1000;
constexpr uint32_t kNever = UINT32_MAX;
// Events a regular play may take from a new state to the end.
constexpr uint32_t kPlayBound = 50000;

struct Format {
    uint16_t channels, bits;
};

// How the decoder behaves: `frames` frames, at most `chunk` per call (0 = as
// many as asked); nothing for `outage_ms` of the clock from the first call
// that reaches frame `outage_at` (a read outage), or from frame `fail_from`
// on for good.
// After its end the client seeks back to the start `replays` times: once
// play has stopped, followed by a Play, or (`in_tail`) as soon as the end is
// noted while the last blocks still play.
struct Script {
    uint32_t frames;
    uint32_t chunk = 0;
    uint32_t outage_at = kNever, outage_ms = 0;
    uint32_t fail_from = kNever;
    uint32_t replays = 0;
    bool in_tail = false;
};

// A ring of blocks of `block_frames`, played at `rate` on a 1000 Hz device
// that mixes `period_frames` a period; each period is `period_ms` of the
// clock that times the ring's dry end.
struct Case {
    Format format;
    uint32_t block_frames, period_frames, rate;
    Script script;
    uint32_t period_ms = 0;  // 0: the period's own length at 1000 Hz
};

// Sample of frame `index`, channel c, in the mixer's 16-bit scale; far apart
// for neighbouring frames, so that a frame heard twice or left out shows,
// and never 0, so that every frame played is heard.
int32_t played_sample(const Format &format, uint32_t index, uint32_t c) {
    return format.bits == 8 ? 256 * static_cast<int32_t>(index + 1 + 40 * c)
                            : 64 * static_cast<int32_t>(index + 1) + 16 * static_cast<int32_t>(c);
}

// The scripted decoder, behind the plug-in functions the ring calls. Its
// instance begins with the qv_info the ring reads.
struct Decoder {
    qv_info info{};
    Format format{};
    Script script;
    bool outage_started = false;
    uint32_t outage_start_ms = 0;
    uint32_t position = 0;
    std::vector<uint32_t> delivered;  // the frame of every frame given, in order

    // How long the outage has lasted, or -1 before it.
    int64_t outage_age() const {
        if (!outage_started) return -1;
        return std::min(tick_count() - outage_start_ms, script.outage_ms);
    }
    bool outage() {
        if (position == script.outage_at && !outage_started) {
            outage_started = true;
            outage_start_ms = tick_count();
        }
        return outage_age() >= 0 && outage_age() < script.outage_ms;
    }
    // Reads that fail say nothing of an end.
    bool ended() const { return position >= script.frames; }
    // Nothing more will come: the end or failing for good, no seek left.
    bool exhausted() const {
        return (ended() || position >= script.fail_from) && script.replays == 0;
    }
    // A seek back to the start, when a pass is left.
    bool replay() {
        if (script.replays == 0) return false;
        --script.replays;
        position = 0;
        return true;
    }

    static Decoder &of(qv_instance *instance) { return *reinterpret_cast<Decoder *>(instance); }

    static uint32_t VYN_STDCALL decode(qv_fileio *, qv_instance *instance, void *buffer,
                                       uint32_t bytes) {
        Decoder &d = of(instance);
        if (buffer == nullptr || d.outage()) return 0;
        const uint32_t align = d.format.channels * d.format.bits / 8;
        uint32_t frames = bytes / align;
        if (d.script.chunk != 0) frames = std::min(frames, d.script.chunk);
        auto *out = static_cast<uint8_t *>(buffer);
        uint32_t done = 0;
        for (; done < frames && d.position < d.script.frames && d.position < d.script.fail_from;
             ++done, ++d.position) {
            d.delivered.push_back(d.position);
            for (uint32_t c = 0; c < d.format.channels; ++c) {
                const int32_t sample = played_sample(d.format, d.position, c);
                if (d.format.bits == 8) {
                    *out++ = static_cast<uint8_t>(sample / 256 + 128);
                } else {
                    const auto raw = static_cast<uint16_t>(sample);
                    *out++ = static_cast<uint8_t>(raw);
                    *out++ = static_cast<uint8_t>(raw >> 8);
                }
            }
        }
        return done * align;
    }
    static uint32_t VYN_STDCALL isend(qv_fileio *, qv_instance *instance) {
        return of(instance).ended() ? 1 : 0;
    }
};
static_assert(offsetof(Decoder, info) == 0);

// Where the walk chooses: before each call on the buffer.
class Chooser {
public:
    virtual ~Chooser() = default;
    virtual void before(const char *call, uint32_t a, uint32_t b) = 0;
};

// The stream buffer as the ring sees it: every call first lets the chooser
// mix periods, and a refused region is noted as a fault.
class ChosenBuffer final : public SoundBuffer {
public:
    ChosenBuffer(SoundBuffer &real, Chooser &chooser) : real_(real), chooser_(chooser) {}
    ~ChosenBuffer() override = default;

    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HResult Lock(uint32_t offset, uint32_t bytes, void **first, uint32_t *first_bytes,
                 void **second, uint32_t *second_bytes, uint32_t flags) override {
        chooser_.before("L", offset, bytes);
        const HResult result =
            real_.Lock(offset, bytes, first, first_bytes, second, second_bytes, flags);
        if (result != DS_OK) refused = true;
        return result;
    }
    HResult Unlock(void *first, uint32_t first_bytes, void *second,
                   uint32_t second_bytes) override {
        chooser_.before("U", first_bytes, second_bytes);
        return real_.Unlock(first, first_bytes, second, second_bytes);
    }
    HResult Play(uint32_t reserved, uint32_t priority, uint32_t flags) override {
        chooser_.before("P", flags, 0);
        return real_.Play(reserved, priority, flags);
    }
    HResult Stop() override {
        chooser_.before("S", 0, 0);
        return real_.Stop();
    }
    HResult GetCurrentPosition(uint32_t *play, uint32_t *write) override {
        chooser_.before("C", 0, 0);
        return real_.GetCurrentPosition(play, write);
    }
    HResult SetCurrentPosition(uint32_t position) override {
        chooser_.before("c", position, 0);
        return real_.SetCurrentPosition(position);
    }
    HResult GetStatus(uint32_t *status) override {
        chooser_.before("G", 0, 0);
        return real_.GetStatus(status);
    }
    HResult SetVolume(int32_t volume) override { return real_.SetVolume(volume); }
    HResult GetVolume(int32_t *volume) override { return real_.GetVolume(volume); }
    HResult SetPan(int32_t pan) override { return real_.SetPan(pan); }
    HResult GetPan(int32_t *pan) override { return real_.GetPan(pan); }
    HResult SetFrequency(uint32_t frequency) override { return real_.SetFrequency(frequency); }
    HResult GetFrequency(uint32_t *frequency) override { return real_.GetFrequency(frequency); }
    HResult SetFormat(const WaveFormat *format) override { return real_.SetFormat(format); }
    HResult GetFormat(WaveFormat *format) override { return real_.GetFormat(format); }

    bool refused = false;

private:
    SoundBuffer &real_;
    Chooser &chooser_;
};

// The walk's record of states, each with the play that reached it first, and
// of the interleavings still to walk, each given by its choices: 1 = mix a
// period before the next call, 0 = make it.
struct Frontier {
    std::unordered_map<std::string, size_t> seen;
    std::vector<std::vector<uint8_t>> pending;
    size_t plays = 0;
};

// One play of a case along given choices, then regularly to its end.
class Play final : public Chooser {
public:
    Play(const Case &c, Frontier &frontier, std::vector<uint8_t> choices)
        : case_(c), align_(c.format.channels * c.format.bits / 8),
          period_ms_(c.period_ms != 0 ? c.period_ms : c.period_frames * 1000 / kDeviceRate),
          frontier_(frontier), choices_(std::move(choices)),
          mixer_(std::make_shared<Mixer>(kDeviceRate)), inst_(std::make_unique<vyn_instance>()) {
        const WaveFormat wave{WAVE_FORMAT_PCM, c.format.channels, c.rate, c.rate * align_,
                              static_cast<uint16_t>(align_), c.format.bits, 0};
        const uint32_t block_bytes = c.block_frames * align_;
        const BufferDesc desc{36, DSBCAPS_CTRLFREQUENCY | DSBCAPS_STREAMED,
                              kRingBlocks * block_bytes, 0, &wave};
        SoundBuffer *made = nullptr;
        EXPECT_EQ(SecondaryBuffer::create(mixer_, desc, &made), DS_OK);
        real_.reset(made);
        // The bytes themselves, for the state: the whole buffer is free now.
        void *bytes = nullptr;
        uint32_t size = 0;
        real_->Lock(0, desc.buffer_bytes, &bytes, &size, nullptr, nullptr, 0);
        real_->Unlock(bytes, 0, nullptr, 0);
        bytes_ = static_cast<const uint8_t *>(bytes);
        buffer_ = std::make_unique<ChosenBuffer>(*real_, *this);

        decoder_.info.channels = static_cast<uint8_t>(c.format.channels);
        decoder_.info.bytes_per_sample = static_cast<uint8_t>(c.format.bits / 8);
        decoder_.info.rate = c.rate;
        decoder_.format = c.format;
        decoder_.script = c.script;

        inst_->dev_open = 1;
        stream_.owner = inst_.get();
        stream_.kind = kKindStream;
        stream_.buffer_lock = semaphore_create(1, 1);
        stream_.buffer = buffer_.get();
        stream_.decoder = reinterpret_cast<qv_instance *>(&decoder_);
        stream_.qv_decode = Decoder::decode;
        stream_.qv_isend = Decoder::isend;
        stream_.block_bytes = block_bytes;
        ring_reset(stream_);
    }
    ~Play() override { semaphore_close(stream_.buffer_lock); }

    // Plays to the end; the fault, or empty.
    std::string run() {
        ++frontier_.plays;
        where_ = "open";
        for (uint32_t i = 0; i < kRingBlocks - 1; ++i) fill_block(inst_.get(), &stream_);
        stream_.buffer->Play(0, 0, DSBPLAY_LOOPING);
        for (;;) {
            if (!fault_.empty()) return fault_;
            if (abandoned_) return "";
            if (events_ > kPlayBound) return "never ended";
            where_ = "turn";
            turn_calls_.clear();
            const bool ended = service_ring(inst_.get(), &stream_) != 0;
            if (buffer_->refused) return "the buffer refused a region of the ring";
            if (!fault_.empty()) return fault_;
            if (abandoned_) return "";
            if (!ended) {
                if (stream_.end_reached && case_.script.in_tail) decoder_.replay();
                continue;
            }
            if (!decoder_.replay()) return final_fault();
            // Stopped at the end, the client seeks back and plays again.
            where_ = "replay";
            stream_.buffer->Stop();
            stream_.buffer->Play(0, 0, DSBPLAY_LOOPING);
        }
    }

    void before(const char *call, uint32_t a, uint32_t b) override {
        if (abandoned_) return;
        turn_calls_ += call;
        uint32_t mixes_here = 0;
        for (;;) {
            ++events_;
            bool mix_now;
            if (chosen_ < choices_.size()) {
                mix_now = choices_[chosen_] != 0;
            } else {
                // Regularly a period before each turn; the other choice is
                // left for a later walk when this state is new.
                const bool regular = turn_calls_.size() == 1 && mixes_here == 0;
                const auto [first, added] =
                    frontier_.seen.emplace(state(call, a, b, mixes_here > 0), frontier_.plays);
                if (!added) {
                    // Back in a state of this very play: a regular play that
                    // goes round in circles never ends. Any other state was
                    // walked from already.
                    if (first->second == frontier_.plays) fault_ = "stalled";
                    abandoned_ = true;
                    return;
                }
                std::vector<uint8_t> other(choices_.begin(),
                                           choices_.begin() + static_cast<std::ptrdiff_t>(chosen_));
                other.push_back(regular ? 0 : 1);
                frontier_.pending.push_back(std::move(other));
                mix_now = regular;
            }
            ++chosen_;
            if (chosen_ > choices_.size()) choices_.push_back(mix_now ? 1 : 0);
            if (!mix_now) return;
            mix();
            ++mixes_here;
        }
    }

private:
    void mix() {
        mixer_->mix(out_.data(), case_.period_frames);
        advance_tick_count(period_ms_);
        for (size_t i = 0; i < out_.size() && fault_.empty(); i += 2)
            if (out_[i] != 0 || out_[i + 1] != 0) hear(out_[i], out_[i + 1]);
    }

    // The k-th frame heard must be the decoder's frames resampled at the
    // case's rate: position k x step between two frames given.
    void hear(int16_t left, int16_t right) {
        const uint64_t step = voice_step(case_.rate, kDeviceRate);
        const uint64_t position = heard_ * step;
        const size_t frame = position >> 32;
        const double fraction = static_cast<double>(position & 0xFFFFFFFFu) / 4294967296.0;
        const std::vector<uint32_t> &given = decoder_.delivered;
        if (frame >= given.size() || (fraction != 0 && frame + 1 >= given.size())) {
            fault_ = "heard frame " + std::to_string(heard_) + " before it was given";
            return;
        }
        const int16_t heard[2] = {left, right};
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t c = case_.format.channels == 2 ? side : 0;
            const double a = played_sample(case_.format, given[frame], c);
            const double b = fraction == 0 ? a : played_sample(case_.format, given[frame + 1], c);
            if (std::abs(heard[side] - (a + (b - a) * fraction)) > 1.0) {
                fault_ = "heard frame " + std::to_string(heard_) + " is " +
                         std::to_string(heard[side]);
                return;
            }
        }
        ++heard_;
    }

    // At the end: the decoder gave all it had, and all of it was heard.
    std::string final_fault() const {
        if (!decoder_.exhausted()) return "ended before the decoder's end";
        const std::vector<uint32_t> &given = decoder_.delivered;
        if (given.empty()) return heard_ == 0 ? "" : "heard without data";
        const uint64_t last = uint64_t{given.size() - 1} << 32;
        const uint64_t expected = last / voice_step(case_.rate, kDeviceRate) + 1;
        if (heard_ != expected)
            return "heard " + std::to_string(heard_) + " frames, not " + std::to_string(expected);
        return "";
    }

    // Everything the rest of the play depends on, at a choice before `call`.
    std::string state(const char *call, uint32_t a, uint32_t b, bool mixed_here) const {
        uint32_t play = 0, write = 0, status = 0;
        real_->GetCurrentPosition(&play, &write);
        real_->GetStatus(&status);
        // How long fills have got nothing matters only to a decoder that may
        // give nothing without having ended.
        const bool may_run_dry = case_.script.outage_ms != 0 || case_.script.fail_from != kNever;
        const uint32_t dry = stream_.dry && may_run_dry
                                 ? std::min(tick_count() - stream_.dry_since_ms, kDryEndMs)
                                 : 0;
        std::string key = where_ + turn_calls_ + call;
        for (const uint64_t value :
             {uint64_t{a}, uint64_t{b}, uint64_t{mixed_here}, uint64_t{play}, uint64_t{write},
              uint64_t{status}, heard_, uint64_t{stream_.end_reached}, uint64_t{stream_.next_block},
              uint64_t{stream_.fill_offset}, uint64_t{dry},
              static_cast<uint64_t>(decoder_.outage_age()), uint64_t{decoder_.position},
              uint64_t{decoder_.script.replays}, uint64_t{decoder_.delivered.size()}})
            key += "," + std::to_string(value);
        for (const uint8_t filled : stream_.filled) key += filled ? '1' : '0';
        key.append(reinterpret_cast<const char *>(bytes_), kRingBlocks * stream_.block_bytes);
        return key;
    }

    const Case case_;
    const uint32_t align_;
    const uint32_t period_ms_;
    Frontier &frontier_;
    std::vector<uint8_t> choices_;
    size_t chosen_ = 0;
    uint32_t events_ = 0;
    bool abandoned_ = false;
    std::string where_;
    std::string turn_calls_;
    std::shared_ptr<Mixer> mixer_;
    BufferPtr real_;
    const uint8_t *bytes_ = nullptr;
    std::unique_ptr<ChosenBuffer> buffer_;
    std::unique_ptr<vyn_instance> inst_;
    vyn_stream stream_{};
    Decoder decoder_;
    std::vector<int16_t> out_ = std::vector<int16_t>(2 * case_.period_frames);
    uint64_t heard_ = 0;
    std::string fault_;
};

// Walks every interleaving of the case; the first fault with its choices,
// or empty. `walks` counts the plays.
std::string walk(const Case &c, size_t &walks) {
    Frontier frontier;
    frontier.pending.emplace_back();
    while (!frontier.pending.empty()) {
        std::vector<uint8_t> choices = std::move(frontier.pending.back());
        frontier.pending.pop_back();
        Play play(c, frontier, choices);
        const std::string fault = play.run();
        walks = frontier.plays;
        if (!fault.empty()) {
            std::string order;
            for (const uint8_t choice : choices) order += choice ? 'm' : '.';
            return fault + " after choices " + order;
        }
    }
    return "";
}

class RingModel : public ::testing::Test {
protected:
    void SetUp() override { hold_tick_count(true); }
    void TearDown() override { hold_tick_count(false); }
};

TEST_F(RingModel, EveryInterleavingOfMixerPeriodsAndBufferCallsHearsEachFrameOnce) {
    constexpr Format kMono16{1, 16}, kStereo16{2, 16}, kMono8{1, 8}, kStereo8{2, 8};
    const Case cases[] = {
        {kMono16, 2, 1, kDeviceRate, {16}},
        {kMono16, 2, 3, kDeviceRate, {16}},
        {kStereo16, 3, 2, kDeviceRate, {20}},
        {kMono8, 3, 4, kDeviceRate, {20}},
        {kStereo8, 2, 3, 1250, {20}},
        {kMono16, 3, 2, 750, {18}},
        {kStereo16, 2, 3, 1500, {20}},
        {kMono16, 3, 2, 2500, {30}},
        // Steps longer than a block and a frame, of two and three blocks,
        // and longer than the whole ring.
        {kMono16, 2, 2, 4500, {40}},
        {kMono16, 2, 1, 6000, {40}},
        {kStereo16, 2, 2, 9000, {60}},
        {kMono16, 3, 1, 13000, {60}},
        // Short reads: blocks continued.
        {kMono16, 2, 2, kDeviceRate, {16, 3}},
        {kMono8, 3, 1, 1500, {20, 2}},
        // Read outages shorter than the dry end, however many turns come in
        // them; and reads that fail for good, which end the item.
        {kMono16, 2, 2, kDeviceRate, {16, 0, 6, 30}},
        {kStereo16, 3, 1, 750, {20, 0, 4, 1100}, 100},
        {kMono16, 2, 2, 4500, {40, 0, 4, 1900}, 100},
        {kMono16, 2, 2, kDeviceRate, {16, 0, kNever, 0, 7}, 250},
        {kMono16, 3, 3, 1500, {16, 0, kNever, 0, 7}, 250},
        // Seeks after the end, and in the tail.
        {kMono16, 2, 2, kDeviceRate, {12, 0, kNever, 0, kNever, 1}},
        {kStereo16, 3, 2, 750, {14, 2, kNever, 0, kNever, 2}},
        {kMono16, 3, 2, kDeviceRate, {12, 0, kNever, 0, kNever, 2, true}},
        {kMono16, 2, 1, 1500, {13, 0, kNever, 0, kNever, 1, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.format.channels << " ch " << c.format.bits << " bit, blocks of "
                     << c.block_frames << ", periods of " << c.period_frames << ", rate "
                     << c.rate << ", " << c.script.frames << " frames");
        size_t walks = 0;
        ASSERT_EQ(walk(c, walks), "");
        // A walk that never branched would have tried one order only.
        EXPECT_GT(walks, 100u);
    }
}

}  // namespace

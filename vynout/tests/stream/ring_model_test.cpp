// The ring's books walked through every order of mixer periods and worker
// steps over small rings: the worker's steps (free the blocks behind the
// cursor, up to three fills, the end check) as the stream's ring takes them,
// on a stream buffer of the sound layer that the test mixes period by
// period. Whatever the order, with late turns, reads that give nothing for a
// while or for good, short reads and a seek after the end: every frame the
// decoder gives is heard once, in order and with its resampling phase; the
// ring never writes bytes still to play; and the end comes once all was heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ring_policy.h"
#include "sound/mixer.h"
#include "sound/sound_buffer.h"
#include "sound/sound_handles.h"

using namespace platform;

namespace {

constexpr uint32_t kDeviceRate = 1000;
constexpr uint32_t kNever = UINT32_MAX;

struct Format {
    uint16_t channels, bits;
};

// How the decoder behaves: `frames` frames, at most `chunk` per call (0 = as
// many as asked), nothing at all from call `outage_from` for `outage_calls`
// calls or from frame `fail_from` on for good. After its end the client
// seeks back to the start `replays` times: once play has stopped, followed
// by a Play, or (`in_tail`) as soon as the end is noted while the last
// blocks still play.
struct Script {
    uint32_t frames;
    uint32_t chunk = 0;
    uint32_t outage_from = kNever, outage_calls = 0;
    uint32_t fail_from = kNever;
    uint32_t replays = 0;
    bool in_tail = false;
};

struct Case {
    Format format;
    uint32_t block_frames, period_frames, rate;
    Script script;
};

// Sample of frame `index`, channel c, in the mixer's 16-bit scale; far apart
// for neighbouring frames, so that a frame heard twice or left out shows.
int32_t played_sample(const Format &format, uint32_t index, uint32_t c) {
    return format.bits == 8 ? 256 * static_cast<int32_t>(index + 1 + 40 * c)
                            : 64 * static_cast<int32_t>(index + 1) + 16 * static_cast<int32_t>(c);
}

class Decoder {
public:
    Decoder(const Format &format, const Script &script) : format_(format), script_(script) {}

    uint32_t decode(uint8_t *out, uint32_t bytes) {
        const uint32_t call = calls_++;
        if (call >= script_.outage_from && call < script_.outage_from + script_.outage_calls)
            return 0;
        const uint32_t align = format_.channels * format_.bits / 8;
        uint32_t frames = bytes / align;
        if (script_.chunk != 0) frames = std::min(frames, script_.chunk);
        uint32_t done = 0;
        for (; done < frames && position_ < script_.frames && position_ < script_.fail_from;
             ++done, ++position_) {
            delivered_.push_back(position_);
            for (uint32_t c = 0; c < format_.channels; ++c) {
                const int32_t sample = played_sample(format_, position_, c);
                if (format_.bits == 8) {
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
    // Reads that fail say nothing of an end.
    bool ended() const { return position_ >= script_.frames; }
    // Nothing more will come: the end or failing for good, no seek left.
    bool exhausted() const {
        return (ended() || position_ >= script_.fail_from) && script_.replays == 0;
    }
    bool replays_in_tail() const { return script_.in_tail; }
    // A seek back to the start, when a pass is left.
    bool replay() {
        if (script_.replays == 0) return false;
        --script_.replays;
        position_ = 0;
        return true;
    }
    const std::vector<uint32_t> &delivered() const { return delivered_; }

private:
    Format format_;
    Script script_;
    uint32_t calls_ = 0;
    uint32_t position_ = 0;
    std::vector<uint32_t> delivered_;
};

// One play of a case: the device's mixer, the stream buffer, the ring's books
// and a worker that takes its turn one step at a time.
class Play {
public:
    explicit Play(const Case &c)
        : case_(c), align_(c.format.channels * c.format.bits / 8),
          mixer_(std::make_shared<Mixer>(kDeviceRate)), decoder_(c.format, c.script) {
        const WaveFormat wave{WAVE_FORMAT_PCM, c.format.channels, c.rate, c.rate * align_,
                              static_cast<uint16_t>(align_), c.format.bits, 0};
        books_.block_bytes = c.block_frames * align_;
        const BufferDesc desc{36, DSBCAPS_CTRLFREQUENCY | DSBCAPS_STREAMED,
                              kRingBlocks * books_.block_bytes, 0, &wave};
        SoundBuffer *made = nullptr;
        EXPECT_EQ(SecondaryBuffer::create(mixer_, desc, &made), DS_OK);
        buffer_.reset(made);
        ring_reset(books_);
        for (uint32_t i = 0; i < kRingBlocks - 1; ++i) fill(0);  // the open's pre-fill
        buffer_->Play(0, 0, DSBPLAY_LOOPING);
    }

    // A mixer period.
    void mix() {
        std::vector<int16_t> out(2 * case_.period_frames);
        mixer_->mix(out.data(), case_.period_frames);
        for (size_t i = 0; i < out.size(); i += 2)
            if (out[i] != 0) heard_.insert(heard_.end(), {out[i], out[i + 1]});
    }

    // The worker's next step; a turn is five. Returns whether play ended.
    bool step() {
        const uint32_t at = step_++ % 5;
        if (at == 0) {
            free_behind();
            filling_ = true;
        } else if (at < 4) {
            if (filling_) filling_ = fill(kDryTickMs);
        } else {
            uint32_t status = 0;
            buffer_->GetStatus(&status);
            const bool ended = ring_ended(books_, (status & DSBSTATUS_DRAINED) != 0);
            if (books_.end_reached && !ended && decoder_.replays_in_tail()) decoder_.replay();
            if (!ended) return false;
            if (!decoder_.replay()) return true;
            // Stopped at the end, the client seeks back and plays again.
            buffer_->Stop();
            buffer_->Play(0, 0, DSBPLAY_LOOPING);
        }
        return false;
    }

    bool broken() const { return !fault_.empty(); }

    // What went wrong at the end of play, or empty: the decoder must have
    // given all it had, and the frames heard must be those it gave,
    // resampled at the case's rate.
    std::string fault() const {
        if (!fault_.empty()) return fault_;
        if (!decoder_.exhausted()) return "ended before the decoder's end";
        const std::vector<uint32_t> &given = decoder_.delivered();
        if (given.empty()) return heard_.empty() ? "" : "heard without data";
        const uint64_t step = voice_step(case_.rate, kDeviceRate);
        const uint64_t last = uint64_t{given.size() - 1} << 32;
        const size_t expected = last / step + 1;
        if (heard_.size() != 2 * expected)
            return "heard " + std::to_string(heard_.size() / 2) + " frames, not " +
                   std::to_string(expected);
        for (size_t k = 0; k < expected; ++k) {
            const uint64_t position = k * step;
            const size_t frame = position >> 32;
            const double fraction = static_cast<double>(position & 0xFFFFFFFFu) / 4294967296.0;
            for (uint32_t side = 0; side < 2; ++side) {
                const uint32_t c = case_.format.channels == 2 ? side : 0;
                const double a = played_sample(case_.format, given[frame], c);
                const double b = fraction == 0 ? a : played_sample(case_.format, given[frame + 1], c);
                if (std::abs(heard_[2 * k + side] - (a + (b - a) * fraction)) > 1.0)
                    return "output frame " + std::to_string(k) + " is " +
                           std::to_string(heard_[2 * k + side]);
            }
        }
        return "";
    }

private:
    // Long enough that an outage of a few turns does not end the item.
    static constexpr uint32_t kDryTickMs = kDryEndMs / 8;

    // Whether the region holds bytes still to play: those from the play
    // cursor to the write cursor. The ring holds at most three blocks, so a
    // write cursor further ahead is one that the play cursor has run past (a
    // step of more than a frame), with nothing to play.
    bool still_to_play(uint32_t offset, uint32_t bytes) const {
        uint32_t play = 0, write = 0;
        buffer_->GetCurrentPosition(&play, &write);
        const uint32_t size = kRingBlocks * books_.block_bytes;
        uint32_t ahead = (write + size - play) % size;
        if (ahead > (kRingBlocks - 1) * books_.block_bytes) ahead = 0;
        for (uint32_t i = 0; i < bytes; ++i)
            if ((offset + i + size - play) % size < ahead) return true;
        return false;
    }

    uint8_t *lock(uint32_t offset, uint32_t bytes) {
        if (still_to_play(offset, bytes)) fault_ = "a write into bytes still to play";
        void *region = nullptr;
        uint32_t got = 0;
        if (buffer_->Lock(offset, bytes, &region, &got, nullptr, nullptr, 0) != DS_OK) {
            fault_ = "a region refused by the buffer";
            return nullptr;
        }
        return static_cast<uint8_t *>(region);
    }

    void free_behind() {
        uint32_t play = 0;
        buffer_->GetCurrentPosition(&play, nullptr);
        const uint32_t freed = ring_free_behind(books_, play);
        for (uint32_t block = 0; block < kRingBlocks; ++block) {
            if ((freed & (1u << block)) == 0) continue;
            uint8_t *region = lock(block * books_.block_bytes, books_.block_bytes);
            if (region == nullptr) continue;
            std::memset(region, case_.format.bits == 8 ? 0x80 : 0, books_.block_bytes);
            buffer_->Unlock(region, books_.block_bytes, nullptr, 0);
        }
    }

    bool fill(uint32_t dry_tick_ms) {
        RingRegion target{};
        if (!ring_fill_region(books_, target)) return false;
        uint8_t *region = lock(target.offset, target.bytes);
        if (region == nullptr) return false;
        const uint32_t got = decoder_.decode(region, target.bytes);
        buffer_->Unlock(region, got, nullptr, 0);
        return ring_book_fill(books_, got, got == 0 && decoder_.ended(), dry_tick_ms);
    }

    const Case case_;
    const uint32_t align_;
    std::shared_ptr<Mixer> mixer_;
    BufferPtr buffer_;
    RingBooks books_{};
    Decoder decoder_;
    uint32_t step_ = 0;
    bool filling_ = false;
    std::vector<int16_t> heard_;
    std::string fault_;
};

// Regular events: a worker's turn, then a mixer period. True at the end.
bool regular(Play &play, uint32_t i) {
    if (i % 6 == 5) {
        play.mix();
        return false;
    }
    return play.step();
}

// The regular events of a whole play.
uint32_t regular_length(const Case &c) {
    Play play(c);
    uint32_t i = 0;
    while (i < 20000 && !regular(play, i)) ++i;
    return i;
}

// Runs a play with `before` regular events, then the events that the bits of
// `order` give (1 = a mixer period, 0 = a worker step) for `window` events,
// then regular events until the end. Returns the fault, or empty.
std::string run(const Case &c, uint32_t before, uint32_t order, uint32_t window) {
    Play play(c);
    const auto regular = [&play](uint32_t i) { return ::regular(play, i); };
    uint32_t i = 0;
    for (; i < before; ++i)
        if (regular(i)) return play.fault();
    for (uint32_t bit = 0; bit < window; ++bit) {
        if ((order >> bit) & 1u)
            play.mix();
        else if (play.step())
            return play.fault();
    }
    for (uint32_t n = 0; n < 20000 && !play.broken(); ++n, ++i)
        if (regular(i)) return play.fault();
    return play.broken() ? play.fault() : "never ended";
}

TEST(RingModel, EveryOrderOfMixingAndTurnsHearsEachFrameOnce) {
    constexpr Format kMono16{1, 16}, kStereo16{2, 16}, kMono8{1, 8};
    const Case cases[] = {
        {kMono16, 2, 1, kDeviceRate, {20}},
        {kMono16, 2, 3, kDeviceRate, {20}},
        {kStereo16, 3, 2, kDeviceRate, {25}},
        {kMono8, 3, 4, kDeviceRate, {25}},
        {kMono16, 3, 2, 750, {25}},
        {kStereo16, 2, 3, 1500, {30}},
        {kMono16, 3, 2, 2500, {40}},
        {kMono16, 2, 2, kDeviceRate, {20, 3}},  // short reads: blocks continued
        {kMono8, 3, 1, 1500, {24, 2}},
        {kMono16, 2, 2, kDeviceRate, {20, 0, 4, 3}},  // three calls give nothing
        {kStereo16, 3, 1, 750, {25, 0, 2, 5}},
        {kMono16, 2, 2, kDeviceRate, {20, 0, kNever, 0, 9}},  // nothing from frame 9 on
        {kMono16, 3, 3, 1500, {20, 0, kNever, 0, 7}},
        {kMono16, 2, 2, kDeviceRate, {12, 0, kNever, 0, kNever, 1}},  // seeks after the end
        {kStereo16, 3, 2, 750, {14, 2, kNever, 0, kNever, 2}},
        {kMono16, 3, 2, kDeviceRate, {12, 0, kNever, 0, kNever, 2, true}},  // ... in the tail
        {kMono16, 2, 1, 1500, {13, 0, kNever, 0, kNever, 1, true}},
    };
    // Windows of every order, overlapping, from the start of play to its end.
    constexpr uint32_t kWindow = 10, kWindowStep = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.format.channels << " ch " << c.format.bits << " bit, blocks of "
                     << c.block_frames << ", periods of " << c.period_frames << ", rate "
                     << c.rate << ", " << c.script.frames << " frames");
        const uint32_t length = regular_length(c);
        for (uint32_t before = 0; before <= length; before += kWindowStep) {
            for (uint32_t order = 0; order < (1u << kWindow); ++order) {
                const std::string fault = run(c, before, order, kWindow);
                ASSERT_EQ(fault, "") << before << " events, then order " << order;
            }
        }
    }
}

}  // namespace

// Small media files whose headers state what a decoder must not take at face
// value: more channels than qv_info can carry, an AIFF frame count below its
// sample data, INFO items that run out of their LIST chunk. The plug-ins'
// tests and the library's tests open the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostile {

using Bytes = std::vector<uint8_t>;

enum class WaveCodec : uint8_t { alaw, ima_adpcm, extensible_mulaw };
const char *codec_name(WaveCodec codec);

// A WAVE file at 8000 Hz of `channels` channels in the codec: "fmt ", a
// "fact" that counts its frames, and two blocks of silence.
Bytes wave_of_channels(WaveCodec codec, uint16_t channels);

// The sustain loop of an AIFF file, in frames.
struct AiffLoop {
    uint32_t begin;
    uint32_t end;
};

// The sample of a frame and channel in aiff_stating's files: never 0, so that
// a capture tells it from silence.
int16_t aiff_sample(uint32_t frame, uint32_t channel);

// A 16-bit stereo AIFF at 44100 Hz whose COMM states `stated_frames` while
// its SSND holds `held_frames`, with a forward sustain loop when one is given.
Bytes aiff_stating(uint32_t stated_frames, uint32_t held_frames,
                   std::optional<AiffLoop> loop = std::nullopt);

// An INFO item: its id, the size it states, its text, and a pad byte after a
// text of odd size.
Bytes info_item(const char id[4], uint32_t stated_size, const std::string &text);

// A 16-bit mono PCM WAVE whose LIST/INFO chunk holds `items` as they stand;
// `behind` (whole chunks) and a "data" chunk of 200 bytes follow it.
Bytes wave_with_info(const Bytes &items, const Bytes &behind = {});

}  // namespace hostile

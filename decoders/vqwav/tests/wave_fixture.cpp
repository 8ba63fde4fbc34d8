/*
 * Implements the helpers declared in wave_fixture.h; the session's destructor closes the instance
 * before it counts blocks and handles.
 */
#include "wave_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace wavtest {

Bytes s16_bytes(const std::vector<int16_t> &samples) {
    Bytes bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<int16_t> s16_samples(const Bytes &bytes) {
    // An odd trailing byte is dropped, as bytes.size() / 2 rounds down.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

const QvPlugin &vqwav() {
    // A function-local static: loaded on the first call and shared by every later test.
    static const QvPlugin plugin = load_qv_plugin(VQWAV_PATH, QvExports::every_one_required);
    return plugin;
}

WaveSession::WaveSession(const Bytes &file, uint32_t pcm_index) {
    files_.add_file("test.wav", file);
    // Opened with the loop flag set to 1; a failed open leaves inst_ null, which is_open reports.
    inst_ = vqwav().open(io(), 1, "test.wav", pcm_index, 0);
}

WaveSession::~WaveSession() {
    vqwav().close(io(), inst_);
    EXPECT_EQ(files_.live_blocks(), 0) << "blocks not freed";
    EXPECT_EQ(files_.open_handles(), 0) << "files not closed";
}

Bytes WaveSession::decode(uint32_t size) {
    Bytes bytes(size);
    const uint32_t written = vqwav().decode(io(), inst_, bytes.data(), size);
    EXPECT_LE(written, size);
    bytes.resize(written);
    return bytes;
}

Bytes WaveSession::decode_all(uint32_t piece, size_t limit) {
    Bytes all;
    for (;;) {
        const Bytes bytes = decode(piece);
        if (bytes.empty()) break;
        all.insert(all.end(), bytes.begin(), bytes.end());
        // The limit is checked after appending, so the result may pass it by up to one piece.
        if (all.size() > limit) {
            ADD_FAILURE() << "decoding does not end";
            break;
        }
    }
    return all;
}

}  // namespace wavtest

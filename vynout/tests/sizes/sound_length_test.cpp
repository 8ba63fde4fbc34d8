// A static sound holds no more than the file's sample data can fill.
#include <gtest/gtest.h>

#include "object.h"
#include "size_client.h"
#include "sound/dsound.h"
#include "sparse_media.h"

namespace {

int16_t sample_of(uint32_t frame, uint32_t channel) {
    return static_cast<int16_t>(frame * 37 + channel * 1000);
}

// An AIFF of 16-bit stereo whose COMM claims `claimed` frames and whose
// sample data holds `held`.
Bytes aiff_file(uint32_t claimed, uint32_t held) {
    Bytes file = aiff_header(2, claimed, 16, held * 4);
    for (uint32_t f = 0; f < held; ++f) {
        for (uint32_t ch = 0; ch < 2; ++ch) {
            const auto s = static_cast<uint16_t>(sample_of(f, ch));
            file.push_back(static_cast<uint8_t>(s >> 8));
            file.push_back(static_cast<uint8_t>(s));
        }
    }
    return file;
}

// A 17 KB file whose COMM claims 67 M frames (256 MiB of sound) makes a sound
// of the frames it holds; a file that tells the truth makes the sound it
// always made.
TEST(SoundLength, IsNoMoreThanTheFileHolds) {
    struct Case {
        const char *name;
        uint32_t claimed;
        uint32_t held;
    };
    const Case cases[] = {
        {"67 M frames claimed in 17 KB", 0x4000000, 4352},
        {"10 s as claimed", 441000, 441000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = aiff_file(c.claimed, c.held);
        SparseFile file(bytes.size());
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file.write(0, bytes));
        SizeClient client;
        ASSERT_EQ(client.api().device_open(client.inst(), "Null Output", 2, 16, 44100, nullptr, 2),
                  VYN_OK);
        vyn_sound *sound = client.api().sound_load(client.inst(), file.path().c_str(), VQAIF_PATH, 0, 0);
        ASSERT_NE(sound, nullptr);
        auto *object = static_cast<vyn_object *>(static_cast<void *>(sound));
        EXPECT_EQ(object->frames, c.held);

        void *first = nullptr;
        void *second = nullptr;
        uint32_t first_bytes = 0;
        uint32_t second_bytes = 0;
        ASSERT_EQ(object->buffer->Lock(0, 0, &first, &first_bytes, &second, &second_bytes,
                                       platform::DSBLOCK_ENTIREBUFFER),
                  platform::DS_OK);
        EXPECT_EQ(first_bytes + second_bytes, uint64_t{c.held} * 4);
        const auto *pcm = static_cast<const int16_t *>(first);
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < first_bytes / 2; ++i) wrong += pcm[i] != sample_of(i / 2, i % 2);
        EXPECT_EQ(wrong, 0u);
        object->buffer->Unlock(first, 0, second, 0);
        client.api().sound_release(sound);
        client.api().device_close(client.inst());
    }
}

}  // namespace

// Position, end point and loop range handed to an open stream's decoder.
#include "stream_fixture.h"

namespace {

class OpenStream : public StreamTest {
protected:
    // An open, stopped stream of 200000 frames at 44100 Hz.
    vyn_stream *open_item(uint32_t caps = 0x1F) {
        open_device();
        TestMedia m = media_format(2, 2, 44100, 200000);
        m.caps = caps;
        vyn_stream *stream = create();
        EXPECT_EQ(open(stream, media(m)), 0);
        return stream;
    }
};

TEST_F(OpenStream, SecondsConvertWithTheDecodersRate) {
    vyn_stream *stream = open_item();
    EXPECT_EQ(api().stream_seek_sec(stream, 2.5f), 0);
    EXPECT_EQ(api().stream_tell(stream), 110250u);
    EXPECT_DOUBLE_EQ(api().stream_tell_sec(stream), 2.5);
    EXPECT_EQ(api().stream_seek(stream, 22050), 0);
    EXPECT_DOUBLE_EQ(api().stream_tell_sec(stream), 0.5);
    // A negative time is a frame close to 2^64, which the decoder clamps.
    EXPECT_EQ(api().stream_seek_sec(stream, -1.0f), 0);
    EXPECT_EQ(api().stream_tell(stream), 200000u);
}

// An empty or reversed range is handed over as (0, 0), which removes the
// loop (the test decoder refuses a reversed range itself).
TEST_F(OpenStream, LoopAndEndArguments) {
    vyn_stream *stream = open_item();
    EXPECT_EQ(api().stream_set_loop(stream, 5, 5), 0);
    EXPECT_EQ(api().stream_set_loop(stream, 10, 5), 0);
    EXPECT_EQ(api().stream_set_loop_sec(stream, 0.5f, 0.25f), 0);
    EXPECT_EQ(api().stream_set_loop(stream, 10, 20), 0);
    EXPECT_EQ(api().stream_set_end(stream, 0), 0);  // to the end of the data
    EXPECT_EQ(api().stream_set_end_sec(stream, 1.0f), 0);
}

TEST_F(OpenStream, OperationsTheDecoderDoesNotOffer) {
    struct Case {
        uint32_t caps;
        qv_status seek, end, loop;
        uint64_t tell_after_seek;
    };
    const Case cases[] = {
        {0x1F & ~0x04u, 3, 0, 0, 2649},   // no setpos: three blocks of 883 frames read
        {0x1F & ~0x08u, 0, 3, 0, 1000},
        {0x1F & ~0x10u, 0, 0, 3, 1000},
        {0x1F & ~0x02u, 0, 0, 0, 0},      // no getpos: tell answers 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "caps " << c.caps);
        vyn_stream *stream = open_item(c.caps);
        EXPECT_EQ(api().stream_seek(stream, 1000), c.seek);
        EXPECT_EQ(api().stream_set_end(stream, 3000), c.end);
        EXPECT_EQ(api().stream_set_loop(stream, 100, 200), c.loop);
        EXPECT_EQ(api().stream_tell(stream), c.tell_after_seek);
        api().stream_destroy(stream);
    }
}

// While closed everything is stored (and answered 0), also what the decoder
// of the next open will not offer; that open drops it.
TEST_F(StreamTest, StoredWhileClosedEvenWithoutCaps) {
    open_device();
    TestMedia m = media_format(2, 2, 44100, 200000);
    m.caps = 0x1F & ~0x04u;
    vyn_stream *stream = create();
    EXPECT_EQ(api().stream_seek(stream, 1000), 0);
    EXPECT_EQ(api().stream_seek_sec(stream, 1.0f), 0);
    EXPECT_EQ(api().stream_set_loop_sec(stream, 2.0f, 1.0f), 0);
    EXPECT_EQ(api().stream_tell(stream), 0u);
    EXPECT_EQ(api().stream_tell_sec(stream), 0.0);
    ASSERT_EQ(open(stream, media(m), 10), 0);
    EXPECT_EQ(api().stream_tell(stream), 3u * 442);
}

}  // namespace

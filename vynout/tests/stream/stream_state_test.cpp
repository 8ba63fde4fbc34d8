// The worker's state machine turn by turn, the predicates, and how opens,
// probes and the description query answer.
#include <string>

#include "stepped_stream.h"

namespace {

// A stream whose own worker has ended, so that the test takes every turn
// itself and nothing happens in between.
class StreamTurns : public SteppedStreamTest {
protected:
    // Each test starts with an open device, a stepped stream and a one-second stereo 16-bit item
    // at 44100 Hz (44100 frames) that is not opened yet.
    void SetUp() override {
        SteppedStreamTest::SetUp();
        open_device();
        stream = create_stepped();
        file = media(media_format(2, 2, 44100, 44100));
    }
    // Runs one worker turn on this stream and returns the state it leaves behind, which the tests
    // compare with the kState constants.
    uint8_t turn() { return SteppedStreamTest::turn(stream); }
    // Only stores the request with 20 ms blocks; the last two zeros become req_pcm_index and
    // req_switches. Nothing opens until a later turn.
    void request_open() {
        api().stream_request_open(stream, file.c_str(), test_plugin_path().c_str(), 20, 0, 0);
    }

    vyn_stream *stream = nullptr;
    std::string file;
};

TEST_F(StreamTurns, RequestedOpenAndClose) {
    request_open();
    EXPECT_EQ(api().stream_is_open(stream), 0u);
    EXPECT_EQ(api().stream_is_stopped(stream), 0u);  // an open is pending
    // An open takes two turns: the first enters Opening and the second completes it. A further
    // turn with nothing requested stays Open.
    EXPECT_EQ(turn(), kStateOpening);
    EXPECT_EQ(turn(), kStateOpen);
    EXPECT_EQ(api().stream_is_open(stream), 1u);
    EXPECT_EQ(turn(), kStateOpen);

    api().stream_request_close(stream);
    // A close also takes two turns, and stream_is_open still answers 1 while the state is Closing.
    EXPECT_EQ(turn(), kStateClosing);
    EXPECT_EQ(api().stream_is_open(stream), 1u);  // until the close has run
    EXPECT_EQ(turn(), kStateIdle);
    EXPECT_EQ(api().stream_is_open(stream), 0u);
    EXPECT_EQ(api().stream_is_stopped(stream), 1u);
}

// A play request survives the open; an open request while playing waits for
// the stop, then closes and reopens one turn at a time.
TEST_F(StreamTurns, PlayAndReopenWhilePlaying) {
    api().stream_play(stream);
    request_open();
    // The play request made before the open is kept, so the third turn starts playing without a
    // new stream_play.
    EXPECT_EQ(turn(), kStateOpening);
    EXPECT_EQ(turn(), kStateOpen);
    EXPECT_EQ(turn(), kStatePlaying);
    EXPECT_EQ(stream->playing, 1u);

    request_open();
    // While playing, the pending open changes nothing, however many turns pass; it waits for the
    // stop.
    EXPECT_EQ(turn(), kStatePlaying);
    EXPECT_EQ(turn(), kStatePlaying);
    api().stream_stop(stream);
    // After the stop each turn makes one step: Open, Closing, Idle, Opening, Open.
    EXPECT_EQ(turn(), kStateOpen);
    EXPECT_EQ(stream->playing, 0u);
    EXPECT_EQ(turn(), kStateClosing);
    EXPECT_EQ(turn(), kStateIdle);
    EXPECT_EQ(turn(), kStateOpening);
    EXPECT_EQ(turn(), kStateOpen);
    EXPECT_EQ(turn(), kStateOpen);  // the play request was consumed
}

TEST_F(StreamTurns, CloseRequestWhilePlaying) {
    ASSERT_EQ(open(stream, file), 0);
    api().stream_play(stream);
    EXPECT_EQ(turn(), kStatePlaying);
    api().stream_request_close(stream);
    // A close while playing first stops the stream, which already reports stopped, and closes on
    // the following turns.
    EXPECT_EQ(turn(), kStateOpen);
    EXPECT_EQ(api().stream_is_stopped(stream), 1u);
    EXPECT_EQ(turn(), kStateClosing);
    EXPECT_EQ(turn(), kStateIdle);
}

// A close request made while nothing is open stays, and closes the next open.
TEST_F(StreamTurns, CloseRequestWaitsForNextOpen) {
    api().stream_request_close(stream);
    EXPECT_EQ(turn(), kStateIdle);
    // This open is made directly, not by request. The close request stored while Idle then closes
    // it on the next two turns.
    ASSERT_EQ(open(stream, file), 0);
    EXPECT_EQ(turn(), kStateClosing);
    EXPECT_EQ(turn(), kStateIdle);
    EXPECT_EQ(api().stream_is_open(stream), 0u);
}

// An open that fails at its early checks keeps the request and is tried
// every second turn; a later failure drops it.
TEST_F(StreamTurns, FailedRequestedOpens) {
    // With the device closed the open fails its early checks. The trace Opening, Idle, Opening
    // shows one failed attempt per two turns, and the request is kept. Reopening the device lets
    // the next attempt complete.
    api().device_close(client.inst());
    request_open();
    EXPECT_EQ(turn(), kStateOpening);
    EXPECT_EQ(turn(), kStateIdle);
    EXPECT_EQ(turn(), kStateOpening);
    open_device();
    EXPECT_EQ(turn(), kStateOpen);

    api().stream_request_open(stream, file.c_str(),
                              test_plugin_path("testplugin_noisend").c_str(), 20, 0, 0);
    // The open item is closed first (Closing, Idle). The attempt with this plug-in then fails, and
    // the two Idle turns after it show it is not tried again.
    EXPECT_EQ(turn(), kStateClosing);
    EXPECT_EQ(turn(), kStateIdle);
    EXPECT_EQ(turn(), kStateOpening);
    EXPECT_EQ(turn(), kStateIdle);
    EXPECT_EQ(turn(), kStateIdle);
    EXPECT_EQ(api().stream_is_open(stream), 0u);
    EXPECT_EQ(api().stream_is_stopped(stream), 1u);
}

TEST_F(StreamTurns, RequestKeepsAtMost260Characters) {
    const std::string long_path(300, 'p');
    // The 300-character file path is cut to its first 260 characters; the shorter plug-in path and
    // the two numbers are kept as given.
    api().stream_request_open(stream, long_path.c_str(), "plugin", 20, 7, 9);
    // The request fields are read only between lock_state and unlock_state.
    lock_state(stream);
    EXPECT_EQ(std::string(stream->file_path), long_path.substr(0, 260));
    EXPECT_STREQ(stream->plugin_path, "plugin");
    EXPECT_EQ(stream->req_pcm_index, 7u);
    EXPECT_EQ(stream->req_switches, 9u);
    unlock_state(stream);

    // Without a block length, or without paths, nothing is requested.
    api().stream_request_close(stream);
    api().stream_request_open(stream, file.c_str(), "plugin", 0, 0, 0);
    api().stream_request_open(stream, nullptr, "plugin", 20, 0, 0);
    EXPECT_EQ(api().stream_is_open(stream), 0u);
    EXPECT_EQ(api().stream_is_stopped(stream), 1u);
    // The final Idle turn shows that neither invalid request started an open.
    EXPECT_EQ(turn(), kStateIdle);
}

TEST_F(StreamTest, NullAndFreshStreams) {
    const vyn_api &a = api();
    // A null stream answers as a closed one: not open, stopped, tell 0. Calls that return a result
    // give VYN_E_INVALIDARG, position calls give qv_status_bad, and calls with no result do
    // nothing.
    EXPECT_EQ(a.stream_is_open(nullptr), 0u);
    EXPECT_EQ(a.stream_is_stopped(nullptr), 1u);
    EXPECT_EQ(a.stream_volume(nullptr, 0), VYN_E_INVALIDARG);
    EXPECT_EQ(a.stream_pan(nullptr, 0), VYN_E_INVALIDARG);
    EXPECT_EQ(a.stream_pitch(nullptr, 0), VYN_E_INVALIDARG);
    EXPECT_EQ(a.stream_open(nullptr, "f", "p", 20, 0, 0), VYN_E_INVALIDARG);
    EXPECT_EQ(a.stream_probe(nullptr, "f", "p", 20, 0, 0, nullptr, 0), VYN_E_INVALIDARG);
    EXPECT_EQ(a.stream_seek(nullptr, 1), qv_status_bad);
    EXPECT_EQ(a.stream_set_end_sec(nullptr, 1), qv_status_bad);
    EXPECT_EQ(a.stream_set_loop(nullptr, 1, 2), qv_status_bad);
    EXPECT_EQ(a.stream_tell(nullptr), 0u);
    EXPECT_EQ(a.stream_tell_sec(nullptr), 0.0);
    qv_info info{};
    EXPECT_EQ(a.stream_get_info(nullptr, &info, sizeof info), 1u);
    a.stream_play(nullptr);
    a.stream_stop(nullptr);
    a.stream_close(nullptr);
    a.stream_switch(nullptr, 1);
    a.stream_request_close(nullptr);
    a.stream_destroy(nullptr);
    // Creating a stream needs an instance: a null one gives no stream.
    EXPECT_EQ(a.stream_create(nullptr, 20), nullptr);

    vyn_stream *stream = create();
    EXPECT_EQ(a.stream_is_open(stream), 0u);
    EXPECT_EQ(a.stream_is_stopped(stream), 1u);
    EXPECT_EQ(a.stream_get_info(stream, &info, sizeof info), 1u);  // nothing open
    EXPECT_EQ(a.stream_tell_sec(stream), 0.0);
}

TEST_F(StreamTest, OpenFailures) {
    open_device();
    const std::string file = media(media_format(2, 2, 44100, 44100));
    vyn_stream *stream = create();
    struct Case {
        const char *name;
        const char *file;
        std::string plugin;
        uint32_t buffer_ms;
        vyn_hresult result;
        bool still_open;  // the item opened before stays open
    };
    const Case cases[] = {
        {"no block length", file.c_str(), test_plugin_path(), 0, VYN_E_INVALIDARG, true},
        {"no file", nullptr, test_plugin_path(), 20, VYN_E_INVALIDARG, true},
        {"plug-in not loadable", file.c_str(), "/nonexistent/plugin.so", 20,
         VYN_DSERR_INVALIDCALL, false},
        {"plug-in refused", file.c_str(), test_plugin_path("testplugin_newer"), 20,
         VYN_DSERR_INVALIDCALL, false},
        {"no qv_isend", file.c_str(), test_plugin_path("testplugin_noisend"), 20,
         VYN_DSERR_INVALIDCALL, false},
        {"no qv_close", file.c_str(), test_plugin_path("testplugin_noclose"), 20,
         VYN_DSERR_INVALIDCALL, false},
        {"no media file", "/nonexistent/item.test", test_plugin_path(), 20,
         VYN_DSERR_INVALIDCALL, false},
    };
    // Each case first opens a good item and plays it, so a failing open always meets an open,
    // playing stream.
    for (const Case &c : cases) {
        ASSERT_EQ(open(stream, file), 0) << c.name;
        api().stream_play(stream);
        EXPECT_EQ(api().stream_open(stream, c.file, c.plugin.c_str(), c.buffer_ms, 0, 0),
                  c.result)
            << c.name;
        // Argument checks (no block length, no file) reject the call before anything changes, so
        // the item stays open. Every later failure leaves the stream closed.
        EXPECT_EQ(api().stream_is_open(stream), c.still_open ? 1u : 0u) << c.name;
        // Whichever way the open failed, the test_plugin_path("testplugin_noisend") plug-in is not
        // left loaded afterwards.
        EXPECT_FALSE(plugin_still_loaded("testplugin_noisend")) << c.name;
    }
    api().device_close(client.inst());
    // Once the device is closed, even a good open fails.
    EXPECT_EQ(open(stream, file), VYN_DSERR_INVALIDCALL);
}

TEST_F(StreamTest, FormatBounds) {
    open_device();
    vyn_stream *stream = create();
    struct Case {
        uint32_t channels, bytes, rate;
        vyn_hresult result;
    };
    // Accepted bounds: 1 or 2 channels, 1 or 2 bytes a sample, and 100 to 100000 Hz inclusive. One
    // step past any of them is refused.
    for (const Case c : {Case{1, 1, 100, 0}, Case{2, 2, 100000, 0}, Case{1, 1, 99, VYN_DSERR_INVALIDCALL},
                         Case{2, 2, 100001, VYN_DSERR_INVALIDCALL},
                         Case{3, 2, 44100, VYN_DSERR_INVALIDCALL},
                         Case{2, 3, 44100, VYN_DSERR_INVALIDCALL}}) {
        const std::string file = media(media_format(c.channels, c.bytes, c.rate, 1000));
        EXPECT_EQ(open(stream, file), c.result) << c.channels << "ch " << c.bytes << "B "
                                                << c.rate << " Hz";
    }
}

// 44100 Hz 16-bit stereo, 10 ms: 1764 bytes are whole frames, so a block gets
// one frame more (442 frames); the open fills three blocks ahead.
TEST_F(StreamTest, BlockLengthAndPrefill) {
    open_device();
    vyn_stream *stream = create();
    ASSERT_EQ(open(stream, media(media_format(2, 2, 44100, 44100)), 10), 0);
    lock_state(stream);
    EXPECT_EQ(stream->block_bytes, 1768u);
    // Of the kRingBlocks blocks, the first three are filled by the open and the last is still
    // empty.
    EXPECT_EQ(std::vector<uint8_t>(stream->filled, stream->filled + kRingBlocks),
              (std::vector<uint8_t>{1, 1, 1, 0}));
    unlock_state(stream);
    // Tell gives the decoder's position after the prefill: three blocks of 442 frames is 1326,
    // although nothing has been played.
    EXPECT_EQ(api().stream_tell(stream), 3u * 442);

    ASSERT_EQ(open(stream, media(media_format(1, 1, 44100, 44100)), 15), 0);
    lock_state(stream);
    // Mono 8-bit at 15 ms: 44100 × 0.015 = 661.5, giving 661 whole frames and one more, so 662
    // bytes.
    EXPECT_EQ(stream->block_bytes, 662u);  // mono 8-bit: n + 1
    unlock_state(stream);
}

// A probe is a full open and close: it reports the description, drops what
// was stored, and leaves the stream closed.
TEST_F(StreamTest, ProbeReportsAndClearsStored) {
    open_device();
    TestMedia m = media_format(1, 2, 22050, 44100);
    m.loop_begin = 10;
    m.loop_end = 20;
    const std::string file = media(m);
    vyn_stream *stream = create();
    // This seek is stored while closed; the probe drops it.
    EXPECT_EQ(api().stream_seek(stream, 500), 0);
    qv_info info{};
    ASSERT_EQ(api().stream_probe(stream, file.c_str(), test_plugin_path().c_str(), 10, 0, 0,
                                 &info, sizeof info),
              0);
    // The probe reports what the decoder describes, including the loop range written into the
    // media.
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bytes_per_sample, 2);
    EXPECT_EQ(info.caps, 0x1F);
    EXPECT_EQ(info.version, 1);
    EXPECT_EQ(info.rate, 22050u);
    EXPECT_EQ(info.length, 44100u);
    EXPECT_EQ(info.loop_begin, 10u);
    EXPECT_EQ(info.loop_end, 20u);
    EXPECT_EQ(api().stream_is_open(stream), 0u);

    // The open after the probe starts at the beginning: it reads three blocks
    // of 221 frames (441 bytes rounded up to whole frames).
    ASSERT_EQ(open(stream, media(media_format(1, 2, 22050, 44100), "plain.test"), 10), 0);
    EXPECT_EQ(api().stream_tell(stream), 3u * 221);

    // A size of 19 bytes is too small. The call is refused before the open item is touched.
    EXPECT_EQ(api().stream_probe(stream, file.c_str(), test_plugin_path().c_str(), 10, 0, 0,
                                 &info, 19),
              VYN_E_INVALIDARG);
    EXPECT_EQ(api().stream_is_open(stream), 1u);  // untouched
    // A null description with size 0 is accepted: the probe still opens and closes, leaving the
    // stream closed.
    EXPECT_EQ(api().stream_probe(stream, file.c_str(), test_plugin_path().c_str(), 10, 0, 0,
                                 nullptr, 0),
              0);
    EXPECT_EQ(api().stream_is_open(stream), 0u);
}

TEST_F(StreamTest, GetInfoCopiesWhatTheVersionCovers) {
    open_device();
    vyn_stream *stream = create();
    for (const uint32_t version : {1u, 0u}) {
        TestMedia m = media_format(2, 2, 44100, 4410);
        // Version 0 of the description does not cover the loop range, so both loop fields read 0
        // although the media sets 10 and 20.
        m.info_version = version;
        m.loop_begin = 10;
        m.loop_end = 20;
        ASSERT_EQ(open(stream, media(m)), 0);
        uint8_t out[24];
        std::memset(out, 0xEE, sizeof out);
        // 19 bytes is too small, so the call fails (1). With 22 bytes it succeeds (0) and fills
        // bytes 20 and 21 with zeros. Byte 22 keeps the 0xEE it was set to.
        EXPECT_EQ(api().stream_get_info(stream, out, 19), 1u);
        EXPECT_EQ(api().stream_get_info(stream, out, 22), 0u);
        qv_info info;
        std::memcpy(&info, out, sizeof info);
        EXPECT_EQ(info.rate, 44100u);
        EXPECT_EQ(info.length, 4410u);
        EXPECT_EQ(info.loop_begin, version == 1 ? 10u : 0u);
        EXPECT_EQ(info.loop_end, version == 1 ? 20u : 0u);
        EXPECT_EQ(out[20], 0);
        EXPECT_EQ(out[21], 0);
        EXPECT_EQ(out[22], 0xEE);  // nothing beyond the given size
    }
}

}  // namespace

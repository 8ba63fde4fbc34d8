// The synthetic media that the test decoder plug-in plays. A "media file" is a
// small text file of key=value lines that the plug-in reads through the
// library's file service; the PCM it delivers is a known pattern, so that a
// test can tell exactly which frames arrived in which order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestText {
    int32_t kind;      // -1 title ... -8 subject, as the text selectors
    std::string text;
    std::string lang;  // empty = none (null)
    std::string cset;  // empty = none (null)
};

struct TestMedia {
    uint32_t channels = 2;
    uint32_t bytes_per_sample = 2;
    uint32_t rate = 44100;
    uint64_t frames = 4410;          // frames of data in the item
    bool report_length = true;       // false: qv_info.length is 0
    uint32_t info_version = 1;       // qv_info.version
    uint32_t caps = 0x1F;            // qv_info.caps
    uint32_t loop_begin = 0;         // a loop stored in the file (honoured with loop 1)
    uint32_t loop_end = 0;
    uint64_t deliver = UINT64_MAX;   // the decoder ends early after this many frames
    uint64_t fail_after = UINT64_MAX;  // after this many frames reads fail (no end) ...
    uint64_t fail_calls = UINT64_MAX;  // ... for this many decode calls, then deliver again
    uint64_t read_at = UINT64_MAX;   // the decoder reads the file through the client
                                     // before delivering this frame
    uint64_t read_from = UINT64_MAX;  // from this frame on, every decode call reads the
                                      // file through the client first, and gives
                                      // nothing (no end) while the read fails
    uint32_t tracks = 1;             // qv_pcmcount
    std::vector<TestText> texts;     // the texts of every item
};

// A media of the given format and length, everything else as default.
TestMedia media_format(uint32_t channels, uint32_t bytes_per_sample, uint32_t rate,
                       uint64_t frames);

// Writes the media description; false when the file cannot be written.
bool write_test_media(const std::string &path, const TestMedia &media);

// The sample of one channel of one frame, as the decoder delivers it:
// 16-bit: a signed value; 8-bit: the unsigned byte.
int32_t test_sample(const TestMedia &media, uint64_t frame, uint32_t channel);
// The PCM of frames [first, first + count), interleaved, in the media's format.
std::vector<uint8_t> test_pcm(const TestMedia &media, uint64_t first, uint64_t count);

// Absolute path of a test plug-in built beside the tests, e.g. "testplugin",
// "testplugin_newer"; the ".so" suffix is added.
std::string test_plugin_path(const std::string &name = "testplugin");
// The folder the test programs and plug-ins are built into.
std::string test_build_folder();

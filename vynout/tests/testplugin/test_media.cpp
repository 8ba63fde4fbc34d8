/*
 * Builds and writes the synthetic media descriptions that the test decoder reads, and computes the
 * PCM it is expected to deliver. write_test_media emits one key=value line per field, plus one
 * text= line per text in the kind|lang|cset|text order that the plug-in parses. test_pcm rebuilds
 * the decoder's interleaved output from the shared pattern, so a test can compare bytes directly.
 */
#include "test_media.h"

#include <fstream>

#include "test_pattern.h"

TestMedia media_format(uint32_t channels, uint32_t bytes_per_sample, uint32_t rate,
                       uint64_t frames) {
    TestMedia media;
    media.channels = channels;
    media.bytes_per_sample = bytes_per_sample;
    media.rate = rate;
    media.frames = frames;
    return media;
}

bool write_test_media(const std::string &path, const TestMedia &media) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // report_length is written as 1 or 0, since the reader treats any nonzero number as true.
    out << "channels=" << media.channels << "\nbytes=" << media.bytes_per_sample
        << "\nrate=" << media.rate << "\nframes=" << media.frames
        << "\nreport_length=" << (media.report_length ? 1 : 0)
        << "\ninfo_version=" << media.info_version << "\ncaps=" << media.caps
        << "\nloop_begin=" << media.loop_begin << "\nloop_end=" << media.loop_end
        << "\ndeliver=" << media.deliver << "\nfail_after=" << media.fail_after
        << "\nfail_calls=" << media.fail_calls
        << "\nread_at=" << media.read_at << "\nread_from=" << media.read_from
        << "\ntracks=" << media.tracks << "\n";
    for (const auto &text : media.texts)
        out << "text=" << text.kind << "|" << text.lang << "|" << text.cset << "|" << text.text
            << "\n";
    // Flushing before the stream is tested means a failed write of still-buffered text also
    // returns false.
    return static_cast<bool>(out.flush());
}

int32_t test_sample(const TestMedia &media, uint64_t frame, uint32_t channel) {
    return test_pattern_sample(media.bytes_per_sample, frame, channel);
}

std::vector<uint8_t> test_pcm(const TestMedia &media, uint64_t first, uint64_t count) {
    std::vector<uint8_t> pcm;
    pcm.reserve(count * media.channels * media.bytes_per_sample);
    // Frames go in order, and within a frame channels go from 0 up, low byte first for 16-bit: 2
    // channels at 16-bit, frame 0 gives 1 as bytes 01 00, then 1001 as E9 03.
    for (uint64_t frame = first; frame < first + count; ++frame) {
        for (uint32_t c = 0; c < media.channels; ++c) {
            const auto raw = static_cast<uint32_t>(test_sample(media, frame, c));
            pcm.push_back(static_cast<uint8_t>(raw & 0xFF));
            if (media.bytes_per_sample == 2) pcm.push_back(static_cast<uint8_t>((raw >> 8) & 0xFF));
        }
    }
    return pcm;
}

// VYN_TEST_DIR is a preprocessor definition supplied by the build, not by these files.
std::string test_build_folder() { return VYN_TEST_DIR; }

std::string test_plugin_path(const std::string &name) {
    return test_build_folder() + "/" + name + ".so";
}

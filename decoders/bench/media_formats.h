// The formats the benchmark compares, and their media: one signal (pink
// noise, a tone and a sweep, 44.1 kHz stereo, made by sox in double
// precision) encoded by sox into each format, in media_dir().
#pragma once

#include <string>

namespace bench {

struct MediaFormat {
    const char *label;
    const char *extension;    // "wav" or "aiff"
    const char *sox_options;  // the encoding, as sox's output options
    const char *plugin;       // the plug-in that decodes it
    bool eight_bit;           // decoded to 8-bit unsigned PCM, else to 16-bit
};

extern const MediaFormat media_formats[14];

// The file of `format` holding `seconds` of the signal, made on first use.
// Files of other formats are removed first, so that only one format's files
// take memory at a time. Empty when sox failed.
std::string media_file(const MediaFormat &format, int seconds);

}  // namespace bench

/*
 * Makes the benchmark's media with sox: one 64-bit float signal file per length, made once, then
 * encoded into a format with that entry's sox options. media_file holds one format's files at a
 * time and removes them when another entry is asked for, while the signal files stay for the run.
 * Each sox goes through run_to_end, so a signal that ends the run stops it too.
 */
#include "media_formats.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <utility>

#include "media_dir.h"
#include "programs.h"

namespace bench {

// media_file splits each entry's sox_options on blanks, and tells formats apart by the entry's
// address, not its label.
const MediaFormat media_formats[14] = {
    {"PCM 8", "wav", "-e unsigned-integer -b 8", "vqwav", true},
    {"PCM 16", "wav", "-e signed-integer -b 16", "vqwav", false},
    {"PCM 24", "wav", "-e signed-integer -b 24", "vqwav", false},
    {"PCM 32", "wav", "-e signed-integer -b 32", "vqwav", false},
    {"float 32", "wav", "-e floating-point -b 32", "vqwav", false},
    {"float 64", "wav", "-e floating-point -b 64", "vqwav", false},
    {"MS ADPCM", "wav", "-e ms-adpcm", "vqwav", false},
    {"IMA ADPCM", "wav", "-e ima-adpcm", "vqwav", false},
    {"A-law", "wav", "-e a-law", "vqwav", false},
    {"u-law", "wav", "-e u-law", "vqwav", false},
    {"AIFF 8", "aiff", "-e signed-integer -b 8", "vqaif", true},
    {"AIFF 16", "aiff", "-e signed-integer -b 16", "vqaif", false},
    {"AIFF 24", "aiff", "-e signed-integer -b 24", "vqaif", false},
    {"AIFF 32", "aiff", "-e signed-integer -b 32", "vqaif", false},
};

namespace {

bool sox(const Command &arguments) {
    // -D turns off sox's automatic dithering for every run.
    Command command = {"sox", "-D"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_to_end(command);
}

std::string signal_file(int seconds) {
    static std::map<int, std::string> made;
    const auto found = made.find(seconds);
    // Only successful makes are stored, so after a failure the next call for that length runs sox
    // again.
    if (found != made.end()) return found->second;
    const std::string path = media_dir() + "/signal_" + std::to_string(seconds) + ".wav";
    const std::string s = std::to_string(seconds);
    if (!sox({"-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "64", path, "synth", s,
              "pinknoise", "synth", s, "sine", "mix", "440", "synth", s, "sine", "mix", "20-20000",
              "gain", "-n", "-3"})) {
        return {};
    }
    made.emplace(seconds, path);
    return path;
}

}  // namespace

std::string media_file(const MediaFormat &format, int seconds) {
    static const MediaFormat *current = nullptr;
    static std::map<int, std::string> files;
    // Compared by address: asking for PCM 16 after PCM 8 removes the PCM_8 files before making
    // any.
    if (current != &format) {
        for (const auto &[length, path] : files) std::filesystem::remove(path);
        files.clear();
        current = &format;
    }
    const auto found = files.find(seconds);
    if (found != files.end()) return found->second;
    const std::string signal = signal_file(seconds);
    if (signal.empty()) return {};
    std::string name = format.label;
    // Blanks become underscores: "PCM 16" at 180 seconds gives PCM_16_180.wav.
    for (char &c : name) c = c == ' ' ? '_' : c;
    const std::string path =
        media_dir() + "/" + name + "_" + std::to_string(seconds) + "." + format.extension;
    // The input, the encoding's options (words separated by blanks), the output.
    Command arguments = {signal};
    // For "-e signed-integer -b 24" this adds the four words -e, signed-integer, -b and 24 between
    // the signal and the output.
    std::istringstream options(format.sox_options);
    for (std::string word; options >> word;) arguments.push_back(word);
    arguments.push_back(path);
    if (!sox(arguments)) return {};
    files.emplace(seconds, path);
    return path;
}

}  // namespace bench

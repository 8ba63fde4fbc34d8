// Files written by sox from samples that the test chose: the plug-in's PCM is
// those samples cut to 8 or 16 bits. Decoding in pieces of any size gives the
// same bytes as decoding whole.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "vqaif_fixture.h"

namespace {

namespace fs = std::filesystem;

// Tries each colon-separated entry of PATH, or /usr/bin:/bin when PATH is unset, and returns the
// first executable match, else an empty string. find giving npos is cut to the string's end by
// min, and the loop runs while start equals the size so that an empty last entry, as in "a:", is
// tried too, as the bare name.
std::string find_program(const std::string &name) {
    const char *search = std::getenv("PATH");
    std::string paths = search == nullptr ? "/usr/bin:/bin" : search;
    size_t start = 0;
    while (start <= paths.size()) {
        const size_t stop = std::min(paths.find(':', start), paths.size());
        const fs::path candidate = fs::path(paths.substr(start, stop - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = stop + 1;
    }
    return {};
}

// Makes a fresh directory under the system temp directory with mkdtemp and removes it with all it
// holds on destruction; when mkdtemp fails the path stays empty, which the test checks before
// writing anything.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vqaif-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// Full-range values of the width, with both extremes and zero among them.
std::vector<int64_t> chosen_values(unsigned bits, size_t count) {
    // For 8 bits these give -128 and 127, for 24 bits -8388608 and 8388607. The first five values
    // always put both extremes, 0, -1 and 1 in the data, and the seed depends only on width and
    // count, so each case draws the same values every run.
    const int64_t low = -(int64_t{1} << (bits - 1));
    const int64_t high = (int64_t{1} << (bits - 1)) - 1;
    std::vector<int64_t> values = {low, high, 0, -1, 1};
    std::mt19937_64 random(bits * 7919 + count);
    std::uniform_int_distribution<int64_t> any(low, high);
    while (values.size() < count) values.push_back(any(random));
    return values;
}

// The output for those values: 8-bit samples offset to unsigned, wider ones
// cut to their top 16 bits, little-endian.
Bytes expected_pcm(const std::vector<int64_t> &values, unsigned bits) {
    Bytes out;
    for (int64_t value : values) {
        if (bits == 8) {
            // Offset to unsigned: -128 becomes 0, 0 becomes 128, 127 becomes 255.
            out.push_back(static_cast<uint8_t>(value + 128));
        } else {
            // The arithmetic shift keeps the top 16 bits with their sign: for 24 bits 0x123456
            // becomes 0x1234, written low byte first as 34 12; for 16 bits the shift is 0 and the
            // value stays whole.
            const auto top = static_cast<uint16_t>(value >> (bits - 16));
            out.push_back(static_cast<uint8_t>(top));
            out.push_back(static_cast<uint8_t>(top >> 8));
        }
    }
    return out;
}

struct SoxCase {
    unsigned bits;
    unsigned channels;
    unsigned rate;
};

void PrintTo(const SoxCase &c, std::ostream *os) {
    *os << c.bits << "-bit, " << c.channels << " channel(s), " << c.rate << " Hz";
}

class SoxFiles : public VqaifTest, public ::testing::WithParamInterface<SoxCase> {};

TEST_P(SoxFiles, DecodeToTheChosenSamples) {
    const SoxCase c = GetParam();
    const std::string sox = find_program("sox");
    ASSERT_FALSE(sox.empty()) << "sox is needed to write the test files (scripts/deps.sh)";
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());

    // 10007 frames: several refills for every width, and a last one that is not full
    const std::vector<int64_t> values = chosen_values(c.bits, 10007 * c.channels);
    const fs::path raw = dir.path() / "samples.raw";
    const fs::path aiff = dir.path() / "samples.aiff";
    {
        const Bytes samples = be_samples(values, c.bits / 8);
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char *>(samples.data()),
                   static_cast<std::streamsize>(samples.size()));
    }
    const std::string command = "'" + sox + "' -t raw -e signed-integer -B -b " +
                                std::to_string(c.bits) + " -c " + std::to_string(c.channels) +
                                " -r " + std::to_string(c.rate) + " '" + raw.string() + "' '" +
                                aiff.string() + "'";
    // Every path and the program are wrapped in single quotes for the shell; a nonzero exit fails
    // the case and prints the command that ran.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(files.add_disk_file(aiff.string()));

    // Opened by path with the loop flag 1 and PCM index 0, through the disk file just added to
    // files.
    qv_instance *inst = plugin.open(files.io(), 1, aiff.c_str(), 0, 0);
    ASSERT_NE(inst, nullptr);
    opened.push_back(inst);
    EXPECT_EQ(info(inst).channels, c.channels);
    EXPECT_EQ(info(inst).rate, c.rate);
    // The length is the frame count written, since the data holds exactly those frames.
    EXPECT_EQ(info(inst).length, 10007u);
    EXPECT_EQ(decode_all(inst, 65536), expected_pcm(values, c.bits));
}

INSTANTIATE_TEST_SUITE_P(Widths, SoxFiles,
                         ::testing::Values(SoxCase{8, 1, 8000}, SoxCase{8, 2, 11025},
                                           SoxCase{16, 1, 44100}, SoxCase{16, 2, 22050},
                                           SoxCase{24, 1, 48000}, SoxCase{24, 2, 96000},
                                           SoxCase{32, 1, 32000}, SoxCase{32, 2, 44100}),
                         [](const auto &param) {
                             return "bits" + std::to_string(param.param.bits) + "_channels" +
                                    std::to_string(param.param.channels);
                         });

TEST_F(VqaifTest, PiecesOfAnySizeGiveTheSameBytes) {
    const std::vector<int64_t> values = chosen_values(24, 2 * 20000);
    const Bytes file = form({comm_chunk(2, 20000, 24, 44100.0), ssnd_chunk(be_samples(values, 3))});
    const Bytes whole = expected_pcm(values, 24);
    // Output frames here are 4 bytes, so 1 and 3 end inside a sample or frame, while 4099 and
    // 21845 divide neither the frame nor the buffer, putting piece ends at every kind of offset.
    for (uint32_t request : {1u, 3u, 4099u, 21845u, 65536u}) {
        SCOPED_TRACE(request);
        qv_instance *inst = open(file);
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(decode_all(inst, request), whole);
    }
}

TEST_F(VqaifTest, ARequestInsideAFrameIsFilledToTheByte) {
    qv_instance *inst = open(form({comm_chunk(2, 2, 16, 44100.0),
                                   ssnd_chunk(be_samples({0x0102, 0x0304, 0x0506, 0x0708}, 2))}));
    ASSERT_NE(inst, nullptr);
    // Output is little-endian, so 0x0102 comes out as 02 01. Asking for 3 stops inside the second
    // sample; the next call resumes at its high byte 03 and returns only the 5 bytes left, though
    // 8 were asked.
    EXPECT_EQ(decode(inst, 3), (Bytes{0x02, 0x01, 0x04}));
    EXPECT_EQ(decode(inst, 8), (Bytes{0x03, 0x06, 0x05, 0x08, 0x07}));
}

}  // namespace

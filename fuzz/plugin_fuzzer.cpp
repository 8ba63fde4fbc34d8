// Fuzz target for a decoder plug-in whose sources are compiled into this
// program: any bytes become a media file served by the in-memory file service,
// which is opened, decoded to its end with position, end and loop calls mixed
// in, asked for its texts (FUZZ_ENUM_TEXTS) and closed. Every block the
// plug-in allocated and every file it opened must have come back.
//
// The file service may falter as a client's may: reads that give fewer bytes
// than asked, or one read that fails. Short counts alone must change nothing:
// the session then runs twice, on a steady service and on the faltering one,
// and every result of the second must equal the first's.
//
// Input: the file's bytes, then k control bytes, then one byte holding k
// (bounded by the bytes before it), so that a plain media file is a usable
// input: its tail turns into controls. The controls, in order:
//   flags: bit 0 loop flag of qv_open, bit 1 the file stands behind a 128-byte
//          prefix, bit 2 allocations fail from the number in the next control
//          byte (mod 8), bit 3 ask for item 1 instead of item 0, bit 4 reads
//          give at most the next control byte + 1 bytes, bit 5 reads give
//          random counts (seeded by the next control byte), bit 6 the read
//          numbered by the next control byte fails, bit 7 that read first
//          moves the file by half of what it was asked
//   then the flags' argument bytes, in the order of the bits;
//   then operations, each an opcode byte and its argument bytes (see run_op).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#ifndef QV_PLUGIN_EXPORTS  // the prototypes of the plug-in's functions
#define QV_PLUGIN_EXPORTS
#endif
#include "qv_plugin.h"

#include "fuzz_check.h"
#include "memory_fileio.h"

namespace {

constexpr const char *kPath = "media";
constexpr size_t kPrefixSize = 128;
constexpr uint32_t kMaxSlice = 65536;
// Bounds on the final decode, which never ends while a loop is in force.
constexpr uint64_t kMaxDecodedBytes = 1 << 14;
constexpr int kMaxDecodeCalls = 64;

class Controls {
public:
    Controls(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ == size_; }
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

struct Session {
    qv_fileio *io;
    qv_instance *inst;
    uint32_t block;   // bytes per frame
    uint64_t length;  // frames, 0 when not reported
};

// Every result a session gave, in order: decoded bytes and the numbers the
// position, end and loop functions answered.
struct Transcript {
    bool opened = false;
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> answers;
    bool operator==(const Transcript &) const = default;
};

// A frame number from one control byte: the edges that matter, or a point
// within the item.
uint64_t frame_from(uint8_t byte, uint64_t length) {
    const std::array<uint64_t, 8> edges = {
        0, 1, length - 1, length, length + 1, UINT32_MAX, uint64_t{1} << 32, UINT64_MAX};
    if (byte < edges.size()) return edges[byte];
    return length * byte / 255;
}

// Whole frames, at most a slice of 64 KiB (but one frame at least), as the
// library asks.
uint32_t decode(const Session &s, uint32_t frames, Transcript &t) {
    const uint32_t size = std::max(std::min(frames, kMaxSlice / s.block), 1u) * s.block;
    std::vector<uint8_t> buffer(size);  // exact size: a write past it is caught
    const uint32_t written = qv_decode(s.io, s.inst, buffer.data(), size);
    FUZZ_CHECK(written <= size);
    t.bytes.insert(t.bytes.end(), buffer.begin(), buffer.begin() + written);
    t.answers.push_back(written);
    return written;
}

void run_op(const Session &s, Controls &controls, Transcript &t) {
    const uint8_t op = controls.next();
    switch (op % 8) {
    case 0: decode(s, controls.next() % 16 + 1, t); break;
    case 1: decode(s, 4096, t); break;
    case 2: qv_decode(s.io, s.inst, nullptr, 0); break;
    case 3: t.answers.push_back(qv_setpos(s.io, s.inst, frame_from(controls.next(), s.length))); break;
    case 4: t.answers.push_back(qv_getpos(s.io, s.inst)); break;
    case 5: t.answers.push_back(qv_setend(s.io, s.inst, frame_from(controls.next(), s.length))); break;
    case 6: {
        const uint64_t begin = frame_from(controls.next(), s.length);
        t.answers.push_back(qv_setloop(s.io, s.inst, begin, frame_from(controls.next(), s.length)));
        break;
    }
    case 7: t.answers.push_back(qv_isend(s.io, s.inst)); break;
    }
}

// Decodes until the item reports its end, or the bounds are reached. An empty
// decode before the end (a failed read) is asked again, as a stream does.
void decode_to_end(const Session &s, Transcript &t) {
    uint64_t total = 0;
    for (int call = 0; call < kMaxDecodeCalls && total < kMaxDecodedBytes; ++call) {
        const uint32_t written = decode(s, 1024, t);
        total += written;
        if (written == 0 && qv_isend(s.io, s.inst)) break;
    }
    t.answers.push_back(qv_getpos(s.io, s.inst));
    t.answers.push_back(qv_isend(s.io, s.inst));
}

// Opens the file, runs the operations of the controls and decodes to the end.
Transcript run_session(MemoryFileIO &files, uint32_t loop, uint32_t item, Controls controls) {
    Transcript t;
    qv_instance *inst = qv_open(files.io(), loop, kPath, item, 0);
    t.opened = inst != nullptr;
    if (inst != nullptr) {
        qv_info info;
        std::memcpy(&info, inst, sizeof info);
        const Session s{files.io(), inst, uint32_t{info.channels} * info.bytes_per_sample,
                        info.length};
        if (s.block != 0) {
            while (!controls.empty()) run_op(s, controls, t);
            decode_to_end(s, t);
        }
        qv_close(files.io(), inst);
    }
    FUZZ_CHECK(files.live_blocks() == 0);
    FUZZ_CHECK(files.open_handles() == 0);
    return t;
}

#ifdef FUZZ_ENUM_TEXTS
struct TextWalk {
    int left;  // texts to accept before answering stop
};

int32_t VYN_STDCALL take_text(void *user, const char *text, const char *lang, const char *cset) {
    FUZZ_CHECK(text != nullptr);
    // Measuring is where an unterminated string would be caught.
    volatile size_t lengths = std::strlen(text);
    if (lang != nullptr) lengths = lengths + std::strlen(lang);
    if (cset != nullptr) lengths = lengths + std::strlen(cset);
    auto *walk = static_cast<TextWalk *>(user);
    return walk->left-- > 0 ? 1 : 0;
}

void enumerate_texts(MemoryFileIO &files, uint32_t item, Controls &controls) {
    const std::array<qv_textsel, 4> selectors = {
        0, qv_text_title, static_cast<qv_textsel>(static_cast<int8_t>(controls.next())), 3};
    for (qv_textsel selector : selectors) {
        TextWalk walk{controls.next() % 4};
        qv_enumpcmtext(files.io(), kPath, item, selector, take_text, &walk);
        FUZZ_CHECK(files.live_blocks() == 0);
        FUZZ_CHECK(files.open_handles() == 0);
    }
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const size_t control_size = std::min<size_t>(data[size - 1], size - 1);
    const size_t file_size = size - 1 - control_size;
    Controls controls(data + file_size, control_size);

    const uint8_t flags = controls.next();
    const uint32_t loop = flags & 1;
    const size_t prefix = (flags & 2) ? kPrefixSize : 0;
    const uint32_t item = (flags & 8) ? 1 : 0;
    const int failing_allocation = (flags & 4) ? controls.next() % 8 : -1;
    const uint64_t read_cap = (flags & 16) ? controls.next() + 1u : 0;
    const int random_seed = (flags & 32) ? controls.next() : -1;
    const int failing_read = (flags & 64) ? controls.next() : -1;
    std::vector<uint8_t> file(prefix + file_size, 0);
    if (file_size != 0) std::memcpy(file.data() + prefix, data, file_size);

    auto service = [&](bool falters) {
        auto files = std::make_unique<MemoryFileIO>();
        files->add_file(kPath, file);
        files->fail_allocations_from(failing_allocation);
        if (!falters) return files;
        files->cap_reads(read_cap);
        if (random_seed >= 0) files->randomize_read_counts(static_cast<uint32_t>(random_seed));
        files->fail_read(failing_read, (flags & 128) ? MemoryFileIO::FailedRead::file_moves_half
                                                     : MemoryFileIO::FailedRead::file_stays);
        return files;
    };
    const std::unique_ptr<MemoryFileIO> files = service(true);
    const Transcript faltering = run_session(*files, loop, item, controls);
    if ((read_cap != 0 || random_seed >= 0) && failing_read < 0) {
        const std::unique_ptr<MemoryFileIO> steady = service(false);
        FUZZ_CHECK(run_session(*steady, loop, item, controls) == faltering);
    }

#ifdef FUZZ_ENUM_TEXTS
    // The texts take their choices from the same control bytes, read afresh.
    files->fail_allocations_from(-1);
    Controls text_controls(data + file_size, control_size);
    enumerate_texts(*files, item, text_controls);
#endif
    return 0;
}

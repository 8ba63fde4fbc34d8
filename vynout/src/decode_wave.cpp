// Decoding one PCM item into a RIFF WAVE file through the client's file
// callbacks, in slices of at most 64 KiB, with length and progress callbacks.
// Runs on the caller's thread and takes no library lock.
#include <sys/stat.h>

#include <array>
#include <cstring>

#include "instance.h"
#include "loaded_plugin.h"
#include "pcm_format.h"
#include "slots.h"

namespace {

constexpr uint32_t kSliceBytes = 65536;
constexpr uint32_t kHeaderBytes = 44;
// The RIFF size counts the 36 header bytes behind it, the data and its pad byte.
constexpr uint32_t kRiffHeaderRest = 36;
constexpr uint32_t kOpenWriteCreate = qv_open_write | qv_open_create;

void put_u16(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put_u32(uint8_t *at, uint32_t value) {
    put_u16(at, value & 0xFFFFu);
    put_u16(at + 2, value >> 16);
}

// The 44-byte header of a PCM file whose data chunk holds data_bytes; the
// RIFF size counts the pad byte after odd data when pad_counted is set.
std::array<uint8_t, kHeaderBytes> wave_header(const qv_info &info, uint32_t data_bytes,
                                              bool pad_counted) {
    const uint32_t block_align = uint32_t{info.channels} * info.bytes_per_sample;
    std::array<uint8_t, kHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put_u32(&h[4], data_bytes + kRiffHeaderRest + (pad_counted ? 1 : 0));
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put_u32(&h[16], 16);
    put_u16(&h[20], 1);
    put_u16(&h[22], info.channels);
    put_u32(&h[24], info.rate);
    put_u32(&h[28], info.rate * block_align);
    put_u16(&h[32], block_align);
    put_u16(&h[34], uint32_t{info.bytes_per_sample} * 8);
    std::memcpy(&h[36], "data", 4);
    put_u32(&h[40], data_bytes);
    return h;
}

// Memory from the client's callbacks for the length of the call.
class WorkBuffer {
public:
    explicit WorkBuffer(vyn_instance *inst)
        : inst_(inst), bytes_(static_cast<uint8_t *>(instance_alloc(inst, kSliceBytes))) {}
    ~WorkBuffer() {
        if (bytes_ != nullptr) instance_free(inst_, bytes_);
    }
    WorkBuffer(const WorkBuffer &) = delete;
    WorkBuffer &operator=(const WorkBuffer &) = delete;
    uint8_t *get() const { return bytes_; }

private:
    vyn_instance *inst_;
    uint8_t *bytes_;
};

// A decoder instance, closed with the plug-in's qv_close.
class OpenDecoder {
public:
    OpenDecoder(qv_fileio *io, qv_close_fn close, qv_instance *decoder)
        : io_(io), close_(close), decoder_(decoder) {}
    ~OpenDecoder() {
        if (decoder_ != nullptr) close_(io_, decoder_);
    }
    OpenDecoder(const OpenDecoder &) = delete;
    OpenDecoder &operator=(const OpenDecoder &) = delete;
    qv_instance *get() const { return decoder_; }
    qv_info &info() const { return *reinterpret_cast<qv_info *>(decoder_); }

private:
    qv_fileio *io_;
    qv_close_fn close_;
    qv_instance *decoder_;
};

// The output file, written through the client's callbacks. It counts the data
// bytes that reached the file, so that a file left by a failure can be made to
// claim only those.
class OutputFile {
public:
    OutputFile(vyn_instance *inst, const char *path)
        : inst_(inst), handle_(inst->utl.open(inst->user, path, kOpenWriteCreate)) {}
    ~OutputFile() {
        if (usable()) inst_->utl.close(inst_->user, handle_);
    }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool usable() const { return inst_->utl.isinvalid(inst_->user, handle_) == 0; }

    // True when all bytes were written.
    bool write(const void *bytes, uint32_t count) {
        return inst_->utl.write(inst_->user, handle_, bytes, count) == int64_t{count};
    }
    bool write_data(const void *bytes, uint32_t count) {
        const int64_t written = inst_->utl.write(inst_->user, handle_, bytes, count);
        if (written > 0) data_written_ += static_cast<uint32_t>(written < count ? written : count);
        return written == int64_t{count};
    }

    // After a failure: the header is rewritten to claim the whole frames that
    // were written (and a pad byte when one could be added), so the file left
    // on disk is a valid, shorter PCM file.
    void truncate_claims(const qv_info &info) {
        const uint32_t block_align = uint32_t{info.channels} * info.bytes_per_sample;
        const uint32_t data_bytes = data_written_ - data_written_ % block_align;
        bool pad = false;
        if (data_bytes % 2 != 0 && seek(kHeaderBytes + data_bytes)) {
            const uint8_t zero = 0;
            pad = write(&zero, 1);
        }
        if (!seek(0)) return;
        const auto header = wave_header(info, data_bytes, pad);
        write(header.data(), kHeaderBytes);
    }

private:
    bool seek(uint32_t offset) {
        return inst_->utl.seek(inst_->user, handle_, offset, 0) == int64_t{offset};
    }
    vyn_instance *inst_;
    int32_t handle_;
    uint32_t data_written_ = 0;
};

// The data of the whole decode, in 64 bits.
uint64_t whole_data_bytes(const qv_info &info) {
    return uint64_t{info.channels} * info.bytes_per_sample * info.length;
}

// Whether a RIFF file can state that much data: its RIFF size field, which
// also counts the pad byte after odd data, holds 32 bits.
bool riff_can_state(uint64_t data_bytes) {
    return data_bytes + (data_bytes & 1) + kRiffHeaderRest <= UINT32_MAX;
}

// Writes header, data and pad byte; false on a short write, a short decoder
// or a cancel. The data size is one that a RIFF file can state.
bool write_wave(vyn_instance *inst, OutputFile &out, qv_decode_fn decode,
                const OpenDecoder &decoder, uint32_t data_bytes, uint8_t *work,
                vyn_progressproc progress) {
    const qv_info &info = decoder.info();
    const auto header = wave_header(info, data_bytes, data_bytes % 2 != 0);
    if (!out.write(header.data(), kHeaderBytes)) return false;

    uint32_t remaining = data_bytes;
    uint32_t done = 0;
    while (remaining != 0) {
        const uint32_t want = remaining < kSliceBytes ? remaining : kSliceBytes;
        const uint32_t got = decode(&inst->fileio, decoder.get(), work, want);
        // Nothing more, or more than asked (a decoder that broke its contract).
        if (got == 0 || got > want) return false;
        remaining -= got;
        if (!out.write_data(work, got)) return false;
        done += got;
        if (progress != nullptr && progress(inst->user, done, data_bytes) != 0) return false;
    }
    if (data_bytes % 2 != 0) {
        const uint8_t zero = 0;
        if (!out.write(&zero, 1)) return false;
    }
    return true;
}

// Whether both paths name one existing file, by any spelling (dot folders,
// links): opening the output would truncate the input it is decoded from.
bool same_file(const char *input, const char *output) {
    struct stat in {};
    struct stat out {};
    if (input == nullptr || output == nullptr) return false;
    if (stat(input, &in) != 0 || stat(output, &out) != 0) return false;
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace

uint32_t VYN_STDCALL decode_to_wave(vyn_instance *inst, const char *file, const char *plugin_path,
                                    uint32_t pcm_index, uint32_t switches, uint32_t loop,
                                    const char *output, vyn_lengthproc length,
                                    vyn_progressproc progress) {
    constexpr uint32_t kSuccess = 0;
    constexpr uint32_t kFailure = 1;
    if (inst == nullptr) return kFailure;
    if (same_file(file, output)) return kFailure;
    const LoadedPlugin plugin(plugin_path, file);
    if (!plugin.loaded()) return kFailure;
    const auto open = plugin.function<qv_open_fn>("qv_open");
    const auto decode = plugin.function<qv_decode_fn>("qv_decode");
    const auto close = plugin.function<qv_close_fn>("qv_close");
    if (open == nullptr || decode == nullptr || close == nullptr) return kFailure;
    const WorkBuffer work(inst);
    if (work.get() == nullptr) return kFailure;
    const OpenDecoder decoder(&inst->fileio, close,
                              open(&inst->fileio, loop, file, pcm_index, switches));
    if (decoder.get() == nullptr) return kFailure;

    qv_info &info = decoder.info();
    if (info.length == 0 && length != nullptr) {
        const uint64_t frames = uint64_t{info.rate} * length(inst->user) / 1000;
        // More frames than a length holds would be more data than a RIFF file
        // can state.
        if (frames > UINT32_MAX) return kFailure;
        info.length = static_cast<uint32_t>(frames);
    }
    if (info.length == 0) return kFailure;
    // Tested before the output file is opened, so that a refused format or a
    // decode too large for a RIFF file leaves an existing file untouched.
    if (!pcm_format_ok(info)) return kFailure;
    const uint64_t data_bytes = whole_data_bytes(info);
    if (!riff_can_state(data_bytes)) return kFailure;

    OutputFile out(inst, output);
    if (!out.usable()) return kFailure;
    if (!write_wave(inst, out, decode, decoder, static_cast<uint32_t>(data_bytes), work.get(),
                    progress)) {
        out.truncate_claims(info);
        return kFailure;
    }
    return kSuccess;
}

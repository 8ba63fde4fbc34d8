// A decoder plug-in for the library's tests. Its "media file" is a text file of
// key=value lines (see test_media.h) read through the library's file service;
// it delivers the known sample pattern. Compile definitions make the variants
// that break the version rule or lack functions.
#define QV_PLUGIN_EXPORTS
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qv_plugin.h"
#include "test_pattern.h"

#ifndef TESTPLUGIN_VERSION
// The value qv_version reports unless the build defines TESTPLUGIN_VERSION to make a variant.
#define TESTPLUGIN_VERSION 0x2800u
#endif

namespace {

// One text= entry; an empty lang or cset stands for none and is reported as absent.
struct Text {
    int32_t kind;
    std::string text, lang, cset;
};

// Defaults apply for any key the file omits; frames starts at 0 here, so a description without
// frames= yields no data.
struct Media {
    uint32_t channels = 2, bytes = 2, rate = 44100, info_version = 1, caps = 0x1F;
    uint64_t frames = 0, deliver = UINT64_MAX, fail_after = UINT64_MAX, fail_calls = UINT64_MAX;
    uint64_t read_at = UINT64_MAX, read_from = UINT64_MAX;
    bool report_length = true;
    uint32_t loop_begin = 0, loop_end = 0, tracks = 1;
    std::vector<Text> texts;
};

// Per-instance state, allocated through the client and zeroed in qv_open, so fields that qv_open
// does not set start at 0. delivered counts frames handed out over the instance's life and drives
// deliver, fail_after, read_at and read_from, while position is the pattern frame and moves with
// seeks and loop wraps.
struct Decoder {
    qv_info info;
    uint32_t bytes, channels;
    uint64_t frames, deliver, delivered, position, end, loop_begin, loop_end;
    uint64_t fail_after, fail_calls, read_at, read_from;
    int32_t file;  // open only when the media asks for a read while decoding
    uint32_t switches;
};

// Reads the whole description through the service; false when it cannot.
bool read_media(qv_fileio *io, const char *path, Media &media) {
    // The file is read until a read returns 0 or less, then closed and parsed line by line; lines
    // without '=' and unknown keys are skipped.
    if (path == nullptr) return false;
    const int32_t handle = io->open(io, path, qv_open_read);
    if (io->isinvalid(io, handle)) return false;
    std::string bytes;
    char chunk[4096];
    for (int64_t got; (got = io->read(io, handle, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<size_t>(got));
    io->close(io, handle);

    std::string_view rest = bytes;
    while (!rest.empty()) {
        const size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key(line.substr(0, eq));
        const std::string value(line.substr(eq + 1));
        // Base 0 accepts decimal, 0x hex and leading-0 octal; a value that is not a number gives
        // 0.
        const uint64_t number = std::strtoull(value.c_str(), nullptr, 0);
        if (key == "channels") media.channels = static_cast<uint32_t>(number);
        else if (key == "bytes") media.bytes = static_cast<uint32_t>(number);
        else if (key == "rate") media.rate = static_cast<uint32_t>(number);
        else if (key == "frames") media.frames = number;
        else if (key == "report_length") media.report_length = number != 0;
        else if (key == "info_version") media.info_version = static_cast<uint32_t>(number);
        else if (key == "caps") media.caps = static_cast<uint32_t>(number);
        else if (key == "loop_begin") media.loop_begin = static_cast<uint32_t>(number);
        else if (key == "loop_end") media.loop_end = static_cast<uint32_t>(number);
        else if (key == "deliver") media.deliver = number;
        else if (key == "fail_after") media.fail_after = number;
        else if (key == "fail_calls") media.fail_calls = number;
        else if (key == "read_at") media.read_at = number;
        else if (key == "read_from") media.read_from = number;
        else if (key == "tracks") media.tracks = static_cast<uint32_t>(number);
        else if (key == "text") {
            // kind|lang|cset|text
            Text text{};
            // The first three '|' fields are kind, lang and cset, and everything after the third
            // bar is the text, so the text may itself contain bars. A text line with fewer than
            // three bars fails the whole read.
            std::string_view fields = line.substr(eq + 1);
            std::string_view parts[3];
            for (auto &part : parts) {
                const size_t bar = fields.find('|');
                if (bar == std::string_view::npos) return false;
                part = fields.substr(0, bar);
                fields = fields.substr(bar + 1);
            }
            text.kind = static_cast<int32_t>(std::strtol(std::string(parts[0]).c_str(), nullptr, 10));
            text.lang = parts[1];
            text.cset = parts[2];
            text.text = fields;
            media.texts.push_back(std::move(text));
        }
    }
    return true;
}

// The per-index text functions: index 0 or more is the text at that index, a
// negative one the first text of that kind.
const Text *find_text(const Media &media, int32_t index) {
    // Non-negative indexes address the list; negative ones match a kind, e.g. -1 returns the first
    // text whose kind is -1.
    if (index >= 0)
        return static_cast<size_t>(index) < media.texts.size() ? &media.texts[index] : nullptr;
    for (const auto &text : media.texts)
        if (text.kind == index) return &text;
    return nullptr;
}

// Always returns the full length, so a caller passing a null buffer learns the size. At most max
// bytes are copied, and the terminator goes at value.size() only when that is <= max, so a value
// of exactly max bytes needs max+1 bytes of buffer. For example, "abc" with max 2 copies "ab",
// writes no terminator and returns 3.
int32_t copy_out(const std::string &value, char *buffer, uint32_t max) {
    if (buffer != nullptr) {
        const size_t n = value.size() < max ? value.size() : max;
        std::memcpy(buffer, value.data(), n);
        if (value.size() <= max) buffer[value.size()] = '\0';
    }
    return static_cast<int32_t>(value.size());
}

enum class Field { text, lang, cset };

int32_t text_field(qv_fileio *io, const char *path, uint32_t pcm_index, int32_t index,
                   char *buffer, uint32_t max, Field field) {
    Media media;
    // Each text query re-reads the description from the path; a track index at or beyond tracks
    // fails with -1.
    if (!read_media(io, path, media) || pcm_index >= media.tracks) return -1;
    const Text *text = find_text(media, index);
    if (text == nullptr) return -1;
    const std::string &value =
        field == Field::text ? text->text : (field == Field::lang ? text->lang : text->cset);
    // An empty lang or cset counts as absent and returns -1, whereas an empty text is returned
    // with length 0.
    if (field != Field::text && value.empty()) return -1;
    return copy_out(value, buffer, max);
}

// The instance handle is the Decoder block itself.
Decoder *decoder_of(qv_instance *inst) { return reinterpret_cast<Decoder *>(inst); }

uint64_t data_end(const Decoder *d) {
    // With frames 4410, an end of 1000 gives 1000, and an end of 0 or at least 4410 gives 4410.
    return d->end != 0 && d->end < d->frames ? d->end : d->frames;
}

// loop_end is nonzero only after qv_open with loop requested and begin < end, or after qv_setloop
// with a nonzero end.
bool loop_active(const Decoder *d) { return d->loop_end != 0; }

}  // namespace

extern "C" {

#ifndef TESTPLUGIN_NO_VERSION
uint32_t VYN_STDCALL qv_version(void) { return TESTPLUGIN_VERSION; }
#endif

const char *VYN_STDCALL qv_credit(void) { return "Test decoder (synthetic pattern)"; }

// 0 tracks is reported when the description cannot be read.
uint32_t VYN_STDCALL qv_pcmcount(qv_fileio *io, const char *path) {
    Media media;
    return read_media(io, path, media) ? media.tracks : 0;
}

uint32_t VYN_STDCALL qv_pcmtextcount(qv_fileio *io, const char *path, uint32_t pcm_index) {
    Media media;
    if (!read_media(io, path, media) || pcm_index >= media.tracks) return 0;
    return static_cast<uint32_t>(media.texts.size());
}

int32_t VYN_STDCALL qv_pcmtext(qv_fileio *io, const char *path, uint32_t pcm_index,
                               qv_textsel index, char *buffer, uint32_t max) {
    return text_field(io, path, pcm_index, index, buffer, max, Field::text);
}

int32_t VYN_STDCALL qv_pcmtextlang(qv_fileio *io, const char *path, uint32_t pcm_index,
                                   qv_textsel index, char *buffer, uint32_t max) {
    return text_field(io, path, pcm_index, index, buffer, max, Field::lang);
}

#ifdef TESTPLUGIN_CS_ONLY
// Builds with TESTPLUGIN_CS_ONLY export the charset query only under this name, not under
// qv_pcmtextcset.
int32_t VYN_STDCALL qv_pcmtextcs(qv_fileio *io, const char *path, uint32_t pcm_index,
                                 qv_textsel index, char *buffer, uint32_t max) {
    return text_field(io, path, pcm_index, index, buffer, max, Field::cset);
}
#else
int32_t VYN_STDCALL qv_pcmtextcset(qv_fileio *io, const char *path, uint32_t pcm_index,
                                   qv_textsel index, char *buffer, uint32_t max) {
    return text_field(io, path, pcm_index, index, buffer, max, Field::cset);
}
#endif

#ifndef TESTPLUGIN_NO_ENUMTEXT
void VYN_STDCALL qv_enumpcmtext(qv_fileio *io, const char *path, uint32_t pcm_index,
                                qv_textsel selector, qv_textproc proc, void *user) {
    Media media;
    // Selectors below qv_text_subject are rejected. A negative selector lists only texts of that
    // kind, and a non-negative one lists every text. The walk stops as soon as proc returns 0.
    if (proc == nullptr || selector < qv_text_subject || !read_media(io, path, media) ||
        pcm_index >= media.tracks)
        return;
    for (const auto &text : media.texts) {
        if (selector < 0 && text.kind != selector) continue;
        if (proc(user, text.text.c_str(), text.lang.empty() ? nullptr : text.lang.c_str(),
                 text.cset.empty() ? nullptr : text.cset.c_str()) == 0)
            return;
    }
}
#endif

qv_instance *VYN_STDCALL qv_open(qv_fileio *io, uint32_t loop, const char *path,
                                 uint32_t pcm_index, uint32_t switches) {
    Media media;
    if (!read_media(io, path, media) || pcm_index >= media.tracks) return nullptr;
    // The block comes from the client's alloc and is freed through it in qv_close; zeroing it
    // starts delivered, position, end and the loop fields at 0.
    auto *d = static_cast<Decoder *>(io->alloc(io, sizeof(Decoder)));
    if (d == nullptr) return nullptr;
    std::memset(static_cast<void *>(d), 0, sizeof(Decoder));
    d->info.channels = static_cast<uint8_t>(media.channels);
    d->info.bytes_per_sample = static_cast<uint8_t>(media.bytes);
    d->info.caps = static_cast<uint8_t>(media.caps);
    d->info.version = static_cast<uint8_t>(media.info_version);
    d->info.rate = media.rate;
    // The frame count is cut to 32 bits for the info record; report_length false reports 0.
    d->info.length = media.report_length ? static_cast<uint32_t>(media.frames) : 0;
    d->info.loop_begin = media.loop_begin;
    d->info.loop_end = media.loop_end;
    d->bytes = media.bytes;
    d->channels = media.channels;
    d->frames = media.frames;
    d->deliver = media.deliver;
    d->fail_after = media.fail_after;
    d->fail_calls = media.fail_calls;
    d->read_at = media.read_at;
    d->read_from = media.read_from;
    const bool reads = media.read_at != UINT64_MAX || media.read_from != UINT64_MAX;
    // The file stays open only when read_at or read_from is set; otherwise the handle is the
    // client's invalid value, which qv_close checks before closing.
    d->file = reads ? io->open(io, path, qv_open_read) : io->invalid(io);
    d->switches = switches;
    // A stored loop is used only when the caller asks for looping and begin < end; otherwise
    // loop_end stays 0 and playback runs straight through.
    if (loop != 0 && media.loop_begin < media.loop_end) {
        d->loop_begin = media.loop_begin;
        d->loop_end = media.loop_end;
    }
    return reinterpret_cast<qv_instance *>(d);
}

uint32_t VYN_STDCALL qv_decode(qv_fileio *io, qv_instance *inst, void *buffer, uint32_t size) {
    Decoder *d = decoder_of(inst);
    if (d == nullptr || buffer == nullptr || d->channels == 0 || d->bytes == 0) return 0;
    // Only whole frames are written: at 2 channels and 16-bit, align is 4, so a size of 10 yields
    // 2 frames (8 bytes) and 2 bytes stay unused.
    const uint32_t align = d->channels * d->bytes;
    auto *out = static_cast<uint8_t *>(buffer);
    uint32_t written = 0;
    // From frame fail_after on the next fail_calls reads fail (all of them
    // by default): nothing comes, and the decoder does not say it has ended.
    if (d->delivered >= d->fail_after) {
        // With UINT64_MAX the count never goes down and failing never stops. For example, with
        // fail_after 100 and fail_calls 2, the two calls after frame 100 return 0, and the third
        // clears fail_after and delivers again.
        if (d->fail_calls > 0) {
            if (d->fail_calls != UINT64_MAX) --d->fail_calls;
            return 0;
        }
        d->fail_after = UINT64_MAX;
    }
    // From frame read_from on, each call reads the file through the client
    // first; while those reads fail nothing comes, and no end either.
    if (d->delivered >= d->read_from) {
        char byte;
        // Only a negative read result stops the call; a short or zero read lets it go on.
        if (io->read(io, d->file, &byte, 1) < 0) return 0;
    }
    // Stopping at fail_after means one call never delivers past it, and the next call meets the
    // check above.
    while (written + align <= size && d->delivered < d->deliver && d->delivered < d->fail_after) {
        if (d->delivered == d->read_at) {
            // One read of the file before this frame, through the client,
            // which may make it slow.
            char byte;
            io->read(io, d->file, &byte, 1);
            // Cleared so the read happens only once, even when this frame is then not delivered
            // because the data ended just below.
            d->read_at = UINT64_MAX;
        }
        // The wrap happens before the frame is made: with a loop of 10..20, frame 19 is followed
        // by frame 10. While a loop is active, data_end is not checked, so playback never ends by
        // itself.
        if (loop_active(d) && d->position >= d->loop_end) d->position = d->loop_begin;
        if (!loop_active(d) && d->position >= data_end(d)) break;
        for (uint32_t c = 0; c < d->channels; ++c) {
            const int32_t sample = test_pattern_sample(d->bytes, d->position, c);
            if (d->bytes == 1) {
                out[written++] = static_cast<uint8_t>(sample);
            } else {
                const auto raw = static_cast<uint16_t>(sample);
                out[written++] = static_cast<uint8_t>(raw & 0xFF);
                out[written++] = static_cast<uint8_t>(raw >> 8);
            }
        }
        // position and delivered rise together and differ only after seeks or loop wraps.
        ++d->position;
        ++d->delivered;
    }
    return written;
}

#ifndef TESTPLUGIN_NO_ISEND
// The decoder has ended once deliver frames are out, or, without a loop, when position reaches the
// data end. Failing reads from fail_after or read_from never count as an end. A null instance
// counts as ended.
uint32_t VYN_STDCALL qv_isend(qv_fileio *, qv_instance *inst) {
    const Decoder *d = decoder_of(inst);
    if (d == nullptr) return 1;
    if (d->delivered >= d->deliver) return 1;
    return !loop_active(d) && d->position >= data_end(d) ? 1 : 0;
}
#endif

#ifndef TESTPLUGIN_NO_CLOSE
void VYN_STDCALL qv_close(qv_fileio *io, qv_instance *inst) {
    if (inst == nullptr) return;
    const Decoder *d = decoder_of(inst);
    // The handle is closed only if qv_open opened it.
    if (!io->isinvalid(io, d->file)) io->close(io, d->file);
    io->free(io, inst);
}
#endif

uint32_t VYN_STDCALL qv_switch(qv_fileio *, qv_instance *inst, uint32_t switches) {
    // Only records the value and always returns 0.
    if (inst != nullptr) decoder_of(inst)->switches = switches;
    return 0;
}

qv_status VYN_STDCALL qv_setpos(qv_fileio *, qv_instance *inst, uint64_t frame) {
    Decoder *d = decoder_of(inst);
    if (d == nullptr) return qv_status_bad;
    // Seeks are clamped to frames, not to end: with 4410 frames, a seek to 5000 sets 4410, and
    // without a loop the next decode gives nothing.
    d->position = frame < d->frames ? frame : d->frames;
    return qv_status_done;
}

uint64_t VYN_STDCALL qv_getpos(qv_fileio *, qv_instance *inst) {
    const Decoder *d = decoder_of(inst);
    return d == nullptr ? 0 : d->position;
}

qv_status VYN_STDCALL qv_setend(qv_fileio *, qv_instance *inst, uint64_t frame) {
    Decoder *d = decoder_of(inst);
    if (d == nullptr) return qv_status_bad;
    // 0 means no limit, and data_end ignores an end beyond frames.
    d->end = frame;
    return qv_status_done;
}

qv_status VYN_STDCALL qv_setloop(qv_fileio *, qv_instance *inst, uint64_t begin, uint64_t end) {
    Decoder *d = decoder_of(inst);
    if (d == nullptr) return qv_status_bad;
    // An end of 0 turns looping off. Otherwise begin must be below end, and end is clamped to
    // frames: begin 4000 and end 5000 with 4410 frames loop over 4000..4410.
    if (end == 0) {
        d->loop_begin = d->loop_end = 0;
        return qv_status_done;
    }
    if (begin >= end) return qv_status_bad;
    d->loop_begin = begin;
    d->loop_end = end < d->frames ? end : d->frames;
    return qv_status_done;
}

}  // extern "C"

// The texts of the file's LIST/INFO chunk, handed over as raw bytes.
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "container.h"
#include "instance.h"

namespace {

constexpr uint32_t list_min_bytes = 12;
constexpr uint32_t terminator_bytes = 4;
constexpr uint32_t id_prefix_bytes = 6;  // "INAM: "

struct InfoKind {
    qv_textsel selector;
    char id[5];
};

constexpr InfoKind info_kinds[] = {
    {qv_text_title, "INAM"},  {qv_text_copyright, "ICOP"}, {qv_text_product, "IPRD"},
    {qv_text_artist, "IART"}, {qv_text_date, "ICRD"},      {qv_text_genre, "IGNR"},
    {qv_text_subject, "ISBJ"}};

bool is_reported(const uint8_t id[4], qv_textsel selector) {
    if (std::memcmp(id, "IID3", 4) == 0) return false;
    if (selector >= 0) return true;
    for (const InfoKind &kind : info_kinds) {
        if (kind.selector == selector) return std::memcmp(id, kind.id, 4) == 0;
    }
    return false;
}

// Reads the next item into a block allocated through the service: its data
// (behind an "ID: " prefix when tagged) and four zero bytes. Null when the
// item cannot be read whole within its list, which ends at the file offset
// list_end: nothing that follows the list is taken for an item.
char *read_item(qv_fileio *io, chunk_reader *reader, uint64_t list_end, bool tagged,
                uint8_t id[4]) {
    uint8_t header[8];
    if (list_end - reader->position < sizeof header ||
        !reader_readexact(io, reader, header, sizeof header)) {
        return nullptr;
    }
    std::memcpy(id, header, 4);
    const uint32_t size = platform::load_u32le(header + 4);
    if (size > list_end - reader->position) return nullptr;
    const uint32_t prefix = tagged ? id_prefix_bytes : 0;
    const uint64_t bytes = static_cast<uint64_t>(size) + prefix + terminator_bytes;
    if (bytes > UINT32_MAX) return nullptr;
    auto *text = static_cast<char *>(io->alloc(io, static_cast<uint32_t>(bytes)));
    if (text == nullptr) return nullptr;
    if (tagged) std::snprintf(text, prefix + 1, "%c%c%c%c: ", id[0], id[1], id[2], id[3]);
    if (!reader_readexact(io, reader, text + prefix, size)) {
        io->free(io, text);
        return nullptr;
    }
    std::memset(text + prefix + size, 0, terminator_bytes);
    if (size & 1) reader_seek(io, reader, 1, 1);  // the pad byte
    return text;
}

void enum_info_texts(qv_fileio *io, chunk_reader *reader, qv_textsel selector,
                     qv_textproc proc, void *user) {
    reader_seek(io, reader, 0, 12);
    chunk_found list{};
    if (!find_chunk(io, reader, chunk_order::little_endian, "LIST", &list) || list.size < list_min_bytes) return;
    uint8_t type[4];
    if (!reader_readexact(io, reader, type, 4) || std::memcmp(type, "INFO", 4) != 0) return;
    const uint64_t list_end = reader->base + list.offset + list.size;
    while (reader->position < list_end) {
        uint8_t id[4];
        char *text = read_item(io, reader, list_end, selector >= 0, id);
        if (text == nullptr) return;
        const int32_t go_on = is_reported(id, selector) ? proc(user, text, nullptr, nullptr) : 1;
        io->free(io, text);
        if (go_on == 0) return;
    }
}

}  // namespace

void VYN_STDCALL qv_enumpcmtext(qv_fileio *io, const char *path, uint32_t, qv_textsel selector,
                                qv_textproc proc, void *user) {
    if (proc == nullptr) return;
    chunk_reader reader{};
    if (!reader_open(io, &reader, path, qv_open_read)) return;
    if (probe_container(io, &reader)) enum_info_texts(io, &reader, selector, proc, user);
    reader_close(io, &reader);
}

// Fuzz target for the text decoding module: the input chooses the text, the
// character-set name, the language code and how memory is served.
//
// Input: one flags byte, then  name NUL language NUL text  (missing parts are
// empty; the text gets four zero bytes after it, which ends both 8-bit and
// 16-bit texts).
//   bit 0: null name          bit 1: null language      bit 2: null text
//   bit 3: no caller procedures (the module's heap defaults)
//   bit 4: the text starts at an odd address
//   bits 5-7: n > 0 makes the caller's allocation number n-1 and all later fail
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decode_text.h"
#include "fuzz_check.h"

namespace {

struct Call {
    int outputs = 0;
    size_t length = 0;
    bool is_error = false;
    int32_t charset = -1;
    int live_blocks = 0;
    int allocations = 0;
    int fail_from = -1;
};

void record_output(void *user, const char16_t *text, int32_t charset) {
    auto *call = static_cast<Call *>(user);
    FUZZ_CHECK(text != nullptr);
    ++call->outputs;
    // Walking to the terminator is where an unterminated result would be caught.
    call->length = std::char_traits<char16_t>::length(text);
    call->is_error = std::u16string_view(text) == u"(error)";
    call->charset = charset;
}

void *counted_alloc(void *user, uint32_t size) {
    auto *call = static_cast<Call *>(user);
    if (call->fail_from >= 0 && call->allocations++ >= call->fail_from) return nullptr;
    void *block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) ++call->live_blocks;
    return block;
}

void counted_free(void *user, void *block) {
    if (block == nullptr) return;
    --static_cast<Call *>(user)->live_blocks;
    std::free(block);
}

// The next NUL-terminated part of the input; consumes it and its terminator.
std::string take_part(const uint8_t *&data, const uint8_t *end) {
    const auto *stop = static_cast<const uint8_t *>(std::memchr(data, 0, end - data));
    if (stop == nullptr) stop = end;
    std::string part(data, stop);
    data = stop == end ? end : stop + 1;
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const uint8_t *cursor = data + 1;
    const uint8_t *end = data + size;
    const std::string name = take_part(cursor, end);
    const std::string language = take_part(cursor, end);

    const size_t offset = (flags & 0x10) ? 1 : 0;
    std::vector<char> text(offset + static_cast<size_t>(end - cursor) + 4, 0);
    std::memcpy(text.data() + offset, cursor, static_cast<size_t>(end - cursor));

    Call call;
    call.fail_from = (flags >> 5) - 1;
    const bool own_heap = (flags & 0x08) == 0;
    const int32_t result =
        DecodeText((flags & 0x04) ? nullptr : text.data() + offset,
                   (flags & 0x01) ? nullptr : name.c_str(),
                   (flags & 0x02) ? nullptr : language.c_str(), &call, record_output,
                   own_heap ? counted_alloc : nullptr, own_heap ? counted_free : nullptr);

    FUZZ_CHECK(call.outputs == 1);
    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(call.charset >= 0 && call.charset <= 255);
    if (result == 0) FUZZ_CHECK(call.is_error && call.charset == 255);
    if (flags & 0x04) FUZZ_CHECK(result == 1 && call.length == 0 && call.charset == 255);
    // Without a name the text is in the locale's character set (UTF-8 in the C
    // locale here), in which no text fails while memory lasts.
    if ((flags & 0x01) && (flags >> 5) == 0) FUZZ_CHECK(result == 1);
    FUZZ_CHECK(call.live_blocks == 0);
    return 0;
}

/*
 * A test recorder passed as out_user to all three procedures. It counts deliveries and records the
 * last one, and it logs every allocation size, failing the allocation whose ordinal matches
 * failing_allocation. It tracks live blocks to find leaks and counts frees of blocks it never gave
 * out. Decode wires it into DecodeText, and ExpectDelivered checks for one delivery, no leaks and
 * no foreign frees.
 */
#include "capture.h"

#include <cstdlib>

void Capture::Out(void *out_user, const char16_t *text, int32_t charset)
{
    auto *self = static_cast<Capture *>(out_user);
    ++self->out_calls;
    self->text = text;
    // Keeping the address lets a test tell whether the caller's own units were handed over
    // uncopied.
    self->text_pointer = text;
    self->charset = charset;
}

void *Capture::Alloc(void *out_user, uint32_t size)
{
    auto *self = static_cast<Capture *>(out_user);
    // Ordinals start at 0, and a failed allocation still has its size logged.
    const int number = static_cast<int>(self->allocation_sizes.size());
    self->allocation_sizes.push_back(size);
    // A refused block never enters live_blocks, so freeing it later, or freeing null, counts as a
    // foreign free.
    if (number == self->failing_allocation)
        return nullptr;
    void *block = std::malloc(size);
    self->live_blocks.insert(block);
    return block;
}

void Capture::Free(void *out_user, void *block)
{
    auto *self = static_cast<Capture *>(out_user);
    // A block freed twice or obtained elsewhere is only counted, never passed to std::free.
    if (self->live_blocks.erase(block) == 0) {
        ++self->foreign_frees;
        return;
    }
    std::free(block);
}

int32_t Capture::Decode(const char *input, const char *charset_name, const char *language)
{
    return DecodeText(input, charset_name, language, this, Out, Alloc, Free);
}

void ExpectDelivered(const Capture &capture, std::u16string_view units, int32_t charset)
{
    EXPECT_EQ(capture.out_calls, 1);
    EXPECT_EQ(capture.text, units);
    EXPECT_EQ(capture.charset, charset);
    // An empty live_blocks shows that every block the module allocated was released before
    // returning.
    EXPECT_TRUE(capture.live_blocks.empty());
    EXPECT_EQ(capture.foreign_frees, 0);
}

void ExpectError(const Capture &capture)
{
    ExpectDelivered(capture, u"(error)", 255);
}

// Builds bytes from ints, so tests can write values from 0x80 upward without narrowing warnings on
// char literals.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (const int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

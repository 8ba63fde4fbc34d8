// The cursor over the character-set name: chunked reading and its blocks.
#include <gtest/gtest.h>

#include "capture.h"
#include "text_cursor.h"

namespace textdecode {
namespace {

TEST(TextCursor, ReadsALowerCasedCopyInBigEndianChunks)
{
    Capture capture;
    const char name[] = "UTF-8@Z[trailing bytes not copied]";
    // Only the 8 given bytes, "UTF-8@Z[", are copied, into a 9-byte block closed by a zero; the
    // first block is the cursor itself.
    TextCursor *cursor = CursorCreateCopy(name, 8, &capture, Capture::Alloc, Capture::Free);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(capture.allocation_sizes, (std::vector<uint32_t>{sizeof(TextCursor), 9}));
    EXPECT_EQ(*cursor->end, 0);

    CursorLower(cursor);
    // Each read packs four bytes with the first in the high byte: 'u' 0x75, 't' 0x74, 'f' 0x66,
    // '-' 0x2D.
    EXPECT_EQ(CursorRead4(cursor), 0x7574662Du);  // "utf-"
    EXPECT_EQ(CursorAtEnd(cursor), 0);
    // '@' 0x40 and '[' 0x5B sit just outside 'A'-'Z', so they stay, while 'Z' 0x5A becomes 0x7A;
    // past the end a read gives 0.
    EXPECT_EQ(CursorRead4(cursor), 0x38407A5Bu);  // "8@z[": only A-Z change
    EXPECT_EQ(CursorAtEnd(cursor), 1);
    EXPECT_EQ(CursorRead4(cursor), 0u);

    CursorRewind(cursor);
    EXPECT_EQ(CursorRead4(cursor), CursorChunk("utf-"));
    EXPECT_EQ(CursorRead4(cursor), CursorChunk("8@z["));

    CursorDestroy(cursor);
    EXPECT_TRUE(capture.live_blocks.empty());
    EXPECT_EQ(capture.foreign_frees, 0);
}

TEST(TextCursor, ShortLastChunkSitsInTheLowBytes)
{
    TextCursor *cursor = CursorCreateCopy("sjis-8", 6, nullptr, nullptr, nullptr);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(CursorRead4(cursor), CursorChunk("sjis"));
    // The last two bytes, '-' 0x2D and '8' 0x38, fill the low end rather than the high.
    EXPECT_EQ(CursorRead4(cursor), 0x2D38u);
    EXPECT_EQ(CursorAtEnd(cursor), 1);
    CursorDestroy(cursor);
}

TEST(TextCursor, NullCursorIsHarmless)
{
    EXPECT_EQ(CursorRead4(nullptr), 0u);
    EXPECT_EQ(CursorAtEnd(nullptr), 1);
    CursorRewind(nullptr);
    CursorLower(nullptr);
    CursorDestroy(nullptr);
}

TEST(TextCursor, FailedCreationReleasesWhatItTook)
{
    for (const int failing : {0, 1}) {
        SCOPED_TRACE(failing);
        Capture capture;
        capture.failing_allocation = failing;
        // Refusal 0 is the cursor itself; refusal 1 is the copy, after which the cursor's block is
        // given back, so none stays live.
        EXPECT_EQ(CursorCreateCopy("sjis", 4, &capture, Capture::Alloc, Capture::Free), nullptr);
        EXPECT_EQ(capture.allocation_sizes.size(), static_cast<size_t>(failing + 1));
        EXPECT_TRUE(capture.live_blocks.empty());
        EXPECT_EQ(capture.foreign_frees, 0);
    }
}

}  // namespace
}  // namespace textdecode

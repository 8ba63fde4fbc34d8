/*
 * Checks the plug-in's text walk over WAVE files built in memory: which INFO items each selector
 * reports, the exact bytes handed over, stopping on a zero answer, and how chunk layout and stated
 * sizes bound the walk. Every walk goes through enumerate, which collects what the callback sees
 * and then checks that no block or handle was left and that no language or character set was
 * passed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile_media.h"
#include "wave_fixture.h"

using namespace wavtest;

namespace {

// Filled by collect through the user pointer; enumerate sets stop_after and raw_bytes before the
// walk and checks the two flags after it.
struct Collected {
    std::vector<std::string> texts;  // as far as each text's first zero byte
    std::vector<Bytes> raw;          // the first raw_bytes of each text, when set
    size_t raw_bytes = 0;
    int stop_after = -1;  // answer 0 to this call (1-based); -1 never
    bool zeros_follow = true;
    bool language_or_cset = false;
};

// Records each text and answers 1 to go on; with stop_after 2 the second call gets 0. A stop_after
// of 0 acts like -1, because texts.size() is at least 1 after the push.
int32_t VYN_STDCALL collect(void *user, const char *text, const char *lang, const char *cset) {
    auto *c = static_cast<Collected *>(user);
    const std::string visible(text);
    c->texts.push_back(visible);
    // At least four zero bytes follow the data, so these are within the text.
    for (size_t i = 1; i < 4; ++i) c->zeros_follow &= text[visible.size() + i] == 0;
    // Copies raw_bytes bytes past the first zero, so a test can see the terminators; raw_bytes
    // must not exceed what the plug-in handed over.
    if (c->raw_bytes != 0) c->raw.emplace_back(text, text + c->raw_bytes);
    c->language_or_cset |= lang != nullptr || cset != nullptr;
    return static_cast<int>(c->texts.size()) == c->stop_after ? 0 : 1;
}

// The pcm_index argument is passed on as the item number.
Collected enumerate(const Bytes &file, qv_textsel selector, uint32_t pcm_index = 0,
                    int stop_after = -1, size_t raw_bytes = 0) {
    MemoryFileIO files;
    files.add_file("t.wav", file);
    Collected c;
    c.stop_after = stop_after;
    c.raw_bytes = raw_bytes;
    vqwav().enumpcmtext(files.io(), "t.wav", pcm_index, selector, collect, &c);
    EXPECT_EQ(files.live_blocks(), 0);
    EXPECT_EQ(files.open_handles(), 0);
    EXPECT_TRUE(c.zeros_follow);
    EXPECT_FALSE(c.language_or_cset);
    return c;
}

// The item's data is the string exactly; a zero byte must be written into it, as in "Song\0"s.
Bytes item(const char *id, const std::string &text) {
    return chunk(id, Bytes(text.begin(), text.end()));
}

Bytes info_list(std::initializer_list<Bytes> items) {
    return chunk("LIST", concat({Bytes{'I', 'N', 'F', 'O'}, concat(items)}));
}

const Bytes format = chunk("fmt ", fmt(1, 1, 8000, 2, 16));
const Bytes data = chunk("data", Bytes(8, 0));

using Texts = std::vector<std::string>;

}  // namespace

TEST(VqwavTexts, SelectsByKind) {
    using namespace std::string_literals;
    // Nine items, two of them INAM and one IID3; IID3 is never handed over, so selector 0 gives
    // eight texts.
    const Bytes file = riff({format, data,
                             info_list({item("INAM", "Song\0"s), item("IART", "Band\0"s),
                                        item("IID3", "tag\0"s), item("ICOP", "(c)\0"s),
                                        item("IPRD", "Album\0"s), item("ICRD", "2001\0"s),
                                        item("IGNR", "Jazz\0"s), item("ISBJ", "Sea\0"s),
                                        item("INAM", "Alt\0"s)})});
    struct Case {
        qv_textsel selector;
        Texts texts;
    };
    // Each negative selector picks one item id, and -6, -9 and INT32_MIN match none. Selector 0
    // gives every reported item with its id prefix, in file order.
    const Case cases[] = {
        {-1, {"Song", "Alt"}},
        {-2, {"(c)"}},
        {-3, {"Album"}},
        {-4, {"Band"}},
        {-5, {"2001"}},
        {-6, {}},
        {-7, {"Jazz"}},
        {-8, {"Sea"}},
        {-9, {}},
        {INT32_MIN, {}},
        {0,
         {"INAM: Song", "IART: Band", "ICOP: (c)", "IPRD: Album", "ICRD: 2001", "IGNR: Jazz",
          "ISBJ: Sea", "INAM: Alt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(enumerate(file, c.selector).texts, c.texts);
    }
    EXPECT_EQ(enumerate(file, 7).texts.size(), 8u);
    // The third argument is the item number, and the texts must not depend on it: item 5 gives
    // what item 0 gives.
    EXPECT_EQ(enumerate(file, -1, 5).texts, enumerate(file, -1, 0).texts);
}

// A text is the item's data exactly, its own zero byte included, then four
// zero bytes; with the id prefix for selectors of 0 and more.
TEST(VqwavTexts, HandsOverTheRawBytes) {
    using namespace std::string_literals;
    const Bytes file = riff({format, data, info_list({item("INAM", "Song\0"s)})});
    // "Song", the item's own zero, then the four terminator zeros: 5 + 4 = 9 bytes; the tagged
    // form adds 6 prefix bytes, 15 in all.
    const Bytes raw = {'S', 'o', 'n', 'g', 0, 0, 0, 0, 0};
    EXPECT_EQ(enumerate(file, -1, 0, -1, raw.size()).raw, std::vector<Bytes>{raw});
    const Bytes tagged = concat({Bytes{'I', 'N', 'A', 'M', ':', ' '}, raw});
    EXPECT_EQ(enumerate(file, 0, 0, -1, tagged.size()).raw, std::vector<Bytes>{tagged});
}

TEST(VqwavTexts, StopsWhenTheCallbackSaysSo) {
    using namespace std::string_literals;
    const Bytes file = riff({format, info_list({item("INAM", "A\0"s), item("IART", "B\0"s)}), data});
    // Answering 0 to the first call means IART is never handed over.
    EXPECT_EQ(enumerate(file, 0, 0, 1).texts.size(), 1u);
}

// Where the texts stand, and what ends the walk.
TEST(VqwavTexts, FollowsTheChunkLayout) {
    using namespace std::string_literals;
    // Both data sizes are odd (3 and 5), so a pad byte follows each item; "Odd" has no zero of its
    // own and ends at the terminators.
    const Bytes two_items = info_list({item("INAM", "Odd"s), item("IART", "Even\0"s)});
    struct Case {
        const char *name;
        Bytes file;
        Texts texts;
    };
    // Only the first LIST chunk is looked at, so an adtl LIST ahead of the INFO one hides its
    // texts.
    const Case cases[] = {
        {"odd item and its pad byte", riff({format, data, two_items}),
         {"INAM: Odd", "IART: Even"}},
        {"LIST before data", riff({format, two_items, data}),
         {"INAM: Odd", "IART: Even"}},
        {"128-byte prefix", concat({Bytes(128, 0), riff({format, data, two_items})}),
         {"INAM: Odd", "IART: Even"}},
        {"first LIST of another type",
         riff({format, chunk("LIST", {'a', 'd', 't', 'l'}), data, two_items}), {}},
        {"LIST shorter than 12 bytes", riff({format, chunk("LIST", {'I', 'N', 'F', 'O', 0, 0}), data}),
         {}},
        {"no header", concat({Bytes{'R', 'I', 'F', 'X'}, Bytes(8, 0), two_items}), {}},
        {"an item running past the file ends the walk",
         [&] {
             Bytes b = riff({format, data, info_list({item("INAM", "Ok\0"s), item("IART", "Cut\0"s)})});
             b[b.size() - 5] = 0x40;  // IART's size: 64 bytes
             return b;
         }(),
         {"INAM: Ok"}},
        {"LIST behind the end that the RIFF size states",
         [&] {
             Bytes b = riff({format, data, two_items});
             // riff_end is where the LIST starts; the RIFF size counts from byte 8, so riff_end -
             // 8 places the stated end before the LIST, yet the texts are still found.
             const size_t riff_end = b.size() - two_items.size();
             for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>((riff_end - 8) >> (8 * i));
             return b;
         }(),
         {"INAM: Odd", "IART: Even"}},
        {"a LIST longer than the file",
         [&] {
             Bytes b = riff({format, data, two_items});
             b[b.size() - two_items.size() + 7] = 0x7F;  // LIST size near 2 GiB
             return b;
         }(),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enumerate(c.file, 0).texts, c.texts);
    }
}

// Items are read within their LIST chunk: one whose header or text would
// reach past the chunk's end ends the walk, so nothing that stands behind the
// chunk (here the "data" chunk's header) is handed over as text.
TEST(VqwavTexts, ItemsStayWithinTheirListChunk) {
    using namespace std::string_literals;
    using hostile::info_item;
    using hostile::wave_with_info;
    const Bytes ok = info_item("INAM", 3, "Ok\0"s);
    struct Case {
        const char *name;
        Bytes file;
        Texts texts;
    };
    const Case cases[] = {
        {"an item stating more than the chunk holds", wave_with_info(info_item("INAM", 10, "Title!")),
         {}},
        {"the items before it", wave_with_info(concat({ok, info_item("IART", 64, "Cut")})),
         {"INAM: Ok"}},
        {"a header cut by the chunk's end",
         wave_with_info(concat({ok, Bytes{'I', 'C', 'O', 'P', 3, 0}}),
                        Bytes{0, 0, 'x', 'y', 2, 0, 0, 0, 'z', 'z'}),
         {"INAM: Ok"}},
        {"an item ending where the chunk ends",
         wave_with_info(concat({ok, info_item("IART", 4, "Band")})), {"INAM: Ok", "IART: Band"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enumerate(c.file, 0).texts, c.texts);
        // Selector -1 reports only INAM items, and each case holds at most one readable INAM, so
        // the title walk gives one text exactly when the tagged walk gives any.
        EXPECT_EQ(enumerate(c.file, -1).texts.size(), c.texts.empty() ? 0u : 1u);
    }
}

TEST(VqwavTexts, NullCallbackOrMissingFile) {
    MemoryFileIO files;
    // A null callback ends the call before the file is opened, so the null user pointer is never
    // used.
    vqwav().enumpcmtext(files.io(), "absent.wav", 0, 0, nullptr, nullptr);
    Collected c;
    vqwav().enumpcmtext(files.io(), "absent.wav", 0, 0, collect, &c);
    EXPECT_TRUE(c.texts.empty());
    EXPECT_EQ(files.open_handles(), 0);
}

// UTF-7, UTF-8 and UTF-16 texts decoded through DecodeText, with the language
// "ru" (charset 204) so that the id handed over shows where it came from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capture.h"
#include "utf_decoding.h"

namespace {

struct UtfCase {
    std::string input;
    std::u16string units;
};

void ExpectDecodes(const char *charset_name, const UtfCase &c)
{
    Capture capture;
    EXPECT_EQ(capture.Decode(c.input.c_str(), charset_name, "ru"), 1);
    ExpectDelivered(capture, c.units, 204);
}

TEST(Utf7, DirectCharactersAndBase64Runs)
{
    const UtfCase cases[] = {
        {"Hi", u"Hi"},
        {"1 +- 1", u"1 + 1"},
        {"+-", u"+"},
        {"+=-", u"+"},                  // '=' is skipped: the run still had no digit
        {"+AGEAYgBj-", u"abc"},
        {"+AGE-x", u"ax"},              // '-' closes the run and is absorbed
        {"+AGE x", u"a x"},             // any other direct byte closes it and is kept
        {"+AGE=-x", u"ax"},
        {"+AGEA-x", u"ax"},             // leftover bits are dropped
        {"+AGE-+AGI-", u"ab"},          // a new run starts from no bits
        {"+AGE+AGI-", u"a\u3E00"},      // '+' inside a run is the digit 62
        {"+2D3eAA-", u"\U0001F600"},    // a surrogate pair across units
        {"+", u""},                     // a run with nothing in it: empty, language's id
        {"a\tb\r\nc", u"a\tb\r\nc"},
    };
    for (const UtfCase &c : cases) {
        SCOPED_TRACE(c.input);
        ExpectDecodes("utf-7", c);
    }
}

TEST(Utf7, LeadingSignatureIsDroppedLaterOnesKept)
{
    const UtfCase cases[] = {
        {"+/v8AYQ-", u"a"},        // U+FEFF, then 'a' in the same run
        {"+/v8-b", u"b"},
        {"+//4-b", u"b"},          // U+FFFE
        {"a+/v8-", u"a\uFEFF"},
        {"+-+/v8-", u"+\uFEFF"},   // the '+' of "+-" is delivered first
    };
    for (const UtfCase &c : cases) {
        SCOPED_TRACE(c.input);
        ExpectDecodes("utf-7", c);
    }
}

TEST(Utf7, EveryDirectCharacterPassesAndEveryOtherByteEndsTheText)
{
    std::string direct = "\t\n\r";
    for (int byte = 0x20; byte <= 0x7D; ++byte) {
        if (byte != '+' && byte != '\\')
            direct.push_back(static_cast<char>(byte));
    }
    ExpectDecodes("utf-7", {direct, std::u16string(direct.begin(), direct.end())});

    for (int byte = 1; byte <= 0xFF; ++byte) {
        if (byte == '+' || direct.find(static_cast<char>(byte)) != std::string::npos)
            continue;
        SCOPED_TRACE(byte);
        const std::string ending(1, static_cast<char>(byte));
        ExpectDecodes("utf-7", {"ab" + ending + "cd", u"ab"});
        ExpectDecodes("utf-7", {"+AGE" + ending + "cd", u"a"});  // ends a run too
    }
}

TEST(Utf8, EveryRowOfTheWellFormedTableAtBothEnds)
{
    const UtfCase cases[] = {
        {Bytes({'x', 0x01, 'y'}), u"x\u0001y"},
        {Bytes({'x', 0x7F, 'y'}), u"x\u007Fy"},
        {Bytes({'x', 0xC2, 0x80, 'y'}), u"x\u0080y"},
        {Bytes({'x', 0xDF, 0xBF, 'y'}), u"x\u07FFy"},
        {Bytes({'x', 0xE0, 0xA0, 0x80, 'y'}), u"x\u0800y"},
        {Bytes({'x', 0xE0, 0xBF, 0xBF, 'y'}), u"x\u0FFFy"},
        {Bytes({'x', 0xE1, 0x80, 0x80, 'y'}), u"x\u1000y"},
        {Bytes({'x', 0xEC, 0xBF, 0xBF, 'y'}), u"x\uCFFFy"},
        {Bytes({'x', 0xED, 0x80, 0x80, 'y'}), u"x\uD000y"},
        {Bytes({'x', 0xED, 0x9F, 0xBF, 'y'}), u"x\uD7FFy"},
        {Bytes({'x', 0xEE, 0x80, 0x80, 'y'}), u"x\uE000y"},
        {Bytes({'x', 0xEF, 0xBF, 0xBF, 'y'}), u"x\uFFFFy"},
        {Bytes({'x', 0xF0, 0x90, 0x80, 0x80, 'y'}), u"x\U00010000y"},
        {Bytes({'x', 0xF0, 0xBF, 0xBF, 0xBF, 'y'}), u"x\U0003FFFFy"},
        {Bytes({'x', 0xF1, 0x80, 0x80, 0x80, 'y'}), u"x\U00040000y"},
        {Bytes({'x', 0xF3, 0xBF, 0xBF, 0xBF, 'y'}), u"x\U000FFFFFy"},
        {Bytes({'x', 0xF4, 0x80, 0x80, 0x80, 'y'}), u"x\U00100000y"},
        {Bytes({'x', 0xF4, 0x8F, 0xBF, 0xBF, 'y'}), u"x\U0010FFFFy"},
        {Bytes({0xE2, 0x82, 0xAC}), u"\u20AC"},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), u"\xD83D\xDE00"},
        {Bytes({0xEF, 0xBB, 0xBF, 'A'}), u"\uFEFFA"},  // a leading mark is kept
    };
    for (const UtfCase &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        ExpectDecodes("utf-8", c);
    }
}

TEST(Utf8, IllFormedSequenceEndsTheText)
{
    const std::string bad[] = {
        Bytes({0x80}), Bytes({0xBF}),                    // no first byte
        Bytes({0xC0, 0x80}), Bytes({0xC1, 0xBF}),        // overlong two-byte
        Bytes({0xF5, 0x80, 0x80, 0x80}), Bytes({0xFF}),  // beyond the table
        Bytes({0xC2, 'A'}), Bytes({0xC2, 0xC0}),         // second byte out of range
        Bytes({0xE0, 0x9F, 0x80}),                       // overlong three-byte
        Bytes({0xED, 0xA0, 0x80}),                       // a surrogate
        Bytes({0xE1, 0x80, 'A'}),                        // third byte
        Bytes({0xF0, 0x8F, 0xBF, 0xBF}),                 // overlong four-byte
        Bytes({0xF4, 0x90, 0x80, 0x80}),                 // above U+10FFFF
        Bytes({0xF1, 0x80, 0x80, 'A'}),                  // fourth byte
    };
    for (const std::string &sequence : bad) {
        SCOPED_TRACE(testing::PrintToString(sequence));
        ExpectDecodes("utf-8", {"ab" + sequence + "cd", u"ab"});
    }
    // cut off by the end of the text
    for (const std::string &cut : {Bytes({0xC2}), Bytes({0xE2, 0x82}), Bytes({0xF0, 0x9F, 0x98})}) {
        SCOPED_TRACE(testing::PrintToString(cut));
        ExpectDecodes("utf-8", {"ab" + cut, u"ab"});
    }
    // nothing decoded before it: the empty text, still with the language's id
    ExpectDecodes("utf-8", {Bytes({0xC0, 0x80}), u""});
}

TEST(Utf8, FourByteSequenceNeedsTwoFreeUnits)
{
    const std::string text = "a" + Bytes({0xF0, 0x9F, 0x98, 0x80}) + "b";
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    for (const size_t capacity : {1, 2, 3, 4}) {
        SCOPED_TRACE(capacity);
        std::u16string units(4, u'?');
        const size_t count = textdecode::DecodeUtf8(bytes, text.size(), units.data(), capacity);
        const std::u16string full = u"a\U0001F600b";
        const size_t expected = capacity < 3 ? 1 : capacity;
        EXPECT_EQ(units.substr(0, count), full.substr(0, expected));
        EXPECT_EQ(units.substr(count), std::u16string(4 - count, u'?'));  // nothing past it
    }
}

TEST(Utf16, BigAndLittleEndianWithAndWithoutMark)
{
    const struct {
        const char *charset_name;
        std::string input;  // ends with a zero unit
        std::u16string units;
    } cases[] = {
        {"utf-16", Bytes({0xFF, 0xFE, 0x41, 0, 0, 0}), u"A"},
        {"utf-16", Bytes({0xFE, 0xFF, 0, 0x41, 0, 0}), u"A"},
        {"utf-16", Bytes({0, 0x41, 0, 0}), u"A"},
        {"utf-16", Bytes({0x41, 0, 0, 0}), u"\u4100"},  // no mark: big-endian
        {"UTF-16", Bytes({0xFE, 0xFF, 0x30, 0x42, 0xD8, 0x3D, 0xDE, 0, 0, 0}), u"\u3042\U0001F600"},
        {"utf-16be", Bytes({0, 0x41, 0, 0x42, 0, 0}), u"AB"},
        {"utf-16be", Bytes({0x01, 0, 0x20, 0xAC, 0, 0}), u"\u0100\u20AC"},
        {"utf-16be", Bytes({0xFE, 0xFF, 0, 0x41, 0, 0}), u"\uFEFFA"},  // the mark is a character
        {"utf-16be", Bytes({0xDC, 0, 0xD8, 0, 0, 0}), u"\xDC00\xD800"},  // passes unchanged
        {"utf-16le", Bytes({0x41, 0, 0x42, 0, 0, 0}), u"AB"},
        {"UTF-16LE", Bytes({0xFF, 0xFE, 0x41, 0, 0, 0}), u"\uFEFFA"},
        {"utf-16le", Bytes({0x3D, 0xD8, 0, 0xDE, 0, 0}), u"\U0001F600"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.charset_name + testing::PrintToString(c.input));
        Capture capture;
        EXPECT_EQ(capture.Decode(c.input.data(), c.charset_name, "ru"), 1);
        ExpectDelivered(capture, c.units, 204);
    }
}

TEST(Utf16, LittleEndianHandsOverTheCallersOwnUnits)
{
    // Empty or not, the caller's units themselves arrive, with the language's
    // id, and nothing is allocated for them.
    for (const auto &[charset_name, input, units_at] :
         {std::tuple{"utf-16le", Bytes({0x41, 0, 0, 0}), 0},
          std::tuple{"utf-16le", Bytes({0, 0}), 0},
          std::tuple{"utf-16", Bytes({0xFF, 0xFE, 0x41, 0, 0, 0}), 2},
          std::tuple{"utf-16", Bytes({0xFF, 0xFE, 0, 0}), 2}}) {
        SCOPED_TRACE(charset_name + testing::PrintToString(input));
        Capture capture;
        EXPECT_EQ(capture.Decode(input.data(), charset_name, "ru"), 1);
        EXPECT_EQ(capture.text_pointer, reinterpret_cast<const char16_t *>(input.data() + units_at));
        EXPECT_EQ(capture.allocation_sizes.size(), 2u);  // the name's cursor alone
        ExpectDelivered(capture, input.size() - units_at > 2 ? u"A" : u"", 204);
    }
}

TEST(Utf16, UnalignedLittleEndianTextIsCopiedIntoAlignedUnits)
{
    alignas(2) char storage[8] = {};
    char *text = storage + 1;
    std::memcpy(text, "\x41\x00\x42\x00\x00\x00", 6);
    Capture capture;
    EXPECT_EQ(capture.Decode(text, "utf-16le", "ru"), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(capture.text_pointer) % alignof(char16_t), 0u);
    ExpectDelivered(capture, u"AB", 204);
}

TEST(UtfConverters, EmptyTextIsTheModulesEmptyTextWithNoCharset)
{
    const struct {
        const char *charset_name;
        std::string input;
    } cases[] = {
        {"utf-7", ""},
        {"utf-8", ""},
        {"utf-16be", Bytes({0, 0})},
        {"utf-16", Bytes({0, 0})},
        {"utf-16", Bytes({0xFE, 0xFF, 0, 0})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.charset_name + testing::PrintToString(c.input));
        Capture capture;
        EXPECT_EQ(capture.Decode(c.input.data(), c.charset_name, "ru"), 1);
        ExpectDelivered(capture, u"", 255);
    }
}

}  // namespace

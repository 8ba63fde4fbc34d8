// The entry: choosing a converter by name, null and empty texts, the caller's
// procedures and running out of memory.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"

namespace {

// The name is compared whole and in any case: "UTF-8", "Utf-7" and "utf-16BE" pick UTF converters,
// while "utf8", "latin1", "" and null fall to the system code page, and any other name starting
// "utf-" is an error delivered as "(error)" with id 255 and result 0.
TEST(DecodeText, ChoosesTheConverterByTheWholeName)
{
    // "ab" then C0 80: the UTF-8 converter stops there and delivers "ab";
    // the system code page (UTF-8 in the C locale of the tests) reads the
    // whole text, which is not UTF-8, as Windows-1252.
    const std::string ill_formed = "ab" + Bytes({0xC0, 0x80});
    // The charset field is the id handed to Out: "ja-JP" gives 128 through its first two letters,
    // so every decoded case carries 128, whichever converter ran.
    const struct {
        const char *charset_name;
        std::string input;
        std::u16string units;
        int32_t charset;
        int32_t result;
    } cases[] = {
        {"UTF-8", Bytes({0xE2, 0x82, 0xAC}), u"\u20AC", 128, 1},
        {"utf-8", ill_formed, u"ab", 128, 1},
        {"Utf-7", "+MEI-", u"\u3042", 128, 1},
        {"utf-16BE", Bytes({0x30, 0x42, 0, 0}), u"\u3042", 128, 1},
        // not UTF names: the system code page with the language's id
        {"utf8", ill_formed, u"ab\u00C0\u20AC", 128, 1},
        {"latin1", ill_formed, u"ab\u00C0\u20AC", 128, 1},
        {"", ill_formed, u"ab\u00C0\u20AC", 128, 1},
        {nullptr, ill_formed, u"ab\u00C0\u20AC", 128, 1},
        {"utf8", "ab", u"ab", 128, 1},
        {"latin1", "ab", u"ab", 128, 1},
        {"", "ab", u"ab", 128, 1},
        {nullptr, "ab", u"ab", 128, 1},
        // "utf-" and anything but the five forms
        {"utf-32", "ab", u"(error)", 255, 0},
        {"utf-16-le", "ab", u"(error)", 255, 0},
        {"utf-", "ab", u"(error)", 255, 0},
        {"utf-9", "ab", u"(error)", 255, 0},
        {"utf-8x", "ab", u"(error)", 255, 0},
        {"utf-16bex", "ab", u"(error)", 255, 0},
        {"utf-16b", "ab", u"(error)", 255, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.charset_name ? c.charset_name : "(null)");
        Capture capture;
        // The result field is DecodeText's return value; ExpectDelivered also demands exactly one
        // output call, so even the error cases deliver a text.
        EXPECT_EQ(capture.Decode(c.input.c_str(), c.charset_name, "ja-JP"), c.result);
        ExpectDelivered(capture, c.units, c.charset);
    }
}

// A null text is settled before the name is read: even "utf-32", an error for any real text,
// returns 1 with the empty text and id 255, and no block is asked for.
TEST(DecodeText, NullTextIsTheEmptyTextWhateverTheNameAndLanguage)
{
    for (const char *charset_name : {static_cast<const char *>(nullptr), "utf-8", "utf-16le",
                                     "utf-32", "shift_jis", ""}) {
        for (const char *language : {static_cast<const char *>(nullptr), "ja", "xx"}) {
            SCOPED_TRACE(std::string(charset_name ? charset_name : "(null)") + " / " +
                         (language ? language : "(null)"));
            Capture capture;
            EXPECT_EQ(capture.Decode(nullptr, charset_name, language), 1);
            ExpectDelivered(capture, u"", 255);
            EXPECT_TRUE(capture.allocation_sizes.empty());
        }
    }
}

// An empty text also gets id 255, not the 204 that "ru" would give.
TEST(DecodeText, EmptyTextIsTheEmptyTextWithNoCharset)
{
    for (const char *charset_name : {static_cast<const char *>(nullptr), "utf-7", "utf-8",
                                     "iso-8859-5", "koi8-r"}) {
        SCOPED_TRACE(charset_name ? charset_name : "(null)");
        Capture capture;
        EXPECT_EQ(capture.Decode("", charset_name, "ru"), 1);
        ExpectDelivered(capture, u"", 255);
    }
}

// A null Out is checked first: the second call returns 0 even though its null text would otherwise
// return 1, and neither call allocates.
TEST(DecodeText, NullOutProcDoesNothing)
{
    Capture capture;
    EXPECT_EQ(DecodeText("abc", "utf-8", "en", &capture, nullptr, Capture::Alloc, Capture::Free), 0);
    EXPECT_EQ(DecodeText(nullptr, nullptr, nullptr, &capture, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(capture.allocation_sizes.empty());
}

TEST(DecodeText, OneMissingAllocationProcedureReplacesBoth)
{
    // With keep_alloc false only Free is passed, and with true only Alloc. In both runs the lone
    // procedure goes unused and the capture records no allocation.
    for (const bool keep_alloc : {false, true}) {
        SCOPED_TRACE(keep_alloc);
        Capture capture;
        EXPECT_EQ(DecodeText("caf\xC3\xA9", "utf-8", "de", &capture, Capture::Out,
                             keep_alloc ? Capture::Alloc : nullptr,
                             keep_alloc ? nullptr : Capture::Free),
                  1);
        ExpectDelivered(capture, u"caf\u00E9", 0);
        EXPECT_TRUE(capture.allocation_sizes.empty());  // the heap served the call
    }
}

TEST(DecodeText, OutOfMemoryDeliversTheErrorTextAndReleasesEverything)
{
    const struct {
        const char *charset_name;
        std::string input;
        int failing_allocation;  // the name's cursor takes the first two
    } cases[] = {
        {"utf-8", "abc", 0},
        {"utf-8", "abc", 1},
        {"utf-8", "abc", 2},
        {"utf-7", "abc", 2},
        {"utf-16be", Bytes({0, 'a', 0, 0}), 2},
        {"utf-16", Bytes({0, 'a', 0, 0}), 2},
        {"iso-8859-1", "abc", 2},
        {"koi8-r", "abc", 2},
        {nullptr, "abc", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.charset_name ? c.charset_name : "(null)") + " #" +
                     std::to_string(c.failing_allocation));
        Capture capture;
        capture.failing_allocation = c.failing_allocation;
        EXPECT_EQ(capture.Decode(c.input.c_str(), c.charset_name, "en"), 0);
        ExpectError(capture);
        // The call stops at the refused request. For "utf-8" with 2, three requests are made: two
        // for the name's cursor and the refused one. A null name has no cursor, so its converter's
        // first request is number 0.
        EXPECT_EQ(capture.allocation_sizes.size(), static_cast<size_t>(c.failing_allocation + 1));
    }
}

}  // namespace

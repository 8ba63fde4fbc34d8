#include "code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "charset_tables.h"
#include "hz_text.h"
#include "utf_decoding.h"
#include "windows_1252.h"

namespace textdecode {
namespace {

constexpr const char *kUtf16Native =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

struct CodePageName {
    uint32_t code_page;
    const char *name;
};

constexpr uint32_t kHzCodePage = 52936;
constexpr uint32_t kGbCodePage = 936;

// Code pages reachable from the character-set names that iconv does not know
// as "CPN" or "WINDOWS-N".
constexpr CodePageName kStandardNames[] = {
    {1394, "SHIFT_JISX0213"}, {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},    {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},    {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},    {28601, "ISO-8859-11"}, {28605, "ISO-8859-15"},
    {38598, "ISO-8859-8"},  // the same bytes in logical order
    {50220, "ISO-2022-JP"},   {50225, "ISO-2022-KR"}, {51932, "EUC-JP"},
    {51936, "EUC-CN"},        {51949, "EUC-KR"},      {51950, "EUC-TW"},
    {54936, "GB18030"},
    {kHzCodePage, "EUC-CN"},  // once HzToEucCn has undone the escapes
};

const char *LocaleCharset()
{
    const char *locale = std::setlocale(LC_CTYPE, nullptr);
    if (!locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        return "UTF-8";
    return nl_langinfo(CODESET);
}

bool LocaleIsUtf8()
{
    return strcasecmp(LocaleCharset(), "UTF-8") == 0;
}

class Converter {
public:
    explicit Converter(uint32_t code_page)
    {
        if (code_page == kSystemCodePage) {
            Open(LocaleCharset());
            return;
        }
        for (const CodePageName &entry : kStandardNames) {
            if (entry.code_page == code_page) {
                Open(entry.name);
                return;
            }
        }
        const std::string number = std::to_string(code_page);
        if (!Open(("CP" + number).c_str()))
            Open(("WINDOWS-" + number).c_str());
    }
    ~Converter()
    {
        if (IsOpen())
            iconv_close(descriptor_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool IsOpen() const { return descriptor_ != kClosed; }

    // See CodePageToUtf16.
    size_t Run(const char *text, size_t length, char16_t *units, size_t capacity)
    {
        std::array<char, 512> scratch;  // output of a counting run
        char *in = const_cast<char *>(text);  // iconv only reads it
        size_t in_left = length;
        size_t written = 0;  // bytes
        for (;;) {
            char *out = units ? reinterpret_cast<char *>(units) + written : scratch.data();
            size_t room = units ? capacity * sizeof(char16_t) - written : scratch.size();
            const size_t offered = room;
            const bool input_done = in_left == 0;
            // Once the input is used up, one more call ends any shift state.
            const size_t result = input_done ? iconv(descriptor_, nullptr, nullptr, &out, &room)
                                             : iconv(descriptor_, &in, &in_left, &out, &room);
            written += offered - room;
            if (result != static_cast<size_t>(-1)) {
                if (input_done)
                    return written / sizeof(char16_t);
                continue;
            }
            if (errno == E2BIG && !units)
                continue;
            // A converting run stops where the buffer ends; a counting run
            // that meets bytes it cannot convert reports nothing.
            return units ? written / sizeof(char16_t) : 0;
        }
    }

private:
    static inline const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);

    bool Open(const char *from)
    {
        descriptor_ = iconv_open(kUtf16Native, from);
        return IsOpen();
    }

    iconv_t descriptor_ = kClosed;
};

bool HasEightBitByte(const char *text, size_t length)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    return std::any_of(bytes, bytes + length, [](unsigned char byte) { return byte >= 0x80; });
}

}  // namespace

size_t CodePageToUtf16(uint32_t code_page, const char *text, size_t length, char16_t *units,
                       size_t capacity)
{
    // The names that choose HZ ("gb2312", "hz") also label plain 8-bit GB
    // text, which can never be HZ: such a text is read as GB.
    if (code_page == kHzCodePage && HasEightBitByte(text, length))
        code_page = kGbCodePage;
    // The system's code page stands for an 8-bit OEM page, which never fails
    // on the legacy 8-bit texts of RIFF INFO and AIFF chunks; a UTF-8 locale
    // would. Such a text, not UTF-8 from end to end, is read as Windows-1252.
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    if (code_page == kSystemCodePage && LocaleIsUtf8() && !IsWellFormedUtf8(bytes, length))
        return units ? DecodeWindows1252(bytes, length, units, capacity) : length;
    Converter converter(code_page);
    if (!converter.IsOpen())
        return 0;
    if (code_page != kHzCodePage)
        return converter.Run(text, length, units, capacity);
    std::string euc_cn(length, '\0');
    const size_t euc_cn_length = HzToEucCn(text, length, euc_cn.data());
    if (euc_cn_length == kIllFormedHz)
        return 0;  // counted like bytes that cannot be converted
    return converter.Run(euc_cn.data(), euc_cn_length, units, capacity);
}

}  // namespace textdecode

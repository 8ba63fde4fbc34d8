/*
 * Rewrites HZ as EUC-CN in one pass, with one flag telling whether the bytes are inside a "~{"
 * run. Outside a run, ASCII is copied and '~' starts a two-byte escape. Inside a run, each byte
 * pair gets its high bits set. Output never outgrows input: an escape consumes two bytes and
 * writes at most one, and a pair writes two for two.
 */
#include "hz_text.h"

namespace textdecode {
namespace {

bool IsGbByte(unsigned char byte)
{
    return byte >= 0x21 && byte <= 0x7E;
}

}  // namespace

size_t HzToEucCn(const char *text, size_t length, char *euc_cn)
{
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *const end = in + length;
    size_t written = 0;
    bool in_gb = false;
    while (in < end) {
        const unsigned char first = *in++;
        // An eight-bit byte fails anywhere, in or out of a run, because HZ is 7-bit.
        if (first >= 0x80)
            return kIllFormedHz;
        if (first != '~' && !in_gb) {
            euc_cn[written++] = static_cast<char>(first);
            continue;
        }
        // Inside a run every byte begins a pair, so a run with an odd number of bytes fails here.
        if (in == end)
            return kIllFormedHz;  // a lone '~' or half a pair
        const unsigned char second = *in++;
        if (first == '~') {
            const bool known_escape =
                in_gb ? second == '}' : second == '{' || second == '~' || second == '\n';
            if (!known_escape)
                return kIllFormedHz;
            if (second == '~')
                euc_cn[written++] = '~';
            // Only "~{" enters a run. "~}", "~~" and "~\n" all leave the text in ASCII.
            in_gb = second == '{';
            continue;
        }
        if (!IsGbByte(first) || !IsGbByte(second))
            return kIllFormedHz;
        // For example, the pair 0x30 0x21 becomes 0xB0 0xA1.
        euc_cn[written++] = static_cast<char>(first | 0x80);
        euc_cn[written++] = static_cast<char>(second | 0x80);
    }
    return written;
}

}  // namespace textdecode

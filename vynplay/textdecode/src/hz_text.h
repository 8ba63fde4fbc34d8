// HZ, the 7-bit mail form of GB2312 text: ASCII, with "~{" ... "~}" around
// runs of GB2312 byte pairs, "~~" for '~' and '~' before a line feed as a line
// continuation.
#pragma once

#include <cstddef>

namespace textdecode {

inline constexpr size_t kIllFormedHz = static_cast<size_t>(-1);

// Rewrites `length` bytes of HZ as EUC-CN into `euc_cn`, which has room for
// `length` bytes (the rewriting never grows a text), and returns the bytes
// written. Returns kIllFormedHz for a byte or escape that HZ does not allow:
// an unknown escape, an eight-bit byte, a byte outside 0x21-0x7E or a pair cut
// off inside "~{" ... "~}". A text may end inside a GB2312 run.
size_t HzToEucCn(const char *text, size_t length, char *euc_cn);

}  // namespace textdecode

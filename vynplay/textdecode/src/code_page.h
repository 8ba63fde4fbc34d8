// Conversion from a Windows code page to UTF-16 through the C library's iconv.
// Code page N is iconv's "CPN" or "WINDOWS-N", or the standard name of the
// code pages iconv knows by no number. Code page 52936 (HZ) is 7-bit: a text
// with any byte from 0x80 up is read as GB (code page 936) instead, and HZ
// text, which iconv does not know, is rewritten as EUC-CN first. Code page 1,
// the system's own, is the character set of the process locale (LC_CTYPE),
// UTF-8 when that is "C" or "POSIX"; where that set is UTF-8, a text that is
// not UTF-8 is read as Windows-1252 (windows_1252.h), so that it never fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace textdecode {

// Converts `length` bytes into at most `capacity` units in machine order and
// returns how many were written. With null `units` it only counts the units
// the whole text needs. 0 when the code page is unknown or the text is not
// valid in it (never so for code page 1 in a UTF-8 locale).
size_t CodePageToUtf16(uint32_t code_page, const char *text, size_t length, char16_t *units,
                       size_t capacity);

}  // namespace textdecode

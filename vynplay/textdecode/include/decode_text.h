/* Text decoding: turns a text that a decoder reports (its bytes, an optional
 * character-set name such as "utf-8" or "shift_jis", an optional language code
 * such as "ja" or "eng-GB") into NUL-terminated UTF-16 in machine byte order,
 * and hands it with a Windows character-set id (0..255, 255 = none known) to
 * an output procedure of the caller.
 *
 * How a caller uses it:
 *
 *     static void add_line(void *out_user, const char16_t *text, int32_t charset)
 *     {
 *         // copy `text` here: it belongs to the module and is valid only
 *         // during this call
 *     }
 *     ...
 *     DecodeText(bytes, charset_name, language, &lines, add_line, NULL, NULL);
 *
 * - `OutProc` is called exactly once per call, before DecodeText returns, with
 *   the decoded text (result 1; possibly empty) or with "(error)" and charset
 *   255 (result 0). A null `OutProc` makes the call do nothing and return 0.
 * - A null text delivers the empty text with charset 255 (result 1).
 * - For "utf-16", "utf-16be" and "utf-16le" the text is read as 16-bit units
 *   and must end with a zero 16-bit unit (two zero bytes); for every other name
 *   it is a NUL-terminated byte string. The caller's bytes are never changed.
 * - `AllocProc` and `FreeProc` serve every allocation of the call and receive
 *   `out_user` first; when either is null both fall back to the heap. Blocks
 *   must be aligned for 16-bit units. Everything allocated is released before
 *   DecodeText returns.
 * - The module keeps no state: it may run on several threads at once as long
 *   as the caller's procedures may.
 */
#ifndef VYN_DECODE_TEXT_H
#define VYN_DECODE_TEXT_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receives the decoded text and its character-set id. */
typedef void (*OutProc)(void *out_user, const char16_t *text, int32_t charset);
/* Returns `size` bytes, or null when out of memory. */
typedef void *(*AllocProc)(void *out_user, uint32_t size);
/* Releases a block from the matching AllocProc. */
typedef void (*FreeProc)(void *out_user, void *block);

/* `charset_name` and `language` may be null; see above for the rest. */
int32_t DecodeText(const char *text, const char *charset_name, const char *language,
                   void *out_user, OutProc out_proc, AllocProc alloc_proc, FreeProc free_proc);

#ifdef __cplusplus
}
#endif

#endif

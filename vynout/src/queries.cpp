// File queries and texts; built with the streams.
#include "slots.h"

uint32_t VYN_STDCALL file_track_count(vyn_instance *, const char *, const char *) { return 0; }
uint32_t VYN_STDCALL file_text_count(vyn_instance *, const char *, const char *, uint32_t) {
    return 0;
}
uint32_t VYN_STDCALL file_text(vyn_instance *, const char *, const char *, uint32_t, int32_t,
                               char *, uint32_t) {
    return 0;
}
uint32_t VYN_STDCALL file_text_cset(vyn_instance *, const char *, const char *, uint32_t, int32_t,
                                    char *, uint32_t) {
    return 0;
}
uint32_t VYN_STDCALL file_text_lang(vyn_instance *, const char *, const char *, uint32_t, int32_t,
                                    char *, uint32_t) {
    return 0;
}
uint32_t VYN_STDCALL plugin_credit(vyn_instance *, const char *, char *, uint32_t) { return 0; }
void VYN_STDCALL file_enum_texts(vyn_instance *, const char *, const char *, uint32_t, int32_t,
                                 qv_textproc) {}

// A program that decodes one media file into a RIFF WAVE file with the
// library's decode_to_wave, as a converter would: the library's own file and
// memory callbacks, the item played once (loop points ignored), no length or
// progress callback. Exit code 0 when the file was written completely.
//   vyn_decode_to_wave PLUGIN.so INPUT OUTPUT.wav
#include <cstdio>

#include "vynout.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PLUGIN.so INPUT OUTPUT.wav\n", argv[0]);
        return 2;
    }
    vyn_instance *inst = vyn_const(nullptr, nullptr, nullptr);
    if (inst == nullptr) return 1;
    const vyn_api &api = *vyn_api_of(inst);
    const uint32_t result =
        api.decode_to_wave(inst, argv[2], argv[1], 0, 0, 0, argv[3], nullptr, nullptr);
    api.destroy(inst);
    if (result != 0) std::fprintf(stderr, "%s: not decoded\n", argv[2]);
    return result == 0 ? 0 : 1;
}

// Decodes one file whole with one of the benchmark's decode loops and prints
// the frames decoded, so that an instruction counter can collect just the
// loop's function (decode_with_plugin or read_with_sndfile).
//   vyn_decode_loop PLUGIN.so FILE
//   vyn_decode_loop --sndfile FILE      (where the program was built with libsndfile)
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "decode_loops.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PLUGIN.so|--sndfile FILE\n", argv[0]);
        return 2;
    }
    int64_t frames;
    if (std::strcmp(argv[1], "--sndfile") == 0) {
#ifdef VYN_HAVE_SNDFILE
        frames = bench::read_with_sndfile(argv[2]);
#else
        std::fprintf(stderr, "built without libsndfile\n");
        return 2;
#endif
    } else {
        const QvPlugin plugin = load_qv_plugin(argv[1], QvExports::absent_ones_null);
        frames = bench::decode_with_plugin(plugin, argv[2]);
    }
    if (frames < 0) {
        std::fprintf(stderr, "%s: refused\n", argv[2]);
        return 1;
    }
    std::printf("%" PRId64 "\n", frames);
    return 0;
}

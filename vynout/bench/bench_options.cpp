/*
 * Strips the benchmarks' own "--name=N" flags out of argv in place, shifting the remaining
 * arguments down, and takes medians of timings.
 */
#include "bench_options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace benchoptions {

bool take_number_flags(int *argc, char **argv, std::initializer_list<NumberFlag> flags) {
    bool valid = true;
    // kept starts at 1 so argv[0], the program name, is never examined or moved.
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const auto flag = std::find_if(flags.begin(), flags.end(), [&](const NumberFlag &f) {
            const size_t length = std::strlen(f.name);
            // The '=' check keeps a flag from matching a longer name that merely shares its
            // prefix.
            return std::strncmp(argv[i], f.name, length) == 0 && argv[i][length] == '=';
        });
        if (flag == flags.end()) {
            argv[kept++] = argv[i];
            continue;
        }
        const char *text = argv[i] + std::strlen(flag->name) + 1;
        char *end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // valid only accumulates, so every flag is still taken out of argv; the 1..1000000 range
        // keeps the int cast exact.
        valid = valid && end != text && *end == '\0' && value > 0 && value <= 1000000;
        *flag->value = static_cast<int>(value);
    }
    *argc = kept;
    return valid;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // {3,1,2} sorts to {1,2,3} and gives 2; {4,1,3,2} gives (2+3)/2 = 2.5; empty gives 0.
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace benchoptions

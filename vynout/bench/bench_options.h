// What the library's benchmarks share: their own number flags, taken out of
// the command line before Google Benchmark reads the rest, and medians.
#pragma once

#include <initializer_list>
#include <vector>

namespace benchoptions {

// A flag "--name=N"; N must be a whole number above 0.
struct NumberFlag {
    const char *name;  // with its dashes, e.g. "--rounds"
    int *value;        // keeps its default when the flag is not given
};

// Takes every given flag out of argv, keeping the other arguments in their
// order; false when one of them is not a number above 0.
bool take_number_flags(int *argc, char **argv, std::initializer_list<NumberFlag> flags);

double median(std::vector<double> values);

}  // namespace benchoptions

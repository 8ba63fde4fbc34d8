// Running the programs that the benchmark compares and the sox that makes
// their media: each to its end, with its output thrown away, timed by the
// wall clock or counted by callgrind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Command = std::vector<std::string>;

// Runs the command to its end: true when it ended with exit code 0.
bool run_to_end(const Command &command);

// Whether a program of that name is on the PATH.
bool installed(const std::string &program);

// Runs the command to its end: the wall seconds it took from its start, or a
// negative value when it could not run or failed.
double wall_seconds(const Command &command);

// The instructions that callgrind counts in the command (only in the functions
// matching `collect` when that is not empty), or a negative value when it
// could not run or failed. memcpy and memset are kept off the "rep movsb" and
// "rep stosb" paths, which callgrind counts as one instruction per byte, in
// every program alike.
double counted_instructions(const Command &command, const std::string &collect = {});

// The folder of the running program.
std::string program_dir();

}  // namespace bench

/*
 * Runs external programs for the benchmark through run_awaited, and reports whether they
 * succeeded, how long they took by the wall clock, or how many instructions they ran. Each program
 * gets the parent's environment, except under callgrind, where the glibc tunables are replaced.
 * Callgrind's output file lands in media_dir(), so it goes when the folder is removed.
 */
#include "programs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "media_dir.h"

extern char **environ;

namespace bench {
namespace {

// Runs argv with the given environment; true when it ended with exit code 0.
bool run(const Command &command, char **environment) {
    std::vector<char *> argv;
    // The c_str pointers stay valid while command lives, which outlasts the run.
    for (const std::string &arg : command) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    return run_awaited(argv.data(), environment);
}

}  // namespace

bool run_to_end(const Command &command) { return run(command, environ); }

bool installed(const std::string &program) {
    // Asks the shell; command -v exits 0 only when it finds the name.
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Measured around the spawn and the wait, so the program's start-up is in the time.
double wall_seconds(const Command &command) {
    const auto start = std::chrono::steady_clock::now();
    if (!run(command, environ)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double counted_instructions(const Command &command, const std::string &collect) {
    const std::string out = media_dir() + "/callgrind.out";
    Command counted = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out};
    if (!collect.empty()) counted.push_back("--toggle-collect=" + collect);
    counted.insert(counted.end(), command.begin(), command.end());

    std::vector<std::string> entries;
    // Any inherited GLIBC_TUNABLES is dropped, so the one added below is the only one.
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).rfind("GLIBC_TUNABLES=", 0) != 0) entries.emplace_back(*entry);
    }
    entries.emplace_back(
        "GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=4294967295:"
        "glibc.cpu.x86_rep_stosb_threshold=4294967295");
    std::vector<char *> environment;
    for (std::string &entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    if (!run(counted, environment.data())) return -1;

    std::ifstream file(out);
    std::string line;
    double total = -1;
    // The first line starting with "summary: " or "totals: " gives the count; a file without one
    // leaves -1.
    while (total < 0 && std::getline(file, line)) {
        for (const char *key : {"summary: ", "totals: "}) {
            if (line.rfind(key, 0) == 0) total = std::stod(line.substr(std::strlen(key)));
        }
    }
    std::filesystem::remove(out);
    return total;
}

std::string program_dir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

}  // namespace bench

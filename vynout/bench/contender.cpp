/*
 * Implements what the contenders share: command-line parsing, per-stream levels, the text form of
 * Figures and the measuring Window. The Window reads the process's CPU time and voluntary switches
 * through getrusage, plus each worker thread's switches from /proc/self/task/<tid>/status, once at
 * construction and again in finish(), and reports the differences. sleep_until paces work on
 * absolute monotonic deadlines.
 */
#include "contender.h"

#include <sys/resource.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace streambench {
namespace {

std::optional<uint32_t> positive_number(const char *text) {
    char *end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // Rejects overflow (errno set), empty text, trailing characters, zero and values above
    // UINT32_MAX where unsigned long is wider.
    if (errno != 0 || end == text || *end != '\0' || value == 0 || value > UINT32_MAX) return {};
    return static_cast<uint32_t>(value);
}

double seconds_of(const struct timeval &time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

double seconds_of(const struct timespec &time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

struct timespec monotonic_now() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// What the process has used so far, with the wall clock read at `now`.
Figures process_so_far(const struct timespec &now) {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    Figures figures;
    figures.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    figures.wall_seconds = seconds_of(now);
    figures.process_wakeups = static_cast<uint64_t>(usage.ru_nvcsw);
    return figures;
}

// The times the thread has given up the processor to wait: each is followed
// by a wake-up.
std::optional<uint64_t> voluntary_switches(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    std::string line;
    while (std::getline(status, line)) {
        // rfind(key, 0) matches only at the start of the line; strtoull skips the whitespace after
        // the colon.
        if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + key.size(), nullptr, 10);
    }
    return {};
}

std::optional<uint64_t> switches_of(const std::vector<pid_t> &threads) {
    uint64_t total = 0;
    for (pid_t thread : threads) {
        const std::optional<uint64_t> switches = voluntary_switches(thread);
        // One unreadable thread voids the whole total instead of yielding a partial sum.
        if (!switches) return {};
        total += *switches;
    }
    return total;
}

}  // namespace

std::optional<ContenderArguments> parse_contender_arguments(int argc, char **argv) {
    std::optional<uint32_t> streams, seconds;
    // Any argument count other than 4 leaves both empty and falls through to the usage message.
    if (argc == 4) {
        streams = positive_number(argv[2]);
        seconds = positive_number(argv[3]);
    }
    if (!streams || !seconds) {
        std::fprintf(stderr, "usage: %s FILE.wav STREAMS SECONDS (both above 0)\n", argv[0]);
        return {};
    }
    return ContenderArguments{argv[1], *streams, *seconds};
}

StreamLevels stream_levels(uint32_t index, uint32_t streams) {
    const int64_t step = streams > 1 ? 0x6000 / (streams - 1) : 0;
    // Volume is always 0x2000. With 4 streams the step is 0x2000, so the pans are -0x3000,
    // -0x1000, 0x1000 and 0x3000. A single stream gets 0x1000.
    return {0x2000, static_cast<int32_t>(streams > 1 ? -0x3000 + step * index : 0x1000)};
}

std::string figures_line(const Figures &figures) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "cpu_s=%.6f wall_s=%.6f process_wakeups=%" PRIu64 " worker_wakeups=%" PRIu64,
                  figures.cpu_seconds, figures.wall_seconds, figures.process_wakeups,
                  figures.worker_wakeups);
    return line;
}

std::optional<Figures> parse_figures_line(const std::string &line) {
    Figures figures;
    // All four fields must parse, in the exact order figures_line prints them.
    if (std::sscanf(line.c_str(),
                    "cpu_s=%lf wall_s=%lf process_wakeups=%" SCNu64 " worker_wakeups=%" SCNu64,
                    &figures.cpu_seconds, &figures.wall_seconds, &figures.process_wakeups,
                    &figures.worker_wakeups) != 4) {
        return {};
    }
    return figures;
}

std::vector<pid_t> thread_ids() {
    std::vector<pid_t> ids;
    std::error_code error;
    // The error_code overload yields an empty list instead of throwing when the directory cannot
    // be opened.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        ids.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
    return ids;
}

Window::Window(std::vector<pid_t> workers) : workers_(std::move(workers)) {
    const std::optional<uint64_t> switches = switches_of(workers_);
    started_ = monotonic_now();
    start_ = process_so_far(started_);
    // A failed read is only remembered here, so finish() later reports nothing rather than an
    // unfounded difference.
    workers_read_ = switches.has_value();
    start_.worker_wakeups = switches.value_or(0);
}

std::optional<Figures> Window::finish() const {
    const Figures end = process_so_far(monotonic_now());
    const std::optional<uint64_t> switches = switches_of(workers_);
    // Both readings are taken before checking; worker wake-ups need a good reading at both ends.
    if (!workers_read_ || !switches) return {};
    return Figures{end.cpu_seconds - start_.cpu_seconds, end.wall_seconds - start_.wall_seconds,
                   end.process_wakeups - start_.process_wakeups, *switches - start_.worker_wakeups};
}

void sleep_until(const struct timespec &start, double seconds) {
    const auto whole = static_cast<time_t>(seconds);
    struct timespec until = start;
    until.tv_sec += whole;
    // With a start of {5 s, 900000000 ns} and 1.25 seconds, this gives {6, 1150000000}, which the
    // carry below turns into {7, 150000000}.
    until.tv_nsec += static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    // clock_nanosleep returns the error number, so an interrupted sleep is simply retried against
    // the same absolute deadline.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace streambench

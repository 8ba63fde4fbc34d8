// What the two contenders of the many-streams benchmark share: their command
// line, the levels each stream plays at, and the measuring window, whose
// figures a contender prints as one line on its standard output for the
// benchmark to read.
//   CONTENDER FILE.wav STREAMS SECONDS
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace streambench {

// The job: every stream plays FILE (44.1 kHz 16-bit stereo) on a 48 kHz
// output, in 10 ms periods.
constexpr uint32_t output_rate_hz = 48000;
constexpr uint32_t period_ms = 10;
// What the library's streams are given: the player's tick and block length.
constexpr uint32_t tick_ms = 20;
constexpr uint32_t block_ms = 200;

struct ContenderArguments {
    std::string file;
    uint32_t streams = 0;
    uint32_t seconds = 0;
};
// Null (after a message on stderr) when the command line is not as above.
std::optional<ContenderArguments> parse_contender_arguments(int argc, char **argv);

// The volume (0..0x4000) and pan (-0x4000..0x4000) of stream `index`: half
// the level, pans spread from left to right, so that no stream mixes at unit
// gain or in the centre.
struct StreamLevels {
    int32_t volume;
    int32_t pan;
};
StreamLevels stream_levels(uint32_t index, uint32_t streams);

struct Figures {
    double cpu_seconds = 0;   // user + system of the whole process
    double wall_seconds = 0;  // the window's length
    uint64_t process_wakeups = 0;  // voluntary context switches of every thread
    uint64_t worker_wakeups = 0;   // those of the threads named as workers
};
std::string figures_line(const Figures &figures);
std::optional<Figures> parse_figures_line(const std::string &line);

// The ids of the process's threads, in no order.
std::vector<pid_t> thread_ids();

// Measures the process from its construction to finish(): CPU time, wall time
// and wake-ups, those of the given worker threads apart.
class Window {
public:
    explicit Window(std::vector<pid_t> workers);
    // Null when a worker thread has gone meanwhile.
    std::optional<Figures> finish() const;
    // The monotonic time of the window's start.
    const struct timespec &started() const { return started_; }

private:
    std::vector<pid_t> workers_;
    Figures start_;
    struct timespec started_;
    bool workers_read_ = false;
};

// Sleeps until `seconds` after the monotonic time `start` (clock_nanosleep to
// an absolute time, so a late wake-up does not lengthen what follows).
void sleep_until(const struct timespec &start, double seconds);

}  // namespace streambench

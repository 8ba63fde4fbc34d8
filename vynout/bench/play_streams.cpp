// This project's contender in the many-streams benchmark: plays the file as
// STREAMS library streams at once, as a client would (the library's own
// callbacks, "Null Output" at 48 kHz, streams of the player's tick with 200 ms
// blocks, volume and pan set), and measures the whole process over SECONDS
// of play; the stream workers' wake-ups are counted apart. Prints the figures
// line of contender.h; exit code 1 when anything failed or a stream did not
// keep pace.
//   vyn_play_streams FILE.wav STREAMS SECONDS
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "contender.h"
#include "vynout.h"

using namespace streambench;

namespace {

// A stream's decoder may fall behind what was played by the ring's blocks
// and the moment of each look; more than this means it was starved.
constexpr double lag_allowed_seconds = 0.5;

struct Library {
    Library() : inst(vyn_const_utl(nullptr, nullptr, sizeof(vyn_utl))) {}
    ~Library() {
        if (inst != nullptr) vyn_api_of(inst)->destroy(inst);
    }
    vyn_instance *inst;
};

int fail(const char *what) {
    std::fprintf(stderr, "vyn_play_streams: %s\n", what);
    return 1;
}

// The threads that appeared meanwhile.
std::vector<pid_t> new_threads(std::vector<pid_t> before, std::vector<pid_t> after) {
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    std::vector<pid_t> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    return added;
}

}  // namespace

int main(int argc, char **argv) {
    const std::optional<ContenderArguments> arguments = parse_contender_arguments(argc, argv);
    if (!arguments) return 2;
    ::unsetenv("VYNOUT_CAPTURE");  // the device plays to nothing, as the peer does
    const Library library;
    if (library.inst == nullptr) return fail("no instance");
    const vyn_api &api = *vyn_api_of(library.inst);
    if (api.device_open(library.inst, "Null Output", 2, 16, output_rate_hz, nullptr, 2) != VYN_OK) {
        return fail("Null Output did not open");
    }

    // Each stream_create starts the stream's worker thread and no other.
    std::vector<vyn_stream *> streams;
    std::vector<pid_t> workers;
    for (uint32_t i = 0; i < arguments->streams; ++i) {
        const std::vector<pid_t> before = thread_ids();
        vyn_stream *stream = api.stream_create(library.inst, tick_ms);
        if (stream == nullptr) return fail("stream_create failed");
        streams.push_back(stream);
        const std::vector<pid_t> added = new_threads(before, thread_ids());
        if (added.size() != 1) return fail("stream_create did not start exactly one thread");
        workers.push_back(added.front());
        // The plug-in is found in the program's folder, as the player finds it.
        const char *file = arguments->file.c_str();
        if (api.stream_open(stream, file, "vqwav.so", block_ms, 0, 0) != VYN_OK) {
            return fail("stream_open failed");
        }
        const StreamLevels levels = stream_levels(i, arguments->streams);
        if (api.stream_volume(stream, levels.volume) != VYN_OK ||
            api.stream_pan(stream, levels.pan) != VYN_OK) {
            return fail("volume or pan refused");
        }
    }
    for (vyn_stream *stream : streams) api.stream_play(stream);

    std::vector<double> start_seconds;
    for (vyn_stream *stream : streams) start_seconds.push_back(api.stream_tell_sec(stream));
    const Window window(workers);
    sleep_until(window.started(), arguments->seconds);
    const std::optional<Figures> figures = window.finish();
    if (!figures) return fail("a worker thread ended");

    for (size_t i = 0; i < streams.size(); ++i) {
        const double played = api.stream_tell_sec(streams[i]) - start_seconds[i];
        if (api.stream_is_stopped(streams[i]) != 0 ||
            played < figures->wall_seconds - lag_allowed_seconds) {
            return fail("a stream did not keep pace with the device (is the file long enough?)");
        }
    }
    std::printf("%s\n", figures_line(*figures).c_str());
    for (vyn_stream *stream : streams) api.stream_destroy(stream);
    api.device_close(library.inst);
    return 0;
}

// Plays library streams of frames that carry their index through "Default
// Output" while the sound server misbehaves, and records the sink's monitor:
//  1. the server killed 6 s into a 20 s stream and started again 2 s later:
//     when play resumes, what was lost, and whether anything after was;
//  2. the server killed again: device_close in the outage, and a device
//     opened once the server is back;
//  3. the server stopped (SIGSTOP) for 30 s: device_close while the PCM
//     stalls and after it broke, device_open while the server is stopped,
//     and what plays once it runs again;
//  4. a short item played to its end, the server stopped and the device
//     closed, which leaves a worker held inside the PCM; then device_open and
//     device_close 20 times over while the server stays stopped, with the
//     process's threads and open files before the stop, after the cycles and
//     once the server runs again.
// After each fault an item of its own is played to its end on a device opened
// again, and counted against its frames.
// The commands that stop, continue, kill and start the server are given by
// server_playback.sh, which runs this. Not part of the tests.
//
//   server_faults MONITOR_PCM RATE_HZ PLUGIN WORK_DIR STOP CONT KILL START
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "monitor_capture.h"
#include "vynout.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kStreamSeconds = 20;
constexpr uint32_t kAgainSeconds = 3;
constexpr double kShortItemSeconds = 0.5;
// The longest a device_open may take: the answer time, and a little for the
// rest of the open.
constexpr double kLongestOpenMs = 2100;
constexpr uint32_t kBufferMs = 500;
constexpr uint32_t kTickMs = 20;
constexpr auto kTail = 1500ms;
constexpr int kFrozenCycles = 20;
constexpr auto kSettleAfterCont = 3s;

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleep_s(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void put32(std::ofstream &out, uint32_t value) {
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                           static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
    out.write(bytes, 4);
}

// A 16-bit stereo WAVE file of `frames` numbered frames.
bool write_indexed_wave(const std::string &path, uint32_t rate_hz, uint32_t frames) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t data_bytes = frames * 4;
    out.write("RIFF", 4);
    put32(out, 36 + data_bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put32(out, 1 | (2u << 16));  // PCM, 2 channels
    put32(out, rate_hz);
    put32(out, rate_hz * 4);
    put32(out, 4 | (16u << 16));  // block align 4, 16 bits
    out.write("data", 4);
    put32(out, data_bytes);
    std::vector<int16_t> chunk(2 * 4096);
    for (uint32_t done = 0; done < frames; done += 4096) {
        const uint32_t count = std::min(frames - done, 4096u);
        encode_frames(done, count, chunk.data());
        out.write(reinterpret_cast<const char *>(chunk.data()), count * 4);
    }
    return static_cast<bool>(out);
}

struct Setup {
    std::string monitor_pcm;
    uint32_t rate_hz;
    std::string plugin;
    std::string file;        // kStreamSeconds of numbered frames
    std::string again_file;  // kAgainSeconds of them
    std::string short_file;  // kShortItemSeconds of them
    std::string stop, cont, kill, start;
};

class Client {
public:
    explicit Client(const Setup &setup)
        : setup_(setup), inst_(vyn_const(nullptr, nullptr, nullptr)) {}
    ~Client() {
        if (inst_ != nullptr) api().destroy(inst_);
    }
    const vyn_api &api() const { return *vyn_api_of(inst_); }

    // device_open of "Default Output"; its result, and its time in ms.
    int32_t open_device(double &ms) {
        const double at = now_s();
        const int32_t result = api().device_open(inst_, nullptr, 2, 16, setup_.rate_hz, nullptr, 2);
        ms = (now_s() - at) * 1000;
        return result;
    }
    double close_device_ms() {
        const double at = now_s();
        api().device_close(inst_);
        return (now_s() - at) * 1000;
    }
    // Opens and plays a numbered file (the long one by default) on a new
    // stream; the time of the Play.
    double play(const std::string &file = {}) {
        const std::string &path = file.empty() ? setup_.file : file;
        stream_ = api().stream_create(inst_, kTickMs);
        if (stream_ == nullptr || api().stream_open(stream_, path.c_str(), setup_.plugin.c_str(),
                                                    kBufferMs, 0, 0) != 0)
            std::printf("  (the stream did not open)\n");
        const double at = now_s();
        api().stream_play(stream_);
        return at;
    }
    void wait_stopped(double limit_s) {
        const double until = now_s() + limit_s;
        while (now_s() < until && api().stream_is_stopped(stream_) == 0) sleep_s(0.05);
    }
    void end_stream() {
        if (stream_ != nullptr) api().stream_destroy(stream_);
        stream_ = nullptr;
    }

private:
    const Setup &setup_;
    vyn_instance *inst_;
    vyn_stream *stream_ = nullptr;
};

// Entries of a folder of /proc/self: the process's threads or open files.
size_t count_of(const char *folder) {
    std::error_code error;
    const std::filesystem::directory_iterator entries(folder, error);
    return error ? 0 : static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

void run(const std::string &command) {
    if (std::system(command.c_str()) != 0) std::printf("  (\"%s\" failed)\n", command.c_str());
}

bool record(MonitorCapture &monitor, const Setup &setup) {
    for (int tries = 0; tries < 100; ++tries) {
        if (monitor.start(setup.monitor_pcm, setup.rate_hz, 20000)) return true;
        sleep_s(0.05);
    }
    std::printf("  (cannot record %s)\n", setup.monitor_pcm.c_str());
    return false;
}

void tally(const char *what, const FrameTally &t) {
    std::printf(
        "  %s: frames %llu, indices %llu..%llu, lost %llu, repeated %llu, gaps %llu, "
        "garbled %llu\n",
        what, static_cast<unsigned long long>(t.frames), static_cast<unsigned long long>(t.cut),
        static_cast<unsigned long long>(t.next_index == 0 ? 0 : t.next_index - 1),
        static_cast<unsigned long long>(t.lost), static_cast<unsigned long long>(t.repeated),
        static_cast<unsigned long long>(t.gaps), static_cast<unsigned long long>(t.garbled));
}

void killed_mid_stream(const Setup &setup, uint64_t total) {
    std::printf("--- server killed 6 s into a %u s stream, started again 2 s later\n",
                kStreamSeconds);
    Client client(setup);
    double ms = 0;
    const int32_t opened = client.open_device(ms);
    std::printf("  device_open: 0x%08X in %.1f ms\n", static_cast<unsigned>(opened), ms);
    MonitorCapture monitor;
    if (!record(monitor, setup)) return;
    FrameCheck before(total);
    monitor.check_with(&before);
    const double played_at = client.play();
    sleep_s(6);
    const double killed_at = now_s();
    run(setup.kill);
    monitor.stop();
    sleep_s(2);
    run(setup.start);
    const double back_at = now_s();
    FrameCheck after(total);
    if (!record(monitor, setup)) return;
    const double recording_at = now_s();
    monitor.check_with(&after);
    client.wait_stopped(kStreamSeconds + 10 - (now_s() - played_at));
    std::this_thread::sleep_for(kTail);
    monitor.check_with(nullptr);
    client.end_stream();

    tally("before the kill", before.tally());
    tally("after the restart", after.tally());
    const FrameTally &b = before.tally();
    const FrameTally &a = after.tally();
    if (!a.started) {
        std::printf("  NOTHING played after the restart\n");
        return;
    }
    const double lost_s = static_cast<double>(a.cut - b.next_index) / setup.rate_hz;
    std::printf("  server ready %.3f s after the kill, monitor recording %.3f s after that\n",
                back_at - killed_at, recording_at - back_at);
    std::printf("  play resumed %.3f s after the server was ready (%.3f s after the kill)\n",
                a.first_sound_s - back_at, a.first_sound_s - killed_at);
    std::printf(
        "  frames lost in the outage: %llu (%.3f s of sound for %.3f s from kill to "
        "resumption); after it: lost %llu, repeated %llu, gaps %llu; to the end: %s\n",
        static_cast<unsigned long long>(a.cut - b.next_index), lost_s, a.first_sound_s - killed_at,
        static_cast<unsigned long long>(a.lost), static_cast<unsigned long long>(a.repeated),
        static_cast<unsigned long long>(a.gaps), a.next_index == total ? "yes" : "NO");
    std::printf("  device_close: %.1f ms\n", client.close_device_ms());
}

// Plays the item of kAgainSeconds to its end through the device opened last,
// and records until its last frame has reached the monitor or a tail's time
// has passed after its end; prints what came of it, counted against its
// frames.
void play_again(const Setup &setup, Client &client) {
    const uint64_t total = uint64_t{kAgainSeconds} * setup.rate_hz;
    MonitorCapture monitor;
    if (!record(monitor, setup)) return;
    FrameCheck check(total);
    monitor.check_with(&check);
    const double played_at = client.play(setup.again_file);
    client.wait_stopped(kAgainSeconds + 10);
    const double until = now_s() + std::chrono::duration<double>(kTail).count();
    while (now_s() < until && monitor.tally().next_index < total) sleep_s(0.05);
    monitor.check_with(nullptr);
    client.end_stream();
    const FrameTally &t = check.tally();
    tally("played again", t);
    std::printf("  of its %llu frames: missing at the start %llu, lost %llu, missing at the "
                "end %llu\n",
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(t.cut),
                static_cast<unsigned long long>(t.lost),
                static_cast<unsigned long long>(total - std::min(t.next_index, total)));
    if (t.started)
        std::printf("  first frame at the monitor %.1f ms after Play\n",
                    (t.first_sound_s - played_at) * 1000);
}

// Opens the device and plays a stream; `seconds` later runs `command` on the
// server, and closes the device one second after that. When the command ran.
double close_after(Client &client, double seconds, const std::string &command, const char *when) {
    double ms = 0;
    client.open_device(ms);
    client.play();
    sleep_s(seconds);
    const double ran_at = now_s();
    run(command);
    sleep_s(1);
    std::printf("  device_close 1 s into %s: %.1f ms\n", when, client.close_device_ms());
    client.end_stream();
    return ran_at;
}

void closed_in_outage(const Setup &setup) {
    std::printf("--- server killed while a stream plays; device_close in the outage\n");
    Client client(setup);
    close_after(client, 3, setup.kill, "the outage");
    run(setup.start);
    double ms = 0;
    const int32_t opened = client.open_device(ms);
    std::printf("  device_open once the server is back: 0x%08X in %.1f ms\n",
                static_cast<unsigned>(opened), ms);
    play_again(setup, client);
    std::printf("  device_close: %.1f ms\n", client.close_device_ms());
}

void stopped_for_30_s(const Setup &setup, uint64_t total) {
    std::printf("--- server stopped (SIGSTOP) for 30 s while a stream plays\n");
    const size_t threads = count_of("/proc/self/task");
    const size_t files = count_of("/proc/self/fd");
    Client client(setup);
    const double stopped_at = close_after(client, 2, setup.stop, "the stop (the PCM stalls)");
    double ms = 0;
    int32_t opened = client.open_device(ms);
    std::printf("  device_open while stopped: 0x%08X in %.1f ms\n", static_cast<unsigned>(opened),
                ms);
    client.play();
    sleep_s(6);
    std::printf("  device_close 6 s later, its PCM broken and tried again: %.1f ms\n",
                client.close_device_ms());
    client.end_stream();

    opened = client.open_device(ms);
    std::printf(
        "  device_open while stopped: 0x%08X in %.1f ms; a stream plays from 3 s "
        "before SIGCONT\n",
        static_cast<unsigned>(opened), ms);
    sleep_s(27 - (now_s() - stopped_at));
    client.play();
    sleep_s(30 - (now_s() - stopped_at));
    MonitorCapture monitor;
    FrameCheck woken(total);
    FrameCheck settled(total);
    run(setup.cont);
    const double continued_at = now_s();
    if (!record(monitor, setup)) return;
    monitor.check_with(&woken);
    sleep_s(2);
    monitor.check_with(&settled);
    sleep_s(4);
    monitor.check_with(nullptr);
    client.end_stream();
    std::printf("  the stream of the device opened while stopped, after SIGCONT:\n");
    tally("in the first 2 s", woken.tally());
    tally("in the 4 s after", settled.tally());
    if (woken.tally().started)
        std::printf("  its sound came %.3f s after SIGCONT\n",
                    woken.tally().first_sound_s - continued_at);
    std::printf("  device_close: %.1f ms\n", client.close_device_ms());
    monitor.stop();

    opened = client.open_device(ms);
    std::printf("  a later device_open: 0x%08X in %.1f ms\n", static_cast<unsigned>(opened), ms);
    play_again(setup, client);
    std::printf("  device_close: %.1f ms\n", client.close_device_ms());
    std::printf("  threads %zu and open files %zu before the stop, %zu and %zu now\n", threads,
                files, count_of("/proc/self/task"), count_of("/proc/self/fd"));
}

void cycles_while_stopped(const Setup &setup) {
    std::printf("--- a short item played to its end, the server stopped (SIGSTOP) and the "
                "device closed; then device_open and device_close %d times\n",
                kFrozenCycles);
    Client client(setup);
    const size_t threads = count_of("/proc/self/task");
    const size_t files = count_of("/proc/self/fd");
    double ms = 0;
    client.open_device(ms);
    client.play(setup.short_file);
    client.wait_stopped(kShortItemSeconds + 10);
    run(setup.stop);
    std::printf("  device_close as the item ended, the server stopped: %.1f ms\n",
                client.close_device_ms());
    client.end_stream();
    std::vector<double> opens_ms;
    double close_most = 0, close_total = 0;
    for (int cycle = 0; cycle < kFrozenCycles; ++cycle) {
        client.open_device(ms);
        opens_ms.push_back(ms);
        const double close_ms = client.close_device_ms();
        close_most = std::max(close_most, close_ms);
        close_total += close_ms;
    }
    const double open_first = opens_ms.front();
    const auto over = std::count_if(opens_ms.begin(), opens_ms.end(),
                                    [](double open_ms) { return open_ms > kLongestOpenMs; });
    std::sort(opens_ms.begin(), opens_ms.end());
    std::printf("  device_open: first %.1f ms, median %.1f ms, slowest %.1f ms, over %.0f ms: %ld "
                "of %d\n",
                open_first, opens_ms[opens_ms.size() / 2], opens_ms.back(), kLongestOpenMs,
                static_cast<long>(over), kFrozenCycles);
    std::printf("  device_close: slowest %.1f ms, all %.1f ms\n", close_most, close_total);
    std::printf("  threads and open files: %zu and %zu before the stop, %zu and %zu after the "
                "cycles\n",
                threads, files, count_of("/proc/self/task"), count_of("/proc/self/fd"));
    run(setup.cont);
    std::this_thread::sleep_for(kSettleAfterCont);
    std::printf("  %zu and %zu %lld s after SIGCONT\n", count_of("/proc/self/task"),
                count_of("/proc/self/fd"),
                static_cast<long long>(std::chrono::seconds(kSettleAfterCont).count()));
    const int32_t opened = client.open_device(ms);
    std::printf("  device_open then: 0x%08X in %.1f ms\n", static_cast<unsigned>(opened), ms);
    play_again(setup, client);
    std::printf("  device_close: %.1f ms\n", client.close_device_ms());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 9) {
        std::fprintf(stderr, "usage: %s MONITOR_PCM RATE_HZ PLUGIN WORK_DIR STOP CONT KILL START\n",
                     argv[0]);
        return 2;
    }
    const std::string work = argv[4];
    const Setup setup{argv[1],
                      static_cast<uint32_t>(std::atoi(argv[2])),
                      argv[3],
                      work + "/indexed.wav",
                      work + "/again.wav",
                      work + "/short.wav",
                      argv[5],
                      argv[6],
                      argv[7],
                      argv[8]};
    const uint64_t total = uint64_t{kStreamSeconds} * setup.rate_hz;
    for (const auto &[path, seconds] :
         {std::pair<std::string, double>{setup.file, kStreamSeconds},
          {setup.again_file, kAgainSeconds},
          {setup.short_file, kShortItemSeconds}}) {
        if (!write_indexed_wave(path, setup.rate_hz,
                                static_cast<uint32_t>(seconds * setup.rate_hz))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    killed_mid_stream(setup, total);
    closed_in_outage(setup);
    stopped_for_30_s(setup, total);
    cycles_while_stopped(setup);
    return 0;
}

// Plays frames that carry their index through "Default Output" while the
// sound server's monitor is recorded, then leaves the device idle and wakes it
// again. Prints what arrived (gaps, lost and repeated frames), the delay from
// the Play call to the first frame at the monitor, and the CPU the process
// uses while the device is idle. With "close" in place of SECONDS, it plays a
// half-second item on a new device a few times over and closes the device as
// soon as the item reports its end, a second after that, and with the server
// stopped (by the command STOP, continued by CONT) the moment it reports its
// end; it prints how much of the item reached the monitor, when its last
// frame did, and what each close took. Run by server_playback.sh, never by
// ctest.
//
//   server_playback SECONDS MONITOR_PCM [RATE_HZ] [IDLE_SECONDS] [MONITOR_PERIOD_MS]
//   server_playback close MONITOR_PCM RATE_HZ IDLE_SECONDS MONITOR_PERIOD_MS STOP CONT
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "monitor_capture.h"
#include "sound/sound_device.h"
#include "sound/sound_handles.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr auto kRefillEvery = 10ms;
constexpr auto kSettle = 500ms;
constexpr auto kTailWait = 1500ms;
constexpr uint32_t kFrameBytes = 4;
constexpr int kWakes = 20;
constexpr int kCloseTrials = 6;

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpu_s() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

WaveFormat stereo16(uint32_t rate_hz) {
    return WaveFormat{WAVE_FORMAT_PCM, 2, rate_hz, rate_hz * kFrameBytes, kFrameBytes, 16, 0};
}

BufferPtr make_buffer(SoundDevice *device, uint32_t rate_hz, uint32_t frames,
                      uint32_t flags = 0) {
    const WaveFormat format = stereo16(rate_hz);
    const BufferDesc desc{36, DSBCAPS_GETCURRENTPOSITION2 | flags, frames * kFrameBytes, 0,
                          &format};
    SoundBuffer *made = nullptr;
    if (device->CreateSoundBuffer(&desc, &made, nullptr) != DS_OK) return nullptr;
    return BufferPtr(made);
}

// Writes frames `first` .. `first + count` of the item (silence past `total`)
// into the looping buffer of `size` frames.
void fill(SoundBuffer *buffer, uint32_t size, uint64_t first, uint32_t count, uint64_t total) {
    void *piece[2] = {nullptr, nullptr};
    uint32_t bytes[2] = {0, 0};
    const auto offset = static_cast<uint32_t>(first % size) * kFrameBytes;
    if (buffer->Lock(offset, count * kFrameBytes, &piece[0], &bytes[0], &piece[1], &bytes[1],
                     0) != DS_OK)
        return;
    uint64_t index = first;
    for (int p = 0; p < 2; ++p) {
        auto *out = static_cast<int16_t *>(piece[p]);
        const uint32_t frames = bytes[p] / kFrameBytes;
        const uint32_t sound =
            index >= total ? 0 : static_cast<uint32_t>(std::min<uint64_t>(frames, total - index));
        encode_frames(index, sound, out);
        std::memset(out + 2 * sound, 0, (frames - sound) * kFrameBytes);
        index += frames;
    }
    buffer->Unlock(piece[0], bytes[0], piece[1], bytes[1]);
}

// Streams `total` frames through a looping one-second buffer, refilled behind
// its play cursor as a client streams; returns when all of them were mixed.
double stream(SoundDevice *device, uint32_t rate_hz, uint64_t total) {
    const uint32_t size = rate_hz;
    BufferPtr buffer = make_buffer(device, rate_hz, size);
    if (!buffer) return -1;
    fill(buffer.get(), size, 0, size, total);
    uint64_t written = size;
    uint64_t consumed = 0;
    uint32_t last_play = 0;
    const double played_at = now_s();
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    while (consumed < total + rate_hz / 10) {
        std::this_thread::sleep_for(kRefillEvery);
        uint32_t play = 0;
        buffer->GetCurrentPosition(&play, nullptr);
        play /= kFrameBytes;
        consumed += (play + size - last_play) % size;
        last_play = play;
        const uint64_t room = consumed + size - 1 - written;
        if (room > 0) fill(buffer.get(), size, written, static_cast<uint32_t>(room), total);
        written += room;
    }
    buffer->Stop();
    return played_at;
}

// Plays `total` frames once from a buffer that holds them all; the time of
// the Play call, and the time the buffer was seen to have stopped.
struct Played {
    double at_s = -1;
    double ended_s = -1;
};

Played play_once(SoundDevice *device, uint32_t rate_hz, uint32_t total) {
    BufferPtr buffer = make_buffer(device, rate_hz, total);
    if (!buffer) return {};
    fill(buffer.get(), total, 0, total, total);
    Played played;
    played.at_s = now_s();
    buffer->Play(0, 0, 0);
    uint32_t status = DSBSTATUS_PLAYING;
    while ((status & DSBSTATUS_PLAYING) != 0) {
        std::this_thread::sleep_for(kRefillEvery);
        buffer->GetStatus(&status);
    }
    played.ended_s = now_s();
    return played;
}

// The start delay is when the item's first frame reached the monitor, or
// would have, had the start not been cut; returns it in ms, infinite if
// nothing came.
double report(const char *phase, const FrameCheck &check, uint64_t total, uint32_t rate_hz,
              double played_at) {
    const FrameTally &t = check.tally();
    const double first_frame_s = t.first_sound_s - static_cast<double>(t.cut) / rate_hz;
    const double delay_ms = (first_frame_s - played_at) * 1000;
    std::printf("%s: frames %llu of %llu, cut at the start %llu, gaps %llu (%llu frames of "
                "silence), lost %llu, repeated %llu, garbled %llu, start delay %.1f ms\n",
                phase, static_cast<unsigned long long>(t.frames),
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(t.cut),
                static_cast<unsigned long long>(t.gaps),
                static_cast<unsigned long long>(t.gap_frames),
                static_cast<unsigned long long>(t.lost),
                static_cast<unsigned long long>(t.repeated),
                static_cast<unsigned long long>(t.garbled), t.started ? delay_ms : -1.0);
    return t.started ? delay_ms : std::numeric_limits<double>::infinity();
}

// Records what `play` sends to the monitor, from a moment before it starts
// until its tail has arrived; returns the time of the Play call.
double record(MonitorCapture &monitor, FrameCheck &check, const std::function<double()> &play) {
    std::this_thread::sleep_for(kSettle);
    monitor.check_with(&check);
    const double played_at = play();
    std::this_thread::sleep_for(kTailWait);
    monitor.check_with(nullptr);
    return played_at;
}

bool wait_asleep(const Device *device) {
    for (int tries = 0; tries < 1000 && !device->asleep(); ++tries)
        std::this_thread::sleep_for(kRefillEvery);
    return device->asleep();
}

// "Default Output" at `rate_hz`, or null.
DevicePtr open_default(uint32_t rate_hz) {
    SoundDevice *opened = nullptr;
    if (DirectSoundCreate(nullptr, &opened, nullptr) != DS_OK) {
        std::fprintf(stderr, "cannot open Default Output\n");
        return nullptr;
    }
    DevicePtr device(opened);
    auto *mixing = static_cast<Device *>(opened);
    if (mixing->set_format(stereo16(rate_hz)) != DS_OK ||
        mixing->format().samples_per_sec != rate_hz) {
        std::fprintf(stderr, "Default Output refuses %u Hz\n", rate_hz);
        return nullptr;
    }
    return device;
}

void run_server_command(const std::string &command) {
    if (std::system(command.c_str()) != 0) std::printf("(\"%s\" failed)\n", command.c_str());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// When a trial closes the device: at once once the item has ended, a second
// later, or at once with the server stopped as the item reports its end. A
// device left a second suspends its PCM unless something plays: there a
// stream buffer with nothing written plays throughout, as a stream waiting
// for data does, and keeps the PCM open without sound.
struct CloseCase {
    const char *name;
    std::chrono::milliseconds after_end;
    bool server_stopped;
};

// A client that plays one sound and ends: each trial opens the device, plays
// a half-second item, waits until it reports its end, and closes the device
// as the case says.
int closes_after_the_end(MonitorCapture &monitor, uint32_t rate_hz, const std::string &stop,
                         const std::string &cont) {
    const uint32_t total = rate_hz / 2;
    for (const CloseCase c : {CloseCase{"just ended", 0ms, false},
                              CloseCase{"ended a second before", 1000ms, false},
                              CloseCase{"just ended, server stopped", 0ms, true}}) {
        std::vector<double> close_ms;
        std::vector<double> last_after_end_ms;
        int whole = 0;
        for (int trial = 1; trial <= kCloseTrials; ++trial) {
            DevicePtr device = open_default(rate_hz);
            if (!device) return 1;
            BufferPtr waiting;
            if (c.after_end > 0ms) {
                waiting = make_buffer(device.get(), rate_hz, rate_hz, DSBCAPS_STREAMED);
                if (!waiting) return 1;
                waiting->Play(0, 0, DSBPLAY_LOOPING);
            }
            FrameCheck check(total);
            Played played;
            double stopped_ms = 0;
            record(monitor, check, [&] {
                played = play_once(device.get(), rate_hz, total);
                std::this_thread::sleep_for(c.after_end);
                if (c.server_stopped) run_server_command(stop);
                const double closing_at = now_s();
                stopped_ms = (closing_at - played.ended_s) * 1000;
                device.reset();
                close_ms.push_back((now_s() - closing_at) * 1000);
                if (c.server_stopped) run_server_command(cont);
                return played.at_s;
            });

            const std::string phase = std::string(c.name) + " " + std::to_string(trial);
            report(phase.c_str(), check, total, rate_hz, played.at_s);
            const FrameTally &t = check.tally();
            const double last_ms = (t.last_sound_s - played.ended_s) * 1000;
            if (t.started && t.cut == 0 && t.lost == 0 && t.next_index == total) ++whole;
            if (t.started) last_after_end_ms.push_back(last_ms);
            if (t.started)
                std::printf("%s: last frame index %llu at the monitor %.1f ms after the end was "
                            "seen, device closed in %.1f ms",
                            phase.c_str(), static_cast<unsigned long long>(t.next_index) - 1,
                            last_ms, close_ms.back());
            else
                std::printf("%s: nothing reached the monitor, device closed in %.1f ms",
                            phase.c_str(), close_ms.back());
            if (c.server_stopped)
                std::printf(" (server stopped %.1f ms after the end)", stopped_ms);
            std::printf("\n");
        }
        std::printf("%s: device closed in %.1f ms (median), %.1f ms at most; last frame %.1f ms "
                    "after the end (median); arrived whole %d of %d\n",
                    c.name, median(close_ms), *std::max_element(close_ms.begin(), close_ms.end()),
                    median(last_after_end_ms), whole, kCloseTrials);
    }
    std::printf("monitor overruns: %llu\n", static_cast<unsigned long long>(monitor.overruns()));
    return 0;
}

std::string run_command(const char *command) {
    std::string out;
    FILE *pipe = popen(command, "r");
    if (pipe == nullptr) return out;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) out += line;
    pclose(pipe);
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    const bool closing = argc > 1 && std::strcmp(argv[1], "close") == 0;
    if (argc < 3 || (closing && argc < 8)) {
        std::fprintf(stderr,
                     "usage: %s SECONDS MONITOR_PCM [RATE_HZ] [IDLE_SECONDS] [MONITOR_PERIOD_MS]\n"
                     "       %s close MONITOR_PCM RATE_HZ IDLE_SECONDS MONITOR_PERIOD_MS STOP "
                     "CONT\n",
                     argv[0], argv[0]);
        return 2;
    }
    const double seconds = closing ? 0 : std::atof(argv[1]);
    const std::string monitor_pcm = argv[2];
    const uint32_t rate_hz = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 48000;
    const double idle_seconds = argc > 4 ? std::atof(argv[4]) : 10;
    const auto monitor_period_us =
        static_cast<unsigned>(argc > 5 ? std::atof(argv[5]) * 1000 : 50000);

    MonitorCapture monitor;
    if (!monitor.start(monitor_pcm, rate_hz, monitor_period_us)) {
        std::fprintf(stderr, "cannot record %s\n", monitor_pcm.c_str());
        return 1;
    }
    if (closing) return closes_after_the_end(monitor, rate_hz, argv[6], argv[7]);
    DevicePtr device = open_default(rate_hz);
    if (!device) return 1;
    auto *mixing = static_cast<Device *>(device.get());

    // A long stream, started on a device that has not played yet.
    const auto total = static_cast<uint64_t>(seconds * rate_hz);
    FrameCheck streamed(total);
    const double streamed_at =
        record(monitor, streamed, [&] { return stream(device.get(), rate_hz, total); });
    report("stream", streamed, total, rate_hz, streamed_at);

    // Idle: the device goes to sleep, the server has no stream of ours.
    std::printf("idle: device asleep: %s\n", wait_asleep(mixing) ? "yes" : "NO");
    monitor.stop();
    const double cpu_before = cpu_s();
    const double wall_before = now_s();
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds / 2));
    const std::string streams = run_command("pactl list short sink-inputs");
    const std::string sinks = run_command("pactl list short sinks");
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds / 2));
    const double cpu_share = (cpu_s() - cpu_before) / (now_s() - wall_before) * 100;
    std::printf("idle: process CPU %.3f %% of a core over %.0f s\n", cpu_share, idle_seconds);
    std::printf("idle: server streams (pactl list short sink-inputs):\n%s", streams.c_str());
    std::printf("idle: sinks:\n%s", sinks.c_str());

    // Woken by the next Play, a few times over.
    if (!monitor.start(monitor_pcm, rate_hz, monitor_period_us)) {
        std::fprintf(stderr, "cannot record %s\n", monitor_pcm.c_str());
        return 1;
    }
    const uint32_t sound_frames = rate_hz / 2;
    std::vector<double> delays_ms;
    for (int wake = 1; wake <= kWakes; ++wake) {
        const bool slept = wait_asleep(mixing);
        FrameCheck woken(sound_frames);
        const double woken_at =
            record(monitor, woken,
                   [&] { return play_once(device.get(), rate_hz, sound_frames).at_s; });
        const std::string phase = "wake " + std::to_string(wake) + (slept ? "" : " (NOT ASLEEP)");
        delays_ms.push_back(report(phase.c_str(), woken, sound_frames, rate_hz, woken_at));
    }
    std::sort(delays_ms.begin(), delays_ms.end());
    std::printf("wakes: start delay median %.1f ms, slowest %.1f ms, over 100 ms: %ld of %d\n",
                delays_ms[delays_ms.size() / 2], delays_ms.back(),
                static_cast<long>(std::count_if(delays_ms.begin(), delays_ms.end(),
                                                [](double ms) { return ms > 100; })),
                kWakes);
    std::printf("monitor overruns: %llu\n", static_cast<unsigned long long>(monitor.overruns()));
    return 0;
}

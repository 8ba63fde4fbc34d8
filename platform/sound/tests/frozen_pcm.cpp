// An ALSA playback PCM for the tests that never plays: ALSA loads it from the
// tests' configuration as type "vyn_test_frozen". It takes any 16-bit stereo
// configuration and the frames that fit in its buffer, but its hardware
// pointer never moves and its descriptor never becomes ready, so a write that
// needs more room, or a play-out, waits until it is interrupted. Like a sound
// card it is open once at a time: while it is open, another open fails with
// EBUSY, so a test that opens it again knows that it was closed.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> open_now{false};

int no_op(snd_pcm_ioplug_t *) { return 0; }

snd_pcm_sframes_t frozen_pointer(snd_pcm_ioplug_t *) { return 0; }

// Takes the frames into the buffer; none of them ever leaves it.
snd_pcm_sframes_t take(snd_pcm_ioplug_t *, const snd_pcm_channel_area_t *, snd_pcm_uframes_t,
                       snd_pcm_uframes_t size) {
    return static_cast<snd_pcm_sframes_t>(size);
}

int close_frozen(snd_pcm_ioplug_t *io) {
    close(io->poll_fd);
    delete io;
    open_now = false;
    return 0;
}

const snd_pcm_ioplug_callback_t callbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = no_op;
    c.stop = no_op;
    c.pointer = frozen_pointer;
    c.transfer = take;
    c.close = close_frozen;
    return c;
}();

int set_limits(snd_pcm_ioplug_t *io) {
    const unsigned access = SND_PCM_ACCESS_RW_INTERLEAVED;
    const unsigned format = SND_PCM_FORMAT_S16;
    int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, &access);
    if (err >= 0) err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, &format);
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2);
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 16);
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    return err;
}

}  // namespace

extern "C" {

// The entry point and its version mark, which ALSA looks up by name.
__attribute__((visibility("default"))) SND_PCM_PLUGIN_DEFINE_FUNC(vyn_test_frozen) {
    (void)root;
    (void)conf;
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
    if (open_now.exchange(true)) return -EBUSY;
    auto *io = new snd_pcm_ioplug_t{};
    io->version = SND_PCM_IOPLUG_VERSION;
    io->name = "PCM that never plays";
    io->callback = &callbacks;
    // Polled for input, which nothing ever writes.
    io->poll_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    io->poll_events = POLLIN;
    int err = io->poll_fd >= 0 ? snd_pcm_ioplug_create(io, name, stream, mode) : -errno;
    if (err >= 0) {
        err = set_limits(io);
        if (err >= 0) {
            *pcmp = io->pcm;
            return 0;
        }
        snd_pcm_ioplug_delete(io);  // closes it through close_frozen
        return err;
    }
    if (io->poll_fd >= 0) close(io->poll_fd);
    delete io;
    open_now = false;
    return err;
}

__attribute__((visibility("default"))) SND_PCM_PLUGIN_SYMBOL(vyn_test_frozen)

}  // extern "C"

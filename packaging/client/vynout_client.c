/* A client of the installed library, built from the installed files alone
 * (pkg-config or the CMake package), for the install check:
 *
 *   vynout_client make ITEM          writes ITEM: a WAVE file of a tone (16-bit stereo,
 *                                    44100 Hz), none of whose frames is silent
 *   vynout_client play PLUGIN ITEM   plays ITEM through the library as a static sound on
 *                                    "Null Output" to its end, then closes the device
 *   vynout_client credit PLUGIN      prints the plug-in's credit text, as the library
 *                                    reads it
 *   vynout_client heard ITEM CAPTURE compares what a capture of "Null Output" holds with
 *                                    ITEM: the capture's frames that are not silent must
 *                                    be ITEM's frames, in order
 *
 * Exit codes: 0 done (heard: the whole item was heard), 1 failure (heard: the
 * capture holds something else), 2 (heard only) the capture holds a beginning
 * of the item so far, 3 wrong arguments. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "vynout.h"

enum { kRate = 44100, kFrames = 11025, kMostWaitMs = 60000 };

/* A 16-bit stereo WAVE file read whole: its interleaved samples. */
typedef struct {
    int16_t *samples;
    size_t frames;
} wave;

static uint32_t le32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void put16(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

static void put32(unsigned char *p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

/* The samples of a 16-bit stereo WAVE file at 44100 Hz; 0 when the file is
 * not one. A capture still being written may end inside its data: whole
 * frames up to the file's end count. */
static int read_wave(const char *path, wave *out) {
    FILE *file = fopen(path, "rb");
    if (file == NULL) return 0;
    unsigned char *bytes = NULL;
    size_t size = 0;
    for (;;) {
        unsigned char *grown = realloc(bytes, size + 65536);
        if (grown == NULL) break;
        bytes = grown;
        const size_t got = fread(bytes + size, 1, 65536, file);
        size += got;
        if (got < 65536) break;
    }
    fclose(file);
    int ok = 0;
    if (bytes != NULL && size >= 12 && memcmp(bytes, "RIFF", 4) == 0 &&
        memcmp(bytes + 8, "WAVE", 4) == 0) {
        int format_ok = 0;
        size_t at = 12;
        while (at + 8 <= size) {
            const uint32_t chunk = le32(bytes + at + 4);
            const unsigned char *body = bytes + at + 8;
            if (memcmp(bytes + at, "fmt ", 4) == 0 && chunk >= 16 && at + 8 + 16 <= size) {
                format_ok = body[0] == 1 && body[1] == 0 && body[2] == 2 && body[3] == 0 &&
                            le32(body + 4) == kRate && body[14] == 16 && body[15] == 0;
            } else if (memcmp(bytes + at, "data", 4) == 0 && format_ok) {
                const size_t held = size - (at + 8);
                const size_t data = chunk < held ? chunk : held;
                out->frames = data / 4;
                out->samples = malloc(out->frames * 4 + 1);
                if (out->samples != NULL) {
                    for (size_t i = 0; i < out->frames * 2; ++i) {
                        out->samples[i] = (int16_t)(uint16_t)(body[2 * i] | body[2 * i + 1] << 8);
                    }
                    ok = 1;
                }
                break;
            }
            at += 8 + (size_t)chunk + (chunk & 1);
        }
    }
    free(bytes);
    return ok;
}

static int make_item(const char *path) {
    static unsigned char bytes[44 + 4 * kFrames];
    memcpy(bytes, "RIFF", 4);
    put32(bytes + 4, sizeof bytes - 8);
    memcpy(bytes + 8, "WAVEfmt ", 8);
    put32(bytes + 16, 16);
    put16(bytes + 20, 1);
    put16(bytes + 22, 2);
    put32(bytes + 24, kRate);
    put32(bytes + 28, kRate * 4);
    put16(bytes + 32, 4);
    put16(bytes + 34, 16);
    memcpy(bytes + 36, "data", 4);
    put32(bytes + 40, 4 * kFrames);
    const double pi = 3.14159265358979323846;
    for (uint32_t f = 0; f < kFrames; ++f) {
        /* Both channels stay away from 0, so that no frame of the item is silent. */
        const int left = 9000 + (int)lround(8000 * sin(2 * pi * 440 * f / kRate));
        const int right = -9000 + (int)lround(8000 * sin(2 * pi * 660 * f / kRate));
        put16(bytes + 44 + 4 * f, (uint32_t)(uint16_t)(int16_t)left);
        put16(bytes + 46 + 4 * f, (uint32_t)(uint16_t)(int16_t)right);
    }
    FILE *file = fopen(path, "wb");
    if (file == NULL) return 0;
    const int written = fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    return fclose(file) == 0 && written;
}

static void sleep_ms(long ms) {
    const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

static int play(const char *plugin, const char *item) {
    vyn_instance *inst = vyn_const_utl(NULL, NULL, sizeof(vyn_utl));
    if (inst == NULL) {
        fprintf(stderr, "no instance\n");
        return 1;
    }
    const vyn_api *api = vyn_api_of(inst);
    int ok = 0;
    const vyn_hresult opened = api->device_open(inst, "Null Output", 2, 16, kRate, NULL, 2);
    vyn_sound *sound = opened == VYN_OK ? api->sound_load(inst, item, plugin, 0, 0) : NULL;
    if (opened != VYN_OK) {
        fprintf(stderr, "device_open of \"Null Output\": 0x%08x\n", (unsigned)opened);
    } else if (sound == NULL) {
        fprintf(stderr, "sound_load of %s with %s failed\n", item, plugin);
    } else if (api->sound_play(sound, 0) != VYN_OK) {
        fprintf(stderr, "sound_play failed\n");
    } else {
        /* Played at the pace of the device's clock: a quarter of a second. */
        int waited_ms = 0;
        while ((api->sound_status(sound) & 1) != 0 && waited_ms < kMostWaitMs) {
            sleep_ms(10);
            waited_ms += 10;
        }
        ok = (api->sound_status(sound) & 1) == 0;
        if (!ok) fprintf(stderr, "still playing after %d ms\n", kMostWaitMs);
    }
    if (sound != NULL) api->sound_release(sound);
    api->device_close(inst); /* the capture's header is final now */
    api->destroy(inst);
    return ok ? 0 : 1;
}

static int credit(const char *plugin) {
    vyn_instance *inst = vyn_const_utl(NULL, NULL, sizeof(vyn_utl));
    if (inst == NULL) return 1;
    const vyn_api *api = vyn_api_of(inst);
    char text[256] = "";
    const uint32_t length = api->plugin_credit(inst, plugin, text, sizeof text);
    api->destroy(inst);
    if (length == 0) {
        fprintf(stderr, "no credit text from %s\n", plugin);
        return 1;
    }
    printf("%s\n", text);
    return 0;
}

static int heard(const char *item_path, const char *capture_path) {
    wave item = {0}, capture = {0};
    if (!read_wave(item_path, &item)) {
        fprintf(stderr, "%s: not a 16-bit stereo WAVE file at 44100 Hz\n", item_path);
        return 1;
    }
    if (!read_wave(capture_path, &capture)) {
        free(item.samples);
        return 2; /* not written yet */
    }
    size_t matched = 0;
    int wrong = 0;
    for (size_t f = 0; f < capture.frames && !wrong; ++f) {
        const int16_t *frame = capture.samples + 2 * f;
        if (frame[0] == 0 && frame[1] == 0) continue;
        wrong = matched == item.frames || frame[0] != item.samples[2 * matched] ||
                frame[1] != item.samples[2 * matched + 1];
        if (wrong) {
            fprintf(stderr, "capture frame %zu (%d, %d) is not item frame %zu\n", f, frame[0],
                    frame[1], matched);
        } else {
            ++matched;
        }
    }
    const int whole = matched == item.frames;
    free(item.samples);
    free(capture.samples);
    return wrong ? 1 : whole ? 0 : 2;
}

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "make") == 0) return make_item(argv[2]) ? 0 : 1;
    if (argc == 4 && strcmp(argv[1], "play") == 0) return play(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "credit") == 0) return credit(argv[2]);
    if (argc == 4 && strcmp(argv[1], "heard") == 0) return heard(argv[2], argv[3]);
    fprintf(stderr, "usage: %s make ITEM | play PLUGIN ITEM | credit PLUGIN | heard ITEM CAPTURE\n",
            argv[0]);
    return 3;
}

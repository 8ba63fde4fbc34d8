#include "system/thread.h"

#include <limits.h>
#include <pthread.h>

#include <algorithm>
#include <new>

namespace platform {
namespace {

// The stream workers and the player's loop thread ask for 8 KiB, but the
// decoder plug-ins and codecs that run on the workers need far more, under the
// sanitizers most of all: every thread gets at least this much.
constexpr std::size_t kMinimumStack = 256 * 1024;

struct Start {
    ThreadProc proc;
    void *argument;
};

void *trampoline(void *raw) {
    const Start start = *static_cast<Start *>(raw);
    delete static_cast<Start *>(raw);
    start.proc(start.argument);
    return nullptr;
}

}  // namespace

bool thread_start(ThreadProc proc, void *argument, std::size_t stack_size) {
    auto *start = new (std::nothrow) Start{proc, argument};
    if (start == nullptr) return false;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const std::size_t floor = std::max<std::size_t>(PTHREAD_STACK_MIN, kMinimumStack);
    pthread_attr_setstacksize(&attributes, std::max(stack_size, floor));
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, trampoline, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete start;
        return false;
    }
    return true;
}

}  // namespace platform

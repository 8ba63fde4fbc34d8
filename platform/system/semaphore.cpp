// The count and the number of sleeping waiters share one 64-bit word, and
// the waiters sleep on the count's half of it with the kernel's futex: a
// release changes the count before it wakes anyone, and a waiter sleeps only
// while the count it saw is still 0, so no release is ever missed. Taking a
// count leaves the waiter count in the same step, so that a waiter that took
// the last count of a semaphore can close it at once: the release that gave
// it touches nothing of the semaphore after its change but the futex address.
#include "system/semaphore.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <new>

namespace platform {
namespace {

constexpr uint64_t kOneWaiter = uint64_t{1} << 32;
constexpr uint64_t kCountMask = kOneWaiter - 1;

// Tries of a count before a waiter sleeps: a few microseconds.
constexpr int kSpins = 200;

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

uint32_t count_of(uint64_t word) { return static_cast<uint32_t>(word & kCountMask); }

}  // namespace

struct Semaphore {
    std::atomic<uint64_t> word;  // count in the low half, sleeping waiters in the high
    const uint32_t maximum;
};

namespace {

static_assert(std::atomic<uint64_t>::is_always_lock_free);

// The count's half of the word, as the kernel sees it.
uint32_t *futex_word(Semaphore *semaphore) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the count is the low half");
    return reinterpret_cast<uint32_t *>(&semaphore->word);
}

// Takes a count if there is one; with `was_waiting`, the caller also stops
// counting as a waiter in the same step.
bool take(Semaphore *semaphore, bool was_waiting) {
    uint64_t word = semaphore->word.load();
    while (count_of(word) > 0) {
        const uint64_t taken = word - 1 - (was_waiting ? kOneWaiter : 0);
        if (semaphore->word.compare_exchange_weak(word, taken)) return true;
    }
    return false;
}

// Sleeps while the count is 0, until woken, interrupted or past `deadline`
// (CLOCK_MONOTONIC; null: no deadline). False once the deadline has passed.
bool sleep_on_count(Semaphore *semaphore, const timespec *deadline) {
    const long result = syscall(SYS_futex, futex_word(semaphore),
                                FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, 0, deadline, nullptr,
                                FUTEX_BITSET_MATCH_ANY);
    return result == 0 || errno != ETIMEDOUT;
}

// Waits for a count; false when the deadline passed first. A count held for
// a moment only (the common case of a lock) is waited for without sleeping.
bool wait_until(Semaphore *semaphore, const timespec *deadline) {
    for (int spin = 0; spin < kSpins; ++spin) {
        if (take(semaphore, false)) return true;
        cpu_relax();
    }
    semaphore->word.fetch_add(kOneWaiter);
    for (;;) {
        if (take(semaphore, true)) return true;
        if (!sleep_on_count(semaphore, deadline)) {
            // A release may have come with the deadline.
            if (take(semaphore, true)) return true;
            semaphore->word.fetch_sub(kOneWaiter);
            return false;
        }
    }
}

}  // namespace

Semaphore *semaphore_create(int32_t initial, int32_t maximum) {
    if (maximum < 1 || initial < 0 || initial > maximum) return nullptr;
    return new (std::nothrow)
        Semaphore{{static_cast<uint64_t>(initial)}, static_cast<uint32_t>(maximum)};
}

void semaphore_close(Semaphore *semaphore) { delete semaphore; }

void semaphore_wait(Semaphore *semaphore) { wait_until(semaphore, nullptr); }

bool semaphore_try(Semaphore *semaphore) { return take(semaphore, false); }

bool semaphore_wait_for(Semaphore *semaphore, uint32_t milliseconds) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_nsec -= 1'000'000'000;
        ++deadline.tv_sec;
    }
    return wait_until(semaphore, &deadline);
}

bool semaphore_release(Semaphore *semaphore) {
    const uint32_t maximum = semaphore->maximum;
    uint64_t word = semaphore->word.load();
    do {
        if (count_of(word) >= maximum) return false;
    } while (!semaphore->word.compare_exchange_weak(word, word + 1));
    // From here on the semaphore may already be closed by the waiter that took
    // the count: only its address goes to the kernel.
    if (word >= kOneWaiter)
        syscall(SYS_futex, futex_word(semaphore), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr,
                nullptr, 0);
    return true;
}

}  // namespace platform

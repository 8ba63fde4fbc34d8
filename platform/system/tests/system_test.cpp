#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "system/clock.h"
#include "system/paths.h"
#include "system/semaphore.h"
#include "system/thread.h"

namespace {

using namespace platform;

TEST(Semaphore, CountsStayWithinInitialAndMaximum) {
    EXPECT_EQ(semaphore_create(2, 1), nullptr);
    EXPECT_EQ(semaphore_create(-1, 1), nullptr);
    EXPECT_EQ(semaphore_create(0, 0), nullptr);

    Semaphore *s = semaphore_create(1, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(semaphore_try(s));
    EXPECT_FALSE(semaphore_try(s));
    EXPECT_FALSE(semaphore_wait_for(s, 5));
    EXPECT_TRUE(semaphore_release(s));
    EXPECT_TRUE(semaphore_release(s));
    EXPECT_FALSE(semaphore_release(s));  // already at its maximum
    semaphore_wait(s);
    EXPECT_TRUE(semaphore_wait_for(s, 0));
    EXPECT_FALSE(semaphore_try(s));
    semaphore_close(s);
}

// Timed waits racing releases on other threads: every count released is
// taken exactly once, and a wait that takes none has lasted its time.
TEST(Semaphore, TimedWaitsTakeEachReleaseOnceAndNeverEndEarly) {
    constexpr int kReleases = 20000;
    Semaphore *s = semaphore_create(0, 1);
    ASSERT_NE(s, nullptr);
    std::atomic<bool> released_all{false};
    std::atomic<int> taken{0};
    std::atomic<int> early{0};
    std::vector<std::thread> waiters;
    for (int w = 0; w < 3; ++w) {
        waiters.emplace_back([&] {
            while (!released_all || taken < kReleases) {
                const auto start = std::chrono::steady_clock::now();
                if (semaphore_wait_for(s, 1)) {
                    ++taken;
                } else if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1)) {
                    ++early;
                }
            }
        });
    }
    for (int i = 0; i < kReleases; ++i)
        while (!semaphore_release(s)) std::this_thread::yield();  // at its maximum: not yet taken
    released_all = true;
    for (std::thread &waiter : waiters) waiter.join();
    EXPECT_EQ(taken, kReleases);
    EXPECT_EQ(early, 0);
    EXPECT_FALSE(semaphore_try(s));
    semaphore_close(s);
}

// An untimed wait ends with the release that gives it a count, whether the
// waiter was already asleep or not yet waiting. The waiter closes the
// semaphore as soon as it has the count, as a thread's teardown does with
// the signal of its end; a release that touched the semaphore after that
// would show only under the address sanitizer, and only when the threads
// happen to interleave so.
TEST(Semaphore, AReleaseWakesAnUntimedWaiterAsleepOrNotYetWaiting) {
    for (int round = 0; round < 200; ++round) {
        Semaphore *s = semaphore_create(0, 1);
        ASSERT_NE(s, nullptr);
        std::atomic<bool> woken{false};
        std::thread waiter([s, &woken] {
            semaphore_wait(s);
            semaphore_close(s);
            woken = true;
        });
        // Every other round the waiter has most likely gone to sleep by now.
        if (round % 2 != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(semaphore_release(s));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!woken && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (!woken) {
            waiter.detach();  // asleep for good: it touches nothing of this round again
            FAIL() << "round " << round << ": the release woke no waiter";
        }
        waiter.join();
    }
}

struct ThreadRun {
    Semaphore *done;
    std::atomic<int> value{0};
};

TEST(Thread, RunsWithATinyRequestedStack) {
    ThreadRun run;
    run.done = semaphore_create(0, 1);
    ASSERT_NE(run.done, nullptr);
    ASSERT_TRUE(thread_start(
        [](void *arg) {
            auto *r = static_cast<ThreadRun *>(arg);
            char scratch[64 * 1024];  // more than the 8 KiB asked for
            scratch[0] = 42;
            r->value = scratch[0];
            semaphore_release(r->done);
        },
        &run, 8 * 1024));
    EXPECT_TRUE(semaphore_wait_for(run.done, 5000));
    EXPECT_EQ(run.value, 42);
    semaphore_close(run.done);
}

TEST(Clock, TickAdvancesWithSleep) {
    const uint32_t start = tick_count();
    sleep_ms(20);
    sleep_ms(0);
    const uint32_t elapsed = tick_count() - start;  // wraps correctly
    EXPECT_GE(elapsed, 20u);
}

// The monotonic clock in milliseconds, read apart from the tick.
uint32_t clock_ms() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Once released, the tick is the clock's again: between two readings of
// the clock taken around it.
TEST(Clock, AHeldTickMovesOnlyWhenAdvanced) {
    hold_tick_count(true);
    const uint32_t start = tick_count();
    sleep_ms(20);
    EXPECT_EQ(tick_count(), start);
    advance_tick_count(1500);
    EXPECT_EQ(tick_count() - start, 1500u);
    hold_tick_count(false);
    const uint32_t before = clock_ms();
    const uint32_t tick = tick_count();
    const uint32_t after = clock_ms();
    EXPECT_LE(tick - before, after - before);  // wraps correctly
}

TEST(Paths, ProgramFolderHoldsTheProgram) {
    const std::string folder = program_folder();
    EXPECT_TRUE(std::filesystem::exists(folder + "/system_tests"));
}

TEST(Paths, FullPathIsNormalisedText) {
    const std::string cwd = std::filesystem::current_path().string();
    const struct {
        std::string given, expected;
    } cases[] = {
        {"/a/b/../c/./d.wav", "/a/c/d.wav"},
        {"/a//b/", "/a/b"},
        {"song.wav", cwd + "/song.wav"},
        {"../x/song.wav", std::filesystem::path(cwd).parent_path().string() + "/x/song.wav"},
    };
    for (const auto &c : cases) EXPECT_EQ(full_path(c.given), c.expected) << c.given;
}

}  // namespace

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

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

TEST(Clock, AHeldTickMovesOnlyWhenAdvanced) {
    hold_tick_count(true);
    const uint32_t start = tick_count();
    sleep_ms(20);
    EXPECT_EQ(tick_count(), start);
    advance_tick_count(1500);
    EXPECT_EQ(tick_count() - start, 1500u);
    hold_tick_count(false);
    sleep_ms(20);
    EXPECT_NE(tick_count(), start + 1500);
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

// The program as the user starts it: only one runs at a time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "exclusive_lock.h"

namespace {

using namespace std::chrono_literals;

// Starts the player with its output going to the file (or nowhere).
pid_t StartPlayer(const std::string &output = "/dev/null") {
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        execl(VYNPLAY_PROGRAM, VYNPLAY_PROGRAM, static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

// The exit code, or -1 when the process did not end within the time.
int WaitForExit(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

bool Running(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// Whether the process holds the single-instance lock, read from the kernel's
// lock table, so that looking never takes the lock itself.
bool HoldsLock(pid_t pid) {
    struct stat file {};
    if (stat(vynplay::ExclusiveLock::PathOf("VYNPLAY_EXCLUSIVE").c_str(), &file) != 0) return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, owner, device;
        fields >> number >> kind >> advisory >> mode >> owner >> device;
        const auto colon = device.rfind(':');
        if (kind == "FLOCK" && owner == std::to_string(pid) && colon != std::string::npos &&
            device.substr(colon + 1) == std::to_string(file.st_ino)) {
            return true;
        }
    }
    return false;
}

bool WaitUntilHoldsLock(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (HoldsLock(pid)) return true;
        if (!Running(pid)) return false;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

void Kill(pid_t pid, int signal) {
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
}

TEST(Program, OnlyOneRunsAtATime) {
    const pid_t first = StartPlayer();
    ASSERT_TRUE(WaitUntilHoldsLock(first));

    const std::string output = ::testing::TempDir() + "vynplay_second.txt";
    const pid_t second = StartPlayer(output);
    EXPECT_EQ(WaitForExit(second, 30s), 1);
    std::ifstream said(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(said), {}), "") << "the second start shows nothing";
    EXPECT_TRUE(Running(first)) << "the running player is not disturbed";

    // A killed player leaves no lock behind.
    Kill(first, SIGKILL);
    const pid_t third = StartPlayer();
    EXPECT_TRUE(WaitUntilHoldsLock(third));
    EXPECT_TRUE(Running(third));
    Kill(third, SIGTERM);
}

}  // namespace

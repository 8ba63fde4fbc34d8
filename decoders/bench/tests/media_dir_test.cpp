// A decoder benchmark stopped by a signal while sox makes its media leaves
// neither its folder nor sox behind, and ends with that signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The benchmark's media folder: the one folder of that name it holds open.
std::string MediaFolder(pid_t pid) {
    std::error_code error;
    for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const fs::path target = fs::read_symlink(fd.path(), error);
        if (!error && target.filename().string().rfind("vyn-bench-", 0) == 0) return target;
    }
    return {};
}

// A child process of pid, 0 when it has none.
pid_t ChildOf(pid_t pid) {
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == pid) return std::stoi(entry.path().filename());
    }
    return 0;
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

struct Stop {
    int signal_number;
    const char *name;
};

TEST(MediaDir, ASignalStopsSoxAndRemovesTheFolder) {
    for (const Stop stop : {Stop{SIGINT, "SIGINT"}, Stop{SIGTERM, "SIGTERM"}}) {
        SCOPED_TRACE(stop.name);
        const pid_t bench = fork();
        if (bench == 0) {
            // As from a terminal: a shell's background job would ignore SIGINT.
            ::signal(SIGINT, SIG_DFL);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            // Ten minutes of the signal to make: sox is still at it when stopped.
            ::execl(VYN_DECODER_BENCH, VYN_DECODER_BENCH, "--no_counts",
                    "--benchmark_filter=^PCM 16/whole process/", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(bench, 0);

        // Stopped once sox writes the first file into the folder.
        std::string folder;
        pid_t sox = 0;
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < give_up && ::waitpid(bench, nullptr, WNOHANG) == 0) {
            folder = MediaFolder(bench);
            sox = ChildOf(bench);
            std::error_code error;
            if (!folder.empty() && sox != 0 && !fs::is_empty(folder, error) && !error) break;
            sox = 0;
            std::this_thread::sleep_for(20ms);
        }
        if (sox == 0) {
            ::kill(bench, SIGKILL);
            ::waitpid(bench, nullptr, 0);
            FAIL() << "the benchmark never had sox write into its folder (is sox installed?)";
        }

        ASSERT_EQ(::kill(bench, stop.signal_number), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(bench, &status, 0), bench);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop.signal_number)
            << "status " << status;
        EXPECT_FALSE(fs::exists(folder)) << folder;
        const bool sox_left = Alive(sox);
        EXPECT_FALSE(sox_left) << "sox " << sox << " still runs";

        // What a failing run left. A sox that had ended is not killed: its
        // number may be another process's by now.
        if (sox_left) ::kill(sox, SIGKILL);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

}  // namespace

#include "media_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace bench {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler works on, set before it is installed; it uses only
// calls that are safe in a handler.
char folder_path[4096];
int folder_fd = -1;
std::atomic<pid_t> awaited_child{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Unlinks the folder's entries through its descriptor, pass after pass until
// a pass removes nothing.
void empty_folder() {
    alignas(dirent64) char entries[8192];
    for (bool removed = true; removed;) {
        removed = false;
        if (::lseek(folder_fd, 0, SEEK_SET) != 0) return;
        ssize_t got;
        while ((got = ::getdents64(folder_fd, entries, sizeof entries)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
                at += entry->d_reclen;
                const char *name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                if (::unlinkat(folder_fd, name, 0) == 0) removed = true;
            }
        }
    }
}

void end_run(int signal_number) {
    const pid_t child = awaited_child.load();
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    empty_folder();
    ::rmdir(folder_path);
    // The run ends as the signal would have ended it: raised again with the
    // default action, delivered once this handler returns.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// The handler for each ending signal that is not ignored (a run started in
// the background by a shell ignores SIGINT, and keeps doing so).
void remove_on_ending_signals() {
    struct sigaction action {};
    action.sa_handler = end_run;
    sigemptyset(&action.sa_mask);
    for (const int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    for (const int s : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            ::sigaction(s, &action, nullptr);
        }
    }
}

// Holds the ending signals back while it lives; `before` is the mask it
// found, which a child gets.
struct EndingSignalsHeld {
    EndingSignalsHeld() {
        sigset_t ending;
        sigemptyset(&ending);
        for (const int s : kEndingSignals) sigaddset(&ending, s);
        ::pthread_sigmask(SIG_BLOCK, &ending, &before);
    }
    ~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    sigset_t before;
};

}  // namespace

const std::string &media_dir() {
    static const std::string dir = [] {
        const std::filesystem::path memory = "/dev/shm";
        const std::filesystem::path parent = std::filesystem::is_directory(memory)
                                                 ? memory
                                                 : std::filesystem::temp_directory_path();
        std::string pattern = (parent / "vyn-bench-XXXXXX").string();
        if (pattern.size() >= sizeof folder_path || ::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::memcpy(folder_path, pattern.c_str(), pattern.size() + 1);
        folder_fd = ::open(folder_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_fd < 0) std::abort();
        remove_on_ending_signals();
        return pattern;
    }();
    static const struct Remover {
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } remover;
    return dir;
}

bool run_awaited(char *const argv[], char *const environment[]) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    pid_t pid = 0;
    int spawned;
    {
        // No ending signal between the start and the note of the child,
        // which would leave it running.
        const EndingSignalsHeld held;
        posix_spawnattr_setsigmask(&attributes, &held.before);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv, environment);
        if (spawned == 0) awaited_child = pid;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    // Waited for unreaped, so that the handler never stops a process that
    // only has the child's number.
    siginfo_t ended{};
    const bool waited = ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) == 0;
    int status = 0;
    const EndingSignalsHeld held;
    awaited_child = 0;
    return waited && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace bench

// The player started by an ordinary user beside every kind of settings file a
// user may leave: it starts and plays with the default plug-in, and the
// user's files are all there afterwards (with its entry where it may write).
// The program runs from a copy of its folder that the ordinary user owns, as
// users' players do; the build's own folders never change hands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media_files.h"
#include "program_copy.h"
#include "settings_cases.h"
#include "window_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of the scratch folder that the ordinary user owns.
std::string UsersFolder(const std::string &scratch, const char *name) {
    const std::string folder = scratch + "/" + name;
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
    HandToOrdinaryUser(folder);
    return folder;
}

void RemoveSettings(const std::string &folder) {
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("vynplay.ini", 0) == 0) fs::remove_all(entry.path());
    }
}

// Gives the user's files that the case made beside the program (and what a
// folder of them holds) to the ordinary user, as if that user had made them.
void HandOverSettings(const std::string &folder) {
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("vynplay.ini", 0) != 0) continue;
        HandToOrdinaryUser(entry.path().string());
        if (!entry.is_directory() || entry.is_symlink()) continue;
        for (const auto &inner : fs::recursive_directory_iterator(entry.path())) {
            HandToOrdinaryUser(inner.path().string());
        }
    }
}

// Starts the copied player on the media as the ordinary user, its output
// device writing what it plays to the capture file and its own output going
// to the log. Everything is prepared before the fork: the child makes system
// calls only, up to the program's start.
pid_t StartPlayer(const std::string &program, const std::string &media, const std::string &home,
                  const std::string &capture, const std::string &log) {
    std::vector<std::string> settings;
    for (char **variable = environ; *variable != nullptr; ++variable) {
        const std::string setting = *variable;
        const std::string name = setting.substr(0, setting.find('='));
        const bool replaced = name == "HOME" || name.rfind("XDG_", 0) == 0 || name == "VYNOUT_CAPTURE" ||
                              name == "LD_LIBRARY_PATH";
        if (!replaced) settings.push_back(setting);
    }
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        settings.push_back(std::string(name) + "=" + home);
    }
    settings.push_back("VYNOUT_CAPTURE=" + capture);
    std::vector<char *> environment;
    for (std::string &setting : settings) environment.push_back(setting.data());
    environment.push_back(nullptr);
    std::string player = program + "/vynplay";
    std::string file = media;
    char *const arguments[] = {player.data(), file.data(), nullptr};
    const auto user = OrdinaryUserIds();

    const pid_t pid = fork();
    if (pid != 0) return pid;
    ::alarm(120);
    ::umask(022);
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)) {
        _exit(126);
    }
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    ::execve(arguments[0], arguments, environment.data());
    _exit(127);
}

// Waits until the capture holds the whole item or the player has ended, then
// ends the player; the pattern frames it played.
std::vector<uint32_t> PlayedBy(pid_t pid, const std::string &capture, uint32_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::vector<uint32_t> heard;
    for (;;) {
        heard = HeardFrames(Classify(ReadWave(capture).samples));
        int status = 0;
        if (heard.size() >= frames || waitpid(pid, &status, WNOHANG) == pid ||
            std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return heard;
}

TEST(SettingsFile, PlayerPlaysAndKeepsTheUsersFiles) {
    constexpr uint32_t frames = 4410;
    const std::string scratch = ScratchFolder();
    const std::string program = UsersFolder(scratch, "program");
    const std::string home = UsersFolder(scratch, "home");
    CopyProgramFolder(program);
    const std::string media = scratch + "/song.wav";
    WriteWave(media, frames);
    for (const SettingsFileCase &c : SettingsFileCases()) {
        RemoveSettings(program);
        c.make(program);
        HandOverSettings(program);
        const std::string capture = home + "/capture.wav";
        const std::string log = home + "/player.log";
        fs::remove(capture);
        const pid_t pid = StartPlayer(program, media, home, capture, log);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(PlayedBy(pid, capture, frames), FrameRun(0, frames)) << c.what << ": " << ReadFile(log);
        EXPECT_EQ(Listing(program), c.after) << c.what;
    }
}

}  // namespace

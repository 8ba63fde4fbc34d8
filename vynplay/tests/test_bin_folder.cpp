// The program's folder moves as a whole: a copy of the player, its library
// and its plug-ins in a new place loads the library and the plug-ins beside
// it, never those of the folder it was copied from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "media_files.h"
#include "program_copy.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the dynamic loader reports of one run: the path of every object whose
// initialisation it called.
std::set<std::string> InitialisedObjects(const std::string &debugPrefix, pid_t pid) {
    std::ifstream log(debugPrefix + "." + std::to_string(pid));
    std::set<std::string> objects;
    std::string line;
    const std::string marker = "calling init: ";
    while (std::getline(log, line)) {
        const auto at = line.find(marker);
        if (at != std::string::npos) objects.insert(line.substr(at + marker.size()));
    }
    return objects;
}

TEST(BinFolder, ACopyLoadsItsOwnLibraryAndPlugins) {
    const fs::path built = fs::path(VYNPLAY_PROGRAM).parent_path();
    // Its own folder, also when other test runs share the temporary folder.
    const fs::path copy = fs::path(::testing::TempDir()) / ("moved_bin_" + std::to_string(getpid()));
    fs::remove_all(copy);
    fs::create_directories(copy);
    CopyProgramFolder(copy.string());
    const std::string media = (copy / "tone.wav").string();
    WriteWave(media, 441000);  // ten seconds: still playing when looked at
    const std::string debugPrefix = (copy / "loader").string();

    const pid_t pid = fork();
    if (pid == 0) {
        // Only the program's own folder may lead to the library and plug-ins.
        unsetenv("LD_LIBRARY_PATH");
        setenv("LD_DEBUG", "files", 1);
        setenv("LD_DEBUG_OUTPUT", debugPrefix.c_str(), 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        const std::string program = (copy / "vynplay").string();
        execl(program.c_str(), program.c_str(), media.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);

    // The file on the command line plays at once, through the WAVE plug-in.
    const std::string plugin = (copy / "vqwav.so").string();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool ended = false;
    while (!InitialisedObjects(debugPrefix, pid).count(plugin)) {
        int status = 0;
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (ended || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(20ms);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    const std::set<std::string> objects = InitialisedObjects(debugPrefix, pid);
    EXPECT_TRUE(objects.count((copy / VYNOUT_SONAME).string())) << "the library beside the program";
    EXPECT_TRUE(objects.count(plugin)) << "the plug-in beside the program";
    for (const std::string &object : objects) {
        EXPECT_NE(object.rfind(built.string() + "/", 0), 0u) << object << " is from the build's folder";
    }
    fs::remove_all(copy);
}

}  // namespace

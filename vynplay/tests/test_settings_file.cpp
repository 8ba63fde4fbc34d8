// The player started by an ordinary user beside every kind of settings file a
// user may leave: it starts and plays with the default plug-in, and the
// user's files are all there afterwards (with its entry where it may write).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "F_main.h"
#include "media_files.h"
#include "session.h"
#include "settings_cases.h"
#include "window_support.h"

namespace {

namespace fs = std::filesystem;

// The settings file's folder belongs to the ordinary user while the test
// runs, so that the player may write beside the file as users' players do.
class FolderLent {
public:
    explicit FolderLent(std::string folder) : folder_(std::move(folder)) {
        ::stat(folder_.c_str(), &owner_);
        HandToOrdinaryUser(folder_);
    }
    ~FolderLent() { ::chown(folder_.c_str(), owner_.st_uid, owner_.st_gid); }
    FolderLent(const FolderLent &) = delete;
    FolderLent &operator=(const FolderLent &) = delete;

private:
    std::string folder_;
    struct stat owner_ {};
};

void RemoveSettings(const std::string &folder) {
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("vynplay.ini", 0) == 0) fs::remove_all(entry.path());
    }
}

TEST(SettingsFile, PlayerPlaysAndKeepsTheUsersFiles) {
    constexpr uint32_t frames = 4410;
    const std::string program = fs::path(IniPath()).parent_path().string();
    const std::string scratch = ScratchFolder();
    const std::string media = scratch + "/song.wav";
    const std::string capture = scratch + "/capture.wav";
    const std::string runtime = scratch + "/runtime";
    WriteWave(media, frames);
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    HandToOrdinaryUser(scratch);
    HandToOrdinaryUser(runtime);
    const FolderLent lent(program);
    for (const SettingsFileCase &c : SettingsFileCases()) {
        RemoveSettings(program);
        EXPECT_EXIT(
            {
                ::alarm(120);
                ::umask(022);
                if (!BecomeOrdinaryUser()) _exit(2);
                setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
                c.make(program);
                auto form = OpenCaptured(media, capture);
                if (!Active(*form)) {
                    std::fprintf(stderr, "not playing: %s\n", qPrintable(Lines(form->Info).join('|')));
                    _exit(3);
                }
                if (!WaitFor([&] { return !Active(*form); })) _exit(4);
                form.reset();
                _exit(HeardFrames(HeardIn(capture)) == FrameRun(0, frames) ? 0 : 5);
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
        EXPECT_EQ(Listing(program), c.after) << c.what;
    }
    RemoveSettings(program);
}

}  // namespace

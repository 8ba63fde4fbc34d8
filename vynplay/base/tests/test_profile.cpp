// The settings file follows the rules of Windows profile files, and nothing
// the user has beside the player is lost by its writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "profile.h"
#include "settings_cases.h"
#include "settings_file.h"

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("vynplay_profile_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        file_ = (folder_ / "vynplay.ini").string();
        std::filesystem::remove(file_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Put(const std::optional<std::string> &content) {
        std::filesystem::remove(file_);
        if (content) std::ofstream(file_, std::ios::binary) << *content;
    }
    static std::string ReadAll(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Content() const { return ReadAll(file_); }

    std::filesystem::path folder_;
    std::string file_;
};

TEST_F(ProfileTest, ReadsByWindowsRules) {
    struct Case {
        const char *what;
        std::optional<std::string> content;
        const char *key;
        const char *expected;
    };
    const Case cases[] = {
        {"no file", std::nullopt, "WAV", "fallback"},
        {"plain entry", "[Plug]\nWAV=vqwav.dll\n", "WAV", "vqwav.dll"},
        {"letter case of section and key", "[pLUG]\nwav=x.dll\n", "WAV", "x.dll"},
        {"blanks around names and value", "  [ Plug ]  \n\t WAV  =  x.dll  \n", "WAV", "x.dll"},
        {"quoted value", "[Plug]\nWAV=\"my plug.dll\"\n", "WAV", "my plug.dll"},
        {"key only in another section", "[Other]\nWAV=a\n[Plug]\nAIF=b\n", "WAV", "fallback"},
        {"present but empty", "[Plug]\nWAV=\n", "WAV", ""},
        {"key of the empty name", "[Plug]\n=vq.dll\nWAV=w\n", "", "vq.dll"},
        {"comment line", "[Plug]\n;WAV=a\nWAV=b\n", "WAV", "b"},
        {"CRLF lines", "[Plug]\r\nWAV=a\r\n", "WAV", "a"},
        {"first of two entries", "[Plug]\nWAV=a\nWAV=b\n", "WAV", "a"},
        {"no line end at the end", "[Plug]\nWAV=a", "WAV", "a"},
        {"value holding '='", "[Plug]\nWAV=a=b\n", "WAV", "a=b"},
    };
    for (const auto &c : cases) {
        Put(c.content);
        EXPECT_EQ(vynplay::ReadProfileString(file_, "Plug", c.key, "fallback"), c.expected) << c.what;
    }
}

TEST_F(ProfileTest, WriteChangesOneLineAndKeepsTheRest) {
    struct Case {
        const char *what;
        std::optional<std::string> before;
        const char *key;
        const char *value;
        const char *after;
    };
    const Case cases[] = {
        {"no file", std::nullopt, "WAV", "vqwav.dll", "[Plug]\nWAV=vqwav.dll\n"},
        {"no section", "; mine\n[Other]\nX=1\n", "WAV", "v", "; mine\n[Other]\nX=1\n[Plug]\nWAV=v\n"},
        {"no line end at the end", "[Other]\nX=1", "WAV", "v", "[Other]\nX=1\n[Plug]\nWAV=v\n"},
        {"key replaced in place", "[Plug]\nAIF=a\nWAV=old\nMP3=m\n", "WAV", "new",
         "[Plug]\nAIF=a\nWAV=new\nMP3=m\n"},
        {"key matched without letter case", "[plug]\n wav = old\n", "WAV", "new", "[plug]\nWAV=new\n"},
        {"new key after the section's last entry", "[Plug]\nAIF=a\n\n[Other]\nX=1\n", "WAV", "v",
         "[Plug]\nAIF=a\nWAV=v\n\n[Other]\nX=1\n"},
        {"same key in another section untouched", "[Other]\nWAV=o\n[Plug]\nWAV=p\n", "WAV", "n",
         "[Other]\nWAV=o\n[Plug]\nWAV=n\n"},
        {"CRLF file keeps CRLF", "[Plug]\r\nAIF=a\r\n", "WAV", "v", "[Plug]\r\nAIF=a\r\nWAV=v\r\n"},
        {"empty value keeps the key", "[Plug]\nWAV=x\n", "WAV", "", "[Plug]\nWAV=\n"},
        {"key of the empty name", std::nullopt, "", "vq.dll", "[Plug]\n=vq.dll\n"},
    };
    for (const auto &c : cases) {
        Put(c.before);
        EXPECT_TRUE(vynplay::WriteProfileString(file_, "Plug", c.key, c.value)) << c.what;
        EXPECT_EQ(Content(), c.after) << c.what;
        EXPECT_EQ(vynplay::ReadProfileString(file_, "Plug", c.key, "fallback"), c.value) << c.what;
    }
}

// Names and values that would change the file's structure, or that the next
// read would not find, so that each load would add its line again: nothing is
// written, the file stays byte for byte, and a read finds nothing under them
// (the player then uses its default plug-in name).
TEST_F(ProfileTest, NamesAndValuesTheFileCannotCarryAreNeverWritten) {
    struct Case {
        const char *what;
        std::string section;
        std::string key;
        std::string value;
    };
    const Case cases[] = {
        {"'=' in the key", "Plug", "A=B", "vqa=b.dll"},
        {"line breaks and a section in the key", "Plug", "W\n[EVIL]\nK", "vqw\n[evil]\nk.dll"},
        {"brackets in the key", "Plug", "[X]", "vq[x].dll"},
        {"closing bracket in the key", "Plug", "X]", "vqx].dll"},
        {"opening bracket in the key", "Plug", "[X", "vq[x.dll"},
        {"key that is a comment", "Plug", ";X", "vq;x.dll"},
        {"carriage return in the key", "Plug", "X\rY", "vqx\ry.dll"},
        {"blank before the key", "Plug", " X", "vq x.dll"},
        {"tab after the key", "Plug", "X\t", "vqx\t.dll"},
        {"line break in the value", "Plug", "WAV", "a\n[Evil]\nk=v"},
        {"carriage return in the value", "Plug", "WAV", "a\rb"},
        {"bracket in the section", "Pl]ug", "WAV", "v"},
        {"line break in the section", "Plug\n[Evil", "WAV", "v"},
    };
    // Lines that a loose reading of those names might take for them.
    const std::string before =
        "[Plug]\nAIF=a\nA=B=x\n[X]=x\n;X=x\n X=x\nW\n[EVIL]\nK=x\n[Pl]ug]\nWAV=x\n";
    for (const auto &c : cases) {
        for (int load = 0; load < 3; ++load) {
            Put(before);
            EXPECT_EQ(vynplay::ReadProfileString(file_, c.section, c.key, "fallback"), "fallback") << c.what;
            EXPECT_FALSE(vynplay::WriteProfileString(file_, c.section, c.key, c.value)) << c.what;
            EXPECT_EQ(Content(), before) << c.what;
        }
    }
    // Names the file carries as they are, for comparison: one line is added.
    Put(before);
    EXPECT_TRUE(vynplay::WriteProfileString(file_, "Plug", "X.Y-Z", "a b;c=d"));
    EXPECT_EQ(vynplay::ReadProfileString(file_, "Plug", "X.Y-Z", "fallback"), "a b;c=d");
}

TEST_F(ProfileTest, UnwritableFileReportsFailureAndLeavesNothing) {
    const std::string missing = (folder_ / "no such folder" / "vynplay.ini").string();
    EXPECT_FALSE(vynplay::WriteProfileString(missing, "Plug", "WAV", "v"));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(vynplay::ReadProfileString(missing, "Plug", "WAV", "d"), "d");
}

// Files of the pattern that an interrupted replace leaves beside the file go
// with the next write; everything else of that name stays.
TEST_F(ProfileTest, WriteRemovesWhatAnInterruptedWriteLeft) {
    namespace fs = std::filesystem;
    const fs::path folder = folder_;
    std::ofstream(folder / "other.txt") << "mine";
    const std::string left[] = {"vynplay.ini.unfinished-Ab3xYz", "vynplay.ini.unfinished-000000",
                                "vynplay.ini.unfinished-zzzzzz"};
    // The user's own files of the same stem among them.
    const std::string kept[] = {"vynplay.ini.backup", "vynplay.ini.Ab3xYz", "vynplay.ini.tmp",
                                "vynplay.ini.unfinished-Ab3xY", "vynplay.ini.unfinished-Ab3xYz7",
                                "vynplay.ini.unfinished-Ab-xYz", "vynplay.ini.unfinished.Ab3xYz",
                                "vynplay.ini.unfinished-Ab3xYz.bak", "other.ini.unfinished-Ab3xYz",
                                "xvynplay.ini.unfinished-Ab3xYz"};
    for (const auto &name : left) std::ofstream(folder / name) << "[Plug]\nWA";
    for (const auto &name : kept) std::ofstream(folder / name) << "mine";
    // Of the pattern but not a file of the player's own.
    fs::create_directory(folder / "vynplay.ini.unfinished-Folder");
    fs::create_symlink("other.txt", folder / "vynplay.ini.unfinished-Linked");
    fs::create_hard_link(folder / "other.txt", folder / "vynplay.ini.unfinished-Shared");
    if (::geteuid() == 0) {
        std::ofstream(folder / "vynplay.ini.unfinished-Nobody") << "mine";
        HandToOrdinaryUser((folder / "vynplay.ini.unfinished-Nobody").string());
    }

    Put("[Plug]\nAIF=a\n");
    EXPECT_TRUE(vynplay::WriteProfileString(file_, "Plug", "WAV", "vqwav.dll"));
    EXPECT_EQ(Content(), "[Plug]\nAIF=a\nWAV=vqwav.dll\n");
    for (const auto &name : left) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const auto &name : kept) EXPECT_EQ(ReadAll((folder / name).string()), "mine") << name;
    EXPECT_TRUE(fs::is_directory(folder / "vynplay.ini.unfinished-Folder"));
    EXPECT_TRUE(fs::is_symlink(folder / "vynplay.ini.unfinished-Linked"));
    EXPECT_EQ(ReadAll((folder / "vynplay.ini.unfinished-Shared").string()), "mine");
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::exists(folder / "vynplay.ini.unfinished-Nobody"));
    }

    // So does the write that makes the file anew.
    fs::remove(file_);
    std::ofstream(folder / "vynplay.ini.unfinished-Q7xk2P") << "[Plug]\nWA";
    EXPECT_TRUE(vynplay::WriteProfileString(file_, "Plug", "WAV", "vqwav.dll"));
    EXPECT_FALSE(fs::exists(folder / "vynplay.ini.unfinished-Q7xk2P"));
}

// A FIFO in the file's place, with a reader waiting so that an open would
// succeed: neither reading nor replacing opens it at all.
TEST_F(ProfileTest, NothingButARegularFileIsOpened) {
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    const int reader = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, file_.c_str(), IN_OPEN), 0);

    EXPECT_EQ(vynplay::ReadSettingsFile(file_), std::nullopt);
    EXPECT_FALSE(vynplay::ReplaceSettingsFile(file_, "[Plug]\nWAV=vqwav.dll\n"));
    EXPECT_EQ(vynplay::ReadProfileString(file_, "Plug", "WAV", "fallback"), "fallback");
    EXPECT_FALSE(vynplay::WriteProfileString(file_, "Plug", "WAV", "vqwav.dll"));

    alignas(inotify_event) char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
    ::close(watch);
    ::close(reader);
}

// Each case runs as an ordinary user in a child process, which ends with 0
// when the write answers as expected and the value reads back accordingly;
// a read that blocks ends it with the alarm instead.
TEST_F(ProfileTest, NothingTheUserHasIsLost) {
    for (const SettingsFileCase &c : SettingsFileCases()) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        HandToOrdinaryUser(folder_.string());
        EXPECT_EXIT(
            {
                ::alarm(60);
                ::umask(022);
                if (!BecomeOrdinaryUser()) _exit(2);
                c.make(folder_.string());
                const bool written = vynplay::WriteProfileString(file_, "Plug", "WAV", "vqwav.dll");
                const std::string value = vynplay::ReadProfileString(file_, "Plug", "WAV", "fallback");
                std::fprintf(stderr, "written %d, read %s\n", written, value.c_str());
                _exit(written == c.written && value == (written ? "vqwav.dll" : "fallback") ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
        EXPECT_EQ(Listing(folder_.string()), c.after) << c.what;
    }
}

}  // namespace

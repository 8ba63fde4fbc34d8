// The settings file follows the rules of Windows profile files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "profile.h"
#include "settings_cases.h"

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
    std::string Content() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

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

TEST_F(ProfileTest, UnwritableFileReportsFailureAndLeavesNothing) {
    const std::string missing = (folder_ / "no such folder" / "vynplay.ini").string();
    EXPECT_FALSE(vynplay::WriteProfileString(missing, "Plug", "WAV", "v"));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(vynplay::ReadProfileString(missing, "Plug", "WAV", "d"), "d");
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

// Loading and playing through the real library with the test decoder
// plug-in, on "Null Output".
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "F_main.h"
#include "test_media.h"
#include "transport_bar.h"
#include "window_support.h"

namespace {

constexpr const char *kCredit = "Test decoder (synthetic pattern)";


int ThreadCount() {
    int count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// A stream is active (playing or paused) while the device list is disabled.
bool Active(const TMainF &form) { return !form.CB_Device->isEnabled(); }

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ScratchFolder();
        plugin_ = test_plugin_path("testplugin");
        WriteFile(IniPath(), "[Plug]\nTPL=" + plugin_ + "\n");
    }

    // Writes test media of the given length in frames (44.1 kHz) and items.
    std::string Media(const std::string &name, uint64_t frames, uint32_t tracks = 1) {
        TestMedia media;
        media.frames = frames;
        media.tracks = tracks;
        media.texts = {{-1, "Title", "", ""}, {-4, "Artist", "", ""}};
        const std::string path = folder_ + "/" + name;
        EXPECT_TRUE(write_test_media(path, media));
        return path;
    }

    QStringList LoadLines(const std::string &path) const {
        return {QString::fromStdString("[File] " + path), QString::fromStdString("[DLL] " + plugin_),
                kCredit, ""};
    }

    std::string folder_;
    std::string plugin_;
};

TEST_F(PlayTest, CommandLineFileIsLoadedAndPlayed) {
    const std::string path = Media("items.tpl", 4410, 3);
    const std::string ini = ReadFile(IniPath());
    std::filesystem::current_path(folder_);
    TMainF form("items.tpl");  // relative: taken from the current folder

    EXPECT_EQ(Items(form.LB_List), (QStringList{"0 : Title", "1 : Title", "2 : Title"}));
    EXPECT_EQ(form.LB_List->currentRow(), 0);
    EXPECT_EQ(form.windowTitle().toStdString(), path);
    EXPECT_TRUE(form.PlayCtrl->isEnabled());
    // The load's lines, then the texts of the item that plays.
    EXPECT_EQ(Lines(form.Info), LoadLines(path) + QStringList({"Title", "Artist"}));
    EXPECT_TRUE(Active(form));
    EXPECT_EQ(ReadFile(IniPath()), ini) << "an entry that names a plug-in is used and kept";

    // The item ends by itself and the window returns to rest.
    EXPECT_TRUE(WaitFor([&] { return !Active(form); }));
    EXPECT_NE(form.L_Time->text(), "0:00.00");
}

TEST_F(PlayTest, DroppedFileIsLoadedNotPlayed) {
    const std::string first = Media("first.tpl", 22050);
    const std::string second = Media("second.tpl", 4410, 2);
    TMainF form(first);
    ASSERT_TRUE(Active(form));

    // A drop while the first plays stops it and lists the second.
    DropFile(form, second);
    EXPECT_FALSE(Active(form));
    EXPECT_EQ(Items(form.LB_List), (QStringList{"0 : Title", "1 : Title"}));
    EXPECT_EQ(Lines(form.Info), LoadLines(second));
    EXPECT_EQ(form.windowTitle().toStdString(), second);
    EXPECT_TRUE(form.PlayCtrl->isEnabled());
}

TEST_F(PlayTest, PluginRefusedByTheLibrary) {
    const std::string path = Media("refused.tpl", 4410);
    WriteFile(IniPath(), "[Plug]\nTPL=" + test_plugin_path("testplugin_newer") + "\n");
    TMainF form("");
    DropFile(form, path);
    EXPECT_EQ(Lines(form.Info), QStringList{"DLL File cannot open. _no"});
    EXPECT_EQ(form.LB_List->count(), 0);
    EXPECT_FALSE(form.PlayCtrl->isEnabled());
    EXPECT_EQ(form.windowTitle(), "VYNPlay V0.47");
}

TEST_F(PlayTest, ShutDownWhilePlayingEndsEverything) {
    const std::string path = Media("long.tpl", 35280);
    { TMainF warmUp(""); }  // the toolkit's own threads start once
    const int threads = ThreadCount();
    const std::string ini = ReadFile(IniPath());
    for (int round = 0; round < 3; ++round) {
        auto form = std::make_unique<TMainF>(path);
        ASSERT_TRUE(Active(*form));
        form.reset();
        // The loop thread and the stream's worker end with the window.
        EXPECT_TRUE(WaitFor([&] { return ThreadCount() == threads; })) << ThreadCount() << " threads";
    }
    EXPECT_EQ(ReadFile(IniPath()), ini) << "nothing is saved at shut-down";
}

}  // namespace

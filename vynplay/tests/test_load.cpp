// Loading paths that need no working plug-in: the settings file entry read
// and written back, the failure line, and drops that are ignored.
#include <QApplication>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <optional>

#include "F_main.h"
#include "item_list.h"
#include "transport_bar.h"
#include "window_support.h"

namespace {


void ExpectNoFile(const TMainF &form) {
    EXPECT_EQ(form.windowTitle(), "VYNPlay V0.47");
    EXPECT_EQ(form.LB_List->count(), 0);
    EXPECT_FALSE(form.PlayCtrl->isEnabled());
}

class LoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(IniPath());
        folder_ = ScratchFolder();
    }
    void PutIni(const std::optional<std::string> &content) {
        std::filesystem::remove(IniPath());
        if (content) WriteFile(IniPath(), *content);
    }

    std::string folder_;
};

struct SettingsCase {
    const char *file;
    std::optional<std::string> before;
    const char *after;
};

// The key is the extension in upper case, the default "vq" + extension +
// ".dll"; whatever was read is written back, the rest of the file kept.
const SettingsCase kSettingsCases[] = {
    {"Song.NoSuch", std::nullopt, "[Plug]\nNOSUCH=vqnosuch.dll\n"},
    {"no_extension", std::nullopt, "[Plug]\n=vq.dll\n"},
    {"ends_with_dot.", std::nullopt, "[Plug]\n=vq.dll\n"},
    {"a.nosuch", "[Plug]\nNOSUCH=\n", "[Plug]\nNOSUCH=\n"},
    {"a.nosuch", "; mine\n[plug]\n nosuch = /no/such/plugin.so\nAIF=x\n",
     "; mine\n[plug]\nNOSUCH=/no/such/plugin.so\nAIF=x\n"},
};

TEST_F(LoadTest, CommandLineFileWithoutUsablePlugin) {
    for (const auto &c : kSettingsCases) {
        PutIni(c.before);
        const std::string path = folder_ + "/" + c.file;
        WriteFile(path, "not media");
        TMainF form(path);
        EXPECT_EQ(ReadFile(IniPath()), c.after) << c.file;
        // The load fails; the play that follows a command-line load fails too.
        EXPECT_EQ(Lines(form.Info), (QStringList{"DLL File cannot open. _no", "Cannot play. _no"})) << c.file;
        ExpectNoFile(form);
    }
}

TEST_F(LoadTest, DroppedFileWithoutUsablePlugin) {
    TMainF form("");
    EXPECT_TRUE(form.acceptDrops());
    for (const auto &c : kSettingsCases) {
        PutIni(c.before);
        const std::string path = folder_ + "/" + c.file;
        WriteFile(path, "not media");
        DropFile(form, path);
        EXPECT_EQ(ReadFile(IniPath()), c.after) << c.file;
        // Each load clears Info first: one line, not one per drop.
        EXPECT_EQ(Lines(form.Info), QStringList{"DLL File cannot open. _no"}) << c.file;
        ExpectNoFile(form);
    }
}

TEST_F(LoadTest, DropsThatAreIgnored) {
    TMainF form("");
    const QString first = QString::fromStdString(folder_ + "/one.nosuch");
    const QString second = QString::fromStdString(folder_ + "/two.nosuch");
    const QList<QList<QUrl>> drops = {
        {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)},
        {QUrl("https://example.invalid/song.nosuch")},
        {},
    };
    for (const auto &urls : drops) {
        DropUrls(form, urls);
        EXPECT_EQ(Lines(form.Info), QStringList());
        ExpectNoFile(form);
        EXPECT_FALSE(std::filesystem::exists(IniPath()));
    }
}

}  // namespace

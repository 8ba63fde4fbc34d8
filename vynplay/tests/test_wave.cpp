// WAVE and AIFF files through the shipped plug-ins, found by their default
// names.
#include <QApplication>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <filesystem>

#include "F_main.h"
#include "media_files.h"
#include "transport_bar.h"
#include "window_support.h"

namespace {


class WaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ScratchFolder();
        std::filesystem::remove(IniPath());
    }
    std::string folder_;
};

TEST_F(WaveTest, DefaultPluginsFromAnEmptySettingsFile) {
    struct Case {
        const char *file;
        bool wave;
        const char *plugin;
        const char *credit;
        const char *item;
        const char *ini;
    };
    const Case cases[] = {
        {"Song.WAV", true, "vqwav.dll", "RIFF Wave decoder", "0 : Wave Title", "[Plug]\nWAV=vqwav.dll\n"},
        {"tune.aif", false, "vqaif.dll", "AIFF decoder", "0 : ",
         "[Plug]\nWAV=vqwav.dll\nAIF=vqaif.dll\n"},
    };
    TMainF form("");
    for (const auto &c : cases) {
        const std::string path = folder_ + "/" + c.file;
        if (c.wave) {
            WriteWave(path, 4410, "Wave Title");
        } else {
            WriteAiff(path, 4410);
        }
        DropFile(form, path);
        EXPECT_EQ(Items(form.LB_List), QStringList{c.item}) << c.file;
        const QStringList lines = Lines(form.Info);
        ASSERT_EQ(lines.size(), 4) << c.file;
        EXPECT_EQ(lines[0].toStdString(), "[File] " + path);
        EXPECT_EQ(lines[1].toStdString(), std::string("[DLL] ") + c.plugin);
        EXPECT_TRUE(lines[2].startsWith(c.credit)) << lines[2].toStdString();
        EXPECT_EQ(lines[3], "");
        EXPECT_EQ(form.windowTitle().toStdString(), path);
        EXPECT_TRUE(form.PlayCtrl->isEnabled());
        EXPECT_EQ(ReadFile(IniPath()), c.ini);
    }
}

}  // namespace

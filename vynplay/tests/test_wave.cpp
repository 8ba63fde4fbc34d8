// WAVE and AIFF files through the shipped plug-ins, found by their default
// names.
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

#include "F_main.h"
#include "item_list.h"
#include "media_files.h"
#include "session.h"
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

struct ShippedFile {
    const char *name;
    bool wave;
    const char *text;  // the last line the item's texts add to Info
};
const ShippedFile kShipped[] = {
    {"heard.wav", true, "INAM: Wave Title"},
    {"heard.aiff", false, ""},  // no texts: the load's empty line stays last
};

std::string Write(const std::string &folder, const ShippedFile &file, uint32_t frames) {
    const std::string path = folder + "/" + file.name;
    if (file.wave) {
        WriteWave(path, frames, "Wave Title");
    } else {
        WriteAiff(path, frames);
    }
    return path;
}

TEST_F(WaveTest, PlayIsHeardAndTheTextsShown) {
    constexpr uint32_t frames = 20000;
    // The AIFF file goes by its long extension, named in the settings file.
    WriteFile(IniPath(), "[Plug]\nAIFF=vqaif.dll\n");
    for (const ShippedFile &file : kShipped) {
        const std::string capture = folder_ + "/capture.wav";
        auto form = OpenCaptured(Write(folder_, file, frames), capture);
        EXPECT_TRUE(Active(*form)) << file.name;
        EXPECT_EQ(Lines(form->Info).back(), file.text) << file.name;
        ASSERT_TRUE(WaitFor([&] { return !Active(*form); })) << file.name;
        form.reset();
        const auto heard = HeardIn(capture);
        EXPECT_EQ(HeardFrames(heard), FrameRun(0, frames)) << file.name;
        EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                                [](const CapturedFrame &f) { return f.kind == CapturedFrame::Other; }),
                  0)
            << file.name;
    }
}

TEST_F(WaveTest, RecordWritesTheDecodedTrack) {
    constexpr uint32_t frames = 30000;
    WriteFile(IniPath(), "[Plug]\nAIFF=vqaif.dll\n");
    TMainF form("");
    for (const ShippedFile &file : kShipped) {
        DropFile(form, Write(folder_, file, frames));
        DecodeDriver driver(form, folder_ + "/decoded_" + file.name + ".wav");
        driver.Start();
        form.PlayCtrl->Button(btRecord)->click();
        EXPECT_EQ(driver.proposed.toStdString(), folder_ + "/heard(0).wav") << file.name;
        EXPECT_EQ(Lines(form.Info).back(), "Save succeed. (^-^)") << file.name;
        const WaveFile written = ReadWave(driver.target);
        EXPECT_TRUE(written.ok) << file.name;
        EXPECT_EQ(written.channels, 2);
        EXPECT_EQ(written.rate, 44100u);
        EXPECT_EQ(written.samples, PatternPcm(0, frames)) << file.name;
    }
}

// A stereo IMA ADPCM file whose "fact" counts about half its frames, as
// sndfile-convert writes them: Record writes every frame its data holds.
TEST_F(WaveTest, RecordWritesAllOfACompressedFileWithAHalvedCount) {
    const std::string path = folder_ + "/halved.wav";
    std::filesystem::copy_file(VQWAV_TEST_FILES "/ima_stereo_short_fact.wav", path);
    TMainF form("");
    DropFile(form, path);
    DecodeDriver driver(form, folder_ + "/halved_decoded.wav");
    driver.Start();
    form.PlayCtrl->Button(btRecord)->click();
    EXPECT_EQ(Lines(form.Info).back(), "Save succeed. (^-^)");
    const WaveFile written = ReadWave(driver.target);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.channels, 2);
    EXPECT_EQ(written.samples.size(), 2u * 11 * 2041) << "11 blocks of 2041 frames";
}

// Record onto the very file that is loaded, by another spelling: the decode
// fails as any other does and the file stays as it was.
TEST_F(WaveTest, RecordOntoItsOwnFileFailsAndKeepsIt) {
    const std::string path = folder_ + "/heard.wav";
    WriteWave(path, 3000, "Wave Title");
    const std::string before = ReadFile(path);
    TMainF form("");
    DropFile(form, path);
    DecodeDriver driver(form, folder_ + "/./heard.wav");
    driver.Start();
    // The save dialog asks before it names an existing file: the user agrees.
    bool asked = false;
    Poll([&asked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr) return false;
        asked = true;
        box->button(QMessageBox::Yes)->click();
        return true;
    });
    form.PlayCtrl->Button(btRecord)->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(driver.saveDialogs, 1);
    EXPECT_EQ(Lines(form.Info).back(), "Save failed. _no");
    const std::string after = ReadFile(path);
    EXPECT_TRUE(after == before) << "the loaded file changed: " << after.size() << " bytes";
}

}  // namespace

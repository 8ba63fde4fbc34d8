// WAVE and AIFF files through the shipped plug-ins, found by their default
// names.
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QLabel>
#include <QUrl>
#include <QToolButton>

#include <algorithm>
#include <clocale>
#include <cstdlib>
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
    // Made before any window of the test and ended after it.
    HeldClock clock_;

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
        ASSERT_TRUE(PlayToEnd(*form)) << file.name;
        form.reset();
        const auto heard = HeardIn(capture);
        EXPECT_EQ(HeardFrames(heard), FrameRun(0, frames)) << file.name;
        EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                                [](const CapturedFrame &f) { return f.kind == CapturedFrame::Other; }),
                  0)
            << file.name;
    }
}

// A title in an 8-bit code page (Latin-1 here), as RIFF INFO texts mostly
// are, shows as written in a UTF-8 locale: in the list, and in Info once the
// item plays.
TEST_F(WaveTest, ALatin1TitleShowsAsWritten) {
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const std::string path = folder_ + "/noel.wav";
    WriteWave(path, 4410, "Caf\xE9 No\xEBl");
    {
        TMainF form("");
        DropFile(form, path);
        form.PlayCtrl->Button(btPlay)->click();
        const QString title = QString::fromUtf16(u"Caf\u00E9 No\u00EBl");
        EXPECT_EQ(Items(form.LB_List), QStringList{"0 : " + title});
        EXPECT_EQ(Lines(form.Info).back(), "INAM: " + title);
    }
    std::setlocale(LC_CTYPE, ctype.c_str());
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

// The stereo frames that are not silent, as interleaved samples.
std::vector<int16_t> Sounding(const std::vector<int16_t> &samples, std::size_t firstFrame = 0) {
    std::vector<int16_t> sounding;
    for (std::size_t i = 2 * firstFrame; i + 1 < samples.size(); i += 2) {
        if (samples[i] == 0 && samples[i + 1] == 0) continue;
        sounding.push_back(samples[i]);
        sounding.push_back(samples[i + 1]);
    }
    return sounding;
}

// The library's own stream of the file through "Null Output" on the held
// clock, without the player: what the device played.
std::vector<int16_t> LibraryStream(const std::string &file, const std::string &capture) {
    vyn_instance *out = vyn_const(nullptr, nullptr, nullptr);
    EXPECT_NE(out, nullptr);
    if (out == nullptr) return {};
    const vyn_api &api = *vyn_api_of(out);
    setenv("VYNOUT_CAPTURE", capture.c_str(), 1);
    EXPECT_EQ(api.device_open(out, "Null Output", 2, 16, 44100, nullptr, 2), 0);
    unsetenv("VYNOUT_CAPTURE");
    vyn_stream *stream = api.stream_create(out, 20);
    EXPECT_EQ(api.stream_open(stream, file.c_str(), "vqwav.dll", 200, 0, 0), 0);
    api.stream_play(stream);
    EXPECT_TRUE(GrantUntil([&] { return api.stream_is_stopped(stream) != 0; }));
    api.stream_destroy(stream);
    api.device_close(out);
    api.destroy(out);
    return ReadWave(capture).samples;
}

// An IMA ADPCM file whose "fact" says 0 reports no length: the player plays
// its whole data as the library streams it, shows that nothing of it can be
// positioned (not the previous file's values), and Record asks for a time.
TEST_F(WaveTest, ACompressedFileWithoutALengthPlaysWhole) {
    const std::string path = folder_ + "/unmeasured.wav";
    std::string bytes = ReadFile(VQWAV_TEST_FILES "/ima_stereo_short_fact.wav");
    const auto fact = bytes.find("fact");
    ASSERT_NE(fact, std::string::npos);
    bytes.replace(fact + 8, 4, std::string(4, '\0'));
    WriteFile(path, bytes);
    const std::vector<int16_t> streamed = LibraryStream(path, folder_ + "/library.wav");
    EXPECT_EQ(Sounding(streamed).size(), 2u * 11 * 2041) << "11 blocks of 2041 frames, none of them silent";

    // Another file played first, with an end point set on it.
    const std::string capture = folder_ + "/capture.wav";
    auto form = OpenCaptured("", capture);
    DropFile(*form, Write(folder_, kShipped[0], 20000));
    form->PlayCtrl->Button(btPlay)->click();
    ASSERT_TRUE(PlayToEnd(*form));
    form->R_PosEnd->click();
    form->TB_Pos->setValue(10000);
    ASSERT_TRUE(form->R_PosEnd->font().bold());

    DropFile(*form, path);
    const std::size_t before = ReadWave(capture).samples.size() / 2;
    form->PlayCtrl->Button(btPlay)->click();
    EXPECT_EQ(form->L_DecTime->text(), "(unsupported)") << "End of this file, not of the previous one";
    ASSERT_TRUE(PlayToEnd(*form));
    for (QRadioButton *kind : {form->R_PosEnd, form->R_PosLBgn, form->R_PosLEnd, form->R_PosCur}) {
        kind->click();
        EXPECT_EQ(form->L_DecTime->text(), "(unsupported)") << kind->text().toStdString();
        EXPECT_FALSE(form->TB_Pos->isEnabled()) << kind->text().toStdString();
        EXPECT_FALSE(kind->font().bold()) << kind->text().toStdString();
    }

    DecodeDriver driver(*form, folder_ + "/recorded.wav", 100);
    driver.Start();
    form->PlayCtrl->Button(btRecord)->click();
    EXPECT_EQ(Lines(form->Info).back(), "Save succeed. (^-^)");
    EXPECT_EQ(ReadWave(driver.target).samples.size(), 2u * 4410) << "the 100 ms entered";

    form.reset();
    const std::vector<int16_t> played = Sounding(ReadWave(capture).samples, before);
    EXPECT_EQ(played.size(), Sounding(streamed).size());
    EXPECT_TRUE(played == Sounding(streamed)) << "the player's output differs from the library's stream";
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

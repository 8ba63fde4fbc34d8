// Loading and playing through the real library with the test decoder
// plug-in, on "Null Output".
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QRegularExpression>
#include <QUrl>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "F_main.h"
#include "F_prgrs.h"
#include "F_time.h"
#include "item_list.h"
#include "media_files.h"
#include "session.h"
#include "test_media.h"
#include "transport_bar.h"
#include "window_support.h"

namespace {

constexpr const char *kCredit = "Test decoder (synthetic pattern)";


// The process's threads that the toolkit did not name: the program's own,
// the library's and the output device's.
int ThreadCount() {
    const auto name = [](const std::string &task) {
        std::string comm;
        std::getline(std::ifstream("/proc/self/task/" + task + "/comm"), comm);
        return comm;
    };
    const std::string program = name(std::to_string(getpid()));
    int count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks)) {
            count += entry->d_name[0] != '.' && name(entry->d_name) == program;
        }
        closedir(tasks);
    }
    return count;
}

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
    const int threads = ThreadCount();
    const std::string ini = ReadFile(IniPath());
    for (int round = 0; round < 3; ++round) {
        auto form = std::make_unique<TMainF>(path);
        ASSERT_TRUE(Active(*form));
        EXPECT_GE(ThreadCount(), threads + 3) << "the loop thread, the stream's worker, the device's mixer";
        form.reset();
        // The loop thread and the stream's worker end with the window.
        EXPECT_TRUE(WaitFor([&] { return ThreadCount() == threads; })) << ThreadCount() << " threads";
    }
    EXPECT_EQ(ReadFile(IniPath()), ini) << "nothing is saved at shut-down";
}

}  // namespace

namespace {

// Milliseconds of a time label "m:ss.hh".
uint32_t LabelMs(const QString &text) {
    const QStringList parts = text.split(QRegularExpression("[:.]"));
    if (parts.size() != 3) return 0;
    return parts[0].toUInt() * 60000 + parts[1].toUInt() * 1000 + parts[2].toUInt() * 10;
}

template <typename T>
std::vector<T> Joined(std::vector<T> first, const std::vector<T> &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::size_t CountKind(const std::vector<CapturedFrame> &frames, CapturedFrame::Kind kind) {
    return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(),
                                                  [kind](const CapturedFrame &f) { return f.kind == kind; }));
}

// A window whose output device writes what it plays to a file.
class HeardTest : public PlayTest {
protected:
    // Under half a second, and below frame 21845, whose left sample is 0.
    static constexpr uint32_t kFrames = 20000;

    void Open(const std::string &file) {
        capture_ = folder_ + "/capture.wav";
        form_ = OpenCaptured(file, capture_);
    }
    std::vector<CapturedFrame> Heard() {
        form_.reset();
        return HeardIn(capture_);
    }
    void Click(int button) { form_->PlayCtrl->Button(button)->click(); }
    bool WaitForEnd() { return WaitFor([&] { return !Active(*form_); }); }
    bool WaitPlayed(uint32_t ms) { return WaitFor([&] { return LabelMs(form_->L_Time->text()) >= ms; }); }
    QString Shown() const { return form_->L_DecTime->text(); }
    bool Bold(const char *radio) const { return Control<QRadioButton>(*form_, radio)->font().bold(); }

    std::unique_ptr<TMainF> form_;
    std::string capture_;
};

TEST_F(HeardTest, PlaysTheItemAndEndsByItself) {
    Open(Media("half.tpl", kFrames));
    ASSERT_TRUE(WaitForEnd());
    // The window is at rest again, the time and position as last shown.
    EXPECT_TRUE(form_->TB_BufSize->isEnabled());
    EXPECT_TRUE(form_->L_BufSize->isEnabled());
    EXPECT_GE(LabelMs(form_->L_Time->text()), 300u);
    EXPECT_NE(Shown(), "0:00.00");
    const auto heard = Heard();
    EXPECT_EQ(HeardFrames(heard), FrameRun(0, kFrames));
    EXPECT_EQ(CountKind(heard, CapturedFrame::Other), 0u);
}

TEST_F(HeardTest, LevelMovesReachTheOutputWhilePlaying) {
    struct Case {
        const char *slider;
        int value;
    };
    for (const Case c : {Case{"TB_Vol", 0}, Case{"TB_Pan", -64}, Case{"TB_Pit", 12}}) {
        Open(Media("levels.tpl", kFrames));
        ASSERT_TRUE(WaitPlayed(100)) << c.slider;
        Control<QSlider>(*form_, c.slider)->setValue(c.value);
        ASSERT_TRUE(WaitForEnd()) << c.slider;
        const auto heard = Heard();
        // Unchanged at first: 0, 1, 2, ... up to the move.
        const std::vector<uint32_t> unchanged = HeardFrames(heard);
        uint32_t moved = 0;
        while (moved < unchanged.size() && unchanged[moved] == moved) ++moved;
        ASSERT_GT(moved, 0u) << c.slider;
        ASSERT_LT(moved, kFrames) << c.slider;
        if (c.value == 0) {
            // Silence from the move on.
            EXPECT_EQ(unchanged.size(), moved);
            EXPECT_EQ(CountKind(heard, CapturedFrame::Silent) + moved, heard.size());
        } else if (c.value == -64) {
            // Full left: the right channel falls silent, nothing lost.
            EXPECT_EQ(unchanged.size(), moved);
            EXPECT_EQ(HeardFrames(heard, CapturedFrame::LeftOnly), FrameRun(moved, kFrames - moved));
        } else {
            // An octave up: the rest takes half the frames.
            const std::size_t sounding = heard.size() - CountKind(heard, CapturedFrame::Silent);
            EXPECT_LT(sounding, moved + (kFrames - moved) * 6 / 10) << sounding;
        }
    }
}

TEST_F(HeardTest, PauseHoldsThePositionAndPlayResumes) {
    constexpr int kPauseMs = 150;
    const auto opened = std::chrono::steady_clock::now();
    Open(Media("pause.tpl", kFrames));
    ASSERT_TRUE(WaitPlayed(100));
    Click(btPause);
    const QString paused = form_->L_Time->text();
    Pump(kPauseMs);
    EXPECT_EQ(form_->L_Time->text(), paused) << "no time counted while paused";
    EXPECT_TRUE(Active(*form_)) << "a paused stream stays open";
    Click(btPause);
    ASSERT_TRUE(WaitForEnd());
    // The time goes on from the paused value, the pause not counted: less
    // than the whole session less the pause (allowing for the label's
    // hundredths and the loop thread's turn).
    const auto session = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - opened);
    EXPECT_GT(LabelMs(form_->L_Time->text()), LabelMs(paused));
    EXPECT_LT(LabelMs(form_->L_Time->text()), session.count() - kPauseMs + 30);
    const auto heard = Heard();
    EXPECT_EQ(HeardFrames(heard), FrameRun(0, kFrames)) << "nothing lost or repeated";
    EXPECT_GE(CountKind(heard, CapturedFrame::Silent), 44100u / 10) << "the pause is heard";
}

TEST_F(HeardTest, StopThenPlayStartsAgain) {
    Open(Media("stop.tpl", kFrames));
    ASSERT_TRUE(WaitPlayed(100));
    Click(btStop);
    EXPECT_FALSE(Active(*form_));
    Click(btPlay);
    EXPECT_TRUE(Active(*form_));
    ASSERT_TRUE(WaitForEnd());
    const std::vector<uint32_t> heard = HeardFrames(Heard());
    ASSERT_GT(heard.size(), kFrames);
    const auto first = static_cast<uint32_t>(heard.size() - kFrames);
    EXPECT_EQ(heard, Joined(FrameRun(0, first), FrameRun(0, kFrames)));
}

TEST_F(HeardTest, SeekWhilePlayingThenPlay) {
    Open(Media("seek.tpl", kFrames));
    ASSERT_TRUE(WaitPlayed(100));
    // The Current position set on the slider is where Play starts the item.
    form_->TB_Pos->setValue(15000);
    Click(btPlay);
    ASSERT_TRUE(WaitForEnd());
    const std::vector<uint32_t> heard = HeardFrames(Heard());
    const auto restart = std::adjacent_find(heard.begin(), heard.end(),
                                            [](uint32_t a, uint32_t b) { return b != a + 1; });
    ASSERT_NE(restart, heard.end());
    const uint32_t from = *(restart + 1);
    EXPECT_NEAR(from, 15000, 1);
    EXPECT_EQ(std::vector<uint32_t>(restart + 1, heard.end()), FrameRun(from, kFrames - from));
}

TEST_F(HeardTest, EndPointShownSetAndHeard) {
    Open(Media("end.tpl", kFrames));
    ASSERT_TRUE(WaitForEnd());
    struct Shows {
        const char *radio;
        const char *text;
        int position;
    };
    // No loop in the item: both loop points stand at its end.
    const int length = static_cast<int>(kFrames);
    for (const Shows s : {Shows{"R_PosEnd", "0:00.45", length}, Shows{"R_PosLBgn", "0:00.45", length},
                          Shows{"R_PosLEnd", "0:00.45", length}, Shows{"R_PosCur", "0:00.00", 0}}) {
        Control<QRadioButton>(*form_, s.radio)->click();
        EXPECT_EQ(Shown(), s.text) << s.radio;
        // Seconds are kept as 32-bit floats: the frame may come back one lower.
        EXPECT_NEAR(form_->TB_Pos->value(), s.position, 1) << s.radio;
        EXPECT_TRUE(form_->TB_Pos->isEnabled()) << s.radio;
    }
    EXPECT_EQ(form_->TB_Pos->maximum(), length);
    for (const char *radio : {"R_PosEnd", "R_PosLBgn", "R_PosLEnd"}) EXPECT_FALSE(Bold(radio)) << radio;

    form_->R_PosEnd->click();
    const std::tuple<int, bool> ends[] = {{0, false}, {length, false}, {10000, true}};
    for (const auto &[position, bold] : ends) {
        form_->TB_Pos->setValue(position);
        EXPECT_EQ(Bold("R_PosEnd"), bold) << position;
    }
    EXPECT_EQ(Shown(), "0:00.22");
    // Set while no stream is open, the end point goes with the next open.
    Click(btPlay);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(HeardFrames(Heard()), Joined(FrameRun(0, kFrames), FrameRun(0, 10000)));
}

TEST_F(HeardTest, LoopRangeSetHeardAndRemoved) {
    Open(Media("loop.tpl", kFrames));
    ASSERT_TRUE(WaitForEnd());
    form_->R_PosLBgn->click();
    form_->TB_Pos->setValue(5000);
    EXPECT_TRUE(Bold("R_PosLBgn"));
    EXPECT_TRUE(Bold("R_PosLEnd"));
    form_->R_PosLEnd->click();
    form_->TB_Pos->setValue(10000);
    EXPECT_TRUE(Bold("R_PosLBgn") && Bold("R_PosLEnd"));
    EXPECT_FALSE(Bold("R_PosEnd"));

    Click(btPlay);
    ASSERT_TRUE(WaitPlayed(450));  // past the loop's end at least once
    Click(btStop);

    // A begin at or past the end removes the loop; an end point removes it too.
    form_->R_PosLBgn->click();
    form_->TB_Pos->setValue(12000);
    EXPECT_FALSE(Bold("R_PosLBgn") || Bold("R_PosLEnd"));
    form_->TB_Pos->setValue(5000);
    EXPECT_TRUE(Bold("R_PosLBgn"));
    form_->R_PosEnd->click();
    form_->TB_Pos->setValue(18000);
    EXPECT_FALSE(Bold("R_PosLBgn") || Bold("R_PosLEnd"));
    EXPECT_TRUE(Bold("R_PosEnd"));
    form_->R_PosLBgn->click();
    EXPECT_EQ(Shown(), "0:00.45");
    form_->R_PosEnd->click();
    form_->R_PosLEnd->click();
    form_->TB_Pos->setValue(15000);
    EXPECT_FALSE(Bold("R_PosEnd"));
    form_->R_PosEnd->click();
    EXPECT_EQ(Shown(), "0:00.45");

    const std::vector<uint32_t> heard = HeardFrames(Heard());
    ASSERT_GT(heard.size(), kFrames + 10000 + 5000);
    const std::vector<uint32_t> looped(heard.begin() + kFrames, heard.end());
    EXPECT_EQ(std::vector<uint32_t>(looped.begin(), looped.begin() + 15000),
              Joined(FrameRun(0, 10000), FrameRun(5000, 5000)));
    EXPECT_LT(*std::max_element(looped.begin(), looped.end()), 10000u);
}

TEST_F(PlayTest, KindsTheItemDoesNotOffer) {
    TestMedia media;
    media.frames = 4410;
    media.caps = 0x1F & ~0x02;  // no current position
    const std::string path = folder_ + "/nopos.tpl";
    ASSERT_TRUE(write_test_media(path, media));
    TMainF form(path);
    EXPECT_EQ(form.L_DecTime->text(), "(unsupported)");
    EXPECT_FALSE(form.TB_Pos->isEnabled());
    form.R_PosEnd->click();
    EXPECT_EQ(form.L_DecTime->text(), "0:00.10");
    EXPECT_TRUE(form.TB_Pos->isEnabled());
    form.R_PosCur->click();
    EXPECT_EQ(form.L_DecTime->text(), "(unsupported)");
    EXPECT_FALSE(form.TB_Pos->isEnabled());
}

TEST_F(PlayTest, NextPrevAndEject) {
    const std::string path = Media("three.tpl", 22050, 3);
    const std::string ini = ReadFile(IniPath());
    TMainF form("");
    DropFile(form, path);
    const auto click = [&](int button) { form.PlayCtrl->Button(button)->click(); };
    QStringList expected = LoadLines(path);
    // Each newly opened item adds its texts.
    for (const int row : {1, 2, 0}) {
        click(btNext);
        EXPECT_EQ(form.LB_List->currentRow(), row);
        EXPECT_TRUE(Active(form)) << row;
        expected << "Title" << "Artist";
        EXPECT_EQ(Lines(form.Info), expected) << row;
    }
    click(btPrev);
    EXPECT_EQ(form.LB_List->currentRow(), 2);
    click(btPrev);
    EXPECT_EQ(form.LB_List->currentRow(), 1);
    EXPECT_TRUE(Active(form));

    click(btEject);
    EXPECT_FALSE(Active(form));
    EXPECT_EQ(form.LB_List->count(), 0);
    EXPECT_EQ(Lines(form.Info), QStringList());
    EXPECT_EQ(form.windowTitle(), "VYNPlay V0.47");
    EXPECT_FALSE(form.PlayCtrl->isEnabled());
    EXPECT_FALSE(form.TB_Pos->isEnabled());
    EXPECT_EQ(form.L_Time->text(), "0:00.00");
    EXPECT_EQ(ReadFile(IniPath()), ini);
}

TEST_F(PlayTest, NoDeviceNoPlay) {
    const std::string path = Media("nodevice.tpl", 4410);
    TMainF form("");
    form.CB_Device->addItem("No such output", QByteArray("No such output"));
    form.CB_Device->setCurrentIndex(form.CB_Device->count() - 1);
    emit form.CB_Device->activated(form.CB_Device->count() - 1);
    DropFile(form, path);
    form.PlayCtrl->Button(btPlay)->click();
    EXPECT_EQ(Lines(form.Info), LoadLines(path) + QStringList{"Cannot play. _no"});
    EXPECT_FALSE(Active(form));
}


TEST_F(PlayTest, RecordWritesTheDecodedTrack) {
    const std::string path = Media("dozen.tpl", 4410, 12);
    TMainF form(path);  // plays item 0
    form.LB_List->setCurrentRow(3);
    DecodeDriver driver{form, folder_ + "/out.wav"};
    driver.Start();
    form.PlayCtrl->Button(btRecord)->click();

    EXPECT_FALSE(Active(form)) << "a decode stops playing";
    EXPECT_EQ(driver.proposed.toStdString(), folder_ + "/dozen(03).wav");
    EXPECT_EQ(driver.saveDialogs, 1);
    EXPECT_TRUE(driver.progressSeen);
    EXPECT_EQ(Lines(form.Info).back(), "Save succeed. (^-^)");
    EXPECT_EQ(Lines(form.Info).count("Save succeed. (^-^)"), 1);
    const WaveFile written = ReadWave(driver.target);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.samples, PatternPcm(0, 4410));
    EXPECT_TRUE(form.findChildren<TPrgrsF *>().isEmpty()) << "the progress window goes with the decode";
}

TEST_F(PlayTest, RecordAsksForALengthWhenTheTrackHasNone) {
    TestMedia media;
    media.frames = 44100;
    media.report_length = false;
    const std::string path = folder_ + "/nolength.tpl";
    ASSERT_TRUE(write_test_media(path, media));
    const std::tuple<int, const char *> answers[] = {{100, "Save succeed. (^-^)"}, {0, "Save failed. _no"},
                                                    {-1, "Save failed. _no"}};
    TMainF form("");
    DropFile(form, path);
    for (const auto &[answer, line] : answers) {
        DecodeDriver driver{form, folder_ + "/timed" + std::to_string(answer) + ".wav", answer};
        driver.Start();
        form.PlayCtrl->Button(btRecord)->click();
        EXPECT_EQ(driver.presetShown, "0:0.0") << "nothing played yet";
        EXPECT_EQ(Lines(form.Info).back(), line) << answer;
        if (answer > 0) {
            EXPECT_EQ(ReadWave(driver.target).samples, PatternPcm(0, 4410));
        }
    }
}

TEST_F(PlayTest, CancelInTheProgressWindow) {
    const uint32_t frames = 441000;  // long enough for many progress reports; not played
    TestMedia media;
    media.frames = frames;
    const std::string path = folder_ + "/long.tpl";
    ASSERT_TRUE(write_test_media(path, media));
    TMainF form("");
    DropFile(form, path);
    DecodeDriver driver{form, folder_ + "/cancelled.wav"};
    driver.cancel = true;
    driver.Start();
    form.PlayCtrl->Button(btRecord)->click();

    EXPECT_TRUE(driver.progressSeen);
    EXPECT_EQ(driver.saveDialogs, 1) << "Record during a decode does nothing";
    EXPECT_EQ(Lines(form.Info), LoadLines(path) + QStringList{"Save failed. _no"});
    // What was written before the cancel is a valid, shorter file.
    const WaveFile written = ReadWave(driver.target);
    EXPECT_TRUE(written.ok);
    EXPECT_LT(written.samples.size(), 2u * frames);
    const auto kept = static_cast<uint32_t>(written.samples.size() / 2);
    EXPECT_EQ(written.samples, PatternPcm(0, kept));
}

}  // namespace

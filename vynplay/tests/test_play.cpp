// Loading and playing through the real library with the test decoder
// plug-in, on "Null Output".
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLayout>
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
#include "file_names.h"
#include "item_list.h"
#include "media_files.h"
#include "session.h"
#include "sound/dsound.h"
#include "sound/null_clock.h"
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
    // Made before any window of the test and ended after it.
    HeldClock clock_;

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
    EXPECT_TRUE(PlayToEnd(form));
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

// Extensions that would change the settings file's structure as a key, or
// that the next read would not find: each load uses the default plug-in name
// (a copy of the test plug-in under it, beside the program) and leaves the
// file byte for byte as it was, however often the file is loaded.
TEST_F(PlayTest, ExtensionsTheSettingsFileCannotCarryAreNotWritten) {
    const char *const names[] = {
        "song.a=b", "song.w\n[Evil]\nk", "song.[x]", "song.x]", "song.[x", "song.;x", "song.x\ry",
        "song. x", "song.x\t",
    };
    const std::string before = ReadFile(IniPath()) + "; mine\r\n[Other]\nA=1";
    WriteFile(IniPath(), before);
    TMainF form("");
    for (const char *name : names) {
        const std::string path = Media(name, 4410);
        const std::string extension = vynplay::MediaExtension(path);
        const std::string plugin = vynplay::DefaultPluginName(extension);
        const auto copy = std::filesystem::path(IniPath()).parent_path() / ("vq" + extension + ".so");
        std::filesystem::copy_file(plugin_, copy, std::filesystem::copy_options::overwrite_existing);
        for (int load = 0; load < 3; ++load) {
            DropFile(form, path);
            EXPECT_EQ(ReadFile(IniPath()), before) << name;
            // The memo breaks the name's line where the name does.
            const QString shown = "[DLL] " + QString::fromStdString(plugin).split(QRegularExpression("[\r\n]"))[0];
            EXPECT_TRUE(Lines(form.Info).contains(shown)) << name << ": " << Lines(form.Info).join('|').toStdString();
            EXPECT_EQ(Items(form.LB_List), QStringList{"0 : Title"}) << name;
        }
        std::filesystem::remove(copy);
    }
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

// The longest run of silent frames.
std::size_t LongestSilence(const std::vector<CapturedFrame> &frames) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const CapturedFrame &frame : frames) {
        run = frame.kind == CapturedFrame::Silent ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A window whose output device writes what it plays to a file, on the clock
// the test holds.
class HeardTest : public PlayTest {
protected:
    // Below frame 21845, whose left sample is 0.
    static constexpr uint32_t kFrames = 20000;

    void Open(const std::string &file) {
        capture_ = folder_ + "/capture.wav";
        form_ = OpenCaptured(file, capture_);
    }
    std::vector<CapturedFrame> Heard() {
        form_.reset();
        return HeardIn(capture_);
    }
    std::size_t HeardCount() const { return HeardFrames(HeardSoFar(capture_)).size(); }
    // Plays on until the pattern frames heard number at least `frames`.
    bool PlayUntilHeard(std::size_t frames) {
        return GrantUntil([&] { return HeardCount() >= frames; });
    }
    void Click(int button) { form_->PlayCtrl->Button(button)->click(); }
    bool PlayOut() { return PlayToEnd(*form_); }
    QString Shown() const { return form_->L_DecTime->text(); }
    bool Bold(const char *radio) const { return Control<QRadioButton>(*form_, radio)->font().bold(); }

    std::unique_ptr<TMainF> form_;
    std::string capture_;
};

TEST_F(HeardTest, PlaysTheItemAndEndsByItself) {
    Open(Media("half.tpl", kFrames));
    // While it plays the window follows the position (the held clock keeps
    // it playing until the test plays it out).
    ASSERT_TRUE(WaitFor([&] { return Shown() != "0:00.00"; }));
    ASSERT_TRUE(PlayOut());
    // The window is at rest again, the position as last shown.
    EXPECT_TRUE(form_->TB_BufSize->isEnabled());
    EXPECT_TRUE(form_->L_BufSize->isEnabled());
    EXPECT_NE(Shown(), "0:00.00");
    const auto heard = Heard();
    EXPECT_EQ(HeardFrames(heard), FrameRun(0, kFrames));
    EXPECT_EQ(CountKind(heard, CapturedFrame::Other), 0u);
}

// A slider moved while the item plays reaches the stream through the loop
// thread; the test plays on only once the stream's buffer has it.
TEST_F(HeardTest, LevelMovesReachTheOutputWhilePlaying) {
    struct Case {
        const char *slider;
        int value;
    };
    for (const Case c : {Case{"TB_Vol", 0}, Case{"TB_Pan", -64}, Case{"TB_Pit", 12}}) {
        Open(Media("levels.tpl", kFrames));
        ASSERT_TRUE(PlayUntilHeard(4410)) << c.slider;
        const auto levels = [&] {
            platform::SoundBuffer *buffer = WindowStream(*form_).Buffer();
            int32_t volume = 0, pan = 0;
            uint32_t frequency = 0;
            if (buffer != nullptr) {
                buffer->GetVolume(&volume);
                buffer->GetPan(&pan);
                buffer->GetFrequency(&frequency);
            }
            return std::make_tuple(volume, pan, frequency);
        };
        const auto before = levels();
        Control<QSlider>(*form_, c.slider)->setValue(c.value);
        ASSERT_TRUE(WaitFor([&] { return levels() != before; })) << c.slider;
        ASSERT_TRUE(PlayOut()) << c.slider;
        const auto heard = Heard();
        // Unchanged at first: 0, 1, 2, ... up to the move.
        const std::vector<uint32_t> unchanged = HeardFrames(heard);
        uint32_t moved = 0;
        while (moved < unchanged.size() && unchanged[moved] == moved) ++moved;
        EXPECT_GE(moved, 4410u) << c.slider;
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
            EXPECT_NEAR(static_cast<double>(sounding), moved + (kFrames - moved) / 2.0, 4) << sounding;
        }
    }
}

TEST_F(HeardTest, PauseHoldsThePositionAndPlayResumes) {
    constexpr uint32_t kPausePeriods = 30;
    constexpr int kPauseMs = 300;
    using Clock = std::chrono::steady_clock;
    const auto sinceMs = [](Clock::time_point from) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
    };
    const auto opened = Clock::now();
    Open(Media("pause.tpl", kFrames));
    ASSERT_TRUE(PlayUntilHeard(4410));
    Click(btPause);
    const auto playedBeforeMs = sinceMs(opened);
    // The stream's worker stops the buffer on its next turn.
    ASSERT_TRUE(WaitFor([&] { return WindowStream(*form_).Stopped(); }));
    const std::size_t heardAtPause = HeardCount();
    const QString paused = form_->L_Time->text();
    for (uint32_t period = 0; period < kPausePeriods; ++period) platform::advance_null_clock(1);
    Pump(kPauseMs);
    EXPECT_EQ(HeardCount(), heardAtPause) << "nothing plays while paused";
    EXPECT_EQ(form_->L_Time->text(), paused) << "no time counted while paused";
    EXPECT_TRUE(Active(*form_)) << "a paused stream stays open";

    const auto resumed = Clock::now();
    Click(btPause);
    // The time goes on from the paused value (the held clock keeps the item
    // playing meanwhile).
    ASSERT_TRUE(WaitFor([&] { return LabelMs(form_->L_Time->text()) > LabelMs(paused); }));
    ASSERT_TRUE(PlayOut());
    const QString final = form_->L_Time->text();
    // Time counts only while the item plays: at most the time before the
    // pause and after the resume, as this test measured them; counting the
    // pause would add its 300 ms.
    EXPECT_LE(LabelMs(final), playedBeforeMs + sinceMs(resumed) + 2) << final.toStdString();

    const auto heard = Heard();
    EXPECT_EQ(HeardFrames(heard), FrameRun(0, kFrames)) << "nothing lost or repeated";
    EXPECT_GE(LongestSilence(heard), kPausePeriods * 441) << "the pause is heard";
}

TEST_F(HeardTest, StopThenPlayStartsAgain) {
    Open(Media("stop.tpl", kFrames));
    ASSERT_TRUE(PlayUntilHeard(4410));
    Click(btStop);
    EXPECT_FALSE(Active(*form_));
    const auto first = static_cast<uint32_t>(HeardCount());
    Click(btPlay);
    EXPECT_TRUE(Active(*form_));
    ASSERT_TRUE(PlayOut());
    EXPECT_EQ(HeardFrames(Heard()), Joined(FrameRun(0, first), FrameRun(0, kFrames)));
}

TEST_F(HeardTest, SeekWhilePlayingThenPlay) {
    Open(Media("seek.tpl", kFrames));
    ASSERT_TRUE(PlayUntilHeard(4410));
    // The Current position set on the slider is where Play starts the item.
    form_->TB_Pos->setValue(15000);
    const auto first = static_cast<uint32_t>(HeardCount());
    Click(btPlay);
    ASSERT_TRUE(PlayOut());
    const std::vector<uint32_t> heard = HeardFrames(Heard());
    ASSERT_GT(heard.size(), first);
    const uint32_t from = heard[first];
    // Seconds are kept as 32-bit floats: the frame may come back one lower.
    EXPECT_NEAR(from, 15000, 1);
    EXPECT_EQ(heard, Joined(FrameRun(0, first), FrameRun(from, kFrames - from)));
}

TEST_F(HeardTest, EndPointShownSetAndHeard) {
    Open(Media("end.tpl", kFrames));
    ASSERT_TRUE(PlayOut());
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
    ASSERT_TRUE(PlayOut());
    EXPECT_EQ(HeardFrames(Heard()), Joined(FrameRun(0, kFrames), FrameRun(0, 10000)));
}

TEST_F(HeardTest, LoopRangeSetHeardAndRemoved) {
    Open(Media("loop.tpl", kFrames));
    ASSERT_TRUE(PlayOut());
    form_->R_PosLBgn->click();
    form_->TB_Pos->setValue(5000);
    EXPECT_TRUE(Bold("R_PosLBgn"));
    EXPECT_TRUE(Bold("R_PosLEnd"));
    form_->R_PosLEnd->click();
    form_->TB_Pos->setValue(10000);
    EXPECT_TRUE(Bold("R_PosLBgn") && Bold("R_PosLEnd"));
    EXPECT_FALSE(Bold("R_PosEnd"));

    // Twice round the loop, then Stop.
    Click(btPlay);
    ASSERT_TRUE(PlayUntilHeard(kFrames + 10000 + 2 * 5000));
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
    ASSERT_GE(heard.size(), kFrames + 10000 + 2 * 5000);
    const std::vector<uint32_t> looped(heard.begin() + kFrames, heard.end());
    EXPECT_EQ(std::vector<uint32_t>(looped.begin(), looped.begin() + 20000),
              Joined(Joined(FrameRun(0, 10000), FrameRun(5000, 5000)), FrameRun(5000, 5000)));
    EXPECT_LT(*std::max_element(looped.begin(), looped.end()), 10000u);
}

// The window is fixed in size: a radio button of the position group that
// turns bold takes the room kept for it, also beside the widest time text,
// and the size limits stay one size.
TEST_F(HeardTest, TheWindowKeepsItsSizeWhateverIsBold) {
    TestMedia media;
    media.frames = kFrames;
    media.caps = 0x1F & ~0x02;  // no current position: "(unsupported)"
    const std::string path = folder_ + "/bold.tpl";
    ASSERT_TRUE(write_test_media(path, media));
    Open(path);
    form_->show();
    ASSERT_TRUE(WaitFor([&] { return form_->isVisible(); }));
    ASSERT_TRUE(PlayOut());
    const QSize size = form_->size();
    const auto same = [&](const char *step) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        EXPECT_EQ(form_->size(), size) << step;
        EXPECT_EQ(form_->minimumSize(), size) << step;
        EXPECT_EQ(form_->maximumSize(), size) << step;
        // Nothing clipped, nothing pushed past the group's margin.
        const QRect room = form_->GroupBox1->layout()->contentsRect();
        for (QWidget *control : form_->GroupBox1->findChildren<QWidget *>()) {
            EXPECT_GE(control->width(), control->sizeHint().width())
                << step << " " << control->objectName().toStdString();
            EXPECT_TRUE(room.contains(control->geometry())) << step << " " << control->objectName().toStdString();
        }
    };
    same("at rest");
    form_->R_PosLBgn->click();
    form_->TB_Pos->setValue(5000);
    ASSERT_TRUE(Bold("R_PosLBgn") && Bold("R_PosLEnd"));
    form_->R_PosCur->click();
    ASSERT_EQ(Shown(), "(unsupported)");
    same("loop points bold");
    form_->R_PosEnd->click();
    form_->TB_Pos->setValue(10000);
    ASSERT_TRUE(Bold("R_PosEnd"));
    form_->R_PosCur->click();
    same("end point bold");
    form_->R_PosEnd->click();
    form_->TB_Pos->setValue(0);
    ASSERT_FALSE(Bold("R_PosEnd") || Bold("R_PosLBgn") || Bold("R_PosLEnd"));
    same("nothing bold");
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

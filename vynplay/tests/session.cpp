/*
 * Runs the main window under test control. HeldClock holds the null output's clock for its
 * lifetime, and GrantUntil then plays it one period at a time, processing window events between
 * grants. OpenCaptured sets the capture variable only while the window is built, and HeardIn and
 * HeardSoFar read that capture back through Classify. DecodeDriver polls on a zero-interval timer
 * and answers whichever decode dialog is showing. The clock must be held before the window exists,
 * and the driver must be started before the decode is triggered.
 */
#include "session.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

#include "F_prgrs.h"
#include "F_time.h"
#include "sound/null_clock.h"
#include "transport_bar.h"

namespace {

// Ten minutes of 10 ms periods.
constexpr int kMostPeriods = 60000;

}  // namespace

HeldClock::HeldClock() { platform::hold_null_clock(true); }

HeldClock::~HeldClock() { platform::hold_null_clock(false); }

bool GrantUntil(const std::function<bool()> &condition) {
    // At most 60000 grants. The condition is tested after the events and before each advance, and
    // once more after the last grant.
    for (int period = 0; period < kMostPeriods; ++period) {
        QApplication::processEvents();
        if (condition()) return true;
        platform::advance_null_clock(1);
        // Room for the stream's worker, which refills on its own ticks: a
        // late refill is a gap of silence, never lost or repeated frames.
        QThread::msleep(1);
    }
    return condition();
}

// Reads the state from the device list, which is disabled while a stream is playing or paused.
bool Active(const TMainF &form) { return !form.CB_Device->isEnabled(); }

bool PlayToEnd(const TMainF &form) {
    return GrantUntil([&form] { return !Active(form); });
}

bool WindowStream::Stopped() const { return form_.Api().stream_is_stopped(form_.Stream) != 0; }

platform::SoundBuffer *WindowStream::Buffer() const {
    // Passes the library's untyped buffer pointer back as the platform type.
    return static_cast<platform::SoundBuffer *>(form_.Api().get_buffer(form_.Out, form_.Stream));
}

std::unique_ptr<TMainF> OpenCaptured(const std::string &file, const std::string &capture) {
    // The device reads the variable when it opens, as the window starts.
    setenv("VYNOUT_CAPTURE", capture.c_str(), 1);
    auto form = std::make_unique<TMainF>(file);
    // Removed right away, so windows opened later do not write to this capture.
    unsetenv("VYNOUT_CAPTURE");
    return form;
}

std::vector<CapturedFrame> HeardIn(const std::string &capture) {
    const WaveFile wave = ReadWave(capture);
    // These use EXPECT rather than ASSERT, so the samples are still classified and the test goes
    // on.
    EXPECT_TRUE(wave.ok);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.rate, 44100u);
    return Classify(wave.samples);
}

std::vector<CapturedFrame> HeardSoFar(const std::string &capture) {
    // Skips the header checks, because sizes in a file still being written need not match yet.
    return Classify(ReadWave(capture).samples);
}

void DecodeDriver::Start() {
    QObject::connect(&timer, &QTimer::timeout, [this] { Step(); });
    // A zero interval fires on every pass of the event loop once it is idle.
    timer.start(0);
}

void DecodeDriver::Step() {
    // Each step answers at most one dialog and returns, so the next one is handled on a later
    // tick.
    if (form.F_Save->isVisible()) {
        ++saveDialogs;
        // Takes the name the dialog offered before the target replaces it; it stays empty when
        // nothing was selected.
        proposed = form.F_Save->selectedFiles().value(0);
        // Typed into the name field, as a user does.
        auto *name = form.F_Save->findChild<QLineEdit *>("fileNameEdit");
        if (name != nullptr) {
            name->setText(QString::fromStdString(target));
        } else {
            form.F_Save->selectFile(QString::fromStdString(target));
        }
        static_cast<QDialog *>(form.F_Save)->accept();
        return;
    }
    if (auto *time = qobject_cast<TTimeF *>(QApplication::activeModalWidget())) {
        presetShown = time->E_TimeM->text() + ":" + time->E_TimeS->text() + "." + time->E_TimeU->text();
        // A negative answer cancels; any other value is preset in milliseconds and confirmed with
        // OK.
        if (timeAnswerMs < 0) {
            time->B_Cancel->click();
        } else {
            time->Preset(static_cast<uint32_t>(timeAnswerMs));
            time->B_OK->click();
        }
        return;
    }
    for (auto *progress : form.findChildren<TPrgrsF *>()) {
        // progressSeen limits this to the first visible progress window for the driver's whole
        // life.
        if (!progress->isVisible() || progressSeen) continue;
        progressSeen = true;
        form.PlayCtrl->Button(btRecord)->click();  // busy: does nothing
        if (cancel) progress->B_Cancel->click();
    }
}

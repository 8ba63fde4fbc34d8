#include "session.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

#include "F_prgrs.h"
#include "F_time.h"
#include "transport_bar.h"

bool Active(const TMainF &form) { return !form.CB_Device->isEnabled(); }

std::unique_ptr<TMainF> OpenCaptured(const std::string &file, const std::string &capture) {
    // The device reads the variable when it opens, as the window starts.
    setenv("VYNOUT_CAPTURE", capture.c_str(), 1);
    auto form = std::make_unique<TMainF>(file);
    unsetenv("VYNOUT_CAPTURE");
    return form;
}

std::vector<CapturedFrame> HeardIn(const std::string &capture) {
    const WaveFile wave = ReadWave(capture);
    EXPECT_TRUE(wave.ok);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.rate, 44100u);
    return Classify(wave.samples);
}

void DecodeDriver::Start() {
    QObject::connect(&timer, &QTimer::timeout, [this] { Step(); });
    timer.start(0);
}

void DecodeDriver::Step() {
    if (form.F_Save->isVisible()) {
        ++saveDialogs;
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
        if (timeAnswerMs < 0) {
            time->B_Cancel->click();
        } else {
            time->Preset(static_cast<uint32_t>(timeAnswerMs));
            time->B_OK->click();
        }
        return;
    }
    for (auto *progress : form.findChildren<TPrgrsF *>()) {
        if (!progress->isVisible() || progressSeen) continue;
        progressSeen = true;
        form.PlayCtrl->Button(btRecord)->click();  // busy: does nothing
        if (cancel) progress->B_Cancel->click();
    }
}

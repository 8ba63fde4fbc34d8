// Sessions of the main window for the tests that play and decode: a window
// whose output device writes what it plays to a file, and a driver for the
// dialogs of a decode to a file.
#pragma once

#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "F_main.h"
#include "media_files.h"

// A stream is active (playing or paused) while the device list is disabled.
bool Active(const TMainF &form);

// A window (started with the file, "" for none) whose "Null Output" device
// writes everything it plays to the capture file.
std::unique_ptr<TMainF> OpenCaptured(const std::string &file, const std::string &capture);
// What the device of a closed window played.
std::vector<CapturedFrame> HeardIn(const std::string &capture);

// Drives the dialogs of a decode: the save dialog gets the target (and
// reports the name it proposed), the time dialog the answer, the progress
// window a second Record press and Cancel when asked for.
struct DecodeDriver {
    DecodeDriver(TMainF &window, std::string file, int answerMs = -1)
        : form(window), target(std::move(file)), timeAnswerMs(answerMs) {}

    TMainF &form;
    std::string target;
    int timeAnswerMs;  // -1: Cancel
    bool cancel = false;

    QString proposed;
    QString presetShown;
    int saveDialogs = 0;
    bool progressSeen = false;
    QTimer timer;  // looks at every turn of the event loop, while the driver lives

    // From now on, until the driver ends.
    void Start();

private:
    void Step();
};

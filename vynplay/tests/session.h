// Sessions of the main window for the tests that play and decode: the
// output device's clock in the test's hand, a window whose device writes what
// it plays to a file, a look at the window's stream, and a driver for the
// dialogs of a decode to a file.
#pragma once

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "F_main.h"
#include "media_files.h"

namespace platform {
class SoundBuffer;
}

// While it lives, the "Null Output" devices opened from then on play only the
// periods the test grants (GrantUntil, PlayToEnd), so what they play never
// depends on how the machine schedules the window's and the library's
// threads. Made before the window, ended after it.
class HeldClock {
public:
    HeldClock();
    ~HeldClock();
    HeldClock(const HeldClock &) = delete;
    HeldClock &operator=(const HeldClock &) = delete;
};

// Grants the held devices one period (10 ms) at a time, running the window's
// events between the grants, until the condition holds; false when it still
// does not after ten minutes of output.
bool GrantUntil(const std::function<bool()> &condition);

// A stream is active (playing or paused) while the device list is disabled.
bool Active(const TMainF &form);
// Plays on until the window has ended play by itself.
bool PlayToEnd(const TMainF &form);

// The window's stream as the library shows it.
class WindowStream {
public:
    explicit WindowStream(const TMainF &form) : form_(form) {}
    // The stream's worker has stopped it (or nothing was started).
    bool Stopped() const;
    // The output buffer it plays through; null while no item is open.
    platform::SoundBuffer *Buffer() const;

private:
    const TMainF &form_;
};

// A window (started with the file, "" for none) whose "Null Output" device
// writes everything it plays to the capture file.
std::unique_ptr<TMainF> OpenCaptured(const std::string &file, const std::string &capture);
// What the device of a closed window played.
std::vector<CapturedFrame> HeardIn(const std::string &capture);
// What the device has played so far, read while it plays.
std::vector<CapturedFrame> HeardSoFar(const std::string &capture);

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

// Helpers for the tests that drive the real main window offscreen.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

// Readable failure messages for texts and lines.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

class QListWidget;
class QPlainTextEdit;
class QUrl;

// The lines of the memo ([] when it is empty).
QStringList Lines(const QPlainTextEdit *memo);
// The lines of the list box.
QStringList Items(const QListWidget *list);
// The settings file of the program running the tests.
std::string IniPath();
// A folder for the test's own files, emptied on each call.
std::string ScratchFolder();
// Writes a text file.
void WriteFile(const std::string &path, const std::string &content);
// Reads a text file ("" when missing).
std::string ReadFile(const std::string &path);
// Drags the URLs onto the window and drops them there, as the desktop does.
void DropUrls(QWidget &form, const QList<QUrl> &urls);
// The same with one local file.
void DropFile(QWidget &form, const std::string &path);
// Clicks the list's row with the left button and the modifiers, as the user
// does; a row past the last item clicks the empty space below the items.
void ClickRow(QListWidget &list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Presses the key with the modifiers on the widget.
void PressKey(QWidget &widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Runs the event loop until the condition holds or about ten seconds passed.
bool WaitFor(const std::function<bool()> &condition);

// Runs the event loop for the given time.
void Pump(int milliseconds);
// Calls the step from the event loop every few milliseconds (also inside
// modal dialogs) until it returns true.
void Poll(std::function<bool()> step);

// The named control of the window, of the given kind; fails the test when it
// is missing.
template <typename Widget>
Widget *Control(const QWidget &form, const char *name) {
    auto *widget = form.findChild<Widget *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

/*
 * Helpers for the window tests that read widget contents, prepare files beside the program and
 * feed the widgets synthetic drops, clicks and key presses through QApplication::sendEvent, which
 * delivers each event before returning. WaitFor and Pump keep the event loop turning from the
 * test's own code. Poll instead puts its step on a timer, so the step still runs while a modal
 * dialog's nested loop has control. main builds the application object before any test runs,
 * because every helper needs it.
 */
#include "window_support.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QUrl>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "system/paths.h"

QStringList Lines(const QPlainTextEdit *memo) {
    const QString text = memo->toPlainText();
    // Splitting an empty text would give one empty line, so an empty memo is answered with an
    // empty list instead.
    if (text.isEmpty()) return {};
    return text.split('\n');
}

QStringList Items(const QListWidget *list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items.append(list->item(i)->text());
    return items;
}

std::string IniPath() { return platform::program_folder() + "/vynplay.ini"; }

std::string ScratchFolder() {
    const auto folder = std::filesystem::path(platform::program_folder()) / "scratch";
    // Removing first makes each call drop whatever an earlier test left there; a missing folder is
    // simply created.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

void WriteFile(const std::string &path, const std::string &content) {
    // The temporary stream closes at the end of this statement, so the whole file is on disk when
    // the call returns.
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void DropUrls(QWidget &form, const QList<QUrl> &urls) {
    QMimeData data;
    data.setUrls(urls);
    // A drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
}

void DropFile(QWidget &form, const std::string &path) {
    DropUrls(form, {QUrl::fromLocalFile(QString::fromStdString(path))});
}

void ClickRow(QListWidget &list, int row, Qt::KeyboardModifiers modifiers) {
    QPoint at;
    // Clicks the centre of an existing row; otherwise it uses a point two pixels above the
    // viewport's bottom, which is empty only while the items do not reach that far.
    if (row < list.count()) {
        at = list.visualItemRect(list.item(row)).center();
    } else {
        at = QPoint(list.viewport()->width() / 2, list.viewport()->height() - 2);
    }
    QWidget *viewport = list.viewport();
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    // The press names the left button as both the cause and the held button; the release names it
    // as the cause with no button still held.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                      modifiers);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                        modifiers);
    QApplication::sendEvent(viewport, &release);
}

void PressKey(QWidget &widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Only Space carries its character, for widgets that read the event's text rather than its
    // key.
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&widget, &release);
}

bool WaitFor(const std::function<bool()> &condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        // The condition is always tested before the deadline, so a condition that already holds
        // returns true at once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void Pump(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

void Poll(std::function<bool()> step) {
    auto *timer = new QTimer(QApplication::instance());
    // The timer belongs to the application, so a step that never succeeds is freed at exit;
    // deleteLater is needed because the timer is still inside its own timeout slot.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step)] {
        if (!step()) return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start(5);
}

int main(int argc, char **argv) {
    // QApplication removes the arguments it knows from argv and lowers argc before Google Test
    // parses the rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Each death test re-runs the test binary instead of forking the running Qt process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}

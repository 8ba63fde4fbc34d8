// The player's entry: the application, the main window, the event loop.
#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "F_main.h"

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    try {
        // The application has taken its own options out of argv: the first
        // argument left, byte for byte, is the media file.
        const std::string file = argc > 1 ? argv[1] : "";
        TMainF mainForm(file);
        mainForm.show();
        QApplication::exec();
    } catch (const std::exception &error) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), error.what());
    }
    return 0;
}

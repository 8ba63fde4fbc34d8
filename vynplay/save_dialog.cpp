#include "save_dialog.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace {

// Write-protected: this user may not write it, or it carries no write
// permission at all (which marks it read-only also for the superuser).
bool WriteProtected(const QFileInfo &info) {
    constexpr QFile::Permissions kAnyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !info.isWritable() || !(info.permissions() & kAnyWrite);
}

}  // namespace

SaveDialog::SaveDialog(QWidget *parent, const QString &caption, const QString &folder)
    : QFileDialog(parent, caption, folder) {
    // The toolkit's own dialog: the same on every desktop.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setViewMode(QFileDialog::Detail);
    setSizeGripEnabled(true);
    // The entries of a folder arrive after it is shown.
    if (auto *model = findChild<QFileSystemModel *>()) {
        connect(model, &QFileSystemModel::directoryLoaded, this, [this] {
            if (isVisible()) FitColumnsAndSideBar();
        });
    }
}

void SaveDialog::accept() {
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    const QFileInfo target(files.front());
    // A folder typed as the name is opened by the dialog itself.
    if (!target.isDir()) {
        const QFileInfo folder(target.absolutePath());
        if (!folder.isDir()) {
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1\nDirectory not found.\nPlease verify the "
                                                 "correct directory name was given.")
                                     .arg(folder.filePath()));
            return;
        }
        const QFileInfo &written = target.exists() ? target : folder;
        if (WriteProtected(written)) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("%1 is write protected.\nPlease choose another name.")
                                     .arg(written.filePath()));
            return;
        }
    }
    QFileDialog::accept();
}

void SaveDialog::showEvent(QShowEvent *event) {
    QFileDialog::showEvent(event);
    FitColumnsAndSideBar();
}

void SaveDialog::FitColumnsAndSideBar() {
    auto *files = findChild<QTreeView *>("treeView");
    auto *places = findChild<QListView *>("sidebar");
    auto *splitter = findChild<QSplitter *>("splitter");
    if (files == nullptr || places == nullptr || splitter == nullptr || splitter->count() != 2) return;

    // Every column as wide as its title and the entries shown, whatever width
    // the toolkit kept from an earlier use; only a name longer than half the
    // screen is elided.
    const int room = screen()->availableGeometry().width();
    QHeaderView *header = files->header();
    int columns = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const int entries = static_cast<QAbstractItemView *>(files)->sizeHintForColumn(i);
        const int shown = i == 0 ? std::min(entries, room / 2) : entries;
        header->resizeSection(i, std::max({header->sectionSize(i), header->sectionSizeHint(i), shown}));
        columns += header->sectionSize(i);
    }
    const int filesShort = std::max(
        0, columns + files->verticalScrollBar()->sizeHint().width() - files->viewport()->width());
    const int placesWidth = places->sizeHintForColumn(0) + 2 * places->frameWidth();
    const int placesShort = std::max(0, placesWidth - places->width());

    const QList<int> sizes = splitter->sizes();
    resize(std::min(width() + filesShort + placesShort, std::max(room, width())), height());
    splitter->setSizes({sizes[0] + placesShort, sizes[1] + filesShort});
}

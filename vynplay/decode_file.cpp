// Decoding the selected track into a RIFF WAVE file: the target name, the
// save dialog, the progress window, and the two callbacks through which the
// library asks for a length and reports progress.
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>

#include <cstdio>

#include "F_main.h"
#include "F_prgrs.h"
#include "F_time.h"
#include "file_names.h"
#include "item_list.h"

namespace {

int IndexDigits(int count) {
    if (count < 10) return 1;
    if (count < 100) return 2;
    if (count < 1000) return 3;
    if (count < 10000) return 4;
    return 5;
}

// "name(index).wav", the index with leading zeros to the digits the list's
// length needs.
std::string TargetName(const std::string &mediaFile, int index, int count) {
    const std::string base = vynplay::BaseName(mediaFile);
    std::string name(base.size() + 32, '\0');
    const int length = std::snprintf(name.data(), name.size(), "%s(%0*d).wav", base.c_str(),
                                     IndexDigits(count), index);
    name.resize(static_cast<std::size_t>(std::max(length, 0)));
    return name;
}

// Clears the busy state on every way out.
class BusyScope {
public:
    explicit BusyScope(bool &busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &busy_;
};

}  // namespace

void TMainF::DecodeToFile() {
    // Progress reports run the event loop, so Record stays clickable.
    if (Decoding) return;
    BusyScope busy(Decoding);
    const int count = LB_List->count();
    StopLocked();
    const int index = LB_List->SelectedIndex();
    const std::string folder = vynplay::FolderOf(FileName);
    F_Save->setDirectory(QFile::decodeName(QByteArray::fromStdString(folder.empty() ? "." : folder)));
    F_Save->selectFile(QFile::decodeName(QByteArray::fromStdString(TargetName(FileName, index, count))));
    if (F_Save->exec() != QDialog::Accepted || F_Save->selectedFiles().isEmpty()) return;
    const std::string target = QFile::encodeName(F_Save->selectedFiles().front()).toStdString();

    // The library reads the names during the whole decode, while the window
    // may load or eject another file: it gets copies that stay put.
    const std::string file = FileName;
    const std::string plugin = PlugName;
    ProgressForm = ShowProgress();
    const uint32_t result = Api().decode_to_wave(Out, file.c_str(), plugin.c_str(), index, Switches, 1,
                                                 target.c_str(), AskLengthProc, ProgressProc);
    AddLine(Info, result == 0 ? "Save succeed. (^-^)" : "Save failed. _no");
    delete ProgressForm;
    ProgressForm = nullptr;
}

TPrgrsF *TMainF::ShowProgress() {
    auto *progress = new TPrgrsF(this);
    progress->show();
    return progress;
}

uint32_t VYN_STDCALL TMainF::AskLengthProc(void *user) {
    auto *form = static_cast<TMainF *>(user);
    return form->AskLength(form->ElapsedMs);
}

uint32_t TMainF::AskLength(uint32_t presetMs) {
    TTimeF dialog(this);
    dialog.Preset(presetMs);
    dialog.exec();
    return dialog.Cancelled() ? 0 : dialog.Milliseconds();
}

int32_t VYN_STDCALL TMainF::ProgressProc(void *user, uint32_t done, uint32_t total) {
    QCoreApplication::processEvents();
    auto *form = static_cast<TMainF *>(user);
    if (form->ProgressForm == nullptr) return 0;
    form->ProgressForm->Report(done, total);
    return form->ProgressForm->CancelRequested() ? 1 : 0;
}

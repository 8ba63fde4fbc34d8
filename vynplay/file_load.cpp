// Loading a media file (from the command line or dropped on the window): the
// plug-in name from the settings file, the item list with titles, the Info
// lines; and clearing the window again.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QUrl>

#include "F_main.h"
#include "decode_text.h"
#include "item_list.h"
#include "file_names.h"
#include "profile.h"
#include "transport_bar.h"

namespace {

constexpr const char *kPluginSection = "Plug";

// The value read is written back at once, so that the settings file always
// names the plug-in that was used, the default included.
std::string ReadIniString(const char *section, const std::string &key, const std::string &file,
                          const std::string &fallback) {
    std::string value = vynplay::ReadProfileString(file, section, key, fallback);
    vynplay::WriteProfileString(file, section, key, value);
    return value;
}

}  // namespace

int32_t TMainF::FillList(QListWidget *list, vyn_instance *out, const std::string &file,
                         std::string &plugName, const std::string &iniName) {
    const std::string extension = vynplay::MediaExtension(file);
    plugName = ReadIniString(kPluginSection, vynplay::PluginKey(extension), iniName,
                             vynplay::DefaultPluginName(extension));
    const vyn_api &api = *vyn_api_of(out);
    const uint32_t count = api.file_track_count(out, file.c_str(), plugName.c_str());
    if (count == 0) return 1;
    for (uint32_t i = 0; i < count; ++i) {
        ItemText.clear();
        api.file_enum_texts(out, file.c_str(), plugName.c_str(), i, qv_text_title, ItemTextProc);
        list->addItem(QString("%1 : %2").arg(i).arg(ItemText));
    }
    QSignalBlocker quiet(list);
    list->setCurrentRow(0);
    return 0;
}

int32_t VYN_STDCALL TMainF::ItemTextProc(void *user, const char *text, const char *lang,
                                         const char *cset) {
    auto *form = static_cast<TMainF *>(user);
    DecodeText(text, cset, lang, &form->ItemText, AssignTextProc, nullptr, nullptr);
    return 1;
}

// When an item reports several titles, the last one stays.
void TMainF::AssignTextProc(void *out_user, const char16_t *text, int32_t) {
    *static_cast<QString *>(out_user) = QString::fromUtf16(text);
}

void TMainF::LoadFile() {
    ClearFile();
    if (FileName.empty()) return;
    if (FillList(LB_List, Out, FileName, PlugName, IniName) != 0) {
        AddLine(Info, "DLL File cannot open. _no");
        return;
    }
    Pos.ListIndex = -1;
    LB_ListClick();
    AddLine(Info, "[File] " + QString::fromLocal8Bit(FileName));
    AddLine(Info, "[DLL] " + QString::fromLocal8Bit(PlugName));
    const uint32_t length = Api().plugin_credit(Out, PlugName.c_str(), nullptr, 0);
    if (length != 0) {
        std::string credit(static_cast<std::size_t>(length) + 1, '\0');
        Api().plugin_credit(Out, PlugName.c_str(), credit.data(), length + 1);
        AddLine(Info, QString::fromLocal8Bit(credit.c_str()));
        AddLine(Info, "");
    }
    setWindowTitle(QString::fromLocal8Bit(FileName));
    PlayCtrl->setEnabled(true);
    PlayCtrl->update();
}

void TMainF::LoadLocked() {
    PlayerLockScope lock(*this);
    LoadFile();
}

void TMainF::ClearFile() {
    StopStream();
    Pos.OpenedIndex = -1;
    ElapsedMs = 0;
    L_Time->setText("0:00.00");
    setWindowTitle(kCaption);
    {
        QSignalBlocker quiet(LB_List);
        LB_List->clear();
    }
    Info->clear();
    PlayCtrl->setEnabled(false);
    PlayCtrl->update();
    SetBarEnabled(TB_Pos, Pos.BarEnabled, false);
    for (QRadioButton *button : {R_PosEnd, R_PosLBgn, R_PosLEnd}) SetBold(button, false);
}

void TMainF::EjectLocked() {
    PlayerLockScope lock(*this);
    ClearFile();
    for (float &seconds : Pos.Secs) seconds = 0;
}

// One local file dropped on the window is loaded (not played); a drop of
// several files is ignored.
bool TMainF::WinMsgMessage(const QList<QUrl> &urls) {
    if (urls.size() != 1 || !urls.front().isLocalFile()) return false;
    FileName = QFile::encodeName(urls.front().toLocalFile()).toStdString();
    LoadLocked();
    return true;
}

void TMainF::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainF::dropEvent(QDropEvent *event) {
    if (WinMsgMessage(event->mimeData()->urls())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TMainF::AddLine(QPlainTextEdit *lines, const QString &text) { lines->appendPlainText(text); }

// Playing the selected item: the transport buttons, start, pause and stop,
// the item's texts in Info, and the handlers of the item list, the level and
// buffer sliders and the switch list.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <climits>

#include "F_main.h"
#include "check_list.h"
#include "decode_text.h"
#include "item_list.h"
#include "system/clock.h"
#include "time_text.h"
#include "transport_bar.h"

namespace {

int ClampToInt(double value) {
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

struct BarSteps {
    uint32_t frequency;
    uint32_t page;
    uint32_t line;
};

// Tick spacing and steps of the position bar by the item's length in seconds
// and its rate in frames per second.
BarSteps PositionBarSteps(float seconds, uint32_t rate) {
    if (seconds > 60) return {5 * rate, 5 * rate, rate};
    if (seconds > 10) return {rate, rate, rate / 4};
    if (seconds > 5) return {rate / 2, rate / 2, rate / 8};
    return {rate / 10, rate / 10, rate / 100};
}

}  // namespace

void TMainF::SetBarEnabled(QSlider *bar, uint8_t &flag, bool enable) {
    if (flag == 1 && !enable) {
        flag = 0;
        bar->setEnabled(false);
    } else if (flag == 0 && enable) {
        flag = 1;
        bar->setEnabled(true);
    }
}

void TMainF::StopStream() {
    if (Stream != nullptr) {
        Api().stream_stop(Stream);
        Api().stream_close(Stream);
    }
    Pos.Active = 0;
    Paused = 0;
    Playing = 0;
    CB_Device->setEnabled(true);
    TB_BufSize->setEnabled(true);
    L_BufSize->setEnabled(true);
}

void TMainF::StopLocked() {
    PlayerLockScope lock(*this);
    StopStream();
    Pos.Secs[0] = 0;
}

void TMainF::TogglePause() {
    if (Pos.Active == 0) return;
    if (Paused == 1) {
        Paused = 0;
        Playing = 1;
        LastTick = platform::tick_count();
        Api().stream_play(Stream);
    } else {
        // The stream stays open; the loop thread leaves a paused stream alone.
        Paused = 1;
        Playing = 0;
        Api().stream_stop(Stream);
    }
}

void TMainF::PauseLocked() {
    PlayerLockScope lock(*this);
    TogglePause();
}

// Takes the probed item's description into the window: its length, end
// point, loop range and the position bar's range and steps.
void TMainF::SetUpItem() {
    const qv_info &info = StreamInfo;
    const float seconds = static_cast<float>(static_cast<double>(info.length) / info.rate);
    const bool loop = info.loop_end != 0;
    LoopBegin = loop ? info.loop_begin : info.length;
    LoopEnd = loop ? info.loop_end : info.length;
    EndPos = info.length;
    Pos.Secs[0] = 0;
    Pos.Secs[1] = seconds;
    Pos.Secs[2] = loop ? static_cast<float>(static_cast<double>(info.loop_begin) / info.rate) : seconds;
    Pos.Secs[3] = loop ? static_cast<float>(static_cast<double>(info.loop_end) / info.rate) : seconds;
    Pos.Rate = info.rate;

    ++Pos.Updating;
    TB_Pos->setValue(0);
    TB_Pos->setMaximum(1);
    if (LoopBegin < LoopEnd) {
        SetBold(R_PosLBgn, true);
        SetBold(R_PosLEnd, true);
    }
    const BarSteps steps = PositionBarSteps(seconds, info.rate);
    TB_Pos->setTickInterval(ClampToInt(steps.frequency));
    TB_Pos->setPageStep(ClampToInt(steps.page));
    TB_Pos->setSingleStep(ClampToInt(steps.line));
    TB_Pos->setMaximum(ClampToInt(info.length));
    SetBarEnabled(TB_Pos, Pos.BarEnabled, true);
    --Pos.Updating;
    ShowPosition(Pos, StreamInfo);
}

// An item that reports no length (a compressed WAVE whose "fact" says 0):
// nothing of it can be shown or set in the position group, and it plays whole.
void TMainF::SetUpUnmeasuredItem() {
    LoopBegin = LoopEnd = EndPos = 0;
    for (float &seconds : Pos.Secs) seconds = 0;
    Pos.Rate = StreamInfo.rate;
    ++Pos.Updating;
    TB_Pos->setValue(0);
    TB_Pos->setMaximum(1);
    --Pos.Updating;
    for (QRadioButton *button : {R_PosEnd, R_PosLBgn, R_PosLEnd}) SetBold(button, false);
    ShowPosition(Pos, StreamInfo);
}

void TMainF::PlaySelected() {
    const int32_t index = LB_List->SelectedIndex();
    const vyn_api &api = Api();
    StopStream();
    if (index == Pos.OpenedIndex) {
        // The stream is closed: it keeps the position for the open below.
        api.stream_seek_sec(Stream, Pos.Secs[0]);
    } else {
        const vyn_hresult probed =
            api.stream_probe(Stream, FileName.c_str(), PlugName.c_str(), BufferMs, index, Switches,
                             &StreamInfo, sizeof StreamInfo);
        if (probed != 0) {
            // Nothing is known of the item: it gets the window's range.
            if (LoopBegin < LoopEnd) {
                api.stream_set_loop(Stream, LoopBegin, LoopEnd);
            } else {
                api.stream_set_end(Stream, EndPos);
            }
        } else if (StreamInfo.rate != 0 && StreamInfo.length != 0) {
            SetUpItem();
        } else {
            // Another item's end point would end this one at its start.
            SetUpUnmeasuredItem();
        }
    }
    if (api.stream_open(Stream, FileName.c_str(), PlugName.c_str(), BufferMs, index, Switches) != 0) {
        AddLine(Info, "Cannot play. _no");
        return;
    }
    if (index != Pos.OpenedIndex) {
        InfoLines = Info;
        api.file_enum_texts(Out, FileName.c_str(), PlugName.c_str(), index, 0, InfoTextProc);
        Pos.OpenedIndex = index;
    }
    api.stream_volume(Stream, TB_Vol->value() << 7);
    api.stream_pan(Stream, TB_Pan->value() << 8);
    api.stream_pitch(Stream, TB_Pit->value() << 8);
    api.stream_play(Stream);

    Pos.Active = 1;
    ElapsedMs = 0;
    L_Time->setText("0:00.00");
    Playing = 1;
    LastTick = platform::tick_count();
    CB_Device->setEnabled(false);
    TB_BufSize->setEnabled(false);
    L_BufSize->setEnabled(false);
}

void TMainF::PlayLocked() {
    PlayerLockScope lock(*this);
    PlaySelected();
}

int32_t VYN_STDCALL TMainF::InfoTextProc(void *user, const char *text, const char *lang,
                                         const char *cset) {
    auto *form = static_cast<TMainF *>(user);
    DecodeText(text, cset, lang, form->InfoLines, AddTextProc, nullptr, nullptr);
    return 1;
}

void TMainF::AddTextProc(void *out_user, const char16_t *text, int32_t) {
    AddLine(static_cast<QPlainTextEdit *>(out_user), QString::fromUtf16(text));
}

void TMainF::PlayCtrlClick(int button) {
    const int count = LB_List->count();
    const int selected = LB_List->SelectedIndex();
    switch (button) {
    case btPlay:
        PlayLocked();
        break;
    case btPause:
        PauseLocked();
        break;
    case btStop:
        StopLocked();
        break;
    case btNext:
    case btPrev:
        if (count >= 2) {
            // A selection made here is not a click on the list.
            QSignalBlocker quiet(LB_List);
            LB_List->setCurrentRow(button == btNext ? (selected + 1) % count
                                                    : (count + selected - 1) % count);
        }
        PlayLocked();
        break;
    case btRecord:
        DecodeToFile();
        break;
    case btEject:
        EjectLocked();
        FileName.clear();
        break;
    default:
        break;
    }
}

void TMainF::LB_ListClick() {
    const int32_t index = LB_List->SelectedIndex();
    if (index >= 0 && index != Pos.ListIndex) Pos.ListIndex = index;
}

void TMainF::TB_VolChange() {
    VolBar = TB_Vol->value();
    L_Vol->setNum(TB_Vol->value());
}

void TMainF::TB_PanChange() {
    PanBar = TB_Pan->value();
    L_Pan->setNum(TB_Pan->value());
}

void TMainF::TB_PitChange() {
    PitBar = TB_Pit->value();
    L_Pit->setNum(TB_Pit->value());
}

void TMainF::TB_BufSizeChange() {
    const int32_t position = TB_BufSize->value();
    BufferMs = position * 10;
    L_BufSize->setText(QString::fromStdString(vynplay::BufferText(position)));
}

// Every change of a check mark rebuilds the mask from all 32 marks.
void TMainF::CL_swClick() {
    uint32_t mask = 0;
    for (int i = 0; i < kSwitchCount && i < CL_sw->count(); ++i) {
        if (CL_sw->item(i)->checkState() == Qt::Checked) mask |= 1u << i;
    }
    Switches = mask;
    PlayerLockScope lock(*this);
    if (Pos.Active == 1) Api().stream_switch(Stream, mask);
}

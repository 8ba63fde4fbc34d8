// The position group: one slider and one time label for whichever of the
// current position, the end point, the loop begin and the loop end is
// selected; moves of the slider set the end point or the loop range.
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <climits>
#include <cmath>

#include "F_main.h"
#include "time_text.h"

namespace {

// The values index Pos.Secs through Pos.Sel, and PosSupported uses them to pick which capability
// bit to test.
enum PosKind : int8_t { kCurrent = 0, kEnd = 1, kLoopBegin = 2, kLoopEnd = 3 };

// Divides in double and only then narrows to float, so 441000 frames at 44100 gives exactly 10.0;
// callers check for a zero rate before they call.
float SecondsOf(uint32_t frames, uint32_t rate) {
    return static_cast<float>(static_cast<double>(frames) / rate);
}

}  // namespace

void TMainF::SetBold(QWidget *widget, bool bold) {
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
}

// Gives 1 or 0. Every kind counts as unsupported while the item has no length, and so does any
// kind outside the four.
int32_t TMainF::PosSupported(const qv_info &info, int32_t kind) {
    if (info.length == 0) return 0;
    switch (kind) {
    case kCurrent:
        return (info.caps & qv_cap_getpos) != 0;
    case kEnd:
        return (info.caps & qv_cap_setend) != 0;
    case kLoopBegin:
    case kLoopEnd:
        return (info.caps & qv_cap_setloop) != 0;
    default:
        return 0;
    }
}

// Nothing changes while ListIndex is negative. Seconds become slider frames at info.rate and are
// truncated, so 1.5 s at 44100 gives 66150, then clamped into the int range the slider takes.
void TMainF::ShowPosition(PosView &pos, const qv_info &info) {
    if (pos.ListIndex < 0) return;
    const float seconds = pos.Secs[pos.Sel];
    const double frames = std::trunc(static_cast<double>(seconds) * info.rate);
    // Returns before setValue, so a disabled bar keeps its last value.
    if (PosSupported(info, pos.Sel) == 0) {
        pos.Label->setText("(unsupported)");
        SetBarEnabled(pos.Bar, pos.BarEnabled, false);
        return;
    }
    pos.Label->setText(QString::fromStdString(vynplay::PositionText(seconds)));
    // TB_PosChange returns at once while Updating is nonzero, so a change that reaches it from
    // this setValue is not taken as a user move.
    ++pos.Updating;
    pos.Bar->setValue(static_cast<int>(std::clamp(frames, 0.0, static_cast<double>(INT_MAX))));
    --pos.Updating;
    SetBarEnabled(pos.Bar, pos.BarEnabled, true);
}

// Updating stays raised across the whole redraw for the new kind, not only around setValue.
void TMainF::SelectPosKind(int8_t kind) {
    Pos.Sel = kind;
    ++Pos.Updating;
    ShowPosition(Pos, StreamInfo);
    --Pos.Updating;
}

void TMainF::TB_PosChange() {
    if (Pos.Updating != 0) return;
    // Guards the divisions below against zero rates and ignores moves on an item with no length.
    if (Pos.Rate == 0 || StreamInfo.rate == 0 || StreamInfo.length == 0) return;
    ++Pos.Updating;
    const uint32_t position = static_cast<uint32_t>(TB_Pos->value());
    const uint32_t length = StreamInfo.length;
    const float itemSeconds = SecondsOf(length, StreamInfo.rate);
    Pos.Secs[Pos.Sel] = static_cast<float>(static_cast<double>(position) / Pos.Rate);
    ShowPosition(Pos, StreamInfo);
    const vyn_api &api = Api();
    switch (Pos.Sel) {
    case kEnd:
        // An end point removes the loop range.
        LoopBegin = LoopEnd = length;
        // Both loop points show the item's end, so selecting them later reads the full length.
        Pos.Secs[kLoopBegin] = Pos.Secs[kLoopEnd] = itemSeconds;
        EndPos = position;
        api.stream_set_loop(Stream, 0, 0);
        api.stream_set_end(Stream, EndPos);
        SetBold(R_PosLBgn, false);
        SetBold(R_PosLEnd, false);
        // End is bold only when it cuts the item short: with a maximum of 441000, an EndPos of
        // 441000 or 0 stays plain.
        SetBold(R_PosEnd, EndPos != 0 && static_cast<int>(EndPos) < TB_Pos->maximum());
        break;
    case kLoopBegin:
    case kLoopEnd:
        // A loop point removes the end point.
        EndPos = length;
        Pos.Secs[kEnd] = itemSeconds;
        (Pos.Sel == kLoopBegin ? LoopBegin : LoopEnd) = position;
        // Zero is passed for the end, just as the end case passes 0, 0 for the loop.
        api.stream_set_end(Stream, 0);
        api.stream_set_loop(Stream, LoopBegin, LoopEnd);
        SetBold(R_PosEnd, false);
        // Both loop buttons are bold only for a non-empty range; begin 1000 with end 1000 leaves
        // them plain.
        SetBold(R_PosLBgn, LoopBegin < LoopEnd);
        SetBold(R_PosLEnd, LoopBegin < LoopEnd);
        break;
    default:
        break;
    }
    --Pos.Updating;
}

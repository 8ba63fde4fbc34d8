// The loop thread keeps the playing item and the window in step: each turn it
// resends the three levels, notes when the stream has stopped by itself and
// counts the play time. It touches no control; what the window must show is
// done by LoopNotify on the window thread, posted one notification at a time.
#include <QLabel>

#include "F_main.h"
#include "system/clock.h"
#include "system/semaphore.h"
#include "time_text.h"

namespace {
constexpr uint32_t kTurnMs = 7;
}

void TMainF::PlayerLoopEntry(void *form) { static_cast<TMainF *>(form)->PlayerLoop(); }

void TMainF::PlayerLoop() {
    const vyn_api &api = Api();
    while (StopThread == 0) {
        platform::sleep_ms(kTurnMs);
        PlayerLockScope lock(*this);
        if (Stream != nullptr && Playing == 1) {
            api.stream_volume(Stream, VolBar << 7);
            api.stream_pan(Stream, PanBar << 8);
            api.stream_pitch(Stream, PitBar << 8);
            Playing = api.stream_is_stopped(Stream) == 0 ? 1 : 0;
        }
        if (Playing == 1) {
            const uint32_t now = platform::tick_count();
            ElapsedMs = ElapsedMs + (now - LastTick);
            LastTick = now;
        }
        if (LoopPosted == 0 && (Playing == 1 || (Pos.Active == 1 && Paused == 0))) {
            LoopPosted = 1;
            const bool posted = QMetaObject::invokeMethod(
                LoopWindow, [this] { LoopNotify(); }, Qt::QueuedConnection);
            if (!posted) LoopPosted = 0;
        }
    }
    platform::semaphore_release(ThreadDone);
}

void TMainF::LoopNotify() {
    if (StopThread == 1) return;
    PlayerLockScope lock(*this);
    LoopPosted = 0;
    if (Playing == 1) {
        L_Time->setText(QString::fromStdString(vynplay::PlayTimeText(ElapsedMs)));
        if (Pos.BarEnabled == 1 && Pos.Updating == 0) {
            ++Pos.Updating;
            if (Stream != nullptr) {
                Pos.Secs[0] = static_cast<float>(Api().stream_tell_sec(Stream));
                if (Pos.Sel == 0) ShowPosition(Pos, StreamInfo);
            }
            --Pos.Updating;
        }
    } else if (Pos.Active == 1 && Paused == 0) {
        // The stream stopped by itself: its data ended or it reached its end point.
        StopStream();
        Pos.Secs[0] = 0;
    }
}

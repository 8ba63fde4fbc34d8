// The time dialog and the progress window on their own.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

#include "F_prgrs.h"
#include "F_time.h"
#include "window_support.h"

namespace {

TEST(TimeDialog, PresetAndAnswers) {
    TTimeF dialog;
    EXPECT_EQ(dialog.windowTitle(), "Set Time for Record");
    // 75500 ms splits into 1 minute, 15 seconds and 500 milliseconds, one field each, and
    // Milliseconds() joins the fields back to the same total.
    dialog.Preset(75500);
    EXPECT_EQ(Control<QLineEdit>(dialog, "E_TimeM")->text(), "1");
    EXPECT_EQ(Control<QLineEdit>(dialog, "E_TimeS")->text(), "15");
    EXPECT_EQ(Control<QLineEdit>(dialog, "E_TimeU")->text(), "500");
    EXPECT_EQ(dialog.Milliseconds(), 75500u);

    // Ranges wrap at both ends.
    const std::tuple<const char *, int> spinners[] = {{"UD_TimeM", 30}, {"UD_TimeS", 59}, {"UD_TimeU", 999}};
    // Each spinner is named with its expected maximum; the failure message carries the name so a
    // broken field can be identified.
    for (const auto &[name, maximum] : spinners) {
        auto *spinner = Control<QSpinBox>(dialog, name);
        EXPECT_EQ(spinner->maximum(), maximum) << name;
        EXPECT_TRUE(spinner->wrapping()) << name;
    }
    EXPECT_TRUE(Control<QLabel>(dialog, "Label1")->font().bold());
    EXPECT_EQ(Control<QLabel>(dialog, "Label2")->text(), ".");
    EXPECT_TRUE(Control<QPushButton>(dialog, "B_OK")->isDefault());
}

// The title bar shows the whole caption: the dialog is as wide as the caption
// in a bold face with room for the bar's buttons.
TEST(TimeDialog, WideEnoughForItsCaption) {
    TTimeF dialog;
    dialog.show();
    // The width is checked only once the dialog is visible.
    ASSERT_TRUE(WaitFor([&] { return dialog.isVisible(); }));
    QFont bold = dialog.font();
    bold.setBold(true);
    // One title-bar height from the dialog's own style stands for the width of one title-bar
    // button.
    const int bar = dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dialog);
    EXPECT_GE(dialog.width(), QFontMetrics(bold).horizontalAdvance("Set Time for Record") + 3 * bar);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a fixed-size dialog";
}

TEST(TimeDialog, OkCloseAndCancel) {
    enum Way { Ok, CloseButton, Cancel, Escape };
    // Each way of ending is paired with its expected Cancelled() result: OK and the close button
    // are not cancels, while the Cancel button and reject(), which is what Escape does, are.
    const std::tuple<Way, bool> ways[] = {{Ok, false}, {CloseButton, false}, {Cancel, true}, {Escape, true}};
    for (const auto &[way, cancelled] : ways) {
        TTimeF dialog;
        dialog.Preset(61002);
        // The init-capture copies the structured binding, which a lambda cannot capture directly
        // before C++20; the callback returns false until exec() has shown the dialog, then acts
        // once.
        Poll([&dialog, way = way] {
            if (!dialog.isVisible()) return false;
            switch (way) {
            case Ok: dialog.B_OK->click(); break;
            case CloseButton: dialog.close(); break;
            case Cancel: dialog.B_Cancel->click(); break;
            case Escape: dialog.reject(); break;
            }
            return true;
        });
        dialog.exec();
        EXPECT_FALSE(dialog.isVisible()) << way;
        EXPECT_EQ(dialog.Cancelled(), cancelled) << way;
        // No way of ending changes the preset 61002 ms.
        EXPECT_EQ(dialog.Milliseconds(), 61002u) << way;
    }
}

TEST(ProgressWindow, ReportsAndCancel) {
    TPrgrsF progress;
    EXPECT_EQ(progress.windowTitle(), "Now Processing...");
    EXPECT_EQ(progress.L_Count->text(), "0/0");
    progress.show();
    // The first report meets the form's maximum of 100.
    progress.Report(65536, 1000000);
    // The first value of 100 is the report clamped to the earlier maximum, and the next report
    // falls inside the new one.
    EXPECT_EQ(progress.PrgM->value(), 100);
    EXPECT_EQ(progress.PrgM->maximum(), 1000000);
    EXPECT_EQ(progress.L_Count->text(), "65536/1000000");
    progress.Report(131072, 1000000);
    EXPECT_EQ(progress.PrgM->value(), 131072);
    // Totals past the bar's range are shown in proportion.
    progress.Report(3000000000u, 4000000000u);
    // A total of 4000000000 is beyond int; the bar's maximum comes out at 2000000000, half the
    // total.
    EXPECT_EQ(progress.PrgM->maximum(), 2000000000);
    EXPECT_EQ(progress.L_Count->text(), "-1294967296/-294967296");

    // Only Cancel ends it, and only by asking.
    progress.close();
    progress.reject();
    // Neither close() nor reject() hides the window; reject() only records the request.
    EXPECT_TRUE(progress.isVisible());
    EXPECT_TRUE(progress.CancelRequested()) << "Esc is the Cancel button";
    TPrgrsF other;
    other.show();
    // A fresh window starts with no request, and its Cancel button sets one without closing it.
    EXPECT_FALSE(other.CancelRequested());
    other.B_Cancel->click();
    EXPECT_TRUE(other.CancelRequested());
    EXPECT_TRUE(other.isVisible());
}

}  // namespace

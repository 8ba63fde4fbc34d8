/*
 * Builds a fixed-size dialog of three wrapping spinners for minutes (0 to 30), seconds (0 to 59)
 * and milliseconds (0 to 999). Preset splits a duration onto the spinners and Milliseconds joins
 * them back. OK and the title bar's close button both accept. Cancel and Esc reject and mark the
 * dialog cancelled, so Cancelled tells a cancel apart from either way of accepting.
 */
#include "F_time.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Also hands back the spinner's inner line edit, found among its children and renamed so that it
// too can be found by name.
QSpinBox *Spinner(QWidget *parent, const char *name, const char *editName, int maximum,
                  QLineEdit *&edit) {
    auto *spinner = new QSpinBox(parent);
    spinner->setObjectName(name);
    spinner->setRange(0, maximum);
    // Stepping up past the maximum goes back to 0, and stepping down from 0 goes to the maximum.
    spinner->setWrapping(true);
    spinner->setValue(0);
    edit = spinner->findChild<QLineEdit *>();
    edit->setObjectName(editName);
    return spinner;
}

QLabel *Separator(QWidget *parent, const char *name, const char *text) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The width a title bar needs to show the whole caption: the text in the
// bold face window managers draw captions in, and room for the bar's icon and
// buttons.
int CaptionWidth(const QWidget &window) {
    QFont font = window.font();
    font.setBold(true);
    const int bar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + 4 * bar;
}

}  // namespace

TTimeF::TTimeF(QWidget *parent) : QDialog(parent) {
    setObjectName("TimeF");
    setWindowTitle("Set Time for Record");
    UD_TimeM = Spinner(this, "UD_TimeM", "E_TimeM", 30, E_TimeM);
    Label1 = Separator(this, "Label1", ":");
    UD_TimeS = Spinner(this, "UD_TimeS", "E_TimeS", 59, E_TimeS);
    Label2 = Separator(this, "Label2", ".");
    UD_TimeU = Spinner(this, "UD_TimeU", "E_TimeU", 999, E_TimeU);
    B_OK = new QPushButton("OK", this);
    B_OK->setObjectName("B_OK");
    B_OK->setDefault(true);
    B_Cancel = new QPushButton("Cancel", this);
    B_Cancel->setObjectName("B_Cancel");

    auto *time = new QHBoxLayout;
    for (QWidget *widget : std::initializer_list<QWidget *>{UD_TimeM, Label1, UD_TimeS, Label2, UD_TimeU}) {
        time->addWidget(widget);
    }
    time->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(B_OK);
    buttons->addWidget(B_Cancel);
    auto *column = new QVBoxLayout(this);
    column->addLayout(time);
    column->addLayout(buttons);
    // A strut as wide as the caption keeps the fixed-size dialog from being narrower than its own
    // title.
    column->addStrut(CaptionWidth(*this));
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(B_OK, &QPushButton::clicked, this, &TTimeF::B_OKClick);
    connect(B_Cancel, &QPushButton::clicked, this, &TTimeF::B_CancelClick);
}

// For example, 125,500 ms shows as 2, 5 and 500; minutes above 30 are held at 30 by the minutes
// spinner's range.
void TTimeF::Preset(uint32_t milliseconds) {
    UD_TimeM->setValue(static_cast<int>(milliseconds / 60000));
    UD_TimeS->setValue(static_cast<int>(milliseconds / 1000 % 60));
    UD_TimeU->setValue(static_cast<int>(milliseconds % 1000));
}

// The largest duration the spinners can show, 30:59.999, gives 1,859,999 ms.
uint32_t TTimeF::Milliseconds() const {
    const auto part = [](const QSpinBox *spinner) {
        return static_cast<uint32_t>(static_cast<int16_t>(spinner->value()));
    };
    return part(UD_TimeM) * 60000 + part(UD_TimeS) * 1000 + part(UD_TimeU);
}

void TTimeF::B_OKClick() { accept(); }

// The flag is set before done() so that it already holds when exec returns Rejected.
void TTimeF::B_CancelClick() {
    cancelled_ = 1;
    done(QDialog::Rejected);
}

void TTimeF::closeEvent(QCloseEvent *event) {
    event->accept();
    done(QDialog::Accepted);
}

// Esc is the Cancel button.
void TTimeF::reject() { B_CancelClick(); }

// The main window's controls, their start states and their arrangement: a
// title across the top; a narrow left column with the item list over the
// switch list; a wide right column with the transport row, the three level
// rows, the position group, the device and buffer rows and the message memo.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include <algorithm>

#include "F_main.h"
#include "check_list.h"
#include "item_list.h"
#include "save_dialog.h"
#include "transport_bar.h"

namespace {

// Both left-column lists take this width, so the right column starts at one x position in every
// grid row.
constexpr int kLeftWidth = 230;
// Every caption label gets this width, so the sliders and the device box in the right-column rows
// all begin at one x position.
constexpr int kCaptionWidth = 56;
constexpr int kValueWidth = 40;
// The switch list lays its items out in five columns; seven of its rows set its height and also
// Info's, so the two bottom cells line up.
constexpr int kSwitchColumns = 5;
constexpr int kSwitchRows = 7;

// Sets the object name and returns the same pointer with its own type, so building, naming and
// storing a control fit in one expression.
template <typename Widget>
Widget *Named(Widget *widget, const char *name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel *CaptionLabel(QWidget *parent, const char *name, const QString &text) {
    auto *label = Named(new QLabel(text, parent), name);
    label->setFixedWidth(kCaptionWidth);
    return label;
}

QLabel *ValueLabel(QWidget *parent, const char *name, const QString &text) {
    auto *label = Named(new QLabel(text, parent), name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width of "-128" plus four pixels, never under kValueWidth: the widest level text, since
    // volume runs 0..128, pan -64..64 and pitch -24..24.
    label->setFixedWidth(std::max(kValueWidth, label->fontMetrics().horizontalAdvance("-128") + 4));
    return label;
}

// Range, start value, page step and tick interval of a slider; TrackBar always sets its single
// step to 1.
struct SliderSettings {
    int min;
    int max;
    int position;
    int page;
    int frequency;
};

QSlider *TrackBar(QWidget *parent, const char *name, SliderSettings settings) {
    auto *slider = Named(new QSlider(Qt::Horizontal, parent), name);
    slider->setRange(settings.min, settings.max);
    slider->setValue(settings.position);
    slider->setPageStep(settings.page);
    slider->setSingleStep(1);
    slider->setTickInterval(settings.frequency);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

// The width the button needs with its caption in bold: the position group
// keeps that room for the kinds that the program shows in bold, so that the
// bold style never needs more than the window has.
int BoldWidth(QRadioButton *button) {
    const QFont plain = button->font();
    QFont bold = plain;
    bold.setBold(true);
    // sizeHint follows the current font, so the bold font is set only while measuring and the
    // plain one is put back at once.
    button->setFont(bold);
    const int width = button->sizeHint().width();
    button->setFont(plain);
    return width;
}

// Only the second widget stretches, so in a level row the slider takes all the room the
// fixed-width caption and value labels leave.
QHBoxLayout *Row(QWidget *first, QWidget *second, QWidget *third = nullptr) {
    auto *row = new QHBoxLayout;
    row->addWidget(first);
    row->addWidget(second, 1);
    if (third != nullptr) row->addWidget(third);
    return row;
}

}  // namespace

void TMainF::BuildControls() {
    setObjectName("MainF");
    setWindowTitle("VYNPlay");

    // Column 0 is the left column and column 1 the right. Row 0 holds the title across both, rows
    // 1 to 7 the item list beside the transport, level, position and device rows, and row 8 the
    // switch list beside Info.
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(10);

    L_Title = Named(new QLabel(this), "L_Title");
    grid->addWidget(L_Title, 0, 0, 1, 2);

    BuildLeftColumn(grid);
    BuildTransportRow(grid, 1);
    BuildLevelRows(grid, 2);
    BuildPositionGroup(grid, 5);
    BuildDeviceRows(grid, 6);

    Info = Named(new QPlainTextEdit(this), "Info");
    Info->setReadOnly(true);
    Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Same height as the switch list beside it in row 8, so both end on one line.
    Info->setFixedHeight(CL_sw->HeightForRows(kSwitchRows));
    grid->addWidget(Info, 8, 1);

    BuildSaveDialog();
    SetTabOrder();
    ConnectHandlers();

    // A fixed-size window: its size never follows the texts shown later, and
    // the layout never asks for more than it.
    grid->activate();
    // The size is read once, after activation and with every start text in place, so any text
    // shown later must fit in room reserved here, as L_Time and L_DecTime do.
    setFixedSize(sizeHint());
    grid->setSizeConstraint(QLayout::SetNoConstraint);
}

void TMainF::BuildLeftColumn(QGridLayout *grid) {
    LB_List = Named(new ItemList(this), "LB_List");
    LB_List->setFixedWidth(kLeftWidth);
    // Spans rows 1 to 7, the height of every right-column row from the transport row to the buffer
    // row.
    grid->addWidget(LB_List, 1, 0, 7, 1);

    CL_sw = Named(new CheckList(kSwitchColumns, this), "CL_sw");
    for (int i = 0; i < kSwitchCount; ++i) {
        auto *item = new QListWidgetItem(QString::number(i), CL_sw);
        // Checkable but not editable; CL_swClick turns the check of item i into bit i of Switches.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    CL_sw->setFixedWidth(kLeftWidth);
    CL_sw->setFixedHeight(CL_sw->HeightForRows(kSwitchRows));
    grid->addWidget(CL_sw, 8, 0);
}

void TMainF::BuildTransportRow(QGridLayout *grid, int row) {
    Label4 = CaptionLabel(this, "Label4", "Control");
    PlayCtrl = Named(new TransportBar(this), "PlayCtrl");
    PlayCtrl->setEnabled(false);
    L_Time = Named(new QLabel("0:00.00", this), "L_Time");
    L_Time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Keeps room for a four-digit minute count, since the fixed-size window cannot grow for a
    // longer time text.
    L_Time->setMinimumWidth(L_Time->fontMetrics().horizontalAdvance("0000:00.00"));
    auto *line = new QHBoxLayout;
    line->addWidget(Label4);
    line->addWidget(PlayCtrl);
    line->addStretch(1);
    line->addWidget(L_Time);
    grid->addLayout(line, row, 1);
}

void TMainF::BuildLevelRows(QGridLayout *grid, int row) {
    Label1 = CaptionLabel(this, "Label1", "Volume");
    // Volume starts at its maximum; PlaySelected sends value << 7, so 128 becomes 16384.
    TB_Vol = TrackBar(this, "TB_Vol", {0, 128, 128, 8, 4});
    L_Vol = ValueLabel(this, "L_Vol", "128");
    grid->addLayout(Row(Label1, TB_Vol, L_Vol), row, 1);

    Label2 = CaptionLabel(this, "Label2", "Panpot");
    // Pan is sent as value << 8, so the range -64..64 becomes -16384..16384.
    TB_Pan = TrackBar(this, "TB_Pan", {-64, 64, 0, 8, 4});
    L_Pan = ValueLabel(this, "L_Pan", "0");
    grid->addLayout(Row(Label2, TB_Pan, L_Pan), row + 1, 1);

    Label3 = CaptionLabel(this, "Label3", "Pitch");
    // Pitch uses the same shift, -24..24 becoming -6144..6144; a tick marks every step, and a page
    // moves three.
    TB_Pit = TrackBar(this, "TB_Pit", {-24, 24, 0, 3, 1});
    L_Pit = ValueLabel(this, "L_Pit", "0");
    grid->addLayout(Row(Label3, TB_Pit, L_Pit), row + 2, 1);
}

void TMainF::BuildPositionGroup(QGridLayout *grid, int row) {
    GroupBox1 = Named(new QGroupBox("Position", this), "GroupBox1");
    // The range 0..1 lasts until SetUpItem sets the item's length in frames as the maximum, with
    // ticks and steps chosen by that length. The bar stays disabled until SetBarEnabled turns it
    // on through Pos.BarEnabled.
    TB_Pos = TrackBar(GroupBox1, "TB_Pos", {0, 1, 0, 1, 1});
    TB_Pos->setEnabled(false);
    R_PosCur = Named(new QRadioButton("Current", GroupBox1), "R_PosCur");
    R_PosCur->setChecked(true);
    R_PosEnd = Named(new QRadioButton("End", GroupBox1), "R_PosEnd");
    R_PosLBgn = Named(new QRadioButton("L.Begin", GroupBox1), "R_PosLBgn");
    R_PosLEnd = Named(new QRadioButton("L.End", GroupBox1), "R_PosLEnd");
    // These three are the kinds that SetUpItem and ClearFile switch between bold and plain, so
    // each keeps room for its bold caption; Current is not among them.
    for (QRadioButton *button : {R_PosEnd, R_PosLBgn, R_PosLEnd}) button->setMinimumWidth(BoldWidth(button));
    L_DecTime = Named(new QLabel("(unsupported)", GroupBox1), "L_DecTime");
    L_DecTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Reserves the width of the start text "(unsupported)".
    L_DecTime->setMinimumWidth(L_DecTime->sizeHint().width());

    auto *kinds = new QHBoxLayout;
    for (QRadioButton *button : {R_PosCur, R_PosEnd, R_PosLBgn, R_PosLEnd}) kinds->addWidget(button);
    kinds->addStretch(1);
    kinds->addWidget(L_DecTime);
    auto *column = new QVBoxLayout(GroupBox1);
    column->addWidget(TB_Pos);
    column->addLayout(kinds);
    grid->addWidget(GroupBox1, row, 1);
}

void TMainF::BuildDeviceRows(QGridLayout *grid, int row) {
    Label6 = CaptionLabel(this, "Label6", "Device");
    CB_Device = Named(new QComboBox(this), "CB_Device");
    CB_Device->setEditable(false);
    grid->addLayout(Row(Label6, CB_Device), row, 1);

    Label5 = CaptionLabel(this, "Label5", "Buffers");
    // The start value 20 gives a BufferMs of 200 once TB_BufSizeChange runs, since it multiplies
    // the value by 10. The value label gets its start text here, because the handler is connected
    // only later.
    TB_BufSize = TrackBar(this, "TB_BufSize", {0, 100, 20, 2, 5});
    L_BufSize = ValueLabel(this, "L_BufSize", "0.20");
    grid->addLayout(Row(Label5, TB_BufSize, L_BufSize), row + 1, 1);
}

// Only the filter and the default suffix are fixed here; DecodeToFile sets the folder and the
// proposed name before each use.
void TMainF::BuildSaveDialog() {
    F_Save = Named(new SaveDialog(this, "Decode Target", "."), "F_Save");
    F_Save->setNameFilter("RIFF Wave(*.wav)");
    F_Save->setDefaultSuffix("wav");
}

void TMainF::SetTabOrder() {
    QList<QWidget *> order{Info, TB_Vol, TB_Pan, TB_Pit, LB_List};
    for (int button : {btPlay, btPause, btStop, btNext, btPrev, btRecord, btEject}) {
        order.append(PlayCtrl->Button(button));
    }
    order.append({TB_BufSize, CB_Device, CL_sw, R_PosCur, R_PosEnd, R_PosLBgn, R_PosLEnd, TB_Pos});
    // Links each widget to the next one. The 5 widgets listed first, 7 buttons and 8 appended
    // widgets make 20 in all, so 19 calls, from Info to TB_Pos.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

// Runs after every control has its start value and check state, so none of these handlers fires
// while the window is built.
void TMainF::ConnectHandlers() {
    connect(PlayCtrl, &TransportBar::Click, this, &TMainF::PlayCtrlClick);
    // Selections made in code elsewhere go through a QSignalBlocker, so this handler gets the
    // user's choices, and LoadFile calls it directly.
    connect(LB_List, &QListWidget::itemSelectionChanged, this, &TMainF::LB_ListClick);
    connect(CL_sw, &QListWidget::itemChanged, this, &TMainF::CL_swClick);
    connect(TB_Vol, &QSlider::valueChanged, this, &TMainF::TB_VolChange);
    connect(TB_Pan, &QSlider::valueChanged, this, &TMainF::TB_PanChange);
    connect(TB_Pit, &QSlider::valueChanged, this, &TMainF::TB_PitChange);
    connect(TB_BufSize, &QSlider::valueChanged, this, &TMainF::TB_BufSizeChange);
    connect(TB_Pos, &QSlider::valueChanged, this, &TMainF::TB_PosChange);
    // clicked is emitted for the user's clicks and not for setChecked, so checking a kind in code
    // runs none of these handlers.
    connect(R_PosCur, &QRadioButton::clicked, this, &TMainF::R_PosCurClick);
    connect(R_PosEnd, &QRadioButton::clicked, this, &TMainF::R_PosEndClick);
    connect(R_PosLBgn, &QRadioButton::clicked, this, &TMainF::R_PosLBgnClick);
    connect(R_PosLEnd, &QRadioButton::clicked, this, &TMainF::R_PosLEndClick);
    // Only a choice of the user: filling the list selects its first item
    // without reopening the device.
    connect(CB_Device, &QComboBox::activated, this, &TMainF::CB_DeviceChange);
}

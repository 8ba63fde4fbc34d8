// The main window without a media file: every control's start state, the
// arrangement, the keyboard order, the item list's selection, the save
// dialog, the device list and the device choice.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>
#include <memory>

#include "F_main.h"
#include "check_list.h"
#include "item_list.h"
#include "save_dialog.h"
#include "system/paths.h"
#include "transport_bar.h"
#include "window_support.h"

namespace {

// Each test gets a fresh main window built on a settings file removed beforehand, so no value
// saved by an earlier test reaches the controls checked here.
class WindowTest : public ::testing::Test {
protected:
    // The settings file must be gone before the window is made, since the window is built from
    // whatever it finds there.
    void SetUp() override {
        std::filesystem::remove(IniPath());
        form_ = std::make_unique<TMainF>("");
    }
    // The window is destroyed after each test, before the next test's SetUp removes the settings
    // file and builds another.
    void TearDown() override { form_.reset(); }

    // Owned by the fixture; every test reaches the controls through it.
    std::unique_ptr<TMainF> form_;
};

TEST_F(WindowTest, CaptionAndTextsAtStart) {
    EXPECT_EQ(form_->windowTitle(), "VYNPlay V0.47");
    EXPECT_EQ(form_->objectName(), "MainF");
    struct Text {
        const char *name;
        const char *text;
        Qt::Alignment horizontal;
    };
    // Caption labels sit left and value labels right; L_BufSize shows the buffer slider's start
    // position 20 as "0.20".
    const Text labels[] = {
        {"L_Title", "", Qt::AlignLeft},       {"Label4", "Control", Qt::AlignLeft},
        {"L_Time", "0:00.00", Qt::AlignRight}, {"Label1", "Volume", Qt::AlignLeft},
        {"L_Vol", "128", Qt::AlignRight},      {"Label2", "Panpot", Qt::AlignLeft},
        {"L_Pan", "0", Qt::AlignRight},        {"Label3", "Pitch", Qt::AlignLeft},
        {"L_Pit", "0", Qt::AlignRight},        {"L_DecTime", "(unsupported)", Qt::AlignRight},
        {"Label6", "Device", Qt::AlignLeft},   {"Label5", "Buffers", Qt::AlignLeft},
        {"L_BufSize", "0.20", Qt::AlignRight},
    };
    for (const auto &expected : labels) {
        auto *label = Control<QLabel>(*form_, expected.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), expected.text) << expected.name;
        // Only the horizontal bits are compared, so a label's vertical alignment may be anything.
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, expected.horizontal) << expected.name;
        EXPECT_TRUE(label->isEnabled()) << expected.name;
    }
    EXPECT_EQ(Control<QGroupBox>(*form_, "GroupBox1")->title(), "Position");
}

TEST_F(WindowTest, SlidersAtStart) {
    struct Slider {
        const char *name;
        int min, max, position, page, frequency;
        bool enabled;
    };
    // TB_Pos is the only slider disabled at start, with a range of just 0 to 1 while nothing is
    // loaded.
    const Slider sliders[] = {
        {"TB_Vol", 0, 128, 128, 8, 4, true},   {"TB_Pan", -64, 64, 0, 8, 4, true},
        {"TB_Pit", -24, 24, 0, 3, 1, true},    {"TB_Pos", 0, 1, 0, 1, 1, false},
        {"TB_BufSize", 0, 100, 20, 2, 5, true},
    };
    for (const auto &expected : sliders) {
        auto *slider = Control<QSlider>(*form_, expected.name);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal) << expected.name;
        EXPECT_EQ(slider->minimum(), expected.min) << expected.name;
        EXPECT_EQ(slider->maximum(), expected.max) << expected.name;
        EXPECT_EQ(slider->value(), expected.position) << expected.name;
        EXPECT_EQ(slider->pageStep(), expected.page) << expected.name;
        EXPECT_EQ(slider->tickInterval(), expected.frequency) << expected.name;
        EXPECT_EQ(slider->singleStep(), 1) << expected.name;
        EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow) << expected.name;
        EXPECT_EQ(slider->isEnabled(), expected.enabled) << expected.name;
    }
}

TEST_F(WindowTest, ListsButtonsAndRadiosAtStart) {
    auto *list = Control<QListWidget>(*form_, "LB_List");
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    auto *info = Control<QPlainTextEdit>(*form_, "Info");
    EXPECT_TRUE(info->isReadOnly());
    EXPECT_EQ(info->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    auto *switches = Control<QListWidget>(*form_, "CL_sw");
    // Exactly 32 switches, captioned by their index 0 to 31, all unchecked but checkable by the
    // user.
    ASSERT_EQ(switches->count(), 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(switches->item(i)->text(), QString::number(i));
        EXPECT_EQ(switches->item(i)->checkState(), Qt::Unchecked) << i;
        EXPECT_TRUE(switches->item(i)->flags() & Qt::ItemIsUserCheckable) << i;
    }

    auto *bar = Control<TransportBar>(*form_, "PlayCtrl");
    EXPECT_FALSE(bar->isEnabled());
    const std::pair<int, const char *> buttons[] = {
        {btPlay, "btPlay"}, {btPause, "btPause"},   {btStop, "btStop"}, {btNext, "btNext"},
        {btPrev, "btPrev"}, {btRecord, "btRecord"}, {btEject, "btEject"},
    };
    // Seven tool buttons in all, so the bar holds no button beyond the seven named below.
    EXPECT_EQ(bar->findChildren<QToolButton *>().size(), 7);
    for (const auto &[index, name] : buttons) {
        ASSERT_NE(bar->Button(index), nullptr) << name;
        EXPECT_EQ(bar->Button(index)->objectName(), name);
        EXPECT_FALSE(bar->Button(index)->icon().isNull()) << name;
    }

    const std::pair<const char *, const char *> radios[] = {
        {"R_PosCur", "Current"}, {"R_PosEnd", "End"}, {"R_PosLBgn", "L.Begin"}, {"R_PosLEnd", "L.End"}};
    for (const auto &[name, caption] : radios) {
        auto *radio = Control<QRadioButton>(*form_, name);
        EXPECT_EQ(radio->text(), caption);
        // Only R_PosCur starts checked; the other three kinds start unchecked.
        EXPECT_EQ(radio->isChecked(), std::string(name) == "R_PosCur") << name;
        EXPECT_FALSE(radio->font().bold()) << name;
        EXPECT_TRUE(radio->isEnabled()) << name;
    }
    auto *devices = Control<QComboBox>(*form_, "CB_Device");
    EXPECT_FALSE(devices->isEditable());
    EXPECT_TRUE(devices->isEnabled());
}

// Where each control sits: a title on top, a narrow left column with the
// item list over the switch list, the wide right column from the transport
// row down to the memo, which stands level with the switch list.
TEST_F(WindowTest, Arrangement) {
    // Positions are read only once the window is visible.
    form_->show();
    ASSERT_TRUE(WaitFor([&] { return form_->isVisible(); }));
    // Each control's rectangle is mapped into the window's coordinates so that controls inside the
    // group box compare with the others; a missing control gives an empty rectangle and fails the
    // checks instead of crashing.
    const auto box = [&](const char *name) {
        auto *widget = Control<QWidget>(*form_, name);
        return widget == nullptr ? QRect() : QRect(widget->mapTo(form_.get(), QPoint(0, 0)), widget->size());
    };
    const QRect title = box("L_Title"), list = box("LB_List"), switches = box("CL_sw"),
                info = box("Info"), group = box("GroupBox1");

    const char *const rightColumn[] = {"PlayCtrl", "TB_Vol", "TB_Pan", "TB_Pit", "GroupBox1",
                                       "CB_Device", "TB_BufSize", "Info"};
    for (const char *name : rightColumn) {
        EXPECT_GT(box(name).left(), list.right()) << name << " stands right of the item list";
        EXPECT_GE(box(name).top(), title.bottom()) << name << " stands under the title";
    }
    // Consecutive pairs only: each control ends at or above the top of the next, which puts the
    // whole column in this top-to-bottom order.
    for (std::size_t i = 0; i + 1 < std::size(rightColumn); ++i) {
        EXPECT_LE(box(rightColumn[i]).bottom(), box(rightColumn[i + 1]).top())
            << rightColumn[i] << " over " << rightColumn[i + 1];
    }
    EXPECT_LT(list.bottom(), switches.top());
    // The switch list and Info share both their top and bottom edges.
    EXPECT_EQ(switches.top(), info.top());
    EXPECT_EQ(switches.bottom(), info.bottom());
    EXPECT_LT(list.width(), info.width());

    // Each row: caption at the left, value at the right end.
    const std::tuple<const char *, const char *, const char *> rows[] = {
        {"Label4", "PlayCtrl", "L_Time"}, {"Label1", "TB_Vol", "L_Vol"}, {"Label2", "TB_Pan", "L_Pan"},
        {"Label3", "TB_Pit", "L_Pit"},     {"Label6", "CB_Device", ""},  {"Label5", "TB_BufSize", "L_BufSize"},
    };
    for (const auto &[caption, control, value] : rows) {
        EXPECT_LT(box(caption).right(), box(control).left()) << caption;
        EXPECT_TRUE(box(caption).center().y() >= box(control).top() &&
                    box(caption).center().y() <= box(control).bottom())
            << caption << " level with " << control;
        // The device row has no value label, so its empty name skips these checks.
        if (*value != '\0') {
            EXPECT_GT(box(value).left(), box(control).right()) << value;
            // Every value label ends exactly at Info's right edge, so the values line up in one
            // column.
            EXPECT_EQ(box(value).right(), info.right()) << value << " at the right end";
        }
    }

    // The position group: the slider across it, the four kinds under it
    // from left to right, the time at the right end.
    const QRect slider = box("TB_Pos");
    EXPECT_TRUE(group.contains(slider));
    // Integer arithmetic: a group 400 wide needs a slider wider than 300.
    EXPECT_GT(slider.width(), group.width() * 3 / 4);
    const char *const kinds[] = {"R_PosCur", "R_PosEnd", "R_PosLBgn", "R_PosLEnd", "L_DecTime"};
    // Each kind stands under the slider and right of the one before it, with L_DecTime last.
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_TRUE(group.contains(box(kinds[i]))) << kinds[i];
        EXPECT_GT(box(kinds[i]).top(), slider.top()) << kinds[i];
        if (i > 0) {
            EXPECT_GT(box(kinds[i]).left(), box(kinds[i - 1]).right()) << kinds[i];
        }
    }

    // Nothing clipped: every text fits its control, every switch shows.
    for (auto *label : form_->findChildren<QLabel *>()) {
        // A label narrower than its size hint would clip its text.
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
    }
    for (auto *radio : form_->findChildren<QRadioButton *>()) {
        EXPECT_GE(radio->width(), radio->sizeHint().width()) << radio->objectName().toStdString();
    }
    auto *switchList = Control<QListWidget>(*form_, "CL_sw");
    for (int i = 0; i < switchList->count(); ++i) {
        // Each of the 32 switches must lie wholly inside the visible viewport, without scrolling.
        const QRect item = switchList->visualItemRect(switchList->item(i));
        EXPECT_TRUE(switchList->viewport()->rect().contains(item)) << "switch " << i;
        EXPECT_GE(item.width(), switchList->sizeHintForIndex(switchList->model()->index(i, 0)).width())
            << "switch " << i;
    }
    // A fixed-size window.
    EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
}

// What the list shows selected is what Play and Record act on: the user
// moves the selection but cannot clear it.
TEST_F(WindowTest, TheItemListKeepsOneItemSelected) {
    form_->show();
    ASSERT_TRUE(WaitFor([&] { return form_->isVisible(); }));
    ItemList &list = *form_->LB_List;
    // Nothing is selected until items are added and a row is chosen.
    EXPECT_EQ(list.SelectedIndex(), -1) << "an empty list has no selection";
    list.addItems({"0 : a", "1 : b", "2 : c"});
    list.setCurrentRow(0);  // as a load leaves it
    enum Gesture { Click, CtrlClick, CtrlSpace, Space };
    struct Step {
        const char *name;
        Gesture gesture;
        int row;
        int selected;
    };
    // Row 3 lies below the three items, rows 0 to 2; in every step the expected selection is one
    // of the items, never none.
    const Step steps[] = {
        {"click on another item", Click, 2, 2},
        {"Ctrl+click on the selected item", CtrlClick, 2, 2},
        {"Ctrl+Space on the selected item", CtrlSpace, 2, 2},
        {"click on the selected item", Click, 2, 2},
        {"Ctrl+click on another item", CtrlClick, 1, 1},
        {"click below the items", Click, 3, 1},
        {"Ctrl+click below the items", CtrlClick, 3, 1},
        {"Space on the selected item", Space, 1, 1},
    };
    for (const Step &step : steps) {
        switch (step.gesture) {
        case Click: ClickRow(list, step.row); break;
        case CtrlClick: ClickRow(list, step.row, Qt::ControlModifier); break;
        case CtrlSpace: PressKey(list, Qt::Key_Space, Qt::ControlModifier); break;
        case Space: PressKey(list, Qt::Key_Space); break;
        }
        // After each gesture exactly one item is selected, and selectedItems, SelectedIndex and
        // currentRow all name the same row.
        ASSERT_EQ(list.selectedItems().size(), 1) << step.name;
        EXPECT_EQ(list.row(list.selectedItems().front()), step.selected) << step.name;
        EXPECT_EQ(list.SelectedIndex(), step.selected) << step.name;
        EXPECT_EQ(list.currentRow(), step.selected) << step.name;
    }
}

// The save dialog: its settings, and its list in columns beside the side bar,
// each shown whole when it opens.
TEST_F(WindowTest, SaveDialogShowsItsColumnsAndSideBar) {
    QFileDialog &dialog = *form_->F_Save;
    EXPECT_EQ(dialog.windowTitle(), "Decode Target");
    EXPECT_EQ(dialog.nameFilters(), QStringList{"RIFF Wave(*.wav)"});
    EXPECT_EQ(dialog.defaultSuffix(), "wav");
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    // With this option off, the dialog asks before it overwrites an existing file.
    EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog.isSizeGripEnabled());

    const std::string folder = ScratchFolder();
    // One file gives the listing exactly one row, which the wait below counts.
    WriteFile(folder + "/song(0).wav", "RIFF");
    dialog.setDirectory(QString::fromStdString(folder));
    auto *files = dialog.findChild<QTreeView *>("treeView");
    auto *places = dialog.findChild<QListView *>("sidebar");
    ASSERT_NE(files, nullptr);
    ASSERT_NE(places, nullptr);
    QHeaderView *header = files->header();
    ASSERT_EQ(header->count(), 4) << "name, size, type, date";
    // As narrow as a state the toolkit kept from an earlier use may leave it.
    dialog.resize(300, 200);
    for (int column = 0; column < header->count(); ++column) header->resizeSection(column, 10);
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.isVisible(); }));
    EXPECT_TRUE(files->isVisible()) << "the list in columns";
    // Each column holds its title and its entries (which arrive after the
    // dialog shows) and lies within the view.
    const auto fits = [&](int column) {
        // The cast reaches the public base declaration; the call still dispatches to the tree
        // view's own size hint.
        const int entries = static_cast<QAbstractItemView *>(files)->sizeHintForColumn(column);
        // A column fits when it is shown, is at least as wide as both its title and its widest
        // entry, and ends within the viewport.
        return !header->isSectionHidden(column) &&
               header->sectionSize(column) >= std::max(header->sectionSizeHint(column), entries) &&
               header->sectionViewportPosition(column) + header->sectionSize(column) <=
                   files->viewport()->width();
    };
    // Entries load after the dialog shows, so this waits until the one file is listed and all four
    // columns fit; the loop below then names any column that still does not.
    EXPECT_TRUE(WaitFor([&] {
        return files->model()->rowCount(files->rootIndex()) == 1 && fits(0) && fits(1) && fits(2) && fits(3);
    }));
    for (int column = 0; column < header->count(); ++column) {
        EXPECT_TRUE(fits(column)) << "column " << column << " of width " << header->sectionSize(column);
    }
    EXPECT_TRUE(places->isVisible());
    EXPECT_GE(places->viewport()->width(), places->sizeHintForColumn(0)) << "the side bar's places";
    // Closes the dialog without choosing a file.
    dialog.reject();
}

// What the toolkit keeps of an earlier use of the dialog (here in this test
// program's own configuration folder), a Name column cut short among it, does
// not cut the names the dialog shows.
TEST_F(WindowTest, SaveDialogShowsNamesWholeAfterAnEarlierUse) {
    // The toolkit keeps its state beneath the test program's folder, so writing QtProject.conf
    // below leaves the user's own configuration alone.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    ASSERT_TRUE(config.startsWith(QString::fromStdString(platform::program_folder() + "/")))
        << "the test keeps the toolkit's settings in its own folder, not in " << config.toStdString();
    const std::string folder = ScratchFolder();
    WriteFile(folder + "/stereo_test_recording(0).wav", "RIFF");
    // Shows the dialog and waits until its one file is listed, returning the tree view that holds
    // it.
    const auto open = [&](SaveDialog &dialog) {
        dialog.show();
        auto *files = dialog.findChild<QTreeView *>("treeView");
        EXPECT_TRUE(WaitFor([&] { return files->model()->rowCount(files->rootIndex()) == 1; }));
        return files;
    };
    {
        // The first dialog leaves its Name column cut short; rejecting it and leaving this scope
        // lets the toolkit keep that state.
        SaveDialog earlier(nullptr, "Decode Target", QString::fromStdString(folder));
        open(earlier)->header()->resizeSection(0, 83);
        earlier.reject();
    }
    ASSERT_TRUE(QFileInfo::exists(config + "/QtProject.conf")) << "the state is kept";

    // The second dialog opens on the same folder after the state was kept, so it starts from the
    // cut-short column.
    SaveDialog dialog(nullptr, "Decode Target", QString::fromStdString(folder));
    QTreeView *files = open(dialog);
    QHeaderView *header = files->header();
    const auto whole = [&] {
        return header->sectionSize(0) >= static_cast<QAbstractItemView *>(files)->sizeHintForColumn(0);
    };
    // Waits until the Name column is at least as wide as its longest entry.
    EXPECT_TRUE(WaitFor(whole)) << "Name column of width " << header->sectionSize(0);
    dialog.reject();
}

// A target whose folder is missing or that cannot be written is refused with
// a message, and the dialog stays open for another choice.
TEST_F(WindowTest, SaveDialogRefusesMissingFoldersAndWriteProtectedTargets) {
    namespace fs = std::filesystem;
    const std::string folder = ScratchFolder();
    const std::string locked = folder + "/locked.wav";
    WriteFile(locked, "RIFF");
    // Readable by everyone but writable by no one, so overwriting it must be refused.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string lockedFolder = folder + "/locked_folder";
    fs::create_directory(lockedFolder);
    // The owner may list and enter the folder but not create files in it.
    fs::permissions(lockedFolder, fs::perms::owner_read | fs::perms::owner_exec);

    struct Case {
        std::string target;
        const char *message;  // part of the refusal, null when accepted
    };
    // A missing folder, a read-only file and a file in a folder without write access are refused;
    // a new file in the writable folder is accepted.
    const Case cases[] = {
        {folder + "/missing/out.wav", "Directory not found"},
        {locked, "write protected"},
        {lockedFolder + "/out.wav", "write protected"},
        {folder + "/out.wav", nullptr},
    };
    QFileDialog &dialog = *form_->F_Save;
    for (const Case &c : cases) {
        // The same dialog serves every case, so it goes back to the scratch folder each time.
        dialog.setDirectory(QString::fromStdString(folder));
        dialog.show();
        ASSERT_TRUE(WaitFor([&] { return dialog.isVisible(); }));
        // Typed into the name field, which has the focus as the dialog opens.
        auto *name = dialog.findChild<QLineEdit *>("fileNameEdit");
        // Activating the dialog first lets the name field take the focus; the wait confirms it
        // before the name is typed.
        QApplication::setActiveWindow(&dialog);
        name->setFocus();
        ASSERT_TRUE(WaitFor([&] { return name->hasFocus(); }));
        name->setText(QString::fromStdString(c.target));
        QString shown;
        // A modal message box runs its own event loop while accept is still running, so this timer
        // fires inside that loop, records the box's text and closes it.
        QTimer answer;  // answers the message box the choice brings up
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        answer.start(5);
        // Acts as the Save button, running the dialog's checks on the typed target.
        static_cast<QDialog &>(dialog).accept();  // the Save button
        // Stopped so it cannot answer a box in a later case.
        answer.stop();
        // Accepted: no message, the dialog closed with Accepted and the target as its only
        // selected file; refused: the message named the reason and the dialog stays open until
        // rejected here.
        if (c.message == nullptr) {
            EXPECT_EQ(shown, "") << c.target;
            EXPECT_FALSE(dialog.isVisible()) << c.target;
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.target;
            EXPECT_EQ(dialog.selectedFiles(), QStringList{QString::fromStdString(c.target)});
        } else {
            EXPECT_TRUE(shown.contains(c.message)) << c.target << ": " << shown.toStdString();
            EXPECT_TRUE(dialog.isVisible()) << c.target;
            dialog.reject();
        }
    }
    // Gives the owner full access to the folder again, which the test otherwise leaves without
    // write permission.
    fs::permissions(lockedFolder, fs::perms::owner_all);
    // Choosing a target only names it; nothing is created on disk.
    EXPECT_FALSE(fs::exists(folder + "/out.wav")) << "choosing writes nothing";
}

TEST_F(WindowTest, KeyboardOrder) {
    // The Tab chain as it runs from Info, each control named once even when several of its
    // children take focus.
    const char *const order[] = {"Info",      "TB_Vol",   "TB_Pan",   "TB_Pit",    "LB_List",
                                 "PlayCtrl",  "TB_BufSize", "CB_Device", "CL_sw",   "R_PosCur",
                                 "R_PosEnd",  "R_PosLBgn", "R_PosLEnd", "TB_Pos"};
    // The named control a focusable widget belongs to (a transport button to
    // the bar).
    const auto owner = [&](QWidget *widget) {
        for (; widget != nullptr && widget != form_.get(); widget = widget->parentWidget()) {
            for (const char *name : order) {
                if (widget->objectName() == name) return std::string(name);
            }
        }
        return std::string();
    };
    std::vector<std::string> seen;
    QWidget *widget = Control<QWidget>(*form_, "Info");
    // At most 200 steps, so a chain that never returns to Info still ends.
    for (int step = 0; step < 200 && widget != nullptr; ++step, widget = widget->nextInFocusChain()) {
        // Widgets that Tab skips are not part of the order.
        if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
        const std::string name = owner(widget);
        // Unnamed widgets are skipped, and repeats of the previous control are dropped, so the
        // seven transport buttons appear once.
        if (name.empty() || (!seen.empty() && seen.back() == name)) continue;
        // Reaching Info again means the chain has wrapped around.
        if (name == "Info" && !seen.empty()) break;
        seen.push_back(name);
    }
    EXPECT_EQ(seen, std::vector<std::string>(std::begin(order), std::end(order)));
}

TEST_F(WindowTest, DeviceListStartsWithTheMapperAndOpensIt) {
    auto *devices = Control<QComboBox>(*form_, "CB_Device");
    // At least two entries, "Default Output" first and selected, "Null Output" last.
    ASSERT_GE(devices->count(), 2);
    EXPECT_EQ(devices->itemText(0), "Default Output");
    EXPECT_EQ(devices->itemText(devices->count() - 1), "Null Output");
    EXPECT_EQ(devices->currentIndex(), 0);
    // The mapper serves as "Null Output" here (VYNOUT_DEVICE): it opens.
    EXPECT_EQ(Lines(form_->Info), QStringList());
}

TEST_F(WindowTest, ChoosingADeviceReopensOrReportsFailure) {
    auto *devices = Control<QComboBox>(*form_, "CB_Device");
    auto *info = Control<QPlainTextEdit>(*form_, "Info");
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand as a user's
    // choice would.
    const auto choose = [&](int index) {
        devices->setCurrentIndex(index);
        emit devices->activated(index);
    };
    // A device that does not exist; choosing it adds one failure line to Info.
    devices->addItem("No such output", QByteArray("No such output"));
    choose(devices->count() - 1);
    EXPECT_EQ(Lines(info), QStringList{"Device cannot open. _no"});
    // Switching to Null Output succeeds and leaves Info with only the earlier failure line.
    choose(devices->findText("Null Output"));
    EXPECT_EQ(Lines(info), QStringList{"Device cannot open. _no"}) << "a working device adds no line";
}

TEST_F(WindowTest, ControlsWorkWithoutAFile) {
    auto *volume = Control<QSlider>(*form_, "TB_Vol");
    auto *pan = Control<QSlider>(*form_, "TB_Pan");
    auto *pitch = Control<QSlider>(*form_, "TB_Pit");
    auto *buffer = Control<QSlider>(*form_, "TB_BufSize");
    // The limits give "0", "-64" and "24"; the buffer shows its value over 100 with two decimals,
    // 5 as "0.05" and 100 as "1.00".
    volume->setValue(0);
    pan->setValue(-64);
    pitch->setValue(24);
    buffer->setValue(5);
    EXPECT_EQ(Control<QLabel>(*form_, "L_Vol")->text(), "0");
    EXPECT_EQ(Control<QLabel>(*form_, "L_Pan")->text(), "-64");
    EXPECT_EQ(Control<QLabel>(*form_, "L_Pit")->text(), "24");
    EXPECT_EQ(Control<QLabel>(*form_, "L_BufSize")->text(), "0.05");
    buffer->setValue(100);
    EXPECT_EQ(Control<QLabel>(*form_, "L_BufSize")->text(), "1.00");

    // Before an item is set up, every kind shows "(unsupported)".
    for (const char *name : {"R_PosEnd", "R_PosLBgn", "R_PosLEnd", "R_PosCur"}) {
        // With no item set up, no kind shows a time or enables TB_Pos.
        Control<QRadioButton>(*form_, name)->click();
        EXPECT_EQ(Control<QLabel>(*form_, "L_DecTime")->text(), "(unsupported)") << name;
        EXPECT_FALSE(Control<QSlider>(*form_, "TB_Pos")->isEnabled()) << name;
    }
    // Checking the last switch, index 31, neither writes a line to Info nor creates the settings
    // file.
    Control<QListWidget>(*form_, "CL_sw")->item(31)->setCheckState(Qt::Checked);
    EXPECT_EQ(Lines(form_->Info), QStringList());
    EXPECT_FALSE(std::filesystem::exists(IniPath())) << "nothing is saved without a file";
}

}  // namespace

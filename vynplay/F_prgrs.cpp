/*
 * Shows a decode's progress in a fixed-size dialog. Report moves the bar and the done/total label.
 * Cancel and Esc only set the flag that CancelRequested reports, and a close from the title bar is
 * ignored, so the dialog stays open until the decoding code closes it.
 */
#include "F_prgrs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// The bar counts in int; larger byte counts are shown in proportion.
int BarUnits(uint32_t bytes, uint32_t total) {
    // Counts within int range go to the bar unchanged; above it, both done and total are halved,
    // which fits any uint32_t. For example, a 3,000,000,000-byte total gives a maximum of
    // 1,500,000,000, and 1,000,000,000 done shows as 500,000,000.
    if (total <= static_cast<uint32_t>(INT_MAX)) return static_cast<int>(bytes);
    return static_cast<int>(bytes / 2);
}

}  // namespace

TPrgrsF::TPrgrsF(QWidget *parent) : QDialog(parent) {
    setObjectName("PrgrsF");
    setWindowTitle("Now Processing...");
    PrgM = new QProgressBar(this);
    PrgM->setObjectName("PrgM");
    PrgM->setRange(0, 100);
    PrgM->setValue(0);
    PrgM->setTextVisible(false);
    PrgM->setMinimumWidth(260);
    L_Count = new QLabel("0/0", this);
    L_Count->setObjectName("L_Count");
    L_Count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for two ten-digit counts, the most a uint32_t has, so the label keeps its size
    // as the counts grow.
    L_Count->setFixedWidth(L_Count->fontMetrics().horizontalAdvance("0000000000/0000000000"));
    B_Cancel = new QPushButton("Cancel", this);
    B_Cancel->setObjectName("B_Cancel");

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(L_Count);
    bottom->addStretch(1);
    bottom->addWidget(B_Cancel);
    auto *column = new QVBoxLayout(this);
    column->addWidget(PrgM);
    column->addLayout(bottom);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(B_Cancel, &QPushButton::clicked, this, &TPrgrsF::B_CancelClick);
}

void TPrgrsF::Report(uint32_t done, uint32_t total) {
    PrgM->setValue(std::min(BarUnits(done, total), PrgM->maximum()));
    PrgM->setMaximum(BarUnits(total, total));
    L_Count->setText(QString::asprintf("%d/%d", static_cast<int32_t>(done), static_cast<int32_t>(total)));
}

// The window stays open until the decode ends and releases it.
void TPrgrsF::B_CancelClick() { cancel_requested_ = 1; }

void TPrgrsF::closeEvent(QCloseEvent *event) { event->ignore(); }

void TPrgrsF::reject() { B_CancelClick(); }

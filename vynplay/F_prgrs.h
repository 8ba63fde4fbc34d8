// "Now Processing...": the progress of a decode to a file, with the one way
// to end it early, its Cancel button. The window cannot be closed otherwise.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

class TPrgrsF : public QDialog {
    Q_OBJECT
public:
    explicit TPrgrsF(QWidget *parent = nullptr);

    // Shows bytes done against the total; the position first, limited to the
    // bar's maximum at that moment, then the new maximum.
    void Report(uint32_t done, uint32_t total);
    bool CancelRequested() const { return cancel_requested_ != 0; }

    QProgressBar *PrgM = nullptr;
    QLabel *L_Count = nullptr;
    QPushButton *B_Cancel = nullptr;

    // Esc: the Cancel button.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void B_CancelClick();

    uint8_t cancel_requested_ = 0;
};

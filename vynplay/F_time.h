// "Set Time for Record": asks for a duration as minutes, seconds and
// milliseconds when a track to be decoded reports no length of its own.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TTimeF : public QDialog {
    Q_OBJECT
public:
    explicit TTimeF(QWidget *parent = nullptr);

    // Shows the milliseconds on the three spinners.
    void Preset(uint32_t milliseconds);
    // The duration the spinners show.
    uint32_t Milliseconds() const;
    bool Cancelled() const { return cancelled_ != 0; }

    QSpinBox *UD_TimeM = nullptr;
    QLineEdit *E_TimeM = nullptr;
    QLabel *Label1 = nullptr;
    QSpinBox *UD_TimeS = nullptr;
    QLineEdit *E_TimeS = nullptr;
    QLabel *Label2 = nullptr;
    QSpinBox *UD_TimeU = nullptr;
    QLineEdit *E_TimeU = nullptr;
    QPushButton *B_OK = nullptr;
    QPushButton *B_Cancel = nullptr;

    // Esc: the Cancel button.
    void reject() override;

protected:
    // The title bar's close button takes the values shown, as OK does.
    void closeEvent(QCloseEvent *event) override;

private:
    void B_OKClick();
    void B_CancelClick();

    uint8_t cancelled_ = 0;
};

// The transport buttons of the main window: one row of tool buttons with the
// media glyphs. It only reports which button was pressed, by the index the
// player's handler numbers them with; it does nothing by itself.
#pragma once

#include <QWidget>

class QToolButton;

enum TransportButton {
    btPlay = 0,
    btPause = 1,
    btStop = 2,
    btNext = 3,
    btPrev = 4,
    btRecord = 7,
    btEject = 8,
};

class TransportBar : public QWidget {
    Q_OBJECT
public:
    explicit TransportBar(QWidget *parent = nullptr);

    // The button of that index, or null (for the hidden Step and Back too).
    QToolButton *Button(int index) const;

signals:
    void Click(int button);

private:
    QToolButton *AddButton(int index, const QString &name, const QIcon &icon);
};

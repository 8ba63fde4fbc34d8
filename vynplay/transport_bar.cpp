/*
 * Builds one row of tool buttons, each tagged with its enum index in a "button" property and wired
 * so a click emits Click with that index. Play, pause, stop and skip icons come from the widget
 * style; record and eject are painted into 16-pixel pixmaps. Button finds a button again by that
 * property.
 */
#include "transport_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

namespace {

constexpr int kGlyph = 16;

// The style has no record or eject glyph; both are drawn in its manner.
QIcon DrawnIcon(void (*draw)(QPainter &)) {
    // The pixmap is filled transparent first, so only the drawn shape shows on any background.
    QPixmap pixmap(kGlyph, kGlyph);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    draw(painter);
    return QIcon(pixmap);
}

void DrawRecord(QPainter &painter) {
    painter.setBrush(QColor(200, 30, 30));
    painter.drawEllipse(QRectF(3, 3, 10, 10));
}

void DrawEject(QPainter &painter) {
    painter.setBrush(QColor(40, 40, 40));
    QPainterPath triangle;
    // Coordinates are in the 16-pixel glyph: the triangle spans y 2 to 9, and the bar below spans
    // y 11 to 14.
    triangle.moveTo(8, 2);
    triangle.lineTo(14, 9);
    triangle.lineTo(2, 9);
    triangle.closeSubpath();
    painter.drawPath(triangle);
    painter.drawRect(QRectF(2, 11, 12, 3));
}

}  // namespace

TransportBar::TransportBar(QWidget *parent) : QWidget(parent) {
    // The layout must exist before AddButton runs, because it appends each button through
    // layout().
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    QStyle *look = style();
    AddButton(btPlay, "btPlay", look->standardIcon(QStyle::SP_MediaPlay));
    AddButton(btPause, "btPause", look->standardIcon(QStyle::SP_MediaPause));
    AddButton(btStop, "btStop", look->standardIcon(QStyle::SP_MediaStop));
    AddButton(btNext, "btNext", look->standardIcon(QStyle::SP_MediaSkipForward));
    AddButton(btPrev, "btPrev", look->standardIcon(QStyle::SP_MediaSkipBackward));
    AddButton(btRecord, "btRecord", DrawnIcon(DrawRecord));
    AddButton(btEject, "btEject", DrawnIcon(DrawEject));
}

QToolButton *TransportBar::AddButton(int index, const QString &name, const QIcon &icon) {
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    // The tooltip drops the two-letter prefix, so "btPlay" shows "Play".
    button->setToolTip(name.mid(2));
    button->setIcon(icon);
    button->setIconSize(QSize(kGlyph, kGlyph));
    button->setProperty("button", index);
    connect(button, &QToolButton::clicked, this, [this, index] { emit Click(index); });
    layout()->addWidget(button);
    return button;
}

QToolButton *TransportBar::Button(int index) const {
    // Only direct children are searched, in child order, and the first one whose stored index
    // matches is returned.
    for (auto *button : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (button->property("button").toInt() == index) return button;
    }
    return nullptr;
}

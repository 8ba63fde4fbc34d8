#include "check_list.h"

#include <QResizeEvent>

CheckList::CheckList(int columns, QWidget *parent) : QListWidget(parent), columns_(columns) {
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    // The rows and columns are sized to show every item at once.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int CheckList::RowHeight() const {
    const int row = count() > 0 ? sizeHintForRow(0) : -1;
    return row > 0 ? row : fontMetrics().height() + 4;
}

// The view wraps a column when its last row would touch the bottom edge, so
// the height keeps two pixels to spare.
int CheckList::HeightForRows(int rows) const { return rows * RowHeight() + 2 * frameWidth() + 2; }

void CheckList::resizeEvent(QResizeEvent *event) {
    setGridSize(QSize((event->size().width() - 2 * frameWidth()) / columns_, RowHeight()));
    QListWidget::resizeEvent(event);
}

#include "item_list.h"

ItemList::ItemList(QWidget *parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int ItemList::SelectedIndex() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// The view would clear the selection on a Ctrl+click or Ctrl+Space on the
// selected item and on a press where no item is; those leave it as it is.
// Every other choice replaces the selection by one item.
QItemSelectionModel::SelectionFlags ItemList::selectionCommand(const QModelIndex &index,
                                                               const QEvent *event) const {
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    if (!index.isValid() || command.testFlag(QItemSelectionModel::Deselect)) {
        return QItemSelectionModel::NoUpdate;
    }
    return command;
}

// The list of a file's items: one item selected at a time, and once an item
// is selected the user cannot clear the selection (a Ctrl+click or
// Ctrl+Space on it, or a click where no item is, keeps it), so what the list
// shows is what the transport buttons act on.
#pragma once

#include <QListWidget>

class ItemList : public QListWidget {
    Q_OBJECT
public:
    explicit ItemList(QWidget *parent = nullptr);

    // The selected item's index, -1 when none is selected.
    int SelectedIndex() const;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
};

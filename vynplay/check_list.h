// A list of check boxes laid out in a fixed number of columns: the items run
// down the first column, then the next, as many rows as the height allows.
#pragma once

#include <QListWidget>

class CheckList : public QListWidget {
    Q_OBJECT
public:
    CheckList(int columns, QWidget *parent = nullptr);

    // The height that shows the given number of rows without scrolling.
    int HeightForRows(int rows) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int RowHeight() const;

    int columns_;
};

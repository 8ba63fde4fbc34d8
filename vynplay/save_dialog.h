// The toolkit's file dialog for choosing a file to write: it asks before
// replacing a file, and it refuses (with a message, staying open) a folder
// that does not exist and a write-protected target. It opens with its list in
// columns (name, size, type, date) beside the side bar.
#pragma once

#include <QFileDialog>

class SaveDialog : public QFileDialog {
    Q_OBJECT
public:
    SaveDialog(QWidget *parent, const QString &caption, const QString &folder);

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Widens the columns to their titles and entries, the side bar to its
    // places, and the dialog so that both show whole.
    void FitColumnsAndSideBar();
};

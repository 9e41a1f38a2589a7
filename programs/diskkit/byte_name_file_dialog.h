#pragma once
// A file dialog that lists every file of a folder, names that are not UTF-8
// too. Qt's own file dialog leaves out a name it cannot decode, so that such
// a file could not be chosen at all; this one reads the folder by its bytes,
// shows each such byte as \xNN and gives the name as the folder walker holds
// it.
//
// The list (ListEntries) holds "..", the sub-folders (with a trailing "/")
// and the files, each group in name order, case ignored; hidden names (a
// leading ".") are left out. Opening a folder (double click or Enter) lists
// it; opening a file, or OK with a file selected, chooses it. EditFolder
// shows the folder listed and takes a typed one on Enter.

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

class TByteNameFileDialog : public QDialog {
    Q_OBJECT
public:
    // Starts in the folder of start (a file or a folder, as held), or in the
    // user's home folder when that is no folder.
    explicit TByteNameFileDialog(QWidget *parent, const QString &start);

    // The file chosen, as the folder walker holds its name; empty unless the
    // dialog was accepted.
    QString ChosenFile() const { return chosen_; }
    // The folder listed, as held.
    QString Folder() const { return folder_; }
    void ListFolder(const QString &folder);

    QLineEdit *EditFolder = nullptr;
    QListWidget *ListEntries = nullptr;
    QDialogButtonBox *Buttons = nullptr;

    // Runs the dialog; the file chosen, or empty.
    static QString ChooseFile(QWidget *parent, const QString &start);

private:
    void Open(QListWidgetItem *item);
    void AcceptSelected();

    QString folder_;
    QString chosen_;
};

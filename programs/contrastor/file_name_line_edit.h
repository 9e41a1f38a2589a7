#pragma once
// A line for a file name with a browse button inside it. It is a plain line
// edit to the form walker, so its text is kept exactly as typed: an output
// file that does not exist yet keeps its name from one run to the next.

#include <QLineEdit>
#include <QString>

class QAction;

class TFileNameLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TFileNameLineEdit(QWidget *parent = nullptr);

    QString Text() const { return text(); }
    void SetText(const QString &text) { setText(text); }
    QLineEdit *LineEdit() { return this; }

    // The dialog's file types in the run-time library's form:
    // "Text files (*.txt)|*.txt|All files (*.*)|*.*".
    void SetFilter(const QString &filter);
    QString DialogFilter() const { return dialogFilter_; }
    // The dialog asks for a file to write rather than one to read.
    void SetForSaving(bool forSaving) { forSaving_ = forSaving; }
    QAction *BrowseAction() const { return browse_; }

    // Opens the file dialog and takes the file chosen.
    void Browse();

private:
    QAction *browse_;
    QString dialogFilter_;
    bool forSaving_ = false;
};

// "Description|pattern|..." as a Qt file-dialog filter: the descriptions,
// separated by ";;".
QString QtFileDialogFilter(const QString &filter);

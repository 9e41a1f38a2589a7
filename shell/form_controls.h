#pragma once
// Compound controls that forms place besides Qt's own: radio and check
// groups, and file and folder name edits with a browse button. Each is one
// control to the units that walk a form (the ini walker, the font and
// preparation passes): its inner widgets carry no names and are never
// visited on their own.

#include <QGroupBox>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QToolButton;

// A box of radio buttons, one per item; at most one is chosen.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    QStringList Items() const { return items_; }
    // Replaces the buttons; nothing is chosen afterwards.
    void SetItems(const QStringList &items);
    int Count() const { return int(items_.size()); }
    // -1 when nothing is chosen.
    int ItemIndex() const;
    // -1 clears the choice; any other index outside the items is ignored.
    void SetItemIndex(int index);
    QAbstractButton *Button(int index) const;

private:
    QStringList items_;
    QButtonGroup *group_;
};

// A box of check boxes, one per item.
class TCheckGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TCheckGroup(QWidget *parent = nullptr);

    QStringList Items() const { return items_; }
    // Replaces the boxes, all unticked.
    void SetItems(const QStringList &items);
    int Count() const { return int(items_.size()); }
    // False for an index outside the items.
    bool Checked(int index) const;
    // An index outside the items is ignored.
    void SetChecked(int index, bool checked);
    QAbstractButton *Button(int index) const;

private:
    QStringList items_;
    QList<QAbstractButton *> boxes_;
};

// A line for a file name with a button that opens a file dialog. With
// MultiSelect the dialog takes several files: they go to Files() and the
// first one to the line.
class TFileNameEdit : public QWidget {
    Q_OBJECT
public:
    explicit TFileNameEdit(QWidget *parent = nullptr);

    QString Text() const;
    void SetText(const QString &text);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool multi) { multiSelect_ = multi; }
    QStringList Files() const { return files_; }
    void SetFiles(const QStringList &files) { files_ = files; }
    void AddFile(const QString &file) { files_.append(file); }
    // 0 the desktop's own file dialog, anything else Qt's.
    uint8_t FileDialogStyle() const { return dialogStyle_; }
    void SetFileDialogStyle(uint8_t style) { dialogStyle_ = style; }
    QLineEdit *LineEdit() const { return line_; }
    // The dialog's filter, in the suite's form "Text files (*.txt)|*.txt|All
    // files (*.*)|*.*" (pairs of caption and masks) or in Qt's form with
    // ";;"; empty shows every file. Filter() gives Qt's form.
    QString Filter() const { return filter_; }
    void SetFilter(const QString &filter);

    // Opens the dialog and takes what the user chose.
    void Browse();

private:
    QLineEdit *line_;
    QToolButton *button_;
    QStringList files_;
    QString filter_;
    bool multiSelect_ = false;
    uint8_t dialogStyle_ = 0;
};

// A line for a folder name with a button that opens a folder dialog.
class TFolderNameEdit : public QWidget {
    Q_OBJECT
public:
    explicit TFolderNameEdit(QWidget *parent = nullptr);

    QString Text() const;
    void SetText(const QString &text);
    QLineEdit *LineEdit() const { return line_; }
    void Browse();

private:
    QLineEdit *line_;
    QToolButton *button_;
};

// Gives a control its name (its objectName, also its section in the
// form-state file) as it is made: Named(new QCheckBox(caption, page), "Box").
// The hour-glass for the length of a scope.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

template <class T>
T *Named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The widgets a form walk visits below `owner`: its direct child widgets, in
// creation order. A compound control (IsCompoundControl) has none.
QList<QWidget *> OwnedComponents(QWidget *owner);
// Controls that are one thing to a walk although Qt builds them of inner
// widgets: buttons, edits, spin boxes, combo boxes, item views, text edits
// and the controls of this unit. A scroll area that only holds other
// controls is no compound.
bool IsCompoundControl(const QWidget *control);

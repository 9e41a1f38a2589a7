/*
 * Builds the compound controls out of plain Qt widgets and decides how far a form walk goes. The
 * two groups throw their buttons away and make new ones on SetItems, with the item's position as
 * index, kept as a QButtonGroup id in one and as a place in boxes_ in the other. The name edits
 * hold their text in the inner line, which typing, SetText and Browse share. OwnedComponents asks
 * IsCompoundControl where to stop, so a new compound class has to be added to that test or walks
 * will enter it.
 */
#include "form_controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void ClearLayout(QLayout *layout)
{
    // takeAt only detaches an item, and a layout does not own its widgets, so both are deleted
    // here, the widget first because it is reached through the item. An empty layout gives null,
    // which ends the loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QToolButton *BrowseButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(QStringLiteral("..."));
    return button;
}

QLineEdit *NameLine(QWidget *parent, QToolButton *button)
{
    auto *line = new QLineEdit(parent);
    // Made with a parent, the layout installs itself on it, so the parent must not have a layout
    // yet.
    auto *layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Stretch 1 gives the line the spare width; the button keeps its own size.
    layout->addWidget(line, 1);
    layout->addWidget(button);
    return line;
}

QFileDialog::Options DialogOptions(uint8_t style)
{
    return style == 0 ? QFileDialog::Options() : QFileDialog::DontUseNativeDialog;
}

}  // namespace

// ---------------------------------------------------------------- radio group

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent), group_(new QButtonGroup(this))
{
    // Installs itself as the box's layout, which SetItems later reaches through layout().
    new QVBoxLayout(this);
}

void TRadioGroup::SetItems(const QStringList &items)
{
    // buttons() returns a copy of the list, so taking buttons out of the group does not disturb
    // the loop.
    for (QAbstractButton *button : group_->buttons())
        group_->removeButton(button);
    ClearLayout(layout());
    items_ = items;
    for (int i = 0; i < items_.size(); ++i) {
        auto *button = new QRadioButton(items_.at(i), this);
        // The id is the item's index, so checkedId() can serve as ItemIndex: three items get 0, 1
        // and 2, and the group itself answers -1 when none is ticked.
        group_->addButton(button, i);
        layout()->addWidget(button);
    }
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index)
{
    if (index == -1) {
        // An exclusive group will not untick its last button by itself.
        group_->setExclusive(false);
        for (QAbstractButton *button : group_->buttons())
            button->setChecked(false);
        group_->setExclusive(true);
        return;
    }
    if (QAbstractButton *button = Button(index))
        button->setChecked(true);
}

QAbstractButton *TRadioGroup::Button(int index) const { return group_->button(index); }

// ---------------------------------------------------------------- check group

TCheckGroup::TCheckGroup(QWidget *parent) : QGroupBox(parent) { new QVBoxLayout(this); }

void TCheckGroup::SetItems(const QStringList &items)
{
    ClearLayout(layout());
    // ClearLayout has just deleted these boxes, so the old pointers must go before anything looks
    // one up.
    boxes_.clear();
    items_ = items;
    for (const QString &item : items_) {
        auto *box = new QCheckBox(item, this);
        boxes_.append(box);
        layout()->addWidget(box);
    }
}

bool TCheckGroup::Checked(int index) const
{
    const QAbstractButton *box = Button(index);
    return box && box->isChecked();
}

void TCheckGroup::SetChecked(int index, bool checked)
{
    if (QAbstractButton *box = Button(index))
        box->setChecked(checked);
}

QAbstractButton *TCheckGroup::Button(int index) const
{
    // Unlike QButtonGroup::button, at() does not accept an index outside the list, so the range is
    // tested here; Checked and SetChecked rely on the null.
    return index >= 0 && index < boxes_.size() ? boxes_.at(index) : nullptr;
}

// ---------------------------------------------------------------- name edits

TFileNameEdit::TFileNameEdit(QWidget *parent) : QWidget(parent)
{
    // The button comes first because NameLine places it in the row beside the line.
    button_ = BrowseButton(this);
    line_ = NameLine(this, button_);
    connect(button_, &QToolButton::clicked, this, [this] { Browse(); });
}

QString TFileNameEdit::Text() const { return line_->text(); }
void TFileNameEdit::SetText(const QString &text) { line_->setText(text); }

void TFileNameEdit::SetFilter(const QString &filter)
{
    // Without a bar the text is Qt's form already, or empty, and is kept as it is.
    if (!filter.contains(u'|')) {
        filter_ = filter;
        return;
    }
    const QStringList parts = filter.split(u'|');
    QStringList choices;
    // Steps through caption and masks in pairs; a last caption without masks is dropped. "Text
    // files|*.txt;*.md|All files (*.*)|*.*" becomes "Text files (*.txt *.md);;All files (*.*)":
    // the first caption has no bracket and gets its masks added, the second has one and stays as
    // written.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString caption = parts[i].trimmed();
        const QString masks = QString(parts[i + 1]).replace(u';', u' ').trimmed();
        choices << (caption.contains(u'(') ? caption : caption + QStringLiteral(" (") + masks + u')');
    }
    filter_ = choices.join(QStringLiteral(";;"));
}

void TFileNameEdit::Browse()
{
    const QString start = Text();
    if (multiSelect_) {
        const QStringList chosen = QFileDialog::getOpenFileNames(this, QString(), start, filter_, nullptr,
                                                                 DialogOptions(dialogStyle_));
        // An empty list means the user cancelled: the line and the earlier files stay.
        if (chosen.isEmpty())
            return;
        files_ = chosen;
        SetText(chosen.first());
        return;
    }
    // A single choice changes the line alone; files_ keeps what it held.
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), start, filter_, nullptr, DialogOptions(dialogStyle_));
    if (!chosen.isEmpty())
        SetText(chosen);
}

TFolderNameEdit::TFolderNameEdit(QWidget *parent) : QWidget(parent)
{
    button_ = BrowseButton(this);
    line_ = NameLine(this, button_);
    connect(button_, &QToolButton::clicked, this, [this] { Browse(); });
}

QString TFolderNameEdit::Text() const { return line_->text(); }
void TFolderNameEdit::SetText(const QString &text) { line_->setText(text); }

void TFolderNameEdit::Browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), Text());
    if (!chosen.isEmpty())
        SetText(chosen);
}

// ---------------------------------------------------------------- walking

bool IsCompoundControl(const QWidget *control)
{
    // These four derive from QGroupBox or plain QWidget, so the tests for Qt's own classes below
    // would miss them.
    if (qobject_cast<const TRadioGroup *>(control) || qobject_cast<const TCheckGroup *>(control)
        || qobject_cast<const TFileNameEdit *>(control) || qobject_cast<const TFolderNameEdit *>(control))
        return true;
    if (qobject_cast<const QAbstractButton *>(control) || qobject_cast<const QLineEdit *>(control)
        || qobject_cast<const QAbstractSpinBox *>(control) || qobject_cast<const QComboBox *>(control))
        return true;
    // Item views, text edits and the like are scroll areas with inner
    // viewports; a plain scroll area is only a holder of other controls.
    if (auto *area = qobject_cast<const QAbstractScrollArea *>(control))
        return !qobject_cast<const QScrollArea *>(area);
    return false;
}

QList<QWidget *> OwnedComponents(QWidget *owner)
{
    QList<QWidget *> owned;
    if (!owner || IsCompoundControl(owner))
        return owned;
    // children() also holds layouts and button groups; the isWidgetType test skips them and makes
    // the static_cast valid. Grandchildren need a further call on the child.
    for (QObject *child : owner->children())
        if (child->isWidgetType())
            owned.append(static_cast<QWidget *>(child));
    return owned;
}

// Qt stacks override cursors, so scopes may nest: each restore takes off one, and the hour-glass
// stays until the outermost scope ends.
TBusyCursor::TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }

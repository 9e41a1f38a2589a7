/*
 * Previews the first lines of a text file in a grid while the user picks a starting row and the
 * first of two neighbouring columns. The caller sets the file name and a positive column range
 * before showing the window, because each showing either reloads the preview or reports what is
 * missing. The two spin boxes hold the choice; changing either repaints the grid, whose delegate
 * asks the form for each cell's colour as it paints, so no colour is stored in the cells.
 */
#include "programs/contrastor/text_format_checkerU.h"

#include "outside/generalruntime_const.h"
#include "outside/myfilehandling.h"
#include "outside/notifier.h"
#include "outside/rtl_graphics.h"
#include "outside/sysutils_format.h"
#include "programs/contrastor/text_file_lines.h"
#include "shell/tms_style_colours.h"
#include "shell/tool_imagelist.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Paints each cell in the chooser's colour for it, its text at the top left.
class TChooserCellDelegate : public QStyledItemDelegate {
public:
    explicit TChooserCellDelegate(TFormChooseColsAndRows *form) : QStyledItemDelegate(form), form_(form) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        // The base class's painting is never called, so this fill is the whole background and no
        // selection or focus mark is drawn over it.
        painter->fillRect(option.rect, form_->CellColour(index.column(), index.row()));
        painter->setPen(Qt::black);
        const QRect textRect = option.rect.adjusted(2, 2, -2, -2);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

private:
    TFormChooseColsAndRows *form_;
};

QLabel *NewLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    return label;
}

}  // namespace

TFormChooseColsAndRows::TFormChooseColsAndRows(QWidget *parent) : TTMSStylableForm(parent)
{
    setObjectName(QStringLiteral("FormChooseColsAndRows"));
    setWindowTitle(QStringLiteral("Choose columns and rows for processing"));
    resize(560, 420);

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    // The view does not take ownership of a delegate, so the form is its parent and deletes it.
    StringGrid1->setItemDelegate(new TChooserCellDelegate(this));

    ElSpinEditRowStart = new QSpinBox(this);
    ElSpinEditRowStart->setObjectName(QStringLiteral("ElSpinEditRowStart"));
    ElSpinEditRowStart->setRange(1, 999999);
    ElSpinEditColumnStart = new QSpinBox(this);
    ElSpinEditColumnStart->setObjectName(QStringLiteral("ElSpinEditColumnStart"));
    ElSpinEditColumnStart->setRange(1, 999999);

    Label3 = NewLabel(QStringLiteral("to the end"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4 = NewLabel(QStringLiteral("and 2"), this);
    Label4->setObjectName(QStringLiteral("Label4"));

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);

    auto *choices = new QGridLayout;
    choices->addWidget(NewLabel(QStringLiteral("rows:"), this), 0, 0);
    choices->addWidget(ElSpinEditRowStart, 0, 1);
    choices->addWidget(Label3, 0, 2);
    choices->addWidget(NewLabel(QStringLiteral("columns:"), this), 1, 0);
    choices->addWidget(ElSpinEditColumnStart, 1, 1);
    choices->addWidget(Label4, 1, 2);
    choices->setColumnStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(choices);
    layout->addLayout(buttons);

    connect(ElSpinEditRowStart, &QSpinBox::valueChanged, this, [this] { ElSpinEditChange(ElSpinEditRowStart); });
    connect(ElSpinEditColumnStart, &QSpinBox::valueChanged, this,
            [this] { ElSpinEditChange(ElSpinEditColumnStart); });
    connect(Button1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });

    // Comes last because it uses the button and both spin boxes. They already stand at 1, the
    // bottom of their range, so setting 1 again emits no change and Label4 keeps its "and 2".
    FormCreate();
}

void TFormChooseColsAndRows::FormCreate()
{
    LoadupTheImageLists();
    Button1->setIcon(ImageListHelpOKCancel16.Icon(1));
    // Zero means that no range has been set, and FormShow then refuses to load a preview.
    column_range_allowed = 0;
    ElSpinEditRowStart->setValue(1);
    ElSpinEditColumnStart->setValue(1);
    OnActivate = [this](QObject *) { FormActivate(); };
}

void TFormChooseColsAndRows::FormActivate()
{
    FollowStoredTMSStyle();
    ActivateEuzinho(this);
}

void TFormChooseColsAndRows::showEvent(QShowEvent *event)
{
    TTMSStylableForm::showEvent(event);
    PlaceOnScreen();
    FormShow();
}

void TFormChooseColsAndRows::PlaceOnScreen()
{
    // Centred over the window that asks, wholly on that window's screen.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *shown = owner && owner->screen() ? owner->screen() : screen();
    if (!shown)
        return;
    const QRect available = shown->availableGeometry();
    QSize size = frameGeometry().size().boundedTo(available.size());
    // resize() takes the size without the frame, so the frame's share is taken off first. A 560 by
    // 420 window with a 576 by 459 frame, on a screen with 400 usable rows, is resized to 560 by
    // 361.
    if (size != frameGeometry().size())
        resize(size - (frameGeometry().size() - this->size()));
    size = frameGeometry().size();
    QPoint centre = owner && owner->isVisible() ? owner->frameGeometry().center() : available.center();
    QPoint topLeft(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    // QRect::right() is the last column inside, hence the + 1: on a screen from 0 to 1919 a window
    // 560 wide starts at 1360 at most. The inner max keeps the upper limit from falling below the
    // lower one, which std::clamp requires.
    topLeft.setX(std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() - size.width() + 1)));
    topLeft.setY(std::clamp(topLeft.y(), available.top(), std::max(available.top(), available.bottom() - size.height() + 1)));
    move(topLeft);
}

void TFormChooseColsAndRows::FormShow()
{
    if (!filename.isEmpty() && NamedFileIsRegular(filename) && column_range_allowed > 0) {
        LoadedTheText();
        return;
    }
    // No preview of an earlier file stays behind the message.
    StringGrid1->clear();
    StringGrid1->setRowCount(0);
    StringGrid1->setColumnCount(0);
    // An unset range is reported first, even when the file is missing too.
    if (column_range_allowed != 0)
        NotifyMessage(TNoticeKind::Error, QString(),
                      QLatin1Char('"') + FileNameForDisplay(filename) + QStringLiteral("\" not found"));
    else
        NotifyMessage(TNoticeKind::Error, QString(), QStringLiteral("Must set column range"));
}

bool TFormChooseColsAndRows::LoadedTheText()
{
    StringGrid1->clear();
    StringGrid1->setColumnCount(1);
    // Provisional: the count is raised below if more lines are shown, and cut to the lines really
    // shown at the end.
    StringGrid1->setRowCount(20);
    first_column = 0;
    last_column = 0;
    // Only the lines shown are taken from the text.
    QString text;
    // A failed read leaves the text empty, so the grid ends with no rows and the result is false.
    const bool read = LoadTextFileText(filename, text);
    QStringList lines;
    ForEachTextLine(text, [&lines](QStringView line) {
        lines.append(line.toString());
        // Returning false stops the walk once enough lines are held, so a long file is not split
        // to its end.
        return lines.size() < kPreviewLines;
    });
    // Releases the whole file's text, which the copied lines no longer need, before the cells are
    // built.
    text.clear();
    lines_to_skip = 0;
    const int shown = int(std::min<qsizetype>(kPreviewLines, lines.size()));
    if (StringGrid1->rowCount() < shown)
        StringGrid1->setRowCount(shown);
    for (int row = 0; row < shown; ++row) {
        // Trimming removes tabs at either end as well, so only a tab between two pieces of text
        // splits the line.
        const QString line = lines[row].trimmed();
        QStringList cells;
        if (line.contains(QLatin1Char('\t'))) {
            cells = line.split(QLatin1Char('\t'));
            if (cells.size() > kPreviewMaxColumns)
                cells.resize(kPreviewMaxColumns);
        } else {
            cells.append(line);
            // Counts the shown lines without a tab, wherever they stand: "Words", an empty line
            // and "cat", tab, "5" give 2.
            ++lines_to_skip;
        }
        // The grid must be widened before the cells are set, as setItem places nothing outside the
        // current columns. It only grows, so the widest line decides the final width.
        if (StringGrid1->columnCount() < cells.size())
            StringGrid1->setColumnCount(int(cells.size()));
        for (int column = 0; column < int(cells.size()); ++column)
            StringGrid1->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    StringGrid1->setRowCount(shown);
    return read;
}

void TFormChooseColsAndRows::ElSpinEditChange(QSpinBox *sender)
{
    if (sender == ElSpinEditColumnStart)
        Label4->setText(Format(MVAnd.toString().trimmed() + QStringLiteral("%d"), {ElSpinEditColumnStart->value() + 1}));
    // The cells are drawn on the viewport, so that is what must be repainted; a new starting row
    // changes colours too, though no label.
    StringGrid1->viewport()->update();
}

QColor TFormChooseColsAndRows::CellColour(int column, int row) const
{
    const int startColumn = ElSpinEditColumnStart->value();
    const int startRow = ElSpinEditRowStart->value();
    const int oneBasedColumn = column + 1;
    // The grid counts from 0 and the spin boxes from 1. With starting column 2 and row 3, grid
    // columns 1 and 2 are white from grid row 2 down, and everything else has the unchosen colour.
    const bool unchosen = oneBasedColumn < startColumn || oneBasedColumn > startColumn + 1 || row + 1 < startRow;
    return ColorToQColor(unchosen ? TColor(kUnchosenCellColour) : clWhite);
}

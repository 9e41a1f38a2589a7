/*
 * Draws and scrolls lists whose contents come from callbacks, and keeps little beyond position and
 * selection. In the hex list, changes of row count, row height, content width or widget size end
 * in UpdateScrollBar, which derives scale_; TopIndex and SetTopIndex convert between scroll bar
 * steps and rows with it. Keyboard movement goes through SetItemIndex, which also scrolls, while a
 * mouse press sets the current row directly. The colour list stores each TColor under UserRole,
 * and reading or finding a colour goes by that value.
 */
#include "programs/bytescope/bytescope_views.h"

#include "shell/tms_style_colours.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace {

// The scroll bar's range stays below this many steps.
constexpr int64_t kMaxScrollSteps = int64_t(1) << 30;

struct TNamedColour {
    const char *name;
    TColor colour;
};

// Red is in the lowest byte and blue in the highest of the three: Maroon is 0x000080, Navy
// 0x800000. The order here is the row order of the colour list.
constexpr TNamedColour kColours[] = {
    {"Black", clBlack},     {"Maroon", 0x000080}, {"Green", 0x008000},  {"Olive", 0x008080},
    {"Navy", 0x800000},     {"Purple", 0x800080}, {"Teal", 0x808000},   {"Gray", 0x808080},
    {"Silver", clSilver},   {"Red", clRed},       {"Lime", clLime},     {"Yellow", clYellow},
    {"Blue", 0xFF0000},     {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", clWhite},
    {"Button face", clBtnFace},
};

}  // namespace

// ---------------------------------------------------------------- hex list

THexListView::THexListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    UpdateScrollBar();
}

void THexListView::SetCount(int64_t count)
{
    count_ = std::max<int64_t>(count, 0);
    // The selection is dropped rather than moved to the new last row: with row 9 current, a count
    // of 9 leaves none.
    if (current_ >= count_)
        current_ = -1;
    UpdateScrollBar();
    viewport()->update();
}

void THexListView::Clear()
{
    current_ = -1;
    SetCount(0);
}

void THexListView::SetItemIndex(int64_t row)
{
    current_ = row >= 0 && row < count_ ? row : -1;
    if (current_ >= 0)
        ScrollToShow(current_);
    viewport()->update();
}

int64_t THexListView::TopIndex() const { return int64_t(verticalScrollBar()->value()) * scale_; }

void THexListView::SetTopIndex(int64_t row)
{
    // The division rounds down to a whole scroll step: with scale_ 3, row 10 sets the bar to 3 and
    // TopIndex then gives 9.
    verticalScrollBar()->setValue(int(std::clamp<int64_t>(row, 0, std::max<int64_t>(count_ - 1, 0)) / scale_));
    viewport()->update();
}

void THexListView::SetItemHeight(int height)
{
    itemHeight_ = std::max(1, height);
    UpdateScrollBar();
    viewport()->update();
}

// A row cut off at the bottom is not counted, though paintEvent draws it: a height of 105 with
// rows of 20 gives 5.
int64_t THexListView::RowsShown() const { return std::max(1, viewport()->height() / itemHeight_); }

int64_t THexListView::RowAt(int y) const
{
    // Integer division rounds toward zero, so without this test y = -5 would count as the top row.
    if (y < 0)
        return -1;
    const int64_t row = TopIndex() + y / itemHeight_;
    return row < count_ ? row : -1;
}

void THexListView::SetContentWidth(int width)
{
    contentWidth_ = std::max(0, width);
    UpdateScrollBar();
    viewport()->update();
}

void THexListView::UpdateScrollBar()
{
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().horizontalAdvance(u'X')));
    const int64_t last = std::max<int64_t>(count_ - RowsShown(), 0);
    // Adding 1 makes scale_ greater than last / 2^30, so last / scale_ stays below 2^30 and fits
    // an int. A last of 3 * 2^30 gives scale_ 4.
    scale_ = last / kMaxScrollSteps + 1;
    verticalScrollBar()->setRange(0, int(last / scale_));
    verticalScrollBar()->setPageStep(int(std::max<int64_t>(RowsShown() / scale_, 1)));
    verticalScrollBar()->setSingleStep(1);
}

void THexListView::ScrollToShow(int64_t row)
{
    const int64_t top = TopIndex();
    if (row < top)
        SetTopIndex(row);
    else if (row >= top + RowsShown())
        SetTopIndex(row - RowsShown() + 1);
}

void THexListView::paintEvent(QPaintEvent *)
{
    // Comes before the top row and the count are read, so a change the callback makes to them
    // shows in this same painting.
    if (OnBeforePaint)
        OnBeforePaint();
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    if (!OnDrawItem)
        return;
    const int64_t top = TopIndex();
    const int width = std::max({viewport()->width(), contentWidth_, 1});
    const int left = -horizontalScrollBar()->value();
    for (int64_t row = top, y = 0; row < count_ && y < viewport()->height(); ++row, y += itemHeight_) {
        painter.save();
        OnDrawItem(painter, row, QRect(left, int(y), width, itemHeight_), row == current_);
        painter.restore();
    }
}

void THexListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
}

void THexListView::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    const int64_t row = RowAt(int(event->position().y()));
    if (row >= 0) {
        current_ = row;
        viewport()->update();
    }
    emit Clicked();
}

void THexListView::keyPressEvent(QKeyEvent *event)
{
    // With no current row, movement starts from the top row on screen: Down with row 40 at the top
    // selects 41.
    int64_t row = current_ < 0 ? TopIndex() : current_;
    switch (event->key()) {
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_PageUp: row -= RowsShown(); break;
    case Qt::Key_PageDown: row += RowsShown(); break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count_ - 1; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    // An empty list would give std::clamp an upper bound of -1, below its lower bound, which is
    // undefined.
    if (count_ > 0)
        SetItemIndex(std::clamp<int64_t>(row, 0, count_ - 1));
}

void THexListView::scrollContentsBy(int, int) { viewport()->update(); }

// ---------------------------------------------------------------- character codes

QVariant TCharacterCodesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() > 65535)
        return {};
    if (role == Qt::DisplayRole)
        return ItemText ? ItemText(index.row()) : QString();
    return {};
}

void TCharacterCodesDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    if (!OnDrawItem) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    OnDrawItem(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
    painter->restore();
}

QSize TCharacterCodesDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (ItemHeight)
        size.setHeight(ItemHeight());
    return size;
}

// ---------------------------------------------------------------- colours

TColourListBox::TColourListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    for (const TNamedColour &c : kColours) {
        auto *item = new QListWidgetItem(QString::fromLatin1(c.name), this);
        item->setData(Qt::UserRole, c.colour);
        item->setData(Qt::DecorationRole, ColorToQColor(c.colour));
    }
    // Qt emits itemClicked for mouse clicks, not for setCurrentRow, which is why ChooseColor emits
    // ColourChosen itself.
    connect(this, &QListWidget::itemClicked, this, [this] { emit ColourChosen(); });
}

TColor TColourListBox::SelectedColor() const
{
    const QListWidgetItem *item = currentItem();
    return item ? TColor(item->data(Qt::UserRole).toInt()) : clBlack;
}

int TColourListBox::IndexOf(TColor colour)
{
    for (int i = 0; i < count(); ++i)
        if (TColor(item(i)->data(Qt::UserRole).toInt()) == colour)
            return i;
    auto *added = new QListWidgetItem(ColorToString(colour), this);
    added->setData(Qt::UserRole, colour);
    added->setData(Qt::DecorationRole, ColorToQColor(colour));
    return count() - 1;
}

void TColourListBox::SetSelectedColor(TColor colour)
{
    // Holds back the list's own signals, such as currentRowChanged, until this method returns; the
    // emit in ChooseColor comes after that and gets through.
    const QSignalBlocker blocker(this);
    setCurrentRow(IndexOf(colour));
}

void TColourListBox::ChooseColor(TColor colour)
{
    SetSelectedColor(colour);
    emit ColourChosen();
}

// ---------------------------------------------------------------- column count

void THexColumnsSpinBox::stepBy(int steps)
{
    int next = value() + steps;
    // An odd result moves one further in the direction of the step: 8 down gives 7, then 6. The
    // clamp comes last, so an odd minimum or maximum can still be reached.
    if (next % 2 != 0)
        next += steps > 0 ? 1 : -1;
    setValue(std::clamp(next, minimum(), maximum()));
}

/*
 * Shows tab-separated lines as columns of a list box that takes its column width and sort clicks
 * from a separate header, and paints gradients and triangles for the grid. Lines come from string
 * lists the owner keeps: one set is copied into the list items, and the delegate passes each
 * visible row to DrawItem, which places the fields with FieldPlacements. SetHeaderControl ties box
 * and header together through callbacks and signal connections that capture the box, and
 * DetachHeader has to undo both before either is replaced. A header click runs the owner's sort
 * and then writes the sorted items back into the owner's list.
 */
#include "mystyledtmscomponents.h"

#include "outside/my_string_functions.h"
#include "rtl_filectrl.h"

#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace {

// Hands every item of the box to its DrawItem, at one fixed height.
class TStyledColumnDelegate : public QStyledItemDelegate {
public:
    // The box is also the parent, so the delegate is deleted along with it and box_ is not owned
    // here.
    explicit TStyledColumnDelegate(TStyledColumnListbox *box) : QStyledItemDelegate(box), box_(box) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // One painter serves many rows in a paint pass, so the pen, font and clip that DrawItem or
        // an owner's draw handler sets must not reach the next row.
        painter->save();
        box_->DrawItem(*painter, index.row(), option.rect, option.state.testFlag(QStyle::State_Selected));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // A font 15 pixels high gives rows of 17. The box declares uniform item sizes, so this
        // height must not depend on the item.
        return QSize(option.rect.width(), box_->fontMetrics().height() + 2);
    }

private:
    TStyledColumnListbox *box_;
};

// The right edge of a rectangle as the drawing routines count it: the first
// column past the rectangle.
int RightEdge(const QRect &r) { return r.x() + r.width(); }
// QRect::bottom() is one less than this: y 10 with height 5 gives 15 here but 14 there. Mixing the
// two conventions would shift clips and bands by a pixel.
int BottomEdge(const QRect &r) { return r.y() + r.height(); }

// A rectangle from its four edges, right and bottom exclusive.
QRect FromEdges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

}  // namespace

// ---------------------------------------------------------------------------
// THeaderControl

THeaderControl::THeaderControl(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setModel(&sections_);
    // A QHeaderView does not emit sectionClicked unless its sections are clickable, and sorting
    // hangs on that signal.
    setSectionsClickable(true);
}

void THeaderControl::SetSections(const QStringList &texts)
{
    // clear() drops the columns together with their labels, so the column count is set afresh. An
    // empty list leaves no sections, a case HeaderResized tests for.
    sections_.clear();
    sections_.setColumnCount(int(texts.size()));
    sections_.setHorizontalHeaderLabels(texts);
}

QString THeaderControl::SectionText(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return sections_.headerData(index, Qt::Horizontal).toString();
}

void THeaderControl::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!OnDrawSection) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The handler may leave its own pen behind; restoring keeps it out of the sections painted
    // after this one.
    painter->save();
    OnDrawSection(painter, rect, logicalIndex);
    painter->restore();
}

void THeaderControl::resizeEvent(QResizeEvent *event)
{
    // The base class runs first so that section sizes are up to date when OnResize reads them.
    QHeaderView::resizeEvent(event);
    if (OnResize)
        OnResize();
}

// ---------------------------------------------------------------------------
// TStyledColumnListbox

TStyledColumnListbox::TStyledColumnListbox(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new TStyledColumnDelegate(this));
    setUniformItemSizes(true);
    SetComponentStyle(0);
}

// The header can outlive the box, and its callbacks hold a pointer to the box, so they have to be
// cleared here.
TStyledColumnListbox::~TStyledColumnListbox() { DetachHeader(); }

QStringList TStyledColumnListbox::ColumnLines() const
{
    QStringList lines;
    for (int i = 0; i < count(); ++i)
        lines << item(i)->text();
    return lines;
}

void TStyledColumnListbox::SetColumnLines(const QStringList &lines)
{
    clear();
    addItems(lines);
}

// The pair is not counted: the first EndLinesUpdate turns painting on again, however many times
// BeginLinesUpdate was called.
void TStyledColumnListbox::BeginLinesUpdate() { setUpdatesEnabled(false); }

void TStyledColumnListbox::EndLinesUpdate() { setUpdatesEnabled(true); }

void TStyledColumnListbox::SetComponentStyle(int AStyle)
{
    fTextColour = GetStyleNormalTextColour(AStyle);
    fNormalBack = GetStyleNormalBackColour(AStyle);
    fSelectionColour = GetStyleSelectionColour(AStyle);
    fSelectionTextColour = GetStyleSelectionTextColour(AStyle);
    // DrawItem uses the stored colours directly; the palette is for what the view paints itself,
    // such as the empty area below the last item.
    QPalette p = palette();
    p.setColor(QPalette::Base, ColorToQColor(fNormalBack));
    p.setColor(QPalette::Text, ColorToQColor(fTextColour));
    setPalette(p);
    viewport()->update();
}

bool TStyledColumnListbox::SortAscending(int column) const
{
    return column >= 0 && column < SortableColumns && fSortAscending[size_t(column)];
}

// A null list just empties the box. That can happen when switching sets, because SetStringData
// checks only the entry it shows at once.
void TStyledColumnListbox::LoadItems(const QStringList *lines)
{
    clear();
    if (lines)
        addItems(*lines);
    viewport()->update();
}

void TStyledColumnListbox::SetStringData(const TArrayOfStrings &sdata, THeaderControl *AHeaderControl, int current)
{
    // The box is emptied before the arguments are checked, so a rejected call clears the items but
    // leaves the earlier sets, index and header in place.
    clear();
    if (current >= 0 && current < sdata.size() && sdata[current] && AHeaderControl) {
        SetHeaderControl(AHeaderControl);
        fCurrentStringSet = current;
        fCurrentStrings = sdata;
        LoadItems(sdata[current]);
    }
    viewport()->update();
}

void TStyledColumnListbox::SetCurrentStringSet(int index)
{
    if (index < 0 || index >= fCurrentStrings.size())
        return;
    fCurrentStringSet = index;
    LoadItems(fCurrentStrings[index]);
}

void TStyledColumnListbox::SetColumnWidths(int width)
{
    if (width == fColumnWidths)
        return;
    fColumnWidths = width;
    viewport()->update();
}

void TStyledColumnListbox::DetachHeader()
{
    // The connections are dropped through their stored handles, which works even if the header is
    // already gone. FHeaderControl is a QPointer and reads null then, so the callbacks are reset
    // only on a living header.
    for (const QMetaObject::Connection &c : headerConnections_)
        disconnect(c);
    headerConnections_.clear();
    if (FHeaderControl) {
        FHeaderControl->OnDrawSection = nullptr;
        FHeaderControl->OnResize = nullptr;
    }
    FHeaderControl = nullptr;
}

void TStyledColumnListbox::SetHeaderControl(THeaderControl *header)
{
    // SetStringData calls this for each new set of data, usually with the same header; returning
    // early keeps the existing connections instead of doubling them.
    if (header == FHeaderControl)
        return;
    // Must come before the new header is stored, since it works on the old one, which then goes
    // back to its own drawing.
    DetachHeader();
    FHeaderControl = header;
    if (!header)
        return;
    header->OnDrawSection = [this](QPainter *p, const QRect &r, int section) { DrawHeaderSection(p, r, section); };
    header->OnResize = [this] { HeaderResized(); };
    headerConnections_.append(connect(header, &QHeaderView::sectionResized, this, [this] { HeaderResized(); }));
    headerConnections_.append(
        connect(header, &QHeaderView::sectionClicked, this, [this](int section) { HeaderSectionClicked(section); }));
    header->viewport()->update();
}

void TStyledColumnListbox::HeaderResized()
{
    // The width of section 0 serves for every column: dragging it to 120 makes the fields start at
    // 0, 120 and 240. Without sections there is no width to take.
    if (FHeaderControl && FHeaderControl->SectionCount() > 0)
        SetColumnWidths(FHeaderControl->sectionSize(0));
    viewport()->update();
}

void TStyledColumnListbox::HeaderSectionClicked(int section)
{
    if (section < 0 || section >= SortableColumns || !OnSortTheColumn)
        return;
    // Set before the handler runs, so a handler that asks for CurrentSortColumn already gets the
    // clicked column.
    fCurrentSortColumn = section;
    // The handler must reorder the box's own items before it returns, because the code below reads
    // the result from them. The directions start as false, so the first click on a column asks for
    // a descending sort.
    OnSortTheColumn(this, section, fSortAscending[size_t(section)]);
    // The prepared set of this column now holds the sorted lines, so
    // switching back to it later shows them in this order.
    if (section < fCurrentStrings.size() && fCurrentStrings[section]) {
        // The column number doubles as the index of the kept set: a click on section 1 overwrites
        // the list at fCurrentStrings[1], which belongs to the owner.
        QStringList sorted;
        sorted.reserve(count());
        for (int i = 0; i < count(); ++i)
            sorted.append(item(i)->text());
        *fCurrentStrings[section] = sorted;
    }
    // From here on the flag holds the direction the next click will ask for.
    fSortAscending[size_t(section)] = !fSortAscending[size_t(section)];
    viewport()->update();
    if (FHeaderControl)
        FHeaderControl->viewport()->update();
}

// With columns 80 wide and a row from 0 to 300, three fields get the cells 0 to 80, 80 to 160 and
// 160 to 300. A number 14 pixels wide in the second cell starts at 160 - 14 - 10 = 136; other text
// starts at the cell's left edge.
QList<TStyledColumnListbox::TFieldPlacement> TStyledColumnListbox::FieldPlacements(const QString &text,
                                                                                   const QRect &itemRect,
                                                                                   const QFontMetrics &metrics) const
{
    QList<TFieldPlacement> result;
    // Empty fields are kept, so two tabs in a row leave a blank column and later fields stay under
    // their headings.
    const QStringList fields = text.split(QLatin1Char('\t'));
    int left = itemRect.x();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const bool last = i == fields.size() - 1;
        TFieldPlacement field;
        field.text = fields[i];
        const int cellRight = last ? RightEdge(itemRect) : fColumnWidths + left;
        if (!last)
            field.text = MinimizeName(field.text, metrics, fColumnWidths + left);
        // In a row narrower than its columns the last cell could end left of its start; the
        // maximum makes it zero wide instead, and DrawItem skips it.
        field.cell = FromEdges(left, itemRect.y(), std::max(cellRight, left), BottomEdge(itemRect));
        field.x = IsANumber(field.text) ? cellRight - metrics.horizontalAdvance(field.text) - 10 : left;
        result.append(field);
        if (!last)
            left += fColumnWidths;
    }
    return result;
}

void TStyledColumnListbox::DrawItem(QPainter &canvas, int Index, const QRect &rect, bool selected)
{
    if (Index < 0 || Index >= count())
        return;
    QString text = item(Index)->text();
    if (OnConvertItemText) {
        // The handler gets a separate string for its result, so writing to it cannot change the
        // current text it may still be reading.
        QString converted = text;
        OnConvertItemText(this, Index, text, converted);
        text = converted;
    }
    // A draw handler takes over the whole row, background and selection included.
    if (OnDrawItem) {
        OnDrawItem(this, canvas, Index, rect, selected);
        return;
    }
    canvas.fillRect(rect, ColorToQColor(selected ? fSelectionColour : fNormalBack));
    canvas.setPen(ColorToQColor(selected ? fSelectionTextColour : fTextColour));
    canvas.setFont(font());
    const QFontMetrics metrics(font());
    for (const TFieldPlacement &field : FieldPlacements(text, rect, metrics)) {
        if (field.cell.isEmpty())
            continue;
        // The clip is intersected with the one in force, so without save and restore the second
        // cell would be cut against the first and nothing would show.
        canvas.save();
        canvas.setClipRect(field.cell, Qt::IntersectClip);
        // drawText takes the baseline, not the top, hence the added ascent.
        canvas.drawText(QPoint(field.x, rect.y() + metrics.ascent()), field.text);
        canvas.restore();
    }
}

void TStyledColumnListbox::DrawHeaderSection(QPainter *canvas, const QRect &rect, int section) const
{
    if (!FHeaderControl)
        return;
    canvas->setPen(Qt::white);
    // The header follows the global CurrentTMSStyle, not the style last given to
    // SetComponentStyle.
    canvas->fillRect(rect, ColorToQColor(GetStyleHeaderBackColour(CurrentTMSStyle)));
    canvas->setPen(ColorToQColor(GetStyleHeaderTextColour(CurrentTMSStyle)));
    const QString text = FHeaderControl->SectionText(section);
    const QFontMetrics metrics = FHeaderControl->fontMetrics();
    int x = 0;
    int right = 0;
    // Section 0 centres its text: 40 pixels of text in a width of 100 start 30 in. The other
    // sections start 5 in and may run on to the right edge of the header.
    if (section == 0) {
        x = rect.x() + (rect.width() - metrics.horizontalAdvance(text)) / 2;
        right = RightEdge(rect);
    } else {
        x = rect.x() + 5;
        right = FHeaderControl->viewport()->width();
    }
    const int baseline = rect.y() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    canvas->save();
    canvas->setClipRect(FromEdges(rect.x(), rect.y(), std::max(right, rect.x()), BottomEdge(rect)));
    canvas->drawText(QPoint(x, baseline), text);
    // No section matches before the first click, when the sort column is -1. Outside section 0 the
    // arrow stands 20 pixels from the header's right edge, not the section's.
    if (section == fCurrentSortColumn)
        canvas->drawText(QPoint(right - 20, baseline),
                         SortAscending(section) ? QStringLiteral("\u02C4") : QStringLiteral("\u02C5"));
    canvas->restore();
    if (section == 0) {
        canvas->setPen(Qt::white);
        canvas->drawLine(RightEdge(rect) - 4, rect.y() + 1, RightEdge(rect) - 4, BottomEdge(rect) - 2);
    }
}

// ---------------------------------------------------------------------------
// Canvas helpers

void DrawGradientRect(QPainter &canvas, TColor startColour, TColor endColour, bool leftToRight, const QRect &rect,
                      int maxBands)
{
    int left = rect.x(), right = RightEdge(rect);
    int top = rect.y(), bottom = BottomEdge(rect);
    if (top == bottom)
        return;
    // A rectangle with negative height or width is turned round rather than refused.
    if (bottom < top)
        std::swap(top, bottom);
    if (right < left)
        std::swap(left, right);
    if (left == right)
        return;

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setClipRect(FromEdges(left, top, right, bottom), Qt::IntersectClip);
    const QColor from = ColorToQColor(startColour);
    const QColor to = ColorToQColor(endColour);
    if (!from.isValid() || !to.isValid()) {
        const QColor other = from.isValid() ? from : to;
        if (other.isValid())
            canvas.fillRect(FromEdges(left, top, right, bottom), other);
        canvas.restore();
        return;
    }

    const int start = leftToRight ? left : top;
    const int farEdge = leftToRight ? right : bottom;
    // One less than the size, so that the extra band for the end colour still has a pixel. With
    // 100 pixels and 10 bands, the extent is 99 and the band size 9.9.
    const int extent = farEdge - start - 1;
    const int bands = std::max(1, std::min(maxBands, extent));
    const double bandSize = double(extent) / bands;
    // Channels step by rounding to the nearest integer, halves to even.
    auto channel = [bands](int a, int b, int i) { return int(std::nearbyint(double(i) * (b - a) / bands)) + a; };
    // Runs through i == bands, where the colour is exactly the end colour. At one pixel of extent
    // 0, both passes hit the same pixel and the end colour stays.
    for (int i = 0; i <= bands; ++i) {
        const QColor c(channel(from.red(), to.red(), i), channel(from.green(), to.green(), i),
                       channel(from.blue(), to.blue(), i));
        // For a band size of 9.9, band 3 covers 29 to 39 and band 4 starts at 39. Rounding the
        // length up this way leaves no gaps; where bands overlap, the later one wins, and the last
        // is cut at the far edge.
        const int bandStart = start + int(std::trunc(i * bandSize));
        const int bandEnd = std::min(bandStart + int(std::trunc(1.0 + bandSize)), farEdge);
        if (bandEnd <= bandStart)
            continue;
        const QRect band =
            leftToRight ? FromEdges(bandStart, top, bandEnd, bottom) : FromEdges(left, bandStart, right, bandEnd);
        canvas.fillRect(band, c);
    }
    canvas.restore();
}

void DrawTriangleMarker(QPainter &canvas, TColor colour, const QPoint &point, int height, int width,
                        bool pointingDown)
{
    // Widths 8 and 9 both give 4 on each side. Pointing down from (20, 5) with height 6, the
    // corners are (16, 5), (24, 5) and (20, 11).
    const int half = width / 2;
    const int x = point.x(), y = point.y();
    QPolygon corners;
    if (pointingDown)
        corners << QPoint(x - half, y) << QPoint(x + half, y) << QPoint(x, y + height);
    else
        corners << QPoint(x - half, y + height) << QPoint(x + half, y + height) << QPoint(x, y);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    const QColor c = ColorToQColor(colour);
    canvas.setPen(c);
    canvas.setBrush(c);
    canvas.drawPolygon(corners);
    // Qt's outline may stop one pixel short of a corner; the marker's
    // corners are always part of it.
    canvas.drawPoints(corners);
    canvas.restore();
}

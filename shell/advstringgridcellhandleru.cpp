// The results grid as a Qt view: the models of its four parts and the
// delegate that paints through them, its creation, its rows, columns and
// frozen parts, and the list it is bound to with the cells it gives.
#include "shell/advstringgridcellhandleru.h"

#include "outside/message_bus.h"
#include "outside/shared_globals.h"
#include "outside/text_measure.h"
#include "shell/tms_style_colours.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The values index models_ and are cast back from loop counters 0 to 3 in reshapeRows and
// reshapeColumns, so they must stay consecutive and start at zero.
enum TGridPart { MainPart = 0, TopPart = 1, LeftPart = 2, CornerPart = 3 };

}  // namespace

// One part of the grid as a model. It holds no cell: every answer is worked
// out, when asked, from the record the list gives for the cell then.
class TMVGridModel : public QAbstractTableModel {
public:
    TMVGridModel(TMVAdvStringGrid *grid, TGridPart part) : grid_(grid), part_(part) {}
    // A model row plus this offset is the grid row, and a model column plus colOffset is the grid
    // column. With 3 fixed rows, cell (0, 0) of the main part is grid row 3, column 1, while cell
    // (0, 0) of the top part is grid row 0, column 1.
    int rowOffset() const { return part_ == MainPart || part_ == LeftPart ? grid_->FixedRows() : 0; }
    int colOffset() const { return part_ == MainPart || part_ == TopPart ? 1 : 0; }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid())
            return 0;
        // The count is read from the grid at the time of the call, not stored. That is why the
        // grid changes its counts strictly between beginCountChange and endCountChange, and why
        // PartRows must follow the same rule as this line.
        return part_ == MainPart || part_ == LeftPart ? std::max(0, grid_->RowCount() - grid_->FixedRows())
                                                      : grid_->FixedRows();
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid())
            return 0;
        return part_ == MainPart || part_ == TopPart ? std::max(0, grid_->ColCount() - 1) : 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // A single role goes through multiData as a span of one, so both ways of asking give the
        // same answer.
        QModelRoleData answer(role);
        multiData(index, answer);
        return answer.data();
    }
    // All roles asked together cost one record from the list.
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override
    {
        // The caller may hand over used role data. Clearing it first means that a refused index,
        // or a role the grid leaves unanswered, yields an invalid QVariant instead of a stale
        // value.
        for (QModelRoleData &answer : roleDataSpan)
            answer.clearData();
        if (!checkIndex(index, CheckIndexOption::IndexIsValid))
            return;
        grid_->answerCellRoles(rowOffset() + index.row(), colOffset() + index.column(), roleDataSpan);
    }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    // The part's rows (along Qt::Vertical) or columns going from `before`
    // to `after` in number, at its start or at its end.
    void beginCountChange(Qt::Orientation along, int before, int after, bool atStart)
    {
        if (before == after)
            return;
        // Gives the range Qt wants to be told of. Going from 5 to 3 at the end announces rows 3 to
        // 4 as removed; the same change at the start announces rows 0 to 1.
        const int first = atStart ? 0 : std::min(before, after);
        const int last = first + std::abs(after - before) - 1;
        const bool rows = along == Qt::Vertical;
        if (after > before)
            rows ? beginInsertRows({}, first, last) : beginInsertColumns({}, first, last);
        else
            rows ? beginRemoveRows({}, first, last) : beginRemoveColumns({}, first, last);
    }
    void endCountChange(Qt::Orientation along, int before, int after)
    {
        // Must get the same numbers as the matching begin call, since they alone decide whether an
        // insertion or a removal is closed. Equal counts close nothing, just as the begin call
        // opened nothing.
        const bool rows = along == Qt::Vertical;
        if (after > before)
            rows ? endInsertRows() : endInsertColumns();
        else if (after < before)
            rows ? endRemoveRows() : endRemoveColumns();
    }
    void beginLayoutChange() { emit layoutAboutToBeChanged(); }
    void endLayoutChange() { emit layoutChanged(); }
    // QAbstractItemModel keeps persistentIndexList and changePersistentIndexList protected; these
    // wrappers let changeListThrough move the indexes from outside the model.
    QModelIndexList persistentIndexes() const { return persistentIndexList(); }
    void movePersistentIndexes(const QModelIndexList &from, const QModelIndexList &to)
    {
        changePersistentIndexList(from, to);
    }
    // Every cell of rows [first, last] answers its roles anew.
    void rowsChanged(int first, int last)
    {
        const int rows = rowCount(), columns = columnCount();
        // Callers may pass ranges that reach past the part. An empty part asked for rows 0 to -1
        // ends with last below first and emits nothing, so no invalid index gets into the signal.
        first = std::max(first, 0);
        last = std::min(last, rows - 1);
        if (first > last || columns == 0)
            return;
        emit dataChanged(index(first, 0), index(last, columns - 1), CellRecordRoles());
    }
    // The roles a cell answers from the list's record.
    static QList<int> CellRecordRoles()
    {
        return {Qt::DisplayRole,       Qt::AccessibleTextRole,   Qt::FontRole,
                Qt::ForegroundRole,    Qt::BackgroundRole,       Qt::TextAlignmentRole,
                TMVAdvStringGrid::GridRecordRole, TMVAdvStringGrid::GridOwnPaintingRole};
    }

private:
    // Not owned. The grid holds the models in models_, so it is there for as long as they are
    // asked for cells.
    TMVAdvStringGrid *grid_;
    TGridPart part_;
};

// Paints the cells from the model's answers. Plain text cells are painted
// from Qt's roles alone, with the grid's own margins; plots, time lines,
// concordance lines, right-to-left and mixed-direction text, text with a
// prefix or suffix in its own colour, the fixed cells' gradient, sort marks
// and row indicators, selected cells and cells drawn for a copy go to the
// grid's painter, with the record the same answer brought.
class TMVAdvStringGrid::TCellDelegate : public QStyledItemDelegate {
public:
    explicit TCellDelegate(TMVAdvStringGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The cast is unchecked, so this delegate may be set only on views whose model is a
        // TMVGridModel, as setUpView does for all four.
        const auto *model = static_cast<const TMVGridModel *>(index.model());
        const int r = model->rowOffset() + index.row();
        const int c = model->colOffset() + index.column();
        const bool selectedLook = (option.state & QStyle::State_HasFocus) || (option.state & QStyle::State_Selected);
        // The answers are used by position further down, so the order of the roles here and the
        // indexes 0 to 6 must change together. Asking for the seven in one call is what keeps a
        // painted cell to one record.
        std::array<QModelRoleData, 7> answers{QModelRoleData(GridOwnPaintingRole), QModelRoleData(GridRecordRole),
                                              QModelRoleData(Qt::DisplayRole),     QModelRoleData(Qt::FontRole),
                                              QModelRoleData(Qt::ForegroundRole),  QModelRoleData(Qt::BackgroundRole),
                                              QModelRoleData(Qt::TextAlignmentRole)};
        index.multiData(answers);
        if (!answers[0].data().isValid())
            return;  // no list bound: nothing is painted
        // Selected or focused cells take the record path whatever the model says about them,
        // because the plain path has no parameter for a selected look.
        if (selectedLook || answers[0].data().toBool()) {
            drawgrid_data_rec d = answers[1].data().value<drawgrid_data_rec>();
            grid_->drawCellFromRecord(*painter, option.rect, selectedLook, r, c, d);
            return;
        }
        grid_->paintPlainCell(*painter, option.rect, answers[2].data().toString(), answers[3].data().value<QFont>(),
                              answers[4].data().value<QBrush>().color(), answers[5].data().value<QBrush>(),
                              Qt::Alignment(answers[6].data().toInt()));
    }
    // A fixed size, so that a view asking for size hints does not fetch records from the list for
    // it.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(64, 20); }

private:
    TMVAdvStringGrid *grid_;
};

// ---------------------------------------------------------------------------
// Creation

TMVAdvStringGrid::TMVAdvStringGrid(QWidget *AOwner) : QTableView(AOwner)
{
    // A plain container widget as parent is not taken as the owner form; only a parent that is
    // itself a window is.
    OwnerForm = AOwner && AOwner->isWindow() ? AOwner : nullptr;
    _MinimumColumn1Width = ScreenPixelsPerInch();
    GridFormatSettings = FormatSettings();
    // One delegate serves the four views. It is a child of the grid, and the views do not take
    // ownership of it, so deleting a frozen view leaves it alive for the others.
    delegate_ = new TCellDelegate(this);

    // The models must exist before setUpView runs, as setModel makes a view ask for row and column
    // counts at once.
    models_[MainPart] = std::make_unique<TMVGridModel>(this, MainPart);
    models_[TopPart] = std::make_unique<TMVGridModel>(this, TopPart);
    models_[LeftPart] = std::make_unique<TMVGridModel>(this, LeftPart);
    models_[CornerPart] = std::make_unique<TMVGridModel>(this, CornerPart);

    auto setUpView = [&](QTableView *view, TMVGridModel *model) {
        view->setModel(model);
        view->setItemDelegate(delegate_);
        view->horizontalHeader()->hide();
        view->verticalHeader()->hide();
        // Hidden columns are shown with width 0, which a larger minimum section size would not let
        // through.
        view->horizontalHeader()->setMinimumSectionSize(0);
        view->verticalHeader()->setMinimumSectionSize(GridMinRowHeight);
        // The four views share the same scroll modes. The scroll bar values are copied from the
        // grid to the frozen views as they stand, so a pixel in one and an item in another would
        // make the parts drift apart.
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->setWordWrap(false);
    };
    setUpView(this, models_[MainPart].get());
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setObjectName(QStringLiteral("TMVAdvStringGrid"));

    top_ = new QTableView(this);
    left_ = new QTableView(this);
    corner_ = new QTableView(this);
    top_->setObjectName(QStringLiteral("FixedRows"));
    left_->setObjectName(QStringLiteral("FixedColumn"));
    corner_->setObjectName(QStringLiteral("FixedCorner"));
    for (auto [view, part] : {std::pair{top_, TopPart}, std::pair{left_, LeftPart}, std::pair{corner_, CornerPart}}) {
        setUpView(view, models_[part].get());
        view->setFrameShape(QFrame::NoFrame);
        view->setFocusPolicy(Qt::NoFocus);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The filter sits on the viewports, since those receive the mouse and tooltip events, not the
    // table views around them.
    for (QTableView *view : {static_cast<QTableView *>(this), top_, left_, corner_})
        view->viewport()->installEventFilter(this);
    // Without tracking, a move with no button pressed would not arrive, and headingMouse could not
    // show the resize cursor over a column edge.
    top_->viewport()->setMouseTracking(true);
    corner_->viewport()->setMouseTracking(true);
    // The scrolling goes one way: the grid's bars drive those of the frozen parts, which are
    // hidden and accept no focus.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, top_->horizontalScrollBar(), &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, left_->verticalScrollBar(), &QScrollBar::setValue);

    fFixedFont = font();
    fFooterFont = font();
    SetComponentStyle(CurrentTMSStyle);
    TMyCanvasColourRec colours;
    TheGridDefaultColours(colours);
    DrawTextForGrid.SetBaseColour(colours.text);
    DrawTextForGrid.SetHighlightColour(colours.highlighted_text);
    DrawTextForGrid.SetBaseBackground(colours.background);
    DrawTextForGrid.SetHighlightBackground(colours.highlighted_background);
    // Comes after the frozen views are made, because recounting ends in layoutFrozenParts, which
    // does nothing until all three exist.
    recountRows();
    SetColWidths(0, 64);
    UpdateRowHeights();
}

TMVAdvStringGrid::~TMVAdvStringGrid()
{
    // The views go before their models.
    if (fWindowHandle)
        UnregisterWindowHandle(fWindowHandle);
    // Filters are taken off before anything is deleted, so events sent while the views are torn
    // down do not come back into eventFilter.
    viewport()->removeEventFilter(this);
    for (QTableView **view : {&top_, &left_, &corner_}) {
        (*view)->viewport()->removeEventFilter(this);
        delete *view;
        *view = nullptr;
    }
    // The grid is a view of the main part's model itself and cannot be deleted before it, so it
    // lets go of the model here. With the frozen pointers already null, a geometry update during
    // this call leaves layoutFrozenParts at its first test.
    setModel(nullptr);
}

// ---------------------------------------------------------------------------
// Rows, columns and the frozen parts

int TMVAdvStringGrid::rowsForList() const
{
    // The rows are the header lines, the heading row, the overall rows and the entries. With 2
    // header lines, 1 overall row and 10 entries that makes 2 + 1 + 10 + 1 = 14. The sum is made
    // in 64 bits, so large counts are capped at INT32_MAX and do not overflow.
    const int H = int(header_strings.size());
    const int overall = CurrentMVList ? std::max(0, CurrentMVList->OverallCount()) : 0;
    const int count = CurrentMVList ? std::max(0, CurrentMVList->Count()) : 0;
    const int64_t rows = int64_t(H) + overall + count + 1;
    return int(std::min<int64_t>(rows, INT32_MAX));
}

// The list bound again or its header lines changed: the rows that came or
// went are announced where they are, and every cell may show anew.
void TMVAdvStringGrid::recountRows()
{
    // The fixed rows are the header lines and the one heading row below them. During a reset no
    // change signals are sent, because endReset makes the views read everything again.
    reshapeRows(int(header_strings.size()) + 1, rowsForList());
    if (!fResetting)
        for (auto &model : models_)
            model->rowsChanged(0, model->rowCount() - 1);
    layoutFrozenParts();
}

namespace {

// The same rule as TMVGridModel::rowCount, but for counts passed in, so that the numbers before
// and after a change can both be worked out before the grid's own fields move. The two must be
// kept alike, and PartColumns likewise with columnCount.
int PartRows(TGridPart part, int fixedRows, int rowCount)
{
    return part == MainPart || part == LeftPart ? std::max(0, rowCount - fixedRows) : fixedRows;
}

int PartColumns(TGridPart part, int colCount)
{
    return part == MainPart || part == TopPart ? std::max(0, colCount - 1) : 1;
}

}  // namespace

// Going from 2 fixed of 12 rows to 4 fixed of 20, the first step is {4, 14}: the top and corner
// parts gain rows 0 to 1 while the 10 data rows stay. The second step is {4, 20}: the main and
// left parts gain rows 10 to 15. A step in which a part keeps its count announces nothing for that
// part.
void TMVAdvStringGrid::reshapeRows(int fixedRows, int rowCount, const std::function<void()> &changeHeaderLines)
{
    // Header lines come and go at the top of the fixed rows while the data
    // rows keep their number (the lines themselves change in between, so
    // that the views see the old ones before and the new ones after); then
    // data rows come and go at their end.
    const int dataRows = fRowCount - fFixedRows;
    bool firstStep = true;
    const std::pair<int, int> steps[] = {{fixedRows, fixedRows + dataRows}, {fixedRows, rowCount}};
    for (const auto &[newFixed, newRows] : steps) {
        // Worked out anew for each step, from the fields the step before has set. All four models
        // announce their change before a field is touched, since they answer their counts from the
        // same grid.
        std::array<int, 4> before{}, after{};
        for (int k = 0; k < 4; ++k) {
            before[k] = PartRows(TGridPart(k), fFixedRows, fRowCount);
            after[k] = PartRows(TGridPart(k), newFixed, newRows);
            if (!fResetting)
                models_[k]->beginCountChange(Qt::Vertical, before[k], after[k], k == TopPart || k == CornerPart);
        }
        // Runs once, inside the first step, and also when the number of header lines stays the
        // same. In that case no signal surrounds it, and showing the new text is left to the
        // caller.
        if (firstStep && changeHeaderLines)
            changeHeaderLines();
        firstStep = false;
        fFixedRows = newFixed;
        fRowCount = newRows;
        if (!fResetting)
            for (int k = 0; k < 4; ++k)
                models_[k]->endCountChange(Qt::Vertical, before[k], after[k]);
    }
}

// Columns come and go at the right end. From 5 to 8 columns, the main and top parts go from 4 to 7
// and insert columns 4 to 6; the left and corner parts keep their single column and announce
// nothing.
void TMVAdvStringGrid::reshapeColumns(int colCount)
{
    std::array<int, 4> before{}, after{};
    for (int k = 0; k < 4; ++k) {
        before[k] = PartColumns(TGridPart(k), fColCount);
        after[k] = PartColumns(TGridPart(k), colCount);
        if (!fResetting)
            models_[k]->beginCountChange(Qt::Horizontal, before[k], after[k], false);
    }
    fColCount = colCount;
    if (!fResetting)
        for (int k = 0; k < 4; ++k)
            models_[k]->endCountChange(Qt::Horizontal, before[k], after[k]);
}

// The row is counted from the first row below the fixed ones. The list's ColumnTotalRows come
// first and have no entry: with 2 of them, rows 0 and 1 give null and row 2 gives entry 0. Rows
// past the last entry also give null.
const void *TMVAdvStringGrid::entryOfDataRow(int row) const
{
    if (!CurrentMVList)
        return nullptr;
    const int entry = row - std::max(0, CurrentMVList->ColumnTotalRows);
    return entry >= 0 && entry < CurrentMVList->Count() ? CurrentMVList->GetEntry(entry) : nullptr;
}

// Keeps selection and current cell on the same entries while the list is sorted, filtered or
// refilled. The change must leave the number of header lines alone, since fFixedRows is used here
// as it stands and is not counted again.
void TMVAdvStringGrid::changeListThrough(const std::function<void()> &change)
{
    // The entry of every data row before the change. Every persistent index
    // there is then (the views', and those the views make when told of the
    // change) moves by it, so no two of them end up where only one was.
    std::vector<const void *> entryBefore(size_t(std::max(0, fRowCount - fFixedRows)));
    // The pointers are kept only to be compared. The change may have destroyed the entries, so
    // nothing after it may read through them.
    for (size_t row = 0; row < entryBefore.size(); ++row)
        entryBefore[row] = entryOfDataRow(int(row));
    change();

    // Rows the list gained first, so that every entry has its row; then the
    // persistent indexes move to their entries' rows (or go with them); then
    // the rows the list lost, at its end.
    const int newRowCount = rowsForList();
    if (newRowCount > fRowCount)
        reshapeRows(fFixedRows, newRowCount);
    QHash<const void *, int> rowOfEntry;
    if (CurrentMVList) {
        const int totalRows = std::max(0, CurrentMVList->ColumnTotalRows);
        // Should the same entry stand in the list twice, the later row replaces the earlier one in
        // the hash, and indexes on either row move to the later.
        for (int e = 0; e < CurrentMVList->Count(); ++e)
            rowOfEntry.insert(CurrentMVList->GetEntry(e), e + totalRows);
    }
    const int dataRows = std::max(0, newRowCount - fFixedRows);
    for (TGridPart part : {MainPart, LeftPart}) {
        TMVGridModel &model = *models_[part];
        model.beginLayoutChange();
        const QModelIndexList from = model.persistentIndexes();
        QModelIndexList to;
        for (const QModelIndex &index : from) {
            // Rows without an entry, such as total rows, and rows just added keep their number. An
            // entry that moved gives its new row: with one total row, an entry now at list
            // position 5 goes to row 6. An entry that is gone gives -1, and its index becomes
            // invalid.
            const void *entry = size_t(index.row()) < entryBefore.size() ? entryBefore[size_t(index.row())] : nullptr;
            const int row = entry ? rowOfEntry.value(entry, -1) : index.row();
            to.append(row >= 0 && row < dataRows ? model.index(row, index.column()) : QModelIndex());
        }
        // All at once: an index may move to where another one stands yet.
        model.movePersistentIndexes(from, to);
        model.endLayoutChange();
    }
    // By now the valid persistent indexes lie below the new row count, so cutting the rows at the
    // end takes no selected entry with it.
    if (newRowCount < fRowCount)
        reshapeRows(fFixedRows, newRowCount);
    layoutFrozenParts();
    repaintAll();
}

void TMVAdvStringGrid::announceListRowsChanged(int firstListRow, int lastListRow)
{
    // List rows are counted without the total rows, model rows with them: with 1 total row, list
    // rows 4 to 6 are model rows 5 to 7. Only the main and left parts show data rows, so the fixed
    // rows are not told.
    const int totalRows = CurrentMVList ? std::max(0, CurrentMVList->ColumnTotalRows) : 0;
    for (int k : {MainPart, LeftPart})
        models_[k]->rowsChanged(firstListRow + totalRows, lastListRow + totalRows);
}

// The number passed is ignored, here and in setRowCount: the counts follow from the list and its
// header lines, and the call only brings them up to date.
void TMVAdvStringGrid::setFixedRows(int) { recountRows(); }
void TMVAdvStringGrid::setRowCount(int) { recountRows(); }

void TMVAdvStringGrid::SetColCount(int n)
{
    // The widths are read before the columns change and set again afterwards, for the columns that
    // exist both before and after. At least the fixed column remains, even for a count of zero or
    // less.
    const int old = fColCount;
    QList<int> widths;
    for (int c = 0; c < old; ++c)
        widths << ColWidths(c);
    reshapeColumns(std::max(1, n));
    for (int c = 0; c < std::min(old, fColCount); ++c)
        SetColWidths(c, widths[c]);
    layoutFrozenParts();
}

int TMVAdvStringGrid::ColWidths(int ACol) const
{
    // Column 0 lives in the corner and left views, and the others are shifted by one: grid column
    // 3 is section 2 of the main view. A column that does not exist has width 0.
    if (ACol == 0)
        return corner_->columnWidth(0);
    if (ACol < 0 || ACol >= fColCount)
        return 0;
    return columnWidth(ACol - 1);
}

void TMVAdvStringGrid::SetColWidths(int ACol, int AWidth)
{
    // Each width is held by two views, which must agree or the headings would no longer stand over
    // their cells. Column 0 also sets the left margin of the viewport, hence the new layout in
    // that branch.
    const int w = std::clamp(AWidth, 0, GridMaxColumnWidth);
    if (ACol == 0) {
        corner_->setColumnWidth(0, w);
        left_->setColumnWidth(0, w);
        layoutFrozenParts();
    } else if (ACol > 0 && ACol < fColCount) {
        setColumnWidth(ACol - 1, w);
        top_->setColumnWidth(ACol - 1, w);
    }
}

int TMVAdvStringGrid::RowHeights(int ARow) const
{
    if (ARow < 0 || ARow >= fRowCount)
        return 0;
    if (ARow < fFixedRows)
        return top_->rowHeight(ARow);
    return rowHeight(ARow - fFixedRows);
}

void TMVAdvStringGrid::SetRowHeights(int ARow, int AHeight)
{
    if (ARow < 0 || ARow >= fRowCount)
        return;
    const int h = std::clamp(AHeight, GridMinRowHeight, GridMaxRowHeight);
    // Fixed rows are held by the top and corner views, data rows by the grid and the left view.
    // Only the height of a fixed row changes the top margin, so only that branch lays out the
    // frozen parts again.
    if (ARow < fFixedRows) {
        top_->setRowHeight(ARow, h);
        corner_->setRowHeight(ARow, h);
        layoutFrozenParts();
    } else {
        setRowHeight(ARow - fFixedRows, h);
        left_->setRowHeight(ARow - fFixedRows, h);
    }
}

// A position is where a column stands on screen, counted with the fixed column as 0; a column
// number stays with its data. After MoveColumn(1, 3), position 3 gives column 1 and position 1
// gives column 2. PositionOfColumn is the inverse, and both give -1 for what does not exist.
int TMVAdvStringGrid::ColumnAtPosition(int screenColumn) const
{
    if (screenColumn == 0)
        return 0;
    if (screenColumn < 0 || screenColumn >= fColCount)
        return -1;
    const int logical = horizontalHeader()->logicalIndex(screenColumn - 1);
    return logical < 0 ? -1 : logical + 1;
}

int TMVAdvStringGrid::PositionOfColumn(int ACol) const
{
    if (ACol == 0)
        return 0;
    if (ACol < 0 || ACol >= fColCount)
        return -1;
    const int visual = horizontalHeader()->visualIndex(ACol - 1);
    return visual < 0 ? -1 : visual + 1;
}

void TMVAdvStringGrid::MoveColumn(int fromPosition, int toPosition)
{
    // Both arguments are positions, not column numbers. Position 0 is refused, as the fixed column
    // belongs to other views and cannot move.
    if (fromPosition < 1 || toPosition < 1 || fromPosition >= fColCount || toPosition >= fColCount ||
        fromPosition == toPosition)
        return;
    // The fixed rows' table shows the same columns and moves with the grid.
    horizontalHeader()->moveSection(fromPosition - 1, toPosition - 1);
    top_->horizontalHeader()->moveSection(fromPosition - 1, toPosition - 1);
    repaintAll();
}

void TMVAdvStringGrid::ResetColumnOrder()
{
    // Each column in turn is put in its own place, and the places to its left are already settled
    // and stay so. From the order 2, 0, 1, moving column 0 gives 0, 2, 1, and moving column 1 then
    // gives 0, 1, 2.
    for (QHeaderView *header : {horizontalHeader(), top_->horizontalHeader()})
        for (int logical = 0; logical < header->count(); ++logical) {
            const int visual = header->visualIndex(logical);
            if (visual != logical)
                header->moveSection(visual, logical);
        }
}

void TMVAdvStringGrid::layoutFrozenParts()
{
    // Setting the margins resizes the viewport, which leads back here through resizeEvent and
    // updateGeometries. The flag stops that recursion, and the null tests cover calls made while
    // the grid is being built or taken down.
    if (!top_ || !left_ || !corner_ || fInLayout)
        return;
    fInLayout = true;
    const int leftWidth = corner_->columnWidth(0);
    int topHeight = 0;
    for (int r = 0; r < fFixedRows; ++r)
        topHeight += top_->rowHeight(r);
    if (viewportMargins() != QMargins(leftWidth, topHeight, 0, 0))
        setViewportMargins(leftWidth, topHeight, 0, 0);
    // Read after the margins are set, because the frozen parts are placed against the viewport's
    // new edges, in the strips the margins have freed.
    const QRect vp = viewport()->geometry();
    corner_->setGeometry(vp.left() - leftWidth, vp.top() - topHeight, leftWidth, topHeight);
    top_->setGeometry(vp.left(), vp.top() - topHeight, vp.width(), topHeight);
    left_->setGeometry(vp.left() - leftWidth, vp.top(), leftWidth, vp.height());
    // Repeated here although the bars are connected: a value that arrived while a part still had a
    // shorter range was cut to that range, and the new geometry may now allow it.
    top_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    left_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    fInLayout = false;
}

void TMVAdvStringGrid::updateGeometries()
{
    // The base class goes first, so that the scroll bars and viewport have their final state
    // before the frozen parts are fitted to them.
    QTableView::updateGeometries();
    layoutFrozenParts();
}

void TMVAdvStringGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    layoutFrozenParts();
}

// Finds the column whose right edge lies within 3 pixels of x, in the grid's own coordinates, or
// -1. The nearest edge wins: with edges at 100 and 105, x = 103 takes the second, at distance 2.
// Columns of width 0 are left out, so a hidden column cannot be dragged open.
int TMVAdvStringGrid::columnEdgeAt(int x) const
{
    constexpr int Reach = 3;
    const QRect vp = viewport()->geometry();
    int best = -1, bestDistance = Reach + 1;
    auto consider = [&](int ACol, int edge) {
        const int distance = std::abs(x - edge);
        if (ColWidths(ACol) > 0 && distance < bestDistance) {
            best = ACol;
            bestDistance = distance;
        }
    };
    consider(0, vp.left());
    const QHeaderView *header = horizontalHeader();
    int firstVisual = header->visualIndexAt(0);
    int lastVisual = header->visualIndexAt(vp.width() - 1);
    // visualIndexAt gives -1 where no column lies, for instance right of the last one. The search
    // then runs to the end of the header; with no columns at all, lastVisual is -1 and the loop
    // does not run.
    if (firstVisual < 0)
        firstVisual = 0;
    if (lastVisual < 0)
        lastVisual = header->count() - 1;
    for (int visual = firstVisual; visual <= lastVisual; ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0)
            consider(logical + 1, vp.left() + columnViewportPosition(logical) + columnWidth(logical));
    }
    return best;
}

// Handles resizing, moving and sorting by mouse. A press sets either fResizingCol or fMovingCol,
// the moves and the release act on whichever is not -1, and the release sets it back. True means
// the event is used up and goes neither to gridMouse nor to the view.
bool TMVAdvStringGrid::headingMouse(QWidget *part, QMouseEvent *event)
{
    const QPoint p = part->mapTo(this, event->position().toPoint());
    switch (event->type()) {
    case QEvent::MouseMove:
        if (fResizingCol >= 0) {
            // Reckoned from the state at the press, not from the last move, so rounding and
            // clamping do not add up. A column 80 wide, pressed at x = 200 and dragged to 215,
            // becomes 95.
            SetColWidths(fResizingCol, fResizeStartWidth + p.x() - fResizeStartX);
            return true;
        }
        if (event->buttons() == Qt::NoButton) {
            if (columnEdgeAt(p.x()) >= 0)
                part->setCursor(Qt::SplitHCursor);
            else
                part->unsetCursor();
        }
        return fMovingCol >= 0;
    case QEvent::MouseButtonPress: {
        if (event->button() != Qt::LeftButton)
            return false;
        // The edge is tested before the cell, so a press close to the border of a heading resizes
        // the column and does not start a move or a sort.
        const int edge = columnEdgeAt(p.x());
        if (edge >= 0) {
            fResizingCol = edge;
            fResizeStartX = p.x();
            fResizeStartWidth = ColWidths(edge);
            return true;
        }
        int c = -1, r = -1;
        // Data row 0 is the heading row. Header lines have negative data rows, so pressing on one
        // starts no move, and neither does pressing on the fixed column.
        if (CellAt(p, c, r) && GridRowToDataRow(r) == 0 && c >= 1) {
            fMovingCol = c;
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (event->button() != Qt::LeftButton)
            return false;
        if (fResizingCol >= 0) {
            const int col = fResizingCol;
            fResizingCol = -1;
            UpdateColSize(col, fResizeStartWidth + p.x() - fResizeStartX);
            return true;
        }
        if (fMovingCol >= 0) {
            const int from = fMovingCol;
            fMovingCol = -1;
            int c = -1, r = -1;
            // The column is dropped where the cell under the mouse is, in whatever row. Column
            // numbers are turned into positions, which is what MoveColumn takes. A drop outside
            // the cells leaves c at -1, and one on the fixed column gives 0; both then do nothing.
            if (CellAt(p, c, r) && c >= 1 && c != from)
                MoveColumn(PositionOfColumn(from), PositionOfColumn(c));
            else if (c == from)
                SortOnColumn(PositionOfColumn(from));  // a click on a heading
            return true;
        }
        return false;
    }
    default: return false;
    }
}

bool TMVAdvStringGrid::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *part = qobject_cast<QWidget *>(watched);
    // The frozen views are tested for null because events can arrive before they are made.
    const bool inFixedRows = top_ && corner_ && (part == top_->viewport() || part == corner_->viewport());
    const bool inGrid = part && (inFixedRows || part == viewport() || (left_ && part == left_->viewport()));
    if (!inGrid)
        return QTableView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        QRect cellRect;
        HintString(part->mapTo(this, help->pos()), cellRect, LastHint);
        // The hint belongs to the cell's rectangle, mapped back to the part the event came from,
        // so Qt takes it away when the mouse leaves that cell. An empty hint removes one still
        // showing from another cell.
        if (LastHint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), LastHint, part,
                               QRect(part->mapFrom(this, cellRect.topLeft()), cellRect.size()));
        return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // Headings have the first say. What headingMouse does not use, such as a right click on a
        // fixed row, still reaches gridMouse and after it the view.
        if (inFixedRows && headingMouse(part, static_cast<QMouseEvent *>(event)))
            return true;
        if (gridMouse(part, static_cast<QMouseEvent *>(event)))
            return true;
        break;
    default: break;
    }
    return QTableView::eventFilter(watched, event);
}

void TMVAdvStringGrid::repaintAll()
{
    viewport()->update();
    // The frozen parts are widgets of their own, so updating the grid's viewport does not repaint
    // them.
    for (QTableView *view : {top_, left_, corner_})
        view->viewport()->update();
}

int TMVAdvStringGrid::GridRowToDataRow(int r) const
{
    // The heading row is 0, data rows count up from 1 and header lines count down from -1. With 2
    // header lines, grid rows 0, 1, 2 and 3 give -1, -2, 0 and 1.
    const int H = int(header_strings.size());
    return r >= H ? r - H : -(r + 1);
}

int TMVAdvStringGrid::CurrentRow() const
{
    // With no current cell the first data row is given, and CurrentCol likewise gives column 1, so
    // callers get a row and column below and beside the fixed parts. The row may still be past the
    // end when there are no data rows.
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + fFixedRows : fFixedRows;
}

int TMVAdvStringGrid::CurrentCol() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + 1 : 1;
}

int TMVAdvStringGrid::TopRow() const
{
    const int r = rowAt(0);
    return r < 0 ? fFixedRows : r + fFixedRows;
}

int TMVAdvStringGrid::LeftCol() const
{
    // columnAt gives the column's number, not its position, so after columns were moved this is
    // the number of whichever column stands leftmost.
    const int c = columnAt(0);
    return c < 0 ? 1 : c + 1;
}

int TMVAdvStringGrid::RowToMVBaseListRow() const
{
    // Data rows count from 1 and the result from 0: data row 3 gives 2. The heading and the header
    // lines give -1.
    const int dataRow = GridRowToDataRow(CurrentRow());
    return dataRow < 1 ? -1 : dataRow - 1;
}

void TMVAdvStringGrid::SelectACell(int ACol, int ARow)
{
    // Fixed cells have no index in the grid's main model and cannot be made current. A refused
    // call leaves the selection as it was.
    if (!IsValidCell(ACol, ARow) || ACol < 1 || ARow < fFixedRows)
        return;
    const QModelIndex index = model()->index(ARow - fFixedRows, ACol - 1);
    setCurrentIndex(index);
}

void TMVAdvStringGrid::ShowTotalEntriesandSetRowAndColTo1()
{
    if (!isVisible() || fRowCount <= fFixedRows || fColCount < 2)
        return;
    SelectACell(1, fFixedRows);
    scrollTo(model()->index(0, 0));
}

bool TMVAdvStringGrid::CellAt(const QPoint &point, int &ACol, int &ARow, QRect *cellRect) const
{
    const QRect vp = viewport()->geometry();
    const QPoint inTop = point - top_->geometry().topLeft();
    int r = -1, c = -1;
    QRect rect;
    auto from = [&](const QTableView *view, int rowOffset, int colOffset) {
        const QPoint p = point - view->geometry().topLeft() - view->viewport()->geometry().topLeft();
        const int vr = view->rowAt(p.y()), vc = view->columnAt(p.x());
        if (vr < 0 || vc < 0)
            return;
        r = vr + rowOffset;
        c = vc + colOffset;
        rect = view->visualRect(view->model()->index(vr, vc)).translated(view->geometry().topLeft() +
                                                                          view->viewport()->geometry().topLeft());
    };
    Q_UNUSED(inTop);
    // The edges of the viewport divide the grid into its four parts, and the offsets passed on
    // turn a part's own rows and columns into grid numbers, by the same rule as rowOffset and
    // colOffset.
    const bool inLeft = point.x() < vp.left();
    const bool inTopRows = point.y() < vp.top();
    if (inLeft && inTopRows)
        from(corner_, 0, 0);
    else if (inTopRows)
        from(top_, 0, 1);
    else if (inLeft)
        from(left_, fFixedRows, 0);
    else
        from(this, fFixedRows, 1);
    // The results are written only when a cell was found. headingMouse relies on this: its c stays
    // at -1 after a miss.
    if (r < 0 || c < 0)
        return false;
    ACol = c;
    ARow = r;
    if (cellRect)
        *cellRect = rect;
    return true;
}

// ---------------------------------------------------------------------------
// Binding and cells

void TMVAdvStringGrid::MatchGridToListType(list_type aList_type, grid_alternatives aKindOfDisplay,
                                           TMVBaseDataClass *aMVList)
{
    // The list is looked up on the grid when the function is called, so it answers for the list
    // bound then and not for the one being bound now.
    On_GetSaveAsCharacters = [](TMVAdvStringGrid *grid) {
        return grid->CurrentMVList ? grid->CurrentMVList->SaveAsCharacters() : 0;
    };
    // Another list, or the same one shown otherwise, is a new model to the
    // views; the same list bound again is a recount.
    const bool swapped =
        aMVList != CurrentMVList || aList_type != fCurrentListType || aKindOfDisplay != fKindOfDisplay;
    // The resets begin before any of the three fields change, as the models answer from them.
    // recountRows then runs under fResetting, because row signals inside a model reset are not
    // allowed.
    if (swapped)
        for (auto &model : models_)
            model->beginReset();
    fCurrentListType = aList_type;
    fKindOfDisplay = aKindOfDisplay;
    CurrentMVList = aMVList;
    if (swapped) {
        fResetting = true;
        recountRows();
        fResetting = false;
        for (auto &model : models_)
            model->endReset();
    }
    const int standard = std::max(0, OfficialStandardNOfHeaders(aList_type));
    const int listHeadings = aMVList ? aMVList->GridHeadings().Count() : 0;
    // The wider of the standard headings and the list's own decides. File name lists are the
    // exception: with 4 standard headings and 12 from the list, 12 is over 10, so the 4 standard
    // ones are used.
    int n = std::max(standard, listHeadings);
    if (IsListKind(aList_type, TListKind::FileNames) && n > 10) {
        n = std::max(1, standard);
        grid_headers = StandardGridHeadingsForListType(aList_type);
    } else {
        GetGridHeaders(aList_type, grid_headers, aMVList);
    }
    n = std::max(n, 1);
    // An order the user dragged the columns into does not outlast a binding, not even of the same
    // list.
    ResetColumnOrder();
    if (aMVList) {
        // One alignment for each column, all set to 0 first, so columns beyond the known headings
        // do not keep the value of an earlier binding.
        aMVList->Alignments.resize(n);
        std::fill(aMVList->Alignments.begin(), aMVList->Alignments.end(), uint8_t(0));
    }
    SetColCount(n);
    // There may be fewer headings than columns; the loop below then leaves the remaining columns
    // with the width they have.
    const int shown = std::min(n, int(grid_headers.size()));
    // Raises the first column to at least half of _MinimumColumn1Width. If that is 96, a heading
    // width of 30 becomes 48 and one of 60 stays.
    if (!grid_headers.isEmpty())
        grid_headers[0].ScreenWidth = int16_t(std::max<int>(grid_headers[0].ScreenWidth, _MinimumColumn1Width / 2));
    for (int i = 0; i < shown; ++i) {
        const grid_head_type32 &h = grid_headers[i];
        SetColWidths(i, h.Visible ? std::max<int>(0, h.ScreenWidth) : 0);
        if (aMVList)
            aMVList->Alignments[i] = (i == 0 || h.IsNumeric) ? 2 : h.Alignment;
    }
    if (shown > 1 && grid_headers[1].Visible)
        SetColumn1Width();
    // Header lines stay shown and are counted in the fixed rows.
    recountRows();
    SetComponentStyle(CurrentTMSStyle);
    repaintAll();
}

drawgrid_data_rec TMVAdvStringGrid::GetADrawgridDataRec(int ACol, int dataRow, bool textonly)
{
    // An empty record is given while data may not be shown or the list is busy, so painting during
    // a long operation does not ask the list for cells.
    if (Global_Busy_Dont_Show_Data || !CurrentMVList || CurrentMVList->ListBusy())
        return drawgrid_data_rec();
    int32_t row = dataRow;
    drawgrid_data_rec d = CurrentMVList->DrawgridDataRec(ACol, row, fKindOfDisplay, textonly);
    // The hook comes last and gets a record the list has already filled. Its column is the one
    // named in the record, which need not be ACol.
    if (On_DataTweak)
        On_DataTweak(this, d.Column, row, fKindOfDisplay, textonly, d);
    return d;
}

drawgrid_data_rec TMVAdvStringGrid::HeaderStringRowRec(int ACol, int dataRow) const
{
    drawgrid_data_rec d;
    const int line = -dataRow - 1;
    if (ACol == 1 && line >= 0 && line < header_strings.size()) {
        d.Text = header_strings[line];
        d.heading.BackgroundColour = 0xFFFF00;
        d.heading.Alignment = 0;
    }
    return d;
}

bool TMVAdvStringGrid::GridDataHasIndex() const { return CurrentMVList && CurrentMVList->DataHasAssociatedIndexData(); }

std::unique_ptr<TMVLongintList> TMVAdvStringGrid::GetSelectedRowsAsList() const
{
    if (!CurrentMVList)
        return std::make_unique<TMVLongintList>();
    // Two or more marked rows take precedence over the selection; a single mark does not count and
    // the selection is used.
    if (CurrentMVList->MarcacoesExistentes >= 2)
        return CurrentMVList->MVLongintListOfMarkedRows();
    // Selected data rows, in order, each once.
    TMVLongintList rows;
    TGridRect rect;
    const QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    QList<int> dataRows;
    for (const QModelIndex &i : indexes)
        dataRows << GridRowToDataRow(i.row() + fFixedRows);
    // The selection has one index per cell, so a row selected across several columns comes up
    // several times. Cells in rows 3, 3 and 1 end as rows 1 and 3.
    std::sort(dataRows.begin(), dataRows.end());
    dataRows.erase(std::unique(dataRows.begin(), dataRows.end()), dataRows.end());
    for (int r : dataRows)
        if (r >= 1)
            rows.Add(r);
    const int current = GridRowToDataRow(CurrentRow());
    // The rectangle covers just the current cell, on data row 1 or below it; the selection itself
    // is passed in the row list.
    rect.Top = rect.Bottom = std::max(1, current);
    rect.Left = rect.Right = CurrentCol();
    return CurrentMVList->CopyOfTheSelectedRows(&rows, rect, fKindOfDisplay);
}

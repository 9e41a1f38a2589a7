#include "shell/advstringgridcellhandleru.h"

#include "outside/base_headingsu.h"
#include "outside/colour_routines.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/mingenok.h"
#include "outside/my_string_functions.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/text_measure.h"
#include "shell/mystyledtmscomponents.h"
#include "shell/rtl_and_ltr_painting.h"
#include "shell/tms_style_colours.h"
#include "shell/tool_data_module.h"

#include <QAbstractTableModel>
#include <QMimeData>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLocale>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>
#include <cmath>

Q_DECLARE_METATYPE(drawgrid_data_rec)

namespace {

// The longest text a cell paints; the list may hold more.
constexpr int MaxPaintedCharacters = 4096;
constexpr int MaxColumnWidth = 32767;
constexpr int MaxRowHeight = 4096;
constexpr int MinRowHeight = 1;

enum TGridPart { MainPart = 0, TopPart = 1, LeftPart = 2, CornerPart = 3 };

QString limitedText(const QString &text)
{
    return text.size() > MaxPaintedCharacters ? text.left(MaxPaintedCharacters) : text;
}

// True when a character of the text is written right to left (or opens a
// right-to-left run): such text needs the painter's bidirectional layout.
bool HasRightToLeftCharacters(const QString &text)
{
    for (const char32_t u : text.toUcs4()) {
        switch (QChar::direction(u)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI: return true;
        default: break;
        }
    }
    return false;
}

// The screen placement of a stored text alignment: 0 centred, 2 and 3
// right, 1, 5 and any other value left.
Qt::Alignment QtAlignmentOf(uint8_t alignment)
{
    switch (alignment) {
    case 0: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2:
    case 3: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

// One part of the grid as a model. It holds no cell: every answer is worked
// out, when asked, from the record the list gives for the cell then.
class TMVGridModel : public QAbstractTableModel {
public:
    TMVGridModel(TMVAdvStringGrid *grid, TGridPart part) : grid_(grid), part_(part) {}
    int rowOffset() const { return part_ == MainPart || part_ == LeftPart ? grid_->FixedRows() : 0; }
    int colOffset() const { return part_ == MainPart || part_ == TopPart ? 1 : 0; }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid())
            return 0;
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
        QModelRoleData answer(role);
        multiData(index, answer);
        return answer.data();
    }
    // All roles asked together cost one record from the list.
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override
    {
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
        const bool rows = along == Qt::Vertical;
        if (after > before)
            rows ? endInsertRows() : endInsertColumns();
        else if (after < before)
            rows ? endRemoveRows() : endRemoveColumns();
    }
    void beginLayoutChange() { emit layoutAboutToBeChanged(); }
    void endLayoutChange() { emit layoutChanged(); }
    QModelIndexList persistentIndexes() const { return persistentIndexList(); }
    void movePersistentIndexes(const QModelIndexList &from, const QModelIndexList &to)
    {
        changePersistentIndexList(from, to);
    }
    // Every cell of rows [first, last] answers its roles anew.
    void rowsChanged(int first, int last)
    {
        const int rows = rowCount(), columns = columnCount();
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
        const auto *model = static_cast<const TMVGridModel *>(index.model());
        const int r = model->rowOffset() + index.row();
        const int c = model->colOffset() + index.column();
        const bool selectedLook = (option.state & QStyle::State_HasFocus) || (option.state & QStyle::State_Selected);
        std::array<QModelRoleData, 7> answers{QModelRoleData(GridOwnPaintingRole), QModelRoleData(GridRecordRole),
                                              QModelRoleData(Qt::DisplayRole),     QModelRoleData(Qt::FontRole),
                                              QModelRoleData(Qt::ForegroundRole),  QModelRoleData(Qt::BackgroundRole),
                                              QModelRoleData(Qt::TextAlignmentRole)};
        index.multiData(answers);
        if (!answers[0].data().isValid())
            return;  // no list bound: nothing is painted
        if (selectedLook || answers[0].data().toBool()) {
            drawgrid_data_rec d = answers[1].data().value<drawgrid_data_rec>();
            grid_->drawCellFromRecord(*painter, option.rect, selectedLook, r, c, d);
            return;
        }
        grid_->paintPlainCell(*painter, option.rect, answers[2].data().toString(), answers[3].data().value<QFont>(),
                              answers[4].data().value<QBrush>().color(), answers[5].data().value<QBrush>(),
                              Qt::Alignment(answers[6].data().toInt()));
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(64, 20); }

private:
    TMVAdvStringGrid *grid_;
};

void TheGridDefaultColours(TMyCanvasColourRec &rec)
{
    rec.text = MyColourToRGB(clWindowText);
    rec.highlighted_text = MyColourToRGB(clHighlightText);
    rec.background = MyColourToRGB(clWindow);
    rec.highlighted_background = MyColourToRGB(clHighlight);
}

void StoredStyleToFontStyles(uint8_t bits, QFont &font)
{
    font.setBold((bits & 2) != 0);
    font.setItalic((bits & 4) != 0);
    font.setUnderline((bits & 8) != 0);
    font.setStrikeOut((bits & 16) != 0);
}

uint8_t FontStylesToStoredStyle(const QFont &font)
{
    return uint8_t((font.bold() ? 2 : 0) | (font.italic() ? 4 : 0) | (font.underline() ? 8 : 0) |
                   (font.strikeOut() ? 16 : 0));
}

TCanvasSettings FontSettingsFromCanvas(const QPainter &canvas)
{
    TCanvasSettings s;
    s.fontname = canvas.font().family();
    s.fontsize = canvas.font().pointSize();
    s.fontstyle = FontStylesToStoredStyle(canvas.font());
    s.brushcolour = FromQColor(canvas.brush().color());
    s.fontcolour = FromQColor(canvas.pen().color());
    return s;
}

void ApplyCanvasSettings(QPainter &canvas, const TCanvasSettings &settings)
{
    QFont font = canvas.font();
    if (!settings.fontname.isEmpty())
        font.setFamily(settings.fontname);
    if (settings.fontsize > 0)
        font.setPointSize(std::min<int32_t>(settings.fontsize, 1000));
    StoredStyleToFontStyles(settings.fontstyle, font);
    canvas.setFont(font);
    canvas.setBrush(ToQColor(settings.brushcolour));
    canvas.setPen(ToQColor(settings.fontcolour));
}

// ---------------------------------------------------------------------------
// Creation

TMVAdvStringGrid::TMVAdvStringGrid(QWidget *AOwner) : QTableView(AOwner)
{
    OwnerForm = AOwner && AOwner->isWindow() ? AOwner : nullptr;
    _MinimumColumn1Width = ScreenPixelsPerInch();
    GridFormatSettings = FormatSettings();
    delegate_ = new TCellDelegate(this);

    models_[MainPart] = std::make_unique<TMVGridModel>(this, MainPart);
    models_[TopPart] = std::make_unique<TMVGridModel>(this, TopPart);
    models_[LeftPart] = std::make_unique<TMVGridModel>(this, LeftPart);
    models_[CornerPart] = std::make_unique<TMVGridModel>(this, CornerPart);

    auto setUpView = [&](QTableView *view, TMVGridModel *model) {
        view->setModel(model);
        view->setItemDelegate(delegate_);
        view->horizontalHeader()->hide();
        view->verticalHeader()->hide();
        view->horizontalHeader()->setMinimumSectionSize(0);
        view->verticalHeader()->setMinimumSectionSize(MinRowHeight);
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
    for (QTableView *view : {static_cast<QTableView *>(this), top_, left_, corner_})
        view->viewport()->installEventFilter(this);
    top_->viewport()->setMouseTracking(true);
    corner_->viewport()->setMouseTracking(true);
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
    recountRows();
    SetColWidths(0, 64);
    UpdateRowHeights();
}

TMVAdvStringGrid::~TMVAdvStringGrid()
{
    // The views go before their models.
    if (fWindowHandle)
        UnregisterWindowHandle(fWindowHandle);
    viewport()->removeEventFilter(this);
    for (QTableView **view : {&top_, &left_, &corner_}) {
        (*view)->viewport()->removeEventFilter(this);
        delete *view;
        *view = nullptr;
    }
    setModel(nullptr);
}

// ---------------------------------------------------------------------------
// Rows, columns and the frozen parts

int TMVAdvStringGrid::rowsForList() const
{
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
    reshapeRows(int(header_strings.size()) + 1, rowsForList());
    if (!fResetting)
        for (auto &model : models_)
            model->rowsChanged(0, model->rowCount() - 1);
    layoutFrozenParts();
}

namespace {

int PartRows(TGridPart part, int fixedRows, int rowCount)
{
    return part == MainPart || part == LeftPart ? std::max(0, rowCount - fixedRows) : fixedRows;
}

int PartColumns(TGridPart part, int colCount)
{
    return part == MainPart || part == TopPart ? std::max(0, colCount - 1) : 1;
}

}  // namespace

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
        std::array<int, 4> before{}, after{};
        for (int k = 0; k < 4; ++k) {
            before[k] = PartRows(TGridPart(k), fFixedRows, fRowCount);
            after[k] = PartRows(TGridPart(k), newFixed, newRows);
            if (!fResetting)
                models_[k]->beginCountChange(Qt::Vertical, before[k], after[k], k == TopPart || k == CornerPart);
        }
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

const void *TMVAdvStringGrid::entryOfDataRow(int row) const
{
    if (!CurrentMVList)
        return nullptr;
    const int entry = row - std::max(0, CurrentMVList->ColumnTotalRows);
    return entry >= 0 && entry < CurrentMVList->Count() ? CurrentMVList->GetEntry(entry) : nullptr;
}

void TMVAdvStringGrid::changeListThrough(const std::function<void()> &change)
{
    // The entry of every data row before the change. Every persistent index
    // there is then (the views', and those the views make when told of the
    // change) moves by it, so no two of them end up where only one was.
    std::vector<const void *> entryBefore(size_t(std::max(0, fRowCount - fFixedRows)));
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
            const void *entry = size_t(index.row()) < entryBefore.size() ? entryBefore[size_t(index.row())] : nullptr;
            const int row = entry ? rowOfEntry.value(entry, -1) : index.row();
            to.append(row >= 0 && row < dataRows ? model.index(row, index.column()) : QModelIndex());
        }
        // All at once: an index may move to where another one stands yet.
        model.movePersistentIndexes(from, to);
        model.endLayoutChange();
    }
    if (newRowCount < fRowCount)
        reshapeRows(fFixedRows, newRowCount);
    layoutFrozenParts();
    repaintAll();
}

void TMVAdvStringGrid::announceListRowsChanged(int firstListRow, int lastListRow)
{
    const int totalRows = CurrentMVList ? std::max(0, CurrentMVList->ColumnTotalRows) : 0;
    for (int k : {MainPart, LeftPart})
        models_[k]->rowsChanged(firstListRow + totalRows, lastListRow + totalRows);
}

void TMVAdvStringGrid::setFixedRows(int) { recountRows(); }
void TMVAdvStringGrid::setRowCount(int) { recountRows(); }

void TMVAdvStringGrid::SetColCount(int n)
{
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
    if (ACol == 0)
        return corner_->columnWidth(0);
    if (ACol < 0 || ACol >= fColCount)
        return 0;
    return columnWidth(ACol - 1);
}

void TMVAdvStringGrid::SetColWidths(int ACol, int AWidth)
{
    const int w = std::clamp(AWidth, 0, MaxColumnWidth);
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
    const int h = std::clamp(AHeight, MinRowHeight, MaxRowHeight);
    if (ARow < fFixedRows) {
        top_->setRowHeight(ARow, h);
        corner_->setRowHeight(ARow, h);
        layoutFrozenParts();
    } else {
        setRowHeight(ARow - fFixedRows, h);
        left_->setRowHeight(ARow - fFixedRows, h);
    }
}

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
    for (QHeaderView *header : {horizontalHeader(), top_->horizontalHeader()})
        for (int logical = 0; logical < header->count(); ++logical) {
            const int visual = header->visualIndex(logical);
            if (visual != logical)
                header->moveSection(visual, logical);
        }
}

void TMVAdvStringGrid::layoutFrozenParts()
{
    if (!top_ || !left_ || !corner_ || fInLayout)
        return;
    fInLayout = true;
    const int leftWidth = corner_->columnWidth(0);
    int topHeight = 0;
    for (int r = 0; r < fFixedRows; ++r)
        topHeight += top_->rowHeight(r);
    if (viewportMargins() != QMargins(leftWidth, topHeight, 0, 0))
        setViewportMargins(leftWidth, topHeight, 0, 0);
    const QRect vp = viewport()->geometry();
    corner_->setGeometry(vp.left() - leftWidth, vp.top() - topHeight, leftWidth, topHeight);
    top_->setGeometry(vp.left(), vp.top() - topHeight, vp.width(), topHeight);
    left_->setGeometry(vp.left() - leftWidth, vp.top(), leftWidth, vp.height());
    top_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    left_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    fInLayout = false;
}

void TMVAdvStringGrid::updateGeometries()
{
    QTableView::updateGeometries();
    layoutFrozenParts();
}

void TMVAdvStringGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    layoutFrozenParts();
}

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

bool TMVAdvStringGrid::headingMouse(QWidget *part, QMouseEvent *event)
{
    const QPoint p = part->mapTo(this, event->position().toPoint());
    switch (event->type()) {
    case QEvent::MouseMove:
        if (fResizingCol >= 0) {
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
        const int edge = columnEdgeAt(p.x());
        if (edge >= 0) {
            fResizingCol = edge;
            fResizeStartX = p.x();
            fResizeStartWidth = ColWidths(edge);
            return true;
        }
        int c = -1, r = -1;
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
    const bool inFixedRows = top_ && corner_ && (part == top_->viewport() || part == corner_->viewport());
    const bool inGrid = part && (inFixedRows || part == viewport() || (left_ && part == left_->viewport()));
    if (!inGrid)
        return QTableView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        QRect cellRect;
        HintString(part->mapTo(this, help->pos()), cellRect, LastHint);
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
    for (QTableView *view : {top_, left_, corner_})
        view->viewport()->update();
}

int TMVAdvStringGrid::GridRowToDataRow(int r) const
{
    const int H = int(header_strings.size());
    return r >= H ? r - H : -(r + 1);
}

int TMVAdvStringGrid::CurrentRow() const
{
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
    const int c = columnAt(0);
    return c < 0 ? 1 : c + 1;
}

int TMVAdvStringGrid::RowToMVBaseListRow() const
{
    const int dataRow = GridRowToDataRow(CurrentRow());
    return dataRow < 1 ? -1 : dataRow - 1;
}

void TMVAdvStringGrid::SelectACell(int ACol, int ARow)
{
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
    On_GetSaveAsCharacters = [](TMVAdvStringGrid *grid) {
        return grid->CurrentMVList ? grid->CurrentMVList->SaveAsCharacters() : 0;
    };
    // Another list, or the same one shown otherwise, is a new model to the
    // views; the same list bound again is a recount.
    const bool swapped =
        aMVList != CurrentMVList || aList_type != fCurrentListType || aKindOfDisplay != fKindOfDisplay;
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
    int n = std::max(standard, listHeadings);
    if (IsListKind(aList_type, TListKind::FileNames) && n > 10) {
        n = std::max(1, standard);
        grid_headers = StandardGridHeadingsForListType(aList_type);
    } else {
        GetGridHeaders(aList_type, grid_headers, aMVList);
    }
    n = std::max(n, 1);
    ResetColumnOrder();
    if (aMVList) {
        aMVList->Alignments.resize(n);
        std::fill(aMVList->Alignments.begin(), aMVList->Alignments.end(), uint8_t(0));
    }
    SetColCount(n);
    const int shown = std::min(n, int(grid_headers.size()));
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
    if (Global_Busy_Dont_Show_Data || !CurrentMVList || CurrentMVList->ListBusy())
        return drawgrid_data_rec();
    int32_t row = dataRow;
    drawgrid_data_rec d = CurrentMVList->DrawgridDataRec(ACol, row, fKindOfDisplay, textonly);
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
    if (CurrentMVList->MarcacoesExistentes >= 2)
        return CurrentMVList->MVLongintListOfMarkedRows();
    // Selected data rows, in order, each once.
    TMVLongintList rows;
    TGridRect rect;
    const QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    QList<int> dataRows;
    for (const QModelIndex &i : indexes)
        dataRows << GridRowToDataRow(i.row() + fFixedRows);
    std::sort(dataRows.begin(), dataRows.end());
    dataRows.erase(std::unique(dataRows.begin(), dataRows.end()), dataRows.end());
    for (int r : dataRows)
        if (r >= 1)
            rows.Add(r);
    const int current = GridRowToDataRow(CurrentRow());
    rect.Top = rect.Bottom = std::max(1, current);
    rect.Left = rect.Right = CurrentCol();
    return CurrentMVList->CopyOfTheSelectedRows(&rows, rect, fKindOfDisplay);
}

// ---------------------------------------------------------------------------
// Number and text formatting

void TMVAdvStringGrid::DecimalFormatIt(drawgrid_data_rec &d, int ACol, int dataRow)
{
    Q_UNUSED(ACol);
    if (dataRow == 0 && d.heading.Alignment >= 4 && d.heading.Alignment <= 7)
        d.heading.Alignment = 0;
    const uint32_t lcid = uint32_t(flanguage.LCID);
    switch (d.DataType) {
    case TextCellDataType:
        if (dataRow >= 1 && d.heading.CaseSettable) {
            switch (d.heading.LetterCase) {
            case 0: d.Text = WinUpperCased(d.Text, lcid); break;
            case 1: d.Text = TitleCasedString(d.Text, lcid); break;
            case 2: d.Text = WinLowerCased(d.Text, lcid); break;
            default: break;
            }
        }
        break;
    case IntegerCellDataType:
    case RealCellDataType:
        if (d.Value >= d.heading.VisibilityThreshold)
            d.Text = FormattedWithDecimals(d.Value, d.heading.DecimalPlaces, separating_thousands && !DoingExcel,
                                           d.NumberFlag != 0, GridFormatSettings);
        else
            d.Text.clear();
        break;
    case PlotCellDataType:
        if (DataIsForStatusbar && On_GetPlotDataAsString)
            d.Text = On_GetPlotDataAsString(this, d.PlotData.value);
        else
            d.Text = QStringLiteral("(") + QString(MVPLotData) + QStringLiteral(")");
        break;
    case DateCellDataType:
        d.DataType = TextCellDataType;
        d.Text = d.JulianDate == 0 ? QStringLiteral("??") : JulianToStringRemovingConst(d.JulianDate, d.heading.TimelineBase);
        break;
    case TimelineCellDataType:
        if (DataIsForStatusbar && On_GetTimeLineDataAsString)
            d.Text = On_GetTimeLineDataAsString(this, d.TimelineData);
        else
            d.Text = QStringLiteral("(") + QString(MVTimeLineData) + QStringLiteral(")");
        break;
    default: break;
    }
}

TCanvasSettings TMVAdvStringGrid::GridFontSettings() const
{
    TCanvasSettings s;
    s.fontname = font().family();
    s.fontsize = font().pointSize();
    s.fontstyle = FontStylesToStoredStyle(font());
    s.brushcolour = fBackground;
    s.fontcolour = global_colours_and_typefaces.plain_text_colour;
    return s;
}

TCanvasSettings TMVAdvStringGrid::BoldGridFontSettings() const
{
    TCanvasSettings s = GridFontSettings();
    s.fontstyle = uint8_t(s.fontstyle | 2);
    return s;
}

void TMVAdvStringGrid::GetFormattedCell(int ACol, int ARow, QString &Text)
{
    Text.clear();
    if (CurrentMVList && IsValidCell(ACol, ARow)) {
        const int r = GridRowToDataRow(ARow);
        drawgrid_data_rec d = r < 0 ? HeaderStringRowRec(ACol, r) : GetADrawgridDataRec(ACol, r, true);
        DecimalFormatIt(d, ACol, r);
        Text = d.Prefix + d.Text + d.Suffix;
    }
    if (FAutoResizing && Text.isEmpty())
        Text = QStringLiteral("Yj");
}

int TMVAdvStringGrid::textHeightOfCell(int ACol, int ARow)
{
    QString text;
    GetFormattedCell(ACol, ARow, text);
    text = limitedText(text);
    const bool fixedCell = IsFixedOrHeaderRow(ARow) || ACol == 0;
    const QFontMetrics fm(fixedCell ? fFixedFont : font());
    const bool wrap = GridRowToDataRow(ARow) == 0 ||
                      (ACol < grid_headers.size() && grid_headers[ACol].WrapText != 0);
    const int width = std::max(1, ColWidths(ACol) - 2 * fm.horizontalAdvance(QLatin1Char('I')));
    if (wrap)
        return fm.boundingRect(QRect(0, 0, width, MaxRowHeight), Qt::TextWordWrap, text).height();
    return fm.height() * (1 + int(text.count(QLatin1Char('\n'))));
}

void TMVAdvStringGrid::AutoSizeRows(bool DoFixedRows, int Padding)
{
    FAutoResizing = true;
    const int padding = std::clamp(Padding, 0, MaxRowHeight);
    for (int r = DoFixedRows ? 0 : fFixedRows; r < fRowCount; ++r) {
        int h = 0;
        for (int c = 0; c < fColCount; ++c)
            if (ColWidths(c) > 0)
                h = std::max(h, textHeightOfCell(c, r));
        SetRowHeights(r, h + padding);
    }
    FAutoResizing = false;
}

TCanvasSettings TMVAdvStringGrid::FixedFontSettings() const
{
    TCanvasSettings s;
    s.fontname = fFixedFont.family();
    s.fontsize = fFixedFont.pointSize();
    s.fontstyle = FontStylesToStoredStyle(fFixedFont);
    s.brushcolour = fGradientFrom;
    s.fontcolour = global_colours_and_typefaces.fixed_text_colour;
    return s;
}

// ---------------------------------------------------------------------------
// Painting

void TMVAdvStringGrid::DrawOneCell(QPainter &canvas, const QRect &rect, bool selectedLook, int gridRow, int ACol)
{
    if (!CurrentMVList)
        return;
    const int r = GridRowToDataRow(gridRow);
    drawgrid_data_rec d = r < 0 ? HeaderStringRowRec(ACol, r) : GetADrawgridDataRec(ACol, r, fOutputMode == 3);
    drawCellFromRecord(canvas, rect, selectedLook, gridRow, ACol, d);
}

void TMVAdvStringGrid::drawCellFromRecord(QPainter &canvas, const QRect &rect, bool selectedLook, int gridRow,
                                          int ACol, drawgrid_data_rec &d)
{
    if (!CurrentMVList)
        return;
    const bool clip = selectedLook && fOutputMode == 2;
    const int r = GridRowToDataRow(gridRow);
    canvas.save();
    canvas.setClipRect(rect, Qt::IntersectClip);
    const bool fixedCell = IsFixedOrHeaderRow(gridRow) || ACol == 0;
    canvas.setFont(fixedCell ? fFixedFont : font());
    if (clip) {
        // A cell copied to the clipboard: drawn in the painter's default font
        // and background, its text taken from a text-only record.
        drawgrid_data_rec textOnly = r < 0 ? HeaderStringRowRec(ACol, r) : GetADrawgridDataRec(ACol, r, true);
        DecimalFormatIt(textOnly, ACol, r);
        ClipboardCellText = textOnly.Prefix + textOnly.Text + textOnly.Suffix;
        canvas.setFont(font());
        canvas.fillRect(rect, ToQColor(DrawTextForGrid.BaseBackground()));
    } else if (r < 0) {
        canvas.fillRect(rect, ToQColor(cellBackground(d, r, fixedCell)));
    } else if (selectedLook && fOutputMode == 0 && !fixedCell) {
        canvas.fillRect(rect, ToQColor(global_colours_and_typefaces.highlight_background));
    } else if (fixedCell) {
        DrawGradientRect(canvas, fGradientFrom, fGradientTo, false, rect, 128);
        if (fOutputMode == 0) {
            if (r == 0 && ACol != 0 && fKindOfDisplay != WordlistFrequencyGridKind) {
                const uint8_t mark = CurrentMVList->ColumnSortMark(d.Column);
                if (mark == 1 || mark == 2)
                    DrawTriangleMarker(canvas, clRed, QPoint(rect.right() + 1 - 10, rect.bottom() + 1 - 5 - 6), 5, 6,
                                       mark == 1);
            } else if (ACol == 0 && r >= 1) {
                drawIndicatorBoxes(canvas, rect, d);
            }
        }
    } else {
        if (d.heading.ColourWanted)
            DrawTextForGrid.SetBaseColour(d.heading.TextColour);
        canvas.fillRect(rect, ToQColor(cellBackground(d, r, fixedCell)));
    }
    DecimalFormatIt(d, ACol, r);
    fthis_cell_data = d;
    DrawCellText(canvas, rect, gridRow, ACol, d, selectedLook && fOutputMode != 2);
    canvas.restore();
}

TColor TMVAdvStringGrid::cellBackground(const drawgrid_data_rec &d, int dataRow, bool fixedCell) const
{
    if (dataRow < 0)
        return fBackground;  // header lines take the grid's own colour, whatever their record says
    if (fixedCell)
        return fGradientFrom;
    return d.heading.HasBackground || d.heading.BackgroundWanted ? d.heading.BackgroundColour
                                                                 : global_colours_and_typefaces.plain_background;
}

void TMVAdvStringGrid::applyTextColours(drawgrid_data_rec &d, bool fixedCell) const
{
    if (d.Deleted || d.JoinedElsewhere) {
        d.heading.TypefaceBits = global_colours_and_typefaces.deleted_style;
        d.heading.TextColour = global_colours_and_typefaces.deleted_text_colour;
        return;
    }
    if (fixedCell)
        d.heading.TextColour = global_colours_and_typefaces.fixed_text_colour;
    if (_SpecialColourOrFontWanted)
        d.heading.TextColour = global_colours_and_typefaces.special_colour;
}

bool TMVAdvStringGrid::needsOwnPainting(const drawgrid_data_rec &d, int dataRow, int ACol) const
{
    if (fOutputMode != 0 || dataRow < 1 || ACol < 1)
        return true;  // output other than the screen, header lines, headings and column 0
    if (d.DataType == PlotCellDataType || d.DataType == TimelineCellDataType)
        return true;  // plots and time lines
    switch (d.heading.Alignment) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5: break;
    default: return true;  // concordance lines, and the alignments that draw no text
    }
    if (!d.Prefix.isEmpty() || !d.Suffix.isEmpty() || d.heading.WrapText || d.heading.ColourWanted)
        return true;
    return DrawTextForGrid.Bidi() == Qt::RightToLeft || HasRightToLeftCharacters(d.Text);
}

void TMVAdvStringGrid::answerCellRoles(int gridRow, int ACol, QModelRoleDataSpan roles)
{
    if (!CurrentMVList || !IsValidCell(ACol, gridRow))
        return;
    // Every role answered here but the tool-tip comes from the cell's record.
    auto fromRecord = [](int role) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::FontRole:
        case Qt::ForegroundRole:
        case Qt::BackgroundRole:
        case Qt::TextAlignmentRole:
        case GridRecordRole:
        case GridOwnPaintingRole: return true;
        default: return false;
        }
    };
    const bool needsRecord = std::any_of(roles.begin(), roles.end(),
                                         [&](const QModelRoleData &answer) { return fromRecord(answer.role()); });
    const int r = GridRowToDataRow(gridRow);
    const bool fixedCell = IsFixedOrHeaderRow(gridRow) || ACol == 0;
    drawgrid_data_rec record, shown;
    if (needsRecord) {
        // The record painting uses: text only while the grid writes a file.
        record = r < 0 ? HeaderStringRowRec(ACol, r) : GetADrawgridDataRec(ACol, r, fOutputMode == 3);
        shown = record;
        DecimalFormatIt(shown, ACol, r);
        applyTextColours(shown, fixedCell);
    }
    for (QModelRoleData &answer : roles) {
        switch (answer.role()) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: answer.setData(shown.Prefix + shown.Text + shown.Suffix); break;
        case Qt::ToolTipRole: {
            QString hint;
            int helpContext = 0;
            if (CellHint(ACol, gridRow, hint, helpContext) && !hint.isEmpty())
                answer.setData(hint);
            break;
        }
        case Qt::FontRole: {
            QFont f = fixedCell ? fFixedFont : font();
            StoredStyleToFontStyles(shown.heading.TypefaceBits, f);
            answer.setData(f);
            break;
        }
        case Qt::ForegroundRole: answer.setData(QBrush(ToQColor(shown.heading.TextColour))); break;
        case Qt::BackgroundRole:
            if (fixedCell && r >= 0) {
                QLinearGradient gradient(0, 0, 0, 1);
                gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
                gradient.setColorAt(0, ToQColor(fGradientFrom));
                gradient.setColorAt(1, ToQColor(fGradientTo));
                answer.setData(QBrush(gradient));
            } else {
                answer.setData(QBrush(ToQColor(cellBackground(record, r, fixedCell))));
            }
            break;
        case Qt::TextAlignmentRole: answer.setData(int(QtAlignmentOf(shown.heading.Alignment))); break;
        case GridRecordRole: answer.setData(QVariant::fromValue(record)); break;
        case GridOwnPaintingRole: answer.setData(needsOwnPainting(shown, r, ACol)); break;
        default: break;
        }
    }
}

void TMVAdvStringGrid::paintPlainCell(QPainter &canvas, const QRect &rect, const QString &text, const QFont &cellFont,
                                      const QColor &foreground, const QBrush &background, Qt::Alignment alignment)
{
    canvas.save();
    canvas.setClipRect(rect, Qt::IntersectClip);
    canvas.setFont(font());
    canvas.fillRect(rect, background);
    if (!text.isEmpty()) {
        // The margin and the text's width are those of the grid's font,
        // before the cell's own styles, as for every other cell.
        const QFontMetrics fm(canvas.font(), canvas.device());
        const int m = fm.horizontalAdvance(QLatin1Char('I'));
        const QString shown = limitedText(text);
        const int w = fm.horizontalAdvance(shown);
        int x = rect.left() + m;
        if (alignment & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - w) / 2;
        else if (alignment & Qt::AlignRight)
            x = std::max(rect.left() + m, rect.right() + 1 - w - m);
        canvas.setFont(cellFont);
        canvas.setPen(foreground);
        DrawWordWrapped(canvas, rect, x, shown, m, false, false, (alignment & Qt::AlignRight) != 0);
    }
    canvas.restore();
}

void TMVAdvStringGrid::drawIndicatorBoxes(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d)
{
    const int w = std::max(1, QFontMetrics(canvas.font(), canvas.device()).horizontalAdvance(QLatin1Char('i')));
    const int top = rect.top() + 1;
    const int height = std::max(1, rect.height() - 2);
    canvas.save();
    auto box = [&](int from, int to, TColor pen, const QColor &fill) {
        const QRect b(rect.left() + from, top, std::max(1, to - from), height);
        if (fill.isValid())
            canvas.fillRect(b.adjusted(1, 1, -1, -1), fill);
        canvas.setPen(ToQColor(pen));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(b.adjusted(0, 0, -1, -1));
    };
    if (d.Matched)
        box(0, w, clBlue, QColor());
    if (d.HasJoined)
        box(w, 2 * w, clRed, QColor());
    if (d.Marking == 1 || d.Marking == 2)
        box(2 * w, 4 * w, clPurple, d.Marking == 1 ? ToQColor(clYellow) : ToQColor(clAqua));
    canvas.restore();
}

void TMVAdvStringGrid::DrawCellText(QPainter &canvas, const QRect &rect, int gridRow, int ACol, drawgrid_data_rec &d,
                                    bool keepColours)
{
    if (d.Text.isEmpty())
        return;
    const QFontMetrics fm(canvas.font(), canvas.device());
    const int m = fm.horizontalAdvance(QLatin1Char('I'));
    const QString prefix = limitedText(d.Prefix), text = limitedText(d.Text), suffix = limitedText(d.Suffix);
    const int w = fm.horizontalAdvance(prefix + text + suffix);
    if (d.DataType == PlotCellDataType) {
        drawPlot(canvas, rect, d);
        return;
    }
    if (d.DataType == TimelineCellDataType) {
        drawTimeLine(canvas, rect, d);
        return;
    }
    const bool fixedCell = IsFixedOrHeaderRow(gridRow) || ACol == 0;
    const bool concordanceLine = d.heading.Alignment == 6;
    applyTextColours(d, fixedCell);
    if (d.Deleted || d.JoinedElsewhere) {
        if (concordanceLine) {
            DrawTextForGrid.SetBaseBackground(global_colours_and_typefaces.deleted_background);
            DrawTextForGrid.SetBaseColour(global_colours_and_typefaces.deleted_text_colour);
            DrawTextForGrid.SetBaseTypeface(global_colours_and_typefaces.deleted_style);
        }
    } else {
        if (concordanceLine) {
            DrawTextForGrid.SetBaseBackground(global_colours_and_typefaces.plain_background);
            DrawTextForGrid.SetBaseColour(global_colours_and_typefaces.fixed_text_colour);
            DrawTextForGrid.SetBaseTypeface(global_colours_and_typefaces.plain_style);
        }
    }
    if (concordanceLine) {
        drawConcordanceLine(canvas, rect, gridRow, d, keepColours);
        return;
    }
    const bool rtl = DrawTextForGrid.Bidi() == Qt::RightToLeft;
    int x;
    switch (d.heading.Alignment) {
    case 0: x = rect.left() + (rect.width() - w) / 2; break;
    case 2:
    case 3: x = rtl ? rect.right() + 1 - m : std::max(rect.left() + m, rect.right() + 1 - w - m); break;
    case 4:
    case 7: return;
    default: x = rtl ? rect.right() + 1 - m : rect.left() + m; break;  // 1, 5 and unknown values
    }
    QFont f = canvas.font();
    StoredStyleToFontStyles(d.heading.TypefaceBits, f);
    canvas.setFont(f);
    const QFontMetrics sfm(f, canvas.device());
    const int lineHeight = sfm.height();
    const int y = lineHeight <= rect.height() ? rect.top() + (rect.height() - lineHeight) / 2 : rect.top();
    auto drawAffix = [&](const QString &affix) {
        if (affix.isEmpty())
            return;
        if (!keepColours)
            canvas.setPen(ToQColor(global_colours_and_typefaces.affix_colour));
        PaintALine(canvas, x, y, rect, affix, rtl, true);
        const int aw = sfm.horizontalAdvance(affix);
        x += rtl ? -aw : aw;
    };
    drawAffix(prefix);
    if (!keepColours)
        canvas.setPen(ToQColor(d.heading.TextColour));
    const bool wrap = d.heading.WrapText || GridRowToDataRow(gridRow) == 0;
    const int tw = sfm.horizontalAdvance(text);
    if (wrap && tw > rect.width() - 2 * m) {
        DrawWordWrapped(canvas, rect, x, text, m, true, rtl, d.heading.Alignment == 2);
        x += rtl ? -tw : tw;
    } else {
        DrawWordWrapped(canvas, rect, x, text, m, false, rtl, d.heading.Alignment == 2);
        x += rtl ? -tw : tw;
    }
    drawAffix(suffix);
}

void TMVAdvStringGrid::drawConcordanceLine(QPainter &canvas, const QRect &rect, int gridRow, drawgrid_data_rec &d,
                                           bool selected)
{
    DrawTextForGrid.SetHighlightBackground(global_colours_and_typefaces.highlight_background);
    DrawTextForGrid.SetBidi(BiDiModeFromLCID(uint32_t(flanguage.LCID)));
    const int dataRow = GridRowToDataRow(gridRow);
    const int midpoint = d.SWColumn > 0 ? d.SWColumn : std::max(1, int(d.Text.size()) / 2);
    const int hitLength = std::max(1, d.HitLength);
    QRect needed = DrawTextForGrid.DrawConcText(canvas, limitedText(d.Text), midpoint, hitLength, canvas.font(),
                                                uint32_t(flanguage.LCID), d.ExtraFont, rect, selected,
                                                fpadding_search_word, fOutputMode);
    Q_UNUSED(needed);
    if (rect.height() > single_line_height * 2 && DrawTextForGrid.text_fits_within_Rect &&
        On_SourceFileNeededAndAvailable && On_SourceFileReRead) {
        drawgrid_data_rec widened = d;
        for (int attempt = 0; attempt < 11; ++attempt) {
            if (!On_SourceFileNeededAndAvailable(this, d.Column, dataRow))
                break;
            drawgrid_data_rec again = On_SourceFileReRead(this, d.Column, dataRow);
            if (again.Text.size() <= widened.Text.size())
                break;
            const bool measuring = DrawTextForGrid.JustMeasuring();
            DrawTextForGrid.SetJustMeasuring(true);
            DrawTextForGrid.DrawConcText(canvas, limitedText(again.Text), std::max(1, again.SWColumn),
                                         std::max(1, again.HitLength), canvas.font(), uint32_t(flanguage.LCID),
                                         again.ExtraFont, rect, selected, fpadding_search_word, fOutputMode);
            DrawTextForGrid.SetJustMeasuring(measuring);
            if (!DrawTextForGrid.text_fits_within_Rect)
                break;
            widened = again;
        }
        if (On_DataTweak)
            On_DataTweak(this, widened.Column, dataRow, fKindOfDisplay, false, widened);
        if (widened.Text != d.Text)
            DrawTextForGrid.DrawConcText(canvas, limitedText(widened.Text), std::max(1, widened.SWColumn),
                                         std::max(1, widened.HitLength), canvas.font(), uint32_t(flanguage.LCID),
                                         widened.ExtraFont, rect, selected, fpadding_search_word, fOutputMode);
    }
}

void TMVAdvStringGrid::drawPlot(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d)
{
    const TGeneralPlotArray &plot = d.PlotData.value;
    const int64_t total = std::llabs(int64_t(d.PlotLength));
    if (plot.isEmpty() || total == 0 || rect.width() < 1)
        return;
    QRect band = rect;
    if (fPreferredLinesPerRow >= 2) {
        const int L = int(std::lround(double(rect.height()) / fPreferredLinesPerRow));
        band = QRect(rect.left(), rect.top() + (rect.height() - L) / 2, rect.width(), std::max(1, L));
    }
    canvas.save();
    canvas.setPen(ToQColor(RulerAndPlotFeatures.frame_colour));
    canvas.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    int width = rect.width();
    const int64_t longest = std::max<int64_t>({int64_t(LongestPlotTotal), int64_t(d.PlotLongestWords), 0});
    if (Uniform_plot && longest > 0 && total < longest)
        width = std::max(1, int(double(rect.width()) * double(total) / double(longest)));
    canvas.drawLine(rect.left() + width - 1, rect.top(), rect.left() + width - 1, rect.bottom());
    const int divisions = RulerAndPlotFeatures.ruler_divisions;
    if (showGrid() && divisions > 0 && divisions < 1000) {
        canvas.setPen(ToQColor(RulerAndPlotFeatures.ruler_colour));
        for (int i = 1; i < divisions; ++i) {
            const int x = rect.left() + int(std::lround(double(width) * i / divisions));
            canvas.drawLine(x, rect.top(), x, rect.bottom());
        }
    }
    int lastX = INT32_MIN;
    int merged = 0;
    for (const TV2GeneralPlotDataRec &mark : plot) {
        const double position = std::min<double>(std::fabs(double(mark.position)), double(total));
        const int x = rect.left() + int(std::lround(position * width / double(total)));
        const int xx = std::min(x, rect.left() + width - 1);
        if (xx == lastX) {
            ++merged;
            const int grow = merged / 2;
            canvas.setPen(ToQColor(RulerAndPlotFeatures.coincidence_colour));
            canvas.drawLine(xx, std::max(rect.top(), band.top() - grow), xx, std::min(rect.bottom(), band.bottom() + grow));
        } else {
            merged = 0;
            canvas.setPen(ToQColor(RulerAndPlotFeatures.mark_colour));
            canvas.drawLine(xx, band.top(), xx, band.bottom());
        }
        lastX = xx;
    }
    canvas.restore();
}

void TMVAdvStringGrid::drawTimeLine(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d)
{
    const TArrayOfHitsAndWordCounts &periods = d.TimelineData.periods.value;
    bool anyCount = false;
    for (const THitsAndWordCount &p : periods)
        anyCount = anyCount || p.hits != 0 || p.words != 0;
    if (periods.isEmpty() || !anyCount || rect.width() < 1)
        return;
    const int n = std::max<int>(1, int(periods.size()));
    const int L = std::max(1, int(std::lround(double(rect.height()) / std::max(1, fPreferredLinesPerRow))));
    canvas.save();
    canvas.setPen(ToQColor(RulerAndPlotFeatures.frame_colour));
    canvas.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    canvas.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    QFont small = canvas.font();
    small.setPointSize(8);
    canvas.setFont(small);
    const QFontMetrics fm(small, canvas.device());
    const int bottom = rect.bottom();
    canvas.setPen(QPen(Qt::black));
    canvas.drawLine(rect.left(), bottom, rect.right(), bottom);
    QPen guide(ToQColor(clSilver));
    guide.setStyle(Qt::DashDotDotLine);
    canvas.setPen(guide);
    canvas.drawLine(rect.left(), bottom - L, rect.right(), bottom - L);
    canvas.drawLine(rect.left(), bottom - 2 * L, rect.right(), bottom - 2 * L);
    int largestFirst = 1, largestSecond = 1;
    for (const THitsAndWordCount &p : periods) {
        largestFirst = std::max(largestFirst, p.hits);
        largestSecond = std::max(largestSecond, p.words);
    }
    const double t = double(rect.width()) / n;
    const int dot = n <= 2 ? 6 : 4;
    QPoint lastFirst, lastSecond;
    for (int u = 1; u <= n; ++u) {
        const THitsAndWordCount &p = periods[u - 1];
        const int right = rect.left() + int(std::lround(t * u)) - 1;
        const int left = rect.left() + int(std::lround(t * (u - 1)));
        QString label = JulianDateStrFromTimelineData(d.TimelineData, u);
        while (!label.isEmpty() && fm.horizontalAdvance(label) >= t - 2)
            label.remove(0, 1);
        int labelTop = rect.top();
        if (u % 2 == 0)
            labelTop = std::min(rect.top() + fm.height() / 2, rect.top() + L - fm.height());
        canvas.setPen(QPen(Qt::black));
        canvas.drawText(QRect(left, std::max(rect.top(), labelTop), std::max(1, right - left), fm.height()),
                        Qt::AlignRight | Qt::AlignTop, label);
        canvas.setPen(ToQColor(u == n ? RulerAndPlotFeatures.frame_colour : RulerAndPlotFeatures.ruler_colour));
        canvas.drawLine(right, rect.top(), right, rect.bottom());
        const int barHeight = std::max(1, int(std::lround(double(L) * std::max(0, p.hits) / largestFirst)));
        canvas.fillRect(QRect(left + 1, bottom - barHeight + 1, std::max(1, right - left - 1), barHeight),
                        ToQColor(clSilver));
        const int mid = (left + right) / 2;
        const QPoint second(mid, bottom - int(2.0 * L * std::max(0, p.words) / largestSecond));
        const QPoint first(mid, bottom - int(2.0 * L * std::max(0, p.hits) / largestFirst));
        if (u > 1) {
            canvas.setPen(ToQColor(clSilver));
            canvas.drawLine(lastSecond, second);
            canvas.setPen(ToQColor(clGreen));
            canvas.drawLine(lastFirst, first);
        }
        canvas.fillRect(QRect(second.x() - dot / 2, second.y() - dot / 2, dot, dot), ToQColor(clSilver));
        canvas.fillRect(QRect(first.x() - dot / 2, first.y() - dot / 2, dot, dot), ToQColor(clRed));
        lastFirst = first;
        lastSecond = second;
    }
    canvas.restore();
}

// ---------------------------------------------------------------------------
// Headings, header lines and columns

void TMVAdvStringGrid::GetGridHeaders(list_type aList_type, TGrid_header_array &result, TMVBaseDataClass *aMVList) const
{
    Q_UNUSED(aList_type);
    if (aMVList)
        result = aMVList->GridHeadings().ToHeaderArray(_MinimumColumn1Width);
    else
        result = StandardGridHeadingsForListType(fCurrentListType);
}

void TMVAdvStringGrid::SetupHeaderOriginalColumns()
{
    setUpdatesEnabled(false);
    GetGridHeaders(fCurrentListType, grid_headers, CurrentMVList);
    const int n = std::min(fColCount, int(grid_headers.size()));
    for (int i = 1; i < n; ++i) {
        if (!grid_headers[i].Visible)
            SetColWidths(i, 0);
        else if (i == 1)
            SetColumn1Width();
        else
            SetColWidths(i, std::max<int>(0, grid_headers[i].ScreenWidth));
    }
    setUpdatesEnabled(true);
}

void TMVAdvStringGrid::SetColumn1Width()
{
    if (grid_headers.size() < 2)
        return;
    SetColWidths(1, std::max<int>(_MinimumColumn1Width, grid_headers[1].ScreenWidth));
}

void TMVAdvStringGrid::UpdateColSize(int ACol, int AWidth)
{
    const int w = std::clamp(AWidth, 0, int(INT16_MAX));
    SetColWidths(ACol, w);
    if (!CurrentMVList || ACol < 0 || ACol >= CurrentMVList->GridHeadings().Count())
        return;
    if (ACol < grid_headers.size())
        grid_headers[ACol].ScreenWidth = int16_t(w);
    if (CurrentMVList->GridHeadings().GetHeadingRec(ACol).ScreenWidth != w)
        CurrentMVList->GridHeadings().SetColumnWidth(ACol, int16_t(w));
}

void TMVAdvStringGrid::SetHeaderStrings(const QStringList &h)
{
    top_->clearSpans();
    const int lines = int(h.size());
    reshapeRows(lines + 1, rowsForList() - int(header_strings.size()) + lines, [&] { header_strings = h; });
    recountRows();
    repaintAll();
}

void TMVAdvStringGrid::ShowOrHideHeaderStrings(bool hiding)
{
    if (hiding && HeadersShowing()) {
        last_header_strings = header_strings;
        SetHeaderStrings({});
    } else if (!hiding) {
        SetHeaderStrings(last_header_strings);
    }
}

void TMVAdvStringGrid::OfferToMergeCells()
{
    if (!HeadersShowing())
        return;
    const QString prompt = Format(QString(MVChooseHeaderRowAndColumnsToMerge), {1.0});
    const QString caption = QString(MVMergeHeaderColumns);
    QString answer = QStringLiteral("1,4");
    bool ok = false;
    if (fAskMergeAnswer)
        ok = fAskMergeAnswer(caption, prompt, answer);
    else
        answer = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, answer, &ok);
    if (ok)
        MergeHeaderCellsFromAnswer(answer);
}

bool TMVAdvStringGrid::MergeHeaderCellsFromAnswer(const QString &answer)
{
    const QString trimmed = answer.trimmed();
    if (trimmed.isEmpty() || !HeadersShowing())
        return false;
    const QList<int32_t> numbers = HumanAbbreviatedNumberListStringAsIntegers(trimmed, 1);
    if (numbers.size() != 2)
        return false;
    const int r = numbers[0], n = numbers[1];
    if (r < 0 || r >= header_strings.size())
        return false;
    if (n == -1) {
        for (int c = 0; c < top_->model()->columnCount(); ++c)
            if (top_->columnSpan(r, c) > 1 || top_->rowSpan(r, c) > 1)
                top_->setSpan(r, c, 1, 1);
        return true;
    }
    // Columns 1 .. n of the grid are columns 0 .. n-1 of the fixed rows' table.
    if (n < 1 || int64_t(n) + 1 > fColCount)
        return false;
    if (n > 1)
        top_->setSpan(r, 0, 1, n);
    return true;
}

int TMVAdvStringGrid::CellColumnSpan(int ACol, int ARow) const
{
    if (ARow < 0 || ARow >= fFixedRows || ACol < 1 || ACol >= fColCount)
        return 1;
    return std::max(1, top_->columnSpan(ARow, ACol - 1));
}

bool TMVAdvStringGrid::CellHint(int ACol, int ARow, QString &hint, int &helpContext) const
{
    hint.clear();
    if (ACol == 0 && RowSizing && ARow > 0) {
        hint = QString(MVExpandThisLine);
        helpContext = 2040;
        return true;
    }
    if (GridRowToDataRow(ARow) == 0 && CurrentMVList) {
        TGrid_header_array headings;
        GetGridHeaders(fCurrentListType, headings, CurrentMVList);
        if (ACol >= 0 && ACol < headings.size()) {
            hint = headings[ACol].Hint;
            helpContext = headings[ACol].HelpContext;
            return true;
        }
    }
    return false;
}

void TMVAdvStringGrid::HintString(const QPoint &aMousePoint, QRect &aCellRect, QString &result)
{
    result.clear();
    int c = -1, r = -1;
    QRect rect;
    if (!CellAt(aMousePoint, c, r, &rect))
        return;
    int helpContext = 0;
    if (!CellHint(c, r, result, helpContext))
        return;
    if (!(c == 0 && RowSizing && r > 0))
        aCellRect = rect;  // a heading's hint stays while the mouse is over its cell
    HelpContext = helpContext;
    SetHelpContext(this, HelpContext);
}

void TMVAdvStringGrid::SaveCurrentPositions()
{
    FCurrent = QPoint(CurrentCol(), CurrentRow());
    FCurrentTopLeft = QPoint(LeftCol(), TopRow());
    FAllColWidths.clear();
    for (int c = 0; c < fColCount; ++c)
        FAllColWidths << ColWidths(c);
    FAllRowHeights.clear();
    if (RowSizing || fPreferredLinesPerRow > 1) {
        FAllRowHeights.reserve(fRowCount);
        for (int r = 0; r < fRowCount; ++r)
            FAllRowHeights << RowHeights(r);
    }
}

void TMVAdvStringGrid::RestoreCurrentPositions()
{
    if (!IsValidCell(FCurrent.x(), FCurrent.y()) || !IsValidCell(FCurrentTopLeft.x(), FCurrent.y()))
        return;
    const bool wasVisible = isVisible();
    setUpdatesEnabled(false);
    if (fColCount >= FAllColWidths.size())
        for (int c = 1; c < FAllColWidths.size(); ++c)
            SetColWidths(c, FAllColWidths[c]);
    // Heights first, so that the top row scrolls to where it was. Rows that
    // already have their height are left alone: most rows share one.
    if (fRowCount >= FAllRowHeights.size())
        for (int r = fFixedRows; r < FAllRowHeights.size(); ++r)
            if (RowHeights(r) != FAllRowHeights[r])
                SetRowHeights(r, FAllRowHeights[r]);
    SelectACell(FCurrent.x(), FCurrent.y());
    if (FCurrentTopLeft.y() >= fFixedRows && FCurrentTopLeft.y() < fRowCount)
        verticalScrollBar()->setValue(FCurrentTopLeft.y() - fFixedRows);
    setUpdatesEnabled(true);
    if (wasVisible)
        repaintAll();
}

void TMVAdvStringGrid::SetTheFont(const fixed_character_format_rec32 &Value)
{
    if (Value.ToBytes() != flanguage.font.ToBytes())
        flanguage.font = Value;
    const QString name = WideText(flanguage.font.name);
    const int size = flanguage.font.size;
    if (font().family() == name && font().pointSize() == std::max(8, size))
        return;
    QFont gridFont = font();
    if (!name.isEmpty())
        gridFont.setFamily(name);
    gridFont.setPointSize(std::max(8, size));
    setFont(gridFont);
    const int small = std::max(8, size * 2 / 3);
    fFixedFont = gridFont;
    fFixedFont.setPointSize(small);
    fFooterFont = fFixedFont;
    UpdateRowHeights();
}

void TMVAdvStringGrid::SetLanguage(const fixed_lang_details_rec32 &Value)
{
    if (Value.ToBytes() == flanguage.ToBytes())
        return;
    const fixed_character_format_rec32 font = Value.font;
    flanguage = Value;
    // The font record is compared again by SetTheFont, against the old one.
    flanguage.font = fixed_character_format_rec32();
    const Qt::LayoutDirection direction = BiDiModeFromLCID(uint32_t(Value.LCID));
    DrawTextForGrid.SetBidi(direction);
    if (fGridCanBeRTL)
        setLayoutDirection(direction);
    GridFormatSettings = FormatSettingsFromLocale(QLocale(LCIDToLocaleName(uint32_t(Value.LCID)).section(QLatin1Char('@'), 0, 0)));
    SetTheFont(font);
}

void TMVAdvStringGrid::MoveHorizontalConcDisplacement(int n)
{
    DrawTextForGrid.SetHorizontalConcDisplacement(DrawTextForGrid.HorizontalConcDisplacement() + n);
}

void TMVAdvStringGrid::UpdateRowHeights()
{
    const bool wasVisible = isVisible();
    setUpdatesEnabled(false);
    const int hf = QFontMetrics(fFixedFont).height();
    const int h = QFontMetrics(font()).height();
    const int line = std::clamp(h + h / 8, MinRowHeight, MaxRowHeight);
    single_line_height = line;
    const int fixedLines = IsListKind(fCurrentListType, TListKind::Statistics) ? 3 : 2;
    fFixedRowHeight = std::clamp(fixedLines * (hf + hf / 8), MinRowHeight, MaxRowHeight);
    const int rowHeight = std::clamp(line * std::max(1, fPreferredLinesPerRow), MinRowHeight, MaxRowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    left_->verticalHeader()->setDefaultSectionSize(rowHeight);
    top_->verticalHeader()->setDefaultSectionSize(fFixedRowHeight);
    corner_->verticalHeader()->setDefaultSectionSize(fFixedRowHeight);
    layoutFrozenParts();
    setUpdatesEnabled(true);
    if (wasVisible)
        repaintAll();
}

void TMVAdvStringGrid::Set_PreferredLinesPerRow(int n)
{
    const int v = std::clamp(n, 1, 100);
    if (v == fPreferredLinesPerRow)
        return;
    fPreferredLinesPerRow = v;
    UpdateRowHeights();
}

void TMVAdvStringGrid::Set_KeyPressMode(uint8_t v)
{
    const bool changed = v != fKeyPressMode;
    fKeyPressMode = v;
    if (changed && On_KeyPressModeChanged)
        On_KeyPressModeChanged(this, v);
}

void TMVAdvStringGrid::SetOutputMode(TMVoutput mode)
{
    fOutputMode = mode;
    if (CurrentMVList)
        CurrentMVList->OutputMode = mode;
}

void TMVAdvStringGrid::TellGrid(int Atag)
{
    Q_UNUSED(Atag);
    repaintAll();
}

void TMVAdvStringGrid::SetComponentStyle(int AStyle)
{
    if (AStyle == fCurrentStyle)
        return;
    fCurrentStyle = AStyle;
    fGradientFrom = GetStyleGradientFromColour(AStyle);
    fGradientTo = GetStyleGradientToColour(AStyle);
    fBackground = GetStyleNormalBackColour(AStyle);
    repaintAll();
}

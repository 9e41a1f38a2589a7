// The results grid's models over a bound results list: Qt's own model checks
// over every part of the grid, the roles each cell answers from the list's
// record, a cell reached through accessibility, one record fetched for all
// the roles of a cell, and what the views are told of a change: a selection
// that follows its entries through a sort and a zap and stays through a
// recount, the roles a mark changes, and a reset only for a new list.
#include "tests/harness/gridharness/gridharness.h"

#include "outside/mdef_mini.h"
#include "shell/rtl_and_ltr_painting.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QBrush>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QFont>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using testsupport::Settle;

// Collects the failures the model tester reports as warnings.
QStringList *g_failures = nullptr;
void CollectFailures(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (g_failures && type != QtDebugMsg && type != QtInfoMsg && message.contains(QStringLiteral("FAIL")))
        g_failures->append(message);
}

class TFailureCollector {
public:
    TFailureCollector()
    {
        g_failures = &failures;
        previous_ = qInstallMessageHandler(CollectFailures);
    }
    ~TFailureCollector()
    {
        qInstallMessageHandler(previous_);
        g_failures = nullptr;
    }
    QStringList failures;

private:
    QtMessageHandler previous_ = nullptr;
};

// The four tables of the grid: its own (the scrolling cells), the fixed
// rows, the fixed column and their corner.
QList<QTableView *> Parts(TMVAdvStringGrid &grid)
{
    QList<QTableView *> parts{&grid};
    for (const char *name : {"FixedRows", "FixedColumn", "FixedCorner"})
        parts << grid.findChild<QTableView *>(QString::fromLatin1(name));
    return parts;
}

QColor BrushColour(const QVariant &v) { return v.value<QBrush>().color(); }

// The model rows of the grid's own table that hold a selected cell.
QList<int> SelectedRows(TMVAdvStringGrid &grid)
{
    QList<int> rows;
    for (const QModelIndex &index : grid.selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Selects the first cell of these model rows and makes the first one current.
void SelectRows(TMVAdvStringGrid &grid, const QList<int> &rows)
{
    QItemSelectionModel &selection = *grid.selectionModel();
    selection.setCurrentIndex(grid.model()->index(rows.first(), 0), QItemSelectionModel::ClearAndSelect);
    for (int row : rows)
        selection.select(grid.model()->index(row, 0), QItemSelectionModel::Select);
}

// Shows the window and watches every part of its grid with Qt's model
// tester.
class TWatchedGrid {
public:
    explicit TWatchedGrid(TGridHarnessWindow &window)
    {
        window.show();
        Settle();
        for (QTableView *part : Parts(window.Grid()))
            testers_.push_back(std::make_unique<QAbstractItemModelTester>(
                part->model(), QAbstractItemModelTester::FailureReportingMode::Warning));
    }
    TFailureCollector collector;

private:
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

}  // namespace

TEST(GridModel, QtModelChecksPassOverEveryPartThroughRebinding)
{
    TGridHarnessWindow window(40, {QStringLiteral("first line"), QStringLiteral("second line")});
    TMVAdvStringGrid &grid = window.Grid();
    window.show();
    Settle();
    TFailureCollector collector;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (QTableView *part : Parts(grid)) {
        ASSERT_NE(part, nullptr);
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            part->model(), QAbstractItemModelTester::FailureReportingMode::Warning));
    }
    // The testers keep watching while the list is rebuilt and bound again,
    // header lines come and go and columns are counted anew.
    window.List().SetEntries(75);
    window.Bind();
    grid.ShowOrHideHeaderStrings(true);
    grid.SetColCount(4);
    grid.ShowOrHideHeaderStrings(false);
    window.List().SetEntries(0);
    window.Bind();
    Settle();
    EXPECT_TRUE(collector.failures.isEmpty()) << collector.failures.join(QLatin1Char('\n')).toStdString();
}

TEST(GridModel, CellsAnswerTheirRolesFromTheListsRecord)
{
    TGridHarnessWindow window(20, {QStringLiteral("first line")});
    TMVAdvStringGrid &grid = window.Grid();
    THarnessList &list = window.List();
    grid_head_type32 &word = list.GridHeadings().Items(1).data;
    word.TypefaceBits = 2 | 4;  // bold, italic
    word.HasBackground = 1;
    word.BackgroundColour = clAqua;
    window.Bind();
    QAbstractItemModel *cells = grid.model();
    QAbstractItemModel *fixedRows = Parts(grid)[1]->model();
    QAbstractItemModel *fixedColumn = Parts(grid)[2]->model();

    // Main part row i is data row i + 1; its column j is grid column j + 1.
    const QModelIndex wordCell = cells->index(2, 0);
    EXPECT_EQ(wordCell.data().toString(), THarnessList::WordOf(3));
    EXPECT_EQ(wordCell.data(Qt::AccessibleTextRole).toString(), THarnessList::WordOf(3));
    const QFont wordFont = wordCell.data(Qt::FontRole).value<QFont>();
    EXPECT_TRUE(wordFont.bold());
    EXPECT_TRUE(wordFont.italic());
    EXPECT_FALSE(wordFont.underline());
    EXPECT_EQ(BrushColour(wordCell.data(Qt::BackgroundRole)), ToQColor(clAqua));
    EXPECT_EQ(BrushColour(wordCell.data(Qt::ForegroundRole)), ToQColor(clBlack));
    EXPECT_EQ(wordCell.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));

    // Numbers are formatted as painted and placed right; the date shows as a date.
    const QModelIndex freq = cells->index(2, 1);
    EXPECT_EQ(freq.data().toString(), QStringLiteral("18"));  // 1 + (20 - 3)
    EXPECT_EQ(freq.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(BrushColour(freq.data(Qt::BackgroundRole)),
              ToQColor(global_colours_and_typefaces.plain_background));
    EXPECT_FALSE(cells->index(2, 4).data().toString().isEmpty());
    EXPECT_NE(cells->index(2, 4).data().toString(), QStringLiteral("??"));

    // A deleted entry takes the deleted colour and style in every column.
    list.SetEntryDeleted(4, true);  // data row 5
    const QModelIndex deleted = cells->index(4, 0);
    EXPECT_EQ(BrushColour(deleted.data(Qt::ForegroundRole)),
              ToQColor(global_colours_and_typefaces.deleted_text_colour));
    QFont deletedStyle;
    StoredStyleToFontStyles(global_colours_and_typefaces.deleted_style, deletedStyle);
    EXPECT_EQ(deleted.data(Qt::FontRole).value<QFont>().strikeOut(), deletedStyle.strikeOut());
    EXPECT_EQ(deleted.data(Qt::FontRole).value<QFont>().bold(), deletedStyle.bold());

    // Header line, heading row and column 0: fixed text colour, the heading's
    // hint as tool-tip, the gradient of the fixed cells.
    EXPECT_EQ(fixedRows->index(0, 0).data().toString(), QStringLiteral("first line"));
    EXPECT_TRUE(fixedRows->index(0, 1).data().toString().isEmpty());
    EXPECT_EQ(BrushColour(fixedRows->index(0, 0).data(Qt::BackgroundRole)), ToQColor(grid.GridBackgroundColour()));
    const QModelIndex heading = fixedRows->index(1, 0);
    EXPECT_EQ(heading.data().toString(), QStringLiteral("Word"));
    EXPECT_EQ(heading.data(Qt::ToolTipRole).toString(), QStringLiteral("The Word column"));
    EXPECT_EQ(BrushColour(heading.data(Qt::ForegroundRole)),
              ToQColor(global_colours_and_typefaces.fixed_text_colour));
    EXPECT_EQ(heading.data(Qt::BackgroundRole).value<QBrush>().style(), Qt::LinearGradientPattern);
    EXPECT_FALSE(wordCell.data(Qt::ToolTipRole).isValid()) << "entries have no hint";
    EXPECT_EQ(fixedColumn->index(2, 0).data().toString(), QStringLiteral("3"));

    // Unbound, the grid answers nothing.
    grid.MatchGridToListType(THarnessList::HarnessListType, 0, nullptr);
    EXPECT_FALSE(cells->index(0, 0).data().isValid());
}

TEST(GridModel, AllRolesOfACellCostOneRecord)
{
    TGridHarnessWindow window(20);
    TMVAdvStringGrid &grid = window.Grid();
    THarnessList &list = window.List();
    const QModelIndex cell = grid.model()->index(3, 0);
    std::array<QModelRoleData, 7> roles{QModelRoleData(Qt::DisplayRole),       QModelRoleData(Qt::FontRole),
                                        QModelRoleData(Qt::ForegroundRole),    QModelRoleData(Qt::BackgroundRole),
                                        QModelRoleData(Qt::TextAlignmentRole), QModelRoleData(Qt::ToolTipRole),
                                        QModelRoleData(Qt::AccessibleTextRole)};
    int64_t before = list.calls;
    cell.multiData(roles);
    EXPECT_EQ(list.calls, before + 1);
    EXPECT_EQ(roles[0].data().toString(), THarnessList::WordOf(4));
    EXPECT_EQ(roles[6].data().toString(), THarnessList::WordOf(4));

    // Roles that need no record do not ask the list.
    before = list.calls;
    for (int role : {int(Qt::ToolTipRole), int(Qt::DecorationRole), int(Qt::SizeHintRole), int(Qt::CheckStateRole)})
        EXPECT_FALSE(cell.data(role).isValid()) << role;
    EXPECT_EQ(list.calls, before);
}

TEST(GridModel, ACellsTextIsReachedThroughAccessibility)
{
    TGridHarnessWindow window(30, {QStringLiteral("first line")});
    TMVAdvStringGrid &grid = window.Grid();
    window.show();
    Settle();
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_NE(view, nullptr);
    QAccessibleTableInterface *table = view->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 30);
    EXPECT_EQ(table->columnCount(), THarnessList::Columns - 1);
    QAccessibleInterface *cell = table->cellAt(6, 0);  // data row 7, the word column
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), THarnessList::WordOf(7));
    QAccessibleInterface *freq = table->cellAt(6, 1);
    ASSERT_NE(freq, nullptr);
    EXPECT_EQ(freq->text(QAccessible::Name), QStringLiteral("24"));  // 1 + (30 - 7)

    // The headings and header lines are cells of the fixed rows' table.
    QAccessibleInterface *top = QAccessible::queryAccessibleInterface(Parts(grid)[1]);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->tableInterface(), nullptr);
    QAccessibleInterface *line = top->tableInterface()->cellAt(0, 0);
    QAccessibleInterface *heading = top->tableInterface()->cellAt(1, 1);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(line->text(QAccessible::Name), QStringLiteral("first line"));
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Freq."));
}

// Model row r of the grid's own table shows entry r; the owner's sort puts
// the entries in reverse, its zap takes out the deleted ones.
TEST(GridModel, SelectionFollowsItsEntriesThroughASortAndAZap)
{
    TGridHarnessWindow window(20);
    TMVAdvStringGrid &grid = window.Grid();
    THarnessList &list = window.List();
    TWatchedGrid watched(window);
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    grid.On_Sort = [&list](TMVAdvStringGrid *, int, bool, TtriBool &) {
        for (int i = 0, j = list.Count() - 1; i < j; ++i, --j) {
            const TMVEntryRef first = list.EntryRef(i);
            list.PutEntry(i, list.EntryRef(j));
            list.PutEntry(j, first);
        }
    };
    SelectRows(grid, {3, 7});
    grid.SortOnColumn(1);
    EXPECT_EQ(SelectedRows(grid), (QList<int>{12, 16}));
    EXPECT_EQ(grid.currentIndex().row(), 16);

    // Rows 3 and 15 to 19 go (the zap sorts what stays again): the entry
    // of row 12 keeps its selection wherever it lands, the one of row 16
    // loses it with its row.
    grid.On_Zap = [&list](TMVAdvStringGrid *) { list.Zap(false); };
    for (int row : {3, 15, 16, 17, 18, 19})
        list.SetEntryDeleted(row, true);
    const TMVBaseListObject *staying = list.GetEntry(12);
    window.SendMenuCommand(QStringLiteral("Zap1"));
    EXPECT_EQ(grid.model()->rowCount(), 14);
    ASSERT_GE(list.IndexOf(staying), 0);
    EXPECT_EQ(SelectedRows(grid), (QList<int>{list.IndexOf(staying)}));
    EXPECT_EQ(resets.count(), 0) << "the same list changed: no reset";
    EXPECT_TRUE(watched.collector.failures.isEmpty())
        << watched.collector.failures.join(QLatin1Char('\n')).toStdString();
}

// Binding the same list again after it changed is a recount: rows come and
// go at the end and the rest keep their selection; header lines come and go
// in the fixed rows only. Another list is a reset.
TEST(GridModel, SelectionStaysThroughARecountAndOnlyANewListResets)
{
    TGridHarnessWindow window(20, {QStringLiteral("first line")});
    TMVAdvStringGrid &grid = window.Grid();
    THarnessList &list = window.List();
    TWatchedGrid watched(window);
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(grid.model(), &QAbstractItemModel::rowsRemoved);
    SelectRows(grid, {2, 9});

    list.SetEntries(30);
    window.Bind();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 20);
    EXPECT_EQ(inserted[0][2].toInt(), 29);
    EXPECT_EQ(SelectedRows(grid), (QList<int>{2, 9}));
    grid.ShowOrHideHeaderStrings(true);
    grid.ShowOrHideHeaderStrings(false);
    EXPECT_EQ(SelectedRows(grid), (QList<int>{2, 9}));
    list.SetEntries(5);
    window.Bind();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 5);
    EXPECT_EQ(removed[0][2].toInt(), 29);
    EXPECT_EQ(SelectedRows(grid), (QList<int>{2}));
    EXPECT_EQ(resets.count(), 0);

    THarnessList other(8);
    grid.MatchGridToListType(THarnessList::HarnessListType, 0, &other);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(grid.model()->rowCount(), 8);
    EXPECT_TRUE(SelectedRows(grid).isEmpty());
    grid.MatchGridToListType(THarnessList::HarnessListType, 0, nullptr);
    EXPECT_EQ(resets.count(), 2);
    EXPECT_TRUE(watched.collector.failures.isEmpty())
        << watched.collector.failures.join(QLatin1Char('\n')).toStdString();
}

TEST(GridModel, AMarkChangesTheRolesOfItsRow)
{
    TGridHarnessWindow window(20);
    TMVAdvStringGrid &grid = window.Grid();
    window.show();
    Settle();
    QSignalSpy cells(grid.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy rowNumbers(Parts(grid)[2]->model(), &QAbstractItemModel::dataChanged);
    grid.SelectACell(2, grid.FixedRows() + 4);  // list row 4
    window.SendMenuCommand(QStringLiteral("Mark1"));
    ASSERT_TRUE(window.Events.contains(QStringLiteral("MarkOrUnmark 4 1")));
    ASSERT_EQ(cells.count(), 1);
    const QModelIndex topLeft = cells[0][0].value<QModelIndex>();
    const QModelIndex bottomRight = cells[0][1].value<QModelIndex>();
    EXPECT_EQ(topLeft, grid.model()->index(4, 0));
    EXPECT_EQ(bottomRight, grid.model()->index(4, grid.model()->columnCount() - 1));
    const QList<int> roles = cells[0][2].value<QList<int>>();
    for (int role : {int(Qt::DisplayRole), int(Qt::FontRole), int(Qt::ForegroundRole), int(Qt::BackgroundRole),
                     int(Qt::AccessibleTextRole)})
        EXPECT_TRUE(roles.contains(role)) << role;
    ASSERT_EQ(rowNumbers.count(), 1);
    EXPECT_EQ(rowNumbers[0][0].value<QModelIndex>().row(), 4);
}

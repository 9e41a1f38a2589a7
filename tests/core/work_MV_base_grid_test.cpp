// Grid cells of a results list: the corner, title row and row numbers, the
// column-total rows, entries' marks and category colours, one entry's
// details as text, and the column totals.
#include "core/work_MV_base.h"
#include "outside/rtl_graphics.h"
#include "outside/tokvault.h"
#include "outside/tokvault_file.h"
#include "saved_list_stream_fixture.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using namespace savedlist;

namespace {

// Black on white, visible and 80 wide is the baseline; the colour tests below compare against this
// white background and black text.
grid_head_type32 Heading(int16_t original, const QString &caption, bool numeric, uint8_t decimals = 0)
{
    grid_head_type32 h;
    h.OriginalColumn = original;
    h.Caption = caption;
    h.IsNumeric = numeric ? 1 : 0;
    h.DecimalPlaces = decimals;
    h.Visible = 1;
    h.ScreenWidth = 80;
    h.TextColour = clBlack;
    h.BackgroundColour = clWhite;
    return h;
}

// A word list with its own headings: the row number, the word, the
// frequency and the set column 7 (with hidden columns in between); it fills
// the texts and values of its cells as the corpus lists do.
class TGridList : public TWordList {
public:
    // The hidden columns 3 to 6 keep each heading's position equal to its OriginalColumn, so index
    // 7 is also original column 7. Freq asks for one decimal, which the total rows and the entry
    // details rely on.
    TGridList()
    {
        GridHeadings().Clear();
        GridHeadings().AddOne(Heading(0, QStringLiteral("N"), false));
        GridHeadings().AddOne(Heading(1, QStringLiteral("Word"), false));
        GridHeadings().AddOne(Heading(2, QStringLiteral("Freq"), true, 1));
        for (int16_t c = 3; c < 7; ++c) {
            grid_head_type32 hidden = Heading(c, QStringLiteral("hidden"), false);
            hidden.Visible = 0;
            GridHeadings().AddOne(hidden);
        }
        GridHeadings().AddOne(Heading(7, QStringLiteral("Set"), false));
    }

    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override
    {
        // The base call must come first: it takes ARow as a grid row and changes it, through the
        // reference, into an entry index. Total rows come back negative and rows past the end
        // reach Count(), so the check below keeps both away from E().
        drawgrid_data_rec d = TWordList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
        if (d.Column > 0 && ARow >= 0 && ARow < Count()) {
            TWordEntry *e = E(ConvertedForFrequency(ARow, aGridKind));
            if (d.Column == 1) {
                d.Text = e->word;
            } else if (d.Column == 2) {
                d.Value = float(e->freq);
                SetDDT_Type(d);
            }
        }
        return d;
    }
};

drawgrid_data_rec Cell(TMVBaseDataClass &list, int col, int row, int *entryRow = nullptr)
{
    // DrawgridDataRec overwrites its row argument, so it gets a copy; entryRow hands the resulting
    // entry index back to tests that want it.
    int r = row;
    drawgrid_data_rec d = list.DrawgridDataRec(col, r, 0, false);
    if (entryRow)
        *entryRow = r;
    return d;
}

}  // namespace

TEST(GridCells, CornerCellIsFixedCentredWhateverTheListHolds)
{
    TGridList list;
    const drawgrid_data_rec d = Cell(list, 0, 0);
    EXPECT_EQ(d.TopLeft, 1);
    EXPECT_EQ(d.heading.Alignment, 0);
    EXPECT_EQ(d.DataType, 0);
    EXPECT_EQ(d.Text, QStringLiteral("N"));

    // TopLeft is 1 for a title cell as well, so it does not single out the corner. InRange is 0
    // because the title row shows no entry.
    const drawgrid_data_rec title = Cell(list, 1, 0);
    EXPECT_EQ(title.TopLeft, 1);
    EXPECT_EQ(title.Text, QStringLiteral("Word"));
    EXPECT_EQ(title.InRange, 0);
}

TEST(GridCells, TotalRowsThenEntriesNumberedFromOne)
{
    TGridList list;
    for (const char *w : {"ant", "bee", "cat"})
        list.AddWord(QString::fromLatin1(w), 2);
    list.SetEntryDeleted(0, true);
    list.ComputeColumnTotals(3);
    // Five statistics plus three divisions make 8 rows. Row 0 holds the titles, rows 1 to 8 the
    // totals, rows 9 to 11 the three entries, and row 12 lies past the end.
    list.ColumnTotalRows = 8;

    const QStringList labels = {"Total", "Maximum", "Minimum", "Mean", "Std.Dev.", "Division 1 of 3",
                                "Division 2 of 3", "Division 3 of 3"};
    for (int row = 1; row <= 8; ++row) {
        SCOPED_TRACE(row);
        const drawgrid_data_rec left = Cell(list, 0, row);
        EXPECT_EQ(left.DataType, 0);
        EXPECT_EQ(left.Text, labels[row - 1]);
        int entryRow = 0;
        const drawgrid_data_rec freq = Cell(list, 2, row, &entryRow);
        EXPECT_LT(entryRow, 0);
        EXPECT_EQ(freq.InRange, 1);
        EXPECT_EQ(freq.Deleted, 0) << "a total row shows no entry's marks";
        EXPECT_FLOAT_EQ(freq.heading.VisibilityThreshold, -99999.0f);
        // Total, maximum and minimum show no decimals although the Freq heading asks for one; the
        // mean, deviation and division rows keep that one.
        EXPECT_EQ(freq.heading.DecimalPlaces, row <= 3 ? 0 : 1);
    }
    // 2 + 2 + 2 = 6, so the deleted entry still counts. The mean is 6 / 3 = 2, and the first of
    // three divisions holds one entry, 2 of 6 or 33.3 percent.
    EXPECT_FLOAT_EQ(Cell(list, 2, 1).Value, 6.0f);
    EXPECT_FLOAT_EQ(Cell(list, 2, 4).Value, 2.0f);
    EXPECT_FLOAT_EQ(Cell(list, 2, 6).Value, 100.0f / 3);

    // Starts at -1 so that the 0 expected below must come from the call. Grid row 9 less one title
    // row and eight total rows is entry 0.
    int entryRow = -1;
    const drawgrid_data_rec first = Cell(list, 1, 9, &entryRow);
    EXPECT_EQ(entryRow, 0);
    EXPECT_EQ(first.Text, QStringLiteral("ant"));
    EXPECT_EQ(first.Deleted, 1);
    EXPECT_EQ(first.InRange, 1);
    EXPECT_FLOAT_EQ(Cell(list, 0, 9).Value, 1.0f);
    EXPECT_EQ(Cell(list, 1, 10).Deleted, 0);
    // Row 12 would be entry 3, one past the last index, 2.
    EXPECT_EQ(Cell(list, 1, 12).InRange, 0);
}

TEST(GridCells, MarksAndTheCategoryColourOfTheSetColumn)
{
    TGridList list;
    list.AddWord(QStringLiteral("ant"));
    list.AddWord(QStringLiteral("bee"));
    list.SetEntryMatched(0, true);
    list.SetMarcacao(0, 1);
    list.SetMarcacao(1, 2);
    // Joining sets a mark on both sides: entry 0 reports HasJoined and entry 1 JoinedElsewhere.
    // The flags and cells below depend on it, hence the ASSERT.
    ASSERT_TRUE(list.Join(0, 1, false));
    list.SetACategoryAndColour(0, {7, clRed, QStringLiteral("x")});
    list.E(0)->privateobj->ExtraFontList.Add({0, 2, clBlue, 0, 0, 0, 0, 0, 0});
    // Entry 0 was given five marks (matched, marking 1, a joined entry, a category, an extra font)
    // and shows five bits. Entry 1 has only marking 2 and its joined state, so two bits.
    EXPECT_EQ(list.EntryStatusFlags(0), 128 | 16 | 1 | 8 | 64);
    EXPECT_EQ(list.EntryStatusFlags(1), 2 | 32);

    // No total rows are set here, so grid row 1 is entry 0 directly below the titles.
    const drawgrid_data_rec set = Cell(list, 7, 1);
    EXPECT_EQ(set.heading.BackgroundColour, clRed);
    EXPECT_EQ(set.heading.HasBackground, 1);
    EXPECT_EQ(set.Matched, 1);
    EXPECT_EQ(set.Marking, 1);
    EXPECT_EQ(set.HasJoined, 1);
    // Compares addresses: the cell points at the entry's own font list, not at a copy, so the
    // pointer is good only as long as the entry lives.
    EXPECT_EQ(set.ExtraFont, &list.E(0)->privateobj->ExtraFontList);
    EXPECT_EQ(Cell(list, 1, 1).heading.BackgroundColour, clWhite) << "only set columns take the colour";
    const drawgrid_data_rec second = Cell(list, 1, 2);
    EXPECT_EQ(second.JoinedElsewhere, 1);
    EXPECT_EQ(second.Marking, 2);
}

TEST(GridCells, SortMarksAndHeadingColours)
{
    TGridList list;
    list.GridHeadings().SetMainSortColumn(2, true);
    // A mark appears only for a valid column of a list that is not busy; column numbers outside
    // the headings and a busy list both give 0.
    EXPECT_EQ(list.ColumnSortMark(2), 2);
    EXPECT_EQ(list.ColumnSortMark(99), 0);
    EXPECT_EQ(list.ColumnSortMark(-1), 0);
    list.SetListBusy(true);
    EXPECT_EQ(list.ColumnSortMark(2), 0);
    list.SetListBusy(false);

    grid_head_type32 same = list.GridHeadings().GetHeadingRec(1);
    // White text on the white background would be unreadable; OneGridHeading must return a heading
    // whose two colours differ.
    same.TextColour = clWhite;
    list.GridHeadings().SetHeadingRec(1, same);
    const grid_head_type32 shown = list.OneGridHeading(1);
    EXPECT_NE(shown.TextColour, shown.BackgroundColour);
    EXPECT_EQ(list.Original_Column(2), 2);
}

TEST(GridCells, EntryDetailsAsTabbedCaptionsAndCells)
{
    TGridList list;
    list.AddWord(QStringLiteral("ant"), 1234);
    grid_head_type32 narrow = list.GridHeadings().GetHeadingRec(7);
    // At this width the Set column is expected to be absent from the text, like the row number and
    // the hidden columns.
    narrow.ScreenWidth = 2;
    list.GridHeadings().SetHeadingRec(7, narrow);
    EXPECT_EQ(list.EntryDetailsAsString(0), QStringLiteral("Word: ant\tFreq: %1").arg(QLocale().toString(1234.0, 'f', 1)));
    // The argument stays an entry index: 0 still means the first word, although three total rows
    // now stand above it in the grid.
    list.ColumnTotalRows = 3;
    EXPECT_TRUE(list.EntryDetailsAsString(0).startsWith(QStringLiteral("Word: ant"))) << "total rows are skipped";
}

// --- column totals -----------------------------------------------------------

namespace {

// Returns the totals of the Freq column, heading 2. Slots 0 to 4 hold total, maximum, minimum,
// mean and deviation; slots 5 to 16 hold up to twelve division shares in percent. Each value gets
// its own word, so equal values still have distinct words.
std::array<float, 17> TotalsOf(const std::vector<int32_t> &values, int divisions = 1)
{
    TGridList list;
    for (size_t i = 0; i < values.size(); ++i)
        list.AddWord(QString::number(i), values[i]);
    list.ComputeColumnTotals(divisions);
    return list.GridHeadings().GetColumnTotalRec(2);
}

}  // namespace

TEST(ColumnTotals, TotalMaximumMinimumMeanAndDeviation)
{
    struct Case {
        const char *name;
        std::vector<int32_t> values;
        std::array<float, 5> expected;
    };
    // The deviation divides by n - 1: for 2, 4, 6 the squares 4 + 0 + 4 = 8 over 2 give 4, whose
    // root is 2. A single entry yields 0 instead of a division by zero. The negative case catches
    // a maximum that starts from 0, as -1 must win.
    const Case cases[] = {
        {"2, 4, 6", {2, 4, 6}, {12, 6, 2, 4, 2}},
        {"one entry", {7}, {7, 7, 7, 7, 0}},
        {"all negative", {-3, -1}, {-4, -1, -3, -2, std::sqrt(2.0f)}},
        {"no entries", {}, {0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto totals = TotalsOf(c.values);
        for (int k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(totals[size_t(k)], c.expected[size_t(k)]) << k;
    }
}

TEST(ColumnTotals, DivisionSharesOfTheTotal)
{
    // The total is 8. Split in list order, the first half holds 1 + 1 = 2, or 25 percent, and the
    // second 2 + 4 = 6, or 75 percent. The slot after the last division stays 0.
    auto totals = TotalsOf({1, 1, 2, 4}, 2);
    EXPECT_FLOAT_EQ(totals[5], 25.0f);
    EXPECT_FLOAT_EQ(totals[6], 75.0f);
    EXPECT_EQ(totals[7], 0.0f);

    totals = TotalsOf({1, 2, 3}, 40);  // more than 12 divisions count as 12
    float sum = 0;
    // Covers all twelve share slots; even with fewer entries than divisions the shares must add up
    // to the whole.
    for (int k = 5; k < 17; ++k)
        sum += totals[size_t(k)];
    EXPECT_FLOAT_EQ(sum, 100.0f);

    totals = TotalsOf({-1, -2}, 2);
    EXPECT_EQ(totals[5], 0.0f) << "no shares of a total that is not above 0";
}

TEST(ColumnTotals, ZeroOrFewerDivisionsOnlyClearTheComputedFlag)
{
    TGridList list;
    list.AddWord(QStringLiteral("a"), 5);
    list.ComputeColumnTotals(2);
    ASSERT_TRUE(list.ColumnTotalsComputed());
    ASSERT_TRUE(list.ShowColumnTotals);
    for (int divisions : {0, -4}) {
        list.ComputeColumnTotals(divisions);
        EXPECT_FALSE(list.ColumnTotalsComputed());
        EXPECT_TRUE(list.ShowColumnTotals);
        // The figures computed earlier stay readable after the flag is cleared, so a caller has to
        // check ColumnTotalsComputed() to know whether they are current.
        EXPECT_FLOAT_EQ(list.GridHeadings().GetColumnTotalRec(2)[0], 5.0f);
    }
}

// A list's numeric cell takes its number type and value, and, in a column
// shown as percentages while the store asks for coloured percentages, the
// colour of its whole percentage in the part and with the rounding the list
// asks for (12.5 is 13 rounded away from zero, 12 rounded to even).
TEST(GridCells, NumericCellsTakeTheirPercentageColourWhereAsked)
{
    using Part = TMVBaseDataClass::TPercentColourPart;
    using Rounding = TMVBaseDataClass::TPercentRounding;
    struct Case {
        const char *name;
        bool coloured;     // the store's setting
        bool percentages;  // the column's
        Part part;
        Rounding rounding;
        int32_t text;
        int32_t background;
    };
    const int32_t away = GetAPercentageColour(13);
    const int32_t even = GetAPercentageColour(12);
    // If both percentages had the same colour, the rounding cases below could not tell 13 from 12.
    ASSERT_NE(away, even);
    const Case cases[] = {
        {"text, away from zero", true, true, Part::Text, Rounding::HalfAwayFromZero, away, clWhite},
        {"background, away from zero", true, true, Part::Background, Rounding::HalfAwayFromZero, clBlack, away},
        {"text, to even", true, true, Part::Text, Rounding::HalfToEven, even, clWhite},
        {"column without percentages", true, false, Part::Text, Rounding::HalfAwayFromZero, clBlack, clWhite},
        {"store without colours", false, true, Part::Background, Rounding::HalfToEven, clBlack, clWhite},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Tokvault().setValue(QStringLiteral("ShouldColourPercentages"), c.coloured));
        for (uint8_t decimals : {uint8_t(0), uint8_t(2)}) {
            // A fresh record for each pass, so a colour set in one pass cannot carry over into the
            // next.
            drawgrid_data_rec d;
            d.heading = Heading(2, QStringLiteral("%"), true, decimals);
            d.heading.ShowAsPercentages = c.percentages ? 1 : 0;
            TMVBaseDataClass::SetNumericCell(d, 12.5f, c.part, c.rounding);
            // The type follows the heading's decimals alone: with 0 decimals the cell is an
            // integer cell, yet its Value keeps the full 12.5.
            EXPECT_EQ(d.DataType, decimals > 0 ? RealCellDataType : IntegerCellDataType);
            EXPECT_EQ(d.Value, 12.5f);
            EXPECT_EQ(d.heading.TextColour, c.text);
            EXPECT_EQ(d.heading.BackgroundColour, c.background);
        }
    }
    // The last case leaves the setting at false; an empty QVariant replaces it so that later tests
    // do not inherit that value.
    Tokvault().setValue(QStringLiteral("ShouldColourPercentages"), QVariant());
}

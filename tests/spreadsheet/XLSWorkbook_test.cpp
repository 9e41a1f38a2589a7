/*
 * Checks cells, rows, columns and ranges on a sheet, with the format tables of its workbook behind
 * them. A Get call hands out a shared handle that stays temporary until a value or format worth
 * keeping is set; then it is stored, and the Find calls and Count see it. Most tests write through
 * one handle and read back through a fresh lookup, which shows what the sheet itself holds. Later
 * tests file values straight into the cell table as a reader does, and check that moving, deleting
 * and sharing texts leave each position with its own value. Row, column and range operations are
 * then followed through to cells and merges.
 */
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSError.h"
#include "outside/rtl_exceptions.h"
#include "outside/text_measure.h"

#include "XLSWriterTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <map>
#include <tuple>

namespace {

// Pixel sizes depend on the screen resolution, which is a setting outside the fixture. It is fixed
// at 96 so that the sizes expected below hold on any machine.
class SheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value has to be read before it is overwritten, so that TearDown can put it back
        // for other tests.
        savedPpi_ = ScreenPixelsPerInch();
        SetScreenPixelsPerInch(96);
    }
    void TearDown() override { SetScreenPixelsPerInch(savedPpi_); }

    TCells &cells() { return *sheet.Cells(); }
    // The handle may be temporary: holding it does not mean that the sheet has the cell.
    std::shared_ptr<TCell> cell(int row, int column) { return sheet.Cells()->GetCell(row, column); }
    void put(int row, int column, const TCellValue &value) { cell(row, column)->SetValue(value); }
    // The integer at a stored cell, or -1 when there is no stored cell.
    int64_t valueAt(int row, int column)
    {
        // Tests store positive numbers where they use this, so -1 cannot be mistaken for a value.
        // FindCell is used because GetCell would answer with an empty temporary cell.
        const std::shared_ptr<TCell> stored = cells().FindCell(row, column);
        return stored ? stored->Value().AsInt64() : -1;
    }

    // The workbook is declared before the sheet that points to it. Members are destroyed in
    // reverse order, so the sheet goes first and its pointer stays good to the end.
    TWorkbook wbk;
    TSheet sheet{&wbk};

private:
    int savedPpi_ = 96;
};

// Turns the outcome into text so that it can be compared in one line. A call that does not throw
// gives a text matching no expected message, and an exception of another type passes through and
// fails the test.
template <typename F>
QString rangeErrorMessage(F f)
{
    try {
        f();
    } catch (const ERangeError &e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

using xlswritertest::xlsErrorCode;

}  // namespace

// ---------------------------------------------------------------------------
// Formatted items

TEST_F(SheetTest, NeutralValuesKeepATemporaryItemTemporary)
{
    // Each change sets what a new cell already has, such as background colour 58 or font Arial.
    // Storing cells for these would fill a sheet with entries that hold nothing.
    const std::pair<const char *, std::function<void(TCell &)>> cases[] = {
        {"background 58", [](TCell &c) { c.SetFillPatternBGColorIndex(58); }},
        {"foreground 57", [](TCell &c) { c.SetFillPatternFGColorIndex(57); }},
        {"locked", [](TCell &c) { c.SetLocked(true); }},
        {"general", [](TCell &c) { c.SetHAlign(xlHAlignGeneral); }},
        {"bottom", [](TCell &c) { c.SetVAlign(xlVAlignBottom); }},
        {"no pattern", [](TCell &c) { c.SetFillPattern(xlPatternNone); }},
        {"no wrap", [](TCell &c) { c.SetWrap(false); }},
        {"not merged", [](TCell &c) { c.SetMerged(false); }},
        {"rotation 0", [](TCell &c) { c.SetRotation(0); }},
        {"indent 0", [](TCell &c) { c.SetIndent(0); }},
        {"not bold", [](TCell &c) { c.SetFontBold(false); }},
        {"same font", [](TCell &c) { c.SetFontName(QStringLiteral("Arial")); }},
        {"same border colour", [](TCell &c) { c.SetBorderColorIndex(xlBorderAll, 58); }},
        {"same format", [](TCell &c) { c.SetFormatStringIndex(0); }},
    };
    for (const auto &[what, change] : cases) {
        // All cases use the one position B2. That works because none of them stores a cell; if one
        // did, the cases after it would fail too.
        std::shared_ptr<TCell> temporary = cell(1, 1);
        change(*temporary);
        EXPECT_EQ(cells().Count(), 0) << what;
        EXPECT_FALSE(temporary->Stored()) << what;
    }
}

TEST_F(SheetTest, KeptValuesStoreTheItem)
{
    // The counterpart of the table above: each change differs from the default format, so it must
    // put the cell on the sheet.
    const std::pair<const char *, std::function<void(TCell &)>> cases[] = {
        {"top", [](TCell &c) { c.SetVAlign(xlVAlignTop); }},
        {"center", [](TCell &c) { c.SetVAlign(xlVAlignCenter); }},
        {"background", [](TCell &c) { c.SetFillPatternBGColorIndex(5); }},
        {"foreground", [](TCell &c) { c.SetFillPatternFGColorIndex(5); }},
        {"unlocked", [](TCell &c) { c.SetLocked(false); }},
        {"left", [](TCell &c) { c.SetHAlign(xlHAlignLeft); }},
        {"solid", [](TCell &c) { c.SetFillPattern(xlPatternSolid); }},
        {"wrap", [](TCell &c) { c.SetWrap(true); }},
        {"merged", [](TCell &c) { c.SetMerged(true); }},
        {"rotation", [](TCell &c) { c.SetRotation(45); }},
        {"indent", [](TCell &c) { c.SetIndent(2); }},
        {"border style", [](TCell &c) { c.SetBorderStyle(xlBorderLeft, bsThin); }},
        {"border colour", [](TCell &c) { c.SetBorderColorIndex(xlBorderTop, 5); }},
        {"number format", [](TCell &c) { c.SetFormatStringIndex(2); }},
        {"bold", [](TCell &c) { c.SetFontBold(true); }},
        {"italic", [](TCell &c) { c.SetFontItalic(true); }},
        {"strike", [](TCell &c) { c.SetFontStrikeOut(true); }},
        {"underline style", [](TCell &c) { c.SetFontUnderlineStyle(xlFontUnderlineDouble); }},
        {"superscript", [](TCell &c) { c.SetFontSSStyle(xlFontSSSuper); }},
        {"font name", [](TCell &c) { c.SetFontName(QStringLiteral("Tahoma")); }},
        {"font colour", [](TCell &c) { c.SetFontColorIndex(3); }},
        {"font height", [](TCell &c) { c.SetFontHeight(12); }},
        {"xf index", [](TCell &c) { c.SetXFTableIndex(c.XFTableIndex() + 1); }},
    };
    int stored = 0;
    for (const auto &[what, change] : cases) {
        // Each case gets a column of its own in row 2, so the count must rise by exactly one. The
        // check after the loop reads column 0, so the case for top alignment has to stay first in
        // the table.
        std::shared_ptr<TCell> temporary = cell(2, stored);
        change(*temporary);
        ++stored;
        EXPECT_EQ(cells().Count(), stored) << what;
        EXPECT_TRUE(temporary->Stored()) << what;
    }
    // Top is kept, not lost: the default format is bottom-aligned.
    EXPECT_EQ(cells().FindCell(2, 0)->VAlign(), xlVAlignTop);
}

TEST_F(SheetTest, PropertyValuesReadBack)
{
    std::shared_ptr<TCell> c = cell(0, 0);
    // An indent above the limit is cut to 15, not refused.
    c->SetIndent(20);
    EXPECT_EQ(c->Indent(), 15);
    c->SetFontName(QStringLiteral("Tahoma"));
    c->SetFontHeight(14);
    c->SetFontUnderline(true);
    EXPECT_EQ(c->FontName(), QStringLiteral("Tahoma"));
    EXPECT_EQ(c->FontHeight(), 14);
    EXPECT_TRUE(c->FontUnderline());
    // The changed font is an entry of its own in the font table; the default one at index 0 is not
    // edited.
    EXPECT_NE(c->FontTableIndex(), 0);

    c->SetBorderStyle(xlBorderAll, bsThin);
    for (TCellBorderIndex edge : {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom})
        EXPECT_EQ(c->BorderStyle(edge), bsThin) << int(edge);
    // The value for all edges is for writing: read back, it gives the neutral style and colour,
    // even though each of the four edges is thin.
    EXPECT_EQ(c->BorderStyle(xlBorderAll), bsNone);
    EXPECT_EQ(c->BorderColorIndex(xlBorderAll), 58);
    // Colouring one edge leaves the others at their default 58.
    c->SetBorderColorIndex(xlBorderRight, 7);
    EXPECT_EQ(c->BorderColorIndex(xlBorderRight), 7);
    EXPECT_EQ(c->BorderColorIndex(xlBorderLeft), 58);
}

TEST_F(SheetTest, EqualFormatsShareOneXFIndex)
{
    std::shared_ptr<TCell> a = cell(0, 0);
    a->SetFontBold(true);
    // The second cell reaches the same format by its own route, and the table must find the
    // existing entry instead of adding an equal one.
    std::shared_ptr<TCell> b = cell(0, 1);
    b->SetFontBold(true);
    EXPECT_EQ(a->XFTableIndex(), b->XFTableIndex());
    const int32_t shared = a->XFTableIndex();
    // A further change has to move this cell to another entry. Changing the shared entry in place
    // would turn the first cell italic as well.
    b->SetFontItalic(true);
    EXPECT_NE(b->XFTableIndex(), shared);
    EXPECT_EQ(a->XFTableIndex(), shared);
    EXPECT_FALSE(a->FontItalic());
    EXPECT_TRUE(b->FontItalic());
}

TEST_F(SheetTest, ColoursOfTheSystemColourNumbers)
{
    std::shared_ptr<TCell> c = cell(0, 0);
    // A new cell carries system colour numbers, which are no palette entries but still have to
    // resolve to plain black or white.
    EXPECT_EQ(c->FillPatternFGColorRGB(), clBlack);
    EXPECT_EQ(c->FillPatternBGColorRGB(), clWhite);
    EXPECT_EQ(c->FontColorRGB(), clBlack);
    EXPECT_EQ(c->BorderColorRGB(xlBorderLeft), clWhite);
    c->SetFillPatternBGColorIndex(3);
    EXPECT_EQ(c->FillPatternBGColorRGB(), wbk.Palette()->XLSColorIndexToColorRGB(3));
    c->SetFontColorRGB(clYellow);
    // Setting a colour by RGB stores an index into the palette. Yellow is in the palette, so it
    // reads back unchanged.
    EXPECT_EQ(c->FontColorIndex(), wbk.Palette()->ColorToXLSColorIndex(clYellow));
    EXPECT_EQ(c->FontColorRGB(), clYellow);
    // Index 0 is accepted on writing and fails when it has to be turned into a colour.
    c->SetFillPatternBGColorIndex(0);
    EXPECT_THROW(c->FillPatternBGColorRGB(), EListError);
}

TEST_F(SheetTest, RangeErrorsOfFormatStringsAndPositions)
{
    std::shared_ptr<TCell> c = cell(0, 0);
    // With 36 formats the last index is 35. The assertion stops the test here if the number of
    // formats ever changes, before the bounds below give misleading failures.
    ASSERT_EQ(wbk.FormatStrings()->FormatsCount(), 36);
    EXPECT_EQ(rangeErrorMessage([&] { c->SetFormatStringIndex(36); }), QStringLiteral("List index (36) out of bounds"));
    EXPECT_EQ(rangeErrorMessage([&] { c->SetFormatStringIndex(-1); }), QStringLiteral("List index (-1) out of bounds"));
    EXPECT_EQ(c->FormatStringIndex(), 0);
    // Neither of the refused indexes may have stored the cell.
    EXPECT_EQ(cells().Count(), 0);
    c->SetFormatStringIndex(35);
    EXPECT_EQ(c->FormatStringIndex(), 35);

    // At most one cell is stored by now, so index 1 lies past the end. The message names the index
    // as it was passed, negative ones included.
    EXPECT_EQ(rangeErrorMessage([&] { cells().GetItemByIndex(1); }), QStringLiteral("List index (1) out of bounds"));
    EXPECT_EQ(rangeErrorMessage([&] { sheet.Rows()->GetItemByIndex(-1); }),
              QStringLiteral("List index (-1) out of bounds"));
}

// ---------------------------------------------------------------------------
// Cells

TEST_F(SheetTest, GetCellBounds)
{
    // The last row and last column are still valid; the pairs below go one past each limit and one
    // below zero.
    EXPECT_NO_THROW(cell(65535, 255));
    // Held in 16 and 8 bits, 65536 and 256 would both become 0, so the check must come before the
    // numbers are narrowed.
    for (auto [row, column] : {std::pair{0, 256}, std::pair{65536, 0}, std::pair{-1, 0}, std::pair{0, -1}}) {
        try {
            cell(row, column);
            ADD_FAILURE() << row << "," << column;
        } catch (const EXLSError &e) {
            EXPECT_EQ(e.ErrorCode(), EXLS_BADROWCOL);
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid row or column number."));
        }
    }
}

TEST_F(SheetTest, LookupsLeaveCountAndEarlierHandlesSafe)
{
    // Two lookups of an empty position give two separate objects, and the second does not make the
    // first unusable.
    std::shared_ptr<TCell> first = cell(0, 0);
    std::shared_ptr<TCell> second = cell(0, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(cells().Count(), 0);
    // The replaced temporary cell is whole and can still be written.
    EXPECT_TRUE(first->Value().IsEmpty());
    EXPECT_EQ(first->Row(), 0);
    // The first handle written takes the position. The second keeps the 2 for itself, stays
    // unstored and does not overwrite the 1.
    first->SetValue(1);
    EXPECT_EQ(cells().Count(), 1);
    // The position is taken now: the other handle keeps its own value.
    second->SetValue(2);
    EXPECT_EQ(cells().Count(), 1);
    EXPECT_FALSE(second->Stored());
    EXPECT_EQ(valueAt(0, 0), 1);
}

TEST_F(SheetTest, ClearedCellHandlesStaySafe)
{
    std::shared_ptr<TCell> c = cell(4, 4);
    c->SetValue(7);
    c->Clear();
    EXPECT_EQ(cells().Count(), 0);
    EXPECT_FALSE(c->Stored());
    // Clearing takes the cell off the sheet, but the handle still holds the value 7 it had.
    EXPECT_EQ(c->Value().AsInt64(), 7);
    // Writing to the handle again puts it back at its position.
    c->SetValue(8);
    EXPECT_EQ(valueAt(4, 4), 8);
    // A temporary cell is left alone by Clear.
    std::shared_ptr<TCell> temporary = cell(5, 5);
    temporary->Clear();
    EXPECT_EQ(cells().Count(), 1);
}

// Built without the fixture because it has to destroy the workbook and the sheet in the middle of
// the test while handles to their items live on.
TEST(SheetLifetime, HandlesOutliveTheirSheetAndWorkbook)
{
    auto wbk = std::make_unique<TWorkbook>();
    auto sheet = std::make_unique<TSheet>(wbk.get());
    std::shared_ptr<TCell> stored = sheet->Cells()->GetCell(0, 0);
    stored->SetValue(1);
    stored->SetFontBold(true);
    // This cell and the column below are temporary when the sheet goes, while the other cell and
    // the row are stored: both kinds must cope.
    std::shared_ptr<TCell> temporary = sheet->Cells()->GetCell(1, 1);
    std::shared_ptr<TRow> row = sheet->Rows()->GetRow(2);
    row->SetHeight(30);
    std::shared_ptr<TColumn> column = sheet->Columns()->GetColumn(3);
    // The sheet goes first, as it was built on the workbook. From here on the handles have neither
    // a sheet to be stored in nor tables to look formats up in.
    sheet.reset();
    wbk.reset();

    EXPECT_FALSE(stored->Stored());
    EXPECT_FALSE(row->Stored());
    stored->SetValue(2);
    EXPECT_EQ(stored->ValueAsString(), QStringLiteral("2"));
    // Values can still be changed, but a format change has no effect: without the workbook's
    // tables there is nowhere to enter a new font.
    stored->SetFontItalic(true);
    EXPECT_FALSE(stored->FontItalic());
    stored->Clear();
    temporary->SetFillPattern(xlPatternSolid);
    // With a live workbook an index past the format list throws; a handle without one ignores the
    // call.
    temporary->SetFormatStringIndex(99);
    temporary->SetHyperlink(QStringLiteral("http://x"));
    EXPECT_EQ(temporary->Hyperlink(), QStringLiteral("http://x"));
    row->SetFontBold(true);
    row->Clear();
    row->SetHidden(true);
    // Sizes are kept in the item itself, so they can still be set and read.
    column->SetWidthPx(100);
    EXPECT_EQ(column->WidthPx(), 100);
}

TEST_F(SheetTest, ValueKindsAndStoring)
{
    put(0, 0, 5);
    EXPECT_EQ(cells().Count(), 1);
    // A null value does not store the cell, while an empty value in the next step does. The two
    // are not the same thing here.
    cell(0, 1)->SetValue(TCellValue::Null());
    EXPECT_EQ(cells().Count(), 1);
    cell(0, 2)->SetValue(TCellValue());
    EXPECT_EQ(cells().Count(), 2);

    // The casts choose the constructor, so each entry carries a different kind of value.
    const TCellValue accepted[] = {
        TCellValue(short(1)), TCellValue(1.5f), TCellValue(2.5), TCellValue::FromCurrency(1.25),
        TCellValue::FromDate(45000.5), TCellValue::FromOleStr(QStringLiteral("ole")), TCellValue(true),
        TCellValue((signed char)-3), TCellValue((unsigned char)3), TCellValue((unsigned short)4), TCellValue(5u),
        TCellValue(int64_t(1) << 40), TCellValue(QByteArray("ansi")), TCellValue(QStringLiteral("wide")),
    };
    for (const TCellValue &value : accepted) {
        // All values go to one cell in turn, so each also replaces a value of another kind. The
        // kind must come back as it was given, not widened to a common number type.
        std::shared_ptr<TCell> c = cell(1, 0);
        EXPECT_NO_THROW(c->SetValue(value)) << value.VarType();
        EXPECT_EQ(c->Value(), value) << value.VarType();
        EXPECT_EQ(c->Value().VarType(), value.VarType());
    }
}

TEST_F(SheetTest, RefusedValuesChangeNothing)
{
    std::shared_ptr<TCell> c = cell(0, 0);
    c->SetValue(9);
    // The format is remembered because a refused value must leave it alone too, not just the 9 in
    // the cell.
    const int32_t format = c->XFTableIndex();
    // Arrays, objects, a bare error type and an unsigned 64-bit number are refused. So are texts
    // of 65536 characters, one over the limit, in each of the three text forms.
    const TCellValue refused[] = {
        TCellValue::Opaque(varArray | varVariant), TCellValue::Opaque(varDispatch), TCellValue::Opaque(varUnknown),
        TCellValue::Opaque(varError), TCellValue(uint64_t(1)),
        TCellValue(QString(65536, QLatin1Char('x'))), TCellValue(QByteArray(65536, 'x')),
        TCellValue::FromOleStr(QString(65536, QLatin1Char('x'))),
    };
    for (const TCellValue &value : refused) {
        try {
            c->SetValue(value);
            ADD_FAILURE() << value.VarType();
        } catch (const EXLSError &e) {
            EXPECT_EQ(e.ErrorCode(), EXLS_BADCELLVALUE);
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid cell value or type."));
        }
        EXPECT_EQ(c->Value().AsInt64(), 9);
        EXPECT_EQ(c->XFTableIndex(), format);
    }
    // A refused date does not set the date format either.
    std::shared_ptr<TCell> fresh = cell(3, 3);
    // The type carries the date flag together with the array flag, so the value must be refused
    // before the step that gives dates their format.
    EXPECT_THROW(fresh->SetValue(TCellValue::Opaque(varArray | varDate)), EXLSError);
    EXPECT_EQ(fresh->FormatStringIndex(), 0);

    // 65535 characters is the longest text taken: the limit itself is allowed.
    EXPECT_NO_THROW(c->SetValue(QString(65535, QLatin1Char('x'))));
    EXPECT_EQ(c->Value().TextLength(), 65535);
}

TEST_F(SheetTest, DatesTakeTheDateFormat)
{
    std::shared_ptr<TCell> c = cell(0, 0);
    // The cell still has format 0, so the date brings format 13 with it; otherwise it would show
    // as the bare number 45306.
    c->SetValue(TCellValue::FromDate(45306));
    EXPECT_EQ(c->FormatStringIndex(), 13);
    EXPECT_TRUE(c->Stored());
    // Format 0 is chosen on purpose after the first date. A second date must respect that: the
    // format is set when a cell becomes a date, not at each date written.
    c->SetFormatStringIndex(0);
    c->SetValue(TCellValue::FromDate(45307));  // already a date
    EXPECT_EQ(c->FormatStringIndex(), 0);

    std::shared_ptr<TCell> formatted = cell(1, 0);
    // A number format chosen before the date arrives is not replaced.
    formatted->SetFormatStringIndex(2);
    formatted->SetValue(TCellValue::FromDate(45306));
    EXPECT_EQ(formatted->FormatStringIndex(), 2);
}

TEST_F(SheetTest, ValueAsTextUnderTheNumberFormat)
{
    put(0, 0, 42);
    EXPECT_EQ(cell(0, 0)->ValueAsString(), QStringLiteral("42"));
    put(0, 1, QStringLiteral("text"));
    EXPECT_EQ(cell(0, 1)->ValueAsString(), QStringLiteral("text"));
    // A cell without a value reads as an empty text, and reading it stores nothing.
    EXPECT_EQ(cell(0, 2)->ValueAsString(), QString());

    // A date is handed on as a date: its built-in format shows it as the
    // number-format routines show a date, and a user format shows its time.
    std::shared_ptr<TCell> date = cell(1, 0);
    // The whole part counts days and the fraction is a part of the day, so 0.25 is six hours.
    date->SetValue(TCellValue::FromDate(45306.25));  // 2024-01-15 06:00
    const TNumberFormat format = wbk.FormatStrings()->Formats(date->FormatStringIndex());
    // UTC keeps the machine's time zone from shifting the expected hour.
    const QDateTime expected(QDate(2024, 1, 15), QTime(6, 0), Qt::UTC);
    // The expected text comes from the same formatting routine, so this checks that the value is
    // handed on as a date and not how a date looks.
    EXPECT_EQ(date->ValueAsString(), FormatCellValueAsText(QVariant(expected), format.ifmt, QString()));
    date->SetFormatStringIndex(wbk.FormatStrings()->AddFormat(QStringLiteral("yyyy-mm-dd hh:mm")));
    EXPECT_EQ(date->ValueAsString(), QStringLiteral("2024-01-15 06:00"));

    // A user format is used whatever the workbook's state.
    std::shared_ptr<TCell> user = cell(2, 0);
    // Three decimals are asked for, so 1.5 shows as 1.500.
    user->SetFormatStringIndex(wbk.FormatStrings()->AddFormat(QStringLiteral("0.000")));
    user->SetValue(1.5);
    EXPECT_EQ(user->ValueAsString(), QStringLiteral("1.500"));
}

// An error value reads as the sheet shows it, under any number format; a
// bare value of the error type and a byte that is no error code read as
// nothing.
TEST_F(SheetTest, ErrorValuesReadAsTheirText)
{
    const struct {
        uint8_t code;
        const char *text;
    } cases[] = {{0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
                 {0x1D, "#NAME?"}, {0x24, "#NUM!"},  {0x2A, "#N/A"}};
    // The format is added once, before the loop, and shared by all cases.
    const auto percent = wbk.FormatStrings()->AddFormat(QStringLiteral("0.00%"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The value is checked by itself first, so a failure tells whether the fault lies in the
        // value or in the cell that shows it.
        EXPECT_EQ(TCellValue::FromError(c.code).ToQVariant(), QVariant(QString::fromLatin1(c.text)));
        put(0, 0, TCellValue::FromError(c.code));
        EXPECT_EQ(cell(0, 0)->ValueAsString(), QString::fromLatin1(c.text));
        // A number format has nothing to work on in an error value, so the text must stay as it is
        // and not become a percentage.
        cell(0, 0)->SetFormatStringIndex(percent);
        EXPECT_EQ(cell(0, 0)->ValueAsString(), QString::fromLatin1(c.text));
        // Back to format 0, so that the next code is again read first without a percent format.
        cell(0, 0)->SetFormatStringIndex(0);
    }
    EXPECT_FALSE(TCellValue::FromError(0x99).ToQVariant().isValid());
    EXPECT_FALSE(TCellValue::Opaque(varError).ToQVariant().isValid());
    // A cell accepts an error value with an unknown code; it just has no text to show.
    put(1, 0, TCellValue::FromError(0x99));
    EXPECT_EQ(cell(1, 0)->ValueAsString(), QString());
}

TEST_F(SheetTest, FormulaHyperlinkAndRichFormatTags)
{
    std::shared_ptr<TCell> c = cell(0, 0);
    // A formula is worth keeping by itself, so the cell is stored without having a value.
    c->SetFormula("SUM(A2:A3)");
    EXPECT_TRUE(c->Stored());
    EXPECT_EQ(c->Formula(), QByteArray("SUM(A2:A3)"));
    c->SetRichFormat("1-2(style:b);");
    EXPECT_EQ(c->RichFormat(), QByteArray("1-2(style:b);"));
    // Formula and rich format are held apart: emptying one leaves the other.
    c->SetFormula(QByteArray());
    EXPECT_EQ(c->Formula(), QByteArray());
    EXPECT_EQ(c->RichFormat(), QByteArray("1-2(style:b);"));

    std::shared_ptr<TCell> link = cell(1, 0);
    EXPECT_EQ(link->HyperlinkType(), hltAuto);
    // The kind of link is no content without a link, so the handle remembers it but the cell is
    // not stored yet.
    link->SetHyperlinkType(hltFile);
    EXPECT_FALSE(link->Stored());
    EXPECT_EQ(link->HyperlinkType(), hltFile);
    // On an empty cell the link also becomes the value, and colour 5 and an underline are set so
    // that it looks like a link. The accented letter must survive in both places.
    link->SetHyperlink(QStringLiteral("http://example.org/\u00e9"));
    EXPECT_TRUE(link->Stored());
    EXPECT_EQ(link->Hyperlink(), QStringLiteral("http://example.org/\u00e9"));
    EXPECT_EQ(link->Value().AsString(), QStringLiteral("http://example.org/\u00e9"));
    EXPECT_EQ(link->FontColorIndex(), 5);
    EXPECT_TRUE(link->FontUnderline());
    // The same link again changes nothing, and a value is not replaced.
    link->SetFontUnderline(false);
    link->SetHyperlink(QStringLiteral("http://example.org/\u00e9"));
    EXPECT_FALSE(link->FontUnderline());
    put(2, 0, 3);
    // The cell already holds 3, so the link is added beside the value and its address is not
    // written over it.
    cell(2, 0)->SetHyperlink(QStringLiteral("Sheet1!A1"));
    EXPECT_EQ(valueAt(2, 0), 3);
}

TEST_F(SheetTest, NewCellsTakeTheirRowAndColumnFormats)
{
    // Row 3 is bold and column 2 is filled, so the cell where they cross has to combine two
    // formats, while the other cells take one each.
    sheet.Rows()->GetRow(3)->SetFontBold(true);
    std::shared_ptr<TColumn> column = sheet.Columns()->GetColumn(2);
    column->SetFillPattern(xlPatternSolid);
    column->SetFillPatternBGColorIndex(6);  // yellow

    std::shared_ptr<TCell> both = cell(3, 2);
    EXPECT_TRUE(both->FontBold());
    EXPECT_EQ(both->FillPattern(), xlPatternSolid);
    EXPECT_EQ(both->FillPatternBGColorIndex(), 6);
    EXPECT_EQ(cells().Count(), 0);  // taking formats stores nothing

    std::shared_ptr<TCell> rowOnly = cell(3, 7);
    EXPECT_TRUE(rowOnly->FontBold());
    // With a row format alone the cell uses the row's own table entry, so no new one is made.
    EXPECT_EQ(rowOnly->XFTableIndex(), sheet.Rows()->FindRow(3)->XFTableIndex());
    std::shared_ptr<TCell> columnOnly = cell(8, 2);
    EXPECT_FALSE(columnOnly->FontBold());
    EXPECT_EQ(columnOnly->FillPatternBGColorIndex(), 6);

    // While a workbook is being read, cells bring their own formats from the file, so new ones
    // start from the default and take nothing from row or column.
    wbk.SetProcessingState(psReading);
    EXPECT_EQ(cell(3, 2)->XFTableIndex(), wbk.XFTable()->DefaultIndex());
}

TEST_F(SheetTest, CopyAndMoveCellsRange)
{
    for (int row = 0; row < 3; ++row)
        put(row, 0, row + 1);
    // The arguments are first and last row, first and last column, then the target row and column.
    // A1:A3 hold 1, 2, 3 and go one row down over themselves. A plain copy from the top would
    // spread the 1 over every row; the right result is 1, 1, 2, 3.
    cells().CopyCellsRange(0, 2, 0, 0, 1, 0);
    EXPECT_EQ(valueAt(0, 0), 1);
    EXPECT_EQ(valueAt(1, 0), 1);
    EXPECT_EQ(valueAt(2, 0), 2);
    EXPECT_EQ(valueAt(3, 0), 3);

    // A second sheet on the same workbook gives the move the same starting cells, untouched by the
    // copy above.
    TSheet other(&wbk);
    for (int row = 0; row < 3; ++row)
        other.Cells()->GetCell(row, 0)->SetValue(row + 1);
    other.Cells()->MoveCellsRange(0, 2, 0, 0, 1, 0);
    // Unlike a copy, a move leaves the first source row empty, so there are still three cells.
    EXPECT_FALSE(other.Cells()->FindCell(0, 0));
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(other.Cells()->FindCell(row, 0)->Value().AsInt64(), row);
    EXPECT_EQ(other.Cells()->Count(), 3);
}

TEST_F(SheetTest, CopyUpwardsReadsBeforeItOverwrites)
{
    put(1, 0, 2);
    put(2, 0, 3);
    // Here the overlap lies the other way: working from the bottom would overwrite the 2 in row 1
    // before it was read. Rows 1 and 2 go to 0 and 1, giving 2, 3, 3.
    cells().CopyCellsRange(1, 2, 0, 0, 0, 0);
    EXPECT_EQ(valueAt(0, 0), 2);
    EXPECT_EQ(valueAt(1, 0), 3);
    EXPECT_EQ(valueAt(2, 0), 3);
}

TEST_F(SheetTest, MoveOntoAStoredCellLeavesOneCell)
{
    put(0, 0, 1);
    put(0, 1, 2);
    // The cell at the target is removed to make room. If it stayed, two cells would claim one
    // position.
    cells().MoveCellsRange(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(cells().Count(), 1);
    EXPECT_EQ(valueAt(0, 1), 1);
    // The moved cell is filed at its new position.
    EXPECT_EQ(cells().GetCell(0, 1)->Value().AsInt64(), 1);
}

TEST_F(SheetTest, TargetsOffTheSheetAreDroppedNeverWrapped)
{
    put(65535, 255, 1);
    put(65534, 0, 2);
    // The block goes one row down and one column right. The cell at 65534, 0 lands on 65535, 1,
    // while the one at 65535, 255 would need row 65536 and column 256 and is dropped.
    cells().MoveCellsRange(65534, 65535, 0, 255, 65535, 1);
    EXPECT_EQ(cells().Count(), 1);
    EXPECT_EQ(valueAt(65535, 1), 2);
    // Column 1 would land on column 256. Held in 8 bits that would be column 0, which the last
    // line shows to be empty.
    cells().CopyCellsRange(65535, 65535, 0, 255, 65535, 255);
    EXPECT_EQ(cells().Count(), 1);
    EXPECT_FALSE(cells().FindCell(65535, 0));
}

TEST_F(SheetTest, ClearAndRefileCells)
{
    put(0, 0, 1);
    put(10, 10, 2);
    put(65535, 255, 3);
    cells().ClearCellsRange(0, 9, 0, 255);
    EXPECT_EQ(cells().Count(), 2);
    // Cells are named by index here. The clear above removed the cell that came first, so index 0
    // is now the one holding 2.
    cells().SetCellRowCol(0, 20, 20);
    EXPECT_EQ(valueAt(20, 20), 2);
    // The old position must be given up as well, or the cell would be found in two places.
    EXPECT_FALSE(cells().FindCell(10, 10));
    cells().ClearCellsRange(0, 65535, 0, 255);
    EXPECT_EQ(cells().Count(), 0);
}

// Cells filed in rising columns row by row, in other orders, with gaps, with
// two cells at one position, then moved and deleted: every position gives
// the cell filed there first, and no other.
TEST_F(SheetTest, CellsAreFoundWhateverOrderTheyWereFiled)
{
    using TPositions = std::vector<std::pair<int, int>>;
    struct TCase {
        const char *name;
        TPositions filed;
        bool straight;  // filed as a reader files plain values, not through handles
    };
    const TCase cases[] = {
        {"rows in rising columns", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}, true},
        {"columns with gaps", {{3, 1}, {3, 4}, {3, 9}, {3, 200}, {4, 0}}, true},
        {"falling columns", {{2, 5}, {2, 3}, {2, 4}, {2, 0}}, true},
        {"rows interleaved", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}, true},
        {"a row taken up again later", {{5, 0}, {5, 1}, {6, 0}, {5, 2}, {5, 3}}, true},
        {"through handles", {{7, 2}, {7, 0}, {7, 1}, {8, 255}, {7, 3}}, false},
        {"a position filed twice", {{9, 0}, {9, 1}, {9, 1}, {9, 2}}, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a workbook of its own, so the order of filing in one cannot help or
        // hinder the next.
        TWorkbook book;
        TSheet s(&book);
        TCells &table = *s.Cells();
        std::map<std::pair<int, int>, int64_t> expected;
        // Every filing gets a new number, the refused ones too, so a second value that slipped
        // into a held position would be seen.
        int64_t next = 100;
        for (const auto &[row, column] : c.filed) {
            const int64_t value = next++;
            bool filed = false;
            // Filing straight tells by its result whether the value was taken; the way through a
            // handle returns nothing.
            if (c.straight)
                filed = table.FileReadValue(row, column, TCellValue(value), 0);
            else
                table.GetCell(row, column)->SetValue(TCellValue(value));
            // In the case with a position filed twice, 9, 1 first gets 101. The 102 that follows
            // is refused, and 101 must be what is found.
            if (!expected.count({row, column})) {
                expected[{row, column}] = value;
                if (c.straight) {
                    EXPECT_TRUE(filed) << row << "," << column;
                }
            } else {
                EXPECT_FALSE(filed) << "a held position took a second value";
            }
        }
        const auto check = [&](const char *AWhen) {
            SCOPED_TRACE(AWhen);
            EXPECT_EQ(table.Count(), int(expected.size()));
            // The grid covers filled and empty positions alike, with 199 and 201 on either side of
            // the filled column 200. Row 10 is there because a cell of row 9 may be moved one row
            // down.
            for (int row = 0; row <= 10; ++row)
                for (int column : {0, 1, 2, 3, 4, 5, 9, 199, 200, 201, 255}) {
                    const auto cell = table.FindCell(row, column);
                    const auto want = expected.find({row, column});
                    if (want == expected.end()) {
                        EXPECT_FALSE(cell) << row << "," << column;
                        // An empty position has no cell to read, so the checks that follow are
                        // skipped for it.
                        continue;
                    }
                    ASSERT_TRUE(cell) << row << "," << column;
                    EXPECT_EQ(cell->Value().AsInt64(), want->second) << row << "," << column;
                    EXPECT_EQ(cell->Row(), row);
                    EXPECT_EQ(cell->Col(), column);
                }
        };
        check("as filed");

        // The first cell filed goes to a free position further on in its row
        // and the one after it to the row below: the positions they leave are
        // empty, the new ones found.
        const auto first = c.filed.front();
        const auto moved = table.FindCell(first.first, first.second);
        ASSERT_TRUE(moved);
        // Moving works by index, so the index is asked for just before the move, with no deletion
        // in between that could shift it.
        const int32_t movedIndex = table.IndexOfItem(moved.get());
        const int64_t movedValue = moved->Value().AsInt64();
        table.SetCellRowCol(movedIndex, uint16_t(first.first), 254);
        expected.erase(first);
        expected[{first.first, 254}] = movedValue;
        check("after a move within its row");
        // The handle taken before the move follows its cell to the new column.
        EXPECT_EQ(moved->Col(), 254);

        // The position is read from the item itself, since the test does not rely on which cell
        // stands at index 1 by now.
        const auto second = table.GetItemByIndex(1);
        const auto from = std::pair{int(second->Row()), int(second->Col())};
        const int64_t secondValue = second->Value().AsInt64();
        table.SetCellRowCol(1, uint16_t(from.first + 1), 253);
        expected.erase(from);
        expected[{from.first + 1, 253}] = secondValue;
        check("after a move to the row below");

        // Deleting renumbers the entries after it.
        const auto gone = table.FindCell(first.first, 254);
        ASSERT_TRUE(gone);
        // The call takes a plain pointer; the shared handle keeps the object alive while the table
        // lets go of it.
        table.DeleteCell(gone.get());
        expected.erase({first.first, 254});
        check("after a delete");
    }
}

// Cells given one text object, or equal texts, share one; texts come and go
// in numbers that make their finding table grow and reuse the places of
// texts let go; a text that reads part of another's characters in place is
// a text of its own, and an empty text is not a null one. Every cell reads
// its own text throughout.
TEST_F(SheetTest, SharedAndDistinctTextsStayRightAsCellsComeAndGo)
{
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "UTF-16 texts" : "8-bit texts");
        TWorkbook book;
        TSheet s(&book);
        TCells &table = *s.Cells();
        const auto textOf = [](int AId) { return QStringLiteral("text %1").arg(AId); };
        // The same test runs on both text forms. All its texts are plain ASCII, so they survive
        // the conversion to 8 bits and can be compared as wide texts.
        const auto valueOf = [&](const QString &AText) {
            return wide ? TCellValue(AText) : TCellValue(AText.toLatin1());
        };
        // 40 texts shared by 25 cells each, row by row, and 1000 texts of
        // one cell each in the columns beside them.
        std::vector<TCellValue> shared;
        // These values live in the vector for the whole test, so cells filed from one of them
        // really get the same text object.
        for (int id = 0; id < 40; ++id)
            shared.push_back(valueOf(textOf(id)));
        std::map<std::pair<int, int>, QString> expected;
        for (int row = 0; row < 1000; ++row) {
            const int id = row % 40;
            ASSERT_TRUE(table.FileReadValue(row, 0, shared[size_t(id)], 0));
            expected[{row, 0}] = textOf(id);
            // Numbers from 1000 on cannot meet the shared ones from 0 to 39, nor those from 5000
            // on used later.
            ASSERT_TRUE(table.FileReadValue(row, 1, valueOf(textOf(1000 + row)), 0));
            expected[{row, 1}] = textOf(1000 + row);
        }
        const auto check = [&](const char *AWhen) {
            SCOPED_TRACE(AWhen);
            ASSERT_EQ(table.Count(), int(expected.size()));
            for (const auto &[at, text] : expected) {
                const auto cell = table.FindCell(at.first, at.second);
                ASSERT_TRUE(cell) << at.first << "," << at.second;
                EXPECT_EQ(cell->Value().AsString(), text) << at.first << "," << at.second;
            }
        };
        check("as filed");

        // Half the cells of each kind go, and new texts take their places.
        table.ClearCellsRange(0, 499, 0, 1);
        for (int row = 0; row < 500; ++row) {
            expected.erase({row, 0});
            expected.erase({row, 1});
        }
        check("after half were cleared");
        for (int row = 0; row < 500; ++row) {
            // One column is refilled through handles and the other by filing straight, so both
            // ways meet the places that were freed.
            table.GetCell(row, 1)->SetValue(valueOf(textOf(5000 + row)));
            expected[{row, 1}] = textOf(5000 + row);
            ASSERT_TRUE(table.FileReadValue(row, 0, shared[size_t(row % 40)], 0));
            expected[{row, 0}] = textOf(row % 40);
        }
        check("after new texts were filed");

        // A text that reads the first half of a filed text's data in place.
        const QString whole = QStringLiteral("abcdef");
        // Held in a named variable because the shortened text below reads its characters in place
        // and needs them to stay alive.
        const QByteArray wholeAnsi = whole.toLatin1();
        ASSERT_TRUE(table.FileReadValue(2000, 0, wide ? TCellValue(whole) : TCellValue(wholeAnsi), 0));
        expected[{2000, 0}] = whole;
        // The address is that of the whole text and the length is 3. A table that recognised texts
        // by address alone would give abcdef where abc belongs.
        const TCellValue cut = wide ? TCellValue(QString::fromRawData(whole.constData(), 3))
                                    : TCellValue(QByteArray::fromRawData(wholeAnsi.constData(), 3));
        ASSERT_TRUE(table.FileReadValue(2000, 1, cut, 0));
        expected[{2000, 1}] = QStringLiteral("abc");
        check("after texts of one address and two lengths");

        // Equal texts made apart, an empty one and a null one.
        for (int row = 2001; row < 2011; ++row) {
            // The text is built anew in each round, so only its characters can show that it equals
            // text 7.
            ASSERT_TRUE(table.FileReadValue(row, 0, valueOf(textOf(7)), 0));
            expected[{row, 0}] = textOf(7);
        }
        const TCellValue empty = wide ? TCellValue(QString(QLatin1String(""))) : TCellValue(QByteArray(""));
        const TCellValue null = wide ? TCellValue(QString()) : TCellValue(QByteArray());
        ASSERT_TRUE(table.FileReadValue(2020, 0, empty, 0));
        ASSERT_TRUE(table.FileReadValue(2020, 1, null, 0));
        // A null and an empty QString compare as equal, so check() cannot tell these two cells
        // apart. The null state is therefore tested separately below.
        expected[{2020, 0}] = QString();
        expected[{2020, 1}] = QString();
        check("after equal texts made apart");
        const auto textIsNull = [&](int ACol) {
            const TCellValue value = table.FindCell(2020, ACol)->Value();
            return wide ? value.AsString().isNull() : value.AnsiText().isNull();
        };
        EXPECT_FALSE(textIsNull(0));
        EXPECT_TRUE(textIsNull(1));
    }
}

// A handle let go writes back what was changed through it, and a handle let
// go unchanged leaves the cell as it was, for every form a value is held in.
// A remembered place of a text serves the cells given the same text object;
// once the text there is gone, or another object comes, the cell is filed
// by its text as any other, and every cell reads its own text.
TEST_F(SheetTest, RememberedTextPlacesServeOnlyTheirOwnText)
{
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "UTF-16 texts" : "8-bit texts");
        TWorkbook book;
        TSheet s(&book);
        TCells &table = *s.Cells();
        const auto valueOf = [&](const char *AText) {
            return wide ? TCellValue(QString::fromLatin1(AText)) : TCellValue(QByteArray(AText));
        };
        const TCellValue first = valueOf("first");
        const TCellValue second = valueOf("second");
        // The place starts as none and is passed by reference, so that the first filing can fill
        // it in for the calls after it.
        uint32_t place = TCells::kNoTextSlot;
        ASSERT_TRUE(table.FileReadValue(0, 0, first, 0, place));
        EXPECT_NE(place, TCells::kNoTextSlot);
        ASSERT_TRUE(table.FileReadValue(0, 1, first, 0, place));
        // Another object with the remembered place: filed by its own text.
        ASSERT_TRUE(table.FileReadValue(0, 2, second, 0, place));
        // Every cell of the first text gone: the place may be taken by
        // another text, and the first text is filed again by its characters.
        table.ClearCellsRange(0, 0, 0, 1);
        // "third" has to be filed before "first" comes back, so that it gets the chance to take
        // the freed place the variable still points to.
        ASSERT_TRUE(table.FileReadValue(1, 0, valueOf("third"), 0));
        ASSERT_TRUE(table.FileReadValue(1, 1, first, 0, place));
        ASSERT_TRUE(table.FileReadValue(1, 2, first, 0, place));
        // A value that is not a text leaves the place as it is.
        const uint32_t kept = place;
        ASSERT_TRUE(table.FileReadValue(1, 3, TCellValue(2.5), 0, place));
        EXPECT_EQ(place, kept);
        const std::vector<std::tuple<int, int, QString>> expected = {
            {0, 2, QStringLiteral("second")}, {1, 0, QStringLiteral("third")},
            {1, 1, QStringLiteral("first")},  {1, 2, QStringLiteral("first")}};
        // Three cells were filed in row 0 and two of them cleared; with the four in row 1 that
        // makes 5.
        EXPECT_EQ(table.Count(), 5);
        for (const auto &[row, column, text] : expected) {
            const auto cell = table.FindCell(row, column);
            ASSERT_TRUE(cell) << row << "," << column;
            EXPECT_EQ(cell->Value().AsString(), text) << row << "," << column;
            EXPECT_EQ(cell->Value().VarType(), wide ? varUString : varString);
        }
        EXPECT_EQ(table.FindCell(1, 3)->Value().AsDouble(), 2.5);
    }
}

// Each handle is a passing object, so what is changed through it has to reach the table when it is
// let go. The cases go through whole numbers, fractions, wide and 8-bit texts, formats and
// formulas, each changed or left alone.
TEST_F(SheetTest, HandlesLetGoKeepWhatChangedThroughThem)
{
    struct TCase {
        const char *name;
        TCellValue start;
        // Null stands for the case where a formula is put in first and then left alone.
        std::function<void(TCell &)> change;
        std::function<void(const TCell &)> expect;
    };
    // The lambdas hold this by reference, so it has to be declared before the cases and outlive
    // them.
    const QString text = QStringLiteral("some text");
    const TCase cases[] = {
        {"whole number left alone", TCellValue(int64_t(41)), [](TCell &) {},
         [](const TCell &c) { EXPECT_EQ(c.Value().AsInt64(), 41); }},
        {"whole number changed", TCellValue(int64_t(41)), [](TCell &c) { c.SetValue(TCellValue(int64_t(42))); },
         [](const TCell &c) { EXPECT_EQ(c.Value().AsInt64(), 42); }},
        {"number left alone", TCellValue(2.5), [](TCell &) {},
         [](const TCell &c) { EXPECT_EQ(c.Value().AsDouble(), 2.5); }},
        {"number to zero", TCellValue(2.5), [](TCell &c) { c.SetValue(TCellValue(0.0)); },
         [](const TCell &c) {
             EXPECT_EQ(c.Value().AsDouble(), 0.0);
             // Zero must stay a stored number and not turn into an empty value.
             EXPECT_EQ(c.Value().VarType(), varDouble);
         }},
        {"number to text", TCellValue(2.5), [&](TCell &c) { c.SetValue(TCellValue(text)); },
         [&](const TCell &c) { EXPECT_EQ(c.Value().AsString(), text); }},
        {"text left alone", TCellValue(text), [](TCell &) {},
         [&](const TCell &c) { EXPECT_EQ(c.Value().AsString(), text); }},
        {"text to another", TCellValue(text), [](TCell &c) { c.SetValue(TCellValue(QStringLiteral("other"))); },
         [](const TCell &c) { EXPECT_EQ(c.Value().AsString(), QStringLiteral("other")); }},
        {"text to 8-bit text", TCellValue(text), [](TCell &c) { c.SetValue(TCellValue(QByteArray("ansi"))); },
         [](const TCell &c) {
             EXPECT_EQ(c.Value().AnsiText(), QByteArray("ansi"));
             EXPECT_EQ(c.Value().VarType(), varString);
         }},
        {"format changed", TCellValue(2.5), [](TCell &c) { c.SetFontBold(true); },
         [](const TCell &c) {
             EXPECT_TRUE(c.FontBold());
             EXPECT_EQ(c.Value().AsDouble(), 2.5);
         }},
        {"formula added", TCellValue(2.5), [](TCell &c) { c.SetFormula("=1+1"); },
         [](const TCell &c) {
             EXPECT_EQ(c.Formula(), QByteArray("=1+1"));
             EXPECT_EQ(c.Value().AsDouble(), 2.5);
         }},
        {"formula left alone", TCellValue(2.5), nullptr,
         [](const TCell &c) { EXPECT_EQ(c.Formula(), QByteArray("=2*3")); }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TWorkbook book;
        TSheet s(&book);
        TCells &table = *s.Cells();
        ASSERT_TRUE(table.FileReadValue(3, 4, c.start, 0));
        // A neighbour in the same row shows whether writing back one cell disturbs the next.
        ASSERT_TRUE(table.FileReadValue(3, 5, TCellValue(int64_t(7)), 0));
        // Filing takes a value and no formula, so this case adds its formula through a handle
        // before the loop below opens new ones.
        if (!c.change)
            table.FindCell(3, 4)->SetFormula("=2*3");
        else
            c.change(*table.FindCell(3, 4));
        // Twice: a second handle of the unchanged cell changes nothing more.
        for (int round = 0; round < 2; ++round) {
            const auto again = table.FindCell(3, 4);
            ASSERT_TRUE(again);
            c.expect(*again);
        }
        EXPECT_EQ(table.FindCell(3, 5)->Value().AsInt64(), 7);
        EXPECT_EQ(table.Count(), 2);
    }
}

TEST_F(SheetTest, CopiedBlocksTakeMergedRangesAlong)
{
    TRange *merged = sheet.Ranges()->AddFromA1Ref("A1:B1");
    merged->MergeCells();
    put(0, 0, 1);
    // A1:B1 goes to row 5. The range gets a second rectangle for the copy, so the original and the
    // copy are one range with two parts.
    cells().CopyCellsRange(0, 0, 0, 1, 5, 0);
    ASSERT_EQ(merged->RectsCount(), 2);
    TRangeRect rect;
    merged->GetRect(1, rect);
    EXPECT_EQ(rect.RowFrom, 5);
    EXPECT_EQ(rect.ColumnTo, 1);
    // B1 never had a value, yet its copy must be there and be marked as merged.
    EXPECT_TRUE(cells().FindCell(5, 1)->Merged());
    EXPECT_EQ(valueAt(5, 0), 1);
}

// ---------------------------------------------------------------------------
// Ranges

TEST_F(SheetTest, RangeValuesOnPlainAndMergedRanges)
{
    TRange *range = sheet.Ranges()->AddFromA1Ref("A1:B2");
    range->SetValue(5);
    EXPECT_EQ(cells().Count(), 4);
    for (auto [row, column] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}})
        EXPECT_EQ(valueAt(row, column), 5);

    TSheet other(&wbk);
    TRange *mergedRange = other.Ranges()->AddFromA1Ref("A1:B2");
    // B2 gets its value before the merge, to show that merging hides what the other cells hold and
    // does not delete it.
    other.Cells()->GetCell(1, 1)->SetValue(9);
    mergedRange->MergeCells();
    EXPECT_TRUE(mergedRange->Merged());
    EXPECT_EQ(other.Cells()->FindCell(1, 1)->Value().AsInt64(), 9);
    for (auto [row, column] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}})
        EXPECT_TRUE(other.Cells()->FindCell(row, column)->Merged());
    // On a merged range the value goes to the top left cell alone: B1 stays empty and B2 keeps its
    // 9. The plain range above wrote 5 to all four.
    mergedRange->SetValue(5);
    EXPECT_EQ(other.Cells()->FindCell(0, 0)->Value().AsInt64(), 5);
    EXPECT_EQ(other.Cells()->FindCell(0, 1)->Value().VarType(), varEmpty);
    EXPECT_EQ(other.Cells()->FindCell(1, 1)->Value().AsInt64(), 9);

    mergedRange->UnMergeCells();
    EXPECT_FALSE(other.Cells()->FindCell(0, 0)->Merged());
}

// Merging and unmerging change the merge flag alone: cells of different
// formats keep their own, and cells of one format share one again.
TEST_F(SheetTest, MergingKeepsEachCellsOwnFormat)
{
    // A1 and A2 wrap, B2 is centred and B1 has no format: three different formats in a range of
    // four cells.
    cells().GetCell(0, 0)->SetWrap(true);
    cells().GetCell(1, 0)->SetWrap(true);
    cells().GetCell(1, 1)->SetHAlign(xlHAlignCenter);
    TRange *range = sheet.Ranges()->AddFromA1Ref("A1:B2");
    // The order matters, because the second round takes the merge off the range that the first one
    // merged.
    for (const bool merged : {true, false}) {
        SCOPED_TRACE(merged ? "merged" : "unmerged");
        if (merged)
            range->MergeCells();
        else
            range->UnMergeCells();
        // Looked up anew after each step and used without a check: merging has stored B1 as well,
        // although nothing was set on it.
        const auto at = [this](int row, int column) { return cells().FindCell(row, column); };
        for (auto [row, column] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}})
            EXPECT_EQ(at(row, column)->Merged(), merged) << row << column;
        EXPECT_TRUE(at(0, 0)->Wrap());
        EXPECT_TRUE(at(1, 0)->Wrap());
        EXPECT_FALSE(at(0, 1)->Wrap());
        EXPECT_EQ(at(1, 1)->HAlign(), xlHAlignCenter);
        EXPECT_EQ(at(0, 1)->HAlign(), xlHAlignGeneral);
        // The two wrapping cells must meet again in one entry after each step, while the other two
        // stay apart. Giving the whole range one format would fail here.
        EXPECT_EQ(at(0, 0)->XFTableIndex(), at(1, 0)->XFTableIndex());
        EXPECT_NE(at(0, 0)->XFTableIndex(), at(0, 1)->XFTableIndex());
        EXPECT_NE(at(1, 1)->XFTableIndex(), at(0, 1)->XFTableIndex());
    }
}

TEST_F(SheetTest, BordersOutlineAndEdge)
{
    TRange *range = sheet.Ranges()->AddFromA1Ref("A1:C3");
    range->BordersOutline(5, bsThin);
    // Writes a letter for each edge that is thin and has colour 5, in the order top, bottom, left,
    // right. A position without a cell gives "none", which differs from a stored cell without
    // borders.
    auto edges = [this](int row, int column) {
        const std::shared_ptr<TCell> c = cells().FindCell(row, column);
        QString s;
        if (!c)
            return QStringLiteral("none");
        for (auto [edge, letter] : {std::pair{xlBorderTop, 'T'}, std::pair{xlBorderBottom, 'B'},
                                    std::pair{xlBorderLeft, 'L'}, std::pair{xlBorderRight, 'R'}}) {
            if (c->BorderStyle(edge) == bsThin && c->BorderColorIndex(edge) == 5)
                s += QLatin1Char(letter);
        }
        return s;
    };
    EXPECT_EQ(edges(0, 0), QStringLiteral("TL"));
    EXPECT_EQ(edges(0, 1), QStringLiteral("T"));
    EXPECT_EQ(edges(2, 2), QStringLiteral("BR"));
    EXPECT_EQ(edges(1, 1), QStringLiteral("none"));
    // The outline of 3 x 3 cells touches 8 of them; the middle one is not stored at all.
    EXPECT_EQ(cells().Count(), 8);

    TSheet other(&wbk);
    other.Ranges()->AddFromA1Ref("A1:C3")->BordersEdge(5, bsThick, xlBorderBottom);
    // Only the bottom row of the range gets cells, one for each column.
    EXPECT_EQ(other.Cells()->Count(), 3);
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(other.Cells()->FindCell(2, column)->BorderStyle(xlBorderBottom), bsThick);

    TSheet single(&wbk);
    // A range of one cell is corner and edge on all sides, so it has to get all four borders.
    single.Ranges()->AddFromA1Ref("B2")->BordersOutlineRGB(clRed, bsThin);
    const std::shared_ptr<TCell> c = single.Cells()->FindCell(1, 1);
    for (TCellBorderIndex edge : {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom})
        EXPECT_EQ(c->BorderColorIndex(edge), wbk.Palette()->ColorToXLSColorIndex(clRed));
}

TEST_F(SheetTest, RangeNamesClearAndEmptyWrites)
{
    // A range starts without any rectangle and counts as empty until one is added.
    TRange *range = sheet.Ranges()->Add();
    EXPECT_TRUE(range->Empty());
    range->SetName(QStringLiteral("MyRange"));
    try {
        // A space is not allowed in a name. The refusal comes before the change, so the old name
        // is still there afterwards.
        range->SetName(QStringLiteral("My Range"));
        ADD_FAILURE();
    } catch (const EXLSError &e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_INVALIDNAME);
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid range name: My Range."));
    }
    EXPECT_EQ(range->Name(), QStringLiteral("MyRange"));

    TRange *empty = sheet.Ranges()->AddFromA1Ref("D4:E5");
    // The neutral value stores no cell when it is set through a range either, and clearing cells
    // that do not exist is no error.
    empty->SetFontBold(false);
    empty->Clear();
    EXPECT_EQ(cells().Count(), 0);
    empty->SetFontBold(true);
    EXPECT_EQ(cells().Count(), 4);
    // This cell lies outside D4:E5, so it must be the one left after the range is cleared.
    put(9, 9, 1);
    empty->Clear();
    EXPECT_EQ(cells().Count(), 1);

    EXPECT_EQ(xlsErrorCode([&] { sheet.Ranges()->AddFromA1Ref("A1:"); }), EXLS_BADROWCOL);
    // The text with a missing second corner must not leave a half-made range: the count is still
    // that of the two good ones.
    EXPECT_EQ(sheet.Ranges()->RangesCount(), 2);
    EXPECT_THROW(sheet.Ranges()->GetRange(2), EListError);

    TRange *copy = sheet.Ranges()->Add();
    copy->AssignFrom(*empty);
    // Rectangles are added here and not replaced: one from the first range and two from the second
    // make 3. D4 is listed again although the first already covers it.
    copy->AssignFrom(*sheet.Ranges()->AddFromA1Ref("A1:B2,D4"));
    EXPECT_EQ(copy->RectsCount(), 3);
}

// ---------------------------------------------------------------------------
// Rows and columns

TEST_F(SheetTest, DefaultSizesAndSizeWrites)
{
    std::shared_ptr<TColumn> column = sheet.Columns()->GetColumn(0);
    EXPECT_EQ(column->WidthPx(), 64);
    // Width counts characters: 5 pixels are margin and each character takes 7, so 64 pixels are
    // about 8.43 characters.
    EXPECT_DOUBLE_EQ(column->Width(), (64.0 - 5) / 7);
    std::shared_ptr<TRow> row = sheet.Rows()->GetRow(0);
    EXPECT_EQ(row->HeightPx(), 17);
    // Height counts points, 72 to the inch: 17 pixels at 96 to the inch are 17 * 72 / 96 = 12.75.
    EXPECT_DOUBLE_EQ(row->Height(), 12.75);

    // Writing the size the column already has is no change, so the column is not stored.
    column->SetWidthPx(64);
    EXPECT_EQ(sheet.Columns()->Count(), 0);
    EXPECT_FALSE(column->SizeChanged());
    column->SetWidthPx(100);
    EXPECT_EQ(sheet.Columns()->Count(), 1);
    EXPECT_DOUBLE_EQ(column->Width(), (100.0 - 5) / 7);
    EXPECT_TRUE(column->SizeChanged());
    EXPECT_TRUE(column->Changed());

    std::shared_ptr<TColumn> narrow = sheet.Columns()->GetColumn(1);
    // Such a narrow width does not follow the rule above, which would give 0.5 * 7 + 5 = 8.5
    // pixels.
    narrow->SetWidth(0.5);
    EXPECT_EQ(narrow->WidthPx(), 6);

    // 15 points are 15 * 96 / 72 = 20 pixels; the other way round, 34 pixels are 25.5 points.
    row->SetHeight(15);
    EXPECT_EQ(row->HeightPx(), 20);
    row->SetHeightPx(34);
    EXPECT_DOUBLE_EQ(row->Height(), 25.5);
    // Fitting gives up the height set by hand, but the row stays on the sheet.
    row->AutoFit();
    EXPECT_FALSE(row->SizeChanged());
    EXPECT_TRUE(row->Stored());

    // A temporary row replaced by a later lookup is still safe to write.
    std::shared_ptr<TRow> first = sheet.Rows()->GetRow(8);
    std::shared_ptr<TRow> second = sheet.Rows()->GetRow(9);
    // The one row counted is row 0 from above: the two handles just taken are still temporary.
    EXPECT_EQ(sheet.Rows()->Count(), 1);
    first->SetHeight(30);
    EXPECT_EQ(sheet.Rows()->Count(), 2);
    EXPECT_DOUBLE_EQ(sheet.Rows()->FindRow(8)->Height(), 30);
    EXPECT_FALSE(second->Stored());
}

TEST_F(SheetTest, OutlineLevelsAndHiding)
{
    std::shared_ptr<TRow> row = sheet.Rows()->GetRow(4);
    // One step more than there are levels: the level stops at 7, and nine steps down stop at 0.
    for (int i = 0; i < 8; ++i)
        row->IncOutlineLevel();
    EXPECT_EQ(row->OutlineLevel(), 7);
    EXPECT_TRUE(row->Stored());
    for (int i = 0; i < 9; ++i)
        row->DecOutlineLevel();
    EXPECT_EQ(row->OutlineLevel(), 0);

    std::shared_ptr<TRow> hidden = sheet.Rows()->GetRow(6);
    hidden->SetHidden(true);
    EXPECT_TRUE(hidden->Hidden());
    // A hidden row keeps its height and only its visible height is 0, so the 17 pixels come back
    // when it is shown.
    EXPECT_EQ(hidden->VisibleHeightPx(), 0);
    hidden->SetHidden(false);
    EXPECT_FALSE(hidden->Hidden());
    EXPECT_EQ(hidden->VisibleHeightPx(), 17);

    // Showing an item that is not hidden keeps it temporary.
    std::shared_ptr<TColumn> visible = sheet.Columns()->GetColumn(9);
    visible->SetHidden(false);
    EXPECT_EQ(sheet.Columns()->Count(), 0);

    hidden->SetHidden(true);
    // Clearing shows the row again but does not take it off the sheet, so the handle is still
    // stored.
    sheet.Rows()->ClearRows(6, 6);
    EXPECT_FALSE(hidden->Hidden());
    EXPECT_TRUE(hidden->Stored());
}

TEST_F(SheetTest, CopiedRowsShowOnHiddenTargets)
{
    std::shared_ptr<TRow> source = sheet.Rows()->GetRow(1);
    source->SetHeight(20);
    source->IncOutlineLevel();
    // The target is hidden beforehand to show that a copied row takes the visibility of its
    // source.
    sheet.Rows()->GetRow(5)->SetHidden(true);
    sheet.Rows()->CopyRows(1, 1, 5);
    std::shared_ptr<TRow> target = sheet.Rows()->FindRow(5);
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->Hidden());
    EXPECT_DOUBLE_EQ(target->Height(), 20);
    // The outline level of 1 stays with the source: a copy takes the size but not the grouping.
    EXPECT_EQ(target->OutlineLevel(), 0);
    EXPECT_TRUE(sheet.Rows()->Exists(1));
}

TEST_F(SheetTest, RowAndColumnFormatsReachTheirStoredCells)
{
    put(3, 0, 1);
    put(4, 0, 1);
    // The row's format is written into the cells it has at this moment and is taken over by cells
    // made later, such as the one in column 9 below.
    sheet.Rows()->GetRow(3)->SetFontBold(true);
    EXPECT_TRUE(cells().FindCell(3, 0)->FontBold());
    EXPECT_FALSE(cells().FindCell(4, 0)->FontBold());
    EXPECT_TRUE(cell(3, 9)->FontBold());

    // The merge mark and the lock stay with the row: unlike the font they are not handed to its
    // cells.
    sheet.Rows()->GetRow(3)->SetMerged(true);
    sheet.Rows()->GetRow(3)->SetLocked(false);
    EXPECT_FALSE(cells().FindCell(3, 0)->Merged());
    EXPECT_TRUE(cells().FindCell(3, 0)->Locked());

    // All four edges go down to the cells of the column, in whatever row they lie.
    sheet.Columns()->GetColumn(0)->SetBorderStyle(xlBorderAll, bsDouble);
    EXPECT_EQ(cells().FindCell(4, 0)->BorderStyle(xlBorderTop), bsDouble);
    sheet.Columns()->GetColumn(0)->SetFillPatternFGColorRGB(clRed);
    // This cell is in both row 3 and column 0, so it has been changed from either side by now.
    EXPECT_EQ(cells().FindCell(3, 0)->FillPatternFGColorIndex(), wbk.Palette()->ColorToXLSColorIndex(clRed));
}

TEST_F(SheetTest, InsertAndDeleteRows)
{
    put(5, 0, 55);
    sheet.Rows()->GetRow(5)->SetHeight(30);
    TRange *merged = sheet.Ranges()->AddFromA1Ref("A6:A7");
    merged->MergeCells();
    // Two rows go in below row 4, so row 5 becomes row 7. The merge on rows 5 and 6 becomes 7 and
    // 8 and takes the marks on its cells along.
    sheet.Rows()->InsertRows(4, 2);
    EXPECT_EQ(valueAt(7, 0), 55);
    EXPECT_FALSE(cells().FindCell(5, 0));
    EXPECT_DOUBLE_EQ(sheet.Rows()->FindRow(7)->Height(), 30);
    // The height has moved to row 7, and nothing may be left behind at its old index.
    EXPECT_FALSE(sheet.Rows()->Exists(5));
    TRangeRect rect;
    merged->GetRect(0, rect);
    EXPECT_EQ(rect.RowFrom, 7);
    EXPECT_EQ(rect.RowTo, 8);
    EXPECT_TRUE(merged->Merged());
    EXPECT_TRUE(cells().FindCell(8, 0)->Merged());

    TSheet other(&wbk);
    for (int row = 2; row <= 4; ++row)
        other.Cells()->GetCell(row, 1)->SetValue(row);
    // Both ends count: rows 2 and 3 go, and the 4 from row 4 moves up to row 2.
    other.Rows()->DeleteRows(2, 3);
    EXPECT_EQ(other.Cells()->Count(), 1);
    EXPECT_EQ(other.Cells()->FindCell(2, 1)->Value().AsInt64(), 4);
    // A reversed span deletes nothing.
    other.Rows()->DeleteRows(3, 1);
    EXPECT_EQ(other.Cells()->FindCell(2, 1)->Value().AsInt64(), 4);
    // Inserting no rows is allowed and moves nothing.
    other.Rows()->InsertRows(0, 0);
    EXPECT_EQ(other.Cells()->FindCell(2, 1)->Value().AsInt64(), 4);
}

TEST_F(SheetTest, RowsPushedPastTheLastRowAreDropped)
{
    put(65535, 0, 1);
    put(0, 0, 2);
    sheet.Rows()->GetRow(65535)->SetHeight(40);
    // The new row goes in below row 0, so the 2 stays where it is. The last row would have to
    // become 65536 and is dropped together with its cell and its height.
    sheet.Rows()->InsertRows(0, 1);
    EXPECT_EQ(cells().Count(), 1);
    EXPECT_EQ(valueAt(0, 0), 2);
    EXPECT_FALSE(cells().FindCell(1, 0));
    EXPECT_EQ(sheet.Rows()->Count(), 0);
}

// The bounds of each rectangle of a range, "" for a range left with none.
QString rangeRectsText(TRange &range)
{
    // Both bounds of each span are zero-based and included: A15:B17 reads as 14-16/0-1. Comparing
    // one text checks the number of rectangles and all their bounds at once.
    QStringList parts;
    for (int32_t i = 0; i < range.RectsCount(); ++i) {
        TRangeRect rect;
        range.GetRect(i, rect);
        parts << QStringLiteral("%1-%2/%3-%4").arg(rect.RowFrom).arg(rect.RowTo).arg(rect.ColumnFrom).arg(rect.ColumnTo);
    }
    return parts.join(u' ');
}

// A block moved on its own leaves the rows between with their cells and
// their ranges; a range wholly in the destination lay on cells the block
// replaced.
TEST_F(SheetTest, MovedRowsKeepRangesThatLieBetween)
{
    // Rows 14 to 16 lie between the source, rows 10 to 12, and the destination, rows 20 to 22, so
    // neither end of the move touches them.
    TRange *between = sheet.Ranges()->AddFromA1Ref("A15:B17");
    TRange *covered = sheet.Ranges()->AddFromA1Ref("A22:B22");
    covered->MergeCells();
    put(21, 0, 1);
    put(11, 0, 2);
    // Row 11 lands on row 21, so the 2 replaces the 1 there. The merge that lay on row 21 goes
    // with the cells it covered.
    sheet.Rows()->MoveRows(10, 12, 20);
    EXPECT_EQ(rangeRectsText(*between), QStringLiteral("14-16/0-1"));
    EXPECT_EQ(rangeRectsText(*covered), QString());
    EXPECT_EQ(valueAt(21, 0), 2);
    EXPECT_FALSE(cells().FindCell(21, 0)->Merged());
}

// Deleting rows or columns takes the merges of the deleted ones with them:
// no merge is left on the cells that move into their place.
TEST_F(SheetTest, DeletedRowsAndColumnsTakeTheirMergesWithThem)
{
    // Each value tells where its cell came from, as in 50 for row 5, column 0, so later checks can
    // name the old row or column of a moved cell.
    for (int row = 0; row <= 7; ++row)
        for (int column = 0; column <= 6; ++column)
            put(row, column, row * 10 + column);
    TRange *inDeleted = sheet.Ranges()->AddFromA1Ref("A4:B4");     // row 3
    TRange *after = sheet.Ranges()->AddFromA1Ref("D6:E7");         // rows 5 and 6
    TRange *overFirst = sheet.Ranges()->AddFromA1Ref("G2:G3");     // rows 1 and 2
    for (TRange *range : {inDeleted, after, overFirst})
        range->MergeCells();
    // The three merges lie differently to rows 2 and 3: one wholly inside, one below that moves up
    // by 2, and one of which just row 1 is left.
    sheet.Rows()->DeleteRows(2, 3);
    EXPECT_EQ(rangeRectsText(*inDeleted), QString());
    EXPECT_EQ(rangeRectsText(*after), QStringLiteral("3-4/3-4"));
    EXPECT_EQ(rangeRectsText(*overFirst), QStringLiteral("1-1/6-6"));
    // Row 3 now holds the old row 5: only the cells of the moved merge are
    // merged.
    EXPECT_EQ(valueAt(3, 0), 50);
    EXPECT_FALSE(cells().FindCell(3, 0)->Merged());
    EXPECT_FALSE(cells().FindCell(3, 1)->Merged());
    EXPECT_TRUE(cells().FindCell(3, 3)->Merged());
    EXPECT_TRUE(cells().FindCell(4, 4)->Merged());

    // The references from here on count the rows as they are after the deletion above.
    TRange *inDeletedColumn = sheet.Ranges()->AddFromA1Ref("C1:C2");  // column 2
    TRange *rightOfIt = sheet.Ranges()->AddFromA1Ref("E1:F1");        // columns 4 and 5
    inDeletedColumn->MergeCells();
    rightOfIt->MergeCells();
    // Columns 4 and 5 move left by 2 to become 2 and 3, and the 4 in the first row comes along
    // from column 4.
    sheet.Columns()->DeleteColumns(1, 2);
    EXPECT_EQ(rangeRectsText(*inDeletedColumn), QString());
    EXPECT_EQ(rangeRectsText(*rightOfIt), QStringLiteral("0-0/2-3"));
    EXPECT_EQ(valueAt(0, 2), 4);
    // This position now holds the old column 3, which was not merged, so no mark of the deleted
    // merge may show on it.
    EXPECT_FALSE(cells().FindCell(1, 1)->Merged());
}

TEST_F(SheetTest, ColumnsMoveWithTheirCells)
{
    put(0, 1, 1);
    sheet.Columns()->GetColumn(1)->SetWidthPx(99);
    // The new column goes in to the right of column 0, so column 1 becomes 2 together with its
    // width of 99.
    sheet.Columns()->InsertColumns(0, 1);
    EXPECT_EQ(valueAt(0, 2), 1);
    EXPECT_EQ(sheet.Columns()->FindColumn(2)->WidthPx(), 99);
    sheet.Columns()->DeleteColumns(0, 0);
    EXPECT_EQ(valueAt(0, 1), 1);
    // After the deletion the value is back in column 1. Copying leaves it there, as the check
    // after the next one shows.
    sheet.Columns()->CopyColumns(1, 1, 5);
    EXPECT_EQ(valueAt(0, 5), 1);
    EXPECT_EQ(valueAt(0, 1), 1);
    sheet.Columns()->ClearColumns(5, 5);
    EXPECT_FALSE(cells().FindCell(0, 5));
    // Clearing removes the cells and puts the width back to the default, while the column itself
    // can still be found.
    EXPECT_EQ(sheet.Columns()->FindColumn(5)->WidthPx(), 64);

    EXPECT_EQ(xlsErrorCode([&] { sheet.Columns()->GetColumn(256); }), EXLS_BADROWCOL);
    EXPECT_EQ(xlsErrorCode([&] { sheet.Rows()->GetRow(65536); }), EXLS_BADROWCOL);
}

TEST_F(SheetTest, AutoFitSizesColumnsToTheirTexts)
{
    // The four columns hold a long text, a short one in a column made far too wide, a wrapped one
    // and a merged one.
    const QString longText = QStringLiteral("A fairly long text for the first column of the sheet");
    put(0, 0, longText);
    sheet.Columns()->GetColumn(1)->SetWidthPx(500);
    put(3, 1, QStringLiteral("ab"));
    std::shared_ptr<TCell> wrapped = cell(0, 2);
    wrapped->SetValue(longText);
    wrapped->SetWrap(true);
    std::shared_ptr<TCell> merged = cell(0, 3);
    merged->SetValue(longText);
    merged->SetMerged(true);

    sheet.Columns()->AutoFit();
    // The expected width comes from the same measuring routine, so the test does not depend on the
    // fonts of the machine.
    const int32_t expected = RichTextWidthPx(longText, 0, QByteArray(), *wbk.FontTable(), 0);
    // Guards the next check: the text has to be wider than the default 64 pixels, or a column left
    // alone could pass.
    EXPECT_GT(expected, 64);
    EXPECT_EQ(sheet.Columns()->FindColumn(0)->WidthPx(), expected);
    // Fitting also narrows: the column goes from 500 pixels down to the width of its two letters.
    EXPECT_EQ(sheet.Columns()->FindColumn(1)->WidthPx(),
              RichTextWidthPx(QStringLiteral("ab"), 0, QByteArray(), *wbk.FontTable(), 0));
    // Wrapped and merged texts do not decide a width, so these two columns are not even created.
    EXPECT_FALSE(sheet.Columns()->Exists(2));
    EXPECT_FALSE(sheet.Columns()->Exists(3));

    // The last argument is an upper limit, here for column 0 alone: the long text needs more than
    // 64 pixels and gets 50.
    sheet.Columns()->AutoFit(0, 0, 50);
    EXPECT_EQ(sheet.Columns()->FindColumn(0)->WidthPx(), 50);
}

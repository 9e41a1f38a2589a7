/*
 * Checks how cell comments are stored, sized and described, and how a rich format becomes font
 * runs and pixel widths. A lookup on an empty cell hands out a temporary comment that joins the
 * list only through later calls that store it, and shared pointers let handles outlive both
 * removal and the list. A rich format is a series of groups such as 1-3(style:b); with 1-based,
 * inclusive positions. The run builders find or add each group's font in the font table and write
 * zero-based positions.
 */
#include "spreadsheet/XLSCellComment.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFont.h"
#include "outside/rtl_exceptions.h"
#include "outside/text_measure.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

using testsupport::hexBytes;

namespace {

// A font added to the table on top of the default font.
int32_t addFont(TVirtualFontTable &table, uint16_t height, bool bold = false)
{
    // The font starts as font 0 loaded into the table's edit buffer; saving the changed buffer
    // returns the font's number.
    PFontData font = table.LoadFontToBuffer(0);
    font->Height = height;
    font->Bold = bold;
    return table.SaveChangedBuffer();
}

// Sets the screen resolution for one scope. The old value is read in the member initializer,
// before the constructor body changes it, and the destructor restores it even when a failed
// assertion or an exception leaves the scope early.
class ScreenResolution {
public:
    explicit ScreenResolution(int ppi) : saved_(ScreenPixelsPerInch()) { SetScreenPixelsPerInch(ppi); }
    ~ScreenResolution() { SetScreenPixelsPerInch(saved_); }

private:
    int saved_;
};

}  // namespace

TEST(CellComments, LookupsNeverAddAndSettersStore)
{
    TCellComments comments;
    std::shared_ptr<TCellComment> comment = comments.GetComment(2, 3);
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->Row(), 2);
    EXPECT_EQ(comment->Column(), 3);
    EXPECT_EQ(comments.Count(), 0);
    EXPECT_FALSE(comments.FindComment(2, 3));

    comment->SetText(QStringLiteral("note"));
    EXPECT_EQ(comments.Count(), 1);
    EXPECT_EQ(comments.GetComment(2, 3), comment);
    EXPECT_EQ(comments.GetItem(0), comment);

    // An empty text, author or rich format on a new comment stores nothing;
    // a size always does.
    std::shared_ptr<TCellComment> other = comments.GetComment(5, 5);
    other->SetText(QString());
    other->SetAuthor(QString());
    other->SetRichFormat(QByteArray());
    EXPECT_EQ(comments.Count(), 1);
    // The height is set to its present value, so the call itself stores the comment, not a change
    // of size.
    other->SetHeightPx(other->HeightPx());
    EXPECT_EQ(comments.Count(), 2);

    EXPECT_THROW(comments.GetItem(2), EListError);
}

TEST(CellComments, ColumnsAndRowsOutsideTheSheetRaise)
{
    TCellComments comments;
    // Rows run from 0 to 65535 and columns from 0 to 255; the pairs hold the first column past the
    // end, a negative column and the first row past the end.
    for (auto [row, column] : {std::pair{0, 256}, std::pair{0, -1}, std::pair{65536, 0}}) {
        try {
            comments.GetComment(row, column);
            ADD_FAILURE() << row << "," << column;
        } catch (const EXLSError &e) {
            EXPECT_EQ(e.ErrorCode(), EXLS_BADROWCOL);
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid row or column number."));
        }
    }
    EXPECT_NO_THROW(comments.GetComment(65535, 255));
}

TEST(CellComments, StaleHandlesStaySafe)
{
    auto comments = std::make_unique<TCellComments>();
    std::shared_ptr<TCellComment> first = comments->GetComment(0, 0);
    // Nothing is stored for the cell yet, so this lookup makes a new temporary in place of the
    // first.
    std::shared_ptr<TCellComment> second = comments->GetComment(0, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(comments->Count(), 0);
    // The replaced temporary comment is still whole.
    EXPECT_EQ(first->WidthPx(), 2 * DefaultColumnWidthPx());

    second->SetText(QStringLiteral("second"));
    first->SetText(QStringLiteral("first"));
    // The cell has one comment: the stale handle does not add another.
    EXPECT_EQ(comments->Count(), 1);
    EXPECT_EQ(comments->FindComment(0, 0)->Text(), QStringLiteral("second"));
    EXPECT_FALSE(first->Stored());

    // A cleared comment leaves the list but its handle still reads.
    second->Clear();
    EXPECT_EQ(comments->Count(), 0);
    EXPECT_FALSE(second->Stored());
    EXPECT_EQ(second->Text(), QStringLiteral("second"));

    // A handle that outlives its list is detached.
    std::shared_ptr<TCellComment> kept = comments->GetComment(1, 1);
    kept->SetText(QStringLiteral("kept"));
    // The list goes while the handle is still held; the calls below must then work on the comment
    // alone.
    comments.reset();
    EXPECT_FALSE(kept->Stored());
    kept->SetText(QStringLiteral("after"));
    kept->SetWidthPx(10);
    kept->Clear();
    EXPECT_EQ(kept->Text(), QStringLiteral("after"));
}

TEST(CellComments, DefaultBoxFollowsTheScreen)
{
    {
        ScreenResolution screen(96);
        TCellComment comment(nullptr, 0, 0);
        EXPECT_EQ(comment.WidthPx(), 128);
        EXPECT_EQ(comment.HeightPx(), 75);
    }
    {
        ScreenResolution screen(120);
        TCellComment comment(nullptr, 0, 0);
        EXPECT_EQ(comment.WidthPx(), 160);
        // Width is two default columns, 2 x 64 at 96 pixels per inch and 2 x 80 here. Height does
        // not scale in proportion: 75 x 120 / 96 would be 93.75, yet 100 is expected.
        EXPECT_EQ(comment.HeightPx(), 100);
    }
}

TEST(CellComments, AssignBuildsTextAndDescription)
{
    TCellComments comments;
    std::shared_ptr<TCellComment> withAuthor = comments.GetComment(0, 0);
    // The last argument asks for the author, a colon and a line break ahead of the text.
    withAuthor->Assign(QStringLiteral("Hello"), QStringLiteral("XYZ"), QByteArray(), true);
    EXPECT_EQ(withAuthor->Text(), QStringLiteral("XYZ:\nHello"));
    EXPECT_EQ(withAuthor->Author(), QStringLiteral("XYZ"));
    // XYZ, the colon and the line break are characters 1 to 5 and bold; Hello follows as 6 to 10.
    EXPECT_EQ(withAuthor->RichFormat(), QByteArray("1-5(style:b;font:Tahoma;size:8);6-10(font:Tahoma;size:8);"));

    std::shared_ptr<TCellComment> plain = comments.GetComment(0, 1);
    plain->Assign(QStringLiteral("Hello"), QStringLiteral("XYZ"), QByteArray(), false);
    EXPECT_EQ(plain->Text(), QStringLiteral("Hello"));
    EXPECT_EQ(plain->RichFormat(), QByteArray("1-5(font:Tahoma;size:8);"));

    std::shared_ptr<TCellComment> sized = comments.GetComment(0, 2);
    sized->AssignWithSize(QString(), QString(), QByteArray(), 200, 90, true);
    EXPECT_EQ(sized->WidthPx(), 200);
    EXPECT_EQ(sized->HeightPx(), 90);
    EXPECT_EQ(comments.Count(), 3);

    std::shared_ptr<TCellComment> copy = comments.GetComment(4, 4);
    comments.Copy(*withAuthor, *copy);
    EXPECT_TRUE(copy->Stored());
    EXPECT_EQ(copy->Text(), withAuthor->Text());
    EXPECT_EQ(copy->RichFormat(), withAuthor->RichFormat());
}

TEST(RichFormat, ShiftRewritesEveryGroup)
{
    QByteArray shifted;
    ShiftRichFormat("2-3(style:i);", 4, shifted);
    EXPECT_EQ(shifted, QByteArray("6-7(style:i);"));
    ShiftRichFormat(" 1 - 2(font:A);3-4(size:9); ", 1, shifted);
    // Positions move by 1, and the spaces around them and after the last group are dropped on
    // rewriting.
    EXPECT_EQ(shifted, QByteArray("2-3(font:A);4-5(size:9);"));
    ShiftRichFormat("", 3, shifted);
    EXPECT_EQ(shifted, QByteArray());
}

TEST(RichFormat, FontFromSpecFindsOrAddsTheFont)
{
    TVirtualFontTable table;
    const int32_t count = table.Count();
    const int32_t font = FontFromRichFormatSpec("style:bu;size:12", 0, table);
    EXPECT_EQ(table.Count(), count + 1);
    // Copied by value, so that later loads into the table's buffer cannot change what was read.
    const TFontData data = *table.LoadFontToBuffer(font);
    EXPECT_TRUE(data.Bold);
    EXPECT_TRUE(data.Underline);
    EXPECT_FALSE(data.Italic);
    EXPECT_EQ(data.Height, 12);
    EXPECT_EQ(GetFontDataName(data), QStringLiteral("Arial"));
    // Parentheses, a closing semicolon, letter case and the order of properties make no
    // difference, so the same font is found again.
    EXPECT_EQ(FontFromRichFormatSpec("(size:12;style:UB;)", 0, table), font);
    EXPECT_EQ(table.Count(), count + 1);

    // An unknown property changes nothing, which leaves the base font.
    EXPECT_EQ(FontFromRichFormatSpec("weight:heavy;", 0, table), 0);

    // The colour is kept as the nearest default index, super wins when sub is given too, and
    // spaces around the font name are trimmed.
    const TFontData other = *table.LoadFontToBuffer(
        FontFromRichFormatSpec("color:$0000FF;script:super sub;font: Tahoma ;", 0, table));
    EXPECT_EQ(other.ColorIndex, NearestDefaultColorIndex(0x0000FF));
    EXPECT_EQ(other.SSStyle, xlFontSSSuper);
    EXPECT_EQ(GetFontDataName(other), QStringLiteral("Tahoma"));
}

TEST(RichFormat, FontToGroup)
{
    TVirtualFontTable table;
    const int32_t bold = addFont(table, 10, true);
    QByteArray group;
    FontToRichFormatGroup(1, 5, bold, group, table);
    EXPECT_EQ(group, QByteArray("1-5(style:b;color:000000;size:10;font:Arial;);"));
    // Fonts are numbered from 0, so Count is one past the last, and the group from the call above
    // must be emptied.
    FontToRichFormatGroup(1, 5, table.Count(), group, table);
    EXPECT_EQ(group, QByteArray());
}

TEST(RichFormat, TxoAndStringRuns)
{
    TVirtualFontTable table;
    QByteArray runs;
    // Each 8-byte run holds a zero-based position, a font number and four zero bytes: 1-3 starts
    // at 0, 4-6 starts at 3, and the text's end, 6, returns to base font 0.
    RichFormatToTxoRuns("1-3(style:b);4-6(style:i);", 6, 0, table, runs);
    const int32_t boldFont = FontFromRichFormatSpec("style:b", 0, table);
    const int32_t italicFont = FontFromRichFormatSpec("style:i", 0, table);
    ASSERT_EQ(boldFont, 1);
    ASSERT_EQ(italicFont, 2);
    // The closing run (3, base) of the first group is dropped.
    EXPECT_EQ(runs, hexBytes("0000 0100 00000000  0300 0200 00000000  0600 0000 00000000"));

    // String runs are 4 bytes, position and font, and they keep the closing run at 3 beside the
    // run that starts there.
    RichFormatToStringRuns("1-3(style:b);4-6(style:i);", 6, 0, table, runs);
    EXPECT_EQ(runs, hexBytes("0000 0100  0300 0000  0300 0200  0600 0000"));

    RichFormatToTxoRuns("", 6, 0, table, runs);
    EXPECT_TRUE(runs.isEmpty());
    RichFormatToStringRuns("no groups here", 6, 0, table, runs);
    EXPECT_TRUE(runs.isEmpty());
}

TEST(RichFormat, RunsUseFileFontNumbers)
{
    TVirtualFontTable table;
    // Heights 11 to 14 take positions 1 to 4, just enough to reach a position whose file number
    // differs.
    for (uint16_t height = 11; height <= 14; ++height)
        addFont(table, height);
    ASSERT_EQ(table.Count(), 5);
    QByteArray runs;
    // Table position 4 is file font 5; the base stays 0.
    RichFormatToStringRuns("2-3(size:14);", 5, 0, table, runs);
    EXPECT_EQ(runs, hexBytes("0100 0500  0300 0000"));
}

TEST(RichFormat, RunsStayInsideTheText)
{
    TVirtualFontTable table;
    QByteArray runs;
    // A start of 0 is raised to 1, giving a run at zero-based 0.
    RichFormatToStringRuns("0-2(style:b);", 10, 0, table, runs);
    EXPECT_EQ(runs, hexBytes("0000 0100  0200 0000"));
    // End 99 is cut to the text length 10, 0A hex, and start 5 becomes 4.
    RichFormatToStringRuns("5-99(style:b);", 10, 0, table, runs);
    EXPECT_EQ(runs, hexBytes("0400 0100  0A00 0000"));
    // One range is reversed, one lies past the end and one ends before the first character; none
    // yields a run.
    for (const char *outside : {"8-3(style:b);", "20-30(style:b);", "0-0(style:b);"}) {
        RichFormatToTxoRuns(outside, 10, 0, table, runs);
        EXPECT_TRUE(runs.isEmpty()) << outside;
    }
}

TEST(RichFormat, BadDescriptionsRaiseAndChangeNothing)
{
    TVirtualFontTable table;
    const int32_t count = table.Count();
    // In the last case the first group is valid, and the count check below requires that its size
    // 14 font is not left in the table when the second group fails.
    const char *cases[] = {
        "a-3(style:b);", "1-(style:b);", "13(style:b);", "1-3(size:x);", "1-3(size:-4);", "1-3(size:70000);",
        "1-3(color:zz);", "1-2(size:14);3-4(size:x);",
    };
    for (const char *bad : cases) {
        QByteArray runs = "untouched";
        EXPECT_THROW(RichFormatToTxoRuns(bad, 10, 0, table, runs), EConvertError) << bad;
        EXPECT_THROW(RichFormatToStringRuns(bad, 10, 0, table, runs), EConvertError) << bad;
        EXPECT_THROW(RichTextWidthPx(QStringLiteral("0123456789"), 0, bad, table, 0), EConvertError) << bad;
        EXPECT_EQ(table.Count(), count) << bad;
    }
    QByteArray shifted;
    EXPECT_THROW(ShiftRichFormat("x-1(style:b);", 1, shifted), EConvertError);
}

TEST(RichFormat, TextWidth)
{
    ScreenResolution screen(96);
    TVirtualFontTable table;
    const QString text = QStringLiteral("Hello world");
    EXPECT_EQ(RichTextWidthPx(QString(), 0, QByteArray(), table, 0), 0);

    const TTextExtent extent = GetTextExtentWithFont(text, 0, table);
    const int32_t plain = RichTextWidthPx(text, 0, QByteArray(), table, 0);
    // The width is 1.035466 times the measured width plus 0.6 of the average character width, here
    // over 11 characters, rounded to a whole pixel.
    EXPECT_EQ(plain, int32_t(std::nearbyint(extent.cx * 0.6 / text.size() + extent.cx * 1.035466)));
    // Text turned by 90 degrees takes its width from 1.5 times the measured height, but no less
    // than 12.
    EXPECT_EQ(RichTextWidthPx(text, 90, QByteArray(), table, 0),
              std::max(12, int32_t(std::nearbyint(extent.cy * 1.5))));
    // A bold group measures wider.
    EXPECT_GT(RichTextWidthPx(text, 0, "1-11(style:b;size:20);", table, 0), plain);
    // A tiny text is at least 12 pixels.
    EXPECT_EQ(RichTextWidthPx(QStringLiteral("."), 0, QByteArray(), table, 0), 12);
    // Positions outside the text measure what is there.
    EXPECT_GT(RichTextWidthPx(text, 0, "0-99(style:b);40-50(style:i);", table, 0), 0);
}

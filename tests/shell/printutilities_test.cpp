// The print utilities: the printer record's derived sizes from margins and
// paper, its header and footer texts, turning rectangles and the date
// placeholders of header and footer texts.
#include "shell/printutilities.h"

#include "outside/binary_stream.h"
#include "outside/rtl_formatting.h"
#include "outside/text_measure.h"
#include "tests/testsupport/testsupport.h"

#include <QDate>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Converts millimetres to printer pixels, rounded to the nearest: at 300 dots an inch 10 mm is
// 118.11, so 118. The resolution is read on each call, so the expected values follow the printer
// at hand.
int32_t Px(double mm) { return int32_t(std::lround(mm / 25.4 * CurrentPrinter().resolution())); }

// Reads four bytes as a little-endian number, from the highest down, so bytes 29 01 00 00 give
// 0x129 = 297. The cast to uchar matters: a plain char of 0x80 or more may be negative and would
// overwrite the upper bits with ones.
int32_t Int32At(const QByteArray &bytes, int offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uchar(bytes.at(offset + i));
    return int32_t(v);
}

class PrintUtilitiesTest : public ::testing::Test {
protected:
    // The printer is one shared object, so a page size or orientation set by one test would carry
    // over to the next; the landscape test, for one, leaves it at A5.
    void SetUp() override
    {
        CurrentPrinter().setPageSize(QPageSize(QPageSize::A4));
        CurrentPrinter().setPageOrientation(QPageLayout::Portrait);
    }
};

TEST_F(PrintUtilitiesTest, MarginsGiveThePrintableAreaInMillimetresAndPrinterPixels)
{
    TMVPrinter_rec rec;
    // left, right, top, bottom
    SetPrinterSizesToMargins(10, 20, 15, 25, pmMillimetres, rec);
    EXPECT_EQ(rec.filled, 1);
    EXPECT_EQ(rec.paper_width_mm, 210);
    EXPECT_EQ(rec.paper_height_mm, 297);
    EXPECT_EQ(rec.paper_mm, (std::array<int32_t, 4>{0, 0, 210, 297}));
    // Edges are positions on the page, not sizes: the right edge is 210 - 20 = 190 and the bottom
    // edge 297 - 25 = 272.
    EXPECT_EQ(rec.printable_mm, (std::array<int32_t, 4>{10, 15, 190, 272}));
    EXPECT_EQ(rec.printable_px, (std::array<int32_t, 4>{Px(10), Px(15), Px(190), Px(272)}));
    // The height is the difference of two edges that are already rounded. Converting the 257 mm
    // between them in one go could come out a pixel different.
    EXPECT_EQ(rec.rows_height, Px(272) - Px(15));
    EXPECT_EQ(rec.preview_pixels_per_inch, ScreenPixelsPerInch());
    // The scale is the number of printer dots to a screen pixel; a 1200-dot printer beside a
    // 96-dot screen gives 12.5.
    EXPECT_FLOAT_EQ(rec.scale, float(CurrentPrinter().resolution()) / float(ScreenPixelsPerInch()));
    // Kept as left, top, right, bottom.
    EXPECT_EQ(rec.margins, (std::array<float, 4>{10, 15, 20, 25}));
    EXPECT_EQ(rec.units, pmMillimetres);
}

TEST_F(PrintUtilitiesTest, LandscapeTurnsThePaperAndInchesAreConverted)
{
    TMVPrinter_rec rec;
    rec.orientation = 1;
    // The record's orientation turns the page although the printer was set to portrait. In
    // millimetres the right edge is 297 - 25.4 = 271.6, rounded to 272, and the bottom edge 210 -
    // 12.7 = 197.3, rounded to 197.
    SetPrinterSizesToMargins(1, 1, 0.5f, 0.5f, pmInches, rec);
    EXPECT_EQ(rec.paper_width_mm, 297);
    EXPECT_EQ(rec.paper_height_mm, 210);
    EXPECT_EQ(rec.paper_mm, (std::array<int32_t, 4>{0, 0, 297, 210}));
    // 25.4 mm and 12.7 mm; the millimetre rectangle is rounded.
    EXPECT_EQ(rec.printable_mm, (std::array<int32_t, 4>{25, 13, 272, 197}));
    // Pixels are worked out from the exact margin of 25.4 mm and not from the rounded 25, so
    // rounding does not add up.
    EXPECT_EQ(rec.printable_px[0], Px(25.4));
    EXPECT_EQ(rec.printable_px[3], Px(210 - 12.7));
    EXPECT_EQ(rec.units, pmInches);
    // Margins stay in the unit they were given in, one inch as 1 and not as 25.4, so the record
    // can be recomputed from them together with its unit.
    EXPECT_FLOAT_EQ(rec.margins[0], 1.0f);
    EXPECT_FLOAT_EQ(rec.margins[1], 0.5f);

    // The printer's own paper is used, whatever the record held.
    CurrentPrinter().setPageSize(QPageSize(QPageSize::A5));
    rec.orientation = 0;
    // A planted wrong width: if the old value were trusted, 999 would survive instead of the 148
    // of A5.
    rec.paper_width_mm = 999;
    SetPrinterSizesToMargins(10, 10, 10, 10, pmMillimetres, rec);
    EXPECT_EQ(rec.paper_width_mm, 148);
    EXPECT_EQ(rec.paper_height_mm, 210);
}

TEST_F(PrintUtilitiesTest, MarginsThatLeaveNoPageAreReplaced)
{
    // Not-a-number makes every ordered comparison false, so a check such as "less than zero" lets
    // it through; it needs a case of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *name;
        float left, right, top, bottom;
    } cases[] = {
        {"wider than the paper", 200, 20, 10, 10},
        {"taller than the paper", 10, 10, 150, 150},
        {"negative", -5, 10, 10, 10},
        {"not a number", nan, 10, 10, 10},
        {"infinite", 10, std::numeric_limits<float>::infinity(), 10, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMVPrinter_rec rec;
        // The first two cases overlap: 200 + 20 is more than the 210 of the paper's width, and 150
        // + 150 more than the 297 of its height.
        SetPrinterSizesToMargins(c.left, c.right, c.top, c.bottom, pmMillimetres, rec);
        // The checks do not fix which margins take the place of the bad ones, only that the result
        // can be used: edges in order, inside the paper, and margins finite and not negative.
        EXPECT_FALSE(PrinterInfoNeedsFilling(rec));
        EXPECT_GT(rec.rows_height, 0);
        EXPECT_LT(rec.printable_mm[0], rec.printable_mm[2]);
        EXPECT_LT(rec.printable_mm[1], rec.printable_mm[3]);
        EXPECT_GE(rec.printable_mm[0], 0);
        EXPECT_LE(rec.printable_mm[2], 210);
        EXPECT_LE(rec.printable_mm[3], 297);
        for (float m : rec.margins)
            EXPECT_TRUE(std::isfinite(m) && m >= 0);
    }
}

TEST_F(PrintUtilitiesTest, ARecordWithoutSizesIsFilledAndAGoodOneKept)
{
    TMVPrinter_rec zeroed;
    // A freshly made record has no sizes, so it must count as needing them; the fill then has only
    // the printer to go by.
    EXPECT_TRUE(PrinterInfoNeedsFilling(zeroed));
    FillPrinterInfoWhenNeeded(zeroed);
    EXPECT_FALSE(PrinterInfoNeedsFilling(zeroed));
    EXPECT_EQ(zeroed.paper_width_mm, 210);
    EXPECT_GT(zeroed.scale, 0);
    EXPECT_GT(zeroed.preview_pixels_per_inch, 0);

    // A filled record that lost a size is recomputed from its own margins;
    // its texts and switches stay.
    TMVPrinter_rec good;
    SetPrinterSizesToMargins(12, 12, 12, 12, pmMillimetres, good);
    SetHeader(QStringLiteral("Title"), good);
    good.header_shown = 1;
    good.colour = 1;
    // The whole record as bytes is the yardstick, so a lost title, switch or margin is noticed as
    // well as a wrong size.
    const QByteArray before = good.ToBytes();
    struct Damage {
        const char *name;
        void (*apply)(TMVPrinter_rec &);
    } damages[] = {
        {"no scale", [](TMVPrinter_rec &r) { r.scale = 0; }},
        {"scale not a number", [](TMVPrinter_rec &r) { r.scale = std::numeric_limits<float>::quiet_NaN(); }},
        {"no rows height", [](TMVPrinter_rec &r) { r.rows_height = 0; }},
        {"no paper", [](TMVPrinter_rec &r) { r.paper_height_mm = 0; }},
        {"no preview resolution", [](TMVPrinter_rec &r) { r.preview_pixels_per_inch = 0; }},
        {"margins beyond the paper", [](TMVPrinter_rec &r) { r.printable_mm = {0, 0, 900, 900}; }},
        {"empty printable area", [](TMVPrinter_rec &r) { r.printable_px[2] = r.printable_px[0]; }},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        // Each damage works on a fresh copy, so a single broken field must be enough to ask for a
        // refill.
        TMVPrinter_rec rec = good;
        d.apply(rec);
        EXPECT_TRUE(PrinterInfoNeedsFilling(rec));
        FillPrinterInfoWhenNeeded(rec);
        // The margins of 12 are still in the record, so recomputing from them gives back exactly
        // the old bytes.
        EXPECT_EQ(rec.ToBytes(), before);
    }
    TMVPrinter_rec untouched = good;
    FillPrinterInfoWhenNeeded(untouched);
    EXPECT_EQ(untouched.ToBytes(), before);
}

TEST_F(PrintUtilitiesTest, DerivedSizesStandAtTheirRecordOffsets)
{
    TMVPrinter_rec rec;
    rec.orientation = 1;
    SetPrinterSizesToMargins(10, 20, 15, 25, pmMillimetres, rec);
    const QByteArray b = rec.ToBytes();
    // Other code may depend on the byte layout, so the size and the offsets below are fixed; a new
    // or widened field would shift them.
    ASSERT_EQ(b.size(), 920);
    EXPECT_EQ(Int32At(b, 484), rec.rows_height);
    EXPECT_EQ(Int32At(b, 488), ScreenPixelsPerInch());
    // Each rectangle is four 32-bit numbers in the order left, top, right, bottom, so its right
    // edge is 8 bytes in and its bottom edge 12.
    EXPECT_EQ(Int32At(b, 496 + 8), 297);  // paper right
    EXPECT_EQ(Int32At(b, 496 + 12), 210); // paper bottom
    EXPECT_EQ(Int32At(b, 512), 10);       // left margin
    EXPECT_EQ(Int32At(b, 512 + 4), 15);   // top margin
    // On the turned page the right edge is 297 - 20 = 277 and the bottom edge 210 - 25 = 185.
    EXPECT_EQ(Int32At(b, 512 + 8), 277);  // right edge
    EXPECT_EQ(Int32At(b, 512 + 12), 185); // bottom edge
    EXPECT_EQ(Int32At(b, 528 + 12), Px(185));
    EXPECT_EQ(Int32At(b, 560), 297);
    EXPECT_EQ(Int32At(b, 564), 210);
    EXPECT_EQ(uchar(b.at(918)), 1);
    EXPECT_EQ(uchar(b.at(0)), 1);
}

TEST(PrintTexts, HeaderAndFooterKeepEightyCharactersAndATerminator)
{
    struct Case {
        int length;
        int kept;
    } cases[] = {{0, 0}, {5, 5}, {80, 80}, {81, 80}, {200, 80}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        TMVPrinter_rec rec;
        // The room is filled with x first, so a copy that writes only the new text and one
        // terminator would leave x behind and fail the loop below.
        rec.header_text.fill(u'x');
        const QString text(c.length, QLatin1Char('h'));
        SetHeader(text, rec);
        SetFooter(text.toUpper(), rec);
        EXPECT_EQ(HeaderText(rec), text.left(c.kept));
        EXPECT_EQ(FooterText(rec), text.toUpper().left(c.kept));
        // Unit 80 is the last of the 81 and is kept for the terminator, which is why 81 and 200
        // characters are both cut to 80.
        EXPECT_EQ(rec.header_text[80], 0);
        EXPECT_EQ(rec.footer_text[80], 0);
        // The rest of the room is cleared.
        for (size_t i = size_t(c.kept); i < 81; ++i)
            EXPECT_EQ(rec.header_text[i], 0) << i;
    }
    // A stored text of all 81 units without a terminator is read to the
    // end of its room, never beyond.
    TMVPrinter_rec full;
    full.header_text.fill(u'a');
    full.footer_text.fill(u'b');
    EXPECT_EQ(HeaderText(full), QString(81, QLatin1Char('a')));
    EXPECT_EQ(FooterText(full), QString(81, QLatin1Char('b')));
}

TEST(PrintTexts, InvertTheRectTurnsBetweenUprightAndAcross)
{
    struct Case {
        std::array<int32_t, 4> from, to;
    } cases[] = {
        {{0, 0, 210, 297}, {0, 0, 297, 210}},
        {{10, 15, 190, 272}, {15, 10, 272, 190}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        std::array<int32_t, 4> r = c.from;
        // Swaps left with top and right with bottom, so 10, 15, 190, 272 becomes 15, 10, 272, 190.
        // Doing it twice must give back the start.
        InvertTheRect(r);
        EXPECT_EQ(r, c.to);
        InvertTheRect(r);
        EXPECT_EQ(r, c.from);
    }
}

TEST(PrintTexts, DatePlaceholdersAreFilledAndPageNumbersLeft)
{
    const TLocaleFormatSettings saved = FormatSettings();
    TLocaleFormatSettings settings = saved;
    // In these format strings mm is the month and nn the minutes, while QDate spells the month MM;
    // the two spellings below therefore mean the same date.
    settings.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    settings.ShortTimeFormat = QStringLiteral("hh:nn");
    SetFormatSettings(settings);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString out = FormattedWithDateStr(QStringLiteral("<date> list, <date>, <page number> at <time>"));
    const QString todayAfter = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Put back before the first ASSERT, because a failing one leaves the function and would keep
    // the changed global settings for later tests.
    SetFormatSettings(saved);

    // The back-reference \1 requires both date placeholders to give the same text, and the page
    // number placeholder must come through as it was.
    const QRegularExpression form(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d) list, \\1, <page number> at \\d\\d:\\d\\d$"));
    const auto match = form.match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    // The day may have turned while the test ran.
    EXPECT_TRUE(match.captured(1) == today || match.captured(1) == todayAfter) << out.toStdString();

    // Texts without an exact placeholder come back unchanged: names are matched by case, and a
    // bracket that is not closed is plain text.
    for (const char *plain : {"", "Results", "<page number>", "<Date>", "a < b > c", "<date"}) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(FormattedWithDateStr(QString::fromLatin1(plain)), QString::fromLatin1(plain));
    }
}

TEST(ThePrinter, PrintsOnlyWhereThereIsSomethingToPrintTo)
{
    testsupport::ScratchDir dir;
    QPrinter &printer = CurrentPrinter();
    EXPECT_EQ(&printer, &CurrentPrinter());
    EXPECT_TRUE(printer.fullPage());
    printer.setOutputFileName(dir.file(QStringLiteral("out.pdf")));
    // An output file is enough to print to, even with no printer installed; it has no place in the
    // printer list, so the index is -1 and the name empty.
    EXPECT_TRUE(CurrentPrinterCanPrint());
    EXPECT_EQ(CurrentPrinterIndex(), -1);
    EXPECT_TRUE(CurrentPrinterName().isEmpty());
    printer.setOutputFileName(QString());
    // What holds without an output file depends on the machine, so the check is made only where no
    // printer is installed.
    if (PrinterNames().isEmpty()) {
        EXPECT_FALSE(CurrentPrinterCanPrint());
        EXPECT_TRUE(CurrentPrinterName().isEmpty());
    }
}

}  // namespace

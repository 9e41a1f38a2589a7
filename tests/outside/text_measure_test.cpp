/*
 * Checks text measuring in its two forms: fixed advances that come out the same whatever fonts a
 * machine has, and a measurer function that a program installs in their place. The installed
 * measurer and the pixels per inch are shared by the whole process. Each test that changes one of
 * them therefore puts it back at its end, or tests run later would measure differently.
 */
#include "outside/text_measure.h"

#include <gtest/gtest.h>

namespace {

TMeasureFont font(const char *name, int pixels, bool bold = false)
{
    TMeasureFont f;
    f.Name = QString::fromLatin1(name);
    f.PixelHeight = pixels;
    f.Bold = bold;
    return f;
}

}  // namespace

TEST(TextMeasure, FixedMetrics)
{
    // Sans-serif advances at 13 pixels: "0" 7, "i" 3, "W" 12.
    EXPECT_EQ(FixedMetricsTextExtent(QStringLiteral("0"), font("Arial", 13)).cx, 7);
    EXPECT_EQ(FixedMetricsTextExtent(QStringLiteral("iW"), font("Arial", 13)).cx, 3 + 12);
    // The height is that of a line and not the font's pixel height: 13 gives 15.
    EXPECT_EQ(FixedMetricsTextExtent(QStringLiteral("0"), font("Arial", 13)).cy, 15);
    // Monospace families give every character the same advance.
    EXPECT_EQ(FixedMetricsTextExtent(QStringLiteral("iW"), font("Courier New", 20)).cx, 24);
    // Unknown families measure as the sans-serif face; names ignore case.
    EXPECT_EQ(FixedMetricsTextExtent(QStringLiteral("abc"), font("No Such Face", 13)).cx,
              FixedMetricsTextExtent(QStringLiteral("abc"), font("ARIAL", 13)).cx);
    EXPECT_LT(FixedMetricsTextExtent(QStringLiteral("abcdef"), font("Calibri", 13)).cx,
              FixedMetricsTextExtent(QStringLiteral("abcdef"), font("Arial", 13)).cx);
    EXPECT_GT(FixedMetricsTextExtent(QStringLiteral("abcdef"), font("Arial", 13, true)).cx,
              FixedMetricsTextExtent(QStringLiteral("abcdef"), font("Arial", 13)).cx);
    // A wide ideograph takes a full em; a surrogate pair is one character.
    EXPECT_EQ(FixedMetricsTextExtent(QString(QChar(0x4E2D)), font("Arial", 13)).cx, 13);
    // This ideograph is two UTF-16 units; measured unit by unit it would not come out as one em of
    // 13.
    EXPECT_EQ(FixedMetricsTextExtent(QString::fromUcs4(U"\U00020000"), font("Arial", 13)).cx, 13);
    EXPECT_EQ(FixedMetricsTextExtent(QString(), font("Arial", 13)).cx, 0);
}

TEST(TextMeasure, InstalledMeasurerIsAsked)
{
    // Gives figures the fixed metrics do not: "ab" is 2 * 100 wide and 13 high instead of 15.
    SetTextMeasurer([](const QString &text, const TMeasureFont &f) {
        return TTextExtent{int(text.size()) * 100, f.PixelHeight};
    });
    const TTextExtent e = MeasureText(QStringLiteral("ab"), font("Arial", 13));
    EXPECT_EQ(e.cx, 200);
    EXPECT_EQ(e.cy, 13);
    // Null takes the measurer out again, and "0" is back at its fixed 7.
    SetTextMeasurer(nullptr);
    EXPECT_EQ(MeasureText(QStringLiteral("0"), font("Arial", 13)).cx, 7);
}

TEST(TextMeasure, PixelsPerInchSetting)
{
    EXPECT_EQ(ScreenPixelsPerInch(), 96);
    SetScreenPixelsPerInch(120);
    EXPECT_EQ(ScreenPixelsPerInch(), 120);
    // Zero is no resolution but the way back to the default of 96.
    SetScreenPixelsPerInch(0);
    EXPECT_EQ(ScreenPixelsPerInch(), 96);
}

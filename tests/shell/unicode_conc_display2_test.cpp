// Painting concordance lines: the hit at the cell's middle and its sideways
// shift, the first line on the top edge of a low cell and centred in a tall
// one, the right-to-left mirror, highlighted backgrounds by output, and
// measuring that grows the rectangle by at most nine lines each way.
#include "shell/unicode_conc_display2.h"

#include "outside/colour_routines.h"
#include "shell/rtl_and_ltr_painting.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QFont TestFont(QStringLiteral("DejaVu Sans"), 10);

// Metrics on the kind of device the tests paint on.
QFontMetrics ImageMetrics()
{
    static QImage device(1, 1, QImage::Format_RGB32);
    return QFontMetrics(TestFont, &device);
}

// The text of every chunk but the hit in black, the hit in red.
struct TConcFixture {
    TConcFixture()
    {
        painter.fdefault_ColoursAndFont.replace = 1;
        painter.SetBaseColour(clBlack);
        painter.SetBaseBackground(clWhite);
        painter.SetHighlightBackground(clYellow);
    }
    void MarkHit(int start, int length)
    {
        TExtraFontRec hit;
        hit.start = start;
        hit.finish = start + length - 1;
        hit.text_colour = clRed;
        hit.background_colour = clWhite;
        hit.highlighted_text_colour = clRed;
        hit.highlighted_background_colour = clYellow;
        fonts.Clear();
        fonts.Add(hit);
    }
    QImage Draw(const QString &text, int midpoint, int length, QSize size, bool highlighted = false,
                TMVoutput output = 0)
    {
        MarkHit(midpoint, length);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(TestFont);
        result = painter.DrawConcText(p, text, midpoint, length, TestFont, 0, &fonts, QRect(QPoint(0, 0), size),
                                      highlighted, false, output);
        return image;
    }
    TDrawTextForGrid painter;
    TExtraFontList fonts;
    QRect result;
};

bool Reddish(QRgb p) { return qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110; }
bool Dark(QRgb p) { return qGray(p) < 128; }

// Leftmost and rightmost columns, top and bottom rows holding a pixel that
// passes the test; -1 when none.
QRect Extent(const QImage &image, bool (*test)(QRgb))
{
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y))) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
                top = top < 0 ? y : top;
                bottom = y;
            }
    return left < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

const QString Line = QStringLiteral("before the words HIT after the words");
constexpr int HitAt = 18;  // 1-based position of "HIT"

TEST(DrawConcText, HitStartsAtTheMiddleShiftedByTheDisplacement)
{
    const int n = ImageMetrics().horizontalAdvance(QLatin1Char('n'));
    for (int shift : {0, 5, -7}) {
        TConcFixture f;
        f.painter.SetHorizontalConcDisplacement(shift);
        const QImage image = f.Draw(Line, HitAt, 3, QSize(600, 20));
        const int x0 = 300 + shift * n;
        EXPECT_EQ(f.painter.LastStartPoint.x(), x0) << shift;
        const QRect hit = Extent(image, Reddish);
        ASSERT_FALSE(hit.isNull()) << shift;
        EXPECT_NEAR(hit.left(), x0, 2) << shift;
        // The text before the hit ends just left of it.
        const QRect dark = Extent(image.copy(0, 0, x0, 20), Dark);
        ASSERT_FALSE(dark.isNull());
        EXPECT_GT(dark.right(), x0 - 12);
    }
    // The shift stays within -50..50.
    TDrawTextForGrid painter;
    painter.SetHorizontalConcDisplacement(80);
    EXPECT_EQ(painter.HorizontalConcDisplacement(), 50);
    painter.SetHorizontalConcDisplacement(-51);
    EXPECT_EQ(painter.HorizontalConcDisplacement(), -50);
}

TEST(DrawConcText, LowCellsDrawOnTheTopEdgeTallOnesCentreTheFirstLine)
{
    const int lineHeight = ImageMetrics().height();
    struct Case {
        int height;
        int expectedY;
    };
    const std::vector<Case> cases = {
        {lineHeight, 0},
        {2 * lineHeight - 1, 0},
        {2 * lineHeight, (2 * lineHeight - lineHeight) / 2},
        {100, (100 - lineHeight) / 2},
    };
    for (const Case &c : cases) {
        TConcFixture f;
        const QImage image = f.Draw(Line, HitAt, 3, QSize(600, c.height));
        EXPECT_EQ(f.painter.LastStartPoint.y(), c.expectedY) << c.height;
        const QRect hit = Extent(image, Reddish);
        ASSERT_FALSE(hit.isNull()) << c.height;
        EXPECT_GE(hit.top(), c.expectedY) << c.height;
        EXPECT_LE(hit.bottom(), c.expectedY + lineHeight) << c.height;
    }
}

TEST(DrawConcText, RightToLeftBaseMirrorsTheLine)
{
    // Hebrew words; the hit is the third.
    const QString a = QStringLiteral("\u05D0\u05D1\u05D2"), hitWord = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const QString line = a + QStringLiteral(" ") + a + QStringLiteral(" ") + hitWord + QStringLiteral(" ") + a +
                         QStringLiteral(" ") + a;
    const int hitAt = 2 * int(a.size()) + 3;
    TConcFixture f;
    f.painter.SetBidi(Qt::RightToLeft);
    const QImage image = f.Draw(line, hitAt, int(hitWord.size()), QSize(600, 20));
    const QRect hit = Extent(image, Reddish);
    ASSERT_FALSE(hit.isNull());
    // The hit is read from x0 leftwards: it ends at the middle.
    EXPECT_NEAR(hit.right(), 300, 3);
    EXPECT_LT(hit.left(), 300 - 10);
    // The text after the hit lies left of it, the text before it right.
    EXPECT_FALSE(Extent(image.copy(0, 0, hit.left() - 2, 20), Dark).isNull());
    EXPECT_FALSE(Extent(image.copy(hit.right() + 4, 0, 600 - hit.right() - 4, 20), Dark).isNull());
    // Latin text in a right-to-left line keeps its own order as a block:
    // the hit opens the block that ends at the middle.
    TConcFixture latin;
    latin.painter.SetBidi(Qt::RightToLeft);
    const QImage latinImage = latin.Draw(Line, HitAt, 3, QSize(600, 20));
    const QRect latinHit = Extent(latinImage, Reddish);
    const QRect latinAfter = Extent(latinImage.copy(latinHit.right() + 2, 0, 300 - latinHit.right() - 2, 20), Dark);
    EXPECT_FALSE(latinAfter.isNull()) << "the words after the hit follow it towards the middle";
}

TEST(DrawConcText, BackgroundByHighlightAndOutput)
{
    struct Case {
        bool highlighted;
        TMVoutput output;
        bool monochrome;
        TColor expected;
    };
    const std::vector<Case> cases = {
        {false, 0, false, clWhite}, {true, 0, false, clYellow}, {true, 2, false, clYellow},
        {true, 3, false, clYellow}, {true, 4, false, clWhite},  {false, 4, true, clYellow},
        {false, 0, true, clWhite},
    };
    for (const Case &c : cases) {
        TConcFixture f;
        f.painter.SetMonoChromePrinting(c.monochrome);
        const QImage image = f.Draw(Line, HitAt, 3, QSize(600, 20), c.highlighted, c.output);
        EXPECT_EQ(QColor(image.pixel(2, 18)), ToQColor(c.expected))
            << c.highlighted << " " << int(c.output) << " " << c.monochrome;
    }
}

TEST(DrawConcText, LongLinesWrapAndMeasuringGrowsAtMostNineLines)
{
    const int lineHeight = ImageMetrics().height();
    const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(60);
    const QString text = words + QStringLiteral("HIT ") + words;
    const int hitAt = int(words.size()) + 1;

    // A tall cell takes further lines above and below the hit's line.
    TConcFixture tall;
    tall.Draw(text, hitAt, 3, QSize(300, 5 * lineHeight + 10));
    EXPECT_GT(tall.painter.LastFollowingLines, 1);
    EXPECT_GT(tall.painter.LastPrecedingLines, 1);
    EXPECT_FALSE(tall.painter.text_fits_within_Rect);
    EXPECT_EQ(tall.result, QRect(0, 0, 300, 5 * lineHeight + 10)) << "drawing keeps the rectangle";

    // Measuring a one-line cell: nine more lines each way, no more.
    TConcFixture measure;
    measure.painter.SetJustMeasuring(true);
    const QImage image = measure.Draw(text, hitAt, 3, QSize(300, lineHeight));
    EXPECT_EQ(measure.result.bottom(), lineHeight - 1 + 9 * lineHeight);
    EXPECT_EQ(measure.result.top(), -9 * lineHeight);
    EXPECT_TRUE(Extent(image, Dark).isNull()) << "nothing painted while measuring";

    // A line that needs two more lines below grows by two.
    TConcFixture some;
    some.painter.SetJustMeasuring(true);
    const QString shortAfter = QStringLiteral("HIT ") + QStringLiteral("abc ").repeated(30);
    const int width = 200;
    some.Draw(shortAfter, 1, 3, QSize(width, lineHeight));
    const int grown = (some.result.bottom() - (lineHeight - 1)) / lineHeight;
    EXPECT_GE(grown, 1);
    EXPECT_LE(grown, 9);
    EXPECT_EQ(some.result.top(), 0) << "nothing before the hit";
    EXPECT_EQ(grown + 1, some.painter.LastFollowingLines);
}

TEST(DrawConcText, EmptyAndHostileLinesAreSafe)
{
    TConcFixture f;
    QImage image = f.Draw(QString(), 1, 1, QSize(100, 20));
    EXPECT_EQ(f.result, QRect(0, 0, 100, 20));
    EXPECT_TRUE(Extent(image, Dark).isNull());
    for (const QString &text : {QStringLiteral("   "), QString(QChar(0xD800)) + QStringLiteral("x"),
                                QStringLiteral("a\x01\x02\r\nb"), QStringLiteral("x").repeated(5000)}) {
        f.Draw(text, 3, 100000, QSize(100, 20));
        f.Draw(text, 3, 1, QSize(1, 1));
        f.Draw(text, -5, -5, QSize(100, 200));
    }
    SUCCEED();
}

}  // namespace

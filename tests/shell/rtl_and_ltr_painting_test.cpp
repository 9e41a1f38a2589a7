// Painting text in either writing direction: the direction of a language,
// colours both ways, a whole line placed from its start (left to right) or
// its end (right to left) and kept inside its clip, and word-wrapped text
// kept inside the cell's margins.
#include "shell/rtl_and_ltr_painting.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Paints text into small off-screen images and judges the result by where dark pixels land, so no
// reference pictures are needed. Painted hands a prepared painter to a lambda and returns the
// image; Ink reduces that image to the box around its dark pixels, which the checks compare with
// the requested point, clip or cell margins. Tolerances of a few pixels leave room for the blank
// edges and smoothing of glyphs. The language and colour checks need no image.
const QFont TestFont(QStringLiteral("DejaVu Sans"), 10);

// Columns and rows holding dark pixels; a null rectangle when none.
QRect Ink(const QImage &image)
{
    // Here -1 means no dark pixel yet. Only left and top must test for it, because a plain minimum
    // would keep -1 for good.
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
                top = top < 0 ? y : top;
                bottom = y;
            }
    // A rectangle built from two corners includes both, so dark columns 100 to 150 give right()
    // 150 and a width of 51.
    return left < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

template <class Paint>
QImage Painted(QSize size, Paint paint)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // The height checks measure with this same font; painting with another would make their limits
    // meaningless.
    p.setFont(TestFont);
    p.setPen(Qt::black);
    paint(p);
    return image;
}

TEST(RtlAndLtrPainting, DirectionOfLanguages)
{
    struct Case {
        uint32_t LCID;
        Qt::LayoutDirection expected;
    };
    // 1055 and 1056 are neighbours with opposite directions, so nearness of codes says nothing. 0
    // and 0x7777 must come out left to right.
    const std::vector<Case> cases = {
        {1033, Qt::LeftToRight}, {1037, Qt::RightToLeft}, {1025, Qt::RightToLeft}, {1065, Qt::RightToLeft},
        {1056, Qt::RightToLeft}, {1055, Qt::LeftToRight}, {0, Qt::LeftToRight},     {0x7777, Qt::LeftToRight},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BiDiModeFromLCID(c.LCID), c.expected) << c.LCID;
}

TEST(RtlAndLtrPainting, ColoursBothWays)
{
    for (TColor colour : {TColor(0x000000), TColor(0xFFFFFF), TColor(0x0000FF), TColor(0x123456)}) {
        const QColor q = ToQColor(colour);
        // Red sits in the lowest byte: 0x123456 has red 0x56, green 0x34 and blue 0x12.
        EXPECT_EQ(q.red(), colour & 0xFF);
        EXPECT_EQ(q.blue(), (colour >> 16) & 0xFF);
        EXPECT_EQ(FromQColor(q), colour);
    }
    EXPECT_EQ(FromQColor(QColor(0x40, 0x80, 0xFF)), TColor(0xFF8040));
}

TEST(RtlAndLtrPainting, LinesStartOrEndAtTheirPoint)
{
    const QString text = QStringLiteral("Hamburg");
    const QSize size(300, 30);
    QSize measured;
    const QImage ltr = Painted(size, [&](QPainter &p) {
        // Measured inside the lambda because the size depends on the font set on this painter.
        measured = CanvasPixelWidthAndHeight(p, text);
        PaintALine(p, 100, 5, QRect(QPoint(0, 0), size), text, false, false);
    });
    const QRect ink = Ink(ltr);
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.left(), 100, 2);
    EXPECT_NEAR(ink.right(), 100 + measured.width(), 3);
    EXPECT_GE(ink.top(), 5);
    EXPECT_LE(ink.bottom(), 5 + measured.height());

    const QImage rtl = Painted(size, [&](QPainter &p) {
        // Here 200 is the right end of the line, so the ink must extend leftwards from it.
        PaintALine(p, 200, 5, QRect(QPoint(0, 0), size), QStringLiteral("\u05E9\u05DC\u05D5\u05DD abc"), true, false);
    });
    const QRect rtlInk = Ink(rtl);
    ASSERT_FALSE(rtlInk.isNull());
    EXPECT_NEAR(rtlInk.right(), 200, 3) << "a right-to-left line ends at its point";
    EXPECT_LT(rtlInk.left(), 200 - 20);

    // Clipped, nothing lands outside the clip.
    const QRect clip(100, 0, 20, 30);
    // The clip covers columns 100 to 119, too narrow for the word, so unclipped ink would show to
    // its right.
    const QImage clipped = Painted(size, [&](QPainter &p) { PaintALine(p, 100, 5, clip, text, false, true); });
    const QRect clippedInk = Ink(clipped);
    ASSERT_FALSE(clippedInk.isNull());
    EXPECT_TRUE(clip.contains(clippedInk));
    // An empty text paints nothing.
    EXPECT_TRUE(Ink(Painted(size, [&](QPainter &p) { PaintALine(p, 100, 5, clip, QString(), false, true); })).isNull());
}

TEST(RtlAndLtrPainting, WordWrappedTextStaysInsideTheCell)
{
    const QString text = QStringLiteral("several short words wrapped onto further lines of the cell");
    const QRect cell(10, 10, 120, 200);
    const int margin = 4;
    for (bool rightToLeft : {false, true}) {
        for (bool rightAligned : {false, true}) {
            const QImage image = Painted(QSize(200, 250), [&](QPainter &p) {
                DrawWordWrapped(p, cell, cell.left() + margin, text, margin, true, rightToLeft, rightAligned);
            });
            const QRect ink = Ink(image);
            ASSERT_FALSE(ink.isNull());
            // The cell spans columns 10 to 129, so its margins leave 14 to 125; one pixel more is
            // allowed on either side.
            EXPECT_GE(ink.left(), cell.left() + margin - 1);
            EXPECT_LE(ink.right(), cell.right() - margin + 1);
            EXPECT_GT(ink.height(), 3 * QFontMetrics(TestFont, &image).height()) << "several lines";
            // Left-aligned lines from left to right may end anywhere, so only the other three
            // combinations must reach beyond column 119.
            if (rightToLeft || rightAligned)
                EXPECT_GT(ink.right(), cell.right() - margin - 6) << "lines end at the right margin";
        }
    }
    // Without wrapping one line, centred vertically, clipped to the cell.
    const QImage single = Painted(QSize(200, 250), [&](QPainter &p) {
        DrawWordWrapped(p, cell, cell.left() + margin, text, margin, false, false, false);
    });
    const QRect ink = Ink(single);
    ASSERT_FALSE(ink.isNull());
    EXPECT_LE(ink.right(), cell.right());
    EXPECT_LT(ink.height(), 2 * QFontMetrics(TestFont, &single).height());
    EXPECT_NEAR((ink.top() + ink.bottom()) / 2, cell.center().y(), 6);
    // A huge text or an empty cell is safe.
    Painted(QSize(50, 50), [&](QPainter &p) {
        // Neither picture is examined; the step passes when both calls return.
        DrawWordWrapped(p, QRect(0, 0, 40, 40), 2, QStringLiteral("x ").repeated(50000), 2, true, false, false);
        DrawWordWrapped(p, QRect(), 0, text, 2, true, false, false);
    });
}

}  // namespace

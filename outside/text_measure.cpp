#include "outside/text_measure.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cmath>

namespace {

// Process-wide: the screen's measures, the same for every run.
QMutex measurerLock;
TTextMeasurer installedMeasurer;
std::atomic<int> pixelsPerInch{96};

// Advance widths, in thousandths of the em, of the printable ASCII
// characters 32 to 126 in a Helvetica-compatible sans-serif face.
const short kSansWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // space to /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,                              // 0 to 9
    278, 278, 584, 584, 584, 556, 1015,                                            // : to @
    667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,               // A to M
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,               // N to Z
    278, 278, 278, 469, 556, 333,                                                  // [ to `
    556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,               // a to m
    556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500,               // n to z
    334, 260, 334, 584,                                                            // { to ~
};

struct FamilyMetrics {
    const char *name;
    double widthScale;   // against the sans-serif table
    double lineHeight;   // ascent plus descent, in ems
    bool monospace;
};

const FamilyMetrics kFamilies[] = {
    {"arial", 1.0, 1.117, false},
    {"helvetica", 1.0, 1.117, false},
    {"liberation sans", 1.0, 1.117, false},
    {"calibri", 0.9, 1.221, false},
    {"tahoma", 0.97, 1.207, false},
    {"verdana", 1.12, 1.215, false},
    {"times new roman", 0.89, 1.149, false},
    {"courier new", 1.0, 1.133, true},
    {"courier", 1.0, 1.133, true},
    {"consolas", 1.0, 1.171, true},
    {"lucida console", 1.0, 1.0, true},
};

const FamilyMetrics &familyOf(const QString &name)
{
    const QString lower = name.trimmed().toLower();
    for (const FamilyMetrics &f : kFamilies) {
        if (lower == QLatin1String(f.name))
            return f;
    }
    return kFamilies[0];
}

// Wide (East Asian) characters take a full em; other letters outside ASCII
// take the width of a digit.
int advanceOf(char32_t ch, const FamilyMetrics &family)
{
    if (family.monospace)
        return 600;
    if (ch >= 32 && ch <= 126)
        return kSansWidths[ch - 32];
    if ((ch >= 0x1100 && ch <= 0x115F) || (ch >= 0x2E80 && ch <= 0xA4CF) || (ch >= 0xAC00 && ch <= 0xD7A3) ||
        (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFF00 && ch <= 0xFF60) || (ch >= 0x20000 && ch <= 0x3FFFD))
        return 1000;
    if (ch < 32 || (ch >= 0x300 && ch <= 0x36F) || ch == 0x200B || ch == 0x200C || ch == 0x200D)
        return 0;
    return 556;
}

}  // namespace

void SetTextMeasurer(TTextMeasurer Measurer)
{
    QMutexLocker lock(&measurerLock);
    installedMeasurer = std::move(Measurer);
}

bool HasTextMeasurer()
{
    QMutexLocker lock(&measurerLock);
    return static_cast<bool>(installedMeasurer);
}

TTextExtent MeasureText(const QString &Text, const TMeasureFont &Font)
{
    TTextMeasurer measurer;
    {
        QMutexLocker lock(&measurerLock);
        measurer = installedMeasurer;
    }
    return measurer ? measurer(Text, Font) : FixedMetricsTextExtent(Text, Font);
}

TTextExtent FixedMetricsTextExtent(const QString &Text, const TMeasureFont &Font)
{
    const FamilyMetrics &family = familyOf(Font.Name);
    const double em = std::abs(Font.PixelHeight);
    // Bold faces run about six per cent wider.
    const double scale = family.widthScale * (Font.Bold ? 1.06 : 1.0) * em / 1000.0;
    TTextExtent extent;
    // Each glyph's advance is rounded on its own, as the screen lays glyphs
    // out on whole pixels.
    for (char32_t ch : Text.toUcs4())
        extent.cx += static_cast<int>(std::lround(advanceOf(ch, family) * scale));
    extent.cy = static_cast<int>(std::lround(em * family.lineHeight));
    return extent;
}

int ScreenPixelsPerInch() { return pixelsPerInch.load(); }

void SetScreenPixelsPerInch(int PixelsPerInch) { pixelsPerInch.store(PixelsPerInch >= 1 ? PixelsPerInch : 96); }

/*
 * Holds the one printer of the program and works out from it, and from four margins, the page
 * sizes stored in a printer record. SetPrinterSizesToMargins does the computing;
 * ApplyRecordMargins and FillPrinterInfoWhenNeeded only choose the margins it starts from. Lengths
 * stay in millimetres as doubles until they are stored, so rounding happens once. The record's
 * orientation is an input and has to be set before any of these calls. The rest stores header and
 * footer texts and fills in their date and time.
 */
#include "shell/printutilities.h"

#include "outside/date_utils.h"
#include "outside/rtl_formatting.h"
#include "outside/text_measure.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Paper of a printer that reports none.
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;

std::unique_ptr<QPrinter> &printerSlot()
{
    // Starts empty and is filled by CurrentPrinter, so no QPrinter is built during static
    // initialisation, before the application object exists.
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

double toMillimetres(float value, uint8_t units)
{
    // Any unit code other than pmInches counts as millimetres, here and in fromMillimetres.
    return units == pmInches ? double(value) * 25.4 : double(value);
}

float fromMillimetres(double mm, uint8_t units)
{
    return float(units == pmInches ? mm / 25.4 : mm);
}

// The printer's paper in millimetres, upright (width below height).
QSizeF uprightPaperMm(const QPrinter &printer)
{
    QSizeF size = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    // The comparison is negated so that a NaN size also falls back to A4.
    if (!(size.width() > 0 && size.height() > 0) || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        size = QSizeF(kA4WidthMm, kA4HeightMm);
    // A page of 297 by 210 becomes 210 by 297, so the caller can turn it for landscape without
    // asking how it was stored.
    if (size.width() > size.height())
        size.transpose();
    return size;
}

struct TMarginsMm {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// At least a millimetre each way must stay printable.
bool marginsFit(const TMarginsMm &m, double width, double height)
{
    const double all[] = {m.left, m.top, m.right, m.bottom};
    for (double v : all)
        if (!std::isfinite(v) || v < 0)
            return false;
    // On paper 210 wide, side margins of 104 and 105 still fit, while 105 and 105 do not.
    return m.left + m.right <= width - 1 && m.top + m.bottom <= height - 1;
}

// The printer's own margins, turned with the page.
TMarginsMm printerMarginsMm(const QPrinter &printer, bool landscape)
{
    const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
    TMarginsMm upright{m.left(), m.top(), m.right(), m.bottom()};
    // A landscape layout is first brought back to upright by swapping the axes. The same swap at
    // the end turns it across again, so landscape margins of left 5 and top 10 come back unchanged
    // when landscape is asked for.
    if (printer.pageLayout().orientation() == QPageLayout::Landscape)
        upright = {m.top(), m.left(), m.bottom(), m.right()};
    if (!landscape)
        return upright;
    return {upright.top, upright.left, upright.bottom, upright.right};
}

int32_t roundToInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    // Clamped before rounding, because a larger value would not fit the 32-bit result.
    return int32_t(std::lround(std::clamp(v, -1e9, 1e9)));
}

int printerResolution()
{
    const int dpi = CurrentPrinter().resolution();
    return dpi > 0 ? dpi : 600;
}

QString replacedEverywhere(QString text, const QString &placeholder, const QString &value)
{
    return text.replace(placeholder, value);
}

}  // namespace

QPrinter &CurrentPrinter()
{
    auto &printer = printerSlot();
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Such a PDF printer has no output file yet, so CurrentPrinterCanPrint stays false until
        // one is set.
        if (QPrinterInfo::availablePrinterNames().isEmpty())
            printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setFullPage(true);
        if (!(printer->pageLayout().pageSize().isValid()))
            printer->setPageSize(QPageSize(QPageSize::A4));
    }
    return *printer;
}

QStringList PrinterNames() { return QPrinterInfo::availablePrinterNames(); }

int CurrentPrinterIndex()
{
    QPrinter &printer = CurrentPrinter();
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return -1;
    // indexOf gives -1 by itself when the printer's name is not in the list.
    return int(PrinterNames().indexOf(printer.printerName()));
}

QString CurrentPrinterName()
{
    const int index = CurrentPrinterIndex();
    return index < 0 ? QString() : PrinterNames().at(index);
}

bool CurrentPrinterCanPrint()
{
    QPrinter &printer = CurrentPrinter();
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return !printer.outputFileName().isEmpty();
    return CurrentPrinterIndex() >= 0 && printer.isValid();
}

void SetPrinterSizesToMargins(float leftMargin, float rightMargin, float topMargin, float bottomMargin,
                              uint8_t units, TMVPrinter_rec &rec)
{
    QPrinter &printer = CurrentPrinter();
    // The orientation comes from the record, not from the printer's layout, which may differ.
    const bool landscape = rec.orientation == 1;
    QSizeF paper = uprightPaperMm(printer);
    if (landscape)
        paper.transpose();
    const double width = paper.width(), height = paper.height();

    TMarginsMm m{toMillimetres(leftMargin, units), toMillimetres(topMargin, units), toMillimetres(rightMargin, units),
                 toMillimetres(bottomMargin, units)};
    // The margins are replaced as a set: one bad value discards all four. NaN margins fail here on
    // purpose, which is how FillPrinterInfoWhenNeeded asks for the printer's own.
    if (!marginsFit(m, width, height)) {
        m = printerMarginsMm(printer, landscape);
        if (!marginsFit(m, width, height))
            m = {};
    }

    const int dpi = printerResolution();
    const auto px = [dpi](double mm) { return MillimetresToPixels(mm, dpi); };
    rec.paper_width_mm = roundToInt(width);
    rec.paper_height_mm = roundToInt(height);
    rec.paper_mm = {0, 0, rec.paper_width_mm, rec.paper_height_mm};
    rec.printable_mm = {roundToInt(m.left), roundToInt(m.top), roundToInt(width - m.right),
                        roundToInt(height - m.bottom)};
    // Computed from the unrounded millimetres, not from printable_mm. At 600 dpi, a 10 mm left
    // margin on A4 gives 236, and a right edge at 200 mm gives 4724.
    rec.printable_px = {px(m.left), px(m.top), px(width - m.right), px(height - m.bottom)};
    // Kept at 1 or more so that it can be divided by.
    rec.rows_height = std::max(1, rec.printable_px[3] - rec.printable_px[1]);
    const int screen = std::max(1, ScreenPixelsPerInch());
    rec.preview_pixels_per_inch = screen;
    // A 600 dpi printer with a 96 dpi screen gives 6.25.
    rec.scale = float(dpi) / float(screen);
    // Set before the margins, which are converted to the units stored here.
    rec.units = units == pmInches ? pmInches : pmMillimetres;
    rec.margins = {fromMillimetres(m.left, rec.units), fromMillimetres(m.top, rec.units),
                   fromMillimetres(m.right, rec.units), fromMillimetres(m.bottom, rec.units)};
    rec.filled = 1;
}

void ApplyRecordMargins(TMVPrinter_rec &rec)
{
    // The record keeps left, top, right, bottom, but the parameters run left, right, top, bottom,
    // hence the order 0, 2, 1, 3.
    SetPrinterSizesToMargins(rec.margins[0], rec.margins[2], rec.margins[1], rec.margins[3], rec.units, rec);
}

bool PrinterInfoNeedsFilling(const TMVPrinter_rec &rec)
{
    const auto &mm = rec.printable_mm;
    const auto &px = rec.printable_px;
    // The scale test is negated so that NaN counts as missing. The right and bottom edges are held
    // against the longer paper side, so the check works for either orientation.
    return rec.filled == 0 || rec.rows_height <= 0 || !(rec.scale > 0) || !std::isfinite(rec.scale)
           || rec.preview_pixels_per_inch <= 0 || rec.paper_width_mm <= 0 || rec.paper_height_mm <= 0
           || mm[2] <= mm[0] || mm[3] <= mm[1] || px[2] <= px[0] || px[3] <= px[1] || mm[0] < 0 || mm[1] < 0
           || mm[2] > std::max(rec.paper_width_mm, rec.paper_height_mm)
           || mm[3] > std::max(rec.paper_width_mm, rec.paper_height_mm);
}

void FillPrinterInfoWhenNeeded(TMVPrinter_rec &rec)
{
    if (!PrinterInfoNeedsFilling(rec))
        return;
    if (rec.filled == 0) {
        // A never-filled record has no margins of its own: take the printer's.
        const float nan = std::nanf("");
        SetPrinterSizesToMargins(nan, nan, nan, nan, pmMillimetres, rec);
        return;
    }
    // Margins that no longer fit the current paper are replaced inside this call.
    ApplyRecordMargins(rec);
}

int32_t MillimetresToPixels(double mm, double pixelsPerInch) { return roundToInt(mm * mm_to_inch * pixelsPerInch); }

// The limit counts UTF-16 units, so a character outside the basic plane takes two of the 80.
void SetHeader(const QString &text, TMVPrinter_rec &rec) { SetWideText(rec.header_text, text.left(80)); }

void SetFooter(const QString &text, TMVPrinter_rec &rec) { SetWideText(rec.footer_text, text.left(80)); }

QString HeaderText(const TMVPrinter_rec &rec) { return WideText(rec.header_text); }

QString FooterText(const TMVPrinter_rec &rec) { return WideText(rec.footer_text); }

void InvertTheRect(std::array<int32_t, 4> &rect)
{
    // (10, 20, 200, 280) becomes (20, 10, 280, 200), and a second call restores it.
    std::swap(rect[0], rect[1]);
    std::swap(rect[2], rect[3]);
}

QString FormattedWithDateStr(const QString &text)
{
    // Text without a "<" cannot hold a placeholder, so the clock and the settings are not
    // consulted.
    if (!text.contains(QLatin1Char('<')))
        return text;
    // The clock is read once, so date and time belong to the same moment even around midnight.
    const TDateTime now = Now();
    const TLocaleFormatSettings &settings = FormatSettings();
    QString out = replacedEverywhere(text, QStringLiteral("<date>"),
                                     FormatDateTime(settings.ShortDateFormat, now, settings));
    return replacedEverywhere(out, QStringLiteral("<time>"), FormatDateTime(settings.ShortTimeFormat, now, settings));
}

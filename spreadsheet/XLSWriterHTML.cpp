/*
 * Renders a rectangle of a sheet as an HTML page in two passes over its positions. The first pass
 * turns each position's format into CSS text and keeps, row by row, the index of that text in a
 * list of distinct styles. The second writes the list as numbered classes and then the table,
 * finding each cell's class at the same row-by-row place. The list and the index map are shared by
 * both passes and exist only while a document is being written. The stream and the rectangle are
 * held in fields, so they have to be set before any of the writing steps run.
 */
#include "spreadsheet/XLSWriterHTML.h"

#include "spreadsheet/HList.h"
#include "spreadsheet/XLSCellComment.h"
#include "spreadsheet/XLSFileSave.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"

#include <QRegularExpression>
#include <QStringView>

#include <array>

namespace {

constexpr uint32_t kCSSSlots = 8191;
constexpr TXLColorIndex kWindowTextColor = 57;
constexpr TXLColorIndex kWindowColor = 58;
const QByteArray kCRLF("\r\n");

// A colour with one of these two indices gets no CSS at all, which leaves the choice to the
// browser's defaults.
bool automaticColor(TXLColorIndex AIndex) { return AIndex == kWindowTextColor || AIndex == kWindowColor; }

// The run-time library's trim: blanks and control characters at both ends.
QString trimmedText(const QString &AText)
{
    // Unlike QString::trimmed, this keeps a no-break space (U+00A0), as only codes up to 0x20
    // count. In a text of blanks only, the first loop reaches the end and the result is empty.
    qsizetype first = 0;
    qsizetype last = AText.size();
    while (first < last && AText[first].unicode() <= 0x20)
        ++first;
    while (last > first && AText[last - 1].unicode() <= 0x20)
        --last;
    return AText.mid(first, last - first);
}

// Text in the library code page; each character the page cannot carry
// becomes "&#N;" with its code point, so nothing is lost.
QByteArray pageBytes(const QString &AText)
{
    const QByteArray whole = WideToAnsi(AText);
    // Converting there and back shows whether the page carries the whole text. Only when it does
    // not is the slower loop below needed.
    if (AnsiToWide(whole) == AText)
        return whole;
    QByteArray out;
    for (qsizetype i = 0; i < AText.size();) {
        // A surrogate pair is taken as one character, so that its reference holds the full code
        // point: D83D DE00 becomes "&#128512;" when the page lacks it, not two halves.
        const qsizetype length = AText[i].isHighSurrogate() && i + 1 < AText.size() && AText[i + 1].isLowSurrogate() ? 2 : 1;
        const QString character = AText.mid(i, length);
        const QByteArray bytes = WideToAnsi(character);
        if (AnsiToWide(bytes) == character)
            out += bytes;
        else
            out += "&#" + QByteArray::number(character.toUcs4().value(0)) + ';';
        i += length;
    }
    return out;
}

QString escapedMarkup(const QString &AText)
{
    QString escaped = AText;
    // The ampersand has to go first. Done after the quote, it would turn the fresh "&quot;" into
    // "&amp;quot;".
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return escaped;
}

QByteArray attributeValue(const QString &AText)
{
    QString escaped = escapedMarkup(AText);
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // The page conversion comes last, because the "&" of a numeric reference it adds must not be
    // escaped again.
    return pageBytes(escaped);
}

// Browsers drop blanks and control characters before and inside a scheme.
bool scriptAddress(const QString &AAddress)
{
    // The test runs on a compacted copy and ignores case, so " Java\tScript:x" is recognised too.
    // The address itself is not changed.
    QString compact;
    for (QChar ch : AAddress) {
        if (ch.unicode() > 0x20)
            compact += ch;
    }
    return compact.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive);
}

QByteArray cssFontName(const QString &AName)
{
    QString name = AName;
    // The name stands without quotes in the style block, where these characters could end the
    // declaration, the rule or the style element.
    name.remove(QRegularExpression(QStringLiteral("[;{}<>]")));
    return pageBytes(name);
}

// Alignments without a counterpart here give an empty string, which CellStyleToCSS still writes as
// a blank line.
QByteArray hAlignToCSS(TCellHAlignment AAlign)
{
    switch (AAlign) {
    case xlHAlignLeft:
        return "text-align: left;";
    case xlHAlignCenter:
        return "text-align: center;";
    case xlHAlignRight:
        return "text-align: right;";
    case xlHAlignJustify:
        return "text-align: justify;";
    default:
        return QByteArray();
    }
}

QByteArray vAlignToCSS(TCellVAlignment AAlign)
{
    switch (AAlign) {
    case xlVAlignTop:
        return "vertical-align:top;";
    case xlVAlignCenter:
        return "vertical-align:center;";
    case xlVAlignBottom:
        return "vertical-align:bottom;";
    case xlVAlignJustify:
        return "vertical-align:justify;";
    }
    return QByteArray();
}

// CSS has fewer line styles than a sheet, so several share one word: dash-dot becomes dashed,
// dash-dot-dot becomes dotted. Thin and thick are both solid and differ only through the width
// that CellStyleToCSS adds.
QByteArray borderStyleToCSS(TXLBorderStyle AStyle)
{
    switch (AStyle) {
    case bsThin:
    case bsMedium:
    case bsThick:
    case bsHair:
        return "solid";
    case bsDashed:
    case bsMediumDashed:
    case bsDashDot:
    case bsMediumDashDot:
    case bsSlantedDashDot:
        return "dashed";
    case bsDotted:
    case bsDashDotDot:
    case bsMediumDashDotDot:
        return "dotted";
    case bsDouble:
        return "double";
    default:
        return "none";
    }
}

struct TBorderSide {
    TCellBorderIndex Edge;
    const char *Name;
};
constexpr std::array<TBorderSide, 4> kBorderSides = {
    {{xlBorderTop, "top"}, {xlBorderLeft, "left"}, {xlBorderBottom, "bottom"}, {xlBorderRight, "right"}}};

int32_t visibleColumnWidthPx(TSheet &ASheet, int32_t AColumn)
{
    // A column without a record of its own has the default width; rows below work the same way.
    const std::shared_ptr<TColumn> column = ASheet.Columns()->FindColumn(AColumn);
    return column ? column->VisibleWidthPx() : DefaultColumnWidthPx();
}

int32_t visibleRowHeightPx(TSheet &ASheet, int32_t ARow)
{
    const std::shared_ptr<TRow> row = ASheet.Rows()->FindRow(ARow);
    return row ? row->VisibleHeightPx() : DefaultRowHeightPx();
}

// Each column (or row) counts one pixel more for its grid line.
int64_t spanWidthPx(TSheet &ASheet, int32_t AFrom, int32_t ATo)
{
    // Both ends are included, and an inverted range gives 0. Columns of 64 and 80 pixels give 65 +
    // 81 = 146.
    int64_t width = 0;
    for (int32_t column = AFrom; column <= ATo; ++column)
        width += visibleColumnWidthPx(ASheet, column) + 1;
    return width;
}

int64_t spanHeightPx(TSheet &ASheet, int32_t AFrom, int32_t ATo)
{
    int64_t height = 0;
    for (int32_t row = AFrom; row <= ATo; ++row)
        height += visibleRowHeightPx(ASheet, row) + 1;
    return height;
}

}  // namespace

QByteArray ColorToCSS(int32_t AColor)
{
    // The red byte is the lowest one here but the highest in CSS, so the bytes change places. For
    // 0x030201 the number is 0x010203; its hexadecimal text "10203" is padded to six digits,
    // giving "#010203".
    const uint32_t rgb = uint32_t(ColorToRGB(AColor));
    const uint32_t red = rgb & 0xFF;
    const uint32_t green = (rgb >> 8) & 0xFF;
    const uint32_t blue = (rgb >> 16) & 0xFF;
    return "#" + QByteArray::number((red << 16) | (green << 8) | blue, 16).rightJustified(6, '0').toUpper();
}

// The returned text also serves as the identity of a style: BuildStyleClasses gives two cells one
// class when their texts are equal byte for byte. Anything added here must therefore depend on the
// format alone and keep a fixed order.
QByteArray CellStyleToCSS(const TCustomXLSItem &ACell)
{
    QByteArray css;
    auto line = [&css](const QByteArray &AText) { css += AText + kCRLF; };
    line("font-family: " + cssFontName(ACell.FontName()) + ";");
    line("font-size: " + QByteArray::number(ACell.FontHeight()) + "pt;");
    if (!automaticColor(ACell.FontColorIndex()))
        line("color: " + ColorToCSS(ACell.FontColorRGB()) + ";");
    if (ACell.FontBold())
        line("font-weight: bold;");
    if (ACell.FontItalic())
        line("font-style: italic;");
    if (ACell.FontUnderline())
        line("text-decoration: underline;");
    if (ACell.FontStrikeOut())
        line("text-decoration: line-through;");
    line(hAlignToCSS(ACell.HAlign()));
    line(vAlignToCSS(ACell.VAlign()));
    if (!automaticColor(ACell.FillPatternBGColorIndex()))
        line("background-color: " + ColorToCSS(ACell.FillPatternBGColorRGB()) + ";");
    for (const TBorderSide &side : kBorderSides) {
        const TXLBorderStyle style = ACell.BorderStyle(side.Edge);
        // An edge without a line adds nothing, so unbordered cells keep short styles.
        if (style == bsNone)
            continue;
        const QByteArray prefix = QByteArray("border-") + side.Name;
        line(prefix + "-style: " + borderStyleToCSS(style) + ";");
        if (!automaticColor(ACell.BorderColorIndex(side.Edge)))
            line(prefix + "-color: " + ColorToCSS(ACell.BorderColorRGB(side.Edge)) + ";");
        line(prefix + "-width: " + QByteArray::number(BorderStyleWidthPx(style)) + ";");
    }
    return css;
}

QByteArray HTMLCellText(const QString &AText)
{
    QString text = trimmedText(AText);
    text.replace(QLatin1Char('<'), QLatin1Char('_'));
    text.replace(QLatin1Char('>'), QLatin1Char('_'));
    // This returns before the escaping, which would turn the entity into "&amp;nbsp;".
    if (text.isEmpty())
        return "&nbsp;";
    return pageBytes(escapedMarkup(text));
}

// The sheet is only pointed to, not owned, and must outlive the writer.
TXLSWriterHTML::TXLSWriterHTML(TSheet *ASheet) : FSheet(ASheet) {}

// Defined here because the header only declares THashedStringList, and the unique_ptr needs the
// complete type to delete it.
TXLSWriterHTML::~TXLSWriterHTML() = default;

void TXLSWriterHTML::SaveToStream(QIODevice &AStream, const TRangeRect &ARect)
{
    FStream = &AStream;
    FRect = ARect;
    WriteDocument();
}

void TXLSWriterHTML::Save(const QString &AFileName, const TRangeRect &ARect)
{
    // The file gets its content through SaveToStream, so both ways out produce the same page.
    SaveXLSExportFile(AFileName, [&](QIODevice &file) { SaveToStream(file, ARect); });
}

void TXLSWriterHTML::Write(const QByteArray &ABytes) { WriteXLSBytes(*FStream, ABytes); }

void TXLSWriterHTML::WriteDocument()
{
    Write("<html>" + kCRLF);
    BuildStyleClasses();
    // A failing write would otherwise leave the style list in memory for as long as the writer
    // exists. The closing tag is written after the release, so a failure there has nothing left to
    // free.
    try {
        WriteStyles();
        WriteTable();
    } catch (...) {
        FreeStyleClasses();
        throw;
    }
    FreeStyleClasses();
    Write("</html>");
}

void TXLSWriterHTML::BuildStyleClasses()
{
    FCSSList = std::make_unique<THashedStringList>(kCSSSlots);
    FCSSCellMap.clear();
    // Reserving is skipped for an inverted rectangle, whose count would be meaningless; the loops
    // below then add nothing either.
    if (FRect.RowTo >= FRect.RowFrom && FRect.ColumnTo >= FRect.ColumnFrom)
        FCSSCellMap.reserve(qsizetype(FRect.RowTo - FRect.RowFrom + 1) * (FRect.ColumnTo - FRect.ColumnFrom + 1));
    TCells *cells = FSheet->Cells();
    // A position without a stored cell shows the default format.
    const TCell blank(cells, 0, 0, FSheet->CommonWorkbookCellData());
    // Rendered once, as all positions without a stored cell share it.
    const QByteArray blankStyle = CellStyleToCSS(blank);
    for (int32_t row = FRect.RowFrom; row <= FRect.RowTo; ++row) {
        for (int32_t column = FRect.ColumnFrom; column <= FRect.ColumnTo; ++column) {
            const std::shared_ptr<TCell> cell = cells->FindCell(row, column);
            const QByteArray style = cell ? CellStyleToCSS(*cell) : blankStyle;
            int32_t index = FCSSList->IndexByKey(style);
            if (index < 0) {
                FCSSList->Add(style);
                // The new style is taken to be the last entry, so Add has to append. Styles A, B,
                // A give the indices 0, 1, 0 and two classes.
                index = FCSSList->Count() - 1;
            }
            // One entry is added for every position, blank and merged ones included, since
            // WriteTable computes the place of an entry and does not search for it.
            FCSSCellMap.append(index);
        }
    }
}

void TXLSWriterHTML::FreeStyleClasses()
{
    FCSSList.reset();
    FCSSCellMap.clear();
}

void TXLSWriterHTML::WriteStyles()
{
    Write("<style>" + kCRLF);
    // The list index is the class number, and WriteCell builds the same "xl" name from it.
    for (int32_t i = 0; i < FCSSList->Count(); ++i)
        Write(".xl" + QByteArray::number(i) + kCRLF + " {" + FCSSList->Strings(i) + "}" + kCRLF);
    Write("</style>" + kCRLF);
}

void TXLSWriterHTML::WriteTable()
{
    const int64_t tableWidth = spanWidthPx(*FSheet, FRect.ColumnFrom, FRect.ColumnTo);
    Write("<table cellpadding=0 cellspacing=0 border=0 width=" + QByteArray::number(tableWidth) +
          " style=\"border-collapse:collapse;\">" + kCRLF);
    // The row length of the index map. With three columns, the second row's third cell is at 1 * 3
    // + 2 = 5.
    const int32_t columns = FRect.ColumnTo >= FRect.ColumnFrom ? FRect.ColumnTo - FRect.ColumnFrom + 1 : 0;
    for (int32_t row = FRect.RowFrom; row <= FRect.RowTo; ++row) {
        Write("<tr>" + kCRLF);
        for (int32_t column = FRect.ColumnFrom; column <= FRect.ColumnTo; ++column)
            WriteCell(row, column, FCSSCellMap[qsizetype(row - FRect.RowFrom) * columns + (column - FRect.ColumnFrom)]);
        Write("</tr>" + kCRLF);
    }
    Write("</table>" + kCRLF);
}

void TXLSWriterHTML::WriteCell(int32_t ARow, int32_t AColumn, int32_t AClass)
{
    const std::shared_ptr<TCell> cell = FSheet->Cells()->FindCell(ARow, AColumn);
    QByteArray size;
    TRangeRect merged;
    // A cell marked as merged whose area is not found is written as a single cell.
    if (cell && cell->Merged() && FSheet->FindMergedRectContainingCell(*cell, merged)) {
        // Only the top left cell of the area is written. Its spans already fill the other places,
        // and further cells would push the rest of the row to the right.
        if (ARow != merged.RowFrom || AColumn != merged.ColumnFrom)
            return;
        size = " colspan=" + QByteArray::number(merged.ColumnTo - merged.ColumnFrom + 1) +
               " rowspan=" + QByteArray::number(merged.RowTo - merged.RowFrom + 1) + " " +
               " width=" + QByteArray::number(spanWidthPx(*FSheet, merged.ColumnFrom, merged.ColumnTo)) +
               " height=" + QByteArray::number(spanHeightPx(*FSheet, merged.RowFrom, merged.RowTo));
    } else {
        // The extra pixel is the one the span functions count, so single cells add up to the
        // table's width.
        size = " width=" + QByteArray::number(visibleColumnWidthPx(*FSheet, AColumn) + 1) +
               " height=" + QByteArray::number(visibleRowHeightPx(*FSheet, ARow) + 1);
    }
    const QByteArray text = HTMLCellText(cell ? cell->ValueAsString() : QString());
    const QString link = cell ? cell->Hyperlink() : QString();
    QByteArray content = text;
    // The text is already finished cell content and goes into the anchor as it is; only the
    // address still needs escaping.
    if (!link.isEmpty() && !scriptAddress(link))
        content = "<a href=\"" + attributeValue(link) + "\">" + text + "</a>";
    Write("<td class=\"xl" + QByteArray::number(AClass) + "\"" + size + ">" + content + "</td>" + kCRLF);
}

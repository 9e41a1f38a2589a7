/*
 * Writes a rectangle of a sheet as lines of text, visiting the stored cells and not every
 * position. SaveToStream groups the cells by row, then goes down the rows, filling gaps with
 * copies of one prepared blank line. RowText instead looks up each column of a single row. Both
 * build their lines with the same helper, so a row has the same form either way, and encoding
 * happens only on finished lines.
 */
#include "spreadsheet/XLSWriterTXT.h"

#include "spreadsheet/XLSFileSave.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

QString cellText(TSheet &ASheet, int32_t ARow, int32_t AColumn)
{
    const std::shared_ptr<TCell> cell = ASheet.Cells()->FindCell(ARow, AColumn);
    return cell ? cell->ValueAsString() : QString();
}

// RFC 4180: a value in quotes holds a quote as two.
QString quotedCSV(const QString &AText)
{
    // Inner quotes are doubled before the outer pair is added, so the outer ones stay single: a"b
    // becomes "a""b".
    QString quoted = AText;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray encoded(const QString &AText, TTXTEncoding AEncoding)
{
    // This is applied to whole lines, so separators and line ends are encoded along with the
    // values.
    return AEncoding == txtEncodingUTF16LE ? WideToRawBytes(AText) : WideToAnsi(AText);
}

// The display texts of one row's stored cells, by rising column.
using TRowTexts = std::vector<std::pair<int32_t, QString>>;

// The last column a row's line holds.
int32_t lastColumnOf(const TRowTexts &ATexts, const TRangeRect &ARect, TTXTFields AFields)
{
    if (AFields == txtAllFields)
        return ARect.ColumnTo;
    // Searching from the back finds the last value only if the texts are in column order. When
    // none has content, the result is one before the first column, and the line is just its CR LF.
    const auto last = std::find_if(ATexts.rbegin(), ATexts.rend(), [](const auto &t) { return !t.second.isEmpty(); });
    return last == ATexts.rend() ? int32_t(ARect.ColumnFrom) - 1 : last->first;
}

// A line from the texts of a row's cells, by rising column; the columns
// between them are blank.
QString lineOf(const TRowTexts &ATexts, TTXTFileType AFileType, const TRangeRect &ARect, TTXTFields AFields)
{
    QString line;
    // The iterator moves on only when its column is reached. The texts must therefore be sorted,
    // inside the rectangle and one per column; an entry left of ColumnFrom would block all those
    // after it.
    auto next = ATexts.begin();
    const int32_t lastColumn = lastColumnOf(ATexts, ARect, AFields);
    for (int32_t column = ARect.ColumnFrom; column <= lastColumn; ++column) {
        QString value;
        if (next != ATexts.end() && next->first == column)
            value = (next++)->second;
        // A blank is written as "" in CSV and as nothing otherwise. With only the middle of three
        // columns filled by x, the CSV line is "","x","".
        line += AFileType == txtCSV ? quotedCSV(value) : value;
        if (column < lastColumn) {
            if (AFileType == txtCSV)
                line += QLatin1Char(',');
            else if (AFileType == txtTab)
                line += QLatin1Char('\t');
        }
    }
    return line + QLatin1String("\r\n");
}

}  // namespace

QString TXLSWriterTXT::RowText(int32_t ARow, TTXTFileType AFileType, const TRangeRect &ARect,
                               TTXTFields AFields) const
{
    // Going through the columns in rising order gives the order lineOf needs without a sort. Only
    // the columns of ARect matter here, not its rows.
    TRowTexts texts;
    for (int32_t column = ARect.ColumnFrom; column <= ARect.ColumnTo; ++column)
        if (FSheet->Cells()->FindCell(ARow, column))
            texts.emplace_back(column, cellText(*FSheet, ARow, column));
    return lineOf(texts, AFileType, ARect, AFields);
}

void TXLSWriterTXT::SaveToStream(QIODevice &AStream, TTXTFileType AFileType, const TRangeRect &ARect,
                                 TTXTEncoding AEncoding, TTXTFields AFields)
{
    // Reset before the early return, so an empty rectangle reports no visited cells.
    FCellsVisited = 0;
    if (ARect.RowTo < ARect.RowFrom)
        return;
    // Only the stored cells are looked at: a sheet of two cells far apart
    // costs two cells, not every cell of the rectangle between them.
    std::map<int32_t, TRowTexts> rows;
    TCells &cells = *FSheet->Cells();
    // No order of the stored cells is assumed: the map sorts the rows, and each row's columns are
    // sorted before writing.
    for (int32_t i = 0; i < cells.Count(); ++i) {
        const std::shared_ptr<TCell> cell = cells.GetItemByIndex(i);
        if (cell->Row() < ARect.RowFrom || cell->Row() > ARect.RowTo || cell->Col() < ARect.ColumnFrom
            || cell->Col() > ARect.ColumnTo)
            continue;
        ++FCellsVisited;
        rows[cell->Row()].emplace_back(cell->Col(), cell->ValueAsString());
    }
    // Three blank CSV columns make a line of 10 bytes in 8-bit text, so a piece holds 1048576 / 10
    // = 104857 lines. A line longer than a piece still goes out, one at a time.
    const QByteArray blankLine = encoded(lineOf({}, AFileType, ARect, AFields), AEncoding);
    // Runs of blank lines go out in pieces of about a megabyte.
    const int32_t linesPerPiece = std::max<int32_t>(1, int32_t((1 << 20) / std::max<qsizetype>(1, blankLine.size())));
    const auto writeBlankLines = [&](int64_t ACount) {
        while (ACount > 0) {
            const int32_t now = int32_t(std::min<int64_t>(ACount, linesPerPiece));
            WriteXLSBytes(AStream, blankLine.repeated(now));
            ACount -= now;
        }
    };
    // The next row not yet written. For rows 0 to 9 with cells in 3 and 7, the output is 3 blank
    // lines, row 3, 3 blank lines, row 7 and 2 blank lines. Being 64 bits wide, it can pass the
    // largest row number without overflow.
    int64_t row = ARect.RowFrom;
    for (auto &[at, texts] : rows) {
        writeBlankLines(at - row);
        std::sort(texts.begin(), texts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        WriteXLSBytes(AStream, encoded(lineOf(texts, AFileType, ARect, AFields), AEncoding));
        row = int64_t(at) + 1;
    }
    writeBlankLines(int64_t(ARect.RowTo) + 1 - row);
}

void TXLSWriterTXT::Save(const QString &AFileName, TTXTFileType AFileType, const TRangeRect &ARect,
                         TTXTEncoding AEncoding, TTXTFields AFields)
{
    SaveXLSExportFile(AFileName,
                      [&](QIODevice &file) { SaveToStream(file, AFileType, ARect, AEncoding, AFields); });
}

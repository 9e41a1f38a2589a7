#include "programs/formatmill/myexcelreader.h"

#include "outside/my_string_functions.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSWorkbook.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Each tab, CR LF, lone CR and lone LF becomes one blank.
void blanksForTabsAndLineBreaks(QString &text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
}

QStringList sheetCells(const TXLSFile &file, int32_t SheetIndex, int32_t &Rows, int32_t &Columns,
                       const TExcelReadProgress &Progress)
{
    Rows = 0;
    Columns = 0;
    TSheets *sheets = file.Workbook()->Sheets();
    if (SheetIndex < 0 || SheetIndex >= sheets->Count())
        return {};
    TSheet *sheet = sheets->GetSheet(SheetIndex);
    TRangeRect rect;
    if (!sheet->GetUsedRect(rect))
        return {};
    Rows = int32_t(rect.RowTo) + 1;
    Columns = int32_t(rect.ColumnTo) + 1;
    // The stored cells by row, then by column, each by its own display
    // string: a cell's text is never cut at a tab it holds, and a sheet of a
    // few cells far apart costs those cells only.
    std::map<int32_t, std::vector<std::pair<int32_t, QString>>> rows;
    TCells &cells = *sheet->Cells();
    for (int32_t i = 0; i < cells.Count(); ++i) {
        const std::shared_ptr<TCell> cell = cells.GetItemByIndex(i);
        if (cell->Row() >= rect.RowFrom && cell->Row() <= rect.RowTo && cell->Col() >= rect.ColumnFrom &&
            cell->Col() <= rect.ColumnTo)
            rows[cell->Row()].emplace_back(cell->Col(), cell->ValueAsString());
    }
    QStringList found;
    for (auto &[row, texts] : rows) {
        if (Progress && Rows > 0)
            Progress(int32_t((int64_t(row) + 1) * 100 / Rows));
        std::sort(texts.begin(), texts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &[column, text] : texts) {
            // A tab or a line break inside a cell is a blank of its text:
            // each cell is one line, and the lines hold no field separators.
            blanksForTabsAndLineBreaks(text);
            QString trimmed = TrimControlAndBlanks(text);
            if (!trimmed.isEmpty())
                found.append(std::move(trimmed));
        }
    }
    return found;
}

std::unique_ptr<TXLSFile> openedWorkbook(const QString &FileName)
{
    auto file = std::make_unique<TXLSFile>();
    file->OpenFile(FileName);
    return file;
}

}  // namespace

QStringList CellsOfTabbedText(const QString &text, int32_t rows, const TExcelReadProgress &Progress)
{
    QStringList cells;
    qsizetype at = 0;
    int32_t line_number = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf(QStringLiteral("\r\n"), at);
        if (end < 0)
            end = text.size();
        ++line_number;
        if (Progress && rows > 0)
            Progress(int32_t(int64_t(line_number) * 100 / rows));
        const QStringView line = QStringView(text).mid(at, end - at);
        if (!line.isEmpty()) {
            for (QStringView piece : line.split(u'\t')) {
                QString cell = TrimControlAndBlanks(piece);
                if (!cell.isEmpty())
                    cells.append(cell);
            }
        }
        at = end + 2;
    }
    return cells;
}

int32_t ExcelSheetCount(const QString &FileName)
{
    return openedWorkbook(FileName)->Workbook()->Sheets()->Count();
}

QStringList ExcelSheetCells(const QString &FileName, int32_t SheetIndex, int32_t &Rows, int32_t &Columns,
                            const TExcelReadProgress &Progress)
{
    return sheetCells(*openedWorkbook(FileName), SheetIndex, Rows, Columns, Progress);
}

void ReadExcelAsText(const QString &FileName, QString &Text, const TExcelReadProgress &Progress)
{
    Text.clear();
    // One opening serves every sheet: the result is the same as opening the
    // workbook again per sheet.
    const std::unique_ptr<TXLSFile> file = openedWorkbook(FileName);
    const int32_t count = file->Workbook()->Sheets()->Count();
    for (int32_t i = 0; i < count; ++i) {
        int32_t rows = 0, columns = 0;
        for (const QString &cell : sheetCells(*file, i, rows, columns, Progress))
            Text += cell + QStringLiteral("\r\n");
    }
}

#include "programs/formatmill/myexcelreader.h"

#include "outside/my_string_functions.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriterTXT.h"

#include <QBuffer>

#include <memory>

namespace {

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
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // A row ends at its last value: a far cell must not cost a field for every
    // empty cell of the rectangle before it.
    sheet->SaveRectToStreamAsTXT(stream, txtTab, rect, txtEncodingUTF16LE, txtFieldsUpToLastValue);
    const QByteArray bytes = stream.data();
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    return CellsOfTabbedText(text, Rows, Progress);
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

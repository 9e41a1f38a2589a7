// Excel 97-2003 workbooks opened from a file, as the spreadsheet import
// opens them, then every sheet's stored cells read back.
#include "fuzz_target.h"
#include "xls_library.h"

#include "outside/rtl_exceptions.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"

bool FuzzRead(const QByteArray &input)
{
    fuzzseeds::InstallXLSLibrary();
    TXLSFile file;
    try {
        fuzzing::Reaching("TXLSFile::OpenFile");
        file.OpenFile(fuzzing::WriteInput(input, QStringLiteral(".xls")));
    } catch (const Exception &) {
        // The library's errors (a damaged or truncated workbook, a broken
        // container) all derive from Exception; anything else is a fault.
        return false;
    }
    TWorkbook *book = file.Workbook();
    // Each sheet read had a substream of its own in the file.
    FUZZ_CHECK(qint64(book->Sheets()->Count()) * kXLSReaderLeastSheetBytes <= input.size());
    for (int32_t s = 0; s < book->Sheets()->Count(); ++s) {
        TSheet *sheet = book->Sheets()->GetSheet(s);
        sheet->Name();
        TCells &cells = *sheet->Cells();
        FUZZ_CHECK(cells.Count() <= input.size());
    }
    return true;
}

QList<TFuzzSeed> FuzzSeeds()
{
    fuzzseeds::InstallXLSLibrary();
    QList<TFuzzSeed> seeds;
    TXLSFile out;
    TSheet *sheet = out.Workbook()->Sheets()->GetSheet(0);
    sheet->SetName(QStringLiteral("Words"));
    sheet->Cells()->GetCell(0, 0)->SetValue(QStringLiteral("word"));
    sheet->Cells()->GetCell(0, 1)->SetValue(QStringLiteral("freq"));
    sheet->Cells()->GetCell(1, 0)->SetValue(QStringLiteral("caf\u00e9"));
    sheet->Cells()->GetCell(1, 1)->SetValue(12.5);
    sheet->Cells()->GetCell(2, 1)->SetFormula(QByteArray("=B2*2"));
    sheet->Cells()->GetCell(3, 0)->SetValue(TCellValue::FromError(0x07));
    const QString path = fuzzing::WorkFolder() + QStringLiteral("/seed.xls");
    out.SaveAs(path);
    seeds.append({QStringLiteral("one-sheet"), fuzzing::ReadBack(path)});
    return seeds;
}

// The workbook's saves ended at each step and run out of disk at each step,
// each over a file the user keeps: the workbook itself, and a sheet
// exported as text and as a web page. Each file is the old one or the whole
// new one; a full disk keeps the old one and the error names the file.
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSRects.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"
#include "spreadsheet/XLSWriterTXT.h"
#include "outside/rtl_exceptions.h"

#include "crash_table.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct TWorkbookSave {
    const char *what;
    std::function<void(TXLSFile &, const QString &)> save;
};

// Enough cells for several blocks of a save's steps.
void Fill(TXLSFile &file)
{
    TSheet &sheet = *file.Workbook()->Sheets()->GetSheet(0);
    for (int row = 0; row < 400; ++row) {
        sheet.Cells()->GetCell(row, 0)->SetValue(TCellValue(QStringLiteral("word %1 of the list").arg(row)));
        sheet.Cells()->GetCell(row, 1)->SetValue(TCellValue(double(row * 7)));
    }
}

TRangeRect Whole()
{
    TRangeRect r;
    r.RowFrom = 0;
    r.RowTo = 399;
    r.ColumnFrom = 0;
    r.ColumnTo = 1;
    return r;
}

const TWorkbookSave WorkbookSaves[] = {
    {"the workbook", [](TXLSFile &file, const QString &name) { file.SaveAs(name); }},
    {"a sheet as text",
     [](TXLSFile &file, const QString &name) {
         file.Workbook()->Sheets()->GetSheet(0)->SaveRectAsTXT(name, txtTab, Whole());
     }},
    {"a sheet as a web page",
     [](TXLSFile &file, const QString &name) { file.Workbook()->Sheets()->GetSheet(0)->SaveAsHTML(name); }},
};

}  // namespace

TEST(SpreadsheetCrashTable, EveryWorkbookSaveEndsWholeOrNotAtAll)
{
    InstallXLSWriter();
    for (const TWorkbookSave &save : WorkbookSaves) {
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(
            {save.what,
             [](const QString &folder) {
                 QFile old(folder + QStringLiteral("/book.out"));
                 ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                 old.write("An earlier file the user keeps.\n");
             },
             [&save](const QString &folder, QString &message) {
                 TXLSFile file;
                 Fill(file);
                 try {
                     save.save(file, folder + QStringLiteral("/book.out"));
                     return true;
                 } catch (const Exception &e) {
                     message = e.Message();
                     return false;
                 }
             },
             {"book.out"}});
    }
    RegisterXLSWriter({});
}

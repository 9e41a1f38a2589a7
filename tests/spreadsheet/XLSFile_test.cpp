/*
 * Tests the workbook file object and the sheet list beneath it. Opening and saving run through
 * fake readers and writers that a test registers; they note their calls in a log the test owns, so
 * the order of calls, the arguments passed on and the release of each object can be checked
 * without a real workbook file. The sheet-list tests work on a TWorkbook directly and follow
 * names, indexes and refusals through adding, moving, copying, renaming and deleting. The fixture
 * saves the process-wide settings before a test and afterwards restores them and empties both
 * registrations.
 */
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSRects.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"
#include "outside/code_pages.h"
#include "outside/rtl_exceptions.h"
#include "outside/rtl_formatting.h"

#include "XLSWriterTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// The code page and list separator are process-wide: every test leaves
// them as it found them.
class XLSFileTest : public ::testing::Test {
protected:
    // Runs before the test body and so before a TXLSFile exists, whose construction overwrites the
    // code page and the list separator. Saving any later would save the changed values.
    void SetUp() override
    {
        savedCodePage_ = XLSCodePage();
        savedSeparator_ = XLSListSeparator();
        savedSettings_ = FormatSettings();
    }
    void TearDown() override
    {
        SetFormatSettings(savedSettings_);
        SetXLSCodePage(savedCodePage_);
        SetXLSListSeparator(savedSeparator_);
        // An empty function takes the registration away. The tests register lambdas that capture
        // their locals by reference, and those locals are gone by now, so a registration left in
        // place would refer to dead objects.
        RegisterXLSReader({});
        RegisterXLSWriter({});
    }

private:
    // The initial values here are placeholders; SetUp replaces them before a test can change
    // anything.
    uint32_t savedCodePage_ = 0;
    char savedSeparator_ = ',';
    TLocaleFormatSettings savedSettings_;
};

using xlswritertest::xlsErrorCode;

using xlswritertest::messageOf;

// Returns the names in list order and checks on the way that each sheet's Index() equals its
// position. A test that compares names through this helper therefore tests the renumbering too.
QStringList sheetNames(const TSheets &sheets)
{
    QStringList names;
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        names << sheets.GetSheet(i)->Name();
        EXPECT_EQ(sheets.GetSheet(i)->Index(), i) << names.last().toStdString();
    }
    return names;
}

}  // namespace

TEST_F(XLSFileTest, NewFileHoldsOneSelectedVisibleSheet)
{
    TXLSFile file;
    TSheets *sheets = file.Workbook()->Sheets();
    // ASSERT rather than EXPECT, because GetSheet(0) raises an error on an empty list and the
    // lines below would not get a sheet.
    ASSERT_EQ(sheets->GetCount(), 1);
    EXPECT_EQ(sheets->GetSheet(0)->Name(), QStringLiteral("Sheet1"));
    EXPECT_TRUE(sheets->GetSheet(0)->Selected());
    EXPECT_TRUE(sheets->GetSheet(0)->Visible());
    EXPECT_FALSE(file.DataFromFile());
    const TReaderOptions &options = file.ReaderOptions();
    EXPECT_TRUE(options.ReadEmptyCells && options.ReadRowFormats && options.ReadColumnFormats && options.ReadFormulas &&
                options.ReadDrawings);
    EXPECT_FALSE(options.RaiseErrorOnReadUnknownFormula);
}

TEST_F(XLSFileTest, CreationSetsTheLibraryCodePageAndSeparator)
{
    // The separator and the code page are changed before the file is created, so that construction
    // has something to act on: it takes ';' from the format settings and replaces 1250 by the
    // system's code page.
    TLocaleFormatSettings settings = FormatSettings();
    settings.ListSeparator = QLatin1Char(';');
    SetFormatSettings(settings);
    SetXLSCodePage(1250);
    TXLSFile file;
    EXPECT_EQ(file.CodePage(), GetACP());
    EXPECT_EQ(XLSCodePage(), GetACP());
    EXPECT_EQ(file.ListSeparator(), ';');
    EXPECT_EQ(XLSListSeparator(), ';');

    // The setters of one file reach the process-wide values, so a change made through one TXLSFile
    // holds for the whole library.
    file.SetListSeparator('|');
    file.SetCodePage(1251);
    EXPECT_EQ(XLSListSeparator(), '|');
    EXPECT_EQ(XLSCodePage(), 1251u);
}

TEST_F(XLSFileTest, ClearLeavesNoSheet)
{
    TXLSFile file;
    // Gives Clear some content to drop, not just an empty sheet.
    file.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 0)->SetValue(TCellValue(1));
    file.Clear();
    EXPECT_EQ(file.Workbook()->Sheets()->Count(), 0);
    EXPECT_FALSE(file.DataFromFile());
    // The tables start afresh but the shared record still reaches them.
    TSheet *sheet = file.Workbook()->Sheets()->Add(QStringLiteral("After"));
    // Setting a font property on a cell made after Clear works only if the cell still reaches
    // valid tables; the second look-up shows that the property was stored.
    sheet->Cells()->GetCell(1, 1)->SetFontBold(true);
    EXPECT_TRUE(sheet->Cells()->FindCell(1, 1)->FontBold());
    EXPECT_EQ(file.Workbook()->CommonWorkbookCellData()->XFTable, file.Workbook()->XFTable());
}

// Needs both registrations empty, which is how TearDown leaves them after a test of this fixture.
TEST_F(XLSFileTest, OpenAndSaveWithoutAReaderOrWriterSayNotAvailable)
{
    TXLSFile file;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_EQ(messageOf([&] { file.OpenFile(QStringLiteral("x.xls")); }),
              QStringLiteral("Reading Excel 97-2003 workbooks is not available."));
    EXPECT_EQ(messageOf([&] { file.OpenStream(buffer); }),
              QStringLiteral("Reading Excel 97-2003 workbooks is not available."));
    EXPECT_EQ(messageOf([&] { file.SaveAs(QStringLiteral("x.xls")); }),
              QStringLiteral("Writing Excel 97-2003 workbooks is not available."));
    EXPECT_EQ(messageOf([&] { file.SaveToStream(buffer); }),
              QStringLiteral("Writing Excel 97-2003 workbooks is not available."));
    EXPECT_FALSE(file.DataFromFile());
    // The first sheet is still there, so opening must find out that there is no reader before it
    // touches the workbook.
    EXPECT_EQ(file.Workbook()->Sheets()->Count(), 1);
}

namespace {

// Lives in the test and is handed on by reference, so it outlives the reader or writer and can
// record even their destruction.
struct TCallLog {
    QStringList calls;
};

// Notes the call with its arguments, then replaces the workbook's content by a single sheet "Read"
// and, if told to, fails.
class TFakeReader : public TXLSFileReader {
public:
    TFakeReader(TXLSFile &AFile, TCallLog &ALog, bool AFail) : file_(AFile), log_(ALog), fail_(AFail) {}
    void ReadFromFile(const QString &AFileName, const QString &APassword, const TReaderOptions &AOptions) override
    {
        // The flag is written as a number: "a.xls" without a password and with ReadFormulas off
        // gives "file a.xls [] 0".
        log_.calls << QStringLiteral("file %1 [%2] %3").arg(AFileName, APassword).arg(AOptions.ReadFormulas);
        read();
    }
    void ReadFromStream(QIODevice &, const QString &APassword, const TReaderOptions &) override
    {
        log_.calls << QStringLiteral("stream [%1]").arg(APassword);
        read();
    }
    // The entry shows when the reader is released, which a test could not see otherwise.
    ~TFakeReader() override { log_.calls << QStringLiteral("reader freed"); }

private:
    // Clears first because a new file already holds "Sheet1". The error comes after the sheet is
    // added, so a failed read leaves visible content behind.
    void read()
    {
        file_.Clear();
        file_.Workbook()->Sheets()->Add(QStringLiteral("Read"));
        if (fail_)
            throw EXLSError(EXLS_STREAMNOTFOUND);
    }
    // The file and the log are held by reference and must outlive the reader, while the flag is a
    // copy: changing it in the test affects the next reader created, not this one.
    TXLSFile &file_;
    TCallLog &log_;
    bool fail_;
};

// Of the four ways to save, SaveAsProtected alone throws, which lets a test check that the writer
// is freed after a failure; the others just note the call.
class TFakeWriter : public TXLSFileWriter {
public:
    explicit TFakeWriter(TCallLog &ALog) : log_(ALog) {}
    void SaveAs(const QString &AFileName) override { log_.calls << QStringLiteral("save %1").arg(AFileName); }
    void SaveAsProtected(const QString &AFileName, const QString &APassword) override
    {
        // Noted before the throw, so the log holds the call first and the release after it.
        log_.calls << QStringLiteral("save %1 [%2]").arg(AFileName, APassword);
        throw EXLSError(EXLS_NOSHEETS);
    }
    void SaveToStream(QIODevice &) override { log_.calls << QStringLiteral("stream"); }
    void SaveToStreamProtected(QIODevice &, const QString &APassword) override
    {
        log_.calls << QStringLiteral("stream [%1]").arg(APassword);
    }
    ~TFakeWriter() override { log_.calls << QStringLiteral("writer freed"); }

private:
    TCallLog &log_;
};

}  // namespace

TEST_F(XLSFileTest, OpeningGoesThroughTheRegisteredReader)
{
    TCallLog log;
    bool fail = false;
    // Starts at a value the factory does not report, so 0.5 below proves that the handler was
    // called.
    double reported = -1;
    // Called anew for each opening. It captures fail by reference, so setting it to true further
    // down makes the second reader fail.
    RegisterXLSReader([&](TXLSFile &AFile, const TProgressEvent &AOnProgress) {
        // The second file sets no progress handler, so the function passed in can be empty and
        // must be tested before the call.
        if (AOnProgress)
            AOnProgress(0.5);
        return std::make_unique<TFakeReader>(AFile, log, fail);
    });
    TXLSFile file;
    file.SetOnProgress([&](double rate) { reported = rate; });
    // Switched off so that the log shows a value other than the default, proving that the file's
    // options reach the reader.
    file.SetReadFormulas(false);
    file.OpenFile(QStringLiteral("a.xls"));
    EXPECT_TRUE(file.DataFromFile());
    EXPECT_EQ(reported, 0.5);
    EXPECT_EQ(sheetNames(*file.Workbook()->Sheets()), QStringList{QStringLiteral("Read")});

    fail = true;
    TXLSFile failing;
    QBuffer buffer;
    // The buffer is not opened, which does no harm as the fake reader ignores its device. The
    // reader's error must pass through to the caller unchanged.
    EXPECT_EQ(xlsErrorCode([&] { failing.OpenProtectedStream(buffer, QStringLiteral("pw")); }), EXLS_STREAMNOTFOUND);
    // The flag stays false although the workbook was changed: it is set by a successful read, not
    // by an attempt.
    EXPECT_FALSE(failing.DataFromFile());
    // What the reader built before it failed stays.
    EXPECT_EQ(sheetNames(*failing.Workbook()->Sheets()), QStringList{QStringLiteral("Read")});
    // Each "reader freed" directly follows its own call, so a reader lives for one opening and is
    // released on failure too.
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("file a.xls [] 0"), QStringLiteral("reader freed"),
                                      QStringLiteral("stream [pw]"), QStringLiteral("reader freed")}));
}

TEST_F(XLSFileTest, SavingChoosesThePasswordFormAndFreesTheWriter)
{
    TCallLog log;
    // Makes a new writer for each save, which is why the log below has three releases for three
    // saves.
    RegisterXLSWriter([&](TXLSFile &, const TProgressEvent &) { return std::make_unique<TFakeWriter>(log); });
    TXLSFile file;
    QBuffer buffer;
    file.SaveAs(QStringLiteral("a.xls"));
    file.SaveToStreamProtected(buffer, QStringLiteral("pw"));
    EXPECT_EQ(xlsErrorCode([&] { file.SaveAsProtected(QStringLiteral("b.xls"), QStringLiteral("pw")); }), EXLS_NOSHEETS);
    // The plain form is logged without brackets, the protected forms with the password in them.
    // The last release comes although SaveAsProtected threw.
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("save a.xls"), QStringLiteral("writer freed"),
                                      QStringLiteral("stream [pw]"), QStringLiteral("writer freed"),
                                      QStringLiteral("save b.xls [pw]"), QStringLiteral("writer freed")}));
}

// ---------------------------------------------------------------------------
// The workbook and its sheet list

TEST_F(XLSFileTest, WorkbookCreatesNumberedSheets)
{
    TWorkbook three(3);
    EXPECT_EQ(sheetNames(*three.Sheets()),
              (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2"), QStringLiteral("Sheet3")}));
    EXPECT_TRUE(three.Sheets()->GetSheet(0)->Selected());
    EXPECT_FALSE(three.Sheets()->GetSheet(1)->Selected());
    EXPECT_EQ(three.SheetByName(QStringLiteral("Sheet2")), three.Sheets()->GetSheet(1));
    // The look-up tells upper and lower case apart and answers with null, not an error, when no
    // sheet has the name.
    EXPECT_EQ(three.SheetByName(QStringLiteral("sheet2")), nullptr);
    EXPECT_EQ(TWorkbook(0).Sheets()->Count(), 0);
    // A negative count is treated like 0 and gives a workbook without sheets.
    EXPECT_EQ(TWorkbook(-2).Sheets()->Count(), 0);
}

TEST_F(XLSFileTest, SheetNameRules)
{
    TWorkbook wbk(1);
    TSheets &sheets = *wbk.Sheets();
    // The lengths 0 and 256 lie just outside the accepted 1..255, and 255 is the last one inside.
    // A name made up of blanks and control characters alone is refused, but blanks around a letter
    // pass. "Sheet1" is refused because the workbook already has it; "sheet1" counts as a
    // different name.
    const struct {
        QString name;
        int code;
    } cases[] = {
        {QString(), EXLS_BADSHEETNAMELENGTH},
        {QString(256, QLatin1Char('n')), EXLS_BADSHEETNAMELENGTH},
        {QStringLiteral("   "), EXLS_BADSHEETNAME},
        {QStringLiteral(" \t\x01"), EXLS_BADSHEETNAME},
        {QStringLiteral("Sheet1"), EXLS_BADSHEETNAME},
        {QStringLiteral("sheet1"), EXLS_NOERROR},
        {QString(255, QLatin1Char('n')), EXLS_NOERROR},
        {QStringLiteral(" a "), EXLS_NOERROR},
        {QStringLiteral("[x]:*?/"), EXLS_NOERROR},
    };
    // Validation leaves the list alone, so in this loop the rows do not influence each other.
    for (const auto &c : cases)
        EXPECT_EQ(sheets.ValidateSheetName(c.name), c.code) << c.name.toStdString();
    // The same names now go through Add, and the accepted ones stay in the list for the rows after
    // them. Each accepted name must therefore appear once in the table.
    for (const auto &c : cases) {
        const int32_t before = sheets.Count();
        const int code = xlsErrorCode([&] { sheets.Add(c.name); });
        // xlsErrorCode answers -1 when nothing was raised, so the table's EXLS_NOERROR has to be
        // translated.
        EXPECT_EQ(code, c.code == EXLS_NOERROR ? -1 : c.code) << c.name.toStdString();
        EXPECT_EQ(sheets.Count(), before + (c.code == EXLS_NOERROR ? 1 : 0));
    }
    EXPECT_NE(sheets.FindByName(QStringLiteral("sheet1")), sheets.FindByName(QStringLiteral("Sheet1")));
}

TEST_F(XLSFileTest, RenamingASheet)
{
    // Two sheets, so that a new name can collide with that of another sheet.
    TWorkbook wbk(2);
    TSheet *first = wbk.Sheets()->GetSheet(0);
    // Its own name is accepted and changes nothing.
    EXPECT_EQ(xlsErrorCode([&] { first->SetName(QStringLiteral("Sheet1")); }), -1);
    EXPECT_EQ(first->Name(), QStringLiteral("Sheet1"));
    EXPECT_EQ(xlsErrorCode([&] { first->SetName(QStringLiteral("Sheet2")); }), EXLS_BADSHEETNAME);
    EXPECT_EQ(xlsErrorCode([&] { first->SetName(QString()); }), EXLS_BADSHEETNAMELENGTH);
    // Neither refused name may have been stored, not even in part.
    EXPECT_EQ(first->Name(), QStringLiteral("Sheet1"));
    first->SetName(QStringLiteral("Data"));
    EXPECT_EQ(first->Name(), QStringLiteral("Data"));
    EXPECT_EQ(xlsErrorCode([&] { wbk.Sheets()->Add(QStringLiteral("Data")); }), EXLS_BADSHEETNAME);
}

TEST_F(XLSFileTest, GetSheetOutsideTheListRaisesARangeError)
{
    TWorkbook wbk(1);
    // The nearest indexes outside a list of one sheet, on either side.
    for (int32_t index : {-1, 1}) {
        try {
            wbk.Sheets()->GetSheet(index);
            // Reached only if GetSheet returned; without this line a missing error would let the
            // test pass.
            ADD_FAILURE() << "no error for " << index;
        } catch (const ERangeError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("List index (%1) out of bounds !").arg(index));
        }
    }
}

TEST_F(XLSFileTest, InsertingMovingCopyingAndDeletingRenumbers)
{
    TWorkbook wbk(1);
    TSheets &sheets = *wbk.Sheets();
    sheets.AddTo(0, QStringLiteral("A"));
    EXPECT_EQ(sheetNames(sheets), (QStringList{QStringLiteral("A"), QStringLiteral("Sheet1")}));
    sheets.Add(QStringLiteral("B"));
    // Takes the sheet at 2 out and puts it at 0: A, Sheet1, B becomes B, A, Sheet1.
    sheets.Move(2, 0);
    EXPECT_EQ(sheetNames(sheets), (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("Sheet1")}));
    sheets.GetSheet(1)->Cells()->GetCell(2, 3)->SetValue(TCellValue(QStringLiteral("kept")));
    // Copies "A" from position 1. The list holds three sheets, so target 3 is the place after the
    // last and the copy is appended.
    TSheet *copy = sheets.Copy(1, 3, QStringLiteral("A copy"));
    EXPECT_EQ(copy->Index(), 3);
    EXPECT_EQ(copy->Cells()->FindCell(2, 3)->Value().AsString(), QStringLiteral("kept"));
    sheets.Delete(0);
    // An unknown name is ignored, whereas Delete with an index outside the list raises an error.
    sheets.DeleteByName(QStringLiteral("nobody"));
    EXPECT_EQ(sheetNames(sheets),
              (QStringList{QStringLiteral("A"), QStringLiteral("Sheet1"), QStringLiteral("A copy")}));
    sheets.DeleteByName(QStringLiteral("Sheet1"));
    EXPECT_EQ(sheetNames(sheets), (QStringList{QStringLiteral("A"), QStringLiteral("A copy")}));
}

// The name look-up follows every change of the list: a renamed sheet is
// found by its new name only, a deleted one frees its name, a copy is
// found at once, and names are told apart exactly.
TEST_F(XLSFileTest, SheetsAreFoundByTheirNameAfterEveryChange)
{
    TWorkbook wbk(3);
    TSheets &sheets = *wbk.Sheets();
    TSheet *second = sheets.GetSheet(1);
    second->SetName(QStringLiteral("Data"));
    EXPECT_EQ(sheets.FindByName(QStringLiteral("Data")), second);
    EXPECT_EQ(sheets.FindByName(QStringLiteral("Sheet2")), nullptr);
    EXPECT_EQ(sheets.FindByName(QStringLiteral("data")), nullptr);
    // Renaming the second sheet freed "Sheet2", so it can be added again. The list is now Sheet1,
    // Data, Sheet3, Sheet2.
    EXPECT_EQ(xlsErrorCode([&] { sheets.Add(QStringLiteral("Sheet2")); }), -1);
    EXPECT_EQ(xlsErrorCode([&] { sheets.Add(QStringLiteral("Data")); }), EXLS_BADSHEETNAME);
    EXPECT_EQ(xlsErrorCode([&] { sheets.GetSheet(0)->SetName(QStringLiteral("Data")); }), EXLS_BADSHEETNAME);

    // Gives Sheet1, Sheet3, Sheet2, Data. The look-up must return the sheet with its new index, 3.
    sheets.Move(1, 3);
    EXPECT_EQ(sheets.FindByName(QStringLiteral("Data"))->Index(), 3);
    // The copy goes to the front and pushes "Data" on to position 4; the copy's name is taken from
    // then on.
    TSheet *copy = sheets.Copy(3, 0, QStringLiteral("Copy"));
    EXPECT_EQ(sheets.FindByName(QStringLiteral("Copy")), copy);
    EXPECT_EQ(xlsErrorCode([&] { sheets.Add(QStringLiteral("Copy")); }), EXLS_BADSHEETNAME);
    sheets.DeleteByName(QStringLiteral("Data"));
    EXPECT_EQ(sheets.FindByName(QStringLiteral("Data")), nullptr);
    // With the old "Data" deleted the name is free. The new sheet goes to the end, behind Copy,
    // Sheet1, Sheet3 and Sheet2.
    const TSheet *again = sheets.Add(QStringLiteral("Data"));
    EXPECT_EQ(again->Index(), sheets.Count() - 1);
    EXPECT_EQ(sheets.FindByName(QStringLiteral("Data")), again);
    sheets.Delete(0);
    EXPECT_EQ(sheets.FindByName(QStringLiteral("Copy")), nullptr);
    // Clearing must empty the name look-up along with the list, or "Data" would still be found and
    // could not be added below.
    sheets.Clear();
    EXPECT_EQ(sheets.FindByName(QStringLiteral("Data")), nullptr);
    EXPECT_EQ(xlsErrorCode([&] { sheets.Add(QStringLiteral("Data")); }), -1);

    // A sheet outside the list keeps its name to itself.
    TSheet loose(&wbk);
    // The sheet knows its workbook but was not added to the list. Its own name is not entered
    // there, yet a new name is still checked against the list, where "Data" is taken.
    loose.SetName(QStringLiteral("Loose"));
    EXPECT_EQ(sheets.FindByName(QStringLiteral("Loose")), nullptr);
    EXPECT_EQ(xlsErrorCode([&] { loose.SetName(QStringLiteral("Data")); }), EXLS_BADSHEETNAME);
}

TEST_F(XLSFileTest, RefusedSheetOperationsChangeNothing)
{
    TWorkbook wbk(2);
    TSheets &sheets = *wbk.Sheets();
    const QStringList before = sheetNames(sheets);
    // With two sheets the positions are 0 and 1. Move needs an existing target, so 2 is refused,
    // while a copy could still be appended at 2 and fails at 3. A source outside the list makes
    // Copy raise ERangeError, a bad target EListError.
    EXPECT_THROW(sheets.AddTo(5, QStringLiteral("New")), EListError);
    EXPECT_THROW(sheets.Move(0, 2), EListError);
    EXPECT_THROW(sheets.Move(-1, 0), EListError);
    EXPECT_THROW(sheets.Copy(2, 0, QStringLiteral("New")), ERangeError);
    EXPECT_THROW(sheets.Copy(0, 3, QStringLiteral("New")), EListError);
    // Both positions are valid here, so the taken name alone causes the refusal.
    EXPECT_EQ(xlsErrorCode([&] { sheets.Copy(0, 0, QStringLiteral("Sheet2")); }), EXLS_BADSHEETNAME);
    EXPECT_THROW(sheets.Delete(2), EListError);
    EXPECT_EQ(sheetNames(sheets), before);
}

TEST_F(XLSFileTest, WorkbookProtection)
{
    TWorkbook wbk(1);
    EXPECT_FALSE(wbk.IsProtected());
    // An empty password still protects, so protection cannot be deduced from whether a password
    // was given. It has to be lifted with the same empty password.
    wbk.Protect(QByteArray());
    EXPECT_TRUE(wbk.IsProtected());
    EXPECT_FALSE(wbk.UnProtect("other"));
    // A password of 16 characters is too long for Protect, which raises an error, but UnProtect
    // simply answers false.
    EXPECT_FALSE(wbk.UnProtect(QByteArray(16, 'x')));
    EXPECT_TRUE(wbk.IsProtected());
    EXPECT_TRUE(wbk.UnProtect(QByteArray()));
    EXPECT_FALSE(wbk.IsProtected());

    wbk.Protect("secret");
    // Kept to show that the refused password below leaves the earlier protection as it was: the
    // length is checked before anything is stored.
    const uint16_t hash = wbk.ProtectPasswordHash();
    EXPECT_EQ(messageOf([&] { wbk.Protect(QByteArray(16, 'x')); }),
              QStringLiteral("Sheet protection password must have 0-15 characters."));
    EXPECT_EQ(wbk.ProtectPasswordHash(), hash);
    wbk.Clear();
    EXPECT_FALSE(wbk.IsProtected());
}

TEST_F(XLSFileTest, ClearKeepsThePaletteAndProcessingState)
{
    TWorkbook wbk(2);
    wbk.Palette()->SetColors(0, 0x123456);
    // A state set by hand, so that the check after Clear can tell a kept value from a reset one.
    wbk.SetProcessingState(psDataFromFile);
    wbk.FormatStrings()->AddFormat(QStringLiteral("0.000"));
    // The size of a fresh table, taken from a temporary one so that the test fixes no number.
    // After Clear the workbook's table must be back at this size, without the format added above.
    const int32_t formats = TFormatStrings().FormatsCount();
    wbk.Clear();
    EXPECT_EQ(wbk.Sheets()->Count(), 0);
    EXPECT_EQ(wbk.Palette()->Colors(0), 0x123456);
    EXPECT_EQ(wbk.CommonWorkbookCellData()->ProcessingState, psDataFromFile);
    EXPECT_EQ(wbk.FormatStrings()->FormatsCount(), formats);
    // The shared record holds pointers to the tables. Whether Clear empties the tables or makes
    // new ones, these pointers must match what the workbook returns, because cells reach the
    // tables through the record.
    EXPECT_EQ(wbk.CommonWorkbookCellData()->FormatStringsTable, wbk.FormatStrings());
    EXPECT_EQ(wbk.CommonWorkbookCellData()->FontTable, wbk.FontTable());
}

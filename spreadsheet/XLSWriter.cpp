/*
 * Turns a workbook in memory into a BIFF8 stream and stores it, plain or encrypted, in a document
 * on disk or in a caller's stream. The constructor rebuilds the link table by compiling the
 * formulas, because the link records precede the cells that use them. A save then collects
 * everything in FStream: checks, shared strings and drawings first, next the global records, last
 * one substream per sheet. Later steps depend on earlier ones: string numbers come from FSSTIndex,
 * XF numbers are shifted by FDefaultXFCount, and each sheet fills in the stream position left open
 * in the globals. Encryption is a second pass over the finished plain bytes.
 */
#include "spreadsheet/XLSWriter.h"

#include "spreadsheet/BiffStream.h"
#include "spreadsheet/CFile.h"
#include "spreadsheet/HList.h"
#include "spreadsheet/Lists.h"
#include "spreadsheet/XLSCellComment.h"
#include "spreadsheet/XLSCellValidation.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFont.h"
#include "spreadsheet/XLSFormat.h"
#include "spreadsheet/XLSFormatStr.h"
#include "spreadsheet/XLSFormatXF.h"
#include "spreadsheet/XLSFormula.h"
#include "spreadsheet/XLSHyperlink.h"
#include "spreadsheet/XLSLinkTable.h"
#include "spreadsheet/XLSMsoDraw.h"
#include "spreadsheet/XLSRecordIds.h"
#include "spreadsheet/XLSRecords.h"
#include "spreadsheet/Streams.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

constexpr int32_t kSSTHashSlots = 4095;
// UTF-16.
constexpr uint16_t kInterfaceCodePage = 1200;
// The build named as the last to recalculate the workbook.
constexpr uint32_t kRecalcBuild = 0x00016960;
// The last row and column a page break spans.
constexpr uint16_t kLastRow = 65535;
constexpr uint16_t kLastColumn = 255;
// A twip is a twentieth of a point, so 255 is a height of 12.75 points.
constexpr uint16_t kDefaultRowHeightTwips = 255;
// The outline gutter's width per outline level.
constexpr uint16_t kGutterPerLevel = 29;

void putByte(QByteArray &B, uint8_t V) { B.append(char(V)); }

// A text value as UTF-16. An 8-bit value is converted with the library code
// page first: its bytes are characters of that page, not UTF-16 units.
QString cellText(const TCellValue &AValue) { return AValue.AsString(); }

// U+00E9 fits and U+20AC does not; an empty text fits.
bool fitsInBytes(const QString &AText)
{
    return std::all_of(AText.cbegin(), AText.cend(), [](QChar c) { return c.unicode() < 0x100; });
}

// The characters as a shared string holds them: the low bytes of the UTF-16
// units when every unit is below 256 and the value was 8-bit text, otherwise
// UTF-16LE.
QByteArray sstCharacters(const TCellValue &AValue, bool &AWide)
{
    const QString text = cellText(AValue);
    // Both conditions are needed. A value typed as UTF-16 stays wide even when it is plain ASCII,
    // and an 8-bit value may turn wide through its code page: byte 0x80 of page 1252 is U+20AC.
    AWide = AValue.VarType() != varString || !fitsInBytes(text);
    if (AWide)
        return WideToRawBytes(text);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes.append(char(c.unicode()));
    return bytes;
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double roundHalfEven(double V) { return std::nearbyint(V); }

// The header or footer text: each non-empty part after its code (&L, &C,
// &R); returns the length.
uint16_t headerFooterText(const QString &ALeft, const QString &ACenter, const QString &ARight, QString &AText)
{
    // Left "A" and right "B" with no centre give "&LA&RB" and the length 6. A length of 0 tells
    // the caller to leave the record out.
    AText.clear();
    if (!ALeft.isEmpty())
        AText += QStringLiteral("&L") + ALeft;
    if (!ACenter.isEmpty())
        AText += QStringLiteral("&C") + ACenter;
    if (!ARight.isEmpty())
        AText += QStringLiteral("&R") + ARight;
    return uint16_t(AText.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and the link table

TXLSWriter::TXLSWriter(TXLSFile &AXLSFile)
    : FXLSFile(&AXLSFile), FWorkbook(AXLSFile.Workbook()), FLinkTable(AXLSFile.Workbook()->LinkTable()),
      FOnProgress(AXLSFile.OnProgress())
{
    // The parser works on the workbook's own link table, so every formula it compiles can add
    // entries there.
    FFormulaParser = std::make_unique<TXLSFormulaParser>(FLinkTable);
    try {
        PrepareLinkTable();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the table has to
        // be emptied here as well.
        FLinkTable->Clear();
        throw;
    }
}

// The table belongs to the workbook and outlives the writer; entries made for this save must not
// stay in it.
TXLSWriter::~TXLSWriter() { FLinkTable->Clear(); }

void TXLSWriter::PrepareLinkTable()
{
    // What a reader left in the table would otherwise be written a second
    // time next to the names rebuilt here, and two saves would differ.
    FLinkTable->Clear();
    TSheets &sheets = *FWorkbook->Sheets();
    TXLSLinkDocument &local = *FLinkTable->LocalDocument();
    for (int32_t i = 0; i < sheets.Count(); ++i)
        local.AddSheetName(sheets.GetSheet(i)->Name());
    FLinkTable->AddLocalSheetIndexes();

    // Names go in the order of their sheets' names; every sheet is visited
    // once, also when two names read the same as 8-bit text.
    std::vector<std::pair<QByteArray, int32_t>> order;
    for (int32_t i = 0; i < sheets.Count(); ++i)
        order.emplace_back(WideToAnsi(sheets.GetSheet(i)->Name()), i);
    // The stable sort keeps sheets with equal 8-bit names in workbook order, so that repeated
    // saves give the same order of names.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        return XLSCompareAnsiStrings(a.first, b.first) < 0;
    });

    for (const auto &entry : order) {
        TSheet &sheet = *sheets.GetSheet(entry.second);
        // This is the sheet's place in the workbook, not its place in the sorted order.
        const auto sheetIndex = int16_t(entry.second);
        TRanges &ranges = *sheet.Ranges();
        for (int32_t r = 0; r < ranges.RangesCount(); ++r) {
            TRange *range = ranges.GetRange(r);
            if (!range->Name().isEmpty())
                local.AddName(range->Name(), range, binNoName, sheetIndex);
        }
        TPageSetup &setup = *sheet.PageSetup();
        // Built-in names are told apart by their code, so the text of the name stays empty.
        if (setup.PrintArea() && !setup.PrintArea()->Empty())
            local.AddName(QString(), setup.PrintArea(), binPrintArea, sheetIndex);
        TRangeRects titles;
        // A value of -1 at either end means no repeated rows. Rows 0 to 1 become a rectangle over
        // columns 0 to 255; the repeated columns below span all rows in the same way. Both
        // rectangles share one print-titles name.
        if (setup.PrintRowsOnEachPageFrom() != -1 && setup.PrintRowsOnEachPageTo() != -1)
            titles.AddRect(setup.PrintRowsOnEachPageFrom(), setup.PrintRowsOnEachPageTo(), 0, 255);
        if (setup.PrintColumnsOnEachPageFrom() != -1 && setup.PrintColumnsOnEachPageTo() != -1)
            titles.AddRect(0, 65535, setup.PrintColumnsOnEachPageFrom(), setup.PrintColumnsOnEachPageTo());
        if (titles.RectsCount() > 0)
            local.AddName(QString(), &titles, binPrintTitles, sheetIndex);
    }

    // Compiling registers every sheet, name and outside reference the
    // formulas use, so the link-table records can be written first.
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        TSheet &sheet = *sheets.GetSheet(i);
        TCells &cells = *sheet.Cells();
        for (int32_t c = 0; c < cells.Count(); ++c) {
            const QByteArray formula = cells.GetItemByIndex(c)->Formula();
            // The tokens are dropped; only the entries left in the link table matter here.
            // WriteFormulaCell compiles the formula again when its record is written.
            if (!formula.isEmpty())
                FFormulaParser->Parse(formula);
        }
        TCellValidations &validations = *sheet.CellValidations();
        for (int32_t v = 0; v < validations.Count(); ++v) {
            // This record is scratch too: building it compiles the validation's formulas, and
            // WriteValidations builds the one that is written.
            TDVRecord record;
            BuildDVRecord(*validations.GetItem(v), *FFormulaParser, record);
        }
    }
}

// ---------------------------------------------------------------------------
// Saving

void TXLSWriter::SaveAs(const QString &AFileName)
{
    // A protected workbook is encrypted with the format's default password even though the caller
    // gave none. An empty password means plain bytes all the way down.
    SaveAsProtected(AFileName, FWorkbook->IsProtected() ? BIFF8DefaultPassword : QString());
}

void TXLSWriter::SaveAsProtected(const QString &AFileName, const QString &APassword)
{
    // The document reaches the disk only at the commit, through a temporary
    // file that replaces the old one: a failure before leaves it whole.
    TCFile document(cfCreateNew, AFileName);
    SaveIntoDocument(document, APassword);
    document.Root()->Commit();
}

void TXLSWriter::SaveToStream(QIODevice &AStream) { SaveToStreamProtected(AStream, QString()); }

void TXLSWriter::SaveToStreamProtected(QIODevice &AStream, const QString &APassword)
{
    // The document is built in memory, so the caller's stream receives nothing until the whole
    // workbook has been made. An exception during the build leaves AStream unwritten.
    TCFile document(cfCreateNewInMemory, QString());
    SaveIntoDocument(document, APassword);
    document.SaveLockBytesToStream(AStream);
}

void TXLSWriter::SaveIntoDocument(TCFile &ADocument, const QString &APassword)
{
    // Both save routes meet here. The caller still has to commit the document or copy it out.
    TCFileStream *stream = ADocument.Root()->AddNewStream("Workbook");
    QByteArray plain = BuildWorkbookStream(APassword);
    if (APassword.isEmpty()) {
        // The stream takes the bytes over: a large workbook is not held twice.
        if (!stream->WriteAllBytes(std::move(plain)))
            throw ECFileError(ECFILE_CREATE_STREAM);
    } else {
        WriteEncrypted(plain, *stream);
    }
    // The end is reported once the stream is filled, before the caller commits or copies the
    // document, so a failure can still follow a report of 1.0.
    FProgressRate = 1.0;
    ReportProgress();
}

QByteArray TXLSWriter::BuildWorkbookStream(const QString &APassword)
{
    // The password has to be in place before the records are made, because WriteFileHeadRecords
    // adds the FILEPASS record only when it is set.
    FBIFF8EncryptionPassword = APassword;
    FStream.clear();
    FSheetsOffsets.clear();
    // The guard frees the shared strings and drawings in its destructor, so they go both on a
    // normal return and when a record is refused halfway.
    struct TFreeSaveData {
        TXLSWriter &W;
        ~TFreeSaveData()
        {
            W.FSST.reset();
            W.FSSTIndex.clear();
            W.FMSOData.reset();
        }
    } freeSaveData{*this};
    WriteWorkbookStream();
    // The size is rounded up to a multiple of 512: 1000 bytes become 1024 with 24 zeros added, and
    // 1024 stay 1024. The zeros also mark the end of the records for WriteEncrypted.
    const qsizetype padded = (FStream.size() + 511) / 512 * 512;
    FStream.append(QByteArray(padded - FStream.size(), '\0'));
    QByteArray result;
    // The swap hands the bytes over without a copy and leaves FStream empty.
    result.swap(FStream);
    return result;
}

// Walks the finished stream record by record and writes each one again through an encrypting
// stream. The digest it uses is made in WriteFileHeadRecords, so BuildWorkbookStream must have run
// with the same password.
void TXLSWriter::WriteEncrypted(const QByteArray &APlain, TCFileStream &AOut) const
{
    TBIFFStream biff(&AOut);
    TBIFFRecord &record = *biff.BIFFRecord();
    qsizetype pos = 0;
    // The zero fill after the last record reads as type 0 and ends the walk;
    // the final block is written whole with plain zeros after the records.
    while (pos + 4 <= APlain.size()) {
        const auto *p = reinterpret_cast<const uint8_t *>(APlain.constData()) + pos;
        // Type and size are stored low byte first: the bytes 09 08 10 00 are type 0x0809 with a
        // body of 16 bytes.
        const uint16_t type = uint16_t(p[0] | (p[1] << 8));
        const uint16_t size = uint16_t(p[2] | (p[3] << 8));
        if (type == 0 || pos + 4 + size > APlain.size())
            break;
        record.RecNum = type;
        record.Size = size;
        record.Data().Clear();
        record.Data().WriteBytes(APlain.constData() + pos + 4, size);
        biff.WriteBIFFRecord();
        // Encryption starts after FILEPASS has gone out. That record and the BOF before it must
        // stay readable, as a reader needs the salt and verifier to derive the key.
        if (type == rtFILEPASS)
            biff.SetBIFF8EncryptionForWrite(FBIFF8EncryptionDigest);
        pos += 4 + size;
    }
    biff.WriteBIFFRecordFinal();
}

void TXLSWriter::ReportProgress()
{
    if (!FOnProgress)
        return;
    // The handler receives a fraction from 0 to 1, whatever rounding the per-cell steps have added
    // up.
    FOnProgress(std::clamp(FProgressRate, 0.0, 1.0));
}

// ---------------------------------------------------------------------------
// Records

void TXLSWriter::AppendRecord(uint16_t AType, const QByteArray &ABody, uint8_t ATooLongCode)
{
    // The length is tested before anything is appended, so a refused record leaves no partial
    // header in FStream. ATooLongCode lets the caller choose the error that is reported.
    if (ABody.size() > kMaxBIFFRecordBody)
        throw EXLSError(TXLSErrorCode(ATooLongCode));
    putWord(FStream, AType);
    putWord(FStream, uint16_t(ABody.size()));
    FStream.append(ABody);
}

// Only the first piece carries AType; the rest are CONTINUE records. A body of 25 bytes with piece
// sizes 10 and 8 gives pieces of 10, 8 and 7. The two sizes let a caller cut between whole
// entries, and an empty body still produces one record.
void TXLSWriter::AppendPieces(uint16_t AType, const QByteArray &ABody, int32_t AFirstPiece, int32_t AFurtherPiece)
{
    AppendRecord(AType, ABody.left(AFirstPiece));
    for (qsizetype pos = AFirstPiece; pos < ABody.size(); pos += AFurtherPiece)
        WriteRecord(TContinueRecord{ABody.mid(pos, AFurtherPiece)});
}

// ---------------------------------------------------------------------------
// The workbook stream

void TXLSWriter::WriteWorkbookStream()
{
    FProgressRate = 0;
    ReportProgress();
    TSheets &sheets = *FWorkbook->Sheets();
    bool anySelected = false;
    for (int32_t i = 0; i < sheets.Count(); ++i)
        anySelected = anySelected || sheets.GetSheet(i)->Selected();
    // The window records need a selected sheet, so the first one is selected when none is. This
    // changes the workbook itself, not just the output.
    if (!anySelected && sheets.Count() > 0)
        sheets.GetSheet(0)->SetSelected(true);
    if (sheets.Count() == 0)
        throw EXLSError(EXLS_NOSHEETS);
    CheckWritable();

    // The strings come before ReserveStream, which sizes the buffer from their total, and before
    // the cells, which refer to them by number.
    BuildSharedStrings();
    ReserveStream();
    FProgressRate = 0.05;
    ReportProgress();
    // The pictures and comments of all sheets have to be collected before the globals, because the
    // drawing group record there covers the whole workbook.
    PrepareDrawings();
    FProgressRate = 0.06;
    ReportProgress();
    WriteGlobals();
    FProgressRate = 0.1;
    ReportProgress();

    qint64 cellCount = 0;
    for (int32_t i = 0; i < sheets.Count(); ++i)
        cellCount += sheets.GetSheet(i)->Cells()->Count();
    // The cells share the stretch from 0.1 to 0.9: with 1000 cells each adds 0.0008. A workbook
    // without cells gets 0 instead of a division by zero.
    FProgressForOneCell = cellCount > 0 ? (0.9 - FProgressRate) / double(cellCount) : 0;
    for (int32_t i = 0; i < sheets.Count(); ++i)
        WriteSheet(i);
}

namespace {

// The limits of the file format that a workbook in memory may exceed.
constexpr qsizetype kMaxSheetNameChars = 31;
// Counted in UTF-16 units, like the name limit above.
constexpr qsizetype kMaxCellStringChars = 32767;
constexpr char16_t kSheetNameForbidden[] = u"[]:*?/\\";

// The quote that encloses a sheet name in a reference may not begin or end
// the name itself.
constexpr char16_t kSheetNameQuote = u'\'';

// "It's" passes, while "'Its", "Q1/Q2", an empty name and a name of 32 units are refused.
bool sheetNameWritable(const QString &AName)
{
    if (AName.isEmpty() || AName.size() > kMaxSheetNameChars)
        return false;
    if (AName.front() == kSheetNameQuote || AName.back() == kSheetNameQuote)
        return false;
    // The inner loop also meets the closing zero of the literal, which is not one of the forbidden
    // characters and is passed over.
    for (QChar c : AName)
        for (char16_t forbidden : kSheetNameForbidden)
            if (forbidden != 0 && c.unicode() == forbidden)
                return false;
    return true;
}

// Text is limited by its length; numbers and dates must be finite, so NaN and infinity are
// refused. Other kinds of value, such as booleans, errors and empty cells, pass without a test.
bool valueWritable(const TCellValue &AValue)
{
    if (AValue.IsString())
        return AValue.TextLength() <= kMaxCellStringChars;
    if (AValue.VarType() == varDate || AValue.IsNumeric())
        return std::isfinite(AValue.AsDouble());
    return true;
}

}  // namespace

void TXLSWriter::CheckWritable() const
{
    // Everything is looked at before the first byte is made, so a refused
    // workbook leaves no file and no old file harmed.
    const TSheets &sheets = *FWorkbook->Sheets();
    // The file format tells sheet names apart without regard to case.
    QSet<QString> foldedNames;
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        TSheet &sheet = *sheets.GetSheet(i);
        if (!sheetNameWritable(sheet.Name()))
            throw EXLSError::CreateWithText(EXLS_BADSHEETNAME, sheet.Name());
        // Folding makes "Data" and "DATA" equal, so the second of the two is refused and named in
        // the error.
        const QString folded = sheet.Name().toCaseFolded();
        if (foldedNames.contains(folded))
            throw EXLSError::CreateWithText(EXLS_BADSHEETNAME, sheet.Name());
        foldedNames.insert(folded);
        TCells &cells = *sheet.Cells();
        for (int32_t c = 0; c < cells.Count(); ++c) {
            // Rows and columns count from 0 in memory and from 1 in the message: the cell at 0, 2
            // is reported as row 1, column 3.
            const std::shared_ptr<TCell> cell = cells.GetItemByIndex(c);
            if (!valueWritable(cell->Value()))
                throw EXLSError::CreateWithText(
                    EXLS_BADCELLVALUE,
                    QStringLiteral("%1 row %2 column %3").arg(sheet.Name()).arg(cell->Row() + 1).arg(cell->Col() + 1));
        }
    }
}

void TXLSWriter::ReserveStream()
{
    // Room for the records of plain cells and rows and for the shared
    // strings, asked for at once: grown record by record, the stream would
    // be copied at every doubling, its old and new bytes held together. Room
    // never written takes no memory; a workbook that needs more still grows.
    constexpr qint64 kLargestPlainCellRecord = 4 + 14;  // NUMBER
    constexpr qint64 kRowRecord = 4 + 16;
    constexpr qint64 kSheetAndGlobals = 64 * 1024;
    TSheets &sheets = *FWorkbook->Sheets();
    // The last term is the 4-byte header of each CONTINUE record that the strings will need.
    qint64 bytes = kSheetAndGlobals + FSSTBytes + FSSTBytes / kMaxBIFFRecordBody * 4;
    if (FSST)
        bytes += qint64(FSST->Count()) * 8 / 7 + 8;  // EXTSST
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        TSheet *sheet = sheets.GetSheet(i);
        // A sheet with 1000 cells and 100 rows asks for 65536 + 18000 + 2000 = 85536 bytes.
        bytes += kSheetAndGlobals + qint64(sheet->Cells()->Count()) * kLargestPlainCellRecord
                 + qint64(sheet->Rows()->Count()) * kRowRecord;
    }
    FStream.reserve(qsizetype(std::min<qint64>(bytes, std::numeric_limits<int32_t>::max())));
}

// Gives each distinct string a number and records it for every cell. FSSTIndex holds one list per
// sheet, parallel to the order of GetItemByIndex, so the cells must not be added, removed or
// reordered before WriteCells has read it.
void TXLSWriter::BuildSharedStrings()
{
    FSSTBytes = 0;
    FSST = std::make_unique<THashedStringList>(kSSTHashSlots);
    FSSTIndex.clear();
    TSheets &sheets = *FWorkbook->Sheets();
    TVirtualFontTable &fonts = *FWorkbook->FontTable();
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        TCells &cells = *sheets.GetSheet(i)->Cells();
        std::vector<int32_t> &index = FSSTIndex.emplace_back();
        index.reserve(size_t(cells.Count()));
        for (int32_t c = 0; c < cells.Count(); ++c) {
            const std::shared_ptr<TCell> cell = cells.GetItemByIndex(c);
            const TCellValue &value = cell->Value();
            if (!value.IsString()) {
                // A placeholder keeps the list in step with the cells; WriteCells does not look at
                // it for a value that is not text.
                index.push_back(0);
                continue;
            }
            bool wide = false;
            const QByteArray characters = sstCharacters(value, wide);
            const int32_t count = int32_t(wide ? characters.size() / 2 : characters.size());
            QByteArray runs;
            const bool rich = !cell->RichFormat().isEmpty();
            if (rich)
                RichFormatToStringRuns(cell->RichFormat(), count, cell->FontTableIndex(), fonts, runs);
            // The key is the string exactly as WriteSST stores it: a 2-byte count, the option
            // byte, the run count for rich text, then characters and runs. An 8-bit "Hi" without
            // runs is 02 00 00 48 69. Because the runs are part of the key, equal texts with
            // different formatting stay separate entries.
            QByteArray key;
            // 5 is the longest head: 2 bytes of count, 1 of options and 2 of run count.
            key.reserve(characters.size() + runs.size() + 5);
            putWord(key, uint16_t(count));
            putByte(key, uint8_t((wide ? soWideChars : 0) | (rich ? soRichText : 0)));
            // Each run takes 4 bytes, so 12 bytes of runs are stored as a count of 3.
            if (rich)
                putWord(key, uint16_t(runs.size() / 4));
            key.append(characters);
            key.append(runs);
            // A negative position means the key is new. It is added at the end, and its number is
            // therefore the last index.
            int32_t position = FSST->IndexByKey(key);
            if (position < 0) {
                FSSTBytes += key.size();
                FSST->Add(key);
                position = FSST->Count() - 1;
            }
            index.push_back(position);
        }
    }
}

void TXLSWriter::PrepareDrawings()
{
    FMSOData = std::make_unique<TMSOData>();
    TSheets &sheets = *FWorkbook->Sheets();
    for (int32_t i = 0; i < sheets.Count(); ++i)
        AddPictures(i, *sheets.GetSheet(i));
    for (int32_t i = 0; i < sheets.Count(); ++i)
        AddComments(i, *sheets.GetSheet(i));
    // Runs once every shape is in, and before WriteDrawingGroup and WriteSheetDrawing ask for the
    // result.
    FMSOData->PrepareWriteMSOData();
}

// The calls stand in the order of the records in the stream. WriteXFRecords is the argument of
// WriteStyleRecords because the styles need to know which XFs are style XFs, and because it sets
// FDefaultXFCount, which they test.
void TXLSWriter::WriteGlobals()
{
    WriteFileHeadRecords();
    WriteBookProtection();
    WriteBookWindow();
    WriteRecord(THideObjRecord{0});
    WriteRecord(TDateModeRecord{false});
    WriteFontRecords();
    WriteFormatRecords();
    WriteStyleRecords(WriteXFRecords());
    WriteRecord(PaletteToPaletteRecord(*FWorkbook->Palette()));
    WriteBoundSheets();
    WriteRecord(TCountryRecord{});
    WriteLinkTableRecords();
    WriteDrawingGroup();
    TRecalcIdRecord recalc;
    recalc.Build = kRecalcBuild;
    WriteRecord(recalc);
    WriteSST();
    WriteRecord(TExtSSTRecord{0});
    WriteRecord(TEOFRecord{});
}

void TXLSWriter::WriteFileHeadRecords()
{
    WriteRecord(TBOFRecord{});
    // FILEPASS follows the BOF directly, since WriteEncrypted encrypts what comes after it.
    // Besides the record's fields, the call fills FBIFF8EncryptionDigest for that second pass.
    if (!FBIFF8EncryptionPassword.isEmpty()) {
        TFilePassRecord pass;
        CreateBIFF8PasswordData(FBIFF8EncryptionPassword, pass.Salt, pass.Verifier, FBIFF8EncryptionDigest,
                                pass.VerifierHash);
        WriteRecord(pass);
    }
    WriteRecord(TInterfaceHdrRecord{kInterfaceCodePage});
    WriteRecord(TMMSRecord{});
    WriteRecord(TInterfaceEndRecord{});
    WriteRecord(TExcel9FileRecord{});
    WriteRecord(TDSFRecord{false});
    TTabIdRecord tabs;
    // The ids are the positions themselves: three sheets are listed as 0, 1, 2.
    for (int32_t i = 0; i < FWorkbook->Sheets()->Count(); ++i)
        tabs.SheetIds.append(uint16_t(i));
    WriteRecord(tabs);
}

void TXLSWriter::WriteBookProtection()
{
    // A hash of 0 stands for no protection. In both branches window protection is off, so a
    // password locks the workbook's structure but not its windows.
    if (FWorkbook->ProtectPasswordHash() == 0) {
        WriteRecord(TWindowProtectRecord{false});
        WriteRecord(TProtectRecord{false});
    } else {
        WriteRecord(TProtectRecord{true});
        WriteRecord(TWindowProtectRecord{false});
        WriteRecord(TPasswordRecord{FWorkbook->ProtectPasswordHash()});
    }
}

void TXLSWriter::WriteBookWindow()
{
    // The first selected sheet is the active one.
    TSheets &sheets = *FWorkbook->Sheets();
    int32_t activeSheet = -1;
    int32_t selectedCount = 0;
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        if (!sheets.GetSheet(i)->Selected())
            continue;
        ++selectedCount;
        if (activeSheet < 0)
            activeSheet = i;
    }
    // The index falls back to 0 so that -1 cannot reach the unsigned field.
    activeSheet = std::max(activeSheet, 0);
    TWindow1Record window;
    // Position and size are in twips: a width of 11340 is 567 points.
    window.Left = 360;
    window.Top = 15;
    window.Width = 11340;
    window.Height = 6795;
    window.Options = TWindow1Record::w1HorizontalScroll | TWindow1Record::w1VerticalScroll
                     | TWindow1Record::w1SheetTabs;
    window.ActiveSheet = uint16_t(activeSheet);
    // From the eleventh sheet on, the tab bar starts at the active sheet so that its tab shows.
    // Sheet 12 gives 12, while sheet 9 gives 0 and the bar starts at the beginning.
    window.FirstVisibleTab = uint16_t(activeSheet >= 10 ? activeSheet : 0);
    window.SelectedTabs = uint16_t(selectedCount);
    window.TabRatio = 600;
    WriteRecord(window);
}

void TXLSWriter::WriteFontRecords()
{
    TVirtualFontTable &fonts = *FWorkbook->FontTable();
    for (int32_t i = 0; i < fonts.Count(); ++i)
        WriteRecord(FontDataToFontRecord(*fonts.GetItem(i)));
}

void TXLSWriter::WriteFormatRecords()
{
    TFormatStrings &formats = *FWorkbook->FormatStrings();
    // The built-in formats are implied by their numbers and need no record, so the loop starts
    // behind them.
    for (int32_t i = kBuiltInFormatCount; i < formats.FormatsCount(); ++i)
        WriteRecord(NumberFormatToFormatRecord(formats.Formats(i)));
}

std::vector<bool> TXLSWriter::WriteXFRecords()
{
    // A workbook read from a file brings its own fixed XFs in its table; for others they are
    // written ahead of it. Table position 3 then becomes file number FDefaultXFCount + 3, a shift
    // that columns, rows and cells apply too, so this must run before they are written.
    FDefaultXFCount = FXLSFile->DataFromFile() ? 0 : kFixedXFCount;
    if (FDefaultXFCount > 0) {
        for (const TXFRecord &fixed : FixedXFRecords())
            WriteRecord(fixed);
    }
    TFormatStrings &formats = *FWorkbook->FormatStrings();
    TVirtualXFTable &xfs = *FWorkbook->XFTable();
    std::vector<bool> styleXF;
    for (int32_t i = 0; i < xfs.Count(); ++i) {
        // This is a copy: the indexes below are turned into file numbers without touching the
        // workbook's table.
        TXFData xf = *xfs.GetItem(i);
        styleXF.push_back(xf.StyleXF);
        // BIFF8 leaves font number 4 unused, so a position in the font table is not always the
        // number the file needs.
        xf.FontIndex = TableFontToFileFont(xf.FontIndex);
        // The XF holds a position in the format table, while the file wants the format's own
        // number. A position past the end falls back to 0, the General format.
        const int32_t formatPosition = xf.FormatIndex;
        xf.FormatIndex = formatPosition < formats.FormatsCount() ? formats.Formats(formatPosition).ifmt : 0;
        WriteRecord(XFDataToXFRecord(xf));
    }
    return styleXF;
}

void TXLSWriter::WriteStyleRecords(const std::vector<bool> &AStyleXF)
{
    // Currency, currency without decimals, normal, percent, comma, comma
    // without decimals; a workbook read from a file gets a STYLE only where
    // its XF is a style XF.
    static constexpr uint8_t kStyles[6][2] = {{16, 4}, {17, 7}, {0, 0}, {18, 5}, {19, 3}, {20, 6}};
    // Each pair is an XF number and a built-in style number. With fixed XFs written the test is
    // skipped. Otherwise a table of 16 XFs can get the style for XF 0 at most, since 16 to 20 lie
    // past its end.
    for (const auto &style : kStyles) {
        const int32_t xf = style[0];
        if (FDefaultXFCount == 0 && !(xf < int32_t(AStyleXF.size()) && AStyleXF[size_t(xf)]))
            continue;
        TStyleRecord record;
        record.XFField = uint16_t(xf | TStyleRecord::kBuiltIn);
        record.BuiltInStyle = style[1];
        WriteRecord(record);
    }
}

void TXLSWriter::WriteBoundSheets()
{
    // Each sheet's stream position is filled in when its substream begins.
    TSheets &sheets = *FWorkbook->Sheets();
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        const TSheet &sheet = *sheets.GetSheet(i);
        TBoundSheetRecord record;
        record.Options = sheet.Visible() ? TBoundSheetRecord::bsVisible : TBoundSheetRecord::bsHidden;
        record.Name = sheet.Name();
        // The place of the field is worked out before the record is appended: with 2000 bytes in
        // the stream, the record's body begins at 2004, after its 4-byte header. One entry is
        // added per sheet, in sheet order, which is how WriteSheet finds its own.
        FSheetsOffsets.push_back(uint32_t(FStream.size() + 4 + TBoundSheetRecord::kStreamPositionOffset));
        WriteRecord(record);
    }
}

void TXLSWriter::WriteDrawingGroup()
{
    TEasyStream drawingGroup;
    FMSOData->WriteMSODataGlobal(drawingGroup);
    // A workbook without drawings yields no bytes and so no record.
    if (drawingGroup.Size() > 0)
        WriteRecordWithContinues(TBuiltRecord<rtMSODRAWINGGROUP>{drawingGroup.Bytes()}, kMaxBIFFRecordBody,
                                 kMaxBIFFRecordBody);
}

void TXLSWriter::WriteLinkTableRecords()
{
    TXLSLinkDocument &local = *FLinkTable->LocalDocument();
    // The NAME bodies are made first: making one may add the EXTERNSHEET
    // entry of its sheet, which must then be in the EXTERNSHEET record.
    QList<TNameRecord> names;
    for (int32_t i = 0; i < local.NamesCount(); ++i)
        names << FLinkTable->GetNameData(i);

    for (int32_t d = 0; d < FLinkTable->DocumentsCount(); ++d) {
        // The external names of a document have to follow its own SUPBOOK record, as nothing else
        // ties them to it. The local document's names go into NAME records after the loop instead.
        WriteRecord(FLinkTable->GetSupbookData(d), EXLS_INVALIDLINKTABLE);
        const TXLSLinkDocument &document = *FLinkTable->GetDocument(d);
        if (document.IsLocal())
            continue;
        for (int32_t n = 0; n < document.NamesCount(); ++n)
            WriteRecord(FLinkTable->GetExternalNameData(d, n), EXLS_INVALIDLINKTABLE);
    }
    // Whole 6-byte entries in each piece, after the 2-byte count.
    constexpr int32_t entriesPerRecord = (kMaxBIFFRecordBody - 2) / 6;
    // With the BIFF8 limit of 8224 bytes, 1370 entries fit: the first piece takes 8222 bytes and
    // the further ones 8220. A cut inside an entry would split a sheet reference over two records.
    WriteRecordWithContinues(FLinkTable->GetExternsheetData(), 2 + 6 * entriesPerRecord, 6 * entriesPerRecord);
    for (const TNameRecord &name : names)
        WriteRecord(name, EXLS_INVALIDLINKTABLE);
}

// Lays the keys made by BuildSharedStrings end to end and breaks them over CONTINUE records where
// the format allows it. Count, options and run count are read back from the key, so its layout and
// this method have to change together.
void TXLSWriter::WriteSST()
{
    // Each record is built whole in `record`, so its length is known when it
    // is written.
    TSSTHeader header;
    header.TotalCount = header.UniqueCount = uint32_t(FSST->Count());
    QByteArray record = header.Write();
    bool first = true;
    // The first flush writes the SST record with its header, later ones write CONTINUE records.
    // Clearing the buffer is what makes left() report a full record again.
    auto flush = [&] {
        if (first)
            WriteRecord(TBuiltRecord<TSSTHeader::kRecordId>{record});
        else
            WriteRecord(TContinueRecord{record});
        first = false;
        record.clear();
    };
    auto left = [&] { return int32_t(kMaxBIFFRecordBody - record.size()); };

    for (int32_t i = 0; i < FSST->Count(); ++i) {
        const QByteArray &key = FSST->Strings(i);
        const auto option = uint8_t(key[2]);
        const bool wide = (option & soWideChars) != 0;
        const bool rich = (option & soRichText) != 0;
        const int32_t headSize = rich ? 5 : 3;
        // The run count sits at bytes 3 and 4, low byte first, and each run is 4 bytes. The runs
        // end the key, so subtracting them gives the end of the characters.
        const int32_t runsSize = rich ? 4 * (uint8_t(key[3]) | (uint8_t(key[4]) << 8)) : 0;
        const int32_t charsEnd = int32_t(key.size()) - runsSize;

        // The head (count, option byte, run count) stays in one record.
        if (left() < std::max(4, headSize))
            flush();
        record.append(key.constData(), headSize);
        int32_t pos = headSize;
        // Characters: a resumed piece begins with the option byte's
        // character-width bit; UTF-16 pieces hold whole characters.
        while (pos < charsEnd) {
            // With fewer than 4 bytes left the rest of the string moves to a new record. Its
            // option byte repeats only the character width, because the rich-text flag belongs to
            // the head of the string.
            if (left() < 4) {
                flush();
                putByte(record, wide ? soWideChars : 0);
            }
            int32_t piece = std::min(left(), charsEnd - pos);
            // Cuts to an even length: with 7 bytes left, 6 are used, so no UTF-16 unit is split.
            // At least 4 bytes are free here, so the piece cannot shrink to nothing.
            if (wide)
                piece &= ~1;
            record.append(key.constData() + pos, piece);
            pos += piece;
        }
        // Formatting runs: whole 4-byte runs, no option byte.
        while (pos < int32_t(key.size())) {
            if (left() < 4)
                flush();
            // With 11 bytes left, 8 are used, which is two whole runs.
            const int32_t piece = std::min(left() / 4 * 4, int32_t(key.size()) - pos);
            record.append(key.constData() + pos, piece);
            pos += piece;
        }
    }
    // Writes what is still held. Without strings this is the only flush and gives an SST record
    // holding just its header.
    flush();
}

// ---------------------------------------------------------------------------
// Sheet substreams

void TXLSWriter::WriteSheet(int32_t ASheetIndex)
{
    TSheet &sheet = *FWorkbook->Sheets()->GetSheet(ASheetIndex);
    const auto bofOffset = uint32_t(FStream.size());
    const uint32_t field = FSheetsOffsets[size_t(ASheetIndex)];
    // Fills in the field that WriteBoundSheets left open, low byte first: a start at 0x00012345 is
    // stored as 45 23 01 00. It has to be the length of the stream before the BOF is appended.
    for (int b = 0; b < 4; ++b)
        FStream[field + b] = char((bofOffset >> (8 * b)) & 0xFF);

    TBOFRecord bof;
    bof.Kind = TBOFRecord::bofWorksheet;
    WriteRecord(bof);
    TIndexRecord index;
    index.LastRowPlusOne = 0xFFFF;
    WriteRecord(index);

    TCellCoords &breaks = *sheet.PageBreaks();
    THorizontalPageBreaksRecord horizontal;
    TVerticalPageBreaksRecord vertical;
    // Each item packs a row in its low 16 bits and a column in the 8 bits above, and gives one
    // entry in each record. 0x0005000A is a horizontal break at row 10 over columns 0 to 255 and a
    // vertical one at column 5 over rows 0 to 65535.
    for (int32_t i = 0; i < breaks.ItemsCount(); ++i) {
        const uint32_t item = breaks.GetItem(i);
        horizontal.Breaks.append({uint16_t(item & 0xFFFF), 0, kLastColumn});
        vertical.Breaks.append({uint16_t((item >> 16) & 0xFF), 0, kLastRow});
    }
    WriteRecord(horizontal);
    WriteRecord(vertical);

    WriteSheetPageSetup(sheet);
    WriteSheetProtection(sheet);
    WriteColumns(sheet);

    TRangeRect used;
    if (sheet.GetUsedRect(used)) {
        TDimensionsRecord dimensions;
        dimensions.FirstRow = used.RowFrom;
        // The ends are exclusive: used rows 2 to 7 are written as 2 and 8. The sum is made in 32
        // bits because row 65535 gives 65536.
        dimensions.LastRowPlusOne = uint32_t(used.RowTo) + 1;
        dimensions.FirstColumn = used.ColumnFrom;
        dimensions.LastColumnPlusOne = uint16_t(used.ColumnTo + 1);
        WriteRecord(dimensions);
    }
    TDefaultRowHeightRecord defaultHeight;
    defaultHeight.Height = kDefaultRowHeightTwips;
    WriteRecord(defaultHeight);

    WriteRows(sheet);
    WriteCells(ASheetIndex, sheet);
    WriteSheetDrawing(ASheetIndex);
    WriteSheetWindow(sheet);
    WriteMergedCells(sheet);
    WriteHyperlinks(sheet);
    WriteValidations(sheet);
    WriteRecord(TEOFRecord{});
}

void TXLSWriter::WriteSheetPageSetup(TSheet &ASheet)
{
    const TPageSetup &setup = *ASheet.PageSetup();
    TSetupRecord record;
    record.PaperSize = uint16_t(setup.PaperSize);
    record.Scale = setup.Scale;
    record.PageStart = setup.StartPageNum;
    // Zoom chooses the scale, and the page counts are then set to a neutral 1. The fit-to-page
    // flag in the WSBOOL record below is its opposite, so the two records have to agree.
    record.FitWidth = setup.Zoom ? 1 : setup.FitPagesWidth;
    record.FitHeight = setup.Zoom ? 1 : setup.FitPagesHeight;
    record.Set(TSetupRecord::suLeftToRight, setup.PrintPagesOrder == xlOverDown);
    record.Set(TSetupRecord::suPortrait, setup.Orientation == xlPortrait);
    record.Set(TSetupRecord::suBlackAndWhite, setup.BlackAndWhite);
    record.Set(TSetupRecord::suDraft, setup.Draft);
    // 0xFFFF stands for automatic numbering; the flag tells a reader whether PageStart counts.
    record.Set(TSetupRecord::suUsePageStart, setup.StartPageNum != 0xFFFF);
    record.HeaderMargin = setup.HeaderMargin;
    record.FooterMargin = setup.FooterMargin;
    WriteRecord(record);

    TWsBoolRecord wsBool;
    wsBool.Set(TWsBoolRecord::wbShowRowOutline, true);
    wsBool.Set(TWsBoolRecord::wbFitToPage, !setup.Zoom);
    wsBool.Set(TWsBoolRecord::wbRowSumsBelow, !setup.RowGroupAtTop);
    wsBool.Set(TWsBoolRecord::wbColumnSumsRight, !setup.ColumnGroupAtLeft);
    WriteRecord(wsBool);
    WriteRecord(TPrintHeadersRecord{setup.PrintRowColLabels});
    WriteRecord(TPrintGridlinesRecord{setup.PrintGrid});

    // The gutter depends on the deepest outline level. A deepest row level of 2 gives a width of
    // 58 and a level count of 3, one more than the level; without groups both are 0.
    int32_t rowLevel = 0;
    int32_t columnLevel = 0;
    for (int32_t i = 0; i < ASheet.Rows()->Count(); ++i)
        rowLevel = std::max<int32_t>(rowLevel, ASheet.Rows()->GetItemByIndex(i)->OutlineLevel());
    for (int32_t i = 0; i < ASheet.Columns()->Count(); ++i)
        columnLevel = std::max<int32_t>(columnLevel, ASheet.Columns()->GetItemByIndex(i)->OutlineLevel());
    TGutsRecord guts;
    guts.RowGutter = uint16_t(rowLevel * kGutterPerLevel);
    guts.ColumnGutter = uint16_t(columnLevel * kGutterPerLevel);
    guts.RowLevels = uint16_t(rowLevel > 0 ? rowLevel + 1 : 0);
    guts.ColumnLevels = uint16_t(columnLevel > 0 ? columnLevel + 1 : 0);
    WriteRecord(guts);

    WriteRecord(TTopMarginRecord{setup.TopMargin});
    WriteRecord(TBottomMarginRecord{setup.BottomMargin});
    WriteRecord(TLeftMarginRecord{setup.LeftMargin});
    WriteRecord(TRightMarginRecord{setup.RightMargin});
    WriteRecord(THCenterRecord{setup.CenterHorizontally});
    WriteRecord(TVCenterRecord{setup.CenterVertically});

    THeaderRecord header;
    // An empty header gets no record, and the same holds for the footer.
    if (headerFooterText(setup.HeaderTextLeft, setup.HeaderText, setup.HeaderTextRight, header.Text) > 0)
        WriteRecord(header);
    TFooterRecord footer;
    if (headerFooterText(setup.FooterTextLeft, setup.FooterText, setup.FooterTextRight, footer.Text) > 0)
        WriteRecord(footer);
}

void TXLSWriter::WriteSheetProtection(TSheet &ASheet)
{
    // An unprotected sheet gets none of these records, unlike the workbook, which states its lack
    // of protection with records that say false.
    if (ASheet.ProtectPasswordHash() == 0)
        return;
    WriteRecord(TProtectRecord{true});
    WriteRecord(TScenProtectRecord{true});
    WriteRecord(TObjProtectRecord{true});
    WriteRecord(TPasswordRecord{ASheet.ProtectPasswordHash()});
    TFeatHeadrRecord feature;
    feature.Protection = ASheet.ProtectMode();
    WriteRecord(feature);
}

void TXLSWriter::WriteColumns(TSheet &ASheet)
{
    TColumns &columns = *ASheet.Columns();
    for (int32_t i = 0; i < columns.Count(); ++i) {
        const auto column = std::static_pointer_cast<TColumn>(columns.GetItemByIndex(i));
        TColInfoRecord record;
        // Each stored column gets a record of its own, with first and last the same; equal
        // neighbours are not joined.
        record.FirstColumn = record.LastColumn = column->Index();
        record.Width = uint16_t(CharsToWidthUnits(column->Width()));
        // The column's position in the XF table is shifted past the fixed XFs, as in the rows and
        // cells below.
        record.XF = uint16_t(FDefaultXFCount + column->XFTableIndex());
        record.SetOutlineLevel(column->OutlineLevel());
        if (column->Hidden())
            record.Options |= TColInfoRecord::ciHidden;
        WriteRecord(record);
    }
}

void TXLSWriter::WriteRows(TSheet &ASheet)
{
    TRows &rows = *ASheet.Rows();
    for (int32_t i = 0; i < rows.Count(); ++i) {
        const auto row = std::static_pointer_cast<TRow>(rows.GetItemByIndex(i));
        TRowRecord record;
        record.Row = row->Index();
        // Points become twips: 12.75 points are 255.
        record.Height = uint16_t(roundHalfEven(row->Height() * 20));
        // The outline level shares a field with the flags, so the mask keeps a large level from
        // spilling into them.
        record.Options = uint16_t(TRowRecord::roAlwaysSet | TRowRecord::roHasFormat
                                  | (row->OutlineLevel() & TRowRecord::kOutlineLevelMask));
        if (row->SizeChanged())
            record.Options |= TRowRecord::roCustomHeight;
        if (row->Hidden())
            record.Options |= TRowRecord::roZeroHeight;
        record.XFField = uint16_t(FDefaultXFCount + row->XFTableIndex());
        WriteRecord(record);
    }
}

// Writes one record for each cell, chosen by its content, in the order of the cell list. That
// order must be the one BuildSharedStrings saw, since the string numbers are looked up by
// position.
void TXLSWriter::WriteCells(int32_t ASheetIndex, TSheet &ASheet)
{
    TCells &cells = *ASheet.Cells();
    const std::vector<int32_t> &sstIndex = FSSTIndex[size_t(ASheetIndex)];
    for (int32_t i = 0; i < cells.Count(); ++i) {
        const std::shared_ptr<TCell> cell = cells.GetItemByIndex(i);
        TCellAddress address;
        address.Row = cell->Row();
        address.Column = cell->Col();
        address.XF = uint16_t(FDefaultXFCount + cell->XFTableIndex());
        const TCellValue &value = cell->Value();
        const QByteArray formula = cell->Formula();
        // Formulas are tested first because the value of such a cell is its last result and goes
        // into the same record.
        if (!formula.isEmpty()) {
            WriteFormulaCell(address.Row, address.Column, address.XF, formula, value);
        } else if (value.IsEmpty() || value.IsNull()) {
            WriteRecord(TBlankRecord{address});
        } else if (value.VarType() == varDate || value.IsNumeric()) {
            // Dates are stored as serial numbers in the same record as other numbers; what makes
            // them show as dates is the cell's format.
            const double number = value.VarType() == varDate ? DateToSerial(value.AsDouble()) : value.AsDouble();
            WriteRecord(TNumberRecord{address, number});
        } else if (value.IsString()) {
            WriteRecord(TLabelSSTRecord{address, uint32_t(sstIndex[size_t(i)])});
        } else if (value.VarType() == varBoolean) {
            // The last field tells the two uses of this record apart: 0 for a boolean, 1 for an
            // error code.
            WriteRecord(TBoolErrRecord{address, uint8_t(value.AsBoolean() ? 1 : 0), 0});
        } else if (value.IsError() && IsXLSErrorCode(value.ErrorCode())) {
            WriteRecord(TBoolErrRecord{address, value.ErrorCode(), 1});
        }
        // Counts the cell whether or not a branch wrote a record, so that the total matches the
        // cell count from which the step was worked out.
        FProgressRate += FProgressForOneCell;
        ReportProgress();
    }
}

void TXLSWriter::WriteFormulaCell(uint16_t ARow, uint16_t ACol, uint16_t AXF, const QByteArray &AFormula,
                                  const TCellValue &AValue)
{
    TFormulaRecord record;
    record.Row = ARow;
    record.Column = ACol;
    record.XF = AXF;
    // Compiled a second time, after PrepareLinkTable has done it once. The link-table records are
    // already in the stream, so this pass has to find its references among the entries registered
    // then.
    record.Tokens = FFormulaParser->Parse(AFormula);
    // Asks the reader to calculate the formula on loading; the result stored below is what the
    // cell holds until then.
    record.Options = TFormulaRecord::foCalcOnLoad;
    bool followingString = false;
    if (AValue.IsEmpty() || AValue.IsNull()) {
        record.SetSpecialResult(TFormulaRecord::frEmpty);
    } else if (AValue.VarType() == varDate) {
        record.SetResultNumber(DateToSerial(AValue.AsDouble()));
    } else if (AValue.IsNumeric()) {
        record.SetResultNumber(AValue.AsDouble());
    } else if (AValue.IsString()) {
        // A text result does not fit into the record, which only announces it; the text follows in
        // a STRING record. An empty text is stored as an empty result and has no such record.
        followingString = AValue.TextLength() > 0;
        record.SetSpecialResult(followingString ? TFormulaRecord::frString : TFormulaRecord::frEmpty);
    } else if (AValue.VarType() == varBoolean) {
        record.SetSpecialResult(TFormulaRecord::frBoolean, AValue.AsBoolean() ? 1 : 0);
    } else if (AValue.IsError() && IsXLSErrorCode(AValue.ErrorCode())) {
        record.SetSpecialResult(TFormulaRecord::frError, AValue.ErrorCode());
    }
    WriteRecord(record);
    if (!followingString)
        return;
    // A long text goes on in CONTINUE records, each starting with the
    // option byte of its UTF-16 characters.
    const QByteArray characters = WideToRawBytes(cellText(AValue));
    // Both sizes are in bytes despite their names, made even so that no UTF-16 unit is split. At
    // the 8224-byte limit they are 8220 and 8222, so 5000 characters, 10000 bytes, go out as 8220
    // and 1780.
    constexpr int32_t firstChars = (kMaxBIFFRecordBody - 3) / 2 * 2;
    constexpr int32_t furtherChars = (kMaxBIFFRecordBody - 1) / 2 * 2;
    TStringRecord first;
    // The count covers the whole text, not just the part in this record.
    first.CharCount = uint16_t(characters.size() / 2);
    first.Options = soWideChars;
    first.Characters = characters.left(firstChars);
    WriteRecord(first);
    for (qsizetype pos = firstChars; pos < characters.size(); pos += furtherChars) {
        QByteArray piece(1, char(soWideChars));
        piece.append(characters.mid(pos, furtherChars));
        WriteRecord(TContinueRecord{piece});
    }
}

void TXLSWriter::WriteSheetWindow(TSheet &ASheet)
{
    const TSheetWindowOptions &window = ASheet.WindowOptions;
    // One coordinate is enough to freeze: row 1 with column 0 holds the top row.
    const bool frozen = window.FreezePoint.Row != 0 || window.FreezePoint.Column != 0;
    TWindow2Record record;
    record.Options = TWindow2Record::w2DefaultGridColor | TWindow2Record::w2ShowOutline | TWindow2Record::w2Active;
    record.Set(TWindow2Record::w2Frozen, frozen);
    record.Set(TWindow2Record::w2FrozenNoSplit, frozen);
    record.Set(TWindow2Record::w2Selected, ASheet.Selected());
    record.Set(TWindow2Record::w2ShowGrid, window.DisplayGrids);
    record.Set(TWindow2Record::w2ShowHeaders, window.DisplayRowColHeaders);
    record.Set(TWindow2Record::w2ShowZeros, window.DisplayZero);
    record.Set(TWindow2Record::w2RightToLeft, window.DisplayRightToLeft);
    record.Set(TWindow2Record::w2PageBreakPreview, window.PageBreakPreview);
    WriteRecord(record);
    // A zoom of 100 is the default and needs no record; 75 is written as the fraction 75/100.
    if (window.ZoomPercent != 100) {
        TSclRecord scale;
        scale.Numerator = window.ZoomPercent;
        scale.Denominator = 100;
        WriteRecord(scale);
    }
    if (!frozen)
        return;
    TPaneRecord pane;
    // For frozen panes the split is a count of columns and rows. The scrolling part starts right
    // behind it, so split and first visible cell are equal.
    pane.SplitX = window.FreezePoint.Column;
    pane.SplitY = window.FreezePoint.Row;
    pane.TopRow = window.FreezePoint.Row;
    pane.LeftColumn = window.FreezePoint.Column;
    // The active pane is the one that scrolls: lower left when just rows are frozen, upper right
    // when just columns are, lower right when both are.
    pane.ActivePane = window.FreezePoint.Column == 0 ? TPaneRecord::paLowerLeft
                      : window.FreezePoint.Row == 0  ? TPaneRecord::paUpperRight
                                                     : TPaneRecord::paLowerRight;
    WriteRecord(pane);
}

void TXLSWriter::WriteMergedCells(TSheet &ASheet)
{
    // The rectangles of all merged ranges are gathered first, so that records are filled across
    // range borders. With none, the loop below writes nothing; one more than kMaxRanges makes two
    // records.
    QList<TCellRangeAddress> merged;
    TRanges &ranges = *ASheet.Ranges();
    for (int32_t r = 0; r < ranges.RangesCount(); ++r) {
        const TRange &range = *ranges.GetRange(r);
        if (!range.Merged())
            continue;
        for (int32_t i = 0; i < range.RectsCount(); ++i) {
            TRangeRect rect;
            range.GetRect(i, rect);
            merged.append({rect.RowFrom, rect.RowTo, rect.ColumnFrom, rect.ColumnTo});
        }
    }
    for (qsizetype start = 0; start < merged.size(); start += TMergedCellsRecord::kMaxRanges) {
        TMergedCellsRecord record;
        record.Ranges = merged.mid(start, TMergedCellsRecord::kMaxRanges);
        WriteRecord(record);
    }
}

void TXLSWriter::WriteHyperlinks(TSheet &ASheet)
{
    TCells &cells = *ASheet.Cells();
    for (int32_t i = 0; i < cells.Count(); ++i) {
        const std::shared_ptr<TCell> cell = cells.GetItemByIndex(i);
        const QString link = cell->Hyperlink();
        if (link.isEmpty())
            continue;
        QByteArray object;
        BuildHyperlinkObject(link, cell->HyperlinkType(), object);
        // A link for which no object could be built is passed over, and the cell itself has
        // already been written.
        if (object.isEmpty())
            continue;
        WriteRecord(BuildHyperlinkRecord(cell->Row(), cell->Row(), cell->Col(), cell->Col(), object));
    }
}

void TXLSWriter::WriteValidations(TSheet &ASheet)
{
    TCellValidations &validations = *ASheet.CellValidations();
    if (validations.Count() == 0)
        return;
    TDValRecord header;
    header.Options = TDValRecord::dvCached;
    // The header announces how many DV records follow, so the loop below has to write one for each
    // validation.
    header.Count = uint32_t(validations.Count());
    WriteRecord(header);
    for (int32_t i = 0; i < validations.Count(); ++i) {
        TDVRecord record;
        BuildDVRecord(*validations.GetItem(i), *FFormulaParser, record);
        WriteRecord(record);
    }
}

// ---------------------------------------------------------------------------
// Pictures and comments on the grid

namespace {

// A corner of a shape on the grid: a row or column number and how far into it the corner lies, in
// the units of the drawing anchor rather than pixels.
struct TAnchorPoint {
    int32_t Cell = 0;
    int32_t Offset = 0;
};

// From AStart, the cell into which a distance of APx pixels falls, and the
// offset of the pixels that fall into it. A distance ending exactly at a
// cell's end takes that cell whole; the walk stops at the last cell of the
// sheet, taken whole.
TAnchorPoint walkCells(int32_t AStart, int32_t APx, const std::function<int32_t(int32_t)> &AVisiblePx,
                       bool (*AIsValid)(int32_t), int32_t (*AToOffset)(int32_t, int32_t))
{
    // Start at cell 3, 50 pixels and cells of 20 pixels: cells 3 and 4 use up 40, so the result is
    // cell 5 with the offset for 10 of its 20 pixels. A hidden cell of size 0 is walked through
    // when pixels remain. The sum is 64-bit so that adding many cells cannot overflow it.
    int32_t cell = AStart;
    int64_t sum = 0;
    for (;;) {
        const int32_t size = AVisiblePx(cell);
        if (sum + size >= APx)
            return {cell, AToOffset(int32_t(APx - sum), size)};
        if (!AIsValid(cell + 1))
            return {cell, AToOffset(size, size)};
        sum += size;
        ++cell;
    }
}

TAnchorPoint walkRows(TSheet &ASheet, int32_t AStart, int32_t APx)
{
    TRows &rows = *ASheet.Rows();
    return walkCells(
        AStart, APx,
        [&rows](int32_t r) {
            // A row that has no stored item takes the default height; walkColumns treats columns
            // the same way.
            const std::shared_ptr<TRow> row = rows.FindRow(r);
            return row ? row->VisibleHeightPx() : DefaultRowHeightPx();
        },
        IsValidRow, RowPxToAnchorOffset);
}

TAnchorPoint walkColumns(TSheet &ASheet, int32_t AStart, int32_t APx)
{
    TColumns &columns = *ASheet.Columns();
    return walkCells(
        AStart, APx,
        [&columns](int32_t c) {
            const std::shared_ptr<TColumn> column = columns.FindColumn(c);
            return column ? column->VisibleWidthPx() : DefaultColumnWidthPx();
        },
        IsValidColumn, ColumnPxToAnchorOffset);
}

}  // namespace

void TXLSWriter::AddPictures(int32_t ASheetIndex, TSheet &ASheet)
{
    TXLSImages &images = *ASheet.Images();
    for (int32_t i = 0; i < images.Count(); ++i) {
        TXLSImage &image = *images.GetImage(i);
        int32_t blip = 0, widthPx = 0, heightPx = 0;
        // The picture data may have been read before, for instance by an earlier save, so it is
        // rewound to its start.
        if (TEasyStream *data = image.ImageData())
            data->SetPosition(0);
        // Besides the picture's number in the drawing data this returns its own size in pixels,
        // used below when no other size is given.
        FMSOData->AddBLIPData(image.FileName(), image.ImageData(), blip, widthPx, heightPx);
        const TAnchorPoint top = walkRows(ASheet, image.TopRow(), image.TopRowOffsetPx());
        const TAnchorPoint left = walkColumns(ASheet, image.LeftColumn(), image.LeftColumnOffsetPx());
        // With a given bottom row and right column the picture ends where the next cell begins:
        // bottom row 4 gives row 5 at offset 0.
        TAnchorPoint bottom{image.BottomRow() + 1, 0};
        TAnchorPoint right{image.RightColumn() + 1, 0};
        // Only when both are -1 does the size decide. Each dimension is taken from the stretch
        // size if that is above 0, otherwise from the picture itself.
        if (image.RightColumn() == -1 && image.BottomRow() == -1) {
            const int32_t height = image.StretchToHeightPx() > 0 ? image.StretchToHeightPx() : heightPx;
            const int32_t width = image.StretchToWidthPx() > 0 ? image.StretchToWidthPx() : widthPx;
            // The walk starts again at the top row, so the offset inside that row has to be added
            // to the height.
            bottom = walkRows(ASheet, image.TopRow(), image.TopRowOffsetPx() + height);
            right = walkColumns(ASheet, image.LeftColumn(), image.LeftColumnOffsetPx() + width);
        }
        FMSOData->AddShapeImage(ASheetIndex, blip, left.Cell, left.Offset, top.Cell, top.Offset, right.Cell,
                                right.Offset, bottom.Cell, bottom.Offset);
    }
}

void TXLSWriter::AddComments(int32_t ASheetIndex, TSheet &ASheet)
{
    TCellComments &comments = *ASheet.CellComments();
    TVirtualFontTable &fonts = *FWorkbook->FontTable();
    for (int32_t i = 0; i < comments.Count(); ++i) {
        const std::shared_ptr<TCellComment> comment = comments.GetItem(i);
        const int32_t r = comment->Row();
        const int32_t c = comment->Column();
        // The box opens one row above its cell, held at 0 for the first row, and one column to the
        // right. Near the sheet's end it moves back instead: row 65530 gives 65520, and column 251
        // gives 245, while column 250 still gives 251.
        const int32_t boxRow = r + 10 > 65536 ? r - 10 : std::max(r - 1, 0);
        const int32_t boxColumn = c + 6 > 256 ? c - 6 : c + 1;
        const TAnchorPoint top = walkRows(ASheet, boxRow, 10);
        const TAnchorPoint left = walkColumns(ASheet, boxColumn, 15);
        // The starting inset of 10 pixels is added again, and 15 for the width, so that the box
        // keeps the size set in the comment.
        const TAnchorPoint bottom = walkRows(ASheet, boxRow, comment->HeightPx() + 10);
        const TAnchorPoint right = walkColumns(ASheet, boxColumn, comment->WidthPx() + 15);

        QByteArray runs;
        const QString &text = comment->Text();
        if (!text.isEmpty()) {
            RichFormatToTxoRuns(comment->RichFormat(), int32_t(text.size()), 0, fonts, runs);
            // A closing run marks the end of the text: its length in 2 bytes and six zero bytes,
            // so 5 characters give 05 00 and the zeros. It is added only when there are runs and
            // the last of them is not already this one.
            QByteArray closing;
            putWord(closing, uint16_t(text.size()));
            closing.append(QByteArray(6, '\0'));
            if (runs.size() >= 8 && runs.right(8) != closing)
                runs.append(closing);
        }
        FMSOData->AddShapeComment(ASheetIndex, r, c, text, comment->Author(), runs, left.Cell, left.Offset, top.Cell,
                                  top.Offset, right.Cell, right.Offset, bottom.Cell, bottom.Offset);
    }
}

void TXLSWriter::WriteSheetDrawing(int32_t ASheetIndex)
{
    // A sheet without shapes has no cluster and gets no drawing records.
    if (!FMSOData || !FMSOData->ShapeMap().GetSheetCluster(ASheetIndex))
        return;
    // The drawing code writes to a BIFF stream rather than to FStream, so its records are made in
    // a scratch document and copied over. They are plain here; encryption comes later for the
    // whole workbook.
    TCFile scratch(cfCreateNewInMemory, QString());
    TCFileStream *stream = scratch.Root()->AddNewStream("Drawing");
    {
        // The inner scope ends the BIFF stream before the bytes are read back from the stream
        // underneath it.
        TBIFFStream biff(stream);
        FMSOData->WriteMSODataSheet(biff, ASheetIndex);
        biff.WriteBIFFRecordFinal();
    }
    QByteArray bytes(qsizetype(stream->Size()), '\0');
    stream->SetPosition(0);
    stream->Read(bytes.data(), int32_t(bytes.size()));
    CopyRecords(bytes);
}

void TXLSWriter::CopyRecords(const QByteArray &ARecords)
{
    qsizetype pos = 0;
    while (pos + 4 <= ARecords.size()) {
        const auto *p = reinterpret_cast<const uint8_t *>(ARecords.constData()) + pos;
        const uint16_t type = uint16_t(p[0] | (p[1] << 8));
        const uint16_t size = uint16_t(p[2] | (p[3] << 8));
        // Type 0 is the fill after the last record, and a record that would run past the end also
        // stops the copying.
        if (type == 0 || pos + 4 + size > ARecords.size())
            break;
        // Going through AppendRecord applies the same length limit as for records made here.
        AppendRecord(type, ARecords.mid(pos + 4, size));
        pos += 4 + size;
    }
}

// ---------------------------------------------------------------------------

void InstallXLSWriter()
{
    RegisterXLSWriter([](TXLSFile &AFile, const TProgressEvent &AOnProgress) -> std::unique_ptr<TXLSFileWriter> {
        // Each call makes a new writer, whose constructor already compiles all formulas, so an
        // error in one can surface here before any save is asked for. The writer keeps a pointer
        // to AFile, which therefore has to outlive it.
        auto writer = std::make_unique<TXLSWriter>(AFile);
        // Replaces the handler that the constructor took from the file.
        writer->SetOnProgress(AOnProgress);
        return writer;
    });
}

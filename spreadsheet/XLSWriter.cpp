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
#include "spreadsheet/Streams.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr uint16_t RecFORMULA = 0x0006;
constexpr uint16_t RecEOF = 0x000A;
constexpr uint16_t RecPROTECT = 0x0012;
constexpr uint16_t RecPASSWORD = 0x0013;
constexpr uint16_t RecHEADER = 0x0014;
constexpr uint16_t RecFOOTER = 0x0015;
constexpr uint16_t RecEXTERNSHEET = 0x0017;
constexpr uint16_t RecNAME = 0x0018;
constexpr uint16_t RecWINDOWPROTECT = 0x0019;
constexpr uint16_t RecVERTICALPAGEBREAKS = 0x001A;
constexpr uint16_t RecHORIZONTALPAGEBREAKS = 0x001B;
constexpr uint16_t RecDATEMODE = 0x0022;
constexpr uint16_t RecEXTERNNAME = 0x0023;
constexpr uint16_t RecLEFTMARGIN = 0x0026;
constexpr uint16_t RecRIGHTMARGIN = 0x0027;
constexpr uint16_t RecTOPMARGIN = 0x0028;
constexpr uint16_t RecBOTTOMMARGIN = 0x0029;
constexpr uint16_t RecPRINTHEADERS = 0x002A;
constexpr uint16_t RecPRINTGRIDLINES = 0x002B;
constexpr uint16_t RecFILEPASS = 0x002F;
constexpr uint16_t RecFONT = 0x0031;
constexpr uint16_t RecCONTINUE = 0x003C;
constexpr uint16_t RecWINDOW1 = 0x003D;
constexpr uint16_t RecPANE = 0x0041;
constexpr uint16_t RecOBJPROTECT = 0x0063;
constexpr uint16_t RecCOLINFO = 0x007D;
constexpr uint16_t RecGUTS = 0x0080;
constexpr uint16_t RecWSBOOL = 0x0081;
constexpr uint16_t RecHCENTER = 0x0083;
constexpr uint16_t RecVCENTER = 0x0084;
constexpr uint16_t RecBOUNDSHEET = 0x0085;
constexpr uint16_t RecCOUNTRY = 0x008C;
constexpr uint16_t RecHIDEOBJ = 0x008D;
constexpr uint16_t RecPALETTE = 0x0092;
constexpr uint16_t RecSCL = 0x00A0;
constexpr uint16_t RecSETUP = 0x00A1;
constexpr uint16_t RecMMS = 0x00C1;
constexpr uint16_t RecSCENPROTECT = 0x00DD;
constexpr uint16_t RecXF = 0x00E0;
constexpr uint16_t RecINTERFACEHDR = 0x00E1;
constexpr uint16_t RecINTERFACEEND = 0x00E2;
constexpr uint16_t RecMERGEDCELLS = 0x00E5;
constexpr uint16_t RecMSODRAWINGGROUP = 0x00EB;
constexpr uint16_t RecSST = 0x00FC;
constexpr uint16_t RecLABELSST = 0x00FD;
constexpr uint16_t RecEXTSST = 0x00FF;
constexpr uint16_t RecTABID = 0x013D;
constexpr uint16_t RecDSF = 0x0161;
constexpr uint16_t RecSUPBOOK = 0x01AE;
constexpr uint16_t RecDVAL = 0x01B2;
constexpr uint16_t RecHLINK = 0x01B8;
constexpr uint16_t RecDV = 0x01BE;
constexpr uint16_t Rec01C0 = 0x01C0;
constexpr uint16_t RecRECALCID = 0x01C1;
constexpr uint16_t RecDIMENSIONS = 0x0200;
constexpr uint16_t RecBLANK = 0x0201;
constexpr uint16_t RecNUMBER = 0x0203;
constexpr uint16_t RecBOOLERR = 0x0205;
constexpr uint16_t RecSTRING = 0x0207;
constexpr uint16_t RecROW = 0x0208;
constexpr uint16_t RecINDEX = 0x020B;
constexpr uint16_t RecDEFAULTROWHEIGHT = 0x0225;
constexpr uint16_t RecWINDOW2 = 0x023E;
constexpr uint16_t RecSTYLE = 0x0293;
constexpr uint16_t RecFORMAT = 0x041E;
constexpr uint16_t RecBOF = 0x0809;
constexpr uint16_t RecFEATHEADR = 0x0867;

constexpr uint16_t BOFGlobals = 0x0005;
constexpr uint16_t BOFWorksheet = 0x0010;

// Merged rectangles per MERGEDCELLS record.
constexpr int32_t kMergedRectsPerRecord = 1024;
constexpr int32_t kSSTHashSlots = 4095;

void putByte(QByteArray &B, uint8_t V) { B.append(char(V)); }

void putWord(QByteArray &B, uint16_t V)
{
    B.append(char(V & 0xFF));
    B.append(char(V >> 8));
}

void putDWord(QByteArray &B, uint32_t V)
{
    putWord(B, uint16_t(V & 0xFFFF));
    putWord(B, uint16_t(V >> 16));
}

void putDouble(QByteArray &B, double V)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &V, sizeof bits);
    putDWord(B, uint32_t(bits & 0xFFFFFFFFu));
    putDWord(B, uint32_t(bits >> 32));
}

QByteArray wordBody(uint16_t V)
{
    QByteArray b;
    putWord(b, V);
    return b;
}

QByteArray doubleBody(double V)
{
    QByteArray b;
    putDouble(b, V);
    return b;
}

QByteArray bofBody(uint16_t AKind)
{
    QByteArray b;
    putWord(b, 0x0600);
    putWord(b, AKind);
    putWord(b, 6214);
    putWord(b, 1997);
    putDWord(b, 0x40C1);
    putDWord(b, 0x0106);
    return b;
}

// Count (word), option byte 1, UTF-16LE characters.
QByteArray wideTextBody(const QString &AText)
{
    QByteArray b;
    putWord(b, uint16_t(AText.size()));
    putByte(b, 1);
    b.append(WideToRawBytes(AText));
    return b;
}

// A text value as UTF-16. An 8-bit value is converted with the library code
// page first: its bytes are characters of that page, not UTF-16 units.
QString cellText(const TCellValue &AValue) { return AValue.AsString(); }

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
    AWide = AValue.VarType() != varString || !fitsInBytes(text);
    if (AWide)
        return WideToRawBytes(text);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes.append(char(c.unicode()));
    return bytes;
}

double roundHalfEven(double V) { return std::nearbyint(V); }

// The header or footer text: each non-empty part after its code (&L, &C,
// &R); returns the length.
uint16_t headerFooterText(const QString &ALeft, const QString &ACenter, const QString &ARight, QString &AText)
{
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

double DateToSerial(double d)
{
    // TDateTime 2 is 1900-01-01 and 61 is 1900-03-01.
    double serial = d - 2 + 1;
    if (d >= 61)
        serial += 1;
    return serial;
}

// ---------------------------------------------------------------------------
// Creation and the link table

TXLSWriter::TXLSWriter(TXLSFile &AXLSFile)
    : FXLSFile(&AXLSFile), FWorkbook(AXLSFile.Workbook()), FLinkTable(AXLSFile.Workbook()->LinkTable()),
      FOnProgress(AXLSFile.OnProgress())
{
    FFormulaParser = std::make_unique<TXLSFormulaParser>(FLinkTable);
    try {
        PrepareLinkTable();
    } catch (...) {
        FLinkTable->Clear();
        throw;
    }
}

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
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        return XLSCompareAnsiStrings(a.first, b.first) < 0;
    });

    for (const auto &entry : order) {
        TSheet &sheet = *sheets.GetSheet(entry.second);
        const auto sheetIndex = int16_t(entry.second);
        TRanges &ranges = *sheet.Ranges();
        for (int32_t r = 0; r < ranges.RangesCount(); ++r) {
            TRange *range = ranges.GetRange(r);
            if (!range->Name().isEmpty())
                local.AddName(range->Name(), range, binNoName, sheetIndex);
        }
        TPageSetup &setup = *sheet.PageSetup();
        if (setup.PrintArea() && !setup.PrintArea()->Empty())
            local.AddName(QString(), setup.PrintArea(), binPrintArea, sheetIndex);
        TRangeRects titles;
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
            if (!formula.isEmpty())
                FFormulaParser->Parse(formula);
        }
        TCellValidations &validations = *sheet.CellValidations();
        for (int32_t v = 0; v < validations.Count(); ++v) {
            QByteArray body;
            BuildDVRecord(*validations.GetItem(v), *FFormulaParser, body);
        }
    }
}

// ---------------------------------------------------------------------------
// Saving

void TXLSWriter::SaveAs(const QString &AFileName)
{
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
    TCFile document(cfCreateNewInMemory, QString());
    SaveIntoDocument(document, APassword);
    document.SaveLockBytesToStream(AStream);
}

void TXLSWriter::SaveIntoDocument(TCFile &ADocument, const QString &APassword)
{
    TCFileStream *stream = ADocument.Root()->AddNewStream("Workbook");
    const QByteArray plain = BuildWorkbookStream(APassword);
    if (APassword.isEmpty()) {
        if (!stream->WriteBytes(plain.constData(), uint32_t(plain.size())))
            throw ECFileError(ECFILE_CREATE_STREAM);
    } else {
        WriteEncrypted(plain, *stream);
    }
    FProgressRate = 1.0;
    ReportProgress();
}

QByteArray TXLSWriter::BuildWorkbookStream(const QString &APassword)
{
    FBIFF8EncryptionPassword = APassword;
    FStream.clear();
    FSheetsOffsets.clear();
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
    const qsizetype padded = (FStream.size() + 511) / 512 * 512;
    FStream.append(QByteArray(padded - FStream.size(), '\0'));
    QByteArray result;
    result.swap(FStream);
    return result;
}

void TXLSWriter::WriteEncrypted(const QByteArray &APlain, TCFileStream &AOut) const
{
    TBIFFStream biff(&AOut);
    TBIFFRecord &record = *biff.BIFFRecord();
    qsizetype pos = 0;
    // The zero fill after the last record reads as type 0 and ends the walk;
    // the final block is written whole with plain zeros after the records.
    while (pos + 4 <= APlain.size()) {
        const auto *p = reinterpret_cast<const uint8_t *>(APlain.constData()) + pos;
        const uint16_t type = uint16_t(p[0] | (p[1] << 8));
        const uint16_t size = uint16_t(p[2] | (p[3] << 8));
        if (type == 0 || pos + 4 + size > APlain.size())
            break;
        record.RecNum = type;
        record.Size = size;
        record.Data().Clear();
        record.Data().WriteBytes(APlain.constData() + pos + 4, size);
        biff.WriteBIFFRecord();
        if (type == RecFILEPASS)
            biff.SetBIFF8EncryptionForWrite(FBIFF8EncryptionDigest);
        pos += 4 + size;
    }
    biff.WriteBIFFRecordFinal();
}

void TXLSWriter::ReportProgress()
{
    if (!FOnProgress)
        return;
    FOnProgress(std::clamp(FProgressRate, 0.0, 1.0));
}

// ---------------------------------------------------------------------------
// Records

void TXLSWriter::WriteRecord(uint16_t AType, const QByteArray &ABody, uint8_t ATooLongCode)
{
    if (ABody.size() > kMaxBIFFRecordBody)
        throw EXLSError(TXLSErrorCode(ATooLongCode));
    putWord(FStream, AType);
    putWord(FStream, uint16_t(ABody.size()));
    FStream.append(ABody);
}

void TXLSWriter::WriteRecordWithContinues(uint16_t AType, const QByteArray &ABody, int32_t AFirstPiece,
                                          int32_t AFurtherPiece)
{
    WriteRecord(AType, ABody.left(AFirstPiece));
    for (qsizetype pos = AFirstPiece; pos < ABody.size(); pos += AFurtherPiece)
        WriteRecord(RecCONTINUE, ABody.mid(pos, AFurtherPiece));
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
    if (!anySelected && sheets.Count() > 0)
        sheets.GetSheet(0)->SetSelected(true);
    if (sheets.Count() == 0)
        throw EXLSError(EXLS_NOSHEETS);

    BuildSharedStrings();
    FProgressRate = 0.05;
    ReportProgress();
    PrepareDrawings();
    FProgressRate = 0.06;
    ReportProgress();
    WriteGlobals();
    FProgressRate = 0.1;
    ReportProgress();

    qint64 cellCount = 0;
    for (int32_t i = 0; i < sheets.Count(); ++i)
        cellCount += sheets.GetSheet(i)->Cells()->Count();
    FProgressForOneCell = cellCount > 0 ? (0.9 - FProgressRate) / double(cellCount) : 0;
    for (int32_t i = 0; i < sheets.Count(); ++i)
        WriteSheet(i);
}

void TXLSWriter::BuildSharedStrings()
{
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
            QByteArray key;
            key.reserve(characters.size() + runs.size() + 5);
            putWord(key, uint16_t(count));
            putByte(key, uint8_t((wide ? 0x01 : 0) | (rich ? 0x08 : 0)));
            if (rich)
                putWord(key, uint16_t(runs.size() / 4));
            key.append(characters);
            key.append(runs);
            int32_t position = FSST->IndexByKey(key);
            if (position < 0) {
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
    FMSOData->PrepareWriteMSOData();
}

void TXLSWriter::WriteGlobals()
{
    TSheets &sheets = *FWorkbook->Sheets();
    WriteRecord(RecBOF, bofBody(BOFGlobals));
    if (!FBIFF8EncryptionPassword.isEmpty()) {
        QByteArray salt, verifier, verifierHash;
        CreateBIFF8PasswordData(FBIFF8EncryptionPassword, salt, verifier, FBIFF8EncryptionDigest, verifierHash);
        QByteArray body;
        putWord(body, 1);
        putWord(body, 1);
        putWord(body, 1);
        body.append(salt);
        body.append(verifier);
        body.append(verifierHash);
        WriteRecord(RecFILEPASS, body);
    }
    WriteRecord(RecINTERFACEHDR, wordBody(1200));
    WriteRecord(RecMMS, {});
    WriteRecord(RecINTERFACEEND, {});
    WriteRecord(Rec01C0, {});
    WriteRecord(RecDSF, wordBody(0));
    QByteArray tabs;
    for (int32_t i = 0; i < sheets.Count(); ++i)
        putWord(tabs, uint16_t(i));
    WriteRecord(RecTABID, tabs);

    if (FWorkbook->ProtectPasswordHash() == 0) {
        WriteRecord(RecWINDOWPROTECT, wordBody(0));
        WriteRecord(RecPROTECT, wordBody(0));
    } else {
        WriteRecord(RecPROTECT, wordBody(1));
        WriteRecord(RecWINDOWPROTECT, wordBody(0));
        WriteRecord(RecPASSWORD, wordBody(FWorkbook->ProtectPasswordHash()));
    }

    int32_t activeSheet = -1;
    int32_t selectedCount = 0;
    for (int32_t i = 0; i < sheets.Count(); ++i) {
        if (!sheets.GetSheet(i)->Selected())
            continue;
        ++selectedCount;
        if (activeSheet < 0)
            activeSheet = i;
    }
    activeSheet = std::max(activeSheet, 0);
    QByteArray window;
    putWord(window, 360);
    putWord(window, 15);
    putWord(window, 11340);
    putWord(window, 6795);
    putWord(window, 0x0038);
    putWord(window, uint16_t(activeSheet));
    putWord(window, uint16_t(activeSheet >= 10 ? activeSheet : 0));
    putWord(window, uint16_t(selectedCount));
    putWord(window, 600);
    WriteRecord(RecWINDOW1, window);
    WriteRecord(RecHIDEOBJ, wordBody(0));
    WriteRecord(RecDATEMODE, wordBody(0));

    TVirtualFontTable &fonts = *FWorkbook->FontTable();
    for (int32_t i = 0; i < fonts.Count(); ++i)
        WriteRecord(RecFONT, FontDataToFontRecord(*fonts.GetItem(i)));

    TFormatStrings &formats = *FWorkbook->FormatStrings();
    for (int32_t i = kBuiltInFormatCount; i < formats.FormatsCount(); ++i)
        WriteRecord(RecFORMAT, NumberFormatToFormatRecord(formats.Formats(i)));

    FDefaultXFCount = FXLSFile->DataFromFile() ? 0 : kFixedXFCount;
    if (FDefaultXFCount > 0) {
        for (const QByteArray &fixed : FixedXFRecords())
            WriteRecord(RecXF, fixed);
    }
    TVirtualXFTable &xfs = *FWorkbook->XFTable();
    std::vector<bool> styleXF;
    for (int32_t i = 0; i < xfs.Count(); ++i) {
        TXFData xf = *xfs.GetItem(i);
        styleXF.push_back(xf.StyleXF);
        xf.FontIndex = TableFontToFileFont(xf.FontIndex);
        const int32_t formatPosition = xf.FormatIndex;
        xf.FormatIndex = formatPosition < formats.FormatsCount() ? formats.Formats(formatPosition).ifmt : 0;
        WriteRecord(RecXF, XFDataToXFRecord(xf));
    }

    // Currency, currency without decimals, normal, percent, comma, comma
    // without decimals; a workbook read from a file gets a STYLE only where
    // its XF is a style XF.
    static constexpr uint8_t kStyles[6][2] = {{16, 4}, {17, 7}, {0, 0}, {18, 5}, {19, 3}, {20, 6}};
    for (const auto &style : kStyles) {
        const int32_t xf = style[0];
        if (FDefaultXFCount == 0 && !(xf < int32_t(styleXF.size()) && styleXF[size_t(xf)]))
            continue;
        QByteArray body;
        putWord(body, uint16_t(xf | 0x8000));
        putByte(body, style[1]);
        putByte(body, 0xFF);
        WriteRecord(RecSTYLE, body);
    }

    WriteRecord(RecPALETTE, PaletteToPaletteRecord(*FWorkbook->Palette()));

    for (int32_t i = 0; i < sheets.Count(); ++i) {
        const TSheet &sheet = *sheets.GetSheet(i);
        QByteArray body;
        putDWord(body, 0);
        putWord(body, sheet.Visible() ? 0 : 1);
        putByte(body, uint8_t(sheet.Name().size()));
        putByte(body, 1);
        body.append(WideToRawBytes(sheet.Name()));
        FSheetsOffsets.push_back(uint32_t(FStream.size() + 4));
        WriteRecord(RecBOUNDSHEET, body);
    }

    QByteArray country;
    putWord(country, 1);
    putWord(country, 1);
    WriteRecord(RecCOUNTRY, country);

    WriteLinkTableRecords();

    TEasyStream drawingGroup;
    FMSOData->WriteMSODataGlobal(drawingGroup);
    if (drawingGroup.Size() > 0)
        WriteRecordWithContinues(RecMSODRAWINGGROUP, drawingGroup.Bytes(), kMaxBIFFRecordBody, kMaxBIFFRecordBody);

    WriteRecord(RecRECALCID, QByteArray("\xC1\x01\x00\x00\x60\x69\x01\x00", 8));
    WriteSST();
    WriteRecord(RecEXTSST, wordBody(0));
    WriteRecord(RecEOF, {});
}

void TXLSWriter::WriteLinkTableRecords()
{
    TXLSLinkDocument &local = *FLinkTable->LocalDocument();
    // The NAME bodies are made first: making one may add the EXTERNSHEET
    // entry of its sheet, which must then be in the EXTERNSHEET record.
    QList<QByteArray> names;
    for (int32_t i = 0; i < local.NamesCount(); ++i)
        names << FLinkTable->GetNameData(i);

    for (int32_t d = 0; d < FLinkTable->DocumentsCount(); ++d) {
        WriteRecord(RecSUPBOOK, FLinkTable->GetSupbookData(d), EXLS_INVALIDLINKTABLE);
        const TXLSLinkDocument &document = *FLinkTable->GetDocument(d);
        if (document.IsLocal())
            continue;
        for (int32_t n = 0; n < document.NamesCount(); ++n)
            WriteRecord(RecEXTERNNAME, FLinkTable->GetExternalNameData(d, n), EXLS_INVALIDLINKTABLE);
    }
    // Whole 6-byte entries in each piece, after the 2-byte count.
    const QByteArray externSheets = FLinkTable->GetExternsheetData();
    constexpr int32_t entriesPerRecord = (kMaxBIFFRecordBody - 2) / 6;
    WriteRecordWithContinues(RecEXTERNSHEET, externSheets, 2 + 6 * entriesPerRecord, 6 * entriesPerRecord);
    for (const QByteArray &name : names)
        WriteRecord(RecNAME, name, EXLS_INVALIDLINKTABLE);
}

void TXLSWriter::WriteSST()
{
    // Each record is built whole in `record`, so its length is known when it
    // is written.
    QByteArray record;
    putDWord(record, uint32_t(FSST->Count()));
    putDWord(record, uint32_t(FSST->Count()));
    bool first = true;
    auto flush = [&] {
        WriteRecord(first ? RecSST : RecCONTINUE, record);
        first = false;
        record.clear();
    };
    auto left = [&] { return int32_t(kMaxBIFFRecordBody - record.size()); };

    for (int32_t i = 0; i < FSST->Count(); ++i) {
        const QByteArray &key = FSST->Strings(i);
        const auto option = uint8_t(key[2]);
        const bool wide = (option & 0x01) != 0;
        const bool rich = (option & 0x08) != 0;
        const int32_t headSize = rich ? 5 : 3;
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
            if (left() < 4) {
                flush();
                putByte(record, wide ? 1 : 0);
            }
            int32_t piece = std::min(left(), charsEnd - pos);
            if (wide)
                piece &= ~1;
            record.append(key.constData() + pos, piece);
            pos += piece;
        }
        // Formatting runs: whole 4-byte runs, no option byte.
        while (pos < int32_t(key.size())) {
            if (left() < 4)
                flush();
            const int32_t piece = std::min(left() / 4 * 4, int32_t(key.size()) - pos);
            record.append(key.constData() + pos, piece);
            pos += piece;
        }
    }
    flush();
}

// ---------------------------------------------------------------------------
// Sheet substreams

void TXLSWriter::WriteSheet(int32_t ASheetIndex)
{
    TSheet &sheet = *FWorkbook->Sheets()->GetSheet(ASheetIndex);
    const auto bofOffset = uint32_t(FStream.size());
    const uint32_t field = FSheetsOffsets[size_t(ASheetIndex)];
    for (int b = 0; b < 4; ++b)
        FStream[field + b] = char((bofOffset >> (8 * b)) & 0xFF);

    WriteRecord(RecBOF, bofBody(BOFWorksheet));
    QByteArray index;
    putDWord(index, 0);
    putDWord(index, 0);
    putDWord(index, 0xFFFF);
    putDWord(index, 0);
    WriteRecord(RecINDEX, index);

    TCellCoords &breaks = *sheet.PageBreaks();
    QByteArray horizontal, vertical;
    putWord(horizontal, uint16_t(breaks.ItemsCount()));
    putWord(vertical, uint16_t(breaks.ItemsCount()));
    for (int32_t i = 0; i < breaks.ItemsCount(); ++i) {
        const uint32_t item = breaks.GetItem(i);
        putWord(horizontal, uint16_t(item & 0xFFFF));
        putWord(horizontal, 0);
        putWord(horizontal, 255);
        putWord(vertical, uint16_t((item >> 16) & 0xFF));
        putWord(vertical, 0);
        putWord(vertical, 65535);
    }
    WriteRecord(RecHORIZONTALPAGEBREAKS, horizontal);
    WriteRecord(RecVERTICALPAGEBREAKS, vertical);

    WriteSheetPageSetup(sheet);
    WriteSheetProtection(sheet);
    WriteColumns(sheet);

    TRangeRect used;
    if (sheet.GetUsedRect(used)) {
        QByteArray body;
        putDWord(body, used.RowFrom);
        putDWord(body, uint32_t(used.RowTo) + 1);
        putWord(body, used.ColumnFrom);
        putWord(body, uint16_t(used.ColumnTo + 1));
        putWord(body, 0);
        WriteRecord(RecDIMENSIONS, body);
    }
    QByteArray defaultHeight;
    putWord(defaultHeight, 0);
    putWord(defaultHeight, 255);
    WriteRecord(RecDEFAULTROWHEIGHT, defaultHeight);

    WriteRows(sheet);
    WriteCells(ASheetIndex, sheet);
    WriteSheetDrawing(ASheetIndex);
    WriteSheetWindow(sheet);
    WriteMergedCells(sheet);
    WriteHyperlinks(sheet);
    WriteValidations(sheet);
    WriteRecord(RecEOF, {});
}

void TXLSWriter::WriteSheetPageSetup(TSheet &ASheet)
{
    const TPageSetup &setup = *ASheet.PageSetup();
    QByteArray body;
    putWord(body, uint16_t(setup.PaperSize));
    putWord(body, setup.Scale);
    putWord(body, setup.StartPageNum);
    putWord(body, setup.Zoom ? 1 : setup.FitPagesWidth);
    putWord(body, setup.Zoom ? 1 : setup.FitPagesHeight);
    uint16_t options = 0;
    if (setup.PrintPagesOrder == xlOverDown)
        options |= 0x0001;
    if (setup.Orientation == xlPortrait)
        options |= 0x0002;
    if (setup.BlackAndWhite)
        options |= 0x0008;
    if (setup.Draft)
        options |= 0x0010;
    if (setup.StartPageNum != 0xFFFF)
        options |= 0x0080;
    putWord(body, options);
    putWord(body, 0);
    putWord(body, 0);
    putDouble(body, setup.HeaderMargin);
    putDouble(body, setup.FooterMargin);
    putWord(body, 0);
    WriteRecord(RecSETUP, body);

    uint16_t wsBool = 0x0400;
    if (!setup.Zoom)
        wsBool |= 0x0100;
    if (!setup.RowGroupAtTop)
        wsBool |= 0x0040;
    if (!setup.ColumnGroupAtLeft)
        wsBool |= 0x0080;
    WriteRecord(RecWSBOOL, wordBody(wsBool));
    WriteRecord(RecPRINTHEADERS, wordBody(setup.PrintRowColLabels ? 1 : 0));
    WriteRecord(RecPRINTGRIDLINES, wordBody(setup.PrintGrid ? 1 : 0));

    int32_t rowLevel = 0;
    int32_t columnLevel = 0;
    for (int32_t i = 0; i < ASheet.Rows()->Count(); ++i)
        rowLevel = std::max<int32_t>(rowLevel, ASheet.Rows()->GetItemByIndex(i)->OutlineLevel());
    for (int32_t i = 0; i < ASheet.Columns()->Count(); ++i)
        columnLevel = std::max<int32_t>(columnLevel, ASheet.Columns()->GetItemByIndex(i)->OutlineLevel());
    QByteArray guts;
    putWord(guts, uint16_t(rowLevel * 29));
    putWord(guts, uint16_t(columnLevel * 29));
    putWord(guts, uint16_t(rowLevel > 0 ? rowLevel + 1 : 0));
    putWord(guts, uint16_t(columnLevel > 0 ? columnLevel + 1 : 0));
    WriteRecord(RecGUTS, guts);

    WriteRecord(RecTOPMARGIN, doubleBody(setup.TopMargin));
    WriteRecord(RecBOTTOMMARGIN, doubleBody(setup.BottomMargin));
    WriteRecord(RecLEFTMARGIN, doubleBody(setup.LeftMargin));
    WriteRecord(RecRIGHTMARGIN, doubleBody(setup.RightMargin));
    WriteRecord(RecHCENTER, wordBody(setup.CenterHorizontally ? 1 : 0));
    WriteRecord(RecVCENTER, wordBody(setup.CenterVertically ? 1 : 0));

    QString text;
    if (headerFooterText(setup.HeaderTextLeft, setup.HeaderText, setup.HeaderTextRight, text) > 0)
        WriteRecord(RecHEADER, wideTextBody(text));
    if (headerFooterText(setup.FooterTextLeft, setup.FooterText, setup.FooterTextRight, text) > 0)
        WriteRecord(RecFOOTER, wideTextBody(text));
}

void TXLSWriter::WriteSheetProtection(TSheet &ASheet)
{
    if (ASheet.ProtectPasswordHash() == 0)
        return;
    WriteRecord(RecPROTECT, wordBody(1));
    WriteRecord(RecSCENPROTECT, wordBody(1));
    WriteRecord(RecOBJPROTECT, wordBody(1));
    WriteRecord(RecPASSWORD, wordBody(ASheet.ProtectPasswordHash()));
    QByteArray body;
    putWord(body, RecFEATHEADR);
    putWord(body, 0);
    body.append(QByteArray(8, '\0'));
    putWord(body, 2);
    putByte(body, 1);
    putDWord(body, 0xFFFFFFFFu);
    putWord(body, ASheet.ProtectMode());
    putWord(body, 0);
    WriteRecord(RecFEATHEADR, body);
}

void TXLSWriter::WriteColumns(TSheet &ASheet)
{
    TColumns &columns = *ASheet.Columns();
    for (int32_t i = 0; i < columns.Count(); ++i) {
        const auto column = std::static_pointer_cast<TColumn>(columns.GetItemByIndex(i));
        QByteArray body;
        putWord(body, column->Index());
        putWord(body, column->Index());
        putWord(body, uint16_t(CharsToWidthUnits(column->Width())));
        putWord(body, uint16_t(FDefaultXFCount + column->XFTableIndex()));
        putWord(body, uint16_t(((column->OutlineLevel() & 0x07) << 8) | (column->Hidden() ? 1 : 0)));
        putByte(body, 0);
        WriteRecord(RecCOLINFO, body);
    }
}

void TXLSWriter::WriteRows(TSheet &ASheet)
{
    TRows &rows = *ASheet.Rows();
    for (int32_t i = 0; i < rows.Count(); ++i) {
        const auto row = std::static_pointer_cast<TRow>(rows.GetItemByIndex(i));
        QByteArray body;
        putWord(body, row->Index());
        putWord(body, 0);
        putWord(body, 0);
        putWord(body, uint16_t(roundHalfEven(row->Height() * 20)));
        putWord(body, 0);
        putWord(body, 0);
        uint16_t options = 0x0180 | (row->OutlineLevel() & 0x07);
        if (row->SizeChanged())
            options |= 0x0040;
        if (row->Hidden())
            options |= 0x0020;
        putWord(body, options);
        putWord(body, uint16_t(FDefaultXFCount + row->XFTableIndex()));
        WriteRecord(RecROW, body);
    }
}

void TXLSWriter::WriteCells(int32_t ASheetIndex, TSheet &ASheet)
{
    TCells &cells = *ASheet.Cells();
    const std::vector<int32_t> &sstIndex = FSSTIndex[size_t(ASheetIndex)];
    for (int32_t i = 0; i < cells.Count(); ++i) {
        const std::shared_ptr<TCell> cell = cells.GetItemByIndex(i);
        const uint16_t row = cell->Row();
        const uint16_t col = cell->Col();
        const auto xf = uint16_t(FDefaultXFCount + cell->XFTableIndex());
        const TCellValue &value = cell->Value();
        QByteArray body;
        putWord(body, row);
        putWord(body, col);
        putWord(body, xf);
        const QByteArray formula = cell->Formula();
        if (!formula.isEmpty()) {
            WriteFormulaCell(row, col, xf, formula, value);
        } else if (value.IsEmpty() || value.IsNull()) {
            WriteRecord(RecBLANK, body);
        } else if (value.VarType() == varDate) {
            putDouble(body, DateToSerial(value.AsDouble()));
            WriteRecord(RecNUMBER, body);
        } else if (value.IsNumeric()) {
            putDouble(body, value.AsDouble());
            WriteRecord(RecNUMBER, body);
        } else if (value.IsString()) {
            putDWord(body, uint32_t(sstIndex[size_t(i)]));
            WriteRecord(RecLABELSST, body);
        } else if (value.VarType() == varBoolean) {
            putWord(body, value.AsBoolean() ? 1 : 0);
            WriteRecord(RecBOOLERR, body);
        }
        FProgressRate += FProgressForOneCell;
        ReportProgress();
    }
}

void TXLSWriter::WriteFormulaCell(uint16_t ARow, uint16_t ACol, uint16_t AXF, const QByteArray &AFormula,
                                  const TCellValue &AValue)
{
    const QByteArray tokens = FFormulaParser->Parse(AFormula);
    QByteArray result(8, '\0');
    bool followingString = false;
    auto markSpecial = [&result](uint8_t kind) {
        result[0] = char(kind);
        result[6] = char(0xFF);
        result[7] = char(0xFF);
    };
    if (AValue.IsEmpty() || AValue.IsNull()) {
        markSpecial(3);
    } else if (AValue.VarType() == varDate) {
        result = doubleBody(DateToSerial(AValue.AsDouble()));
    } else if (AValue.IsNumeric()) {
        result = doubleBody(AValue.AsDouble());
    } else if (AValue.IsString()) {
        followingString = AValue.TextLength() > 0;
        markSpecial(followingString ? 0 : 3);
    } else if (AValue.VarType() == varBoolean) {
        markSpecial(1);
        result[2] = char(AValue.AsBoolean() ? 1 : 0);
    }
    QByteArray body;
    putWord(body, ARow);
    putWord(body, ACol);
    putWord(body, AXF);
    body.append(result);
    putWord(body, 2);
    putDWord(body, 0);
    putWord(body, uint16_t(tokens.size()));
    body.append(tokens);
    WriteRecord(RecFORMULA, body);
    if (!followingString)
        return;
    // A long text goes on in CONTINUE records, each starting with the
    // option byte of its UTF-16 characters.
    const QByteArray characters = WideToRawBytes(cellText(AValue));
    constexpr int32_t firstChars = (kMaxBIFFRecordBody - 3) / 2 * 2;
    constexpr int32_t furtherChars = (kMaxBIFFRecordBody - 1) / 2 * 2;
    QByteArray first;
    putWord(first, uint16_t(characters.size() / 2));
    putByte(first, 1);
    first.append(characters.left(firstChars));
    WriteRecord(RecSTRING, first);
    for (qsizetype pos = firstChars; pos < characters.size(); pos += furtherChars) {
        QByteArray piece(1, char(1));
        piece.append(characters.mid(pos, furtherChars));
        WriteRecord(RecCONTINUE, piece);
    }
}

void TXLSWriter::WriteSheetWindow(TSheet &ASheet)
{
    const TSheetWindowOptions &window = ASheet.WindowOptions;
    const bool frozen = window.FreezePoint.Row != 0 || window.FreezePoint.Column != 0;
    uint16_t options = 0x04A0;
    if (frozen)
        options |= 0x0108;
    if (ASheet.Selected())
        options |= 0x0200;
    if (window.DisplayGrids)
        options |= 0x0002;
    if (window.DisplayRowColHeaders)
        options |= 0x0004;
    if (window.DisplayZero)
        options |= 0x0010;
    if (window.DisplayRightToLeft)
        options |= 0x0040;
    if (window.PageBreakPreview)
        options |= 0x0800;
    QByteArray body;
    putWord(body, options);
    putWord(body, 0);
    putWord(body, 0);
    putDWord(body, 0);
    putWord(body, 0);
    putWord(body, 0);
    putDWord(body, 0);
    WriteRecord(RecWINDOW2, body);
    if (window.ZoomPercent != 100) {
        QByteArray scale;
        putWord(scale, window.ZoomPercent);
        putWord(scale, 100);
        WriteRecord(RecSCL, scale);
    }
    if (!frozen)
        return;
    QByteArray pane;
    putWord(pane, window.FreezePoint.Column);
    putWord(pane, window.FreezePoint.Row);
    putWord(pane, window.FreezePoint.Row);
    putWord(pane, window.FreezePoint.Column);
    const uint16_t activePane = window.FreezePoint.Column == 0 ? 2 : (window.FreezePoint.Row == 0 ? 1 : 0);
    putWord(pane, activePane);
    WriteRecord(RecPANE, pane);
}

void TXLSWriter::WriteMergedCells(TSheet &ASheet)
{
    std::vector<TRangeRect> rects;
    TRanges &ranges = *ASheet.Ranges();
    for (int32_t r = 0; r < ranges.RangesCount(); ++r) {
        const TRange &range = *ranges.GetRange(r);
        if (!range.Merged())
            continue;
        for (int32_t i = 0; i < range.RectsCount(); ++i) {
            TRangeRect rect;
            range.GetRect(i, rect);
            rects.push_back(rect);
        }
    }
    for (size_t start = 0; start < rects.size(); start += kMergedRectsPerRecord) {
        const size_t count = std::min<size_t>(kMergedRectsPerRecord, rects.size() - start);
        QByteArray body;
        putWord(body, uint16_t(count));
        for (size_t i = start; i < start + count; ++i) {
            putWord(body, rects[i].RowFrom);
            putWord(body, rects[i].RowTo);
            putWord(body, rects[i].ColumnFrom);
            putWord(body, rects[i].ColumnTo);
        }
        WriteRecord(RecMERGEDCELLS, body);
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
        if (object.isEmpty())
            continue;
        QByteArray body;
        putWord(body, cell->Row());
        putWord(body, cell->Row());
        putWord(body, cell->Col());
        putWord(body, cell->Col());
        body.append(object);
        WriteRecord(RecHLINK, body);
    }
}

void TXLSWriter::WriteValidations(TSheet &ASheet)
{
    TCellValidations &validations = *ASheet.CellValidations();
    if (validations.Count() == 0)
        return;
    QByteArray header;
    putWord(header, 4);
    putDWord(header, 0);
    putDWord(header, 0);
    putDWord(header, 0xFFFFFFFFu);
    putDWord(header, uint32_t(validations.Count()));
    WriteRecord(RecDVAL, header);
    for (int32_t i = 0; i < validations.Count(); ++i) {
        QByteArray body;
        BuildDVRecord(*validations.GetItem(i), *FFormulaParser, body);
        WriteRecord(RecDV, body);
    }
}

// ---------------------------------------------------------------------------
// Pictures and comments on the grid

namespace {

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
        if (TEasyStream *data = image.ImageData())
            data->SetPosition(0);
        FMSOData->AddBLIPData(image.FileName(), image.ImageData(), blip, widthPx, heightPx);
        const TAnchorPoint top = walkRows(ASheet, image.TopRow(), image.TopRowOffsetPx());
        const TAnchorPoint left = walkColumns(ASheet, image.LeftColumn(), image.LeftColumnOffsetPx());
        TAnchorPoint bottom{image.BottomRow() + 1, 0};
        TAnchorPoint right{image.RightColumn() + 1, 0};
        if (image.RightColumn() == -1 && image.BottomRow() == -1) {
            const int32_t height = image.StretchToHeightPx() > 0 ? image.StretchToHeightPx() : heightPx;
            const int32_t width = image.StretchToWidthPx() > 0 ? image.StretchToWidthPx() : widthPx;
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
        const int32_t boxRow = r + 10 > 65536 ? r - 10 : std::max(r - 1, 0);
        const int32_t boxColumn = c + 6 > 256 ? c - 6 : c + 1;
        const TAnchorPoint top = walkRows(ASheet, boxRow, 10);
        const TAnchorPoint left = walkColumns(ASheet, boxColumn, 15);
        const TAnchorPoint bottom = walkRows(ASheet, boxRow, comment->HeightPx() + 10);
        const TAnchorPoint right = walkColumns(ASheet, boxColumn, comment->WidthPx() + 15);

        QByteArray runs;
        const QString &text = comment->Text();
        if (!text.isEmpty()) {
            RichFormatToTxoRuns(comment->RichFormat(), int32_t(text.size()), 0, fonts, runs);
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
    if (!FMSOData || !FMSOData->ShapeMap().GetSheetCluster(ASheetIndex))
        return;
    TCFile scratch(cfCreateNewInMemory, QString());
    TCFileStream *stream = scratch.Root()->AddNewStream("Drawing");
    {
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
        if (type == 0 || pos + 4 + size > ARecords.size())
            break;
        WriteRecord(type, ARecords.mid(pos + 4, size));
        pos += 4 + size;
    }
}

// ---------------------------------------------------------------------------

void InstallXLSWriter()
{
    RegisterXLSWriter([](TXLSFile &AFile, const TProgressEvent &AOnProgress) -> std::unique_ptr<TXLSFileWriter> {
        auto writer = std::make_unique<TXLSWriter>(AFile);
        writer->SetOnProgress(AOnProgress);
        return writer;
    });
}

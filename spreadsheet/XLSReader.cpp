#include "spreadsheet/XLSReader.h"

#include "spreadsheet/BiffStream.h"
#include "spreadsheet/CFile.h"
#include "spreadsheet/PtgParser.h"
#include "spreadsheet/XLSCellComment.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFont.h"
#include "spreadsheet/XLSMsoDraw.h"
#include "spreadsheet/XLSProtect.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"

#include <cmath>
#include <cstring>

const char *const XLSReaderErrorTruncated = "Error: file is truncated.";
const char *const XLSReaderErrorTooManyCells = "Error: merged ranges and hyperlinks cover too many cells.";

namespace {

enum : uint16_t {
    rtFORMULA = 0x0006,
    rtEOF = 0x000A,
    rtPASSWORD = 0x0013,
    rtHEADER = 0x0014,
    rtFOOTER = 0x0015,
    rtEXTERNSHEET = 0x0017,
    rtNAME = 0x0018,
    rtNOTE = 0x001C,
    rtDATEMODE = 0x0022,
    rtEXTERNNAME = 0x0023,
    rtLEFTMARGIN = 0x0026,
    rtRIGHTMARGIN = 0x0027,
    rtTOPMARGIN = 0x0028,
    rtBOTTOMMARGIN = 0x0029,
    rtPRINTHEADERS = 0x002A,
    rtPRINTGRIDLINES = 0x002B,
    rtFILEPASS = 0x002F,
    rtFONT = 0x0031,
    rtCONTINUE = 0x003C,
    rtPANE = 0x0041,
    rtOBJ = 0x005D,
    rtCOLINFO = 0x007D,
    rtWSBOOL = 0x0081,
    rtHCENTER = 0x0083,
    rtVCENTER = 0x0084,
    rtBOUNDSHEET = 0x0085,
    rtPALETTE = 0x0092,
    rtSCL = 0x00A0,
    rtSETUP = 0x00A1,
    rtMULRK = 0x00BD,
    rtMULBLANK = 0x00BE,
    rtXF = 0x00E0,
    rtMERGEDCELLS = 0x00E5,
    rtMSODRAWINGGROUP = 0x00EB,
    rtMSODRAWING = 0x00EC,
    rtSST = 0x00FC,
    rtLABELSST = 0x00FD,
    rtSUPBOOK = 0x01AE,
    rtTXO = 0x01B6,
    rtHLINK = 0x01B8,
    rtDV = 0x01BE,
    rtBLANK = 0x0201,
    rtNUMBER = 0x0203,
    rtLABEL = 0x0204,
    rtBOOLERR = 0x0205,
    rtSTRING = 0x0207,
    rtROW = 0x0208,
    rtWINDOW2 = 0x023E,
    rtRK = 0x027E,
    rtFORMAT = 0x041E,
    rtSHRFMLA = 0x04BC,
    rtBOF = 0x0809,
    rtFEATHEADR = 0x0867,
};

// Days from 1904-01-01 back to 1900-01-01 on the file format's count.
constexpr double k1904Offset = 1462.0;
// 1900-01-01 and 1900-03-01 as date-time values (days since 1899-12-30).
constexpr double kDate19000101 = 2.0;
constexpr double kDate19000301 = 61.0;

uint16_t readWord(TEasyStream &S)
{
    uint16_t w = 0;
    S.ReadWord(w);
    return w;
}

uint8_t readByte(TEasyStream &S)
{
    uint8_t b = 0;
    S.ReadByte(b);
    return b;
}

uint32_t readDWord(TEasyStream &S)
{
    uint32_t d = 0;
    S.ReadDWord(d);
    return d;
}

double readDouble(TEasyStream &S)
{
    uint8_t bytes[8] = {};
    S.ReadBytes(bytes, 8);
    double value = 0;
    std::memcpy(&value, bytes, 8);
    return value;
}

double decodeRK(uint32_t ARK)
{
    double value = 0;
    if (ARK & 0x02) {
        value = double(int32_t(ARK) >> 2);
    } else {
        const uint64_t bits = uint64_t(ARK & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, 8);
    }
    if (ARK & 0x01)
        value /= 100.0;
    return value;
}

// Text of 8-bit "compressed" characters: the low bytes of UTF-16 units.
QString widened(const QByteArray &ABytes) { return QString::fromLatin1(ABytes); }

// An unformatted text of ACount characters at the stream's position: UTF-16
// with AWide, else widened bytes. Characters the record does not hold are
// not invented.
QString readPlainText(TEasyStream &S, int32_t ACount, bool AWide)
{
    const qint64 want = AWide ? qint64(ACount) * 2 : qint64(ACount);
    const qint64 have = std::min(want, S.ReadableSize());
    QByteArray bytes;
    S.ReadString(bytes, AWide ? have - have % 2 : have);
    return AWide ? RawBytesToWide(bytes) : widened(bytes);
}

// A cell value from a flagged string: UTF-16 stays UTF-16; 8-bit characters
// stay an 8-bit value only when the library code page holds them unchanged.
TCellValue flaggedToValue(const QByteArray &AFlagged)
{
    if (AFlagged.isEmpty())
        return TCellValue(QByteArray());
    if (AFlagged[0] == '\x01')
        return TCellValue(RawBytesToWide(AFlagged.mid(1)));
    const QString text = widened(AFlagged.mid(1));
    const QByteArray ansi = WideToAnsi(text);
    if (AnsiToWide(ansi) == text)
        return TCellValue(ansi);
    return TCellValue(text);
}

bool isNumberType(uint16_t AType)
{
    switch (AType) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case 14:  // decimal
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

// The text after the first occurrence of ACode up to the first of the other
// two section codes after it; false when the code is absent.
bool headerPart(const QString &AText, const QString &ACode, QString &APart)
{
    const qsizetype at = AText.indexOf(ACode);
    if (at < 0)
        return false;
    const qsizetype from = at + 2;
    qsizetype to = AText.size();
    for (const char *other : {"&L", "&C", "&R"}) {
        const QString code = QString::fromLatin1(other);
        if (code == ACode)
            continue;
        const qsizetype next = AText.indexOf(code, from);
        if (next >= 0 && next < to)
            to = next;
    }
    APart = AText.mid(from, to - from);
    return true;
}

TCFileStream *findWorkbookStream(TCFile &ADocument)
{
    return dynamic_cast<TCFileStream *>(ADocument.Root()->FindItem(QByteArray("Workbook")));
}

[[noreturn]] void raiseNoWorkbook()
{
    throw EXLSError::CreateFmt(EXLS_STREAMNOTFOUND, {QStringLiteral("Workbook")});
}

[[noreturn]] void raiseTruncated() { throw Exception(QString::fromLatin1(XLSReaderErrorTruncated)); }

}  // namespace

TXLSReader::TXLSReader(TXLSFile &AXLSFile)
    : FXLSFile(&AXLSFile), FWorkbook(AXLSFile.Workbook()), FLinkTable(AXLSFile.Workbook()->LinkTable()),
      FMSOData(std::make_unique<TMSOData>())
{
}

TXLSReader::~TXLSReader() = default;

void TXLSReader::Prepare(const QString &APassword, const TReaderOptions &AOptions)
{
    FOptions = AOptions;
    FPassword = APassword;
    FXLSFile->Clear();
}

void TXLSReader::ReadFromFile(const QString &AFileName, const QString &APassword, const TReaderOptions &AOptions)
{
    Prepare(APassword, AOptions);
    struct TCloser {
        std::unique_ptr<TCFile> &File;
        ~TCloser() { File.reset(); }
    } closer{FCFile};
    FCFile = std::make_unique<TCFile>(cfCreateFromFile, AFileName);
    ReadWorkbookStream();
    PostProcess();
}

void TXLSReader::ReadFromStream(QIODevice &AStream, const QString &APassword, const TReaderOptions &AOptions)
{
    Prepare(APassword, AOptions);
    struct TCloser {
        std::unique_ptr<TCFile> &File;
        ~TCloser() { File.reset(); }
    } closer{FCFile};
    FCFile = TCFile::CreateFromStream(AStream);
    ReadWorkbookStream();
    PostProcess();
}

uint8_t TXLSReader::GetFileVersion(const QString &AFileName)
{
    try {
        TCFile document(cfCreateFromFile, AFileName);
        return document.Root()->FindItem(QByteArray("Workbook")) ? 8 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t TXLSReader::GetFileProtectionMethod(const QString &AFileName)
{
    TCFile document(cfCreateFromFile, AFileName);
    TCFileStream *stream = findWorkbookStream(document);
    if (!stream)
        raiseNoWorkbook();
    TBIFFStream records(stream);
    records.Reset();
    for (int i = 0; i < 5 && records.ReadBIFFRecord(); ++i) {
        TBIFFRecord *record = records.BIFFRecord();
        if (record->RecNum != rtFILEPASS)
            continue;
        TEasyStream &body = record->Data();
        const uint16_t type = readWord(body);
        readWord(body);
        const uint16_t minor = readWord(body);
        if (type != 1 || minor != 1)
            return -1;
        QByteArray salt, verifier, hash;
        body.ReadString(salt, 16);
        body.ReadString(verifier, 16);
        body.ReadString(hash, 16);
        TMD5Digest digest;
        return VerifyBIFF8Password(BIFF8DefaultPassword, salt, verifier, digest, hash) ? 0 : 10;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The record loop

void TXLSReader::ReadWorkbookStream()
{
    TCFileStream *stream = findWorkbookStream(*FCFile);
    if (!stream)
        raiseNoWorkbook();
    FWorkbook->SetProcessingState(psReading);
    FWorkbookStream = std::make_unique<TBIFFStream>(stream);
    struct TStreamFreer {
        std::unique_ptr<TBIFFStream> &Stream;
        TBIFFRecord *&Record;
        ~TStreamFreer()
        {
            Record = nullptr;
            Stream.reset();
        }
    } freer{FWorkbookStream, FBIFFRecord};
    FWorkbookStream->Reset();
    FBIFFRecord = FWorkbookStream->BIFFRecord();
    FBIFFRecordProcessed = true;
    while (!FStreamComplete && !FRecordsEnded && FetchRecord())
        Dispatch();
    if (FStreamComplete) {
        // Another substream after the last sheet's has no sheet to go to;
        // anything else after it is not read.
        if (!FRecordsEnded && FWorkbookStream->ReadBIFFRecord() && FBIFFRecord->RecNum == rtBOF)
            FWorkbook->Sheets()->GetSheet(FCurrentSheetIndex);
    } else {
        raiseTruncated();
    }
    FWorkbook->SetProcessingState(psDataFromFile);
}

bool TXLSReader::FetchRecord()
{
    if (!FBIFFRecordProcessed) {
        const uint8_t before = FBIFFRecordFetchCount;
        ++FBIFFRecordFetchCount;
        if (before == 0 || before == 255)
            return true;
        throw Exception(QString::fromLatin1(XLSReaderErrorBadRecord));
    }
    const bool read = FWorkbookStream->ReadBIFFRecord();
    FBIFFRecordProcessed = false;
    FBIFFRecordFetchCount = 0;
    if (FOnProgress) {
        const uint32_t size = FWorkbookStream->Size();
        FOnProgress(size == 0 ? 1.0 : double(FWorkbookStream->Position()) / double(size));
    }
    if (!read) {
        FBIFFRecordProcessed = true;
        FRecordsEnded = true;
        if (FWorkbookStream->RecordsCutShort())
            raiseTruncated();
    }
    return read;
}

bool TXLSReader::NextContinue()
{
    FBIFFRecordProcessed = true;
    if (!FetchRecord())
        return false;
    if (FBIFFRecord->RecNum != rtCONTINUE)
        return false;
    FBIFFRecordProcessed = true;
    return true;
}

TSheet *TXLSReader::CurrentSheet() const { return FWorkbook->Sheets()->GetSheet(FCurrentSheetIndex); }

void TXLSReader::CountRangeCells(qint64 ACells)
{
    FRangeCells += ACells;
    if (FRangeCells > kXLSReaderMaxRangeCells)
        throw Exception(QString::fromLatin1(XLSReaderErrorTooManyCells));
}

void TXLSReader::Dispatch()
{
    const uint16_t type = uint16_t(FBIFFRecord->RecNum);
    FBIFFRecord->Data().SetPosition(0);
    switch (type) {
    case rtBOF: ReadBOF(); break;
    case rtEOF: ReadEOF(); break;
    case rtBOUNDSHEET: ReadBoundSheet(); break;
    case rtFILEPASS: ReadFilePass(); break;
    case rtFONT: ReadFont(); break;
    case rtXF: ReadXF(); break;
    case rtFORMAT: ReadFormat(); break;
    case rtPALETTE: PaletteRecordToPalette(FBIFFRecord->Data(), *FWorkbook->Palette()); break;
    case rtNAME: FLinkTable->AddName(FBIFFRecord->Data().Bytes()); break;
    case rtEXTERNSHEET: FLinkTable->AddExternsheet(FBIFFRecord->Data().Bytes()); break;
    case rtEXTERNNAME: FLinkTable->AddExternname(FBIFFRecord->Data().Bytes()); break;
    case rtSUPBOOK: FLinkTable->AddSupbook(FBIFFRecord->Data().Bytes()); break;
    case rtDATEMODE: FDate1904 = readWord(FBIFFRecord->Data()) == 1; break;
    case rtSST: ReadSST(); return;
    case rtLABELSST: ReadLabelSST(); break;
    case rtLABEL: ReadLabel(); break;
    case rtRK: ReadRK(); break;
    case rtMULRK: ReadMulRK(); break;
    case rtNUMBER: ReadNumber(); break;
    case rtBLANK:
        if (FOptions.ReadEmptyCells)
            ReadBlank();
        break;
    case rtMULBLANK:
        if (FOptions.ReadEmptyCells)
            ReadMulBlank();
        break;
    case rtBOOLERR: ReadBoolErr(); break;
    case rtFORMULA: ReadFormula(); break;
    case rtSTRING: ReadString(); return;
    case rtSHRFMLA:
        if (FOptions.ReadFormulas)
            ReadSharedFormula();
        break;
    case rtROW:
        if (FOptions.ReadRowFormats)
            ReadRow();
        break;
    case rtCOLINFO:
        if (FOptions.ReadColumnFormats)
            ReadColInfo();
        break;
    case rtMERGEDCELLS: ReadMergedCells(); break;
    case rtSETUP: ReadSetup(); break;
    case rtWSBOOL: ReadWsBool(); break;
    case rtPRINTHEADERS: CurrentSheet()->PageSetup()->PrintRowColLabels = readWord(FBIFFRecord->Data()) == 1; break;
    case rtPRINTGRIDLINES: CurrentSheet()->PageSetup()->PrintGrid = readWord(FBIFFRecord->Data()) == 1; break;
    case rtLEFTMARGIN: CurrentSheet()->PageSetup()->LeftMargin = readDouble(FBIFFRecord->Data()); break;
    case rtRIGHTMARGIN: CurrentSheet()->PageSetup()->RightMargin = readDouble(FBIFFRecord->Data()); break;
    case rtTOPMARGIN: CurrentSheet()->PageSetup()->TopMargin = readDouble(FBIFFRecord->Data()); break;
    case rtBOTTOMMARGIN: CurrentSheet()->PageSetup()->BottomMargin = readDouble(FBIFFRecord->Data()); break;
    case rtHCENTER: CurrentSheet()->PageSetup()->CenterHorizontally = readWord(FBIFFRecord->Data()) == 1; break;
    case rtVCENTER: CurrentSheet()->PageSetup()->CenterVertically = readWord(FBIFFRecord->Data()) == 1; break;
    case rtHEADER: ReadHeaderFooter(true); break;
    case rtFOOTER: ReadHeaderFooter(false); break;
    case rtPANE: ReadPane(); break;
    case rtSCL: ReadScl(); break;
    case rtWINDOW2: ReadWindow2(); break;
    case rtPASSWORD: ReadPassword(); break;
    case rtFEATHEADR: ReadFeatHeadr(); break;
    case rtDV: ReadDV(); break;
    case rtHLINK: ReadHLink(); break;
    case rtMSODRAWINGGROUP:
        if (FOptions.ReadDrawings) {
            ReadMSODrawingGroup();
            return;
        }
        break;
    case rtMSODRAWING:
        if (FOptions.ReadDrawings)
            FMSOData->AddMSODrawingData(FBIFFRecord->Data(), FCurrentSheetIndex);
        break;
    case rtOBJ:
        if (FOptions.ReadDrawings) {
            ReadObj();
            return;
        }
        break;
    case rtTXO:
        if (FOptions.ReadDrawings) {
            ReadTxo();
            return;
        }
        break;
    case rtNOTE:
        if (FOptions.ReadDrawings)
            FMSOData->AddCommentData(FBIFFRecord->Data(), FCurrentSheetIndex);
        break;
    default:
        break;
    }
    FBIFFRecordProcessed = true;
}

// ---------------------------------------------------------------------------
// Substreams and workbook globals

void TXLSReader::ReadBOF()
{
    ++FBOFEOFCounter;
    if (FBOFEOFCounter == 1)
        FPanesFrozen = false;
}

void TXLSReader::ReadEOF()
{
    --FBOFEOFCounter;
    if (FBOFEOFCounter != 0)
        return;
    if (!FGlobalSubstreamRead)
        FGlobalSubstreamRead = true;
    else
        ++FCurrentSheetIndex;
    if (FCurrentSheetIndex >= FWorkbook->Sheets()->Count())
        FStreamComplete = true;
    FBIFFRecordProcessed = true;
}

void TXLSReader::ReadBoundSheet()
{
    TEasyStream &body = FBIFFRecord->Data();
    body.SkipBytes(4);
    const uint16_t options = readWord(body);
    const uint8_t length = readByte(body);
    const uint8_t flags = readByte(body);
    const QString name = readPlainText(body, length, (flags & 1) != 0);
    TSheet *sheet = FWorkbook->Sheets()->Add(name);
    if (FLinkTable->LocalDocument())
        FLinkTable->LocalDocument()->AddSheetName(name);
    // Hidden (1) and very hidden (2) sheets both read as hidden.
    if ((options & 0x03) != 0)
        sheet->SetVisible(false);
}

void TXLSReader::ReadFilePass()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t type = readWord(body);
    if (type != 1)
        throw Exception(QString::fromLatin1(XLSReaderErrorUnsupportedEncryption));
    readWord(body);
    const uint16_t minor = readWord(body);
    if (minor != 1)
        throw Exception(QString::fromLatin1(XLSReaderErrorStrongEncryption));
    QByteArray salt, verifier, hash;
    body.ReadString(salt, 16);
    body.ReadString(verifier, 16);
    body.ReadString(hash, 16);
    TMD5Digest digest;
    bool fits = false;
    try {
        fits = VerifyBIFF8Password(FPassword, salt, verifier, digest, hash);
    } catch (const Exception &) {
        fits = false;  // a password too long for the scheme opens nothing
    }
    if (!fits && !VerifyBIFF8Password(BIFF8DefaultPassword, salt, verifier, digest, hash))
        throw Exception(QString::fromLatin1(XLSReaderErrorBadPassword));
    FBIFFRecordProcessed = true;
    FWorkbookStream->SetBIFF8Encryption(digest);
}

void TXLSReader::ReadFont()
{
    TVirtualFontTable *fonts = FWorkbook->FontTable();
    if (!FFontRecordsExist) {
        FFontRecordsExist = true;
        fonts->Clear();
    }
    FontRecordToFontData(FBIFFRecord->Data(), *fonts->ClearBuffer());
    fonts->SaveChangedBufferWithDuplicates();
}

void TXLSReader::ReadXF()
{
    TVirtualXFTable *xfs = FWorkbook->XFTable();
    if (!FXFRecordsExist) {
        FXFRecordsExist = true;
        xfs->Clear();
    }
    PXFData xf = xfs->ClearBuffer();
    XFRecordToXFData(FBIFFRecord->Data(), *xf);
    xf->FontIndex = FileFontToTableFont(xf->FontIndex);
    const int32_t position = FWorkbook->FormatStrings()->IndexByIfmt(xf->FormatIndex);
    xf->FormatIndex = uint16_t(position < 0 ? 0 : position);
    xfs->SaveChangedBufferWithDuplicates();
}

void TXLSReader::ReadFormat()
{
    const TNumberFormat format = FormatRecordToNumberFormat(FBIFFRecord->Data());
    FWorkbook->FormatStrings()->AddFormatAndIfmt(format.FormatString, format.ifmt);
}

// ---------------------------------------------------------------------------
// Strings across CONTINUE records

bool TXLSReader::ReadContinuedChars(int32_t ACount, bool AWide, QByteArray &AFlagged)
{
    QByteArray text;  // 8-bit bytes, or UTF-16LE once a wide piece came
    bool wide = false;
    bool pieceWide = AWide;
    int32_t missing = ACount;
    while (missing > 0) {
        TEasyStream &data = FBIFFRecord->Data();
        if (data.ReadableSize() == 0 || (pieceWide && data.ReadableSize() < 2)) {
            // The record is used up (an odd last byte of a wide piece holds no
            // character): the characters go on in a CONTINUE that opens with
            // its own option byte; empty ones are passed over.
            do {
                if (!NextContinue()) {
                    AFlagged = QByteArray(1, wide ? '\x01' : '\x00') + text;
                    return false;
                }
            } while (FBIFFRecord->Data().ReadableSize() == 0);
            pieceWide = (readByte(FBIFFRecord->Data()) & 1) != 0;
            continue;
        }
        const qint64 room = pieceWide ? data.ReadableSize() / 2 : data.ReadableSize();
        const int32_t take = int32_t(std::min<qint64>(room, missing));
        QByteArray bytes;
        data.ReadString(bytes, pieceWide ? qint64(take) * 2 : take);
        if (pieceWide && !wide) {
            text = ExpandBytesToWideBytes(text);
            wide = true;
        }
        text += (wide && !pieceWide) ? ExpandBytesToWideBytes(bytes) : bytes;
        missing -= take;
    }
    AFlagged = QByteArray(1, wide ? '\x01' : '\x00') + text;
    return true;
}

bool TXLSReader::SkipContinuedBytes(qint64 ACount)
{
    while (ACount > 0) {
        TEasyStream &data = FBIFFRecord->Data();
        const qint64 take = std::min(ACount, data.ReadableSize());
        data.SkipBytes(take);
        ACount -= take;
        if (ACount > 0 && !NextContinue())
            return false;
    }
    return true;
}

bool TXLSReader::ReadContinuedBytes(qint64 ACount, QByteArray &ABytes)
{
    ABytes.clear();
    while (ACount > 0) {
        TEasyStream &data = FBIFFRecord->Data();
        const qint64 take = std::min(ACount, data.ReadableSize());
        QByteArray part;
        data.ReadString(part, take);
        ABytes += part;
        ACount -= take;
        if (ACount > 0 && !NextContinue())
            return false;
    }
    return true;
}

// The rich-format description of a shared string's runs over a cell whose
// own font is ABaseFont: each run covers the characters from its position to
// the next run's (the last one to the text's end); runs back in the cell's
// font and runs of no characters give no group.
QByteArray TXLSReader::StringRunsToRichFormat(const QByteArray &ARuns, int32_t ATextLength, int32_t ABaseFont)
{
    QByteArray description;
    const qsizetype count = ARuns.size() / 4;
    auto word = [&ARuns](qsizetype at) { return uint16_t(uint8_t(ARuns[at]) | (uint8_t(ARuns[at + 1]) << 8)); };
    for (qsizetype i = 0; i < count; ++i) {
        const int32_t position = word(i * 4);
        const int32_t font = FileFontToTableFont(word(i * 4 + 2));
        const int32_t next = i + 1 < count ? std::min<int32_t>(word((i + 1) * 4), ATextLength) : ATextLength;
        if (font == ABaseFont || next <= position || position >= ATextLength)
            continue;
        QByteArray group;
        FontToRichFormatGroup(position + 1, next, font, group, *FWorkbook->FontTable());
        description += group;
    }
    return description;
}

void TXLSReader::ReadSST()
{
    FBIFFRecord->Data().SkipBytes(8);
    while (true) {
        if (FBIFFRecord->Data().ReadableSize() < 2) {
            if (!NextContinue())
                return;
            continue;
        }
        const uint16_t count = readWord(FBIFFRecord->Data());
        if (FBIFFRecord->Data().ReadableSize() == 0 && !NextContinue())
            return;
        TEasyStream *data = &FBIFFRecord->Data();
        const uint8_t options = readByte(*data);
        uint16_t runs = 0;
        uint32_t extension = 0;
        if (options & 0x08)
            runs = readWord(*data);
        if (options & 0x04)
            extension = readDWord(*data);
        QByteArray flagged;
        if (!ReadContinuedChars(count, (options & 1) != 0, flagged))
            return;
        QByteArray runBytes;
        if (!ReadContinuedBytes(qint64(runs) * 4, runBytes) || !SkipContinuedBytes(qint64(extension)))
            return;
        FSST.Add(flagged);
        FSSTRuns.append(runBytes);
    }
}

void TXLSReader::ReadString()
{
    if (FRow < 0 || FColumn < 0 || FXFIndex < 0) {
        FBIFFRecordProcessed = true;
        return;
    }
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t count = readWord(body);
    const uint8_t options = readByte(body);
    const int32_t row = FRow, column = FColumn, xf = FXFIndex;
    FRow = FColumn = FXFIndex = -1;
    // Characters beyond this record go on in CONTINUE records. When the
    // records end first, the record that came instead is left for the main
    // loop; the characters read so far are the text.
    QByteArray flagged;
    const bool whole = ReadContinuedChars(count, (options & 1) != 0, flagged);
    if (whole)
        FBIFFRecordProcessed = true;
    auto cell = CurrentSheet()->Cells()->GetCell(row, column);
    cell->SetValue(flaggedToValue(flagged));
    FormatCell(*cell, xf);
}

// ---------------------------------------------------------------------------
// Cells

void TXLSReader::FormatCell(TCell &ACell, int32_t AXFIndex)
{
    TVirtualXFTable *xfs = FWorkbook->XFTable();
    if (AXFIndex < 0 || AXFIndex >= xfs->Count())
        return;
    ACell.SetXFTableIndex(AXFIndex);
    QByteArray kind;
    if (AXFIndex == FCacheXFIndex) {
        kind = FCacheBaseValueType;
    } else {
        const int32_t position = ACell.FormatStringIndex();
        TFormatStrings *formats = FWorkbook->FormatStrings();
        if (position >= 0 && position < formats->FormatsCount()) {
            const TNumberFormat format = formats->Formats(position);
            QString k = BuiltInFormatKind(format.ifmt);
            if (k.isEmpty() && !format.FormatString.isEmpty())
                k = FormatStringKind(format.FormatString);
            kind = k.toLatin1();
        }
        FCacheXFIndex = AXFIndex;
        FCacheBaseValueType = kind;
    }
    if (kind == "date" && isNumberType(ACell.Value().VarType())) {
        double serial = ACell.Value().AsDouble();
        if (FDate1904)
            serial += k1904Offset;
        double date = serial + kDate19000101 - 1.0;
        if (date > kDate19000301)
            date -= 1.0;
        ACell.SetValue(TCellValue::FromDate(date));
    }
}

void TXLSReader::ReadLabelSST()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t row = readWord(body), column = readWord(body), xf = readWord(body);
    const uint32_t index = readDWord(body);
    const int32_t at = int32_t(std::min<uint32_t>(index, uint32_t(INT32_MAX)));
    const QByteArray &flagged = FSST.Strings(at);
    auto cell = CurrentSheet()->Cells()->GetCell(row, column);
    cell->SetValue(flaggedToValue(flagged));
    FormatCell(*cell, xf);
    if (at < FSSTRuns.size() && !FSSTRuns[at].isEmpty()) {
        const int32_t length = int32_t((flagged.size() - 1) / (flagged.startsWith('\x01') ? 2 : 1));
        cell->SetRichFormat(StringRunsToRichFormat(FSSTRuns[at], length, cell->FontTableIndex()));
    }
}

void TXLSReader::ReadLabel()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t row = readWord(body), column = readWord(body), xf = readWord(body);
    const uint16_t count = readWord(body);
    QByteArray flagged(1, '\0');
    if (count != 0) {
        const bool wide = (readByte(body) & 1) != 0;
        qint64 have = std::min(wide ? qint64(count) * 2 : qint64(count), body.ReadableSize());
        if (wide)
            have -= have % 2;
        QByteArray bytes;
        body.ReadString(bytes, have);
        flagged = QByteArray(1, wide ? '\x01' : '\x00') + bytes;
    }
    auto cell = CurrentSheet()->Cells()->GetCell(row, column);
    cell->SetValue(flaggedToValue(flagged));
    FormatCell(*cell, xf);
}

void TXLSReader::ReadRK()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t row = readWord(body), column = readWord(body), xf = readWord(body);
    const uint32_t rk = readDWord(body);
    auto cell = CurrentSheet()->Cells()->GetCell(row, column);
    cell->SetValue(TCellValue(decodeRK(rk)));
    FormatCell(*cell, xf);
}

void TXLSReader::ReadMulRK()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t row = readWord(body);
    int32_t column = readWord(body);
    TCells *cells = CurrentSheet()->Cells();
    while (body.ReadableSize() > 6) {
        const uint16_t xf = readWord(body);
        const uint32_t rk = readDWord(body);
        auto cell = cells->GetCell(row, column);
        cell->SetValue(TCellValue(decodeRK(rk)));
        FormatCell(*cell, xf);
        ++column;
    }
}

void TXLSReader::ReadNumber()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t row = readWord(body), column = readWord(body), xf = readWord(body);
    const double value = readDouble(body);
    auto cell = CurrentSheet()->Cells()->GetCell(row, column);
    cell->SetValue(TCellValue(value));
    FormatCell(*cell, xf);
}

void TXLSReader::ReadBlank()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t row = readWord(body), column = readWord(body), xf = readWord(body);
    // A format outside the table raises the table's list-index error.
    const TXFData format = *FWorkbook->XFTable()->LoadXFToBuffer(xf);
    if (IsPlainXF(format))
        return;
    auto cell = CurrentSheet()->Cells()->GetCell(row, column);
    FormatCell(*cell, xf);
}

void TXLSReader::ReadMulBlank()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t row = readWord(body);
    int32_t column = readWord(body);
    TVirtualXFTable *xfs = FWorkbook->XFTable();
    TCells *cells = CurrentSheet()->Cells();
    while (body.ReadableSize() > 2) {
        const uint16_t xf = readWord(body);
        if (xf < xfs->Count() && !IsPlainXF(*xfs->LoadXFToBuffer(xf))) {
            auto cell = cells->GetCell(row, column);
            FormatCell(*cell, xf);
        }
        ++column;
    }
}

void TXLSReader::ReadBoolErr()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t row = readWord(body), column = readWord(body), xf = readWord(body);
    const uint8_t value = readByte(body);
    const uint8_t isError = readByte(body);
    if (isError != 0 || value > 1)
        return;
    auto cell = CurrentSheet()->Cells()->GetCell(row, column);
    cell->SetValue(TCellValue(value == 1));
    FormatCell(*cell, xf);
}

void TXLSReader::ReadFormula()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t row = readWord(body), column = readWord(body), xf = readWord(body);
    uint8_t result[8] = {};
    body.ReadBytes(result, 8);
    auto cell = CurrentSheet()->Cells()->GetCell(row, column);
    if (result[6] == 0xFF && result[7] == 0xFF) {
        switch (result[0]) {
        case 0:
            // The text follows in a STRING record; until then (and for a
            // file that has none) the result is an empty text.
            cell->SetValue(TCellValue(QByteArray()));
            FRow = row;
            FColumn = column;
            FXFIndex = xf;
            break;
        case 1:
            cell->SetValue(TCellValue(result[2] == 1));
            break;
        case 3:
            cell->SetValue(TCellValue(QByteArray()));  // an empty text
            break;
        default:
            break;
        }
    } else {
        double value = 0;
        std::memcpy(&value, result, 8);
        cell->SetValue(TCellValue(value));
    }
    FormatCell(*cell, xf);
    if (FOptions.ReadFormulas) {
        QByteArray options;
        body.ReadString(options, 2);
        body.SkipBytes(4);
        const uint16_t length = readWord(body);
        QByteArray tokens;
        // Tokens cut off by the end of the body are no formula.
        if (options.size() == 2 && body.ReadString(tokens, length)) {
            FFormulas.Add(options + tokens);
            cell->SetFormula(QByteArray::number(FFormulas.Count() - 1));
        }
    }
}

TPtgParser &TXLSReader::PtgParser()
{
    if (!FPtgParser)
        FPtgParser = std::make_unique<TPtgParser>(FLinkTable);
    return *FPtgParser;
}

void TXLSReader::ReadSharedFormula()
{
    PtgParser().SharedFormulas().AddSharedFormula(uint16_t(FCurrentSheetIndex), FBIFFRecord->Data().Bytes());
}

// ---------------------------------------------------------------------------
// Rows, columns, ranges

void TXLSReader::ReadRow()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t index = readWord(body);
    body.SkipBytes(4);
    const uint16_t height = readWord(body);
    body.SkipBytes(4);
    const uint16_t options = readWord(body);
    // The format is the low 12 bits; the top bits are border flags.
    const uint16_t format = readWord(body) & 0x0FFF;
    TSheet *sheet = CurrentSheet();
    auto row = sheet->Rows()->GetRow(index);
    row->SetHeight(height / 20.0);
    if (options & 0x20)
        row->SetHidden(true);
    for (int level = options & 0x07; level > 0; --level)
        sheet->GroupRows(index, index);
    if ((options & 0x40) == 0)
        row->AutoFit();
    if ((options & 0x80) && format < FWorkbook->XFTable()->Count())
        row->SetXFTableIndex(format);
}

void TXLSReader::ReadColInfo()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t first = readWord(body);
    uint16_t last = readWord(body);
    const uint16_t width = readWord(body);
    const uint16_t format = readWord(body);
    const uint16_t options = readWord(body);
    if (last > 255)
        last = 255;
    if (first > last)
        return;
    TSheet *sheet = CurrentSheet();
    const bool formatKnown = format < FWorkbook->XFTable()->Count();
    for (int32_t c = first; c <= last; ++c) {
        auto column = sheet->Columns()->GetColumn(c);
        column->SetWidth(WidthUnitsToChars(width));
        if (options & 0x01)
            column->SetHidden(true);
        if (formatKnown)
            column->SetXFTableIndex(format);
    }
    for (int level = (options >> 8) & 0x07; level > 0; --level)
        sheet->GroupColumns(uint8_t(first), uint8_t(last));
}

void TXLSReader::ReadMergedCells()
{
    TEasyStream &body = FBIFFRecord->Data();
    body.SkipBytes(2);
    TSheet *sheet = CurrentSheet();
    while (body.ReadableSize() > 7) {
        const uint16_t rowFrom = readWord(body), rowTo = readWord(body);
        const uint16_t columnFrom = readWord(body), columnTo = readWord(body);
        if (rowTo >= rowFrom && columnTo >= columnFrom)
            CountRangeCells(qint64(rowTo - rowFrom + 1) * qint64(columnTo - columnFrom + 1));
        TRange *range = sheet->Ranges()->Add();
        range->AddRect(rowFrom, rowTo, columnFrom, columnTo);
        range->MergeCells();
    }
}

void TXLSReader::ReadHLink()
{
    TCellHyperlinkType kind = hltAuto;
    uint16_t rowFrom = 0, rowTo = 0, columnFrom = 0, columnTo = 0;
    QString text;
    ParseHyperlinkRecord(FBIFFRecord->Data().Bytes(), kind, rowFrom, rowTo, columnFrom, columnTo, text);
    if (text.isEmpty() || rowTo < rowFrom || columnTo < columnFrom)
        return;
    CountRangeCells(qint64(rowTo - rowFrom + 1) * qint64(columnTo - columnFrom + 1));
    TCells *cells = CurrentSheet()->Cells();
    for (int32_t r = rowFrom; r <= rowTo; ++r)
        for (int32_t c = columnFrom; c <= columnTo; ++c) {
            auto cell = cells->GetCell(r, c);
            cell->SetHyperlink(text);
            cell->SetHyperlinkType(kind);
        }
}

// ---------------------------------------------------------------------------
// Page set-up, window, protection

void TXLSReader::ReadSetup()
{
    TEasyStream &body = FBIFFRecord->Data();
    TPageSetup *setup = CurrentSheet()->PageSetup();
    setup->PaperSize = TXLPaperSize(readWord(body) & 0xFF);
    setup->Scale = readWord(body);
    setup->StartPageNum = readWord(body);
    setup->FitPagesWidth = readWord(body);
    setup->FitPagesHeight = readWord(body);
    const uint16_t options = readWord(body);
    setup->PrintPagesOrder = (options & 0x01) ? xlOverDown : xlDownOver;
    setup->Orientation = (options & 0x02) ? xlPortrait : xlLandscape;
    setup->BlackAndWhite = (options & 0x08) != 0;
    setup->Draft = (options & 0x10) != 0;
    if ((options & 0x80) == 0)
        setup->StartPageNum = 0xFFFF;
    body.SkipBytes(4);
    setup->HeaderMargin = readDouble(body);
    setup->FooterMargin = readDouble(body);
}

void TXLSReader::ReadWsBool()
{
    const uint16_t options = readWord(FBIFFRecord->Data());
    TPageSetup *setup = CurrentSheet()->PageSetup();
    setup->RowGroupAtTop = (options & 0x40) == 0;
    setup->ColumnGroupAtLeft = (options & 0x80) == 0;
    setup->Zoom = (options & 0x100) == 0;
}

void TXLSReader::ReadHeaderFooter(bool AHeader)
{
    TEasyStream &body = FBIFFRecord->Data();
    if (body.Size() == 0)
        return;
    const uint16_t count = readWord(body);
    const bool wide = (readByte(body) & 1) != 0;
    const QString text = readPlainText(body, count, wide);
    TPageSetup *setup = CurrentSheet()->PageSetup();
    QString part;
    if (headerPart(text, QStringLiteral("&L"), part))
        (AHeader ? setup->HeaderTextLeft : setup->FooterTextLeft) = part;
    if (headerPart(text, QStringLiteral("&C"), part))
        (AHeader ? setup->HeaderText : setup->FooterText) = part;
    if (headerPart(text, QStringLiteral("&R"), part))
        (AHeader ? setup->HeaderTextRight : setup->FooterTextRight) = part;
}

void TXLSReader::ReadPane()
{
    // A split window (not frozen) gives its split in twips: no frozen cell.
    if (!FPanesFrozen)
        return;
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t column = readWord(body);
    const uint16_t row = readWord(body);
    TSheet *sheet = CurrentSheet();
    sheet->WindowOptions.FreezePoint.Column = uint8_t(column & 0xFF);
    sheet->WindowOptions.FreezePoint.Row = row;
}

void TXLSReader::ReadScl()
{
    TEasyStream &body = FBIFFRecord->Data();
    const uint16_t numerator = readWord(body);
    const uint16_t denominator = readWord(body);
    if (denominator != 0)
        CurrentSheet()->WindowOptions.ZoomPercent = uint16_t(uint32_t(numerator) * 100 / denominator);
}

void TXLSReader::ReadWindow2()
{
    const uint16_t options = readWord(FBIFFRecord->Data());
    TSheet *sheet = CurrentSheet();
    sheet->WindowOptions.DisplayGrids = (options & 0x0002) != 0;
    sheet->WindowOptions.DisplayRowColHeaders = (options & 0x0004) != 0;
    sheet->WindowOptions.DisplayZero = (options & 0x0010) != 0;
    sheet->WindowOptions.DisplayRightToLeft = (options & 0x0040) != 0;
    sheet->WindowOptions.PageBreakPreview = (options & 0x0800) != 0;
    sheet->SetSelected((options & 0x0200) != 0);
    FPanesFrozen = (options & 0x0008) != 0;
}

void TXLSReader::ReadPassword()
{
    const uint16_t hash = readWord(FBIFFRecord->Data());
    if (!FGlobalSubstreamRead)
        FWorkbook->SetProtectPasswordHash(hash);
    else
        CurrentSheet()->SetProtectPasswordHash(hash);
}

void TXLSReader::ReadFeatHeadr()
{
    TEasyStream &body = FBIFFRecord->Data();
    if (body.Size() <= 20)
        return;
    body.SetPosition(19);
    CurrentSheet()->SetProtectMode(readWord(body));
}

void TXLSReader::ReadDV()
{
    TPtgParser &parser = PtgParser();
    auto validation = std::make_unique<TCellValidation>();
    ReadDVRecord(FBIFFRecord->Data().Bytes(), *validation, parser, FOptions.RaiseErrorOnReadUnknownFormula,
                 uint16_t(FCurrentSheetIndex));
    CurrentSheet()->CellValidations()->AddItem(std::move(validation));
}

// ---------------------------------------------------------------------------
// Drawings

void TXLSReader::ReadMSODrawingGroup()
{
    TEasyStream joined;
    joined.WriteBytes(FBIFFRecord->Data().Bytes());
    while (true) {
        FBIFFRecordProcessed = true;
        if (!FetchRecord())
            break;
        if (FBIFFRecord->RecNum != rtCONTINUE && FBIFFRecord->RecNum != rtMSODRAWINGGROUP)
            break;
        joined.WriteBytes(FBIFFRecord->Data().Bytes());
    }
    joined.SetPosition(0);
    FMSOData->AddMSODrawingGroupData(joined);
}

void TXLSReader::ReadObj()
{
    FMSOData->AddDescribesObjectData(FBIFFRecord->Data(), FCurrentSheetIndex);
    FBIFFRecordProcessed = true;
    if (FetchRecord() && FBIFFRecord->RecNum == rtCONTINUE)
        FBIFFRecord->RecNum = rtMSODRAWING;
}

void TXLSReader::ReadTxo()
{
    TEasyStream &body = FBIFFRecord->Data();
    FMSOData->AddTextObjectData(body, FCurrentSheetIndex, 0);
    body.SetPosition(10);
    const uint16_t characters = readWord(body);
    FBIFFRecordProcessed = true;
    if (!FetchRecord() || FBIFFRecord->RecNum != rtCONTINUE)
        return;
    // The text may go on over several CONTINUE records, each opening with
    // its own option byte: they are joined into one UTF-16 text first.
    QByteArray flagged;
    FBIFFRecord->Data().SetPosition(0);
    const bool wide = (readByte(FBIFFRecord->Data()) & 1) != 0;
    if (!ReadContinuedChars(characters, wide, flagged))
        return;
    FBIFFRecordProcessed = true;
    {
        TEasyStream text;
        text.WriteByte(1);
        if (!flagged.isEmpty())
            text.WriteBytes(flagged[0] == '\x01' ? flagged.mid(1) : ExpandBytesToWideBytes(flagged.mid(1)));
        text.SetPosition(0);
        FMSOData->AddTextObjectData(text, FCurrentSheetIndex, 1);
    }
    if (!FetchRecord() || FBIFFRecord->RecNum != rtCONTINUE)
        return;
    FMSOData->AddTextObjectData(FBIFFRecord->Data(), FCurrentSheetIndex, 2);
    FBIFFRecordProcessed = true;
    if (FetchRecord() && FBIFFRecord->RecNum == rtCONTINUE)
        FBIFFRecord->RecNum = rtMSODRAWING;
}

// ---------------------------------------------------------------------------

void InstallXLSReader()
{
    RegisterXLSReader([](TXLSFile &AFile, const TProgressEvent &AOnProgress) -> std::unique_ptr<TXLSFileReader> {
        auto reader = std::make_unique<TXLSReader>(AFile);
        reader->SetOnProgress(AOnProgress);
        return reader;
    });
}

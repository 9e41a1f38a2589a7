/*
 * Reads the record stream of a BIFF8 workbook and fills a TXLSFile from it. ReadFromFile and
 * ReadFromStream open the compound document, ReadWorkbookStream alternates FetchRecord and
 * Dispatch, and Dispatch finds the step for a record's kind in a table. The globals come first and
 * declare the sheets; each later top-level substream belongs to the next declared sheet, tracked
 * by FCurrentSheetIndex. FBIFFRecordProcessed ties the parts together: FetchRecord hands out an
 * unmarked record again, which is how a step that reads ahead gives back a record it can't use.
 * Fonts, formats and shared strings must precede the cells that index them.
 */
#include "spreadsheet/XLSReader.h"

#include "spreadsheet/BiffStream.h"
#include "spreadsheet/CFile.h"
#include "spreadsheet/PtgParser.h"
#include "spreadsheet/XLSCellComment.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFont.h"
#include "spreadsheet/XLSMsoDraw.h"
#include "spreadsheet/XLSProtect.h"
#include "spreadsheet/XLSRecordIds.h"
#include "spreadsheet/XLSRecords.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

const char *const XLSReaderErrorTruncated = "Error: file is truncated.";
const char *const XLSReaderErrorTooManyCells = "Error: merged ranges and hyperlinks cover too many cells.";

namespace {

// The body of the current record read into its record type.
template <typename TRecord>
TRecord readBody(TEasyStream &ABody)
{
    // TRecord needs a default constructor and a Read that takes the stream. Reading starts at the
    // stream's current position, so a body that was already partly read has to be rewound first,
    // as ReadTxo does.
    TRecord record;
    record.Read(ABody);
    return record;
}

// Text of 8-bit "compressed" characters: the low bytes of UTF-16 units.
QString widened(const QByteArray &ABytes) { return QString::fromLatin1(ABytes); }

// A cell value from a flagged string: UTF-16 stays UTF-16; 8-bit characters
// stay an 8-bit value only when the library code page holds them unchanged.
TCellValue flaggedToValue(const QByteArray &AFlagged)
{
    // Besides giving an empty text, this keeps the look at the flag byte below within bounds.
    if (AFlagged.isEmpty())
        return TCellValue(QByteArray());
    if (AFlagged[0] == '\x01')
        return TCellValue(RawBytesToWide(AFlagged.mid(1)));
    const QString text = widened(AFlagged.mid(1));
    const QByteArray ansi = WideToAnsi(text);
    // The round trip finds characters the code page lacks: they come back as the substitution
    // character, the texts differ, and the value stays UTF-16 instead of losing them.
    if (AnsiToWide(ansi) == text)
        return TCellValue(ansi);
    return TCellValue(text);
}

// Tells FormatCell which values a date format may turn into a date. Texts, booleans and error
// values fall to the default and keep their type.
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
    // Steps over the two characters of the code. In "&LA&CB" the code "&L" is at 0, the part
    // starts at 2, "&C" is found at 3, and the part is "A". APart is left untouched when the code
    // is absent.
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
    // The cast gives null when there is no such item and also when the item is something other
    // than a stream, so callers have one case to test.
    return dynamic_cast<TCFileStream *>(ADocument.Root()->FindItem(QByteArray("Workbook")));
}

[[noreturn]] void raiseNoWorkbook()
{
    throw EXLSError::CreateFmt(EXLS_STREAMNOTFOUND, {QStringLiteral("Workbook")});
}

[[noreturn]] void raiseTruncated() { throw Exception(QString::fromLatin1(XLSReaderErrorTruncated)); }

}  // namespace

// Keeps the address of AXLSFile and pointers to its workbook and link table without owning them,
// so the file object must outlive the reader.
TXLSReader::TXLSReader(TXLSFile &AXLSFile)
    : FXLSFile(&AXLSFile), FWorkbook(AXLSFile.Workbook()), FLinkTable(AXLSFile.Workbook()->LinkTable()),
      FMSOData(std::make_unique<TMSOData>())
{
}

TXLSReader::~TXLSReader() = default;

void TXLSReader::Prepare(const QString &APassword, const TReaderOptions &AOptions)
{
    // Runs before the document is opened, so the target file has already been cleared if opening
    // it then fails.
    FOptions = AOptions;
    FPassword = APassword;
    FXLSFile->Clear();
    FDeclaredSheets.clear();
}

namespace {

// The compound document a workbook lives in. A document that opens but is
// damaged is refused as no valid workbook, saying what was wrong; a file
// that cannot be opened at all keeps the document layer's text.
template <typename F>
std::unique_ptr<TCFile> openWorkbookDocument(F AOpen)
{
    try {
        return AOpen();
    } catch (const ECFileError &e) {
        // An empty damage text means the file could not be opened at all; the bare throw passes
        // the original exception on unchanged.
        if (e.Damage().isEmpty())
            throw;
        throw EXLSError::CreateFmt(EXLS_NOTAWORKBOOK, {e.Damage()});
    }
}

}  // namespace

void TXLSReader::ReadFromFile(const QString &AFileName, const QString &APassword, const TReaderOptions &AOptions)
{
    Prepare(APassword, AOptions);
    // Holds a reference to FCFile and is set up before the document is opened, so the document is
    // released on each way out, exceptions included. PostProcess still runs with it open.
    struct TCloser {
        std::unique_ptr<TCFile> &File;
        ~TCloser() { File.reset(); }
    } closer{FCFile};
    FCFile = openWorkbookDocument([&AFileName] { return std::make_unique<TCFile>(cfCreateFromFile, AFileName); });
    ReadWorkbookStream();
    PostProcess();
}

void TXLSReader::ReadFromStream(QIODevice &AStream, const QString &APassword, const TReaderOptions &AOptions)
{
    Prepare(APassword, AOptions);
    // The same guard as in ReadFromFile: the compound document goes when this method ends, however
    // it ends.
    struct TCloser {
        std::unique_ptr<TCFile> &File;
        ~TCloser() { File.reset(); }
    } closer{FCFile};
    FCFile = openWorkbookDocument([&AStream] { return TCFile::CreateFromStream(AStream); });
    ReadWorkbookStream();
    PostProcess();
}

uint8_t TXLSReader::GetFileVersion(const QString &AFileName)
{
    // Gives 8 when the document opens and has an item named Workbook, and 0 otherwise. Exceptions
    // are swallowed, so a missing or damaged file also reads as 0 and the caller needs no handler.
    try {
        TCFile document(cfCreateFromFile, AFileName);
        return document.Root()->FindItem(QByteArray("Workbook")) ? 8 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t TXLSReader::GetFileProtectionMethod(const QString &AFileName)
{
    // Gives 0 when no password has to be asked for (no FILEPASS among the records looked at, or
    // one the default password opens), 10 when another password is needed, and -1 for an
    // encryption other than this RC4 scheme. Unlike GetFileVersion, it raises an exception for a
    // file it can't open or one without a workbook stream.
    TCFile document(cfCreateFromFile, AFileName);
    TCFileStream *stream = findWorkbookStream(document);
    if (!stream)
        raiseNoWorkbook();
    TBIFFStream records(stream);
    records.Reset();
    // FILEPASS is looked for near the start of the stream, so at most five records are read and
    // the rest of a large file is left alone.
    for (int i = 0; i < 5 && records.ReadBIFFRecord(); ++i) {
        TBIFFRecord *record = records.BIFFRecord();
        if (record->RecNum != rtFILEPASS)
            continue;
        const auto pass = readBody<TFilePassRecord>(record->Data());
        if (pass.EncryptionType != TFilePassRecord::kRC4 || pass.MinorVersion != TFilePassRecord::kRC4Version)
            return -1;
        TMD5Digest digest;
        return VerifyBIFF8Password(BIFF8DefaultPassword, pass.Salt, pass.Verifier, digest, pass.VerifierHash) ? 0
                                                                                                              : 10;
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
    // The record was handed out by the stream, so the pointer is cleared before the stream goes
    // and does not dangle afterwards. The references let the guard work on the members themselves,
    // also when a step throws.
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
    // Taken once: later reads show their record through this same pointer, which is why the steps
    // use FBIFFRecord without fetching it again.
    FBIFFRecord = FWorkbookStream->BIFFRecord();
    // Nothing has been read yet. Marked as handled, the first FetchRecord reads a record instead
    // of handing out an old one.
    FBIFFRecordProcessed = true;
    // Completion is tested before fetching, so the loop takes no record after the last sheet's
    // EOF. FRecordsEnded is tested as well because a step that reads ahead can reach the end of
    // the records inside Dispatch.
    while (!FStreamComplete && !FRecordsEnded && FetchRecord())
        Dispatch();
    if (FStreamComplete) {
        // Another substream after the last sheet's has no sheet to go to;
        // anything else after it is not read.
        if (!FRecordsEnded && FWorkbookStream->ReadBIFFRecord() && FBIFFRecord->RecNum == rtBOF)
            FWorkbook->Sheets()->GetSheet(FCurrentSheetIndex);
    } else {
        // The records ran out before the last declared sheet was closed, so a workbook with fewer
        // sheet substreams than it declares ends here too.
        raiseTruncated();
    }
    FWorkbook->SetProcessingState(psDataFromFile);
}

bool TXLSReader::FetchRecord()
{
    // A record that is still unhandled is handed out again instead of being read past. This allows
    // one second delivery: the first finds the count at 0 and raises it to 1, the next finds 1 and
    // throws, so a record that no step marks can't loop forever.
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
        // An empty stream reports 1.0, complete, instead of dividing zero by zero.
        FOnProgress(size == 0 ? 1.0 : double(FWorkbookStream->Position()) / double(size));
    }
    if (!read) {
        // With no record left there is nothing to hand out again, so the flag is set to keep the
        // previous record from being delivered a second time. RecordsCutShort tells a record
        // broken off in the middle from a clean end; the first is an error at once.
        FBIFFRecordProcessed = true;
        FRecordsEnded = true;
        if (FWorkbookStream->RecordsCutShort())
            raiseTruncated();
    }
    return read;
}

bool TXLSReader::NextContinue()
{
    // Gives up the current record and steps to the next one. On true, FBIFFRecord is a CONTINUE
    // already marked as handled, and the caller just reads it. On false, either the records ended
    // or a record of another kind came; that one stays unmarked, so the main loop still gets it. A
    // caller must therefore not set the mark after false.
    FBIFFRecordProcessed = true;
    if (!FetchRecord())
        return false;
    if (FBIFFRecord->RecNum != rtCONTINUE)
        return false;
    FBIFFRecordProcessed = true;
    return true;
}

TSheet *TXLSReader::CurrentSheet()
{
    // Sheets are made as they are needed, so the current one is brought into being before it is
    // looked up.
    MakeDeclaredSheets(FCurrentSheetIndex);
    return FWorkbook->Sheets()->GetSheet(FCurrentSheetIndex);
}

void TXLSReader::MakeDeclaredSheets(int32_t AIndex)
{
    TSheets *sheets = FWorkbook->Sheets();
    // The index is capped at the last declared sheet, and the loop starts at the number of sheets
    // already made. With 1 sheet made, 5 declared and AIndex 2, it adds sheets 1 and 2; a second
    // call adds nothing. Adding in declared order keeps a sheet's index equal to its place among
    // the declarations.
    const int32_t last = int32_t(std::min<qint64>(AIndex, qint64(FDeclaredSheets.size()) - 1));
    for (int32_t i = sheets->Count(); i <= last; ++i) {
        const TDeclaredSheet &declared = FDeclaredSheets[size_t(i)];
        TSheet *sheet = sheets->Add(declared.Name);
        if (!declared.Visible)
            sheet->SetVisible(false);
    }
}

qint64 TXLSReader::StreamBytesLeft() const
{
    // Both values are widened to signed 64 bits before the subtraction, so the result can't wrap
    // around as an unsigned one could. The callers use it to judge whether declared sizes can be
    // true.
    return qint64(FWorkbookStream->Size()) - qint64(FWorkbookStream->RecordsPosition());
}

void TXLSReader::CountRangeCells(qint64 ACells)
{
    // The total runs over the whole workbook and is shared by merged ranges and hyperlinks. The
    // limit grows with the size of the stream up to a fixed maximum, so a small file can't ask for
    // a huge number of cells. Callers count a range before they work on it, so one that is too
    // large is refused before its cells are made.
    FRangeCells += ACells;
    const qint64 allowed = std::min<qint64>(
        kXLSReaderMaxRangeCells,
        kXLSReaderRangeCellsFloor + kXLSReaderRangeCellsPerByte * qint64(FWorkbookStream->Size()));
    if (FRangeCells > allowed)
        throw Exception(QString::fromLatin1(XLSReaderErrorTooManyCells));
}

namespace {

// The entries of a table of record kinds indexed by record id, for the one
// look-up every record costs; null for a kind the table does not hold.
template <class T, size_t N>
std::vector<const T *> indexedByType(const std::pair<TBIFFRecordId, T> (&AEntries)[N])
{
    std::vector<const T *> table;
    for (const auto &[type, entry] : AEntries) {
        // The table grows to the largest id plus one, with null in the gaps. It holds pointers
        // into AEntries, which must therefore live as long as the table; the caller passes a
        // static array.
        if (size_t(type) >= table.size())
            table.resize(size_t(type) + 1, nullptr);
        table[size_t(type)] = &entry;
    }
    return table;
}

}  // namespace

// What the reader does with each kind of record it takes in: the step that
// reads it, the option without which it is passed over, and whether the
// step leaves the record open (it goes on into the CONTINUE records after
// it and marks them handled itself). A kind not in the table is passed over.
struct TXLSReader::TRecordHandler {
    // A plain function pointer, which the lambdas in the table can become because they capture
    // nothing. The record kind is passed along for steps that serve several kinds, such as
    // ReadMargin.
    void (*read)(TXLSReader &AReader, uint16_t AType) = nullptr;
    bool TReaderOptions::*option = nullptr;
    bool leavesOpen = false;
};

const TXLSReader::TRecordHandler *TXLSReader::RecordHandler(uint16_t AType)
{
    using R = TXLSReader;
    using O = TReaderOptions;
    static const std::pair<TBIFFRecordId, TRecordHandler> handlers[] = {
        // globals
        {rtBOF, {[](R &r, uint16_t) { r.ReadBOF(); }}},
        {rtEOF, {[](R &r, uint16_t) { r.ReadEOF(); }}},
        {rtBOUNDSHEET, {[](R &r, uint16_t) { r.ReadBoundSheet(); }}},
        {rtFILEPASS, {[](R &r, uint16_t) { r.ReadFilePass(); }}},
        {rtFONT, {[](R &r, uint16_t) { r.ReadFont(); }}},
        {rtXF, {[](R &r, uint16_t) { r.ReadXF(); }}},
        {rtFORMAT, {[](R &r, uint16_t) { r.ReadFormat(); }}},
        {rtPALETTE, {[](R &r, uint16_t) { PaletteRecordToPalette(r.FBIFFRecord->Data(), *r.FWorkbook->Palette()); }}},
        {rtNAME, {[](R &r, uint16_t) { r.FLinkTable->AddName(r.FBIFFRecord->Data().Bytes()); }}},
        {rtEXTERNSHEET, {[](R &r, uint16_t) { r.FLinkTable->AddExternsheet(r.FBIFFRecord->Data().Bytes()); }}},
        {rtEXTERNNAME, {[](R &r, uint16_t) { r.FLinkTable->AddExternname(r.FBIFFRecord->Data().Bytes()); }}},
        {rtSUPBOOK, {[](R &r, uint16_t) { r.FLinkTable->AddSupbook(r.FBIFFRecord->Data().Bytes()); }}},
        {rtDATEMODE, {[](R &r, uint16_t) { r.FDate1904 = readBody<TDateModeRecord>(r.FBIFFRecord->Data()).On; }}},
        {rtSST, {[](R &r, uint16_t) { r.ReadSST(); }, nullptr, true}},
        // cells
        {rtDIMENSIONS, {[](R &r, uint16_t) { r.ReadDimensions(); }}},
        {rtLABELSST, {[](R &r, uint16_t) { r.ReadLabelSST(); }}},
        {rtLABEL, {[](R &r, uint16_t) { r.ReadLabel(); }}},
        {rtRK, {[](R &r, uint16_t) { r.ReadRK(); }}},
        {rtMULRK, {[](R &r, uint16_t) { r.ReadMulRK(); }}},
        {rtNUMBER, {[](R &r, uint16_t) { r.ReadNumber(); }}},
        {rtBLANK, {[](R &r, uint16_t) { r.ReadBlank(); }, &O::ReadEmptyCells}},
        {rtMULBLANK, {[](R &r, uint16_t) { r.ReadMulBlank(); }, &O::ReadEmptyCells}},
        {rtBOOLERR, {[](R &r, uint16_t) { r.ReadBoolErr(); }}},
        {rtFORMULA, {[](R &r, uint16_t) { r.ReadFormula(); }}},
        {rtSTRING, {[](R &r, uint16_t) { r.ReadString(); }, nullptr, true}},
        {rtSHRFMLA, {[](R &r, uint16_t) { r.ReadSharedFormula(); }, &O::ReadFormulas}},
        // rows, columns and ranges
        {rtROW, {[](R &r, uint16_t) { r.ReadRow(); }, &O::ReadRowFormats}},
        {rtCOLINFO, {[](R &r, uint16_t) { r.ReadColInfo(); }, &O::ReadColumnFormats}},
        {rtMERGEDCELLS, {[](R &r, uint16_t) { r.ReadMergedCells(); }}},
        // page set-up
        {rtSETUP, {[](R &r, uint16_t) { r.ReadSetup(); }}},
        {rtWSBOOL, {[](R &r, uint16_t) { r.ReadWsBool(); }}},
        {rtPRINTHEADERS, {[](R &r, uint16_t type) { r.ReadPageSetupSwitch(type); }}},
        {rtPRINTGRIDLINES, {[](R &r, uint16_t type) { r.ReadPageSetupSwitch(type); }}},
        {rtHCENTER, {[](R &r, uint16_t type) { r.ReadPageSetupSwitch(type); }}},
        {rtVCENTER, {[](R &r, uint16_t type) { r.ReadPageSetupSwitch(type); }}},
        {rtLEFTMARGIN, {[](R &r, uint16_t type) { r.ReadMargin(type); }}},
        {rtRIGHTMARGIN, {[](R &r, uint16_t type) { r.ReadMargin(type); }}},
        {rtTOPMARGIN, {[](R &r, uint16_t type) { r.ReadMargin(type); }}},
        {rtBOTTOMMARGIN, {[](R &r, uint16_t type) { r.ReadMargin(type); }}},
        {rtHEADER, {[](R &r, uint16_t) { r.ReadHeaderFooter(true); }}},
        {rtFOOTER, {[](R &r, uint16_t) { r.ReadHeaderFooter(false); }}},
        // the sheet's window and protection
        {rtPANE, {[](R &r, uint16_t) { r.ReadPane(); }}},
        {rtSCL, {[](R &r, uint16_t) { r.ReadScl(); }}},
        {rtWINDOW2, {[](R &r, uint16_t) { r.ReadWindow2(); }}},
        {rtPASSWORD, {[](R &r, uint16_t) { r.ReadPassword(); }}},
        {rtFEATHEADR, {[](R &r, uint16_t) { r.ReadFeatHeadr(); }}},
        // validations, links, drawings and comments
        {rtDV, {[](R &r, uint16_t) { r.ReadDV(); }}},
        {rtHLINK, {[](R &r, uint16_t) { r.ReadHLink(); }}},
        {rtMSODRAWINGGROUP, {[](R &r, uint16_t) { r.ReadMSODrawingGroup(); }, &O::ReadDrawings, true}},
        {rtMSODRAWING,
         {[](R &r, uint16_t) { r.FMSOData->AddMSODrawingData(r.FBIFFRecord->Data(), r.FCurrentSheetIndex); },
          &O::ReadDrawings}},
        {rtOBJ, {[](R &r, uint16_t) { r.ReadObj(); }, &O::ReadDrawings, true}},
        {rtTXO, {[](R &r, uint16_t) { r.ReadTxo(); }, &O::ReadDrawings, true}},
        {rtNOTE,
         {[](R &r, uint16_t) { r.FMSOData->AddCommentData(r.FBIFFRecord->Data(), r.FCurrentSheetIndex); },
          &O::ReadDrawings}},
    };
    // Built once, on the first call, after the handlers it points into. Both are static and stay
    // valid between calls.
    static const std::vector<const TRecordHandler *> byType = indexedByType(handlers);
    return AType < byType.size() ? byType[AType] : nullptr;
}

void TXLSReader::Dispatch()
{
    const uint16_t type = uint16_t(FBIFFRecord->RecNum);
    // A record handed out a second time may have been partly read by the step that came upon it,
    // so reading starts again at its first byte.
    FBIFFRecord->Data().SetPosition(0);
    const TRecordHandler *handler = RecordHandler(type);
    // A record whose option is off drops to the mark below even if its step would have left it
    // open. Its CONTINUE records are then passed over one by one, since the table has no entry for
    // that kind.
    if (handler && (!handler->option || FOptions.*(handler->option))) {
        handler->read(*this, type);
        if (handler->leavesOpen)
            return;
    }
    FBIFFRecordProcessed = true;
}

// ---------------------------------------------------------------------------
// Substreams and workbook globals

void TXLSReader::ReadBOF()
{
    // The counter is the nesting depth. A substream inside a sheet opens at depth 2 and changes
    // nothing here; at depth 1 a new sheet begins, so the frozen state of the previous one is
    // dropped. The first BOF opens the globals, when no sheet is known yet.
    ++FBOFEOFCounter;
    if (FBOFEOFCounter == 1) {
        FPanesFrozen = false;
        if (FGlobalSubstreamRead)
            MakeDeclaredSheets(FCurrentSheetIndex);
    }
}

void TXLSReader::ReadEOF()
{
    --FBOFEOFCounter;
    if (FBOFEOFCounter != 0)
        return;
    // The first EOF that returns to depth 0 closes the globals and leaves the sheet index at 0;
    // later ones move on to the next sheet.
    if (!FGlobalSubstreamRead) {
        FGlobalSubstreamRead = true;
        DeclareSheetNames();
    } else
        ++FCurrentSheetIndex;
    // With two declared sheets the index is 0 after the globals, 1 after the first sheet and 2
    // after the second, which completes the stream. A workbook that declares no sheets is complete
    // right after its globals.
    if (FCurrentSheetIndex >= qint64(FDeclaredSheets.size()))
        FStreamComplete = true;
    FBIFFRecordProcessed = true;
}

void TXLSReader::ReadBoundSheet()
{
    const auto record = readBody<TBoundSheetRecord>(FBIFFRecord->Data());
    // Each declared sheet's substream follows the globals.
    if (qint64(FDeclaredSheets.size() + 1) * kXLSReaderLeastSheetBytes > StreamBytesLeft())
        raiseTruncated();
    // A name that making the sheet would refuse is refused here; a repeat
    // only once the globals end (DeclareSheetNames).
    const TXLSErrorCode code = FWorkbook->Sheets()->ValidateSheetName(record.Name);
    if (code != EXLS_NOERROR)
        throw EXLSError(code);
    // Hidden and very hidden sheets both read as hidden.
    FDeclaredSheets.push_back({record.Name, record.Visibility() == TBoundSheetRecord::bsVisible});
}

void TXLSReader::DeclareSheetNames()
{
    // Sorted, a name given twice (exactly: case matters) lies beside its
    // repeat.
    std::vector<const QString *> names;
    names.reserve(FDeclaredSheets.size());
    for (const TDeclaredSheet &declared : FDeclaredSheets)
        names.push_back(&declared.Name);
    std::sort(names.begin(), names.end(), [](const QString *a, const QString *b) { return *a < *b; });
    if (std::adjacent_find(names.begin(), names.end(), [](const QString *a, const QString *b) { return *a == *b; })
        != names.end())
        throw EXLSError(EXLS_BADSHEETNAME);
    // The names go to the link document in declared order; the sort above moved pointers and left
    // FDeclaredSheets as it was. This waits for the end of the globals, when the declarations have
    // been read and the records that make up the link table have been taken in.
    if (TXLSLinkDocument *local = FLinkTable->LocalDocument())
        for (const TDeclaredSheet &declared : FDeclaredSheets)
            local->AddSheetName(declared.Name);
}

void TXLSReader::ReadFilePass()
{
    const auto pass = readBody<TFilePassRecord>(FBIFFRecord->Data());
    if (pass.EncryptionType != TFilePassRecord::kRC4)
        throw Exception(QString::fromLatin1(XLSReaderErrorUnsupportedEncryption));
    if (pass.MinorVersion != TFilePassRecord::kRC4Version)
        throw Exception(QString::fromLatin1(XLSReaderErrorStrongEncryption));
    // Filled by whichever of the two checks below succeeds; VerifyBIFF8Password leaves it alone on
    // failure.
    TMD5Digest digest;
    bool fits = false;
    try {
        fits = VerifyBIFF8Password(FPassword, pass.Salt, pass.Verifier, digest, pass.VerifierHash);
    } catch (const Exception &) {
        fits = false;  // a password too long for the scheme opens nothing
    }
    // The default password is the second try, so a workbook encrypted with it opens whatever
    // password the caller gave, even one that is too long.
    if (!fits && !VerifyBIFF8Password(BIFF8DefaultPassword, pass.Salt, pass.Verifier, digest, pass.VerifierHash))
        throw Exception(QString::fromLatin1(XLSReaderErrorBadPassword));
    FBIFFRecordProcessed = true;
    // Comes after this record's own body has been read in the clear; the digest serves for the
    // records that follow.
    FWorkbookStream->SetBIFF8Encryption(digest);
}

void TXLSReader::ReadFont()
{
    TVirtualFontTable *fonts = FWorkbook->FontTable();
    // The first FONT record of the file empties the table; a file without one keeps the fonts
    // already there. Fonts are referred to by their position, so repeats must be stored too, or
    // the ones after them would move up. ReadXF treats formats the same way.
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
    // The file's font number is translated before the entry is saved, so later users can look the
    // font up in the table directly.
    xf->FontIndex = FileFontToTableFont(xf->FontIndex);
    // Swaps the file's format identifier for its position in the format list, with 0 for an
    // identifier the list lacks. The lookup happens now, so a FORMAT record must come before the
    // XF that uses it.
    const int32_t position = FWorkbook->FormatStrings()->IndexByIfmt(xf->FormatIndex);
    xf->FormatIndex = uint16_t(position < 0 ? 0 : position);
    xfs->SaveChangedBufferWithDuplicates();
}

void TXLSReader::ReadFormat()
{
    const TNumberFormat format = FormatRecordToNumberFormat(FBIFFRecord->Data());
    // The text is stored with its identifier because ReadXF looks formats up by that identifier,
    // not by their order.
    FWorkbook->FormatStrings()->AddFormatAndIfmt(format.FormatString, format.ifmt);
}

// ---------------------------------------------------------------------------
// Strings across CONTINUE records

bool TXLSReader::ReadContinuedChars(int32_t ACount, bool AWide, QByteArray &AFlagged)
{
    QByteArray text;  // 8-bit bytes, or UTF-16LE once a wide piece came
    // The result turns wide at the first wide piece and stays so. For 5 characters with "abc" as
    // 8-bit text in this record and two UTF-16 units in the CONTINUE, "abc" is widened to 6 bytes,
    // 4 more are added, and AFlagged is the flag 1 plus 10 bytes. A count of zero gives a lone
    // flag byte 0.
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
                    // The characters read so far are still handed back, in the same flagged form;
                    // ReadString uses them as the text.
                    AFlagged = QByteArray(1, wide ? '\x01' : '\x00') + text;
                    return false;
                }
            } while (FBIFFRecord->Data().ReadableSize() == 0);
            // The option byte can switch the width in the middle of a text, in either direction.
            // Going back to the top checks again, as the record may hold nothing after this byte.
            pieceWide = (FBIFFRecord->Data().NextByte() & soWideChars) != 0;
            continue;
        }
        const qint64 room = pieceWide ? data.ReadableSize() / 2 : data.ReadableSize();
        // Counted in characters, not bytes: 7 readable bytes of a wide piece have room for 3
        // characters, and the odd byte is left behind.
        const int32_t take = int32_t(std::min<qint64>(room, missing));
        QByteArray bytes;
        data.ReadString(bytes, pieceWide ? qint64(take) * 2 : take);
        // The 8-bit text gathered so far is widened once, before the first wide piece is added, so
        // the two widths do not mix in one buffer.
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
        // The take can be zero when the record is already used up; the loop then just moves to the
        // next CONTINUE. Unlike characters, these bytes go on without an option byte at the start
        // of the CONTINUE. A count of zero succeeds without touching the record.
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
    // The same walk as SkipContinuedBytes, but the bytes are kept. After false, ABytes holds the
    // part that could be read.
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
    // A run is four bytes, two little-endian words: the character position, then the file's font
    // number. Bytes left over after the last whole run are ignored.
    const qsizetype count = ARuns.size() / 4;
    auto word = [&ARuns](qsizetype at) { return uint16_t(uint8_t(ARuns[at]) | (uint8_t(ARuns[at + 1]) << 8)); };
    for (qsizetype i = 0; i < count; ++i) {
        const int32_t position = word(i * 4);
        const int32_t font = FileFontToTableFont(word(i * 4 + 2));
        const int32_t next = i + 1 < count ? std::min<int32_t>(word((i + 1) * 4), ATextLength) : ATextLength;
        if (font == ABaseFont || next <= position || position >= ATextLength)
            continue;
        QByteArray group;
        // Groups count characters from 1 and include the last one. In a text of 10 characters, a
        // run at position 4 with no run after it covers characters 5 to 10. The zero-based end,
        // which is exclusive, already equals that last number.
        FontToRichFormatGroup(position + 1, next, font, group, *FWorkbook->FontTable());
        description += group;
    }
    return description;
}

void TXLSReader::ReadSST()
{
    // Read just to move past the header. The loop takes strings until the records run out and does
    // not rely on a count stored there.
    readBody<TSSTHeader>(FBIFFRecord->Data());
    while (true) {
        // No string can begin in fewer than two bytes, so the next CONTINUE is tried, and checked
        // again since it may be just as short. When another kind of record comes instead, the
        // table is finished and that record is left for the main loop.
        if (FBIFFRecord->Data().ReadableSize() < 2) {
            if (!NextContinue())
                return;
            continue;
        }
        const uint16_t count = FBIFFRecord->Data().NextWord();
        // The record can end right after the character count; the option byte then opens the
        // CONTINUE.
        if (FBIFFRecord->Data().ReadableSize() == 0 && !NextContinue())
            return;
        TEasyStream *data = &FBIFFRecord->Data();
        const uint8_t options = data->NextByte();
        uint16_t runs = 0;
        // The order of reading is the layout of the entry: options, number of runs, size of the
        // extension, characters, runs, extension. The two sizes must be taken before the
        // characters, although the data they measure comes after them.
        uint32_t extension = 0;
        if (options & soRichText)
            runs = data->NextWord();
        if (options & soExtended)
            data->ReadDWord(extension);
        QByteArray flagged;
        if (!ReadContinuedChars(count, (options & soWideChars) != 0, flagged))
            return;
        QByteArray runBytes;
        if (!ReadContinuedBytes(qint64(runs) * 4, runBytes) || !SkipContinuedBytes(qint64(extension)))
            return;
        // Reached for whole strings alone; one broken off by the end of the records is dropped.
        // Text and runs are added together, an empty entry for a text without runs, so one index
        // serves both lists.
        FSST.Add(flagged);
        FSSTRuns.append(runBytes);
    }
}

void TXLSReader::ReadString()
{
    // A text belongs to the formula cell that ReadFormula noted last; a negative value means that
    // none is waiting. The record must be marked here, since Dispatch leaves this kind open.
    if (FRow < 0 || FColumn < 0 || FXFIndex < 0) {
        FBIFFRecordProcessed = true;
        return;
    }
    const auto head = readBody<TStringRecord>(FBIFFRecord->Data());
    const int32_t row = FRow, column = FColumn, xf = FXFIndex;
    // Cleared before reading on, so a second STRING record doesn't overwrite the same cell.
    FRow = FColumn = FXFIndex = -1;
    // Characters beyond this record go on in CONTINUE records. When the
    // records end first, the record that came instead is left for the main
    // loop; the characters read so far are the text.
    QByteArray flagged;
    const bool whole = ReadContinuedChars(head.CharCount, head.Wide(), flagged);
    if (whole)
        FBIFFRecordProcessed = true;
    auto cell = CurrentSheet()->Cells()->GetCell(row, column);
    cell->SetValue(flaggedToValue(flagged));
    FormatCell(*cell, xf);
}

// ---------------------------------------------------------------------------
// Cells

void TXLSReader::ReadDimensions()
{
    // Only a hint for the room the cell table takes: a short or damaged
    // record leaves the table to grow as the cells come.
    try {
        const auto record = readBody<TDimensionsRecord>(FBIFFRecord->Data());
        TSheet *sheet = CurrentSheet();
        if (sheet && record.LastRowPlusOne > record.FirstRow && record.LastColumnPlusOne > record.FirstColumn) {
            // No more rows than the rest of the stream has cells for.
            const qint64 columns = record.LastColumnPlusOne - record.FirstColumn;
            const qint64 cellsLeft = StreamBytesLeft() / kXLSReaderLeastCellBytes;
            // With room for 1000 more cells and 10 columns, at most 100 rows are reserved,
            // whatever the record claims. The check above ensures that columns is at least 1, so
            // the division holds.
            const qint64 rows = std::min<qint64>({record.LastRowPlusOne, 65536, cellsLeft / columns});
            if (rows > 0)
                sheet->Cells()->ReserveFor(int32_t(rows), int32_t(columns));
        }
    } catch (const std::exception &) {
    }
}

const QByteArray &TXLSReader::KindOfXF(int32_t AXFIndex)
{
    // A cache of one entry, which pays off when neighbouring cells share a format. The reference
    // returned is to that entry, so a call with another index changes what it shows. Callers check
    // the index against the table first.
    if (AXFIndex != FCacheXFIndex) {
        QByteArray kind;
        const int32_t position = FWorkbook->XFTable()->LoadXFToBuffer(AXFIndex)->FormatIndex;
        TFormatStrings *formats = FWorkbook->FormatStrings();
        if (position >= 0 && position < formats->FormatsCount()) {
            const TNumberFormat format = formats->Formats(position);
            // The identifier decides first; the format text is examined just when the identifier
            // says nothing. A position outside the list leaves the kind empty, which counts as not
            // a date.
            QString k = BuiltInFormatKind(format.ifmt);
            if (k.isEmpty() && !format.FormatString.isEmpty())
                k = FormatStringKind(format.FormatString);
            kind = k.toLatin1();
        }
        FCacheXFIndex = AXFIndex;
        FCacheBaseValueType = kind;
    }
    return FCacheBaseValueType;
}

void TXLSReader::StoreReadValue(int32_t ARow, int32_t ACol, const TCellValue &AValue, int32_t AXFIndex,
                                uint32_t *ATextSlot)
{
    TCells *cells = CurrentSheet()->Cells();
    // Takes the place of the caller's slot when none was given, because FileReadValue needs a
    // variable to work on.
    uint32_t noSlot = TCells::kNoTextSlot;
    // Most cells of a file are plain numbers and texts with a format that is
    // not a date: they go into the table without a handle of their own.
    if (AXFIndex >= 0 && AXFIndex < FWorkbook->XFTable()->Count() && KindOfXF(AXFIndex) != "date" &&
        cells->FileReadValue(ARow, ACol, AValue, AXFIndex, ATextSlot ? *ATextSlot : noSlot))
        return;
    // The slower way serves dates, which FormatCell has to convert, format indexes outside the
    // table, and values that FileReadValue turned down.
    auto cell = cells->GetCell(ARow, ACol);
    cell->SetValue(AValue);
    FormatCell(*cell, AXFIndex);
}

void TXLSReader::FormatCell(TCell &ACell, int32_t AXFIndex)
{
    // Call it after the value is set: the date conversion looks at the type of the value in the
    // cell. An index outside the table leaves the cell without this format and is not an error.
    TVirtualXFTable *xfs = FWorkbook->XFTable();
    if (AXFIndex < 0 || AXFIndex >= xfs->Count())
        return;
    ACell.SetXFTableIndex(AXFIndex);
    const QByteArray &kind = KindOfXF(AXFIndex);
    // The file stores dates as plain serial numbers, so the format alone tells them apart.
    // FDate1904 picks the day they count from, so the DATEMODE record has to come before the
    // cells. A text in a date format stays a text.
    if (kind == "date" && isNumberType(ACell.Value().VarType())) {
        ACell.SetValue(TCellValue::FromDate(SerialToDate(ACell.Value().AsDouble(), FDate1904)));
    }
}

void TXLSReader::ReadLabelSST()
{
    const auto record = readBody<TLabelSSTRecord>(FBIFFRecord->Data());
    // The file's index is unsigned; without the cap, a value above INT32_MAX would turn negative
    // in the conversion.
    const int32_t at = int32_t(std::min<uint32_t>(record.SSTIndex, uint32_t(INT32_MAX)));
    const QByteArray &flagged = FSST.Strings(at);
    // Both lists are sized at the first use of the table. A shared string is then converted once,
    // however many cells refer to it.
    if (FSSTValues.size() != size_t(FSST.Count())) {
        FSSTValues.assign(size_t(FSST.Count()), TCellValue());
        FSSTValueMade.assign(size_t(FSST.Count()), false);
    }
    if (!FSSTValueMade[size_t(at)]) {
        FSSTValues[size_t(at)] = flaggedToValue(flagged);
        FSSTValueMade[size_t(at)] = true;
    }
    if (at >= FSSTRuns.size() || FSSTRuns[at].isEmpty()) {
        const TSheet *sheet = CurrentSheet();
        // A slot belongs to the cell table of one sheet, so the slots are forgotten when another
        // sheet begins. Within a sheet, cells that repeat a text pass the same slot again.
        if (FSSTSlotsSheet != sheet || FSSTSlots.size() != FSSTValues.size()) {
            FSSTSlots.assign(FSSTValues.size(), TCells::kNoTextSlot);
            FSSTSlotsSheet = sheet;
        }
        StoreReadValue(record.Row, record.Column, FSSTValues[size_t(at)], record.XF, &FSSTSlots[size_t(at)]);
        return;
    }
    auto cell = CurrentSheet()->Cells()->GetCell(record.Row, record.Column);
    cell->SetValue(FSSTValues[size_t(at)]);
    FormatCell(*cell, record.XF);
    // Takes off the flag byte and counts characters: 7 bytes with flag 1 are 3 characters, 7 bytes
    // with flag 0 are 6.
    const int32_t length = int32_t((flagged.size() - 1) / (flagged.startsWith('\x01') ? 2 : 1));
    // Comes after FormatCell, because the runs are compared with the font the cell gets from its
    // format.
    cell->SetRichFormat(StringRunsToRichFormat(FSSTRuns[at], length, cell->FontTableIndex()));
}

void TXLSReader::ReadLabel()
{
    const auto record = readBody<TLabelRecord>(FBIFFRecord->Data());
    // Puts the text into the same flagged form that shared strings have, so flaggedToValue serves
    // both. A count of zero leaves the flag byte alone, which becomes an empty text.
    QByteArray flagged(1, '\0');
    if (record.CharCount != 0)
        flagged = QByteArray(1, record.Wide() ? '\x01' : '\x00') + record.Characters;
    auto cell = CurrentSheet()->Cells()->GetCell(record.Row, record.Column);
    cell->SetValue(flaggedToValue(flagged));
    FormatCell(*cell, record.XF);
}

void TXLSReader::ReadRK()
{
    const auto record = readBody<TRKRecord>(FBIFFRecord->Data());
    StoreReadValue(record.Row, record.Column, TCellValue(TRKRecord::Decode(record.RK)), record.XF);
}

void TXLSReader::ReadMulRK()
{
    const auto record = readBody<TMulRKRecord>(FBIFFRecord->Data());
    // Only the first column matters here: the items lie side by side, each with its own format and
    // number.
    int32_t column = record.FirstColumn;
    for (const TMulRKRecord::TItem &item : record.Items) {
        StoreReadValue(record.Row, column, TCellValue(TRKRecord::Decode(item.RK)), item.XF);
        ++column;
    }
}

void TXLSReader::ReadNumber()
{
    const auto record = readBody<TNumberRecord>(FBIFFRecord->Data());
    StoreReadValue(record.Row, record.Column, TCellValue(record.Value), record.XF);
}

void TXLSReader::ReadBlank()
{
    const auto record = readBody<TBlankRecord>(FBIFFRecord->Data());
    // A format outside the table raises the table's list-index error.
    const TXFData format = *FWorkbook->XFTable()->LoadXFToBuffer(record.XF);
    // An empty cell with a plain format shows nothing, so no cell is made for it.
    if (IsPlainXF(format))
        return;
    auto cell = CurrentSheet()->Cells()->GetCell(record.Row, record.Column);
    FormatCell(*cell, record.XF);
}

void TXLSReader::ReadMulBlank()
{
    const auto record = readBody<TMulBlankRecord>(FBIFFRecord->Data());
    int32_t column = record.FirstColumn;
    TVirtualXFTable *xfs = FWorkbook->XFTable();
    TCells *cells = CurrentSheet()->Cells();
    for (const uint16_t xf : record.XFs) {
        // A format index outside the table passes this cell over, where ReadBlank would raise an
        // error.
        if (xf < xfs->Count() && !IsPlainXF(*xfs->LoadXFToBuffer(xf))) {
            auto cell = cells->GetCell(record.Row, column);
            FormatCell(*cell, xf);
        }
        // Moves on for skipped cells too. With a first column of 3, a plain format followed by a
        // bordered one makes a cell in column 4 alone.
        ++column;
    }
}

void TXLSReader::ReadBoolErr()
{
    const auto record = readBody<TBoolErrRecord>(FBIFFRecord->Data());
    const bool error = record.IsError != 0;
    // An unknown error code, or a boolean other than 0 or 1, is dropped before any cell is made.
    if (error ? !IsXLSErrorCode(record.Value) : record.Value > 1)
        return;
    auto cell = CurrentSheet()->Cells()->GetCell(record.Row, record.Column);
    cell->SetValue(error ? TCellValue::FromError(record.Value) : TCellValue(record.Value == 1));
    FormatCell(*cell, record.XF);
}

void TXLSReader::ReadFormula()
{
    const auto record = readBody<TFormulaRecord>(FBIFFRecord->Data());
    auto cell = CurrentSheet()->Cells()->GetCell(record.Row, record.Column);
    if (record.SpecialResult()) {
        switch (record.ResultKind()) {
        case TFormulaRecord::frString:
            // The text follows in a STRING record; until then (and for a
            // file that has none) the result is an empty text.
            cell->SetValue(TCellValue(QByteArray()));
            // Notes the cell and its format for ReadString, which fills in the text and then
            // clears the note.
            FRow = record.Row;
            FColumn = record.Column;
            FXFIndex = record.XF;
            break;
        case TFormulaRecord::frBoolean:
            cell->SetValue(TCellValue(record.ResultValue() == 1));
            break;
        case TFormulaRecord::frEmpty:
            cell->SetValue(TCellValue(QByteArray()));  // an empty text
            break;
        case TFormulaRecord::frError:
            // An unknown code sets no value, but the cell still gets its format and formula below.
            if (IsXLSErrorCode(record.ResultValue()))
                cell->SetValue(TCellValue::FromError(record.ResultValue()));
            break;
        default:
            break;
        }
    } else {
        cell->SetValue(TCellValue(record.ResultNumber()));
    }
    FormatCell(*cell, record.XF);
    if (FOptions.ReadFormulas && record.TokensWhole) {
        // The formula list keeps the options' two bytes before the tokens.
        QByteArray options(2, '\0');
        options[0] = char(record.Options & 0xFF);
        options[1] = char(record.Options >> 8);
        FFormulas.Add(options + record.Tokens);
        // The cell holds the place in FFormulas as decimal text, not the formula itself: the third
        // formula added gives "2". Entries must therefore keep their order in the list.
        cell->SetFormula(QByteArray::number(FFormulas.Count() - 1));
    }
}

TPtgParser &TXLSReader::PtgParser()
{
    // Made on first use and then kept, so the shared formulas ReadSharedFormula collects are in
    // the same parser that ReadDV passes on.
    if (!FPtgParser)
        FPtgParser = std::make_unique<TPtgParser>(FLinkTable);
    return *FPtgParser;
}

void TXLSReader::ReadSharedFormula()
{
    // Filed under the sheet's index, since a shared formula's cell positions are meaningful only
    // within its own sheet.
    PtgParser().SharedFormulas().AddSharedFormula(uint16_t(FCurrentSheetIndex), FBIFFRecord->Data().Bytes());
}

// ---------------------------------------------------------------------------
// Rows, columns, ranges

void TXLSReader::ReadRow()
{
    const auto record = readBody<TRowRecord>(FBIFFRecord->Data());
    TSheet *sheet = CurrentSheet();
    auto row = sheet->Rows()->GetRow(record.Row);
    // The record counts in twentieths of a point: 300 gives a height of 15.
    row->SetHeight(record.Height / 20.0);
    if (record.Has(TRowRecord::roZeroHeight))
        row->SetHidden(true);
    // Grouping adds one outline level per call, so a row at level 3 is grouped three times.
    for (int level = record.OutlineLevel(); level > 0; --level)
        sheet->GroupRows(record.Row, record.Row);
    if (!record.Has(TRowRecord::roCustomHeight))
        row->AutoFit();
    // The format number counts just when the record's flag says so, and it must lie within the
    // table.
    if (record.Has(TRowRecord::roHasFormat) && record.XF() < FWorkbook->XFTable()->Count())
        row->SetXFTableIndex(record.XF());
}

void TXLSReader::ReadColInfo()
{
    const auto record = readBody<TColInfoRecord>(FBIFFRecord->Data());
    const uint16_t first = record.FirstColumn;
    // Cutting the end to 255 keeps the loop within a sheet's columns and lets the casts to uint8_t
    // below keep their values. A range that starts beyond 255 is then empty and is dropped.
    const uint16_t last = std::min<uint16_t>(record.LastColumn, 255);
    if (first > last)
        return;
    TSheet *sheet = CurrentSheet();
    const bool formatKnown = record.XF < FWorkbook->XFTable()->Count();
    for (int32_t c = first; c <= last; ++c) {
        auto column = sheet->Columns()->GetColumn(c);
        column->SetWidth(WidthUnitsToChars(record.Width));
        if (record.Has(TColInfoRecord::ciHidden))
            column->SetHidden(true);
        if (formatKnown)
            column->SetXFTableIndex(record.XF);
    }
    for (int level = record.OutlineLevel(); level > 0; --level)
        sheet->GroupColumns(uint8_t(first), uint8_t(last));
}

void TXLSReader::ReadMergedCells()
{
    const auto record = readBody<TMergedCellsRecord>(FBIFFRecord->Data());
    TSheet *sheet = CurrentSheet();
    for (const TCellRangeAddress &merged : record.Ranges) {
        // Counted as the range holds it: a sheet's columns fit a byte, so a
        // column past them is cut to its low byte there.
        const int32_t columnFrom = uint8_t(merged.ColumnFrom), columnTo = uint8_t(merged.ColumnTo);
        // Rows 0 to 9 over columns 0 to 1 count as 20 cells. The count comes before the merge, so
        // a range that passes the limit is refused before any work is done on it.
        if (merged.RowTo >= merged.RowFrom && columnTo >= columnFrom)
            CountRangeCells(qint64(merged.RowTo - merged.RowFrom + 1) * qint64(columnTo - columnFrom + 1));
        TRange *range = sheet->Ranges()->Add();
        range->AddRect(merged.RowFrom, merged.RowTo, merged.ColumnFrom, merged.ColumnTo);
        range->MergeCells();
    }
}

void TXLSReader::ReadHLink()
{
    TCellHyperlinkType kind = hltAuto;
    uint16_t rowFrom = 0, rowTo = 0, columnFrom = 0, columnTo = 0;
    QString text;
    ParseHyperlinkRecord(FBIFFRecord->Data().Bytes(), kind, rowFrom, rowTo, columnFrom, columnTo, text);
    // Without a target text, or with its ends in the wrong order, the record makes no link and
    // counts for nothing.
    if (text.isEmpty() || rowTo < rowFrom || columnTo < columnFrom)
        return;
    CountRangeCells(qint64(rowTo - rowFrom + 1) * qint64(columnTo - columnFrom + 1));
    TCells *cells = CurrentSheet()->Cells();
    // The link is set on each cell of the range. The counters are wider than the 16-bit bounds, so
    // a range that reaches row 65535 still ends.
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
    const auto record = readBody<TSetupRecord>(FBIFFRecord->Data());
    TPageSetup *setup = CurrentSheet()->PageSetup();
    // The mask keeps the bits that hold the paper size and drops the others in the field.
    setup->PaperSize = TXLPaperSize(record.PaperSize & TSetupRecord::kPaperSizeMask);
    setup->Scale = record.Scale;
    // Without the flag the stored number is ignored, and 0xFFFF takes its place to say that no
    // start page is set.
    setup->StartPageNum = record.Has(TSetupRecord::suUsePageStart) ? record.PageStart : 0xFFFF;
    setup->FitPagesWidth = record.FitWidth;
    setup->FitPagesHeight = record.FitHeight;
    setup->PrintPagesOrder = record.Has(TSetupRecord::suLeftToRight) ? xlOverDown : xlDownOver;
    setup->Orientation = record.Has(TSetupRecord::suPortrait) ? xlPortrait : xlLandscape;
    setup->BlackAndWhite = record.Has(TSetupRecord::suBlackAndWhite);
    setup->Draft = record.Has(TSetupRecord::suDraft);
    setup->HeaderMargin = record.HeaderMargin;
    setup->FooterMargin = record.FooterMargin;
}

void TXLSReader::ReadWsBool()
{
    const auto record = readBody<TWsBoolRecord>(FBIFFRecord->Data());
    TPageSetup *setup = CurrentSheet()->PageSetup();
    // The record's flags are the opposite of the properties: sums below mean the group head is not
    // at the top, and fitting to pages means that the zoom scale is not used.
    setup->RowGroupAtTop = !record.Has(TWsBoolRecord::wbRowSumsBelow);
    setup->ColumnGroupAtLeft = !record.Has(TWsBoolRecord::wbColumnSumsRight);
    setup->Zoom = !record.Has(TWsBoolRecord::wbFitToPage);
}

void TXLSReader::ReadPageSetupSwitch(uint16_t AType)
{
    // Four kinds of record share one body, a single on/off value; the kind alone decides which
    // setting it is for.
    const bool on = readBody<TSwitchRecord>(FBIFFRecord->Data()).On;
    TPageSetup *setup = CurrentSheet()->PageSetup();
    switch (AType) {
    case rtPRINTHEADERS: setup->PrintRowColLabels = on; break;
    case rtPRINTGRIDLINES: setup->PrintGrid = on; break;
    case rtHCENTER: setup->CenterHorizontally = on; break;
    case rtVCENTER: setup->CenterVertically = on; break;
    default: break;
    }
}

void TXLSReader::ReadMargin(uint16_t AType)
{
    // The four margins share a body too, one floating-point number in inches, and are told apart
    // by the record kind.
    const double inches = readBody<TDoubleRecord>(FBIFFRecord->Data()).Value;
    TPageSetup *setup = CurrentSheet()->PageSetup();
    switch (AType) {
    case rtLEFTMARGIN: setup->LeftMargin = inches; break;
    case rtRIGHTMARGIN: setup->RightMargin = inches; break;
    case rtTOPMARGIN: setup->TopMargin = inches; break;
    case rtBOTTOMMARGIN: setup->BottomMargin = inches; break;
    default: break;
    }
}

void TXLSReader::ReadHeaderFooter(bool AHeader)
{
    const QString text = readBody<THeaderFooterRecord>(FBIFFRecord->Data()).Text;
    TPageSetup *setup = CurrentSheet()->PageSetup();
    QString part;
    // A section whose code is missing keeps the value it had. The centre section is stored in
    // HeaderText or FooterText, which have no side in their names.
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
    // The frozen state comes from WINDOW2, so that record has to be read before PANE. The split
    // then counts the columns and rows that stay in place.
    const auto record = readBody<TPaneRecord>(FBIFFRecord->Data());
    TSheet *sheet = CurrentSheet();
    sheet->WindowOptions.FreezePoint.Column = uint8_t(record.SplitX & 0xFF);
    sheet->WindowOptions.FreezePoint.Row = record.SplitY;
}

void TXLSReader::ReadScl()
{
    const auto record = readBody<TSclRecord>(FBIFFRecord->Data());
    // The zoom is a fraction: 3/4 gives 75, and 2/3 gives 66 because the division cuts off. A zero
    // denominator leaves the zoom as it was.
    if (record.Denominator != 0)
        CurrentSheet()->WindowOptions.ZoomPercent = uint16_t(uint32_t(record.Numerator) * 100 / record.Denominator);
}

void TXLSReader::ReadWindow2()
{
    const auto record = readBody<TWindow2Record>(FBIFFRecord->Data());
    TSheet *sheet = CurrentSheet();
    sheet->WindowOptions.DisplayGrids = record.Has(TWindow2Record::w2ShowGrid);
    sheet->WindowOptions.DisplayRowColHeaders = record.Has(TWindow2Record::w2ShowHeaders);
    sheet->WindowOptions.DisplayZero = record.Has(TWindow2Record::w2ShowZeros);
    sheet->WindowOptions.DisplayRightToLeft = record.Has(TWindow2Record::w2RightToLeft);
    sheet->WindowOptions.PageBreakPreview = record.Has(TWindow2Record::w2PageBreakPreview);
    sheet->SetSelected(record.Has(TWindow2Record::w2Selected));
    // Kept for the PANE record of this sheet; ReadBOF clears it when the next sheet starts.
    FPanesFrozen = record.Has(TWindow2Record::w2Frozen);
}

void TXLSReader::ReadPassword()
{
    const uint16_t hash = readBody<TPasswordRecord>(FBIFFRecord->Data()).Value;
    // The same record protects the workbook when it stands in the globals and a sheet when it
    // stands in a sheet's substream. In the globals there is no current sheet to give it to yet.
    if (!FGlobalSubstreamRead)
        FWorkbook->SetProtectPasswordHash(hash);
    else
        CurrentSheet()->SetProtectPasswordHash(hash);
}

void TXLSReader::ReadFeatHeadr()
{
    const auto record = readBody<TFeatHeadrRecord>(FBIFFRecord->Data());
    if (record.HasProtection)
        CurrentSheet()->SetProtectMode(uint16_t(record.Protection & 0xFFFF));
}

void TXLSReader::ReadDV()
{
    TPtgParser &parser = PtgParser();
    auto validation = std::make_unique<TCellValidation>();
    // The validation is filled before the sheet gets it. If parsing throws, the half-filled object
    // is freed and the sheet's list stays unchanged.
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
        // The drawing group can be spread over further MSODRAWINGGROUP and CONTINUE records, and
        // the pieces are joined before parsing. The record that ends the run is left unmarked, so
        // the main loop gets it.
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
    // A CONTINUE right after the object carries on the drawing data. Its kind is changed and it
    // stays unmarked, so FetchRecord hands it out again and Dispatch sends it to the MSODRAWING
    // step.
    if (FetchRecord() && FBIFFRecord->RecNum == rtCONTINUE)
        FBIFFRecord->RecNum = rtMSODRAWING;
}

void TXLSReader::ReadTxo()
{
    TEasyStream &body = FBIFFRecord->Data();
    FMSOData->AddTextObjectData(body, FCurrentSheetIndex, 0);
    // The body has just been handed to FMSOData, which may have moved its position, and the
    // character count is read from the start.
    body.SetPosition(0);
    const uint16_t characters = readBody<TTxoRecord>(body).CharCount;
    FBIFFRecordProcessed = true;
    // Without a CONTINUE there is no text; whatever record came instead is still unmarked and goes
    // to the main loop.
    if (!FetchRecord() || FBIFFRecord->RecNum != rtCONTINUE)
        return;
    // The text may go on over several CONTINUE records, each opening with
    // its own option byte: they are joined into one UTF-16 text first.
    QByteArray flagged;
    FBIFFRecord->Data().SetPosition(0);
    const bool wide = (FBIFFRecord->Data().NextByte() & soWideChars) != 0;
    if (!ReadContinuedChars(characters, wide, flagged))
        return;
    // The last CONTINUE of the text is finished with. Without the mark, the fetch below would hand
    // out that record again instead of the one that follows.
    FBIFFRecordProcessed = true;
    {
        TEasyStream text;
        // The text always goes on as a flag byte 1 and UTF-16 characters. An 8-bit "Hi", flagged
        // as 00 48 69, becomes 01 48 00 69 00.
        text.WriteByte(1);
        if (!flagged.isEmpty())
            text.WriteBytes(flagged[0] == '\x01' ? flagged.mid(1) : ExpandBytesToWideBytes(flagged.mid(1)));
        text.SetPosition(0);
        FMSOData->AddTextObjectData(text, FCurrentSheetIndex, 1);
    }
    if (!FetchRecord() || FBIFFRecord->RecNum != rtCONTINUE)
        return;
    // The CONTINUE after the characters is passed on as part 2; parts 0 and 1 were the body and
    // the text.
    FMSOData->AddTextObjectData(FBIFFRecord->Data(), FCurrentSheetIndex, 2);
    FBIFFRecordProcessed = true;
    // As in ReadObj, one more CONTINUE is drawing data and is handed back under the kind that the
    // drawing step takes.
    if (FetchRecord() && FBIFFRecord->RecNum == rtCONTINUE)
        FBIFFRecord->RecNum = rtMSODRAWING;
}

// ---------------------------------------------------------------------------

void InstallXLSReader()
{
    // Registers a factory instead of a reader: each call makes a new TXLSReader, so the counters,
    // caches and flags of one reading don't carry over into the next.
    RegisterXLSReader([](TXLSFile &AFile, const TProgressEvent &AOnProgress) -> std::unique_ptr<TXLSFileReader> {
        auto reader = std::make_unique<TXLSReader>(AFile);
        reader->SetOnProgress(AOnProgress);
        return reader;
    });
}

#pragma once
// TXLSReader: fills a TXLSFile's workbook from an Excel 97-2003 workbook, a
// compound document whose stream "Workbook" holds BIFF8 records.
//
// The records are read one at a time: the workbook globals first (sheets,
// fonts, cell formats, number formats, palette, names, shared strings,
// pictures), then one substream per sheet in the order of the sheet records
// (cells, rows, columns, merged ranges, page set-up, window options,
// protection, validations, hyperlinks, drawings). Files encrypted with the
// format's RC4 scheme are deciphered. After the last record, defined names
// become print areas, print titles and named ranges, formula tokens become
// formula texts and drawing shapes become pictures and cell comments.
//
// Text stored as 8-bit "compressed" characters is the low bytes of UTF-16
// units and is widened byte by byte; a cell text stays an 8-bit value only
// when it goes to the library code page and back unchanged.
//
// Dates of a workbook counting from 1904 are moved onto the 1900 count, so
// both give the same dates; a value below one is a time alone and is not
// moved.
//
// Reading ends with the end-of-file record of the last sheet's substream;
// bytes after it are not read. A stream that ends before it, or inside a
// record, is refused with XLSReaderErrorTruncated.
//
// What the reader makes is bounded by what the workbook stream's bytes can
// hold, before it is made:
// - A sheet is made when its substream begins (or a record asks for it),
//   not when the globals declare it, and its name is looked up only once the
//   globals end; a stream too short to hold a BOF and an EOF record for
//   every sheet declared so far (kXLSReaderLeastSheetBytes each) is refused
//   as truncated.
// - A DIMENSIONS record reserves room for no more cells than the rest of
//   the stream can hold (kXLSReaderLeastCellBytes each).
// - Merged ranges and hyperlinks touch every cell they cover; a file whose
//   merged ranges and hyperlinks together cover more than
//   kXLSReaderRangeCellsFloor + kXLSReaderRangeCellsPerByte cells for each
//   byte of its stream (at most kXLSReaderMaxRangeCells) is refused with
//   XLSReaderErrorTooManyCells. The writers of the format put a blank
//   record over each cell a merged range covers, so a sound file stays far
//   inside the bound.

#include "spreadsheet/Lists.h"
#include "spreadsheet/XLSFile.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TCellValue;

class TBIFFStream;
class TBIFFRecord;
class TCFile;
class TCFileStream;
class TCell;
class TMSOData;
class TPtgParser;
class TSheet;
class TWorkbook;
class TXLSLinkTable;

extern const char *const XLSReaderErrorTruncated;
extern const char *const XLSReaderErrorTooManyCells;

constexpr qint64 kXLSReaderMaxRangeCells = 4000000;
constexpr qint64 kXLSReaderRangeCellsFloor = 4096;
constexpr qint64 kXLSReaderRangeCellsPerByte = 1;
// The fewest bytes one cell takes in a stream: a MULBLANK gives two to each.
constexpr qint64 kXLSReaderLeastCellBytes = 2;
// The fewest bytes one sheet's substream takes: its BOF record (a header
// and the 16 bytes of a BIFF8 body) and its EOF record.
constexpr qint64 kXLSReaderLeastSheetBytes = 24;

class TXLSReader : public TXLSFileReader {
public:
    explicit TXLSReader(TXLSFile &AXLSFile);
    ~TXLSReader() override;
    TXLSReader(const TXLSReader &) = delete;
    TXLSReader &operator=(const TXLSReader &) = delete;

    const TProgressEvent &OnProgress() const { return FOnProgress; }
    void SetOnProgress(TProgressEvent Value) { FOnProgress = std::move(Value); }

    // Clears the file object's workbook, then reads. The document is closed
    // also when reading fails; the workbook then holds what was read.
    void ReadFromFile(const QString &AFileName, const QString &APassword, const TReaderOptions &AOptions) override;
    void ReadFromStream(QIODevice &AStream, const QString &APassword, const TReaderOptions &AOptions) override;

    // 8 for a compound document holding an element "Workbook" (any case),
    // 0 otherwise, also when the file cannot be opened.
    static uint8_t GetFileVersion(const QString &AFileName);
    // 0: not encrypted, or encrypted with the format's default password;
    // 10: RC4 with a password of its own; -1: another encryption. The
    // document's errors pass through; no "Workbook" raises EXLSError 2.
    static int32_t GetFileProtectionMethod(const QString &AFileName);

private:
    void Prepare(const QString &APassword, const TReaderOptions &AOptions);
    void ReadWorkbookStream();
    bool FetchRecord();
    // Marks the current record handled and fetches the next: true when it
    // is a CONTINUE (then handled too), false otherwise (left for the main
    // loop, or the end of the records).
    bool NextContinue();
    void Dispatch();
    // The reading of each record kind the reader takes in; null for one it
    // passes over.
    struct TRecordHandler;
    static const TRecordHandler *RecordHandler(uint16_t AType);
    // The current sheet, made (with the declared sheets before it) when it
    // is not yet.
    TSheet *CurrentSheet();
    // Makes the declared sheets up to AIndex that are not made yet.
    void MakeDeclaredSheets(int32_t AIndex);
    // Once the globals end: refuses a sheet name declared twice, and gives
    // the names to the link table's local document.
    void DeclareSheetNames();
    // The bytes of the workbook stream after the current record.
    qint64 StreamBytesLeft() const;
    void FormatCell(TCell &ACell, int32_t AXFIndex);
    // The kind of number format ("date", ...) of a format index in the table.
    const QByteArray &KindOfXF(int32_t AXFIndex);
    // A value read for a cell, filed with its format.
    // ATextSlot, when given, is the place the text was filed at on this
    // sheet (see TCells::FileReadValue).
    void StoreReadValue(int32_t ARow, int32_t ACol, const TCellValue &AValue, int32_t AXFIndex,
                        uint32_t *ATextSlot = nullptr);
    void CountRangeCells(qint64 ACells);

    void ReadBOF();
    void ReadEOF();
    void ReadBoundSheet();
    void ReadFilePass();
    void ReadFont();
    void ReadXF();
    void ReadFormat();
    void ReadSST();
    void ReadDimensions();
    void ReadLabelSST();
    void ReadLabel();
    void ReadRK();
    void ReadMulRK();
    void ReadNumber();
    void ReadBlank();
    void ReadMulBlank();
    void ReadBoolErr();
    void ReadFormula();
    void ReadString();
    void ReadSharedFormula();
    void ReadRow();
    void ReadColInfo();
    void ReadMergedCells();
    void ReadSetup();
    void ReadWsBool();
    // PRINTHEADERS, PRINTGRIDLINES, HCENTER, VCENTER.
    void ReadPageSetupSwitch(uint16_t AType);
    // LEFTMARGIN, RIGHTMARGIN, TOPMARGIN, BOTTOMMARGIN.
    void ReadMargin(uint16_t AType);
    void ReadHeaderFooter(bool AHeader);
    void ReadPane();
    void ReadScl();
    void ReadWindow2();
    void ReadPassword();
    void ReadFeatHeadr();
    void ReadDV();
    void ReadHLink();
    void ReadMSODrawingGroup();
    void ReadObj();
    void ReadTxo();

    // Characters of a string (shared string or string result), across
    // CONTINUE records, each of which starts with its own option byte.
    // False, AFlagged holding the characters read so far, when the records
    // end first or a record other than CONTINUE comes (left unhandled).
    bool ReadContinuedChars(int32_t ACount, bool AWide, QByteArray &AFlagged);
    // Bytes across CONTINUE records without option bytes.
    bool SkipContinuedBytes(qint64 ACount);
    bool ReadContinuedBytes(qint64 ACount, QByteArray &ABytes);
    QByteArray StringRunsToRichFormat(const QByteArray &ARuns, int32_t ATextLength, int32_t ABaseFont);
    TPtgParser &PtgParser();

    // Reader post-processing, after the last record.
    void PostProcess();
    void ApplyDefinedNames();
    void ApplyFormulas();
    void ApplyDrawings();

    TXLSFile *FXLSFile;
    TWorkbook *FWorkbook;
    std::unique_ptr<TCFile> FCFile;
    TProgressEvent FOnProgress;
    TReaderOptions FOptions;
    int32_t FBOFEOFCounter = 0;
    bool FGlobalSubstreamRead = false;
    int32_t FCurrentSheetIndex = 0;
    bool FBIFFRecordProcessed = true;
    uint8_t FBIFFRecordFetchCount = 0;
    bool FFontRecordsExist = false;
    bool FXFRecordsExist = false;
    int32_t FRow = -1;
    int32_t FColumn = -1;
    int32_t FXFIndex = -1;
    QString FPassword;
    int32_t FCacheXFIndex = -1;
    QByteArray FCacheBaseValueType;
    std::unique_ptr<TBIFFStream> FWorkbookStream;
    TBIFFRecord *FBIFFRecord = nullptr;
    TAnsiStringList FSST;
    // The formatting runs of each shared string (4 bytes each: position,
    // file font number); empty for a plain string.
    QList<QByteArray> FSSTRuns;
    // The cell value of each shared string once it was made, so that the
    // cells of one string share one text.
    std::vector<TCellValue> FSSTValues;
    std::vector<bool> FSSTValueMade;
    // Where each shared string's text was filed on FSSTSlotsSheet.
    std::vector<uint32_t> FSSTSlots;
    const TSheet *FSSTSlotsSheet = nullptr;
    std::unique_ptr<TPtgParser> FPtgParser;
    TAnsiStringList FFormulas;
    TXLSLinkTable *FLinkTable;
    std::unique_ptr<TMSOData> FMSOData;

    // 1 when the workbook counts its dates from 1904.
    bool FDate1904 = false;
    // The current sheet's window shows frozen panes.
    bool FPanesFrozen = false;
    // The last announced substream has ended: reading is complete.
    bool FStreamComplete = false;
    // The records ran out inside a handler.
    bool FRecordsEnded = false;
    qint64 FRangeCells = 0;
    // The sheets the globals declared, in order; the first
    // FWorkbook->Sheets()->Count() of them are made.
    struct TDeclaredSheet {
        QString Name;
        bool Visible = true;
    };
    std::vector<TDeclaredSheet> FDeclaredSheets;
};

// Registers TXLSReader as the reader of every TXLSFile.
void InstallXLSReader();

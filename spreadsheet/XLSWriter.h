#pragma once
// The workbook writer: a TXLSFile's workbook as an Excel 97-2003 file, a
// compound document with one stream "Workbook" of BIFF8 records, on disk or
// into a caller's stream, optionally RC4-encrypted.
//
// The records come in a fixed order with fixed values in the fields the
// model does not carry: the workbook globals (fonts, formats, cell formats,
// styles, palette, sheet list, link table, drawing group, shared strings),
// then one substream per sheet (page set-up, protection, columns, rows,
// cells, drawings, window, panes, merged ranges, hyperlinks, validations).
//
// A record body never passes the 8224 bytes BIFF8 allows: the shared
// strings, the drawing group, cached formula texts and EXTERNSHEET continue
// in CONTINUE records; a NAME, SUPBOOK or EXTERNNAME that would not fit
// raises EXLSError 14, any other oversized record EXLSError 1, before
// anything reaches the disk.
//
// A save on disk replaces an existing file only when every byte was
// written: a save that fails leaves the old file as it was.

#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSProtect.h"
#include "spreadsheet/XLSRecords.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TCFile;
class TCellValue;
class TCFileStream;
class THashedStringList;
class TMSOData;
class TSheet;
class TWorkbook;
class TXLSFormulaParser;
class TXLSLinkTable;

// The longest body of one BIFF8 record.
constexpr int32_t kMaxBIFFRecordBody = 8224;

class TXLSWriter : public TXLSFileWriter {
public:
    // Fills the workbook's link table with every sheet, defined name, print
    // area and print title, then compiles every formula and validation once
    // so that the names and references they use are in the table before any
    // link-table record is written. A formula that does not compile raises
    // its EXLSError here.
    explicit TXLSWriter(TXLSFile &AXLSFile);
    // The workbook's link table is left empty.
    ~TXLSWriter() override;
    TXLSWriter(const TXLSWriter &) = delete;
    TXLSWriter &operator=(const TXLSWriter &) = delete;

    // A protected workbook is encrypted with the format's default password.
    void SaveAs(const QString &AFileName) override;
    // An empty password: no encryption.
    void SaveAsProtected(const QString &AFileName, const QString &APassword) override;
    // Never encrypts a protected workbook of its own accord.
    void SaveToStream(QIODevice &AStream) override;
    void SaveToStreamProtected(QIODevice &AStream, const QString &APassword) override;

    const TProgressEvent &OnProgress() const { return FOnProgress; }
    void SetOnProgress(TProgressEvent Value) { FOnProgress = std::move(Value); }

private:
    // The records of stream "Workbook", not encrypted, zero-filled to a
    // multiple of 512 bytes.
    QByteArray BuildWorkbookStream(const QString &APassword);
    void PrepareLinkTable();
    void SaveIntoDocument(TCFile &ADocument, const QString &APassword);
    void WriteWorkbookStream();
    // Refuses what the file format cannot hold: a sheet name over 31
    // characters, with [ ] : * ? / \, beginning or ending with a single
    // quote, or equal but for case to an earlier sheet's name; a cell text
    // over 32767 characters; a number that is NaN or infinite (EXLSError 6
    // or 3, naming it).
    void CheckWritable() const;
    void BuildSharedStrings();
    // Room in the stream for what the workbook is expected to take.
    void ReserveStream();
    void PrepareDrawings();
    void WriteGlobals();
    // The steps of WriteGlobals, in their order.
    void WriteFileHeadRecords();
    void WriteBookProtection();
    void WriteBookWindow();
    void WriteFontRecords();
    void WriteFormatRecords();
    // Gives which of the workbook's XFs are style XFs.
    std::vector<bool> WriteXFRecords();
    void WriteStyleRecords(const std::vector<bool> &AStyleXF);
    void WriteBoundSheets();
    void WriteDrawingGroup();
    void WriteLinkTableRecords();
    void WriteSST();
    void WriteSheet(int32_t ASheetIndex);
    void WriteSheetPageSetup(TSheet &ASheet);
    void WriteSheetProtection(TSheet &ASheet);
    void WriteColumns(TSheet &ASheet);
    void WriteRows(TSheet &ASheet);
    void WriteCells(int32_t ASheetIndex, TSheet &ASheet);
    void WriteSheetWindow(TSheet &ASheet);
    void WriteMergedCells(TSheet &ASheet);
    void WriteHyperlinks(TSheet &ASheet);
    void WriteValidations(TSheet &ASheet);
    void WriteFormulaCell(uint16_t ARow, uint16_t ACol, uint16_t AXF, const QByteArray &AFormula,
                          const TCellValue &AValue);
    void AddPictures(int32_t ASheetIndex, TSheet &ASheet);
    void AddComments(int32_t ASheetIndex, TSheet &ASheet);
    void WriteSheetDrawing(int32_t ASheetIndex);
    // Appends the records of a record stream's bytes (up to its zero fill).
    void CopyRecords(const QByteArray &ARecords);
    // The records rewritten through the record stream, enciphered after FILEPASS.
    void WriteEncrypted(const QByteArray &APlain, TCFileStream &AOut) const;

    // Appends one record of the kind the body's type carries; a body past
    // kMaxBIFFRecordBody raises ATooLongCode.
    template <class TRecord> void WriteRecord(const TRecord &ARecord, uint8_t ATooLongCode = 1)
    {
        AppendRecord(TRecord::kRecordId, ARecord.Write(), ATooLongCode);
    }
    // A body cut into a first record and CONTINUE records.
    template <class TRecord>
    void WriteRecordWithContinues(const TRecord &ARecord, int32_t AFirstPiece, int32_t AFurtherPiece)
    {
        AppendPieces(TRecord::kRecordId, ARecord.Write(), AFirstPiece, AFurtherPiece);
    }
    // The record number comes from a body's type, or for a record copied
    // from a stream, from the stream.
    void AppendRecord(uint16_t AType, const QByteArray &ABody, uint8_t ATooLongCode = 1);
    void AppendPieces(uint16_t AType, const QByteArray &ABody, int32_t AFirstPiece, int32_t AFurtherPiece);
    void ReportProgress();

    TXLSFile *FXLSFile;
    TWorkbook *FWorkbook;
    TXLSLinkTable *FLinkTable;
    std::unique_ptr<TXLSFormulaParser> FFormulaParser;
    TProgressEvent FOnProgress;

    // The stream being built; its size is the offset of the next record.
    QByteArray FStream;
    QString FBIFF8EncryptionPassword;
    TMD5Digest FBIFF8EncryptionDigest;
    std::vector<std::vector<int32_t>> FSSTIndex;
    std::unique_ptr<THashedStringList> FSST;
    // The bytes of the shared strings' records, headers aside.
    qint64 FSSTBytes = 0;
    std::unique_ptr<TMSOData> FMSOData;
    std::vector<uint32_t> FSheetsOffsets;
    double FProgressRate = 0;
    double FProgressForOneCell = 0;
    int32_t FDefaultXFCount = 0;
};

// Makes TXLSFile save through TXLSWriter. Programs and tests that save
// workbooks call it once at start.
void InstallXLSWriter();

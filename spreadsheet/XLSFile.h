#pragma once
// TXLSFile: the object through which callers outside the library hold a
// workbook, open a workbook file or stream into it and save it.
//
// A new object holds one sheet, Sheet1. Opening and saving go through the
// workbook reader and writer, which live in units above this one and
// register themselves here (RegisterXLSReader, RegisterXLSWriter); until
// they have, opening and saving raise Exception "Reading Excel 97-2003
// workbooks is not available." or "Writing Excel 97-2003 workbooks is not
// available." and change nothing.
//
// The code page and the list separator are process-wide values of the
// library: writing either on any TXLSFile sets it for every workbook.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TWorkbook;
class TXLSFile;

using TProgressEvent = std::function<void(double ProgressRate)>;

struct TReaderOptions {
    bool ReadEmptyCells = true;
    bool ReadRowFormats = true;
    bool ReadColumnFormats = true;
    bool ReadFormulas = true;
    bool RaiseErrorOnReadUnknownFormula = false;
    bool ReadDrawings = true;
};

// The workbook reader as TXLSFile uses it: one object per open. It begins by
// clearing the file object's workbook.
class TXLSFileReader {
public:
    virtual ~TXLSFileReader() = default;
    // An empty password when the caller gave none.
    virtual void ReadFromFile(const QString &AFileName, const QString &APassword, const TReaderOptions &AOptions) = 0;
    virtual void ReadFromStream(QIODevice &AStream, const QString &APassword, const TReaderOptions &AOptions) = 0;
};

// The workbook writer as TXLSFile uses it: one object per save.
class TXLSFileWriter {
public:
    virtual ~TXLSFileWriter() = default;
    virtual void SaveAs(const QString &AFileName) = 0;
    virtual void SaveAsProtected(const QString &AFileName, const QString &APassword) = 0;
    virtual void SaveToStream(QIODevice &AStream) = 0;
    virtual void SaveToStreamProtected(QIODevice &AStream, const QString &APassword) = 0;
};

// Each makes the object for one open or save of AFile, reporting progress
// through AOnProgress (which may be empty).
using TXLSReaderFactory = std::function<std::unique_ptr<TXLSFileReader>(TXLSFile &AFile, const TProgressEvent &AOnProgress)>;
using TXLSWriterFactory = std::function<std::unique_ptr<TXLSFileWriter>(TXLSFile &AFile, const TProgressEvent &AOnProgress)>;
// An empty factory takes the registration back.
void RegisterXLSReader(TXLSReaderFactory AFactory);
void RegisterXLSWriter(TXLSWriterFactory AFactory);

class TXLSFile {
public:
    // One sheet, Sheet1, selected; the default reader options; CodePage the
    // system code page and ListSeparator the low byte of the run-time
    // settings' list separator, both set library-wide.
    TXLSFile();
    ~TXLSFile();
    TXLSFile(const TXLSFile &) = delete;
    TXLSFile &operator=(const TXLSFile &) = delete;

    TWorkbook *Workbook() const { return FWorkbook.get(); }
    const TProgressEvent &OnProgress() const { return FOnProgress; }
    void SetOnProgress(TProgressEvent Value) { FOnProgress = std::move(Value); }
    // True after a successful open; false after creation and Clear.
    bool DataFromFile() const { return FDataFromFile; }

    uint32_t CodePage() const { return FCodePage; }
    void SetCodePage(uint32_t Value);
    char ListSeparator() const { return FListSeparator; }
    void SetListSeparator(char Value);

    const TReaderOptions &ReaderOptions() const { return FReaderOptions; }
    bool ReadEmptyCells() const { return FReaderOptions.ReadEmptyCells; }
    void SetReadEmptyCells(bool Value) { FReaderOptions.ReadEmptyCells = Value; }
    bool ReadRowFormats() const { return FReaderOptions.ReadRowFormats; }
    void SetReadRowFormats(bool Value) { FReaderOptions.ReadRowFormats = Value; }
    bool ReadColumnFormats() const { return FReaderOptions.ReadColumnFormats; }
    void SetReadColumnFormats(bool Value) { FReaderOptions.ReadColumnFormats = Value; }
    bool ReadFormulas() const { return FReaderOptions.ReadFormulas; }
    void SetReadFormulas(bool Value) { FReaderOptions.ReadFormulas = Value; }
    bool RaiseErrorOnReadUnknownFormula() const { return FReaderOptions.RaiseErrorOnReadUnknownFormula; }
    void SetRaiseErrorOnReadUnknownFormula(bool Value) { FReaderOptions.RaiseErrorOnReadUnknownFormula = Value; }
    bool ReadDrawings() const { return FReaderOptions.ReadDrawings; }
    void SetReadDrawings(bool Value) { FReaderOptions.ReadDrawings = Value; }

    // The writer's errors pass through; the workbook is left as it was.
    void SaveAs(const QString &AFileName);
    // An empty password saves without one of its own (a protected workbook
    // is still written encrypted with the file format's default password).
    void SaveAsProtected(const QString &AFileName, const QString &APassword);
    void SaveToStream(QIODevice &AStream);
    void SaveToStreamProtected(QIODevice &AStream, const QString &APassword);

    // The reader's errors pass through; DataFromFile is set only when the
    // read succeeded, and the workbook holds what the reader built.
    void OpenFile(const QString &AFileName);
    void OpenProtectedFile(const QString &AFileName, const QString &APassword);
    void OpenStream(QIODevice &AStream);
    void OpenProtectedStream(QIODevice &AStream, const QString &APassword);

    // No sheet is left; DataFromFile false.
    void Clear();

private:
    std::unique_ptr<TXLSFileReader> NewReader();
    std::unique_ptr<TXLSFileWriter> NewWriter();

    std::unique_ptr<TWorkbook> FWorkbook;
    TProgressEvent FOnProgress;
    TReaderOptions FReaderOptions;
    bool FDataFromFile = false;
    uint32_t FCodePage = 0;
    char FListSeparator = ',';
};

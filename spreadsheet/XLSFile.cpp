/*
 * Ties one workbook to the reader and writer that load and save it. Those are made through two
 * process-wide factories, which have to be registered before the first open or save. The calls
 * without a password forward to the protected ones with an empty password, and each call creates
 * its own reader or writer, which is destroyed when the call ends, also by an exception.
 */
#include "spreadsheet/XLSFile.h"

#include "spreadsheet/XLSRects.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"
#include "outside/code_pages.h"
#include "outside/rtl_exceptions.h"
#include "outside/rtl_formatting.h"

namespace {

TXLSReaderFactory &readerFactory()
{
    // A local static is built on first use, so a registration made while another unit's globals
    // are being initialised still finds a constructed factory.
    static TXLSReaderFactory factory;
    return factory;
}

TXLSWriterFactory &writerFactory()
{
    static TXLSWriterFactory factory;
    return factory;
}

}  // namespace

void RegisterXLSReader(TXLSReaderFactory AFactory) { readerFactory() = std::move(AFactory); }

void RegisterXLSWriter(TXLSWriterFactory AFactory) { writerFactory() = std::move(AFactory); }

TXLSFile::TXLSFile() : FWorkbook(std::make_unique<TWorkbook>(1))
{
    // Both setters also write the process-wide values, so creating another TXLSFile replaces a
    // code page or separator set earlier through a different object.
    SetCodePage(GetACP());
    // Only the low byte fits a char: a semicolon, U+003B, is kept as it is, while a character
    // above U+00FF loses its high byte.
    SetListSeparator(char(FormatSettings().ListSeparator.unicode() & 0xFF));
}

// Defined here because the header only declares TWorkbook, and unique_ptr needs the complete type
// to delete it.
TXLSFile::~TXLSFile() = default;

void TXLSFile::SetCodePage(uint32_t Value)
{
    FCodePage = Value;
    SetXLSCodePage(Value);
}

void TXLSFile::SetListSeparator(char Value)
{
    FListSeparator = Value;
    SetXLSListSeparator(Value);
}

std::unique_ptr<TXLSFileReader> TXLSFile::NewReader()
{
    if (!readerFactory())
        throw Exception(QStringLiteral("Reading Excel 97-2003 workbooks is not available."));
    return readerFactory()(*this, FOnProgress);
}

std::unique_ptr<TXLSFileWriter> TXLSFile::NewWriter()
{
    if (!writerFactory())
        throw Exception(QStringLiteral("Writing Excel 97-2003 workbooks is not available."));
    return writerFactory()(*this, FOnProgress);
}

void TXLSFile::SaveAs(const QString &AFileName) { SaveAsProtected(AFileName, QString()); }

void TXLSFile::SaveAsProtected(const QString &AFileName, const QString &APassword)
{
    const std::unique_ptr<TXLSFileWriter> writer = NewWriter();
    if (APassword.isEmpty())
        writer->SaveAs(AFileName);
    else
        writer->SaveAsProtected(AFileName, APassword);
}

void TXLSFile::SaveToStream(QIODevice &AStream) { SaveToStreamProtected(AStream, QString()); }

void TXLSFile::SaveToStreamProtected(QIODevice &AStream, const QString &APassword)
{
    const std::unique_ptr<TXLSFileWriter> writer = NewWriter();
    if (APassword.isEmpty())
        writer->SaveToStream(AStream);
    else
        writer->SaveToStreamProtected(AStream, APassword);
}

void TXLSFile::OpenFile(const QString &AFileName) { OpenProtectedFile(AFileName, QString()); }

void TXLSFile::OpenProtectedFile(const QString &AFileName, const QString &APassword)
{
    const std::unique_ptr<TXLSFileReader> reader = NewReader();
    reader->ReadFromFile(AFileName, APassword, FReaderOptions);
    // Reached only when the read has returned; an exception leaves the function before the flag is
    // set.
    FDataFromFile = true;
}

void TXLSFile::OpenStream(QIODevice &AStream) { OpenProtectedStream(AStream, QString()); }

void TXLSFile::OpenProtectedStream(QIODevice &AStream, const QString &APassword)
{
    const std::unique_ptr<TXLSFileReader> reader = NewReader();
    reader->ReadFromStream(AStream, APassword, FReaderOptions);
    FDataFromFile = true;
}

void TXLSFile::Clear()
{
    FWorkbook->Clear();
    FDataFromFile = false;
}

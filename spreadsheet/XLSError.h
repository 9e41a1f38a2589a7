#pragma once
// The spreadsheet library's two exception classes. Each carries a small code
// and takes its message from a fixed table when it is created; the library
// never shows or logs a failure itself, the caller decides.

#include "outside/rtl_exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

enum TXLSErrorCode : uint8_t {
    EXLS_NOERROR = 0,
    EXLS_NOTENOUGHBUFFER = 1,
    EXLS_STREAMNOTFOUND = 2,
    EXLS_BADCELLVALUE = 3,
    EXLS_BADCELLPROPERTY = 4,
    EXLS_BADROWCOL = 5,
    EXLS_BADSHEETNAME = 6,
    EXLS_BADSHEETNAMELENGTH = 7,
    EXLS_BADFORMULA = 8,
    EXLS_BADFORMULAFUNCTION = 9,
    EXLS_FMLASTRINGTOOLONG = 10,
    EXLS_INVALIDNAME = 11,
    EXLS_NOSHEETS = 12,
    EXLS_UNKNOWNFORMULA = 13,
    EXLS_INVALIDLINKTABLE = 14,
    EXLS_INVALIDDRAWING = 15,
    EXLS_INVALIDHLINK = 16,
    EXLS_NOTAWORKBOOK = 17,
};

enum TCFileErrorCode : uint8_t {
    ECFILE_CREATE_DOCFILE = 0,
    ECFILE_CREATE_STREAM = 1,
    ECFILE_CREATE_STORAGE = 2,
    ECFILE_OPEN_DOCFILE = 3,
    ECFILE_OPEN_STREAM = 4,
    ECFILE_OPEN_STORAGE = 5,
    ECFILE_STREAM_SETPOSITION = 6,
    ECFILE_COMMIT_STORAGE = 7,
};

// The table text of a code; a code outside the table gives the empty text.
QString XLSErrorMessage(TXLSErrorCode ACode);
QString CFileErrorMessage(TCFileErrorCode ACode);

// Failures about workbook content, formulas, names, drawings and the
// workbook stream.
class EXLSError : public Exception {
public:
    // The message is the table text of the code.
    explicit EXLSError(TXLSErrorCode ACode);

    static EXLSError Create(TXLSErrorCode ACode) { return EXLSError(ACode); }
    // The table text with each "%s" filled, in order, from Args (the library
    // passes one string, with codes 2, 9 and 11). A "%s" without an argument
    // stays as it is.
    static EXLSError CreateFmt(TXLSErrorCode ACode, const QStringList &Args);
    // The table text, one blank, then AText (code 8 with the formula text).
    static EXLSError CreateWithText(TXLSErrorCode ACode, const QString &AText);
    // An 8-bit text is converted with the library code page first.
    static EXLSError CreateWithText(TXLSErrorCode ACode, const QByteArray &AText);

    TXLSErrorCode ErrorCode() const { return FErrorCode; }

private:
    EXLSError(TXLSErrorCode ACode, const QString &message);

    TXLSErrorCode FErrorCode;
};

// Failures of the compound-document layer.
class ECFileError : public Exception {
public:
    explicit ECFileError(TCFileErrorCode ACode);
    // The same code and text, with what was found wrong in a damaged
    // document (empty for a file that could not be opened at all).
    ECFileError(TCFileErrorCode ACode, const QString &ADamage);
    // The code's text followed by why the document's file could not be
    // saved, which names it.
    static ECFileError Saving(TCFileErrorCode ACode, const QString &AWhy);

    static ECFileError Create(TCFileErrorCode ACode) { return ECFileError(ACode); }

    TCFileErrorCode ErrorCode() const { return FErrorCode; }
    const QString &Damage() const { return FDamage; }

private:
    ECFileError(const QString &AMessage, TCFileErrorCode ACode);
    TCFileErrorCode FErrorCode;
    QString FDamage;
};

// The literal texts of the record reader's plain exceptions (class Exception).
extern const char *const XLSReaderErrorBadRecord;
extern const char *const XLSReaderErrorUnsupportedEncryption;
extern const char *const XLSReaderErrorStrongEncryption;
extern const char *const XLSReaderErrorBadPassword;

/*
 * Turns the library's failure codes into exceptions with readable messages. A code is looked up by
 * position in one of two text tables, and the text goes to the Exception base while the code stays
 * in the object for the caller to test. The factory functions extend the table text first, by
 * filling placeholders or by appending, and then pass the finished message to a private
 * constructor.
 */
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSText.h"

#include <iterator>

namespace {

// The code is the index, so the order here must match TXLSErrorCode: EXLS_BADFORMULA is 8 and
// picks "Invalid formula.". A text inserted in the middle would shift the message of every later
// code.
const char *const kXLSErrorTexts[] = {
    "",
    "Buffer size is too small.",
    "Stream not found: %s. File format is not Excel 97 or higher.",
    "Invalid cell value or type.",
    "Invalid cell property value.",
    "Invalid row or column number.",
    "Invalid or duplicated sheet name.",
    "Sheet name must have a length 1..255.",
    "Invalid formula.",
    "Invalid function in formula: %s.",
    "String constants in formula must have a length 0..255.",
    "Invalid range name: %s.",
    "There are no sheets in the workbook.",
    "Formula not recognized.",
    "Invalid data. Error in link table.",
    "Invalid data. Error in drawing stream.",
    "Invalid data. Error in hyperlink.",
    "not a valid workbook: %s",
};

const char *const kCFileErrorTexts[] = {
    "Can not create a file",
    "Can not create a stream",
    "Can not create a storage",
    "Can not open a file (probably it is already opened or does not exist)",
    "Can not open a stream",
    "Can not open a storage",
    "Can not set stream position",
    "Can not commit a storage",
};

}  // namespace

const char *const XLSReaderErrorBadRecord = "Error: BIFF record can not be processed";
const char *const XLSReaderErrorUnsupportedEncryption =
    "Error: data is protected, and this encryption type not supported.";
const char *const XLSReaderErrorStrongEncryption = "Error: strong encryption not supported.";
const char *const XLSReaderErrorBadPassword = "Error: file is protected, and password is invalid!";

QString XLSErrorMessage(TXLSErrorCode ACode)
{
    // An enum variable can hold a number outside its named values, so the bound is checked before
    // the array is indexed.
    if (ACode >= std::size(kXLSErrorTexts))
        return QString();
    return QString::fromLatin1(kXLSErrorTexts[ACode]);
}

QString CFileErrorMessage(TCFileErrorCode ACode)
{
    if (ACode >= std::size(kCFileErrorTexts))
        return QString();
    return QString::fromLatin1(kCFileErrorTexts[ACode]);
}

EXLSError::EXLSError(TXLSErrorCode ACode) : EXLSError(ACode, XLSErrorMessage(ACode)) {}

EXLSError::EXLSError(TXLSErrorCode ACode, const QString &message)
    : Exception(message), FErrorCode(ACode)
{
}

EXLSError EXLSError::CreateFmt(TXLSErrorCode ACode, const QStringList &Args)
{
    // Filled in one pass so that a "%s" inside an argument is never filled.
    const QString pattern = XLSErrorMessage(ACode);
    // With code 9 and the argument FOO, "%s" is found at 29, the 29 characters before it and FOO
    // are appended, and the search goes on from 31. The rest, a full stop, is added after the
    // loop, giving "Invalid function in formula: FOO."
    QString message;
    qsizetype next = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = pattern.indexOf(QLatin1String("%s"), from);
        if (at < 0 || next >= Args.size())
            break;
        message += QStringView(pattern).mid(from, at - from);
        message += Args[next++];
        from = at + 2;
    }
    message += QStringView(pattern).mid(from);
    return EXLSError(ACode, message);
}

EXLSError EXLSError::CreateWithText(TXLSErrorCode ACode, const QString &AText)
{
    return EXLSError(ACode, XLSErrorMessage(ACode) + QLatin1Char(' ') + AText);
}

EXLSError EXLSError::CreateWithText(TXLSErrorCode ACode, const QByteArray &AText)
{
    return CreateWithText(ACode, AnsiToWide(AText));
}

ECFileError::ECFileError(TCFileErrorCode ACode)
    : Exception(CFileErrorMessage(ACode)), FErrorCode(ACode)
{
}

// The damage text is held apart from the message, so showing the message alone does not reveal it.
ECFileError::ECFileError(TCFileErrorCode ACode, const QString &ADamage)
    : Exception(CFileErrorMessage(ACode)), FErrorCode(ACode), FDamage(ADamage)
{
}

// Takes a finished message. The parameters are in the reverse order of the public constructor with
// the damage text, which is what keeps the two overloads apart.
ECFileError::ECFileError(const QString &AMessage, TCFileErrorCode ACode) : Exception(AMessage), FErrorCode(ACode) {}

ECFileError ECFileError::Saving(TCFileErrorCode ACode, const QString &AWhy)
{
    return ECFileError(CFileErrorMessage(ACode) + QStringLiteral(": ") + AWhy, ACode);
}

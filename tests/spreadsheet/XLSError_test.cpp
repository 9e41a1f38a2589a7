#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSText.h"

#include <gtest/gtest.h>

TEST(XLSError, EveryCodeCarriesItsTableText)
{
    const char *texts[] = {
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
    for (int code = 0; code <= 17; ++code) {
        const EXLSError e(static_cast<TXLSErrorCode>(code));
        EXPECT_EQ(e.ErrorCode(), code);
        EXPECT_EQ(e.Message(), QString::fromLatin1(texts[code])) << code;
        EXPECT_STREQ(e.what(), texts[code]);
    }
}

TEST(XLSError, NoErrorHasAnEmptyMessage)
{
    const EXLSError e = EXLSError::Create(EXLS_NOERROR);
    EXPECT_EQ(e.ErrorCode(), EXLS_NOERROR);
    EXPECT_TRUE(e.Message().isEmpty());
}

TEST(XLSError, CreateFmtFillsThePlaceholder)
{
    EXPECT_EQ(EXLSError::CreateFmt(EXLS_STREAMNOTFOUND, {QStringLiteral("Workbook")}).Message(),
              QStringLiteral("Stream not found: Workbook. File format is not Excel 97 or higher."));
    const EXLSError fn = EXLSError::CreateFmt(EXLS_BADFORMULAFUNCTION, {QStringLiteral("FOO")});
    EXPECT_EQ(fn.Message(), QStringLiteral("Invalid function in formula: FOO."));
    EXPECT_EQ(fn.ErrorCode(), EXLS_BADFORMULAFUNCTION);
    // An argument holding "%s" is taken as it is, and a missing argument
    // leaves the placeholder.
    EXPECT_EQ(EXLSError::CreateFmt(EXLS_INVALIDNAME, {QStringLiteral("a%sb")}).Message(),
              QStringLiteral("Invalid range name: a%sb."));
    EXPECT_EQ(EXLSError::CreateFmt(EXLS_INVALIDNAME, {}).Message(), QStringLiteral("Invalid range name: %s."));
}

TEST(XLSError, CreateWithTextAppendsAfterOneBlank)
{
    const EXLSError e = EXLSError::CreateWithText(EXLS_BADFORMULA, QStringLiteral("=SUM(A1"));
    EXPECT_EQ(e.Message(), QStringLiteral("Invalid formula. =SUM(A1"));
    EXPECT_EQ(e.ErrorCode(), EXLS_BADFORMULA);
    EXPECT_EQ(EXLSError::CreateWithText(EXLS_BADFORMULA, QString()).Message(), QStringLiteral("Invalid formula. "));
    // 8-bit formula texts are read in the library code page.
    const uint32_t old = XLSCodePage();
    SetXLSCodePage(1252);
    EXPECT_EQ(EXLSError::CreateWithText(EXLS_BADFORMULA, QByteArray("=\x80")).Message(),
              QStringLiteral("Invalid formula. =") + QChar(0x20AC));
    SetXLSCodePage(old);
}

TEST(XLSError, CFileCodesMatchTheirRows)
{
    const char *texts[] = {
        "Can not create a file",
        "Can not create a stream",
        "Can not create a storage",
        "Can not open a file (probably it is already opened or does not exist)",
        "Can not open a stream",
        "Can not open a storage",
        "Can not set stream position",
        "Can not commit a storage",
    };
    for (int code = 0; code <= 7; ++code) {
        const ECFileError e(static_cast<TCFileErrorCode>(code));
        EXPECT_EQ(e.ErrorCode(), code);
        EXPECT_EQ(e.Message(), QString::fromLatin1(texts[code])) << code;
    }
}

TEST(XLSError, CaughtAsTheGeneralException)
{
    try {
        throw ECFileError::Create(ECFILE_STREAM_SETPOSITION);
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can not set stream position"));
    }
    try {
        throw Exception(QString::fromLatin1(XLSReaderErrorBadPassword));
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Error: file is protected, and password is invalid!");
    }
}

TEST(RtlExceptions, RuntimeTexts)
{
    EXPECT_EQ(EListError(7).Message(), QStringLiteral("List index out of bounds (7)"));
    EXPECT_EQ(EConvertError::InvalidInteger(QStringLiteral("x")).Message(),
              QStringLiteral("'x' is not a valid integer value"));
    EXPECT_EQ(ERangeError().Message(), QStringLiteral("Range check error"));
}

/*
 * Pins the numbers and exact texts of the library's exceptions. Two tables take EXLSError and
 * ECFileError through the listed codes, building each exception the way its arguments call for and
 * comparing number and message. The other tests take the factory methods singly, catch exceptions
 * through their base classes and fix the wording of the run-time errors. There is no fixture, so
 * the one test that changes the process-wide code page puts it back itself.
 */
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSText.h"

#include <gtest/gtest.h>

// Each failure of the library as a user reads it: the code's number (the
// one a report names), how the library raises it and the whole message,
// the text the library fills in included.
TEST(XLSError, EveryFailureReadsAsTheUserMeetsIt)
{
    // The number stands beside the enumerator on purpose: inserting or reordering enumerators
    // would still compile, but it would fail here.
    struct Case {
        TXLSErrorCode code;
        int number;
        QStringList filled;  // what the library fills into the message; none for a plain one
        const char *message;
    };
    // The message is the finished text, so a filled-in string stands in a row twice: "Workbook" is
    // both in filled and inside the message of code 2. Change both together.
    const Case cases[] = {
        {EXLS_NOTENOUGHBUFFER, 1, {}, "Buffer size is too small."},
        {EXLS_STREAMNOTFOUND, 2, {QStringLiteral("Workbook")},
         "Stream not found: Workbook. File format is not Excel 97 or higher."},
        {EXLS_BADCELLVALUE, 3, {}, "Invalid cell value or type."},
        {EXLS_BADCELLPROPERTY, 4, {}, "Invalid cell property value."},
        {EXLS_BADROWCOL, 5, {}, "Invalid row or column number."},
        {EXLS_BADSHEETNAME, 6, {}, "Invalid or duplicated sheet name."},
        {EXLS_BADSHEETNAMELENGTH, 7, {}, "Sheet name must have a length 1..255."},
        {EXLS_BADFORMULA, 8, {}, "Invalid formula."},
        {EXLS_BADFORMULAFUNCTION, 9, {QStringLiteral("FOO")}, "Invalid function in formula: FOO."},
        {EXLS_FMLASTRINGTOOLONG, 10, {}, "String constants in formula must have a length 0..255."},
        {EXLS_INVALIDNAME, 11, {QStringLiteral("1st")}, "Invalid range name: 1st."},
        {EXLS_NOSHEETS, 12, {}, "There are no sheets in the workbook."},
        {EXLS_UNKNOWNFORMULA, 13, {}, "Formula not recognized."},
        {EXLS_INVALIDLINKTABLE, 14, {}, "Invalid data. Error in link table."},
        {EXLS_INVALIDDRAWING, 15, {}, "Invalid data. Error in drawing stream."},
        {EXLS_INVALIDHLINK, 16, {}, "Invalid data. Error in hyperlink."},
        {EXLS_NOTAWORKBOOK, 17, {QStringLiteral("the directory chain is damaged")},
         "not a valid workbook: the directory chain is damaged"},
    };
    for (const Case &c : cases) {
        // Names the row in a failure, since the rows share the expectations below.
        SCOPED_TRACE(c.message);
        // An empty list picks the plain constructor, which leaves the template as it is. Otherwise
        // CreateFmt puts the strings in: code 9 with "FOO" gives "Invalid function in formula:
        // FOO."
        const EXLSError e = c.filled.isEmpty() ? EXLSError(c.code) : EXLSError::CreateFmt(c.code, c.filled);
        EXPECT_EQ(int(e.ErrorCode()), c.number);
        EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        // Both sides are C strings here, so EXPECT_STREQ is needed to compare the characters;
        // EXPECT_EQ would compare the pointers.
        EXPECT_STREQ(e.what(), c.message);
    }
    // A code past the last has no text.
    EXPECT_TRUE(XLSErrorMessage(static_cast<TXLSErrorCode>(EXLS_NOTAWORKBOOK + 1)).isEmpty());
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
    // Kept in a variable because the code is checked as well as the text: filling the message must
    // not lose the code.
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
    // The template keeps its own full stop and the text follows it after a blank, with nothing
    // closing the sentence.
    const EXLSError e = EXLSError::CreateWithText(EXLS_BADFORMULA, QStringLiteral("=SUM(A1"));
    EXPECT_EQ(e.Message(), QStringLiteral("Invalid formula. =SUM(A1"));
    EXPECT_EQ(e.ErrorCode(), EXLS_BADFORMULA);
    // The blank is added even when there is nothing to append, so a null text leaves the message
    // with a blank at its end.
    EXPECT_EQ(EXLSError::CreateWithText(EXLS_BADFORMULA, QString()).Message(), QStringLiteral("Invalid formula. "));
    // 8-bit formula texts are read in the library code page.
    const uint32_t old = XLSCodePage();
    // Set explicitly so that the result does not depend on the machine: in code page 1252 the byte
    // 0x80 is the euro sign, U+20AC.
    SetXLSCodePage(1252);
    EXPECT_EQ(EXLSError::CreateWithText(EXLS_BADFORMULA, QByteArray("=\x80")).Message(),
              QStringLiteral("Invalid formula. =") + QChar(0x20AC));
    // Still reached when the expectation above fails, as EXPECT_EQ does not leave the function.
    // Without it later tests would run under 1252.
    SetXLSCodePage(old);
}

// The compound-document failures as a user reads them, with the code's
// number; what was found damaged travels beside the message, not in it.
TEST(XLSError, EveryCompoundDocumentFailureReadsAsTheUserMeetsIt)
{
    // These codes count from 0, so 0 is a real failure here and cannot be used to mean "no error",
    // unlike in the EXLS codes, whose failures start at 1.
    const struct {
        TCFileErrorCode code;
        int number;
        const char *message;
    } cases[] = {
        {ECFILE_CREATE_DOCFILE, 0, "Can not create a file"},
        {ECFILE_CREATE_STREAM, 1, "Can not create a stream"},
        {ECFILE_CREATE_STORAGE, 2, "Can not create a storage"},
        {ECFILE_OPEN_DOCFILE, 3, "Can not open a file (probably it is already opened or does not exist)"},
        {ECFILE_OPEN_STREAM, 4, "Can not open a stream"},
        {ECFILE_OPEN_STORAGE, 5, "Can not open a storage"},
        {ECFILE_STREAM_SETPOSITION, 6, "Can not set stream position"},
        {ECFILE_COMMIT_STORAGE, 7, "Can not commit a storage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const ECFileError plain(c.code);
        EXPECT_EQ(int(plain.ErrorCode()), c.number);
        EXPECT_EQ(plain.Message(), QString::fromLatin1(c.message));
        // The same code with a damage text: the message must equal that of the plain exception,
        // and the text comes back through Damage() alone.
        const ECFileError damaged(c.code, QStringLiteral("the mini stream is damaged"));
        EXPECT_EQ(damaged.Message(), QString::fromLatin1(c.message));
        EXPECT_EQ(damaged.Damage(), QStringLiteral("the mini stream is damaged"));
    }
    EXPECT_TRUE(CFileErrorMessage(static_cast<TCFileErrorCode>(ECFILE_COMMIT_STORAGE + 1)).isEmpty());
}

TEST(XLSError, CaughtAsTheGeneralException)
{
    // The first throw is caught as Exception, which gives the QString message, the second as
    // std::exception, which offers what(). Catching by reference keeps the thrown object whole
    // instead of slicing it to the base.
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
    // The offending index goes into the text in parentheses, and the text that could not be
    // converted goes in single quotes. ERangeError built without an argument supplies its own
    // wording.
    EXPECT_EQ(EListError(7).Message(), QStringLiteral("List index out of bounds (7)"));
    EXPECT_EQ(EConvertError::InvalidInteger(QStringLiteral("x")).Message(),
              QStringLiteral("'x' is not a valid integer value"));
    EXPECT_EQ(ERangeError().Message(), QStringLiteral("Range check error"));
}

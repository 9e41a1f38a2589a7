/*
 * Compiles formula text into token bytes and turns tokens back into text. Tokens are in postfix
 * order, so 1+2*3 becomes 1, 2, 3, multiply, add. The compiler and the reader share one
 * TXLSLinkTable: compiling a sheet reference or an unlisted function adds entries to it, and the
 * tokens hold just their indexes, so they must be read against the same table. Text that does not
 * compile raises EXLSError, while the reader returns -1 for tokens it cannot read and raises for
 * an index that leads nowhere.
 */
#include "spreadsheet/XLSFormula.h"
#include "spreadsheet/PtgParser.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSLinkTable.h"
#include "spreadsheet/XLSRects.h"
#include "testsupport.h"

#include "XLSWriterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a number token, 0x1F and the eight bytes of the double. memcpy takes them in the
// machine's own order, which is low byte first only on a little-endian host.
QByteArray num(double value)
{
    QByteArray bytes(1, char(0x1F));
    char raw[8];
    std::memcpy(raw, &value, 8);
    return bytes + QByteArray(raw, 8);
}

using xlswritertest::word;

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Builds a call that carries its argument count. The count comes before the two-byte function
// code, so call(1, 4) is 42 01 04 00.
QByteArray call(int count, int code) { return bytes({0x42, count}) + word(uint16_t(code)); }

class FormulaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list separator is shared by the whole process, so it is saved here, set to the comma
        // that the test texts use, and put back in TearDown.
        savedSeparator_ = XLSListSeparator();
        SetXLSListSeparator(',');
        for (const char *sheet : {"Sheet1", "Sheet2", "Sheet3"})
            links.LocalDocument()->AddSheetName(QString::fromLatin1(sheet));
    }
    void TearDown() override { SetXLSListSeparator(savedSeparator_); }

    QByteArray compile(const QByteArray &text) { return compiler.Parse(text); }
    // The text read back from tokens, or "<error>".
    QByteArray read(const QByteArray &tokens, uint16_t row = 0, uint8_t column = 0, uint16_t options = 0)
    {
        return reader.Parse(0, row, column, options, tokens) == 0 ? reader.Expression() : QByteArray("<error>");
    }
    // Returns -1 when the text compiles. Exceptions of other types are not caught and fail the
    // test.
    int compileError(const QByteArray &text)
    {
        try {
            compiler.Parse(text);
        } catch (const EXLSError &e) {
            return e.ErrorCode();
        }
        return -1;
    }

    // Declared first so that it is built before the two parsers take its address and is destroyed
    // after them. Each test gets a new fixture, so link entries are numbered from 0 again.
    TXLSLinkTable links;
    TXLSFormulaParser compiler{&links};
    TPtgParser reader{&links};

private:
    char savedSeparator_ = ',';
};

}  // namespace

TEST_F(FormulaTest, CompiledTokens)
{
    // Division binds tighter than multiplication here: 8*2/2 becomes 8, 2, 2, divide, multiply,
    // which is 8*(2/2). Parentheses leave a 0x15 after their contents, which lets the reader put
    // them back. A cell is 0x44 where a value is wanted, while the area given to SUM is 0x25. 0xC0
    // marks row and column as relative; $B$3 has 0x00 there.
    const struct {
        QByteArray text;
        QByteArray tokens;
    } cases[] = {
        {"=1+2*3", num(1) + num(2) + num(3) + bytes({0x05, 0x03})},
        {"8/2*2", num(8) + num(2) + bytes({0x06}) + num(2) + bytes({0x05})},
        {"8*2/2", num(8) + num(2) + num(2) + bytes({0x06, 0x05})},
        {"(1+2)*3", num(1) + num(2) + bytes({0x03, 0x15}) + num(3) + bytes({0x05})},
        {"SUM(A1:B2)", bytes({0x25}) + word(0) + word(1) + bytes({0, 0xC0, 1, 0xC0}) + call(1, 4)},
        {"NOW()", call(0, 74)},
        {"IF(A1,,2)", bytes({0x44}) + word(0) + bytes({0, 0xC0, 0x16}) + num(2) + call(3, 1)},
        {"-A1", bytes({0x44}) + word(0) + bytes({0, 0xC0, 0x13})},
        {"2*-3", num(2) + num(3) + bytes({0x13, 0x05})},
        {"1--2", num(1) + num(2) + bytes({0x13, 0x04})},
        {"1E-6", num(1e-6)},
        {"2.5e+3-1", num(2500) + num(1) + bytes({0x04})},
        {"$B$3", bytes({0x44}) + word(2) + bytes({1, 0x00})},
        {"TRUE", bytes({0x1D, 1})},
        {"\"a\"\"b\"", bytes({0x17, 3, 1, 'a', 0, '"', 0, 'b', 0})},
        {"A1<>B1", bytes({0x44, 0, 0, 0, 0xC0, 0x44, 0, 0, 1, 0xC0, 0x0E})},
        {"\"x\"&\"y\"", bytes({0x17, 1, 1, 'x', 0, 0x17, 1, 1, 'y', 0, 0x08})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compile(c.text).toHex(' '), c.tokens.toHex(' ')) << c.text.toStdString();
    // Blank text and a lone equals sign are not errors; they compile to no tokens.
    EXPECT_TRUE(compile("  ").isEmpty());
    EXPECT_TRUE(compile("=").isEmpty());
}

TEST_F(FormulaTest, RangeOperatorIsWrappedAsAMemoryFunction)
{
    // The word after 0x29 is the byte length of the wrapped tokens: area 9, number 9, INDEX call
    // 4, A7 5 and range operator 1 make 28. The SUM call stays outside it. INDEX is 0x22 here, not
    // 0x42, because the range operator needs a reference from it.
    const QByteArray tokens = compile("SUM(INDEX(A1:A5,2):A7)");
    const QByteArray area = bytes({0x25}) + word(0) + word(4) + bytes({0, 0xC0, 0, 0xC0});
    const QByteArray index = bytes({0x22, 2}) + word(29);
    const QByteArray a7 = bytes({0x24}) + word(6) + bytes({0, 0xC0});
    EXPECT_EQ(tokens.toHex(' '),
              (bytes({0x29}) + word(28) + area + num(2) + index + a7 + bytes({0x11}) + call(1, 4)).toHex(' '));
}

TEST_F(FormulaTest, UserDefinedCallsAndSharedReferences)
{
    // The function's name goes first as a token of its own and counts as an argument, so MYFUNC(1)
    // calls code 255 with two arguments. In the name token the link entry counts from 0 and the
    // name from 1.
    const QByteArray udf = compile("MYFUNC(1)");
    // The add-in document holds the name; its entry is (add-in, FFFE, FFFE).
    const QByteArray name = bytes({0x39}) + word(0) + word(1) + word(0);
    EXPECT_EQ(udf.toHex(' '), (name + num(1) + call(2, 255)).toHex(' '));
    ASSERT_EQ(links.DocumentsCount(), 2);
    EXPECT_TRUE(links.GetDocument(1)->IsAddin());
    EXPECT_EQ(links.GetItem(0).FirstSheet, 0xFFFE);
    EXPECT_EQ(read(udf), QByteArray("MYFUNC(1)"));

    // Relative parts are stored as offsets from the base cell, here row 5, column 0, both counted
    // from zero. A7 is row 6, so its offset is 1; the absolute $A$7 below keeps row 6 and the
    // ordinary token.
    EXPECT_EQ(compiler.ParseForSharedFormula("A7", 5, 0).toHex(' '),
              (bytes({0x4C}) + word(1) + bytes({0, 0xC0})).toHex(' '));
    EXPECT_EQ(compiler.ParseForSharedFormula("$A$7", 5, 0).toHex(' '),
              (bytes({0x44}) + word(6) + bytes({0, 0})).toHex(' '));
    // B1 lies five rows above and two columns left of the base (5, 3), so the offsets wrap to
    // 0xFFFB and 0xFE.
    EXPECT_EQ(compiler.ParseForSharedFormula("B1", 5, 3).toHex(' '),
              (bytes({0x4C}) + word(0xFFFB) + bytes({0xFE, 0xC0})).toHex(' '));
}

TEST_F(FormulaTest, StringConstantLimit)
{
    // The token, length and flag bytes are followed by two bytes for each character. The length
    // has one byte, so 255 is the most it can hold.
    EXPECT_EQ(compile("\"" + QByteArray(255, 's') + "\"").size(), 3 + 255 * 2);
    const QByteArray tooLong = "\"" + QByteArray(256, 's') + "\"";
    try {
        compile(tooLong);
        ADD_FAILURE() << "no error";
    } catch (const EXLSError &e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_BADFORMULA);
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid formula. ") + QString::fromLatin1(tooLong));
    }
}

TEST_F(FormulaTest, TextThatIsNoFormulaFails)
{
    // These texts mark the edges of the grammar: there is no power or percent operator, and A70000
    // and IW1 lie outside the grid of 65536 rows and 256 columns. An empty argument is accepted
    // inside IF(A1,,2) but not at the front of SUM(,1).
    for (const char *text : {"2^3", "A70000", "IW1", "$5", "Shet1!A1", "'Sheet1':'Sheet3'!A1", "1+", "*2", "SUM(1",
                             "1)", "SUM(,1)", "50%", "FOO BAR", "Sheet1!", "\"open"})
        EXPECT_EQ(compileError(text), EXLS_BADFORMULA) << text;
    // Nothing was added for the refused names.
    EXPECT_EQ(links.DocumentsCount(), 1);
}

TEST_F(FormulaTest, DeepNestingCompilesWithoutRecursion)
{
    // Each pair of parentheses adds one 0x15 byte to the nine of the number, hence 20009. A parser
    // that called itself for each level would use up stack in step with the input.
    const QByteArray deep = QByteArray(20000, '(') + "1" + QByteArray(20000, ')');
    const QByteArray tokens = compile(deep);
    EXPECT_EQ(tokens.size(), 9 + 20000);
    EXPECT_EQ(compileError(QByteArray(20000, '(') + "1"), EXLS_BADFORMULA);
}

TEST_F(FormulaTest, TokensReadBack)
{
    // Calls with 0x41 or 0x21 carry no count, so the reader must know it from the function: two
    // for ROUNDUP, none for NOW. 0x19 0x10 reads as a SUM of one argument, and 0x19 0x40 adds no
    // text. A string with flag 0 has one byte per character, and a quote inside it is doubled in
    // the text.
    const struct {
        QByteArray tokens;
        QByteArray text;
    } cases[] = {
        {num(1) + num(2) + bytes({0x03}), "1+2"},
        {bytes({0x24}) + word(0) + bytes({0, 0xC0}), "A1"},
        {bytes({0x24}) + word(0) + bytes({0, 0x00}), "$A$1"},
        {bytes({0x25}) + word(0) + word(3) + bytes({1, 0xC0, 2, 0xC0}), "B1:C4"},
        {num(1) + num(2) + bytes({0x03, 0x15}), "(1+2)"},
        {call(0, 74), "NOW()"},
        {bytes({0x41}) + word(74), "NOW()"},
        {bytes({0x25}) + word(0) + word(2) + bytes({0, 0xC0, 0, 0xC0, 0x19, 0x10, 0, 0}), "SUM(A1:A3)"},
        {bytes({0x44}) + word(0) + bytes({0, 0xC0, 0x13}), "-A1"},
        {num(1.5) + num(2) + bytes({0x41}) + word(212), "ROUNDUP(1.5,2)"},
        {num(2) + num(2) + bytes({0x21}) + word(288), "CEILING(2,2)"},
        {bytes({0x17, 3, 1, 'a', 0, 'b', 0, 'c', 0}), "\"abc\""},
        {bytes({0x17, 3, 0, 'a', '"', 'c'}), "\"a\"\"c\""},
        {bytes({0x17, 0, 1}), "\"\""},
        {bytes({0x1E, 7, 0, 0x1D, 1, 0x0B}), "7=TRUE"},
        {bytes({0x44}) + word(0) + bytes({0, 0xC0, 0x16}) + num(2) + call(3, 1), "IF(A1,,2)"},
        {bytes({0x19, 0x40, 1, 0}) + num(3), "3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read(c.tokens), c.text) << c.tokens.toHex(' ').toStdString();
}

TEST_F(FormulaTest, UnreadableTokensGiveMinusOne)
{
    const QByteArray cases[] = {
        bytes({0x41}) + word(4),                            // SUM has no fixed count
        num(2) + num(3) + bytes({0x07}),                    // power
        num(2) + bytes({0x14}),                             // percent
        bytes({0x1C, 0x07}),                                // error constant
        bytes({0x42, 1}) + word(9999),                      // unknown function
        bytes({0x42, 3}) + word(4),                         // more arguments than the stack holds
        bytes({0x03}),                                      // operator without operands
        bytes({0x24, 0, 0}),                                // cut short
        bytes({0x1F, 0, 0, 0}),                             // cut short
        bytes({0x17, 5, 1, 'a', 0}),                        // string cut short
        bytes({0x19, 0x04, 2, 0}),                          // CHOOSE jump table
        QByteArray(),
    };
    for (const QByteArray &tokens : cases) {
        EXPECT_EQ(reader.Parse(0, 0, 0, 0, tokens), -1) << tokens.toHex(' ').toStdString();
        // Some cases push operands before the token that fails, so this makes sure no partial text
        // is left behind.
        EXPECT_TRUE(reader.Expression().isEmpty());
    }
    // Here the tokens are complete but point at entries that do not exist, such as link entry 9.
    // That raises instead of returning -1, so a caller has to handle both.
    EXPECT_THROW(reader.Parse(0, 0, 0, 0, bytes({0x23, 0, 0, 0, 0})), EXLSError);
    EXPECT_THROW(reader.Parse(0, 0, 0, 0, bytes({0x3A, 9, 0, 0, 0, 0, 0})), EXLSError);
}

TEST_F(FormulaTest, SharedFormulaCellReadsRelativeToItsCell)
{
    // Rows 10 to 12, columns 2 to 2 and four more bytes form a ten-byte header before the tokens,
    // so the nine-byte body below cannot hold even that.
    reader.SharedFormulas().AddSharedFormula(0, word(10) + word(12) + bytes({2, 2}) + QByteArray(4, '\0') +
                                                    bytes({0x4C}) + word(1) + bytes({0, 0xC0}));
    reader.SharedFormulas().AddSharedFormula(0, QByteArray(9, '\0'));  // too short: ignored
    EXPECT_EQ(reader.SharedFormulas().Count(), 1);
    // The token's own fields are zero. The cell (10, 2) lies in the shared range, and the stored
    // offsets of one row and no columns lead to (11, 2), which is C12.
    EXPECT_EQ(read(bytes({0x01, 0, 0, 0, 0}), 10, 2, 0x08), QByteArray("C12"));
    // 0xFFFF and 0xFF are both -1, so from (10, 2) the reference lands on (9, 1), which is B10.
    EXPECT_EQ(read(bytes({0x4C}) + word(0xFFFF) + bytes({0xFF, 0xC0}), 10, 2), QByteArray("B10"));
}

TEST_F(FormulaTest, EveryCompiledFormulaReadsBackTheSame)
{
    // Only texts already in the reader's spelling can match, so sheet names are quoted and there
    // is no leading equals sign.
    for (const char *text :
         {"1+2*3", "8/2*2", "8*2/2", "(1+2)*3", "-A1", "2*-3", "SUM(A1:B2)", "NOW()", "IF(A1,,2)",
          "SUM(INDEX(A1:A5,2):A7)", "MYFUNC(1)", "$A$7", "A$7", "$A7", "\"say \"\"hi\"\"\"", "TRUE", "A1&\"x\"",
          "ROUNDDOWN(1.25,1)", "'Sheet1'!A1", "'Sheet1:Sheet3'!B2", "'Sheet2'!A1:C3", "MAX(1,2,3)<>4",
          "AND(TRUE,FALSE)", "1.5E20+0.001", "1E-6*2"}) {
        const QByteArray tokens = compile(text);
        EXPECT_EQ(read(tokens), QByteArray(text)) << text;
    }
}

TEST_F(FormulaTest, ReferencesToOtherSheetsAndWorkbooks)
{
    // The first reference creates link entry 0 and the sheet range below creates entry 1, so the
    // expected index words depend on the order of these calls.
    EXPECT_EQ(compile("Sheet1!A1").toHex(' '), (bytes({0x5A}) + word(0) + word(0) + bytes({0, 0xC0})).toHex(' '));
    const QByteArray range = compile("'Sheet1:Sheet3'!A1");
    EXPECT_EQ(range.toHex(' '), (bytes({0x3A}) + word(1) + word(0) + bytes({0, 0xC0})).toHex(' '));
    EXPECT_EQ(links.GetItem(1).LastSheet, 2);
    const QByteArray external = compile("[Book.xls]Data!B2");
    EXPECT_EQ(read(external), QByteArray("'[Book.xls]Data'!B2"));
    EXPECT_EQ(read(compile("SUM(Sheet2!A1:B2)")), QByteArray("SUM('Sheet2'!A1:B2)"));
}

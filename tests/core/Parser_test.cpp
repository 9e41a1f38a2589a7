// Computed-column formulas: the language, translation and its refusals,
// evaluation against a list, the formula block byte for byte, broken blocks,
// and the function-name table.
#include "core/Parser.h"
#include "core/headingsU.h"
#include "outside/maths_functions.h"
#include "results_list_fixture.h"
#include "testsupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <random>

using listfixture::TTestList;
using testsupport::hexBytes;

namespace {

// Headings "Word" (column 1), "Freq" (2) and "Texts" (3) after column 0.
std::unique_ptr<TGridHeaderList> MakeHeadings()
{
    // Captions sit at the index that becomes their OriginalColumn, so a formula's "Freq" turns
    // into the digit 2 and "Texts" into 3. The tests count on these numbers, both in translated
    // texts and in formulas that write the column as a plain number.
    auto headings = std::make_unique<TGridHeaderList>(0);
    const QStringList captions{QStringLiteral("N"), QStringLiteral("Word"), QStringLiteral("Freq"),
                               QStringLiteral("Texts")};
    for (int i = 0; i < captions.size(); ++i) {
        grid_head_type32 heading;
        heading.Caption = captions[i];
        heading.OriginalColumn = int16_t(i);
        headings->AddOne(heading);
    }
    return headings;
}

// The typed spelling of a function, taken from the table by position so that tests keep working if
// a spelling changes. In translated text entry n becomes the single character 0x13 + n: entry 2 is
// \x15, entry 7 is \x1a and entry 8 is \x1b.
QString Name(int entry)
{
    return maths_functions[size_t(entry)].toString();
}

// A list of three entries, rows in the list's order: the fixture keeps its
// entries sorted, so expectations read each row's numbers back.
class FormulaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The headings go in before any formula, since translation looks up quoted captions in
        // them. gamma has 0 in Texts on purpose, which gives the division tests one row that must
        // fail.
        list.SetGridHeadings(MakeHeadings());
        list.AddWord(QStringLiteral("alpha"), 10, 2);
        list.AddWord(QStringLiteral("beta"), 6, 3);
        list.AddWord(QStringLiteral("gamma"), 9, 0);
    }
    int32_t Freq(int row) const { return list.E(row)->freq; }
    int32_t Texts(int row) const { return list.E(row)->texts; }

    // Adds a formula through the list and gives its value at row.
    double Value(const QString &formula, int32_t row = 0)
    {
        // Each call appends another formula, even when the same text was added before, so the one
        // just added is found at Count() - 1 and not at 0.
        EXPECT_TRUE(list.NewParseStringAdded(formula)) << formula.toStdString();
        return list.GetParsedValue(list.ParseFormulaHandler().Count() - 1, row, 0);
    }
    // The message of the EParseError that translating formula raises.
    QString TranslationError(const QString &formula)
    {
        TParseFormulaHandler &handler = list.ParseFormulaHandler();
        // The count is taken first so the catch branch can show that a refusal has no side effect:
        // nothing is appended and NewStringAdded() stays false.
        const int32_t before = handler.Count();
        try {
            handler.Translate_A_String(list.GridHeadings(), formula);
        } catch (const EParseError &e) {
            EXPECT_EQ(handler.Count(), before) << "a refused formula was kept";
            EXPECT_FALSE(handler.NewStringAdded());
            return e.Message();
        }
        // Reached only when translation returned normally. The empty string returned next then
        // fails the caller's comparison too.
        ADD_FAILURE() << "no EParseError for " << formula.toStdString();
        return QString();
    }

    TTestList list;
};

QByteArray Block(const TParseFormulaHandler &constHandler)
{
    auto &handler = const_cast<TParseFormulaHandler &>(constHandler);
    // QBuffer writes straight into bytes, so the array already holds the whole block when it is
    // returned.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(handler.SaveToStream(buffer));
    return bytes;
}

bool ReadBlock(TParseFormulaHandler &handler, const QByteArray &bytes)
{
    // QBuffer needs a pointer to a non-const array, hence the local copy, which outlives the
    // buffer reading from it. The result of ReadFromStream is passed on unchecked because some
    // tests expect it to fail.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return handler.ReadFromStream(buffer);
}

}  // namespace

// --- the language --------------------------------------------------------

TEST_F(FormulaTest, OperatorsWorkLeftToRightAndFunctionsTakeTheNextOperandOnly)
{
    const QString sqrt = Name(2);
    // There is no operator precedence: 2+3*4 is (2+3)*4 = 20. A function binds tighter than the
    // operators, so "sqrt 4 + (9)" is 2 + 9 = 11 and not the root of 13. With the 0 put in, 2*-3
    // becomes 2*0-3, which gives 0 - 3 = -3.
    const struct {
        QString formula;
        double value;
    } cases[] = {
        {QStringLiteral("2+3*4"), 20},
        {QStringLiteral("2*(3+4)"), 14},
        {QStringLiteral("-2+5"), 3},
        {QStringLiteral("(-2)*3"), -6},
        // The 0 put before a minus after an operator keeps left to right.
        {QStringLiteral("2*-3"), -3},
        {QStringLiteral("5-3"), 2},
        {QStringLiteral("6/3"), 2},
        {QStringLiteral(".5+5."), 5.5},
        {QStringLiteral("2 + ") + sqrt + QStringLiteral(" 9"), 5},
        {sqrt + QStringLiteral(" 4 + (9)"), 11},
        {sqrt + QStringLiteral(" (4+5)"), 3},
        {Name(7) + QStringLiteral("3"), 9},
        {Name(3) + QStringLiteral("0"), 1},
        {Name(6) + QStringLiteral("1"), 0},
        {Name(4) + QStringLiteral("0"), 0},
        {Name(5) + QStringLiteral("0"), 1},
        {Name(0), std::numbers::pi},
        {QStringLiteral("2*") + Name(0), 2 * std::numbers::pi},
        {QStringLiteral("(((1+1)))"), 2},
        // A dangling operator leaves its left operand.
        {QStringLiteral("2+"), 2},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(Value(c.formula), c.value) << c.formula.toStdString();
}

// Square brackets, the division sign, the multiplication sign and the raised dot stand for ( ), /,
// * and the decimal point. Left to right the value is 4/2 = 2, then 2+1.5 = 3.5, then 3.5*2 = 7;
// with the usual precedence it would be 5.
TEST_F(FormulaTest, TypedSignsReadAsTheirPlainForms)
{
    const double typed = Value(QStringLiteral("[8\u00F72]\u00F72 + 1\u00B75\u00D72"));
    const double plain = Value(QStringLiteral("(8/2)/2 + 1.5*2"));
    EXPECT_DOUBLE_EQ(typed, 7);
    EXPECT_DOUBLE_EQ(plain, 7);
}

TEST_F(FormulaTest, TranslationKeepsTheOriginalAndTheCompactForm)
{
    TParseFormulaHandler &handler = list.ParseFormulaHandler();
    // The original form drops spaces, quotes and # marks and has column numbers for captions, but
    // keeps typed signs and function names. The translated form also swaps those for plain signs
    // and one-character codes, and puts a 0 before a minus that has no left operand, so -[1--2]
    // becomes 0-(1-0-2).
    const struct {
        QString typed;
        QString original;
        QString translated;
    } cases[] = {
        {QStringLiteral("\"Freq\" \u00F7 \"#3\""), QStringLiteral("2\u00F73"), QStringLiteral("2/3")},
        // Captions match exactly, with their case; an unknown one goes.
        {QStringLiteral("\"freq\"4"), QStringLiteral("4"), QStringLiteral("4")},
        {QStringLiteral("\"#1#2\"+1"), QStringLiteral("12+1"), QStringLiteral("12+1")},
        {QStringLiteral("-[1--2]"), QStringLiteral("-[1--2]"), QStringLiteral("0-(1-0-2)")},
        {Name(2) + QStringLiteral(" ") + Name(7) + QStringLiteral("3"), Name(2) + Name(7) + QStringLiteral("3"),
         QStringLiteral("\x15\x1a") + QStringLiteral("3")},
        {Name(8) + QStringLiteral("(\"Texts\";2)"), Name(8) + QStringLiteral("(3;2)"),
         QStringLiteral("\x1b(3;2)")},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(handler.Translate_A_String(list.GridHeadings(), c.typed)) << c.typed.toStdString();
        EXPECT_TRUE(handler.NewStringAdded());
        EXPECT_EQ(handler.Original_Strings().constLast(), c.original) << c.typed.toStdString();
        EXPECT_EQ(handler.Translated_Strings().constLast(), c.translated) << c.typed.toStdString();
    }
    // One formula is kept per accepted text, so the two string lists stay in step with Count().
    EXPECT_EQ(handler.Count(), int32_t(std::size(cases)));
}

TEST_F(FormulaTest, BadFormulasAreRefusedWhenTyped)
{
    const QString sqrt = Name(2);
    // Each refusal has its own message. The part after a semicolon is a row and must be a whole
    // 32-bit number, so "3;", "3;5.5" and "3;99999999999" all fail. A leading plus gets no 0 as a
    // minus does, so "+3" lacks an operand, and a closing bracket without a partner counts as an
    // invalid character.
    const struct {
        QString formula;
        TResourceString message;
    } cases[] = {
        {QStringLiteral("(2+3"), _MVMissingBracket},
        {QStringLiteral("2+(3*(4)"), _MVMissingBracket},
        {QStringLiteral("2$3"), _MVInvalidCharacter},
        {QStringLiteral("2+3)"), _MVInvalidCharacter},
        {QStringLiteral("2+x"), _MVInvalidCharacter},
        {QStringLiteral("1.2.3"), _MVInvalidNumber},
        {QStringLiteral("."), _MVInvalidNumber},
        {QStringLiteral("3;"), _MVInvalidNumber},
        {QStringLiteral("3;5.5"), _MVInvalidNumber},
        {QStringLiteral("3;99999999999"), _MVInvalidNumber},
        {QStringLiteral("(2)(3)"), _MVOperatorExpected},
        {sqrt + QStringLiteral("(4)5"), _MVOperatorExpected},
        {QStringLiteral("+3"), _MVNumberExpected},
        {QStringLiteral("2*()"), _MVNumberExpected},
        {QString(), _MVNumberExpected},
        {sqrt, _MVNumberExpected},
        {QStringLiteral("2+\"Freq"), _MVQuotesForColumnNamesOnly},
    };
    for (const auto &c : cases) {
        const QString message = TranslationError(c.formula);
        // The message opens with the formula exactly as typed, then a carriage return, and ends
        // with the reason. The part at fault stands between them and is checked in the next test.
        EXPECT_TRUE(message.startsWith(c.formula + QStringLiteral(" won't work\r"))) << message.toStdString();
        EXPECT_TRUE(message.endsWith(c.message.view())) << message.toStdString();
    }
    // All the refusals ran on one handler, so a single formula kept by mistake would show here.
    EXPECT_EQ(list.ParseFormulaHandler().Count(), 0);
}

TEST_F(FormulaTest, ErrorMessagesNameTheFormulaAndThePartAtFault)
{
    // The part quoted depends on the fault: the text after the unclosed quote, the text from the
    // unclosed bracket on, the text from the bad character on, or the whole malformed number.
    EXPECT_EQ(TranslationError(QStringLiteral("2+\"Freq")),
              QStringLiteral("2+\"Freq won't work\r - Freq - quotes are for column names only"));
    EXPECT_EQ(TranslationError(QStringLiteral("1 + (2")), QStringLiteral("1 + (2 won't work\r - (2 - missing bracket"));
    EXPECT_EQ(TranslationError(QStringLiteral("1+2?4")), QStringLiteral("1+2?4 won't work\r - ?4 - invalid character"));
    EXPECT_EQ(TranslationError(QStringLiteral("1.2.3")),
              QStringLiteral("1.2.3 won't work\r - 1.2.3 - invalid number"));
}

// The block stores a formula's length in one byte, so 255 characters is the most it can hold. The
// limit applies to the translated and the original text separately, since both are saved.
TEST_F(FormulaTest, AFormulaTheBlockWouldCutIsRefused)
{
    // 128 ones and 127 plus signs: 255 characters in both forms.
    QString longest = QStringLiteral("1");
    for (int i = 0; i < 127; ++i)
        longest += QStringLiteral("+1");
    ASSERT_EQ(longest.size(), 255);
    EXPECT_DOUBLE_EQ(Value(longest), 128);

    EXPECT_TRUE(TranslationError(longest + QStringLiteral("1")).endsWith(u"longer than 255 characters"));
    // 255 typed characters whose leading minus gains a 0.
    EXPECT_TRUE(TranslationError(QStringLiteral("-") + longest.mid(1)).endsWith(u"longer than 255 characters"));
    // Short when translated, but the original text the block also keeps is not.
    QString named;
    // Each round adds the six characters "sqrt9+", which translate to three. The loop stops at
    // 300, so with the final 1 the original has 301 characters and the translation only 151; the
    // refusal can come only from the original.
    while (named.size() < 300)
        named += Name(2) + QStringLiteral("9+");
    named += QStringLiteral("1");
    EXPECT_TRUE(TranslationError(named).endsWith(u"longer than 255 characters"));
    // Only the formula of exactly 255 characters was kept.
    EXPECT_EQ(list.ParseFormulaHandler().Count(), 1);
}

TEST_F(FormulaTest, DeepNestingWithinTheLimitBuildsAndHugeTypedTextsAreHandled)
{
    // 127 brackets on each side of the 1 make 255 characters, the deepest balanced nesting the
    // length limit allows.
    const QString nested = QString(127, u'(') + QStringLiteral("1") + QString(127, u')');
    EXPECT_DOUBLE_EQ(Value(nested), 1);
    // The helper itself checks that an EParseError is raised and nothing is kept. The point is
    // that 100000 open brackets end in a refusal and do not exhaust the stack.
    TranslationError(QString(100000, u'('));
    // Column names that are not there shrink a long text to a short formula.
    EXPECT_DOUBLE_EQ(Value(QStringLiteral("\"nothing\"").repeated(100000) + QStringLiteral("\"Freq\"")), 2);
    // Translated, this text would be far over 255 characters, yet the reason given is the lone
    // quote at the end: quotes are dealt with before the length is judged.
    EXPECT_TRUE(TranslationError(QStringLiteral("\"Freq\"+").repeated(100000) + QStringLiteral("\""))
                    .endsWith(_MVQuotesForColumnNamesOnly.view()));
}

// --- evaluation against the list -----------------------------------------

TEST_F(FormulaTest, ColumnFunctionsReadTheListAtTheRowInForce)
{
    const QString column = Name(8);
    const QString cell = Name(9);
    const QString running = Name(1);
    TParseFormulaHandler &handler = list.ParseFormulaHandler();
    // An argument is a column, optionally followed by a semicolon and a row. A row named that way
    // stays in force for the functions after it until the enclosing bracket closes, which is the
    // difference between formulas 2 and 3.
    const QStringList formulas{
        column + QStringLiteral("\"Freq\"/") + column + QStringLiteral("\"Texts\""),  // 0
        column + QStringLiteral("2;1"),                                                  // 1
        column + QStringLiteral("2;0+") + column + QStringLiteral("3"),                  // 2 row 0 holds on
        column + QStringLiteral("(2;0)+") + column + QStringLiteral("3"),                // 3 a group's row ends with it
        column + QStringLiteral("2;0+") + column + QStringLiteral("3;C"),                // 4 C keeps row 0
        cell + QStringLiteral("(\"Freq\";2)"),                                           // 5
        running + QStringLiteral("2"),                                                   // 6
    };
    for (int i = 0; i < formulas.size(); ++i)
        ASSERT_TRUE(handler.Translate_A_String(list.GridHeadings(), formulas[i])) << i;

    for (int32_t row = 0; row < list.Count(); ++row) {
        // Formula 0 divides by Texts, so the row holding 0 is left out here;
        // FailedArithmeticRaisesMathsError covers it.
        if (Texts(row) != 0) {
            EXPECT_DOUBLE_EQ(list.GetParsedValue(0, row, 0), double(Freq(row)) / Texts(row)) << row;
        }
        EXPECT_DOUBLE_EQ(list.GetParsedValue(1, row, 0), Freq(1)) << row;
        EXPECT_DOUBLE_EQ(list.GetParsedValue(2, row, 0), Freq(0) + Texts(0)) << row;
        EXPECT_DOUBLE_EQ(list.GetParsedValue(3, row, 0), Freq(0) + Texts(row)) << row;
        EXPECT_DOUBLE_EQ(list.GetParsedValue(4, row, 0), Freq(0) + Texts(0)) << row;
        EXPECT_DOUBLE_EQ(list.GetParsedValue(5, row, 0), Freq(2)) << row;
        // The running function adds its column from row 0 up to and including the row being
        // evaluated, so row 0 gives just its own number.
        double total = 0;
        for (int32_t r = 0; r <= row; ++r)
            total += Freq(r);
        EXPECT_DOUBLE_EQ(list.GetParsedValue(6, row, 0), total) << row;
    }
}

// These formulas pass translation, as Value checks, and fall back to 1.0 only on evaluation. An
// oversized column number is accepted this way, while an oversized row after a semicolon is
// refused when typed. Rows run from 0 to 2, so row 3 is the first one outside.
TEST_F(FormulaTest, ColumnFunctionsGiveOneOutsideTheListOrOverMoreThanANumber)
{
    const QString column = Name(8);
    const QString cases[] = {
        column + QStringLiteral("2;3"),            // row past the last entry
        column + QStringLiteral("2;2147483647"),   // far past it
        column + QStringLiteral("4"),              // no such column
        column + QStringLiteral("99999999999"),    // a column number beyond 32 bits
        column + QStringLiteral("(2+0)"),          // not a single number
        Name(1) + QStringLiteral("(1*2)"),
    };
    for (const QString &formula : cases)
        EXPECT_DOUBLE_EQ(Value(formula, 1), 1.0) << formula.toStdString();
}

// Arithmetic faults appear on evaluation, not on translation, so each formula is first accepted.
// Overflow counts as a fault as well: the last case squares 1e200, and 1e400 is beyond a double.
TEST_F(FormulaTest, FailedArithmeticRaisesMathsError)
{
    const QString cases[] = {
        QStringLiteral("1/0"),
        QStringLiteral("0/0"),
        Name(6) + QStringLiteral("0"),
        Name(2) + QStringLiteral("(0-1)"),
        Name(3) + QStringLiteral("1000"),
        Name(7) + QStringLiteral("1") + QString(200, u'0'),
    };
    for (const QString &formula : cases) {
        ASSERT_TRUE(list.NewParseStringAdded(formula));
        try {
            list.GetParsedValue(list.ParseFormulaHandler().Count() - 1, 0, 0);
            // Without this line a formula that quietly returned infinity or NaN would pass, as the
            // catch block would never run.
            ADD_FAILURE() << "no maths error for " << formula.toStdString();
        } catch (const EParseError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("maths error"));
        }
    }
    // Only the row whose column holds 0 fails.
    ASSERT_TRUE(list.NewParseStringAdded(Name(8) + QStringLiteral("2/") + Name(8) + QStringLiteral("3")));
    // The same formula gives a number or an error depending on the row, so an error on one row
    // must not spoil the rows evaluated after it.
    const int32_t ratio = list.ParseFormulaHandler().Count() - 1;
    for (int32_t row = 0; row < list.Count(); ++row) {
        if (Texts(row) == 0)
            EXPECT_THROW(list.GetParsedValue(ratio, row, 0), EParseError);
        else
            EXPECT_DOUBLE_EQ(list.GetParsedValue(ratio, row, 0), double(Freq(row)) / Texts(row));
    }
}

TEST_F(FormulaTest, OnlyTheFormulaThatDoesNotBuildGivesOne)
{
    // As a file may hold it: a first formula that does not build.
    const QByteArray block = hexBytes("02000000 02 32 24  03 32 2A 33  02 32 24  03 32 2A 33");
    // The block holds "2$" and "2*3". Reading does not apply the checks made on typed text, so the
    // bad formula is kept, keeps its number and gives 1.0, while formula 1 still gives 6.
    TParseFormulaHandler &handler = list.ParseFormulaHandler();
    ASSERT_TRUE(ReadBlock(handler, block));
    ASSERT_EQ(handler.Count(), 2);
    for (int32_t row = 0; row < list.Count(); ++row) {
        EXPECT_DOUBLE_EQ(list.GetParsedValue(0, row, 0), 1.0);
        EXPECT_DOUBLE_EQ(list.GetParsedValue(1, row, 0), 6.0);
    }
    // A formula refused afterwards leaves the others working.
    TranslationError(QStringLiteral("(1"));
    EXPECT_DOUBLE_EQ(list.GetParsedValue(1, 0, 0), 6.0);
    EXPECT_DOUBLE_EQ(Value(QStringLiteral("1+1")), 2.0);
}

TEST_F(FormulaTest, FormulaNumbersOutsideTheHandlerGiveOne)
{
    ASSERT_TRUE(list.NewParseStringAdded(QStringLiteral("7")));
    TParseFormulaHandler &handler = list.ParseFormulaHandler();
    // With one formula held, 0 is the only valid number and 1 is the first past the end. The list
    // and the handler are both asked, because either can be the entry point.
    for (const int32_t which : {-1, 1, INT_MAX, INT_MIN}) {
        EXPECT_DOUBLE_EQ(list.GetParsedValue(which, 0, 0), 1.0) << which;
        EXPECT_DOUBLE_EQ(handler.GetComputedValue(which, list, 0, 0), 1.0) << which;
    }
    EXPECT_DOUBLE_EQ(handler.GetComputedValue(0, list, 0, 0), 7.0);
    EXPECT_EQ(handler.current_string_num(), 0);
}

TEST_F(FormulaTest, AFormulaReadingItsOwnColumnStopsAtOne)
{
    // Column 4 is the computed column of formula 0, which reads column 4.
    list.SetOnNumericalData([this](int32_t col, int32_t row) {
        // The callback closes the loop: evaluating formula 0 reads column 4, which asks for
        // formula 0 again. Unless the handler notices that the formula is already being evaluated,
        // this would recurse until the stack ran out.
        return col == 4 ? float(list.GetParsedValue(0, row, 4)) : list.NumericalData(col, row);
    });
    // Column 4 needs a heading. A column without one gives 1.0 by itself, as an earlier test
    // shows, and the test would then pass without ever entering the recursion.
    grid_head_type32 computed;
    computed.OriginalColumn = 4;
    computed.IsComputed = 1;
    list.GridHeadings().AddOne(computed);
    ASSERT_TRUE(list.NewParseStringAdded(Name(8) + QStringLiteral("4+") + Name(8) + QStringLiteral("2")));
    // The inner evaluation of formula 0 gives 1.0, the outer one goes on.
    EXPECT_DOUBLE_EQ(list.GetParsedValue(0, 1, 4), 1.0 + Freq(1));
}

// Reading column 4 of the outer list evaluates a formula of another list, which sets row 1 there.
// The second term must still read the outer list at the outer row; if the inner list or row stayed
// in force, the sum would not be 2000 + Freq(row).
TEST_F(FormulaTest, ANestedEvaluationOfAnotherListLeavesTheRowAndListInForce)
{
    TTestList other;
    other.SetGridHeadings(MakeHeadings());
    other.AddWord(QStringLiteral("one"), 1000, 1);
    other.AddWord(QStringLiteral("two"), 2000, 1);
    ASSERT_TRUE(other.NewParseStringAdded(Name(8) + QStringLiteral("2;1")));
    list.SetOnNumericalData([this, &other](int32_t col, int32_t row) {
        return col == 4 ? float(other.GetParsedValue(0, 0, 4)) : list.NumericalData(col, row);
    });
    grid_head_type32 borrowed;
    borrowed.OriginalColumn = 4;
    list.GridHeadings().AddOne(borrowed);
    // The order of the terms matters: the nested evaluation comes first, so anything it leaves
    // behind would show in the column read after it.
    ASSERT_TRUE(list.NewParseStringAdded(Name(8) + QStringLiteral("4+") + Name(8) + QStringLiteral("2")));
    for (int32_t row = 0; row < list.Count(); ++row)
        EXPECT_DOUBLE_EQ(list.GetParsedValue(0, row, 0), 2000.0 + Freq(row)) << row;
}

// --- removing formulas ----------------------------------------------------

TEST_F(FormulaTest, MatchToRemovesFormulasOfComputedColumnsNamedInTheArray)
{
    TParseFormulaHandler &handler = list.ParseFormulaHandler();
    // "1+1" is added twice, at 0 and 3, to show that every match is removed and not just the
    // first.
    for (const char *formula : {"1+1", "2+2", "3+3", "1+1"})
        ASSERT_TRUE(handler.Translate_A_String(list.GridHeadings(), QString::fromLatin1(formula)));
    EXPECT_DOUBLE_EQ(list.GetParsedValue(3, 0, 0), 2.0);  // every sub-parser made

    // Only a heading marked as computed removes formulas. The plain heading captioned "2+2" must
    // leave its formula alone, and "3+3" has no heading at all.
    grid_head_type32 computed;
    computed.IsComputed = 1;
    computed.Caption = QStringLiteral("1+1");
    grid_head_type32 plain;
    plain.Caption = QStringLiteral("2+2");
    // Set beforehand so that the check below can tell that MatchTo clears it.
    Global_Update_Parser = true;
    handler.MatchTo(TGrid_header_array{plain, computed});

    EXPECT_EQ(handler.Original_Strings(), QStringList({QStringLiteral("2+2"), QStringLiteral("3+3")}));
    EXPECT_EQ(handler.Translated_Strings(), QStringList({QStringLiteral("2+2"), QStringLiteral("3+3")}));
    EXPECT_FALSE(Global_Update_Parser);
    // The numbers moved, and so did the values behind them.
    EXPECT_DOUBLE_EQ(list.GetParsedValue(0, 0, 0), 4.0);
    EXPECT_DOUBLE_EQ(list.GetParsedValue(1, 0, 0), 6.0);
    EXPECT_DOUBLE_EQ(list.GetParsedValue(2, 0, 0), 1.0);
}

// --- the formula block ----------------------------------------------------

TEST(FormulaBlock, NoFormulasIsASingleZero)
{
    TParseFormulaHandler handler;
    EXPECT_EQ(Block(handler), hexBytes("00000000"));
    TParseFormulaHandler read;
    ASSERT_TRUE(ReadBlock(read, hexBytes("00000000")));
    EXPECT_EQ(read.Count(), 0);
}

TEST(FormulaBlock, CountThenTranslatedThenOriginalFormulasIn8Bit)
{
    auto headings = MakeHeadings();
    TParseFormulaHandler handler;
    ASSERT_TRUE(handler.Translate_A_String(*headings, QStringLiteral("2 \u00D7 \"Freq\"")));
    ASSERT_TRUE(handler.Translate_A_String(*headings, Name(2) + QStringLiteral(" 9")));
    // The count is a 32-bit integer, low byte first. All translated texts follow, then all
    // originals, each behind a length byte. 15 is the code for sqrt in the translated text, and D7
    // is the multiplication sign in Latin-1, which only the original keeps.
    const QByteArray expected = hexBytes("02000000"
                                         "03 32 2A 32"
                                         "02 15 39"
                                         "03 32 D7 32"
                                         "05 73 71 72 74 39");
    // The last expected line spells this name out in bytes, so a renamed function is reported here
    // and not as a puzzling byte difference.
    ASSERT_EQ(Name(2), QStringLiteral("sqrt"));
    EXPECT_EQ(Block(handler), expected);

    TParseFormulaHandler read;
    ASSERT_TRUE(handler.Translate_A_String(*headings, QStringLiteral("5")));  // replaced by the read
    ASSERT_TRUE(ReadBlock(read, expected));
    // Formulas that come from a block do not count as newly added ones.
    EXPECT_FALSE(read.NewStringAdded());
    EXPECT_EQ(read.Original_Strings(), QStringList({QStringLiteral("2\u00D72"), QStringLiteral("sqrt9")}));
    EXPECT_EQ(read.Translated_Strings(), QStringList({QStringLiteral("2*2"), QStringLiteral("\x15") + u'9'}));
    EXPECT_EQ(Block(read), expected);
}

TEST(FormulaBlock, ReadingReplacesFormulasAlreadyEvaluated)
{
    TTestList list;
    list.SetGridHeadings(MakeHeadings());
    list.AddWord(QStringLiteral("x"), 1, 1);
    ASSERT_TRUE(list.NewParseStringAdded(QStringLiteral("1+1")));
    // Evaluating before the read makes the handler build its evaluator for "1+1". The block then
    // puts "3+3" at the same number, and a stale evaluator would still answer 2 instead of 6.
    EXPECT_DOUBLE_EQ(list.GetParsedValue(0, 0, 0), 2.0);
    ASSERT_TRUE(ReadBlock(list.ParseFormulaHandler(), hexBytes("01000000 03 33 2B 33 03 33 2B 33")));
    EXPECT_DOUBLE_EQ(list.GetParsedValue(0, 0, 0), 6.0);
}

TEST(FormulaBlock, BrokenBlocksFailAndHoldNoFormulas)
{
    // Counts and lengths come from the data and must be checked against what is left in it.
    // FFFFFF7F is 2147483647 with only four bytes following, so it cannot be used to reserve space
    // or steer a loop unchecked. The last case promises five characters where two remain.
    const struct {
        const char *what;
        const char *hex;
    } cases[] = {
        {"empty", ""},
        {"count cut short", "0100"},
        {"negative count", "FFFFFFFF"},
        {"lowest count", "00000080"},
        {"count beyond the stream", "FFFFFF7F 01 31 01 31"},
        {"second formula missing", "02000000 01 31 01 31"},
        {"original formulas missing", "01000000 01 31"},
        {"length past the end", "01000000 01 31 05 31 32"},
    };
    for (const auto &c : cases) {
        TParseFormulaHandler handler;
        // A good block is loaded first, so the zero counts below show that a failed read also
        // drops the formulas held before it.
        ASSERT_TRUE(ReadBlock(handler, hexBytes("01000000 01 37 01 37")));
        EXPECT_FALSE(ReadBlock(handler, hexBytes(c.hex))) << c.what;
        EXPECT_EQ(handler.Count(), 0) << c.what;
        EXPECT_EQ(handler.Original_Strings().size(), 0) << c.what;
    }
}

TEST(FormulaBlock, GarbledBlocksNeverCrashAndEvaluateToANumberOrAnError)
{
    auto headings = MakeHeadings();
    TParseFormulaHandler source;
    for (const QString &formula :
         {QStringLiteral("2+3*4"), QStringLiteral("[1-2]\u00F7(3;2)"),
          Name(8) + QStringLiteral("(2;1)+") + Name(1) + QStringLiteral("3;C"), QStringLiteral("-(-(-1))")})
        ASSERT_TRUE(source.Translate_A_String(*headings, formula));
    const QByteArray valid = Block(source);

    TTestList list;
    list.SetGridHeadings(MakeHeadings());
    list.AddWord(QStringLiteral("a"), 3, 1);
    list.AddWord(QStringLiteral("b"), 4, 0);
    // Whatever the bytes, a block is either refused and leaves no formulas, or is accepted with
    // both lists equally long. Each accepted formula must then give a finite number or a maths
    // error on every row.
    auto evaluateBlock = [&list](const QByteArray &bytes) {
        TParseFormulaHandler &handler = list.ParseFormulaHandler();
        if (!ReadBlock(handler, bytes)) {
            EXPECT_EQ(handler.Count(), 0);
            return;
        }
        ASSERT_EQ(handler.Original_Strings().size(), handler.Translated_Strings().size());
        for (int32_t which = 0; which < handler.Count(); ++which) {
            for (int32_t row = 0; row < list.Count(); ++row) {
                try {
                    EXPECT_TRUE(std::isfinite(list.GetParsedValue(which, row, 0)));
                } catch (const EParseError &e) {
                    EXPECT_EQ(e.Message(), QStringLiteral("maths error"));
                }
            }
        }
    };
    // The fixed seed makes each run produce the same blocks, so a failure can be repeated.
    std::mt19937 random(20261215);
    // Digits, signs, brackets, the row marks, the ten function codes 0x13 to 0x1c, and two
    // characters that no formula may hold. The draws use sizeof - 1 to leave out the terminating
    // zero.
    const char alphabet[] = "0123456789.;C()+-*/$\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\xff";
    for (int round = 0; round < 3000; ++round) {
        if (round % 2 == 1) {
            // A sound block of random formula texts, for the tree builder.
            const int count = 1 + int(random() % 3);
            QByteArray texts;
            for (int i = 0; i < count; ++i) {
                const int length = int(random() % 40);
                // Lengths stay below 40, so each fits its length byte and the block is well
                // formed; what gets tested is the building of formulas, not the reading.
                texts += char(length);
                for (int k = 0; k < length; ++k)
                    texts += alphabet[random() % (sizeof(alphabet) - 1)];
            }
            // The count byte and three zeros form the 32-bit count. The texts are written twice
            // because the block wants translated and original lists of the same size.
            evaluateBlock(QByteArray(1, char(count)) + QByteArray(3, '\0') + texts + texts);
            continue;
        }
        QByteArray bytes = valid;
        // At most six edits, each removing one byte at most, so the array cannot become empty and
        // the modulo by its size stays defined.
        const int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const auto at = qsizetype(random() % uint32_t(bytes.size()));
            switch (random() % 4) {
            case 0: bytes[at] = char(random()); break;
            case 1: bytes[at] = alphabet[random() % (sizeof(alphabet) - 1)]; break;
            case 2: bytes.insert(at, alphabet[random() % (sizeof(alphabet) - 1)]); break;
            default: bytes.remove(at, 1); break;
            }
        }
        // A quarter of the edited blocks are also cut short. The + 1 lets the cut fall anywhere
        // from an empty block to the full length.
        if (random() % 4 == 0)
            bytes.truncate(qsizetype(random() % uint32_t(bytes.size() + 1)));
        evaluateBlock(bytes);
    }
}

// --- the function names and number readers ------------------------------

TEST(MathsFunctions, NoNameHoldsAnEarlierOneOrAFormulaCharacter)
{
    for (size_t i = 0; i < maths_functions.size(); ++i) {
        const QStringView name = maths_functions[i];
        // An empty name has to be ruled out first, as every string contains the empty one.
        ASSERT_FALSE(name.isEmpty());
        // The check runs one way: a later name may not contain an earlier one, while an earlier
        // name may contain a later one. Order in the table therefore matters when a name is added,
        // and a duplicate fails as well.
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(name.contains(maths_functions[j])) << i << " holds " << j;
        for (const QChar c : name)
            EXPECT_TRUE(c.isLower()) << i;  // no digit, sign, bracket, quote or row mark C
    }
}

TEST(MathsFunctions, NumbersAreReadWhole)
{
    const struct {
        const char *text;
        bool ok;
        double value;
    } decimals[] = {
        {"3", true, 3}, {"0.25", true, 0.25}, {".5", true, 0.5}, {"5.", true, 5},
        {"", false, 0}, {".", false, 0}, {"1.2.3", false, 0}, {"1e5", false, 0},
        {"-1", false, 0}, {" 1", false, 0},
    };
    for (const auto &c : decimals) {
        // Starting from -1, which no case expects, shows that a failed read sets the value to 0
        // and does not leave it untouched.
        double value = -1;
        EXPECT_EQ(ReadDecimalNumber(c.text, value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    double huge = 0;
    // 400 nines are well formed but beyond the range of a double, so the reader reports failure
    // and not infinity.
    EXPECT_FALSE(ReadDecimalNumber(std::string(400, '9'), huge));

    const struct {
        const char *text;
        bool ok;
        int32_t value;
    } rows[] = {{"0", true, 0}, {"2147483647", true, INT_MAX}, {"2147483648", false, 0}, {"1.0", false, 0},
                {"", false, 0}, {"-1", false, 0}};
    // Rows have no sign and no decimal point, and the limit is exact: 2147483647 is read, one more
    // is refused.
    for (const auto &c : rows) {
        int32_t value = -1;
        EXPECT_EQ(ReadRowNumber(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    const struct {
        double value;
        bool ok;
        // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Values outside 32 bits,
        // NaN and infinity are refused with 0, since converting them straight to an integer would
        // be undefined.
        int32_t rounded;
    } roundings[] = {{2.5, true, 2}, {3.5, true, 4}, {2.4999, true, 2}, {-0.5, true, 0},
                     {2147483647.0, true, INT_MAX}, {2147483648.0, false, 0}, {NAN, false, 0},
                     {INFINITY, false, 0}};
    for (const auto &c : roundings) {
        int32_t rounded = -1;
        EXPECT_EQ(RoundHalfEvenToInt32(c.value, rounded), c.ok) << c.value;
        EXPECT_EQ(rounded, c.rounded) << c.value;
    }
}

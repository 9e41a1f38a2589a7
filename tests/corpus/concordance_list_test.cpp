/*
 * Checks a concordance list from the outside: saving and reading, column numbers, finding the
 * words round the search word, stop-list marks, widening lines from their source texts, merging,
 * sorting and the lifetime of lines. The tests build records, add them to a list that stands alone
 * or belongs to a T_WholeConcordHolder, and read the outcome from the lines, the list or the
 * document. A document is used where file entries or document settings matter. The rereader, the
 * sorts and the lemma list are installed outside any list, so the tests that install them remove
 * them again at their end.
 */
#include "concordance_fixture.h"

#include "outside/code_pages.h"
#include "outside/lemmatiser.h"
#include "outside/my_string_functions.h"
#include "outside/my_types_mini.h"
#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace concfixture;

namespace {

// Returns the index in Filenames(), which counts from 0, whereas a line's filename_num counts from
// 1: the first file added is 0 here and 1 in a line. The status starts as unknown so that a test
// can see the list find it out.
int AddFile(T_WholeConcordHolder &doc, const QString &name, int32_t words)
{
    TConcordFilenameEntryRecPlus e;
    e.base.full_filename = name;
    e.base.status = fs_unknown;
    e.base.words_in_source_file = words;
    return doc.Filenames().Add(TConcordFilenameEntry::CreateCopy(&doc.Filenames(), e));
}

// The line is made to match the list's own Unicode mode. The entry is fetched back by the index
// Add returns, and the reference is good only as long as the list keeps that line.
TConcordanceEntry &AddEntryLine(TConcordanceList &list, const TConcordEntryRec &d)
{
    const int index = list.Add(LineOf(&list, d, list.OperatingInUnicode()));
    return *list.Line(index);
}

// A line whose search word stands at the midpoint, word long.
TConcordEntryRec LineWithSearchWord(const QString &text, int16_t midpoint, int16_t wordLength)
{
    TConcordEntryRec d = EmptyLine(text, midpoint);
    // The eleven slots stand for spans 45 to 55, so slot 5 is span 50, the search word. Its
    // position is 0 because positions count from the midpoint.
    d.fixed_sort_positions[5] = Pos(0, wordLength);
    return d;
}

// A failed save is reported as a test failure, but whatever bytes were written are still returned.
QByteArray SaveList(TConcordanceList &list)
{
    return Written([&](QIODevice &s) { EXPECT_TRUE(list.SaveToStream(s)); });
}

// Hands back the result unchecked, so that a caller can also expect a refusal.
bool ReadList(TConcordanceList &list, const QByteArray &bytes)
{
    TReadStream in(bytes);
    return list.ReadFromStream(in.device());
}

// Stands in for the code that reads a source text again. It counts the calls and keeps the last
// request, so a test can tell both whether the list asked and what it asked for.
class TCountingRereader : public TConcordanceRereader {
public:
    bool Reread(T_WholeConcordHolder &, const TConcordRereadRequest &request, TConcordEntryRec &line,
                int64_t &file_size) override
    {
        ++calls;
        last = request;
        line.conc_line = TStoredWord::Wide(QStringLiteral("a wider line"));
        // Much smaller than the 2100 characters the list asks for in the widening test, which
        // therefore expects both edges of the file to be reached.
        file_size = 100;
        return true;
    }
    int calls = 0;
    TConcordRereadRequest last;
};

}  // namespace

TEST(ConcordanceList, SavesAsVersionTwentyTwoWithItsColourBlock)
{
    auto list = StandaloneList();
    // Saving must raise this older number to 22 in the list itself as well as write the newer
    // layout.
    list->SetVersionNumber(12);
    list->fSpare_colours.plain_text_colour = 0x123456;
    // A value deep in the reserved part shows that the block is kept whole, not just its named
    // colours.
    list->fSpare_colours.reserved_130[61] = 0x99;
    AddEntryLine(*list, SampleLine());
    const QByteArray saved = SaveList(*list);
    EXPECT_EQ(list->GetVersionNumber(), 22);
    // The colour block is the last thing written and takes 192 bytes.
    EXPECT_EQ(saved.right(192), list->fSpare_colours.ToBytes());

    auto back = StandaloneList();
    ASSERT_TRUE(ReadList(*back, saved));
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(back->fSpare_colours.ToBytes(), list->fSpare_colours.ToBytes());
    EXPECT_EQ(back->Line(0)->fData.byte_position, 1234u);
    // One missing byte at the end must make the read fail instead of leaving a partly filled
    // colour block accepted.
    EXPECT_FALSE(ReadList(*back, saved.left(saved.size() - 1)));
}

TEST(ConcordanceList, VersionTenReadsAShortColourBlock)
{
    auto list = StandaloneList();
    list->fSpare_colours.plain_text_colour = 0x654321;
    AddEntryLine(*list, SampleLine());
    QByteArray saved = SaveList(*list);
    const int32_t ten = 10;
    // Makes a version 10 stream out of a current one: the number is overwritten where the save
    // recorded its position, and the next step shortens the colour block at the end from 192 bytes
    // to 144.
    Poke32(saved, list->StoredListInfo.SavedPosition, ten);
    saved.chop(192 - 144);
    auto back = StandaloneList();
    ASSERT_TRUE(ReadList(*back, saved));
    // Reading keeps the number found in the stream; it is saving that raises it.
    EXPECT_EQ(back->GetVersionNumber(), 10);
    EXPECT_EQ(back->fSpare_colours.plain_text_colour, 0x654321);
    EXPECT_EQ(back->Line(0)->fData.conc_line_chars, 22);
}

TEST(ConcordanceList, UnreadPercentagesComeFromTheTextsWords)
{
    T_WholeConcordHolder doc;
    AddFile(doc, QStringLiteral("/none/a.txt"), 200);
    AddFile(doc, QStringLiteral("/none/b.txt"), 0);
    struct Case {
        int32_t file;
        int32_t word;
        uint8_t percent;
    };
    // The percentage is the word number over the file's word total, rounded: 50 of 200 gives 25,
    // and 199 of 200 is 99.5 and gives 100. A file with no words, a file number with no entry (7)
    // and the number -1 all give 0, so no division by zero may happen.
    const Case cases[] = {{1, 50, 25}, {1, 199, 100}, {2, 50, 0}, {7, 50, 0}, {-1, 3, 0}};
    for (const Case &c : cases) {
        TConcordEntryRec d = LineWithSearchWord(QStringLiteral("a b"), 0, 1);
        d.filename_num = c.file;
        d.word_num = c.word;
        AddEntryLine(doc.ConcordanceList(), d);
    }
    const QByteArray saved = SaveList(doc.ConcordanceList());
    // Read back into the same document, because its file entries hold the word totals the
    // percentages are worked out from.
    ASSERT_TRUE(ReadList(doc.ConcordanceList(), saved));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_TRUE(doc.ConcordanceList().Line(i)->fData.has_percent);
        EXPECT_EQ(doc.ConcordanceList().Line(i)->fData.percent_of_file, cases[i].percent) << i;
    }
}

TEST(ConcordanceList, NumericalColumns)
{
    T_WholeConcordHolder doc;
    TConcordanceList &list = doc.ConcordanceList();
    TConcordEntryRec d = SampleLine();  // extras: units 3 2 0 1, positions 5 12 0 40, lengths 9 30 0 100
    // Two lines that differ in whether their extra data counts. With 0 the unit columns have
    // nothing to show and must give -1, as columns 5 and 12 do for row 1.
    d.ExtraConcordEntryDatNum = 2;
    AddEntryLine(list, d);
    TConcordEntryRec none = SampleLine();
    none.ExtraConcordEntryDatNum = 0;
    AddEntryLine(list, none);
    struct Case {
        int col;
        int row;
        bool raw;
        float value;
        bool percent;
    };
    // Columns 5, 7, 9 and 11 give the unit numbers, and 6, 8, 10 and 12 the positions within those
    // units. A position is shown as a percentage of the unit's length, so column 8 is 12 of 30, or
    // 40. Column 12 is 40 of 100, which gives 40 either way, and there only the percent flag tells
    // the two displays apart.
    const Case cases[] = {
        {0, 0, false, 1, false},      {0, 1, false, 2, false},   {4, 0, false, 77, false},
        {5, 0, false, 3, false},      {7, 0, false, 2, false},   {9, 0, false, 0, false},
        {11, 0, false, 1, false},     {6, 0, false, 5 * 100.0f / 9, true},
        {8, 0, false, 40, true},      {10, 0, false, 0, false},  // length 0: raw
        {12, 0, false, 40, true},     {6, 0, true, 5, false},    {12, 0, true, 40, false},
        {15, 0, false, 42, true},     {5, 1, false, -1, false},  {12, 1, false, -1, false},
        {1, 0, false, 1, false},      {3, 0, false, 1, false},   {13, 0, false, 1, false},
        {17, 0, false, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.col << " row " << c.row << " raw " << c.raw);
        // The choice between raw numbers and percentages belongs to the document, and the list
        // must follow it at the next call.
        doc.SetShowRawNumbers(c.raw);
        EXPECT_FLOAT_EQ(list.NumericalData(c.col, c.row), c.value);
        // ShowAsPercent describes the latest NumericalData call, so it has to be read after that
        // call and before another one.
        EXPECT_EQ(list.ShowAsPercent, c.percent);
    }
    doc.SetShowRawNumbers(false);
    list.NumericalData(6, 0);
    // Even when a percentage is returned, the undivided position stays available in raw_single.
    EXPECT_EQ(list.raw_single, 5.0f);
}

// Three search words with a limit of 100 allow 300 lines. The limit is not reached at 299, is
// reached at exactly 300, and is out of reach again with a limit of 101, which needs 303.
TEST(ConcordanceList, LineLimitTurnsAtSearchWordsTimesTheLimit)
{
    auto list = StandaloneList();
    list->fsearch_words_to_seek = 3;
    for (int i = 0; i < 299; ++i)
        AddEntryLine(*list, EmptyLine(QStringLiteral("x"), 0));
    EXPECT_FALSE(list->LineLimitReached(100));
    AddEntryLine(*list, EmptyLine(QStringLiteral("x"), 0));
    EXPECT_TRUE(list->LineLimitReached(100));
    EXPECT_FALSE(list->LineLimitReached(101));
}

TEST(ConcordanceList, CompletingUnitLengthsFillsOnlyThatUnitsLines)
{
    auto list = StandaloneList();
    const int32_t sentences[] = {1, 1, 2, 2, 2};
    for (int32_t s : sentences) {
        TConcordEntryRec d = EmptyLine(QStringLiteral("x"), 0);
        // The first number is the sentence and differs between lines, while the second, the
        // paragraph, is 1 throughout. A length written to the wrong kind of unit would therefore
        // show.
        d.extras.unit_numbers = {s, 1, 0, 0};
        AddEntryLine(*list, d);
    }
    // Completion does nothing for a kind of unit unless it is marked pending, and it starts from
    // the first uncompleted line, so both are set before the call.
    list->unit_length_pending[TConcordanceList::SentenceUnit] = true;
    list->first_uncompleted_line[TConcordanceList::SentenceUnit] = 0;
    list->CompleteUnitLengths(TConcordanceList::SentenceUnit, 2, 40);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list->Line(i)->fData.extras.unit_lengths[0], i >= 2 ? 40 : 0) << i;
        EXPECT_EQ(list->Line(i)->fData.extras.unit_lengths[1], 0) << i;
    }
    EXPECT_FALSE(list->unit_length_pending[TConcordanceList::SentenceUnit]);
    // The mark now stands at the line count, so lines added later are where the next completion
    // begins.
    EXPECT_EQ(list->first_uncompleted_line[TConcordanceList::SentenceUnit], 5);
    list->CompleteUnitLengths(TConcordanceList::SentenceUnit, 1, 99);  // not pending: nothing
    EXPECT_EQ(list->Line(0)->fData.extras.unit_lengths[0], 0);
    list->unit_length_pending[TConcordanceList::ParagraphUnit] = true;
    list->CompleteUnitLengths(TConcordanceList::ParagraphUnit, 1, 7);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list->Line(i)->fData.extras.unit_lengths[1], 7) << i;
    // Has no expectation of its own: the call must simply return without using the number as an
    // index.
    list->CompleteUnitLengths(9, 1, 7);  // no such unit
}

TEST(ConcordanceList, MergedLinesLoseTextAndSearchWord)
{
    T_WholeConcordHolder doc;
    AddFile(doc, QStringLiteral("/none/a.txt"), 10);
    TConcordEntryRec d = SampleLine();
    // A valid search word number, so that the change to -1 after the merge can be seen.
    d.filename_num = 1;
    d.sw_number = 0;
    AddEntryLine(doc.ConcordanceList(), d);
    T_WholeConcordHolder other;
    AddEntryLine(other.ConcordanceList(), d);
    AddEntryLine(other.ConcordanceList(), d);
    // The lines move instead of being copied: the other list ends empty and the moved lines take
    // this list as their Parent. Their file number 1 referred to the other document and would name
    // the wrong text here, so it becomes -1, and the source file column is then blank.
    EXPECT_TRUE(doc.ConcordanceList().MergeWith(other.ConcordanceList()));
    TConcordanceList &list = doc.ConcordanceList();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(other.ConcordanceList().Count(), 0);
    EXPECT_TRUE(list.Modified());
    EXPECT_EQ(list.Line(0)->fData.filename_num, 1);
    for (int i : {1, 2}) {
        EXPECT_EQ(list.Line(i)->fData.filename_num, -1);
        EXPECT_EQ(list.Line(i)->fData.sw_number, -1);
        EXPECT_EQ(list.Line(i)->Parent, &list);
        EXPECT_TRUE(list.Line(i)->GetAWordAsString(i, 13, true).isEmpty());
    }
    // Column 13 gives the bare file name until the document is told to show full paths. The text
    // is worked out at each call, so the change needs no rebuilding of the lines.
    EXPECT_EQ(list.Line(0)->GetAWordAsString(0, 13, true), QStringLiteral("a.txt"));
    doc.SetShowFullFilenamePath(true);
    EXPECT_EQ(list.Line(0)->GetAWordAsString(0, 13, true), QStringLiteral("/none/a.txt"));
}

// A line whose word at span (one of the fixed eleven) is given by word.
struct TSpanWordLine {
    const char *name;
    QString text;
    int16_t midpoint;
    // Place and length of the word, the place counted from midpoint and not from the start of the
    // text.
    TSortInfoRec word;
    int span;
    bool hasTag;
    // Passed to the lookup by the tests; it is not part of the record Line() builds.
    int32_t limit;

    TConcordEntryRec Line() const
    {
        TConcordEntryRec d = EmptyLine(text, midpoint);
        d.sw_contains_a_tag = hasTag;
        // A span outside the fixed eleven has no slot, and the check keeps the index within the
        // array.
        if (span >= 45 && span <= 55)
            d.fixed_sort_positions[size_t(span - 45)] = word;
        return d;
    }
};

TEST(ConcordanceList, WordAtSpan)
{
    auto list = StandaloneList();
    struct Case : TSpanWordLine {
        const char *expected;  // null: no word
    };
    // The stored stretch is raw and the lookup trims it: "dog," of length 4 gives "dog". With the
    // tag flag set, "<b>fox</b>" loses its tags, and without it only the final ">" goes. For span
    // 50 a "<" just before the word is drawn in, but not when the word starts at character 0. A
    // word that starts before the line or ends past it is refused, as is one whose end reaches the
    // limit: 4 + 3 is not below 7.
    const Case cases[] = {
        {{"a plain word", QStringLiteral("the dog, ran"), 4, Pos(0, 4), 51, false, 100}, "dog"},
        {{"a leading tag skipped", QStringLiteral("the <b>fox</b> ran"), 4, Pos(0, 10), 50, true, 100}, "fox"},
        {{"tags kept without the flag", QStringLiteral("the <b>fox</b> ran"), 4, Pos(0, 10), 50, false, 100},
         "<b>fox</b"},
        {{"< before the search word", QStringLiteral("x <fox> y"), 3, Pos(0, 3), 50, false, 100}, "<fox"},
        {{"< only checked for the search word", QStringLiteral("x <fox> y"), 3, Pos(0, 3), 51, false, 100}, "fox"},
        {{"search word at character 0", QStringLiteral("fox ran"), 0, Pos(0, 3), 50, false, 100}, "fox"},
        {{"only punctuation", QStringLiteral("a ... b"), 2, Pos(0, 3), 51, false, 100}, nullptr},
        {{"no word", QStringLiteral("a b"), 0, Pos(0, 0), 51, false, 100}, nullptr},
        {{"before the line", QStringLiteral("a b"), 0, Pos(-2, 1), 51, false, 100}, nullptr},
        {{"beyond the limit", QStringLiteral("abc def"), 4, Pos(0, 3), 51, false, 7}, nullptr},
        {{"beyond the line", QStringLiteral("abc def"), 4, Pos(0, 30), 51, false, 1000}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TConcordEntryRec d = c.Line();
        // Starts as true so that the check below proves the call clears it, also when no word is
        // found.
        bool lemmatised = true;
        const TStoredWord w = list->WordAtSpan(d, uint8_t(c.span), lemmatised, c.limit);
        EXPECT_FALSE(lemmatised);
        if (!c.expected)
            EXPECT_TRUE(w.IsNull());
        else
            EXPECT_EQ(w.WideText(), QString::fromLatin1(c.expected));
    }
}

// The counting takes a word straight from the line at the place the list
// finds for it: that stretch must be the word WordAtSpan gives, in a line
// held one byte a unit, one held as UTF-16 and one of 8-bit text alike.
TEST(ConcordanceList, WordPlaceIsWhereWordAtSpanTakesItsWord)
{
    auto list = StandaloneList();
    constexpr uint32_t CodePage = 1252;
    struct Case : TSpanWordLine {
        QString expected;  // null: no word
        // False for the two texts with characters beyond the first plane, which code page 1252
        // cannot hold.
        bool alsoAs8Bit;
    };
    const Case cases[] = {
        {{"tags round the search word", QStringLiteral("the <b>fox</b> ran"), 4, Pos(0, 10), 50, true, 100},
         QStringLiteral("fox"), true},
        {{"< before the search word", QStringLiteral("x <fox> y"), 3, Pos(0, 3), 50, false, 100},
         QStringLiteral("<fox"), true},
        {{"a letter beyond the first plane ends the word", QStringLiteral("a fo\U0001D400, b"), 2, Pos(0, 5), 51,
         false, 100}, QStringLiteral("fo\U0001D400"), false},
        {{"a symbol beyond the first plane is trimmed", QStringLiteral("a ok\U0001F600 b"), 2, Pos(0, 4), 51, false,
         100}, QStringLiteral("ok"), false},
        {{"a letter above 127 kept, a mark above 127 trimmed", QStringLiteral("un caf\u00E9\u2026 x"), 3,
         Pos(0, 5), 51, false, 100}, QStringLiteral("caf\u00E9"), true},
        {{"a letter only the code page makes one", QStringLiteral("ja ka\u0161. x"), 3, Pos(0, 4), 51, false, 100},
         QStringLiteral("ka\u0161"), true},
        {{"a Latin-1 line", QStringLiteral("so na\u00EFve! x"), 3, Pos(0, 6), 51, false, 100},
         QStringLiteral("na\u00EFve"), true},
        {{"the word's end at the limit", QStringLiteral("abc def"), 4, Pos(0, 3), 51, false, 7}, QString(), true},
        {{"the word's end just inside the limit", QStringLiteral("abc def"), 4, Pos(0, 3), 51, false, 8},
         QStringLiteral("def"), true},
        {{"only punctuation", QStringLiteral("a ... b"), 2, Pos(0, 3), 51, false, 100}, QString(), true},
    };
    for (const Case &c : cases) {
        for (const bool eightBit : {false, true}) {
            if (eightBit && !c.alsoAs8Bit)
                continue;
            SCOPED_TRACE(std::string(c.name) + (eightBit ? " (8-bit)" : " (UTF-16)"));
            TConcordEntryRec d = c.Line();
            if (eightBit)
                d.conc_line = TStoredWord::Ansi(WideCharToMultiByte(CodePage, 0, c.text));
            const auto span = TConcordance_span_type(c.span);
            const TConcordanceList::TWordPlace place = list->WordPlaceAtSpan(d, span, c.limit);
            bool lemmatised = true;
            const TStoredWord w = list->WordAtSpan(d, span, lemmatised, c.limit);
            EXPECT_FALSE(lemmatised);
            // No lemma head takes the place of the word here, so the stretch in the line is the
            // word itself and the two results can be compared.
            EXPECT_FALSE(place.head_replaces);
            // A null expected string means no word, which differs from an empty one; the place and
            // the word must agree on that.
            if (c.expected.isNull()) {
                EXPECT_FALSE(place.Found());
                EXPECT_TRUE(w.IsNull());
                continue;
            }
            ASSERT_TRUE(place.Found());
            EXPECT_EQ(w.ToWideString(CodePage), c.expected);
            TConcordText::TWideScratch scratch;
            // The place counts in the line's own units, bytes for 8-bit text and UTF-16 units
            // otherwise, so each form is cut first and converted afterwards.
            const QString atPlace =
                eightBit ? ConvertedToWideString(d.conc_line.AnsiMid(place.start, place.length), CodePage)
                         : d.conc_line.WideView(place.start, place.length, scratch).toString();
            EXPECT_EQ(atPlace, c.expected);
        }
    }
}

TEST(ConcordanceList, WordAtSpanGivesLemmaHeadsExceptForTheSearchWord)
{
    testsupport::ScratchDir dir;
    const QString lemmas = dir.write(QStringLiteral("lemmas.txt"), "go -> went, goes\n");
    // The list is loaded into the current tool's variable and not into the document, which merely
    // has its use switched on. It is cleared at the end so that later tests do not meet these
    // lemmas.
    ASSERT_EQ(LoadedOne(current_tool_var, lemmas, LemmaListKind, nullptr, nullptr, 1033), 1);
    T_WholeConcordHolder doc;
    doc.Using_Lemmalist = true;
    // With the midpoint at 3, the offsets 0, 5 and 10 lead to "went", "home" and the second "went"
    // at character 13. The same form thus stands once as search word and once as context word.
    TConcordEntryRec d = EmptyLine(QStringLiteral("he went home went"), 3);
    d.fixed_sort_positions[5] = Pos(0, 4);
    d.fixed_sort_positions[7] = Pos(10, 4);
    d.fixed_sort_positions[6] = Pos(5, 4);
    bool lemmatised = false;
    EXPECT_EQ(doc.ConcordanceList().WordAtSpan(d, 50, lemmatised, 100).WideText(), QStringLiteral("went"));
    // The flag says that a head exists for the form, even though the search word is handed back as
    // it stands. A caller cannot take it to mean that the text was replaced.
    EXPECT_TRUE(lemmatised);
    EXPECT_EQ(doc.ConcordanceList().WordAtSpan(d, 52, lemmatised, 100).WideText(), QStringLiteral("go"));
    EXPECT_TRUE(lemmatised);
    EXPECT_EQ(doc.ConcordanceList().WordAtSpan(d, 51, lemmatised, 100).WideText(), QStringLiteral("home"));
    EXPECT_FALSE(lemmatised);
    ClearOne(current_tool_var, LemmaListKind);
}

TEST(ConcordanceList, StopListWordMarksItsLinesInAnyCase)
{
    auto list = StandaloneList();
    AddEntryLine(*list, LineWithSearchWord(QStringLiteral("so The end"), 3, 3));
    AddEntryLine(*list, LineWithSearchWord(QStringLiteral("a dog ran"), 2, 3));
    // The full stop is within the stored length, so this line matches only if the word is trimmed
    // before the comparison. The next line checks that the whole word has to match, not just its
    // beginning.
    AddEntryLine(*list, LineWithSearchWord(QStringLiteral("THE."), 0, 4));
    AddEntryLine(*list, LineWithSearchWord(QStringLiteral("theme"), 0, 5));
    list->StoplistWordFound(QStringLiteral("the"), true, 0, 0);
    // Lines marked by the first call are found and counted again, so stoplist_tokens counts
    // matches, not deleted lines.
    list->StoplistWordFound(QStringLiteral("the"), true, 3, 7);
    EXPECT_TRUE(list->EntryDeleted(0));
    EXPECT_FALSE(list->EntryDeleted(1));
    EXPECT_TRUE(list->EntryDeleted(2));
    EXPECT_FALSE(list->EntryDeleted(3));
    EXPECT_EQ(list->stoplist_tokens, 4);  // two lines, told twice
}

TEST(ConcordanceList, RereadingWidensALineWhileItsTextIsThere)
{
    testsupport::ScratchDir dir;
    const QString text = dir.write(QStringLiteral("t/a.txt"), "some text");
    T_WholeConcordHolder doc;
    AddFile(doc, text, 2);
    TConcordanceList &list = doc.ConcordanceList();
    TConcordEntryRec d = SampleLine();
    d.filename_num = 1;
    // The hit lies only 40 bytes into the text, so the wider context would begin before the file
    // does and the request has to start at byte 0.
    d.byte_position = 40;
    d.conc_line_chars = 100;
    AddEntryLine(list, d);
    TConcordEntryRec longLine = d;
    longLine.conc_line_chars = 5000;
    AddEntryLine(list, longLine);
    TConcordEntryRec merged = d;
    merged.filename_num = -1;
    AddEntryLine(list, merged);

    auto rereader = std::make_shared<TCountingRereader>();
    SetConcordanceRereader(rereader);
    // Asking for a wider line adds 2000 characters to the 100 the line was built with, which makes
    // the 2100 seen in the request and in the returned record.
    const TConcordEntryRec wider = list.ConcordData(0, true);
    EXPECT_EQ(rereader->calls, 1);
    EXPECT_EQ(wider.conc_line.WideText(), QStringLiteral("a wider line"));
    EXPECT_EQ(wider.conc_line_chars, 2100);
    EXPECT_EQ(rereader->last.characters_to_save, 2100);
    EXPECT_EQ(rereader->last.start_byte, 0u);
    EXPECT_EQ(rereader->last.known_hit, 40u);
    EXPECT_EQ(rereader->last.file.base.file_name, QStringLiteral("a.txt"));
    EXPECT_TRUE(list.fAtFileEdge[0]);
    EXPECT_TRUE(list.fAtFileEdge[1]);
    // The list must not be left marked busy once the rereading is over.
    EXPECT_FALSE(list.ListBusy());
    // The status started as unknown and was settled by looking for the file. Index 0 here is the
    // file that the line calls 1.
    EXPECT_EQ(doc.Filenames().GetFileStatus(0), fs_exists);

    list.ConcordData(1, true);  // 5000 characters: never
    list.ConcordData(2, true);  // no source text
    list.ConcordData(0, false);
    EXPECT_EQ(rereader->calls, 1);

    ASSERT_TRUE(QFile::remove(text));
    list.ConcordData(0, true);
    EXPECT_EQ(doc.Filenames().GetFileStatus(0), fs_moved);
    // Restoring the file shows that the list goes by the recorded status and does not look on the
    // disk again, so the count of calls stays at 1.
    dir.write(QStringLiteral("t/a.txt"), "back again");
    list.ConcordData(0, true);  // a text found gone stays gone
    EXPECT_EQ(rereader->calls, 1);
    EXPECT_EQ(doc.Filenames().GetFileStatus(0), fs_moved);
    // The rereader is shared by all lists, and the next test relies on none being installed.
    SetConcordanceRereader(nullptr);
}

TEST(ConcordanceList, AGoneTextIsMarkedMovedWithoutAProcessor)
{
    T_WholeConcordHolder doc;
    AddFile(doc, QStringLiteral("/nowhere/at/all.txt"), 2);
    TConcordEntryRec d = SampleLine();
    d.filename_num = 1;
    AddEntryLine(doc.ConcordanceList(), d);
    // Whether the text exists is checked even when nothing is installed to read it. The request
    // then fails quietly: the file is marked as moved and the line keeps its 30 characters.
    doc.ConcordanceList().ConcordData(0, true);
    EXPECT_EQ(doc.Filenames().GetFileStatus(0), fs_moved);
    EXPECT_EQ(doc.ConcordanceList().Line(0)->fData.conc_line_chars, 30);
}

// An index below 0 or past the end gives an empty record, with or without the request for a wider
// line, and last_ConcordEntry is left null instead of pointing at a stale line.
TEST(ConcordanceList, RecordsOutsideTheListAreEmpty)
{
    auto list = StandaloneList();
    EXPECT_EQ(list->ConcordData(0, true).conc_line.IsNull(), true);
    EXPECT_EQ(list->ConcordData(-1, false).byte_position, 0u);
    EXPECT_EQ(list->last_ConcordEntry, nullptr);
}

TEST(ConcordanceList, AddingKeepsTheFattestHitAndLinesWithoutContextWordsAreUnknown)
{
    auto list = StandaloneList();
    TConcordEntryRec d = EmptyLine(QStringLiteral("x"), 0);
    d.hit_characters = 9;
    AddEntryLine(*list, d);
    // A shorter hit after a longer one must not lower the maximum, which stays at 9.
    d.hit_characters = 4;
    AddEntryLine(*list, d);
    EXPECT_EQ(list->fFattest_hit, 9);
    EXPECT_FALSE(list->AnyUnknownAverageWordFrequency());
    // Drops the context words from d alone, so the two lines already added stay known and the
    // third by itself turns the answer to true.
    d.other_context_words.reset();
    AddEntryLine(*list, d);
    EXPECT_TRUE(list->AnyUnknownAverageWordFrequency());
}

namespace {

// Takes the place of the real sorts and leaves the order of the lines alone. It records what the
// list passes on, so a test can check the request apart from any sorting.
class TRecordingSorts : public TConcordanceSorts {
public:
    void SetMainSort(TConcordanceList &, uint8_t kind) override { mainKinds.append(kind); }
    void CompleteResort(TConcordanceList &list, uint32_t newLCID, uint8_t how, int32_t, int32_t start,
                        int32_t finish, bool) override
    {
        lcid = newLCID;
        kind = how;
        range = {start, finish};
        // Read while the call is running, because that is the only moment that shows whether the
        // list cleared the highlights before sorting or after it.
        highlightsSeen = list.Count() > 0 ? list.Line(0)->Highlight_number : 0;
    }
    void SetBase(TConcordanceList &, TMVBaseListObject *, uint8_t stage) override { stages.append(stage); }
    QList<uint8_t> mainKinds;
    uint32_t lcid = 0;
    uint8_t kind = 0;
    std::pair<int32_t, int32_t> range;
    int32_t highlightsSeen = 0;
    QList<uint8_t> stages;
};

}  // namespace

TEST(ConcordanceList, SortsGoThroughTheInstalledSorts)
{
    auto sorts = std::make_shared<TRecordingSorts>();
    // Installed before the document is built, since building it already sets the main sort by
    // source file, as the first check shows.
    SetConcordanceSorts(sorts);
    T_WholeConcordHolder doc;
    EXPECT_EQ(sorts->mainKinds, QList<uint8_t>{TConcordanceList::SourceFileSortKind});
    TConcordanceList &list = doc.ConcordanceList();
    AddEntryLine(list, SampleLine()).Highlight_number = 4;
    AddEntryLine(list, SampleLine());
    // DoASort takes its kind from the first slot of the document's settings, so 18 must arrive at
    // the sorts unchanged, together with the list's own language and the range 0 to 1.
    doc.fSettings.sort_kinds[0] = 18;
    list.DoASort(-1, 0, 1, false);
    EXPECT_EQ(sorts->kind, 18);
    EXPECT_EQ(sorts->lcid, list.LCID());
    EXPECT_EQ(sorts->range, (std::pair<int32_t, int32_t>{0, 1}));
    // The first line was given highlight 4, so -1 means the highlights were reset before the sorts
    // were called.
    EXPECT_EQ(sorts->highlightsSeen, -1);
    list.SetBase(list.Line(1), 2);
    EXPECT_EQ(sorts->stages, QList<uint8_t>{2});
    SetConcordanceSorts(nullptr);
}

TEST(ConcordanceList, FindsLinesByTheirText)
{
    auto list = StandaloneList();
    AddEntryLine(*list, EmptyLine(QStringLiteral("a cat sat"), 2));
    AddEntryLine(*list, EmptyLine(QStringLiteral("the Fox ran"), 4));
    EXPECT_EQ(list->Find_PosWordStr(QStringLiteral("fox"), false, false, false, false, 0), 1);
    // The same search as above with the first flag set: "fox" no longer matches "Fox", and a
    // failed search gives -1.
    EXPECT_EQ(list->Find_PosWordStr(QStringLiteral("fox"), true, false, false, false, 0), -1);
    EXPECT_EQ(list->Find_PosWordStr(QStringLiteral("a cat"), true, true, false, false, 0), 0);
    EXPECT_EQ(list->Find_Word(TStoredWord::Wide(QStringLiteral("the Fox ran"))), 1);
    EXPECT_EQ(list->Find_Word(TStoredWord::Wide(QStringLiteral("nothing"))), -1);
}

// The order is the reverse of a usual comparison: -1 when the first number is the larger, so that
// it sorts to the front, and 0 for equal numbers.
TEST(ConcordanceList, DescendingComparisonPutsTheLargerFirst)
{
    EXPECT_EQ(CompareIntegersDescendingYielding(5, 3), -1);
    EXPECT_EQ(CompareIntegersDescendingYielding(3, 5), 1);
    EXPECT_EQ(CompareIntegersDescendingYielding(4, 4), 0);
}

TEST(ConcordanceList, TagColoursReachEveryLine)
{
    auto list = StandaloneList();
    for (int i = 0; i < 2; ++i) {
        TConcordEntryRec d = EmptyLine(QStringLiteral("x"), 0);
        TTagPositionRec tag;
        // Tag numbers count from 1, so this tag takes its colours from the first element of the
        // list passed to ChangeTagColours.
        tag.tag_number = 1;
        d.tag_positions_in_line->Add(tag);
        AddEntryLine(*list, d);
    }
    TextTagRec coloured;
    coloured.FromSwapFile.foreground_colour = 0xAB;
    coloured.FromSwapFile.background_colour = 0xCD;
    list->ChangeTagColours({coloured});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(list->Line(i)->fData.tag_positions_in_line->GetTagPosition(0).tag_colours,
                  (TForeBackColoursArray{0xAB, 0xCD}));
}

// Lines added to a list share blocks of room; a line still held elsewhere
// (as a zap's undo holds it) keeps its record after its list has let all
// its lines go and after the list itself has gone.
TEST(ConcordanceList, AddedLinesOutliveTheirListWhileHeld)
{
    auto list = concfixture::StandaloneList();
    std::vector<TMVEntryRef> kept;
    for (int i = 0; i < 40; ++i) {
        TConcordEntryRec d = concfixture::SampleLine();
        d.word_num = i;
        d.conc_line = TStoredWord::Wide(QStringLiteral("line %1").arg(i));
        EXPECT_EQ(list->AddLine(std::move(d)), i);
        if (i % 13 == 0)
            kept.push_back(list->EntryRef(i));
    }
    ASSERT_EQ(list->Count(), 40);
    for (int i = 0; i < 40; ++i) {
        ASSERT_NE(list->Line(i), nullptr);
        EXPECT_EQ(list->Line(i)->fData.word_num, i);
        EXPECT_EQ(list->Line(i)->Parent, list.get());
    }
    // The lines are let go first and the list destroyed afterwards, so from here on the references
    // in kept are what holds these four records.
    list->Clear();
    list.reset();
    ASSERT_EQ(kept.size(), 4u);
    for (size_t k = 0; k < kept.size(); ++k) {
        const auto *line = dynamic_cast<const TConcordanceEntry *>(kept[k].get());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->fData.word_num, int(k * 13));
        EXPECT_EQ(line->fData.conc_line.WideText(), QStringLiteral("line %1").arg(k * 13));
    }
}

// Word counting: words cut from the reader's buffers, the word-list settings
// applied, unit lengths and type/token blocks, and the customisation library.
#include "corpus/wordlist_counting.h"
#include "corpus/tree_seed_words.h"

#include "corpus/wordlist_document.h"
#include "outside/code_pages.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using testsupport::ScratchDir;

namespace {

// The tree is given one kind per code unit beside the text. A run of Letter units makes a word and
// a Space unit ends it, which is why a blank has to carry Space and not Letter.
constexpr uint16_t Letter = C1_DEFINED | C1_ALPHA | C1_LOWER;
constexpr uint16_t Digit = C1_DEFINED | C1_DIGIT;
constexpr uint16_t Space = C1_DEFINED | C1_SPACE | C1_BLANK;
constexpr uint16_t Stop = C1_DEFINED | C1_PUNCT;

// A processed buffer written out kind by kind.
struct TBuffer {
    QString text;
    // Runs parallel to text: kinds[i] describes the code unit text[i]. Both must keep the same
    // length, because Feed passes a single length that covers the two.
    std::vector<uint16_t> kinds;

    // Appends as many copies of kind as s has code units, which keeps text and kinds in step. It
    // returns the buffer itself so that calls can be chained.
    TBuffer &add(const QString &s, uint16_t kind)
    {
        text += s;
        kinds.insert(kinds.end(), size_t(s.size()), kind);
        return *this;
    }
    // The trailing blank keeps the next word from running into this one. Tests that need a tag to
    // touch a word call add instead.
    TBuffer &word(const QString &w) { return add(w, Letter).add(QStringLiteral(" "), Space); }
    // Gives wa, wb, wc and so on, starting over after wz, so n is the number of running words
    // while at most 26 different ones occur. words(12) runs from wa to wl.
    TBuffer &words(int n)
    {
        for (int i = 0; i < n; ++i)
            word(QStringLiteral("w") + QChar(u'a' + i % 26));
        return *this;
    }
    // A marker takes one position in the buffer: a blank whose kind is KIND_MARKER plus the
    // segment code. The blank keeps text and kinds equally long, and the code travels in the kind
    // alone.
    TBuffer &marker(int code) { return add(QStringLiteral(" "), uint16_t(KIND_MARKER + code)); }
    TBuffer &tag(const QString &t) { return add(t, KIND_KEPT_TAG_BASE); }
};

class Counting : public ::testing::Test {
protected:
    // The settings store and the run context outlive a document, so what an earlier test left
    // there is undone first. A panic_mode left at 2 would stop the tree before it counted a word.
    void SetUp() override
    {
        SetAllDefaults();
        SetCurrentTool(0);
        ProcessRunContext().panic_mode = 0;
    }
    // Tests write case and customisation switches to the store. Left there, a UserDLLFileName
    // pointing into this test's scratch folder would reach the next document.
    void TearDown() override { SetAllDefaults(); }

    // The document takes its word-list settings from the store while it is constructed, so
    // SetTokvaultValue calls have to come before this one. Numbers are then switched on directly,
    // since otherwise a word holding a digit, such as w000123, would be listed as #.
    std::unique_ptr<T_WholeWordlistHolder> NewDocument()
    {
        auto doc =
            std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
        doc->TextSettings.numbers_included = 1;
        return doc;
    }

    // The entries the tree hands over: "word" or "prefix|word", with f.
    static QMap<QString, int32_t> Entries(T_WholeWordlistHolder &doc, TWordlistTree &tree)
    {
        // Emptied first, so that a second call shows the tree as it stands now without the
        // previous hand-over. The tree keeps its counts through a hand-over, so feeding can go on
        // and the totals grow.
        doc.Words().ClearButNotGridHeadings();
        tree.HandItemsToWordList();
        QMap<QString, int32_t> out;
        for (int32_t i = 0; i < doc.Words().Count(); ++i) {
            const TWordlist_entry_rec &r = doc.Words().WordlistEntry(i)->data;
            QString key = r.w.ToWideString(1252);
            if (!r.prefix.IsEmpty())
                key = r.prefix.ToWideString(1252) + QLatin1Char('|') + key;
            out.insert(key, r.f);
        }
        return out;
    }

    // Passes the buffer as UTF-16, marked by the final true. Words reach the tree in the case they
    // are written in; folding to capitals when case is ignored happens on the way through
    // ReadThrough, so dog is listed here as dog even with the default settings.
    static void Feed(TWordlistTree &tree, const TBuffer &b)
    {
        tree.Processed_Buffer(b.text.utf16(), b.kinds.data(), int32_t(b.text.size()), 0, true);
    }

    ScratchDir dir;
};

// Reads a text through the word-list processor into a fresh tree.
struct TReadText {
    // Built with a pointer to the document, so the document has to outlive it. The callers declare
    // the document before the result, and C++ destroys the two in reverse order.
    std::unique_ptr<TWordlistTree> tree;
    bool read = false;
};

// Builds and seeds a tree, then lets a TWordlistBufferProcessor cut the file into typed buffers
// for it. The file number is set before the reading, as the number of texts a word occurs in is
// counted by it.
TReadText ReadThrough(T_WholeWordlistHolder &doc, const QString &path)
{
    TReadText r;
    r.tree = std::make_unique<TWordlistTree>(&doc, doc.StatsList().Overall_stats);
    r.tree->Seed_Tree();
    r.tree->Clearables.file_number = 1;
    TChosenFileDetailsFullRec d;
    d.folder = QFileInfo(path).absolutePath();
    d.base.file_name = QFileInfo(path).fileName();
    // The callback holds this plain pointer. Returning r does not disturb it, because moving a
    // unique_ptr leaves the tree itself where it is.
    TWordlistTree *tree = r.tree.get();
    TWordlistBufferProcessor p(&doc, true, false, 0, d, tree, nullptr,
                               [tree](bool u) { tree->ConvertToUnicode(u); });
    // A failed set-up skips the reading through &&, so ReadAndProcess does not run on a buffer
    // that was not prepared, and read stays false.
    r.read = p.SetupTheBuffer() && p.ReadAndProcess(1);
    return r;
}

}  // namespace

TEST_F(Counting, WordsFromTheReaderFollowTheSettings)
{
    // Sixty letters exceed the length limit in force, so the word is listed as 49 of them and a
    // plus sign, 50 units together. Its full length also lies outside the length table, whose last
    // index is 50.
    const QString sixty(60, QLatin1Char('a'));
    struct Case {
        const char *what;
        QByteArray text;
        bool caseSensitive;
        bool numbersKept;
        QMap<QString, int32_t> entries;
        // Words replaced by # are left out here and counted in numbersReplaced instead. For abc1 x
        // 2024 y these are x and y, so 2, with another 2 replaced.
        int32_t wordsCounted;
        int32_t numbersReplaced;
        // Pairs of a word length and the number of words that have it. The length is that of the
        // word in the text: abc1 and 2024 give two words of length 4 although both are listed as
        // #.
        std::vector<std::pair<int, int32_t>> lengths;
    };
    const Case cases[] = {
        {"a 60-letter word is cut to 49 letters and +", sixty.toLatin1() + " ok\n", true, true,
         {{QString(49, QLatin1Char('a')) + QLatin1Char('+'), 1}, {QStringLiteral("ok"), 1}}, 2, 0, {{2, 1}}},
        {"a word with a digit becomes # when numbers are not kept", "abc1 x 2024 y\n", true, false,
         {{QStringLiteral("#"), 2}, {QStringLiteral("x"), 1}, {QStringLiteral("y"), 1}}, 2, 2, {{4, 2}, {1, 2}}},
        {"numbers kept stay as they are", "abc1 x\n", true, true,
         {{QStringLiteral("abc1"), 1}, {QStringLiteral("x"), 1}}, 2, 0, {{4, 1}, {1, 1}}},
        {"The and the are one word when case is ignored", "The the THE cat\n", false, true,
         {{QStringLiteral("THE"), 3}, {QStringLiteral("CAT"), 1}}, 4, 0, {{3, 4}}},
        {"case kept", "The the cat\n", true, true,
         {{QStringLiteral("The"), 1}, {QStringLiteral("the"), 1}, {QStringLiteral("cat"), 1}}, 3, 0, {{3, 3}}},
        {"the last word of a text without a line break counts", "one two", true, true,
         {{QStringLiteral("one"), 1}, {QStringLiteral("two"), 1}}, 2, 0, {{3, 2}}},
    };
    for (const Case &c : cases) {
        // Case is a store setting that the document reads when it is made, so it comes before
        // NewDocument. Whether numbers are kept is changed on the finished document, before the
        // tree is built.
        SetTokvaultValue(-1, QStringLiteral("WordlistCaseSensitive"), c.caseSensitive);
        auto doc = NewDocument();
        doc->TextSettings.numbers_included = c.numbersKept ? 1 : 0;
        const QString path = dir.write(QStringLiteral("t.txt"), c.text);
        TReadText r = ReadThrough(*doc, path);
        ASSERT_TRUE(r.read) << c.what;
        EXPECT_EQ(Entries(*doc, *r.tree), c.entries) << c.what;
        EXPECT_EQ(r.tree->Clearables.wd_contagems[0], c.wordsCounted) << c.what;
        EXPECT_EQ(r.tree->Clearables.numbers_removed_count, c.numbersReplaced) << c.what;
        // The comparison covers the whole array, so a word counted under a length the case does
        // not name fails the test too.
        std::array<int32_t, 51> lengths{};
        for (const auto &[length, count] : c.lengths)
            lengths[size_t(length)] = count;
        EXPECT_EQ(r.tree->ftemp_stats.word_lengths, lengths) << c.what << " (60 letters are not counted by length)";
    }
}

TEST_F(Counting, LimitsOfLengthAndFrequency)
{
    auto doc = NewDocument();
    TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
    tree.Seed_Tree();
    tree.Clearables.file_number = 1;
    // The limits are changed after the tree was built and seeded and must still take effect, so
    // the tree has to consult the document's settings as it counts and hands over, not a copy from
    // its construction.
    doc->WordlistSettings.min_word_length = 2;
    doc->WordlistSettings.max_word_length = 0;  // no cut
    doc->WordlistSettings.min_frequency = 0;
    Feed(tree, TBuffer().word(QStringLiteral("a")).word(QStringLiteral("bb")).word(QString(70, QLatin1Char('c'))));
    EXPECT_EQ(doc->WordlistSettings.running_words, 2) << "a word below the shortest length is not a running word";
    const QMap<QString, int32_t> entries = Entries(*doc, tree);
    EXPECT_EQ(entries, (QMap<QString, int32_t>{{QStringLiteral("bb"), 1}, {QString(70, QLatin1Char('c')), 1}}))
        << "no seed reaches the list at frequency 0";

    // The limits apply at hand-over to the totals since the start. bb has 1 + 1 = 2 and passes, dd
    // has 4 and lies above 3, and the 70-letter word still has 1 and lies below 2.
    doc->WordlistSettings.min_frequency = 2;
    doc->WordlistSettings.max_frequency = 3;
    Feed(tree, TBuffer().word(QStringLiteral("bb")).word(QStringLiteral("dd")).word(QStringLiteral("dd"))
                   .word(QStringLiteral("dd")).word(QStringLiteral("dd")));
    EXPECT_EQ(Entries(*doc, tree), (QMap<QString, int32_t>{{QStringLiteral("bb"), 2}}));
}

// The tag becomes the entry's prefix whichever side of the word it stands on, so <NN>dog and
// dog<NN> share one entry. With CountTagsOnly the tag takes the word's place as well, giving <NN>
// with the prefix <NN>, and the untagged cat is not listed.
TEST_F(Counting, TagsWrittenWithAWord)
{
    struct Case {
        const char *what;
        TBuffer buffer;
        uint8_t treatment;
        QMap<QString, int32_t> entries;
    };
    const QString nn = QStringLiteral("<NN>");
    const Case cases[] = {
        {"tag after the word", TBuffer().add(QStringLiteral("dog"), Letter).tag(nn).add(QStringLiteral(" "), Space), 0,
         {{nn + QStringLiteral("|dog"), 1}}},
        {"tag before the word", TBuffer().tag(nn).add(QStringLiteral("dog"), Letter).add(QStringLiteral(" "), Space),
         0, {{nn + QStringLiteral("|dog"), 1}}},
        {"both ways are one item", TBuffer().tag(nn).add(QStringLiteral("dog "), Letter).add(QStringLiteral("dog"), Letter)
                                       .tag(nn).add(QStringLiteral(" "), Space),
         0, {{nn + QStringLiteral("|dog"), 2}}},
        {"only tags counted", TBuffer().add(QStringLiteral("dog"), Letter).tag(nn).add(QStringLiteral(" cat "), Letter),
         CountTagsOnly, {{nn + QLatin1Char('|') + nn, 1}}},
    };
    for (const Case &c : cases) {
        auto doc = NewDocument();
        doc->TextSettings.tag_treatment = c.treatment;
        TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
        tree.Seed_Tree();
        tree.Clearables.file_number = 1;
        // The cases are const, so the kinds are corrected in a copy. Without the correction the
        // two dogs of the third case would form a single run of letters.
        TBuffer b = c.buffer;
        // Fix the kinds of the blank inside "dog cat" buffers: blanks are
        // spaces, not letters.
        for (qsizetype i = 0; i < b.text.size(); ++i)
            if (b.text.at(i) == QLatin1Char(' '))
                b.kinds[size_t(i)] = Space;
        Feed(tree, b);
        EXPECT_EQ(Entries(*doc, tree), c.entries) << c.what;
        EXPECT_TRUE(tree.has_defined_tags) << c.what;
    }
}

TEST_F(Counting, UnitLengthsByMarkers)
{
    auto doc = NewDocument();
    TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
    tree.Seed_Tree();
    tree.Clearables.file_number = 1;
    // The mark-up ends sentences and headings itself, so their starts add
    // nothing.
    tree.SetArrayOfTagsFound({0, 1, 0, 0, 0, 1, 0, 0});
    TBuffer b;
    // Three words in a closed heading, 12 and 8 in closed sentences and 2 in a heading left open
    // make the 25 running words expected below. The unit lengths come from the closed units.
    b.marker(SEGMENT_HEADING_START).words(3).marker(SEGMENT_HEADING_END);
    b.marker(SEGMENT_SENTENCE_START).words(12).marker(SEGMENT_SENTENCE_END);
    b.marker(SEGMENT_SENTENCE_START).words(8).marker(SEGMENT_SENTENCE_END);
    b.marker(SEGMENT_HEADING_START).words(2);
    Feed(tree, b);
    const one_text_stats_rec &s = tree.ftemp_stats;
    EXPECT_EQ(s.sentences, 2);
    EXPECT_FLOAT_EQ(s.sentences_mean, 10.0f);
    // 12 and 8 each lie 2 away from their mean of 10, and 4 + 4 = 8. The field thus holds a sum of
    // squared distances, which for two units equals the sample variance; no root has been taken.
    EXPECT_FLOAT_EQ(s.sentences_deviation, 8.0f);
    EXPECT_EQ(s.headings, 1) << "the open heading at the end adds nothing here";
    EXPECT_FLOAT_EQ(s.headings_mean, 3.0f);
    EXPECT_EQ(tree.fOverall_Stats.sentences, 2) << "the overall record follows";
    EXPECT_EQ(tree.Clearables.wd_contagems[0], 25);
}

TEST_F(Counting, StandardisedTypeTokenBlocksAndTypes)
{
    auto doc = NewDocument();
    doc->WordlistSettings.sttr_block_size = 3;
    TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
    tree.Seed_Tree();
    tree.Clearables.file_number = 1;
    // Blocks of three words: (a b a) has 2 types, (c c c) 1, and "d" stays
    // in an open block.
    TBuffer b;
    for (const char *w : {"a", "b", "a", "c", "c", "c", "d"})
        b.word(QString::fromLatin1(w));
    Feed(tree, b);
    const one_text_stats_rec &s = tree.ftemp_stats;
    EXPECT_EQ(s.sttr_segments, 2);
    // The mean is in types per block, (2 + 1) / 2 = 1.5, and not a percentage. The deviation is
    // again the sum of the squared distances, 0.25 + 0.25.
    EXPECT_FLOAT_EQ(s.sttr_mean, 1.5f);
    EXPECT_FLOAT_EQ(s.sttr_deviation, 0.5f);
    EXPECT_EQ(tree.TypesCount(), 4) << "the seeds are not types";
    // Seeds are items of their own, so this count includes them where TypesCount leaves them out.
    // The sum holds because none of a, b, c and d is itself a seed.
    EXPECT_EQ(tree.ItemsCount(), 4 + int32_t(TreeSeedWords.size()));
    EXPECT_EQ(tree.Clearables.this_files_entries, 4);
}

TEST_F(Counting, StopFlagEndsABufferCleanly)
{
    auto doc = NewDocument();
    TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
    tree.Seed_Tree();
    tree.Clearables.file_number = 1;
    // The stop is already set when the buffer arrives, so none of its five words may be counted.
    // It is cleared straight after the feed, since the next buffer has to be counted.
    ProcessRunContext().panic_mode = 2;
    Feed(tree, TBuffer().words(5));
    ProcessRunContext().panic_mode = 0;
    EXPECT_EQ(tree.TypesCount(), 0);
    // A word reaching the very end of the buffer is read up to it, never
    // past it.
    TBuffer b = TBuffer().add(QStringLiteral("end"), Letter);
    // Two of the three units are announced, so the word must come out as en. No blank follows it
    // either: the end of the announced length closes a word just as a Space unit does.
    tree.Processed_Buffer(b.text.utf16(), b.kinds.data(), 2, 0, true);
    EXPECT_EQ(Entries(*doc, tree), (QMap<QString, int32_t>{{QStringLiteral("en"), 1}}));
}

TEST_F(Counting, SingleByteItemsTurnUtf16WithTheFirstUtf16Text)
{
    auto doc = NewDocument();
    TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
    tree.Seed_Tree();
    tree.Clearables.file_number = 1;
    // The explicit length counts the four letters and the blank, to match the five kinds below.
    // 0xE9 is é in code page 1252.
    const QByteArray cafe("caf\xE9 ", 5);
    const std::vector<uint16_t> kinds = {Letter, Letter, Letter, Letter, Space};
    tree.Processed_Buffer(cafe.constData(), kinds.data(), 5, 0, false);
    EXPECT_EQ(tree.using_Unicode, 0) << "the first text decides";
    // Turns the items already counted and not just the mode. The café counted as bytes has to be
    // found again by the UTF-16 café, which gives one entry with 2 instead of two entries with 1.
    tree.ConvertToUnicode(true);
    EXPECT_EQ(tree.using_Unicode, 1);
    Feed(tree, TBuffer().word(QStringLiteral("caf\u00E9")));
    EXPECT_EQ(Entries(*doc, tree), (QMap<QString, int32_t>{{QStringLiteral("caf\u00E9"), 2}}));
    EXPECT_TRUE(doc->Words().OperatingInUnicode());
}

// A customisation library compiled for the test: nothing for "the", "go"
// for "went".
class CustomisationLibrary : public Counting {
protected:
    // Compiles the C source below into a shared library and returns its path, or an empty string
    // when that fails. Callers must test for the empty string before they put the path into the
    // store.
    QString Build()
    {
        // The answer of WordlistChangeWord decides: null drops the word, another string replaces
        // it, and the word's own pointer keeps it. It compares with capitals because words arrive
        // that way when case is ignored. The replacements are static arrays or literals, so they
        // still exist after the function has returned.
        const QString source = dir.write(QStringLiteral("filter.c"), QByteArray(R"(
#include <stdint.h>
#include <string.h>
static const uint16_t go[] = {'G', 'O', 0};
static const uint16_t went[] = {'W', 'E', 'N', 'T', 0};
static const uint16_t the[] = {'T', 'H', 'E', 0};
static int same(const uint16_t *a, const uint16_t *b) {
    while (*a && *a == *b) { ++a; ++b; }
    return *a == *b;
}
const void *WordlistChangeWord(const void *word, uint32_t lcid, int32_t is_unicode) {
    (void)lcid;
    if (is_unicode == 0) {
        if (strcmp((const char *)word, "THE") == 0) return 0;
        if (strcmp((const char *)word, "WENT") == 0) return "GO";
        return word;
    }
    if (same((const uint16_t *)word, the)) return 0;
    if (same((const uint16_t *)word, went)) return go;
    return word;
}
)"));
        const QString library = dir.file(QStringLiteral("libfilter.so"));
        QProcess cc;
        cc.start(QStringLiteral("cc"), {QStringLiteral("-shared"), QStringLiteral("-fPIC"), QStringLiteral("-o"),
                                        library, source});
        // waitForFinished also returns false when cc could not be started, so a machine without a
        // compiler and a failed compilation end in the same empty result.
        if (!cc.waitForFinished(60000) || cc.exitCode() != 0)
            return QString();
        return library;
    }
};

TEST_F(CustomisationLibrary, AnswersRemoveAndMoveWords)
{
    const QString library = Build();
    if (library.isEmpty())
        GTEST_SKIP() << "no C compiler to build the test library";
    // Both values must be in the store before ReadThrough builds the tree, since the tree's
    // constructor settles canUserFilter from them.
    SetTokvaultValue(-1, QStringLiteral("UseUserFilter.0"), true);
    SetTokvaultValue(-1, QStringLiteral("UserDLLFileName"), library);
    auto doc = NewDocument();
    // go stands twice and went twice; went is answered with GO and joins it, which gives 4. The
    // word the is answered with null and leaves no entry.
    const QString path = dir.write(QStringLiteral("t.txt"), "go the went go went cat\n");
    TReadText r = ReadThrough(*doc, path);
    ASSERT_TRUE(r.read);
    ASSERT_TRUE(r.tree->canUserFilter);
    EXPECT_EQ(Entries(*doc, *r.tree),
              (QMap<QString, int32_t>{{QStringLiteral("CAT"), 1}, {QStringLiteral("GO"), 4}}));
}

TEST_F(CustomisationLibrary, AMissingFileOrExportSwitchesTheFeatureOff)
{
    SetTokvaultValue(-1, QStringLiteral("UseUserFilter.0"), true);
    // Nothing exists at this path, while the next file exists but cannot be loaded. In both cases
    // the constructor has to finish and leave canUserFilter false.
    SetTokvaultValue(-1, QStringLiteral("UserDLLFileName"), dir.file(QStringLiteral("missing.so")));
    auto doc = NewDocument();
    TWordlistTree missing(doc.get(), doc->StatsList().Overall_stats);
    EXPECT_FALSE(missing.canUserFilter);

    const QString notALibrary = dir.write(QStringLiteral("plain.so"), "not a library");
    SetTokvaultValue(-1, QStringLiteral("UserDLLFileName"), notALibrary);
    TWordlistTree broken(doc.get(), doc->StatsList().Overall_stats);
    EXPECT_FALSE(broken.canUserFilter);

    // From here on the library can be loaded, so a false canUserFilter comes from the switch and
    // not from the file.
    SetTokvaultValue(-1, QStringLiteral("UseUserFilter.0"), false);
    const QString library = Build();
    // Returns without marking the test as skipped: the two checks above need no compiler and keep
    // their result.
    if (library.isEmpty())
        return;
    SetTokvaultValue(-1, QStringLiteral("UserDLLFileName"), library);
    TWordlistTree off(doc.get(), doc->StatsList().Overall_stats);
    EXPECT_FALSE(off.canUserFilter) << "the store's switch is off";
}

TEST_F(Counting, AUtf16BufferConvertsTheItemsEvenUntold)
{
    auto doc = NewDocument();
    TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
    tree.Seed_Tree();
    tree.Clearables.file_number = 1;
    const QByteArray cafe("caf\xE9 ", 5);
    const std::vector<uint16_t> kinds = {Letter, Letter, Letter, Letter, Space};
    tree.Processed_Buffer(cafe.constData(), kinds.data(), 5, 0, false);
    // No ConvertToUnicode call comes first; the true that Feed passes must be enough to turn the
    // items counted so far. The letter đ has no place in code page 1252, so its word depends on
    // the UTF-16 form.
    Feed(tree, TBuffer().word(QStringLiteral("caf\u00E9")).word(QStringLiteral("\u0111")));
    EXPECT_EQ(tree.using_Unicode, 1);
    EXPECT_EQ(Entries(*doc, tree),
              (QMap<QString, int32_t>{{QStringLiteral("caf\u00E9"), 2}, {QStringLiteral("\u0111"), 1}}));
    EXPECT_EQ(tree.TypesCount(), 2);
}

// A word met again is counted beside the tree: its frequency and number of
// texts reach the list however the run went on, across texts and after the
// items turned UTF-16 in the middle of it, and agree with a recount of the
// same words.
TEST_F(Counting, CountsKeptBesideTheTreeReachTheList)
{
    auto doc = NewDocument();
    TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
    tree.Seed_Tree();
    // Two single-byte texts, then a UTF-16 one.
    const std::vector<QStringList> texts = {
        {QStringLiteral("dog"), QStringLiteral("dog"), QStringLiteral("cat"), QStringLiteral("dog")},
        {QStringLiteral("dog"), QStringLiteral("eel"), QStringLiteral("eel")},
        {QStringLiteral("dog"), QStringLiteral("cat"), QStringLiteral("caf\u00E9"), QStringLiteral("eel")},
    };
    // Holds the occurrences of a word and the set of texts it was met in; the size of the set is
    // the expected number of texts. dog ends with 3 + 1 + 1 = 5 in 3 texts, eel with 2 + 1 = 3 in
    // 2.
    QMap<QString, std::pair<int32_t, QSet<int32_t>>> recount;
    for (int32_t t = 0; t < int32_t(texts.size()); ++t) {
        // The file number tells the tree that another text has begun. If it stayed the same, dog
        // would be credited to one text instead of three.
        tree.Clearables.file_number = t + 1;
        for (const QString &w : texts[size_t(t)]) {
            ++recount[w].first;
            recount[w].second.insert(t);
        }
        // The first two texts go in as bytes and the third as UTF-16, so counts gathered before
        // the conversion have to survive it.
        if (t < 2) {
            QByteArray bytes;
            std::vector<uint16_t> kinds;
            for (const QString &w : texts[size_t(t)]) {
                bytes += w.toLatin1() + ' ';
                kinds.insert(kinds.end(), size_t(w.size()), Letter);
                kinds.push_back(Space);
            }
            tree.Processed_Buffer(bytes.constData(), kinds.data(), int32_t(bytes.size()), 0, false);
        } else {
            tree.ConvertToUnicode(true);
            TBuffer b;
            for (const QString &w : texts[size_t(t)])
                b.word(w);
            Feed(tree, b);
        }
    }
    doc->Words().ClearButNotGridHeadings();
    tree.HandItemsToWordList();
    QMap<QString, std::pair<int32_t, int32_t>> listed;
    for (int32_t i = 0; i < doc->Words().Count(); ++i) {
        const TWordlist_entry_rec &r = doc->Words().WordlistEntry(i)->data;
        listed.insert(r.w.ToWideString(1252), {r.f, r.n_files});
    }
    QMap<QString, std::pair<int32_t, int32_t>> expected;
    for (auto it = recount.constBegin(); it != recount.constEnd(); ++it)
        expected.insert(it.key(), {it.value().first, int32_t(it.value().second.size())});
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(tree.TypesCount(), int32_t(expected.size()));
}

// The items keep their words and prefixes in blocks of their own: words of
// every length (within a block, across its end, longer than a block), with
// and without a tag, kept through a turn to UTF-16 and a restart, reach the
// list whole, in plain code-unit order of word then prefix, as a sort of
// the same words gives.
TEST_F(Counting, ItemsOfEveryLengthReachTheListWholeAndInOrder)
{
    auto doc = NewDocument();
    doc->WordlistSettings.max_word_length = 0;  // no cut
    doc->WordlistSettings.min_frequency = 0;
    TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
    tree.Seed_Tree();
    tree.Clearables.file_number = 1;

    // Many words, so that the items fill several blocks, among them some
    // far longer than a block.
    QStringList singleByte;
    // 7919 and 6000 have no common factor, so i * 7919 % 6000 takes each value from 0 to 5999
    // once, in scattered order: no word repeats and the input is not sorted. The tail of 0 to 18
    // letters x varies the lengths.
    for (int i = 0; i < 6000; ++i)
        singleByte << QStringLiteral("w%1").arg(i * 7919 % 6000) + QString(i % 19, QLatin1Char('x'));
    // The closing é makes a word length + 1 units long and lies outside ASCII, so the turn to
    // UTF-16 has a real letter to convert at the far end of each of these words.
    for (int length : {1, 8, 9, 16, 17, 300, 20000, 70000})
        singleByte << QString(length, QLatin1Char('q')) + QStringLiteral("\u00E9");
    QByteArray bytes;
    std::vector<uint16_t> kinds;
    for (const QString &w : singleByte) {
        bytes += w.toLatin1() + ' ';
        kinds.insert(kinds.end(), size_t(w.size()), Letter);
        kinds.push_back(Space);
    }

    // (word, prefix) pairs as the list must hold them, counted once each.
    std::map<std::pair<std::u16string, std::u16string>, int32_t> expected;
    auto expect = [&expected](const QString &w, const QString &prefix) {
        ++expected[{w.toStdU16String(), prefix.toStdU16String()}];
    };
    // The list is handed over after the second round alone, so words that outlived Restart would
    // show up as doubled counts.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // Restart comes while the items are in UTF-16, and the round then begins with bytes
            // again. The file number is set anew before any counting.
            tree.Restart();
            tree.Clearables.file_number = 1;
            expected.clear();
        }
        tree.Processed_Buffer(bytes.constData(), kinds.data(), int32_t(bytes.size()), 0, false);
        for (const QString &w : singleByte)
            expect(w, QString());
        tree.ConvertToUnicode(true);
        const QString nn = QStringLiteral("<NN>");
        TBuffer b;
        b.word(QStringLiteral("\u0111og"));
        expect(QStringLiteral("\u0111og"), QString());
        b.add(QStringLiteral("dog"), Letter).tag(nn).add(QStringLiteral(" "), Space);
        expect(QStringLiteral("dog"), nn);
        b.add(QString(30000, QChar(u'\u0101')), Letter).tag(nn).add(QStringLiteral(" "), Space);
        expect(QString(30000, QChar(u'\u0101')), nn);
        // Index 3 holds w5757xxx, since 3 * 7919 % 6000 = 5757. It was counted as bytes before, so
        // meeting it in UTF-16 must bring the same entry to 2.
        b.word(singleByte.at(3));
        expect(singleByte.at(3), QString());
        Feed(tree, b);
    }

    doc->Words().ClearButNotGridHeadings();
    tree.HandItemsToWordList();
    std::vector<std::pair<std::pair<std::u16string, std::u16string>, int32_t>> listed;
    for (int32_t i = 0; i < doc->Words().Count(); ++i) {
        const TWordlist_entry_rec &r = doc->Words().WordlistEntry(i)->data;
        ASSERT_TRUE(r.w.IsUnicode() && r.prefix.IsUnicode());
        listed.push_back({{r.w.WideText().toStdU16String(), r.prefix.WideText().toStdU16String()}, r.f});
    }
    const std::vector<std::pair<std::pair<std::u16string, std::u16string>, int32_t>> inOrder(expected.begin(),
                                                                                            expected.end());
    ASSERT_EQ(listed.size(), inOrder.size());
    // A plain true or false keeps a mismatch from printing thousands of words, some of them tens
    // of thousands of units long.
    EXPECT_TRUE(listed == inOrder) << "the words, prefixes and counts in the order the tree hands them over";
}

// Words counted from an 8-bit text and then from a UTF-16 one are one entry
// each, whatever place the code page gives their letters: the byte order of
// 1252 and 1251 is not the UTF-16 order of Š, Œ, Ž, Ÿ or ё. And the seeds,
// two of which are one text where the page lacks À and à, never reach the
// list.
TEST_F(Counting, EightBitThenUtf16WordsAreOneEntryInEveryCodePage)
{
    // The LCID settles the page in which the tree reads bytes, and codePage names the same page
    // for the test's own conversions, so the two must agree.
    struct Case {
        const char *name;
        uint32_t lcid;
        uint32_t codePage;
        // In 1252 Œ is 0x8C and É is 0xC9, so CŒUR sorts before CÉZANNE by bytes; in UTF-16 they
        // are U+0152 and U+00C9 and the order is reversed. In 1251 ё comes before а by bytes but
        // after я in UTF-16. Items left in byte order would be missed by a search in UTF-16 order.
        QStringList words;
    } cases[] = {
        {"1252", 1033, 1252,
         {QStringLiteral("C\u0152UR"), QStringLiteral("C\u00C9ZANNE"), QStringLiteral("\u0160TRBA"),
          QStringLiteral("\u017DENA"), QStringLiteral("\u0178VES"), QStringLiteral("\u0192OO"), QStringLiteral("ZEBRA"),
          QStringLiteral("TABLE"), QStringLiteral("\u00C0LA"), QStringLiteral("\u0161krob"), QStringLiteral("\u0153uvre")}},
        {"1251", 1049, 1251,
         {QStringLiteral("\u041F\u0430\u043F\u0430"), QStringLiteral("\u041F\u0451\u0442\u0440"),
          QStringLiteral("\u0451\u0436"), QStringLiteral("\u044F\u0431\u043B\u043E\u043A\u043E"),
          QStringLiteral("\u0435\u0441\u0442\u044C"), QStringLiteral("\u0416\u0443\u043A"), QStringLiteral("abc")}},
        {"1250", 1045, 1250,
         {QStringLiteral("\u015Bwiat"), QStringLiteral("\u017Ce"), QStringLiteral("\u0142\u00F3d\u017A"),
          QStringLiteral("zebra"), QStringLiteral("\u0105"), QStringLiteral("\u0160a")}},
    };
    for (const Case &c : cases) {
        auto doc = NewDocument();
        doc->TextSettings.lang_details.LCID = int32_t(c.lcid);
        TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
        tree.Seed_Tree();
        tree.Clearables.file_number = 1;
        QByteArray eightBit;
        std::vector<uint16_t> kinds;
        for (const QString &w : c.words) {
            const QByteArray bytes = WideCharToMultiByte(c.codePage, 0, w);
            // Each letter must be one byte in its page, or the text and its kinds would have to be
            // counted differently from the word's own size.
            ASSERT_EQ(bytes.size(), w.size()) << c.name;
            eightBit += bytes + ' ';
            kinds.insert(kinds.end(), size_t(bytes.size()), Letter);
            kinds.push_back(Space);
        }
        tree.Processed_Buffer(eightBit.constData(), kinds.data(), int32_t(eightBit.size()), 0, false);
        // The same words follow under a second file number, now in UTF-16, so each must end with
        // frequency 2 in 2 texts.
        tree.Clearables.file_number = 2;
        TBuffer wide;
        for (const QString &w : c.words)
            wide.word(w);
        Feed(tree, wide);
        // The map below would fold two entries of the same text into one key. The type count does
        // not, so it reveals a word stored twice.
        EXPECT_EQ(tree.TypesCount(), c.words.size()) << c.name;

        doc->Words().ClearButNotGridHeadings();
        tree.HandItemsToWordList();
        QMap<QString, std::pair<int32_t, int32_t>> got;
        for (int32_t i = 0; i < doc->Words().Count(); ++i) {
            const TWordlist_entry_rec &r = doc->Words().WordlistEntry(i)->data;
            got.insert(r.w.ToWideString(c.codePage), {r.f, r.n_files});
        }
        QMap<QString, std::pair<int32_t, int32_t>> expected;
        for (const QString &w : c.words)
            expected.insert(w, {2, 2});
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST_F(Counting, SeedsAreNeverCountedWhereThePageLacksTheirLetters)
{
    // The pages of the first three languages, 1251, 1250 and 1253, have no À, while 1252, the page
    // of 1033, has it and serves as the comparison.
    for (const uint32_t lcid : {1049u, 1045u, 1032u, 1033u}) {
        auto doc = NewDocument();
        doc->TextSettings.lang_details.LCID = int32_t(lcid);
        TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
        // Byte mode is chosen before seeding, so that the seeds themselves are stored in the
        // language's page, where two of them may become one text.
        tree.SetUnicode(false);
        tree.Seed_Tree();
        tree.Clearables.file_number = 1;
        const QByteArray text("abc ", 4);
        const std::vector<uint16_t> kinds = {Letter, Letter, Letter, Space};
        tree.Processed_Buffer(text.constData(), kinds.data(), 4, 0, false);
        EXPECT_EQ(tree.TypesCount(), 1) << lcid;
        doc->Words().ClearButNotGridHeadings();
        tree.HandItemsToWordList();
        ASSERT_EQ(doc->Words().Count(), 1) << lcid;
        EXPECT_EQ(doc->Words().WordlistEntry(0)->data.w.ToWideString(1252), QStringLiteral("abc")) << lcid;
        // Turned UTF-16, the seeds that became one text still hold 0.
        tree.ConvertToUnicode(true);
        // Handed over a second time because the conversion touches the seeds as well: one that
        // gained a count there would now appear beside abc.
        doc->Words().ClearButNotGridHeadings();
        tree.HandItemsToWordList();
        EXPECT_EQ(doc->Words().Count(), 1) << lcid;
    }
}

namespace {

// The longest way from the root to a leaf, walked with a stack of its own.
int32_t TreeHeight(const anything *root)
{
    int32_t height = 0;
    std::vector<std::pair<const anything *, int32_t>> open;
    if (root)
        open.push_back({root, 1});
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        height = std::max(height, depth);
        for (const anything *child : {node->left, node->right})
            if (child)
                open.push_back({child, depth + 1});
    }
    return height;
}

}  // namespace

// A text whose words come in sorted order (a dictionary, a list saved as
// text) is counted as any other: the words reach the list whole, counted,
// in order, and the tree they end in stays shallow instead of turning into
// one long chain that every later word would walk.
TEST_F(Counting, WordsMetInSortedOrderLeaveAShallowTree)
{
    auto doc = NewDocument();
    TWordlistTree tree(doc.get(), doc->StatsList().Overall_stats);
    tree.Seed_Tree();
    tree.Clearables.file_number = 1;
    constexpr int Words = 20000;
    QStringList sorted;
    // Padding to six digits makes text order equal number order: w000002 comes before w000010,
    // whereas w2 would come after w10.
    for (int i = 0; i < Words; ++i)
        sorted << QStringLiteral("w%1").arg(i, 6, 10, QLatin1Char('0'));
    TBuffer b;
    for (const QString &w : sorted)
        b.word(w);
    // The smallest and the largest word come once more at the end and have to be found, not added
    // anew. Hence 2 for these two and 1 for the word in the middle.
    b.word(sorted.first()).word(sorted.last());
    Feed(tree, b);
    // The hand-over has to come before the height is measured, since the tree is complete only
    // after it.
    const QMap<QString, int32_t> listed = Entries(*doc, tree);
    ASSERT_EQ(listed.size(), Words);
    EXPECT_EQ(listed.value(sorted.first()), 2);
    EXPECT_EQ(listed.value(sorted.at(Words / 2)), 1);
    EXPECT_EQ(listed.value(sorted.last()), 2);
    EXPECT_EQ(tree.TypesCount(), Words);
    EXPECT_EQ(tree.ItemsCount(), tree.counter) << "every item is in the tree once the list is handed over";
    // A balanced tree of n nodes is about log2(n) deep; a chain is n.
    EXPECT_LE(TreeHeight(tree.froot), 2 * 15 + 2);
}

/*
 * Checks how old word lists in the 16-bit and 32-bit layouts are loaded: settings, language,
 * statistics records and blocks of entries with their lemma forms. A test alters the sample from
 * smallWordList(), writes it with WordList16() or WordList32() and examines the result of
 * loadWordList(). Tests that run both layouts change the signature along with the writer, since
 * the loader picks the layout by it. Failures are judged by the result, by the lists left behind
 * and, in some tests, by the notices in recorder or the fault text in LegacyState().
 */
#include "old_loader_support.h"

#include "outside/mdef.h"

#include <limits>

namespace {

using namespace oldfile;

class OldWordListLoad : public OldLoaderTest {};

// Makes a statistics record in which only name, size and word count vary. The other fields are
// fixed, so a test can check them on whichever record it likes.
Stats textStats(const QByteArray &name, int32_t size, int32_t words)
{
    Stats s;
    s.file_size = size;
    s.sentences = 10;
    s.words = words;
    s.paragraphs = 4;
    s.headings = 1;
    s.entries = 77;
    // In these six-byte reals the first byte is the exponent, biased by 129, and the last holds
    // the sign bit and the top of the fraction, with a leading 1 implied. For 100.0, 87 hex gives
    // 2 to the 6th and 48 hex gives 1.5625, and 64 times 1.5625 is 100. For -2.5, A0 hex is the
    // sign plus a fraction of 0.25, so 1.25 is doubled and negated.
    s.reals[0] = {0x87, 0, 0, 0, 0, 0x48};  // 100.0
    s.reals[1] = {0x81, 0, 0, 0, 0, 0};     // 1.0
    s.reals[2] = {0x82, 0, 0, 0, 0, 0xA0};  // -2.5
    for (int k = 0; k < 51; ++k)
        s.word_lengths[size_t(k)] = k * 3;
    s.filenum = 2;
    s.name = name;
    return s;
}

// Makes n entries with numbered words. Frequencies start at 1 because a zero frequency marks the
// end of a block, so the loader would stop at such an entry.
std::vector<Entry> entries(int n, const char *prefix)
{
    std::vector<Entry> block;
    for (int i = 0; i < n; ++i) {
        Entry e;
        e.f = i + 1;
        e.w = QByteArray(prefix) + QByteArray::number(i);
        e.next = 1000 + i;
        block.push_back(e);
    }
    return block;
}

OldWordList smallWordList()
{
    OldWordList w;
    w.codepage = 1252;
    w.run_words = 5000;
    w.original_entries = 300;
    // This is a stored setting, not a count of the entries below: the sample has one block of
    // four, and the load still succeeds and returns 250.
    w.entries = 250;
    w.maximumWordFrequency = 400;
    w.minimumWordFrequency = 1;
    w.minimumWordLength = 2;
    w.maximumWordLength = 49;
    w.stats = {textStats("C:\\texts\\a.txt", 1000, 180), textStats("C:\\texts\\b.txt", 2000, 350)};
    std::vector<Entry> block = entries(3, "w");
    Entry head;
    head.f = 9;
    head.w = "GO";
    // A negative link announces that lemma forms follow the entry. The loader drops the sign, so
    // -7 comes back as 7 with a list of forms attached.
    head.next = -7;
    head.forms = {{4, "GOES"}, {5, "WENT"}};
    block.push_back(head);
    w.blocks = {block};
    return w;
}

TEST_F(OldWordListLoad, SixteenBitSettingsStatisticsAndEntries)
{
    OldWordList w = smallWordList();
    // A stored code page of 0 is filled in as 1252, and this does not count as a change of code
    // page.
    w.codepage = 0;
    const TWordListLoadResult r = loadWordList(WordList16(w));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.was16);
    EXPECT_FALSE(r.moreFollows);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.listCount, 1);
    EXPECT_EQ(r.settings.codepage, 1252);
    EXPECT_FALSE(r.codePageChanged);
    EXPECT_EQ(r.settings.run_words, 5000);
    EXPECT_EQ(r.settings.original_entries, 300);
    EXPECT_EQ(r.settings.entries, 250);
    EXPECT_EQ(r.settings.maximumWordFrequency, 400);
    EXPECT_EQ(r.settings.minimumWordFrequency, 1);
    EXPECT_EQ(r.settings.minimumWordLength, 2);
    EXPECT_EQ(r.settings.maximumWordLength, 49);
    EXPECT_FALSE(r.languageStored);
    EXPECT_EQ(r.language, English);
    EXPECT_EQ(r.start, 0);
    // The total is the word count of the first statistics record, 180, and not the sum over both
    // texts, which would be 530.
    EXPECT_EQ(r.totalWords, 180);

    ASSERT_EQ(r.stats->Count(), 2);
    const oldstats_rec &s = r.stats->Items(1)->sr;
    EXPECT_EQ(s.file_size, 2000);
    EXPECT_EQ(s.sentences_in_file, 10);
    EXPECT_EQ(s.words_in_file, 350);
    EXPECT_EQ(s.paragraphs, 4);
    EXPECT_EQ(s.headings, 1);
    EXPECT_EQ(s.entries, 77);
    EXPECT_EQ(s.type_token100_ratio, 100.0);
    EXPECT_EQ(s.mean_sent_length, 1.0);
    EXPECT_EQ(s.mean_parag_length, -2.5);
    // textStats() sets three reals and not this one, so it has to read as zero.
    EXPECT_EQ(s.mean_heading_length, 0.0);
    EXPECT_EQ(s.word_lengths[50], 150);
    EXPECT_EQ(s.filenum, 2);
    EXPECT_EQ(s.filename, QByteArray("C:\\texts\\b.txt"));

    ASSERT_EQ(r.words->Count(), 1);
    const TWordBlock &block = *r.words->Items(0);
    EXPECT_EQ(block.Filled(), 4);
    EXPECT_EQ(block.At(0).w, QByteArray("w0"));
    EXPECT_EQ(block.At(2).f, 3);
    EXPECT_EQ(block.At(2).next, 1002);
    // An entry with a positive link has no list of forms at all, so callers have to test the
    // pointer before using it.
    EXPECT_FALSE(block.At(2).lemmas);
    const item_rec &head = block.At(3);
    EXPECT_EQ(head.w, QByteArray("GO"));
    EXPECT_EQ(head.next, 7);
    ASSERT_TRUE(head.lemmas);
    ASSERT_EQ(head.lemmas->Count(), 2);
    lemma_rec_type form;
    head.lemmas->Items(1)->GetData(form);
    EXPECT_EQ(form.w, QByteArray("WENT"));
    EXPECT_EQ(form.f, 5);
    // The slot behind the last entry has frequency 0 and a null word, which is how the end of a
    // partly filled block can be recognised.
    EXPECT_EQ(block.At(4).f, 0);
    EXPECT_TRUE(block.At(4).w.isNull());
}

TEST_F(OldWordListLoad, ANegativeOriginalCountBringsTheLanguage)
{
    OldWordList w = smallWordList();
    // In the 16-bit layout a language is present only when the original count is stored negative.
    // The loader takes the sign off again, so 300 is still the value returned.
    w.with_language = true;
    w.language = French;
    const TWordListLoadResult r = loadWordList(WordList16(w));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.languageStored);
    EXPECT_EQ(r.language, French);
    EXPECT_EQ(r.settings.original_entries, 300);
}

// A negative 16-bit count is made positive, as -250 becomes 250. The smallest int32_t has no
// positive counterpart, so negating it would overflow, and the load has to fail instead.
TEST_F(OldWordListLoad, TheMostNegativeCountHasNoPositiveAndFails)
{
    OldWordList w = smallWordList();
    w.original_entries = std::numeric_limits<int32_t>::min();
    EXPECT_FALSE(loadWordList(WordList16(w)).ok);
    w = smallWordList();
    w.entries = std::numeric_limits<int32_t>::min();
    EXPECT_FALSE(loadWordList(WordList16(w)).ok);
    w = smallWordList();
    w.entries = -250;
    const TWordListLoadResult r = loadWordList(WordList16(w));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.settings.entries, 250);
    w = smallWordList();
    w.blocks[0].back().next = std::numeric_limits<int32_t>::min();
    EXPECT_FALSE(loadWordList(WordList32(w)).ok);
}

TEST_F(OldWordListLoad, StatisticsNamesByTag)
{
    OldWordList w = smallWordList();
    // With tag 1 the name comes from a fixed field of 80 bytes. An empty one is replaced by
    // "overall", and one that fills the field has to end at its last byte, as there is no zero to
    // stop at.
    w.stats[0].tag16 = 1;
    w.stats[0].name = "";
    w.stats[1].tag16 = 1;
    w.stats[1].name = QByteArray(80, 'n');  // fills the field without a zero
    const TWordListLoadResult r = loadWordList(WordList16(w));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.stats->Count(), 2);
    EXPECT_EQ(r.stats->Items(0)->sr.filename, QByteArray("overall"));
    EXPECT_EQ(r.stats->Items(1)->sr.filename, QByteArray(80, 'n'));
}

TEST_F(OldWordListLoad, AnAbsentStatisticsNameFails)
{
    OldWordList w = smallWordList();
    // A null QByteArray stands for a name that is absent, unlike the empty name that becomes
    // "overall" in the test above.
    w.stats[1].name = QByteArray();
    const TWordListLoadResult r = loadWordList(WordList16(w));
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(recorder.seen.size(), 1);
    EXPECT_EQ(recorder.seen[0].notice.text, QStringLiteral("Failed to read\r") + oldListName() + " (stats)");
    // The record read before the fault stays in the list.
    EXPECT_EQ(r.stats->Count(), 1);
}

// When the overall record is followed by exactly one text of the same size, the two describe the
// same data and are merged. The merged record takes the text's name but keeps the overall counts,
// hence 180 words and not 100. A size of 999, or a second text, leaves the records as they are.
TEST_F(OldWordListLoad, OverallAndOneTextOfEqualSizeBecomeOneRecord)
{
    struct Case {
        int32_t textSize;
        int texts;
        int records;
        QByteArray firstName;
    };
    const Case cases[] = {
        {1000, 1, 1, "one.txt"},
        {999, 1, 2, "overall"},
        {1000, 2, 3, "overall"},
    };
    for (const Case &k : cases) {
        OldWordList w = smallWordList();
        w.stats = {textStats("overall", 1000, 180)};
        for (int t = 0; t < k.texts; ++t)
            w.stats.push_back(textStats(t == 0 ? "one.txt" : "two.txt", k.textSize, 100));
        const TWordListLoadResult r = loadWordList(WordList16(w));
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.stats->Count(), k.records) << k.textSize << " " << k.texts;
        EXPECT_EQ(r.stats->Items(0)->sr.filename, k.firstName);
        EXPECT_EQ(r.stats->Items(0)->sr.words_in_file, 180);
    }
}

TEST_F(OldWordListLoad, BlocksEndAtAZeroFrequencyOrAfter512Entries)
{
    for (bool layout32 : {false, true}) {
        OldWordList w = smallWordList();
        w.signature = layout32 ? QByteArray(list_signature32[0]) : QByteArray("Word Lister");
        Entry zero;
        zero.f = 0;
        // The three blocks cover both ways to end: the first is full at 512 entries, the second
        // stops at a zero frequency after two, and the third is empty.
        w.blocks = {entries(512, "a"), entries(2, "c"), {zero}};
        const TWordListLoadResult r = loadWordList(layout32 ? WordList32(w) : WordList16(w));
        ASSERT_TRUE(r.ok) << layout32;
        EXPECT_EQ(r.was16, !layout32);
        ASSERT_EQ(r.words->Count(), 3);
        EXPECT_EQ(r.words->Items(0)->Filled(), 512);
        EXPECT_EQ(r.words->Items(0)->At(511).w, QByteArray("a511"));
        EXPECT_EQ(r.words->Items(1)->Filled(), 2);
        EXPECT_EQ(r.words->Items(2)->Filled(), 0) << "an empty block closing the list is kept";
        EXPECT_EQ(r.words->Items(2)->At(0).f, 0);
        int32_t slot = 0;
        // Positions count from 0 and treat a block as 512 places even when it is partly filled,
        // while the slot counts from 1. Position 513 is therefore slot 2 of the second block, 1024
        // is slot 1 of the third, and 1536 lies past all three and gives null.
        const item_rec *entry = WordEntryAt(*r.words, 513, slot);
        ASSERT_TRUE(entry);
        EXPECT_EQ(slot, 2);
        EXPECT_EQ(entry->w, QByteArray("c1"));
        entry = WordEntryAt(*r.words, 1024, slot);
        ASSERT_TRUE(entry);
        EXPECT_EQ(slot, 1);
        EXPECT_EQ(entry->f, 0);
        EXPECT_FALSE(WordEntryAt(*r.words, 1536, slot));
    }
}

// Blocks fill one after another: an empty block with more after it, and an
// entry or a form without its word, are the zeros of a damaged file.
TEST_F(OldWordListLoad, AnEmptyBlockBeforeOthersOrAWordWithoutTextFailsTheLoad)
{
    Entry zero;
    zero.f = 0;
    // The frequency is left at its default, which must not be zero here, or the entry would pass
    // for the end of the block and its missing word would go unnoticed.
    Entry blank;
    blank.w = QByteArray();
    Entry head;
    head.w = "GO";
    head.next = -1;
    // The first form is complete, so the fault has to be found at the second one.
    head.forms = {{2, "WENT"}, {1, QByteArray()}};
    struct Case {
        const char *what;
        std::vector<std::vector<Entry>> blocks;
        const char *why;
    };
    // The expected texts stop just before the byte offset, which depends on the layout. Only the
    // beginning of the fault is compared, so one text serves both rounds. Blocks are numbered from
    // 1 in it.
    const Case cases[] = {
        {"an empty block before a full one", {entries(512, "a"), {zero}, entries(2, "c")},
         "a count of 3 entry blocks, but block 2 before byte "},
        {"a word without its text", {{blank}}, "a word without its text at byte "},
        {"a form without its text", {{head}}, "a lemma form without its text at byte "},
    };
    for (const Case &c : cases) {
        for (bool layout32 : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (layout32 ? ", 32-bit" : ", 16-bit"));
            OldWordList w = smallWordList();
            w.signature = layout32 ? QByteArray(list_signature32[0]) : QByteArray("Word Lister");
            w.blocks = c.blocks;
            const TWordListLoadResult r = loadWordList(layout32 ? WordList32(w) : WordList16(w));
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(LegacyState().load_fault.startsWith(QString::fromLatin1(c.why)))
                << LegacyState().load_fault.toStdString();
        }
    }
}

TEST_F(OldWordListLoad, ThirtyTwoBitFilesAlwaysHoldTheLanguage)
{
    OldWordList w = smallWordList();
    w.signature = QByteArray(list_signature32[0]);
    // The language is stored without with_language being set, as this layout does not signal it
    // through the sign of the original count.
    w.language = German;
    w.original_entries = -3;  // no meaning in this layout
    const TWordListLoadResult r = loadWordList(WordList32(w));
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.was16);
    EXPECT_TRUE(r.languageStored);
    EXPECT_EQ(r.language, German);
    EXPECT_EQ(r.settings.codepage, 1252);
    EXPECT_EQ(r.settings.run_words, 5000);
    EXPECT_EQ(r.settings.original_entries, -3);
    EXPECT_EQ(r.settings.entries, 250);
    EXPECT_EQ(r.settings.maximumWordFrequency, 400);
    EXPECT_EQ(r.settings.minimumWordFrequency, 1);
    EXPECT_EQ(r.settings.minimumWordLength, 2);
    EXPECT_EQ(r.settings.maximumWordLength, 49);
    EXPECT_EQ(r.totalWords, 180);
    ASSERT_EQ(r.stats->Count(), 2);
    EXPECT_EQ(r.stats->Items(0)->sr.filename, QByteArray("C:\\texts\\a.txt"));
    EXPECT_EQ(r.stats->Items(0)->sr.mean_parag_length, -2.5);
    ASSERT_EQ(r.words->Count(), 1);
    EXPECT_EQ(r.words->Items(0)->At(3).lemmas->Count(), 2);
    EXPECT_EQ(r.start, 0);
}

TEST_F(OldWordListLoad, StatisticsOnlyLeavesWordsEmpty)
{
    for (bool layout32 : {false, true}) {
        OldWordList w = smallWordList();
        w.signature = layout32 ? QByteArray(list_signature32[0]) : QByteArray("Word Lister");
        // The last argument asks for statistics only. The list of words is still made, so Count()
        // can be called on it, but it holds no block.
        const TWordListLoadResult r = loadWordList(layout32 ? WordList32(w) : WordList16(w), true);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.stats->Count(), 2);
        EXPECT_EQ(r.words->Count(), 0);
    }
}

TEST_F(OldWordListLoad, ReadingStartsAtStartPositionAndEndsAtZero)
{
    const QByteArray list = WordList16(smallWordList());
    const QByteArray other("other data in front");
    TWordListLoadResult r = loadWordList(other + list + "more", false, int32_t(other.size()));
    ASSERT_TRUE(r.ok);
    // The new start is where the list ended, counted from the beginning of the file, so a caller
    // can go on from there. When nothing is left it is 0, as the second load shows. The flag
    // moreFollows is no guide to this: it is false here although four bytes remain.
    EXPECT_EQ(r.start, other.size() + list.size());
    EXPECT_EQ(r.stats->Count(), 2);
    EXPECT_FALSE(r.moreFollows);
    r = loadWordList(other + list, false, int32_t(other.size()));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.start, 0);
}

TEST_F(OldWordListLoad, ReconcilingTellsWhetherTheCodePageChanged)
{
    OldWordList w = smallWordList();
    // Code page 1251 suits Russian and is kept. The same page with English is replaced by 1252,
    // and only then is codePageChanged true.
    w.codepage = 1251;
    w.with_language = true;
    w.language = Russian;
    TWordListLoadResult r = loadWordList(WordList16(w));
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.codePageChanged);
    EXPECT_EQ(r.group, Cyrillic);

    w.language = English;
    // Cleared so that the first notice seen below comes from the second load.
    recorder.seen.clear();
    r = loadWordList(WordList16(w));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.codePageChanged);
    EXPECT_EQ(r.settings.codepage, 1252);
    ASSERT_FALSE(recorder.seen.isEmpty());
    EXPECT_EQ(recorder.seen[0].notice.text, QStringLiteral("Codepage reset to 1252 to suit English"));
}

// The load stops at the signature: the kind is 43, neither list is made and no notice is sent.
// Callers therefore have to check the result before they touch the lists.
TEST_F(OldWordListLoad, AnUnknownSignatureFailsWithoutLists)
{
    OldWordList w = smallWordList();
    w.signature = "Not a list";
    const TWordListLoadResult r = loadWordList(WordList16(w));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.kind, 43);
    EXPECT_FALSE(r.stats);
    EXPECT_FALSE(r.words);
    EXPECT_TRUE(recorder.seen.isEmpty());
}

TEST_F(OldWordListLoad, BlockAndFormCountsBeyondTheFileFail)
{
    OldWordList w = smallWordList();
    w.signature = QByteArray(list_signature32[0]);
    // The offset below depends on the sample: each of the two statistics records takes 272 bytes,
    // a 2-byte length and the 14 characters of its file name. Changing the names or the number of
    // records in smallWordList() moves the block count.
    const QByteArray good = WordList32(w);
    // The block count follows the statistics.
    const int blocksAt = 2 + int(w.signature.size()) + 24 + 1 + 4 + 2 * (272 + 2 + 14);
    // Taking four bytes a block, the first count needs 2 to the 32nd bytes, which would wrap to
    // zero in 32-bit arithmetic and seem to fit the file.
    for (int32_t bad : {int32_t(1) << 30, std::numeric_limits<int32_t>::max()}) {
        QByteArray bytes = good;
        put32(bytes, blocksAt, bad);
        const TWordListLoadResult r = loadWordList(bytes);
        EXPECT_FALSE(r.ok);
        // The list exists by then but must not have received a block.
        EXPECT_EQ(r.words->Count(), 0);
    }
}

}  // namespace

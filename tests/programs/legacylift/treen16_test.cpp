/*
 * Checks the old record holders and the six-byte reals they come with. The reals are compared with
 * values worked out by hand. The statistics tests look at how names and sizes are drawn from a
 * list of records, and the word tests fill blocks of entries, reach them by a running index and
 * search them by their sort-coded text. Words have to be coded with the same rank table as the
 * entries held, and stored in rising order, or the search can't find them.
 */
#include "legacy_fixture.h"

#include "programs/legacylift/chartables16.h"
#include "programs/legacylift/real48.h"
#include "programs/legacylift/sorter16.h"
#include "programs/legacylift/treen16.h"

#include <memory>

namespace {

class OldReals : public ::testing::Test {};
class OldHolders : public LegacyTest {};

TEST_F(OldReals, SixByteRealsFromTheirBytes)
{
    struct Case {
        std::array<uint8_t, 6> bytes;
        double value;
    };
    // The first byte is the exponent with 129 taken off, and 0 there means zero whatever follows.
    // The top bit of the last byte is the sign and the other 39 bits are the fraction behind an
    // implied 1. So 87 .. 48 is 2^6 * (1 + 72/128) = 100.
    const Case cases[] = {
        {{0x81, 0, 0, 0, 0, 0}, 1.0},
        {{0x82, 0, 0, 0, 0, 0xA0}, -2.5},
        {{0x87, 0, 0, 0, 0, 0x48}, 100.0},
        {{0x00, 0, 0, 0, 0, 0}, 0.0},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0.0},
        {{0x80, 0, 0, 0, 0, 0}, 0.5},
        {{0x81, 0, 0, 0, 0, 0x80}, -1.0},
        // 1 + (2^39 - 1) / 2^39 at exponent 0: the whole fraction is used.
        {{0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 2.0 - 1.0 / 549755813888.0},
        {{0x84, 0x00, 0x00, 0x00, 0x00, 0x20}, 10.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Real48ToDouble(c.bytes.data()), c.value) << c.value;
}

oldstats_rec statsNamed(int32_t size)
{
    oldstats_rec r;
    r.file_size = size;
    return r;
}

TEST_F(OldHolders, StatisticsHoldersKeepTheirNames)
{
    TStatsholder holder(statsNamed(5), QByteArray("a.txt"));
    EXPECT_EQ(holder.GetData().filename, QByteArray("a.txt"));
    EXPECT_EQ(holder.GetData().file_size, 5);
    holder.ChangeFileNameTo(QByteArray("b.txt"));
    EXPECT_EQ(holder.sr.filename, QByteArray("b.txt"));
    holder.ChangeFileNameTo(QByteArray());
    // A null name stays null and doesn't become an empty one.
    EXPECT_TRUE(holder.sr.filename.isNull());
}

TEST_F(OldHolders, TextFileNamesLeaveOutTheSummaryRecords)
{
    TStatsHolderList one;
    one.Add(std::make_unique<TStatsholder>(statsNamed(10), QByteArray("only.txt")));
    // A single record gives no list at all, not an empty one.
    EXPECT_FALSE(one.GetTextFileNames());

    TStatsHolderList three;
    three.Add(std::make_unique<TStatsholder>(statsNamed(300), QByteArray("overall")));
    three.Add(std::make_unique<TStatsholder>(statsNamed(100), QByteArray("a.txt")));
    three.Add(std::make_unique<TStatsholder>(statsNamed(200), QByteArray("b.txt")));
    three.Add(std::make_unique<TStatsholder>(statsNamed(50), QByteArray("consistency")));
    const std::unique_ptr<TLongIntAndPCharList> names = three.GetTextFileNames();
    ASSERT_TRUE(names);
    // The records named "overall" and "consistency" are left out. The other two keep their order,
    // and each name goes with its file size.
    ASSERT_EQ(names->Count(), 2);
    EXPECT_EQ(names->Items(0)->data.p, QByteArray("a.txt"));
    EXPECT_EQ(names->Items(0)->data.long_, 100);
    EXPECT_EQ(names->Items(1)->data.p, QByteArray("b.txt"));
    EXPECT_EQ(names->Items(1)->data.long_, 200);
}

TEST_F(OldHolders, TheStatisticsFileNameForAKeyWordFile)
{
    struct Case {
        QList<QByteArray> names;
        int32_t result;
        QByteArray name;
    };
    // The first record that fits decides, and its size is the result, so 1001 means the second
    // record. "overall" gives the default name, while "consistency" or a name with a folder is
    // taken as it stands. If none fits, the result is -1 and the name is left alone.
    const Case cases[] = {
        {{"overall", "C:\\a.txt"}, 1000, "default.txt"},
        {{"plain", "C:\\texts\\a.txt"}, 1001, "C:\\texts\\a.txt"},
        {{"plain", "consistency", "overall"}, 1001, "consistency"},
        {{"plain", "other"}, -1, "unchanged"},
        {{}, -1, "unchanged"},
    };
    for (const Case &c : cases) {
        TStatsHolderList list;
        for (int i = 0; i < c.names.size(); ++i)
            list.Add(std::make_unique<TStatsholder>(statsNamed(1000 + i), c.names[i]));
        QByteArray name("unchanged");
        EXPECT_EQ(list.GotStatsFilenameIntoKwfn(QByteArray("default.txt"), name), c.result);
        EXPECT_EQ(name, c.name);
    }
}

// Tells when the lemma forms go: they belong to their head word's entry, and so to the block and
// the list that hold it.
int lemmaDeaths = 0;

class CountedLemma : public TLemmaWord {
public:
    using TLemmaWord::TLemmaWord;
    ~CountedLemma() override { ++lemmaDeaths; }
};

TEST_F(OldHolders, WordEntriesByIndexAndFreeingWithLemmaForms)
{
    lemmaDeaths = 0;
    {
        TWdList words;
        TWordBlock *first = words.AddBlankWords();
        TWordBlock *second = words.AddBlankWords();
        for (int i = 0; i < 512; ++i) {
            item_rec entry;
            entry.w = QByteArray::number(i);
            entry.f = i + 1;
            EXPECT_TRUE(first->Append(std::move(entry)));
        }
        // A block takes 512 entries and refuses the next one.
        EXPECT_FALSE(first->Append(item_rec{}));
        item_rec head;
        head.w = "GO";
        head.f = 3;
        head.lemmas = std::make_unique<TLemmaList>();
        head.lemmas->Add(std::make_unique<CountedLemma>(lemma_rec_type{"GOES", 1}));
        head.lemmas->Add(std::make_unique<CountedLemma>(lemma_rec_type{"WENT", 2}));
        // The entry owns its lemma list and so has to be moved. The zero count checked below shows
        // that the move frees no form.
        second->Append(std::move(head));

        struct Case {
            int32_t index;
            int32_t slot;
            QByteArray word;
        };
        // The index counts from 0 over all blocks and the slot from 1 within its block: 511 is
        // slot 512 of the first block, 512 is slot 1 of the second. A slot not yet filled is still
        // found, with an empty word.
        for (const Case &c : {Case{0, 1, "0"}, Case{511, 512, "511"}, Case{512, 1, "GO"}, Case{513, 2, ""}}) {
            int32_t slot = 0;
            const item_rec *entry = WordEntryAt(words, c.index, slot);
            ASSERT_TRUE(entry) << c.index;
            EXPECT_EQ(slot, c.slot);
            EXPECT_EQ(entry->w, c.word);
        }
        int32_t slot = 0;
        // Two blocks end at index 1023, so 1024 finds nothing, as does a negative index.
        EXPECT_FALSE(WordEntryAt(words, 1024, slot));
        EXPECT_FALSE(WordEntryAt(words, -1, slot));
        EXPECT_EQ(lemmaDeaths, 0);
    }
    EXPECT_EQ(lemmaDeaths, 2);
}

// Sort-coded upper-case words through the current rank table.
QByteArray coded(const char *word)
{
    QByteArray text(word);
    // The text is coded in place, which is why a copy of the word is made first.
    EncodeForSorting(text, LegacyState().rank_tables[0]);
    return text;
}

TEST_F(OldHolders, FoundInListSearchesTheEntriesHeld)
{
    const char *sortedWords[] = {"ALPHA", "BETA", "DELTA", "EPSILON", "ETA", "GAMMA", "IOTA", "KAPPA", "MED", "ZETA"};
    TWdList words;
    TWordBlock *block = words.AddBlankWords();
    for (const char *w : sortedWords) {
        item_rec entry;
        entry.w = coded(w);
        entry.f = 1;
        block->Append(std::move(entry));
    }
    // The entry count may claim more than the blocks hold: with 5000 the search must still keep to
    // the ten words there are.
    for (int32_t held : {10, 5000}) {
        words.entries = held;
        for (const char *w : sortedWords) {
            const item_rec *found = words.FoundInList(coded(w));
            ASSERT_TRUE(found) << w << " " << held;
            EXPECT_EQ(found->w, coded(w));
        }
        // The misses fall between two words, before the first and after the last.
        EXPECT_FALSE(words.FoundInList(coded("CHI")));
        EXPECT_FALSE(words.FoundInList(coded("AAA")));
        EXPECT_FALSE(words.FoundInList(coded("ZZZ")));
        EXPECT_GE(words.tried_upto, 0);
        // Even after a miss the last place tried is that of a real entry, from 0 to 9.
        EXPECT_LT(words.tried_upto, 10);
    }
    words.entries = 10;
    ASSERT_TRUE(words.FoundInList(coded("MED")));
    // The three-letter word reads back decoded, with a space behind it.
    EXPECT_EQ(FoundInListSearchedText(), QByteArray("MED "));
    EXPECT_EQ(FoundInListProbedText(), QByteArray("MED "));
    words.entries = 0;
    // With a count of 0 nothing is found, although the block still holds its words.
    EXPECT_FALSE(words.FoundInList(coded("ALPHA")));
    TWdList empty;
    // The opposite case: a count without any block.
    empty.entries = 3;
    EXPECT_FALSE(empty.FoundInList(coded("ALPHA")));
}

}  // namespace

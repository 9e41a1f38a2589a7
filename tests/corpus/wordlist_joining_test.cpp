// The word-list operations that change which entries it holds: importing
// from a string list, lemma groups and their list, joining clusters, merging
// two lists and loading the types of a saved index.
#include "corpus/wordlist.h"

#include "core/mv_stats_list.h"
#include "core/work_derived.h"
#include "corpus/index_handler.h"
#include "outside/generalruntime_const.h"
#include "outside/lemmatiser.h"
#include "outside/my_string_functions.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"
#include "testsupport.h"
#include "tests/corpus/index_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using testsupport::ScratchDir;

namespace {

// The slot number shared by the fixture's SetCurrentTool, Load and TearDown; they must agree, or a
// list would be loaded under one tool and cleared under another.
constexpr int Tool = 3;

void SetWordlistCaseSensitive(bool value)
{
    SetTokvaultValue(-1, QStringLiteral("WordlistCaseSensitive"), value);
}

// With the defaults, {"the", 5} is a word of frequency 5 found in one file; a third number
// overrides the file count.
struct TSampleWord {
    QString w;
    int32_t f = 0;
    int32_t n_files = 1;
};

// Appends the words in the order given and does not sort them, so a test that addresses entries by
// index gets the order it wrote. With unicode false the words are stored as eight-bit Latin-1
// bytes.
std::unique_ptr<TMVWordList> MakeSampleList(const std::vector<TSampleWord> &words, bool unicode = true)
{
    auto list = std::make_unique<TMVWordList>(&EntryClassOf<TWordlistEntry>, nullptr, 0);
    list->SetUnicode(unicode);
    for (const TSampleWord &word : words) {
        TWordlist_entry_rec rec;
        rec.n_files = word.n_files;
        rec.f = word.f;
        rec.w = unicode ? TStoredWord::Wide(word.w) : TStoredWord::Ansi(word.w.toLatin1());
        list->Add(CreateEntry<TWordlistEntry>(list.get(), unicode, rec));
    }
    // Computed after the last addition, because the frequency order refers to entries by their
    // index.
    list->ComputeFrequencyOrder();
    return list;
}

// The code page matters for eight-bit words: "é" is byte 0xE9 both in the Latin-1 that
// MakeSampleList writes and in the 1252 read here, so it comes back unchanged.
QString SampleWordOf(const TMVWordList &list, int32_t i) { return list.WordlistEntry(i)->data.w.ToWideString(1252); }

QStringList Words(const TMVWordList &list)
{
    QStringList words;
    for (int32_t i = 0; i < list.Count(); ++i)
        words << SampleWordOf(list, i);
    return words;
}

// "head:form,form" for every entry with joined entries, in list order.
QStringList Groups(const TMVWordList &list)
{
    QStringList groups;
    for (int32_t i = 0; i < list.Count(); ++i) {
        // An entry may have no join list or an empty one; both count as no group, so a test can
        // expect {} when nothing was joined.
        const TJoinlist *joined = list.GetJoinList(i);
        if (!joined || joined->isEmpty())
            continue;
        QStringList forms;
        for (const TMVEntryRef &form : *joined)
            forms << static_cast<TWordlistEntry *>(form.get())->data.w.ToWideString(1252);
        groups << SampleWordOf(list, i) + ":" + forms.join(",");
    }
    return groups;
}

// Compares the exact spelling, case included, and returns the first match, or -1 when the word is
// absent.
int32_t IndexOfWord(const TMVWordList &list, const QString &word)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (SampleWordOf(list, i) == word)
            return i;
    return -1;
}

// Saves the process-wide case setting and default sort in its member initialisers, which run
// before SetUp and the test body, and puts them back in TearDown. Tests may therefore change both
// freely without affecting the next one.
class WordlistJoining : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentTool(Tool); }
    void TearDown() override
    {
        // Loaded lists belong to the tool, not to the fixture, so they are cleared here for both
        // kinds, whether or not the test loaded them.
        for (int kind : {LemmaListKind, StopListKind})
            ClearOne(Tool, kind);
        SetWordlistCaseSensitive(savedCaseSensitive);
        ProcessRunContext().my_default_sort = savedSort;
    }
    void Load(int kind, const QByteArray &text)
    {
        // The kind is part of the file name, so a lemma list and a stop list loaded by one test do
        // not overwrite each other.
        const QString name = dir.write(QStringLiteral("list%1.txt").arg(kind), text);
        // ASSERT_EQ needs a function that returns void, and its failure leaves Load, not the
        // calling test.
        ASSERT_EQ(LoadedOne(Tool, name, kind, nullptr, nullptr, 1033), 1);
    }
    ScratchDir dir;
    bool savedCaseSensitive = GetWordlistCaseSensitive();
    uint32_t savedSort = ProcessRunContext().my_default_sort;
};

}  // namespace

// --- import

TEST_F(WordlistJoining, ImportSkipsEmptyLinesAndTotalsTheFrequencies)
{
    // A given total of 0 asks for the sum of the imported frequencies, here 100 because the 7 of
    // the empty line is left out. A nonzero one is returned as it stands.
    for (int32_t given : {0, 5000}) {
        auto list = MakeSampleList({{"old", 1}}, false);
        const int32_t total = list->ImportDataFromStringList({{"", 7}, {"the", 100}}, given);
        EXPECT_EQ(total, given == 0 ? 100 : 5000);
        // The import replaces the contents: "old" is gone and the empty line made no entry.
        ASSERT_EQ(list->Count(), 1);
        EXPECT_EQ(SampleWordOf(*list, 0), "the");
        EXPECT_EQ(list->WordlistEntry(0)->data.f, 100);
        EXPECT_EQ(list->WordlistEntry(0)->data.n_files, 0);
        // The list began as eight-bit, so the import itself must have switched both the list and
        // its new entries to Unicode.
        EXPECT_TRUE(list->OperatingInUnicode());
        EXPECT_TRUE(list->WordlistEntry(0)->data.w.IsUnicode());
        EXPECT_EQ(list->GetSortSystem(0), wordlist_alphabetical);
        EXPECT_EQ(list->FrequencyNums(), std::vector<int32_t>{0});
    }
}

TEST_F(WordlistJoining, ImportFillsTheOverallStatistics)
{
    struct Case {
        int32_t given;
        int32_t total;
        float mean;
    };
    // The words' lengths 3 + 1 + 60 (each line once), over the total.
    for (const Case &c : {Case{0, 400, 64.0f / 400.0f}, Case{1000, 1000, 64.0f / 1000.0f}}) {
        // Declared before the list, so it is destroyed after it; the list receives its address.
        TMVStatsList stats(&EntryClassOf<TStatsEntry>, 0);
        auto list = MakeSampleList({});
        list->SetDocumentStats(&stats);
        const QString longWord(60, QChar('x'));
        // The negative count drops "minus" altogether, while a count of 0 keeps its word. The sum
        // is therefore 100 + 300 + 0 = 400, with three entries.
        EXPECT_EQ(list->ImportDataFromStringList({{"the", 100}, {"a", 300}, {"minus", -4}, {longWord, 0}}, c.given),
                  c.total);
        EXPECT_EQ(Words(*list), (QStringList{"a", "the", longWord}));
        const one_text_stats_rec &o = stats.Overall_stats;
        // The length counts are weighted by frequency, so the 300 occurrences of "a" fall under
        // length 1. The mean below takes each word's length once: 64 / 400 = 0.16, or 64 / 1000 =
        // 0.064 with the given total.
        EXPECT_EQ(o.word_lengths[1], 300);
        EXPECT_EQ(o.word_lengths[3], 100);
        EXPECT_EQ(o.tokens_used, 3);
        EXPECT_EQ(o.types, 3);
        EXPECT_FLOAT_EQ(o.tokens_mean, c.mean) << c.given;
        EXPECT_EQ(o.file_name, QString(_MVimported));
    }
}

TEST_F(WordlistJoining, ImportThroughTheResultsListInterfaceFillsTheWordList)
{
    auto list = MakeSampleList({{"old", 1}}, false);
    // Calling through the base class shows that the import is dispatched to the word list's own
    // version, which replaces "old" and sorts the result.
    TMVBaseDataClass &results = *list;
    EXPECT_EQ(results.ImportDataFromStringList({{"the", 100}, {"a", 300}}, 0), 400);
    EXPECT_EQ(Words(*list), (QStringList{"a", "the"}));
    EXPECT_EQ(list->WordlistEntry(1)->data.f, 100);
}

TEST_F(WordlistJoining, ImportNamesTheUserAndLanguageInTheNotes)
{
    TMorvelinholder holder;
    TMVStatsList stats(&EntryClassOf<TStatsEntry>, 0);
    auto list = MakeSampleList({});
    // The list holds a plain pointer to the holder, which is declared first and so outlives it.
    list->fpatrao = &holder;
    list->SetDocumentStats(&stats);
    SetWideText(holder.TextSettings.lang_details.language_name, QStringLiteral("Portuguese"));
    ASSERT_EQ(list->ImportDataFromStringList({{"the", 100}}, 0), 100);
    const QStringList notes = holder.MainNotes();
    ASSERT_EQ(notes.size(), 2);
    EXPECT_TRUE(notes[0].startsWith("word list imported by ")) << notes[0].toStdString();
    // The prefix is 22 characters long; the rest is the user's name, which differs between
    // machines, so the test asks just that it is not blank.
    EXPECT_FALSE(notes[0].mid(22).trimmed().isEmpty());
    EXPECT_EQ(notes[1], "language: Portuguese");
}

TEST_F(WordlistJoining, ImportPastTheInt32RangeStopsWithAnEmptyList)
{
    auto list = MakeSampleList({});
    // INT32_MAX + 1 does not fit the total, so the import reports -1 and also discards "a", which
    // had fitted.
    EXPECT_EQ(list->ImportDataFromStringList({{"a", INT32_MAX}, {"b", 1}}, 0), -1);
    EXPECT_EQ(list->Count(), 0);
}

// --- lemmas

TEST_F(WordlistJoining, LemmaListLinesNameTheHeadAndItsForms)
{
    auto list = MakeSampleList({{"GO", 1}, {"GOES", 2}, {"WENT", 3}, {"CAT", 4}});
    // The first index is the head and the second the form. Joining leaves the form in its place,
    // so index 2 still means WENT in the next call.
    ASSERT_TRUE(list->Join(0, 1, false));
    ASSERT_TRUE(list->Join(0, 2, false));
    list->BaseGridKind = WordlistFrequencyGridKind;
    const std::unique_ptr<QStringList> lines = list->LemmaListFromThisList();
    // CAT has no joined forms and so gets no line.
    EXPECT_EQ(*lines, (QStringList{"GO -> GOES,WENT"}));
    EXPECT_EQ(list->BaseGridKind, WordlistFrequencyGridKind) << "the grid kind comes back";
}

TEST_F(WordlistJoining, CheckLemmasAddsJoinedTotalsAndDropsTheFormsWithoutUndo)
{
    Load(LemmaListKind, "go -> goes, went\n");
    for (bool adjusting : {false, true}) {
        // Built afresh for both passes, so the adjusting pass starts from unjoined entries with
        // their own frequencies.
        auto list = MakeSampleList({{"cat", 4}, {"go", 1}, {"goes", 2}, {"went", 3}});
        list->CheckLemmas(adjusting);
        if (!adjusting) {
            EXPECT_EQ(Words(*list), (QStringList{"cat", "go", "goes", "went"}));
            EXPECT_EQ(list->WordlistEntry(1)->data.f, 1);
            continue;
        }
        EXPECT_EQ(Words(*list), (QStringList{"cat", "go"}));
        // The head takes over its forms' counts: 1 + 2 + 3 = 6. The forms leave the list but stay
        // reachable through the head's join list.
        EXPECT_EQ(list->WordlistEntry(1)->data.f, 6);
        EXPECT_EQ(Groups(*list), (QStringList{"go:goes,went"}));
        EXPECT_FALSE(list->CanUnDo());
    }
}

// --- clusters

TEST_F(WordlistJoining, JoinClustersMatchesWholeWordsOnly)
{
    struct Case {
        std::vector<TSampleWord> words;
        // True puts the shorter cluster under the longer one that contains it; false makes the
        // shorter one the head. The order in the list does not decide it, as the third case shows.
        bool small_to_large;
        QStringList groups;
    };
    const Case cases[] = {
        {{{"of the", 5}, {"one of the", 2}}, true, {"one of the:of the"}},
        {{{"of the", 5}, {"one of the", 2}}, false, {"of the:one of the"}},
        {{{"one of the", 2}, {"of the", 5}}, true, {"one of the:of the"}},
        {{{"he", 9}, {"he said", 2}}, true, {"he said:he"}},
        {{{"he", 9}, {"the", 2}, {"she said", 3}}, true, {}},
        {{{"he", 9}, {"the", 2}, {"she said", 3}}, false, {}},
        {{{"the", 9}, {"in the end", 2}}, false, {"the:in the end"}},
    };
    // "he" occurs inside "the" and "she" as letters but not as a word, so those cases expect no
    // groups in either direction. "the" in the middle of "in the end" does match.
    for (const Case &c : cases) {
        auto list = MakeSampleList(c.words);
        list->JoinClusters(c.small_to_large);
        EXPECT_EQ(Groups(*list), c.groups) << SampleWordOf(*list, 0).toStdString() << " " << c.small_to_large;
    }
}

// --- merging

TEST_F(WordlistJoining, MergeAddsCountsMovesNewWordsAndEmptiesTheOther)
{
    auto list = MakeSampleList({{"the", 5, 1}});
    auto other = MakeSampleList({{"cat", 2, 1}, {"the", 3, 2}});
    // "the" exists in both lists, so its counts are added: 5 + 3 = 8 occurrences and 1 + 2 = 3
    // files. "cat" is moved across.
    EXPECT_TRUE(list->MergeWith(*other));
    EXPECT_EQ(Words(*list), (QStringList{"cat", "the"}));
    EXPECT_EQ(list->WordlistEntry(1)->data.f, 8);
    EXPECT_EQ(list->WordlistEntry(1)->data.n_files, 3);
    // A moved entry must point to its new list, since the old one may be destroyed first.
    EXPECT_EQ(list->WordlistEntry(0)->Parent, list.get());
    EXPECT_EQ(other->Count(), 0);
    // Indexes by falling frequency: "the" with 8 is at index 1, "cat" with 2 at index 0.
    EXPECT_EQ(list->FrequencyNums(), (std::vector<int32_t>{1, 0}));
}

TEST_F(WordlistJoining, MergedFormsReachTheirNamesakesOrAreAppended)
{
    // Here: go (with goes joined), went. There: go with goes, went, gone
    // joined, and be with is joined.
    auto list = MakeSampleList({{"go", 1}, {"goes", 2}, {"went", 3}});
    ASSERT_TRUE(list->Join(0, 1, false));
    // Takes the joined forms out of the list proper, leaving them just in their head's join list,
    // so the merge has to look for namesakes there too.
    list->Zap(false);
    auto other = MakeSampleList({{"be", 10}, {"go", 1}, {"goes", 5}, {"gone", 6}, {"is", 11}, {"went", 7}});
    ASSERT_TRUE(other->Join(1, 2, false));
    ASSERT_TRUE(other->Join(1, 3, false));
    ASSERT_TRUE(other->Join(1, 5, false));
    ASSERT_TRUE(other->Join(0, 4, false));
    other->Zap(false);
    ASSERT_EQ(Words(*other), (QStringList{"be", "go"}));

    // The merge meets three situations: "goes" is joined in both lists, "went" is joined there but
    // separate here, and "gone" and "is" are unknown here. "gone" still ends under "go", a head
    // both lists have, whereas "is" stands alone beside the newly moved "be".
    EXPECT_TRUE(list->MergeWith(*other));
    EXPECT_EQ(Words(*list), (QStringList{"be", "go", "is", "went"}));
    // A form with no namesake here becomes an entry of its own.
    EXPECT_EQ(Groups(*list), (QStringList{"go:goes,gone"}));
    // Looked up again because the merge sorted "be" in front, moving "go" from index 0 to 1.
    const TJoinlist *goForms = list->GetJoinList(IndexOfWord(*list, "go"));
    EXPECT_EQ(static_cast<TWordlistEntry *>((*goForms)[0].get())->data.f, 7) << "goes 2 + 5";
    EXPECT_EQ(list->WordlistEntry(IndexOfWord(*list, "went"))->data.f, 10) << "went 3 + 7";
    // The head gains just its namesake's own count, 1 + 1; the forms' counts are not mixed in.
    EXPECT_EQ(list->WordlistEntry(IndexOfWord(*list, "go"))->data.f, 2);
}

TEST_F(WordlistJoining, CaseBlindMergeRestoresTheComparisonMode)
{
    SetWordlistCaseSensitive(false);
    // A known starting value, so that a mode left behind by the merge would show.
    ProcessRunContext().my_default_sort = 0;
    auto list = MakeSampleList({{"The", 5}});
    auto other = MakeSampleList({{"the", 3}});
    EXPECT_TRUE(list->MergeWith(*other));
    // The receiving list's spelling is kept when words differ in case alone.
    EXPECT_EQ(Words(*list), (QStringList{"The"}));
    EXPECT_EQ(list->WordlistEntry(0)->data.f, 8);
    EXPECT_EQ(ProcessRunContext().my_default_sort, 0u);
    // The case-blind mode was the two lists' own for the merge alone.
    EXPECT_FALSE(list->fCompareMode.has_value());
    EXPECT_FALSE(other->fCompareMode.has_value());

    SetWordlistCaseSensitive(true);
    auto cased = MakeSampleList({{"The", 5}});
    auto lower = MakeSampleList({{"the", 3}});
    EXPECT_TRUE(cased->MergeWith(*lower));
    // With case sensitivity on, "The" and "the" are different words, so the second is added and
    // not summed.
    EXPECT_EQ(cased->Count(), 2);
}

namespace {

// A word list whose additions fail once armed, as a full disk or a refused
// allocation would make them fail in the middle of a merge.
class TFailingWordList : public TMVWordList {
public:
    TFailingWordList() : TMVWordList(&EntryClassOf<TWordlistEntry>, nullptr, 0) {}
    int32_t Add(TMVEntryRef AObject) override
    {
        // Both modes are noted before the throw, so the test can still read them after a failed
        // addition.
        processModeSeen = ProcessRunContext().my_default_sort;
        ownModeSeen = CompareMode();
        if (failing)
            throw std::runtime_error("no room");
        return TMVWordList::Add(std::move(AObject));
    }
    // Off at first, so that the test can fill the list before arming it.
    bool failing = false;
    // The process's and the list's comparison modes at the last addition.
    uint32_t processModeSeen = 0;
    uint32_t ownModeSeen = 0;
};

}  // namespace

TEST_F(WordlistJoining, AFailedCaseBlindMergeStillRestoresTheModeAndSorts)
{
    SetWordlistCaseSensitive(false);
    ProcessRunContext().my_default_sort = 0;
    TFailingWordList list;
    // Filled by hand because MakeSampleList creates a plain TMVWordList. The words are
    // deliberately out of order, so the sorting done after the failure can be seen.
    for (const TSampleWord &word : std::vector<TSampleWord>{{"the", 5}, {"a", 2}}) {
        TWordlist_entry_rec rec;
        rec.f = word.f;
        rec.w = TStoredWord::Wide(word.w);
        list.Add(CreateEntry<TWordlistEntry>(&list, true, rec));
    }
    ASSERT_EQ(Words(list), (QStringList{"the", "a"}));
    // "cat" has no namesake in the list, so the merge must add it and runs into the failing Add; a
    // shared word would just have its counts summed.
    auto other = MakeSampleList({{"cat", 2}});
    list.failing = true;
    EXPECT_THROW(list.MergeWith(*other), std::runtime_error);
    EXPECT_EQ(list.processModeSeen, 0u) << "the merge changed the process's mode";
    EXPECT_EQ(list.ownModeSeen, NORM_IGNORECASE) << "the merge compared in the list's case-blind mode";
    EXPECT_EQ(ProcessRunContext().my_default_sort, 0u);
    EXPECT_FALSE(list.fCompareMode.has_value());
    EXPECT_FALSE(other->fCompareMode.has_value());
    // The two old words survive the failure, now sorted, and the frequency order matches the new
    // places: "the" with 5 at index 1, "a" with 2 at index 0.
    EXPECT_EQ(Words(list), (QStringList{"a", "the"}));
    EXPECT_EQ(list.FrequencyNums(), (std::vector<int32_t>{1, 0}));
}

TEST_F(WordlistJoining, MergeConvertsAnEightBitListFirst)
{
    auto list = MakeSampleList({{"the", 5}});
    auto other = MakeSampleList({{"the", 3}, {QStringLiteral(u"caf\u00e9"), 1}}, false);
    // The eight-bit "the" has to match the wide one, giving 5 + 3 = 8, and "café" must arrive as a
    // wide word with its accent intact.
    EXPECT_TRUE(list->MergeWith(*other));
    EXPECT_EQ(Words(*list), (QStringList{"caf\u00e9", "the"}));
    EXPECT_TRUE(list->WordlistEntry(0)->data.w.IsUnicode());
    EXPECT_EQ(list->WordlistEntry(1)->data.f, 8);
}

// --- loading an index

TEST_F(WordlistJoining, LoadedIndexDataGivesOneEntryPerTypeAndSkipsStopWords)
{
    ScratchDir indexDir;
    // Two texts: "the" occurs 3 times in both, "dog" twice in both, "cat" once in the first.
    auto h = indexfixture::FixtureIndex(indexDir, {"the cat. the dog", "the dog"});
    for (bool stops : {false, true}) {
        if (stops)
            Load(StopListKind, "the\n");
        TMorvelinholder holder;
        holder.Using_Stoplist = stops;
        auto list = MakeSampleList({});
        list->fpatrao = &holder;
        TWordClusterSettingsRec clusters;
        clusters.max_cluster_length = 3;
        ASSERT_TRUE(list->LoadedIndexData(*h->TypeIndexTree, true, clusters, 0));
        EXPECT_EQ(list->fClusterSettings.max_cluster_length, 3);
        // Sorted first, so the comparison does not depend on the order in which the index yields
        // its types.
        list->DoAlphabeticalAscendingSort();
        EXPECT_EQ(Words(*list), stops ? (QStringList{"cat", "dog"}) : (QStringList{"cat", "dog", "the"}));
        const struct {
            const char *word;
            int32_t f, n_files;
        } expected[] = {{"cat", 1, 1}, {"dog", 2, 2}, {"the", 3, 2}};
        for (const auto &e : expected) {
            const int32_t i = IndexOfWord(*list, e.word);
            // "the" is absent in the stop-list pass; the comparison of Words above has already
            // settled which words must be present.
            if (i < 0)
                continue;
            EXPECT_EQ(list->WordlistEntry(i)->data.f, e.f) << e.word;
            EXPECT_EQ(list->WordlistEntry(i)->data.n_files, e.n_files) << e.word;
        }
        // The highest frequency covers the loaded entries alone: without "the" it falls from 3 to
        // "dog" with 2.
        EXPECT_EQ(list->highest_frequency, stops ? 2 : 3);
        if (stops) {
            // Released in the last pass, since the first still needs the index for the second.
            h.reset();
            EXPECT_EQ(Words(*list), (QStringList{"cat", "dog"})) << "the entries outlive the index";
        }
    }
}

// --- lemma groups to an index

TEST_F(WordlistJoining, CopyLemmasHandsEachHeadItsTotalAndEachFormMinusItsFrequency)
{
    // The frequencies cover the edges: "went" is negative already, and INT32_MIN has no positive
    // counterpart in 32 bits.
    auto list =
        MakeSampleList({{"be", 10}, {"cat", 4}, {"go", 1}, {"goes", 2}, {"is", 11}, {"went", -3}, {"were", INT32_MIN}});
    ASSERT_TRUE(list->Join(2, 3, false));
    ASSERT_TRUE(list->Join(2, 5, false));
    ASSERT_TRUE(list->Join(0, 4, false));
    ASSERT_TRUE(list->Join(0, 6, false));
    QStringList calls;
    // Starts at 7 so that the number handed to the forms cannot be mistaken for the heads' list
    // indexes, 0 and 2.
    int32_t nextHead = 7;
    // A head is reported before its forms, because the number returned for it is passed on with
    // them.
    list->CopyLemmasTo(
        [&](QStringView head, int32_t total) {
            calls << QStringLiteral("head %1 %2").arg(head.toString()).arg(total);
            return nextHead++;
        },
        [&](QStringView form, int32_t headNumber, int32_t freq) {
            calls << QStringLiteral("form %1 %2 %3").arg(form.toString()).arg(headNumber).arg(freq);
        });
    // Heads come in list order, not joining order, and "cat" without forms is not reported. The
    // total for "be" is 10 + 11 - 2147483648 = -2147483627, and for "go" 1 + 2 - 3 = 0. A positive
    // form frequency is negated; one already negative is passed unchanged.
    EXPECT_EQ(calls, (QStringList{"head be -2147483627", "form is 7 -11", "form were 7 -2147483648", "head go 0",
                                  "form goes 8 -2", "form went 8 -3"}));
    EXPECT_EQ(Groups(*list), (QStringList{"be:is,were", "go:goes,went"})) << "the list keeps its groups";
}

TEST_F(WordlistJoining, CopyLemmasToAnIndexOnlyLooksWordsUp)
{
    ScratchDir indexDir;
    auto h = indexfixture::FixtureIndex(indexDir, {"the cat. the dog", "the dog"});
    auto types = [&] {
        QStringList words;
        // Reads one type beyond the three the index holds. That fourth place is empty beforehand
        // and would show a word such as "cow" if copying had added it.
        for (uint32_t t = 0; t < 4; ++t)
            words << TIndexHandler::WidestringFromPointer(h->WordFromWordType(t));
        return words;
    };
    const QStringList before = types();
    ASSERT_EQ(before, (QStringList{"the", "cat", "dog", ""}));
    // Words that the index holds and words that it lacks.
    auto list = MakeSampleList({{"cat", 1}, {"cow", 2}, {"dog", 2}, {"the", 3}});
    ASSERT_TRUE(list->Join(0, 1, false));
    ASSERT_TRUE(list->Join(3, 2, false));
    list->CopyLemmasToIndex(*h);
    EXPECT_EQ(Groups(*list), (QStringList{"cat:cow", "the:dog"}));
    EXPECT_EQ(types(), before);
}

TEST_F(WordlistJoining, PendingIndexLemmasJoinUnderTheirHeadsOnce)
{
    auto list = MakeSampleList({{"go", 1}, {"goes", 2}, {"went", 3}, {"be", 4}, {"is", 5}, {"cat", 6}});
    auto entry = [&](int32_t i) { return list->EntryRef(i); };
    // An item holds an entry, its group number and whether it is a form. "goes" stands before its
    // head "go", so heads have to be found regardless of order; -1 means no group.
    TIndexLemmasToAdd pending = {
        {entry(1), 0, true}, {entry(0), 0, false}, {entry(2), 0, true},
        {entry(4), 1, true}, {entry(3), 1, false}, {entry(5), -1, true},
    };
    JoinIndexLemmas(pending);
    QStringList groups;
    // The indexes of the two heads, "go" and "be".
    for (int32_t i : {0, 3}) {
        QStringList forms;
        for (const TMVEntryRef &form : list->WordlistEntry(i)->privateobj->joinlist)
            forms << static_cast<TWordlistEntry *>(form.get())->data.w.ToWideString(1252);
        groups << SampleWordOf(*list, i) + ":" + forms.join(",");
    }
    EXPECT_EQ(groups, (QStringList{"go:goes,went", "be:is"}));
    // An entry that was never joined may lack the private object, so that is tested before its
    // join list.
    EXPECT_FALSE(list->WordlistEntry(5)->privateobj && !list->WordlistEntry(5)->privateobj->joinlist.isEmpty());
    // Joined forms end at -1, the number with which "cat" joined nothing, while the heads keep
    // theirs.
    const int32_t numbers[] = {-1, 0, -1, -1, 1, -1};
    for (size_t k = 0; k < pending.size(); ++k)
        EXPECT_EQ(pending[k].lemma_number, numbers[k]) << k;
}

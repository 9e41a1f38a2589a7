/*
 * Sorts small concordances by each sort kind and checks the resulting line order, along with the
 * directions, case flags and further levels that choosing a kind sets up. A test makes a TSortDoc,
 * adds lines whose records differ in the value under test, picks kinds and directions, resorts,
 * and compares Order() with the order of adding. The document supplies what some kinds need from
 * outside the line: file names, a reference word list, settings and the run's comparison mode. The
 * later tests cover the pivot used for comparing, the stored highlight counts, and finding a line
 * by its text.
 */
#include "concordance_fixture.h"

#include "corpus/conc_sorts.h"
#include "outside/base_headingsu.h"
#include "outside/locale_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/run_context.h"
#include "outside/tokvault.h"

#include <QScopedValueRollback>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

using namespace concfixture;

namespace {

constexpr uint32_t English = 1033;
constexpr uint32_t Swedish = 1053;

// A line of eleven words standing at span positions 45 to 55 (the search
// word, index 5, at the midpoint); an empty word is no word.
TConcordEntryRec WordsLine(const std::array<QString, FixedSortPositions> &words)
{
    // Words are joined with one space, and an empty word adds just its space and gets length 0.
    // Positions are then taken from the start of word 5: eleven one-letter words start at 0, 2, up
    // to 20, so they run from -10 to 10.
    QString text;
    std::array<int, FixedSortPositions> at{};
    for (int i = 0; i < FixedSortPositions; ++i) {
        at[size_t(i)] = int(text.size());
        text += words[size_t(i)] + QLatin1Char(' ');
    }
    TConcordEntryRec d = EmptyLine(text, int16_t(at[5]));
    for (int i = 0; i < FixedSortPositions; ++i)
        d.fixed_sort_positions[size_t(i)] =
            Pos(int16_t(at[size_t(i)] - at[5]), int16_t(words[size_t(i)].size()));
    return d;
}

// Gives lines the same word at every span, so that they tie except where a test puts something
// else.
std::array<QString, FixedSortPositions> Fillers()
{
    std::array<QString, FixedSortPositions> words;
    words.fill(QStringLiteral("m"));
    return words;
}

TConcordEntryRec WordAt(TConcordance_span_type span, const QString &word)
{
    auto words = Fillers();
    words[size_t(span - FirstFixedSpan)] = word;
    return WordsLine(words);
}

class TRanks : public TConcReferenceWordlist {
public:
    bool HasWordList() const override { return true; }
    int32_t EntryCount() const override { return 3; }
    int32_t RankOfWord(const QString &word) const override
    {
        static const QStringList ranked{QStringLiteral("the"), QStringLiteral("dog"), QStringLiteral("ran")};
        // The three known words get ranks 1, 5 and 9 (index * 4 + 1); a word not in the list gives
        // -1.
        const qsizetype i = ranked.indexOf(word);
        return i < 0 ? -1 : int32_t(i * 4 + 1);
    }
};

// A document whose lines the tests sort; lines are told apart by their
// entries, since some kinds sort by the very text.
struct TSortDoc {
    TSortDoc()
    {
        // The horizons are saved before the document is made and its spans computed, which gives
        // these lines a reach of five words to each side. The settings live outside this object,
        // so the destructor has to put the defaults back or later tests would run with them.
        TConcSettingsRec32 settings;
        settings.CollocateHorizons = {5, 5};
        SetConcSaveRec(settings);
        doc = std::make_unique<T_WholeConcordHolder>();
        doc->CollocateList().ComputeLeftAndRightSpan();
        doc->fReferenceCorpusWordlist = std::make_unique<TRanks>();
        for (const char *name : {"/t/a.txt", "/t/b.txt", "/t/c.txt"}) {
            TConcordFilenameEntryRecPlus e;
            e.base.full_filename = QString::fromLatin1(name);
            doc->Filenames().Add(TConcordFilenameEntry::CreateCopy(&doc->Filenames(), e));
        }
        list().SetLCID(English);
    }
    ~TSortDoc() { SetConcSaveRec(TConcSettingsRec32()); }
    TConcordanceList &list() { return doc->ConcordanceList(); }
    TConcordanceEntry *Add(const TConcordEntryRec &d)
    {
        auto line = LineOf(&list(), d, true);
        // The plain pointer is the line's identity for the test: a sort moves lines to other
        // indexes, but lines keeps the order in which they were added.
        TConcordanceEntry *entry = line.get();
        list().Add(line);
        lines.append(entry);
        return entry;
    }
    // The lines in list order, by the order they were added in.
    QList<int> Order()
    {
        // If the list now holds the second, third and first line added, the result is {1, 2, 0}.
        QList<int> order;
        for (int i = 0; i < list().Count(); ++i)
            order.append(int(lines.indexOf(list().Line(i))));
        return order;
    }
    std::unique_ptr<T_WholeConcordHolder> doc;
    QList<TConcordanceEntry *> lines;
};

// Makes line d carry the value of rank 0, 1 or 2 for a sort kind (rank 0
// sorts first ascending); `after` runs once the line is in the list.
struct TKindCase {
    uint8_t kind;
    std::function<TConcordEntryRec(int rank)> line;
    // Needed where the value is set through the list by line index, not in the record, as with the
    // category.
    std::function<void(TSortDoc &, int index, int rank)> after = nullptr;
};

// The capital matters: by code unit "Banana" would come before "apple", so these words come out in
// rank order just when letters are compared as a dictionary does.
const QStringList RankWords{QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("cherry")};
const QStringList Letters{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

std::vector<TKindCase> KindCases()
{
    std::vector<TKindCase> cases;
    // The word kinds are consecutive, so the kind itself gives the span to fill. It is captured by
    // value because the function is called after the loop has ended.
    for (uint8_t kind = cst_search_word; kind <= cst_R5; ++kind)
        cases.push_back({kind, [kind](int r) { return WordAt(SortSpanFromSort(kind), RankWords[r]); }});
    cases.push_back({cst_context_word, [](int r) {
                         TConcordEntryRec d = WordAt(53, RankWords[r]);
                         // The context word is recorded as a copy of the position at index 8,
                         // which is span 53, where the ranked word was put.
                         d.other_context_words->Add(d.fixed_sort_positions[8]);
                         return d;
                     }});
    // The records are alike for all ranks; the category letter is written once the line has an
    // index in the list.
    cases.push_back({cst_category, [](int) { return WordsLine(Fillers()); },
                     [](TSortDoc &s, int index, int r) {
                         s.list().SetACategoryAndColour(
                             index, {PredefinedSetColumnNumber[ListTypeOf(TListKind::Concordance)], 0, Letters[r]});
                     }});
    cases.push_back({cst_filename, [](int r) {
                         TConcordEntryRec d = WordsLine(Fillers());
                         // File numbers count from 1, so ranks 0 to 2 name the a, b and c files of
                         // the document.
                         d.filename_num = r + 1;
                         return d;
                     }});
    cases.push_back({cst_date, [](int r) {
                         TConcordEntryRec d = WordsLine(Fillers());
                         d.textfile_date = 45000.5 + r;
                         return d;
                     }});
    cases.push_back({cst_tag_context, [](int r) {
                         TConcordEntryRec d = WordsLine(Fillers());
                         // Compared from the sort position on: the part before
                         // it would give the opposite order.
                         d.tag_context = TStoredWord::Wide(QStringLiteral("<%1>%2").arg(Letters[2 - r], Letters[r]));
                         // Three characters stand before the deciding letter: rank 0 is "<c>a" and
                         // rank 2 is "<a>c".
                         d.tag_context_sort_Ptrpos = 3;
                         return d;
                     }});
    auto integer = [](uint8_t kind, std::function<void(TConcordEntryRec &, int)> set) {
        // The setter is copied into the returned function, which outlives this call.
        return TKindCase{kind, [set](int r) {
                             TConcordEntryRec d = WordsLine(Fillers());
                             set(d, r);
                             return d;
                         }};
    };
    // Gives -2, 1 and 4. The negative value must sort first, so a comparison by size without the
    // sign would put ranks 0 and 1 the wrong way round.
    cases.push_back(integer(cst_tag_context_distance, [](TConcordEntryRec &d, int r) { d.tag_context_distance_from_SW = 3 * r - 2; }));
    cases.push_back(integer(cst_percent_of_file, [](TConcordEntryRec &d, int r) { d.percent_of_file = uint8_t(10 * r); }));
    cases.push_back(integer(cst_word_number, [](TConcordEntryRec &d, int r) { d.word_num = 100 + r; }));
    for (size_t unit = 0; unit < 4; ++unit) {
        // Number and position kinds alternate for the four units, so the same kind of the next
        // unit is two further on.
        cases.push_back(integer(uint8_t(cst_sentence_number + 2 * unit),
                                [unit](TConcordEntryRec &d, int r) { d.extras.unit_numbers[unit] = 7 + r; }));
        cases.push_back(integer(uint8_t(cst_sentence_position + 2 * unit), [unit](TConcordEntryRec &d, int r) {
            // Positions 0, 1 and 2 of 10 are 0, 10 and 20 per cent, so the order is the same
            // whether raw or percentage values are compared.
            d.extras.positions_in_units[unit] = r;
            d.extras.unit_lengths[unit] = 10;
        }));
    }
    cases.push_back({cst_mean_word_rank, [](int r) {
                         // By TRanks these words rank 1, 5 and 9. Alphabetically they would be
                         // "dog", "ran", "the", so sorting by the text can't pass for sorting by
                         // rank.
                         TConcordEntryRec d = EmptyLine(QStringList{QStringLiteral("the"), QStringLiteral("dog"),
                                                                    QStringLiteral("ran")}[r],
                                                        0);
                         return d;
                     }});
    cases.push_back({cst_highlight_count, [](int r) {
                         auto words = Fillers();
                         // Rank r puts "x" on the first r spans right of the node, from index 6
                         // (span 51), giving highlight counts of 0, 1 and 2.
                         for (int i = 0; i < r; ++i)
                             words[size_t(6 + i)] = QStringLiteral("x");
                         return WordsLine(words);
                     }});
    cases.push_back({cst_line_text, [](int r) {
                         TConcordEntryRec d = WordsLine(Fillers());
                         d.conc_line = TStoredWord::Wide(Letters[r] + QStringLiteral(" line"));
                         return d;
                     }});
    return cases;
}

// Rank of the line added at position i: added as 2, 0, 1.
constexpr std::array<int, 3> RankOfAdded{2, 0, 1};

}  // namespace

TEST(ConcordanceSorts, EveryKindOrdersTheLinesAtEveryLevel)
{
    const std::vector<TKindCase> cases = KindCases();
    // A new sort kind makes this fail until KindCases has a case for it.
    ASSERT_EQ(cases.size(), size_t(LastConcordanceSortKind + 1));
    for (const TKindCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind));
        TSortDoc s;
        // The highlight word is set for all kinds, but the highlight count case is the one whose
        // lines contain "x".
        s.list().HighlightRec.w = QStringLiteral("x");
        s.list().HighlightRec.span_pos = HighestSpan;
        for (int i = 0; i < 3; ++i) {
            TConcordanceEntry *line = s.Add(c.line(RankOfAdded[size_t(i)]));
            if (c.after)
                c.after(s, s.list().IndexOf(line), RankOfAdded[size_t(i)]);
        }
        // Levels above the one tested tie on every line.
        const uint8_t tie = c.kind == cst_tag_context_distance ? cst_percent_of_file : cst_tag_context_distance;
        for (uint8_t level = 0; level < 3; ++level) {
            for (bool ascending : {true, false}) {
                SCOPED_TRACE(testing::Message() << "level " << int(level) << (ascending ? " ascending" : " descending"));
                if (level == 0)
                    s.list().SetMainSort(c.kind);
                else if (level == 1)
                    s.list().Set2Sorts(tie, c.kind);
                else
                    s.list().Set3Sorts(tie, tie, c.kind);
                EXPECT_EQ(s.list().SortKind(level), c.kind);
                // The list is reused from one direction and level to the next, so the directions
                // left by the previous round are reset before the tested one is set.
                for (int other = 0; other < 3; ++other)
                    s.list().SetSortLevelAscends(other, true);
                s.list().SetSortLevelAscends(level, ascending);
                // A file name sort brings word number in at the next level, which gets the same
                // direction here. Level 2 has no next level.
                if (c.kind == cst_filename && level < 2)
                    s.list().SetSortLevelAscends(level + 1, ascending);
                s.list().CompleteResort(-1, false);
                // The lines were added with ranks 2, 0, 1, so ascending takes the ones added at 1,
                // 2, 0, and descending is the reverse.
                EXPECT_EQ(s.Order(), ascending ? (QList<int>{1, 2, 0}) : (QList<int>{0, 2, 1}));
            }
        }
    }
}

TEST(ConcordanceSorts, SpanOfEachWordKind)
{
    // Kind 0 is the search word, 1 to 5 go leftwards from 49 to 45, and 6 to 10 go rightwards from
    // 51 to 55, so a kind is not an offset from 50.
    const std::array<TConcordance_span_type, 11> spans{50, 49, 48, 47, 46, 45, 51, 52, 53, 54, 55};
    for (uint8_t kind = 0; kind < spans.size(); ++kind)
        EXPECT_EQ(SortSpanFromSort(kind), spans[kind]) << int(kind);
    EXPECT_EQ(PredefinedSetColumnNumber[ListTypeOf(TListKind::Concordance)], 2);
}

TEST(ConcordanceSorts, DefaultDirectionsAndCaseFlagsOfEveryKind)
{
    TSortDoc s;
    s.doc->fSettings.sort_case_sensitive = {0, 1, 0};
    for (uint8_t kind = 0; kind <= LastConcordanceSortKind; ++kind) {
        SCOPED_TRACE(int(kind));
        // The flags start at -1 so that a kind that leaves them alone can be told from one that
        // sets them.
        s.list().fSpecialCmpFlags = {-1, -1, -1};
        TSortSettings settings = s.list().SortSettings;
        for (uint8_t level = 0; level < 3; ++level)
            s.list().SetSortKind(kind, level, settings);
        // SetSortKind wrote its changes into the settings passed to it, so they are put back into
        // the list before the default directions are asked for.
        s.list().SortSettings = settings;
        s.list().SetDefaultSortDirections();
        // Kinds 12 to 27 start in descending order; 0 to 11, 28 and 29 start ascending.
        const bool descending = kind >= 12 && kind <= 27;
        for (int level = 0; level < 3; ++level)
            EXPECT_EQ(s.list().SortLevelAscends(level), !descending) << level;
        // These kinds write flags at each level: level 1, set as case-sensitive above, gets the
        // bare mode, while levels 0 and 2 add NORM_IGNORECASE. The others leave -1 in place.
        const bool caseKind = kind <= 11 || kind == 28;
        const uint32_t mode = ProcessRunContext().my_default_sort;
        const std::array<int32_t, 3> flags = caseKind ? std::array<int32_t, 3>{int32_t(mode | NORM_IGNORECASE),
                                                                                int32_t(mode),
                                                                                int32_t(mode | NORM_IGNORECASE)}
                                                      : std::array<int32_t, 3>{-1, -1, -1};
        EXPECT_EQ(s.list().fSpecialCmpFlags, flags);
        // Kinds 11 and 28 take case flags too, yet they don't count as alphabetical.
        EXPECT_EQ(settings.main_sort_is_alphabetical, kind <= 10 ? 1 : 0);
    }
}

// The case-aware levels start from the comparison mode of the run the
// concordance's document computes in, not from the process's.
TEST(ConcordanceSorts, CaseFlagsStartFromTheDocumentsRun)
{
    TSortDoc s;
    s.doc->fSettings.sort_case_sensitive = {0, 1, 0};
    TRunContext own;
    own.my_default_sort = NORM_IGNORENONSPACE;
    s.doc->SetRunContext(own);
    // The process mode is changed between two values that differ from the document's own, and the
    // flags must be the same both times. The rollback restores the process value at the end of
    // each round, since other tests read it.
    for (const uint32_t process : {uint32_t(0), NORM_IGNOREWIDTH}) {
        SCOPED_TRACE(process);
        const QScopedValueRollback<uint32_t> processMode(ProcessRunContext().my_default_sort, process);
        s.list().fSpecialCmpFlags = {-1, -1, -1};
        TSortSettings settings = s.list().SortSettings;
        for (uint8_t level = 0; level < 3; ++level)
            s.list().SetSortKind(cst_search_word, level, settings);
        EXPECT_EQ(s.list().fSpecialCmpFlags,
                  (std::array<int32_t, 3>{int32_t(NORM_IGNORENONSPACE | NORM_IGNORECASE), int32_t(NORM_IGNORENONSPACE),
                                          int32_t(NORM_IGNORENONSPACE | NORM_IGNORECASE)}));
        EXPECT_EQ(ProcessRunContext().my_default_sort, process);
    }
}

TEST(ConcordanceSorts, FileNameSortBringsWordNumberWithItsDirection)
{
    TSortDoc s;
    for (const auto &[file, word] : {std::pair{2, 30}, std::pair{1, 20}, std::pair{2, 10}, std::pair{1, 40}}) {
        TConcordEntryRec d = WordsLine(Fillers());
        d.filename_num = file;
        d.word_num = word;
        s.Add(d);
    }
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        // The direction is set before the kind, because choosing the file name kind hands the
        // direction of level 0 on to level 1.
        s.list().SetSortLevelAscends(0, ascending);
        s.list().SetMainSort(cst_filename);
        EXPECT_EQ(s.list().SortKind(1), cst_word_number);
        EXPECT_EQ(s.list().SortLevelAscends(1), ascending);
        // This is the index of the last level in use, not a count: two levels give 1, and a single
        // one gives 0.
        EXPECT_EQ(s.list().SortLevelsAvailable(), 1);
        s.list().CompleteResort(-1, false);
        EXPECT_EQ(s.Order(), ascending ? (QList<int>{1, 3, 2, 0}) : (QList<int>{0, 2, 3, 1}));
    }
    // At the last level there is no next level to bring.
    TSortSettings settings = s.list().SortSettings;
    // Level 1 holds another kind before the file name goes to level 2, so an overwrite of level 1
    // would show.
    s.list().SetSortKind(cst_percent_of_file, 1, settings);
    s.list().SetSortKind(cst_filename, 2, settings);
    EXPECT_EQ(s.list().SortKind(1), cst_percent_of_file);
}

// A sort of many lines compares their texts' names once each, by rank: the
// order must be the one the names' own comparison gives, texts of equal
// names tying (and then ordered by word number), lines outside the file-name
// list sorting as an empty name.
TEST(ConcordanceSorts, ManyLinesSortByTheNamesOfTheirTextsAsTheNamesCompare)
{
    TSortDoc s;
    // After the fixture's a, b and c: names out of their list order, one
    // repeating an earlier name, and letters outside ASCII.
    for (const char16_t *name : {u"/t/B.txt", u"/t/été.txt", u"/t/a.txt", u"/t/A.txt", u"/t/ete.txt"}) {
        TConcordFilenameEntryRecPlus e;
        e.base.full_filename = QString::fromUtf16(name);
        s.doc->Filenames().Add(TConcordFilenameEntry::CreateCopy(&s.doc->Filenames(), e));
    }
    const int files = s.doc->Filenames().Count();
    struct TKey {
        QString name;
        int32_t word;
    };
    QList<TKey> keys;
    // Word numbers unique and out of order; file numbers 0 and past the list
    // are outside it.
    for (int i = 0; i < 300; ++i) {
        TConcordEntryRec d = WordsLine(Fillers());
        // There are eight names, so the numbers run from 0 to 9, and 0 and 9 fall outside the
        // list. The word numbers are distinct because 1009 is prime and there are fewer than 1009
        // lines.
        d.filename_num = (i * 7) % (files + 2);
        d.word_num = (i * 131) % 1009;
        s.Add(d);
        const int32_t file = s.list().SourceFileIndex(d);
        keys.append({file >= 0 ? s.doc->Filenames().FullFilename(file) : QString(), d.word_num});
    }
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        QList<int> expected(keys.size());
        std::iota(expected.begin(), expected.end(), 0);
        // std::sort doesn't keep the order of equal items, so the expected order is exact because
        // the distinct word numbers settle every tie between names. Both levels turn round
        // together for descending.
        std::sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int32_t byName = Compare2Strings(keys[a].name, keys[b].name);
            const bool before = byName != 0 ? byName < 0 : keys[a].word < keys[b].word;
            const bool after = byName != 0 ? byName > 0 : keys[a].word > keys[b].word;
            return ascending ? before : after;
        });
        s.list().SetSortLevelAscends(0, ascending);
        s.list().SetMainSort(cst_filename);
        s.list().CompleteResort(-1, false);
        EXPECT_EQ(s.Order(), expected);
    }
}

TEST(ConcordanceSorts, KindsAbove29ChangeNothing)
{
    TSortDoc s;
    s.list().Set2Sorts(cst_date, cst_word_number);
    const TSortSettings before = s.list().SortSettings;
    TSortSettings settings = before;
    // 30 is the first value past the last kind and 255 the largest the type holds. They are tried
    // both on a copy of the settings and on the list itself.
    for (uint8_t kind : {uint8_t(30), uint8_t(31), uint8_t(255)}) {
        s.list().SetSortKind(kind, 0, settings);
        s.list().SetMainSort(kind);
    }
    EXPECT_EQ(s.list().SortKind(0), cst_date);
    EXPECT_EQ(s.list().SortKind(1), cst_word_number);
    EXPECT_EQ(settings.mainsorts[0].code, before.mainsorts[0].code);
    EXPECT_EQ(settings.main_sort_is_alphabetical, before.main_sort_is_alphabetical);
    EXPECT_EQ(s.list().SortSettings.SortLevelsAvailable, before.SortLevelsAvailable);
}

TEST(ConcordanceSorts, WordsCompareByTheListsLocaleAndCase)
{
    struct TCase {
        uint32_t lcid;
        uint8_t caseSensitive;
        QStringList words;
        QList<int> order;
    };
    // In English "ångström" comes before "apa", since n precedes p, giving {1, 2, 0}; in Swedish
    // it goes last, giving {2, 0, 1}. With case considered, "a" stands before "A".
    const TCase cases[] = {
        // English takes "å" as an "a"; Swedish puts it after "z".
        {English, 0, {QStringLiteral("zebra"), QStringLiteral("ångström"), QStringLiteral("apa")}, {1, 2, 0}},
        {Swedish, 0, {QStringLiteral("zebra"), QStringLiteral("ångström"), QStringLiteral("apa")}, {2, 0, 1}},
        {English, 1, {QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a")}, {2, 1, 0}},
        // A missing word sorts as an empty one, before every other.
        {English, 0, {QStringLiteral("b"), QString(), QStringLiteral("a")}, {1, 2, 0}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lcid << " case " << int(c.caseSensitive) << " "
                                        << c.words.join(QLatin1Char(',')).toStdString());
        TSortDoc s;
        s.doc->fSettings.sort_case_sensitive[0] = c.caseSensitive;
        for (const QString &w : c.words)
            s.Add(WordAt(SearchWordSpan, w));
        s.list().SetSortLevelAscends(0, true);
        // The locale passed here replaces the one TSortDoc set, and it stays with the list after
        // the sort.
        s.list().CompleteResort(c.lcid, cst_search_word, -1, 0, s.list().Count() - 1, false);
        EXPECT_EQ(s.list().LCID(), c.lcid);
        EXPECT_EQ(s.Order(), c.order);
    }

    // Ignoring case, "A" and "a" are one word: both sort before "b".
    TSortDoc s;
    for (const char *w : {"b", "A", "a"})
        s.Add(WordAt(SearchWordSpan, QString::fromLatin1(w)));
    s.list().CompleteResort(English, cst_search_word, -1, 0, 2, false);
    // Just the last place is checked, since "A" and "a" tie and may stand either way round.
    EXPECT_EQ(s.Order().last(), 0);
    s.list().SetSortBase(s.lines[1], 0);
    EXPECT_EQ(s.list().CompareAtLevel(0, s.lines[2], s.list().SortBase), 0);
}

TEST(ConcordanceSorts, UnitPositionsComparePerCentOrRaw)
{
    // Positions 50 of 100, 10 of 10 and 30 of 100: 50 %, 100 %, 30 %.
    struct TCase {
        bool raw;
        bool zeroLengths;
        QList<int> order;
    };
    // As percentages the order is 30, 50, 100, which is {2, 0, 1}. As raw positions it is 10, 30,
    // 50, which is {1, 2, 0}. With unit lengths of 0 no percentage can be formed, and the raw
    // positions decide.
    for (const TCase &c : {TCase{false, false, {2, 0, 1}}, TCase{true, false, {1, 2, 0}}, TCase{false, true, {1, 2, 0}}}) {
        for (size_t unit = 0; unit < 4; ++unit) {
            SCOPED_TRACE(testing::Message() << "raw " << c.raw << " zero lengths " << c.zeroLengths << " unit " << unit);
            TSortDoc s;
            s.doc->SetShowRawNumbers(c.raw);
            for (const auto &[position, length] : {std::pair{50, 100}, std::pair{10, 10}, std::pair{30, 100}}) {
                TConcordEntryRec d = WordsLine(Fillers());
                d.extras.positions_in_units[unit] = position;
                d.extras.unit_lengths[unit] = c.zeroLengths ? 0 : length;
                s.Add(d);
            }
            s.list().SetSortLevelAscends(0, true);
            s.list().SetMainSort(uint8_t(cst_sentence_position + 2 * unit));
            s.list().CompleteResort(-1, false);
            EXPECT_EQ(s.Order(), c.order);
        }
    }
}

TEST(ConcordanceSorts, LineTextSortComparesWithThePivotsLine)
{
    TSortDoc s;
    for (const char *text : {"c x", "a x", "b x", "a x"}) {
        TConcordEntryRec d = EmptyLine(QString::fromLatin1(text), 0);
        s.Add(d);
    }
    s.list().SetSortBase(s.lines[2], 0);
    s.list().SetMainSort(cst_line_text);
    // The base is taken again once the kind has changed, so that its word is the pivot's whole
    // line, as the line text comparison needs.
    s.list().SetSortBase(s.lines[2], 0);
    EXPECT_EQ(s.list().SortBase.word.WideText(), QStringLiteral("b x"));
    EXPECT_LT(s.list().CompareAtLevel(0, s.lines[1], s.list().SortBase), 0);
    EXPECT_EQ(s.list().CompareAtLevel(0, s.lines[2], s.list().SortBase), 0);
    EXPECT_GT(s.list().CompareAtLevel(0, s.lines[0], s.list().SortBase), 0);
    // A find compares the lines with the word sought.
    EXPECT_EQ(s.list().Find_Word(TStoredWord::Wide(QStringLiteral("b x"))), s.list().IndexOf(s.lines[2]));
}

TEST(ConcordanceSorts, HighlightCountWithinTheReach)
{
    // Words at 45 to 55; "x" at 46, 48, 50, 52 and 55; a gap at 47 and
    // 54 in the second line.
    const std::array<QString, FixedSortPositions> full{
        QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("c"),
        QStringLiteral("x"), QStringLiteral("d"), QStringLiteral("x"), QStringLiteral("e"), QStringLiteral("f"),
        QStringLiteral("x")};
    auto gapped = full;
    gapped[2].clear();
    gapped[9].clear();
    struct TCase {
        const char *what;
        bool gaps;
        TConcordance_span_type span;
        // Both one-sided searches include the search word itself: left gives 46, 48 and 50, right
        // gives 50, 52 and 55.
        bool onlyLeft, onlyRight;
        int count;
        std::vector<int> positions;  // empty and count 0: nothing stored
        // A span beyond the gap or the horizon returns 0 but leaves Highlight_number at -1, not
        // counted. A span within reach that doesn't match stores a real 0.
        bool stored = true;
    };
    const TCase cases[] = {
        {"anywhere", false, 101, false, false, 5, {46, 48, 50, 52, 55}},
        {"anywhere, stopped by gaps", true, 101, false, false, 3, {48, 50, 52}},
        {"left only", false, 101, true, false, 3, {46, 48, 50}},
        {"right only", false, 101, false, true, 3, {50, 52, 55}},
        {"at 52", false, 52, false, false, 1, {52}},
        {"at 51, no match", false, 51, false, false, 0, {}},
        {"at 46, beyond the gap", true, 46, false, false, 0, {}, false},
        {"at 56, beyond the horizon", false, 56, false, false, 0, {}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        TSortDoc s;
        s.list().HighlightRec.w = QStringLiteral("X");  // the level ignores case
        s.list().HighlightRec.span_pos = c.span;
        s.list().HighlightRec.only_left = c.onlyLeft;
        s.list().HighlightRec.only_right = c.onlyRight;
        s.list().SetMainSort(cst_highlight_count);
        TConcordanceEntry *line = s.Add(WordsLine(c.gaps ? gapped : full));
        EXPECT_EQ(s.list().HighlightCount(*line), c.count);
        EXPECT_EQ(line->Highlight_number, c.stored ? c.count : -1);
        for (int p : c.positions)
            EXPECT_TRUE(line->Highlight_span_pos_set.test(size_t(p))) << p;
        // Together with the checks above, the equal size means the set holds exactly the expected
        // spans.
        EXPECT_EQ(line->Highlight_span_pos_set.count(), c.positions.size());
    }

    // A stored count is kept until the counts are cleared.
    TSortDoc s;
    s.list().HighlightRec.w = QStringLiteral("x");
    s.list().HighlightRec.span_pos = 101;
    TConcordanceEntry *line = s.Add(WordsLine(full));
    // 9 is a count the line could not give, so getting it back shows that the stored value was
    // used. After clearing, the five matches are counted afresh.
    line->Highlight_number = 9;
    EXPECT_EQ(s.list().HighlightCount(*line), 9);
    s.list().ClearHighlightCollocFreqs();
    EXPECT_EQ(s.list().HighlightCount(*line), 5);
}

TEST(ConcordanceSorts, DoASortUsesTheDocumentsMainKind)
{
    TSortDoc s;
    for (int word : {30, 10, 20})
        s.Add([word] {
            TConcordEntryRec d = WordsLine(Fillers());
            d.word_num = word;
            return d;
        }());
    // These earlier sorts must give way: the main kind comes from the document's settings, and the
    // levels after it are switched off.
    s.list().Set2Sorts(cst_date, cst_filename);
    s.doc->fSettings.sort_kinds[0] = cst_word_number;
    s.list().SetSortLevelAscends(0, true);
    s.list().DoASort(-1, 0, 2, false);
    // Word numbers 30, 10 and 20 sort as 10, 20, 30, which are the lines added at 1, 2 and 0.
    EXPECT_EQ(s.Order(), (QList<int>{1, 2, 0}));
    EXPECT_EQ(s.list().SortLevelsAvailable(), 0);
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ(s.list().SortSettings.FurtherDetails[size_t(level)].wanted, level == 0 ? 1 : 0) << level;
}

TEST(ConcordanceSorts, FindingALineAfterAWordSortLooksAtEveryLine)
{
    // Sorted by the search word, the lines are not in the order of their
    // whole texts, so a find may not halve the list.
    TSortDoc s;
    const QStringList searchWords{QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b"),
                                  QStringLiteral("e")};
    // Once sorted by search word, the line texts begin with z, y, w, v, x, which is not ascending.
    // The left words also make each text different, so a find has a single right answer.
    const QStringList leftWords{QStringLiteral("v"), QStringLiteral("z"), QStringLiteral("w"), QStringLiteral("y"),
                                QStringLiteral("x")};
    for (int i = 0; i < searchWords.size(); ++i) {
        auto words = Fillers();
        words[0] = leftWords[i];
        words[5] = searchWords[i];
        s.Add(WordsLine(words));
    }
    s.list().SetSortLevelAscends(0, true);
    s.list().CompleteResort(English, cst_search_word, -1, 0, s.list().Count() - 1, false);
    ASSERT_EQ(s.Order(), (QList<int>{1, 3, 2, 0, 4}));
    for (TConcordanceEntry *line : s.lines)
        EXPECT_EQ(s.list().Find_Word(line->fData.conc_line), s.list().IndexOf(line)) << line->LineText().toStdString();
}

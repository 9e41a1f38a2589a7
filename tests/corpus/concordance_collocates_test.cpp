// Collocates counted from concordance lines (hand-built lines and a
// concordance of real texts checked against awk), their association with a
// reference word list, and the reference list kept for word ranks.
#include "concordance_fixture.h"

#include "corpus/concordance_collocates.h"
#include "corpus/make_concordance.h"
#include "corpus/make_wordlist.h"
#include "corpus/wordlist_document.h"
#include "outside/binary_stream.h"
#include "outside/maths_routines.h"
#include "outside/mdef.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace concfixture;
using testsupport::ScratchDir;

namespace {

// One word of a hand-built line: its text and the boundary it carries.
struct TWordAt {
    QString text;
    uint8_t barrier = 0;
};

// A line of the words joined by single spaces; words[centre] is the search
// word at position 50, the others at 50 - centre + index.
TConcordEntryRec BuiltLine(const QList<TWordAt> &words, int centre, int32_t fileNum = 1, int32_t sw = 0)
{
    QString text;
    QList<int> starts;
    for (const TWordAt &w : words) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        starts << int(text.size());
        text += w.text;
    }
    TConcordEntryRec d = EmptyLine(text, int16_t(starts.value(centre)));
    d.filename_num = fileNum;
    d.sw_number = sw;
    for (int i = 0; i < words.size(); ++i) {
        const int span = SearchWordSpan - centre + i;
        if (span < FirstFixedSpan || span > LastFixedSpan)
            continue;
        d.fixed_sort_positions[size_t(span - FirstFixedSpan)] =
            Pos(int16_t(starts[i] - starts[centre]), int16_t(words[i].text.size()), words[i].barrier);
    }
    return d;
}

// The rows of the collocate list: word -> count per position 45..55 (only
// the positions with a count), for horizons 5 and 5.
using TRows = QMap<QString, QMap<int, int>>;

TRows RowsOf(TCollocateList &list)
{
    TRows rows;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TCollocateEntryRec32 d = list.CollocateData(i);
        QMap<int, int> counts;
        for (qsizetype k = 0; k < d.position_freqs.value.size(); ++k)
            if (d.position_freqs.value[k] != 0)
                counts.insert(list.CollocateSettings.spans[0] + int(k), d.position_freqs.value[k]);
        rows.insert(d.word + QLatin1Char('|') + d.sw_text, counts);
    }
    return rows;
}

class Collocates : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        SetCurrentTool(1);
        ProcessRunContext().panic_mode = 0;
    }
    void TearDown() override
    {
        SetAllDefaults();
        ProcessRunContext().panic_mode = 0;
    }
    // A document whose collocates stop at stopAt, horizons 5 and 5.
    std::unique_ptr<T_WholeConcordHolder> Document(uint8_t stopAt = 0)
    {
        TConcSettingsRec32 s;
        GetConcSaveRec(s);
        s.collocate_stop_at = stopAt;
        s.CollocateHorizons = {5, 5};
        // Every collocate kept: the thresholds are the tree's own concern.
        s.pattern_min_frequency = 1;
        s.collocate_min_texts = 0;
        s.pattern_min_length = 0;
        SetConcSaveRec(s);
        auto doc = std::make_unique<T_WholeConcordHolder>();
        return doc;
    }
    void AddLine(T_WholeConcordHolder &doc, const TConcordEntryRec &d)
    {
        doc.ConcordanceList().Add(LineOf(&doc.ConcordanceList(), d));
    }
    TRecordingNotifier notices;
    TScopedNotifier scoped{notices};
};

}  // namespace

TEST_F(Collocates, AnEmptyConcordanceChangesNothing)
{
    auto doc = Document();
    TCollocateEntryRec32 old;
    old.word = QStringLiteral("kept");
    old.total = 3;
    doc->CollocateList().Add(CreateEntry<TCollocateEntry>(&doc->CollocateList(), true, old));
    EXPECT_FALSE(doc->ComputeCollocates());
    ASSERT_EQ(doc->CollocateList().Count(), 1);
    EXPECT_EQ(doc->CollocateList().CollocateData(0).word, QStringLiteral("kept"));
    EXPECT_FALSE(doc->CollocatesComputed());
}

TEST_F(Collocates, StopAtLeavesOutTheBoundingWordOnTheLeftAndKeepsItOnTheRight)
{
    struct Case {
        uint8_t stopAt;
        uint8_t searchWordBarrier;
        TRows expected;
    };
    const TRows all{{"A|cat", {{46, 1}}}, {"B|cat", {{47, 1}}}, {"C|cat", {{48, 1}}}, {"D|cat", {{49, 1}}},
                    {"CAT|cat", {{50, 1}}}, {"E|cat", {{51, 1}}}, {"F|cat", {{52, 1}}}, {"G|cat", {{53, 1}}},
                    {"H|cat", {{54, 1}}}};
    const Case cases[] = {
        {0, 0, all},
        // Boundaries are ignored at stop-at 0, the search word's too.
        {0, 3, all},
        // b carries a sentence break: not counted, nor a before it; f carries
        // a paragraph break: counted, nothing after it; c's punctuation is
        // weaker and passes.
        {2, 0, {{"C|cat", {{48, 1}}}, {"D|cat", {{49, 1}}}, {"CAT|cat", {{50, 1}}}, {"E|cat", {{51, 1}}},
                {"F|cat", {{52, 1}}}}},
        // A search word carrying a boundary of the level has no right side.
        {2, 2, {{"C|cat", {{48, 1}}}, {"D|cat", {{49, 1}}}, {"CAT|cat", {{50, 1}}}}},
        // No word carries a section break: nothing bounds the reach.
        {5, 0, all},
    };
    for (const Case &c : cases) {
        auto doc = Document(c.stopAt);
        doc->SearchWords().AddASearchWord(QStringLiteral("cat"));
        AddLine(*doc, BuiltLine({{"a"}, {"b", 2}, {"c", 1}, {"d"}, {"cat", c.searchWordBarrier}, {"e", 1}, {"f", 3},
                                 {"g"}, {"h"}},
                                4));
        EXPECT_TRUE(doc->ComputeCollocates()) << int(c.stopAt);
        EXPECT_EQ(RowsOf(doc->CollocateList()), c.expected) << int(c.stopAt) << " " << int(c.searchWordBarrier);
        EXPECT_TRUE(doc->CollocatesComputed());
    }
}

TEST_F(Collocates, CaseVariantsAreOneCapitalisedRowUnlessCaseIsKept)
{
    for (uint8_t keep : {0, 1}) {
        auto doc = Document();
        doc->fSettings.keep_case = keep;
        doc->SearchWords().AddASearchWord(QStringLiteral("cat"));
        AddLine(*doc, BuiltLine({{"The"}, {"cat"}, {"sat"}}, 1, 1));
        AddLine(*doc, BuiltLine({{"the"}, {"cat"}, {"ran"}}, 1, 2));
        AddLine(*doc, BuiltLine({{"THE"}, {"cat"}, {"sat"}}, 1, 2));
        // A line marked deleted is not counted.
        AddLine(*doc, BuiltLine({{"the"}, {"cat"}, {"sat"}}, 1, 3));
        doc->ConcordanceList().SetEntryDeleted(3, true);
        ASSERT_TRUE(doc->ComputeCollocates());
        TCollocateList &list = doc->CollocateList();
        QMap<QString, TCollocateEntryRec32> byWord;
        for (int i = 0; i < list.Count(); ++i)
            byWord.insert(list.CollocateData(i).word, list.CollocateData(i));
        if (keep == 0) {
            EXPECT_EQ(byWord.keys(), (QStringList{"CAT", "RAN", "SAT", "THE"}));
            EXPECT_EQ(byWord["THE"].total, 3);
            EXPECT_EQ(byWord["THE"].total_left, 3);
            EXPECT_EQ(byWord["THE"].total_right, 0);
            EXPECT_EQ(byWord["THE"].texts, 2);
            EXPECT_EQ(byWord["SAT"].total_right, 2);
            EXPECT_EQ(byWord["SAT"].texts, 2);
            EXPECT_EQ(byWord["SAT"].max_position_freq, 2);
            // Sorted by total, the largest first.
            EXPECT_EQ(list.CollocateData(0).total, 3);
            for (int i = 1; i < list.Count(); ++i)
                EXPECT_GE(list.CollocateData(i - 1).total, list.CollocateData(i).total) << i;
        } else {
            EXPECT_EQ(byWord.keys(), (QStringList{"THE", "The", "cat", "ran", "sat", "the"}));
            EXPECT_EQ(byWord["the"].total, 1);
            EXPECT_EQ(byWord["cat"].total, 3);
        }
    }
}

TEST_F(Collocates, AWildcardSearchWordCountsUnderTheWordAsItStandsAPlainOneUnderItsSearchText)
{
    auto doc = Document();
    doc->fSettings.keep_case = 1;
    doc->SearchWords().AddASearchWord(QStringLiteral("cat*"));
    doc->SearchWords().AddASearchWord(QStringLiteral("dog"));
    const new_search_word_format_rec wild = doc->SearchWords().GetSearchWordRec(0);
    ASSERT_NE(wild.typed_in_widestr, wild.search_text);

    auto line = [](const QList<TWordAt> &words, int centre, int sw, int16_t from, int16_t to) {
        TConcordEntryRec d = BuiltLine(words, centre, 1, sw);
        d.sw_starts = from;
        d.sw_finishes = to;
        return d;
    };
    struct Case {
        TConcordEntryRec d;
        int sw;
        QString node;
    };
    const Case cases[] = {
        {line({{"a"}, {"cats"}, {"sat"}}, 1, 0, 0, 4), 0, "cats"},
        {line({{"a"}, {"catty"}, {"sat"}}, 1, 0, 0, 5), 0, "catty"},
        // Mark-up inside the stretch is left out.
        {line({{"a"}, {"<b>cat</b>"}, {"sat"}}, 1, 0, 0, 10), 0, "cat"},
        // A stretch reaching past the line is cut at its end.
        {line({{"a"}, {"cats"}}, 1, 0, 0, 400), 0, "cats"},
        // No stretch worked out: the search text.
        {line({{"a"}, {"cats"}}, 1, 0, 0, 0), 0, wild.search_text},
        // A plain search word: its search text whatever the stretch says.
        {line({{"a"}, {"Dogs"}}, 1, 1, 0, 4), 1, "dog"},
    };
    for (const Case &c : cases) {
        const new_search_word_format_rec sw = doc->SearchWords().GetSearchWordRec(c.sw);
        EXPECT_EQ(doc->CollocateNodeText(c.d, sw), c.node) << c.d.conc_line.WideText().toStdString();
    }

    AddLine(*doc, cases[0].d);
    AddLine(*doc, cases[1].d);
    // A line whose search-word number is out of range (after a merge) is
    // counted with an empty node text.
    TConcordEntryRec stray = BuiltLine({{"a"}, {"cats"}}, 1, -1, -1);
    AddLine(*doc, stray);
    ASSERT_TRUE(doc->ComputeCollocates());
    const TRows rows = RowsOf(doc->CollocateList());
    EXPECT_EQ(rows.value("a|cats"), (QMap<int, int>{{49, 1}}));
    EXPECT_EQ(rows.value("a|catty"), (QMap<int, int>{{49, 1}}));
    EXPECT_EQ(rows.value("a|"), (QMap<int, int>{{49, 1}}));
    EXPECT_EQ(rows.value("sat|cats"), (QMap<int, int>{{51, 1}}));
}

TEST_F(Collocates, WordPositionsOutsideTheLineAreNotRead)
{
    auto doc = Document();
    doc->SearchWords().AddASearchWord(QStringLiteral("cat"));
    TConcordEntryRec d = BuiltLine({{"a"}, {"cat"}, {"sat"}}, 1);
    d.fixed_sort_positions[size_t(51 - FirstFixedSpan)] = Pos(200, 5);   // past the end
    d.fixed_sort_positions[size_t(49 - FirstFixedSpan)] = Pos(-300, 3);  // before the start
    AddLine(*doc, d);
    AddLine(*doc, BuiltLine({}, 0));  // an empty line is passed over
    ASSERT_TRUE(doc->ComputeCollocates());
    EXPECT_EQ(RowsOf(doc->CollocateList()), (TRows{{"CAT|cat", {{50, 1}}}}));
}

// ---------------------------------------------------------------------------
// A concordance of real texts against awk

namespace {

QByteArray RandomText(quint32 seed, int words)
{
    static const char *const vocabulary[] = {"the", "The", "THE", "cat", "Cat", "sat", "on", "mat",
                                             "dog", "ran", "far", "and", "a",   "big", "red"};
    QRandomGenerator random(seed);
    QByteArray text;
    for (int i = 0; i < words; ++i) {
        text += vocabulary[random.bounded(int(std::size(vocabulary)))];
        text += (i % 13 == 12) ? "\n" : " ";
    }
    return text;
}

// Per (word, position) the count, plus total, left, right and texts, as a
// plain awk count over the same files, one "word pos count" line each and
// "word T total left right texts" per word.
const char *const AwkCount = R"AWK(
{ for (i = 1; i <= NF; ++i) { n[FILENAME] += 1; w[FILENAME, n[FILENAME]] = (fold ? toupper($i) : $i) } }
END {
  for (f in n) files[f] = 1
  for (f in files) for (i = 1; i <= n[f]; ++i) if (tolower(w[f, i]) == "the") {
    for (d = -5; d <= 5; ++d) { j = i + d; if (j < 1 || j > n[f]) continue
      c = w[f, j]; count[c, 50 + d] += 1; total[c] += 1
      if (d < 0) left[c] += 1; if (d > 0) right[c] += 1
      if (!((c, f) in seen)) { seen[c, f] = 1; texts[c] += 1 } } }
  for (k in count) { split(k, p, SUBSEP); print p[1], p[2], count[k] }
  for (c in total) print c, "T", total[c], left[c] + 0, right[c] + 0, texts[c]
}
)AWK";

}  // namespace

TEST_F(Collocates, CountsOfRealTextsEqualAnAwkCount)
{
    ScratchDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"), RandomText(7, 900));
    const QString b = dir.write(QStringLiteral("b.txt"), RandomText(8, 700));
    for (int keep : {0, 1}) {
        auto doc = Document(0);
        TConcSettingsRec32 s;
        GetConcSaveRec(s);
        s.entries_wanted_per_sw = 100000;
        s.CharactersToSaveOnDisk = 200;
        s.avoid_hits_within = -1;
        SetConcSaveRec(s);
        doc = std::make_unique<T_WholeConcordHolder>();
        doc->fSettings.keep_case = uint8_t(keep);
        TMVFileDetails texts(false, nullptr, 0);
        ASSERT_TRUE(texts.ToolAddAFile(a));
        ASSERT_TRUE(texts.ToolAddAFile(b));
        const textsett_rec32 &ts = doc->TextSettings;
        TSearchWordItems words(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        words.AddASearchWord(QStringLiteral("the"));
        int32_t converted = 0;
        ASSERT_TRUE(MakeConcordance(*doc, nullptr, nullptr, texts, words, nullptr, nullptr, nullptr, 0, converted,
                                    ListTypeOf(TListKind::Concordance), 0, false));
        ASSERT_GT(doc->ConcordanceList().Count(), 100);
        doc->fSettings.keep_case = uint8_t(keep);
        ASSERT_TRUE(doc->ComputeCollocates());

        QProcess awk;
        awk.start(QStringLiteral("awk"), {QStringLiteral("-v"), QStringLiteral("fold=%1").arg(keep ? 0 : 1),
                                          QString::fromLatin1(AwkCount), a, b});
        ASSERT_TRUE(awk.waitForFinished(60000));
        QMap<QString, QString> expected;
        for (const QByteArray &raw : awk.readAllStandardOutput().split('\n')) {
            const QStringList f = QString::fromLatin1(raw).split(QLatin1Char(' '));
            if (f.size() == 3)
                expected.insert(f[0] + QLatin1Char(' ') + f[1], f[2]);
            else if (f.size() == 6)
                expected.insert(f[0] + QStringLiteral(" T"), f.mid(2).join(QLatin1Char(' ')));
        }
        ASSERT_FALSE(expected.isEmpty());

        QMap<QString, QString> got;
        TCollocateList &list = doc->CollocateList();
        for (int i = 0; i < list.Count(); ++i) {
            const TCollocateEntryRec32 d = list.CollocateData(i);
            ASSERT_EQ(d.position_freqs.value.size(), 11);
            for (int k = 0; k < 11; ++k)
                if (d.position_freqs.value[k] > 0)
                    got.insert(d.word + QLatin1Char(' ') + QString::number(45 + k),
                               QString::number(d.position_freqs.value[k]));
            got.insert(d.word + QStringLiteral(" T"), QStringLiteral("%1 %2 %3 %4")
                                                           .arg(d.total)
                                                           .arg(d.total_left)
                                                           .arg(d.total_right)
                                                           .arg(d.texts));
            if (i > 0) {
                EXPECT_GE(list.CollocateData(i - 1).total, d.total) << i;
            }
        }
        EXPECT_EQ(got, expected) << "keep case " << keep;
    }
}

// ---------------------------------------------------------------------------
// Association with a reference word list

namespace {

// "the cat sat on the mat and the big cat ran": THE 3, CAT 2, each other
// word once; 11 running words.
constexpr int32_t ReferenceTokens = 11;

class Association : public Collocates {
protected:
    void SetUp() override
    {
        Collocates::SetUp();
        SetCurrentTool(0);
        TMVFileDetails set(false, nullptr, 0);
        ASSERT_TRUE(set.ToolAddAFile(dir.write(QStringLiteral("ref/ref.txt"),
                                               "the cat sat on the mat and the big cat ran\n")));
        T_WholeWordlistHolder maker(nullptr, nullptr, nullptr, ListTypeOf(TListKind::WordList), false, false, nullptr,
                                    nullptr);
        int32_t converted = 0;
        ASSERT_TRUE(maker.MakeWordlist(set, bmOneList, ListTypeOf(TListKind::WordList), converted));
        reference = dir.file(QStringLiteral("ref.lst"));
        ASSERT_TRUE(maker.SaveToFile(reference, 0, 0));
        SetCurrentTool(1);
    }
    // A document searching for searchWord whose collocates are the rows.
    std::unique_ptr<T_WholeConcordHolder> Scored(const QString &searchWord, uint8_t measure)
    {
        auto doc = Document();
        TConcSettingsRec32 s;
        GetConcSaveRec(s);
        s.association_measure = measure;
        SetConcSaveRec(s);
        doc->SearchWords().AddASearchWord(searchWord);
        struct Row {
            const char *word;
            int32_t total;
        };
        for (const Row &r : {Row{"CAT", 2}, Row{"MAT", 1}, Row{"ZEBRA", 4}, Row{"SAT", 0}}) {
            TCollocateEntryRec32 d;
            d.word = QString::fromLatin1(r.word);
            d.sw_text = searchWord;
            d.total = r.total;
            d.relation = 7.0f;
            d.position_freqs.value = QList<int32_t>(11, 0);
            doc->CollocateList().Add(CreateEntry<TCollocateEntry>(&doc->CollocateList(), true, d));
        }
        return doc;
    }
    float RelationOf(T_WholeConcordHolder &doc, int row) { return doc.CollocateList().CollocateData(row).relation; }
    double Expected(uint8_t measure, int32_t joint, int32_t node, int32_t collocate)
    {
        return RelationshipComputation(measure, joint, node, collocate, ReferenceTokens, {5, 5});
    }

    ScratchDir dir;
    QString reference;
};

}  // namespace

TEST_F(Association, EachMeasureIsCalledWithJointNodeCollocateAndTotalInThatOrder)
{
    for (uint8_t measure = 0; measure < MutualInfoProcCount; ++measure) {
        auto doc = Scored(QStringLiteral("the"), measure);
        ASSERT_TRUE(doc->ComputeCollocateAssociation(reference, CollocTotalColumn, false, true, nullptr)) << int(measure);
        EXPECT_EQ(doc->fSettings.association_measure, measure);
        EXPECT_EQ(doc->preferred_column_for_joint, CollocTotalColumn);
        EXPECT_FLOAT_EQ(RelationOf(*doc, 0), float(Expected(measure, 2, 3, 2))) << int(measure);
        EXPECT_FLOAT_EQ(RelationOf(*doc, 1), float(Expected(measure, 1, 3, 1))) << int(measure);
        // Not in the reference list; a joint of 0 keeps the old value.
        EXPECT_EQ(RelationOf(*doc, 2), RelationNotComputed);
        EXPECT_EQ(RelationOf(*doc, 3), 7.0f);
        EXPECT_TRUE(doc->CollocateAssociationsComputed());
        EXPECT_TRUE(doc->CollocateList().Modified());
    }
    // The Z score is not symmetric: the order of the frequencies shows.
    EXPECT_NE(Expected(mip_z_score, 2, 3, 2), Expected(mip_z_score, 2, 2, 3));
}

TEST_F(Association, ASearchWordTheListLacksIsScoredOnlyWithTheUsersFrequencyForAPhrase)
{
    struct Case {
        QString searchWord;
        int32_t userAnswer;  // -1: no event
        bool caseSensitive;
        bool scored;
    };
    const Case cases[] = {
        {"big cat", -1, false, false},
        {"big cat", 0, false, false},
        {"big cat", 12, false, true},
        // The event is asked for phrases only.
        {"zebra", 12, false, false},
        // The list holds THE, not the.
        {"the", -1, true, false},
    };
    for (const Case &c : cases) {
        auto doc = Scored(c.searchWord, mip_specific_MI);
        QStringList asked;
        T_WholeConcordHolder::TGetUserSpecifiedFrequencyEvent event;
        if (c.userAnswer >= 0)
            event = [&](const QString &phrase, int32_t &) {
                asked << phrase;
                return c.userAnswer;
            };
        EXPECT_EQ(doc->ComputeCollocateAssociation(reference, CollocTotalColumn, c.caseSensitive, true, event),
                  c.scored)
            << c.searchWord.toStdString() << " " << c.userAnswer;
        if (c.scored) {
            EXPECT_FLOAT_EQ(RelationOf(*doc, 0), float(Expected(mip_specific_MI, 2, 12, 2)));
        } else {
            for (int row = 0; row < 4; ++row)
                EXPECT_EQ(RelationOf(*doc, row), 7.0f) << row;
        }
        EXPECT_EQ(asked.isEmpty(), c.userAnswer < 0 || !c.searchWord.contains(' '));
        EXPECT_TRUE(doc->CollocateAssociationsComputed());
    }
}

TEST_F(Association, AMissingOrUnreadableReferenceScoresNothing)
{
    auto doc = Scored(QStringLiteral("the"), mip_t_score);
    doc->CollocateList().SetModified(true);
    EXPECT_FALSE(doc->ComputeCollocateAssociation(dir.file(QStringLiteral("none.lst")), 9, false, true, nullptr));
    EXPECT_EQ(doc->preferred_column_for_joint, 9);
    EXPECT_EQ(doc->fSettings.association_measure, mip_t_score);
    EXPECT_FALSE(doc->CollocateAssociationsComputed());
    EXPECT_TRUE(doc->CollocateList().Modified());

    const QString broken = dir.write(QStringLiteral("broken.lst"), QByteArray(300, '\x07'));
    EXPECT_FALSE(doc->ComputeCollocateAssociation(broken, CollocTotalColumn, false, true, nullptr));
    EXPECT_TRUE(doc->CollocateAssociationsComputed());
    EXPECT_FALSE(doc->CollocateList().Modified());
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(RelationOf(*doc, row), 7.0f) << row;

    // No collocates: nothing read at all.
    auto empty = Document();
    empty->SearchWords().AddASearchWord(QStringLiteral("the"));
    EXPECT_FALSE(empty->ComputeCollocateAssociation(reference, CollocTotalColumn, false, true, nullptr));
    EXPECT_FALSE(empty->CollocateAssociationsComputed());
}

TEST_F(Association, AllSixMeasuresGiveEachRowItsOwnValuesAndTheSavedRowNoAddress)
{
    auto doc = Scored(QStringLiteral("the"), mip_log_likelihood);
    T_WholeWordlistHolder ref(nullptr, nullptr, nullptr, ListTypeOf(TListKind::WordList), false, false, nullptr,
                              nullptr);
    ASSERT_TRUE(ref.ReadWholeFromFile(reference, 0));
    TArray_of_TRelationshipArray table;
    ASSERT_TRUE(CollocateRelationships(ref.Words(), ref.StatsList(), doc->CollocateList(), table, nullptr, true,
                                       false, true, CollocTotalColumn, {5, 5}, mip_log_likelihood,
                                       doc->SearchWords()));
    ASSERT_EQ(table.size(), 4u);
    const int32_t collocateFreq[] = {2, 1};
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(table[size_t(row)].has_value()) << row;
        const int32_t joint = doc->CollocateList().CollocateData(row).total;
        for (uint8_t m = 0; m < MutualInfoProcCount; ++m)
            EXPECT_FLOAT_EQ((*table[size_t(row)])[m], float(Expected(m, joint, 3, collocateFreq[row])))
                << row << " " << int(m);
        EXPECT_EQ(RelationOf(*doc, row), (*table[size_t(row)])[mip_log_likelihood]);
    }
    EXPECT_FALSE(table[2].has_value());
    EXPECT_FALSE(table[3].has_value());
    EXPECT_NE((*table[0])[mip_dice], (*table[1])[mip_dice]);

    // Record bytes 76 to 79 follow the 28 and 20 bytes of the first two
    // stretches and the four of is_lemmatised and its spare bytes.
    auto *row = dynamic_cast<TCollocateEntry *>(doc->CollocateList().GetEntry(0));
    ASSERT_NE(row, nullptr);
    const QByteArray saved = Written([&](QIODevice &out) { ASSERT_TRUE(row->SaveToStream(out, true)); });
    ASSERT_GT(saved.size(), 56);
    EXPECT_EQ(saved.mid(52, 4), QByteArray(4, '\0'));
    EXPECT_EQ(saved.left(4), Written([&](QIODevice &out) {
                  TBinaryWriter w(out);
                  w.f32((*table[0])[mip_log_likelihood]);
              }));
}

TEST_F(Association, TheReferenceForWordRanksIsKeptRankedByFrequency)
{
    auto doc = Document();
    ASSERT_TRUE(doc->LoadedAReferenceCorpusWordlist(reference));
    EXPECT_EQ(doc->ReferenceCorpusWordlistFilename, reference);
    ASSERT_NE(doc->fReferenceCorpusWordlist, nullptr);
    EXPECT_TRUE(doc->fReferenceCorpusWordlist->HasWordList());
    EXPECT_EQ(doc->fReferenceCorpusWordlist->EntryCount(), 8);
    EXPECT_EQ(doc->fReferenceCorpusWordlist->RankOfWord(QStringLiteral("THE")), 0);
    EXPECT_EQ(doc->fReferenceCorpusWordlist->RankOfWord(QStringLiteral("CAT")), 1);
    EXPECT_EQ(doc->fReferenceCorpusWordlist->RankOfWord(QStringLiteral("ZEBRA")), -1);

    const QString broken = dir.write(QStringLiteral("broken.lst"), QByteArray(100, '\x01'));
    EXPECT_FALSE(doc->LoadedAReferenceCorpusWordlist(broken));
    EXPECT_EQ(doc->fReferenceCorpusWordlist, nullptr);
    EXPECT_EQ(doc->ReferenceCorpusWordlistFilename, reference);
}

TEST_F(Association, ScoredCollocatesComeBackFromTheSavedDocument)
{
    TConcSettingsRec32 s;
    GetConcSaveRec(s);
    s.CharactersToSaveOnDisk = 100;
    s.avoid_hits_within = -1;
    s.pattern_min_frequency = 1;
    s.association_measure = mip_MI3;
    SetConcSaveRec(s);
    auto doc = std::make_unique<T_WholeConcordHolder>();
    TMVFileDetails texts(false, nullptr, 0);
    ASSERT_TRUE(texts.ToolAddAFile(dir.write(QStringLiteral("t.txt"), "a big cat sat on the mat and the cat ran\n")));
    const textsett_rec32 &ts = doc->TextSettings;
    TSearchWordItems words(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
    words.AddASearchWord(QStringLiteral("the"));
    int32_t converted = 0;
    ASSERT_TRUE(MakeConcordance(*doc, nullptr, nullptr, texts, words, nullptr, nullptr, nullptr, 0, converted,
                                ListTypeOf(TListKind::Concordance), 0, false));
    ASSERT_TRUE(doc->ComputeCollocates());
    ASSERT_TRUE(doc->ComputeCollocateAssociation(reference, CollocTotalColumn, false, true, nullptr));
    const QString saved = dir.file(QStringLiteral("saved.cnc"));
    ASSERT_TRUE(doc->SaveToFile(saved, 0, 0));

    T_WholeConcordHolder back;
    ASSERT_TRUE(back.ReadWholeFromFile(saved, 1));
    EXPECT_TRUE(back.CollocatesComputed());
    EXPECT_TRUE(back.CollocateAssociationsComputed());
    EXPECT_EQ(back.fSettings.collocates_computed, 1);
    EXPECT_EQ(back.fSettings.association_computed, 1);
    TCollocateList &a = doc->CollocateList();
    TCollocateList &b = back.CollocateList();
    ASSERT_EQ(b.Count(), a.Count());
    bool someScored = false;
    for (int i = 0; i < a.Count(); ++i) {
        const TCollocateEntryRec32 x = a.CollocateData(i);
        const TCollocateEntryRec32 y = b.CollocateData(i);
        EXPECT_EQ(y.word, x.word) << i;
        EXPECT_EQ(y.sw_text, x.sw_text) << i;
        EXPECT_EQ(y.relation, x.relation) << i;
        EXPECT_EQ(y.total, x.total) << i;
        EXPECT_EQ(y.total_left, x.total_left) << i;
        EXPECT_EQ(y.total_right, x.total_right) << i;
        EXPECT_EQ(y.texts, x.texts) << i;
        EXPECT_EQ(y.position_freqs.value, x.position_freqs.value) << i;
        someScored = someScored || x.relation != RelationNotComputed;
    }
    EXPECT_TRUE(someScored);
}

// Many lines of many words, from three texts that take turns and two search
// words, counted with the search words apart and merged: every row's counts
// per position and its number of texts equal a recount of the same lines.
// More distinct collocates than the counting table starts with, words that
// begin one another, and a text met again after another.
TEST_F(Collocates, CountsOfManyLinesEqualARecountWithSearchWordsApartAndMerged)
{
    struct TRecounted {
        QMap<int, int> positions;
        std::set<int32_t> texts;
        int total = 0;
    };
    for (const bool merged : {false, true}) {
        auto doc = Document();
        doc->fSettings.keep_case = 1;
        doc->fSettings.merge_sws_for_collocates = merged ? 1 : 0;
        doc->SearchWords().AddASearchWord(QStringLiteral("cat"));
        doc->SearchWords().AddASearchWord(QStringLiteral("dog"));
        const QString nodes[] = {QStringLiteral("cat"), QStringLiteral("dog")};
        QRandomGenerator random(74);
        std::map<QString, TRecounted> recount;  // word, or word|search word apart
        for (int line = 0; line < 800; ++line) {
            const int sw = int(random.bounded(2));
            // Three lines of a text, then three of the next, back to the first.
            const int32_t text = 1 + (line / 3) % 3;
            QList<TWordAt> words;
            for (int k = 0; k < 11; ++k) {
                // "a", "ab", "abc" ... and a long tail of rarer words.
                const quint32 pick = random.bounded(1200u);
                const QString word = k == 5 ? nodes[sw]
                                     : pick < 40 ? QString(QLatin1String("abcdefghij")).left(1 + pick % 10)
                                                 : QStringLiteral("w%1").arg(pick, 0, 36);
                words.append({word});
                TRecounted &r = recount[merged ? word : word + QLatin1Char('|') + nodes[sw]];
                ++r.positions[SearchWordSpan - 5 + k];
                r.texts.insert(text);
                ++r.total;
            }
            AddLine(*doc, BuiltLine(words, 5, text, sw));
        }
        ASSERT_TRUE(doc->ComputeCollocates());
        TCollocateList &list = doc->CollocateList();
        ASSERT_EQ(size_t(list.Count()), recount.size()) << merged;
        for (int32_t i = 0; i < list.Count(); ++i) {
            const TCollocateEntryRec32 d = list.CollocateData(i);
            const QString key = merged ? d.word : d.word + QLatin1Char('|') + d.sw_text;
            ASSERT_EQ(recount.count(key), 1u) << key.toStdString();
            const TRecounted &r = recount[key];
            QMap<int, int> positions;
            for (qsizetype k = 0; k < d.position_freqs.value.size(); ++k)
                if (d.position_freqs.value[k] != 0)
                    positions.insert(list.CollocateSettings.spans[0] + int(k), d.position_freqs.value[k]);
            EXPECT_EQ(positions, r.positions) << key.toStdString();
            EXPECT_EQ(d.texts, int32_t(r.texts.size())) << key.toStdString();
            EXPECT_EQ(d.total, r.total) << key.toStdString();
        }
    }
}

// The rows are made in the order the counting tree walks its collocates, and
// the sort by total that follows does not keep ties in order: with every
// collocate met once, the list must come out as the tree's rows sorted the
// same way. The words share long heads, begin one another, differ only
// past eight units or in case, and hold units from the top of the range and
// surrogate pairs; each is met with two search words kept apart.
TEST_F(Collocates, RowsOfEqualTotalsEndInTheOrderOfTheCountingTreesRows)
{
    QStringList words;
    for (const QString &head : {QStringLiteral("interchange"), QStringLiteral("Interchange"), QStringLiteral("abcdefgh"),
                                QStringLiteral("w"), QStringLiteral(u"\uFF21\uFF22"), QStringLiteral(u"\U00020000z")})
        for (const QString &tail : {QString(), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral(u"\u00e9"),
                                    QStringLiteral(u"\uFFDA"), QStringLiteral("A")})
            words << head + tail;
    const QString nodes[] = {QStringLiteral("cat"), QStringLiteral("dog")};
    auto doc = Document();
    doc->fSettings.keep_case = 1;
    doc->SearchWords().AddASearchWord(nodes[0]);
    doc->SearchWords().AddASearchWord(nodes[1]);
    auto reference = Document();
    TCollocateTree tree(*reference);
    // Each line: one collocate to the left of the node, in a text of its own.
    int32_t text = 0;
    for (const QString &word : words) {
        for (int32_t sw = 0; sw < 2; ++sw) {
            AddLine(*doc, BuiltLine({{word}, {nodes[sw]}}, 1, ++text, sw));
            tree.temp_textnum = text;
            tree.temp_counter = SearchWordSpan - 1 - tree.colloc_spans[0];
            tree.AddOccurrence(word, nodes[sw], sw);
            tree.temp_counter = SearchWordSpan - tree.colloc_spans[0];
            tree.AddOccurrence(nodes[sw], nodes[sw], sw);
        }
    }
    ASSERT_TRUE(doc->ComputeCollocates());
    TCollocateList &expected = reference->CollocateList();
    expected.ComputeLeftAndRightSpan();
    tree.Traverse();
    expected.SetSortKey(0, col_total);
    expected.SetSortLevelAscends(0, false);
    expected.CompleteResort(expected.LCID(), -1, 0, expected.Count() - 1, false);
    auto rowsOf = [](TCollocateList &list) {
        QStringList rows;
        for (int32_t i = 0; i < list.Count(); ++i)
            rows << list.CollocateData(i).word + QLatin1Char('|') + list.CollocateData(i).sw_text;
        return rows;
    };
    ASSERT_EQ(expected.Count(), 2 * words.size() + 2);
    EXPECT_EQ(rowsOf(doc->CollocateList()), rowsOf(expected));
}

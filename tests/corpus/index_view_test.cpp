// The index view and the analyses over it on tables of ten tokens built in
// the test: the in-memory view answers as the handler's view of the same
// texts does, a broken chain ends a walk as a failure, the token reader reads
// runs where they lie, and the association pass and the statistics export
// give the figures counted by hand in the comments.
#include "corpus/index_view.h"

#include "corpus/index_export.h"
#include "corpus/index_handler.h"
#include "corpus/mutual_info_list.h"
#include "corpus/mutual_info_pass.h"
#include "corpus/token_record_reader.h"
#include "memory_index_view.h"
#include "testsupport.h"
#include "tests/corpus/index_fixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <map>

using indexfixture::FixtureIndex;
using testsupport::MemoryIndexView;
using testsupport::ScratchDir;

namespace {

// Ten tokens in two texts:
//   0 a  1 b  2 c  3 a  4 b.|   5 c  6 a,  7 b  8 a  9 d|
// ("." a sentence end, "," punctuation after the word, "|" the text's end).
const QStringList TenTokens{QStringLiteral("a b c a b."), QStringLiteral("c a, b a d")};

// Every place of a type's chain, walked by the view.
std::vector<int32_t> PlacesOf(const TIndexView &view, const TIndexTypeRec &type, bool *sound = nullptr)
{
    std::vector<int32_t> places;
    const bool walked = view.Positions(type, [&](int32_t place, const TTokensFileRec &) { places.push_back(place); });
    if (sound)
        *sound = walked;
    return places;
}

}  // namespace

// --- the view

TEST(IndexView, TheTableHoldsTheTypesChainsAndFeaturesCountedByHand)
{
    const MemoryIndexView view(TenTokens);
    ASSERT_EQ(view.TokenEntries(), 10);
    ASSERT_EQ(view.TypeCount(), 4u);
    struct Row {
        const char *word;
        int32_t freq, texts;
        std::vector<int32_t> places;
    };
    for (const Row &r : {Row{"a", 4, 2, {0, 3, 6, 8}}, Row{"b", 3, 2, {1, 4, 7}}, Row{"c", 2, 2, {2, 5}},
                         Row{"d", 1, 1, {9}}}) {
        const TIndexTypeRec &type = view.TypeRec(QString::fromLatin1(r.word));
        EXPECT_EQ(view.Frequency(type.word_type_num), r.freq) << r.word;
        EXPECT_EQ(type.n_texts, r.texts) << r.word;
        EXPECT_EQ(*view.Word(type.word_type_num), QString::fromLatin1(r.word));
        bool sound = false;
        EXPECT_EQ(PlacesOf(view, type, &sound), r.places) << r.word;
        EXPECT_TRUE(sound) << r.word;
    }
    TTokensFileRec rec;
    ASSERT_TRUE(view.Token(4, rec));
    EXPECT_EQ(TextFeaturesOf(rec.word_type_number), uint32_t(tfTextEnd)) << "the text's end replaces its sentence end";
    ASSERT_TRUE(view.Token(6, rec));
    EXPECT_TRUE(TypeRecIsPunctEnd(rec.word_type_number));
    EXPECT_EQ(rec.file_number, 2);
    EXPECT_FALSE(view.Token(10, rec));
    EXPECT_EQ(view.Type(4), nullptr);
    EXPECT_EQ(view.Frequency(4), 0);
}

// The in-memory view stands in for the handler's: the same texts indexed,
// saved and opened give the same tokens, frequencies and chains.
TEST(IndexView, TheHandlersViewAnswersAsTheTableDoes)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b c a b.", "c a b a d"});
    ASSERT_TRUE(h->ReadAllTypesAgain(1));
    const TIndexHandlerView handlerView = h->View();
    const MemoryIndexView table(QStringList{QStringLiteral("a b c a b."), QStringLiteral("c a b a d")});
    ASSERT_EQ(handlerView.TokenEntries(), table.TokenEntries());
    EXPECT_EQ(handlerView.CountedTokens(), table.CountedTokens());
    EXPECT_EQ(handlerView.TypeCount(), table.TypeCount());
    for (int32_t i = 0; i < table.TokenEntries(); ++i) {
        TTokensFileRec mine, theirs;
        ASSERT_TRUE(handlerView.Token(i, mine));
        ASSERT_TRUE(table.Token(i, theirs));
        const QString word = *handlerView.Word(TypeRecWithoutTextMarker(mine.word_type_number));
        EXPECT_EQ(word, *table.Word(TypeRecWithoutTextMarker(theirs.word_type_number))) << i;
        EXPECT_EQ(TextFeaturesOf(mine.word_type_number), TextFeaturesOf(theirs.word_type_number)) << i;
        EXPECT_EQ(mine.file_number, theirs.file_number) << i;
        EXPECT_EQ(mine.next_known_token, theirs.next_known_token) << i;
    }
    for (const TIndexTypeRec &type : table.Types()) {
        const TIndexTypeRec *rec = h->PointerFromWordType(h->WordNumberFromWord(type.w));
        ASSERT_NE(rec, nullptr) << type.w.toStdString();
        EXPECT_EQ(rec->freq, type.freq);
        EXPECT_EQ(rec->n_texts, type.n_texts);
        EXPECT_EQ(PlacesOf(handlerView, *rec), PlacesOf(table, type));
    }
    int32_t everyToken = 0;
    EXPECT_TRUE(handlerView.EveryToken([&](const TTokensFileRec &) { ++everyToken; }));
    EXPECT_EQ(everyToken, 10);
}

// A chain that runs backward, into another type, or on past its frequency
// would walk wrong places or for ever: the walk stops and fails.
TEST(IndexView, ABrokenChainEndsTheWalkAsAFailure)
{
    struct Case {
        const char *what;
        int32_t place;        // the token whose link is broken
        int32_t next;         // its new link
        int32_t freq_change;  // added to a's frequency
    };
    for (const Case &c : {Case{"backward", 3, 0, 0}, Case{"onto itself", 3, 3, 0}, Case{"into b", 3, 4, 0},
                          Case{"past the end", 8, 10, 0}, Case{"longer than freq", 0, 3, -1}}) {
        MemoryIndexView view(TenTokens);
        view.TokenTable()[size_t(c.place)].next_known_token = c.next;
        TIndexTypeRec a = view.TypeRec(QStringLiteral("a"));
        a.freq += c.freq_change;
        bool sound = true;
        const std::vector<int32_t> places = PlacesOf(view, a, &sound);
        EXPECT_FALSE(sound) << c.what;
        EXPECT_LE(places.size(), 4u) << c.what;
    }
    // A type that occurs once is a chain of one.
    const MemoryIndexView view(TenTokens);
    bool sound = false;
    EXPECT_EQ(PlacesOf(view, view.TypeRec(QStringLiteral("d")), &sound), std::vector<int32_t>{9});
    EXPECT_TRUE(sound);
}

TEST(TokenRecordReader, ReadsRunsWhereTheyLieAndRefusesRunsPastTheEnd)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b c a b.", "c a b a d"});
    TTokenFileStream &stream = *h->TokenFileStream();
    TTokenRecordReader reader(stream, stream.RecordCount());
    ASSERT_EQ(reader.Records(), 10);
    std::array<TTokensFileRec, MaxPhraseWords> run;
    // Every run inside the file reads the records the stream holds; a run
    // that reaches past the last record, a count of 0 or past the most a
    // look-up takes reads nothing.
    for (int32_t from = 0; from < 10; ++from)
        for (int32_t count = 1; from + count <= 10; ++count) {
            ASSERT_TRUE(reader.Read(from, count, run.data())) << from << "+" << count;
            for (int32_t i = 0; i < count; ++i)
                EXPECT_EQ(run[size_t(i)], h->IndexTokenRecFromN(from + i)) << from << "+" << i;
        }
    TTokensFileRec untouched;
    for (const auto &[from, count] : std::vector<std::pair<int32_t, int32_t>>{
             {9, 2}, {10, 1}, {-1, 1}, {0, 0}, {0, MaxPhraseWords + 1}, {0, 11}}) {
        run[0] = untouched;
        EXPECT_FALSE(reader.Read(from, count, run.data())) << from << "+" << count;
        EXPECT_EQ(run[0], untouched) << from << "+" << count;
    }
}

// --- the association pass on the table

namespace {

TMutual_info_settings32 OpenSettings(int32_t span, uint8_t stopAt = 0, bool leftAndRight = false)
{
    TMutual_info_settings32 s;
    s.span = span;
    s.min_frequency = 1;
    s.max_working_percent = 100;
    s.min_scores.fill(-1e30f);
    s.stop_at = stopAt;
    s.left_and_right = leftAndRight ? 1 : 0;
    return s;
}

// "base collocate" to the pair's joint count over the span, for one base.
std::map<QString, TPairRec> PairsOf(const MemoryIndexView &view, const QString &base,
                                    const TMutual_info_settings32 &settings)
{
    std::map<QString, TPairRec> pairs;
    TRunContext run;
    CountAssociations(view, {view.TypeRec(base)}, TAssociationPass{settings, -1, false},
                      [&](uint32_t, int32_t, const TPairRec &pair) { pairs[*view.Word(pair.word_type_number)] = pair; },
                      run);
    return pairs;
}

}  // namespace

TEST(MutualInfoPassOnATable, CountsToTheRightWithinTheSpanAndStopsAtTheTextsEnd)
{
    const MemoryIndexView view(TenTokens);
    // Base a, span 2, right only: a@0 -> b@1 (1), c@2 (2); a@3 -> b@4 (1),
    // then b@4 ends text 1; a@6 -> b@7 (1), a@8 (2); a@8 -> d@9 (1), the
    // last token.
    const auto pairs = PairsOf(view, QStringLiteral("a"), OpenSettings(2));
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs.at("b").joint_freq_over_span, 3);
    EXPECT_EQ(pairs.at("b").joint_freqs[1], 3);
    EXPECT_EQ(pairs.at("b").n_files, 2);
    EXPECT_EQ(pairs.at("c").joint_freqs[2], 1);
    EXPECT_EQ(pairs.at("a").joint_freqs[2], 1);
    EXPECT_EQ(pairs.at("d").joint_freqs[1], 1);
    EXPECT_EQ(pairs.at("d").n_files, 1);
}

TEST(MutualInfoPassOnATable, StopsAtPunctuationAndNeverCrossesATextsStartToTheLeft)
{
    const MemoryIndexView view(TenTokens);
    // Base c: c@2 -> a@3 (1), b@4 (2); c@5 -> a@6 (1), b@7 (2).
    EXPECT_EQ(PairsOf(view, QStringLiteral("c"), OpenSettings(2)).at("b").joint_freq_over_span, 2);
    // Stopping at punctuation, the "," after a@6 ends c@5's window.
    EXPECT_EQ(PairsOf(view, QStringLiteral("c"), OpenSettings(2, 1)).at("b").joint_freq_over_span, 1);
    // Both ways: c@2 also has b@1 (1) and a@0 (2) to its left; c@5 starts
    // text 2, so b@4 of text 1 is not counted.
    const auto both = PairsOf(view, QStringLiteral("c"), OpenSettings(2, 0, true));
    EXPECT_EQ(both.at("b").joint_freq_over_span, 3);
    EXPECT_EQ(both.at("b").joint_freqs[1], 1);
    EXPECT_EQ(both.at("b").joint_freqs[2], 2);
    EXPECT_EQ(both.at("a").joint_freq_over_span, 3);
    // d occurs once, as the last token: nothing to its right; to its left
    // a@8 (1) and b@7 (2).
    EXPECT_TRUE(PairsOf(view, QStringLiteral("d"), OpenSettings(2)).empty());
    const auto left = PairsOf(view, QStringLiteral("d"), OpenSettings(2, 0, true));
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left.at("a").joint_freqs[1], 1);
    EXPECT_EQ(left.at("b").joint_freqs[2], 1);
}

TEST(MutualInfoPassOnATable, TheListTakesTheWordsAndFrequenciesOfTheView)
{
    const MemoryIndexView view(TenTokens);
    TMutualInfoList list(std::make_unique<MemoryIndexView>(TenTokens), &EntryClassOf<TMutualInfoEntry>,
                         QStringLiteral("table"), OpenSettings(2), 1252, 1033, CurrentSignature[current_tool_var]);
    list.SetUnicode(true);
    int32_t stopped = 0;
    TRunContext run;
    CountAssociations(view, {view.TypeRec(QStringLiteral("a"))}, TAssociationPass{OpenSettings(2), -1, false},
                      [&](uint32_t base, int32_t freq, const TPairRec &pair) {
                          AddPairToAssociations(view, list, base, freq, pair, stopped);
                      },
                      run);
    SortAssociations(list);
    const TMutualInfo_rec *ab = nullptr;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.MIData(i).p1 == "a" && list.MIData(i).p2 == "b")
            ab = &list.MIEntry(i)->data;
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->f1, 4);
    EXPECT_EQ(ab->f2, 3);
    EXPECT_EQ(ab->joint, 3);
    EXPECT_EQ(ab->n_files, 2);
    EXPECT_EQ(ab->commonest_gap_size, 1);
    EXPECT_EQ(stopped, 0);
}

// --- the statistics export on the table

TEST(IndexExport, TextAndSentenceLengthsAndPositionsOfTheTable)
{
    ScratchDir dir;
    MemoryIndexView view(QStringList{QStringLiteral("a b. c a b."), QStringLiteral("c a, b a d"),
                                     QStringLiteral("d")});
    const QString out = dir.file("stats.txt");
    ASSERT_TRUE(ExportIndexStatistics(view, out, 1, QStringLiteral("A")));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Texts of 5, 5 and 1 words (a one-word text is a text); a at byte
    // positions (word numbers here) 0 and 3 of text 1, 1 and 3 of text 2;
    // sentences end after b@1, b@4, and with each text.
    EXPECT_TRUE(lines.contains(QStringLiteral("5,5,1"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("/texts/1.txt"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("0,3"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("1,3"))) << text.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("/texts/3.txt"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("2,3,5,1"))) << text.toStdString();
}

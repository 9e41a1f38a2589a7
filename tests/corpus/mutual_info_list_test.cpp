// The association list: its entry and list streams against hand-written
// bytes, the old layouts, broken streams, the sorts by column; and the
// association pass over small fixture indexes.
#include "corpus/mutual_info_list.h"
#include "corpus/mutual_info_pass.h"

#include "core/mv_stats_list.h"
#include "corpus/index_handler.h"
#include "outside/maths_routines.h"
#include "outside/myfilestreamu.h"
#include "outside/rtl_exceptions.h"
#include "outside/tokvault.h"
#include "outside/useful_classes.h"
#include "testsupport.h"
#include "tests/corpus/index_fixture.h"
#include "tests/outside/maths_routines_reference_run.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cmath>
#include <memory>

using testsupport::hexBytes;
using indexfixture::FixtureIndex;
using testsupport::ScratchDir;

namespace {

// Sets the fields that the sort tests tell apart; the rest keep the defaults of the record. The t
// score is the one score that can be given here.
TMutualInfo_rec Rec(const QString &p1, const QString &p2, int32_t f1, int32_t f2, int32_t joint, float t = 0)
{
    TMutualInfo_rec d;
    d.p1 = p1;
    d.p2 = p2;
    d.f1 = f1;
    d.f2 = f2;
    d.joint = joint;
    d.scores[mis_T] = t;
    return d;
}

// The name "corpus" goes into the saved stream, where the list tests look for its bytes. Entries
// are created for this list and added in the order given, so index i in the list is index i in
// recs.
std::unique_ptr<TMutualInfoList> MakeList(const QList<TMutualInfo_rec> &recs = {})
{
    auto list = std::make_unique<TMutualInfoList>(nullptr, &EntryClassOf<TMutualInfoEntry>, QStringLiteral("corpus"),
                                                  TMutual_info_settings32{}, 1252, 1033, 0);
    for (const TMutualInfo_rec &d : recs)
        list->Add(CreateEntry<TMutualInfoEntry>(list.get(), false, d));
    return list;
}

QByteArray Saved(TMVBaseDataClass &list)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(list.SaveToStream(buffer));
    return bytes;
}

// Hands on the list's own answer: false for a stream that ends too soon. A stream without a valid
// start raises an Exception, which passes through to the caller.
bool ReadInto(TMutualInfoList &list, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return list.ReadFromStream(buffer);
}

// The entry of the hand-written bytes below.
TMutualInfo_rec SampleRec()
{
    // These values and SampleEntryHex describe the same entry. A change to one needs the same
    // change in the other, as the tests compare them in both directions.
    TMutualInfo_rec d = Rec("ab", "c", 10, 20, 3);
    d.n_files = 2;
    d.commonest_gap_size = 1;
    d.scores = {0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    d.w1 = 7;
    d.w2 = 9;
    return d;
}

// Numbers are stored low byte first, so 14000000 is the f2 of 20. A word is a 32-bit length
// followed by its bytes, without a closing zero. The type numbers come last, which lets older
// entries simply end before them.
const char *const SampleEntryHex =
    "02000000 0a000000 14000000 03000000 01000000 00000000 00000000 00000000"  // counts, spares
    "0000003f 0000803f 00000040 00004040 00008040 0000a040"                    // six scores
    "02000000 6162 01000000 63"                                                // word 1, word 2
    "07000000 09000000";                                                       // w1, w2

// Compares field by field, so that a failure shows which one differs. A new field of the record
// has to be added here, or the round-trip test will not notice its loss.
void ExpectSameRec(const TMutualInfo_rec &a, const TMutualInfo_rec &b)
{
    EXPECT_EQ(a.n_files, b.n_files);
    EXPECT_EQ(a.f1, b.f1);
    EXPECT_EQ(a.f2, b.f2);
    EXPECT_EQ(a.joint, b.joint);
    EXPECT_EQ(a.commonest_gap_size, b.commonest_gap_size);
    EXPECT_EQ(a.scores, b.scores);
    EXPECT_EQ(a.w1, b.w1);
    EXPECT_EQ(a.w2, b.w2);
    EXPECT_EQ(a.p1, b.p1);
    EXPECT_EQ(a.p2, b.p2);
}

}  // namespace

TEST(MutualInfoList, EntryStreamAgainstHandWrittenBytes)
{
    auto list = MakeList({SampleRec()});
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(list->MIEntry(0)->SaveToStream(buffer, false));
    EXPECT_EQ(bytes, hexBytes(SampleEntryHex));
    // After the fixed part come 4 + 2 bytes for "ab", 4 + 1 for "c" and twice 4 for the type
    // numbers.
    EXPECT_EQ(bytes.size(), MutualInfoEntryBytes + 6 + 5 + 8);
}

TEST(MutualInfoList, OldEntriesReadByTheListVersion)
{
    struct Case {
        int32_t version;
        const char *hex;
        std::array<float, 6> scores;
        uint32_t w1, w2;
    };
    // Version 2 has three scores, which land in places 1, 3 and 4 of the six; the others read as
    // 0. Entries from before the type numbers get w1 and w2 of 0.
    const Case cases[] = {
        // 32 bytes: the three old scores sit in the spare Singles.
        {2, "02000000 0a000000 14000000 03000000 01000000 0000c03f 00002040 00006040 02000000 6162 01000000 63",
         {0, 1.5f, 0, 2.5f, 3.5f, 0}, 0, 0},
        // 56 bytes without type numbers.
        {13,
         "02000000 0a000000 14000000 03000000 01000000 00000000 00000000 00000000"
         "0000003f 0000803f 00000040 00004040 00008040 0000a040 02000000 6162 01000000 63",
         {0.5f, 1, 2, 3, 4, 5}, 0, 0},
        {15, SampleEntryHex, {0.5f, 1, 2, 3, 4, 5}, 7, 9},
    };
    for (const Case &c : cases) {
        auto list = MakeList();
        // The entry has no version of its own and picks its layout by that of its list, so this
        // has to be set before it reads.
        list->SetVersionNumber(c.version);
        auto entry = CreateEntry<TMutualInfoEntry>(list.get(), false);
        QBuffer buffer;
        buffer.setData(hexBytes(c.hex));
        buffer.open(QIODevice::ReadOnly);
        ASSERT_TRUE(entry->ReadFromStream(buffer, false)) << c.version;
        // A layout read with the wrong size could still give plausible fields; bytes left over
        // show it.
        EXPECT_TRUE(buffer.atEnd()) << c.version;
        EXPECT_EQ(entry->data.scores, c.scores) << c.version;
        EXPECT_EQ(entry->data.f2, 20);
        EXPECT_EQ(entry->data.p1, "ab");
        EXPECT_EQ(entry->data.p2, "c");
        EXPECT_EQ(entry->data.w1, c.w1);
        EXPECT_EQ(entry->data.w2, c.w2);

        // Every cut short of the whole entry fails.
        const QByteArray whole = hexBytes(c.hex);
        // Includes cuts that fall between two fields. A version 15 entry cut after its second word
        // has all that version 13 needs, yet must fail, because its list promises the type
        // numbers.
        for (qsizetype cut = 0; cut < whole.size(); ++cut) {
            QBuffer part;
            part.setData(whole.left(cut));
            part.open(QIODevice::ReadOnly);
            EXPECT_FALSE(entry->ReadFromStream(part, false)) << c.version << " cut at " << cut;
        }
    }
}

TEST(MutualInfoList, ListStreamBeginsWithTheMagicAndRoundTrips)
{
    auto list = MakeList({SampleRec(), Rec("x", "y", 1, 2, 1)});
    const QByteArray bytes = Saved(*list);
    EXPECT_EQ(bytes.left(4), hexBytes("DC FE CD AB"));
    // The length 6 counts characters, not bytes: the name follows as six 16-bit units, 12 bytes,
    // which makes 16 with the length itself.
    EXPECT_EQ(bytes.mid(4, 16), hexBytes("06000000 6300 6f00 7200 7000 7500 7300"));
    EXPECT_TRUE(bytes.contains(hexBytes(SampleEntryHex))) << "the first entry as the entry stream writes it";
    EXPECT_GE(list->GetVersionNumber(), MutualInfoListVersion);

    auto back = MakeList();
    // MakeList has already set this name to "corpus". Unless it is cleared, the check below would
    // pass even if the name were not read.
    back->fSourceIndexFilename.clear();
    ASSERT_TRUE(ReadInto(*back, bytes));
    EXPECT_EQ(back->fSourceIndexFilename, "corpus");
    ASSERT_EQ(back->Count(), 2);
    for (int32_t i = 0; i < 2; ++i)
        ExpectSameRec(back->MIData(i), list->MIData(i));
}

TEST(MutualInfoList, OldListStartsRead)
{
    auto list = MakeList({SampleRec()});
    const QByteArray bytes = Saved(*list);
    // Everything behind the name is the same in the old and the new form, so an old stream can be
    // built by putting another start before this part.
    const QByteArray base = bytes.mid(4 + 4 + 12);  // after the magic and "corpus"

    // One oldest form of the start: a single byte with the length, here 15, then the name as 8-bit
    // text. There is no magic before it, so the reader has to tell the forms apart by the first
    // bytes.
    QByteArray shortName = "C:\\texts\\corpus";
    shortName.prepend(char(shortName.size()));
    QByteArray plainName;
    {
        QBuffer b(&plainName);
        b.open(QIODevice::WriteOnly);
        WriteAString(b, QStringLiteral("corpus"));
    }
    const struct {
        QByteArray start;
        QString name;
    } cases[] = {{shortName, "C:\\texts\\corpus"}, {plainName, "corpus"}};
    for (const auto &c : cases) {
        auto back = MakeList();
        ASSERT_TRUE(ReadInto(*back, c.start + base)) << c.name.toStdString();
        EXPECT_EQ(back->fSourceIndexFilename, c.name);
        ASSERT_EQ(back->Count(), 1);
        ExpectSameRec(back->MIData(0), SampleRec());
    }
}

TEST(MutualInfoList, BrokenStreamsFailCleanly)
{
    auto back = MakeList();
    // Eight bytes that fit none of the known starts are an error with a message, unlike the
    // streams below, which start properly but end early and give false.
    try {
        ReadInto(*back, hexBytes("01 02 03 04 05 06 07 08"));
        FAIL() << "no error for a stream without a valid start";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "MutualInfoList.readfromstream");
    }

    auto list = MakeList({SampleRec(), Rec("x", "y", 1, 2, 1)});
    const QByteArray bytes = Saved(*list);
    // The cuts fall before the first byte, inside the magic, inside the length of the name, inside
    // the name itself, halfway through the whole, and one byte before the end. Each gets a fresh
    // list, so nothing is left over from the read before.
    for (qsizetype cut : {qsizetype(0), qsizetype(3), qsizetype(6), qsizetype(12), bytes.size() / 2,
                          bytes.size() - 1}) {
        auto part = MakeList();
        EXPECT_FALSE(ReadInto(*part, bytes.left(cut))) << "cut at " << cut;
    }
    // A name longer than the stream.
    auto huge = MakeList();
    // The length claims 0x7FFFFFFF characters while one follows. The reader has to answer false
    // and must not take the number at its word.
    EXPECT_FALSE(ReadInto(*huge, hexBytes("DC FE CD AB FF FF FF 7F 6100")));
}

TEST(MutualInfoList, ColumnsPickTheirSorts)
{
    struct Case {
        int32_t column;
        TMISort_system sort;
    };
    // Columns 0 and 1 both sort by word 1, and 15, past the last column, falls back to it. Adding
    // 128 does not change the choice: 128 + 4 sorts like 4.
    const Case cases[] = {{0, MI_by_word1},      {1, MI_by_word1},     {2, MI_by_freq1},   {3, MI_by_word2},
                          {4, MI_by_freq2},      {5, MI_by_n_files},   {6, MI_by_gap},     {7, MI_by_joint},
                          {8, MI_by_MI_score},   {9, MI_by_Z_score},   {10, MI_by_MI3_score}, {11, MI_by_LogL_score},
                          {12, MI_by_T_score},   {13, MI_by_Dice},     {14, MI_by_category}, {15, MI_by_word1},
                          {128 + 4, MI_by_freq2}};
    for (const Case &c : cases)
        EXPECT_EQ(TMutualInfoList::IntegerToSort(c.column), c.sort) << c.column;

    // Distinct joint frequencies keep the second and third levels from
    // reordering what the first one sorted.
    auto list = MakeList({Rec("b", "p", 1, 30, 1, 2.0f), Rec("a", "q", 1, 10, 2, 3.0f), Rec("c", "r", 1, 20, 3, 1.0f)});
    const auto order = [&list]() {
        QStringList words;
        for (int32_t i = 0; i < list->Count(); ++i)
            words << list->MIData(i).p1;
        return words;
    };
    const struct {
        int32_t column;
        QStringList words;
    } sorts[] = {{micol_T, {"c", "b", "a"}}, {micol_f2, {"a", "c", "b"}}, {micol_word1, {"a", "b", "c"}}};
    for (const auto &s : sorts) {
        // The column has to be set and turned into the three sort levels before DoASort, which
        // works from those levels. The order is ascending: the t scores 1, 2 and 3 belong to c, b
        // and a.
        list->SetSortLevelColumn(0, s.column);
        list->SetThreeSorts();
        list->DoASort(-1, 0, list->Count() - 1, false);
        EXPECT_EQ(order(), s.words) << s.column;
    }
    // The last sort was by word 1, so row 0 is now the entry a q, with its t score of 3 and f2 of
    // 10.
    EXPECT_FLOAT_EQ(list->NumericalData(micol_T, 0), 3.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(micol_f2, 0), 10.0f);
    EXPECT_EQ(list->MIEntry(0)->GetAWordAsString(0, micol_word2, false), "q");
}

// --- the pass

namespace {

// Lets every pair through: one occurrence is enough, no word is too frequent, and the minimum
// scores lie far below zero because some measures can be negative. A test then tightens the one
// setting it is about.
TMutual_info_settings32 OpenSettings(int32_t span)
{
    TMutual_info_settings32 s;
    s.span = span;
    s.min_frequency = 1;
    s.max_working_percent = 100;
    s.min_scores.fill(-1e30f);
    return s;
}

// Replaces all association settings of the handler, so nothing carries over from an earlier run.
// The return value is false when no pair is kept, which some tests expect.
bool RunPass(TIndexHandler &h, const TMutual_info_settings32 &settings)
{
    h.IndexSettings.mutual_info = settings;
    h.IndexSettings.process_all = 1;
    return h.ComputeMIAssociation();
}

// "w1 w2" for every entry, in list order.
QStringList Pairs(TMutualInfoList &list)
{
    QStringList pairs;
    for (int32_t i = 0; i < list.Count(); ++i)
        pairs << list.MIData(i).p1 + " " + list.MIData(i).p2;
    return pairs;
}

// The order of the words matters: a b and b a are different pairs. The pointer leads into the
// list's own entry and is good for as long as that entry lives, so it should not be kept across
// another pass.
const TMutualInfo_rec *FindPair(TMutualInfoList &list, const QString &a, const QString &b)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.MIEntry(i)->data.p1 == a && list.MIEntry(i)->data.p2 == b)
            return &list.MIEntry(i)->data;
    return nullptr;
}

}  // namespace

TEST(MutualInfoPass, CountsDistancesAndScoresLikeTheStatisticsUnit)
{
    ScratchDir dir;
    // Counting from 0, a stands at 0 and 4 and b at 1, 3 and 7. Three words to the right, the
    // first a meets b at distances 1 and 3 and the second at 3, so the joint frequency is 3 and
    // the commonest gap 3.
    auto h = FixtureIndex(dir, {"a b c b a c d b"});
    ASSERT_TRUE(RunPass(*h, OpenSettings(3)));
    TMutualInfoList &list = h->MutualInfoList();
    const TMutualInfo_rec *ab = FindPair(list, "a", "b");
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->joint, 3) << "distances 1 and 3, then 3 again";
    EXPECT_EQ(ab->commonest_gap_size, 3);
    EXPECT_EQ(ab->f1, 2);
    EXPECT_EQ(ab->f2, 3);
    EXPECT_EQ(ab->n_files, 1);
    EXPECT_EQ(ab->w1, h->WordNumberFromWord(u"a"));
    EXPECT_EQ(ab->w2, h->WordNumberFromWord(u"b"));
    EXPECT_EQ(h->TotalTokensInIndex, 8);
    EXPECT_TRUE(h->RelationshipsComputed);

    // Sorted by word 1, then joint frequency, then f2.
    for (int32_t i = 1; i < list.Count(); ++i)
        EXPECT_LE(QString::compare(list.MIData(i - 1).p1, list.MIData(i).p1, Qt::CaseInsensitive), 0);
}

// Every pair of the reference script's texts, counted and scored there from
// the words alone: to the right of the base word only the span is counted,
// with both sides twice the span.
TEST(MutualInfoPass, ScoresAgreeWithTheReferenceRecount)
{
    QList<QByteArray> lines;
    mathsreference::RunReferenceScript(lines);
    // A fatal failure or a skip inside the helper ends just the helper, so the test has to look
    // for it and stop itself.
    if (HasFatalFailure() || IsSkipped())
        return;
    const QList<QList<QByteArray>> pairs = mathsreference::LinesOfKind(lines, "passpair");
    // Guards against a script that prints little or nothing, when the loop would check nothing and
    // still pass.
    ASSERT_GE(pairs.size(), 40);
    QByteArray indexed;
    std::unique_ptr<ScratchDir> dir;
    std::unique_ptr<TIndexHandler> h;
    int checked = 0;
    for (const QList<QByteArray> &p : pairs) {
        // Fields 1 to 3 hold the text, the span and the side flag, 4 and 5 the pair, 6 to 9 the
        // counts and 10 to 15 the six scores. Blanks in the text are written as underscores.
        ASSERT_EQ(p.size(), 16);
        const QByteArray text = QByteArray(p[1]).replace('_', ' ');
        const int32_t span = p[2].toInt();
        const bool bothSides = p[3] == "1";
        const QByteArray run = text + " " + p[2] + " " + p[3];
        // Lines with the same text, span and side flag share one index and one pass. Lines in
        // another order would still be right, but slower, as the index would be built again at
        // each change.
        if (run != indexed) {
            // The handler has to go before the directory that holds its index is replaced.
            h.reset();
            dir = std::make_unique<ScratchDir>();
            h = FixtureIndex(*dir, {text});
            TMutual_info_settings32 s = OpenSettings(span);
            s.left_and_right = bothSides ? 1 : 0;
            ASSERT_TRUE(RunPass(*h, s)) << run.toStdString();
            indexed = run;
        }
        const std::string name = run.toStdString() + ": " + p[4].toStdString() + " " + p[5].toStdString();
        const TMutualInfo_rec *d = FindPair(h->MutualInfoList(), QString::fromLatin1(p[4]), QString::fromLatin1(p[5]));
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->f1, p[6].toInt()) << name;
        EXPECT_EQ(d->f2, p[7].toInt()) << name;
        EXPECT_EQ(d->joint, p[8].toInt()) << name;
        EXPECT_EQ(h->TotalTokensInIndex, p[9].toInt()) << name;
        // The order here must be that of the script's columns, since the loop below takes column
        // 10 + m for measure m.
        const std::pair<int, const char *> measures[] = {{mis_specific_MI, "MI"}, {mis_MI3, "MI3"},
                                                         {mis_T, "t"},            {mis_Z, "z"},
                                                         {mis_log_likelihood, "log-likelihood"},
                                                         {mis_dice, "Dice"}};
        for (size_t m = 0; m < std::size(measures); ++m) {
            const double expected = p[10 + qsizetype(m)].toDouble();
            // The tolerance is relative for large values and absolute for small ones: an expected
            // 250 may be off by 0.0025, an expected 0.2 by 0.00001.
            EXPECT_NEAR(d->scores[size_t(measures[m].first)], expected, 1e-5 * std::max(1.0, std::fabs(expected)))
                << name << " " << measures[m].second;
        }
        ++checked;
    }
    EXPECT_EQ(checked, pairs.size());
}

// Opening an index leaves its types to be re-read before the first pass;
// the re-read keeps the index's minimum type frequency, so rarer words are
// neither bases nor collocates.
TEST(MutualInfoPass, TheFirstPassKeepsTheMinimumTypeFrequency)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b a b c d"});
    // c and d occur once and drop out, so b c and c d are not reported. The pair b a stays
    // although it occurs once, because the limit is on the words and not on the pair.
    h->IndexSettings.min_type_frequency = 2;
    ASSERT_TRUE(RunPass(*h, OpenSettings(1)));
    QStringList pairs = Pairs(h->MutualInfoList());
    pairs.sort();
    EXPECT_EQ(pairs, (QStringList{"a b", "b a"}));
    EXPECT_EQ(h->IndexSettings.min_type_frequency, 2);
}

// The list is made for the index's language, with its code page, and
// carries the signature of the tool that made it.
TEST(MutualInfoPass, TheListTakesTheDocumentsCodePageAndTheToolsSignature)
{
    // The language details are shared by the process. They are Russian just while the index is
    // made and are put back before the pass runs, so code page 1251 can only come from the index.
    // They are also restored before the first ASSERT, which could leave the test early.
    textsett_rec32 original;
    GetTextSettings(original);
    fixed_lang_details_rec32 russian = original.lang_details;
    russian.LCID = 1049;
    SetLangDetails(russian);
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b"});
    SetLangDetails(original.lang_details);
    ASSERT_TRUE(RunPass(*h, OpenSettings(1)));
    TMutualInfoList &list = h->MutualInfoList();
    EXPECT_EQ(list.CodepageFromLCID(), 1251);
    EXPECT_EQ(list.Signature(), CurrentSignature[current_tool_var]);

    // An 8-bit item to process is text of that code page too.
    h->ItemsToProcess.clear();
    // In code page 1251 the two bytes are lower-case Cyrillic letters. The item is expected in
    // capitals, so adding it both decodes and upper-cases it.
    h->AddToItemsToProcess(QByteArrayView("\xE4\xE0"));
    EXPECT_EQ(h->ItemsToProcess, (QStringList{QStringLiteral(u"\u0414\u0410")}));
}

TEST(MutualInfoPass, WindowsStopWhereTheSettingsSay)
{
    ScratchDir dir;
    // The span of 4 reaches past every text, so the setting alone ends the windows. To the right,
    // the word that closes the sentence is still counted, giving x a but not x b. A break after
    // the base word itself does not end its window, hence a b. To the left, the closing word is
    // already left out, so b a is missing.
    const struct {
        QByteArray text;
        uint8_t stop_at;
        bool left_and_right;
        QStringList pairs;
    } cases[] = {
        {"x a. b", 2, false, {"a b", "x a"}},
        {"x a. b", 0, false, {"a b", "x a", "x b"}},
        {"a b", 0, true, {"a b", "b a"}},
        // b's left walk stops at the word ending the sentence before it.
        {"x a. b", 2, true, {"a b", "a x", "x a"}},
    };
    int n = 0;
    for (const auto &c : cases) {
        ScratchDir each;
        auto h = FixtureIndex(each, {c.text});
        TMutual_info_settings32 s = OpenSettings(4);
        s.stop_at = c.stop_at;
        s.left_and_right = c.left_and_right ? 1 : 0;
        RunPass(*h, s);
        QStringList pairs = Pairs(h->MutualInfoList());
        pairs.sort();
        EXPECT_EQ(pairs, c.pairs) << "case " << n;
        ++n;
    }
}

TEST(MutualInfoPass, PairsDoNotRunAcrossTexts)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b", "c d"});
    // A span of 5 would reach from a to d if the texts ran together, and a c, a d, b c and b d
    // would turn up as well.
    ASSERT_TRUE(RunPass(*h, OpenSettings(5)));
    QStringList pairs = Pairs(h->MutualInfoList());
    pairs.sort();
    EXPECT_EQ(pairs, (QStringList{"a b", "c d"}));
}

TEST(MutualInfoPass, BothWaysThresholdsAndSameTypes)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b a b c"});

    TMutual_info_settings32 s = OpenSettings(1);
    s.both_ways = 1;
    ASSERT_TRUE(RunPass(*h, s));
    TMutualInfoList &list = h->MutualInfoList();
    const TMutualInfo_rec *ab = FindPair(list, "a", "b");
    ASSERT_NE(ab, nullptr);
    const TMutualInfo_rec abCopy = *ab;
    int swapped = 0;
    // The text has a pair b a of its own, with a joint frequency of 1. The reversed copy of a b
    // carries that pair's 2 and its scores, so comparing these tells the two apart.
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TMutualInfo_rec &d = list.MIData(i);
        if (d.p1 == "b" && d.p2 == "a" && d.f1 == abCopy.f2 && d.w1 == abCopy.w2 && d.scores == abCopy.scores &&
            d.joint == abCopy.joint)
            ++swapped;
    }
    EXPECT_EQ(swapped, 1) << "the reversed copy of (a b) with its scores";
    // Every pair brings its reversed copy, so the number of entries is even.
    EXPECT_EQ(list.Count() % 2, 0);

    // In the at-least-one mode, minimums above every score keep nothing.
    s = OpenSettings(1);
    s.threshold_mode = 1;
    s.min_scores.fill(1e30f);
    // A pass that keeps nothing returns false and leaves the list empty; the entries of the run
    // before must not remain in it.
    EXPECT_FALSE(RunPass(*h, s));
    EXPECT_EQ(h->MutualInfoList().Count(), 0);

    // Same-type pairs go when asked.
    s = OpenSettings(2);
    EXPECT_TRUE(RunPass(*h, s));
    EXPECT_NE(FindPair(h->MutualInfoList(), "a", "a"), nullptr);
    s.omit_same_type = 1;
    EXPECT_TRUE(RunPass(*h, s));
    EXPECT_EQ(FindPair(h->MutualInfoList(), "a", "a"), nullptr);

    // A minimum number of texts above the pairs' keeps nothing.
    s = OpenSettings(2);
    s.min_texts = 2;
    EXPECT_FALSE(RunPass(*h, s));
}

TEST(MutualInfoPass, SpansOutsideTheWindowAreClamped)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b c"});
    // 0 and -5 act like a span of 1, which finds a b but not a c. 500 is cut down, yet still
    // reaches from a to c.
    for (int32_t span : {0, -5, 500}) {
        ASSERT_TRUE(RunPass(*h, OpenSettings(span))) << span;
        EXPECT_NE(FindPair(h->MutualInfoList(), "a", "b"), nullptr) << span;
        EXPECT_EQ(FindPair(h->MutualInfoList(), "a", "c") != nullptr, span > 1) << span;
    }
}

// The pass stops at the Stop of the run it is handed, and that run's only:
// a Stop in the process context does not end a pass run in a context of
// its own.
TEST(MutualInfoPass, ThePassStopsAtTheStopOfItsOwnRun)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b c b a c d b"});
    // Run once through the handler first, so that the types are read before the view and the
    // chosen types are used directly below.
    ASSERT_TRUE(RunPass(*h, OpenSettings(3)));
    const std::vector<TIndexTypeRec> chosen = h->ChosenTypes(1, 100, true, false);
    ASSERT_FALSE(chosen.empty());
    const TAssociationPass pass{OpenSettings(3), -1, false};
    // Either stop level in the pass's own run ends it before the first pair is handed over, even
    // the one that waits for the end of a file. The last row stops the process context instead,
    // and pairs must still come.
    const struct {
        int runLevel;
        int processLevel;
        bool counts;
    } cases[] = {
        {StopLevelGoOn, StopLevelGoOn, true},
        {StopLevelAtFileEnd, StopLevelGoOn, false},
        {StopLevelNow, StopLevelGoOn, false},
        {StopLevelGoOn, StopLevelNow, true},
    };
    for (const auto &c : cases) {
        TRunContext run;
        run.panic_mode = c.runLevel;
        ProcessRunContext().panic_mode = c.processLevel;
        int32_t pairs = 0;
        CountAssociations(h->View(), chosen, pass, [&](uint32_t, int32_t, const TPairRec &) { ++pairs; }, run);
        // Put back before the check and in every round, because the context is shared by the
        // process and a Stop left in it would reach later tests.
        ProcessRunContext().panic_mode = StopLevelGoOn;
        EXPECT_EQ(pairs > 0, c.counts) << c.runLevel << " " << c.processLevel;
    }
}

TEST(MutualInfoPass, SettingsAsText)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b"});
    // A reference, so the change to omit_numbers further down is seen by the next
    // MISettingsAsString without setting anything again.
    TMutual_info_settings32 &s = h->IndexSettings.mutual_info;
    s = OpenSettings(2);
    s.left_and_right = 1;
    s.both_ways = 1;
    s.stop_at = 2;
    s.max_working_percent = 50;
    const QStringList parts = h->MISettingsAsString().split('\t');
    ASSERT_EQ(parts.size(), 6) << h->MISettingsAsString().toStdString();
    EXPECT_TRUE(parts[0].endsWith(": computed: mutual information"));
    EXPECT_EQ(parts[1], "to left and right");
    EXPECT_EQ(parts[2], "numbers included: True");
    EXPECT_EQ(parts[3], "pairs shown both ways");
    // The line break belongs to the fifth part: the text goes on to a new line and then a tab, so
    // splitting at tabs leaves it at the end here.
    EXPECT_EQ(parts[4], "stop at: stop at sentence breaks\n");
    EXPECT_TRUE(parts[5].startsWith("excluding words with a frequency above 50")) << parts[5].toStdString();
    // The text speaks of numbers included while the setting speaks of omitting them, so the value
    // is turned round: 1 gives False.
    s.omit_numbers = 1;
    EXPECT_EQ(h->MISettingsAsString().split('\t')[2], "numbers included: False");
}

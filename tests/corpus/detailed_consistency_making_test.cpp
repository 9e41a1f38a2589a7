// The word-list document's detailed consistency list made from saved word
// lists (plain and zipped, duds, case folding, the saved result), checked
// against a recount over the lists' own text exports; and the moving-window
// run with its grammar words and the files beside the document.
#include "corpus/detailed_consistency_making.h"

#include "core/batch_procedures.h"
#include "corpus/index_handler.h"
#include "outside/generalruntime_const.h"
#include "outside/maths_routines.h"
#include "outside/my_types.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"
#include "testsupport.h"
#include "tests/corpus/index_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <map>
#include <set>

using testsupport::ScratchDir;

namespace {

// Windows language numbers, written into a saved list's settings by SavedList. The pair lets a
// test put a French list beside English ones, which the making then leaves out of its columns.
constexpr uint32_t English = 1033;
constexpr uint32_t French = 1036;

struct Word {
    QString w;
    int32_t f;
};

// Kind 0 serves both for saving plain word lists and for documents that go on to make a
// consistency list; the making itself changes ThisList. Only the read-back test starts with the
// consistency kind.
std::unique_ptr<T_WholeWordlistHolder> NewDocument(list_type kind)
{
    return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, kind, false, false, nullptr, nullptr);
}

// Saves a word list of the given words and returns its file name.
QString SavedList(const ScratchDir &dir, const QString &name, const QList<Word> &words, uint32_t lcid = English)
{
    // The list is built in memory and goes through the real save, so the making later reads
    // genuine files. Words are stored in the order given, with no sort here.
    auto doc = NewDocument(0);
    doc->TextSettings.lang_details.LCID = int32_t(lcid);
    TMVWordList &list = doc->Words();
    // Set before any entry is added, because every word below is stored in its wide form.
    list.SetUnicode(true);
    for (const Word &w : words) {
        TWordlist_entry_rec rec;
        rec.n_files = 1;
        rec.f = w.f;
        rec.w = TStoredWord::Wide(w.w);
        list.Add(CreateEntry<TWordlistEntry>(&list, true, rec));
    }
    // One text's statistics stand both as the single row and as the overall figures, matching
    // n_files = 1 in each entry. An empty word list still gets a row, with types = 0.
    one_text_stats_rec stats;
    stats.file_name = "/texts/" + name + ".txt";
    stats.types = int32_t(words.size());
    doc->StatsList().AddStats(stats);
    doc->StatsList().Overall_stats = stats;
    const QString file = dir.file(name + ".lst");
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a file name.
    EXPECT_TRUE(doc->SaveToFile(file, 0, 0));
    return file;
}

// The words and frequencies of a saved list, read from its text export.
std::map<QString, int32_t> ExportedWords(const ScratchDir &dir, const QString &file)
{
    // Reads the list back through the plain word-list path and its text export, so the frequencies
    // used for the recount owe nothing to the consistency code under test.
    auto doc = NewDocument(0);
    EXPECT_TRUE(doc->ReadWholeFromFile(file, WordlistTool));
    const QString exported = dir.file(QFileInfo(file).completeBaseName() + ".export.txt");
    EXPECT_TRUE(doc->SaveWholeListAsText(exported));
    // The first two bytes, where a UTF-16 byte order mark stands, are skipped and the rest is
    // counted in 16-bit units: an export of 16 bytes gives (16 - 2) / 2 = 7 characters.
    const QByteArray bytes = ScratchDir::read(exported);
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    std::map<QString, int32_t> words;
    for (const QString &line : text.split("\r\n", Qt::SkipEmptyParts)) {
        const QStringList parts = line.split('\t');
        // Needs a tab in each line, with the word before it and the frequency after it. A word met
        // twice would keep only its last frequency.
        words[parts[0]] = parts[1].toInt();
    }
    return words;
}

// The rows of a consistency list as "word: f1 f2 ..".
std::map<QString, std::vector<int32_t>> Rows(const TDetailedConsistencyList &dc)
{
    // Keyed by word, so comparisons do not depend on the order of the rows. Two rows with the same
    // word would fold into one here, and the size would then fall below Count().
    std::map<QString, std::vector<int32_t>> rows;
    for (int32_t i = 0; i < dc.Count(); ++i) {
        const TDetailedConsistency_rec d = dc.DetailedConsistencyData(i);
        // Only the first NTexts() frequencies are taken, so a wrong text count shows up as rows of
        // the wrong length.
        std::vector<int32_t> freqs(d.freqs.begin(), d.freqs.begin() + dc.NTexts());
        rows[d.w.ToWideString(1252)] = freqs;
    }
    return rows;
}

// Settings, current tool and batch procedures are shared by the whole process, and some tests
// below store settings of their own, so each test sets them up afresh before it makes a document.
class ConsistencyMaking : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        SetCurrentTool(WordlistTool);
        ResetBatchProcedures();
    }
    // gtest builds a new fixture object for each test, so names such as alpha.lst can be used
    // again without meeting an earlier test's file.
    ScratchDir dir;
};

// The three lists overlap in known ways: A and B share "sat" and "the", A and C share "cat", B and
// C share "dog". Together they hold 3 + 3 + 4 = 10 entries but only six different words.
const QList<Word> ListA{{"cat", 2}, {"sat", 1}, {"the", 5}};
const QList<Word> ListB{{"dog", 4}, {"sat", 2}, {"the", 3}};
const QList<Word> ListC{{"cat", 1}, {"dog", 1}, {"ran", 6}, {"up", 2}};

}  // namespace

TEST_F(ConsistencyMaking, ThreeListsGiveTextColumnsAndPairRelationsOfTheirExports)
{
    const QStringList files{SavedList(dir, "alpha", ListA), SavedList(dir, "beta", ListB),
                            SavedList(dir, "gamma", ListC)};
    auto doc = NewDocument(0);
    // The order of the files sets the order of the text columns, which the captions and the
    // recount below both rely on.
    ASSERT_TRUE(doc->MakeDetailedConsistencyList(files));
    const TDetailedConsistencyList &dc = doc->DetailedConsistencyList();
    ASSERT_EQ(dc.NTexts(), 3);
    EXPECT_EQ(doc->ThisList, ListTypeOf(TListKind::DetailedConsistency));
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(dc.GridHeadings().Caption(DCFirstTextColumn + t), (QStringList{"alpha", "beta", "gamma"})[t]);

    // The recount over the text exports; the store leaves word lists
    // case-blind, so the rows are upper-cased.
    std::vector<std::map<QString, int32_t>> exported;
    // Pushed in file order, so index t means the same list here as column t does in the
    // consistency rows.
    for (const QString &f : files)
        exported.push_back(ExportedWords(dir, f));
    std::map<QString, std::vector<int32_t>> expectedRows;
    for (size_t t = 0; t < exported.size(); ++t)
        for (const auto &[w, f] : exported[t]) {
            // resize keeps values already set and fills the others with 0, so a word missing from
            // a list counts as 0 there: "cat" ends as 2 0 1 and "dog" as 0 4 1.
            expectedRows[w.toUpper()].resize(3, 0);
            expectedRows[w.toUpper()][t] = f;
        }
    EXPECT_EQ(Rows(dc), expectedRows);

    const TDetailedConsistencyRelationsList &relations = dc.Relations();
    ASSERT_EQ(relations.Count(), 3);
    // Each pair stands once with the lower text first: three texts give 3 x 2 / 2 = 3 relations.
    const std::pair<int, int> pairs[] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto &[i, j] : pairs) {
        // Relations lie in one flat list, so the pair of text numbers and the number of texts are
        // turned into a position first.
        const TInterFileRelation &r = relations.Relation(SingleArrayPosForXYValue(i, j, 3))->dcr_data;
        // Counts shared words, not their frequencies: "the" at 5 and 3 adds just 1.
        int32_t shared = 0;
        for (const auto &[w, f] : exported[size_t(i)])
            shared += exported[size_t(j)].count(w) ? 1 : 0;
        SCOPED_TRACE(testing::Message() << i << "-" << j);
        EXPECT_EQ(r.word_type_matches, shared);
        EXPECT_EQ(r.file1_Total, int32_t(exported[size_t(i)].size()));
        EXPECT_EQ(r.file2_total, int32_t(exported[size_t(j)].size()));
        EXPECT_EQ(r.file1_name, QFileInfo(files[i]).fileName());
        EXPECT_EQ(r.file2_name, QFileInfo(files[j]).fileName());
        // Dice's coefficient over word types: alpha and beta give 2 x 2 / (3 + 3) = 0.667, while
        // each of them with gamma gives 2 x 1 / (3 + 4) = 0.286.
        const float dice = 2.0f * float(shared) / float(exported[size_t(i)].size() + exported[size_t(j)].size());
        EXPECT_FLOAT_EQ(r.relation, dice);
    }
    // The sum of the entries in the lists read, 10, and not the six rows left once equal words are
    // merged.
    EXPECT_EQ(doc->WordlistSettings.entry_count, 3 + 3 + 4);
    EXPECT_EQ(doc->TotalTextsToProcess(), 3);

    // The suggested name: folder, "consistency(3_files)" and ddMMhhmm.
    const QRegularExpression name(
        "^" + QRegularExpression::escape(QDir(dir.path()).path() + "/") + "consistency\\(3_files\\)\\d{8}$");
    // The digits come from the clock, so only their number is checked. The folder is escaped
    // because a path may hold characters with a meaning in a pattern, and the closing $ allows no
    // file extension.
    EXPECT_TRUE(name.match(doc->SuggestedFilename).hasMatch()) << doc->SuggestedFilename.toStdString();
}

TEST_F(ConsistencyMaking, SavedAsAConsistencyDocumentItReadsBackEqual)
{
    const QStringList files{SavedList(dir, "alpha", ListA), SavedList(dir, "beta", ListB),
                            SavedList(dir, "gamma", ListC)};
    auto doc = NewDocument(0);
    ASSERT_TRUE(doc->MakeDetailedConsistencyList(files));
    const QString saved = dir.file("consistency.lst");
    ASSERT_TRUE(doc->SaveToFile(saved, 0, 0));
    // The reading document is created with the consistency kind, unlike the one that made the
    // list, which began as 0 and was changed by the making.
    auto read = NewDocument(ListTypeOf(TListKind::DetailedConsistency));
    ASSERT_TRUE(read->ReadWholeFromFile(saved, WordlistTool));
    EXPECT_EQ(read->ThisList, ListTypeOf(TListKind::DetailedConsistency));
    const TDetailedConsistencyList &a = doc->DetailedConsistencyList();
    const TDetailedConsistencyList &b = read->DetailedConsistencyList();
    EXPECT_EQ(b.NTexts(), 3);
    EXPECT_EQ(Rows(b), Rows(a));
    ASSERT_EQ(b.Relations().Count(), a.Relations().Count());
    // Relations are compared position by position, so saving must keep their order as well as
    // their content.
    for (int32_t p = 0; p < a.Relations().Count(); ++p) {
        const TInterFileRelation &x = a.Relations().Relation(p)->dcr_data;
        const TInterFileRelation &y = b.Relations().Relation(p)->dcr_data;
        // Compared exactly, not with EXPECT_FLOAT_EQ: the stored value has to come back as the
        // same float, without rounding on the way.
        EXPECT_EQ(y.relation, x.relation);
        EXPECT_EQ(y.word_type_matches, x.word_type_matches);
        EXPECT_EQ(y.file1_Total, x.file1_Total);
        EXPECT_EQ(y.file2_total, x.file2_total);
        EXPECT_EQ(y.file1_name, x.file1_name);
        EXPECT_EQ(y.file2_name, x.file2_name);
    }
}

TEST_F(ConsistencyMaking, AZipOfTwoListsCountsTwoTextsLabelledByMemberNames)
{
    const QString folder = dir.file("zipped");
    QDir().mkpath(folder);
    // The lists are first saved in a separate folder and copied in with "second" before "first",
    // so the expected order cannot come from the order in which they were made.
    ScratchDir inner;
    QFile::copy(SavedList(inner, "second", ListB), folder + "/second.lst");
    QFile::copy(SavedList(inner, "first", ListA), folder + "/first.lst");
    const QString zip = dir.file("two lists.zip");
    // One for each list copied in. The results of the two copies are not looked at above, so a
    // copy that failed would show here.
    ASSERT_EQ(ZipFolderIntoArchive(zip, folder, QByteArray(), {}, {}), 2);
    auto doc = NewDocument(0);
    // A single file name goes in, yet two texts come out: columns are counted by the lists inside
    // the archive, not by the names passed.
    ASSERT_TRUE(doc->MakeDetailedConsistencyList({zip}));
    const TDetailedConsistencyList &dc = doc->DetailedConsistencyList();
    ASSERT_EQ(dc.NTexts(), 2);
    // Members are taken in the order of their short names.
    EXPECT_EQ(dc.GridHeadings().Caption(DCFirstTextColumn), "first");
    EXPECT_EQ(dc.GridHeadings().Caption(DCFirstTextColumn + 1), "second");
    ASSERT_EQ(dc.Relations().Count(), 1);
    EXPECT_EQ(dc.Relations().Relation(0)->dcr_data.file1_name, "first.lst");
    EXPECT_EQ(dc.Relations().Relation(0)->dcr_data.word_type_matches, 2);  // sat, the
}

TEST_F(ConsistencyMaking, ForeignEmptyCutAndMissingListsAreLeftOut)
{
    // English is the first list passed below, and the French one that follows it is dropped for
    // its language although its words are sound.
    const QString english = SavedList(dir, "english", ListA);
    const QString french = SavedList(dir, "french", ListB, French);
    const QString empty = SavedList(dir, "empty", {});
    QByteArray bytes = ScratchDir::read(SavedList(dir, "whole", ListC));
    // Half of a good file: it begins like a real list but ends too early, whereas foreign.lst has
    // no list header at all.
    const QString cut = dir.write("cut.lst", bytes.left(bytes.size() / 2));
    const QString foreign = dir.write("foreign.lst", QByteArray(200, 'x'));
    auto doc = NewDocument(0);
    ASSERT_TRUE(doc->MakeDetailedConsistencyList({english, french, empty, cut, foreign, dir.file("missing.lst")}));
    const TDetailedConsistencyList &dc = doc->DetailedConsistencyList();
    EXPECT_EQ(dc.NTexts(), 1);
    EXPECT_EQ(dc.GridHeadings().Caption(DCFirstTextColumn), "english");
    // These two are proper saved lists, refused for their language and for having no words, and
    // they are reported by their full file names.
    EXPECT_TRUE(dc.dudfiles.contains(french));
    EXPECT_TRUE(dc.dudfiles.contains(empty));
    EXPECT_EQ(Rows(dc).size(), 3u);
    // n texts give n(n - 1) / 2 pairs, so one text gives none, while square_n still records the
    // one text.
    EXPECT_EQ(dc.Relations().Count(), 0) << "one list read pairs with nothing";
    EXPECT_EQ(dc.Relations().square_n, 1);

    // Nothing readable at all: a failure, with no rows.
    auto none = NewDocument(0);
    EXPECT_FALSE(none->MakeDetailedConsistencyList({cut, foreign, dir.file("missing.lst")}));
    EXPECT_EQ(none->DetailedConsistencyList().Count(), 0);
    // The busy flag is global, so a making that fails must still clear it, or it would stay set
    // for whatever runs next.
    EXPECT_FALSE(Global_Busy_Dont_Show_Data);
}

TEST_F(ConsistencyMaking, RelationsPairOnlyTheListsRead)
{
    // b.lst is French: counted, but not read beside the English lists.
    const QStringList files{SavedList(dir, "a", ListA), SavedList(dir, "b", ListB, French),
                            SavedList(dir, "c", ListC)};
    auto doc = NewDocument(0);
    ASSERT_TRUE(doc->MakeDetailedConsistencyList(files));
    const TDetailedConsistencyList &dc = doc->DetailedConsistencyList();
    // The columns close up over the list left out: c.lst becomes the second text, although it was
    // the third file passed.
    ASSERT_EQ(dc.NTexts(), 2);
    const TDetailedConsistencyRelationsList &relations = dc.Relations();
    ASSERT_EQ(relations.Count(), 1);
    // Positions in the flat relations list depend on this number. Had it stayed at the three files
    // passed, the single a-c pair would be looked up in the wrong place.
    EXPECT_EQ(relations.square_n, 2);
    const TInterFileRelation &r = relations.Relation(0)->dcr_data;
    EXPECT_EQ(r.file1_name, "a.lst");
    EXPECT_EQ(r.file2_name, "c.lst");
    EXPECT_EQ(r.file1_Total, 3);
    EXPECT_EQ(r.file2_total, 4);
    EXPECT_EQ(r.word_type_matches, 1) << "cat";
    EXPECT_FLOAT_EQ(r.relation, 2.0f / 7.0f) << "2 x 1 shared / (3 + 4)";
}

TEST_F(ConsistencyMaking, CaseBlindMakingAddsTheFormsOfAWord)
{
    const QString mixed = SavedList(dir, "mixed", {{"The", 3}, {"the", 5}, {"cat", 1}});
    for (const bool caseSensitive : {false, true}) {
        // Stored before the document is created, so each pass of the loop makes its list under its
        // own setting.
        SetTokvaultValue(-1, QStringLiteral("WordlistCaseSensitive"), caseSensitive);
        auto doc = NewDocument(0);
        ASSERT_TRUE(doc->MakeDetailedConsistencyList({mixed}));
        const auto rows = Rows(doc->DetailedConsistencyList());
        if (caseSensitive) {
            EXPECT_EQ(rows.size(), 3u);
        } else {
            ASSERT_EQ(rows.size(), 2u);
            // "The" 3 and "the" 5 come from the same list, so they add up in one column to 8,
            // under the upper-cased form.
            EXPECT_EQ(rows.at("THE"), std::vector<int32_t>{8});
        }
    }
}

TEST_F(ConsistencyMaking, StoredTextCountDoesNotShiftTheColumns)
{
    TDetConsistSettings stored;
    // A text count left in the settings that disagrees with the two lists passed below; the making
    // has to count afresh.
    stored.n_texts = 7;
    SetTokvaultValue(-1, QStringLiteral("DetailedConsistencySettings"), stored.ToBytes());
    auto doc = NewDocument(0);
    ASSERT_TRUE(doc->MakeDetailedConsistencyList({SavedList(dir, "alpha", ListA), SavedList(dir, "beta", ListB)}));
    EXPECT_EQ(doc->DetailedConsistencyList().NTexts(), 2);
    // Exactly two values, 5 from alpha and 3 from beta. A count taken from the settings would give
    // longer rows or move the frequencies along.
    EXPECT_EQ(Rows(doc->DetailedConsistencyList()).at("THE"), (std::vector<int32_t>{5, 3}));
}

// ---------------------------------------------------------------------------
// The moving-window run

namespace {

void SetMovingWindowSettings(int32_t grammarWords)
{
    // Only the grammar word count varies between tests. The window size the runs use is passed
    // directly to MakeAndSaveMovingWindow.
    TMovingWindowSettingsRec rec;
    rec.window_size = 100;
    rec.grammar_words = grammarWords;
    SetTokvaultValue(-1, QStringLiteral("MovingWindowSettings"), rec.ToBytes());
}

}  // namespace

TEST_F(ConsistencyMaking, MovingWindowTakesTheListsFirstWordsAndSavesBesideTheDocument)
{
    QByteArray text;
    QStringList thirty;
    for (int i = 0; i < 30; ++i) {
        // The two letters count up like digits, "waa" to "waz" and then "wba" to "wbd", so
        // alphabetical order is the same as the order of i.
        QString w = QStringLiteral("w") + QChar(u'a' + i / 26) + QChar(u'a' + i % 26);
        thirty << w;
    }
    // 7 and 30 have no common factor, so i * 7 % 30 visits all thirty words before repeating:
    // "waa", "wah", "wao" and so on. Each is followed by a filler from "xa" to "xe" that is not in
    // the word list, giving 800 words in all.
    for (int i = 0; i < 400; ++i)
        text += thirty[(i * 7) % 30].toLatin1() + ' ' + "x" + QByteArray(1, char('a' + i % 5)) + ' ';
    auto doc = NewDocument(0);
    doc->SetIndexHandler(indexfixture::FixtureIndex(dir, {text}));
    TMVWordList &words = doc->Words();
    words.SetUnicode(true);
    // Added in reverse; shown alphabetically.
    for (int i = 29; i >= 0; --i) {
        TWordlist_entry_rec rec;
        rec.f = 1;
        rec.w = TStoredWord::Wide(thirty[i]);
        words.Add(CreateEntry<TWordlistEntry>(&words, true, rec));
    }
    // The grammar words are taken from the top of the list as it stands, so without this sort they
    // would not match the order of thirty.
    words.DoAlphabeticalAscendingSort();
    // Asks for 50 where the list has 30, so all thirty are expected and no more.
    SetMovingWindowSettings(50);

    // Not saved yet: nothing is written.
    TMovingWindowFNamesRec names = doc->MakeAndSaveMovingWindow(100, 2);
    // The grammar words reach the index even when there is no saved name and so no file is
    // written.
    EXPECT_EQ(doc->IndexHandler()->TypeIndexTree->GrammarWordList, thirty);
    EXPECT_TRUE(names.TXTFName.isEmpty());
    EXPECT_TRUE(names.PlotFName.isEmpty());

    // Setting the name is enough, and doc.lst itself is never written: both output names are built
    // from its folder and base name.
    doc->SavedFilename = dir.file("doc.lst");
    names = doc->MakeAndSaveMovingWindow(100, 2);
    EXPECT_EQ(names.TXTFName, dir.file("doc_moving_window.txt"));
    EXPECT_EQ(names.PlotFName, dir.file("doc_moving_window.plotdata"));
    EXPECT_TRUE(QFile::exists(names.TXTFName));
    EXPECT_TRUE(QFile::exists(names.PlotFName));

    // A bad size gives no windows and no files.
    QFile::remove(names.TXTFName);
    // Both files from the good run must go first, or the checks in the loop would find them and
    // fail.
    QFile::remove(names.PlotFName);
    // A window of no words, no runs at all, and a window of 1000 words over a text of only 800.
    for (const auto &[size, runs] : {std::pair{0, 2}, std::pair{100, 0}, std::pair{1000, 1}}) {
        names = doc->MakeAndSaveMovingWindow(size, runs);
        EXPECT_TRUE(names.TXTFName.isEmpty()) << size << " " << runs;
        EXPECT_FALSE(QFile::exists(dir.file("doc_moving_window.txt")));
    }
    // No index handler: nothing at all.
    auto bare = NewDocument(0);
    // The name is set here so that the empty result can only come from the lack of an index
    // handler.
    bare->SavedFilename = dir.file("bare.lst");
    EXPECT_TRUE(bare->MakeAndSaveMovingWindow(100, 2).PlotFName.isEmpty());
}

TEST_F(ConsistencyMaking, FewerWordsThanTheSettingAskMakeFewerGrammarWords)
{
    auto doc = NewDocument(0);
    doc->SetIndexHandler(indexfixture::FixtureIndex(dir, {"a b c d e f g h"}));
    TMVWordList &words = doc->Words();
    words.SetUnicode(true);
    // Added out of order and then sorted to a, c, h, so a setting of 2 must give "a" and "c", not
    // the first two added.
    for (const char *w : {"h", "c", "a"}) {
        TWordlist_entry_rec rec;
        rec.f = 1;
        rec.w = TStoredWord::Wide(QString::fromLatin1(w));
        words.Add(CreateEntry<TWordlistEntry>(&words, true, rec));
    }
    words.DoAlphabeticalAscendingSort();
    for (const auto &[setting, expected] :
         {std::pair{2, QStringList{"a", "c"}}, std::pair{0, QStringList{}}, std::pair{-3, QStringList{}}}) {
        // The same document serves all three settings, so each run must replace the grammar words
        // of the one before: after "a", "c" the setting 0 has to leave an empty list. A negative
        // setting counts as 0.
        SetMovingWindowSettings(setting);
        doc->MakeAndSaveMovingWindow(3, 1);
        EXPECT_EQ(doc->IndexHandler()->TypeIndexTree->GrammarWordList, expected) << setting;
    }
}

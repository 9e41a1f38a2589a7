/*
 * Builds key-words documents in memory, then saves, reads back, merges, zips, summarises and
 * exports them, comparing the results with expected bytes, lists or text. The Add helpers fill
 * single lists, and KeyWordDocument and DatabaseDocument combine them into the two kinds of
 * document that the tests start from. The fixture's SavedFile turns a document into bytes and
 * ReadFile turns bytes into a document, so a test can cut or patch the bytes in between.
 * SetAllDefaults runs before and after each test to keep changed settings from reaching the next
 * one.
 */
#include "corpus/keywords_document.h"

#include "core/chosenfilesbase_private.h"
#include "core/mv_stats_list.h"
#include "outside/generalruntime_const.h"
#include "outside/maths_routines.h"
#include "outside/sysutils_format.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/tokvault.h"
#include "tests/corpus/kw_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QFile>

#include <unzip.h>
#include <zip.h>

#include <memory>
#include <vector>

using namespace kwtest;
using testsupport::ScratchDir;

namespace {

// Sizes of the fixed parts of a saved file, in file order. The header takes bytes 0 to 56, the
// extra block starts at 57, the settings at 541, the colours at 3205 and the notes at 3397. The
// notes vary in length, so the place of the text settings has to be worked out from them.
constexpr int HeaderBytes = 57;
constexpr int ExtraBytes = 484;
constexpr int SettingsBytes = 2664;
constexpr int ColourBytes = 192;
constexpr int TextSettingsBytes = 3028;

// The entry is made in the list's own character mode, where the other helpers pass true. The
// key-word list is the one whose mode the caller could have changed.
void AddKeyWord(TKeyWordList &list, const QString &word, int32_t freq, float keyness = 5.0f)
{
    TKeyword_entry_rec rec;
    rec.kw_word = word;
    rec.kw_freq = freq;
    rec.kw_keyness = keyness;
    list.Add(CreateEntry<TKeyWordEntry>(&list, list.OperatingInUnicode(), rec));
}

void AddStatsRow(TMVStatsList &stats, const QString &name, int32_t types)
{
    one_text_stats_rec row;
    row.file_name = name;
    row.types = types;
    stats.AddStats(row);
}

// The text length 1234 and the 8 divisions are given twice, to the record and to its position
// list, and have to agree. The hits are not derived from the positions, so the caller keeps them
// equal, as with 2 hits for {10, 400}.
void AddPlot(TKWPlotList &plots, const QString &word, int32_t hits, std::vector<int32_t> positions)
{
    TKWPlot_entry_rec d;
    d.w = word;
    d.hits = hits;
    d.words_in_file = 1234;
    d.divisions = 8;
    d.plot_positions = std::make_shared<TGeneralPlotDataList>(1234, 8);
    for (int32_t p : positions)
        d.plot_positions->Add({p, QString()});
    plots.Add(CreateEntry<TKWPlotEntry>(&plots, true, d, false));
}

// The numbers in "to" are places in the plot list counted from 0, so {1} links to the second plot.
// The strengths run parallel to them, one for each link.
void AddLink(TKWLinkList &links, const QString &word, int32_t hits, QList<int32_t> to, QList<int32_t> strengths)
{
    TKWLink_entry_rec d;
    d.w = word;
    d.hits = hits;
    d.integer_links = std::move(to);
    d.integer_strengths = std::move(strengths);
    links.Add(CreateEntry<TKWLinkEntry>(&links, true, d));
}

void AddCluster(TKWClusterList &clusters, const QString &cluster, int32_t freq)
{
    clusters.Add(CreateEntry<TKWLinkClusterEntry>(&clusters, true, TKWLinkClusterRec{cluster, freq}));
}

// The texts are numbers of statistics rows counted from 1. Every text gets a frequency of 2, so
// {1, 2} gives two files and an overall frequency of 4. The word is appended without a search, so
// a repeated word would get a second base-word number.
void AddDBRow(TKWDBList &db, const QString &word, QList<int32_t> texts)
{
    db.BaseWords << word;
    TKWDB_entry_rec rec;
    // The word has to be in BaseWords by now, since its number is the last index there: 0 for the
    // first word added, 1 for the second.
    rec.base_word_entry_number = int32_t(db.BaseWords.size()) - 1;
    rec.n_files = int32_t(texts.size());
    rec.KWDB_file_numbers = texts;
    rec.frequency_nums = QList<int32_t>(texts.size(), 2);
    rec.overall_freq = 2 * rec.n_files;
    rec.related_clusters = std::make_shared<TMySaveStringList>();
    db.Add(CreateEntry<TKWDBEntry>(&db, true, rec));
}

// A key-word document of one text with every list filled.
std::unique_ptr<T_WholeKeywordsHolder> KeyWordDocument(const QString &text = QStringLiteral("/texts/a.txt"),
                                                       const QString &first = QStringLiteral("CAT"),
                                                       const QString &second = QStringLiteral("DOG"))
{
    auto doc = std::make_unique<T_WholeKeywordsHolder>(KeyWordsDocumentKind);
    TKeyWordList &kws = *doc->KWs();
    AddKeyWord(kws, first, 12);
    AddKeyWord(kws, second, 1234);
    AddStatsRow(kws.KWStats(), text, 2);
    AddPlot(doc->KWPlots(), first, 2, {10, 400});
    AddPlot(doc->KWPlots(), second, 1, {77});
    doc->KWPlots().words_in_file = 1234;
    AddLink(doc->KWLinks(), first, 2, {1}, {1});
    AddCluster(doc->ClusterList(), first + QStringLiteral(" [..] ") + second, 1);
    // Neither value comes back from a saved file as set here: the maximum 0 returns as 1 and
    // version 3 as 7. That lets the tests tell what the save and read put in from what the
    // document held.
    kws.Settings.max_wanted = 0;
    kws.Settings.kws_version = 3;
    // Marks in two reserved areas show that bytes without a named field survive a save and a read.
    // They land at offsets 1084 and 1604 + 15 = 1619 of the settings block.
    kws.Settings.reserved_1084[0] = 0xAB;
    kws.Settings.reserved_1604[15] = 0xCD;
    kws.Settings.percent_found = 70;
    T_WholeKeywordsHolder::SetSettingsName(kws.Settings.reference_corpus_name, QStringLiteral("bnc.lst"));
    doc->MainNotes() << QStringLiteral("note one");
    return doc;
}

std::unique_ptr<T_WholeKeywordsHolder> DatabaseDocument()
{
    auto doc = std::make_unique<T_WholeKeywordsHolder>(KeyWordsDatabaseDocumentKind);
    TMVStatsList &stats = doc->KWs()->KWStats();
    AddStatsRow(stats, "/texts/a.txt", 2);
    AddStatsRow(stats, "/texts/b.txt", 2);
    AddDBRow(doc->KWDBList(), "CAT", {1, 2});
    AddDBRow(doc->KWDBList(), "DOG", {2});
    doc->KWDBList().fSettings.n_texts_in_database = 2;
    return doc;
}

QStringList KeyWords(const TKeyWordList &list) { return list.KWSAsStringList(); }

class KeyWordsDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { SetAllDefaults(); }
    void TearDown() override { SetAllDefaults(); }

    // The bytes are read from SavedFilename, the name the document recorded, and not from the path
    // passed in. The values 11 and 22 end up in the header, so the tests that build an expected
    // header have to use the same two. A failed save is reported but does not stop the test.
    QByteArray SavedFile(T_WholeKeywordsHolder &doc, const QString &name = QStringLiteral("doc"))
    {
        const QString path = dir.file(name + QStringLiteral(".kws"));
        EXPECT_TRUE(doc.SaveToFile(path, 11, 22));
        return ScratchDir::read(doc.SavedFilename);
    }
    // The result is returned and not checked here, because some tests expect the read to fail.
    bool ReadFile(T_WholeKeywordsHolder &doc, const QByteArray &bytes)
    {
        const QString path = dir.write(QStringLiteral("read.kws"), bytes);
        return doc.ReadWholeFromFile(path, current_tool_var);
    }

    // GoogleTest makes a new fixture object for every test, so fixed names such as doc.kws and
    // read.kws do not clash between tests.
    ScratchDir dir;
};

}  // namespace

// Walks through the file with "at", which moves on by the size of each part checked. A part that
// changes its length therefore also makes the checks after it fail, so the first failure is the
// one to look at.
TEST_F(KeyWordsDocumentTest, KeyWordFileLayoutPartByPart)
{
    auto doc = KeyWordDocument();
    const QByteArray file = SavedFile(*doc);

    // The header: this tool, 57, the caller's two values, the list kind.
    const TCheckSignature header = MakeCheckSignature(current_tool_var, KeyWordsDocumentKind, 11, 22);
    QByteArray expectedHeader = Bytes([&](QIODevice &d) {
        TBinaryWriter w(d);
        return header.SaveTo(w);
    });
    // A saved file holds 9 in the last of the 57 header bytes, so the byte that SaveTo wrote there
    // is replaced before the comparison.
    expectedHeader[56] = 9;
    EXPECT_EQ(file.left(HeaderBytes).toHex(), expectedHeader.toHex());
    // The list's signature text is stored as one length byte followed by its characters without a
    // terminator, which is why one more byte than strlen is taken.
    EXPECT_EQ(file.mid(16, 1 + int(std::strlen(list_signature32[1]))),
              QByteArray(1, char(std::strlen(list_signature32[1]))) + list_signature32[1]);

    int at = HeaderBytes;
    EXPECT_GE(file.mid(at, 4), TBytes().i32(LeastMorvelinHolderVersion).bytes);
    EXPECT_EQ(file.mid(at + 56, 4).toHex(), TBytes().i32(2).bytes.toHex());  // key words
    at += ExtraBytes;

    // The offsets below count from the start of the settings block, not of the file. Moving a
    // field in the settings record breaks them even when the block keeps its size.
    const QByteArray settings = file.mid(at, SettingsBytes);
    EXPECT_EQ(settings.mid(1048, 4).toHex(), QByteArray("ffffffff"));
    // The document was given version 3, so the 7 here is put in by the save.
    EXPECT_EQ(settings.mid(1592, 4).toHex(), TBytes().i32(7).bytes.toHex());
    EXPECT_EQ(settings.at(2), 1);
    EXPECT_EQ(uint8_t(settings.at(1084)), 0xAB);
    EXPECT_EQ(uint8_t(settings.at(1619)), 0xCD);
    // The corpus name is stored in two-byte units, so the seven characters of bnc.lst fill 14
    // bytes.
    EXPECT_EQ(settings.mid(2142, 14), TBytes().u16('b').u16('n').u16('c').u16('.').u16('l').u16('s').u16('t').bytes);
    at += SettingsBytes;

    // The expected bytes come from the document's own writer. This proves where the colours stand
    // in the file, not what they hold.
    EXPECT_EQ(file.mid(at, ColourBytes).toHex(),
              Bytes([&](QIODevice &d) { return doc->SavedColours(d); }).toHex());
    at += ColourBytes;
    // The notes are a four-byte number followed by the stored strings. Without notes just those
    // four bytes remain, which the database test counts on.
    const QByteArray notes = TBytes().i32(-1).str(QStringLiteral("note one")).bytes;
    EXPECT_EQ(file.mid(at, notes.size()).toHex(), notes.toHex());
    at += notes.size();
    EXPECT_EQ(file.mid(at, TextSettingsBytes).toHex(),
              Bytes([&](QIODevice &d) { return doc->SavedTextSettings(d); }).toHex());
    at += TextSettingsBytes;

    // The order is part of the format: key words, clusters, plots, links. The && stops at the
    // first list that fails to save, and the length of the expected bytes tells where this part
    // ends.
    const QByteArray lists = Bytes([&](QIODevice &d) {
        return doc->KWs()->SaveToStream(d) && doc->ClusterList().SaveToStream(d) && doc->KWPlots().SaveToStream(d)
               && doc->KWLinks().SaveToStream(d);
    });
    EXPECT_EQ(file.mid(at, lists.size()).toHex(), lists.toHex());
    at += lists.size();
    // Comparing everything up to the end also proves that nothing follows the plot length, the
    // last four bytes of a key-word file.
    EXPECT_EQ(file.mid(at).toHex(), TBytes().i32(1234).bytes.toHex());

    // The save leaves the document's own maximum as it was.
    EXPECT_EQ(doc->KWSettings().max_wanted, 0);
}

TEST_F(KeyWordsDocumentTest, KeyWordFileReadsBackTheSameListsAndSettings)
{
    auto doc = KeyWordDocument();
    // Both flags are cleared so that the 1 found after reading cannot have come from the document
    // as it was built.
    doc->KWs()->Settings.plots_done = 0;
    doc->KWs()->Settings.links_done = 0;
    const QByteArray file = SavedFile(*doc);

    // Made as the other kind on purpose: the read has to take the kind from the file and not keep
    // the one given here.
    T_WholeKeywordsHolder back(KeyWordsDatabaseDocumentKind);
    ASSERT_TRUE(ReadFile(back, file));
    EXPECT_EQ(back.ThisList, KeyWordsDocumentKind);
    EXPECT_EQ(KeyWords(*back.KWs()), (QStringList{"CAT", "DOG"}));
    EXPECT_EQ(back.KWs()->KeyWordEntry(1)->data.kw_freq, 1234);
    EXPECT_EQ(back.KWs()->KWStats().Count(), 1);
    ASSERT_EQ(back.KWPlots().Count(), 2);
    EXPECT_EQ(back.KWPlots().PlotWord(1), QStringLiteral("DOG"));
    EXPECT_EQ(back.KWPlots().PlotEntry(0)->data.plot_positions->Count(), 2);
    EXPECT_EQ(back.KWPlots().words_in_file, 1234);
    ASSERT_EQ(back.KWLinks().Count(), 1);
    EXPECT_EQ(back.KWLinks().LinkEntry(0)->data.integer_links, (QList<int32_t>{1}));
    ASSERT_EQ(back.ClusterList().Count(), 1);
    EXPECT_EQ(back.ClusterList().ClusterData(0).cluster, QStringLiteral("CAT [..] DOG"));
    EXPECT_EQ(back.MainNotes(), QStringList{"note one"});

    const MV_keywords_settings_type32 s = back.KWSettings();
    EXPECT_EQ(s.max_wanted, 1);
    EXPECT_EQ(s.kws_version, 7);
    EXPECT_EQ(s.reserved_1084[0], 0xAB);
    EXPECT_EQ(s.reserved_1604[15], 0xCD);
    EXPECT_EQ(s.percent_found, 70);
    EXPECT_EQ(WideText(s.reference_corpus_name), QStringLiteral("bnc.lst"));
    EXPECT_EQ(s.plots_done, 1);
    EXPECT_EQ(s.links_done, 1);
    EXPECT_TRUE(back.GetModifiedLists().none());
}

TEST_F(KeyWordsDocumentTest, DatabaseFileHoldsOnlyTheDatabase)
{
    auto doc = DatabaseDocument();
    const QByteArray file = SavedFile(*doc);
    EXPECT_EQ(file.mid(HeaderBytes + 56, 4).toHex(), TBytes().i32(2).bytes.toHex());
    // The 4 is the notes part of a document without notes. The database then starts at 57 + 484 +
    // 2664 + 192 + 4 + 3028 = 6429.
    const int fixedEnd = HeaderBytes + ExtraBytes + SettingsBytes + ColourBytes + 4 + TextSettingsBytes;
    const QByteArray db = Bytes([&](QIODevice &d) { return doc->KWDBList().SaveToStream(d); });
    // The database list runs to the end of the file, so this kind has no plot length after it.
    EXPECT_EQ(file.mid(fixedEnd).toHex(), db.toHex());

    // Reading into a filled key-word document shows that the read also empties the lists the file
    // does not hold. An empty target would pass even if old entries were kept.
    auto back = KeyWordDocument();
    ASSERT_TRUE(ReadFile(*back, file));
    EXPECT_EQ(back->ThisList, KeyWordsDatabaseDocumentKind);
    ASSERT_EQ(back->KWDBList().Count(), 2);
    EXPECT_EQ(back->KWDBList().DBEntry(0)->Word(), QStringLiteral("CAT"));
    EXPECT_EQ(back->KWDBList().KWDBData(0).KWDB_file_numbers, (QList<int32_t>{1, 2}));
    // The database uses the statistics rows of the key-word list, so two rows come back there
    // although that list has no entries.
    EXPECT_EQ(back->KWs()->KWStats().Count(), 2);
    EXPECT_EQ(back->KWs()->Count(), 0);
    EXPECT_EQ(back->KWPlots().Count(), 0);
    EXPECT_EQ(back->KWLinks().Count(), 0);
    EXPECT_EQ(back->ClusterList().Count(), 0);
}

TEST_F(KeyWordsDocumentTest, FilesOfAnotherKindOrCutShortReadAsFalse)
{
    auto doc = KeyWordDocument();
    const QByteArray file = SavedFile(*doc);

    // Just the header is exchanged for that of a word list and the body stays whole, so a refusal
    // can only come from the header.
    QByteArray wordList = file;
    const TCheckSignature other = MakeCheckSignature(current_tool_var, ListTypeOf(TListKind::WordList), 11, 22);
    QByteArray otherHeader = Bytes([&](QIODevice &d) {
        TBinaryWriter w(d);
        return other.SaveTo(w);
    });
    otherHeader[56] = 9;
    wordList.replace(0, HeaderBytes, otherHeader);
    {
        T_WholeKeywordsHolder back;
        EXPECT_FALSE(ReadFile(back, wordList));
    }

    const int fixedEnd = HeaderBytes + ExtraBytes + SettingsBytes + ColourBytes
                         + int(TBytes().i32(-1).str(QStringLiteral("note one")).bytes.size()) + TextSettingsBytes;
    // The cuts fall in the header, the extra block, the settings, the last byte of the text
    // settings, the start of the lists and nearer the end. The last one leaves two of the four
    // bytes of the plot length, which fails, while a file without any of the four is accepted
    // below.
    for (qsizetype cut : {qsizetype(30), qsizetype(HeaderBytes + 100), qsizetype(HeaderBytes + ExtraBytes + 1000),
                          qsizetype(fixedEnd - 1), qsizetype(fixedEnd + 20), file.size() - 40, file.size() - 2}) {
        auto back = KeyWordDocument();
        EXPECT_FALSE(ReadFile(*back, file.left(cut))) << cut;
        // A file without a whole header leaves the document untouched; a
        // body read that fails leaves nothing half read.
        const int32_t left = cut < HeaderBytes ? 2 : 0;
        EXPECT_EQ(back->KWs()->Count(), left) << cut;
        EXPECT_EQ(back->KWPlots().Count(), left) << cut;
    }
    // A file that ends just before the plot length reads, with length 0.
    T_WholeKeywordsHolder back;
    ASSERT_TRUE(ReadFile(back, file.left(file.size() - 4)));
    EXPECT_EQ(back.KWPlots().words_in_file, 0);
    EXPECT_EQ(back.KWs()->Count(), 2);
}

// The limit itself is not marked: 49 gets the mark and 50 does not. A percentage of 0 counts as
// low and is marked too, not passed over as unset.
TEST_F(KeyWordsDocumentTest, PercentFoundBelowFiftyIsMarkedInTheSummary)
{
    struct Case {
        int32_t percent;
        bool marked;
    };
    for (const Case &c : {Case{49, true}, Case{50, false}, Case{0, true}, Case{100, false}}) {
        auto doc = KeyWordDocument();
        doc->KWs()->Settings.percent_found = c.percent;
        QStringList notes;
        doc->SettingsSummary(notes);
        const QString expected = Format(QString(_MVPercentWordsFoundInRefCorpus), {double(c.percent)});
        // The mark stands at the end of the same line, so the line is found by its start, a tab
        // and the formatted percentage, and not by its whole text.
        const auto line = std::find_if(notes.begin(), notes.end(),
                                       [&](const QString &l) { return l.startsWith(QLatin1Char('\t') + expected); });
        ASSERT_NE(line, notes.end()) << c.percent;
        EXPECT_EQ(line->endsWith(QStringLiteral("***!")), c.marked) << c.percent;
    }
    auto several = KeyWordDocument();
    several->KWs()->Settings.several_texts = 1;
    QStringList notes;
    several->SettingsSummary(notes);
    EXPECT_FALSE(notes.join('\n').contains(QStringLiteral("***!")));
}

// The file may hold another maximum than the document, as 0 is read back as 1. A save that left
// such a value behind in the document would change the second summary.
TEST_F(KeyWordsDocumentTest, SummaryShowsTheSameMaximumBeforeAndAfterASave)
{
    auto doc = KeyWordDocument();
    doc->KWs()->Settings.max_wanted = 500;
    QStringList before;
    doc->SettingsSummary(before);
    SavedFile(*doc);
    QStringList after;
    doc->SettingsSummary(after);
    EXPECT_EQ(before, after);
    EXPECT_TRUE(after.contains(QLatin1Char('\t') + Format(QString(_MVMaxWantedIs), {500.0})));
}

TEST_F(KeyWordsDocumentTest, ModifiedListsLeaveOutThePlots)
{
    auto doc = KeyWordDocument();
    // Filling the lists may have marked them as modified, so the marks are cleared before single
    // ones are set.
    doc->SetAllListsModified(false);
    doc->KWPlots().SetModified(true);
    EXPECT_TRUE(doc->GetModifiedLists().none());
    doc->ClusterList().SetModified(true);
    doc->KWDBList().SetModified(true);
    const list_type_set modified = doc->GetModifiedLists();
    EXPECT_TRUE(modified.test(ListTypeOf(TListKind::KeyWordClusters)));
    EXPECT_TRUE(modified.test(ListTypeOf(TListKind::KeyWordsDatabase)));
    // The plots are still marked from above, so a count of exactly two proves that they are left
    // out of the set.
    EXPECT_EQ(modified.count(), 2u);
}

TEST_F(KeyWordsDocumentTest, TextExportIsUtf16WordTabFrequency)
{
    auto doc = KeyWordDocument();
    const QString name = dir.file("kws.txt");
    ASSERT_TRUE(doc->SaveWholeListAsText(name));
    // The bytes FF FE are the UTF-16 mark for low byte first, and each character follows as one
    // two-byte unit.
    QByteArray expected("\xFF\xFE", 2);
    // The number goes through IntToDecStr, so the expected text follows whatever form that routine
    // gives to 1234.
    const QString text = QStringLiteral("CAT\t12\r\nDOG\t") + IntToDecStr(1234) + QStringLiteral("\r\n");
    for (QChar c : text)
        expected += TBytes().u16(c.unicode()).bytes;
    EXPECT_EQ(ScratchDir::read(name).toHex(), expected.toHex());

    // An empty list still makes a valid file, holding nothing but the two-byte mark.
    T_WholeKeywordsHolder empty;
    ASSERT_TRUE(empty.SaveWholeListAsText(dir.file("empty.txt")));
    EXPECT_EQ(ScratchDir::read(dir.file("empty.txt")), QByteArray("\xFF\xFE", 2));

    // Two ways in which the file cannot be opened: its directory does not exist, or a directory
    // already has its name. Both have to come back as false.
    EXPECT_FALSE(doc->SaveWholeListAsText(dir.file("missing/kws.txt")));
    QDir(dir.path()).mkdir("taken");
    EXPECT_FALSE(doc->SaveWholeListAsText(dir.file("taken")));
}

// Numbers that point into a list have to move when the lists are joined. With one text and two
// plots already in the first document, the other's text 1 becomes 2 and its plot index 1 becomes
// 3.
TEST_F(KeyWordsDocumentTest, MergedDocumentsHoldBothDocumentsLists)
{
    auto doc = KeyWordDocument("/texts/a.txt", "CAT", "DOG");
    auto other = KeyWordDocument("/texts/b.txt", "FOX", "EMU");
    AddDBRow(doc->KWDBList(), "CAT", {1});
    doc->KWDBList().fSettings.n_texts_in_database = 1;
    AddDBRow(other->KWDBList(), "CAT", {1});
    AddDBRow(other->KWDBList(), "EMU", {1});
    other->KWDBList().fSettings.n_texts_in_database = 1;
    other->KWDBList().fSettings.associate_procedure = mip_MI3;

    // A plot list in another order is taken as it stands.
    other->KWPlots().SetSort(by_hits);
    other->KWPlots().SetSortLevelAscends(0, true);
    ASSERT_TRUE(doc->MergeWith(*other, "other.kws"));
    EXPECT_EQ(doc->KWs()->Count(), 4);
    EXPECT_EQ(doc->KWs()->KWStats().Count(), 2);
    EXPECT_EQ(doc->KWPlots().Count(), 4);
    ASSERT_EQ(doc->KWLinks().Count(), 2);
    // The other's link names its own second plot, now the fourth.
    EXPECT_EQ(doc->KWLinks().LinkedWords(doc->KWLinks().LinkEntry(1)->data), QStringLiteral("EMU"));
    EXPECT_EQ(doc->KWPlots().PlotWord(2), QStringLiteral("FOX"));
    EXPECT_EQ(doc->ClusterList().Count(), 2);
    // CAT occurs in both databases and becomes one row with the texts of both, while EMU adds a
    // row. Three rows go in and two come out.
    ASSERT_EQ(doc->KWDBList().Count(), 2);
    EXPECT_EQ(doc->KWDBList().DBEntry(0)->Word(), QStringLiteral("CAT"));
    EXPECT_EQ(doc->KWDBList().KWDBData(0).KWDB_file_numbers, (QList<int32_t>{1, 2}));
    EXPECT_EQ(doc->KWDBList().KWDBData(1).KWDB_file_numbers, (QList<int32_t>{2}));
    // Associates are recomputed: CAT and EMU share text 2.
    ASSERT_EQ(doc->KWDBList().DBEntry(1)->AssociateCount(), 1);
    EXPECT_EQ(doc->KWDBList().BaseWord(doc->KWDBList().DBEntry(1)->Associate(0).parent_base_word_entry_number),
              QStringLiteral("CAT"));
    EXPECT_TRUE(doc->MainNotes().join('\n').contains(QStringLiteral("other.kws")));
}

// Both databases name the same two files, and the merge does not fold equal names together: it
// keeps four rows. The other's numbers move up by two, so CAT gets {1, 2} and {3, 4}, and DOG gets
// {2} and {4}.
TEST_F(KeyWordsDocumentTest, MergedDatabasesOfTheSameTextsStillReadBack)
{
    auto doc = DatabaseDocument();
    auto other = DatabaseDocument();
    ASSERT_TRUE(doc->MergeWith(*other, "other.kdb"));
    EXPECT_EQ(doc->KWs()->KWStats().Count(), 4);
    EXPECT_EQ(doc->KWDBList().fSettings.n_texts_in_database, 4);
    ASSERT_EQ(doc->KWDBList().Count(), 2);
    EXPECT_EQ(doc->KWDBList().KWDBData(0).KWDB_file_numbers, (QList<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(doc->KWDBList().KWDBData(1).KWDB_file_numbers, (QList<int32_t>{2, 4}));

    // The merged database has repeated file names in its statistics, and a read must neither
    // refuse nor join them.
    const QByteArray file = SavedFile(*doc, "merged");
    T_WholeKeywordsHolder back(KeyWordsDatabaseDocumentKind);
    ASSERT_TRUE(ReadFile(back, file));
    EXPECT_EQ(back.KWDBList().Count(), 2);
    EXPECT_EQ(back.KWs()->KWStats().Count(), 4);
}

TEST_F(KeyWordsDocumentTest, ZipEntryIsTheDocumentOfItsOwnKind)
{
    for (const bool database : {false, true}) {
        auto doc = database ? DatabaseDocument() : KeyWordDocument();
        // The save has to come before AddToZipFile. The entry is compared with this file, header
        // included, and AddToZipFile is not given the caller's values 11 and 22, so it takes them
        // from the document.
        const QByteArray file = SavedFile(*doc, database ? "db" : "kw");
        const TCheckSignature before = doc->Check;
        const list_type kind = doc->ThisList;

        const QString zipName = dir.file(database ? "db.zip" : "kw.zip");
        zipFile zf = zipOpen64(QFile::encodeName(zipName).constData(), APPEND_STATUS_CREATE);
        ASSERT_NE(zf, nullptr);
        ASSERT_TRUE(doc->AddToZipFile(zf, "entry.kws"));
        ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
        // Adding to an archive must leave the document's kind and signature as they were, so that
        // it can still be saved normally.
        EXPECT_EQ(doc->ThisList, kind);
        EXPECT_EQ(doc->Check.signature, before.signature);

        unzFile uf = unzOpen64(QFile::encodeName(zipName).constData());
        ASSERT_NE(uf, nullptr);
        ASSERT_EQ(unzLocateFile(uf, "entry.kws", 0), UNZ_OK);
        unz_file_info64 info{};
        ASSERT_EQ(unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
        // The low byte of the external attributes holds the MS-DOS ones, where 0x20 is the archive
        // bit.
        EXPECT_EQ(info.external_fa & 0xFF, 0x20u);
        const QDate today = QDate::currentDate();
        EXPECT_EQ(int(info.tmu_date.tm_year), today.year());
        // The months in tmu_date count from 0, those of QDate from 1.
        EXPECT_EQ(int(info.tmu_date.tm_mon), today.month() - 1);
        EXPECT_EQ(int(info.tmu_date.tm_mday), today.day());
        ASSERT_EQ(unzOpenCurrentFile(uf), UNZ_OK);
        // The buffer has the full unpacked size, so one read call should return the whole entry.
        QByteArray stored(qsizetype(info.uncompressed_size), '\0');
        EXPECT_EQ(unzReadCurrentFile(uf, stored.data(), unsigned(stored.size())), int(stored.size()));
        unzCloseCurrentFile(uf);
        unzClose(uf);
        EXPECT_EQ(stored.toHex(), file.toHex()) << database;

        T_WholeKeywordsHolder back;
        ASSERT_TRUE(ReadFile(back, stored));
        EXPECT_EQ(back.ThisList, kind);

        // What zipinfo, where it is installed, tells of the entry.
        const QString zipinfo = QStandardPaths::findExecutable(QStringLiteral("zipinfo"));
        // This leaves the rest of the loop body out, so checks that do not need zipinfo have to
        // stand above it.
        if (zipinfo.isEmpty())
            continue;
        QProcess run;
        run.start(zipinfo, {QStringLiteral("-v"), zipName});
        ASSERT_TRUE(run.waitForFinished(30000));
        const QString report = QString::fromLocal8Bit(run.readAllStandardOutput());
        EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("MS-DOS file attributes \\(20 hex\\):\\s+arc"))))
            << database;
        // The C locale gives English month names whatever the user's locale is.
        EXPECT_TRUE(report.contains(QLocale::c().toString(today, QStringLiteral("yyyy MMM d")))) << database;
    }
}

TEST_F(KeyWordsDocumentTest, HandingTheKeyWordListAwayLeavesNothingDangling)
{
    auto doc = KeyWordDocument();
    // The test takes ownership here, and SetKWsToNil has to follow at once. Until then the
    // document still points to the same list, and both would claim it.
    std::unique_ptr<TKeyWordList> taken(doc->KWs());
    doc->SetKWsToNil();
    EXPECT_EQ(doc->KWs(), nullptr);
    // The database normally refers to the statistics inside the key-word list, so it has to be
    // given other ones before that list is freed.
    EXPECT_NE(&doc->KWDBList().StatsFileList(), &taken->KWStats());
    EXPECT_EQ(taken->Count(), 2);
    for (int i = 0; i < doc->MVBaseLists().Count(); ++i)
        EXPECT_NE(doc->MVBaseLists().Items(i), taken.get());
    // The list is freed before the summary is asked for, so that a pointer left in the document
    // would be used after its target is gone.
    taken.reset();
    QStringList notes;
    doc->SettingsSummary(notes);

    // The test does not delete this list, as SetKWsToThis hands it to the document. The database
    // must then refer to the new list's statistics.
    auto replacement = new TKeyWordList(&EntryClassOf<TKeyWordEntry>, doc.get(), 0);
    doc->SetKWsToThis(replacement);
    EXPECT_EQ(doc->KWs(), replacement);
    EXPECT_EQ(&doc->KWDBList().StatsFileList(), &replacement->KWStats());
}

// The field has 261 units, so 260 characters fit before the terminator at index 260 and a name of
// 300 is cut to that.
TEST_F(KeyWordsDocumentTest, LongNamesAreCutWithATerminator)
{
    std::array<char16_t, 261> field{};
    T_WholeKeywordsHolder::SetSettingsName(field, QString(300, QLatin1Char('x')));
    EXPECT_EQ(WideText(field).size(), 260);
    EXPECT_EQ(field[260], 0);
    // With no terminator at all, reading has to stop at the end of the array, which gives all 261
    // characters.
    field.fill(u'y');
    EXPECT_EQ(WideText(field).size(), 261);
}

// The key-word database made from saved key-word files, alone and in zip
// archives.

#include "corpus/kwdb_from_files.h"

#include "core/batch_procedures.h"
#include "core/mv_stats_list.h"
#include "core/text_memory_stream.h"
#include "tests/corpus/kw_computation_fixture.h"
#include "outside/locale_utilities.h"
#include "outside/mykpsmall.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/notifier.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"
#include "outside/tokvault_file.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <zip.h>

#include <memory>
#include <vector>

using testsupport::ScratchDir;

namespace {


// The recipe from which KeyWordDocument makes a document. The number of words is what
// min_kws_per_text is held against, so a sketch of one word falls short of the fixture's usual
// minimum of two.
struct TextSketch {
    QString name;          // the text's name; the file is named after it
    QStringList words;     // its key words, each with frequency 2
    int32_t minFreq = 3;   // kw_min_freq of the settings it was made with
};

// Builds the document in memory without computing key words. The key-ness is above zero because
// the database leaves out words of negative key-ness, and the frequency is fixed at 2 so that a
// word's overall frequency in a database is twice the number of its texts.
std::unique_ptr<T_WholeKeywordsHolder> KeyWordDocument(const TextSketch &sketch)
{
    auto doc = std::make_unique<T_WholeKeywordsHolder>(KeyWordsDocumentKind);
    TKeyWordList &kws = *doc->KWs();
    for (const QString &w : sketch.words) {
        TKeyword_entry_rec rec;
        rec.kw_word = w;
        rec.kw_freq = 2;
        rec.kw_keyness = 8.0f;
        kws.Add(CreateEntry<TKeyWordEntry>(&kws, kws.OperatingInUnicode(), rec));
    }
    // The database takes its text names from these statistics rows: the sketch "a" comes back from
    // TextNames as /texts/a.txt.
    one_text_stats_rec row;
    row.file_name = QStringLiteral("/texts/") + sketch.name + QStringLiteral(".txt");
    row.types = int32_t(sketch.words.size());
    kws.KWStats().AddStats(row);
    // The value serves as a mark. A database takes the settings of the first file it accepts, so
    // kw_min_freq of the result tells which file that was.
    kws.Settings.kw_min_freq = sketch.minFreq;
    T_WholeKeywordsHolder::SetSettingsName(kws.Settings.reference_corpus_name, QStringLiteral("ref.lst"));
    return doc;
}

// A zip archive of entries, each a name and its bytes.
QString ZipOf(const ScratchDir &dir, const QString &name, const QList<QPair<QString, QByteArray>> &entries)
{
    const QString path = dir.file(name);
    // EXPECT_ macros are used throughout because an ASSERT_ macro returns without a value, which a
    // function returning QString does not allow. With no entries the loop is skipped and the
    // archive holds nothing.
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(zf, nullptr);
    for (const auto &[entry, bytes] : entries) {
        // The last argument, 0, leaves out the zip64 form, so the sizes stand in the ordinary
        // four-byte header fields. The test that overwrites an entry's size relies on those
        // fields.
        EXPECT_EQ(zipOpenNewFileInZip64(zf, entry.toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        // Empty bytes are written like others, so an entry of size 0 still appears in the archive;
        // a folder entry is made that way.
        EXPECT_EQ(zipWriteInFileInZip(zf, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zf, nullptr), ZIP_OK);
    return path;
}

// Makes databases from files in a scratch directory. The current tool, the stop flag, the message
// settings and the batch settings are process-wide, so SetUp brings the run into a known state and
// TearDown undoes what a test changed; a stop or a silent run left on would otherwise reach the
// next test.
class KWDBFromFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        keptTool = current_tool_var;
        current_tool_var = tool_type(KeywordsTool);
        ProcessRunContext().panic_mode = 0;
        ProcessRunContext().Global_run_without_error_messages = false;
        ProcessRunContext().Global_FailureMessage.clear();
        // The usual minimums are two key words per text and one text per word: a file of one key
        // word is passed over, and a word in a single accepted text still gets a row. A test that
        // needs others stores them before its database begins.
        SetDatabaseMinimums(2, 1);
    }
    void TearDown() override
    {
        current_tool_var = keptTool;
        ProcessRunContext().panic_mode = 0;
        ProcessRunContext().Global_run_without_error_messages = false;
        ProcessRunContext().Global_FailureMessage.clear();
        // One test turns batch mode on in the shared batch record, and that must not outlast it.
        ResetBatchProcedures();
        SetAllDefaults();
    }

    // The database settings the store hands the database when it begins.
    static void SetDatabaseMinimums(int32_t kwsPerText, int32_t textsPerWord)
    {
        // Fields not set here keep their defaults. The ASSERT_ below leaves this helper alone: the
        // calling test goes on, already marked as failed.
        TKeyWord_Database_settings settings;
        settings.min_kws_per_text = kwsPerText;
        settings.min_texts_per_word = textsPerWord;
        ASSERT_TRUE(Tokvault().setValue(QStringLiteral("KeywordsDatabaseSettings"), settings.ToBytes()));
    }

    // Saves the sketch under its own name, so two sketches of one name in a test would write to
    // the same path.
    QString SavedFile(const TextSketch &sketch)
    {
        auto doc = KeyWordDocument(sketch);
        const QString path = dir.file(sketch.name + QStringLiteral(".kws"));
        EXPECT_TRUE(doc->SaveToFile(path, 0, 0));
        return path;
    }
    // The document as a zip entry holds it.
    static QByteArray EntryBytes(const TextSketch &sketch)
    {
        // A directory of its own keeps the fixed name entry.kws apart from the files the test has
        // in dir.
        ScratchDir scratch;
        auto doc = KeyWordDocument(sketch);
        const QString path = scratch.file(QStringLiteral("entry.kws"));
        EXPECT_TRUE(doc->SaveToFile(path, 0, 0));
        return ScratchDir::read(path);
    }
    // Row i of the statistics belongs to text number i + 1, so comparing this list checks the
    // order in which texts were accepted as well as their names.
    static QStringList TextNames(T_WholeKeywordsHolder &doc)
    {
        QStringList names;
        const TMVStatsList &stats = doc.KWDBList().StatsFileList();
        for (int32_t i = 0; i < stats.Count(); ++i)
            names << stats.GetTextFilename(i);
        return names;
    }
    // The words are sorted because the rows of a finished database run by number of texts, while
    // these tests ask which words are present.
    static QStringList Words(T_WholeKeywordsHolder &doc)
    {
        QStringList words;
        for (int32_t i = 0; i < doc.KWDBList().Count(); ++i)
            words << doc.KWDBList().DBEntry(i)->Word();
        words.sort();
        return words;
    }

    // GoogleTest makes a new fixture object for each test, so the directory is not shared between
    // tests.
    ScratchDir dir;
    tool_type keptTool = 0;
};

}  // namespace

// Of the six names in the first case two are accepted. A single file that is passed over does not
// raise kwdb_texts_done, which ends at 2, while TotalTextsToProcess counts the names, here 6.
TEST_F(KWDBFromFilesTest, SingleFilesEnterWithEnoughKeyWordsAndTheFirstTakenGivesTheSettings)
{
    const QString a = SavedFile({"a", {"CAT", "DOG", "EMU"}, 3});
    const QString few = SavedFile({"few", {"CAT"}, 7});
    const QString c = SavedFile({"c", {"CAT", "FOX"}, 5});
    const QString missing = dir.file("missing.kws");
    // Two hundred equal bytes carry no signature of a key-word file, so the name exists and opens
    // but is passed over, like the missing one.
    const QString junk = dir.write("junk.kws", QByteArray(200, 'x'));
    // A database file of the key-word tool is no text's key words.
    SetDatabaseMinimums(0, 1);
    QString database;
    {
        T_WholeKeywordsHolder made(KeyWordsDocumentKind);
        ASSERT_TRUE(made.ComputeKWDatabase({a, c}));
        database = dir.file("made.kdb");
        ASSERT_TRUE(made.SaveToFile(database, 0, 0));
        // The later cases use the name the document recorded when it was saved.
        database = made.SavedFilename;
    }
    // The minimums must go back to two before the cases run: with none, the file "few" would enter
    // too, and in the second case its settings would be the ones taken.
    SetDatabaseMinimums(2, 1);
    struct Case {
        QStringList names;
        QStringList texts;
        int32_t minFreq;
    };
    // The three sketches differ in kw_min_freq: 3 for a, 7 for few and 5 for c. A result of 7
    // would mean that a file without enough key words had still given its settings.
    const std::vector<Case> cases = {
        {{a, few, missing, junk, database, c}, {"/texts/a.txt", "/texts/c.txt"}, 3},
        // The first file named has too few key words: the next one's
        // settings are taken.
        {{few, c, a}, {"/texts/c.txt", "/texts/a.txt"}, 5},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.minFreq);
        T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
        ASSERT_TRUE(doc.ComputeKWDatabase(k.names));
        EXPECT_EQ(doc.kwdb_texts_done, 2);
        EXPECT_EQ(doc.TotalTextsToProcess(), int32_t(k.names.size()));
        // The document starts as a key-word document and changes kind once the database is made.
        EXPECT_EQ(doc.ThisList, KeyWordsDatabaseDocumentKind);
        EXPECT_EQ(TextNames(doc), k.texts);
        EXPECT_EQ(doc.KWDBList().fSettings.n_texts_in_database, 2);
        EXPECT_EQ(doc.GetKWSettings().kw_min_freq, k.minFreq);
        EXPECT_FALSE(Global_Busy_Dont_Show_Data);
        // Both cases accept the same two texts, so the union of their words is the same although
        // the text numbers are swapped.
        EXPECT_EQ(Words(doc), (QStringList{"CAT", "DOG", "EMU", "FOX"}));
        EXPECT_FALSE(doc.MainNotes().isEmpty());
    }
    // With no minimum of key words the database file still adds no text.
    SetDatabaseMinimums(0, 1);
    // At a minimum of 0 the count of key words can no longer keep the database file out, so what
    // keeps it out here is its kind.
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    ASSERT_TRUE(doc.ComputeKWDatabase({database, c}));
    EXPECT_EQ(TextNames(doc), QStringList{"/texts/c.txt"});
}

// Key words of 8-bit lists, made under the settings of their texts'
// languages: each file holds its words as they were made and reads them
// back so, and the database over files of two code pages keeps every word,
// each taken in its own file's code page (no word narrowed to "?", no two
// words merged).
TEST_F(KWDBFromFilesTest, KeyWordFilesOfEightBitListsKeepEveryWord)
{
    // The second word of the first list is also the first word of the second. That one word must
    // come out as a single row of two texts, the others as rows of one text.
    const struct {
        const char *name;
        int32_t lcid;
        QStringList words;
    } files[] = {
        {"russian", 1049, {"\u0425\u0422\u041d\u0411\u0417\u041b\u0426", "\u041c\u0418\u0420", "\u0401\u041b\u041a\u0410"}},
        {"moscow", 1049, {"\u041c\u0418\u0420", "\u042f\u0411\u041b\u041e\u041a\u041e", "\u0401\u0416"}},
        {"polish", 1045, {"\u015aWIAT", "\u0141\u00d3D\u0179", "\u017bE"}},
        {"french", 1036, {"C\u0152UR", "\u00c9L\u00c8VE", "NA\u00cfVE"}},
    };
    QStringList names;
    QStringList all;
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        auto doc = KeyWordDocument({QString::fromUtf8(f.name), f.words, 2});
        doc->TextSettings.lang_details.LCID = f.lcid;
        // The language and code page go into the settings, and from there to the lists, before
        // SetUnicode(false) makes the key words 8-bit, so that the narrow form is one that can
        // hold these letters.
        doc->TextSettings.lang_details.codepage = uint16_t(LCIDToCodePage(uint32_t(f.lcid)));
        doc->SetMVBaseListsLCIDToTextSettingsLCID();
        doc->KWs()->SetUnicode(false);
        const QString path = dir.file(QString::fromUtf8(f.name) + QStringLiteral(".kws"));
        ASSERT_TRUE(doc->SaveToFile(path, 0, 0));
        names << doc->SavedFilename;

        // Read back under other settings than it was made with.
        T_WholeKeywordsHolder read(KeyWordsDocumentKind);
        ASSERT_TRUE(read.ReadWholeFromFile(doc->SavedFilename, KeywordsTool));
        QStringList got;
        for (const kwcomp::KW &k : kwcomp::KeyWords(read))
            got << k.w;
        // Both sides are sorted, since the check is that no word is lost or altered; the order
        // within the file is left open.
        got.sort();
        QStringList want = f.words;
        want.sort();
        EXPECT_EQ(got, want);
        all << f.words;
    }
    // Twelve words were collected and one is in two lists, which leaves eleven distinct words for
    // the database.
    all.removeDuplicates();
    all.sort();
    SetDatabaseMinimums(1, 1);
    T_WholeKeywordsHolder db(KeyWordsDocumentKind);
    ASSERT_TRUE(db.ComputeKWDatabase(names));
    EXPECT_EQ(Words(db), all);
    // The word of two files is one row of two texts, each frequency its own.
    for (int32_t i = 0; i < db.KWDBList().Count(); ++i) {
        const TKWDBEntry *e = db.KWDBList().DBEntry(i);
        EXPECT_EQ(e->data.n_files, e->Word() == QStringLiteral("\u041c\u0418\u0420") ? 2 : 1) << e->Word().toStdString();
        // Each file gives a word frequency 2, so the shared word must total 4 and the others 2.
        EXPECT_EQ(e->data.overall_freq, 2 * e->data.n_files) << e->Word().toStdString();
    }
}

// An archive stands for its entries in the total: two names, less the archive itself, plus its
// three entries make 4. Unlike a single file that is passed over, the entry t2 with too few key
// words counts as done, so kwdb_texts_done reaches 4 with three texts accepted.
TEST_F(KWDBFromFilesTest, AZipOfThreeCountsEveryEntryAndTakesThoseWithEnoughKeyWords)
{
    const QString zip = ZipOf(dir, "three.zip",
                              {{"t1.kws", EntryBytes({"t1", {"ANT", "BEE"}, 4})},
                               {"t2.kws", EntryBytes({"t2", {"ANT"}, 6})},
                               {"t3.kws", EntryBytes({"t3", {"BEE", "COW"}, 8})}});
    const QString single = SavedFile({"s", {"ANT", "COW"}, 9});
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    ASSERT_TRUE(doc.ComputeKWDatabase({zip, single}));
    EXPECT_EQ(doc.TotalTextsToProcess(), 4);
    EXPECT_EQ(doc.kwdb_texts_done, 4);
    EXPECT_EQ(TextNames(doc), (QStringList{"/texts/t1.txt", "/texts/t3.txt", "/texts/s.txt"}));
    // The 4 comes from t1, the first entry accepted; a single file given after an archive does not
    // replace the settings.
    EXPECT_EQ(doc.GetKWSettings().kw_min_freq, 4);
    const TKWDBList &db = doc.KWDBList();
    ASSERT_EQ(Words(doc), (QStringList{"ANT", "BEE", "COW"}));
    for (int32_t i = 0; i < db.Count(); ++i) {
        const TKWDB_entry_rec d = db.KWDBData(i);
        const QString w = db.BaseWord(d.base_word_entry_number);
        // Numbers go to accepted texts alone, so t2 leaves no gap: t1 is 1, t3 is 2 and s is 3.
        // ANT is in t1 and s, hence {1, 3}, and COW in t3 and s, hence {2, 3}.
        const QList<int32_t> expected = w == "ANT" ? QList<int32_t>{1, 3}
                                        : w == "BEE" ? QList<int32_t>{1, 2}
                                                     : QList<int32_t>{2, 3};
        EXPECT_EQ(d.KWDB_file_numbers, expected) << w.toStdString();
        // Each of the three words is in two accepted texts with frequency 2 in each. The ANT of t2
        // would have made it 6.
        EXPECT_EQ(d.overall_freq, 4) << w.toStdString();
    }
}

TEST_F(KWDBFromFilesTest, AnEntryOfAnotherKindStopsEverythingWithTheInvalidFileMessage)
{
    // A word-list file's header among key-word files.
    const QByteArray wordList = MakeCheckSignature(KeywordsTool, ListTypeOf(TListKind::WordList)).ToBytes()
                                + QByteArray(100, '\0');
    const QString zip = ZipOf(dir, "mixed.zip",
                              {{"t1.kws", EntryBytes({"t1", {"ANT", "BEE"}})},
                               {"words.lst", wordList},
                               {"t3.kws", EntryBytes({"t3", {"BEE", "COW"}})}});
    // This file is sound and comes after the archive; it must not be reached once the archive has
    // failed.
    const QString after = SavedFile({"s", {"ANT", "COW"}});
    // The failure is reported in one of two ways: as a notice, or, when the run is to show no
    // messages, as text in Global_FailureMessage with no notice at all.
    for (bool withoutMessages : {false, true}) {
        SCOPED_TRACE(withoutMessages);
        ProcessRunContext().Global_run_without_error_messages = withoutMessages;
        TRecordingNotifier recorder;
        TScopedNotifier scope(recorder);
        T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
        EXPECT_FALSE(doc.ComputeKWDatabase({zip, after}));
        // The count includes the entry that stopped the run: t1 and words.lst make 2, and neither
        // t3 nor the single file is counted.
        EXPECT_EQ(doc.kwdb_texts_done, 2);
        // QList::value gives a default item when the list is empty, so a missing notice shows up
        // as failed checks instead of an access out of range.
        const QString shown =
            withoutMessages ? ProcessRunContext().Global_FailureMessage : recorder.notices.value(0).text;
        EXPECT_EQ(recorder.notices.size(), withoutMessages ? 0 : 1);
        EXPECT_TRUE(shown.contains(QStringLiteral("words.lst"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(Tool_Name(KeywordsTool))) << shown.toStdString();
        // Nothing of the failed database stays.
        EXPECT_EQ(doc.KWDBList().Count(), 0);
        EXPECT_EQ(doc.KWDBList().StatsFileList().Count(), 0);
        EXPECT_EQ(doc.ThisList, KeyWordsDocumentKind);
        EXPECT_FALSE(Global_Busy_Dont_Show_Data);
    }
}

TEST_F(KWDBFromFilesTest, ArchivesAndNamesThatGiveNoDatabaseFail)
{
    // In two cases this sound file follows a bad archive. Both must still fail, which shows that a
    // bad archive ends the whole run.
    const QString good = SavedFile({"g", {"ANT", "BEE"}});
    const QByteArray entry = EntryBytes({"t1", {"ANT", "BEE"}});
    QByteArray cut = ScratchDir::read(ZipOf(dir, "whole.zip", {{"t1.kws", entry}}));
    // The end record of a zip without a comment is 22 bytes long, so taking off 30 removes it
    // whole together with the last 8 bytes of the central directory.
    cut.chop(30);
    struct Case {
        const char *what;
        QStringList names;
        int32_t textsDone;
    };
    // The third value is how many entries were counted before the failure. The short entry counts
    // as 1 because it is counted although its header cannot be read; an empty archive has nothing
    // to count.
    const std::vector<Case> cases = {
        {"no names", {}, 0},
        {"an empty archive", {ZipOf(dir, "empty.zip", {}), good}, 0},
        {"an entry shorter than the header", {ZipOf(dir, "short.zip", {{"t.kws", QByteArray(56, 'k')}}), good}, 1},
        // No longer a zip, so read as a key-word file, which it is not:
        // passed over, and then there is no database to finish.
        {"a damaged archive alone", {dir.write("cut.zip", cut)}, 0},
        {"files without enough key words", {SavedFile({"one", {"ANT"}})}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
        EXPECT_FALSE(doc.ComputeKWDatabase(c.names));
        EXPECT_EQ(doc.kwdb_texts_done, c.textsDone);
        EXPECT_EQ(doc.KWDBList().Count(), 0);
        EXPECT_EQ(doc.KWDBList().StatsFileList().Count(), 0);
        EXPECT_FALSE(Global_Busy_Dont_Show_Data);
    }
}

TEST_F(KWDBFromFilesTest, EntriesThatCannotBeReadArePassedOver)
{
    // The start of the file is kept, so the entry still presents itself as key words and fails
    // later, while it is being read. That passes over one entry, whereas an entry of another kind
    // ends the run.
    QByteArray damaged = EntryBytes({"bad", {"ANT", "BEE"}});
    damaged.truncate(700);
    const QString zip = ZipOf(dir, "partly.zip",
                              {{"folder/", QByteArray()},
                               {"bad.kws", damaged},
                               {"t2.kws", EntryBytes({"t2", {"ANT", "BEE"}})}});
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    ASSERT_TRUE(doc.ComputeKWDatabase({zip}));
    // The folder entry and the damaged one are counted like the good one, so 3 are done although
    // one text is accepted.
    EXPECT_EQ(doc.kwdb_texts_done, 3);
    EXPECT_EQ(TextNames(doc), QStringList{"/texts/t2.txt"});
}

TEST_F(KWDBFromFilesTest, AStopSkipsSingleFilesAndArchives)
{
    const QString single = SavedFile({"s", {"ANT", "COW"}});
    const QString zip = ZipOf(dir, "two.zip",
                              {{"t1.kws", EntryBytes({"t1", {"ANT", "BEE"}})},
                               {"t2.kws", EntryBytes({"t2", {"ANT", "BEE"}})}});
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    // The two Add methods are called here without ComputeKWDatabase, so the test sets the total
    // and begins the database itself, as they expect.
    doc.SetTotalTextsToProcess(2);
    ASSERT_TRUE(doc.KWDBList().BeganTheDatabase());
    ProcessRunContext().panic_mode = 1;
    // A stop is not a failure: both calls return true and add nothing.
    EXPECT_TRUE(doc.AddKWFileToDatabase(single));
    EXPECT_TRUE(doc.AddZippedKWFilesToDatabase(zip));
    EXPECT_EQ(doc.kwdb_texts_done, 0);
    // The entries of the archive still enter the total under a stop: 2 names, less the archive,
    // plus 2 entries make 3.
    EXPECT_EQ(doc.TotalTextsToProcess(), 3);
    EXPECT_EQ(doc.KWDBList().StatsFileList().Count(), 0);
    // The stop stays set, so the caller can still see it after both calls.
    EXPECT_EQ(ProcessRunContext().panic_mode, 1);

    // Without a stop both are taken. Making, reading and freeing the
    // temporary documents leaves the busy flag as the caller had it.
    ProcessRunContext().panic_mode = 0;
    // Each pass adds the single file and the two entries, so two passes give 6 texts. The same
    // files are taken again on the second pass, for names are not checked for repeats.
    for (bool busy : {false, true}) {
        Global_Busy_Dont_Show_Data = busy;
        EXPECT_TRUE(doc.AddKWFileToDatabase(single));
        EXPECT_EQ(Global_Busy_Dont_Show_Data, busy);
        EXPECT_TRUE(doc.AddZippedKWFilesToDatabase(zip));
        EXPECT_EQ(Global_Busy_Dont_Show_Data, busy);
        EXPECT_EQ(ProcessRunContext().panic_mode, 0);
    }
    // The last pass left the flag set by hand, so it is cleared by hand before the test ends.
    Global_Busy_Dont_Show_Data = false;
    EXPECT_EQ(doc.kwdb_texts_done, 6);
    EXPECT_EQ(doc.KWDBList().StatsFileList().Count(), 6);
}

TEST_F(KWDBFromFilesTest, AnEntryClaimingAHugeSizeIsReadForWhatItHolds)
{
    QByteArray zip = ScratchDir::read(ZipOf(dir, "claims.zip", {{"t1.kws", EntryBytes({"t1", {"ANT", "BEE"}})}}));
    // The uncompressed size, in the local header and in the central
    // directory, claims almost 4 GiB.
    const QByteArray huge = QByteArray::fromHex("f0ffffff");
    // Makes sure the archive begins with a local file header, since the offset 22 used next is the
    // place of the uncompressed size within one.
    ASSERT_TRUE(zip.startsWith("PK\x03\x04"));
    // The bytes are little-endian and read as 0xFFFFFFF0, or 4,294,967,280. That stays below
    // 0xFFFFFFFF, which in a zip would mean that the real size stands in a zip64 field.
    zip.replace(22, 4, huge);
    const qsizetype central = zip.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    // In a central directory header the same size stands at offset 24, two bytes further on than
    // in the local one. Both are changed so that the two headers agree.
    zip.replace(central + 24, 4, huge);
    const QString patched = dir.write("patched.zip", zip);
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    ASSERT_TRUE(doc.ComputeKWDatabase({patched}));
    // The text is accepted, so the entry is taken by the bytes it really yields and not by the
    // size it claims.
    EXPECT_EQ(TextNames(doc), QStringList{"/texts/t1.txt"});
}

TEST_F(KWDBFromFilesTest, ADatabaseOfBatchSavedFilesSavesAndReadsBackEqual)
{
    TBatchProceduresRec &batch = BatchProcedures();
    batch.mode = 1;
    batch.BatchRootFolder = dir.file("batch");
    batch.FolderAddonName = QStringLiteral("kws");
    // The lists hold four distinct words, which gives the four rows expected below. ANT, BEE and
    // COW are in more than one text and DOG in t3 alone.
    const std::vector<TextSketch> texts = {{"t1", {"ANT", "BEE", "COW"}, 4},
                                         {"t2", {"ANT", "BEE"}, 5},
                                         {"t3", {"BEE", "COW", "DOG"}, 6}};
    QStringList saved;
    for (size_t i = 0; i < texts.size(); ++i) {
        auto doc = KeyWordDocument(texts[i]);
        // The text's position is passed from 0 together with the number of texts, and the name of
        // the saved file is then read from BatchSavednames.
        ASSERT_TRUE(doc->BatchSaveToTempDir(QStringLiteral("/texts/") + texts[i].name + QStringLiteral(".txt"),
                                            int32_t(i), int32_t(texts.size())));
        saved += doc->BatchSavednames;
    }
    ASSERT_EQ(saved.size(), 3);
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    ASSERT_TRUE(doc.ComputeKWDatabase(saved));
    ASSERT_EQ(doc.KWDBList().Count(), 4);
    const QString path = dir.file("all.kdb");
    ASSERT_TRUE(doc.SaveToFile(path, 0, 0));

    T_WholeKeywordsHolder back(KeyWordsDocumentKind);
    // The document is made as a key-word document and takes the database kind from the file it
    // reads.
    ASSERT_TRUE(back.ReadWholeFromFile(doc.SavedFilename, KeywordsTool));
    EXPECT_EQ(back.ThisList, KeyWordsDatabaseDocumentKind);
    EXPECT_EQ(back.GetKWSettings().kw_min_freq, 4);
    EXPECT_EQ(TextNames(back), TextNames(doc));
    const TKWDBList &a = doc.KWDBList();
    const TKWDBList &b = back.KWDBList();
    EXPECT_EQ(b.fSettings.n_texts_in_database, 3);
    // The rows refer to words by their position in BaseWords, so the word numbers compared below
    // mean the same only if both lists agree in order too.
    EXPECT_EQ(b.BaseWords, a.BaseWords);
    ASSERT_EQ(b.Count(), a.Count());
    for (int32_t i = 0; i < a.Count(); ++i) {
        SCOPED_TRACE(i);
        const TKWDB_entry_rec x = a.KWDBData(i);
        const TKWDB_entry_rec y = b.KWDBData(i);
        EXPECT_EQ(y.base_word_entry_number, x.base_word_entry_number);
        EXPECT_EQ(y.n_files, x.n_files);
        EXPECT_EQ(y.overall_freq, x.overall_freq);
        EXPECT_EQ(y.KWDB_file_numbers, x.KWDB_file_numbers);
        EXPECT_EQ(y.frequency_nums, x.frequency_nums);
        ASSERT_EQ(y.associates.count, x.associates.count);
        for (int32_t k = 0; k < x.associates.count; ++k) {
            // A row's associates are looked up through the database the row came from, so x goes
            // with a and y with b; crossing them would read the wrong store.
            const TKWDBAssociate_rec p = a.Associate(x, k);
            const TKWDBAssociate_rec q = b.Associate(y, k);
            EXPECT_EQ(q.parent_base_word_entry_number, p.parent_base_word_entry_number);
            EXPECT_EQ(q.n_text_files, p.n_text_files);
            EXPECT_FLOAT_EQ(q.association_strength, p.association_strength);
            EXPECT_EQ(q.linked_numbers, p.linked_numbers);
        }
    }
    // BEE is key in all three texts.
    const int32_t bee = int32_t(b.BaseWords.indexOf(QStringLiteral("BEE")));
    bool found = false;
    // Row order is not word-number order, so the row is searched for by its word number. If BEE
    // were missing, the number would be -1 and found would stay false.
    for (int32_t i = 0; i < b.Count(); ++i)
        if (b.KWDBData(i).base_word_entry_number == bee) {
            found = true;
            EXPECT_EQ(b.KWDBData(i).KWDB_file_numbers, (QList<int32_t>{1, 2, 3}));
        }
    EXPECT_TRUE(found);
}

// Whole results documents as a user opens a saved file: word lists (with
// their consistency and association kinds), key words, the key-word
// database, concordances, a jump list, an index whose types become a word
// list, and the archives of saved lists that the key-word database, the
// key-word computation and the consistency list read member by member. The
// first byte of an input chooses the kind; an archive's or an index's files
// follow packed (fuzzing::Packed), so mutations reach the lists inside
// rather than only the zip structure.
#include "fuzz_target.h"
#include "index_seed.h"
#include "tests/corpus/concordance_file_fixture.h"
#include "tests/corpus/kwdb_fixture.h"

#include "core/batch_procedures.h"
#include "corpus/communicate_with_concord.h"
#include "corpus/detailed_consistency_making.h"
#include "corpus/keyword_computation.h"
#include "corpus/keywords_document.h"
#include "corpus/kwdb_from_files.h"
#include "corpus/wordlist_document.h"
#include "outside/my_types.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <memory>

namespace {

// Turns the bytes of an input into a saved document of one kind and reads it back. FuzzRead picks
// the kind, resets the run's state and hands the remaining bytes to one Read function, which gives
// them to the program's own reader and checks the sizes of the lists that come out. FuzzSeeds goes
// the other way: the Saved functions build small documents, save them and read the bytes back, and
// Choose marks them with their kind. Both directions share the work folder and the process-wide
// current tool. Stored inputs depend on the order of the kinds, so a new one belongs just before
// DocumentKinds.
enum TDocumentKind : uint8_t {
    WordListDocument,
    ConsistencyDocument,
    AssociationDocument,
    KeyWordsDocument,
    KeyWordsDatabase,
    ConcordanceDocument,
    JumpList,
    IndexWords,
    ZippedKeyWordFiles,
    ZippedStudyLists,
    ZippedConsistencyLists,
    DocumentKinds
};

// The members of an archive kind; a shorter input leaves the rest empty.
constexpr int ArchiveMembers = 3;

// The concordance seed is saved as the concordance fixture's tool.
constexpr int ConcordanceTool = concfilefixture::Tool;

using fuzzing::Choose;

// The kind is passed as a plain number: 0 for a word list, 4 for the consistency seed, 23 for
// loading words from an index and 28 for the association seed. The caller owns the document.
std::unique_ptr<T_WholeWordlistHolder> NewWordlistDocument(list_type kind)
{
    return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, kind, false, false, nullptr, nullptr);
}

// Only builds the path; nothing is created, and a fixed name means the same file for every input.
QString InputFile(const QString &name) { return fuzzing::WorkFolder() + QLatin1Char('/') + name; }

// The bytes as the file of that name in the work folder; its path.
QString Written(const QString &name, const QByteArray &bytes)
{
    return fuzzing::WriteFile(fuzzing::WorkFolder(), name, bytes);
}

// A zip archive of the packed members, named m0.EXT, m1.EXT, ... and made by
// the suite's own archive writer; empty when there is nothing to archive.
QString ArchiveOf(const QByteArray &packed, const QString &extension)
{
    // The folder is emptied first because the whole of it is archived: after an input with three
    // members, one with a single member would otherwise still carry the old m1 and m2.
    const QString folder = InputFile(QStringLiteral("members"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QList<QByteArray> members = fuzzing::Unpacked(packed, ArchiveMembers);
    // An empty member is skipped but keeps its number, so members 0 and 2 alone become m0 and m2.
    for (int i = 0; i < members.size(); ++i)
        if (!members[i].isEmpty())
            Written(QStringLiteral("members/m%1.%2").arg(i).arg(extension), members[i]);
    // The archive has the same name for every input, so the old one is removed before the writer
    // runs and cannot be taken for this input's.
    const QString zip = InputFile(QStringLiteral("members.zip"));
    QFile::remove(zip);
    // The writer makes no archive of an empty folder.
    if (ZipFolderIntoArchive(zip, folder, QByteArray(), {}, {}) <= 0)
        return QString();
    return zip;
}

// A word list of two texts as the word-list tool saves one.
QByteArray SavedWordList(const QStringList &words, int32_t runningWords)
{
    auto doc = NewWordlistDocument(0);
    doc->TextSettings.lang_details.LCID = 1033;
    TMVWordList &list = doc->Words();
    list.SetUnicode(true);
    // Frequencies count down from one more than the number of words: three words get 4, 3 and 2.
    // They are all different, and the lowest is still 2, enough for a word said to occur in two
    // files.
    int32_t f = int32_t(words.size()) + 1;
    for (const QString &w : words) {
        TWordlist_entry_rec rec;
        rec.f = f--;
        rec.n_files = 2;
        rec.w = TStoredWord::Wide(w);
        list.Add(CreateEntry<TWordlistEntry>(&list, true, rec));
    }
    // The caller's words need not be in order (the reference seed has "the" before "a"), so they
    // are sorted before the frequency order is computed.
    list.DoAlphabeticalAscendingSort();
    list.ComputeFrequencyOrder();
    for (const char *text : {"/texts/a.txt", "/texts/b.txt"}) {
        one_text_stats_rec row;
        row.file_name = QString::fromLatin1(text);
        // Each text gets half the total, so runningWords should be even: 40 gives 20 and 20, but 5
        // would give 2 and 2 beside an overall count of 5.
        row.running_words = runningWords / 2;
        row.tokens_used = runningWords / 2;
        row.types = int32_t(words.size());
        doc->StatsList().AddStats(row);
    }
    // The totals are kept both in the statistics and in the settings; both are set from the same
    // arguments so that the saved document agrees with itself.
    doc->StatsList().Overall_stats.running_words = runningWords;
    doc->WordlistSettings.running_words = runningWords;
    doc->WordlistSettings.types_count = int32_t(words.size());
    doc->WordlistSettings.entry_count = int32_t(words.size());
    doc->MainNotes() << QStringLiteral("two texts");
    // Set just before saving, because the current tool is shared and the previous seed may have
    // left another one.
    SetCurrentTool(WordlistTool);
    const QString path = InputFile(QStringLiteral("seed.lst"));
    if (!doc->SaveToFile(path, 0, 0))
        return QByteArray();
    // Read from the name the document reports, not from the path asked for, as saving may settle
    // on a different name.
    return fuzzing::ReadBack(doc->SavedFilename);
}

// The detailed list itself gets no entries; the seed carries one text's statistics and whatever
// else the document saves for this kind.
QByteArray SavedConsistencyList()
{
    auto doc = NewWordlistDocument(4);
    one_text_stats_rec row;
    row.file_name = QStringLiteral("/texts/a.txt");
    row.running_words = 5;
    doc->StatsList().AddStats(row);
    SetCurrentTool(WordlistTool);
    if (!doc->SaveToFile(InputFile(QStringLiteral("seed.dcl")), 0, 0))
        return QByteArray();
    return fuzzing::ReadBack(doc->SavedFilename);
}

// This kind needs an index handler before its list can be reached, which is why
// ReadWordlistDocument also starts one when it reads such a file. The list returned by
// MutualInfoList is not used here; without a handler the seed is given up and comes back empty.
QByteArray SavedAssociationList()
{
    auto doc = NewWordlistDocument(28);
    if (!doc->StartAnIndexHandler(InputFile(QStringLiteral("seed-index")), imReadOnly))
        return QByteArray();
    doc->IndexHandler()->MutualInfoList();
    SetCurrentTool(WordlistTool);
    // This kind is saved under the name given, extension and all.
    const QString path = InputFile(QStringLiteral("seed.mi"));
    if (!doc->SaveToFile(path, 0, 0))
        return QByteArray();
    return fuzzing::ReadBack(path);
}

// Reference frequency and number of texts are fixed at 1; the entry is made in the list's own
// Unicode mode, so that mode must be settled before the first word is added.
void AddKeyWord(TKeyWordList &list, const QString &word, int32_t freq, float keyness)
{
    TKeyword_entry_rec rec;
    rec.kw_word = word;
    rec.kw_freq = freq;
    rec.kw_rc_freq = 1;
    rec.kw_keyness = keyness;
    rec.kw_texts = 1;
    list.Add(CreateEntry<TKeyWordEntry>(&list, list.OperatingInUnicode(), rec));
}

// A key-word document of one text with a plot, a link and a cluster.
QByteArray SavedKeyWords(const QString &text)
{
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    TKeyWordList &kws = *doc.KWs();
    AddKeyWord(kws, QStringLiteral("CAT"), 12, 30.5f);
    AddKeyWord(kws, QStringLiteral("DOG"), 9, 21.0f);
    // The text's name is all that varies between calls, so the two members of the zipped key-words
    // seed hold the same key words for a.txt and b.txt.
    one_text_stats_rec row;
    row.file_name = text;
    row.types = 2;
    kws.KWStats().AddStats(row);
    TKWPlot_entry_rec plot;
    plot.w = QStringLiteral("CAT");
    plot.hits = 2;
    plot.words_in_file = 1000;
    plot.divisions = 8;
    // The positions repeat the record's figures and must stay in step with them: 1000 words, 8
    // divisions, and two positions, 10 and 400, for the 2 hits.
    plot.plot_positions = std::make_shared<TGeneralPlotDataList>(1000, 8);
    plot.plot_positions->Add({10, QString()});
    plot.plot_positions->Add({400, QString()});
    doc.KWPlots().Add(CreateEntry<TKWPlotEntry>(&doc.KWPlots(), true, plot, false));
    doc.KWPlots().words_in_file = 1000;
    TKWLink_entry_rec link;
    link.w = QStringLiteral("CAT");
    link.hits = 2;
    link.integer_links = {1};
    link.integer_strengths = {1};
    doc.KWLinks().Add(CreateEntry<TKWLinkEntry>(&doc.KWLinks(), true, link));
    doc.ClusterList().Add(
        CreateEntry<TKWLinkClusterEntry>(&doc.ClusterList(), true, TKWLinkClusterRec{QStringLiteral("CAT [..] DOG"), 1}));
    // The minimum frequency lies below both words' frequencies, 12 and 9, so the settings fit the
    // key words saved with them.
    kws.Settings.kw_min_freq = 2;
    T_WholeKeywordsHolder::SetSettingsName(kws.Settings.reference_corpus_name, QStringLiteral("ref.lst"));
    doc.MainNotes() << QStringLiteral("note");
    SetCurrentTool(KeywordsTool);
    if (!doc.SaveToFile(InputFile(QStringLiteral("seed.kws")), 0, 0))
        return QByteArray();
    return fuzzing::ReadBack(doc.SavedFilename);
}

QByteArray SavedDatabase()
{
    T_WholeKeywordsHolder doc(KeyWordsDatabaseDocumentKind);
    TMVStatsList &stats = doc.KWs()->KWStats();
    for (const char *text : {"/texts/a.txt", "/texts/b.txt"}) {
        one_text_stats_rec row;
        row.file_name = QString::fromLatin1(text);
        row.types = 2;
        stats.AddStats(row);
    }
    // The parts have to fit together: two base words, rows numbered 0 and 1, and a text count of 2
    // to match the two rows of statistics above.
    TKWDBList &db = doc.KWDBList();
    db.BaseWords << QStringLiteral("CAT") << QStringLiteral("DOG");
    kwdbtest::AddRow(db, {0, {1, 2}, {2, 2}});
    kwdbtest::AddRow(db, {1, {2}, {2}});
    db.fSettings.n_texts_in_database = 2;
    SetCurrentTool(KeywordsTool);
    if (!doc.SaveToFile(InputFile(QStringLiteral("seed.kdb")), 0, 0))
        return QByteArray();
    return fuzzing::ReadBack(doc.SavedFilename);
}

QByteArray SavedConcordance()
{
    auto doc = concfilefixture::RichDocument(true);
    return concfilefixture::SavedFile(*doc);
}

// Index files carry the signature of the tool that wrote them.
QByteArray SavedIndex()
{
    SetCurrentTool(WordlistTool);
    return fuzzseeds::PackedIndex();
}

// Jump lists are written to a stream, so a buffer in memory serves and no file is made. A failed
// save gives no bytes, and FuzzSeeds then leaves the seed out.
QByteArray SavedJumpList()
{
    TConcordJumpToList list;
    list.Add(TConcordJumpTo{1, 40});
    list.Add(TConcordJumpTo{2, 7});
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return list.SaveToStream(buffer) ? bytes : QByteArray();
}

// A document read back must hold no more entries than its file has bytes.
void CheckWordlistDocument(const T_WholeWordlistHolder &doc, qsizetype bytes)
{
    // A larger count would mean that a number in the file was believed without data behind it.
    FUZZ_CHECK(doc.Words().Count() <= bytes);
    FUZZ_CHECK(doc.StatsList().Count() <= bytes);
    FUZZ_CHECK(doc.DetailedConsistencyList().Count() <= bytes);
    FUZZ_CHECK(doc.KeywordsList().Count() <= bytes);
}

bool ReadWordlistDocument(const QByteArray &file, bool withIndex)
{
    SetCurrentTool(WordlistTool);
    auto doc = NewWordlistDocument(0);
    // The handler has to be in place before the file is read; if it cannot start, the input is
    // refused with nothing read.
    if (withIndex && !doc->StartAnIndexHandler(InputFile(QStringLiteral("index")), imReadOnly))
        return false;
    fuzzing::Reaching("T_WholeWordlistHolder::ReadWholeFromFile");
    const bool ok = doc->ReadWholeFromFile(Written(QStringLiteral("input.lst"), file), WordlistTool);
    // Checked before the result is looked at, since a read that fails halfway must keep to the
    // limit as well.
    CheckWordlistDocument(*doc, file.size());
    // The kind is tested after the read, not assumed from the 0 given above, because consistency
    // and association files come through here too. A word list that was accepted must also be
    // usable, so its orders and ranks are worked out.
    if (ok && doc->ThisList == 0) {
        doc->Words().ComputeFrequencyOrder();
        FUZZ_CHECK(doc->ComputedRankOrdersOfWords());
    }
    return ok;
}

// Unlike a word-list document, this one is created with the kind the caller expects; key words and
// databases share the one file name, since each input overwrites it.
bool ReadKeyWordsDocument(const QByteArray &file, list_type kind)
{
    SetCurrentTool(KeywordsTool);
    T_WholeKeywordsHolder doc(kind);
    fuzzing::Reaching("T_WholeKeywordsHolder::ReadWholeFromFile");
    const bool ok = doc.ReadWholeFromFile(Written(QStringLiteral("input.kws"), file), KeywordsTool);
    // The key-word list may be missing, so it is tested before its entries are counted; the other
    // lists are reached by reference.
    FUZZ_CHECK(doc.KWs() == nullptr || doc.KWs()->Count() <= file.size());
    FUZZ_CHECK(doc.KWPlots().Count() <= file.size());
    FUZZ_CHECK(doc.KWLinks().Count() <= file.size());
    FUZZ_CHECK(doc.ClusterList().Count() <= file.size());
    FUZZ_CHECK(doc.KWDBList().Count() <= file.size());
    return ok;
}

bool ReadConcordanceDocument(const QByteArray &file)
{
    SetCurrentTool(ConcordanceTool);
    // Default settings replace whatever an earlier input left in the shared record, so the outcome
    // depends on this input alone.
    SetConcSaveRec(TConcSettingsRec32());
    T_WholeConcordHolder doc;
    fuzzing::Reaching("T_WholeConcordHolder::ReadWholeFromFile");
    const bool ok = concfilefixture::ReadFile(doc, file);
    FUZZ_CHECK(doc.ConcordanceList().Count() <= file.size());
    FUZZ_CHECK(doc.CollocateList().Count() <= file.size());
    FUZZ_CHECK(doc.ClusterList().Count() <= file.size());
    FUZZ_CHECK(doc.PatternsList().Count() <= file.size());
    FUZZ_CHECK(doc.ConcPlotList().Count() <= file.size());
    FUZZ_CHECK(doc.TimeLineList().Count() <= file.size());
    return ok;
}

bool ReadJumpList(const QByteArray &bytes)
{
    // QBuffer needs an array it may change, and the input is const.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TConcordJumpToList list;
    fuzzing::Reaching("TConcordJumpToList::ReadFromStream");
    const bool ok = list.ReadFromStream(buffer);
    // Entries have a fixed size here, so the limit is tighter than one byte each: all of them
    // together must fit in the input. The product is taken in 64 bits so that a huge count cannot
    // overflow and slip under it.
    FUZZ_CHECK(qint64(list.Count()) * TConcordJumpTo::Size <= bytes.size());
    if (ok)
        FUZZ_CHECK(list.Filenumbers() != nullptr);
    return ok;
}

// Unpacks the input into index files under one base name, then loads the words through the index.
// The count is held against the whole packed input, as the words may come from any of those files.
bool ReadIndexWords(const QByteArray &packed)
{
    SetCurrentTool(WordlistTool);
    const QString name = InputFile(QStringLiteral("fuzzed.tokens"));
    fuzzseeds::WriteIndexFiles(name, packed);
    auto doc = NewWordlistDocument(23);
    fuzzing::Reaching("T_WholeWordlistHolder::OpenAnIndexAndLoadWords");
    const bool ok = doc->OpenAnIndexAndLoadWords(name);
    FUZZ_CHECK(doc->Words().Count() <= packed.size());
    return ok;
}

bool ReadZippedKeyWordFiles(const QByteArray &packed)
{
    SetCurrentTool(KeywordsTool);
    const QString zip = ArchiveOf(packed, QStringLiteral("kws"));
    if (zip.isEmpty())
        return false;
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    fuzzing::Reaching("T_WholeKeywordsHolder::ComputeKWDatabase");
    const bool ok = doc.ComputeKWDatabase({zip});
    // Measured against the packed members and not the archive, which may be smaller than what it
    // holds.
    FUZZ_CHECK(doc.KWDBList().Count() <= packed.size());
    FUZZ_CHECK(doc.kwdb_texts_done <= ArchiveMembers);
    return ok;
}

// The first member is the reference list, the others the study lists.
bool ReadZippedStudyLists(const QByteArray &packed)
{
    // The reference is taken off and the rest packed again, because ArchiveOf does its own
    // unpacking. From the seed of reference, words and other, the archive gets words as m0.lst and
    // other as m1.lst; the third place comes out empty and is skipped.
    QList<QByteArray> members = fuzzing::Unpacked(packed, ArchiveMembers);
    const QString reference = Written(QStringLiteral("reference.lst"), members.takeFirst());
    const QString zip = ArchiveOf(fuzzing::Packed(members), QStringLiteral("lst"));
    if (zip.isEmpty())
        return false;
    SetCurrentTool(KeywordsTool);
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    fuzzing::Reaching("T_WholeKeywordsHolder::ComputeKWs");
    const bool ok = doc.ComputeKWs({zip}, reference, QString(), KWNotInBatch, KWTwoPasses,
                                   KeyWordsDocumentKind, false);
    FUZZ_CHECK(doc.KWs() == nullptr || doc.KWs()->Count() <= packed.size());
    return ok;
}

// The document starts as a plain word list, and the computation fills its detailed consistency
// list from the archive. Each member can add one text at most, hence the limit on NTexts.
bool ReadZippedConsistencyLists(const QByteArray &packed)
{
    SetCurrentTool(WordlistTool);
    const QString zip = ArchiveOf(packed, QStringLiteral("lst"));
    if (zip.isEmpty())
        return false;
    auto doc = NewWordlistDocument(0);
    fuzzing::Reaching("T_WholeWordlistHolder::MakeDetailedConsistencyList");
    const bool ok = doc->MakeDetailedConsistencyList({zip});
    FUZZ_CHECK(doc->DetailedConsistencyList().Count() <= packed.size());
    FUZZ_CHECK(doc->DetailedConsistencyList().NTexts() <= ArchiveMembers);
    return ok;
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    // An input that yields no kind is refused here, before any of the run's state is touched.
    const auto chosen = fuzzing::Chosen(input, DocumentKinds);
    if (!chosen)
        return false;
    // Runs of the database and the computations ask before they go on and
    // stop on the stop flag: neither may carry over from an earlier input.
    // The documents read here run in the process's run.
    TRunContext &run = ProcessRunContext();
    run.panic_mode = StopLevelGoOn;
    run.Global_run_without_error_messages = true;
    // Only a reference into chosen, which lives until the end of the function.
    const QByteArray &body = chosen->rest;
    bool ok = false;
    switch (chosen->kind) {
    // These two kinds share a reader and differ in the seeds they start from; the association kind
    // below also needs an index handler.
    case WordListDocument:
    case ConsistencyDocument:
        ok = ReadWordlistDocument(body, false);
        break;
    case AssociationDocument:
        ok = ReadWordlistDocument(body, true);
        break;
    case KeyWordsDocument:
        ok = ReadKeyWordsDocument(body, KeyWordsDocumentKind);
        break;
    case KeyWordsDatabase:
        ok = ReadKeyWordsDocument(body, KeyWordsDatabaseDocumentKind);
        break;
    case ConcordanceDocument:
        ok = ReadConcordanceDocument(body);
        break;
    case JumpList:
        ok = ReadJumpList(body);
        break;
    case IndexWords:
        ok = ReadIndexWords(body);
        break;
    case ZippedKeyWordFiles:
        ok = ReadZippedKeyWordFiles(body);
        break;
    case ZippedStudyLists:
        ok = ReadZippedStudyLists(body);
        break;
    case ZippedConsistencyLists:
        ok = ReadZippedConsistencyLists(body);
        break;
    // Not a kind but their number; it is listed so that the switch names every enumerator, and the
    // result stays false.
    case DocumentKinds:
        break;
    }
    // The readers return early on their own, so every input that reached the switch also comes
    // through here and leaves no batch state or failure message to the next.
    ResetBatchProcedures();
    run.Global_FailureMessage.clear();
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    // The reference list shares cat and dog with the study list but claims a hundred times the
    // running words. Cat has frequency 4 in 40 words here and 5 in 4000 there, 10% against 0.125%,
    // so the key-word computation has a real difference to work on.
    const QByteArray words = SavedWordList({QStringLiteral("cat"), QStringLiteral("dog"), QStringLiteral("sat")}, 40);
    const QByteArray reference = SavedWordList(
        {QStringLiteral("cat"), QStringLiteral("dog"), QStringLiteral("the"), QStringLiteral("a")}, 4000);
    const QByteArray other = SavedWordList({QStringLiteral("cat"), QStringLiteral("ran")}, 20);
    // The order inside the packed seeds matters: ReadZippedStudyLists takes the first member as
    // the reference. Seeds of two members are enough for the archive kinds, since the third is
    // then empty and left out.
    const QList<QPair<QString, QByteArray>> seeds = {
        {QStringLiteral("word-list"), Choose(WordListDocument, words)},
        {QStringLiteral("consistency"), Choose(ConsistencyDocument, SavedConsistencyList())},
        {QStringLiteral("association"), Choose(AssociationDocument, SavedAssociationList())},
        {QStringLiteral("key-words"), Choose(KeyWordsDocument, SavedKeyWords(QStringLiteral("/texts/a.txt")))},
        {QStringLiteral("database"), Choose(KeyWordsDatabase, SavedDatabase())},
        {QStringLiteral("concordance"), Choose(ConcordanceDocument, SavedConcordance())},
        {QStringLiteral("jump-list"), Choose(JumpList, SavedJumpList())},
        {QStringLiteral("index-words"), Choose(IndexWords, SavedIndex())},
        {QStringLiteral("zipped-key-words"),
         Choose(ZippedKeyWordFiles, fuzzing::Packed({SavedKeyWords(QStringLiteral("/texts/a.txt")),
                                                     SavedKeyWords(QStringLiteral("/texts/b.txt"))}))},
        {QStringLiteral("zipped-study-lists"), Choose(ZippedStudyLists, fuzzing::Packed({reference, words, other}))},
        {QStringLiteral("zipped-consistency"), Choose(ZippedConsistencyLists, fuzzing::Packed({words, other}))},
    };
    QList<TFuzzSeed> out;
    for (const auto &[name, bytes] : seeds) {
        // A seed whose writer failed is only its kind byte.
        if (bytes.size() > 1)
            out.append({name, bytes});
    }
    return out;
}

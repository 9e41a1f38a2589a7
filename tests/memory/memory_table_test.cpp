// Every reader of outside input, given a file far larger than it can hold,
// refuses it or reads on within a bound. Each row runs its reader in a child
// process whose address space may grow by a fixed headroom only, on a sparse
// file of 2 GiB (which costs no disk), and measures the child's peak resident
// memory from the start of the read. A reader that takes the file's size on
// trust runs out of address space and fails its row; one that keeps a
// multiple of the file fails its bound.
#include "help_text_row.h"
#include "tests/corpus/index_fixture.h"
#include "tests/programs/formatmill/step_cases.h"
#include "tests/testsupport/address_space.h"
#include "tests/testsupport/allocation_watch.h"
#include "tests/testsupport/concordance_one_text.h"
#include "tests/testsupport/concordance_sublists.h"
#include "tests/testsupport/fork_ready.h"
#include "tests/testsupport/proc_status.h"
#include "tests/testsupport/saved_list_document.h"
#include "tests/testsupport/testsupport.h"

#include "core/TagHandlingOnlyParts.h"
#include "core/batch_procedures.h"
#include "core/chosenfilesbaseU_new.h"
#include "core/chosenfilesbase_private.h"
#include "core/headingsU.h"
#include "core/html_utils.h"
#include "core/mv_stats_list.h"
#include "core/myTagSwapLists.h"
#include "core/search_engines.h"
#include "core/simple_user_entry_fileU.h"
#include "core/text_memory_stream.h"
#include "corpus/communicate_with_concord.h"
#include "corpus/conc_buffer_processor.h"
#include "corpus/concordance_document.h"
#include "corpus/concordance_modify.h"
#include "corpus/detailed_consistency_list.h"
#include "corpus/index_files.h"
#include "corpus/index_handler.h"
#include "corpus/keyword_computation.h"
#include "corpus/keyword_list.h"
#include "corpus/keywords_document.h"
#include "corpus/moving_window.h"
#include "corpus/sourcetext_edits.h"
#include "corpus/text_to_utf16.h"
#include "corpus/wordlist.h"
#include "corpus/wordlist_document.h"
#include "outside/binary_stream.h"
#include "outside/file_chunker.h"
#include "outside/file_comparer.h"
#include "outside/file_insertion.h"
#include "outside/suite_mutex.h"
#include "outside/tokvault.h"
#include "outside/lemmatiser.h"
#include "outside/mdef.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_exceptions.h"
#include "outside/text_scrambling.h"
#include "outside/tokvault_file.h"
#include "outside/zip_utils.h"
#include "programs/bytescope/byte_source.h"
#include "programs/bytescope/bytescopeU.h"
#include "programs/contrastor/text_file_lines.h"
#include "programs/diskkit/diskkit_file_tasks.h"
#include "programs/diskkit/file_joining.h"
#include "programs/formatmill/convertpdftotextu.h"
#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/formatmill_imports.h"
#include "programs/formatmill/formatmillsearchengine.h"
#include "programs/formatmill/myexcelreader.h"
#include "programs/formatmill/word_document_text.h"
#include "programs/legacylift/legacy_state.h"
#include "programs/legacylift/msave16.h"
#include "programs/legacylift/old_conversion.h"
#include "programs/netharvest/netharvest_page_saving.h"
#include "programs/netharvest/web_bot_threaded_unit_new.h"
#include "shell/readandsaveini.h"
#include "shell/rtf_reader.h"
#include "shell/shell_services.h"
#include "spreadsheet/CFile.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"

#include <httplib.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTextDocument>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kHugeFileBytes = qint64(2) << 30;
// What the child's address space may grow by: far less than the file, so a
// reader that reserves room for the whole file fails at once.
constexpr long long kAddressHeadroom = 768LL << 20;
// Resident memory a reader of a file of zeros may add: it keeps nothing of
// such a file, so this is its working buffers and the libraries it wakes.
constexpr qint64 kPeakBound = 64LL << 20;
// What a row may write to one file: a reader that copies the file it reads
// (a filter, a converter, a working copy) fails its write there.
constexpr rlim_t kWrittenBytes = rlim_t(64) << 20;
// A row still running after this long has hung; it is ended and fails.
constexpr unsigned kHangSeconds = 120;

constexpr int32_t kTool = 3;
constexpr int32_t kEnglish = 1033;
constexpr uint16_t kLatin = 1252;

// A reader run on the file at path; it may refuse the file or read it, but it
// must return.
using TRead = void (*)(const QString &path);

struct TMemoryRow {
    const char *reader;    // as fuzz/readers.txt names it
    const char *fileName;  // the name the reader is given: some look at the ending
    TRead read;
    // What the reader may keep of the file at most, and the multiple of it
    // its memory may reach over kPeakBound.
    qint64 keeps = 0;
    int multiple = 0;
};

void ReadLegacyWordList(const QString &path)
{
    ResetLegacyState();
    int32_t start = 0, listCount = 0, totalWords = 0;
    bool was16 = false, moreFollows = true, languageStored = false, codePageChanged = false;
    uint8_t group = 0, language = 0, kind = 0;
    save_rec_type settings;
    std::unique_ptr<TStatsHolderList> stats;
    std::unique_ptr<TWdList> words;
    LoadOldWordList(path, start, listCount, was16, moreFollows, languageStored, codePageChanged, group, language,
                    settings, stats, words, totalWords, kind, false);
}

void ReadLegacyConcordance(const QString &path)
{
    ResetLegacyState();
    old_conc_save_rec_type settings;
    uint8_t group = 0;
    std::unique_ptr<TDir_Info_List> folders;
    std::unique_ptr<TFileDetailsHolderList> details;
    std::unique_ptr<TCollocSortList> collocates;
    std::unique_ptr<TConcList> lines;
    std::unique_ptr<QStringList> notes;
    LoadOldConcordance(path, settings, group, folders, details, collocates, lines, notes);
}

void ReadTextChunks(const QString &path)
{
    TChosenFileDetailsFullRec d;
    d.folder = path.left(path.lastIndexOf(u'/'));
    d.base.file_name = path.mid(path.lastIndexOf(u'/') + 1);
    TPlainTextChunkOwner owner;
    uint32_t startFrom = 0;
    TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
    if (!stream.MeasureTheFile(d))
        return;
    uint32_t from = 0;
    // A few chunks show whether one chunk's memory is bounded; the whole
    // file would only repeat them.
    for (int chunk = 0; chunk < 4; ++chunk) {
        if (stream.LoadFromAFile(chunk, d, from) < 0)
            return;
        TFileHandledRec rec;
        stream.PrepareChunk(chunk, rec);
        from = stream.Last_chunk_ended_at;
        if (!stream.MoreToRead())
            return;
    }
}

void ReadWorkbook(const QString &path)
{
    InstallXLSReader();
    InstallXLSWriter();
    try {
        TXLSFile file;
        file.OpenFile(path);
    } catch (const Exception &) {
    }
}

void ReadExcelCells(const QString &path)
{
    InstallXLSReader();
    try {
        int32_t rows = 0, columns = 0;
        ExcelSheetCells(path, 0, rows, columns);
    } catch (const Exception &) {
    }
}

// A picture put on a sheet is read when the workbook is written.
void WritePictureOfFile(const QString &path)
{
    InstallXLSReader();
    InstallXLSWriter();
    try {
        TXLSFile file;
        file.Workbook()->Sheets()->GetSheet(0)->Images()->Add(path, 0, 0);
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        file.SaveToStream(out);
    } catch (const Exception &) {
    }
}

// A picture a program hands over as an open stream.
void WritePictureOfStream(const QString &path)
{
    InstallXLSReader();
    InstallXLSWriter();
    QFile stream(path);
    if (!stream.open(QIODevice::ReadOnly))
        return;
    try {
        TXLSFile file;
        file.Workbook()->Sheets()->GetSheet(0)->Images()->AddFromStream(stream, 0, 0, 1, 2);
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        file.SaveToStream(out);
    } catch (const Exception &) {
    }
}

void ReadCompoundDocument(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    try {
        TCFile::CreateFromStream(file);
    } catch (const ECFileError &) {
    }
}

void ViewBytes(const QString &path)
{
    TByteSource source;
    if (!source.Open(path))
        return;
    // The view asks for rows at the start, the middle and the end.
    char rows[4096];
    for (int64_t at : {int64_t(0), source.Size() / 2, source.Size() - 4096})
        source.Read(at, rows, sizeof rows);
}

// ---------------------------------------------------------------------------
// Rows whose reader takes more than a path: each sets up what the reader
// needs in the row's folder, with the huge file in the place a user's file
// would be.

QString Beside(const QString &path, const QString &name)
{
    return path.left(path.lastIndexOf(u'/') + 1) + name;
}

// Moves the huge file to where the reader looks for it; its path there.
QString PutAt(const QString &huge, const QString &place)
{
    QDir().mkpath(QFileInfo(place).absolutePath());
    QFile::remove(place);
    return std::rename(QFile::encodeName(huge).constData(), QFile::encodeName(place).constData()) == 0 ? place
                                                                                                       : QString();
}

// Writes bytes over the start of a file, leaving the rest of it as it is:
// a huge file that opens as a sound one would.
void OverwriteStart(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.write(bytes);
}

// The bytes of a genuine file a row starts its huge one with, read by its
// size: the row's own set-up asks for no block the reader does not.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(std::min(file.size(), qint64(64) << 20)) : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// A reader of a stream given the huge file opened as that stream, as the
// programs open a saved document and hand its stream on.
template <class Read>
void OnStream(const QString &path, Read read)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        read(file);
}

void ReadListStream(TMVBaseList &list, const QString &path)
{
    OnStream(path, [&](QIODevice &in) { list.ReadFromStream(in); });
}

void ReadWordListStream(const QString &path)
{
    TMVWordList list(&EntryClassOf<TWordlistEntry>, nullptr, 0);
    list.SetUnicode(true);
    list.SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::WordList), 0, false));
    ReadListStream(list, path);
}

void ReadKeyWordListStream(const QString &path)
{
    TKeyWordList list(&EntryClassOf<TKeyWordEntry>, nullptr, 0);
    list.SetUnicode(true);
    list.SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::KeyWords), 0, false));
    ReadListStream(list, path);
}

void ReadConsistencyListStream(const QString &path)
{
    TDetailedConsistencyList list(&EntryClassOf<TDetailedConsistencyEntry>, nullptr, 0);
    list.DetConsistSettings.n_texts = 2;
    list.SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::DetailedConsistency), 0, false, 2));
    ReadListStream(list, path);
}

T_WholeConcordHolder &ConcordanceDocument()
{
    static T_WholeConcordHolder *doc = [] {
        SetConcSaveRec(TConcSettingsRec32());
        return new T_WholeConcordHolder;
    }();
    return *doc;
}

// A concordance of "cat" over one text, as the concordancer makes it.
struct TConcordanceOfText {
    explicit TConcordanceOfText(bool maySaveCopy)
    {
        SetAllDefaults();
        TConcSettingsRec32 s;
        GetConcSaveRec(s);
        s.entries_wanted_per_sw = 50;
        s.CharactersToSaveOnDisk = 40;
        SetConcSaveRec(s);
        doc = std::make_unique<T_WholeConcordHolder>();
        run = std::make_unique<TConcordRunSettings>(doc.get());
        run->maySaveBufferFile = maySaveCopy;
        const textsett_rec32 &ts = doc->TextSettings;
        words = std::make_unique<TSearchWordItems>(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        words->AddASearchWord(QStringLiteral("cat"));
    }
    bool Over(const QString &path)
    {
        doc->fSWs->Clear();
        const TChosenFileDetailsFullRec d = concrun::EnterOneText(*doc, *words, path);
        TSearchAndDoEngine engine(doc->ConcordanceList().OperatingInUnicode(), true, words->TheLCID());
        TConcordBufferProcessor p(doc.get(), true, {}, words.get(), nullptr, nullptr, nullptr, &engine,
                                  ListTypeOf(TListKind::Concordance), false, d, nullptr);
        return p.SetupTheBuffer() && p.ReadAndProcess(1);
    }

    std::unique_ptr<T_WholeConcordHolder> doc;
    std::unique_ptr<TConcordRunSettings> run;
    std::unique_ptr<TSearchWordItems> words;
};

const QByteArray kConcordedText = "the cat sat on the mat. a cat ran.\n";

// The lines of a concordance read again from its text, which has become
// the huge file since.
void RereadConcordanceLines(const QString &huge)
{
    const QString text = Beside(huge, QStringLiteral("t.txt"));
    WriteBytes(text, kConcordedText);
    TConcordanceOfText made(false);
    if (!made.Over(text) || PutAt(huge, text).isEmpty())
        return;
    SetConcordanceRereader(std::make_shared<TConcordBufferRereader>());
    TConcordanceList &lines = made.doc->ConcordanceList();
    for (int i = 0; i < lines.Count(); ++i)
        lines.ConcordData(i, true);
    SetConcordanceRereader(nullptr);
}

// A tag put at a hit of a concordance whose text has become the huge file.
void TagHitOfChangedText(const QString &huge)
{
    const QString text = Beside(huge, QStringLiteral("t.txt"));
    WriteBytes(text, kConcordedText);
    TConcordanceOfText made(false);
    if (!made.Over(text) || made.doc->ConcordanceList().Count() == 0 || PutAt(huge, text).isEmpty())
        return;
    TSourceTextRun run;
    run.initials = QStringLiteral("mt");
    InsertTagAtHit(made.doc->ConcordanceList(), 0, QStringLiteral("checked"), run);
}

// A second run over a text whose pre-parsed copy is the huge file, starting
// with the genuine copy's bytes so that it is taken as the text's copy.
void ReadHugePreParsedCopy(const QString &huge)
{
    const QString text = Beside(huge, QStringLiteral("t.txt"));
    WriteBytes(text, kConcordedText);
    const QString copy = text + QStringLiteral(".MVpreparsed");
    {
        TConcordanceOfText made(true);
        if (!made.Over(text))
            return;
    }
    const QByteArray genuine = FileBytes(copy);
    const QFileInfo before(copy);
    const QDateTime written = before.lastModified();
    if (genuine.isEmpty() || PutAt(huge, copy).isEmpty())
        return;
    OverwriteStart(copy, genuine);
    QFile copied(copy);
    if (copied.open(QIODevice::ReadWrite))
        copied.setFileTime(written, QFileDevice::FileModificationTime);
    TConcordanceOfText again(false);
    again.Over(text);
}

// The pending change of a dated edit that is the huge file, starting with a
// genuine pending change's bytes.
void FinishHugePendingChange(const QString &huge)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(Beside(huge, QStringLiteral("data"))));
    const QString text = Beside(huge, QStringLiteral("t.txt"));
    WriteBytes(text, QByteArray("a cat\n"));
    QString tag;
    if (!BeginLoggedSourceTextChange(QStringLiteral("noun"), text, QStringLiteral("mt"), QStringLiteral("202612171200"),
                                     QString(), 2, TSourceTextAction::Set, QByteArray("a <ut_noun/>cat\n"), tag))
        return;
    const QString pending = SourceTextPendingChangeName();
    const QByteArray genuine = FileBytes(pending);
    if (genuine.isEmpty() || PutAt(huge, pending).isEmpty())
        return;
    OverwriteStart(pending, genuine);
    FinishPendingSourceTextChange();
}

// An index of two texts in the folder whose file of the kind given is the
// huge file, starting with the genuine file's bytes; the index's name.
QString IndexWithHugeFile(const testsupport::ScratchDir &dir, const QString &huge, QString TIndexFilenames::*which)
{
    indexfixture::FixtureIndex(dir, {"the cat sat. the dog ran.", "a cat ran off."}).reset();
    const QString name = dir.file(QStringLiteral("fixture"));
    const QString place = IndexFilenamesFor(name).*which;
    const QByteArray genuine = FileBytes(place);
    if (genuine.isEmpty() || PutAt(huge, place).isEmpty())
        return QString();
    OverwriteStart(place, genuine);
    return name;
}

void AddToIndexWithHugeTokens(const QString &huge)
{
    const testsupport::ScratchDir dir;
    const QString name = IndexWithHugeFile(dir, huge, &TIndexFilenames::tokens);
    if (name.isEmpty())
        return;
    TIndexHandler index(nullptr, nullptr, name, imAddTexts, wordlist_settings_rec{});
    index.SetShuffleSeed(1);
    index.LoadedTheFiles();
}

void LoadWordsOfIndexWithHugeTypes(const QString &huge)
{
    SetCurrentTool(WordlistTool);
    const testsupport::ScratchDir dir;
    const QString name = IndexWithHugeFile(dir, huge, &TIndexFilenames::types);
    if (name.isEmpty())
        return;
    T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 23, false, false, nullptr, nullptr);
    doc.OpenAnIndexAndLoadWords(name);
}

void ReadWordListDocument(const QString &path)
{
    SetCurrentTool(WordlistTool);
    T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    doc.ReadWholeFromFile(path, WordlistTool);
}

void ReadKeyWordsDocument(const QString &path)
{
    SetCurrentTool(KeywordsTool);
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    doc.ReadWholeFromFile(path, KeywordsTool);
}

void ReadConcordanceDocument(const QString &path)
{
    SetCurrentTool(kTool);
    SetConcSaveRec(TConcSettingsRec32());
    T_WholeConcordHolder doc;
    doc.ReadWholeFromFile(path, kTool);
}

void MakeKeyWordDatabase(const QString &zip)
{
    SetCurrentTool(KeywordsTool);
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    doc.ComputeKWDatabase({zip});
}

// Key words of a study list against the huge file as the reference list.
void ComputeKeyWordsAgainst(const QString &reference)
{
    SetCurrentTool(KeywordsTool);
    const QString folder = Beside(reference, QStringLiteral("study"));
    QDir().mkpath(folder);
    WriteBytes(folder + QStringLiteral("/s.lst"), QByteArray("not a list"));
    const QString zip = Beside(reference, QStringLiteral("study.zip"));
    if (ZipFolderIntoArchive(zip, folder, QByteArray(), nullptr, nullptr) != 2)
        return;
    T_WholeKeywordsHolder doc(KeyWordsDocumentKind);
    doc.ComputeKWs({zip}, reference, QString(), KWNotInBatch, KWTwoPasses, KeyWordsDocumentKind, false);
}

void MakeConsistencyOf(const QStringList &lists)
{
    SetCurrentTool(WordlistTool);
    SetAllDefaults();
    T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    doc.MakeDetailedConsistencyList(lists);
}

void ReadMediaLookUpTable(const QString &huge)
{
    const QString table = PutAt(huge, Beside(huge, QStringLiteral("table.txt")));
    const QString text = Beside(huge, QStringLiteral("t.txt"));
    WriteBytes(text, "a text\n");
    TMediaMarkersRec markers;
    GetMediaMarkers(markers);
    markers.find_mode = 2;
    SetWideText(markers.filename_marker, QStringLiteral("FILE="));
    SetWideText(markers.lookup_table_name, QStringLiteral("table.txt"));
    SetTokvaultValue(-1, QStringLiteral("MediaMarkers"), markers.ToBytes());
    ProcessedMediaTags(QStringLiteral("<clip>"), text, 1);
}

// The restorer handed a cut file whose manifest is the huge file.
void RestoreFromHugeManifest(const QString &huge)
{
    const QString manifest = PutAt(huge, Beside(huge, QStringLiteral("big.dat.chunks")));
    const QString first = Beside(huge, QStringLiteral("big.dat.001"));
    WriteBytes(first, "chunk");
    const QString back = Beside(huge, QStringLiteral("back"));
    QDir().mkpath(back);
    TFileChunker chunker;
    chunker.RestoreAllChunks(first, 0, back, false);
}

// The huge file cut into chunks of 512 MB: the first chunk's write stops
// at the row's file-size limit.
void CutHugeFile(const QString &huge)
{
    const QString chunks = Beside(huge, QStringLiteral("chunks"));
    QDir().mkpath(chunks);
    TFileChunker chunker;
    chunker.MakeChunkFiles(huge, qint64(512) << 20, chunks, false);
}

void CompareWithCopy(const QString &huge)
{
    const QString other = Beside(huge, QStringLiteral("other.dat"));
    QFile copy(other);
    if (!copy.open(QIODevice::WriteOnly) || !copy.resize(kHugeFileBytes))
        return;
    copy.close();
    TFileComparer comparer;
    comparer.FileName1 = huge;
    comparer.FileName2 = other;
    comparer.Compare();
}

void JoinHugeFile(const QString &huge)
{
    const QString in = Beside(huge, QString());
    const QString out = Beside(huge, QStringLiteral("joined"));
    QDir().mkpath(out);
    TFileJoiner joiner(out);
    joiner.joiner_settings.base_input_dir = in;
    joiner.joiner_settings.base_output_dir = out;
    joiner.joiner_settings.eot = QStringLiteral("<text #>");
    joiner.joiner_settings.max_size = 4096;
    joiner.AddToJoinerFile(huge);
}

void FilterHugeFile(const QString &huge)
{
    const QString found = Beside(huge, QStringLiteral("found"));
    const QString missing = Beside(huge, QStringLiteral("missing"));
    QDir().mkpath(found);
    QDir().mkpath(missing);
    TFormatmill engine(true, true, 0, nullptr);
    engine.FilteredAFile(huge, found, nullptr, QStringLiteral("the"), QString(), QString(), QString(), TFCopy,
                         TFFP_anywhere, true, missing, false, false, false, false);
}

// The conversion steps the converter's fuzz target takes together.
void ConvertHugeFile(const QString &huge)
{
    const QString target = Beside(huge, QStringLiteral("converted"));
    QDir().mkpath(target);
    TSetOfTFileConvertType steps;
    for (TFileConvertType step : {TC_from_Unix, TC_from_HTML_entities, TC_clearing_Markup, TC_into_Unicode})
        steps.Include(step);
    TFormatmill engine(true, true, 0, nullptr);
    // The text is converted in pieces: a few hundred megabytes of them show
    // whether a piece's memory is bounded, the rest would only repeat them
    // (and take minutes on a loaded machine). A stop ends the file there.
    engine.SetOnProgress([](int32_t kibDone, int32_t) {
        if (kibDone >= (256 << 10))
            ProcessRunContext().panic_mode = 1;
    });
    engine.ConvertedAFile(huge, Beside(huge, QString()), target, 1000, 0, steps, true, true);
    ProcessRunContext().panic_mode = 0;
}

// The step of the batch converter that the next row runs: each row runs in
// a child of its own, which takes it from here.
const TFormatmillStepCase *StepCaseOfTheRow = nullptr;

void ConvertWithTheRowsStep(const QString &path)
{
    const QString target = Beside(path, QStringLiteral("converted"));
    QDir().mkpath(target);
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    StepCaseOfTheRow->setUp(*engine);
    engine->ConvertedAFile(path, Beside(path, QString()), target, 250, 0, StepCaseOfTheRow->actions, true, true);
}

// The bytes another reader hands on: at most what that reader takes, read
// from the start of the file.
QByteArray FirstBytes(const QString &path, qint64 most)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(most) : QByteArray();
}

void DecodeFetchedPage(const QString &path)
{
    DecodePageBytes(FirstBytes(path, MaxPageBytes), QByteArrayLiteral("text/html; charset=utf-8"));
}

void SaveFetchedPage(const QString &path)
{
    TPageSaveJob job;
    job.folder = Beside(path, QStringLiteral("saved"));
    job.searchWords = QStringLiteral("pages");
    job.params.RemoveMarkup = true;
    QDir().mkpath(job.folder);
    SavePage(DecodePageBytes(FirstBytes(path, MaxPageBytes), QByteArrayLiteral("text/html; charset=utf-8")),
             QStringLiteral("http://127.0.0.1/page.html"), job, 1000);
}

void ReadRtfBytes(const QString &path)
{
    QTextDocument document;
    ReadRtfIntoDocument(FirstBytes(path, kRtfMaxFileSize), document);
}

void ReadDocxMember(const QString &path)
{
    QString text;
    DOCXDocumentXMLText(FirstBytes(path, MaxDOCXDocumentBytes), text);
}

void ReadLockFile(const QString &huge)
{
    const QString name = QStringLiteral("memory table mutex %1").arg(::getpid());
    const QString place = NamedMutexPath(name);
    if (place.isEmpty() || PutAt(huge, place).isEmpty())
        return;
    NamedMutexExists(name);
    QFile::remove(place);
}

void ReadCustomisedHeadings(const QString &huge)
{
    const list_type kind = ListTypeOf(TListKind::WordList);
    if (PutAt(huge, TGridHeaderList::CustomisedFilename(kind)).isEmpty())
        return;
    TGridHeaderList headings(kind);
    headings.ReadCustomised(kind);
}

class TKeepListAt : public TTagsToKeepList {
public:
    explicit TKeepListAt(const QString &path) : TTagsToKeepList(kEnglish, kLatin), path_(path) {}
    QString TempFilename() const override { return path_; }

private:
    QString path_;
};

class TKeptItems : public TSimpleUserTextFileReader {
protected:
    void AddIfFormatOK(const QString &item) override { items_.append(item); }

private:
    QStringList items_;
};

// A page served from a loopback server, its body the huge file read as it
// is sent, in chunks with no length given beforehand: the fetch learns the
// page is too large only as it comes.
void FetchHugePage(const QString &huge)
{
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(1); };
    server.Get("/page", [&](const httplib::Request &, httplib::Response &res) {
        auto file = std::make_shared<QFile>(huge);
        if (!file->open(QIODevice::ReadOnly))
            return;
        res.set_chunked_content_provider("text/html", [file](size_t offset, httplib::DataSink &sink) {
            char block[64 * 1024];
            file->seek(qint64(offset));
            const qint64 got = file->read(block, qint64(sizeof block));
            if (got <= 0) {
                sink.done();
                return true;
            }
            return sink.write(block, size_t(got));
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TNetharvParams params;
    params.ConnectTimeoutMS = 5000;
    FetchPage(QStringLiteral("http://127.0.0.1:%1/page").arg(port), params);
    server.stop();
    serving.join();
}

// One row per reader of a file, in the order of fuzz/readers.txt's targets.
// A reader that keeps part of what it reads states how much (keeps) and the
// multiple of it that its memory may reach beyond kPeakBound.
const TMemoryRow kRows[] = {
    {"TFileChunker::RestoreAllChunks", "restored.dat", RestoreFromHugeManifest},
    {"TFileChunker::MakeChunkFiles", "cut.dat", CutHugeFile},
    {"CompareContents", "one.dat", CompareWithCopy},
    {"ScanFileForHole", "scanned.txt", [](const QString &p) { ScanFileForHole(p); }},
    {"TFileJoiner::AddToJoinerFile", "in.txt", JoinHugeFile},
    {"TByteSource", "big.view", ViewBytes},
    {"ReadColourFile", "big.colours",
     [](const QString &p) {
         TCharacterColours fore, back;
         ReadColourFile(p, fore, back);
     }},
    {"ConvertPDFToText", "big.pdf", [](const QString &p) { ConvertPDFToText(p); }},
    {"copiedWhole", "text.txt", FilterHugeFile},
    {"TUserSuppliedTextReader::LoadFromFile", "instructions.txt",
     [](const QString &p) {
         TFormatmillTranslationList list;
         list.mode = TC_multiple_changes;
         list.LoadFromFile(p);
     }},
    {"TFormatmill::ConvertedAFile", "text.htm", ConvertHugeFile},
    {"txtFieldsUpToLastValue", "big.xls", ReadExcelCells},
    {"LockIsKept", "lock", ReadLockFile},
    {"ReadWholeFile", "big.txt", [](const QString &p) { InsertIntoFileA(p, QByteArray("<ut_1/>"), false, 0); }},
    {"TGridHeaderList::ReadCustomised", "headings", ReadCustomisedHeadings},
    {"TBaseSwapList::LoadFromTempFile", "tags.tmp",
     [](const QString &p) {
         TKeepListAt list(p);
         list.LoadFromTempFile();
     }},
    {"LoadRtfFile", "big.rtf",
     [](const QString &p) {
         QTextDocument document;
         LoadRtfFile(p, document);
     }},
    {"TConcordBufferProcessor::RereadLine", "changed.txt", RereadConcordanceLines},
    {"LoadTextAtHit", "changed.txt", TagHitOfChangedText},
    {"ReadEditableFile", "big.txt", [](const QString &p) { ReplaceSpacesInFileRangeW(p, u'_', 0, 100); }},
    {"ConvertATextFileAnsiToUTF16", "big.txt", [](const QString &p) { ConvertATextFileAnsiToUTF16(p, kLatin); }},
    {"ProcessedMediaTags", "table.txt", ReadMediaLookUpTable},
    {"FileContentsType", "big.txt", [](const QString &p) { FileContentsType(p, true); }},
    {"ToolAddAFile", "big.txt",
     [](const QString &p) {
         TSharedChosenFilesClass chosen(false, {}, 1);
         chosen.ToolAddAFile(p);
     }},
    {"TIndexHandler::StartTokenWorkingCopy", "tokens", AddToIndexWithHugeTokens},
    {"TConsistencyMaking::ReadLists", "a.lst",
     [](const QString &p) {
         const QString other = Beside(p, QStringLiteral("b.lst"));
         WriteBytes(other, QByteArray());
         MakeConsistencyOf({p, other});
     }},
    {"TBufferProcessor::ReadPreParsedBuffer", "copy", ReadHugePreParsedCopy},
    {"FinishPendingSourceTextChange", "pending", FinishHugePendingChange},
    {"TSharedChosenFilesClass::ReadFromStream", "chosen.set",
     [](const QString &p) {
         TSharedChosenFilesClass set(false, nullptr, kTool);
         OnStream(p, [&](QIODevice &in) { set.ReadFromStream(in); });
     }},
    {"TCFile::CreateFromStream", "big.doc", ReadCompoundDocument},
    {"TMVBaseList::ReadFromStream", "big.cnc",
     [](const QString &p) { ReadListStream(*concsublists::Sublists(ConcordanceDocument())[0], p); }},
    {"TConcordanceList::ReadFromStream", "big.cnc",
     [](const QString &p) { ReadListStream(ConcordanceDocument().ConcordanceList(), p); }},
    {"TConcordFilenamelist::ReadFromStream", "big.cnc",
     [](const QString &p) { ReadListStream(ConcordanceDocument().Filenames(), p); }},
    {"TDetailedConsistencyList::ReadFromStream", "big.lst", ReadConsistencyListStream},
    {"TFormatmillTranslationList::LoadFromStream", "instructions.txt",
     [](const QString &p) {
         TFormatmillTranslationList list;
         list.mode = TC_multiple_changes;
         OnStream(p, [&](QIODevice &in) { list.LoadFromStream(in); });
     }},
    {"T_WholeWordlistHolder::ReadWholeFromFile", "big.lst", ReadWordListDocument},
    {"T_WholeKeywordsHolder::ReadWholeFromFile", "big.kws", ReadKeyWordsDocument},
    {"T_WholeConcordHolder::ReadWholeFromFile", "big.cnc", ReadConcordanceDocument},
    {"TConcordJumpToList::ReadFromStream", "jumps",
     [](const QString &p) {
         TConcordJumpToList list;
         OnStream(p, [&](QIODevice &in) { list.ReadFromStream(in); });
     }},
    {"T_WholeWordlistHolder::OpenAnIndexAndLoadWords", "types", LoadWordsOfIndexWithHugeTypes},
    {"T_WholeKeywordsHolder::ComputeKWDatabase", "lists.zip", MakeKeyWordDatabase},
    {"T_WholeKeywordsHolder::ComputeKWs", "reference.lst", ComputeKeyWordsAgainst},
    {"T_WholeWordlistHolder::MakeDetailedConsistencyList", "lists.zip",
     [](const QString &p) { MakeConsistencyOf({p}); }},
    {"TGridHeaderList::ReadFromStream", "headings",
     [](const QString &p) {
         TGridHeaderList list(0);
         OnStream(p, [&](QIODevice &in) { list.ReadFromStream(in); });
     }},
    {"TMyIniFile::ReadSections", "big.ini", [](const QString &p) { TMyIniFile(p).ReadSections(); }},
    {"TKeyWordList::ReadFromStream", "big.kws", ReadKeyWordListStream},
    {"OldFileKind", "big.old", [](const QString &p) { OldFileKind(p); }},
    {"LoadOldConcordance", "big.old", ReadLegacyConcordance},
    {"LoadOldWordList", "big.old", ReadLegacyWordList},
    {"LoadedOne", "lemmas.txt", [](const QString &p) { LoadedOne(kTool, p, LemmaListKind, nullptr, nullptr, kEnglish); }},
    {"TMovingWindowPlotDataHolder::ReadPlotDataFromStream", "big.plotdata",
     [](const QString &p) {
         TMovingWindowPlotDataHolder data(0, 0);
         OnStream(p, [&](QIODevice &in) { data.ReadPlotDataFromStream(in); });
     }},
    {"TListHolder::ReadWholeFromFile", "big.lst",
     [](const QString &p) {
         SetCurrentTool(savedlist::kSavedListTool);
         savedlist::TListHolder holder;
         holder.ReadWholeFromFile(p, savedlist::kSavedListTool);
     }},
    {"TSearchWordItems::LoadFromFile", "words.txt",
     [](const QString &p) {
         TSearchWordItems words;
         words.LoadFromFile(p);
     }},
    {"TSearchWordItems::ReadFromStream", "words.bin",
     [](const QString &p) {
         TSearchWordItems words;
         OnStream(p, [&](QIODevice &in) { words.ReadFromStream(in); });
     }},
    {"TTokvaultFile::Deserialise", "big.vault",
     [](const QString &p) {
         TTokvaultFile store(p);
         store.values();
     }},
    {"TMVStatsList::ReadFromFile", "big.stats",
     [](const QString &p) {
         SetCurrentTool(kTool);
         TMVStatsList list(&EntryClassOf<TStatsEntry>, 0);
         list.ReadFromFile(p);
     }},
    {"ReadStoredFileHeader", "big.lst",
     [](const QString &p) {
         TCheckSignature check;
         ReadStoredFileHeader(p, check);
     }},
    {"TTagsToKeepList::ReadFromStream", "tags.tmp",
     [](const QString &p) {
         TTagsToKeepList list(kEnglish, kLatin);
         OnStream(p, [&](QIODevice &in) { list.ReadFromStream(in); });
     }},
    {"TBaseSwapList::ReadFromUserSpecifiedFile", "big.tag",
     [](const QString &p) {
         TTagsToDeleteList list(kEnglish, kLatin);
         list.ReadFromUserSpecifiedFile(p);
     }},
    {"TMyMemoryStream::LoadFromAFile", "big.txt", ReadTextChunks},
    {"TMVFileDetails::ReadChosenFromPlainTextFile", "chosen.txt",
     [](const QString &p) {
         TMVFileDetails chosen(false, nullptr, 1);
         chosen.ReadChosenFromPlainTextFile(p);
     }},
    {"TEntityRecList::LoadedFromFile", "html_entities.txt",
     [](const QString &p) {
         TEntityRecList entities;
         entities.LoadedFromFile(p);
     }},
    {"LoadedScrambledTextFile", "big.MVencrypted",
     [](const QString &p) {
         QString text, error;
         LoadedScrambledTextFile(p, text, &error);
     }},
    {"ReadDeadKeyFile", "keys.dat",
     [](const QString &p) {
         QList<TDeadKeyEntry> entries;
         ReadDeadKeyFile(p, entries);
     }},
    {"LoadTextFileLines", "pairs.txt",
     [](const QString &p) {
         QStringList lines;
         LoadTextFileLines(p, lines);
     }},
    {"WordDocumentText", "big.doc",
     [](const QString &p) {
         QString text;
         WordDocumentText(p, text);
     }},
    {"DOCXFileText", "big.docx",
     [](const QString &p) {
         QString text;
         DOCXFileText(p, text);
     }},
    {"TMVWordList::ReadFromStream", "big.lst", ReadWordListStream},
    {"TXLSFile::OpenFile", "big.xls", ReadWorkbook},
    {"ListZipEntries", "big.zip",
     [](const QString &p) {
         QList<TZipEntryInfo> entries;
         ListZipEntries(p, entries);
     }},
    {"readImageData", "picture.png", WritePictureOfFile},
    {"readWholeDevice", "picture.png", WritePictureOfStream},
    // It keeps at most a page's limit of the reply, and its text.
    {"FetchPage", "page.html", FetchHugePage, MaxPageBytes, 3},
    {"TSimpleUserTextFileReader::LoadedFromFile", "items.txt",
     [](const QString &p) {
         TKeptItems items;
         items.LoadedFromFile(p);
     }},
    {"TForm2::FormCreate", "help.txt", ShowHelpText},
    // Readers of bytes that another reader took, given as many as it takes.
    {"DecodePageBytes", "page.html", DecodeFetchedPage, MaxPageBytes, 3},
    {"SavePage", "page.html", SaveFetchedPage, MaxPageBytes, 6},
    {"ReadRtfIntoDocument", "big.rtf", ReadRtfBytes, kRtfMaxFileSize, 3},
    {"DOCXDocumentXMLText", "document.xml", ReadDocxMember, MaxDOCXDocumentBytes, 3},
};

// The readers of outside input that are given no file of their own, each
// with where its input comes from.
struct TNoFileReader {
    const char *reader;
    const char *input;
};

const TNoFileReader kNoFileReaders[] = {
    {"ParametersWithTheirOwnBytes", "command line"},
    {"readFrames", "local socket's frames"},
    {"FileEndsWithLineBreak", "converter's own output"},
    {"TGlyphAnalysis::AnalyseBytes", "bytes the window read"},
};

// ---------------------------------------------------------------------------
// Valid records repeated: where a format has a record, a file of many of
// them shows how a reader's memory grows with what it keeps. 64 MB of
// records is far past the fixed part of any bound (kPeakBound), so a reader
// keeping several times the file fails, while every format's file is
// written once and linked for each of its rows, keeping the whole table
// within a couple of minutes on a loaded machine.
constexpr qint64 kRecordBytes = qint64(64) << 20;

enum class TRecordFormat : uint8_t {
    WordLines,    // "word\t1": a word list of the minimal-pair finder, or list items
    IniSections,  // an ini of many sections
    RealWords,    // a text of real words
    TagLines,     // a tag file of many tags
    SearchWords,  // a search-word list
    LemmaLines,   // "go -> went, gone"
    Instructions, // "\"colour\" -> \"color\""
    HtmlText,     // paragraphs of mark-up, entities and words
};

const char *const kFormatNames[] = {"word lines", "ini sections", "real words", "tag lines",
                                    "search words", "lemma lines", "instructions", "html"};

// One block of records; the file repeats it to kRecordBytes.
QByteArray RecordBlock(TRecordFormat format)
{
    QByteArray block;
    const char *const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "cafe", "river"};
    for (int i = 0; block.size() < 64 * 1024; ++i) {
        const QByteArray word = QByteArray(words[i % 10]) + QByteArray::number(i);
        switch (format) {
        case TRecordFormat::WordLines:
            block += word + "\t1\n";
            break;
        case TRecordFormat::IniSections:
            block += "[Section" + word + "]\ntext=" + word + "\nchecked=1\n";
            break;
        case TRecordFormat::RealWords:
            block += QByteArray(words[i % 10]) + (i % 12 == 11 ? ".\n" : " ");
            break;
        case TRecordFormat::TagLines:
            block += "<" + word + ">\r\n";
            break;
        case TRecordFormat::SearchWords:
            block += word + "*\r\n";
            break;
        case TRecordFormat::LemmaLines:
            block += word + " -> " + word + "s, " + word + "ed\r\n";
            break;
        case TRecordFormat::Instructions:
            block += "\"" + word + "\" -> \"" + word + "x\"\r\n";
            break;
        case TRecordFormat::HtmlText:
            block += "<p class=\"t\">The <b>" + word + "</b> &amp; the " + QByteArray(words[i % 10]) + "<!-- n --></p>\n";
            break;
        }
    }
    return block;
}

// The file of the format's records in the folder; empty when it cannot be
// written.
QString WriteRecords(const QString &folder, TRecordFormat format, qint64 bytes)
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/records");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    const QByteArray block = RecordBlock(format);
    for (qint64 at = 0; at + block.size() <= bytes; at += block.size())
        if (file.write(block) != block.size())
            return QString();
    return path;
}

// A row over a file of records; the reader may reach kPeakBound and the
// multiple of the file (what it keeps is at most the file). A reader that
// refuses a file over its own limit is given one just under it, so that the
// row shows what it keeps rather than its refusal.
struct TRecordRow {
    TMemoryRow row;
    TRecordFormat format;
    int multiple;
    qint64 bytes = kRecordBytes;
};

// Just under a limit of 16 MB and of 64 MB.
constexpr qint64 kUnder16MB = qint64(15) << 20;
constexpr qint64 kUnder64MB = qint64(60) << 20;
// The ini and search-word readers take far longer than the file's size
// would say (about 50 s for 60 MB of sections and for 15 MB of search
// words on a loaded machine): smaller files keep the table's time, and
// still show what they keep.
constexpr qint64 kIniBytes = qint64(8) << 20;
constexpr qint64 kSearchWordBytes = qint64(2) << 20;
// Under the converter's own limit, and enough for its multiple of 3 to stand
// well above kPeakBound.
constexpr qint64 kConvertedBytes = qint64(32) << 20;

const TMemoryRow &RowOf(const char *reader)
{
    for (const TMemoryRow &row : kRows)
        if (std::strcmp(row.reader, reader) == 0)
            return row;
    std::abort();
}

// A reader that only looks through the file keeps none of it (0). One that
// keeps every record as strings of a list may take 8 times the file: a
// short line held as a string in a list costs several times its bytes. A
// conversion keeps the text and what it becomes, 3 times the file.
const TRecordRow kRecordRows[] = {
    {RowOf("ScanFileForHole"), TRecordFormat::RealWords, 0},
    {RowOf("CompareContents"), TRecordFormat::RealWords, 0},
    {RowOf("TByteSource"), TRecordFormat::RealWords, 0},
    {RowOf("FileContentsType"), TRecordFormat::RealWords, 0},
    {RowOf("ToolAddAFile"), TRecordFormat::RealWords, 0},
    {RowOf("TMyMemoryStream::LoadFromAFile"), TRecordFormat::RealWords, 0},
    {RowOf("TUserSuppliedTextReader::LoadFromFile"), TRecordFormat::Instructions, 8, kUnder16MB},
    {RowOf("TMyIniFile::ReadSections"), TRecordFormat::IniSections, 8, kIniBytes},
    {RowOf("LoadedOne"), TRecordFormat::LemmaLines, 8, kUnder64MB},
    {RowOf("TSearchWordItems::LoadFromFile"), TRecordFormat::SearchWords, 8, kSearchWordBytes},
    {RowOf("TBaseSwapList::ReadFromUserSpecifiedFile"), TRecordFormat::TagLines, 8, kUnder16MB},
    {RowOf("TEntityRecList::LoadedFromFile"), TRecordFormat::WordLines, 8, kUnder16MB},
    {RowOf("TSimpleUserTextFileReader::LoadedFromFile"), TRecordFormat::WordLines, 8, kUnder16MB},
    {RowOf("LoadTextFileLines"), TRecordFormat::WordLines, 8},
    {RowOf("DecodePageBytes"), TRecordFormat::HtmlText, 3, kUnder64MB},
    {RowOf("SavePage"), TRecordFormat::HtmlText, 6, kUnder64MB},
    // A conversion keeps the text and its converted copy.
    {RowOf("TFormatmill::ConvertedAFile"), TRecordFormat::HtmlText, 3, kConvertedBytes},
};

// What the child reports of its run.
struct TRowRun {
    // The reader came back, with whatever answer, or refused with the
    // suite's error, and no block it asked for was refused for want of
    // address space: a refusal that comes from an allocation the address
    // space could not hold is the reader trusting a size, not its bound.
    bool returned = false;
    char said[96] = {};     // the start of that error's message, or of what escaped
    qint64 peakAdded = 0;   // peak resident bytes over those at the start
    double seconds = 0;
    qint64 largestBlock = 0;  // the largest single block asked for
    qint64 largestAt = -1;    // of a row over many inputs, the one that asked it
};

// Of a row whose reader is run over many inputs: the input that asked for
// the largest block so far (set in the child, reported with its run).
qint64 LargestBlockAt = -1;

// Starts the peak resident memory afresh at the present resident memory.
void ResetPeak()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
        ::close(fd);
    }
}

TRowRun RunRow(const TMemoryRow &row, const QString &path)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    std::fflush(nullptr);
    testsupport::ReadyForFork();
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        ::close(pipeEnds[0]);
        alarm(kHangSeconds);
        TRowRun run;
        long long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = rlim_t(pages * sysconf(_SC_PAGESIZE) + kAddressHeadroom);
        const rlimit bounds{limit, limit};
        // A reader that copies or rewrites the file it read stops at the
        // file-size limit with a failed write, so a row costs little disk.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit files{kWrittenBytes, kWrittenBytes};
        setrlimit(RLIMIT_FSIZE, &files);
        // Files a reader finds in the user's home are the row's own.
        qputenv("HOME", QFile::encodeName(QFileInfo(path).absolutePath()));
        if (pages > 0 && setrlimit(RLIMIT_AS, &bounds) == 0) {
            ResetPeak();
            const qint64 startKb = ProcStatusKiB("VmRSS");
            const auto began = std::chrono::steady_clock::now();
            testsupport::ForgetLargestBlock();
            testsupport::WatchAllocations(true);
            try {
                row.read(path);
                run.returned = true;
            } catch (const Exception &e) {
                // The suite's own error: a refusal, which the user is shown.
                run.returned = true;
                std::snprintf(run.said, sizeof run.said, "%s", e.what());
            } catch (const std::bad_alloc &) {
                std::snprintf(run.said, sizeof run.said, "out of memory");
            } catch (const std::exception &e) {
                // Any other escape is a fault of the reader too.
                std::snprintf(run.said, sizeof run.said, "%s", e.what());
            } catch (...) {
                std::snprintf(run.said, sizeof run.said, "an exception of no known kind");
            }
            testsupport::WatchAllocations(false);
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            run.peakAdded = (ProcStatusKiB("VmHWM") - startKb) * 1024;
            run.largestBlock = qint64(testsupport::LargestBlock());
            run.largestAt = LargestBlockAt;
            if (testsupport::RefusedBlocks() > 0) {
                run.returned = false;
                std::snprintf(run.said, sizeof run.said, "a block of %lld MB was more than the address space held",
                              static_cast<long long>(run.largestBlock >> 20));
            }
        }
        [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &run, sizeof run);
        _exit(0);
    }
    ::close(pipeEnds[1]);
    TRowRun run;
    const ssize_t got = ::read(pipeEnds[0], &run, sizeof run);
    ::close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != ssize_t(sizeof run) || !WIFEXITED(status))
        return {};
    return run;
}

// A sparse file of kHugeFileBytes in a folder of the row's own.
QString HugeSparseFile(const QString &folder, const char *name)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(kHugeFileBytes))
        return QString();
    return path;
}

// The readers fuzz/readers.txt lists, by name.
QSet<QByteArray> ListedReaders()
{
    QSet<QByteArray> readers;
    // The checkout as the tests find their data: tests/data lies two folders
    // below its root.
    QFile list(QDir::cleanPath(testsupport::dataFile(QString()) + QStringLiteral("/../../fuzz/readers.txt")));
    if (!list.open(QIODevice::ReadOnly))
        return readers;
    while (!list.atEnd()) {
        const QByteArray line = list.readLine().trimmed();
        const qsizetype gap = line.indexOf(' ');
        if (!line.isEmpty() && line[0] != '#' && gap > 0)
            readers.insert(line.mid(gap + 1).trimmed());
    }
    return readers;
}

}  // namespace

TEST(MemoryTable, EveryRowIsAListedReader)
{
    const QSet<QByteArray> listed = ListedReaders();
    ASSERT_FALSE(listed.isEmpty()) << "fuzz/readers.txt could not be read";
    for (const TMemoryRow &row : kRows)
        EXPECT_TRUE(listed.contains(row.reader)) << row.reader << " is not in fuzz/readers.txt";
    for (const TRecordRow &row : kRecordRows)
        EXPECT_TRUE(listed.contains(row.row.reader)) << row.row.reader << " is not in fuzz/readers.txt";
    for (const TNoFileReader &reader : kNoFileReaders)
        EXPECT_TRUE(listed.contains(reader.reader)) << reader.reader << " is not in fuzz/readers.txt";
}

// A reader of outside input the fuzz targets reach and this table does not
// run is one whose memory nobody watches.
TEST(MemoryTable, EveryListedReaderHasARowOrTakesNoFile)
{
    QSet<QByteArray> covered;
    for (const TMemoryRow &row : kRows)
        covered.insert(row.reader);
    for (const TNoFileReader &reader : kNoFileReaders) {
        EXPECT_FALSE(covered.contains(reader.reader)) << reader.reader << " has a row and is said to take no file";
        covered.insert(reader.reader);
    }
    const QSet<QByteArray> listed = ListedReaders();
    ASSERT_FALSE(listed.isEmpty()) << "fuzz/readers.txt could not be read";
    for (const QByteArray &reader : listed)
        EXPECT_TRUE(covered.contains(reader)) << reader.constData() << " has no row of the memory table";
}

// The bound of a row: kPeakBound and the multiple of what the reader keeps.
qint64 BoundOf(const TMemoryRow &row)
{
    return kPeakBound + row.keeps * row.multiple;
}

void PrintRow(const char *reader, const char *input, const TRowRun &run, qint64 bound)
{
    std::printf("%-52s %-20s %7.2f s  peak +%5lld MB  largest block %5lld MB  bound %5lld MB%s%s%s\n", reader, input,
                run.seconds, static_cast<long long>(run.peakAdded >> 20), static_cast<long long>(run.largestBlock >> 20),
                static_cast<long long>(bound >> 20),
                run.returned && run.peakAdded <= bound && run.largestBlock <= bound ? "" : "  FAILS",
                !run.said[0] ? "" : run.returned ? "  refused: " : "  escaped: ", run.said);
    std::fflush(stdout);
}

// The facts of a row's run against its bound: the reader returned (a
// refusal counts only when no block was refused it), and neither its peak
// nor the largest single block it asked for passed the bound.
void ExpectWithinBound(const TRowRun &run, qint64 bound)
{
    EXPECT_TRUE(run.returned) << "the reader ran out of address space, crashed or hung: " << run.said;
    EXPECT_LE(run.peakAdded, bound) << "peak " << run.peakAdded / (1 << 20) << " MB";
    EXPECT_LE(run.largestBlock, bound) << "a single block of " << run.largestBlock / (1 << 20) << " MB"
                                       << (run.largestAt >= 0 ? " asked for by the input changed at byte " +
                                                                    std::to_string(run.largestAt)
                                                              : std::string());
}

TEST(MemoryTable, EveryReaderOfAHugeFileRefusesItOrReadsOnWithinItsBound)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    testsupport::ScratchDir dir;
    int n = 0;
    for (const TMemoryRow &row : kRows) {
        SCOPED_TRACE(row.reader);
        const QString folder = dir.file(QStringLiteral("row%1").arg(++n));
        const QString path = HugeSparseFile(folder, row.fileName);
        ASSERT_FALSE(path.isEmpty());
        const TRowRun run = RunRow(row, path);
        ExpectWithinBound(run, BoundOf(row));
        PrintRow(row.reader, "2 GiB sparse", run, BoundOf(row));
        QDir(folder).removeRecursively();
    }
}

TEST(MemoryTable, EveryReaderOfManyValidRecordsKeepsWithinAMultipleOfThem)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    testsupport::ScratchDir dir;
    QHash<QString, QString> written;
    int n = 0;
    for (const TRecordRow &row : kRecordRows) {
        SCOPED_TRACE(row.row.reader);
        const QString name = QStringLiteral("records%1-%2").arg(int(row.format)).arg(row.bytes);
        QString &source = written[name];
        if (source.isEmpty())
            source = WriteRecords(dir.file(name), row.format, row.bytes);
        ASSERT_FALSE(source.isEmpty());
        const QString folder = dir.file(QStringLiteral("row%1").arg(++n));
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + QLatin1String(row.row.fileName);
        // A hard link: the row may move or rename its input, the records
        // stay for the next row of the format.
        ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()), 0);
        const TRowRun run = RunRow(row.row, path);
        const qint64 bound = kPeakBound + row.bytes * row.multiple;
        ExpectWithinBound(run, bound);
        const QByteArray input = QByteArray::number(row.bytes >> 20) + " MB " + kFormatNames[int(row.format)];
        PrintRow(row.row.reader, input.constData(), run, bound);
        QDir(folder).removeRecursively();
    }
}

// ---------------------------------------------------------------------------
// Small inputs: a reader given a file of a few kilobytes asks for blocks of
// a few kilobytes, however large the counts and lengths it holds. Each row's
// file is made by the suite's own saver; the reader is then run on it with
// each byte position in turn holding the largest field the format allows
// there (FF FF FF 7F: a byte of 255, a word of 65535, a 32-bit count of
// 2^31 - 1), and the largest block asked for over all of them is held
// against kSmallInputBlockBound. The pictures row puts four small pictures
// on a sheet, which is written with them.
constexpr qint64 kSmallInputBlockBound = qint64(16) << 20;
// The byte positions a row changes: the heads and first records of its file.
constexpr qsizetype kFieldPositions = 4096;
const char kLargestField[] = {'\xFF', '\xFF', '\xFF', '\x7F'};

struct TSmallInputRow {
    const char *reader;  // a reader of kRows, run on the file
    const char *fileName;
    // Makes the file in the folder with the suite's own saver; its bytes.
    std::function<QByteArray(const QString &folder)> make;
    // Runs the reader over the file in a way of its own, or nullptr: over
    // every byte position holding the largest field in turn.
    TRead read = nullptr;
};

QByteArray SavedListBytes(const QString &folder)
{
    SetCurrentTool(savedlist::kSavedListTool);
    savedlist::TListHolder holder;
    holder.MainNotes() << QStringLiteral("converted") << QStringLiteral("caf\u00e9");
    savedlist::TWordList &list = holder.list;
    list.GridHeadings().LoadStandardSet(0);
    for (int i = 0; i < 12; ++i)
        list.AddWord(QStringLiteral("word%1").arg(i), i);
    savedlist::MarkEntries(list);
    const QString path = folder + QStringLiteral("/made.lst");
    return holder.SaveToFile(path, 1, 2) ? FileBytes(path) : QByteArray();
}

QByteArray StatsListBytes(const QString &folder)
{
    SetCurrentTool(kTool);
    TMVStatsList list(&EntryClassOf<TStatsEntry>, 0);
    for (int i = 0; i < 3; ++i) {
        one_text_stats_rec d;
        d.file_name = QStringLiteral("/corpus/text%1.txt").arg(i);
        d.tokens_used = 100 + i;
        d.running_words = 105 + i;
        d.types = 50 + i;
        list.AddStats(d);
    }
    const QString path = folder + QStringLiteral("/made.stats");
    return list.SaveToFile(path) ? FileBytes(path) : QByteArray();
}

QByteArray ChosenSetBytes(const QString &)
{
    TSharedChosenFilesClass set(false, nullptr, kTool);
    for (const char *name : {"/corpus/a.txt", "/corpus/b.html", "/corpus/sub/c.txt"}) {
        TChosenFile_BaseRec rec;
        rec.folder_index = -1;
        rec.size = 100;
        rec.last_write = 40000;
        set.AddedAFile(rec, QString::fromLatin1(name));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return set.SaveToStream(buffer) ? bytes : QByteArray();
}

QByteArray WorkbookBytes(const QString &folder)
{
    InstallXLSReader();
    InstallXLSWriter();
    TXLSFile out;
    TSheet *sheet = out.Workbook()->Sheets()->GetSheet(0);
    sheet->SetName(QStringLiteral("Words"));
    sheet->Cells()->GetCell(0, 0)->SetValue(QStringLiteral("word"));
    sheet->Cells()->GetCell(1, 0)->SetValue(QStringLiteral("caf\u00e9"));
    sheet->Cells()->GetCell(1, 1)->SetValue(12.5);
    const QString path = folder + QStringLiteral("/made.xls");
    out.SaveAs(path);
    return FileBytes(path);
}

QByteArray ZipBytes(const QString &folder)
{
    const QString base = folder + QStringLiteral("/zipped");
    QDir().mkpath(base + QStringLiteral("/sub"));
    WriteBytes(base + QStringLiteral("/a.txt"), "the quick fox");
    WriteBytes(base + QStringLiteral("/sub/b.txt"), "ran off");
    const QString archive = folder + QStringLiteral("/made.zip");
    return ZipFolderIntoArchive(archive, base, QByteArray("a comment"), nullptr, nullptr) == 2 ? FileBytes(archive)
                                                                                                : QByteArray();
}

// A picture of a few dozen bytes, as a program puts one on a sheet.
QByteArray SmallPictureBytes(const QString &)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Four pictures beside the one given, put on a sheet and written with it.
void WriteFourPictures(const QString &path)
{
    InstallXLSReader();
    InstallXLSWriter();
    TXLSFile file;
    for (int picture = 0; picture < 4; ++picture) {
        const QString copy = Beside(path, QStringLiteral("picture%1.png").arg(picture));
        WriteBytes(copy, FileBytes(path));
        file.Workbook()->Sheets()->GetSheet(0)->Images()->Add(copy, picture, 0);
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    file.SaveToStream(out);
}

// The field reader every format's reader is built on, over the window a
// saved document is read through: its counted fields (bytes, UTF-16 units,
// a stretch skipped) each take their count from the file before them, read
// both field by field and from a held cursor. Its promise is that a count
// the file cannot hold fails the read; the readers check their counts
// first, so this row is where a window that takes a count on trust shows.
QByteArray CountedFieldsBytes(const QString &)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TBinaryWriter w(buffer);
    for (int pass = 0; pass < 2; ++pass) {
        w.i32(5);
        w.raw("bytes", 5);
        w.i32(5);
        w.utf16(QStringLiteral("units"));
        w.i32(4);
        w.raw("skip", 4);
    }
    return bytes;
}

void ReadCountedFieldsThroughAWindow(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    TWindowedReadDevice window(file);
    if (!window.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    TBinaryReader r(window);
    for (int pass = 0; pass < 2 && r.ok(); ++pass) {
        if (pass == 1)
            r.HoldCursor();
        r.bytes(r.i32());
        r.utf16(r.i32());
        r.skip(r.i32());
    }
}

QByteArray StreamBytes(const std::function<bool(QIODevice &)> &save)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return save(buffer) ? bytes : QByteArray();
}

QByteArray HeadingsBytes(const QString &)
{
    TGridHeaderList headings(ListTypeOf(TListKind::WordList));
    headings.LoadStandardSet(ListTypeOf(TListKind::WordList));
    return StreamBytes([&](QIODevice &out) { return headings.SaveToStream(out); });
}

QByteArray SearchWordsBytes(const QString &)
{
    TSearchWordItems words;
    for (const char *word : {"cat", "dog*", "caf\xC3\xA9"})
        words.AddASearchWord(QString::fromUtf8(word));
    return StreamBytes([&](QIODevice &out) { return words.SaveToStream(out); });
}

QByteArray SettingsStoreBytes(const QString &)
{
    QHash<QString, QVariant> values;
    values.insert(QStringLiteral("tool/3/handle"), 77);
    values.insert(QStringLiteral("folder"), QStringLiteral("/home/caf\u00e9"));
    values.insert(QStringLiteral("blob"), QByteArray("\x00\x01\x02", 3));
    return TTokvaultFile::Serialise(values);
}

// An index of two texts in the folder; its types file's bytes, which the
// row changes while the other files stay as made.
QByteArray IndexTypesBytes(const QString &folder)
{
    const testsupport::ScratchDir made;
    indexfixture::FixtureIndex(made, {"the cat sat. the dog ran.", "a cat ran off."}).reset();
    const TIndexFilenames names = IndexFilenamesFor(made.file(QStringLiteral("fixture")));
    for (const QString &member : {names.types, names.tokens, names.stats, names.markup})
        WriteBytes(folder + QLatin1Char('/') + QFileInfo(member).fileName(), FileBytes(member));
    return FileBytes(names.types);
}

void LoadWordsOfIndexOfTypes(const QString &types)
{
    SetCurrentTool(WordlistTool);
    T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 23, false, false, nullptr, nullptr);
    doc.OpenAnIndexAndLoadWords(types.chopped(int(sizeof ".types") - 1));
}

const TSmallInputRow kSmallInputRows[] = {
    {"TBinaryReader", "fields.bin", CountedFieldsBytes},
    {"TGridHeaderList::ReadFromStream", "headings", HeadingsBytes},
    {"TSearchWordItems::ReadFromStream", "words.bin", SearchWordsBytes},
    {"TTokvaultFile::Deserialise", "small.vault", SettingsStoreBytes},
    {"T_WholeWordlistHolder::OpenAnIndexAndLoadWords", "fixture.types", IndexTypesBytes},
    {"TListHolder::ReadWholeFromFile", "small.lst", SavedListBytes},
    {"TMVStatsList::ReadFromFile", "small.stats", StatsListBytes},
    {"TSharedChosenFilesClass::ReadFromStream", "chosen.set", ChosenSetBytes},
    {"TXLSFile::OpenFile", "small.xls", WorkbookBytes},
    {"TCFile::CreateFromStream", "small.doc", WorkbookBytes},
    {"ListZipEntries", "small.zip", ZipBytes},
    {"readImageData", "picture.png", SmallPictureBytes, WriteFourPictures},
};

// The row the child runs and its file's bytes as made.
const TSmallInputRow *SmallInputOfTheRow = nullptr;
QByteArray SmallInputBytes;

// The reader of a small input's row: the field reader's own, or the
// reader's row of the table.
TRead SmallInputReader(const TSmallInputRow &small)
{
    if (std::strcmp(small.reader, "TBinaryReader") == 0)
        return ReadCountedFieldsThroughAWindow;
    // The index is opened by its name, its other files beside the types.
    if (std::strcmp(small.reader, "T_WholeWordlistHolder::OpenAnIndexAndLoadWords") == 0)
        return LoadWordsOfIndexOfTypes;
    return RowOf(small.reader).read;
}

void ReadWithEachLargestField(const QString &path)
{
    const TRead read = SmallInputReader(*SmallInputOfTheRow);
    size_t largest = 0;
    for (qsizetype at = 0; at < std::min(SmallInputBytes.size(), kFieldPositions); ++at) {
        QByteArray bytes = SmallInputBytes;
        bytes.replace(at, std::min<qsizetype>(sizeof kLargestField, bytes.size() - at),
                      QByteArray(kLargestField, sizeof kLargestField));
        bytes.truncate(SmallInputBytes.size());
        WriteBytes(path, bytes);
        try {
            read(path);
        } catch (const Exception &) {
            // A refusal: what it asked for on the way is what counts.
        }
        if (testsupport::LargestBlock() > largest) {
            largest = testsupport::LargestBlock();
            LargestBlockAt = at;
        }
    }
}

TEST(MemoryTable, EveryReaderOfASmallFileAsksForSmallBlocksWhateverItsCountsSay)
{
    if (testsupport::SanitizedBuild() || !testsupport::kAllocationsWatched)
        GTEST_SKIP() << "the sanitizers reserve address space and watch the allocator themselves";
    testsupport::ScratchDir dir;
    int n = 0;
    for (const TSmallInputRow &small : kSmallInputRows) {
        SCOPED_TRACE(small.reader);
        const QString folder = dir.file(QStringLiteral("small%1").arg(++n));
        QDir().mkpath(folder);
        SmallInputOfTheRow = &small;
        SmallInputBytes = small.make(folder);
        ASSERT_FALSE(SmallInputBytes.isEmpty()) << "the file could not be made";
        const QString path = folder + QLatin1Char('/') + QLatin1String(small.fileName);
        WriteBytes(path, SmallInputBytes);
        const TMemoryRow row = {small.reader, small.fileName, small.read ? small.read : ReadWithEachLargestField};
        const TRowRun run = RunRow(row, path);
        ExpectWithinBound(run, kSmallInputBlockBound);
        const QByteArray input = QByteArray::number(SmallInputBytes.size()) + " bytes" +
                                 (small.read ? QByteArray(" x 4") : QByteArray(", largest fields"));
        PrintRow(small.reader, input.constData(), run, kSmallInputBlockBound);
        QDir(folder).removeRecursively();
    }
}

// Each step of the batch converter on a text of tagged lines: a step run in
// pieces holds a piece at a time, one that needs the whole text holds it and
// what it makes of it, each within its stated multiple of the file. The text
// is small enough for its UTF-16 output to stay under the rows' write limit.
constexpr qint64 kStepTextBytes = qint64(24) << 20;

TEST(MemoryTable, EveryStepOfTheBatchConverterKeepsWithinItsMultipleOfTheText)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    testsupport::ScratchDir dir;
    const QString source = dir.file(QStringLiteral("text/records"));
    QDir().mkpath(QFileInfo(source).absolutePath());
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && WriteTaggedLines(file, kStepTextBytes));
    }
    const qint64 bytes = QFileInfo(source).size();
    const TMemoryRow row = {"TFormatmill::ConvertedAFile", "text.txt", ConvertWithTheRowsStep};
    int n = 0;
    for (const TFormatmillStepCase &step : kFormatmillStepCases) {
        SCOPED_TRACE(step.step);
        const QString folder = dir.file(QStringLiteral("step%1").arg(++n));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/text.txt");
        ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()), 0);
        StepCaseOfTheRow = &step;
        const TRowRun run = RunRow(row, path);
        const qint64 bound = kPeakBound + bytes * step.multiple;
        ExpectWithinBound(run, bound);
        const QByteArray input = QByteArray::number(bytes >> 20) + " MB, " + step.step;
        PrintRow(row.reader, input.constData(), run, bound);
        QDir(folder).removeRecursively();
    }
}

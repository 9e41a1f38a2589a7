/*
 * Builds word lists and indexes from the chosen texts. MakeWordlist drives a run through four
 * steps, reset, prepare, read each text and finish, which share one TWordlistRun, and then reports
 * the outcome. A buffer processor feeds the words of a text into a tree, and RecordTextStatistics
 * adds a row for the text and brings the overall figures up to date. FinishList turns the tree
 * into a sorted list, or for an index takes the totals from the index handler. In the batch modes
 * a list is finished, saved and cleared inside the reading loop, so the tree and the statistics
 * start again for the next one.
 */
#include "corpus/make_wordlist.h"

#include "core/chosenfilesbase_private.h"
#include "core/due_by_time.h"
#include "core/mvelin_minimal_progress.h"
#include "core/text_buffer_reuse.h"
#include "core/text_memory_stream.h"
#include "corpus/index_handler.h"
#include "corpus/text_to_utf16.h"
#include "corpus/wordlist_counting.h"
#include "outside/code_pages.h"
#include "outside/file_names.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/mykpsmall.h"
#include "outside/notes_runtime.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/word_finder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr list_type WordListKind = ListTypeOf(TListKind::WordList);
constexpr list_type IndexKind = ListTypeOf(TListKind::Index);
// The process-time slot of sorting.
constexpr list_type SortingTimeSlot = 42;
// A memory report after every this many texts.
constexpr int32_t MemoryReportEvery = 64;
// Words of the log's look at a new list.
constexpr int32_t WordsLogged = 50;
constexpr int32_t WordsPerLogLine = 10;

// The last part of a folder's name.
QString FolderShortName(const QString &folder)
{
    // Trailing separators go first, otherwise the part after the last one would be empty:
    // "texts/plays/" becomes "texts/plays" and gives "plays". A name without a separator is kept
    // whole, since lastIndexOf gives -1 and mid then starts at 0.
    QString f = folder;
    while (f.size() > 1 && (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\'))))
        f.chop(1);
    const qsizetype cut = std::max(f.lastIndexOf(QLatin1Char('/')), f.lastIndexOf(QLatin1Char('\\')));
    return SafeFileName(f.mid(cut + 1));
}

// Both modes end a list after each text. They part only over zipping: the first makes one zip at
// the end of the run, the second one at the end of each folder.
bool ListPerText(TBatchMode mode) { return mode == bmListPerText || mode == bmListPerTextZipPerFolder; }

// The chosen-texts kind of a text read.
uint8_t KindOfTextRead(const TWordlistBufferProcessor &processor, const TChosenFileDetailsFullRec &d,
                       const TTextTagHandler *tags)
{
    const TFileHandledRec &handled = processor.FileHandledInfo;
    // When there is a tag handler, its Unicode flag decides and the processor is not asked.
    const bool readsUtf16 = tags ? tags->fUse_Unicode : processor.TextIsUnicode();
    uint8_t kind = tkAnsi;
    // Being in a zip outranks the encoding, so a UTF-16 text inside a zip is recorded as a zip
    // member only.
    if (d.base.zip_entry > 0)
        kind = tkZipMember;
    else if (readsUtf16 && !handled.converted_to_unicode)
        kind = tkUtf16;
    // The signature is a flag laid over the kind chosen above, so it can go with any of the three.
    if (handled.utf8_signature)
        kind |= tkUtf8Signature;
    return kind;
}

// A new list of a batch starts with its text (or with the first text of a
// folder, given as folderStart): counts and overall statistics from zero,
// and for a folder the zip's name and its list of names anew.
void StartListOfBatch(T_WholeWordlistHolder &doc, TWordlistTree &tree, TBatchMode mode,
                      const TChosenFileDetailsFullRec *folderStart, QStringList &batch_zip_strings)
{
    // Inside a folder folderStart is null, so the names gathered for the zip go on growing from
    // text to text, while the counts below are still zeroed for each new list.
    if ((mode == bmListPerTextZipPerFolder || mode == bmListPerFolder) && folderStart) {
        TBatchProceduresRec &batch = BatchProcedures();
        if (mode == bmListPerFolder)
            doc.StatsList().ClearFolders();
        batch_zip_strings.clear();
        doc.BatchSavednames.clear();
        batch.ZipShortFilename = FolderShortName(folderStart->folder) + QStringLiteral(".zip");
        batch.FolderAddonName.clear();
    }
    tree.fOverall_Stats = one_text_stats_rec();
    // The fresh record has replaced the whole of the old one, so the block size has to be put back
    // from the settings.
    tree.fOverall_Stats.sttr_basis = doc.WordlistSettings.sttr_block_size;
    doc.WordlistSettings.running_words = 0;
    doc.WordlistSettings.types_count = 0;
    doc.WordlistSettings.entry_count = 0;
}

}  // namespace

// The state the steps of one MakeWordlist run share.
struct T_WholeWordlistHolder::TWordlistRun {
    TWordlistRun(TSharedChosenFilesClass &DataToProcess, list_type type, TBatchMode ABatchMode, int32_t &converted)
        : data(DataToProcess), type_of_list(type), requested_mode(ABatchMode), convertedtoUnicode(converted)
    {
    }

    TSharedChosenFilesClass &data;
    list_type type_of_list;
    TBatchMode requested_mode;
    // Refers to the caller's own counter. prepareRun zeroes it, so a run refused in resetForRun
    // leaves the caller's value as it was.
    int32_t &convertedtoUnicode;
    // Lists per text or folder are made only for word lists.
    TBatchMode mode = bmOneList;
    int32_t texts = 0;
    // Once false it stays false, as the later steps test it before setting it. A text that can't
    // be read does not touch it; a failed batch save or zip does.
    bool ok = false;
    QStringList batch_zip_strings;
    std::unique_ptr<TWordlistTree> tree;
    bool precomposed = false;
    int32_t overall_rws = 0;
    // The overall counts as they stood before the current text, in the order tokens, sentences,
    // paragraphs, headings, sections. MadeOneFileWordlist fills it and RecordTextStatistics reads
    // it by these positions.
    TTextStatsIntegerArray snapshot{};
    // Every report may reach the settings store, so the progress display
    // hears of the run's texts by time.
    TDueByTime progressDue;
};

bool T_WholeWordlistHolder::MakeWordlist(TSharedChosenFilesClass &DataToProcess, TBatchMode ABatchMode,
                                         list_type type_of_list, int32_t &convertedtoUnicode)
{
    TWordlistRun run(DataToProcess, type_of_list, ABatchMode, convertedtoUnicode);
    // Taken before the old state is reset and cleared by hand once the list is finished, so that
    // logging and reporting run outside it.
    TDataBusyGuard busy;
    resetForRun(run);
    if (run.ok) {
        prepareRun(run);
        {
            // Every text of the run is read into the same buffers, which go
            // before the list is handed over and sorted.
            TTextBufferReuse reuse;
            // A panic mode other than 0 passes over the remaining texts but does not skip
            // finishRun. With 1 or 2 FinishList still works on what was read; from 3 upwards it
            // returns at once.
            for (int32_t i = 0; i < run.texts; ++i)
                if (Run().panic_mode == 0)
                    readTextOfRun(run, i);
        }
        finishRun(run);
    }
    busy.Clear();
    if (keeping_log)
        logFirstWords();
    reportRunOutcome(run);
    return run.ok;
}

void T_WholeWordlistHolder::resetForRun(TWordlistRun &run)
{
    TBatchProceduresRec &batch = BatchProcedures();
    error_filename.clear();
    Run().Global_process_times.fill(0);
    StartTiming();
    // The requested mode is stored in the shared batch record as it came, even for an index. Code
    // that reads it from there has to apply the word-list-only rule itself, as MadeOneFileWordlist
    // does.
    batch.mode = run.requested_mode;
    batch_mode = run.requested_mode;
    ProgressReporter->ClearBarsOnly();
    dudfiles.clear();
    BatchSavednames.clear();
    Run().panic_mode = 0;
    SetTimesEndOfTextHeaderCut(0);

    run.texts = run.data.FileCount();
    run.ok = run.texts > 0;
    // An index needs a handler that is ready to compute. A kind that is neither index nor word
    // list is refused, whatever texts were chosen.
    if (run.type_of_list == IndexKind)
        run.ok = run.ok && fIndexHandler && fIndexHandler->ReadyToStartComputing();
    else if (run.type_of_list != WordListKind)
        run.ok = false;
    run.mode = run.type_of_list == WordListKind ? run.requested_mode : TBatchMode(bmOneList);
}

void T_WholeWordlistHolder::prepareRun(TWordlistRun &run)
{
    TBatchProceduresRec &batch = BatchProcedures();
    ThisList = run.type_of_list;
    if (fWords->ListType() != run.type_of_list)
        fWords->ChangeListType(run.type_of_list);
    ProgressReporter->ProgressShortMessage(QString::fromLatin1(list_type_as_string[run.type_of_list]));
    SetUpGridHeadings();
    // Set before the tree is made, because the tree is constructed from these overall statistics.
    fStats->Overall_stats.sttr_basis = WordlistSettings.sttr_block_size;
    run.tree = std::make_unique<TWordlistTree>(this, fStats->Overall_stats);
    run.tree->Seed_Tree();
    SetTotalTextsToProcess(run.texts);
    if (run.mode != bmOneList) {
        // The root folder names the zip to begin with. In the two modes that work by folder,
        // StartListOfBatch replaces this name at the first text of each folder.
        batch.ZipShortFilename = FolderShortName(batch.BatchRootFolder) + QStringLiteral(".zip");
        if (batch.OnBatchFileNameAndMaxN)
            batch.OnBatchFileNameAndMaxN(batch.ZipShortFilename, QString(_MVCreating), run.texts);
    }
    run.convertedtoUnicode = 0;
    run.precomposed = FoldsToPrecomposed(TextSettings);
}

void T_WholeWordlistHolder::readTextOfRun(TWordlistRun &run, int32_t i)
{
    TBatchProceduresRec &batch = BatchProcedures();
    const TBatchMode mode = run.mode;
    TChosenFileDetailsFullRec d = run.data.GetFullFileDetails(i);
    if (run.progressDue.Due()) {
        ProgressReporter->ProgressLongMessage(FullNameOfChosenText(d));
        ProgressReporter->ThisPercent(0);
        // The product is taken in 64 bits because i * 100 would overflow 32 bits from about 21
        // million texts. Text 50 of 200 gives 25, the share finished before this text.
        ProgressReporter->OverallPercent(int32_t(int64_t(i) * 100 / std::max(1, run.texts)));
    }
    // Falls on texts 63, 127 and so on, counting from 0, so a run of fewer than 64 texts makes no
    // such report.
    if (i % MemoryReportEvery == MemoryReportEvery - 1)
        ProgressReporter->Memory();
    const bool starting = run.data.starting_a_folder;
    const bool finishing = run.data.finishing_a_folder;
    // The suggested name is renewed wherever a new list begins: at the first text, at each text in
    // the per-text modes, and at the start of a folder in the per-folder mode.
    if (i == 0 || ListPerText(mode) || (mode == bmListPerFolder && starting))
        SuggestedFilename = run.data.SuggestedFilename();

    int32_t wdcount = 0;
    uint8_t fset = 0;
    uint8_t fwanted = 0;
    // When this returns false the word count, status and kind of the chosen text are left as they
    // were, and the run goes on with the next text.
    if (MadeOneFileWordlist(i, run.texts, run.overall_rws, d, run.type_of_list, *run.tree, run.batch_zip_strings,
                            run.snapshot, starting, run.precomposed, run.data.GetTextDate(i), wdcount,
                            run.convertedtoUnicode, fset, fwanted)) {
        run.data.SetWords(i, wdcount);
        run.data.SetStatus(i, fwanted);
        run.data.SetKind(i, fset);
    }

    const bool listEnds = ListPerText(mode) || (mode == bmListPerFolder && finishing);
    if (!listEnds) {
        run.overall_rws = WordlistSettings.running_words;
        return;
    }
    // The order matters from here on: the tree must hand over its items before Restart, its
    // running words must be added before they are zeroed, and the list must be saved before it is
    // cleared.
    FinishList(run.type_of_list, *run.tree, mode);
    run.overall_rws += WordlistSettings.running_words;
    run.tree->Restart();
    WordlistSettings.running_words = 0;
    AddNotes(i + 1, d.base.file_name, Format(QString(_MVBasedOnNmanyFiles), {double(run.texts)}));
    if (run.ok) {
        const QString name =
            mode == bmListPerFolder ? Format(QString(_MVTheseFiles), {FolderShortName(d.folder)}) : d.base.file_name;
        // After a failed save the later texts are still read and their lists finished, but nothing
        // more is saved or zipped.
        run.ok = BatchSaveToTempDir(name, i + 1, run.texts);
    }
    // Zips at the last text of a folder. The comparison relies on the order of the batch mode
    // values, the modes that zip by folder standing from bmListPerTextZipPerFolder upwards.
    if (run.ok && batch.Zip_Too && finishing && mode >= bmListPerTextZipPerFolder)
        run.ok = BatchZipFromTempDir(batch.ZipShortFilename, true, run.batch_zip_strings);
    fWords->ClearButNotGridHeadings();
    fStats->ClearButNotGridHeadings();
}

void T_WholeWordlistHolder::finishRun(TWordlistRun &run)
{
    TBatchProceduresRec &batch = BatchProcedures();
    // In this mode each list was already finished, saved and cleared as its text was read, so only
    // the one zip for the whole run is left to make, and only if every save succeeded.
    if (run.type_of_list == WordListKind && run.mode == bmListPerText && batch.Zip_Too) {
        if (run.ok)
            run.ok = BatchZipFromTempDir(batch.ZipShortFilename, false, run.data);
    } else {
        FinishList(run.type_of_list, *run.tree, run.mode);
        AddATimingNote(run.type_of_list);
        AddATimingNote(SortingTimeSlot);
    }
    // Has to be read before the tree is released on the next line.
    fWords->StoredListInfo.data.has_affixes = run.tree->has_defined_tags ? 1 : 0;
    run.tree.reset();
}

void T_WholeWordlistHolder::logFirstWords()
{
    const int32_t shown = std::min(WordsLogged, fWords->Count());
    AddToLogFile(Format(QString(_MVFirstNWords), {double(shown)}), true);
    QString line;
    for (int32_t n = 0; n < shown; ++n) {
        line += Format(QString(_MVWordNIs), {double(n + 1), fWords->MainWordOfEntry(n)}) + QStringLiteral("; ");
        // A line is written after every tenth word and after the last, so 23 words give lines of
        // 10, 10 and 3. An empty list logs only the heading.
        if ((n + 1) % WordsPerLogLine == 0 || n + 1 == shown) {
            AddToLogFile(line, true);
            line.clear();
        }
    }
}

void T_WholeWordlistHolder::reportRunOutcome(const TWordlistRun &run)
{
    if (!run.ok) {
        // The name table is read only for kinds up to MaxListType; a higher one gets an empty name
        // instead of a read past the end.
        const QString kind =
            run.type_of_list <= MaxListType ? QString::fromLatin1(list_type_as_string[run.type_of_list]) : QString();
        ProgressReporter->ShowError(Format(QString(_MVProblemMakingX), {kind, error_filename}));
        return;
    }
    if (run.type_of_list != WordListKind)
        return;
    ProgressReporter->ProgressShortMessage(QString(_MVDone));
    // Batch lists got their notes as each was finished. Here the texts listed as duds are taken
    // off: 200 chosen with 3 duds gives 197.
    if (run.mode == bmOneList)
        AddNotes(0, QString(),
                 Format(QString(_MVBasedOnNmanyFiles), {double(run.texts - int32_t(dudfiles.size()))}));
}

void T_WholeWordlistHolder::FinishList(list_type type_of_list, TWordlistTree &tree, TBatchMode mode)
{
    if (Run().panic_mode >= 3)
        return;
    if (type_of_list == IndexKind || mode == bmOneList)
        ProgressReporter->OverallPercent(100);
    FinaliseStandardDeviations(fStats->Overall_stats);
    fStats->ComputeTotalWordStats();
    // An index keeps its entries in the handler, so nothing is handed over from the tree and the
    // sorting, lemma and stop-list steps are passed by.
    if (type_of_list == IndexKind) {
        Run().Global_process_times[IndexKind] = ElapsedTime(true);
        fStats->SetOverallEntries(int32_t(fIndexHandler ? fIndexHandler->overall_index_types : 0));
        return;
    }
    tree.HandItemsToWordList();
    Run().Global_process_times[WordListKind] = ElapsedTime(true);
    // Counted before lemmas and stop words are dealt with, so the entry and type counts set from
    // it are those of the full list.
    const int32_t entries = fWords->Count();
    fStats->SetOverallEntries(entries);
    WordlistSettings.entry_count = entries;
    WordlistSettings.types_count = entries;
    fWords->SetSortSystem(0, wordlist_alphabetical);
    // The sort takes inclusive bounds, and an empty list would give it an upper bound of -1. The
    // frequency order is then computed directly instead.
    if (entries > 0)
        fWords->SortWithProgress(fWords->LCID(), 0, 0, entries - 1, false);
    else
        fWords->ComputeFrequencyOrder();
    Run().Global_process_times[SortingTimeSlot] = ElapsedTime(true);
    if (Using_Lemmalist)
        fWords->CheckLemmas(false);
    if (Using_Stoplist)
        fWords->CheckStops();
    // Comes after CheckStops, so that the figures copied are those left once the stop list has
    // been applied.
    fStats->SetStopListInfo(fWords->stoplist_types, fWords->stoplist_tokens, fWords->stoplist_wordlengths);
}

bool T_WholeWordlistHolder::MadeOneFileWordlist(int32_t c, int32_t out_of, int32_t overall_rws,
                                                TChosenFileDetailsFullRec &d, list_type type_of_list,
                                                TWordlistTree &TheTree, QStringList &batch_zip_strings,
                                                TTextStatsIntegerArray &ATempSetOfWDCounts, bool starting_a_folder,
                                                bool ARequiringPrecomposedCharacters, double aJulianDate,
                                                int32_t &wdcount, int32_t &convertedtoUnicode, uint8_t &fset,
                                                uint8_t &fwanted)
{
    (void)out_of;
    TBatchProceduresRec &batch = BatchProcedures();
    // Repeats the rule of resetForRun, because the shared record holds the mode as requested and
    // an index is always made as one list.
    const TBatchMode mode = type_of_list == WordListKind ? batch.mode : TBatchMode(bmOneList);
    // An index numbers its texts on from those it already holds, so that
    // texts added in a later run keep numbers of their own.
    const bool indexing = type_of_list == IndexKind && fIndexHandler;
    // Text numbers start from 1 for a word list, so index 0 becomes text 1.
    const int32_t n = indexing ? fIndexHandler->NextTextNumber() : c + 1;
    const QString fullName = FullNameOfChosenText(d);

    // Preparing the text.
    TheTree.ftemp_stats = one_text_stats_rec();
    if (type_of_list == WordListKind && (ListPerText(mode) || (mode == bmListPerFolder && starting_a_folder)))
        StartListOfBatch(*this, TheTree, mode, starting_a_folder ? &d : nullptr, batch_zip_strings);
    // Added after StartListOfBatch, which empties these names at the start of a folder; the other
    // way round the folder's first text would be lost from them.
    if (mode == bmListPerTextZipPerFolder || mode == bmListPerFolder)
        batch_zip_strings << fullName;
    TheTree.ClearTheClearables();
    const one_text_stats_rec &overall = TheTree.fOverall_Stats;
    // Taken after any reset for a new list and before reading, so that the overall counts can
    // later be set to snapshot plus this text.
    ATempSetOfWDCounts = {overall.tokens_used, overall.sentences, overall.paragraphs, overall.headings,
                          overall.sections};
    TheTree.Clearables.file_number = n;
    if (indexing)
        fIndexHandler->SetRunningWordsAtFileStart(WordlistSettings.running_words);

    try {
        bool read = false;
        bool conversionTried = false;
        // A first attempt may already have added to the overall size. It is put back before a
        // second reading, so that the text is not counted twice.
        const int32_t sizeBefore = TheTree.fOverall_Stats.text_size;
        for (;;) {
            // Each attempt gets a new processor, so the second one opens the converted file from
            // the start.
            TWordlistBufferProcessor processor(this, c == 0, ARequiringPrecomposedCharacters, WordListKind, d,
                                               &TheTree, TextTagHandler,
                                               [&TheTree](bool IsUnicode) { TheTree.ConvertToUnicode(IsUnicode); });
            processor.PleaseConvertTheFileToUnicode = false;
            // The run names its texts on its own clock (readTextOfRun).
            processor.AnnounceTextName = false;
            read = processor.SetupTheBuffer() && processor.ReadAndProcess(n);
            if (read) {
                fset = KindOfTextRead(processor, d, TextTagHandler);
                // A text refused by the criteria still counts as read: it gets its statistics row
                // and the method returns true, with only the status telling it apart.
                fwanted = processor.FileHandledInfo.rejected_by_criteria ? tsNotWanted : tsWanted;
                RecordTextStatistics(c, type_of_list, TheTree, ATempSetOfWDCounts, processor, overall_rws,
                                     aJulianDate, wdcount);
                // If the handler fails here the method returns false although the statistics row
                // has already been added, and the text is not put among the duds.
                if (type_of_list == IndexKind && fIndexHandler) {
                    read = fIndexHandler->UpdatedMarkupSections(processor.SectionStarts)
                           && fIndexHandler->MakeLastEntryEOT();
                }
                break;
            }
            // One conversion at most: a text that still asks for it, or
            // whose conversion failed, is not read.
            if (processor.PleaseConvertTheFileToUnicode && !conversionTried && d.base.zip_entry <= 0) {
                // Set before the conversion is tried, so the loop runs at most twice. Members of a
                // zip never come here, since the conversion works on a file on disk.
                conversionTried = true;
                TheTree.fOverall_Stats.text_size = sizeBefore;
                if (ConvertATextFileAnsiToUTF16(fullName, LCIDToCodePage(fWords->LCID()))) {
                    ++convertedtoUnicode;
                    continue;
                }
            }
            if (OnDudFile)
                OnDudFile(d);
            // These names are counted in reportRunOutcome to work out how many texts the list
            // rests on.
            dudfiles << fullName;
            break;
        }
        return read;
    } catch (...) {
        // An exception ends this text only. Its name is kept for the error message, should the run
        // fail later, and the loop in MakeWordlist carries on.
        error_filename = fullName;
        return false;
    }
}

void T_WholeWordlistHolder::RecordTextStatistics(int32_t c, list_type type_of_list, TWordlistTree &tree,
                                                 const TTextStatsIntegerArray &snapshot,
                                                 const TWordlistBufferProcessor &processor, int32_t overall_rws,
                                                 double aJulianDate, int32_t &wdcount)
{
    one_text_stats_rec &t = tree.ftemp_stats;
    one_text_stats_rec &all = tree.fOverall_Stats;
    const std::array<int32_t, 5> &wd = tree.Clearables.wd_contagems;
    // The row's number is its text's (from 0), which for an index goes on
    // from the texts of earlier runs.
    t.text_number = type_of_list == IndexKind && fIndexHandler ? tree.Clearables.file_number - 1 : c;
    t.text_size = int32_t(uint32_t(uint64_t(processor.FileHandledInfo.size) & 0xFFFFFFFFu));
    t.tokens_used = wd[0];
    // Set from the snapshot, not added to the running total, so it stays right even if the overall
    // count moved while the text was read. The word lengths below have no snapshot and are added
    // on.
    all.tokens_used = snapshot[0] + wd[0];
    for (size_t k = 0; k < t.word_lengths.size(); ++k)
        all.word_lengths[k] += t.word_lengths[k];

    MyYieldProcess();
    if (type_of_list == IndexKind && fIndexHandler) {
        all.types = int32_t(fIndexHandler->overall_index_types);
        t.types = fIndexHandler->this_files_index_entries;
    } else {
        t.types = tree.Clearables.this_files_entries;
        // Overall types can't be summed from the texts, as a word found in two of them is one
        // type: texts of 100 and 80 types sharing 30 make 150. The tree is asked instead.
        all.types = tree.TypesCount();
    }

    // With 40 sentences before this text and 12 in it the total becomes 52. These assignments come
    // before the open units are added, as they would overwrite anything already added to the
    // overall counts.
    all.sentences = t.sentences + snapshot[1];
    all.paragraphs = t.paragraphs + snapshot[2];
    all.headings = t.headings + snapshot[3];
    all.sections = t.sections + snapshot[4];
    // The sentence, paragraph and section still open at the end of the text
    // count; an open heading does not.
    const std::pair<TUnitKind, int> open[] = {{ukSentence, 1}, {ukParagraph, 2}, {ukSection, 4}};
    for (const auto &[kind, counter] : open) {
        // The difference is the number of words since the last unit of that kind was closed: 120
        // words with the last sentence closed at 113 leaves one of 7. A difference of 0 means
        // nothing is open, and no unit is added.
        const int32_t length = std::max(0, wd[0] - wd[size_t(counter)]);
        if (length > 0)
            tree.AddUnitLength(length, kind);
    }

    // Worked out only now, when the lengths of the units left open have been added.
    FinaliseStandardDeviations(t);
    t.numbers_removed = tree.Clearables.numbers_removed_count;
    all.numbers_removed += t.numbers_removed;
    wdcount = t.running_words;
    t.date = aJulianDate;
    // The overall record takes the date of each text in turn and so ends with that of the last one
    // read.
    all.date = aJulianDate;

    const TBatchMode mode = BatchProcedures().mode;
    fStats->Add(TStatsEntry::Create(t, fStats.get(), ListPerText(mode)));
    // FinishList works from this copy, so it is renewed after every text that was read.
    fStats->Overall_stats = all;

    if (fRunningWordsDue.Due())
        ProgressReporter->RunningWords(overall_rws);
    MyYieldProcess();
    // Posted, not sent, so the run does not wait for the window to deal with it; without a window
    // nothing is posted.
    if (global_own_HWnd != 0)
        PostMessage(global_own_HWnd, MV_WM_TYPES_SO_FAR, c, all.types);
}

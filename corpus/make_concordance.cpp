#include "corpus/make_concordance.h"

#include "core/batch_procedures.h"
#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "core/text_buffer_reuse.h"
#include "core/text_memory_stream.h"
#include "corpus/concordance_plot.h"
#include "corpus/concordance_timeline.h"
#include "outside/file_names.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/my_string_functions.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/notes_runtime.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/word_finder.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>

namespace {

// The kinds of the lists the steps of a run fill, for their timings.
constexpr list_type ConcordanceTiming = ListTypeOf(TListKind::Concordance);
constexpr list_type FinalSortTiming = ListTypeOf(TListKind::Sorting);
constexpr list_type CollocatesTiming = ListTypeOf(TListKind::Collocates);
constexpr list_type ClustersTiming = ListTypeOf(TListKind::Clusters);
constexpr list_type PatternsTiming = ListTypeOf(TListKind::Patterns);
constexpr list_type PlotTiming = ListTypeOf(TListKind::ConcordancePlot);
constexpr list_type TimelineTiming = ListTypeOf(TListKind::Timeline);
constexpr std::array<list_type, 5> FollowUpTimings = {CollocatesTiming, ClustersTiming, PatternsTiming, PlotTiming,
                                                      TimelineTiming};
// Kind flags of a chosen text.
constexpr uint8_t TextKindAnsi = 1;
constexpr uint8_t TextKindUnicode = 4;
constexpr uint8_t TextKindInZip = 32;
// Status of a chosen text after its run.
constexpr uint8_t TextRead = 1;
constexpr uint8_t TextRefused = 2;
// The most texts without lines named in the document.
constexpr int MostNotFoundNames = 5;
// The most search words and context words in the suggested file name.
constexpr int WordsInSummary = 4;
// The menu item whose checked state says the lines hold coloured tags.
constexpr int32_t ColourTagsMenuItem = 77;

void Log(const QString &text)
{
    if (keeping_log)
        AddToLogFile(text, false);
}

// The follow-up computations of a concordance run, each timed under the
// kind of the list it fills: collocates, clusters, patterns, the plot (unless
// the run only jumps to a search word's place) and the timeline, all left out
// under fast minimal processing.
void RunFollowUpComputations(T_WholeConcordHolder &doc, bool jumping_to_SW_place)
{
    auto &times = doc.Run().Global_process_times;
    times.fill(0);
    times[ConcordanceTiming] = doc.ElapsedTime(true);
    if (GetFastMinimalProcessing(int32_t(current_tool_var)))
        return;
    doc.ComputeCollocates();
    times[CollocatesTiming] = doc.ElapsedTime(true);
    doc.ComputeClusters(false);
    times[ClustersTiming] = doc.ElapsedTime(true);
    doc.ComputePatterns();
    times[PatternsTiming] = doc.ElapsedTime(true);
    if (!jumping_to_SW_place)
        doc.ComputePlot(false);
    times[PlotTiming] = doc.ElapsedTime(true);
    doc.ComputeTimeline();
    times[TimelineTiming] = doc.ElapsedTime(true);
}

}  // namespace

namespace {

// The progress shown and logged as text c of out_of begins.
void ReportTextStart(T_WholeConcordHolder &doc, int32_t c, int32_t out_of, const TChosenFileDetailsFullRec &d)
{
    ProgressReporter->RunningWords(doc.fSettings.running_words);
    if ((c & 0x0F) == 0x0F)
        ProgressReporter->Memory();
    ProgressReporter->ThisPercent(0);
    ProgressReporter->OverallPercent(out_of > 0 ? int32_t(int64_t(c) * 100 / out_of) : 0);
    Log(QString(_MVFolder) + QStringLiteral(": ") + d.folder);
    Log(QString(_MVFilename) + QStringLiteral(": ") + d.base.file_name);
    Log(QString(_MVHits) + QStringLiteral(": ") + QString::number(doc.ConcordanceList().Count()) +
        QStringLiteral(" of ") + QString::number(doc.fSettings.entries_wanted_per_sw) +
        QStringLiteral(" wanted per search-word"));
}

// Reads and searches the text with the processor; on success its word
// count, kind and status. A text converted to UTF-16 at the reader's request
// is read once more; a second request for it is a failure.
bool ReadTheText(T_WholeConcordHolder &doc, TConcordBufferProcessor &processor, int32_t c,
                 const TChosenFileDetailsFullRec &d, const QString &fullName, int32_t &wdcount,
                 int32_t &convertedtoUnicode, uint8_t &fset, uint8_t &fwanted)
{
    TConcordFilenamelist &files = doc.Filenames();
    bool converted = false;
    for (;;) {
        processor.PleaseConvertTheFileToUnicode = false;
        const bool ok = processor.SetupTheBuffer() && processor.ReadAndProcess(c + 1);
        if (ok) {
            wdcount = processor.WordsInText();
            if (d.base.zip_entry > 0)
                fset = TextKindInZip;
            else if (processor.TextIsUnicode() && !processor.FileHandledInfo.converted_to_unicode)
                fset = TextKindUnicode;
            else
                fset = TextKindAnsi;
            fwanted = processor.FileHandledInfo.rejected_by_criteria ? TextRefused : TextRead;
            files.SetWordsInSourceFile(files.Count() - 1, wdcount);
            doc.fSettings.running_words += wdcount;
            return true;
        }
        if (processor.PleaseConvertTheFileToUnicode && !converted &&
            ConvertATextFileAnsiToUTF16(fullName, uint32_t(doc.ConcordanceList().CodepageFromLCID()))) {
            ++convertedtoUnicode;
            converted = true;
            processor.file_analysed = false;
            continue;
        }
        if (!doc.Run().Global_run_without_error_messages)
            StoppedWhenProcessingX(fullName + QStringLiteral(": ") + BugReportText());
        return false;
    }
}

// A text that gave no line: noted as unused when it was read, and its
// file-name row removed.
void ForgetTheText(T_WholeConcordHolder &doc, const TChosenFileDetailsFullRec &d, const QString &fullName,
                   int32_t wdcount, uint8_t fwanted)
{
    if (fwanted == TextRead) {
        doc.UnusedFiles.Add(d.base.text_date, wdcount);
        if (doc.NotFoundFiles.names.size() < MostNotFoundNames)
            doc.NotFoundFiles.names.append(fullName);
        else
            doc.NotFoundFiles.more_beyond_last = true;
    }
    TConcordFilenamelist &files = doc.Filenames();
    if (files.Count() > 0)
        files.Remove(files.Count() - 1);
}

// In batch mode 1 each text that gave lines is saved as a document of its
// own, and the list starts empty for the next.
bool SaveTheBatchText(T_WholeConcordHolder &doc, int32_t out_of, const QString &fullName, int32_t added,
                      bool result)
{
    TConcordanceList &lines = doc.ConcordanceList();
    doc.fSettings.running_words = 0;
    if (added > 0) {
        TBatchProceduresRec &batch = BatchProcedures();
        ++batch.files_saved;
        doc.AddNotes(batch.files_saved, fullName, QString());
        if (result)
            result = doc.BatchSaveToTempDir(fullName, batch.files_saved, out_of);
    }
    doc.fSWs->ClearHits();
    lines.ClearButNotGridHeadings();
    for (int32_t &counter : lines.sws_found_counter)
        counter = 0;
    return result;
}

}  // namespace

bool MadeOneFileConcordance(T_WholeConcordHolder &doc, int32_t c, int32_t out_of,
                            bool aRequiringPrecomposedCharacters, TChosenFileDetailsFullRec d,
                            const TConcordShowIndividualProgress &aConcordShowIndividualProgress,
                            TSearchAndDoEngine &SearchAndDoEngine, TSearchWordItems &searchworditems,
                            TContextWordItems *ContextWordItems, TExclusionWordItems *ExclusionWordItems,
                            TTagContextWordItems *TagContextWordItems, int32_t save_automatically_number,
                            list_type type_of_list, int32_t &wdcount, int32_t &convertedtoUnicode, uint8_t &fset,
                            uint8_t &fwanted)
{
    (void)save_automatically_number;
    TConcordanceList &lines = doc.ConcordanceList();
    TConcordFilenamelist &files = doc.Filenames();
    const QString fullName = FullNameOfChosenText(d);
    ReportTextStart(doc, c, out_of, d);
    files.Add(TConcordFilenameEntry::Create(&files, d));
    const int32_t linesBefore = lines.Count();
    wdcount = 0;
    fwanted = 0;
    bool result = true;
    {
        TConcordBufferProcessor processor(&doc, c == 0, aConcordShowIndividualProgress, &searchworditems,
                                          ContextWordItems, ExclusionWordItems, TagContextWordItems,
                                          &SearchAndDoEngine, ListTypeOf(TListKind::Concordance),
                                          aRequiringPrecomposedCharacters, d, doc.TextTagHandler);
        result = ReadTheText(doc, processor, c, d, fullName, wdcount, convertedtoUnicode, fset, fwanted);
    }
    const int32_t added = lines.Count() - linesBefore;
    if (added <= 0)
        ForgetTheText(doc, d, fullName, wdcount, fwanted);
    if (type_of_list == ListTypeOf(TListKind::Concordance) && doc.batch_mode == 1)
        result = SaveTheBatchText(doc, out_of, fullName, added, result);
    return result;
}

namespace {

// What the steps of one concordance run share.
struct TConcordanceRun {
    T_WholeConcordHolder &doc;
    const TRemoveDuplicatesProgress &removeDuplicatesProgress;
    const TConcordShowIndividualProgress &showIndividualProgress;
    TMVFileDetails &texts;
    TSearchWordItems &searchWords;
    TContextWordItems *contextWords;
    TExclusionWordItems *exclusionWords;
    TTagContextWordItems *tagContextWords;
    int32_t saveAutomaticallyNumber;
    int32_t &convertedToUnicode;
    list_type typeOfList;
    uint8_t batchMode;
    bool jumpingToSearchWordPlace;
    int32_t textCount = 0;
    bool result = true;
    bool stopListApplied = false;

    bool ConcordanceRun() const { return typeOfList == ListTypeOf(TListKind::Concordance); }
};

// The document's state for a new run; the number of chosen texts.
int32_t StartTheRun(TConcordanceRun &run)
{
    // A message left by an earlier run would be taken for one of this run.
    run.doc.Run().Global_FailureMessage.clear();
    run.doc.StartTiming();
    SetTimesEndOfTextHeaderCut(0);
    run.convertedToUnicode = 0;
    run.doc.Run().panic_mode = StopLevelGoOn;
    run.doc.batch_mode = run.batchMode;
    ProgressReporter->ClearBarsOnly();
    const int32_t texts = run.texts.FileCount();
    Log(Format(QString(_MVProcessingNmanyFiles), {double(texts)}));
    return texts;
}

// The settings of the run and the language of its words.
void PrepareTheWords(TConcordanceRun &run)
{
    T_WholeConcordHolder &doc = run.doc;
    doc.UnusedFiles.Clear();
    doc.NotFoundFiles = TNotFoundFiles();
    GetConcSaveRec(doc.fSettings);
    const uint32_t lcid = uint32_t(doc.TextSettings.lang_details.LCID);
    run.searchWords.SetTheLCID(lcid);
    if (run.contextWords)
        run.contextWords->SetTheLCID(lcid);
    if (run.exclusionWords)
        run.exclusionWords->SetTheLCID(lcid);
    ProgressReporter->ProgressLongMessage(
        Format(QString(_MVConcordancingX), {run.searchWords.GetAllTypedSearchWordsAsOne()}));
    doc.CopySearchWordItemsToFSWSEtc(run.searchWords);
    if (run.tagContextWords)
        run.tagContextWords->SetTheLCID(lcid);
}

// The first search and context words, for the progress message and the
// suggested file name.
QString SearchSummary(const TConcordanceRun &run)
{
    QStringList summaryWords;
    for (int i = 0; i < std::min(run.searchWords.Count(), WordsInSummary); ++i)
        summaryWords << run.searchWords.GetSearchWordRec(i).typed_in_widestr;
    QString summary = summaryWords.join(QStringLiteral(", "));
    for (int i = 0; run.contextWords && i < std::min(run.contextWords->Count(), WordsInSummary); ++i)
        summary += QStringLiteral("-") + run.contextWords->GetSearchWordRec(i).typed_in_widestr;
    return summary;
}

// The document's headings, messages and names before the first text.
void AnnounceTheRun(TConcordanceRun &run)
{
    T_WholeConcordHolder &doc = run.doc;
    doc.ThisList = run.typeOfList;
    doc.SetUpGridHeadings();
    doc.fTotalTextsToProcess = run.textCount;
    doc.ConcordanceList().sw_limit_reached = false;
    const QString summary = SearchSummary(run);
    ProgressReporter->ProgressShortMessage(
        Format(QString(_MVSeekingX), {QStringLiteral("\"") + summary + QStringLiteral("\"")}));
    doc.SuggestedFilename = SafeFileName(run.texts.SuggestedFilename() + QStringLiteral("_") + summary);
    Log(QStringLiteral("First search-word: \"") + run.searchWords.GetSearchWordRec(0).typed_in_widestr +
        QStringLiteral("\""));
    if (run.batchMode >= 1) {
        TBatchProceduresRec &batch = BatchProcedures();
        if (batch.OnBatchFileNameAndMaxN)
            batch.OnBatchFileNameAndMaxN(batch.ZipShortFilename, QString(_MVCreating), run.textCount);
    }
}

// Every chosen text in turn, until the stop flag, the list's limit or a
// text that failed; what each text gave is recorded with the chosen texts.
void ConcordanceEachText(TConcordanceRun &run, TSearchAndDoEngine &engine)
{
    T_WholeConcordHolder &doc = run.doc;
    TConcordanceList &lines = doc.ConcordanceList();
    const bool precomposed = FoldsToPrecomposed(doc.TextSettings);
    lines.fsearch_words_to_seek = run.searchWords.Count();
    while (lines.sws_found_counter.size() < run.searchWords.Count())
        lines.sws_found_counter.append(0);
    const int32_t wanted = doc.fSettings.entries_wanted_per_sw;
    for (int32_t i = 0; i < run.textCount; ++i) {
        if (doc.Run().panic_mode != StopLevelGoOn || lines.LineLimitReached(wanted) || !run.result)
            continue;
        const TChosenFileDetailsFullRec d = run.texts.GetFullFileDetails(i);
        const int32_t before = lines.Count();
        int32_t wdcount = 0;
        uint8_t fset = 0;
        uint8_t fwanted = 0;
        run.result = MadeOneFileConcordance(doc, i, run.textCount, precomposed, d, run.showIndividualProgress,
                                            engine, run.searchWords, run.contextWords, run.exclusionWords,
                                            run.tagContextWords, run.saveAutomaticallyNumber, run.typeOfList,
                                            wdcount, run.convertedToUnicode, fset, fwanted);
        if (run.result) {
            run.texts.SetEntriesFound(i, std::max(0, lines.Count() - before));
            run.texts.SetWords(i, wdcount);
            run.texts.SetStatus(i, fwanted);
            run.texts.SetKind(i, fset);
        }
    }
}

// One search engine for the whole run over every text; the search words'
// hits are the list's at the end.
void SearchTheTexts(TConcordanceRun &run)
{
    T_WholeConcordHolder &doc = run.doc;
    const uint32_t lcid = uint32_t(doc.TextSettings.lang_details.LCID);
    TSearchAndDoEngine engine(doc.ConcordanceList().OperatingInUnicode(), true, lcid);
    engine.SetRunContext(doc.Run());
    // Every text of the run is read with the settings read once here.
    const TConcordRunSettings settings(&doc);
    engine.SetConcordanceSettings(doc.fSettings);
    AnnounceTheRun(run);
    ConcordanceEachText(run, engine);
    doc.fSWs->SetHits(doc.ConcordanceList().sws_found_counter);
}

// After a concordance run in batch mode: the computations, and the zip of
// the saved documents when the batch asks for one.
void FinishTheBatch(TConcordanceRun &run)
{
    RunFollowUpComputations(run.doc, run.jumpingToSearchWordPlace);
    TBatchProceduresRec &batch = BatchProcedures();
    if (batch.Zip_Too && run.result)
        run.result = run.doc.BatchZipFromTempDir(batch.ZipShortFilename, false, run.texts);
}

// The computations, the stop list and duplicate removal of a finished run.
void FinishTheLines(TConcordanceRun &run)
{
    T_WholeConcordHolder &doc = run.doc;
    TConcordanceList &lines = doc.ConcordanceList();
    RunFollowUpComputations(doc, run.jumpingToSearchWordPlace);
    TConcSettingsRec32 current;
    GetConcSaveRec(current);
    run.stopListApplied = doc.Using_Stoplist && current.stop_list_for_concordances != 0;
    if (run.stopListApplied)
        lines.CheckStops();
    if (GetRemoveDuplicatesAutomatically(int32_t(current_tool_var)) &&
        lines.RemoveDuplicates(run.removeDuplicatesProgress) > 0)
        lines.Zap(false);
    ProgressReporter->ClearBarsOnly();
    ProgressReporter->ProgressShortMessage(QString(_MVDone));
}

// The notes on the texts, tags, stop list and lines found.
void AddTheRunNotes(TConcordanceRun &run)
{
    T_WholeConcordHolder &doc = run.doc;
    TConcordanceList &lines = doc.ConcordanceList();
    lines.SetModified(true);
    doc.AddNotes(0, QString(),
                 Format(QString(_MVBasedOnNmanyFiles), {double(run.textCount - doc.UnusedFiles.Count())}));
    doc.CopyTagFileTagsToArrayOfSavedTags();
    if (!doc.ArrayOfSavedTags().isEmpty()) {
        doc.AddOneDuringMainComputationNote(
            Format(QString(_MVDTagsHandled), {double(doc.ArrayOfSavedTags().size())}));
        SetMenuItemChecked(ColourTagsMenuItem, doc.DataHasColourTags);
    }
    if (run.stopListApplied)
        doc.AddOneDuringMainComputationNote(
            Format(QString(_MVNmanyStopListItemsFound), {double(lines.stoplist_tokens)}));
    const int32_t n = lines.Count();
    doc.AddOneDuringMainComputationNote(Format(QString(_MVNmanyConcordanceLinesFound), {double(n)}));
    if (n > 0 && run.searchWords.Count() > 1) {
        for (int i = 0; i < doc.fSWs->Count(); ++i) {
            const int32_t hits = doc.fSWs->HitsFound(i);
            doc.AddOneDuringMainComputationNote(
                Format(QString(_MVNmanyConcordanceLinesFoundForXPercent),
                       {double(hits), doc.fSWs->GetSearchWordRec(i).typed_in_widestr,
                        double(hits) * 100.0 / double(n)}));
        }
    }
}

// The lines in their default order, timed, and the timing notes.
void SortAndTimeTheLines(TConcordanceRun &run)
{
    T_WholeConcordHolder &doc = run.doc;
    TConcordanceList &lines = doc.ConcordanceList();
    const int32_t n = lines.Count();
    doc.ElapsedTime(true);
    lines.SetDefaultSortDirections();
    if (n > 1)
        lines.DoASort(0, 0, n - 1, false);
    lines.ToggleASortAscends(0);
    lines.ToggleASortAscends(1);
    lines.ToggleASortAscends(2);
    doc.Run().Global_process_times[FinalSortTiming] = doc.ElapsedTime(false);
    doc.AddATimingNote(ConcordanceTiming);
    doc.AddATimingNote(FinalSortTiming);
    if (!GetFastMinimalProcessing(int32_t(current_tool_var)))
        for (list_type kind : FollowUpTimings)
            doc.AddATimingNote(kind);
    if (GetPostProcessSaveFilenames())
        doc.CopyFilenamesInfoToNotepad(run.texts, run.searchWords.GetAllTypedSearchWordsAsOne());
}

}  // namespace

bool MakeConcordance(T_WholeConcordHolder &doc, const TRemoveDuplicatesProgress &ARemoveDuplicatesProgress,
                     const TConcordShowIndividualProgress &aConcordShowIndividualProgress,
                     TMVFileDetails &DataToProcess, TSearchWordItems &searchworditems,
                     TContextWordItems *ContextWordItems, TExclusionWordItems *ExclusionWordItems,
                     TTagContextWordItems *TagContextWordItems, int32_t save_automatically_number,
                     int32_t &convertedtoUnicode, list_type type_of_list, uint8_t ABatchMode,
                     bool jumping_to_SW_place)
{
    // The lines made here are widened from their texts when shown, unless the
    // program installed a re-reader of its own.
    if (!ConcordanceRereader())
        SetConcordanceRereader(std::make_shared<TConcordBufferRereader>());
    // Every text of the run is read into the same buffers.
    TTextBufferReuse reuse;
    TDataBusyGuard busy;
    TConcordanceRun run{doc,
                        ARemoveDuplicatesProgress,
                        aConcordShowIndividualProgress,
                        DataToProcess,
                        searchworditems,
                        ContextWordItems,
                        ExclusionWordItems,
                        TagContextWordItems,
                        save_automatically_number,
                        convertedtoUnicode,
                        type_of_list,
                        ABatchMode,
                        jumping_to_SW_place};
    run.textCount = StartTheRun(run);
    if (run.textCount <= 0) {
        busy.Clear();
        return false;
    }
    PrepareTheWords(run);
    SearchTheTexts(run);
    if (run.ConcordanceRun() && ABatchMode >= 1)
        FinishTheBatch(run);
    busy.Clear();
    if (!run.result || !run.ConcordanceRun())
        return run.result;
    FinishTheLines(run);
    if (ABatchMode == 0) {
        AddTheRunNotes(run);
        SortAndTimeTheLines(run);
    }
    if (save_automatically_number > 0)
        doc.BatchSaveToTempDir(doc.SavedFilename, save_automatically_number, run.textCount);
    return run.result;
}

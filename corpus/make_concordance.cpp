#include "corpus/make_concordance.h"

#include "core/batch_procedures.h"
#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "core/text_memory_stream.h"
#include "corpus/concordance_plot.h"
#include "corpus/concordance_timeline.h"
#include "outside/file_utils.h"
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
    Global_process_times.fill(0);
    Global_process_times[ConcordanceTiming] = doc.ElapsedTime(true);
    if (GetFastMinimalProcessing(int32_t(current_tool_var)))
        return;
    doc.ComputeCollocates();
    Global_process_times[CollocatesTiming] = doc.ElapsedTime(true);
    doc.ComputeClusters(false);
    Global_process_times[ClustersTiming] = doc.ElapsedTime(true);
    doc.ComputePatterns();
    Global_process_times[PatternsTiming] = doc.ElapsedTime(true);
    if (!jumping_to_SW_place)
        doc.ComputePlot(false);
    Global_process_times[PlotTiming] = doc.ElapsedTime(true);
    doc.ComputeTimeline();
    Global_process_times[TimelineTiming] = doc.ElapsedTime(true);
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
    ProgressReporter->RunningWords(doc.fSettings.running_words);
    if ((c & 0x0F) == 0x0F)
        ProgressReporter->Memory();
    ProgressReporter->ThisPercent(0);
    ProgressReporter->OverallPercent(out_of > 0 ? int32_t(int64_t(c) * 100 / out_of) : 0);
    Log(QString(_MVFolder) + QStringLiteral(": ") + d.folder);
    Log(QString(_MVFilename) + QStringLiteral(": ") + d.base.file_name);
    Log(QString(_MVHits) + QStringLiteral(": ") + QString::number(lines.Count()) + QStringLiteral(" of ") +
        QString::number(doc.fSettings.entries_wanted_per_sw) + QStringLiteral(" wanted per search-word"));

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
        // A text converted to UTF-16 at the reader's request is read once
        // more; a second request for it is a failure.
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
                break;
            }
            if (processor.PleaseConvertTheFileToUnicode && !converted &&
                ConvertATextFileAnsiToUTF16(fullName, uint32_t(lines.CodepageFromLCID()))) {
                ++convertedtoUnicode;
                converted = true;
                processor.file_analysed = false;
                continue;
            }
            result = false;
            if (!Global_run_without_error_messages)
                StoppedWhenProcessingX(fullName + QStringLiteral(": ") + BugReportText());
            break;
        }
    }
    const int32_t added = lines.Count() - linesBefore;
    if (added <= 0) {
        if (fwanted == TextRead) {
            doc.UnusedFiles.Add(d.base.text_date, wdcount);
            if (doc.NotFoundFiles.names.size() < MostNotFoundNames)
                doc.NotFoundFiles.names.append(fullName);
            else
                doc.NotFoundFiles.more_beyond_last = true;
        }
        if (files.Count() > 0)
            files.Remove(files.Count() - 1);
    }
    if (type_of_list == ListTypeOf(TListKind::Concordance) && doc.batch_mode == 1) {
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
    }
    return result;
}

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
    // A message left by an earlier run would be taken for one of this run.
    Global_FailureMessage.clear();
    TDataBusyGuard busy;
    doc.StartTiming();
    SetTimesEndOfTextHeaderCut(0);
    convertedtoUnicode = 0;
    panic_mode = 0;
    doc.batch_mode = ABatchMode;
    ProgressReporter->ClearBarsOnly();
    const int32_t texts = DataToProcess.FileCount();
    Log(Format(QString(_MVProcessingNmanyFiles), {double(texts)}));
    if (texts <= 0) {
        busy.Clear();
        return false;
    }

    TConcordanceList &lines = doc.ConcordanceList();
    doc.UnusedFiles.Clear();
    doc.NotFoundFiles = TNotFoundFiles();
    GetConcSaveRec(doc.fSettings);

    const uint32_t lcid = uint32_t(doc.TextSettings.lang_details.LCID);
    searchworditems.SetTheLCID(lcid);
    if (ContextWordItems)
        ContextWordItems->SetTheLCID(lcid);
    if (ExclusionWordItems)
        ExclusionWordItems->SetTheLCID(lcid);
    ProgressReporter->ProgressLongMessage(
        Format(QString(_MVConcordancingX), {searchworditems.GetAllTypedSearchWordsAsOne()}));
    doc.CopySearchWordItemsToFSWSEtc(searchworditems);
    if (TagContextWordItems)
        TagContextWordItems->SetTheLCID(lcid);

    bool result = true;
    {
        TSearchAndDoEngine engine(lines.OperatingInUnicode(), true, lcid);
        engine.SetConcordanceSettings(doc.fSettings);
        doc.ThisList = type_of_list;
        doc.SetUpGridHeadings();
        doc.fTotalTextsToProcess = texts;
        lines.sw_limit_reached = false;
        const bool precomposed = doc.TextSettings.precomposed_characters != 0;

        QStringList summaryWords;
        for (int i = 0; i < std::min(searchworditems.Count(), WordsInSummary); ++i)
            summaryWords << searchworditems.GetSearchWordRec(i).typed_in_widestr;
        QString summary = summaryWords.join(QStringLiteral(", "));
        for (int i = 0; ContextWordItems && i < std::min(ContextWordItems->Count(), WordsInSummary); ++i)
            summary += QStringLiteral("-") + ContextWordItems->GetSearchWordRec(i).typed_in_widestr;
        ProgressReporter->ProgressShortMessage(
            Format(QString(_MVSeekingX), {QStringLiteral("\"") + summary + QStringLiteral("\"")}));
        doc.SuggestedFilename = SafeFileName(DataToProcess.SuggestedFilename() + QStringLiteral("_") + summary);
        Log(QStringLiteral("First search-word: \"") + searchworditems.GetSearchWordRec(0).typed_in_widestr +
            QStringLiteral("\""));
        if (ABatchMode >= 1) {
            TBatchProceduresRec &batch = BatchProcedures();
            if (batch.OnBatchFileNameAndMaxN)
                batch.OnBatchFileNameAndMaxN(batch.ZipShortFilename, QString(_MVCreating), texts);
        }

        lines.fsearch_words_to_seek = searchworditems.Count();
        while (lines.sws_found_counter.size() < searchworditems.Count())
            lines.sws_found_counter.append(0);
        const int32_t wanted = doc.fSettings.entries_wanted_per_sw;
        for (int32_t i = 0; i < texts; ++i) {
            if (panic_mode != 0 || lines.LineLimitReached(wanted) || !result)
                continue;
            const TChosenFileDetailsFullRec d = DataToProcess.GetFullFileDetails(i);
            const int32_t before = lines.Count();
            int32_t wdcount = 0;
            uint8_t fset = 0;
            uint8_t fwanted = 0;
            result = MadeOneFileConcordance(doc, i, texts, precomposed, d, aConcordShowIndividualProgress, engine,
                                            searchworditems, ContextWordItems, ExclusionWordItems,
                                            TagContextWordItems, save_automatically_number, type_of_list, wdcount,
                                            convertedtoUnicode, fset, fwanted);
            if (result) {
                DataToProcess.SetEntriesFound(i, std::max(0, lines.Count() - before));
                DataToProcess.SetWords(i, wdcount);
                DataToProcess.SetStatus(i, fwanted);
                DataToProcess.SetKind(i, fset);
            }
        }
        doc.fSWs->SetHits(lines.sws_found_counter);
    }
    const bool concordanceRun = type_of_list == ListTypeOf(TListKind::Concordance);
    if (concordanceRun && ABatchMode >= 1) {
        RunFollowUpComputations(doc, jumping_to_SW_place);
        TBatchProceduresRec &batch = BatchProcedures();
        if (batch.Zip_Too && result)
            result = doc.BatchZipFromTempDir(batch.ZipShortFilename, false, DataToProcess);
    }
    busy.Clear();
    if (!result || !concordanceRun)
        return result;

    RunFollowUpComputations(doc, jumping_to_SW_place);
    TConcSettingsRec32 current;
    GetConcSaveRec(current);
    const bool stopListApplied = doc.Using_Stoplist && current.stop_list_for_concordances != 0;
    if (stopListApplied)
        lines.CheckStops();
    if (GetRemoveDuplicatesAutomatically(int32_t(current_tool_var)) && lines.RemoveDuplicates(ARemoveDuplicatesProgress) > 0)
        lines.Zap(false);
    ProgressReporter->ClearBarsOnly();
    ProgressReporter->ProgressShortMessage(QString(_MVDone));

    if (ABatchMode == 0) {
        lines.SetModified(true);
        doc.AddNotes(0, QString(),
                     Format(QString(_MVBasedOnNmanyFiles), {double(texts - doc.UnusedFiles.Count())}));
        doc.CopyTagFileTagsToArrayOfSavedTags();
        if (!doc.ArrayOfSavedTags().isEmpty()) {
            doc.AddOneDuringMainComputationNote(
                Format(QString(_MVDTagsHandled), {double(doc.ArrayOfSavedTags().size())}));
            SetMenuItemChecked(ColourTagsMenuItem, doc.DataHasColourTags);
        }
        if (stopListApplied)
            doc.AddOneDuringMainComputationNote(
                Format(QString(_MVNmanyStopListItemsFound), {double(lines.stoplist_tokens)}));
        const int32_t n = lines.Count();
        doc.AddOneDuringMainComputationNote(Format(QString(_MVNmanyConcordanceLinesFound), {double(n)}));
        if (n > 0 && searchworditems.Count() > 1) {
            for (int i = 0; i < doc.fSWs->Count(); ++i) {
                const int32_t hits = doc.fSWs->HitsFound(i);
                doc.AddOneDuringMainComputationNote(
                    Format(QString(_MVNmanyConcordanceLinesFoundForXPercent),
                           {double(hits), doc.fSWs->GetSearchWordRec(i).typed_in_widestr,
                            double(hits) * 100.0 / double(n)}));
            }
        }
        doc.ElapsedTime(true);
        lines.SetDefaultSortDirections();
        if (n > 1)
            lines.DoASort(0, 0, n - 1, false);
        lines.ToggleASortAscends(0);
        lines.ToggleASortAscends(1);
        lines.ToggleASortAscends(2);
        Global_process_times[FinalSortTiming] = doc.ElapsedTime(false);
        doc.AddATimingNote(ConcordanceTiming);
        doc.AddATimingNote(FinalSortTiming);
        if (!GetFastMinimalProcessing(int32_t(current_tool_var)))
            for (list_type kind : FollowUpTimings)
                doc.AddATimingNote(kind);
        if (GetPostProcessSaveFilenames())
            doc.CopyFilenamesInfoToNotepad(DataToProcess, searchworditems.GetAllTypedSearchWordsAsOne());
    }
    if (save_automatically_number > 0)
        doc.BatchSaveToTempDir(doc.SavedFilename, save_automatically_number, texts);
    return result;
}

/*
 * Compares study word lists with one reference list and gathers the words whose frequencies differ
 * enough. ComputeKWs resets the document, reads the reference once and takes the names in turn, as
 * plain files or archives; both routes meet in ComputeKWsForOneText. That method fills the study
 * side and the settings record, runs one or two look-up passes into the document's key-word list,
 * and then plots, saves or leaves the result according to the batch mode. TKWComputationRun
 * carries flags, counts and borrowed list pointers between the steps. A refused text lets the rest
 * go on, while an unreadable one ends the run.
 */
#include "corpus/keyword_computation.h"

#include "core/chosenfilesbase_private.h"
#include "core/due_by_time.h"
#include "core/headingsU.h"
#include "core/mv_stats_list.h"
#include "core/mvelin_minimal_progress.h"
#include "core/text_memory_stream.h"
#include "corpus/keyword_list.h"
#include "corpus/kwdb.h"
#include "corpus/wordlist.h"
#include "outside/binary_stream.h"
#include "outside/file_checks.h"
#include "corpus/kw_list_support.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/maths_routines.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/scan_and_chunk_helpers.h"
#include "outside/notes_runtime.h"
#include "outside/notifier.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/zip_utils.h"
#include "shell/multi_tool_base.h"
#include "shell/shell_services.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSWorkbook.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr int HeaderBytes = 57;

constexpr char16_t DifferentLanguagesCaption[] = u"Key words";
constexpr char16_t MismatchText[] =
    u"%s: %d of its %d words were found in the reference corpus. The reference corpus may not suit this "
    u"text. Stop now?";

constexpr char16_t NoRunningWordsText[] =
    u"Key words cannot be computed from %s: it counts no running words, and every key-ness needs its total.";

void Log(const QString &text)
{
    if (keeping_log)
        AddToLogFile(text, false);
}

bool MessagesAllowed(const TRunContext &run) { return !run.Global_run_without_error_messages; }

// Words are looked up by bisection: a list not known to be in ascending
// alphabetical order, or an old list with affixes, is sorted first.
void EnsureAlphabeticalWordList(TMVWordList &words)
{
    const bool alphabetical = words.GetSortSystem(0) == wordlist_alphabetical && words.SortLevelAscends(0)
                              && words.SortSettings.sort_is_alph_ascending;
    const bool oldWithAffixes =
        words.StoredListInfo.data.has_affixes != 0 && words.GetVersionNumber() < WordlistAffixesVersion;
    if (!alphabetical || oldWithAffixes)
        words.DoAlphabeticalAscendingSort();
}

// The running words of a side: those of the listed words when the index
// settings ask for it, else the overall record's.
int32_t RunningWordTotal(TMVWordList &words, TMVStatsList &stats)
{
    wordlist_index_settings_rec index;
    GetWordlistIndexSettings(index);
    if (index.listed_words_only) {
        // The statistics are lent to the word list for the recount, and the list gets its own back
        // before the total is read from the ones passed in.
        TMVStatsList *kept = words.DocumentStats();
        words.SetDocumentStats(&stats);
        words.RecomputeTokens();
        words.SetDocumentStats(kept);
        return stats.Overall_stats.running_words_used;
    }
    return stats.Overall_stats.running_words;
}

// Copies every row, folder and the overall record of one statistics list
// into another through the list's own stream, so that the receiving list
// (which other lists refer to) stays the same object.
bool CopyStatistics(TMVStatsList &from, TMVStatsList &to)
{
    // The copy is made in memory. A failure while reading back can leave the receiving list part
    // filled, so the caller empties it when this returns false.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (!from.SaveToStream(out))
        return false;
    out.close();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return to.ReadFromStream(in);
}

// A word-list document that runs in the key-word document's context.
std::unique_ptr<T_WholeWordlistHolder> NewWordlistDocument(T_WholeKeywordsHolder &kw)
{
    auto doc = std::make_unique<T_WholeWordlistHolder>(kw.OnGetCentreOfMainForm, nullptr, nullptr, 0,
                                                       kw.Using_Stoplist, kw.Using_Lemmalist, kw.TextTagHandler,
                                                       kw.TextTranslateTagHandler);
    // Sharing the run context lets the word-list document see the same panic mode and message
    // settings as the key-word document.
    doc->SetRunContext(kw.Run());
    return doc;
}

void ReportUnreadableReference(const QString &name, TRunContext &run)
{
    // A run without messages leaves the reason in the run context; otherwise the tests go from a
    // missing file to one of the wrong kind, and what remains is reported as a failed read.
    if (run.Global_run_without_error_messages) {
        run.Global_FailureMessage = Format(QString(_MVFailedToReadX), {name});
    } else if (!DriveAndFileExist(name)) {
        FailedToFind(name);
    } else if (!FileSuitsTool(name, WordlistTool)) {
        ShowInvalidFileForTool(nullptr, name, WordlistTool);
    } else {
        FailedToRead(name);
    }
}

void ReportOverall(int32_t done, int32_t total)
{
    // The product is taken in 64 bits, as done * 100 can pass the 32-bit range. 3 of 8 gives 37,
    // and a total of 0 gives 0.
    ProgressReporter->OverallPercent(total > 0 ? int32_t(int64_t(done) * 100 / total) : 0);
}

bool IsSignedCutTool(int32_t tool)
{
    return std::find(std::begin(KWSignedCutTools), std::end(KWSignedCutTools), tool) != std::end(KWSignedCutTools);
}

void SortKeyWordsDescending(TKeyWordList &list, uint8_t kind)
{
    list.SetSortSystem(0, kind);
    list.SetSortLevelsAvailable(0);
    // The sort direction can be changed here only by toggling, so it is toggled until level 0 no
    // longer ascends.
    while (list.SortLevelAscends(0))
        list.ToggleMainSortAscends();
    list.DoASort(-1, 0, list.Count() - 1, false);
}

}  // namespace

// Both kinds of slash end a folder on every platform, since the names may come from an archive or
// from another system. "texts\old/a.lst" gives "a.lst", and a name that ends in a slash gives an
// empty string.
QString KWFileNamePart(const QString &name)
{
    qsizetype cut = name.size();
    while (cut > 0 && name.at(cut - 1) != QLatin1Char('/') && name.at(cut - 1) != QLatin1Char('\\'))
        --cut;
    return name.mid(cut);
}

QString KWFileNameStem(const QString &name)
{
    QString part = KWFileNamePart(name);
    const qsizetype dot = part.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is not taken as the start of an extension: ".lst" stays whole, while
    // "a.b.lst" becomes "a.b".
    if (dot > 0)
        part.truncate(dot);
    return part;
}

void CantComputeKWSIfDifferentLanguages() { CantComputeKWs(QString(_MVCanNtComputeKeyW)); }

void CantComputeKWs(const QString &why, TRunContext &run)
{
    if (run.Global_run_without_error_messages)
        run.Global_FailureMessage = why;
    else
        NotifyMessage(TNoticeKind::Error, QString::fromUtf16(DifferentLanguagesCaption), why);
}

int RefCorpusAndKWMismatch(const QString &name, int32_t found, int32_t entries)
{
    TNotice notice;
    notice.kind = TNoticeKind::Confirmation;
    notice.caption = QString::fromUtf16(DifferentLanguagesCaption);
    notice.text = Format(QString::fromUtf16(MismatchText), {name, found, entries});
    notice.buttons = {nbYes, nbNo};
    // No is the default button, so going on with the run is the answer that the notice offers
    // first.
    notice.defaultButton = nbNo;
    return Notifier().Notify(notice);
}

// ---------------------------------------------------------------------------
// The run

bool T_WholeKeywordsHolder::ComputeKWs(const QStringList &fnames, const QString &ref_corpus_name,
                                       const QString &batch_filename, TBatchMode ABatchMode,
                                       TKWHandlingAmount Ahandle_amount, list_type AListType,
                                       bool can_warn_about_consistency)
{
    (void)batch_filename;
    // The reset comes before the checks, so a call that fails on a missing file does not leave the
    // last run's failure message or saved names behind.
    startRun(ABatchMode, int32_t(fnames.size()));
    // Of the study names only the first is tested here; each later one is tested when its turn
    // comes.
    if (fnames.isEmpty() || !DriveAndFileExist(fnames.first()) || !DriveAndFileExist(ref_corpus_name))
        return false;
    // The list is made once and then reused by later runs, so the settings and statistics inside
    // it outlive a run unless a step resets them.
    if (!fKWList)
        SetKWsToThis(new TKeyWordList(&EntryClassOf<TKeyWordEntry>, this, kwlists::CurrentToolSignature(), ThisList));

    // Freeing a word-list document marks the data busy: the run holds the
    // mark from its first document to the last one freed, on every way out.
    TDataBusyGuard busy;
    // Declared after the busy mark and so destroyed before it: the reference document held here is
    // freed while the mark still stands, on the early returns too.
    TKWComputationRun run;
    run.batch_mode = ABatchMode;
    run.handle_amount = Ahandle_amount;
    run.list_type_wanted = AListType;
    run.can_warn_about_consistency = can_warn_about_consistency;
    if (!readReferenceSide(ref_corpus_name, run) || Run().panic_mode > 1)
        return false;
    prepareRunLists();

    bool result = true;
    for (const QString &name : fnames) {
        // A false result means a name that could not be read or a run told to stop. A refused text
        // is noted in run.refused instead and leaves result true, so the names after it are still
        // computed.
        if (!result || Run().panic_mode != 0 || run.stop_asked)
            break;
        result = IsAZipFile(name) ? computeKWsFromZip(name, run) : computeKWsFromFile(name, run);
    }
    return finishRun(run, result);
}

void T_WholeKeywordsHolder::startRun(TBatchMode ABatchMode, int32_t names)
{
    Run().Global_FailureMessage.clear();
    StartTiming();
    Run().panic_mode = 0;
    // The document keeps its own copy of the mode, because PlotsAfterKeyWords is not given the run
    // and reads it from here.
    batch_mode = ABatchMode;
    ResultsToExcelFilenameSuffix.clear();
    SetTotalTextsToProcess(names);
    BatchSavednames.clear();
    ref_corpus_and_KW_mismatch = 0;
}

bool T_WholeKeywordsHolder::readReferenceSide(const QString &ref_corpus_name, TKWComputationRun &run)
{
    // The run owns the reference document, so its word list stays loaded and sorted for all the
    // study texts.
    run.reference = NewWordlistDocument(*this);
    ProgressReporter->ProgressLongMessage(ref_corpus_name);
    if (!run.reference->ReadWholeFromFile(ref_corpus_name, WordlistTool)) {
        ReportUnreadableReference(ref_corpus_name, Run());
        return false;
    }
    TextSettings = run.reference->TextSettings;
    run.reference_LCID = run.reference->TextSettings.lang_details.LCID;
    TMVWordList &words = run.reference->Words();
    if (words.OperatingInUnicode())
        fKWList->SetUnicode(true);
    EnsureAlphabeticalWordList(words);
    settingsRecord().reference_running_words = RunningWordTotal(words, run.reference->StatsList());
    // The text count of 0 makes the least number of texts 0 when KeynessPass walks this side, so
    // the second pass leaves out no reference word for consistency.
    run.sides[1] = {&words, &run.reference->StatsList(), 0};
    SetSettingsName(settingsRecord().reference_corpus_name, ref_corpus_name);
    return true;
}

void T_WholeKeywordsHolder::prepareRunLists()
{
    const uint8_t basis = GetTimeLinePlotBase();
    const bool rounded = GetTimeLinePlotBaseRounding() != 0;
    // The lists share the plot basis and its rounding, read once here, so that their headings
    // agree for the whole run.
    fKWList->SetGridHeadings(MakeGridHeaderListForListType(ThisList, basis, rounded));
    KWPlots().SetGridHeadings(MakeGridHeaderListForListType(KWPlotHeadingsKind, basis, rounded));
    KWLinks().SetGridHeadings(MakeGridHeaderListForListType(KWLinkHeadingsKind, basis, rounded));
    ClusterList().SetGridHeadings(MakeGridHeaderListForListType(KWClusterHeadingsKind, basis, rounded));
    TGridHeaderList &headings = fKWList->GridHeadings();
    // Headings marked as read from a custom list keep their widths and visible columns; the
    // defaults go to the others alone.
    if (!headings.custom_list_read) {
        headings.SetColumnWidth(kwcol_word, PixelWidth(GetBaseHeadingsWidth(current_tool_var)));
        ApplyDefaultColumnVisibility(headings);
    }
    EmptyStatistics(fKWList->KWStats());
    fKWList->KWStats().GridHeadings().Clear();
}

bool T_WholeKeywordsHolder::computeKWsFromZip(const QString &name, TKWComputationRun &run)
{
    // A workbook that is present means that results are wanted in one. It is replaced by a new one
    // for each archive, and the archive's stem goes into the file name it is saved under.
    if (ExcelFile) {
        ExcelFile = std::make_unique<TXLSFile>();
        NewTabsheetMade = false;
        ExcelFile->Workbook()->Sheets()->GetSheet(0)->SetName(QString(_MVOverall));
        ResultsToExcelFilenameSuffix = KWFileNameStem(name);
    }
    // Sheet 0 is the overall sheet, so counting again from 0 puts the first text of this archive
    // on sheet 1.
    fExcelSheets = 0;
    const bool result = ComputeKWsFromZippedWordLists(name, run);
    TBatchProceduresRec &batch = BatchProcedures();
    if (run.batch_mode >= KWBatchZipPerArchive && run.list_type_wanted == KeyWordsDocumentKind && batch.Zip_Too)
        BatchZipFromTempDir(KWFileNameStem(name), false, run.computed_names);
    return result;
}

bool T_WholeKeywordsHolder::computeKWsFromFile(const QString &name, TKWComputationRun &run)
{
    if (run.batch_mode == KWNotInBatch)
        ReportOverall(run.texts_done, TotalTextsToProcess());
    MyYieldProcess();
    auto study = NewWordlistDocument(*this);
    ProgressReporter->ProgressLongMessage(name);
    // Cleared before the read, so that the flag of the text before is not taken for this one's and
    // no warning is given with a stale percentage.
    run.passes_ran = false;
    // A name that is missing or unreadable returns false, which ends the loop in ComputeKWs.
    if (!DriveAndFileExist(name) || !study->ReadWholeFromFile(name, WordlistTool))
        return false;
    ++run.texts_done;
    // The name kept is the one describeStudyTexts wrote into the settings record, which differs
    // from the file's name when the list was made from texts. A text without a result still
    // returns true below, so the run goes on.
    if (ComputeKWsForOneText(*study, name, run.texts_done, run))
        run.computed_names << KWFileNamePart(WideText(settingsRecord().source_text_name));
    const MV_keywords_settings_type32 &s = settingsRecord();
    // A text that failed before its passes has no percentage of its own to
    // warn about.
    if (run.passes_ran && run.batch_mode == KWNotInBatch && !run.stop_asked && s.handling_amount == 0
        && s.percent_found < KWLeastPercentFoundQuietly && MessagesAllowed(Run()))
        WarnKeyWordsFoundLessThanNPercent(nullptr, s.percent_found);
    return true;
}

bool T_WholeKeywordsHolder::finishRun(TKWComputationRun &run, bool result)
{
    // The sides hold plain pointers into the reference document, so they are cleared before it is
    // freed.
    run.sides = {};
    run.reference.reset();
    // An asked-for stop turns the result false before the archive step, so a stopped batch is not
    // zipped. A refused text does not hold back the zipping; it makes the returned value false
    // afterwards.
    if (run.stop_asked)
        result = false;
    TBatchProceduresRec &batch = BatchProcedures();
    if (run.list_type_wanted == KeyWordsDocumentKind && Run().panic_mode <= 1 && run.batch_mode == KWBatchZipAtEnd
        && batch.Zip_Too && result)
        BatchZipFromTempDir(batch.ZipShortFilename, false, run.computed_names);
    return result && !run.refused;
}

bool T_WholeKeywordsHolder::ComputeKWsFromZippedWordLists(const QString &zipName, TKWComputationRun &run)
{
    QList<TZipMemberInfo> members;
    if (!ListZipMembers(zipName, members) || members.isEmpty())
        return false;
    const int32_t entries = int32_t(std::min<qsizetype>(members.size(), INT32_MAX));
    // The entries are added to the total that startRun set, where the archive itself counts as one
    // name: one archive of 9 entries gives a total of 10.
    SetTotalTextsToProcess(TotalTextsToProcess() + entries);
    TBatchProceduresRec &batch = BatchProcedures();
    if (run.batch_mode >= KWBatchZipAtEnd && batch.OnBatchFileNameAndMaxN)
        batch.OnBatchFileNameAndMaxN(batch.ZipShortFilename, QString(_MVCreating), TotalTextsToProcess());

    bool result = true;
    // The conditions are tested again before each entry, so a stop or a panic raised by one text
    // keeps the next from being unpacked.
    for (int32_t i = 0; result && i < entries && !run.stop_asked && Run().panic_mode == 0; ++i) {
        ReportOverall(run.texts_done, TotalTextsToProcess());
        const TZipMemberInfo &member = members[i];
        const QString entryName = member.name;
        ProgressReporter->ProgressLongMessage(entryName);
        // The entry's bytes as they come out of the archive, whatever size it
        // claims; one byte past the largest entry taken means it is too large.
        QByteArray bytes;
        if (!ReadZipMember(zipName, member.number, KWLargestZipEntry + 1, bytes)
            || bytes.size() > KWLargestZipEntry) {
            result = false;
            break;
        }
        // An empty entry, such as a folder, is passed over without being counted as done and
        // without failing the archive.
        if (bytes.isEmpty())
            continue;
        auto study = NewWordlistDocument(*this);
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        // The entry is a whole saved word list: its header first.
        TBinaryReader header(stream);
        // The size is tested before the header is read from the bytes, and the signature before
        // the list is read, so an entry of another kind is turned away early. One such entry ends
        // the archive with a failure; the names of texts computed before it stay in
        // computed_names.
        if (bytes.size() < HeaderBytes || !study->Check.LoadFrom(header)
            || study->Check.tool_signature != CurrentSignature[size_t(WordlistTool)]
            || !study->ReadWholeFromStream(stream)) {
            result = false;
            break;
        }
        ++run.texts_done;
        run.passes_ran = false;
        if (ComputeKWsForOneText(*study, entryName, run.texts_done, run))
            run.computed_names << KWFileNamePart(WideText(settingsRecord().source_text_name));
    }
    return result;
}

bool T_WholeKeywordsHolder::ComputeKWsForOneText(T_WholeWordlistHolder &study, const QString &name, int32_t n,
                                                 TKWComputationRun &run)
{
    // The order of these steps matters. takeStudySide copies the statistics that
    // describeStudyTexts reads, describeStudyTexts sets the language tested below, and
    // takeStoreSettings needs the study's running words to choose the minimum frequency.
    takeStudySide(study, run);
    describeStudyTexts(study, run);
    // A text refused here fails the run once the other texts are done.
    const auto refuse = [&](const QString &why) {
        CantComputeKWs(why, Run());
        run.refused = true;
        run.sides[0] = {};
        return false;
    };
    // The primary languages are compared, not the full LCIDs, so British and American English
    // lists can be set against each other.
    if (!SamePrimaryLanguage(uint32_t(settingsRecord().lang_details.LCID), uint32_t(run.reference_LCID)))
        return refuse(QString(_MVCanNtComputeKeyW));
    const MV_keywords_settings_type32 &totals = settingsRecord();
    if (totals.study_running_words <= 0)
        return refuse(Format(QString::fromUtf16(NoRunningWordsText), {name}));
    if (totals.reference_running_words <= 0)
        return refuse(
            Format(QString::fromUtf16(NoRunningWordsText), {WideText(totals.reference_corpus_name)}));
    takeStoreSettings(run);

    // Words of the text before go now, as the passes add to the list without clearing it.
    fKWList->ClearButNotGridHeadings();
    run.passes_ran = true;
    // The mismatch test reads the counts left by the passes, so it has to come second. If it stops
    // the run, the lists are emptied like those of a failed text.
    bool result = ComputeKeyWordsFromLists(run) && !mismatchStopsRun(name, *run.sides[0].words, run);
    if (result)
        result = finishTextByBatchMode(n, run);
    else
        emptyTextLists();
    // The study document belongs to the caller and is freed soon after this returns, so the
    // pointer to its list is not kept.
    run.sides[0] = {};
    return result;
}

void T_WholeKeywordsHolder::takeStudySide(T_WholeWordlistHolder &study, TKWComputationRun &run)
{
    TMVWordList &studyWords = study.Words();
    TMVStatsList &studyStats = study.StatsList();
    EnsureAlphabeticalWordList(studyWords);
    settingsRecord().study_running_words = RunningWordTotal(studyWords, studyStats);

    // At least one text is counted, so a list without statistics rows is treated as one text. The
    // statistics pointer stays null, since the passes use the words and the text count.
    run.sides[0] = {&studyWords, nullptr, std::max<int32_t>(1, studyStats.Count())};
    TMVWordList &refWords = *run.sides[1].words;
    // Look-ups need both lists in one encoding and in the same order, so the one not in Unicode is
    // converted and both are sorted again. A converted reference stays converted for the rest of
    // the run, and later study lists not in Unicode are then converted to match it.
    if (studyWords.OperatingInUnicode() != refWords.OperatingInUnicode()) {
        TMVWordList &ansi = studyWords.OperatingInUnicode() ? refWords : studyWords;
        ansi.ConvertToUnicode();
        fKWList->SetUnicode(true);
        studyWords.DoAlphabeticalAscendingSort();
        refWords.DoAlphabeticalAscendingSort();
    }
    TMVStatsList &stats = fKWList->KWStats();
    // A failed copy leaves no rows rather than some of them; describeStudyTexts then falls back on
    // the overall record's file name.
    if (!CopyStatistics(studyStats, stats))
        EmptyStatistics(stats);
}

void T_WholeKeywordsHolder::describeStudyTexts(const T_WholeWordlistHolder &study, const TKWComputationRun &run)
{
    MV_keywords_settings_type32 &s = settingsRecord();
    TMVStatsList &stats = fKWList->KWStats();
    // Each study list says anew whether it came from several texts.
    s.several_texts = stats.Count() > 1 ? 1 : 0;
    if (stats.Count() > 1) {
        // The progress display is hidden while the question is open and shown again afterwards.
        if (run.can_warn_about_consistency && MessagesAllowed(Run())) {
            ProgressReporter->Hide();
            ConfirmWordsCanBeIgnoredForConsistency(nullptr, s.consistency_percent);
            ProgressReporter->Show(0);
        }
        const QString first = stats.StatsEntry(0)->FullFilename();
        const QString stem = KWFileNameStem(first);
        // The list is named after its first text, in that text's folder: for "/t/a.txt" the name
        // is "/t/a" followed by KWSeveralTextsSuffix.
        SetSettingsName(s.source_text_name,
                        first.left(first.size() - KWFileNamePart(first).size()) + stem
                            + QString::fromUtf16(KWSeveralTextsSuffix));
    } else if (stats.Count() == 1) {
        SetSettingsName(s.source_text_name, stats.StatsEntry(0)->FullFilename());
    } else {
        SetSettingsName(s.source_text_name, stats.Overall_stats.file_name);
    }
    fKWList->n_texts_identified = stats.Count() >= 1;
    // The language comes from the study list itself, so each text of a batch is tested against the
    // reference by its own language.
    s.lang_details = study.TextSettings.lang_details;
}

void T_WholeKeywordsHolder::takeStoreSettings(const TKWComputationRun &run)
{
    MV_keywords_settings_type32 &s = settingsRecord();
    MV_keywords_settings_type32 store;
    // The stored settings are read afresh for each text. Named fields are copied one by one,
    // because the document's record also holds the totals and names already filled in for this
    // text.
    GetKeywordsSettings(store);
    s.consistency_percent = store.consistency_percent;
    s.max_p_value = store.max_p_value;
    s.kw_min_freq = store.kw_min_freq;
    // The minimum is lowered for a short text and not raised: a stored value at or below
    // KWSmallTextMinFreq stays as it is.
    if (s.study_running_words < KWSmallTextRunningWords && s.kw_min_freq > KWSmallTextMinFreq)
        s.kw_min_freq = KWSmallTextMinFreq;
    s.max_wanted = store.max_wanted;
    s.keyness_procedure = store.keyness_procedure;
    s.exclude_negative_kws = store.exclude_negative_kws;
    s.full_lemmas = store.full_lemmas;
    // How many passes to make is the choice of the caller of ComputeKWs, not of the stored
    // settings.
    s.handling_amount = run.handle_amount;
}

bool T_WholeKeywordsHolder::mismatchStopsRun(const QString &name, const TMVWordList &studyWords,
                                             TKWComputationRun &run)
{
    // One word found is enough to let the run go on, and a list with few entries is not taken as a
    // sign of the wrong reference.
    if (temp_wds_found_this_file != 0 || studyWords.Count() < KWMismatchLeastEntries)
        return false;
    ++ref_corpus_and_KW_mismatch;
    // With messages off nobody can be asked, so the mismatch stops the run at once. Otherwise any
    // answer but KWMismatchStopAnswer continues with this text.
    if (Run().Global_run_without_error_messages
        || RefCorpusAndKWMismatch(name, temp_wds_found_this_file, studyWords.Count()) == KWMismatchStopAnswer) {
        run.stop_asked = true;
        return true;
    }
    return false;
}

bool T_WholeKeywordsHolder::finishTextByBatchMode(int32_t n, TKWComputationRun &run)
{
    const MV_keywords_settings_type32 &s = settingsRecord();
    AddNotes(n, QString(), Format(QString(_MVSourceFilename), {WideText(s.source_text_name)}));
    // Outside a batch the key words stay in the document for display, so this branch leaves before
    // the lists are emptied.
    if (run.batch_mode == KWNotInBatch) {
        if (fKWList->Count() > 0)
            PlotsAfterKeyWords();
        AddATimingNote(KWTimingKeyWords);
        if (!GetFastMinimalProcessing(current_tool_var))
            AddATimingNote(KWTimingPlots);
        return true;
    }
    // These modes neither plot nor save, and they leave the key words in the list until the next
    // text clears it. The test depends on the order of the mode values, so a new mode has to be
    // placed with that in mind.
    if (run.batch_mode >= KWFirstBatchWithoutSaving)
        return true;
    bool result = true;
    // A text without key words writes no file and still succeeds.
    if (run.list_type_wanted == KeyWordsDocumentKind && fKWList->Count() > 0) {
        PlotsAfterKeyWords();
        result = BatchSaveToTempDir(WideText(s.source_text_name), n, TotalTextsToProcess());
        // The sheet number goes up only for a text that was saved, so the sheets follow one
        // another without gaps.
        if (result && ExcelFile)
            SaveTextKeyWordsToWorkbook(++fExcelSheets);
    }
    emptyTextLists();
    return result;
}

void T_WholeKeywordsHolder::emptyTextLists()
{
    EmptyStatistics(fKWList->KWStats());
    fKWList->ClearButNotGridHeadings();
}

// Runs the passes and then trims the list in a fixed order: lemmas, stop words, the cut to the
// number wanted, the final sort. A standard exception on the way returns false, and
// ComputeKWsForOneText then empties the lists.
bool T_WholeKeywordsHolder::ComputeKeyWordsFromLists(TKWComputationRun &run)
{
    try {
        MV_keywords_settings_type32 &s = settingsRecord();
        const uint8_t basis = GetTimeLinePlotBase();
        const bool rounded = GetTimeLinePlotBaseRounding() != 0;
        fKWList->KWStats().SetGridHeadings(MakeGridHeaderListForListType(KWStatsHeadingsKind, basis, rounded));
        run.totals = {s.study_running_words, s.reference_running_words};
        run.first_pass_words.clear();

        const bool twoPasses = s.handling_amount == KWTwoPasses;
        if (twoPasses)
            ProgressReporter->ProgressLongMessage(QString(_MVFirstPass));
        // The first pass walks the study list and looks its words up in the reference, so found
        // and not_found count study words.
        const TKeynessPassCounts first = KeynessPass(run.sides[0], run.sides[1], false, run);
        temp_wds_found_this_file = first.found;
        temp_wds_not_found_this_file = first.not_found;
        temp_words_ignored_by_consistency = first.ignored;
        const int32_t considered = first.found + first.not_found;
        // With 150 words found and 50 not found the percentage is 75. The divisor is at least 1,
        // so a list with no word considered gives 0.
        s.percent_found = int32_t(std::nearbyint(double(first.found) * 100.0 / std::max(1, considered)));

        if (twoPasses) {
            ProgressReporter->ProgressLongMessage(QString(_MVSecondPass));
            fKWList->wds_considered_for_Dice[0] = considered;
            // The sides change places, which brings in words that stand in the reference and are
            // missing from the study text. Slot 0 of the Dice counts belongs to the study side and
            // slot 1 to the reference.
            const TKeynessPassCounts second = KeynessPass(run.sides[1], run.sides[0], true, run);
            fKWList->wds_considered_for_Dice[1] = second.found + second.not_found;
            fKWList->DiceCoefficient =
                Dice_Coefficient(first.found, fKWList->wds_considered_for_Dice[0], fKWList->wds_considered_for_Dice[1]);
        } else {
            // With one pass the reference was not walked, so the study's count stands in for both
            // sides.
            fKWList->wds_considered_for_Dice = {considered, considered};
            fKWList->DiceCoefficient = Dice_Coefficient(first.found, considered, considered);
        }
        run.first_pass_words.clear();
        // Taken before lemmas, stop words and the cut, so this can be larger than the count left
        // at the end.
        fKWList->n_actually_obtained = fKWList->Count();

        if (fKWList->Count() > 0) {
            if (Using_Lemmalist)
                fKWList->CheckLemmas(false);
            if (Using_Stoplist)
                fKWList->CheckStops();
        }
        const bool signedCut = IsSignedCutTool(current_tool_var);
        bool sortedBySignedKeyness = false;
        // The list is sorted before it is cut, as the entries at the end are the ones dropped.
        // With 700 entries and 500 wanted, places 500 to 699 are set to null and Pack closes the
        // list up. The tools in KWSignedCutTools cut by signed keyness, so negative key words go
        // first; the others cut by kw_positive_keyness.
        if (fKWList->Count() > s.max_wanted) {
            SortKeyWordsDescending(*fKWList, signedCut ? kw_keyness : kw_positive_keyness);
            sortedBySignedKeyness = signedCut;
            for (int32_t i = std::max(0, s.max_wanted); i < fKWList->Count(); ++i)
                fKWList->PutEntry(i, nullptr);
            fKWList->Pack();
        }
        // The list ends in descending order of signed keyness. A cut made by that order has sorted
        // it already, and fewer than two entries need no sort.
        if (!sortedBySignedKeyness && fKWList->Count() >= 2)
            SortKeyWordsDescending(*fKWList, kw_keyness);
        return true;
    } catch (const std::exception &) {
        run.first_pass_words.clear();
        return false;
    }
}

// Walks the words of w, looks each up in o and adds those that pass the tests to the key-word
// list. The cheap tests on the entry come first, then the look-up, then the keyness, and the
// strings are made last, for the words still left. The counts returned describe the look-ups and
// not the words added, so a word can be counted as found and yet not be key.
TKeynessPassCounts T_WholeKeywordsHolder::KeynessPass(const TKWWordListSide &w, const TKWWordListSide &o,
                                                      bool second_pass, TKWComputationRun &run)
{
    const MV_keywords_settings_type32 &s = settingsRecord();
    TKeynessPassCounts counts;
    TMVWordList &walked = *w.words;
    TMVWordList &other = *o.words;
    // The share is cut down to a whole number: 7 texts at 30 per cent give 2.1 and so 2, and a
    // word in one text is ignored. At 5 texts and 10 per cent the result is 0 and no word is left
    // out.
    const int32_t leastTexts = int32_t(std::trunc(double(w.n_texts) * double(s.consistency_percent) / 100.0));
    const bool fullLemmas = s.full_lemmas != 0;
    const bool twoPasses = s.handling_amount == KWTwoPasses;
    const int32_t count = walked.Count();
    // Each side's running-word total goes with its own frequency: the study
    // side first, the reference side second, in both passes.
    const std::array<int32_t, 2> totals = {run.totals[0], run.totals[1]};
    const TPValueLimit pLimit(s.max_p_value);
    TDueByTime progress;
    // The walked list is in alphabetical order too, so each look-up starts
    // where the last one ended.
    TFindWalk lookFrom;
    for (int32_t i = 0; i < count; ++i) {
        if (progress.Due(i)) {
            ProgressReporter->ThisPercent(int32_t(int64_t(i) * 100 / count));
            MyYieldProcess();
        }
        // Leaving early returns the counts so far, and the words already added stay in the list.
        if (Run().panic_mode >= 2)
            break;
        TWordlistEntry *entry = walked.WordlistEntry(i);
        // With full lemmas an entry joined to another is passed over and enters none of the
        // counts.
        if (!entry || (fullLemmas && entry->JoinedElsewhere()))
            continue;
        if (entry->data.n_files < leastTexts) {
            ++counts.ignored;
            continue;
        }
        const int32_t walkedFreq = walked.CorrectFreq(i, fullLemmas);
        // A word below the minimum is counted neither as found nor as not found, so the percentage
        // and the Dice counts rest on words frequent enough to be considered. In the second pass
        // this is the reference frequency.
        if (walkedFreq < s.kw_min_freq)
            continue;
        const int32_t at = other.Find_WordFrom(entry->data.w, entry->data.prefix, entry->data.suffix, lookFrom);
        int32_t otherFreq = 0;
        if (at >= 0) {
            ++counts.found;
            otherFreq = other.CorrectFreq(at, fullLemmas);
        } else {
            ++counts.not_found;
        }
        // A word seen 12 times in the study and 3 times in the reference gives {12, 3} in both
        // passes. Swapping the pair in the second pass would turn the sign of its keyness round.
        const std::array<int32_t, 2> freqs =
            second_pass ? std::array<int32_t, 2>{otherFreq, walkedFreq} : std::array<int32_t, 2>{walkedFreq, otherFreq};
        TKeyword_entry_rec rec = CalcX2(freqs, totals, s.keyness_procedure);
        if (std::fabs(rec.kw_keyness) < KWLeastKeyness)
            continue;
        if (pLimit.Exceeded(rec.kw_keyness))
            continue;
        if (s.exclude_negative_kws && rec.kw_keyness < 0.0f)
            continue;
        const QString word = walked.PointerToWideString(entry->data.w);
        const QString prefix = walked.PointerToWideString(entry->data.prefix);
        const QString suffix = walked.PointerToWideString(entry->data.suffix);
        TKeyWordSpelling spelling{word, prefix, suffix};
        // A word added by the first pass is not added twice. One that the first pass left out, for
        // instance for a low study frequency, is not in the set and can still come in here through
        // its reference frequency.
        if (second_pass && run.first_pass_words.contains(spelling))
            continue;
        // The number of texts is that of the walked list, so for a word added by the second pass
        // it counts reference texts.
        rec.kw_texts = entry->data.n_files;
        rec.kw_word = word;
        rec.kw_prefix = prefix;
        rec.kw_suffix = suffix;
        fKWList->Add(CreateEntry<TKeyWordEntry>(fKWList.get(), fKWList->OperatingInUnicode(), rec));
        // The spellings are kept only when a second pass will ask for them. The move is last, as
        // the record has its own copies of the strings by now.
        if (!second_pass && twoPasses)
            run.first_pass_words.insert(std::move(spelling));
    }
    return counts;
}

// The time since the last reading is put down to the key words before plotting starts, so the two
// stages are timed apart. With fast minimal processing on, nothing is plotted and no note is
// added.
void T_WholeKeywordsHolder::PlotsAfterKeyWords()
{
    Run().Global_process_times.fill(0);
    Run().Global_process_times[KWTimingKeyWords] = ElapsedTime(true);
    if (GetFastMinimalProcessing(current_tool_var))
        return;
    MV_keywords_settings_type32 &s = settingsRecord();
    const QString source = WideText(s.source_text_name);
    bool plotted = false;
    // In a batch the plots are tried even when the source name is not that of an existing file;
    // outside one, a missing source goes straight to the note.
    if (DriveAndFileExist(source) || batch_mode != KWNotInBatch) {
        plotted = ComputePlots();
        s.plots_done = plotted ? 1 : 0;
    }
    if (!plotted)
        AddOneDuringMainComputationNote(QString(_MVSourceTextNotFound));
    else
        Run().Global_process_times[KWTimingPlots] = ElapsedTime(true);
}

// Gives text k, counted from 1, its own sheet k and column k - 1 of the overall sheet, and then
// saves the workbook. A failure becomes a note and a log line and does not fail the text, whose
// own file is saved already.
void T_WholeKeywordsHolder::SaveTextKeyWordsToWorkbook(int32_t k)
{
    const QString name = KWFileNameStem(WideText(settingsRecord().source_text_name)).toUpper();
    try {
        TSheets *sheets = ExcelFile->Workbook()->Sheets();
        // Sheet k exists once there are k + 1 sheets: for k = 3 sheets are added until the count
        // is 4.
        while (sheets->Count() <= k)
            sheets->Add(QString::number(sheets->Count()));
        TSheet *sheet = sheets->GetSheet(k);
        try {
            sheet->SetName(name);
        } catch (const std::exception &e) {
            // A name the workbook refuses (a second text of the same name)
            // leaves the sheet its number; the sheet is filled all the same.
            AddOneLaterNote(Format(QString(MVFailedToSaveX), {name}) + QStringLiteral(": ")
                            + QString::fromUtf8(e.what()));
            Log(QStringLiteral("Sheet name refused: ") + name);
        }
        auto text = [](TSheet *on, int32_t row, int32_t col, const QString &value, bool bold) {
            auto cell = on->Cells()->GetCell(row, col);
            cell->SetValue(TCellValue(value));
            if (bold)
                cell->SetFontBold(true);
        };
        text(sheets->GetSheet(0), 0, k - 1, name, true);
        text(sheet, 0, 0, name, true);
        TGridHeaderList &headings = fKWList->GridHeadings();
        // Column 0 of the grid is left out, so grid column c goes to sheet column c - 1.
        for (int32_t c = 1; c < headings.Count(); ++c)
            text(sheet, 1, c - 1, headings.Caption(c), true);
        for (int32_t e = 0; e < fKWList->Count(); ++e) {
            for (int32_t c = 1; c < headings.Count(); ++c) {
                int32_t row = e + 1;
                const drawgrid_data_rec d = fKWList->DrawgridDataRec(c, row, fKWList->BaseGridKind, true);
                // Row 0 holds the text's name and row 1 the captions, so the first key word goes
                // to row 2.
                auto cell = sheet->Cells()->GetCell(e + 2, c - 1);
                // Numbers are written as numbers, not as their displayed text, so that the
                // workbook can sort and calculate with them.
                if (d.DataType == IntegerCellDataType || d.DataType == RealCellDataType)
                    cell->SetValue(TCellValue(double(d.Value)));
                else
                    cell->SetValue(TCellValue(d.Text));
            }
        }
        // The text's own sheet has been filled by now in order of keyness; the overall sheet takes
        // the words alphabetically. The list stays in this order afterwards, which does no harm as
        // finishTextByBatchMode empties it next.
        fKWList->SetSortSystem(0, kw_alphabetical);
        fKWList->SetSortLevelsAvailable(0);
        if (!fKWList->SortLevelAscends(0))
            fKWList->ToggleMainSortAscends();
        fKWList->DoASort(-1, 0, fKWList->Count() - 1, false);
        TSheet *overall = sheets->GetSheet(0);
        for (int32_t e = 0; e < fKWList->Count(); ++e)
            overall->Cells()->GetCell(e + 1, k - 1)->SetValue(TCellValue(fKWList->KeyWordEntry(e)->data.kw_word));
        const QString target = ResultsToExcelFilename;
        const QString part = KWFileNamePart(target);
        const qsizetype dot = part.lastIndexOf(QLatin1Char('.'));
        const qsizetype extLength = dot > 0 ? part.size() - dot : 0;
        // The suffix goes in before the extension: "out.xlsx" with the suffix "may" is saved as
        // "out_may.xlsx". The workbook is written again after each text, so a later failure leaves
        // the last saved state on the disk.
        ExcelFile->SaveAs(target.left(target.size() - extLength) + QLatin1Char('_') + ResultsToExcelFilenameSuffix
                          + target.right(extLength));
    } catch (const std::exception &e) {
        AddOneLaterNote(Format(QString(MVFailedToSaveX), {ResultsToExcelFilename}));
        Log(QStringLiteral("Workbook of key words not written: ") + QString::fromUtf8(e.what()));
    }
}

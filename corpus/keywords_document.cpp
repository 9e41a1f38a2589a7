/*
 * Builds and owns the lists of a key words document or a key words database, stores and restores
 * them as one stream, merges two documents, exports them as text or as a zip entry, and reports
 * their settings. Unique pointers own the lists while fMVBaseLists holds plain pointers to them,
 * so CollectLists has to run again whenever the key word list is swapped. That list may be absent,
 * and settings then come from fSettingsWithoutList. SaveToStream and readBody go through the same
 * parts in the same order, with ThisList choosing the database body or the longer key words body.
 */
#include "corpus/keywords_document.h"

#include "core/chosenfilesbase_private.h"
#include "core/mv_stats_list.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/kw_list_support.h"
#include "outside/binary_stream.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mykpsmall.h"
#include "outside/shared_globals.h"
#include "outside/summary_value_texts.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"

#include <QBuffer>
#include <QDateTime>

#include <zip.h>

#include <cstring>

using namespace kwlists;

namespace {

QString Tabbed(const QString &text) { return QLatin1Char('\t') + text; }

// The primary language of a Windows locale identifier.
int32_t PrimaryLanguage(int32_t lcid) { return lcid & 0x3FF; }

}  // namespace

T_WholeKeywordsHolder::T_WholeKeywordsHolder(TGetCentreOfMainFormEvent AOnCentreOfMainForm,
                                             TOnMainListEntriesKnown AOnMainEntriesKnown,
                                             TOnFileInformation AOnDudFile, list_type AListType,
                                             bool AUsingStoplist, bool AUsingLemmaList,
                                             TTextTagHandler *aTextTagHandler,
                                             TTagsToTranslateList *TagsToTranslateList)
    : TMorvelinholder(std::move(AOnCentreOfMainForm), std::move(AOnMainEntriesKnown), std::move(AOnDudFile),
                      [] {
                          // The base class needs the text settings before this class's members
                          // exist, so they are fetched into a local record and passed by value.
                          textsett_rec32 settings;
                          GetTextSettings(settings);
                          return settings;
                      }(),
                      AUsingStoplist, AUsingLemmaList, aTextTagHandler, TagsToTranslateList)
{
    // Runs once the base is built, because makeLists reads TextSettings for the language and the
    // custom sort.
    makeLists(AListType);
}

// For a document without a form behind it: no callbacks, no stoplist, no lemma list and no tags.
T_WholeKeywordsHolder::T_WholeKeywordsHolder(list_type AListType)
    : T_WholeKeywordsHolder({}, {}, {}, AListType, false, false, nullptr, nullptr)
{
}

T_WholeKeywordsHolder::~T_WholeKeywordsHolder()
{
    // The plain pointers go first, so that fMVBaseLists holds none to a freed list. The lists then
    // go before what they were given: the links before the plots they point to, the database
    // before the key word list whose statistics it uses.
    fMVBaseLists.Clear();
    fClusterList.reset();
    fKWLinks.reset();
    fPlots.reset();
    fKWDBList.reset();
    fKWList.reset();
}

// Creates the lists in order of dependence: the links take the plot list's pointer and the
// database takes the address of the key word list's statistics, so those two owners must exist
// first.
void T_WholeKeywordsHolder::makeLists(list_type AListType)
{
    MV_keywords_settings_type32 store;
    GetKeywordsSettings(store);
    fmax_link_span = store.max_link_span;
    Run().panic_mode = 0;
    ThisList = AListType;
    fPlots = std::make_unique<TKWPlotList>(this);
    fKWLinks = std::make_unique<TKWLinkList>(this, fPlots.get());
    fClusterList = std::make_unique<TKWClusterList>(this);
    fKWList = std::make_unique<TKeyWordList>(&EntryClassOf<TKeyWordEntry>, this, CurrentToolSignature(), AListType);
    fKWList->Settings = store;
    fmax_link_span = store.max_link_span;
    fmin_link_span = store.min_link_span;
    // The stored key word settings carry their own language; the document's text settings override
    // it here, before the copy in the next step is taken, so both records agree.
    fKWList->Settings.lang_details = TextSettings.lang_details;
    // Gives settingsRecord and GetKWSettings something valid to return should the key word list
    // later be taken away.
    fSettingsWithoutList = fKWList->Settings;
    fKWDBList = std::make_unique<TKWDBList>(this, &fKWList->KWStats());
    if (TextSettings.lang_details.custom_sort > 0) {
        fKWDBList->SetCustomSorting(GetCurrentCustomSortString());
        fKWList->SetCustomSorting(GetCurrentCustomSortString());
        fClusterList->SetCustomSorting(GetCurrentCustomSortString());
    }
    CollectLists();
}

// Rebuilds the list of plain pointers from the current owners. It copes with a missing key word
// list, whose statistics are then left out too, but it dereferences the database list, so
// makeLists must have created that one first.
void T_WholeKeywordsHolder::CollectLists()
{
    TMorvelinholder::CollectLists();
    fMVBaseLists.Clear();
    const TGetCentreOfMainFormEvent &centre = OnGetCentreOfMainForm;
    if (fKWList)
        fMVBaseLists.Add(fKWList.get(), centre);
    fMVBaseLists.Add(fPlots.get(), centre);
    fMVBaseLists.Add(fKWLinks.get(), centre);
    fMVBaseLists.Add(fClusterList.get(), centre);
    fMVBaseLists.Add(fKWDBList.get(), centre);
    fMVBaseLists.Add(&fKWDBList->AssociateList(), centre);
    if (fKWList)
        fMVBaseLists.Add(&fKWList->KWStats(), centre);
}

// Gives up the key word list without deleting it: whoever holds its pointer owns it from then on.
// Its settings are copied out first, so settingsRecord goes on returning the values last in force.
void T_WholeKeywordsHolder::SetKWsToNil()
{
    if (fKWList)
        fSettingsWithoutList = fKWList->Settings;
    (void)fKWList.release();
    // The database must not keep the statistics of a list that has gone.
    fKWDBList->SetStatsFileList(nullptr);
    // Drops the released list and its statistics from fMVBaseLists, which would otherwise still
    // point to them.
    CollectLists();
}

// Takes ownership of aKWList. The former list is released, not deleted, so its owner must be
// someone else by now; this also makes it harmless to pass the list already held. A null argument
// leaves the document without a key word list.
void T_WholeKeywordsHolder::SetKWsToThis(TKeyWordList *aKWList)
{
    (void)fKWList.release();
    fKWList.reset(aKWList);
    // The database keeps a pointer to the statistics inside the key word list, so it has to be
    // moved to the new list's, or to null when there is none.
    fKWDBList->SetStatsFileList(fKWList ? &fKWList->KWStats() : nullptr);
    CollectLists();
}

// The reference points into the current key word list when there is one, so it must not be kept
// across SetKWsToNil or SetKWsToThis.
MV_keywords_settings_type32 &T_WholeKeywordsHolder::settingsRecord()
{
    return fKWList ? fKWList->Settings : fSettingsWithoutList;
}

MV_keywords_settings_type32 T_WholeKeywordsHolder::GetKWSettings() const
{
    return fKWList ? fKWList->Settings : fSettingsWithoutList;
}

// Without a key word list the result is a default record, so callers need no check of their own.
one_text_stats_rec T_WholeKeywordsHolder::GetOverall_stats() const
{
    return fKWList ? fKWList->KWStats().Overall_stats : one_text_stats_rec();
}

list_type_set T_WholeKeywordsHolder::GetModifiedLists()
{
    list_type_set result;
    const TMVBaseList *lists[] = {fKWList.get(), fClusterList.get(), fKWDBList.get(), fKWLinks.get(),
                                  fKWList ? &fKWList->KWStats() : nullptr};
    // A list whose type number lies beyond the set's size is passed over rather than set out of
    // range; null entries stand for an absent key word list.
    for (const TMVBaseList *list : lists)
        if (list && list->Modified() && list->ListType() < result.size())
            result.set(list->ListType());
    return result;
}

// Used before a read and again after a failed one, so that a half-read document does not stay
// behind. The plot length and the overall row flag are reset by hand, as they are plain fields
// next to the plot entries.
void T_WholeKeywordsHolder::clearAllLists()
{
    // The headings stay: a list that is not read keeps the columns it shows.
    if (fKWList) {
        fKWList->ClearButNotGridHeadings();
        EmptyStatistics(fKWList->KWStats());
    }
    fPlots->ClearButNotGridHeadings();
    fPlots->overall_row_wanted = false;
    fPlots->words_in_file = 0;
    fKWLinks->ClearButNotGridHeadings();
    fClusterList->ClearButNotGridHeadings();
    fKWDBList->ClearButNotGridHeadings();
    fKWDBList->BaseWords.clear();
}

// ---------------------------------------------------------------------------
// The file body

bool T_WholeKeywordsHolder::SaveToStream(QIODevice &Stream)
{
    // A database can be saved without a key word list, since its settings then come from
    // fSettingsWithoutList; a key words document cannot.
    const bool database = ThisList == KeyWordsDatabaseDocumentKind;
    if (!database && !fKWList)
        return false;
    // Set before the base class writes its part, so the count is that of the list being saved:
    // database rows for a database, key words otherwise.
    SetMorvelinHolderMainListCount(database ? fKWDBList->Count() : fKWList->Count());
    if (!TMorvelinholder::SaveToStream(Stream))
        return false;
    try {
        // The stored form negates max_wanted; the document keeps its own.
        MV_keywords_settings_type32 stored = settingsRecord();
        if (!KWSettingsSaved(Stream, stored) || !SavedColours(Stream) || !fNotes.SaveToStream(Stream)
            || !SavedTextSettings(Stream))
            return false;
        // The database body ends here; clusters, plots, links and the plot length belong to key
        // words documents.
        if (database)
            return fKWDBList->SaveToStream(Stream);
        if (!fKWList->SaveToStream(Stream) || !fClusterList->SaveToStream(Stream) || !fPlots->SaveToStream(Stream)
            || !fKWLinks->SaveToStream(Stream))
            return false;
        TBinaryWriter w(Stream);
        w.i32(fPlots->words_in_file);
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// Reads back what SaveToStream wrote after the base part, in the same order. The settings must
// come first because ReadColours depends on the version they contain. On failure the lists may be
// partly filled; ReadWholeFromStream clears them.
bool T_WholeKeywordsHolder::readBody(QIODevice &Stream)
{
    if (ThisList != KeyWordsDocumentKind && ThisList != KeyWordsDatabaseDocumentKind)
        return false;
    // The settings are read straight into the key word list's record, so a list is needed even for
    // a database.
    if (!fKWList)
        SetKWsToThis(new TKeyWordList(&EntryClassOf<TKeyWordEntry>, this, CurrentToolSignature(), ThisList));
    const int32_t previousLanguage = TextSettings.lang_details.LCID;
    MV_keywords_settings_type32 &settings = fKWList->Settings;
    if (!KWSettingsRead(Stream, settings) || !ReadColours(Stream, settings.kws_version)
        || !fNotes.ReadFromStream(Stream) || !ReadTextSettings(Stream))
        return false;
    SetMVBaseListsLCIDToTextSettingsLCID();
    // Tells the user the language only when it really changes: going from 0x0409 to 0x0809 gives
    // no message, as both reduce to 9.
    if (PrimaryLanguage(TextSettings.lang_details.LCID) != PrimaryLanguage(previousLanguage))
        ProgressReporter->ProgressShortMessage(WideText(TextSettings.lang_details.language_name));
    if (ThisList == KeyWordsDatabaseDocumentKind)
        return fKWDBList->ReadFromStream(Stream);
    if (!fKWList->ReadFromStream(Stream) || !fClusterList->ReadFromStream(Stream) || !fPlots->ReadFromStream(Stream)
        || !fKWLinks->ReadFromStream(Stream))
        return false;
    // A file that ends right after the lists has no plot length; a part of
    // one is damage.
    TBinaryReader r(Stream);
    // With 0 bytes left the length is taken as 0, with 1 to 3 the read fails, and with 4 or more
    // one 32-bit number is read.
    const qint64 left = r.left();
    if (left > 0 && left < 4)
        return false;
    fPlots->words_in_file = left == 0 ? 0 : r.i32();
    // The two flags are set from what the lists now hold, overriding the values read with the
    // settings. Clusters alone are enough to count the links as done, since links and clusters are
    // recorded together.
    settings.plots_done = fPlots->Count() > 0 ? 1 : 0;
    settings.links_done = fKWLinks->Count() > 0 || fClusterList->Count() > 0 ? 1 : 0;
    fKWList->KWStats().SetSortToFNameSort();
    return r.ok();
}

// The base part is read first and the body only if that succeeds. Either a false result or an
// exception leaves the lists empty.
bool T_WholeKeywordsHolder::ReadWholeFromStream(QIODevice &Stream)
{
    TDataBusyGuard busy(TDataBusyGuard::AlreadyMarked);
    bool result = false;
    try {
        clearAllLists();
        result = TMorvelinholder::ReadWholeFromStream(Stream) && readBody(Stream);
        if (!result)
            clearAllLists();
        if (keeping_log)
            WriteSettingsToLog();
        // Filling or clearing the lists while reading is not an edit by the user, so the modified
        // marks are taken off.
        SetAllListsModified(false);
        ProgressReporter->ProgressShortMessage(QString());
    } catch (const std::exception &) {
        clearAllLists();
        result = false;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Merging, text and zip

bool T_WholeKeywordsHolder::MergeWith(TMorvelinholder &AnotherHolder, const QString &AnothersFilename)
{
    auto *another = dynamic_cast<T_WholeKeywordsHolder *>(&AnotherHolder);
    if (!another || another == this || !fKWList || !another->fKWList)
        return false;
    T_WholeKeywordsHolder &Another = *another;
    if (!fKWList->MergeWith(*Another.fKWList))
        return false;
    TMVStatsList &stats = fKWList->KWStats();
    TMVStatsList &otherStats = Another.fKWList->KWStats();
    // Taken before the statistics are merged, while the two totals are still separate. With 3000
    // and 2000 types it is 5000, whatever words the two share.
    const int32_t entries = stats.Overall_stats.types + otherStats.Overall_stats.types;
    // A database's text k is statistics row k - 1: every text of the other
    // database gets its row, even one whose name this document holds too.
    if (Another.fKWDBList->Count() > 0)
        for (int32_t i = 0; i < otherStats.Count(); ++i)
            stats.AddStats(otherStats.StatsEntry(i)->DataFormatted());
    if (!stats.MergeWith(otherStats, entries, stats.Overall_stats.sttr_basis, otherStats.Overall_stats.sttr_basis))
        return false;
    // The other's links name rows of its own plot list, which will follow
    // this document's plots.
    const int32_t plotShift = fPlots->Count();
    // With 40 plots here, the other's row 3 becomes row 43 once its plots are appended. The shift
    // has to be read before the plots are merged, when the count would already include the new
    // rows.
    for (int32_t i = 0; i < Another.fKWLinks->Count(); ++i)
        for (int32_t &link : Another.fKWLinks->LinkEntry(i)->data.integer_links)
            link += plotShift;
    if (!fKWLinks->MergeWith(*Another.fKWLinks) || !fClusterList->MergeWith(*Another.fClusterList)
        || !fPlots->MergeWith(*Another.fPlots) || !fKWDBList->MergeWith(*Another.fKWDBList))
        return false;
    // Related clusters and associates depend on the whole database, so they are worked out afresh
    // after the merge; the associates use the number of statistics rows as the number of texts.
    fKWDBList->ComputeRelatedClusters();
    fKWDBList->ComputeAssociates(stats.Count(), Run());
    return TMorvelinholder::MergeWith(AnotherHolder, AnothersFilename);
}

// Writes one line per key word, the word, a tab and its frequency, as UTF-16 with the low byte
// first. Without key words the file holds just the two-byte mark.
bool T_WholeKeywordsHolder::SaveWholeListAsText(const QString &FName)
{
    QString text;
    if (fKWList)
        for (int32_t i = 0; i < fKWList->Count(); ++i) {
            const TKeyWordEntry *e = fKWList->KeyWordEntry(i);
            text += e->data.kw_word + QLatin1Char('\t') + IntToDecStr(e->data.kw_freq) + QStringLiteral("\r\n");
        }
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + text.size() * 2);
    // Works by UTF-16 code unit, so a character outside the basic plane goes out as its two
    // surrogates, in order. The letter A, 0x0041, becomes the bytes 41 00.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return SaveBytesAtomically(FName, bytes);
}

// Builds the whole document in memory first, so nothing is added to the archive if writing it
// fails. The archive handle stays open and remains the caller's.
bool T_WholeKeywordsHolder::AddToZipFile(void *AZip, const QString &FName)
{
    if (!AZip)
        return false;
    QByteArray document;
    QBuffer memory(&document);
    memory.open(QIODevice::WriteOnly);
    // The entry is the document as SaveToFile writes it, header for the
    // current tool; the document's own header is put back afterwards.
    const TCheckSignature kept = Check;
    Check = MakeCheckSignature(current_tool_var, ThisList, kept.CheckHeight, kept.CheckWidth);
    TBinaryWriter w(memory);
    // The header must be written before SaveToStream, which adds the rest to the same buffer.
    const bool written = Check.SaveTo(w) && w.ok() && SaveToStream(memory);
    Check = kept;
    if (!written)
        return false;

    const QDateTime now = QDateTime::currentDateTime();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = uInt(now.time().second());
    info.tmz_date.tm_min = uInt(now.time().minute());
    info.tmz_date.tm_hour = uInt(now.time().hour());
    info.tmz_date.tm_mday = uInt(now.date().day());
    // The zip library counts months from 0, while Qt counts from 1: March is 3 in Qt and 2 here.
    info.tmz_date.tm_mon = uInt(now.date().month() - 1);
    info.tmz_date.tm_year = uInt(now.date().year());
    // The archive attribute of the DOS attribute byte.
    info.external_fa = 0x20;
    zipFile zf = static_cast<zipFile>(AZip);
    const QByteArray name = FName.toUtf8();
    // The negative window size asks for raw deflate data without a zlib header, as zip entries
    // need. Bit 11 of the flags marks the entry name as UTF-8, matching the conversion above.
    if (zipOpenNewFileInZip4_64(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                0, 1 << 11, 0)
        != ZIP_OK)
        return false;
    const bool stored = zipWriteInFileInZip(zf, document.constData(), unsigned(document.size())) == ZIP_OK;
    // Closed even when the write failed, so the entry does not stay open in the archive; success
    // needs both steps.
    const bool closed = zipCloseFileInZip(zf) == ZIP_OK;
    return stored && closed;
}

// ---------------------------------------------------------------------------
// Settings

void T_WholeKeywordsHolder::UpdateSettingsFromTextbuf(int32_t Atag)
{
    TMorvelinholder::UpdateSettingsFromTextbuf(Atag);
    if (fKWDBList)
        fKWDBList->UpdateSettingsFromTextbuf(Atag);
    // Other tags concern the base class and the database list; the key word settings change only
    // with this one.
    if (Atag != AllSettingsChangedTag)
        return;
    MV_keywords_settings_type32 store;
    GetKeywordsSettings(store);
    // Fields are copied one by one rather than as a whole record, so what describes the finished
    // computation, such as the reference corpus name, the percentage found and the done flags,
    // keeps its values.
    MV_keywords_settings_type32 &s = settingsRecord();
    s.min_cluster_freq = store.min_cluster_freq;
    s.min_links_per_kw = store.min_links_per_kw;
    s.max_hits_for_links = store.max_hits_for_links;
    s.min_link_strength = store.min_link_strength;
    s.min_link_span = store.min_link_span;
    s.max_link_span = store.max_link_span;
    // The holder has its own copies of the two spans, which must follow the record.
    fmin_link_span = s.min_link_span;
    fmax_link_span = s.max_link_span;
    textsett_rec32 text;
    GetTextSettings(text);
    s.lang_details = text.lang_details;
    s.max_p_value = store.max_p_value;
    s.kw_min_freq = store.kw_min_freq;
    s.max_wanted = store.max_wanted;
    s.keyness_procedure = store.keyness_procedure;
    s.exclude_negative_kws = store.exclude_negative_kws;
}

void T_WholeKeywordsHolder::WriteSettingsToLog()
{
    const MV_keywords_settings_type32 s = GetKWSettings();
    AddToLogFile(QString(_MVSettings) + QStringLiteral(":"), false);
    AddToLogFile(QString(_MVLanguage) + QStringLiteral(": ") + WideText(s.lang_details.language_name), false);
    AddToLogFile(QString(_MVReferenceCorpus) + QStringLiteral(": ") + WideText(s.reference_corpus_name), false);
    AddToLogFile(QString(_MVSourceText) + QStringLiteral(": ") + WideText(s.source_text_name), false);
}

// Appends the settings to ANotes after the base class's notes. Lines on the reference corpus and
// key word limits are common to both kinds; counts of lists found go with key words documents, and
// association limits with databases.
void T_WholeKeywordsHolder::SettingsSummary(QStringList &ANotes)
{
    const MV_keywords_settings_type32 s = GetKWSettings();
    SetTextSettings_Language(s.lang_details);
    TMorvelinholder::SettingsSummary(ANotes);
    const bool database = ThisList == KeyWordsDatabaseDocumentKind;
    const bool keyWords = ThisList == KeyWordsDocumentKind;
    const TKeyWord_Database_settings &db = fKWDBList->fSettings;
    const QString kwName(_MVKeywords);
    if (database) {
        ANotes << Tabbed(Format(QString(_MVDatabaseNTotalFiles), {double(db.n_texts_in_database)}));
        ANotes << Tabbed(Format(QString(_MVSettingsThenForX), {kwName}));
    } else {
        ANotes << Tabbed(Format(QString(_MVCurrentSettingsForX), {kwName}));
    }
    ANotes << Tabbed(QString(_MVReferenceCorpus) + QStringLiteral("=") + WideText(s.reference_corpus_name));
    ANotes << Tabbed(Format(QString(_MVPValueIs), {PValueStr(s.max_p_value)}));
    ANotes << Tabbed(Format(QString(_MVMinimumXIs), {QString(_MVFrequency), double(s.kw_min_freq)}));
    ANotes << Tabbed(Format(QString(_MVMaxWantedIs), {double(s.max_wanted)}));
    ANotes << Tabbed(Format(QString(_MVNegativeKWsExcludedIs), {BoolToStr(s.exclude_negative_kws != 0, true)}));
    // The share of words found in the reference corpus is shown for a single text; with several
    // texts the consistency line below takes its place.
    if (keyWords && !s.several_texts) {
        QString line = Format(QString(_MVPercentWordsFoundInRefCorpus), {double(s.percent_found)});
        if (s.percent_found < LeastPercentFoundUnmarked)
            line += QLatin1String(PercentFoundWarning);
        ANotes << Tabbed(line);
    }
    if (keyWords) {
        if (s.several_texts)
            ANotes << Tabbed(Format(QString(_MVNmanyKWsIgnoredforConstency),
                                    {double(temp_words_ignored_by_consistency), double(s.consistency_percent)}));
        // Without a key word list the single-byte wording is used.
        const bool unicode = fKWList && fKWList->OperatingInUnicode();
        ANotes << Tabbed(unicode ? QString(_MVUnicode) : QString(_MVSingleByteFormat));
        if (GetFastMinimalProcessing(current_tool_var)) {
            ANotes << Tabbed(QString(_MVMinimalProcessing));
        } else {
            // Formats one line of name and count; the count is passed as a double, like the other
            // numbers given to Format here.
            const auto found = [&](const QString &what, int32_t n) {
                ANotes << Tabbed(Format(QString(_MVFunctionNFound), {what, double(n)}));
            };
            found(kwName, fKWList ? fKWList->Count() : 0);
            if (Using_Stoplist)
                ANotes << Tabbed(Format(QString(_MVNmanyStopListItemsFound),
                                        {double(fKWList ? fKWList->stoplist_types : 0)}));
            found(QString(_MVKeywordLinks), fKWLinks->Count());
            found(QString(_MVClusters), fClusterList->Count());
            found(QString(_MVPlots), fPlots->Count());
        }
    }
    if (database) {
        ANotes << Tabbed(Format(QString(_MVMinimumTextsForDatabase), {double(db.min_texts_per_word)}));
        ANotes << Tabbed(Format(QString(_MVAssociateProcedure), {MutualInfoChoices(db.associate_procedure)}));
        ANotes << Tabbed(Format(QString(_MVMinimumAssociateStrength), {double(db.min_associate_strength)}));
        ANotes << Tabbed(Format(QString(_MVMinimumAssociateTextsForDatabase), {double(db.min_associate_texts)}));
        ANotes << Tabbed(Format(QString(_MVMinimumKWSPerTextForDatabase), {double(db.min_kws_per_text)}));
    }
}

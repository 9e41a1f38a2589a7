/*
 * Builds, merges, saves and reads back the results of a word-list run: words, statistics, key
 * words, detailed consistency and, through an index handler, an index or mutual information.
 * ThisList selects the path at nearly every step, so the order of blocks in writeKindBlocks and
 * readBody must stay the same. The lists are owned here but also registered by raw pointer in
 * fMVBaseLists, so CollectLists has to run again whenever the word list is replaced. The word list
 * may instead belong to temp_cluster_wordlists, in which case it is released, not deleted.
 */
#include "corpus/wordlist_document.h"

#include "core/chosenfilesbase_private.h"
#include "core/headingsU.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/index_handler.h"
#include "corpus/mutual_info_list.h"
#include "outside/binary_stream.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"

#include <QDate>
#include <QFile>
#include <QLocale>

#include <cmath>

namespace {

// Entries written from this version on carry word, prefix and suffix.
constexpr int32_t LeastWordsVersion = WordlistAffixesVersion;
constexpr list_type WordListKind = ListTypeOf(TListKind::WordList);
constexpr list_type KeyWordsKind = ListTypeOf(TListKind::KeyWords);
constexpr list_type DetailedConsistencyKind = ListTypeOf(TListKind::DetailedConsistency);
constexpr list_type IndexKind = ListTypeOf(TListKind::Index);
constexpr list_type MutualInformationKind = ListTypeOf(TListKind::MutualInformation);
constexpr list_type ConsistencyRelationsKind = ListTypeOf(TListKind::ConsistencyRelations);
// The tag on which UpdateSettingsFromTextbuf refills WordlistSettings; with other tags it stops
// after the base class's part.
constexpr int32_t RecheckTagsCommand = 233;
constexpr int32_t DefaultTokenLimit = 1000;
constexpr double ScreenPixelsPerInch = 96.0;
constexpr double TenthsOfMillimetrePerInch = 254.0;

// Returns the settings by value so that they can be handed to the base class in the constructor's
// initialiser list, before this class has members of its own to fill.
textsett_rec32 StoreTextSettings()
{
    textsett_rec32 settings;
    GetTextSettings(settings);
    return settings;
}

// The clamp keeps the index within 0 to MaxToolNumber: tool -1 reads slot 0.
int32_t Signature(int tool) { return CurrentSignature[size_t(std::clamp(tool, 0, MaxToolNumber))]; }

QString Tabbed(const QString &text) { return QLatin1Char('\t') + text; }

// Saturates instead of wrapping: 300 becomes 255, where a bare cast would give 44, and -1 becomes
// 0.
uint8_t ClampedByte(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

// Each QChar is one UTF-16 unit and goes out low byte first, so "A" is written as 41 00. A
// character beyond the basic plane is held as two units, which are written one after the other.
// Each line, the last included, ends in a carriage return and line feed.
QByteArray Utf16LEWithBom(const QStringList &lines)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString &line : lines) {
        const QString text = line + QStringLiteral("\r\n");
        for (QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
    }
    return bytes;
}

}  // namespace

// An inch is 254 tenths of a millimetre, so 254 gives 96 pixels and 127 gives 48. The result is
// clamped before the cast: a negative width becomes 0 and a huge one 32767, the most an int16_t
// holds.
int16_t PixelWidth(int32_t tenthsOfMillimetre)
{
    const double pixels = std::round(double(tenthsOfMillimetre) * ScreenPixelsPerInch / TenthsOfMillimetrePerInch);
    return int16_t(std::clamp(pixels, 0.0, 32767.0));
}

int32_t T_WholeWordlistHolder::TDocumentForReader::CurrentTool() const { return current_tool_var; }

T_WholeWordlistHolder::T_WholeWordlistHolder(TGetCentreOfMainFormEvent AOnCentreOfMainForm,
                                             TOnMainListEntriesKnown AOnMainEntriesKnown, TOnFileInformation AOnDudFile,
                                             list_type AListType, bool AUsingStoplist, bool AUsingLemmaList,
                                             TTextTagHandler *ATextTagHandler,
                                             TTagsToTranslateList *TagsToTranslateList)
    : TMorvelinholder(std::move(AOnCentreOfMainForm), std::move(AOnMainEntriesKnown), std::move(AOnDudFile),
                      StoreTextSettings(), AUsingStoplist, AUsingLemmaList, ATextTagHandler, TagsToTranslateList)
{
    Run().panic_mode = 0;
    ThisList = AListType;
    temp_cluster_wordlists.clear();
    // The record is reset first and then filled from the store, because the block size set here is
    // copied into the statistics records further down.
    WordlistSettings = wordlist_settings_rec();
    UpdateSettingsFromTextbuf(RecheckTagsCommand);

    fKeywordsList = std::make_unique<TKeyWordList>(&EntryClassOf<TKeyWordEntry>, this, Signature(KeywordsTool),
                                                   KeyWordsKind);
    fDetailedConsistencyList = std::make_unique<TDetailedConsistencyList>(
        &EntryClassOf<TDetailedConsistencyEntry>, this, Signature(current_tool_var), DetailedConsistencyKind);
    fWords = NewWordList();
    // The order string is fetched once and given to three lists, so that they sort alike. A value
    // of zero or less leaves them without a custom order.
    if (TextSettings.lang_details.custom_sort > 0) {
        const QString order = GetCurrentCustomSortString();
        fKeywordsList->SetCustomSorting(order);
        fDetailedConsistencyList->SetCustomSorting(order);
        fWords->SetCustomSorting(order);
    }
    fStats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, Signature(current_tool_var));
    // NewWordList could not attach the statistics when it made fWords, because fStats did not
    // exist yet, so the link is made here.
    fWords->SetDocumentStats(fStats.get());
    // A statistics record without a block size reads back with the store's:
    // new records carry the document's, so a saved file reads back as saved.
    fStats->Overall_stats.sttr_basis = WordlistSettings.sttr_block_size;
    fKeywordsList->KWStats().Overall_stats.sttr_basis = WordlistSettings.sttr_block_size;
    // Both calls come last because SetUpGridHeadings uses the word, statistics and consistency
    // lists without a null check, and CollectLists registers just the lists that exist.
    SetUpGridHeadings();
    CollectLists();
}

T_WholeWordlistHolder::~T_WholeWordlistHolder()
{
    // The index handler goes first, since StartAnIndexHandler gives it raw pointers to this
    // document and to fStats.
    fIndexHandler.reset();
    fStats.reset();
    fKeywordsList.reset();
    fDetailedConsistencyList.reset();
    // This must come before the temporary lists are cleared. If fWords is one of them, both owners
    // would otherwise delete the same list.
    releaseWordsIfTemporary();
    temp_cluster_wordlists.clear();
    fWords.reset();
}

// The word list asks through a call-back whether an index handler exists, so the answer follows
// later changes to fIndexHandler. The lambda holds this document's pointer, so a list that
// outlives the document must not use it.
std::unique_ptr<TMVWordList> T_WholeWordlistHolder::NewWordList()
{
    auto words = std::make_unique<TMVWordList>(&EntryClassOf<TWordlistEntry>, this, Signature(current_tool_var),
                                               ThisList);
    words->SetHasIndexHandler([this] { return fIndexHandler != nullptr; });
    if (fStats)
        words->SetDocumentStats(fStats.get());
    return words;
}

// Compares addresses to find out whether a temporary list is the same object as fWords. On a match
// fWords gives up its pointer without deleting and becomes null, and the vector stays the owner.
// Without a match fWords keeps its list. Call it before assigning to fWords or clearing the
// vector.
void T_WholeWordlistHolder::releaseWordsIfTemporary()
{
    for (const std::unique_ptr<TMVWordList> &list : temp_cluster_wordlists)
        if (list && list.get() == fWords.get()) {
            (void)fWords.release();
            return;
        }
}

// The old list is deleted by the assignment unless it was a temporary one. CollectLists then
// replaces the registered raw pointer, which would otherwise still point at the old list. A null
// argument is accepted and leaves the document with no registered word list, but methods that use
// fWords directly need a real one.
void T_WholeWordlistHolder::SetWords(std::unique_ptr<TMVWordList> words)
{
    releaseWordsIfTemporary();
    fWords = std::move(words);
    if (fWords)
        fWords->SetDocumentStats(fStats.get());
    CollectLists();
}

void T_WholeWordlistHolder::SetIndexHandler(std::unique_ptr<TIndexHandler> handler)
{
    fIndexHandler = std::move(handler);
}

// ---------------------------------------------------------------------------
// The document's operations

void T_WholeWordlistHolder::SettingsSummary(QStringList &ANotes)
{
    TMorvelinholder::SettingsSummary(ANotes);
    if (Using_Stoplist) {
        ANotes << Tabbed(Format(QString(_MVNStoplistTypesRemov), {double(fStats->Overall_stats.stop_list_types)}));
        ANotes << Tabbed(Format(QString(_MVNStoplistTokensRemo), {double(fStats->Overall_stats.stop_list_tokens)}));
    }
    ANotes << Tabbed(fWords->OperatingInUnicode() ? QString(_MVUnicode) : QString(_MVSingleByteFormat));
    if (adding_cluster_wordlist_notes) {
        wordlist_index_settings_rec index;
        GetWordlistIndexSettings(index);
        const TWordClusterSettingsRec &c = index.cluster_settings;
        // The table is indexed by break_mode, so its order carries meaning: mode 2 gives the
        // sentence-break text. A mode past the end falls back to entry 0, no limits.
        static const TResourceString StopAtText[] = {_MVNoLimits,           _MVStopAtPunctuation,
                                                     _MVStopAtSentenceBre,  _MVStopAtParagraphBr,
                                                     _MVStopAtHeadingBrea,  _MVStopAtSectionBrea};
        const size_t stop = c.break_mode < std::size(StopAtText) ? c.break_mode : 0;
        ANotes << Tabbed(Format(QString(_MVXtoYWordClusters),
                                {double(c.min_cluster_length), double(c.max_cluster_length)})
                         + QLatin1Char(' ')
                         + Format(QString(_MVExcludingXPercentFreq), {double(c.max_working_percent)})
                         + QStringLiteral("\r\n\t") + Format(QString(_MVStopAt), {QString(StopAtText[stop])})
                         + QStringLiteral("\r\n\t") + QString(_MVComputed) + QLatin1Char(' ')
                         + QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    }
}

list_type_set T_WholeWordlistHolder::GetModifiedLists()
{
    list_type_set set;
    // A missing list is passed over, and the type is compared with the set's size before its bit
    // is set, so a type outside the set is left out.
    auto note = [&set](const TMVBaseDataClass *list) {
        if (list && list->Modified() && list->ListType() < set.size())
            set.set(list->ListType());
    };
    note(fWords.get());
    note(fDetailedConsistencyList.get());
    note(fStats.get());
    // The mutual-information list belongs to the index handler, so it is reached through it. If
    // the cast fails, note receives null and does nothing.
    if (fIndexHandler && fIndexHandler->fMutualInfoList)
        note(dynamic_cast<TMutualInfoList *>(fIndexHandler->fMutualInfoList.get()));
    return set;
}

// An index shows the headings stored with its type file when that stream is open, and otherwise
// the defaults for its kind. The lists must exist before this is called, and the base class's part
// runs once their headings are in place.
void T_WholeWordlistHolder::SetUpGridHeadings()
{
    const uint8_t basis = GetTimeLinePlotBase();
    const bool rounded = GetTimeLinePlotBaseRounding() != 0;
    fWords->GridHeadings().Clear();
    if (ThisList == IndexKind) {
        MyYieldProcess();
        if (fIndexHandler && fIndexHandler->TypeFileStream())
            fWords->GridHeadings().CopyFrom(fIndexHandler->TypeFileStream()->fGridHeadings);
        else
            fWords->SetGridHeadings(MakeGridHeaderListForListType(IndexKind, basis, rounded));
    } else {
        fWords->SetGridHeadings(MakeGridHeaderListForListType(ThisList, basis, rounded));
        TGridHeaderList &headings = fWords->GridHeadings();
        // Default visibility and the word column's width are applied just when no customised
        // heading list was read, so that a user's own layout is not overwritten.
        if (!headings.custom_list_read) {
            ApplyDefaultColumnVisibility(headings);
            headings.SetColumnWidth(wlcol_word, PixelWidth(GetBaseHeadingsWidth(0)));
        }
    }
    fStats->SetGridHeadings(MakeGridHeaderListForListType(StatsListType, basis, rounded));
    fDetailedConsistencyList->SetGridHeadings(MakeGridHeaderListForListType(DetailedConsistencyKind, basis, rounded));
    fDetailedConsistencyList->Relations().SetGridHeadings(
        MakeGridHeaderListForListType(ConsistencyRelationsKind, basis, rounded));
    TMorvelinholder::SetUpGridHeadings();
}

void T_WholeWordlistHolder::CollectLists()
{
    // The registry is rebuilt from empty, so repeated calls do not register a list twice and a
    // replaced list drops out. The relations list is part of the consistency list and is
    // registered with it.
    fMVBaseLists.Clear();
    if (fWords)
        fMVBaseLists.Add(fWords.get(), OnGetCentreOfMainForm);
    if (fKeywordsList)
        fMVBaseLists.Add(fKeywordsList.get(), OnGetCentreOfMainForm);
    if (fStats)
        fMVBaseLists.Add(fStats.get(), OnGetCentreOfMainForm);
    if (fDetailedConsistencyList) {
        fMVBaseLists.Add(fDetailedConsistencyList.get(), OnGetCentreOfMainForm);
        fMVBaseLists.Add(&fDetailedConsistencyList->Relations(), OnGetCentreOfMainForm);
    }
    TMorvelinholder::CollectLists();
}

void T_WholeWordlistHolder::ChangeAllToUnicode()
{
    TMorvelinholder::ChangeAllToUnicode();
    fDetailedConsistencyList->SetUnicode(true);
    fWords->SetUnicode(true);
    // An index keeps its own Unicode flag, which OpenAnIndexAndLoadWords reads to decide how to
    // load the words, so it has to change together with the lists.
    if (fIndexHandler)
        fIndexHandler->IndexSettings.index_is_unicode = 1;
}

// The lists are merged first, and the base class's part runs last and just when they succeeded.
// There is no rollback: after a false result some lists may already hold the other's entries.
bool T_WholeWordlistHolder::MergeWith(TMorvelinholder &Another, const QString &AnothersFilename)
{
    auto *other = dynamic_cast<T_WholeWordlistHolder *>(&Another);
    if (!other)
        return false;
    bool result = false;
    if (other->ThisList == MutualInformationKind) {
        if (!fIndexHandler || !other->fIndexHandler)
            return false;
        auto *mine = dynamic_cast<TMutualInfoList *>(&fIndexHandler->MutualInfoList());
        auto *theirs = dynamic_cast<TMutualInfoList *>(&other->fIndexHandler->MutualInfoList());
        result = mine && theirs && mine->MergeWith(*theirs);
    } else {
        // The two results are kept in variables so that both merges run; joining the calls with &&
        // would skip the second when the first failed. The key-word merge also runs either way,
        // and its result does not affect the outcome.
        const bool wordsMerged = fWords->MergeWith(other->Words());
        const bool consistencyMerged = fDetailedConsistencyList->MergeWith(other->DetailedConsistencyList());
        fKeywordsList->MergeWith(other->KeywordsList());
        if (wordsMerged && consistencyMerged)
            result = fStats->MergeWith(other->StatsList(), fWords->Count(), WordlistSettings.sttr_block_size,
                                       other->WordlistSettings.sttr_block_size);
        // Two lists of one text keep one statistics row but add their
        // entries' text counts: no entry may be in more texts than the
        // merged list has, or the saved list would not read back.
        if (result)
            KeepTextCountsWithinTheTexts();
        WordlistSettings.running_words += other->WordlistSettings.running_words;
        WordlistSettings.types_count += other->WordlistSettings.types_count;
        // The entry count is taken from the merged list, not added up like the two totals above,
        // so it matches the entries now held.
        WordlistSettings.entry_count = fWords->Count();
    }
    if (result)
        result = TMorvelinholder::MergeWith(Another, AnothersFilename);
    return result;
}

// ---------------------------------------------------------------------------
// The file

bool T_WholeWordlistHolder::SaveToStream(QIODevice &Stream)
{
    try {
        // The main list's count is set before the base class writes its part, so that what it
        // writes can carry the present number. The cast to a reference throws if the list has
        // another type, and the handler below turns that into false.
        if (ThisList == WordListKind)
            SetMorvelinHolderMainListCount(fWords->Count());
        else if (ThisList == DetailedConsistencyKind)
            SetMorvelinHolderMainListCount(fDetailedConsistencyList->Count());
        else if (ThisList == MutualInformationKind && fIndexHandler)
            SetMorvelinHolderMainListCount(
                dynamic_cast<TMutualInfoList &>(fIndexHandler->MutualInfoList()).Count());
        if (!TMorvelinholder::SaveToStream(Stream))
            return false;
        TBinaryWriter w(Stream);
        if (!WordlistSettings.SaveTo(w))
            return false;
        // Notes and text settings follow the settings block in the order in which
        // readSettingsNotesAndText takes them back.
        if (!fNotes.SaveToStream(Stream) || !SavedTextSettings(Stream))
            return false;
        // Raised before the word list is written in writeKindBlocks, because entries go out in the
        // form that carries word, prefix and suffix. The maximum leaves a higher version number as
        // it is.
        fWords->SetVersionNumber(std::max(fWords->GetVersionNumber(), LeastWordsVersion));
        return writeKindBlocks(Stream);
    } catch (...) {
        return false;
    }
}

// The && and || chains stop at the first block that fails, so nothing is written after it. A kind
// without blocks of its own returns true, as does mutual information without an index handler.
bool T_WholeWordlistHolder::writeKindBlocks(QIODevice &Stream)
{
    if (ThisList == WordListKind) {
        if (!fWords->SaveToStream(Stream) || !fStats->SaveToStream(Stream) || !fKeywordsList->SaveToStream(Stream))
            return false;
        // The stored form of the settings changes max_wanted; the list keeps
        // its own value.
        MV_keywords_settings_type32 stored = fKeywordsList->Settings;
        if (!KWSettingsSaved(Stream, stored))
            return false;
        // Saving worked on a copy, so the version and the saved mark are copied back to the list,
        // while max_wanted stays as it was.
        fKeywordsList->Settings.kws_version = stored.kws_version;
        fKeywordsList->Settings.lang_details.saved = stored.lang_details.saved;
        return SavedColours(Stream);
    }
    if (ThisList == DetailedConsistencyKind)
        return fDetailedConsistencyList->SaveToStream(Stream) && fStats->SaveToStream(Stream);
    if (ThisList == MutualInformationKind && fIndexHandler)
        return dynamic_cast<TMVBaseList &>(fIndexHandler->MutualInfoList()).SaveToStream(Stream);
    return true;
}

bool T_WholeWordlistHolder::readSettingsNotesAndText(QIODevice &Stream)
{
    // All 24 bytes or nothing: a cut block would leave settings half read.
    TBinaryReader r(Stream);
    if (!WordlistSettings.LoadFrom(r))
        return false;
    return fNotes.ReadFromStream(Stream) && ReadTextSettings(Stream);
}

// Reads the blocks in the order SaveToStream wrote them and gives up at the first that fails. What
// was read before then stays in the lists, and the caller learns of the failure from the result.
bool T_WholeWordlistHolder::readBody(QIODevice &Stream)
{
    if (!TMorvelinholder::ReadWholeFromStream(Stream))
        return false;
    // A later version keeps the blocks of this one and is read by them; a
    // negative one is damage.
    if (MorvelinHolderVersionNumber() < 0)
        return false;
    if (ThisList == WordListKind || ThisList == DetailedConsistencyKind) {
        if (!readSettingsNotesAndText(Stream))
            return false;
        // The language comes from the text settings just read, so it is set on the registered
        // lists before their entries are read.
        SetMVBaseListsLCIDToTextSettingsLCID();
        ProgressReporter->ProgressShortMessage(WideText(TextSettings.lang_details.language_name));
        if (ThisList == DetailedConsistencyKind) {
            if (!fDetailedConsistencyList->ReadFromStream(Stream))
                return false;
            // This kind stores no word list, so fWords takes its Unicode state from the
            // consistency list; SettingsSummary reports the format from fWords.
            fWords->SetUnicode(fDetailedConsistencyList->OperatingInUnicode());
        } else if (!fWords->ReadFromStream(Stream)) {
            return false;
        }
        if (!fStats->ReadFromStream(Stream))
            return false;
        fStats->SetSort(stats_filename);
        // The key-word list, its settings and the colours are read just for word lists with a
        // version above 0. At version 0 the statistics list is taken to be the last block.
        if (ThisList == WordListKind && fWords->GetVersionNumber() > 0) {
            if (!fKeywordsList->ReadFromStream(Stream))
                return false;
            if (!KWSettingsRead(Stream, fKeywordsList->Settings))
                return false;
            if (!ReadColours(Stream, fKeywordsList->Settings.kws_version))
                return false;
        }
        return CountsFitTheTexts() && ReadEndedWithTheDocument(Stream);
    }
    if (ThisList == MutualInformationKind) {
        // The handler must already be there, because it owns the list to be filled; this method
        // does not create one.
        if (!fIndexHandler || !readSettingsNotesAndText(Stream))
            return false;
        auto &list = dynamic_cast<TMVBaseList &>(fIndexHandler->MutualInfoList());
        if (!list.ReadFromStream(Stream))
            return false;
        SetMVBaseListsLCIDToTextSettingsLCID();
        // CollectLists in this class does not register the handler's list, so it is given the
        // language separately.
        list.SetLCID(uint32_t(TextSettings.lang_details.LCID));
        return ReadEndedWithTheDocument(Stream);
    }
    return false;
}

void T_WholeWordlistHolder::KeepTextCountsWithinTheTexts()
{
    // An empty statistics list counts as one text. If two lists of the same text are merged, an
    // entry counted once in each may reach 2 while there is one statistics row, and it is brought
    // back to 1.
    const int32_t texts = std::max<int32_t>(1, fStats->Count());
    for (int32_t i = 0; i < fWords->Count(); ++i) {
        TWordlistEntry *entry = fWords->WordlistEntry(i);
        if (entry && entry->data.n_files > texts)
            entry->data.n_files = texts;
    }
}

// With 3 statistics rows and 5000 running words, an entry in 4 texts or with frequency 5001 makes
// the file fail, while 3 texts and frequency 5000 pass. Running words are the larger of the two
// stored totals, and a total of 0 or less switches the frequency test off.
bool T_WholeWordlistHolder::CountsFitTheTexts()
{
    // A list of no statistics rows was still made from a text.
    const int32_t texts = std::max<int32_t>(1, fStats->Count());
    // A word list just read whole fits when no entry read (joined ones
    // counted too) names more texts; otherwise each entry is looked at.
    const int32_t mostRead = fWords->MostTextsRead();
    const bool textsFit = ThisList == WordListKind && mostRead >= 0 && mostRead <= texts;
    // No word is met more often than the words run (a list that counts no
    // running words, as an old converted one may, says nothing of them).
    const int64_t running =
        std::max<int64_t>(fStats->Overall_stats.running_words, WordlistSettings.running_words);
    // The shortcut spares a walk through a long list when the highest frequency and the largest
    // text count already fit. A negative mostRead rules it out, and the loop below then decides
    // entry by entry.
    if (textsFit && (running <= 0 || fWords->highest_frequency <= running))
        return true;
    for (int32_t i = 0; i < fWords->Count(); ++i) {
        const TWordlistEntry *entry = fWords->WordlistEntry(i);
        if (entry && (entry->data.n_files > texts || (running > 0 && entry->data.f > running)))
            return false;
    }
    return true;
}

// Any exception from readBody becomes false. The steps after it run for both outcomes, so a failed
// read also leaves the modified flags cleared and the progress message empty.
bool T_WholeWordlistHolder::ReadWholeFromStream(QIODevice &Stream)
{
    TDataBusyGuard busy(TDataBusyGuard::AlreadyMarked);
    bool result = false;
    try {
        result = readBody(Stream);
    } catch (...) {
        result = false;
    }
    SetAllListsModified(false);
    if (fIndexHandler && fIndexHandler->fMutualInfoList)
        if (auto *mi = dynamic_cast<TMutualInfoList *>(fIndexHandler->fMutualInfoList.get()))
            mi->SetModified(false);
    ProgressReporter->ProgressShortMessage(QString());
    if (keeping_log)
        WriteSettingsToLog();
    return result;
}

// With an index handler, word lists use the base class's save, an index is saved by the handler,
// mutual information uses the stream save below, and other kinds return false; exceptions there
// also become false. Without a handler, a key-word document that cannot be saved throws instead,
// so callers must be ready for both.
bool T_WholeWordlistHolder::SaveToFile(const QString &fname, int32_t cheight, int32_t cwidth)
{
    // The file's opening part must be written before the document's blocks. If either step returns
    // false the whole save counts as failed, and last_save_error is there to take the reason.
    auto ownStreamSave = [&]() {
        return SaveFileAtomically(
            fname, [&](QIODevice &file) { return StartSaveToFile(file, fname, cheight, cwidth) && SaveToStream(file); },
            &last_save_error);
    };
    if (fIndexHandler) {
        try {
            if (ThisList == WordListKind)
                return TMorvelinholder::SaveToFile(fname, cheight, cwidth);
            if (ThisList == IndexKind) {
                // The handler gets its file names and sorted words first, then the lemmas from the
                // word list, and just then saves. Notes and column headings go with it, and
                // OpenAnIndexAndLoadWords takes them back from the type file.
                fIndexHandler->SetIndexFilenames(fname);
                fIndexHandler->SetupSortedWords();
                fWords->CopyLemmasToIndex(*fIndexHandler);
                const bool saved = fIndexHandler->Save(&fNotes, &fWords->GridHeadings());
                // A failed save leaves the list marked as modified, so the changes still count as
                // unsaved.
                fWords->SetModified(!saved);
                return saved;
            }
            if (ThisList == MutualInformationKind)
                return ownStreamSave();
            return false;
        } catch (...) {
            return false;
        }
    }
    if (ThisList == KeyWordsKind) {
        if (!ownStreamSave())
            throw EWordlistDocumentError("the key-word document could not be saved");
        return true;
    }
    return TMorvelinholder::SaveToFile(fname, cheight, cwidth);
}

// The whole text is built in memory before it is written, so a long list needs room for its lines
// and for the encoded bytes. An empty list gives a file holding just the byte-order mark.
bool T_WholeWordlistHolder::SaveWholeListAsText(const QString &fname)
{
    QStringList lines;
    const bool unicode = fWords->OperatingInUnicode();
    lines.reserve(fWords->Count());
    for (int32_t i = 0; i < fWords->Count(); ++i) {
        TWordlistEntry *entry = fWords->WordlistEntry(i);
        lines << entry->ThisListsMainWordAsWideString(unicode) + QLatin1Char('\t')
                     + IntToDecStr(entry->WordFrequency());
    }
    QString error;
    if (!SaveBytesAtomically(fname, Utf16LEWithBom(lines), &error))
        throw EWordlistDocumentError(("cannot write " + fname + ": " + error).toStdString());
    return true;
}

void T_WholeWordlistHolder::UpdateSettingsFromTextbuf(int32_t ATag)
{
    TMorvelinholder::UpdateSettingsFromTextbuf(ATag);
    if (ATag != RecheckTagsCommand)
        return;
    const int32_t limit = GetTokenLimit();
    // A limit of 0 means the default, 1000. Other values are held between 1 and 32767, so 40000
    // becomes 32767 instead of wrapping negative in the int16_t, and -5 becomes 1.
    WordlistSettings.sttr_block_size = int16_t(std::clamp(limit == 0 ? DefaultTokenLimit : limit, 1, 32767));
    // These settings are stored in single bytes, so larger values are cut to 255. The maximum
    // frequency is stored without that clamp.
    WordlistSettings.min_word_length = ClampedByte(GetMinimumWordLength());
    WordlistSettings.max_word_length = ClampedByte(GetMaximumWordLength());
    WordlistSettings.max_frequency = GetMaximumWordFrequency();
    WordlistSettings.min_frequency = ClampedByte(GetMinimumWordFrequency());
    WordlistSettings.case_sensitive = GetWordlistCaseSensitive() ? 1 : 0;
}

void T_WholeWordlistHolder::WriteSettingsToLog()
{
    AddToLogFile(QString(_MVSettings) + QStringLiteral(":"), true);
}

// ---------------------------------------------------------------------------
// Services

bool T_WholeWordlistHolder::ComputedRankOrdersOfWords()
{
    const std::vector<int32_t> &order = fWords->FrequencyNums();
    std::vector<int32_t> &ranks = fWords->RankOrders();
    const int32_t count = fWords->Count();
    ranks.assign(size_t(count), 0);
    for (int32_t rank = 0; rank < count && rank < int32_t(order.size()); ++rank) {
        const int32_t entry = order[size_t(rank)];
        if (entry >= 0 && entry < count)
            ranks[size_t(entry)] = rank;
    }
    return true;
}

bool T_WholeWordlistHolder::StartAnIndexHandler(const QString &AFilename, TIndexFileOpeningMode AnIndexMode)
{
    // Replaces any earlier handler. The new one is given raw pointers to this document and its
    // statistics list, so fStats must stay in place while the handler lives. A true result says
    // just that the handler was made; Ok and LoadedTheFiles tell whether the files could be used.
    fIndexHandler = std::make_unique<TIndexHandler>(this, fStats.get(), AFilename, AnIndexMode, WordlistSettings);
    return true;
}

// The checks run from the handler to its files to the type tree, since each needs the one before.
// On failure the new handler stays in fIndexHandler, and SavedFilename and the notes are
// unchanged.
bool T_WholeWordlistHolder::OpenAnIndexAndLoadWords(const QString &AFilename)
{
    if (!StartAnIndexHandler(AFilename, imReadOnly))
        return false;
    if (!fIndexHandler->Ok() || !fIndexHandler->LoadedTheFiles())
        return false;
    if (!fIndexHandler->TypeIndexTree)
        return false;
    wordlist_index_settings_rec settings;
    GetWordlistIndexSettings(settings);
    const bool unicode = fIndexHandler->IndexSettings.index_is_unicode != 0;
    if (!fWords->LoadedIndexData(*fIndexHandler->TypeIndexTree, unicode, settings.cluster_settings,
                                 uint32_t(TextSettings.lang_details.codepage)))
        return false;
    fWords->SetLCID(uint32_t(TextSettings.lang_details.LCID));
    SavedFilename = AFilename;
    if (TTypeFileStream *types = fIndexHandler->TypeFileStream()) {
        fNotes.clear();
        fNotes << types->fNotes;
        fWords->GridHeadings().CopyFrom(types->fGridHeadings);
    }
    // Sorting comes after loading, and the modified flag is cleared last, so that a list just
    // opened does not count as changed.
    fWords->DoAlphabeticalAscendingSort();
    fWords->SetModified(false);
    return true;
}

// A temporary cluster list now serving as fWords is released first, so it stays with the vector;
// any other list is deleted by the assignment. A null pointer gives a new empty list instead, so
// fWords is not left null. The lists are then registered again, because the pointer has changed.
bool T_WholeWordlistHolder::RevertToIndex(std::unique_ptr<TMVWordList> &old_wordlist)
{
    try {
        releaseWordsIfTemporary();
        fWords = std::move(old_wordlist);
        if (!fWords)
            fWords = NewWordList();
        fWords->SetDocumentStats(fStats.get());
        fWords->SetModified(false);
        fWords->SetListBusy(false);
        CollectLists();
        return true;
    } catch (...) {
        return false;
    }
}

// No separator is put between the names: rows "a.txt" and "b.txt" give "a.txtb.txt". An empty
// statistics list gives an empty string.
QString T_WholeWordlistHolder::StatsFilenames() const
{
    QString names;
    for (int32_t i = 0; i < fStats->Count(); ++i)
        names += fStats->StatsEntry(i)->DataFormatted().file_name;
    return names;
}

/*
 * Holds one concordance document together: the concordance lines, the lists worked out from them
 * (clusters, plot, patterns, collocates, timeline), the file names, the search words and the saved
 * tags. The constructor creates the lists from the current text settings, then gives them their
 * headings and enters them in the collection of the base class. Saving writes a fixed sequence of
 * blocks, and reading takes them back in the same order. The work-done flags inside the settings
 * record say which of the derived lists are in the stream, so that record has to be written and
 * read before them. The tags have state derived from them, which is worked out again whenever the
 * tag array is replaced.
 */
#include "corpus/concordance_document.h"

#include "core/TagHandlingGeneral.h"
#include "core/chosenfilesbase_private.h"
#include "core/headingsU.h"
#include "core/mvelin_minimal_progress.h"
#include "outside/file_checks.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/old_settings_conversions.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/text_measure.h"
#include "outside/tokvault.h"
#include "shell/printutilities.h"
#include "outside/useful_classes.h"

#include <exception>

namespace {

// The heading whose width the settings store gives: the line column.
constexpr int LineColumn = 1;

// Returns a fresh copy by value, so it can serve as an argument to the base constructor before
// this object has any members of its own.
textsett_rec32 currentTextSettings()
{
    textsett_rec32 settings;
    GetTextSettings(settings);
    return settings;
}

// The current tool is used as an index into the signature table. A tool below zero or past the end
// gives 0 instead of reading outside the table.
int32_t currentSignature()
{
    const int tool = int(current_tool_var);
    return tool >= 0 && tool < int(CurrentSignature.size()) ? CurrentSignature[size_t(tool)] : 0;
}

QString tabbed(const QString &text) { return QLatin1Char('\t') + text; }

// The bytes one saved tag takes at the least: its head, two empty texts and
// the no-colour byte. A count needing more than the stream holds is refused.
constexpr qint64 LeastTagBytes(int headBytes) { return headBytes + 4 + 4 + 1; }

// SaveToStream calls this just before it writes the settings record. The reader decides from these
// six numbers which optional lists to expect, so a flag that disagreed with the blocks written
// would put the reading out of step.
void CopyWorkDoneToSettings(const TConcordanceWorkDoneRec &done, TConcSettingsRec32 &settings)
{
    settings.clusters_computed = done.Clusters_computed ? 1 : 0;
    settings.collocates_computed = done.Collocates_computed ? 1 : 0;
    settings.plot_computed = done.Plot_computed ? 1 : 0;
    settings.patterns_computed = done.Patterns_computed ? 1 : 0;
    settings.timeline_computed = done.Timeline_computed ? 1 : 0;
    settings.association_computed = done.Association_computed ? 1 : 0;
}

// The reverse of CopyWorkDoneToSettings. Any number other than 0 counts as done.
TConcordanceWorkDoneRec WorkDoneFromSettings(const TConcSettingsRec32 &settings)
{
    TConcordanceWorkDoneRec done;
    done.Clusters_computed = settings.clusters_computed != 0;
    done.Collocates_computed = settings.collocates_computed != 0;
    done.Plot_computed = settings.plot_computed != 0;
    done.Patterns_computed = settings.patterns_computed != 0;
    done.Timeline_computed = settings.timeline_computed != 0;
    done.Association_computed = settings.association_computed != 0;
    return done;
}

// Whether a search word as typed holds a tag in the user's current tag
// brackets.
bool TypedFormHoldsATag(const QString &typed, const ignore_tag_type &brackets)
{
    // The translation needs a string it may change, so it gets a copy and the caller's typed form
    // stays as it was. Only the yes or no result is kept.
    QString copy = typed;
    return TranslateTagBracketChars(brackets, copy);
}

}  // namespace

bool ReadInConcSettRec(QIODevice &stream, int32_t holderVersion, TConcSettingsRec32 &settings)
{
    // A later version keeps the blocks of this one and is read by them, as
    // word lists and key-word files of that version are; a negative one is
    // damage.
    if (holderVersion < 0)
        return false;
    TBinaryReader r(stream);
    // Both answers count: the record must accept what it read, and the reader must not have run
    // into a stream error on the way.
    return settings.LoadFrom(r) && r.ok();
}

// The text settings go to the base constructor, and the body then takes the language, code page
// and Unicode choice for the lists from TextSettings. Several lists are handed a pointer to this
// holder while it is still being built, so their constructors must not count on lists that are
// created further down.
T_WholeConcordHolder::T_WholeConcordHolder(list_type AThisList, const TConcordHolderCreationValues &values)
    : TMorvelinholder(values.OnCentreOfMainForm, values.OnMainEntriesKnown, values.OnDudFile, currentTextSettings(),
                      values.UsingStoplist, values.UsingLemmaList, values.TextTagHandler,
                      values.TextTranslateTagHandler)
{
    // Zero stands for the older, shorter tag head. Saving raises it to at least 1, and reading a
    // stream that carries the marker replaces it with the stored version.
    fTagFileTagsVersion = 0;
    preferred_column_for_joint = -1;
    const int32_t signature = currentSignature();
    const bool unicode = TextSettings.must_use_unicode != 0;
    const uint32_t lcid = uint32_t(TextSettings.lang_details.LCID);
    int32_t codepage = TextSettings.lang_details.codepage;
    // A code page of 0 means none was set, so one is derived from the language.
    if (codepage == 0)
        codepage = int32_t(LCIDToCodePage(lcid));
    fFilenames = std::make_unique<TConcordFilenamelist>(&EntryClassOf<TConcordFilenameEntry>, signature, unicode,
                                                        codepage, lcid, ListTypeOf(TListKind::FileNames));
    // A borrowed pointer: fFilenames keeps the ownership, and the destructor sets this one to
    // null.
    MVBaseFilenames = fFilenames.get();
    Run().panic_mode = StopLevelGoOn;
    ThisList = AThisList;
    GetConcSaveRec(fSettings);
    fConcordanceList = std::make_unique<TConcordanceList>(&EntryClassOf<TConcordanceEntry>, this, signature, ThisList,
                                                          PlainGridKind);
    fClusterList = std::make_unique<TConcordanceClusterList>(&EntryClassOf<TConcordanceClusterEntry>, signature,
                                                             unicode, codepage, lcid,
                                                             ListTypeOf(TListKind::Clusters), PlainGridKind);
    fConcPlotList = std::make_unique<TConcPlotList>(&EntryClassOf<TConcordancePlotEntry>, this, signature, unicode,
                                                    codepage, lcid, ListTypeOf(TListKind::ConcordancePlot),
                                                    PlottingGridKind);
    fPatternsList = std::make_unique<TPatternsList>(&EntryClassOf<TPatternEntry>, signature, unicode, codepage, lcid,
                                                    ListTypeOf(TListKind::Patterns), PlainGridKind);
    fCollocateList = std::make_unique<TCollocateList>(&EntryClassOf<TCollocateEntry>, this, signature,
                                                      ListTypeOf(TListKind::Collocates), CollocateGridKind);
    fTimeLineList = std::make_unique<TTimelineList>(&EntryClassOf<TTimeLineEntry>, this, signature, unicode, codepage,
                                                    lcid, ListTypeOf(TListKind::Timeline), TimelineGridKind);
    UnusedFiles.Clear();
    NotFoundFiles = TNotFoundFiles();
    if (TextSettings.lang_details.custom_sort > 0) {
        const QString sortString = GetCurrentCustomSortString();
        fClusterList->SetCustomSorting(sortString);
        fCollocateList->SetCustomSorting(sortString);
    }
    // Both calls follow the pointers of all seven lists without testing them for null, so they
    // have to come after the last list is created.
    SetUpGridHeadings();
    CollectLists();
    fSWs = std::make_unique<TSearchWordItems>();
}

// The lists belong to the unique_ptr members, which are destroyed after this body and before the
// base class. The borrowed pointers are dropped here, while the lists still exist, so that the
// base destructor cannot meet a pointer to a deleted list.
T_WholeConcordHolder::~T_WholeConcordHolder()
{
    fArrayOfSavedTags.clear();
    MVBaseFilenames = nullptr;
    fMVBaseLists.Clear();
}

// ---------------------------------------------------------------------------
// The holder's operations

void T_WholeConcordHolder::SettingsSummary(QStringList &ANotes)
{
    TMorvelinholder::SettingsSummary(ANotes);
    ANotes << QString(_MVSearchWord) + QLatin1Char(':') + WideText(fSettings.search_word);
    // One line for each name kept. The closing line after the loop appears only if names were kept
    // and more were left out, so an empty list adds nothing.
    for (qsizetype i = 0; i < NotFoundFiles.names.size(); ++i)
        ANotes << tabbed(Format(QString(_MVNotFoundIn), {NotFoundFiles.names.at(i)}));
    if (!NotFoundFiles.names.isEmpty() && NotFoundFiles.more_beyond_last) {
        QString etc = tabbed(QString(_MVEtc));
        if (Global_Reserved_For_Next_version)
            etc += tabbed(QString(_MVSaveTextFileDataCanList));
        ANotes << etc;
    }
    ANotes << tabbed(QString(_MVContextPlain) + QLatin1Char(':') + WideText(fSettings.context_words));
    ANotes << tabbed(QString(_MVExcluding) + QLatin1Char(':') + WideText(fSettings.exclusion_words));
    // The first number of a pair is the left horizon and the second the right. A pair of 5 and 4
    // gives the left label followed by 5 and the right label followed by 4.
    auto horizons = [](const TResourceString &format, const std::array<int16_t, 2> &h) {
        return tabbed(Format(QString(format), {QString(_MVL) + QString::number(h[0]),
                                               QString(_MVR) + QString::number(h[1])}));
    };
    ANotes << horizons(_MVCollocateHorizonsXToY, fSettings.CollocateHorizons);
    ANotes << horizons(_MVContextWordHorizonsXToY, fSettings.context_horizons);
    ANotes << tabbed(
        Format(QString(_MVXWordClusters), {double(fSettings.cluster_words[0]), double(fSettings.cluster_words[1])}));
    ANotes << tabbed(fConcordanceList->OperatingInUnicode() ? QString(_MVUnicode) : QString(_MVSingleByteFormat));
    // With minimal processing the summary ends here, so the stop setting and the counts of the
    // derived lists are left out.
    if (GetFastMinimalProcessing(current_tool_var)) {
        ANotes << tabbed(QString(_MVMinimalProcessing));
        return;
    }
    ANotes << tabbed(Format(QString(_MVCurrentSettingsForX), {QString(_MVCollocates)}));
    static const std::array<TResourceString, 7> stopAt{_MVNoLimits,          _MVStopAtPunctuation, _MVStopAtSentenceBre,
                                                       _MVStopAtParagraphBr, _MVStopAtHeadingBrea, _MVStopAtSectionBrea,
                                                       _MVStopAtEndOfText};
    // The stored number is the position in the table above, from 0 for no limits to 6 for the end
    // of the text. A number of 7 or more, which a file could hold, adds no line instead of reading
    // past the table.
    if (fSettings.collocate_stop_at < stopAt.size())
        ANotes << tabbed(QString(stopAt[fSettings.collocate_stop_at]));
    auto found = [](const TResourceString &what, int32_t count) {
        return tabbed(Format(QString(_MVFunctionNFound), {QString(what), double(count)}));
    };
    ANotes << found(_MVCollocates, fCollocateList->Count());
    if (Using_Stoplist)
        ANotes << tabbed(Format(QString(_MVNmanyStopListItemsFound), {double(fCollocateList->stoplist_types)}));
    ANotes << found(_MVPatterns, fPatternsList->Count());
    ANotes << found(_MVClusters, fClusterList->Count());
    ANotes << found(_MVPlots, fConcPlotList->Count());
    ANotes << found(_MVTimelines, fTimeLineList->Count());
}

// The result has one bit for each list type, set when the list of that type reports a change. The
// size test keeps a type number that lies beyond the set from being used as a bit position. The
// file names list is not among those asked.
list_type_set T_WholeConcordHolder::GetModifiedLists()
{
    list_type_set modified;
    for (const TMVBaseList *list : std::initializer_list<TMVBaseList *>{static_cast<TMVBaseList *>(fConcordanceList.get()), fClusterList.get(),
                                    fConcPlotList.get(), fPatternsList.get(), fCollocateList.get(),
                                    fTimeLineList.get()}) {
        if (list && list->Modified() && list->ListType() < modified.size())
            modified.set(list->ListType());
    }
    return modified;
}

// Replaces the headings of each list with new ones made for its type, using the timeline base and
// rounding now in force. It can be called again after those settings change. The lists must exist
// already.
void T_WholeConcordHolder::SetUpGridHeadings()
{
    const uint8_t basis = GetTimeLinePlotBase();
    const bool rounded = GetTimeLinePlotBaseRounding() != 0;
    for (TMVBaseList *list : std::initializer_list<TMVBaseList *>{fClusterList.get(), fPatternsList.get(), fConcPlotList.get(), fCollocateList.get(),
                              fTimeLineList.get(), static_cast<TMVBaseList *>(fConcordanceList.get())}) {
        list->GridHeadings().Clear();
        list->SetGridHeadings(MakeGridHeaderListForListType(list->ListType(), basis, rounded));
    }
    // Taken after the loop, so that the test below sees the headings just put in place and not the
    // ones they replaced.
    TGridHeaderList &lines = fConcordanceList->GridHeadings();
    if (!lines.custom_list_read) {
        // The store gives the width in tenths of a millimetre.
        const double millimetres = GetBaseHeadingsWidth(current_tool_var) / 10.0;
        // A stored width of 1500 is 150 mm, which at 96 pixels to the inch comes to about 567
        // pixels. The result must fit in 16 bits.
        lines.SetColumnWidth(LineColumn, int16_t(MillimetresToPixels(millimetres, ScreenPixelsPerInch())));
        ApplyDefaultColumnVisibility(lines);
    }
    fFilenames->SetGridHeadings(
        MakeGridHeaderListForListType(ListTypeOf(TListKind::FileNames), basis, rounded));
    TMorvelinholder::SetUpGridHeadings();
}

// Emptying the collection first means a second call does not enter the lists twice. The collection
// gets plain pointers, and the unique_ptr members go on owning the lists. The concordance goes in
// first and the file names last.
void T_WholeConcordHolder::CollectLists()
{
    fMVBaseLists.Clear();
    for (TMVBaseList *list : std::initializer_list<TMVBaseList *>{static_cast<TMVBaseList *>(fConcordanceList.get()), fCollocateList.get(),
                              fConcPlotList.get(), fPatternsList.get(), fClusterList.get(), fTimeLineList.get(),
                              static_cast<TMVBaseList *>(fFilenames.get())})
        fMVBaseLists.Add(list, OnGetCentreOfMainForm);
    TMorvelinholder::CollectLists();
}

// Brings the menu ticks into line with the settings of the document. The display and tag-hiding
// settings are sets of bits, so each one is tested with its own mask.
void T_WholeConcordHolder::CheckMenuItemsAfterLoadFromFile()
{
    SetMenuItemChecked(MenuTagFileTags, (fSettings.display_set & DisplayHideTagFileTags) != 0);
    SetMenuItemChecked(MenuUndefinedTags, (fSettings.tag_hiding_set & HidingUndefinedTags) != 0);
    SetMenuItemChecked(MenuTagStringOnly, (fSettings.display_set & DisplayTagStringOnly) != 0);
    SetMenuItemChecked(MenuSentenceOnly, (fSettings.display_set & DisplaySentenceOnly) != 0);
    SetMenuItemChecked(MenuPadding, SWPadded());
    SetMenuItemChecked(MenuBlanking, Blanking());
    // This item is only ever switched on here. If it is already ticked it stays so, even when the
    // document has no saved tags.
    if (!GetMenuItemChecked(MenuTagListColours))
        SetMenuItemChecked(MenuTagListColours, !fArrayOfSavedTags.isEmpty());
}

void T_WholeConcordHolder::ChangeAllToUnicode()
{
    TMorvelinholder::ChangeAllToUnicode();
    for (TMVBaseList *list : std::initializer_list<TMVBaseList *>{static_cast<TMVBaseList *>(fConcordanceList.get()), fCollocateList.get(),
                              fConcPlotList.get(), fPatternsList.get(), fClusterList.get()})
        if (list)
            list->SetUnicode(true);
}

// ---------------------------------------------------------------------------
// Saved tags

void T_WholeConcordHolder::CopyTagFileTagsToArrayOfSavedTags()
{
    // The earlier tags go even when there is no tag handler, and the call at the end still runs,
    // so the state derived from them is cleared too.
    fArrayOfSavedTags.clear();
    DataHasColourTags = false;
    if (TextTagHandler) {
        for (const TextTagRec &tag : TextTagHandler->ArrayOfTagfileTags) {
            fArrayOfSavedTags.append({tag.FromSwapFile, false});
            // One colour that differs from the plain pair is enough: a tag with the plain
            // background but another foreground sets the flag. The comparison is with the colours
            // in force now.
            if (tag.FromSwapFile.foreground_colour != Colours.plain_text_colour
                || tag.FromSwapFile.background_colour != Colours.plain_background)
                DataHasColourTags = true;
        }
    }
    RederiveFromSavedTags();
}

void T_WholeConcordHolder::SetArrayOfSavedTags(const TarrayOfSavedTags &tags)
{
    fArrayOfSavedTags = tags;
    RederiveFromSavedTags();
}

// Works out the media flag and the two tag strings of the concordance list from the saved tags. It
// starts by clearing them, so nothing from an earlier array survives. Code that changes
// fArrayOfSavedTags has to call this afterwards.
void T_WholeConcordHolder::RederiveFromSavedTags()
{
    HasMediaTags = false;
    fConcordanceList->tag_string_only_on.clear();
    fConcordanceList->tag_string_only_off.clear();
    for (const TVisibleTagRec &saved : fArrayOfSavedTags) {
        // Tested before the loop skips ahead, so a media tag counts whether or not it is marked
        // for the tag-string display.
        if (saved.tag.isMediaTag)
            HasMediaTags = true;
        if (!saved.tag.added.isTagForTagStringOnlyDisplay)
            continue;
        // If several marked tags have the same type, the last one in the array wins. Types other
        // than on and off leave both strings alone.
        if (saved.tag.tag_type == on_tag)
            fConcordanceList->tag_string_only_on = saved.tag.tag;
        else if (saved.tag.tag_type == off_tag)
            fConcordanceList->tag_string_only_off = saved.tag.tag;
    }
}

// ---------------------------------------------------------------------------
// Chosen texts and search words

bool T_WholeConcordHolder::CopyFilenamesToChosenTexts(TSharedChosenFilesClass &chosen)
{
    // The earlier choice is dropped first, so the count tested at the end covers only files of
    // this document. True means that at least one file was chosen and none was refused. With three
    // names of which one is no longer on disk, two are chosen and the answer is false; with no
    // names it is false as well.
    chosen.ClearThem();
    bool everyOneAdded = true;
    for (int32_t i = 0; i < fFilenames->Count(); ++i) {
        MyYieldProcess();
        const QString full = fFilenames->FullFilename(i);
        if (!DriveAndFileExist(full) || !chosen.ToolAddAFile(full))
            everyOneAdded = false;
    }
    return chosen.FileCount() > 0 && everyOneAdded;
}

void T_WholeConcordHolder::CopySearchWordItemsToFSWSEtc(TBaseSearchItems &source)
{
    // The language, slash and tag settings are copied before any word is added, so that the words
    // are taken in under the same rules as in the source.
    fSWs->ignore_tags = source.ignore_tags;
    fSWs->SetTheLCID(source.TheLCID());
    fSWs->SetSplittingAtSlashes(source.SplittingAtSlashes());
    fSWs->Clear();
    fSWs->SetFromAFile(source.FromAFile());
    // Words taken as they are spelt stay so: the document's copies must
    // search for what the run's words searched for.
    fSWs->SetFormatPreChecked(source.FormatPreChecked());
    for (int i = 0; i < source.Count(); ++i) {
        const QString typed = source.GetSearchWordRec(i).typed_in_widestr;
        // Words are compared as typed, and a repeated one is added once. A source with three
        // entries, the third the same as the first, gives two words here, so positions in fSWs can
        // differ from those in the source.
        if (fSWs->TypeInIndexOf(typed) < 0)
            fSWs->AddASearchWord(typed);
    }
    QList<int32_t> &counters = fConcordanceList->sws_found_counter;
    // Ensures at least one counter for each search word. The list only grows, and counts already
    // there are kept.
    while (counters.size() < fSWs->Count())
        counters.append(0);
}

// ---------------------------------------------------------------------------
// The results file

bool T_WholeConcordHolder::SaveTagsToStream(QIODevice &Stream)
{
    try {
        // ReadTagsFromStream expects the current head size only for versions above 0, so the
        // version must be at least 1 before it is written.
        fTagFileTagsVersion = std::max(fTagFileTagsVersion, int32_t(1));
        TBinaryWriter w(Stream);
        // The layout is marker, count, version, then for each tag its head, its text, its
        // description and one yes or no value. The reader follows this order exactly.
        w.i32(SavedTagsMarker);
        w.i32(int32_t(fArrayOfSavedTags.size()));
        if (!w.ok())
            return false;
        w.i32(fTagFileTagsVersion);
        for (const TVisibleTagRec &saved : fArrayOfSavedTags) {
            saved.tag.SaveHead(w);
            WriteAString(w, saved.tag.tag);
            WriteAString(w, saved.tag.description);
            w.boolean(saved.sem_colorir);
        }
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}

bool T_WholeConcordHolder::ReadTagsFromStream(QIODevice &Stream)
{
    try {
        TBinaryReader r(Stream);
        // The first number is either the marker, with count and version after it, or, in the older
        // layout, the count itself with no version following.
        const int32_t first = r.i32();
        if (!r.ok())
            return false;
        DataHasColourTags = false;
        int32_t count = first;
        if (first == SavedTagsMarker) {
            count = r.i32();
            const int32_t version = r.i32();
            if (!r.ok())
                return false;
            fTagFileTagsVersion = version;
        }
        const int headBytes = fTagFileTagsVersion > 0 ? TStoredTagRec::StoredHeadSize : TStoredTagRec::OldHeadSize;
        // The product is formed in 64 bits, so a large damaged count cannot overflow and slip
        // through. With a head of h bytes, 1000 tags need at least 1000 times h + 9 bytes. Testing
        // before the reserve also avoids asking for a huge block of memory. A count of 0 passes
        // and leaves the document without tags.
        if (count < 0 || qint64(count) * LeastTagBytes(headBytes) > r.left())
            return false;
        fArrayOfSavedTags.clear();
        fArrayOfSavedTags.reserve(count);
        bool ok = true;
        for (int32_t i = 0; i < count && ok; ++i) {
            TVisibleTagRec saved;
            ok = saved.tag.LoadHead(r, headBytes) && ReadAString(r, saved.tag.tag)
                 && ReadAString(r, saved.tag.description);
            saved.sem_colorir = r.boolean();
            ok = ok && r.ok();
            // A tag that was read only in part is not kept. The complete ones before it stay in
            // the array, and the derived state is still worked out from them, but the method
            // returns false.
            if (!ok)
                break;
            if (saved.tag.foreground_colour != Colours.plain_text_colour
                || saved.tag.background_colour != Colours.plain_background)
                DataHasColourTags = true;
            fArrayOfSavedTags.append(saved);
        }
        RederiveFromSavedTags();
        return ok;
    } catch (const std::exception &) {
        return false;
    }
}

// Each block is written only if those before it succeeded, and an exception counts as failure. A
// result of false can leave part of a document in the stream. A change to the order or the
// conditions here needs the same change in readBlocks.
bool T_WholeConcordHolder::SaveToStream(QIODevice &Stream)
{
    // The count has to be handed over before the base class writes its own part of the stream.
    SetMorvelinHolderMainListCount(fConcordanceList->Count());
    if (!TMorvelinholder::SaveToStream(Stream))
        return false;
    try {
        fCollocateList->SetVersionNumber(std::max(fCollocateList->GetVersionNumber(), FirstCollocateVersionWithLemmas));
        // The record describes the blocks that follow, so the storage level, the bracket mark and
        // the work-done flags are all brought up to date before it is written.
        fSettings.search_word_storage_level = CurrentSearchWordStorage;
        fCollocateList->old_collocate_format_level = CurrentSearchWordStorage;
        fSettings.brackets_translated = 1;
        CopyWorkDoneToSettings(work_done, fSettings);

        TBinaryWriter w(Stream);
        if (!fSettings.SaveTo(w) || !w.ok())
            return false;
        // The order of these calls is the file format, and the && stops at the first block that
        // fails.
        bool ok = fFilenames->SaveToStream(Stream) && fNotes.SaveToStream(Stream) && SavedTextSettings(Stream)
                  && SaveTagsToStream(Stream) && fSWs->SaveToStream(Stream) && fConcordanceList->SaveToStream(Stream)
                  && UnusedFiles.SaveToStream(Stream);
        // A list that was not computed writes nothing at all, not even an empty block. Its flag in
        // the settings record tells the reader to skip it.
        if (ok && work_done.Clusters_computed)
            ok = fClusterList->SaveToStream(Stream);
        if (ok && work_done.Collocates_computed)
            ok = fCollocateList->SaveToStream(Stream);
        if (ok && work_done.Plot_computed)
            ok = fConcPlotList->SaveToStream(Stream);
        if (ok && work_done.Patterns_computed) {
            fPatternsList->SetVersionNumber(std::max(fPatternsList->GetVersionNumber(), FirstPatternVersionWithSWNumber));
            ok = fPatternsList->SaveToStream(Stream);
        }
        if (ok && work_done.Timeline_computed)
            ok = fTimeLineList->SaveToStream(Stream);
        return ok;
    } catch (const std::exception &) {
        return false;
    }
}

bool T_WholeConcordHolder::ReadWholeFromStream(QIODevice &Stream)
{
    TDataBusyGuard busy(TDataBusyGuard::AlreadyMarked);
    bool ok = false;
    try {
        // The entry readers take the search-word state of this file alone.
        ConcordReadingState = TConcordReadingState();
        // Remembered because the base read can change ThisList, which is then compared with the
        // concordance type. On a mismatch the earlier type is put back and none of the blocks are
        // read.
        const list_type before = ThisList;
        if (!TMorvelinholder::ReadWholeFromStream(Stream) || ThisList != ListTypeOf(TListKind::Concordance)) {
            // A document of another kind leaves this one a concordance.
            ThisList = before;
            return false;
        }
        ok = readBlocks(Stream);
    } catch (const std::exception &) {
        ok = false;
    }
    // Filling the lists from a file is not an edit, so the change marks are cleared. This happens
    // after a failed block read too, whereas the early return above leaves them alone.
    SetAllListsModified(false);
    return ok;
}

// Mirrors the order of SaveToStream after the base part. It stops at the first block that fails
// and leaves in place what has been read up to then.
bool T_WholeConcordHolder::readBlocks(QIODevice &Stream)
{
    if (!ReadInConcSettRec(Stream, MorvelinHolderVersionNumber(), fSettings))
        return false;
    // From here on work_done describes the file, and it decides which optional lists are read at
    // the end.
    work_done = WorkDoneFromSettings(fSettings);
    if (!fFilenames->ReadFromStream(Stream))
        return false;
    fAtLeastOneTextFileInPlace = fFilenames->fTextFilesStillInPlace;
    MyYieldProcess();
    if (!fNotes.ReadFromStream(Stream))
        return false;
    MyYieldProcess();
    if (!ReadTextSettings(Stream))
        return false;
    MyYieldProcess();
    if (!ReadTagsFromStream(Stream))
        return false;
    MyYieldProcess();

    // The settings read from the file become the current ones, the reverse of what the constructor
    // does with GetConcSaveRec. This comes before the lists are read.
    SetConcSaveRec(fSettings);
    ::SetCollocateHorizons(fSettings);
    fCollocateList->ComputeLeftAndRightSpan();
    // Set before the collocate list is read, so that the list knows the storage level the file was
    // written with.
    fCollocateList->old_collocate_format_level = fSettings.search_word_storage_level;
    SetMVBaseListsLCIDToTextSettingsLCID();
    ProgressReporter->ProgressShortMessage(WideText(TextSettings.lang_details.language_name));

    TConcordReadingState &state = ConcordReadingState;
    fSWs->Clear();
    // At level 0 the stream has no block of search words. Trying to read one would consume the
    // start of the concordance list, so the single word from the settings record is used instead.
    if (fSettings.search_word_storage_level > 0) {
        if (!fSWs->ReadFromStream(Stream))
            return false;
        state.brackets_translated = fSettings.brackets_translated;
    } else {
        state.brackets_translated = 0;
        fSWs->AddASearchWord(WideText(fSettings.search_word));
    }
    // Makes one flag for each search word, in the order of fSWs: two words of which only the
    // second holds a tag give false, true. The flags must be ready before the concordance list is
    // read, because its entry readers use this state.
    if (state.brackets_translated == 0) {
        const textsett_rec32 current = currentTextSettings();
        for (int i = 0; i < fSWs->Count(); ++i)
            state.sw_contains_a_tag.append(
                TypedFormHoldsATag(fSWs->GetSearchWordRec(i).typed_in_widestr, current.default_tag_brackets));
    }

    if (!fConcordanceList->ReadFromStream(Stream))
        return false;
    // The version is tested first, so for an older list no block of unused texts is looked for and
    // the reading goes straight on to the clusters.
    if (fConcordanceList->GetVersionNumber() >= FirstVersionWithUnusedTexts && !UnusedFiles.ReadFromStream(Stream))
        return false;
    if (work_done.Clusters_computed) {
        if (!fClusterList->ReadFromStream(Stream))
            return false;
        // Cluster lists up to this version were stored without lengths, so these are worked out
        // after loading.
        if (fClusterList->GetVersionNumber() <= LastClusterVersionWithoutLengths)
            fClusterList->SetClusterLengths();
    }
    if (work_done.Collocates_computed) {
        if (!fCollocateList->ReadFromStream(Stream))
            return false;
        fCollocateList->CheckSetColumn();
    }
    if (work_done.Plot_computed) {
        if (!fConcPlotList->ReadFromStream(Stream))
            return false;
        // The overall figures are computed again from the loaded plots, and an empty plot list is
        // left as it is.
        if (fConcPlotList->Count() > 0)
            fConcPlotList->ComputeOverall();
    }
    if (work_done.Patterns_computed && !fPatternsList->ReadFromStream(Stream))
        return false;
    if (work_done.Timeline_computed && !fTimeLineList->ReadFromStream(Stream))
        return false;
    return true;
}

// The word-list document's cluster word lists: the clusters the index
// handler reports, the phrase frames they share, and the saving of the
// temporary lists as word-list files; and the comparison of two saved word
// lists.
#include "corpus/wordlist_clusters.h"

#include "core/batch_procedures.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/index_handler.h"
#include "corpus/keywords_document.h"
#include "corpus/multi_word_units.h"
#include "outside/date_utils.h"
#include "outside/rtl_formatting.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"
#include "outside/generalruntime_const.h"
#include "outside/my_string_functions.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/sysutils_format.h"

namespace {

constexpr list_type WordListKind = ListTypeOf(TListKind::WordList);
constexpr list_type KeyWordsKind = ListTypeOf(TListKind::KeyWords);
// The columns of a key-word list holding the frequencies in the two lists.
constexpr int32_t FirstListFrequencyColumn = 2;
constexpr int32_t SecondListFrequencyColumn = 5;
// The first byte of the stored remainder of the cluster settings: when
// set, clusters take no part in the phrase frames.
inline bool ClustersKeptOutOfFrames(const TWordClusterSettingsRec &settings) { return settings.reserved_24[0] != 0; }

// The clamp keeps the subscript within 0 to MaxToolNumber, so a value of current_tool_var outside
// that range picks the nearest end of the table instead of reading past it.
int32_t ToolSignature() { return CurrentSignature[size_t(std::clamp(int(current_tool_var), 0, MaxToolNumber))]; }

// The file-name part of a path without its extension.
QString BareName(const QString &path)
{
    // Scans back to the last separator of either style, so "a/b\c.txt" gives "c.txt". A path that
    // ends in a separator gives an empty name, which SaveTempClusterWordlists tests for.
    qsizetype cut = path.size();
    while (cut > 0 && path.at(cut - 1) != QLatin1Char('/') && path.at(cut - 1) != QLatin1Char('\\'))
        --cut;
    QString name = path.mid(cut);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes, so "a.b.txt" becomes "a.b". A dot in first place is kept,
    // because cutting there would leave nothing of a name such as ".lst".
    if (dot > 0)
        name.truncate(dot);
    return name;
}

}  // namespace

// Must run before the index handler reports clusters: ClusterAddToWordlist drops a cluster whose
// target list does not exist. Without an own index handler the old lists are cleared and no new
// ones are made.
void T_WholeWordlistHolder::SetupTempWordlists()
{
    if (!fClusterTypeRecArrayList)
        fClusterTypeRecArrayList = std::make_unique<TNeighbourRecList>();
    // The records and the map both refer to entries by address, so they are emptied together with
    // the lists. A leftover address could otherwise be matched with an unrelated entry of the next
    // run.
    fClusterTypeRecArrayList->Clear();
    fClusterEntries.clear();
    // The list that is Words stays alive as Words alone.
    for (std::unique_ptr<TMVWordList> &list : temp_cluster_wordlists)
        if (list && list.get() == fWords.get())
            (void)list.release();
    // Destroys the lists still held here. Had the one shared with fWords not been released first,
    // fWords would be left pointing at a destroyed list.
    temp_cluster_wordlists.clear();
    if (!fIndexHandler)
        return;
    const TIndexHandler &index = *fIndexHandler;
    const wordlist_index_settings_rec &settings = index.IndexSettings;
    // One list per statistics row when clusters are kept per text, otherwise, or when there are no
    // statistics, a single list for everything.
    const int32_t lists = settings.clusters_per_text != 0 && index.Stats() ? index.Stats()->Count() : 1;
    for (int32_t i = 0; i < lists; ++i) {
        auto list = std::make_unique<TMVWordList>(&EntryClassOf<TWordlistEntry>, this, ToolSignature(), WordListKind);
        list->SetUnicode(settings.index_is_unicode != 0);
        temp_cluster_wordlists.push_back(std::move(list));
    }
}

// Turns one reported cluster into an entry of the list it belongs to and, unless the settings
// exclude it, records it for the later search for phrase frames. Clusters without text, or without
// a list to go to, are dropped silently.
void T_WholeWordlistHolder::ClusterAddToWordlist(TIndexHandler *Sender, const TIndexTypeRec & /*base*/,
                                                 float /*percent*/, const TNeighbourRec &NeighboursInfo,
                                                 int32_t /*number*/, int32_t /*out_of*/, int32_t file_number,
                                                 int32_t n_files)
{
    MyYieldProcess();
    if (!Sender)
        return;
    // Remembered so that the phrase-frame step can still reach this handler when it is called
    // without a sender.
    fClusterSender = Sender;
    const TIndexHandler &index = *Sender;
    try {
        const TStringAndBooleanRec text = index.TypeRecArrayToString(NeighboursInfo.neighbours);
        if (!text.b || text.s.isEmpty())
            return;
        const wordlist_index_settings_rec &settings = index.IndexSettings;
        // A single "#" anywhere in the text is enough to leave the whole cluster out.
        if (settings.mutual_info.omit_numbers != 0 && text.s.contains(QLatin1Char('#')))
            return;
        // With several files file_number is the zero-based list index, so file 2 of 3 goes to list
        // 2; with one file, list 0 is used whatever the number. The max only makes the conversion
        // to size_t harmless, since negative numbers are rejected by the next test.
        const size_t target = n_files > 1 ? size_t(std::max(file_number, 0)) : 0;
        if (file_number < 0 || target >= temp_cluster_wordlists.size() || !temp_cluster_wordlists[target])
            return;
        TMVWordList &list = *temp_cluster_wordlists[target];
        const bool unicode = settings.index_is_unicode != 0;
        TWordlist_entry_rec rec;
        rec.n_files = NeighboursInfo.neighbour_n_files;
        rec.f = NeighboursInfo.freq;
        rec.w = unicode ? TStoredWord::Wide(text.s)
                        : TStoredWord::Ansi(GetCopyOfWideSTringEncodedAsAnsi(
                              text.s, uint32_t(TextSettings.lang_details.LCID)));
        const std::shared_ptr<TWordlistEntry> entry = CreateEntry<TWordlistEntry>(&list, unicode, rec);
        if (!ClustersKeptOutOfFrames(settings.cluster_settings)) {
            if (!fClusterTypeRecArrayList)
                fClusterTypeRecArrayList = std::make_unique<TNeighbourRecList>();
            // The record gets only the bare address of the entry. The map beside it leads from
            // that address back to the shared entry, which PhraseFramesAddToWordList needs for
            // joining.
            fClusterTypeRecArrayList->AddANeighbourRec(entry.get(), NeighboursInfo);
            fClusterEntries.insert(entry.get(), entry);
        }
        list.Add(entry);
    } catch (...) {
        // A cluster that cannot be entered is left out.
    }
}

// Belongs after the last ClusterAddToWordlist call, because the frames are worked out from the
// records gathered there. The handler is the sender, else the last one remembered, else the
// document's own.
void T_WholeWordlistHolder::ClustersDoneFindPhrases(TIndexHandler *Sender)
{
    if (Sender)
        fClusterSender = Sender;
    const TIndexHandler *handler = fClusterSender ? fClusterSender : fIndexHandler.get();
    if (!handler || !fClusterTypeRecArrayList)
        return;
    // The lower of the two limits applies: a type minimum of 5 and a cluster minimum of 3 give 3.
    fClusterTypeRecArrayList->min_freq =
        std::min(handler->IndexSettings.min_type_frequency, handler->IndexSettings.cluster_settings.min_frequency);
    ProgressReporter->ProgressLongMessage(QString(_MVPhraseFrames));
    std::unique_ptr<TNeighbourPatternTree> frames = fClusterTypeRecArrayList->PhraseFrames(
        [this](const TNeighbourPatternRec &np) { PhraseFramesAddToWordList(np); });
    if (frames)
        frames->Traverse();
}

// Enters one frame in the first temporary list, even when there is a list per text, and joins to
// it the clusters that share the frame.
void T_WholeWordlistHolder::PhraseFramesAddToWordList(const TNeighbourPatternRec &np)
{
    const TIndexHandler *sender = fClusterSender ? fClusterSender : fIndexHandler.get();
    if (!sender || temp_cluster_wordlists.empty() || !temp_cluster_wordlists.front())
        return;
    const TIndexHandler &handler = *sender;
    const TStringAndBooleanRec text = handler.TypeRecArrayToString(np.neighbour_pattern);
    if (!text.b || text.s.isEmpty())
        return;
    TMVWordList &list = *temp_cluster_wordlists.front();
    const bool unicode = handler.IndexSettings.index_is_unicode != 0;
    TWordlist_entry_rec rec;
    rec.n_files = 0;
    rec.f = np.frequency;
    rec.w = unicode ? TStoredWord::Wide(text.s)
                    : TStoredWord::Ansi(
                          GetCopyOfWideSTringEncodedAsAnsi(text.s, uint32_t(TextSettings.lang_details.LCID)));
    // Join needs the row that Add returns, so the frame must be in the list before its clusters
    // are joined; a negative row means it was not entered.
    const int32_t frame = list.Add(CreateEntry<TWordlistEntry>(&list, unicode, rec));
    if (frame < 0)
        return;
    for (const TMVBaseListObject *cluster : np.linked_WL_entries) {
        // An address missing from the map, or one whose entry no longer exists, yields a null
        // reference and that cluster is skipped.
        const TMVEntryRef ref = fClusterEntries.value(cluster).lock();
        if (ref)
            list.Join(frame, ref);
    }
}

// Writes each non-empty temporary list through a separate saving document. The result is true only
// when every attempted save, and the zipping if asked for, succeeded; empty lists do not count as
// failures.
bool T_WholeWordlistHolder::SaveTempClusterWordlists(const QString & /*aFolder*/)
{
    T_WholeWordlistHolder saver(OnGetCentreOfMainForm, nullptr, nullptr, WordListKind, false, false, TextTagHandler,
                                TextTranslateTagHandler);
    saver.adding_cluster_wordlist_notes = true;
    // Each temporary list is lent to the saving document as its Words and
    // taken back after its save; the saving document's own list returns
    // at the end, whatever happens.
    std::unique_ptr<TMVWordList> ownWords = std::move(saver.fWords);
    struct TLendGuard {
        T_WholeWordlistHolder &saver;
        std::unique_ptr<TMVWordList> &own;
        // Lets go of the borrowed list before restoring the saver's own, since the assignment
        // would otherwise delete a list that temp_cluster_wordlists still owns. The guard is
        // declared after both objects it refers to and so runs before they are destroyed.
        ~TLendGuard()
        {
            (void)saver.fWords.release();
            saver.fWords = std::move(own);
            saver.CollectLists();
        }
    } guard{saver, ownWords};

    BatchSavednames.clear();
    // Counts the empty lists too, so numbering can have gaps: with the second of three lists
    // empty, the saves are numbered 1 and 3 of 3.
    const int32_t count = int32_t(temp_cluster_wordlists.size());
    bool allSaved = true;
    for (int32_t i = 0; i < count; ++i) {
        TMVWordList *list = temp_cluster_wordlists[size_t(i)].get();
        if (!list || list->Count() < 1)
            continue;
        (void)saver.fWords.release();
        // The release just before keeps this reset from deleting the list lent in the previous
        // round.
        saver.fWords.reset(list);
        saver.CollectLists();
        // Without this, the statistics rows of the lists saved earlier would pile up in each later
        // file.
        saver.fStats->Clear();
        // Kind 0 is the alphabetical sort. The range ends at Count() - 1, which is valid because
        // empty lists were skipped above.
        list->SetSortSystem(0, 0);
        list->SortWithProgress(list->LCID(), 0, 0, list->Count() - 1, false);

        // A list whose text has no statistics row gets an empty record and
        // a name of its own number.
        one_text_stats_rec stats;
        // The fallback name counts from 1, so the third list becomes "3_clusters.lst"; a
        // statistics row for "texts/a.b.txt" gives "a.b_clusters.lst" instead.
        QString name = QString::number(i + 1);
        if (i < fStats->Count()) {
            stats = fStats->StatsEntry(i)->DataFormatted();
            const QString bare = BareName(stats.file_name);
            if (!bare.isEmpty())
                name = bare;
        }
        saver.fStats->Overall_stats = stats;
        saver.fStats->AddStats(stats);
        saver.AddNotes(i + 1, QString(), Format(QString(_MVBasedOnNmanyFiles), {double(count)}));
        // The save stands before allSaved in the condition, so one failure does not stop the
        // remaining lists from being saved.
        allSaved = saver.BatchSaveToTempDir(name + QStringLiteral("_clusters.lst"), i + 1, count) && allSaved;
    }
    if (BatchProcedures().Zip_Too && !saver.BatchSavednames.isEmpty())
        allSaved = saver.BatchZipFromTempDir(QStringLiteral("cluster lists"), false, saver.BatchSavednames) && allSaved;
    return allSaved;
}

// Lets a temporary key-word document compare the two files and then takes over its list. On
// failure, a thrown exception included, this method leaves fKeywordsList, the notes and Colours as
// they were.
bool T_WholeWordlistHolder::ComparedWordlists(const QString &Wordlist1Filename, const QString &WordList2Filename,
                                              uint8_t Ahandle_amount)
{
    TDataBusyGuard busy(TDataBusyGuard::AlreadyMarked);
    auto temporary = std::make_unique<T_WholeKeywordsHolder>(
        OnGetCentreOfMainForm, nullptr, [this](const TChosenFileDetailsFullRec &d) { DudTextFile(d); }, KeyWordsKind,
        false, false, TextTagHandler, TextTranslateTagHandler);
    T_WholeKeywordsHolder &keywords = *temporary;
    SetFastMinimalProcessing(true, 0);
    bool result = false;
    try {
        result = keywords.ComputeKWs(QStringList{Wordlist1Filename}, WordList2Filename, QString(), 0, Ahandle_amount,
                                     KeyWordsKind, false);
    } catch (...) {
        result = false;
    }
    // A computation that reports success but has no list counts as failed, because the code below
    // dereferences the list.
    if (result && !keywords.KWs())
        result = false;
    if (result) {
        Colours = keywords.Colours;
        // The list changes hands: the key-word document lets go of it and
        // this document owns it from now on.
        std::unique_ptr<TKeyWordList> taken(keywords.KWs());
        // Until this call both the temporary document and "taken" refer to the same list, so it
        // has to come before the temporary is destroyed.
        keywords.SetKWsToNil();
        // The list must name its new owner, as the document it came from is destroyed at the end
        // of this method.
        taken->fpatrao = this;
        fKeywordsList = std::move(taken);
        TKeyWordList &list = *fKeywordsList;
        fNotes << FormatDateTime(QStringLiteral("c"), Now()) + QLatin1Char('\t')
                      + Format(QString(_MVDiceCoefficientIs),
                               {double(list.wds_considered_for_Dice[0]), double(list.wds_considered_for_Dice[1]),
                                double(list.Settings.kw_min_freq), double(list.DiceCoefficient)});
        TGridHeaderList &headings = list.GridHeadings();
        // Testing the higher column covers both captions: at least six headings are needed for
        // column 5, and column 2 then exists as well.
        if (headings.Count() > SecondListFrequencyColumn) {
            headings.SetCaption(FirstListFrequencyColumn,
                                Format(QString(_MVFreqInX), {BareName(Wordlist1Filename)}));
            headings.SetCaption(SecondListFrequencyColumn,
                                Format(QString(_MVFreqInX), {BareName(WordList2Filename)}));
        }
        CollectLists();
    }
    temporary.reset();
    return result;
}

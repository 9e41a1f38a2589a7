// The index handler's saving: the working copies of the types and tokens
// made whole, stamped and synced as one set, the statistics and mark-up
// sections beside them, and the set moved into place (the class is in
// index_handler.h).
#include "corpus/index_handler.h"
#include "corpus/tree_seed_words.h"

#include "core/mv_stats_list.h"
#include "core/mvelin_minimal_progress.h"
#include "core/work_derived.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/logging_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/old_settings_conversions.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numeric>
#include <string_view>


// --- saving

bool TIndexHandler::LinkPendingChains()
{
    TTokenFileStream &tokens = *fTokenFileStream;
    if (!tokens.FlushAll() || !tokens.LinkChains(fLinkedUpTo, overall_index_types))
        return false;
    if (!tokens.UpdateNextKnownTokens(fCrossLinks))
        return false;
    fCrossLinks.clear();
    fLinkedUpTo = tokens.RecordCount();
    return tokens.FlushAll();
}

bool TIndexHandler::SaveStatsFiles(const QString &statsTarget, const QString &markupTarget, uint64_t setId,
                                   uint64_t saveId)
{
    if (!fStats)
        return false;
    ProgressReporter->ProgressShortMessage(MVStatistics);
    const bool statsSaved = SaveFileAtomically(statsTarget, [&](QIODevice &device) {
        return DiskSignatureISOKForToolAndList(device, current_tool_var, StatsListType, true)
               && fStats->SaveToStream(device) && WriteIndexSetStamp(device, setId, saveId);
    });
    const bool markupSaved = statsSaved && SaveFileAtomically(markupTarget, [&](QIODevice &device) {
        return SaveSectionStartsToStream(device, fMarkupSectionStarts, fMarkupSectionTexts)
               && WriteIndexSetStamp(device, setId, saveId);
    });
    return statsSaved && markupSaved;
}

bool TIndexHandler::SaveWriting()
{
    ProgressReporter->ProgressShortMessage(MVSaving);
    if (!WriteWorkingTypes() || !WriteWorkingTokens())
        return false;
    const uint64_t id = NewIndexSaveId();
    const TIndexFilenames names = IndexFilenamesFor(TokenOrderFilename);
    return FinishWorkingSet(names, id) && MoveWorkingSetIntoPlace(names, id);
}

bool TIndexHandler::WriteWorkingTypes()
{
    // The types leave the word tree for the number tree once; a failed save
    // can be tried again from there, but no further word can be indexed.
    if (!fTypesMoved) {
        fTypesMoved = true;
        MoveTypesToNumberTree();
        TokenIndexTree->Clear();
        fSortedWordsStale = true;
    }
    if (fTokensWorking.isEmpty() && !StartTokenWorkingCopy())
        return false;

    fTypesWorking = IndexWorkingFilename(TypeOrderFilename);
    if (fTypesWorking.isEmpty() || !fTypeFileStream->ReopenOn(fTypesWorking, fmCreate))
        return false;
    fTypeFileStream->SetUnicode(IndexSettings.index_is_unicode != 0);
    fTypeFileStream->SetLCID(TypeIndexTree->fLCID);
    if (overall_index_types > uint32_t(std::numeric_limits<int32_t>::max()))
        return false;
    fTypeFileStream->fTypeEntries = int32_t(overall_index_types);
    return fTypeFileStream->WriteAllData(*TypeIndexTree);
}

bool TIndexHandler::WriteWorkingTokens()
{
    TTokenFileStream &tokens = *fTokenFileStream;
    tokens.fTokenEntries = TokenIndexTree->fTotal_tokens;
    if (tokens.fTokenEntries != tokens.RecordCount() || !LinkPendingChains() || !tokens.WriteNEntries(tokens.fTokenEntries)
        || !tokens.seek(IndexBodyStart + qint64(tokens.fTokenEntries) * TTokensFileRec::Size))
        return false;

    // The running words stored are where the next run's numbering goes on,
    // so that a word's first place in an added text is told from its last
    // in the text before: the latest running word of any type, the last
    // text's words included.
    TypeIndexTree->Traverse([this](anything_ptr item) {
        if (item->this_)
            IndexSettings.wordlist_settings.running_words = std::max(
                IndexSettings.wordlist_settings.running_words, TBaseIndexTree::Rec(item)->last_running_word_count);
    });
    IndexSettings.save_counter = std::max(IndexSettings.save_counter, 1);
    IndexSettings.mutual_info.version = 7;
    IndexSettings.text_settings = DocumentTextSettings();
    wordlist_index_settings_rec block = IndexSettings;
    block.running_words_at_open = -std::abs(IndexSettings.running_words_at_open) - 1;
    TBinaryWriter w(tokens);
    return block.SaveTo(w) && tokens.FlushAll() && tokens.resize(tokens.pos());
}

bool TIndexHandler::FinishWorkingSet(const TIndexFilenames &names, uint64_t id)
{
    // Every file of the new set is finished and on the disk under its
    // working name, with the new id at its end, before any of them moves.
    TTokenFileStream &tokens = *fTokenFileStream;
    TTypeFileStream &types = *fTypeFileStream;
    if (!types.seek(types.size()) || !WriteIndexSetStamp(types, id, id) || !SyncIndexFile(types))
        return false;
    if (!WriteIndexSetStamp(tokens, id, id) || !tokens.FlushAll() || !SyncIndexFile(tokens))
        return false;

    const QString statsWorking = IndexWorkingFilename(StatsFilename);
    const QString markupWorking = IndexWorkingFilename(MarkupSectionsFilename);
    auto dropStatsWorking = [&] {
        if (!statsWorking.isEmpty())
            QFile::remove(statsWorking);
        if (!markupWorking.isEmpty())
            QFile::remove(markupWorking);
    };
    if (statsWorking.isEmpty() || markupWorking.isEmpty() || !SaveStatsFiles(statsWorking, markupWorking, id, id)) {
        dropStatsWorking();
        return false;
    }
    tokens.close();
    types.close();
    const TIndexSetStamp stamp{true, id, id};
    for (int m = 0; m < IndexMemberCount; ++m)
        if (ReadIndexSetStamp(IndexWorkingName(IndexMemberName(names, TIndexMember(m)))) != stamp) {
            dropStatsWorking();
            return false;
        }
    return true;
}

bool TIndexHandler::MoveWorkingSetIntoPlace(const TIndexFilenames &names, uint64_t id)
{
    const TIndexSetStamp stamp{true, id, id};
    const std::array<TIndexSetStamp, IndexMemberCount> expected{stamp, stamp, stamp, stamp};
    bool undone = false;
    const bool moved = MoveIndexSetIntoPlace(names, {true, true, true, true}, expected, &undone);
    fTokensWorking.clear();
    fTypesWorking.clear();
    if (!moved) {
        // With the old set back under the names the new files are of no
        // use; otherwise those moved already and the working files still to
        // move make the new set, which the next open finds and finishes.
        if (undone)
            RemoveIndexWorkingFiles(names);
        return false;
    }
    fSavedRun = true;
    fSetId = id;
    fTokensStamped = true;
    TTokenFileStream &tokens = *fTokenFileStream;
    TTypeFileStream &types = *fTypeFileStream;
    const bool reopened = tokens.ReopenOn(TokenOrderFilename, fmOpenRead) && tokens.ReadNEntries() >= 0
                          && types.ReopenOn(TypeOrderFilename, fmOpenRead) && types.ReadNEntries() >= 0;
    TotalTokensInIndex = tokens.fTokenEntries - IndexSettings.uncounted_tokens;
    return reopened;
}

void TIndexHandler::MoveTypesToNumberTree()
{
    TTypeIndexTree &types = *TypeIndexTree;
    // The new types of the run go as the tree's records do (after them).
    std::vector<TIndexTypeRec *> newTypes;
    newTypes.reserve(fNewTypes.Count());
    fNewTypes.ForEach([&newTypes](const anything &node) { newTypes.push_back(TBaseIndexTree::Rec(node.this_)); });
    fNewTypes.Clear();
    auto takeNewType = [this](TIndexTypeRec *rec, std::vector<TIndexTypeRec *> *moved) {
        anything node{rec, nullptr, nullptr};
        TTokenIndexTree *tree = TokenIndexTree.get();
        tree->fMovedTypes = moved;
        tree->Do_In_Order(&node);
        tree->fMovedTypes = nullptr;
    };
    // An empty number tree takes the types in one sorted run; one that
    // holds types already takes them one by one, as equal numbers keep the
    // first.
    if (types.counter > 0) {
        TokenIndexTree->Traverse();
        for (TIndexTypeRec *rec : newTypes)
            takeNewType(rec, nullptr);
        return;
    }
    std::vector<TIndexTypeRec *> moved;
    moved.reserve(size_t(std::max(TokenIndexTree->counter, 0)) + newTypes.size());
    TokenIndexTree->fMovedTypes = &moved;
    TokenIndexTree->Traverse();
    TokenIndexTree->fMovedTypes = nullptr;
    for (TIndexTypeRec *rec : newTypes)
        takeNewType(rec, &moved);
    // Of two records of one number the first walked stays, as filing them
    // one by one keeps it. The numbers run from 0 to below the count of
    // types, so each record goes straight to its place.
    TTreeArrayOfPointer run;
    if (std::all_of(moved.begin(), moved.end(),
            [this](const TIndexTypeRec *rec) { return rec->word_type_num < overall_index_types; })) {
        TTreeArrayOfPointer byNumber(overall_index_types, nullptr);
        for (TIndexTypeRec *rec : moved) {
            void *&place = byNumber[rec->word_type_num];
            if (place)
                delete rec;
            else
                place = rec;
        }
        run.reserve(moved.size());
        for (void *rec : byNumber)
            if (rec)
                run.push_back(rec);
    } else {
        std::stable_sort(moved.begin(), moved.end(),
            [](const TIndexTypeRec *a, const TIndexTypeRec *b) { return a->word_type_num < b->word_type_num; });
        run.reserve(moved.size());
        for (TIndexTypeRec *rec : moved) {
            if (!run.empty() && TBaseIndexTree::Rec(run.back())->word_type_num == rec->word_type_num)
                delete rec;
            else
                run.push_back(rec);
        }
    }
    // A run left out (the nodes deleted while it was merged) goes in one by
    // one.
    if (types.AddSortedRun(run, TGeneral_Tree::TRunItems::Distinct) == 0)
        for (void *rec : run)
            types.AddRecord(std::unique_ptr<TIndexTypeRec>(TBaseIndexTree::Rec(rec)));
}

bool TIndexHandler::SaveReadOnly(TMorvelinStringlist *ANotes, TGridHeaderList *AHeadings)
{
    if (!fTypeFileStream)
        return false;
    TTypeFileStream &types = *fTypeFileStream;
    TMorvelinStringlist &notes = ANotes ? *ANotes : types.fNotes;
    TGridHeaderList &headings = AHeadings ? *AHeadings : types.fGridHeadings;
    // The statistics, the mark-up starts and the types' headings and notes
    // are replaced as one: each is written whole under its working name with
    // a new save id under the set's id, and then the three move.
    const TIndexFilenames names = IndexFilenamesFor(TokenOrderFilename);
    const uint64_t saveId = NewIndexSaveId();
    const QString statsWorking = IndexWorkingFilename(StatsFilename);
    const QString markupWorking = IndexWorkingFilename(MarkupSectionsFilename);
    const QString typesWorking = IndexWorkingFilename(TypeOrderFilename);
    const TIndexSetStamp stamp{true, fSetId, saveId};
    bool written = !statsWorking.isEmpty() && !markupWorking.isEmpty() && !typesWorking.isEmpty()
                   && SaveStatsFiles(statsWorking, markupWorking, fSetId, saveId)
                   && types.WriteHeadingsAndNotesCopy(typesWorking, notes, headings, fSetId, saveId);
    for (const QString &name : {statsWorking, markupWorking, typesWorking})
        written = written && ReadIndexSetStamp(name) == stamp;
    if (!written) {
        for (const QString &name : {statsWorking, markupWorking, typesWorking})
            if (!name.isEmpty())
                QFile::remove(name);
        return false;
    }
    bool undone = false;
    if (!MoveIndexSetIntoPlace(names, {true, true, false, true}, {stamp, stamp, TIndexSetStamp{}, stamp}, &undone)) {
        if (undone)
            for (const QString &name : {statsWorking, markupWorking, typesWorking})
                QFile::remove(name);
        return false;
    }
    if (&headings != &types.fGridHeadings)
        types.fGridHeadings.CopyFrom(headings);
    if (&notes != &types.fNotes)
        types.fNotes = notes;
    // The stream reads the new file from here on.
    const QIODevice::OpenMode mode = types.openMode();
    types.close();
    return types.open(mode & ~QIODevice::Truncate);
}

bool TIndexHandler::Save(TMorvelinStringlist *ANotes, TGridHeaderList *AHeadings)
{
    if (!fOk || !fTypeFileStream || !fTokenFileStream)
        return false;
    bool saved = false;
    if (IndexModeWrites(fIndexMode)) {
        saved = !fRunFailed && SaveWriting();
        if (!saved) {
            if (!fTypesWorking.isEmpty()) {
                fTypeFileStream->close();
                QFile::remove(fTypesWorking);
                fTypesWorking.clear();
            }
            // The index is named by the name its four files share.
            NotifyMessage(TNoticeKind::Error, MVError, Format(MVFailedToSaveX, {MVIndex + QLatin1Char(' ') + fFilename}));
        }
    } else {
        saved = SaveReadOnly(ANotes, AHeadings);
        if (!saved)
            NotifyMessage(TNoticeKind::Error, MVError, Format(MVFailedToSaveX, {MVIndex + QLatin1Char(' ') + fFilename}));
    }
    if (saved)
        ProgressReporter->ProgressShortMessage(MVDone);
    return saved;
}

bool TIndexHandler::ProcessAfterWordHandling(int32_t /*n_files*/, const wordlist_settings_rec &aSettings,
                                             const QStringList &NotesToAdd)
{
    const int32_t atOpen = IndexSettings.running_words_at_open;
    IndexSettings.wordlist_settings = aSettings;
    // The stored running words count every run that went into the index.
    IndexSettings.wordlist_settings.running_words =
        int32_t(std::min<int64_t>(int64_t(aSettings.running_words) + atOpen, std::numeric_limits<int32_t>::max()));
    bool saved = false;
    if (fTypeFileStream) {
        if (fIndexMode == imAddTexts)
            fTypeFileStream->fNotes.append(MVAddingToIndex);
        fTypeFileStream->fNotes.append(NotesToAdd);
        saved = Save(&fTypeFileStream->fNotes, &fTypeFileStream->fGridHeadings);
    }
    ProgressReporter->ClearBarsOnly();
    return saved;
}

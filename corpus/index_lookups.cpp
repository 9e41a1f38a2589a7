// The index handler's look-ups and the reading before a computation: the
// types read again for a pass, the first filter, a word's type and places,
// the extras and the mark-up sections (the class is in index_handler.h).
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


// --- computing

bool TIndexHandler::ReadyToStartComputing()
{
    // Only counters are zeroed here; the trees and streams keep what they hold. fOk is passed on
    // as it stands, so the reset cannot make a failed index ready.
    this_files_index_entries = 0;
    DudSeeds = 0;
    fHapaxes = 0;
    return fOk;
}

bool TIndexHandler::SetGetAllTypes()
{
    // Nothing is read at this point. The new minimum takes effect when TypesReadForAPass finds
    // that the last read used another one and reads the types again.
    IndexSettings.min_type_frequency = 1;
    return true;
}

bool TIndexHandler::ReadAllTypesAgain(int32_t minimum_frequency)
{
    // Only a whole ".types" can be read: in a run that writes, that is the
    // one its own save left.
    if (!fOk || !fTypeFileStream || !fTokenFileStream || (IndexModeWrites(fIndexMode) && !fSavedRun))
        return false;
    // The type reader has to know how many token entries there are before it reads, as the bound
    // for the places it meets.
    fTypeFileStream->fTokenPlacesBelow = fTokenFileStream->fTokenEntries;
    // The reader takes its minimum from the settings; the index's own
    // minimum is given back whatever the read does.
    const int32_t ownMinimum = IndexSettings.min_type_frequency;
    IndexSettings.min_type_frequency = minimum_frequency;
    // Until the read succeeds, -1 stands for no usable read. After a failure it stays, so
    // TypesReadForAPass won't take a half-filled tree for one read at the wanted minimum.
    fTypesReadMinimum = -1;
    const bool read = fTypeFileStream->ReadAllData(imReadOnly, TypeIndexTree.get(), TokenIndexTree.get());
    IndexSettings.min_type_frequency = ownMinimum;
    if (!read)
        return false;
    fTypesReadMinimum = minimum_frequency;
    // Uncounted tokens have entries in the stream but stay out of the total: 1000 entries with 40
    // uncounted give 960.
    TotalTokensInIndex = fTokenFileStream->fTokenEntries - IndexSettings.uncounted_tokens;
    overall_index_types = uint32_t(fTypeFileStream->fTypeEntries);
    // The sorted list holds copies of the records from before this read. Marking it stale makes
    // the next look-up by word rebuild it.
    fSortedWordsStale = true;
    return true;
}

bool TIndexHandler::TypesReadForAPass()
{
    // The tree can be reused only if nothing has modified it and it was read at the minimum now
    // set. Otherwise a fresh read is needed, which is refused in a writing run that has not saved
    // yet.
    if (!TypeIndexTree->Modified() && fTypesReadMinimum == IndexSettings.min_type_frequency)
        return true;
    return ReadAllTypesAgain();
}

void TIndexHandler::ResetTheSettingsFromTextbuf()
{
    wordlist_index_settings_rec store;
    GetWordlistIndexSettings(store);
    IndexSettings.mutual_info = store.mutual_info;
    IndexSettings.cluster_settings = store.cluster_settings;
    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    // Two 16-bit horizons share one integer, the first in the low half and the second in the high
    // half: 5 and 5 give 0x00050005. Going through uint16_t keeps a negative first value from
    // spreading its sign bits over the second.
    IndexSettings.colloc_horizons = int32_t(uint32_t(uint16_t(conc.CollocateHorizons[0]))
                                            | (uint32_t(uint16_t(conc.CollocateHorizons[1])) << 16));
    IndexSettings.wordlist_settings = store.wordlist_settings;
    // This refers to the settings just copied from the store, so the single values below must be
    // set after that copy or it would overwrite them.
    wordlist_settings_rec &wl = IndexSettings.wordlist_settings;
    wl.sttr_block_size = int16_t(GetTokenLimit());
    wl.case_sensitive = GetWordlistCaseSensitive() ? 1 : 0;
    wl.min_frequency = uint8_t(GetMinimumWordFrequency());
    wl.min_word_length = uint8_t(GetMinimumWordLength());
    wl.max_word_length = uint8_t(GetMaximumWordLength());
    wl.max_frequency = GetMaximumWordFrequency();
}

int32_t TIndexHandler::FirstFilter(int32_t min_show, float max_working_percent, bool process_all, bool omit_numbers)
{
    TTypeIndexTree &types = *TypeIndexTree;
    // The visiting function receives only the node, so the filter's limits travel to it as fields
    // of the type tree and must be set before the walk.
    types.fMin_show = min_show;
    types.fMax_working_percent = max_working_percent;
    types.fprocess_all = process_all;
    types.fOmit_numbers = omit_numbers;
    types.fNodesWalked = 0;
    // Results of an earlier filter are dropped here, so the counter returned below covers this
    // pass alone.
    TokenIndexTree->Clear();
    types.Traverse([&types](anything_ptr item) { types.DoInOrderFirstFilter(item); });
    return TokenIndexTree->counter;
}

std::vector<TIndexTypeRec> TIndexHandler::ChosenTypes(int32_t min_show, float max_working_percent, bool process_all,
                                                      bool omit_numbers)
{
    // This refills the token tree, replacing whatever it held. The vector returned has its own
    // copies and outlives the next filter.
    FirstFilter(min_show, max_working_percent, process_all, omit_numbers);
    // The token tree holds copies of the chosen types; walking it does not
    // change them.
    std::vector<TIndexTypeRec> chosen;
    TokenIndexTree->Traverse([&chosen](anything_ptr item) {
        if (item->this_)
            chosen.push_back(*TBaseIndexTree::Rec(item));
    });
    return chosen;
}

// --- look-ups

void TIndexHandler::SetupSortedWords()
{
    TTypeIndexTree &types = *TypeIndexTree;
    // Assigning the new list frees the old one, so record pointers handed out earlier by
    // RecordOfWord end here.
    types.SortedWords = std::make_unique<TIndexTypeList>(this, types.fLCID);
    TIndexTypeList &list = *types.SortedWords;
    types.Traverse([&list](anything_ptr item) {
        if (item->this_)
            list.Add(std::make_unique<TIndexTypeHolder>(*TBaseIndexTree::Rec(item)));
    });
    list.Sort();
    // The flag is cleared last, once the list is both filled and sorted.
    fSortedWordsStale = false;
}

TIndexTypeRec *TIndexHandler::RecordOfWord(QStringView w)
{
    // The list is built on the first look-up and again after the types are re-read, so loading an
    // index does not pay for the sort.
    if (fSortedWordsStale || !TypeIndexTree->SortedWords)
        SetupSortedWords();
    TIndexTypeList &list = *TypeIndexTree->SortedWords;
    const int position = list.Find(w);
    // The pointer leads to the list's copy, not to the tree's record: a change made through it
    // does not reach the tree and is lost at the next rebuild.
    return position >= 0 ? &list.Items(position)->data : nullptr;
}

uint32_t TIndexHandler::WordNumberFromWord(QStringView w)
{
    const TIndexTypeRec *rec = RecordOfWord(w);
    // The stored number may carry a text marker. It is stripped so that callers can compare plain
    // type numbers.
    return rec ? TypeRecWithoutTextMarker(rec->word_type_num) : NoTypeNumber;
}

TIndexTypeRec *TIndexHandler::PointerFromWordType(uint32_t w) const
{
    // Unlike RecordOfWord, this searches the tree itself, so it needs no sorted list and returns
    // the tree's own record.
    return TypeIndexTree->FindNumber(w);
}

const QString *TIndexHandler::WordFromWordType(uint32_t w) const
{
    const TIndexTypeRec *rec = PointerFromWordType(w);
    return rec ? &rec->w : nullptr;
}

std::unique_ptr<TTokenRecAndPlaceList> TIndexHandler::ListOfAllContextsToAWord(QStringView w)
{
    auto list = std::make_unique<TTokenRecAndPlaceList>();
    const TIndexTypeRec *found = RecordOfWord(w);
    // An unknown word gives an empty list, never null, so callers can use the result unchecked.
    if (!found)
        return list;
    const TIndexTypeRec rec = *found;
    // It is all or nothing: if the walk over the positions fails partway, the places gathered so
    // far are thrown away.
    if (!View().Positions(rec, [&list](int32_t index, const TTokensFileRec &token) { list->Add(index, token); }))
        list->Clear();
    return list;
}

void TIndexHandler::AddListOfAllContextsTo(QStringView w, TConcordJumpToList &AList)
{
    const std::unique_ptr<TTokenRecAndPlaceList> places = ListOfAllContextsToAWord(w);
    for (int i = 0; i < places->Count(); ++i) {
        // Tokens number their files from 1 and jumps from 0, so file 1 becomes 0. Entries already
        // in AList stay.
        const TTokensFileRec &token = places->Items(i).data.data;
        AList.Add(TConcordJumpTo{token.file_number - 1, uint32_t(token.file_byte_position)});
    }
}

std::unique_ptr<TConcordJumpToList> TIndexHandler::AllContextsOf(QStringView w)
{
    auto jumps = std::make_unique<TConcordJumpToList>();
    // Runs of spaces and spaces at either end separate nothing.
    const QStringList words = w.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The length limit also protects the fixed array below, which has room for MaxPhraseWords
    // tokens.
    if (words.isEmpty() || words.size() > MaxPhraseWords)
        return jumps;
    TTypeRecArray numbers;
    for (const QString &word : words) {
        numbers.push_back(WordNumberFromWord(word));
        // One word missing from the index means that the phrase cannot occur, so the search ends
        // before any token is read.
        if (numbers.back() == NoTypeNumber)
            return jumps;
    }
    // Only the first word's places are tried. From each, as many tokens as the phrase has words
    // are read in text order and compared by type number.
    const std::unique_ptr<TTokenRecAndPlaceList> places = ListOfAllContextsToAWord(words.first());
    if (keeping_log) {
        QString line = Format(QStringLiteral("%s has %d contexts: "), {words.first(), places->Count()});
        for (int i = 0; i < places->Count(); ++i)
            line += Format(QStringLiteral("%.6x,"), {places->Items(i).data.index_place});
        AddToLogFile(line, false);
    }
    const int32_t n = int32_t(numbers.size());
    std::array<TTokensFileRec, MaxPhraseWords> run;
    for (int i = 0; i < places->Count(); ++i) {
        const TTokenAndPlaceRec &place = places->Items(i).data;
        // A place from which the full run cannot be read is passed over, and the search goes on
        // with the next.
        if (!fTokenFileStream->ReadSeveralTextOrderRecs(place.index_place, n, run))
            continue;
        bool matches = true;
        for (int32_t k = 0; k < n && matches; ++k) {
            // A phrase lies within one text: only its last word may end one.
            const bool endsTextInside = k + 1 < n && (TextFeaturesOf(run[size_t(k)].word_type_number) & tfTextEnd);
            // The marker is stripped before comparing, so a last word that ends its text still
            // matches. In a two-word phrase, a text end on the first token rejects the place,
            // while one on the second does not.
            matches = !endsTextInside && TypeRecWithoutTextMarker(run[size_t(k)].word_type_number) == numbers[size_t(k)];
        }
        if (matches)
            jumps->Add(TConcordJumpTo{place.data.file_number - 1, uint32_t(place.data.file_byte_position)});
    }
    return jumps;
}

void TIndexHandler::AddToItemsToProcess(const QString &t)
{
    ItemsToProcess.append(WinUpperCased(t, DocumentLCID()));
}

void TIndexHandler::AddToItemsToProcess(QByteArrayView t)
{
    // Bytes are decoded first and then take the same path as strings, so both kinds are
    // upper-cased by the document's locale.
    AddToItemsToProcess(DecodedWord(t));
}

int32_t TIndexHandler::AddHeadWordToExtras(QStringView head_word, int32_t /*a_total*/)
{
    // Nothing is stored; the result is the head word's type number, or -1 if the index lacks it.
    const uint32_t n = WordNumberFromWord(head_word);
    return n == NoTypeNumber ? -1 : int32_t(n);
}

int32_t TIndexHandler::AddVariantToExtras(QStringView lemma_variant, int32_t /*head_word_number*/,
                                          int32_t /*afreq*/)
{
    if (fSortedWordsStale || !TypeIndexTree->SortedWords)
        SetupSortedWords();
    // This returns a position in the sorted list, not a type number as AddHeadWordToExtras does.
    // It is negative for an unknown word and holds only until the list is rebuilt.
    return TypeIndexTree->SortedWords->Find(lemma_variant);
}

TStringAndBooleanRec TIndexHandler::TypeRecArrayToString(const TTypeRecArray &nr) const
{
    TStringAndBooleanRec result;
    result.b = true;
    for (size_t i = 0; i < nr.size(); ++i) {
        QString word;
        // The wildcard is tested before the look-up because it stands for no single record. A
        // known word, the wildcard and another known word come out as "word * word".
        if (nr[i] == AnyWordTypeNumber) {
            word = QStringLiteral("*");
        } else {
            const QString *found = WordFromWordType(TypeRecWithoutTextMarker(nr[i]));
            if (!found) {
                // An unknown number ends the work with b false, and s keeps the words joined up to
                // there. An empty array gives true with an empty string.
                result.b = false;
                return result;
            }
            word = *found;
        }
        if (i > 0)
            result.s += QLatin1Char(' ');
        result.s += word;
    }
    return result;
}

bool TIndexHandler::UpdatedMarkupSections(TSectionStartsList &ASectionStartsList)
{
    // The starts come with the text whose words were just indexed; a text
    // without words has no tokens that could lie in its sections.
    const int32_t text = fWordsSinceSections ? fTextOfLastWord : 0;
    // Clearing the flag makes a second call, with no words indexed in between, file its sections
    // under text 0.
    fWordsSinceSections = false;
    for (int i = 0; i < ASectionStartsList.Count(); ++i) {
        fMarkupSectionStarts.Add(ASectionStartsList.Items(i).tag, ASectionStartsList.Items(i).byte_position);
        // One text number is added for each section start, in the same order, to tell which text
        // the start belongs to.
        fMarkupSectionTexts.push_back(text);
    }
    // The caller's list is emptied so that the same starts are not added again with the next text.
    ASectionStartsList.Clear();
    return true;
}

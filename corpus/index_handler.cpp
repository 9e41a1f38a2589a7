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

namespace {

constexpr int32_t MaxInt32 = std::numeric_limits<int32_t>::max();

// A file of the current tool's whose header names the list kind.
bool IsStoredFileOfKind(const QString &name, TListKind kind)
{
    TMVStored_File_rec file{name, ListTypeNotRecognised};
    // Only a regular file is read: a FIFO of that name would never answer.
    if (!QFileInfo(name).isFile() || !IsAMorvelin32BitFile(file) || !IsListKind(file.list, kind))
        return false;
    TCheckSignature check;
    return ReadStoredFileHeader(name, check) && check.tool_signature == CurrentSignature[current_tool_var];
}

void NotifyFailure(const QString &text)
{
    NotifyMessage(TNoticeKind::Error, MVError, text);
}

}  // namespace

// --- trees

TBaseIndexTree::TBaseIndexTree(TIndexHandler *aPai) : fIndexPai(aPai) {}

TBaseIndexTree::~TBaseIndexTree()
{
    Clear();
}

bool TBaseIndexTree::AddRecord(std::unique_ptr<TIndexTypeRec> rec)
{
    TIndexTypeRec *raw = rec.release();
    if (!Add_One(anything{raw, nullptr, nullptr})) {
        delete raw;
        return false;
    }
    return true;
}

void TBaseIndexTree::ReleaseAll()
{
    if (fIndexPai)
        fIndexPai->TypeRecordsReplaced();
    Traverse([](anything_ptr item) { item->this_ = nullptr; });
    Clear();
}

void TBaseIndexTree::Do_Deleting(anything_ptr item)
{
    delete Rec(item);
    item->this_ = nullptr;
}

TTypeIndexTree::TTypeIndexTree(TIndexHandler *aPai) : TBaseIndexTree(aPai)
{
    SetCompareFunction([](void *a, void *b) {
        const uint32_t x = Rec(a)->word_type_num;
        const uint32_t y = Rec(b)->word_type_num;
        return x < y ? -1 : (x > y ? 1 : 0);
    });
}

TTypeIndexTree::~TTypeIndexTree() = default;

TIndexTypeRec *TTypeIndexTree::FindNumber(uint32_t n)
{
    TIndexTypeRec key;
    key.word_type_num = n;
    anything_ptr node = WhereIs(anything{&key, nullptr, nullptr});
    return node ? Rec(node) : nullptr;
}

void TTypeIndexTree::DoInOrderFirstFilter(anything_ptr item)
{
    const TRunContext &run = fIndexPai ? fIndexPai->Run() : ProcessRunContext();
    if (run.panic_mode.load() != StopLevelGoOn || !item->this_)
        return;
    ++fNodesWalked;
    if (counter > 0)
        ProgressReporter->ThisPercent(int32_t(qint64(fNodesWalked) * 100 / counter));
    const TIndexTypeRec *rec = Rec(item);
    if (fOmit_numbers && rec->w.contains(QLatin1Char('#'))) {
        if (fIndexPai)
            fIndexPai->HashNumber = int32_t(TypeRecWithoutTextMarker(rec->word_type_num));
        return;
    }
    if (!fprocess_all && fIndexPai && !fIndexPai->ItemsToProcess.contains(rec->w, Qt::CaseInsensitive))
        return;
    const float percent = fTotal_tokens > 0 ? float(rec->freq) * 100.0f / float(fTotal_tokens) : 0.0f;
    if (rec->freq >= fMin_show && percent <= fMax_working_percent && TokenTree)
        TokenTree->AddRecord(std::make_unique<TIndexTypeRec>(*rec));
}

TTokenIndexTree::TTokenIndexTree(TIndexHandler *aPai) : TBaseIndexTree(aPai)
{
    SetCompareFunction([this](void *a, void *b) {
        return ComparePWidechar(fLCID, Rec(a)->w, Rec(b)->w,
                                fIndexPai ? fIndexPai->SortMode() : ProcessRunContext().my_default_sort);
    });
}

TTokenIndexTree::~TTokenIndexTree() = default;

void TTokenIndexTree::Do_Found_Match(anything_ptr item)
{
    if (!fFilingReadTypes)
        return;
    TIndexTypeRec *read = Rec(current.this_);
    TIndexTypeRec *existing = Rec(item);
    if (existing && existing->freq > 0) {
        fDuplicateRead = true;
        delete read;
        return;
    }
    delete existing;
    item->this_ = read;
    if (fIndexPai)
        fIndexPai->TypeRecordsReplaced();
}

namespace {

// A record to sort by its collation key: the key's first bytes as one number
// (zero-padded, so that a shorter key sorts first as the bytes do) decide
// most comparisons without a look at the key itself.
struct TKeyedRecord {
    std::array<uint64_t, 2> prefix{};
    uint32_t index = 0;
};

std::array<uint64_t, 2> KeyPrefix(std::string_view key)
{
    std::array<uint64_t, 2> prefix{};
    for (size_t i = 0; i < sizeof prefix; ++i) {
        uint64_t &part = prefix[i / sizeof(uint64_t)];
        part = (part << 8) | (i < key.size() ? uint8_t(key[i]) : 0u);
    }
    return prefix;
}

}  // namespace

bool TTokenIndexTree::AddReadTypes(std::vector<std::unique_ptr<TIndexTypeRec>> read)
{
    const uint32_t mode = fIndexPai ? fIndexPai->SortMode() : ProcessRunContext().my_default_sort;
    // Each word's collation key is made once: the sort compares its bytes,
    // and the look-ups of the indexing take it. Without a collator for the
    // language the tree's own comparison sorts.
    std::string keys;
    std::vector<size_t> keyStarts;
    keyStarts.reserve(read.size() + 1);
    bool keyed = read.size() <= std::numeric_limits<uint32_t>::max();
    for (const std::unique_ptr<TIndexTypeRec> &rec : read) {
        if (!keyed)
            break;
        keyStarts.push_back(keys.size());
        keyed = AppendCollationKey(fLCID, mode, rec->w, keys);
    }
    keyStarts.push_back(keys.size());
    auto keyOf = [&](size_t i) { return std::string_view(keys).substr(keyStarts[i], keyStarts[i + 1] - keyStarts[i]); };
    std::vector<TKeyedRecord> sorted(read.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = {keyed ? KeyPrefix(keyOf(i)) : std::array<uint64_t, 2>{}, uint32_t(i)};
    auto order = [&](const TKeyedRecord &a, const TKeyedRecord &b) -> int32_t {
        if (!keyed)
            return fCompareFunct(read[a.index].get(), read[b.index].get());
        if (a.prefix[0] != b.prefix[0])
            return a.prefix[0] < b.prefix[0] ? -1 : 1;
        if (a.prefix[1] != b.prefix[1])
            return a.prefix[1] < b.prefix[1] ? -1 : 1;
        return keyOf(a.index).compare(keyOf(b.index));
    };
    std::sort(sorted.begin(), sorted.end(), [&](const TKeyedRecord &a, const TKeyedRecord &b) { return order(a, b) < 0; });
    for (size_t i = 1; i < sorted.size(); ++i)
        if (order(sorted[i - 1], sorted[i]) == 0)
            return false;
    TTreeArrayOfPointer run;
    run.reserve(sorted.size());
    for (const TKeyedRecord &item : sorted)
        run.push_back(read[item.index].release());
    std::vector<std::unique_ptr<TIndexTypeRec>>().swap(read);
    if (keyed && fIndexPai) {
        std::vector<TTypeKeyAt> known(run.size());
        for (size_t i = 0; i < run.size(); ++i) {
            const size_t k = sorted[i].index;
            known[i] = {keyStarts[k], keyStarts[k + 1] - keyStarts[k], Rec(run[i])};
        }
        std::vector<TKeyedRecord>().swap(sorted);
        std::vector<size_t>().swap(keyStarts);
        return AddKeyedRun(run, known, keys);
    }
    return AddRunOverSeeds(run);
}

bool TTokenIndexTree::AddRunOverSeeds(const TTreeArrayOfPointer &run)
{
    const uint64_t generation = Generation();
    fFilingReadTypes = true;
    fDuplicateRead = false;
    AddSortedRun(run, TRunItems::Distinct);
    fFilingReadTypes = false;
    // The tree's nodes went while the run was being merged: it was left out.
    if (generation != Generation()) {
        for (void *rec : run)
            delete Rec(rec);
        return false;
    }
    return !fDuplicateRead;
}

bool TTokenIndexTree::AddKeyedRun(TTreeArrayOfPointer &run, std::vector<TTypeKeyAt> &known, std::string &keys)
{
    // The seeds leave the tree and join the run by their keys (made after
    // those of the run, in KEYS), a read type of a seed's word in place of
    // the seed: the merge compares no words, and the look-ups of the
    // indexing take every key made here.
    std::vector<TTypeKeyAt> seeds;
    bool seedsOnly = true;
    const uint32_t mode = fIndexPai->SortMode();
    Traverse([&](anything_ptr node) {
        TIndexTypeRec *rec = Rec(node);
        if (!rec || !seedsOnly)
            return;
        const size_t at = keys.size();
        seedsOnly = rec->freq <= 0 && AppendCollationKey(fLCID, mode, rec->w, keys);
        seeds.push_back({at, keys.size() - at, rec});
    });
    if (!seedsOnly)
        return AddRunOverSeeds(run);
    ReleaseAll();
    const std::string_view bytes(keys);
    auto keyOf = [&bytes](const TTypeKeyAt &item) { return bytes.substr(item.at, item.bytes); };
    std::vector<TTypeKeyAt> merged;
    merged.reserve(known.size() + seeds.size());
    size_t nextSeed = 0;
    for (const TTypeKeyAt &item : known) {
        for (; nextSeed < seeds.size(); ++nextSeed) {
            const int order = keyOf(seeds[nextSeed]).compare(keyOf(item));
            if (order > 0)
                break;
            if (order == 0)
                delete seeds[nextSeed].rec;
            else
                merged.push_back(seeds[nextSeed]);
        }
        merged.push_back(item);
    }
    merged.insert(merged.end(), seeds.begin() + std::ptrdiff_t(nextSeed), seeds.end());
    std::vector<TTypeKeyAt>().swap(known);
    run.clear();
    for (const TTypeKeyAt &item : merged)
        run.push_back(item.rec);
    if (!AddRunOverSeeds(run))
        return false;
    fIndexPai->TakeReadKeys(std::move(keys), std::move(merged));
    return true;
}

void TTokenIndexTree::Do_In_Order(anything_ptr item)
{
    TIndexTypeRec *rec = Rec(item);
    if (!rec)
        return;
    item->this_ = nullptr;
    if (fIndexPai)
        fIndexPai->TypeRecordsReplaced();
    if (rec->freq <= 0) {
        if (fIndexPai)
            ++fIndexPai->DudSeeds;
        delete rec;
        return;
    }
    rec->word_type_num = TypeRecWithoutTextMarker(rec->word_type_num);
    if (fMovedTypes)
        fMovedTypes->push_back(rec);
    else if (TypeTree)
        TypeTree->AddRecord(std::unique_ptr<TIndexTypeRec>(rec));
    else
        delete rec;
}

void TTokenIndexTree::Seed_Tree()
{
    for (const char16_t *seed : TreeSeedWords) {
        auto rec = std::make_unique<TIndexTypeRec>();
        rec->freq = SeedFrequency;
        rec->w = QString::fromUtf16(seed);
        AddRecord(std::move(rec));
    }
}

// --- search array

int TIndexTypeList::Find(QStringView S)
{
    int lower = 0;
    int upper = Count() - 1;
    while (lower <= upper) {
        MyYieldProcess();
        const int middle = (lower + upper) >> 1;
        const int32_t order = pertenceA->CompareFunct(S, Items(middle)->data.w);
        if (order == 0)
            return middle;
        if (order > 0)
            lower = middle + 1;
        else
            upper = middle - 1;
    }
    return -1;
}

int TIndexTypeList::CompareWithBase(const TIndexTypeHolder &item)
{
    return pertenceA->CompareFunct(item.data.w, base_IndexTypeRec.w);
}

// --- handler

TIndexHandler::TIndexHandler(TMorvelinholder *aPai, TMVStatsList *AStats, const QString &aFilename,
                             TIndexFileOpeningMode AnIndexMode, const wordlist_settings_rec &aWLSettings)
    : fIndexMode(AnIndexMode), fPai(aPai), fStats(AStats)
{
    if (aPai)
        fTextTagHandler = aPai->TextTagHandler;
    GetTextSettings(fOwnTextSettings);
    fFilename.clear();
    SetIndexFilenames(aFilename);

    GetWordlistIndexSettings(IndexSettings);
    IndexSettings.wordlist_settings = aWLSettings;
    Run().panic_mode = StopLevelGoOn;
    IndexSettings.wordlist_settings.running_words = 0;

    if (!fStats) {
        fOwnStats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, CurrentSignature[current_tool_var]);
        fStats = fOwnStats.get();
    }

    TypeIndexTree = std::make_unique<TTypeIndexTree>(this);
    TokenIndexTree = std::make_unique<TTokenIndexTree>(this);
    TypeIndexTree->TokenTree = TokenIndexTree.get();
    TokenIndexTree->TypeTree = TypeIndexTree.get();
    TypeIndexTree->fLCID = TokenIndexTree->fLCID = DocumentLCID();
    SetUnicode(false);
    IndexSettings.unicode_decided = 0;

    fOk = !aFilename.isEmpty();
}

TIndexHandler::~TIndexHandler()
{
    DiscardWorkingFiles();
    DropNewTypes();
    // The trees dispose their records while both still exist.
    if (TypeIndexTree)
        TypeIndexTree->Clear();
    if (TokenIndexTree)
        TokenIndexTree->Clear();
}

void TIndexHandler::SetIndexFilenames(const QString &aFilename)
{
    const TIndexFilenames names = IndexFilenamesFor(aFilename);
    fFilename_changed = fFilename.isEmpty() || fFilename.toLower() != names.base.toLower();
    fFilename = names.base;
    StatsFilename = names.stats;
    MarkupSectionsFilename = names.markup;
    TypeOrderFilename = names.types;
    TokenOrderFilename = names.tokens;
}

TRunContext &TIndexHandler::Run() const { return fPai ? fPai->Run() : ProcessRunContext(); }

textsett_rec32 &TIndexHandler::DocumentTextSettings()
{
    return fPai ? fPai->TextSettings : fOwnTextSettings;
}

uint32_t TIndexHandler::DocumentLCID()
{
    return uint32_t(DocumentTextSettings().lang_details.LCID);
}

uint32_t TIndexHandler::SortMode() const { return Run().my_default_sort; }

int32_t TIndexHandler::CompareFunct(QStringView a, QStringView b) const
{
    return ComparePWidechar(TokenIndexTree ? TokenIndexTree->fLCID : 1033, a, b, SortMode());
}

QString TIndexHandler::DecodedWord(QByteArrayView w)
{
    return ConvertedToWideString(w, LCIDToCodePage(DocumentLCID()));
}

void TIndexHandler::SetShuffleSeed(uint64_t seed)
{
    fShuffleSeed = seed;
    fShuffleSeedSet = true;
    if (fTypeFileStream)
        fTypeFileStream->SetShuffleSeed(seed);
}

void TIndexHandler::SetUnicode(bool Value)
{
    IndexSettings.unicode_decided = 1;
    IndexSettings.index_is_unicode = Value ? 1 : 0;
    if (fMutualInfoList)
        fMutualInfoList->SetUnicode(Value);
    if (fTypeFileStream)
        fTypeFileStream->SetUnicode(Value);
    if (fTokenFileStream)
        fTokenFileStream->SetUnicode(Value);
    if (TypeIndexTree)
        TypeIndexTree->SetUnicode(Value);
    if (TokenIndexTree)
        TokenIndexTree->SetUnicode(Value);
}

void TIndexHandler::ConvertToUnicode()
{
    // Words are held as UTF-16 already (decoded in the language's code page
    // when they came as 8-bit text), so only the stored form changes.
    if (TokenIndexTree)
        TokenIndexTree->temp_codepage = LCIDToCodePage(DocumentLCID());
    SetUnicode(true);
}

void TIndexHandler::RefuseOnce(const QString &text)
{
    if (fRefusalShown)
        return;
    fRefusalShown = true;
    NotifyFailure(text);
}

// --- opening

bool TIndexHandler::ChoseAgreeingFiles()
{
    const TIndexFilenames names = IndexFilenamesFor(TokenOrderFilename);
    const TIndexSetChoice choice = ChooseIndexSet(names);
    if (!choice.agrees) {
        // One of the two main files missing or faulty keeps its own message.
        if (IsStoredFileOfKind(TypeOrderFilename, TListKind::Index) != IsStoredFileOfKind(TokenOrderFilename, TListKind::Index))
            NotifyMessage(TNoticeKind::Warning, MVError,
                          Format(MVXORYNotFoundOrFaulty, {TypeOrderFilename, TokenOrderFilename}));
        else
            NotifyMessage(TNoticeKind::Warning, MVError,
                          Format(IndexFilesDisagreeText,
                                 {TokenOrderFilename, TypeOrderFilename, StatsFilename, MarkupSectionsFilename}));
        return false;
    }
    if (!FinishIndexSet(names, choice)) {
        NotifyFailure(Format(MVFailedToReadX, {TokenOrderFilename}));
        return false;
    }
    // What a save stopped before its moves left behind is of no use now.
    if (IndexModeWrites(fIndexMode))
        RemoveIndexWorkingFiles(names);
    fSetId = choice.stamps[imTokens].set_id;
    fTokensStamped = choice.stamps[imTokens].present;
    return true;
}

bool TIndexHandler::LoadedTheFiles()
{
    if (!fOk)
        return false;
    if (!ChoseAgreeingFiles()) {
        fOk = false;
        return false;
    }
    const bool typesValid = IsStoredFileOfKind(TypeOrderFilename, TListKind::Index);
    const bool tokensValid = IsStoredFileOfKind(TokenOrderFilename, TListKind::Index);
    if (typesValid != tokensValid) {
        NotifyMessage(TNoticeKind::Warning, MVError, Format(MVXORYNotFoundOrFaulty, {TypeOrderFilename, TokenOrderFilename}));
        fOk = false;
        return false;
    }
    DropNewTypes();
    fKeysUnusable = false;
    TokenIndexTree->Clear();
    TokenIndexTree->Seed_Tree();
    fSortedWordsStale = true;
    if (!typesValid)
        return IndexModeWrites(fIndexMode) && StartNewIndex();
    return OpenExistingIndex();
}

bool TIndexHandler::StartNewIndex()
{
    IndexSettings.running_words_at_open = 0;
    fTypeFileStream = std::make_unique<TTypeFileStream>(this, TypeOrderFilename);
    fTypeFileStream->fGridHeadings.LoadStandardSet(ListTypeOf(TListKind::Index));
    fTokensWorking = IndexWorkingFilename(TokenOrderFilename);
    fTokenFileStream = std::make_unique<TTokenFileStream>(this, fTokensWorking);
    if (fTokensWorking.isEmpty() || !fTokenFileStream->OpenWith(fmCreate) || !fTokenFileStream->WriteNEntries(0)) {
        fOk = false;
        NotifyFailure(Format(MVFailedToSaveX, {TokenOrderFilename}));
        DiscardWorkingFiles();
        return false;
    }
    fTokenFileStream->fTokenEntries = 0;
    fTokenFileStream->SetRecordCount(0);
    fLinkedUpTo = 0;
    overall_index_types = 0;
    fTextsIndexed = 0;
    fTextNumbersRepeat = false;
    TokenIndexTree->fTotal_tokens = 0;
    for (TIndexFileStream *s : {static_cast<TIndexFileStream *>(fTypeFileStream.get()),
                                static_cast<TIndexFileStream *>(fTokenFileStream.get())}) {
        s->SetUnicode(IndexSettings.index_is_unicode != 0);
        s->SetLCID(DocumentLCID());
    }
    if (fShuffleSeedSet)
        fTypeFileStream->SetShuffleSeed(fShuffleSeed);
    return true;
}

bool TIndexHandler::OpenExistingIndex()
{
    if (fIndexMode == imMakeNew)
        fIndexMode = imAddTexts;
    fTypeFileStream = std::make_unique<TTypeFileStream>(this, TypeOrderFilename);
    fTokenFileStream = std::make_unique<TTokenFileStream>(this, TokenOrderFilename);
    if (fShuffleSeedSet)
        fTypeFileStream->SetShuffleSeed(fShuffleSeed);
    // The real files are only read here; a run that writes works on copies.
    if (!fTokenFileStream->OpenWith(fmOpenRead) || !ReadTokensAndSettings()) {
        fOk = false;
        NotifyFailure(Format(MVFailedToReadX, {TokenOrderFilename}));
        return false;
    }
    const int32_t tokens = fTokenFileStream->fTokenEntries;
    fTypeFileStream->SetUnicode(IndexSettings.index_is_unicode != 0);
    fTypeFileStream->SetLCID(TypeIndexTree->fLCID);
    fTypeFileStream->fTokenPlacesBelow = tokens;
    const bool typesRead = fTypeFileStream->OpenWith(fmOpenRead)
                           && fTypeFileStream->ReadAllData(fIndexMode, TypeIndexTree.get(), TokenIndexTree.get())
                           && fTypeFileStream->fTokensCounted == tokens;
    if (!typesRead) {
        fOk = false;
        NotifyFailure(Format(MVFailedToReadX, {TypeOrderFilename}));
        return false;
    }
    TotalTokensInIndex = tokens - IndexSettings.uncounted_tokens;
    overall_index_types = uint32_t(fTypeFileStream->fTypeEntries);
    CountTheTextsAtOpen();
    if (IndexModeWrites(fIndexMode)) {
        // An index saved before the running words stored with it counted its
        // last text's words holds fewer than its types' latest places: the
        // next run's words go on from those places, so that a word met again
        // in the first added text counts that text.
        TokenIndexTree->Traverse([this](anything_ptr item) {
            if (item->this_)
                IndexSettings.running_words_at_open = std::max(IndexSettings.running_words_at_open,
                                                               TBaseIndexTree::Rec(item)->last_running_word_count);
        });
        IndexSettings.wordlist_settings.running_words =
            std::max(IndexSettings.wordlist_settings.running_words, IndexSettings.running_words_at_open);
    }
    if (IndexModeWrites(fIndexMode) && !StartTokenWorkingCopy()) {
        fOk = false;
        NotifyFailure(Format(MVFailedToReadX, {TokenOrderFilename}));
        return false;
    }
    fSortedWordsStale = true;
    return true;
}

void TIndexHandler::CountTheTextsAtOpen()
{
    // Each text read has its statistics row, numbered as the text was; the
    // last token carries the number of the last text with words.
    const int32_t rows = fStats ? fStats->Count() : 0;
    int32_t lastNumber = 0;
    if (const int32_t tokens = fTokenFileStream->fTokenEntries; tokens > 0) {
        try {
            lastNumber = IndexTokenRecFromN(tokens - 1).file_number;
        } catch (const EIndexSeekError &) {
            lastNumber = 0;
        }
    }
    fTextsIndexed = std::max(rows, lastNumber);
    // An added run that numbered its texts from 1 again gave its rows and
    // tokens the numbers of the first ones: the last token names a text
    // before the last row, and the rows' numbers start again where it began.
    fTextNumbersRepeat = false;
    for (int32_t i = 1; i < rows && lastNumber < rows && !fTextNumbersRepeat; ++i)
        fTextNumbersRepeat =
            fStats->StatsEntry(i)->DataFormatted().text_number <= fStats->StatsEntry(i - 1)->DataFormatted().text_number;
    if (fTextNumbersRepeat)
        NotifyMessage(TNoticeKind::Warning, MVError, Format(IndexTextNumbersRepeatText, {fFilename}));
}

bool TIndexHandler::ReadTokensAndSettings()
{
    TTokenFileStream &tokens = *fTokenFileStream;
    const int32_t n = tokens.ReadNEntries();
    const qint64 blockStart = IndexBodyStart + qint64(n) * TTokensFileRec::Size;
    if (n < 0 || !tokens.seek(blockStart))
        return false;
    TBinaryReader r(tokens);
    wordlist_index_settings_rec block = IndexSettings;
    if (!block.LoadFrom(r))
        return false;
    // A negative first field marks the current layout: it holds -(value+1).
    int32_t atOpen = block.running_words_at_open;
    int32_t layout = 0;
    if (atOpen < 0) {
        atOpen = -(atOpen + 1);
        layout = tokens.CheckSaveWidth() < 0 ? 7 : 5;
    }
    RunningWordsAtOpenRead = atOpen;
    TextSettingsLayoutRead = layout;
    textsett_rec32 textSettings;
    if (!tokens.seek(blockStart + 4) || !ReadInTextSettings(tokens, layout, textSettings))
        return false;
    if (WideText(textSettings.lang_details.language_name).isEmpty())
        GetTextSettings(textSettings);
    block.text_settings = textSettings;
    DocumentTextSettings() = textSettings;
    if (block.uncounted_tokens < 0 || block.uncounted_tokens > n)
        return false;
    IndexSettings = block;
    IndexSettings.running_words_at_open = atOpen;

    least_frequent_entry_showing = MaxInt32;
    wordlist_index_settings_rec store;
    GetWordlistIndexSettings(store);
    if (IndexSettings.min_type_frequency == 0)
        IndexSettings.min_type_frequency = store.min_type_frequency;
    IndexSettings.cluster_settings.min_frequency = store.cluster_settings.min_frequency;
    TypeIndexTree->fLCID = TokenIndexTree->fLCID = uint32_t(textSettings.lang_details.LCID);
    tokens.SetLCID(TypeIndexTree->fLCID);
    if (IndexSettings.index_is_unicode)
        SetUnicode(true);
    IndexSettings.running_words_at_open = IndexSettings.wordlist_settings.running_words;
    return LoadStatsFiles(blockStart + wordlist_index_settings_rec::Size);
}

bool TIndexHandler::LoadStatsFiles(qint64 statsPosition)
{
    if (!fStats) {
        fOwnStats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, CurrentSignature[current_tool_var]);
        fStats = fOwnStats.get();
    }
    if (QFileInfo(StatsFilename).isFile()) {
        if (!fStats->ReadFromFile(StatsFilename))
            return false;
        if (QFileInfo(MarkupSectionsFilename).isFile()) {
            QFile markup(MarkupSectionsFilename);
            TSectionStartsList read;
            std::vector<int32_t> texts;
            if (!markup.open(QIODevice::ReadOnly) || !ReadSectionStartsFromStream(markup, read, &texts))
                return false;
            for (int i = 0; i < read.Count(); ++i)
                fMarkupSectionStarts.Add(read.Items(i).tag, read.Items(i).byte_position);
            fMarkupSectionTexts.insert(fMarkupSectionTexts.end(), texts.begin(), texts.end());
        }
        return true;
    }
    // Older indexes keep their statistics after the settings block; an index
    // with nothing there simply has no statistics yet.
    const qint64 tokensEnd = fTokenFileStream->size() - (fTokensStamped ? TIndexSetStamp::Size : 0);
    if (tokensEnd <= statsPosition)
        return true;
    if (!fTokenFileStream->seek(statsPosition) || !fStats->ReadFromStream(*fTokenFileStream))
        return false;
    stats_total_running_words = fStats->Overall_stats.running_words;
    return true;
}

bool TIndexHandler::StartTokenWorkingCopy()
{
    const QString source = TokenOrderFilename;
    const int32_t records = fTokenFileStream->fTokenEntries;
    const QString working = IndexWorkingFilename(source);
    if (working.isEmpty())
        return false;
    bool copied = false;
    {
        QFile in(source);
        QFile out(working);
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) {
            copied = true;
            qint64 left = IndexBodyStart + qint64(records) * TTokensFileRec::Size;
            while (copied && left > 0) {
                const QByteArray chunk = in.read(std::min<qint64>(left, 1 << 20));
                copied = !chunk.isEmpty() && out.write(chunk) == chunk.size();
                left -= chunk.size();
            }
            copied = copied && out.flush();
        }
    }
    const bool unicode = fTokenFileStream->Unicode();
    if (!copied || !fTokenFileStream->ReopenOn(working, fmOpenReadWrite)) {
        QFile::remove(working);
        return false;
    }
    fTokensWorking = working;
    fTokenFileStream->SetUnicode(unicode);
    fTokenFileStream->fTokenEntries = records;
    fTokenFileStream->SetRecordCount(records);
    fLinkedUpTo = records;
    fCrossLinks.clear();
    return true;
}

void TIndexHandler::DiscardWorkingFiles()
{
    if (fTokenFileStream && !fTokensWorking.isEmpty() && fTokenFileStream->fileName() == fTokensWorking)
        fTokenFileStream->close();
    if (fTypeFileStream && !fTypesWorking.isEmpty() && fTypeFileStream->fileName() == fTypesWorking)
        fTypeFileStream->close();
    for (QString *name : {&fTokensWorking, &fTypesWorking}) {
        if (!name->isEmpty())
            QFile::remove(*name);
        name->clear();
    }
}

// --- indexing

bool TIndexHandler::HandleAWord(int32_t &valid_type_token_ratio_types, QByteArrayView w, QByteArrayView tag,
                                int32_t w_len, int32_t defined_tag_chars, int32_t file_number, int64_t byte_position,
                                int32_t overall_running_word_count, int32_t text_running_word_count,
                                uint8_t Textfeature)
{
    const QString wide = DecodedWord(w);
    const QString wideTag = DecodedWord(tag);
    return HandleAWord(valid_type_token_ratio_types, QStringView(wide), QStringView(wideTag), w_len,
                       defined_tag_chars, file_number, byte_position, overall_running_word_count,
                       text_running_word_count, Textfeature);
}

bool TIndexHandler::HandleAWord(int32_t &valid_type_token_ratio_types, QStringView w, QStringView /*tag*/,
                                int32_t /*w_len*/, int32_t /*defined_tag_chars*/, int32_t file_number,
                                int64_t byte_position, int32_t overall_running_word_count,
                                int32_t /*text_running_word_count*/, uint8_t Textfeature)
{
    if (!fOk || !fTokenFileStream || fRunFailed || fTypesMoved || !IndexModeWrites(fIndexMode) || w.isEmpty())
        return false;
    if (byte_position < 0 || byte_position > MaxInt32) {
        RefuseOnce(QStringLiteral("A word lies beyond byte 2147483647 of its text; the index cannot hold its place."));
        return false;
    }
    TTokenIndexTree &tree = *TokenIndexTree;
    if (tree.fTotal_tokens == MaxInt32) {
        RefuseOnce(QStringLiteral("The index cannot hold more than 2147483647 tokens."));
        return false;
    }
    fYield.Step();
    fTextOfLastWord = file_number;
    fWordsSinceSections = true;
    TTokensFileRec token;
    token.file_number = file_number;
    token.file_byte_position = int32_t(byte_position);

    // Running-word numbers of earlier runs and of this one are compared on
    // one scale: this run's numbers follow the words already indexed.
    const int64_t atOpen = IndexSettings.running_words_at_open;
    const int32_t overall = int32_t(std::min<int64_t>(overall_running_word_count + atOpen, MaxInt32));
    const int64_t fileStart = run_ws_atFileStart + atOpen;
    const uint32_t feature = uint32_t(Textfeature & (tfPunctuationFollows | tfSentenceEnd | tfParaHeadSectionEnd))
                             << TextFeatureShift;
    const int32_t place = tree.fTotal_tokens;

    std::unique_ptr<TIndexTypeRec> search;
    bool keyedNew = false;
    TIndexTypeRec *const known = KnownTypeRec(w, search, keyedNew);
    TIndexTypeRec *rec = known;
    if (!rec || rec->freq <= 0) {
        if (overall_index_types > LastTypeNumber) {
            RefuseOnce(QStringLiteral("The index cannot hold more than 268435455 word types."));
            return false;
        }
        if (!rec)
            rec = search.get();
        ++valid_type_token_ratio_types;
        rec->n_texts = 1;
        rec->freq = 1;
        rec->word_type_num = feature | overall_index_types;
        rec->last_running_word_count = overall;
        rec->first_token_place = rec->last_token_place = place;
        ++overall_index_types;
        ++this_files_index_entries;
        token.word_type_number = rec->word_type_num;
        if (!known && keyedNew) {
            AddKeyedType(w, search.release());
        } else if (!known) {
            tree.Add_One_To_Nearest(anything{search.release(), nullptr, nullptr});
            CacheNewType(w, rec);
        }
    } else {
        ++rec->freq;
        if (rec->last_running_word_count <= fileStart) {
            ++this_files_index_entries;
            ++rec->n_texts;
        }
        rec->last_running_word_count = overall;
        // The links among this run's tokens are written by the save's
        // backward pass; a link out of an older token is kept for it.
        if (rec->last_token_place < fLinkedUpTo)
            fCrossLinks.emplace_back(rec->last_token_place, place);
        rec->last_token_place = place;
        token.word_type_number = TypeRecWithoutTextMarker(rec->word_type_num) | feature;
    }
    fSortedWordsStale = true;
    if (!fTokenFileStream->WriteAtEnd(token)) {
        fRunFailed = true;
        return false;
    }
    ++tree.fTotal_tokens;
    return true;
}

namespace {

// A record's address as a cached node's numbers keep it.
static_assert(sizeof(TTreeNodeCache::TPayload) >= sizeof(TIndexTypeRec *));
TIndexTypeRec *RecordKept(const TTreeNodeCache::TPayload &numbers)
{
    TIndexTypeRec *rec = nullptr;
    std::memcpy(&rec, numbers.data(), sizeof rec);
    return rec;
}
void KeepRecord(TTreeNodeCache::TPayload &numbers, TIndexTypeRec *rec)
{
    std::memcpy(numbers.data(), &rec, sizeof rec);
}

// A key's numbers keep the record and then its node.
static_assert(sizeof(TTreeNodeCache::TPayload) >= sizeof(TIndexTypeRec *) + sizeof(anything_ptr));
anything_ptr NodeKept(const TTreeNodeCache::TPayload &numbers)
{
    anything_ptr node = nullptr;
    std::memcpy(&node, reinterpret_cast<const char *>(numbers.data()) + sizeof(TIndexTypeRec *), sizeof node);
    return node;
}
void KeepRecordAndNode(TTreeNodeCache::TPayload &numbers, TIndexTypeRec *rec, anything_ptr node)
{
    KeepRecord(numbers, rec);
    std::memcpy(reinterpret_cast<char *>(numbers.data()) + sizeof rec, &node, sizeof node);
}

}  // namespace

TIndexTypeRec *TIndexHandler::KnownTypeRec(QStringView w, std::unique_ptr<TIndexTypeRec> &search, bool &keyedNew)
{
    // The tree compares by collation, under which texts of other code units
    // can be equal; a text met again with the very same code units finds the
    // node the tree gave it the first time, as the tree only grows while
    // words are indexed.
    TTokenIndexTree &tree = *TokenIndexTree;
    if (fTypeCacheLCID != tree.fLCID || fTypeCacheSortMode != SortMode()) {
        fTypeCache.Clear();
        fTypeCacheLCID = tree.fLCID;
        fTypeCacheSortMode = SortMode();
    }
    const TTreeNodeCache::TKey key = {{w.data(), size_t(w.size()) * sizeof(QChar)}};
    if (const TTreeNodeCache::TPayload *numbers = fTypeCache.FindPayload(tree, key))
        return RecordKept(*numbers);
    if (KeysReady()) {
        fKey.clear();
        if (AppendCollationKey(tree.fLCID, SortMode(), w, fKey)) {
            const TTreeNodeCache::TKey byKey = {{fKey.data(), fKey.size()}};
            if (const TTreeNodeCache::TPayload *numbers = fKeyTable.FindPayload(tree, byKey)) {
                TIndexTypeRec *rec = RecordKept(*numbers);
                if (TTreeNodeCache::TPayload *units = fTypeCache.PayloadAt(tree, fTypeCache.Insert(tree, key, NodeKept(*numbers))))
                    KeepRecord(*units, rec);
                return rec;
            }
            if (const TTypeKeyAt *read = ReadKeyOf(fKey)) {
                if (TTreeNodeCache::TPayload *units = fTypeCache.PayloadAt(tree, fTypeCache.Insert(tree, key, read->node)))
                    KeepRecord(*units, read->rec);
                return read->rec;
            }
            search = std::make_unique<TIndexTypeRec>();
            search->w = w.toString();
            keyedNew = true;
            return nullptr;
        }
        NewTypesIntoTree();
    }
    search = std::make_unique<TIndexTypeRec>();
    search->w = w.toString();
    anything_ptr node = tree.WhereIs(anything{search.get(), nullptr, nullptr});
    if (!node)
        return nullptr;
    TIndexTypeRec *rec = TBaseIndexTree::Rec(node);
    if (rec != nullptr)
        if (TTreeNodeCache::TPayload *numbers = fTypeCache.PayloadAt(tree, fTypeCache.Insert(tree, key, node)))
            KeepRecord(*numbers, rec);
    return rec;
}

void TIndexHandler::TakeReadKeys(std::string keys, std::vector<TTypeKeyAt> known)
{
    TTokenIndexTree &tree = *TokenIndexTree;
    size_t next = 0;
    bool inOrder = true;
    const bool modified = tree.fModified;
    tree.Traverse([&](anything_ptr node) {
        TIndexTypeRec *rec = TBaseIndexTree::Rec(node);
        if (!rec || !inOrder)
            return;
        inOrder = next < known.size() && known[next].rec == rec;
        if (inOrder)
            known[next++].node = node;
    });
    tree.fModified = modified;
    // Otherwise the first word indexed builds the table over the tree.
    if (!inOrder || next != known.size() || fKeysUnusable)
        return;
    fKeyTable.Clear();
    fReadKeys = std::move(known);
    fReadKeyBytes = std::move(keys);
    fKeyTableReady = true;
    fKeyTableGeneration = tree.Generation();
    fKeyTableLCID = tree.fLCID;
    fKeyTableSortMode = SortMode();
}

const TTypeKeyAt *TIndexHandler::ReadKeyOf(std::string_view key) const
{
    const std::string_view bytes(fReadKeyBytes);
    auto keyOf = [&bytes](const TTypeKeyAt &read) { return bytes.substr(read.at, read.bytes); };
    const auto found = std::lower_bound(fReadKeys.begin(), fReadKeys.end(), key,
                                        [&](const TTypeKeyAt &read, std::string_view k) { return keyOf(read) < k; });
    return found != fReadKeys.end() && keyOf(*found) == key ? &*found : nullptr;
}

bool TIndexHandler::AddKey(QStringView w, anything_ptr node, TIndexTypeRec *rec)
{
    TTokenIndexTree &tree = *TokenIndexTree;
    fKey.clear();
    if (!AppendCollationKey(tree.fLCID, SortMode(), w, fKey))
        return false;
    const TTreeNodeCache::TKey key = {{fKey.data(), fKey.size()}};
    // Of two records the collation holds equal the first keeps the key.
    if (fKeyTable.FindPayload(tree, key))
        return true;
    TTreeNodeCache::TPayload *numbers = fKeyTable.PayloadAt(tree, fKeyTable.Insert(tree, key, node));
    if (!numbers)
        return false;
    KeepRecordAndNode(*numbers, rec, node);
    return true;
}

bool TIndexHandler::KeysReady()
{
    TTokenIndexTree &tree = *TokenIndexTree;
    if (fKeysUnusable)
        return false;
    if (fKeyTableReady && fKeyTableGeneration == tree.Generation() && fKeyTableLCID == tree.fLCID
        && fKeyTableSortMode == SortMode())
        return true;
    fKeyTable.Clear();
    DropReadKeys();
    bool keyed = true;
    const bool modified = tree.fModified;
    tree.Traverse([&](anything_ptr node) {
        if (TIndexTypeRec *rec = TBaseIndexTree::Rec(node))
            keyed = keyed && AddKey(rec->w, node, rec);
    });
    tree.fModified = modified;
    fNewTypes.ForEach([&](anything &node) {
        keyed = keyed && AddKey(TBaseIndexTree::Rec(&node)->w, &node, TBaseIndexTree::Rec(&node));
    });
    if (!keyed) {
        NewTypesIntoTree();
        return false;
    }
    fKeyTableReady = true;
    fKeyTableGeneration = tree.Generation();
    fKeyTableLCID = tree.fLCID;
    fKeyTableSortMode = SortMode();
    return true;
}

void TIndexHandler::AddKeyedType(QStringView w, TIndexTypeRec *rec)
{
    TTokenIndexTree &tree = *TokenIndexTree;
    const anything_ptr node = fNewTypes.Add(rec);
    const TTreeNodeCache::TKey key = {{fKey.data(), fKey.size()}};
    TTreeNodeCache::TPayload *numbers = fKeyTable.PayloadAt(tree, fKeyTable.Insert(tree, key, node));
    if (!numbers) {
        // The table takes no more: this type and every later one go down
        // the tree.
        fNewTypes.DropLast();
        NewTypesIntoTree();
        tree.Add_One(anything{rec, nullptr, nullptr});
        CacheNewType(w, rec);
        return;
    }
    // Its units are cached when it is met again: a type met once (most of
    // the types of a large corpus) costs no entry there.
    KeepRecordAndNode(*numbers, rec, node);
}

void TIndexHandler::NewTypesIntoTree()
{
    fKeysUnusable = true;
    fKeyTable.Clear();
    fKeyTableReady = false;
    DropReadKeys();
    // The type cache refers to the new types' nodes, which go.
    fTypeCache.Clear();
    std::vector<TIndexTypeRec *> records;
    records.reserve(fNewTypes.Count());
    fNewTypes.ForEach([&records](const anything &node) { records.push_back(TBaseIndexTree::Rec(node.this_)); });
    fNewTypes.Clear();
    TTokenIndexTree &tree = *TokenIndexTree;
    // In the order they were met, as they would have been filed; one the
    // tree holds equal (which its key said it did not) stays apart.
    for (TIndexTypeRec *rec : records)
        if (!tree.Add_One(anything{rec, nullptr, nullptr}))
            fNewTypes.Add(rec);
}

void TIndexHandler::DropNewTypes()
{
    fNewTypes.ForEach([](const anything &node) { delete TBaseIndexTree::Rec(node.this_); });
    fNewTypes.Clear();
    fKeyTable.Clear();
    fKeyTableReady = false;
    DropReadKeys();
}

void TIndexHandler::CacheNewType(QStringView w, TIndexTypeRec *rec)
{
    // The new node hangs below the node the look-up stopped at (or is the
    // root): the word met again is found by its units, not down the tree.
    TTokenIndexTree &tree = *TokenIndexTree;
    const anything_ptr near = tree.nearest_find;
    anything_ptr node = nullptr;
    for (anything_ptr candidate : {near ? near->left : nullptr, near ? near->right : nullptr, tree.froot})
        if (candidate && candidate->this_ == rec)
            node = candidate;
    if (!node)
        return;
    const TTreeNodeCache::TKey key = {{w.data(), size_t(w.size()) * sizeof(QChar)}};
    if (TTreeNodeCache::TPayload *numbers = fTypeCache.PayloadAt(tree, fTypeCache.Insert(tree, key, node)))
        KeepRecord(*numbers, rec);
}

bool TIndexHandler::MakeLastEntryEOT()
{
    if (!fOk || !fTokenFileStream || fTokensWorking.isEmpty())
        return false;
    if (!fTokenFileStream->MakeLastEntryEOT()) {
        fRunFailed = true;
        return false;
    }
    ++fTextsIndexed;
    return true;
}

void TIndexHandler::SetRunningWordsAtFileStart(int32_t n)
{
    MyYieldProcess();
    this_files_index_entries = 0;
    run_ws_atFileStart = n;
    IndexSettings.wordlist_settings.running_words =
        int32_t(std::min<int64_t>(int64_t(n) + IndexSettings.running_words_at_open, MaxInt32));
}

int32_t TIndexHandler::CurrentTokenIndexSize() const
{
    return fTokenFileStream ? fTokenFileStream->RecordCount() : 0;
}

TTokensFileRec TIndexHandler::IndexTokenRecFromN(int32_t where_in_index)
{
    if (!fTokenFileStream)
        throw EIndexSeekError();
    TTokensFileRec rec;
    fTokenFileStream->ReadTokenRecAt(where_in_index, rec);
    return rec;
}

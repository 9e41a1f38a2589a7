/*
 * Gives a list of key words its cell values, sort orders and stored form. Each entry holds one
 * record, and the list reads that record for the grid, the lemma text and the comparisons. Sorting
 * works through shared state: SetSortSystem notes a kind for a level and installs its compare
 * routine, SetBase fills SortBase from one entry, and the compare methods set other entries
 * against such a key. The stored form is one sort-kind byte, then what the base list writes, then
 * the statistics, and reading must keep that order. Entries ask their owning list for its code
 * page and version number, which decide how their bytes are read.
 */
#include "corpus/keyword_list.h"

#include "core/mv_stats_list.h"
#include "core/work_derived.h"
#include "corpus/kw_list_support.h"
#include "outside/base_headingsu.h"
#include "outside/binary_stream.h"
#include "outside/code_pages.h"
#include "outside/generalruntime_const.h"
#include "outside/maths_routines.h"
#include "outside/my_string_functions.h"
#include "outside/myfilestreamu.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"

#include <bit>
#include <cmath>

namespace {

using kwlists::DefaultCodepage;
using kwlists::DocumentCodepage;
using kwlists::DocumentLCID;

}  // namespace

QString KeyWordSortName(uint8_t kind)
{
    // A kind without a case gives an empty name. A new kind needs a case here, one in installSort
    // and, if it compares a value of its own, one in SetBase.
    switch (kind) {
    case kw_alphabetical: return QString(_MVAlphabetical);
    case kw_case_sensitive: return QString(_MVCaseSensitive);
    case kw_reverse_alphabetical: return QString(_MVReverseAlphabetical);
    case kw_word_length: return QString(_MVWordLength);
    case kw_frequency_in_current_text: return QString(_MVFrequencyInCurrentText);
    case kw_frequency_in_reference_corpus: return QString(_MVFrequencyInReferenceCorpus);
    case kw_keyness: return QString(_MVKeyness);
    case kw_positive_keyness: return QString(_MVPositiveKeyness);
    case kw_prefix: return QString(_MVPrefix);
    case kw_suffix: return QString(_MVSuffix);
    case kw_texts: return QString(_MVTexts);
    case kw_category: return QString(_MVCategory);
    case kw_lemmas: return QString(_MVLemmas);
    case kw_customsort: return QString(_MVCustomSort);
    default: return QString();
    }
}

// ---------------------------------------------------------------------------
// TKeyWordEntry

TKeyWordEntry::TKeyWordEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

TKeyWordEntry::TKeyWordEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TKeyword_entry_rec &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
}

// The cast is unchecked, so an entry's parent has to be a TKeyWordList or null. Null passes
// through, and the stream methods allow for it.
TKeyWordList *TKeyWordEntry::list() const { return static_cast<TKeyWordList *>(Parent); }

void TKeyWordEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    // Assigning a fresh record resets the counts, the key-ness and the three texts in one step.
    data = TKeyword_entry_rec();
}

void TKeyWordEntry::ConvertToUnicode(uint32_t)
{
    // The texts are held as UTF-16 in either mode; only the stored form
    // depends on the list's mode.
}

float TKeyWordEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum)
{
    // The value is that of the list's row RowNum, whichever entry is asked; the list takes the
    // column first and the row second. An entry without a parent answers 0.
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

QString TKeyWordEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode)
{
    // The text comes from this entry's own record, and RowNum matters only to the base class.
    // Columns past kwcol_set, and earlier ones without a case such as key-ness, are left to the
    // base class.
    if (ColNum <= kwcol_set) {
        switch (ColNum & 0x7F) {
        case kwcol_word: return data.kw_word;
        case kwcol_freq: return QString::number(data.kw_freq);
        case kwcol_texts: return QString::number(data.kw_texts);
        case kwcol_rc_freq: return QString::number(data.kw_rc_freq);
        case kwcol_set: return GetCategory(kwcol_set).text;
        default: break;
        }
    }
    return TMVBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
}

void TKeyWordEntry::SetAWordAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    // Word, frequency and set can be changed here; a value given for another column is dropped.
    switch (ColNum) {
    case kwcol_word: data.kw_word = Value; break;
    case kwcol_freq: {
        bool ok = false;
        // Text that is not a whole number leaves the frequency as it was: " 12 " sets 12, while
        // "12.5" or an empty text changes nothing.
        const int32_t v = Value.trimmed().toInt(&ok);
        if (ok)
            data.kw_freq = v;
        break;
    }
    case kwcol_set: SetCategoryString(Value, kwcol_set); break;
    default: break;
    }
}

QString TKeyWordEntry::GetAPrefixAsString(int32_t, int32_t ColNum, bool)
{
    // Affixes belong to the word column, so other columns get an empty text.
    return ColNum == kwcol_word ? data.kw_prefix : QString();
}

void TKeyWordEntry::SetAPrefixAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    if (ColNum == kwcol_word)
        data.kw_prefix = Value;
}

QString TKeyWordEntry::GetASuffixAsWideString(int32_t, int32_t ColNum, bool)
{
    return ColNum == kwcol_word ? data.kw_suffix : QString();
}

void TKeyWordEntry::SetASuffixAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    if (ColNum == kwcol_word)
        data.kw_suffix = Value;
}

namespace {

// The code page an 8-bit key-word list holds its words in: that of the
// list's own language, which its document's file records with it, so that
// the words read back as they were made whatever the language in force
// when they are read.
uint32_t StoredCodePage(const TKeyWordList *owner)
{
    // An entry without a list, or one whose list yields no positive code page, falls back to
    // DefaultCodepage. Saving and reading both get their page here, which keeps the two in step
    // for the same list language.
    const int32_t cp = owner ? owner->CodepageFromLCID() : 0;
    return cp > 0 ? uint32_t(cp) : DefaultCodepage;
}

bool WriteKeyWordText(TBinaryWriter &w, const QString &text, bool wide, uint32_t codePage)
{
    // The wide form ignores the code page. The narrow form is converted through it, so the text
    // has to be read back in the same mode and with the same page.
    if (wide)
        return WriteUnknownLengthPointer(w, text, true);
    return WriteUnknownLengthPointer(w, WideCharToMultiByte(codePage, 0, text));
}

bool ReadKeyWordText(TBinaryReader &r, bool wide, uint32_t codePage, QString &text)
{
    if (wide)
        return ReadUnknownLengthPointer(r, true, text);
    QByteArray bytes;
    // In 8-bit mode a failed read returns before text is assigned, so the caller's string keeps
    // its former content.
    if (!ReadUnknownLengthPointer(r, bytes))
        return false;
    text = MultiByteToWideChar(codePage, 0, bytes);
    return true;
}

}  // namespace

bool TKeyWordEntry::SaveToStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        TBinaryWriter w(Stream);
        const uint32_t cp = StoredCodePage(list());
        // The order is record, prefix, suffix, word, and ReadFromStream takes them in the same
        // order. The chain stops at the first part that fails, so a false result can leave part of
        // an entry in the stream.
        return data.SaveTo(w, TKeyword_entry_rec::StoredBytes) && WriteKeyWordText(w, data.kw_prefix, use_Unicode, cp) &&
               WriteKeyWordText(w, data.kw_suffix, use_Unicode, cp) && WriteKeyWordText(w, data.kw_word, use_Unicode, cp);
    } catch (const std::exception &) {
        return false;
    }
}

bool TKeyWordEntry::ReadFromStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        // Starting from a fresh record keeps the entry's earlier content from surviving a read
        // that stops early.
        data = TKeyword_entry_rec();
        TKeyWordList *owner = list();
        TBinaryReader r(Stream);
        const uint32_t cp = StoredCodePage(owner);
        // The list's version must be known before its entries are read, because it settles both
        // the size of the record and whether affixes follow. Below KeyWordFullEntryVersion just
        // the word follows the record; an entry without a list is read in the full form.
        const bool full = !owner || owner->GetVersionNumber() >= KeyWordFullEntryVersion;
        if (!data.LoadFrom(r, full ? TKeyword_entry_rec::StoredBytes : KeyWordOldEntryBytes))
            return false;
        data.kw_word.clear();
        data.kw_prefix.clear();
        data.kw_suffix.clear();
        if (full) {
            if (!ReadKeyWordText(r, use_Unicode, cp, data.kw_prefix) ||
                !ReadKeyWordText(r, use_Unicode, cp, data.kw_suffix))
                return false;
            // The first entry with an affix switches the list's flag on, and later entries without
            // one do not switch it off.
            if (owner && !owner->StoredListInfo.data.has_affixes &&
                (!data.kw_prefix.isEmpty() || !data.kw_suffix.isEmpty()))
                owner->StoredListInfo.data.has_affixes = 1;
        }
        // Keeps a running maximum while entries arrive: starting from 0, frequencies 5, 12 and 7
        // leave it at 5, 12 and 12.
        if (owner && owner->highest_frequency < data.kw_freq)
            owner->highest_frequency = data.kw_freq;
        return ReadKeyWordText(r, use_Unicode, cp, data.kw_word);
    } catch (const std::exception &) {
        return false;
    }
}

// The leading :: reaches the free function; the plain name would find this method instead.
int32_t TKeyWordEntry::MyWordLength(bool) { return ::MyWordLength(data.kw_word); }

// ---------------------------------------------------------------------------
// TKeyWordList

TKeyWordList::TKeyWordList(TMVBaseListObjectClass TheEntriesClass, TMorvelinholder *patrao, int32_t signature,
                           list_type)
    : TMVBaseList(TheEntriesClass, signature, false, DocumentCodepage(patrao), DocumentLCID(patrao),
                  ListTypeOf(TListKind::KeyWords), KeyWordGridKind),
      fpatrao(patrao), fStats(std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, signature))
{
    // Hands the base list a callback to this list's own figures. It captures this, so it must not
    // be called once the list is gone.
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TKeyWordList::CompareWords);
    FindWordPosFunct = static_cast<TFindWordPosMethod>(&TKeyWordList::CompareBoundedWordWithBase);
    SetOwnWordFinds(FindWordPosFunct, CompareWordsFunct);
    EnsureAlphabeticalAscendingSort();
    // Copied after the sort has been set up, so that the remembered settings match those in force.
    LastSortSettings = SortSettings;
}

TKeyWordList::~TKeyWordList() = default;

void TKeyWordList::CheckCustomSortLevels()
{
    TMVBaseList::CheckCustomSortLevels();
    if (CustomSortStringList.isEmpty())
        return;
    // Once there is a custom sort list, it takes the place of alphabetical order at each level
    // that used it. installSort is called directly because SetSortSystem for level 0 would also
    // empty the routines of levels 1 and 2, and those not alphabetical would not be put back.
    for (uint8_t level = 0; level < 3; ++level)
        if (fcurrentsort[level] == kw_alphabetical)
            installSort(level, kw_customsort);
}

TWordFreqAndSourceRec TKeyWordList::GetNextCloudDatum()
{
    // Key-ness is rounded to the nearest whole number with its sign kept: 24.6 gives 25 and -24.6
    // gives -25.
    return NextCloudDatum([this](int32_t row, TWordFreqAndSourceRec &datum) {
        const TKeyword_entry_rec &rec = KeyWordEntry(row)->data;
        datum.word = rec.kw_word;
        // The cloud sizes key words by their key-ness.
        datum.freq = int32_t(std::lround(rec.kw_keyness));
        return true;
    });
}

TKeyword_entry_rec TKeyWordList::KeywordData(int32_t ARow)
{
    TKeyword_entry_rec rec = KeyWordEntry(ARow)->data;
    // A side effect that DrawgridDataRec relies on: is_negative tells the sign of the key-ness in
    // the row read last. The row is not checked here, so callers must pass one that exists.
    is_negative = rec.kw_keyness < 0;
    return rec;
}

void TKeyWordList::SetAllTexts(int32_t n)
{
    // ReadFromStream uses this with 1 for an older list whose statistics hold a single entry.
    for (int32_t i = 0; i < Count(); ++i)
        KeyWordEntry(i)->data.kw_texts = n;
}

QStringList TKeyWordList::KWSAsStringList() const
{
    QStringList words;
    for (int32_t i = 0; i < Count(); ++i)
        words << KeyWordEntry(i)->data.kw_word;
    return words;
}

float TKeyWordList::NumericalData(int32_t ACol, int32_t ARow)
{
    // A row outside the list gives 0 and also clears is_negative, so that the sign of an earlier
    // row does not linger.
    if (ARow < 0 || ARow >= Count()) {
        is_negative = false;
        return 0.0f;
    }
    // Read before the column is looked at, so is_negative follows the row's key-ness whichever
    // column is asked for.
    const TKeyword_entry_rec rec = KeywordData(ARow);
    // Columns past kwcol_set are renumbered by taking off the count of standard headings: with 11
    // of those, column 13 would be asked for as 2.
    if (ACol > kwcol_set)
        return float(GetParsedValue(ACol - OfficialStandardNOfHeaders(ListType()), ARow, ACol));
    switch (ACol & 0x7F) {
    case kwcol_N: return RowNumberValue(ARow);
    case kwcol_freq: return float(rec.kw_freq);
    case kwcol_freq_percent:
        // A frequency of 30 in 60,000 running words gives 0.05. The frequency is made a double
        // before the multiplication, which could otherwise overflow 32 bits. Without a positive
        // total the answer is -1, which no real percentage can be.
        return Settings.study_running_words > 0 ? float(double(rec.kw_freq) * 100.0 / Settings.study_running_words)
                                                : -1.0f;
    case kwcol_texts: return float(rec.kw_texts);
    case kwcol_rc_freq: return float(rec.kw_rc_freq);
    case kwcol_rc_percent:
        return Settings.reference_running_words > 0
                   ? float(double(rec.kw_rc_freq) * 100.0 / Settings.reference_running_words)
                   : -1.0f;
    case kwcol_keyness: return rec.kw_keyness;
    // The p value is worked out from the key-ness at each call, so it follows any change to that.
    case kwcol_p: return float(Velmaro(rec.kw_keyness));
    case kwcol_lemmas: {
        // With joined forms totalling 40 and an own frequency of 12, the value is 52, or 40 when
        // GetLemmaHeadWordFreqOnly answers true.
        const int32_t joined = JoinedFrequencyTotal(ARow);
        return float(GetLemmaHeadWordFreqOnly() ? joined : joined + rec.kw_freq);
    }
    default: return 1.0f;
    }
}

QString TKeyWordList::lemmaText(int32_t entry)
{
    // Each item is a word with its frequency in brackets and a space after it, so a head word "go"
    // of 12 joined with "went" of 7 reads "go[12] went[7]" once the end is trimmed.
    const auto itemText = [](const QString &word, int64_t f) { return word + QStringLiteral("[%1] ").arg(f); };
    QString text;
    if (!GetLemmaOmitHeadWordInWordlist())
        text = itemText(KeyWordEntry(entry)->data.kw_word, std::llround(NumericalData(kwcol_freq, entry)));
    if (const TJoinlist *joined = GetJoinList(entry)) {
        for (const TMVEntryRef &other : *joined) {
            auto *form = static_cast<TKeyWordEntry *>(other.get());
            text += itemText(form->data.kw_word, form->data.kw_freq);
        }
    }
    // Removes the space left by the last item. With the head word omitted and nothing joined the
    // text is empty, and the loop does nothing.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

drawgrid_data_rec TKeyWordList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // For a cell that belongs to no entry the base class's answer stands; the code below may
    // therefore use ARow as a valid row.
    if (!IsEntryCell(d, ARow, Count()))
        return d;
    const int32_t kind = d.Column;
    if (d.heading.IsNumeric) {
        SetDDT_Type(d);
        // This call has to come before SetCellNegative, since it is what sets is_negative for this
        // row.
        d.Value = NumericalData(kind, ARow);
        SetCellNegative(d, is_negative);
        return d;
    }
    d.DataType = TextCellDataType;
    if (kind == kwcol_word) {
        // The base class may have filled in affixes; they are emptied so that the cell carries the
        // bare word.
        d.Prefix.clear();
        d.Suffix.clear();
        d.Text = KeyWordEntry(ARow)->GetAWordAsString(ARow, kwcol_word, OperatingInUnicode());
    } else if (kind == kwcol_lemmas) {
        if (HasJoinedEntries(ARow))
            d.Text = lemmaText(ARow);
    } else if (kind >= kwcol_set) {
        d.Text = GetACategoryString(ARow, kind);
    }
    return d;
}

void TKeyWordList::EnsureAlphabeticalAscendingSort()
{
    EnsureAlphabeticalAscendingSortBy([this] { SetSortSystem(0, kw_alphabetical); });
}

std::unique_ptr<QStringList> TKeyWordList::LemmaListFromThisList()
{
    auto lines = std::make_unique<QStringList>();
    for (int32_t i = 0; i < Count(); ++i) {
        MyYieldProcess();
        const TJoinlist *joined = GetJoinList(i);
        // An entry with nothing joined to it gives no line. Others give one such as "go ->
        // went,gone", with the head word first and the joined forms in their stored order.
        if (!joined || joined->isEmpty())
            continue;
        QStringList forms;
        for (const TMVEntryRef &other : *joined)
            forms << static_cast<TKeyWordEntry *>(other.get())->data.kw_word;
        lines->append(KeyWordEntry(i)->data.kw_word + QStringLiteral(" -> ") + forms.join(QLatin1Char(',')));
    }
    return lines;
}

// ---------------------------------------------------------------------------
// Sorting

uint8_t TKeyWordList::GetSortSystem(uint8_t level) const { return fcurrentsort[(level & 0x7F) % 3]; }

void TKeyWordList::SetSortSystem(uint8_t level, uint8_t kind)
{
    // Brings any level into 0 to 2, the size of the sort arrays: 3 becomes 0, and 0x81 loses its
    // high bit and becomes 1.
    const uint8_t l = (level & 0x7F) % 3;
    // Only the main level says whether the list is in alphabetical order:
    // the binary word search relies on it.
    if (l == 0) {
        // This empties the routines of all three levels, so level 0 has to be set before levels 1
        // and 2.
        SortSettings.mainsorts = {};
        SetMainSortAlphabetical(kind == kw_alphabetical);
    }
    installSort(l, kind);
}

void TKeyWordList::installSort(uint8_t l, uint8_t kind)
{
    // SetBase, CompareFrequencyWithBase and MakeSortKeys read the kind from here, so it must
    // always change together with the routine stored below.
    fcurrentsort[l] = kind;
    TMVBaseListSortCompare routine;
    switch (kind) {
    case kw_alphabetical: routine = SortCompareOf(this, &TKeyWordList::CompareWords); break;
    case kw_case_sensitive: routine = SortCompareOf(this, &TKeyWordList::CompareCapitalWithBase); break;
    case kw_reverse_alphabetical: routine = {&TMVBaseDataClass::CompareReversedWithBase, this}; break;
    case kw_word_length: routine = {&TMVBaseDataClass::CompareWordLength, this}; break;
    // Both frequency kinds share one routine, which finds out at compare time which of the two
    // counts is meant.
    case kw_frequency_in_current_text:
    case kw_frequency_in_reference_corpus:
        routine = SortCompareOf(this, &TKeyWordList::CompareFrequencyWithBase);
        break;
    case kw_keyness: routine = SortCompareOf(this, &TKeyWordList::CompareKeynessWithBase); break;
    case kw_positive_keyness: routine = SortCompareOf(this, &TKeyWordList::ComparePositiveKeynessWithBase); break;
    case kw_prefix: routine = SortCompareOf(this, &TKeyWordList::ComparePrefixWithBase); break;
    case kw_suffix: routine = SortCompareOf(this, &TKeyWordList::CompareSuffixWithBase); break;
    case kw_texts: routine = SortCompareOf(this, &TKeyWordList::CompareTextsWithBase); break;
    case kw_category: routine = {&TMVBaseDataClass::CompareCategoryWithBase, this}; break;
    case kw_lemmas: routine = {&TMVBaseDataClass::CompareJoinedCountWithBase, this}; break;
    case kw_customsort: routine = SortCompareOf(this, &TKeyWordList::CompareCustomSortWithBase); break;
    // An unknown kind leaves the routine empty, and that empty routine is still stored, replacing
    // the level's former one.
    default: break;
    }
    SortSettings.mainsorts[l] = routine;
}

void TKeyWordList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    const TKeyword_entry_rec &rec = entryOf(P)->data;
    // The word and both affixes are set whatever the kind, because CompareWords needs all three to
    // settle ties.
    SortBase.word = TStoredWord::Wide(rec.kw_word);
    SortBase.prefix = TStoredWord::Wide(rec.kw_prefix);
    SortBase.suffix = TStoredWord::Wide(rec.kw_suffix);
    // Fills just the field that the level's compare routine will read. Each value must be derived
    // as that routine derives the item's, for example the absolute key-ness for
    // kw_positive_keyness. Alphabetical, prefix and suffix sorts need nothing beyond the texts
    // above.
    switch (fcurrentsort[SortStage % 3]) {
    case kw_case_sensitive: SortBase.number = BeginsWithCapital(rec.kw_word) ? 1 : 0; break;
    case kw_reverse_alphabetical: SetReverseBaseWord(entryOf(P)->ThisListsMainWord()); break;
    case kw_word_length: SortBase.number = ::MyWordLength(rec.kw_word); break;
    case kw_frequency_in_current_text: SortBase.number = rec.kw_freq; break;
    case kw_frequency_in_reference_corpus: SortBase.number = rec.kw_rc_freq; break;
    case kw_keyness: SortBase.value = rec.kw_keyness; break;
    case kw_positive_keyness: SortBase.value = std::fabs(rec.kw_keyness); break;
    case kw_texts: SortBase.number = rec.kw_texts; break;
    case kw_category: SortBase.widestring = CategorySortKey(compare_ID_base, current_sort_column); break;
    case kw_lemmas: SortBase.number = JoinedCount(compare_ID_base); break;
    case kw_customsort:
        SortBase.widestring = NormalisedLineForCustomSort(rec.kw_word, CustomSortStringList,
                                                          LCID(), SortBase.sort_mode);
        break;
    default: break;
    }
}

int32_t TKeyWordList::compareTexts(const QString &a, const QString &b, uint32_t mode) const
{
    return ComparePWidechar(LCID(), QStringView(a), QStringView(b), mode);
}

int32_t TKeyWordList::CompareWords(TMVBaseListObject *Item, const TCompareKey &key)
{
    const TKeyword_entry_rec &rec = entryOf(Item)->data;
    int32_t result = compareTexts(rec.kw_word, key.word.ToWideString(uint32_t(Codepage)), key.sort_mode);
    if (result == 0) {
        // Equal words are told apart by prefix and then by suffix, so entries count as the same
        // only when all three agree.
        result = ComparePrefixWithBase(Item, key);
        if (result == 0)
            result = CompareSuffixWithBase(Item, key);
        return result;
    }
    // A typed search in a list sorted downwards needs the sign turned: a word that follows the key
    // in the alphabet stands before it in such a list.
    if (typed_search && !SortSettings.ascending_orders[0])
        result = -result;
    return result;
}

int32_t TKeyWordList::ComparePrefixWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return compareTexts(entryOf(Item)->data.kw_prefix, key.prefix.ToWideString(uint32_t(Codepage)), key.sort_mode);
}

int32_t TKeyWordList::CompareSuffixWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return compareTexts(entryOf(Item)->data.kw_suffix, key.suffix.ToWideString(uint32_t(Codepage)),
                        key.sort_mode);
}

int32_t TKeyWordList::CompareCapitalWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    // Gives 1 for a capital and 0 otherwise, the same coding SetBase uses for the key.
    return IntegerComparison(BeginsWithCapital(entryOf(Item)->data.kw_word) ? 1 : 0, key);
}

int32_t TKeyWordList::CompareFrequencyWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    // The field follows the kind of the level being compared, the one
    // SetBase prepared the base for.
    const TKeyword_entry_rec &rec = entryOf(Item)->data;
    switch (fcurrentsort[FSortStage % 3]) {
    case kw_frequency_in_current_text: return IntegerComparison(rec.kw_freq, key);
    case kw_frequency_in_reference_corpus: return IntegerComparison(rec.kw_rc_freq, key);
    default: return 0;
    }
}

bool TKeyWordList::MakeSortKeys(uint8_t level, int32_t lo, int32_t hi, TSortKeys &keys)
{
    // Key-ness is the one measure given byte keys here; for other kinds the result is false and
    // keys is left untouched.
    const uint8_t kind = fcurrentsort[level % 3];
    if (kind != kw_keyness && kind != kw_positive_keyness)
        return false;
    // One more start than there are entries, and four bytes for each: rows 3 to 7 are five
    // entries, giving room for 6 starts and 20 bytes.
    keys.starts.reserve(size_t(hi - lo) + 2);
    keys.bytes.reserve(size_t(hi - lo + 1) * sizeof(uint32_t));
    for (int32_t i = lo; i <= hi; ++i) {
        const float keyness = KeyWordEntry(i)->data.kw_keyness;
        float score = kind == kw_positive_keyness ? std::fabs(keyness) : keyness;
        // A score that is not a number compares with no other as keys do.
        if (std::isnan(score))
            return false;
        // The two zeros compare equal, so they take one key.
        if (score == 0.0f)
            score = 0.0f;
        // The float's bits turned so that their bytes, highest first, sort
        // as the numbers do: negatives all turned round, positives above
        // them.
        const uint32_t bits = std::bit_cast<uint32_t>(score);
        // Worked through: -2 has the bits C0000000 and becomes 3FFFFFFF, -1 goes from BF800000 to
        // 407FFFFF, and 1 goes from 3F800000 to BF800000. The unsigned keys thus rise in the order
        // -2, -1, 1.
        const uint32_t key = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
        for (int shift = 24; shift >= 0; shift -= 8)
            keys.bytes.push_back(char(uint8_t(key >> shift)));
        keys.EndKey();
    }
    return true;
}

int32_t TKeyWordList::CompareKeynessWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return FloatComparison(entryOf(Item)->data.kw_keyness, key);
}

int32_t TKeyWordList::ComparePositiveKeynessWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    // The sign is ignored, so 30 and -30 tie. The key has to hold an absolute value as well, as
    // SetBase provides for this kind.
    return FloatComparison(std::fabs(entryOf(Item)->data.kw_keyness), key);
}

int32_t TKeyWordList::CompareTextsWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return IntegerComparison(entryOf(Item)->data.kw_texts, key);
}

int32_t TKeyWordList::CompareCustomSortWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    // The item's line is built with the same string list and language as the key's in SetBase,
    // otherwise the two could not be compared. It is rebuilt at each comparison, which makes this
    // sort dearer than those on stored numbers.
    const QString line = NormalisedLineForCustomSort(entryOf(Item)->data.kw_word, CustomSortStringList,
                                                     LCID(), key.sort_mode);
    return CustomCompareFunct(QStringView(line), QStringView(key.widestring), key.sort_mode);
}

int32_t TKeyWordList::CompareBoundedWordWithBase(TMVBaseListObject *Item, const TCompareKey &key, bool at_start,
                                                 bool at_end, bool is_number)
{
    // Adds nothing to the base class's comparison; it gives the constructor a method of this class
    // to store in FindWordPosFunct.
    return CompareBoundedWithBase(Item, key, at_start, at_end, is_number);
}

// ---------------------------------------------------------------------------
// Streams

bool TKeyWordList::SaveToStream(QIODevice &Stream)
{
    try {
        // Raised before anything is written and never lowered. ReadFromStream judges by the
        // version whether the text counts can be relied on.
        SetVersionNumber(std::max(GetVersionNumber(), KeyWordTextsKnownVersion));
        TBinaryWriter w(Stream);
        // The main level's kind goes first, ahead of the base list's data; the kinds of the other
        // two levels are not written by this method.
        w.u8(fcurrentsort[0]);
        return w.ok() && TMVBaseList::SaveToStream(Stream) && fStats->SaveToStream(Stream);
    } catch (const std::exception &) {
        return false;
    }
}

bool TKeyWordList::ReadFromStream(QIODevice &Stream)
{
    bool result = false;
    try {
        TBinaryReader r(Stream);
        const uint8_t sortKind = r.u8();
        result = r.ok() && TMVBaseList::ReadFromStream(Stream);
        if (r.ok()) {
            // A byte outside the known kinds falls back to alphabetical. The sort is set whenever
            // the reader is still good, even if the base list reported failure.
            SetSortSystem(0, sortKind < KeyWordSortKindCount ? sortKind : uint8_t(kw_alphabetical));
        }
        result = result && fStats->ReadFromStream(Stream);
    } catch (const std::exception &) {
        result = false;
    }
    if (GetVersionNumber() >= KeyWordTextsKnownVersion) {
        // From this version on, one or more statistics entries are enough for the texts to count
        // as identified.
        n_texts_identified = result && fStats->Count() >= 1;
    } else {
        // An older list qualifies only with exactly one statistics entry: all its key words then
        // come from that one text, so each can be given a text count of 1.
        n_texts_identified = result && fStats->Count() == 1;
        if (n_texts_identified)
            SetAllTexts(1);
    }
    // Comes last so that the changes made while reading do not leave the list marked as modified;
    // it is also done after a failed read.
    SetModified(false);
    return result;
}

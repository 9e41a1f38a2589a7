/*
 * Compares list entries with the base held in a TCompareKey, in two families whose answers differ.
 * The ordering compares answer by sign, while the positional ones answer only 0 for a match and 1
 * for none, so they cannot sort. For a positional compare, CompareBoundedWithBase folds the
 * entry's main word and passes it on through ComparePosFunct; ComparePosWide and ComparePosAnsi
 * settle null words and encodings before comparePosition looks at the text. Several compares also
 * depend on members set beforehand, such as compare_ID_with, current_sort_column and
 * comparing_case_sensitively.
 */
#include "core/work_MV_comparisons.h"

#include "outside/locale_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/run_context.h"

namespace {

uint32_t codeOf(QChar c) { return c.unicode(); }
// Where char is signed, a byte such as 0xE9 would otherwise widen to 0xFFFFFFE9.
uint32_t codeOf(char c) { return uint8_t(c); }

template <class Text>
int32_t comparePosition(const Text &item, const Text &sought, bool at_start, bool at_end, bool is_number)
{
    // The number test comes first and ignores sought and both place flags: one digit anywhere is
    // enough, so "abc4" matches.
    if (is_number) {
        for (auto c : item) {
            const uint32_t code = codeOf(c);
            if (code >= '0' && code <= '9')
                return 0;
        }
        return 1;
    }
    // at_start wins when both flags are set; with neither, sought may stand anywhere in the item.
    if (at_start)
        return item.startsWith(sought) ? 0 : 1;
    if (!at_end)
        return item.contains(sought) ? 0 : 1;
    return item.size() >= sought.size() && item.endsWith(sought) ? 0 : 1;
}

}  // namespace

uint32_t ProcessCompareMode() { return ProcessRunContext().my_default_sort; }

// A mode set on the list itself overrides the process's default.
uint32_t TMVBaseDataClass::CompareMode() const { return fCompareMode.value_or(ProcessCompareMode()); }

int32_t TMVBaseDataClass::IntegerComparison(int32_t x, const TCompareKey &key)
{
    // Comparing instead of subtracting keeps the sign right for values too far apart for int32_t.
    return x == key.number ? 0 : (x > key.number ? 1 : -1);
}

int32_t TMVBaseDataClass::FloatComparison(float x, const TCompareKey &key)
{
    return x == key.value ? 0 : (x > key.value ? 1 : -1);
}

int32_t TMVBaseDataClass::AnsiStringComparison(const QByteArray &x, const TCompareKey &key) const
{
    // Both sides are decoded with the list's code page and compared by UTF-16 code unit, so
    // key.sort_mode plays no part.
    const QString a = ConvertedToWideString(x, uint32_t(Codepage));
    const QString b = ConvertedToWideString(key.ansistring, uint32_t(Codepage));
    return CompareSign(a.compare(b));
}

int32_t TMVBaseDataClass::CompareWithBaseWideString(const QString &x, const TCompareKey &key)
{
    return Compare2Strings(x, key.widestring, key.sort_mode);
}

void TMVBaseDataClass::SetReverseBaseWord(const TStoredWord &p)
{
    // The word is copied before it is reversed, so the caller's p keeps its order.
    freverse_word = p;
    freverse_word.Reverse();
}

int32_t TMVBaseDataClass::CompareJoinedCountWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    // An index within the list takes the place of Item; any other value, such as -1, leaves Item
    // to be compared. A null entry counts as 0.
    TMVBaseListObject *entry = compare_ID_with >= 0 && compare_ID_with < fCount
                                   ? CurrentList[size_t(compare_ID_with)].get()
                                   : Item;
    return IntegerComparison(entry ? entry->JoinedCount() : 0, key);
}

int32_t TMVBaseDataClass::CompareCategoryWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    TMVBaseListObject *entry = compare_ID_with >= 0 && compare_ID_with < fCount
                                   ? CurrentList[size_t(compare_ID_with)].get()
                                   : Item;
    if (!entry)
        return 0;
    const TStringColumnAndColourRec rec = entry->GetCategory(current_sort_column);
    // Text and colour form one string: "verb" with colour 255 gives "verb255". CategorySortKey
    // builds the same form, so the two must change together.
    const QString category = rec.text + QString::number(rec.colour);
    if (!SortLevelAscends(FSortStage))
        return Compare2Strings(key.widestring, category, key.sort_mode);
    const QString last(QChar(0xFFFF));
    // When ascending, an empty base is replaced by the highest UTF-16 code unit.
    const QString base = key.widestring.isEmpty() ? last : key.widestring;
    if (category.isEmpty())
        return Compare2Strings(last, base, key.sort_mode);
    return Compare2Strings(base, category, key.sort_mode);
}

int32_t TMVBaseDataClass::CompareBoundedWithBase(TMVBaseListObject *Item, const TCompareKey &key, bool at_start,
                                                 bool at_end, bool is_number)
{
    // Item must not be null. The folding is done on a copy, and key.word is not folded here: the
    // caller must upper-case it first, as Find_PosWordStr does.
    TStoredWord word = Item->ThisListsMainWord();
    if (!comparing_case_sensitively) {
        if (word.IsUnicode())
            word = TStoredWord::Wide(WinUpperCased(QStringView(word.WideText()), fLCID));
        else if (!word.IsNull())
            word = TStoredWord::Ansi(WinUpperCased(QByteArrayView(word.AnsiText()), fLCID));
    }
    return ComparePosFunct(fLCID, &word, &key.word, at_start, at_end, is_number);
}

bool TMVBaseDataClass::BeginsWithCapital(const QString &w)
{
    return !w.isEmpty() && w.at(0).isUpper();
}

QString TMVBaseDataClass::CategorySortKey(int32_t index, int32_t col)
{
    const TStringColumnAndColourRec rec = GetEntry(index)->GetCategory(col);
    return rec.text + QString::number(rec.colour);
}

int32_t TMVBaseDataClass::ComparePosWide(uint32_t LCID, const TStoredWord *item, const TStoredWord *sought,
                                         bool at_start, bool at_end, bool is_number)
{
    // A null word on either side is no match, even for the number test, which never reads sought.
    if (!item || !sought || item->IsNull() || sought->IsNull())
        return 1;
    const uint32_t cp = LCIDToCodePage(LCID);
    return comparePosition(item->ToWideString(cp), sought->ToWideString(cp), at_start, at_end, is_number);
}

int32_t TMVBaseDataClass::ComparePosAnsi(uint32_t LCID, const TStoredWord *item, const TStoredWord *sought,
                                         bool at_start, bool at_end, bool is_number)
{
    if (!item || !sought || item->IsNull() || sought->IsNull())
        return 1;
    // Bytes are compared directly only when both words are ANSI; a mixed pair is first brought to
    // wide text.
    if (item->IsUnicode() || sought->IsUnicode())
        return ComparePosWide(LCID, item, sought, at_start, at_end, is_number);
    return comparePosition(item->AnsiText(), sought->AnsiText(), at_start, at_end, is_number);
}

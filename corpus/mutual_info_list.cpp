/*
 * Keeps a list of word pairs with their counts and scores, sorts and shows it, and stores it in a
 * stream. The list turns sort columns into compare routines, copies one entry's values into a key
 * with SetBase and compares other entries with that key. fsort_system links these steps:
 * SetThreeSorts fills it, and SetBase and the number comparisons pick their field by it, so it
 * must be refreshed when the sort columns change. Saving writes the newest layout; reading also
 * accepts older ones, told apart by the first bytes and the version number.
 */
#include "corpus/mutual_info_list.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/binary_stream.h"
#include "outside/generalruntime_const.h"
#include "outside/myfilestreamu.h"
#include "outside/rtl_exceptions.h"
#include "outside/text_conversion_routines.h"
#include "outside/tokvault.h"
#include "outside/useful_classes.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <stdexcept>

namespace {

// The default sort levels: word 1, then joint frequency, then f2.
constexpr std::array<int32_t, 3> DefaultSortColumns = {micol_N, micol_joint, micol_f2};
// Sorting shows its progress message only for lists longer than this.
constexpr int32_t ResortMessageThreshold = 2048;

// Column values of SetAWordAsString.
constexpr int32_t SetWord1Value = 1;
constexpr int32_t SetWord2Value = 2;
constexpr int32_t SetCategoryValue = 11;

// An int32 or a Single fits a double exactly, so both can share this routine. A NaN on either side
// gives 0, as if equal.
int32_t compareNumbers(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// TMutualInfo_rec

namespace {

// The stored record: five int32, three spare Singles, six scores, w1, w2.
constexpr int MutualInfoStoredRecordBytes = 64;
constexpr int FieldBytes = 4;

}  // namespace

// The size chooses how many leading fields are written: 32 bytes give the five integers and the
// three spare Singles, 64 give the whole record. A negative size, one above 64 or one that is no
// multiple of 4 writes nothing.
bool TMutualInfo_rec::SaveTo(TBinaryWriter &w, int bytes) const
{
    if (bytes < 0 || bytes > MutualInfoStoredRecordBytes || bytes % FieldBytes != 0)
        return false;
    int field = 0;
    const int fields = bytes / FieldBytes;
    const auto putInt = [&](uint32_t v) {
        if (field++ < fields)
            w.u32(v);
    };
    const auto putFloat = [&](float v) {
        if (field++ < fields)
            w.f32(v);
    };
    // This order is the stored layout; LoadFrom has to name the fields in the same order.
    putInt(uint32_t(n_files));
    putInt(uint32_t(f1));
    putInt(uint32_t(f2));
    putInt(uint32_t(joint));
    putInt(uint32_t(commonest_gap_size));
    putFloat(spareMI);
    putFloat(spareZ);
    putFloat(spareLL);
    for (float score : scores)
        putFloat(score);
    putInt(w1);
    putInt(w2);
    return w.ok();
}

// Reads the leading fields that bytes covers and leaves the rest as they were, so the caller has
// to reset the record first. The whole size is asked for before the first field is set.
bool TMutualInfo_rec::LoadFrom(TBinaryReader &r, int bytes)
{
    if (bytes < 0 || bytes > MutualInfoStoredRecordBytes || bytes % FieldBytes != 0 || !r.need(bytes)) {
        r.fail();
        return false;
    }
    int field = 0;
    const int fields = bytes / FieldBytes;
    const auto getInt = [&](auto &v) {
        if (field++ < fields)
            v = static_cast<std::remove_reference_t<decltype(v)>>(r.u32());
    };
    const auto getFloat = [&](float &v) {
        if (field++ < fields)
            v = r.f32();
    };
    getInt(n_files);
    getInt(f1);
    getInt(f2);
    getInt(joint);
    getInt(commonest_gap_size);
    getFloat(spareMI);
    getFloat(spareZ);
    getFloat(spareLL);
    for (float &score : scores)
        getFloat(score);
    getInt(w1);
    getInt(w2);
    return r.ok();
}

// ---------------------------------------------------------------------------
// TMutualInfoEntry

TMutualInfoEntry::TMutualInfoEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

TMutualInfoEntry::TMutualInfoEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TMutualInfo_rec &d)
    : TMVBaseListObject(AParent, using_Unicode), data(d)
{
}

TMutualInfoList *TMutualInfoEntry::list() const { return static_cast<TMutualInfoList *>(Parent); }

void TMutualInfoEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    data = TMutualInfo_rec();
}

float TMutualInfoEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum)
{
    // NumericalData takes the column first, so the two arguments change places here.
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

QString TMutualInfoEntry::GetAWordAsString(int32_t, int32_t ColNum, bool)
{
    switch (ColNum) {
    case micol_word1: return data.p1;
    case micol_word2: return data.p2;
    case micol_category: return GetCategory(ColNum).text;
    default: return QString();
    }
}

void TMutualInfoEntry::SetAWordAsString(int32_t, int32_t ColNum, const QString &Value, bool)
{
    // The column numbers here are the Set constants at the top, not the micol_ ones of
    // GetAWordAsString; other values change nothing.
    switch (ColNum) {
    case SetWord1Value: data.p1 = Value; break;
    case SetWord2Value: data.p2 = Value; break;
    case SetCategoryValue: SetCategoryString(Value, micol_category); break;
    default: break;
    }
}

bool TMutualInfoEntry::SaveToStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        TBinaryWriter w(Stream);
        // The chain fixes the stored order, record, word 1, word 2, type numbers, and stops at the
        // first failure. The comma expression writes both numbers and yields w.ok().
        return data.SaveTo(w, MutualInfoEntryBytes) && WriteUnknownLengthPointer(w, data.p1, use_Unicode) &&
               WriteUnknownLengthPointer(w, data.p2, use_Unicode) && (w.u32(data.w1), w.u32(data.w2), w.ok());
    } catch (const std::exception &) {
        return false;
    }
}

bool TMutualInfoEntry::ReadFromStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        data = TMutualInfo_rec();
        // The list must know its stored version before its entries are read, because it decides
        // the record size and whether type numbers follow. An entry without a list is read as the
        // present version.
        const int32_t version = list() ? list()->GetVersionNumber() : MutualInfoListVersion;
        TBinaryReader r(Stream);
        const bool full = version >= MutualInfoFullEntryVersion;
        if (!data.LoadFrom(r, full ? MutualInfoEntryBytes : MutualInfoOldEntryBytes))
            return false;
        if (!full) {
            // The old entries kept three scores where the spare Singles are.
            data.scores = {};
            data.scores[mis_specific_MI] = data.spareMI;
            data.scores[mis_Z] = data.spareZ;
            data.scores[mis_log_likelihood] = data.spareLL;
        }
        if (!ReadUnknownLengthPointer(r, use_Unicode, data.p1) || !ReadUnknownLengthPointer(r, use_Unicode, data.p2))
            return false;
        // Entries of lower versions have no type numbers after the words; reading them would take
        // the first 8 bytes of what follows.
        if (version >= MutualInfoTypeNumbersVersion) {
            data.w1 = r.u32();
            data.w2 = r.u32();
        }
        return r.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// TMutualInfoList

TMutualInfoList::TMutualInfoList(std::unique_ptr<const TIndexView> anIndex, TMVBaseListObjectClass TheEntriesClass,
                                 const QString &aSourceIndexFilename, const TMutual_info_settings32 &aSettings,
                                 int32_t aCodepage, uint32_t anLCID, int32_t signature, list_type ListType)
    : TMVBaseList(TheEntriesClass, signature, false, aCodepage, anLCID, ListType, MutualInfoGridKind),
      TheIndex(std::move(anIndex)), fSourceIndexFilename(aSourceIndexFilename), fSettings(aSettings)
{
    // The callback holds this, so the object must stay at its address for as long as the base can
    // call it.
    SetOnNumericalData([this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); });
    TMVBaseDataClass::SetUnicode(false);
    CompareWordsFunct = static_cast<TCompareWordsMethod>(&TMutualInfoList::CompareWord1WithBase);
    SortSettings.mainsorts = {};
    for (int level = 0; level < 3; ++level) {
        SetSortLevelColumn(level, DefaultSortColumns[size_t(level)]);
        SetSortLevelAscends(level, true);
    }
    SetSortLevelsAvailable(2);
    // The columns must be set before this call, which derives the compare routines from them, and
    // the copy into LastSortSettings must come after it to hold those routines.
    SetThreeSorts();
    LastSortSettings = SortSettings;
}

TMutualInfoList::~TMutualInfoList() = default;

TMISort_system TMutualInfoList::IntegerToSort(int32_t index)
{
    // The mask drops everything above the low seven bits, so 130 is read as column 2. A column
    // with no case of its own, such as micol_N, sorts by word 1.
    switch (index & 0x7F) {
    case micol_f1: return MI_by_freq1;
    case micol_word2: return MI_by_word2;
    case micol_f2: return MI_by_freq2;
    case micol_n_files: return MI_by_n_files;
    case micol_gap: return MI_by_gap;
    case micol_joint: return MI_by_joint;
    case micol_MI: return MI_by_MI_score;
    case micol_Z: return MI_by_Z_score;
    case micol_MI3: return MI_by_MI3_score;
    case micol_LogL: return MI_by_LogL_score;
    case micol_T: return MI_by_T_score;
    case micol_Dice: return MI_by_Dice;
    case micol_category: return MI_by_category;
    default: return MI_by_word1;
    }
}

// CompareIntWithBase and CompareScoreWithBase each serve several columns and find theirs through
// fsort_system, so a level's sort kind and its routine must be set together.
void TMutualInfoList::SetThreeSorts()
{
    for (int level = 0; level < 3; ++level) {
        const TMISort_system sort = IntegerToSort(SortLevelColumn(level));
        fsort_system[size_t(level)] = sort;
        TMVBaseListSortCompare routine;
        switch (sort) {
        case MI_by_word1: routine = SortCompareOf(this, &TMutualInfoList::CompareWord1WithBase); break;
        case MI_by_word2: routine = SortCompareOf(this, &TMutualInfoList::CompareWord2WithBase); break;
        case MI_by_freq1:
        case MI_by_freq2:
        case MI_by_n_files:
        case MI_by_gap:
        case MI_by_joint: routine = SortCompareOf(this, &TMutualInfoList::CompareIntWithBase); break;
        case MI_by_category: routine = {&TMVBaseDataClass::CompareCategoryWithBase, this}; break;
        default: routine = SortCompareOf(this, &TMutualInfoList::CompareScoreWithBase); break;
        }
        SortSettings.mainsorts[size_t(level)] = routine;
    }
    SetMainSortAlphabetical(fsort_system[0] == MI_by_word1);
    SetCompareFunct(fsort_system[0]);
}

void TMutualInfoList::SetCompareFunct(TMISort_system aSort)
{
    CompareWordsFunct = aSort == MI_by_word2 ? static_cast<TCompareWordsMethod>(&TMutualInfoList::CompareWord2WithBase)
                                             : static_cast<TCompareWordsMethod>(&TMutualInfoList::CompareWord1WithBase);
}

void TMutualInfoList::CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish, bool with_undo)
{
    SetLCID(newLCID);
    if (Count() > ResortMessageThreshold)
        ProgressReporter->ProgressLongMessage(QStringLiteral("sort (") + CurrentLanguageName() + QStringLiteral(")"));
    TMVBaseList::DoASort(ACol, start, finish, with_undo);
    ProgressReporter->ClearBarsOnly();
}

// SetBase asks both intKey and scoreKey for each sort; the one that does not fit gives 0, which is
// not compared.
int32_t TMutualInfoList::intKey(const TMutualInfo_rec &d, TMISort_system sort)
{
    switch (sort) {
    case MI_by_freq1: return d.f1;
    case MI_by_freq2: return d.f2;
    case MI_by_n_files: return d.n_files;
    case MI_by_gap: return d.commonest_gap_size;
    case MI_by_joint: return d.joint;
    default: return 0;
    }
}

float TMutualInfoList::scoreKey(const TMutualInfo_rec &d, TMISort_system sort)
{
    switch (sort) {
    case MI_by_MI_score: return d.scores[mis_specific_MI];
    case MI_by_Z_score: return d.scores[mis_Z];
    case MI_by_MI3_score: return d.scores[mis_MI3];
    case MI_by_LogL_score: return d.scores[mis_log_likelihood];
    case MI_by_T_score: return d.scores[mis_T];
    case MI_by_Dice: return d.scores[mis_dice];
    default: return 0;
    }
}

// Copies the values the comparisons need from P, which must be a TMutualInfoEntry. Both words are
// stored whatever the sort, so the two word comparisons do not depend on the level.
void TMutualInfoList::SetBase(TMVBaseListObject *P, uint8_t SortStage)
{
    const TMutualInfo_rec &d = static_cast<TMutualInfoEntry *>(P)->data;
    const TMISort_system sort = fsort_system[SortStage % 3];
    fBaseSort[SortStage % 3] = sort;
    SortBase.widestring = sort == MI_by_word2 ? d.p2 : d.p1;
    SortBase.prefix_string = d.p1;
    SortBase.suffix_string = d.p2;
    SortBase.number = intKey(d, sort);
    SortBase.value = scoreKey(d, sort);
}

int32_t TMutualInfoList::compareWords(const QString &a, const QString &b) const
{
    // The index's own word order is used while there is one; the fallback is Qt's case-insensitive
    // comparison, which ignores the locale, so the order can differ.
    if (TheIndex)
        return TheIndex->CompareWords(a, b);
    return a.compare(b, Qt::CaseInsensitive);
}

int32_t TMutualInfoList::CompareWord1WithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return compareWords(static_cast<TMutualInfoEntry *>(Item)->data.p1, key.prefix_string);
}

int32_t TMutualInfoList::CompareWord2WithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    return compareWords(static_cast<TMutualInfoEntry *>(Item)->data.p2, key.suffix_string);
}

int32_t TMutualInfoList::CompareIntWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    // The field is found by the current stage, so SetBase must have been called for the same
    // stage; otherwise f2 might be compared with a joint frequency.
    const int32_t number = intKey(static_cast<TMutualInfoEntry *>(Item)->data, fsort_system[size_t(SortStage() % 3)]);
    return compareNumbers(number, key.number);
}

int32_t TMutualInfoList::CompareScoreWithBase(TMVBaseListObject *Item, const TCompareKey &key)
{
    const float score = scoreKey(static_cast<TMutualInfoEntry *>(Item)->data, fsort_system[size_t(SortStage() % 3)]);
    return compareNumbers(score, key.value);
}

float TMutualInfoList::NumericalData(int32_t ACol, int32_t ARow)
{
    if (ARow < 0 || ARow >= Count())
        return 0.0f;
    const TMutualInfo_rec &d = MIEntry(ARow)->data;
    switch (ACol) {
    case micol_N: return RowNumberValue(ARow);
    // A Single holds whole numbers exactly up to 16777216, so 16777217 comes out as 16777216.
    // Sorting is not touched by this, because it compares the integers from intKey.
    case micol_f1: return float(d.f1);
    case micol_f2: return float(d.f2);
    case micol_n_files: return float(d.n_files);
    case micol_gap: return float(d.commonest_gap_size);
    case micol_joint: return float(d.joint);
    case micol_MI: return d.scores[mis_specific_MI];
    case micol_Z: return d.scores[mis_Z];
    case micol_MI3: return d.scores[mis_MI3];
    case micol_LogL: return d.scores[mis_log_likelihood];
    case micol_T: return d.scores[mis_T];
    case micol_Dice: return d.scores[mis_dice];
    default: return 0.0f;
    }
}

drawgrid_data_rec TMutualInfoList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    // The base call goes first because the heading and column used below come from it, and it
    // takes ARow by reference.
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!IsEntryCell(d, ARow, Count()))
        return d;
    const int32_t column = d.Column;
    if (column == micol_word1 || column == micol_word2) {
        d.DataType = TextCellDataType;
        d.Text = MIEntry(ARow)->GetAWordAsString(ARow, column, OperatingInUnicode());
    } else if (column >= micol_category) {
        d.DataType = TextCellDataType;
        d.Text = GetACategoryString(ARow, column);
    } else if (d.heading.IsNumeric) {
        SetDDT_Type(d);
        d.Value = NumericalData(column, ARow);
        if (GetShouldColourPercentages()) {
            d.heading.BackgroundColour = GetAPercentageColour(int32_t(std::lround(d.Value)));
            d.heading.HasBackground = 1;
        }
    }
    return d;
}

bool TMutualInfoList::SaveToStream(QIODevice &Stream)
{
    try {
        // Entries are written in the newest layout, so a list read from an older stream needs its
        // version raised first; otherwise ReadFromStream would take them for old, shorter ones.
        SetVersionNumber(std::max(GetVersionNumber(), MutualInfoListVersion));
        TBinaryWriter w(Stream);
        w.u32(MutualInfoListMagic);
        return w.ok() && WriteAString(w, fSourceIndexFilename) && TMVBaseList::SaveToStream(Stream);
    } catch (const std::exception &) {
        return false;
    }
}

bool TMutualInfoList::ReadFromStream(QIODevice &Stream)
{
    // The start is kept because two of the three layouts begin with the file name itself, so the
    // four bytes tested have to be read again.
    const qint64 start = Stream.pos();
    const QByteArray head = Stream.read(4);
    if (head.size() < 4)
        return false;
    bool named = false;
    TBinaryReader r(Stream);
    // A short string has its length in the first byte, so the path C:\a begins with 4, C, colon
    // and backslash, which puts the colon in head[2] and the backslash in head[3].
    if ((head[2] == ':' || head[2] == '\\') && head[3] == '\\') {
        // A drive or network path stored as a short string.
        QByteArray name;
        named = Stream.seek(start) && ReadShortString(r, name);
        fSourceIndexFilename = QString::fromLocal8Bit(name);
    } else if (head[2] != 0 || head[3] != 0) {
        uint32_t magic = 0;
        std::memcpy(&magic, head.constData(), 4);
        // A different number throws out of the method, since this stands before the try block; an
        // exception in the base read gives false instead.
        if (qFromLittleEndian(magic) != MutualInfoListMagic)
            throw Exception(QStringLiteral("MutualInfoList.readfromstream"));
        named = ReadAString(r, fSourceIndexFilename);
    } else {
        // The upper half of a stored string's count is zero for names below 65536 units: 20 is
        // stored as 14 00 00 00 in hexadecimal. Such a stream has no magic number in front.
        named = Stream.seek(start) && ReadAString(r, fSourceIndexFilename);
    }
    bool result = false;
    try {
        result = named && TMVBaseList::ReadFromStream(Stream);
    } catch (const std::exception &) {
        result = false;
    }
    // Runs after a failed read too, so that the compare routines match whatever sort columns the
    // base read left behind.
    SetThreeSorts();
    SetModified(false);
    return result;
}

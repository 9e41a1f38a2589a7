#include "mdef.h"

#include <QBuffer>

#include <type_traits>

namespace {

template <class T>
concept FixedRecordType = requires { T::Size; };

template <class T>
struct IsMemorySlot : std::false_type {};
template <class T>
struct IsMemorySlot<TMemorySlot<T>> : std::true_type {};

template <class T>
struct IsStdArray : std::false_type {};
template <class T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

// Walks a record's field list writing each field at its offset. Any field
// whose offset is not where the previous one ended marks the layout broken.
class TFieldWriter {
public:
    explicit TFieldWriter(TBinaryWriter &w) : w_(w) {}

    bool layoutOk() const { return layoutOk_; }
    qint64 pos() const { return pos_; }

    template <class T>
    void operator()(int offset, const T &value)
    {
        if (offset != pos_)
            layoutOk_ = false;
        put(value);
    }

private:
    template <class T>
    void put(const T &value)
    {
        if constexpr (FixedRecordType<T>) {
            TFieldWriter inner(w_);
            T::Fields(value, inner);
            if (!inner.layoutOk_ || inner.pos_ != T::Size)
                layoutOk_ = false;
            pos_ += T::Size;
        } else if constexpr (IsStdArray<T>::value) {
            for (const auto &element : value)
                put(element);
        } else if constexpr (std::is_same_v<T, bool>) {
            w_.boolean(value);
            pos_ += 1;
        } else if constexpr (std::is_same_v<T, QString> || std::is_pointer_v<T> || IsMemorySlot<T>::value) {
            w_.u32(0);  // a pointer in memory carries nothing on disk
            pos_ += 4;
        } else if constexpr (std::is_same_v<T, float>) {
            w_.f32(value);
            pos_ += 4;
        } else if constexpr (std::is_same_v<T, double>) {
            w_.f64(value);
            pos_ += 8;
        } else if constexpr (std::is_same_v<T, char16_t>) {
            w_.u16(uint16_t(value));
            pos_ += 2;
        } else if constexpr (std::is_integral_v<T>) {
            using U = std::make_unsigned_t<T>;
            const U bits = U(value);
            if constexpr (sizeof(U) == 1)
                w_.u8(uint8_t(bits));
            else if constexpr (sizeof(U) == 2)
                w_.u16(uint16_t(bits));
            else if constexpr (sizeof(U) == 4)
                w_.u32(uint32_t(bits));
            else
                w_.u64(uint64_t(bits));
            pos_ += sizeof(U);
        } else {
            static_assert(sizeof(T) == 0, "field type without a stored form");
        }
    }

    TBinaryWriter &w_;
    qint64 pos_ = 0;
    bool layoutOk_ = true;
};

// The mirror of TFieldWriter. Pointer and string slots are skipped, so the
// record keeps what it holds in memory there.
class TFieldReader {
public:
    explicit TFieldReader(TBinaryReader &r) : r_(r) {}

    bool layoutOk() const { return layoutOk_; }

    template <class T>
    void operator()(int offset, T &value)
    {
        if (offset != pos_)
            layoutOk_ = false;
        get(value);
    }

private:
    template <class T>
    void get(T &value)
    {
        if constexpr (FixedRecordType<T>) {
            TFieldReader inner(r_);
            T::Fields(value, inner);
            if (!inner.layoutOk_ || inner.pos_ != T::Size)
                layoutOk_ = false;
            pos_ += T::Size;
        } else if constexpr (IsStdArray<T>::value) {
            for (auto &element : value)
                get(element);
        } else if constexpr (std::is_same_v<T, bool>) {
            value = r_.boolean();
            pos_ += 1;
        } else if constexpr (std::is_same_v<T, QString> || std::is_pointer_v<T> || IsMemorySlot<T>::value) {
            r_.skip(4);
            pos_ += 4;
        } else if constexpr (std::is_same_v<T, float>) {
            value = r_.f32();
            pos_ += 4;
        } else if constexpr (std::is_same_v<T, double>) {
            value = r_.f64();
            pos_ += 8;
        } else if constexpr (std::is_same_v<T, char16_t>) {
            value = char16_t(r_.u16());
            pos_ += 2;
        } else if constexpr (std::is_integral_v<T>) {
            using U = std::make_unsigned_t<T>;
            U bits;
            if constexpr (sizeof(U) == 1)
                bits = r_.u8();
            else if constexpr (sizeof(U) == 2)
                bits = r_.u16();
            else if constexpr (sizeof(U) == 4)
                bits = r_.u32();
            else
                bits = r_.u64();
            value = T(bits);
            pos_ += sizeof(U);
        } else {
            static_assert(sizeof(T) == 0, "field type without a stored form");
        }
    }

    TBinaryReader &r_;
    qint64 pos_ = 0;
    bool layoutOk_ = true;
};

}  // namespace

template <class Rec, int N>
QByteArray TFixedRecord<Rec, N>::ToBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TBinaryWriter w(buffer);
    TFieldWriter fields(w);
    TFieldWriter *visitor = &fields;
    // Visit the whole record as one field so its size is checked too.
    (*visitor)(0, static_cast<const Rec &>(*this));
    if (!w.ok() || !fields.layoutOk() || bytes.size() != N)
        return QByteArray();
    return bytes;
}

template <class Rec, int N>
bool TFixedRecord<Rec, N>::FromBytes(const QByteArray &bytes)
{
    if (bytes.size() != N)
        return false;
    Rec copy = static_cast<const Rec &>(*this);
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TBinaryReader r(buffer);
    TFieldReader fields(r);
    fields(0, copy);
    if (!r.ok() || !fields.layoutOk() || buffer.pos() != N)
        return false;
    static_cast<Rec &>(*this) = copy;
    return true;
}

template <class Rec, int N>
bool TFixedRecord<Rec, N>::SaveTo(TBinaryWriter &w, int bytes) const
{
    if (bytes < 0 || bytes > N)
        return false;
    const QByteArray all = ToBytes();
    if (all.size() != N)
        return false;
    w.bytes(all.left(bytes));
    return w.ok();
}

template <class Rec, int N>
bool TFixedRecord<Rec, N>::LoadFrom(TBinaryReader &r, int bytes)
{
    if (bytes < 0 || bytes > N) {
        r.fail();
        return false;
    }
    if (!r.need(bytes))
        return false;
    const QByteArray head = r.bytes(bytes);
    if (!r.ok())
        return false;
    // The bytes not read keep what the record held.
    const QByteArray all = ToBytes();
    if (all.size() != N)
        return false;
    return FromBytes(head + all.mid(bytes));
}

template <class Rec, int N>
bool TFixedRecord<Rec, N>::LayoutIsContiguous()
{
    return Rec().ToBytes().size() == N;
}

#define MDEF_RECORD(Rec) template struct TFixedRecord<Rec, Rec::Size>;
MDEF_RECORD(ignore_tag_type)
MDEF_RECORD(fixed_character_format_rec32)
MDEF_RECORD(fixed_lang_details_rec32)
MDEF_RECORD(TSectionMarkerRec)
MDEF_RECORD(textsett_rec32)
MDEF_RECORD(colour_and_typeface_rec)
MDEF_RECORD(TProgressParamsRec)
MDEF_RECORD(TProxySettingsRec)
MDEF_RECORD(TMediaMarkersRec)
MDEF_RECORD(Ttext_select_betweensW)
MDEF_RECORD(Ttext_select_betweensA)
MDEF_RECORD(TConcSettingsRec32)
MDEF_RECORD(TCheckSignature)
MDEF_RECORD(TChosenFile_BaseRec)
MDEF_RECORD(TChosenFileDetailsFullRec)
MDEF_RECORD(TFileInfoExtraStatsRec)
MDEF_RECORD(TFileHandledRec)
MDEF_RECORD(TSearchStatsRec)
MDEF_RECORD(one_text_stats_rec)
MDEF_RECORD(TTimeLineDataRec)
MDEF_RECORD(grid_head_type32)
MDEF_RECORD(drawgrid_data_rec)
MDEF_RECORD(TMVPrinter_rec)
MDEF_RECORD(MV_keywords_settings_type32)
MDEF_RECORD(TKeyWord_Database_settings)
MDEF_RECORD(TDetConsistSettings)
MDEF_RECORD(wordlist_settings_rec)
MDEF_RECORD(TMutual_info_settings32)
MDEF_RECORD(TWordClusterSettingsRec)
MDEF_RECORD(wordlist_index_settings_rec)
MDEF_RECORD(TCollocateEntryRec32)
MDEF_RECORD(TKeyword_entry_rec)
MDEF_RECORD(TLangFilenameAndColour)
MDEF_RECORD(TGeneralPlotSettings)
MDEF_RECORD(TMovingWindowSettingsRec)
MDEF_RECORD(TConcplotChoices)
#undef MDEF_RECORD

QByteArray TCheckSignature::SignatureText() const
{
    const int n = std::min<int>(signature_length, MaxSignatureLength);
    return QByteArray(reinterpret_cast<const char *>(signature.data()), n);
}

void TCheckSignature::SetSignatureText(const QByteArray &text)
{
    signature.fill(0);
    const int n = std::min<int>(int(text.size()), MaxSignatureLength);
    for (int i = 0; i < n; ++i)
        signature[size_t(i)] = uint8_t(text.at(i));
    signature_length = uint8_t(n);
}

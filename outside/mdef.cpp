/*
 * Turns fixed-size records into byte images and back, and describes the kinds of list a stored
 * file can hold. Each record lists its fields with their offsets, and one visitor writes that list
 * while a mirror visitor reads it, both checking that the fields adjoin and fill the declared
 * size. TCheckSignature is such a record: it opens a stored file, and its signature text is looked
 * up in the table of list kinds to tell what the file contains. The file tests and the header
 * writer at the end rest on both halves.
 */
#include "mdef.h"

#include "my_types.h"
#include "myfilehandling.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <utility>

#include <type_traits>

namespace {

// A type with a Size constant is taken for a nested record, which must then also offer
// Fields(value, visitor).
template <class T>
concept FixedRecordType = requires { T::Size; };

// Tells TMemorySlot fields from others, because they are stored like pointers: four bytes that
// carry no value.
template <class T>
struct IsMemorySlot : std::false_type {};
template <class T>
struct IsMemorySlot<TMemorySlot<T>> : std::true_type {};

// Tells arrays from other fields, so that they can be stored element by element.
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
        // A two-byte field at offset 0 moves pos_ to 2, so the next field must declare offset 2.
        // If it declares 4, the layout is marked broken; writing still goes on, and ToBytes throws
        // the result away at the end.
        if (offset != pos_)
            layoutOk_ = false;
        put(value);
    }

private:
    template <class T>
    void put(const T &value)
    {
        if constexpr (FixedRecordType<T>) {
            // The offsets of a nested record count from its own start, so it gets a fresh writer
            // with pos_ at 0. Its verdict has to be passed up by hand, along with the test that
            // its fields add up to its Size.
            TFieldWriter inner(w_);
            T::Fields(value, inner);
            if (!inner.layoutOk_ || inner.pos_ != T::Size)
                layoutOk_ = false;
            pos_ += T::Size;
        } else if constexpr (IsStdArray<T>::value) {
            // No element count is stored; the length is part of the type. An array of records or
            // of arrays works through the same recursion.
            for (const auto &element : value)
                put(element);
        } else if constexpr (std::is_same_v<T, bool>) {
            // Tested before the integral branch, because bool is an integral type too and
            // make_unsigned does not accept it.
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
            // The cast keeps the bit pattern of a negative value: an int16_t of -1 is stored as
            // 0xFFFF, and the reader's cast back gives -1 again.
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
            // The condition depends on T, so it stops the build only when a record really holds a
            // field of a type not handled above.
            static_assert(sizeof(T) == 0, "field type without a stored form");
        }
    }

    TBinaryWriter &w_;
    // Bytes covered so far, counted from the start of this record and not of the device.
    qint64 pos_ = 0;
    // Once false it stays false, so one test after the walk covers every field.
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
            // The inner reader works on the field in place, so strings and pointers inside nested
            // records are kept as well.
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
            // The four bytes must still be consumed, or every later field would be read from the
            // wrong place.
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

// Gives an empty array on failure, so callers compare the size with N before they use the result.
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
    // The size is measured on the real output as well, so a field whose written width differs from
    // what pos_ assumed is caught too.
    if (!w.ok() || !fields.layoutOk() || bytes.size() != N)
        return QByteArray();
    return bytes;
}

// All or nothing: the record changes only when exactly N bytes decode with an intact layout.
template <class Rec, int N>
bool TFixedRecord<Rec, N>::FromBytes(const QByteArray &bytes)
{
    if (bytes.size() != N)
        return false;
    // Starts from the present record and not from an empty one, because the reader leaves string
    // and pointer fields alone and they must survive. Working on a copy keeps the record whole
    // when a later check fails.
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

// Stores the first bytes of the image only, for forms of a record that end early. With N = 100 and
// bytes = 60, offsets 0 to 59 are written. The whole image is still built first, so a broken
// layout writes nothing.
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
        // A length outside 0 to N is reported through the reader as well, so that code testing
        // only r.ok() at the end of a series of reads can notice it.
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
    // The record's own image fills the part not read, so it has to be complete before it is cut.
    if (all.size() != N)
        return false;
    // With N = 100 and bytes = 60, the 60 bytes read are followed by bytes 60 to 99 of the
    // record's own image. That image has zeros in pointer and string slots, which does no harm
    // because FromBytes skips them.
    return FromBytes(head + all.mid(bytes));
}

// Checks a record type without stored data: a default record gives N bytes only if its offsets
// adjoin and its fields add up to Size.
template <class Rec, int N>
bool TFixedRecord<Rec, N>::LayoutIsContiguous()
{
    return Rec().ToBytes().size() == N;
}

// The template bodies above are visible in this source file only, so each record type needs its
// instantiation here. Without it, other sources that call ToBytes, LoadFrom and the rest would
// compile but not link.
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
MDEF_RECORD(TBufferSignature)
MDEF_RECORD(TBufferDetailsRec)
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
    // The length byte may come straight from a file, so it is capped before it decides how many
    // bytes are copied.
    const int n = std::min<int>(signature_length, MaxSignatureLength);
    return QByteArray(reinterpret_cast<const char *>(signature.data()), n);
}

void TCheckSignature::SetSignatureText(const QByteArray &text)
{
    // Clears what a longer earlier text left behind, so the stored bytes after the text are zero.
    signature.fill(0);
    // A longer text is cut without notice, and the stored length is that of the cut text.
    const int n = std::min<int>(int(text.size()), MaxSignatureLength);
    for (int i = 0; i < n; ++i)
        signature[size_t(i)] = uint8_t(text.at(i));
    signature_length = uint8_t(n);
}

// ---------------------------------------------------------------------------
// List kinds

namespace {

// One row for each list kind; the signature is the text that identifies the kind in a stored
// file's header.
struct TListKindEntry {
    const char *name;
    const char *signature;
    const char *extension;
    uint8_t tool;
    bool likeWordList;
};

// A row's position is its list number, so inserting or moving a row renumbers the others and
// changes what DiskFileType returns for existing files. The array type refuses surplus rows at
// compile time, but a missing row would leave null pointers at the end.
constexpr std::array<TListKindEntry, MaxListType + 1> kListKinds{{
    {"Word List", "MORVELIN_WORDLIST_32", ".lst", 0, true},                             // 0
    {"KeyWords List", "MORVELIN_KEYWORDS_32", ".kws", 2, false},                         // 1
    {"KeyWords Database", "MORVELIN_KEYWORDS_DATABASE_32", ".kdb", 2, false},            // 2
    {"Consistency Relations", "MORVELIN_CONSISTENCY_RELATIONS_32", ".dcr", 0, false},    // 3
    {"Detailed Consistency", "MORVELIN_DETAILED_CONSISTENCY_32", ".dcl", 0, false},      // 4
    {"Collocates", "MORVELIN_COLLOCATES_32", ".col", 1, false},                          // 5
    {"Lemma List", "MORVELIN_LEMMA_LIST_32", ".lem", 0, true},                           // 6
    {"Stop List", "MORVELIN_STOP_LIST_32", ".stp", 0, true},                             // 7
    {"Match List", "MORVELIN_MATCH_LIST_32", ".mtc", 0, true},                           // 8
    {"Word Clusters", "MORVELIN_WORD_CLUSTERS_32", ".wcl", 0, true},                     // 9
    {"Concordance", "MORVELIN_CONCORDANCE_32", ".cnc", 1, false},                        // 10
    {"KeyWords Plot", "MORVELIN_KEYWORDS_PLOT_32", ".kwp", 2, false},                    // 11
    {"Concordance Plot", "MORVELIN_CONCORDANCE_PLOT_32", ".cpl", 1, false},              // 12
    {"Clusters", "MORVELIN_CONCORDANCE_CLUSTERS_32", ".ccl", 1, false},                  // 13
    {"Patterns", "MORVELIN_PATTERNS_32", ".pat", 1, false},                              // 14
    {"Associates", "MORVELIN_ASSOCIATES_32", ".ass", 2, false},                          // 15
    {"Clumps", "MORVELIN_CLUMPS_32", ".clm", 2, false},                                  // 16
    {"File Names", "MORVELIN_FILENAMES_32", ".fnl", 1, false},                           // 17
    {"Links", "MORVELIN_LINKS_32", ".kwl", 2, false},                                    // 18
    {"Statistics", "MORVELIN_STATISTICS_32", ".stats", 0, false},                        // 19
    {"Timeline", "MORVELIN_TIMELINE_32", ".tml", 1, false},                              // 20
    {"Aligned Texts", "MORVELIN_ALIGNER_32", ".aln", 3, false},                          // 21
    {"Text List", "MORVELIN_TEXT_LIST_32", ".txl", 3, false},                            // 22
    {"Index", "MORVELIN_INDEX_32", ".tokens", 0, false},                                 // 23
    {"KeyWord Clusters", "MORVELIN_KEYWORD_CLUSTERS_32", ".kwc", 2, false},              // 24
    {"Concgrams", "MORVELIN_CONCGRAMS_32", ".cgr", 1, false},                            // 25
    {"Word List Comparison", "MORVELIN_WORDLIST_COMPARISON_32", ".wlc", 0, true},        // 26
    {"Multi-Word Units", "MORVELIN_MULTI_WORD_UNITS_32", ".mwu", 0, true},               // 27
    {"Mutual Information", "MORVELIN_MUTUAL_INFORMATION_32", ".mut", 0, false},          // 28
    {"Moving Window", "MORVELIN_MOVING_WINDOW_32", ".mvw", 0, false},                    // 29
    {"Phrase Frames", "MORVELIN_PHRASE_FRAMES_32", ".phf", 0, true},                     // 30
    {"Key KeyWords", "MORVELIN_KEY_KEYWORDS_32", ".kkw", 2, false},                      // 31
    {"Tag List", "MORVELIN_TAG_LIST_32", ".tgl", 11, false},                             // 32
    {"Chargrams", "MORVELIN_CHARGRAMS_32", ".chg", 13, false},                           // 33
    {"Character Profile", "MORVELIN_CHARACTER_PROFILE_32", ".chp", 13, false},           // 34
    {"Minimal Pairs", "MORVELIN_MINIMAL_PAIRS_32", ".mpl", 14, false},                   // 35
    {"File Comparison", "MORVELIN_FILE_COMPARISON_32", ".fcp", 15, false},               // 36
    {"Converted Texts", "MORVELIN_CONVERTED_TEXTS_32", ".cvt", 6, false},                // 37
    {"Downloaded Pages", "MORVELIN_DOWNLOADED_PAGES_32", ".dwn", 8, false},              // 38
    {"Text Catalogue", "MORVELIN_TEXT_CATALOGUE_32", ".tct", 3, false},                  // 39
    {"Source Texts", "MORVELIN_SOURCE_TEXTS_32", ".stx", 1, false},                      // 40
    {"Settings", "MORVELIN_SETTINGS_32", ".mvs", 4, false},                              // 41
    {"Sorting", "MORVELIN_SORTING_32", ".srg", 4, false},                                // 42
}};

// Guards every lookup by a caller's list number; MaxListType itself is a valid number.
bool validList(int list) { return list >= 0 && list <= MaxListType; }

template <size_t... I>
constexpr std::array<const char *, MaxListType + 1> signatures(std::index_sequence<I...>)
{
    return {kListKinds[I].signature...};
}

template <size_t... I>
constexpr std::array<const char *, MaxListType + 1> names(std::index_sequence<I...>)
{
    return {kListKinds[I].name...};
}

// Accepts the signature of any current tool, whichever list the file holds.
bool IsKnownToolSignature(int32_t signature)
{
    return std::find(CurrentSignature.begin(), CurrentSignature.end(), signature) != CurrentSignature.end();
}

// The header form shared by the current and the earlier 32-bit files.
bool HasStoredFileHeaderForm(const TCheckSignature &check)
{
    // The stored length must equal the size of this record, which turns away most files that
    // merely begin with other data.
    if (check.header_length != TCheckSignature::Size || !IsKnownToolSignature(check.tool_signature))
        return false;
    if (check.signature_length < 1 || check.signature_length > TCheckSignature::MaxSignatureLength)
        return false;
    for (char c : check.SignatureText()) {
        // Printable ASCII only. Bytes from 0x80 up fail whether char is signed or not: they are
        // either negative, and so below 0x20, or above 0x7E.
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

}  // namespace

// Built at compile time, so the array can be used by other static initialisers whatever order they
// run in.
constinit const std::array<const char *, MaxListType + 1> list_signature32 =
    signatures(std::make_index_sequence<MaxListType + 1>());
constinit const std::array<const char *, MaxListType + 1> list_type_as_string =
    names(std::make_index_sequence<MaxListType + 1>());
constinit const std::array<uint16_t, 15> win_codepages = {0, 1250, 1251, 1252, 1253, 1254, 1255, 1256,
                                                1257, 1258, 874, 932, 936, 949, 950};

// All list kinds share one value. It is filled in by a function because a plain initialiser of
// {20000} would set entry 0 alone and leave the others 0.
constinit const std::array<int32_t, MaxListType + 1> progress_show_in_Shell_thresholds = [] {
    std::array<int32_t, MaxListType + 1> thresholds{};
    thresholds.fill(20000);
    return thresholds;
}();

QString ListSignature(int list)
{
    return validList(list) ? QString::fromLatin1(kListKinds[size_t(list)].signature) : QString();
}

QString DefaultExtFromListType(int list)
{
    return validList(list) ? QString::fromLatin1(kListKinds[size_t(list)].extension) : QString();
}

uint8_t ToolTypeFromListType(int list)
{
    // An unknown list gives MaxToolNumber and not 0, since 0 is a real tool in the table.
    return validList(list) ? kListKinds[size_t(list)].tool : uint8_t(MaxToolNumber);
}

bool IsLikeWordList(int list)
{
    return validList(list) && kListKinds[size_t(list)].likeWordList;
}

// Counts the characters a reader sees as separate, not UTF-16 units: "cafe" followed by a
// combining acute accent (U+0301) has 5 units and gives 4.
int MyWordLength(const QString &word)
{
    int length = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char32_t code = word.at(i).unicode();
        // Both halves of a surrogate pair are needed to find the category, and together they count
        // once. A half without its partner is left as it is and counts as one character.
        if (QChar::isHighSurrogate(code) && i + 1 < word.size() && word.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(word.at(i), word.at(i + 1));
            ++i;
        }
        switch (QChar::category(code)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        // Format characters such as the soft hyphen (U+00AD) and the zero width joiner (U+200D)
        // add nothing. Spacing marks are not among these cases, so they do count.
        case QChar::Other_Format:
            break;
        default:
            ++length;
        }
    }
    return length;
}

list_type DiskFileType(const TCheckSignature &check)
{
    // SignatureText would cut an overlong length to the maximum, and the cut text might then match
    // a kind by chance; such a header is refused before that.
    if (check.signature_length > TCheckSignature::MaxSignatureLength)
        return ListTypeNotRecognised;
    const QByteArray text = check.SignatureText();
    for (int list = 0; list <= MaxListType; ++list) {
        // The whole text must match, so "MORVELIN_KEYWORDS_32" is never taken for
        // "MORVELIN_KEYWORDS_DATABASE_32", although both begin alike.
        if (text == QByteArray(list_signature32[size_t(list)]))
            return list_type(list);
    }
    return ListTypeNotRecognised;
}

bool ReadStoredFileHeader(const QString &filename, TCheckSignature &check)
{
    // By the name's own bytes: a walk hands names that are not UTF-8 in the
    // escaped form QFile cannot open.
    QFile file;
    if (!OpenNamedFile(file, filename, QIODevice::ReadOnly))
        return false;
    TBinaryReader r(file);
    TCheckSignature header;
    if (!header.LoadFrom(r))
        return false;
    // Assigned only after a complete read, so a file that is missing or too short leaves the
    // caller's record as it was.
    check = header;
    return true;
}

// True for a file whose header is well formed and whose signature names a kind in the table;
// file.list is set only then.
bool IsAMorvelin32BitFile(TMVStored_File_rec &file)
{
    TCheckSignature check;
    if (!ReadStoredFileHeader(file.filename, check) || !HasStoredFileHeaderForm(check))
        return false;
    const list_type list = DiskFileType(check);
    if (list == ListTypeNotRecognised)
        return false;
    file.list = list;
    return true;
}

// The counterpart of IsAMorvelin32BitFile: the header has the right form and a known tool, but its
// text names no kind in the table. For the same header the two cannot both be true.
bool WasAMorvelin32BitFile(TMVStored_File_rec &file)
{
    TCheckSignature check;
    if (!ReadStoredFileHeader(file.filename, check) || !HasStoredFileHeaderForm(check))
        return false;
    if (DiskFileType(check) != ListTypeNotRecognised)
        return false;
    file.list = ListTypeNotRecognised;
    return true;
}

TCheckSignature MakeCheckSignature(int tool, int list, int32_t checkHeight, int32_t checkWidth)
{
    TCheckSignature check;
    // A tool number out of range leaves tool_signature at its default; callers that need a valid
    // pair check it first, as DiskSignatureISOKForToolAndList does.
    if (tool >= 0 && tool <= MaxToolNumber)
        check.tool_signature = CurrentSignature[size_t(tool)];
    check.header_length = TCheckSignature::Size;
    check.CheckHeight = checkHeight;
    check.CheckWidth = checkWidth;
    check.SetSignatureText(QByteArray(validList(list) ? list_signature32[size_t(list)] : ""));
    return check;
}

// Writes or checks the header at the device's present position, so it has to be called before the
// contents are written or read.
bool DiskSignatureISOKForToolAndList(QIODevice &device, int tool, int list, bool writing)
{
    if (tool < 0 || tool > MaxToolNumber || !validList(list))
        return false;
    if (writing) {
        TBinaryWriter w(device);
        return MakeCheckSignature(tool, list).SaveTo(w);
    }
    TBinaryReader r(device);
    TCheckSignature check;
    if (!check.LoadFrom(r))
        return false;
    // Stricter than HasStoredFileHeaderForm about the tool: the header must carry the signature of
    // the very tool asked for, and its text must name the list asked for.
    return check.tool_signature == CurrentSignature[size_t(tool)] && DiskFileType(check) == list_type(list);
}

QString TenWideCharTostring(const std::array<char16_t, 10> &chars) { return WideText(chars); }

// Sorts the numbers 1 to 28 into three groups: 1 to 14 give 1, 15 to 22 give 2 and 23 to 28 give
// 3. So 14 gives 1 and 15 gives 2, while 0 and 29 give 0.
int32_t SelectWithinTypeFromNumber(int32_t i)
{
    if (i < 1 || i > 28)
        return 0;
    if (i <= 14)
        return 1;
    if (i <= 22)
        return 2;
    return 3;
}

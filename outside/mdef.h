#pragma once
// Shared records and list-kind tables of the suite's runtime package.
//
// Every record here has a fixed size and a fixed 32-bit little-endian layout:
// they are stored whole in results files, chosen-texts files and the settings
// store. Each record is a plain struct with its fields at their stored
// offsets, listed once in its `Fields` function; the one serialiser
// (`SaveTo` / `LoadFrom`, from TFixedRecord) walks that list. Unnamed space is
// kept in `reserved_N` arrays (N = its offset), zero in a new record and
// carried unchanged through a read and a write, so a record read and written
// back is byte-identical. A slot that holds a pointer or a string in memory
// (a QString, a list pointer) takes 4 bytes on disk, written as 0 and left
// untouched on reading. Flags are bytes (0 false, anything else true), so a
// stored value other than 1 also survives a read and a write.

#include "binary_stream.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

class TMVLongintList;
class TExtraFontList;

// A value that lives only in memory (a dynamic array, a list) but takes a
// 4-byte pointer slot in a stored record: written as 0, kept on reading.
template <class T>
struct TMemorySlot {
    T value{};
};

// ---------------------------------------------------------------------------
// Fixed-record machinery

template <class Rec, int N>
struct TFixedRecord {
    static constexpr int Size = N;

    // Writes the first `bytes` bytes of the record (all of it by default).
    bool SaveTo(TBinaryWriter &w, int bytes = N) const;
    // Reads the first `bytes` bytes; the rest of the record keeps what it
    // held. A short stream fails the reader and leaves the record unchanged.
    bool LoadFrom(TBinaryReader &r, int bytes = N);
    // The record's N bytes.
    QByteArray ToBytes() const;
    // Takes exactly N bytes; false (record unchanged) otherwise.
    bool FromBytes(const QByteArray &bytes);
    // True when the field list covers 0..N-1 with no gap or overlap.
    static bool LayoutIsContiguous();
};

// Zero-terminated UTF-16 text held in a fixed array of code units.
template <size_t N>
QString WideText(const std::array<char16_t, N> &a)
{
    size_t n = 0;
    while (n < N && a[n] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar *>(a.data()), qsizetype(n));
}

// Stores at most N - 1 units (N when `fill` is true: no terminator needed)
// and zeroes the rest.
template <size_t N>
void SetWideText(std::array<char16_t, N> &a, const QString &text, bool fill = false)
{
    a.fill(0);
    const size_t room = fill ? N : N - 1;
    const size_t n = std::min(room, size_t(text.size()));
    for (size_t i = 0; i < n; ++i)
        a[i] = text.at(qsizetype(i)).unicode();
}

// ---------------------------------------------------------------------------
// Small shared types

using list_type = uint8_t;  // 0..42; 43 = not recognised
constexpr int MaxListType = 42;
constexpr list_type ListTypeNotRecognised = 43;

// The name fields of the settings records: at most 260 UTF-16 units and a
// terminator.
inline constexpr size_t StoredNameUnits = 261;
// The column-total values of a heading: total, maximum, minimum, mean and
// standard deviation, then the 12 division shares.
inline constexpr size_t ColumnTotalCount = 17;

// The kinds of results list, by the number stored in saved files and passed
// as `list_type`. Compare against these names, never against bare numbers.
enum class TListKind : list_type {
    WordList = 0,
    KeyWords = 1,
    KeyWordsDatabase = 2,
    ConsistencyRelations = 3,
    DetailedConsistency = 4,
    Collocates = 5,
    LemmaList = 6,
    StopList = 7,
    MatchList = 8,
    WordClusters = 9,
    Concordance = 10,
    KeyWordsPlot = 11,
    ConcordancePlot = 12,
    Clusters = 13,
    Patterns = 14,
    Associates = 15,
    Clumps = 16,
    FileNames = 17,
    Links = 18,
    Statistics = 19,
    Timeline = 20,
    AlignedTexts = 21,
    TextList = 22,
    Index = 23,
    KeyWordClusters = 24,
    Concgrams = 25,
    WordListComparison = 26,
    MultiWordUnits = 27,
    MutualInformation = 28,
    MovingWindow = 29,
    PhraseFrames = 30,
    KeyKeyWords = 31,
    TagList = 32,
    Chargrams = 33,
    CharacterProfile = 34,
    MinimalPairs = 35,
    FileComparison = 36,
    ConvertedTexts = 37,
    DownloadedPages = 38,
    TextCatalogue = 39,
    SourceTexts = 40,
    Settings = 41,
    Sorting = 42,
    NotRecognised = ListTypeNotRecognised,
};

constexpr list_type ListTypeOf(TListKind kind) { return static_cast<list_type>(kind); }
constexpr bool IsListKind(int list, TListKind kind) { return list == static_cast<int>(kind); }

// The six default tag-opening characters followed by the six closing ones.
struct ignore_tag_type : TFixedRecord<ignore_tag_type, 24> {
    std::array<char16_t, 6> opening{};
    std::array<char16_t, 6> closing{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.opening);
        f(12, r.closing);
    }
};

// A font description: character set, size in points, zero-terminated name.
struct fixed_character_format_rec32 : TFixedRecord<fixed_character_format_rec32, 204> {
    uint8_t charset = 0;
    uint8_t size = 0;
    std::array<char16_t, 101> name{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.charset);
        f(1, r.size);
        f(2, r.name);
    }
};

// Language details: the word rules, locale, code page, display font and
// name of the language the texts are in.
struct fixed_lang_details_rec32 : TFixedRecord<fixed_lang_details_rec32, 1040> {
    uint8_t symbols_allowed_at_end = 0;    // symbols count as characters at a word's end
    uint8_t symbols_allowed_at_start = 0;  // ... and at its start
    uint8_t saved = 0;                      // set to 1 whenever the record is written
    std::array<uint8_t, 1> reserved_3{};
    int32_t LCID = 0;
    std::array<uint8_t, 37> reserved_8{};
    uint8_t hyphens_separate_words = 0;
    uint16_t codepage = 0;
    std::array<uint8_t, 2> reserved_48{};
    std::array<char16_t, 10> allowed_in_words{};  // up to ten in-word characters
    std::array<uint8_t, 260> reserved_70{};
    fixed_character_format_rec32 font;
    std::array<uint8_t, 2> reserved_534{};
    int32_t custom_sort = 0;  // above 0: a custom sort order is in use
    std::array<uint8_t, 396> reserved_540{};
    std::array<char16_t, 51> language_name{};
    std::array<uint8_t, 2> reserved_1038{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.symbols_allowed_at_end);
        f(1, r.symbols_allowed_at_start);
        f(2, r.saved);
        f(3, r.reserved_3);
        f(4, r.LCID);
        f(8, r.reserved_8);
        f(45, r.hyphens_separate_words);
        f(46, r.codepage);
        f(48, r.reserved_48);
        f(50, r.allowed_in_words);
        f(70, r.reserved_70);
        f(330, r.font);
        f(534, r.reserved_534);
        f(536, r.custom_sort);
        f(540, r.reserved_540);
        f(936, r.language_name);
        f(1038, r.reserved_1038);
    }
};

// One section marker of the text settings: up to 100 characters (no
// terminator when full) and the switch that finds the marker automatically.
struct TSectionMarkerRec : TFixedRecord<TSectionMarkerRec, 204> {
    std::array<char16_t, 100> marker{};
    std::array<uint8_t, 1> reserved_200{};
    uint8_t automatic = 0;
    std::array<uint8_t, 2> reserved_202{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.marker);
        f(200, r.reserved_200);
        f(201, r.automatic);
        f(202, r.reserved_202);
    }
};

// The suite-wide text settings: language details, tag handling switches,
// default tag brackets and the eight section markers (segment codes 14..21:
// sentence start/end, paragraph start/end, heading start/end, section
// start/end).
struct textsett_rec32 : TFixedRecord<textsett_rec32, 3028> {
    fixed_lang_details_rec32 lang_details;
    // How tags are treated in word lists; the word-list display reads the
    // same byte as its affix display switch (0 off, above 0 on, 2 ...).
    uint8_t tag_treatment = 0;
    uint8_t must_use_unicode = 0;
    uint8_t precomposed_characters = 0;
    uint8_t middle_chars_in_numbers = 0;  // characters inside numbers are kept
    std::array<uint8_t, 2> reserved_1044{};
    uint8_t ignore_tags = 0;
    uint8_t numbers_included = 0;
    ignore_tag_type default_tag_brackets;
    std::array<TSectionMarkerRec, 8> section_markers{};
    std::array<uint8_t, 324> reserved_2704{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.lang_details);
        f(1040, r.tag_treatment);
        f(1041, r.must_use_unicode);
        f(1042, r.precomposed_characters);
        f(1043, r.middle_chars_in_numbers);
        f(1044, r.reserved_1044);
        f(1046, r.ignore_tags);
        f(1047, r.numbers_included);
        f(1048, r.default_tag_brackets);
        f(1072, r.section_markers);
        f(2704, r.reserved_2704);
    }
};

// The suite's default colours (Windows colour values: low byte red) and
// typeface style bytes. The first 144 bytes are the older form of the record.
struct colour_and_typeface_rec : TFixedRecord<colour_and_typeface_rec, 192> {
    int32_t fixed_text_colour = 0;
    int32_t plain_background = 0;
    int32_t plain_text_colour = 0;
    int32_t highlight_background = 0;
    int32_t affix_colour = 0;           // prefix and suffix text; also the default tag foreground
    int32_t tag_background_colour = 0;  // default tag background
    std::array<uint8_t, 32> reserved_24{};
    int32_t deleted_text_colour = 0;
    int32_t deleted_background = 0;
    int32_t special_colour = 0;
    std::array<uint8_t, 60> reserved_68{};
    uint8_t plain_style = 0;    // style bits: 2 bold, 4 italic, 8 underlined, 16 strike-out
    uint8_t deleted_style = 0;
    std::array<uint8_t, 62> reserved_130{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.fixed_text_colour);
        f(4, r.plain_background);
        f(8, r.plain_text_colour);
        f(12, r.highlight_background);
        f(16, r.affix_colour);
        f(20, r.tag_background_colour);
        f(24, r.reserved_24);
        f(56, r.deleted_text_colour);
        f(60, r.deleted_background);
        f(64, r.special_colour);
        f(68, r.reserved_68);
        f(128, r.plain_style);
        f(129, r.deleted_style);
        f(130, r.reserved_130);
    }
};

// The progress parameters handed to the settings store for the shell.
struct TProgressParamsRec : TFixedRecord<TProgressParamsRec, 832> {
    int32_t reserved_value0 = 0;
    int32_t this_step_percent = 0;
    int32_t overall_percent = 0;
    int32_t centre_x = 0;
    int32_t centre_y = 0;
    int32_t reserved_value20 = 0;
    int32_t running_words = 0;
    std::array<char16_t, 201> short_message{};
    std::array<char16_t, 201> long_message{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.reserved_value0);
        f(4, r.this_step_percent);
        f(8, r.overall_percent);
        f(12, r.centre_x);
        f(16, r.centre_y);
        f(20, r.reserved_value20);
        f(24, r.running_words);
        f(28, r.short_message);
        f(430, r.long_message);
    }
};

// The web downloader's proxy settings: four zero-terminated texts.
struct TProxySettingsRec : TFixedRecord<TProxySettingsRec, 908> {
    std::array<char16_t, StoredNameUnits> server{};
    std::array<char16_t, 31> port{};  // decimal text
    std::array<char16_t, 81> user_name{};
    std::array<char16_t, 81> password{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.server);
        f(522, r.port);
        f(584, r.user_name);
        f(746, r.password);
    }
};

// How the media file that belongs to a media tag is found, and its timing.
struct TMediaMarkersRec : TFixedRecord<TMediaMarkersRec, 1316> {
    uint8_t find_mode = 0;  // 0 file-name marker in the tag, 1 the text's own name, 2 lookup table
    std::array<uint8_t, 1> reserved_1{};
    std::array<char16_t, 51> filename_marker{};
    std::array<std::array<char16_t, 11>, 6> media_extensions{};
    std::array<char16_t, StoredNameUnits> lookup_table_name{};
    std::array<uint8_t, 350> reserved_758{};
    int32_t default_duration = 0;  // seconds
    std::array<char16_t, 11> duration_marker{};
    std::array<char16_t, 11> start_marker{};
    std::array<uint8_t, 132> reserved_1156{};
    float margin = 0;  // seconds
    std::array<uint8_t, 24> reserved_1292{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.find_mode);
        f(1, r.reserved_1);
        f(2, r.filename_marker);
        f(104, r.media_extensions);
        f(236, r.lookup_table_name);
        f(758, r.reserved_758);
        f(1108, r.default_duration);
        f(1112, r.duration_marker);
        f(1134, r.start_marker);
        f(1156, r.reserved_1156);
        f(1288, r.margin);
        f(1292, r.reserved_1292);
    }
};

// One text-selection (or within-text) criterion, UTF-16 form: the text to
// look for and two further texts, the in-use count and two flags.
struct Ttext_select_betweensW : TFixedRecord<Ttext_select_betweensW, 496> {
    std::array<char16_t, 81> text{};
    std::array<char16_t, 81> text2{};
    std::array<char16_t, 81> text3{};
    std::array<uint8_t, 2> reserved_486{};
    int32_t in_use = 0;  // above 0 when the entry is in use
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
    std::array<uint8_t, 2> reserved_494{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.text);
        f(162, r.text2);
        f(324, r.text3);
        f(486, r.reserved_486);
        f(488, r.in_use);
        f(492, r.flag1);
        f(493, r.flag2);
        f(494, r.reserved_494);
    }
};

// The same criterion with 8-bit texts in the default ANSI code page.
struct Ttext_select_betweensA : TFixedRecord<Ttext_select_betweensA, 252> {
    std::array<uint8_t, 81> text{};
    std::array<uint8_t, 81> text2{};
    std::array<uint8_t, 81> text3{};
    std::array<uint8_t, 1> reserved_243{};
    int32_t in_use = 0;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
    std::array<uint8_t, 2> reserved_250{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.text);
        f(81, r.text2);
        f(162, r.text3);
        f(243, r.reserved_243);
        f(244, r.in_use);
        f(248, r.flag1);
        f(249, r.flag2);
        f(250, r.reserved_250);
    }
};

// The concordance settings: search, context and exclusion words, horizons,
// display and computation switches.
struct TConcSettingsRec32 : TFixedRecord<TConcSettingsRec32, 2580> {
    std::array<char16_t, 81> search_word{};
    std::array<char16_t, 81> exclusion_words{};
    std::array<uint8_t, 162> reserved_324{};
    std::array<char16_t, 81> context_words{};
    int32_t entries_wanted_per_sw = 0;
    int32_t current_entries = 0;
    int32_t original_entries = 0;
    int32_t running_words = 0;
    std::array<uint8_t, 1040> reserved_664{};
    std::array<int16_t, 2> CollocateHorizons{};  // left, right
    std::array<int16_t, 2> context_horizons{};   // left, right
    std::array<uint8_t, 2> reserved_1712{};
    std::array<int16_t, 2> cluster_window{};  // left and right reach, low byte used
    uint16_t min_cluster_freq = 0;
    uint8_t keep_case_for_clusters = 0;
    std::array<uint8_t, 2> reserved_1721{};
    uint8_t plot_computed = 0;
    uint8_t clusters_computed = 0;
    uint8_t patterns_computed = 0;
    uint8_t collocates_computed = 0;
    std::array<uint8_t, 2> reserved_1727{};
    uint8_t association_computed = 0;
    uint8_t ShowRawNumbers = 0;
    uint8_t stop_list_for_collocates = 0;
    std::array<uint8_t, 1> reserved_1732{};
    uint8_t Blanking = 0;
    std::array<uint8_t, 1> reserved_1734{};
    uint8_t exclusion_words_in_use = 0;
    uint8_t context_words_in_use = 0;
    uint8_t collocate_stop_at = 0;  // 0 no limits .. 6 end of text
    uint8_t pattern_min_length = 0;
    uint8_t SWPadded = 0;
    uint16_t CharactersToSaveOnDisk = 0;
    uint16_t pattern_min_frequency = 0;
    uint8_t display_set = 0;  // bit 0 hide tag-file tags, bit 3 sentence only, bit 4 tag string only
    std::array<uint8_t, 3> sort_kinds{};
    std::array<uint8_t, 3> sort_case_sensitive{};
    std::array<uint8_t, 3> reserved_1751{};
    std::array<uint8_t, 3> sort_level_in_use{};
    uint8_t context_stop_at = 0;
    std::array<int16_t, 2> cluster_words{};  // shortest, longest
    uint8_t association_measure = 0;         // TMutualInfoProc 0..5
    uint8_t search_word_storage_level = 0;   // 3 when written by this version
    std::array<uint8_t, 1> reserved_1764{};
    uint8_t collocate_min_texts = 0;
    uint8_t tag_hiding_set = 0;  // bit 0 undefined tags .. bit 4 sections
    std::array<uint8_t, 1> reserved_1767{};
    uint8_t ShowFullFilenamePath = 0;
    uint8_t skip_punctuation = 0;
    uint8_t merge_sws_for_collocates = 0;
    std::array<uint8_t, 1> reserved_1771{};
    int32_t CharactersForTextOnly = 0;
    std::array<uint8_t, 1> reserved_1776{};
    uint8_t lemma_mode = 0;
    uint8_t keep_case = 0;
    uint8_t timeline_computed = 0;
    std::array<uint8_t, 1> reserved_1780{};
    uint8_t stop_list_for_concordances = 0;
    uint8_t plot_row_order = 0;  // copied into byte 8 of the plot choices
    uint8_t brackets_translated = 0;
    int32_t avoid_hits_within = 0;  // below 0: off
    std::array<uint8_t, 792> reserved_1788{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.search_word);
        f(162, r.exclusion_words);
        f(324, r.reserved_324);
        f(486, r.context_words);
        f(648, r.entries_wanted_per_sw);
        f(652, r.current_entries);
        f(656, r.original_entries);
        f(660, r.running_words);
        f(664, r.reserved_664);
        f(1704, r.CollocateHorizons);
        f(1708, r.context_horizons);
        f(1712, r.reserved_1712);
        f(1714, r.cluster_window);
        f(1718, r.min_cluster_freq);
        f(1720, r.keep_case_for_clusters);
        f(1721, r.reserved_1721);
        f(1723, r.plot_computed);
        f(1724, r.clusters_computed);
        f(1725, r.patterns_computed);
        f(1726, r.collocates_computed);
        f(1727, r.reserved_1727);
        f(1729, r.association_computed);
        f(1730, r.ShowRawNumbers);
        f(1731, r.stop_list_for_collocates);
        f(1732, r.reserved_1732);
        f(1733, r.Blanking);
        f(1734, r.reserved_1734);
        f(1735, r.exclusion_words_in_use);
        f(1736, r.context_words_in_use);
        f(1737, r.collocate_stop_at);
        f(1738, r.pattern_min_length);
        f(1739, r.SWPadded);
        f(1740, r.CharactersToSaveOnDisk);
        f(1742, r.pattern_min_frequency);
        f(1744, r.display_set);
        f(1745, r.sort_kinds);
        f(1748, r.sort_case_sensitive);
        f(1751, r.reserved_1751);
        f(1754, r.sort_level_in_use);
        f(1757, r.context_stop_at);
        f(1758, r.cluster_words);
        f(1762, r.association_measure);
        f(1763, r.search_word_storage_level);
        f(1764, r.reserved_1764);
        f(1765, r.collocate_min_texts);
        f(1766, r.tag_hiding_set);
        f(1767, r.reserved_1767);
        f(1768, r.ShowFullFilenamePath);
        f(1769, r.skip_punctuation);
        f(1770, r.merge_sws_for_collocates);
        f(1771, r.reserved_1771);
        f(1772, r.CharactersForTextOnly);
        f(1776, r.reserved_1776);
        f(1777, r.lemma_mode);
        f(1778, r.keep_case);
        f(1779, r.timeline_computed);
        f(1780, r.reserved_1780);
        f(1781, r.stop_list_for_concordances);
        f(1782, r.plot_row_order);
        f(1783, r.brackets_translated);
        f(1784, r.avoid_hits_within);
        f(1788, r.reserved_1788);
    }
};

// The 57-byte stored-file header that begins every saved results file: the
// writing tool's signature, the header length, two values of the writer and
// the list-kind signature as a short string of at most 40 characters. The
// last signature byte (offset 56) doubles as the block marker: 9 when the
// extra-stuff block follows the header.
struct TCheckSignature : TFixedRecord<TCheckSignature, 57> {
    static constexpr int MaxSignatureLength = 40;
    int32_t tool_signature = 0;
    int32_t header_length = 0;  // always 57
    int32_t CheckHeight = 0;
    int32_t CheckWidth = 0;
    uint8_t signature_length = 0;
    std::array<uint8_t, 40> signature{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.tool_signature);
        f(4, r.header_length);
        f(8, r.CheckHeight);
        f(12, r.CheckWidth);
        f(16, r.signature_length);
        f(17, r.signature);
    }
    // The signature text (its stated length, at most 40 bytes).
    QByteArray SignatureText() const;
    // Stores at most 40 bytes; the bytes after the text become 0.
    void SetSignatureText(const QByteArray &text);
    uint8_t BlockMarker() const { return signature[39]; }
    void SetBlockMarker(uint8_t marker) { signature[39] = marker; }
};

// One chosen text: where it is, what it is and what was found in it.
struct TChosenFile_BaseRec : TFixedRecord<TChosenFile_BaseRec, 72> {
    int32_t folder_index = -1;  // into the set's folder list; -1 while not placed
    int32_t zip_entry = 0;      // 0 plain file; from 1 the member of the zip archive
    double last_write = 0;      // TDateTime
    int64_t size = 0;
    int32_t words = -1;         // running words; below 1 while unknown
    uint8_t scrambled = 0;     // a ".MVencrypted" text
    std::array<uint8_t, 3> reserved_29{};
    uint8_t status = 0;  // 0 not checked, 1 wanted, 2 not found
    uint8_t kind = 0;    // 1 ANSI, 2 UTF-8, 4 UTF-16, 64 UTF-16 big-endian, 32 in a zip, 8/16 further formats
    std::array<uint8_t, 2> reserved_34{};
    int32_t version = 0;
    double text_date = 0;  // Julian day number (with the suite's added constant)
    int32_t entries_found = 0;
    std::array<uint8_t, 8> reserved_52{};
    TMVLongintList *jump_list = nullptr;  // not owned by the record
    QString file_name;                    // without folder
    std::array<uint8_t, 4> reserved_68{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.folder_index);
        f(4, r.zip_entry);
        f(8, r.last_write);
        f(16, r.size);
        f(24, r.words);
        f(28, r.scrambled);
        f(29, r.reserved_29);
        f(32, r.status);
        f(33, r.kind);
        f(34, r.reserved_34);
        f(36, r.version);
        f(40, r.text_date);
        f(48, r.entries_found);
        f(52, r.reserved_52);
        f(60, r.jump_list);
        f(64, r.file_name);
        f(68, r.reserved_68);
    }
};

// A chosen text with its folder name.
struct TChosenFileDetailsFullRec : TFixedRecord<TChosenFileDetailsFullRec, 80> {
    TChosenFile_BaseRec base;
    QString folder;
    std::array<uint8_t, 4> reserved_76{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.base);
        f(72, r.folder);
        f(76, r.reserved_76);
    }
};

// Totals kept with a chosen-texts set.
struct TFileInfoExtraStatsRec : TFixedRecord<TFileInfoExtraStatsRec, 40> {
    int64_t TotalBytes = 0;
    int32_t ZipsAdded = 0;
    int32_t version = 0;  // at least 2 when written
    std::array<uint8_t, 24> reserved_16{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.TotalBytes);
        f(8, r.ZipsAdded);
        f(12, r.version);
        f(16, r.reserved_16);
    }
};

// What the text reader found about one text file.
struct TFileHandledRec : TFixedRecord<TFileHandledRec, 56> {
    int64_t size = 0;
    uint8_t is_html = 0;
    uint8_t is_zip_member = 0;
    uint8_t is_unicode = 0;             // the buffer is UTF-16
    uint8_t rejected_by_criteria = 0;   // the text-selection criteria refused it
    uint8_t converted_to_unicode = 0;   // converted from 8-bit text
    uint8_t utf8_signature = 0;         // the file began with a UTF-8 signature
    std::array<uint8_t, 42> reserved_14{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.size);
        f(8, r.is_html);
        f(9, r.is_zip_member);
        f(10, r.is_unicode);
        f(11, r.rejected_by_criteria);
        f(12, r.converted_to_unicode);
        f(13, r.utf8_signature);
        f(14, r.reserved_14);
    }
};

// Header of a pre-parsed copy of a text (840 bytes). The first bytes after
// the version tie the copy to what it was made from: the text's size and
// modification time, a fingerprint of the settings that shaped the prepared
// text, and the number of chunks the copy holds.
struct TBufferSignature : TFixedRecord<TBufferSignature, 840> {
    int32_t version_num = 0;
    int64_t text_size = 0;             // @4
    int64_t text_modified_ms = 0;      // @12, milliseconds since 1970 (UTC)
    int64_t settings_fingerprint = 0;  // @20
    int32_t chunk_count = 0;           // @28
    std::array<uint8_t, 800> spare{};
    std::array<char16_t, 4> signature_const{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.version_num);
        f(4, r.text_size);
        f(12, r.text_modified_ms);
        f(20, r.settings_fingerprint);
        f(28, r.chunk_count);
        f(32, r.spare);
        f(832, r.signature_const);
    }
};
inline constexpr std::array<char16_t, 4> BufferSignatureChars{0x0008, 0x0063, 0xFEFF, 0xAE99};

// Details of one prepared buffer (80 bytes): media and section tags found,
// the characters of the buffer, the eight text-segment marker counts (codes
// 14 to 21). The section-starts list lives in memory only. A pre-parsed copy
// also keeps where the chunk lay in the text file and whether its text is
// UTF-16.
struct TBufferDetailsRec : TFixedRecord<TBufferDetailsRec, 80> {
    uint8_t HasMediaTags = 0;
    uint8_t HasSectionTags = 0;
    std::array<uint8_t, 2> reserved_2{};
    int32_t ValidBufferCharacters = 0;
    std::array<uint8_t, 4> SectionStarts_slot{};
    std::array<int32_t, 8> ArrayOfTextMarkersFound{};
    uint32_t chunk_from = 0;      // @44, the chunk's first byte in the text file
    uint32_t chunk_ended_at = 0;  // @48, the byte after its last one
    uint8_t text_is_unicode = 0;  // @52
    std::array<uint8_t, 27> spare{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.HasMediaTags);
        f(1, r.HasSectionTags);
        f(2, r.reserved_2);
        f(4, r.ValidBufferCharacters);
        f(8, r.SectionStarts_slot);
        f(12, r.ArrayOfTextMarkersFound);
        f(44, r.chunk_from);
        f(48, r.chunk_ended_at);
        f(52, r.text_is_unicode);
        f(53, r.spare);
    }
};

// Running counts of the text scanner up to a point of a text: words; the
// number of the sentence, paragraph, heading and section; the position
// within each of those units; the length of each unit once it has ended.
struct TSearchStatsRec : TFixedRecord<TSearchStatsRec, 60> {
    int32_t words = 0;
    std::array<int32_t, 4> unit_numbers{};  // sentence, paragraph, heading, section
    int32_t reserved_value20 = 0;
    std::array<int32_t, 4> positions_in_units{};
    int32_t reserved_value40 = 0;
    std::array<int32_t, 4> unit_lengths{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.words);
        f(4, r.unit_numbers);
        f(20, r.reserved_value20);
        f(24, r.positions_in_units);
        f(40, r.reserved_value40);
        f(44, r.unit_lengths);
    }
};

// Statistics of one text (or of all texts, the overall record). Counts are
// int32, means and deviations singles. The file name is stored apart from
// the first 328 bytes.
struct one_text_stats_rec : TFixedRecord<one_text_stats_rec, 332> {
    int32_t tokens_used = 0;
    float tokens_mean = 0;
    float tokens_deviation = 0;
    int32_t sentences = 0;
    float sentences_mean = 0;
    float sentences_deviation = 0;
    int32_t paragraphs = 0;
    float paragraphs_mean = 0;
    float paragraphs_deviation = 0;
    int32_t headings = 0;
    float headings_mean = 0;
    float headings_deviation = 0;
    int32_t sections = 0;
    float sections_mean = 0;
    float sections_deviation = 0;
    int32_t running_words = 0;
    int32_t stop_list_tokens = 0;
    int32_t stop_list_types = 0;
    int32_t numbers_removed = 0;
    int32_t types = 0;
    int32_t sttr_basis = 0;  // words per segment of the standardised type/token ratio
    int32_t running_words_used = 0;
    double date = 0;  // Julian day number
    uint8_t file_exists = 0;
    std::array<uint8_t, 3> reserved_97{};
    int32_t text_size = 0;
    int32_t sttr_segments = 0;
    float sttr_mean = 0;
    float sttr_deviation = 0;
    std::array<int32_t, 51> word_lengths{};  // words of length 0..50
    int32_t text_number = 0;
    int32_t folder_index = 0;
    QString file_name;
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.tokens_used);
        f(4, r.tokens_mean);
        f(8, r.tokens_deviation);
        f(12, r.sentences);
        f(16, r.sentences_mean);
        f(20, r.sentences_deviation);
        f(24, r.paragraphs);
        f(28, r.paragraphs_mean);
        f(32, r.paragraphs_deviation);
        f(36, r.headings);
        f(40, r.headings_mean);
        f(44, r.headings_deviation);
        f(48, r.sections);
        f(52, r.sections_mean);
        f(56, r.sections_deviation);
        f(60, r.running_words);
        f(64, r.stop_list_tokens);
        f(68, r.stop_list_types);
        f(72, r.numbers_removed);
        f(76, r.types);
        f(80, r.sttr_basis);
        f(84, r.running_words_used);
        f(88, r.date);
        f(96, r.file_exists);
        f(97, r.reserved_97);
        f(100, r.text_size);
        f(104, r.sttr_segments);
        f(108, r.sttr_mean);
        f(112, r.sttr_deviation);
        f(116, r.word_lengths);
        f(320, r.text_number);
        f(324, r.folder_index);
        f(328, r.file_name);
    }
};

// One point of a plot: a word position and a text.
struct TV2GeneralPlotDataRec {
    int32_t position = 0;
    QString text;
};
using TGeneralPlotArray = QList<TV2GeneralPlotDataRec>;

// Hits and words of one period of a time line.
struct THitsAndWordCount {
    int32_t hits = 0;
    int32_t words = 0;
};
using TArrayOfHitsAndWordCounts = QList<THitsAndWordCount>;

// A time line of one search word (packed; its first 109 bytes are stored).
struct TTimeLineDataRec : TFixedRecord<TTimeLineDataRec, 117> {
    uint8_t plot_base = 0;
    std::array<double, 2> period_range{};  // first and last period dates
    uint32_t word_count = 0;
    uint32_t hit_count = 0;
    int32_t period_count = 0;
    int32_t max_period_hits = 0;
    int32_t max_period_words = 0;
    float hits_per_1000 = 0;
    float dispersion = 0;
    std::array<uint8_t, 64> spare{};
    TMemorySlot<TArrayOfHitsAndWordCounts> periods;
    QString sw_string;
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.plot_base);
        f(1, r.period_range);
        f(17, r.word_count);
        f(21, r.hit_count);
        f(25, r.period_count);
        f(29, r.max_period_hits);
        f(33, r.max_period_words);
        f(37, r.hits_per_1000);
        f(41, r.dispersion);
        f(45, r.spare);
        f(109, r.periods);
        f(113, r.sw_string);
    }
};

// The heading of one results-grid column. Its first 196 bytes are stored in
// saved lists; the hint and the caption follow there as stored strings.
struct grid_head_type32 : TFixedRecord<grid_head_type32, 204> {
    static constexpr int StoredBytes = 196;
    uint8_t Alignment = 0;     // 0 centred, 1/5 left, 2 right, 3 decimal, 6 concordance line
    uint8_t TypefaceBits = 0;  // 2 bold, 4 italic, 8 underlined, 16 strike-out
    uint8_t Editable = 0;     // the column's cells can be edited
    std::array<uint8_t, 1> reserved_3{};
    float VisibilityThreshold = 0;
    uint8_t DecimalPlaces = 0;
    std::array<uint8_t, 3> reserved_9{};
    int32_t TextColour = 0;
    int32_t BackgroundColour = 0;
    uint8_t CaseSettable = 0;  // also set on the collocate position columns
    uint8_t IsComputed = 0;
    uint8_t IsNumeric = 0;
    uint8_t Visible = 0;
    int16_t OriginalColumn = 0;
    int16_t ScreenWidth = 0;  // negative while hidden
    uint8_t LetterCase = 0;   // 0 upper, 1 title, 2 lower, 3 as in the source
    std::array<uint8_t, 3> reserved_29{};
    uint8_t WrapText = 0;
    uint8_t CaptionEdited = 0;
    uint8_t ShowAsPercentages = 0;
    uint8_t HeadingVersion = 0;  // stamped when written
    int32_t HelpContext = 0;     // also the column identifier
    int32_t HeadingStringNumber = 0;
    std::array<float, ColumnTotalCount> ColumnTotals{};  // total, max, min, mean, sd, 12 division shares
    uint8_t TimelineBase = 0;
    uint8_t DatesRounded = 0;
    uint8_t SortMark = 0;  // 0 none, 1 descending, 2 ascending
    uint8_t HasBackground = 0;
    uint8_t CollocatePosition = 0;  // 50 the node
    std::array<uint8_t, 3> reserved_117{};
    uint8_t IsSetColumn = 0;  // column kind; 1 a set column
    std::array<uint8_t, 3> reserved_121{};
    uint8_t BackgroundWanted = 0;
    uint8_t ColourWanted = 0;
    std::array<uint8_t, 70> reserved_126{};
    QString Hint;
    QString Caption;
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.Alignment);
        f(1, r.TypefaceBits);
        f(2, r.Editable);
        f(3, r.reserved_3);
        f(4, r.VisibilityThreshold);
        f(8, r.DecimalPlaces);
        f(9, r.reserved_9);
        f(12, r.TextColour);
        f(16, r.BackgroundColour);
        f(20, r.CaseSettable);
        f(21, r.IsComputed);
        f(22, r.IsNumeric);
        f(23, r.Visible);
        f(24, r.OriginalColumn);
        f(26, r.ScreenWidth);
        f(28, r.LetterCase);
        f(29, r.reserved_29);
        f(32, r.WrapText);
        f(33, r.CaptionEdited);
        f(34, r.ShowAsPercentages);
        f(35, r.HeadingVersion);
        f(36, r.HelpContext);
        f(40, r.HeadingStringNumber);
        f(44, r.ColumnTotals);
        f(112, r.TimelineBase);
        f(113, r.DatesRounded);
        f(114, r.SortMark);
        f(115, r.HasBackground);
        f(116, r.CollocatePosition);
        f(117, r.reserved_117);
        f(120, r.IsSetColumn);
        f(121, r.reserved_121);
        f(124, r.BackgroundWanted);
        f(125, r.ColourWanted);
        f(126, r.reserved_126);
        f(196, r.Hint);
        f(200, r.Caption);
    }
};
using TGrid_header_array = QList<grid_head_type32>;

// What one cell holds (drawgrid_data_rec::DataType): the grid formats and
// paints each kind its own way.
enum TCellDataType : uint8_t {
    TextCellDataType = 0,
    IntegerCellDataType = 1,
    RealCellDataType = 2,
    PlotCellDataType = 3,
    DateCellDataType = 4,  // JulianDate, shown as a date
    TimelineCellDataType = 5,
};

// The kinds of display a results list is drawn for: a list's BaseGridKind,
// the grid's kind of display and the kind a list is asked for a cell in
// (DrawgridDataRec, ConvertedForFrequency). A list that shows its entries in
// more than one order or form tells them apart by it.
enum TGridKind : uint8_t {
    PlainGridKind = 0,  // a list's only display
    PlottingGridKind = 2,
    CollocateGridKind = 4,
    DetailedConsistencyGridKind = 5,
    WordlistGridKind = 6,           // a word list in its alphabetical order
    WordlistFrequencyGridKind = 7,  // ... and in its frequency order
    StatsGridKind = 8,
    FilenameGridKind = 9,  // the file names of a list's texts
    TimelineGridKind = 10,
    KeyWordGridKind = 11,
    KWDBGridKind = 12,
    KWDBAssociateGridKind = 13,
    KWClusterGridKind = 14,
    KWDBClumpsGridKind = 15,
    KWPlotGridKind = 16,
    KWLinkGridKind = 17,
    MutualInfoGridKind = 21,
    DetailedConsistencyRelationsGridKind = 22,
    TextWindowGridKind = 29,  // a tool window that shows text, not a grid
};

// What a results list tells the grid about one cell. It begins with the
// column's heading; the shown text is Prefix + Text + Suffix.
struct drawgrid_data_rec : TFixedRecord<drawgrid_data_rec, 504> {
    grid_head_type32 heading;
    uint8_t DataType = TextCellDataType;  // a TCellDataType
    std::array<uint8_t, 3> reserved_205{};
    int32_t Column = 0;
    int32_t Row = 0;
    TExtraFontList *ExtraFont = nullptr;  // the entry's extra fonts, not owned
    uint8_t Deleted = 0;
    uint8_t JoinedElsewhere = 0;
    uint8_t HasJoined = 0;
    uint8_t Matched = 0;
    uint8_t Marking = 0;  // 0 none, 1 first marking kind, 2 another
    std::array<uint8_t, 3> reserved_225{};
    TMemorySlot<TGeneralPlotArray> PlotData;
    TTimeLineDataRec TimelineData;
    std::array<uint8_t, 3> reserved_349{};
    QString Prefix;
    QString Suffix;
    QString Text;
    QString Text2;
    float Value = 0;
    uint8_t InRange = 0;  // the row shows an entry (or a total row)
    uint8_t TopLeft = 0;
    uint8_t MainColumn = 0;
    uint8_t TwoValues = 0;
    uint8_t NumberFlag = 0;  // the number is a percentage
    std::array<uint8_t, 7> reserved_377{};
    double JulianDate = 0;
    float Value1 = 0;  // the two values of a TwoValues cell
    float Value2 = 0;
    int32_t PlotLength = 0;        // plotted length of a plot cell
    int32_t PlotLongestWords = 0;  // words of the largest text
    int32_t PlotAllWords = 0;      // words of all texts
    float RawValue = 0;
    uint8_t PercentageColouring = 0;
    uint8_t LemmaDisplay = 0;
    uint8_t IsDataCell = 0;
    std::array<uint8_t, 1> reserved_419{};
    int32_t HitLength = 0;  // concordance column: the hit's length
    int32_t SWColumn = 0;   // ... and the search word's character column
    uint8_t DateType = 0;
    std::array<uint8_t, 75> reserved_429{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.heading);
        f(204, r.DataType);
        f(205, r.reserved_205);
        f(208, r.Column);
        f(212, r.Row);
        f(216, r.ExtraFont);
        f(220, r.Deleted);
        f(221, r.JoinedElsewhere);
        f(222, r.HasJoined);
        f(223, r.Matched);
        f(224, r.Marking);
        f(225, r.reserved_225);
        f(228, r.PlotData);
        f(232, r.TimelineData);
        f(349, r.reserved_349);
        f(352, r.Prefix);
        f(356, r.Suffix);
        f(360, r.Text);
        f(364, r.Text2);
        f(368, r.Value);
        f(372, r.InRange);
        f(373, r.TopLeft);
        f(374, r.MainColumn);
        f(375, r.TwoValues);
        f(376, r.NumberFlag);
        f(377, r.reserved_377);
        f(384, r.JulianDate);
        f(392, r.Value1);
        f(396, r.Value2);
        f(400, r.PlotLength);
        f(404, r.PlotLongestWords);
        f(408, r.PlotAllWords);
        f(412, r.RawValue);
        f(416, r.PercentageColouring);
        f(417, r.LemmaDisplay);
        f(418, r.IsDataCell);
        f(419, r.reserved_419);
        f(420, r.HitLength);
        f(424, r.SWColumn);
        f(428, r.DateType);
        f(429, r.reserved_429);
    }
};

// The results grid's printing state: page geometry, scale, header and footer.
struct TMVPrinter_rec : TFixedRecord<TMVPrinter_rec, 920> {
    int16_t filled = 0;  // 0 while the record was never filled
    std::array<uint8_t, 482> reserved_2{};
    int32_t rows_height = 0;  // height for rows on one page, printer pixels
    int32_t preview_pixels_per_inch = 0;
    std::array<uint8_t, 4> reserved_492{};
    std::array<int32_t, 4> paper_mm{};      // left, top, right, bottom
    std::array<int32_t, 4> printable_mm{};  // left margin, top margin, right edge, bottom edge
    std::array<int32_t, 4> printable_px{};  // the same in printer pixels
    std::array<uint8_t, 16> reserved_544{};
    int32_t paper_width_mm = 0;
    int32_t paper_height_mm = 0;
    float scale = 0;  // screen pixels to printer pixels
    uint8_t header_shown = 0;
    uint8_t footer_shown = 0;
    std::array<char16_t, 81> header_text{};
    std::array<char16_t, 81> footer_text{};
    std::array<uint8_t, 2> reserved_898{};
    std::array<float, 4> margins{};  // in `units`
    uint8_t units = 0;               // TPrint_measurement_units
    uint8_t colour = 0;              // colour or monochrome
    uint8_t orientation = 0;         // 1 landscape, otherwise portrait
    std::array<uint8_t, 1> reserved_919{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.filled);
        f(2, r.reserved_2);
        f(484, r.rows_height);
        f(488, r.preview_pixels_per_inch);
        f(492, r.reserved_492);
        f(496, r.paper_mm);
        f(512, r.printable_mm);
        f(528, r.printable_px);
        f(544, r.reserved_544);
        f(560, r.paper_width_mm);
        f(564, r.paper_height_mm);
        f(568, r.scale);
        f(572, r.header_shown);
        f(573, r.footer_shown);
        f(574, r.header_text);
        f(736, r.footer_text);
        f(898, r.reserved_898);
        f(900, r.margins);
        f(916, r.units);
        f(917, r.colour);
        f(918, r.orientation);
        f(919, r.reserved_919);
    }
};

// The key-word settings of a key-word computation. `max_wanted` is kept
// positive in memory; the document stores it negated.
struct MV_keywords_settings_type32 : TFixedRecord<MV_keywords_settings_type32, 2664> {
    fixed_lang_details_rec32 lang_details;
    float max_p_value = 0;
    int16_t kw_min_freq = 0;
    std::array<uint8_t, 2> reserved_1046{};
    int32_t max_wanted = 0;
    int32_t study_running_words = 0;
    int32_t reference_running_words = 0;
    int32_t min_cluster_freq = 0;
    int32_t min_links_per_kw = 0;
    int32_t max_hits_for_links = 0;
    int32_t min_link_strength = 0;
    int32_t min_link_span = 0;
    int32_t max_link_span = 0;
    std::array<uint8_t, 488> reserved_1084{};
    uint8_t keyness_procedure = 0;
    std::array<uint8_t, 6> reserved_1573{};
    uint8_t exclude_negative_kws = 0;
    uint8_t handling_amount = 0;
    uint8_t plots_done = 0;
    uint8_t links_done = 0;
    std::array<uint8_t, 5> reserved_1583{};
    uint8_t several_texts = 0;
    uint8_t full_lemmas = 0;
    std::array<uint8_t, 2> reserved_1590{};
    int32_t kws_version = 0;
    int32_t percent_found = 0;
    float consistency_percent = 0;
    std::array<uint8_t, 16> reserved_1604{};
    std::array<char16_t, StoredNameUnits> source_text_name{};
    std::array<char16_t, StoredNameUnits> reference_corpus_name{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.lang_details);
        f(1040, r.max_p_value);
        f(1044, r.kw_min_freq);
        f(1046, r.reserved_1046);
        f(1048, r.max_wanted);
        f(1052, r.study_running_words);
        f(1056, r.reference_running_words);
        f(1060, r.min_cluster_freq);
        f(1064, r.min_links_per_kw);
        f(1068, r.max_hits_for_links);
        f(1072, r.min_link_strength);
        f(1076, r.min_link_span);
        f(1080, r.max_link_span);
        f(1084, r.reserved_1084);
        f(1572, r.keyness_procedure);
        f(1573, r.reserved_1573);
        f(1579, r.exclude_negative_kws);
        f(1580, r.handling_amount);
        f(1581, r.plots_done);
        f(1582, r.links_done);
        f(1583, r.reserved_1583);
        f(1588, r.several_texts);
        f(1589, r.full_lemmas);
        f(1590, r.reserved_1590);
        f(1592, r.kws_version);
        f(1596, r.percent_found);
        f(1600, r.consistency_percent);
        f(1604, r.reserved_1604);
        f(1620, r.source_text_name);
        f(2142, r.reference_corpus_name);
    }
};

// The key-word database settings.
struct TKeyWord_Database_settings : TFixedRecord<TKeyWord_Database_settings, 68> {
    int32_t n_texts_in_database = 0;
    int32_t min_texts_per_word = 0;
    int32_t min_associate_texts = 0;
    int32_t min_kws_per_text = 0;
    uint8_t associate_procedure = 0;  // TMutualInfoProc
    uint8_t showing_related_clusters = 0;
    std::array<uint8_t, 2> reserved_18{};
    float min_associate_strength = 0;
    int32_t n_related_clusters = 0;
    std::array<uint8_t, 40> reserved_28{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.n_texts_in_database);
        f(4, r.min_texts_per_word);
        f(8, r.min_associate_texts);
        f(12, r.min_kws_per_text);
        f(16, r.associate_procedure);
        f(17, r.showing_related_clusters);
        f(18, r.reserved_18);
        f(20, r.min_associate_strength);
        f(24, r.n_related_clusters);
        f(28, r.reserved_28);
    }
};

// The detailed-consistency settings.
struct TDetConsistSettings : TFixedRecord<TDetConsistSettings, 56> {
    int32_t n_texts = 0;
    uint8_t show_as_percentages = 0;  // frequencies as shares of the word's total
    std::array<uint8_t, 7> reserved_5{};
    int32_t min_total_frequency = 0;
    int32_t min_texts = 0;
    std::array<uint8_t, 36> reserved_20{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.n_texts);
        f(4, r.show_as_percentages);
        f(5, r.reserved_5);
        f(12, r.min_total_frequency);
        f(16, r.min_texts);
        f(20, r.reserved_20);
    }
};

// The word-list settings of one word-list run.
struct wordlist_settings_rec : TFixedRecord<wordlist_settings_rec, 24> {
    int16_t sttr_block_size = 0;
    std::array<uint8_t, 2> reserved_2{};
    int32_t running_words = 0;
    int32_t types_count = 0;
    int32_t entry_count = 0;
    int32_t max_frequency = 0;
    uint8_t case_sensitive = 0;
    uint8_t min_frequency = 0;
    uint8_t min_word_length = 0;
    uint8_t max_word_length = 0;
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.sttr_block_size);
        f(2, r.reserved_2);
        f(4, r.running_words);
        f(8, r.types_count);
        f(12, r.entry_count);
        f(16, r.max_frequency);
        f(20, r.case_sensitive);
        f(21, r.min_frequency);
        f(22, r.min_word_length);
        f(23, r.max_word_length);
    }
};

// The association (mutual information) settings of an index.
struct TMutual_info_settings32 : TFixedRecord<TMutual_info_settings32, 180> {
    uint8_t version = 0;  // 7 when saved
    uint8_t stop_at = 0;  // 0 no limits .. 6 end of text
    uint8_t omit_same_type = 0;
    uint8_t omit_numbers = 0;
    uint8_t both_ways = 0;
    std::array<uint8_t, 1> reserved_5{};
    uint8_t left_and_right = 0;
    uint8_t stop_list_filter = 0;  // 0 none, 1 word 1, 2 word 2, 3 either
    uint8_t threshold_mode = 0;    // 0 every measure must reach its minimum
    std::array<uint8_t, 7> reserved_9{};
    int32_t span = 0;
    int32_t min_frequency = 0;
    float max_working_percent = 0;
    std::array<float, 6> min_scores{};
    std::array<uint8_t, 44> reserved_52{};
    int32_t min_texts = 0;
    std::array<uint8_t, 80> reserved_100{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.version);
        f(1, r.stop_at);
        f(2, r.omit_same_type);
        f(3, r.omit_numbers);
        f(4, r.both_ways);
        f(5, r.reserved_5);
        f(6, r.left_and_right);
        f(7, r.stop_list_filter);
        f(8, r.threshold_mode);
        f(9, r.reserved_9);
        f(16, r.span);
        f(20, r.min_frequency);
        f(24, r.max_working_percent);
        f(28, r.min_scores);
        f(52, r.reserved_52);
        f(96, r.min_texts);
        f(100, r.reserved_100);
    }
};

// The word-cluster settings of an index.
struct TWordClusterSettingsRec : TFixedRecord<TWordClusterSettingsRec, 40> {
    int32_t min_cluster_length = 0;
    int32_t min_frequency = 0;
    float max_working_percent = 0;
    uint8_t break_mode = 0;  // 0 none, 1 punctuation, 2 sentence .. 5 section end
    std::array<uint8_t, 3> reserved_13{};
    int32_t max_cluster_length = 0;  // at most 102
    int32_t max_seconds_per_type = 0;
    std::array<uint8_t, 16> reserved_24{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.min_cluster_length);
        f(4, r.min_frequency);
        f(8, r.max_working_percent);
        f(12, r.break_mode);
        f(13, r.reserved_13);
        f(16, r.max_cluster_length);
        f(20, r.max_seconds_per_type);
        f(24, r.reserved_24);
    }
};

// The settings of a word-list index, stored at the end of its ".tokens" file.
struct wordlist_index_settings_rec : TFixedRecord<wordlist_index_settings_rec, 3352> {
    int32_t running_words_at_open = 0;  // stored as -(value+1)
    textsett_rec32 text_settings;
    TMutual_info_settings32 mutual_info;
    int32_t colloc_horizons = 0;  // the concordance settings' collocate horizons
    wordlist_settings_rec wordlist_settings;
    int32_t uncounted_tokens = 0;
    TWordClusterSettingsRec cluster_settings;
    uint8_t process_all = 0;
    uint8_t clusters_per_text = 0;
    uint8_t index_is_unicode = 0;
    uint8_t unicode_decided = 0;
    int32_t save_counter = 0;
    int32_t min_type_frequency = 0;
    uint8_t listed_words_only = 0;  // token totals from the listed words only
    std::array<uint8_t, 55> reserved_3297{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.running_words_at_open);
        f(4, r.text_settings);
        f(3032, r.mutual_info);
        f(3212, r.colloc_horizons);
        f(3216, r.wordlist_settings);
        f(3240, r.uncounted_tokens);
        f(3244, r.cluster_settings);
        f(3284, r.process_all);
        f(3285, r.clusters_per_text);
        f(3286, r.index_is_unicode);
        f(3287, r.unicode_decided);
        f(3288, r.save_counter);
        f(3292, r.min_type_frequency);
        f(3296, r.listed_words_only);
        f(3297, r.reserved_3297);
    }
};

// One collocate of a concordance's search word.
struct TCollocateEntryRec32 : TFixedRecord<TCollocateEntryRec32, 272> {
    float relation = 0;
    int32_t max_position_freq = 0;
    int32_t total = 0;
    int32_t total_left = 0;
    int32_t total_right = 0;
    int32_t texts = 0;
    int32_t sw_number = 0;
    TMemorySlot<QList<int32_t>> position_freqs;
    QString word;
    QString prefix;
    QString suffix;
    QString sw_text;
    int32_t lemma_total = 0;
    int32_t lemma_total_left = 0;
    int32_t lemma_total_right = 0;
    int32_t lemma_texts = 0;
    int32_t lemma_max_position_freq = 0;
    TMemorySlot<QList<int32_t>> lemma_position_freqs;
    uint8_t is_lemmatised = 0;
    std::array<uint8_t, 3> spare_73{};
    float *relationship = nullptr;  // the row's six scores while scoring runs
    std::array<uint8_t, 192> spare_80{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.relation);
        f(4, r.max_position_freq);
        f(8, r.total);
        f(12, r.total_left);
        f(16, r.total_right);
        f(20, r.texts);
        f(24, r.sw_number);
        f(28, r.position_freqs);
        f(32, r.word);
        f(36, r.prefix);
        f(40, r.suffix);
        f(44, r.sw_text);
        f(48, r.lemma_total);
        f(52, r.lemma_total_left);
        f(56, r.lemma_total_right);
        f(60, r.lemma_texts);
        f(64, r.lemma_max_position_freq);
        f(68, r.lemma_position_freqs);
        f(72, r.is_lemmatised);
        f(73, r.spare_73);
        f(76, r.relationship);
        f(80, r.spare_80);
    }
};

// One key word: frequencies, key-ness and texts; its first 48 bytes are
// stored, the three texts follow as stored strings.
struct TKeyword_entry_rec : TFixedRecord<TKeyword_entry_rec, 60> {
    static constexpr int StoredBytes = 48;
    int32_t kw_freq = 0;
    int32_t kw_rc_freq = 0;
    float kw_keyness = 0;  // negative for a negative key word
    int32_t kw_texts = 0;
    std::array<uint8_t, 32> kw_stats{};
    QString kw_word;
    QString kw_prefix;
    QString kw_suffix;
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.kw_freq);
        f(4, r.kw_rc_freq);
        f(8, r.kw_keyness);
        f(12, r.kw_texts);
        f(16, r.kw_stats);
        f(48, r.kw_word);
        f(52, r.kw_prefix);
        f(56, r.kw_suffix);
    }
};

// How a text is shown: writing direction, language details and colours.
struct TLangFilenameAndColour : TFixedRecord<TLangFilenameAndColour, 1060> {
    uint8_t right_to_left = 0;
    std::array<uint8_t, 3> reserved_1{};
    fixed_lang_details_rec32 lang_details;
    int32_t selected_text_colour = 0;
    int32_t selected_background = 0;
    int32_t text_colour = 0;
    int32_t text_background = 0;
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.right_to_left);
        f(1, r.reserved_1);
        f(4, r.lang_details);
        f(1044, r.selected_text_colour);
        f(1048, r.selected_background);
        f(1052, r.text_colour);
        f(1056, r.text_background);
    }
};

// The plot settings of a tool document.
struct TGeneralPlotSettings : TFixedRecord<TGeneralPlotSettings, 60> {
    uint8_t with_context = 0;  // a plot point carries the text around the hit
    std::array<uint8_t, 3> reserved_1{};
    int32_t context_characters = 0;
    std::array<uint8_t, 52> reserved_8{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.with_context);
        f(1, r.reserved_1);
        f(4, r.context_characters);
        f(8, r.reserved_8);
    }
};

// The moving-window settings of an index.
struct TMovingWindowSettingsRec : TFixedRecord<TMovingWindowSettingsRec, 32> {
    int32_t window_size = 0;  // running words per window
    int32_t grammar_words = 0;
    std::array<uint8_t, 24> reserved_8{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.window_size);
        f(4, r.grammar_words);
        f(8, r.reserved_8);
    }
};

// The display choices of a concordance's dispersion plot.
struct TConcplotChoices : TFixedRecord<TConcplotChoices, 28> {
    TMemorySlot<QList<QList<int32_t>>> text_groups;  // groups of 0-based text indexes
    TMemorySlot<QList<QList<int32_t>>> sw_groups;    // groups of 0-based search-word numbers
    uint8_t row_order = 0;
    std::array<uint8_t, 19> reserved_9{};
    template <class S, class F> static void Fields(S &r, F &&f)
    {
        f(0, r.text_groups);
        f(4, r.sw_groups);
        f(8, r.row_order);
        f(9, r.reserved_9);
    }
};

// A stored results file being opened or merged.
struct TMVStored_File_rec {
    QString filename;
    list_type list = ListTypeNotRecognised;
};

// ---------------------------------------------------------------------------
// List kinds
//
// Every list kind 0..42 has a display name, a signature text (the list-kind
// text of the stored-file header, under 40 characters, all distinct), a
// default extension and the tool that owns it.

// The list-kind text of a stored-file header, by list kind.
extern const std::array<const char *, MaxListType + 1> list_signature32;
// The display name of each list kind.
extern const std::array<const char *, MaxListType + 1> list_type_as_string;
// The Windows code pages offered by code-page choices; entry 0 is "none".
extern const std::array<uint16_t, 15> win_codepages;

// The number of entries from which reading a saved list of each kind hands
// its progress display to the shell.
extern const std::array<int32_t, MaxListType + 1> progress_show_in_Shell_thresholds;
// The signature text of a list kind as a string; empty outside 0..42.
QString ListSignature(int list);
// The default extension of a list kind, with its dot (".lst"); empty
// outside 0..42.
QString DefaultExtFromListType(int list);
// The tool that owns a list kind; 21 (no particular tool) outside 0..42.
uint8_t ToolTypeFromListType(int list);
// True for the kinds that are word lists in all but name (word lists, lemma,
// stop and match lists, cluster and comparison lists and the like).
bool IsLikeWordList(int list);
// The length of a word as the suite counts it: its characters, a surrogate
// pair counting once, combining marks and invisible format characters
// (joiners, marks of direction) not at all.
int MyWordLength(const QString &word);

// The list kind whose signature text a stored-file header carries;
// ListTypeNotRecognised when none.
list_type DiskFileType(const TCheckSignature &check);

// Reads the first 57 bytes of a file as a stored-file header; false when the
// file cannot be opened or is shorter.
bool ReadStoredFileHeader(const QString &filename, TCheckSignature &check);
// True when the file is a results file of the current format: a whole header
// whose length field is 57, whose tool signature is one of the tool table's
// and whose list-kind text is one of list_signature32. Sets `list` of the
// record to that kind.
bool IsAMorvelin32BitFile(TMVStored_File_rec &file);
// True when the file has the header of an earlier 32-bit version of the
// suite: the same header form (length field 57, a tool signature of the
// table, a list-kind text of 1 to 40 printable characters) but a list-kind
// text that is no current one. `list` of the record becomes
// ListTypeNotRecognised.
bool WasAMorvelin32BitFile(TMVStored_File_rec &file);

// The stored-file header for a tool and list kind: zero-filled, the tool's
// signature, 57, the two caller values and the list kind's signature text.
TCheckSignature MakeCheckSignature(int tool, int list, int32_t checkHeight = 0, int32_t checkWidth = 0);
// Writes the header for the tool and list kind at the device's position
// (`writing`), or reads 57 bytes there and checks them: true only when the
// tool signature is the tool's and the list-kind text the kind's.
bool DiskSignatureISOKForToolAndList(QIODevice &device, int tool, int list, bool writing);

// The allowed in-word characters of a language, up to the first 0.
QString TenWideCharTostring(const std::array<char16_t, 10> &chars);

// The kind of a within-text criterion pair by its entry number (1 to 28):
// entries 1 to 14 (pairs 1 to 7) select parts to keep (1); entries 15 to 22
// (pairs 8 to 11) parts to remove (2); entries 23 to 28 (pairs 12 to 14)
// parts to keep that do not blank a chunk in which no pair is found (3).
// Any other number gives 0.
int32_t SelectWithinTypeFromNumber(int32_t i);

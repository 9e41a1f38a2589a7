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
// untouched on reading.

#include "binary_stream.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

class TMVLongintList;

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
    bool symbols_allowed_at_end = false;    // symbols count as characters at a word's end
    bool symbols_allowed_at_start = false;  // ... and at its start
    uint8_t saved = 0;                      // set to 1 whenever the record is written
    std::array<uint8_t, 1> reserved_3{};
    int32_t LCID = 0;
    std::array<uint8_t, 37> reserved_8{};
    bool hyphens_separate_words = false;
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
    bool automatic = false;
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
    bool must_use_unicode = false;
    bool precomposed_characters = false;
    bool middle_chars_in_numbers = false;  // characters inside numbers are kept
    std::array<uint8_t, 2> reserved_1044{};
    bool ignore_tags = false;
    bool numbers_included = false;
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
    std::array<char16_t, 261> server{};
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
    std::array<char16_t, 261> lookup_table_name{};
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
    bool flag1 = false;
    bool flag2 = false;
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
    bool flag1 = false;
    bool flag2 = false;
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
    bool plot_computed = false;
    bool clusters_computed = false;
    bool patterns_computed = false;
    bool collocates_computed = false;
    std::array<uint8_t, 2> reserved_1727{};
    bool association_computed = false;
    bool ShowRawNumbers = false;
    bool stop_list_for_collocates = false;
    std::array<uint8_t, 1> reserved_1732{};
    bool Blanking = false;
    std::array<uint8_t, 1> reserved_1734{};
    bool exclusion_words_in_use = false;
    bool context_words_in_use = false;
    uint8_t collocate_stop_at = 0;  // 0 no limits .. 6 end of text
    uint8_t pattern_min_length = 0;
    bool SWPadded = false;
    uint16_t CharactersToSaveOnDisk = 0;
    uint16_t pattern_min_frequency = 0;
    uint8_t display_set = 0;  // bit 0 hide tag-file tags, bit 3 sentence only, bit 4 tag string only
    std::array<uint8_t, 3> sort_kinds{};
    std::array<bool, 3> sort_case_sensitive{};
    std::array<uint8_t, 3> reserved_1751{};
    std::array<bool, 3> sort_level_in_use{};
    uint8_t context_stop_at = 0;
    std::array<int16_t, 2> cluster_words{};  // shortest, longest
    uint8_t association_measure = 0;         // TMutualInfoProc 0..5
    uint8_t search_word_storage_level = 0;   // 3 when written by this version
    std::array<uint8_t, 1> reserved_1764{};
    uint8_t collocate_min_texts = 0;
    uint8_t tag_hiding_set = 0;  // bit 0 undefined tags .. bit 4 sections
    std::array<uint8_t, 1> reserved_1767{};
    bool ShowFullFilenamePath = false;
    bool skip_punctuation = false;
    bool merge_sws_for_collocates = false;
    std::array<uint8_t, 1> reserved_1771{};
    int32_t CharactersForTextOnly = 0;
    std::array<uint8_t, 1> reserved_1776{};
    bool lemma_mode = false;
    bool keep_case = false;
    bool timeline_computed = false;
    std::array<uint8_t, 1> reserved_1780{};
    bool stop_list_for_concordances = false;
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

#pragma once
// The fixed records of the version 1 to 3 files and their readers. The
// 32-bit files hold them as raw memory images; each reader takes the bytes
// of one record and picks every field from its little-endian offset, so
// that padding and pointer sizes of the writing program play no part.

#include "mdef_old16.h"

#include <QByteArray>

#include <array>
#include <cstdint>

// The sort keys of old concordance lines (one byte each).
enum old_sort_type : uint8_t {
    _leftmost,
    _left4,
    _left3,
    _left2,
    _left1,
    _centre,
    _right1,
    _right2,
    _right3,
    _right4,
    _rightmost,
    _context,
    _number,
    _original,
    _by_tag,
};
constexpr int old_sort_count = 15;

// Longest texts of the settings' short-string fields.
constexpr int search_word_max = 80;
constexpr int smaller_search_word_max = 79;

// Sizes of the raw records.
constexpr int old_conc_save_rec_size = 296;
// The concordance settings of the 16-bit tagged files: the same fields,
// packed, with 16-bit counts and the two display flags as bytes of their own.
constexpr int old_conc_save_rec16_size = 270;
constexpr int conc_rec_size = 313;
constexpr int colloc_rec_file_size = 212;
constexpr int file_details_rec_size = 12;
constexpr int oldstats_rec_file_size = 272;
constexpr int save_rec_size = 24;

constexpr int conc_line_length = 255;
constexpr int last_tag_size = 6;
// A last_tag that begins with this byte refers to a tag text held apart.
constexpr uint8_t last_tag_held_apart = 31;

constexpr int colloc_slots = 52;
constexpr int word_length_counts = 51;
constexpr int stats_reals = 7;

// Bits of conc_display_setting.
enum TOldConcDisplayBit : uint8_t {
    old_display_flag_a = 1,
    old_display_flag_b = 8,
};

struct old_conc_save_rec_type {
    QByteArray concordance_word;          // at most 80 characters
    QByteArray exclusion_word;            // at most 80
    QByteArray concordance_context_word;  // at most 79
    uint8_t language = 0;
    std::array<int16_t, 2> colloc_horizons{};   // left, right
    std::array<int16_t, 2> context_horizons{};  // left, right
    uint8_t spare_text_format = 0;
    bool blanking = false;
    bool with_collocates = false;
    bool with_exclusion = false;
    bool with_context = false;
    int32_t current_entries = 0;
    uint8_t min_coll_len = 0;
    bool has_any_tags = false;
    uint16_t min_coll_freq = 0;
    uint8_t conc_display_setting = 0;
    int32_t coll_entries = 0;
    int32_t original_entries = 0;
    std::array<uint8_t, 2> sort{};
    int32_t spare_int1 = 0;
    int32_t spare_int2 = 0;
    int32_t spare_int3 = 0;
};

struct conc_rec {
    std::array<uint8_t, conc_line_length> line{};
    int32_t wordnum = 0;
    int32_t where = 0;
    int32_t filenum = 0;
    int32_t tag_distance = 0;
    bool deleted = false;
    uint8_t categ = 0;
    std::array<int16_t, old_sort_count> order{};
    int32_t entry = 0;
    // A zero-terminated tag text of up to 5 characters, or
    // last_tag_held_apart followed by 4 bytes that are never used.
    std::array<uint8_t, last_tag_size> last_tag{};
};

// A collocate with its frequency at each position round the search word.
struct colloc_rec {
    int32_t next = 0;
    std::array<int32_t, colloc_slots> indiv_freq{};
    QByteArray w;
};

struct oldstats_rec {
    int32_t file_size = 0;
    int32_t sentences_in_file = 0;
    int32_t words_in_file = 0;
    int32_t paragraphs = 0;
    int32_t headings = 0;
    int32_t entries = 0;
    double type_token100_ratio = 0;
    double mean_sent_length = 0;
    double mean_parag_length = 0;
    double mean_heading_length = 0;
    double sd_sent_length = 0;
    double sd_parag_length = 0;
    double sd_heading_length = 0;
    std::array<int32_t, word_length_counts> word_lengths{};
    int16_t filenum = 0;
    QByteArray filename;  // null when the record has no name
};

struct save_rec_type {
    uint16_t codepage = 0;
    int32_t run_words = 0;
    int32_t original_entries = 0;
    int32_t entries = 0;
    int32_t maximumWordFrequency = 0;
    uint8_t minimumWordFrequency = 0;
    uint8_t minimumWordLength = 0;
    uint8_t maximumWordLength = 0;
};

// The text of a length-prefixed short string of at most max characters
// (a larger length byte reads only the field).
QByteArray ShortStringText(const uint8_t *field, int max);
// The text of a fixed field up to its first zero or its end.
QByteArray FixedFieldText(const uint8_t *field, int size);

// Each reads one record from exactly its size in bytes.
old_conc_save_rec_type ReadOldConcSaveRec(const uint8_t *bytes);
old_conc_save_rec_type ReadOldConcSaveRec16(const uint8_t *bytes);
conc_rec ReadConcRec(const uint8_t *bytes);
// next and indiv_freq; the word follows the record in the files.
colloc_rec ReadCollocRec(const uint8_t *bytes);
// Size, Words and direc_num; the name follows the record in the files.
FileDetails_rec ReadFileDetailsRec(const uint8_t *bytes);
// Every field up to filenum; the name is not part of it.
oldstats_rec ReadOldStatsRec(const uint8_t *bytes);
save_rec_type ReadSaveRec(const uint8_t *bytes);

#pragma once
// The state that the version 1 to 3 units keep from one old file to the next
// within a run: code page, language and group, the sort orders and the rank
// tables built from them, the letter groups and equivalences of the
// language-information file, the sort switches and the two stream flags.
//
// It lives in one object; the units read and write it through LegacyState().
// ResetLegacyState() puts every value back to its start value (tests call it
// before each case).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

// Per group, the characters in alphabetical order; the 1-based position of a
// character is its sort code. Zero bytes fill the string after its last
// character.
using TSortOrder = std::array<uint8_t, 255>;
// Per group, for the character codes 32 to 255 (entry c - 32), the sort code
// of that character.
using TRankTable = std::array<uint8_t, 224>;

constexpr int language_group_count = 6;
constexpr int max_special_sorts = 100;
constexpr int max_equivalences = 10;
// Letter groups are coded below the blank, so at most 31 of them.
constexpr int max_letter_groups = 31;
// The text of a special sort keeps at most this many characters.
constexpr int special_sort_text_max = 8;

// One item of a language line. For a single letter, `order` is its position
// in the sort order; for a letter group, `order` is the group's number
// (1, 2, ...) and `sort_code` the position of the letter before it plus one.
struct special_sorts_rec {
    uint8_t order = 0;
    uint8_t sort_code = 0;
    QByteArray w;  // at most special_sort_text_max characters
};

// A character and the two characters it stands for ("{c=xy}").
struct equivalence_rec {
    uint8_t ch = 0;
    uint8_t first = 0;
    uint8_t second = 0;
};

struct TLegacyUnitState {
    uint16_t current_code_page = 1252;
    uint8_t current_group = 0;
    uint8_t current_language = 12;
    uint16_t language_code_page = 1252;

    std::array<TSortOrder, language_group_count> sort_orders{};
    std::array<TRankTable, language_group_count> rank_tables{};

    std::array<special_sorts_rec, max_special_sorts> special_sorts{};
    uint16_t special_count = 0;  // letter groups among special_sorts (they come first)
    uint8_t lowest_first_letter = 255;
    uint8_t highest_first_letter = 0;

    std::array<equivalence_rec, max_equivalences> equivalences{};
    uint16_t equivalence_count = 0;
    uint8_t lowest_equivalence_letter = 255;
    uint8_t highest_equivalence_letter = 0;

    // "(x)" items: the plain item before each one and the item itself, each
    // followed by ",".
    QByteArray plain_separators;
    QByteArray paren_separators;

    // Built by BuildRankTables through the current rank table: one code per
    // separator item (a letter group stands as its single order code), the
    // n-th paren code standing against the n-th plain code; and the encoded
    // equivalences, kept apart from the plain ones.
    QByteArray encoded_plain_separators;
    QByteArray encoded_paren_separators;
    std::array<equivalence_rec, max_equivalences> encoded_equivalences{};

    // The case partners of the current code page: upper-case letters beyond
    // A to Z in the Windows code page of its group, and their lower-case
    // partners in the same order (at most 50 each).
    QByteArray upper_partners;
    QByteArray lower_partners;

    // Where the language-information file is looked for, in order; the
    // first that is a file is read and becomes langinfo_file_name.
    QStringList langinfo_places;
    // The file the user named (the one their old version used); when set it
    // is the only one read, the places are not looked at.
    QString langinfo_named;
    QString langinfo_file_name;
    // Whether the missing language-information file has been told; it is
    // told once until this is cleared (a conversion run clears it as it
    // starts).
    bool langinfo_missing_told = false;

    // Where the units' notes (a code page reset, the language-information
    // file read, or missing or damaged) go while a conversion run is under
    // way: one line each in the run's results instead of a box. Null: boxes,
    // and the file read is not told.
    std::function<void(const QString &note)> note_sink;
    // Why the last old file did not load: set by the stream and the loaders
    // at the first fault, emptied as each load starts. While a run takes the
    // notes, a file that cannot be read is told only through this.
    QString load_fault;

    // Sort switches of the old sortable lists.
    std::array<bool, 3> sort_ascending{true, true, true};
    bool second_sort_on = true;
    bool third_sort_on = true;
    bool tag_sort_case_sensitive = false;
    // Whether sort-coded words compare from their last character backwards.
    bool reverse_sorting = false;

    // Whether the file kind last recognised was written in the later 32-bit
    // layout.
    bool is_32bit_layout = false;

    // Whether the last old stream was opened, read and closed without failure.
    bool stream_ok = true;
    bool close_ok = false;
};

// The one state object of the run (set to its start values on first use).
TLegacyUnitState &LegacyState();
// Start values: built-in sort orders, no letter groups, code page 1252 with
// its rank tables, the default language-information file name.
void ResetLegacyState();

#pragma once
// The 30 sort kinds of a concordance and the span positions of the word
// kinds. The comparisons themselves are methods of TConcordanceList
// (conc_sorts.cpp), so that the framework's sort can call them through its
// method pointers.

#include "corpus/conc_sort_info.h"

#include <cstdint>

enum TConcordanceSortKind : uint8_t {
    // The word at a position: the search word, five to its left, five to
    // its right.
    cst_search_word = 0,
    cst_L1 = 1,
    cst_L2 = 2,
    cst_L3 = 3,
    cst_L4 = 4,
    cst_L5 = 5,
    cst_R1 = 6,
    cst_R2 = 7,
    cst_R3 = 8,
    cst_R4 = 9,
    cst_R5 = 10,
    cst_context_word = 11,
    cst_category = 12,
    cst_filename = 13,
    cst_date = 14,
    cst_tag_context = 15,
    cst_tag_context_distance = 16,
    cst_percent_of_file = 17,
    cst_word_number = 18,
    cst_sentence_number = 19,
    cst_sentence_position = 20,
    cst_paragraph_number = 21,
    cst_paragraph_position = 22,
    cst_heading_number = 23,
    cst_heading_position = 24,
    cst_section_number = 25,
    cst_section_position = 26,
    cst_mean_word_rank = 27,
    cst_highlight_count = 28,
    cst_line_text = 29,
};
constexpr uint8_t LastConcordanceSortKind = cst_line_text;

// The span position a word kind compares: 0 gives 50 (the search word),
// 1 to 5 give 49 down to 45 (L1 to L5), 6 to 10 give 51 up to 55 (R1 to
// R5). Any other kind gives 50.
constexpr TConcordance_span_type SortSpanFromSort(uint8_t kind)
{
    if (kind >= cst_L1 && kind <= cst_L5)
        return TConcordance_span_type(SearchWordSpan - kind);
    if (kind >= cst_R1 && kind <= cst_R5)
        return TConcordance_span_type(SearchWordSpan + (kind - cst_L5));
    return SearchWordSpan;
}

constexpr bool IsWordSortKind(uint8_t kind) { return kind <= cst_R5; }
// The kinds compared as texts whose case the level's switch decides.
constexpr bool IsCaseSortKind(uint8_t kind)
{
    return kind <= cst_context_word || kind == cst_highlight_count;
}
// The kinds that sort descending by default.
constexpr bool IsDescendingByDefault(uint8_t kind)
{
    return kind >= cst_category && kind <= cst_mean_word_rank;
}

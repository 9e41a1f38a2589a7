#pragma once
// The character kinds of a processed text buffer: one uint16 per character,
// parallel to the text (UTF-16 units, or bytes of an 8-bit text, both bytes
// of a double-byte character carrying its kind). The array holds two entries
// more than the text has characters; they stay 0, so the place after the last
// character is never a letter.
//
// A kind is one of:
//   the CT_CTYPE1 flags of the character (character_kinds.h), 0x0001..0x0200;
//   0x0800 alone      the character belongs to a tag or a replaced stretch:
//                     no word character, left alone by later steps;
//   0x0801 + n        a character of kept tag-file tag n;
//   0x8800 + code     the first character of a text-segment marker (codes 14
//                     to 21 below); the marker's further characters are 0x8800;
//   0x880F            a sentence end found automatically (code 15);
//   8                 a character blanked by the lower-case-word cut;
//   0                 a character of the cut header.
// Marks of the word rules (middle_chars.h) use 0x0200 alone, never 0x0800 with
// other bits, so that 0x0800 keeps its meaning.

#include "outside/character_kinds.h"

#include <array>
#include <cstdint>

constexpr uint16_t KIND_LEAVE_ALONE = 0x0800;
constexpr uint16_t KIND_MARKER_BIT = 0x8000;         // every marker kind has it
constexpr uint16_t KIND_MARKER_CODE_MASK = 0x07FF;   // a marker's segment code
constexpr uint16_t KIND_KEPT_TAG_BASE = 0x0801;  // + the tag's position in the keep list
constexpr uint16_t KIND_MARKER = 0x8800;         // + segment code
constexpr uint16_t KIND_AUTO_SENTENCE_END = 0x880F;
constexpr uint16_t KIND_CUT_LOWER_CASE = 8;
constexpr uint16_t KIND_CUT_HEADER = 0;
// A character the word rules keep inside a word or a number.
constexpr uint16_t KIND_WORD_INTERNAL = C1_DEFINED;

// Text-segment codes of the markers.
constexpr int SEGMENT_SENTENCE_START = 14;
constexpr int SEGMENT_SENTENCE_END = 15;
constexpr int SEGMENT_PARAGRAPH_START = 16;
constexpr int SEGMENT_PARAGRAPH_END = 17;
constexpr int SEGMENT_HEADING_START = 18;
constexpr int SEGMENT_HEADING_END = 19;
constexpr int SEGMENT_SECTION_START = 20;
constexpr int SEGMENT_SECTION_END = 21;

// How many markers of each segment code (14 to 21, at index code - 14) a
// buffer holds. The odd entries (1, 3, 5, 7) count the end markers of
// sentences, paragraphs, headings and sections: above 0 when the text's
// mark-up ends that unit itself.
using TTagsFoundArray = std::array<int32_t, 8>;

// A marker character (0x8800 and above).
constexpr bool IsMarkerKind(uint16_t kind) { return (kind & KIND_MARKER_BIT) != 0; }
// The segment code of a marker's first character; 0 for its further ones.
constexpr int MarkerCode(uint16_t kind) { return kind & KIND_MARKER_CODE_MASK; }
// A character of a tag or replaced stretch, or of a kept tag.
constexpr bool IsTagKind(uint16_t kind) { return (kind & 0x8800) == KIND_LEAVE_ALONE; }
// Mark-up that a search may pass over: tags, kept tags and marker characters
// other than an automatic sentence end (which is the punctuation mark itself).
constexpr bool IsMarkupKind(uint16_t kind)
{
    return IsTagKind(kind) || (IsMarkerKind(kind) && kind != KIND_AUTO_SENTENCE_END);
}


// How the word splitter of the word lists walks the kinds: a word starts at a
// defined letter or digit or at a kept-tag character, and goes on over those,
// over 0x0200 alone and over 0x0800 alone (a blank inside a word); any other
// kind, a marker among them, ends it.
constexpr bool StartsAWord(uint16_t kind)
{
    if (IsMarkerKind(kind))
        return false;
    if (kind & KIND_LEAVE_ALONE)
        return kind != KIND_LEAVE_ALONE;
    return (kind & C1_DEFINED) && (kind & (C1_DIGIT | C1_ALPHA));
}
constexpr bool ContinuesAWord(uint16_t kind)
{
    if (IsMarkerKind(kind))
        return false;
    if (kind & KIND_LEAVE_ALONE)
        return true;
    return (kind & C1_DEFINED) && (kind == KIND_WORD_INTERNAL || (kind & (C1_DIGIT | C1_ALPHA)));
}
// A character of a word's own text: one that goes on with a word and is no
// tag's (0x0200 alone, or a defined letter or digit). The middle-character
// rules test the neighbours of every character with it, so it is written in
// one test, checked below to be the rule's.
constexpr bool IsWordCharKind(uint16_t kind)
{
    return (kind & (KIND_MARKER | C1_DEFINED)) == C1_DEFINED &&
           (kind == KIND_WORD_INTERNAL || (kind & (C1_DIGIT | C1_ALPHA)) != 0);
}
static_assert([] {
    for (uint32_t kind = 0; kind <= 0xFFFF; ++kind)
        if (IsWordCharKind(uint16_t(kind)) != (!IsTagKind(uint16_t(kind)) && ContinuesAWord(uint16_t(kind))))
            return false;
    return true;
}());

// Where a word lies round a place, by the same two tests, for a search that
// must find whole words: a tag inside a word (its characters 0x0800, or a
// kept tag's) leaves the word whole, so the tests look through tags to the
// characters on their other side. kindAt(i) gives the kind at i (0 where
// none may be read); the walks stop after lookBack kinds.
//
// Whether the word splitter is inside a word at the place before `at`: the
// nearest kind before it that is no tag continues a word that a start
// before it began.
template <class KindAt> bool WordGoesOnBefore(const KindAt &kindAt, int64_t at, int64_t lowest, int32_t lookBack)
{
    for (int64_t c = at - 1; c >= lowest && at - c <= lookBack; --c) {
        const uint16_t kind = kindAt(c);
        if (IsTagKind(kind))
            continue;
        if (StartsAWord(kind))
            return true;
        if (!ContinuesAWord(kind))
            return false;
    }
    return false;
}
// Whether a word that reaches the place `at` goes on from it: the nearest
// kind from at on that is no tag continues a word.
template <class KindAt> bool WordGoesOnAt(const KindAt &kindAt, int64_t at, int64_t highest, int32_t lookAhead)
{
    for (int64_t c = at; c < highest && c - at < lookAhead; ++c) {
        const uint16_t kind = kindAt(c);
        if (!IsTagKind(kind))
            return ContinuesAWord(kind);
    }
    return false;
}

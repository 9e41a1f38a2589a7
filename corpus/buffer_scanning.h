#pragma once
// The concordancer's lowest-level walks over a processed text buffer: the
// text (8-bit or UTF-16) with one 16-bit character kind per character
// (outside/char_kinds_buffer.h). They measure the word beside a position,
// find the strongest break between a position and the next word, copy text
// with its kinds, mark or blank runs outside a search-word span, and compact a
// stretch for display.
//
// Every routine takes the number of kinds it may read and never reads or
// writes past it, whatever the kinds hold (a buffer cut from a text need not
// end in a zero kind). Nothing allocates; 8-bit and UTF-16 text go through the
// same loops, chosen by the wide flag (1 for UTF-16, anything else 8-bit).

#include "outside/char_kinds_buffer.h"

#include <cstdint>

using TScanKind = uint16_t;

// The kind bits the walks look at: the buffer's kinds (char_kinds_buffer.h)
// under the names the walks use, and one mark of their own.
constexpr TScanKind ScanMarkerBit = KIND_MARKER_BIT;  // a marker; the low 11 bits are its code
constexpr TScanKind ScanMarkerCodeMask = KIND_MARKER_CODE_MASK;
constexpr TScanKind ScanInsideWord = KIND_LEAVE_ALONE;  // a tag's character, inside a word or not
constexpr TScanKind ScanOutsideSpanMark = 0x0400;      // given by FillCodeRunsOutsideSpan
constexpr TScanKind ScanDefinedOnly = KIND_WORD_INTERNAL;  // kept inside a word by the word rules
constexpr TScanKind ScanAlpha = C1_ALPHA;
constexpr TScanKind ScanDigit = C1_DIGIT;
constexpr TScanKind ScanSpace = C1_SPACE;
constexpr TScanKind ScanPunctuation = C1_PUNCT;
constexpr TScanKind ScanControl = C1_CNTRL;
constexpr TScanKind ScanBlank = C1_BLANK;
// The marker kinds from this one on keep their own space when compacted.
constexpr TScanKind ScanMarkerKeepsSpace = KIND_MARKER;
// The walks' own mark is no bit of a buffer kind, and the names stand for
// the values the stored lines were made with.
static_assert((ScanOutsideSpanMark & (KIND_MARKER | C1_DEFINED | C1_ALPHA | C1_XDIGIT | C1_BLANK | C1_CNTRL |
                                      C1_PUNCT | C1_SPACE | C1_DIGIT | C1_LOWER | C1_UPPER)) == 0);
static_assert(ScanMarkerBit == 0x8000 && ScanMarkerCodeMask == 0x07FF && ScanInsideWord == 0x0800 &&
              ScanDefinedOnly == 0x0200 && ScanAlpha == 0x0100 && ScanDigit == 0x0004 && ScanSpace == 0x0008 &&
              ScanPunctuation == 0x0010 && ScanControl == 0x0020 && ScanBlank == 0x0040 &&
              ScanMarkerKeepsSpace == 0x8800);

// Processed text holds these codes for the brackets of mark-up, and this one
// for a character to be dropped.
constexpr uint16_t ScanMarkupOpen = 0x19;   // shown as "<"
constexpr uint16_t ScanMarkupClose = 0x18;  // shown as ">"
constexpr uint16_t ScanDropped = 1;

// Break levels between words.
enum TBreakLevel : int {
    BreakNone = 0,
    BreakPunctuation = 1,
    BreakSentence = 2,
    BreakParagraph = 3,
    BreakHeading = 4,
    BreakSection = 5,
};

// The break level of a marker kind: the ends of sentence (code 15),
// paragraph (17), heading (19) and section (21); any other code none.
int MarkerBreakLevel(TScanKind kind);

// Word characters walked backwards from p, which is always read. remaining is
// how many kinds before p may still be read; each kind taken lowers it, and a
// kind taken with none remaining leaves it at -1. A marker or a non-word kind
// stops the walk; inside-word marks are counted in marked, not in the result.
int CountWordCharsBackward(const TScanKind *p, int &remaining, int &marked);

// Characters walked forwards from p over word characters and inside-word
// marks (both counted in the result and in walked; the marks in marked too),
// stopping at a marker, a non-word or a zero kind, or after available kinds.
int CountWordCharsForward(const TScanKind *p, int available, int &walked, int &marked);

// The strongest break passed from p up to the next word character (which is
// not taken): markers give their level, punctuation 1. A zero kind, or the
// end of the available kinds, sets atEnd to 1 and ends the walk; every other
// kind passed adds 1 to walked.
int StrongestBreakForward(const TScanKind *p, int available, int &walked, int &atEnd);

// The same walk backwards from p; remaining is how many kinds before p may be
// read, and when none remain atStart is set to 1 and the walk ends.
int StrongestBreakBackward(const TScanKind *p, int &remaining, int &atStart);

// Copies n kinds and n characters (bytes, or UTF-16 units when wide); the
// areas must not overlap. Returns n (0 for a negative n).
int CopyTextAndKinds(const TScanKind *sourceKinds, TScanKind *targetKinds, const void *sourceText,
                     void *targetText, int n, int wide);

// Marks the runs of kinds equal to code that belong to the search-word span
// with ScanOutsideSpanMark and blanks the other runs' characters with fill.
// The span is spanLength characters from spanStart (an index into the text
// and the kinds); a run that touches the span from the left joins it, and a
// run that begins inside the span is followed to its end. A zero code changes
// nothing. Only the first kindsCount kinds and characters are touched.
void FillCodeRunsOutsideSpan(int spanStart, void *text, TScanKind *kinds, TScanKind code,
                             uint16_t fill, int spanLength, int kindsCount, int wide);

// Compacts count characters of sourceText (with their kinds) into targetText
// and targetKinds, which may be the same areas: mark-up bracket codes become
// "<" and ">", dropped characters vanish, runs of blanks and controls become
// one space (a marker keeps its own), and when the whole count was taken and
// the text shrank, the rest of the count is filled with spaces followed by a
// zero, the zero only when room (the target's size in characters) has space
// for it. sourceKindsEnd bounds the kinds read. markStart and markEnd are
// source character indexes: the blanks, spaces and controls in
// [markStart, markEnd) are counted in markedBlanks. Returns the target index
// at which the marked stretch begins, or -1 when it was never reached.
int CompactConcordanceText(int markStart, int markEnd, const void *sourceText, void *targetText,
                           uint16_t &markedBlanks, const TScanKind *sourceKinds,
                           const TScanKind *sourceKindsEnd, TScanKind *targetKinds, int count,
                           int wide, int room);
// The same, and where source index alsoAt went in the same pass: into
// alsoWritten, what a compaction marking [alsoAt, alsoAt + 1) returns.
int CompactConcordanceText(int markStart, int markEnd, const void *sourceText, void *targetText,
                           uint16_t &markedBlanks, const TScanKind *sourceKinds,
                           const TScanKind *sourceKindsEnd, TScanKind *targetKinds, int count,
                           int wide, int room, int alsoAt, int &alsoWritten);

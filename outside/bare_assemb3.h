#pragma once
// The buffer scanner: finds the next place in a processed text buffer where
// a search word matches, and counts words, sentences, paragraphs, headings
// and sections as it passes the text on its way there.
//
// The text is UTF-16 units or the bytes of an 8-bit text; its character
// kinds (char_kinds_buffer.h) lie parallel to it, one per unit. The search
// word comes as three copies of equal length (upper, lower and title case,
// all three the same for an exact-case search) in the buffer's own form, with
// its wildcards as the codes of user_input_wildcard_parsing.h.
//
// Matching, element by element of the search word:
//   a character   matches a text character equal to the upper, lower or title
//                 copy at that place;
//   a space       a run of spaces, blanks and control characters (line breaks,
//                 tabs), and with skipPunctuation also punctuation; the run
//                 holds at least one of them;
//   27 "#"        one or more digits, with the marks the word rules keep
//                 inside numbers ("3.5");
//   28 "?"        one letter, digit or punctuation mark;
//   30 "^"        one letter;
//   29 "*"        the shortest run of at most 1000 characters that lets the
//                 rest match, not crossing a space (inside a tag it may cross
//                 spaces but not the closing bracket);
//   21 any string the shortest stretch of at most 1000 characters, anything;
//   26 any word   one whole word;
//   25, 24        the opening and closing tag brackets of marked tags.
// With skipTags, mark-up (tag characters 0x0800 and 0x0801+n, and marker
// characters other than an automatic sentence end) is passed over anywhere
// inside a hit, and is never matched by a character or wildcard of the word
// outside its own tag brackets; a hit never begins on mark-up unless the word
// begins with a tag bracket. Without skipTags mark-up is plain text.
// With atWordStart the hit begins a word, with atWordEnd it ends one, by the
// word splitter's rule (char_kinds_buffer.h, outside/word_finder.h): a tag
// inside a word leaves it whole, so the tests look through tags; without
// skipTags mark-up is read as it stands and is no word character. exactHitLen is every character the hit spans (what a
// replacement overwrites), hitCharacters those of them that are not passed-
// over mark-up. A hit never spans more than 65535 characters; a search that
// needs more than 100 000 steps at one place is taken as no match there, so
// no wildcard pattern can make the scan hang.
//
// Counting, as the scan passes each character (every character before the
// hit, so a hit's statistics count what precedes it; a scan that finds
// nothing passes everything). A call starting at position p first passes the
// character at p - 1 when the kinds reach back that far: the engine restarts
// one character after each hit, so every character is passed once.
//   [0] words     one wherever the word splitter of the word lists starts a
//                 word (StartsAWord after a character that is not inside a
//                 word); for plain text this is the count of `wc -w`.
//   sentences, paragraphs, headings, sections: [1]-[4] the unit's number
//   (from 1, given when its first word is passed), [6]-[9] the words passed in
//   it so far, [11]-[14] its length in words once it has ended (0 while it
//   runs). [5] and [10] are not used.
//   A unit ends at its end marker (0x8800 + 15, 17, 19, 21, and 0x880F),
//   and at its start marker (14, 16, 18, 20) when the text has no end markers
//   of that unit. Without sentence end markers a sentence ends at a full stop
//   not directly followed by a digit, a question mark or an exclamation mark
//   (the scripts' own forms included) when the next letter is not lower case
//   or the kinds end first; without paragraph end markers a paragraph ends at
//   a line break. A heading runs only from a heading start marker to its end
//   marker (or, without heading end markers, to the end of the paragraph);
//   inHeading says whether one is open. An ending sentence, paragraph or
//   section that holds at least one word, and every closing heading, is
//   reported to the unit's handler with its number and length.

#include "outside/mdef.h"
#include "outside/run_context.h"

#include <array>
#include <cstdint>
#include <functional>

// Where searching a buffer begins (Global_LowestJumpTo) and whether the scan
// is inside a heading (Global_in_heading) are fields of the run context.

// The four units the scanner counts, in the order of TSearchStatsRec.
enum TTextUnitKind { TU_sentence = 0, TU_paragraph = 1, TU_heading = 2, TU_section = 3 };

// Told of each unit that ends: its number and its length in words.
using TUnitEndHandler = std::function<void(int32_t number, int32_t length)>;
// One handler per unit, indexed by TTextUnitKind; an empty one is not called.
using TUnitEndHandlers = std::array<TUnitEndHandler, 4>;

// The bits of a search word's flags that say how a hit must lie.
constexpr uint8_t SW_EXACT_CASE = 0x04;     // typed with "=="
constexpr uint8_t SW_AT_WORD_START = 0x10;  // the hit begins at a word start (no leading "*")
constexpr uint8_t SW_AT_WORD_END = 0x20;    // the hit ends at a word end (no trailing "*")
constexpr uint8_t SW_WHOLE_WORD = SW_AT_WORD_START | SW_AT_WORD_END;

// How far from its places a scan reads: text and kinds up to ScanReadsAhead
// - 1 characters after the last place a hit may begin at (a hit's span, the
// look-ahead at a sentence end), kinds up to ScanReadsBehind characters
// before the position (whether the place before it lies inside a word).
constexpr int32_t ScanReadsAhead = 65536;
constexpr int32_t ScanReadsBehind = 65538;

// What one scan is given: the stretch of text, the search word and how to
// match it.
struct TFindWantedOptions {
    // The stretch: `left` characters from `position`. `kinds` is the kind of
    // the character at position, `kindsStart` the first kind of the buffer,
    // `kindsEnd` the last kind entry that may be read.
    const void *position = nullptr;
    int32_t left = 0;
    const uint16_t *kinds = nullptr;
    const uint16_t *kindsStart = nullptr;
    const uint16_t *kindsEnd = nullptr;
    // Hits may begin only among the first `places` characters of the
    // stretch (at any of them when negative or not below left). A scan given
    // fewer places than left that finds no hit passes the characters before
    // position + places - 1, the one that a next scan from position + places
    // passes first: a long text can so be scanned a window at a time, each
    // window holding what a scan reads around its places.
    int32_t places = -1;
    bool inUnicode = true;  // UTF-16 units, else the bytes of an 8-bit text
    // The search word: searchLength units of each copy. An exact-case search
    // reads the upper copy alone.
    const void *upperCopy = nullptr;
    const void *lowerCopy = nullptr;
    const void *titleCopy = nullptr;
    uint16_t searchLength = 0;
    bool exactCase = false;
    bool atWordStart = false;
    bool atWordEnd = false;
    bool skipPunctuation = false;
    bool skipTags = false;
    // Whether the text's mark-up ends sentences, paragraphs, headings and
    // sections itself (indexed by TTextUnitKind).
    std::array<bool, 4> endTags{};
    // Told of each unit that ends as the scan passes it; none when null.
    const TUnitEndHandlers *unitEnds = nullptr;

    // exactCase, atWordStart and atWordEnd from a search word's flags.
    void SetWordFlags(uint8_t flags)
    {
        exactCase = flags & SW_EXACT_CASE;
        atWordStart = flags & SW_AT_WORD_START;
        atWordEnd = flags & SW_AT_WORD_END;
    }
};

// The words that start in kinds[0, count) as the scanner counts them: one
// wherever StartsAWord follows a place that is not inside a word (kinds of
// mark-up and markers included). inWord says whether the place before the
// first lies inside a word, and is left saying whether the last one does.
int64_t CountWordStarts(const uint16_t *kinds, int64_t count, bool &inWord);

// Scans the stretch for the search word. Returns the hit's first character,
// or null when there is none (or the options name no text, no kinds, a
// negative count, an empty word or a missing copy); sets the two hit lengths
// on a hit and advances the running statistics and the in-heading flag as it
// passes text. Reads no text outside [position - 1, position + left) and no
// kind outside [kindsStart, kindsEnd].
const void *NewFindWantedInBuffer(const TFindWantedOptions &options, uint16_t &hitCharacters, uint16_t &exactHitLen,
                                  TSearchStatsRec &stats, bool &inHeading);

// Whether the scanner looks at many places a step with the wider instructions
// of machines that have them (on there by default); the narrower steps give
// the same results. Gives the setting before; wide steps stay off on a
// machine without them.
bool SetScannerWideSteps(bool wanted);

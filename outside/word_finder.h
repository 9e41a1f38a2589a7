#pragma once
// The word finder: how every corpus result takes its words from a processed
// buffer (a text with one character kind per character, char_kinds_buffer.h).
// The word list, the index it feeds, the concordance's word numbering and
// whole-word matching, and the collocates' and clusters' word taking all
// follow the one rule written here and in char_kinds_buffer.h:
//
//   a word starts where StartsAWord holds (a defined letter or digit, or a
//   kept tag's character) and goes on while ContinuesAWord holds (those, a
//   character the word rules keep inside a word, and tag characters 0x0800,
//   which a tag inside a word leaves: the word stays whole and the tag is no
//   part of its text); any other kind, a marker among them, ends it.
//
// A run reads its UTF-16 texts as precomposed characters when
// FoldsToPrecomposed says so: the fold is made once, on the buffer, before
// any word is taken, so that every result sees the same words.

#include "outside/char_kinds_buffer.h"
#include "outside/code_pages.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

struct textsett_rec32;

// Whether a run folds its UTF-16 texts to precomposed characters: when the
// language's letters may be written with combining marks, or when the text
// settings ask for it.
bool FoldsToPrecomposed(const textsett_rec32 &settings);

// How the units of a text were written in its file, for the bytes a fold
// takes away: two bytes a unit, one (an 8-bit page read into UTF-16), or as
// UTF-8 writes them.
enum class TFoldedFrom : uint8_t { Utf16, SingleByte, Utf8 };

// The text folded to precomposed characters (NFC), and, into shrinks, each
// place of the folded text where the file held more bytes than the folded
// units take: the index of the place's first folded unit and the bytes more,
// in increasing order (the form the byte positions of a buffer take a
// step's rewrites in, core/buffer_byte_positions.h). The text is folded a
// stretch at a time between the places where the fold may begin anew, which
// gives what folding the whole text at once gives.
QString FoldedToPrecomposed(QStringView text, TFoldedFrom from, std::vector<TUtf8Rewrite> &shrinks);

// One word as the finder hands it to its sink.
struct TFoundWord {
    int32_t start = 0;          // its first character in the buffer
    int32_t end = 0;            // past its last: the character there ended it
    int32_t blanks = 0;         // tag characters 0x0800 inside it, no part of its text
    int32_t tagChars = 0;       // characters of kept tags in it, split off as its tag
    bool isNumber = false;      // it holds a digit
    bool punctuationAfter = false;  // the character that ended it is punctuation
    int endMarker = 0;          // the segment code of the marker that ended it, else 0
};

// Most places inside a word: a defined letter, no digit, no mark-up bit,
// which ContinuesAWord takes and the finder counts nowhere.
constexpr bool IsPlainLetterKind(uint16_t kind)
{
    return (kind & (KIND_MARKER | C1_DEFINED | C1_ALPHA | C1_DIGIT)) == (C1_DEFINED | C1_ALPHA);
}
static_assert([] {
    for (uint32_t kind = 0; kind <= 0xFFFF; ++kind)
        if (IsPlainLetterKind(uint16_t(kind)) && !(ContinuesAWord(uint16_t(kind)) && !IsTagKind(uint16_t(kind))))
            return false;
    return true;
}());

// Hands the words of kinds[0, len) to the sink in text order, each once:
//   sink.Word(const TFoundWord &)  for each word;
//   sink.Marker(int code)          for each text-segment marker standing
//                                  between words (a marker's further
//                                  characters give none; one that ends a
//                                  word comes as the word's endMarker);
//   sink.Stopped()                 asked before each word: true ends the walk.
// The character that ends a word is passed over with it.
template <class Sink> void FindWords(const uint16_t *kinds, int32_t len, Sink &sink)
{
    int32_t i = 0;
    while (i < len) {
        if (sink.Stopped())
            return;
        const uint16_t k = kinds[i];
        if (IsMarkerKind(k)) {
            if (k != KIND_MARKER)
                sink.Marker(MarkerCode(k) & 0xFF);
            ++i;
            continue;
        }
        if (!StartsAWord(k)) {
            ++i;
            continue;
        }
        TFoundWord word;
        word.start = i;
        word.tagChars = IsTagKind(k) ? 1 : 0;
        word.isNumber = !IsTagKind(k) && (k & C1_DIGIT);
        int32_t j = i + 1;
        for (; j < len; ++j) {
            const uint16_t c = kinds[j];
            if (IsPlainLetterKind(c))
                continue;
            if (!ContinuesAWord(c)) {
                if (IsMarkerKind(c))
                    word.endMarker = c == KIND_MARKER ? 0 : (MarkerCode(c) & 0xFF);
                else
                    word.punctuationAfter = (c & C1_PUNCT) != 0;
                break;
            }
            if (c == KIND_LEAVE_ALONE)
                ++word.blanks;
            else if (IsTagKind(c))
                ++word.tagChars;
            else if (c & C1_DIGIT)
                word.isNumber = true;
        }
        word.end = j;
        sink.Word(word);
        i = j + 1;
    }
}

// The same rule for a word read as characters, not kinds (a concordance
// line, a word typed by the user): whether the character c goes on with a
// word it follows, by its character kind.
bool ContinuesAWordAsCharacter(char32_t c);

// How many UTF-16 units at the end of text are characters that cannot end
// a word (ContinuesAWordAsCharacter fails for them), a pair counted whole.
qsizetype UnitsAfterLastWordCharacter(QStringView text);

/*
 * Turns a text file into prepared chunks, each a run of characters with a parallel array of 16-bit
 * kinds, and hands them on for processing. ReadAndProcess walks the chunks in order;
 * ReadAndProcessAChunk takes one from the stream, or from a pre-parsed copy whose preparation is
 * already done. A chunk from the stream gets its kinds from MakeKinds and then passes through the
 * criteria, tag, allowable and filter steps of DoAllPreProcessing. Those steps edit text and kinds
 * in place, respect characters marked KIND_LEAVE_ALONE, and note rewritten places so that file
 * byte positions can still be worked out. SetupTheBuffer loads the switches they consult.
 */
#include "core/buffer_processor.h"

#include "core/buffer_byte_positions.h"
#include "core/chosenfilesbase_private.h"
#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "core/TagHandlingOnlyParts.h"
#include "core/text_buffer_reuse.h"

#include "outside/bare_assemb.h"
#include "outside/my_types.h"
#include "outside/bare_assemb3.h"
#include "outside/code_pages.h"
#include "outside/myfilestreamu.h"
#include "outside/character_kinds.h"
#include "outside/logging_utilities.h"
#include "outside/middle_chars.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"
#include "outside/myfilehandling.h"
#include "outside/tokvault.h"

#include <QBuffer>
#include <QtEndian>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>

namespace {

// The 8-bit text is read through uint8_t, so a byte such as 0xE9 comes out as 0x00E9 and not as a
// negative char widened to 0xFFE9.
char16_t charAt(const void *text, bool wide, int32_t i)
{
    return wide ? static_cast<const char16_t *>(text)[i] : char16_t(static_cast<const uint8_t *>(text)[i]);
}

// In an 8-bit text only the low byte of c is stored: 0x2019 would land as 0x19. Callers must
// therefore pass a unit that fits the text's width.
void setChar(void *text, bool wide, int32_t i, char16_t c)
{
    if (wide)
        static_cast<char16_t *>(text)[i] = c;
    else
        static_cast<uint8_t *>(text)[i] = uint8_t(c);
}

// The place of the next unit equal to `on` from i, or n.
int32_t nextUnit(const uint8_t *text, int32_t i, int32_t n, char16_t on)
{
    // No 8-bit character equals a unit above 0xFF, and memchr would compare its low byte alone: a
    // search for 0x2039 would stop at every 0x39.
    if (on > 0xFF)
        return n;
    const void *at = std::memchr(text + i, int(on), size_t(n - i));
    return at ? int32_t(static_cast<const uint8_t *>(at) - text) : n;
}

int32_t nextUnit(const char16_t *text, int32_t i, int32_t n, char16_t on) { return FirstPlaceOfUnit(text, i, n, on); }

// Finds tags from switch_on to switch_off of at most limit characters that
// hold no character already handled; calls found(from, to) for each.
template <class C, class Found>
void findTagsIn(char16_t on, char16_t off, const C *text, const uint16_t *p, int32_t n, int32_t limit,
                bool sentenceEndCounts, Found found)
{
    // With sentenceEndCounts false, a character whose kind is exactly KIND_AUTO_SENTENCE_END does
    // not block a tag, even where that kind carries KIND_LEAVE_ALONE bits. MarkUnwantedTags
    // searches that way; BlankUnwantedTags passes true and so stops at it.
    const auto handled = [&](int32_t j) {
        return (p[j] & KIND_LEAVE_ALONE) != 0 && (sentenceEndCounts || p[j] != KIND_AUTO_SENTENCE_END);
    };
    int32_t i = 0;
    while ((i = nextUnit(text, i, n, on)) < n) {
        // The closing unit must lie within limit places after the opening one, and inside the
        // text. With a limit of 3, "<ab>" is found but "<abc>" is not, its ">" lying four places
        // on.
        const int32_t ahead = std::min(n - i - 1, limit);
        bool abandoned = handled(i);
        int32_t close = -1;
        for (int32_t j = i + 1; !abandoned && j <= i + ahead; ++j) {
            // A second opening unit gives up the first. In "a <b <i>" the "<" at 2 is abandoned on
            // reaching the "<" at 5, and the tag found is 5 to 7.
            if (handled(j) || char16_t(text[j]) == on)
                abandoned = true;
            else if (char16_t(text[j]) == off) {
                close = j;
                break;
            }
        }
        if (abandoned || close < 0) {
            // Moves on by one place only, so that the opening unit which caused the abandonment
            // gets its own try.
            ++i;
            continue;
        }
        found(i, close);
        // The search goes on after the closing unit, so the ranges handed to found never overlap
        // and found may rewrite them freely.
        i = close + 1;
    }
}

template <class Found>
void findTags(char16_t on, char16_t off, const void *text, const uint16_t *p, int32_t n, bool wide, int32_t limit,
              bool sentenceEndCounts, Found found)
{
    // A negative count must not get further: the 8-bit nextUnit turns n - i into a size_t, where
    // it would become an enormous length for memchr.
    if (n <= 0)
        return;
    if (wide)
        findTagsIn(on, off, static_cast<const char16_t *>(text), p, n, limit, sentenceEndCounts, found);
    else
        findTagsIn(on, off, static_cast<const uint8_t *>(text), p, n, limit, sentenceEndCounts, found);
}

// A zero-terminated 8-bit string of at most N bytes.
template <size_t N>
QByteArray narrowText(const std::array<uint8_t, N> &a)
{
    // Counting ends at N as well as at a zero, so an array filled to its last byte without a
    // terminator is still read only within its bounds.
    size_t n = 0;
    while (n < N && a[n] != 0)
        ++n;
    return QByteArray(reinterpret_cast<const char *>(a.data()), qsizetype(n));
}

template <class C>
bool sameAt(const C *text, int32_t count, int32_t at, const C *what, int32_t length)
{
    // Written as a subtraction, so that a large `at` cannot overflow int32 as at + length might.
    if (at < 0 || length > count - at)
        return false;
    for (int32_t j = 0; j < length; ++j)
        if (text[at + j] != what[j])
            return false;
    return true;
}

// A plain forward search that tells upper from lower case. An empty `what` gives -1 instead of
// matching everywhere, a negative `from` counts as 0, and a `what` longer than the text leaves the
// loop without a turn.
template <class C>
int32_t findExact(const C *text, int32_t count, const C *what, int32_t length, int32_t from)
{
    if (length <= 0)
        return -1;
    for (int32_t at = std::max(from, 0); at <= count - length; ++at)
        if (sameAt(text, count, at, what, length))
            return at;
    return -1;
}

// The end of the pattern matched from `at`, or -1 when it does not fit.
template <class C>
int32_t patternEnd(const C *pattern, int32_t patternLength, const uint16_t *kinds, int32_t count, int32_t at)
{
    // Each pattern unit consumes text by kind. PatternDigits takes a whole run of digits,
    // PatternLetter one letter, and any other unit one character of whatever sort, its own value
    // not being compared. PatternDigits, "-", PatternLetter on "12-b" moves from 0 to 2, 3 and 4,
    // and 4 is returned. As a digit run is taken whole, two PatternDigits in a row can never fit.
    for (int32_t j = 0; j < patternLength; ++j) {
        if (at >= count)
            return -1;
        const uint32_t code = uint32_t(pattern[j]);
        if (code == PatternDigits) {
            if (!(kinds[at] & C1_DIGIT))
                return -1;
            while (at < count && (kinds[at] & C1_DIGIT))
                ++at;
        } else if (code == PatternLetter) {
            if (!(kinds[at] & C1_ALPHA))
                return -1;
            ++at;
        } else {
            ++at;
        }
    }
    return at;
}

// Tries each occurrence of first in turn, overlapping ones included, until one satisfies the
// pattern directly after it. The third text need only occur somewhere from that occurrence on.
// matchEnd is the place just past first and the pattern, does not cover the third text, and is
// written only on success.
template <class C>
int32_t findEntry(const C *text, const uint16_t *kinds, int32_t count, int32_t from, const C *first,
                  int32_t firstLength, const C *pattern, int32_t patternLength, bool usePattern, const C *third,
                  int32_t thirdLength, int32_t *matchEnd)
{
    if (!text || count <= 0)
        return -1;
    for (int32_t at = findExact(text, count, first, firstLength, from); at >= 0;
         at = findExact(text, count, first, firstLength, at + 1)) {
        int32_t end = at + firstLength;
        if (usePattern && patternLength > 0) {
            end = patternEnd(pattern, patternLength, kinds, count, end);
            if (end < 0)
                continue;
        }
        // Ends the whole search instead of trying the next occurrence: a third text that is
        // missing from here to the end is also missing from any later place.
        if (thirdLength > 0 && findExact(text, count, third, thirdLength, at) < 0)
            return -1;
        if (matchEnd)
            *matchEnd = end;
        return at;
    }
    return -1;
}

// The section starts of a pre-parsed chunk: int32 count, then for each the
// tag (int32 count and UTF-16 units) and its int64 byte position.
bool saveSectionStarts(QIODevice &stream, const TSectionStartsList &list)
{
    TBinaryWriter w(stream);
    w.i32(list.Count());
    for (int i = 0; i < list.Count() && w.ok(); ++i) {
        WriteUnknownLengthPointer(w, list.Items(i).tag, true);
        w.i64(list.Items(i).byte_position);
    }
    return w.ok();
}

// With a null list the starts are only checked and stepped over, which is how PreParsedFileIsWhole
// uses it. With a list, starts are added as they are read, so after a failure it may hold some of
// them and must not be relied on.
bool readSectionStarts(QIODevice &stream, TSectionStartsList *list)
{
    TBinaryReader r(stream);
    const int32_t count = r.i32();
    // Every start takes at least 12 bytes.
    if (!r.ok() || count < 0 || int64_t(count) * 12 > r.left())
        return false;
    for (int32_t i = 0; i < count; ++i) {
        QString tag;
        if (!ReadUnknownLengthPointer(r, true, tag))
            return false;
        const int64_t position = r.i64();
        if (!r.ok())
            return false;
        if (list)
            list->Add(tag, position);
    }
    return true;
}

// The rewritten places of a pre-parsed chunk: int32 count, then for each its
// int32 place and int32 extra bytes.
bool saveRewrites(QIODevice &stream, const std::vector<TUtf8Rewrite> &rewrites)
{
    TBinaryWriter w(stream);
    w.i32(int32_t(rewrites.size()));
    for (const TUtf8Rewrite &r : rewrites) {
        w.i32(r.index);
        w.i32(r.extraBytes);
    }
    return w.ok();
}

// Places in increasing order (two steps may note one place) inside the
// chunk's units, or the copy is not used.
bool readRewrites(QIODevice &stream, int32_t units, std::vector<TUtf8Rewrite> *rewrites)
{
    TBinaryReader r(stream);
    const int32_t count = r.i32();
    // The count is widened before it is multiplied: a damaged value of 600,000,000 would need 4.8
    // billion bytes, more than an int32 can hold, and has to be compared with what is left without
    // wrapping.
    if (!r.ok() || count < 0 || int64_t(count) * 8 > r.left())
        return false;
    int32_t last = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = r.i32();
        const int32_t extra = r.i32();
        // A unit rewritten in place goes from at most four bytes (a pair's,
        // at its high unit) or none (its low unit) to one of one to three.
        if (!r.ok() || index < last || index >= units || extra < -3 || extra > 3)
            return false;
        last = index;
        if (rewrites)
            rewrites->push_back({index, extra});
    }
    return true;
}

// The largest text block a chunk can give, in units: a chunk's bytes, its
// closing space and terminator; a UTF-16 text has no more units than the
// bytes it came from.
constexpr int32_t MaxPreParsedUnits = int32_t(TextChunkSize) + 8;
// 2: texts are decided on their own and chunks are never cut inside a word,
// so copies made before that are made anew. 3: each chunk keeps the places
// whose units translating, marking or blanking tags rewrote. 4: and those
// that blanking punctuation, controls, the header or unwanted parts rewrote.
constexpr int32_t PreParsedVersion = 4;

}  // namespace

void MarkUnwantedTags(char16_t switch_on, char16_t switch_off, void *fStartOfText, uint16_t *p, int32_t n_characters,
                      bool in_Unicode, int32_t aTag_clearingLimit, std::vector<TUtf8Rewrite> *rewrites)
{
    // An 8-bit text has one byte per character before and after the change, so there is nothing to
    // note; the notes apply to UTF-16 units alone.
    if (!in_Unicode)
        rewrites = nullptr;
    findTags(switch_on, switch_off, fStartOfText, p, n_characters, in_Unicode, aTag_clearingLimit, false,
             [&](int32_t from, int32_t to) {
                 // The brackets become the marker controls 25 and 24, one
                 // byte each.
                 if (rewrites) {
                     // Both brackets are measured before either is overwritten, since the file's
                     // byte count depends on the old units. A U+2039 bracket takes three bytes in
                     // a UTF-8 file and the control 25 takes one, so that place owes two extra
                     // bytes to every position after it.
                     const auto *u = static_cast<const char16_t *>(fStartOfText);
                     const int32_t opening = Utf8BytesOfUnitAt(u, n_characters, from);
                     const int32_t closing = Utf8BytesOfUnitAt(u, n_characters, to);
                     NoteUtf8Rewrite(*rewrites, from, opening, 25);
                     NoteUtf8Rewrite(*rewrites, to, closing, 24);
                 }
                 setChar(fStartOfText, in_Unicode, from, 25);
                 setChar(fStartOfText, in_Unicode, to, 24);
                 // The words between the brackets stay in the text; only their kinds change. From
                 // here on the whole tag counts as handled, so later searches and blanking steps
                 // pass it by.
                 for (int32_t k = from; k <= to; ++k)
                     p[k] = KIND_LEAVE_ALONE;
             });
}

void BlankUnwantedTags(char16_t switch_on, char16_t switch_off, void *fStartOfText, uint16_t *p, int32_t n_characters,
                       bool in_Unicode, int32_t aTag_clearingLimit, std::vector<TUtf8Rewrite> *rewrites)
{
    if (!in_Unicode)
        rewrites = nullptr;
    findTags(switch_on, switch_off, fStartOfText, p, n_characters, in_Unicode, aTag_clearingLimit, true,
             [&](int32_t from, int32_t to) {
                 // Every unit becomes a space; each is counted before any
                 // is written, so a pair counts as one.
                 if (rewrites)
                     NoteUtf8Blanking(*rewrites, static_cast<const char16_t *>(fStartOfText), n_characters, from,
                                      to + 1);
                 // The tag is overwritten, not removed, so the number of characters stays the same
                 // and every later character keeps its index.
                 for (int32_t k = from; k <= to; ++k) {
                     setChar(fStartOfText, in_Unicode, k, u' ');
                     p[k] = KIND_LEAVE_ALONE;
                 }
             });
}


namespace {

// The decision rests on the kinds, which are not changed here, so blanking one place cannot affect
// its neighbour. With punctuation unwanted and letters as surroundings, "end.Next" becomes "end
// Next", while both dots of "a..b" stay, each having a dot on one side. The first and last
// characters are left out because they lack a neighbour.
template <class C>
void blankOutMidWord(C *text, const uint16_t *p, uint16_t unwanted, uint16_t surrounded, int32_t n,
                     std::vector<TUtf8Rewrite> *rewrites)
{
    for (int32_t i = 1; i <= n - 2; ++i) {
        const uint16_t kind = p[i];
        if ((kind & unwanted) == 0 || (kind & KIND_LEAVE_ALONE) != 0)
            continue;
        if ((p[i - 1] & surrounded) && (p[i + 1] & surrounded)) {
            // Decided at compile time: NoteUtf8Blanking takes UTF-16 units, so this call must not
            // exist in the 8-bit instance of the template.
            if constexpr (sizeof(C) == 2) {
                if (rewrites)
                    NoteUtf8Blanking(*rewrites, text, n, i, i + 1);
            }
            text[i] = C(u' ');
        }
    }
}

}  // namespace

void BlankOutMidWordPunctuation(void *fStartOfText, uint16_t *p, uint16_t unwanted, uint16_t surrounded,
                                int32_t n_characters, bool in_Unicode, std::vector<TUtf8Rewrite> *rewrites)
{
    if (in_Unicode)
        blankOutMidWord(static_cast<char16_t *>(fStartOfText), p, unwanted, surrounded, n_characters, rewrites);
    else
        blankOutMidWord(static_cast<uint8_t *>(fStartOfText), p, unwanted, surrounded, n_characters, nullptr);
}

// Any one bit of unwanted is enough here, whereas ShrinkOutUnwanteds and BlankOutUnwanteds want
// the kind to be equal to it. The kind is left as it was, so a blanked character no longer agrees
// with its kind.
void BlankOutUnwantedsTest(void *fStartOfText, uint16_t *p, uint16_t unwanted, int32_t n_characters, bool in_Unicode,
                           std::vector<TUtf8Rewrite> *rewrites)
{
    if (!in_Unicode)
        rewrites = nullptr;
    for (int32_t i = 0; i < n_characters; ++i)
        if ((p[i] & unwanted) && !(p[i] & KIND_LEAVE_ALONE)) {
            if (rewrites)
                NoteUtf8Blanking(*rewrites, static_cast<const char16_t *>(fStartOfText), n_characters, i, i + 1);
            setChar(fStartOfText, in_Unicode, i, u' ');
        }
}

// Closes the gaps in text and kinds together. With "x<y" where only "<" has the unwanted kind, "y"
// moves to place 1 and 2 is returned. What lies beyond the returned count is stale, and the caller
// must clear it, as FilterCharacters does.
int32_t ShrinkOutUnwanteds(void *fStartOfText, uint16_t *p, uint16_t unwanted, int32_t n_characters, bool in_Unicode)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < n_characters; ++i) {
        if (p[i] == unwanted)
            continue;
        // Nothing is copied until the first removal. As kept never passes i, a unit is always read
        // before its place is written over.
        if (kept != i) {
            setChar(fStartOfText, in_Unicode, kept, charAt(fStartOfText, in_Unicode, i));
            p[kept] = p[i];
        }
        ++kept;
    }
    return kept;
}

void BlankOutUnwanteds(int32_t hit_place, void *fStartOfText, uint16_t *p, uint16_t unwanted, uint16_t replacement,
                       int32_t hit_characters, int32_t n_characters, bool in_Unicode)
{
    int32_t i = 0;
    while (i < n_characters) {
        if (p[i] != unwanted) {
            ++i;
            continue;
        }
        const int32_t runStart = i;
        while (i < n_characters && p[i] == unwanted)
            ++i;
        // A run is judged as a whole by where it starts. For a hit at 10 of 5 characters, a run
        // starting at 12 is kept even if it goes on to 20, while one starting at 8 is replaced
        // even where it reaches into the hit.
        const bool insideHit = runStart >= hit_place && runStart < hit_place + hit_characters;
        if (!insideHit)
            for (int32_t k = runStart; k < i; ++k)
                setChar(fStartOfText, in_Unicode, k, replacement);
    }
}

// Clears the kinds, not the text, of every stretch that contains a digit, and returns how many
// stretches there were. In "the 3rd day" the digit at 4 widens to places 4 to 6, so all of "3rd"
// gets kind 0.
int32_t RemoveNumbers(uint16_t *p, int32_t n_characters)
{
    constexpr uint16_t stops = 0x8868;  // marker, tag, blank, control, space
    int32_t stretches = 0;
    int32_t i = 0;
    while (i < n_characters) {
        if (!(p[i] & C1_DIGIT) || (p[i] & KIND_LEAVE_ALONE)) {
            ++i;
            continue;
        }
        int32_t from = i;
        while (from > 0 && !(p[from - 1] & stops))
            --from;
        int32_t to = i;
        while (to + 1 < n_characters && !(p[to + 1] & stops))
            ++to;
        std::fill(p + from, p + to + 1, uint16_t(0));
        ++stretches;
        // The place after a stretch is either a stop or the end of the text, so the backward walk
        // of a later digit cannot run into this stretch and count it twice.
        i = to + 1;
    }
    return stretches;
}

int32_t FindSelectionEntryW(const Ttext_select_betweensW &entry, const char16_t *text, const uint16_t *kinds,
                            int32_t count, int32_t from, int32_t *matchEnd)
{
    const QString first = WideText(entry.text);
    const QString pattern = WideText(entry.text2);
    const QString third = WideText(entry.text3);
    // The pointers refer to the three local strings above, which must therefore live until
    // findEntry returns. An entry with an empty first text is never found, and flag2 decides
    // whether its pattern is applied.
    const auto units = [](const QString &s) { return reinterpret_cast<const char16_t *>(s.utf16()); };
    return findEntry(text, kinds, count, from, units(first), int32_t(first.size()), units(pattern),
                     int32_t(pattern.size()), entry.flag2 != 0, units(third), int32_t(third.size()), matchEnd);
}

int32_t FindSelectionEntryA(const Ttext_select_betweensA &entry, const char *text, const uint16_t *kinds,
                            int32_t count, int32_t from, int32_t *matchEnd)
{
    const QByteArray first = narrowText(entry.text);
    const QByteArray pattern = narrowText(entry.text2);
    const QByteArray third = narrowText(entry.text3);
    return findEntry(text, kinds, count, from, first.constData(), int32_t(first.size()), pattern.constData(),
                     int32_t(pattern.size()), entry.flag2 != 0, third.constData(), int32_t(third.size()), matchEnd);
}

TBufferProcessor::TBufferProcessor(TBufferDocument *AWH, bool aIsFirstFile, bool AMay_Save_MVbufferfile,
                                   bool ARequiringPrecomposedCharacters, int32_t L,
                                   const TChosenFileDetailsFullRec &Adata_to_process, TTextTagHandler *ATagHandler,
                                   TOnUnicodeChangeEvent AnOnUnicodeChange,
                                   TUpdateAllFileHandledInfoEvent aOnUpdateAllFileHandledInfo)
    : fone_data_to_process(Adata_to_process), fThis_List(L), IsFirstFile(aIsFirstFile),
      May_Save_MVbufferfile(AMay_Save_MVbufferfile), fTagHandler(ATagHandler),
      fOnUnicodeChange(std::move(AnOnUnicodeChange)),
      fOnUpdateAllFileHandledInfo(std::move(aOnUpdateAllFileHandledInfo)), WH(AWH),
      fRequiringPrecomposedCharacters(ARequiringPrecomposedCharacters)
{
    const QString &folder = fone_data_to_process.folder;
    const QString &name = fone_data_to_process.base.file_name;
    fFullFilename = folder.isEmpty() ? name : (folder.endsWith(u'/') ? folder + name : folder + u'/' + name);
    if (fone_data_to_process.base.zip_entry > 0)
        FileHandledInfo.is_zip_member = 1;
    if (fTagHandler) {
        // The handler gets addresses of members of this object: it writes its markers and section
        // starts straight into them. It may follow them only while this processor exists, and
        // serves the processor that was constructed with it last.
        fTagHandler->ArrayOfTextMarkersFoundP = &BufferDetails.ArrayOfTextMarkersFound;
        fTagHandler->BufsSectionStarts = &SectionStarts;
    }
    RunContext().Global_LowestJumpTo = 0;
    // fText gets its room with the first chunk the reader hands over.
    TTextBufferReuse::Take(fwchar_kinds);
}

TBufferProcessor::~TBufferProcessor()
{
    // Reports the final file record even when set-up or reading failed, and does so while the
    // members are still intact. The two large buffers are then handed on for reuse by a later
    // text.
    if (fOnUpdateAllFileHandledInfo)
        fOnUpdateAllFileHandledInfo(FileHandledInfo, IsFirstFile);
    TTextBufferReuse::GiveBack(TReusedBytes::PreparedText, fText);
    TTextBufferReuse::GiveBack(fwchar_kinds);
}

bool TBufferProcessor::TextSettingsMustUseUnicode() const { return WH && WH->TextSettings().must_use_unicode != 0; }
void TBufferProcessor::SetTextSettingsMustUseUnicode()
{
    if (WH)
        WH->TextSettings().must_use_unicode = 1;
}
uint32_t TBufferProcessor::TextSettingsCodePage() const
{
    // With no document attached, code page 1252 is the fallback, and TextSettingsLCID answers 1033
    // to go with it.
    return WH ? WH->TextSettings().lang_details.codepage : 1252;
}
uint32_t TBufferProcessor::TextSettingsLCID() const
{
    return WH ? uint32_t(WH->TextSettings().lang_details.LCID) : 1033;
}
QString TBufferProcessor::CharactersKeptInWords() const
{
    // The full stop and comma are added only to the returned copy. HandleAllowables passes the
    // number setting separately, so wide_allowables itself must stay without them.
    if (WH && WH->TextSettings().middle_chars_in_numbers)
        return wide_allowables + QStringLiteral(".,");
    return wide_allowables;
}
void TBufferProcessor::SetUseUnicode(bool useUnicode)
{
    if (fTagHandler)
        fTagHandler->fUse_Unicode = useUnicode;
}
void TBufferProcessor::UnicodeChanged(bool useUnicode)
{
    if (fOnUnicodeChange)
        fOnUnicodeChange(useUnicode);
}

TBufferSetupSettings TBufferSetupSettings::FromStore()
{
    TBufferSetupSettings settings;
    settings.ignoreTagsSpan = GetIgnoreTagsSpan();
    settings.tagsTranslateWanted = GetTagsTranslateWanted();
    settings.tagsWanted = GetTagsWanted();
    settings.endOfTextHeader = GetEndOfTextHeader();
    settings.tagsExcludeWanted = GetTagsExcludeWanted();
    settings.textSelectingAtAll = GetTextSelectingAtAll();
    // The entries are fetched only when selecting is switched on; otherwise they keep their
    // default state. Entries are numbered from 1 in the store and from 0 in the array.
    if (settings.textSelectingAtAll)
        for (int32_t i = 1; i <= TextSelectionEntries; ++i)
            GetTextSelectAtAllString(i, settings.selections[size_t(i - 1)]);
    return settings;
}

bool TBufferProcessor::SetupTheBuffer()
{
    RunContext().Global_OneTextStats = one_text_stats_rec();
    {
        // This stream serves to measure the file and ends with the block; ReadAndProcess makes its
        // own for reading. file_analysed then spares that method a second measuring.
        TMyMemoryStream probe(this, false, true, &StartReadingFrom, uint32_t(SpareBufferSize));
        const bool measured = probe.MeasureTheFile(fone_data_to_process);
        fChunksToDo = probe.fchunks_altogether;
        FileHandledInfo.size = measured ? int64_t(probe.fcomplete_file_size) : 0;
        file_analysed = true;
    }
    // An empty file and one that could not be measured both end here with false. ReadAndProcess,
    // in contrast, treats a size of zero as nothing to do and returns true.
    if (FileHandledInfo.size <= 0) {
        if (keeping_log)
            AddToLogFile(QStringLiteral("SetupTheBuffer failed"), false);
        return false;
    }
    // Settings shared by the whole run are used when there are some; otherwise they are read from
    // the store for this text. The optional must outlive the reference below, which may point into
    // it.
    std::optional<TBufferSetupSettings> ownSettings;
    if (!RunSetupSettings)
        ownSettings = TBufferSetupSettings::FromStore();
    const TBufferSetupSettings &settings = RunSetupSettings ? *RunSetupSettings : *ownSettings;
    ftag_clearing_max = settings.ignoreTagsSpan;
    // Several switches are given their values here, so a caller that wants a different one has to
    // set it after SetupTheBuffer and before ReadAndProcess.
    Clearing_Excess_Spaces = false;
    Translating_Tags = settings.tagsTranslateWanted;
    Retaining_TagFileTags = settings.tagsWanted;
    End_Of_Header = settings.endOfTextHeader;
    Cutting_Header = !End_Of_Header.isEmpty();
    if (WH) {
        const textsett_rec32 &ts = WH->TextSettings();
        // Both switches come on together when a first bracket pair exists. PreProcessTags looks at
        // Removing_IgnoreTags first, so tags are blanked unless that switch is turned off
        // afterwards, and only then are they marked.
        Removing_IgnoreTags = Marking_IgnoreTags =
            ts.default_tag_brackets.opening[0] != 0 && ts.default_tag_brackets.closing[0] != 0;
        wide_allowables = TenWideCharTostring(ts.lang_details.allowed_in_words);
        if (!ts.lang_details.hyphens_separate_words)
            wide_allowables += u'-';
    }
    Removing_Punctuation = true;
    fMarking_Text_Elements = true;
    Removing_unwanted_TagFile_Tags = settings.tagsExcludeWanted;
    fCheckingBetween = false;
    ftext_select_atall_W.fill(Ttext_select_betweensW());
    ftext_select_atall_A.fill(Ttext_select_betweensA());
    if (settings.textSelectingAtAll) {
        for (int32_t i = 1; i <= TextSelectionEntries; ++i) {
            const Ttext_select_betweensW &entry = settings.selections[size_t(i - 1)];
            // A zero first unit means the entry is not in use. The arrays were emptied beforehand,
            // and TextMeetsCriteria recognises unused entries by the same test.
            if (entry.text[0] == 0)
                continue;
            fCheckingBetween = true;
            ftext_select_atall_W[size_t(i - 1)] = entry;
            Ttext_select_betweensA &narrow = ftext_select_atall_A[size_t(i - 1)];
            const auto copyNarrow = [](const std::array<char16_t, 81> &wide, std::array<uint8_t, 81> &to) {
                // At most 80 of the 81 bytes are filled, so a zero always remains at the end. A
                // longer conversion is cut off there.
                const QByteArray bytes = WideCharToMultiByte(CP_ACP, 0, WideText(wide));
                to.fill(0);
                std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), 80), to.begin());
            };
            copyNarrow(entry.text, narrow.text);
            copyNarrow(entry.text2, narrow.text2);
            copyNarrow(entry.text3, narrow.text3);
            narrow.in_use = entry.in_use;
            narrow.flag1 = entry.flag1;
            narrow.flag2 = entry.flag2;
        }
    }
    fHandlingOnlyPartsOfTexts = fTagHandler && fTagHandler->HandlingOnlyPartsOfText;
    // The flag can only be withdrawn here, never granted. SettingsFingerprint includes neither the
    // choice of parts nor the selection entries, so a copy made under one such choice could not be
    // told from a copy made under another.
    May_Save_MVbufferfile = May_Save_MVbufferfile && !fHandlingOnlyPartsOfTexts && !fCheckingBetween;
    if (fTagHandler)
        fTagHandler->ClearArrayOfTagsPresent();
    return true;
}

bool TBufferProcessor::MakeKinds()
{
    // Reads the count from BufferDetails, so ValidBufferCharacters must be set for the new text
    // before this is called.
    const int32_t count = BufferDetails.ValidBufferCharacters;
    // Two zero kinds follow the text's.
    constexpr int32_t ZeroKindsAfter = 2;
    // A chunk's text is at most one unit for each of its bytes and the
    // closing space.
    MakeRoomForChunk(fwchar_kinds, size_t(count) + ZeroKindsAfter, size_t(TextChunkSize) + 1 + ZeroKindsAfter);
    // Written once, not zeroed first.
    if (fUnicode) {
        AssignCharacterKinds(reinterpret_cast<const char16_t *>(fText.constData()), count, ZeroKindsAfter,
                             fwchar_kinds);
    } else {
        AssignCharacterKinds8Bit(TextSettingsLCID(), fText.constData(), count, ZeroKindsAfter, fwchar_kinds);
    }
    // Amends kinds that already exist, so it has to follow the assignment above, which writes them
    // afresh.
    if (fUnicode && fRequiringPrecomposedCharacters)
        SetZeroWidthJoinersToDefined(reinterpret_cast<const char16_t *>(fText.constData()), fwchar_kinds.data(),
                                     count);
    return true;
}

bool TBufferProcessor::ReadAndProcessAChunk(int32_t chunknum, int32_t fnum, TMyMemoryStream &stream)
{
    MyYieldProcess();
    // Every chunk after the first starts where the stream says the last one ended, so chunks have
    // to be asked for in increasing order on the same stream.
    const uint32_t from = chunknum == 0 ? 0 : stream.Last_chunk_ended_at;
    if (fTagHandler)
        fTagHandler->FileBytePos = int32_t(from);
    bool ok = false;
    bool fromCopy = false;
    // These notes describe one chunk only. They are cleared before anything is read, because
    // reading from a copy fills fUtf8Rewrites itself.
    fUtf8MarksHold = false;
    fUtf8Rewrites.clear();
    fFoldShrinks.clear();
    if (fReadingPreParsed) {
        // Every block of the copy was checked with chunk 0, so a failure
        // here is a copy changed under us: the chunk fails.
        ok = fromCopy = ReadPreParsedBuffer(chunknum);
    } else {
        const int32_t loaded = stream.LoadFromAFile(chunknum, fone_data_to_process, from);
        if (loaded == PreparsedFileResult && chunknum == 0) {
            ok = fromCopy = ReadPreParsedBuffer(0);
            if (!ok) {
                // Not used: the text is read and a new copy written.
                stream.May_Save_MVbufferfile = false;
                ok = stream.LoadFromAFile(chunknum, fone_data_to_process, from) > 0;
            }
        } else {
            ok = loaded > 0;
        }
    }
    if (fromCopy) {
        // From now on the remaining chunks come from the copy too. The stream is given the copy's
        // bounds, so the code below and the next chunk's start work as if the stream had read the
        // text.
        fReadingPreParsed = true;
        stream.fGetChunkFrom = BufferDetails.chunk_from;
        stream.Last_chunk_ended_at = BufferDetails.chunk_ended_at;
        // No decoding took place that could have told the encoding, so it is decided from the text
        // file itself; BufferSourceOf needs it to map characters onto bytes.
        if (chunknum == 0)
            TextEncoding = EncodingOfTextFile();
    } else if (ok) {
        ok = stream.PrepareChunk(chunknum, FileHandledInfo);
        if (chunknum == 0)
            TextEncoding = stream.Encoding();
        // These facts belong to the whole file and are settled by its first chunk; later chunks
        // leave them alone.
        if (chunknum == 0) {
            LittleEndian = stream.LittleEndian;
            FileSignatureBytes = stream.FileSignatureBytes;
            PleaseConvertTheFileToUnicode = stream.PleaseConvertTheFileToUnicode;
            std::memcpy(&fTextSignature, stream.fTextSignature.data(), 4);
        }
        if (ok) {
            fUnicode = stream.TextIsUnicode();
            // The count is taken while the stream still holds the text it describes.
            const int32_t count = stream.Count();
            // The stream's text, followed by its zero bytes, becomes the
            // chunk's; the stream prepares its next chunk in our old room.
            stream.HandOverText(fText);
            fUtf8MarksHold = stream.HandOverUtf8Marks(fUtf8Marks);
            stream.HandOverFoldShrinks(fFoldShrinks);
            BufferDetails.ValidBufferCharacters = count;
            FileHandledInfo.is_unicode = fUnicode ? 1 : 0;
            fChunkFrom = stream.fGetChunkFrom;
            fChunkEndedAt = stream.Last_chunk_ended_at;
            // The kinds must exist before any preparation step runs, as the steps decide by kind
            // what they may touch.
            ok = MakeKinds() && DoAllPreProcessing(count, chunknum, fChunksToDo);
        }
    }
    if (ok && !FileHandledInfo.rejected_by_criteria) {
        MyYieldProcess();
        int32_t &jumpTo = RunContext().Global_LowestJumpTo;
        jumpTo = TSharedChosenFilesClass::FirstJumpPosition(fone_data_to_process);
        if (jumpTo > 0 && stream.fGetChunkFrom > 0)
            jumpTo -= int32_t(stream.fGetChunkFrom);
        if (stream.Last_chunk_ended_at >= uint32_t(jumpTo))
            ok = ProcessAChunkOfFile(fnum, chunknum, fChunksToDo);
        else
            ChunkPassedOver(fnum, chunknum);
    }
    // Emptied but not freed, so the next chunk can use the same room. Whatever needs the kinds
    // must use them during ProcessAChunkOfFile.
    fwchar_kinds.clear();
    return ok;
}

int64_t TBufferProcessor::FirstByteOfChunk() const
{
    // A later chunk's start is already a byte of the file, so nothing is added to it. Only a start
    // of 0 needs the length of the signature.
    const uint32_t from = ChunkFrom();
    if (from > 0)
        return from;
    // The text of a file's first chunk begins after its signature.
    if (FileHandledInfo.utf8_signature && FileHandledInfo.converted_to_unicode)
        return 3;
    return FileSignatureBytes;
}

std::function<int64_t(int32_t)> TBufferProcessor::FileByteCounter() const
{
    // The closure owns its positions and is mutable because ByteOf moves a cursor. It holds the
    // rewrites noted up to this moment and reads the chunk's text in place, so it has to be made
    // anew after further changes and dropped before the next chunk.
    return [positions = BytePositionsOf(*this)](int32_t character) mutable { return positions.ByteOf(character); };
}

TTextFileEncoding TBufferProcessor::EncodingOfTextFile() const
{
    QFile file(fFullFilename);
    // A file that cannot be opened counts as system 8-bit text; no failure is reported from here.
    if (!file.open(QIODevice::ReadOnly))
        return TTextFileEncoding::SystemEightBit();
    return DecideTextFileEncoding(file, TextSettingsCodePage(), TTextFileUse::Reading);
}

bool TBufferProcessor::ReadAndProcess(int32_t fnum)
{
    // Pre-parsed copies hold whole chunks of plain files: a window or a zip
    // member never uses one.
    fPreParsedWanted = May_Save_MVbufferfile && fReadTheWholeFile && fone_data_to_process.base.zip_entry <= 0;
    fReadingPreParsed = false;
    fChunksWritten = 0;
    TMyMemoryStream stream(this, fPreParsedWanted, fReadTheWholeFile, &StartReadingFrom,
                           uint32_t(SpareBufferSize));
    if (AnnounceTextName)
        ProgressReporter->ProgressLongMessage(fFullFilename);
    if (keeping_log)
        AddToLogFile(QStringLiteral("TEXT FILE = ") + fFullFilename + QStringLiteral(" at ") +
                         QLocale().toString(QTime::currentTime(), QLocale::LongFormat),
                     false);
    MyYieldProcess();
    // Covers a caller that did not go through SetupTheBuffer, which would have measured the file
    // already.
    if (!file_analysed) {
        if (stream.MeasureTheFile(fone_data_to_process)) {
            fChunksToDo = stream.fchunks_altogether;
            FileHandledInfo.size = stream.fcomplete_file_size;
        }
        file_analysed = true;
    } else {
        // The stream hands the size on to the record of every chunk.
        stream.fcomplete_file_size = uint32_t(std::max<int64_t>(FileHandledInfo.size, 0));
        stream.fchunks_altogether = fChunksToDo;
    }
    bool result = true;
    if (FileHandledInfo.size <= 0)
        return result;
    // The fingerprint is taken once, before the first chunk, so that the test of an old copy and
    // the header of a new one use the same value. Every switch that shapes the text must be set by
    // now.
    if (fPreParsedWanted) {
        bufferFilename = fFullFilename + QStringLiteral(".MVpreparsed");
        fFingerprint = SettingsFingerprint();
    }
    try {
        if (fReadTheWholeFile) {
            // The stream cuts chunks back to line breaks, so a text may need a
            // chunk more than its size says: go on while it has more to read.
            for (int32_t i = 0; i <= fChunksToDo; ++i) {
                // After a failure or a stop the loop goes on turning without reading, so that the
                // end-of-buffer statistics are still called for the remaining chunks.
                if (result && RunContext().panic_mode == StopLevelGoOn) {
                    if (keeping_log)
                        AddToLogFile(fone_data_to_process.base.file_name + QStringLiteral(" chunk ") +
                                         QString::number(i + 1) + QStringLiteral(" of ") +
                                         QString::number(fChunksToDo + 1) + QStringLiteral(" *************"),
                                     false);
                    result = ReadAndProcessAChunk(i, fnum, stream);
                    // fChunksToDo is the index of the last chunk, not a count. If it is 2 and the
                    // stream still has text after chunk 2, it becomes 3 and the loop takes one
                    // more turn. A copy needs no such step, as it has set fChunksToDo from its own
                    // chunk count.
                    if (result && !fReadingPreParsed && i == fChunksToDo && stream.MoreToRead())
                        ++fChunksToDo;
                }
                HandleTextStatsAtEndOfBuffer(i + 1, fChunksToDo + 1);
            }
        } else {
            // A window into the text is a single chunk, passed on with the file number -1.
            result = RunContext().panic_mode == StopLevelGoOn && ReadAndProcessAChunk(0, -1, stream);
        }
    } catch (...) {
        // An exception must not leave half a copy behind or the old one open, so both are dropped
        // before it travels on.
        FinishPreParsedFile(false);
        fPreParsedIn.reset();
        throw;
    }
    // A new copy is kept only if every chunk succeeded, nobody stopped the run and all chunks were
    // written: 3 written for an fChunksToDo of 2. When the text came from a copy, no output is
    // open and the call does nothing.
    FinishPreParsedFile(result && RunContext().panic_mode == StopLevelGoOn && fChunksWritten == fChunksToDo + 1);
    fPreParsedIn.reset();
    if (keeping_log)
        AddToLogFile(QStringLiteral("TEXT FILE analysed. Size = ") + QString::number(FileHandledInfo.size) +
                         QStringLiteral(" (whole file = ") +
                         (fReadTheWholeFile ? QStringLiteral("True") : QStringLiteral("False")) +
                         QStringLiteral(") & processed = ") + (result ? QStringLiteral("True") : QStringLiteral("False")),
                     false);
    return result;
}

bool TBufferProcessor::DoAllPreProcessing(int32_t count, int32_t chunknum, int32_t chunksToDo)
{
    (void)chunksToDo;
    fHeaderLengthInChars = 0;
    NoteCurrentActivity(QStringLiteral("pre-processing"), QStringLiteral("DoAllPreProcessing"));
    NoteCurrentActivity(QStringLiteral("ensuring text file meets your criteria"), QStringLiteral("DoAllPreProcessing"));
    // The criteria are tested on the first chunk alone, and before any tag or character is
    // changed, so they see the text as it was decoded.
    if (chunknum == 0 && fCheckingBetween) {
        try {
            TextMeetsCriteria();
        } catch (const std::exception &) {
            throw Exception(BugReportText());
        }
    }
    // A rejected text is not a failure: true is returned, and ReadAndProcessAChunk looks at the
    // flag itself before it processes anything.
    if (FileHandledInfo.rejected_by_criteria)
        return true;
    try {
        // The order matters. The tag steps mark their characters KIND_LEAVE_ALONE, which the later
        // blanking respects, and the allowables get their turn at the kinds before
        // FilterCharacters uses those kinds to blank punctuation inside words.
        PreProcessTags(count, chunknum);
        HandleAllowables();
        FilterCharacters(count);
    } catch (const std::exception &) {
        throw Exception(BugReportText());
    }
    const bool accepted = AcceptPreProcessedText();
    if (accepted) {
        // Set before the chunk is saved, because BufferDetails is written into the pre-parsed copy
        // along with the text.
        if (fTagHandler) {
            BufferDetails.HasMediaTags = fTagHandler->HasMediaTags ? 1 : 0;
            BufferDetails.HasSectionTags = fTagHandler->HasSectionTags ? 1 : 0;
        }
        if (fPreParsedWanted && May_Save_MVbufferfile && !has_MVBufferFile && !fReadingPreParsed)
            SavePreParsedFile(chunknum);
    }
    return accepted;
}

void TBufferProcessor::PreProcessTags(int32_t count, int32_t chunknum)
{
    // Both pointers are used through the whole method, so no step called from here may resize the
    // text or the kinds.
    void *text = fText.data();
    uint16_t *kinds = fwchar_kinds.data();
    const QString step = QStringLiteral("PreProcessing");
    const bool wordLists = WH && WH->CurrentTool() == WordlistTool;
    MyYieldProcess();
    NoteCurrentActivity(QStringLiteral("checking within text"), step);
    // Each step that changes units of the text into others notes the places
    // whose UTF-8 bytes change, or says that the marks no longer hold.
    if (fHandlingOnlyPartsOfTexts && fTagHandler) {
        // A step appends its notes at the end of the list, and `before` tells the merge where they
        // begin. The list has to be in increasing order again afterwards, since
        // RewrittenBytesBefore searches it by halves.
        const size_t before = fUtf8Rewrites.size();
        HandleOnlyPartsOfText(*fTagHandler, text, kinds, count, fUnicode ? &fUtf8Rewrites : nullptr);
        MergeUtf8Rewrites(fUtf8Rewrites, before);
    }
    MyYieldProcess();
    NoteCurrentActivity(QStringLiteral("cutting header"), step);
    // A header can only stand at the start of a text, so later chunks are not searched. The
    // counter goes up only when a marker was really found.
    if (chunknum == 0 && Cutting_Header && CutHeader())
        IncTimesEndOfTextHeaderCut();
    MyYieldProcess();
    NoteCurrentActivity(QStringLiteral("text segments"), step);
    if (fMarking_Text_Elements && fTagHandler)
        fTagHandler->CheckBufferForTextMarkerTags(text, kinds, count);
    MyYieldProcess();
    NoteCurrentActivity(QStringLiteral("removing unwanted tagfile tags"), step);
    if (Removing_unwanted_TagFile_Tags && fTagHandler) {
        const size_t before = fUtf8Rewrites.size();
        fTagHandler->CheckBufferForTagFileMarkup(ttho_exclude, false, text, kinds, ftag_clearing_max, 0, count,
                                                 &fUtf8Rewrites);
        MergeUtf8Rewrites(fUtf8Rewrites, before);
    }
    MyYieldProcess();
    NoteCurrentActivity(QStringLiteral("tags to retain file"), step);
    // Tags to keep are looked for at one of two moments. Word lists that keep section starts, and
    // texts that keep tags without section starts, do it here; other tools that keep section
    // starts do it at the end, after the default tags were blanked or marked.
    if (fTagHandler && ((wordLists && Retaining_Section_Starts) || (Retaining_TagFileTags && !Retaining_Section_Starts))) {
        // The counter is made just before use, so that it includes the rewrites noted by the steps
        // above, and is taken away right after, since it reads this chunk's text in place.
        fTagHandler->FileByteOfCharacter = FileByteCounter();
        fTagHandler->CheckBufferForTagFileMarkup(ttho_keep, Retaining_Section_Starts, text, kinds,
                                                 ftag_clearing_max, 0, count);
        fTagHandler->FileByteOfCharacter = nullptr;
        // The call above was given no list for its rewrites, so any marks made while decoding can
        // no longer be relied on for this chunk.
        TextUnitsChanged();
    }
    MyYieldProcess();
    NoteCurrentActivity(QStringLiteral("translation tags"), step);
    if (Translating_Tags && fTagHandler) {
        // The changed places are noted, so the marks still hold.
        const size_t before = fUtf8Rewrites.size();
        fTagHandler->CheckBufferForTranslationTags(text, kinds, count, &fUtf8Rewrites);
        MergeUtf8Rewrites(fUtf8Rewrites, before);
    }
    MyYieldProcess();
    // An HTML text comes without its mark-up (the stream took it before it
    // decoded the references): a "<" left in it is text.
    const bool markupLeft = FileHandledInfo.is_html == 0;
    if (Removing_IgnoreTags) {
        NoteCurrentActivity(QStringLiteral("removing default tags"), step);
        if (markupLeft)
            RemoveDefaultTags();
    } else {
        NoteCurrentActivity(QStringLiteral("marking unwanted tags"), step);
        if (Marking_IgnoreTags && markupLeft)
            MarkDefaultTags();
    }
    MyYieldProcess();
    NoteCurrentActivity(QStringLiteral("tags to retain with sections file"), step);
    if (fTagHandler && !wordLists && Retaining_Section_Starts) {
        fTagHandler->FileByteOfCharacter = FileByteCounter();
        fTagHandler->CheckBufferForTagFileMarkup(ttho_keep, true, text, kinds, ftag_clearing_max, 0, count);
        fTagHandler->FileByteOfCharacter = nullptr;
        TextUnitsChanged();
    }
}

void TBufferProcessor::FilterCharacters(int32_t count)
{
    void *text = fText.data();
    uint16_t *kinds = fwchar_kinds.data();
    const QString step = QStringLiteral("PreProcessing");
    MyYieldProcess();
    NoteCurrentActivity(QStringLiteral("filtering punctuation"), step);
    if (Removing_Punctuation) {
        const size_t before = fUtf8Rewrites.size();
        BlankOutMidWordPunctuation(text, kinds, C1_PUNCT, C1_ALPHA | C1_DIGIT, count, fUnicode, &fUtf8Rewrites);
        MergeUtf8Rewrites(fUtf8Rewrites, before);
    }
    MyYieldProcess();
    NoteCurrentActivity(QStringLiteral("filtering control characters"), step);
    // The marker controls 25 and 24 written by MarkUnwantedTags survive this step, because their
    // kind is KIND_LEAVE_ALONE.
    if (Clearing_All_Control_Chars) {
        const size_t before = fUtf8Rewrites.size();
        BlankOutUnwantedsTest(text, kinds, C1_CNTRL, count, fUnicode, &fUtf8Rewrites);
        MergeUtf8Rewrites(fUtf8Rewrites, before);
    }
    NoteCurrentActivity(QStringLiteral("clearing blank spaces"), step);
    if (!Clearing_Excess_Spaces)
        return;
    TextUnitsChanged();
    // Units move down: the rewritten places no longer lie where they were
    // noted.
    fUtf8Rewrites.clear();
    // The kinds move with the text, so that they still describe it.
    const int32_t shrunk = ShrinkOutUnwanteds(text, kinds, KIND_LEAVE_ALONE, count, fUnicode);
    BufferDetails.ValidBufferCharacters = shrunk;
    // Restores the two zero kinds that follow the text; SaveBufferToStream writes them, and a copy
    // is refused when its kinds are not exactly two more than its characters.
    fwchar_kinds.resize(size_t(shrunk) + 2);
    fwchar_kinds[size_t(shrunk)] = fwchar_kinds[size_t(shrunk) + 1] = 0;
    // Clears the old tail, which would otherwise repeat the end of the text after its new end. For
    // 90 units left of a UTF-16 text, zeros start at byte 180.
    std::memset(fText.data() + qsizetype(shrunk) * (fUnicode ? 2 : 1), 0,
                size_t(fText.size() - qsizetype(shrunk) * (fUnicode ? 2 : 1)));
}

void TBufferProcessor::HandleAllowables()
{
    MyYieldProcess();
    if (!WH)
        return;
    const textsett_rec32 &ts = WH->TextSettings();
    const int32_t count = BufferDetails.ValidBufferCharacters;
    HandleMiddleCharsInNumbers(fUnicode, ts.middle_chars_in_numbers != 0, fText.data(), fwchar_kinds.data(), count);
    // The allowable characters are given as UTF-16 units whatever the width of the text, which is
    // why the code page goes along with them.
    HandleMiddleChars(fText.data(), fwchar_kinds.data(), reinterpret_cast<const char16_t *>(wide_allowables.utf16()),
                      uint16_t(wide_allowables.size()), count, fUnicode, ts.lang_details.symbols_allowed_at_end != 0,
                      ts.lang_details.symbols_allowed_at_start != 0, ts.lang_details.codepage);
}

void TBufferProcessor::RemoveDefaultTags()
{
    if (!WH)
        return;
    // Up to six bracket pairs are used, and the first zero opening ends the list, so a pair after
    // a gap is not reached. Each pair is searched for over the whole chunk, and characters of a
    // tag already handled cannot be part of another.
    const ignore_tag_type &b = WH->TextSettings().default_tag_brackets;
    // The blanked places are noted, so the marks still hold.
    for (int k = 0; k < 6 && b.opening[size_t(k)] != 0; ++k) {
        MyYieldProcess();
        const size_t before = fUtf8Rewrites.size();
        BlankUnwantedTags(b.opening[size_t(k)], b.closing[size_t(k)], fText.data(), fwchar_kinds.data(),
                          BufferDetails.ValidBufferCharacters, fUnicode, ftag_clearing_max, &fUtf8Rewrites);
        MergeUtf8Rewrites(fUtf8Rewrites, before);
    }
}

void TBufferProcessor::MarkDefaultTags()
{
    if (!WH)
        return;
    // Follows the same list of pairs as RemoveDefaultTags, but the words inside the tags stay in
    // the text, and their kinds alone keep them out of later steps.
    const ignore_tag_type &b = WH->TextSettings().default_tag_brackets;
    for (int k = 0; k < 6 && b.opening[size_t(k)] != 0; ++k) {
        MyYieldProcess();
        // A tag's brackets become the marker controls 25 and 24, one byte
        // each in UTF-8: brackets beyond ASCII are noted, so the marks still
        // hold.
        const size_t before = fUtf8Rewrites.size();
        MarkUnwantedTags(b.opening[size_t(k)], b.closing[size_t(k)], fText.data(), fwchar_kinds.data(),
                         BufferDetails.ValidBufferCharacters, fUnicode, ftag_clearing_max, &fUtf8Rewrites);
        MergeUtf8Rewrites(fUtf8Rewrites, before);
    }
}

void TBufferProcessor::CutLowerCaseWords()
{
    // Kept signed, so that an empty array gives -1 and no turns instead of wrapping round. With
    // 100 characters there are 102 kinds, last is 101, and the loops stop before place 100, where
    // the two closing zeros begin.
    const int64_t last = int64_t(fwchar_kinds.size()) - 1;
    auto lower = [&](int64_t i) { return (fwchar_kinds[size_t(i)] & (C1_LOWER | C1_ALPHA)) == (C1_LOWER | C1_ALPHA); };
    for (int64_t i = 0; i < last - 1; ++i) {
        if (!lower(i))
            continue;
        // Only a run at the start of a word is cut: the character before it must be a blank,
        // space, control or punctuation mark. In "McDonald" the "c" follows a letter, so nothing
        // is cut.
        if (i > 0 && !(fwchar_kinds[size_t(i - 1)] & (C1_BLANK | C1_SPACE | C1_CNTRL | C1_PUNCT)))
            continue;
        int64_t j = i;
        while (j < last - 1 && lower(j))
            fwchar_kinds[size_t(j++)] = KIND_CUT_LOWER_CASE;
        // The loop's own step then moves to j, the first character that is not part of the run.
        i = j - 1;
    }
}

void TBufferProcessor::Capitalise()
{
    // Without a document there is no locale to go by and the text stays as it is. The kinds are
    // not assigned again, so they still describe the letters as they were before.
    if (WH)
        ::Capitalise(fText.data(), BufferDetails.ValidBufferCharacters, fUnicode,
                     uint32_t(WH->TextSettings().lang_details.LCID));
}

QString TBufferProcessor::TextAsString() const
{
    const int32_t n = BufferDetails.ValidBufferCharacters;
    if (fUnicode)
        return QString(reinterpret_cast<const QChar *>(fText.constData()), n);
    // Each byte becomes the unit of the same value, whatever the code page: byte 0x93 gives
    // U+0093. The result is a copy and stays valid after the chunk is gone.
    return QString::fromLatin1(fText.constData(), n);
}

// Gives a view and not a copy: it holds only until the chunk's text is changed or replaced. An
// 8-bit text gives a null view, since it has no UTF-16 units to show.
QStringView TBufferProcessor::TextView() const
{
    if (!fUnicode)
        return {};
    return QStringView(reinterpret_cast<const char16_t *>(fText.constData()), BufferDetails.ValidBufferCharacters);
}

bool TBufferProcessor::TextMeetsCriteria()
{
    // The text counts as rejected until the end is reached, so the early return below needs no
    // further step.
    FileHandledInfo.rejected_by_criteria = 1;
    const int32_t count = BufferDetails.ValidBufferCharacters;
    const uint16_t *kinds = fwchar_kinds.data();
    const auto found = [&](int32_t entry) {
        const size_t k = size_t(entry - 1);
        if (fUnicode)
            return FindSelectionEntryW(ftext_select_atall_W[k], reinterpret_cast<const char16_t *>(fText.constData()),
                                       kinds, count) >= 0;
        return FindSelectionEntryA(ftext_select_atall_A[k], fText.constData(), kinds, count) >= 0;
    };
    const auto used = [&](int32_t entry) {
        const size_t k = size_t(entry - 1);
        return fUnicode ? ftext_select_atall_W[k].text[0] != 0 : ftext_select_atall_A[k].text[0] != 0;
    };
    // The entries after the required ones work the other way round: a single one found rejects the
    // text, whatever else it holds.
    for (int32_t entry = RequiredSelectionEntries + 1; entry <= TextSelectionEntries; ++entry)
        if (used(entry) && found(entry))
            return false;
    // Every group of required entries in use needs one of its entries found.
    constexpr int groups = RequiredSelectionEntries / EntriesPerSelectionGroup;
    std::array<bool, groups> groupUsed{}, groupFound{};
    bool anyUsed = false, anyFound = false;
    for (int32_t entry = 1; entry <= RequiredSelectionEntries; ++entry) {
        if (!used(entry))
            continue;
        // Entries are numbered from 1, so one is taken off before the division; otherwise the last
        // entry of each group would fall into the next.
        const size_t group = size_t((entry - 1) / EntriesPerSelectionGroup);
        anyUsed = groupUsed[group] = true;
        if (found(entry))
            anyFound = groupFound[group] = true;
    }
    // With no required entry in use, a text that holds none of the excluded ones is accepted.
    // Otherwise every group in use must have an entry found: with two groups in use, a hit in only
    // one of them is not enough, while a group not in use asks for nothing.
    bool accepted = !anyUsed;
    if (anyUsed && anyFound) {
        accepted = true;
        for (size_t g = 0; g < groups; ++g)
            if (groupUsed[g] && !groupFound[g])
                accepted = false;
    }
    FileHandledInfo.rejected_by_criteria = accepted ? 0 : 1;
    return accepted;
}

bool TBufferProcessor::CutHeader()
{
    NoteCurrentActivity(QStringLiteral("cutting header"), QStringLiteral("PreProcessing"));
    // A ";" at the very end belongs to the last marker; empty markers
    // between separators are skipped.
    QString markersText = End_Of_Header;
    const bool closingSemicolon = markersText.endsWith(u';');
    if (closingSemicolon)
        markersText.chop(1);
    // For "A;B;" the closing semicolon was taken off, the split gives "A" and "B", and the last
    // marker becomes "B;". Without the earlier removal the split would give an empty marker at the
    // end and lose the semicolon.
    QStringList markers = markersText.split(u';');
    if (closingSemicolon)
        markers.last() += u';';
    const int32_t count = BufferDetails.ValidBufferCharacters;
    const uint32_t lcid = WH ? uint32_t(WH->TextSettings().lang_details.LCID) : 1033;
    const uint32_t codePage = WH ? uint32_t(WH->TextSettings().lang_details.codepage) : CP_ACP;
    // Markers are tried in the order given, and the first one found decides, even if a later
    // marker stands earlier in the text.
    for (const QString &marker : std::as_const(markers)) {
        if (marker.isEmpty())
            continue;
        QString lower = marker.toLower();
        QString upper = marker;
        UppercaseIt(upper, lcid);
        // The search takes both case forms with one common length, so they must match unit for
        // unit. Some letters change length with case, and then the marker is used as it was
        // written.
        if (lower.size() != marker.size())
            lower = marker;
        if (upper.size() != marker.size())
            upper = marker;
        int32_t at = -1;
        int32_t length = int32_t(marker.size());
        if (fUnicode) {
            at = FastStrIPosW(reinterpret_cast<const char16_t *>(fText.constData()), count,
                              reinterpret_cast<const char16_t *>(lower.utf16()),
                              reinterpret_cast<const char16_t *>(upper.utf16()), length);
        } else {
            QByteArray lowerA = WideCharToMultiByte(codePage, 0, lower);
            QByteArray upperA = WideCharToMultiByte(codePage, 0, marker);
            ::Capitalise(upperA, lcid);
            // The same rule counted in bytes, as the code page conversion or the change of case
            // may give forms of unequal length.
            if (upperA.size() != lowerA.size())
                upperA = lowerA;
            length = int32_t(lowerA.size());
            at = FastStrIPos(fText.constData(), count, lowerA.constData(), upperA.constData(), length);
        }
        if (at < 0)
            continue;
        // The header runs from the start of the text through the marker itself: a marker of 7
        // characters at 120 blanks the first 127. The characters are overwritten and not removed,
        // so later places keep their index.
        fHeaderLengthInChars = at + length;
        if (fUnicode) {
            auto *wide = reinterpret_cast<char16_t *>(fText.data());
            // The places are noted first, because the count needs the old units that the blanking
            // below destroys.
            const size_t before = fUtf8Rewrites.size();
            NoteUtf8Blanking(fUtf8Rewrites, wide, count, 0, fHeaderLengthInChars);
            MergeUtf8Rewrites(fUtf8Rewrites, before);
            BlankOutSomeBytesW(wide, fHeaderLengthInChars);
        }
        else
            BlankOutSomeBytesA(fText.data(), fHeaderLengthInChars);
        std::fill(fwchar_kinds.begin(), fwchar_kinds.begin() + fHeaderLengthInChars, KIND_CUT_HEADER);
        return true;
    }
    return false;
}

int64_t TBufferProcessor::SettingsFingerprint() const
{
    // Everything that shapes the prepared text or its kinds.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    TBinaryWriter w(buffer);
    if (WH) {
        w.bytes(WH->TextSettings().ToBytes());
        w.i32(WH->CurrentTool());
    }
    w.i32(fThis_List);
    // The switches go in by position, without names, so their order is part of the fingerprint. A
    // new setting that changes the prepared text has to be written here too, or a copy made under
    // its old value would still be accepted.
    for (bool b : {fMarking_Text_Elements, Removing_Punctuation, Retaining_TagFileTags, Retaining_Section_Starts,
                   Clearing_All_Control_Chars, Cutting_Header, Marking_IgnoreTags, Removing_unwanted_TagFile_Tags,
                   Removing_IgnoreTags, Translating_Tags, Clearing_Excess_Spaces, fRequiringPrecomposedCharacters})
        w.boolean(b);
    w.i32(ftag_clearing_max);
    w.i32(WordListTagTreatment);
    w.u32(GetConvertTextFileOptions());
    WriteUnknownLengthPointer(w, wide_allowables, true);
    WriteUnknownLengthPointer(w, End_Of_Header, true);
    if (fTagHandler) {
        w.bytes(fTagHandler->fUnwantedTags.ToBytes());
        for (const TextMarkerTagrec &m : fTagHandler->ArrayOfTextMarkers) {
            WriteUnknownLengthPointer(w, m.tag, true);
            w.boolean(m.auto_process);
        }
        for (const auto *tags : {&fTagHandler->ArrayOfTagfileTags, &fTagHandler->ArrayOfTagFileExcludeTags}) {
            // The length goes before the tags so that two different divisions cannot give the same
            // bytes: "a" and "b" in the first list, or "a" in the first and "b" in the second.
            w.i32(int32_t(tags->size()));
            for (const TextTagRec &t : *tags)
                WriteUnknownLengthPointer(w, t.copy_of_tag, true);
        }
        w.i32(int32_t(fTagHandler->ArrayOfTranslationTagfileTags.size()));
        for (const TTranslateTagRec &t : fTagHandler->ArrayOfTranslationTagfileTags) {
            w.u16(t.short_form);
            WriteUnknownLengthPointer(w, t.long_form, true);
        }
    }
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    int64_t value = 0;
    // The first eight bytes of the digest, in the machine's own byte order. A machine of the other
    // order gets a different value and just makes its copy anew.
    std::memcpy(&value, digest.constData(), sizeof value);
    return value;
}

TBufferSignature TBufferProcessor::CurrentSignature() const
{
    TBufferSignature head;
    head.version_num = PreParsedVersion;
    // Size and time of change tie the copy to this state of the text. The chunk count is not known
    // yet; FinishPreParsedFile fills it in.
    const QFileInfo info(fFullFilename);
    head.text_size = info.size();
    head.text_modified_ms = info.lastModified().toMSecsSinceEpoch();
    head.settings_fingerprint = fFingerprint;
    head.signature_const = BufferSignatureChars;
    return head;
}

bool TBufferProcessor::SaveBufferToStream(QIODevice &Stream, int32_t chunknum, int32_t chunksToDo)
{
    (void)chunksToDo;
    // The file record comes once, before chunk 0. Each chunk then holds its text, kinds, details,
    // section starts and rewrites, in that order. ReadBufferFromStream and PreParsedFileIsWhole
    // walk the same layout, so a change here needs the same change there and a new
    // PreParsedVersion.
    TBinaryWriter w(Stream);
    bool ok = true;
    if (chunknum == 0)
        ok = FileHandledInfo.SaveTo(w);
    const int32_t count = BufferDetails.ValidBufferCharacters;
    ok = ok && WriteKnownLengthPointer(Stream, fText.constData(), fUnicode, count);
    if (ok) {
        w.i32(int32_t(fwchar_kinds.size()));
        QByteArray kindBytes(qsizetype(fwchar_kinds.size()) * 2, Qt::Uninitialized);
        qToLittleEndian<uint16_t>(fwchar_kinds.data(), qsizetype(fwchar_kinds.size()), kindBytes.data());
        w.bytes(kindBytes);
        ok = w.ok();
    }
    if (ok) {
        // The bounds and width go into a copy of the record, so that writing a chunk leaves the
        // live BufferDetails unchanged.
        TBufferDetailsRec details = BufferDetails;
        details.chunk_from = fChunkFrom;
        details.chunk_ended_at = fChunkEndedAt;
        details.text_is_unicode = fUnicode ? 1 : 0;
        ok = details.SaveTo(w);
    }
    return ok && saveSectionStarts(Stream, SectionStarts) && saveRewrites(Stream, fUtf8Rewrites);
}

bool TBufferProcessor::ReadBufferFromStream(QIODevice &Stream, int32_t chunknum, int32_t chunksToDo)
{
    (void)chunksToDo;
    TBinaryReader r(Stream);
    if (chunknum == 0) {
        TFileHandledRec handled;
        if (!handled.LoadFrom(r))
            return false;
        // The record is taken over only once it was read in full. Its is_unicode then decides how
        // wide the units of every chunk of this copy are.
        FileHandledInfo = handled;
        const bool unicode = handled.is_unicode != 0;
        if (fTagHandler)
            fTagHandler->fUse_Unicode = unicode;
        if (unicode) {
            SetTextSettingsMustUseUnicode();
            if (fOnUnicodeChange)
                fOnUnicodeChange(true);
        }
    }
    // A block is at most a chunk's characters, whatever the file says. The
    // blocks are read straight into spare buffers that keep their room from
    // chunk to chunk and become the chunk's only once all of it was read.
    const qint64 unitBytes = FileHandledInfo.is_unicode ? 2 : 1;
    const int32_t units = r.i32();
    if (!r.ok() || units < 0 || units > MaxPreParsedUnits || !r.need(qint64(units) * unitBytes))
        return false;
    const qint64 textBytes = qint64(units) * unitBytes;
    // Four spare bytes follow the text and are zeroed below, so that it ends in zeros at either
    // width.
    fSpareText.resize(qsizetype(textBytes) + 4);
    if (Stream.read(fSpareText.data(), textBytes) != textBytes)
        return false;
    std::memset(fSpareText.data() + textBytes, 0, 4);
    // The kinds must cover the text and its two closing zeros: 100 units need exactly 102. Later
    // steps index kinds by character without checking.
    const int32_t n = r.i32();
    if (!r.ok() || n != units + 2 || !r.need(qint64(n) * 2))
        return false;
    fSpareKinds.resize(size_t(n));
    if (Stream.read(reinterpret_cast<char *>(fSpareKinds.data()), qint64(n) * 2) != qint64(n) * 2)
        return false;
    // Converts in place; on a little-endian machine the values stay the same.
    qFromLittleEndian<uint16_t>(fSpareKinds.data(), n, fSpareKinds.data());
    TBufferDetailsRec details;
    if (!r.ok() || !details.LoadFrom(r) || details.ValidBufferCharacters != units ||
        (details.text_is_unicode != 0) != (FileHandledInfo.is_unicode != 0))
        return false;
    SectionStarts.Clear();
    if (!readSectionStarts(Stream, &SectionStarts))
        return false;
    fUtf8Rewrites.clear();
    if (!readRewrites(Stream, units, &fUtf8Rewrites))
        return false;
    fUnicode = details.text_is_unicode != 0;
    fText.swap(fSpareText);
    fwchar_kinds.swap(fSpareKinds);
    BufferDetails = details;
    // Remembers where the next chunk begins; ReadPreParsedBuffer goes there before it reads on.
    CurrentStreamSize = Stream.pos();
    return true;
}

bool TBufferProcessor::PreParsedFileIsWhole(QIODevice &file, const TBufferSignature &head)
{
    // Walks every chunk's blocks without keeping them: counts that do not
    // fit what is left, kinds that do not cover the text, chunks that do not
    // follow one another through the whole text, or bytes left over make
    // the copy unusable.
    if (head.chunk_count < 1)
        return false;
    // The caller has already read the header, so the walk begins directly after it.
    TBinaryReader r(file);
    TFileHandledRec handled;
    if (!handled.LoadFrom(r) || handled.size != head.text_size)
        return false;
    const int unitBytes = handled.is_unicode ? 2 : 1;
    uint32_t expectedFrom = 0;
    for (int32_t chunk = 0; chunk < head.chunk_count; ++chunk) {
        const int32_t units = r.i32();
        if (!r.ok() || units < 0 || units > MaxPreParsedUnits || !r.need(qint64(units) * unitBytes))
            return false;
        r.skip(qint64(units) * unitBytes);
        const int32_t n = r.i32();
        if (!r.ok() || n != units + 2 || !r.need(qint64(n) * 2))
            return false;
        r.skip(qint64(n) * 2);
        TBufferDetailsRec details;
        if (!details.LoadFrom(r) || details.ValidBufferCharacters != units ||
            (details.text_is_unicode != 0) != (handled.is_unicode != 0) || details.chunk_from != expectedFrom ||
            details.chunk_ended_at < details.chunk_from || int64_t(details.chunk_ended_at) > head.text_size)
            return false;
        // Each chunk must start where the one before it ended: after a chunk of 0 to 1000, only
        // one starting at 1000 is accepted. A gap or an overlap makes the copy unusable.
        expectedFrom = details.chunk_ended_at;
        if (!readSectionStarts(file, nullptr) || !readRewrites(file, units, nullptr))
            return false;
    }
    // The last chunk has to end at the text's size and nothing may follow its blocks, so a copy
    // that stops early or has bytes appended is refused.
    return r.ok() && int64_t(expectedFrom) == head.text_size && file.pos() == file.size();
}

bool TBufferProcessor::ReadPreParsedBuffer(int32_t chunknum)
{
    if (chunknum == 0) {
        auto file = std::make_unique<QFile>(bufferFilename);
        if (!file->open(QIODevice::ReadOnly))
            return false;
        TBinaryReader r(*file);
        TBufferSignature head;
        if (!head.LoadFrom(r) || head.signature_const != BufferSignatureChars)
            return false;
        // Any difference in layout version, text size, time of change or settings makes the copy
        // stale. These quick comparisons come before the walk through the whole file.
        const TBufferSignature now = CurrentSignature();
        if (head.version_num != PreParsedVersion || head.text_size != now.text_size ||
            head.text_modified_ms != now.text_modified_ms || head.settings_fingerprint != fFingerprint)
            return false;
        // The walk leaves the file at its end, so reading has to go back to the first byte after
        // the header.
        if (!PreParsedFileIsWhole(*file, head) || !file->seek(TBufferSignature::Size))
            return false;
        if (!ReadBufferFromStream(*file, 0, fChunksToDo))
            return false;
        // Turns a count into the index of the last chunk, 3 becoming 2. The file stays open in
        // fPreParsedIn for the chunks to come.
        fChunksToDo = head.chunk_count - 1;
        fPreParsedIn = std::move(file);
        return true;
    }
    // Only the place after the last chunk read is known, so chunks can be read in sequence but not
    // picked at will.
    if (!fPreParsedIn || !fPreParsedIn->seek(CurrentStreamSize))
        return false;
    return ReadBufferFromStream(*fPreParsedIn, chunknum, fChunksToDo);
}

namespace {

// Whether a pre-parsed copy may be written at name: nothing is there (not
// even a dangling link), or a regular file its owner may write whose header
// is a pre-parsed copy's, stale or damaged as it may be. A file of the
// user's that happens to have the name, a link, a folder or a read-only
// file is left alone, and the text is simply read without a copy.
bool PreParsedCopyMayGoAt(const QString &name)
{
    struct stat st {};
    // Only a name that does not exist counts as free. Any other failure, such as a folder that may
    // not be searched, means no copy is written.
    if (::lstat(NativeFileName(name).constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
        return false;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TBinaryReader r(file);
    TBufferSignature head;
    return head.LoadFrom(r) && head.signature_const == BufferSignatureChars;
}

}  // namespace

void TBufferProcessor::SavePreParsedFile(int32_t chunknum)
{
    if (chunknum == 0) {
        // Drops an unfinished copy left from an earlier reading, so that two never mix.
        FinishPreParsedFile(false);
        if (!PreParsedCopyMayGoAt(bufferFilename))
            return;
        auto file = std::make_unique<TAtomicSave>();
        if (!file->begin(bufferFilename))
            return;
        TBinaryWriter w(file->device());
        // This first header only holds the place; it is written again with the final chunk count
        // at the end.
        Save_MVbufferfile_check = CurrentSignature();
        if (!Save_MVbufferfile_check.SaveTo(w))
            return;
        // The member is set only after the header was written. If any step above fails, it stays
        // empty, later chunks return at the test below, and the text is processed without a copy.
        fPreParsedOut = std::move(file);
        fChunksWritten = 0;
    }
    if (!fPreParsedOut)
        return;
    if (!SaveBufferToStream(fPreParsedOut->device(), chunknum, fChunksToDo)) {
        // A copy with a chunk missing is of no use, so one failed write discards all of it. With
        // the output gone, the following chunks are not written either.
        FinishPreParsedFile(false);
        return;
    }
    CurrentStreamSize = fPreParsedOut->device().pos();
    ++fChunksWritten;
}

void TBufferProcessor::FinishPreParsedFile(bool complete)
{
    // With no output open the call does nothing, so it can be made on every way out, also when the
    // text was read from a copy.
    if (!fPreParsedOut)
        return;
    bool ok = complete;
    if (ok) {
        // The header is final only now: it gives the number of chunks.
        Save_MVbufferfile_check.chunk_count = fChunksWritten;
        QIODevice &file = fPreParsedOut->device();
        TBinaryWriter w(file);
        ok = file.seek(0) && Save_MVbufferfile_check.SaveTo(w);
    }
    // If going back to the header or writing it failed, nothing is committed, and the output is
    // discarded like an unfinished one.
    if (ok)
        fPreParsedOut->commit();
    fPreParsedOut.reset();  // an unfinished copy is discarded
}

#pragma once
// The lemma, stop and match list library: per tool and per list kind, one
// list loaded from a plain-text file, looked up word by word and walked
// entry by entry.
//
// List kinds: 0 lemma list, 1 match list, 2 stop list, 3 a further word list
// kept like a match list (looked up and cleared, walked by no walker).
//
// The list file format (plain text):
//   - Lines end with LF, CR LF or CR.
//   - A line whose first non-blank character is "#" is a comment; blank lines
//     are skipped.
//   - Lemma list: "head -> form1, form2, ..." : the head word, the two
//     characters "->", and its forms separated by commas; blanks round the
//     words do not count. A line without "->", or with an empty head or no
//     form, is malformed and skipped.
//   - Stop and match lists: one entry per line (blanks at either end removed);
//     a match entry may begin or end with "*" and begin with "#" (the caller
//     gives them their meaning; "#" only starts a comment when it is followed
//     by a blank or nothing, so "#1" is an entry).
//   - A line longer than 1000 characters is skipped.
//   - Encodings: UTF-16 either byte order with its byte-order mark, UTF-8 with
//     or without its signature, UTF-16 little-endian without a mark when it
//     looks like it, and otherwise 8-bit text in the ANSI code page of the
//     locale passed to LoadedOne.
// Skipped lines are counted (TLemmaLoadReport); nothing in a file can crash
// the reader. Words are looked up without regard to case, by the casing rules
// of the locale the list was loaded with.
//
// Everything runs on the calling thread; the callbacks are called on it.

#include <QString>

#include <cstdint>
#include <functional>

inline constexpr int32_t LemmaListKind = 0;
inline constexpr int32_t MatchListKind = 1;
inline constexpr int32_t StopListKind = 2;
inline constexpr int32_t ExtraListKind = 3;

// One lemma pair: a word form and its head word.
struct TLemmaPair {
    QString word;
    QString head;
    bool operator==(const TLemmaPair &) const = default;
};

// Told, once the file is read, how many lines it holds and its name (at most
// 100 characters).
using TLemmaLinesProc = std::function<void(int32_t lines, const QString &message)>;
// Told the number of lines read so far, every 256 lines and at the end.
using TLemmaProgressProc = std::function<void(int32_t linesRead)>;
// Called once per lemma pair, in file order. position runs from 1 to total.
// Words are always UTF-16 here, so wordIsUnicode is always true.
using TLemmaPairProc =
    std::function<void(void *list, const TLemmaPair &pair, bool wordIsUnicode, int32_t position, int32_t total)>;
// Called once per stop or match entry, in file order.
using TListWordProc =
    std::function<void(void *list, const QString &word, bool wordIsUnicode, int32_t position, int32_t total)>;

// What the last load of a list found in its file.
struct TLemmaLoadReport {
    int32_t lines = 0;      // lines in the file
    int32_t entries = 0;    // entries loaded (lemma forms: one per form)
    int32_t blank = 0;      // blank lines
    int32_t comments = 0;   // comment lines
    int32_t tooLong = 0;    // lines over the length limit
    int32_t malformed = 0;  // lemma lines that do not follow the format
    bool cancelled = false;
    QString encoding;       // "UTF-16LE", "UTF-16BE", "UTF-8" or "windows-NNNN"
    QString error;          // why nothing was loaded, or empty
};

// Loads the file as the tool's list of that kind. lcid chooses the code page
// of 8-bit files and the casing rules of look-ups. The last two arguments are
// kept for the callers and ignored. Returns 1 when the list was loaded with at
// least one entry, 0 otherwise (no file, unreadable, empty, cancelled, kind out
// of range); on 0 the list loaded before, if any, stays as it was.
uint16_t LoadedOne(int32_t tool, const QString &fileName, int32_t kind, TLemmaLinesProc setNLines,
                   TLemmaProgressProc progress, int32_t lcid, int32_t reserved1 = 0, int32_t reserved2 = 0);
// Forgets the tool's list of that kind.
void ClearOne(int32_t tool, int32_t kind);
// Asks a load of the tool's list of that kind, running now (from one of its
// callbacks), to stop; the load then returns 0.
void CancelOne(int32_t tool, int32_t kind);
// Whether the word is in the tool's list of that kind. For the lemma list a
// word is found as a form or as a head, and head (when given) receives its
// head word.
bool FoundInTheList(int32_t tool, const QString &word, bool wordIsUnicode, int32_t kind, QString *head = nullptr);
// The same for 8-bit text in the system code page.
bool FoundInTheList(int32_t tool, const QByteArray &word, bool wordIsUnicode, int32_t kind, QString *head = nullptr);

// Walks the tool's lemma, stop or match list (kind 0, 2, 1), calling proc once
// per entry with list passed through. A list that is not loaded calls nothing.
// The walk goes over the list as it was when it began, so proc may clear or
// reload lists.
void TraverseLemmasDoing(int32_t tool, const TLemmaPairProc &proc, void *list);
void TraverseStopsDoing(int32_t tool, const TListWordProc &proc, void *list);
void TraverseMatchesDoing(int32_t tool, const TListWordProc &proc, void *list);

// Whether the tool's list of that kind is loaded, how many entries it has,
// and what its last load found.
bool LemmaListLoaded(int32_t tool, int32_t kind);
int32_t LemmaListCount(int32_t tool, int32_t kind);
TLemmaLoadReport LemmaListLoadReport(int32_t tool, int32_t kind);

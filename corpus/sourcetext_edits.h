#pragma once
// The file and text services the concordancer uses when the user edits the
// source texts from a concordance: a time stamp, space replacement inside a
// character range of a file, user tags, the tab-separated modification log, a
// one-time backup of each text before its first change, and the insertion of
// a tag into a file.
//
// A text on disk is changed only where the edit asks: its encoding, its
// byte-order mark and its line ends stay as they were, every save goes
// through a temporary file, and an edit that cannot be made exactly leaves
// the file untouched.

#include "outside/possibly_dodgy_text_stringlist.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// What a logged change did, by the action byte stored with it.
enum class TSourceTextAction : uint8_t { None = 0, Set = 1, SearchWord = 2, Undo = 3 };
extern const std::array<QString, 4> SourceTextActionNames;  // "", "SET", "SEARCHWORD", "UNDO"

// The current local date and time as "yyyymmddhhnn" (year to minute).
QString TimeStampString();

// "<ut_" + text + "/>": the "<ut_" is left off when the text begins with "<",
// the "/>" when it ends with ">".
QString MakeUserTag(const QString &text);

// Replaces every space of characters start .. start + length - 1 (1-based,
// UTF-16 units of the text as read from the file, whatever its encoding) that
// lies outside "<" .. ">" with the replacement, and returns that range as it
// was before. A range reaching past the end takes what exists. A missing or
// read-only file, a range outside the text, a text that would not come back
// byte for byte from its encoding, or a failed save: empty text and the file
// unchanged.
QString ReplaceSpacesInFileRangeW(const QString &fileName, QChar replacement, int64_t start,
                                  int64_t length);
// The same with an 8-bit replacement: a character of the file's code page
// (of the system code page when the file is Unicode), the range coming back
// as 8-bit text in that code page. The positions count the characters of the
// decoded text, which are the bytes of an 8-bit text in a single-byte code
// page; the file keeps its encoding.
QByteArray ReplaceSpacesInFileRangeA(const QString &fileName, char replacement, int64_t start,
                                     int64_t length);

// The modification log: UTF-16 little-endian with a byte-order mark, one
// change a line, in the user's read-write folder.
QString SourceTextModificationLogName();
// Appends one line for a change and gives in tag the user tag made for it:
// the tag base is the user's initials (or "_" when none are given, the
// signed-in user's name being logged) followed by the number of lines already
// logged + 1. Fields holding TAB, CR or LF get spaces there, so that every
// change stays one line. A pending change (below) is finished first. False
// when the log cannot be read or saved.
bool LogSourceTextModification(const QString &oldText, const QString &fileName, const QString &user,
                               const QString &timeStamp, const QString &detail, int64_t position,
                               TSourceTextAction action, QString &tag);

// A dated change saves the text and then its line in the log. So that a run
// ended between the two never leaves a change made and not logged, the line
// is first saved as the pending change, beside the log, with the size and
// digest of the text as the change leaves it; the line goes into the log
// once the text is saved. Whatever opens the log next finishes a pending
// change first: its line is logged when the text holds the change, and
// dropped when the text never took it (or has changed since).
//
// Where the pending change is kept: beside the log.
QString SourceTextPendingChangeName();
// Saves the pending change of fileName, the text as changedBytes, and gives
// the tag its log line will have. False when the log cannot be read or the
// pending change cannot be saved: the change must not then be made.
bool BeginLoggedSourceTextChange(const QString &oldText, const QString &fileName, const QString &user,
                                 const QString &timeStamp, const QString &detail, int64_t position,
                                 TSourceTextAction action, QByteArrayView changedBytes, QString &tag);
// Finishes a pending change as above; true when none is left (there was
// none, it was logged, or it was dropped), false when the log could not be
// read or saved.
bool FinishPendingSourceTextChange();
// Logs the pending change of a text just saved with it, with no look at the
// text again; true and false as above.
bool LogPendingSourceTextChange();
// Forgets the pending change: after its text could not be saved, or when
// the log could not take its line and the run says so.
void DropPendingSourceTextChange();

// The name of a text's backup: its extension changed to ".original".
QString OriginalCopyName(const QString &fileName);
// Copies the text to its ".original" name before its first change in this
// run, never over an existing copy, and records the name in backedUp. True
// when a backup exists (made now, earlier in the run, or left from an earlier
// run); false, and nothing recorded, when none could be made, so that no edit
// goes ahead without one.
bool BackUpSourceTextOnce(const QString &fileName, QStringList &backedUp);

// Makes tag a user tag (MakeUserTag, given back in tag) and inserts it at
// bytePosition: as UTF-16 units into a Unicode text (the position counted in
// bytes from the start of the file, so it must be even), else as the bytes of
// code page codePage. Returns the characters (UTF-16) or bytes (8-bit)
// inserted, 0 when nothing was inserted.
int InsertTagIntoTextFile(const QString &fileName, QString &tag, int64_t bytePosition, bool unicode,
                          uint32_t codePage);

// --- Edits addressed by byte, in a text's own encoding
//
// The concordance knows each hit by the byte at which it starts in its text,
// whatever the encoding; these routines read, check and change a text at
// such bytes without decoding and encoding the rest of it again, so every
// byte outside an edit stays as it was.

// How a text's bytes hold its characters.
struct TSourceTextEncoding {
    TTextFileEncodingKind kind = TTextFileEncodingKind::EightBit;
    uint32_t codePage = 1252;  // of 8-bit text
    int markBytes = 0;         // the byte-order mark at the start

    bool operator==(const TSourceTextEncoding &) const = default;
};

// A text's encoding: its byte-order mark decides; without one, what was
// recorded of it when it was chosen (UTF-16 either way round, UTF-8 or 8-bit,
// kindFlags holding the chosen texts' content kind bits); with nothing
// recorded, what its bytes look like (the chosen texts' own test). 8-bit
// text is taken in codePage.
TSourceTextEncoding SourceTextEncodingOf(QByteArrayView bytes, bool recordedUTF16, uint8_t kindFlags,
                                         uint32_t codePage);

// text as the encoding writes it (no mark); false when a character cannot be
// written there (missing from the code page, a lone surrogate) or the code
// page is not one byte per character.
bool EncodedForSourceText(const QString &text, const TSourceTextEncoding &encoding, QByteArray &bytes);

// `units` characters (UTF-16 units) of a text from byte `from` on: their
// text and, for each unit, the byte at which its character starts, then the
// byte after the last. False when from is not the start of a character, the
// characters run past the end, or a byte there is not valid in the encoding.
struct TSourceStretch {
    QString text;
    QList<qsizetype> unitStarts;  // text.size() + 1 entries
};
bool SourceStretchAt(QByteArrayView bytes, qsizetype from, int32_t units, const TSourceTextEncoding &encoding,
                     TSourceStretch &stretch);

// One change to a text's bytes: `removed` bytes at `at` become `inserted`.
struct TSourceTextEdit {
    qsizetype at = 0;
    qsizetype removed = 0;
    QByteArray inserted;
};
// The bytes with the edits made; edits are given in increasing order of
// `at`, none overlapping another.
QByteArray WithSourceTextEdits(const QByteArray &bytes, const QList<TSourceTextEdit> &edits);
// Where the byte at `position` of the text before the edits stands after
// them: an insertion at the position itself puts the byte after what is
// inserted.
int64_t PositionAfterSourceTextEdits(int64_t position, const QList<TSourceTextEdit> &edits);

// The edits that replace every space of the stretch outside "<" .. ">" (the
// in-tag state starting false at the stretch's start) by replacement, given
// as the encoding writes it.
QList<TSourceTextEdit> SpaceReplacementEdits(const TSourceStretch &stretch, const TSourceTextEncoding &encoding,
                                             const QByteArray &replacement);

// The tag number that LogSourceTextModification would give the next change
// logged for user, as the tag it would make; false when the log cannot be
// read. An edit that needs its log tag takes it from here, makes the change,
// and logs it only after it succeeded.
bool NextSourceTextModificationTag(const QString &user, QString &tag);

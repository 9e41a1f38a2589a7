#pragma once
// Writing back into the source texts from a concordance: a tag made from each
// line's set text inserted at its hit, or the words of a multi-word search
// word joined at each hit by a chosen character (with a tag marking the place
// when asked). Runs line by line (TConcordanceList::ModifySourceTexts).
//
// A text is changed only where its line's hit still stands, in the text's
// own encoding, through an atomic save, and only once its ".original" copy
// exists; the byte positions of the later hits in the same text follow each
// change. Whatever a run leaves alone is kept in its report.

#include "core/work_base.h"
#include "corpus/concordance_entry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class TConcordanceList;

// Why a line's text was not changed.
enum class TSourceTextSkipReason : uint8_t {
    Missing,        // no such file here (a Windows path, a moved text)
    ReadOnly,       // the file or its folder cannot be written
    NotPlainText,   // a zip member, a document, a link or not a regular file
    HitNotThere,    // the text changed since the concordance was made
    BadSetText,     // a set text that cannot be made a tag
    NotEncodable,   // the tag or the joining character is not in the text's code page
    NoBackup,       // its ".original" copy could not be made
    WriteFailed,    // the changed text could not be saved
    LogFailed,      // the log could not be read, or the change's line kept for it
};

struct TSourceTextSkip {
    int32_t line = 0;
    QString file;
    TSourceTextSkipReason reason = TSourceTextSkipReason::Missing;
};

struct TSourceTextModifyReport {
    // Bad initials or joining character: nothing was looked at.
    bool refused = false;
    QList<TSourceTextSkip> skipped;
    // Changes made whose log line could not be written.
    QList<int32_t> not_logged;
};

// One run over the lines.
struct TSourceTextRun {
    TModifySourceTexts how = mst_none;
    QChar SW_char;
    QString initials;
    bool dated = false;
    QString time_stamp;
    QStringList backed_up;
    int32_t count = 0;  // lines whose text was changed
    TSourceTextModifyReport report;
};

// Initials go into tags and tag attributes: no '"', '<', '>' or control
// characters.
bool SourceTextInitialsAcceptable(const QString &initials);
// A set text may begin with "<" and end with ">" (it is then taken as the
// tag itself) but hold no other "<" or ">", no '"' and no control character.
bool SetTextAcceptable(const QString &setText);
// The joining character: not a space, "<", ">", a control character or half
// of a surrogate pair.
bool JoiningCharacterAcceptable(QChar c);
// The tag text of a set text: with initials, ` tid="initials"` follows it
// (placed before the closing ">" or "/>" of a set text that is a tag).
QString SetTextTagText(const QString &setText, const QString &initials);

// Inserts tagText (made a user tag) at line i's hit; true when the text was
// changed. Moves the hits of the same text that stand at or after it.
bool InsertTagAtHit(TConcordanceList &lines, int32_t i, const QString &tagText, TSourceTextRun &run);
// Replaces the spaces outside tags within line i's hit by the run's joining
// character, inserting a tag at the hit when the run has initials or is
// dated; true when the text was changed.
bool JoinSearchWordInText(TConcordanceList &lines, int32_t i, TSourceTextRun &run);

#pragma once
// How Netharvest turns a fetched page into a saved text: the clean-up, the
// word filters, the file and folder names and the UTF-16 writing.

#include "core/html_utils.h"
#include "programs/netharvest/web_bot_threaded_unit_new.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>

// Repeatedly cuts out the text from the first startMarker to the end of the
// first endMarker (both searched from the start, case-sensitive) while the
// start marker comes first; an end marker before the first start marker, or
// a missing one, ends the removal.
QString RemoveMarkedSpans(QStringView startMarker, QStringView endMarker, QStringView text);

// The number of maximal runs of characters of code at most 32, counting from
// the start and stopping when the count reaches limit.
int32_t CountWordsUpTo(QStringView text, int32_t limit);

// The required-words test of the parameters' list (KWSCaseSensitive, allKWs);
// an empty list, or one of empty lines only, accepts.
bool ContainsRequiredWords(QStringView text, const TNetharvParams &params);

// The clean-up of a page in its fixed order. When removeMarkup: comments,
// script and style elements removed whole, every tag removed with nothing
// in its place, a block's start or end and a line break ending the line.
// Otherwise the mark-up stays, and only the comments go, then the spans
// from "<SCRIPT" to "</SCRIPT>" and from "<script" to "</script>" as
// RemoveMarkedSpans cuts them. Only then the entities are decoded, so that
// "&lt;" is text; runs of spaces cut to one, CR LF line ends, at most two
// line ends in a row.
// The page is taken by value and let go after the first step, so that a
// large page is not held three times over.
QString CleanedPage(QString page, bool removeMarkup, int32_t tagSpan);

// A name made safe for a file: ":" and the other characters a file name on
// Windows cannot hold become "_", then the suite's sanitiser.
QString AcceptableFilename(const QString &name);

// The file name of a page: the first 50 characters of its URL made safe,
// without a leading "http___www" or "http___" (any case), dots turned to "_",
// ".txt" added.
QString PageFileName(const QString &url);

// One Download's saving: its folder and words, taken when it started, its
// parameters and the names it has written.
struct TPageSaveJob {
    QString folder;       // the save folder box's text
    QString searchWords;  // the search-word box's text
    TNetharvParams params;
    QSet<QString> takenNames;  // file names written by this Download
    // When set, the folder and the file are made through it, which runs
    // them unless the Download was stopped (and returns false then).
    std::function<bool(const std::function<void()> &write)> writeUnlessStopped;
};

// Why a page was not kept although it was fetched whole.
enum class TPageDropReason : uint8_t {
    None,
    TooShort,         // fewer characters than the minimum file length
    TooFewWords,      // fewer words than the minimum, when that filter is on
    NoRequiredWords,  // without the required words, when that filter is on
};

struct TPageSaveResult {
    bool saved = false;
    TPageDropReason dropped = TPageDropReason::None;  // failed a filter (not an error)
    QString fileName;      // name within the folder
    QString saveFolder;    // folder + safe words, with a trailing "/"
    QString error;         // for the log: what failed, with the file's whole name
    // For the user, when the page could not be written: the folder and the
    // system's reason, "could not be written in /home/u/pages (Permission
    // denied)".
    QString notWritten;
    bool stopped = false;  // the Download was stopped before the page was written
};

// "could not be written in " + the folder (without its trailing "/") and,
// when there is one, the reason in brackets.
QString NotWrittenText(const QString &folder, const QString &reason);

// Cleans, filters and writes one page as UTF-16 LE without a byte-order mark
// (atomically) into folder/<safe search words>/. A name already written by
// this job, or taken by anything in the folder (the user's own file, an
// earlier Download's page, a link), gets "_2", "_3", ... before ".txt":
// nothing there is ever replaced.
// SavePage keeps only what one page needs and may run on any thread, one
// page of a job at a time.
TPageSaveResult SavePage(QString page, const QString &url, TPageSaveJob &job, int32_t tagSpan);

// The largest file of the user's own entity names that is read.
inline constexpr qint64 MaxUserEntityFileBytes = 4LL * 1024 * 1024;
// Adds the entity names of the user's file (see TEntityRecList) unless it is
// over MaxUserEntityFileBytes: then nothing of it is read and why says so.
// False when the file was not read.
bool LoadUserEntityFile(const QString &file, QString *why);

#pragma once
// The work of three whole-folder pages of Diskkit: reading a date from a
// file's name, naming a sub-folder from letters of a file's name, and
// finding files with holes (a zero character before their end, as an
// interrupted copy leaves) or no bytes at all.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The year of a file-name date that was not found.
inline constexpr int32_t NoDateYear = -4001;

// A date read from a file name; year NoDateYear when none was found.
struct TFileNameDate {
    int32_t year = NoDateYear;
    int32_t month = -1;
    int32_t day = -1;
    bool Found() const { return year != NoDateYear; }
};

// Reads a date from the name (without folder and extension) by the mask:
// "Y", "M" and "D" (any case) take the digits at their places into the year,
// month and day; other mask characters keep the field before them. A mask
// that begins with "*" starts at the name's first number. A two-digit year is
// of the 1900s; a year alone gives 15 July, a year and month the 15th. A day
// that does not exist (month 13, 30 February) is no date.
TFileNameDate DateFromFileName(const QString &mask, const QString &fileName);

// The sub-folder a file moves to: the characters of its base name at the
// places where the mask (its "*" removed) holds anything but "?". Empty when
// nothing is left, or when it would begin with a dot ("." and ".." as well
// as a hidden folder such as ".y").
QString SubFolderNameFromMask(const QString &mask, const QString &fileName);

// What a look through one file found.
struct THoleScan {
    bool readable = false;   // opened and read to its end
    int64_t size = 0;
    bool empty = false;
    bool hasHole = false;
    int32_t percent = 0;     // where the hole lies, in per cent of the file
    QString sample;          // up to 50 characters after the first zero
};
// Looks through the file in blocks: UTF-16 when it begins with a UTF-16 mark
// or with a non-zero byte then a zero byte (3 bytes at least), else bytes.
THoleScan ScanFileForHole(const QString &fileName);

// The answers to "this file has a hole (or is empty): keep it?". Skip
// keeps the file, Delete deletes it; the two "All" answers do the same to
// every later file of the run without asking again. A question closed
// without an answer keeps the file.
enum class THoleAnswer { Skip, Delete, SkipAll, DeleteAll, Dismissed };

// The question asked before a found file is deleted: what was found, then
// what each answer does, so that nobody has to guess which one deletes.
// `shown` is the name as the user reads it.
QString HoleQuestionText(const QString &shown, const THoleScan &scan);

// One run of the holes page over found files.
class THoleFinder {
public:
    bool confirmFirst = true;
    bool deleteAllFound = true;
    // Asked before each deletion (of a file with a hole or an empty file)
    // while "confirm first" holds and no "All" answer was given, with the
    // name as it is shown (bytes that are not UTF-8 spelt "\xNN"). Never
    // asked when deleting is off: then nothing is deleted.
    std::function<THoleAnswer(const QString &shown, const THoleScan &scan)> Ask;

    // Handles one file (a name as the folder walker gives it: such bytes are
    // read and deleted as they are on disk), adding its line to lines, which
    // show the name as the question does.
    void HandleFile(const QString &fileName, QStringList &lines);
    // The closing lines for `found` files: the number deleted, the number of
    // empty files kept (when there are any), and those without holes.
    QStringList Summary(int32_t found) const;

    // Deleted files (holed or empty), holed files kept, empty files kept,
    // and files that could not be read.
    int32_t holes_deleted = 0;
    int32_t holes_skipped = 0;
    int32_t empty_kept = 0;
    int32_t unreadable = 0;

private:
    // Whether the found file may be deleted: asks while questions are on.
    bool MayDelete(const QString &shown, const THoleScan &scan);

    bool keepAsking_ = true;
    bool skipAll_ = false;
};

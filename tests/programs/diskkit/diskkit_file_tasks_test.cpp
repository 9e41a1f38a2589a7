/*
 * Exercises the file tasks without a window: masks that read a date or a sub-folder name from a
 * file name, the scan for a zero in a file, and the finder that asks about, deletes or lists such
 * files. The first three tests are tables of input and expected result. The finder tests set its
 * two switches and, where questions are expected, its Ask callback, then hand it files one at a
 * time; answers and counters build up inside the finder, so the order of the files matters and
 * each run needs a new finder. Files are laid in scratch folders and checked on disk afterwards.
 */
#include "programs/diskkit/diskkit_file_tasks.h"

#include "outside/generalruntime_const.h"
#include "outside/sysutils_format.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <utility>

using testsupport::ScratchDir;

// The mask's letters are laid over the name without its folder: "YYYYMMDD" reads "/texts/19990412
// letter.txt" from the 1 of 1999, not from the slash. A leading star lets the date stand further
// in, so "*DD-MM-YY" finds 05-11-98 at the end of a longer name and takes 98 as 1998.
TEST(DateFromFileName, MasksAndNames)
{
    const struct {
        const char *mask;
        const char *name;
        int year, month, day;  // year -4001: no date
    } cases[] = {
        {"YYYYMMDD", "/texts/19990412 letter.txt", 1999, 4, 12},
        {"*DD-MM-YY", "minutes of the meeting 05-11-98.txt", 1998, 11, 5},
        {"yyyymmdd", "19990412.txt", 1999, 4, 12},
        {"YYYY", "2003.txt", 2003, 7, 15},           // a year alone: 15 July
        {"YYYYMM", "200302.txt", 2003, 2, 15},
        {"YYYY", "report 2003.txt", -4001, -1, -1},   // positions 1-4 hold no digits
        {"YYYYMMDD", "no digits at all.txt", -4001, -1, -1},
        {"", "19990412.txt", -4001, -1, -1},
        {"YYYYMMDD", "19991312.txt", -4001, -1, -1},  // month 13
        {"YYYYMMDD", "20010230.txt", -4001, -1, -1},  // 30 February
        {"*YYYYYYYYYYYY", "x99999999999999999999.txt", -4001, -1, -1},  // an overflowing run
        {"YYYYMMDD", "19690101.txt", 1969, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " on " + c.name);
        const TFileNameDate date = DateFromFileName(QString::fromLatin1(c.mask), QString::fromLatin1(c.name));
        EXPECT_EQ(date.year, c.year);
        // The -1 month and day of the dateless rows are only fillers and are not compared.
        if (c.year != -4001) {
            EXPECT_EQ(date.month, c.month);
            EXPECT_EQ(date.day, c.day);
        }
        // Found() has to agree with the year, so a caller may test either one.
        EXPECT_EQ(date.Found(), c.year != -4001);
    }
}

TEST(SubFolderNameFromMask, LettersOfTheBaseName)
{
    const struct {
        const char *mask, *name, *folder;
    } cases[] = {
        {"??AA*", "abcdef.txt", "cd"},
        {"AAAA*", "abcdef.txt", "abcd"},
        {"??AA*", "ab.txt", ""},       // under three characters: stays
        {"??AA*", "abc.txt", "c"},
        {"AA*", "..abc", ""},          // would name the parent
        {"A*", ".hidden", ""},
        {"??AA*", "x..y.txt", ""},     // would be the hidden folder ".y"
        {"AAAA*", "x..y.txt", "x..y"},
        {"AA*", "Ab.x", "Ab"},         // letters keep their case
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SubFolderNameFromMask(QString::fromLatin1(c.mask), QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.folder));
    }
}

TEST(ScanFileForHole, WhereTheFirstZeroLies)
{
    ScratchDir dir;
    // 500 UTF-16 units of plain letters, low byte first, so every second byte is zero. A scan that
    // looked at single bytes would report a hole at byte 1, near 0%, instead of at the unit that
    // is zero as a whole.
    QByteArray utf16(1000, 'a');
    for (int i = 1; i < 1000; i += 2)
        utf16[i] = 0;
    utf16[200] = 0;  // unit 100 is zero
    utf16[201] = 0;
    // 3 MiB of text come before the zero, so the scan must keep its position across reads. 3145728
    // of 3145733 bytes rounds to 100%.
    const QByteArray big = QByteArray(3 << 20, 'x') + QByteArray(1, '\0') + "tail";

    const struct {
        const char *name;
        QByteArray bytes;
        bool hole, empty;
        // Place of the zero as a rounded share of the size: byte 3 of 7 is 42.86%, so 43; byte 200
        // of 1000 is 20.
        int percent;
    } cases[] = {
        {"u16.txt", utf16, true, false, 20},
        {"plain.txt", "no hole in here", false, false, 0},
        {"zero.txt", QByteArray("abc\0def", 7), true, false, 43},
        {"empty.txt", QByteArray(), false, true, 0},
        {"big.bin", big, true, false, 100},  // found in a later block
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const THoleScan scan = ScanFileForHole(dir.write(QString::fromLatin1(c.name), c.bytes));
        // An empty file counts as readable too; only the missing one below does not.
        EXPECT_TRUE(scan.readable);
        EXPECT_EQ(scan.hasHole, c.hole);
        EXPECT_EQ(scan.empty, c.empty);
        if (c.hole)
            EXPECT_EQ(scan.percent, c.percent);
    }
    // Uses the file the loop wrote. The sample starts after the zero, so it holds "def" and not
    // the "abc" before it.
    EXPECT_EQ(ScanFileForHole(dir.file(QStringLiteral("zero.txt"))).sample, QStringLiteral("def"));
    EXPECT_FALSE(ScanFileForHole(dir.file(QStringLiteral("missing"))).readable);
}

// The holes run: answers, deletions and the closing lines.
TEST(HoleFinder, AnswersDecideWhatIsDeleted)
{
    ScratchDir dir;
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << dir.write(QStringLiteral("h%1.txt").arg(i), QByteArray("ab\0cd", 5));
    // These two are left out of the answer rows, which count questions for holed files alone; the
    // listing run below uses them.
    const QString empty = dir.write(QStringLiteral("empty.txt"), {});
    const QString whole = dir.write(QStringLiteral("whole.txt"), "fine");

    const struct {
        const char *what;
        // Yes to all at the second question, for example, keeps h1 and also h2 and h3 without
        // asking again, so two answers serve four files.
        QList<THoleAnswer> answers;   // per question, in order
        QList<bool> remaining;        // the four holed files afterwards
        int asked;
    } cases[] = {
        {"yes skips, no deletes", {THoleAnswer::Skip, THoleAnswer::Delete, THoleAnswer::Skip, THoleAnswer::Delete},
         {true, false, true, false}, 4},
        {"yes to all skips the rest", {THoleAnswer::Delete, THoleAnswer::SkipAll}, {false, true, true, true}, 2},
        {"no to all deletes the rest", {THoleAnswer::Skip, THoleAnswer::DeleteAll}, {true, false, false, false}, 2},
        {"a dismissed question skips", {THoleAnswer::Dismissed, THoleAnswer::Dismissed, THoleAnswer::Dismissed,
                                        THoleAnswer::Dismissed}, {true, true, true, true}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Lays the files again, since the row before may have deleted some of them.
        for (int i = 0; i < 4; ++i)
            dir.write(QStringLiteral("h%1.txt").arg(i), QByteArray("ab\0cd", 5));
        // A new finder for each row, or a "to all" answer would carry over into the next one.
        THoleFinder finder;
        finder.deleteAllFound = true;
        finder.confirmFirst = true;
        int asked = 0;
        finder.Ask = [&](const QString &, const THoleScan &scan) {
            // The zero is byte 2 of 5, hence 40%, and "cd" is what follows it.
            EXPECT_EQ(scan.percent, 40);
            EXPECT_EQ(scan.sample, QStringLiteral("cd"));
            // A question beyond the row's answers gets Skip instead of reading past the list; the
            // count check below then fails.
            return c.answers.value(asked++, THoleAnswer::Skip);
        };
        QStringList lines;
        for (const QString &f : files)
            finder.HandleFile(f, lines);
        EXPECT_EQ(asked, c.asked);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(QFile::exists(files[i]), c.remaining[i]) << i;
    }

    // Deleting off: holes and the empty file are only listed.
    dir.write(QStringLiteral("empty.txt"), {});
    // With deleting off there is no need for Ask, so it stays unset.
    THoleFinder lister;
    lister.deleteAllFound = false;
    lister.confirmFirst = false;
    QStringList lines;
    for (const QString &f : QStringList{files[0], empty, whole})
        lister.HandleFile(f, lines);
    EXPECT_TRUE(QFile::exists(files[0]) && QFile::exists(empty));
    // The whole file adds no line, so three files give two.
    EXPECT_EQ(lines, QStringList({Format(_MVFileHasaHole, {files[0]}), Format(_MVSHasZeroSize, {empty})}));
    EXPECT_EQ(lister.holes_skipped, 1);
    EXPECT_EQ(lister.holes_deleted, 0);
    EXPECT_EQ(lister.empty_kept, 1);
    // A run over no files must give 0% and not divide by zero, and the line about empty files is
    // left out when there are none.
    EXPECT_EQ(THoleFinder().Summary(0), QStringList({Format(_MVNmanyDeleted, {0.0}),
                                                     QStringLiteral("0(0%) ") + QString(_MVWithoutHoles)}));
}

// The closing lines count the empty files apart: an empty file is not one
// "without holes", whether it was deleted or kept.
TEST(HoleFinder, TheSummaryCountsEmptyFilesApart)
{
    const struct {
        const char *what;
        bool deleting;
        // Of four files one is holed and one empty, which leaves 2, or 50%, without holes. When
        // deleting, the empty file is counted under "deleted" with the holed one, and its own line
        // goes.
        QStringList summary;  // for the four files: holed, empty, whole, whole
    } cases[] = {
        {"listed only", false, {QStringLiteral("0 deleted"), QStringLiteral("1 empty, kept"),
                                QStringLiteral("2(50%) without holes")}},
        {"deleted", true, {QStringLiteral("2 deleted"), QStringLiteral("2(50%) without holes")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own folder, so a row's deletions cannot reach the next.
        ScratchDir dir;
        const QStringList files = {dir.write(QStringLiteral("holed.txt"), QByteArray("ab\0cd", 5)),
                                   dir.write(QStringLiteral("empty.txt"), {}), dir.write(QStringLiteral("a.txt"), "a"),
                                   dir.write(QStringLiteral("b.txt"), "b")};
        THoleFinder finder;
        finder.confirmFirst = false;
        finder.deleteAllFound = c.deleting;
        QStringList lines;
        for (const QString &f : files)
            finder.HandleFile(f, lines);
        // The finder is told the total here; it is the base of the percentage.
        EXPECT_EQ(finder.Summary(int32_t(files.size())), c.summary);
    }
}

// With "confirm first" and nobody to ask, nothing is deleted: the holed file
// counts as skipped, the empty one is only listed.
TEST(HoleFinder, WithNobodyToAskNothingIsDeleted)
{
    ScratchDir dir;
    const QString holed = dir.write(QStringLiteral("holed.txt"), QByteArray("ab\0cd", 5));
    const QString empty = dir.write(QStringLiteral("empty.txt"), {});
    // Ask is left unset on purpose: the finder must notice that and keep the files rather than
    // call it.
    THoleFinder finder;
    finder.confirmFirst = true;
    finder.deleteAllFound = true;
    QStringList lines;
    finder.HandleFile(holed, lines);
    finder.HandleFile(empty, lines);
    EXPECT_TRUE(QFile::exists(holed));
    EXPECT_TRUE(QFile::exists(empty));
    // The holed file is reported as skipped, not merely as having a hole, because deletion was
    // wanted but not confirmed.
    EXPECT_EQ(lines, QStringList({Format(_MVSSkipped, {holed}), Format(_MVSHasZeroSize, {empty})}));
    EXPECT_EQ(finder.holes_deleted, 0);
    EXPECT_EQ(finder.holes_skipped, 1);
    EXPECT_EQ(finder.empty_kept, 1);
}

// Every deletion is asked while "confirm first" holds, an empty file's as a
// holed file's; with deleting off nothing is asked and nothing goes.
TEST(HoleFinder, AsksBeforeEachDeletionOnlyWhenDeleting)
{
    const struct {
        const char *what;
        bool confirm;
        bool deleting;
        // Given to every question. The rows that expect no question hold the answer opposite to
        // their outcome, such as Skip where both files go, so a finder that asked anyway would
        // show.
        THoleAnswer answer;
        QStringList asked;       // the files asked about, in order
        QList<bool> remaining;   // empty.txt, holed.txt afterwards
    } cases[] = {
        {"confirmed: the empty file is asked too", true, true, THoleAnswer::Skip,
         {QStringLiteral("empty.txt"), QStringLiteral("holed.txt")}, {true, true}},
        {"confirmed deletions", true, true, THoleAnswer::Delete,
         {QStringLiteral("empty.txt"), QStringLiteral("holed.txt")}, {false, false}},
        {"keep all at the first keeps both", true, true, THoleAnswer::SkipAll, {QStringLiteral("empty.txt")},
         {true, true}},
        {"delete all at the first deletes both", true, true, THoleAnswer::DeleteAll, {QStringLiteral("empty.txt")},
         {false, false}},
        {"unconfirmed deletions", false, true, THoleAnswer::Skip, {}, {false, false}},
        {"deleting off, confirm on: only listed", true, false, THoleAnswer::Delete, {}, {true, true}},
        {"deleting off, confirm off: only listed", false, false, THoleAnswer::Delete, {}, {true, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const QString empty = dir.write(QStringLiteral("empty.txt"), {});
        const QString holed = dir.write(QStringLiteral("holed.txt"), QByteArray("ab\0cd", 5));
        THoleFinder finder;
        finder.confirmFirst = c.confirm;
        finder.deleteAllFound = c.deleting;
        QStringList asked;
        finder.Ask = [&](const QString &shown, const THoleScan &) {
            // Only the name is kept, as the scratch folder's path is not known to the table.
            asked << QFileInfo(shown).fileName();
            return c.answer;
        };
        QStringList lines;
        // The empty file goes first, so a "to all" answer given for it must also settle the holed
        // file: SkipAll asks once and keeps both.
        finder.HandleFile(empty, lines);
        finder.HandleFile(holed, lines);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(QFile::exists(empty), c.remaining[0]);
        EXPECT_EQ(QFile::exists(holed), c.remaining[1]);
        // holes_deleted counts deleted empty files as well, so two deletions give 2.
        EXPECT_EQ(finder.holes_deleted, int(!c.remaining[0]) + int(!c.remaining[1]));
    }
}

// The question says what was found and which answer deletes.
TEST(HoleFinder, QuestionNamesWhatEachAnswerDoes)
{
    // The scans are filled in by hand, since the question is built from the scan and the shown
    // name alone and h.txt need not exist.
    THoleScan holed;
    holed.hasHole = true;
    holed.percent = 20;
    holed.sample = QStringLiteral("cd");
    THoleScan empty;
    empty.empty = true;
    for (const auto &[scan, found] : {std::pair{holed, QStringLiteral("\"h.txt\" has a hole 20% of the way in, followed by \"cd\".")},
                                      std::pair{empty, QStringLiteral("\"h.txt\" is empty (0 bytes).")}}) {
        // The lines are parted by a carriage return alone; a line feed beside it would stay in the
        // pieces and break the exact matches below.
        const QStringList lines = HoleQuestionText(QStringLiteral("h.txt"), scan).split(u'\r');
        EXPECT_EQ(lines.first(), found);
        // Whole lines are matched, wherever they stand after the first. Yes keeps and No deletes,
        // the reverse of a "delete it?" question, so the wording must stay in step with how the
        // answers are handled.
        EXPECT_TRUE(lines.contains(QStringLiteral("Yes: keep it.")));
        EXPECT_TRUE(lines.contains(QStringLiteral("No: DELETE it.")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Cancel: keep it.")));
    }
}

/*
 * Checks how a set of chosen texts is loaded from lists and saved files, written back, shown as
 * text and printed. The loading tests write real files to a scratch folder, because a list entry
 * counts only when its file exists. ReadChosenFromFile picks the reader and answers with a code,
 * not a number of files: 2 for a plain list, 1 for a saved set, 0 when nothing was loaded.
 * Printing goes through a painter that records each cell with its place, weight and page, so the
 * layout can be compared number by number.
 */
#include "core/chosenfilesbaseU_new.h"

#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/my_types.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/user_folders.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using testsupport::ScratchDir;

// The tool number given to the sets here. It decides the name of the temporary copy and the tool
// name in the printed title.
constexpr int legacylift = 10;

// Without the mark the bytes carry no hint of their encoding. Characters beyond U+FFFF come out as
// their two surrogate units, since the loop runs over QChar.
QByteArray utf16le(const QString &text, bool mark = true)
{
    QByteArray bytes = mark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QByteArray utf16be(const QString &text)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return bytes;
}

QStringList fullNames(const TSharedChosenFilesClass &set)
{
    QStringList names;
    for (int i = 0; i < set.FileCount(); ++i)
        names << set.FullFilename(i);
    return names;
}

// The two texts exist before each test and have different lengths, 10 and 11 bytes, so a size
// taken from the wrong file would show.
class PlainTextLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        one = dir.write(QStringLiteral("one.txt"), "first text");
        two = dir.write(QStringLiteral("two.txt"), "second text");
    }
    ScratchDir dir;
    QString one, two;
    TMVFileDetails set{false, {}, legacylift};
};

TEST_F(PlainTextLists, ATabbedDateBecomesTheTextDate)
{
    // Three kinds of line: a good date, a date that cannot be read, and a good date on a file that
    // does not exist. The last is dropped whatever its date says.
    const QString list = dir.write(QStringLiteral("list.txt"),
                                   (one + QStringLiteral("\t2011-03-04\r\n") + two + QStringLiteral("\tnot a date\r\n")
                                    + dir.file(QStringLiteral("missing.txt")) + QStringLiteral("\t2011-03-04\r\n"))
                                       .toUtf8());
    // The 2 says that a plain list gave files. It happens to equal the number of files here, but
    // lists of one or three files return 2 as well.
    EXPECT_EQ(set.ReadChosenFromPlainTextFile(list), 2);
    ASSERT_EQ(fullNames(set), QStringList({one, two}));
    // Julian days begin at noon, so midnight at the start of 4 March 2011 ends in .5.
    EXPECT_DOUBLE_EQ(set.GetTextDate(0), 2455624.5);
    // A date that does not parse leaves the file's own date.
    EXPECT_DOUBLE_EQ(set.GetTextDate(1), DateTimeToJulianAddingConst(QDateTimeToDateTime(QFileInfo(two).lastModified())));
    const TChosenFile_BaseRec &d = set.Files().Items(0)->data;
    EXPECT_EQ(d.size, 10);
    EXPECT_EQ(d.words, -1);
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.zip_entry, 0);
    EXPECT_EQ(set.Notes(), QStringList{Format(_MVNManyTextFilesLoadedFrom, {2.0, list})});
}

TEST_F(PlainTextLists, AListOfOnlyMissingFilesGivesNoneButStillTheNote)
{
    const QString list = dir.write(QStringLiteral("gone.txt"),
                                   (dir.file(QStringLiteral("a.txt")) + QStringLiteral("\r\nC:\\texts\\b.txt\r\n")).toUtf8());
    // 0 comes back both for a list without usable files and for a list that cannot be opened. Only
    // the note tells the two apart.
    EXPECT_EQ(set.ReadChosenFromPlainTextFile(list), 0);
    EXPECT_EQ(set.FileCount(), 0);
    EXPECT_EQ(set.Notes(), QStringList{Format(_MVNManyTextFilesLoadedFrom, {0.0, list})});
    EXPECT_EQ(set.Notes().first(), QStringLiteral("0 text files loaded from ") + list);
    // No list at all: nothing, not even a note.
    TMVFileDetails other(false, {}, legacylift);
    EXPECT_EQ(other.ReadChosenFromPlainTextFile(dir.file(QStringLiteral("nolist.txt"))), 0);
    EXPECT_TRUE(other.Notes().isEmpty());
}

TEST_F(PlainTextLists, ListsInEveryEncoding)
{
    const QString umlaut = dir.write(QStringLiteral("Gr\u00FC\u00DFe.txt"), "x");
    const QString accent = dir.write(QStringLiteral("caf\u00E9.txt"), "y");
    // The three line ends, CR LF, LF and CR alone, are mixed in one list, and each has to end a
    // line in every encoding.
    const QString lines = one + QStringLiteral("\r\n") + umlaut + QStringLiteral("\n") + accent + QStringLiteral("\r");
    const struct {
        const char *what;
        QByteArray bytes;
        int files;
    } cases[] = {
        {"UTF-16LE with mark", utf16le(lines), 3},
        {"UTF-16BE with mark", utf16be(lines), 3},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + lines.toUtf8(), 3},
        {"UTF-8 without mark", lines.toUtf8(), 3},
        // In windows-1252 only "café" can be named; "Grüße" comes out as another, missing name.
        {"8-bit", (one + QStringLiteral("\r\n") + accent + QStringLiteral("\r\n")).toLatin1() + "Gr\xFC\xDF" "e\xE9.txt\r\n", 2},
        {"UTF-16LE with an odd last byte", utf16le(lines) + "\x41", 3},
    };
    // A fresh set for each case, while the list keeps its name and is overwritten. The odd byte in
    // the last case is half a UTF-16 unit and must not spoil the names before it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TMVFileDetails read(false, {}, legacylift);
        const QString list = dir.write(QStringLiteral("list.txt"), c.bytes);
        EXPECT_EQ(read.ReadChosenFromPlainTextFile(list), 2);
        EXPECT_EQ(read.FileCount(), c.files);
        EXPECT_EQ(read.FullFilename(0), one);
    }
}

TEST_F(PlainTextLists, EmptyAndVeryLongLinesWindowsPathsAndRepeats)
{
    // Blank lines, a line of 200,000 characters and a path that names nothing here are passed
    // over. Blanks around a name are trimmed, the repeated name is added once, and the last line
    // counts without a line end.
    const QString list = dir.write(QStringLiteral("list.txt"),
                                   (QStringLiteral("\r\n   \r\n") + QString(200000, u'x') + QStringLiteral("\r\n")
                                    + QStringLiteral("C:\\Users\\me\\one.txt\r\n") + QStringLiteral("  ") + one
                                    + QStringLiteral("  \r\n") + one + QStringLiteral("\r\n\t\r\n") + two)
                                       .toUtf8());
    EXPECT_EQ(set.ReadChosenFromPlainTextFile(list), 2);
    EXPECT_EQ(fullNames(set), QStringList({one, two}));
}

TEST_F(PlainTextLists, AListNamedTXTIsReadAsPlainText)
{
    const QString list = dir.write(QStringLiteral("list.TXT"), one.toUtf8());
    // A file and a note are put in beforehand to show that reading replaces the set and does not
    // add to it. The single note left is the one about loading.
    set.ToolAddAFile(two);
    set.Notes() << QStringLiteral("old note");
    // One file is loaded and the answer is still 2, the code for a plain list.
    EXPECT_EQ(set.ReadChosenFromFile(list), 2);
    EXPECT_EQ(fullNames(set), QStringList{one});
    EXPECT_EQ(set.Notes().size(), 1);
}

TEST_F(PlainTextLists, AWrittenListReadsBackToTheSameFiles)
{
    set.ToolAddAFile(one);
    set.ToolAddAFile(two);
    const QString list = dir.file(QStringLiteral("out.txt"));
    ASSERT_TRUE(set.WriteAllChosenToFileAsPlainText(list));
    // The list is written as UTF-16LE with a mark, and CR LF follows every name, the last one too.
    EXPECT_EQ(ScratchDir::read(list), utf16le(one + QStringLiteral("\r\n") + two + QStringLiteral("\r\n")));
    TMVFileDetails read(false, {}, legacylift);
    EXPECT_EQ(read.ReadChosenFromFile(list), 2);
    EXPECT_EQ(fullNames(read), fullNames(set));
    // Missing folders are not created for the list; the write reports false.
    EXPECT_FALSE(set.WriteAllChosenToFileAsPlainText(dir.file(QStringLiteral("no/such/folder/out.txt"))));
}

// ---------------------------------------------------------------------------
// Saved sets

class SavedSets : public ::testing::Test {
protected:
    void SetUp() override
    {
        set.ToolAddAFile(dir.write(QStringLiteral("a.txt"), "aaa"));
        set.ToolAddAFile(dir.write(QStringLiteral("b.txt"), "bbbb"));
        set.Notes() << QStringLiteral("a note");
    }
    ScratchDir dir;
    TMVFileDetails set{false, {}, legacylift};
};

TEST_F(SavedSets, SaveAndReadBack)
{
    const QString saved = dir.file(QStringLiteral("set.dat"));
    ASSERT_TRUE(set.SaveAllChosenToFile(saved));
    TMVFileDetails read(false, {}, legacylift);
    // This file must be gone after the read, as a saved set replaces what the set held.
    read.ToolAddAFile(dir.write(QStringLiteral("c.txt"), "c"));
    EXPECT_EQ(read.ReadChosenFromFile(saved), 1);
    EXPECT_EQ(fullNames(read), fullNames(set));
    EXPECT_EQ(read.Notes(), set.Notes());

    // Another kind of file, a missing one and garbage give 0 and an empty set.
    for (const QString &bad : {dir.write(QStringLiteral("garbage.dat"), QByteArray(300, 'g')),
                               dir.file(QStringLiteral("missing.dat")), dir.path()}) {
        // A failed read by file name empties the set and its notes. The third name is a folder,
        // which fails like a missing file.
        EXPECT_EQ(read.ReadChosenFromFile(bad), 0) << bad.toStdString();
        EXPECT_EQ(read.FileCount(), 0);
        EXPECT_TRUE(read.Notes().isEmpty());
    }
}

TEST_F(SavedSets, SavingReplacesTheOldFileOnlyWhenWrittenWhole)
{
    const QString saved = dir.write(QStringLiteral("set.dat"), "the previous set");
    // A second name of the old file keeps what a save in place would have overwritten.
    ASSERT_EQ(::link(QFile::encodeName(saved).constData(), QFile::encodeName(dir.file(QStringLiteral("old.dat"))).constData()), 0);
    ASSERT_TRUE(set.SaveAllChosenToFile(saved));
    // The save put a new file under the name set.dat. Had it written into the old one, the second
    // link to the same data would show the new bytes.
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("old.dat"))), "the previous set");
    TMVFileDetails read(false, {}, legacylift);
    EXPECT_EQ(read.ReadChosenFromFile(saved), 1);

    // A save that cannot finish (the temporary file beside so long a name
    // cannot be named) leaves the old file whole.
    const QString longName = dir.write(QString(246, u'l') + QStringLiteral(".dat"), "the previous set");
    // The name is 250 characters long, and common Linux file systems allow 255 bytes, so a longer
    // temporary name beside it cannot be made. A probe of the same length finds out whether that
    // holds on this file system before the test relies on it.
    if (SaveBytesAtomically(dir.write(QString(246, u'p') + QStringLiteral(".dat"), "old"), "x"))
        GTEST_SKIP() << "this file system names such temporary files";
    EXPECT_FALSE(set.SaveAllChosenToFile(longName));
    EXPECT_EQ(ScratchDir::read(longName), "the previous set");
    EXPECT_FALSE(set.SaveAllChosenToFile(QString()));
}

TEST_F(SavedSets, TheToolsTemporaryCopyLivesInThePrivateFolder)
{
    const QString name = set.TempFilename();
    EXPECT_EQ(QFileInfo(name).absolutePath(), PrivateWorkingFolder());
    EXPECT_EQ(QFileInfo(name).fileName(), Tool_Name(legacylift) + QStringLiteral(".dat"));
    ASSERT_TRUE(set.SavedToTempFile());
    TMVFileDetails read(false, {}, legacylift);
    EXPECT_TRUE(read.LoadedChosenFromTempFile());
    EXPECT_EQ(fullNames(read), fullNames(set));
    // Another tool number gives another file name, so two tools do not overwrite each other's
    // copy.
    TMVFileDetails otherTool(false, {}, 6);
    EXPECT_NE(otherTool.TempFilename(), name);
    // Removing the copy clears the private folder again and sets up the last check, where loading
    // has nothing to read.
    QFile::remove(name);
    EXPECT_FALSE(read.LoadedChosenFromTempFile());
}

// ---------------------------------------------------------------------------
// Texts for display

TEST(ChosenTextsDisplay, KindTexts)
{
    // Each bit of the kind adds its letters in the order A, 8, UB, U, D, Z. So 34 = 2 + 32 gives
    // 8Z and 68 = 64 + 4 gives UBU. Bits 8 and 16 share one D, which appears once when both are
    // set. Zero shows a question mark, and 128, which has no letters, shows nothing.
    const struct {
        int kind;
        const char *text;
    } cases[] = {
        {0, "?"}, {1, "A"}, {2, "8"}, {4, "U"}, {64, "UB"}, {6, "8U"}, {8, "D"}, {16, "D"}, {24, "D"},
        {32, "Z"}, {34, "8Z"}, {68, "UBU"}, {127, "A8UBUDZ"}, {128, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMVFileDetails::KindAsString(uint8_t(c.kind)), QString::fromLatin1(c.text)) << c.kind;
}

TEST(ChosenTextsDisplay, StatusAndWordTexts)
{
    EXPECT_EQ(TMVFileDetails::WantedAsString(0), QStringLiteral("??"));
    EXPECT_EQ(TMVFileDetails::WantedAsString(1), QStringLiteral("OK"));
    EXPECT_EQ(TMVFileDetails::WantedAsString(2), QStringLiteral("not found"));
    EXPECT_EQ(TMVFileDetails::WantedAsString(3), QString());
    EXPECT_EQ(TMVFileDetails::WantedAsString(255), QString());
    EXPECT_EQ(TMVFileDetails::WordsAsString(-1), QStringLiteral("??"));
    // Zero words is shown like an uncounted text, not as the number 0.
    EXPECT_EQ(TMVFileDetails::WordsAsString(0), QStringLiteral("??"));
    // Copies the default locale so that the last line can put it back. The checks between are
    // EXPECT and not ASSERT, so that line is reached even when one fails.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(TMVFileDetails::WordsAsString(1234567), QStringLiteral("1,234,567"));
    // This size does not fit in 32 bits.
    EXPECT_EQ(TMVFileDetails::SizeAsString(9876543210), QStringLiteral("9,876,543,210"));
    EXPECT_EQ(TMVFileDetails::FormatJulianDateAsString(2455624.5), QStringLiteral("04/03/2011"));
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // French groups its digits with the narrow no-break space U+202F, not with an ordinary blank.
    EXPECT_EQ(TMVFileDetails::WordsAsString(1234567), QStringLiteral("1\u202F234\u202F567"));
    QLocale::setDefault(saved);
}

TEST(ChosenTextsDisplay, FinalisationWritesItsLogLine)
{
    ScratchDir dir;
    const QString log = dir.file(QStringLiteral("log.txt"));
    SetLogFilename(log);
    keeping_log = true;
    FinaliseChosenFilesBaseU();
    keeping_log = false;
    // The second call runs with keeping_log off and must add nothing, so the log holds one line.
    FinaliseChosenFilesBaseU();
    // The log name is cleared so that later tests do not write to a file in this test's scratch
    // folder.
    SetLogFilename(QString());
    EXPECT_EQ(ScratchDir::read(log).trimmed(), "quit chosenfilesBaseU,");
}

// ---------------------------------------------------------------------------
// Printing

class TRecordingPainter : public TPagePainter {
public:
    // The weight and page are stored with each cell because the painter's own values move on as
    // printing goes on.
    struct TCell {
        QRect clip;
        int x, y;
        QString text;
        bool bold;
        int page;
    };

    // A false result plays the part of a missing printer. begun is set even then, so it shows only
    // that the call was made.
    bool BeginDoc(const QString &title) override
    {
        begun = true;
        docTitle = title;
        return available;
    }
    void EndDoc() override { ended = true; }
    void NewPage() override { ++page; }
    int PageWidth() const override { return width; }
    int PageHeight() const override { return height; }
    void SetFont(const QString &name, int pointSize) override
    {
        fontName = name;
        fontSize = pointSize;
    }
    void SetBold(bool b) override { bold = b; }
    // Every line is 40 high and every character 10 wide, whatever the font, so the expected
    // positions can be worked out by hand.
    int TextHeight(const QString &) override { return 40; }
    int TextWidth(const QString &text) override { return 10 * int(text.size()); }
    void TextRect(const QRect &clip, int x, int y, const QString &text) override
    {
        cells.append({clip, x, y, text, bold, page});
    }

    bool available = true;
    int width = 2000;
    int height = 3000;
    bool begun = false, ended = false, bold = false;
    int page = 1;
    QString docTitle, fontName;
    int fontSize = 0;
    QList<TCell> cells;
};

class ChosenTextsPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        QLocale::setDefault(saved);
        // The source is global and may hold a lambda that refers to a local variable of the test,
        // so it must not outlive the test.
        SetPagePainterSource(nullptr);
    }
    void addFiles(int count, const QString &folder = QStringLiteral("/texts"))
    {
        for (int i = 0; i < count; ++i) {
            TChosenFile_BaseRec rec;
            rec.size = 1234 + i;
            rec.words = i == 0 ? -1 : 5000;
            rec.kind = 2;
            rec.status = 1;
            rec.text_date = 2455624.5;
            rec.file_name = QStringLiteral("f%1.txt").arg(i);
            set.AddedAFile(rec, folder);
        }
    }
    QLocale saved;
    TMVFileDetails set{false, {}, legacylift};
    TRecordingPainter painter;
};

TEST_F(ChosenTextsPrint, TitleHeadingsAndOneRowPerText)
{
    addFiles(2);
    ASSERT_TRUE(set.Print(QStringLiteral("Arial"), 6, &painter));
    EXPECT_TRUE(painter.begun);
    EXPECT_TRUE(painter.ended);
    EXPECT_EQ(painter.fontName, QStringLiteral("Arial"));
    // Size 6 was asked for and 8 is used. The 12 in the test of long names is kept, so small sizes
    // are raised and larger ones stay.
    EXPECT_EQ(painter.fontSize, 8);
    const QString title = Format(_MVToolTextFiles, {Tool_Name(legacylift)});
    EXPECT_EQ(painter.docTitle, title);
    // One title, six headings and two rows of six cells, 19 in all. Cells 1 to 6 are the headings
    // and the rows start at cell 7, which is why the indexes below need this count to hold.
    ASSERT_EQ(painter.cells.size(), 1 + 6 + 2 * 6);

    // Top margin 300, lowest line 2700, step 200, middle 1000: columns
    // 200-1000, then 200 wide each up to the page width.
    const auto &t = painter.cells[0];
    EXPECT_EQ(t.text, title);
    EXPECT_TRUE(t.bold);
    EXPECT_EQ(t.x, 200);
    EXPECT_EQ(t.y, 300);

    const QString headings[] = {_MVFilename, _MVSize, _MVWords, _MVUnicode, _MVDate, _MVWanted};
    const int borders[] = {200, 1000, 1200, 1400, 1600, 1800, 2000};
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        const auto &h = painter.cells[1 + c];
        EXPECT_EQ(h.text, headings[c]);
        EXPECT_TRUE(h.bold);
        // The title stands at 300, the line at 340 stays free, and the headings follow at 380. The
        // first row is then at 420.
        EXPECT_EQ(h.y, 380);
        EXPECT_EQ(h.clip, QRect(borders[c], 300, borders[c + 1] - borders[c], 2400));
        // The first heading is aligned left and the others right: a heading of four characters in
        // the column ending at 1200 starts at 1160.
        EXPECT_EQ(h.x, c == 0 ? 200 : borders[c + 1] - 10 * int(h.text.size()));
    }
    const QStringList row0 = {QStringLiteral("/texts/f0.txt"), QStringLiteral("1,234"), QStringLiteral("??"),
                              QStringLiteral("8"), QStringLiteral("3/4/2011"), QStringLiteral("OK")};
    const QStringList row1 = {QStringLiteral("/texts/f1.txt"), QStringLiteral("1,235"), QStringLiteral("5,000"),
                              QStringLiteral("8"), QStringLiteral("3/4/2011"), QStringLiteral("OK")};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(c).toStdString());
            const auto &cell = painter.cells[7 + r * 6 + c];
            EXPECT_EQ(cell.text, (r == 0 ? row0 : row1)[c]);
            EXPECT_FALSE(cell.bold);
            EXPECT_EQ(cell.y, 420 + 40 * r);
            EXPECT_EQ(cell.clip.left(), borders[c]);
            // The file name is aligned right too. "/texts/f0.txt" has 13 characters, so it starts
            // at 1000 - 130 = 870.
            EXPECT_EQ(cell.x + 10 * int(cell.text.size()), borders[c + 1]);  // right-aligned
        }
    }
}

TEST_F(ChosenTextsPrint, LongNamesShowTheirEnd)
{
    addFiles(1, QStringLiteral("/a/very/long/folder/name/that/does/not/fit/into/the/first/column/at/all/here"));
    ASSERT_TRUE(set.Print(QStringLiteral("Arial"), 12, &painter));
    EXPECT_EQ(painter.fontSize, 12);
    const auto &name = painter.cells[7];
    EXPECT_EQ(name.text, set.FullFilename(0));
    // The full name has 83 characters and is 830 wide in a column of 800. Aligned right it starts
    // at 170, left of the border at 200, and the clip hides its beginning and not the file name.
    EXPECT_LT(name.x, name.clip.left());
    EXPECT_EQ(name.x + 10 * int(name.text.size()), name.clip.left() + name.clip.width());
}

TEST_F(ChosenTextsPrint, NewPagesAtTheLowestLine)
{
    addFiles(60);
    ASSERT_TRUE(set.Print(QStringLiteral("Arial"), 10, &painter));
    // Rows from 420 in steps of 40; the last that ends by 2700 starts at 2660.
    int lastPage = 1, rowsOnFirst = 0;
    for (int i = 7; i < painter.cells.size(); i += 6) {
        const auto &cell = painter.cells[i];
        EXPECT_LE(cell.y + 40, 2700);
        EXPECT_GE(cell.y, 300);
        if (cell.page == 1)
            ++rowsOnFirst;
        lastPage = cell.page;
    }
    // From 420 down to 2700 there is room for 2280 / 40 = 57 rows, so files f0 to f56 stay on the
    // first page and three go to the second.
    EXPECT_EQ(rowsOnFirst, 57);
    EXPECT_EQ(lastPage, 2);
    // The row after the break starts at the top margin and is the next cell drawn, so the title
    // and headings are not repeated on the second page.
    EXPECT_EQ(painter.cells[7 + 57 * 6].y, 300);
    EXPECT_EQ(painter.cells[7 + 57 * 6].text, QStringLiteral("/texts/f57.txt"));
}

TEST_F(ChosenTextsPrint, NoPrinterPrintsNothingAndSaysSo)
{
    addFiles(1);
    TRecordingNotifier notices;
    TScopedNotifier scoped(notices);
    painter.available = false;
    EXPECT_FALSE(set.Print(QStringLiteral("Arial"), 10, &painter));
    EXPECT_TRUE(painter.cells.isEmpty());
    // When BeginDoc refuses, no document was begun and EndDoc must not be called.
    EXPECT_FALSE(painter.ended);
    // Without a painter and without a source of them.
    EXPECT_FALSE(set.Print(QStringLiteral("Arial"), 10));
    // Two failed attempts, one with a painter that refuses and one with no painter at all, give
    // one warning each.
    ASSERT_EQ(notices.notices.size(), 2);
    EXPECT_EQ(notices.notices[0].text, NoPrinterMessage());
    EXPECT_EQ(notices.notices[0].kind, TNoticeKind::Warning);

    // A registered source is used when no painter is given.
    int made = 0;
    SetPagePainterSource([&made] {
        ++made;
        return std::make_unique<TRecordingPainter>();
    });
    EXPECT_TRUE(set.Print(QStringLiteral("Arial"), 10));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(notices.notices.size(), 2);
    // A source that hands back no painter counts as no printer: nothing is printed and a third
    // warning is given.
    SetPagePainterSource([] { return std::unique_ptr<TPagePainter>(); });
    EXPECT_FALSE(set.Print(QStringLiteral("Arial"), 10));
    EXPECT_EQ(notices.notices.size(), 3);
}

}  // namespace

/*
 * Checks how a text's bytes become lines and how the column and row chooser previews them. The
 * Chooser fixture writes a scratch file, hands its name and a column range to the dialog, shows it
 * modally and confirms it from a timer; the tests then read the grid, the skip count and the
 * recorded notices. One form serves all showings within a test, so each showing must also replace
 * what the previous one left.
 */
#include "programs/contrastor/text_format_checkerU.h"

#include "outside/notifier.h"
#include "programs/contrastor/text_file_lines.h"
#include "testsupport.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using testsupport::ScratchDir;

// Each # in the pattern becomes the line's number, counted from 1: "word#" gives word1, word2 and
// so on. Every line, the last included, ends in CR LF.
QByteArray Lines(int count, const char *pattern)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += QByteArray(pattern).replace("#", QByteArray::number(i)) + "\r\n";
    return bytes;
}

class Chooser : public ::testing::Test {
protected:
    // Shows the dialog as the main window does and closes it with OK once it
    // is on the screen.
    int ShowAndConfirm(const QString &file, int rangeAllowed)
    {
        // The file name and the range go in before the dialog opens, since the preview depends on
        // both.
        form.filename = file;
        form.SetColumnRangeAllowed(rangeAllowed);
        // Queued before ShowModal, which does not return until the dialog closes; the click is
        // delivered by the dialog's own event loop.
        QTimer::singleShot(0, &form, [this] { form.Button1->click(); });
        return form.ShowModal();
    }
    TFormChooseColsAndRows form;
    ScratchDir dir;
    TRecordingNotifier notices;
    // Refers to notices, so it is declared after it and destroyed before it.
    TScopedNotifier scoped{notices};
};

}  // namespace

TEST(TextFileLines, DecodesByTheByteOrderMarkOrTheEightBitPage)
{
    struct Case {
        const char *note;
        QByteArray bytes;
        QStringList lines;
    };
    // The UTF-16 cases pass their length because a zero byte would otherwise end the literal. The
    // big-endian one has 9 bytes: the mark, three characters and a lone zero, which is dropped.
    // CR, LF and CR LF each end a line, and a byte such as E9 that is not valid UTF-8 here sends
    // the text to Windows-1252.
    const Case cases[] = {
        {"UTF-8 mark", QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\tx\r\nb"), {QStringLiteral("caf\u00e9\tx"), QStringLiteral("b")}},
        {"UTF-16 LE", QByteArray("\xFF\xFE" "a\0\t\0b\0\n\0", 10), {QStringLiteral("a\tb")}},
        {"UTF-16 BE, odd last byte dropped", QByteArray("\xFE\xFF\0a\0\r\0b\0", 9), {QStringLiteral("a"), QStringLiteral("b")}},
        {"Windows-1252", QByteArray("caf\xE9\r\x80"), {QStringLiteral("caf\u00e9"), QStringLiteral("\u20ac")}},
        // As every program reads texts: valid UTF-8 that is not plain ASCII is UTF-8.
        {"UTF-8 without a mark", QByteArray("lingu\xC3\xAFst\nr\xC3\xA9sum\xC3\xA9"),
         {QStringLiteral("lingu\u00efst"), QStringLiteral("r\u00e9sum\u00e9")}},
        {"empty lines kept, last break ends the text", QByteArray("a\n\n\r\nb\n"), {QStringLiteral("a"), QString(), QString(), QStringLiteral("b")}},
        {"nothing", QByteArray(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextLinesFromBytes(c.bytes), c.lines) << c.note;

    // Starts with a line in it, to show that a failed load empties the list rather than leaving
    // old content.
    QStringList lines{QStringLiteral("left over")};
    EXPECT_FALSE(LoadTextFileLines(QStringLiteral("/nonexistent/file.txt"), lines));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(Chooser, ShowsAtMostTheFirst21LinesSplitAtTabs)
{
    struct Case {
        int lines;
        int rows;
    };
    // 21 and 22 lie on either side of the limit; going from 100 lines back to 21 and from 3 up to
    // 100 also reuses the same grid.
    for (const Case c : {Case{3, 3}, Case{100, 21}, Case{21, 21}, Case{22, 21}}) {
        const QString file = dir.write(QStringLiteral("list.txt"), Lines(c.lines, "word#\t#\textra"));
        EXPECT_EQ(ShowAndConfirm(file, 2), int(mrOk));
        EXPECT_EQ(form.StringGrid1->rowCount(), c.rows) << c.lines;
        EXPECT_EQ(form.StringGrid1->columnCount(), 3);
        EXPECT_EQ(form.lines_to_skip, 0);
    }
    // Grid indices count from 0, so row 20 is the 21st and last line shown of the 22-line file.
    EXPECT_EQ(form.StringGrid1->item(20, 0)->text(), QStringLiteral("word21"));
    EXPECT_EQ(form.StringGrid1->item(20, 2)->text(), QStringLiteral("extra"));
    EXPECT_TRUE(notices.notices.isEmpty());

    // Lines without a tab go whole into the first cell and are counted; the
    // grid widens to the line with most cells.
    const QString mixed = dir.write(QStringLiteral("mixed.txt"), QByteArray("heading one\r\n  heading two  \r\na\tb\r\nc\td\te\tf\r\n"));
    ShowAndConfirm(mixed, 2);
    // The two headings have no tab. The count was 0 after the showings above, so it is worked out
    // anew for each file.
    EXPECT_EQ(form.lines_to_skip, 2);
    EXPECT_EQ(form.StringGrid1->rowCount(), 4);
    EXPECT_EQ(form.StringGrid1->columnCount(), 4);
    // The blanks around the heading are trimmed.
    EXPECT_EQ(form.StringGrid1->item(1, 0)->text(), QStringLiteral("heading two"));
    EXPECT_EQ(form.StringGrid1->item(3, 3)->text(), QStringLiteral("f"));

    // A line of junk with a great many tabs still makes a grid of bounded width.
    const QString junk = dir.write(QStringLiteral("junk.txt"), QByteArray("x") + QByteArray(50000, '\t') + "y");
    ShowAndConfirm(junk, 2);
    // 50000 tabs would make 50001 cells; the grid stops at its limit.
    EXPECT_EQ(form.StringGrid1->columnCount(), kPreviewMaxColumns);
}

TEST_F(Chooser, PaintsTheChosenColumnsFromTheStartRowWhite)
{
    const QString file = dir.write(QStringLiteral("list.txt"), Lines(6, "w#\t#\tx\ty"));
    form.filename = file;
    form.SetColumnRangeAllowed(2);
    // Large enough to bring cells into view, as the colours are also read from a picture of the
    // grid.
    form.resize(700, 600);
    form.show();
    // The spin boxes count from 1 and the cells from 0: start column 2 with a range of two columns
    // means indices 1 and 2, and start row 4 means index 3 onwards.
    form.ElSpinEditColumnStart->setValue(2);
    form.ElSpinEditRowStart->setValue(4);
    ASSERT_EQ(form.StringGrid1->rowCount(), 6);
    ASSERT_EQ(form.StringGrid1->columnCount(), 4);
    const QColor grey = QColor::fromRgb(0x80, 0x80, 0x80);
    const QImage shot = form.StringGrid1->viewport()->grab().toImage();
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 4; ++column) {
            const bool white = (column == 1 || column == 2) && row >= 3;
            const QColor expected = white ? QColor(Qt::white) : grey;
            // CellColour takes the column first, while the table's model takes the row first.
            EXPECT_EQ(form.CellColour(column, row), expected) << row << "," << column;
            // The painted cell, away from its text and the grid lines.
            const QRect cell = form.StringGrid1->visualRect(form.StringGrid1->model()->index(row, column));
            const QPoint spot = cell.bottomRight() - QPoint(4, 4);
            // A cell scrolled or cut out of the picture has no pixel to read; its colour was still
            // checked through CellColour.
            if (shot.rect().contains(spot)) {
                // Cell positions are in logical pixels and the picture in device pixels, hence the
                // ratio.
                EXPECT_EQ(shot.pixelColor(spot * shot.devicePixelRatio()), expected) << row << "," << column;
            }
        }
    }
    // The last column of the range: start 2 plus 2 columns less 1.
    EXPECT_EQ(form.Label4->text(), QStringLiteral("and column #3"));

    // A start beyond the file's rows or columns leaves every cell grey.
    for (const auto &[column, row] : {std::pair{9, 1}, std::pair{1, 50}}) {
        // Column 9 is past the four columns, and in the second pass row 50 is past the six rows;
        // either alone is enough to leave no cell chosen.
        form.ElSpinEditColumnStart->setValue(column);
        form.ElSpinEditRowStart->setValue(row);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(form.CellColour(c, r), grey) << column << "/" << row;
    }
    form.close();
}

TEST_F(Chooser, SaysWhyThereIsNoPreview)
{
    struct Case {
        const char *note;
        QString file;
        int range;
        QString message;
    };
    const QString missing = dir.file(QStringLiteral("gone.txt"));
    const QString present = dir.write(QStringLiteral("here.txt"), "a\tb\r\n");
    // The range is checked before the file: without a range, even a missing name brings the range
    // message. A folder is reported like a file that does not exist.
    const Case cases[] = {
        {"no file, no range", QString(), 0, QStringLiteral("Must set column range")},
        {"a file but no range", present, 0, QStringLiteral("Must set column range")},
        {"missing file", missing, 2, QLatin1Char('"') + missing + QStringLiteral("\" not found")},
        {"no file name", QString(), 2, QStringLiteral("\"\" not found")},
        {"a folder", dir.path(), 2, QLatin1Char('"') + dir.path() + QStringLiteral("\" not found")},
    };
    for (const Case &c : cases) {
        // An earlier preview does not stay behind the message.
        ShowAndConfirm(present, 2);
        // Proves there was a preview to remove; otherwise the row count of 0 below would show
        // nothing.
        ASSERT_EQ(form.StringGrid1->rowCount(), 1);
        notices.notices.clear();
        ShowAndConfirm(c.file, c.range);
        // Stops the test here if the count is wrong, because the next lines read the first notice.
        ASSERT_EQ(notices.notices.size(), 1) << c.note;
        EXPECT_EQ(notices.notices[0].kind, TNoticeKind::Error);
        EXPECT_EQ(notices.notices[0].text, c.message) << c.note;
        EXPECT_EQ(form.StringGrid1->rowCount(), 0) << c.note;
    }
}

TEST_F(Chooser, ClosingWithoutOkIsNoChoice)
{
    form.filename = dir.write(QStringLiteral("list.txt"), "a\tb\r\n");
    form.SetColumnRangeAllowed(2);
    // Closes the window without pressing Button1, which must yield mrCancel.
    QTimer::singleShot(0, &form, [this] { form.close(); });
    EXPECT_EQ(form.ShowModal(), int(mrCancel));
    EXPECT_EQ(form.objectName(), QStringLiteral("FormChooseColsAndRows"));
    // These controls must stay reachable by object name, so renaming one breaks this lookup.
    for (const char *name : {"StringGrid1", "ElSpinEditRowStart", "ElSpinEditColumnStart", "Button1", "Label3", "Label4"})
        EXPECT_NE(form.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Choose columns and rows for processing"));
}

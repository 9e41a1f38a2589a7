/*
 * Drives the byte viewer's window, TFormBytescope, the way a user would: a name is set, buttons
 * are clicked, and the tests read the hex rows, text grid, status bar and notices. Expected values
 * come from od and grep or from offsets counted while the test data is built. The fixture records
 * each notice and answers it at once, so no click waits for a person. Loading and searching let
 * events in, which some tests use to look inside a running click. Settings are on disk once a form
 * is gone, so restart tests use one form after another.
 */
#include "programs/bytescope/bytescopeU.h"

#include "programs/bytescope/bytescope_views.h"
#include "programs/bytescope/unicode_names.h"
#include "core/chosenfilesbase_private.h"
#include "core/help_topics.h"
#include "core/mvelin_minimal.h"
#include "core/tool_starter.h"
#include "outside/dont_remind_me_dlg.h"
#include "outside/file_utils.h"
#include "outside/run_context.h"
#include "outside/user_folders.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/myfilehandling.h"
#include "outside/message_bus.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"
#include "shell/shell_services.h"
#include "shell/form_controls.h"
#include "shell/tool_data_module.h"
#include "shell/elided_label.h"
#include "testsupport.h"
#include "window_width.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::ScratchDir;

// Latin-1 turns each output byte into one character, whatever the bytes are. A program that does
// not start, or runs for more than 60 seconds, fails the check.
QString RunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return QString::fromLatin1(process.readAllStandardOutput());
}

// The seed fixes the sequence, so a failing size shows the same bytes on the next run.
QByteArray RandomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

using testsupport::Utf16;

class Bytescope : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names a file that is not there for every tool, so no shell can be started. The lambda
        // holds the fixture's address, which is why TearDown has to clear it.
        StartToolFilenameSource = [this](int) { return dir.file(QStringLiteral("no-shell-here")); };
        // A form takes its settings from this file, so a column count or font left by an earlier
        // test would change the rows seen here.
        QFile::remove(GetIniFilename());
        // The Stop button sets this flag for the whole process, so it is cleared before and after
        // each test.
        ProcessRunContext().panic_mode.store(0);
        ClearDontRemindChoices();
    }
    void TearDown() override
    {
        QFile::remove(GetIniFilename());
        StartToolFilenameSource = nullptr;
        ProcessRunContext().panic_mode.store(0);
    }
    // Clicking runs the load to its end before returning, although events are handled on the way,
    // so callers can check the rows straight after.
    void Show(TFormBytescope &form, const QString &name)
    {
        form.AdvFileNameEdit1->SetText(name);
        form.ButtonShow->click();
    }
    QStringList NoticeTexts() const
    {
        QStringList texts;
        for (const TNotice &n : notes.notices)
            texts << n.text;
        return texts;
    }
    QString ColourFile(const TFormBytescope &form) const { return form.ColourFileName(); }

    // Members are destroyed in reverse order: the scoped notifier goes first, then the recorder it
    // refers to, then the folder. Their order here must stay.
    ScratchDir dir;
    TRecordingNotifier notes{nbYes};
    TScopedNotifier scoped{notes};
};

TEST_F(Bytescope, ControlsCarryTheirNames)
{
    InitApplicationTitle(Tool_Name(kBytescopeTool));
    TFormBytescope form;
    // The title was set from kBytescopeTool, so this ties the name of that tool to number 17.
    EXPECT_EQ(form.windowTitle(), Tool_Name(17));
    EXPECT_FALSE(form.windowTitle().isEmpty());
    for (const char *name :
         {"ListBoxLeft", "ElEdit1", "AdvFileNameEdit1", "TextStringGridVirtual1", "ListBoxCharacterColours",
          "LabelSelectedCharacter", "LMDColorListBoxFore", "LMDColorListBoxBack", "ElSpinEditHexColumns",
          "ElCheckBoxMarginHex", "ElSpinEditDummyLeftPane", "ElSpinEditDummyTotalWidth", "ElCheckBoxDummy", "ButtonShow",
          "ButtonStop", "ElPopupButtonSearch", "AdvGlowButtonSynch", "RadioButtonDelicacy", "ElCheckBoxRightToLeft",
          "AdvOfficeCheckBoxShowTextToo", "ButtonFromHereDown", "LMDFontComboBox1", "LMDFontSizeComboBox1", "StatusBar1"})
        EXPECT_NE(form.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form.AdvOfficePager1->tabText(0), QStringLiteral("Main"));
    EXPECT_EQ(form.AdvOfficePager1->tabText(1), QStringLiteral("Settings"));
    EXPECT_EQ(form.RadioButtonDelicacy->Items(), (QStringList{"1 byte", "2 bytes"}));
    EXPECT_EQ(form.ListBoxCharacterColours->model()->rowCount(), 65536);
    // One row stands for each 16-bit value. Uniform sizes spare the view from measuring all 65536
    // of them.
    EXPECT_TRUE(form.ListBoxCharacterColours->uniformItemSizes());
    EXPECT_EQ(form.ElSpinEditHexColumns->value(), 16);
    EXPECT_TRUE(notes.notices.isEmpty()) << NoticeTexts().join(u'|').toStdString();
}

TEST_F(Bytescope, RowsAgreeWithOd)
{
    const QString od = QStandardPaths::findExecutable(QStringLiteral("od"));
    if (od.isEmpty())
        GTEST_SKIP() << "no od";
    TFormBytescope form;
    form.resize(900, 600);
    form.show();
    // The sizes run from a single byte to just over 4096, and all but 1000 are odd, so most end
    // with half a unit in "2 bytes".
    for (int size : {1, 5, 37, 1000, 4097}) {
        const QString name = dir.write(QStringLiteral("r%1.bin").arg(size), RandomBytes(size, quint32(size)));
        for (bool words : {false, true}) {
            // The column count is in bytes in both modes. od takes only a width that is a multiple
            // of its unit, so the counts for "2 bytes" are all even.
            for (int columns : words ? QList<int>{2, 8, 16, 34} : QList<int>{1, 7, 16, 33}) {
                SCOPED_TRACE(QStringLiteral("size %1, columns %2, words %3").arg(size).arg(columns).arg(words).toStdString());
                form.ElSpinEditHexColumns->setValue(columns);
                form.RadioButtonDelicacy->SetItemIndex(words ? 1 : 0);
                form.RadioButtonDelicacyClick();
                Show(form, name);
                // -An drops od's own offsets, -v keeps it from folding repeated rows into a star,
                // and --endian=little fixes the byte order of the two-byte units on every machine.
                const QStringList lines =
                    RunTool(od, {QStringLiteral("-An"), QStringLiteral("-v"), words ? QStringLiteral("-tx2") : QStringLiteral("-tx1"),
                             QStringLiteral("--endian=little"), QStringLiteral("-w%1").arg(columns), name})
                        .split(u'\n', Qt::SkipEmptyParts);
                // The list has blank rows after the data: 5 bytes in 16 columns give 21 / 16 + 1 =
                // 2 rows, one of them blank, and 1000 bytes in 8 give 127 for 125 rows of data.
                // RowShown tells the two kinds apart.
                ASSERT_EQ(form.ListBoxLeft->Count(), (size + columns) / columns + 1);
                int64_t row = 0;
                for (; form.RowShown(row); ++row) {
                    ASSERT_LT(row, lines.size());
                    // simplified removes od's leading blank and makes each gap one blank, as in
                    // the form's rows. For a half unit at the end, od's 00ab becomes ffab in the
                    // next step.
                    QString expected = lines.at(row).simplified();
                    // Past an odd-sized file's end the buffer holds 0xFF, where od puts 0.
                    if (words && size % 2 == 1 && row == lines.size() - 1)
                        expected = expected.left(expected.size() - 4) + QStringLiteral("ff") + expected.right(2);
                    EXPECT_EQ(form.RowHexText(row).toLower(), expected) << row;
                }
                EXPECT_EQ(row, lines.size());
                const int64_t last = row - 1;
                form.ElCheckBoxMarginHex->setChecked(true);
                // The offset is the row times the columns. With 1000 bytes in 16 columns the last
                // row is 62 and starts at 992, shown as 000003E0, or as plain 992 once the box is
                // off.
                EXPECT_EQ(form.RowOffsetText(last), QStringLiteral("%1").arg(last * columns, 8, 16, QLatin1Char('0')).toUpper());
                form.ElCheckBoxMarginHex->setChecked(false);
                EXPECT_EQ(form.RowOffsetText(last), IntToDecStr(last * columns));
                form.ListBoxLeft->viewport()->grab();  // drawing the rows must not fail either
            }
        }
    }
    EXPECT_TRUE(notes.notices.isEmpty()) << NoticeTexts().join(u'|').toStdString();
}

TEST_F(Bytescope, SmallEmptyAndOddFilesAndTheColumnCount)
{
    TFormBytescope form;
    form.show();
    // A 5-byte file in 16 columns is one row; the second stays blank.
    Show(form, dir.write(QStringLiteral("five.txt"), "ab\ncd"));
    EXPECT_EQ(form.ListBoxLeft->Count(), 2);
    EXPECT_TRUE(form.RowShown(0));
    EXPECT_FALSE(form.RowShown(1));
    EXPECT_EQ(form.RowHexText(0), QStringLiteral("61 62 0A 63 64"));
    // The line feed between b and c is drawn as a blank, so the characters keep their places under
    // the hex columns.
    EXPECT_EQ(form.RowCharacterText(0), QStringLiteral("ab cd"));

    const QString empty = dir.write(QStringLiteral("empty.txt"), QByteArray());
    Show(form, empty);
    // An empty file gives one notice with its name, and the rows of the file shown before must go.
    ASSERT_EQ(notes.notices.size(), 1);
    EXPECT_TRUE(notes.notices.last().text.contains(empty));
    EXPECT_EQ(form.ListBoxLeft->Count(), 0);
    Show(form, dir.file(QStringLiteral("five.txt")));
    EXPECT_EQ(form.RowHexText(0), QStringLiteral("61 62 0A 63 64"));
    EXPECT_FALSE(form.ListBoxLeft->viewport()->grab().isNull());

    // 7 and the up arrow give 8; typed counts stay within the range.
    form.ElSpinEditHexColumns->setValue(7);
    form.ElSpinEditHexColumns->stepUp();
    EXPECT_EQ(form.ElSpinEditHexColumns->value(), 8);
    // Steps go to even counts: 7 goes up to 8 or down to 6, and 8 goes on to 10.
    form.ElSpinEditHexColumns->stepUp();
    EXPECT_EQ(form.ElSpinEditHexColumns->value(), 10);
    form.ElSpinEditHexColumns->setValue(7);
    form.ElSpinEditHexColumns->stepDown();
    EXPECT_EQ(form.ElSpinEditHexColumns->value(), 6);
    for (const QString &typed : {QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("99999999999")}) {
        // interpretText makes the box take the typed text, as it would when the user leaves the
        // field. The last text does not even fit a 32-bit number.
        form.ElSpinEditHexColumns->findChild<QLineEdit *>()->setText(typed);
        form.ElSpinEditHexColumns->interpretText();
        EXPECT_GE(form.ElSpinEditHexColumns->value(), 1) << typed.toStdString();
        // The number of rows is worked out by dividing by this count, so it must not reach 0 even
        // for a moment.
        EXPECT_GE(form.hex_columns, 1);
    }
    form.ElSpinEditHexColumns->setValue(0);
    EXPECT_EQ(form.hex_columns, 1);

    // An odd count in "2 bytes": no unit reads past the file; the last unit of
    // an odd-sized file has FF as its high byte.
    form.RadioButtonDelicacy->SetItemIndex(1);
    form.RadioButtonDelicacyClick();
    // Rows advance by 3 bytes but show whole units. Row 0 needs bytes 0 to 3 for two units, and
    // row 1 starts at byte 3, so the byte 63 appears in both.
    form.ElSpinEditHexColumns->setValue(3);
    EXPECT_EQ(form.RowHexText(0), QStringLiteral("6261 630A"));
    EXPECT_EQ(form.RowHexText(1), QStringLiteral("6463"));
    EXPECT_FALSE(form.RowShown(2));
    form.ListBoxLeft->viewport()->grab();
    // Now the rows start at bytes 0, 2 and 4. Byte 4 is the last one, 64, and gets FF as its
    // missing high half.
    form.ElSpinEditHexColumns->setValue(2);
    EXPECT_EQ(form.RowHexText(1), QStringLiteral("630A"));
    EXPECT_EQ(form.RowHexText(2), QStringLiteral("FF64"));
    EXPECT_EQ(form.RowCharacterText(2), QString(QChar(0xFF64)));
}

TEST_F(Bytescope, FilesThatCannotBeShown)
{
    TFormBytescope form;
    const QString fifo = dir.file(QStringLiteral("pipe"));
    // Opening a pipe that nobody writes to would wait without end, so the form has to refuse it
    // from its kind and not by trying to read it.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString &name : {QString(), dir.file(QStringLiteral("missing.txt")), dir.path(), fifo}) {
        notes.notices.clear();
        Show(form, name);
        ASSERT_EQ(notes.notices.size(), 1) << name.toStdString();
        EXPECT_TRUE(notes.notices.first().text.contains(name)) << notes.notices.first().text.toStdString();
        EXPECT_EQ(form.ListBoxLeft->Count(), 0);
        // Each refused name must leave the form idle: a loading flag still up would make it look
        // busy.
        EXPECT_FALSE(form.loading);
    }
}

// Every text the status bar shows.
QString StatusTexts(const TFormBytescope &form)
{
    QStringList texts{form.StatusBar1->currentMessage()};
    // A panel's whole text, not the part its width shows.
    for (const QLabel *panel : form.StatusBar1->findChildren<QLabel *>()) {
        const auto *elided = qobject_cast<const TElidedLabel *>(panel);
        texts << (elided ? elided->text() : panel->text());
    }
    return texts.join(u'|');
}

TEST_F(Bytescope, ALongFileNameKeepsTheWindowItsWidth)
{
    TFormBytescope form;
    const QString folder = testsupport::LongFolderPath(dir.path());
    // dir.write takes a name relative to the scratch folder, so the folder's path and the slash
    // after it are cut off first.
    const QString path = dir.write(folder.mid(dir.path().size() + 1) + QStringLiteral("/long.bin"), "abc\n");
    testsupport::ExpectWidthKeptWhile(form, [&] { Show(form, path); });
    EXPECT_TRUE(StatusTexts(form).contains(path)) << StatusTexts(form).toStdString();
    auto *panel = form.StatusBar1->findChild<TElidedLabel *>(QStringLiteral("StatusPanel2"));
    ASSERT_NE(panel, nullptr);
    // The ellipsis shows that only the drawn text was shortened; the label's own text still held
    // the full path in the check above.
    EXPECT_TRUE(panel->shownText().contains(u'\u2026')) << panel->shownText().toStdString();
}

TEST_F(Bytescope, CouldntFindLeavesNoEarlierFileInTheStatusBar)
{
    TFormBytescope form;
    const QString shown = dir.write(QStringLiteral("shown.txt"), "abc\n");
    Show(form, shown);
    ASSERT_TRUE(StatusTexts(form).contains(shown));
    for (const QString &missing : {dir.file(QStringLiteral("missing.txt")), QString()}) {
        // The good file is shown again in each round, so there is an earlier name in the status
        // bar for the failed one to clear.
        Show(form, shown);
        notes.notices.clear();
        Show(form, missing);
        ASSERT_EQ(notes.notices.size(), 1);
        EXPECT_TRUE(notes.notices.first().text.startsWith(QStringLiteral("Couldn't find")));
        EXPECT_FALSE(StatusTexts(form).contains(shown)) << StatusTexts(form).toStdString();
        EXPECT_EQ(form.ListBoxLeft->Count(), 0);
    }
}

TEST_F(Bytescope, AFileNamedByBytesThatAreNotUTF8OpensFromItsShownName)
{
    TFormBytescope form;
    // E9 followed by a full stop is not valid UTF-8, so the name on disk cannot be read as
    // ordinary text.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xE9.bin";
    // The decoded form can be turned back into the same bytes, which lets OpenNamedFile create the
    // file under its raw name.
    const QString held = DecodedFileName(raw);
    {
        QFile file;
        ASSERT_TRUE(OpenNamedFile(file, held, QIODevice::WriteOnly));
        file.write("\x01\x02\x03");
    }
    // The window spells the odd byte as the four characters \xE9, and typing that spelling must
    // lead back to the file.
    const QString shownName = dir.path() + QStringLiteral("/caf\\xE9.bin");
    Show(form, shownName);
    EXPECT_TRUE(notes.notices.isEmpty()) << NoticeTexts().join(u'|').toStdString();
    EXPECT_EQ(form.RowHexText(0), QStringLiteral("01 02 03"));
    EXPECT_TRUE(StatusTexts(form).contains(shownName)) << StatusTexts(form).toStdString();
    ::unlink(raw.constData());
}

TEST_F(Bytescope, AFileThatShrinksOrGrowsWhileShown)
{
    TFormBytescope form;
    form.resize(900, 600);
    form.show();
    const QString name = dir.write(QStringLiteral("big.bin"), QByteArray(3 * 1024 * 1024, 'q'));
    Show(form, name);
    // 3 MiB in 16 columns give 196610 rows in the list, so this is row 196600. It starts at byte
    // 3145600, still inside the file.
    const int64_t far = form.ListBoxLeft->Count() - 10;
    ASSERT_FALSE(form.RowHexText(far).isEmpty());
    // The list keeps its old count while the file drops to 100 bytes. Rows past the new end must
    // come out empty, and drawing them must not fail.
    QFile::resize(name, 100);
    form.ListBoxLeft->SetTopIndex(far);
    form.ListBoxLeft->viewport()->grab();
    EXPECT_TRUE(form.RowHexText(far).isEmpty());
    EXPECT_FALSE(form.RowHexText(0).isEmpty());
    QFile::resize(name, 5 * 1024 * 1024);
    form.ListBoxLeft->viewport()->grab();
    // The file now reaches past that row again, so it is full: 16 columns of three characters,
    // less the blank after the last one.
    EXPECT_EQ(form.RowHexText(far).size(), 16 * 3 - 1);
    EXPECT_TRUE(form.TextStringGridVirtual1->grab().width() > 0);
}

TEST_F(Bytescope, OffsetsPastFourGibibytesDoNotWrap)
{
    // A sparse file: no disk space is used for its zeros.
    const int64_t size = (int64_t(5) << 30) + 7;
    const QString name = dir.file(QStringLiteral("sparse.bin"));
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Seeking past the end leaves a hole before the text. NEEDLE starts at exactly 5 GiB,
        // offset 5368709120, which does not fit 32 bits.
        ASSERT_TRUE(file.seek(size - 7));
        ASSERT_EQ(file.write("NEEDLE\n"), 7);
    }
    TByteSource source;
    ASSERT_TRUE(source.Open(name));
    EXPECT_EQ(source.Size(), size);
    EXPECT_EQ(source.Byte(size - 7), 'N');
    // The size is the first offset that holds no byte, and reading there gives -1.
    EXPECT_EQ(source.Byte(size), -1);
    // The search starts 4096 bytes before the end, so the test does not read through 5 GiB of
    // zeros.
    EXPECT_EQ(source.Find("NEEDLE", size - 4096, size), size - 7);

    THexListView list;
    list.resize(300, 200);
    // The row count for one byte a row, by the same sum as for a file: (size + 1) / 1 + 1.
    list.SetCount(size / 1 + 2);
    list.SetTopIndex(size - 5);
    // The list has more rows than the int of a scroll bar can count, so the top may land up to
    // 1024 rows early, but not past the row asked for.
    EXPECT_GE(list.TopIndex(), size - 5 - 1024);
    EXPECT_LE(list.TopIndex(), size - 5);
    list.SetItemIndex(size - 3);
    EXPECT_EQ(list.ItemIndex(), size - 3);
    // Choosing a row must also scroll to it, so the rows on screen have to reach that far.
    EXPECT_GE(list.TopIndex() + list.RowsShown(), size - 3);
}

// The offsets grep -obUaF lists for the arguments, one a line as
// "offset:match".
QList<int64_t> GrepFoundOffsets(const QStringList &arguments)
{
    QList<int64_t> offsets;
    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    // -F takes the pattern literally, -a keeps grep from answering only that a binary file
    // matches, and -b together with -o gives the offset of each match, not of its line.
    for (const QString &line : RunTool(grep, QStringList{QStringLiteral("-obUaF")} + arguments).split(u'\n', Qt::SkipEmptyParts))
        offsets << line.section(u':', 0, 0).toLongLong();
    return offsets;
}

QList<int64_t> GrepOffsets(const QString &pattern, const QString &file) { return GrepFoundOffsets({pattern, file}); }

// The same for a pattern of bytes (NULs too), handed to grep in a file.
QList<int64_t> GrepByteOffsets(const QByteArray &pattern, const QString &file, const ScratchDir &dir)
{
    // A program argument ends at its first NUL, so UTF-16 bytes cannot go there. grep takes each
    // line of the file as a pattern of its own, so the bytes must not include 0A.
    return GrepFoundOffsets({QStringLiteral("-f"), dir.write(QStringLiteral("pattern.bin"), pattern), file});
}

TEST_F(Bytescope, RepeatedSearchesWalkTheMatchesGrepFinds)
{
    TFormBytescope form;
    form.ElSpinEditHexColumns->setValue(1);  // a row per byte: the row is the offset
    const QString name = dir.write(QStringLiteral("s.txt"), "hellollo\nhelxhello\n\nlhel");
    for (const QString &pattern : {QStringLiteral("l"), QStringLiteral("hel"), QStringLiteral("lo"), QStringLiteral("x")}) {
        SCOPED_TRACE(pattern.toStdString());
        Show(form, name);
        // For lo, grep gives 3, 6 and 16: two in the first line and one in the hello of the
        // second.
        const QList<int64_t> expected = GrepOffsets(pattern, name);
        ASSERT_FALSE(expected.isEmpty());
        form.ElEdit1->setText(pattern);
        notes.notices.clear();
        QList<int64_t> found;
        // One click more than there are matches, so that the last one has to fail. A search that
        // stopped early, or began again from the top, would give a different list.
        for (int i = 0; i < expected.size() + 1 && notes.notices.isEmpty(); ++i) {
            form.ElPopupButtonSearch->click();
            if (notes.notices.isEmpty())
                found << form.ListBoxLeft->ItemIndex();
        }
        EXPECT_EQ(found, expected);
        ASSERT_EQ(notes.notices.size(), 1);
        EXPECT_EQ(notes.notices.first().text, QString(_MVSearchFailedToFindS).replace(QStringLiteral("%s"), form.ElEdit1->text()));
    }

    // A new text starts again at offset 0; a click in the list does too.
    form.ElEdit1->setText(QStringLiteral("h"));
    form.ElPopupButtonSearch->click();
    EXPECT_EQ(form.ListBoxLeft->ItemIndex(), 0);
    // The second h opens the second line, after the eight letters and the line feed of the first.
    form.ElPopupButtonSearch->click();
    EXPECT_EQ(form.ListBoxLeft->ItemIndex(), 9);
    form.ListBoxLeftClick();
    form.ElPopupButtonSearch->click();
    EXPECT_EQ(form.ListBoxLeft->ItemIndex(), 0);
}

TEST_F(Bytescope, SearchTakesTheNearerOfThePatternAndItsSpacedForm)
{
    TFormBytescope form;
    form.ElSpinEditHexColumns->setValue(1);
    Show(form, dir.write(QStringLiteral("spaced.txt"), "xa b cxabcya b c"));
    form.ElEdit1->setText(QStringLiteral("abc"));
    QList<int64_t> found;
    // a b c stands at 1, abc at 7 and a b c again at 11. Each search takes whichever form starts
    // first after the last match.
    for (int i = 0; i < 3; ++i) {
        form.ElPopupButtonSearch->click();
        found << form.ListBoxLeft->ItemIndex();
    }
    EXPECT_EQ(found, (QList<int64_t>{1, 7, 11}));
    EXPECT_TRUE(notes.notices.isEmpty());
    // A character below 256 gives one byte, a higher one gives two with the low byte first: U+20AC
    // becomes AC 20.
    EXPECT_EQ(SearchBytesOf(QString::fromUtf16(u"a\u20ACb")), testsupport::hexBytes("61 ac 20 62"));
    EXPECT_EQ(InterspersedWithSpaces(QStringLiteral("abc")), QStringLiteral("a b c"));
    EXPECT_EQ(InterspersedWithSpaces(QString()), QString());
}

TEST_F(Bytescope, TwoByteSearchAndTheUnicodeQuestion)
{
    TFormBytescope form;
    form.ElSpinEditHexColumns->setValue(2);
    // "ab" + "ba" in UTF-16: the bytes 62 00 61 00 also hold "\0a" at an odd offset.
    const QString name = dir.write(QStringLiteral("u.txt"), "\xFF\xFE" + Utf16(QStringLiteral("abba\nab"), true));
    // The mark FF FE makes the form ask whether to show 16-bit units. With No it stays in "1
    // byte", and the mark is simply the first row.
    notes.setAnswer(nbNo);
    Show(form, name);
    ASSERT_EQ(notes.notices.size(), 1);
    EXPECT_EQ(notes.notices.first().text, QString(_MVFileInUnicodeShowInUnicode).replace(QStringLiteral("%s"), name));
    EXPECT_EQ(form.delicacy, TDelicacy::as_bytes);
    EXPECT_EQ(form.RowHexText(0), QStringLiteral("FF FE"));

    notes.notices.clear();
    notes.setAnswer(nbYes);
    // With Yes the form switches and moves the radio button along. Row 1 then holds bytes 61 00,
    // read low byte first as 0061.
    Show(form, name);
    EXPECT_EQ(notes.notices.size(), 1);
    EXPECT_EQ(form.delicacy, TDelicacy::as_words);
    EXPECT_EQ(form.RadioButtonDelicacy->ItemIndex(), 1);
    EXPECT_EQ(form.RowHexText(1), QStringLiteral("0061"));
    notes.notices.clear();
    Show(form, name);  // already in "2 bytes": no question
    EXPECT_TRUE(notes.notices.isEmpty());

    form.ElEdit1->setText(QStringLiteral("ab"));
    QList<int64_t> rows;
    for (int i = 0; i < 3; ++i) {
        form.ElPopupButtonSearch->click();
        // The third entry is noted after the search that fails, so only the first two are
        // compared.
        rows << form.ListBoxLeft->ItemIndex();
    }
    // Units at bytes 2 and 12: rows 1 and 6, then the search fails.
    EXPECT_EQ(rows.mid(0, 2), (QList<int64_t>{1, 6}));
    ASSERT_EQ(notes.notices.size(), 1);
}

// Every match a search walks to, one search after the other, until it fails.
QList<int64_t> WalkMatches(TFormBytescope &form, TRecordingNotifier &notes, const QString &text, int limit = 50)
{
    // Leaves exactly one notice when the walk ended by itself, the one of the failed search, which
    // the caller checks. The limit ends a walk that would never fail.
    form.ElEdit1->setText(text);
    form.ListBoxLeftClick();  // from the start
    notes.notices.clear();
    QList<int64_t> found;
    for (int i = 0; i < limit && notes.notices.isEmpty(); ++i) {
        form.ElPopupButtonSearch->click();
        if (notes.notices.isEmpty())
            found << form.ListBoxLeft->ItemIndex();
    }
    return found;
}

TEST_F(Bytescope, TextOutsideAsciiIsFoundByTheBytesTheFileIsShownFrom)
{
    const QByteArray words = "\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82";  // "текст" in UTF-8
    QByteArray utf8;
    for (int i = 0; i < 5; ++i)
        utf8 += "line " + QByteArray::number(i) + ": " + words + (i % 2 ? " and " + words : QByteArray()) + "\n";
    // The literal is split before 10, since a hex escape takes in all hex digits that follow and
    // \x8010 would be a single value. The sign stands in the text three times.
    const QByteArray cp1252 = "price \x80 5, \x80" "10 and caf\xE9 \x80";  // "€" is 0x80 in the page
    // One text to find in one encoding. The expected offsets come from grep when grepIsPeer is
    // set, by grepBytes if there are any and by the text in UTF-8 if not; otherwise needle is
    // looked up in the bytes.
    struct Case {
        const char *note;
        QByteArray bytes;
        QString text;
        int mode;          // radio item: 0 "1 byte", 1 "2 bytes"
        bool grepIsPeer;   // the offsets come from grep; otherwise from the bytes written here
        QByteArray needle;
        QByteArray grepBytes;  // grep looks for these bytes rather than the text in UTF-8
    };
    const QString russian = QString::fromUtf8(words);
    const QString line = QStringLiteral("line");
    const QByteArray bigEndian = "\xFE\xFF" + testsupport::Utf16(QString::fromUtf8(utf8), false);
    const QByteArray littleEndian = "\xFF\xFE" + testsupport::Utf16(QString::fromUtf8(utf8), true);
    const QList<Case> cases{
        {"UTF-8 without a mark", utf8, russian, 0, true, words},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, russian, 0, true, words},
        {"UTF-8 seen as 16-bit units", utf8, russian, 1, true, words},
        {"code page 1252", cp1252, QString::fromUtf16(u"\u20AC"), 0, false, "\x80"},
        // A UTF-16 text in its own byte order, whichever unit the rows show.
        {"UTF-16 big-endian, 1 byte", bigEndian, russian, 0, true, {}, testsupport::Utf16(russian, false)},
        {"UTF-16 big-endian, 2 bytes", bigEndian, russian, 1, true, {}, testsupport::Utf16(russian, false)},
        {"UTF-16 big-endian, 1 byte, ASCII", bigEndian, line, 0, true, {}, testsupport::Utf16(line, false)},
        {"UTF-16 big-endian, 2 bytes, ASCII", bigEndian, line, 1, true, {}, testsupport::Utf16(line, false)},
        {"UTF-16 little-endian, 1 byte", littleEndian, russian, 0, true, {}, testsupport::Utf16(russian, true)},
        {"UTF-16 little-endian, 2 bytes", littleEndian, line, 1, true, {}, testsupport::Utf16(line, true)},
    };
    const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        const QString name = dir.write(QStringLiteral("find.txt"), c.bytes);
        QList<int64_t> expected;
        // Only the cases that need grep can skip, and GTEST_SKIP leaves the whole test, so cases
        // after the first such one do not run either.
        if (c.grepIsPeer) {
            if (grep.isEmpty())
                GTEST_SKIP() << "no grep";
            expected = c.grepBytes.isEmpty() ? GrepOffsets(c.text, name) : GrepByteOffsets(c.grepBytes, name, dir);
        } else {
            for (qsizetype at = c.bytes.indexOf(c.needle); at >= 0; at = c.bytes.indexOf(c.needle, at + 1))
                expected << at;
        }
        // Guards against an empty expectation, which a search that finds nothing would meet.
        ASSERT_GE(expected.size(), 3);
        TFormBytescope form;
        form.ElSpinEditHexColumns->setValue(1);  // a row per byte: the row is the offset
        form.RadioButtonDelicacy->SetItemIndex(c.mode);
        form.RadioButtonDelicacyClick();
        // No keeps the unit that the case has set, even for the files whose mark raises the
        // question.
        notes.setAnswer(nbNo);
        Show(form, name);
        EXPECT_EQ(WalkMatches(form, notes, c.text), expected);
        ASSERT_EQ(notes.notices.size(), 1);
        EXPECT_EQ(notes.notices.first().text, QString(_MVSearchFailedToFindS).replace(QStringLiteral("%s"), c.text));
    }
    // An empty answer means that the encoding adds nothing to search for beyond the usual pattern:
    // "plain" has the same bytes in UTF-8.
    EXPECT_EQ(ShownEncodingBytes(QStringLiteral("plain"), TTextEncoding::Utf8), QByteArray());
    EXPECT_EQ(ShownEncodingBytes(QString::fromUtf16(u"\u0436"), TTextEncoding::Ansi1252), QByteArray())
        << "a character the page lacks is not searched as \"?\"";
    EXPECT_EQ(ShownEncodingBytes(QString::fromUtf16(u"\u0436"), TTextEncoding::Utf16LE), QByteArray())
        << "the \"1 byte\" pattern itself";
    EXPECT_EQ(ShownEncodingBytes(QStringLiteral("ab"), TTextEncoding::Utf16LE), testsupport::hexBytes("61 00 62 00"));
    // U+0436 is 36 04 with the low byte first, which the usual pattern already covers; the
    // big-endian order 04 36 is a different pattern.
    EXPECT_EQ(ShownEncodingBytes(QString::fromUtf16(u"\u0436"), TTextEncoding::Utf16BE), testsupport::hexBytes("04 36"));
}

// In "2 bytes" a big-endian text shows its units in its own order, as the
// characters they are.
TEST_F(Bytescope, ABigEndianTextShowsItsUnitsInItsOwnOrder)
{
    TFormBytescope form;
    // Four bytes a row make two units: FE FF 00 61, then 04 36 00 0A, then 00 62 and the single
    // byte 63.
    form.ElSpinEditHexColumns->setValue(4);
    notes.setAnswer(nbYes);
    Show(form, dir.write(QStringLiteral("be.txt"), "\xFE\xFF" + testsupport::Utf16(QString::fromUtf16(u"a\u0436\nb"), false) + "c"));
    ASSERT_EQ(form.delicacy, TDelicacy::as_words);
    EXPECT_EQ(form.RowHexText(0), QStringLiteral("FEFF 0061"));
    EXPECT_EQ(form.RowHexText(1), QStringLiteral("0436 000A"));
    EXPECT_EQ(form.RowCharacterText(1), QString::fromUtf16(u"\u0436 "));
    // The odd last byte is the high byte of a unit whose low byte is 0xFF.
    EXPECT_EQ(form.RowHexText(2), QStringLiteral("0062 63FF"));
}

TEST_F(Bytescope, SearchFailedOffersHelp)
{
    TFormBytescope form;
    Show(form, dir.write(QStringLiteral("s.txt"), "nothing to see"));
    form.ElEdit1->setText(QStringLiteral("absent"));
    form.ElPopupButtonSearch->click();
    ASSERT_EQ(notes.notices.size(), 1);
    // The failed search is more than a plain message: its notice must offer Help beside OK.
    EXPECT_EQ(notes.notices.first().buttons, (QList<int>{nbOK, nbHelp}));
}

TEST_F(Bytescope, ShowSearchAndSynchAreOffWhileAFileLoadsOrASearchRuns)
{
    // Long enough for the search to read several pieces, yielding between them.
    QByteArray text;
    while (text.size() < 3 * TByteSource::kFindPieceSize)
        text += "another line of the file " + QByteArray::number(text.size()) + "\n";
    const QString name = dir.write(QStringLiteral("big.txt"), text);
    TFormBytescope form;
    form.resize(900, 600);
    form.show();
    // Each reading of this clock is 100 ms later than the last, so code that yields after a span
    // of time does so often, however fast the machine is.
    SetYieldClock([] {
        static qint64 ms = 0;
        return ms += 100;
    });
    struct Seen {
        int busyTicks = 0;
        int buttonsOnWhileBusy = 0;
        int stopOffWhileBusy = 0;
    } loadingSeen, searchingSeen;
    QTimer ticker;
    // With an interval of 0 the timer fires whenever events are handled, so this runs in the
    // middle of the two clicks below and sees the buttons as a user would.
    QObject::connect(&ticker, &QTimer::timeout, &form, [&] {
        // The form has a flag for loading only; a search is known by the waiting cursor while that
        // flag is down.
        const bool searching = QApplication::overrideCursor() != nullptr && !form.loading;
        if (!form.loading && !searching)
            return;
        Seen &seen = form.loading ? loadingSeen : searchingSeen;
        ++seen.busyTicks;
        // Only counts here and leaves the checks for later. Each tick adds one for every button
        // found on, so a single slip at any time shows in the sum.
        for (QPushButton *button : {form.ButtonShow, form.ElPopupButtonSearch, form.AdvGlowButtonSynch})
            seen.buttonsOnWhileBusy += button->isEnabled() ? 1 : 0;
        seen.stopOffWhileBusy += form.ButtonStop->isEnabled() ? 0 : 1;
    });
    ticker.start(0);
    Show(form, name);
    form.ElEdit1->setText(QStringLiteral("not in the file"));
    form.ElPopupButtonSearch->click();
    ticker.stop();
    // The clock serves the whole process, so the usual one goes back before anything else measures
    // time.
    SetYieldClock(nullptr);
    // Without a tick in each phase the zero counts below would prove nothing.
    ASSERT_GT(loadingSeen.busyTicks, 0);
    ASSERT_GT(searchingSeen.busyTicks, 0);
    EXPECT_EQ(loadingSeen.buttonsOnWhileBusy, 0);
    EXPECT_EQ(searchingSeen.buttonsOnWhileBusy, 0);
    EXPECT_EQ(loadingSeen.stopOffWhileBusy + searchingSeen.stopOffWhileBusy, 0);
    for (QPushButton *button : {form.ButtonShow, form.ElPopupButtonSearch, form.AdvGlowButtonSynch})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
}

TEST_F(Bytescope, NoProgressStandsAfterAFileHasLoadedAndThePanesKeepTheirButtons)
{
    QByteArray text;
    // Each line is six two-byte letters, a blank and a number, and there are far more lines than
    // fit on the screen, so most rows are not on it after loading.
    for (int i = 0; i < 3000; ++i)
        text += "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB0 " + QByteArray::number(i) + "\n";  // "строка"
    const QString name = dir.write(QStringLiteral("utf8.txt"), text);
    TFormBytescope form;
    form.resize(900, 600);
    form.show();
    Show(form, name);
    auto *progress = form.StatusBar1->findChild<QLabel *>(QStringLiteral("StatusPanel1"));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->text().isEmpty()) << progress->text().toStdString();
    // The grid measures the rows that come on screen afterwards.
    form.TextStringGridVirtual1->verticalScrollBar()->setValue(form.TextStringGridVirtual1->verticalScrollBar()->maximum() / 2);
    // A larger window brings more rows into view, and processEvents lets the grid deal with them
    // before the panel is looked at again.
    form.resize(1000, 700);
    QCoreApplication::processEvents();
    // Measuring is also asked for directly; this must not put a progress text back that nothing
    // would clear later.
    form.TextStringGridVirtual1->ComputeHeightsAndWidths();
    EXPECT_TRUE(progress->text().isEmpty()) << progress->text().toStdString();

    // A pane dragged to the edge stays there at its smallest, not folded away.
    const int total = form.Splitter1->sizes()[0] + form.Splitter1->sizes()[1];
    // Asks for all the width on one side. A splitter that may fold its panes would give the other
    // 0, and the button in that pane would be out of reach.
    form.Splitter1->setSizes({total, 0});
    EXPECT_GT(form.Splitter1->sizes()[1], 0);
    form.Splitter1->setSizes({0, total});
    EXPECT_GT(form.Splitter1->sizes()[0], 0);
}

TEST_F(Bytescope, CharacterItemsAndNames)
{
    TFormBytescope form;
    // An item is the code in four hex digits, a blank, and the character or a control's name. Code
    // 31, which has no name here, and the blank, 32, end after the first blank.
    EXPECT_EQ(TFormBytescope::CharacterItemText(10), QStringLiteral("000A ") + QString(_MVLineFeed));
    EXPECT_EQ(TFormBytescope::CharacterItemText(9), QStringLiteral("0009 ") + QString(_MVTab));
    EXPECT_EQ(TFormBytescope::CharacterItemText(13), QStringLiteral("000D ") + QString(_MVCarriageReturn));
    EXPECT_EQ(TFormBytescope::CharacterItemText(11), QStringLiteral("000B vertical tab"));
    EXPECT_EQ(TFormBytescope::CharacterItemText(12), QStringLiteral("000C formfeed"));
    EXPECT_EQ(TFormBytescope::CharacterItemText(31), QStringLiteral("001F "));
    EXPECT_EQ(TFormBytescope::CharacterItemText(32), QStringLiteral("0020 "));
    EXPECT_EQ(TFormBytescope::CharacterItemText(0x41), QStringLiteral("0041 A"));
    EXPECT_EQ(form.ListBoxCharacterColours->model()->index(0x20AC, 0).data().toString(), QStringLiteral("20AC ") + QChar(0x20AC));

    form.SelectCode(10);
    EXPECT_EQ(form.LabelSelectedCharacter->text(), QStringLiteral("<control-000A>"));
    // Every code shows the name the names unit gives; spot checks of kinds.
    for (int code = 0; code <= 0xFFFF; ++code) {
        // Walks all 65536 codes. ASSERT stops at the first wrong name, where EXPECT could print
        // thousands of failures.
        form.SelectCode(code);
        ASSERT_EQ(form.LabelSelectedCharacter->text(), UnicodeCharacterName(uint32_t(code))) << code;
    }
    form.SelectCode(0x20AC);
    EXPECT_EQ(form.LabelSelectedCharacter->text(), QStringLiteral("EURO SIGN"));
    form.SelectCode(0xD800);
    EXPECT_EQ(form.LabelSelectedCharacter->text(), QStringLiteral("<lead surrogate-D800>"));
    // -1 stands for no code chosen: the name goes, and the colour lists fall back to white on
    // black instead of keeping those of the last code.
    form.SelectCode(-1);
    EXPECT_TRUE(form.LabelSelectedCharacter->text().isEmpty());
    EXPECT_EQ(form.LMDColorListBoxBack->SelectedColor(), clBlack);
    EXPECT_EQ(form.LMDColorListBoxFore->SelectedColor(), clWhite);
}

TEST_F(Bytescope, DefaultColours)
{
    TCharacterColours fore, back;
    SetDefaultCharacterColours(fore, back);
    struct Case {
        int code;
        TColor fore, back;
    };
    // A TColor has red in its lowest byte, so 255 is red and 0xFF0000 is blue. The cases sit on
    // both sides of each change: 8 and 9, 13 and 14, 31 and 32.
    const Case cases[] = {
        {0, 0x008080, 12632256}, {1, 0x008080, clWhite}, {8, 0x008080, clWhite}, {9, 255, 0x00FFFF},
        {10, 255, 0x00FFFF},     {11, 0xFF0000, 0x00FFFF}, {12, 0xFF0000, 0x00FFFF}, {13, 255, 0x00FFFF},
        {14, 0x008080, clWhite}, {31, 0x008080, clWhite}, {32, clBlack, clWhite}, {'0', 0xFF0000, clWhite},
        {'9', 0xFF0000, clWhite}, {'A', clBlack, clWhite}, {65535, clBlack, clWhite},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fore[size_t(c.code)], c.fore) << c.code;
        EXPECT_EQ(back[size_t(c.code)], c.back) << c.code;
    }
    struct Style {
        int style;
        TColor colour;
    };
    // Styles without a colour of their own, here 6, 12, 24 and -1, give clBtnFace.
    for (const Style s : {Style{0, 0xFADDC6}, Style{5, 0x414141}, Style{6, clBtnFace}, Style{12, clBtnFace},
                          Style{15, 0xA6A6A6}, Style{16, 0xF3F3F3}, Style{23, 0xF3F3F3}, Style{24, clBtnFace},
                          Style{-1, clBtnFace}})
        EXPECT_EQ(GetStyleTextColumnBackColour(s.style), s.colour) << s.style;
}

TEST_F(Bytescope, ColoursAreEditedSavedAndReadBack)
{
    QString colourFile;
    {
        TFormBytescope form;
        colourFile = ColourFile(form);
        // The form has read its colours by now. With the old file gone, the bytes checked further
        // down can only come from this form.
        QFile::remove(colourFile);
        EXPECT_TRUE(colourFile.endsWith(QStringLiteral(".colours")));
        EXPECT_EQ(QFileInfo(colourFile).completeBaseName(), QFileInfo(GetIniFilename()).completeBaseName());

        // With no code chosen a colour has nothing to apply to, so the form says so in a notice.
        form.SelectCode(-1);
        form.LMDColorListBoxFore->ChooseColor(clRed);  // no code chosen
        ASSERT_EQ(notes.notices.size(), 1);
        EXPECT_EQ(notes.notices.first().text, QString(_MVChooseACharacterNumber));

        form.SelectCode('A');
        EXPECT_EQ(form.LMDColorListBoxFore->SelectedColor(), clBlack);
        EXPECT_EQ(form.LMDColorListBoxBack->SelectedColor(), clWhite);
        // Choosing a colour changes the table entry of the chosen code at once, with no button to
        // confirm it.
        form.LMDColorListBoxFore->ChooseColor(clRed);
        form.LMDColorListBoxBack->ChooseColor(0x123456);  // a colour not in the list
        EXPECT_EQ(form.character_colours['A'], clRed);
        EXPECT_EQ(form.background_colours['A'], 0x123456);

        form.SelectCode(0xFF00);
        form.LMDColorListBoxFore->SetSelectedColor(clBlue);
        form.LMDColorListBoxBack->SetSelectedColor(clBtnFace);
        // Gives both selected colours to the chosen code and those after it up to 0xFFFF. The code
        // just before, 0xFEFF, keeps its black.
        form.ButtonFromHereDown->click();
        EXPECT_EQ(form.character_colours[0xFEFF], clBlack);
        EXPECT_EQ(form.character_colours[0xFF00], clBlue);
        EXPECT_EQ(form.background_colours[0xFFFF], clBtnFace);
        form.ListBoxCharacterColours->viewport()->grab();
    }
    const QByteArray bytes = ScratchDir::read(colourFile);
    // Two tables of 65536 colours at 4 bytes each make 524288 bytes: the character colours first,
    // the backgrounds from byte 262144.
    ASSERT_EQ(bytes.size(), 524288);
    EXPECT_EQ(bytes.mid('A' * 4, 4), testsupport::hexBytes("ff 00 00 00"));
    EXPECT_EQ(bytes.mid('0' * 4, 4), testsupport::hexBytes("00 00 ff 00"));
    EXPECT_EQ(bytes.mid(262144, 4), testsupport::hexBytes("c0 c0 c0 00"));
    // Colours are stored low byte first, so 0x123456 is written as 56 34 12 00. The entry of A,
    // code 65, is 260 bytes into its table.
    EXPECT_EQ(bytes.mid(262144 + 'A' * 4, 4), testsupport::hexBytes("56 34 12 00"));
    EXPECT_EQ(bytes.mid(262144 + 0xFFFF * 4, 4), testsupport::hexBytes("0f 00 00 ff"));
    {
        // A second form stands for the next start of the program and must find the colours in the
        // file.
        TFormBytescope form;
        EXPECT_EQ(form.character_colours['A'], clRed);
        EXPECT_EQ(form.background_colours['A'], 0x123456);
        EXPECT_EQ(form.background_colours[0xFF00], clBtnFace);
        EXPECT_EQ(form.character_colours['0'], clBlue);
    }
    // A file of another size, or one that is no file, gives the defaults.
    TCharacterColours fore(65536, 7), back(65536, 7);
    // Too short, one byte too long and empty: only the exact size is accepted.
    for (const QByteArray &wrong : {bytes.left(1000), bytes + "x", QByteArray()}) {
        ASSERT_TRUE(SaveBytesAtomically(colourFile, wrong));
        EXPECT_FALSE(ReadColourFile(colourFile, fore, back));
        // The tables were filled with 7, so this shows that a refused file leaves them untouched
        // and not half read.
        EXPECT_EQ(fore['A'], 7);
        TFormBytescope form;
        EXPECT_EQ(form.character_colours['A'], clBlack);
        EXPECT_EQ(form.background_colours[0], 12632256);
    }
    // The last wrong file was empty. Had the form saved its defaults on closing, there would be
    // 524288 bytes here.
    EXPECT_EQ(ScratchDir::read(colourFile).size(), 0);  // nothing changed: nothing written
    QFile::remove(colourFile);
    // A folder now has the name of the colour file, so it exists but cannot be read; the form must
    // still start with its defaults.
    ASSERT_TRUE(QDir().mkpath(colourFile));
    EXPECT_FALSE(ReadColourFile(colourFile, fore, back));
    {
        TFormBytescope form;
        EXPECT_EQ(form.character_colours['0'], clBlue);
    }
    QDir().rmdir(colourFile);
    QFile::remove(colourFile);
}

TEST_F(Bytescope, SettingsComeBackAfterARestart)
{
    const QString family = QStringLiteral("DejaVu Sans Mono");
    int leftWidth = 0;
    {
        TFormBytescope form;
        form.show();
        form.ElSpinEditHexColumns->setValue(24);
        form.ElCheckBoxMarginHex->setChecked(true);
        form.RadioButtonDelicacy->SetItemIndex(1);
        form.RadioButtonDelicacyClick();
        form.LMDFontComboBox1->setCurrentFont(QFont(family));
        form.LMDFontSizeComboBox1->setCurrentText(QStringLiteral("14"));
        form.resize(1111, 600);
        form.Splitter1->setSizes({400, 700});
        // The new sizes take effect only as events are handled, so the width is read after that.
        QApplication::processEvents();
        leftWidth = form.PanelLeft->width();
    }
    // The block above has closed the form, and by now its settings must be on disk, in the user's
    // own folder.
    ASSERT_TRUE(QFile::exists(GetIniFilename()));
    EXPECT_TRUE(GetIniFilename().startsWith(UserReadWriteFolder()));
    TFormBytescope form;
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.ElSpinEditHexColumns->value(), 24);
    EXPECT_EQ(form.hex_columns, 24);
    EXPECT_TRUE(form.ElCheckBoxMarginHex->isChecked());
    EXPECT_EQ(form.delicacy, TDelicacy::as_words);
    EXPECT_EQ(form.LMDFontComboBox1->currentFont().family(), QFont(family).family());
    EXPECT_GT(form.LMDFontComboBox1->count(), 1);  // the whole list is back
    EXPECT_EQ(form.LMDFontSizeComboBox1->currentText(), QStringLiteral("14"));
    EXPECT_EQ(form.width(), 1111);
    EXPECT_EQ(form.ElSpinEditDummyLeftPane->value(), leftWidth);
    // The pane's width is stored exactly, as the line before checks, but the splitter shares out
    // its space anew, so 30 pixels of difference are allowed.
    EXPECT_NEAR(form.Splitter1->sizes().first(), leftWidth, 30);
}

TEST_F(Bytescope, TextSettingsCommandAppliesTheirFont)
{
    TFormBytescope form;
    textsett_rec32 settings;
    GetTextSettings(settings);
    // A copy is changed and handed back with SetLangDetails. The form takes up the new font on the
    // message sent below.
    fixed_lang_details_rec32 details = settings.lang_details;
    const QString family = QStringLiteral("DejaVu Serif");
    SetWideText(details.font.name, family);
    details.font.size = 15;
    SetLangDetails(details);
    // Through the window's own handle, as the shell sends it.
    ASSERT_NE(global_own_HWnd, 0);
    // The first parameter packs two numbers, 4 in the upper half and 233 in the lower 16 bits,
    // together 262377.
    EXPECT_EQ(SendMessage(global_own_HWnd, 1025, qintptr((4 << 16) | 233), 0), 0);
    EXPECT_EQ(form.ElEdit1->font().family(), QFont(family).family());
    // A number in the lower half that the form has no command for is answered with 0 as well.
    EXPECT_EQ(form.HandleMessage(1025, qintptr((4 << 16) | 9999), 0), 0);
}

// mark is written once at the start of the file; encode turns text into bytes without adding a
// mark.
struct SynchCase {
    const char *name;
    QByteArray mark;
    std::function<QByteArray(const QString &)> encode;
};

TEST_F(Bytescope, SynchMapsRowsAndLinesThroughByteOffsets)
{
    // The empty line, the accented letters and the long line make byte offsets differ from
    // character counts, so mixing the two up would show. The literal is split before the last e,
    // which the hex escape would otherwise take in.
    const QStringList lines{QStringLiteral("first line"), QString(), QString::fromUtf8("caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"),
                            QStringLiteral("x"), QString(40, u'y') + QChar(0xE9) + QString(30, u'z'), QStringLiteral("last")};
    const SynchCase encodings[] = {
        {"windows-1252", QByteArray(), [](const QString &t) { return t.toLatin1(); }},
        {"utf-8", "\xEF\xBB\xBF", [](const QString &t) { return t.toUtf8(); }},
        {"utf-16le", "\xFF\xFE", [](const QString &t) { return Utf16(t, true); }},
        {"utf-16be", "\xFE\xFF", [](const QString &t) { return Utf16(t, false); }},
    };
    TFormBytescope form;
    form.resize(1000, 700);
    form.show();
    form.ElSpinEditHexColumns->setValue(8);
    for (const SynchCase &e : encodings) {
        for (const QString &end : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
            SCOPED_TRACE(std::string(e.name) + (end.size() == 2 ? " crlf" : " lf"));
            QByteArray bytes = e.mark;
            QList<int64_t> starts;
            // Notes where each line starts in the file. The first starts after the mark, so at 3
            // in UTF-8 and at 2 in UTF-16.
            for (const QString &line : lines) {
                starts << bytes.size();
                bytes += e.encode(line + end);
            }
            const QString name = dir.write(QStringLiteral("synch.txt"), bytes);
            // Back to single bytes for every file, and the answer No below keeps it so for the
            // UTF-16 ones.
            form.RadioButtonDelicacy->SetItemIndex(0);
            form.RadioButtonDelicacyClick();
            notes.setAnswer(nbNo);
            Show(form, name);
            // The line end after the last line must not add an empty row to the grid.
            ASSERT_EQ(form.TextStringGridVirtual1->RowCount(), lines.size());
            for (int i = 0; i < lines.size(); ++i)
                ASSERT_EQ(form.TextStringGridVirtual1->CellText(i, 1), lines.at(i)) << i;
            // From each hex row: the line holding its first byte.
            for (int64_t row = 0; form.RowShown(row); ++row) {
                const int64_t offset = row * 8;
                int expected = 0;
                while (expected + 1 < starts.size() && starts.at(expected + 1) <= offset)
                    ++expected;
                form.ListBoxLeft->SetItemIndex(row);
                // The click handler tells the form which pane was used last, so the Synch button
                // goes from the hex rows to the text; the grid's handler below turns the direction
                // round.
                form.ListBoxLeftClick();
                form.AdvGlowButtonSynch->click();
                ASSERT_EQ(form.TextStringGridVirtual1->Row(), expected) << row;
            }
            // From each line: the row holding its middle character.
            for (int i = 0; i < lines.size(); ++i) {
                // Encodes the first half of the line to learn its length in bytes. In windows-1252
                // with \n the long line starts at 32 and has 71 characters, so its middle is at 32
                // + 35 = 67, in row 8.
                const int64_t middle = starts.at(i) + e.encode(lines.at(i).left(lines.at(i).size() / 2)).size();
                form.TextStringGridVirtual1->SetRow(i);
                form.TextStringGridVirtual1Click();
                form.AdvGlowButtonSynch->click();
                ASSERT_EQ(form.ListBoxLeft->ItemIndex(), middle / 8) << i;
            }
        }
    }
}

TEST_F(Bytescope, ShowAfterStopMeasuresTheTextAgainAndDisplayTextSwitches)
{
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    const QString name = dir.write(QStringLiteral("t.txt"), text);
    TFormBytescope form;
    form.resize(900, 600);
    form.show();
    // Nothing is running, so this only leaves both stop flags up. The next Show has to take them
    // down, or its own work would end at once.
    form.ButtonStop->click();
    EXPECT_TRUE(form.escaping);
    EXPECT_NE(ProcessRunContext().panic_mode.load(), 0);
    Show(form, name);
    EXPECT_FALSE(form.escaping);
    EXPECT_EQ(ProcessRunContext().panic_mode.load(), 0);
    EXPECT_EQ(form.TextStringGridVirtual1->RowCount(), 200);
    // A height was worked out for rows at least as far as this, so the measuring really ran again
    // after the stop.
    EXPECT_GE(form.TextStringGridVirtual1->BottomRowHeightComputed, 5);

    // Switching the text off empties the grid, and switching it on brings the same file's lines
    // back without another Show.
    form.AdvOfficeCheckBoxShowTextToo->click();  // off
    EXPECT_EQ(form.TextStringGridVirtual1->RowCount(), 0);
    form.AdvOfficeCheckBoxShowTextToo->click();  // on again
    EXPECT_EQ(form.TextStringGridVirtual1->RowCount(), 200);
    form.ElCheckBoxRightToLeft->click();
    EXPECT_EQ((*form.right_display)[0].lang_and_colour.right_to_left, 1);
    EXPECT_FALSE(form.TextStringGridVirtual1->grab().isNull());
}

TEST_F(Bytescope, HexRowsScrollSidewaysRatherThanBeingCut)
{
    const QString name = dir.write(QStringLiteral("r.bin"), RandomBytes(1000, 5));
    TFormBytescope form;
    form.resize(700, 500);
    form.show();
    Show(form, name);
    THexListView *list = form.ListBoxLeft;
    ASSERT_EQ(form.ElSpinEditHexColumns->value(), 16);
    // The list must scroll over the same width that the form works out for a row, or the end of
    // the row would be out of reach.
    EXPECT_EQ(list->ContentWidth(), form.HexRowWidth());
    // The row holds the offsets, 16 hex columns of three characters and
    // the 16 characters they stand for.
    QFont hex(QStringLiteral("Courier New"), 10);
    hex.setStyleHint(QFont::TypeWriter);
    hex.setFixedPitch(true);
    const int xWidth = QFontMetrics(hex).horizontalAdvance(u'X');
    // A lower bound only: the width of the characters column is left out, because not all of its
    // characters are as wide as the X measured here.
    EXPECT_GE(form.HexRowWidth(), (form.OffsetColumnChars() + 16 * 3) * xWidth);
    // The part of a row that does not fit the view; negative when all of it fits, and then the
    // scroll bar must have no range.
    const int hidden = list->ContentWidth() - list->viewport()->width();
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), std::max(0, hidden));
    // Narrow enough to cut the row: the scroll bar reaches the rest.
    form.resize(360, 500);
    // Lets the layout pass the new width on to the list before its scroll bar is read.
    QCoreApplication::processEvents();
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), list->ContentWidth() - list->viewport()->width());
    // More columns widen the row.
    const int before = list->ContentWidth();
    form.ElSpinEditHexColumns->setValue(32);
    EXPECT_GT(list->ContentWidth(), before);
    EXPECT_FALSE(list->grab().isNull());
}

TEST_F(Bytescope, TheOffsetColumnHoldsTenDigitOffsets)
{
    TFormBytescope form;
    form.show();
    // Rows up to the one that starts at 4,294,967,280.
    form.ListBoxLeft->SetCount(int64_t(4294967280) / 16 + 1);
    // No file is needed, as an offset follows from row and columns alone: row 268435455 times 16
    // is 4294967280, the last row start below 4 GiB.
    const QString offset = form.RowOffsetText(int64_t(4294967280) / 16);
    EXPECT_EQ(offset, IntToDecStr(int64_t(4294967280)));
    EXPECT_GE(form.OffsetColumnChars(), int(offset.size()));
    // The column must also be wide enough for the hexadecimal form of the same offset.
    form.ElCheckBoxMarginHex->setChecked(true);
    EXPECT_GE(form.OffsetColumnChars(), int(form.RowOffsetText(int64_t(4294967280) / 16).size()));
    // Small files keep the ten characters they always had.
    form.ListBoxLeft->SetCount(3);
    EXPECT_EQ(form.OffsetColumnChars(), 10);
}

TEST_F(Bytescope, TheBytesShowWhileTheLineIndexIsBuilt)
{
    QByteArray text;
    while (text.size() < 3 * 1024 * 1024)
        text += "a line of text for the index " + QByteArray::number(text.size()) + "\n";
    const QString name = dir.write(QStringLiteral("big.txt"), text);
    TFormBytescope form;
    form.resize(900, 600);
    form.show();
    bool sawLoading = false;
    bool rowsWhileLoading = true;
    bool sawIndexing = false;
    QString firstRow;
    QTimer ticker;
    // Show returns only when all is loaded, so the rows seen during loading are noted from this
    // timer, which fires while the load lets events in.
    QObject::connect(&ticker, &QTimer::timeout, &form, [&] {
        if (!form.loading)
            return;
        // The row is kept from the first tick of the load, so the check below is about the first
        // thing a user would see.
        if (!sawLoading)
            firstRow = form.RowHexText(0);
        sawLoading = true;
        sawIndexing = sawIndexing || form.IndexingLines();
        rowsWhileLoading = rowsWhileLoading && form.ListBoxLeft->Count() > 0 && !form.RowHexText(0).isEmpty();
    });
    ticker.start(0);
    Show(form, name);
    ticker.stop();
    // No tick during the load would mean that it never let events in, and the two checks that
    // follow would say nothing.
    ASSERT_TRUE(sawLoading) << "the first screen waits for the whole index";
    EXPECT_TRUE(rowsWhileLoading);
    EXPECT_EQ(firstRow, QStringLiteral("61 20 6C 69 6E 65 20 6F 66 20 74 65 78 74 20 66"));
    EXPECT_FALSE(form.IndexingLines());
    // Every line written above ends with a line feed, so there are as many rows as line feeds.
    EXPECT_EQ(form.TextStringGridVirtual1->RowCount(), text.count('\n'));
}

TEST_F(Bytescope, F1OpensTheProgramsHelpTopic)
{
    TFormBytescope form;
    auto *help = form.findChild<QShortcut *>(QStringLiteral("HelpKeyF1"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->key(), QKeySequence(Qt::Key_F1));
    // The key must work wherever the focus is in the window, not just in one control.
    EXPECT_EQ(help->context(), Qt::WindowShortcut);
    // Static, so that the lambda can reach it without a capture; cleared because it would keep its
    // entries if the test ran twice in one process.
    static QList<QUrl> opened;
    opened.clear();
    OpenUrlProc = [](const QUrl &url) {
        opened << url;
        return true;
    };
    SetTokvaultValue(-1, QStringLiteral("MVHelpAccessMode"), 1);
    {
        // Lives until the end of the block, so it is there while the shortcut's signal runs the
        // help request. Emitting the signal needs neither a key press nor the focus.
        TDataModuleMorvelin module;
        emit help->activated();
    }
    EXPECT_EQ(opened, QList<QUrl>{QUrl(BuildHelpPageURL(kBytescopeHelpContext))});
    // The hook and the settings belong to the whole process, so both are put back for the tests
    // that follow.
    OpenUrlProc = nullptr;
    SetAllDefaults();
}

TEST_F(Bytescope, NothingIsWrittenBesideTheShownFile)
{
    const QString name = dir.write(QStringLiteral("only.txt"), "some text\n");
    {
        TFormBytescope form;
        Show(form, name);
        form.ElEdit1->setText(QStringLiteral("text"));
        form.ElPopupButtonSearch->click();
        form.AdvGlowButtonSynch->click();
    }
    // The form is closed by now, so a file written at the end of its life would be found as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"only.txt"});
    // The home folder of the test run lies in the temporary folder, and the ini file below it, so
    // the settings of the person running the tests are not touched.
    EXPECT_TRUE(QDir::homePath().startsWith(QDir::tempPath()));
    EXPECT_TRUE(GetIniFilename().startsWith(QDir::homePath()));
}

}  // namespace

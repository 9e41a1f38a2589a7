/*
 * Drives the program's window through its named controls, with real files in a scratch folder. A
 * typical test writes input files, fills in a page, clicks its button, then compares the files on
 * disk, the page's widgets, the status bar and the recorded message boxes with what is expected.
 * The answer a box gets is set on the recorder before the click; one test puts a notifier of its
 * own in the recorder's place. URLs that the form would open land in a list shared by the whole
 * test program, which is emptied before each DiskkitPages test.
 */
#include "diskkit_form_fixture.h"

#include "core/mvelin_minimal.h"
#include "outside/dont_remind_me_dlg.h"
#include "outside/generalruntime_const.h"
#include "outside/sysutils_format.h"
#include "unprivileged_run.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScratchDir;

namespace {

QList<QUrl> opened;
bool RecordOpen(const QUrl &url)
{
    // Nothing is launched: the URL is kept for the test to look at, and the caller gets the answer
    // of an opening that worked.
    opened.append(url);
    return true;
}

class DiskkitPages : public Diskkit {
protected:
    void SetUp() override
    {
        // The base builds the form, so it goes first; clearing afterwards also drops any URL
        // recorded while the form was being built.
        Diskkit::SetUp();
        opened.clear();
    }
    // The name must belong to an existing folder box, as the pointer from Control is used at once.
    void Folder(const char *edit, const QString &path) { Control<TFolderNameEdit>(edit)->SetText(path); }
    // As a member it is in place before SetUp builds the form and goes only after TearDown has
    // destroyed it, so the form never runs with the desktop's own opener.
    TScopedOpener opener_{RecordOpen};
};

}  // namespace

// The first half looks up the controls by name and checks their starting values; the second
// changes some, restarts and reads them back.
TEST_F(DiskkitPages, NamedControlsAndTheirDefaultsSurviveARestart)
{
    // The pointers are dropped on purpose: Control itself fails the test when no control of that
    // type bears the name.
    for (const char *name : {"ElFolderNameEditDuplicates1", "ElFolderNameEditDuplicates2", "ElFolderNameEditJoinerSource",
                             "ElFolderNameEditJoinerDestination", "ElFolderNameEditSplitterSource",
                             "ElFolderNameEditSplitterDest", "ElFolderNameEditDateTimeInput",
                             "AdvDirectoryEditMoveSubFolders", "ElFolderNameEditHoles"})
        Control<TFolderNameEdit>(name);
    Control<TFileNameEdit>("AdvFileNameEditDatesAndTimes");
    Control<QTreeWidget>("TreeView1");
    Control<QHeaderView>("HeaderControl1");
    for (const char *name : {"ListBoxSplitter", "ListBoxHoles"})
        Control<QListWidget>(name);
    for (const char *name : {"ButtonFindDuplicates", "ElPopupButtonDuplicatesStop", "ButtonJoin", "ButtonJoinerStop",
                             "ButtonSplitterOK", "AdvGlowButtonStop", "AdvGlowButtonDatesTimesOK",
                             "AdvGlowButtonMoveToSubFolders", "ButtonHoles"})
        Control<QPushButton>(name);
    // These are the values of a first start, since the documents folder lies in this test's own
    // scratch folder and no earlier form has run there.
    EXPECT_EQ(Control<QSpinBox>("ElSpinEditJoinerMaxSize")->value(), 1000);
    EXPECT_EQ(Control<QSpinBox>("ElSpinEditSplitterMin")->value(), 5);
    EXPECT_EQ(Control<QSpinBox>("ElSpinEditSplitterMax")->value(), 30000);
    EXPECT_EQ(Control<QLineEdit>("AdvEditMoveSubFoldersMask")->text(), QStringLiteral("AAAA*"));
    EXPECT_EQ(Control<QComboBox>("ELFilterComboHoles")->count(), 5);
    EXPECT_TRUE(Control<QCheckBox>("AdvOfficeCheckBoxIsEOTSeparator")->isChecked());

    Control<QLineEdit>("AdvEditSplitterEOT")->setText(QStringLiteral("<end>"));
    Control<QLineEdit>("AdvEditMaskTime")->setText(QStringLiteral("YYYYMMDD"));
    Control<QSpinBox>("ElSpinEditSplitterTitleLineNum")->setValue(2);
    Control<QCheckBox>("CheckBoxHolesConfirm")->setChecked(false);
    Control<QPlainTextEdit>("ElMemoDuplicatesIgnore")->setPlainText(QStringLiteral("/tmp/x"));
    // Set as typed text and not by index, so the text itself has to come back.
    Control<QComboBox>("ELFilterComboSplitter")->setEditText(QStringLiteral("Text files (*.txt)"));
    Folder("ElFolderNameEditHoles", work.path());
    // Restart destroys the old form before it builds the new one, so the values below can only
    // have come through what the old one stored.
    Restart();
    EXPECT_EQ(Control<QLineEdit>("AdvEditSplitterEOT")->text(), QStringLiteral("<end>"));
    EXPECT_EQ(Control<QLineEdit>("AdvEditMaskTime")->text(), QStringLiteral("YYYYMMDD"));
    EXPECT_EQ(Control<QSpinBox>("ElSpinEditSplitterTitleLineNum")->value(), 2);
    EXPECT_FALSE(Control<QCheckBox>("CheckBoxHolesConfirm")->isChecked());
    EXPECT_EQ(Control<QPlainTextEdit>("ElMemoDuplicatesIgnore")->toPlainText(), QStringLiteral("/tmp/x"));
    EXPECT_EQ(Control<QComboBox>("ELFilterComboSplitter")->currentText(), QStringLiteral("Text files (*.txt)"));
    EXPECT_EQ(Control<TFolderNameEdit>("ElFolderNameEditHoles")->Text(), work.path());
}

TEST_F(DiskkitPages, DuplicatesShowOneNodePerNameWithItsCopies)
{
    // Three spellings of one name, none of them all lower case, so the node's label "report.txt"
    // below is a folded name and not a copy of a file's own.
    work.write(QStringLiteral("t/a/Report.txt"), "1");
    work.write(QStringLiteral("t/b/report.TXT"), "2");
    work.write(QStringLiteral("t/c/REPORT.txt"), "3");
    // Has the same content as c/REPORT.txt but a name of its own, and gets no node: names are
    // matched, not contents.
    work.write(QStringLiteral("t/c/alone.txt"), "3");
    Folder("ElFolderNameEditDuplicates1", work.file(QStringLiteral("t")));
    Folder("ElFolderNameEditDuplicates2", work.file(QStringLiteral("t/")));  // the same folder: one tree
    Click("ButtonFindDuplicates");
    // A question shows that both boxes were taken as one folder despite the trailing slash; a
    // search of two trees asks nothing.
    ASSERT_FALSE(recorder.notices.isEmpty());
    EXPECT_TRUE(recorder.notices.last().text.startsWith(Format(_MVSearchWithin, {work.file(QStringLiteral("t"))})));
    auto *tree = Control<QTreeWidget>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("report.txt (3)"));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 3);
    // The copy keeps its path and its own spelling, unlike the node above it.
    EXPECT_TRUE(tree->topLevelItem(0)->child(0)->text(0).startsWith(work.file(QStringLiteral("t/a/Report.txt ("))));
    // Three copies make two duplicates: one of them counts as the original.
    EXPECT_TRUE(Status().startsWith(QStringLiteral("2 duplicates found"))) << Status().toStdString();
    // The header's signal is raised directly in place of a mouse click: section 0 expands the
    // nodes, section 1 folds them up again.
    Control<QHeaderView>("HeaderControl1")->sectionClicked(0);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    Control<QHeaderView>("HeaderControl1")->sectionClicked(1);
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());

    // Cancelling the confirmation searches nothing.
    recorder.setAnswer(nbCancel);
    // Emptied by hand first, so that a node found after the click could only come from a new
    // search.
    tree->clear();
    Click("ButtonFindDuplicates");
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// Leaving the typed Folder 1 box keeps Folder 2: the search compares the
// two trees. Only folder 1 chosen through its dialog goes into folder 2.
TEST_F(DiskkitPages, FinishingFolderOneKeepsFolderTwo)
{
    work.write(QStringLiteral("one/report.txt"), "1");
    work.write(QStringLiteral("two/REPORT.txt"), "2");
    const QString one = work.file(QStringLiteral("one"));
    const QString two = work.file(QStringLiteral("two"));
    Folder("ElFolderNameEditDuplicates2", two);
    Folder("ElFolderNameEditDuplicates1", one);
    // The signal a line edit gives on Enter or when it loses the focus, raised by hand because the
    // form is not shown here.
    emit Control<TFolderNameEdit>("ElFolderNameEditDuplicates1")->LineEdit()->editingFinished();
    EXPECT_EQ(Control<TFolderNameEdit>("ElFolderNameEditDuplicates2")->Text(), two);
    Click("ButtonFindDuplicates");
    EXPECT_TRUE(recorder.notices.isEmpty()) << "a search of two trees asks nothing";
    auto *tree = Control<QTreeWidget>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // Between two trees only the copy in folder 2 is listed; a search within one folder lists
    // every copy, the first included.
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_TRUE(tree->topLevelItem(0)->child(0)->text(0).startsWith(two + QStringLiteral("/REPORT.txt (")));

    // Called directly, as if the folder had just been picked in the dialog: folder 1 now
    // overwrites the "two" that stood in folder 2.
    form->ElFolderNameEditDuplicates1DialogExecute();
    EXPECT_EQ(Control<TFolderNameEdit>("ElFolderNameEditDuplicates2")->Text(), one);
}

TEST_F(DiskkitPages, JoinerWritesNumberedOutputsAndRefusesBadForms)
{
    work.write(QStringLiteral("in/1.txt"), "one");
    work.write(QStringLiteral("in/sub/2.txt"), "two");
    Folder("ElFolderNameEditJoinerSource", work.file(QStringLiteral("in")));
    Folder("ElFolderNameEditJoinerDestination", work.file(QStringLiteral("in")));
    Control<QLineEdit>("AdvEditJoinerEOT")->setText(QStringLiteral("<t #>"));
    Click("ButtonJoin");
    // Source and destination are the same folder at this point, so the click ends in the refusal.
    EXPECT_EQ(LastError(), QString(_MVSourceandDestinationMustDiffer));

    // A destination inside the source is left out of the walk.
    QDir().mkpath(work.file(QStringLiteral("in/joined")));
    Folder("ElFolderNameEditJoinerDestination", work.file(QStringLiteral("in/joined")));
    // Without the same structure, the files of "in" and "in/sub" go into one output in the
    // destination itself.
    Control<QCheckBox>("CheckBoxJoinerSameStructure")->setChecked(false);
    Click("ButtonJoin");
    EXPECT_EQ(LastError(), Format(_MVNmanyJoined, {2.0}));
    // A UTF-8 byte order mark, then for each file the separator with # replaced by its number, and
    // the text, each closed by CRLF although the inputs have no line end. That is 3 + 12 + 12 = 27
    // bytes.
    EXPECT_EQ(ScratchDir::read(work.file(QStringLiteral("in/joined/0.txt"))),
              "\xEF\xBB\xBF<t 1>\r\none\r\n<t 2>\r\ntwo\r\n");
    // A second run reads none of the first one's output and leaves it as it
    // is: its own output takes the next number.
    Click("ButtonJoin");
    // Still 2: had joined/0.txt been read as input, the count would be 3.
    EXPECT_EQ(LastError(), Format(_MVNmanyJoined, {2.0}));
    EXPECT_EQ(ScratchDir::read(work.file(QStringLiteral("in/joined/0.txt"))),
              "\xEF\xBB\xBF<t 1>\r\none\r\n<t 2>\r\ntwo\r\n");
    // The separators start at 1 again, as their numbers count within a run; only the output's name
    // moves on, from 0 to 1.
    EXPECT_EQ(ScratchDir::read(work.file(QStringLiteral("in/joined/1.txt"))),
              "\xEF\xBB\xBF<t 1>\r\none\r\n<t 2>\r\ntwo\r\n");

    Control<QCheckBox>("CheckBoxJoinerOneFilePerFolder")->setChecked(true);
    // The tick alone must do this; no join is run.
    EXPECT_FALSE(Control<QSpinBox>("ElSpinEditJoinerMaxSize")->isEnabled());
}

TEST_F(DiskkitPages, SplitterChecksTheFormThenSplitsEachFile)
{
    // Two texts of five lines, each closed by a line holding the separator, so two pieces are
    // expected.
    work.write(QStringLiteral("in/a.txt"), "x\r\ny\r\nz\r\nw\r\nv\r\n<end>\r\np\r\nq\r\nr\r\ns\r\nt\r\n<end>\r\n");
    Folder("ElFolderNameEditSplitterSource", work.file(QStringLiteral("in")));
    Folder("ElFolderNameEditSplitterDest", work.file(QStringLiteral("out")));
    Control<QLineEdit>("AdvEditSplitterEOT")->setText(QStringLiteral("*end"));
    recorder.setAnswer(nbYes);  // make the destination
    Click("ButtonSplitterOK");
    // A separator that begins with a wildcard is refused before any piece is written.
    EXPECT_EQ(recorder.notices.last().text, QString(_MVEndOfTextSeparatorMustntStartWild));
    // Holds both when the folder was never made and when it was made but left empty.
    EXPECT_FALSE(QDir(work.file(QStringLiteral("out"))).exists() && !QDir(work.file(QStringLiteral("out"))).isEmpty());

    Control<QLineEdit>("AdvEditSplitterEOT")->setText(QStringLiteral("<end>"));
    Click("ButtonSplitterOK");
    auto *list = Control<QListWidget>("ListBoxSplitter");
    // Stops the test on a short list, as item(0) of an empty one would be null.
    ASSERT_GE(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QString(_MVFinished));
    // Each input gets a folder named after it without the dot, a.txt giving "atxt", and its pieces
    // are numbered from 0001.
    EXPECT_TRUE(QFile::exists(work.file(QStringLiteral("out/atxt/0001.txt"))));
    EXPECT_TRUE(QFile::exists(work.file(QStringLiteral("out/atxt/0002.txt"))));
    // The piece opens with x, the first line of its text, in angle brackets: five bytes with the
    // CRLF.
    EXPECT_EQ(ScratchDir::read(work.file(QStringLiteral("out/atxt/0001.txt"))).left(5), "<x>\r\n");
}

TEST_F(DiskkitPages, DatesListAndSetEachFilesDay)
{
    // One name for each outcome under the mask YYYYMMDD: 19990412 is listed and set on the file,
    // 19690101 is listed but not set, and a name without a date is listed as unknown.
    const QString a = work.write(QStringLiteral("d/19990412 letter.txt"), "a");
    const QString b = work.write(QStringLiteral("d/19690101.txt"), "b");
    const QString c = work.write(QStringLiteral("d/undated.txt"), "c");
    Folder("ElFolderNameEditDateTimeInput", work.file(QStringLiteral("d")));
    // The list is written beside the folder being read, not into it, so it is not among the files
    // to be dated.
    Control<TFileNameEdit>("AdvFileNameEditDatesAndTimes")->SetText(work.file(QStringLiteral("dates.txt")));
    Control<QLineEdit>("AdvEditMaskTime")->setText(QStringLiteral("YYYYMMDD"));
    Click("AdvGlowButtonDatesTimesOK");
    const QByteArray list = ScratchDir::read(work.file(QStringLiteral("dates.txt")));
    // The list is UTF-16 with a little-endian byte order mark. The check must come before the
    // decoding, which skips these two bytes and counts the rest in 16-bit units.
    ASSERT_TRUE(list.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(list.constData() + 2), (list.size() - 2) / 2);
    EXPECT_TRUE(text.contains(a + QStringLiteral("\t1999-04-12\r\n")));
    EXPECT_TRUE(text.contains(b + QStringLiteral("\t1969-01-01\r\n")));
    EXPECT_TRUE(text.contains(c + u'\t' + QString(_MVUnknown_date_str)));
    EXPECT_EQ(QFileInfo(a).lastModified().date(), QDate(1999, 4, 12));
    EXPECT_NE(QFileInfo(b).lastModified().date(), QDate(1969, 1, 1));  // before 1970: left
    // The finished list is opened once, and the recorder catches it.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), work.file(QStringLiteral("dates.txt")));

    QProcess date;
    // A second opinion from outside Qt: date -r prints a file's modification day. Where the
    // command cannot start or takes over ten seconds, the comparison is left out and the test goes
    // on.
    date.start(QStringLiteral("date"), {QStringLiteral("-r"), a, QStringLiteral("+%F")});
    if (date.waitForFinished(10000))
        EXPECT_EQ(date.readAllStandardOutput().trimmed(), "1999-04-12");

    // An unfilled form only warns.
    Control<TFileNameEdit>("AdvFileNameEditDatesAndTimes")->SetText(work.file(QStringLiteral("no/such/folder/x.txt")));
    Click("AdvGlowButtonDatesTimesOK");
    EXPECT_TRUE(LastError().startsWith(QString(_MVFormNotFilledInRight)));
}

TEST_F(DiskkitPages, MoveNeverReplacesAFileInTheSubFolder)
{
    work.write(QStringLiteral("m/abcdef.txt"), "new");
    work.write(QStringLiteral("m/xxcdzz.txt"), "other");
    work.write(QStringLiteral("m/ab.txt"), "short");
    work.write(QStringLiteral("m/..abc"), "dots");
    work.write(QStringLiteral("m/x..y.txt"), "hidden");
    work.write(QStringLiteral("m/cd/xxcdzz.txt"), "already there");
    Folder("AdvDirectoryEditMoveSubFolders", work.file(QStringLiteral("m")));
    Control<QLineEdit>("AdvEditMoveSubFoldersMask")->setText(QStringLiteral("??AA*"));
    Click("AdvGlowButtonMoveToSubFolders");
    EXPECT_EQ(ScratchDir::read(work.file(QStringLiteral("m/cd/abcdef.txt"))), "new");
    // The name is taken in "cd", so both files keep their content and their place.
    EXPECT_EQ(ScratchDir::read(work.file(QStringLiteral("m/cd/xxcdzz.txt"))), "already there");
    EXPECT_EQ(ScratchDir::read(work.file(QStringLiteral("m/xxcdzz.txt"))), "other");
    EXPECT_TRUE(QFile::exists(work.file(QStringLiteral("m/ab.txt"))));
    EXPECT_TRUE(QFile::exists(work.file(QStringLiteral("m/..abc"))));
    EXPECT_TRUE(QFile::exists(work.file(QStringLiteral("m/x..y.txt")))) << "no hidden folder .y";
    EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("m/.y"))));
    // The count goes to the status bar; the button is ready for another run.
    EXPECT_EQ(Status(), Format(_MVNMoved, {1.0}));
    EXPECT_EQ(Control<QPushButton>("AdvGlowButtonMoveToSubFolders")->text(), QString(_MVMoveNow));
    EXPECT_TRUE(Control<QPushButton>("AdvGlowButtonMoveToSubFolders")->isEnabled());
}

TEST_F(DiskkitPages, HolesAreFoundAskedAboutAndDeleted)
{
    // The length is given because the content has zero bytes, at which a plain C string would end:
    // three letters and three zeros.
    const QString holed = work.write(QStringLiteral("h/holed.txt"), QByteArray("abc\0\0\0", 6));
    const QString empty = work.write(QStringLiteral("h/empty.txt"), {});
    const QString whole = work.write(QStringLiteral("h/whole.txt"), "fine");
    Folder("ElFolderNameEditHoles", work.file(QStringLiteral("h")));
    recorder.setAnswer(nbNo);  // No: do not skip, delete
    Click("ButtonHoles");
    EXPECT_FALSE(QFile::exists(holed));
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_TRUE(QFile::exists(whole));
    const QStringList lines = Items(Control<QListWidget>("ListBoxHoles"));
    EXPECT_EQ(lines.first(), QStringLiteral("processing 3 files"));
    // One of the three files, whole.txt, is without holes, which makes 33%.
    EXPECT_EQ(lines.last(), QStringLiteral("1(33%) ") + QString(_MVWithoutHoles));

    // Closing the question keeps the file.
    work.write(QStringLiteral("h/holed.txt"), QByteArray("abc\0\0\0", 6));
    recorder.setAnswer(nbCancel);
    Click("ButtonHoles");
    EXPECT_TRUE(QFile::exists(holed));
}

namespace {

// Nobody at the screen: every box gets the answer it falls back on, as the
// notifier of a run without a window gives it; or closes itself, having
// waited for an answer in vain, with the answer given.
class TNobodyAnswers : public TNotifier {
public:
    // 0 is no button here but the sign to answer with the notice's own default; any other value is
    // returned as the button of a box that closed itself.
    explicit TNobodyAnswers(int closedWith = 0) : closedWith_(closedWith) {}
    int Notify(const TNotice &notice) override
    {
        // Counted before either way of answering, so a test can tell that the question was really
        // put.
        ++asked;
        if (closedWith_ == 0)
            return notice.defaultButton;
        // The mark is what tells a box that ran out of time from one where somebody pressed the
        // same button. There may be no extras, hence the check.
        if (TCentredDialogExtras *extras = CurrentCentredDialogExtras())
            extras->timedOut = true;
        return closedWith_;
    }
    int asked = 0;

private:
    int closedWith_;
};

}  // namespace

// With "confirm first" ticked and nobody to answer, the holes page deletes
// nothing.
TEST_F(DiskkitPages, HolesWithNobodyToAnswerDeleteNothing)
{
    // No means "do not skip, delete", so the last two cases return an answer that would delete if
    // a person had given it.
    const struct {
        const char *what;
        int closedWith;
    } cases[] = {
        {"no one answers", 0},
        {"the box closed itself saying delete", nbNo},
        {"the box closed itself saying delete all", nbNoToAll},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written in every pass, so that a pass does not depend on what the one
        // before it left.
        const QString holed = work.write(QStringLiteral("h/holed.txt"), QByteArray("abc\0\0\0", 6));
        const QString empty = work.write(QStringLiteral("h/empty.txt"), {});
        Folder("ElFolderNameEditHoles", work.file(QStringLiteral("h")));
        Control<QCheckBox>("CheckBoxHolesConfirm")->setChecked(true);
        // Ticked along with the confirmation, which must win: the questions are still asked.
        Control<QCheckBox>("CheckBoxHolesDeleteAll")->setChecked(true);
        TNobodyAnswers nobody(c.closedWith);
        {
            // Replaces the recorder for this click alone. It is declared after the notifier it
            // points to and so goes before it.
            TScopedNotifier scoped(nobody);
            Click("ButtonHoles");
        }
        // One question for each file. Even "no to all" from a box that timed out does not settle
        // the second one.
        EXPECT_EQ(nobody.asked, 2);
        EXPECT_TRUE(QFile::exists(holed));
        EXPECT_TRUE(QFile::exists(empty));
        const QStringList lines = Items(Control<QListWidget>("ListBoxHoles"));
        // The closing lines must agree with the disk: none deleted, the empty file kept, and 0 of
        // 2 files without holes.
        EXPECT_EQ(lines.mid(lines.size() - 3), QStringList({Format(_MVNmanyDeleted, {0.0}), QStringLiteral("1 empty, kept"),
                                                           QStringLiteral("0(0%) ") + QString(_MVWithoutHoles)}));
    }
}

// The search within one folder asks first, naming where the folders it
// leaves out stand; the closing status counts files.
TEST_F(DiskkitPages, TheSearchWithinOneFolderSaysWhatItSearches)
{
    work.write(QStringLiteral("t/a/x.bin"), "1");
    work.write(QStringLiteral("t/b/X.bin"), "2");
    work.write(QStringLiteral("t/b/y.bin"), "3");
    const QString folder = work.file(QStringLiteral("t"));
    Folder("ElFolderNameEditDuplicates1", folder);
    // The three files all lie below t, none in it directly. With sub-folders, x.bin and X.bin make
    // one duplicate among 3 files; without them there is nothing to read, hence 0 of 0.
    const struct {
        bool subFolders;
        QString question;
        QString status;
    } cases[] = {
        {true, Format(_MVSearchWithin, {folder}) + QStringLiteral("\rand all its sub-folders, except any listed on the right"),
         QStringLiteral("1 duplicates found (based on 3 files)")},
        {false, Format(_MVSearchWithin, {folder}) + QStringLiteral("\ronly"),
         QStringLiteral("0 duplicates found (based on 0 files)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.question.toStdString());
        Control<QCheckBox>("CheckBoxDuplicatesSubFolders1")->setChecked(c.subFolders);
        // The recorder keeps the notices of the earlier pass, which would spoil the count of one.
        recorder.notices.clear();
        Click("ButtonFindDuplicates");
        ASSERT_EQ(recorder.notices.size(), 1);
        EXPECT_EQ(recorder.notices.first().text, c.question);
        EXPECT_EQ(Status(), c.status);
    }
    // The list of folders to leave out stands to the right of folder 1.
    Control<QTabWidget>("PageControl1")->setCurrentWidget(form->TabSheetFindDuplicates);
    form->show();
    testsupport::Settle();
    auto *folder1 = Control<TFolderNameEdit>("ElFolderNameEditDuplicates1");
    auto *excluded = Control<QPlainTextEdit>("ElMemoDuplicatesIgnore");
    // Both corners are taken in the form's coordinates, since positions relative to different
    // parents could not be compared.
    const QPoint left = folder1->mapTo(form.get(), QPoint(0, 0));
    const QPoint right = excluded->mapTo(form.get(), QPoint(0, 0));
    // Right means starting beyond the middle of folder 1; the next check has it start above that
    // box's lower edge, so it cannot simply stand underneath.
    EXPECT_GT(right.x(), left.x() + folder1->width() / 2);
    EXPECT_LT(right.y(), left.y() + folder1->height());
    form->hide();
}

// Copies whose names differ in case alone are told apart by their names.
TEST_F(DiskkitPages, DuplicateCopiesAreShownByTheirOwnNames)
{
    // The names differ in an accented letter too, so folding ASCII letters alone would not bring
    // them together.
    work.write(QStringLiteral("t/a/CAFÉ.txt"), "1");
    work.write(QStringLiteral("t/b/café.txt"), "2");
    Folder("ElFolderNameEditDuplicates1", work.file(QStringLiteral("t")));
    Click("ButtonFindDuplicates");
    auto *tree = Control<QTreeWidget>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QStringList copies;
    // Keeps what stands before the first " (", which is the path without the details behind it.
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
        copies << tree->topLevelItem(0)->child(i)->text(0).section(QStringLiteral(" ("), 0, 0);
    // Sorted so that the order in which the search met the copies does not matter.
    copies.sort();
    EXPECT_EQ(copies, (QStringList{work.file(QStringLiteral("t/a/CAFÉ.txt")), work.file(QStringLiteral("t/b/café.txt"))}));
}

// The captions as the pages give them, and a status message that stays with
// its page.
TEST_F(DiskkitPages, CaptionsAndEachPagesOwnMessage)
{
    QStringList captions;
    // Takes the labels of all pages, shown or not. The two captions looked for differ in their
    // capital and their colon, and contains compares whole texts exactly.
    for (const QLabel *label : form->findChildren<QLabel *>())
        captions << label->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("file specifications:")));
    EXPECT_TRUE(captions.contains(QStringLiteral("File specifications")));

    work.write(QStringLiteral("m/abcdef.txt"), "x");
    Folder("AdvDirectoryEditMoveSubFolders", work.file(QStringLiteral("m")));
    Click("AdvGlowButtonMoveToSubFolders");
    // Must hold first: otherwise the empty status at the end could mean that no message was ever
    // set.
    ASSERT_EQ(Status(), Format(_MVNMoved, {1.0}));
    auto *pager = Control<QTabWidget>("PageControl1");
    // Picks a page other than the current one, as setting the same index again would change
    // nothing.
    pager->setCurrentIndex(pager->currentIndex() == 0 ? 1 : 0);
    EXPECT_EQ(Status(), QString());
}

// A file that cannot be read is not joined and gets no number: the first
// separator written is 1, as the box's count of joined files says.
TEST_F(DiskkitPages, AnUnreadableFileTakesNoNumberInTheJoin)
{
    // Root reads a file whatever its mode, so the lock below would have no effect; the helper
    // takes over and this run stops here.
    if (::geteuid() == 0) {
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    const QString locked = work.write(QStringLiteral("in/1.txt"), "one");
    work.write(QStringLiteral("in/2.txt"), "two");
    // Mode 0 takes the right to read from the owner as well. Should the change fail, the rest
    // would prove nothing, so the test stops.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    QDir().mkpath(work.file(QStringLiteral("out")));
    Folder("ElFolderNameEditJoinerSource", work.file(QStringLiteral("in")));
    Folder("ElFolderNameEditJoinerDestination", work.file(QStringLiteral("out")));
    Control<QLineEdit>("AdvEditJoinerEOT")->setText(QStringLiteral("<end #>"));
    Click("ButtonJoin");
    // Only the beginning is compared, which leaves room for more text after the count.
    EXPECT_TRUE(LastError().startsWith(Format(_MVNmanyJoined, {1.0}))) << LastError().toStdString();
    // 2.txt is the second file of the folder yet gets number 1, and the locked file leaves neither
    // a separator nor a blank line.
    EXPECT_EQ(ScratchDir::read(work.file(QStringLiteral("out/0.txt"))), "\xEF\xBB\xBF<end 1>\r\ntwo\r\n");
}

/*
 * Drives the Diskkit main window through its named controls and checks what the user would see and
 * what is left on disk. Most tests follow one path: write files into the scratch folder, fill the
 * edits, click a button, then read the status bar, the ticks, the recorded notices and the folder
 * itself. The fixture supplies the window, the scratch folder and the recorder of message boxes,
 * while the local helpers set file times, hash folder contents and split memo text. Hooks and
 * settings that live outside the window, such as the yield routine and the URL opener, are put
 * back by the tests that change them.
 */
#include "programs/diskkit/diskkitU.h"

#include "diskkit_form_fixture.h"

#include "core/help_topics.h"
#include "core/mvelin_minimal.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/run_context.h"
#include "outside/sysutils_format.h"
#include "shell/form_controls.h"
#include "outside/tokvault.h"
#include "shell/small_program_ini.h"
#include "shell/tool_data_module.h"
#include "testsupport.h"
#include "window_width.h"
#include "unprivileged_run.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QShortcut>
#include <QTreeWidget>
#include <QUrl>

#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <utime.h>

using testsupport::ScratchDir;

namespace {

// Sets access and modification time alike, in whole seconds. Writing a file gives it a new time,
// so a test that needs equal times must call this after its last write. The ASSERT inside leaves
// only this helper when it fails, not the calling test.
void SetTime(const QString &path, time_t seconds)
{
    utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// The contents of every file of a folder as sorted hashes: what a run may
// never change, whatever it renames.
QStringList ContentHashes(const QString &folder)
{
    // Names are left out of the result, so a rename alone cannot change it. A file overwritten by
    // another would show as a shorter list or a lost hash.
    QStringList hashes;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        hashes.append(QString::fromLatin1(
            QCryptographicHash::hash(ScratchDir::read(folder + QLatin1Char('/') + name), QCryptographicHash::Sha256)
                .toHex()));
    // Renaming changes the order in which files are listed; sorting the hashes removes that effect
    // before two lists are compared.
    hashes.sort();
    return hashes;
}

// An empty memo gives one empty string, not an empty list, because split always returns at least
// one part.
QStringList MemoLines(QPlainTextEdit *memo) { return memo->toPlainText().split(u'\n'); }


}  // namespace

// Pins the page order, object names and captions together with the state before any work is done.
// Several lookups drop their result: there the lookup by type and name is itself the check.
TEST_F(Diskkit, NinePagesAndTheNamedControls)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Morvelin Diskkit"));
    auto *pager = Control<QTabWidget>("PageControl1");
    ASSERT_EQ(pager->count(), 9);
    // Each pair is object name and caption, listed in tab order; the index in this table is the
    // index in the pager.
    const char *pages[][2] = {{"TabSheetCompare2Files", "Compare 2 Files"}, {"TabSheetChunker", "File Chunker"},
                              {"TabSheetFindDuplicates", "Duplicates"},     {"TabSheetRename", "Rename"},
                              {"TabSheetSplitter", "Zerorudi"},             {"TabSheetJoiner", "Joiner"},
                              {"AdvOfficePageDates", "Dates"},              {"AdvOfficePageMoveToSubFolders", "Move"},
                              {"TabSheetHoles", "Find Holes"}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pager->widget(i)->objectName(), QString::fromLatin1(pages[i][0]));
        EXPECT_EQ(pager->tabText(i), QString::fromLatin1(pages[i][1]));
    }
    for (const char *name : {"ElFileNameEditCompare1", "ElFileNameEditCompare2", "ElFileNameEditChunkFile",
                             "ElFileNameEditFirstChunk"})
        Control<TFileNameEdit>(name);
    for (const char *name : {"ElFolderNameEditChunkFolder", "ElFolderNameEditRestoreTo", "ElFolderNameEditRename"})
        Control<TFolderNameEdit>(name);
    for (const char *name : {"ButtonCompare", "ButtonDeleteFile1", "ButtonDeleteFile2", "ButtonCopyBigFile",
                             "ButtonRestoreBigFile", "ButtonFindRenames", "ButtonRename"})
        Control<QPushButton>(name);
    // The order of these items fixes the meaning of the positions in Ticks() in the compare tests:
    // 0 size, 1 contents, 2 attributes, 3 time and date.
    EXPECT_EQ(Control<TCheckGroup>("ElCheckGroupCompareResults")->Items(),
              (QStringList{QStringLiteral("same size"), QStringLiteral("same contents"),
                           QStringLiteral("same file attributes"), QStringLiteral("same time && date")}));
    Control<QLabel>("LabelMatchPercent");
    Control<QPlainTextEdit>("MemoRename");
    auto *chunk = Control<QSpinBox>("ElSpinEditChunkSize");
    // The edit counts thousands of bytes, so its least value of 100 means chunks of 100000 bytes.
    // The chunker tests use that minimum to get several chunks from small files.
    EXPECT_EQ(chunk->minimum(), 100);
    EXPECT_EQ(chunk->maximum(), 10000000);
    EXPECT_EQ(chunk->singleStep(), 100);
    EXPECT_GE(Control<QSpinBox>("SpinEditRenameStartNumber")->minimum(), 0);
    // Deleting has to be earned by a comparison and renaming by a search, so all three buttons
    // start disabled.
    EXPECT_FALSE(Control<QPushButton>("ButtonDeleteFile1")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("ButtonDeleteFile2")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("ButtonRename")->isEnabled());
}

TEST_F(Diskkit, ALongFolderNameOfTheSplitterKeepsTheWindowItsWidth)
{
    const QString folder = testsupport::LongFolderPath(work.file(QStringLiteral("in")));
    // The scratch writer takes names relative to its folder, so the scratch path and the slash
    // after it are cut off, hence the plus one.
    work.write(folder.mid(work.path().size() + 1) + QStringLiteral("/a.txt"), "one<end>two");
    Control<TFolderNameEdit>("ElFolderNameEditSplitterSource")->SetText(folder);
    Control<TFolderNameEdit>("ElFolderNameEditSplitterDest")->SetText(work.file(QStringLiteral("split")));
    Control<QLineEdit>("AdvEditSplitterEOT")->setText(QStringLiteral("<end>"));
    // The split runs inside the callback so that the width is compared across the very moment the
    // label receives the long path.
    testsupport::ExpectWidthKeptWhile(*form, [&] { Click("ButtonSplitterOK"); });
    auto *label = Control<TElidedLabel>("LabelSplitterFolder");
    // Two properties of the label are checked: text() still holds the whole path, while
    // shownText() carries the ellipsis that lets it fit.
    EXPECT_TRUE(label->text().endsWith(folder)) << label->text().toStdString();
    EXPECT_TRUE(label->shownText().contains(u'\u2026')) << label->shownText().toStdString();
}

TEST_F(Diskkit, PagesKeepTheirValuesThroughARestart)
{
    // A first start shows the designed defaults.
    EXPECT_EQ(Control<QSpinBox>("ElSpinEditChunkSize")->value(), 1000);
    EXPECT_EQ(Control<QLineEdit>("EditRenameFileMask")->text(), QStringLiteral("*.TXT"));
    EXPECT_EQ(Control<QSpinBox>("SpinEditRenameStartNumber")->value(), 0);

    Control<QSpinBox>("ElSpinEditChunkSize")->setValue(2500);
    Control<QLineEdit>("EditRenameFileMask")->setText(QStringLiteral("*.xml"));
    Control<QLineEdit>("EditRenameNewNameMask")->setText(QStringLiteral("SUN###"));
    Control<QSpinBox>("SpinEditRenameStartNumber")->setValue(7);
    Control<QCheckBox>("CheckBoxCompress")->setChecked(true);
    Control<TFolderNameEdit>("ElFolderNameEditRename")->SetText(work.path());
    // Widgets belong to the form, so after this each control is looked up again; a pointer kept
    // from before the restart must not be used.
    Restart();
    const QString ini = documents + QStringLiteral("/mvelin6/diskkit.ini");
    ASSERT_TRUE(QFile::exists(ini));
    // The settings file begins with the UTF-16 little-endian byte order mark, FF FE, followed by
    // the letter A as a two-byte unit.
    EXPECT_EQ(ScratchDir::read(ini).left(4), testsupport::hexBytes("FF FE 41 00"));
    EXPECT_EQ(Control<QSpinBox>("ElSpinEditChunkSize")->value(), 2500);
    EXPECT_EQ(Control<QLineEdit>("EditRenameFileMask")->text(), QStringLiteral("*.xml"));
    EXPECT_EQ(Control<QLineEdit>("EditRenameNewNameMask")->text(), QStringLiteral("SUN###"));
    EXPECT_EQ(Control<QSpinBox>("SpinEditRenameStartNumber")->value(), 7);
    EXPECT_TRUE(Control<QCheckBox>("CheckBoxCompress")->isChecked());
    EXPECT_EQ(Control<TFolderNameEdit>("ElFolderNameEditRename")->Text(), work.path());

    // A damaged file never stops the start.
    form.reset();
    QFile damaged(ini);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The length is passed because the data holds zero bytes, at which a plain C string would end.
    // Eleven is also an odd count, so the bytes cannot divide into whole 16-bit units.
    damaged.write(QByteArray("\xFF\xFE[\0E\0l\0\x00\xD8\xFF", 11));
    damaged.close();
    form = std::make_unique<TForm1>();
    // With unusable settings the designed default of 1000 comes back, not the 2500 saved earlier.
    EXPECT_EQ(Control<QSpinBox>("ElSpinEditChunkSize")->value(), 1000);

    // Nor does a system without a documents folder.
    form.reset();
    documents.clear();
    EXPECT_NO_THROW(form = std::make_unique<TForm1>());
    // Closing is checked as well as starting, since the window then has no documents folder to
    // save into.
    EXPECT_NO_THROW(form.reset());
}

// Walks one window through a series of comparisons, each building on the files left by the one
// before. The rule under test is that the delete buttons are enabled only when all four ticks hold
// and the two names stand for two different files.
TEST_F(Diskkit, CompareTicksTheFindingsAndGuardsTheOnlyCopy)
{
    const QString a = work.write(QStringLiteral("a.txt"), "same contents here");
    const QString b = work.write(QStringLiteral("b.txt"), "same contents here");
    // The files are written one after the other and could get different times, so both are set to
    // the same second to earn the fourth tick.
    SetTime(a, 1500000000);
    SetTime(b, 1500000000);
    Control<TFileNameEdit>("ElFileNameEditCompare1")->SetText(a);
    Control<TFileNameEdit>("ElFileNameEditCompare2")->SetText(b);
    Click("ButtonCompare");
    EXPECT_EQ(Ticks(), (QList<bool>{true, true, true, true}));
    EXPECT_EQ(Status(), QString(_MVPerfectDuplicates));
    EXPECT_EQ(Control<QLabel>("LabelMatchPercent")->text(), Format(_MVFirstXPercentMatch, {100.0}));
    EXPECT_TRUE(Control<QPushButton>("ButtonDeleteFile1")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("ButtonDeleteFile2")->isEnabled());

    // Another time: three ticks, nothing to delete, and the one verdict is
    // that the contents are the same.
    SetTime(b, 1500000100);
    Click("ButtonCompare");
    EXPECT_EQ(Ticks(), (QList<bool>{true, true, true, false}));
    EXPECT_EQ(Status(), QStringLiteral("a.txt and b.txt have the same contents; they differ in time and date"));
    EXPECT_FALSE(Status().contains(QStringLiteral(" differ\b")));
    EXPECT_FALSE(Control<QPushButton>("ButtonDeleteFile1")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("ButtonDeleteFile2")->isEnabled());

    // Line ends only: the match ignores them, the contents still differ.
    work.write(QStringLiteral("b.txt"), "same\r\ncontents");
    work.write(QStringLiteral("a.txt"), "same\ncontents");
    Click("ButtonCompare");
    EXPECT_EQ(Ticks()[1], false);
    EXPECT_EQ(Control<QLabel>("LabelMatchPercent")->text(),
              Format(_MVFirstXPercentMatch, {100.0}) + QLatin1Char('\n') + QString(_MVCRLFSWereIgnored));

    // One file under two names: all four hold, yet neither may be deleted.
    SetTime(a, 1500000000);
    // The extra "/./" makes the two names differ as text though they reach the same file.
    // Comparing the strings would not notice this, and a delete would then remove the only copy.
    Control<TFileNameEdit>("ElFileNameEditCompare2")->SetText(work.path() + QStringLiteral("/./a.txt"));
    Click("ButtonCompare");
    EXPECT_EQ(Ticks(), (QList<bool>{true, true, true, true}));
    EXPECT_TRUE(Status().contains(QLatin1String("one and the same file"))) << Status().toStdString();
    EXPECT_FALSE(Control<QPushButton>("ButtonDeleteFile1")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("ButtonDeleteFile2")->isEnabled());

    // A perfect duplicate deleted after the question.
    work.write(QStringLiteral("b.txt"), "same\ncontents");
    // Writing b.txt gave it a new time, so both files are set to the same second again; otherwise
    // the fourth tick fails and the delete button stays off.
    SetTime(a, 1500000000);
    SetTime(b, 1500000000);
    Control<TFileNameEdit>("ElFileNameEditCompare2")->SetText(b);
    Click("ButtonCompare");
    ASSERT_TRUE(Control<QPushButton>("ButtonDeleteFile2")->isEnabled());
    Click("ButtonDeleteFile2");
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_TRUE(QFile::exists(a));
    // The last notice being a confirmation shows that the user was asked, and that no error box
    // followed the deletion.
    EXPECT_EQ(recorder.notices.last().kind, TNoticeKind::Confirmation);

    // Choosing the first file through its dialog gives an empty second edit
    // its folder, where the second dialog then starts; finishing a typed
    // first name fills nothing.
    Control<TFileNameEdit>("ElFileNameEditCompare2")->SetText(QString());
    // Only the signal of a finished edit is sent here, as when a name is typed; the second edit
    // has to stay empty.
    emit Control<TFileNameEdit>("ElFileNameEditCompare1")->LineEdit()->editingFinished();
    EXPECT_EQ(Control<TFileNameEdit>("ElFileNameEditCompare2")->Text(), QString());
    // Calls the handler directly, so no file dialog opens. It takes the folder of the first file
    // and puts it, with a closing slash, into the second edit.
    form->ElFileNameEditCompareDialogExecute();
    EXPECT_EQ(Control<TFileNameEdit>("ElFileNameEditCompare2")->Text(), work.path() + QLatin1Char('/'));

    // A missing file or a folder: a message, nothing ticked.
    const int before = int(recorder.notices.size());
    Control<TFileNameEdit>("ElFileNameEditCompare2")->SetText(work.path());
    Click("ButtonCompare");
    EXPECT_EQ(Ticks(), (QList<bool>{false, false, false, false}));
    EXPECT_EQ(recorder.notices.size(), before + 1);
    EXPECT_TRUE(QFile::exists(a));
}

TEST_F(Diskkit, ANotFoundLeavesNoEarlierVerdictStanding)
{
    const QString a = work.write(QStringLiteral("a.txt"), "same");
    const QString b = work.write(QStringLiteral("b.txt"), "same");
    SetTime(a, 1500000000);
    SetTime(b, 1500000000);
    // The second file is once a name that does not exist and once an empty edit; both must clear
    // the old result.
    for (const QString &missing : {work.file(QStringLiteral("gone.txt")), QString()}) {
        SCOPED_TRACE(missing.toStdString());
        Control<TFileNameEdit>("ElFileNameEditCompare1")->SetText(a);
        Control<TFileNameEdit>("ElFileNameEditCompare2")->SetText(b);
        // Each round first produces a full verdict, so that the next comparison has something to
        // wipe out. Without it the empty status and ticks would prove nothing.
        Click("ButtonCompare");
        ASSERT_EQ(Status(), QString(_MVPerfectDuplicates));
        Control<TFileNameEdit>("ElFileNameEditCompare2")->SetText(missing);
        Click("ButtonCompare");
        EXPECT_EQ(recorder.notices.last().kind, TNoticeKind::Error);
        EXPECT_EQ(Status(), QString());
        EXPECT_EQ(Ticks(), (QList<bool>{false, false, false, false}));
    }
}

// A file that cannot be read is named with the reason, not "not found".
TEST_F(Diskkit, AnUnreadableFileIsNamedWithTheReason)
{
    // Root may read a file whatever its permission bits say, so the refusal cannot be provoked in
    // this process. The helper takes over that case, and the return keeps the rest from running as
    // root.
    if (::geteuid() == 0) {
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    const QString locked = work.write(QStringLiteral("locked.txt"), "secret");
    const QString ok = work.write(QStringLiteral("ok.txt"), "open");
    // Mode 0 takes the read right away even from the owner. The file still exists, which is what
    // separates this message from "not found".
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    Control<TFileNameEdit>("ElFileNameEditCompare1")->SetText(locked);
    Control<TFileNameEdit>("ElFileNameEditCompare2")->SetText(ok);
    Click("ButtonCompare");
    EXPECT_EQ(LastError(), locked + QStringLiteral(" cannot be read: Permission denied"));
    EXPECT_EQ(Ticks(), (QList<bool>{false, false, false, false}));
}

// Sends one file through copy and restore for each of four modes and compares the permission bits
// at both stages. The 0444 round also shows that a read-only mode does not stop the chunks or the
// restored file from being written.
TEST_F(Diskkit, ChunksAndTheRestoredFileKeepTheSourcesPermissions)
{
    QDir().mkpath(work.file(QStringLiteral("back")));
    // One byte over 250000 with chunks of 100000 gives parts of 100000, 100000 and 50001 bytes, so
    // three chunks.
    const QByteArray content(250 * 1000 + 1, 'c');
    for (const mode_t mode : {mode_t(0644), mode_t(0600), mode_t(0640), mode_t(0444)}) {
        SCOPED_TRACE(QString::number(mode, 8).toStdString());
        // Each mode gets its own chunk folder and file name, with the mode in octal, so files of
        // an earlier round cannot disturb the count of four.
        const QString chunks = work.file(QStringLiteral("chunks") + QString::number(mode, 8));
        QDir().mkpath(chunks);
        const QString big = work.write(QStringLiteral("big") + QString::number(mode, 8) + QStringLiteral(".dat"), content);
        ASSERT_EQ(::chmod(QFile::encodeName(big).constData(), mode), 0);
        Control<QSpinBox>("ElSpinEditChunkSize")->setValue(100);
        Control<TFileNameEdit>("ElFileNameEditChunkFile")->SetText(big);
        Control<TFolderNameEdit>("ElFolderNameEditChunkFolder")->SetText(chunks);
        Control<QCheckBox>("CheckBoxCompress")->setChecked(false);
        Click("ButtonCopyBigFile");
        const QStringList made = QDir(chunks).entryList(QDir::Files);
        ASSERT_EQ(made.size(), 4) << made.join(u' ').toStdString();  // three chunks and the manifest
        for (const QString &name : made) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(chunks + u'/' + name).constData(), &st), 0);
            // The mask drops the file type bits of st_mode and keeps the permission, set-id and
            // sticky bits.
            EXPECT_EQ(st.st_mode & 07777, mode) << name.toStdString();
        }
        Control<TFolderNameEdit>("ElFolderNameEditRestoreTo")->SetText(work.file(QStringLiteral("back")));
        Control<QCheckBox>("CheckBoxDeleteChunks")->setChecked(true);
        Click("ButtonRestoreBigFile");
        const QString restored = work.file(QStringLiteral("back/") + QFileInfo(big).fileName());
        EXPECT_EQ(ScratchDir::read(restored), content);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(restored).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

// Covers a user who types a full path behind the folder already filled in. The joined text
// contains a double slash, and the path meant is the part from its second slash on, unless the
// whole text already names a file.
TEST_F(Diskkit, APathTypedAfterTheFilledInFolderIsThePathTyped)
{
    const QString a = work.write(QStringLiteral("first/a.txt"), "one");
    const QString b = work.write(QStringLiteral("elsewhere/b.txt"), "two");
    Control<TFileNameEdit>("ElFileNameEditCompare1")->SetText(a);
    Control<TFileNameEdit>("ElFileNameEditCompare2")->SetText(QString());
    form->ElFileNameEditCompareDialogExecute();
    const QString filled = Control<TFileNameEdit>("ElFileNameEditCompare2")->Text();
    ASSERT_EQ(filled, work.file(QStringLiteral("first")) + QLatin1Char('/'));
    // The user types a whole path of their own after the folder.
    Control<TFileNameEdit>("ElFileNameEditCompare2")->LineEdit()->setText(filled + b);
    Click("ButtonCompare");
    // The edit itself is corrected too, so the user sees the path that was really compared.
    EXPECT_EQ(Control<TFileNameEdit>("ElFileNameEditCompare2")->Text(), b);
    EXPECT_TRUE(recorder.notices.isEmpty()) << LastError().toStdString();
    EXPECT_EQ(Ticks()[1], false);
    EXPECT_EQ(Status(), Format(_MVS1S2Differ, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

    struct Case {
        QString typed;
        QString meant;
    };
    // A path with no double slash stays as it is. In the second case mid(1) drops the leading
    // slash of b, leaving exactly two at the join, and b comes back. The third has a double slash
    // but names an existing file, so it is kept. The last names nothing this test creates, and is
    // still cut to "/thing.txt".
    const Case cases[] = {
        {b, b},
        {work.file(QStringLiteral("first")) + QStringLiteral("//") + b.mid(1), b},
        {work.file(QStringLiteral("elsewhere//b.txt")), work.file(QStringLiteral("elsewhere//b.txt"))},  // is the file
        {QStringLiteral("/no/such//thing.txt"), QStringLiteral("/thing.txt")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TypedOverAFolder(c.typed), c.meant) << c.typed.toStdString();
}

TEST_F(Diskkit, TheExpandAndCollapseBarIsOneLineHigh)
{
    // The heights are only meaningful once the window is shown, this page is the current one and
    // the pending layout events have been handled, so all three steps come before measuring.
    form->show();
    auto *tabs = Control<QTabWidget>("PageControl1");
    tabs->setCurrentWidget(Control<QWidget>("TabSheetFindDuplicates"));
    QCoreApplication::processEvents();
    auto *bar = Control<QHeaderView>("HeaderControl1");
    // The bar must be taller than its text but by no more than 12 pixels, which rules out both
    // clipped text and a bar stretched by the layout.
    EXPECT_LE(bar->height(), bar->fontMetrics().height() + 12);
    EXPECT_GT(bar->height(), bar->fontMetrics().height());
    // The results get the room: at least ten rows at the window's size.
    auto *tree = Control<QTreeWidget>("TreeView1");
    // The viewport is measured rather than the tree, so that borders and scroll bars do not count
    // as room for rows.
    EXPECT_GE(tree->viewport()->height(), 10 * tree->fontMetrics().height());
}

TEST_F(Diskkit, F1OpensTheProgramsHelpTopic)
{
    auto *help = form->findChild<QShortcut *>(QStringLiteral("HelpKeyF1"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->key(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(help->context(), Qt::WindowShortcut);
    // Static so that the lambda below can reach it without a capture. A static list outlives the
    // test, so it is cleared in case the test is repeated in the same process.
    static QList<QUrl> opened;
    opened.clear();
    // Replaces the opening of a URL with a recorder that reports success, so no browser is
    // started.
    OpenUrlProc = [](const QUrl &url) {
        opened << url;
        return true;
    };
    SetTokvaultValue(-1, QStringLiteral("MVHelpAccessMode"), 1);
    {
        // The data module lives only while the shortcut fires; the signal is emitted directly, so
        // the test needs neither keyboard focus nor a visible window.
        TDataModuleMorvelin module;
        emit help->activated();
    }
    EXPECT_EQ(opened, QList<QUrl>{QUrl(BuildHelpPageURL(kDiskkitHelpContext))});
    // The hook and the stored value are shared beyond this window; left in place, they would
    // affect the tests that run afterwards.
    OpenUrlProc = nullptr;
    SetAllDefaults();
}

TEST_F(Diskkit, ChunkAndRestoreThroughThePage)
{
    QDir().mkpath(work.file(QStringLiteral("chunks")));
    QDir().mkpath(work.file(QStringLiteral("back")));
    // With the default chunk size of 1000, that is 1000000 bytes, these 2500005 bytes give two
    // full chunks and one of 500005.
    QByteArray content(2500 * 1000 + 5, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7919) >> 3);
    const QString big = work.write(QStringLiteral("big.dat"), content);
    Control<TFileNameEdit>("ElFileNameEditChunkFile")->SetText(big);
    // The folder is entered with a closing slash, yet the status is expected to name it without
    // one.
    Control<TFolderNameEdit>("ElFolderNameEditChunkFolder")->SetText(work.file(QStringLiteral("chunks/")));
    Control<QCheckBox>("CheckBoxCompress")->setChecked(true);
    Click("ButtonCopyBigFile");
    EXPECT_EQ(Status(), Format(_MVDChunksCreatedInS, {3.0, work.file(QStringLiteral("chunks"))}));
    // Copying fills in the first chunk's name, which the restore below relies on. Three chunks
    // give a three-digit number, and compression adds ".gz".
    EXPECT_EQ(Control<TFileNameEdit>("ElFileNameEditFirstChunk")->Text(),
              work.file(QStringLiteral("chunks/big.dat.001.gz")));

    Control<TFolderNameEdit>("ElFolderNameEditRestoreTo")->SetText(work.file(QStringLiteral("back")));
    Control<QCheckBox>("CheckBoxDeleteChunks")->setChecked(true);
    Control<QSpinBox>("ElSpinEditChunkSize")->setValue(100);  // restoring ignores it
    Click("ButtonRestoreBigFile");
    EXPECT_EQ(Status(), Format(_MVChunksRestoredAs, {work.file(QStringLiteral("back/big.dat"))}));
    EXPECT_EQ(ScratchDir::read(work.file(QStringLiteral("back/big.dat"))), content);
    // An empty folder means the manifest has gone as well as the three chunks.
    EXPECT_TRUE(QDir(work.file(QStringLiteral("chunks"))).isEmpty()) << "deleted after a verified restore";

    // Restoring again: the chunks are gone, one box names the problem.
    Click("ButtonRestoreBigFile");
    EXPECT_EQ(recorder.notices.last().kind, TNoticeKind::Error);
    // Only the start of the text is compared, because the box may go on after naming the first
    // chunk.
    EXPECT_TRUE(LastError().startsWith(Format(_MVXNotFound, {work.file(QStringLiteral("chunks/big.dat.001.gz"))})));
}

namespace {

// The yield routine of a run, made to run at every call, so that a test
// sees the window in the middle of the work.
std::function<void()> duringChunking;
qint64 chunkingClock = 0;
// Each reading is 1000 further on, so the throttle finds time gone by at each yield, however fast
// the work really runs.
qint64 ChunkingClock() { return chunkingClock += 1000; }
// A plain function to install as the yield routine; it passes the call on to the lambda, which can
// capture a test's own variables.
void RunDuringChunking()
{
    if (duringChunking)
        duringChunking();
}

}  // namespace

// While the chunker works its two buttons are off, the status bar shows the
// chunk and the per cent done, and a second start does nothing.
TEST_F(Diskkit, TheChunkerShowsItsProgressAndCannotStartTwice)
{
    QDir().mkpath(work.file(QStringLiteral("chunks")));
    QDir().mkpath(work.file(QStringLiteral("back")));
    const QString big = work.write(QStringLiteral("big.dat"), QByteArray(250 * 1000 + 1, 'b'));
    Control<QSpinBox>("ElSpinEditChunkSize")->setValue(100);
    Control<TFileNameEdit>("ElFileNameEditChunkFile")->SetText(big);
    Control<TFolderNameEdit>("ElFolderNameEditChunkFolder")->SetText(work.file(QStringLiteral("chunks")));
    Control<TFolderNameEdit>("ElFolderNameEditRestoreTo")->SetText(work.file(QStringLiteral("back")));
    QStringList statuses;
    int buttonsOn = 0;
    // Runs in the middle of the work. It notes the status text, counts the enabled buttons and
    // then tries to start both jobs again.
    duringChunking = [&] {
        statuses << Status();
        buttonsOn += int(Control<QPushButton>("ButtonCopyBigFile")->isEnabled()) +
                     int(Control<QPushButton>("ButtonRestoreBigFile")->isEnabled());
        // The handlers are called directly, past the disabled buttons, so the window's own guard
        // against a second start has to hold.
        form->ButtonCopyBigFileClick();
        form->ButtonRestoreBigFileClick();
    };
    const TYieldProcessProc saved = AYieldProcessProc;
    AYieldProcessProc = RunDuringChunking;
    SetYieldClock(ChunkingClock);
    // The throttle is reset after the clock is exchanged, so that no time taken from the former
    // clock takes part in the next decision.
    ResetYieldThrottle();
    Click("ButtonCopyBigFile");
    // Copied before the list is cleared, because the same lambda collects the texts of the
    // restore.
    const QStringList whileCopying = statuses;
    statuses.clear();
    Click("ButtonRestoreBigFile");
    // The lambda refers to local variables of this test, so it must be gone before they are. The
    // former routine and clock are put back with it.
    duringChunking = nullptr;
    AYieldProcessProc = saved;
    SetYieldClock(nullptr);
    ResetYieldThrottle();

    EXPECT_EQ(buttonsOn, 0);
    EXPECT_TRUE(recorder.notices.isEmpty()) << LastError().toStdString();
    ASSERT_FALSE(whileCopying.isEmpty());
    // The first chunk covers 100000 of 250001 bytes, or 39.99 per cent; the figure is cut off to
    // 39, not rounded to 40.
    EXPECT_EQ(whileCopying.first(), QStringLiteral("Writing chunk 1 of 3 (39%)"));
    EXPECT_TRUE(whileCopying.contains(QStringLiteral("Writing chunk 3 of 3 (100%)")));
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.first(), QStringLiteral("Restoring from chunk 1 of 3 (39%)"));
    // Three chunks and the manifest. A second run started from within the first could have added
    // files or spoilt these.
    EXPECT_EQ(QDir(work.file(QStringLiteral("chunks"))).entryList(QDir::Files).size(), 4) << "one run only";
    EXPECT_EQ(ScratchDir::read(work.file(QStringLiteral("back/big.dat"))).size(), 250 * 1000 + 1);
    EXPECT_TRUE(Control<QPushButton>("ButtonCopyBigFile")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("ButtonRestoreBigFile")->isEnabled());
}

// A manifest declaring two thousand million chunks beside one chunk: one
// box names the missing second chunk, and the program goes on.
TEST_F(Diskkit, ARestoreOfAnImpossibleCountIsReported)
{
    QDir().mkpath(work.file(QStringLiteral("back")));
    const QString first = work.write(QStringLiteral("chunks/big.dat.0000000001"), QByteArray(100, 'c'));
    // The figures agree with each other: 2147483647 chunks of 100 bytes make 214748364700 bytes,
    // and the one chunk present has its 100 bytes. Only looking for the second chunk reveals the
    // problem, so the restore must not reserve room from the declared count.
    work.write(QStringLiteral("chunks/big.dat.chunks"),
               "Diskkit chunks 1\nname=big.dat\nsize=214748364700\nchunks=2147483647\nchunksize=100\n"
               "compressed=0\ncrc32=00000000\nmodified=0\n");
    Control<TFileNameEdit>("ElFileNameEditFirstChunk")->SetText(first);
    Control<TFolderNameEdit>("ElFolderNameEditRestoreTo")->SetText(work.file(QStringLiteral("back")));
    Click("ButtonRestoreBigFile");
    ASSERT_EQ(recorder.notices.size(), 1);
    // The number in the name is ten digits wide, as many as the declared count has, hence
    // "0000000002".
    EXPECT_EQ(LastError(), Format(_MVProblemRestoring, {work.file(QStringLiteral("back/big.dat"))}) + u'\r' +
                               work.file(QStringLiteral("chunks/big.dat.0000000002")) + QStringLiteral(" not found"));
    // The target folder stays empty, so a failed restore leaves no partial file behind.
    EXPECT_TRUE(QDir(work.file(QStringLiteral("back"))).isEmpty());
}

TEST_F(Diskkit, ChunkerRefusesWhatItCannotDoInOneBox)
{
    Control<QSpinBox>("ElSpinEditChunkSize")->setValue(100);
    // Exactly 100 times 1000 bytes, the same as the chunk size. One chunk would hold all of it, so
    // the file has to be larger than this to be accepted.
    const QString exact = work.write(QStringLiteral("exact.dat"), QByteArray(100 * 1000, 'x'));
    struct Case {
        QString file;
        QString folder;
        QString message;
    };
    const QString quotedMissing = QLatin1Char('"') + work.file(QStringLiteral("nowhere")) + QLatin1Char('"');
    // Problems with the file and with the folder are gathered into one box, the file's first,
    // parted by a carriage return. The folder is checked even when the file has already failed,
    // and an existing file given as the folder is refused like a folder that does not exist.
    const Case cases[] = {
        {exact, work.path(), _MVFileIsntBiggerThanChunkSize},
        {QString(), work.path(), _MVNoFileSpecified},
        {work.file(QStringLiteral("gone.dat")), work.path(), Format(_MVXNotFound, {work.file(QStringLiteral("gone.dat"))})},
        {QString(), work.file(QStringLiteral("nowhere")),
         QString(_MVNoFileSpecified) + u'\r' + Format(_MVSIsntAFolder, {quotedMissing})},
        {exact, exact, QString(_MVFileIsntBiggerThanChunkSize) + u'\r'
                           + Format(_MVSIsntAFolder, {QLatin1Char('"') + exact + QLatin1Char('"')})},
    };
    for (const Case &c : cases) {
        Control<TFileNameEdit>("ElFileNameEditChunkFile")->SetText(c.file);
        Control<TFolderNameEdit>("ElFolderNameEditChunkFolder")->SetText(c.folder);
        const int before = int(recorder.notices.size());
        Click("ButtonCopyBigFile");
        ASSERT_EQ(recorder.notices.size(), before + 1) << c.message.toStdString();
        EXPECT_EQ(LastError(), c.message);
    }
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{QStringLiteral("exact.dat")}) << "nothing made";
}

// Follows a search and a numbered rename where one wanted name is already taken. Each file was
// written with its own name as content, so the hashes show that none was lost and a single read
// shows which file went where.
TEST_F(Diskkit, RenameByANumberedMaskNeverReplacesAFile)
{
    const QString folder = work.file(QStringLiteral("texts"));
    QDir().mkpath(folder);
    for (const char *name : {"a.txt", "b.txt", "c.TXT", "SUN008.txt", "notes.doc"})
        work.write(QStringLiteral("texts/") + QString::fromUtf8(name), QByteArray("content of ") + name);
    const QStringList hashes = ContentHashes(folder);

    Control<TFolderNameEdit>("ElFolderNameEditRename")->SetText(folder);
    Click("ButtonFindRenames");
    auto *memo = Control<QPlainTextEdit>("MemoRename");
    // The default mask "*.TXT" finds both ".txt" and ".TXT", so case is ignored. The order ignores
    // it too: by character code SUN008.txt would come before a.txt. The last line is the count,
    // and notes.doc is left out.
    EXPECT_EQ(MemoLines(memo), (QStringList{folder + QStringLiteral("/a.txt"), folder + QStringLiteral("/b.txt"),
                                            folder + QStringLiteral("/c.TXT"), folder + QStringLiteral("/SUN008.txt"),
                                            Format(_MVNmanyFiles, {4.0})}));
    ASSERT_TRUE(Control<QPushButton>("ButtonRename")->isEnabled());

    Control<QLineEdit>("EditRenameNewNameMask")->setText(QStringLiteral("SUN###"));
    Control<QSpinBox>("SpinEditRenameStartNumber")->setValue(7);
    Click("ButtonRename");
    // From 7 on, a.txt takes 007; b.txt finds 008 in use and takes 009; c.TXT goes on to 010.
    // SUN008.txt finds its own old name in use, then 009 and 010, and ends at 011.
    EXPECT_EQ(MemoLines(memo),
              (QStringList{Format(_MVSRenamedAsS, {folder + QStringLiteral("/a.txt"), QStringLiteral("SUN007.txt")}),
                           Format(_MVSRenamedAsS, {folder + QStringLiteral("/b.txt"), QStringLiteral("SUN009.txt")}),
                           // SUN009.TXT beside SUN009.txt would differ in case alone.
                           Format(_MVSRenamedAsS, {folder + QStringLiteral("/c.TXT"), QStringLiteral("SUN010.TXT")}),
                           Format(_MVSRenamedAsS, {folder + QStringLiteral("/SUN008.txt"), QStringLiteral("SUN011.txt")}),
                           QString(_MVFinished)}));
    EXPECT_EQ(ContentHashes(folder), hashes);
    EXPECT_EQ(ScratchDir::read(folder + QStringLiteral("/SUN009.txt")), QByteArray("content of b.txt"));
}

TEST_F(Diskkit, RenameMasksWithoutHashesAndExtensions)
{
    struct Case {
        const char *mask;
        int start;
        QStringList files;
        QStringList newNames;
    };
    // With no hash in the mask its text is ignored and the bare number is used. A file keeps its
    // own extension; the mask's ".dat" serves only the file that has none. Only the first run of
    // hashes counts, so "P#x#.dat" gives P9 and then P10, which outgrows its single hash. Names
    // with different extensions can share a number, as 7.txt and 7.xml do.
    const Case cases[] = {
        {"", 7, {QStringLiteral("a.txt"), QStringLiteral("b.xml")}, {QStringLiteral("7.txt"), QStringLiteral("7.xml")}},
        {"abc", 7, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}, {QStringLiteral("7.txt"), QStringLiteral("8.txt")}},
        {"N##.dat", 1, {QStringLiteral("bare"), QStringLiteral("x.txt")}, {QStringLiteral("N01.dat"), QStringLiteral("N01.txt")}},
        {"P#x#.dat", 9, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}, {QStringLiteral("P9.txt"), QStringLiteral("P10.txt")}},
    };
    for (const Case &c : cases) {
        // A fresh folder for each case, so names made by one case cannot block numbers in the
        // next.
        ScratchDir dir;
        for (const QString &name : c.files)
            dir.write(name, name.toUtf8());
        Control<TFolderNameEdit>("ElFolderNameEditRename")->SetText(dir.path());
        Control<QLineEdit>("EditRenameFileMask")->setText(QStringLiteral("*.*"));
        Control<QLineEdit>("EditRenameNewNameMask")->setText(QString::fromUtf8(c.mask));
        Control<QSpinBox>("SpinEditRenameStartNumber")->setValue(c.start);
        Click("ButtonFindRenames");
        Click("ButtonRename");
        QStringList expected = c.newNames;
        // The table lists names in the order of the files, but the folder is read sorted by name:
        // P10.txt comes before P9.txt.
        expected.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected) << c.mask;
    }
}

TEST_F(Diskkit, RenameRefusesBadMasksAndStopsAtTheBound)
{
    const QString folder = work.file(QStringLiteral("t"));
    QDir().mkpath(folder);
    for (const char *name : {"a.txt", "49999.txt", "50000.txt"})
        work.write(QStringLiteral("t/") + QString::fromUtf8(name), QByteArray("content of ") + name);
    const QStringList hashes = ContentHashes(folder);
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    Control<TFolderNameEdit>("ElFolderNameEditRename")->SetText(folder);
    // The mask picks a.txt alone; the two numbered files are there only to occupy the last
    // numbers.
    Control<QLineEdit>("EditRenameFileMask")->setText(QStringLiteral("a.txt"));
    Click("ButtonFindRenames");

    // A slash or backslash in the mask could lead the new name out of the folder, so each is
    // refused with one message and no file is touched.
    for (const char *bad : {"../SUN###", "sub/N#", "x\\#"}) {
        Control<QLineEdit>("EditRenameNewNameMask")->setText(QString::fromUtf8(bad));
        const int before = int(recorder.notices.size());
        Click("ButtonRename");
        EXPECT_EQ(recorder.notices.size(), before + 1) << bad;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), names) << bad;
    }
    EXPECT_EQ(RenameMaskProblem(QStringLiteral("..")), QString()) << "a counter always follows";
    EXPECT_FALSE(RenameMaskProblem(QStringLiteral("a/b")).isEmpty());

    // 49999 and 50000 are taken: the search stops at the bound and the file
    // keeps its name.
    Control<QLineEdit>("EditRenameNewNameMask")->setText(QString());
    Control<QSpinBox>("SpinEditRenameStartNumber")->setValue(49999);
    // No new search is made after the refusals: the files found earlier can still be renamed, and
    // the same holds for the attempt with the long name below.
    Click("ButtonRename");
    auto *memo = Control<QPlainTextEdit>("MemoRename");
    EXPECT_EQ(MemoLines(memo),
              (QStringList{Format(_MVSNotRenamed, {folder + QStringLiteral("/a.txt")}), QString(_MVFinished)}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), names);
    EXPECT_EQ(ContentHashes(folder), hashes);

    // A name too long for the file system: that file is not renamed.
    Control<QLineEdit>("EditRenameNewNameMask")->setText(QString(300, u'L') + QStringLiteral("#"));
    Control<QSpinBox>("SpinEditRenameStartNumber")->setValue(1);
    Click("ButtonRename");
    EXPECT_EQ(MemoLines(memo),
              (QStringList{Format(_MVSNotRenamed, {folder + QStringLiteral("/a.txt")}), QString(_MVFinished)}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), names);

    // No folder: the message, nothing found.
    Control<TFolderNameEdit>("ElFolderNameEditRename")->SetText(QString());
    Click("ButtonFindRenames");
    EXPECT_EQ(LastError(), QString(_MVChooseADriveAndFolder));
}

TEST_F(Diskkit, TheShellsCommandsAreAnsweredWithZeroAndNotActedOn)
{
    // The handle is the address for the messages below, so without one the test cannot go on.
    ASSERT_NE(global_own_HWnd, 0);
    // 1350 would end the program and 6122 stop everything: the window only
    // decodes them.
    for (const int command : {233, 1350, 6122}) {
        // The command sits in the low 16 bits and a 4 in the bits above: 1350 is sent as 262144 +
        // 1350 = 263494. The window has to separate the two and answer 0.
        EXPECT_EQ(SendMessage(global_own_HWnd, MessageFromCaller, (qintptr(4) << 16) | command, 0), 0) << command;
        EXPECT_EQ(ProcessRunContext().panic_mode.load(), 0) << command;
    }
    EXPECT_TRUE(form->isEnabled());
}

// The whole-folder pages on files whose names are not valid UTF-8: each
// acts on the file's real bytes and shows the name with those bytes spelt
// "\xNN". Every case checks the files on disk afterwards, by their bytes.
#include "diskkit_form_fixture.h"
#include "raw_named_files.h"

#include "core/mvelin_minimal.h"
#include "outside/generalruntime_const.h"
#include "outside/sysutils_format.h"
#include "programs/diskkit/byte_name_file_dialog.h"

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using testsupport::ScratchDir;

namespace {

// Takes a URL, does nothing with it and reports success, so a page that asks to open something
// carries on as if it had been opened.
bool IgnoreOpen(const QUrl &) { return true; }

// The memo's lines without the empty ones. A line break at the end of the text would otherwise
// leave an empty last element, and the tests compare last() and whole lists.
QStringList Lines(QPlainTextEdit *memo) { return memo->toPlainText().split(u'\n', Qt::SkipEmptyParts); }

// The scratch folder as text, for the lines the pages show.
QString Shown(const ScratchDir &dir, const char *name) { return dir.path() + u'/' + QString::fromUtf8(name); }

// Adds to the form fixture a short way to fill a folder edit and an opener that does nothing. The
// page tests below use it; the tests of the plain file functions need no form and are written with
// TEST.
class DiskkitByteNames : public Diskkit {
protected:
    void Folder(const char *edit, const QString &path) { Control<TFolderNameEdit>(edit)->SetText(path); }
    // Lives as long as the fixture object, which is one test, and is destroyed before the Diskkit
    // base it sits on.
    TScopedOpener opener_{IgnoreOpen};
};

}  // namespace

// Calls the file functions directly, without the form. Each case walks one file through rename,
// dating and deletion, then does the same for folders; every step starts from what the last one
// left on disk, so the order matters.
TEST(ByteNamedFiles, AreRenamedDatedAndDeletedByTheirOwnBytes)
{
    const struct {
        const char *what;
        QByteArray raw;
    } cases[] = {
        {"ascii", "plain.txt"},
        {"latin-1", "caf\xE9.txt"},
        {"no UTF-8 at all", "\xFF\xFE.bin"},
        {"beyond the first plane", "\xF0\x9F\x92\xA9.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        RawFiles files(dir);
        // RawFiles takes names as bytes, and write() returns the QString form that the file
        // functions accept. held() gives the same form without making the file, which the check on
        // "moved" confirms.
        const QString name = files.write(c.raw, "contents");
        const QString taken = files.write("taken-" + c.raw, "keep");
        const QString moved = files.held("moved-" + c.raw);
        EXPECT_TRUE(NamedFileExists(name));
        EXPECT_FALSE(NamedFileExists(moved));

        ASSERT_TRUE(RenameNamedFile(name, moved));
        EXPECT_EQ(files.read(c.raw), "<none>");
        EXPECT_EQ(files.read("moved-" + c.raw), "contents");
        // A taken name is never replaced.
        EXPECT_FALSE(RenameNamedFile(moved, taken));
        // Both files are read after the refused rename: neither the source nor the file holding
        // the name may be lost or changed.
        EXPECT_EQ(files.read("moved-" + c.raw), "contents");
        EXPECT_EQ(files.read("taken-" + c.raw), "keep");

        const QDateTime when(QDate(1999, 4, 12), QTime(10, 20, 30));
        ASSERT_TRUE(SetNamedFileModified(taken, when));
        // Compared in whole seconds since the epoch. The time was built as local time, and the
        // epoch value is free of the zone it was written in.
        EXPECT_EQ(files.modified("taken-" + c.raw), when.toSecsSinceEpoch());
        EXPECT_EQ(files.read("taken-" + c.raw), "keep");

        EXPECT_TRUE(RemoveNamedFile(moved));
        EXPECT_EQ(files.read("moved-" + c.raw), "<none>");
        // Removing a missing file is a failure, so true means that a file really went.
        EXPECT_FALSE(RemoveNamedFile(moved)) << "gone already";

        // A folder named by the bytes, made with one inside it.
        const QString outer = files.held("dir-" + c.raw);
        // Only the inner path is asked for, and the outer folder does not exist yet: the call has
        // to make the missing parent as well, with the parent's name kept as its raw bytes.
        ASSERT_TRUE(MakeNamedFolder(files.held("dir-" + c.raw + "/inner")));
        EXPECT_EQ(files.list("dir-" + c.raw), QByteArrayList{"inner"});
        // A folder that is there already counts as success, while a file of that name, or a file
        // where a parent should be, counts as failure.
        EXPECT_TRUE(MakeNamedFolder(outer)) << "there already";
        EXPECT_FALSE(RemoveNamedFile(outer)) << "a folder is no file";
        EXPECT_FALSE(MakeNamedFolder(taken)) << "a file is no folder";
        EXPECT_FALSE(MakeNamedFolder(taken + QStringLiteral("/below")));
        // The whole scratch folder is listed to show that the refused calls left nothing behind
        // and that just the outer folder and the taken file remain.
        EXPECT_EQ(files.list(), (QByteArrayList{"dir-" + c.raw, "taken-" + c.raw}));
    }
}

// Drives the rename page in its two steps, find and then rename, and checks three things
// separately: the memo's text, the names on disk as bytes, and which content ended up under which
// name.
TEST_F(DiskkitByteNames, RenameActsOnTheRealBytesAndShowsThemSpeltOut)
{
    const struct {
        const char *what;
        QList<QByteArray> folders;   // made first, in order
        QList<QByteArray> files;     // each holds its own name as contents
        const char *fileMask;
        bool subFolders;
        // The run of # becomes the counter, padded to the length of the run: "SUN###" from 1 gives
        // SUN001, "N#" from 0 gives N0. The extension is not part of the mask; it comes from the
        // old name.
        const char *newMask;
        int start;
        QList<QByteArray> after;     // every file's name afterwards, sorted ("folder/name" below)
        QStringList shown;           // the memo after the rename, names below the scratch folder
    } cases[] = {
        {"latin-1", {}, {"caf\xE9.txt"}, "*.txt", false, "SUN###", 1, {"SUN001.txt"},
         {"caf\\xE9.txt renamed as SUN001.txt"}},
        {"no UTF-8 at all", {}, {"\xFF\xFE.bin", "ok.bin"}, "*.bin", false, "N#", 0, {"N0.bin", "N1.bin"},
         {"ok.bin renamed as N0.bin", "\\xFF\\xFE.bin renamed as N1.bin"}},
        {"the extension kept as its bytes, a taken name passed over", {}, {"a.t\xE9t", "X0.t\xE9t"}, "a.*", false,
         "X#", 0, {"X0.t\xE9t", "X1.t\xE9t"}, {"a.t\\xE9t renamed as X1.t\\xE9t"}},
        {"in a sub-folder so named", {"sub\xE9"}, {"sub\xE9/old.txt", "top.txt"}, "*.txt", true, "R#", 5,
         {"R5.txt", "sub\xE9/R5.txt"}, {"top.txt renamed as R5.txt", "sub\\xE9/old.txt renamed as R5.txt"}},
    };
    // Files are taken in name order, where a byte that is not UTF-8 comes
    // after the letters; the counter moves on only past a name taken in the
    // file's own folder.
    auto *memo = Control<QPlainTextEdit>("MemoRename");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        RawFiles files(dir);
        for (const QByteArray &folder : c.folders)
            files.mkdir(folder);
        // With its own name as contents, a file can be recognised after it has been renamed.
        for (const QByteArray &name : c.files)
            files.write(name, name);
        Folder("ElFolderNameEditRename", dir.path());
        Control<QLineEdit>("EditRenameFileMask")->setText(QString::fromLatin1(c.fileMask));
        Control<QCheckBox>("CheckBoxRenameSubFolders")->setChecked(c.subFolders);
        Control<QLineEdit>("EditRenameNewNameMask")->setText(QString::fromLatin1(c.newMask));
        Control<QSpinBox>("SpinEditRenameStartNumber")->setValue(c.start);
        Click("ButtonFindRenames");
        const QStringList listed = Lines(memo);
        ASSERT_FALSE(listed.isEmpty());
        // The last line after a find is the count of files that match the mask, not of all files
        // present: "a.*" finds one of the two files in its case, which is also the number of
        // renames shown.
        EXPECT_EQ(listed.last(), Format(_MVNmanyFiles, {double(c.shown.size())}));
        // Decoding the raw bytes as UTF-8 would put U+FFFD in place of each bad one, and the
        // byte's value would be lost to the reader.
        for (const QString &line : listed)
            EXPECT_FALSE(line.contains(QChar::ReplacementCharacter)) << line.toStdString();
        Click("ButtonRename");

        QStringList expected;
        for (const QString &line : c.shown) {
            // Splits the short form of the table. " renamed as " is 12 characters long, so in
            // "ok.bin renamed as N0.bin" the split is at 6 and the new name starts at 18. The page
            // shows the old name with its full path and the new one bare.
            const qsizetype split = line.indexOf(QLatin1String(" renamed as "));
            expected << Format(_MVSRenamedAsS, {dir.path() + u'/' + line.left(split), line.mid(split + 12)});
        }
        // The whole memo is compared, so the lines from the find must have been replaced by those
        // of the rename.
        expected << QString(_MVFinished);
        EXPECT_EQ(Lines(memo), expected);
        // Flattens the scratch folder to "folder/name" entries, one level deep. Folders themselves
        // are left out, and both lists are sorted because the order of this walk is not what is
        // tested.
        QList<QByteArray> after;
        for (const QByteArray &entry : files.list())
            if (c.folders.contains(entry))
                for (const QByteArray &inner : files.list(entry))
                    after << entry + '/' + inner;
            else
                after << entry;
        std::sort(after.begin(), after.end());
        QList<QByteArray> wanted = c.after;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(after, wanted);
        // Contents travel with the files: each original name is found in
        // exactly one file afterwards.
        QList<QByteArray> contents;
        for (const QByteArray &name : after)
            contents << files.read(name);
        // A file overwritten by a rename would be counted 0 times here. In the taken-name case
        // this is what proves that X0 still holds its own contents.
        for (const QByteArray &name : c.files)
            EXPECT_EQ(contents.count(name), 1) << name.toStdString();
    }
}

// Sets dates from the names in folder "d" and checks both results: the list the page writes and
// the modified time of the real file.
TEST_F(DiskkitByteNames, DatesAreSetOnTheRealFilesAndListedReadably)
{
    const struct {
        const char *what;
        QByteArray raw;
        // The letters mark where the date's digits stand, counted from the start of the name. A
        // leading * lets other characters come first, as the two raw bytes and the space do in
        // "\xFF\xFE 20010203.bin".
        const char *mask;
        QDate date;          // invalid: no date in the name
        const char *listed;  // the name in the list, below the scratch folder
    } cases[] = {
        {"latin-1", "19990412 caf\xE9.txt", "YYYYMMDD", QDate(1999, 4, 12), "19990412 caf\\xE9.txt"},
        {"no UTF-8 at all, date after it", "\xFF\xFE 20010203.bin", "*YYYYMMDD", QDate(2001, 2, 3),
         "\\xFF\\xFE 20010203.bin"},
        {"undated", "und\xE9ted.txt", "YYYYMMDD", QDate(), "und\\xE9ted.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        RawFiles files(dir);
        files.mkdir("d");
        files.write("d/" + c.raw, "text");
        // Read before the page runs, since an undated file has to keep exactly this time.
        const qint64 before = files.modified("d/" + c.raw);
        Folder("ElFolderNameEditDateTimeInput", dir.file(QStringLiteral("d")));
        // The list is written beside "d", not in it, so that it does not show up among the files
        // checked there.
        Control<TFileNameEdit>("AdvFileNameEditDatesAndTimes")->SetText(dir.file(QStringLiteral("dates.txt")));
        Control<QLineEdit>("AdvEditMaskTime")->setText(QString::fromLatin1(c.mask));
        Click("AdvGlowButtonDatesTimesOK");

        const QByteArray list = files.read("dates.txt");
        // The list is UTF-16, low byte first, and begins with the byte order mark FF FE. The
        // ASSERT also guarantees the two bytes that the next statement skips.
        ASSERT_TRUE(list.startsWith("\xFF\xFE"));
        // Steps over the mark and halves the remaining byte count to get UTF-16 units. Without a
        // mark, fromUtf16 reads them in the machine's own order, so this expects a little-endian
        // machine.
        const QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(list.constData() + 2), (list.size() - 2) / 2);
        const QString day = c.date.isValid() ? c.date.toString(Qt::ISODate) : QString(_MVUnknown_date_str);
        EXPECT_EQ(text, Shown(dir, "d/") + QString::fromUtf8(c.listed) + u'\t' + day + QStringLiteral("\r\n"));
        // A date without a time means the start of that day in local time.
        EXPECT_EQ(files.modified("d/" + c.raw), c.date.isValid() ? c.date.startOfDay().toSecsSinceEpoch() : before);
        EXPECT_EQ(files.read("d/" + c.raw), "text");
        EXPECT_EQ(files.list("d"), QByteArrayList{c.raw}) << "no other file made";
    }
}

TEST_F(DiskkitByteNames, FilesMoveIntoSubFoldersNamedByTheirBytes)
{
    const struct {
        const char *what;
        QList<QByteArray> present;  // "folder/name" files there before, holding "already"
        QByteArray raw;             // moved, holding its own name
        const char *mask;
        QByteArray target;          // where it is afterwards
        int moved;
    } cases[] = {
        {"latin-1 letter", {}, "caf\xE9.txt", "???A*", "\xE9/caf\xE9.txt", 1},
        {"no UTF-8 at all", {}, "\xFF\xFE.bin", "AA*", "\xFF\xFE/\xFF\xFE.bin", 1},
        {"bytes split from ASCII", {}, "ab\xE9\xFF.txt", "??AA*", "\xE9\xFF/ab\xE9\xFF.txt", 1},
        {"a file there is never replaced", {"\xE9/caf\xE9.txt"}, "caf\xE9.txt", "???A*", "caf\xE9.txt", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        RawFiles files(dir);
        files.mkdir("m");
        for (const QByteArray &name : c.present) {
            // The part before the slash is the folder, made first so that the file already in the
            // way can be written into it.
            files.mkdir("m/" + name.left(name.indexOf('/')));
            files.write("m/" + name, "already");
        }
        files.write("m/" + c.raw, c.raw);
        Folder("AdvDirectoryEditMoveSubFolders", dir.file(QStringLiteral("m")));
        Control<QLineEdit>("AdvEditMoveSubFoldersMask")->setText(QString::fromLatin1(c.mask));
        Click("AdvGlowButtonMoveToSubFolders");
        // In the refused case the target is the old place, so this one check covers both outcomes:
        // moved to the sub-folder, or left where it was.
        EXPECT_EQ(files.read("m/" + c.target), c.raw);
        // Guards the check that the old name is gone, which would contradict the line above when
        // nothing was moved.
        if (c.target != c.raw) {
            EXPECT_EQ(files.read("m/" + c.raw), "<none>");
        }
        for (const QByteArray &name : c.present)
            EXPECT_EQ(files.read("m/" + name), "already");
        if (c.moved > 0) {
            EXPECT_EQ(Control<QStatusBar>("StatusBar1")->currentMessage(), Format(_MVNMoved, {double(c.moved)}));
        }
    }
}

// Runs the page over three files, one with NULs at its end, one empty and one sound, and reads the
// list box in three parts: the count, a line for each file with something wrong, and the summary.
TEST_F(DiskkitByteNames, HolesAreFoundAndDeletedByTheRealBytes)
{
    const struct {
        const char *what;
        bool deleteAll;
        int answer;                     // to "skip it?"
        // In byte order c (63) comes before w (77), and FF comes last.
        QByteArrayList remaining;       // sorted by bytes
        QStringList lines;              // between the count and the summary; names below the folder
        QStringList summary;
    } cases[] = {
        {"deleted when not skipped", true, nbNo, {"wh\xF6le.txt"},
         {"caf\\xE9.txt deleted", "\\xFF\\xFE.bin deleted (it was empty)"}, {"2 deleted", "1(33%) without holes"}},
        {"kept when asked to", true, nbYes, {"caf\xE9.txt", "wh\xF6le.txt", "\xFF\xFE.bin"},
         {"caf\\xE9.txt skipped", "\\xFF\\xFE.bin is empty"}, {"0 deleted", "1 empty, kept", "1(33%) without holes"}},
        {"only listed without deleting", false, nbNo, {"caf\xE9.txt", "wh\xF6le.txt", "\xFF\xFE.bin"},
         {"caf\\xE9.txt has a hole (a NUL character before its end)", "\\xFF\\xFE.bin is empty"},
         {"0 deleted", "1 empty, kept", "1(33%) without holes"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        RawFiles files(dir);
        files.mkdir("h");
        // The length is given because a QByteArray made from the literal alone would stop at the
        // first NUL and hold just "abc". These are three letters and three NULs.
        files.write("h/caf\xE9.txt", QByteArray("abc\0\0\0", 6));
        files.write("h/\xFF\xFE.bin", {});
        files.write("h/wh\xF6le.txt", "fine");
        Folder("ElFolderNameEditHoles", dir.file(QStringLiteral("h")));
        Control<QCheckBox>("CheckBoxHolesConfirm")->setChecked(true);
        Control<QCheckBox>("CheckBoxHolesDeleteAll")->setChecked(c.deleteAll);
        // Set before the click, because the questions are asked and answered while the click is
        // still being handled.
        recorder.setAnswer(c.answer);
        // The recorder is shared by all cases of this test, so only notices from this index on
        // belong to the present one.
        const qsizetype asked = recorder.notices.size();
        Click("ButtonHoles");
        EXPECT_EQ(files.list("h"), c.remaining);
        if (c.deleteAll) {
            // One question for the file with a hole, one for the empty file.
            ASSERT_EQ(recorder.notices.size(), asked + 2);
            QStringList questions;
            // Takes the text between the first two double quotes of a question, which is the
            // file's path as shown.
            for (qsizetype i = asked; i < recorder.notices.size(); ++i)
                questions << recorder.notices[i].text.section(u'"', 1, 1);
            // Sorted so that the order of asking does not matter. The backslash (5C) sorts before
            // c (63), hence the expected order.
            questions.sort();
            EXPECT_EQ(questions, QStringList({dir.file(QStringLiteral("h/\\xFF\\xFE.bin")),
                                              dir.file(QStringLiteral("h/caf\\xE9.txt"))}));
        } else {
            EXPECT_EQ(recorder.notices.size(), asked) << "nothing is asked when nothing is deleted";
        }
        QStringList lines = Items(Control<QListWidget>("ListBoxHoles"));
        // Makes sure the count and the summary are both there before the list is cut up by
        // position.
        ASSERT_GE(lines.size(), 1 + c.summary.size());
        EXPECT_EQ(lines.first(), QStringLiteral("processing 3 files"));
        EXPECT_EQ(lines.mid(lines.size() - c.summary.size()), c.summary);
        // What is left between the first line and the summary. With five entries and a summary of
        // two, this is mid(1, 2).
        lines = lines.mid(1, lines.size() - 1 - c.summary.size());
        QStringList expected;
        for (const QString &line : c.lines)
            expected << dir.file(QStringLiteral("h/")) + line;
        EXPECT_EQ(lines, expected);
    }
}

// OpenNamedFile has to treat the open modes as QFile does: what is created, emptied or kept.
// Keeping shows in the contents: "new" written over the start of "old bytes" gives "new bytes",
// and appended gives "old bytesnew".
TEST(ByteNamedFiles, OpenLikeQtFiles)
{
    const struct {
        const char *what;
        QIODevice::OpenMode mode;
        bool there;          // the file is there before
        bool opens;
        QByteArray after;    // after "new" is written ("" when nothing is)
    } cases[] = {
        {"read, missing", QIODevice::ReadOnly, false, false, "<none>"},
        {"read", QIODevice::ReadOnly, true, true, "old bytes"},
        {"write empties", QIODevice::WriteOnly, true, true, "new"},
        {"write creates", QIODevice::WriteOnly, false, true, "new"},
        {"append", QIODevice::WriteOnly | QIODevice::Append, true, true, "old bytesnew"},
        {"read and write keeps", QIODevice::ReadWrite, true, true, "new bytes"},
        {"read and write creates", QIODevice::ReadWrite, false, true, "new"},
        {"read and write emptied", QIODevice::ReadWrite | QIODevice::Truncate, true, true, "new"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        RawFiles files(dir);
        const QString name = c.there ? files.write("caf\xE9.txt", "old bytes") : files.held("caf\xE9.txt");
        QFile file;
        ASSERT_EQ(OpenNamedFile(file, name, c.mode), c.opens);
        // ReadWrite contains the WriteOnly bit, so this writes in every mode that allows it and
        // skips the plain reads.
        if (c.opens && (c.mode & QIODevice::WriteOnly))
            file.write("new");
        // Flushes the buffered "new" to disk before the file is read back. On a file that did not
        // open it does nothing.
        file.close();
        EXPECT_EQ(files.read("caf\xE9.txt"), c.after);
        EXPECT_EQ(files.list().size(), c.after == "<none>" ? 0 : 1) << "no file under another name";
    }
}

// Here the outputs are new files, so their names carry the bytes in spelt-out form, unlike the
// rename and move pages, which keep the raw ones. The same source folder "in" serves first the
// joiner and then the splitter.
TEST_F(DiskkitByteNames, JoinerAndSplitterMirrorSuchFoldersUnderReadableNames)
{
    ScratchDir dir;
    RawFiles files(dir);
    // Two texts of five lines, each closed by an <end> line, which is why the splitter makes two
    // files from every source.
    const QByteArray text = "x\r\ny\r\nz\r\nw\r\nv\r\n<end>\r\np\r\nq\r\nr\r\ns\r\nt\r\n<end>\r\n";
    files.mkdir("in");
    for (const char *tag : {"E8", "E9"}) {
        // The tag serves twice: as the raw byte ending the folder's name and, in letters, in the
        // first line of the file. An output can so be traced to its source folder.
        const QByteArray folder = "in/sub" + QByteArray::fromHex(tag);
        files.mkdir(folder);
        files.write(folder + "/a\xFF.txt", QByteArray("from ") + tag + "\r\n" + text);
    }
    files.mkdir("split");

    // Two folders whose names differ only in such a byte keep their outputs apart.
    const struct {
        const char *what;
        bool perFolder;
        QByteArrayList outputs;  // below "out", sorted
    } joins[] = {
        {"numbered outputs in mirrored folders", false, {"sub\\xE8/0.txt", "sub\\xE9/0.txt"}},
        {"one output per folder", true, {"sub\\xE8.txt", "sub\\xE9.txt"}},
    };
    for (const auto &c : joins) {
        SCOPED_TRACE(c.what);
        // A scratch folder of its own for each way of joining, so that the listing holds this
        // run's outputs alone.
        ScratchDir out;
        RawFiles made(out);
        Folder("ElFolderNameEditJoinerSource", dir.file(QStringLiteral("in")));
        Folder("ElFolderNameEditJoinerDestination", out.path());
        Control<QLineEdit>("AdvEditJoinerEOT")->setText(QStringLiteral("<t #>"));
        Control<QCheckBox>("CheckBoxJoinerSubFolders")->setChecked(true);
        Control<QCheckBox>("CheckBoxJoinerSameStructure")->setChecked(true);
        Control<QCheckBox>("CheckBoxJoinerOneFilePerFolder")->setChecked(c.perFolder);
        Click("ButtonJoin");
        // The count of joined files is a notice too, so it is read through LastError although
        // nothing failed.
        EXPECT_EQ(LastError(), Format(_MVNmanyJoined, {2.0}));
        QByteArrayList outputs;
        for (const QByteArray &entry : made.list())
            if (entry.endsWith(".txt"))
                outputs << entry;
            else
                for (const QByteArray &inner : made.list(entry))
                    outputs << entry + '/' + inner;
        EXPECT_EQ(outputs, c.outputs);
        // Characters 5 and 6 of "sub\xE8/0.txt", counted from 0, are "E8", and so they are in
        // "sub\xE8.txt". Had the two folders been mixed up, the text inside would name the other
        // tag.
        for (const QByteArray &output : outputs)
            EXPECT_TRUE(made.read(output).contains("from " + output.mid(5, 2))) << output.toStdString();
    }

    Folder("ElFolderNameEditSplitterSource", dir.file(QStringLiteral("in")));
    Folder("ElFolderNameEditSplitterDest", dir.file(QStringLiteral("split")));
    Control<QCheckBox>("AdvOfficeCheckBoxSplitterSubFolders")->setChecked(true);
    Control<QLineEdit>("AdvEditSplitterEOT")->setText(QStringLiteral("<end>"));
    Click("ButtonSplitterOK");
    EXPECT_EQ(files.list("split"), (QByteArrayList{"sub\\xE8", "sub\\xE9"}));
    for (const QByteArray folder : {"split/sub\\xE8", "split/sub\\xE9"}) {
        // The source's name becomes a folder with its dot dropped and its byte spelt out:
        // "a\xFF.txt" gives "a\xFFtxt".
        EXPECT_EQ(files.list(folder), QByteArrayList{"a\\xFFtxt"});
        EXPECT_EQ(files.list(folder + "/a\\xFFtxt"), (QByteArrayList{"0001.txt", "0002.txt"}));
    }
    const QStringList listed = Items(Control<QListWidget>("ListBoxSplitter"));
    const QString last = dir.file(QStringLiteral("split/sub\\xE9/a\\xFFtxt/0002.txt"));
    EXPECT_TRUE(listed.contains(QStringLiteral("2 ") + last)) << listed.join(u'|').toStdString();
}

TEST_F(DiskkitByteNames, TheChunkerTakesSuchAFileTypedInItsShownFormOrChosenInTheBrowser)
{
    ScratchDir dir;
    RawFiles files(dir);
    files.mkdir("chunks");
    files.mkdir("back");
    // 250,007 bytes with a chunk size of 100,000 give three chunks, the last one of 50,007 bytes.
    QByteArray content(250 * 1000 + 7, '\0');
    // As 31 is odd, the pattern runs through all 256 byte values before it repeats. Offsets
    // 100,000 and 200,000 fall at different points of it, so chunks joined in the wrong order
    // would not match.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 31);
    const QString held = files.write("big\xE9.dat", content);
    const QString shown = Shown(dir, "big\\xE9.dat");
    ASSERT_EQ(FileNameForDisplay(held), shown);
    Control<QSpinBox>("ElSpinEditChunkSize")->setValue(100);
    Folder("ElFolderNameEditChunkFolder", dir.file(QStringLiteral("chunks")));
    auto *fileEdit = Control<TFileNameEdit>("ElFileNameEditChunkFile");

    // The browser lists the file, shown with its byte spelt out, and puts
    // that shown form into the edit.
    fileEdit->SetText(dir.path() + u'/');
    QStringList listed;
    // Queued before the click, because the click opens a modal dialog and does not return until
    // that is closed. The timer fires inside the dialog's event loop, and "listed" is still alive
    // then.
    QTimer::singleShot(0, [&listed] {
        auto *dialog = qobject_cast<TByteNameFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        listed = Items(dialog->ListEntries);
        const QList<QListWidgetItem *> found =
            dialog->ListEntries->findItems(QStringLiteral("big\\xE9.dat"), Qt::MatchExactly);
        // The dialog has to be closed on this path as well, or the click below would never return.
        // The list already taken then shows what was there instead.
        if (found.size() != 1) {
            dialog->reject();
            return;
        }
        dialog->ListEntries->setCurrentItem(found.first());
        dialog->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    fileEdit->findChild<QToolButton *>()->click();
    // The parent entry comes first, then the folders with a slash after them, then the files.
    EXPECT_EQ(listed, (QStringList{QStringLiteral(".."), QStringLiteral("back/"), QStringLiteral("chunks/"),
                                   QStringLiteral("big\\xE9.dat")}));
    EXPECT_EQ(fileEdit->Text(), shown);

    // Typed (or chosen) in that form, the file is cut by its real bytes.
    Click("ButtonCopyBigFile");
    EXPECT_EQ(Status(), Format(_MVDChunksCreatedInS, {3.0, dir.file(QStringLiteral("chunks"))})) << LastError().toStdString();
    EXPECT_EQ(files.list("chunks"), (QByteArrayList{"big\\xE9.dat.001", "big\\xE9.dat.002", "big\\xE9.dat.003",
                                                    "big\\xE9.dat.chunks"}));
    EXPECT_EQ(files.read("big\xE9.dat"), content) << "the source stays";
    // The first chunk is not filled in here: the restore works from what the cutting left in the
    // page.
    Folder("ElFolderNameEditRestoreTo", dir.file(QStringLiteral("back")));
    Click("ButtonRestoreBigFile");
    // Restored under the source's own bytes, and shown with them spelt out.
    EXPECT_EQ(files.list("back"), QByteArrayList{"big\xE9.dat"});
    EXPECT_EQ(files.read("back/big\xE9.dat"), content);
    EXPECT_EQ(Status(), Format(_MVChunksRestoredAs, {Shown(dir, "back/big\\xE9.dat")}));

    // A name typed that names nothing, shown form or not, is not found.
    for (const QString &typed : {Shown(dir, "big\\xE8.dat"), Shown(dir, "big\\xZZ.dat")}) {
        fileEdit->SetText(typed);
        Click("ButtonCopyBigFile");
        EXPECT_EQ(LastError(), Format(_MVXNotFound, {typed}));
    }
}

// The two names differ in case, in the raw byte too, while the contents are equal. A full match
// without any notice shows that both typed forms led to their files.
TEST_F(DiskkitByteNames, CompareTakesSuchFilesTypedInTheirShownForm)
{
    ScratchDir dir;
    RawFiles files(dir);
    files.write("caf\xE9.txt", "same bytes");
    files.write("CAF\xC9.txt", "same bytes");
    Control<TFileNameEdit>("ElFileNameEditCompare1")->SetText(Shown(dir, "caf\\xE9.txt"));
    Control<TFileNameEdit>("ElFileNameEditCompare2")->SetText(Shown(dir, "CAF\\xC9.txt"));
    Click("ButtonCompare");
    EXPECT_EQ(Ticks()[0], true);
    EXPECT_EQ(Ticks()[1], true);
    EXPECT_EQ(Control<QLabel>("LabelMatchPercent")->text(), Format(_MVFirstXPercentMatch, {100.0}));
    EXPECT_TRUE(recorder.notices.isEmpty()) << LastError().toStdString();
}

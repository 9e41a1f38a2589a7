// Every Diskkit operation that writes, renames or deletes, run through the
// window over the hostile tree: each row states what the operation may
// create, change or remove, and fails on anything else.
#include "diskkit_form_fixture.h"

#include "core/mvelin_minimal.h"
#include "file_tree_check.h"
#include "outside/dont_remind_me_dlg.h"
#include "outside/file_chunker.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

using testsupport::HostileTree;
using testsupport::TreeAllowance;
using testsupport::TreeChange;
using testsupport::TreeChangeKind;

namespace {

bool NoOpener(const QUrl &) { return true; }

// A file of the tree by its raw path: regular (not a link), and its bytes.
bool RawRegularFile(const QByteArray &path, QByteArray &bytes)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return false;
    bytes.clear();
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return true;
}

// The entries of one folder of the tree (names as bytes), links included.
QByteArrayList RawNames(const QByteArray &folder)
{
    QByteArrayList names;
    if (DIR *d = ::opendir(folder.constData())) {
        while (const dirent *e = ::readdir(d))
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    return names;
}

// The files the holes page finds below the tree, recounted from their
// bytes: empty, or holding a zero byte. Links are left to the program.
QByteArrayList FilesWithHolesOrEmpty(const HostileTree &tree)
{
    QByteArrayList found;
    for (const QByteArray &folder : {QByteArray(), QByteArray("copy/"), QByteArray("sub/")})
        for (const QByteArray &name : RawNames(tree.rawPath(folder.isEmpty() ? "." : folder.chopped(1)))) {
            QByteArray bytes;
            if (RawRegularFile(tree.rawPath(folder + name), bytes) && (bytes.isEmpty() || bytes.contains('\0')))
                found << folder + name;
        }
    return found;
}

// 250,000 bytes of no pattern a chunk boundary could hide.
QByteArray BigBytes()
{
    QByteArray bytes;
    uint32_t x = 12345;
    for (int i = 0; i < 250000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes.append(char(x >> 24));
    }
    return bytes;
}

void SameModificationTime(const QByteArray &a, const QByteArray &b)
{
    struct stat st {};
    ASSERT_EQ(::stat(a.constData(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, b.constData(), times, 0), 0);
}

class DiskkitFilesKept : public Diskkit {
public:
    // The rows drive the window through these.
    using Diskkit::Click;
    using Diskkit::Control;
    using Diskkit::form;
    void Folder(const char *edit, const QString &path) { Control<TFolderNameEdit>(edit)->SetText(path); }
    void File(const char *edit, const QString &path) { Control<TFileNameEdit>(edit)->SetText(path); }
    void Tick(const char *box, bool on) { Control<QCheckBox>(box)->setChecked(on); }
    void Type(const char *edit, const QString &text) { Control<QLineEdit>(edit)->setText(text); }

private:
    TScopedOpener opener_{NoOpener};
};

// One operation of the window with its settings.
struct TKeptRow {
    const char *what;
    int answer;  // to every question
    // Lays out what the row needs beyond the tree, before the first snapshot.
    std::function<void(DiskkitFilesKept &, const HostileTree &)> prepare;
    std::function<void(DiskkitFilesKept &, const HostileTree &)> run;
    // What it may touch, from the tree as it stands before the run.
    std::function<TreeAllowance(const HostileTree &)> allowed;
    // Changes that must happen: "+path" created, "-path" removed, "*path" changed.
    QByteArrayList wanted;
};

QByteArray Marked(const TreeChange &change)
{
    const char mark = change.kind == TreeChangeKind::Created ? '+' : change.kind == TreeChangeKind::Removed ? '-' : '*';
    return mark + change.path;
}

TreeAllowance Nothing(const HostileTree &) { return {}; }

// An answer no question offers: the box is left as it stands, as with no
// one at the screen.
constexpr int NoOneAnswers = -1;

// The holes page with its defaults and one answer to every question.
TKeptRow HolesRow(const char *what, int answer, bool confirm, bool deleting, bool removes)
{
    return {what, answer, nullptr,
            [confirm, deleting](DiskkitFilesKept &t, const HostileTree &tree) {
                t.Folder("ElFolderNameEditHoles", tree.folder());
                t.Tick("CheckBoxHolesConfirm", confirm);
                t.Tick("CheckBoxHolesDeleteAll", deleting);
                t.Click("ButtonHoles");
            },
            [removes](const HostileTree &tree) {
                TreeAllowance allowed;
                if (removes)
                    allowed.mayRemove = FilesWithHolesOrEmpty(tree);
                return allowed;
            },
            removes ? QByteArrayList{"-empty.txt", "-binary.bin"} : QByteArrayList{}};
}

}  // namespace

// Named apart: the folder's test sources compile together, and these are
// common words.
namespace diskkit_kept_rows {

// The steps the rows run: what each page is given and which button it gets.
const auto chunked = [](DiskkitFilesKept &, const HostileTree &tree) {
    tree.put("big.bin", BigBytes());
    TFileChunker chunker;
    ASSERT_EQ(chunker.MakeChunkFiles(tree.path("big.bin"), 100000, tree.path("copy"), false), 3);
};
// Six chunks, and beside them a file of the user's with the next number.
const auto chunkedSix = [](DiskkitFilesKept &, const HostileTree &tree) {
    tree.put("big.bin", BigBytes());
    TFileChunker chunker;
    ASSERT_EQ(chunker.MakeChunkFiles(tree.path("big.bin"), 45000, tree.path("copy"), false), 6);
    tree.put("copy/big.bin.007", "the user's own file, not a chunk");
};
using TChunkCopy = TFileChunker::TChunkCopy;
const auto restore = [](bool deleteChunks, TChunkCopy copy = TChunkCopy::InKernel) {
    return [deleteChunks, copy](DiskkitFilesKept &t, const HostileTree &tree) {
        t.form->FileChunker1.RestoreCopy = copy;
        t.File("ElFileNameEditFirstChunk", tree.path("copy/big.bin.001"));
        t.Folder("ElFolderNameEditRestoreTo", tree.path("sub"));
        t.Tick("CheckBoxDeleteChunks", deleteChunks);
        t.Click("ButtonRestoreBigFile");
    };
};
const auto chunk = [](bool compress) {
    return [compress](DiskkitFilesKept &t, const HostileTree &tree) {
        t.File("ElFileNameEditChunkFile", tree.path("big.bin"));
        t.Folder("ElFolderNameEditChunkFolder", tree.path("copy"));
        t.Control<QSpinBox>("ElSpinEditChunkSize")->setValue(100);
        t.Tick("CheckBoxCompress", compress);
        t.Click("ButtonCopyBigFile");
    };
};
const auto bigFile = [](DiskkitFilesKept &, const HostileTree &tree) { tree.put("big.bin", BigBytes()); };
const auto compareCopies = [](const char *second, const char *deleteButton) {
    return [second, deleteButton](DiskkitFilesKept &t, const HostileTree &tree) {
        t.File("ElFileNameEditCompare1", tree.path("utf8.txt"));
        t.File("ElFileNameEditCompare2", tree.path(second));
        t.Click("ButtonCompare");
        t.Click(deleteButton);
    };
};
const auto sameTimes = [](DiskkitFilesKept &, const HostileTree &tree) {
    SameModificationTime(tree.rawPath("utf8.txt"), tree.rawPath("sub/utf8.txt"));
};
const auto texts = [](DiskkitFilesKept &, const HostileTree &tree) {
    QByteArray text;
    for (int t = 1; t <= 2; ++t)
        text += "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n<end>\r\n";
    tree.put("texts.txt", text);
};
const auto split = [](DiskkitFilesKept &t, const HostileTree &tree) {
    t.Folder("ElFolderNameEditSplitterSource", tree.folder());
    t.Control<QComboBox>("ELFilterComboSplitter")->setEditText(QStringLiteral("Text files (*.txt)"));
    t.Tick("AdvOfficeCheckBoxSplitterSubFolders", true);
    t.Folder("ElFolderNameEditSplitterDest", tree.path("copy"));
    t.Type("AdvEditSplitterEOT", QStringLiteral("<end>"));
    t.Click("ButtonSplitterOK");
};
const auto join = [](bool onePerFolder) {
    return [onePerFolder](DiskkitFilesKept &t, const HostileTree &tree) {
        t.Folder("ElFolderNameEditJoinerSource", tree.folder());
        t.Folder("ElFolderNameEditJoinerDestination", tree.path("copy"));
        t.Type("AdvEditJoinerEOT", QStringLiteral("<text #>"));
        t.Tick("CheckBoxJoinerOneFilePerFolder", onePerFolder);
        t.Click("ButtonJoin");
    };
};
const auto rename = [](DiskkitFilesKept &t, const HostileTree &tree) {
    t.Folder("ElFolderNameEditRename", tree.folder());
    t.Type("EditRenameFileMask", QStringLiteral("*.txt"));
    t.Type("EditRenameNewNameMask", QStringLiteral("SUN###"));
    t.Tick("CheckBoxRenameSubFolders", true);
    t.Click("ButtonFindRenames");
    t.Click("ButtonRename");
};
// The texts the mask *.txt finds, in the tree's folder and each folder below
// it that a walk enters (the locked folder cannot be entered but by the
// super-user, and links are not followed), and the names they may take.
const QByteArrayList TextsRenamed = {
    "a.txt",        "a (2).txt",     "caf\xE9.txt",    "two words.txt", "-n.txt",        "readonly.txt",
    "empty.txt",    "utf8.txt",      "cp1251.txt",     "hard.txt",      "locked.txt",    "copy/a.txt",
    "sub/hard.txt", "sub/utf8.txt", "locked/inside.txt"};
const QByteArrayList RenamedTexts = {"SUN[0-9][0-9][0-9].txt", "copy/SUN[0-9][0-9][0-9].txt",
                                     "sub/SUN[0-9][0-9][0-9].txt", "locked/SUN[0-9][0-9][0-9].txt"};
// A file renamed or moved keeps its mode and its bytes, none at all too.
TreeAllowance Renamed(const QByteArrayList &created, const QByteArrayList &removed)
{
    TreeAllowance allowed{created, {}, removed};
    allowed.mayCreateEmpty = created;
    for (const QByteArray &name : created)
        allowed.createdModes.append({name, testsupport::AnyMode});
    return allowed;
}
// The move's allowance, recounted: each file of the folder itself may go
// into the sub-folder of the first four characters of its base name.
const auto moved = [](const HostileTree &tree) {
    TreeAllowance allowed;
    for (const QByteArray &name : RawNames(tree.root())) {
        struct stat st {};
        if (::lstat(tree.rawPath(name).constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        const qsizetype dot = name.lastIndexOf('.');
        const QByteArray sub = (dot > 0 ? name.left(dot) : name).left(4);
        allowed.mayRemove << name;
        allowed.mayCreate << sub << sub + '/' + name;
        allowed.mayCreateEmpty << sub + '/' + name;
        allowed.createdModes.append({sub + '/' + name, testsupport::AnyMode});
    }
    return allowed;
};

// What a join into copy/ may make where copy/0.txt is not its own: a
// numbered file beside it and the sub-folder's join.
// A join that mirrors the sub-folders makes each one's join in copy/ (the
// locked folder is read only by the super-user).
QByteArrayList JoinedInto(const QByteArrayList &top)
{
    return top + QByteArrayList{"copy/sub", "copy/sub/0.txt", "copy/locked", "copy/locked/0.txt"};
}
const QByteArrayList JoinedBesideZero = JoinedInto({"copy/[1-9].txt", "copy/0 ([2-9]).txt"});
const QByteArrayList ThreeChunks = {"copy/big.bin.00[123]", "copy/big.bin.chunks"};

// Every file-writing operation of the pages, with what it may touch.
std::vector<TKeptRow> KeptRows()
{
    return {
        {"join into the copy folder, same sub-folders", nbOK, nullptr, join(false),
         [](const HostileTree &) { return TreeAllowance{JoinedInto({"copy/0.txt"}), {}, {}}; },
         {"+copy/0.txt", "+copy/sub/0.txt"}},
        {"join one file per folder", nbOK, nullptr, join(true),
         [](const HostileTree &) { return TreeAllowance{{"copy/0.txt", "copy/sub.txt", "copy/locked.txt"}, {}, {}}; },
         {"+copy/0.txt", "+copy/sub.txt"}},
        // A file of the output's name that this run did not make (an earlier
        // join's output, or the user's own 0.txt) is not continued: the run
        // numbers a new file of its own.
        {"join beside an earlier join's output", nbOK,
         [](DiskkitFilesKept &, const HostileTree &tree) { tree.put("copy/0.txt", "\xEF\xBB\xBF<text 1>\r\nearlier\r\n"); },
         join(false), [](const HostileTree &) { return TreeAllowance{JoinedBesideZero, {}, {}}; }, {"+copy/sub/0.txt"}},
        {"join beside the user's own 0.txt", nbOK,
         [](DiskkitFilesKept &, const HostileTree &tree) { tree.put("copy/0.txt", "The user's own list of texts.\n"); },
         join(false), [](const HostileTree &) { return TreeAllowance{JoinedBesideZero, {}, {}}; }, {"+copy/sub/0.txt"}},
        {"split the texts into the copy folder", nbYes, texts, split,
         [](const HostileTree &) { return TreeAllowance{{"copy/textstxt", "copy/textstxt/000[12].txt"}, {}, {}}; },
         {"+copy/textstxt/0001.txt", "+copy/textstxt/0002.txt"}},
        {"split beside an older piece of the same name", nbYes,
         [texts](DiskkitFilesKept &t, const HostileTree &tree) {
             texts(t, tree);
             ::mkdir(tree.rawPath("copy/textstxt").constData(), 0755);
             tree.put("copy/textstxt/0001.txt", "an older piece the user kept\r\n");
         },
         split, [](const HostileTree &) { return TreeAllowance{{"copy/textstxt/0*.txt"}, {}, {}}; },
         {"+copy/textstxt/0001 (2).txt", "+copy/textstxt/0002.txt"}},
        {"chunk into the copy folder", nbOK, bigFile, chunk(false),
         [](const HostileTree &) { return TreeAllowance{{"copy/big.bin.00[123]", "copy/big.bin.chunks"}, {}, {}}; },
         {"+copy/big.bin.001", "+copy/big.bin.003", "+copy/big.bin.chunks"}},
        {"chunk compressed", nbOK, bigFile, chunk(true),
         [](const HostileTree &) { return TreeAllowance{{"copy/big.bin.00[123].gz", "copy/big.bin.chunks"}, {}, {}}; },
         {"+copy/big.bin.001.gz", "+copy/big.bin.chunks"}},
        {"chunk where a chunk's name is taken", nbOK,
         [bigFile](DiskkitFilesKept &t, const HostileTree &tree) {
             bigFile(t, tree);
             tree.put("copy/big.bin.002", "the user's own file");
         },
         chunk(false), Nothing, {}},
        {"restore into sub", nbOK, chunked, restore(false),
         [](const HostileTree &) { return TreeAllowance{{"sub/big.bin"}, {}, {}}; }, {"+sub/big.bin"}},
        {"restore, deleting the chunks", nbOK, chunked, restore(true),
         [](const HostileTree &) { return TreeAllowance{{"sub/big.bin"}, {}, ThreeChunks}; },
         {"+sub/big.bin", "-copy/big.bin.001", "-copy/big.bin.chunks"}},
        // Where the kernel cannot copy between the drives.
        {"restore through memory", nbOK, chunked, restore(false, TChunkCopy::ThroughMemory),
         [](const HostileTree &) { return TreeAllowance{{"sub/big.bin"}, {}, {}}; }, {"+sub/big.bin"}},
        {"restore through memory, deleting the chunks", nbOK, chunked, restore(true, TChunkCopy::ThroughMemory),
         [](const HostileTree &) { return TreeAllowance{{"sub/big.bin"}, {}, ThreeChunks}; },
         {"+sub/big.bin", "-copy/big.bin.001", "-copy/big.bin.chunks"}},
        // The next number after the last chunk is the user's file, not a chunk.
        {"restore of six chunks beside a seventh-numbered file, deleting the chunks", nbOK, chunkedSix, restore(true),
         [](const HostileTree &) {
             return TreeAllowance{{"sub/big.bin"}, {}, {"copy/big.bin.00[1-6]", "copy/big.bin.chunks"}};
         },
         {"+sub/big.bin", "-copy/big.bin.006", "-copy/big.bin.chunks"}},
        {"restore over the file itself is refused", nbOK, chunked,
         [](DiskkitFilesKept &t, const HostileTree &tree) {
             t.File("ElFileNameEditFirstChunk", tree.path("copy/big.bin.001"));
             t.Folder("ElFolderNameEditRestoreTo", tree.folder());
             t.Tick("CheckBoxDeleteChunks", true);
             t.Click("ButtonRestoreBigFile");
         },
         Nothing, {}},
        {"rename the texts", nbOK, nullptr, rename,
         [](const HostileTree &) { return Renamed(RenamedTexts, TextsRenamed); },
         {"-utf8.txt", "-sub/utf8.txt", "-copy/a.txt"}},
        // The mask finds names in any case, so the user's files of the new
        // names' form are renamed too; none is replaced.
        {"rename beside names of the new form", nbOK,
         [](DiskkitFilesKept &, const HostileTree &tree) {
             tree.put("SUN000.TXT", "the user's own");
             tree.put("sub/sun001.txt", "the user's own too");
         },
         rename,
         [](const HostileTree &) {
             return Renamed(RenamedTexts + QByteArrayList{"SUN[0-9][0-9][0-9].TXT"},
                            TextsRenamed + QByteArrayList{"SUN000.TXT", "sub/sun001.txt"});
         },
         {"-utf8.txt", "-SUN000.TXT", "-sub/sun001.txt"}},
        {"move into sub-folders", nbYes, nullptr,
         [](DiskkitFilesKept &t, const HostileTree &tree) {
             t.Folder("AdvDirectoryEditMoveSubFolders", tree.folder());
             t.Type("AdvEditMoveSubFoldersMask", QStringLiteral("AAAA*"));
             t.Click("AdvGlowButtonMoveToSubFolders");
         },
         moved, {"-utf8.txt", "+utf8/utf8.txt", "+cp12/cp1251.txt"}},
        {"move declined", nbNo, nullptr,
         [](DiskkitFilesKept &t, const HostileTree &tree) {
             t.Folder("AdvDirectoryEditMoveSubFolders", tree.folder());
             t.Click("AdvGlowButtonMoveToSubFolders");
         },
         Nothing, {}},
        {"dates into a list in the copy folder", nbOK, nullptr,
         [](DiskkitFilesKept &t, const HostileTree &tree) {
             t.Folder("ElFolderNameEditDateTimeInput", tree.folder());
             t.File("AdvFileNameEditDatesAndTimes", tree.path("copy/dates.txt"));
             t.Type("AdvEditMaskTime", QStringLiteral("*YYYY"));
             t.Click("AdvGlowButtonDatesTimesOK");
         },
         [](const HostileTree &) { return TreeAllowance{{"copy/dates.txt"}, {}, {}}; }, {"+copy/dates.txt"}},
        HolesRow("holes, confirmed, every answer Yes (keep)", nbYes, true, true, false),
        HolesRow("holes, confirmed, every answer No (delete)", nbNo, true, true, true),
        HolesRow("holes, confirmed, Yes to All (keep all)", nbYesToAll, true, true, false),
        HolesRow("holes, confirmed, No to All (delete all)", nbNoToAll, true, true, true),
        HolesRow("holes, confirmed, Cancel (keep)", nbCancel, true, true, false),
        HolesRow("holes, unconfirmed", nbYes, false, true, true),
        // No one at the screen: the questions get no answer of their own.
        HolesRow("holes, confirmed, no one to ask (keep)", NoOneAnswers, true, true, false),
        HolesRow("holes, deleting off", nbNo, true, false, false),
        {"duplicates search", nbOK, nullptr,
         [](DiskkitFilesKept &t, const HostileTree &tree) {
             t.Folder("ElFolderNameEditDuplicates1", tree.folder());
             t.Click("ButtonFindDuplicates");
         },
         Nothing, {}},
        {"duplicates: delete the second copy", nbYes, sameTimes, compareCopies("sub/utf8.txt", "ButtonDeleteFile2"),
         [](const HostileTree &) { return TreeAllowance{{}, {}, {"sub/utf8.txt"}}; }, {"-sub/utf8.txt"}},
        {"duplicates: deletion declined", nbNo, sameTimes, compareCopies("sub/utf8.txt", "ButtonDeleteFile1"), Nothing,
         {}},
        {"duplicates: a link is the file itself", nbYes, nullptr, compareCopies("link-to-utf8.txt", "ButtonDeleteFile2"),
         Nothing, {}},
    };
}

}  // namespace diskkit_kept_rows

TEST_F(DiskkitFilesKept, EachOperationTouchesOnlyWhatItWasAskedTo)
{
    const std::vector<TKeptRow> rows = diskkit_kept_rows::KeptRows();
    int index = 0;
    for (const TKeptRow &row : rows) {
        SCOPED_TRACE(row.what);
        const HostileTree tree(work, "tree" + QByteArray::number(index++));
        if (row.prepare)
            row.prepare(*this, tree);
        recorder.setAnswer(row.answer);
        recorder.notices.clear();
        const TreeAllowance allowed = row.allowed(tree);
        const QList<TreeChange> changes = tree.expectOnlyTouches([&] { row.run(*this, tree); }, allowed);
        std::set<QByteArray> made;
        for (const TreeChange &change : changes)
            made.insert(Marked(change));
        for (const QByteArray &wanted : row.wanted)
            EXPECT_TRUE(made.count(wanted)) << "did not happen: " << wanted.toStdString();
        form.reset();
        form = std::make_unique<TForm1>();
    }
}

// With "confirm first", the holes page asks before it deletes an empty file,
// as before a file with a hole; with deleting off it asks nothing.
TEST_F(DiskkitFilesKept, HolesAskBeforeEveryDeletion)
{
    const HostileTree tree(work);
    Folder("ElFolderNameEditHoles", tree.folder());
    recorder.setAnswer(nbYes);
    Click("ButtonHoles");
    QStringList asked;
    for (const TNotice &notice : recorder.notices)
        asked << notice.text.section(u'\r', 0, 0);
    EXPECT_TRUE(asked.contains(u'"' + tree.path("empty.txt") + QStringLiteral("\" is empty (0 bytes).")))
        << asked.join(u'\n').toStdString();
    EXPECT_EQ(asked.size(), FilesWithHolesOrEmpty(tree).size());

    recorder.notices.clear();
    Tick("CheckBoxHolesDeleteAll", false);
    Click("ButtonHoles");
    EXPECT_TRUE(recorder.notices.isEmpty());
}

#include "core/mvelin_minimal.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/my_types.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

#include <vector>

namespace {

// The defaulted comparison lets a test compare a whole sequence of messages at once, order
// included.
struct TMessage {
    uint32_t msg;
    qintptr wParam;
    qintptr lParam;
    bool operator==(const TMessage &) const = default;
};

// Plays the suite's shell on the message bus: records what it is posted.
class TStandInShell {
public:
    TStandInShell()
    {
        handle = RegisterWindowHandle([this](uint32_t msg, qintptr w, qintptr l) {
            // Keeps any message whatever its number, so an unexpected extra one makes a test fail
            // too.
            received.push_back({msg, w, l});
            return qintptr(0);
        });
    }
    // Messages still queued are delivered before the handle goes, so none
    // reaches this object after it is gone.
    ~TStandInShell()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        UnregisterWindowHandle(handle);
        QCoreApplication::processEvents();
    }
    TWindowHandle handle = 0;
    std::vector<TMessage> received;
};

// Lets queued messages arrive; in-process posts need one pass of the loop.
void DeliverPosted()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A handle whose process cannot exist: process ids never reach 2^22 + 1.
constexpr TWindowHandle deadHandle = (TWindowHandle(4194305) << 16) | 1;

// Returns the log's lines without empty ones, so the final newline adds no entry. A file that
// cannot be opened gives an empty list, which the callers' size checks then report.
QStringList LogLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class ShellContact : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetupTokvaultSharing(10);
        SetCurrentTool(10);
        own = RegisterWindowHandle([](uint32_t, qintptr, qintptr) { return qintptr(0); });
        // Zero means no window. A fatal failure here keeps the test body from running with handles
        // that could prove nothing.
        ASSERT_NE(own, 0);
        ASSERT_NE(shell.handle, 0);
        global_own_HWnd = own;
        SetNewWnd(4, shell.handle);
    }
    void TearDown() override
    {
        UnSetWnd(4, shell.handle);
        global_own_HWnd = 0;
        UnregisterWindowHandle(own);
        // Log settings are global, so they are switched off here even if a test stopped early with
        // logging on.
        keeping_log = false;
        SetLogFilename(QString());
    }
    TStandInShell shell;
    TWindowHandle own = 0;
};

}  // namespace

TEST(IniFilename, ReadWriteFolderAndProgramName)
{
    // A slash at the folder's end is not doubled, and only the last extension goes: my.tool.bin
    // gives my.tool.ini. The dot in /opt/v1.2/diskkit belongs to a folder and cuts nothing.
    struct Case {
        const char *folder;
        const char *program;
        const char *ini;
    } const cases[] = {
        {"/home/me/rw", "/opt/suite/diskkit", "/home/me/rw/diskkit.ini"},
        {"/home/me/rw/", "/opt/suite/diskkit", "/home/me/rw/diskkit.ini"},
        {"/home/me", "/prog/Tool.exe", "/home/me/Tool.ini"},
        {"/home/me", "Tool.exe", "/home/me/Tool.ini"},
        {"/home/me", "/opt/my.tool.bin", "/home/me/my.tool.ini"},
        {"/home/me", "/opt/v1.2/diskkit", "/home/me/diskkit.ini"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IniFilenameFor(QString::fromUtf8(c.folder), QString::fromUtf8(c.program)),
                  QString::fromUtf8(c.ini))
            << c.folder << " " << c.program;
}

TEST(IniFilename, UsesTheStoresFolderAndThisProgram)
{
    testsupport::ScratchDir dir;
    // Tool number -1 is used for this value instead of a particular tool's number. It is set back
    // to an empty QVariant below, since the store outlives the test.
    SetTokvaultValue(-1, QStringLiteral("UserReadWriteFolder"), dir.path() + QLatin1Char('/'));
    // The expected name is the whole file name plus ".ini", which fits a test program whose own
    // name has no extension to drop.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(GetIniFilename(), dir.path() + QLatin1Char('/') + program + QStringLiteral(".ini"));
    SetTokvaultValue(-1, QStringLiteral("UserReadWriteFolder"), QVariant());
}

TEST_F(ShellContact, CommandReachesTheShellAfterTheToolWindow)
{
    EXPECT_TRUE(PostStatusToShell(6104));
    DeliverPosted();
    // The first message gives tool 10 and its window, so the shell knows the sender before the
    // command comes. In the second, 0x000A is tool 10 and 0x17D8 is the code 6104.
    const std::vector<TMessage> expected = {{1252, 10, own}, {1025, 0x000A17D8, own}};
    EXPECT_EQ(shell.received, expected);
}

TEST_F(ShellContact, ToolNumberSitsInBitsSixteenToTwentyThree)
{
    SetCurrentTool(21);
    // 0xFFFF fills the 16 bits of the code completely: tool 21 (0x15) must still come out intact
    // above it, giving 0x0015FFFF.
    EXPECT_TRUE(PostStatusToShell(0xFFFF));
    DeliverPosted();
    ASSERT_EQ(shell.received.size(), 2u);
    EXPECT_EQ(shell.received[1].wParam, qintptr(0x0015FFFF));
}

TEST_F(ShellContact, NothingIsPostedWithoutAReachableShell)
{
    struct Case {
        const char *name;
        TWindowHandle shellWnd;  // what the store holds for tool 4
        bool ownRecorded;
    } const cases[] = {
        {"no shell known", 0, true},
        {"shell is this program", -1, true},
        {"no own window", 1, false},
        {"shell process gone", deadHandle, true},
    };
    for (const Case &c : cases) {
        shell.received.clear();
        // Removes the shell that SetUp recorded. Otherwise the "no shell known" case would still
        // find one.
        UnSetWnd(4, shell.handle);
        TWindowHandle wnd = c.shellWnd == -1 ? own : c.shellWnd == 1 ? shell.handle : c.shellWnd;
        if (wnd)
            SetNewWnd(4, wnd);
        // In the "no own window" case the shell itself is reachable, so the missing own handle
        // alone must stop the post.
        global_own_HWnd = c.ownRecorded ? own : 0;
        EXPECT_FALSE(PostStatusToShell(6104)) << c.name;
        DeliverPosted();
        EXPECT_TRUE(shell.received.empty()) << c.name;
        // Takes this case's window out again, so that the next case starts with nothing recorded
        // for tool 4.
        UnSetWnd(4, wnd);
    }
}

TEST_F(ShellContact, MainWindowIsRecordedAndUnrecorded)
{
    RegisterMainWindow();
    EXPECT_EQ(GetToolWnd(10), own);
    // The handle is also readable as the plain value "ActiveWnd" under the tool's number, so that
    // key and its number format are part of what is checked.
    EXPECT_EQ(GetTokvaultValue(10, QStringLiteral("ActiveWnd")).toLongLong(), qlonglong(own));
    UnregisterMainWindow();
    EXPECT_EQ(GetToolWnd(10), 0);
    EXPECT_EQ(global_own_HWnd, 0);
}

TEST_F(ShellContact, ShellNeverUnrecordsItsWindowButForgetsIt)
{
    UnSetWnd(4, shell.handle);
    // Makes this program the shell itself, tool 4. Its record must then survive
    // UnregisterMainWindow, while global_own_HWnd is still cleared.
    SetCurrentTool(4);
    RegisterMainWindow();
    UnregisterMainWindow();
    EXPECT_EQ(GetToolWnd(4), own);
    EXPECT_EQ(global_own_HWnd, 0);
    // Done by hand because the record was deliberately left behind, and TearDown names
    // shell.handle rather than own.
    UnSetWnd(4, own);
}

TEST_F(ShellContact, UnregisteringWritesItsLogLines)
{
    testsupport::ScratchDir dir;
    SetLogFilename(dir.file(QStringLiteral("log.txt")));
    keeping_log = true;
    // Kept for the expected log text, since UnregisterMainWindow sets global_own_HWnd to zero.
    const TWindowHandle handle = own;
    UnregisterMainWindow();
    const QStringList lines = LogLines(dir.file(QStringLiteral("log.txt")));
    ASSERT_EQ(lines.size(), 2);
    // Only the end of the line is compared, so whatever the log writes in front of the message
    // does not matter. The second line's closing space does count, as LogLines does not trim.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("unsetting ") + GetShortToolFilename(10) +
                                  QStringLiteral(" main window ") + QString::number(handle)))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("quit mvelin_minimal, "))) << lines[1].toStdString();
}

TEST(CurrentActivity, RememberedForBugReportsAndLogged)
{
    testsupport::ScratchDir dir;
    SetLogFilename(dir.file(QStringLiteral("log.txt")));
    keeping_log = true;
    NoteCurrentActivity(QStringLiteral("pre-processing"), QStringLiteral("DoAllPreProcessing"));
    keeping_log = false;
    // With logging off this call adds no line, yet it replaces the activity named in the bug
    // report. The log therefore holds one line, while the report shows the second call.
    NoteCurrentActivity(QStringLiteral("reading type file"), QStringLiteral("ReadAllData"));
    SetLogFilename(QString());

    const QStringList lines = LogLines(dir.file(QStringLiteral("log.txt")));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("DoAllPreProcessing : pre-processing"))) << lines[0].toStdString();
    // The activity comes first in the report, the routine second.
    const QString report = BugReportText();
    EXPECT_TRUE(report.contains(QStringLiteral("reading type file"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("ReadAllData")));
    EXPECT_LT(report.indexOf(QStringLiteral("reading type file")), report.indexOf(QStringLiteral("ReadAllData")));
}

TEST(LanguageDetails, RecordAndTheCustomSortOrderItNames)
{
    SetupTokvaultSharing(10);
    // custom_sort counts from 1: 1 selects "a" and 2 selects "b". With two entries, 0, negative
    // numbers and 3 name nothing and must leave the current sort string alone.
    custom_sort_list = {QStringLiteral("a"), QStringLiteral("b")};
    struct Case {
        int32_t index;
        const char *sortString;  // what the store holds afterwards
    } const cases[] = {
        {0, "unchanged"}, {-1, "unchanged"}, {-2147483647 - 1, "unchanged"}, {3, "unchanged"},
        {2147483647, "unchanged"}, {1, "a"}, {2, "b"},
    };
    // The table includes both ends of the 32-bit range: the range has to be checked before 1 is
    // taken off, since the lowest value minus 1 would overflow.
    for (const Case &c : cases) {
        SetCurrentCustomSortString(QStringLiteral("unchanged"));
        fixed_lang_details_rec32 details;
        details.LCID = 1053;
        // The name carries the index, so a record left from the case before cannot match.
        SetWideText(details.language_name, QStringLiteral("Swedish %1").arg(c.index));
        details.custom_sort = c.index;
        StoreLanguageDetails(details);

        EXPECT_EQ(GetCurrentCustomSortString(), QString::fromUtf8(c.sortString)) << c.index;
        textsett_rec32 settings;
        GetTextSettings(settings);
        // The language details fill the first Size bytes of the text settings, so they can be
        // compared there byte for byte.
        EXPECT_EQ(settings.ToBytes().left(fixed_lang_details_rec32::Size), details.ToBytes()) << c.index;
    }
    // The list is global, and these two entries would otherwise still be there for later tests.
    custom_sort_list.clear();
}

namespace {

std::vector<QUrl> openedUrls;
// What the recording opener returns: false plays a desktop that has no program for the address.
bool openerAnswer = true;
bool RecordingOpener(const QUrl &url)
{
    openedUrls.push_back(url);
    return openerAnswer;
}

// Each test starts with an empty list of addresses and an opener that succeeds. Message boxes go
// to notices, so a test can also check that none was shown.
class Opening : public ::testing::Test {
protected:
    void SetUp() override
    {
        openedUrls.clear();
        openerAnswer = true;
        OpenUrlProc = &RecordingOpener;
    }
    void TearDown() override { OpenUrlProc = nullptr; }
    TRecordingNotifier notices;
    TScopedNotifier scoped{notices};
    testsupport::ScratchDir dir;
};

// Names that a command line would split, quote or run.
const char *const awkwardNames[] = {
    "plain.txt", "two words.txt", "quote's \"here\".txt", "semi;colon.txt", "$(touch pwned).txt", "`id` & more.txt",
};

}  // namespace

TEST_F(Opening, WebAddressIsOpenedAsGiven)
{
    // The address holds a space, a semicolon and shell syntax. They must arrive as parts of one
    // path, with only "#anchor" split off as the fragment.
    const QString address = QStringLiteral("https://example.org/a b;$(rm -rf ~)'x'.htm#anchor");
    OpenWithShell(0, address);
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(openedUrls[0].host(), QStringLiteral("example.org"));
    EXPECT_EQ(openedUrls[0].path(QUrl::FullyDecoded), QStringLiteral("/a b;$(rm -rf ~)'x'.htm"));
    EXPECT_EQ(openedUrls[0].fragment(), QStringLiteral("anchor"));
    EXPECT_TRUE(notices.notices.isEmpty());
}

TEST_F(Opening, FileIsOpenedAsExactlyThatFile)
{
    for (const char *name : awkwardNames) {
        openedUrls.clear();
        const QString path = dir.write(QString::fromUtf8(name), "text");
        OpenWithShell(0, path);
        // Both ways of opening must hand over the same file, hence two recorded addresses for each
        // name.
        OpenInNotepad(0, path, dir.path());
        ASSERT_EQ(openedUrls.size(), 2u) << name;
        for (const QUrl &url : openedUrls) {
            EXPECT_TRUE(url.isLocalFile()) << name;
            EXPECT_EQ(url.toLocalFile(), path) << name;
        }
    }
    EXPECT_TRUE(notices.notices.isEmpty());
    // Had a name been passed through a command line, "$(touch pwned).txt" would have created this
    // file in the working directory.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
}

TEST_F(Opening, NotepadOpensTheFolderWhenTheFileIsMissing)
{
    const QString folder = dir.path() + QStringLiteral("/sub $(x)");
    ASSERT_TRUE(QDir().mkpath(folder));
    // An empty file name and one that does not exist both fall back to the folder, and no message
    // is shown for it.
    for (const QString &file : {QString(), folder + QStringLiteral("/missing.txt")}) {
        openedUrls.clear();
        OpenInNotepad(0, file, folder);
        ASSERT_EQ(openedUrls.size(), 1u);
        EXPECT_EQ(openedUrls[0].toLocalFile(), folder);
    }
    EXPECT_TRUE(notices.notices.isEmpty());
}

// Each failure says why: the target was not there, or the desktop has no
// program for it (for a text: none for opening texts).
TEST_F(Opening, FailuresSayWhyNothingWasOpened)
{
    const QString text = dir.write(QStringLiteral("a.txt"), "x");
    const QString noProgram = QStringLiteral(" was not opened: this desktop has no program set up for opening ");
    // The two "missing" cases have an opener that would succeed, so their message can only come
    // from the check that the target exists. A refusing opener and no opener at all give the same
    // wording, ending in "it." or "texts." by the routine used.
    const struct {
        const char *what;
        bool openerAnswers;
        bool noOpener;
        std::function<void()> open;
        QString message;
    } cases[] = {
        {"a missing page", true, false, [&] { OpenWithShell(0, dir.file(QStringLiteral("missing.htm"))); },
         dir.file(QStringLiteral("missing.htm")) + QStringLiteral(" was not found, so it was not opened.")},
        {"a missing folder", true, false, [&] { OpenInNotepad(0, QString(), dir.file(QStringLiteral("no folder"))); },
         dir.file(QStringLiteral("no folder")) + QStringLiteral(" was not found, so it was not opened.")},
        {"no program for a web address", false, false, [] { OpenWithShell(0, QStringLiteral("https://example.org/")); },
         QStringLiteral("https://example.org/") + noProgram + QStringLiteral("it.")},
        {"no program for texts", false, false, [&] { OpenInNotepad(0, text, QString()); },
         text + noProgram + QStringLiteral("texts.")},
        {"no opener at all", true, true, [&] { OpenInNotepad(0, text, QString()); },
         text + noProgram + QStringLiteral("texts.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        notices.notices.clear();
        openerAnswer = c.openerAnswers;
        // The opener is remembered and put back straight after the call, before any check can end
        // the test, so the next case gets the recording one again.
        const TOpenUrlProc installed = OpenUrlProc;
        if (c.noOpener)
            OpenUrlProc = nullptr;
        c.open();
        OpenUrlProc = installed;
        ASSERT_EQ(notices.notices.size(), 1);
        EXPECT_EQ(notices.notices[0].kind, TNoticeKind::Warning);
        EXPECT_EQ(notices.notices[0].text, c.message);
        EXPECT_FALSE(notices.notices[0].text.contains(QLatin1String("notepad")));
    }
}

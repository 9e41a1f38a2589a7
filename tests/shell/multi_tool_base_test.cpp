/*
 * Tests the frame that the suite's programs share: command codes sent to a window, logging,
 * matching files to tools, form start-up and whole program runs. The first fixture works inside
 * this process, with the ending of the program replaced by a counter and the shared globals reset
 * around a test. The second starts this same executable again, filtered down to the MinimalProgram
 * test, and hands it the settings store and a result path in environment variables. The parent
 * then finds the child's window through that store, posts commands to it and reads the result file
 * and the log.
 */
#include "shell/multi_tool_base.h"

#include "core/mvelin_minimal.h"
#include "outside/lemmatiser.h"
#include "outside/logging_utilities.h"
#include "outside/mdef.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"
#include "outside/tokvault_file.h"
#include "outside/zip_utils.h"
#include "shell/exception_handling_unit.h"
#include "shell/readandsaveini.h"
#include "shell/shell_services.h"
#include "shell/suite_gui_startup.h"
#include "shell/tmsstyleablef.h"
#include "shell/tool_data_module.h"
#include "shell/toolpagesu.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include <zip.h>

using testsupport::ScratchDir;

namespace {

// Commands are recognised by this message number first; the code inside wParam counts only after
// that.
constexpr uint32_t kCommandMessage = 1025;
constexpr int kTool = 15;  // a program of this system with a main form

// Packs the code into the low 16 bits and the sending tool above them: code 6120 from tool 4 gives
// 4 * 65536 + 6120 = 268264.
qintptr Command(int code, int fromTool = 4) { return qintptr((fromTool << 16) | code); }

// Runs the event loop until done() holds, and returns false once ms milliseconds have passed.
// Posted messages and process state changes arrive through that loop, so plain sleeping would not
// let them in.
bool PumpUntil(const std::function<bool()> &done, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep leaves the processor to the other process that is often being waited
        // for.
        QThread::msleep(5);
    }
    return true;
}

// Makes an archive whose entries contain their own names, so entry0.dat holds the text
// "entry0.dat". With entries at 0 the archive is valid but empty. The path comes back so that a
// call can stand inside a table of cases.
QString WriteZip(const QString &path, int entries, const QByteArray &comment)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = "entry" + QByteArray::number(i) + ".dat";
        zipOpenNewFileInZip64(zip, name.constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, name.constData(), unsigned(name.size()));
        zipCloseFileInZip(zip);
    }
    // The comment belongs to the archive as a whole and is written at closing. It is passed as a C
    // string, so it ends at the first zero byte.
    zipClose(zip, comment.constData());
    return path;
}

// Settings and flags back to their start for every test.
class ShellCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // List commands and the closing line work on the current tool, so it must be set before a
        // command is handled.
        SetCurrentTool(kTool);
        ProcessRunContext().panic_mode = 0;
        Global_stopLemmaMatchLoaded.fill(false);
        terminated = 0;
        savedTerminate = TerminateApplicationProc;
        // Counts the requests to end. The real procedure would end the test process itself.
        TerminateApplicationProc = [this] { ++terminated; };
        log = dir.write(QStringLiteral("log.txt"), QByteArray());
        SetLogFilename(log);
        keeping_log = true;
        // Built once and then shared by later tests, as TearDown leaves it in place.
        if (!ToolWindowList)
            InitialiseToolPages();
    }
    void TearDown() override
    {
        // The counting procedure captures this fixture, so the saved one must be back before the
        // fixture is destroyed.
        TerminateApplicationProc = savedTerminate;
        ProcessRunContext().panic_mode = 0;
        // Logging goes off before the name is emptied, so no line is written while there is no
        // file.
        keeping_log = false;
        SetLogFilename(QString());
        SetAllDefaults();
        // Drops the lists of kinds 0 to 3 that a test may have loaded; the flags that belong to
        // them are cleared separately below.
        for (int kind = 0; kind < 4; ++kind)
            ClearOne(kTool, kind);
        Global_stopLemmaMatchLoaded.fill(false);
    }
    QString Logged() const { return QString::fromUtf8(ScratchDir::read(log)); }

    ScratchDir dir;
    QString log;
    int terminated = 0;
    std::function<void()> savedTerminate;
};

}  // namespace

// ---------------------------------------------------------------- commands

TEST_F(ShellCommands, StopCodesSetTheStopLevelAndLogTheTime)
{
    // One stop code with the level it sets, the start of its log line and how often it asks the
    // program to end.
    struct Case {
        int code;
        int panic;
        QString line;
        int terminates;
    };
    const Case cases[] = {
        {6120, 1, QStringLiteral("stopping at the end of the file at "), 0},
        {6121, 2, QStringLiteral("stopping as soon as possible at "), 0},
        {6122, 3, QStringLiteral("stopped at once at "), 1},
    };
    // The line is the message, then the time in the user's time format.
    const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2}( [AP]M)?$"));
    for (const Case &c : cases) {
        // Level, counter and log outlast a pass of the loop, so they are reset here; otherwise the
        // second case would read the first one's line.
        ProcessRunContext().panic_mode = 0;
        terminated = 0;
        QFile::resize(log, 0);
        HandleMessageFromCallingProgram(kCommandMessage, Command(c.code), 0);
        EXPECT_EQ(ProcessRunContext().panic_mode, c.panic) << c.code;
        EXPECT_EQ(terminated, c.terminates) << c.code;
        const QString line = Logged().trimmed();
        // Must hold before going on, because the next check cuts off a prefix of this length.
        ASSERT_TRUE(line.startsWith(c.line)) << line.toStdString();
        // What follows the prefix must be a time and nothing more: 21:05:07 and 9:05:07 PM both
        // match.
        EXPECT_TRUE(time.match(line.mid(c.line.size())).hasMatch()) << line.toStdString();
    }
}

TEST_F(ShellCommands, EndingWithLoggingOffWritesNothing)
{
    // Logging off must silence the line without weakening the command: 6122 still sets level 3 and
    // asks for the end.
    keeping_log = false;
    HandleMessageFromCallingProgram(kCommandMessage, Command(6122), 0);
    EXPECT_EQ(ProcessRunContext().panic_mode, 3);
    EXPECT_EQ(terminated, 1);
    HandleMessageFromCallingProgram(kCommandMessage, Command(1350), 0);
    // The counter is not reset in between, so 2 means one request from each command.
    EXPECT_EQ(terminated, 2);
    EXPECT_TRUE(ScratchDir::read(log).isEmpty());
}

TEST_F(ShellCommands, Code1350EndsTheProgramWithoutAStopLevel)
{
    HandleMessageFromCallingProgram(kCommandMessage, Command(1350), 0);
    EXPECT_EQ(terminated, 1);
    // This is what separates 1350 from 6122, which also ends the program but leaves level 3
    // behind.
    EXPECT_EQ(ProcessRunContext().panic_mode, 0);
}

TEST_F(ShellCommands, Code233ReReadsTheLoggingSettingsWithoutTestingTheFile)
{
    // The file does not exist. Code 233 takes the name as it stands, whereas SetUpLogging keeps
    // logging off for a missing file.
    const QString other = dir.file(QStringLiteral("not yet there.txt"));
    SetTokvaultValue(-1, QStringLiteral("Logging"), true);
    SetTokvaultValue(-1, QStringLiteral("LogFilename"), other);
    // Switched off first, so the true below can come only from the command.
    keeping_log = false;
    HandleMessageFromCallingProgram(kCommandMessage, Command(233), 0);
    EXPECT_TRUE(keeping_log);
    EXPECT_EQ(LogFilename(), other);

    SetTokvaultValue(-1, QStringLiteral("Logging"), false);
    HandleMessageFromCallingProgram(kCommandMessage, Command(233), 0);
    EXPECT_FALSE(keeping_log);

    // No name: logging stays off and lines go nowhere, quietly.
    SetTokvaultValue(-1, QStringLiteral("Logging"), true);
    SetTokvaultValue(-1, QStringLiteral("LogFilename"), QString());
    HandleMessageFromCallingProgram(kCommandMessage, Command(233), 0);
    EXPECT_FALSE(keeping_log);
    // Writing with logging off must neither fail nor bring a file name back.
    AddToLogFile(QStringLiteral("lost"), true);
    EXPECT_TRUE(LogFilename().isEmpty());
}

TEST_F(ShellCommands, ListCodesLoadAndClearEachKindAndItsFlag)
{
    for (int kind = 0; kind < 4; ++kind) {
        // Kind 0 takes lemma lines, a headword with its forms after an arrow; the other kinds take
        // one word to a line.
        const QByteArray text = kind == 0 ? QByteArray("go -> went, gone\nbe -> was\n") : QByteArray("alpha\nbeta\n");
        // The load command carries no file name. It has to find one in the store under the tool
        // and the kind, so the names are stored first.
        SetTokvaultValue(kTool, QStringLiteral("LemmaMatchStopFilename.") + QString::number(kind),
                         dir.write(QStringLiteral("list%1.txt").arg(kind), text));
    }
    for (int kind = 0; kind < 4; ++kind) {
        // Even codes load and the odd code after each clears: kind 0 uses 234 and 235, kind 2 uses
        // 238 and 239, kind 3 ends the range with 240 and 241.
        HandleMessageFromCallingProgram(kCommandMessage, Command(234 + 2 * kind), 0);
        EXPECT_TRUE(Global_stopLemmaMatchLoaded[size_t(kind)]) << kind;
        EXPECT_TRUE(LemmaListLoaded(kTool, kind)) << kind;
    }
    for (int kind = 0; kind < 4; ++kind) {
        HandleMessageFromCallingProgram(kCommandMessage, Command(235 + 2 * kind), 0);
        // Forgetting a list clears its flag, so later work loads it again.
        EXPECT_FALSE(Global_stopLemmaMatchLoaded[size_t(kind)]) << kind;
        EXPECT_FALSE(LemmaListLoaded(kTool, kind)) << kind;
        // Kinds are cleared in rising order, so the higher ones must still be loaded: clearing
        // kind 1 with 237 leaves 2 and 3 alone.
        for (int other = kind + 1; other < 4; ++other)
            EXPECT_TRUE(Global_stopLemmaMatchLoaded[size_t(other)]) << kind << other;
    }
}

TEST_F(ShellCommands, OtherCodesAndOtherMessagesChangeNothing)
{
    // Set beforehand so that a code that wrongly clears a list flag would show.
    Global_stopLemmaMatchLoaded[1] = true;
    const bool logging = keeping_log;
    const QString name = LogFilename();
    // Most of these lie just outside a known code or range: 232 and 242 around 233 to 241, 1349
    // and 1351 around 1350, 6119 and 6123 around 6120 to 6122. The value 65535 is the largest that
    // fits in 16 bits.
    for (int code : {0, 1, 232, 242, 1349, 1351, 6119, 6123, 4600, 65535}) {
        HandleMessageFromCallingProgram(kCommandMessage, Command(code), 0);
        EXPECT_EQ(ProcessRunContext().panic_mode, 0) << code;
    }
    // The command is in the low 16 bits only; the message must be 1025.
    HandleMessageFromCallingProgram(kCommandMessage, qintptr((1 << 16) | 6119), 6120);
    // The codes from here on are real commands, so nothing but the wrong message number can stop
    // them.
    HandleMessageFromCallingProgram(1024, Command(6120), 0);
    HandleMessageFromCallingProgram(1026, Command(1350), 0);
    HandleMessageFromCallingProgram(1024 + 5000, Command(6121), 0);
    EXPECT_EQ(ProcessRunContext().panic_mode, 0);
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(Global_stopLemmaMatchLoaded[1]);
    EXPECT_EQ(keeping_log, logging);
    EXPECT_EQ(LogFilename(), name);
    EXPECT_TRUE(ScratchDir::read(log).isEmpty());
}

// ---------------------------------------------------------------- logging and closing

TEST_F(ShellCommands, LoggingIsOnOnlyForANamedFileThatExists)
{
    const QString existing = dir.write(QStringLiteral("exists.txt"), QByteArray());
    struct Case {
        bool wanted;
        QString name;
        bool on;
    };
    // Logging needs all three: the wish, a name, and a file that is there. The last case is a path
    // that exists but is a folder, which does not count.
    const Case cases[] = {
        {true, existing, true},
        {false, existing, false},
        {true, QString(), false},
        {true, dir.file(QStringLiteral("missing.txt")), false},
        {true, dir.path(), false},
    };
    for (const Case &c : cases) {
        SetTokvaultValue(-1, QStringLiteral("Logging"), c.wanted);
        SetTokvaultValue(-1, QStringLiteral("LogFilename"), c.name);
        SetUpLogging();
        EXPECT_EQ(keeping_log, c.on) << c.name.toStdString();
        // The name is taken over even when logging stays off.
        EXPECT_EQ(LogFilename(), c.name);
    }
    // Looking for the file must not create it.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("missing.txt"))));
}

TEST_F(ShellCommands, ClosingLinesNameTheTool)
{
    // The flag is global and the fixture does not reset it, so the test does so before and after.
    Global_ToolIsClosing = false;
    LogClosingTool();
    EXPECT_TRUE(Global_ToolIsClosing);
    // Writes the quit line, so it must run while logging is still on.
    FinaliseMultiToolBase();
    const QString logged = Logged();
    EXPECT_TRUE(logged.contains(QStringLiteral("********** closing ") + Tool_Name(kTool) + QLatin1Char('\n')))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("quit multi_tool_base, ")));
    // Starts the unit again after the finalising above, as later tests run in the same process. It
    // also fills the style names, whose numbers are one above their index: index 23 holds "Style
    // 24".
    InitialiseMultiToolBase();
    EXPECT_EQ(TMSStyleDisplayNames[0], QStringLiteral("Style 1"));
    EXPECT_EQ(TMSStyleDisplayNames[23], QStringLiteral("Style 24"));
    Global_ToolIsClosing = false;
}

// ---------------------------------------------------------------- files

TEST_F(ShellCommands, AFileSuitsTheToolThatOwnsItsListKind)
{
    // A list kind, its tool, and a list kind of another tool.
    const int list = 0;
    const int tool = ToolTypeFromListType(list);
    int otherList = 1;
    // Looks upwards for the first list kind that belongs to a different tool. The search stops at
    // MaxListType, and the assertion below catches the case where none was found.
    while (otherList < MaxListType && ToolTypeFromListType(otherList) == tool)
        ++otherList;
    const int otherTool = ToolTypeFromListType(otherList);
    ASSERT_NE(tool, otherTool);

    // A plain file is judged by the signature at its start; the body after it is arbitrary.
    const QString current = dir.write(QStringLiteral("words.lst"), MakeCheckSignature(tool, list).ToBytes() + "body");
    EXPECT_TRUE(FileSuitsTool(current, tool));
    EXPECT_FALSE(FileSuitsTool(current, otherTool));

    // A batch archive is judged by its comment, which is made from the list kind. Its entries
    // carry no signature at all.
    const QString batch = WriteZip(dir.file(QStringLiteral("batch.zip")), 2, BatchZipComment(list));
    EXPECT_TRUE(FileSuitsTool(batch, tool));
    EXPECT_FALSE(FileSuitsTool(batch, otherTool));
    const QString otherBatch = WriteZip(dir.file(QStringLiteral("other.zip")), 1, BatchZipComment(otherList));
    EXPECT_FALSE(FileSuitsTool(otherBatch, tool));
    EXPECT_TRUE(FileSuitsTool(otherBatch, otherTool));

    struct Case {
        const char *name;
        QString path;
    };
    // Kept in memory so that a damaged copy can be cut from a good archive.
    const QByteArray batchBytes = ScratchDir::read(batch);
    // Where a case has a signature or comment it is the right one for the tool, so the refusal
    // must come from the defect. The damaged zip loses its last 30 bytes, the end of the archive
    // where its comment is kept, and the short file holds no more than 30 bytes of a signature.
    const Case unsuitable[] = {
        {"empty batch zip", WriteZip(dir.file(QStringLiteral("empty.zip")), 0, BatchZipComment(list))},
        {"zip without comment", WriteZip(dir.file(QStringLiteral("plain.zip")), 1, QByteArray())},
        {"damaged zip", dir.write(QStringLiteral("damaged.zip"), batchBytes.left(batchBytes.size() - 30))},
        {"short file", dir.write(QStringLiteral("short.lst"), MakeCheckSignature(tool, list).ToBytes().left(30))},
        {"empty file", dir.write(QStringLiteral("nothing.lst"), QByteArray())},
        {"text", dir.write(QStringLiteral("t.txt"), "plain words")},
        {"folder", dir.path()},
        {"missing", dir.file(QStringLiteral("missing.lst"))},
        {"windows path", QStringLiteral("C:\\results\\words.lst")},
    };
    for (const Case &c : unsuitable)
        EXPECT_FALSE(FileSuitsTool(c.path, tool)) << c.name;
    // Nothing was extracted beside the archives.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("entry*")}, QDir::Files).size(), 0);
}

// ---------------------------------------------------------------- start-up

TEST_F(ShellCommands, SetUpToolFormTakesTheStoreSettingsAndRecordsTheWindow)
{
    colour_and_typeface_rec colours;
    // Two recognisable colours, looked for again after start-up to show that the stored record was
    // read.
    colours.fixed_text_colour = clMaroon;
    colours.plain_background = clYellow;
    SetTokvaultValue(-1, QStringLiteral("ColoursAndTypefaces"), colours.ToBytes());
    SetTokvaultValue(-1, QStringLiteral("Helpfilename"), QStringLiteral("/help/suite.chm"));
    const QString readWrite = dir.file(QStringLiteral("rw"));
    QDir().mkpath(readWrite);
    SetTokvaultValue(-1, QStringLiteral("UserReadWriteFolder"), readWrite);
    SetTokvaultValue(-1, QStringLiteral("Logging"), true);
    SetTokvaultValue(-1, QStringLiteral("LogFilename"), log);
    // The copies in memory are put back to their initial values, so what is checked later must
    // have come from the store or from SetUpToolForm.
    global_colours_and_typefaces = colour_and_typeface_rec();
    global_own_HWnd = 0;

    auto form = std::make_unique<TTMSStylableForm>();
    auto *memo = new QPlainTextEdit(form.get());
    QFont own = memo->font();
    // A size of its own for the memo, so that the check below can tell whether start-up replaced
    // it.
    own.setPointSize(30);
    memo->setFont(own);
    SetUpToolForm(form.get());

    EXPECT_EQ(global_colours_and_typefaces.fixed_text_colour, clMaroon);
    EXPECT_EQ(global_colours_and_typefaces.plain_background, clYellow);
    textsett_rec32 settings;
    GetTextSettings(settings);
    // The size from the settings applies with a floor of 8: a setting of 6 would give 8, a setting
    // of 12 stays 12.
    EXPECT_EQ(memo->font().pointSize(), std::max<int>(settings.lang_details.font.size, 8));
    EXPECT_EQ(ApplicationHelpFile, QStringLiteral("/help/suite.chm"));
    EXPECT_EQ(CrashReportOutputPath(), readWrite);
    EXPECT_EQ(Global_user_ReadWrite_folder, readWrite);
    EXPECT_TRUE(keeping_log);
    // Copied because the global goes back to 0 when the form is destroyed, and the dead handle is
    // checked after that.
    const TWindowHandle handle = global_own_HWnd;
    ASSERT_NE(handle, 0);
    EXPECT_EQ(GetToolWnd(kTool), handle);

    // The shell's commands reach the form through its handle.
    ASSERT_TRUE(PostMessage(handle, kCommandMessage, Command(6121), 0));
    // The message is queued, not handled inside PostMessage, so the event loop must run before the
    // level changes.
    EXPECT_TRUE(PumpUntil([] { return ProcessRunContext().panic_mode == 2; }, 5000));

    // Destroying the form must undo the registration in all places: the global, the store entry
    // and the handle itself.
    form.reset();
    EXPECT_EQ(global_own_HWnd, 0);
    EXPECT_EQ(GetToolWnd(kTool), 0);
    EXPECT_FALSE(IsWindowHandleAlive(handle));
}

TEST_F(ShellCommands, AProgramMayHandleTheMessagesItself)
{
    global_own_HWnd = 0;
    QList<int> seen;
    auto form = std::make_unique<QWidget>();
    // A handler passed here receives the raw message in place of the built-in handling.
    SetUpToolForm(form.get(), [&](uint32_t msg, qintptr wParam, qintptr) {
        seen.append(int(msg));
        // wParam arrives whole, with the sending tool still in its upper bits, so it is compared
        // with the packed value.
        if (wParam == Command(233))
            seen.append(233);
        return qintptr(0);
    });
    ASSERT_TRUE(PostMessage(global_own_HWnd, kCommandMessage, Command(233), 0));
    EXPECT_TRUE(PumpUntil([&] { return seen.size() == 2; }, 5000));
    EXPECT_EQ(seen, (QList<int>{1025, 233}));
    form.reset();
}

TEST_F(ShellCommands, AProcessOfAnotherUserCannotReachTheWindow)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    global_own_HWnd = 0;
    auto form = std::make_unique<QWidget>();
    SetUpToolForm(form.get());
    // The window listens on a local socket named after its handle in the bus folder. The path is
    // worked out before the fork, which leaves the child with little more than system calls.
    const QByteArray path = QFile::encodeName(MessageBusFolder() + QStringLiteral("/wnd-") + QString::number(global_own_HWnd));
    ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group must change first: once the user has changed, the process no longer has the
        // right to change its group. Exit code 2 keeps a failed switch apart from a failed
        // connection, which gives 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated.
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        ::_exit(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? 0 : 1);
    }
    int status = 0;
    // Polls without blocking, so this process keeps serving its window while the child tries to
    // connect.
    ASSERT_TRUE(PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Gives anything that did arrive time to be handled before the level is checked.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ProcessRunContext().panic_mode, 0);
    form.reset();
}

TEST_F(ShellCommands, GarbledRecordsFloodsAndSilentPeersLeaveTheWindowWorking)
{
    global_own_HWnd = 0;
    auto form = std::make_unique<QWidget>();
    SetUpToolForm(form.get());
    const TWindowHandle handle = global_own_HWnd;
    const QString socketPath = MessageBusFolder() + QStringLiteral("/wnd-") + QString::number(handle);

    // Connects and then sends nothing. It stays open to the end, so the window must serve others
    // while this peer is waiting.
    QLocalSocket silent;
    silent.connectToServer(socketPath);
    ASSERT_TRUE(silent.waitForConnected(2000));
    // Three records that are no message: one too short, one of repeated bytes and one long run of
    // zeros.
    for (const QByteArray &junk : {QByteArray("short"), QByteArray(40, '\xAB'), QByteArray(4096, '\0')}) {
        QLocalSocket peer;
        peer.connectToServer(socketPath);
        ASSERT_TRUE(peer.waitForConnected(2000));
        peer.write(junk);
        peer.waitForBytesWritten(2000);
        peer.disconnectFromServer();
    }
    // Queued without running the event loop in between, so they pile up. The codes run from 4242
    // to 4248, none of which is a command.
    for (int i = 0; i < 2000; ++i)
        PostMessage(handle, kCommandMessage, Command(4242 + i % 7), 0);
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(ProcessRunContext().panic_mode, 0);
    // The real proof: after junk and flood, an ordinary command still has to get through.
    ASSERT_TRUE(PostMessage(handle, kCommandMessage, Command(6121), 0));
    EXPECT_TRUE(PumpUntil([] { return ProcessRunContext().panic_mode == 2; }, 10000));
    silent.abort();
    form.reset();
}

// ---------------------------------------------------------------- a program on the frame

namespace {

// The parent sets these names in the child's environment and the child reads them back, so both
// sides must use the same constants.
const char *const kProgramStore = "MINIMAL_PROGRAM_STORE";
const char *const kProgramTemp = "MINIMAL_PROGRAM_TMPDIR";
const char *const kProgramRuntime = "MINIMAL_PROGRAM_RUNTIME";
const char *const kProgramMode = "MINIMAL_PROGRAM_MODE";
const char *const kProgramResult = "MINIMAL_PROGRAM_RESULT";

}  // namespace

// Run only as a child of the tests below: the smallest program on the
// frame, as a program block builds it. "serve" runs the event loop until the
// program is told to end; "loop" runs a long piece of work that yields and
// stops on the stop level. The stop level it ended with goes to the result file.
TEST(MinimalProgram, Runs)
{
    const QByteArray mode = qgetenv(kProgramMode);
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    // The child takes over the parent's folders and settings store before anything starts up. With
    // another store the parent could not find the window.
    qputenv("TMPDIR", qgetenv(kProgramTemp));
    qputenv("XDG_RUNTIME_DIR", qgetenv(kProgramRuntime));
    SetTokvaultFilename(QString::fromLocal8Bit(qgetenv(kProgramStore)));

    StartUpSuiteGui(kTool);
    InitApplicationTitle(Tool_Name(kTool));
    TDataModuleMorvelin dataModule;
    auto form = std::make_unique<TTMSStylableForm>();
    // Object names matter here: the box's settings are saved under CheckBoxX, which is where the
    // parent looks for them.
    form->setObjectName(QStringLiteral("MainForm"));
    auto *box = new QCheckBox(QStringLiteral("option"), form.get());
    box->setObjectName(QStringLiteral("CheckBoxX"));
    SetUpToolForm(form.get());
    PrepareFormControls(form.get());
    // Comes before the box is toggled below, so the toggle starts from the state saved by the
    // previous run.
    ReadFormSettingsFromIni(form.get(), GetIniFilename());
    form->show();
    // Ends "serve" after a minute if no command comes, so a failed parent leaves no child behind;
    // "loop" has its own deadline.
    QTimer::singleShot(60000, QCoreApplication::instance(), &QCoreApplication::quit);
    if (mode == "loop") {
        const QDeadlineTimer deadline(60000);
        while (ProcessRunContext().panic_mode == 0 && !deadline.hasExpired()) {
            // There is no exec() in this mode, so this call is what lets a posted stop command in.
            MyYieldProcess();
            QThread::msleep(2);
        }
    } else {
        QCoreApplication::exec();
    }
    // Changes the saved state on each run, which proves that the run before was read: unticked
    // becomes ticked, then unticked again.
    box->setChecked(!box->isChecked());
    SaveFormSettingsToIni(form.get(), GetIniFilename());
    LogClosingTool();
    const int stopLevel = ProcessRunContext().panic_mode;
    // The form goes before the shell is shut down, and its destruction takes the window out of the
    // store.
    form.reset();
    ShutDownSuiteGui();
    QFile result(QString::fromLocal8Bit(qgetenv(kProgramResult)));
    ASSERT_TRUE(result.open(QIODevice::WriteOnly));
    result.write(QByteArray::number(stopLevel));
}

namespace {

class AProgramOnTheFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        readWrite = dir.file(QStringLiteral("rw"));
        QDir().mkpath(readWrite);
        log = dir.write(QStringLiteral("log.txt"), QByteArray());
        SetTokvaultValue(-1, QStringLiteral("UserReadWriteFolder"), readWrite);
        SetTokvaultValue(-1, QStringLiteral("LogFilename"), log);
    }
    void TearDown() override
    {
        // Reached with a live child when an assertion ended the test early. Waiting after the kill
        // makes sure it is gone before its settings and folder are.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        SetAllDefaults();
    }
    // Starts the child in the given mode and returns once it is running, which is before its
    // window exists; use WaitForWindow for that.
    void Start(const char *mode, const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kProgramStore), Tokvault().path());
        env.insert(QString::fromLatin1(kProgramTemp), QDir::tempPath());
        env.insert(QString::fromLatin1(kProgramRuntime), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        env.insert(QString::fromLatin1(kProgramMode), QString::fromLatin1(mode));
        env.insert(QString::fromLatin1(kProgramResult), dir.file(QStringLiteral("result.txt")));
        // Added last, so a value in extra replaces one inherited from the environment.
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        program.setProcessEnvironment(env);
        // Error output joins normal output, so the readAll() in a failure message shows both.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MinimalProgram.Runs")});
        ASSERT_TRUE(program.waitForStarted());
    }
    // The program's window as the settings store knows it, once it is there.
    TWindowHandle WaitForWindow()
    {
        TWindowHandle window = 0;
        // Also stops when the child has ended, so a crash at start-up gives 0 at once instead of
        // using up the whole wait.
        PumpUntil([&] { return (window = GetToolWnd(kTool)) != 0 || program.state() == QProcess::NotRunning; });
        return window;
    }
    bool WaitForEnd()
    {
        return PumpUntil([&] { return program.state() == QProcess::NotRunning; }, 60000);
    }
    // Valid only after WaitForEnd, as the child writes this file as its last step.
    QString Result() const { return QString::fromLatin1(ScratchDir::read(dir.file(QStringLiteral("result.txt")))); }
    QString Logged() const { return QString::fromUtf8(ScratchDir::read(log)); }

    ScratchDir dir;
    QString readWrite;
    QString log;
    QProcess program;
};

}  // namespace

TEST_F(AProgramOnTheFrame, IsFoundUnderItsToolWhileItRunsAndFollowsTheShellsStops)
{
    struct Case {
        int code;
        bool logging;
        const char *result;
        const char *logLine;  // null: the log stays empty
    };
    // The last case has logging off, so level 3 must be reached with no line written.
    const Case cases[] = {
        {6120, true, "1", "stopping at the end of the file at "},
        {6121, true, "2", "stopping as soon as possible at "},
        {6122, false, "3", nullptr},
    };
    for (const Case &c : cases) {
        QFile::resize(log, 0);
        // A result left from the previous case could otherwise pass for this one's.
        QFile::remove(dir.file(QStringLiteral("result.txt")));
        // Stored before the start, because the child reads its logging settings while starting up.
        SetTokvaultValue(-1, QStringLiteral("Logging"), c.logging);
        Start("loop");
        const TWindowHandle window = WaitForWindow();
        ASSERT_NE(window, 0) << c.code << program.readAll().toStdString();
        // The handle belongs to the child, so the message below really crosses between processes.
        EXPECT_FALSE(IsOwnWindowHandle(window));
        ASSERT_TRUE(PostMessage(window, kCommandMessage, Command(c.code), 0));
        ASSERT_TRUE(WaitForEnd()) << c.code;
        // Even the immediate stop, 6122, has to leave by the ordinary way out and with exit code
        // 0.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
        EXPECT_EQ(Result(), QString::fromLatin1(c.result)) << c.code;
        if (c.logLine)
            EXPECT_TRUE(Logged().contains(QString::fromLatin1(c.logLine))) << Logged().toStdString();
        else
            EXPECT_TRUE(Logged().isEmpty()) << Logged().toStdString();
        // Gone from the store once it has ended.
        EXPECT_EQ(GetToolWnd(kTool), 0) << c.code;
    }
}

TEST_F(AProgramOnTheFrame, EndsOnCode1350AndKeepsItsControlsForTheNextRun)
{
    SetTokvaultValue(-1, QStringLiteral("Logging"), true);
    // The child runs from this same executable, so the parent can work out the name of its
    // settings file.
    const QString ini = IniFilenameFor(readWrite, QCoreApplication::applicationFilePath());
    // With no saved state the first run starts unticked and saves 1; the second reads that and
    // saves 0.
    for (const char *ticked : {"1", "0"}) {
        Start("serve");
        const TWindowHandle window = WaitForWindow();
        ASSERT_NE(window, 0) << program.readAll().toStdString();
        // Other codes change nothing: the program still runs.
        ASSERT_TRUE(PostMessage(window, kCommandMessage, Command(4242), 0));
        ASSERT_TRUE(PostMessage(window, kCommandMessage, Command(233), 0));
        QThread::msleep(200);
        EXPECT_EQ(program.state(), QProcess::Running);
        ASSERT_TRUE(PostMessage(window, kCommandMessage, Command(1350), 0));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
        // Code 1350 ends the event loop without touching the stop level.
        EXPECT_EQ(Result(), QStringLiteral("0"));
        // Each run turns the box over: the saved tick is the previous run's, turned.
        EXPECT_EQ(TMyIniFile(ini).ReadString(QStringLiteral("CheckBoxX"), QStringLiteral("checked"), QString()),
                  QString::fromLatin1(ticked));
    }
    // The log is not emptied between the runs, so each closing line must be there twice.
    const QString logged = Logged();
    EXPECT_EQ(logged.count(QStringLiteral("********** closing ") + Tool_Name(kTool)), 2) << logged.toStdString();
    EXPECT_EQ(logged.count(QStringLiteral("quit multi_tool_base, ")), 2);
    EXPECT_EQ(logged.count(QStringLiteral("quitting exception_handling_unit")), 2);
    const QByteArray bytes = ScratchDir::read(ini);
    // The settings file must start with the byte order mark of little-endian UTF-16.
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
}

TEST_F(AProgramOnTheFrame, ShowsARealWindowNamedAfterTheTool)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xwininfo.isEmpty())
        GTEST_SKIP() << "needs Xvfb and xwininfo";
    QProcess server;
    // With -displayfd 1 the server picks a free display number itself and prints it on its
    // standard output, so it cannot clash with a display in use.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("800x600x24")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    PumpUntil([&] {
        // The number may come in pieces, so output is collected until the line end. The output
        // "99" then gives the display ":99".
        number += server.readAllStandardOutput();
        return number.contains('\n') || server.state() == QProcess::NotRunning;
    });
    const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    if (number.trimmed().isEmpty())
        GTEST_SKIP() << "Xvfb did not start";

    QProcessEnvironment x;
    // Sets the child to Qt's X11 platform, whatever platform the tests themselves run on.
    x.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    x.insert(QStringLiteral("DISPLAY"), display);
    Start("serve", x);
    const TWindowHandle window = WaitForWindow();
    ASSERT_NE(window, 0) << program.readAll().toStdString();

    // Another X client finds the window by its title.
    const bool found = PumpUntil([&] {
        // xwininfo fails while no window has that name, so a fresh one is started until the window
        // is there or time runs out.
        QProcess finder;
        finder.start(xwininfo, {QStringLiteral("-display"), display, QStringLiteral("-name"), Tool_Name(kTool)});
        return finder.waitForFinished(5000) && finder.exitCode() == 0;
    });
    EXPECT_TRUE(found);
    PostMessage(window, kCommandMessage, Command(1350), 0);
    EXPECT_TRUE(WaitForEnd());
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    // The server goes last, since the program needs its display until it has ended.
    server.terminate();
    server.waitForFinished();
}

/*
 * Feeds parameter lists to ParseCommandLine and checks the text, flags, tool number and log file
 * name it puts into TMVParamsFound. Two kinds of state outlive a call: the count of parameters
 * already consumed, and the log settings with keeping_log. The fixture resets the count before
 * each test and both afterwards, and its Parse helper resets the count before every call. Only the
 * last test calls ParseCommandLine directly, because it checks that the count carries over.
 */
#include "programs/bytescope/parameter_handling.h"

#include "outside/logging_utilities.h"
#include "outside/my_types.h"
#include "outside/user_folders.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class ParameterHandling : public ::testing::Test {
protected:
    void SetUp() override { ResetParametersConsumed(); }
    void TearDown() override
    {
        SetLogFilename(QString());
        keeping_log = false;
        ResetParametersConsumed();
    }
    // Resets the count so that the whole list is read, however many parameters an earlier call
    // consumed.
    TMVParamsFound Parse(const QStringList &parameters)
    {
        TMVParamsFound found;
        ResetParametersConsumed();
        ParseCommandLine(parameters, found);
        return found;
    }
    testsupport::ScratchDir dir;
};

TEST_F(ParameterHandling, SwitchesFileNamesAndToolNames)
{
    const QString tool = GetShortToolFilename(17);
    // An empty name would turn the tool rows below into empty parameters, which are simply
    // skipped.
    ASSERT_FALSE(tool.isEmpty());
    struct Case {
        QStringList parameters;
        QString formatted;
        uint16_t flags;
        // 21 when no parameter names a tool.
        int tool;
    };
    // Switches are one letter after "/", "-" or "\", and case matters: "/C" sets its flag, while
    // "/c" and the unknown "/x" vanish without one. Two prefix characters, or more than one letter
    // as in "/CC", count as text. Text parts are joined with one space and empty ones are skipped.
    // A tool name must match in case too, and it stays in the text as well as setting flag and
    // number.
    const Case cases[] = {
        {{QStringLiteral("/c")}, QString(), 0, 21},
        {{QStringLiteral("/C")}, QString(), kParamC, 21},
        {{QStringLiteral("-K"), QStringLiteral("\\W")}, QString(), kParamK | kParamW, 21},
        {{QStringLiteral("/I"), QStringLiteral("/G"), QStringLiteral("/F")}, QString(), kParamI | kParamG | kParamF, 21},
        {{QStringLiteral("/x")}, QString(), 0, 21},
        {{QStringLiteral("//")}, QStringLiteral("//"), 0, 21},
        {{QStringLiteral("\\\\")}, QStringLiteral("\\\\"), 0, 21},
        {{QStringLiteral("/CC")}, QStringLiteral("/CC"), 0, 21},
        {{QStringLiteral("my"), QStringLiteral("file.txt")}, QStringLiteral("my file.txt"), 0, 21},
        {{QString(), QStringLiteral("a"), QString(), QStringLiteral("b")}, QStringLiteral("a b"), 0, 21},
        {{tool}, tool, kParamTool, 17},
        {{tool.toUpper()}, tool.toUpper(), 0, 21},
        {{QStringLiteral("/C"), QStringLiteral("a.txt"), tool}, QStringLiteral("a.txt ") + tool, kParamC | kParamTool, 17},
        {{}, QString(), 0, 21},
    };
    for (const Case &c : cases) {
        const TMVParamsFound found = Parse(c.parameters);
        SCOPED_TRACE(c.parameters.join(u'|').toStdString());
        EXPECT_EQ(found.formatted_params, c.formatted);
        EXPECT_EQ(found.parms_found, c.flags);
        EXPECT_EQ(found.tool_wanted, c.tool);
        EXPECT_TRUE(found.logfilename.isEmpty());
    }
}

TEST_F(ParameterHandling, LogAloneGoesToThePrivateTemporaryFolder)
{
    const TMVParamsFound found = Parse({QStringLiteral("/log")});
    EXPECT_EQ(found.parms_found, kParamLog);
    EXPECT_EQ(QFileInfo(found.logfilename).fileName(), QStringLiteral("MVlog.txt"));
    EXPECT_EQ(QFileInfo(found.logfilename).absolutePath(), QFileInfo(PrivateWorkingFolder()).absoluteFilePath());
    EXPECT_TRUE(found.logfilename.startsWith(QDir::tempPath()));
    // Parsing alone switches logging on, before any line is written.
    EXPECT_TRUE(keeping_log);
    EXPECT_TRUE(found.formatted_params.isEmpty());
}

TEST_F(ParameterHandling, LogTakesTheNextParameterWhateverItIs)
{
    const QString log = dir.file(QStringLiteral("run.log"));
    TMVParamsFound found = Parse({QStringLiteral("/log"), log, QStringLiteral("show me.txt")});
    EXPECT_EQ(found.logfilename, log);
    EXPECT_EQ(found.formatted_params, QStringLiteral("show me.txt"));
    EXPECT_EQ(found.parms_found, kParamLog);
    EXPECT_TRUE(keeping_log);
    // Shows that the parser also passed the name on to the logging code, not just to the result.
    AddToLogFile(QStringLiteral("a line"), false);
    EXPECT_TRUE(testsupport::ScratchDir::read(log).contains("a line"));

    // "/log -C": the switch is the log file's name (here relative to the
    // scratch folder) and sets no flag.
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    found = Parse({QStringLiteral("/log"), QStringLiteral("-C")});
    // The current folder belongs to the whole process, so it is put back straight after the parse.
    QDir::setCurrent(before);
    EXPECT_EQ(found.parms_found, kParamLog);
    EXPECT_EQ(QFileInfo(found.logfilename).fileName(), QStringLiteral("-C"));
    EXPECT_TRUE(found.formatted_params.isEmpty());
}

TEST_F(ParameterHandling, UnwritableLogLeavesLoggingOff)
{
    const QString readOnly = dir.write(QStringLiteral("ro.log"), "old");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    // Append mode does not truncate, so this probe leaves "old" in place for the check at the end.
    const bool canStillWrite = QFile(readOnly).open(QIODevice::Append);  // running as root
    for (const QString &name : {dir.path(), dir.file(QStringLiteral("missing/folder/x.log")), readOnly}) {
        if (name == readOnly && canStillWrite)
            continue;
        SCOPED_TRACE(name.toStdString());
        // Starts as true, so the check below proves that a failed log turns logging off and does
        // not merely leave it off.
        keeping_log = true;
        const TMVParamsFound found = Parse({QStringLiteral("/log"), name, QStringLiteral("f.txt")});
        EXPECT_FALSE(keeping_log);
        EXPECT_TRUE(found.logfilename.isEmpty());
        // The unusable name is still consumed as the log's name and does not slip into the text.
        EXPECT_EQ(found.formatted_params, QStringLiteral("f.txt"));
    }
    // The parser does not create missing parent folders for a log.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("missing"))));
    EXPECT_EQ(testsupport::ScratchDir::read(readOnly), QByteArray("old"));
}

TEST_F(ParameterHandling, LaterCallsStartAfterTheParametersConsumed)
{
    const QStringList parameters{QStringLiteral("a"), QString(), QStringLiteral("/C"), QStringLiteral("b")};
    TMVParamsFound found;
    // Consumes all four parameters, the empty one and the switch included.
    ParseCommandLine(parameters, found);
    EXPECT_EQ(found.formatted_params, QStringLiteral("a b"));
    // Five parameters with four already consumed leave only "c". The result is filled afresh: the
    // flag from "/C" and the text "a b" are gone.
    ParseCommandLine(parameters + QStringList{QStringLiteral("c")}, found);
    EXPECT_EQ(found.formatted_params, QStringLiteral("c"));
    EXPECT_EQ(found.parms_found, 0);
    EXPECT_EQ(found.tool_wanted, 21);
    // Now the count, 5, exceeds the list's four entries; nothing is read and the text comes back
    // empty.
    ParseCommandLine(parameters, found);
    EXPECT_TRUE(found.formatted_params.isEmpty());
}

}  // namespace

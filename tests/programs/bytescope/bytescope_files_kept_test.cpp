// Bytescope's file-writing operations over the hostile tree: the log file
// named on the command line and the texts' lines saved as plain text or
// rich text. Each row names the file the user gave and what may be created
// or changed; anything else that changes fails the row. The colour file
// lives beside the program's ini file, in its own working folder.
#include "programs/bytescope/parameter_handling.h"
#include "programs/bytescope/textstringgridU.h"

#include "outside/logging_utilities.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/myfilehandling.h"
#include "outside/run_context.h"
#include "file_tree_check.h"
#include "named_save_rows.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using testsupport::HostileTree;
using testsupport::NameIn;
using testsupport::ScratchDir;
using testsupport::TreeAllowance;
using testsupport::TreeChange;

TEST(BytescopeFilesKept, TheLogNamedOnTheCommandLineIsTheOnlyFileWritten)
{
    struct Row {
        const char *what;
        const char *log;
        bool logging;  // lines go to the log
        TreeAllowance allowed;
        const char *written;  // the file the lines reach
    };
    const Row rows[] = {
        {"a new log beside the texts", "run.log", true, {{"run.log"}, {}, {}}, "run.log"},
        {"a log the user keeps", "a.txt", true, {{}, {"a.txt"}, {}}, "a.txt"},
        {"a leading dash", "-n.txt", true, {{}, {"-n.txt"}, {}}, "-n.txt"},
        {"through a link, into its target", "link-to-utf8.txt", true, {{}, {"utf8.txt"}, {}}, "utf8.txt"},
        {"through a dangling link, as its target", "dangling.txt", true, {{"missing.txt"}, {}, {}}, "missing.txt"},
        {"a read-only file", "readonly.txt", false, {}, nullptr},
        {"a folder", "sub", false, {}, nullptr},
        {"a folder that is not there", "nowhere/run.log", false, {}, nullptr},
        {"a link loop", "loop1", false, {}, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir scratch;
        HostileTree tree(scratch);
        TMVParamsFound found;
        tree.expectOnlyTouches(
            [&] {
                ResetParametersConsumed();
                ParseCommandLine({QStringLiteral("/log"), NameIn(tree, row.log)}, found);
                AddToLogFile(QStringLiteral("a line of the log"), false);
            },
            row.allowed);
        EXPECT_EQ(keeping_log, row.logging);
        if (row.written) {
            EXPECT_TRUE(tree.read(row.written).contains("a line of the log"));
        }
        SetLogFilename(QString());
        keeping_log = false;
        ResetParametersConsumed();
    }
}

TEST(BytescopeFilesKept, SavedLinesWriteOnlyTheFileNamed)
{
    ProcessRunContext().panic_mode.store(0);
    TTextStringGridVirtual grid;
    TStringlistAndColour_rec text;
    text.Stringlist = std::make_shared<TStringListLineSource>(QStringList{QStringLiteral("first"), QStringLiteral("second")});
    auto array = std::make_shared<std::vector<TStringlistAndColour_rec>>(std::vector<TStringlistAndColour_rec>{text});
    grid.SetupTheStrings(array, true);

    for (const int format : {0, 3})
        testsupport::ExpectNamedSaveKeepsTheTree(format == 0 ? "plain text" : "rich text", [&](const QString &name) {
            return grid.SavedAsText(name, true, format);
        });
}

/*
 * Checks the table of tools, numbered 0 to 21, and the decoding of command messages sent by a
 * calling program. The table yields a display name, a short and a full file name and a signature
 * per tool, and a number outside it gives empty names. SetCurrentTool works on the shared
 * current_tool_var, so the calls in its test build on one another.
 */
#include "outside/mdef_mini.h"
#include "outside/my_types.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <gtest/gtest.h>

TEST(ToolTable, ProgramsOfThisSystemCarryTheirNames)
{
    struct Case {
        int tool;
        const char *name;
        const char *file;
    };
    const Case cases[] = {
        {4, "Morvelin", "morvelin"},       {6, "Formatmill", "formatmill"},   {8, "Netharvest", "netharvest"},
        {9, "Classnote", "classnote"},     {10, "Legacylift", "legacylift"},  {13, "Glyphcensus", "glyphcensus"},
        {14, "Contrastor", "contrastor"},  {15, "Diskkit", "diskkit"},        {17, "Bytescope", "bytescope"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Tool_Name(c.tool), QLatin1String(c.name)) << c.tool;
        EXPECT_EQ(GetShortToolFilename(c.tool), QLatin1String(c.file)) << c.tool;
    }
}

TEST(ToolTable, EveryToolHasADistinctNameFileAndSignature)
{
    QSet<QString> names, files;
    QSet<int32_t> signatures;
    for (int tool = 0; tool <= 21; ++tool) {
        const QString file = GetShortToolFilename(tool);
        EXPECT_FALSE(Tool_Name(tool).isEmpty()) << tool;
        EXPECT_EQ(file, file.toLower()) << tool;
        EXPECT_FALSE(file.endsWith(QLatin1String(".exe"))) << tool;
        EXPECT_EQ(GetFullToolFilename(tool), QDir(QCoreApplication::applicationDirPath()).filePath(file));
        names.insert(Tool_Name(tool));
        files.insert(file);
        // A set drops duplicates, so its size reaches 22 only when no two tools share a value.
        signatures.insert(CurrentSignature[size_t(tool)]);
    }
    EXPECT_EQ(names.size(), 22);
    EXPECT_EQ(files.size(), 22);
    EXPECT_EQ(signatures.size(), 22);
    for (int tool : {-1, 22, 255}) {
        EXPECT_TRUE(Tool_Name(tool).isEmpty());
        EXPECT_TRUE(GetShortToolFilename(tool).isEmpty());
        EXPECT_TRUE(GetFullToolFilename(tool).isEmpty());
    }
}

TEST(ToolTable, SetCurrentToolKeepsANumberOutsideTheTable)
{
    // A refused number returns the tool already set, so 22 and -1 give 10 here.
    EXPECT_EQ(SetCurrentTool(10), 10);
    EXPECT_EQ(current_tool_var, 10);
    EXPECT_EQ(SetCurrentTool(22), 10);
    EXPECT_EQ(SetCurrentTool(-1), 10);
    // The test program's name is no tool's name.
    EXPECT_EQ(SetCurrentTool(), 10);
    EXPECT_EQ(SetCurrentTool(0), 0);
}

TEST(CommandsFromCaller, OnlyMessage1025CarriesACommand)
{
    struct Case {
        uint32_t msg;
        qintptr wParam;
        bool decoded;
        int32_t command;
    };
    // The low 16 bits are the command and the bits above them a tool number. They are read
    // unsigned, so FFFF gives 65535, not -1.
    const Case cases[] = {
        {1025, 233, true, 233},
        {1025, (4 << 16) | 6122, true, 6122},  // the sender's tool number is dropped
        {1025, (21 << 16) | 0xFFFF, true, 0xFFFF},
        {1025, 0, true, 0},
        {1024, 233, false, 0},
        {1252, 233, false, 0},
    };
    for (const auto &c : cases) {
        // Starting at -7 shows that an undecoded message still sets the command to 0.
        int32_t command = -7;
        EXPECT_EQ(MessageFromCallingProgram(c.msg, c.wParam, 0, command), c.decoded) << c.msg << " " << c.wParam;
        EXPECT_EQ(command, c.command) << c.msg << " " << c.wParam;
    }
    EXPECT_EQ(global_own_HWnd, 0);
}

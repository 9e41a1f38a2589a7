#pragma once
// The suite's tool table: each tool's display name, program file name and
// the signature written into the files it saves.
//
// Tool numbers 0 to 21. The programs of this system are 6 Formatmill,
// 8 Netharvest, 9 Classnote, 10 Legacylift, 13 Glyphcensus, 14 Contrastor,
// 15 Diskkit and 17 Bytescope; the others (0 word lists, 1 concordances,
// 2 key words, 4 the suite's shell, ...) are programs of the suite outside
// this system. Tool 21 stands for "no particular tool".

#include "my_types_mini.h"

#include <QString>

#include <array>
#include <cstdint>

// The tools of the table that code of this system names: the word-list
// tool writes the word lists that the key-word tool reads, and the cut of a
// key-word list to its wanted size depends on which tool runs.
enum TToolNumber : int {
    WordlistTool = 0,      // word lists
    ConcordancerTool = 1,  // concordances
    KeywordsTool = 2,      // key words
    ShellTool = 4,         // the suite's controlling shell program
    FormatmillTool = 6,
    NetharvestTool = 8,
    ClassnoteTool = 9,
    LegacyliftTool = 10,
    GlyphcensusTool = 13,
    ContrastorTool = 14,
    DiskkitTool = 15,
    BytescopeTool = 17,
};

// The codes a program hands the shell when its main form is made and when it
// is freed.
enum TShellStatusCode : uint16_t {
    ShellToolEnding = 4600,
    ShellToolStarted = 4601,
};

// The 32-bit signature that begins every file a tool saves; one per tool,
// all distinct.
extern const std::array<int32_t, MaxToolNumber + 1> CurrentSignature;

// The base address of the suite's web help pages.
extern const char MorvelinHelpURL[];

// Sets current_tool_var from the name of the running program (its file name
// without folder, compared case-insensitively with the tools' short file
// names) and returns it; a program that is no tool of the table leaves the
// value as it was.
tool_type SetCurrentTool();
// Sets current_tool_var to the given tool (ignored unless 0..21); returns it.
tool_type SetCurrentTool(int tool);

// The tool's display name; empty for a number outside 0..21.
QString Tool_Name(int tool);
// The tool's program file name without folder: its lower-case program name
// (no ".exe" on this system); empty for a number outside 0..21.
QString GetShortToolFilename(int tool);
// The tool's program beside the running program
// (QCoreApplication::applicationDirPath()); empty for a number outside 0..21.
QString GetFullToolFilename(int tool);

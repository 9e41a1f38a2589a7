#include "my_types.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

struct TToolEntry {
    const char *name;       // display name
    const char *shortName;  // program file name
};

// Programs of this system carry their own names; the others have names of
// the suite's own choosing.
constexpr std::array<TToolEntry, MaxToolNumber + 1> kTools{{
    {"WordLister", "wordlister"},        // 0 word lists
    {"Concordancer", "concordancer"},    // 1 concordances
    {"KeyWordFinder", "keywordfinder"},  // 2 key words
    {"TextAligner", "textaligner"},      // 3
    {"Morvelin", "morvelin"},            // 4 the suite's shell
    {"TextViewer", "textviewer"},        // 5
    {"Formatmill", "formatmill"},        // 6
    {"CorpusBuilder", "corpusbuilder"},  // 7
    {"Netharvest", "netharvest"},        // 8
    {"Classnote", "classnote"},          // 9
    {"Legacylift", "legacylift"},        // 10
    {"TagEditor", "tageditor"},          // 11
    {"ListEditor", "listeditor"},        // 12
    {"Glyphcensus", "glyphcensus"},      // 13
    {"Contrastor", "contrastor"},        // 14
    {"Diskkit", "diskkit"},              // 15
    {"SettingsManager", "settingsmanager"},  // 16
    {"Bytescope", "bytescope"},          // 17
    {"Transcoder", "transcoder"},        // 18
    {"WebHelp", "webhelp"},              // 19
    {"BatchRunner", "batchrunner"},      // 20
    {"AnyTool", "anytool"},              // 21 no particular tool
}};

bool validTool(int tool) { return tool >= 0 && tool <= MaxToolNumber; }

}  // namespace

// "MV" in the high half and the tool number in the low half: distinct per
// tool and unlikely at the start of a foreign file.
constinit const std::array<int32_t, MaxToolNumber + 1> CurrentSignature = [] {
    std::array<int32_t, MaxToolNumber + 1> s{};
    for (int tool = 0; tool <= MaxToolNumber; ++tool)
        s[size_t(tool)] = int32_t(0x4D560000 | (0x0600 + tool));
    return s;
}();

const char MorvelinHelpURL[] = "https://help.morvelin.org/";

tool_type SetCurrentTool()
{
    QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        program.chop(4);
    for (int tool = 0; tool <= MaxToolNumber; ++tool) {
        if (program.compare(QLatin1String(kTools[size_t(tool)].shortName), Qt::CaseInsensitive) == 0) {
            current_tool_var = tool_type(tool);
            break;
        }
    }
    return current_tool_var;
}

tool_type SetCurrentTool(int tool)
{
    if (validTool(tool))
        current_tool_var = tool_type(tool);
    return current_tool_var;
}

QString Tool_Name(int tool)
{
    return validTool(tool) ? QString::fromLatin1(kTools[size_t(tool)].name) : QString();
}

QString GetShortToolFilename(int tool)
{
    return validTool(tool) ? QString::fromLatin1(kTools[size_t(tool)].shortName) : QString();
}

QString GetFullToolFilename(int tool)
{
    if (!validTool(tool))
        return QString();
    return QDir(QCoreApplication::applicationDirPath()).filePath(GetShortToolFilename(tool));
}

/*
 * Works out which ini file holds a small program's form state and hands that name to the routines
 * that read and write it.
 */
#include "small_program_ini.h"

#include "core/mvelin_minimal.h"
#include "outside/rtl_exceptions.h"
#include "readandsaveini.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

std::function<QString()> DocumentsFolderSource;
std::function<QString()> SmallProgramFileSource;

namespace {

QString ProgramFile()
{
    // The replacement is looked up at every call, so setting or clearing it takes effect at once.
    return SmallProgramFileSource ? SmallProgramFileSource() : QCoreApplication::applicationFilePath();
}

QString WithoutTrailingSeparator(QString folder)
{
    // The size test keeps a lone "/" whole, since chopping it would leave an empty path.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

}  // namespace

QString GetMyDocumentsFolder()
{
    const QString folder = DocumentsFolderSource
                               ? DocumentsFolderSource()
                               : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty answer stops here, before "/mvelin6" could be appended to nothing and name a folder
    // at the root.
    if (folder.isEmpty())
        throw Exception(QStringLiteral("Couldn't find My Documents folder location."));
    return WithoutTrailingSeparator(folder);
}

QString GetUserFolder()
{
    return GetMyDocumentsFolder() + QStringLiteral("/mvelin6");
}

QString SmallProgramIniFilename(bool inUserFolder)
{
    const QString program = ProgramFile();
    // The documents folder is asked for in this branch alone, so its exception cannot arise for a
    // file beside the program.
    if (inUserFolder)
        return IniFilenameFor(GetUserFolder(), program);
    // Beside the program: its own folder, so IniFilenameFor gives the full
    // name with the extension changed.
    return IniFilenameFor(QFileInfo(program).absolutePath(), program);
}

void LoadFormState(QWidget *form, bool inUserFolder)
{
    ReadFormSettingsFromIni(form, SmallProgramIniFilename(inUserFolder));
}

bool SaveFormState(QWidget *form, bool inUserFolder)
{
    // Loading finds what was saved only when both calls pass the same inUserFolder.
    return SaveFormSettingsToIni(form, SmallProgramIniFilename(inUserFolder));
}

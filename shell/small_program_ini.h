#pragma once
// Where the file toolbox and the word-pair program keep the state of their
// main window's controls: an ini file named after the program file (its
// name without folder, the extension changed to ".ini"), in the user folder
// "mvelin6" inside the user's documents folder, or beside the program file.
// Loading and saving go through the ini file and form walker of
// readandsaveini.h; the file is that unit's (UTF-16, header lines, one
// section per control).

#include <QString>

#include <functional>

class QWidget;

// The user's documents folder (QStandardPaths::DocumentsLocation), without a
// trailing separator. Raises Exception("Couldn't find My Documents folder
// location.") when the system names none.
QString GetMyDocumentsFolder();
// Where GetMyDocumentsFolder looks; empty means the system's documents
// folder. Tests point it elsewhere (an empty answer means "none").
extern std::function<QString()> DocumentsFolderSource;

// GetMyDocumentsFolder() + "/mvelin6", without a trailing separator. Nothing
// is created here.
QString GetUserFolder();

// The program file whose name the ini file takes; empty means the running
// program (QCoreApplication::applicationFilePath()). Tests name another.
extern std::function<QString()> SmallProgramFileSource;

// In the user folder: GetUserFolder() + "/" + the program's file name with
// ".ini" in place of its extension ("diskkit" gives "diskkit.ini"), wherever
// the program lies. Otherwise the program's full file name with ".ini".
QString SmallProgramIniFilename(bool inUserFolder);

// Restores the form's controls from SmallProgramIniFilename(inUserFolder);
// nothing happens when that file does not exist. The documents-folder
// exception reaches the caller.
void LoadFormState(QWidget *form, bool inUserFolder);
// Saves the form's controls to SmallProgramIniFilename(inUserFolder), making
// the folder when missing. Returns whether the file was written (a failed
// write is reported by SaveFormSettingsToIni and leaves the old file whole).
// The documents-folder exception reaches the caller.
bool SaveFormState(QWidget *form, bool inUserFolder);

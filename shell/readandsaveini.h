#pragma once
// The program's ini file and the walker that keeps the state of a form's
// controls in it from one run to the next.
//
// TMyIniFile holds the whole file in memory, in its own order; nothing
// reaches the disk until UpdateFile, which writes UTF-16 little-endian with a
// byte-order mark, CR LF line ends and four fixed header lines:
//
//     Automatically generated file. CAREFUL!!!
//     A program from Tamberlow created this settings file.
//     ; Delete it if you want.
//     ; Modify it at your own risk!
//     <empty line>
//     [Section]
//     key=value
//     <empty line>
//     ...
//
// Reading takes UTF-16 in either byte order (with its mark), UTF-8 and
// UTF-16LE without a mark, CR LF, LF or CR line ends. A line is a section
// header only when it starts with "[", ends with "]" and holds no "=".
// Lines before the first section, lines starting with ";" and lines without
// "=" are dropped, so the header never survives a read and every save writes
// it once, afresh. A key is trimmed; its value is everything after the first
// "=", exactly (leading blanks, "=" and "]" included). Section and key names
// are found without regard to case; a section that comes twice is read as
// one, and a key that comes twice keeps its first value.
//
// The walker saves each named control of a form in a section named after it
// (the control's objectName), by the kind of the control:
//
//     kind                          keys
//     list views                    none: not saved, not entered
//     TCheckGroup                   "checked0", "checked1", ... (1 or 0)
//     QDateEdit / QDateTimeEdit     "text": the date in the locale's short form,
//                                     with a four-digit year
//     QCheckBox, QRadioButton       "checked" (1 or 0)
//     QSpinBox                      "value"
//     TRadioGroup                   "i": the chosen item, -1 for none
//     QComboBox                     "[v0]", "[v1]", ...: the items; "i"
//     TFileNameEdit                 "text"; with several files "[v0]"... and "text"
//     TFolderNameEdit, QLineEdit,   "text" (a password edit's text only in
//       QDoubleSpinBox                protected form)
//     QPlainTextEdit                "[v0]", ...: at most its first 50 lines
//     anything else                 none; the controls inside it are walked
//
// Compound controls (form_controls.h) are never entered. A control without a
// name is not saved; the controls inside an unnamed container still are. A
// control whose section the file lacks is left as it is on load, so a control
// new to a form keeps its designed state; within a section a missing key reads
// as false, 0 or -1.
//
// Folders and files in file and folder edits are stored with the program's
// drive (the mount point of the program file's file system) replaced by
// "app_drive$", so the settings follow a suite carried on a removable drive.

#include "outside/rtl_graphics.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QObject;
class QWidget;

class TMyIniFile {
public:
    // Reads the file; a missing, unreadable or empty file gives an empty ini.
    explicit TMyIniFile(const QString &fileName);

    QString FileName() const { return fileName_; }

    // The four header lines, in file order.
    static const QStringList &HeaderLines();

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Line breaks in a value are written as blanks: a value is one line.
    void WriteString(const QString &section, const QString &key, const QString &value);
    // Decimal or "$" hexadecimal; the default for anything else.
    int32_t ReadInteger(const QString &section, const QString &key, int32_t defaultValue) const;
    void WriteInteger(const QString &section, const QString &key, int32_t value);
    // Any integer but 0 is true; "1" and "0" are written.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    void WriteBool(const QString &section, const QString &key, bool value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSections() const;
    // The section's lines as key=value, in file order.
    QStringList ReadSectionValues(const QString &section) const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);
    // The file's lines below the header: per section its header line, its
    // key=value lines and an empty line.
    QStringList GetStrings() const;

    // Writes the file (header, empty line, sections) through a temporary
    // file renamed over the old one. False when it could not be written: the
    // old file is then left as it was and `error` says why.
    bool UpdateFile(QString *error = nullptr) const;

    // Reads a colour: its text form ("clRed", "$00FF8000"), the same with a
    // leading "#", or "r.g.b" in decimal (each part taken modulo 256). The
    // default for anything else.
    TColor ReadColor(const QString &section, const QString &key, TColor defaultValue) const;
    void WriteColor(const QString &section, const QString &key, TColor value);

    // The values of the section's keys in file order; a last key "i" with an
    // integer value (a combo box's choice) is left out.
    void ReadMultiString(const QString &section, QStringList &strings) const;
    // Writes text under "[v" + index + "]".
    void WriteOneString(const QString &section, const QString &text, int index);
    // Replaces the section's keys by one "[vN]" key per line. The section
    // stays, empty, for an empty list, so that an emptied control is not
    // taken for one never saved.
    void WriteMultiString(const QString &section, const QStringList &strings);
    // The same with at most the first `maximum` lines.
    void WriteMultiStringMax(const QString &section, const QStringList &strings, int maximum);

private:
    struct TKeyValue {
        QString key;
        QString value;
    };
    struct TSection {
        QString name;
        QList<TKeyValue> values;
    };

    void Parse(const QString &text);
    const TSection *FindSection(const QString &name) const;
    TSection *FindSection(const QString &name);
    TSection &AddSection(const QString &name);

    QString fileName_;
    QList<TSection> sections_;
};

// ---------------------------------------------------------------- passwords

// Keeps a password edit's text out of the file in readable form. Protect
// gives the text to store; Unprotect gives the password back. Either answers
// false when it cannot, and the password is then not kept (written empty,
// loaded empty).
class TPasswordProtector {
public:
    virtual ~TPasswordProtector() = default;
    virtual bool Protect(const QString &password, QString &stored) = 0;
    virtual bool Unprotect(const QString &stored, QString &password) = 0;
};
// Puts a protector in force (not owned); null, the start state, keeps no
// password at all.
void SetPasswordProtector(TPasswordProtector *protector);
TPasswordProtector *PasswordProtector();

// ---------------------------------------------------------------- stored paths

// The mount point of the program file's file system with a trailing "/".
QString ProgramDriveFolder();
// Where ProgramDriveFolder looks; empty means the program file's mount point.
// Tests point it elsewhere.
extern std::function<QString()> ProgramDriveSource;

// The stored form of a path: a path that begins with ProgramDriveFolder()
// (compared case-sensitively, as the file system does) has that part
// replaced by "app_drive$". An empty path stays empty.
QString MakeStoredPath(const QString &path);
// The path of a stored text: "app_drive$" at the very start becomes
// ProgramDriveFolder(). As a file: when no such file exists but its folder
// does, the folder (with its trailing "/"); otherwise the path as it is. As a
// folder: empty when neither a folder nor a file of that name exists. Paths
// are only looked at, never created or opened.
QString ResolveStoredPath(const QString &text, bool asFile);

bool IsFileOrFolderNameEdit(const QObject *component);
bool IsMultiFileNameEdit(const QObject *component);

// ---------------------------------------------------------------- the walker

// Loads or saves the controls below `owner`, depth first, in creation order.
// `spare` is carried through and not used.
void ReadOrWriteComponentStates(QWidget *owner, TMyIniFile &ini, int spare, bool load);
// The multi-line case: memos and file edits that take several files.
void ReadOrWriteMultiLineControl(TMyIniFile &ini, bool load, QWidget *component);

// Loads the form's controls from the ini file when it exists; otherwise
// touches nothing.
void ReadFormSettingsFromIni(QWidget *form, const QString &fileName);
// Saves the form's controls into the ini file, keeping the sections of
// controls no longer on the form. The folder is made when missing. A failure
// (folder, disk full, no right to write) leaves the old file whole and is
// reported once: to the user when the form is there to show it over, else in
// the log. Returns whether the file was written; never throws.
bool SaveFormSettingsToIni(QWidget *form, const QString &fileName);

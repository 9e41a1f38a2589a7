#pragma once
// The save-as options dialog of the results grid: target file and format,
// rows, columns, numbers, headings, separator and concordance characters.
// It fills a TMVExportSettings that the grid's exports read. One dialog
// lives per program, so its choices stay from one save to the next.
//
// Rows are grid rows counted from 0: with h header lines, rows 0..h-1 are
// the lines, row h the heading row, rows from h + 1 the entries. Columns in
// the columns box start at 1 for the grid's first column; column_list holds
// 0-based grid columns.

#include "core/work_MV_base.h"
#include "outside/message_bus.h"
#include "shell/tmsstyleablef.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

struct TMVExportSettings {
    uint8_t output_mode = 0;
    uint8_t separate_thousands = 1;
    uint8_t include_numbers = 1;
    uint8_t include_headings = 1;
    uint8_t exclude_lemmatised = 0;
    uint8_t format = 0;  // 0 text, 1 XML, 2 workbook, 3 rich text, 4 the list's own type, 5 all files
    int32_t first_row = -1;
    int32_t first_column = -1;
    int32_t last_row = -1;
    int32_t last_column = -1;
    QList<int32_t> column_list;  // 0-based grid columns, ascending
    QList<int32_t> row_list;     // grid rows, ascending
    QString separator = QStringLiteral("\t");
    QString file_name;
};

inline constexpr int SaveAsHelpContext = 1360;
inline const QString ProvideAFilenameOrCancel = QStringLiteral("Please provide a file name or cancel.");

// "%d" when a = b, else "%d-%d".
QString SaveAsRange(int a, int b);
// The rows box text: grid rows of the selection or of the whole grid.
QString SaveAsRowsText(int allRows, int extraHeaders, bool includeHeadings, bool selectionOnly,
                       const TGridRect &selection);
// The columns box text, 1 for the grid's first column. toolIsNumber7: the
// current tool is number 7 of the tool table (its column 1 holds data).
QString SaveAsColumnsText(int allColumns, bool includeNumbers, bool selectionOnly, const TGridRect &selection,
                          bool toolIsNumber7 = false);
// The numbers of a rows (kind 0) or columns (kind 1, the text counts from 1)
// text, 0-based, ascending, each once, cut to 0..limit-1: items are numbers
// or ranges "a-b" joined by commas; an item that does not parse or runs
// backwards is left out, so the list never grows past the grid.
QList<int32_t> ExportNumberList(const QString &text, int kind, int limit);

// A text made into an XML element name: characters other than letters,
// digits, "_", "-" and "." become "_", and a name that would not start
// with a letter or "_" gets a leading "_".
QString LegalXMLElementTypeNamefromString(const QString &text);

// Where an existing file is kept when a save replaces it: the name with its
// extension changed to ".BAK" ("list.txt" gives "list.BAK"), unless another
// file in the folder has the same name before its extension ("list.xls"
// beside "list.txt") and so would keep its own old copy there too; then the
// whole name gets ".BAK" added ("list.txt.BAK"), as does a ".BAK" file itself.
QString SaveAsBackupFilename(const QString &fileName);

// The file extension (no dot) of an export format for a list type.
QString DefaultExtFromSaveASFormat(int format, int listType);

class TSaveAsTxtDlgFeb2012 : public TTMSStylableForm {
public:
    explicit TSaveAsTxtDlgFeb2012(QWidget *parent = nullptr);

    void SetupSaveAs(int aSaveASCharacters, const QString &AInitialDir, const TGridRect &ASelection, int aColumns,
                     int aRows, int AListType, int Aextra_headers);
    // Collects the choices; the dialog's result is mrOk, or stays mrNone
    // (the dialog stays open) for an empty name, a refused overwrite or a
    // backup that could not be made. The backup of an existing target is a
    // copy: the old file stays at its name until an export replaces it whole.
    // It takes SaveAsBackupFilename's name, or when something already holds
    // that, the first free "stem (2).BAK", "stem (3).BAK", ...; a file at
    // that name holding the very bytes of the target is the backup already.
    void BtnOKClick();
    // Told by the export how it ended: the backup BtnOKClick made of the
    // file named goes again when the export failed, so that a failed export
    // leaves the folder as it was.
    void ExportEnded(const QString &fileName, bool saved);
    void BtnHelpClick();
    void FormatChange();
    void ChkbxClick(QObject *Sender);
    // Opens the desktop's save dialog over the file types of the type box.
    void Browse();
    // What the save dialog gave: the name, and the type chosen there (-1:
    // none); the format follows the type.
    void FileDialogClosed(const QString &chosen, int filterIndex);

    int32_t AllColumns = 0;
    int32_t AllRows = 0;
    int32_t extra_headers = 0;
    uint8_t flist_type = 0;
    uint16_t SaveAsConcCharacters = 0;
    TMVExportSettings ExportSettings;
    QString TopXML, BottomXML;
    TGridRect selection;
    QString InitialDir;
    bool ToolIsNumber7 = false;
    // The main window the help request goes to (0: the program's own), and
    // the window the request names as its sender.
    TWindowHandle MainWindowHandle = 0;
    TWindowHandle HelpSender = 0;

    // Named controls (objectName as the member's name).
    QLineEdit *FileNameEdit = nullptr;
    QComboBox *FileTypeCombo = nullptr;
    QCheckBox *ExcludeLemmatisedChk = nullptr, *IncludeNumbersChk = nullptr, *IncludeHeadingsChk = nullptr,
              *SeparateThousandsChk = nullptr, *RowsSelectionChk = nullptr, *ColumnsSelectionChk = nullptr;
    QLineEdit *RowsEdit = nullptr, *ColumnsEdit = nullptr, *SpecifyEdit = nullptr;
    QRadioButton *TabRadio = nullptr, *SpecifyRadio = nullptr;
    QSpinBox *ConcCharactersSpin = nullptr;
    QLabel *ConcCharactersLabel = nullptr;
    QPushButton *BtnOK = nullptr, *BtnCancel = nullptr, *BtnHelp = nullptr;
    QToolButton *BrowseBtn = nullptr;

private:
    void fillRows();
    void fillColumns();

    // The backup BtnOKClick made, of which file, and the file it made there.
    QString backupMade_;
    QString backupOf_;
    std::pair<quint64, quint64> backupIdentity_{0, 0};
};

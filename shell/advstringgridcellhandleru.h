#pragma once
// The results grid: a table view bound to one results list that stores no
// cell of its own. Every cell it paints is asked of the list at paint time as
// a drawgrid_data_rec, so lists of any length show at once. The grid's models
// answer Qt's display, tool-tip, font, colour, alignment and accessible-text
// roles from that record too, so item views, keyboard search and screen
// readers see what is painted.
//
// Rows. With H header lines shown, grid rows 0..H-1 are the lines, row H is
// the heading row and rows from H + 1 show the list's rows: FixedRows is
// always H + 1 and RowCount H + OverallCount + Count + 1. The list and every
// event count in data rows (GridRowToDataRow: the heading row is data row
// 0, the first list row data row 1) or in list rows (data row - 1), never in
// grid rows.
//
// Frozen parts. The fixed rows and column 0 stay in view: the grid's own
// table shows the scrolling cells, and three small tables over its margins
// show the fixed rows, column 0 and their corner, scrolled in step with it.
// All four paint through DrawOneCell.

#include "core/work_MV_base.h"
#include "outside/mdef.h"
#include "outside/rtl_formatting.h"
#include "outside/tokvault_records.h"
#include "shell/toolpagesu.h"
#include "shell/unicode_conc_display2.h"

#include <QFont>
#include <QImage>
#include <QMetaType>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTableView>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAbstractTableModel;
class QComboBox;
class QKeyEvent;
class QMimeData;
class QMouseEvent;
class TMVGridModel;

using grid_alternatives = uint8_t;  // a TGridKind (outside/mdef.h)
using TKeyPressMode = uint8_t;       // 0 type-in, 1 set categories, 2 editing data
using Talphabetical_sort = uint8_t;  // sort kind of the last sort command, 0..5
using TNewColumnType = uint8_t;      // 0 a typed formula, 1 from the columns dialog
using TDeleteOrKeep = uint8_t;
using TStatusbarInfoType = uint8_t;

// Set by the first typed key of the program run.
extern bool Global_FirstKeypress;

// Virtual key codes the grid's key table works in; the keyboard's events are
// translated to them (the numeric pad's digits come as VK_NUMPAD0..9).
enum : uint16_t {
    VK_RETURN = 13, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
    VK_UP = 38, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46, VK_NUMPAD0 = 0x60,
    // The grid's own next-page and previous-page codes.
    VK_GRID_NEXTPAGE = 256, VK_GRID_PREVPAGE = 257
};

// The command message a grid answers (its WParam is 5000 + a menu tag) and
// the help request it posts to the main window (WParam the help context).
inline constexpr uint32_t MV_WM_GRID_COMMAND = 0x0400 + 5000;  // 6024
inline constexpr uint32_t MV_WM_HELP_REQUEST = 0x0400 + 144;   // 1168

// The bounds the grid keeps a column's width and a row's height within.
inline constexpr int GridMaxColumnWidth = 32767;
inline constexpr int GridMaxRowHeight = 4096;
inline constexpr int GridMinRowHeight = 1;

// The grid's commands: the WParam of its command message, 5000 + the tag of
// the data module's menu item that sends it. Each is named after that menu
// item; the few no menu item sends are named after the event they fire.
inline constexpr int FirstGridCommand = 5000;
inline constexpr int LastGridCommand = 5198;
enum class TGridCommand : int {
    GetStarted = 5000,
    Save1 = 5001,
    PlainText1 = 5002,
    Print1 = 5004,
    PrintSetup1 = 5005,
    FindFiles1 = 5006,
    Matchlist1 = 5007,
    NewFile = 5009,
    Resort1 = 5010,
    Zap1 = 5011,
    Delete1 = 5012,
    Deletetoend1 = 5013,
    Restore1 = 5014,
    Restoretoend1 = 5015,
    Find1 = 5016,
    SearchReplace1 = 5017,
    Mark1 = 5018,
    Joinrows1 = 5019,
    Unjoin1 = 5020,
    ReducetoN1 = 5021,
    Copy1 = 5022,
    EditData1 = 5023,
    XMLText1 = 5024,
    Lemmamatch1 = 5025,
    Excelspreadsheet1 = 5028,
    Layout1 = 5029,
    Grow1 = 5030,
    Shrink1 = 5031,
    Autosize1 = 5032,
    Refresh1 = 5033,
    Collocates1 = 5034,
    Collocates = 5035,
    Statistics = 5036,
    Summarystatistics1 = 5037,
    Filenames1 = 5038,
    Plot1 = 5039,
    Sourcetext1 = 5040,
    Links1 = 5041,
    Clusters1 = 5042,
    Clumps1 = 5043,
    Patterns1 = 5044,
    Associates1 = 5045,
    Unjoinall1 = 5047,
    JoinClusters1 = 5048,
    Concordance1 = 5050,
    Newcolumn1 = 5052,
    Mutualinformation1 = 5053,
    ClearSetcolumn1 = 5054,
    Uniformplot1 = 5055,
    Timeline1 = 5058,
    LoadKeywords1 = 5070,
    showrelatedtxts1 = 5075,
    Merge1 = 5078,
    SaveAsSameType1 = 5079,
    Undo1 = 5082,
    ReDo1 = 5083,
    DeleteIf1 = 5085,
    Removeduplicates1 = 5086,
    MatchTexts1 = 5090,
    Exit1 = 5091,
    Play1 = 5095,
    Alphabetical1 = 5096,
    Reversewordsort2 = 5097,
    Wordlengthsort1 = 5098,
    Casesensitive1 = 5099,
    ContextHelp1 = 5103,
    AutoJoin1 = 5104,
    ColumnTotals1 = 5114,
    Prefix1 = 5126,
    Suffix1 = 5127,
    Align1 = 5130,
    FindUnusual1 = 5131,
    ModifySet1 = 5141,
    ModifySearchphrase1 = 5142,
    UndoModifications1 = 5143,
    Highlightselectedcollocate1 = 5150,
    Follow1 = 5155,
    Tokens1 = 5162,
    Changelanguage1 = 5164,
    Findnextdeletedentry1 = 5165,
    Autocolumnwidth1 = 5166,
    Unmark1 = 5167,
    typeinchoice1 = 5176,
    SetCategoriesChoice1 = 5177,
    editingdataChoice1 = 5178,
    WordCloud1 = 5179,
    EditSetColumnItems = 5180,
    RichTextRTF1 = 5184,
    Play2 = 5186,
    Savelemmafile1 = 5193,
    Categorise1 = 5194,
    Freezecolumns1 = 5195,
    Showas1 = 5196,
    Reversedelete1 = 5198,
};

// A voice that speaks a text; the owner hands one to SpeakALine.
class TSpeechVoice {
public:
    virtual ~TSpeechVoice() = default;
    // False when no speech engine can be used.
    virtual bool Available() const = 0;
    // Speaks the text as data (never through a shell).
    virtual void Speak(const QString &text) = 0;
};
// The system's speech engine; unavailable when there is none.
std::unique_ptr<TSpeechVoice> MakeSystemVoice(QObject *parent = nullptr);

// Shows that a column cannot be edited, naming the editable ones ("2,4").
void CantEditThisColumnOfData(QWidget *OwnerForm, int column, const QString &editableColumns);

// A three-way answer of a sort event.
enum TtriBool : uint8_t { tbFalse, tbTrue, tbUnknown };

// What a copy to the clipboard includes; every option is on at creation.
struct TMVClipboardSettings {
    uint8_t ClipboardInclude_Text = 1;
    uint8_t ClipboardInclude_Image = 1;
    uint8_t ClipboardInclude_Headings = 1;      // the header lines and the heading row
    uint8_t ClipboardInclude_FixedColumn = 1;   // column 0
};

// One cell's font and colours, carried to a painter.
struct TCanvasSettings {
    QString fontname;
    int32_t fontsize = 0;
    uint8_t fontstyle = 0;  // stored style bits: 2 bold, 4 italic, 8 underline, 16 strike-out
    TColor brushcolour = 0;
    TColor fontcolour = 0;
};

// The painter's four default colours.
struct TMyCanvasColourRec {
    TColor text = clBlack;
    TColor highlighted_text = clHighlightText;
    TColor background = clWhite;
    TColor highlighted_background = clHighlight;
};
void TheGridDefaultColours(TMyCanvasColourRec &rec);

// Stored style bits (2 bold, 4 italic, 8 underline, 16 strike-out) on a font.
void StoredStyleToFontStyles(uint8_t bits, QFont &font);
// The stored style bits of a font.
uint8_t FontStylesToStoredStyle(const QFont &font);

// The painter's font, brush colour and pen colour.
TCanvasSettings FontSettingsFromCanvas(const QPainter &canvas);
// Font name (when given), size (when above 0), styles, brush and pen colour.
void ApplyCanvasSettings(QPainter &canvas, const TCanvasSettings &settings);

// A cell's record as the grid's models hand it over (GridRecordRole).
Q_DECLARE_METATYPE(drawgrid_data_rec)

// The members are defined in several units of shell/, one per job; each
// group below names its unit.
class TMVAdvStringGrid : public QTableView, public IToolWindowGrid {
public:
    explicit TMVAdvStringGrid(QWidget *AOwner = nullptr);
    ~TMVAdvStringGrid() override;

    // --- binding and cells (advstringgridcellhandleru.cpp, as are creation,
    // the models and the frozen parts)
    void MatchGridToListType(list_type aList_type, grid_alternatives aKindOfDisplay, TMVBaseDataClass *aMVList);
    // The only way to a cell's content: dataRow counts from the heading row.
    drawgrid_data_rec GetADrawgridDataRec(int ACol, int dataRow, bool textonly);
    drawgrid_data_rec HeaderStringRowRec(int ACol, int dataRow) const;
    bool GridDataHasIndex() const;
    // A new list owned by the caller: the selected data rows' list rows.
    std::unique_ptr<TMVLongintList> GetSelectedRowsAsList() const;

    // --- geometry in grid coordinates (advstringgridcellhandleru.cpp)
    int RowCount() const { return fRowCount; }
    int ColCount() const { return fColCount; }
    int FixedRows() const { return fFixedRows; }
    int FixedCols() const { return 1; }
    void SetColCount(int n);
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int AWidth);
    int RowHeights(int ARow) const;
    int GridRowToDataRow(int r) const;
    bool IsHeaderStringRow(int r) const { return GridRowToDataRow(r) < 0; }
    bool IsFixedOrHeaderRow(int r) const { return GridRowToDataRow(r) < 1; }
    bool IsValidCell(int c, int r) const { return c >= 0 && c < fColCount && r >= 0 && r < fRowCount; }
    // The list row of the current row; -1 on a fixed row.
    int RowToMVBaseListRow() const;
    // The real column shown at a screen column (columns can be moved; column
    // 0 stays in place); -1 outside the columns.
    int ColumnAtPosition(int screenColumn) const;
    // The screen column that shows a real column; -1 outside the columns.
    int PositionOfColumn(int ACol) const;
    // Moves the column shown at screen column fromPosition to toPosition
    // (both 1 or more).
    void MoveColumn(int fromPosition, int toPosition);
    void ResetColumnOrder();
    void SetRowHeights(int ARow, int AHeight);
    int CurrentRow() const;
    int CurrentCol() const;
    int TopRow() const;
    int LeftCol() const;
    void SelectACell(int ACol, int ARow);
    void ShowTotalEntriesandSetRowAndColTo1();
    // The grid cell under a point of the grid widget; false outside cells.
    bool CellAt(const QPoint &point, int &ACol, int &ARow, QRect *cellRect = nullptr) const;

    // --- painting (advstringgrid_painting.cpp, as are the canvas settings
    // above)
    // What the grid's delegate asks of its models besides Qt's own roles: a
    // cell's record as the list gave it, and whether the cell needs the
    // grid's own painter (false: Qt's roles describe it whole).
    enum TGridItemRole { GridRecordRole = Qt::UserRole + 1, GridOwnPaintingRole };
    void DrawOneCell(QPainter &canvas, const QRect &rect, bool selectedLook, int gridRow, int ACol);
    void DrawCellText(QPainter &canvas, const QRect &rect, int gridRow, int ACol, drawgrid_data_rec &d,
                      bool keepColours);
    void DecimalFormatIt(drawgrid_data_rec &d, int ACol, int dataRow);
    TCanvasSettings GridFontSettings() const;
    TCanvasSettings BoldGridFontSettings() const;
    TCanvasSettings FixedFontSettings() const;
    // The shown text of a grid cell; while rows are auto-sized an empty text
    // is "Yj", so that no row is lower than one line.
    void GetFormattedCell(int ACol, int ARow, QString &Text);
    // Each row (the fixed rows too when DoFixedRows) as high as its tallest
    // cell text plus Padding.
    void AutoSizeRows(bool DoFixedRows, int Padding);

    // --- headings and header lines (advstringgrid_headings.cpp)
    void GetGridHeaders(list_type aList_type, TGrid_header_array &result, TMVBaseDataClass *aMVList) const;
    void SetupHeaderOriginalColumns();
    void SetColumn1Width();
    // The user gave ACol a new width.
    void UpdateColSize(int ACol, int AWidth);
    void SetHeaderStrings(const QStringList &h);
    void ShowOrHideHeaderStrings(bool hiding);
    bool HeadersShowing() const { return !header_strings.isEmpty(); }
    void OfferToMergeCells();
    // Applies an answer of the merge prompt: "r,n" merges n cells of header
    // line r from column 1, "r,-1" splits the line; anything else nothing.
    bool MergeHeaderCellsFromAnswer(const QString &answer);
    // The grid cell (ACol, ARow) spans this many columns (1 when not merged).
    int CellColumnSpan(int ACol, int ARow) const;
    void HintString(const QPoint &aMousePoint, QRect &aCellRect, QString &result);
    // The hint of grid cell (ACol, ARow) and its help topic; false for a cell
    // that has none (only headings and, while rows can be sized, column 0
    // have one).
    bool CellHint(int ACol, int ARow, QString &hint, int &helpContext) const;
    void SaveCurrentPositions();
    void RestoreCurrentPositions();
    void SetTheFont(const fixed_character_format_rec32 &Value);
    void SetLanguage(const fixed_lang_details_rec32 &Value);
    const fixed_lang_details_rec32 &Language() const { return flanguage; }
    void MoveHorizontalConcDisplacement(int n);
    void UpdateRowHeights();
    const QFont &FixedFont() const { return fFixedFont; }
    const QFont &FooterFont() const { return fFooterFont; }

    // --- properties (advstringgrid_headings.cpp)
    bool ColumnTotalsShowing() const { return fColumnTotalsShowing; }
    void SetColumnTotalsShowing(bool v) { fColumnTotalsShowing = v; }
    uint8_t _KindOfDisplay() const override { return fKindOfDisplay; }
    void Set_KindOfDisplay(uint8_t v) { fKindOfDisplay = v; }
    uint8_t _CurrentListType() const override { return fCurrentListType; }
    void Set_CurrentListType(uint8_t v) { fCurrentListType = v; }
    int _HorizontalConcDisplacement() const { return DrawTextForGrid.HorizontalConcDisplacement(); }
    void Set_HorizontalConcDisplacement(int n) { DrawTextForGrid.SetHorizontalConcDisplacement(n); }
    int _PreferredLinesPerRow() const { return fPreferredLinesPerRow; }
    void Set_PreferredLinesPerRow(int n);
    uint8_t _KeyPressMode() const { return fKeyPressMode; }
    void Set_KeyPressMode(uint8_t v);
    TMVoutput OutputMode() const { return fOutputMode; }
    void SetOutputMode(TMVoutput mode);
    bool GridCanBeRTL() const { return fGridCanBeRTL; }
    void SetGridCanBeRTL(bool v) { fGridCanBeRTL = v; }
    bool _PaddingSearchWord() const { return fpadding_search_word; }
    void Set_PaddingSearchWord(bool v) { fpadding_search_word = v; }
    // The user may change row heights (column 0 then offers to expand a line).
    bool RowSizing = false;
    int HelpContext = 0;

    // --- keys, typing, mouse, status bar, clipboard and speech
    // (advstringgrid_keys.cpp)
    // The key table: a consumed key is set to 0.
    void GridKeyDown(uint16_t &Key, Qt::KeyboardModifiers Shift);
    void HandleTypedKey(uint16_t Key);
    bool StartTypeInEdit(uint16_t Key);
    // The left button: Ctrl-click on a row label marks the row; elsewhere a
    // row drag may begin (with On_JoinOrUnjoin assigned).
    void GridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &gridPoint);
    void GridMouseMove(const QPoint &gridPoint);
    void GridMouseUp(Qt::MouseButton Button);
    // True while a row drag that began at (drag_col, drag_row) is under way.
    bool RowDragging() const { return fRowDragging; }
    // Selects a cell as the user does: OnSelectCell may refuse; the cell
    // is then reported to the status bar.
    bool SelectCell(int ACol, int ARow);
    void ShowCellInStatusbar(int ACol, int ARow);
    bool IsDataCell(int ACol, int ARow) const;
    void SaveToClipboard();
    void StartOrStopClipboard(bool starting);
    // The text and picture of the last copy, as set on the clipboard.
    QMimeData *ClipboardMimeData() const;
    bool SpeakALine(const QString &line, TSpeechVoice *aVoiceComponent);
    bool SpeakALine(int C, int R, TSpeechVoice *aVoiceComponent);
    // The selection in grid rows and screen columns (the current cell when
    // nothing is selected).
    TGridRect SelectionRect() const;
    // Scrolls so that a grid row below the fixed rows shows at the top.
    void SetTopRow(int ARow);
    // Repaints every part of the grid; RefreshCount counts the calls.
    void RefreshGrid();
    int64_t RefreshCount() const { return fRefreshes; }
    // The type-in box, handed over by the owner (not owned).
    QComboBox *UnicodeTypeInEdit = nullptr;
    std::function<bool(TMVAdvStringGrid *Sender, int ACol, int ARow)> OnSelectCell;
    // The largest picture a copy makes (pixels each way); a bigger copy
    // gives its text only.
    int MaxClipboardImageSide = 8192;
    QStringList Clipboard_Stringlist;
    QImage WMetafile;
    QRect GridSelectionRect;
    int32_t current_page = 0;
    QList<int32_t> page_starts_at_line;

    // --- commands (advstringgrid_commands.cpp)
    // One command message: WParam is 5000 + a menu tag.
    void handleCommand(qintptr WParam);
    // The commands the grid carries out, in code order, and the name each
    // goes by (empty for a code that is not one of them).
    static QList<TGridCommand> GridCommands();
    static QString GridCommandName(int WParam);
    // The grid's handle on the message bus (made when first asked for).
    qintptr WindowHandle();
    void SaveOrSaveAs(bool withoutDialog);
    void SortOnColumn(int screenColumn);
    int FindNextDeletedRow();
    Talphabetical_sort AlphabeticalSort() const { return fAlphabetical_sort; }
    bool HandlingMessage() const { return fHandling_Message; }
    // The main window the help request goes to (0: this program's own).
    qintptr MainWindowHandle = 0;
    // Save-as, printing and the columns dialog belong to the owner.
    // GotSaveAsChoices(format wanted, chosen format, chosen file name).
    std::function<bool(TMVAdvStringGrid *Sender, int formatWanted, int &chosenFormat, QString &filename)>
        On_GotSaveAsChoices;
    // Writes the list in a format (0 text, 1 XML, 2 workbook, 3 rich text).
    std::function<void(TMVAdvStringGrid *Sender, int format, const QString &filename)> On_SaveToFormat;
    std::function<void(TMVAdvStringGrid *Sender)> On_OfferToPrint, On_PrintPreview;
    // Page 0 layout, 1 compute a new column.
    std::function<void(TMVAdvStringGrid *Sender, int page)> On_ShowColumnsDialog;
    // Closes the main form (default: the window of the grid).
    std::function<void()> CloseMainForm;

    // --- IToolWindowGrid (advstringgrid_headings.cpp)
    bool IsShowing() const override { return isVisible(); }
    void TellGrid(int Atag) override;
    void SetComponentStyle(int AStyle) override;
    TColor GradientFromColour() const { return fGradientFrom; }
    TColor GradientToColour() const { return fGradientTo; }
    TColor GridBackgroundColour() const { return fBackground; }
    QTableView *FixedRowsView() const { return top_; }

    // --- events (each optional: the grid fires only those assigned). Rows
    // handed to events are data rows or list rows, never grid rows.
    using TMVAdvStringGridNotifyEvent = std::function<void(TMVAdvStringGrid *Sender)>;
    using TMVAdvStringBooleanFunctionEvent = std::function<bool(TMVAdvStringGrid *Sender)>;
    using TMVAdvStringBooleanKeyFunctionEvent = std::function<bool(TMVAdvStringGrid *Sender, uint16_t Key)>;
    using TMVAdvStringGridCategoryChangedEvent =
        std::function<void(TMVAdvStringGrid *Sender, int ADataRow, int ACol, uint16_t &Key)>;
    using TMVAdvStringGridColAndRowEvent = std::function<void(TMVAdvStringGrid *Sender, int ACol, int ADataRow)>;
    using TMVAdvStringGridColandRowBoolEvent = std::function<bool(TMVAdvStringGrid *Sender, int ACol, int ADataRow)>;
    using TMVAdvStringGridDataTweakEvent =
        std::function<void(TMVAdvStringGrid *Sender, int ACol, int ADataRow, grid_alternatives aGridKind,
                           bool text_only, drawgrid_data_rec &d)>;
    using TMVAdvStringGridDoOrUndoEvent = std::function<void(TMVAdvStringGrid *Sender, int ADataRow, bool pos_or_neg)>;
    using TMVAdvStringGridGetFilenameEvent = std::function<QString(TMVAdvStringGrid *Sender)>;
    using TMVAdvStringGridGetPlotDataAsStringEvent =
        std::function<QString(TMVAdvStringGrid *Sender, const TGeneralPlotArray &plot_data)>;
    using TMVAdvStringGridGetPrinterInfoEvent = std::function<TMVPrinter_rec(TMVAdvStringGrid *Sender)>;
    using TMVAdvStringGridSetPrinterInfoEvent =
        std::function<void(TMVAdvStringGrid *Sender, const TMVPrinter_rec &info)>;
    using TMVAdvStringGridGetSaveAsCharactersEvent = std::function<int(TMVAdvStringGrid *Sender)>;
    using TMVAdvStringGridGetTimeLineDataAsStringEvent =
        std::function<QString(TMVAdvStringGrid *Sender, const TTimeLineDataRec &timeline_data)>;
    using TMVAdvStringGridGridHeadersChangedEvent =
        std::function<void(TMVAdvStringGrid *Sender, const TGrid_header_array &new_headers)>;
    using TMVAdvStringGridGrowOrShrinkEvent =
        std::function<void(TMVAdvStringGrid *Sender, const TGridRect &Selection, bool growing)>;
    using TMVAdvStringGridJoinOrUnjoinRowEvent =
        std::function<void(TMVAdvStringGrid *Sender, int ADataRow, bool pos_or_neg, bool DoToAll)>;
    using TMVAdvStringGridKeyPressModeChangedEvent =
        std::function<void(TMVAdvStringGrid *Sender, TKeyPressMode NewValue)>;
    using TMVAdvStringGridNewColumnEvent = std::function<void(TMVAdvStringGrid *Sender, TNewColumnType ANewColType,
                                                              TDeleteOrKeep keeping, int Col_to_delete)>;
    using TMVAdvStringGridNewFileEvent = std::function<void(int type_wanted)>;
    using TMVAdvStringGridPosOrNegEvent = std::function<void(TMVAdvStringGrid *Sender, bool pos_or_neg)>;
    using TMVAdvStringGridReportIntegerEvent = std::function<void(TMVAdvStringGrid *Sender, int Value)>;
    using TMVAdvStringGridSaveDlgEvent = std::function<void(TMVAdvStringGrid *Sender, bool &OK)>;
    using TMVAdvStringGridSaveToClipboardEvent =
        std::function<void(TMVAdvStringGrid *Sender, TMVClipboardSettings &ClipSettings)>;
    using TMVAdvStringGridSaveWithFilenameEvent =
        std::function<bool(TMVAdvStringGrid *Sender, const QString &Afilename)>;
    using TMVAdvStringGridSelectionEvent = std::function<void(TMVAdvStringGrid *Sender, const TGridRect &Selection)>;
    using TMVAdvStringGridSetSaveAsCharactersEvent = std::function<void(TMVAdvStringGrid *Sender, int n)>;
    using TMVAdvStringGridSortEvent = std::function<void(TMVAdvStringGrid *Sender, int AColumn, bool IsASetColumn,
                                                         TtriBool &mainsort_ascending)>;
    using TMVAdvStringGridSourceFileReReadEvent =
        std::function<drawgrid_data_rec(TMVAdvStringGrid *Sender, int ACol, int ARow)>;
    using TMVAdvStringGridStatusBarMessageEvent =
        std::function<void(TMVAdvStringGrid *Sender, int ARow, int aTotalRows, const QString &Info,
                           TStatusbarInfoType aType)>;
    using TMVAdvStringGridStringToStringFunctEvent =
        std::function<QString(TMVAdvStringGrid *Sender, const QString &aText)>;
    using TMVAdvStringGridTXTStringEvent = std::function<QString(TMVAdvStringGrid *Sender)>;
    using TMVAdvStringGridTagEvent = std::function<void(TMVAdvStringGrid *Sender, int ATag)>;
    using TMVAdvStringGridTryNewColumnEvent =
        std::function<bool(TMVAdvStringGrid *Sender, TNewColumnType ANewColType, const QString &ATypedString)>;
    using TMVAdvStringGridTypedinKeyEvent =
        std::function<void(TMVAdvStringGrid *Sender, int ACol, int ADataRow, uint16_t &Key)>;

    TMVAdvStringGridNotifyEvent On_Associates, On_AutoHeight, On_AutoJoin, On_AutosizeAllColumns,
        On_ChangeLanguageNow, On_ClearSetColumn, On_Clumps, On_Clusters, On_Collocates, On_ColourCategorise,
        On_ComputeConcordance, On_ComputeLinks, On_ComputeRelationships, On_ComputeTimeline, On_CopyDataLine,
        On_ComputeWordCloud, On_DeleteIf, On_EditLine, On_EditSetColumn, On_EscapePressed, On_FindDuplicates,
        On_FindUnusual, On_FollowCollocates, On_FreezeColumns, On_GetStarted, On_HighlightCollocate,
        On_JoinClusters, On_Layout, On_Lemmas, On_LoadAKeyWordList, On_Match, On_MergeWith, On_Patterns,
        On_PlayMedia, On_Plot, On_PlotDisplayChange, On_RandomReduce, On_RecomputeTokens, On_Redo, On_Refresh,
        On_ReverseDelete, On_SaveLemmasAsLemmaFile, On_SearchAndReplace, On_SearchAndReplaceFilenames,
        On_ShowFilenames, On_SpeakACell, On_Statistics, On_SummaryStats, On_ToggleShowRawNumbers, On_Undo, On_Zap;
    // For the owners' use: the grid never fires it.
    TMVAdvStringGridNotifyEvent On_ColourOrFontChanged;
    TMVAdvStringBooleanFunctionEvent On_ComputeColumnTotals, On_IsToolbarShowing, On_OKtoSaveCustomisedHeadings;
    TMVAdvStringBooleanKeyFunctionEvent On_TypedKeyPreFiltered;
    TMVAdvStringGridCategoryChangedEvent On_CategoryChanged;
    TMVAdvStringGridColAndRowEvent On_Search, On_ShowSameFilenameTextFiles;
    TMVAdvStringGridColandRowBoolEvent On_SourceFileNeededAndAvailable, On_TryStartingNewEdit;
    TMVAdvStringGridDataTweakEvent On_DataTweak;
    TMVAdvStringGridDoOrUndoEvent On_DeleteOrRestoreToEnd, On_MarkOrUnmark;
    TMVAdvStringGridGetFilenameEvent On_GetFilename;
    TMVAdvStringGridGetPlotDataAsStringEvent On_GetPlotDataAsString;
    TMVAdvStringGridGetPrinterInfoEvent On_GetPrinterInfo;
    TMVAdvStringGridSetPrinterInfoEvent SetPrinterInfo;
    TMVAdvStringGridGetSaveAsCharactersEvent On_GetSaveAsCharacters;
    TMVAdvStringGridGetTimeLineDataAsStringEvent On_GetTimeLineDataAsString;
    TMVAdvStringGridGridHeadersChangedEvent On_GridHeadersChanged;
    TMVAdvStringGridGrowOrShrinkEvent On_GrowOrShrink;
    TMVAdvStringGridJoinOrUnjoinRowEvent On_JoinOrUnjoin;
    TMVAdvStringGridKeyPressModeChangedEvent On_KeyPressModeChanged;
    TMVAdvStringGridNewColumnEvent On_NewColumnCreating;
    TMVAdvStringGridNewFileEvent On_NewFile;
    TMVAdvStringGridPosOrNegEvent On_DeleteOrRestoreRow, On_ShowOrHideToolbar;
    TMVAdvStringGridReportIntegerEvent On_FindNextDeleted;
    TMVAdvStringGridSaveDlgEvent On_Save, On_SaveDlg;
    TMVAdvStringGridSaveToClipboardEvent On_SaveToClipboard;
    TMVAdvStringGridSaveWithFilenameEvent On_SaveWithFilename;
    TMVAdvStringGridSelectionEvent On_FindFiles, On_SourceTexts;
    TMVAdvStringGridSetSaveAsCharactersEvent On_SetSaveAsCharacters;
    TMVAdvStringGridSortEvent On_Sort;
    TMVAdvStringGridSourceFileReReadEvent On_SourceFileReRead;
    TMVAdvStringGridStatusBarMessageEvent On_StatusbarMessage;
    TMVAdvStringGridStringToStringFunctEvent On_AddColumnNumberToText, On_GetInitialSaveASFolder;
    TMVAdvStringGridTXTStringEvent On_GetViewerTXTString;
    TMVAdvStringGridTagEvent On_ModifySourceTexts, On_ShowGridColumnData;
    TMVAdvStringGridTryNewColumnEvent On_NewColumnToTry;
    TMVAdvStringGridTypedinKeyEvent On_TypedInKey;
    // The merge prompt's answer; null asks the user with an input box.
    std::function<bool(const QString &caption, const QString &prompt, QString &answer)> fAskMergeAnswer;

    // --- fields
    QWidget *OwnerForm = nullptr;
    int32_t fPreferredLinesPerRow = 1;
    int32_t single_line_height = 20;
    bool FAutoResizing = false;
    bool separating_thousands = true;
    bool AutoHeight = false;
    bool DoingExcel = false;
    bool DoingRTF = false;
    QStringList spare_header_strings, last_header_strings, header_strings;
    bool fGridCanBeRTL = false;
    bool fColumnTotalsShowing = false;
    bool fpadding_search_word = false;
    TDrawTextForGrid DrawTextForGrid;
    TLocaleFormatSettings GridFormatSettings;
    drawgrid_data_rec fthis_cell_data;
    QPoint FCurrentTopLeft{-1, -1}, FCurrent{-1, -1};
    grid_alternatives fKindOfDisplay = PlainGridKind;
    list_type fCurrentListType = 0;
    QList<int32_t> FAllRowHeights, FAllColWidths;
    TGrid_header_array grid_headers;
    fixed_lang_details_rec32 flanguage;
    uint8_t fKeyPressMode = 0;
    TMVoutput fOutputMode = 0;
    // The stored record of the plot features; the grid starts with its own colours.
    TRulerAndPlotColoursRec RulerAndPlotFeatures{clNavy, clRed, clSilver, clBlack, 0};
    bool data_didnt_fit = false;
    bool ignore_whether_data_fits = false;
    bool Uniform_plot = false;
    bool DataIsForStatusbar = false;
    bool _SpecialColourOrFontWanted = false;
    TMVBaseDataClass *CurrentMVList = nullptr;  // not owned
    int32_t _MinimumColumn1Width = 96;
    int32_t drag_row = -1, drag_col = -1;
    TTimeLineDataRec OverallTimeLineData;
    // The longest plot total of the list, for plots on one scale.
    int32_t LongestPlotTotal = 0;
    TMVClipboardSettings clipboard_settings;
    // The shown text of the last cell drawn for the clipboard (OutputMode 2),
    // from a text-only record of the cell.
    QString ClipboardCellText;
    // The text of the last tooltip the grid gave (empty: none).
    QString LastHint;

    // The protected and private members below are each defined in the unit
    // of the group they serve: the key press and the current cell with the
    // keys, the command steps with the commands, the painting steps with the
    // painting, the rest (the models, the frozen parts, the rows announced)
    // in advstringgridcellhandleru.cpp.
protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // Tooltips over every part; column resizing and moving in the fixed rows.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The table's own geometry pass sets the viewport margins for its
    // headers; the frozen parts take them back afterwards.
    void updateGeometries() override;

private:
    friend class TMVGridModel;
    class TCellDelegate;
    // The model's answers for one grid cell, from one record of the list.
    void answerCellRoles(int gridRow, int ACol, QModelRoleDataSpan roles);
    // DrawOneCell with the cell's record already fetched.
    void drawCellFromRecord(QPainter &canvas, const QRect &rect, bool selectedLook, int gridRow, int ACol,
                            drawgrid_data_rec &d);
    // A cell the model's roles describe whole: background, then the text in
    // its font and colour at its alignment, with the grid's margins.
    void paintPlainCell(QPainter &canvas, const QRect &rect, const QString &text, const QFont &cellFont,
                        const QColor &foreground, const QBrush &background, Qt::Alignment alignment);
    // The fill of a cell that is neither selected nor a fixed cell's gradient.
    TColor cellBackground(const drawgrid_data_rec &d, int dataRow, bool fixedCell) const;
    // The style and text colour a record's text is drawn in: deleted and
    // joined entries, fixed cells, the special colour.
    void applyTextColours(drawgrid_data_rec &d, bool fixedCell) const;
    // False when the model's roles describe the cell's painting whole.
    bool needsOwnPainting(const drawgrid_data_rec &d, int dataRow, int ACol) const;
    void setFixedRows(int n);
    void setRowCount(int n);
    void recountRows();
    // What the views are told of a change. Header lines come and go at the
    // top of the fixed rows, data rows at their end, columns at the right;
    // a new list is a reset; the owner's change of the bound list through a
    // command (a sort, a zap, an undo) is a layout change that moves the
    // persistent indexes (selection, current cell) with their entries; new
    // values of rows are a change of their cells' roles.
    int rowsForList() const;
    void reshapeRows(int fixedRows, int rowCount, const std::function<void()> &changeHeaderLines = {});
    void reshapeColumns(int colCount);
    // The entry a data row of the main part shows, as the grid's row events
    // count them; null for a row that shows none.
    const void *entryOfDataRow(int row) const;
    void changeListThrough(const std::function<void()> &change);
    void announceListRowsChanged(int firstListRow, int lastListRow);
    // Counts change without a word while the models are being reset.
    bool fResetting = false;
    void layoutFrozenParts();
    void repaintAll();
    void drawPlot(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d);
    void drawTimeLine(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d);
    void drawConcordanceLine(QPainter &canvas, const QRect &rect, int gridRow, drawgrid_data_rec &d,
                             bool selected);
    void drawIndicatorBoxes(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d);
    QTableView *viewForGridCell(int ACol, int ARow, int &r, int &c) const;
    // The grid column whose right edge lies within a few pixels of x (x in
    // the grid widget's coordinates); -1 when none.
    int columnEdgeAt(int x) const;
    bool headingMouse(QWidget *part, QMouseEvent *event);
    int textHeightOfCell(int ACol, int ARow);

    // Mouse work in the fixed rows: a column being resized or moved.
    int fResizingCol = -1;
    int fResizeStartX = 0;
    int fResizeStartWidth = 0;
    int fMovingCol = -1;
    bool gridMouse(QWidget *part, QMouseEvent *event);
    // The command table and its look-up (null for a code the grid leaves to
    // the menus' owners).
    struct TGridCommandEntry;
    static const TGridCommandEntry *gridCommandTable(size_t &count);
    static const TGridCommandEntry *findGridCommand(int WParam);
    void runCommand(int WParam);
    // The steps the commands share.
    void fireCommandEvent(const TMVAdvStringGridNotifyEvent &event);
    void sortCurrentColumn(Talphabetical_sort kind);
    void saveAsFormat(int format);
    void deleteOrRestoreRows(bool deleting);
    void deleteOrRestoreToEnd(bool deleting);
    void joinOrUnjoinRow(bool joining, bool toAll);
    void markOrUnmarkRow(bool marking);
    void modifySourceTexts(TGridCommand command);
    void postContextHelp();
    bool fHandling_Message = false;
    Talphabetical_sort fAlphabetical_sort = 0;
    qintptr fWindowHandle = 0;
    QPoint fDragStart;
    bool fRowDragging = false;
    QString fLastKeyText;
    int64_t fRefreshes = 0;
    std::unique_ptr<QPainter> WmfCanvas;

    bool fInLayout = false;
    int fRowCount = 1;
    int fColCount = 1;
    int fFixedRows = 1;
    int fFixedRowHeight = 24;
    int fCurrentStyle = -1;
    TColor fGradientFrom = clWhite, fGradientTo = clSilver, fBackground = clWhite;
    QFont fFixedFont, fFooterFont;
    std::array<std::unique_ptr<TMVGridModel>, 4> models_;  // main, top, left, corner
    QTableView *top_ = nullptr;
    QTableView *left_ = nullptr;
    QTableView *corner_ = nullptr;
    TCellDelegate *delegate_ = nullptr;
};

#pragma once
// The columns dialog of the results grid ("Columns: Layout & Format"): the
// user retitles, moves, hides, shows, aligns, colours and formats the grid's
// columns, adds and deletes computed and set columns, and stores or restores
// the layout of a list type.
//
// The dialog edits a working copy of the grid's heading records and tells
// the grid's owner of every change through the grid's heading-change event;
// what the owner does with the headings is its own business. A snapshot of
// the headings as they were handed in serves Restore and the change check.
// The program holds one dialog, made on first use and reused by every grid.

#include "shell/advstringgridcellhandleru.h"
#include "shell/tmsstyleablef.h"

#include <QList>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>
#include <QString>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class TRadioGroup;

// Posted to the main window when the formula box gains (1) or loses (0) the
// focus, so the main window can route typed characters to it.
inline constexpr uint32_t MV_WM_FORMULA_BOX_FOCUS = 1374;

inline constexpr int32_t ColumnsLayoutHelpContext = 1320;
inline constexpr int32_t ColumnsComputeHelpContext = 1270;

// A list of colours to choose from, each shown with its swatch and name: the
// sixteen basic colours and the system colours headings use.
class TColumnsColourListBox : public QListWidget {
public:
    explicit TColumnsColourListBox(QWidget *parent = nullptr);
    // The colour of item i; clNone outside the items.
    TColor GetAColour(int i) const;
    // The current item's colour; clNone when there is none.
    TColor SelectedColour() const;
    // Makes the first item of exactly this colour current (optionally at
    // the top of the view); false, and nothing changes, when no item has it.
    bool SelectColour(TColor colour, bool scrollToTop);
};

// The up-down arrows that move a column: the "up" arrow (a step up of the
// box) moves the selected row up. The box's own value changes only when
// OnChangingEx allows it (a row was moved).
class TMoveColumnUpDown : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    void stepBy(int steps) override;
    // step -1 for "up", +1 for "down"; true when a row moved.
    std::function<bool(int step)> OnChangingEx;
};

// The unit the width box shows a column's width in.
enum TWidthUnit : uint8_t { WidthInInches = 0, WidthInCentimetres = 1 };

class TFormColumns : public TTMSStylableForm {
public:
    explicit TFormColumns(QWidget *parent = nullptr);
    ~TFormColumns() override;

    // Takes the grid, its headings (the working array) and a deep copy as the
    // snapshot, the list type, the width unit (a TWidthUnit) and the two
    // events of the grid.
    void AssignDetails(TMVAdvStringGrid *AGrid, const TGrid_header_array &AHeadings, list_type AList_type,
                       uint8_t AUnits, TMVAdvStringGrid::TMVAdvStringGridGridHeadersChangedEvent AOnChanged,
                       TMVAdvStringGrid::TMVAdvStringBooleanFunctionEvent AOnSave);
    // Refreshes the set-column page: its list of deletable set columns and
    // its Delete button.
    void CheckAddDeleteSetColDisplay();
    // Selects the row of the grid's current column.
    void SelectHeadingOfGridColumn();

    // What showing the dialog does: placement beside the main window, the
    // colour lists at the window colours, the lists filled, the grid's
    // current column selected and loaded.
    void FormShow();
    void FillHeadingLists();
    // Loads the controls from the focused row's heading.
    void ListBoxHeadingsAdjustToSelected();
    // Fires OnGridHeadersChanged when the working headings differ from the
    // snapshot.
    void NotifyIfHeadingsChanged();
    void RefreshViews();
    // The text a headings-list row shows: the caption, in "( )" when hidden.
    QString HeadingRowText(int row) const;

    // Control handlers (also what the user's clicks run).
    void AlignmentButtonClick(uint8_t alignment);
    void TypefaceBoxClick(uint8_t bit, bool checked);
    void WidthChange();
    void UnitsClick(uint8_t units);
    void DecimalsChange();
    // True when the text was taken (or is empty); false, with no row
    // changed, for a text that is not a number.
    bool ThresholdChange();
    void ThresholdEditingFinished();
    void ColourListClick(bool background);
    void CaseClick();
    void VisibilityClick();
    void HeadingsKey(int key);
    void ListBoxHeadingsDblClick();
    bool UpDown1ChangingEx(int step);
    void ButtonSaveClick();
    void ButtonRestoreClick();
    void ButtonOKClick();
    void ButtonHelpClick(int32_t helpContext);
    void CalculatorButtonClick(const QString &caption);
    // Inserts the formula piece the source control stands for (the
    // absolute-row spin box, the function list or the calculator headings).
    void InsertFormulaPiece(QObject *source);
    void ButtonComputeOKClick();
    void ButtonEditComputedClick();
    void ButtonDelComputedClick();
    void ButtonAddSetColumnClick();
    void ButtonDeleteSetColumnClick();
    void ListBoxDeletableClick();

    QPointer<TMVAdvStringGrid> Grid;
    TGrid_header_array Headings;
    TGrid_header_array PreviousHeadings;
    list_type fList_type = 0;
    uint8_t fUnits = WidthInInches;  // a TWidthUnit
    TMVAdvStringGrid::TMVAdvStringGridGridHeadersChangedEvent OnGridHeadersChanged;
    TMVAdvStringGrid::TMVAdvStringBooleanFunctionEvent OnSaveCustomisedHeadings;
    bool ColumnsBusy = false;
    bool busy_refreshing = false;

    // Named controls (objectName as the member's name).
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheetLayout = nullptr, *TabSheetCompute = nullptr, *TabSheetSetColumn = nullptr;
    QListWidget *ListBoxHeadings = nullptr;
    TMoveColumnUpDown *UpDown1 = nullptr;
    QLabel *LabelMove = nullptr;
    QToolBar *ToolBarAlignment = nullptr;
    QToolButton *ToolButtonLeft = nullptr, *ToolButtonCentre = nullptr, *ToolButtonRight = nullptr,
                *ToolButtonDecimal = nullptr;
    QWidget *GroupBoxTypeface = nullptr;
    QCheckBox *CheckBoxBold = nullptr, *CheckBoxItalics = nullptr, *CheckBoxUnderlined = nullptr,
              *CheckBoxStrikeout = nullptr;
    TRadioGroup *RadioGroupVisibility = nullptr, *RadioGroupCase = nullptr;
    QDoubleSpinBox *SpinEditWidth = nullptr;
    QRadioButton *RadioButtonInches = nullptr, *RadioButtonCentimetres = nullptr;
    QSpinBox *SpinEditDecimals = nullptr;
    QComboBox *ComboBoxThreshold = nullptr;
    TColumnsColourListBox *ColourListBoxBackground = nullptr, *ColourListBoxText = nullptr;
    QPushButton *ButtonOK = nullptr, *ButtonHelp = nullptr, *ButtonRestore = nullptr, *ButtonSave = nullptr,
                *ButtonDelComputed = nullptr, *ButtonEditComputed = nullptr;
    QComboBox *ComboBoxFormula = nullptr;
    QList<QPushButton *> CalculatorButtons;
    QListWidget *ListBoxCalcHeadings = nullptr, *ListBoxFunctions = nullptr;
    QSpinBox *SpinEditAbsoluteRow = nullptr;
    QCheckBox *CheckBoxCumulative = nullptr;
    QRadioButton *RadioButtonRelative = nullptr, *RadioButtonAbsolute = nullptr;
    QPushButton *ButtonComputeOK = nullptr, *ButtonComputeHelp = nullptr;
    QListWidget *ListBoxDeletable = nullptr;
    QPushButton *ButtonAddSetColumn = nullptr, *ButtonDeleteSetColumn = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class THeadingRowDelegate;
    // The selected rows of the headings list, ascending.
    QList<int> selectedRows() const;
    int focusedRow() const;
    void selectOnly(int row);
    double pixelsPerInch() const;
    int16_t widthBoxPixels() const;
    void setThresholdText(const QString &text);
    // The steps of ListBoxHeadingsAdjustToSelected, each showing a part of
    // the focused heading h: what may be changed, its width in the chosen
    // units, its decimals and threshold, and its alignment (an alignment
    // that has no button leaves the alignment and the typeface disabled).
    void enableControlsFor(const grid_head_type32 &h, int row, bool single);
    void showWidthOf(const grid_head_type32 &h);
    void showNumberFormatOf(const grid_head_type32 &h);
    void showAlignmentOf(const grid_head_type32 &h);
    void postToMainWindow(uint32_t msg, qintptr wParam);
    void buildLayoutPage();
    // The steps of the layout page, each adding its controls to the page's grid.
    void buildAlignmentBar(QGridLayout &grid);
    void buildTypefaceBox(QGridLayout &grid);
    void buildVisibilityAndCase(QGridLayout &grid);
    void buildWidthBox(QGridLayout &grid);
    void buildNumbersBox(QGridLayout &grid);
    void buildColourLists(QGridLayout &grid);
    void buildLayoutButtons(QGridLayout &grid);
    void buildComputePage();
    void buildSetColumnPage();
};

// The program's columns dialog; null until a grid first makes it.
TFormColumns *FormColumns();

// The precedence brackets the dialog puts into a typed formula so that
// multiplication and division bind before an addition or subtraction to
// their left: "1+2*3*4" becomes "1+(2*3*4)"; "2*3+4" and "(1+2)*3" stay.
QString FormulaWithPrecedenceBrackets(const QString &formula);
// "(" and "[" count one, ")" and "]" minus one; 0 when balanced.
int FormulaBracketBalance(const QString &formula);

// The grid's side of the dialog.
// Makes the program's dialog when there is none and hands it the grid's
// headings, list type and heading events; true.
bool EnsureColumnsForm(TMVAdvStringGrid &grid);
// The whole dialog, not modal (the grid command Layout1).
void ShowLayoutDialog(TMVAdvStringGrid &grid);
// The computed-data page alone, modal (the grid command Newcolumn1); only
// when the grid's two new-column events are assigned.
void ShowComputeColumnDialog(TMVAdvStringGrid &grid);
// Type 0 tries and creates a column from the dialog's formula, type 1 a set
// column; only when the dialog belongs to this grid and both new-column
// events are assigned.
void HandleComputeNewColumn(TMVAdvStringGrid &grid, TNewColumnType ANewColType, TDeleteOrKeep keeping,
                            int Col_to_delete);
// Points the grid's columns-dialog event at this dialog (page 0 layout, 1
// compute) unless the owner already set it.
void InstallColumnsDialog(TMVAdvStringGrid &grid);

// Runs the dialog modally and gives its result; tests put their own in.
extern std::function<int(TFormColumns &dialog)> RunColumnsDialog;
// Asks for a new caption (prefilled); false when cancelled. Tests put their
// own in.
extern std::function<bool(QWidget *form, const QString &caption, const QString &prompt, QString &text)>
    AskColumnCaption;

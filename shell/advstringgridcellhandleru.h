#pragma once
// The results grid: a table view bound to one results list that stores no
// cell of its own. Every cell it paints is asked of the list at paint time as
// a drawgrid_data_rec, so lists of any length show at once.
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
#include "shell/toolpagesu.h"
#include "shell/unicode_conc_display2.h"

#include <QFont>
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
class TMVGridModel;

using grid_alternatives = uint8_t;

// One cell's font and colours, carried to a painter.
struct TCanvasSettings {
    QString fontname;
    int32_t fontsize = 0;
    uint8_t fontstyle = 0;  // stored style bits: 2 bold, 4 italic, 8 underline, 16 strike-out
    TColor brushcolour = 0;
    TColor fontcolour = 0;
};

// Plot and ruler colours and the number of ruler divisions.
struct TRulerAndPlotColoursRec {
    TColor mark_colour = clNavy;
    TColor coincidence_colour = clRed;
    TColor ruler_colour = clSilver;
    TColor frame_colour = clBlack;
    int32_t divisions = 0;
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

class TMVAdvStringGrid : public QTableView, public IToolWindowGrid {
public:
    explicit TMVAdvStringGrid(QWidget *AOwner = nullptr);
    ~TMVAdvStringGrid() override;

    // --- binding and cells
    void MatchGridToListType(list_type aList_type, grid_alternatives aKindOfDisplay, TMVBaseDataClass *aMVList);
    // The only way to a cell's content: dataRow counts from the heading row.
    drawgrid_data_rec GetADrawgridDataRec(int ACol, int dataRow, bool textonly);
    drawgrid_data_rec HeaderStringRowRec(int ACol, int dataRow) const;
    bool GridDataHasIndex() const;
    // A new list owned by the caller: the selected data rows' list rows.
    std::unique_ptr<TMVLongintList> GetSelectedRowsAsList() const;

    // --- geometry in grid coordinates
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
    // The real column shown at a screen column.
    int ColumnAtPosition(int screenColumn) const { return screenColumn; }
    int CurrentRow() const;
    int CurrentCol() const;
    int TopRow() const;
    int LeftCol() const;
    void SelectACell(int ACol, int ARow);
    void ShowTotalEntriesandSetRowAndColTo1();
    // The grid cell under a point of the grid widget; false outside cells.
    bool CellAt(const QPoint &point, int &ACol, int &ARow, QRect *cellRect = nullptr) const;

    // --- painting
    void DrawOneCell(QPainter &canvas, const QRect &rect, bool selectedLook, int gridRow, int ACol);
    void DrawCellText(QPainter &canvas, const QRect &rect, int gridRow, int ACol, drawgrid_data_rec &d,
                      bool keepColours);
    void DecimalFormatIt(drawgrid_data_rec &d, int ACol, int dataRow);
    TCanvasSettings GridFontSettings() const;
    TCanvasSettings FixedFontSettings() const;

    // --- headings and header lines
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
    void SaveCurrentPositions();
    void RestoreCurrentPositions();
    void SetTheFont(const fixed_character_format_rec32 &Value);
    void SetLanguage(const fixed_lang_details_rec32 &Value);
    const fixed_lang_details_rec32 &Language() const { return flanguage; }
    void MoveHorizontalConcDisplacement(int n);
    void UpdateRowHeights();
    const QFont &FixedFont() const { return fFixedFont; }
    const QFont &FooterFont() const { return fFooterFont; }

    // --- properties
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

    // --- IToolWindowGrid
    bool IsShowing() const override { return isVisible(); }
    void TellGrid(int Atag) override;
    void SetComponentStyle(int AStyle) override;
    TColor GradientFromColour() const { return fGradientFrom; }
    TColor GradientToColour() const { return fGradientTo; }
    TColor GridBackgroundColour() const { return fBackground; }
    QTableView *FixedRowsView() const { return top_; }

    // --- events (each optional)
    std::function<void(TMVAdvStringGrid *, int ACol, int ADataRow, grid_alternatives aGridKind, bool text_only,
                       drawgrid_data_rec &d)>
        On_DataTweak;
    std::function<int(TMVAdvStringGrid *)> On_GetSaveAsCharacters;
    std::function<QString(TMVAdvStringGrid *, const TGeneralPlotArray &)> On_GetPlotDataAsString;
    std::function<QString(TMVAdvStringGrid *, const TTimeLineDataRec &)> On_GetTimeLineDataAsString;
    std::function<bool(TMVAdvStringGrid *, int ACol, int ADataRow)> On_SourceFileNeededAndAvailable;
    std::function<drawgrid_data_rec(TMVAdvStringGrid *, int ACol, int ARow)> On_SourceFileReRead;
    std::function<void(TMVAdvStringGrid *, uint8_t NewValue)> On_KeyPressModeChanged;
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
    grid_alternatives fKindOfDisplay = 0;
    list_type fCurrentListType = 0;
    QList<int32_t> FAllRowHeights, FAllColWidths;
    TGrid_header_array grid_headers;
    fixed_lang_details_rec32 flanguage;
    uint8_t fKeyPressMode = 0;
    TMVoutput fOutputMode = 0;
    TRulerAndPlotColoursRec RulerAndPlotFeatures;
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

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The table's own geometry pass sets the viewport margins for its
    // headers; the frozen parts take them back afterwards.
    void updateGeometries() override;

private:
    friend class TMVGridModel;
    class TCellDelegate;
    void setFixedRows(int n);
    void setRowCount(int n);
    void recountRows();
    void layoutFrozenParts();
    void repaintAll();
    void drawPlot(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d);
    void drawTimeLine(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d);
    void drawConcordanceLine(QPainter &canvas, const QRect &rect, int gridRow, drawgrid_data_rec &d,
                             bool selected);
    void drawIndicatorBoxes(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d);
    QTableView *viewForGridCell(int ACol, int ARow, int &r, int &c) const;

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

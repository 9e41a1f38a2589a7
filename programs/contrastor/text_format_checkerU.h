#pragma once
// The column-and-row chooser: a modal preview of the first lines of a
// tab-separated text file, where the user picks the first row to process and
// the first of a range of columns. The chosen cells show white, the others
// grey.

#include "shell/tmsstyleablef.h"

#include <QColor>
#include <QString>

#include <cstdint>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The colour of cells outside the choice (8421504, $00808080).
inline constexpr uint32_t kUnchosenCellColour = 8421504;
// The preview shows at most this many lines ...
inline constexpr int kPreviewLines = 21;
// ... and at most this many columns of a line: a line of junk with a
// great many tabs still gives a grid that can be shown.
inline constexpr int kPreviewMaxColumns = 1000;

class TFormChooseColsAndRows : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormChooseColsAndRows(QWidget *parent = nullptr);

    QTableWidget *StringGrid1 = nullptr;
    QSpinBox *ElSpinEditRowStart = nullptr;
    QSpinBox *ElSpinEditColumnStart = nullptr;
    QPushButton *Button1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;

    // How many columns from the start column are used; 0 = none set.
    int32_t column_range_allowed = 0;
    // Preview lines without a tab.
    int32_t lines_to_skip = 0;
    int32_t first_column = 0;
    int32_t last_column = 0;
    // The text file to preview.
    QString filename;

    void SetColumnRangeAllowed(int32_t value) { column_range_allowed = value; }

    // Fills the preview from the file: false when it cannot be read.
    bool LoadedTheText();
    // Shows the preview, or says why there is none.
    void FormShow();
    void FormActivate();
    void ElSpinEditChange(QSpinBox *sender);

    // The colour a cell (0-based column and row) is painted in.
    QColor CellColour(int column, int row) const;
    // Moves the dialog wholly onto the screen, centred over its owner.
    void PlaceOnScreen();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
};

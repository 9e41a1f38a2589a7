#pragma once
// A two-column grid that shows the lines of one or more texts without
// copying them: column 0 the line number, column 1 the line, word-wrapped in
// its text's font and colours, left to right or right to left. With several
// texts the rows interleave, one line of each text in turn: grid row r shows
// line r div n of text r mod n.
//
// The grid reads lines through a line source (an editable string list, or a
// file decoded on demand); it keeps no cells and no per-row geometry beyond
// the heights of the rows it has on screen.

#include "outside/mdef.h"
#include "shell/tms_style_colours.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// The lines of one text.
class TLineSource {
public:
    virtual ~TLineSource() = default;
    virtual int32_t Count() const = 0;
    virtual QString Line(int32_t index) const = 0;
    virtual bool Editable() const { return false; }
    virtual void SetLine(int32_t, const QString &) {}
    virtual void InsertLine(int32_t, const QString &) {}
    virtual void DeleteLine(int32_t) {}
    // Where the lines lie in a file: the byte offset of a character of a
    // line, and the line holding a byte offset; -1 for lines without offsets.
    virtual int64_t ByteOffsetOfCharacter(int32_t, int32_t) const { return -1; }
    virtual int32_t LineOfByteOffset(int64_t) const { return -1; }
};

// Lines held in memory, editable.
class TStringListLineSource : public TLineSource {
public:
    TStringListLineSource() = default;
    explicit TStringListLineSource(QStringList lines) : lines_(std::move(lines)) {}
    int32_t Count() const override { return int32_t(lines_.size()); }
    QString Line(int32_t index) const override { return lines_.value(index); }
    bool Editable() const override { return true; }
    void SetLine(int32_t index, const QString &text) override
    {
        if (index >= 0 && index < lines_.size())
            lines_[index] = text;
    }
    void InsertLine(int32_t index, const QString &text) override { lines_.insert(qBound(0, index, int(lines_.size())), text); }
    void DeleteLine(int32_t index) override
    {
        if (index >= 0 && index < lines_.size())
            lines_.removeAt(index);
    }
    QStringList &Lines() { return lines_; }

private:
    QStringList lines_;
};

struct TStringlistAndColour_rec {
    std::shared_ptr<TLineSource> Stringlist;
    TLangFilenameAndColour lang_and_colour;
};
using TArrayOfStringlistAndColour = std::shared_ptr<std::vector<TStringlistAndColour_rec>>;

struct TTwoIntegers {
    int32_t rownum = 0;
    int32_t arraynum = 0;
};
struct TRowStringRec {
    QString line;
    TTwoIntegers details;
};
struct TLineAndOK {
    bool OK = false;
    QString line;
};
struct TLineAndNumberStrs {
    bool valid = false;
    QString line;
    QString num;
};

// Percent done, with the caller's data.
using TProgressProc = std::function<void(int percent)>;

class TTextStringGridVirtual : public QAbstractScrollArea, public IStylable {
    Q_OBJECT
public:
    explicit TTextStringGridVirtual(QWidget *parent = nullptr);
    ~TTextStringGridVirtual() override;

    // A line that begins with "<b>" and ends with "</b>".
    static bool IsHeading(const QString &line);
    static QString WithoutHeadingMarks(const QString &line);

    void SetupTheStrings(const TArrayOfStringlistAndColour &Array, bool Col0Visible);
    int32_t GetLanguages() const;
    void LanguageFromRow(int32_t row, fixed_lang_details_rec32 &details) const;
    void SetOneLanguage(int32_t number, const fixed_lang_details_rec32 &details);
    void ArrayDetailsFromRow(TTwoIntegers &details) const;
    int32_t ArrayRowFromRow() const;
    void GetTextOfRowForLanguage(int32_t row, int32_t text, TLineAndOK &result) const;
    void GetCurrentRowText(TRowStringRec &rec) const;
    void SetCurrentRowText(const TRowStringRec &rec);
    void SetRowTo(int32_t text, int32_t line);
    void SelectLine(int32_t text, int32_t line);
    void SetShowCol0(bool visible);
    void SetDefaultColours();
    void SetOneColour(int32_t number, int32_t seltext, int32_t textbk, int32_t text, int32_t selbkg);
    void SetTheColours(int32_t fixed, int32_t seltext, int32_t textbk, int32_t text, int32_t selbkg);
    void SetComponentStyle(int style) override;

    // The character position of the middle of the current line in the whole
    // text: over the text's rows up to the current one, the sum of (line
    // length + 2), counting half of the current row's share.
    int64_t HighlightedRowMidCharacter(int32_t text) const;
    // Walks the text's rows adding 2 * length + 4 for each; the first row
    // where the sum exceeds `offset` becomes current.
    void SetHighlightedRowTo(int64_t offset, int32_t text);
    // For texts whose lines know their byte offsets: the byte offset of the
    // current line's middle character (-1 otherwise), and making the line
    // that holds a byte offset current (false when the text has no offsets).
    int64_t HighlightedRowMidByte(int32_t text) const;
    bool SetHighlightedRowToByte(int64_t offset, int32_t text);

    void CutRow(int32_t text, bool DoToAll);
    void JoinRow(int32_t text, bool ToOneBelow);
    void SplitRow(const TRowStringRec &rec, const QString &LeftHalf);
    void TrimRow(int32_t text);
    void ToggleAsHeadingRow(int32_t text);
    void OneLineOfText(int32_t row, bool WithNumbers, TLineAndNumberStrs &result) const;
    // Format 0: UTF-16 with a byte-order mark; format 3: RTF. False without
    // texts, while busy, for any other format, or when the file could not be
    // written; the old file is then left whole and a message names the file
    // and says why.
    bool SavedAsText(const QString &FileName, bool WithNumbers, int Format);
    // The bytes SavedAsText writes in a format it takes.
    QByteArray TextToSave(bool WithNumbers, int Format) const;

    void ComputeHeightsAndWidths();
    // The grid's rows, current row, top row and the height a row was given.
    int32_t RowCount() const { return rowCount_; }
    int32_t Row() const { return row_; }
    void SetRow(int32_t row);
    int32_t TopRow() const;
    void SetTopRow(int32_t row);
    int RowHeight(int32_t row) const;
    int ColWidth(int col) const { return col == 0 ? col0Width_ : col1Width_; }
    // A row's cell text as drawn (column 0 the number, column 1 the line
    // without heading marks), whether it is drawn bold, and whether it is
    // drawn at all.
    QString CellText(int32_t row, int col) const;
    bool CellBold(int32_t row) const;
    bool CellDrawn(int32_t row) const;

    TProgressProc fOnLoadProgress;
    std::function<bool(TTextStringGridVirtual *, const QString &)> fOnConfirmCutLine;
    int TMSStyle = -1;
    bool fBusy = false;
    bool Col0Visible = true;
    int32_t TopRowHeightComputed = std::numeric_limits<int32_t>::max();
    int32_t BottomRowHeightComputed = -1;
    int32_t ScreenFulOfRows = std::numeric_limits<int32_t>::max();
    QList<int32_t> MySelectedRows;
    TArrayOfStringlistAndColour StringArray;
    int MinLineHeight = 8;
    int32_t drag_row = -1;
    int32_t drag_col = -1;
    QColor FixedColor{192, 192, 192};
    QColor GridColor{Qt::white};

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void TopLeftChanged();
    const TStringlistAndColour_rec *TextOfRow(int32_t row, int32_t *line) const;
    QFont FontOf(const TStringlistAndColour_rec &text, bool bold) const;
    int MeasureRow(int32_t row) const;
    int VisibleRowCount() const;
    int32_t RowAt(int y) const;
    void UpdateScrollBar();
    bool CurrentEditableLine(int32_t text, TLineSource **source, int32_t *line) const;

    int32_t rowCount_ = 0;
    int32_t row_ = 0;
    int col0Width_ = 0;
    int col1Width_ = 0;
    // Heights of the measured rows TopRowHeightComputed..BottomRowHeightComputed.
    std::vector<int> heights_;
};

// The results grid answering the user: the key table and the three typing
// modes, the mouse, the cell report to the status bar, copying a selection
// to the clipboard and speaking a cell.
#include "shell/advstringgridcellhandleru.h"

#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/run_context.h"
#include "outside/generalruntime_const.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QValidator>
#ifdef TEXTWORK_HAVE_SPEECH
#include <QTextToSpeech>
#endif

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

// Process-wide: whether the user has pressed a key in any grid yet.
bool Global_FirstKeypress = false;

namespace {

// Keeps what is typed into the type-in box in one letter case.
class TLetterCaseValidator : public QValidator {
public:
    TLetterCaseValidator(bool upper, QObject *parent) : QValidator(parent), upper_(upper) {}
    // Rewrites the text in place and accepts it, so typing is never refused, only changed in case.
    State validate(QString &input, int &) const override
    {
        input = upper_ ? input.toUpper() : input.toLower();
        return Acceptable;
    }

private:
    bool upper_;
};

#ifdef TEXTWORK_HAVE_SPEECH
class TQtSpeechVoice : public TSpeechVoice {
public:
    explicit TQtSpeechVoice(QObject *parent)
    {
        // Without a speech engine tts_ stays null, and Available then answers false.
        if (!QTextToSpeech::availableEngines().isEmpty())
            tts_ = new QTextToSpeech(parent);
    }
    ~TQtSpeechVoice() override
    {
        // With a parent, Qt's object tree deletes the speech object; only a parentless one is
        // deleted here.
        if (tts_ && !tts_->parent())
            delete tts_;
    }
    bool Available() const override { return tts_ && tts_->state() != QTextToSpeech::Error; }
    void Speak(const QString &text) override
    {
        if (Available())
            tts_->say(text);
    }

private:
    QTextToSpeech *tts_ = nullptr;
};
#endif

// The voice for builds without speech support. SpeakALine asks Available first, so it reports
// false and never calls Speak on this one.
class TNoVoice : public TSpeechVoice {
public:
    bool Available() const override { return false; }
    void Speak(const QString &) override {}
};

bool isTypingKey(uint16_t Key)
{
    // For digits and letters the virtual key codes equal the character codes, so plain character
    // ranges do.
    return Key == VK_RETURN || Key == VK_SPACE || (Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z');
}

// The virtual key of a key event; 0 for keys the table does not know.
uint16_t virtualKeyOf(const QKeyEvent &event)
{
    const int k = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    // The keypad is tested first because Qt gives its digits the same key codes as the top row.
    // Without this test keypad 8 would count as typing instead of doubling the row height.
    if (keypad && k >= Qt::Key_0 && k <= Qt::Key_9)
        return uint16_t(VK_NUMPAD0 + (k - Qt::Key_0));
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return uint16_t(k);  // the same codes
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// The keys the grid acts on while it shows a list, besides the typing keys
// and Esc: each with the step it takes, which is true when it uses the key
// up (the key is then set to 0 and the table view does not see it).
struct TGridKeyEntry {
    uint16_t key;
    bool (*action)(TMVAdvStringGrid &grid, uint16_t key, bool ctrl, bool shift);
};

// A move starts from one cell again.
bool clearSelectionOnMove(TMVAdvStringGrid &grid, uint16_t, bool, bool)
{
    grid.clearSelection();
    // False leaves the key in place, so keyPressEvent hands it on to the table view, which makes
    // the move.
    return false;
}

// Insert restores the row, Ctrl+Insert copies the selection, Shift+Insert
// copies the data line.
bool insertKey(TMVAdvStringGrid &grid, uint16_t, bool ctrl, bool shift)
{
    // The flag tells delete from restore: false here, true in deleteKey. Without a handler, plain
    // Insert is left to the table view.
    if (!ctrl && !shift && grid.On_DeleteOrRestoreRow) {
        grid.On_DeleteOrRestoreRow(&grid, false);
        return true;
    }
    if (ctrl && !shift) {
        grid.SaveToClipboard();
        return true;
    }
    // Shift+Insert reports the key as not used up even after copying, so the table view still sees
    // it. Ctrl+Shift+Insert ends up here too.
    if (shift && grid.On_CopyDataLine)
        grid.On_CopyDataLine(&grid);
    return false;
}

bool deleteKey(TMVAdvStringGrid &grid, uint16_t, bool, bool)
{
    if (!grid.On_DeleteOrRestoreRow)
        return false;
    grid.On_DeleteOrRestoreRow(&grid, true);
    return true;
}

// Keypad 2 halves the current row's height, down to one line; keypad 8
// doubles it.
bool resizeCurrentRow(TMVAdvStringGrid &grid, uint16_t key, bool, bool)
{
    const int r = grid.CurrentRow();
    if (r > 0) {
        // A visible grid line takes one pixel of the row, which the smallest height has to
        // include.
        const int line = grid.showGrid() ? 1 : 0;
        const int h = grid.RowHeights(r);
        // The floor is the height of row 0 plus the grid line: with row 0 at 30 and lines shown, a
        // row of 50 would halve to 25 but gets 31.
        grid.SetRowHeights(r, key == VK_NUMPAD0 + 2 ? std::max(grid.RowHeights(0) + line, h / 2) : h * 2);
        grid.RefreshGrid();
    }
    return true;
}

// Keypad 4 and 6 move the concordance lines' text left and right.
bool moveConcordanceText(TMVAdvStringGrid &grid, uint16_t key, bool, bool)
{
    grid.MoveHorizontalConcDisplacement(key == VK_NUMPAD0 + 4 ? -1 : 1);
    grid.RefreshGrid();
    return true;
}

void showPage(TMVAdvStringGrid &grid, int top)
{
    // Scrolls first and then selects, keeping the current column, so the first line of the page is
    // at the top when it becomes current.
    grid.SetTopRow(top);
    grid.SelectACell(grid.CurrentCol(), top);
}

bool nextPage(TMVAdvStringGrid &grid, uint16_t, bool, bool)
{
    // current_page indexes page_starts_at_line, so with three pages it stops at 2. On the last
    // page the key is still used up but nothing moves.
    if (grid.current_page >= 0 && grid.current_page < grid.page_starts_at_line.size() - 1) {
        ++grid.current_page;
        showPage(grid, grid.page_starts_at_line[grid.current_page]);
    }
    return true;
}

bool previousPage(TMVAdvStringGrid &grid, uint16_t, bool, bool)
{
    // Comparing with the size itself is enough, because the index is lowered before it is used:
    // with three entries, 3 becomes 2, the last one.
    if (grid.current_page > 0 && grid.current_page <= grid.page_starts_at_line.size()) {
        --grid.current_page;
        // The row is held to at least 1, as row 0 is always a fixed row.
        showPage(grid, std::max(1, grid.page_starts_at_line.value(grid.current_page)));
    }
    return true;
}

// GridKeyDown takes the first entry with a matching key. Typing keys and Esc are handled before
// the search, so entries for them would not be reached.
constexpr TGridKeyEntry GridKeys[] = {
    {VK_PRIOR, clearSelectionOnMove},
    {VK_NEXT, clearSelectionOnMove},
    {VK_END, clearSelectionOnMove},
    {VK_HOME, clearSelectionOnMove},
    {VK_UP, clearSelectionOnMove},
    {VK_DOWN, clearSelectionOnMove},
    {VK_INSERT, insertKey},
    {VK_DELETE, deleteKey},
    {VK_NUMPAD0 + 2, resizeCurrentRow},
    {VK_NUMPAD0 + 8, resizeCurrentRow},
    {VK_NUMPAD0 + 4, moveConcordanceText},
    {VK_NUMPAD0 + 6, moveConcordanceText},
    {VK_GRID_NEXTPAGE, nextPage},
    {VK_GRID_PREVPAGE, previousPage},
};

// Where a copy's cells go: the selection, what it includes, and the place
// of each copied screen column and row in the picture, with the fixed
// column and the fixed rows, when included, to the left and above.
struct TClipboardLayout {
    // Left and Right are screen positions, Top and Bottom grid rows; ColumnAtPosition turns a
    // position into a column.
    TGridRect sel;
    bool headings = false;
    bool fixedColumn = false;
    // Doubles as the grid row of the headings, since those come right below the header lines.
    int headerLines = 0;
    int fixedWidth = 0;
    int fixedHeight = 0;
    // Both are counted from the edge of the selection: xOf[0] belongs to sel.Left and yOf[0] to
    // sel.Top.
    std::vector<int> xOf, yOf;
    int width = 0;
    int height = 0;
};

TClipboardLayout clipboardLayoutOf(const TMVAdvStringGrid &grid, const TGridRect &sel)
{
    TClipboardLayout layout;
    layout.sel = sel;
    layout.headings = grid.clipboard_settings.ClipboardInclude_Headings != 0;
    layout.fixedColumn = grid.clipboard_settings.ClipboardInclude_FixedColumn != 0;
    layout.headerLines = int(grid.header_strings.size());
    // An excluded fixed column has width 0, so the sums below need no separate case for it.
    layout.fixedWidth = layout.fixedColumn ? grid.ColWidths(0) : 0;
    if (layout.headings)
        for (int i = 0; i < grid.FixedRows(); ++i)
            layout.fixedHeight += grid.RowHeights(i);
    layout.width = layout.fixedWidth;
    layout.height = layout.fixedHeight;
    // Goes by screen position because columns can stand in another order than their numbers. With
    // a fixed width of 20 and columns of 50 and 70, xOf is 20 and 70 and the width ends at 140.
    for (int sc = sel.Left; sc <= sel.Right; ++sc) {
        layout.xOf.push_back(layout.width);
        layout.width += grid.ColWidths(grid.ColumnAtPosition(sc));
    }
    for (int r = sel.Top; r <= sel.Bottom; ++r) {
        layout.yOf.push_back(layout.height);
        layout.height += grid.RowHeights(r);
    }
    return layout;
}

// One empty line per copied row, and with the headings one per fixed row
// above them and an empty one below; the selection's first cell in picture
// coordinates.
void startClipboardLines(TMVAdvStringGrid &grid, const TClipboardLayout &layout)
{
    const TGridRect &sel = layout.sel;
    // The list must be empty on entry, as StartOrStopClipboard leaves it, because cells are later
    // placed by line number.
    for (int r = sel.Top; r <= sel.Bottom; ++r)
        grid.Clipboard_Stringlist.append(QString());
    const auto gridX = [&](int screenColumn) {
        int x = 0;
        for (int sc = 0; sc < screenColumn; ++sc)
            x += grid.ColWidths(grid.ColumnAtPosition(sc));
        return x;
    };
    const auto gridY = [&](int row) {
        int y = 0;
        for (int r = 0; r < row; ++r)
            y += grid.RowHeights(r);
        return y;
    };
    grid.GridSelectionRect = QRect(gridX(sel.Left), gridY(sel.Top), grid.ColWidths(grid.ColumnAtPosition(sel.Left)),
                                   grid.RowHeights(sel.Top));
    if (layout.fixedColumn)
        grid.GridSelectionRect.translate(-layout.fixedWidth, 0);
    if (layout.headings) {
        grid.Clipboard_Stringlist.append(QString());  // stays empty: the text ends with a line break
        for (int i = 0; i < grid.FixedRows(); ++i)
            grid.Clipboard_Stringlist.prepend(QString());
        grid.GridSelectionRect.translate(0, -layout.fixedHeight);
    }
}

// Draws the copied cells into the picture (when one is made) and gathers
// their text into the clipboard lines, a tab before each cell.
class TClipboardCellCopier {
public:
    // Only references are kept, so the grid, the layout and the painter must outlive the copier.
    TClipboardCellCopier(TMVAdvStringGrid &grid, const TClipboardLayout &layout, QPainter &canvas, bool picture)
        : grid_(grid), layout_(layout), canvas_(canvas), picture_(picture)
    {
    }

    void copyRows()
    {
        const TGridRect &sel = layout_.sel;
        // The first line for data, matching what startClipboardLines put in front: the header
        // lines and one heading line.
        const int firstLine = layout_.headings ? layout_.headerLines + 1 : 0;
        for (int r = sel.Top; r <= sel.Bottom; ++r) {
            const int y = layout_.yOf[size_t(r - sel.Top)];
            const int L = r - sel.Top + firstLine;
            for (int sc = sel.Left; sc <= sel.Right; ++sc) {
                const int c = grid_.ColumnAtPosition(sc);
                // A screen position without a column adds neither text nor picture.
                if (c < 0)
                    continue;
                const int x = layout_.xOf[size_t(sc - sel.Left)];
                // This must come before the row's first cell: it assigns the whole line, and would
                // wipe out text that was already appended.
                if (sc == sel.Left && layout_.fixedColumn)
                    copyFixedColumn(r, L, y);
                // Headings are gathered along with the first row only, one column at a time, after
                // copyFixedColumn has begun the heading line.
                if (r == sel.Top && layout_.headings && c > 0)
                    copyHeadings(sc, c, x);
                appendCell(L, draw(x, y, grid_.ColWidths(c), grid_.RowHeights(r), r, c));
            }
        }
    }

private:
    // The cell's shown text, drawn at (x, y) in the picture.
    QString draw(int x, int y, int w, int h, int gridRow, int ACol)
    {
        // The text comes back through this field as a side effect of drawing. Clearing it first
        // keeps a cell that leaves no text from repeating the one before.
        grid_.ClipboardCellText.clear();
        // Without a picture the cell is drawn into a single pixel, just to get its text.
        grid_.DrawOneCell(canvas_, picture_ ? QRect(x, y, w, h) : QRect(0, 0, 1, 1), true, gridRow, ACol);
        return grid_.ClipboardCellText;
    }

    void appendCell(int L, const QString &text)
    {
        if (L < 0 || L >= grid_.Clipboard_Stringlist.size())
            return;
        QString &line = grid_.Clipboard_Stringlist[L];
        // The fixed column's text already ends with a tab, so the first cell after it must not add
        // a second one.
        if (!line.endsWith(QLatin1Char('\t')))
            line += QLatin1Char('\t');
        line += text;
    }

    // Column 0 of the row begins its line; on the first row, the heading
    // row's column 0 begins the heading line.
    void copyFixedColumn(int r, int L, int y)
    {
        const int H = layout_.headerLines;
        grid_.Clipboard_Stringlist[L] = draw(0, y, layout_.fixedWidth, grid_.RowHeights(r), r, 0) + QLatin1Char('\t');
        // The heading row is the lowest of the fixed rows, so its top is the fixed height less its
        // own height. No tab is added here, because copyHeadings puts one before each text.
        if (r == layout_.sel.Top && layout_.headings)
            grid_.Clipboard_Stringlist[H] =
                draw(0, layout_.fixedHeight - grid_.RowHeights(H), layout_.fixedWidth, grid_.RowHeights(H), H, 0);
    }

    // The header lines and the heading of column c; a merged header cell
    // cut by the selection's left edge gives its whole text.
    void copyHeadings(int sc, int c, int x)
    {
        const int H = layout_.headerLines;
        int hy = 0;
        // Runs up to and including row H, so the last pass takes the heading itself; hy moves down
        // by each row's height.
        for (int i = 0; i <= H && i < grid_.FixedRows(); ++i) {
            QString text = draw(x, hy, grid_.ColWidths(c), grid_.RowHeights(i), i, c);
            // Only the first copied column can be cut, and not when it is screen column 1, where a
            // header line begins. The text is then read from column 1 instead of the drawn cell.
            if (i < H && sc == layout_.sel.Left && sc > 1)
                text = grid_.HeaderStringRowRec(1, -(i + 1)).Text;
            grid_.Clipboard_Stringlist[i] += QLatin1Char('\t') + text;
            hy += grid_.RowHeights(i);
        }
    }

    TMVAdvStringGrid &grid_;
    const TClipboardLayout &layout_;
    QPainter &canvas_;
    bool picture_;
};

// Ends the picture, gives the grid its screen look back and puts the text
// and the picture, as the settings include them, on the clipboard.
void finishClipboardCopy(TMVAdvStringGrid &grid, std::unique_ptr<QPainter> &canvas)
{
    // The painter has to end before the image is used. It is null when no picture was made.
    if (canvas) {
        canvas->end();
        canvas.reset();
    }
    // The screen mode must be back before RefreshGrid, or the repaint would still run in clipboard
    // mode.
    grid.SetOutputMode(OutputToScreen);
    if (grid.CurrentMVList)
        grid.CurrentMVList->DoingClipboardOperation = false;
    grid.RefreshGrid();
    auto *mime = new QMimeData;
    // Joining puts a line break between lines; with headings, the empty last line makes the text
    // end with one.
    if (grid.clipboard_settings.ClipboardInclude_Text)
        mime->setText(grid.Clipboard_Stringlist.join(QLatin1Char('\n')));
    if (grid.clipboard_settings.ClipboardInclude_Image && !grid.WMetafile.isNull())
        mime->setImageData(grid.WMetafile);
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
}

}  // namespace

std::unique_ptr<TSpeechVoice> MakeSystemVoice(QObject *parent)
{
#ifdef TEXTWORK_HAVE_SPEECH
    // The caller owns the voice, while parent owns the speech object inside it.
    return std::make_unique<TQtSpeechVoice>(parent);
#else
    Q_UNUSED(parent);
    return std::make_unique<TNoVoice>();
#endif
}

void CantEditThisColumnOfData(QWidget *OwnerForm, int column, const QString &editableColumns)
{
    Q_UNUSED(OwnerForm);
    NotifyMessage(TNoticeKind::Information, QString(MVMorvelinTools),
                  QStringLiteral("Column %1 cannot be edited. Editable columns: %2")
                      .arg(column)
                      .arg(editableColumns.isEmpty() ? QStringLiteral("none") : editableColumns));
}

// ---------------------------------------------------------------------------
// Keys

void TMVAdvStringGrid::keyPressEvent(QKeyEvent *event)
{
    uint16_t Key = virtualKeyOf(*event);
    // A key the table does not know goes straight to the table view, even while the list is busy.
    if (Key == 0) {
        QTableView::keyPressEvent(event);
        return;
    }
    // The typed text is kept only while GridKeyDown runs. HandleTypedKey needs it for the letter
    // case, which the key code does not hold.
    fLastKeyText = event->text();
    GridKeyDown(Key, event->modifiers());
    fLastKeyText.clear();
    // GridKeyDown sets Key to 0 when it has used the key up; anything else, such as an arrow key,
    // goes on to the table view.
    if (Key == 0)
        event->accept();
    else
        QTableView::keyPressEvent(event);
}

void TMVAdvStringGrid::GridKeyDown(uint16_t &Key, Qt::KeyboardModifiers Shift)
{
    // Esc asks to stop whatever the list is doing: it is pressed exactly
    // while a list is busy, empty or not yet bound, as it is being rebuilt.
    if (Key == VK_ESCAPE) {
        // A handler replaces the default step, which raises the process-wide stop level by one for
        // each press until StopLevelAndQuit is reached.
        if (On_EscapePressed)
            On_EscapePressed(this);
        else if (std::atomic<int> &stop = ProcessRunContext().panic_mode; stop < StopLevelAndQuit)
            ++stop;
        Key = 0;
        return;
    }
    // Key keeps its value here, so without a usable list the key still reaches the table view.
    if (!CurrentMVList || CurrentMVList->ListBusy() || CurrentMVList->Count() == 0)
        return;
    const bool ctrl = Shift & Qt::ControlModifier;
    const bool alt = Shift & Qt::AltModifier;
    const bool shift = Shift & Qt::ShiftModifier;
    if (isTypingKey(Key)) {
        // With Ctrl or Alt held, a typing key does nothing but is still used up, so the table view
        // does not act on it either.
        if (!ctrl && !alt)
            HandleTypedKey(Key);
        Key = 0;
        return;
    }
    const auto *entry = std::find_if(std::begin(GridKeys), std::end(GridKeys),
                                     [&](const TGridKeyEntry &e) { return e.key == Key; });
    // An action that returns false may have done its work already; the key is then passed on as
    // well.
    if (entry != std::end(GridKeys) && entry->action(*this, Key, ctrl, shift))
        Key = 0;
}

void TMVAdvStringGrid::HandleTypedKey(uint16_t Key)
{
    // The handler sees the key before all else. When it takes the key, the toolbar, the typing
    // modes and On_TypedInKey are all skipped.
    if (On_TypedKeyPreFiltered && On_TypedKeyPreFiltered(this, Key)) {
        RefreshGrid();
        return;
    }
    // The first typed key in the process brings up a hidden toolbar, whatever the typing mode. The
    // flag is then set even when there was nothing to show.
    if (!Global_FirstKeypress && On_ShowOrHideToolbar && On_IsToolbarShowing && !On_IsToolbarShowing(this))
        On_ShowOrHideToolbar(this, true);
    Global_FirstKeypress = true;
    switch (fKeyPressMode) {
    case 1:
        if (On_CategoryChanged && CurrentMVList) {
            // The handler gets a copy, so whatever it does to the key cannot change the steps that
            // follow.
            uint16_t k = Key;
            On_CategoryChanged(this, RowToMVBaseListRow(), CurrentMVList->Original_Column(CurrentCol()), k);
        }
        break;
    case 2:
        // When editing cannot start, the key ends here: On_TypedInKey is not told and no change is
        // announced.
        if (!StartTypeInEdit(Key))
            return;
        break;
    default:
        if (UnicodeTypeInEdit && On_ShowOrHideToolbar && On_IsToolbarShowing) {
            // A toolbar that was hidden starts with an empty box, so the typed character begins a
            // new text instead of adding to an old one.
            if (!On_IsToolbarShowing(this)) {
                On_ShowOrHideToolbar(this, true);
                UnicodeTypeInEdit->setEditText(QString());
            }
            // Enter hides the toolbar; any other typing key keeps it showing.
            On_ShowOrHideToolbar(this, Key != VK_RETURN);
            if (On_IsToolbarShowing(this) && Key != VK_RETURN) {
                // The character as typed (the key code is the capital letter).
                QString ch{QChar(char16_t(Key))};
                // The typed text counts only when it is the same letter as the key: for key A, a
                // typed a goes in as a, while any other text leaves the capital.
                if (fLastKeyText.size() == 1 && fLastKeyText.toUpper() == ch)
                    ch = fLastKeyText;
                QLineEdit *edit = UnicodeTypeInEdit->lineEdit();
                if (edit && edit->hasSelectedText())
                    edit->insert(ch);  // replaces the selection
                else
                    UnicodeTypeInEdit->setEditText(UnicodeTypeInEdit->currentText() + ch);
            }
        }
        break;
    }
    if (On_TypedInKey) {
        uint16_t k = Key;
        On_TypedInKey(this, RowToMVBaseListRow(), CurrentCol(), k);
    }
    // A typed key may have edited the current entry or set its category.
    announceListRowsChanged(RowToMVBaseListRow(), RowToMVBaseListRow());
    RefreshGrid();
}

bool TMVAdvStringGrid::StartTypeInEdit(uint16_t Key)
{
    // Without the box, the toolbar handler or a list there is nothing to edit with, and the typed
    // key is dropped.
    if (!UnicodeTypeInEdit || !On_ShowOrHideToolbar || !CurrentMVList)
        return false;
    TGrid_header_array headers;
    GetGridHeaders(fCurrentListType, headers, CurrentMVList);
    const int c = CurrentCol();
    // Column 0 holds no editable data, and a column past the headings has no letter case to read.
    if (c <= 0 || c >= headers.size())
        return false;
    const int row = CurrentRow();
    // Without a handler, editing is allowed everywhere. A refusal tells the user which columns the
    // headings mark as editable.
    if (On_TryStartingNewEdit && !On_TryStartingNewEdit(this, c, RowToMVBaseListRow())) {
        QStringList editable;
        // Both the refused column and this list count from 1, so index 3 is shown as column 4.
        for (int i = 0; i < headers.size(); ++i)
            if (headers[i].Editable)
                editable << QString::number(i + 1);
        CantEditThisColumnOfData(OwnerForm, c + 1, editable.join(QLatin1Char(',')));
        return false;
    }
    SelectCell(c, row);
    // The cell's own text, fetched now: the record painting leaves behind
    // may belong to any cell.
    drawgrid_data_rec d = GetADrawgridDataRec(c, GridRowToDataRow(row), true);
    DecimalFormatIt(d, c, GridRowToDataRow(row));
    const QString text = d.Text;
    // Must come before setValidator: a combo box passes the validator to its line edit, which
    // exists only while it is editable.
    UnicodeTypeInEdit->setEditable(true);
    // 0 forces capitals and 2 small letters; any other value leaves the case as typed.
    const uint8_t letterCase = headers[c].LetterCase;
    if (letterCase == 0 || letterCase == 2)
        UnicodeTypeInEdit->setValidator(new TLetterCaseValidator(letterCase == 0, UnicodeTypeInEdit));
    else
        UnicodeTypeInEdit->setValidator(nullptr);
    // The cell's text joins the box's choices once; a text that is already there is not added
    // again.
    if (UnicodeTypeInEdit->findText(text) < 0)
        UnicodeTypeInEdit->insertItem(0, text);
    // Set after the insertion, because adding the first item to an empty combo box selects it and
    // can change the text.
    UnicodeTypeInEdit->setEditText(text);
    On_ShowOrHideToolbar(this, Key != VK_RETURN);
    if (On_IsToolbarShowing && On_IsToolbarShowing(this) && UnicodeTypeInEdit->isVisible())
        UnicodeTypeInEdit->setFocus();
    return true;
}

// ---------------------------------------------------------------------------
// Mouse

bool TMVAdvStringGrid::gridMouse(QWidget *part, QMouseEvent *event)
{
    // The event comes from one of several widgets, so its position is first mapped to the grid,
    // which CellAt works in.
    const QPoint p = part->mapTo(this, event->position().toPoint());
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (event->button() != Qt::LeftButton)
            return false;
        int c = -1, r = -1;
        // Column 0 and the rows above the data are the fixed part. For these the press is reported
        // as handled, so no widget starts a selection from it.
        const bool fixedPart = CellAt(p, c, r) && (c == 0 || r < fFixedRows);
        GridMouseDown(event->button(), event->modifiers(), p);
        // The fixed parts take no selection of their own.
        return fixedPart;
    }
    case QEvent::MouseMove:
        // A move event names no single button, so the set of held buttons is tested.
        if (event->buttons() & Qt::LeftButton)
            GridMouseMove(p);
        return false;
    case QEvent::MouseButtonRelease:
        GridMouseUp(event->button());
        return false;
    default: return false;
    }
}

void TMVAdvStringGrid::GridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &gridPoint)
{
    // The old drag is forgotten before any check, so a press that is turned away cannot leave one
    // half alive.
    drag_row = drag_col = -1;
    fRowDragging = false;
    if (Button != Qt::LeftButton || !CurrentMVList || CurrentMVList->ListBusy() || CurrentMVList->Count() == 0)
        return;
    int c = -1, r = -1;
    if (!CellAt(gridPoint, c, r))
        return;
    if (c == 0 || r < fFixedRows) {
        // Ctrl and a click on column 0 of a data row marks that row. It becomes the current row
        // before the handler runs, with the column unchanged.
        if ((Shift & Qt::ControlModifier) && c == 0 && r >= fFixedRows && On_MarkOrUnmark) {
            SelectACell(CurrentCol(), r);
            // The list row, as every other row event has it.
            On_MarkOrUnmark(this, GridRowToDataRow(r) - 1, true);
            announceListRowsChanged(GridRowToDataRow(r) - 1, GridRowToDataRow(r) - 1);
        }
        RefreshGrid();
    } else if (On_JoinOrUnjoin) {
        // A drag is only prepared here; GridMouseMove begins it once the mouse has moved far
        // enough. Without On_JoinOrUnjoin, drag_row stays -1 and no drag can begin.
        drag_row = r;
        drag_col = c;
        fDragStart = gridPoint;
    }
}

void TMVAdvStringGrid::GridMouseMove(const QPoint &gridPoint)
{
    constexpr int DragThreshold = 10;
    if (drag_row < 0 || fRowDragging || !On_JoinOrUnjoin)
        return;
    const QPoint moved = gridPoint - fDragStart;
    // The larger of the two distances decides: a move of 6 and 9 pixels is still a click, one of 3
    // and -10 starts the drag.
    if (std::max(std::abs(moved.x()), std::abs(moved.y())) >= DragThreshold) {
        fRowDragging = true;
        viewport()->setCursor(Qt::DragMoveCursor);
    }
}

void TMVAdvStringGrid::GridMouseUp(Qt::MouseButton Button)
{
    if (Button != Qt::LeftButton)
        return;
    if (fRowDragging)
        viewport()->unsetCursor();
    fRowDragging = false;
    drag_row = drag_col = -1;
    // The disjunct selection goes: only the block holding the current cell
    // stays selected.
    QItemSelectionModel *sm = selectionModel();
    if (!sm)
        return;
    const QItemSelection selection = sm->selection();
    // A single block, or none, is left as it is.
    if (selection.size() <= 1)
        return;
    const QModelIndex current = currentIndex();
    QItemSelection keep;
    for (const QItemSelectionRange &range : selection)
        if (current.isValid() && range.contains(current)) {
            keep.append(range);
            break;
        }
    // When no block holds the current cell, keep is empty and this clears the selection.
    sm->select(keep, QItemSelectionModel::ClearAndSelect);
}

// ---------------------------------------------------------------------------
// Selection and the status bar

TGridRect TMVAdvStringGrid::SelectionRect() const
{
    TGridRect g;
    // The current cell stands in as a rectangle of one cell when nothing is selected.
    g.Left = g.Right = PositionOfColumn(CurrentCol());
    g.Top = g.Bottom = CurrentRow();
    const QItemSelectionModel *sm = selectionModel();
    if (!sm || !sm->hasSelection())
        return g;
    bool first = true;
    for (const QItemSelectionRange &range : sm->selection()) {
        // Each column is looked up by itself, since neighbours in the model can lie apart on
        // screen. Columns at screen positions 1 and 4 give Left 1 and Right 4, so the ones between
        // are taken in as well.
        for (int col = range.left(); col <= range.right(); ++col) {
            const int screen = horizontalHeader()->visualIndex(col) + 1;
            // The first selected column replaces the current cell, which may lie outside the
            // selection and would otherwise widen the rectangle.
            if (first) {
                g.Left = g.Right = screen;
                // Rows of the data table start below the fixed rows: its row 0 is grid row 3 when
                // 3 rows are fixed.
                g.Top = range.top() + fFixedRows;
                g.Bottom = range.bottom() + fFixedRows;
                first = false;
            }
            g.Left = std::min(g.Left, screen);
            g.Right = std::max(g.Right, screen);
        }
        g.Top = std::min(g.Top, range.top() + fFixedRows);
        g.Bottom = std::max(g.Bottom, range.bottom() + fFixedRows);
    }
    return g;
}

void TMVAdvStringGrid::SetTopRow(int ARow)
{
    // A fixed row or one past the end is ignored, and the view stays where it is.
    if (ARow < fFixedRows || ARow >= fRowCount)
        return;
    // The scroll bar counts data rows from 0: row 8 with 3 fixed rows gives 5.
    verticalScrollBar()->setValue(ARow - fFixedRows);
}

void TMVAdvStringGrid::RefreshGrid()
{
    ++fRefreshes;
    repaintAll();
}

void TMVAdvStringGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // There may be no current cell at all, for instance after the rows were taken away; then
    // nothing is reported.
    if (current.isValid())
        ShowCellInStatusbar(current.column() + 1, current.row() + fFixedRows);
}

bool TMVAdvStringGrid::SelectCell(int ACol, int ARow)
{
    if (!IsValidCell(ACol, ARow) || ACol < 1 || ARow < fFixedRows)
        return false;
    // The handler can forbid the move; the current cell then stays and the result is false.
    if (OnSelectCell && !OnSelectCell(this, ACol, ARow))
        return false;
    // Selecting the cell that is already current does not trigger currentChanged, so the status
    // bar has to be told directly below.
    const bool already = CurrentCol() == ACol && CurrentRow() == ARow && currentIndex().isValid();
    SelectACell(ACol, ARow);
    if (already)
        ShowCellInStatusbar(ACol, ARow);
    return true;
}

bool TMVAdvStringGrid::IsDataCell(int ACol, int ARow) const
{
    return IsValidCell(ACol, ARow) && ACol >= FixedCols() && ARow >= fFixedRows;
}

void TMVAdvStringGrid::ShowCellInStatusbar(int ACol, int ARow)
{
    if (!IsDataCell(ACol, ARow) || !On_StatusbarMessage || !CurrentMVList || CurrentMVList->ListBusy())
        return;
    // Raised only around the fetch and formatting, so code reached from there can tell this
    // request from painting.
    DataIsForStatusbar = true;
    const int r = GridRowToDataRow(ARow);
    fthis_cell_data = GetADrawgridDataRec(ACol, r, true);
    DecimalFormatIt(fthis_cell_data, ACol, r);
    DataIsForStatusbar = false;
    const QString info = fthis_cell_data.Prefix + fthis_cell_data.Text + fthis_cell_data.Suffix;
    // Fixed rows are not counted: 103 rows with 3 fixed give a total of 100.
    const int total = fRowCount - fFixedRows;
    // An entry with joined ones sends its text twice, first with 3 and then, like every other,
    // with 8.
    if (fthis_cell_data.HasJoined)
        On_StatusbarMessage(this, r, total, info, 3);
    On_StatusbarMessage(this, r, total, info, 8);
}

// ---------------------------------------------------------------------------
// Copying to the clipboard

void TMVAdvStringGrid::SaveToClipboard()
{
    if (!CurrentMVList || CurrentMVList->ListBusy())
        return;
    // The handler runs before the copy reads the settings, so whatever they hold after it is what
    // counts.
    if (On_SaveToClipboard)
        On_SaveToClipboard(this, clipboard_settings);
    // The first call gathers text and picture, the second puts them on the clipboard. They belong
    // together: only the second resets the output mode and the list's flag.
    StartOrStopClipboard(true);
    StartOrStopClipboard(false);
}

void TMVAdvStringGrid::StartOrStopClipboard(bool starting)
{
    if (!starting) {
        finishClipboardCopy(*this, WmfCanvas);
        return;
    }
    // The lines and picture of an earlier copy go first, so they cannot end up in this one.
    Clipboard_Stringlist.clear();
    WMetafile = QImage();
    if (!CurrentMVList)
        return;
    CurrentMVList->DoingClipboardOperation = true;
    const TGridRect sel = SelectionRect();
    // A selection that reaches outside the data gathers nothing. The list's flag is already
    // raised, so the finishing call is still needed.
    if (sel.Left < 1 || sel.Top < fFixedRows || sel.Right < sel.Left || sel.Bottom < sel.Top)
        return;
    const TClipboardLayout layout = clipboardLayoutOf(*this, sel);
    startClipboardLines(*this, layout);
    // A picture is made only when asked for and when neither side is empty or over the limit. A
    // selection too large for it is still copied as text.
    const bool picture = clipboard_settings.ClipboardInclude_Image && layout.width > 0 && layout.height > 0 &&
                         layout.width <= MaxClipboardImageSide && layout.height <= MaxClipboardImageSide;
    if (picture) {
        WMetafile = QImage(layout.width, layout.height, QImage::Format_RGB32);
        WMetafile.fill(Qt::white);
        WmfCanvas = std::make_unique<QPainter>(&WMetafile);
        WmfCanvas->setFont(font());
    }
    QImage scratch(1, 1, QImage::Format_RGB32);  // cells are still drawn for their text
    QPainter scratchPainter(&scratch);
    // Set before any cell is drawn, since both the grid and the list carry the mode;
    // finishClipboardCopy sets it back.
    SetOutputMode(OutputToClipboard);
    TClipboardCellCopier(*this, layout, picture ? *WmfCanvas : scratchPainter, picture).copyRows();
    scratchPainter.end();
}

QMimeData *TMVAdvStringGrid::ClipboardMimeData() const
{
    // The data still belongs to the clipboard, so callers must not delete it or keep the pointer
    // past the next copy.
    return const_cast<QMimeData *>(QApplication::clipboard()->mimeData());
}

// ---------------------------------------------------------------------------
// Speech

bool TMVAdvStringGrid::SpeakALine(const QString &line, TSpeechVoice *aVoiceComponent)
{
    // An empty text or a voice that cannot speak gives false, and nothing is said.
    if (line.isEmpty() || !aVoiceComponent || !aVoiceComponent->Available())
        return false;
    aVoiceComponent->Speak(line);
    return true;
}

bool TMVAdvStringGrid::SpeakALine(int C, int R, TSpeechVoice *aVoiceComponent)
{
    if (!IsValidCell(C, R))
        return false;
    const int r = GridRowToDataRow(R);
    drawgrid_data_rec d;
    // Negative data rows are header lines, which can be spoken even without a list or while it is
    // busy.
    if (r < 0) {
        // A header line is one text, held in column 1.
        d = HeaderStringRowRec(1, r);
    } else {
        if (!CurrentMVList || CurrentMVList->ListBusy())
            return false;
        // Fetched anew and formatted, so the speech has the text as shown, with its prefix and
        // suffix.
        d = GetADrawgridDataRec(C, r, true);
        DecimalFormatIt(d, C, r);
    }
    return SpeakALine(d.Prefix + d.Text + d.Suffix, aVoiceComponent);
}

// The results grid answering the user: the key table and the three typing
// modes, the mouse, the cell report to the status bar, copying a selection
// to the clipboard and speaking a cell.
#include "shell/advstringgridcellhandleru.h"

#include "outside/mykpsmall.h"
#include "outside/notifier.h"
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

bool Global_FirstKeypress = false;

namespace {

// Keeps what is typed into the type-in box in one letter case.
class TLetterCaseValidator : public QValidator {
public:
    TLetterCaseValidator(bool upper, QObject *parent) : QValidator(parent), upper_(upper) {}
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
        if (!QTextToSpeech::availableEngines().isEmpty())
            tts_ = new QTextToSpeech(parent);
    }
    ~TQtSpeechVoice() override
    {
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

class TNoVoice : public TSpeechVoice {
public:
    bool Available() const override { return false; }
    void Speak(const QString &) override {}
};

bool isTypingKey(uint16_t Key)
{
    return Key == VK_RETURN || Key == VK_SPACE || (Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z');
}

// The virtual key of a key event; 0 for keys the table does not know.
uint16_t virtualKeyOf(const QKeyEvent &event)
{
    const int k = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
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

}  // namespace

std::unique_ptr<TSpeechVoice> MakeSystemVoice(QObject *parent)
{
#ifdef TEXTWORK_HAVE_SPEECH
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
    if (Key == 0) {
        QTableView::keyPressEvent(event);
        return;
    }
    fLastKeyText = event->text();
    GridKeyDown(Key, event->modifiers());
    fLastKeyText.clear();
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
        if (On_EscapePressed)
            On_EscapePressed(this);
        else if (panic_mode < 3)
            ++panic_mode;
        Key = 0;
        return;
    }
    if (!CurrentMVList || CurrentMVList->ListBusy() || CurrentMVList->Count() == 0)
        return;
    const bool ctrl = Shift & Qt::ControlModifier;
    const bool alt = Shift & Qt::AltModifier;
    const bool shift = Shift & Qt::ShiftModifier;
    if (isTypingKey(Key)) {
        if (!ctrl && !alt)
            HandleTypedKey(Key);
        Key = 0;
        return;
    }
    switch (Key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
        clearSelection();
        break;
    case VK_INSERT:
        if (!ctrl && !shift && On_DeleteOrRestoreRow) {
            On_DeleteOrRestoreRow(this, false);
            Key = 0;
        } else if (ctrl && !shift) {
            SaveToClipboard();
            Key = 0;
        } else if (shift && On_CopyDataLine) {
            On_CopyDataLine(this);
        }
        break;
    case VK_DELETE:
        if (On_DeleteOrRestoreRow) {
            On_DeleteOrRestoreRow(this, true);
            Key = 0;
        }
        break;
    case VK_NUMPAD0 + 2:
    case VK_NUMPAD0 + 8: {
        const int r = CurrentRow();
        if (r > 0) {
            const int line = showGrid() ? 1 : 0;
            const int h = RowHeights(r);
            SetRowHeights(r, Key == VK_NUMPAD0 + 2 ? std::max(RowHeights(0) + line, h / 2) : h * 2);
            RefreshGrid();
        }
        Key = 0;
        break;
    }
    case VK_NUMPAD0 + 4:
    case VK_NUMPAD0 + 6:
        MoveHorizontalConcDisplacement(Key == VK_NUMPAD0 + 4 ? -1 : 1);
        RefreshGrid();
        Key = 0;
        break;
    case VK_GRID_NEXTPAGE:
        if (current_page >= 0 && current_page < page_starts_at_line.size() - 1) {
            ++current_page;
            const int top = page_starts_at_line[current_page];
            SetTopRow(top);
            SelectACell(CurrentCol(), top);
        }
        Key = 0;
        break;
    case VK_GRID_PREVPAGE:
        if (current_page > 0 && current_page <= page_starts_at_line.size()) {
            --current_page;
            const int top = std::max(1, page_starts_at_line.value(current_page));
            SetTopRow(top);
            SelectACell(CurrentCol(), top);
        }
        Key = 0;
        break;
    default: break;
    }
}

void TMVAdvStringGrid::HandleTypedKey(uint16_t Key)
{
    if (On_TypedKeyPreFiltered && On_TypedKeyPreFiltered(this, Key)) {
        RefreshGrid();
        return;
    }
    if (!Global_FirstKeypress && On_ShowOrHideToolbar && On_IsToolbarShowing && !On_IsToolbarShowing(this))
        On_ShowOrHideToolbar(this, true);
    Global_FirstKeypress = true;
    switch (fKeyPressMode) {
    case 1:
        if (On_CategoryChanged && CurrentMVList) {
            uint16_t k = Key;
            On_CategoryChanged(this, RowToMVBaseListRow(), CurrentMVList->Original_Column(CurrentCol()), k);
        }
        break;
    case 2:
        if (!StartTypeInEdit(Key))
            return;
        break;
    default:
        if (UnicodeTypeInEdit && On_ShowOrHideToolbar && On_IsToolbarShowing) {
            if (!On_IsToolbarShowing(this)) {
                On_ShowOrHideToolbar(this, true);
                UnicodeTypeInEdit->setEditText(QString());
            }
            On_ShowOrHideToolbar(this, Key != VK_RETURN);
            if (On_IsToolbarShowing(this) && Key != VK_RETURN) {
                // The character as typed (the key code is the capital letter).
                QString ch{QChar(char16_t(Key))};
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
    if (!UnicodeTypeInEdit || !On_ShowOrHideToolbar || !CurrentMVList)
        return false;
    TGrid_header_array headers;
    GetGridHeaders(fCurrentListType, headers, CurrentMVList);
    const int c = CurrentCol();
    if (c <= 0 || c >= headers.size())
        return false;
    const int row = CurrentRow();
    if (On_TryStartingNewEdit && !On_TryStartingNewEdit(this, c, RowToMVBaseListRow())) {
        QStringList editable;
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
    UnicodeTypeInEdit->setEditable(true);
    const uint8_t letterCase = headers[c].LetterCase;
    if (letterCase == 0 || letterCase == 2)
        UnicodeTypeInEdit->setValidator(new TLetterCaseValidator(letterCase == 0, UnicodeTypeInEdit));
    else
        UnicodeTypeInEdit->setValidator(nullptr);
    if (UnicodeTypeInEdit->findText(text) < 0)
        UnicodeTypeInEdit->insertItem(0, text);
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
    const QPoint p = part->mapTo(this, event->position().toPoint());
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (event->button() != Qt::LeftButton)
            return false;
        int c = -1, r = -1;
        const bool fixedPart = CellAt(p, c, r) && (c == 0 || r < fFixedRows);
        GridMouseDown(event->button(), event->modifiers(), p);
        // The fixed parts take no selection of their own.
        return fixedPart;
    }
    case QEvent::MouseMove:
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
    drag_row = drag_col = -1;
    fRowDragging = false;
    if (Button != Qt::LeftButton || !CurrentMVList || CurrentMVList->ListBusy() || CurrentMVList->Count() == 0)
        return;
    int c = -1, r = -1;
    if (!CellAt(gridPoint, c, r))
        return;
    if (c == 0 || r < fFixedRows) {
        if ((Shift & Qt::ControlModifier) && c == 0 && r >= fFixedRows && On_MarkOrUnmark) {
            SelectACell(CurrentCol(), r);
            // The list row, as every other row event has it.
            On_MarkOrUnmark(this, GridRowToDataRow(r) - 1, true);
            announceListRowsChanged(GridRowToDataRow(r) - 1, GridRowToDataRow(r) - 1);
        }
        RefreshGrid();
    } else if (On_JoinOrUnjoin) {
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
    if (selection.size() <= 1)
        return;
    const QModelIndex current = currentIndex();
    QItemSelection keep;
    for (const QItemSelectionRange &range : selection)
        if (current.isValid() && range.contains(current)) {
            keep.append(range);
            break;
        }
    sm->select(keep, QItemSelectionModel::ClearAndSelect);
}

// ---------------------------------------------------------------------------
// Selection and the status bar

TGridRect TMVAdvStringGrid::SelectionRect() const
{
    TGridRect g;
    g.Left = g.Right = PositionOfColumn(CurrentCol());
    g.Top = g.Bottom = CurrentRow();
    const QItemSelectionModel *sm = selectionModel();
    if (!sm || !sm->hasSelection())
        return g;
    bool first = true;
    for (const QItemSelectionRange &range : sm->selection()) {
        for (int col = range.left(); col <= range.right(); ++col) {
            const int screen = horizontalHeader()->visualIndex(col) + 1;
            if (first) {
                g.Left = g.Right = screen;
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
    if (ARow < fFixedRows || ARow >= fRowCount)
        return;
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
    if (current.isValid())
        ShowCellInStatusbar(current.column() + 1, current.row() + fFixedRows);
}

bool TMVAdvStringGrid::SelectCell(int ACol, int ARow)
{
    if (!IsValidCell(ACol, ARow) || ACol < 1 || ARow < fFixedRows)
        return false;
    if (OnSelectCell && !OnSelectCell(this, ACol, ARow))
        return false;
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
    DataIsForStatusbar = true;
    const int r = GridRowToDataRow(ARow);
    fthis_cell_data = GetADrawgridDataRec(ACol, r, true);
    DecimalFormatIt(fthis_cell_data, ACol, r);
    DataIsForStatusbar = false;
    const QString info = fthis_cell_data.Prefix + fthis_cell_data.Text + fthis_cell_data.Suffix;
    const int total = fRowCount - fFixedRows;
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
    if (On_SaveToClipboard)
        On_SaveToClipboard(this, clipboard_settings);
    StartOrStopClipboard(true);
    StartOrStopClipboard(false);
}

void TMVAdvStringGrid::StartOrStopClipboard(bool starting)
{
    if (!starting) {
        if (WmfCanvas) {
            WmfCanvas->end();
            WmfCanvas.reset();
        }
        SetOutputMode(0);
        if (CurrentMVList)
            CurrentMVList->DoingClipboardOperation = false;
        RefreshGrid();
        auto *mime = new QMimeData;
        if (clipboard_settings.ClipboardInclude_Text)
            mime->setText(Clipboard_Stringlist.join(QLatin1Char('\n')));
        if (clipboard_settings.ClipboardInclude_Image && !WMetafile.isNull())
            mime->setImageData(WMetafile);
        QApplication::clipboard()->setMimeData(mime);
        return;
    }
    Clipboard_Stringlist.clear();
    WMetafile = QImage();
    if (!CurrentMVList)
        return;
    CurrentMVList->DoingClipboardOperation = true;
    const TGridRect sel = SelectionRect();
    if (sel.Left < 1 || sel.Top < fFixedRows || sel.Right < sel.Left || sel.Bottom < sel.Top)
        return;
    const bool headings = clipboard_settings.ClipboardInclude_Headings != 0;
    const bool fixedColumn = clipboard_settings.ClipboardInclude_FixedColumn != 0;
    const int H = int(header_strings.size());

    for (int r = sel.Top; r <= sel.Bottom; ++r)
        Clipboard_Stringlist.append(QString());
    auto gridX = [&](int screenColumn) {
        int x = 0;
        for (int sc = 0; sc < screenColumn; ++sc)
            x += ColWidths(ColumnAtPosition(sc));
        return x;
    };
    auto gridY = [&](int row) {
        int y = 0;
        for (int r = 0; r < row; ++r)
            y += RowHeights(r);
        return y;
    };
    GridSelectionRect = QRect(gridX(sel.Left), gridY(sel.Top), ColWidths(ColumnAtPosition(sel.Left)),
                              RowHeights(sel.Top));
    const int fixedWidth = fixedColumn ? ColWidths(0) : 0;
    int fixedHeight = 0;
    if (fixedColumn)
        GridSelectionRect.translate(-fixedWidth, 0);
    if (headings) {
        Clipboard_Stringlist.append(QString());  // stays empty: the text ends with a line break
        for (int i = 0; i < fFixedRows; ++i) {
            fixedHeight += RowHeights(i);
            Clipboard_Stringlist.prepend(QString());
        }
        GridSelectionRect.translate(0, -fixedHeight);
    }

    // The picture: the fixed column and the fixed rows, when included, go to
    // the left of and above the copied block.
    std::vector<int> xOf, yOf;
    int width = fixedWidth, height = fixedHeight;
    for (int sc = sel.Left; sc <= sel.Right; ++sc) {
        xOf.push_back(width);
        width += ColWidths(ColumnAtPosition(sc));
    }
    for (int r = sel.Top; r <= sel.Bottom; ++r) {
        yOf.push_back(height);
        height += RowHeights(r);
    }
    const bool picture = clipboard_settings.ClipboardInclude_Image && width > 0 && height > 0 &&
                         width <= MaxClipboardImageSide && height <= MaxClipboardImageSide;
    if (picture) {
        WMetafile = QImage(width, height, QImage::Format_RGB32);
        WMetafile.fill(Qt::white);
        WmfCanvas = std::make_unique<QPainter>(&WMetafile);
        WmfCanvas->setFont(font());
    }
    QImage scratch(1, 1, QImage::Format_RGB32);  // cells are still drawn for their text
    QPainter scratchPainter(&scratch);
    QPainter &canvas = picture ? *WmfCanvas : scratchPainter;
    SetOutputMode(2);

    auto draw = [&](int x, int y, int w, int h, int gridRow, int ACol) {
        ClipboardCellText.clear();
        DrawOneCell(canvas, picture ? QRect(x, y, w, h) : QRect(0, 0, 1, 1), true, gridRow, ACol);
        return ClipboardCellText;
    };
    auto appendCell = [&](int L, const QString &text) {
        if (L < 0 || L >= Clipboard_Stringlist.size())
            return;
        QString &line = Clipboard_Stringlist[L];
        if (!line.endsWith(QLatin1Char('\t')))
            line += QLatin1Char('\t');
        line += text;
    };
    const int firstLine = headings ? H + 1 : 0;
    for (int r = sel.Top; r <= sel.Bottom; ++r) {
        const int y = yOf[size_t(r - sel.Top)];
        const int L = r - sel.Top + firstLine;
        for (int sc = sel.Left; sc <= sel.Right; ++sc) {
            const int c = ColumnAtPosition(sc);
            if (c < 0)
                continue;
            const int x = xOf[size_t(sc - sel.Left)];
            const int w = ColWidths(c);
            if (sc == sel.Left && fixedColumn) {
                Clipboard_Stringlist[L] = draw(0, y, fixedWidth, RowHeights(r), r, 0) + QLatin1Char('\t');
                if (r == sel.Top && headings)
                    Clipboard_Stringlist[H] = draw(0, fixedHeight - RowHeights(H), fixedWidth, RowHeights(H), H, 0);
            }
            if (r == sel.Top && headings && c > 0) {
                int hy = 0;
                for (int i = 0; i <= H && i < fFixedRows; ++i) {
                    QString text = draw(x, hy, w, RowHeights(i), i, c);
                    if (i < H && sc == sel.Left && sc > 1)
                        text = HeaderStringRowRec(1, -(i + 1)).Text;
                    Clipboard_Stringlist[i] += QLatin1Char('\t') + text;
                    hy += RowHeights(i);
                }
            }
            appendCell(L, draw(x, y, w, RowHeights(r), r, c));
        }
    }
    scratchPainter.end();
}

QMimeData *TMVAdvStringGrid::ClipboardMimeData() const
{
    return const_cast<QMimeData *>(QApplication::clipboard()->mimeData());
}

// ---------------------------------------------------------------------------
// Speech

bool TMVAdvStringGrid::SpeakALine(const QString &line, TSpeechVoice *aVoiceComponent)
{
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
    if (r < 0) {
        // A header line is one text, held in column 1.
        d = HeaderStringRowRec(1, r);
    } else {
        if (!CurrentMVList || CurrentMVList->ListBusy())
            return false;
        d = GetADrawgridDataRec(C, r, true);
        DecimalFormatIt(d, C, r);
    }
    return SpeakALine(d.Prefix + d.Text + d.Suffix, aVoiceComponent);
}

// The results grid answering the user, through the grid harness: keys and
// the typing modes, the mouse, the status bar, copying and speech.
#include "tests/harness/gridharness/gridharness.h"

#include "core/headingsU.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/run_context.h"
#include "shell/tool_data_module.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A voice that writes down what it is given.
class TRecordingVoice : public TSpeechVoice {
public:
    // The flag fixes what Available answers, while Speak records whatever it is given. An empty
    // spoken list from an unavailable voice therefore shows that the caller asked Available first.
    explicit TRecordingVoice(bool available) : available_(available) {}
    bool Available() const override { return available_; }
    void Speak(const QString &text) override { spoken << text; }
    QStringList spoken;

private:
    bool available_;
};

// Every test starts from a shown window of 50 entries without header lines, with list row 4 of
// column 2 selected and the records empty. That is where the "4 2" in many expected events comes
// from. A test that needs another list calls make again.
class GridUser : public ::testing::Test {
protected:
    void SetUp() override { make(50, {}); }
    // Can be called again within a test. The window, its grid and any handlers set on that grid
    // are replaced, so set handlers and page starts after the call. The data module is made once
    // and kept.
    void make(int entries, const QStringList &headerLines)
    {
        window.reset();
        if (!module)
            module = std::make_unique<TDataModuleMorvelin>();
        window = std::make_unique<TGridHarnessWindow>(entries, headerLines);
        window->show();
        TGridHarnessWindow::Settle();
        // This flag and the stop level outlive the window, so both are put back here. Otherwise a
        // test that changed them would alter the next one.
        Global_FirstKeypress = false;
        ProcessRunContext().panic_mode = 0;
        // FixedRows counts the header lines and the heading row. Without header lines it is 1, so
        // this is grid row 5; with three lines it is 4, and the same list row is grid row 8.
        grid().SelectACell(2, grid().FixedRows() + 4);  // list row 4
        TGridHarnessWindow::Settle();
        // Cleared last, after the selection has settled, so that a test sees only the events and
        // reports it causes itself.
        window->Events.clear();
        window->StatusReports.clear();
    }
    void TearDown() override
    {
        // The window goes before the module, the reverse of the order in which make creates them.
        window.reset();
        module.reset();
        ProcessRunContext().panic_mode = 0;
    }
    TMVAdvStringGrid &grid() { return window->Grid(); }
    QStringList &events() { return window->Events; }

    // Presses a key as the keyboard delivers it; true when the grid took it.
    bool press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        // Qt creates key events already accepted. Starting from refused makes a true result mean
        // that a handler really took the key.
        event.setAccepted(false);
        QApplication::sendEvent(&grid(), &event);
        return event.isAccepted();
    }
    // Mouse events of a Qt item view arrive at its viewport, so that is what the tests send to.
    // The name must belong to an existing table, as the result of the search is used unchecked.
    QWidget *part(const char *name) { return grid().findChild<QTableView *>(QLatin1String(name))->viewport(); }
    // The point is given in the grid's coordinates and mapped to the target, which must be a
    // descendant of the grid. The buttons are those still held after the event, so a release
    // passes NoButton.
    void mouse(QWidget *target, QEvent::Type type, QPoint gridPoint, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPointF local = target->mapFrom(&grid(), gridPoint);
        // A move is caused by no button, so Qt expects NoButton here and the held ones in the next
        // argument.
        QMouseEvent event(type, local, target->mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(target, &event);
    }
    // A point of the grid widget inside cell (c, r), found by search.
    QPoint pointIn(int c, int r)
    {
        // The steps of 3 and 7 pixels keep the search short, but a cell lower or narrower than its
        // step can be missed. The centre returned comes from the rectangle that CellAt fills in.
        for (int y = 2; y < grid().height(); y += 3)
            for (int x = 2; x < grid().width(); x += 7) {
                int cc = -1, rr = -1;
                QRect rect;
                if (grid().CellAt(QPoint(x, y), cc, rr, &rect) && cc == c && rr == r)
                    return rect.center();
            }
        // ADD_FAILURE records the failure without ending the test, so the caller carries on with
        // the point (0, 0).
        ADD_FAILURE() << "no point in cell " << c << "," << r;
        return {};
    }

    // Declared before the window, so that the window is also destroyed first when the members go
    // by themselves.
    std::unique_ptr<TDataModuleMorvelin> module;
    std::unique_ptr<TGridHarnessWindow> window;
};

// Calls the grid's key handler directly, below Qt's events. The handler takes the key by reference
// and sets it to 0 when it consumes it; a key passed on keeps its value. Typed keys are reported
// as list row, column and key code, so 'A' gives "4 2 65".
TEST_F(GridUser, KeyTable)
{
    struct Case {
        uint16_t key;
        Qt::KeyboardModifiers shift;
        bool consumed;
        const char *event;  // the event it fires, or empty
    };
    // Firing an event and consuming the key are separate matters: Shift+Insert fires CopyDataLine
    // and is still passed on, while Ctrl+C is consumed and fires nothing.
    const Case cases[] = {
        {'A', Qt::NoModifier, true, "TypedInKey 4 2 65"},
        {'7', Qt::NoModifier, true, "TypedInKey 4 2 55"},
        {VK_SPACE, Qt::NoModifier, true, "TypedInKey 4 2 32"},
        {VK_RETURN, Qt::NoModifier, true, "TypedInKey 4 2 13"},
        {'C', Qt::ControlModifier, true, ""},  // Ctrl+C goes nowhere
        {'Z', Qt::AltModifier, true, ""},
        {VK_RETURN, Qt::ControlModifier, true, ""},
        {VK_INSERT, Qt::ControlModifier, true, "SaveToClipboard"},
        {VK_INSERT, Qt::ShiftModifier, false, "CopyDataLine"},
        {VK_INSERT, Qt::NoModifier, true, "DeleteOrRestoreRow 0"},
        {VK_DELETE, Qt::NoModifier, true, "DeleteOrRestoreRow 1"},
        {VK_DOWN, Qt::NoModifier, false, ""},
        {VK_HOME, Qt::NoModifier, false, ""},
    };
    for (const Case &c : cases) {
        events().clear();
        // The handler writes to its argument, so it gets a copy and the table entry stays intact
        // for the messages below.
        uint16_t key = c.key;
        grid().GridKeyDown(key, c.shift);
        EXPECT_EQ(key == 0, c.consumed) << c.key;
        const QString expected = QString::fromLatin1(c.event);
        // Typing also shows or hides the toolbar. The pattern drops those events and keeps all
        // others, so an unexpected extra event still fails the case.
        EXPECT_EQ(events().filter(QRegularExpression(QStringLiteral("^(?!ShowOrHideToolbar)"))),
                  expected.isEmpty() ? QStringList() : QStringList{expected})
            << c.key << " " << int(c.shift);
    }
    // Without a handler Delete and Insert pass on.
    grid().On_DeleteOrRestoreRow = nullptr;
    for (uint16_t k : {VK_DELETE, VK_INSERT}) {
        uint16_t key = k;
        grid().GridKeyDown(key, Qt::NoModifier);
        EXPECT_EQ(key, k);
    }
}

// The same keys sent as Qt events must reach the same results. Ctrl+C arrives with the control
// character 3 as its text, which must not be taken for a typed character.
TEST_F(GridUser, KeysFromTheKeyboard)
{
    EXPECT_TRUE(press(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03")));
    EXPECT_TRUE(events().isEmpty());
    EXPECT_TRUE(press(Qt::Key_Insert, Qt::ControlModifier));
    EXPECT_TRUE(events().contains(QStringLiteral("SaveToClipboard")));
    events().clear();
    press(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(events(), QStringList{QStringLiteral("CopyDataLine")});
}

TEST_F(GridUser, EscapeRaisesTheStopLevelToThree)
{
    // Each press adds one to the level until it is 3; the fourth press is consumed but leaves it
    // there.
    const int expected[] = {1, 2, 3, 3};
    for (int level : expected) {
        EXPECT_TRUE(press(Qt::Key_Escape));
        EXPECT_EQ(ProcessRunContext().panic_mode.load(), level);
    }
    int escapes = 0;
    // A handler takes the place of the stop level: the press is counted once here and the level
    // stays at the 0 set below.
    grid().On_EscapePressed = [&](TMVAdvStringGrid *) { ++escapes; };
    ProcessRunContext().panic_mode = 0;
    press(Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(ProcessRunContext().panic_mode.load(), 0);
}

TEST_F(GridUser, KeypadResizesRowsAndShiftsConcordanceLines)
{
    const int r = grid().CurrentRow();
    // Row 0 supplies the lower limit for the other rows, so its height is fixed first: 20 and one
    // pixel of grid line give the 21 expected below.
    grid().SetRowHeights(0, 20);
    grid().SetRowHeights(r, 40);
    // Without visible grid lines the extra pixel in the expected 21 would have no ground.
    ASSERT_TRUE(grid().showGrid());
    EXPECT_TRUE(press(Qt::Key_2, Qt::KeypadModifier));
    EXPECT_EQ(grid().RowHeights(r), 21);  // never lower than row 0 and a grid line
    press(Qt::Key_2, Qt::KeypadModifier);
    EXPECT_EQ(grid().RowHeights(r), 21);
    EXPECT_TRUE(press(Qt::Key_8, Qt::KeypadModifier));
    // Keypad 8 doubles the height, from 21 to 42.
    EXPECT_EQ(grid().RowHeights(r), 42);

    // Measured against the starting value: one press of 4 gives shift - 1, and two presses of 6
    // then give shift + 1.
    const int shift = grid()._HorizontalConcDisplacement();
    EXPECT_TRUE(press(Qt::Key_4, Qt::KeypadModifier));
    EXPECT_EQ(grid()._HorizontalConcDisplacement(), shift - 1);
    press(Qt::Key_6, Qt::KeypadModifier);
    press(Qt::Key_6, Qt::KeypadModifier);
    EXPECT_EQ(grid()._HorizontalConcDisplacement(), shift + 1);
    // The main keyboard's digits are typed.
    EXPECT_TRUE(press(Qt::Key_2, Qt::NoModifier, QStringLiteral("2")));
    EXPECT_EQ(grid().RowHeights(r), 42);
    // 50 is the character code of '2'. Only the keypad modifier separates this press from the one
    // that changed the row height.
    EXPECT_TRUE(events().contains(QStringLiteral("TypedInKey 4 2 50")));
}

TEST_F(GridUser, PageCodesMoveBetweenPages)
{
    // With 300 entries enough rows follow row 200 for it to be scrolled to the top, which the
    // TopRow check needs.
    make(300, {});
    // The starts are grid rows, the pages count from 0. Page 1 therefore begins at row 100 and
    // page 2, the last, at row 200.
    grid().page_starts_at_line = {1, 100, 200};
    grid().current_page = 0;
    struct Case {
        uint16_t key;
        int page, top;
    };
    // Each case goes on from the page the one before it reached. The third and the last try to
    // leave the list at either end and must stay put, with the key still consumed.
    const Case cases[] = {{VK_GRID_NEXTPAGE, 1, 100}, {VK_GRID_NEXTPAGE, 2, 200}, {VK_GRID_NEXTPAGE, 2, 200},
                          {VK_GRID_PREVPAGE, 1, 100}, {VK_GRID_PREVPAGE, 0, 1},   {VK_GRID_PREVPAGE, 0, 1}};
    for (const Case &c : cases) {
        uint16_t key = c.key;
        grid().GridKeyDown(key, Qt::NoModifier);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(grid().current_page, c.page);
        EXPECT_EQ(grid().CurrentRow(), c.top);
        EXPECT_EQ(grid().TopRow(), c.top);
    }
}

TEST_F(GridUser, NoKeyOrClickActsOnAnEmptyBusyOrMissingList)
{
    // Run once for each of three states: busy, unbound and empty. Nothing clears the records in
    // between, so the checks at the end cover all three runs.
    auto tryEverything = [&] {
        uint16_t keys[] = {'A', VK_DELETE, VK_INSERT};
        for (uint16_t &k : keys)
            grid().GridKeyDown(k, Qt::NoModifier);
        uint16_t copy = VK_INSERT;
        grid().GridKeyDown(copy, Qt::ControlModifier);
        grid().GridMouseDown(Qt::LeftButton, Qt::ControlModifier, QPoint(5, 60));
        grid().GridMouseUp(Qt::LeftButton);
        grid().ShowCellInStatusbar(2, 5);
    };
    window->List().SetListBusy(true);
    tryEverything();
    // Lifted before the next state, so that silence there is owed to the missing list and not to
    // the busy flag.
    window->List().SetListBusy(false);
    grid().MatchGridToListType(THarnessList::HarnessListType, 0, nullptr);
    tryEverything();
    window->List().SetEntries(0);
    // The grid was unbound above, so the emptied list has to be bound again for this run to test
    // an empty list.
    window->Bind();
    tryEverything();
    EXPECT_TRUE(events().isEmpty());
    EXPECT_TRUE(window->StatusReports.isEmpty());
    EXPECT_EQ(ProcessRunContext().panic_mode.load(), 0);
}

// Esc is pressed to stop a list being rebuilt: busy, emptied or not yet
// bound again, it raises the stop level (or calls the owner) all the same.
TEST_F(GridUser, EscapeStopsABusyEmptyOrUnboundList)
{
    // The states build on one another in this order: "empty" first lifts the busy flag set by
    // "busy", and "unbound" then takes away the emptied list by clearing the grid's pointer.
    const struct {
        const char *name;
        std::function<void()> state;
    } cases[] = {
        {"busy", [&] { window->List().SetListBusy(true); }},
        {"empty",
         [&] {
             window->List().SetListBusy(false);
             window->List().SetEntries(0);
             window->Bind();
         }},
        {"unbound", [&] { grid().CurrentMVList = nullptr; }},
    };
    for (const auto &c : cases) {
        c.state();
        // The round before left a level of 1 and a handler behind. Both are reset so that the
        // first press tests the level alone.
        ProcessRunContext().panic_mode = 0;
        grid().On_EscapePressed = nullptr;
        uint16_t key = VK_ESCAPE;
        grid().GridKeyDown(key, Qt::NoModifier);
        EXPECT_EQ(key, 0) << c.name;
        EXPECT_EQ(ProcessRunContext().panic_mode.load(), 1) << c.name;
        int escapes = 0;
        grid().On_EscapePressed = [&](TMVAdvStringGrid *) { ++escapes; };
        // The first press set the key to 0, so it must be loaded again.
        key = VK_ESCAPE;
        grid().GridKeyDown(key, Qt::NoModifier);
        EXPECT_EQ(escapes, 1) << c.name;
        // Still 1 from the first press: with a handler set, the second one does not raise the
        // level.
        EXPECT_EQ(ProcessRunContext().panic_mode.load(), 1) << c.name;
    }
    // The last handler refers to a counter that ended with its loop round, so it must not stay on
    // the grid.
    grid().On_EscapePressed = nullptr;
    ProcessRunContext().panic_mode = 0;
}

TEST_F(GridUser, TypeInModeShowsTheToolbarAndFillsTheBox)
{
    ASSERT_FALSE(window->ToolbarShowing());
    ASSERT_EQ(grid()._KeyPressMode(), 0);
    press(Qt::Key_A, Qt::NoModifier, QStringLiteral("A"));
    EXPECT_TRUE(window->ToolbarShowing());
    EXPECT_EQ(window->TypeInBox()->currentText(), QStringLiteral("A"));
    press(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    // The box keeps the case of the typed text, although a typed letter is reported by its
    // upper-case code.
    EXPECT_EQ(window->TypeInBox()->currentText(), QStringLiteral("Ab"));
    // A selection in the box is replaced.
    window->TypeInBox()->lineEdit()->selectAll();
    press(Qt::Key_C, Qt::NoModifier, QStringLiteral("C"));
    EXPECT_EQ(window->TypeInBox()->currentText(), QStringLiteral("C"));
    press(Qt::Key_Return);
    EXPECT_FALSE(window->ToolbarShowing());
    // Return hides the toolbar but leaves the text in the box. The clearing comes with the next
    // typed key.
    EXPECT_EQ(window->TypeInBox()->currentText(), QStringLiteral("C"));
    // With the toolbar hidden again the next key starts an empty box.
    press(Qt::Key_D, Qt::NoModifier, QStringLiteral("D"));
    EXPECT_TRUE(window->ToolbarShowing());
    EXPECT_EQ(window->TypeInBox()->currentText(), QStringLiteral("D"));
}

TEST_F(GridUser, PreFilteredKeysOnlyRefresh)
{
    // The filter gets the key code, 'Q', even though the typed text is "q". Returning true keeps
    // the key from being reported or opening the toolbar.
    grid().On_TypedKeyPreFiltered = [](TMVAdvStringGrid *, uint16_t key) { return key == 'Q'; };
    press(Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_TRUE(events().isEmpty());
    EXPECT_FALSE(window->ToolbarShowing());
}

TEST_F(GridUser, SetCategoriesModeReportsRowColumnAndKey)
{
    grid().Set_KeyPressMode(1);
    // Drops whatever the change of mode itself may have fired.
    events().clear();
    press(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    // The event carries list row 4, the column as Original_Column translates it, and 66, the code
    // of 'B'. In this mode the letter does not reach the box.
    EXPECT_EQ(events().filter(QStringLiteral("CategoryChanged")),
              QStringList{QStringLiteral("CategoryChanged 4 %1 66").arg(window->List().Original_Column(2))});
    EXPECT_EQ(window->TypeInBox()->currentText(), QString());
}

TEST_F(GridUser, EditingModeRefusesAColumnOrStartsEditing)
{
    // Columns 1 and 3 become editable and column 2 does not, which gives the test one column to
    // refuse and one to accept. The record is changed in a local variable and must be stored back
    // with SetHeadingRec.
    for (int c : {1, 3}) {
        grid_head_type32 h = window->List().GridHeadings().GetHeadingRec(c);
        h.Editable = 1;
        window->List().GridHeadings().SetHeadingRec(c, h);
    }
    grid_head_type32 lower = window->List().GridHeadings().GetHeadingRec(1);
    lower.LetterCase = 2;  // the box takes lower case
    window->List().GridHeadings().SetHeadingRec(1, lower);
    window->Bind();
    Global_FirstKeypress = true;
    grid().Set_KeyPressMode(2);
    grid().On_TryStartingNewEdit = [](TMVAdvStringGrid *, int ACol, int) { return ACol == 1 || ACol == 3; };

    // The recorder is declared before the scope that uses it, so it is destroyed after it.
    TRecordingNotifier notices;
    TScopedNotifier scoped(notices);
    // Column 2 is refused. Grid row 5 is list row 4, hence the "2,4" that ends the notice.
    grid().SelectACell(2, 5);
    events().clear();
    press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_TRUE(notices.notices[0].text.contains(QStringLiteral("Column 3 ")));
    EXPECT_TRUE(notices.notices[0].text.endsWith(QStringLiteral("2,4")));
    EXPECT_TRUE(events().filter(QStringLiteral("TypedInKey")).isEmpty());
    EXPECT_FALSE(window->ToolbarShowing());

    grid().SelectACell(1, 7);
    press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // The count is still 1, so the accepted column raised no second notice.
    EXPECT_EQ(notices.notices.size(), 1);
    EXPECT_EQ(grid().CurrentCol(), 1);
    EXPECT_EQ(grid().CurrentRow(), 7);
    // The box opens with the word of the cell, not with the typed "x", and offers the same word as
    // its first item.
    EXPECT_EQ(window->TypeInBox()->currentText(), THarnessList::WordOf(7));
    EXPECT_EQ(window->TypeInBox()->itemText(0), THarnessList::WordOf(7));
    EXPECT_TRUE(window->ToolbarShowing());
}

TEST_F(GridUser, CtrlClickOnARowLabelMarksTheListRowAsMarkDoes)
{
    QWidget *labels = part("FixedColumn");
    mouse(labels, QEvent::MouseButtonPress, pointIn(0, 5), Qt::LeftButton, Qt::ControlModifier);
    mouse(labels, QEvent::MouseButtonRelease, pointIn(0, 5), Qt::NoButton, Qt::ControlModifier);
    // Grid row 5 is list row 4. Press and release together fire a single event, and the click also
    // makes the row current, so the menu command below acts on the same entry.
    ASSERT_EQ(events(), QStringList{QStringLiteral("MarkOrUnmark 4 1")});
    EXPECT_EQ(grid().CurrentRow(), 5);
    events().clear();
    window->SendMenuCommand(QStringLiteral("Mark1"));
    EXPECT_EQ(events(), QStringList{QStringLiteral("MarkOrUnmark 4 1")});
    // A plain click on the label marks nothing.
    events().clear();
    mouse(labels, QEvent::MouseButtonPress, pointIn(0, 8), Qt::LeftButton);
    EXPECT_TRUE(events().isEmpty());
}

TEST_F(GridUser, ARowDragStartsAfterTenPixelsOnlyForAJoiner)
{
    QWidget *cells = grid().viewport();
    const QPoint from = pointIn(2, 6);
    mouse(cells, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The press only remembers the cell. The drag begins once the pointer is far enough away: 9
    // pixels are too few, 10 suffice.
    EXPECT_EQ(grid().drag_row, 6);
    EXPECT_EQ(grid().drag_col, 2);
    mouse(cells, QEvent::MouseMove, from + QPoint(0, 9), Qt::LeftButton);
    EXPECT_FALSE(grid().RowDragging());
    mouse(cells, QEvent::MouseMove, from + QPoint(0, 10), Qt::LeftButton);
    EXPECT_TRUE(grid().RowDragging());
    mouse(cells, QEvent::MouseButtonRelease, from + QPoint(0, 10), Qt::NoButton);
    EXPECT_FALSE(grid().RowDragging());
    EXPECT_EQ(grid().drag_row, -1);

    grid().On_JoinOrUnjoin = nullptr;
    mouse(cells, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(cells, QEvent::MouseMove, from + QPoint(0, 30), Qt::LeftButton);
    EXPECT_FALSE(grid().RowDragging());
    // Without a join handler the remembered row is still -1 after a press and a move of 30 pixels,
    // so no distance can start a drag.
    EXPECT_EQ(grid().drag_row, -1);
}

TEST_F(GridUser, ReleasingTheButtonClearsTheDisjunctSelection)
{
    QItemSelectionModel *sm = grid().selectionModel();
    const QAbstractItemModel *m = grid().model();
    // The current cell lies inside the first of the two blocks selected next, and that is the
    // block expected to survive. It is set first because setting it changes the selection too.
    grid().setCurrentIndex(m->index(2, 1));
    sm->select(QItemSelection(m->index(1, 0), m->index(3, 2)), QItemSelectionModel::ClearAndSelect);
    sm->select(QItemSelection(m->index(10, 3), m->index(12, 3)), QItemSelectionModel::Select);
    ASSERT_EQ(sm->selection().size(), 2);
    grid().GridMouseUp(Qt::LeftButton);
    ASSERT_EQ(sm->selection().size(), 1);
    EXPECT_TRUE(sm->isSelected(m->index(1, 0)));
    EXPECT_FALSE(sm->isSelected(m->index(11, 3)));
}

TEST_F(GridUser, AClickOnAHeadingSortsTheRealColumn)
{
    QWidget *headings = part("FixedRows");
    auto click = [&](int screenColumn) {
        // CellAt answers with real columns, so the screen position is translated before the
        // search. After the move below, position 2 holds column 3, and the sort must name 3.
        const QPoint p = pointIn(grid().ColumnAtPosition(screenColumn), 0);
        mouse(headings, QEvent::MouseButtonPress, p, Qt::LeftButton);
        mouse(headings, QEvent::MouseButtonRelease, p, Qt::NoButton);
    };
    click(2);
    EXPECT_EQ(events(), QStringList{QStringLiteral("Sort 2 0 0 kind 0")});
    grid().MoveColumn(1, 3);  // screen columns now show 2, 3, 1, 4, 5
    events().clear();
    click(2);
    EXPECT_EQ(events(), QStringList{QStringLiteral("Sort 3 0 0 kind 0")});
}

TEST_F(GridUser, SelectingADataCellReportsItToTheStatusBar)
{
    grid().SelectCell(2, 5);
    QString freq;
    grid().GetFormattedCell(2, 5, freq);
    // A report holds the data row, the number of rows, a type and the text: row 5 of 50, type 8,
    // with the text formatted as in the cell.
    EXPECT_EQ(window->StatusReports, QStringList{QStringLiteral("5 50 8 %1").arg(freq)});

    // An entry with joined entries reports type 3 first.
    window->List().joinedRows.insert(6);
    window->StatusReports.clear();
    grid().SelectCell(1, 6);
    EXPECT_EQ(window->StatusReports,
              (QStringList{QStringLiteral("6 50 3 %1").arg(THarnessList::WordOf(6)),
                           QStringLiteral("6 50 8 %1").arg(THarnessList::WordOf(6))}));

    // A plot cell reports the owner's plot text.
    window->StatusReports.clear();
    grid().SelectCell(4, 6);
    // Row 6 still has its joined entry and so can report more than once; only the last report is
    // compared.
    EXPECT_EQ(window->StatusReports.last(), QStringLiteral("6 50 8 plot of 5 hits"));

    // A refused cell is neither selected nor reported.
    grid().OnSelectCell = [](TMVAdvStringGrid *, int, int) { return false; };
    window->StatusReports.clear();
    EXPECT_FALSE(grid().SelectCell(3, 9));
    EXPECT_TRUE(window->StatusReports.isEmpty());
    // The edges of the data area: the row number column, the heading row, and the row one past the
    // end.
    EXPECT_FALSE(grid().IsDataCell(0, 5));
    EXPECT_FALSE(grid().IsDataCell(2, 0));
    EXPECT_FALSE(grid().IsDataCell(2, grid().RowCount()));
}

TEST_F(GridUser, WithHeaderLinesTheFirstEntryIsRowOne)
{
    make(50, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    // Three header lines and the heading row. Entry 1 is therefore grid row 4, and row 3, the
    // heading row, is no data cell.
    ASSERT_EQ(grid().FixedRows(), 4);
    grid().SelectCell(1, 4);
    ASSERT_FALSE(window->StatusReports.isEmpty());
    EXPECT_EQ(window->StatusReports.last(),
              QStringLiteral("1 %1 8 %2").arg(grid().RowCount() - grid().FixedRows()).arg(THarnessList::WordOf(1)));
    EXPECT_TRUE(grid().IsDataCell(1, 4));
    EXPECT_FALSE(grid().IsDataCell(1, 3));
}

class GridCopy : public GridUser {
protected:
    // Selects screen columns 1..3 of grid rows 3 and 4.
    void selectBlock()
    {
        const QAbstractItemModel *m = grid().model();
        // The model leaves out the fixed rows and the fixed column. Grid row 3 is model row 2
        // without header lines and model row 1 with one; grid column 1 is model column 0.
        const int top = 3 - grid().FixedRows();
        grid().setCurrentIndex(m->index(top, 0));
        grid().selectionModel()->select(QItemSelection(m->index(top, 0), m->index(top + 1, 2)),
                                        QItemSelectionModel::ClearAndSelect);
    }
    QString cell(int c, int r)
    {
        QString text;
        grid().GetFormattedCell(c, r, text);
        return text;
    }
};

TEST_F(GridCopy, ABlockWithHeadingsAndTheFixedColumnAsTextAndPicture)
{
    // The header line moves the entries down by one, so grid rows 3 and 4 hold entries 2 and 3,
    // the numbers that begin the expected text lines.
    make(50, {QStringLiteral("Header line 1")});
    selectBlock();
    // Emptied first, so that the checks cannot pass on what an earlier copy left there.
    QApplication::clipboard()->clear();
    grid().SaveToClipboard();
    // The copy must leave the grid's output mode and the list's clipboard flag as they are outside
    // a copy, or later drawing could still be treated as part of it.
    EXPECT_EQ(grid().OutputMode(), 0);
    EXPECT_FALSE(window->List().DoingClipboardOperation);
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // Each line has four fields, the fixed column first. The header line fills only the second
    // field, so it has one tab before it and two after.
    const QString expected = QStringLiteral("\tHeader line 1\t\t\n") + QStringLiteral("N\tWord\tFreq.\t%\n") +
                             QStringLiteral("2\t%1\t%2\t%3\n").arg(cell(1, 3), cell(2, 3), cell(3, 3)) +
                             QStringLiteral("3\t%1\t%2\t%3\n").arg(cell(1, 4), cell(2, 4), cell(3, 4));
    EXPECT_EQ(mime->text(), expected);
    ASSERT_TRUE(mime->hasImage());
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    int width = 0, height = 0;
    for (int c = 0; c <= 3; ++c)
        width += grid().ColWidths(c);
    for (int r : {0, 1, 3, 4})  // the fixed rows, then the two copied rows
        height += grid().RowHeights(r);
    EXPECT_EQ(image.size(), QSize(width, height));
    // Text was drawn: the picture is not blank.
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = image.pixelColor(x, y).lightness() < 128;
    EXPECT_TRUE(inked);
}

TEST_F(GridCopy, TheSettingsLeaveOutPartsOfTheCopy)
{
    selectBlock();
    struct Case {
        TMVClipboardSettings settings;
        bool text, image;
        const char *firstLine;  // with %1 the first cell's text
    };
    // The first value switches the text, the second the picture and the fourth the row number.
    // Without the number its tab remains, so the line begins with an empty field. With the third
    // at 0 the text starts at the data, not at the headings.
    const Case cases[] = {
        {{1, 1, 0, 0}, true, true, "\t%1"},
        {{1, 0, 0, 1}, true, false, "3\t%1"},  // grid row 3 is data row 3
        {{0, 1, 1, 1}, false, true, ""},
    };
    for (const Case &c : cases) {
        // The handler gets the settings by reference, and what it stores there governs the copy.
        grid().On_SaveToClipboard = [&](TMVAdvStringGrid *, TMVClipboardSettings &s) { s = c.settings; };
        QApplication::clipboard()->clear();
        grid().SaveToClipboard();
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        ASSERT_NE(mime, nullptr);
        EXPECT_EQ(mime->hasText(), c.text);
        EXPECT_EQ(mime->hasImage(), c.image);
        // The tab added after the cell's text makes the match cover the whole field and not just
        // its beginning.
        if (c.text)
            EXPECT_TRUE(mime->text().startsWith(QString::fromLatin1(c.firstLine).arg(cell(1, 3)) + QLatin1Char('\t')))
                << mime->text().toStdString() << " / " << cell(1, 3).toStdString();
        EXPECT_EQ(grid().OutputMode(), 0);
    }
}

TEST_F(GridCopy, AWholeLongListGivesItsTextWithoutAPicture)
{
    make(2000, {});
    grid().selectAll();
    grid().SaveToClipboard();
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_FALSE(mime->hasImage());
    const QStringList lines = mime->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 1 + 2000 + 1);  // heading line, rows, the empty end
    // The heading line has index 0, so data row 2000 is found at index 2000.
    EXPECT_TRUE(lines[2000].startsWith(QStringLiteral("2000\t")));
    EXPECT_TRUE(lines[2001].isEmpty());
}

TEST_F(GridUser, PlaySpeaksTheFormattedCell)
{
    TRecordingVoice voice(true);
    window->Voice = &voice;
    grid().SelectACell(2, 5);
    window->SendMenuCommand(QStringLiteral("Play2"));
    QString shown;
    grid().GetFormattedCell(2, 5, shown);
    // An empty cell would not be spoken at all, so the comparison needs a text to work with.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(voice.spoken, QStringList{shown});
    // An empty text is not spoken.
    voice.spoken.clear();
    EXPECT_FALSE(grid().SpeakALine(QString(), &voice));
    EXPECT_TRUE(voice.spoken.isEmpty());

    // With an unavailable voice the command must not call Speak, and the user is told in the
    // status bar instead.
    TRecordingVoice mute(false);
    window->Voice = &mute;
    window->SendMenuCommand(QStringLiteral("Play2"));
    EXPECT_TRUE(mute.spoken.isEmpty());
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("No speech engine is available"));
}

TEST_F(GridUser, AHeaderRowSpeaksItsLine)
{
    make(20, {QStringLiteral("Spoken line")});
    TRecordingVoice voice(true);
    // Row 0 is the header line, which is spoken even when asked for through column 3. With one
    // line and the heading row above, the first entry is grid row 2.
    EXPECT_TRUE(grid().SpeakALine(3, 0, &voice));
    EXPECT_TRUE(grid().SpeakALine(1, 2, &voice));
    EXPECT_EQ(voice.spoken, (QStringList{QStringLiteral("Spoken line"), THarnessList::WordOf(1)}));
    // A column outside the grid is answered with false.
    EXPECT_FALSE(grid().SpeakALine(99, 2, &voice));
}

}  // namespace

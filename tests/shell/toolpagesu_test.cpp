#include "shell/toolpagesu.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/lemmatiser.h"
#include "outside/logging_utilities.h"
#include "outside/mdef.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <QPlainTextEdit>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <limits>

using testsupport::ScratchDir;

namespace {

// Stands for the results grid until it comes.
class TStandInGrid : public QObject, public IToolWindowGrid {
public:
    TStandInGrid(uint8_t kind, uint8_t list, bool showing) : kind_(kind), list_(list), showing_(showing) {}
    uint8_t _KindOfDisplay() const override { return kind_; }
    uint8_t _CurrentListType() const override { return list_; }
    bool IsShowing() const override { return showing_; }
    // Calls are recorded in order, so a test can tell one message from none or from several.
    void TellGrid(int Atag) override { told.append(Atag); }
    void SetComponentStyle(int AStyle) override { styles.append(AStyle); }
    QList<int> told;
    QList<int> styles;

private:
    uint8_t kind_, list_;
    bool showing_;
};

// The holder comes as a unique_ptr because the list takes ownership of it, while the window stays
// with the caller. The tests declare their windows before the list so that they outlive it.
std::unique_ptr<TToolWindowHolder> Holder(QObject *object, TTool_window_type type, int page)
{
    return std::make_unique<TToolWindowHolder>(QStringLiteral("ignored"), object, type, page);
}

}  // namespace

TEST(ToolWindowHolder, EachKindOfWindowShowsItsListKind)
{
    QPlainTextEdit memo;
    QTextEdit rich;
    TStandInGrid grid(7, 13, true);
    struct Case {
        QObject *object;
        TTool_window_type type;
        uint8_t kind;
        uint8_t list;
    };
    // Memo and rich edit have fixed pairs of display kind and list kind, while a grid is asked for
    // its own, here 7 and 13. An object that doesn't fit its type, or a null one, gives 0 and 0.
    const Case cases[] = {
        {&memo, tw_Memo, 29, 26},
        {&rich, tw_Richedit, 29, 27},
        {&grid, tw_grid, 7, 13},
        {&memo, tw_grid, 0, 0},  // named a grid but is none
        {nullptr, tw_mainscreen, 0, 0},
    };
    for (const Case &c : cases) {
        TToolWindowHolder holder(QStringLiteral("name"), c.object, c.type, 4);
        EXPECT_EQ(holder.KindOfDisplay, c.kind) << int(c.type);
        EXPECT_EQ(holder.ListType, c.list) << int(c.type);
        EXPECT_EQ(holder.the_object, c.object);
        EXPECT_EQ(holder.datatype, c.type);
        EXPECT_EQ(holder.page_index, 4);
        EXPECT_TRUE(holder.filename.isEmpty());
    }
}

TEST(ToolWindowList, StartsEmptyAndClearsBackToIdle)
{
    TToolWindowList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.DLLN_Lines, 1);
    EXPECT_EQ(list.last_action, idle);
    EXPECT_EQ(list.CurrentGrid(), nullptr);
    QPlainTextEdit memo;
    list.Add(Holder(&memo, tw_Memo, 0));
    list.SubPageLists.push_back(Holder(&memo, tw_Memo, 1));
    list.last_action = make_wordlist;
    // Makes a holder current first, so that the null check after Clear proves something.
    list.SetCurrentPageTab(0);
    EXPECT_TRUE(list.LastActionNotIdle());
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.SubPageLists.empty());
    EXPECT_EQ(list.last_action, idle);
    EXPECT_FALSE(list.LastActionNotIdle());
    EXPECT_EQ(list.CurrentToolWindowHolder, nullptr);
}

TEST(ToolWindowList, CurrentGridLooksPastAMemoFromTheSecondEntryOn)
{
    QPlainTextEdit memo;
    TStandInGrid first(1, 0, true);
    TStandInGrid later(2, 0, true);
    TToolWindowList list;
    list.Add(Holder(&first, tw_grid, 0));
    list.Add(Holder(&memo, tw_Memo, 1));
    EXPECT_EQ(list.CurrentGrid(), nullptr);  // no current holder
    // The memo at index 1 is now current and isn't a grid, so the search runs over the later
    // entries. It finds nothing until a grid is added at index 2.
    list.SetCurrentPageTab(1);
    // Only a grid from index 1 on counts: the first entry's does not.
    EXPECT_EQ(list.CurrentGrid(), nullptr);
    list.Add(Holder(&later, tw_grid, 2));
    EXPECT_EQ(list.CurrentGrid(), &later);
    // Here the current holder is itself a grid, so it is returned although its index is 0.
    list.SetCurrentPageTab(0);
    EXPECT_EQ(list.CurrentGrid(), &first);
    // A tab past the end leaves no current holder, rather than keeping the previous one.
    list.SetCurrentPageTab(9);
    EXPECT_EQ(list.CurrentToolWindowHolder, nullptr);
    EXPECT_EQ(list.CurrentGrid(), nullptr);
}

TEST(ToolWindowList, ClearMenuForgetsOnlyAListInsideTheRange)
{
    QPlainTextEdit memo;
    // The test needs just a non-null address to compare; it doesn't use the object as a
    // TMVBaseDataClass.
    auto *someList = reinterpret_cast<TMVBaseDataClass *>(&memo);
    TToolWindowList list;
    for (int i = 0; i < 3; ++i) {
        list.Add(Holder(&memo, tw_Memo, i));
        list.Items(i)->MVList = someList;
    }
    // Index 0 counts as outside the range, as do Count() and -1. With three entries, 1 and 2 are
    // left, and 2 is cleared below.
    list.ClearMenu(0);
    list.ClearMenu(list.Count());
    list.ClearMenu(-1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.Items(i)->MVList, someList) << i;
    list.ClearMenu(2);
    EXPECT_EQ(list.Items(2)->MVList, nullptr);
    EXPECT_EQ(list.Items(1)->MVList, someList);
    EXPECT_EQ(list.Items(3), nullptr);
}

TEST(ToolWindowList, GridsAreToldAndStyledByKind)
{
    TStandInGrid showing(1, 0, true);
    TStandInGrid hidden(1, 0, false);
    // The object can act as a grid but its holder says tw_Memo; the holder's type decides, so it
    // gets no style.
    TStandInGrid asMemo(1, 0, true);
    TToolWindowList list;
    list.Add(Holder(&showing, tw_grid, 0));
    list.Add(Holder(&hidden, tw_grid, 1));
    list.Add(Holder(&asMemo, tw_Memo, 2));
    // Messages go to grids that are showing, whereas a style also reaches the hidden one.
    list.TellAllGrids(55);
    EXPECT_EQ(showing.told, QList<int>{55});
    EXPECT_TRUE(hidden.told.isEmpty());
    list.SetAllGridsToStyle(3);
    EXPECT_EQ(showing.styles, QList<int>{3});
    EXPECT_EQ(hidden.styles, QList<int>{3});
    EXPECT_TRUE(asMemo.styles.isEmpty());
}

TEST(ToolWindowList, LineCountsAndProgressOfALoad)
{
    TToolWindowList list;
    // Zero and negative counts become 1, which keeps the line count usable as a divisor for the
    // percentage.
    for (int32_t lines : {0, -5, std::numeric_limits<int32_t>::min()}) {
        list.SetNLines(lines, QStringLiteral("x"));
        EXPECT_EQ(list.DLLN_Lines, 1) << lines;
    }
    list.SetNLines(200, QStringLiteral("stop list.txt"));
    EXPECT_EQ(list.DLLN_Lines, 200);
    EXPECT_EQ(WideText(ProgressReporter->fparams.long_message), QStringLiteral("loading stop list.txt"));
    EXPECT_EQ(ProgressReporter->fparams.this_step_percent, 0);

    ProcessRunContext().panic_mode = 0;
    list.ShowDLLProgress(50);
    EXPECT_EQ(ProgressReporter->fparams.this_step_percent, 25);
    list.ShowDLLProgress(199);
    EXPECT_EQ(ProgressReporter->fparams.this_step_percent, 99);
    // No overflow on the way to the percentage.
    list.SetNLines(std::numeric_limits<int32_t>::max(), QString(150, QLatin1Char('n')));
    // The name of 150 letters is cut to 100 in the message.
    EXPECT_EQ(WideText(ProgressReporter->fparams.long_message), QStringLiteral("loading ") + QString(100, QLatin1Char('n')));
    list.ShowDLLProgress(std::numeric_limits<int32_t>::max() / 2);
    EXPECT_EQ(ProgressReporter->fparams.this_step_percent, 49);

    // Once a stop is asked for, progress is not shown.
    list.SetNLines(10, QStringLiteral("x"));
    ProcessRunContext().panic_mode = 1;
    list.ShowDLLProgress(5);
    EXPECT_EQ(ProgressReporter->fparams.this_step_percent, 0);
    ProcessRunContext().panic_mode = 0;
}

namespace {

class LoadList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // LoadListKind is given a kind but no tool, so the current tool must be the same 6 that
        // NameList and the checks use.
        SetCurrentTool(6);
        ProcessRunContext().panic_mode = 0;
        Global_stopLemmaMatchLoaded.fill(false);
        for (int kind = 0; kind < 4; ++kind)
            ClearOne(6, kind);
    }
    void TearDown() override
    {
        ProcessRunContext().panic_mode = 0;
        SetAllDefaults();
        for (int kind = 0; kind < 4; ++kind)
            ClearOne(6, kind);
        Global_stopLemmaMatchLoaded.fill(false);
        // Logging stops here because dir, which holds the log file, is destroyed after TearDown.
        keeping_log = false;
        SetLogFilename(QString());
    }
    void NameList(int kind, const QString &file)
    {
        SetTokvaultValue(6, QStringLiteral("LemmaMatchStopFilename.") + QString::number(kind), file);
    }
    QString StopList(int lines)
    {
        QByteArray text;
        // Each word is different (word0, word1 and so on), so the count of loaded entries can
        // equal the number of lines.
        for (int i = 0; i < lines; ++i)
            text += "word" + QByteArray::number(i) + "\n";
        return dir.write(QStringLiteral("stop.txt"), text);
    }
    ScratchDir dir;
};

}  // namespace

TEST_F(LoadList, ALoadedListSetsItsFlagAndSaysSo)
{
    const QString log = dir.write(QStringLiteral("log.txt"), QByteArray());
    SetLogFilename(log);
    keeping_log = true;
    NameList(2, StopList(300));
    TToolWindowList list;
    EXPECT_TRUE(list.LoadListKind(2));
    EXPECT_TRUE(Global_stopLemmaMatchLoaded[2]);
    EXPECT_TRUE(LemmaListLoaded(6, 2));
    EXPECT_EQ(LemmaListCount(6, 2), 300);
    EXPECT_EQ(list.DLLN_Lines, 300);
    EXPECT_EQ(WideText(ProgressReporter->fparams.long_message), QStringLiteral("the list is loaded"));
    EXPECT_TRUE(QString::fromUtf8(ScratchDir::read(log)).contains(QStringLiteral("the list is loaded")));
}

TEST_F(LoadList, NoFileAnUnreadableFileOrABadKindIsNotLoaded)
{
    TToolWindowList list;
    // Set beforehand to show that a failed load clears an old flag and doesn't merely leave it
    // alone.
    Global_stopLemmaMatchLoaded[1] = true;
    EXPECT_FALSE(list.LoadListKind(1));  // the store names no file
    EXPECT_FALSE(Global_stopLemmaMatchLoaded[1]);
    EXPECT_EQ(WideText(ProgressReporter->fparams.long_message), QStringLiteral("the list isn't loaded"));
    NameList(0, dir.file(QStringLiteral("missing.txt")));
    EXPECT_FALSE(list.LoadListKind(0));
    // A folder in place of a file must fail too, and so must the empty file after it.
    NameList(0, dir.path());
    EXPECT_FALSE(list.LoadListKind(0));
    NameList(0, dir.write(QStringLiteral("empty.txt"), QByteArray()));
    EXPECT_FALSE(list.LoadListKind(0));
    EXPECT_FALSE(Global_stopLemmaMatchLoaded[0]);
    // Kinds run from 0 to 3, so 4 and -1 lie just outside.
    EXPECT_FALSE(list.LoadListKind(4));
    EXPECT_FALSE(list.LoadListKind(-1));
}

TEST_F(LoadList, AStopDuringTheLoadCancelsIt)
{
    NameList(2, StopList(2000));
    TToolWindowList list;
    // The stop is already pending when the load begins. The cancelled mark in the report tells
    // this failure from one caused by a bad file.
    ProcessRunContext().panic_mode = 2;
    EXPECT_FALSE(list.LoadListKind(2));
    EXPECT_FALSE(Global_stopLemmaMatchLoaded[2]);
    EXPECT_TRUE(LemmaListLoadReport(6, 2).cancelled);
    EXPECT_FALSE(LemmaListLoaded(6, 2));
}

/*
 * Fills a results grid with computed cells and turns what the grid does into text that a test can
 * compare. The list makes each cell from its row number when the grid asks for it, so the same row
 * gives the same content as long as the entry count stands. The window creates the grid, installs
 * handlers for its events and then binds the list. Commands travel over the message bus to the
 * grid, whose handlers append to Events, while help requests come back through the window's own
 * registered handle. Handlers must be in place before commands are sent, and the list must be
 * bound again after it is rebuilt.
 */
#include "tests/harness/gridharness/gridharness.h"

#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "shell/customise_menuu.h"
#include "shell/tool_data_module.h"
#include "outside/rtl_graphics.h"
#include "outside/tokvault.h"

#include <QApplication>
#include <QComboBox>
#include <QToolBar>
#include <QImage>
#include <QScrollBar>
#include <QStatusBar>

#include <array>

namespace {

// OriginalColumn is what DrawgridDataRec later uses to choose the cell's content, so it identifies
// the column wherever its heading stands. The help context follows from it too: column 2 gets
// 3002, the topic the context help test expects. Only column 3, the percentage, shows two
// decimals.
grid_head_type32 HarnessHeading(int16_t column, const char *caption, int16_t width, uint8_t alignment,
                                bool numeric)
{
    grid_head_type32 h;
    h.OriginalColumn = column;
    h.Caption = QString::fromLatin1(caption);
    h.Hint = QStringLiteral("The %1 column").arg(h.Caption);
    h.HelpContext = 3000 + column;
    h.Visible = 1;
    h.ScreenWidth = width;
    h.Alignment = alignment;
    h.IsNumeric = numeric ? 1 : 0;
    h.DecimalPlaces = column == 3 ? 2 : 0;
    h.TextColour = clBlack;
    h.BackgroundColour = clWhite;
    return h;
}

}  // namespace

THarnessList::THarnessList(int entries)
    : TMVBaseList(&EntryClassOf<TMVBaseListObject>, 0, true, 1252, 1033, HarnessListType, 0)
{
    AddStandardHeadings();
    SetEntries(entries);
}

// Clearing first lets this be called again without doubling the headings. The numbers passed here
// must match the cases in DrawgridDataRec.
void THarnessList::AddStandardHeadings()
{
    GridHeadings().Clear();
    GridHeadings().AddOne(HarnessHeading(0, "N", 60, 2, true));
    GridHeadings().AddOne(HarnessHeading(1, "Word", 160, 1, false));
    GridHeadings().AddOne(HarnessHeading(2, "Freq.", 80, 2, true));
    GridHeadings().AddOne(HarnessHeading(3, "%", 80, 2, true));
    GridHeadings().AddOne(HarnessHeading(4, "Plot", 160, 1, false));
    GridHeadings().AddOne(HarnessHeading(5, "Date", 100, 1, false));
}

// Replaces the entries but keeps the headings, the joined rows and the counters. The grid is not
// told, so a window already showing the list has to call Bind afterwards.
void THarnessList::SetEntries(int entries)
{
    ClearButNotGridHeadings();
    // With no entries the capacity asked for is still 1.
    SetCapacity(std::max(entries, 1));
    for (int i = 0; i < entries; ++i)
        Add(CreateEntry<TMVBaseListObject>(this, true));
}

// Writes the row number in base 8, lowest digit first, with one syllable for each digit. Row 10 is
// 2 + 1 * 8 and gives "mi" then "lo", so "milo". Different rows get different words, and
// neighbouring rows begin with different syllables, so alphabetical order differs from row order.
QString THarnessList::WordOf(int ARow)
{
    static const std::array<const char *, 8> syllables = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi"};
    QString word;
    for (unsigned n = unsigned(ARow); ; n /= 8) {
        // The syllable is added before the test for the end, so row 0 still gives "ka" and a zero
        // digit is kept: row 8 gives "kalo".
        word += QLatin1String(syllables[n % 8]);
        if (n < 8)
            break;
    }
    return word;
}

// ACol is a position among the headings and ARow a grid row: 0 is the heading row, and 1 to
// Count() are data rows. InRange is set for data rows only, so a heading or a row past the end
// comes back without it. The last two arguments have no influence on the result.
drawgrid_data_rec THarnessList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t, bool)
{
    // Counted before the range checks, so headings and cells outside the list are included in
    // calls and, while recording, in asked.
    ++calls;
    if (recording)
        asked.insert({ACol, ARow});
    drawgrid_data_rec d;
    // This has to come before the heading is fetched, because ACol indexes the headings.
    if (ACol < 0 || ACol >= GridHeadings().Count())
        return d;
    d.heading = GridHeadings().GetHeadingRec(ACol);
    // From here on the content follows the heading's own number and not ACol. If the heading
    // numbered 2 stands at position 1, asking for position 1 gives the frequency.
    d.Column = d.heading.OriginalColumn;
    d.Row = ARow;
    if (ARow == 0) {
        d.Text = d.heading.Caption;
        return d;
    }
    if (ARow < 1 || ARow > Count())
        return d;
    d.InRange = 1;
    // Entries count from 0 and data rows from 1, so row 5 looks at entry 4. joinedRows, in
    // contrast, holds data rows and is searched with ARow itself.
    d.Deleted = EntryDeleted(ARow - 1) ? 1 : 0;
    d.HasJoined = joinedRows.count(ARow) ? 1 : 0;
    switch (d.Column) {
    case 0: d.Text = QString::number(ARow); break;
    case 1:
        d.Text = WordOf(ARow);
        d.MainColumn = 1;
        break;
    case 2:
        d.DataType = IntegerCellDataType;
        // Falls by one per row and stays within 1 to 1000. With 50 entries row 1 gets 50 and row
        // 50 gets 1; with 1000000 entries row 1 gets 1000, row 1000 gets 1 and row 1001 starts
        // again at 1000.
        d.Value = float(1 + (Count() - ARow) % 1000);
        break;
    case 3:
        d.DataType = RealCellDataType;
        // Row 1234 gives 12.34. The highest value is 99.99 at row 9999, and row 10000 starts again
        // at 0.
        d.Value = float((ARow % 10000) / 100.0);
        d.NumberFlag = 1;
        break;
    case 4:
        d.DataType = PlotCellDataType;
        d.PlotLength = 1000;
        // Five hits, each from 0 to 999 and so inside PlotLength. Row 1 gives 37, 248, 459, 670
        // and 881; row 5 gives 185, 396, 607, 818 and then 29, so the hits need not be in
        // ascending order. The product is an int and fits up to about 58 million rows, above the
        // 50000000 the program accepts.
        for (int i = 0; i < 5; ++i)
            d.PlotData.value.append(TV2GeneralPlotDataRec{(ARow * 37 + i * 211) % 1000, {}});
        break;
    case 5:
        d.DataType = DateCellDataType;
        // The dates repeat after 3650 rows. Row 1 gives 2460019.5, and so does row 3651; the half
        // means midnight, as Julian days begin at noon.
        d.JulianDate = 2415018.5 + 45000 + ARow % 3650;  // a Julian day number
        break;
    default: break;
    }
    return d;
}

// The order matters: the colours are loaded before the grid is created, the window's handle exists
// before the grid is given it, and the handlers are installed before Bind, so events raised while
// binding are recorded too.
TGridHarnessWindow::TGridHarnessWindow(int entries, const QStringList &headerLines) : list_(entries)
{
    // The suite's colours and typefaces, as a tool takes them at start-up.
    GetDefaultColoursAndTypefaces(global_colours_and_typefaces);
    setObjectName(QStringLiteral("GridHarness"));
    setWindowTitle(QStringLiteral("Grid harness"));
    grid_ = new TMVAdvStringGrid(this);
    grid_->setObjectName(QStringLiteral("ResultsGrid"));
    setCentralWidget(grid_);
    if (!headerLines.isEmpty())
        grid_->SetHeaderStrings(headerLines);
    toolbar_ = addToolBar(QStringLiteral("Type-in"));
    typeIn_ = new QComboBox(toolbar_);
    typeIn_->setEditable(true);
    typeIn_->setObjectName(QStringLiteral("UnicodeTypeInEdit"));
    toolbar_->addWidget(typeIn_);
    // A main window shows its toolbars along with itself, so this one is hidden explicitly until
    // the grid asks for it through On_ShowOrHideToolbar.
    toolbar_->hide();
    // A data module that the caller has already created is used as it is, which is how the command
    // tests work. Otherwise the window keeps one of its own for its lifetime.
    if (!DataModuleMorvelin)
        ownModule_ = std::make_unique<TDataModuleMorvelin>();
    // The callback holds a plain pointer to this window, so the registration must not outlive it;
    // the destructor removes it.
    handle_ = RegisterWindowHandle([this](uint32_t msg, qintptr wParam, qintptr lParam) -> qintptr {
        receive(msg, wParam, lParam);
        return 0;
    });
    grid_->MainWindowHandle = handle_;
    AnswerEvents();
    Bind();
    resize(800, 500);
}

TGridHarnessWindow::~TGridHarnessWindow()
{
    if (handle_)
        UnregisterWindowHandle(handle_);
}

// The topic arrives in wParam and the sending grid's handle in lParam; requests from other grids
// and other messages are ignored. The topic is noted before OpenHelpTopic runs.
void TGridHarnessWindow::receive(uint32_t msg, qintptr wParam, qintptr lParam)
{
    if (msg != MV_WM_HELP_REQUEST || lParam != grid_->WindowHandle())
        return;
    HelpTopics << int(wParam);
    if (OpenHelpTopic)
        OpenHelpTopic(int(wParam));
}

// Handling one message can post another, so the queue is run several times. The fixed number keeps
// the wait bounded.
void TGridHarnessWindow::Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// An item with tag 11 is sent as 5011. The tag is returned even when the grid drops the command,
// so a result of 0 or more proves only that the item exists; whether anything happened has to be
// read from Events.
int TGridHarnessWindow::SendMenuCommand(const QString &itemName)
{
    QAction *item = DataModuleMorvelin ? DataModuleMorvelin->MenuItem(itemName) : nullptr;
    if (!item)
        return -1;
    const int tag = TagOf(item);
    SendCommand(5000 + tag);
    return tag;
}

// Posting only queues the message. Settling here means that its events are already recorded when
// the call returns.
void TGridHarnessWindow::SendCommand(qintptr WParam)
{
    PostMessage(grid_->WindowHandle(), MV_WM_GRID_COMMAND, WParam, 0);
    Settle();
}

// Uses isHidden because isVisible would also be false whenever the window itself is not shown.
bool TGridHarnessWindow::ToolbarShowing() const { return !toolbar_->isHidden(); }

// The steps assign handlers, so calling this again puts back any that a test has replaced.
void TGridHarnessWindow::AnswerEvents()
{
    RecordCommandEvents();
    RecordRowAndCellEvents();
    RecordSaveAndKeyEvents();
    AnswerStatusToolbarAndSpeech();
}

// The commands that only tell the window they were chosen.
void TGridHarnessWindow::RecordCommandEvents()
{
    TMVAdvStringGrid &g = *grid_;
    using Notify = TMVAdvStringGrid::TMVAdvStringGridNotifyEvent TMVAdvStringGrid::*;
    // Handlers that share one signature can be listed as pointers to members and installed in a
    // loop. The texts are what the tests compare, so changing one changes the expected records.
    const std::pair<const char *, Notify> notifies[] = {
        {"Associates", &TMVAdvStringGrid::On_Associates}, {"AutoHeight", &TMVAdvStringGrid::On_AutoHeight},
        {"AutoJoin", &TMVAdvStringGrid::On_AutoJoin}, {"AutosizeAllColumns", &TMVAdvStringGrid::On_AutosizeAllColumns},
        {"ChangeLanguageNow", &TMVAdvStringGrid::On_ChangeLanguageNow},
        {"ClearSetColumn", &TMVAdvStringGrid::On_ClearSetColumn}, {"Clumps", &TMVAdvStringGrid::On_Clumps},
        {"Clusters", &TMVAdvStringGrid::On_Clusters}, {"Collocates", &TMVAdvStringGrid::On_Collocates},
        {"ColourCategorise", &TMVAdvStringGrid::On_ColourCategorise},
        {"ComputeConcordance", &TMVAdvStringGrid::On_ComputeConcordance},
        {"ComputeLinks", &TMVAdvStringGrid::On_ComputeLinks},
        {"ComputeRelationships", &TMVAdvStringGrid::On_ComputeRelationships},
        {"ComputeTimeline", &TMVAdvStringGrid::On_ComputeTimeline},
        {"CopyDataLine", &TMVAdvStringGrid::On_CopyDataLine},
        {"ComputeWordCloud", &TMVAdvStringGrid::On_ComputeWordCloud}, {"DeleteIf", &TMVAdvStringGrid::On_DeleteIf},
        {"EditSetColumn", &TMVAdvStringGrid::On_EditSetColumn},
        {"FindDuplicates", &TMVAdvStringGrid::On_FindDuplicates},
        {"FindUnusual", &TMVAdvStringGrid::On_FindUnusual},
        {"FollowCollocates", &TMVAdvStringGrid::On_FollowCollocates},
        {"FreezeColumns", &TMVAdvStringGrid::On_FreezeColumns}, {"GetStarted", &TMVAdvStringGrid::On_GetStarted},
        {"HighlightCollocate", &TMVAdvStringGrid::On_HighlightCollocate},
        {"JoinClusters", &TMVAdvStringGrid::On_JoinClusters}, {"Lemmas", &TMVAdvStringGrid::On_Lemmas},
        {"LoadAKeyWordList", &TMVAdvStringGrid::On_LoadAKeyWordList}, {"Match", &TMVAdvStringGrid::On_Match},
        {"MergeWith", &TMVAdvStringGrid::On_MergeWith}, {"Patterns", &TMVAdvStringGrid::On_Patterns},
        {"PlayMedia", &TMVAdvStringGrid::On_PlayMedia}, {"Plot", &TMVAdvStringGrid::On_Plot},
        {"PlotDisplayChange", &TMVAdvStringGrid::On_PlotDisplayChange},
        {"RandomReduce", &TMVAdvStringGrid::On_RandomReduce},
        {"RecomputeTokens", &TMVAdvStringGrid::On_RecomputeTokens}, {"Redo", &TMVAdvStringGrid::On_Redo},
        {"Refresh", &TMVAdvStringGrid::On_Refresh}, {"ReverseDelete", &TMVAdvStringGrid::On_ReverseDelete},
        {"SaveLemmasAsLemmaFile", &TMVAdvStringGrid::On_SaveLemmasAsLemmaFile},
        {"SearchAndReplace", &TMVAdvStringGrid::On_SearchAndReplace},
        {"SearchAndReplaceFilenames", &TMVAdvStringGrid::On_SearchAndReplaceFilenames},
        {"ShowFilenames", &TMVAdvStringGrid::On_ShowFilenames}, {"Statistics", &TMVAdvStringGrid::On_Statistics},
        {"SummaryStats", &TMVAdvStringGrid::On_SummaryStats},
        {"ToggleShowRawNumbers", &TMVAdvStringGrid::On_ToggleShowRawNumbers}, {"Undo", &TMVAdvStringGrid::On_Undo},
        {"Zap", &TMVAdvStringGrid::On_Zap},
    };
    for (const auto &[name, member] : notifies) {
        const QString event = QString::fromLatin1(name);
        // The name is captured by value because the handler outlives this loop.
        g.*member = [this, event](TMVAdvStringGrid *) { record(event); };
    }
}

// The events that name a selection, a row or a column, recorded with them.
void TGridHarnessWindow::RecordRowAndCellEvents()
{
    // Rectangles are written column first, in grid coordinates: the single cell at column 2, row 5
    // becomes "2,5-2,5". Separate row arguments are written as the grid passes them, which for
    // that same cell is list row 4. Flags appear as 1 or 0.
    TMVAdvStringGrid &g = *grid_;
    auto rect = [](const TGridRect &r) { return QStringLiteral("%1,%2-%3,%4").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom); };
    g.On_FindFiles = [this, rect](TMVAdvStringGrid *, const TGridRect &s) { record("FindFiles " + rect(s)); };
    g.On_SourceTexts = [this, rect](TMVAdvStringGrid *, const TGridRect &s) { record("SourceTexts " + rect(s)); };
    g.On_GrowOrShrink = [this, rect](TMVAdvStringGrid *, const TGridRect &s, bool growing) {
        record(QStringLiteral("GrowOrShrink %1 %2").arg(rect(s)).arg(growing));
    };
    g.On_NewFile = [this](int type) { record(QStringLiteral("NewFile %1").arg(type)); };
    g.On_DeleteOrRestoreRow = [this](TMVAdvStringGrid *, bool deleting) {
        record(QStringLiteral("DeleteOrRestoreRow %1").arg(deleting));
    };
    g.On_DeleteOrRestoreToEnd = [this](TMVAdvStringGrid *, int row, bool deleting) {
        record(QStringLiteral("DeleteOrRestoreToEnd %1 %2").arg(row).arg(deleting));
    };
    g.On_MarkOrUnmark = [this](TMVAdvStringGrid *, int row, bool marking) {
        record(QStringLiteral("MarkOrUnmark %1 %2").arg(row).arg(marking));
    };
    g.On_JoinOrUnjoin = [this](TMVAdvStringGrid *, int row, bool pos, bool all) {
        record(QStringLiteral("JoinOrUnjoin %1 %2 %3").arg(row).arg(pos).arg(all));
    };
    g.On_Search = [this](TMVAdvStringGrid *, int row, int col) { record(QStringLiteral("Search %1 %2").arg(row).arg(col)); };
    // The column comes before the row here, the reverse of On_Search.
    g.On_ShowSameFilenameTextFiles = [this](TMVAdvStringGrid *, int col, int row) {
        record(QStringLiteral("ShowSameFilenameTextFiles %1 %2").arg(col).arg(row));
    };
    g.On_ModifySourceTexts = [this](TMVAdvStringGrid *, int tag) { record(QStringLiteral("ModifySourceTexts %1").arg(tag)); };
    g.On_FindNextDeleted = [this](TMVAdvStringGrid *, int r) { record(QStringLiteral("FindNextDeleted %1").arg(r)); };
    g.On_ComputeColumnTotals = [this](TMVAdvStringGrid *) {
        record(QStringLiteral("ComputeColumnTotals"));
        return true;
    };
    // The kind is read from the grid during the event, so the record shows whether it was set
    // before the owner was asked to sort. The direction is written down and left unchanged.
    g.On_Sort = [this](TMVAdvStringGrid *s, int col, bool isSet, TtriBool &ascending) {
        record(QStringLiteral("Sort %1 %2 %3 kind %4").arg(col).arg(isSet).arg(int(ascending)).arg(int(s->AlphabeticalSort())));
    };
}

// Saving, printing, the columns dialog and keys typed: recorded, and a save-as
// answered with the choice the test set.
void TGridHarnessWindow::RecordSaveAndKeyEvents()
{
    TMVAdvStringGrid &g = *grid_;
    // The flag is left as it came, which lets the save go ahead; a test that wants to stop it
    // replaces the handler.
    g.On_Save = [this](TMVAdvStringGrid *, bool &) { record(QStringLiteral("Save")); };
    g.On_SaveDlg = [this](TMVAdvStringGrid *, bool &) { record(QStringLiteral("SaveDlg")); };
    g.On_GotSaveAsChoices = [this](TMVAdvStringGrid *, int wanted, int &chosen, QString &file) {
        record(QStringLiteral("GotSaveAsChoices %1").arg(wanted));
        if (ChosenSaveFormat == -1)
            return false;
        // With -2 a request for format 2 is answered with 2; with 3 set, the same request is
        // answered with 3. On a cancel neither the format nor the file name is touched.
        chosen = ChosenSaveFormat == -2 ? wanted : ChosenSaveFormat;
        file = ChosenSaveFile;
        return true;
    };
    g.On_SaveToFormat = [this](TMVAdvStringGrid *, int format, const QString &file) {
        record(QStringLiteral("SaveToFormat %1 %2").arg(format).arg(file));
    };
    g.On_OfferToPrint = [this](TMVAdvStringGrid *) { record(QStringLiteral("OfferToPrint")); };
    g.On_PrintPreview = [this](TMVAdvStringGrid *) { record(QStringLiteral("PrintPreview")); };
    g.On_ShowColumnsDialog = [this](TMVAdvStringGrid *, int page) { record(QStringLiteral("ShowColumnsDialog %1").arg(page)); };
    g.On_KeyPressModeChanged = [this](TMVAdvStringGrid *, TKeyPressMode mode) {
        record(QStringLiteral("KeyPressModeChanged %1").arg(int(mode)));
    };
    g.On_CategoryChanged = [this](TMVAdvStringGrid *, int row, int col, uint16_t &key) {
        record(QStringLiteral("CategoryChanged %1 %2 %3").arg(row).arg(col).arg(key));
    };
    g.On_TypedInKey = [this](TMVAdvStringGrid *, int row, int col, uint16_t &key) {
        record(QStringLiteral("TypedInKey %1 %2 %3").arg(row).arg(col).arg(key));
    };
    g.On_SaveToClipboard = [this](TMVAdvStringGrid *, TMVClipboardSettings &) { record(QStringLiteral("SaveToClipboard")); };
}

// The status bar, the plot text, the type-in box, the toolbar and the voice:
// answered as the program's window answers them.
void TGridHarnessWindow::AnswerStatusToolbarAndSpeech()
{
    TMVAdvStringGrid &g = *grid_;
    g.On_StatusbarMessage = [this](TMVAdvStringGrid *, int row, int total, const QString &info, TStatusbarInfoType type) {
        // The info is inserted last, so a percent sign followed by a digit inside it is not taken
        // for a placeholder.
        StatusReports << QStringLiteral("%1 %2 %3 %4").arg(row).arg(total).arg(int(type)).arg(info);
        statusBar()->showMessage(QStringLiteral("%1 of %2: %3").arg(row).arg(total).arg(info));
    };
    g.On_GetPlotDataAsString = [](TMVAdvStringGrid *, const TGeneralPlotArray &plot) {
        return QStringLiteral("plot of %1 hits").arg(plot.size());
    };
    g.UnicodeTypeInEdit = typeIn_;
    g.On_ShowOrHideToolbar = [this](TMVAdvStringGrid *, bool showing) {
        record(QStringLiteral("ShowOrHideToolbar %1").arg(showing));
        toolbar_->setVisible(showing);
    };
    g.On_IsToolbarShowing = [this](TMVAdvStringGrid *) { return ToolbarShowing(); };
    // The event is recorded even when nothing can be spoken. The system voice is created at the
    // first request that finds no Voice set, and is then reused.
    g.On_SpeakACell = [this](TMVAdvStringGrid *s) {
        record(QStringLiteral("SpeakACell"));
        TSpeechVoice *voice = Voice;
        if (!voice) {
            if (!systemVoice_)
                systemVoice_ = MakeSystemVoice(this);
            voice = systemVoice_.get();
        }
        if (!voice->Available())
            statusBar()->showMessage(QStringLiteral("No speech engine is available"));
        else
            s->SpeakALine(s->CurrentCol(), s->CurrentRow(), voice);
    };
}

// The grid is given the address of list_, not a list of its own, so rebuilding the list means
// calling this again.
void TGridHarnessWindow::Bind()
{
    grid_->MatchGridToListType(THarnessList::HarnessListType, 0, &list_);
    statusBar()->showMessage(QStringLiteral("%1 entries").arg(list_.Count()));
}

// Goes to the maximum as it stands at the time of the call, so the grid should have its rows and
// size by then.
void TGridHarnessWindow::ScrollToEnd()
{
    grid_->verticalScrollBar()->setValue(grid_->verticalScrollBar()->maximum());
}

QImage TGridHarnessWindow::Snapshot()
{
    // Lets pending layout and updates finish before the window is drawn. Drawing asks the list for
    // cells, so calls can grow during a snapshot.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QImage image(size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::white);
    render(&image);
    return image;
}

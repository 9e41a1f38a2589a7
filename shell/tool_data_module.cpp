/*
 * Builds the suite's main menu from one table, keeps its ticks, shortcuts and right-click choices
 * in step with the settings store, and opens help pages from disk or in a browser. The constructor
 * loads the images, builds both menus, fills the lists of customisable commands and then publishes
 * itself in DataModuleMorvelin. Later changes go to the store and reach the menus and lists
 * through RebuildCustomisableMenuItems or a walk over the menu items. A command is known by its
 * tag, which is also its slot in the store.
 */
#include "tool_data_module.h"

#include "core/help_topics.h"
#include "core/mvelin_minimal.h"
#include "outside/mdef_mini.h"
#include "outside/generalruntime_const.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/notifier.h"
#include "outside/my_types_mini.h"
#include "outside/tokvault.h"
#include "tool_imagelist.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

// Process-wide: the program's one data module and its exit check.
bool no_check_exit = false;
// Set at the end of the constructor and cleared by the destructor. The help key reads it at each
// press, so it has to be null whenever no module exists.
TDataModuleMorvelin *DataModuleMorvelin = nullptr;

// Can be replaced by another check; OpenUrlInDesktop treats an empty function as "no browser".
std::function<bool()> WebBrowserCanBeStarted = WebBrowserFoundOnThisDesktop;

// Tries the cheapest evidence first: the environment variable, then known program names on the
// search path, and last a query to the desktop's own registry, which starts a process and can
// block for seconds.
bool WebBrowserFoundOnThisDesktop()
{
    // A set variable is taken at its word; whether the program it names exists is not looked up.
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    // Programs that are browsers, or that stand for the one chosen on this
    // system.
    static const char *const browsers[] = {"x-www-browser", "gnome-www-browser", "firefox", "firefox-esr",
                                           "chromium", "chromium-browser", "google-chrome", "epiphany",
                                           "konqueror", "falkon", "midori", "qutebrowser", "opera", "brave-browser"};
    // One hit is enough, so the order of the names affects only the speed and not the answer.
    for (const char *name : browsers)
        if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            return true;
    // A desktop entry registered for web addresses.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Without this tool the registry cannot be asked, and the answer is no.
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/https")});
    // False as well when the process could not be started. A query still running after three
    // seconds is killed and given up to one more second to end, so that the QProcess is not
    // destroyed while its program runs.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // The tool can end with exit code 0 and print nothing when no handler is registered, so the
    // output has to be looked at too.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool OpenUrlInDesktop(const QUrl &url)
{
    // The desktop's opener reports success once it has started, even when it
    // then finds no browser: a web address needs a browser known beforehand.
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    // Addresses of other schemes, such as file, skip the browser check and go straight to the
    // opener.
    if (web && (!WebBrowserCanBeStarted || !WebBrowserCanBeStarted()))
        return false;
    return QDesktopServices::openUrl(url);
}

QString HelpPageNotOpenedText(const QString &address)
{
    return QStringLiteral("No web browser could be started to show the help page. You can open it in a browser "
                          "elsewhere at this address:\n") +
           address;
}

void OpenHelpPage(const QString &address)
{
    // Tolerant parsing accepts small slips such as a blank in the address. An address that is
    // still invalid, a missing opener and an opener that returns false all end in the same
    // warning, which shows the address so that the user can copy it.
    const QUrl url(address, QUrl::TolerantMode);
    if (url.isValid() && OpenUrlProc && OpenUrlProc(url))
        return;
    NotifyMessage(TNoticeKind::Warning, _MVError, HelpPageNotOpenedText(address));
}

// Gives the window an F1 key of its own. The shortcut is a child of the window and goes away with
// it; a null window is ignored.
void InstallHelpKey(QWidget *window, int helpContext)
{
    if (!window)
        return;
    auto *key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setObjectName(QStringLiteral("HelpKeyF1"));
    key->setContext(Qt::WindowShortcut);
    // The module is looked up when the key is pressed, not when it is installed, so the window may
    // be older than the module or outlive it. With a module the help access mode decides what
    // opens; without one the web page is opened directly.
    QObject::connect(key, &QShortcut::activated, window, [helpContext] {
        if (DataModuleMorvelin)
            DataModuleMorvelin->HandleAHelpFileChoice(helpContext);
        else
            OpenHelpPage(BuildHelpPageURL(helpContext));
    });
}

namespace {

// Names of dynamic properties. Reading a name that was never set gives an invalid value, which
// toInt turns into 0, so a misspelt name shows up as "no value" and not as an error.
const char *const kHelpContextProperty = "helpContext";
const char *const kImageIndexProperty = "imageIndex";
const char *const kGroupIndexProperty = "groupIndex";
const char *const kHintProperty = "hint";
const char *const kPopupMenuProperty = "popupMenu";

// Help context for a pointer that is over none of the program's widgets.
constexpr int kHelpWithoutControl = 1000;
// Tags from 0 to this number have a shortcut slot in the store; the customisable and checkable
// tests refuse tags outside that range.
constexpr int kHighestMenuTag = 199;
// Entries of a right-click list after the tenth are ignored.
constexpr int kMostRightClickEntries = 10;

// The placeholder caption of the "save as the same type" command, which is
// never offered for customisation.
const char *const kPlaceholderCaption = "o";

constexpr TShortCut Ctrl(uint8_t key) { return ShortCut(key, scCtrl); }
constexpr TShortCut Alt(uint8_t key) { return ShortCut(key, scAlt); }
constexpr TShortCut Key(uint8_t key) { return ShortCut(key, 0); }
// Counts from 1: F(1) is vk::F1 and F(10) is nine codes above it, which relies on the function
// keys having consecutive codes.
constexpr uint8_t F(int n) { return uint8_t(vk::F1 + n - 1); }

using R = TMainMenuRow;
// Short names that keep the table rows narrow. They are bits and can be joined, as in Sub | Sep
// for a submenu followed by a separator.
constexpr uint16_t Sub = R::Submenu, Auto = R::AutoCheck, Radio = R::Radio, Tick = R::Ticked,
                   Sep = R::SeparatorAfter;

// Each row gives depth, object name, caption, tag, shortcut, flags and hint. The order of the rows
// is the order of the menu, and a row belongs to the nearest submenu row above it that is one
// level less deep: PlainText1 (2) goes into SaveAs1 (1), which goes into File1 (0). Exit1,
// FastExit1 and Specific1 are looked up by name in this code, so renaming one of them means
// changing its lookup too.
const TMainMenuRow kMainMenu[] = {
    {0, "File1", "File", -2, 0, Sub, ""},
    {1, "New1", "New...", 8, Ctrl('N'), 0, ""},
    {1, "Open1", "Open...", 3, Ctrl('O'), 0, ""},
    {1, "OpenMovingWindow1", "Open Moving Window", 146, 0, 0, ""},
    {1, "ReverttoIndex1", "Revert to Index", 102, 0, 0, ""},
    {1, "Merge1", "Merge with ...", 78, 0, 0, ""},
    {1, "Close1", "Close", 26, Ctrl('W'), 0, ""},
    {1, "Save1", "Save", 1, Ctrl(F(2)), 0, ""},
    {1, "SaveAs1", "Save &As", -1, 0, Sub, ""},
    {2, "PlainText1", "Plain Text", 2, 0, 0, ""},
    {2, "XMLText1", "XML Text", 24, 0, 0, ""},
    {2, "Excelspreadsheet1", "Excel spreadsheet", 28, 0, 0, ""},
    {2, "RichTextRTF1", "Rich Text (RTF)", 184, 0, 0, ""},
    {2, "Savestatisticsvertically1", "Save statistics vertically", 74, 0, 0, ""},
    {2, "SaveAsSameType1", "o", 79, 0, 0, ""},
    {1, "Exportbatchdata1", "Export batch data", 113, 0, 0, ""},
    {1, "Exportindexdata1", "Export data...", 175, 0, Sep, ""},
    {1, "Print1", "&Print...", 4, Ctrl('P'), 0, ""},
    {1, "PageSetup1", "Page Setup", 84, 0, 0, ""},
    {1, "PrintSetup1", "Print Preview", 5, Key(F(3)), Sep, ""},
    {1, "FindFiles1", "Find Files...", 6, 0, 0, ""},
    {1, "Compare2wordlists1", "Compare 2 wordlists", 89, 0, 0, ""},
    {1, "MatchTexts1", "Compare with a .txt file...", 90, 0, 0, ""},
    {1, "Play1", "Play media file...", 95, Ctrl('M'), Sep, ""},
    {1, "LastFile1", "", 161, 0, 0, ""},
    {1, "Exit1", "Exit", 91, Alt('X'), 0, ""},
    {1, "FastExit1", "Fast Exit", -1, 0, 0, ""},
    {1, "DeliberateCrash1", "Cause a Crash", 56, 0, 0, ""},
    {0, "Edit1", "Edit", -2, 0, Sub, ""},
    {1, "Undo1", "&Undo", 82, Ctrl('U'), 0, ""},
    {1, "ReDo1", "&Redo", 83, 0, Sep, ""},
    {1, "Setcolumnn1", "Set column", -1, 0, Sub, ""},
    {2, "ClearSetcolumn1", "Clear", 54, 0, 0, ""},
    {2, "EditSetColumnItems", "Edit", 180, ShortCut('E', scCtrl | scAlt), 0, ""},
    {1, "Copy1", "Copy", 22, Ctrl('C'), 0, ""},
    {1, "OtherDeletes1", "Deleting", -1, 0, Sub, ""},
    {2, "Delete1", "Delete", 12, 0, 0, "press Del"},
    {2, "Deletetoend1", "Delete to end", 13, 0, 0, ""},
    {2, "DeleteIf1", "Delete If ...", 85, 0, 0, ""},
    {2, "ReducetoN1", "Reduce to N ...", 21, 0, 0, ""},
    {2, "Reversedelete1", "Reverse-delete", 198, 0, 0, ""},
    {1, "Restore2", "Restore deleted", -1, 0, Sub, ""},
    {2, "Restore1", "Restore", 14, 0, 0, "press Ins"},
    {2, "Restoretoend1", "Restore to end", 15, 0, 0, ""},
    {1, "Inserttags1", "Insert tags", 73, 0, 0, ""},
    {1, "Join1", "Joining", -1, 0, Sub, ""},
    {2, "Joinrows1", "Join rows", 19, Key(F(4)), 0, ""},
    {2, "AutoJoin1", "Auto-Join", 104, 0, 0, ""},
    {2, "Unjoin1", "Unjoin", 20, Ctrl(F(4)), 0, ""},
    {2, "Unjoinall1", "Unjoin all", 47, 0, 0, ""},
    {2, "JoinClusters1", "Join Clusters", 48, 0, 0, ""},
    {1, "Marking1", "Marking", -1, 0, Sub, ""},
    {2, "Mark1", "Mark", 18, Alt(F(5)), 0, ""},
    {2, "Unmark1", "Unmark", 167, ShortCut(F(5), scShift | scAlt), 0, ""},
    {1, "Resort1", "Resort", 10, Key(F(6)), 0, ""},
    {1, "Othersorts1", "Other sorts", -1, 0, Sub, ""},
    {2, "Alphabetical1", "Alphabetical", 96, 0, 0, ""},
    {2, "Casesensitive1", "Case sensitive", 99, 0, 0, ""},
    {2, "Prefix1", "Prefix", 126, 0, 0, ""},
    {2, "Suffix1", "Suffix", 127, 0, 0, ""},
    {2, "Reversewordsort2", "Reverse word", 97, Ctrl(F(6)), 0, ""},
    {2, "Wordlengthsort1", "Word length", 98, ShortCut(F(6), scShift | scCtrl), 0, ""},
    {1, "Zap1", "Zap", 11, Ctrl('Z'), Sep, ""},
    {1, "EditData1", "Edit data", 23, 0, 0, ""},
    {1, "Find1", "Find...", 16, 0, 0, ""},
    {1, "Findagain1", "Find again", 57, Ctrl(F(3)), 0, ""},
    {1, "Findnextdeletedentry1", "Find deleted", 165, Alt('D'), 0, ""},
    {1, "SearchReplace1", "Search + Replace", 17, 0, 0, ""},
    {1, "Removeduplicates1", "Remove duplicates", 86, 0, Sep, ""},
    {1, "Changelanguage1", "Change language", 164, 0, 0, ""},
    {0, "View1", "View", -2, 0, Sub, ""},
    {1, "Filenames1", "Filenames", 38, 0, 0, ""},
    {1, "Sourcetext1", "Source text", 40, Key(F(7)), 0, ""},
    {1, "LoadKeywords1", "Load Keywords", 70, 0, Sep, ""},
    {1, "Layout1", "Layout", 29, Ctrl('L'), 0, ""},
    {1, "Grow1", "Grow", 30, Key(F(8)), 0, ""},
    {1, "Shrink1", "Shrink", 31, Ctrl(F(8)), 0, ""},
    {1, "Autocolumnwidth1", "Auto column width", 166, 0, 0, ""},
    {1, "Autosize1", "Auto row height", 32, ShortCut(F(8), scShift | scCtrl), 0, ""},
    {1, "Freezecolumns1", "Freeze columns...", 195, 0, 0, ""},
    {1, "Refresh1", "Refresh", 33, Key(F(5)), 0, ""},
    {1, "TagList1", "Tag List (colours)", 77, 0, Auto, ""},
    {1, "TagHiding1", "Tag hiding", -1, 0, Sub, ""},
    {2, "HideTagFileTags1", "Tag file tags", 100, 0, Auto, ""},
    {2, "HideEmptyTags1", "Undefined ones", 117, 0, Auto, ""},
    {2, "HideSentences1", "Sentences", 118, 0, Auto, ""},
    {2, "HideParagraphs1", "Paragraphs", 119, 0, Auto, ""},
    {2, "HideHeadings1", "Headings", 120, 0, Auto, ""},
    {2, "HideSections1", "Sections", 121, 0, Auto, ""},
    {1, "Sentenceonly1", "Sentence only", 101, 0, Auto, ""},
    {1, "Tagstringonly1", "Tag string only", 112, 0, Auto, ""},
    {1, "Searchword1", "Search-word", 0, 0, Sub, ""},
    {2, "Blanking1", "Blanking", 181, 0, Auto, ""},
    {2, "Padding1", "Padding", 87, 0, Auto, ""},
    {2, "Moveleft1", "Move left", 182, 0, 0, ""},
    {2, "Moveright1", "Move right", 183, 0, 0, ""},
    {2, "SWToCentre1", "To centre", 197, 0, 0, ""},
    {1, "Highlightselectedcollocate1", "Highlight selected collocate", 150, 0, 0, ""},
    {1, "ColumnTotals1", "Column Totals", 114, 0, Auto, ""},
    {1, "Dicecoefficients1", "Dice coefficients", 92, 0, 0, ""},
    {1, "Showas1", "Show as %", 196, 0, 0, ""},
    {1, "showrelatedtxts1", "Show related txts", 75, 0, 0, ""},
    {1, "Play2", "Play", 186, 0, Sep, ""},
    {1, "Ruler1", "Ruler", 46, 0, Auto, ""},
    {1, "Uniformplot1", "Uniform plot", 55, 0, Auto, ""},
    {1, "Statusbar1", "Status bar", 80, 0, Auto, ""},
    {1, "FindUnusual1", "Find Unusual Toolbar", 131, 0, Auto, ""},
    {1, "Toolbar2", "Main Toolbar", 81, 0, Auto, ""},
    {0, "Compute1", "Compute", -4, 0, Sub, ""},
    {1, "Concordance1", "Concordance", 50, 0, 0, ""},
    {1, "KeyWords1", "RurOvazo", 49, 0, 0, ""},
    {1, "WordList1", "DeviZuzo", 51, 0, Sep, ""},
    {1, "Newcolumn1", "New column", 52, 0, 0, ""},
    {1, "Align1", "Align", 130, 0, 0, ""},
    {1, "Alignmenttermmatch1", "Alignment term-match", 132, 0, 0, ""},
    {1, "Associates1", "Associates", 45, 0, 0, ""},
    {1, "Clumps1", "Clumps", 43, 0, 0, ""},
    {1, "Clusters1", "Clusters", 42, 0, 0, ""},
    {1, "Categorise1", "Colour categories...", 194, 0, 0, ""},
    {1, "Concgrams1", "Concgrams", 160, 0, 0, ""},
    {1, "FilenamesCompute1", "Filenames", 163, 0, 0, ""},
    {1, "Follow1", "Follow collocate", 155, 0, 0, ""},
    {1, "Lemmas1", "Lemmas", -1, 0, Sub, ""},
    {2, "Lemmamatch1", "Lemma matches", 25, 0, 0, ""},
    {2, "Savelemmafile1", "Save lemma-file", 193, 0, 0, ""},
    {1, "Links1", "Links", 41, 0, 0, ""},
    {1, "Matchlist1", "Matches", 7, 0, 0, ""},
    {1, "Movingwindow1", "Moving window", 151, 0, 0, ""},
    {1, "ModifySourceTexts1", "Modify Source Texts", -1, 0, Sub, ""},
    {2, "ModifySet1", "Set", 141, 0, 0, ""},
    {2, "ModifySearchphrase1", "Search-phrase", 142, 0, 0, ""},
    {2, "UndoModifications1", "Undo modifications", 143, 0, 0, ""},
    {1, "Mutualinformation1", "Relationships", 53, 0, 0, "eg. Mutual Information"},
    {1, "Patterns1", "Patterns", 44, 0, 0, ""},
    {1, "Plot1", "Plot", 39, 0, 0, ""},
    {1, "Collocates1", "Collocates", 34, Key(F(10)), 0, ""},
    {1, "Summarystatistics1", "Summary statistics", 37, 0, 0, ""},
    {1, "Timeline1", "Timeline", 58, 0, 0, ""},
    {1, "Tokens1", "Tokens", 162, 0, 0, ""},
    {1, "WordCloud1", "Word Cloud", 179, 0, 0, ""},
    {0, "Settings1", "Settings", -2, 0, Sub, ""},
    {1, "Choosetexts1", "Choose texts", 69, Key(F(11)), 0, ""},
    {1, "Specific1", "Specific to this Tool", 66, 0, 0, ""},
    {1, "SelectingRows1", "Selecting Rows", -1, 0, Sub, ""},
    {2, "Ctrlkeyneeded1", "Ctrl required", 185, 0, Auto | Tick, ""},
    {1, "TypingMode1", "Typing Mode", -1, 0, Sub | Sep, ""},
    {2, "typeinchoice1", "type-in", 176, 0, Radio | Tick, ""},
    {2, "SetCategoriesChoice1", "set categories", 177, 0, Radio, ""},
    {2, "editingdataChoice1", "editing data", 178, 0, Radio, ""},
    {1, "Colours1", "Colours", 60, 0, 0, ""},
    {1, "Font1", "Font", 61, 0, 0, ""},
    {1, "Index1", "Index", 72, 0, 0, ""},
    {1, "Language1", "Language", 62, 0, 0, ""},
    {1, "Folders1", "Folders", 63, 0, 0, ""},
    {1, "Stoplist1", "Stop-, Lemma- && Matchlists", 65, 0, 0, ""},
    {1, "Tags1", "Tags", 64, 0, Sep, ""},
    {1, "Customise1", "Customise", 71, 0, 0, ""},
    {0, "Windows1", "Windows", -2, 0, Sub, ""},
    {1, "TileVertically1", "Tile Vertically", 110, 0, 0, ""},
    {1, "TileHorizontally1", "Tile Horizontally", 111, 0, 0, ""},
    {0, "Help1", "Help", -3, 0, Sub, ""},
    {1, "MorvelinHelp1", "Morvelin Help", 144, Key(F(1)), 0, ""},
    {1, "ContextHelp1", "Context Help", 103, 0, Sep, ""},
    {1, "AboutMemory1", "About and Memory", 145, Key(F(9)), 0, ""},
};

// The tags 0..199 outside the customisable set.
constexpr std::pair<int, int> kNotCustomisable[] = {
    {27, 27},   {56, 58},   {67, 68},   {71, 71},   {73, 76},   {88, 88},   {92, 94},   {105, 109},
    {113, 113}, {122, 125}, {128, 129}, {132, 140}, {146, 149}, {151, 163}, {168, 174}, {185, 185},
    {187, 193}, {195, 195}, {199, 199},
};

}  // namespace

// In ascending order, the tags of the menu rows flagged Auto or Radio. A new tickable row needs
// its tag here and the array size raised, or its tick is not taken from the store.
const std::array<int32_t, 21> CheckableMenuItems = {46,  55,  77,  80,  81,  87,  100, 101, 112, 114, 117,
                                                    118, 119, 120, 121, 131, 176, 177, 178, 181, 185};

// A null component and one without the property both give 0, which the search in
// GetTheBestHelpContext passes over.
int HelpContextOf(const QObject *component)
{
    return component ? component->property(kHelpContextProperty).toInt() : 0;
}

void SetHelpContext(QObject *component, int helpContext)
{
    if (component)
        component->setProperty(kHelpContextProperty, helpContext);
}

// Tests the number alone, with both ends of each range included: 57 lies in 56 to 58 and is
// refused, while 59 passes although no menu row uses it.
bool IsCustomisableMenuTag(int tag)
{
    if (tag < 0 || tag > kHighestMenuTag)
        return false;
    return std::none_of(std::begin(kNotCustomisable), std::end(kNotCustomisable),
                        [tag](const auto &range) { return tag >= range.first && tag <= range.second; });
}

bool IsCheckableMenuTag(int tag)
{
    if (tag < 0 || tag > kHighestMenuTag)
        return false;
    return std::find(CheckableMenuItems.begin(), CheckableMenuItems.end(), tag) != CheckableMenuItems.end();
}

// The span points at a static table and stays valid for the whole run.
std::span<const TMainMenuRow> MainMenuRows() { return kMainMenu; }

// ---------------------------------------------------------------------------

TDataModuleMorvelin::TDataModuleMorvelin(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataModuleMorvelin"));
    // An opener installed earlier, as by StartUpSuiteGui, is kept.
    if (!OpenUrlProc)
        OpenUrlProc = OpenUrlInDesktop;
    // Has to come before the menus, because the pop-up's entry and "Specific to this Tool" take
    // their icons from the loaded list.
    LoadupTheImageLists();
    BuildMainMenu();
    BuildPopupMenu();
    // The picture of this command depends on the tool that is running, so it cannot stand in the
    // table.
    if (QAction *specific = MenuItem(QStringLiteral("Specific1"))) {
        const int picture = ToolTypeToImageListNumber(current_tool_var);
        specific->setProperty(kImageIndexProperty, picture);
        specific->setIcon(ImageListMain.Icon(picture));
    }
    // Needs the finished main menu, as it collects its entries from there.
    RebuildCustomisableMenuItems();
    // Published last, so that code reaching the module through the pointer finds its menus and
    // lists filled.
    DataModuleMorvelin = this;
}

TDataModuleMorvelin::~TDataModuleMorvelin()
{
    // Both lists refer to actions that are children of this object, so they are emptied while
    // those actions still exist.
    customisable_.Clear();
    popupItems_.Clear();
    // A module created later may have taken over the pointer; it must not be cleared for that one.
    if (DataModuleMorvelin == this)
        DataModuleMorvelin = nullptr;
}

void TDataModuleMorvelin::BuildMainMenu()
{
    mainMenu_ = std::make_unique<QMenu>();
    mainMenu_->setObjectName(QStringLiteral("MainMenuDModule"));
    // The main menu is kept left-to-right whatever layout direction the application uses.
    mainMenu_->setLayoutDirection(Qt::LeftToRight);
    // The three typing modes share this group, so ticking one of them unticks the other two.
    radioGroup1_ = new QActionGroup(this);
    radioGroup1_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);

    // levels[d] is the menu that takes the rows of depth d.
    std::vector<QMenu *> levels{mainMenu_.get()};
    for (const TMainMenuRow &row : kMainMenu) {
        if (row.depth >= levels.size())
            continue;  // a row deeper than any open submenu: the table is checked by the tests
        // Closes the submenus deeper than this row. After the SaveAs1 row, levels holds the main,
        // File and Save As menus; PlainText1 at depth 2 keeps all three and lands in Save As, and
        // Exportbatchdata1 at depth 1 cuts the list to two and lands in File.
        levels.resize(row.depth + 1);
        // The module is the parent of each action, whichever menu shows it. MenuItem depends on
        // this, since it searches the module's direct children.
        auto *item = new QAction(QString::fromLatin1(row.caption), this);
        item->setObjectName(QLatin1String(row.name));
        SetTag(item, row.tag);
        SetMenuItemShortCut(item, row.shortcut);
        if (*row.hint) {
            item->setProperty(kHintProperty, QString::fromLatin1(row.hint));
            item->setStatusTip(QString::fromLatin1(row.hint));
        }
        if (row.flags & (R::AutoCheck | R::Radio))
            item->setCheckable(true);
        if (row.flags & R::Radio)
            radioGroup1_->addAction(item);
        // Has to follow setCheckable, because an action that is not checkable ignores setChecked.
        if (row.flags & R::Ticked)
            item->setChecked(true);
        if (row.depth == 0 && (qstrcmp(row.name, "Windows1") == 0 || qstrcmp(row.name, "Help1") == 0))
            item->setProperty(kGroupIndexProperty, 1);
        levels.back()->addAction(item);
        if (row.flags & R::SeparatorAfter)
            levels.back()->addSeparator();
        // The new menu goes to the end of levels, where the next row finds it if it is one deeper.
        // setMenu does not take ownership, so submenus_ keeps the menu alive.
        if (row.flags & R::Submenu) {
            submenus_.push_back(std::make_unique<QMenu>(item->text()));
            QMenu *sub = submenus_.back().get();
            sub->setObjectName(item->objectName() + QStringLiteral("Menu"));
            item->setMenu(sub);
            levels.push_back(sub);
        }
    }
    // MenuItem returns null for a name missing from the table; the connection would then fail and
    // the command do nothing.
    connect(MenuItem(QStringLiteral("Exit1")), &QAction::triggered, this, [this] { Exit1Click(); });
    connect(MenuItem(QStringLiteral("FastExit1")), &QAction::triggered, this, [this] { FastExit1Click(); });
}

void TDataModuleMorvelin::BuildPopupMenu()
{
    popup_ = std::make_unique<QMenu>();
    popup_->setObjectName(QStringLiteral("PopupActionBar1"));
    whatsThis_ = new QAction(QStringLiteral("context help"), this);
    whatsThis_->setObjectName(QStringLiteral("WhatsThis1"));
    whatsThis_->setProperty(kImageIndexProperty, 0);
    whatsThis_->setIcon(ImageListMain.Icon(0));
    popup_->addAction(whatsThis_);
    // The help context has to be fixed before the menu appears. By the time the entry is clicked,
    // the pointer is over the pop-up and no longer over the control the user asked about.
    connect(popup_.get(), &QMenu::aboutToShow, this, [this] { PopupActionBar1Popup(); });
    connect(whatsThis_, &QAction::triggered, this, [this] { WhatsThis1Click(); });
}

QAction *TDataModuleMorvelin::MenuItem(const QString &name) const
{
    // An unknown name gives null.
    return findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

// ---------------------------------------------------------------------------
// Handlers

void TDataModuleMorvelin::Exit1Click()
{
    // Exit and Fast Exit both quit and differ only in this flag. It is set before quit so that
    // code running on the way out sees the right choice.
    no_check_exit = false;
    QCoreApplication::quit();
}

void TDataModuleMorvelin::FastExit1Click()
{
    no_check_exit = true;
    QCoreApplication::quit();
}

void TDataModuleMorvelin::WhatsThis1Click() { HandleAHelpFileChoice(HelpContextOf(whatsThis_)); }

void TDataModuleMorvelin::PopupActionBar1Popup() { SetHelpContext(whatsThis_, GetTheBestHelpContext()); }

// ---------------------------------------------------------------------------
// Help

bool TDataModuleMorvelin::HandleAHelpFileChoice(int HelpContext)
{
    // Mode 0 shows a page from disk, mode 1 a web page, and other modes show nothing. The result
    // says only whether the disk mode was in force: it is true even when the page was missing, and
    // false even when a browser opened.
    switch (GetMVHelpAccessMode()) {
    // A topic name can carry an anchor after '#', which is no part of a file name: "topic#part"
    // leads to topic.htm.
    case 0: {
        // The help file's topics are pages named after the topic, beside
        // the help file.
        const QString topic = HelpContextToTopicName(HelpContext).section(QLatin1Char('#'), 0, 0);
        const QString helpFile = GetHelpfilename();
        const QString folder = helpFile.isEmpty() ? QString() : QFileInfo(helpFile).absolutePath();
        // Without a help file name there is no folder to search, and the bare page name serves
        // only for the failure message.
        const QString page = folder.isEmpty() ? topic + QStringLiteral(".htm")
                                              : folder + QLatin1Char('/') + topic + QStringLiteral(".htm");
        if (folder.isEmpty() || !QFileInfo(page).isFile())
            FailedToFind(page);
        else
            OpenWithShell(global_own_HWnd, page);
        return true;
    }
    case 1:
        OpenHelpPage(BuildHelpPageURL(HelpContext));
        return false;
    default:
        return false;
    }
}

QWidget *TDataModuleMorvelin::ControlUnderMouse() const { return QApplication::widgetAt(QCursor::pos()); }

// Finds the context nearest to the pointer by going from the control up through its parents. For a
// button without a context, on a panel with 40, in a form with 7, the result is 40. A pointer over
// none of the program's widgets gives kHelpWithoutControl, whereas a chain of widgets without
// contexts gives 0.
int TDataModuleMorvelin::GetTheBestHelpContext()
{
    const QWidget *control = ControlUnderMouse();
    if (!control)
        return kHelpWithoutControl;
    int context = 0;
    for (; control; control = control->parentWidget()) {
        context = HelpContextOf(control);
        if (context > 0)
            break;
    }
    return context;
}

void TDataModuleMorvelin::SetContextMenuHelp(QWidget *Form, QMenu *PopupActionBar)
{
    if (!Form)
        return;
    const bool connected = Form->property(kPopupMenuProperty).isValid();
    Form->setProperty(kPopupMenuProperty, QVariant::fromValue<QObject *>(PopupActionBar));
    // A null menu takes the pop-up away and gives the form back Qt's default handling.
    if (!PopupActionBar) {
        Form->setContextMenuPolicy(Qt::DefaultContextMenu);
        return;
    }
    // Qt emits customContextMenuRequested only under this policy.
    Form->setContextMenuPolicy(Qt::CustomContextMenu);
    // A pop-up that goes away before the form is forgotten by it.
    connect(PopupActionBar, &QObject::destroyed, Form, [Form, PopupActionBar] {
        // Compared first, because the form may have been given another menu since; that one has to
        // stay.
        if (Form->property(kPopupMenuProperty).value<QObject *>() == PopupActionBar)
            Form->setProperty(kPopupMenuProperty, QVariant::fromValue<QObject *>(nullptr));
    });
    if (connected)
        return;
    // The menu is read from the property at each request, so a menu that was exchanged later is
    // the one that opens, and a forgotten one opens nothing. The position comes in the form's
    // coordinates and is mapped to the screen for popup.
    connect(Form, &QWidget::customContextMenuRequested, Form, [Form](const QPoint &pos) {
        if (auto *menu = qobject_cast<QMenu *>(Form->property(kPopupMenuProperty).value<QObject *>()))
            menu->popup(Form->mapToGlobal(pos));
    });
}

// ---------------------------------------------------------------------------
// Menu bookkeeping

QList<QAction *> TDataModuleMorvelin::AllMainMenuItemsAsList(const QMenu *Menu) const
{
    QList<QAction *> result;
    if (!Menu)
        return result;
    // Goes depth first with a submenu's own entry ahead of its contents: Save As, then Plain Text,
    // XML Text and so on. Separators are actions too in Qt and are left out.
    std::function<void(const QMenu *)> walk = [&](const QMenu *menu) {
        for (QAction *item : menu->actions()) {
            if (item->isSeparator())
                continue;
            result.append(item);
            if (const QMenu *sub = item->menu())
                walk(sub);
        }
    };
    walk(Menu);
    return result;
}

// The first match in menu order wins. Positive tags belong to one row each, but negative ones are
// shared: -2 gives "File", although Edit and View carry it too. A tag that is not found gives an
// empty string.
QString TDataModuleMorvelin::GetAMainMenuCaptionByTag(int Tag) const
{
    for (const QAction *item : AllMainMenuItemsAsList(mainMenu_.get()))
        if (TagOf(item) == Tag)
            return item->text();
    return {};
}

int TDataModuleMorvelin::SetAnyMenuItemsChecked()
{
    ForEachMenuItemOfDataModule(this, [](QAction *item) {
        const int tag = TagOf(item);
        // Ticks the items from the store. setChecked emits toggled but not triggered, so slots
        // connected to triggered do not run. Items whose tag is not checkable are left as they
        // are.
        if (tag >= 1 && IsCheckableMenuTag(tag))
            item->setChecked(GetMenuItemChecked(tag));
    });
    return 0;
}

void TDataModuleMorvelin::UpdateAllMenuShortCutsFromTextbuf()
{
    ForEachMenuItemOfDataModule(this, [](QAction *item) {
        const int tag = TagOf(item);
        // The store's shortcut replaces the one from the table, even when the store has none for
        // the tag. Submenu headings and commands with a tag of 0 or less keep theirs.
        if (tag > 0)
            SetMenuItemShortCut(item, GetMenuShortcut(tag, 0));
    });
    RebuildCustomisableMenuItems();
}

// Fills two lists from the main menu: customisable_ with the commands the user may rearrange, and
// popupItems_ with those of them chosen for the right-click menu.
void TDataModuleMorvelin::RebuildCustomisableMenuItems()
{
    // Emptied first, since this runs again after each change in the store and would otherwise add
    // the same commands twice.
    popupItems_.Clear();
    customisable_.Clear();
    for (QAction *item : AllMainMenuItemsAsList(mainMenu_.get())) {
        const int tag = TagOf(item);
        // Left out are the placeholder command, headings that open a submenu, and commands whose
        // tag is outside the customisable set.
        if (item->isSeparator() || item->text() == QLatin1String(kPlaceholderCaption) || item->menu() ||
            !IsCustomisableMenuTag(tag))
            continue;
        // Has no effect on commands that cannot be ticked. Tag 185 can be ticked but is not
        // customisable, so its tick comes from SetAnyMenuItemsChecked and not from here.
        item->setChecked(IsCheckableMenuTag(tag) && GetMenuItemChecked(tag));
        // The stripped caption goes back into the action, so the menu and the lists show the same
        // text, the one SetRightClickMenuItems looks for.
        item->setText(StripHotkey(item->text()));
        TMenuItemAndIntegerRec rec;
        rec.m = item;
        rec.tag_num = uint32_t(tag);
        if (GetPopupMenuTagInUse(tag))
            popupItems_.AddOne(rec);
        customisable_.AddOne(rec);
    }
    // Only this list is sorted by caption; popupItems_ stays in the order of the main menu.
    if (customisable_.Count() > 1)
        customisable_.Sort(CompareMenuItemCaptions);
}

void TDataModuleMorvelin::SetRightClickMenuItems(const QStringList *List)
{
    // A null list leaves the present choice alone, whereas an empty one clears it.
    if (!List)
        return;
    ClearPopupMenuTagsInUse();
    // An entry that matches no command still uses up one of the ten places.
    const int count = int(std::min<qsizetype>(List->size(), kMostRightClickEntries));
    for (int i = 0; i < count; ++i) {
        QString text = List->at(i);
        // Only the part before the first colon names the command: "Copy : text" is looked up as
        // "Copy". An entry without a colon is used whole.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            text = text.left(colon);
        text = text.trimmed();
        // Needs customisable_ as the last rebuild left it, so the rebuild comes after the loop.
        // Unknown captions are skipped, and a repeated one sets the same mark again.
        const int index = customisable_.CaptionIndexOf(text);
        if (index >= 0)
            SetPopupMenuTagInUse(customisable_.TagAt(index), true);
    }
    // The right-click list follows the store's new choice at once.
    RebuildCustomisableMenuItems();
}

void TDataModuleMorvelin::CheckMenuCompatibility(QString &popupstr) const
{
    ReconcilePopupEntry(QStringLiteral(":"), popupstr, customisable_);
}

QString TDataModuleMorvelin::TagToCustomisableMenuCaption(int Tag) const
{
    // Searches the customisable commands only, so a tag such as 56 gives an empty string here
    // although GetAMainMenuCaptionByTag finds its caption.
    for (int i = 0; i < customisable_.Count(); ++i)
        if (customisable_.TagAt(i) == Tag)
            return customisable_.MenuItemAt(i) ? customisable_.MenuItemAt(i)->text() : QString();
    return {};
}

bool TDataModuleMorvelin::TryToSetAShortCut(int Tag, const QString &FunctionName, TShortCut Shortcut)
{
    // Shortcuts are kept for tags 0 to 199 only; a command outside them has
    // no slot in the store.
    if (Tag < 0 || Tag > kHighestMenuTag)
        return false;
    // An empty function name or a shortcut of 0 skips the search for clashes, so taking a shortcut
    // away is never refused on that ground.
    if (!FunctionName.isEmpty() && Shortcut != 0) {
        const QList<uint16_t> current = GetMenuCurrentShortcuts();
        // The store's list may be shorter than 200 entries, so the loop stops at whichever end
        // comes first.
        const int tags = int(std::min<qsizetype>(current.size(), kHighestMenuTag + 1));
        for (int other = 0; other < tags; ++other) {
            // The command's own slot is passed over, so giving it the shortcut it already has
            // succeeds.
            if (other == Tag || current[other] != Shortcut)
                continue;
            // If slot 8 holds Ctrl+N and tag 3 asks for it, the message names "New..." and nothing
            // is stored. A slot that no menu item uses blocks the shortcut as well, but without a
            // message.
            const QString caption = GetAMainMenuCaptionByTag(other);
            if (!caption.isEmpty())
                MenuShortcutAlreadyInUse(ShortCutToText(Shortcut), FunctionName, caption);
            return false;
        }
    }
    // Writes to the store only; the menu item is updated by the overload below or by
    // UpdateAllMenuShortCutsFromTextbuf.
    SetMenuShortcut(Tag, 0, Shortcut);
    return true;
}

bool TDataModuleMorvelin::TryToSetAShortCut(QAction *MenuItem, TShortCut Shortcut)
{
    if (!MenuItem)
        return false;
    // The store decides first and the action changes only after it has accepted, so a refused
    // shortcut leaves both as they were.
    if (!TryToSetAShortCut(TagOf(MenuItem), MenuItem->text(), Shortcut))
        return false;
    SetMenuItemShortCut(MenuItem, Shortcut);
    return true;
}

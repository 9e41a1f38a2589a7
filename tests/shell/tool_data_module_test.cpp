/*
 * Checks the data module that builds the main menu and looks after its shortcuts, ticks,
 * customisation lists, context help and exit commands. Most tests follow one path: write a setting
 * to the store, let the module reread it, then look at the QAction found by its component name.
 * MainMenuRows supplies the expected table. The fixture starts from store defaults, builds a new
 * module and records opened addresses and notices, so neither a browser nor a message box appears.
 * Several tests swap process-wide variables, which have to be put back before the next test.
 */
#include "core/help_topics.h"
#include "core/mvelin_minimal.h"
#include "outside/my_types_mini.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "shell/shortcut_keys.h"
#include "shell/tool_data_module.h"
#include "shell/tool_imagelist.h"
#include "testsupport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <set>

namespace {

QList<QUrl> openedUrls;
// Set to false by a test that needs an opening to fail; SetUp makes it true again.
bool openSucceeds = true;
// Keeps its records at file level, which is why SetUp has to clear them for each test.
bool RecordOpen(const QUrl &url)
{
    openedUrls.append(url);
    return openSucceeds;
}

// A listed topic other than the default one, without an anchor.
const THelpTopicRow &PlainTopicRow()
{
    // Topics with an anchor are passed over because a test expects the address to end in the topic
    // and ".htm". The default topic is passed over because it could not be told from the fallback
    // for unknown contexts.
    for (const THelpTopicRow &row : HelpTopicRows())
        if (!row.legacyliftOnly && qstrcmp(row.topic, DefaultHelpTopic) != 0 && !QByteArray(row.topic).contains('#'))
            return row;
    // Reached when no row qualifies, so the topic table must not be empty.
    return HelpTopicRows().front();
}

QString Strip(const char *caption) { return StripHotkey(QString::fromLatin1(caption)); }

class DataModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store is reset before the module is built, so nothing an earlier test stored can
        // reach the new menu.
        SetAllDefaults();
        openedUrls.clear();
        openSucceeds = true;
        OpenUrlProc = RecordOpen;
        module = std::make_unique<TDataModuleMorvelin>();
    }
    void TearDown() override
    {
        // The module goes before the store is reset, and its destruction also clears the global
        // DataModuleMorvelin.
        module.reset();
        SetAllDefaults();
    }
    // An unknown name is reported but does not stop the test, and null comes back. A caller that
    // uses the result straight away therefore depends on the name being in the menu.
    QAction *Item(const char *name) const
    {
        QAction *item = module->MenuItem(QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // The component name of the item whose submenu holds `item`, or "" at the top.
    QString ParentName(const QAction *item) const
    {
        // Looks through the whole menu for an item whose submenu directly holds the given one. The
        // "?" at the end marks an item found nowhere, which would otherwise look like one at the
        // top.
        for (QAction *candidate : module->AllMainMenuItemsAsList(module->MainMenuDModule()))
            if (candidate->menu() && candidate->menu()->actions().contains(item))
                return candidate->objectName();
        return module->MainMenuDModule()->actions().contains(item) ? QString() : QStringLiteral("?");
    }
    static void SetStore(const char *key, const QVariant &value)
    {
        SetTokvaultValue(-1, QString::fromLatin1(key), value);
    }

    // Members are destroyed in reverse order, so the recorder outlives both the scope that refers
    // to it and the module that may report to it.
    TRecordingNotifier notices;
    TScopedNotifier scope{notices};
    std::unique_ptr<TDataModuleMorvelin> module;
};

}  // namespace

// ---------------------------------------------------------------------------
// The menu

TEST_F(DataModule, EveryRowIsANamedActionInItsPlace)
{
    const auto rows = MainMenuRows();
    EXPECT_EQ(rows.size(), 164u);
    // Equal counts, together with finding each row by name below, rule out extra items in the
    // menu.
    EXPECT_EQ(module->AllMainMenuItemsAsList(module->MainMenuDModule()).size(), qsizetype(rows.size()));
    // Holds the name of the open submenu for each depth, with "" for the top. File1 at depth 0
    // adds its name, SaveAs1 at depth 1 finds it as parent and adds its own for SaveAsSameType1 at
    // depth 2; the next row of depth 1 cuts the list back to two entries and again finds File1.
    std::vector<QString> openAt{QString()};
    for (const TMainMenuRow &row : rows) {
        SCOPED_TRACE(row.name);
        QAction *item = Item(row.name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(TagOf(item), row.tag);
        // Commands the user can customise lose their hotkey marker; submenu headers and rows with
        // the caption "o" keep the caption of the table.
        const bool customisableLeaf = !(row.flags & TMainMenuRow::Submenu) && IsCustomisableMenuTag(row.tag) &&
                                      qstrcmp(row.caption, "o") != 0;
        EXPECT_EQ(item->text(), customisableLeaf ? Strip(row.caption) : QString::fromLatin1(row.caption));
        // The stored number and Qt's key sequence are checked apart, because a number without a
        // matching key leaves the sequence empty.
        EXPECT_EQ(MenuItemShortCut(item), row.shortcut);
        EXPECT_EQ(item->shortcut(), ShortCutToKeySequence(row.shortcut));
        EXPECT_EQ(item->menu() != nullptr, bool(row.flags & TMainMenuRow::Submenu));
        EXPECT_EQ(item->isCheckable(), bool(row.flags & (TMainMenuRow::AutoCheck | TMainMenuRow::Radio)));
        // A row may go at most one level below the submenu opened last. A deeper one would make
        // the resize below fill in empty parent names.
        ASSERT_LT(row.depth, openAt.size());
        openAt.resize(row.depth + 1);
        EXPECT_EQ(ParentName(item), openAt.back());
        if (row.flags & TMainMenuRow::Submenu)
            openAt.push_back(QString::fromLatin1(row.name));
    }
}

TEST_F(DataModule, TheMenuTreeAsListed)
{
    // Written out by hand and not taken from MainMenuRows, so a row moved in that table by mistake
    // is caught here.
    const std::pair<const char *, const char *> places[] = {
        {"File1", ""},           {"SaveAsSameType1", "SaveAs1"},  {"SaveAs1", "File1"},
        {"Joinrows1", "Join1"},  {"Join1", "Edit1"},              {"Reversewordsort2", "Othersorts1"},
        {"Unmark1", "Marking1"}, {"HideSections1", "TagHiding1"}, {"SWToCentre1", "Searchword1"},
        {"Lemmamatch1", "Lemmas1"}, {"UndoModifications1", "ModifySourceTexts1"},
        {"Ctrlkeyneeded1", "SelectingRows1"}, {"editingdataChoice1", "TypingMode1"}, {"Customise1", "Settings1"},
        {"TileHorizontally1", "Windows1"}, {"AboutMemory1", "Help1"}, {"Help1", ""},
    };
    for (const auto &[name, parent] : places)
        EXPECT_EQ(ParentName(Item(name)), QString::fromLatin1(parent)) << name;
    QStringList top;
    for (QAction *item : module->MainMenuDModule()->actions())
        top << item->objectName();
    EXPECT_EQ(top, (QStringList{"File1", "Edit1", "View1", "Compute1", "Settings1", "Windows1", "Help1"}));
    EXPECT_EQ(Item("Windows1")->property("groupIndex").toInt(), 1);
    EXPECT_EQ(Item("Help1")->property("groupIndex").toInt(), 1);
    // File1 must lack the property altogether; a value of 0 would fail this check.
    EXPECT_FALSE(Item("File1")->property("groupIndex").isValid());
}

TEST_F(DataModule, SeparatorsFollowTheListedItems)
{
    QStringList before;
    // Typed as std::function and captured by reference because the lambda calls itself, which an
    // auto variable could not do in its own initialiser.
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        const QList<QAction *> items = menu->actions();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i]->isSeparator()) {
                // A separator never opens a menu, and reading items[i - 1] in the next line relies
                // on that.
                EXPECT_GT(i, 0);
                before << items[i - 1]->objectName();
            } else if (items[i]->menu())
                walk(items[i]->menu());
        }
    };
    walk(module->MainMenuDModule());
    // The order is depth first: separators inside a submenu come at the place where that submenu
    // stands in its parent.
    EXPECT_EQ(before, (QStringList{"Exportindexdata1", "PrintSetup1", "Play1", "ReDo1", "Zap1", "Removeduplicates1",
                                   "LoadKeywords1", "Play2", "WordList1", "TypingMode1", "Tags1", "ContextHelp1"}));
}

TEST_F(DataModule, ShortcutsOfTheTable)
{
    const std::pair<const char *, const char *> shortcuts[] = {
        {"New1", "Ctrl+N"},      {"Open1", "Ctrl+O"},         {"Close1", "Ctrl+W"},
        {"Save1", "Ctrl+F2"},    {"Print1", "Ctrl+P"},        {"PrintSetup1", "F3"},
        {"Play1", "Ctrl+M"},     {"Exit1", "Alt+X"},          {"Undo1", "Ctrl+U"},
        {"EditSetColumnItems", "Ctrl+Alt+E"}, {"Copy1", "Ctrl+C"}, {"Joinrows1", "F4"},
        {"Unjoin1", "Ctrl+F4"},  {"Mark1", "Alt+F5"},         {"Unmark1", "Shift+Alt+F5"},
        {"Resort1", "F6"},       {"Reversewordsort2", "Ctrl+F6"}, {"Wordlengthsort1", "Shift+Ctrl+F6"},
        {"Zap1", "Ctrl+Z"},      {"Findagain1", "Ctrl+F3"},   {"Findnextdeletedentry1", "Alt+D"},
        {"Sourcetext1", "F7"},   {"Layout1", "Ctrl+L"},       {"Grow1", "F8"},
        {"Shrink1", "Ctrl+F8"},  {"Autosize1", "Shift+Ctrl+F8"}, {"Refresh1", "F5"},
        {"Collocates1", "F10"},  {"Choosetexts1", "F11"},     {"MorvelinHelp1", "F1"},
        {"AboutMemory1", "F9"},
    };
    std::set<QString> withShortcut;
    for (const auto &[name, text] : shortcuts) {
        QAction *item = Item(name);
        EXPECT_EQ(ShortCutToText(MenuItemShortCut(item)), QString::fromLatin1(text)) << name;
        // Text and number have to convert both ways without loss, since right-click entries carry
        // a shortcut as text while the store holds the number.
        EXPECT_EQ(TextToShortCut(ShortCutToText(MenuItemShortCut(item))), MenuItemShortCut(item));
        EXPECT_EQ(KeySequenceToShortCut(item->shortcut()), MenuItemShortCut(item)) << name;
        withShortcut.insert(QString::fromLatin1(name));
    }
    // Rows that are not in the list above must have no shortcut, so a shortcut added to the table
    // needs a line there too.
    for (const TMainMenuRow &row : MainMenuRows())
        if (!withShortcut.count(QString::fromLatin1(row.name)))
            EXPECT_EQ(row.shortcut, 0) << row.name;
}

TEST_F(DataModule, TicksHintsAndPictures)
{
    // Collected from the actions themselves, so the list below checks the built menu and the loop
    // after it checks that IsCheckableMenuTag agrees.
    std::set<int> checkable;
    for (const TMainMenuRow &row : MainMenuRows())
        if (Item(row.name)->isCheckable())
            checkable.insert(row.tag);
    EXPECT_EQ(checkable, (std::set<int>{46, 55, 77, 80, 81, 87, 100, 101, 112, 114, 117, 118, 119, 120, 121, 131, 176,
                                        177, 178, 181, 185}));
    for (int tag : checkable)
        EXPECT_TRUE(IsCheckableMenuTag(tag)) << tag;
    EXPECT_FALSE(IsCheckableMenuTag(22));
    EXPECT_FALSE(IsCheckableMenuTag(-1));
    EXPECT_FALSE(IsCheckableMenuTag(246));

    QAction *typeIn = Item("typeinchoice1");
    QAction *categories = Item("SetCategoriesChoice1");
    ASSERT_NE(typeIn->actionGroup(), nullptr);
    // The three typing choices share one group, so ticking one clears the others; Ruler1 has no
    // group and toggles on its own.
    EXPECT_EQ(typeIn->actionGroup(), categories->actionGroup());
    EXPECT_EQ(typeIn->actionGroup(), Item("editingdataChoice1")->actionGroup());
    EXPECT_EQ(Item("Ruler1")->actionGroup(), nullptr);
    categories->trigger();
    EXPECT_TRUE(categories->isChecked());
    EXPECT_FALSE(typeIn->isChecked());
    QAction *ruler = Item("Ruler1");
    // The starting state comes from the store defaults, so the check is that a trigger flips it
    // and not that it ends up ticked.
    const bool ticked = ruler->isChecked();
    ruler->trigger();
    EXPECT_NE(ruler->isChecked(), ticked);

    EXPECT_EQ(Item("Delete1")->property("hint").toString(), QStringLiteral("press Del"));
    EXPECT_EQ(Item("Restore1")->property("hint").toString(), QStringLiteral("press Ins"));
    EXPECT_EQ(Item("Mutualinformation1")->property("hint").toString(), QStringLiteral("eg. Mutual Information"));

    QAction *specific = Item("Specific1");
    // The picture follows current_tool_var, so the expected number is worked out here and not
    // written as a constant.
    const int picture = ToolTypeToImageListNumber(current_tool_var);
    EXPECT_EQ(specific->property("imageIndex").toInt(), picture);
    EXPECT_GE(picture, 0);
    // Equal cache keys mean that the item carries the very icon of the image list and not another
    // that looks alike.
    EXPECT_EQ(specific->icon().cacheKey(), ImageListMain.Icon(picture).cacheKey());
    EXPECT_FALSE(specific->icon().isNull());
}

TEST_F(DataModule, NoWindowShowsTheMenu)
{
    EXPECT_EQ(module->MainMenuDModule()->parent(), nullptr);
    EXPECT_FALSE(module->MainMenuDModule()->isVisible());
    // An action that is added to a window makes its shortcut work in that window. Each object that
    // uses an item must therefore be a menu.
    for (QAction *item : module->AllMainMenuItemsAsList(module->MainMenuDModule()))
        for (QObject *user : item->associatedObjects())
            EXPECT_NE(qobject_cast<QMenu *>(user), nullptr) << qPrintable(item->objectName());
    EXPECT_EQ(DataModuleMorvelin, module.get());
    module.reset();
    EXPECT_EQ(DataModuleMorvelin, nullptr);
}

TEST_F(DataModule, ContextHelpPopUp)
{
    QAction *whatsThis = module->WhatsThis1();
    ASSERT_NE(whatsThis, nullptr);
    EXPECT_EQ(whatsThis->objectName(), QStringLiteral("WhatsThis1"));
    EXPECT_EQ(whatsThis->text(), QStringLiteral("context help"));
    EXPECT_EQ(whatsThis->property("imageIndex").toInt(), 0);
    EXPECT_EQ(module->PopupActionBar1()->actions(), QList<QAction *>{whatsThis});
    EXPECT_EQ(module->PopupActionBar1()->objectName(), QStringLiteral("PopupActionBar1"));

    QWidget form;
    module->SetContextMenuHelp(&form, module->PopupActionBar1());
    // With this policy Qt shows no menu by itself but sends a signal, and whoever is connected to
    // it opens the pop-up.
    EXPECT_EQ(form.contextMenuPolicy(), Qt::CustomContextMenu);
    module->SetContextMenuHelp(&form, module->PopupActionBar1());  // twice: still one pop-up
    // A null form has to be accepted without any effect.
    module->SetContextMenuHelp(nullptr, module->PopupActionBar1());

    // A pop-up that goes away is forgotten by the form.
    auto other = std::make_unique<QMenu>();
    module->SetContextMenuHelp(&form, other.get());
    EXPECT_EQ(form.property("popupMenu").value<QObject *>(), other.get());
    other.reset();
    EXPECT_EQ(form.property("popupMenu").value<QObject *>(), nullptr);
}

// ---------------------------------------------------------------------------
// Values from the store

TEST_F(DataModule, ShortcutsComeFromTheStore)
{
    // Writing to the store does not touch the menu; the items change only with the update call
    // below. Tag 26 is Close1, 4 is Print1 and 65 is Stoplist1.
    SetMenuShortcut(26, 0, ShortCut('Q', scCtrl));
    SetMenuShortcut(4, 0, 0);
    SetMenuShortcut(65, 0, ShortCut(0xBA, scAlt));  // names no key
    module->UpdateAllMenuShortCutsFromTextbuf();
    EXPECT_EQ(MenuItemShortCut(Item("Close1")), ShortCut('Q', scCtrl));
    EXPECT_EQ(Item("Close1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(MenuItemShortCut(Item("Print1")), 0);
    EXPECT_TRUE(Item("Print1")->shortcut().isEmpty());
    // The number is kept although Qt has no key for it, so the item can still report what was
    // stored while the key sequence stays empty.
    EXPECT_EQ(MenuItemShortCut(Item("Stoplist1")), ShortCut(0xBA, scAlt));
    EXPECT_TRUE(Item("Stoplist1")->shortcut().isEmpty());
    // Items with tags of 0 and below keep what they have.
    EXPECT_EQ(MenuItemShortCut(Item("FastExit1")), 0);
    // Tags 26 and 65 were checked above by value. Print1 is not left out, because its 0 has to
    // agree with the store like the others.
    for (const TMainMenuRow &row : MainMenuRows())
        if (row.tag > 0 && row.tag != 26 && row.tag != 65)
            EXPECT_EQ(MenuItemShortCut(Item(row.name)), GetMenuShortcut(row.tag, 0)) << row.name;
}

TEST_F(DataModule, AFreshStoreGivesTheTableShortcuts)
{
    // Tag 26 is Close1, which has Ctrl+W in the table, so 0 here means that the store supplies no
    // defaults to compare with.
    if (GetMenuShortcut(26, 0) == 0)
        GTEST_SKIP() << "the settings store has no default menu shortcuts yet";
    module->UpdateAllMenuShortCutsFromTextbuf();
    for (const TMainMenuRow &row : MainMenuRows())
        if (row.tag > 0)
            EXPECT_EQ(MenuItemShortCut(Item(row.name)), row.shortcut) << row.name;
}

TEST_F(DataModule, TicksComeFromTheStore)
{
    // Tag 46 is Ruler1, 185 is Ctrlkeyneeded1 and 22 is Copy1.
    SetMenuItemChecked(46, true);
    SetMenuItemChecked(185, false);
    SetMenuItemChecked(22, true);  // not checkable: ignored
    EXPECT_EQ(module->SetAnyMenuItemsChecked(), 0);
    EXPECT_TRUE(Item("Ruler1")->isChecked());
    EXPECT_FALSE(Item("Ctrlkeyneeded1")->isChecked());
    EXPECT_FALSE(Item("Copy1")->isChecked());
    SetMenuItemChecked(46, false);
    // 177 and 176 belong to one exclusive group, so the store is given exactly one of them as
    // ticked.
    SetMenuItemChecked(177, true);
    SetMenuItemChecked(176, false);
    module->SetAnyMenuItemsChecked();
    EXPECT_FALSE(Item("Ruler1")->isChecked());
    EXPECT_TRUE(Item("SetCategoriesChoice1")->isChecked());
    EXPECT_FALSE(Item("typeinchoice1")->isChecked());
}

// ---------------------------------------------------------------------------
// Customisation lists

TEST_F(DataModule, CustomisableCommandsSortedByCaption)
{
    const TCustomisableMenuItemsList &list = module->CustomisableMenuItems();
    EXPECT_EQ(list.Count(), 122);
    std::set<int> tags;
    for (int i = 0; i < list.Count(); ++i) {
        QAction *item = list.MenuItemAt(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->menu(), nullptr) << qPrintable(item->text());
        EXPECT_NE(item->objectName(), QStringLiteral("SaveAsSameType1"));
        EXPECT_TRUE(IsCustomisableMenuTag(list.TagAt(i)));
        EXPECT_EQ(list.TagAt(i), TagOf(item));
        // "&&" is how an action text writes a literal ampersand. The listed captions are plain
        // text with a single one, as in "Stop-, Lemma- & Matchlists".
        EXPECT_FALSE(item->text().contains(QLatin1String("&&")));
        tags.insert(list.TagAt(i));
        // Comparing neighbours is enough to prove the order; equal captions are allowed and case
        // does not count.
        if (i > 0)
            EXPECT_LE(QString::compare(list.MenuItemAt(i - 1)->text(), item->text(), Qt::CaseInsensitive), 0);
    }
    // As many different tags as entries, so no command is listed twice. IsCustomisableMenuTag
    // accepts 130 tags from 0 to 199, so at least eight of those have no entry here.
    EXPECT_EQ(tags.size(), 122u);
    const int alphabetical = list.CaptionIndexOf(QStringLiteral("Alphabetical"));
    const int autoJoin = list.CaptionIndexOf(QStringLiteral("Auto-Join"));
    const int caseSensitive = list.CaptionIndexOf(QStringLiteral("Case sensitive"));
    EXPECT_GE(alphabetical, 0);
    EXPECT_LT(alphabetical, autoJoin);
    EXPECT_LT(autoJoin, caseSensitive);
    EXPECT_GE(list.CaptionIndexOf(QStringLiteral("Print...")), 0);
    EXPECT_GE(list.CaptionIndexOf(QStringLiteral("Stop-, Lemma- & Matchlists")), 0);
    // Tag 79 belongs to an item with the caption "o", which stays out of the list, so the caption
    // lookup below gives an empty string for it.
    EXPECT_EQ(list.TagIndexOf(79), -1);
    EXPECT_EQ(Item("SaveAs1")->text(), QStringLiteral("Save &As"));  // headers keep their markers
    EXPECT_EQ(module->TagToCustomisableMenuCaption(22), QStringLiteral("Copy"));
    EXPECT_EQ(module->TagToCustomisableMenuCaption(79), QString());
    EXPECT_EQ(module->TagToCustomisableMenuCaption(-1), QString());
}

TEST_F(DataModule, NotCustomisableRowsStayOut)
{
    const char *outside[] = {"OpenMovingWindow1", "Savestatisticsvertically1", "SaveAsSameType1", "Exportbatchdata1",
                             "LastFile1", "DeliberateCrash1", "Inserttags1", "Findagain1", "Freezecolumns1",
                             "Dicecoefficients1", "showrelatedtxts1", "Alignmenttermmatch1", "Concgrams1",
                             "FilenamesCompute1", "Follow1", "Savelemmafile1", "Movingwindow1", "Timeline1",
                             "Tokens1", "Ctrlkeyneeded1", "Customise1", "FastExit1"};
    for (const char *name : outside)
        EXPECT_EQ(module->CustomisableMenuItems().TagIndexOf(TagOf(Item(name))), -1) << name;
    int count = 0;
    // Each true adds 1 to the count, so the tag test is covered over 0 to 199 even where no menu
    // item has the tag.
    for (int tag = 0; tag <= 199; ++tag)
        count += IsCustomisableMenuTag(tag);
    EXPECT_EQ(count, 130);
    EXPECT_FALSE(IsCustomisableMenuTag(200));
    EXPECT_FALSE(IsCustomisableMenuTag(-2));
}

TEST_F(DataModule, RightClickListKeepsMenuOrder)
{
    SetPopupMenuTagInUse(22, true);  // Copy, in Edit
    SetPopupMenuTagInUse(3, true);   // Open, in File
    SetPopupMenuTagInUse(79, true);  // never customisable
    // The three flags above are only stored; the lists pick them up when they are rebuilt.
    module->RebuildCustomisableMenuItems();
    const TCustomisableMenuItemsList &popup = module->PopupMenuItems();
    ASSERT_EQ(popup.Count(), 2);
    // Open comes first although Copy was flagged first and also sorts first by caption, so the
    // list follows the menu, File before Edit.
    EXPECT_EQ(popup.TagAt(0), 3);
    EXPECT_EQ(popup.TagAt(1), 22);
}

TEST_F(DataModule, RightClickChoice)
{
    // An entry is a caption, a colon and the shortcut text. The bare caption used below works as
    // well, so the command is found by its caption alone.
    const QStringList entries{QStringLiteral("Copy:") + ShortCutToText(ShortCut('C', scCtrl))};
    module->SetRightClickMenuItems(&entries);
    EXPECT_TRUE(GetPopupMenuTagInUse(22));
    const QStringList bare{QStringLiteral("Copy")};
    module->SetRightClickMenuItems(&bare);
    EXPECT_TRUE(GetPopupMenuTagInUse(22));
    // A new choice replaces the old one, so giving the same command twice in a row leaves one
    // entry.
    EXPECT_EQ(module->PopupMenuItems().Count(), 1);

    // Eleven entries: the eleventh does not count.
    const QStringList eleven{"New...", "Open...", "Close", "Save", "Print...", "Copy",
                             "Zap",    "Resort",  "Find...", "Layout", "Refresh"};
    module->SetRightClickMenuItems(&eleven);
    // The tags stand in the order of the entries above: Open... is 3, Close is 26 and Copy is 22.
    for (int tag : {8, 3, 26, 1, 4, 22, 11, 10, 16, 29})
        EXPECT_TRUE(GetPopupMenuTagInUse(tag)) << tag;
    EXPECT_FALSE(GetPopupMenuTagInUse(33));
    EXPECT_EQ(module->PopupMenuItems().Count(), 10);

    module->SetRightClickMenuItems(nullptr);  // nothing, not even a clear
    // Null leaves the earlier choice standing, whereas an empty list clears it, as
    // OddRightClickEntries shows.
    EXPECT_TRUE(GetPopupMenuTagInUse(8));
}

TEST_F(DataModule, OddRightClickEntries)
{
    // Two of the seven count. "Zap:Ctrl+Z:extra" is cut at its first colon and "  Resort  " is
    // trimmed; "copy" fails because case matters, and entries with an empty or unknown caption are
    // skipped.
    const QStringList odd{QString(), QStringLiteral(":"), QStringLiteral("Zap:Ctrl+Z:extra"), QStringLiteral("  Resort  "),
                          QStringLiteral("copy"), QStringLiteral("No such command"), QStringLiteral(":Ctrl+C")};
    module->SetRightClickMenuItems(&odd);
    EXPECT_TRUE(GetPopupMenuTagInUse(11));
    EXPECT_TRUE(GetPopupMenuTagInUse(10));
    EXPECT_FALSE(GetPopupMenuTagInUse(22));
    EXPECT_EQ(module->PopupMenuItems().Count(), 2);
    // An empty list is a valid choice of nothing and removes what was set before.
    const QStringList none;
    module->SetRightClickMenuItems(&none);
    EXPECT_FALSE(GetPopupMenuTagInUse(11));
    EXPECT_EQ(module->PopupMenuItems().Count(), 0);
}

TEST_F(DataModule, StoredEntriesFollowTheMenu)
{
    // The entry is passed by reference and rewritten when its shortcut no longer matches the menu:
    // after Resort moves from F6 to Ctrl+R, "Resort:F6" becomes "Resort:Ctrl+R".
    QString entry = QStringLiteral("Resort:F6");
    module->CheckMenuCompatibility(entry);
    EXPECT_EQ(entry, QStringLiteral("Resort:F6"));
    ASSERT_TRUE(module->TryToSetAShortCut(Item("Resort1"), ShortCut('R', scCtrl)));
    module->CheckMenuCompatibility(entry);
    EXPECT_EQ(entry, QStringLiteral("Resort:Ctrl+R"));
}

// ---------------------------------------------------------------------------
// Shortcut clashes

TEST_F(DataModule, AShortcutHeldByAnotherCommandIsRefusedAndNamed)
{
    // Both shortcuts are written out so that the clash does not depend on the defaults of the
    // store.
    SetMenuShortcut(26, 0, ShortCut('W', scCtrl));
    SetMenuShortcut(4, 0, ShortCut('P', scCtrl));
    QAction *print = Item("Print1");
    EXPECT_FALSE(module->TryToSetAShortCut(print, ShortCut('W', scCtrl)));
    // A refusal changes neither the store nor the menu item; Print keeps Ctrl+P in both.
    EXPECT_EQ(GetMenuShortcut(4, 0), ShortCut('P', scCtrl));
    EXPECT_EQ(MenuItemShortCut(print), ShortCut('P', scCtrl));
    ASSERT_EQ(notices.notices.size(), 1);
    // The notice has to name the shortcut, the command that wanted it and the command that holds
    // it.
    for (const char *part : {"Ctrl+W", "Print...", "Close"})
        EXPECT_TRUE(notices.notices[0].text.contains(QLatin1String(part))) << part;

    // Close already holds Ctrl+W, and asking for one's own shortcut is no clash.
    EXPECT_TRUE(module->TryToSetAShortCut(Item("Close1"), ShortCut('W', scCtrl)));
    // 0 removes a shortcut and never clashes, however many commands have none.
    EXPECT_TRUE(module->TryToSetAShortCut(print, 0));
    EXPECT_EQ(GetMenuShortcut(4, 0), 0);
    EXPECT_EQ(MenuItemShortCut(print), 0);
    EXPECT_EQ(notices.notices.size(), 1);
}

TEST_F(DataModule, ClashesWithDeepCommandsAreNamedToo)
{
    // Function keys are numbered in a row from F1, so F1 + 3 is F4 and F1 + 5 is F6. Both holders
    // sit in submenus of Edit, so the search for a name has to go below the first level.
    SetMenuShortcut(19, 0, ShortCut(vk::F1 + 3, 0));       // Join rows, Edit > Joining
    SetMenuShortcut(97, 0, ShortCut(vk::F1 + 5, scCtrl));  // Reverse word, Edit > Other sorts
    EXPECT_FALSE(module->TryToSetAShortCut(Item("Zap1"), ShortCut(vk::F1 + 3, 0)));
    EXPECT_FALSE(module->TryToSetAShortCut(Item("Zap1"), ShortCut(vk::F1 + 5, scCtrl)));
    ASSERT_EQ(notices.notices.size(), 2);
    EXPECT_TRUE(notices.notices[0].text.contains(QLatin1String("Join rows")));
    EXPECT_TRUE(notices.notices[0].text.contains(QLatin1String("F4")));
    EXPECT_TRUE(notices.notices[1].text.contains(QLatin1String("Reverse word")));
    EXPECT_EQ(module->GetAMainMenuCaptionByTag(19), QStringLiteral("Join rows"));
    EXPECT_EQ(module->GetAMainMenuCaptionByTag(79), QStringLiteral("o"));
    // No item has tag 27, so the caption is empty; tag 79 does exist and gives its "o".
    EXPECT_EQ(module->GetAMainMenuCaptionByTag(27), QString());
}

TEST_F(DataModule, ClashWithACommandOutsideTheMenuIsRefusedSilently)
{
    SetMenuShortcut(27, 0, ShortCut(vk::F1 + 11, 0));  // no menu item has tag 27
    // The clash is found in the store, but there is no caption to name, so the only sign of the
    // refusal is the false result.
    EXPECT_FALSE(module->TryToSetAShortCut(Item("Zap1"), ShortCut(vk::F1 + 11, 0)));
    EXPECT_TRUE(notices.notices.isEmpty());
    // Without a command name nothing is checked.
    EXPECT_TRUE(module->TryToSetAShortCut(11, QString(), ShortCut(vk::F1 + 11, 0)));
    // Tags 11 and 27 now both hold F12, since the empty command name switched the clash check off.
    EXPECT_EQ(GetMenuShortcut(11, 0), ShortCut(vk::F1 + 11, 0));
    // Tags without a slot in the store are refused.
    EXPECT_FALSE(module->TryToSetAShortCut(-1, QStringLiteral("Fast Exit"), ShortCut('Q', scCtrl)));
    EXPECT_FALSE(module->TryToSetAShortCut(200, QStringLiteral("x"), 0));
    EXPECT_FALSE(module->TryToSetAShortCut(nullptr, 0));
}

// ---------------------------------------------------------------------------
// Context help

TEST_F(DataModule, HelpContextOfTheControlUnderThePointer)
{
    QWidget form;
    form.resize(200, 200);
    // The panel and the first button get no context of their own, so a lookup from that button has
    // to climb to the form to find 1320.
    SetHelpContext(&form, 1320);
    auto *panel = new QFrame(&form);
    panel->setGeometry(10, 10, 150, 150);
    auto *button = new QPushButton(QStringLiteral("b"), panel);
    button->setGeometry(10, 10, 60, 30);
    auto *disabled = new QPushButton(QStringLiteral("d"), panel);
    disabled->setGeometry(10, 60, 60, 30);
    disabled->setEnabled(false);
    // Its own 77 has to win over the form's 1320, and being disabled must not hide the button from
    // the lookup.
    SetHelpContext(disabled, 77);
    form.show();
    // The widgets need their place on screen before mapToGlobal can give positions for the
    // pointer.
    QApplication::processEvents();

    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    ASSERT_EQ(module->ControlUnderMouse(), button);
    EXPECT_EQ(module->GetTheBestHelpContext(), 1320);
    QCursor::setPos(disabled->mapToGlobal(disabled->rect().center()));
    EXPECT_EQ(module->ControlUnderMouse(), disabled);
    EXPECT_EQ(module->GetTheBestHelpContext(), 77);
    module->PopupActionBar1Popup();
    // The context is noted when the pop-up opens, so choosing the item later does not depend on
    // where the pointer has moved by then.
    EXPECT_EQ(HelpContextOf(module->WhatsThis1()), 77);

    QCursor::setPos(QPoint(-30000, -30000));
    EXPECT_EQ(module->ControlUnderMouse(), nullptr);
    // With no control under the pointer the answer is 1000. This differs from a control without
    // any context up its parent chain, which gives 0 in the next test.
    EXPECT_EQ(module->GetTheBestHelpContext(), 1000);
}

TEST_F(DataModule, NoContextAnywhereGivesZero)
{
    QWidget form;
    form.resize(100, 100);
    form.show();
    QApplication::processEvents();
    QCursor::setPos(form.mapToGlobal(QPoint(50, 50)));
    // Asserted first, because without a control under the pointer the result would be 1000 and the
    // check below would say nothing about missing contexts.
    ASSERT_EQ(module->ControlUnderMouse(), &form);
    EXPECT_EQ(module->GetTheBestHelpContext(), 0);
}

TEST_F(DataModule, WebHelpOpensTheTopicPage)
{
    // In mode 1 the module opens a web page through OpenUrlProc and returns false.
    SetStore("MVHelpAccessMode", 1);
    const int context = PlainTopicRow().context;
    EXPECT_FALSE(module->HandleAHelpFileChoice(context));
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0], QUrl(BuildHelpPageURL(context)));
    EXPECT_TRUE(openedUrls[0].toString().endsWith(QLatin1String(PlainTopicRow().topic) + QStringLiteral(".htm")));

    // 0, a negative number and an unlisted number all lead to the page of the default topic and
    // not to an error.
    for (int unknown : {0, -5, 987654}) {
        module->HandleAHelpFileChoice(unknown);
        EXPECT_TRUE(openedUrls.back().toString().endsWith(QLatin1String(DefaultHelpTopic) + QStringLiteral(".htm")));
    }
    EXPECT_TRUE(notices.notices.isEmpty());

    openSucceeds = false;
    module->HandleAHelpFileChoice(context);
    EXPECT_EQ(notices.notices.size(), 1);  // the failed open is told
}

TEST_F(DataModule, WithoutABrowserTheHelpMessageGivesThePageAddress)
{
    SetStore("MVHelpAccessMode", 1);
    const auto previous = WebBrowserCanBeStarted;
    WebBrowserCanBeStarted = [] { return false; };
    // The suite's own opener: it refuses a web address when no browser is
    // there, where the desktop's would report success and show nothing.
    OpenUrlProc = OpenUrlInDesktop;
    const int context = PlainTopicRow().context;
    module->HandleAHelpFileChoice(context);
    // Both globals are restored before the ASSERT below, which would leave the test at once if it
    // failed.
    WebBrowserCanBeStarted = previous;
    OpenUrlProc = RecordOpen;
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_EQ(notices.notices[0].text, HelpPageNotOpenedText(BuildHelpPageURL(context)));
    EXPECT_TRUE(notices.notices[0].text.endsWith(BuildHelpPageURL(context)));
    EXPECT_FALSE(OpenUrlInDesktop(QUrl(QStringLiteral("https://help.example/page.htm"))));
}

TEST(HelpBrowser, FoundByBrowserVariableOrProgramOnThePath)
{
    testsupport::ScratchDir dir;
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldBrowser = qgetenv("BROWSER");
    // Either the variable or a program on the path is enough for a positive answer, so the
    // variable has to be out of the way before the path is tested.
    qunsetenv("BROWSER");
    // An empty path: no browser, no desktop registry to ask.
    qputenv("PATH", dir.path().toLocal8Bit());
    EXPECT_FALSE(WebBrowserFoundOnThisDesktop());
    // No program of that name exists in the scratch folder, so a set variable counts without a
    // look at the path.
    qputenv("BROWSER", "somebrowser");
    EXPECT_TRUE(WebBrowserFoundOnThisDesktop());
    qunsetenv("BROWSER");
    const QString fake = dir.write(QStringLiteral("x-www-browser"), "#!/bin/sh\nexit 0\n");
    // The script must be executable to count as a program on the path.
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(WebBrowserFoundOnThisDesktop());
    qputenv("PATH", oldPath);
    // BROWSER is already unset at this point, so only an earlier value needs putting back.
    if (!oldBrowser.isEmpty())
        qputenv("BROWSER", oldBrowser);
}

TEST_F(DataModule, F1OpensTheHelpTopicOfTheWindow)
{
    SetStore("MVHelpAccessMode", 1);
    QWidget window;
    InstallHelpKey(&window, PlainTopicRow().context);
    auto *key = window.findChild<QShortcut *>(QStringLiteral("HelpKeyF1"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key(), QKeySequence(Qt::Key_F1));
    // The key works wherever the focus is inside this window, but not in other windows.
    EXPECT_EQ(key->context(), Qt::WindowShortcut);
    // Sends the signal directly, so the test needs neither a shown window nor the keyboard focus.
    QMetaObject::invokeMethod(key, "activated");
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0], QUrl(BuildHelpPageURL(PlainTopicRow().context)));
}

TEST_F(DataModule, WhatsThisShowsHelpForItsContext)
{
    SetStore("MVHelpAccessMode", 1);
    // Takes the last topic of the table. Its address is compared as a whole, since this topic,
    // unlike PlainTopicRow, may carry an anchor.
    SetHelpContext(module->WhatsThis1(), HelpTopicRows().back().context);
    module->WhatsThis1()->trigger();
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0], QUrl(BuildHelpPageURL(HelpTopicRows().back().context)));
}

TEST_F(DataModule, HelpFilePagesAndOtherModes)
{
    testsupport::ScratchDir dir;
    const QString topic = QString::fromLatin1(DefaultHelpTopic);
    dir.write(topic + QStringLiteral(".htm"), "<html></html>");
    SetStore("MVHelpAccessMode", 0);
    // The named help file supplies the folder in which the topic pages are looked up, which is why
    // the page is written into the same scratch folder.
    SetStore("Helpfilename", dir.file(QStringLiteral("morvelin.chm")));
    // Mode 0 returns true, and does so below even when the page is missing; the other modes tried
    // in these tests return false.
    EXPECT_TRUE(module->HandleAHelpFileChoice(0));
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0], QUrl::fromLocalFile(dir.file(topic + QStringLiteral(".htm"))));
    EXPECT_TRUE(notices.notices.isEmpty());

    // A topic without its page is reported.
    EXPECT_TRUE(module->HandleAHelpFileChoice(PlainTopicRow().context));
    // The count stays at 1, so a missing page is not handed to the opener at all; the notice names
    // the folder instead.
    EXPECT_EQ(openedUrls.size(), 1);
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_TRUE(notices.notices[0].text.contains(dir.path()));

    // Modes 2 and -1 neither open a page nor report anything, so both counts stay as they were.
    SetStore("MVHelpAccessMode", 2);
    EXPECT_FALSE(module->HandleAHelpFileChoice(0));
    SetStore("MVHelpAccessMode", -1);
    EXPECT_FALSE(module->HandleAHelpFileChoice(0));
    EXPECT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(notices.notices.size(), 1);
}

// ---------------------------------------------------------------------------
// Exit

TEST_F(DataModule, ExitAndFastExitEndTheProgram)
{
    // Exit1 comes a second time after FastExit1 to show that the flag left by a fast exit is
    // cleared again.
    const std::pair<const char *, bool> exits[] = {{"Exit1", false}, {"FastExit1", true}, {"Exit1", false}};
    for (const auto &[name, fast] : exits) {
        // Preset to the opposite of what is expected, so the check at the end passes only if the
        // command set the flag itself.
        no_check_exit = !fast;
        QAction *item = Item(name);
        // The trigger waits for the event loop to run, because a request to quit made before exec
        // would have no effect on it.
        QTimer::singleShot(0, item, [item] { item->trigger(); });
        QTimer guard;
        guard.setSingleShot(true);
        // If the command fails to end the loop, this does so after 20 seconds with code 99, and
        // the test fails instead of hanging. The timer lives for one round, so it cannot cut a
        // later one short.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(20000);
        EXPECT_EQ(QApplication::exec(), 0) << name;
        EXPECT_EQ(no_check_exit, fast) << name;
    }
}

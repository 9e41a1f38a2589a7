#pragma once
// The shared data module every program (but the instructions viewer)
// creates before its main form.
//
// It holds the suite's whole command menu as named actions, built from one
// table: each action's objectName is its component name, its text the
// caption (with "&" hotkey markers), and its tag (the suite's command
// number), stored shortcut and help context are properties (customise_menuu.h,
// HelpContextOf). Submenu headers carry negative tags and a QMenu; only tags
// 0 to 199 take part in shortcuts, ticks and customisation. The menu is never
// attached to a window, so its shortcuts never fire: the programs use it for
// its tags, captions, shortcut bookkeeping and the shared context-help pop-up.
//
// Ticks, shortcuts and the right-click choice are kept in step with the
// settings store.

#include "customise_menuu.h"

#include <QActionGroup>
#include <QMenu>
#include <QObject>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// Set by the exit commands: true when the program is to end without its
// closing checks ("Fast Exit").
extern bool no_check_exit;

// The data module of the running program; null before it is created.
class TDataModuleMorvelin;
extern TDataModuleMorvelin *DataModuleMorvelin;

// Whether this desktop has a web browser to start: one named by $BROWSER, a
// browser registered for https addresses, or a known browser program on the
// path. Replaceable, so a test can stand for a desktop with or without one.
extern std::function<bool()> WebBrowserCanBeStarted;
bool WebBrowserFoundOnThisDesktop();
// The suite's URL opener: the desktop's, refusing a web address when no
// browser can be started.
bool OpenUrlInDesktop(const QUrl &url);

// The message shown when a help page cannot be opened in a browser; it gives
// the page's address, so that the page can be opened elsewhere.
QString HelpPageNotOpenedText(const QString &address);
// Opens a help page's web address in a browser. Where no browser can be
// started (or the opener fails), a message gives the address instead.
void OpenHelpPage(const QString &address);
// F1 anywhere in the window opens the help topic of helpContext, as the
// program's Help button does.
void InstallHelpKey(QWidget *window, int helpContext);

// A control's or menu item's help context (0 when it has none).
int HelpContextOf(const QObject *component);
void SetHelpContext(QObject *component, int helpContext);

// The tags a user may customise (shortcut, right-click menu): 130 of 0..199.
bool IsCustomisableMenuTag(int tag);
// The tags whose tick the settings store keeps: the self-ticking and radio
// commands of the menu.
extern const std::array<int32_t, 21> CheckableMenuItems;
bool IsCheckableMenuTag(int tag);

// One row of the menu table.
struct TMainMenuRow {
    enum : uint16_t {
        Submenu = 1,         // opens the rows below it that are one level deeper
        AutoCheck = 2,       // toggles its own tick
        Radio = 4,           // one of radio group 1
        Ticked = 8,          // ticked at start
        SeparatorAfter = 16  // a separator line follows it
    };
    uint8_t depth;  // 0 for the top level
    const char *name;
    const char *caption;
    int16_t tag;
    TShortCut shortcut;
    uint16_t flags;
    const char *hint;  // empty for none
};
// The table, in menu order.
std::span<const TMainMenuRow> MainMenuRows();

class TDataModuleMorvelin : public QObject {
    Q_OBJECT
public:
    // DataModuleCreate: loads the shared image lists, builds the menu and the
    // context-help pop-up, and fills the customisation lists.
    explicit TDataModuleMorvelin(QObject *parent = nullptr);
    // DataModuleDestroy.
    ~TDataModuleMorvelin() override;

    QMenu *MainMenuDModule() const { return mainMenu_.get(); }
    QMenu *PopupActionBar1() const { return popup_.get(); }
    QAction *WhatsThis1() const { return whatsThis_; }
    // The menu item of a component name, or null.
    QAction *MenuItem(const QString &name) const;

    const TCustomisableMenuItemsList &CustomisableMenuItems() const { return customisable_; }
    const TCustomisableMenuItemsList &PopupMenuItems() const { return popupItems_; }

    // Event handlers.
    void Exit1Click();
    void FastExit1Click();
    void WhatsThis1Click();
    void PopupActionBar1Popup();

    // Shows help for a context by the store's help access mode: 0 the
    // topic's page in the help-file folder (result true), 1 the topic's web
    // page (result false), anything else nothing (false).
    bool HandleAHelpFileChoice(int HelpContext);
    // The help context of the control under the mouse pointer or of its
    // nearest parent that has one; 1000 with no control under the pointer.
    int GetTheBestHelpContext();
    // The caption (with its "&" markers) of the first item with this tag
    // anywhere in the main menu, depth first; empty when none.
    QString GetAMainMenuCaptionByTag(int Tag) const;
    // Takes the stored tick of every checkable command; returns 0.
    int SetAnyMenuItemsChecked();
    // Takes every command's shortcut from the store, then rebuilds the
    // customisation lists.
    void UpdateAllMenuShortCutsFromTextbuf();
    // Makes the pop-up the form's right-click menu.
    void SetContextMenuHelp(QWidget *Form, QMenu *PopupActionBar);
    // Chooses the right-click commands from at most the first ten entries
    // ("caption" or "caption:shortcut"); unknown captions are skipped. Null
    // does nothing.
    void SetRightClickMenuItems(const QStringList *List);
    // Brings one stored right-click entry in line with the current menu.
    void CheckMenuCompatibility(QString &popupstr) const;
    // The caption of the first customisable command with this tag; empty when none.
    QString TagToCustomisableMenuCaption(int Tag) const;
    // Stores a shortcut for a command unless another command holds it; a
    // clash is refused (false, nothing stored) and named to the user.
    bool TryToSetAShortCut(int Tag, const QString &FunctionName, TShortCut Shortcut);
    // The same for a menu item, which also takes the shortcut on success.
    bool TryToSetAShortCut(QAction *MenuItem, TShortCut Shortcut);
    // Every item of the menu, depth first, parents before their children,
    // separators left out.
    QList<QAction *> AllMainMenuItemsAsList(const QMenu *Menu) const;
    // Refills both customisation lists from the menu and the store.
    void RebuildCustomisableMenuItems();
    // The widget under the mouse pointer, disabled ones included; null when none.
    QWidget *ControlUnderMouse() const;

private:
    void BuildMainMenu();
    void BuildPopupMenu();

    std::unique_ptr<QMenu> mainMenu_;
    std::unique_ptr<QMenu> popup_;
    std::vector<std::unique_ptr<QMenu>> submenus_;
    QActionGroup *radioGroup1_ = nullptr;
    QAction *whatsThis_ = nullptr;
    TCustomisableMenuItemsList customisable_;
    TCustomisableMenuItemsList popupItems_;
};

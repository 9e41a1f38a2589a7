#pragma once
// The commands the user may customise, as (menu item, tag) pairs, and the
// helpers that walk the data module's menu items and bring a stored
// right-click entry in line with the current menu.
//
// Menu items are QActions. The tag (the suite's command number) and the
// shortcut as the settings store keeps it (a 16-bit TShortCut) are
// properties of the action, so that a shortcut that names no Qt key is still
// kept exactly as stored; the caption is the action's text with its "&"
// hotkey markers.

#include "outside/rtl_menus.h"

#include <QAction>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

// The tag of a menu item or control; 0 when it has none.
int TagOf(const QObject *component);
void SetTag(QObject *component, int tag);
// A menu item's shortcut as stored; 0 when it has none.
TShortCut MenuItemShortCut(const QAction *item);
// Sets the stored value and the action's key sequence (none when the value
// names no key).
void SetMenuItemShortCut(QAction *item, TShortCut shortcut);

struct TMenuItemAndIntegerRec {
    QPointer<QAction> m;  // not owned
    uint32_t tag_num = 0;
};

class TMyMenuItemHolder {
public:
    explicit TMyMenuItemHolder(const TMenuItemAndIntegerRec &Rec) : data(Rec) {}
    TMenuItemAndIntegerRec data;
};

// A list of holders it owns; the menu items belong to the data module.
class TCustomisableMenuItemsList {
public:
    int Count() const { return int(items_.size()); }
    const TMyMenuItemHolder *Items(int Index) const;

    // Appends a holder with a copy of Rec and returns its index.
    int AddOne(const TMenuItemAndIntegerRec &Rec);
    // Appends the first entry of the other list whose caption is S exactly.
    void AddAString(const QString &S, const TCustomisableMenuItemsList &CustomisableMenuItems);
    // The first entry whose caption is aCaption exactly; -1 when none.
    int CaptionIndexOf(const QString &aCaption) const;
    // The first entry whose menu item's own tag is aTag; -1 when none.
    int TagIndexOf(int aTag) const;
    // The stored tag of the first entry whose caption is aCaption; -1 when none.
    int TagIndexOfACaption(const QString &aCaption) const;
    // The entry's menu item and stored tag; null and 0 outside 0..Count-1.
    QAction *MenuItemAt(int Index) const;
    int TagAt(int Index) const;
    // Frees every holder and empties the list.
    void Clear();
    // Sorts the holders by `compare` (negative, 0, positive); equal ones keep their order.
    void Sort(const std::function<int(const TMyMenuItemHolder *, const TMyMenuItemHolder *)> &compare);

private:
    std::vector<std::unique_ptr<TMyMenuItemHolder>> items_;
};

// Calls `action` for every menu item the data module owns directly and then,
// depth first, for each item below it. An item below the top level is thus
// visited once for each level above it; the actions used give the same
// result when repeated.
void ForEachMenuItemOfDataModule(const QObject *dataModule, const std::function<void(QAction *item)> &action);

// Case-insensitive order of the two holders' captions.
int CompareMenuItemCaptions(const TMyMenuItemHolder *a, const TMyMenuItemHolder *b);

// Brings a stored right-click entry (caption, separator, shortcut text) in
// line with `list`: a shortcut now held by another command is dropped, and
// a command whose shortcut changed gets its current one. An entry without
// the separator, or ending in it, is left as it is.
void ReconcilePopupEntry(const QString &separator, QString &entry, const TCustomisableMenuItemsList &list);

/*
 * Keeps a list of menu actions paired with command numbers and corrects stored right-click entries
 * against it. Tag and shortcut live as properties on the action and are read live, while the
 * number in a holder is a copy taken when the entry was added. Holders point at actions through
 * QPointer, so an entry whose action is destroyed stays in the list with a null item, and the
 * searches step over it.
 */
#include "customise_menuu.h"

#include "shortcut_keys.h"

#include <QMenu>

#include <algorithm>

namespace {

const char *const kTagProperty = "tag";
const char *const kShortCutProperty = "shortCut";

// A holder whose action is gone gives an empty caption, so a caption sort puts it before the
// captioned entries.
QString CaptionOf(const TMyMenuItemHolder &holder) { return holder.data.m ? holder.data.m->text() : QString(); }

}  // namespace

int TagOf(const QObject *component) { return component ? component->property(kTagProperty).toInt() : 0; }

void SetTag(QObject *component, int tag)
{
    if (component)
        component->setProperty(kTagProperty, tag);
}

TShortCut MenuItemShortCut(const QAction *item)
{
    return item ? TShortCut(item->property(kShortCutProperty).toUInt()) : TShortCut(0);
}

void SetMenuItemShortCut(QAction *item, TShortCut shortcut)
{
    if (!item)
        return;
    item->setProperty(kShortCutProperty, uint(shortcut));
    item->setShortcut(ShortCutToKeySequence(shortcut));
}

// ---------------------------------------------------------------------------

const TMyMenuItemHolder *TCustomisableMenuItemsList::Items(int Index) const
{
    return Index >= 0 && Index < Count() ? items_[size_t(Index)].get() : nullptr;
}

int TCustomisableMenuItemsList::AddOne(const TMenuItemAndIntegerRec &Rec)
{
    // The holder is built before the vector grows, and growth moves only pointers, so Rec may
    // refer to an entry of this same list.
    items_.push_back(std::make_unique<TMyMenuItemHolder>(Rec));
    return Count() - 1;
}

void TCustomisableMenuItemsList::AddAString(const QString &S, const TCustomisableMenuItemsList &CustomisableMenuItems)
{
    const int index = CustomisableMenuItems.CaptionIndexOf(S);
    if (index >= 0)
        AddOne(CustomisableMenuItems.Items(index)->data);
}

int TCustomisableMenuItemsList::CaptionIndexOf(const QString &aCaption) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[size_t(i)]->data.m && CaptionOf(*items_[size_t(i)]) == aCaption)
            return i;
    return -1;
}

int TCustomisableMenuItemsList::TagIndexOf(int aTag) const
{
    // Compares with the action's own tag property, not with tag_num; the two differ if SetTag runs
    // after the entry was added.
    for (int i = 0; i < Count(); ++i)
        if (items_[size_t(i)]->data.m && TagOf(items_[size_t(i)]->data.m) == aTag)
            return i;
    return -1;
}

int TCustomisableMenuItemsList::TagIndexOfACaption(const QString &aCaption) const
{
    const int index = CaptionIndexOf(aCaption);
    return index < 0 ? -1 : int(items_[size_t(index)]->data.tag_num);
}

QAction *TCustomisableMenuItemsList::MenuItemAt(int Index) const
{
    const TMyMenuItemHolder *holder = Items(Index);
    return holder ? holder->data.m.data() : nullptr;
}

int TCustomisableMenuItemsList::TagAt(int Index) const
{
    const TMyMenuItemHolder *holder = Items(Index);
    return holder ? int(holder->data.tag_num) : 0;
}

void TCustomisableMenuItemsList::Clear() { items_.clear(); }

void TCustomisableMenuItemsList::Sort(
    const std::function<int(const TMyMenuItemHolder *, const TMyMenuItemHolder *)> &compare)
{
    // Only a negative result counts as "before", which gives std::stable_sort the strict order it
    // needs.
    std::stable_sort(items_.begin(), items_.end(),
                     [&compare](const auto &a, const auto &b) { return compare(a.get(), b.get()) < 0; });
}

// ---------------------------------------------------------------------------

namespace {

void VisitWithSubItems(QAction *item, const std::function<void(QAction *)> &action)
{
    // The action runs before the submenu is read, so it must not delete the item.
    action(item);
    if (QMenu *sub = item->menu())
        for (QAction *child : sub->actions())
            VisitWithSubItems(child, action);
}

}  // namespace

void ForEachMenuItemOfDataModule(const QObject *dataModule, const std::function<void(QAction *item)> &action)
{
    if (!dataModule)
        return;
    for (QAction *item : dataModule->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
        VisitWithSubItems(item, action);
}

int CompareMenuItemCaptions(const TMyMenuItemHolder *a, const TMyMenuItemHolder *b)
{
    return QString::compare(CaptionOf(*a), CaptionOf(*b), Qt::CaseInsensitive);
}

void ReconcilePopupEntry(const QString &separator, QString &entry, const TCustomisableMenuItemsList &list)
{
    if (separator.isEmpty())
        return;
    const qsizetype at = entry.indexOf(separator);
    if (at < 0 || at + separator.size() >= entry.size())
        return;
    const QString caption = entry.left(at);
    const TShortCut shortcut = TextToShortCut(entry.mid(at + separator.size()));

    // Both passes use the caption and shortcut parsed above, so the second can overrule the first.
    // Say the entry is Copy with Ctrl+C, but Ctrl+C now belongs to Paste and Copy has Ctrl+D: this
    // pass cuts the entry to "Copy", and the next one writes "Copy", the separator and "Ctrl+D".
    for (int i = 0; i < list.Count(); ++i) {
        const QAction *item = list.MenuItemAt(i);
        if (item && MenuItemShortCut(item) == shortcut && item->text() != caption) {
            entry = caption;
            break;
        }
    }
    for (int i = 0; i < list.Count(); ++i) {
        const QAction *item = list.MenuItemAt(i);
        if (item && item->text() == caption && MenuItemShortCut(item) != shortcut) {
            entry = caption + separator + ShortCutToText(MenuItemShortCut(item));
            break;
        }
    }
}

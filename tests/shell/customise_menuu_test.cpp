/*
 * Checks how popup entries of the form "caption:shortcut" are brought in line with the menu items
 * they name, and how the list behind this looks up, copies, sorts and walks items. The
 * PopupEntries fixture fills that list with three actions; its tests then change or delete the
 * actions, which shows that shortcuts are read from the live action and not kept from the time of
 * adding. The other tests build their own items and also cover the conversion between stored
 * shortcut values and Qt key sequences.
 */
#include "shell/customise_menuu.h"
#include "shell/shortcut_keys.h"

#include <QMenu>
#include <gtest/gtest.h>

#include <map>

namespace {

// A shortcut of 0 means none. The owner deletes the item as its QObject parent, so callers don't.
QAction *Item(QObject *owner, const char *caption, int tag, TShortCut shortcut = 0)
{
    auto *item = new QAction(QString::fromLatin1(caption), owner);
    SetTag(item, tag);
    SetMenuItemShortCut(item, shortcut);
    return item;
}

// The tag is passed separately from the item, so a test can store one that differs from the item's
// own.
TMenuItemAndIntegerRec Rec(QAction *item, uint32_t tag)
{
    TMenuItemAndIntegerRec rec;
    rec.m = item;
    rec.tag_num = tag;
    return rec;
}

class PopupEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Function keys have consecutive codes, so F1 + 5 is F6.
        resort = Item(&module, "Resort", 10, ShortCut(vk::F1 + 5, 0));
        zap = Item(&module, "Zap", 11, ShortCut('Z', scCtrl));
        copy = Item(&module, "Copy", 22, ShortCut('C', scCtrl));
        for (QAction *item : {resort, zap, copy})
            list.AddOne(Rec(item, uint32_t(TagOf(item))));
    }
    // Works on a copy, because ReconcilePopupEntry changes its second argument in place.
    QString Reconciled(const QString &entry) const
    {
        QString result = entry;
        ReconcilePopupEntry(QStringLiteral(":"), result, list);
        return result;
    }

    QObject module;
    QAction *resort = nullptr;
    QAction *zap = nullptr;
    QAction *copy = nullptr;
    TCustomisableMenuItemsList list;
};

}  // namespace

TEST_F(PopupEntries, FollowTheShortcutsOfTheMenu)
{
    const QString f6 = QStringLiteral("Resort:") + ShortCutToText(ShortCut(vk::F1 + 5, 0));
    EXPECT_EQ(Reconciled(f6), f6);

    // The caption finds the item and its present shortcut replaces the old text: "Resort:F6"
    // becomes "Resort:Ctrl+R".
    SetMenuItemShortCut(resort, ShortCut('R', scCtrl));
    EXPECT_EQ(Reconciled(f6), QStringLiteral("Resort:Ctrl+R"));

    // F6 now belongs to Zap, but the caption decides: the entry stays with Resort, loses its
    // shortcut text and keeps the separator.
    SetMenuItemShortCut(zap, ShortCut(vk::F1 + 5, 0));
    SetMenuItemShortCut(resort, 0);
    EXPECT_EQ(Reconciled(f6), QStringLiteral("Resort:"));
}

TEST_F(PopupEntries, EntriesWithoutAShortcutPartStay)
{
    // "Copy:" is not filled in with Ctrl+C: an entry that shows no shortcut stays that way even if
    // its item has one.
    for (const char *entry : {"Resort", "Resort:", "", ":", "Unknown", "Copy:"})
        EXPECT_EQ(Reconciled(QString::fromLatin1(entry)), QString::fromLatin1(entry)) << entry;
}

TEST_F(PopupEntries, OddEntriesDoNotBreakIt)
{
    // Only the first ":" separates; the rest is a shortcut text that names no key.
    EXPECT_EQ(Reconciled(QStringLiteral("Copy:Ctrl+C:x")), QStringLiteral("Copy:Ctrl+C"));
    // A shortcut that another command holds, with no caption before it.
    EXPECT_EQ(Reconciled(QStringLiteral(":Ctrl+Z")), QString());
    // Spaces are part of the caption and the shortcut text: nothing matches.
    EXPECT_EQ(Reconciled(QStringLiteral(" Zap : Ctrl+Z")), QStringLiteral(" Zap : Ctrl+Z"));
    // Neither the caption nor the shortcut belongs to an item in the list, so the entry is left
    // alone.
    EXPECT_EQ(Reconciled(QStringLiteral("Gone:Ctrl+Q")), QStringLiteral("Gone:Ctrl+Q"));
    TCustomisableMenuItemsList empty;
    QString entry = QStringLiteral("Zap:F6");
    ReconcilePopupEntry(QStringLiteral(":"), entry, empty);
    EXPECT_EQ(entry, QStringLiteral("Zap:F6"));
    // With ":" as separator this entry would turn into "Zap:Ctrl+Z"; an empty separator splits
    // nothing and leaves it as it is.
    ReconcilePopupEntry(QString(), entry, list);
    EXPECT_EQ(entry, QStringLiteral("Zap:F6"));
}

TEST_F(PopupEntries, LookupsByCaptionAndTag)
{
    TCustomisableMenuItemsList other;
    other.AddOne(Rec(zap, 999));  // the stored tag differs from the item's own
    // TagIndexOf compares the item's own tag, 11, and returns a position. TagIndexOfACaption,
    // despite its name, returns the stored tag, 999, and not a position. Both give -1 when nothing
    // matches, and captions must match in case.
    EXPECT_EQ(other.TagIndexOf(11), 0);
    EXPECT_EQ(other.TagIndexOf(999), -1);
    EXPECT_EQ(other.TagIndexOfACaption(QStringLiteral("Zap")), 999);
    EXPECT_EQ(other.TagIndexOfACaption(QStringLiteral("zap")), -1);
    EXPECT_EQ(list.CaptionIndexOf(QStringLiteral("Copy")), 2);
    EXPECT_EQ(list.CaptionIndexOf(QStringLiteral("copy")), -1);

    TCustomisableMenuItemsList empty;
    EXPECT_EQ(empty.TagIndexOf(10), -1);
    EXPECT_EQ(empty.TagIndexOfACaption(QStringLiteral("Resort")), -1);
    // The list holds three entries, so 3 is the first index past the end.
    for (int bad : {-1, 3, 1000}) {
        EXPECT_EQ(list.MenuItemAt(bad), nullptr);
        EXPECT_EQ(list.TagAt(bad), 0);
    }
    EXPECT_EQ(list.MenuItemAt(1), zap);
    EXPECT_EQ(list.TagAt(1), 11);
}

TEST_F(PopupEntries, AddAStringCopiesTheMatchingEntry)
{
    TCustomisableMenuItemsList popup;
    // Only the exact caption is copied from the source list; "zap" and "Nothing" add no entry, not
    // even an empty one.
    popup.AddAString(QStringLiteral("Zap"), list);
    popup.AddAString(QStringLiteral("zap"), list);
    popup.AddAString(QStringLiteral("Nothing"), list);
    ASSERT_EQ(popup.Count(), 1);
    EXPECT_EQ(popup.MenuItemAt(0), zap);
    EXPECT_EQ(popup.TagAt(0), 11);
    popup.Clear();
    EXPECT_EQ(popup.Count(), 0);
    EXPECT_EQ(zap->text(), QStringLiteral("Zap"));  // the items stay
}

TEST_F(PopupEntries, AnItemThatGoesAwayIsNoLongerFound)
{
    // Deleting the action also takes it out of its parent's children, so module does not delete it
    // again. The list must notice by itself and pass over the dead entry in later lookups.
    delete copy;
    EXPECT_EQ(list.MenuItemAt(2), nullptr);
    EXPECT_EQ(list.CaptionIndexOf(QStringLiteral("Copy")), -1);
    EXPECT_EQ(Reconciled(QStringLiteral("Copy:Ctrl+C")), QStringLiteral("Copy:Ctrl+C"));
}

TEST(CustomisableMenuItems, SortByCaptionIgnoringCaseAndKeepingTies)
{
    QObject module;
    TCustomisableMenuItemsList list;
    // "Filenames" and "filenames" are equal when case is ignored, so their order in the result
    // shows whether the sort is stable.
    for (const char *caption : {"case sensitive", "Auto-Join", "Zap", "alphabetical", "Filenames", "filenames"})
        list.AddOne(Rec(Item(&module, caption, 0), uint32_t(list.Count())));
    list.Sort(CompareMenuItemCaptions);
    QStringList order;
    for (int i = 0; i < list.Count(); ++i)
        order << list.MenuItemAt(i)->text();
    EXPECT_EQ(order, (QStringList{"alphabetical", "Auto-Join", "case sensitive", "Filenames", "filenames", "Zap"}));
}

TEST(CustomisableMenuItems, EveryItemIsVisitedOncePerLevelAboveIt)
{
    QObject module;
    QAction *file = Item(&module, "File", -2);
    QAction *newItem = Item(&module, "New...", 8);
    QAction *saveAs = Item(&module, "Save As", -1);
    QAction *plain = Item(&module, "Plain Text", 2);
    QMenu fileMenu, saveAsMenu;
    file->setMenu(&fileMenu);
    saveAs->setMenu(&saveAsMenu);
    fileMenu.addAction(newItem);
    fileMenu.addSeparator();
    fileMenu.addAction(saveAs);
    saveAsMenu.addAction(plain);

    std::map<QString, int> visits;
    // Each action is reached once as a child of the module and once more through each menu above
    // it. Plain Text counts 3: directly, through Save As, and through File and then Save As. A
    // callback must therefore bear being run repeatedly on one item.
    ForEachMenuItemOfDataModule(&module, [&](QAction *item) { ++visits[item->text()]; });
    EXPECT_EQ(visits[QStringLiteral("File")], 1);
    EXPECT_EQ(visits[QStringLiteral("New...")], 2);
    EXPECT_EQ(visits[QStringLiteral("Save As")], 2);
    EXPECT_EQ(visits[QStringLiteral("Plain Text")], 3);
    EXPECT_EQ(visits[QString()], 1);  // the separator line, reached through its menu
    ForEachMenuItemOfDataModule(nullptr, [&](QAction *) { FAIL(); });
}

TEST(MenuShortCuts, StoredValueIsKeptEvenWithoutAKey)
{
    QObject module;
    // This value has no Qt key sequence, so the action gets no working shortcut, yet the value
    // itself must read back unchanged.
    QAction *item = Item(&module, "x", 5, ShortCut(0xBA, scCtrl));
    EXPECT_EQ(MenuItemShortCut(item), ShortCut(0xBA, scCtrl));
    EXPECT_TRUE(item->shortcut().isEmpty());
    SetMenuItemShortCut(item, ShortCut('W', scCtrl));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    SetMenuItemShortCut(item, 0);
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_EQ(MenuItemShortCut(nullptr), 0);
    EXPECT_EQ(TagOf(nullptr), 0);
}

TEST(MenuShortCuts, KeySequencesBothWays)
{
    // The low byte is the key and the high bits are the modifiers: 0x2000 Shift, 0x4000 Ctrl,
    // 0x8000 Alt. So 0x6075 is 0x4000 + 0x2000 + 0x75, Shift+Ctrl+F6. Each pair must convert in
    // both directions.
    const std::pair<TShortCut, QKeySequence> cases[] = {
        {0x4057, QKeySequence(Qt::CTRL | Qt::Key_W)},
        {0x6075, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F6)},
        {0xA074, QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F5)},
        {0x0073, QKeySequence(Qt::Key_F4)},
        {0xC045, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E)},
        {0x002E, QKeySequence(Qt::Key_Delete)},
        {0x0021, QKeySequence(Qt::Key_PageUp)},
        {0x4065, QKeySequence(Qt::CTRL | Qt::KeypadModifier | Qt::Key_5)},
    };
    for (const auto &[value, sequence] : cases) {
        EXPECT_EQ(ShortCutToKeySequence(value), sequence) << value;
        EXPECT_EQ(KeySequenceToShortCut(sequence), value) << value;
    }
    EXPECT_TRUE(ShortCutToKeySequence(0).isEmpty());
    EXPECT_TRUE(ShortCutToKeySequence(ShortCut(0xBA, scCtrl)).isEmpty());
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence()), 0);
    // The stored form has no bit for Meta, so the whole sequence becomes 0 instead of losing just
    // the modifier.
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::META | Qt::Key_W)), 0);
    // Enter and Return share one key code, so this conversion cannot be reversed to Enter.
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::Key_Enter)), vk::Return);
}

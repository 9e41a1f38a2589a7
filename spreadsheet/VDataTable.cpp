/*
 * Looks a record up by its bytes before appending it, so equal records share one position unless
 * duplicates are asked for.
 */
#include "spreadsheet/VDataTable.h"

TVirtualDataTable::TVirtualDataTable() : FDataTable(16383) {}

int32_t TVirtualDataTable::AddItem(const QByteArray &AItem)
{
    const int32_t found = FDataTable.IndexByKey(AItem);
    return found >= 0 ? found : AddItemWithDuplicates(AItem);
}

int32_t TVirtualDataTable::AddItemWithDuplicates(const QByteArray &AItem)
{
    FDataTable.Add(AItem);
    return FDataTable.Count() - 1;
}

int32_t TVirtualDataTable::FindItem(const QByteArray &AItem) { return FDataTable.IndexByKey(AItem); }

int32_t TVirtualDataTable::ChangeItem(const QByteArray &AOldItem, const QByteArray &AItem)
{
    // The old record stays in the table, and an equal pair is looked up without being added.
    return AOldItem == AItem ? FindItem(AOldItem) : AddItem(AItem);
}

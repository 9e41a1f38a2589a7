#pragma once
// A de-duplicating table of records kept as their serialised bytes: two
// records are equal exactly when every byte is, and a record's position never
// changes once given. The font and cell-format tables stand on it.

#include "spreadsheet/HList.h"

#include <QByteArray>

#include <cstdint>

class TVirtualDataTable {
public:
    TVirtualDataTable();

    void Clear() { FDataTable.Clear(); }
    int32_t Count() const { return FDataTable.Count(); }
    // Raises EListError for a position outside the table.
    const QByteArray &GetItem(int32_t Index) const { return FDataTable.Strings(Index); }
    // The earliest equal record's position, or AItem appended.
    int32_t AddItem(const QByteArray &AItem);
    int32_t AddItemWithDuplicates(const QByteArray &AItem);
    int32_t FindItem(const QByteArray &AItem);
    // FindItem(AOldItem) when the two are equal, otherwise AddItem(AItem).
    int32_t ChangeItem(const QByteArray &AOldItem, const QByteArray &AItem);

private:
    THashedStringList FDataTable;
};

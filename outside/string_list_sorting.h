#pragma once
// Sorting lines of tab-separated columns, as a list of lemmas with their
// counts is re-sorted on one of its columns.

#include <QString>
#include <QStringList>

// Negative, 0 or positive as a sorts before, with or after b on `column`
// (0-based, columns split at tabs).
using TStringListColumnCompare = int (*)(const QString &a, const QString &b, int column);

// The integers of the column (a missing or non-numeric field counts as 0).
int StringListCompareStringsIntegerAfterTab(const QString &a, const QString &b, int column);
// The texts before the first tab, as file names: letter case ignored.
int StringListCompareStringsFilenamePreTab(const QString &a, const QString &b, int column);
// A stable sort of list by compare on column, descending when asked.
void SetSortDescendingAndSort(QStringList &list, bool descending, TStringListColumnCompare compare, int column);

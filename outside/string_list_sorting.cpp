/*
 * Compares tab-separated lines by one column and sorts lists with such a comparison.
 * SetSortDescendingAndSort passes its column on to the chosen compare function, which reads the
 * text through Field.
 */
#include "outside/string_list_sorting.h"

#include <algorithm>

namespace {

QStringView Field(const QString &line, int column)
{
    qsizetype start = 0;
    for (int c = 0; c < column; ++c) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'), start);
        // Too few columns give an empty view, which toLongLong turns into 0.
        if (tab < 0)
            return {};
        start = tab + 1;
    }
    const qsizetype end = line.indexOf(QLatin1Char('\t'), start);
    return QStringView(line).mid(start, end < 0 ? -1 : end - start);
}

}  // namespace

int StringListCompareStringsIntegerAfterTab(const QString &a, const QString &b, int column)
{
    const qlonglong x = Field(a, column).trimmed().toLongLong();
    const qlonglong y = Field(b, column).trimmed().toLongLong();
    return x < y ? -1 : (x > y ? 1 : 0);
}

int StringListCompareStringsFilenamePreTab(const QString &a, const QString &b, int)
{
    const int c = Field(a, 0).compare(Field(b, 0), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void SetSortDescendingAndSort(QStringList &list, bool descending, TStringListColumnCompare compare, int column)
{
    std::stable_sort(list.begin(), list.end(), [&](const QString &a, const QString &b) {
        const int c = compare(a, b, column);
        // Descending swaps the test instead of reversing the sorted list, so equal lines keep
        // their order both ways.
        return descending ? c > 0 : c < 0;
    });
}

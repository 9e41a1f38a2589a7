#pragma once
// What the tool document needs of a styled column list box (item lines of
// tab-separated columns): its lines, replacing them, and grouping changes
// into one update. The shell's list box implements it; any other sender of
// a sort request does not.

#include <QString>
#include <QStringList>

class IStyledColumnLines {
public:
    virtual ~IStyledColumnLines() = default;
    virtual QStringList ColumnLines() const = 0;
    virtual void SetColumnLines(const QStringList &lines) = 0;
    virtual void BeginLinesUpdate() = 0;
    virtual void EndLinesUpdate() = 0;
};

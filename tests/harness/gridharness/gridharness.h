#pragma once
// The grid harness: a results list of the core with made-up entries, shown
// in the results grid inside a plain main window. The list counts every
// cell it is asked for, so a run shows what the grid fetches.

#include "core/work_base.h"
#include "shell/advstringgridcellhandleru.h"

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <set>
#include <utility>

// Six columns: the row number, a word, its frequency, a percentage, a plot
// and a date. Cells are made from the entry's index when asked for.
class THarnessList : public TMVBaseList {
public:
    static constexpr int Columns = 6;
    static constexpr list_type HarnessListType = 21;

    explicit THarnessList(int entries = 0);
    void SetEntries(int entries);
    void AddStandardHeadings();
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly) override;

    // The word of data row ARow (1 and below).
    static QString WordOf(int ARow);

    int64_t calls = 0;
    // Which (column, data row) cells were asked for, while recording.
    bool recording = false;
    std::set<std::pair<int, int>> asked;
};

class TGridHarnessWindow : public QMainWindow {
public:
    explicit TGridHarnessWindow(int entries, const QStringList &headerLines = {});

    THarnessList &List() { return list_; }
    TMVAdvStringGrid &Grid() { return *grid_; }
    // Binds the list (again), as an owner does after rebuilding it.
    void Bind();
    void ScrollToEnd();
    // The window as it is painted now.
    QImage Snapshot();

private:
    THarnessList list_;
    TMVAdvStringGrid *grid_ = nullptr;  // owned by the window
};

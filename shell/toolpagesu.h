#pragma once
// The tool's result windows (grids, memos, rich edits on page tabs) and the
// loading of lemma, stop and match lists through the lemma library on the
// shell's request.

#include "outside/mdef.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TMVBaseDataClass;

enum TTool_window_type : uint8_t { tw_mainscreen = 0, tw_grid = 1, tw_Memo = 2, tw_Richedit = 3 };

enum TMVPossibleActions : uint8_t {
    idle,
    do_sort,
    set_menu,
    make_conc,
    make_wordlist,
    make_chargrams,
    make_index,
    make_detConsist,
    make_KWlist,
    make_KWDB,
    open_file,
};

// What the window list needs of a results grid; the grid implements it.
class IToolWindowGrid {
public:
    virtual ~IToolWindowGrid() = default;
    virtual uint8_t _KindOfDisplay() const = 0;
    virtual uint8_t _CurrentListType() const = 0;
    // Whether the grid is on the screen now.
    virtual bool IsShowing() const = 0;
    // Repaints the grid for a command tag.
    virtual void TellGrid(int Atag) = 0;
    virtual void SetComponentStyle(int AStyle) = 0;
};

// The object as a results grid, or null.
IToolWindowGrid *AsToolWindowGrid(QObject *object);

// One result window of the tool.
class TToolWindowHolder {
public:
    // A grid lends its kind of display and list type; a memo shows as
    // TextWindowGridKind with the word-list comparison's list type, a rich
    // edit as TextWindowGridKind with the multi-word units'. The name is not kept.
    TToolWindowHolder(const QString &aName, QObject *AnObject, TTool_window_type ADataType, int aPageIndex);

    uint8_t ListType = 0;
    uint8_t KindOfDisplay = PlainGridKind;  // a TGridKind
    TTool_window_type datatype = tw_mainscreen;
    QObject *the_object = nullptr;  // not owned
    QString filename;
    TMVBaseDataClass *MVList = nullptr;  // not owned
    int32_t page_index = 0;
};

class TToolWindowList {
public:
    TToolWindowList();
    ~TToolWindowList();
    TToolWindowList(const TToolWindowList &) = delete;
    TToolWindowList &operator=(const TToolWindowList &) = delete;

    int Count() const { return int(holders_.size()); }
    // Null outside 0..Count-1.
    TToolWindowHolder *Items(int index) const;
    // Takes the holder; returns its index.
    int Add(std::unique_ptr<TToolWindowHolder> holder);
    // Frees every holder, empties SubPageLists, last_action becomes idle.
    void Clear();

    TToolWindowHolder *CurrentToolWindowHolder = nullptr;
    bool HasData() const { return fHasData; }
    void SetHasData(bool hasData) { fHasData = hasData; }
    // The line count the lemma library announced for the list it loads; at least 1.
    int32_t DLLN_Lines = 1;
    TMVPossibleActions last_action = idle;
    // The list kind a cancelled load names to the lemma library.
    uint8_t LemmaMatchStopOptions = 0;
    std::vector<std::unique_ptr<TToolWindowHolder>> SubPageLists;

    // The current holder's grid; else the grid of the first holder from
    // index 1 on that has one; null when there is no current holder or no grid.
    IToolWindowGrid *CurrentGrid() const;
    // The current holder becomes the first with that page index, or none.
    void SetCurrentPageTab(int n);
    // For 0 < n < Count: holder n forgets its list.
    void ClearMenu(int n);
    // DLLN_Lines := max(n, 1); clears the progress bars, shows "loading"
    // with the name (up to 100 characters) and lets pending events run.
    void SetNLines(int32_t n, const QString &mess);
    // Lets pending events run; when a stop was asked for, cancels the load
    // in progress, otherwise shows n * 100 div DLLN_Lines percent.
    void ShowDLLProgress(int32_t n);
    // Repaints every grid that is showing.
    void TellAllGrids(int Atag);
    // Lets pending events run, then whether some work is going on.
    bool LastActionNotIdle();
    void SetAllGridsToStyle(int AStyle);
    // Loads this tool's list of a kind (0 to 3) from the file the settings
    // store names for it, showing progress; sets the shared loaded flag of
    // the kind to the outcome. False for no file, a file the library cannot
    // load, a cancelled load or a kind outside 0..3.
    bool LoadListKind(int Kind);

private:
    bool fHasData = false;
    std::vector<std::unique_ptr<TToolWindowHolder>> holders_;
};

// The program's list, made by the start-up of the shell units and freed by
// their shut-down.
extern std::unique_ptr<TToolWindowList> ToolWindowList;
void InitialiseToolPages();
void FinaliseToolPages();

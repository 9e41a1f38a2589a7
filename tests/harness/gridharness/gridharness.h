#pragma once
// The grid harness: a results list of the core with made-up entries, shown
// in the results grid inside a plain main window. The list counts every
// cell it is asked for, so a run shows what the grid fetches.

#include "core/work_base.h"
#include "shell/advstringgridcellhandleru.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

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

    // Data rows shown as having joined entries.
    std::set<int> joinedRows;
    int64_t calls = 0;
    // Which (column, data row) cells were asked for, while recording.
    bool recording = false;
    std::set<std::pair<int, int>> asked;
};

class QComboBox;
class QToolBar;
class TDataModuleMorvelin;

// The window answers every event of its grid by writing it down, as
// "Name arg arg", the way a tool window would receive it.
class TGridHarnessWindow : public QMainWindow {
public:
    explicit TGridHarnessWindow(int entries, const QStringList &headerLines = {});
    ~TGridHarnessWindow() override;

    // Sends the command of one item of the data module's menu (by its
    // component name) to the grid as its command message over the message
    // bus, and lets it be handled; the item's tag, or -1 when there is none.
    int SendMenuCommand(const QString &itemName);
    // Posts a command message with any WParam and lets it be handled.
    void SendCommand(qintptr WParam);
    // Lets posted messages be handled.
    static void Settle();

    // The events received, oldest first.
    QStringList Events;
    // The status bar messages the grid sent: "row total type info".
    QStringList StatusReports;
    // The help topics the main window was asked to open.
    QList<int> HelpTopics;
    // Opens a help topic (the program shows it; null records only).
    std::function<void(int topic)> OpenHelpTopic;
    // What the save-as dialog answers: the format chosen (-1 cancels, -2
    // keeps the one asked for) and the file name.
    int ChosenSaveFormat = -2;
    QString ChosenSaveFile = QStringLiteral("results.txt");
    // The voice the "Play" command speaks with (not owned; null: the
    // system's own).
    TSpeechVoice *Voice = nullptr;
    QComboBox *TypeInBox() const { return typeIn_; }
    QToolBar *TypeInToolbar() const { return toolbar_; }
    bool ToolbarShowing() const;
    // Answers every event of the grid (done at creation).
    void AnswerEvents();

    THarnessList &List() { return list_; }
    TMVAdvStringGrid &Grid() { return *grid_; }
    // Binds the list (again), as an owner does after rebuilding it.
    void Bind();
    void ScrollToEnd();
    // The window as it is painted now.
    QImage Snapshot();

private:
    void record(const QString &event) { Events << event; }
    // The steps of AnswerEvents.
    void RecordCommandEvents();
    void RecordRowAndCellEvents();
    void RecordSaveAndKeyEvents();
    void AnswerStatusToolbarAndSpeech();
    void receive(uint32_t msg, qintptr wParam, qintptr lParam);

    THarnessList list_;
    TMVAdvStringGrid *grid_ = nullptr;  // owned by the window
    QToolBar *toolbar_ = nullptr;
    QComboBox *typeIn_ = nullptr;
    std::unique_ptr<TDataModuleMorvelin> ownModule_;
    std::unique_ptr<TSpeechVoice> systemVoice_;
    qintptr handle_ = 0;
};

#pragma once
// The start and end of every program with a user interface.
//
// A program block reads:
//
//     int main(int argc, char **argv)
//     {
//         TMorvelinApplication app(argc, argv);
//         StartUpSuiteGui(toolNumber);
//         InitApplicationTitle(Tool_Name(toolNumber));   // all but Netharvest
//         TDataModuleMorvelin dataModule;                 // all but Classnote
//         TMainForm form;        // its creation calls SetUpToolForm, ReadFormSettingsFromIni
//         form.show();
//         const int result = app.exec();
//         // the form's destruction saves its settings and calls LogClosingTool
//         ShutDownSuiteGui();
//         return result;
//     }
//
// StartUpSuiteGui runs the core's start-up (StartUpSuiteUnits) and then puts
// in place what the core and the outside layer call back into: the message
// boxes as the notifier, opening URLs, the fonts' writing systems, bringing
// the program to the front, the event pump as the yield routine, and the
// shell units' own start steps (crash handling, the style names, the tool
// window list, the installed languages).

#include "core/statusbar_panel_handlingU.h"

#include <QList>
#include <QPointer>

class QLabel;
class QStatusBar;

// Runs once; later calls change nothing.
void StartUpSuiteGui(int tool);
// Runs the end steps in the reverse order, then the core's; once, after a
// start-up.
void ShutDownSuiteGui();

// The status bar the progress reporter writes to: `panels` text panels,
// left to right, on a QStatusBar (the bar is not owned). A panel shows a
// long text (a file name, an address) shortened in its middle, the whole
// text in its tip, so that it never widens the window; the panel numbered
// `wrappedPanel` is a plain label instead, for a window that sets it to wrap
// its lines and gives it a line of its own.
class TQtStatusPanelBar : public TStatusPanelBar {
public:
    TQtStatusPanelBar(QStatusBar *bar, int panels, int wrappedPanel = -1);
    int PanelCount() const override;
    void SetPanelText(int index, const QString &text) override;
    QString PanelText(int index) const;

private:
    QPointer<QStatusBar> bar_;
    QList<QPointer<QLabel>> panels_;
};

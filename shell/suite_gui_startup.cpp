/*
 * Brings a program's user interface up and down around its core, and gives the progress reporter a
 * Qt status bar to write to. Start-up puts the callbacks in place, runs the core and then starts
 * the shell units, and shut-down ends those units before the core. Two process-wide flags let each
 * half run once. The panel bar keeps guarded pointers, so a write to a label already destroyed
 * does nothing.
 */
#include "suite_gui_startup.h"

#include "core/font_stuff.h"
#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "core/suite_startup.h"
#include "exception_handling_unit.h"
#include "language_detailsu.h"
#include "elided_label.h"
#include "message_box_notifier.h"
#include "multi_tool_base.h"
#include "tool_data_module.h"
#include "outside/mykpsmall.h"
#include "toolpagesu.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QLabel>
#include <QStatusBar>

namespace {

bool started = false;
bool ended = false;

QList<int> CollectFontWritingSystems()
{
    QList<int> systems;
    for (QFontDatabase::WritingSystem system : QFontDatabase::writingSystems())
        systems.append(int(system));
    return systems;
}

// The active window is preferred; without one the first visible top-level widget is taken, and
// with neither nothing happens.
void BringApplicationToFront()
{
    QWidget *window = QApplication::activeWindow();
    if (!window)
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible()) {
                window = top;
                break;
            }
    if (window) {
        window->raise();
        window->activateWindow();
    }
}


}  // namespace

void StartUpSuiteGui(int tool)
{
    if (started)
        return;
    started = true;
    // The core's start-up collects the fonts: the collector must be there first.
    FontCharsetsCollector = CollectFontWritingSystems;
    OpenUrlProc = OpenUrlInDesktop;
    BringApplicationToFrontProc = BringApplicationToFront;
    InstallMessageBoxNotifier();
    StartUpSuiteUnits(tool);
    AYieldProcessProc = QtYieldProcess;
    InitialiseExceptionHandling();
    InitialiseMultiToolBase();
    InitialiseToolPages();
    InitialiseLanguageDetails();
}

void ShutDownSuiteGui()
{
    // Since started is not reset, the suite cannot be started a second time after this.
    if (!started || ended)
        return;
    ended = true;
    FinaliseLanguageDetails();
    FinaliseToolPages();
    FinaliseMultiToolBase();
    FinaliseExceptionHandling();
    ShutDownSuiteUnits();
}

TQtStatusPanelBar::TQtStatusPanelBar(QStatusBar *bar, int panels, int wrappedPanel) : bar_(bar)
{
    if (!bar)
        return;
    for (int i = 0; i < panels; ++i) {
        // The default wrappedPanel of -1 matches no index, so every panel is then an elided one.
        QLabel *label = i == wrappedPanel ? new QLabel(bar) : new TElidedLabel(bar);
        label->setObjectName(QStringLiteral("StatusPanel") + QString::number(i));
        // Only the last panel stretches: three panels get the factors 0, 0 and 1.
        bar->addPermanentWidget(label, i + 1 == panels ? 1 : 0);
        panels_.append(label);
    }
}

// Once the bar is destroyed the count is 0, although the list still holds its nulled entries.
int TQtStatusPanelBar::PanelCount() const { return bar_ ? int(panels_.size()) : 0; }

void TQtStatusPanelBar::SetPanelText(int index, const QString &text)
{
    if (index < 0 || index >= panels_.size() || !panels_[index])
        return;
    // TElidedLabel's setText hides QLabel's: it must be called as its own.
    if (auto *elided = qobject_cast<TElidedLabel *>(panels_[index].data()))
        elided->setText(text);
    else
        panels_[index]->setText(text);
}

QString TQtStatusPanelBar::PanelText(int index) const
{
    if (index < 0 || index >= panels_.size() || !panels_[index])
        return {};
    if (auto *elided = qobject_cast<TElidedLabel *>(panels_[index].data()))
        return elided->text();
    return panels_[index]->text();
}

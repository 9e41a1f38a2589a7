// The results grid's exports ended at each step and run out of disk at each
// step: plain text, XML, the workbook and rich text, each over an export the
// user keeps (which the save-as dialog backs up first). The export and its
// backup each end whole or not at all; a full disk leaves both as they were.
#include "tests/harness/gridharness/gridharness.h"

#include "outside/notifier.h"
#include "shell/advstringgrid_export.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWriter.h"
#include "tests/testsupport/crash_table.h"
#include "tests/testsupport/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct TGridExport {
    const char *name;
    int format;  // the save-as dialog's file type
    std::function<bool(TMVAdvStringGrid &, const QString &)> save;
};

const TGridExport GridExports[] = {
    {"plain text", 0, SaveToTXT},
    {"XML", 1, SaveToXML},
    {"workbook", 2, SaveToXLS},
    {"rich text", 3, SaveToRTF},
};

}  // namespace

TEST(GridExportsCrashTable, EveryExportEndsWholeOrNotAtAll)
{
    InstallXLSWriter();
    InstallXLSReader();
    const auto keptOpen = OpenSavedFile;
    const auto keptDialog = RunSaveAsDialog;
    OpenSavedFile = [](const QString &) { return true; };
    TGridHarnessWindow win{3, {QStringLiteral("Corpus A")}};
    for (const TGridExport &e : GridExports) {
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(
            {e.name,
             [](const QString &folder) {
                 QFile old(folder + QStringLiteral("/results.out"));
                 ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                 old.write("An earlier export the user keeps.\n");
             },
             [&](const QString &folder, QString &message) {
                 TRecordingNotifier notes{nbYes};
                 TScopedNotifier scope{notes};
                 const QString target = folder + QStringLiteral("/results.out");
                 RunSaveAsDialog = [&](TSaveAsTxtDlgFeb2012 &d) {
                     d.FileNameEdit->setText(target);
                     d.FileTypeCombo->setCurrentIndex(e.format);
                     d.BtnOKClick();
                     return d.ModalResult();
                 };
                 const bool saved = GotSaveAsChoices(win.Grid(), e.format) && e.save(win.Grid(), target);
                 for (const TNotice &notice : notes.notices)
                     message += notice.text + QLatin1Char('\n');
                 return saved;
             },
             {"results.out", "results.BAK"}, nullptr, false});
    }
    OpenSavedFile = keptOpen;
    RunSaveAsDialog = keptDialog;
}

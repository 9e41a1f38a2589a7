// The results grid's exports ended at each step and run out of disk at each
// step: plain text, XML, the workbook and rich text, each over an export the
// user keeps (which the save-as dialog backs up first). The export and its
// backup each end whole or not at all; a full disk leaves the folder as it
// was, with no backup of an export that failed.
#include "tests/harness/gridharness/gridharness.h"

#include "outside/notifier.h"
#include "shell/advstringgrid_export.h"
#include "shell/saveasdlgfeb2012.h"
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
        // The export's name as the dialog gives it, with its format's
        // extension, over the user's earlier export of that name.
        const QByteArray exported = "results." + DefaultExtFromSaveASFormat(e.format, 0).toLatin1();
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(
            {e.name,
             [&](const QString &folder) {
                 QFile old(folder + QLatin1Char('/') + QLatin1String(exported));
                 ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                 old.write("An earlier export the user keeps.\n");
             },
             [&](const QString &folder, QString &message) {
                 TRecordingNotifier notes{nbYes};
                 TScopedNotifier scope{notes};
                 RunSaveAsDialog = [&](TSaveAsTxtDlgFeb2012 &d) {
                     d.FileNameEdit->setText(folder + QStringLiteral("/results"));
                     d.FileTypeCombo->setCurrentIndex(e.format);
                     d.BtnOKClick();
                     return d.ModalResult();
                 };
                 const bool saved = GotSaveAsChoices(win.Grid(), e.format) &&
                                    e.save(win.Grid(), SaveAsDialog(win.Grid()).ExportSettings.file_name);
                 for (const TNotice &notice : notes.notices)
                     message += notice.text + QLatin1Char('\n');
                 return saved;
             },
             {exported, "results.BAK"}, nullptr, false, false, true, false});
    }
    OpenSavedFile = keptOpen;
    RunSaveAsDialog = keptDialog;
}

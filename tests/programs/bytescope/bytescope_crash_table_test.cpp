// Bytescope's saves ended at each step and run out of disk at each step:
// its saved lines, as plain text and as rich text over a file the user
// keeps, and its colours with its settings as the window closes, over the
// ones saved before. Each file is the old one or the whole new one, and a
// full disk keeps the old one byte for byte and names the file.
#include "programs/bytescope/bytescopeU.h"
#include "programs/bytescope/textstringgridU.h"

#include "core/mvelin_minimal.h"
#include "core/tool_starter.h"
#include "crash_table.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/run_context.h"
#include "outside/tokvault.h"
#include "outside/tokvault_file.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(BytescopeCrashTable, SavedLinesEndWholeOrNotAtAll)
{
    ProcessRunContext().panic_mode.store(0);
    TTextStringGridVirtual grid;
    TStringlistAndColour_rec text;
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("line %1 of the text shown").arg(i);
    text.Stringlist = std::make_shared<TStringListLineSource>(lines);
    auto array = std::make_shared<std::vector<TStringlistAndColour_rec>>(std::vector<TStringlistAndColour_rec>{text});
    grid.SetupTheStrings(array, true);
    for (const int format : {0, 3})
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(
            {format == 0 ? "plain text" : "rich text",
             [](const QString &folder) {
                 QFile old(folder + QStringLiteral("/lines.txt"));
                 ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                 old.write("Lines the user saved before.\n");
             },
             [&grid, format](const QString &folder, QString &message) {
                 TRecordingNotifier notes{nbOK};
                 TScopedNotifier scope{notes};
                 const bool saved = grid.SavedAsText(folder + QStringLiteral("/lines.txt"), true, format);
                 for (const TNotice &notice : notes.notices)
                     message += notice.text + QLatin1Char('\n');
                 return saved;
             },
             {"lines.txt"}});
}

// The colours change only when the user edits one; the settings are saved
// beside them at every close.
TEST(BytescopeCrashTable, TheColoursEndWholeOrNotAtAll)
{
    ProcessRunContext().panic_mode.store(0);
    testsupport::ScratchDir store;
    SetTokvaultFilename(store.file(QStringLiteral("tokvault6.dat")));
    StartToolFilenameSource = [&store](int) { return store.file(QStringLiteral("no-shell-here")); };
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QByteArray ini = QFile::encodeName(program) + ".ini";
    const QByteArray colours = QFile::encodeName(program) + ".colours";
    const auto inFolder = [](const QString &folder) {
        SetTokvaultValue(-1, QStringLiteral("UserReadWriteFolder"), folder);
    };
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"the colours and the settings over those saved before",
         [&](const QString &folder) {
             inFolder(folder);
             // The settings as the window saved them at an earlier close
             // (it keeps the order of the sections it read).
             {
                 TFormBytescope form;
                 form.ElSpinEditHexColumns->setValue(8);
             }
             TCharacterColours fore(65536, clBlack), back(65536, clWhite);
             fore['B'] = clRed;
             ASSERT_TRUE(SaveBytesAtomically(folder + u'/' + QFile::decodeName(colours), ColourFileBytes(fore, back)));
         },
         [&](const QString &folder, QString &message) {
             inFolder(folder);
             TRecordingNotifier notes{nbCancel};
             TScopedNotifier scope{notes};
             {
                 TFormBytescope form;
                 form.ElSpinEditHexColumns->setValue(20);
                 form.SelectCode('A');
                 form.LMDColorListBoxFore->ChooseColor(clRed);
             }
             // Only what is said of the colours counts here: the settings
             // have their own row.
             for (const TNotice &notice : notes.notices)
                 if (notice.text.contains(QFile::decodeName(colours)))
                     message += notice.text + QLatin1Char('\n');
             return notes.notices.isEmpty();
         },
         {colours, ini}, nullptr, false});
    StartToolFilenameSource = nullptr;
    SetAllDefaults();
    SetTokvaultFilename(DefaultTokvaultFilename());
}

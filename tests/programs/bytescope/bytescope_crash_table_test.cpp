// Bytescope's saved lines ended at each step and run out of disk at each
// step, as plain text and as rich text over a file the user keeps: the file
// is the old one or the whole new one, and a full disk keeps the old one
// byte for byte.
#include "programs/bytescope/textstringgridU.h"

#include "crash_table.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(BytescopeCrashTable, SavedLinesEndWholeOrNotAtAll)
{
    panic_mode.store(0);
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

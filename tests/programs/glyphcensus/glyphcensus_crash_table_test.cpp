// Glyphcensus writes one file of its own, its settings (the profile it
// shows is only shown and copied): their save, ended at each step and run
// out of disk at each step over an older settings file, leaves the old file
// or the whole new one, and a full disk says which file could not be written.
#include "programs/glyphcensus/glyphcensus.h"

#include "crash_table.h"
#include "outside/notifier.h"
#include "shell/readandsaveini.h"

#include <QComboBox>
#include <QFile>
#include <gtest/gtest.h>

TEST(GlyphcensusCrashTable, TheSettingsEndWholeOrNotAtAll)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"the settings over older ones",
         [](const QString &folder) {
             QFile old(folder + QStringLiteral("/glyphcensus.ini"));
             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
             old.write("[Form]\r\nolder=1\r\n");
         },
         [](const QString &folder, QString &message) {
             TRecordingNotifier notes{nbCancel};
             TScopedNotifier scope{notes};
             TFormGlyphcensus form;
             form.ElComboBoxFileSpecs->setEditText(QStringLiteral("*.txt"));
             const bool saved = SaveFormSettingsToIni(&form, folder + QStringLiteral("/glyphcensus.ini"));
             for (const TNotice &notice : notes.notices)
                 message += notice.text + QLatin1Char('\n');
             return saved;
         },
         {"glyphcensus.ini"}});
}

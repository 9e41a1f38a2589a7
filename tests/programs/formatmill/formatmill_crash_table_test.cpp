// Formatmill's conversion ended at each step and run out of disk at each
// step: one change made in place over two texts, and into a copy folder,
// each saved one at a time and batched. Each text is its old self or its
// whole converted self; into a copy folder a run never replaces a file, so
// a run after an ended one numbers its copies anew beside the whole ones.
// A full disk keeps the old files byte for byte and tells which file could
// not be written.
#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/file_conversion_steps.h"

#include "crash_table.h"
#include "outside/notifier.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using testsupport::TCrashRow;

namespace formatmill_crash_rows {

QString At(const QString &folder, const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); }

void TwoTexts(const QString &folder)
{
    QDir().mkpath(At(folder, "texts"));
    QDir().mkpath(At(folder, "copy"));
    for (const char *name : {"texts/a.txt", "texts/b.txt"}) {
        QFile f(At(folder, name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int line = 0; line < 800; ++line)
            f.write("some words on a line of the text\r\n");
    }
}

// Converts the two texts with one change, in place or into copy/: false,
// with the reasons given, when a text was not converted and saved.
bool Converted(const QString &folder, bool intoCopy, bool batched, QString &message)
{
    TRecordingNotifier notes{nbYes};
    TScopedNotifier scope{notes};
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    if (!engine->TranslationOneOffStringsProcessed(QStringLiteral("words"), QStringLiteral("terms"), true, false,
                                                    false, false, false, false) ||
        !engine->PreparedForConversion())
        return false;
    bool all = true;
    if (batched)
        engine->SetOnConversionOutcome([&](const TConversionOutcome &outcome) {
            if (!outcome.converted) {
                all = false;
                message += outcome.source + QStringLiteral(": ") + outcome.failure_reason + QLatin1Char('\n');
            }
        });
    engine->StartRun();
    for (const char *name : {"texts/a.txt", "texts/b.txt"})
        if (!engine->ConvertedAFile(At(folder, name), At(folder, "texts"), At(folder, "copy"), 250, 0, {TC_one_change},
                                    true, intoCopy)) {
            all = false;
            // The results line names the source beside the reason.
            message += At(folder, name) + QStringLiteral(": ") + engine->failure_reason + QLatin1Char('\n');
        }
    if (batched) {
        engine->SettleSaves();
        engine->SetOnConversionOutcome({});
    }
    for (const TNotice &notice : notes.notices)
        message += notice.text + QLatin1Char('\n');
    return all;
}

}  // namespace formatmill_crash_rows

TEST(FormatmillCrashTable, EveryConversionEndsWholeOrNotAtAll)
{
    using namespace formatmill_crash_rows;
    const TCrashRow rows[] = {
        {"in place, one text at a time", TwoTexts,
         [](const QString &folder, QString &message) { return Converted(folder, false, false, message); },
         {"texts/a.txt", "texts/b.txt"}, nullptr, false},
        {"in place, batched", TwoTexts,
         [](const QString &folder, QString &message) { return Converted(folder, false, true, message); },
         {"texts/a.txt", "texts/b.txt"}, nullptr, false},
        {"into a copy folder, one text at a time", TwoTexts,
         [](const QString &folder, QString &message) { return Converted(folder, true, false, message); },
         {"copy/a.txt", "copy/b.txt"}, nullptr, false, true},
        {"into a copy folder, batched", TwoTexts,
         [](const QString &folder, QString &message) { return Converted(folder, true, true, message); },
         {"copy/a.txt", "copy/b.txt"}, nullptr, false, true},
    };
    for (const TCrashRow &row : rows)
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(row);
}

// The filter's copy and move of the texts holding a word into the copy
// folder: each copy is whole or not made, a moved text goes only once its
// copy is whole, and a copy the disk cannot hold is named in the results.
TEST(FormatmillCrashTable, EveryFilterCopyAndMoveEndsWholeOrNotAtAll)
{
    using namespace formatmill_crash_rows;
    for (const TFileFilterType action : {TFCopy, TFMove}) {
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(
            {action == TFCopy ? "copies of the texts holding a word" : "the texts holding a word moved", TwoTexts,
             [action](const QString &folder, QString &message) {
                 const QStringList searchStrings{QStringLiteral("words")};
                 TFormatmill engine(true, true, 0, nullptr);
                 bool all = true;
                 // The texts there, as a run lists them: one moved before stays moved.
                 for (const char *name : {"texts/a.txt", "texts/b.txt"})
                     if (QFile::exists(At(folder, name)) &&
                         !engine.FilteredAFile(At(folder, name), At(folder, "copy"), &searchStrings, QString(), {}, {},
                                               {}, action, TFFP_anywhere, false, {}, false, true, false, false)) {
                         all = false;
                         message += engine.failure_reason + QLatin1Char('\n');
                     }
                 return all;
             },
             action == TFCopy ? QByteArrayList{"copy/a.txt", "copy/b.txt"}
                              : QByteArrayList{"copy/a.txt", "copy/b.txt", "texts/a.txt", "texts/b.txt"},
             nullptr, false, true});
    }
}

// Netharvest's saved pages ended at each step of their saves and run out of
// disk at each step: three pages of one Download, one of them beside the
// user's file of its name. Each page is there whole or not at all; a
// Download after an ended one saves its pages again under free names and
// leaves nothing else; a full disk names the page it could not save.
#include "programs/netharvest/netharvest_page_saving.h"

#include "crash_table.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString At(const QString &folder, const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); }

// A page of many paragraphs: several blocks of a save's steps.
QString Page(const char *words)
{
    QString page = QStringLiteral("<html><body>");
    for (int i = 0; i < 400; ++i)
        page += QStringLiteral("<p>%1 %2</p>").arg(QLatin1String(words)).arg(i);
    return page + QStringLiteral("</body></html>");
}

}  // namespace

TEST(NetharvestCrashTable, EverySavedPageEndsWholeOrNotAtAll)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"three pages of a Download",
         [](const QString &folder) {
             QDir().mkpath(At(folder, "sub"));
             QFile users(At(folder, "sub/a.txt"));
             ASSERT_TRUE(users.open(QIODevice::WriteOnly));
             users.write("the user's own text of the page's name\n");
         },
         [](const QString &folder, QString &message) {
             TPageSaveJob job;
             job.folder = folder;
             job.searchWords = QStringLiteral("sub");
             bool all = true;
             for (const char *name : {"a", "b", "c"}) {
                 const TPageSaveResult saved =
                     SavePage(Page(name), QStringLiteral("http://") + QLatin1String(name), job, 1000);
                 if (!saved.saved) {
                     all = false;
                     message += saved.error + QLatin1Char('\n');
                 }
             }
             return all;
         },
         {"sub/a_2.txt", "sub/b.txt", "sub/c.txt"}, nullptr, false, true});
}

// Contrastor's report of word pairs ended at each step of its save and run
// out of disk at each step, over a report the user keeps: the report is the
// old one or the whole new one, and a full disk keeps the old one byte for
// byte and says which file could not be saved.
#include "contrastor_window_fixture.h"

#include "crash_table.h"

namespace {

using namespace contrastorwindow;

class ContrastorCrashTable : public ContrastorWindow {};

QString At(const QString &folder, const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); }

void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace

TEST_F(ContrastorCrashTable, TheReportEndsWholeOrNotAtAll)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"the report over an older one",
         [](const QString &folder) {
             QByteArray list = "Word list\r\nmade for a test\r\nword\tfrequency\r\n";
             // Pairs enough for a report of several blocks, each word
             // like only its own pair.
             for (int i = 0; i < 300; ++i) {
                 QByteArray stem;
                 for (int n = i + 1000, letter = 0; letter < 4; ++letter, n /= 7)
                     stem += char('b' + n % 7 * 3) + QByteArray("a");
                 list += stem + "d\t3\r\n" + stem + "s\t1\r\n";
             }
             Put(At(folder, "list.txt"), list);
             Put(At(folder, "report.txt"), QByteArray("\xFF\xFE\x6F\0\x6C\0\x64\0\r\0\n\0", 12));
         },
         [this](const QString &folder, QString &message) {
             notices.notices.clear();
             {
                 TForm1 form;
                 FillFiles(form, At(folder, "list.txt"), At(folder, "report.txt"));
                 Compute(form);
             }
             for (const TNotice &notice : notices.notices)
                 message += notice.text + QLatin1Char('\n');
             return notices.notices.isEmpty();
         },
         {"report.txt"},
         // The report's heading holds the time of the run: its text without
         // the digits.
         [](const QString &folder) {
             QByteArray bytes = testsupport::crash_table::WithoutFolder(
                 testsupport::crash_table::RawRead(QFile::encodeName(At(folder, "report.txt"))), folder);
             for (char &c : bytes)
                 if (c >= '0' && c <= '9')
                     c = '#';
             return bytes;
         }});
}

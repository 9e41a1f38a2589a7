// Legacylift's conversions ended at each step of their saves and run out of
// disk at each step: old files converted in place, and copied into a folder
// over an earlier run's copy. Each converted file is the old one or the whole
// new one; a full disk keeps the old files and the results name the file
// that could not be written.
#include "window_fixture.h"

#include "crash_table.h"

#include <QDate>
#include <QListWidget>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace {

using namespace windowfixture;

QString At(const QString &folder, const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); }

void Lay(const QString &folder, const char *name, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(At(folder, name)).path());
    QFile f(At(folder, name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// An old English list of as many words as an old list holds (512): its
// most frequent words tell its language, and it takes several blocks of a
// save's steps.
OldWordList LongList()
{
    std::map<QByteArray, int32_t> words{{"A", 3000}, {"AND", 4000}, {"OF", 6000}, {"THE", 9000}, {"TO", 5000}};
    // Words of letters in alphabetical order: AAA, AAB, ...
    for (int i = 0; words.size() < 512; ++i)
        words.emplace(QByteArray(1, char('A' + i / 676)) + char('A' + i / 26 % 26) + char('A' + i % 26), 600 - i);
    std::vector<WordFreq> entries;
    for (const auto &[word, f] : words)
        entries.push_back({word, f});
    return WordListOf(entries, true, English);
}

class LegacyliftCrashTable : public LegacyliftWindow {
protected:
    // Converts every file in folder (in place, or into folder/copy): false,
    // with the results lines, when any file was not converted.
    bool Converted(const QString &folder, bool copyTo, QString &message)
    {
        auto form = NewForm();
        form->ComboBoxFileSpecs->setEditText(QStringLiteral("*.*"));
        form->ElFolderNameEditChooseFilesBaseFolder->SetText(folder);
        form->CheckBoxSubFoldersToo->setChecked(false);
        form->CheckBoxCopy->setChecked(copyTo);
        form->ElFolderNameEditCopyFolder->SetText(At(folder, "copy"));
        form->ButtonFindFiles->click();
        form->ButtonChosenFiles->click();
        bool all = true;
        for (int i = 0; i < form->ListBoxResults->count(); ++i) {
            const QString line = form->ListBoxResults->item(i)->text();
            if (line.startsWith(QStringLiteral("note: ")))
                continue;
            all = false;
            message += line + QLatin1Char('\n');
        }
        return all;
    }
};

}  // namespace

// A converted document as its bytes stand for it: the time of its saving
// (a Julian day, which the document holds as a double) taken out.
std::function<QByteArray(const QString &)> DocumentAt(const char *name)
{
    return [name](const QString &folder) {
        QByteArray bytes = testsupport::crash_table::WithoutFolder(
            testsupport::crash_table::RawRead(QFile::encodeName(At(folder, name))), folder);
        const double today = double(QDate::currentDate().toJulianDay());
        for (qsizetype i = 0; i + 8 <= bytes.size(); ++i) {
            double day = 0;
            std::memcpy(&day, bytes.constData() + i, sizeof day);
            if (std::fabs(day - today) < 2)
                bytes.replace(i, 8, "<saved->");
        }
        return bytes;
    };
}

TEST_F(LegacyliftCrashTable, EveryConversionEndsWholeOrNotAtAll)
{
    const QByteArray earlierCopy = ScratchDir::read(CurrentFormatFileAt(scratch.file(QStringLiteral("earlier/x.lst"))));
    // Each row saves one document: the files of a run are saved each on its
    // own, and each is its old self or its whole converted self.
    const testsupport::TCrashRow rows[] = {
        {"a word list in place", [](const QString &folder) { Lay(folder, "x.lst", WordList16(LongList())); },
         [this](const QString &folder, QString &message) { return Converted(folder, false, message); },
         {"x.lst"}, DocumentAt("x.lst")},
        {"a concordance in place", [](const QString &folder) { Lay(folder, "conc.cnc", Conc32(SmallConc(true))); },
         [this](const QString &folder, QString &message) { return Converted(folder, false, message); },
         {"conc.cnc"}, DocumentAt("conc.cnc")},
        {"a word list copied over an earlier copy",
         [&](const QString &folder) {
             Lay(folder, "x", WordList16(LongList()));
             Lay(folder, "copy/x.lst", earlierCopy);
         },
         [this](const QString &folder, QString &message) { return Converted(folder, true, message); },
         {"copy/x.lst"}, DocumentAt("copy/x.lst")},
        {"a concordance copied into the copy folder",
         [](const QString &folder) { Lay(folder, "conc", Conc16(SmallConc(false))); },
         [this](const QString &folder, QString &message) { return Converted(folder, true, message); },
         {"copy/conc.cnc"}, DocumentAt("copy/conc.cnc")},
    };
    for (const testsupport::TCrashRow &row : rows)
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(row);
}


// Legacylift's conversions ended at each step of their saves and run out of
// disk at each step: old files converted in place, and copied into a folder
// over an earlier run's copy. Each converted file is the old one or the whole
// new one; a full disk keeps the old files and the results name the file
// that could not be written.
#include "window_fixture.h"

#include "crash_table.h"

#include <QListWidget>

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

TEST_F(LegacyliftCrashTable, EveryConversionEndsWholeOrNotAtAll)
{
    const QByteArray earlierCopy = ScratchDir::read(CurrentFormatFileAt(scratch.file(QStringLiteral("earlier/x.lst"))));
    const testsupport::TCrashRow rows[] = {
        {"in place",
         [](const QString &folder) {
             Lay(folder, "x.lst", WordList16(LongList()));
             Lay(folder, "conc.cnc", Conc32(SmallConc(true)));
         },
         [this](const QString &folder, QString &message) { return Converted(folder, false, message); },
         {"x.lst", "conc.cnc"}, nullptr, false},
        {"copy to a folder over an earlier copy",
         [&](const QString &folder) {
             Lay(folder, "x", WordList16(LongList()));
             Lay(folder, "conc", Conc16(SmallConc(false)));
             Lay(folder, "copy/x.lst", earlierCopy);
         },
         [this](const QString &folder, QString &message) { return Converted(folder, true, message); },
         {"copy/x.lst", "copy/conc.cnc"}, nullptr, false},
    };
    for (const testsupport::TCrashRow &row : rows)
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(row);
}

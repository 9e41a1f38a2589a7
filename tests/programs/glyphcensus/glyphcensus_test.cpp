#include "programs/glyphcensus/glyphcensus.h"

#include "outside/generalruntime_const.h"
#include "outside/notifier.h"
#include "shell/form_controls.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <map>

namespace {

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(GlyphcensusWindow, AnalysesEveryEncodingOfAFolder)
{
    testsupport::ScratchDir dir;
    TRecordingNotifier notes;
    TScopedNotifier scoped(notes);
    const QString root = dir.path();
    Write(root + "/a.txt", QByteArray("\xEF\xBB\xBF" "ab\xC3\xA9"));  // UTF-8: FEFF a b é
    Write(root + "/b.txt", QByteArray("\xFF\xFE" "a\0\x01\x04", 6));  // UTF-16LE: a Ё
    Write(root + "/c.txt", QByteArray("\xFE\xFF\0b\0c", 6));          // UTF-16BE: b c
    Write(root + "/d.txt", QByteArray("caf\xE9\r\n"));                 // Windows-1252
    Write(root + "/e.txt", QByteArray("zz"));                          // too short to count
    Write(root + "/f.dat", QByteArray("ignored by the mask"));

    TFormGlyphcensus form;
    form.ElFolderNameEdit1->SetText(root);
    form.findChild<QCheckBox *>("CheckBoxZips")->setChecked(true);
    form.findChild<QPushButton *>("ButtonAnalyse")->click();

    EXPECT_EQ(form.work.files_processed, 5);
    EXPECT_EQ(form.LabelFileInfo->text(), QString(_MVAnsi) + ": 2; " + QString(_MVUnicode) + ": 1; "
                                              + QString(_MVUnicodeBigEndian) + ": 1; " + QString(_MVUTF8) + ": 1");
    const std::map<int, int64_t> expected{{0xFEFF, 1}, {'a', 3}, {'b', 2}, {'c', 2}, {0xE9, 2}, {0x401, 1},
                                          {'f', 1},    {13, 1},  {10, 1},  {9, 0}};
    std::map<int, int64_t> got;
    for (int i = 0; i < form.CharDataList.Count(); ++i)
        got[form.CharDataList[i]->data.code_number] = form.CharDataList[i]->data.freq;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(form.AdvStringGridCharacters->model()->rowCount(), form.CharDataList.Count());
    EXPECT_EQ(form.AdvStringGridCharacters->model()->columnCount(), 13);

    const QString copy = form.CopyText();
    EXPECT_TRUE(copy.startsWith(form.CharacterHeadings().join('\t') + "\r\n"));
    EXPECT_TRUE(copy.contains("\r\n97\t' a '\t"));
}

TEST(GlyphcensusWindow, CharGramPageAndHeadingSorts)
{
    testsupport::ScratchDir dir;
    TRecordingNotifier notes;
    TScopedNotifier scoped(notes);
    Write(dir.path() + "/t.txt", QByteArray("abc abcd abcd"));
    TFormGlyphcensus form;
    form.ElFolderNameEdit1->SetText(dir.path());
    form.PageControl1->setCurrentWidget(form.AdvOfficePageCharGrams);
    form.ButtonAnalyse->click();
    ASSERT_EQ(form.CharGramList.Count(), 2);
    EXPECT_EQ(form.CharGramList.total_chargrams, 5);
    auto header = form.AdvStringGridCharGrams->horizontalHeader();
    emit header->sectionClicked(2);
    const int64_t first = form.CharGramList[0]->data.freq;
    emit header->sectionClicked(2);
    EXPECT_NE(form.CharGramList[0]->data.freq, first);
    EXPECT_EQ(form.CharGramList[0]->data.freq + form.CharGramList[1]->data.freq, 5);
}

TEST(GlyphcensusWindow, MissingOrEmptyFolderDoesNothing)
{
    TFormGlyphcensus form;
    form.ElFolderNameEdit1->SetText(QString());
    form.ButtonAnalyse->click();
    EXPECT_EQ(form.CharDataList.Count(), 0);
    form.ElFolderNameEdit1->SetText("/no/such/folder/at/all");
    form.ButtonAnalyse->click();
    EXPECT_EQ(form.CharDataList.Count(), 0);
}

}  // namespace

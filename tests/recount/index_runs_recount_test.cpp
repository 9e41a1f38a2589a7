// An index made in three runs (the first makes it, the two others add texts
// to it, each run a word-list maker of its own as a user runs them) against
// the same index made of all its texts at once, and both against
// index_runs_recount.py, a recount of the same texts with the standard
// library: every column of the word pairs, and the text and byte each hit
// of two words side by side leads to. The two indexes agree type for type,
// token for token and row for row of their statistics as well.
#include "core/batch_procedures.h"
#include "core/mv_stats_list.h"
#include "corpus/index_handler.h"
#include "corpus/mutual_info_list.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "testsupport.h"
#include "tests/corpus/index_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using testsupport::ScratchDir;

namespace {

constexpr int32_t PairSpan = 2;

class RecountIndexRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        SetCurrentTool(0);
        ResetBatchProcedures();
        ProcessRunContext().panic_mode = 0;
        // The fixture of the fault, and a text outside ASCII whose words
        // meet words of the others.
        texts = {dir.write(QStringLiteral("one.txt"), "alpha beta gamma. alpha beta.\n"),
                 dir.write(QStringLiteral("two.txt"), "alpha beta delta.\n"),
                 dir.write(QStringLiteral("three.txt"), "gamma alpha beta.\n"),
                 dir.write(QStringLiteral("four.txt"),
                           QStringLiteral("\u03BB\u03CC\u03B3\u03BF\u03C2 gamma caf\u00E9. "
                                          "caf\u00E9 \u03BB\u03CC\u03B3\u03BF\u03C2 delta\n")
                               .toUtf8())};
    }
    void TearDown() override
    {
        ResetBatchProcedures();
        SetAllDefaults();
    }

    void MakeInRuns(const QString &name, const QList<int> &runs) { indexfixture::MakeIndexInRuns(name, texts, runs); }

    // The word pairs of the saved index (every column, one line each) and
    // the hits of the given two-word phrases (text name and byte).
    QStringList PairsAndHits(const QString &name, const QStringList &phrases)
    {
        TIndexHandler h(nullptr, nullptr, name, imReadOnly, wordlist_settings_rec{});
        if (!h.LoadedTheFiles())
            return {QStringLiteral("not opened")};
        EXPECT_FALSE(h.TextNumbersRepeat());
        TMutual_info_settings32 &s = h.IndexSettings.mutual_info;
        s = TMutual_info_settings32();
        s.span = PairSpan;
        s.left_and_right = 1;
        s.min_frequency = 1;
        s.max_working_percent = 100;
        // One score reaching its minimum keeps a pair: a score that cannot
        // be computed for so few tokens then drops none.
        s.threshold_mode = 1;
        s.min_scores.fill(-1e30f);
        h.IndexSettings.process_all = 1;
        EXPECT_TRUE(h.ComputeMIAssociation());
        QStringList lines;
        TMutualInfoList &list = h.MutualInfoList();
        for (int32_t i = 0; i < list.Count(); ++i) {
            const TMutualInfo_rec &d = list.MIData(i);
            QString scores;
            for (float score : d.scores)
                scores += QStringLiteral(" %1").arg(double(score), 0, 'g', 9);
            lines << QStringLiteral("row %1 %2 f %3 %4 texts %5 gap %6 joint %7 scores%8")
                         .arg(d.p1, d.p2)
                         .arg(d.f1)
                         .arg(d.f2)
                         .arg(d.n_files)
                         .arg(d.commonest_gap_size)
                         .arg(d.joint)
                         .arg(scores);
        }
        lines.sort();
        lines << indexfixture::TypesAndTokensOf(h);
        for (int32_t i = 0; i < h.Stats()->Count(); ++i)
            lines << QStringLiteral("text %1 row %2").arg(h.Stats()->GetTextFilename(i)).arg(
                         h.Stats()->StatsEntry(i)->DataFormatted().text_number);
        for (const QString &phrase : phrases) {
            const auto jumps = h.AllContextsOf(phrase);
            for (int i = 0; i < jumps->Count(); ++i) {
                const TConcordJumpTo &j = jumps->Items(i).data;
                lines << QStringLiteral("hit %1 %2 %3").arg(phrase, h.View().TextName(j.file_number)).arg(j.byte_position);
            }
        }
        return lines;
    }

    ScratchDir dir;
    QStringList texts;
};

// The recount's lines: "pair W1 W2 TEXTS JOINT" and "hit W1 W2 TEXT BYTE".
QList<QStringList> Recount(const QStringList &texts, QString &error)
{
    const QString script = QFileInfo(testsupport::dataFile(QStringLiteral("x")))
                               .dir()
                               .filePath(QStringLiteral("../recount/index_runs_recount.py"));
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{script, QString::number(PairSpan)} + texts);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    QList<QStringList> lines;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        lines << line.split(u' ');
    return lines;
}

}  // namespace

TEST_F(RecountIndexRuns, ThreeRunsGiveTheIndexMadeAtOnceAndTheRecountsFigures)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QString error;
    const QList<QStringList> recount = Recount(texts, error);
    ASSERT_FALSE(recount.isEmpty()) << error.toStdString();

    QStringList phrases;
    QStringList expectedHits;
    std::map<std::pair<QString, QString>, std::pair<int, int>> expectedPairs;
    for (const QStringList &line : recount) {
        if (line[0] == QLatin1String("pair")) {
            expectedPairs[{line[1], line[2]}] = {line[3].toInt(), line[4].toInt()};
        } else {
            const QString phrase = line[1] + u' ' + line[2];
            if (!phrases.contains(phrase))
                phrases << phrase;
            expectedHits << QStringLiteral("hit %1 %2 %3").arg(phrase, line[3], line[4]);
        }
    }
    ASSERT_EQ((expectedPairs[{QStringLiteral("ALPHA"), QStringLiteral("BETA")}]), std::make_pair(3, 5));
    ASSERT_EQ((expectedPairs[{QStringLiteral("GAMMA"), QStringLiteral("ALPHA")}]), std::make_pair(2, 3));
    expectedHits.sort();

    MakeInRuns(dir.file(QStringLiteral("once.idx")), {4});
    const QStringList once = PairsAndHits(dir.file(QStringLiteral("once.idx")), phrases);
    MakeInRuns(dir.file(QStringLiteral("runs.idx")), {1, 1, 2});
    const QStringList runs = PairsAndHits(dir.file(QStringLiteral("runs.idx")), phrases);
    EXPECT_EQ(runs.join(u'\n').toStdString(), once.join(u'\n').toStdString());

    for (const auto &[made, lines] : {std::pair{"at once", &once}, std::pair{"in three runs", &runs}}) {
        SCOPED_TRACE(made);
        std::map<std::pair<QString, QString>, std::pair<int, int>> pairs;
        QStringList hits;
        for (const QString &line : *lines) {
            const QStringList f = line.split(u' ');
            if (f[0] == QLatin1String("row"))
                pairs[{f[1], f[2]}] = {f[7].toInt(), f[11].toInt()};
            else if (f[0] == QLatin1String("hit"))
                hits << line;
        }
        EXPECT_EQ((pairs[{QStringLiteral("ALPHA"), QStringLiteral("BETA")}]), std::make_pair(3, 5));
        EXPECT_EQ((pairs[{QStringLiteral("GAMMA"), QStringLiteral("ALPHA")}]), std::make_pair(2, 3));
        EXPECT_EQ(pairs, expectedPairs);
        hits.sort();
        EXPECT_EQ(hits, expectedHits);
    }
}

// A text that cannot be read (gone when its turn comes) gets no number: the
// texts after it keep the numbers of their statistics rows, and their hits
// lead to them.
TEST_F(RecountIndexRuns, ATextThatCannotBeReadTakesNoNumber)
{
    const QString gone = dir.write(QStringLiteral("gone.txt"), "alpha beta\n");
    TMVFileDetails chosen(false, nullptr, 0);
    for (const QString &path : {texts[0], gone, texts[2]})
        ASSERT_TRUE(chosen.ToolAddAFile(path)) << path.toStdString();
    ASSERT_TRUE(QFile::remove(gone));
    const QString name = dir.file(QStringLiteral("gone.idx"));
    {
        T_WholeWordlistHolder maker(nullptr, nullptr, nullptr, ListTypeOf(TListKind::Index), false, false, nullptr,
                                    nullptr);
        ASSERT_TRUE(maker.StartAnIndexHandler(name, imMakeNew));
        ASSERT_TRUE(maker.IndexHandler()->LoadedTheFiles());
        int32_t converted = 0;
        maker.MakeWordlist(chosen, bmOneList, ListTypeOf(TListKind::Index), converted);
        ASSERT_TRUE(maker.SaveToFile(name, 0, 0));
    }
    TIndexHandler h(nullptr, nullptr, name, imReadOnly, wordlist_settings_rec{});
    ASSERT_TRUE(h.LoadedTheFiles());
    ASSERT_EQ(h.Stats()->Count(), 2);
    EXPECT_EQ(h.IndexTokenRecFromN(h.TokenFileStream()->fTokenEntries - 1).file_number, 2);
    const auto jumps = h.AllContextsOf(u"GAMMA ALPHA");
    ASSERT_EQ(jumps->Count(), 2);
    EXPECT_EQ(h.View().TextName(jumps->Items(0).data.file_number), texts[0]);
    EXPECT_EQ(h.View().TextName(jumps->Items(1).data.file_number), texts[2]);
    EXPECT_EQ(jumps->Items(1).data.byte_position, 0u);
}

// The key-word database's associate view (the display list of one row's
// associates) and its text export with the frequency matrix and clusters.

#include "corpus/kwdb_associate_view.h"
#include "corpus/kwdb_export.h"

#include "core/mv_stats_list.h"
#include "core/text_memory_stream.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/shared_globals.h"
#include "outside/tokvault.h"
#include "tests/corpus/kw_fixture.h"
#include "tests/corpus/kwdb_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <vector>

using namespace kwtest;
using namespace kwdbtest;
using testsupport::ScratchDir;

namespace {

// Fixture that gives each test an empty key-word database tied to a statistics list of texts. The
// tests fill both through the corpus helpers, run CopyAssociates or ExportAsText, then check the
// view's cells or the exported file read back as text. Both calls depend on process-wide settings
// as well as the lists, so these are reset on both sides of each test.
class KWDBViewExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        // The tests below change these three run settings. A stop level left over from another
        // test would cut sections out of the export, and a suppressed-message flag would send
        // failures to Global_FailureMessage instead of the notifier.
        ProcessRunContext().panic_mode = 0;
        ProcessRunContext().Global_FailureMessage.clear();
        ProcessRunContext().Global_run_without_error_messages = false;
        stats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
        // The database is handed a raw pointer to the statistics list, so the list has to be built
        // first.
        db = std::make_unique<TKWDBList>(nullptr, stats.get());
    }
    void TearDown() override
    {
        ProcessRunContext().panic_mode = 0;
        ProcessRunContext().Global_run_without_error_messages = false;
        ProcessRunContext().Global_FailureMessage.clear();
        SetAllDefaults();
    }

    // The words in the database's current row order, so a test can see how an export has left the
    // rows sorted.
    QStringList Words() const
    {
        QStringList w;
        for (int32_t i = 0; i < db->Count(); ++i)
            w << db->DBEntry(i)->Word();
        return w;
    }

    // The exported file's text, after checking its byte-order mark and that
    // every line ends in CR LF.
    static QString ExportedText(const QString &path)
    {
        const QByteArray bytes = ScratchDir::read(path);
        // These checks are EXPECT and not ASSERT because a fatal gtest assertion can only be used
        // in a function returning void. After a failure the decoding carries on with whatever
        // bytes there are.
        EXPECT_TRUE(bytes.startsWith(QByteArray("\xFF\xFE", 2)));
        EXPECT_EQ(bytes.size() % 2, 0);
        QString text;
        // Starts after the two mark bytes and joins low byte then high byte. The uint8_t casts
        // matter: a plain char of 0xE9 may be negative, and its sign bits would then overwrite the
        // high byte. The i + 1 bound drops an odd last byte instead of reading past the end.
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            text += QChar(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        // Equal counts of CR LF, LF and CR together prove that neither character occurs on its
        // own.
        EXPECT_EQ(text.count(QStringLiteral("\r\n")), text.count(QLatin1Char('\n')));
        EXPECT_EQ(text.count(QStringLiteral("\r\n")), text.count(QLatin1Char('\r')));
        return text;
    }

    std::unique_ptr<TMVStatsList> stats;
    // Declared after stats so that it is destroyed first, while the list it points to still
    // exists.
    std::unique_ptr<TKWDBList> db;
};

}  // namespace

TEST_F(KWDBViewExportTest, CopyAssociatesShowsTheWorthyAssociatesOfOneRow)
{
    db->BaseWords << "A" << "B" << "C" << "D" << "E";
    AddTextRows(*stats, 4);
    AddRow(*db, {0, {1, 2, 3}, {}});
    AddRow(*db, {4, {4}, {}});
    // The arguments are the row, the associate's index in BaseWords, its shared text count, its
    // strength and the shared text numbers. This one makes B an associate of A in texts 1 and 2
    // with strength 3.
    AddAssociate(*db, 0, 1, 2, 3.0f, {1, 2});
    AddAssociate(*db, 0, 2, 1, 0.5f, {3});  // too weak
    AddAssociate(*db, 0, 3, 3, 2.0f, {1, 2, 3});
    AddAssociate(*db, 1, 2, 1, 0.25f, {4});  // too weak
    // With a minimum of one text, every associate here passes on texts, so strength alone decides:
    // C at 0.5 falls below 1.0 while B and D stay.
    db->fSettings.min_associate_texts = 1;
    db->fSettings.min_associate_strength = 1.0f;
    // A reference to the database's own list, which CopyAssociates refills, so each later call
    // shows through it.
    TKWDBAssociateList &view = db->AssociateList();
    // N, word, strength, texts, percentage, set.
    SetHeadings(view, {true, false, true, true, true, false});

    // Fatal on failure, because the loop below reads view rows 0 and 1.
    ASSERT_EQ(db->CopyAssociates(0), 2);
    ASSERT_EQ(view.Count(), 2);
    EXPECT_EQ(view.Base_KWDB_entry_rec.n_files, 3);
    EXPECT_EQ(view.Base_KWDB_entry_rec.base_word_entry_number, 0);
    struct Expected {
        QString word;
        float strength;
        float texts;
        float percent;
        QList<int32_t> shared;
    };
    // 2 of A's 3 texts: 66 by integer division.
    const std::vector<Expected> rows = {{"B", 3.0f, 2.0f, 66.0f, {1, 2}}, {"D", 2.0f, 3.0f, 100.0f, {1, 2, 3}}};
    for (int32_t r = 0; r < 2; ++r) {
        const Expected &e = rows[size_t(r)];
        EXPECT_EQ(Cell(view, kwdbasscol_word, r).Text, e.word) << r;
        EXPECT_FLOAT_EQ(Cell(view, kwdbasscol_N, r).Value, float(r + 1)) << r;
        EXPECT_FLOAT_EQ(Cell(view, kwdbasscol_strength, r).Value, e.strength) << r;
        EXPECT_FLOAT_EQ(Cell(view, kwdbasscol_texts, r).Value, e.texts) << r;
        EXPECT_FLOAT_EQ(Cell(view, kwdbasscol_texts_percent, r).Value, e.percent) << r;
        // The word column has no number of its own to give, and its numerical value is 1 for each
        // row.
        EXPECT_FLOAT_EQ(view.NumericalData(kwdbasscol_word, r), 1.0f) << r;
        EXPECT_EQ(view.RelevantFilenumbers(r), e.shared) << r;
        EXPECT_EQ(view.AssociateData(r).linked_numbers, e.shared) << r;
        EXPECT_FLOAT_EQ(view.AssociateData(r).association_strength, e.strength) << r;
    }
    for (int32_t outside : {-1, 2})
        EXPECT_TRUE(view.RelevantFilenumbers(outside).isEmpty()) << outside;
    // Index 2 is the first past the two rows. Out-of-range reads give an empty list, a zeroed
    // record or 0, so callers need not check the index first.
    EXPECT_EQ(view.AssociateData(2).n_text_files, 0);
    EXPECT_FLOAT_EQ(view.NumericalData(kwdbasscol_texts, 7), 0.0f);

    // The cloud: word, shared texts and place, then zero-filled data.
    view.nextWordCloudNum = 0;
    const TWordFreqAndSourceRec first = view.GetNextCloudDatum();
    const TWordFreqAndSourceRec second = view.GetNextCloudDatum();
    const TWordFreqAndSourceRec past = view.GetNextCloudDatum();
    EXPECT_EQ(first.word, QStringLiteral("B"));
    EXPECT_EQ(first.freq, 2);
    EXPECT_EQ(first.source, 1);
    EXPECT_EQ(second.word, QStringLiteral("D"));
    EXPECT_EQ(second.source, 2);
    EXPECT_TRUE(past.word.isEmpty());
    EXPECT_EQ(past.freq, 0);
    EXPECT_EQ(past.source, 0);
    // The cursor moves on even for the call that found no row: three calls over two rows leave it
    // at 3.
    EXPECT_EQ(view.nextWordCloudNum, 3);

    // Not a row: -1 and the view as it was.
    for (int32_t notARow : {-1, 2, 1000}) {
        // This has to run before the copy of row 1, which empties the view and would make the
        // count of 2 fail. The database has two rows, so 2 is the first invalid index.
        EXPECT_EQ(db->CopyAssociates(notARow), -1) << notARow;
        EXPECT_EQ(view.Count(), 2) << notARow;
    }
    // A row whose associates all fail: the view is emptied, its columns kept.
    EXPECT_EQ(db->CopyAssociates(1), 0);
    EXPECT_EQ(view.Count(), 0);
    EXPECT_EQ(view.GridHeadings().Count(), 6);
}

TEST_F(KWDBViewExportTest, PercentageOfAListWithoutABaseRowIsZero)
{
    db->BaseWords << "A" << "B";
    AddTextRows(*stats, 2);
    AddRow(*db, {0, {1, 2}, {}});
    AddAssociate(*db, 0, 1, 2, 3.0f, {1, 2});
    // An associate list given no row (as a row's associates are written
    // and read) has a base of 0 texts.
    TKWDBAssociateList own(db.get());
    own.Add(CreateEntry<TKWDBAssociateEntry>(&own, true, db->DBEntry(0)->Associate(0)));
    // Measured against A's own 2 texts the share would be 100. With a base of 0 the division has
    // no meaning and the result is 0, while the text count is still reported.
    EXPECT_FLOAT_EQ(own.NumericalData(kwdbasscol_texts_percent, 0), 0.0f);
    EXPECT_FLOAT_EQ(own.NumericalData(kwdbasscol_texts, 0), 2.0f);
    // Asks the entry itself, which must agree with the answer given through the list.
    EXPECT_FLOAT_EQ(own.AssociateEntry(0)->GetAValueAsSingle(0, kwdbasscol_texts_percent), 0.0f);
}

TEST_F(KWDBViewExportTest, ExportWritesTextsWordsTheirTextsTheMatrixAndTheClusters)
{
    // Stored out of alphabetical order; the export sorts them.
    db->BaseWords << "b" << "A" << "c";
    AddTextRows(*stats, 4);
    // The second list holds text numbers and the third the frequencies at the same positions. This
    // row is b, found 2 times in text 1 and 4 times in text 3, so after sorting the middle matrix
    // column reads 2, 0, 4, 0.
    AddRow(*db, {0, {1, 3}, {2, 4}});
    AddRow(*db, {1, {2}, {5}});
    AddRow(*db, {2, {1, 2, 4}, {1, 1, 7}});
    // Puts the database in a non-alphabetical sort first, so that the sort state checked at the
    // end must come from the export.
    db->SetSort(kwdb_overall_freq);
    ScratchDir dir;
    QString name = dir.file("db.txt");
    ASSERT_TRUE(db->ExportAsText(name));

    // The matrix rows are the texts (0 2 1), (5 0 1), (0 4 0), (0 0 7). The
    // k-means seeds are texts 1, 4 and 2; texts 1 and 3 share a cluster.
    const QStringList expected = {
        "texts",
        "\ttext (1) /texts/t1.txt",
        "\ttext (2) /texts/t2.txt",
        "\ttext (3) /texts/t3.txt",
        "\ttext (4) /texts/t4.txt",
        "",
        "key-word database",
        "\tword 1: A",
        "\tword 2: b",
        "\tword 3: c",
        "",
        "A",
        "2 (5)",
        "b",
        "1 (2)\t3 (4)",
        "c",
        "1 (1)\t2 (1)\t4 (7)",
        "matrix: columns: key words, rows: texts, values: frequency",
        "0\t2\t1",
        "5\t0\t1",
        "0\t4\t0",
        "0\t0\t7",
        "clusters",
        "  0.00\t  3.00\t  0.50",
        "  5.00\t  0.00\t  1.00",
        "  0.00\t  0.00\t  7.00",
    };
    // The first centre is the mean of texts 1 and 3: (0+0)/2, (2+4)/2 and (1+0)/2 give 0, 3 and
    // 0.5. The other two clusters hold one text each and repeat its row. join puts separators only
    // between lines, so the last line end is added here.
    EXPECT_EQ(ExportedText(name), expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // The export's sort is a lasting side effect: the rows stay in ascending word order
    // afterwards.
    EXPECT_EQ(Words(), (QStringList{"A", "b", "c"}));
    EXPECT_EQ(db->PrincipalSort(), kwdb_KW);
    EXPECT_TRUE(db->SortLevelAscends(0));
}

TEST_F(KWDBViewExportTest, EachCentreIsTheMeanOfTheTextsNearestIt)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        GTEST_SKIP() << "python3 is not installed";
    db->BaseWords << "w1" << "w2" << "w3" << "w4" << "w5";
    AddTextRows(*stats, 8);
    // Texts 1 to 3 lean on w1, texts 4 to 6 on w2 and text 8 on w3 and w4, while text 7 is the
    // thin row (1, 0, 0, 0, 2). The test does not fix which texts go together, only that the
    // centres agree with the grouping they imply.
    AddRow(*db, {0, {1, 2, 3, 7}, {9, 8, 10, 1}});
    AddRow(*db, {1, {2, 4, 5, 6}, {1, 12, 11, 13}});
    AddRow(*db, {2, {1, 3, 8}, {3, 2, 20}});
    AddRow(*db, {3, {4, 5, 8}, {2, 3, 18}});
    AddRow(*db, {4, {6, 7}, {1, 2}});
    ScratchDir dir;
    QString name = dir.file("db.txt");
    ASSERT_TRUE(db->ExportAsText(name));

    // Reads the matrix and the centres back, gives each text to its nearest
    // centre and checks that each centre is the mean of its texts (to the
    // two decimals written).
    const char *script = R"(
import sys
lines = open(sys.argv[1], encoding='utf-16', newline='').read().split('\r\n')
m = next(i for i, l in enumerate(lines) if l.startswith('matrix: '))
c = lines.index('clusters')
rows = [[float(v) for v in l.split('\t')] for l in lines[m + 1:c]]
centres = [[float(v) for v in l.split('\t')] for l in lines[c + 1:c + 4]]
assert len(rows) == 8 and len(centres) == 3 and lines[c + 4] == '', lines[c:]
near = [min(range(3), key=lambda k: sum((a - b) ** 2 for a, b in zip(r, centres[k]))) for r in rows]
for k in range(3):
    members = [r for r, n in zip(rows, near) if n == k]
    assert members, 'empty cluster %d' % k
    for j in range(len(centres[k])):
        mean = sum(r[j] for r in members) / len(members)
        assert abs(mean - centres[k][j]) <= 0.0051, (k, j, mean, centres[k][j])
print('ok', near)
)";
    QProcess run;
    // With -c the script text takes the place of a file, so the export's path arrives as
    // sys.argv[1]. Python's utf-16 codec uses the byte-order mark to pick the byte order and
    // removes it, and newline='' keeps the CR LF pairs for the split.
    run.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), name});
    // Also false when the process could not be started, so the exit code below is read only from a
    // finished run.
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    // The script prints ok as its last step, so seeing it shows that each assertion before it was
    // reached and held.
    EXPECT_TRUE(run.readAllStandardOutput().startsWith("ok")) << name.toStdString();
}

TEST_F(KWDBViewExportTest, FewerTextsThanClustersFailWithAMessageAndNoFile)
{
    db->BaseWords << "A" << "B";
    // Two texts are one short of the three clusters the export forms.
    AddTextRows(*stats, 2);
    AddRow(*db, {0, {1, 2}, {}});
    AddRow(*db, {1, {2}, {}});
    for (bool withoutMessages : {false, true}) {
        SCOPED_TRACE(withoutMessages);
        // Cleared in each round, so the text checked below can only come from this round's export.
        ProcessRunContext().Global_FailureMessage.clear();
        ProcessRunContext().Global_run_without_error_messages = withoutMessages;
        TRecordingNotifier recorder;
        // Declared after the recorder it refers to, so it goes out of scope first.
        TScopedNotifier scope(recorder);
        ScratchDir dir;
        QString name = dir.file("db.txt");
        EXPECT_FALSE(db->ExportAsText(name));
        EXPECT_FALSE(QFileInfo::exists(name));
        EXPECT_EQ(recorder.notices.size(), withoutMessages ? 0 : 1);
        // The message goes to one place only: the notifier normally, Global_FailureMessage when
        // messages are suppressed. value(0) yields an empty notice if none was recorded, so the
        // check fails without an out-of-range read.
        const QString shown =
            withoutMessages ? ProcessRunContext().Global_FailureMessage : recorder.notices.value(0).text;
        EXPECT_TRUE(shown.contains(QStringLiteral("2 texts"))) << shown.toStdString();
        if (!withoutMessages) {
            EXPECT_TRUE(ProcessRunContext().Global_FailureMessage.isEmpty());
        }
    }
}

TEST_F(KWDBViewExportTest, StopLevelsLeaveOutWordsThenMatrixAndClusters)
{
    db->BaseWords << "A" << "B";
    // Three texts are just enough for the clusters, so a missing clusters section can only be due
    // to the stop level.
    AddTextRows(*stats, 3);
    AddRow(*db, {0, {1, 3}, {4, 6}});
    AddRow(*db, {1, {2}, {5}});
    struct Case {
        int stop;
        bool wordLines;
        bool matrix;
    };
    const std::vector<Case> cases = {{1, true, true}, {2, false, true}, {3, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stop);
        // The level is read from the run context during the export: 1 writes all sections, 2
        // passes over the lines of each word's texts, and 3 also drops the matrix and clusters.
        ProcessRunContext().panic_mode = c.stop;
        ScratchDir dir;
        QString name = dir.file("db.txt");
        ASSERT_TRUE(db->ExportAsText(name));
        const QStringList lines = ExportedText(name).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.contains(QStringLiteral("1 (4)\t3 (6)")), c.wordLines);
        EXPECT_EQ(lines.contains(QStringLiteral("clusters")), c.matrix);
        // A string list matches a regular expression against the whole item, hence the trailing .*
        // after the prefix. The result is -1 when there is no such line.
        const qsizetype matrix = lines.indexOf(QRegularExpression(QStringLiteral("matrix: .*")));
        EXPECT_EQ(matrix >= 0, c.matrix);
        // Words passed over leave their matrix columns at 0.
        if (matrix >= 0) {
            // The first matrix row is text 1, where A occurs 4 times and B not at all. At level 2
            // A's frequencies are never filled in, so the same row reads 0 and 0.
            EXPECT_EQ(lines.value(matrix + 1), c.wordLines ? QStringLiteral("4\t0") : QStringLiteral("0\t0"));
        }
        // The numbered word list is written at all three levels.
        EXPECT_TRUE(lines.contains(QStringLiteral("\tword 2: B")));
    }
}

TEST_F(KWDBViewExportTest, TextNumbersPastTheStatisticsRowsNeverIndexTheMatrix)
{
    db->BaseWords << "A";
    AddTextRows(*stats, 3);
    // n_files claims more texts than the arrays hold, and text 9 names no
    // statistics row.
    AddRow(*db, {0, {2, 9}, {3, 8}});
    // Set after AddRow, so that the count disagrees with the two-element arrays just stored.
    db->DBEntry(0)->data.n_files = 5;
    ScratchDir dir;
    QString name = dir.file("db.txt");
    ASSERT_TRUE(db->ExportAsText(name));
    const QStringList lines = ExportedText(name).split(QStringLiteral("\r\n"));
    // The word's own line stops at the two stored texts despite the count of 5, and it still shows
    // text 9, since that line needs no statistics row.
    EXPECT_TRUE(lines.contains(QStringLiteral("2 (3)\t9 (8)")));
    const qsizetype matrix = lines.indexOf(QRegularExpression(QStringLiteral("matrix: .*")));
    ASSERT_GE(matrix, 0);
    // One column for A and one row for each of the three texts: only text 2 has a value, and the 8
    // for text 9 is left out.
    EXPECT_EQ(lines.mid(matrix + 1, 3), (QStringList{"0", "3", "0"}));
}

TEST_F(KWDBViewExportTest, ASaveThatFailsReportsFalseAndLeavesTheOldFile)
{
    db->BaseWords << "A";
    // Three texts let the export get past the cluster minimum, so the failure comes from saving
    // the file.
    AddTextRows(*stats, 3);
    AddRow(*db, {0, {1}, {2}});
    TRecordingNotifier recorder;
    TScopedNotifier scope(recorder);
    ScratchDir dir;
    QString missingFolder = dir.file("no/such/folder/db.txt");
    EXPECT_FALSE(db->ExportAsText(missingFolder));
    // Counted before the second export, which may add a notice of its own.
    EXPECT_EQ(recorder.notices.size(), 1);
    QString name = dir.write("old.txt", "old");
    // Without write permission on the folder no file in it can be created, renamed or removed,
    // though the existing file itself stays writable. Execute permission is kept because reaching
    // a file inside needs it.
    QFile(dir.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool refused = !db->ExportAsText(name);
    // Restored before anything is checked, so the folder can be changed again whatever the
    // outcome.
    QFile(dir.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Folder permissions do not bind a superuser, so the export may succeed there. The old
    // contents are compared only when the save was in fact refused.
    if (refused) {
        EXPECT_EQ(ScratchDir::read(name), QByteArray("old"));
    }
}

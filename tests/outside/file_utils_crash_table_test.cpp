// The shared save ended at each of its steps and run out of disk at each of
// them: a save made at once, one handed its bytes in many writes, one made in
// steps, a copy, a batch of files and a file chunking. Also the table's own
// checks: a save that goes around the shared save, and a set of files
// replaced one by one, each fail their row.
#include "outside/file_chunker.h"
#include "outside/file_dates.h"
#include "outside/file_insertion.h"
#include "outside/file_utils.h"
#include "outside/text_scrambling.h"

#include "crash_table.h"
#include "testsupport.h"

#include <QFile>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace save_crash_rows {

using testsupport::TCrashRow;

QString In(const QString &folder, const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); }

void Put(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Bytes of no repeating pattern, over several blocks of a save's steps.
QByteArray Bytes(int size, uint32_t seed)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.append(char(seed >> 24));
    }
    return bytes;
}

const QByteArray OldText = "The old text the user keeps.\n";

void OldFile(const QString &folder) { Put(In(folder, "kept.txt"), OldText, 0640); }

QList<TCrashRow> CrashSaveRows()
{
    return {
        {"bytes over an old file", OldFile,
         [](const QString &folder, QString &message) {
             return SaveBytesAtomically(In(folder, "kept.txt"), Bytes(40000, 1), &message);
         },
         {"kept.txt"}},
        {"bytes under a new name", [](const QString &) {},
         [](const QString &folder, QString &message) {
             return SaveBytesAtomically(In(folder, "new.txt"), Bytes(20000, 2), &message);
         },
         {"new.txt"}},
        {"a writer handing its lines one at a time", OldFile,
         [](const QString &folder, QString &message) {
             return SaveFileAtomically(
                 In(folder, "kept.txt"),
                 [](QIODevice &out) {
                     for (int line = 0; line < 3000; ++line)
                         if (!WriteWhole(out, QByteArray::number(line) + " a line of the list\n"))
                             return false;
                     return true;
                 },
                 &message);
         },
         {"kept.txt"}},
        {"a save made in steps", OldFile,
         [](const QString &folder, QString &message) {
             TAtomicSave save;
             if (!save.begin(In(folder, "kept.txt"), &message))
                 return false;
             for (int part = 0; part < 3; ++part)
                 if (!WriteWhole(save.device(), Bytes(10000, 3 + part))) {
                     message = QStringLiteral("writing kept.txt failed");
                     return false;
                 }
             return save.commit(&message);
         },
         {"kept.txt"}},
        {"a copy over an old file",
         [](const QString &folder) {
             OldFile(folder);
             Put(In(folder, "source.bin"), Bytes(30000, 4), 0600);
         },
         [](const QString &folder, QString &message) {
             return CopyFileAtomically(In(folder, "source.bin"), In(folder, "kept.txt"), &message);
         },
         {"kept.txt"}},
        {"a batch of three files, each saved on its own",
         [](const QString &folder) {
             Put(In(folder, "one.txt"), "old one\n");
             Put(In(folder, "three.txt"), "old three\n");
         },
         [](const QString &folder, QString &message) {
             TAtomicSaveBatch batch(2);
             bool saved = true;
             const auto settled = [&](bool ok, const QString &why) {
                 if (!ok && saved) {
                     saved = false;
                     message = why;
                 }
             };
             for (const char *name : {"one.txt", "two.txt", "three.txt"}) {
                 QString why;
                 if (!SaveBytesInBatch(batch, In(folder, name), Bytes(20000, uint32_t(name[1])), settled, &why)) {
                     if (saved)
                         message = why;
                     saved = false;
                 }
             }
             batch.settle();
             return saved;
         },
         {"one.txt", "two.txt", "three.txt"}, nullptr, false},
    };
}

}  // namespace save_crash_rows

using namespace save_crash_rows;

TEST(SaveCrashTable, EverySaveOfTheSharedSaveEndsWholeOrNotAtAll)
{
    for (const TCrashRow &row : CrashSaveRows())
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(row);
}

// A file cut into chunks: each chunk and the manifest is there whole or not
// at all, and a chunking the disk cannot hold leaves none of its files.
TEST(SaveCrashTable, ChunkingAFileEndsWholeOrNotAtAll)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"chunks of a file",
         [](const QString &folder) {
             Put(In(folder, "big.bin"), Bytes(50000, 9));
             // The chunk list holds the source's time: the same in every folder.
             ASSERT_TRUE(SetFileDate(In(folder, "big.bin"), 2020, 1, 1));
             QDir().mkpath(In(folder, "chunks"));
         },
         [](const QString &folder, QString &message) {
             TFileChunker chunker;
             const bool made = chunker.MakeChunkFiles(In(folder, "big.bin"), 20000, In(folder, "chunks"), false) == 3;
             message = chunker.ErrorText;
             return made;
         },
         {"chunks/big.bin.001", "chunks/big.bin.002", "chunks/big.bin.003", "chunks/big.bin.chunks"}, nullptr,
         false});
}

namespace save_crash_rows {

// Runs the row with the test's failures caught: the texts of those it made.
QStringList FailuresOf(const TCrashRow &row)
{
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        testsupport::ExpectEveryEndedSaveLeavesOldOrNew(row);
    }
    QStringList texts;
    for (int i = 0; i < failures.size(); ++i)
        texts << QString::fromStdString(failures.GetTestPartResult(i).message());
    return texts;
}

}  // namespace save_crash_rows

// A save written straight into its file takes no step of the shared save,
// and fails its row for that alone; two files each saved whole but renamed
// one after the other open, when the second rename never comes, as a new
// file beside an old one: a mix, which fails a row of one set.
TEST(SaveCrashTable, TheTableCatchesSavesAroundTheSharedSaveAndSetsRenamedOneByOne)
{
    const QStringList plain = FailuresOf(
        {"a plain write", OldFile,
         [](const QString &folder, QString &) {
             QFile out(In(folder, "kept.txt"));
             return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(Bytes(30000, 5)) == 30000;
         },
         {"kept.txt"}});
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_TRUE(plain.join(u'\n').contains(QStringLiteral("took no step of the shared save"))) << plain.join(u'\n').toStdString();

    const QStringList mixed = FailuresOf(
        {"two files renamed one by one",
         [](const QString &folder) {
             Put(In(folder, "set.one"), "old one\n");
             Put(In(folder, "set.two"), "old two\n");
         },
         [](const QString &folder, QString &message) {
             return SaveBytesAtomically(In(folder, "set.one"), "new one\n", &message) &&
                    SaveBytesAtomically(In(folder, "set.two"), "new two\n", &message);
         },
         {"set.one", "set.two"}});
    EXPECT_TRUE(mixed.join(u'\n').contains(QStringLiteral("neither the old nor the new"))) << mixed.join(u'\n').toStdString();
}

// The small saves of the text helpers, each over the user's text it names:
// a scrambled text saved whole and scrambled as it is written, and a tag
// inserted into a text in UTF-16 and in a code page.
TEST(SaveCrashTable, TheTextHelpersSavesEndWholeOrNotAtAll)
{
    testsupport::ExpectNamedSaveSurvivesEndsAndFullDisks("a scrambled text", [](const QString &name) {
        return SavedTextAsStream(TextFileContentsEsculhambado(QStringLiteral("a text to keep from view"),
                                                              QStringLiteral("key")),
                                 name);
    });
    // Formatmill's scrambling of a text: scrambled a stretch at a time as
    // it is written, over several blocks of the save.
    testsupport::ExpectNamedSaveSurvivesEndsAndFullDisks("a text scrambled as it is written", [](const QString &name) {
        QString text;
        for (int line = 0; line < 1500; ++line)
            text += QStringLiteral("line %1 of a text to keep from view\r\n").arg(line);
        return SavedTextScrambledAsStream(ScrambleMarkOf(text, QStringLiteral("key")), text, name);
    });
    testsupport::ExpectNamedSaveSurvivesEndsAndFullDisks("a tag into a text of UTF-16", [](const QString &name) {
        return InsertIntoFileW(name, QStringLiteral("<tag>"), false, 2);
    });
    testsupport::ExpectNamedSaveSurvivesEndsAndFullDisks("a tag into a text of a code page", [](const QString &name) {
        return InsertIntoFileA(name, "<tag>", false, 4);
    });
}

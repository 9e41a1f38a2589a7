#include "programs/diskkit/file_joining.h"

#include "outside/myfilehandling.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::ScratchDir;

namespace {

TFileJoiner MakeJoiner(const ScratchDir &dir, int32_t maxSize, bool perFolder = false)
{
    TFileJoiner joiner(dir.file(QStringLiteral("out")));
    joiner.joiner_settings.base_input_dir = dir.file(QStringLiteral("in"));
    joiner.joiner_settings.eot = QStringLiteral("<text #>");
    joiner.joiner_settings.max_size = maxSize;
    joiner.joiner_settings.one_file_per_folder = perFolder;
    QDir().mkpath(dir.file(QStringLiteral("out")));
    return joiner;
}

}  // namespace

TEST(FileJoiner, SeparatorsNumberTheFilesAndSizesStartNewOutputs)
{
    ScratchDir dir;
    const QByteArray big(6000, 'a');
    QStringList inputs;
    for (int i = 0; i < 3; ++i)
        inputs << dir.write(QStringLiteral("in/%1.txt").arg(i), big);
    inputs << dir.write(QStringLiteral("in/huge.txt"), QByteArray(25000, 'b'));
    TFileJoiner joiner = MakeJoiner(dir, 10000);
    for (const QString &f : inputs)
        EXPECT_TRUE(joiner.AddToJoinerFile(f));
    EXPECT_FALSE(joiner.AddToJoinerFile(dir.file(QStringLiteral("in/vanished.txt"))));
    EXPECT_EQ(joiner.FilesWritten(), 4);
    EXPECT_EQ(QDir(dir.file(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name),
              QStringList({"0.txt", "1.txt", "2.txt", "3.txt"}));
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/0.txt"))), "\xEF\xBB\xBF<text 1>\r\n" + big + "\r\n");
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/2.txt"))), "\xEF\xBB\xBF<text 3>\r\n" + big + "\r\n");
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/3.txt"))).size(), 3 + 10 + 25002);

    // A second run appends to the files there.
    TFileJoiner again = MakeJoiner(dir, 10000);
    EXPECT_TRUE(again.AddToJoinerFile(inputs[0]));
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/0.txt"))),
              "\xEF\xBB\xBF<text 1>\r\n" + big + "\r\n<text 1>\r\n" + big + "\r\n");
}

TEST(FileJoiner, EveryInputEncodingKeepsItsCharacters)
{
    ScratchDir dir;
    const QString text = QStringLiteral("caf\u00E9 \u20AC \u0416 \U0001F600");
    QStringList inputs;
    inputs << dir.write(QStringLiteral("in/utf8.txt"), text.toUtf8());
    inputs << dir.write(QStringLiteral("in/utf8bom.txt"), "\xEF\xBB\xBF" + text.toUtf8());
    QByteArray le("\xFF\xFE");
    le.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    inputs << dir.write(QStringLiteral("in/le.txt"), le);
    QByteArray be("\xFE\xFF");
    for (QChar c : text) {
        be.append(char(c.unicode() >> 8));
        be.append(char(c.unicode() & 0xFF));
    }
    inputs << dir.write(QStringLiteral("in/be.txt"), be);
    inputs << dir.write(QStringLiteral("in/ansi.txt"), "na\xEFve \x80");
    TFileJoiner joiner = MakeJoiner(dir, 1000000);
    for (const QString &f : inputs)
        EXPECT_TRUE(joiner.AddToJoinerFile(f)) << f.toStdString();
    const QString out = dir.file(QStringLiteral("out/0.txt"));
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                          QStringLiteral("UTF-8"), out});
    if (!iconv.waitForFinished(30000) || iconv.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "iconv is not available";
    EXPECT_EQ(iconv.exitCode(), 0);
    const QString joined = QString::fromUtf8(iconv.readAllStandardOutput());
    EXPECT_EQ(joined.count(text), 4);
    EXPECT_TRUE(joined.contains(QStringLiteral("na\u00EFve \u20AC")));
}

TEST(FileJoiner, AnEightBitOutputRefusesWhatItCannotHold)
{
    ScratchDir dir;
    const QString out = dir.write(QStringLiteral("out/0.txt"), "old 8-bit text \xE9\r\n");
    const QString greek = dir.write(QStringLiteral("in/greek.txt"), QStringLiteral("\u03B1\u03B2").toUtf8());
    const QString latin = dir.write(QStringLiteral("in/latin.txt"), QStringLiteral("caf\u00E9").toUtf8());
    TFileJoiner joiner = MakeJoiner(dir, 1000000);
    EXPECT_FALSE(joiner.AddToJoinerFile(greek));
    EXPECT_EQ(ScratchDir::read(out), "old 8-bit text \xE9\r\n");
    ASSERT_EQ(joiner.Failures().size(), 1);
    EXPECT_TRUE(joiner.Failures()[0].startsWith(greek));
    EXPECT_TRUE(joiner.AddToJoinerFile(latin));
    // The refused file gave its number back: the separators count the files joined.
    EXPECT_EQ(ScratchDir::read(out), "old 8-bit text \xE9\r\n<text 1>\r\ncaf\xE9\r\n");
    EXPECT_EQ(joiner.FilesWritten(), 1);
    EXPECT_EQ(joiner.FilesHandled(), 1);
}

TEST(FileJoiner, OneFilePerFolderfulMirrorsTheTree)
{
    ScratchDir dir;
    const QString top = dir.write(QStringLiteral("in/top.txt"), "top");
    const QString inner = dir.write(QStringLiteral("in/a/b/inner.txt"), "inner");
    TFileJoiner joiner = MakeJoiner(dir, 10, true);
    joiner.joiner_settings.create_same_structure = true;
    EXPECT_TRUE(joiner.CreateDirStructure(dir.file(QStringLiteral("in"))));
    EXPECT_TRUE(joiner.AddToJoinerFile(top));
    EXPECT_TRUE(joiner.CreateDirStructure(dir.file(QStringLiteral("in/a/b"))));
    EXPECT_TRUE(joiner.AddToJoinerFile(inner));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("out/0.txt"))));
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/a/b.txt"))), "\xEF\xBB\xBF<text 2>\r\ninner\r\n");
}

TEST(FileJoiner, ATextWhoseNameIsNotUTF8IsJoined)
{
    ScratchDir dir;
    QDir().mkpath(dir.file(QStringLiteral("in")));
    const QByteArray raw = QFile::encodeName(dir.file(QStringLiteral("in"))) + "/old\xE9.txt";
    QFile writer;
    ASSERT_TRUE(OpenNamedFile(writer, DecodedFileName(raw), QIODevice::WriteOnly));
    writer.write("old text");
    writer.close();
    TFileJoiner joiner = MakeJoiner(dir, 10000);
    EXPECT_TRUE(joiner.AddToJoinerFile(DecodedFileName(raw)));
    EXPECT_EQ(joiner.FilesWritten(), 1);
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/0.txt"))), "\xEF\xBB\xBF<text 1>\r\nold text\r\n");
    ::unlink(raw.constData());
}

/*
 * Checks that TFileJoiner gathers many text files into UTF-8 outputs, each text under a numbered
 * separator line, and that it leaves files it did not make alone. MakeJoiner supplies a joiner
 * that reads below "in" and writes to "out" in a scratch folder. A test feeds inputs one by one to
 * AddToJoinerFile, calls CreateDirStructure before the files of a folder when outputs follow
 * folders, and ends with Finish. Only after Finish does it examine the last output, since an
 * output gets its name once the join moves on or ends.
 */
#include "programs/diskkit/file_joining.h"

#include "outside/myfilehandling.h"
#include "testsupport.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::ScratchDir;

namespace {

// Each call gives a joiner that numbers its texts from 1 again, but the out folder keeps what is
// in it, so two calls on one ScratchDir act as two successive runs.
TFileJoiner MakeJoiner(const ScratchDir &dir, int32_t maxSize, bool perFolder = false)
{
    TFileJoiner joiner(dir.file(QStringLiteral("out")));
    joiner.joiner_settings.base_input_dir = dir.file(QStringLiteral("in"));
    // The # is replaced by the running number of the text: the first separator reads <text 1>.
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
    // Two inputs of 6,000 characters would exceed 10,000, so each starts its own output. The
    // 25,000 of huge.txt exceed the limit alone, yet that text is joined whole, not cut.
    TFileJoiner joiner = MakeJoiner(dir, 10000);
    for (const QString &f : inputs)
        EXPECT_TRUE(joiner.AddToJoinerFile(f));
    // An input that cannot be opened returns false and leaves the count at 4.
    EXPECT_FALSE(joiner.AddToJoinerFile(dir.file(QStringLiteral("in/vanished.txt"))));
    joiner.Finish();
    EXPECT_EQ(joiner.FilesWritten(), 4);
    EXPECT_EQ(QDir(dir.file(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name),
              QStringList({"0.txt", "1.txt", "2.txt", "3.txt"}));
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/0.txt"))), "\xEF\xBB\xBF<text 1>\r\n" + big + "\r\n");
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/2.txt"))), "\xEF\xBB\xBF<text 3>\r\n" + big + "\r\n");
    // 3 bytes of UTF-8 mark, 10 for "<text 4>" with its line end, and 25,000 letters with a line
    // end of 2.
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/3.txt"))).size(), 3 + 10 + 25002);

    // A second run leaves the first one's files as they are and numbers its
    // own after them.
    TFileJoiner again = MakeJoiner(dir, 10000);
    EXPECT_TRUE(again.AddToJoinerFile(inputs[0]));
    again.Finish();
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/0.txt"))), "\xEF\xBB\xBF<text 1>\r\n" + big + "\r\n");
    // The output takes the next free name, 4.txt, while its separator starts at 1 again: file
    // numbers follow the folder, text numbers the run.
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/4.txt"))), "\xEF\xBB\xBF<text 1>\r\n" + big + "\r\n");
}

TEST(FileJoiner, EveryInputEncodingKeepsItsCharacters)
{
    ScratchDir dir;
    const QString text = QStringLiteral("caf\u00E9 \u20AC \u0416 \U0001F600");
    QStringList inputs;
    inputs << dir.write(QStringLiteral("in/utf8.txt"), text.toUtf8());
    inputs << dir.write(QStringLiteral("in/utf8bom.txt"), "\xEF\xBB\xBF" + text.toUtf8());
    QByteArray le("\xFF\xFE");
    // The size counts UTF-16 code units, and the character beyond the first plane takes two of
    // them, so doubling it gives the full byte length.
    le.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    inputs << dir.write(QStringLiteral("in/le.txt"), le);
    QByteArray be("\xFE\xFF");
    // Goes unit by unit with the high byte first, so both halves of the surrogate pair are written
    // in order.
    for (QChar c : text) {
        be.append(char(c.unicode() >> 8));
        be.append(char(c.unicode() & 0xFF));
    }
    inputs << dir.write(QStringLiteral("in/be.txt"), be);
    // Without a mark and invalid as UTF-8, this text has to be read as an 8-bit one, where 0x80 is
    // the euro sign.
    inputs << dir.write(QStringLiteral("in/ansi.txt"), "na\xEFve \x80");
    TFileJoiner joiner = MakeJoiner(dir, 1000000);
    for (const QString &f : inputs)
        EXPECT_TRUE(joiner.AddToJoinerFile(f)) << f.toStdString();
    joiner.Finish();
    const QString out = dir.file(QStringLiteral("out/0.txt"));
    // iconv exits with an error on a malformed sequence, whereas QString::fromUtf8 would quietly
    // put a replacement character there.
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                          QStringLiteral("UTF-8"), out});
    if (!iconv.waitForFinished(30000) || iconv.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "iconv is not available";
    EXPECT_EQ(iconv.exitCode(), 0);
    const QString joined = QString::fromUtf8(iconv.readAllStandardOutput());
    // Four inputs hold the same text in UTF-8 with and without a mark and in both UTF-16 byte
    // orders; the fifth is checked by its own words below.
    EXPECT_EQ(joined.count(text), 4);
    EXPECT_TRUE(joined.contains(QStringLiteral("na\u00EFve \u20AC")));
}

// The joiner writes only to files it made in this run: an output name held
// by anything else (the user's own file, an earlier join's output, a file
// that took the name during the run) is left as it is, and the output takes
// the next free name.
TEST(FileJoiner, OnlyItsOwnOutputIsAppendedTo)
{
    const QByteArray text(600, 't');
    const struct {
        const char *what;
        QStringList held;           // names in out/ before the run, below out/
        bool perFolder;
        QStringList madeDuring;     // taken after the first input was joined
        QStringList outputs;        // the files the run writes, in order
    } cases[] = {
        {"the user's 0.txt", {"0.txt"}, false, {}, {"1.txt", "2.txt"}},
        {"the user's 0.txt and 1.txt", {"0.txt", "1.txt"}, false, {}, {"2.txt", "3.txt"}},
        {"the user's 1.txt after our 0.txt", {"1.txt"}, false, {}, {"0.txt", "2.txt"}},
        {"an earlier join's output", {"0.txt"}, false, {}, {"1.txt", "2.txt"}},
        {"a number taken during the run", {}, false, {"1.txt"}, {"0.txt", "2.txt"}},
        {"a link by the name", {"0.txt"}, false, {}, {"1.txt", "2.txt"}},
        {"a folder's file", {"b.txt"}, true, {}, {"b (2).txt"}},
        {"a folder's file and its first number", {"b.txt", "b (2).txt"}, true, {}, {"b (3).txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const QStringList inputs = {dir.write(QStringLiteral("in/b/1.txt"), text),
                                    dir.write(QStringLiteral("in/b/2.txt"), text)};
        QDir().mkpath(dir.file(QStringLiteral("out")));
        QMap<QString, QByteArray> kept;
        for (const QString &name : c.held) {
            // The earlier join's file has the same mark and separator that this run would write,
            // so the content alone cannot show whose file it is.
            const QByteArray bytes = QString(c.what).startsWith(QStringLiteral("an earlier"))
                                         ? "\xEF\xBB\xBF<text 1>\r\nan earlier join's " + name.toUtf8() + "\r\n"
                                         : "the user's own " + name.toUtf8() + ", in no mark's encoding \xE9\n";
            if (QString(c.what).startsWith(QStringLiteral("a link"))) {
                // The link leads outside the out folder. Reading through it later compares the
                // target's bytes, so a write that followed the link would show up.
                const QString target = dir.write(QStringLiteral("elsewhere.txt"), bytes);
                ASSERT_TRUE(QFile::link(target, dir.file(QStringLiteral("out/") + name)));
            } else {
                dir.write(QStringLiteral("out/") + name, bytes);
            }
            kept[name] = bytes;
        }
        // 1,000 characters a file: each input starts a file of its own,
        // unless each folder makes one.
        TFileJoiner joiner = MakeJoiner(dir, 1000, c.perFolder);
        joiner.joiner_settings.create_same_structure = c.perFolder;
        if (c.perFolder) {
            // Names the output after the folder: in/b would give out/b.txt, and with that name
            // held the joiner goes on to "b (2).txt".
            ASSERT_TRUE(joiner.CreateDirStructure(dir.file(QStringLiteral("in/b"))));
        }
        ASSERT_TRUE(joiner.AddToJoinerFile(inputs[0]));
        // At this point the second output has not been started. Taking 1.txt now shows that free
        // names are looked for when an output begins, not once at the start of the run.
        for (const QString &name : c.madeDuring) {
            dir.write(QStringLiteral("out/") + name, "made meanwhile");
            kept[name] = "made meanwhile";
        }
        ASSERT_TRUE(joiner.AddToJoinerFile(inputs[1]));
        joiner.Finish();
        // Counts the texts joined, not the outputs: the cases with one file per folder also expect
        // 2, though both texts go into a single file.
        EXPECT_EQ(joiner.FilesWritten(), 2);
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/") + it.key())), it.value()) << it.key().toStdString();
        QStringList written;
        QByteArray joined;
        // Whatever is listed and was not put there by the test must come from the joiner.
        for (const QString &name : QDir(dir.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::System, QDir::Name))
            if (!kept.contains(name)) {
                written << name;
                joined += ScratchDir::read(dir.file(QStringLiteral("out/") + name));
            }
        EXPECT_EQ(written, c.outputs);
        const QByteArray one = "<text 1>\r\n" + text + "\r\n";
        const QByteArray two = "<text 2>\r\n" + text + "\r\n";
        // Text numbers run on across outputs, so the second file starts with <text 2> after a mark
        // of its own. With one file per folder there is a single mark, and the 1,000 limit does
        // not split the 1,200 characters.
        EXPECT_EQ(joined, c.perFolder ? "\xEF\xBB\xBF" + one + two : "\xEF\xBB\xBF" + one + "\xEF\xBB\xBF" + two);
    }
}

TEST(FileJoiner, OneFilePerFolderfulMirrorsTheTree)
{
    ScratchDir dir;
    const QString top = dir.write(QStringLiteral("in/top.txt"), "top");
    const QString inner = dir.write(QStringLiteral("in/a/b/inner.txt"), "inner");
    TFileJoiner joiner = MakeJoiner(dir, 10, true);
    joiner.joiner_settings.create_same_structure = true;
    // The base input folder has no name of its own below the base, so its output gets a number,
    // 0.txt, while in/a/b gives out/a/b.txt.
    EXPECT_TRUE(joiner.CreateDirStructure(dir.file(QStringLiteral("in"))));
    EXPECT_TRUE(joiner.AddToJoinerFile(top));
    EXPECT_TRUE(joiner.CreateDirStructure(dir.file(QStringLiteral("in/a/b"))));
    EXPECT_TRUE(joiner.AddToJoinerFile(inner));
    joiner.Finish();
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("out/0.txt"))));
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/a/b.txt"))), "\xEF\xBB\xBF<text 2>\r\ninner\r\n");
}

TEST(FileJoiner, ATextWhoseNameIsNotUTF8IsJoined)
{
    ScratchDir dir;
    QDir().mkpath(dir.file(QStringLiteral("in")));
    // A lone 0xE9 is not valid UTF-8, so the name is built from bytes. DecodedFileName turns it
    // into a QString that OpenNamedFile and the joiner can lead back to the same file.
    const QByteArray raw = QFile::encodeName(dir.file(QStringLiteral("in"))) + "/old\xE9.txt";
    QFile writer;
    ASSERT_TRUE(OpenNamedFile(writer, DecodedFileName(raw), QIODevice::WriteOnly));
    writer.write("old text");
    // Closing writes out the buffered text before the joiner reads the file.
    writer.close();
    TFileJoiner joiner = MakeJoiner(dir, 10000);
    EXPECT_TRUE(joiner.AddToJoinerFile(DecodedFileName(raw)));
    joiner.Finish();
    EXPECT_EQ(joiner.FilesWritten(), 1);
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("out/0.txt"))), "\xEF\xBB\xBF<text 1>\r\nold text\r\n");
    ::unlink(raw.constData());
}

// An output appears only whole, once the join moves on or ends; a file that
// took its name meanwhile is kept, and the texts that were to go there are
// reported, not counted as joined.
TEST(FileJoiner, AnOutputIsNamedWholeAndNeverOverAFileThatTookTheName)
{
    ScratchDir dir;
    const QString first = dir.write(QStringLiteral("in/1.txt"), "one");
    const QString second = dir.write(QStringLiteral("in/2.txt"), "two");
    const QString out = dir.file(QStringLiteral("out/0.txt"));
    {
        TFileJoiner joiner = MakeJoiner(dir, 10000);
        ASSERT_TRUE(joiner.AddToJoinerFile(first));
        EXPECT_FALSE(QFile::exists(out)) << "an output with one of its two texts was named";
        ASSERT_TRUE(joiner.AddToJoinerFile(second));
        joiner.Finish();
        EXPECT_EQ(ScratchDir::read(out), "\xEF\xBB\xBF<text 1>\r\none\r\n<text 2>\r\ntwo\r\n");
        EXPECT_TRUE(joiner.Failures().isEmpty());
    }
    // Frees the name, so that the next joiner aims at 0.txt again and not at 1.txt.
    QFile::remove(out);
    TFileJoiner joiner = MakeJoiner(dir, 10000);
    ASSERT_TRUE(joiner.AddToJoinerFile(first));
    ASSERT_TRUE(joiner.AddToJoinerFile(second));
    // Both texts are already accepted for 0.txt, which is not yet visible under that name, so the
    // clash only comes to light in Finish.
    dir.write(QStringLiteral("out/0.txt"), "someone else's");
    joiner.Finish();
    EXPECT_EQ(ScratchDir::read(out), QByteArray("someone else's"));
    EXPECT_EQ(joiner.FilesWritten(), 0);
    // One entry for each text that was lost, not one for the output.
    ASSERT_EQ(joiner.Failures().size(), 2);
    EXPECT_TRUE(joiner.Failures().first().contains(QStringLiteral("0.txt"))) << joiner.Failures().first().toStdString();
    // Hidden files are listed too, so an unfinished output left under a dotted name would be
    // noticed.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{"0.txt"});
}

// A set of chunks as the chunker page makes, restores and removes it: the
// boxes of a failed restore, deleting exactly the set's own files, and a
// failed cutting that takes away only what it made.
#include "diskkit_form_fixture.h"

#include "outside/file_chunker.h"
#include "outside/generalruntime_const.h"
#include "outside/sysutils_format.h"

#include <QDir>
#include <QFile>
#include <QSpinBox>

#include <functional>
#include <map>
#include <string>

using testsupport::ScratchDir;

namespace {

// 550,001 bytes: six chunks of 100,000 bytes with the page's smallest size.
QByteArray SixChunksOfBytes()
{
    QByteArray bytes(550001, Qt::Uninitialized);
    uint32_t x = 99;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// Every file of a folder with its bytes.
using TFilesIn = std::map<std::string, QByteArray>;
TFilesIn FilesIn(const QString &folder)
{
    TFilesIn files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files[name.toStdString()] = ScratchDir::read(folder + u'/' + name);
    return files;
}

class DiskkitChunkSets : public Diskkit {
public:
    // Cuts big.bin into six chunks in chunks/ through the page.
    void MakeSixChunks()
    {
        QDir().mkpath(work.file(QStringLiteral("chunks")));
        QDir().mkpath(work.file(QStringLiteral("back")));
        const QString big = work.write(QStringLiteral("big.bin"), SixChunksOfBytes());
        Control<QSpinBox>("ElSpinEditChunkSize")->setValue(100);
        Control<TFileNameEdit>("ElFileNameEditChunkFile")->SetText(big);
        Control<TFolderNameEdit>("ElFolderNameEditChunkFolder")->SetText(chunks());
        Click("ButtonCopyBigFile");
        ASSERT_TRUE(recorder.notices.isEmpty()) << LastError().toStdString();
        ASSERT_EQ(FilesIn(chunks()).size(), 7u) << "six chunks and their list";
    }
    QString chunks() const { return work.file(QStringLiteral("chunks")); }
    QString chunk(const char *name) const { return work.file(QStringLiteral("chunks/") + QLatin1String(name)); }
    void Restore(const QString &first, bool deleteChunks)
    {
        Control<TFileNameEdit>("ElFileNameEditFirstChunk")->SetText(first);
        Control<TFolderNameEdit>("ElFolderNameEditRestoreTo")->SetText(work.file(QStringLiteral("back")));
        Control<QCheckBox>("CheckBoxDeleteChunks")->setChecked(deleteChunks);
        Click("ButtonRestoreBigFile");
    }
};

void Rewrite(const QString &file, const std::function<void(QByteArray &)> &change)
{
    QByteArray bytes = ScratchDir::read(file);
    change(bytes);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
}

}  // namespace

// A failed restore shows one box: "Problem restoring" with the file's name
// on its first line and what went wrong on the second, the chunk list named
// as damaged where it is; nothing is restored and the chunks stay.
TEST_F(DiskkitChunkSets, ARestoreThatFailsSaysWhyOnALineOfItsOwn)
{
    const struct {
        const char *what;
        std::function<void(DiskkitChunkSets &)> damage;
        const char *first;  // the chunk named in the page
        QString why;        // the box's second line, names below chunks/
    } cases[] = {
        {"a chunk missing", [](DiskkitChunkSets &t) { QFile::remove(t.chunk("big.bin.006")); }, "big.bin.001",
         QStringLiteral("%1/big.bin.006 not found")},
        {"the list's count and size altered alike",
         [](DiskkitChunkSets &t) {
             Rewrite(t.chunk("big.bin.chunks"), [](QByteArray &text) {
                 text.replace("size=550001", "size=214748364700000").replace("chunks=6", "chunks=2147483647");
             });
         },
         "big.bin.001", QStringLiteral("the chunk list %1/big.bin.chunks is damaged")},
        {"the list's size altered alone",
         [](DiskkitChunkSets &t) {
             Rewrite(t.chunk("big.bin.chunks"), [](QByteArray &text) { text.replace("size=550001", "size=950001"); });
         },
         "big.bin.001", QStringLiteral("the chunk list %1/big.bin.chunks is damaged")},
        {"the list garbled",
         [](DiskkitChunkSets &t) { Rewrite(t.chunk("big.bin.chunks"), [](QByteArray &text) { text = "\x01\x02 noise"; }); },
         "big.bin.001", QStringLiteral("the chunk list %1/big.bin.chunks is damaged")},
        {"the list missing", [](DiskkitChunkSets &t) { QFile::remove(t.chunk("big.bin.chunks")); }, "big.bin.001",
         QStringLiteral("the chunk list %1/big.bin.chunks not found")},
        {"the second chunk named", [](DiskkitChunkSets &) {}, "big.bin.002",
         QStringLiteral("%1/big.bin.002 is not the first chunk %1/big.bin.001")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : QDir(chunks()).entryList(QDir::Files))
            QFile::remove(chunks() + u'/' + name);
        QFile::remove(work.file(QStringLiteral("big.bin")));
        recorder.notices.clear();
        MakeSixChunks();
        c.damage(*this);
        const TFilesIn before = FilesIn(chunks());
        Restore(chunk(c.first), true);
        ASSERT_EQ(recorder.notices.size(), 1);
        EXPECT_EQ(recorder.notices.last().kind, TNoticeKind::Error);
        EXPECT_EQ(LastError().split(u'\r'),
                  QStringList({Format(_MVProblemRestoring, {work.file(QStringLiteral("back/big.bin"))}),
                               c.why.arg(chunks())}));
        EXPECT_TRUE(FilesIn(work.file(QStringLiteral("back"))).empty()) << "nothing restored";
        EXPECT_EQ(FilesIn(chunks()), before) << "the chunks kept";
    }
}

// Deleting the chunks after a restore removes the set's six chunks and its
// list, and no other file beside them, however like a chunk its name is.
TEST_F(DiskkitChunkSets, DeletingTheChunksTakesTheSetAndNothingBesideIt)
{
    MakeSixChunks();
    const TFilesIn users = {
        {"big.bin.007", "the user's own seventh"},
        {"big.bin.000", "the user's own nought"},
        {"big.bin.0001", "four digits"},
        {"big.bin.001.gz", "not a plain chunk"},
        {"big.bin.chunks.old", "an older list"},
        {"big.bin", "a file of the set's own name"},
    };
    for (const auto &[name, bytes] : users)
        work.write(QStringLiteral("chunks/") + QString::fromStdString(name), bytes);
    Restore(chunk("big.bin.001"), true);
    EXPECT_TRUE(recorder.notices.isEmpty()) << LastError().toStdString();
    EXPECT_EQ(Status(), Format(_MVChunksRestoredAs, {work.file(QStringLiteral("back/big.bin"))}));
    EXPECT_EQ(ScratchDir::read(work.file(QStringLiteral("back/big.bin"))), SixChunksOfBytes());
    EXPECT_EQ(FilesIn(chunks()), users);
}

// Cutting that fails part-way (a chunk's or the list's name taken by
// another program meanwhile) takes away the chunks this run made, and
// only those: the file that took the name stays, and so does every file
// that was there before.
TEST(ChunkSetCutting, AFailedCuttingRemovesOnlyWhatItMade)
{
    const struct {
        const char *what;
        int32_t takenAtChunk;  // the chunk being written when the name is taken
        const char *taken;
    } cases[] = {
        {"a later chunk's name", 1, "big.bin.003"},
        {"the next chunk's name", 2, "big.bin.003"},
        {"the list's name", 6, "big.bin.chunks"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const QString big = dir.write(QStringLiteral("big.bin"), SixChunksOfBytes());
        const QString folder = dir.file(QStringLiteral("chunks"));
        dir.write(QStringLiteral("chunks/notes.txt"), "the user's notes");
        dir.write(QStringLiteral("chunks/big.bin.007"), "the user's seventh");
        const TFilesIn before = FilesIn(folder);
        TFileChunker chunker;
        bool planted = false;
        chunker.OnProgress = [&](int64_t, int64_t, int32_t chunk, int32_t) {
            if (chunk == c.takenAtChunk && !planted) {
                planted = true;
                dir.write(QStringLiteral("chunks/") + QLatin1String(c.taken), "taken meanwhile");
            }
        };
        EXPECT_EQ(chunker.MakeChunkFiles(big, 100000, folder, false), 0);
        ASSERT_TRUE(planted);
        EXPECT_TRUE(chunker.ErrorText.contains(dir.file(QStringLiteral("chunks/") + QLatin1String(c.taken))))
            << chunker.ErrorText.toStdString();
        TFilesIn expected = before;
        expected[c.taken] = "taken meanwhile";
        EXPECT_EQ(FilesIn(folder), expected) << "only the chunks made are gone, no working file left";
        EXPECT_EQ(ScratchDir::read(big), SixChunksOfBytes());
    }
}

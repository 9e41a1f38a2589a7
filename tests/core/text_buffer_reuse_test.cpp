#include "core/text_buffer_reuse.h"

#include "buffer_processor_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// The text of a file as a chunk of it reads: UTF-8 decoded, a closing space.
QString reusedChunkText(const QByteArray &bytes) { return QString::fromUtf8(bytes) + u' '; }

// One text read whole by a processor of its own.
QString readAloneInReuse(const QString &path)
{
    bpfixture::TDoc doc;
    bpfixture::TRecordingProcessor p(&doc, true, false, false, 0, bpfixture::chosen(path), nullptr);
    if (!p.SetupTheBuffer() || !p.ReadAndProcess(1))
        return QStringLiteral("<not read>");
    return bpfixture::allText(p);
}

}  // namespace

// Texts read one after another into the same buffers, a long one first,
// keep nothing of the text before: each reads as it does alone.
TEST(TextBufferReuse, EachTextOfARunReadsAsItDoesAlone)
{
    testsupport::ScratchDir dir;
    QByteArray longText;
    while (longText.size() < 300000)
        longText += "caf\xC3\xA9 cr\xC3\xA8me na\xC3\xAFve words\n";
    const QByteArray texts[] = {longText, "short one\n", "\xC3\xA9t\xC3\xA9 two\n", "", "ascii only\n"};
    QStringList paths;
    for (int i = 0; i < 5; ++i)
        paths << dir.write(QStringLiteral("t%1.txt").arg(i), texts[i]);
    TTextBufferReuse reuse;
    for (int i = 0; i < 5; ++i) {
        if (texts[i].isEmpty())
            continue;
        EXPECT_EQ(readAloneInReuse(paths[i]), reusedChunkText(texts[i])) << i;
    }
}

// A second reader at work while the first holds the buffers reads into
// buffers of its own, and the first keeps its text.
TEST(TextBufferReuse, AReaderWithinAReaderKeepsItsOwnText)
{
    testsupport::ScratchDir dir;
    const QString first = dir.write("first.txt", QByteArray("the first text\n"));
    const QString second = dir.write("second.txt", QByteArray("another\n"));
    TTextBufferReuse reuse;
    EXPECT_EQ(readAloneInReuse(first), reusedChunkText("the first text\n"));
    bpfixture::TDoc doc;
    bpfixture::TRecordingProcessor outer(&doc, true, false, false, 0, bpfixture::chosen(first), nullptr);
    ASSERT_TRUE(outer.SetupTheBuffer());
    ASSERT_TRUE(outer.ReadAndProcess(1));
    EXPECT_EQ(readAloneInReuse(second), reusedChunkText("another\n"));
    EXPECT_EQ(outer.TextAsString(), reusedChunkText("the first text\n"));
}

// A buffer short of room for a large need takes the largest chunk's room at
// once and stays in place while it grows to it; a small need, or one its room
// already holds, leaves it as it is.
TEST(TextBufferReuse, ALargeNeedTakesTheChunksRoomAtOnce)
{
    constexpr qsizetype chunkRoom = qsizetype(1) << 21;
    const struct {
        const char *name;
        qsizetype held;    // room before
        qsizetype needed;  // elements wanted
        bool takesChunkRoom;
    } cases[] = {
        {"a window's need", 0, 10000, false},
        {"a large need", 0, 300000, true},
        {"a large need the room holds", 400000, 300000, false},
        {"a need beyond the chunk's room", 0, chunkRoom + 5, false},
    };
    for (const auto &c : cases) {
        QByteArray bytes;
        bytes.reserve(c.held);
        std::vector<uint16_t> kinds;
        kinds.reserve(size_t(c.held));
        const qsizetype bytesBefore = bytes.capacity();
        const size_t kindsBefore = kinds.capacity();
        MakeRoomForChunk(bytes, c.needed, chunkRoom);
        MakeRoomForChunk(kinds, size_t(c.needed), size_t(chunkRoom));
        EXPECT_GE(bytes.capacity(), std::min(bytesBefore, c.needed)) << c.name;
        EXPECT_GE(kinds.capacity(), std::min(kindsBefore, size_t(c.needed))) << c.name;
        if (c.takesChunkRoom) {
            EXPECT_GE(bytes.capacity(), chunkRoom) << c.name;
            EXPECT_GE(kinds.capacity(), size_t(chunkRoom)) << c.name;
            const char *bytesAt = bytes.constData();
            const uint16_t *kindsAt = kinds.data();
            bytes.resize(chunkRoom);
            kinds.resize(size_t(chunkRoom));
            EXPECT_EQ(bytes.constData(), bytesAt) << c.name;
            EXPECT_EQ(kinds.data(), kindsAt) << c.name;
        } else if (c.needed > c.held && c.needed <= chunkRoom) {
            EXPECT_EQ(bytes.capacity(), bytesBefore) << c.name;
            EXPECT_EQ(kinds.capacity(), kindsBefore) << c.name;
        } else if (c.needed > chunkRoom) {
            EXPECT_GE(bytes.capacity(), c.needed) << c.name;
            EXPECT_GE(kinds.capacity(), size_t(c.needed)) << c.name;
        }
    }
}

// Texts of rising size, the later ones large enough to take a chunk's room
// and the last longer than one chunk, read in one run as each does alone.
TEST(TextBufferReuse, TextsOfRisingSizeReadAsTheyDoAlone)
{
    testsupport::ScratchDir dir;
    const QByteArray line = "caf\xC3\xA9 na\xC3\xAFve plain words 42\n";
    QStringList paths;
    QStringList alone;
    for (const qsizetype size : {qsizetype(20000), qsizetype(150000), qsizetype(700000), qsizetype(2300000)}) {
        QByteArray text;
        while (text.size() < size)
            text += line;
        paths << dir.write(QStringLiteral("rising%1.txt").arg(size), text);
        alone << readAloneInReuse(paths.back());
        ASSERT_NE(alone.back(), QStringLiteral("<not read>"));
    }
    TTextBufferReuse reuse;
    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ(readAloneInReuse(paths[i]), alone[i]) << i;
}

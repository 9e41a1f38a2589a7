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

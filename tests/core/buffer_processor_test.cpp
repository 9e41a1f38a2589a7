/*
 * Runs the chunked text reader over small scratch files and checks what its hooks are given. A
 * document object supplies the settings, a details record names the file, and subclasses of the
 * processor copy the text or the character kinds while a chunk is loaded. SetupTheBuffer has to
 * succeed before ReadAndProcess is called, and settings under test are changed before the read.
 * The reader hands each chunk to ProcessAChunkOfFile after tags and apostrophes have been dealt
 * with, and the return value decides whether later chunks are offered.
 */
#include "core/buffer_processor.h"

#include "outside/tokvault.h"
#include "testsupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::ScratchDir;

namespace {

// The settings are held by value and handed out by reference, so a test can edit ts and the
// processor sees the change through TextSettings.
class TDoc : public TBufferDocument {
public:
    TDoc() { GetTextSettings(ts); }
    textsett_rec32 &TextSettings() override { return ts; }
    int32_t CurrentTool() const override { return tool; }
    textsett_rec32 ts;
    int32_t tool = 0;
};

TChosenFileDetailsFullRec chosen(const QString &fullName)
{
    TChosenFileDetailsFullRec d;
    QFileInfo fi(fullName);
    d.folder = fi.absolutePath();
    d.base.file_name = fi.fileName();
    return d;
}

class TCountingProcessor : public TBufferProcessor {
public:
    using TBufferProcessor::TBufferProcessor;
    bool ProcessAChunkOfFile(int32_t, int32_t chunknum, int32_t) override
    {
        chunks.push_back(chunknum);
        texts.push_back(TextAsString());
        // The chunk is recorded before the result is chosen, so a chunk that fails still counts in
        // chunks. With failAt unset no chunk fails.
        return !failAt.has_value() || chunknum != *failAt;
    }
    void HandleTextStatsAtEndOfBuffer(int32_t thisChunk, int32_t total) override
    {
        stats.push_back(thisChunk);
        lastTotal = total;
    }
    std::vector<int32_t> chunks, stats;
    std::vector<QString> texts;
    std::optional<int32_t> failAt;
    int32_t lastTotal = 0;
};

}  // namespace

TEST(BufferProcessorRead, ChunksEndAfterLineBreaksAndStatsRunForEveryChunk)
{
    ScratchDir dir;
    QByteArray text;
    const QByteArray line = "alpha beta gamma delta\r\n";
    while (text.size() < (int(TextChunkSize) * 2 + 1000))
        text += line;
    const QString path = dir.write("big.txt", text);
    TDoc doc;
    TCountingProcessor p(&doc, true, false, false, 0, chosen(path), nullptr);
    ASSERT_TRUE(p.SetupTheBuffer());
    ASSERT_TRUE(p.ReadAndProcess(1));
    // The shift divides by 2 MiB, and the remainder needs one chunk more: a text of 4,195,320
    // bytes would give 2 + 1 = 3.
    const size_t expected = size_t(text.size() >> 21) + 1;
    ASSERT_EQ(p.chunks.size(), expected);
    EXPECT_EQ(p.stats.size(), expected);
    QString all;
    for (size_t i = 0; i < p.texts.size(); ++i) {
        if (i + 1 < p.texts.size())
            EXPECT_TRUE(p.texts[i].trimmed().endsWith(u"delta")) << i;
        all += p.texts[i];
    }
    // Equal counts over the joined chunks show that no line is lost or doubled where one chunk
    // ends and the next begins.
    EXPECT_EQ(all.count(u"alpha"), text.count("alpha"));
}

TEST(BufferProcessorRead, FailureSkipsLaterChunksButStatsStillRun)
{
    ScratchDir dir;
    QByteArray text;
    while (text.size() < int(TextChunkSize) * 2 + 10)
        text += "one two three\n";
    const QString path = dir.write("t.txt", text);
    TDoc doc;
    TCountingProcessor p(&doc, true, false, false, 0, chosen(path), nullptr);
    // Chunk numbers start at 0, so this fails the first chunk.
    p.failAt = 0;
    ASSERT_TRUE(p.SetupTheBuffer());
    EXPECT_FALSE(p.ReadAndProcess(1));
    EXPECT_EQ(p.chunks.size(), 1u);
    EXPECT_EQ(p.stats.size(), size_t(text.size() >> 21) + 1);
}

TEST(BufferProcessorRead, EmptyFileFailsSetup)
{
    ScratchDir dir;
    const QString path = dir.write("empty.txt", QByteArray());
    TDoc doc;
    TCountingProcessor p(&doc, true, false, false, 0, chosen(path), nullptr);
    EXPECT_FALSE(p.SetupTheBuffer());
}

TEST(BufferProcessorPreProcessing, DefaultTagsBlankedForWordListsMarkedForConcordances)
{
    struct Case {
        const char *text;
        bool concordance;
        QString expected;
    };
    // The mark is as long as the tag it replaces, three characters for <p>, so the positions of
    // the text behind it do not move.
    const QString mk = QString(QChar(25)) + QStringLiteral("p") + QChar(24);
    // A bracket that is never closed stays as text. In the last case the second bracket starts the
    // tag anew, so only <b> becomes three blanks and <a is kept.
    const Case cases[] = {
        {"x <p> y", false, QStringLiteral("x     y")},
        {"x <p> y", true, QStringLiteral("x ") + mk + QStringLiteral(" y")},
        {"x < yyyyyyyyyyyy", false, QStringLiteral("x < yyyyyyyyyyyy")},
        {"<a<b>", false, QStringLiteral("<a   ")},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        const QString path = dir.write("t.txt", QByteArray(c.text));
        TDoc doc;
        TCountingProcessor p(&doc, true, false, false, 0, chosen(path), nullptr);
        ASSERT_TRUE(p.SetupTheBuffer());
        p.ftag_clearing_max = 10;
        if (c.concordance)
            p.Removing_IgnoreTags = false;
        ASSERT_TRUE(p.ReadAndProcess(1));
        ASSERT_EQ(p.texts.size(), 1u);
        EXPECT_EQ(p.texts[0].trimmed(), c.expected.trimmed()) << c.text;
    }
}

TEST(BufferProcessorPreProcessing, ApostropheBlankedUnlessAllowed)
{
    for (bool allowed : {false, true}) {
        ScratchDir dir;
        const QString path = dir.write("t.txt", QByteArray("don't"));
        TDoc doc;
        // Emptied first, so that the result does not hang on what the default settings allow.
        doc.ts.lang_details.allowed_in_words = {};
        if (allowed)
            doc.ts.lang_details.allowed_in_words[0] = u'\'';
        TCountingProcessor p(&doc, true, false, false, 0, chosen(path), nullptr);
        ASSERT_TRUE(p.SetupTheBuffer());
        ASSERT_TRUE(p.ReadAndProcess(1));
        EXPECT_EQ(p.texts[0].trimmed(), allowed ? QStringLiteral("don't") : QStringLiteral("don t"));
    }
}

namespace {
class TCutProcessor : public TBufferProcessor {
public:
    using TBufferProcessor::TBufferProcessor;
    bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override
    {
        CutLowerCaseWords();
        // Copied while the chunk is loaded, because the test looks at the kinds after
        // ReadAndProcess has returned.
        kinds.assign(Kinds().begin(), Kinds().end());
        return true;
    }
    std::vector<uint16_t> kinds;
};
}  // namespace

TEST(BufferProcessorPreProcessing, CutLowerCaseWordsLeavesCapitalisedWords)
{
    ScratchDir dir;
    const QString path = dir.write("t.txt", QByteArray("the Cat sat"));
    TDoc doc;
    TCutProcessor p(&doc, true, false, false, 0, chosen(path), nullptr);
    ASSERT_TRUE(p.SetupTheBuffer());
    ASSERT_TRUE(p.ReadAndProcess(1));
    ASSERT_GE(p.kinds.size(), 11u);
    // Indexes 0 to 2 are "the", 4 to 6 "Cat" and 8 to 10 "sat". The blanks at 3 and 7 are left out
    // of the check.
    for (int i : {0, 1, 2, 8, 9, 10})
        EXPECT_EQ(p.kinds[size_t(i)], KIND_CUT_LOWER_CASE) << i;
    for (int i : {4, 5, 6})
        EXPECT_NE(p.kinds[size_t(i)], KIND_CUT_LOWER_CASE) << i;
}

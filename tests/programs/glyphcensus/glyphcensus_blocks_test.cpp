// A text is read and counted block by block: whatever the block size, the
// counts are those of the whole text, a character whose bytes (a UTF-8
// sequence, a UTF-16 unit, a surrogate pair, a double-byte character) two
// blocks share included; and memory stays at a block, not the text.
#include "programs/glyphcensus/glyphcensus_analysis.h"

#include "address_space.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray Utf16Bytes(const QString &text, bool little, bool mark)
{
    QByteArray bytes = mark ? (little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) : QByteArray();
    return bytes + testsupport::Utf16(text, little);
}

// Everything a run leaves: the encoding counts, every character row with its
// letter positions, every n-gram row and the text kept to be shown.
QString Outcome(TGlyphAnalysis &a)
{
    QString out = QStringLiteral("utf8 %1 utf16 %2 reversed %3\n").arg(a.UTF8_Texts).arg(a.unicode_texts).arg(a.unicode_reversed_texts);
    TCharDataList chars;
    a.BuildCharacterRows(chars);
    for (int i = 0; i < chars.Count(); ++i) {
        const TCharDataRec &d = chars[i]->data;
        out += QStringLiteral("%1:%2").arg(d.code_number).arg(d.freq);
        for (int p = 1; p <= kLetterPositions; ++p)
            out += QLatin1Char(',') + QString::number(d.word_positions[size_t(p)]);
        out += QLatin1Char('\n');
    }
    TCharGramList grams;
    a.BuildCharGramRows(grams);
    for (int i = 0; i < grams.Count(); ++i)
        out += grams[i]->data.chargram + QLatin1Char('/') + QString::number(int(grams[i]->data.word_position)) +
               QLatin1Char(':') + QString::number(grams[i]->data.freq) + QLatin1Char('\n');
    return out + QStringLiteral("shown: ") + a.last_text;
}

struct Settings {
    const char *what;
    TMyAnalysis analysis;
    int length;
    bool spaces;
    bool merge;
    const char *header;
};

QString OutcomeInBlocks(QByteArray bytes, uint32_t lcid, const Settings &s, qint64 block, bool &text)
{
    TGlyphAnalysis a;
    a.li.LCID = lcid;
    a.li.allowed_in_words[0] = u'\'';
    a.analysis = s.analysis;
    a.chargram_length = s.length;
    a.allow_spaces_in_chargrams = s.spaces;
    a.merge_case = s.merge;
    a.header_to_cut = QString::fromUtf8(s.header);
    a.StartRun();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    text = a.AnalyseDevice(buffer, block);
    if (text)
        ++a.files_processed;
    return Outcome(a);
}

TEST(GlyphcensusBlocks, EveryBlockSizeCountsAsTheWholeText)
{
    // Letters of two planes, a surrogate pair, an apostrophe inside a word,
    // a German sharp s that upper-cases to two letters, and a header.
    const QString words = QString::fromUtf8("Da\xC3\x9F Haus don't \xF0\x90\x8C\xB0\xF0\x90\x8C\xB1x \xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9 "
                                            "HEAD ab\xF0\x9F\x98\x80 \xC3\xA9t\xC3\xA9 Mississippi");
    struct Text {
        const char *what;
        QByteArray bytes;
        uint32_t lcid;
    };
    const QList<Text> texts{
        {"utf-8 with its mark", "\xEF\xBB\xBF" + words.toUtf8(), 0x0409},
        {"utf-8 without a mark", words.toUtf8(), 0x0409},
        {"utf-8 with broken sequences", QByteArray("ab\xE2\x82 cd\xF0\x9F\x98 e\xC3\xA9\xA9 f\xED\xA0\x80g \xC3"), 0x0409},
        {"utf-16 little-endian with its mark", Utf16Bytes(words, true, true), 0x0409},
        {"utf-16 big-endian with its mark", Utf16Bytes(words, false, true), 0x0409},
        {"utf-16 with a lone surrogate and an odd last byte",
         Utf16Bytes(QStringLiteral("abcde") + QChar(0xD800) + QStringLiteral("fghij"), true, true) + "x", 0x0409},
        {"windows-1252", QByteArray("caf\xE9 na\xEFve d\xE9j\xE0 HEAD vu \x80 Stra\xDF" "e"), 0x0409},
        // Shift-JIS: double-byte characters whose second byte may be ASCII.
        {"shift-jis", QByteArray("\x93\xFA\x96\x7B\x8C\xEA abc \x83\x5C\x83\x74\x83\x67 HEAD \x95\x5C\x8E\xA6 x"), 0x0411},
    };
    const Settings settings[] = {
        {"characters", characters, 3, false, false, ""},
        {"characters, case merged, header cut", characters, 3, false, true, "HEAD"},
        {"trigrams", chargrams, 3, false, false, ""},
        {"bigrams with spaces, case merged, header cut", chargrams, 2, true, true, "HEAD"},
        {"long grams", chargrams, 5, true, false, ""},
    };
    for (const Text &t : texts) {
        for (const Settings &s : settings) {
            SCOPED_TRACE(std::string(t.what) + ", " + s.what);
            bool wholeIsText = false;
            const QString whole = OutcomeInBlocks(t.bytes, t.lcid, s, t.bytes.size() + 1, wholeIsText);
            ASSERT_TRUE(wholeIsText);
            ASSERT_GT(whole.count(QLatin1Char('\n')), 3) << whole.toStdString();
            for (qint64 block = 1; block <= t.bytes.size(); ++block) {
                bool isText = false;
                const QString inBlocks = OutcomeInBlocks(t.bytes, t.lcid, s, block, isText);
                EXPECT_TRUE(isText) << block;
                ASSERT_EQ(inBlocks.toStdString(), whole.toStdString()) << "blocks of " << block;
            }
        }
    }
}

TEST(GlyphcensusBlocks, TheWholeTextCountsAsItsCharactersAre)
{
    // The counting in blocks against a count by hand of a short text.
    TGlyphAnalysis a;
    a.li.LCID = 0x0409;
    a.StartRun();
    QByteArray bytes = Utf16Bytes(QString::fromUtf8("ab\xF0\x9F\x98\x80" "a"), false, true);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(a.AnalyseDevice(buffer, 3));
    EXPECT_EQ(a.Count('a'), 2);
    EXPECT_EQ(a.Count('b'), 1);
    EXPECT_EQ(a.Count(0x1F600), 1);
    EXPECT_EQ(a.Count(0xFEFF), 0);
    EXPECT_EQ(a.PositionCount(1, 'a'), 2);
    EXPECT_EQ(a.PositionCount(2, 'b'), 1);
    EXPECT_EQ(a.unicode_reversed_texts, 1);
}

TEST(GlyphcensusBlocks, ABinaryFileIsFoundWhereverItsNulStands)
{
    for (const qsizetype at : {qsizetype(0), qsizetype(5), qsizetype(40)}) {
        QByteArray bytes(41, 'a');
        bytes[at] = '\0';
        for (const qint64 block : {qint64(1), qint64(7), qint64(64)}) {
            TGlyphAnalysis a;
            a.li.LCID = 0x0409;
            a.StartRun();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            EXPECT_FALSE(a.AnalyseDevice(buffer, block)) << at << " " << block;
            EXPECT_EQ(a.Count('a'), 0);
        }
    }
}

// A text of tens of megabytes is counted in the room of a few blocks: held
// to 40 MB more address space than it has, the analysis of a 64 MB text
// and of a 1 GiB file of zeros (which is no text) still ends.
TEST(GlyphcensusBlocks, ABigTextIsCountedWithoutBeingHeldWhole)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    testsupport::ScratchDir scratch;
    const QString text = scratch.file(QStringLiteral("big.txt"));
    const QByteArray line = QByteArray("caf\xC3\xA9 words of a line\n");
    const qint64 lines = (qint64(64) << 20) / line.size();
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray chunk;
        for (int i = 0; i < 4096; ++i)
            chunk += line;
        for (qint64 written = 0; written < lines; written += 4096)
            ASSERT_EQ(file.write(chunk), chunk.size());
    }
    const qint64 written = (lines + 4095) / 4096 * 4096;
    const QString zeros = scratch.file(QStringLiteral("zeros.txt"));
    {
        QFile file(zeros);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30));  // sparse: nothing is written
    }
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(40LL << 20, [&] {
        TGlyphAnalysis a;
        a.li.LCID = 0x0409;
        a.StartRun();
        QFile file(text);
        if (!file.open(QIODevice::ReadOnly) || !a.AnalyseDevice(file))
            return false;
        return a.Count(0xE9) == written && a.Count('w') == written && a.PositionCount(4, 0xE9) == written &&
               a.last_text.size() == kShownTextUnits;
    }));
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(40LL << 20, [&] {
        TGlyphAnalysis a;
        a.li.LCID = 0x0409;
        a.StartRun();
        QFile file(zeros);
        return file.open(QIODevice::ReadOnly) && !a.AnalyseDevice(file) && a.Count(0) == 0;
    }));
}

}  // namespace

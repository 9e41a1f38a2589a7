// The conversion of a large text in pieces against the conversion of the
// whole text: the same bytes saved, or the same reason for saving none,
// whatever the pieces' size.
#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/file_conversion_steps.h"

#include "outside/mykpsmall.h"
#include "outside/possibly_dodgy_text_stringlist.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::ScratchDir;

namespace {

struct TStreamedOutcome {
    bool converted = false;
    QString reason;
    QByteArray saved;
    bool operator==(const TStreamedOutcome &) const = default;
};

TStreamedOutcome ConvertedWith(const QByteArray &source, TSetOfTFileConvertType actions, uint16_t codePage,
                               qint64 streamingFrom, qsizetype pieceBytes, bool readWhole = true)
{
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("source/t.txt"), source);
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    engine->SetWinCodepageConvert(codePage);
    engine->CharsToReplace = QString::fromUtf16(u"\u00e9x");
    engine->ReplacementChar = u'_';
    engine->StreamingFromBytes = streamingFrom;
    engine->StreamingPieceBytes = pieceBytes;
    if (!readWhole)
        engine->StreamingWholeReadBytes = 0;
    TStreamedOutcome outcome;
    outcome.converted = engine->ConvertedAFile(path, dir.file(QStringLiteral("source")), dir.file(QStringLiteral("target")),
                                               250, 0, actions, true, true);
    outcome.reason = engine->failure_reason;
    if (outcome.converted)
        outcome.saved = ScratchDir::read(engine->saved_filename);
    return outcome;
}

QByteArray Utf16Bytes(const QString &text, bool bigEndian)
{
    return testsupport::Utf16(text, !bigEndian);
}

}  // namespace

TEST(FormatmillInPieces, SavesWhatTheWholeTextConversionSaves)
{
    const QString words = QString::fromUtf16(u"\u201cCaf\u00e9\u201d \u2014 na\u00efve\r\nline two\rthree\n\nfour \u2026");
    const struct {
        const char *what;
        QByteArray bytes;
    } sources[] = {
        {"windows-1252 with every kind of line end", QByteArray("  \t\x93" "caf\xE9\x94 \x96 x\r\n\rtwo\nthree\r\r\n\n  ")},
        {"windows-1251", QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n\x81\x8D\x8F\x90\n\xE4\xE0 ")},
        {"GB2312 lines", QByteArray("\xD6\xD0\xCE\xC4\n\xC4\xE3\xBA\xC3\r\n\xB1\xB1\xBE\xA9")},
        {"UTF-8 without mark", words.toUtf8()},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + words.toUtf8() + "\r\n\r\n"},
        {"UTF-16 little-endian", "\xFF\xFE" + Utf16Bytes(words, false)},
        {"UTF-16 big-endian", "\xFE\xFF" + Utf16Bytes(words, true)},
        {"a NUL inside", QByteArray("one\ntwo\0three\n", 14)},
        {"NULs padding the end", QByteArray("one\ntwo\n\0\0\0", 11)},
        {"blanks only", QByteArray(" \r\n\t \n")},
        {"CR LF lines only, a letter to compose", QString::fromUtf16(u"e\u0301t\u00e9\r\nline\r\n\u0438\u0306\r\n").toUtf8()},
    };
    const struct {
        const char *what;
        TSetOfTFileConvertType actions;
        uint16_t codePage;
    } stepSets[] = {
        {"line ends", {TC_from_Unix}, 0},
        {"code page 1251", {TC_from_Codepage}, 1251},
        {"code page 936", {TC_from_Codepage, TC_into_Unicode}, 936},
        {"into Unicode, quotes and dashes", {TC_into_Unicode, TC_curlies_and_dashes}, 0},
        {"characters replaced, .txt added", {TC_Replace_chars, TC_adding_TXT}, 0},
    };
    for (const auto &source : sources) {
        for (const auto &steps : stepSets) {
            SCOPED_TRACE(std::string(source.what) + ", " + steps.what);
            const TStreamedOutcome whole =
                ConvertedWith(source.bytes, steps.actions, steps.codePage, std::numeric_limits<qint64>::max(), 1);
            // The file read once, whole, or read for its encoding and again
            // piece by piece.
            for (const bool readWhole : {true, false}) {
                for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(3), qsizetype(7), qsizetype(1) << 20}) {
                    const TStreamedOutcome pieces =
                        ConvertedWith(source.bytes, steps.actions, steps.codePage, 0, pieceBytes, readWhole);
                    EXPECT_EQ(pieces.converted, whole.converted) << pieceBytes << " " << readWhole;
                    EXPECT_EQ(pieces.reason, whole.reason) << pieceBytes << " " << readWhole;
                    EXPECT_EQ(pieces.saved.toHex(' ').toStdString(), whole.saved.toHex(' ').toStdString())
                        << pieceBytes << " " << readWhole;
                }
            }
        }
    }
}

TEST(FormatmillInPieces, StepsThatNeedTheWholeTextAreNotRunInPieces)
{
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    EXPECT_TRUE(engine->ConvertedInPieces({TC_from_Codepage, TC_into_Unicode, TC_adding_TXT}));
    EXPECT_TRUE(engine->ConvertedInPieces({TC_into_Unicode, TC_from_HTML_entities, TC_clearing_Markup}));
    EXPECT_FALSE(engine->ConvertedInPieces({TC_one_change}));
    EXPECT_FALSE(engine->ConvertedInPieces({TC_clearing_Markup, TC_XML_simplify}));
    engine->HeaderToCut = QStringLiteral("</header>");
    EXPECT_TRUE(engine->ConvertedInPieces({TC_into_Unicode}));
    // A header over two lines may cross the end of a piece.
    engine->HeaderToCut = QStringLiteral("</header>\r\n");
    EXPECT_FALSE(engine->ConvertedInPieces({TC_into_Unicode}));
}

// Mark-up removal, entities and the header cut in pieces: a tag, comment or
// script that crosses the end of a piece, a header in a later piece or in
// none, against the conversion of the whole text.
TEST(FormatmillInPieces, MarkupEntitiesAndHeaderInPiecesSaveWhatTheWholeTextSaves)
{
    const QByteArray page =
        "<html><head><title>T\xC3\xADtulo</title><style>p { color: red }</style>\n"
        "<script>if (a < b) { document.write(\"</p>\"); }</script></head>\n"
        "<teiHeader>meta</teiHeader><body><p class=\"a\">caf&eacute; &amp; &#8220;quoted&#8221;</p>\r\n"
        "<!-- a comment\nover <b>two</b> lines -->\n"
        "<div>one</div><div>two<br/>three</div   >\n<a title=\"1 > 0\">link</a> 1 < 2 &lt;b&gt;\n"
        "<!-- never closed <i>x</i>\n</body></html>";
    const struct {
        const char *what;
        QByteArray bytes;
    } sources[] = {
        {"a page in UTF-8", page},
        {"a page in UTF-16", "\xFF\xFE" + Utf16Bytes(QString::fromUtf8(page), false)},
        {"a page in windows-1252", QByteArray("<p>caf\xE9</p>\n<!-- x\n-->\n<b>\x93q\x94</b>\n")},
        {"a NUL inside a tag", QByteArray("<p>one</p>\n<b\0>two\n", 20)},
        {"mark-up only", QByteArray("<p>\n</p>\n<br>\n")},
    };
    const struct {
        const char *what;
        TSetOfTFileConvertType actions;
        const char *header;
        int tagSpan;
    } stepSets[] = {
        {"mark-up", {TC_clearing_Markup}, "", 250},
        {"mark-up, header in the text", {TC_clearing_Markup, TC_into_Unicode}, "</teiHeader>", 250},
        {"mark-up, header not in the text", {TC_clearing_Markup}, "</nowhere>", 250},
        {"entities, mark-up, quotes", {TC_from_HTML_entities, TC_clearing_Markup, TC_curlies_and_dashes}, "", 250},
        {"mark-up, short span", {TC_clearing_Markup, TC_into_Unicode}, "", 10},
        {"entities, header, code page", {TC_from_HTML_entities, TC_from_Codepage}, "</title>", 250},
    };
    for (const auto &source : sources) {
        for (const auto &steps : stepSets) {
            SCOPED_TRACE(std::string(source.what) + ", " + steps.what);
            const auto converted = [&](qint64 streamingFrom, qsizetype pieceBytes, bool readWhole) {
                ScratchDir dir;
                const QString path = dir.write(QStringLiteral("source/t.htm"), source.bytes);
                std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
                engine->SetWinCodepageConvert(1252);
                engine->HeaderToCut = QString::fromUtf8(steps.header);
                engine->StreamingFromBytes = streamingFrom;
                engine->StreamingPieceBytes = pieceBytes;
                if (!readWhole)
                    engine->StreamingWholeReadBytes = 0;
                EXPECT_TRUE(engine->ConvertedInPieces(steps.actions));
                TStreamedOutcome outcome;
                outcome.converted = engine->ConvertedAFile(path, dir.file(QStringLiteral("source")),
                                                           dir.file(QStringLiteral("target")), steps.tagSpan, 0,
                                                           steps.actions, true, true);
                outcome.reason = engine->failure_reason;
                if (outcome.converted)
                    outcome.saved = ScratchDir::read(engine->saved_filename);
                return outcome;
            };
            const TStreamedOutcome whole = converted(std::numeric_limits<qint64>::max(), 1, true);
            for (const bool readWhole : {true, false}) {
                for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(5), qsizetype(16), qsizetype(64),
                                                   qsizetype(1) << 20}) {
                    const TStreamedOutcome pieces = converted(0, pieceBytes, readWhole);
                    EXPECT_EQ(pieces.converted, whole.converted) << pieceBytes << " " << readWhole;
                    EXPECT_EQ(pieces.reason.toStdString(), whole.reason.toStdString()) << pieceBytes << " " << readWhole;
                    EXPECT_EQ(pieces.saved.toHex(' ').toStdString(), whole.saved.toHex(' ').toStdString())
                        << pieceBytes << " " << readWhole;
                }
            }
        }
    }
}

TEST(FormatmillInPieces, ATextTooLargeToHoldWholeSaysTheLimit)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("big.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(MaxDodgyTextFileSize));  // sparse: no bytes on the disk
    }
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    EXPECT_FALSE(engine->ConvertedAFile(path, dir.path(), dir.file(QStringLiteral("target")), 250, 0,
                                        {TC_XML_simplify}, true, true));
    EXPECT_TRUE(engine->failure_reason.contains(QStringLiteral("256 MB"))) << engine->failure_reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("target"))));
}

TEST(FormatmillInPieces, AStopDuringTheFileWritesNothing)
{
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("source/t.txt"), QByteArray("a line\n").repeated(1000));
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    engine->StreamingFromBytes = 0;
    engine->StreamingPieceBytes = 100;
    QList<int32_t> progress;
    engine->SetOnProgress([&](int32_t n, int32_t) {
        progress.append(n);
        panic_mode = 1;
    });
    EXPECT_FALSE(engine->ConvertedAFile(path, dir.file(QStringLiteral("source")), dir.file(QStringLiteral("target")),
                                        250, 0, {TC_into_Unicode}, true, true));
    panic_mode = 0;
    EXPECT_EQ(progress.size(), 1);
    EXPECT_TRUE(engine->failure_reason.contains(QStringLiteral("stopped")));
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("target"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A line longer than a conversion in pieces holds at once is taken in parts
// by steps that work on characters, and saves what the whole text saves.
TEST(FormatmillInPieces, ALineLongerThanTheBoundIsTakenInParts)
{
    // About 6 MB in one line, with characters of two and three bytes in
    // UTF-8 and carriage returns without line feeds, so that a cut may fall
    // inside a character or a line end.
    QString line;
    while (line.size() < 3'000'000)
        line += QString::fromUtf16(u"<b>caf\u00e9</b> &amp; \u2014 \r");
    const QByteArray source = line.toUtf8() + "\r\nend\r\n";
    TSetOfTFileConvertType markup;
    for (TFileConvertType step : {TC_from_HTML_entities, TC_clearing_Markup, TC_into_Unicode})
        markup.Include(step);
    const TStreamedOutcome whole = ConvertedWith(source, markup, 0, qint64(1) << 40, 1 << 18);
    ASSERT_TRUE(whole.converted) << whole.reason.toStdString();
    const TStreamedOutcome pieces = ConvertedWith(source, markup, 0, 0, 1 << 18, false);
    ASSERT_TRUE(pieces.converted) << pieces.reason.toStdString();
    EXPECT_EQ(pieces.saved, whole.saved);
}

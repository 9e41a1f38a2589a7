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

// What one run gives: whether it converted, the engine's reason, and the bytes saved. The bytes
// stay empty when nothing was converted, so two failed runs can differ only in their reason, which
// is why the tests compare all three fields one by one.
struct TStreamedOutcome {
    bool converted = false;
    QString reason;
    QByteArray saved;
    bool operator==(const TStreamedOutcome &) const = default;
};

// Runs one conversion in a scratch folder and engine of its own, so nothing carries over from one
// run to the next. The threshold picks the way taken: callers pass a huge value to have the text
// converted whole, and 0 to have it converted in pieces of pieceBytes. Every other setting is the
// same for both ways, so a difference in outcome comes from the pieces.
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
    // The saved name is read only after a success, and while the scratch folder is still in scope.
    if (outcome.converted)
        outcome.saved = ScratchDir::read(engine->saved_filename);
    return outcome;
}

// The helper's flag has the opposite sense, true for little-endian, hence the negation. No byte
// order mark is added here: callers put FF FE or FE FF in front themselves, and the mark must
// agree with the flag they pass.
QByteArray Utf16Bytes(const QString &text, bool bigEndian)
{
    return testsupport::Utf16(text, !bigEndian);
}

}  // namespace

TEST(FormatmillInPieces, SavesWhatTheWholeTextConversionSaves)
{
    // Mixes CR LF, a lone CR and a doubled LF with characters of two bytes in UTF-8 (the accented
    // letters) and of three (quotes, dash, ellipsis). The last character is one of three bytes
    // with no line end after it, so the final piece may hold just a part of a character.
    const QString words = QString::fromUtf16(u"\u201cCaf\u00e9\u201d \u2014 na\u00efve\r\nline two\rthree\n\nfour \u2026");
    // Literals are split after \x93 because a hex escape takes in every hex digit that follows,
    // and the c, a and f of the next word are all hex digits. Sources with a NUL give their
    // length, since QByteArray would otherwise stop at the first NUL: "one\ntwo" is 7 bytes, the
    // NUL is the 8th, and "three\n" brings it to 14.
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
    // The code page is 0 in the sets without TC_from_Codepage. Each code page is also run on
    // sources in other encodings, where a failure is as good a result as a success provided that
    // both ways agree on it.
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
    // Eleven sources by five step sets make 55 pairs. Each has one conversion of the whole text to
    // serve as the reference and eight in pieces: two ways of reading by four piece sizes.
    for (const auto &source : sources) {
        for (const auto &steps : stepSets) {
            SCOPED_TRACE(std::string(source.what) + ", " + steps.what);
            // No file can be larger than the greatest qint64, so this run stays below the
            // threshold for pieces.
            const TStreamedOutcome whole =
                ConvertedWith(source.bytes, steps.actions, steps.codePage, std::numeric_limits<qint64>::max(), 1);
            // The file read once, whole, or read for its encoding and again
            // piece by piece.
            for (const bool readWhole : {true, false}) {
                // Odd sizes split the two-byte units of UTF-16 as well as UTF-8 characters and CR
                // LF pairs. The last size, 1 MB, is larger than any source here, so it covers a
                // text that fits in a single piece.
                for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(3), qsizetype(7), qsizetype(1) << 20}) {
                    const TStreamedOutcome pieces =
                        ConvertedWith(source.bytes, steps.actions, steps.codePage, 0, pieceBytes, readWhole);
                    EXPECT_EQ(pieces.converted, whole.converted) << pieceBytes << " " << readWhole;
                    EXPECT_EQ(pieces.reason, whole.reason) << pieceBytes << " " << readWhole;
                    // Compared as hex with a blank between bytes, so that a failure message shows
                    // CR, LF, NUL and bytes outside ASCII plainly.
                    EXPECT_EQ(pieces.saved.toHex(' ').toStdString(), whole.saved.toHex(' ').toStdString())
                        << pieceBytes << " " << readWhole;
                }
            }
        }
    }
}

// Asks the engine only whether a set of steps can go in pieces; no file is converted. The answer
// depends on the steps and also on settings such as HeaderToCut, so the order of the assignments
// and checks below matters.
TEST(FormatmillInPieces, StepsThatNeedTheWholeTextAreNotRunInPieces)
{
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    EXPECT_TRUE(engine->ConvertedInPieces({TC_from_Codepage, TC_into_Unicode, TC_adding_TXT}));
    EXPECT_TRUE(engine->ConvertedInPieces({TC_into_Unicode, TC_from_HTML_entities, TC_clearing_Markup}));
    EXPECT_FALSE(engine->ConvertedInPieces({TC_one_change}));
    // One step that needs the whole text decides for the set: TC_clearing_Markup was accepted in
    // company just above and is refused here beside TC_XML_simplify.
    EXPECT_FALSE(engine->ConvertedInPieces({TC_clearing_Markup, TC_XML_simplify}));
    engine->HeaderToCut = QStringLiteral("</header>");
    // A header within one line does not stand in the way of pieces. The same step is refused below
    // once the header holds a line end.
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
    // Gathers what is hard to cut: a less-than sign and a closing tag inside a script, a comment
    // over two lines, blanks before the end of a tag, a greater-than sign inside a quoted
    // attribute, a bare less-than sign in running text, an entity that turns into a tag's opening
    // character, and a comment that is never closed, so its end is looked for up to the end of the
    // text.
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
    // The tag span goes to ConvertedAFile in the place where other tests pass 250. The short one,
    // 10, is less than the 13 characters of <p class="a">, so the two ways must also agree about
    // tags longer than the span. The header </teiHeader> occurs only in the two sources made from
    // the page; for the other three it is one more header that is not found.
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
            // Does the work of ConvertedWith with the header and tag span of the current step set,
            // which it takes by reference along with the source. Folder and engine are again new
            // for each run.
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
                // Guards the comparison itself. Were these steps refused for pieces, both runs
                // could convert the whole text and agree without testing anything.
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
                // The closed comment of the page is 40 bytes in UTF-8, longer than a piece of 1, 5
                // or 16 bytes, so with those sizes it has to be followed from one piece into
                // another. The largest size holds every source in one piece.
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

// TC_XML_simplify keeps the text from going in pieces, so the size limit for a text held whole
// applies. The failure must name that limit and leave no target behind.
TEST(FormatmillInPieces, ATextTooLargeToHoldWholeSaysTheLimit)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("big.txt"));
    {
        // The inner block closes the file before the engine opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The size is exactly the limit, not one byte over, so this also fixes that a text of the
        // limit's own size is refused. Setup failures use ASSERT, because with a missing or
        // smaller file the checks below would mean nothing.
        ASSERT_TRUE(file.resize(MaxDodgyTextFileSize));  // sparse: no bytes on the disk
    }
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    EXPECT_FALSE(engine->ConvertedAFile(path, dir.path(), dir.file(QStringLiteral("target")), 250, 0,
                                        {TC_XML_simplify}, true, true));
    EXPECT_TRUE(engine->failure_reason.contains(QStringLiteral("256 MB"))) << engine->failure_reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("target"))));
}

// The text is 1000 lines of 7 bytes, 7000 bytes or 70 pieces of 100. A stop asked for at the first
// progress call therefore comes while most of the text is still to be done.
TEST(FormatmillInPieces, AStopDuringTheFileWritesNothing)
{
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("source/t.txt"), QByteArray("a line\n").repeated(1000));
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    engine->StreamingFromBytes = 0;
    engine->StreamingPieceBytes = 100;
    QList<int32_t> progress;
    // The callback both records the call and asks for the stop through the shared run context. A
    // second entry in the list would show that the engine carried on after being told to stop.
    engine->SetOnProgress([&](int32_t n, int32_t) {
        progress.append(n);
        ProcessRunContext().panic_mode = 1;
    });
    EXPECT_FALSE(engine->ConvertedAFile(path, dir.file(QStringLiteral("source")), dir.file(QStringLiteral("target")),
                                        250, 0, {TC_into_Unicode}, true, true));
    // The run context outlives this test, so the stop is taken back before anything else; left at
    // 1, it would reach later conversions in the same process.
    ProcessRunContext().panic_mode = 0;
    EXPECT_EQ(progress.size(), 1);
    EXPECT_TRUE(engine->failure_reason.contains(QStringLiteral("stopped")));
    // Hidden files are listed too, so a partly written file under a hidden name would also be
    // found. The folder itself may exist: an empty one and a missing one both give an empty list.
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
    // The size is counted in UTF-16 units. Each turn adds 21 units, or 24 bytes in UTF-8, so
    // 142858 turns give 3,000,018 units: about 6 MB held as UTF-16, but about 3.4 MB in the source
    // file. A boundary at 262144 bytes falls 16 bytes into a turn, after the "&am" of "&amp;", so
    // an entity may be cut as well.
    while (line.size() < 3'000'000)
        line += QString::fromUtf16(u"<b>caf\u00e9</b> &amp; \u2014 \r");
    const QByteArray source = line.toUtf8() + "\r\nend\r\n";
    TSetOfTFileConvertType markup;
    for (TFileConvertType step : {TC_from_HTML_entities, TC_clearing_Markup, TC_into_Unicode})
        markup.Include(step);
    // The threshold of 2 to the power 40 bytes is far above the size of the source, so this run
    // takes the text whole.
    const TStreamedOutcome whole = ConvertedWith(source, markup, 0, qint64(1) << 40, 1 << 18);
    // Both runs must have succeeded before their bytes are compared, since two failures would
    // leave two empty results that are equal.
    ASSERT_TRUE(whole.converted) << whole.reason.toStdString();
    const TStreamedOutcome pieces = ConvertedWith(source, markup, 0, 0, 1 << 18, false);
    ASSERT_TRUE(pieces.converted) << pieces.reason.toStdString();
    EXPECT_EQ(pieces.saved, whole.saved);
}

// The steps that go through the text in order (paragraph numbering,
// multi-word units, column-tagged input, both word_TAG rewritings, subtitle
// timing) in pieces of every size, alone and with each other, against the
// conversion of the whole text: a tag over two lines, a word left open at a
// piece's end, running text made of columns, lone CRs and LFs, texts outside
// ASCII in UTF-8, UTF-16 and windows-1252.
TEST(FormatmillInPieces, StepsThroughTheTextInOrderSaveWhatTheWholeTextSaves)
{
    // Tags stand next to words, tabs and mark-up in turn, and one piece of mark-up runs over a
    // line end. The text ends in a tagged word with no line end, so the last word is complete only
    // when the text is.
    const QString tagged = QString::fromUtf16(
        u"  The_DT caf\u00e9_NN <s n=\"1\">na\u00efve_JJ\r\nword_TAG\tsecond_X ab_c<tag\nover two>x_Y\n\n"
        u"\"quoted\"_QT 'x_y' &amp;_SYM <b>bold</b>_B end_E");
    // The four lines are repeated twelve times so that the columns make up running text. Each
    // round has two rows of three columns, an empty line, and a row of two columns that ends in LF
    // where the others end in CR LF.
    QString columns;
    for (int i = 0; i < 12; ++i)
        columns += QString::fromUtf16(u"The\tDT\tthe\r\ncaf\u00e9\tNN\tcaf\u00e9\r\n\r\nlast\tX\n");
    // Has times with a comma and with a full stop before the milliseconds, a subtitle number with
    // blanks around it, and a line "12:30" that resembles a time but has no arrow. That line ends
    // in a lone CR.
    const QString subtitles = QString::fromUtf16(
        u"1\r\n00:00:01,500 --> 00:00:03,000\r\nHello th\u00e9re\r\n\r\n 2 \r\n00:01:02.250 --> 00:01:04,000\r\n"
        u"Second_X line\n12:30\rlast");
    const struct {
        const char *what;
        QByteArray bytes;
    } sources[] = {
        {"tagged words in UTF-8", tagged.toUtf8()},
        {"tagged words in UTF-16", "\xFF\xFE" + Utf16Bytes(tagged, false)},
        {"tagged words in windows-1252", QByteArray("  \t\x93" "caf\xE9_NN\x94 \x96 x_Y\r\n\rtwo_T\nthree\r\r\n\n  ")},
        {"columns of tabs", columns.toUtf8()},
        {"subtitles", subtitles.toUtf8()},
        {"a NUL inside", QByteArray("one_A\ntwo\0three_B\n", 18)},
        {"blanks only", QByteArray(" \r\n\t \n")},
    };
    // Steps are tried alone first and then together, because a step that holds back an unfinished
    // word or line changes where the pieces end for the step after it.
    const struct {
        const char *what;
        TSetOfTFileConvertType actions;
    } stepSets[] = {
        {"paragraphs numbered", {TC_InsertingParaNumbers}},
        {"multi-word units", {TC_MWU_Underscoring, TC_into_Unicode}},
        {"column-tagged input", {TC_from_columned_text}},
        {"word_TAG to word<TAG>", {TC_COCOA_To_Word_Tag}},
        {"word_TAG to <TAG>word", {TC_COCOA_To_Tag_Word, TC_into_Unicode}},
        {"subtitle timing", {TC_SRT_TRanscripts}},
        {"columns, then <TAG>word, entities and mark-up",
         {TC_from_columned_text, TC_COCOA_To_Tag_Word, TC_from_HTML_entities, TC_clearing_Markup}},
        {"all of them with quotes", {TC_InsertingParaNumbers, TC_MWU_Underscoring, TC_from_columned_text,
                                      TC_COCOA_To_Word_Tag, TC_COCOA_To_Tag_Word, TC_curlies_and_dashes,
                                      TC_SRT_TRanscripts}},
        {"numbering, <TAG>word, mark-up, subtitles",
         {TC_InsertingParaNumbers, TC_COCOA_To_Tag_Word, TC_clearing_Markup, TC_SRT_TRanscripts}},
    };
    for (const auto &source : sources) {
        for (const auto &steps : stepSets) {
            SCOPED_TRACE(std::string(source.what) + ", " + steps.what);
            const auto converted = [&](qint64 streamingFrom, qsizetype pieceBytes, bool readWhole) {
                ScratchDir dir;
                const QString path = dir.write(QStringLiteral("source/t.en.srt"), source.bytes);
                std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
                engine->numbering_specs = {3, QString(), QStringLiteral("[#] "), true};
                engine->MWU_UnderscoreList = {QString::fromUtf16(u"CAF\u00c9_NN na\u00efve_JJ"),
                                              QStringLiteral("over two"), QStringLiteral("the\tdt")};
                engine->MWU_UnderscoreIgnoreCase = true;
                engine->ColumnTaggedTemplate = {{QString::fromUtf16(u"<\u0001>"), 2}, {QStringLiteral("x"), 0},
                                                {QString::fromUtf16(u"\u0001_"), 1}};
                // With seconds to add, a time line that one way changes and the other misses gives
                // different saved bytes.
                engine->SRT_seconds_to_add = 5;
                engine->StreamingFromBytes = streamingFrom;
                engine->StreamingPieceBytes = pieceBytes;
                if (!readWhole)
                    engine->StreamingWholeReadBytes = 0;
                // Asked after the settings are made, because the list of multi-word units has a
                // part in the answer: a unit holding a line end would turn it to false.
                EXPECT_TRUE(engine->ConvertedInPieces(steps.actions));
                TStreamedOutcome outcome;
                outcome.converted = engine->ConvertedAFile(path, dir.file(QStringLiteral("source")),
                                                           dir.file(QStringLiteral("target")), 250, 0,
                                                           steps.actions, true, true);
                outcome.reason = engine->failure_reason;
                // The file name is put before the bytes, so that both ways must also choose the
                // same name for a source with two dots in its name. The folder is left out because
                // each run has a scratch folder of its own and full paths would differ.
                if (outcome.converted)
                    outcome.saved = QFileInfo(engine->saved_filename).fileName().toUtf8() + ": " +
                                    ScratchDir::read(engine->saved_filename);
                return outcome;
            };
            const TStreamedOutcome whole = converted(std::numeric_limits<qint64>::max(), 1, true);
            for (const bool readWhole : {true, false}) {
                for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(40),
                                                   qsizetype(1) << 20}) {
                    const TStreamedOutcome pieces = converted(0, pieceBytes, readWhole);
                    EXPECT_EQ(pieces.converted, whole.converted) << pieceBytes << " " << readWhole;
                    EXPECT_EQ(pieces.reason.toStdString(), whole.reason.toStdString()) << pieceBytes << " " << readWhole;
                    // The strings keep their full length, so bytes after a NUL are compared too.
                    EXPECT_EQ(pieces.saved.toStdString(), whole.saved.toStdString()) << pieceBytes << " " << readWhole;
                }
            }
        }
    }
}

// Steps that a piece cannot hold are run on the whole text.
TEST(FormatmillInPieces, StepsThatCrossLinesOrPrecedeTheCodePageNeedTheWholeText)
{
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    // Numbering is accepted as long as no code page step stands beside it; the pair is what is
    // refused below, not the numbering.
    EXPECT_TRUE(engine->ConvertedInPieces({TC_InsertingParaNumbers, TC_into_Unicode}));
    // Paragraphs are counted in the text as it was before the code page.
    EXPECT_FALSE(engine->ConvertedInPieces({TC_InsertingParaNumbers, TC_from_Codepage}));
    engine->MWU_UnderscoreList = {QStringLiteral("New York")};
    EXPECT_TRUE(engine->ConvertedInPieces({TC_MWU_Underscoring}));
    // The first unit stays in the list and was accepted on its own, so the change of answer comes
    // from the added one: its line end means a match may begin in one line and finish in the next.
    engine->MWU_UnderscoreList.append(QStringLiteral("end\r\nof line"));
    EXPECT_FALSE(engine->ConvertedInPieces({TC_MWU_Underscoring}));
}

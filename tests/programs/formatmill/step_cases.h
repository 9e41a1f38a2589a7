#pragma once
// The batch converter's steps one at a time, each with the settings that
// make it change a text of tagged words in lines of mark-up, as the window
// would set them: the memory table and the memory bench run each on a large
// text of TaggedLines and measure its peak against a multiple of the file.

#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/file_conversion_steps.h"

#include <QByteArray>
#include <algorithm>
#include <QIODevice>
#include <QString>

struct TFormatmillStepCase {
    const char *step;
    TSetOfTFileConvertType actions;
    void (*setUp)(TFormatmill &);
    // The most the step's peak may reach, as a multiple of the file.
    int multiple;
};

inline void NoSettings(TFormatmill &) {}

// Lines of tagged words in UTF-8 with letters outside ASCII: mark-up,
// entities, tabs between columns, word_TAG pairs and a subtitle number.
inline QByteArray TaggedLines(qint64 bytes)
{
    QByteArray block;
    for (int i = 0; block.size() < (64 << 10); ++i) {
        const QByteArray n = QByteArray::number(i);
        block += "<p n=\"" + n + "\">The_DT caf\xC3\xA9_NN\t&amp;\tna\xC3\xAFve_JJ words_NNS " + n + "</p>\r\n";
        if (i % 8 == 7)
            block += n + "\r\n\r\n";
    }
    return block.repeated(int(std::max<qint64>(1, bytes / block.size())));
}

// Writes bytes of TaggedLines to the device, a block at a time.
inline bool WriteTaggedLines(QIODevice &out, qint64 bytes)
{
    const QByteArray block = TaggedLines(1 << 20);
    for (qint64 written = 0; written + block.size() <= bytes; written += block.size())
        if (out.write(block) != block.size())
            return false;
    return true;
}

// Steps run in pieces hold a piece at a time (1: the piece and the
// libraries); those that need the whole text hold it once, as UTF-16 (3):
// chunk extraction makes its result in the text itself, and scrambling
// scrambles the text as it is saved. Search and replace makes its result in
// the text too, and its search holds the character kinds of a stretch of the
// text at a time, not of all of it.
inline const TFormatmillStepCase kFormatmillStepCases[] = {
    {"header cut (over a line end)", {TC_from_Unix},
     [](TFormatmill &e) { e.HeaderToCut = QStringLiteral("</p>\r\n"); }, 3},
    {"paragraph numbering", {TC_InsertingParaNumbers},
     [](TFormatmill &e) { e.numbering_specs = {3, QString(), QStringLiteral("[#] "), true}; }, 1},
    {"code page", {TC_from_Codepage}, [](TFormatmill &e) { e.SetWinCodepageConvert(1252); }, 1},
    {"into Unicode", {TC_into_Unicode}, NoSettings, 1},
    {"Unix line ends", {TC_from_Unix}, NoSettings, 1},
    {"multi-word units", {TC_MWU_Underscoring},
     [](TFormatmill &e) { e.MWU_UnderscoreList = {QString::fromUtf16(u"caf\u00e9_NN na\u00efve_JJ")}; }, 1},
    {"lemmatising", {TC_lemmatising}, NoSettings, 3},
    {"chunk extraction", {TC_extracting},
     [](TFormatmill &e) {
         e.ExtractBegin = QStringLiteral("<p");
         e.ExtractEnd = QStringLiteral("</p>");
         e.ExtractChunkMarker = QStringLiteral("chunk");
     },
     3},
    {"column-tagged input", {TC_from_columned_text},
     [](TFormatmill &e) {
         e.ColumnTaggedTemplate = {{QString::fromUtf16(u"<\u0001>"), 2}, {QString::fromUtf16(u"\u0001"), 1}};
     },
     1},
    {"line-break removal", {TC_RemovingLineBreaks},
     [](TFormatmill &e) { e.ParaGraphMarker = QStringLiteral("</p>"); }, 3},
    {"word_TAG to word<TAG>", {TC_COCOA_To_Word_Tag}, NoSettings, 1},
    {"word_TAG to <TAG>word", {TC_COCOA_To_Tag_Word}, NoSettings, 1},
    {"tag and word swap", {TC_swapping_tag_and_word}, NoSettings, 3},
    {"HTML entities", {TC_from_HTML_entities}, NoSettings, 1},
    {"mark-up removal", {TC_clearing_Markup}, NoSettings, 1},
    {"XML simplification", {TC_XML_simplify},
     [](TFormatmill &e) {
         e.XML_Simplication = {QStringLiteral("<p"), QStringLiteral(">"), {QStringLiteral("n=")}};
     },
     3},
    {"quotes and dashes", {TC_curlies_and_dashes}, NoSettings, 1},
    {"characters replaced", {TC_Replace_chars},
     [](TFormatmill &e) { e.CharsToReplace = QStringLiteral("_"); }, 1},
    {"search and replace", {TC_one_change},
     [](TFormatmill &e) {
         e.TranslationOneOffStringsProcessed(QString::fromUtf16(u"caf\u00e9"), QStringLiteral("coffee"), true, false,
                                             false, false, false, true);
         e.PreparedForConversion();
     },
     3},
    {"redundant line ends", {TC_one_change},
     [](TFormatmill &e) {
         e.TranslationOneOffStringsProcessed(QString(), QString(), true, false, false, false, true, true);
         e.PreparedForConversion();
     },
     3},
    {"redundant spaces", {TC_one_change},
     [](TFormatmill &e) {
         e.TranslationOneOffStringsProcessed(QString(), QString(), true, false, false, true, false, true);
         e.PreparedForConversion();
     },
     3},
    {"subtitle timing", {TC_SRT_TRanscripts}, NoSettings, 1},
    {"scrambling", {TC_encrypting}, [](TFormatmill &e) { e.Encrypt_Str = QStringLiteral("key"); }, 3},
};

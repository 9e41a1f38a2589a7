/*
 * Column layouts are held here as compile-time constants: small builder functions make heading
 * rows, the rows form one array per list kind, and a public span is laid over each array. A row
 * carries only a heading number; WideHStringFromN turns that number into a caption when one is
 * wanted. OfficialStandardNOfHeaders goes from a list kind to its span and takes the size from
 * there, so a row added to a table is counted without further change. The set column numbers at
 * the end are written by hand instead and have to follow the order of the rows. Two helpers stand
 * apart from the tables: one reads older stored headings, the other turns collocate horizons into
 * position codes.
 */
#include "outside/base_headingsu.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Heading-string numbers of the standard tables.
enum : int32_t {
    // Numbers run on from the last one given, so hN to hStrength are 1 to 71 and hTextFile to
    // hStoplistTypes are 80 to 100. A name put in the middle shifts all those after it up to the
    // next explicit value; a new one fits without that after hStrength, where 72 to 79 are free.
    hN = 1, hWord, hFreq, hPercent, hTexts, hLemmas, hSet, hKeyWord, hRCFreq, hKeyness,
    hP, hAssociates, hAsKeyWord, hWith, hRelation, hTotal, hTotalLeft, hTotalRight, hConcordance, hTag,
    hWordPos, hSent, hSentPos, hPara, hParaPos, hHead, hHeadPos, hSect, hSectPos, hFile,
    hDate, hHits, hPer1000, hDispersion, hPlot, hWords, hCluster, hLength, hRelated, hL5,
    hL4, hL3, hL2, hL1, hCentre, hR1, hR2, hR3, hR4, hR5,
    hAssociate, hLink, hLinks, hText, hText1, hText2, hWordFreq, hWithFreq, hGap, hJoint,
    hMI, hMI3, hZScore, hTScore, hDice, hLogL, hChargram, hInitial, hMedial, hFinal,
    hStrength,
    hTextFile = 80, hFileSize, hTokensInText, hTokensUsed, hSumOfEntries, hTypes, hTTR, hSTTR, hSTTRStdDev,
    hSTTRBasis, hMeanWordLength, hWordLengthStdDev, hSentences, hMeanInWords, hStdDev, hParagraphs, hHeadings,
    hSections, hNumbersRemoved, hStoplistTokens, hStoplistTypes,
    hLetterWordsFirst = 1001, hLetterWordsLast = 1050,
};

// The text is a pointer to a literal, which lives as long as the program and ends in a zero unit;
// the caption lookup depends on that zero to find the length.
struct TNumberedText {
    int32_t number;
    const char16_t *text;
};

// Searched by number from the front, so the order of entries is free and the first of two equal
// numbers would win. A number left out here gives an empty caption, not a compile error. The
// letter-word numbers 1001 to 1050 are absent because their captions are computed.
constexpr TNumberedText kHeadingTexts[] = {
    {hN, u"N"}, {hWord, u"Word"}, {hFreq, u"Freq."}, {hPercent, u"%"}, {hTexts, u"Texts"},
    {hLemmas, u"Lemmas"}, {hSet, u"Set"}, {hKeyWord, u"Key word"}, {hRCFreq, u"RC. Freq."},
    {hKeyness, u"Keyness"}, {hP, u"P"}, {hAssociates, u"Associates"}, {hAsKeyWord, u"As key word"},
    {hWith, u"With"}, {hRelation, u"Relation"}, {hTotal, u"Total"}, {hTotalLeft, u"Total left"},
    {hTotalRight, u"Total right"}, {hConcordance, u"Concordance"}, {hTag, u"Tag"}, {hWordPos, u"Word #"},
    {hSent, u"Sent."}, {hSentPos, u"Sent. pos."}, {hPara, u"Para."}, {hParaPos, u"Para. pos."},
    {hHead, u"Head."}, {hHeadPos, u"Head. pos."}, {hSect, u"Sect."}, {hSectPos, u"Sect. pos."},
    {hFile, u"File"}, {hDate, u"Date"}, {hHits, u"Hits"}, {hPer1000, u"per 1,000"},
    {hDispersion, u"Dispersion"}, {hPlot, u"Plot"}, {hWords, u"Words"}, {hCluster, u"Cluster"},
    {hLength, u"Length"}, {hRelated, u"Related"}, {hL5, u"L5"}, {hL4, u"L4"}, {hL3, u"L3"}, {hL2, u"L2"},
    {hL1, u"L1"}, {hCentre, u"Centre"}, {hR1, u"R1"}, {hR2, u"R2"}, {hR3, u"R3"}, {hR4, u"R4"}, {hR5, u"R5"},
    {hAssociate, u"Associate"}, {hLink, u"Link"}, {hLinks, u"Links"}, {hText, u"Text"}, {hText1, u"Text 1"},
    {hText2, u"Text 2"}, {hWordFreq, u"Word freq."}, {hWithFreq, u"With freq."}, {hGap, u"Gap"},
    {hJoint, u"Joint"}, {hMI, u"MI"}, {hMI3, u"MI3"}, {hZScore, u"Z score"}, {hTScore, u"T score"},
    {hDice, u"Dice"}, {hLogL, u"Log L."}, {hChargram, u"Chargram"}, {hInitial, u"Initial"},
    {hMedial, u"Medial"}, {hFinal, u"Final"}, {hStrength, u"Strength"},
    {hTextFile, u"Text file"}, {hFileSize, u"File size"}, {hTokensInText, u"Tokens in text"},
    {hTokensUsed, u"Tokens used for word list"}, {hSumOfEntries, u"Sum of entries"},
    {hTypes, u"Types (distinct words)"}, {hTTR, u"Type/token ratio (TTR)"}, {hSTTR, u"Standardised TTR"},
    {hSTTRStdDev, u"STTR std.dev."}, {hSTTRBasis, u"STTR basis"},
    {hMeanWordLength, u"Mean word length (in characters)"}, {hWordLengthStdDev, u"Word length std.dev."},
    {hSentences, u"Sentences"}, {hMeanInWords, u"Mean (in words)"}, {hStdDev, u"Std.dev."},
    {hParagraphs, u"Paragraphs"}, {hHeadings, u"Headings"}, {hSections, u"Sections"},
    {hNumbersRemoved, u"Numbers removed"}, {hStoplistTokens, u"Stoplist tokens"},
    {hStoplistTypes, u"Stoplist types"},
    {OldPerTextHeadingNumber, u"Texts"}, {OldCollocatePositionHeadingNumber, u"Position"},
};

// Alignments in the grid's terms.
constexpr uint8_t kCentred = 0, kLeft = 1, kRight = 2;

// Centred and not marked numeric, although it serves the column of row numbers.
constexpr TStandardHeading number(int32_t n, int16_t width = 40) { return {n, kCentred, false, width, 0}; }
constexpr TStandardHeading text(int32_t n, int16_t width = 150) { return {n, kLeft, false, width, 0}; }
// Whole numbers: the second argument is the width, so count(hFileSize, 80) is 80 pixels wide with
// no decimals.
constexpr TStandardHeading count(int32_t n, int16_t width = 60) { return {n, kRight, true, width, 0}; }
// Here the second argument is the decimals and the width comes third, unlike in the other
// builders: real(hP, 6) means six decimals at the usual width of 60.
constexpr TStandardHeading real(int32_t n, uint8_t decimals = 2, int16_t width = 60) { return {n, kRight, true, width, decimals}; }

// The first row of each table, so column 0 is the row number and the list's own columns start at
// 1.
constexpr TStandardHeading kN = number(hN);

// hPercent stands twice, at column 3 after the frequency and at column 5 after the texts. A
// heading number therefore doesn't identify a column; its position does.
constexpr TStandardHeading kWordList[] = {kN, text(hWord), count(hFreq), real(hPercent), count(hTexts),
                                          real(hPercent), text(hLemmas), text(hSet, 60)};
// P has six decimals because small values matter: 0.000012 would read 0.00 with the default two.
constexpr TStandardHeading kKeyWordList[] = {kN, text(hKeyWord), count(hFreq), real(hPercent),
                                             count(hTexts), count(hRCFreq), real(hPercent), real(hKeyness),
                                             real(hP, 6), text(hLemmas), text(hSet, 60)};
// hAssociates heads the number of associates and the singular hAssociate the wide text column
// beside it.
constexpr TStandardHeading kKeyWordsDatabase[] = {kN, text(hKeyWord), count(hTexts), real(hPercent),
                                                  count(hFreq), count(hAssociates), text(hAssociate, 250),
                                                  text(hSet, 60)};
// The consistency lists' columns: the relations list shows each pair of
// texts with their totals, the word types they share and their relation;
// the detailed list each word with its total, texts and lemmas.
constexpr TStandardHeading kConsistencyRelations[] = {kN, text(hText1), count(hTotal), text(hText2),
                                                      count(hTotal), count(hWords), real(hRelation, 3),
                                                      text(hSet, 60)};
// Only the fixed columns are listed; a column per text depends on the list at hand and so adds
// nothing to this table's size.
constexpr TStandardHeading kDetailedConsistency[] = {kN, text(hWord), count(hTotal), count(hTexts),
                                                     text(hLemmas), text(hSet, 60)};
constexpr TStandardHeading kCollocates[] = {kN, text(hWord), text(hWith), real(hRelation, 3), text(hSet, 60),
                                            count(hTexts), count(hTotal), count(hTotalLeft), count(hTotalRight)};
// Sentence, paragraph, heading and section each take two columns, a whole number and then a
// position with two decimals.
constexpr TStandardHeading kConcordance[] = {kN, text(hConcordance, 400), text(hSet, 60), text(hTag),
                                             count(hWordPos), count(hSent), real(hSentPos), count(hPara),
                                             real(hParaPos), count(hHead), real(hHeadPos), count(hSect),
                                             real(hSectPos), text(hFile, 200), text(hDate, 80), real(hPercent)};
constexpr TStandardHeading kKeyWordsPlot[] = {kN, text(hKeyWord), real(hDispersion, 3), real(hKeyness, 3),
                                              count(hLinks), count(hHits), text(hPlot, 300)};
constexpr TStandardHeading kConcordancePlot[] = {kN, text(hFile, 200), count(hWords), count(hHits),
                                                 real(hPer1000), real(hDispersion, 3), text(hPlot, 300)};
constexpr TStandardHeading kClusters[] = {kN, text(hCluster, 250), count(hFreq), count(hLength),
                                          text(hRelated, 250), text(hSet, 60)};
// The centre is column 6 and the words lie around it in reading order, so the word at offset k is
// in column 6 + k: L5 in column 1, R5 in column 11.
constexpr TStandardHeading kPatterns[] = {kN, text(hL5), text(hL4), text(hL3), text(hL2), text(hL1),
                                          text(hCentre), text(hR1), text(hR2), text(hR3), text(hR4), text(hR5)};
constexpr TStandardHeading kAssociates[] = {kN, text(hKeyWord), text(hAssociate), count(hTexts),
                                            count(hFreq), real(hStrength, 3)};
constexpr TStandardHeading kFilenames[] = {kN, text(hFile, 400)};
// hWords is a wide text column here but a right-aligned count in the plot, timeline and relations
// tables; the number fixes the caption, not the kind of cell.
constexpr TStandardHeading kLinks[] = {kN, text(hKeyWord), count(hLinks), count(hHits), text(hWords, 250)};
constexpr TStandardHeading kTimeline[] = {kN, text(hDate, 80), count(hHits), count(hTexts), real(hPer1000),
                                          count(hWords), text(hPlot, 300)};
constexpr TStandardHeading kAligner[] = {kN, text(hText1, 400), text(hText2, 400)};
constexpr TStandardHeading kTextList[] = {kN, text(hText, 400)};
constexpr TStandardHeading kKeyWordClusters[] = {kN, text(hCluster, 250), count(hTexts)};
constexpr TStandardHeading kMutualInformation[] = {
    kN,           text(hWord),      text(hWith),      real(hRelation, 3), count(hWordFreq),
    count(hWithFreq), count(hTexts), count(hGap),      count(hJoint),      real(hMI, 3),
    real(hMI3, 3), real(hZScore, 3), real(hTScore, 3), real(hDice, 3),     real(hLogL, 3)};
constexpr TStandardHeading kChargrams[] = {kN, text(hChargram, 80), count(hFreq), real(hPercent), count(hTexts),
                                           real(hPercent), count(hInitial), count(hMedial), count(hFinal)};

// Has to equal the number of rows written below: more rows would not compile, but fewer would
// leave zeroed rows at the end without a message.
constexpr int kStatisticsNamedRows = 28;
// hMeanInWords and hStdDev come four times, each pair belonging to the count before it: sentences
// at 13, paragraphs at 16, headings at 19 and sections at 22.
constexpr TStandardHeading kStatisticsNamed[kStatisticsNamedRows] = {
    kN,                     text(hTextFile, 200),  count(hFileSize, 80),   count(hTokensInText, 80),
    count(hTokensUsed, 80), count(hSumOfEntries, 80), count(hTypes, 80),   real(hTTR),
    real(hSTTR),            real(hSTTRStdDev),     count(hSTTRBasis),      real(hMeanWordLength),
    real(hWordLengthStdDev), count(hSentences),    real(hMeanInWords),     real(hStdDev),
    count(hParagraphs),     real(hMeanInWords),    real(hStdDev),          count(hHeadings),
    real(hMeanInWords),     real(hStdDev),         count(hSections),       real(hMeanInWords),
    real(hStdDev),          count(hNumbersRemoved), count(hStoplistTokens), count(hStoplistTypes)};

// Puts the 28 named rows first and fills the other 50 with the letter-word counts, whose heading
// numbers follow from the row index.
constexpr std::array<TStandardHeading, 78> makeStatistics()
{
    std::array<TStandardHeading, 78> rows{};
    for (int i = 0; i < kStatisticsNamedRows; ++i)
        rows[size_t(i)] = kStatisticsNamed[i];
    // Row 28 gets number 1001 and row 77, the last, gets 1050.
    for (int i = kStatisticsNamedRows; i < 78; ++i)
        rows[size_t(i)] = count(hLetterWordsFirst + (i - kStatisticsNamedRows), 80);
    return rows;
}
// The rows need a named array of static lifetime, since the public span only points at them and
// would dangle over the function's returned value.
constexpr std::array<TStandardHeading, 78> kStatistics = makeStatistics();
// Ties the sizes to the numbers: 1001 + 78 - 28 - 1 = 1050. Adding a named row without enlarging
// the array stops the build here, before a letter-word column is lost.
static_assert(hLetterWordsFirst + 78 - kStatisticsNamedRows - 1 == hLetterWordsLast);

}  // namespace

// constinit makes the compiler reject an initialiser that would run at start-up, so these spans
// can be read from the static initialisers of other files in any order. The span takes its length
// from the array.
constinit const TStandardHeadingTable MVBH_WORD_LIST{kWordList};
constinit const TStandardHeadingTable MVBH_KEY_WORD_LIST{kKeyWordList};
constinit const TStandardHeadingTable MVBH_KEYWORDS_DATABASE{kKeyWordsDatabase};
constinit const TStandardHeadingTable MVBH_DETAILED_CONSISTENCY_RELATIONS_LIST{kConsistencyRelations};
constinit const TStandardHeadingTable MVBH_DETAILED_CONSISTENCY_LIST{kDetailedConsistency};
constinit const TStandardHeadingTable MVBH_COLLOCATE_LIST{kCollocates};
constinit const TStandardHeadingTable MVBH_CONCORDANCE_LIST{kConcordance};
constinit const TStandardHeadingTable MVBH_KEYWORDS_PLOT_LIST{kKeyWordsPlot};
constinit const TStandardHeadingTable MVBH_CONCORDANCE_PLOT_LIST{kConcordancePlot};
constinit const TStandardHeadingTable MVBH_CONCORDANCE_CLUSTER_LIST{kClusters};
constinit const TStandardHeadingTable MVBH_CONCORDANCE_PATTERN_LIST{kPatterns};
constinit const TStandardHeadingTable MVBH_ASSOCIATE_LIST{kAssociates};
constinit const TStandardHeadingTable MVBH_FILENAME_LIST{kFilenames};
constinit const TStandardHeadingTable MVBH_LINK_LIST{kLinks};
constinit const TStandardHeadingTable MVBH_STATISTICS_LIST{kStatistics};
constinit const TStandardHeadingTable MVBH_TIMELINE_LIST{kTimeline};
constinit const TStandardHeadingTable MVBH_ALIGNER_LIST{kAligner};
constinit const TStandardHeadingTable MVBH_TEXT_LIST{kTextList};
constinit const TStandardHeadingTable MVBH_KEYWORDS_CLUSTER_LIST{kKeyWordClusters};
constinit const TStandardHeadingTable MVBH_MUTUAL_INFORMATION_LIST{kMutualInformation};
constinit const TStandardHeadingTable MVBH_CHARGRAM_LIST{kChargrams};

// The computed range is tried first, then the table; an unknown number ends in a null QString,
// which also counts as empty.
QString WideHStringFromN(int32_t n)
{
    // Both ends belong to the range: 1001 gives "1-letter words" and 1050 gives "50-letter words".
    if (n >= hLetterWordsFirst && n <= hLetterWordsLast)
        return QStringLiteral("%1-letter words").arg(n - hLetterWordsFirst + 1);
    for (const TNumberedText &entry : kHeadingTexts)
        if (entry.number == n)
            return QString::fromUtf16(entry.text);
    return QString();
}

int OfficialStandardNOfHeaders(int listType)
{
    // Within this function the name hides the row builder count above.
    auto count = [](const TStandardHeadingTable &table) { return int(table.size()); };
    // Tested before the range and the switch, so a kind that is like a word list gets the
    // word-list count and needs no case below.
    if (IsListKind(listType, TListKind::WordList) || IsLikeWordList(listType))
        return count(MVBH_WORD_LIST);
    // Checked ahead of the cast, so that a number outside the range can't be converted into one of
    // the kinds.
    if (listType < 0 || listType > MaxListType)
        return 0;
    switch (TListKind(listType)) {
    case TListKind::KeyWords: return count(MVBH_KEY_WORD_LIST);
    case TListKind::KeyWordsDatabase: return count(MVBH_KEYWORDS_DATABASE);
    case TListKind::ConsistencyRelations: return count(MVBH_DETAILED_CONSISTENCY_RELATIONS_LIST);
    case TListKind::DetailedConsistency: return count(MVBH_DETAILED_CONSISTENCY_LIST);
    case TListKind::Collocates: return count(MVBH_COLLOCATE_LIST);
    case TListKind::Concordance: return count(MVBH_CONCORDANCE_LIST);
    case TListKind::KeyWordsPlot: return count(MVBH_KEYWORDS_PLOT_LIST);
    case TListKind::ConcordancePlot: return count(MVBH_CONCORDANCE_PLOT_LIST);
    case TListKind::Clusters: return count(MVBH_CONCORDANCE_CLUSTER_LIST);
    case TListKind::Patterns: return count(MVBH_CONCORDANCE_PATTERN_LIST);
    case TListKind::Associates: return count(MVBH_ASSOCIATE_LIST);
    case TListKind::FileNames: return count(MVBH_FILENAME_LIST);
    case TListKind::Links: return count(MVBH_LINK_LIST);
    case TListKind::Statistics: return count(MVBH_STATISTICS_LIST);
    case TListKind::Timeline: return count(MVBH_TIMELINE_LIST);
    case TListKind::AlignedTexts: return count(MVBH_ALIGNER_LIST);
    case TListKind::TextList: return count(MVBH_TEXT_LIST);
    case TListKind::KeyWordClusters: return count(MVBH_KEYWORDS_CLUSTER_LIST);
    case TListKind::MutualInformation: return count(MVBH_MUTUAL_INFORMATION_LIST);
    case TListKind::Chargrams: return count(MVBH_CHARGRAM_LIST);
    // A kind within the range but without a table of its own has no standard headings.
    default: return 0;
    }
}

// The caller has to pick this reader for old versions only: a version above 3 would be read as 116
// bytes too.
void ReadOldGridHeadings(TBinaryReader &Stream, int32_t version, bool &ok, grid_head_type32 &record)
{
    // Cleared before reading, so that whatever the caller's record held is gone even when the read
    // fails.
    record = grid_head_type32();
    const int bytes = version <= 1 ? 44 : 116;
    // The bytes go into a separate record that is copied over only on success; a stream that
    // breaks off halfway thus leaves no half-filled heading. Fields past the bytes read keep their
    // initial values.
    grid_head_type32 read;
    ok = read.LoadFrom(Stream, bytes);
    if (ok)
        record = read;
}

// Horizons of -5 and 30 give 45 and 75: the sign is dropped, 30 is cut to 25, and both are counted
// from the node at 50.
TCollocSpan CollocSpan(const std::array<int16_t, 2> &horizons, bool wanted)
{
    if (!wanted)
        return {};
    // Widened to int before abs, because -32768 has no positive counterpart in 16 bits; here it
    // becomes 32768 and is then cut to 25.
    const int left = std::min(std::abs(int(horizons[0])), CollocateHorizonMost);
    const int right = std::min(std::abs(int(horizons[1])), CollocateHorizonMost);
    // With each side at most 25 the codes stay between 25 and 75, so the narrowing to uint8_t
    // loses nothing.
    return {uint8_t(NodePosition - left), uint8_t(NodePosition + right)};
}

// The order is the index of the value: five named totals at 0 to 4, then the divisions from 5 on.
// The division texts are alike because the numbers are filled in later.
constinit const std::array<TResourceString, ColumnTotalCount> TBaseDescriptivesStrings = {{
    u"Total", u"Maximum", u"Minimum", u"Mean", u"Std.Dev.",
    u"Division %d of %d", u"Division %d of %d", u"Division %d of %d", u"Division %d of %d",
    u"Division %d of %d", u"Division %d of %d", u"Division %d of %d", u"Division %d of %d",
    u"Division %d of %d", u"Division %d of %d", u"Division %d of %d", u"Division %d of %d",
}};

namespace {

// Evaluated at compile time, where an index beyond MaxListType is an error and not a stray write.
constexpr std::array<int8_t, MaxListType + 1> makeSetColumns()
{
    std::array<int8_t, MaxListType + 1> columns{};
    // -1 marks the absence of a set column, since 0 is a real column, the row number.
    columns.fill(-1);
    // Word lists and the kinds shown with word-list headings: the "Set" column.
    for (int kind : {0, 6, 7, 8, 9, 26, 27, 30})
        columns[size_t(kind)] = 7;
    // These values are the places of hSet, counted from 0: 10 in kKeyWordList, 4 in kCollocates, 2
    // in kConcordance, 5 in kClusters. Moving that column in a table calls for the same change
    // here, and nothing checks it.
    columns[1] = 10;
    columns[5] = 4;
    columns[10] = 2;
    columns[13] = 5;
    return columns;
}

}  // namespace

constinit const std::array<int8_t, MaxListType + 1> PredefinedSetColumnNumber = makeSetColumns();

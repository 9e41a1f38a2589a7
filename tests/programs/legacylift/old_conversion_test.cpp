// The conversion of old concordances and word lists into current documents,
// the language check and the destination of a converted file.
#include "conversion_fixture.h"

#include "programs/legacylift/old_conversion.h"

#include "outside/code_pages.h"
#include "outside/my_types.h"
#include "outside/myfilehandling.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <sys/stat.h>

namespace {

using namespace oldfile;
using namespace convfixture;

// The store is built from the scratch folder of the base class, which is ready by then because
// bases are constructed before members.
class OldConversion : public OldLoaderTest {
protected:
    OldConversion() : store(scratch) {}
    StoreInScratch store;
};

// Builds an old line from its text and its positions. The positions fill the order array from
// index 0, so index 5 is the centre in the lists below, and a list must not be longer than the
// array.
conc_rec LineRecord(const QByteArray &text, std::initializer_list<int16_t> orders)
{
    conc_rec r;
    // At most 255 bytes are copied, so a longer text cannot run past the line.
    std::memcpy(r.line.data(), text.constData(), size_t(std::min<qsizetype>(text.size(), 255)));
    int k = 0;
    for (int16_t o : orders)
        r.order[size_t(k++)] = o;
    return r;
}

TEST(OldLinePositions, PositionsMoveOntoTheirWordsAndLengthsStopBeforePunctuation)
{
    // 0-based:      0123456789012345678901234
    const QByteArray text = "so the, cat sat. on mats x";
    // leftmost .. rightmost, then _context. The centre (5) is the blank
    // before "the"; right1 (6) the blank before "cat".
    conc_rec r = LineRecord(text, {0, 0, 0, 0, 0, 2, 7, 11, 16, 19, 24, 27});
    // The centre arrives as 2, a blank, and moves to 3, the "t". Word starts are then counted from
    // that midpoint: "cat" begins at 8 in the line and is stored as 8 - 3 = 5.
    const TConcordEntryRec e = ConcordEntryOfOldLine(r, 1252);
    EXPECT_EQ(e.midpoint, 3) << "the first letter of \"the\"";
    struct Want {
        int k;
        int16_t start;
        int16_t length;
    };
    // A length ends at the first character that is no part of the word, even when the next
    // position is further on: "the" runs from 3 to 5 and stops at the comma, although the next key
    // begins at 8.
    const Want wants[] = {
        {_centre, 0, 3},     // "the", the comma and blank left off
        {_right1, 5, 3},     // "cat" from the blank before it
        {_right2, 9, 3},     // "sat" from the blank before it, the full stop left off
        {_right3, 14, 2},    // "on" from the full stop before it
        {_right4, 17, 4},    // "mats", up to the blank before rightmost
        {_rightmost, 22, 1}, // "x", ended by the context position
    };
    for (const Want &w : wants) {
        EXPECT_EQ(e.fixed_sort_positions[size_t(w.k)].start_position, w.start) << "key " << w.k;
        EXPECT_EQ(e.fixed_sort_positions[size_t(w.k)].word_length, w.length) << "key " << w.k;
    }
    // The record is passed by reference and changed, so a caller who still needs the old positions
    // must copy it first.
    EXPECT_EQ(r.order[_right1], 8) << "the line's own positions are moved too";
    EXPECT_EQ(r.order[_context], 27) << "the context position is not moved";
}

TEST(OldLinePositions, ZeroHighAndDisorderedPositionsNameNoWordAndReadNothingOutside)
{
    struct Case {
        const char *what;
        int16_t centre;
        int16_t right1;
        int16_t wantMid;
        int16_t wantLength;
    };
    // Positions outside the line are kept as they are, and the word gets length 0 instead of being
    // looked up. The first case is an ordinary one: "abc" begins at 0, so nothing is moved and the
    // length is 3.
    const Case cases[] = {
        {"position 0 stays", 0, 4, 0, 3},
        {"position 254 stays", 254, 260, 254, 0},
        {"position 300 past the line", 300, 310, 300, 0},
        {"next before the word", 8, 3, 8, 0},
        {"negative position", -5, 4, -5, 0},
    };
    for (const Case &c : cases) {
        // The text has 13 bytes. In the fourth case the centre is on the "h" at 8 while the next
        // position is 3, and a next position before the word leaves no length.
        conc_rec r = LineRecord("abc defgh ijk", {0, 0, 0, 0, 0, c.centre, c.right1, 0, 0, 0, 0, 0});
        const TConcordEntryRec e = ConcordEntryOfOldLine(r, 1252);
        EXPECT_EQ(e.midpoint, c.wantMid) << c.what;
        EXPECT_EQ(e.fixed_sort_positions[_centre].word_length, c.wantLength) << c.what;
    }
    // A line of 255 letters without a zero: the positions stop at 254, the
    // lengths at the line's end.
    conc_rec full = LineRecord(QByteArray(255, 'a'), {0, 0, 0, 0, 0, 250, 400, 0, 0, 0, 0, 0});
    const TConcordEntryRec e = ConcordEntryOfOldLine(full, 1252);
    EXPECT_EQ(e.midpoint, 250);
    // The next position, 400, gives no usable end, so the line's 255 bytes do: 255 - 250 = 5.
    EXPECT_EQ(e.fixed_sort_positions[_centre].word_length, 5);
}

// Letters of each language's code page place the centre word, those that
// lie among the page's punctuation codes included. Each line is the word
// with a letter either side; the centre position is the blank before the
// word, the next position the blank after it (bytes as Python's
// str.encode writes them).
TEST(OldLinePositions, TheCentreWordIsFoundByTheLettersOfTheLinesCodePage)
{
    struct Case {
        const char *word;
        uint16_t codePage;
        QByteArray encoded;
        int16_t length;
    };
    // Some literals are split, as in "\xBF" "e", because a hexadecimal escape takes in all the
    // hexadecimal digits that follow and would swallow the "e".
    const Case cases[] = {
        {"\u0456", 1251, "\xB3", 1},                    // і
        {"\u0457\u0445", 1251, "\xBF\xF5", 2},         // їх
        {"\u0454", 1251, "\xBA", 1},                    // є
        {"\u0451\u0436", 1251, "\xB8\xE6", 2},         // ёж
        {"\u0458\u0459\u045A\u045E", 1251, "\xBC\x9A\x9C\xA2", 4},  // јљњў
        {"\u017Ce", 1250, "\xBF" "e", 2},                  // że
        {"\u015Bwiat", 1250, "\x9Cwiat", 5},            // świat
        {"\u0142\u00F3d\u017A", 1250, "\xB3\xF3" "d\x9F", 4},  // łódź
        {"\u0161\u0105", 1250, "\x9A\xB9", 2},         // šą
        {"\u0153uvre", 1252, "\x9Cuvre", 5},            // œuvre
        {"caf\u00E9", 1252, "caf\xE9", 4},              // café
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf8(c.word).toStdString());
        // Checks the table before the code under test: the bytes, decoded in their code page, must
        // give the word. A typing slip in a row then shows up here and not as a wrong length.
        ASSERT_EQ(QString::fromUtf8(c.word), MultiByteToWideChar(c.codePage, 0, c.encoded)) << "the case's bytes";
        const QByteArray line = "a " + c.encoded + " b";
        // Two bytes come before the word, so the blank after it is at 2 plus the word's size: for
        // the four bytes of "café" that is 6.
        const int16_t after = int16_t(2 + c.encoded.size());
        conc_rec r = LineRecord(line, {0, 0, 0, 0, 0, 1, after, int16_t(after + 1), 0, 0, 0, 0});
        const TConcordEntryRec e = ConcordEntryOfOldLine(r, c.codePage);
        // The centre was given as the blank at 1 and has to move to 2. It would move past the
        // first letter if that letter were taken for punctuation.
        EXPECT_EQ(e.midpoint, 2);
        // These code pages use one byte for a letter, so the length in bytes equals the number of
        // letters.
        EXPECT_EQ(e.fixed_sort_positions[_centre].word_length, c.length);
    }
    // Signs of a page's upper half are no letters: the multiplication sign
    // ends a word in 1252, and the Cyrillic page's section sign too.
    for (const auto &[code, codePage] : {std::pair<uint8_t, uint16_t>{0xD7, 1252}, {0xA7, 1251}, {0xAB, 1250}})
        EXPECT_FALSE(IsOldWordCharacter(code, codePage)) << int(code) << " in " << codePage;
}

TEST(OldLinePositions, CategoriesAreLettersOfTheirValue)
{
    // The letter's code is the value plus 64: 1 gives 65, "A", and 33 gives 97, "a". The values
    // between the two alphabets, 27 to 32, and those above 58 give an empty text, as does 0.
    const std::pair<int, const char *> cases[] = {{1, "A"}, {26, "Z"}, {33, "a"}, {58, "z"}, {0, ""},  {27, ""},
                                                  {32, ""}, {59, ""},  {255, ""}, {13, "M"}, {45, "m"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(OldCategoryText(uint8_t(value)), QString::fromLatin1(text)) << value;
}

TEST(OldFolders, TheTrailingDelimiterIsTheOneTheFolderUses)
{
    // A delimiter is added if none is there, and its kind follows the folder's own separators, not
    // the system the program runs on. Old files hold Windows folders that must stay recognisable.
    EXPECT_EQ(OldFolderWithDelimiter(QStringLiteral("C:\\texts")), QStringLiteral("C:\\texts\\"));
    EXPECT_EQ(OldFolderWithDelimiter(QStringLiteral("C:\\texts\\")), QStringLiteral("C:\\texts\\"));
    EXPECT_EQ(OldFolderWithDelimiter(QStringLiteral("/corpus/a")), QStringLiteral("/corpus/a/"));
    EXPECT_EQ(OldFolderWithDelimiter(QStringLiteral("/corpus/a/")), QStringLiteral("/corpus/a/"));
}

TEST(ConvertedFileDestination, FoldersBelowTheBaseAreMirroredByWholeNames)
{
    struct Case {
        const char *file;
        bool copy;
        const char *base;
        const char *to;
        const char *want;
    };
    // Without copying, the file keeps its own path. With copying, the part below the base is put
    // under the target: "/x/data/a/f.lst" becomes "/c/a/f.lst". The base is matched without regard
    // to case or a trailing slash, and "/x/database" does not count as lying below "/x/data". A
    // file outside the base keeps its whole path under the target, so files of the same name from
    // different folders stay apart.
    const Case cases[] = {
        {"/x/data/a/f.lst", false, "/x/data", "/c", "/x/data/a/f.lst"},
        {"/x/data/a/f.lst", true, "/x/data", "/c", "/c/a/f.lst"},
        {"/x/data/a/f.lst", true, "/x/data/", "/c/", "/c/a/f.lst"},
        {"/x/data/a/f.lst", true, "/X/DATA", "/c", "/c/a/f.lst"},
        {"/x/data/f.lst", true, "/x/data", "/c", "/c/f.lst"},
        {"/x/database/f.lst", true, "/x/data", "/c", "/c/x/database/f.lst"},
        {"/y/other/f.lst", true, "/x/data", "/c", "/c/y/other/f.lst"},
        {"/x/data/sub dir/\"q\" f.lst", true, "/x/data", "/c", "/c/sub dir/\"q\" f.lst"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConvertedFileDestination(QString::fromUtf8(c.file), c.copy, QString::fromUtf8(c.base),
                                           QString::fromUtf8(c.to)),
                  QString::fromUtf8(c.want))
            << c.file << " base " << c.base;
}

TEST(LanguageCheck, TopWordsConfirmOrQuestionTheLanguage)
{
    // Empty parts are skipped, so the number of words in a case is the number of tokens typed.
    const auto words = [](const char *list) { return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts); };
    struct Case {
        const char *what;
        uint8_t language;
        bool stored;
        const char *top;
        bool confirmed;
    };
    // The language's own top word settles the matter if it is among the first ten. English that
    // was not stored has a second chance: six of the ten found in a reference list are enough,
    // five are not. Spanish has no top word to look for, so being stored decides it alone.
    const Case cases[] = {
        {"English with THE", English, true, "X Y THE Z", true},
        {"English, not stored, with THE", English, false, "THE Q R", true},
        {"six reference words", English, false, "OF TO AND IN THAT IS QQ RR SS TT", true},
        {"five reference words", English, false, "OF TO AND IN THAT QQ RR SS TT UU", false},
        {"parts of listed words count", English, false, "O T AN I THA S QQ", true},
        {"stored English: the reference list is not asked", English, true, "OF TO AND IN THAT IS FOR", false},
        {"THE beyond the tenth word", English, true, "A B C D E F G H I J THE", false},
        {"German without DER, stored", German, true, "DIE UND DAS", false},
        {"German with DER", German, true, "DIE DER UND", true},
        {"French with DE", French, false, "LE DE LA", true},
        {"Spanish stored", Spanish, true, "EL LA", true},
        {"Spanish not stored", Spanish, false, "EL LA", false},
        {"fewer than ten words", English, false, "OF TO AND IN THAT IS", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TopWordsConfirmLanguage(c.language, c.stored, words(c.top)), c.confirmed) << c.what;
}

TEST(LanguageNames, TheSuiteNamesAndTopWords)
{
    EXPECT_EQ(SuiteLanguageName(French), QStringLiteral("French"));
    EXPECT_EQ(SuiteLanguageName(Serbian_1251), QStringLiteral("Serbian"));
    // Languages the suite has no name of its own for fall back to English.
    for (uint8_t l : {uint8_t(lt_unknown), uint8_t(Anglo_Saxon), uint8_t(Bosnian), uint8_t(English),
                      uint8_t(Middle_English), uint8_t(Sorbian_Upper), uint8_t(Sorbian_Lower), uint8_t(Other1),
                      uint8_t(Other12)})
        EXPECT_EQ(SuiteLanguageName(l), QStringLiteral("English")) << int(l);
    // The top word does not depend on having a suite name: Middle English is called English above
    // and has its own entry here.
    EXPECT_EQ(TopWordOfLanguage(Middle_English), QStringLiteral("THE"));
    EXPECT_EQ(TopWordOfLanguage(Portuguese), QStringLiteral("DE"));
    EXPECT_EQ(TopWordOfLanguage(German), QStringLiteral("DER"));
    // An empty result means that there is no word to check the language by, which is why Spanish
    // is treated apart in the language check.
    EXPECT_TRUE(TopWordOfLanguage(Spanish).isEmpty());
}

TEST_F(OldConversion, TopWordsFollowTheFrequencyLinksAndSkipLinksOutsideTheList)
{
    // The words are stored alphabetically, and the next field of slot n names the word of
    // frequency rank n, counted from 1. The untouched links would give THE, AND, CAT, ZOO.
    OldWordList old = WordListOf({{"AND", 5}, {"CAT", 2}, {"THE", 9}, {"ZOO", 1}}, true, English);
    old.blocks[0][1].next = 0;   // names no word
    old.blocks[0][3].next = 99;  // past the list
    const TWordListLoadResult r = loadWordList(WordList16(old));
    ASSERT_TRUE(r.ok);
    const QStringList top = TopWordsOfOldList(*r.words, r.settings.entries, Western);
    // The second and fourth links are the spoiled ones, so AND and ZOO drop out while the others
    // keep their order. A bad link is passed over and does not end the walk.
    EXPECT_EQ(top, (QStringList{QStringLiteral("THE"), QStringLiteral("CAT")}));
}

TEST_F(OldConversion, StatisticsLandAtTheirOffsets)
{
    oldstats_rec old;
    old.file_size = 1111;
    old.sentences_in_file = 12;
    old.words_in_file = 345;
    old.paragraphs = 6;
    old.headings = 2;
    old.entries = 99;
    old.type_token100_ratio = 45.5;
    old.mean_sent_length = 7.25;
    old.mean_parag_length = 3.5;
    old.mean_heading_length = 1.5;
    old.sd_sent_length = 0.75;
    old.sd_parag_length = 0.5;
    old.sd_heading_length = 0.25;
    // Each slot gets a different number, so a table shifted by one place would be noticed.
    for (int j = 0; j < 51; ++j)
        old.word_lengths[size_t(j)] = 1000 + j;
    old.filenum = -2;
    old.filename = "C:\\texts\\a.txt";
    // The checks below work on the flat bytes, because it is the offset of each value that the
    // file format fixes.
    const QByteArray bytes = StatsOfOldRecord(old, 1252).ToBytes();
    auto i32 = [&](int at) {
        int32_t v;
        // Copying the bytes out avoids reading a number through a pointer that may not be aligned
        // for it.
        std::memcpy(&v, bytes.constData() + at, 4);
        return v;
    };
    auto f32 = [&](int at) {
        float v;
        std::memcpy(&v, bytes.constData() + at, 4);
        return v;
    };
    // The running words are stored twice, here and at 60, and both places have to be filled.
    EXPECT_EQ(i32(0), 345);
    EXPECT_EQ(i32(60), 345) << "the running words, as a list the suite makes holds them";
    EXPECT_EQ(i32(12), 12);
    EXPECT_EQ(f32(16), 7.25f);
    EXPECT_EQ(f32(20), 0.75f);
    EXPECT_EQ(i32(24), 6);
    EXPECT_EQ(f32(28), 3.5f);
    EXPECT_EQ(f32(32), 0.5f);
    EXPECT_EQ(i32(36), 2);
    EXPECT_EQ(f32(40), 1.5f);
    EXPECT_EQ(f32(44), 0.25f);
    EXPECT_EQ(i32(76), 99);
    EXPECT_EQ(i32(100), 1111);
    EXPECT_EQ(f32(108), 45.5f);
    EXPECT_EQ(i32(116), 0) << "word length 0 is not carried";
    // Length j is at 116 + 4 * j, so length 50 is at 316 and the table ends at 320, where the file
    // number begins.
    for (int j = 1; j <= 50; ++j)
        EXPECT_EQ(i32(116 + 4 * j), 1000 + j) << j;
    EXPECT_EQ(i32(320), -2) << "sign-extended";
    // Everything else is zero.
    QByteArray rest = bytes;
    // The offsets checked above are cleared in a copy, so whatever is still not zero was written
    // to a place nobody expects. A new field has to be added to this list as well as to the
    // checks.
    for (int at : {0, 12, 16, 20, 24, 28, 32, 36, 40, 44, 60, 76, 100, 108, 320})
        std::memset(rest.data() + at, 0, 4);
    // 51 lengths of four bytes make 204.
    std::memset(rest.data() + 116, 0, 204);
    std::memset(rest.data() + 328, 0, 4);  // where the name's place is
    EXPECT_EQ(rest, QByteArray(rest.size(), '\0'));
    EXPECT_EQ(StatsOfOldRecord(old, 1252).file_name, QStringLiteral("C:\\texts\\a.txt"));
}

TEST(OldStatistics, TheTextsNameIsReadInTheListsCodePage)
{
    // The bytes as each code page writes the name (Python's str.encode).
    struct Case {
        uint16_t codePage;
        QByteArray bytes;
        const char *name;
    };
    const Case cases[] = {
        {1251, "C:\\\xD2\xC5\xCA\xD1\xD2\xDB\\\xD7\xC5\xD5\xCE\xC2.TXT",
         "C:\\\xD0\xA2\xD0\x95\xD0\x9A\xD0\xA1\xD0\xA2\xD0\xAB\\\xD0\xA7\xD0\x95\xD0\xA5\xD0\x9E\xD0\x92.TXT"},
        {1252, "C:\\caf\xE9\\na\xEFve.txt", "C:\\caf\xC3\xA9\\na\xC3\xAFve.txt"},
        {1250, "C:\\\x9A" "el\\\xE8" "aj.txt", "C:\\\xC5\xA1" "el\\\xC4\x8D" "aj.txt"},
    };
    for (const Case &c : cases) {
        oldstats_rec old;
        old.filename = c.bytes;
        // The same byte is a different letter in each page: D2 is the Cyrillic "Т" in 1251 but "Ò"
        // in 1252. A fixed code page would pass one of these cases and garble the others.
        EXPECT_EQ(StatsOfOldRecord(old, c.codePage).file_name, QString::fromUtf8(c.name)) << c.codePage;
    }
}

TEST_F(OldConversion, WordListWordsFormsStatisticsAndSettings)
{
    OldWordList old = WordListOf({{"AND", 5}, {"GO", 9}, {"THE", 12}}, true, English);
    old.blocks[0][1].next = -1;  // GO heads a lemma; rank 1 is still entry 1
    // The forms' counts add up to 9, which is also the frequency given to GO. The document must
    // still show 9 for the head, so joining may not add them a second time.
    old.blocks[0][1].forms = {{4, SortCoded("GOES")}, {3, SortCoded("WENT")}, {2, SortCoded("GONE")}};
    // A second statistics record is made by copying the first and then giving it a name and counts
    // of its own.
    old.stats.push_back(old.stats[0]);
    old.stats[1].name = "C:\\t\\b.txt";
    old.stats[1].words = 7;
    old.stats[1].file_size = 70;
    TWordListLoadResult r = loadWordList(WordList16(old));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.stats->Count(), 2);
    int adopted = 0;
    // The list pointers are passed by reference and emptied by the call, so nothing may be read
    // from r.words or r.stats afterwards. The lambda catches the language identifier that the
    // conversion asks the store to adopt.
    auto doc = ConvertedOldWordlist(0, French, Western, [&](uint32_t lcid) { adopted = int(lcid); }, r.words,
                                    r.stats, r.settings);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(r.words) << "the old lists are released";
    EXPECT_FALSE(r.stats);
    // 1036 is the Windows identifier of French, the language asked for, although the old list
    // itself says English.
    EXPECT_EQ(adopted, 1036) << "the store was in English";
    EXPECT_EQ(doc->Words().LCID(), 1036u);

    TMVWordList &words = doc->Words();
    // The words are gathered as "word=frequency" and searched by content, so the test does not
    // depend on the order in which the document keeps them.
    QStringList got;
    for (int32_t i = 0; i < words.Count(); ++i)
        got << words.WordlistEntry(i)->data.w.ToWideString(1252) + u'=' +
                   QString::number(words.WordlistEntry(i)->data.f);
    EXPECT_TRUE(got.contains(QStringLiteral("GO=9"))) << got.join(u' ').toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("AND=5")));
    EXPECT_TRUE(got.contains(QStringLiteral("THE=12")));
    // One text was added for each entry, so the place in this list is also the entry's index in
    // the document.
    const int32_t head = int32_t(got.indexOf(QStringLiteral("GO=9")));
    EXPECT_EQ(words.JoinedCount(head), 3) << "the three forms are joined to the head";

    const QByteArray settings = doc->WordlistSettings.ToBytes();
    auto i32 = [&](int at) {
        int32_t v;
        std::memcpy(&v, settings.constData() + at, 4);
        return v;
    };
    EXPECT_EQ(i32(4), old.run_words);
    EXPECT_EQ(i32(8), 3);
    EXPECT_EQ(i32(12), 3);
    EXPECT_EQ(i32(16), 12);
    // The byte is converted to unsigned because a plain char may be signed, which would turn
    // values above 127 negative.
    EXPECT_EQ(uint8_t(settings[21]), 1);
    EXPECT_EQ(uint8_t(settings[22]), 1);
    EXPECT_EQ(uint8_t(settings[23]), 40);

    ASSERT_EQ(doc->StatsList().Count(), 2);
    // The overall figures are taken from the first statistics record and not summed up: the second
    // record's 7 words are not added.
    EXPECT_EQ(doc->StatsList().Overall_stats.tokens_used, old.stats[0].words);
    EXPECT_EQ(doc->StatsList().Overall_stats.file_name, QStringLiteral("overall"));
}

TEST_F(OldConversion, WordListsThatDoNotHoldWhatTheyAnnounceMakeNoDocumentAndSayWhy)
{
    // Each case damages a list that was loaded properly, so the refusal comes from the
    // conversion's own checks and not from the loader.
    struct Case {
        const char *what;
        std::function<void(TWordListLoadResult &)> spoil;
        const char *why;
    };
    const Case cases[] = {
        {"entries beyond the words held", [](TWordListLoadResult &r) { r.settings.entries = 4; },
         "the list announces 4 words but holds 3"},
        {"2^31-1 entries", [](TWordListLoadResult &r) { r.settings.entries = std::numeric_limits<int32_t>::max(); },
         "the list announces 2147483647 words but holds 3"},
        {"no entries", [](TWordListLoadResult &r) { r.settings.entries = 0; }, "the list holds no words"},
        {"a word missing",
         [](TWordListLoadResult &r) { const_cast<item_rec &>(r.words->Items(0)->At(1)).w = QByteArray(); },
         "word 2 of the list, or one of its forms, has no text"},
        {"a form without its word",
         [](TWordListLoadResult &r) {
             // The loaded items are given out as const, so the cast is needed to damage one. A
             // form's missing text is reported under the number of its head word.
             const_cast<item_rec &>(r.words->Items(0)->At(0)).lemmas->Items(0)->lemma_rec.w = QByteArray();
         },
         "word 1 of the list, or one of its forms, has no text"},
        {"no statistics", [](TWordListLoadResult &r) { r.stats.reset(); },
         "the list's words or statistics are missing"},
        {"a word met more often than the words run",
         [](TWordListLoadResult &r) {
             // With no running words in the settings, the count of the first statistics record is
             // used instead. AND with 5 stays within 6, so THE with 12 is the first to fail and is
             // named as word 2.
             r.settings.run_words = 0;
             r.stats->Items(0)->sr.words_in_file = 6;
         },
         "word 2 of the list is counted 12 times, more than the 6 running words of its texts"},
        {"a form met more often than the words run",
         [](TWordListLoadResult &r) {
             // The limit of 13 lets both AND and THE with 12 pass, so the form's 14 is what fails.
             // It is reported under word 1, its head.
             r.settings.run_words = 13;
             r.stats->Items(0)->sr.words_in_file = 0;
             const_cast<item_rec &>(r.words->Items(0)->At(0)).lemmas->Items(0)->lemma_rec.f = 14;
         },
         "word 1 of the list is counted 14 times, more than the 13 running words of its texts"},
    };
    for (const Case &c : cases) {
        // The list is made anew for each case, because the conversion may release what it is given
        // and the damage must not carry over.
        OldWordList old = WordListOf({{"AND", 5}, {"THE", 12}, {"ZOO", 1}}, true, English);
        // The most frequent word is THE, entry 2, so the link keeps the value 2. The minus sign
        // marks the word in this slot, AND, as having forms.
        old.blocks[0][0].next = -2;
        old.blocks[0][0].forms = {{1, SortCoded("ANDS")}};
        TWordListLoadResult r = loadWordList(WordList16(old));
        ASSERT_TRUE(r.ok) << c.what;
        c.spoil(r);
        QString why;
        EXPECT_FALSE(ConvertedOldWordlist(0, English, Western, nullptr, r.words, r.stats, r.settings, &why)) << c.what;
        // The whole message is compared, since it tells the user which word is at fault. Words are
        // counted from 1 in it.
        EXPECT_EQ(why, QString::fromLatin1(c.why)) << c.what;
    }
}

TEST_F(OldConversion, ConcordanceCarriesWordCountsLinesAndTexts)
{
    OldConc c;
    c.signature = QByteArray(list_signature32[10]);
    c.settings.concordance_word = "caf\xE9";
    c.settings.current_entries = 3;  // the loader counts the lines
    c.settings.original_entries = 5;
    c.settings.language = English;
    c.folders = {"C:\\texts", "/corpus"};
    // The third number is the text's folder, counted from 1. With two folders, 0 names none and 3
    // is past the end, so two of the four texts cannot be given a full name.
    FileDetail gone{10, 100, 0, "gone.txt"};
    FileDetail first{20, 200, 1, "first.txt"};
    FileDetail past{30, 300, 3, "past.txt"};
    FileDetail second{40, 400, 2, "second.txt"};
    c.details = {gone, first, past, second};
    c.settings.with_collocates = 0;
    ConcLine a;
    a.line = "the caf\xE9 is open";
    // The centre is the blank at 3 and moves to the "c" at 4. The next position is the blank at 8,
    // which leaves the four bytes of the word.
    a.order = {0, 0, 0, 0, 0, 3, 8, 11, 16, 16, 16, 16};
    a.wordnum = 77;
    a.where = 1234;
    // Texts are numbered from 1 by their place in the old details, those that will be left out
    // included.
    a.filenum = 2;  // first.txt
    a.categ = 3;
    ConcLine b = a;
    b.filenum = 4;  // second.txt
    b.categ = 40;
    ConcLine d = a;
    d.filenum = 1;  // gone.txt, left out
    d.categ = 0;
    c.lines = {a, b, d};
    TConcLoadResult r = loadConc(Conc32(c));
    ASSERT_TRUE(r.ok);
    // A longer word in the store's settings leaves no trace.
    TConcSettingsRec32 previous;
    const QString longer = QStringLiteral("elephantine");
    // "elephantine" is longer than "café". If the new word were merely copied over it, the field
    // would read "caféhantine".
    std::copy(longer.utf16(), longer.utf16() + longer.size(), previous.search_word.begin());
    SetConcSaveRec(previous);

    auto doc = ConvertedOldConcordance(10, English, nullptr, *r.lines, *r.details, *r.folders, r.settings);
    ASSERT_TRUE(doc);
    EXPECT_EQ(QString(reinterpret_cast<const QChar *>(doc->fSettings.search_word.data())),
              QString::fromUtf8("caf\xC3\xA9"));
    // The word takes four UTF-16 units, and all the units behind it have to be zero, not just the
    // one that ends it.
    EXPECT_TRUE(std::all_of(doc->fSettings.search_word.begin() + 4, doc->fSettings.search_word.end(),
                            [](char16_t u) { return u == 0; }));
    EXPECT_EQ(doc->fSettings.current_entries, 3);
    EXPECT_EQ(doc->fSettings.original_entries, 5);
    ASSERT_EQ(doc->SearchWords().Count(), 1);

    TConcordFilenamelist &names = doc->Filenames();
    ASSERT_EQ(names.Count(), 2) << "the texts without a folder are left out";
    // The full name is joined with the delimiter of its own folder, a backslash here and a slash
    // for the second text.
    EXPECT_EQ(names.FullFilename(0), QStringLiteral("C:\\texts\\first.txt"));
    EXPECT_EQ(names.WordsInSourceFile(0), 200);
    EXPECT_EQ(names.FullFilename(1), QStringLiteral("/corpus/second.txt"));
    EXPECT_EQ(names.WordsInSourceFile(1), 400);

    TConcordanceList &lines = doc->ConcordanceList();
    ASSERT_EQ(lines.Count(), 3);
    // Leaving out texts changes the numbers: old text 2 becomes 1 and old text 4 becomes 2. A line
    // whose text was left out is kept and gets -1. These numbers count from 1, whereas
    // FullFilename above counts from 0.
    const int32_t wantFile[] = {1, 2, -1};
    // The categories follow the same rule as above: 3 + 64 is "C", 40 + 64 is "h", and 0 gives
    // none.
    const char *wantCategory[] = {"C", "h", ""};
    for (int i = 0; i < 3; ++i) {
        const TConcordEntryRec &e = lines.Line(i)->fData;
        EXPECT_EQ(e.filename_num, wantFile[i]) << i;
        EXPECT_EQ(e.word_num, 77);
        EXPECT_EQ(e.byte_position, 1234u);
        EXPECT_EQ(e.midpoint, 4);
        EXPECT_EQ(e.fixed_sort_positions[_centre].word_length, 4);
        EXPECT_EQ(lines.Line(i)->LineText(), QString::fromUtf8("the caf\xC3\xA9 is open"));
        EXPECT_EQ(lines.GetACategoryString(i, 2), QString::fromLatin1(wantCategory[i])) << i;
    }
    EXPECT_FALSE(doc->CollocatesComputed());
    EXPECT_EQ(doc->CollocateList().Count(), 0);
}

TEST_F(OldConversion, ADocumentIsSavedUnderANameThatIsNotUtf8AndReplacesItKeepingItsMode)
{
    // A lone E9 at the end of a name is not valid UTF-8, and neither is the FF in the file's name.
    // Both the folder and the file therefore test the way from bytes to QString and back.
    const QByteArray folder = QFile::encodeName(scratch.file(QStringLiteral("d"))) + "\xE9";
    const QByteArray raw = folder + "/list\xFF.lst";
    ASSERT_EQ(::mkdir(folder.constData(), 0777), 0);
    // The save gets the decoded name, while the checks use the raw bytes. Finding the file by
    // those bytes shows that no byte was changed on the way.
    const QString name = DecodedFileName(raw);
    // The new file comes first, because the second round needs a file at the same place to
    // replace.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an old file" : "new");
        if (existing) {
            FILE *f = std::fopen(raw.constData(), "wb");
            ASSERT_TRUE(f);
            std::fputs("old bytes", f);
            std::fclose(f);
            // Setting the mode explicitly makes it independent of the process's umask, so the
            // comparison after the save has a known value.
            ASSERT_EQ(::chmod(raw.constData(), 0640), 0);
        }
        // A holder without lists is enough here, since it is the saving that is tested and not the
        // contents.
        T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
        QString why;
        ASSERT_TRUE(SaveConvertedDocument(doc, name, why)) << why.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(raw.constData(), &st), 0);
        EXPECT_GT(st.st_size, 57);
        if (existing)
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        // Only the file itself is in the folder: no stand-in is left.
        DIR *listing = ::opendir(folder.constData());
        ASSERT_TRUE(listing);
        QList<QByteArray> names;
        while (const dirent *entry = ::readdir(listing))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        ::closedir(listing);
        // A complete listing is compared, so a temporary file left beside the document would make
        // the test fail, in both rounds.
        EXPECT_EQ(names, QList<QByteArray>{"list\xFF.lst"});
    }
    // A folder that is not there fails with a reason and makes nothing.
    QString why;
    T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    // The folder "none\xFF" was never made, so the save has nowhere to write. It must return false
    // and fill in the reason, not create the folder.
    EXPECT_FALSE(SaveConvertedDocument(doc, DecodedFileName(folder + "/none\xFF/x.lst"), why));
    EXPECT_FALSE(why.isEmpty());
    ::unlink(raw.constData());
    ::rmdir(folder.constData());
}

}  // namespace

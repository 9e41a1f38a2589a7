// The corpus tools read a text as the characters it holds: the same words
// whatever its encoding, whatever texts were read before it, and whether its
// chunks end at line breaks or not; and the same words as the small
// programs' reader finds in it.
#include "core/batch_procedures.h"
#include "core/chosenfilesbaseU_new.h"
#include "core/text_memory_stream.h"
#include "corpus/make_concordance.h"
#include "corpus/make_wordlist.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/possibly_dodgy_text_stringlist.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <QMap>

#include <gtest/gtest.h>

#include <algorithm>

namespace encoding_agreement {

using testsupport::ScratchDir;

// A word list as words and their frequencies, and its running words.
struct TWords {
    QMap<QString, int32_t> frequencies;
    // In the expected lists this equals the sum of the frequencies, so a word that is counted but
    // not listed shows up.
    int32_t running = 0;
    bool operator==(const TWords &) const = default;
};

// GoogleTest prints a failed comparison through this operator. It must stay in the namespace of
// TWords to be found.
std::ostream &operator<<(std::ostream &out, const TWords &words)
{
    out << words.running << " running words:";
    for (auto it = words.frequencies.cbegin(); it != words.frequencies.cend(); ++it)
        out << ' ' << it.key().toStdString() << '=' << it.value();
    return out;
}

// Each call makes its own file set and holder, so two calls share nothing but process-wide state.
// A leak through that state is what the order tests would show.
TWords WordListOf(const QStringList &paths)
{
    TMVFileDetails chosen(false, nullptr, 0);
    for (const QString &p : paths)
        EXPECT_TRUE(chosen.ToolAddAFile(p)) << p.toStdString();
    T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    int32_t converted = -1;
    EXPECT_TRUE(doc.MakeWordlist(chosen, bmOneList, 0, converted));
    TWords words;
    TMVWordList &list = doc.Words();
    // Inserting replaces an earlier value for the same word. If the list held a word twice, its
    // frequency here would be too low and the comparison would fail.
    for (int32_t i = 0; i < list.Count(); ++i)
        words.frequencies.insert(list.WordlistEntry(i)->data.w.ToWideString(1252), list.WordlistEntry(i)->data.f);
    words.running = doc.WordlistSettings.running_words;
    return words;
}

// A concordance line: its place in the text and what it shows.
struct TLine {
    uint32_t byte = 0;
    int32_t word = 0;
    QString shown;
    bool operator==(const TLine &) const = default;
    // The byte position is compared first, so sorting puts the lines in text order. The other
    // members only settle ties.
    bool operator<(const TLine &other) const { return std::tie(byte, word, shown) < std::tie(other.byte, other.word, other.shown); }
};

// The lines of each text (by its file name), in text order.
QMap<QString, QList<TLine>> ConcordanceOf(const QStringList &paths, const QString &searchWord)
{
    // The present settings are read, changed in three places and stored before the holder is made.
    // They are not put back at the end of the function.
    TConcSettingsRec32 s;
    GetConcSaveRec(s);
    s.entries_wanted_per_sw = 1000;
    s.CharactersToSaveOnDisk = 40;
    s.avoid_hits_within = -1;
    SetConcSaveRec(s);
    T_WholeConcordHolder doc;
    // This is a reference into doc, so the search words are set up with the same tag brackets and
    // language as the document that will use them.
    const textsett_rec32 &ts = doc.TextSettings;
    TSearchWordItems words(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
    words.AddASearchWord(searchWord);
    TMVFileDetails texts(false, nullptr, 0);
    for (const QString &p : paths)
        EXPECT_TRUE(texts.ToolAddAFile(p)) << p.toStdString();
    TConcordShowIndividualProgress progress;
    int32_t converted = -1;
    EXPECT_TRUE(MakeConcordance(doc, nullptr, progress, texts, words, nullptr, nullptr, nullptr, 0, converted, 10, 0,
                                false));
    QMap<QString, QList<TLine>> lines;
    TConcordanceList &list = doc.ConcordanceList();
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TConcordEntryRec &hit = list.Line(i)->fData;
        // The hit counts files from 1 and the file table from 0. Only the part after the last
        // slash becomes the key, so texts of the same name in different folders would be merged.
        const QString file = doc.Filenames().FullFilename(hit.filename_num - 1).section(u'/', -1);
        lines[file] << TLine{hit.byte_position, hit.word_num, list.BuildLineText(i).trimmed()};
    }
    // The list's own order may follow the order in which the texts were read. Sorting within each
    // text lets results from different orders be compared directly.
    for (QList<TLine> &of : lines)
        std::sort(of.begin(), of.end());
    return lines;
}

// The mark is read as a C string and ends at its first zero byte. The marks used here have none;
// one with a zero byte would be cut short.
QByteArray Marked(const char *mark, const QByteArray &bytes) { return QByteArray(mark) + bytes; }

QByteArray InWindows1252(const QString &text)
{
    // These texts hold Latin-1 letters only, which windows-1252 writes as
    // the same byte.
    return text.toLatin1();
}

class TextEncodingAgreement : public ::testing::Test {
protected:
    // Settings, tool, batch state and run flags are process-wide, so they are set afresh before
    // each test, whatever ran earlier.
    void SetUp() override
    {
        SetAllDefaults();
        SetCurrentTool(0);
        ResetBatchProcedures();
        ProcessRunContext().Global_run_without_error_messages = false;
        ProcessRunContext().panic_mode = 0;
    }
    void TearDown() override
    {
        ResetBatchProcedures();
        SetAllDefaults();
        ProcessRunContext().panic_mode = 0;
    }
    ScratchDir dir;
    TRecordingNotifier notices;
    // Declared after notices, so it is destroyed first and never refers to a notifier that is
    // gone.
    TScopedNotifier scoped{notices};
};

const QString French = QStringLiteral("\u00c9l\u00e8ve et caf\u00e9. \u00c0 Besan\u00e7on, \u00e9l\u00e8ve et na\u00efve!\r\n"
                                      "Caf\u00e9 cr\u00e8me, \u00e9t\u00e9.\r\n");
// Counted by hand.
const TWords FrenchWords{{{QStringLiteral("\u00c0"), 1},
                          {QStringLiteral("BESAN\u00c7ON"), 1},
                          {QStringLiteral("CAF\u00c9"), 2},
                          {QStringLiteral("CR\u00c8ME"), 1},
                          {QStringLiteral("ET"), 2},
                          {QStringLiteral("NA\u00cfVE"), 1},
                          {QStringLiteral("\u00c9L\u00c8VE"), 2},
                          {QStringLiteral("\u00c9T\u00c9"), 1}},
                         11};
// No letter here exists in windows-1252, so a reader that falls back to that code page cannot give
// the right words. The accented Greek letters must keep their accents in upper case.
const QString GreekRussian = QStringLiteral("\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5. "
                                            "\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440, "
                                            "\u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1!\r\n");
const TWords GreekRussianWords{{{QStringLiteral("\u039a\u0391\u039b\u0397\u039c\u0388\u03a1\u0391"), 2},
                                {QStringLiteral("\u039a\u038c\u03a3\u039c\u0395"), 1},
                                {QStringLiteral("\u041f\u0420\u0418\u0412\u0415\u0422"), 1},
                                {QStringLiteral("\u041c\u0418\u0420"), 1}},
                               5};

}  // namespace encoding_agreement

using namespace encoding_agreement;

TEST_F(TextEncodingAgreement, EveryEncodingGivesTheSameWordsInBothReaders)
{
    // The text and the expected words are held by reference. That is sound because they name
    // constants that outlive the table.
    const struct {
        const char *name;
        const QString &text;
        const TWords &expected;
        bool inWindows1252;
    } texts[] = {{"French", French, FrenchWords, true}, {"Greek and Russian", GreekRussian, GreekRussianWords, false}};
    for (const auto &t : texts) {
        // The forms without a mark must be recognised from their bytes alone. An empty array
        // stands for an encoding that cannot hold the text.
        const struct {
            const char *name;
            QByteArray bytes;
        } encodings[] = {
            {"UTF-8", t.text.toUtf8()},
            {"UTF-8 with mark", Marked("\xef\xbb\xbf", t.text.toUtf8())},
            {"UTF-16LE with mark", Marked("\xff\xfe", testsupport::Utf16(t.text, true))},
            {"UTF-16BE with mark", Marked("\xfe\xff", testsupport::Utf16(t.text, false))},
            {"UTF-16LE without mark", testsupport::Utf16(t.text, true)},
            {"windows-1252", t.inWindows1252 ? InWindows1252(t.text) : QByteArray()},
        };
        for (const auto &e : encodings) {
            if (e.bytes.isEmpty())
                continue;
            const std::string what = std::string(t.name) + " in " + e.name;
            // The same file name is written again for each encoding, so an encoding remembered by
            // name from the round before would give wrong words here.
            const QString text = dir.write(QStringLiteral("text.txt"), e.bytes);
            EXPECT_EQ(WordListOf({text}), t.expected) << what;

            // The programs' reader finds the same characters: their word
            // list, from the suite's own UTF-16, is the same too.
            TTextFileEncoding found;
            // A byte-order mark must not come through as a character: the text it is compared with
            // has none.
            const QString decoded = TPossiblyDodgyTextStringlist::DecodedText(e.bytes, found);
            EXPECT_EQ(decoded, t.text) << what;
            const QString asRead = dir.write(QStringLiteral("as_read.txt"),
                                             TPossiblyDodgyTextStringlist::EncodedText(decoded, TTextFileEncoding::Unicode()));
            EXPECT_EQ(WordListOf({asRead}), t.expected) << what;
        }
    }
}

TEST_F(TextEncodingAgreement, TextsGiveTheSameResultsInAnyOrder)
{
    const QString marked = dir.write(QStringLiteral("marked.txt"), Marked("\xef\xbb\xbf", French.toUtf8()));
    const QString other = QStringLiteral("Une \u00e9l\u00e8ve na\u00efve.\r\n");
    const QString eightBit = dir.write(QStringLiteral("cp1252.txt"), InWindows1252(other));
    const QString unmarked = dir.write(QStringLiteral("unmarked.txt"), other.toUtf8());
    const QString searchWord = QStringLiteral("\u00e9l\u00e8ve");

    TWords two = FrenchWords;
    two.frequencies[QStringLiteral("UNE")] = 1;
    two.frequencies[QStringLiteral("\u00c9L\u00c8VE")] += 1;
    two.frequencies[QStringLiteral("NA\u00cfVE")] += 1;
    two.running += 3;
    EXPECT_EQ(WordListOf({marked, eightBit}), two);
    EXPECT_EQ(WordListOf({eightBit, marked}), two);

    // The marked text has the search word once with a capital and once without, so its two hits
    // also show that case is ignored.
    const QMap<QString, QList<TLine>> lines = ConcordanceOf({marked, eightBit}, searchWord);
    EXPECT_EQ(lines.value(QStringLiteral("marked.txt")).size(), 2);
    // This must stop the test on failure, since first() may not be called on an empty list.
    ASSERT_EQ(lines.value(QStringLiteral("cp1252.txt")).size(), 1);
    EXPECT_EQ(lines.value(QStringLiteral("cp1252.txt")).first().shown, other.trimmed());
    // The hit comes after "Une ", which is four bytes. As these are plain ASCII, the position is
    // the same in windows-1252 and in UTF-8.
    EXPECT_EQ(lines.value(QStringLiteral("cp1252.txt")).first().byte, 4u);
    EXPECT_EQ(ConcordanceOf({eightBit, marked}, searchWord), lines);

    // An unmarked UTF-8 text among them is UTF-8 whether it comes before or
    // after the marked one.
    TWords three = two;
    three.frequencies[QStringLiteral("UNE")] += 1;
    three.frequencies[QStringLiteral("\u00c9L\u00c8VE")] += 1;
    three.frequencies[QStringLiteral("NA\u00cfVE")] += 1;
    three.running += 3;
    QStringList order{eightBit, unmarked, marked};
    // next_permutation stops after the last order in sorted sequence, so only a sorted start
    // visits all six orders.
    std::sort(order.begin(), order.end());
    do {
        EXPECT_EQ(WordListOf(order), three) << order.join(u' ').toStdString();
        const QMap<QString, QList<TLine>> all = ConcordanceOf(order, searchWord);
        EXPECT_EQ(all.value(QStringLiteral("marked.txt")), lines.value(QStringLiteral("marked.txt")));
        EXPECT_EQ(all.value(QStringLiteral("cp1252.txt")), lines.value(QStringLiteral("cp1252.txt")));
        // The unmarked file holds the same sentence as the windows-1252 one, so its line must
        // match that one in byte, word number and shown text.
        EXPECT_EQ(all.value(QStringLiteral("unmarked.txt")), lines.value(QStringLiteral("cp1252.txt")));
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(TextEncodingAgreement, ATextWithoutLineBreaksReadsAsTheSameTextWithThem)
{
    // Words and a needle laid across every 2 MiB, where a chunk of the text
    // without line breaks would otherwise end; the line breaks of the other
    // text stand where this one has spaces, so every byte keeps its place.
    constexpr qsizetype size = 5 * 1024 * 1024;
    // The words are in upper case already, so they serve unchanged as keys of the expected list.
    // The second set mixes characters of one and two bytes.
    const struct {
        const char *name;
        QStringList words;
        QString needle;
    } cases[] = {
        {"ASCII", {QStringLiteral("IN"), QStringLiteral("THE"), QStringLiteral("BEGINNING"), QStringLiteral("WAS")},
         QStringLiteral("INIQUITY")},
        {"UTF-8",
         {QStringLiteral("BESAN\u00c7ON"), QStringLiteral("L\u00c0"), QStringLiteral("\u00c9T\u00c9"),
          QStringLiteral("\u0391\u039b\u03a6\u0391")},
         QStringLiteral("\u039a\u0391\u039b\u0397\u039c\u0388\u03a1\u0391")},
    };
    for (const auto &c : cases) {
        // The text and its expected counts grow together in the loop, so the counts follow from
        // what was really written, padding included.
        QByteArray withBreaks;
        TWords expected;
        // The next place where a chunk would end. It moves on by one chunk after each needle: 2
        // MiB, 4 MiB, then 6 MiB, which the 5 MiB text never reaches.
        qsizetype boundary = qsizetype(TextChunkSize);
        for (int n = 0; withBreaks.size() < size; ++n) {
            QByteArray word = c.words[n % c.words.size()].toUtf8();
            // Well before the boundary, so that the needle can start 4 bytes
            // before it.
            if (withBreaks.size() + 64 >= boundary) {
                // The longest word and its space take 10 bytes, so the text is still at least 55
                // bytes short of the boundary here. Padding goes in steps of two bytes while it
                // fits. For a boundary at 2097152 the needle must start at 2097148; if the steps
                // end at 2097147, one more space fills the gap without adding a word.
                while (withBreaks.size() + 2 <= boundary - 4) {
                    withBreaks += "A ";
                    ++expected.frequencies[QStringLiteral("A")];
                    ++expected.running;
                }
                if (withBreaks.size() < boundary - 4)
                    withBreaks += ' ';
                // The needle takes the place of this round's word and is counted below like any
                // other. Its first four bytes lie before the boundary: four letters in the ASCII
                // case, two Greek letters in the other, so no character is split.
                word = c.needle.toUtf8();
                boundary += qsizetype(TextChunkSize);
            }
            withBreaks += word;
            // Break and space are one byte each, so swapping them moves nothing. A break follows
            // every twelfth word.
            withBreaks += n % 12 == 11 ? '\n' : ' ';
            ++expected.frequencies[QString::fromUtf8(word)];
            ++expected.running;
        }
        QByteArray oneLine = withBreaks;
        oneLine.replace('\n', ' ');
        const QString broken = dir.write(QStringLiteral("lines.txt"), withBreaks);
        const QString unbroken = dir.write(QStringLiteral("one_line.txt"), oneLine);

        EXPECT_EQ(WordListOf({unbroken}), expected) << c.name;
        EXPECT_EQ(WordListOf({broken}), expected) << c.name;

        const QList<TLine> hits = ConcordanceOf({broken}, c.needle).value(QStringLiteral("lines.txt"));
        // One needle lies at 2 MiB and one at 4 MiB. A needle cut in two by a chunk's end would be
        // missing here.
        EXPECT_EQ(hits.size(), 2) << c.name;
        const QList<TLine> oneLineHits = ConcordanceOf({unbroken}, c.needle).value(QStringLiteral("one_line.txt"));
        // The loop indexes both lists with the same number, so unequal sizes must end the test
        // first.
        ASSERT_EQ(oneLineHits.size(), hits.size()) << c.name;
        for (qsizetype i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(oneLineHits[i].byte, hits[i].byte) << c.name;
            EXPECT_EQ(oneLineHits[i].word, hits[i].word) << c.name;
            // The positions are 2097148 and 4194300. Checking them against the formula catches an
            // error that both texts might share.
            EXPECT_EQ(oneLineHits[i].byte, uint32_t((i + 1) * TextChunkSize - 4)) << c.name;
        }
    }
}

// The index handler over real files: a new index saved empty and with two
// texts against hand-written bytes, look-ups of words and phrases on the
// reopened index, adding texts, runs that never save or fail, opening
// indexes that are old, partial or broken, the type frequencies against
// tr | sort | uniq -c, and the text export.
#include "corpus/index_handler.h"
#include "corpus/tree_seed_words.h"

#include "core/batch_procedures.h"
#include "core/mv_stats_list.h"
#include "core/work_derived.h"
#include "outside/generalruntime_const.h"
#include "outside/my_types.h"
#include "outside/my_string_functions.h"
#include "outside/my_types_mini.h"
#include "outside/notifier.h"
#include "outside/run_context.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "index_fixture.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopedValueRollback>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

using testsupport::hexBytes;
using indexfixture::IndexHeader;
using indexfixture::Int32Bytes;
using testsupport::ScratchDir;

namespace {

int32_t Int32At(const QByteArray &bytes, qsizetype offset)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
}

QByteArray StandardHeadingsAndEmptyNotes()
{
    TGridHeaderList headings(ListTypeOf(TListKind::Index));
    headings.LoadStandardSet(ListTypeOf(TListKind::Index));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    headings.SaveToStream(buffer);
    TMorvelinStringlist().SaveToStream(buffer);
    return bytes;
}

// Feeds texts the way the word-list maker does: words are runs of ASCII
// letters and digits, numbered from 1 over the whole run, each with its
// byte position and the text number the handler gives out; a word directly
// followed by "." ends a sentence, by "," is followed by punctuation.
class Feeder {
public:
    explicit Feeder(TIndexHandler &handler) : h(handler) {}

    void Text(const QByteArray &text)
    {
        textNumber = handNumber > 0 ? handNumber : h.NextTextNumber();
        h.SetRunningWordsAtFileStart(runningWords);
        qsizetype i = 0;
        while (i < text.size()) {
            if (!isWordChar(text[i])) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            while (i < text.size() && isWordChar(text[i]))
                ++i;
            uint8_t feature = 0;
            if (i < text.size() && text[i] == '.')
                feature = tfSentenceEnd;
            else if (i < text.size() && text[i] == ',')
                feature = tfPunctuationFollows;
            ++runningWords;
            const QString word = QString::fromLatin1(text.mid(start, i - start));
            EXPECT_TRUE(h.HandleAWord(types, word, QStringView(), int32_t(word.size()), 0, textNumber, start,
                                      runningWords, 0, feature));
        }
        EXPECT_TRUE(h.MakeLastEntryEOT());
    }
    static bool isWordChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    TIndexHandler &h;
    // A number every text is filed under, as makers of older versions gave
    // each run's texts; 0 takes the handler's.
    int32_t handNumber = 0;
    int32_t textNumber = 0;
    int32_t runningWords = 0;
    int32_t types = 0;
};

std::unique_ptr<TIndexHandler> Handler(const QString &name, TIndexFileOpeningMode mode)
{
    auto h = std::make_unique<TIndexHandler>(nullptr, nullptr, name, mode, wordlist_settings_rec{});
    h->SetShuffleSeed(12345);
    return h;
}

// The index of "the cat. the dog" and "the dog", saved.
void MakeTwoTextIndex(const QString &name, int32_t minTypeFrequency = 0)
{
    auto h = Handler(name, imMakeNew);
    ASSERT_TRUE(h->LoadedTheFiles());
    Feeder feed(*h);
    feed.Text("the cat. the dog");
    feed.Text("the dog");
    h->IndexSettings.min_type_frequency = minTypeFrequency;
    one_text_stats_rec text;
    text.file_name = QStringLiteral("/texts/one.txt");
    h->Stats()->AddStats(text);
    text.file_name = QStringLiteral("/texts/two.txt");
    h->Stats()->AddStats(text);
    wordlist_settings_rec settings;
    settings.running_words = feed.runningWords;
    ASSERT_TRUE(h->ProcessAfterWordHandling(2, settings, {}));
}

QStringList FilesIn(const ScratchDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

std::map<QString, QByteArray> Snapshot(const ScratchDir &dir)
{
    std::map<QString, QByteArray> files;
    for (const QString &name : FilesIn(dir))
        files[name] = ScratchDir::read(dir.file(name));
    return files;
}

QStringList PlacesOf(TIndexHandler &h, const QString &word)
{
    QStringList places;
    const auto list = h.ListOfAllContextsToAWord(word);
    for (int i = 0; i < list->Count(); ++i) {
        const TTokenAndPlaceRec &p = list->Items(i).data;
        places << QStringLiteral("%1:%2@%3").arg(p.index_place).arg(p.data.file_number).arg(p.data.file_byte_position);
    }
    return places;
}

}  // namespace

TEST(IndexHandler, NewEmptyIndexAgainstHandWrittenBytes)
{
    ScratchDir dir;
    const QString name = dir.file("empty.tokens");
    {
        auto h = Handler(name, imMakeNew);
        ASSERT_TRUE(h->LoadedTheFiles());
        ASSERT_TRUE(h->Save(nullptr, nullptr));
    }
    const QByteArray tokens = ScratchDir::read(dir.file("empty.tokens"));
    // Header, count 0 and the settings block, then the set stamp.
    ASSERT_EQ(tokens.size(), 3413 + TIndexSetStamp::Size);
    EXPECT_EQ(tokens.mid(3413, 8), QByteArray("MVIXSET1"));
    EXPECT_EQ(tokens.left(61), IndexHeader() + Int32Bytes(0));
    EXPECT_EQ(Int32At(tokens, 61), -1);                       // running words at open, stored as -(0+1)
    EXPECT_EQ(uint8_t(tokens[61 + 3032]), 7);                 // association settings version
    EXPECT_GE(Int32At(tokens, 61 + 3288), 1);                 // save counter
    const QByteArray types = ScratchDir::read(dir.file("empty.types"));
    EXPECT_EQ(types.chopped(TIndexSetStamp::Size), IndexHeader() + Int32Bytes(0) + StandardHeadingsAndEmptyNotes());
    EXPECT_EQ(types.right(TIndexSetStamp::Size), tokens.right(TIndexSetStamp::Size)) << "one save's stamp";
    // Only the four index files remain: no working copy is left behind.
    EXPECT_EQ(FilesIn(dir), (QStringList{"empty.markup", "empty.stats", "empty.tokens", "empty.types"}));
}

TEST(IndexHandler, TwoTextsGiveTheLayouts)
{
    ScratchDir dir;
    MakeTwoTextIndex(dir.file("two.tokens"));
    const QByteArray tokens = ScratchDir::read(dir.file("two.tokens"));
    ASSERT_EQ(tokens.size(), 61 + 6 * 16 + 3352 + TIndexSetStamp::Size);
    EXPECT_EQ(tokens.left(61), IndexHeader() + Int32Bytes(6));
    // Types: the 0, cat 1, dog 2. Token i at 61 + 16i.
    EXPECT_EQ(tokens.mid(61, 6 * 16), hexBytes("00000000 02000000 01000000 00000000"    // the
                                               "01000020 ffffffff 01000000 04000000"    // cat.
                                               "00000000 04000000 01000000 09000000"    // the
                                               "02000080 05000000 01000000 0d000000"    // dog, text end
                                               "00000000 ffffffff 02000000 00000000"    // the
                                               "02000080 ffffffff 02000000 04000000")); // dog, text end
    EXPECT_EQ(Int32At(tokens, 61 + 96), -1);             // nothing indexed before this run
    EXPECT_EQ(Int32At(tokens, 61 + 96 + 3220), 6);       // running words so far

    const QByteArray types = ScratchDir::read(dir.file("two.types"));
    const QByteArray entries = Int32Bytes(73) + Int32Bytes(104) + Int32Bytes(135)
                               + hexBytes("00000000 04000000 00000000 05000000 02000000 03000000 03000000 746865")
                               + hexBytes("01000000 01000000 01000000 02000000 01000000 01000000 03000000 636174")
                               + hexBytes("03000000 05000000 02000000 06000000 02000000 02000000 03000000 646f67");
    EXPECT_EQ(types.left(166), IndexHeader() + Int32Bytes(3) + entries);
}

TEST(IndexHandler, ReopenedReadOnlyAnswersLookUps)
{
    ScratchDir dir;
    MakeTwoTextIndex(dir.file("two"));
    auto h = Handler(dir.file("two"), imReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    EXPECT_EQ(h->TotalTokensInIndex, 6);
    EXPECT_EQ(h->overall_index_types, 3u);
    EXPECT_EQ(h->IndexSettings.running_words_at_open, 6);

    EXPECT_EQ(PlacesOf(*h, "the"), (QStringList{"0:1@0", "2:1@9", "4:2@0"}));
    EXPECT_EQ(PlacesOf(*h, "cat"), (QStringList{"1:1@4"}));
    EXPECT_EQ(h->WordNumberFromWord(u"dog"), 2u);
    EXPECT_EQ(h->WordNumberFromWord(u"bird"), NoTypeNumber);
    EXPECT_EQ(h->ListOfAllContextsToAWord(u"bird")->Count(), 0);
    EXPECT_EQ(TIndexHandler::WidestringFromPointer(h->WordFromWordType(1)), QStringLiteral("cat"));
    EXPECT_EQ(h->WordFromWordType(3), nullptr);
    const TIndexTypeRec *the = h->PointerFromWordType(0);
    ASSERT_NE(the, nullptr);
    EXPECT_EQ(the->n_texts, 2);
    EXPECT_EQ(the->freq, 3);

    TConcordJumpToList places;
    h->AddListOfAllContextsTo(u"dog", places);
    ASSERT_EQ(places.Count(), 2);
    EXPECT_EQ(places.Items(0).data.file_number, 0);
    EXPECT_EQ(places.Items(0).data.byte_position, 13u);
    EXPECT_EQ(places.Items(1).data.file_number, 1);

    struct Phrase {
        const char16_t *text;
        QList<QPair<int32_t, uint32_t>> jumps;
    };
    const Phrase phrases[] = {
        {u"the dog", {{0, 9}, {1, 0}}},
        {u"  the   dog ", {{0, 9}, {1, 0}}},
        {u"the cat", {{0, 0}}},
        {u"the bird", {}},
        // "dog" ends the first text and "the" begins the second.
        {u"dog the", {}},
        {u"", {}},
        {u"   ", {}},
    };
    for (const Phrase &p : phrases) {
        const auto jumps = h->AllContextsOf(QStringView(p.text));
        QList<QPair<int32_t, uint32_t>> got;
        for (int i = 0; i < jumps->Count(); ++i)
            got.append({jumps->Items(i).data.file_number, jumps->Items(i).data.byte_position});
        EXPECT_EQ(got, p.jumps) << QString::fromUtf16(p.text).toStdString();
    }
    QString tooLong;
    for (int i = 0; i < MaxPhraseWords + 1; ++i)
        tooLong += QStringLiteral("the ");
    EXPECT_EQ(h->AllContextsOf(tooLong)->Count(), 0);

    TStringAndBooleanRec joined = h->TypeRecArrayToString({0, AnyWordTypeNumber, 2});
    EXPECT_EQ(joined.s, QStringLiteral("the * dog"));
    EXPECT_TRUE(joined.b);
    EXPECT_FALSE(h->TypeRecArrayToString({0, 17}).b);
    EXPECT_EQ(h->AddHeadWordToExtras(u"cat", 1), 1);
    EXPECT_EQ(h->AddHeadWordToExtras(u"cow", 1), -1);
    EXPECT_EQ(h->AddVariantToExtras(u"cow", 0, 1), -1);
}

TEST(IndexHandler, MinimumTypeFrequencyLeavesRareTypesOutButCountsTheirTokens)
{
    ScratchDir dir;
    MakeTwoTextIndex(dir.file("rare"), 3);
    auto h = Handler(dir.file("rare"), imReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    EXPECT_NE(h->PointerFromWordType(0), nullptr);
    EXPECT_EQ(h->PointerFromWordType(1), nullptr);
    EXPECT_EQ(h->PointerFromWordType(2), nullptr);
    EXPECT_EQ(h->TotalTokensInIndex, 6);
    EXPECT_EQ(h->TypeIndexTree->fTotal_tokens, 6);
    EXPECT_EQ(h->least_frequent_entry_showing, 3);
    // A re-read keeps the filter unless asked for every type, and the
    // index's minimum stays as it is either way.
    EXPECT_TRUE(h->ReadAllTypesAgain());
    EXPECT_EQ(h->PointerFromWordType(1), nullptr);
    EXPECT_EQ(h->IndexSettings.min_type_frequency, 3);
    EXPECT_TRUE(h->ReadAllTypesAgain(1));
    EXPECT_NE(h->PointerFromWordType(1), nullptr);
    EXPECT_EQ(h->IndexSettings.min_type_frequency, 3);
}

TEST(IndexHandler, AddingTextsContinuesTheChains)
{
    ScratchDir dir;
    MakeTwoTextIndex(dir.file("grow"));
    {
        auto h = Handler(dir.file("grow"), imAddTexts);
        ASSERT_TRUE(h->LoadedTheFiles());
        Feeder feed(*h);
        feed.Text("the bird, the dog");
        EXPECT_EQ(feed.textNumber, 3);
        wordlist_settings_rec settings;
        settings.running_words = feed.runningWords;
        ASSERT_TRUE(h->ProcessAfterWordHandling(1, settings, {QStringLiteral("third text")}));
    }
    auto h = Handler(dir.file("grow"), imReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    EXPECT_EQ(h->TotalTokensInIndex, 10);
    EXPECT_EQ(h->IndexSettings.running_words_at_open, 10);
    EXPECT_EQ(PlacesOf(*h, "the"), (QStringList{"0:1@0", "2:1@9", "4:2@0", "6:3@0", "8:3@10"}));
    EXPECT_EQ(PlacesOf(*h, "dog"), (QStringList{"3:1@13", "5:2@4", "9:3@14"}));
    EXPECT_EQ(PlacesOf(*h, "bird"), (QStringList{"7:3@4"}));
    EXPECT_EQ(h->PointerFromWordType(0)->n_texts, 3);
    EXPECT_EQ(h->PointerFromWordType(0)->freq, 5);
    EXPECT_EQ(h->PointerFromWordType(2)->n_texts, 3);
    EXPECT_EQ(h->PointerFromWordType(3)->n_texts, 1);
    EXPECT_EQ(h->WordNumberFromWord(u"bird"), 3u);
    EXPECT_TRUE(h->TypeFileStream()->fNotes.contains(MVAddingToIndex));
    EXPECT_TRUE(h->TypeFileStream()->fNotes.contains(QStringLiteral("third text")));
    EXPECT_TRUE(TypeRecIsPunctEnd(h->IndexTokenRecFromN(7).word_type_number));
    EXPECT_TRUE(TypeRecIsTextEnd(h->IndexTokenRecFromN(9).word_type_number));
}

// An index saved before added texts took numbers of their own filed each
// run's texts from 1, its statistics rows from 0: opening it says so, once,
// and texts added to it still go on after all its rows. One whose runs
// numbered on is opened without a word.
TEST(IndexHandler, AnIndexWhoseAddedTextsRepeatTheFirstNumbersIsToldOnOpening)
{
    ScratchDir dir;
    const struct Case {
        const char *what;
        bool numbersGoOn;
    } cases[] = {{"saved before the numbers went on", false}, {"numbered on", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = dir.file(QString::fromLatin1(c.what));
        for (const QByteArray &text : {QByteArray("the cat sat"), QByteArray("the dog sat")}) {
            auto h = Handler(name, imMakeNew);
            ASSERT_TRUE(h->LoadedTheFiles());
            Feeder feed(*h);
            feed.handNumber = c.numbersGoOn ? 0 : 1;
            feed.Text(text);
            one_text_stats_rec row;
            row.text_number = feed.textNumber - 1;
            h->Stats()->AddStats(row);
            wordlist_settings_rec settings;
            settings.running_words = feed.runningWords;
            ASSERT_TRUE(h->ProcessAfterWordHandling(1, settings, {}));
        }
        for (const TIndexFileOpeningMode mode : {imReadOnly, imAddTexts}) {
            TRecordingNotifier notices;
            TScopedNotifier scoped(notices);
            auto h = Handler(name, mode);
            ASSERT_TRUE(h->LoadedTheFiles());
            EXPECT_EQ(h->TextNumbersRepeat(), !c.numbersGoOn);
            EXPECT_EQ(h->NextTextNumber(), 3);
            ASSERT_EQ(notices.notices.size(), c.numbersGoOn ? 0 : 1);
            if (!c.numbersGoOn)
                EXPECT_EQ(notices.notices[0].text, Format(IndexTextNumbersRepeatText, {name}));
        }
    }
}

// An index saved before its stored running words counted its last text's
// words: texts added to it still count as texts of the words they share
// with that last text.
TEST(IndexHandler, TextsAddedToAnIndexWhoseRunningWordsLackItsLastTextCountAsTexts)
{
    ScratchDir dir;
    const QString name = dir.file("short");
    MakeTwoTextIndex(name);  // "the cat. the dog" and "the dog": 6 words
    // As saved before: the running words where the last text began.
    QFile tokens(name + QStringLiteral(".tokens"));
    ASSERT_TRUE(tokens.open(QIODevice::ReadWrite));
    const QByteArray bytes = tokens.readAll();
    const int32_t count = Int32At(bytes, 57);
    constexpr qint64 RunningWordsInBlock = 3220;
    const qint64 at = 61 + 16 * qint64(count) + RunningWordsInBlock;
    ASSERT_EQ(Int32At(bytes, at), 6);
    ASSERT_TRUE(tokens.seek(at));
    ASSERT_EQ(tokens.write(Int32Bytes(4)), 4);
    tokens.close();
    {
        auto h = Handler(name, imAddTexts);
        ASSERT_TRUE(h->LoadedTheFiles());
        Feeder feed(*h);
        feed.Text("the dog");
        wordlist_settings_rec settings;
        settings.running_words = feed.runningWords;
        ASSERT_TRUE(h->ProcessAfterWordHandling(1, settings, {}));
    }
    auto h = Handler(name, imReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    const TIndexTypeRec *dog = h->PointerFromWordType(h->WordNumberFromWord(u"dog"));
    ASSERT_NE(dog, nullptr);
    EXPECT_EQ(dog->n_texts, 3);
    EXPECT_EQ(dog->freq, 3);
    EXPECT_EQ(h->IndexSettings.wordlist_settings.running_words, 8);
}

TEST(IndexHandler, RunsThatNeverSaveOrFailLeaveTheIndexAsItWas)
{
    ScratchDir dir;
    MakeTwoTextIndex(dir.file("keep"));
    const auto before = Snapshot(dir);
    {
        auto h = Handler(dir.file("keep"), imAddTexts);
        ASSERT_TRUE(h->LoadedTheFiles());
        Feeder(*h).Text("the bird sang");
        // dropped without a save
    }
    EXPECT_EQ(Snapshot(dir), before);
    {
        TRecordingNotifier notices;
        TScopedNotifier scoped(notices);
        auto h = Handler(dir.file("keep"), imAddTexts);
        ASSERT_TRUE(h->LoadedTheFiles());
        Feeder(*h).Text("the bird sang");
        // A type count the types do not fill cannot be written.
        ++h->overall_index_types;
        EXPECT_FALSE(h->Save(nullptr, nullptr));
        ASSERT_EQ(notices.notices.size(), 1);
        EXPECT_EQ(notices.notices[0].text, Format(MVFailedToSaveX, {MVIndex + QStringLiteral(" ") + dir.file("keep")}));
    }
    EXPECT_EQ(Snapshot(dir), before);
    {
        auto h = Handler(dir.file("keep"), imMakeNew);  // an existing index is extended, not replaced
        ASSERT_TRUE(h->LoadedTheFiles());
        EXPECT_EQ(h->IndexMode(), imAddTexts);
        Feeder(*h).Text("the bird sang");
        // the run is stopped here: the document never saves it
    }
    EXPECT_EQ(Snapshot(dir), before);
    auto h = Handler(dir.file("keep"), imReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    EXPECT_EQ(PlacesOf(*h, "the"), (QStringList{"0:1@0", "2:1@9", "4:2@0"}));
    EXPECT_EQ(h->WordNumberFromWord(u"bird"), NoTypeNumber);
}

TEST(IndexHandler, RefusesWordsItCannotHold)
{
    ScratchDir dir;
    TRecordingNotifier notices;
    TScopedNotifier scoped(notices);
    auto h = Handler(dir.file("limits"), imMakeNew);
    int32_t types = 0;
    EXPECT_FALSE(h->HandleAWord(types, u"early", {}, 5, 0, 1, 0, 1, 1, 0));  // not opened yet
    ASSERT_TRUE(h->LoadedTheFiles());
    EXPECT_FALSE(h->HandleAWord(types, u"", {}, 0, 0, 1, 0, 1, 1, 0));
    EXPECT_FALSE(h->HandleAWord(types, u"far", {}, 3, 0, 1, int64_t(1) << 31, 1, 1, 0));
    EXPECT_EQ(notices.notices.size(), 1);
    // The last type number is $0FFFFFFE; one more type is refused.
    h->overall_index_types = LastTypeNumber;
    EXPECT_TRUE(h->HandleAWord(types, u"last", {}, 4, 0, 1, 0, 1, 1, 0));
    EXPECT_EQ(TypeRecWithoutTextMarker(h->IndexTokenRecFromN(0).word_type_number), LastTypeNumber);
    EXPECT_FALSE(h->HandleAWord(types, u"beyond", {}, 6, 0, 1, 0, 2, 2, 0));
    EXPECT_TRUE(h->HandleAWord(types, u"last", {}, 4, 0, 1, 8, 3, 3, 0));  // a known type still goes in
    h->TokenIndexTree->fTotal_tokens = std::numeric_limits<int32_t>::max();
    EXPECT_FALSE(h->HandleAWord(types, u"last", {}, 4, 0, 1, 0, 4, 4, 0));
}

TEST(IndexHandler, ReadingOldAndPartialIndexes)
{
    ScratchDir dir;
    MakeTwoTextIndex(dir.file("old"));
    const QString tokensName = dir.file("old.tokens");
    const QByteArray saved = ScratchDir::read(tokensName);
    const qsizetype block = 61 + 6 * 16;
    struct Case {
        int32_t stored;
        int32_t readAs;
        int32_t layout;
    };
    for (const Case &c : {Case{-1, 0, 7}, Case{5, 5, 0}, Case{-8, 7, 7}}) {
        QByteArray bytes = saved;
        bytes.replace(block, 4, Int32Bytes(c.stored));
        dir.write("old.tokens", bytes);
        auto h = Handler(dir.file("old"), imReadOnly);
        ASSERT_TRUE(h->LoadedTheFiles()) << c.stored;
        EXPECT_EQ(h->RunningWordsAtOpenRead, c.readAs) << c.stored;
        EXPECT_EQ(h->TextSettingsLayoutRead, c.layout) << c.stored;
    }

    // Without ".stats" the statistics come from the end of ".tokens".
    TMVStatsList stats(&EntryClassOf<TStatsEntry>, CurrentSignature[current_tool_var]);
    one_text_stats_rec text;
    text.file_name = QStringLiteral("/texts/only.txt");
    stats.AddStats(text);
    stats.Overall_stats.running_words = 77;
    QByteArray tail;
    {
        QBuffer buffer(&tail);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(stats.SaveToStream(buffer));
    }
    // Such an index is older than the set stamps: it has none.
    const QByteArray types = ScratchDir::read(dir.file("old.types"));
    dir.write("old.tokens", saved.chopped(TIndexSetStamp::Size) + tail);
    dir.write("old.types", types.chopped(TIndexSetStamp::Size));
    QFile::remove(dir.file("old.stats"));
    QFile::remove(dir.file("old.markup"));
    {
        auto h = Handler(dir.file("old"), imReadOnly);
        ASSERT_TRUE(h->LoadedTheFiles());
        EXPECT_EQ(h->Stats()->Count(), 1);
        EXPECT_EQ(h->stats_total_running_words, 77);
    }

    // Only one of the two main files valid: the message names both.
    dir.write("old.tokens", saved);
    QFile::remove(dir.file("old.types"));
    TRecordingNotifier notices;
    TScopedNotifier scoped(notices);
    auto h = Handler(dir.file("old"), imAddTexts);
    EXPECT_FALSE(h->LoadedTheFiles());
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_EQ(notices.notices[0].text,
              Format(MVXORYNotFoundOrFaulty, {dir.file("old.types"), dir.file("old.tokens")}));
    EXPECT_EQ(notices.notices[0].caption, QString(MVError));
    EXPECT_FALSE(h->Ok());
}

TEST(IndexHandler, BrokenIndexesFailCleanly)
{
    ScratchDir dir;
    MakeTwoTextIndex(dir.file("bad"));
    const QByteArray tokens = ScratchDir::read(dir.file("bad.tokens"));
    const QByteArray types = ScratchDir::read(dir.file("bad.types"));
    struct Case {
        const char *name;
        QByteArray tokens, types;
        const char *failedFile;  // null: opens
    };
    auto patched = [](QByteArray b, qsizetype at, const QByteArray &with) { return b.replace(at, with.size(), with); };
    const Case cases[] = {
        {"type count beyond the slots", tokens, patched(types, 57, Int32Bytes(1000000)), "bad.types"},
        {"slot into the header", tokens, patched(types, 61, Int32Bytes(10)), "bad.types"},
        {"slot past the end", tokens, patched(types, 65, Int32Bytes(0x7fffff00)), "bad.types"},
        {"entry of another number", tokens, patched(types, 73 + 8, Int32Bytes(1)), "bad.types"},
        {"word longer than the file", tokens, patched(types, 73 + 24, Int32Bytes(0x10000000)), "bad.types"},
        {"place past the tokens", tokens, patched(types, 73 + 4, Int32Bytes(6)), "bad.types"},
        {"frequencies that miss tokens", tokens, patched(types, 73 + 20, Int32Bytes(2)), "bad.types"},
        {"token count beyond the file", patched(tokens, 57, Int32Bytes(1000)), types, "bad.tokens"},
        {"settings block cut short", tokens.left(tokens.size() - 100 - TIndexSetStamp::Size) + tokens.right(TIndexSetStamp::Size),
         types, "bad.tokens"},
        {"uncounted tokens above the count", patched(tokens, 61 + 96 + 3240, Int32Bytes(7)), types, "bad.tokens"},
    };
    for (const Case &c : cases) {
        dir.write("bad.tokens", c.tokens);
        dir.write("bad.types", c.types);
        TRecordingNotifier notices;
        TScopedNotifier scoped(notices);
        for (TIndexFileOpeningMode mode : {imReadOnly, imAddTexts}) {
            notices.notices.clear();
            auto h = Handler(dir.file("bad"), mode);
            EXPECT_FALSE(h->LoadedTheFiles()) << c.name;
            ASSERT_EQ(notices.notices.size(), 1) << c.name;
            EXPECT_EQ(notices.notices[0].text, Format(MVFailedToReadX, {dir.file(c.failedFile)})) << c.name;
            int32_t n = 0;
            EXPECT_FALSE(h->HandleAWord(n, u"the", {}, 3, 0, 1, 0, 1, 1, 0)) << c.name;
        }
        EXPECT_EQ(ScratchDir::read(dir.file("bad.types")), c.types) << c.name;
        EXPECT_EQ(ScratchDir::read(dir.file("bad.tokens")), c.tokens) << c.name;
    }

    // Chains that run backwards, in a circle or out of range stop the walk.
    const qsizetype nextOfToken2 = 61 + 2 * 16 + 4;
    for (int32_t next : {0, 2, 1000, -5}) {
        dir.write("bad.tokens", patched(tokens, nextOfToken2, Int32Bytes(next)));
        dir.write("bad.types", types);
        auto h = Handler(dir.file("bad"), imReadOnly);
        ASSERT_TRUE(h->LoadedTheFiles());
        EXPECT_EQ(h->ListOfAllContextsToAWord(u"the")->Count(), 0) << next;
        EXPECT_EQ(h->AllContextsOf(u"the dog")->Count(), 0) << next;
        EXPECT_EQ(h->ListOfAllContextsToAWord(u"dog")->Count(), 2) << next;
    }
    // A header of another list kind makes the file no index file.
    QByteArray otherKind = tokens;
    const QByteArray stats(list_signature32[19]);
    otherKind.replace(16, 41, QByteArray(1, char(stats.size())) + stats + QByteArray(40 - stats.size(), '\0'));
    dir.write("bad.tokens", otherKind);
    TRecordingNotifier notices;
    TScopedNotifier scoped(notices);
    auto h = Handler(dir.file("bad"), imReadOnly);
    EXPECT_FALSE(h->LoadedTheFiles());
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_EQ(notices.notices[0].text, Format(MVXORYNotFoundOrFaulty, {dir.file("bad.types"), dir.file("bad.tokens")}));
}

TEST(IndexHandler, ReadOnlySaveRewritesHeadingsAndNotes)
{
    ScratchDir dir;
    MakeTwoTextIndex(dir.file("ro"));
    const QByteArray typesBefore = ScratchDir::read(dir.file("ro.types"));
    const QByteArray tokensBefore = ScratchDir::read(dir.file("ro.tokens"));
    {
        auto h = Handler(dir.file("ro"), imReadOnly);
        ASSERT_TRUE(h->LoadedTheFiles());
        TMorvelinStringlist notes;
        notes << QStringLiteral("a note");
        TGridHeaderList headings(ListTypeOf(TListKind::Index));
        headings.AddOne(grid_head_type32{});
        headings.SetCaption(0, QStringLiteral("First"));
        ASSERT_TRUE(h->Save(&notes, &headings));
        // The index still answers from the rewritten file.
        EXPECT_EQ(PlacesOf(*h, "dog").size(), 2);
    }
    const QByteArray typesAfter = ScratchDir::read(dir.file("ro.types"));
    EXPECT_EQ(typesAfter.left(166), typesBefore.left(166));
    EXPECT_NE(typesAfter, typesBefore);
    EXPECT_EQ(ScratchDir::read(dir.file("ro.tokens")), tokensBefore);
    auto h = Handler(dir.file("ro"), imReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    EXPECT_EQ(h->TypeFileStream()->fNotes, (QStringList{"a note"}));
    EXPECT_EQ(h->TypeFileStream()->fGridHeadings.Caption(0), QStringLiteral("First"));
    EXPECT_EQ(FilesIn(dir), (QStringList{"ro.markup", "ro.stats", "ro.tokens", "ro.types"}));
}

TEST(IndexHandler, TypeFrequenciesEqualTrSortUniq)
{
    ScratchDir dir;
    // A plain ASCII text of mixed-case words, numbers and punctuation.
    const QList<QByteArray> words{"the", "The", "cat", "dog", "A", "a", "x1", "42", "sat", "on", "mat", "Zebra"};
    const QList<QByteArray> gaps{" ", ", ", ". ", "\n", " - ", "!? ", "  "};
    QRandomGenerator random(7);
    QByteArray text = "  ";
    for (int i = 0; i < 3000; ++i)
        text += words[random.bounded(int(words.size()))] + gaps[random.bounded(int(gaps.size()))];
    const QString textFile = dir.write("plain.txt", text);

    {
        auto h = Handler(dir.file("freq"), imMakeNew);
        ASSERT_TRUE(h->LoadedTheFiles());
        Feeder(*h).Text(text);
        ASSERT_TRUE(h->Save(nullptr, nullptr));
    }
    auto h = Handler(dir.file("freq"), imReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    std::map<QString, int32_t> fromIndex;
    for (uint32_t n = 0; n < h->overall_index_types; ++n) {
        const TIndexTypeRec *rec = h->PointerFromWordType(n);
        ASSERT_NE(rec, nullptr);
        fromIndex[rec->w] = rec->freq;
    }

    QProcess tool;
    tool.setProcessEnvironment([] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        return env;
    }());
    tool.setStandardInputFile(textFile);
    tool.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("tr -cs 'A-Za-z0-9' '\\n' | sort | uniq -c")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    std::map<QString, int32_t> fromTools;
    for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 2)
            fromTools[QString::fromLatin1(parts[1])] = parts[0].toInt();
    }
    EXPECT_EQ(fromIndex.size(), words.size());
    EXPECT_EQ(fromIndex, fromTools);
}

TEST(IndexHandler, ExportDataWritesTextLengthsAndPositions)
{
    ScratchDir dir;
    MakeTwoTextIndex(dir.file("exp"));
    auto h = Handler(dir.file("exp"), imReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    const QString out = dir.file("export.txt");
    ASSERT_TRUE(h->ExportData(out, 1, QStringLiteral("The")));
    const QByteArray bytes = ScratchDir::read(out);
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QStringList expected{Format(MVNmanyTexts, {2.0}),
                               MVWordLengths + QStringLiteral(":"),
                               QStringLiteral("4,2"),
                               QStringLiteral("THE: ") + Format(MVNmanyEntriesFound, {3.0}),
                               QStringLiteral("/texts/one.txt"),
                               MVBytePositions,
                               QStringLiteral("0,9"),
                               QStringLiteral("/texts/two.txt"),
                               MVBytePositions,
                               QStringLiteral("0"),
                               Format(MVNmanySentences, {3.0}),
                               MVWordLengths + QStringLiteral(":"),
                               QStringLiteral("2,2,2"),
                               QString()};
    EXPECT_EQ(text.split(QStringLiteral("\r\n")), expected);
}

TEST(IndexHandler, ExportDataCutsNumberLinesAfter200Characters)
{
    ScratchDir dir;
    {
        auto h = Handler(dir.file("many"), imMakeNew);
        ASSERT_TRUE(h->LoadedTheFiles());
        Feeder feed(*h);
        for (int i = 0; i < 150; ++i)
            feed.Text("w");
        ASSERT_TRUE(h->Save(nullptr, nullptr));
    }
    auto h = Handler(dir.file("many"), imReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    const QString out = dir.file("many.txt");
    ASSERT_TRUE(h->ExportData(out, 0, QString()));
    const QByteArray bytes = ScratchDir::read(out);
    const QStringList lines =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2)
            .split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], Format(MVNmanyTexts, {150.0}));
    EXPECT_EQ(lines[2].size(), 201);  // 101 numbers: the line is over 200 characters only then
    EXPECT_EQ(lines[3], QStringList(49, QStringLiteral("1")).join(QLatin1Char(',')));
}

TEST(IndexHandler, EightBitAndUnicodeIndexesStoreTheirWords)
{
    ScratchDir dir;
    for (bool unicode : {false, true}) {
        const QString name = dir.file(unicode ? "wide" : "narrow");
        {
            auto h = Handler(name, imMakeNew);
            ASSERT_TRUE(h->LoadedTheFiles());
            if (unicode)
                h->ConvertToUnicode();
            int32_t n = 0;
            ASSERT_TRUE(h->HandleAWord(n, QByteArrayView("caf\xE9"), {}, 4, 0, 1, 0, 1, 1, 0));
            ASSERT_TRUE(h->Save(nullptr, nullptr));
        }
        const QByteArray types = ScratchDir::read(name + ".types");
        const QByteArray word = unicode ? hexBytes("04000000 63006100 6600e900") : hexBytes("04000000 636166e9");
        EXPECT_EQ(types.mid(65 + 24, word.size()), word) << unicode;
        auto h = Handler(name, imReadOnly);
        ASSERT_TRUE(h->LoadedTheFiles());
        EXPECT_EQ(h->IndexSettings.index_is_unicode, unicode ? 1 : 0);
        EXPECT_EQ(h->WordNumberFromWord(u"caf\u00e9"), 0u) << unicode;
    }
}

TEST(IndexHandler, FirstFilterKeepsTheTypesAComputationTakes)
{
    ScratchDir dir;
    {
        auto h = Handler(dir.file("filter"), imMakeNew);
        ASSERT_TRUE(h->LoadedTheFiles());
        Feeder(*h).Text("the the the cat dog");
        int32_t n = 0;
        ASSERT_TRUE(h->HandleAWord(n, u"#", {}, 1, 0, 1, 30, 6, 6, 0));
        ASSERT_TRUE(h->Save(nullptr, nullptr));
    }
    auto h = Handler(dir.file("filter"), imReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    EXPECT_EQ(h->FirstFilter(1, 100, true, true), 3);
    EXPECT_EQ(h->HashNumber, 3);
    EXPECT_EQ(h->FirstFilter(2, 100, true, false), 1);   // only "the" is frequent enough
    EXPECT_EQ(h->FirstFilter(1, 40, true, false), 3);    // "the" is half of all tokens
    h->AddToItemsToProcess(QStringLiteral("Cat"));
    EXPECT_EQ(h->FirstFilter(1, 100, false, false), 1);
}

// Spellings that differ in their code units but not to the collation (é
// precomposed and e with a combining acute) are one type, whichever comes
// first and however the two alternate: a word met again is found by its
// code units, and a new spelling still by the collation.
TEST(IndexHandler, SpellingsTheCollationHoldsEqualAreOneType)
{
    ScratchDir dir;
    auto h = Handler(dir.file("spellings"), imMakeNew);
    ASSERT_TRUE(h->LoadedTheFiles());
    h->SetRunningWordsAtFileStart(0);
    const QString precomposed = QStringLiteral("caf\u00E9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    const QString tea = QStringLiteral("tea");
    const QString words[] = {precomposed, tea, decomposed, precomposed, decomposed, tea, precomposed};
    int32_t types = 0;
    int32_t running = 0;
    for (const QString &w : words) {
        ++running;
        ASSERT_TRUE(h->HandleAWord(types, w, QStringView(), int32_t(w.size()), 0, 1, running * 8, running, running, 0));
    }
    EXPECT_EQ(h->overall_index_types, 2u);
    EXPECT_EQ(types, 2);
    ASSERT_TRUE(h->MakeLastEntryEOT());
    ASSERT_TRUE(h->Save(nullptr, nullptr));

    auto read = Handler(dir.file("spellings"), imReadOnly);
    ASSERT_TRUE(read->LoadedTheFiles());
    const TIndexTypeRec *cafe = read->PointerFromWordType(0);
    const TIndexTypeRec *second = read->PointerFromWordType(1);
    ASSERT_NE(cafe, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(cafe->w, precomposed) << "a type keeps the spelling it was first met in";
    EXPECT_EQ(cafe->freq, 5);
    EXPECT_EQ(second->w, tea);
    EXPECT_EQ(second->freq, 2);
    EXPECT_EQ(PlacesOf(*read, decomposed).size(), 5);
}

// The index collates its types in the comparison mode of its document's
// run: a case-blind run makes one type of "Cat" and "cat" whatever the
// process's mode, and the process's mode makes no type of its own.
TEST(IndexHandler, TypesCollateInTheModeOfTheDocumentsRun)
{
    struct Case {
        const char *what;
        uint32_t runMode;
        uint32_t processMode;
        uint32_t types;
    } cases[] = {
        {"a case-blind run", NORM_IGNORECASE, 0, 2},
        {"a run in the full order", 0, NORM_IGNORECASE, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        TMorvelinholder doc;
        TRunContext own;
        own.my_default_sort = c.runMode;
        doc.SetRunContext(own);
        const QScopedValueRollback<uint32_t> processMode(ProcessRunContext().my_default_sort, c.processMode);
        TIndexHandler h(&doc, nullptr, dir.file("cased"), imMakeNew, wordlist_settings_rec{});
        h.SetShuffleSeed(12345);
        ASSERT_TRUE(h.LoadedTheFiles());
        h.SetRunningWordsAtFileStart(0);
        // Enough words for the keyed look-ups as well as the tree's.
        int32_t types = 0;
        int32_t running = 0;
        for (int round = 0; round < 40; ++round)
            for (const QString &w : {QStringLiteral("Cat"), QStringLiteral("cat"), QStringLiteral("dog")}) {
                ++running;
                ASSERT_TRUE(
                    h.HandleAWord(types, w, QStringView(), int32_t(w.size()), 0, 1, running * 8, running, running, 0));
            }
        EXPECT_EQ(h.overall_index_types, c.types);
        EXPECT_EQ(ProcessRunContext().my_default_sort, c.processMode);
    }
}

// A word indexed again is counted through the record kept beside its key:
// over three texts of words met once, again in the same text, again in a
// later text, and seed words of the token tree, every type's frequency,
// number of texts and chain of places agree with a recount of the words fed.
TEST(IndexHandler, WordsIndexedAgainCountAsARecountHasThem)
{
    ScratchDir dir;
    const QString seedA = TreeSeedWord(0);
    const QString seedB = TreeSeedWord(1);
    const QList<QByteArray> texts = {
        "dog cat dog " + seedA.toLatin1() + " eel dog",
        "cat cat " + seedA.toLatin1() + " fox",
        "eel " + seedB.toLatin1() + " dog " + seedA.toLatin1() + " " + seedB.toLatin1(),
    };
    // The recount: each word's places (token numbers) and texts.
    std::map<QString, std::pair<QList<int32_t>, std::set<int32_t>>> recount;
    int32_t token = 0;
    for (int32_t t = 0; t < int32_t(texts.size()); ++t)
        for (const QByteArray &w : texts[t].split(' ')) {
            auto &[places, inTexts] = recount[QString::fromLatin1(w)];
            places << token++;
            inTexts.insert(t);
        }
    {
        auto h = Handler(dir.file("again"), imMakeNew);
        ASSERT_TRUE(h->LoadedTheFiles());
        // The words are cut at the blanks, so a seed word goes whole.
        int32_t running = 0;
        int32_t types = 0;
        for (int32_t t = 0; t < int32_t(texts.size()); ++t) {
            h->SetRunningWordsAtFileStart(running);
            int32_t at = 0;
            for (const QByteArray &w : texts[t].split(' ')) {
                ++running;
                const QString word = QString::fromLatin1(w);
                ASSERT_TRUE(h->HandleAWord(types, word, QStringView(), int32_t(word.size()), 0, t + 1, at, running, 0,
                                           0));
                at += int32_t(w.size()) + 1;
            }
            ASSERT_TRUE(h->MakeLastEntryEOT());
        }
        ASSERT_TRUE(h->Save(nullptr, nullptr));
    }
    auto h = Handler(dir.file("again"), imReadOnly);
    ASSERT_TRUE(h->LoadedTheFiles());
    ASSERT_EQ(h->overall_index_types, uint32_t(recount.size()));
    for (const auto &[word, expected] : recount) {
        const TIndexTypeRec *rec = h->PointerFromWordType(h->WordNumberFromWord(word));
        ASSERT_NE(rec, nullptr) << word.toStdString();
        EXPECT_EQ(rec->freq, expected.first.size()) << word.toStdString();
        EXPECT_EQ(rec->n_texts, int32_t(expected.second.size())) << word.toStdString();
        QList<int32_t> places;
        const auto list = h->ListOfAllContextsToAWord(word);
        for (int i = 0; i < list->Count(); ++i)
            places << list->Items(i).data.index_place;
        EXPECT_EQ(places, expected.first) << word.toStdString();
    }
}

namespace {

// The longest way from the root of the number tree to a leaf.
int32_t NumberTreeHeight(const anything *root)
{
    int32_t height = 0;
    std::vector<std::pair<const anything *, int32_t>> open;
    if (root)
        open.push_back({root, 1});
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        height = std::max(height, depth);
        for (const anything *child : {node->left, node->right})
            if (child)
                open.push_back({child, depth + 1});
    }
    return height;
}

}  // namespace

// Words indexed in sorted order (a dictionary) number their types in that
// order: the save files them by number without building a chain, and every
// type keeps its word, number and count through the save and a reopening.
TEST(IndexHandler, TypesOfASortedTextSaveIntoAShallowNumberTree)
{
    ScratchDir dir;
    constexpr int32_t Words = 20000;
    {
        auto h = Handler(dir.file("sorted"), imMakeNew);
        ASSERT_TRUE(h->LoadedTheFiles());
        h->SetRunningWordsAtFileStart(0);
        int32_t types = 0;
        int32_t running = 0;
        for (int32_t i = 0; i < Words; ++i) {
            const QString w = QStringLiteral("w%1").arg(i, 6, 10, QLatin1Char('0'));
            for (int32_t again = 0; again <= i % 2; ++again) {
                ++running;
                ASSERT_TRUE(h->HandleAWord(types, w, QStringView(), int32_t(w.size()), 0, 1, running * 8, running,
                                           running, 0));
            }
        }
        EXPECT_EQ(h->overall_index_types, uint32_t(Words));
        ASSERT_TRUE(h->MakeLastEntryEOT());
        ASSERT_TRUE(h->Save(nullptr, nullptr));
        // A balanced tree of n nodes is about log2(n) deep; a chain is n.
        EXPECT_LE(NumberTreeHeight(h->TypeIndexTree->froot), 2 * 15 + 2);
    }
    auto read = Handler(dir.file("sorted"), imReadOnly);
    ASSERT_TRUE(read->LoadedTheFiles());
    for (const int32_t n : {0, 1, Words / 2, Words - 1}) {
        const TIndexTypeRec *rec = read->PointerFromWordType(uint32_t(n));
        ASSERT_NE(rec, nullptr) << n;
        EXPECT_EQ(rec->w, QStringLiteral("w%1").arg(n, 6, 10, QLatin1Char('0')));
        EXPECT_EQ(rec->freq, 1 + n % 2);
    }
}

namespace {

// Indexes the texts, numbered as the handler gives out, in one run of h
// (made or opened for adding) and saves it.
void IndexAndSave(TIndexHandler &h, const QList<QStringList> &texts)
{
    int32_t running = 0;
    int32_t types = 0;
    for (qsizetype t = 0; t < texts.size(); ++t) {
        h.SetRunningWordsAtFileStart(running);
        int32_t at = 0;
        for (const QString &word : texts[t]) {
            ++running;
            ASSERT_TRUE(h.HandleAWord(
                types, word, QStringView(), int32_t(word.size()), 0, h.NextTextNumber(), at, running, 0, 0));
            at += int32_t(word.toUtf8().size()) + 1;
        }
        ASSERT_TRUE(h.MakeLastEntryEOT());
    }
    wordlist_settings_rec settings;
    settings.running_words = running;
    ASSERT_TRUE(h.ProcessAfterWordHandling(int32_t(texts.size()), settings, {}));
}

// Every type and token of the saved index and its running words, one line
// each.
std::string TypesAndTokens(const QString &name)
{
    auto h = Handler(name, imReadOnly);
    if (!h->LoadedTheFiles())
        return "not opened";
    QStringList lines = indexfixture::TypesAndTokensOf(*h);
    lines << QStringLiteral("running words %1").arg(h->IndexSettings.wordlist_settings.running_words);
    return lines.join(u'\n').toStdString();
}

}  // namespace

// Texts added to an index opened again give the index that making it of all
// the texts at once gives, type for type and token for token: over words
// outside ASCII, a spelling the collation holds equal to a stored type met
// first in an added text, and seed words of the word tree met before the
// opening and only after it.
TEST(IndexHandler, AddingTextsGivesTheIndexOfAllTheTextsAtOnce)
{
    const QString seedA = TreeSeedWord(0);
    const QString seedB = TreeSeedWord(1);
    const QList<QStringList> texts = {
        {seedA, QStringLiteral("caf\u00E9"), QStringLiteral("\u03BB\u03CC\u03B3\u03BF\u03C2"),
            QStringLiteral("Stra\u00DFe"), seedA, QStringLiteral("zebra")},
        {QStringLiteral("cafe\u0301"), QStringLiteral("\u03BB\u03CC\u03B3\u03BF\u03C2"), seedB,
            QStringLiteral("\u00FCnder"), QStringLiteral("apple"), seedA},
        {QStringLiteral("Stra\u00DFe"), QStringLiteral("u\u0308nder"), QStringLiteral("\u65E5\u672C"),
            QStringLiteral("caf\u00E9"), QStringLiteral("zebra"), seedB,
            QStringLiteral("\u03BB\u03CC\u03B3\u03BF\u03B9")},
    };
    ScratchDir dir;
    {
        auto whole = Handler(dir.file("whole"), imMakeNew);
        ASSERT_TRUE(whole->LoadedTheFiles());
        whole->ConvertToUnicode();
        IndexAndSave(*whole, texts);
    }
    const std::string expected = TypesAndTokens(dir.file("whole"));
    ASSERT_TRUE(QString::fromStdString(expected).contains(QStringLiteral("\u03BB\u03CC\u03B3\u03BF\u03B9")))
        << expected;

    // How many of the texts each run takes: the first makes the index, the
    // others open it for adding.
    const struct Case {
        const char *what;
        QList<int> runs;
    } cases[] = {
        {"the last text added", {2, 1}},
        {"two texts added in one run", {1, 2}},
        {"each text in a run of its own", {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = dir.file(QStringLiteral("runs%1").arg(&c - cases));
        qsizetype next = 0;
        for (const int count : c.runs) {
            auto h = Handler(name, next == 0 ? imMakeNew : imAddTexts);
            ASSERT_TRUE(h->LoadedTheFiles());
            if (next == 0)
                h->ConvertToUnicode();
            IndexAndSave(*h, texts.mid(next, count));
            next += count;
        }
        EXPECT_EQ(TypesAndTokens(name), expected);
    }

    // The same texts as files, indexed by the word-list maker in the same
    // runs, each run the maker of its own that adds texts: its texts take
    // the numbers it hands the index.
    SetAllDefaults();
    SetCurrentTool(0);
    ResetBatchProcedures();
    QStringList files;
    for (qsizetype t = 0; t < texts.size(); ++t)
        files << dir.write(QStringLiteral("text%1.txt").arg(t), texts[t].join(u' ').toUtf8());
    indexfixture::MakeIndexInRuns(dir.file("made whole"), files, {3});
    const std::string made = TypesAndTokens(dir.file("made whole"));
    ASSERT_TRUE(QString::fromStdString(made).contains(QStringLiteral(" text 3 "))) << made;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = dir.file(QStringLiteral("made in runs%1").arg(&c - cases));
        indexfixture::MakeIndexInRuns(name, files, c.runs);
        EXPECT_EQ(TypesAndTokens(name), made);
    }
    ResetBatchProcedures();
    SetAllDefaults();
}

// Pre-parsed copies of texts: written on a first run, read on the next,
// ignored when the text, the settings or the copy itself do not match, and
// never left half written.

#include "buffer_processor_fixture.h"

#include "outside/binary_stream.h"

#include "testsupport.h"
#include "unprivileged_run.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace bpfixture;
using testsupport::ScratchDir;

namespace {

// The settings and the process's run context outlive a single test, so both are put back before
// and after each one. Otherwise a setting changed in one test could decide whether a copy still
// matches in the next.
class PreParsedCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        ProcessRunContext().panic_mode = 0;
    }
    void TearDown() override
    {
        SetAllDefaults();
        ProcessRunContext().panic_mode = 0;
    }
};

// What a run leaves behind, taken out of the processor so that two runs can be compared after
// their processors are gone.
struct TRun {
    bool setup = false;
    bool result = false;
    std::vector<TChunkSeen> chunks;
    std::vector<bool> fromCopy;
    std::vector<int32_t> stats;
    int32_t lastTotal = 0;
    // False for a run without chunks: all_of alone is true for an empty list, and a run that
    // handed on nothing would pass as one read from the copy.
    bool allFromCopy() const
    {
        return !fromCopy.empty() && std::all_of(fromCopy.begin(), fromCopy.end(), [](bool b) { return b; });
    }
    // True for a run without chunks as well, so on its own it does not show that a text was read;
    // result or the chunks do.
    bool noneFromCopy() const { return std::none_of(fromCopy.begin(), fromCopy.end(), [](bool b) { return b; }); }
};

using TAdjust = std::function<void(TRecordingProcessor &)>;

// The hook before is called between setup and reading, so that what it sets on the processor is
// not overwritten by SetupTheBuffer. It is called even if setup failed, but ReadAndProcess is not,
// and result then stays false.
TRun runOn(const QString &path, TDoc &doc, const TAdjust &before = {}, TTextTagHandler *handler = nullptr)
{
    TRun run;
    TRecordingProcessor p(&doc, true, true, false, 0, chosen(path), handler);
    run.setup = p.SetupTheBuffer();
    if (before)
        before(p);
    if (run.setup)
        run.result = p.ReadAndProcess(1);
    run.chunks = p.chunks;
    run.fromCopy = p.fromCopy;
    run.stats = p.stats;
    run.lastTotal = p.lastTotal;
    return run;
}

QString copyOf(const QString &path) { return path + QStringLiteral(".MVpreparsed"); }

// Gives an empty array both for an empty file and for one that cannot be opened, so a caller that
// relies on the content has to check for that.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT leaves only the function it stands in: if the file cannot be opened the test is marked
// as failed, but the caller carries on. The file is closed on return, so a run started next sees
// all the bytes.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Lowest byte first, the order in which the copy stores its numbers: 7 becomes 07 00 00 00. The
// cast to unsigned gives negative values a defined bit pattern, so -1 becomes four bytes of FF.
QByteArray le32(int32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return b;
}

// Grows past one chunk by at least 20000 bytes, which makes two chunks. The running number makes
// the lines differ, so a chunk that came back shifted or in the wrong place would not compare
// equal. The tags, apostrophes and line ends give the kinds something to record.
QByteArray bigText()
{
    QByteArray text = "HEADER line END\n";
    int n = 0;
    while (text.size() < int(TextChunkSize) + 20000)
        text += "<p>The cat's " + QByteArray::number(n++) + " words, don't stop.\r\n";
    return text;
}

// Rewritten places are not compared here; the UTF-8 test looks at them itself.
void expectSameChunks(const TRun &a, const TRun &b)
{
    // The sizes must agree before the loop, which indexes both lists by the length of the first.
    ASSERT_EQ(a.chunks.size(), b.chunks.size());
    for (size_t i = 0; i < a.chunks.size(); ++i) {
        EXPECT_EQ(a.chunks[i].chunknum, b.chunks[i].chunknum);
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print two whole chunks on a
        // mismatch.
        EXPECT_TRUE(a.chunks[i].text == b.chunks[i].text) << i;
        EXPECT_TRUE(a.chunks[i].kinds == b.chunks[i].kinds) << i;
    }
    EXPECT_EQ(a.stats, b.stats);
    EXPECT_EQ(a.lastTotal, b.lastTotal);
}

}  // namespace

TEST_F(PreParsedCopies, SecondRunTakesEveryChunkFromTheCopy)
{
    // With this marker the first chunk has a header to cut, "HEADER line END", so the comparison
    // below also covers a cut header that comes back from the copy.
    SetTokvaultValue(-1, QStringLiteral("EndOfTextHeader"), QStringLiteral("end"));
    ScratchDir dir;
    const QString path = dir.write("big.txt", bigText());
    TDoc doc;
    const TRun first = runOn(path, doc);
    ASSERT_TRUE(first.result);
    ASSERT_EQ(first.chunks.size(), 2u);
    EXPECT_TRUE(first.noneFromCopy());
    ASSERT_TRUE(QFileInfo::exists(copyOf(path)));
    // Only the text and its copy are in the folder: no temporary is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A fresh document, so that nothing the first run set in the old one can help the second.
    TDoc again;
    const TRun second = runOn(path, again);
    ASSERT_TRUE(second.result);
    EXPECT_TRUE(second.allFromCopy());
    expectSameChunks(first, second);
}

TEST_F(PreParsedCopies, Utf16TextComesBackAsUtf16)
{
    ScratchDir dir;
    const QString s = QStringLiteral("Grüße <b>aus</b> Köln\n");
    // The byte order mark FF FE announces little-endian units, and the units follow as they lie in
    // memory, two bytes each. This relies on a little-endian machine.
    const QString path = dir.write("w.txt", QByteArray("\xFF\xFE", 2) +
                                                QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2));
    TDoc doc;
    const TRun first = runOn(path, doc);
    std::vector<bool> unicodeSeen;
    TDoc again;
    int unicodeChanges = 0;
    // Built directly instead of through runOn, because the test needs the callback for the text
    // form and has to ask the processor itself after the run.
    TRecordingProcessor p(&again, true, true, false, 0, chosen(path), nullptr,
                          [&](bool isUnicode) { unicodeChanges += isUnicode ? 1 : 0; });
    ASSERT_TRUE(p.SetupTheBuffer());
    ASSERT_TRUE(p.ReadAndProcess(1));
    // Exactly one chunk, and that one from the copy; the checks below would mean little if the
    // text had been read again.
    ASSERT_EQ(p.fromCopy, std::vector<bool>{true});
    EXPECT_TRUE(p.TextIsUnicode());
    // The document must learn of the wide text on a run from the copy too, not only when the text
    // itself is examined.
    EXPECT_EQ(again.ts.must_use_unicode, 1);
    EXPECT_GE(unicodeChanges, 1);
    ASSERT_EQ(first.chunks.size(), 1u);
    EXPECT_TRUE(p.chunks[0].text == first.chunks[0].text);
    EXPECT_TRUE(p.chunks[0].kinds == first.chunks[0].kinds);
}

// Tags in brackets beyond ASCII, blanked in a UTF-8 text: the copy keeps the
// places whose bytes the blanking changed, so a run from it counts the same
// bytes as the run that read the text.
TEST_F(PreParsedCopies, RewrittenPlacesOfAUtf8TextComeBackFromTheCopy)
{
    ScratchDir dir;
    QByteArray text;
    // The "é" and "ï" outside the brackets also take two bytes, but they are not blanked and so
    // must not turn up among the rewritten places.
    for (int i = 0; i < 50; ++i)
        text += "caf\xC3\xA9 \xC2\xABt\xC3\xAAte \xF0\x9F\x98\x80\xC2\xBB na\xC3\xAFve\n";
    const QString path = dir.write("tagged.txt", text);
    TDoc doc;
    // All pairs are cleared first, so that only the one set below can mark a tag.
    doc.ts.default_tag_brackets = {};
    doc.ts.default_tag_brackets.opening[0] = u'\u00AB';
    doc.ts.default_tag_brackets.closing[0] = u'\u00BB';
    const TRun first = runOn(path, doc);
    ASSERT_TRUE(first.result);
    ASSERT_EQ(first.chunks.size(), 1u);
    EXPECT_TRUE(first.noneFromCopy());
    // Each tag: both brackets (one byte more each), "ê" (one more) and the
    // pair (three more at its high unit, one fewer at its low).
    ASSERT_EQ(first.chunks[0].rewrites.size(), 50u * 5);
    // A blank takes one byte in UTF-8, so each place adds what its unit took beyond that. A tag
    // gives 1 + 1 + 1 + 3 - 1 = 5, and 50 tags give 250. The sum only comes out right if the low
    // unit of the pair is counted as minus one.
    int64_t extra = 0;
    for (const auto &r : first.chunks[0].rewrites)
        extra += r.second;
    EXPECT_EQ(extra, 50 * (1 + 1 + 1 + 2));

    TDoc again;
    // The brackets must be the same as in the first run, since a copy made under other brackets is
    // ignored.
    again.ts.default_tag_brackets = doc.ts.default_tag_brackets;
    const TRun second = runOn(path, again);
    ASSERT_TRUE(second.result);
    EXPECT_TRUE(second.allFromCopy());
    ASSERT_EQ(second.chunks.size(), 1u);
    EXPECT_EQ(second.chunks[0].rewrites, first.chunks[0].rewrites);
}

TEST_F(PreParsedCopies, EditedTextOrChangedSettingsMakeANewCopy)
{
    // A change goes either into the document or into the process-wide settings, which is why it is
    // a function that is given the document and may leave it alone.
    struct Case {
        const char *name;
        bool editText;
        std::function<void(TDoc &doc)> change;
    };
    const auto none = [](TDoc &) {};
    const Case cases[] = {
        {"text edited, same size", true, none},
        {"language changed", false,
         [](TDoc &doc) {
             doc.ts.lang_details.allowed_in_words.fill(0);
             doc.ts.lang_details.allowed_in_words[0] = u'#';
         }},
        {"tag brackets changed", false, [](TDoc &doc) { doc.ts.default_tag_brackets.opening[0] = u'['; }},
        {"tag span changed", false, [](TDoc &) { SetTokvaultValue(-1, QStringLiteral("IgnoreTagsSpan"), 2); }},
        {"header marker changed", false,
         [](TDoc &) { SetTokvaultValue(-1, QStringLiteral("EndOfTextHeader"), QStringLiteral("is")); }},
        {"keep tags switched on", false, [](TDoc &) { SetTokvaultValue(-1, QStringLiteral("TagsWanted"), true); }},
    };
    for (const Case &c : cases) {
        // Some cases change process-wide settings; without this reset the first run of the next
        // case would write its copy under the previous case's change.
        SetAllDefaults();
        ScratchDir dir;
        const QString path = dir.write("t.txt", QByteArray("cat <p> this is don't\n"));
        TDoc doc;
        ASSERT_TRUE(runOn(path, doc).result) << c.name;
        ASSERT_TRUE(QFileInfo::exists(copyOf(path)));
        if (c.editText) {
            QFile f(path);
            // Opened for reading and writing, so the file is not truncated: "dog" overwrites "cat"
            // and the size stays at 22 bytes. Only the time can then give the edit away.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write("dog");
            // The write must reach the file before its time is set: flushed
            // at close, it would set the time to the same clock tick the text
            // was first written in, and the old copy would look fresh.
            ASSERT_TRUE(f.flush());
            f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
        }
        TDoc changed;
        c.change(changed);
        const TRun stale = runOn(path, changed);
        ASSERT_TRUE(stale.result) << c.name;
        EXPECT_TRUE(stale.noneFromCopy()) << c.name;
        if (c.editText)
            EXPECT_TRUE(stale.chunks[0].text.startsWith(QStringLiteral("dog"))) << c.name;
        // The change is made again on a new document, so this run has the same settings as the one
        // before and must find the copy that run wrote. This shows that the old copy was replaced
        // and not merely passed over.
        TDoc same;
        c.change(same);
        const TRun reread = runOn(path, same);
        EXPECT_TRUE(reread.allFromCopy()) << c.name;
        expectSameChunks(stale, reread);
    }
}

TEST_F(PreParsedCopies, NoneWithCriteriaOnlyPartsWindowsOrDerivedCopies)
{
    // settings is applied before the processor exists, adjust after its setup and before it reads.
    struct Case {
        const char *name;
        std::function<void()> settings;
        TAdjust adjust;
        bool onlyParts;
    };
    const Case cases[] = {
        {"criteria",
         [] {
             SetTokvaultValue(-1, QStringLiteral("TextSelectingAtAll"), true);
             Ttext_select_betweensW w;
             SetWideText(w.text, QStringLiteral("cat"));
             SetTokvaultValue(-1, QStringLiteral("TextSelectAtAll.1"), w.ToBytes());
         },
         {}, false},
        {"only parts", [] {}, {}, true},
        {"window", [] {}, [](TRecordingProcessor &p) { p.fReadTheWholeFile = false; }, false},
        {"derived copy", [] {}, [](TRecordingProcessor &p) { p.has_MVBufferFile = true; }, false},
    };
    for (const Case &c : cases) {
        SetAllDefaults();
        ScratchDir dir;
        const QString path = dir.write("t.txt", QByteArray("the cat sat\n"));
        // A valid copy from a plain run is there already.
        TDoc plain;
        ASSERT_TRUE(runOn(path, plain).result);
        const QByteArray copy = readAll(copyOf(path));
        ASSERT_FALSE(copy.isEmpty());
        // The good copy is kept in memory and taken off the disk, so that a file found after the
        // next run could only have been written by that run.
        QFile::remove(copyOf(path));

        // Applied only now, because the plain run above has to make its copy under the defaults.
        c.settings();
        TTextTagHandler handler(1033, 1252);
        handler.HandlingOnlyPartsOfText = c.onlyParts;
        TDoc doc;
        const TRun written = runOn(path, doc, c.adjust, &handler);
        EXPECT_TRUE(written.setup) << c.name;
        EXPECT_FALSE(QFileInfo::exists(copyOf(path))) << c.name;

        // The second half puts the good copy back and repeats the run: it must neither take chunks
        // from the copy nor replace it, hence the comparison of its bytes.
        writeAll(copyOf(path), copy);
        TDoc doc2;
        const TRun read = runOn(path, doc2, c.adjust, &handler);
        EXPECT_TRUE(read.noneFromCopy()) << c.name;
        EXPECT_EQ(readAll(copyOf(path)), copy) << c.name;
    }
}

TEST_F(PreParsedCopies, DamagedOrForeignCopyIsNotUsedAndOnlyACopyIsWrittenAnew)
{
    // The copy of "one two\n": header 0-839, file record 840-895, text
    // count 896, text 900-908, kinds count 909, kinds 913-934, details
    // 935-1014, section starts 1015-1018, rewritten places 1019-1022.
    struct Case {
        const char *name;
        std::function<void(QByteArray &)> damage;
        // A file without a copy's header may be the user's: it is kept.
        bool keptAsItWas = false;
    };
    // A damage that adds bytes does so in step with its count, so that only the value itself is
    // wrong. A rewritten place is two numbers, the position and the extra bytes: one place makes
    // the file 1031 bytes long, two make it 1039. The text has 9 units, 0 to 8, so position 9 is
    // the first one outside it.
    const Case cases[] = {
        {"empty", [](QByteArray &b) { b.clear(); }, true},
        {"shorter than a header", [](QByteArray &b) { b.truncate(839); }, true},
        {"header only", [](QByteArray &b) { b.truncate(840); }},
        {"short by one", [](QByteArray &b) { b.chop(1); }},
        {"bytes left over", [](QByteArray &b) { b += "x"; }},
        {"signature", [](QByteArray &b) { b[838] = 'X'; }, true},
        {"version", [](QByteArray &b) { b.replace(0, 4, le32(7)); }},
        {"chunk count", [](QByteArray &b) { b.replace(28, 4, le32(2)); }},
        {"text size in the record", [](QByteArray &b) { b.replace(840, 4, le32(99)); }},
        {"huge text block", [](QByteArray &b) { b.replace(896, 4, le32(0x7FFFFFFF)); }},
        {"negative text block", [](QByteArray &b) { b.replace(896, 4, le32(-1)); }},
        {"text longer than a chunk",
         [](QByteArray &b) {
             // The count grows by as much as the bytes put in below, so the block is whole and
             // only its length is over the limit.
             b.replace(896, 4, le32(int32_t(TextChunkSize) + 9));
             b.insert(900, QByteArray(int(TextChunkSize), 'a'));
         }},
        {"kinds beyond the text", [](QByteArray &b) { b.replace(909, 4, le32(12)); }},
        {"buffer count", [](QByteArray &b) { b.replace(939, 4, le32(8)); }},
        {"chunk end", [](QByteArray &b) { b.replace(983, 4, le32(5)); }},
        {"section starts", [](QByteArray &b) { b.replace(1015, 4, le32(1000)); }},
        {"rewritten places", [](QByteArray &b) { b.replace(1019, 4, le32(1000)); }},
        {"rewritten place beyond the text",
         [](QByteArray &b) { b.replace(1019, 4, le32(1) + le32(9) + le32(1)); }},
        {"rewritten place of more bytes than a unit can lose",
         [](QByteArray &b) { b.replace(1019, 4, le32(1) + le32(2) + le32(4)); }},
        {"rewritten places out of order",
         [](QByteArray &b) { b.replace(1019, 4, le32(2) + le32(3) + le32(1) + le32(2) + le32(1)); }},
    };
    ScratchDir dir;
    const QString path = dir.write("t.txt", QByteArray("one two\n"));
    TDoc doc;
    const TRun plain = runOn(path, doc);
    const QByteArray good = readAll(copyOf(path));
    // These checks pin the offsets used by the cases. If the layout of the copy changes, the test
    // stops here instead of damaging some other field and passing or failing for the wrong reason.
    ASSERT_EQ(good.size(), 1023);
    ASSERT_EQ(good.mid(1019, 4), le32(0));
    ASSERT_EQ(good.mid(896, 4), le32(9));
    ASSERT_EQ(good.mid(909, 4), le32(11));
    ASSERT_EQ(good.mid(939, 4), le32(9));
    ASSERT_EQ(good.mid(983, 4), le32(8));
    for (const Case &c : cases) {
        QByteArray bad = good;
        c.damage(bad);
        // Replaces whatever the previous case left, so the cases do not depend on one another
        // although they share one text.
        writeAll(copyOf(path), bad);
        TDoc d1;
        const TRun run = runOn(path, d1);
        EXPECT_TRUE(run.result) << c.name;
        EXPECT_TRUE(run.noneFromCopy()) << c.name;
        expectSameChunks(plain, run);
        // A copy written anew must equal the first one byte for byte, so nothing that differs
        // between two runs over the same text may go into it.
        EXPECT_EQ(readAll(copyOf(path)), c.keptAsItWas ? bad : good) << c.name;
    }
}

TEST_F(PreParsedCopies, BrokenOffRunLeavesNoCopy)
{
    // stopAt and failAt hold chunk numbers, counted from 0; in a text of two chunks, 1 is the
    // last.
    struct Case {
        const char *name;
        std::optional<int32_t> stopAt, failAt;
        bool result;
    };
    const Case cases[] = {
        {"stop flag", 0, std::nullopt, true},
        {"tool fails", std::nullopt, 0, false},
        {"tool fails on the last chunk", std::nullopt, 1, false},
    };
    for (const Case &c : cases) {
        // Whatever a case leaves in the process-wide run context must not reach the next one.
        ProcessRunContext().panic_mode = 0;
        ScratchDir dir;
        const QString path = dir.write("big.txt", bigText());
        TDoc doc;
        TRecordingProcessor p(&doc, true, true, false, 0, chosen(path), nullptr);
        p.stopAt = c.stopAt;
        p.failAt = c.failAt;
        ASSERT_TRUE(p.SetupTheBuffer());
        // Being stopped is not an error and still gives true, while a failing tool gives false.
        EXPECT_EQ(p.ReadAndProcess(1), c.result) << c.name;
        // Two entries are expected in all three cases, also where chunk 0 already stops or fails
        // the run.
        EXPECT_EQ(p.stats.size(), 2u) << c.name;
        // Comparing the whole listing rules out a finished copy and a temporary file under any
        // name.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("big.txt")}) << c.name;
    }
    ProcessRunContext().panic_mode = 0;
}

TEST_F(PreParsedCopies, ReadOnlyFolderGetsNoCopy)
{
    if (geteuid() == 0) {
        // Folder permissions do not bind the superuser.
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    ScratchDir dir;
    const QString path = dir.write("t.txt", QByteArray("one two\n"));
    // Without write permission no file can be created in the folder; the execute permission stays,
    // as the text could not be opened without it.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TDoc doc;
    const TRun run = runOn(path, doc);
    // Given back before the checks, because files can only be deleted from a folder that is
    // writable.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Being unable to write a copy must not make the run itself fail.
    EXPECT_TRUE(run.result);
    EXPECT_FALSE(QFileInfo::exists(copyOf(path)));
}

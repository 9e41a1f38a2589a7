/*
 * Tests the writing of changes from concordance lines back into their text files: a user tag
 * inserted before a hit, or the spaces within a hit replaced by a joining character. TConcordance
 * gets its lines by searching a real file, while THandMade takes byte positions chosen by the
 * test, wrong ones included. A typical test runs ModifySourceTexts, compares the file byte for
 * byte with an expected array, then looks at the moved positions, the original copy,
 * LastModifyReport, the log or the notices. Settings, run context and log outlast a single test,
 * so the fixture resets them first.
 */
#include "corpus/concordance_modify.h"

#include "concordance_fixture.h"
#include "concordance_one_text.h"
#include "core/chosenfilesbase_private.h"
#include "corpus/conc_buffer_processor.h"
#include "corpus/sourcetext_edits.h"
#include "outside/base_headingsu.h"
#include "outside/file_utils.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/run_context.h"
#include "outside/tokvault.h"
#include "testsupport.h"
#include "unprivileged_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScratchDir;

namespace {

// The encodings a source text is tested in.
enum class TEnc { Cp1252, Utf8Marked, Utf8, Utf16LE };

struct TEncCase {
    TEnc enc;
    const char *name;
};
const TEncCase Encodings[] = {
    {TEnc::Cp1252, "windows-1252"},
    {TEnc::Utf8Marked, "UTF-8 with signature"},
    {TEnc::Utf8, "UTF-8"},
    {TEnc::Utf16LE, "UTF-16LE with mark"},
};

// Latin1 serves for windows-1252: the two differ only in 0x80 to 0x9F, and the texts encoded here
// have no such character. Without the mark the result is a fragment, such as a tag or a prefix
// whose length is being measured; the flag changes nothing for the two encodings that have no
// mark.
QByteArray Encoded(const QString &text, TEnc enc, bool withMark = true)
{
    switch (enc) {
    case TEnc::Cp1252: return QStringEncoder(QStringConverter::Latin1)(text);
    case TEnc::Utf8Marked: return (withMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    case TEnc::Utf8: return text.toUtf8();
    case TEnc::Utf16LE: {
        QByteArray bytes = withMark ? QByteArray("\xFF\xFE") : QByteArray();
        for (QChar c : text)
            bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return bytes;
    }
    }
    return {};
}

// The first offset at which two byte arrays differ, -1 when they are equal.
qsizetype FirstDifference(const QByteArray &a, const QByteArray &b)
{
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return i;
    // When one array is a prefix of the other, the length of the shorter is returned: "abc"
    // against "abcd" gives 3.
    return a.size() == b.size() ? -1 : std::min(a.size(), b.size());
}

// The old bytes with each insertion made at its offset of the old bytes.
QByteArray WithInsertions(QByteArray bytes, QList<std::pair<qsizetype, QByteArray>> insertions)
{
    // Later offsets go first, so an insertion does not shift the places still to come. Two
    // insertions at one offset would have no fixed order, since std::sort is not stable.
    std::sort(insertions.begin(), insertions.end(), [](auto &a, auto &b) { return a.first > b.first; });
    for (const auto &[at, inserted] : insertions)
        bytes.insert(at, inserted);
    return bytes;
}

// Counts the CRLF line ends of a UTF-16 file after stepping over its two mark bytes. Empty bytes
// must give 0 before that step: the length passed on would otherwise be -1, which fromUtf16 takes
// as an order to read up to a zero.
int LinesOf(const QString &logName)
{
    const QByteArray bytes = ScratchDir::read(logName);
    return bytes.isEmpty() ? 0 : int(QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                                        (bytes.size() - 2) / 2)
                                         .count(QStringLiteral("\r\n")));
}

// A concordance of one text made by the concordancer's text processor.
struct TConcordance {
    explicit TConcordance(bool unicode)
    {
        TConcSettingsRec32 s;
        GetConcSaveRec(s);
        s.entries_wanted_per_sw = 100;
        s.CharactersToSaveOnDisk = 60;
        s.avoid_hits_within = -1;
        s.context_horizons = {5, 5};
        SetConcSaveRec(s);
        doc = std::make_unique<T_WholeConcordHolder>();
        doc->TextSettings.must_use_unicode = unicode ? 1 : 0;
        const textsett_rec32 &ts = doc->TextSettings;
        words = std::make_unique<TSearchWordItems>(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        context = std::make_unique<TContextWordItems>(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        exclusion =
            std::make_unique<TExclusionWordItems>(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
    }
    // Enters the words and the file, then lets the processor fill doc with lines. The words must
    // be in the list before EnterOneText and the processor receive it. They are added to the list,
    // not exchanged, so searching a file again takes a new TConcordance.
    bool Over(const QString &path, const QStringList &searchWords)
    {
        for (const QString &w : searchWords)
            words->AddASearchWord(w);
        const TChosenFileDetailsFullRec d = concrun::EnterOneText(*doc, *words, path);
        TSearchAndDoEngine engine(doc->ConcordanceList().OperatingInUnicode(), true, words->TheLCID());
        TConcordBufferProcessor p(doc.get(), true, {}, words.get(), context.get(), exclusion.get(), nullptr, &engine,
                                  10, false, d, nullptr);
        return p.SetupTheBuffer() && p.ReadAndProcess(1);
    }
    TConcordanceList &Lines() const { return doc->ConcordanceList(); }
    uint32_t Position(int i) const { return Lines().Line(i)->fData.byte_position; }
    void SetSet(int i, const QString &text)
    {
        Lines().SetACategoryString(i, PredefinedSetColumnNumber[size_t(Lines().ListType())], text);
    }

    std::unique_ptr<T_WholeConcordHolder> doc;
    std::unique_ptr<TSearchWordItems> words;
    std::unique_ptr<TContextWordItems> context;
    std::unique_ptr<TExclusionWordItems> exclusion;
};

// A document put together by hand: texts and lines that point into them.
struct THandMade {
    THandMade()
    {
        doc = std::make_unique<T_WholeConcordHolder>();
        // Search word 0 has a space to join and 1 has none; the sw argument of AddLine picks
        // between them.
        doc->SearchWords().AddASearchWord(QStringLiteral("new york"));
        doc->SearchWords().AddASearchWord(QStringLiteral("york"));
    }
    // Returns the count after adding, which is the new text's number counted from 1 and can go
    // straight into AddLine. A kind of 0 leaves the text without a mark such as fcUTF8 or fcInZip.
    int AddText(const QString &name, uint8_t kind = 0)
    {
        TConcordFilenameEntryRecPlus e;
        e.base.full_filename = name;
        e.other_data.KindOfFile[0] = kind;
        doc->Filenames().Add(TConcordFilenameEntry::CreateCopy(&doc->Filenames(), e));
        return doc->Filenames().Count();
    }
    // A line whose hit of `hit` characters starts at byte `at` of text
    // `file`; the line shows `shown` from its midpoint 5 on.
    void AddLine(int file, int sw, uint32_t at, int hit, const QString &shown)
    {
        // "ab cd" is five characters long, so the hit begins at character 5 of the line, the
        // midpoint given here.
        TConcordEntryRec d = concfixture::EmptyLine(QStringLiteral("ab cd") + shown, 5);
        d.filename_num = file;
        d.sw_number = sw;
        d.byte_position = at;
        d.hit_characters = hit;
        Lines().Add(concfixture::LineOf(&Lines(), d, Lines().OperatingInUnicode()));
    }
    TConcordanceList &Lines() const { return doc->ConcordanceList(); }
    uint32_t Position(int i) const { return Lines().Line(i)->fData.byte_position; }
    void SetSet(int i, const QString &text)
    {
        Lines().SetACategoryString(i, PredefinedSetColumnNumber[size_t(Lines().ListType())], text);
    }
    std::unique_ptr<T_WholeConcordHolder> doc;
};

class ModifySourceTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        // A stop left over from another test would reach into this one. The log is removed because
        // tests count its lines and because dated joins number their tags from it.
        ProcessRunContext().panic_mode = 0;
        QFile::remove(SourceTextModificationLogName());
    }
    void TearDown() override { SetAllDefaults(); }
    ScratchDir dir;
    // Declared before scoped, so that the notifier outlives the object referring to it when the
    // members are destroyed in reverse order.
    TRecordingNotifier notices;
    TScopedNotifier scoped{notices};
};

TEST_F(ModifySourceTexts, SetTagsGoRightBeforeEachHitInTheTextsOwnEncoding)
{
    // Accented letters before the hits make byte and character positions part ways. The first cat
    // is at character 13: byte 13 in windows-1252, 16 in UTF-8, 19 with the signature and 28 in
    // UTF-16 with its mark.
    const QString text = QStringLiteral("Caf\u00e9 na\u00efve \u00e0 cat. D\u00e9j\u00e0 vu, the cat!");
    const QString tag = QStringLiteral("<ut_n\u00f4un tid=\"ab\"/>");
    for (const TEncCase &c : Encodings) {
        const QByteArray old = Encoded(text, c.enc);
        const QString path = dir.write(QStringLiteral("%1.txt").arg(QLatin1String(c.name)), old);
        // Unmarked UTF-8 is the case told to use Unicode, since it has no opening mark to tell it
        // from an eight-bit text.
        TConcordance conc(c.enc == TEnc::Utf8);
        ASSERT_TRUE(conc.Over(path, {QStringLiteral("cat")})) << c.name;
        ASSERT_EQ(conc.Lines().Count(), 2) << c.name;
        const uint32_t first = conc.Position(0), second = conc.Position(1);
        conc.SetSet(0, QStringLiteral("n\u00f4un"));
        conc.SetSet(1, QStringLiteral("n\u00f4un"));

        EXPECT_EQ(conc.Lines().ModifySourceTexts(mst_set, QChar(), QStringLiteral("ab"), false), 2) << c.name;
        const QByteArray tagBytes = Encoded(tag, c.enc, false);
        const QByteArray now = ScratchDir::read(path);
        const QByteArray expected = WithInsertions(old, {{first, tagBytes}, {second, tagBytes}});
        EXPECT_EQ(FirstDifference(now, expected), -1) << c.name;
        EXPECT_TRUE(now.mid(first + tagBytes.size()).startsWith(Encoded(QStringLiteral("cat"), c.enc, false)))
            << c.name;
        // The first hit has only its own tag before it; the second has both, the first hit's and
        // its own.
        EXPECT_EQ(conc.Position(0), first + tagBytes.size()) << c.name;
        EXPECT_EQ(conc.Position(1), second + 2 * tagBytes.size()) << c.name;
        EXPECT_EQ(ScratchDir::read(OriginalCopyName(path)), old) << c.name;
        EXPECT_TRUE(conc.Lines().LastModifyReport.skipped.isEmpty()) << c.name;

        // A new concordance finds each hit right after its tag.
        TConcordance again(c.enc == TEnc::Utf8);
        ASSERT_TRUE(again.Over(path, {QStringLiteral("cat")})) << c.name;
        ASSERT_EQ(again.Lines().Count(), 2) << c.name;
        EXPECT_EQ(again.Position(0), conc.Position(0)) << c.name;
        EXPECT_EQ(again.Position(1), conc.Position(1)) << c.name;

        // A second run adds its tags; the copy keeps the text before the first.
        EXPECT_EQ(conc.Lines().ModifySourceTexts(mst_set, QChar(), QStringLiteral("ab"), false), 2) << c.name;
        // The new tags go right before the hits, so behind the earlier ones, but the offsets are
        // still those of the untouched bytes. This works only if the first run left the lines with
        // their moved positions.
        EXPECT_EQ(ScratchDir::read(path),
                  WithInsertions(old, {{first, tagBytes + tagBytes}, {second, tagBytes + tagBytes}}))
            << c.name;
        EXPECT_EQ(ScratchDir::read(OriginalCopyName(path)), old) << c.name;
    }
    EXPECT_TRUE(notices.notices.isEmpty());
}

TEST_F(ModifySourceTexts, JoiningReplacesOnlyTheSpacesOfEachHitOutsideTags)
{
    for (const TEncCase &c : Encodings) {
        // "new <i a>york" is one hit whose tag keeps its space.
        const QString text = QStringLiteral("\u00c0 la new york, une new <i a>york; york.");
        const QByteArray old = Encoded(text, c.enc);
        const QString path = dir.write(QStringLiteral("j %1.txt").arg(QLatin1String(c.name)), old);
        // Length of the mark: 3 for marked UTF-8, 2 for UTF-16, otherwise 0. The lambda adds it
        // back, because it measures a prefix encoded without the mark.
        const qsizetype mark = old.size() - Encoded(text, c.enc, false).size();
        const auto at = [&](int character) {
            return uint32_t(mark + Encoded(text.left(character), c.enc, false).size());
        };
        THandMade made;
        made.doc->ConcordanceList().SetUnicode(true);
        const int file = made.AddText(path);
        const int hit1 = int(text.indexOf(QStringLiteral("new york"))), hit2 = int(text.indexOf(QStringLiteral("new <i")));
        const int york = int(text.lastIndexOf(QStringLiteral("york")));
        made.AddLine(file, 0, at(hit1), 8, QStringLiteral("new york, une"));
        // 13 characters cover the hit as it is in the file, 4 + 5 + 4 with the tag in the middle,
        // while the line shows it without the tag.
        made.AddLine(file, 0, at(hit2), 13, QStringLiteral("new york; york."));
        made.AddLine(file, 1, at(york), 4, QStringLiteral("york."));

        EXPECT_EQ(made.Lines().ModifySourceTexts(mst_search_word, QLatin1Char('_'), QString(), false), 2) << c.name;
        QByteArray expected = old;
        // Only the space three characters into a hit changes; the one inside the tag stays. Space
        // and underscore have the same width in all four encodings, so the file keeps its length
        // and the one-word hit keeps its position.
        for (const int space : {hit1 + 3, hit2 + 3}) {
            const QByteArray underscore = Encoded(QStringLiteral("_"), c.enc, false);
            expected.replace(at(space), underscore.size(), underscore);
        }
        EXPECT_EQ(FirstDifference(ScratchDir::read(path), expected), -1) << c.name;
        EXPECT_EQ(made.Position(2), at(york)) << c.name << ": a one-word search word is never joined";

        // With initials each joined hit is marked by a numbered tag.
        ASSERT_TRUE(QFile::remove(path) && QFile::copy(OriginalCopyName(path), path));
        THandMade marked;
        const int markedFile = marked.AddText(path);
        marked.AddLine(markedFile, 0, at(hit1), 8, QStringLiteral("new york, une"));
        marked.AddLine(markedFile, 0, at(hit2), 13, QStringLiteral("new york; york."));
        EXPECT_EQ(marked.Lines().ModifySourceTexts(mst_search_word, QLatin1Char('_'), QStringLiteral("ab"), false),
                  2)
            << c.name;
        // In this undated run the numbers start at 0 and follow the hits. The tags go into the
        // joined text at the hits' old offsets, which still hold because joining did not change
        // the length.
        const QByteArray tag0 = Encoded(QStringLiteral("<ut_ab0/>"), c.enc, false);
        const QByteArray tag1 = Encoded(QStringLiteral("<ut_ab1/>"), c.enc, false);
        EXPECT_EQ(FirstDifference(ScratchDir::read(path), WithInsertions(expected, {{at(hit1), tag0}, {at(hit2), tag1}})),
                  -1)
            << c.name;
        EXPECT_EQ(marked.Position(1), at(hit2) + tag0.size() + tag1.size()) << c.name;
    }
}

TEST_F(ModifySourceTexts, JoiningWithAWideCharacterMovesTheLaterHits)
{
    // "·" takes two bytes in UTF-8 where the space took one.
    const QByteArray old = QByteArray("x new york y new york");
    const QString path = dir.write(QStringLiteral("t.txt"), old);
    THandMade made;
    // The bytes are plain ASCII and do not show an encoding, so the kind says UTF-8; in
    // windows-1252 the joining character would be the single byte B7 and nothing would move.
    const int file = made.AddText(path, fcUTF8);
    made.AddLine(file, 0, 2, 8, QStringLiteral("new york y"));
    made.AddLine(file, 0, 13, 8, QStringLiteral("new york"));
    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_search_word, QChar(0xB7), QString(), false), 2);
    EXPECT_EQ(ScratchDir::read(path), QByteArray("x new\xC2\xB7york y new\xC2\xB7york"));
    // 13 plus the one byte gained at the first hit; the second hit's own change lies after its
    // start.
    EXPECT_EQ(made.Position(1), 14u);
}

// An edit of the source texts refuses to start while another edit of its
// run is under way (it yields on every line); an edit in another run is not
// held up by it.
TEST_F(ModifySourceTexts, AnEditWaitsOnlyForAnEditOfItsOwnRun)
{
    const QString path = dir.write(QStringLiteral("t.txt"), QByteArray("x new york y"));
    TRunContext editing;
    editing.ModifyingSourceTexts = true;
    TRunContext idle;
    for (TRunContext *run : {&editing, &idle}) {
        THandMade made;
        made.doc->SetRunContext(*run);
        made.AddLine(made.AddText(path, fcUTF8), 0, 2, 8, QStringLiteral("new york y"));
        const bool free = run == &idle;
        EXPECT_EQ(made.Lines().ModifySourceTexts(mst_search_word, QLatin1Char('_'), QString(), false), free ? 1 : 0);
        EXPECT_EQ(ScratchDir::read(path), free ? QByteArray("x new_york y") : QByteArray("x new york y"));
        // The refused edit must not clear a flag it did not set, and the finished one must lower
        // its own.
        EXPECT_EQ(run->ModifyingSourceTexts, !free) << "the flag is the run's own and is put back";
    }
    EXPECT_FALSE(ProcessRunContext().ModifyingSourceTexts);
}

TEST_F(ModifySourceTexts, NoneAndUndoLeaveEveryTextAlone)
{
    const QByteArray old("a new york b");
    const QString path = dir.write(QStringLiteral("t.txt"), old);
    THandMade made;
    made.AddLine(made.AddText(path), 0, 2, 8, QStringLiteral("new york b"));
    made.SetSet(0, QStringLiteral("noun"));
    // -1 is the answer to mst_none, unlike the 0 of a run that was asked for but changed nothing.
    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_none, QLatin1Char('_'), QStringLiteral("ab"), true), -1);
    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_undo, QLatin1Char('_'), QStringLiteral("ab"), true), 0);
    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_search_word, QChar(), QStringLiteral("ab"), true), 0)
        << "no joining character: nothing to join";
    EXPECT_EQ(ScratchDir::read(path), old);
    EXPECT_FALSE(QFileInfo::exists(OriginalCopyName(path)));
    EXPECT_FALSE(QFileInfo::exists(SourceTextModificationLogName()));
}

TEST_F(ModifySourceTexts, TextsThatCannotBeEditedSafelyStayByteForByte)
{
    const QByteArray old("a new york b");
    // Byte 2 of this text is a space, so the eight characters from there read " xnew yo" and not
    // the hit.
    const QString moved = dir.write(QStringLiteral("moved.txt"), "a  xnew york b");
    const QString zipped = dir.write(QStringLiteral("zipped.txt"), old);
    // PK 03 04 opens a zip file, the container of many office documents. The length 16 takes in
    // the literal's closing zero. Byte 2 does not start the hit either, so the reason NotPlainText
    // shows that the kind of file is judged first.
    const QString document = dir.write(QStringLiteral("doc.txt"), QByteArray("PK\x03\x04 new york b", 16));
    const QString target = dir.write(QStringLiteral("target.txt"), old);
    const QString link = dir.file(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, link));
    const QString folder = dir.file(QStringLiteral("folder.txt"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        QString file;
        uint8_t kind;
        TSourceTextSkipReason reason;
    };
    const Case cases[] = {
        {dir.file(QStringLiteral("gone.txt")), 0, TSourceTextSkipReason::Missing},
        {QStringLiteral("C:\\texts\\a.txt"), 0, TSourceTextSkipReason::Missing},
        {moved, 0, TSourceTextSkipReason::HitNotThere},
        {zipped, fcInZip, TSourceTextSkipReason::NotPlainText},
        {document, 0, TSourceTextSkipReason::NotPlainText},
        {link, 0, TSourceTextSkipReason::NotPlainText},
        {folder, 0, TSourceTextSkipReason::NotPlainText},
    };
    THandMade made;
    for (const Case &c : cases) {
        made.AddLine(made.AddText(c.file, c.kind), 0, 2, 8, QStringLiteral("new york b"));
        made.SetSet(made.Lines().Count() - 1, QStringLiteral("noun"));
    }
    for (const TModifySourceTexts how : {mst_set, mst_search_word}) {
        EXPECT_EQ(made.Lines().ModifySourceTexts(how, QLatin1Char('_'), QStringLiteral("ab"), true), 0) << int(how);
        const TSourceTextModifyReport &report = made.Lines().LastModifyReport;
        // The same count after the second run shows that the report is begun anew and not added
        // to. Skipped lines are listed in line order, so the index leads back to the case.
        ASSERT_EQ(report.skipped.size(), qsizetype(std::size(cases))) << int(how);
        for (int i = 0; i < int(std::size(cases)); ++i) {
            EXPECT_EQ(report.skipped[i].line, i);
            EXPECT_EQ(report.skipped[i].reason, cases[i].reason) << cases[i].file.toStdString();
        }
    }
    EXPECT_EQ(ScratchDir::read(moved), QByteArray("a  xnew york b"));
    for (const QString &same : {zipped, target})
        EXPECT_EQ(ScratchDir::read(same), old);
    EXPECT_EQ(ScratchDir::read(document), QByteArray("PK\x03\x04 new york b", 16));
    // A save that replaced the path would leave an ordinary file here instead of the link.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.original")}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(SourceTextModificationLogName()));
    // The changed text, the zip member and the others are told; missing
    // texts are passed over quietly.
    ASSERT_EQ(notices.notices.size(), 2);
    EXPECT_TRUE(notices.notices[0].text.contains(moved)) << notices.notices[0].text.toStdString();
    EXPECT_FALSE(notices.notices[0].text.contains(QStringLiteral("gone.txt")));
}

TEST_F(ModifySourceTexts, DamagedLinesTouchNothing)
{
    // The mark and eight two-byte characters make 18 bytes, so a sound line would be {2, 8, 5}.
    // The rows below depart from it in one field each; nine characters from byte 2, for instance,
    // would need 20 bytes.
    const QByteArray old = QByteArray("\xFF\xFE" "n\0e\0w\0 \0y\0o\0r\0k\0", 18);
    const QString path = dir.write(QStringLiteral("t.txt"), old);
    const struct {
        uint32_t at;
        int hit;
        int16_t midpoint;
    } cases[] = {
        {3, 8, 5},           // odd byte of a UTF-16 text
        {0, 8, 5},           // the byte-order mark
        {2, 9, 5},           // runs past the end
        {2, -1, 5},          // negative length
        {0x7FFFFFF0, 8, 5},  // far beyond the text
        {2, 8, -3},          // midpoint before the line
        {2, 8, 400},         // midpoint after it
        {2, 0, 5},           // no hit at all
    };
    THandMade made;
    const int file = made.AddText(path);
    for (const auto &c : cases) {
        made.AddLine(file, 0, c.at, c.hit, QStringLiteral("new york"));
        made.Lines().Line(made.Lines().Count() - 1)->fData.midpoint = c.midpoint;
        made.SetSet(made.Lines().Count() - 1, QStringLiteral("noun"));
    }
    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_set, QChar(), QString(), false), 0);
    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_search_word, QLatin1Char('_'), QString(), false), 0);
    EXPECT_EQ(made.Lines().LastModifyReport.skipped.size(), qsizetype(std::size(cases)));
    EXPECT_EQ(ScratchDir::read(path), old);
    EXPECT_FALSE(QFileInfo::exists(OriginalCopyName(path)));
}

TEST_F(ModifySourceTexts, ReadOnlyTextsAndFoldersLeaveTextAndCopyWhole)
{
    // Permission bits do not hold root back, so as root the refusals could not happen; the helper
    // takes over instead.
    if (::geteuid() == 0) {
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    const QByteArray old("a new york b");
    const QString readOnly = dir.write(QStringLiteral("ro.txt"), old);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    const QString closedFolder = dir.file(QStringLiteral("closed"));
    const QString inClosed = dir.write(QStringLiteral("closed/t.txt"), old);
    const QString closedWithCopy = dir.file(QStringLiteral("closed2"));
    const QString inClosedWithCopy = dir.write(QStringLiteral("closed2/t.txt"), old);
    // With a copy already present no new one is needed, so this case gets past that step, and the
    // earlier copy must not be overwritten.
    const QString oldCopy = dir.write(QStringLiteral("closed2/t.original"), "earlier");
    // Read and execute let the files be found and opened, but without write nothing can be created
    // or renamed in the folder.
    for (const QString &folder : {closedFolder, closedWithCopy})
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    THandMade made;
    for (const QString &file : {readOnly, inClosed, inClosedWithCopy}) {
        made.AddLine(made.AddText(file), 0, 2, 8, QStringLiteral("new york b"));
        made.SetSet(made.Lines().Count() - 1, QStringLiteral("noun"));
    }
    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_set, QChar(), QStringLiteral("ab"), true), 0);
    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_search_word, QLatin1Char('_'), QString(), true), 0);
    for (const QString &file : {readOnly, inClosed, inClosedWithCopy})
        EXPECT_EQ(ScratchDir::read(file), old) << file.toStdString();
    EXPECT_EQ(ScratchDir::read(oldCopy), QByteArray("earlier"));
    EXPECT_FALSE(QFileInfo::exists(OriginalCopyName(inClosed)));
    EXPECT_FALSE(QFileInfo::exists(OriginalCopyName(readOnly)));
    EXPECT_EQ(made.Position(0), 2u);
    EXPECT_FALSE(QFileInfo::exists(SourceTextModificationLogName())) << "nothing failed is logged";
    // Write access is needed again before the folders' contents can be deleted.
    for (const QString &folder : {closedFolder, closedWithCopy})
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Files may grow only to a limit while it lives: writes beyond it fail as
// on a full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ ends the process by default; ignored, it lets the write fail with an error that
        // the code can handle. This has to come before the limit is lowered.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard
        // limit again, and the destructor has to put back the old value.
        limit.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Lifts the limit before the signal gets its old handler back, so that no write in between can
    // end the process. Both belong to the whole process, so other files written meanwhile are held
    // to the limit too.
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool set() const { return set_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool set_ = false;
};

TEST_F(ModifySourceTexts, AFailedSaveLeavesTheTextAndItsCopyWholeAndTheLineUncounted)
{
    // A text longer than the change's line kept for the log.
    const QByteArray rest = "\n" + QByteArray(2000, 'x');
    // 12 + 1 + 2000 = 2013 bytes. The limit below is 2017: the copy fits, but the text with its
    // 19-byte tag needs 2032 bytes and does not.
    const QByteArray old = "a new york b" + rest;
    const QString path = dir.write(QStringLiteral("t.txt"), old);
    THandMade made;
    made.AddLine(made.AddText(path), 0, 2, 8, QStringLiteral("new york b"));
    made.SetSet(0, QStringLiteral("noun"));
    {
        // Room for the copy and the line kept for the log, not for the text
        // with its tag.
        TFileSizeLimit limit(rlim_t(old.size() + 4));
        ASSERT_TRUE(limit.set());
        EXPECT_EQ(made.Lines().ModifySourceTexts(mst_set, QChar(), QStringLiteral("ab"), true), 0);
    }
    EXPECT_EQ(ScratchDir::read(path), old);
    EXPECT_EQ(ScratchDir::read(OriginalCopyName(path)), old);
    EXPECT_EQ(made.Position(0), 2u);
    ASSERT_EQ(made.Lines().LastModifyReport.skipped.size(), 1);
    EXPECT_EQ(made.Lines().LastModifyReport.skipped[0].reason, TSourceTextSkipReason::WriteFailed);
    EXPECT_FALSE(QFileInfo::exists(SourceTextModificationLogName()));
    // The text and its copy. Hidden files are listed too, since a temporary file may have a name
    // that starts with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";

    // Once there is room the same line goes in.
    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_set, QChar(), QStringLiteral("ab"), true), 1);
    EXPECT_EQ(ScratchDir::read(path), QByteArray("a <ut_noun tid=\"ab\"/>new york b") + rest);
}

TEST_F(ModifySourceTexts, DatedRunsLogEachChangeMadeAndTagTheJoinWithItsLogTag)
{
    const QByteArray old("a new york b new york");
    const QString path = dir.write(QStringLiteral("t.txt"), old);
    // The eight characters from byte 2 read "thing he", so the line pointing here is skipped. It
    // sits between two good lines and must take up neither a log line nor a tag number.
    const QString changed = dir.write(QStringLiteral("changed.txt"), "nothing here at all");
    THandMade made;
    const int file = made.AddText(path);
    made.AddLine(file, 0, 2, 8, QStringLiteral("new york b"));
    made.AddLine(made.AddText(changed), 0, 2, 8, QStringLiteral("new york b"));
    made.AddLine(file, 0, 13, 8, QStringLiteral("new york"));
    for (int i = 0; i < 3; ++i)
        made.SetSet(i, QStringLiteral("noun"));

    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_set, QChar(), QStringLiteral("ab"), true), 2);
    EXPECT_EQ(LinesOf(SourceTextModificationLogName()), 2);
    const QByteArray tag = "<ut_noun tid=\"ab\"/>";
    const QByteArray tagged = WithInsertions(old, {{2, tag}, {13, tag}});
    EXPECT_EQ(ScratchDir::read(path), tagged);

    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_search_word, QLatin1Char('_'), QStringLiteral("ab"), true), 2);
    EXPECT_EQ(LinesOf(SourceTextModificationLogName()), 4);
    // The join's tags are the log's third and fourth.
    QByteArray joined = tagged;
    // The tag is 19 bytes long. The first hit now starts at 2 + 19 = 21 with its space at 24, the
    // second at 13 + 38 = 51 with its space at 54.
    joined.replace(2 + tag.size() + 3, 1, "_");
    joined.replace(13 + 2 * tag.size() + 3, 1, "_");
    EXPECT_EQ(ScratchDir::read(path), WithInsertions(joined, {{2 + tag.size(), "<ut_ab3/>"},
                                                              {13 + 2 * tag.size(), "<ut_ab4/>"}}));
    EXPECT_EQ(ScratchDir::read(changed), QByteArray("nothing here at all"));
}

TEST_F(ModifySourceTexts, ChangesTheLogCannotHoldAreToldWithTheLogsName)
{
    const QString path = dir.write(QStringLiteral("t.txt"), "a new york b");
    THandMade made;
    made.AddLine(made.AddText(path), 0, 2, 8, QStringLiteral("new york b"));
    made.SetSet(0, QStringLiteral("noun"));
    // A log its owner made read-only is read, never replaced.
    const QString log = SourceTextModificationLogName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(log).path()));
    ASSERT_TRUE(SaveBytesAtomically(log, QByteArray("\xFF\xFE", 2)));
    ASSERT_EQ(::chmod(QFile::encodeName(log).constData(), 0444), 0);
    // The change counts as made although the log could not take it; it shows up in not_logged and
    // in a single notice.
    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_set, QChar(), QStringLiteral("ab"), true), 1);
    ::chmod(QFile::encodeName(log).constData(), 0644);
    EXPECT_EQ(ScratchDir::read(path), QByteArray("a <ut_noun tid=\"ab\"/>new york b"));
    EXPECT_EQ(made.Lines().LastModifyReport.not_logged.size(), 1);
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_EQ(notices.notices[0].text, QStringLiteral("1 changes made could not be logged in ") + log + u'.');
}

TEST_F(ModifySourceTexts, BadInitialsJoiningCharactersAndSetTextsAreRefusedBeforeAnyFileIsTouched)
{
    const QByteArray old("a new york b");
    const QString path = dir.write(QStringLiteral("t.txt"), old);
    THandMade made;
    made.AddLine(made.AddText(path), 0, 2, 8, QStringLiteral("new york b"));
    struct Case {
        TModifySourceTexts how;
        QChar joining;
        QString initials;
        QString setText;
    };
    // Quotes and angle brackets would end the attribute or the tag they are written into, and a
    // space would join nothing. U+D800 is half of a surrogate pair and has no encoding by itself.
    const Case cases[] = {
        {mst_set, QChar(), QStringLiteral("a\"b"), QStringLiteral("noun")},
        {mst_set, QChar(), QStringLiteral("a<b"), QStringLiteral("noun")},
        {mst_set, QChar(), QStringLiteral("a>"), QStringLiteral("noun")},
        {mst_set, QChar(), QStringLiteral("a\tb"), QStringLiteral("noun")},
        {mst_search_word, QLatin1Char(' '), QString(), QString()},
        {mst_search_word, QLatin1Char('<'), QString(), QString()},
        {mst_search_word, QLatin1Char('>'), QString(), QString()},
        {mst_search_word, QLatin1Char('\n'), QString(), QString()},
        {mst_search_word, QChar(0xD800), QString(), QString()},
    };
    for (const Case &c : cases) {
        made.SetSet(0, c.setText);
        EXPECT_EQ(made.Lines().ModifySourceTexts(c.how, c.joining, c.initials, true), 0);
        EXPECT_TRUE(made.Lines().LastModifyReport.refused) << c.initials.toStdString() << int(c.joining.unicode());
    }
    // Initials and joining character belong to the whole run, so a bad one refuses it outright. A
    // set text belongs to one line, so a bad one only gets that line skipped.
    for (const QString &setText : {QStringLiteral("no\"un"), QStringLiteral("a<b"), QStringLiteral("<a>b>"),
                                   QStringLiteral("x\ny")}) {
        made.SetSet(0, setText);
        EXPECT_EQ(made.Lines().ModifySourceTexts(mst_set, QChar(), QString(), true), 0);
        ASSERT_EQ(made.Lines().LastModifyReport.skipped.size(), 1) << setText.toStdString();
        EXPECT_EQ(made.Lines().LastModifyReport.skipped[0].reason, TSourceTextSkipReason::BadSetText);
    }
    EXPECT_EQ(ScratchDir::read(path), old);
    EXPECT_FALSE(QFileInfo::exists(OriginalCopyName(path)));
    EXPECT_FALSE(QFileInfo::exists(SourceTextModificationLogName()));
}

TEST_F(ModifySourceTexts, AJoiningCharacterMissingFromAnEightBitPageSkipsOnlyThatText)
{
    // C0 followed by a space is not valid UTF-8, whereas C3 80 is one letter in it. The letter
    // takes one byte here and two below, so the hits start at 2 and 3.
    const QString eightBit = dir.write(QStringLiteral("a.txt"), "\xC0 new york");  // windows-1252
    const QString utf8 = dir.write(QStringLiteral("b.txt"), "\xC3\x80 new york");
    THandMade made;
    made.AddLine(made.AddText(eightBit), 0, 2, 8, QStringLiteral("new york"));
    made.AddLine(made.AddText(utf8), 0, 3, 8, QStringLiteral("new york"));
    // U+0151 has no place in windows-1252 but is C5 91 in UTF-8, so one text is changed and the
    // other is reported.
    EXPECT_EQ(made.Lines().ModifySourceTexts(mst_search_word, QChar(0x0151), QString(), false), 1);
    EXPECT_EQ(ScratchDir::read(eightBit), QByteArray("\xC0 new york"));
    EXPECT_EQ(ScratchDir::read(utf8), QByteArray("\xC3\x80 new\xC5\x91york"));
    ASSERT_EQ(made.Lines().LastModifyReport.skipped.size(), 1);
    EXPECT_EQ(made.Lines().LastModifyReport.skipped[0].reason, TSourceTextSkipReason::NotEncodable);
}

TEST(SourceTextTags, SetTextsAndInitialsMakeTheTagText)
{
    // A plain set text gets the ut_ prefix and is closed as an empty element. One that starts with
    // an angle bracket is taken as the tag itself: with its closing bracket it keeps its form,
    // without one it is closed as an empty element. The initials go in as tid before the end, and
    // empty initials leave tid out.
    const struct {
        const char *set;
        const char *initials;
        const char *tag;
    } cases[] = {
        {"n\xC3\xB4un", "ab", "<ut_n\xC3\xB4un tid=\"ab\"/>"},
        {"noun", "", "<ut_noun/>"},
        {"<pos/>", "ab", "<pos tid=\"ab\"/>"},
        {"<pos>", "ab", "<pos tid=\"ab\">"},
        {"<pos", "ab", "<pos tid=\"ab\"/>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MakeUserTag(SetTextTagText(QString::fromUtf8(c.set), QString::fromUtf8(c.initials))),
                  QString::fromUtf8(c.tag))
            << c.set;
}

}  // namespace

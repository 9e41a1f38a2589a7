/*
 * Checks edits made directly to source text files: replacing spaces, inserting tags, backing a
 * text up first and logging what was changed. Most tests write a small file into a scratch folder,
 * call one routine and compare the file's bytes afterwards, so both the reported result and the
 * untouched remainder are covered. The later tests work on byte arrays alone, finding the
 * encoding, reading a stretch and shifting positions. The log and the pending-change file have
 * fixed names shared between tests, so a test that relies on tag numbers removes the log before it
 * starts.
 */
#include "corpus/sourcetext_edits.h"

#include "outside/code_pages.h"
#include "testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using testsupport::ScratchDir;

// Writes each 16-bit unit low byte first, so a character outside the basic plane comes out as its
// two surrogates. The mark is optional because inserted pieces must not carry one.
QByteArray Utf16LE(const QString &text, bool mark)
{
    QByteArray bytes = mark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// The byte offsets at which two files of one size differ.
QList<qsizetype> DifferingOffsets(const QByteArray &a, const QByteArray &b)
{
    QList<qsizetype> offsets;
    // Stops at the shorter length and so does not report a difference in size; callers have to
    // compare the sizes first.
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            offsets.append(i);
    return offsets;
}

TEST(SourceTextEdits, UserTagsAndTimeStamp)
{
    // The two ends are completed separately: a leading bracket keeps "ut_" from being added, and a
    // closing bracket keeps the slash from being added. So "x>" gains a front but no slash, and a
    // complete tag is returned unchanged.
    const struct {
        const char *text;
        const char *tag;
    } cases[] = {
        {"word", "<ut_word/>"},
        {"<ut_x/>", "<ut_x/>"},
        {"<x", "<x/>"},
        {"x>", "<ut_x>"},
        {"", "<ut_/>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MakeUserTag(QString::fromUtf8(c.text)), QString::fromUtf8(c.tag)) << c.text;

    // The clock is read on both sides of the call, since the minute may turn in between; the stamp
    // must then equal one of the two readings.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmm"));
    const QString stamp = TimeStampString();
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmm"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{12}$")).match(stamp).hasMatch()) << stamp.toStdString();
    EXPECT_TRUE(stamp == before || stamp == after);
}

TEST(SourceTextEdits, SpacesReplacedInAUtf16TextWithLineFeeds)
{
    ScratchDir dir;
    // Characters 2 .. 12 (1-based) hold " b\n<x y> c ".
    const QString text = QStringLiteral("a b\n<x y> c d e");
    const QByteArray old = Utf16LE(text, true);
    const QString name = dir.write(QStringLiteral("t.txt"), old);

    // The arguments are a 1-based first character and a length, so 2 and 11 cover characters 2 to
    // 12. What is returned is the range as it was before the replacement.
    EXPECT_EQ(ReplaceSpacesInFileRangeW(name, QLatin1Char('_'), 2, 11), QStringLiteral(" b\n<x y> c "));
    const QByteArray now = ScratchDir::read(name);
    ASSERT_EQ(now.size(), old.size());
    // The spaces at characters 2, 10 and 12 (1-based), not the one in the tag.
    EXPECT_EQ(DifferingOffsets(old, now), (QList<qsizetype>{2 + 2 * 1, 2 + 2 * 9, 2 + 2 * 11}));
    // The explicit size keeps the zero byte, at which a plain string literal would end.
    EXPECT_EQ(now.mid(2 + 2 * 1, 2), QByteArray("_\0", 2));
    EXPECT_TRUE(now.contains(QByteArray("\n\0", 2))) << "line ends stay as they were";
}

TEST(SourceTextEdits, SpacesReplacedInAnEightBitText)
{
    ScratchDir dir;
    const QByteArray old = WideCharToMultiByte(1251, 0, u"да нет <б в> г\r\nд е");
    const QString name = dir.write(QStringLiteral("t.txt"), old);
    // The text has 19 bytes, one per character in this code page, so a length of 200 is cut down
    // to what exists.
    EXPECT_EQ(ReplaceSpacesInFileRangeA(name, '~', 1, 200), old) << "past the end: what exists";
    const QByteArray now = ScratchDir::read(name);
    QByteArray expected = old;
    // Offsets count from 0, with the carriage return and line feed as one byte each. The space at
    // offset 9 lies inside the tag and is kept.
    for (const qsizetype i : {2, 6, 12, 17})
        expected[i] = '~';
    EXPECT_EQ(now, expected);
}

// The 8-bit routine counts and replaces characters of the decoded text, so
// a Unicode text keeps its encoding and every other character.
TEST(SourceTextEdits, EightBitReplacementKeepsAUnicodeTextsEncoding)
{
    // The dash is one character but three bytes in UTF-8 and two in UTF-16, so a count made in
    // bytes would put the range in the wrong place.
    const QString text = QStringLiteral(u"a\u2014b c <d e>");
    const QString changed = QStringLiteral(u"a\u2014b_c_<d e>");
    const struct {
        const char *name;
        QByteArray bytes, expected;
    } cases[] = {
        {"UTF-16 with its mark", Utf16LE(text, true), Utf16LE(changed, true)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text.toUtf8(), "\xEF\xBB\xBF" + changed.toUtf8()},
        {"UTF-8", text.toUtf8(), changed.toUtf8()},
    };
    for (const auto &c : cases) {
        ScratchDir dir;
        const QString name = dir.write(QStringLiteral("t.txt"), c.bytes);
        // The text has 11 characters, so 12 takes it all. In windows-1252 the dash is byte 97; the
        // literal is split after it because the "b" would otherwise be read as another hex digit.
        EXPECT_EQ(ReplaceSpacesInFileRangeA(name, '_', 1, 12), QByteArray("a\x97" "b c <d e>"))
            << c.name << ": the range as windows-1252 text";
        EXPECT_EQ(ScratchDir::read(name), c.expected) << c.name;
    }
}

TEST(SourceTextEdits, ARangeStartingInsideATagReplacesUpToItsEnd)
{
    ScratchDir dir;
    const QString name = dir.write(QStringLiteral("t.txt"), QByteArray("<a b c> d <e f>"));
    // The range covers characters 4 to 15. The first tag's opening bracket lies before it, so the
    // space at 5 counts as plain text and is replaced, as are those at 8 and 10. The second tag
    // opens inside the range and keeps its space at 13.
    EXPECT_EQ(ReplaceSpacesInFileRangeA(name, '_', 4, 12), QByteArray("b c> d <e f>"));
    EXPECT_EQ(ScratchDir::read(name), QByteArray("<a b_c>_d_<e f>"));
}

TEST(SourceTextEdits, BadFilesAndRangesChangeNothing)
{
    ScratchDir dir;
    const QByteArray old("a b c");
    const QString name = dir.write(QStringLiteral("t.txt"), old);
    EXPECT_TRUE(ReplaceSpacesInFileRangeA(dir.file(QStringLiteral("missing.txt")), '_', 1, 3).isEmpty());
    // Positions start at 1, so 0 is refused, and so is 6 in a text of five characters. An empty
    // result is how these failures are reported.
    EXPECT_TRUE(ReplaceSpacesInFileRangeA(name, '_', 0, 3).isEmpty());
    EXPECT_TRUE(ReplaceSpacesInFileRangeA(name, '_', 6, 3).isEmpty());
    EXPECT_TRUE(ReplaceSpacesInFileRangeA(name, '_', 1, 0).isEmpty());
    EXPECT_TRUE(ReplaceSpacesInFileRangeW(name, QLatin1Char('_'), -4, 3).isEmpty());
    EXPECT_EQ(ScratchDir::read(name), old);

    // The file can still be read, but not written: the result is empty then too, so a caller does
    // not take the range for one that was changed.
    QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    EXPECT_TRUE(ReplaceSpacesInFileRangeA(name, '_', 1, 3).isEmpty());
    EXPECT_TRUE(ReplaceSpacesInFileRangeW(name, QLatin1Char('_'), 1, 3).isEmpty());
    EXPECT_EQ(ScratchDir::read(name), old);
}

TEST(SourceTextEdits, LogLinesNumberTheirTagsFromOne)
{
    // Tag numbers follow from the lines already in the log, so a log left behind would shift the
    // numbers expected below.
    QFile::remove(SourceTextModificationLogName());
    QString tag;
    ASSERT_TRUE(LogSourceTextModification(QStringLiteral("old"), QStringLiteral("/t/a.txt"), QStringLiteral("MS"),
                                          QStringLiteral("202612151200"), QString(), 40, TSourceTextAction::Set,
                                          tag));
    EXPECT_EQ(tag, QStringLiteral("<ut_MS1/>"));
    // With no name given the tag has an underscore in its place. The number runs on over the whole
    // log, whatever the user or the text, so the next line gets 3.
    ASSERT_TRUE(LogSourceTextModification(QStringLiteral("w\tx"), QStringLiteral("/t/a.txt"), QString(),
                                          QStringLiteral("202612151201"), QStringLiteral("d\ne"), 7,
                                          TSourceTextAction::SearchWord, tag));
    EXPECT_EQ(tag, QStringLiteral("<ut__2/>"));
    ASSERT_TRUE(LogSourceTextModification(QString(), QStringLiteral("/t/b.txt"), QStringLiteral("MS"),
                                          QStringLiteral("202612151202"), QString(), 9, TSourceTextAction::Undo,
                                          tag));
    EXPECT_EQ(tag, QStringLiteral("<ut_MS3/>"));

    const QByteArray bytes = ScratchDir::read(SourceTextModificationLogName());
    // The log is UTF-16, low byte first, behind a two-byte mark. The mark is skipped and the
    // remaining bytes are halved to get the number of characters.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    QString text(reinterpret_cast<const QChar *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Three lines give four pieces, because the line end after the last one leaves an empty piece.
    ASSERT_EQ(lines.size(), 4);
    // Fields are separated by tabs. A SET line has ten and carries the old text, made into a user
    // tag, in the ninth; the UNDO line stops after eight.
    EXPECT_EQ(lines[0], QStringLiteral("MS\t202612151200\t/t/a.txt\t<ut_MS1/>\tSET\t40\t\t\t<ut_old/>\t"));
    // The tab in "w\tx" and the line feed in "d\ne" become spaces, as either would otherwise break
    // the line into wrong fields or lines.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t<ut__2/>\tSEARCHWORD\t7\tw x\td e\t\t")))
        << lines[1].toStdString();
    EXPECT_FALSE(lines[1].startsWith(QLatin1Char('\t'))) << "the signed-in user is logged";
    EXPECT_EQ(lines[2], QStringLiteral("MS\t202612151202\t/t/b.txt\t<ut_MS3/>\tUNDO\t9\t\t"));
    EXPECT_TRUE(lines[3].isEmpty());
}

TEST(SourceTextEdits, BackupIsMadeOnceAndNeverOverAnOldOne)
{
    ScratchDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"), "first");
    const QString b = dir.write(QStringLiteral("b.txt"), "second");
    const QString oldCopy = dir.write(QStringLiteral("b.original"), "from an earlier run");
    QStringList done;

    EXPECT_TRUE(BackUpSourceTextOnce(a, done));
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("a.original"))), QByteArray("first"));
    dir.write(QStringLiteral("a.txt"), "changed");
    // The path is already in the list, so this succeeds without copying again; the backup keeps
    // "first" although the text now holds "changed".
    EXPECT_TRUE(BackUpSourceTextOnce(a, done));
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("a.original"))), QByteArray("first"));

    // A backup found on disk counts as made: the call succeeds, records the text and leaves the
    // older copy as it is.
    EXPECT_TRUE(BackUpSourceTextOnce(b, done));
    EXPECT_EQ(ScratchDir::read(oldCopy), QByteArray("from an earlier run"));
    EXPECT_EQ(done, (QStringList{a, b}));

    EXPECT_FALSE(BackUpSourceTextOnce(dir.file(QStringLiteral("gone.txt")), done));
    EXPECT_FALSE(BackUpSourceTextOnce(QString(), done));
    EXPECT_EQ(done.size(), 2) << "a backup that could not be made is not recorded";
    // Just the last extension is replaced, and a name without one has the new extension added.
    EXPECT_EQ(OriginalCopyName(QStringLiteral("/x/a.b.txt")), QStringLiteral("/x/a.b.original"));
    EXPECT_EQ(OriginalCopyName(QStringLiteral("/x/plain")), QStringLiteral("/x/plain.original"));
}

TEST(SourceTextEdits, TagsInsertedIntoUnicodeAndEightBitTexts)
{
    ScratchDir dir;
    const QByteArray unicodeText = Utf16LE(QStringLiteral("one two"), true);
    const QString u = dir.write(QStringLiteral("u.txt"), unicodeText);
    QString tag = QStringLiteral("MS1");
    // Byte 10 is the place after "one " (2 bytes of mark + 4 units).
    EXPECT_EQ(InsertTagIntoTextFile(u, tag, 10, true, 0), 9);
    EXPECT_EQ(tag, QStringLiteral("<ut_MS1/>"));
    QByteArray expected = unicodeText;
    expected.insert(10, Utf16LE(QStringLiteral("<ut_MS1/>"), false));
    EXPECT_EQ(ScratchDir::read(u), expected);
    // Assigning within the call passes the variable itself, which the routine needs because it
    // writes the completed tag back. Position 11 would split a 16-bit unit, so 0 is returned and
    // the file is left alone.
    EXPECT_EQ(InsertTagIntoTextFile(u, tag = QStringLiteral("x"), 11, true, 0), 0) << "odd position";
    EXPECT_EQ(ScratchDir::read(u), expected);

    const QByteArray eightBit = WideCharToMultiByte(1251, 0, u"да нет");
    const QString e = dir.write(QStringLiteral("e.txt"), eightBit);
    tag = QStringLiteral("слово");
    // Position 3 follows the two letters and the space. Completing the five-letter word adds four
    // characters before it and two after, hence 11, and in code page 1251 that is also the number
    // of bytes.
    EXPECT_EQ(InsertTagIntoTextFile(e, tag, 3, false, 1251), 11);
    QByteArray expected8 = eightBit;
    expected8.insert(3, WideCharToMultiByte(1251, 0, u"<ut_слово/>"));
    EXPECT_EQ(ScratchDir::read(e), expected8);

    // Position 100 lies beyond the six letters and the tag already inserted; it is refused, not
    // moved to the end.
    EXPECT_EQ(InsertTagIntoTextFile(e, tag = QStringLiteral("x"), 100, false, 1251), 0);
    EXPECT_EQ(InsertTagIntoTextFile(dir.file(QStringLiteral("none.txt")), tag, 0, false, 1251), 0);
    EXPECT_EQ(ScratchDir::read(e), expected8);
}

}  // namespace

namespace {

TEST(SourceTextEdits, TheEncodingComesFromTheMarkThenTheRecordThenTheBytes)
{
    using K = TTextFileEncodingKind;
    // A mark decides first, even against the record: the third case is recorded as UTF-16 but is
    // read as UTF-8. Without a mark the record decides, so the bytes C3 A9 are 8-bit under kind 1.
    // With kind 0 and no UTF-16 record the bytes themselves decide: C3 A9 is valid UTF-8, while a
    // lone E9 is not and makes the text 8-bit.
    const struct {
        QByteArray bytes;
        bool recordedUTF16;
        uint8_t kind;
        K want;
        int mark;
    } cases[] = {
        {QByteArray("\xFF\xFE" "a\0", 4), false, 1, K::UTF16LE, 2},
        {QByteArray("\xFE\xFF\0a", 4), false, 0, K::UTF16BE, 2},
        {QByteArray("\xEF\xBB\xBF" "abc"), true, 4, K::UTF8, 3},
        {QByteArray("a\0b\0", 4), true, 0, K::UTF16LE, 0},
        {QByteArray("\0a\0b", 4), false, 64, K::UTF16BE, 0},
        {QByteArray("ab\xC3\xA9"), false, 1, K::EightBit, 0},
        {QByteArray("ab\xC3\xA9"), false, 0, K::UTF8, 0},
        {QByteArray("ab\xE9"), false, 0, K::EightBit, 0},
    };
    for (const auto &c : cases) {
        const TSourceTextEncoding e = SourceTextEncodingOf(c.bytes, c.recordedUTF16, c.kind, 1251);
        EXPECT_EQ(e.kind, c.want) << c.bytes.toHex().constData();
        EXPECT_EQ(e.markBytes, c.mark) << c.bytes.toHex().constData();
        // The code page is passed through whatever encoding was found.
        EXPECT_EQ(e.codePage, 1251u);
    }
}

TEST(SourceTextEdits, AStretchIsReadOnlyFromTheStartOfACharacterAndWithinTheText)
{
    const TSourceTextEncoding utf8{TTextFileEncodingKind::UTF8, 1252, 0};
    const TSourceTextEncoding utf16{TTextFileEncodingKind::UTF16LE, 1252, 2};
    const TSourceTextEncoding cp1252{TTextFileEncodingKind::EightBit, 1252, 0};
    const QByteArray u8("a\xC3\xA9 \xF0\x9F\x98\x80 b");  // a é space U+1F600 space b
    TSourceStretch s;
    // The start is a byte offset but the length counts UTF-16 units: the accented letter, a space,
    // the two surrogates and a space make 5.
    ASSERT_TRUE(SourceStretchAt(u8, 1, 5, utf8, s));
    EXPECT_EQ(s.text, QString::fromUtf8("\xC3\xA9 \xF0\x9F\x98\x80 "));
    // Both surrogates point to byte 4, where their four-byte sequence starts. The sixth value is
    // the byte just after the stretch, so there is one more start than there are units.
    EXPECT_EQ(s.unitStarts, (QList<qsizetype>{1, 3, 4, 4, 8, 9}));
    EXPECT_FALSE(SourceStretchAt(u8, 2, 1, utf8, s)) << "inside a sequence";
    // A space and "b" are the last two characters, so a third is missing; the call fails and does
    // not return a shorter stretch.
    EXPECT_FALSE(SourceStretchAt(u8, 8, 3, utf8, s)) << "past the end";
    EXPECT_FALSE(SourceStretchAt(QByteArray("a\xC0\xA0"), 1, 1, utf8, s)) << "overlong";
    EXPECT_FALSE(SourceStretchAt(QByteArray("\xED\xA0\x80"), 0, 1, utf8, s)) << "a surrogate";

    // The mark takes bytes 0 and 1, "a" starts at 2, "b" at 4, and the surrogate pair at 6 and 8,
    // with the end at 10.
    const QByteArray u16 = Utf16LE(QStringLiteral("ab\U0001F600"), true);
    EXPECT_TRUE(SourceStretchAt(u16, 4, 3, utf16, s));
    EXPECT_FALSE(SourceStretchAt(u16, 3, 1, utf16, s)) << "odd byte";
    EXPECT_FALSE(SourceStretchAt(u16, 8, 1, utf16, s)) << "second half of a pair";
    EXPECT_FALSE(SourceStretchAt(u16, 0, 1, utf16, s)) << "the mark";
    EXPECT_FALSE(SourceStretchAt(u16, 6, 3, utf16, s)) << "past the end";

    ASSERT_TRUE(SourceStretchAt(QByteArray("x\xE9t\xE9"), 1, 3, cp1252, s));
    EXPECT_EQ(s.text, QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    EXPECT_FALSE(SourceStretchAt(QByteArray("x\xE9"), 1, 2, cp1252, s));
}

TEST(SourceTextEdits, EditsAreMadeInOrderAndMoveTheBytesAfterThem)
{
    const QByteArray bytes("new york and new york");
    // An edit is a position, the number of bytes it removes and the bytes it puts in. Positions
    // refer to the unedited bytes and must ascend, so 13 is where the second "new" starts before
    // anything has moved.
    const QList<TSourceTextEdit> edits = {{0, 0, "<t/>"}, {3, 1, "__"}, {13, 0, "<u/>"}};
    EXPECT_EQ(WithSourceTextEdits(bytes, edits), QByteArray("<t/>new__york and <u/>new york"));
    const struct {
        int64_t before, after;
    } positions[] = {{0, 4}, {3, 7}, {4, 9}, {13, 22}, {16, 25}};
    for (const auto &p : positions)
        EXPECT_EQ(PositionAfterSourceTextEdits(p.before, edits), p.after) << p.before;
}

TEST(SourceTextEdits, TwoTextsSharingABackupNameDoNotShareTheBackup)
{
    ScratchDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"), "text");
    const QString b = dir.write(QStringLiteral("a.htm"), "<p>page");
    QStringList done;
    EXPECT_TRUE(BackUpSourceTextOnce(a, done));
    // Both names lead to a.original, which holds the other text. Since that text is in the list
    // from this run, the copy is not accepted as a backup of this one, unlike a copy left from
    // earlier.
    EXPECT_FALSE(BackUpSourceTextOnce(b, done));
    EXPECT_EQ(ScratchDir::read(dir.file(QStringLiteral("a.original"))), QByteArray("text"));
}

TEST(SourceTextEdits, TheNextLogTagIsTheOneTheLogThenGives)
{
    QFile::remove(SourceTextModificationLogName());
    QString next, logged;
    // Asking for the next tag adds no line, so the log call that follows gets the same number.
    ASSERT_TRUE(NextSourceTextModificationTag(QStringLiteral("ab"), next));
    EXPECT_EQ(next, QStringLiteral("<ut_ab1/>"));
    ASSERT_TRUE(LogSourceTextModification(QStringLiteral("x"), QStringLiteral("/t/a.txt"), QStringLiteral("ab"),
                                          QStringLiteral("202612160100"), QString(), 1, TSourceTextAction::Set,
                                          logged));
    EXPECT_EQ(logged, next);
    ASSERT_TRUE(NextSourceTextModificationTag(QString(), next));
    EXPECT_EQ(next, QStringLiteral("<ut__2/>"));
}

// A change whose line was kept pending is logged once by whatever opens the
// log next when the text holds that change, and dropped when the text does
// not hold it or the pending file holds no change.
TEST(SourceTextEdits, APendingChangeIsLoggedOnceOnlyWhenItsTextHoldsIt)
{
    // Changed is the text exactly as announced, Old is a text not yet written, and
    // ChangedOtherwise holds neither.
    enum class Text { Changed, Old, ChangedOtherwise };
    enum class Pending { Whole, Cut, Garbage, Huge };
    struct Case {
        const char *what;
        Text text;
        Pending pending;
        bool lineAlreadyLogged;  // the run ended after the log's save
        qsizetype linesAfter;     // with the one logged before the change
    };
    const Case cases[] = {
        {"ended after the text was saved", Text::Changed, Pending::Whole, false, 2},
        {"ended before the text was saved", Text::Old, Pending::Whole, false, 1},
        {"the text changed again since", Text::ChangedOtherwise, Pending::Whole, false, 1},
        {"ended after the log was saved", Text::Changed, Pending::Whole, true, 2},
        {"a pending file cut short", Text::Changed, Pending::Cut, false, 1},
        {"a pending file of other bytes", Text::Changed, Pending::Garbage, false, 1},
        {"a pending file too large to be one", Text::Changed, Pending::Huge, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        QFile::remove(SourceTextModificationLogName());
        QString tag;
        // Puts one line in the log, so the pending change takes number 2 and a dropped change can
        // be told from an emptied log.
        ASSERT_TRUE(LogSourceTextModification(QStringLiteral("earlier"), QStringLiteral("/t/x.txt"),
                                              QStringLiteral("ab"), QStringLiteral("202612170900"), QString(), 1,
                                              TSourceTextAction::Set, tag));
        const QByteArray old("a new york b\n");
        const QByteArray changed("a <ut_noun/>new york b\n");
        const QString path = dir.write(QStringLiteral("caf\u00e9.txt"), old);
        // Announces the change with the bytes the text is going to have, before they are written.
        // The text file itself is left to the caller, which is why the next step writes it, or
        // leaves it old to stand for a run that ended in between.
        ASSERT_TRUE(BeginLoggedSourceTextChange(QStringLiteral("noun"), path, QStringLiteral("ab"),
                                                QStringLiteral("202612171000"), QString(), 2, TSourceTextAction::Set,
                                                changed, tag));
        EXPECT_EQ(tag, QStringLiteral("<ut_ab2/>"));
        if (c.text != Text::Old)
            dir.write(QStringLiteral("caf\u00e9.txt"), c.text == Text::Changed ? changed : "other words\n");
        if (c.lineAlreadyLogged) {
            // What the log holds once the change's own line is in it.
            const QString pendingName = SourceTextPendingChangeName();
            const QByteArray pending = ScratchDir::read(pendingName);
            // The pending file is moved aside because opening the log would finish that change
            // first, and the line logged here would then be a second one. With the file put back,
            // both the line and its pending record exist.
            ASSERT_TRUE(QFile::rename(pendingName, pendingName + QStringLiteral(".kept")));
            ASSERT_TRUE(LogSourceTextModification(QStringLiteral("noun"), path, QStringLiteral("ab"),
                                                  QStringLiteral("202612171000"), QString(), 2,
                                                  TSourceTextAction::Set, tag));
            ASSERT_TRUE(QFile::rename(pendingName + QStringLiteral(".kept"), pendingName));
            ASSERT_EQ(ScratchDir::read(pendingName), pending);
        }
        QFile pending(SourceTextPendingChangeName());
        switch (c.pending) {
        case Pending::Whole: break;
        case Pending::Cut: ASSERT_TRUE(pending.resize(pending.size() - 20)); break;
        case Pending::Garbage:
            ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
            pending.write(QByteArray(300, '\xFE'));
            pending.close();
            break;
        // One byte more than a signed 32-bit number can hold.
        case Pending::Huge: ASSERT_TRUE(pending.resize(qint64(1) << 31)); break;
        }
        const QByteArray logBefore = ScratchDir::read(SourceTextModificationLogName());

        // Dropping a pending change also counts as success, and the pending file is gone in either
        // case.
        EXPECT_TRUE(FinishPendingSourceTextChange());
        EXPECT_FALSE(QFileInfo::exists(SourceTextPendingChangeName()));
        const QByteArray bytes = ScratchDir::read(SourceTextModificationLogName());
        const QString text(reinterpret_cast<const QChar *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        QStringList lines = text.split(QStringLiteral("\r\n"));
        // Takes off the empty piece after the last line end, so that the size is the number of
        // lines.
        lines.removeLast();
        ASSERT_EQ(lines.size(), c.linesAfter) << text.toStdString();
        // Two lines are expected both when the change is logged now and when its line was there
        // already, which shows that it is not logged twice.
        if (c.linesAfter == 2)
            EXPECT_EQ(lines[1], QStringLiteral("ab\t202612171000\t") + path +
                                    QStringLiteral("\t<ut_ab2/>\tSET\t2\t\t\t<ut_noun/>\t"));
        else
            EXPECT_EQ(bytes, logBefore);
        // Nothing is left for a later opening to log.
        EXPECT_TRUE(FinishPendingSourceTextChange());
        EXPECT_EQ(ScratchDir::read(SourceTextModificationLogName()), bytes);
    }
    // Leaves no lines behind that would shift the tag numbers of a later run.
    QFile::remove(SourceTextModificationLogName());
}

}  // namespace

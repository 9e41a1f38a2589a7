// Only parts of texts (line-start cuts and within-text pairs), media tags
// and their times, and the number reader.

#include "core/TagHandlingOnlyParts.h"

#include "outside/character_kinds.h"
#include "outside/generalruntime_const.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"

#include "testsupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::hexBytes;
using testsupport::ScratchDir;

namespace {

// Blanks parts of texts and reads media tags through tables of cases, each row giving an input and
// the exact result wanted. For blanking, setPair loads marker pairs into a handler, and parts runs
// HandleOnlyPartsOfText and checks the text against its kinds array. The media tests fill a
// markers record, store its bytes in the tokvault and read the outcome both from the returned
// record and from the temp URL, file name and times. Because the vault is shared by the tests, the
// fixture resets it before and after each of its tests.
class OnlyParts : public ::testing::Test {
protected:
    void SetUp() override { SetAllDefaults(); }
    void TearDown() override { SetAllDefaults(); }
};

// Entries count from 1 and a pair takes two neighbours: entry 15 puts the start marker at index 14
// and the end marker at index 15. Both the wide and the 8-bit arrays are filled, so the same
// handler can run either kind of text.
void setPair(TTextTagHandler &h, int32_t entry, const QString &start, const QString &end)
{
    for (int k = 0; k < 2; ++k) {
        Ttext_select_betweensW &w = h.ftext_select_within_contextsW[size_t(entry - 1 + k)];
        SetWideText(w.text, k == 0 ? start : end);
        w.in_use = 1;
        Ttext_select_betweensA &a = h.ftext_select_within_contextsA[size_t(entry - 1 + k)];
        const QByteArray bytes = (k == 0 ? start : end).toLatin1();
        // Copies the characters without a terminator, so the marker must fit the array, and a
        // longer text already there would keep its tail. The callers build a new handler for each
        // run.
        std::copy_n(bytes.constData(), bytes.size(), a.text.begin());
        a.in_use = 1;
    }
}

// Runs the handling over the text (UTF-16 or 8-bit) and gives back the text
// with every blanked character shown as "_".
QString parts(TTextTagHandler &h, const QString &text, bool wide, bool *anything = nullptr)
{
    // This flag has to agree with the buffer passed below, since the buffer goes in as an untyped
    // pointer.
    h.fUse_Unicode = wide;
    QList<uint16_t> kinds = StringTypesOf(text);
    // Two zero entries follow the kinds of the text. The loop below stops at text.size(), so they
    // are not mistaken for blanked characters.
    kinds << 0 << 0;
    // The handling writes into these copies, and text stays as it was for the comparison
    // afterwards.
    QString w = text;
    QByteArray a = text.toLatin1();
    const bool blanked = HandleOnlyPartsOfText(h, wide ? static_cast<void *>(w.data()) : a.data(), kinds.data(),
                                               int32_t(text.size()));
    if (anything)
        *anything = blanked;
    const QString after = wide ? w : QString::fromLatin1(a);
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A kind of 0 marks a blanked place. An original space has a kind other than 0, so it is
        // shown as a space and not as "_".
        const bool cleared = kinds[i] == 0;
        // Text and kinds must change together: a cleared place holds a space, and any other place
        // still holds its original character.
        EXPECT_EQ(after[i], cleared ? QChar(u' ') : text[i]) << i;
        shown += cleared ? QChar(u'_') : after[i];
    }
    return shown;
}

}  // namespace

// A positive cut blanks that many characters of a line, -1 a leading number with the space after
// it, and -2 everything before a tab.
TEST_F(OnlyParts, LineStartCuts)
{
    struct Case {
        int32_t cut;
        QString text;
        QString expected;
    };
    const QString longStart = QString(101, u'1') + QStringLiteral("x\n1 ab");
    // With -2, the third text has its first tab at index 7, so "abc", the line break and "def" all
    // go, while a last line without a tab stays. With 5, "xy" is too short to be cut. With -1, the
    // run of 101 digits stays but the "1 " on the next line goes.
    const Case cases[] = {
        {5, QStringLiteral("abcdefgh\nijklmnop\nxy"), QStringLiteral("_____fgh\n_____nop\nxy")},
        {-1, QStringLiteral("12 ab\n3 cd"), QStringLiteral("___ab\n__cd")},
        {-2, QStringLiteral("abc\ndef\tghi\nj\tk"), QStringLiteral("_______\tghi\n_\tk")},
        {-2, QStringLiteral("ab\tc\nno tab left"), QStringLiteral("__\tc\nno tab left")},
        {-1, longStart, QString(101, u'1') + QStringLiteral("x\n__ab")},
        {3, QStringLiteral("ab"), QStringLiteral("ab")},
    };
    for (const Case &c : cases) {
        SetTokvaultValue(-1, QStringLiteral("CutStartOfTextLine"), c.cut);
        for (bool wide : {true, false}) {
            TTextTagHandler h(1033, 1252);
            // A removal pair that finds nothing keeps the chunk from being
            // blanked whole.
            setPair(h, 15, QStringLiteral("{{"), QStringLiteral("}}"));
            EXPECT_EQ(parts(h, c.text, wide), c.expected) << c.cut << " " << wide;
        }
    }
}

// The markers belong to the part they enclose: they are kept with it or blanked with it.
TEST_F(OnlyParts, PairsKeepOrRemoveWhatTheySpan)
{
    struct Case {
        const char *name;
        int32_t entry;  // 1: keep, 15: remove, 23: keep without blanking a chunk in which none is found
        QString text;
        QString expected;
        bool anything;
    };
    // In the first case "aa " gives three blanks and " cc " four, with both marked parts whole. An
    // end marker standing before its start makes no pair, so keeping then blanks all 12
    // characters, while removing leaves the text alone and returns false.
    const Case cases[] = {
        {"keep", 1, QStringLiteral("aa <q>bb</q> cc <q>d</q>"), QStringLiteral("___<q>bb</q>____<q>d</q>"), true},
        {"keep, end before start", 1, QStringLiteral("</q> x <q> y"), QStringLiteral("____________"), true},
        {"keep, nothing found", 1, QStringLiteral("plain"), QStringLiteral("_____"), true},
        {"remove", 15, QStringLiteral("a [x] b [y] c"), QStringLiteral("a ___ b ___ c"), true},
        {"remove, end not after start", 15, QStringLiteral("a ] b [ c"), QStringLiteral("a ] b [ c"), false},
        {"third kind, nothing found", 23, QStringLiteral("plain"), QStringLiteral("plain"), false},
    };
    for (const Case &c : cases) {
        for (bool wide : {true, false}) {
            TTextTagHandler h(1033, 1252);
            if (c.entry == 15)
                setPair(h, c.entry, QStringLiteral("["), QStringLiteral("]"));
            else
                setPair(h, c.entry, QStringLiteral("<q>"), QStringLiteral("</q>"));
            bool anything = false;
            EXPECT_EQ(parts(h, c.text, wide, &anything), c.expected) << c.name << " " << wide;
            EXPECT_EQ(anything, c.anything) << c.name;
        }
    }
}

// With only the start entry in use, its "a" does occur in the text, yet the text is blanked as if
// no pair had been given.
TEST_F(OnlyParts, NoPairsAndNoCutBlankTheWholeChunk)
{
    TTextTagHandler h(1033, 1252);
    // A pair needs both its entries in use.
    h.ftext_select_within_contextsW[0].in_use = 1;
    SetWideText(h.ftext_select_within_contextsW[0].text, QStringLiteral("a"));
    EXPECT_EQ(parts(h, QStringLiteral("a b"), true), QStringLiteral("___"));

    // Set by hand, so that the check below shows ClearTextSelectingWithin resetting it.
    h.HandlingOnlyPartsOfText = true;
    ClearTextSelectingWithin(h);
    EXPECT_FALSE(h.HandlingOnlyPartsOfText);
    EXPECT_EQ(h.ftext_select_within_contextsW[0].in_use, 0);
}

// A point and a comma both work as the decimal separator and letters around the digits are passed
// over, but a second separator, as in "1.2.3", makes the reading fail.
TEST(ReadRoundedNumber, DigitsWithEitherSeparator)
{
    struct Case {
        const char *text;
        bool ok;
        int64_t value;
    };
    const Case cases[] = {
        {"1.6", true, 2},  {"1,6", true, 2},   {"2.4", true, 2}, {" 12 ", true, 12},
        {"t=3500ms", true, 3500}, {"abc", false, 0}, {"", false, 0}, {"1.2.3", false, 0},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected answer, so a call that left it unset would fail
        // the check.
        bool ok = !c.ok;
        const int64_t value = ReadRoundedNumber(QString::fromLatin1(c.text), ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(value, c.value) << c.text;
    }
}

// The default duration is held in seconds and the results are in milliseconds, so 5 comes out as
// 5000 wherever the tag gives no duration.
TEST(MediaTimes, StartDurationMarkersAndMargins)
{
    struct Case {
        const char *part;
        const char *startMarker;
        const char *durationMarker;
        float margin;
        int32_t rows;
        int64_t start, duration;
    };
    // Without markers the first number is the start and the second the duration. Markers match in
    // either case, and a duration marker that is itself a number, "4000", overrides the 900 in the
    // tag. The margin rows fit a shift of margin seconds times rows less one: 0.5 s with 3 rows
    // moves the start back 1000 and lengthens 2000 by twice that, to 4000.
    const Case cases[] = {
        {"", "", "", 0, 1, 0, 5000},
        {"1000 2000", "", "", 0, 1, 1000, 2000},
        {"1500", "", "", 0, 1, 1500, 5000},
        {"x S=700 D=300", "S=", "D=", 0, 1, 700, 300},
        {"s=700", "S=", "", 0, 1, 700, 5000},  // only the start, no space: the default in milliseconds
        {"1200 d=300", "S=", "D=", 0, 1, 1200, 300},
        {"at D=300", "S=", "D=", 0, 1, 300, 300},
        {"800 900", "", "4000", 0, 1, 800, 4000},
        {"1000 2000", "", "", 0.5f, 3, 0, 4000},
        {"5000 2000", "", "", 0.25f, 2, 4750, 2500},
        {"x y", "", "", 0, 1, 0, 5000},
        {"S=abc", "S=", "", 0, 1, 0, 5000},
    };
    for (const Case &c : cases) {
        TMediaMarkersRec markers;
        markers.default_duration = 5;
        markers.margin = c.margin;
        SetWideText(markers.start_marker, QString::fromLatin1(c.startMarker));
        SetWideText(markers.duration_marker, QString::fromLatin1(c.durationMarker));
        // No case expects -1, so an output left unwritten shows up.
        int64_t start = -1, duration = -1;
        ReadMediaTimes(QString::fromLatin1(c.part), markers, c.rows, start, duration);
        EXPECT_EQ(start, c.start) << c.part;
        EXPECT_EQ(duration, c.duration) << c.part;
    }

    // A marker filling all 11 units, unterminated, counts with 10.
    TMediaMarkersRec markers;
    markers.default_duration = 5;
    markers.start_marker.fill(u'S');
    int64_t start = 0, duration = 0;
    ReadMediaTimes(QString(10, u's') + QStringLiteral("=700"), markers, 1, start, duration);
    EXPECT_EQ(start, 700);
}

// Pins the byte layout of the record, since it is stored as raw bytes: a field that moved would
// make stored settings read wrongly.
TEST(MediaTimes, MarkersRecordOffsets)
{
    TMediaMarkersRec markers;
    markers.find_mode = 2;
    markers.default_duration = 7;
    SetWideText(markers.duration_marker, QStringLiteral("D"));
    SetWideText(markers.start_marker, QStringLiteral("S"));
    markers.margin = 1.0f;
    const QByteArray b = markers.ToBytes();
    // Asserted first, because the offsets below mean nothing in a record of another size.
    ASSERT_EQ(b.size(), 1316);
    EXPECT_EQ(b.mid(0, 1), hexBytes("02"));
    EXPECT_EQ(b.mid(1108, 4), hexBytes("07000000"));
    // The two markers lie 22 bytes apart, which is 11 UTF-16 units. "D" is 44 00 followed by its
    // zero unit.
    EXPECT_EQ(b.mid(1112, 4), hexBytes("44000000"));
    EXPECT_EQ(b.mid(1134, 4), hexBytes("53000000"));
    // 1.0 as a little-endian 32-bit float.
    EXPECT_EQ(b.mid(1288, 4), hexBytes("0000803F"));
}

// Runs the three ways of finding a media file: mode 0 by a marker in the tag, 1 by the text's own
// name, 2 by a lookup table.
TEST_F(OnlyParts, MediaFilesByMarkerOwnNameOrTable)
{
    ScratchDir dir;
    const QString source = dir.write("talk.txt", QByteArray("text"));
    const QString clip = dir.write("clip.mp3", QByteArray("x"));
    dir.write("clip.sh", QByteArray("x"));
    // The first line has no "=" and must not stop the lines after it from being read. Spaces
    // around "=" are allowed, as for alpha.
    dir.write("table.txt", QByteArray("broken line\nalpha = clip.mp3\nbeta=clip.sh\n"));

    struct Case {
        const char *name;
        uint8_t mode;
        const char *marker;
        const char *table;
        const char *tag;
        QString text;
        bool found;
        int32_t number;
    };
    // "clip" without an extension has to lead to clip.mp3 although clip.sh lies beside it. An
    // empty text stands for the message that begins "Couldn't find the file".
    const Case cases[] = {
        {"no marker", 0, "", "", "<FILE=clip.mp3>", QString(_MVMediaStartOfFilenameUndefined), false, 5120},
        {"marker not in tag", 0, "FILE=", "", "<media clip>",
         Format(_MVMarkerNotFoundInMarkup, {QStringLiteral("FILE="), QStringLiteral("<media clip>")}), false, 0},
        {"marker", 0, "file=", "", "<FILE=clip 1000 2000>", clip, true, 0},
        {"marker, quoted name with extension", 0, "FILE=", "", "<FILE=\"clip.mp3\" 1000>", clip, true, 0},
        {"marker, no media extension", 0, "FILE=", "", "<FILE=clip.sh>", QString(), false, 0},
        {"own name, none", 1, "", "", "<x>", QString(_MVNoMediaFilenameExtensionFound), false, 0},
        {"table missing", 2, "", "none.txt", "<alpha>", QString(_MVLookupTableNotFound), false, 0},
        {"table", 2, "", "table.txt", "<alpha 1000 2000>", clip, true, 0},
        {"table, no media extension", 2, "", "table.txt", "<beta>", QString(), false, 0},
        {"table, unknown name", 2, "", "table.txt", "<gamma>", QString(), false, 0},
    };
    for (const Case &c : cases) {
        TMediaMarkersRec markers;
        GetMediaMarkers(markers);
        // Each case sets the mode, marker and table name, so none of these carries over from the
        // case before.
        markers.find_mode = c.mode;
        SetWideText(markers.filename_marker, QString::fromLatin1(c.marker));
        SetWideText(markers.lookup_table_name, QString::fromLatin1(c.table));
        SetTokvaultValue(-1, QStringLiteral("MediaMarkers"), markers.ToBytes());
        // Emptied first, or the URL of an earlier success could pass for a result of this case.
        SetTempURL(QString());
        const TStringIntAndBoolean r = ProcessedMediaTags(QString::fromLatin1(c.tag), source, 1);
        EXPECT_EQ(r.bool_value, c.found) << c.name;
        if (!c.text.isEmpty())
            EXPECT_EQ(r.str, c.text) << c.name;
        else
            EXPECT_TRUE(r.str.startsWith(QStringLiteral("Couldn't find the file"))) << c.name << " " << r.str.toStdString();
        EXPECT_EQ(r.int_value, c.number) << c.name;
        EXPECT_EQ(GetTempURL(), c.found ? clip : QString()) << c.name;
        // The file name and times are checked on success alone. Each successful tag here carries
        // 1000 as its start.
        if (c.found) {
            EXPECT_EQ(GetTempFilename(), source);
            int64_t start = 0, duration = 0;
            GetTempDoubleInt64(start, duration);
            EXPECT_EQ(start, 1000) << c.name;
        }
    }

    // The text's own name with a media extension.
    const QString own = dir.write("talk.wav", QByteArray("x"));
    TMediaMarkersRec markers;
    GetMediaMarkers(markers);
    // talk.wav is written only after the loop, because the "own name, none" case needs talk.txt to
    // have no media file beside it.
    markers.find_mode = 1;
    SetTokvaultValue(-1, QStringLiteral("MediaMarkers"), markers.ToBytes());
    const TStringIntAndBoolean r = ProcessedMediaTags(QStringLiteral("<1500>"), source, 1);
    EXPECT_TRUE(r.bool_value);
    EXPECT_EQ(r.str, own);
    int64_t start = 0, duration = 0;
    GetTempDoubleInt64(start, duration);
    EXPECT_EQ(start, 1500);
    // The tag holds one number, so the duration is the default of 5 seconds.
    EXPECT_EQ(duration, 5000);
}

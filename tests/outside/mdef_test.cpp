/*
 * Checks the binary form of the settings and statistics records: their sizes, the offset and
 * little-endian bytes of their stored fields, and how they behave on short, partial or damaged
 * input. Bytes turns a record into a byte array and Load does the reverse, and most tests are
 * built on these two. The placement tests fill a record with telling values, save it and compare
 * slices of the result with hex text. The round-trip test goes the other way, from pseudo-random
 * bytes to a record and back. Values held in memory, such as strings and lists, have 4-byte slots
 * in the stored form, which are written as 0.
 */
#include "outside/mdef.h"
#include "outside/my_types.h"
#include "testsupport.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Saves the whole record through SaveTo with its default count. A failed save is reported but does
// not stop the caller, which then gets whatever was written. The buffer points at out, so out is
// declared first and outlives it.
template <class Rec>
QByteArray Bytes(const Rec &rec)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    TBinaryWriter w(buf);
    EXPECT_TRUE(rec.SaveTo(w));
    return out;
}

// Returns the result of LoadFrom instead of asserting, so that callers can also test for failure.
// The array is taken by value because QBuffer needs a non-const array to point at. A count below
// Rec::Size loads just the front part of a record.
template <class Rec>
bool Load(Rec &rec, QByteArray bytes, int count = Rec::Size)
{
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    TBinaryReader r(buf);
    return rec.LoadFrom(r, count);
}

// One stored field: where it lies and the bytes it must hold.
struct TPlacedBytes {
    // Counted in bytes from the start of the saved record, also for fields of a nested record.
    int offset;
    // Byte pairs in stored order, low byte first: 0x0409 in a four-byte field is written "09 04 00
    // 00".
    const char *hex;
};

void ExpectPlaced(const QByteArray &bytes, const std::vector<TPlacedBytes> &expected)
{
    for (const auto &e : expected) {
        // The length of the hex text decides how many bytes are compared, so bytes between the
        // listed places go unchecked here.
        const QByteArray want = testsupport::hexBytes(e.hex);
        // mid() returns fewer bytes when the record ends early, so a record that is too short
        // shows up as a mismatch and not as a read past the end. Comparing hex text makes the
        // failure message readable.
        EXPECT_EQ(bytes.mid(e.offset, want.size()).toHex(' ').toStdString(), want.toHex(' ').toStdString()) << "at offset " << e.offset;
    }
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated. The upper bound
// is exclusive, so values run from 0 to 255.
QByteArray RandomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, 0);
    for (auto &c : b)
        c = char(gen.bounded(256));
    return b;
}

// Bytes read from arbitrary data and written back are the same bytes, except
// in the pointer slots, which are written as 0.
template <class Rec>
void ExpectRoundTrip(const char *name, std::vector<int> pointerSlots = {})
{
    SCOPED_TRACE(name);
    // Seeding with the record size gives each layout repeatable data without a seed having to be
    // passed in.
    QByteArray data = RandomBytes(Rec::Size, quint32(Rec::Size));
    // Each slot is the offset of a 4-byte pointer. It is zeroed before loading so that input and
    // output can be compared whole; a slot left out of the list would hold random bytes that come
    // back as 0 and fail the comparison.
    for (int slot : pointerSlots)
        data.replace(slot, 4, QByteArray(4, '\0'));
    Rec rec;
    // A failed ASSERT returns from this helper alone, so the calling test still goes on to its
    // other records.
    ASSERT_TRUE(Load(rec, data));
    EXPECT_EQ(Bytes(rec).toHex().toStdString(), data.toHex().toStdString());
}

}  // namespace

// The sizes are written out as numbers on purpose of comparison with Rec::Size: stored data
// depends on them, so a field added or widened by mistake shows up here.
TEST(MdefRecords, EveryLayoutCoversItsWholeSize)
{
// Expands to two complete statements with their own semicolons, which is why the uses below have
// none. #Rec puts the type name into the failure message, and EXPECT lets the remaining records be
// checked after a failure.
#define CHECK(Rec, size)              \
    EXPECT_EQ(Rec::Size, size) << #Rec; \
    EXPECT_TRUE(Rec::LayoutIsContiguous()) << #Rec;
    CHECK(ignore_tag_type, 24)
    CHECK(fixed_character_format_rec32, 204)
    CHECK(fixed_lang_details_rec32, 1040)
    CHECK(TSectionMarkerRec, 204)
    CHECK(textsett_rec32, 3028)
    CHECK(colour_and_typeface_rec, 192)
    CHECK(TProgressParamsRec, 832)
    CHECK(TProxySettingsRec, 908)
    CHECK(TMediaMarkersRec, 1316)
    CHECK(Ttext_select_betweensW, 496)
    CHECK(Ttext_select_betweensA, 252)
    CHECK(TConcSettingsRec32, 2580)
    CHECK(TCheckSignature, 57)
    CHECK(TChosenFile_BaseRec, 72)
    CHECK(TChosenFileDetailsFullRec, 80)
    CHECK(TFileInfoExtraStatsRec, 40)
    CHECK(TFileHandledRec, 56)
    CHECK(TSearchStatsRec, 60)
    CHECK(one_text_stats_rec, 332)
    CHECK(TTimeLineDataRec, 117)
    CHECK(grid_head_type32, 204)
    CHECK(drawgrid_data_rec, 504)
    CHECK(TMVPrinter_rec, 920)
    CHECK(MV_keywords_settings_type32, 2664)
    CHECK(TKeyWord_Database_settings, 68)
    CHECK(TDetConsistSettings, 56)
    CHECK(wordlist_settings_rec, 24)
    CHECK(TMutual_info_settings32, 180)
    CHECK(TWordClusterSettingsRec, 40)
    CHECK(wordlist_index_settings_rec, 3352)
    CHECK(TCollocateEntryRec32, 272)
    CHECK(TKeyword_entry_rec, 60)
    CHECK(TLangFilenameAndColour, 1060)
    CHECK(TGeneralPlotSettings, 60)
    CHECK(TMovingWindowSettingsRec, 32)
    CHECK(TConcplotChoices, 28)
#undef CHECK
}

// The placement tests lean on this: they expect 00 for fields they never set, which holds only if
// a new record starts out zeroed, reserved bytes included.
TEST(MdefRecords, ANewRecordIsAllZeros)
{
    EXPECT_EQ(Bytes(textsett_rec32()), QByteArray(3028, '\0'));
    EXPECT_EQ(Bytes(TConcSettingsRec32()), QByteArray(2580, '\0'));
    EXPECT_EQ(Bytes(TMVPrinter_rec()), QByteArray(920, '\0'));
}

TEST(MdefRecords, TextSettingsFieldsLieAtTheirOffsets)
{
    textsett_rec32 t;
    t.lang_details.symbols_allowed_at_end = 1;
    t.lang_details.symbols_allowed_at_start = 1;
    t.lang_details.saved = 1;
    // Lies at offset 4, after three flag bytes and a zero byte, and is stored as 09 04 00 00.
    t.lang_details.LCID = 0x0409;
    t.lang_details.hyphens_separate_words = 1;
    // 1252 is 0x04E4, so the bytes are e4 04. They begin at offset 46, directly after the hyphen
    // flag at 45, which shows that the layout is not padded to 4-byte boundaries.
    t.lang_details.codepage = 1252;
    SetWideText(t.lang_details.allowed_in_words, QStringLiteral("'-"));
    // The font begins at offset 330 with one byte for charset (ee) and one for size (0c), and the
    // name follows at 332 in two-byte characters.
    t.lang_details.font.charset = 0xEE;
    t.lang_details.font.size = 12;
    SetWideText(t.lang_details.font.name, QStringLiteral("Arial"));
    t.lang_details.custom_sort = 3;
    SetWideText(t.lang_details.language_name, QStringLiteral("English"));
    t.tag_treatment = 2;
    t.must_use_unicode = 1;
    t.precomposed_characters = 1;
    t.middle_chars_in_numbers = 1;
    t.ignore_tags = 1;
    t.numbers_included = 1;
    // Passing true lets the text use the last array element too, with no terminator kept. Opening
    // and closing brackets take 12 bytes each, at 1048 and 1060, so each has room for six
    // characters.
    SetWideText(t.default_tag_brackets.opening, QStringLiteral("<["), true);
    SetWideText(t.default_tag_brackets.closing, QStringLiteral(">]"), true);
    SetWideText(t.section_markers[0].marker, QStringLiteral("."));
    t.section_markers[0].automatic = 1;
    // Fills the 100 characters of the marker completely. The last x lies at byte 198 of the marker
    // record, and automatic follows at byte 201. Without true the last element would hold a
    // terminator instead. Index 7 starts at 1072 + 7 * 204 = 2500, so this marker ends at 2704.
    SetWideText(t.section_markers[7].marker, QString(100, QLatin1Char('x')), true);
    t.section_markers[7].automatic = 1;

    const QByteArray b = Bytes(t);
    // Stops the test here on a wrong size, since the offsets below would then mean little.
    ASSERT_EQ(b.size(), 3028);
    ExpectPlaced(b, {
                        {0, "01 01 01 00 09 04 00 00"},
                        {44, "00 01 e4 04 00 00 27 00 2d 00 00 00"},
                        {330, "ee 0c 41 00 72 00 69 00 61 00 6c 00 00 00"},
                        {536, "03 00 00 00"},
                        {936, "45 00 6e 00 67 00 6c 00 69 00 73 00 68 00 00 00"},
                        {1040, "02 01 01 01 00 00 01 01"},
                        {1048, "3c 00 5b 00 00 00 00 00 00 00 00 00 3e 00 5d 00"},
                        {1072, "2e 00 00 00"},
                        {1072 + 200, "00 01 00 00"},
                        {1072 + 7 * 204, "78 00 78 00"},
                        {1072 + 7 * 204 + 198, "78 00 00 01 00 00"},
                        {2704, "00 00 00 00"},
                    });
    // The language details are the first 1040 bytes of the text settings.
    EXPECT_EQ(Bytes(t.lang_details), b.left(1040));
}

namespace {

// A record made with fields set, and where those fields' bytes must lie.
struct TPlacedCase {
    // Shown through SCOPED_TRACE when a check fails, since the offset alone does not tell which
    // record was meant.
    const char *name;
    // The records have unrelated types, so each case hands over a function that fills one and
    // returns its saved bytes. That lets a single table and loop serve them.
    QByteArray (*make)();
    std::vector<TPlacedBytes> expected;
};

void ExpectCasesPlaced(const std::vector<TPlacedCase> &cases)
{
    for (const auto &c : cases) {
        // The trace lasts for one pass of the loop, so a failure names just the record being
        // checked.
        SCOPED_TRACE(c.name);
        ExpectPlaced(c.make(), c.expected);
    }
}

// Records of each kind with fields set to values that show where they lie.
QByteArray FilledColourAndTypefaceRec()
{
    // Each colour gets a different low byte, so two swapped fields would be noticed. The values
    // land at 0, 4, 12, 16, 20, 56 and 60; the colour at offset 8 is not set or checked.
    colour_and_typeface_rec c;
    c.fixed_text_colour = 0x11;
    c.plain_background = 0x22;
    c.highlight_background = 0x33;
    c.affix_colour = 0x44;
    c.tag_background_colour = 0x55;
    c.deleted_text_colour = 0x66;
    c.deleted_background = 0x77;
    return Bytes(c);
}

QByteArray FilledProgressParamsRec()
{
    TProgressParamsRec p;
    p.this_step_percent = 40;
    p.overall_percent = 80;
    p.centre_x = 300;
    // A negative value checks the sign as well: -2 is stored as fe ff ff ff at offset 16.
    p.centre_y = -2;
    // 70000 is 0x11170, too large for 16 bits, and is stored as 70 11 01 00 at offset 24.
    p.running_words = 70000;
    SetWideText(p.short_message, QStringLiteral("ab"));
    // 200 characters plus a terminator exactly fill the field: it starts at 430, the last z lies
    // at 430 + 2 * 199 = 828, and the terminator ends the record at 832.
    SetWideText(p.long_message, QString(200, QLatin1Char('z')));
    return Bytes(p);
}

QByteArray FilledProxySettingsRec()
{
    // One-letter texts are enough to find where each field starts. user_name at 584 and password
    // at 746 lie 162 bytes apart, which is 81 two-byte characters.
    TProxySettingsRec p;
    SetWideText(p.server, QStringLiteral("s"));
    SetWideText(p.port, QStringLiteral("8080"));
    SetWideText(p.user_name, QStringLiteral("u"));
    SetWideText(p.password, QStringLiteral("p"));
    return Bytes(p);
}

QByteArray FilledMediaMarkersRec()
{
    TMediaMarkersRec m;
    m.find_mode = 2;
    m.default_duration = 5;
    SetWideText(m.duration_marker, QStringLiteral("d"));
    SetWideText(m.start_marker, QStringLiteral("s"));
    // 1.5 has an exact binary form, 0x3FC00000, so the expected bytes 00 00 c0 3f hold without
    // rounding.
    m.margin = 1.5f;
    return Bytes(m);
}

QByteArray FilledTextSelectBetweensW()
{
    // The three texts start 162 bytes apart, 81 two-byte characters each. in_use follows at 488
    // and the two flags at 492 and 493.
    Ttext_select_betweensW e;
    SetWideText(e.text, QStringLiteral("A"));
    SetWideText(e.text2, QStringLiteral("B"));
    SetWideText(e.text3, QStringLiteral("C"));
    e.in_use = 1;
    e.flag1 = 1;
    e.flag2 = 1;
    return Bytes(e);
}

QByteArray FilledTextSelectBetweensA()
{
    // The narrow form uses one byte per character, so the texts start 81 bytes apart. Setting one
    // element is enough, because the zeroed rest of the array ends the text.
    Ttext_select_betweensA e;
    e.text[0] = 'A';
    e.text2[0] = 'B';
    e.text3[0] = 'C';
    e.in_use = 7;
    e.flag1 = 1;
    e.flag2 = 1;
    return Bytes(e);
}

QByteArray FilledCheckSignature()
{
    TCheckSignature c;
    c.tool_signature = 0x01020304;
    c.header_length = 57;
    c.CheckHeight = 7;
    c.CheckWidth = -1;
    // Stored as a length byte at offset 16 followed by the characters from 17, so "ABC" gives 03
    // 41 42 43.
    c.SetSignatureText("ABC");
    // The marker goes to offset 56, the last byte of the record. The 40 signature bytes run from
    // 17 to 56, so a text of full length would use that byte too.
    c.SetBlockMarker(9);
    return Bytes(c);
}

QByteArray FilledChosenFileDetailsFullRec()
{
    TChosenFileDetailsFullRec d;
    d.base.folder_index = -1;
    d.base.zip_entry = 2;
    d.base.last_write = 1.0;
    // Five significant bytes show that the size is stored in 64 bits: 05 04 03 02 01 00 00 00 at
    // offset 16.
    d.base.size = 0x0102030405LL;
    d.base.words = 99;
    d.base.scrambled = 1;
    d.base.status = 1;
    d.base.kind = 64;
    d.base.version = 2;
    d.base.text_date = 2.0;
    d.base.entries_found = 5;
    // This name and the folder below must leave no trace in the output: the bytes from 60 to 79,
    // where the pointer slots lie, are expected to be 0.
    d.base.file_name = QStringLiteral("kept in memory only");
    d.folder = QStringLiteral("also in memory");
    return Bytes(d);
}

QByteArray FilledFileInfoExtraStatsRec()
{
    TFileInfoExtraStatsRec e;
    // 2 to the power 32, the smallest value whose low four bytes are 0 and whose fifth is 1. A
    // field cut to 32 bits would store 0.
    e.TotalBytes = 0x100000000LL;
    e.ZipsAdded = 3;
    e.version = 2;
    return Bytes(e);
}

QByteArray FilledFileHandledRec()
{
    TFileHandledRec f;
    f.size = -2;
    // The six one-byte fields get the numbers 1 to 6, not just 1, so their order at offsets 8 to
    // 13 is tested as well.
    f.is_html = 1;
    f.is_zip_member = 2;
    f.is_unicode = 3;
    f.rejected_by_criteria = 4;
    f.converted_to_unicode = 5;
    f.utf8_signature = 6;
    return Bytes(f);
}

QByteArray FilledSearchStatsRec()
{
    TSearchStatsRec s;
    // Value n lies at offset 4 * (n - 1): 5 at 16, 7 at 24 and 15 at 56. The numbers 6 and 11 are
    // skipped because the places they would take, 20 and 40, stay unset.
    s.words = 1;
    s.unit_numbers = {2, 3, 4, 5};
    s.positions_in_units = {7, 8, 9, 10};
    s.unit_lengths = {12, 13, 14, 15};
    return Bytes(s);
}

QByteArray FilledOneTextStatsRec()
{
    one_text_stats_rec s;
    s.tokens_used = 1;
    s.sentences = 2;
    s.sentences_mean = 1.0f;
    s.paragraphs = 3;
    s.headings = 4;
    s.sections = 5;
    s.running_words = 6;
    s.types = 7;
    s.date = 2.0;
    s.file_exists = 1;
    s.text_size = 8;
    s.sttr_segments = 9;
    s.word_lengths[0] = 10;
    // First and last index used fix the element size and start: index 0 lies at 116 and index 50
    // at 116 + 50 * 4 = 316.
    s.word_lengths[50] = 11;
    s.text_number = 12;
    s.folder_index = 13;
    return Bytes(s);
}

QByteArray FilledTimeLineDataRec()
{
    TTimeLineDataRec t;
    t.plot_base = 1;
    // The first double starts at offset 1, straight after the one-byte plot_base, so the record
    // has no alignment padding. The second starts at 9.
    t.period_range = {1.0, 2.0};
    t.word_count = 3;
    t.hit_count = 4;
    t.period_count = 5;
    t.max_period_hits = 6;
    t.max_period_words = 7;
    t.hits_per_1000 = -1.0f;
    t.dispersion = 2.0f;
    // The list and the string below exist in memory only; their slots at 109 and 113 are written
    // as 0.
    t.periods.value = {{1, 2}};
    t.sw_string = QStringLiteral("word");
    return Bytes(t);
}

QByteArray FilledGridHeadType32()
{
    grid_head_type32 h;
    h.Alignment = 2;
    h.TypefaceBits = 4;
    h.Editable = 1;
    h.VisibilityThreshold = 1.0f;
    h.DecimalPlaces = 3;
    h.TextColour = 0xFF;
    h.BackgroundColour = 0xFF00;
    h.CaseSettable = 1;
    h.IsComputed = 1;
    h.IsNumeric = 1;
    h.Visible = 1;
    h.OriginalColumn = 5;
    // Stored in 16 bits: -80 is 0xFFB0, giving b0 ff at offset 26.
    h.ScreenWidth = -80;
    h.LetterCase = 3;
    h.WrapText = 1;
    h.ShowAsPercentages = 1;
    h.HeadingVersion = 6;
    h.HelpContext = 2760;
    h.HeadingStringNumber = 9;
    h.ColumnTotals[0] = 1.0f;
    // Column totals are 4-byte floats from offset 44, so index 16 lies at 44 + 64 = 108.
    h.ColumnTotals[16] = 2.0f;
    h.TimelineBase = 1;
    h.DatesRounded = 1;
    h.SortMark = 2;
    h.HasBackground = 1;
    h.CollocatePosition = 50;
    h.IsSetColumn = 1;
    h.BackgroundWanted = 1;
    h.ColourWanted = 1;
    h.Caption = QStringLiteral("in memory");
    return Bytes(h);
}

QByteArray FilledDrawgridDataRec()
{
    drawgrid_data_rec d;
    // The heading is a nested 204-byte record at the start, so the cell's own fields begin at 204
    // with DataType.
    d.heading.Alignment = 1;
    d.DataType = DateCellDataType;
    d.Column = 2;
    d.Row = 3;
    d.Deleted = 1;
    d.JoinedElsewhere = 1;
    d.HasJoined = 1;
    d.Matched = 1;
    d.Marking = 2;
    // The nested timeline record starts at 232, and plot_base is its first byte.
    d.TimelineData.plot_base = 7;
    d.Text = QStringLiteral("in memory");
    d.Value = 1.0f;
    d.InRange = 1;
    d.NumberFlag = 1;
    d.JulianDate = 2.0;
    return Bytes(d);
}

QByteArray FilledMVPrinterRec()
{
    TMVPrinter_rec p;
    p.filled = 1;
    p.rows_height = 2;
    p.preview_pixels_per_inch = 96;
    // The numbers 1 to 12 run on through the three groups from offset 496, so value n lies at 496
    // + 4 * (n - 1): 5 at 512, 9 at 528 and 12 at 540.
    p.paper_mm = {1, 2, 3, 4};
    p.printable_mm = {5, 6, 7, 8};
    p.printable_px = {9, 10, 11, 12};
    p.paper_width_mm = 210;
    p.paper_height_mm = 297;
    p.scale = 1.0f;
    p.header_shown = 1;
    p.footer_shown = 1;
    SetWideText(p.header_text, QStringLiteral("H"));
    SetWideText(p.footer_text, QStringLiteral("F"));
    // Just the fourth margin differs. It is found at 912, three floats after the group's start at
    // 900.
    p.margins = {1.0f, 1.0f, 1.0f, 2.0f};
    p.units = 1;
    p.colour = 1;
    p.orientation = 1;
    return Bytes(p);
}

QByteArray FilledMVKeywordsSettingsType32()
{
    MV_keywords_settings_type32 k;
    k.lang_details.LCID = 0x0416;
    k.max_p_value = 1.0f;
    k.kw_min_freq = 3;
    k.max_wanted = 500;
    k.study_running_words = 1;
    k.max_link_span = 5;
    k.keyness_procedure = 2;
    k.exclude_negative_kws = 1;
    k.handling_amount = 1;
    k.plots_done = 1;
    k.links_done = 1;
    k.several_texts = 1;
    k.full_lemmas = 1;
    k.kws_version = 7;
    k.percent_found = 90;
    k.consistency_percent = 2.0f;
    SetWideText(k.source_text_name, QStringLiteral("s"));
    // 260 characters and a terminator fill the field to the record's end: it starts at 2142, the
    // last r lies at 2142 + 2 * 259 = 2660, and the record ends at 2664.
    SetWideText(k.reference_corpus_name, QString(260, QLatin1Char('r')));
    return Bytes(k);
}

QByteArray FilledKeyWordDatabaseSettings()
{
    TKeyWord_Database_settings s;
    s.n_texts_in_database = 1;
    s.min_texts_per_word = 2;
    s.min_associate_texts = 3;
    s.min_kws_per_text = 4;
    s.associate_procedure = 5;
    // A single byte at 17, next to associate_procedure at 16. Two zero bytes follow before the
    // float at 20.
    s.showing_related_clusters = 1;
    s.min_associate_strength = 1.0f;
    s.n_related_clusters = 6;
    return Bytes(s);
}

QByteArray FilledDetConsistSettings()
{
    TDetConsistSettings s;
    s.n_texts = 4;
    s.show_as_percentages = 1;
    s.min_total_frequency = 2;
    s.min_texts = 3;
    return Bytes(s);
}

QByteArray FilledWordlistSettingsRec()
{
    wordlist_settings_rec s;
    // Five 4-byte counts come first, then four single bytes from offset 20, which makes 24. 1000
    // is 0x3E8 and is stored as e8 03 00 00.
    s.sttr_block_size = 1000;
    s.running_words = 1;
    s.types_count = 2;
    s.entry_count = 3;
    s.max_frequency = 4;
    s.case_sensitive = 1;
    s.min_frequency = 2;
    s.min_word_length = 1;
    s.max_word_length = 50;
    return Bytes(s);
}

QByteArray FilledMutualInfoSettings32()
{
    TMutual_info_settings32 m;
    m.version = 7;
    m.stop_at = 2;
    m.omit_same_type = 1;
    m.omit_numbers = 1;
    m.both_ways = 1;
    m.left_and_right = 1;
    m.stop_list_filter = 3;
    m.threshold_mode = 1;
    m.span = 4;
    m.min_frequency = 5;
    m.max_working_percent = 1.0f;
    // The scores are 4-byte floats from offset 28, so index 5 lies at 28 + 20 = 48.
    m.min_scores[5] = 2.0f;
    m.min_texts = 6;
    return Bytes(m);
}

QByteArray FilledWordlistIndexSettingsRec()
{
    // Nested records lie one after another, so their offsets follow from the sizes: text settings
    // at 4, mutual_info at 4 + 3028 = 3032, colloc_horizons at 3032 + 180 = 3212,
    // wordlist_settings at 3216 and cluster_settings at 3244. A change of size in one of them
    // moves what comes after it.
    wordlist_index_settings_rec s;
    s.running_words_at_open = -1;
    s.text_settings.lang_details.LCID = 0x0809;
    s.mutual_info.version = 7;
    s.colloc_horizons = 0x00050005;
    s.wordlist_settings.running_words = 1234;
    s.uncounted_tokens = 2;
    s.cluster_settings.min_cluster_length = 2;
    s.cluster_settings.min_frequency = 3;
    s.cluster_settings.max_working_percent = 1.0f;
    s.cluster_settings.break_mode = 2;
    s.cluster_settings.max_cluster_length = 8;
    s.cluster_settings.max_seconds_per_type = 9;
    s.process_all = 1;
    s.clusters_per_text = 1;
    s.index_is_unicode = 1;
    s.unicode_decided = 1;
    s.save_counter = 1;
    s.min_type_frequency = 4;
    return Bytes(s);
}

QByteArray FilledCollocateEntryRec32()
{
    TCollocateEntryRec32 c;
    c.relation = 1.0f;
    c.max_position_freq = 2;
    c.total = 3;
    c.total_left = 4;
    c.total_right = 5;
    c.texts = 6;
    c.sw_number = -1;
    // The frequencies, like the word, are kept in memory; from 28 to 47 the stored record has
    // pointer slots.
    c.position_freqs.value = {1, 2, 3};
    c.word = QStringLiteral("w");
    c.lemma_total = 7;
    c.lemma_max_position_freq = 8;
    c.is_lemmatised = 1;
    return Bytes(c);
}

QByteArray FilledKeywordEntryRec()
{
    TKeyword_entry_rec k;
    k.kw_freq = 1;
    k.kw_rc_freq = 2;
    // -1.0 is 0xBF800000, so the bytes are 00 00 80 bf and the sign sits in the last one.
    k.kw_keyness = -1.0f;
    k.kw_texts = 3;
    k.kw_stats[0] = 0xAA;
    k.kw_word = QStringLiteral("w");
    return Bytes(k);
}

QByteArray FilledLangFilenameAndColour()
{
    TLangFilenameAndColour l;
    l.right_to_left = 1;
    l.lang_details.LCID = 0x0401;
    // The language details start at 4 and the font size lies 331 bytes into them, so it is found
    // at 335.
    l.lang_details.font.size = 14;
    l.selected_text_colour = 1;
    l.text_background = 4;
    return Bytes(l);
}

QByteArray FilledConcplotChoices()
{
    TConcplotChoices c;
    // Stored as two zero slots at 0 and 4, so row_order is the byte at offset 8.
    c.text_groups.value = {{0, 1}};
    c.row_order = 3;
    return Bytes(c);
}

}  // namespace

TEST(MdefRecords, DisplayRecordFieldsLieAtTheirOffsets)
{
    ExpectCasesPlaced({
        {"colour_and_typeface_rec", FilledColourAndTypefaceRec,
         {{0, "11 00 00 00 22 00 00 00"}, {12, "33 00 00 00 44 00 00 00 55 00 00 00"}, {56, "66 00 00 00 77 00 00 00"}}},
        {"TProgressParamsRec", FilledProgressParamsRec,
         {{0, "00 00 00 00 28 00 00 00 50 00 00 00 2c 01 00 00 fe ff ff ff 00 00 00 00 70 11 01 00"},
          {28, "61 00 62 00 00 00"},
          {430, "7a 00"},
          {828, "7a 00 00 00"}}},
        {"TProxySettingsRec", FilledProxySettingsRec,
         {{0, "73 00 00 00"}, {522, "38 00 30 00 38 00 30 00 00 00"}, {584, "75 00 00 00"}, {746, "70 00 00 00"}, {906, "00 00"}}},
        {"TMediaMarkersRec", FilledMediaMarkersRec,
         {{0, "02"}, {1108, "05 00 00 00 64 00 00 00"}, {1134, "73 00 00 00"}, {1288, "00 00 c0 3f"}}},
        {"Ttext_select_betweensW", FilledTextSelectBetweensW,
         {{0, "41 00"}, {162, "42 00"}, {324, "43 00"}, {486, "00 00 01 00 00 00 01 01 00 00"}}},
        {"Ttext_select_betweensA", FilledTextSelectBetweensA,
         {{0, "41"}, {81, "42"}, {162, "43"}, {243, "00 07 00 00 00 01 01 00 00"}}},
        {"TLangFilenameAndColour", FilledLangFilenameAndColour,
         {{0, "01 00 00 00 00 00 00 00 01 04 00 00"}, {335, "0e"}, {1044, "01 00 00 00"}, {1056, "04 00 00 00"}}},
    });
}

TEST(MdefRecords, FileAndTextRecordFieldsLieAtTheirOffsets)
{
    ExpectCasesPlaced({
        {"TCheckSignature", FilledCheckSignature,
         {{0, "04 03 02 01 39 00 00 00 07 00 00 00 ff ff ff ff 03 41 42 43 00"}, {55, "00 09"}}},
        {"TChosenFileDetailsFullRec", FilledChosenFileDetailsFullRec,
         {{0, "ff ff ff ff 02 00 00 00 00 00 00 00 00 00 f0 3f 05 04 03 02 01 00 00 00"},
          {24, "63 00 00 00 01 00 00 00 01 40 00 00 02 00 00 00"},
          {40, "00 00 00 00 00 00 00 40 05 00 00 00"},
          {60, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}}},
        {"TFileInfoExtraStatsRec", FilledFileInfoExtraStatsRec,
         {{0, "00 00 00 00 01 00 00 00 03 00 00 00 02 00 00 00"}}},
        {"TFileHandledRec", FilledFileHandledRec,
         {{0, "fe ff ff ff ff ff ff ff 01 02 03 04 05 06 00"}}},
        {"TSearchStatsRec", FilledSearchStatsRec,
         {{0, "01 00 00 00 02 00 00 00"}, {16, "05 00 00 00 00 00 00 00 07 00 00 00"}, {56, "0f 00 00 00"}}},
        {"one_text_stats_rec", FilledOneTextStatsRec,
         {{0, "01 00 00 00"}, {12, "02 00 00 00 00 00 80 3f"}, {24, "03 00 00 00"}, {36, "04 00 00 00"},
          {48, "05 00 00 00"}, {60, "06 00 00 00"}, {76, "07 00 00 00"}, {88, "00 00 00 00 00 00 00 40 01 00 00 00 08 00 00 00 09 00 00 00"},
          {116, "0a 00 00 00"}, {316, "0b 00 00 00 0c 00 00 00 0d 00 00 00 00 00 00 00"}}},
    });
}

TEST(MdefRecords, GridAndPrinterRecordFieldsLieAtTheirOffsets)
{
    ExpectCasesPlaced({
        {"grid_head_type32", FilledGridHeadType32,
         {{0, "02 04 01 00 00 00 80 3f 03 00 00 00 ff 00 00 00 00 ff 00 00 01 01 01 01 05 00 b0 ff 03"},
          {32, "01 00 01 06 c8 0a 00 00 09 00 00 00 00 00 80 3f"},
          {108, "00 00 00 40 01 01 02 01 32 00 00 00 01 00 00 00 01 01"},
          {196, "00 00 00 00 00 00 00 00"}}},
        {"drawgrid_data_rec", FilledDrawgridDataRec,
         {{0, "01"}, {204, "04 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00 01 01 01 01 02"},
          {232, "07"}, {352, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f 01 00 00 00 01"},
          {384, "00 00 00 00 00 00 00 40"}}},
        {"TMVPrinter_rec", FilledMVPrinterRec,
         {{0, "01 00"}, {484, "02 00 00 00 60 00 00 00"}, {496, "01 00 00 00"}, {512, "05 00 00 00"}, {528, "09 00 00 00"},
          {540, "0c 00 00 00"}, {560, "d2 00 00 00 29 01 00 00 00 00 80 3f 01 01 48 00 00 00"},
          {736, "46 00 00 00"}, {912, "00 00 00 40 01 01 01 00"}}},
    });
}

TEST(MdefRecords, ToolSettingsFieldsLieAtTheirOffsets)
{
    ExpectCasesPlaced({
        {"MV_keywords_settings_type32", FilledMVKeywordsSettingsType32,
         {{4, "16 04 00 00"}, {1040, "00 00 80 3f 03 00 00 00 f4 01 00 00 01 00 00 00"}, {1080, "05 00 00 00"},
          {1572, "02 00 00 00 00 00 00 01 01 01 01 00 00 00 00 00 01 01 00 00 07 00 00 00 5a 00 00 00 00 00 00 40"},
          {1620, "73 00 00 00"}, {2142, "72 00"}, {2660, "72 00 00 00"}}},
        {"TKeyWord_Database_settings", FilledKeyWordDatabaseSettings,
         {{0, "01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 01 00 00 00 00 80 3f 06 00 00 00 00"}}},
        {"TDetConsistSettings", FilledDetConsistSettings,
         {{0, "04 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 03 00 00 00 00"}}},
        {"wordlist_settings_rec", FilledWordlistSettingsRec,
         {{0, "e8 03 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 01 02 01 32"}}},
        {"TMutual_info_settings32", FilledMutualInfoSettings32,
         {{0, "07 02 01 01 01 00 01 03 01 00"}, {16, "04 00 00 00 05 00 00 00 00 00 80 3f"}, {48, "00 00 00 40"}, {96, "06 00 00 00"}}},
        {"wordlist_index_settings_rec", FilledWordlistIndexSettingsRec,
         {{0, "ff ff ff ff 00 00 00 00 09 08 00 00"}, {3032, "07"}, {3212, "05 00 05 00 00 00 00 00 d2 04 00 00"},
          {3240, "02 00 00 00 02 00 00 00 03 00 00 00 00 00 80 3f 02 00 00 00 08 00 00 00 09 00 00 00"},
          {3284, "01 01 01 01 01 00 00 00 04 00 00 00"}}},
        {"TConcplotChoices", FilledConcplotChoices,
         {{0, "00 00 00 00 00 00 00 00 03"}}},
    });
}

TEST(MdefRecords, ListEntryFieldsLieAtTheirOffsets)
{
    ExpectCasesPlaced({
        {"TTimeLineDataRec", FilledTimeLineDataRec,
         {{0, "01 00 00 00 00 00 00 f0 3f"}, {9, "00 00 00 00 00 00 00 40 03 00 00 00 04 00 00 00 05 00 00 00"},
          {29, "06 00 00 00 07 00 00 00 00 00 80 bf 00 00 00 40"}, {109, "00 00 00 00 00 00 00 00"}}},
        {"TCollocateEntryRec32", FilledCollocateEntryRec32,
         {{0, "00 00 80 3f 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 ff ff ff ff"},
          {28, "00 00 00 00 00 00 00 00"}, {48, "07 00 00 00"}, {64, "08 00 00 00 00 00 00 00 01 00 00 00"}}},
        {"TKeyword_entry_rec", FilledKeywordEntryRec,
         {{0, "01 00 00 00 02 00 00 00 00 00 80 bf 03 00 00 00 aa"}, {48, "00 00 00 00"}}},
    });
}

TEST(MdefRecords, ConcordanceSettingsFieldsLieAtTheirOffsets)
{
    TConcSettingsRec32 s;
    SetWideText(s.search_word, QStringLiteral("AB"));
    SetWideText(s.exclusion_words, QStringLiteral("C"));
    SetWideText(s.context_words, QStringLiteral("D"));
    s.entries_wanted_per_sw = 1;
    s.current_entries = 2;
    s.original_entries = 3;
    s.running_words = 4;
    // The horizons are signed 16-bit pairs from offset 1704, left value first: -5 and 5 give fb ff
    // 05 00, then -2 and 3 give fe ff 03 00.
    s.CollocateHorizons = {-5, 5};
    s.context_horizons = {-2, 3};
    s.cluster_window = {1, 2};
    s.min_cluster_freq = 3;
    s.keep_case_for_clusters = 1;
    // The one-byte fields from here on get rising numbers where possible, so that the run starting
    // at 1723 also tests their order.
    s.plot_computed = 1;
    s.clusters_computed = 2;
    s.patterns_computed = 3;
    s.collocates_computed = 4;
    s.association_computed = 5;
    s.ShowRawNumbers = 6;
    s.stop_list_for_collocates = 7;
    s.Blanking = 1;
    s.exclusion_words_in_use = 1;
    s.context_words_in_use = 2;
    s.collocate_stop_at = 3;
    s.pattern_min_length = 4;
    s.SWPadded = 5;
    // Different high and low bytes show the byte order of a 16-bit field: 0x0102 is stored as 02
    // 01 at 1740, and the next field, 0x0304, as 04 03 at 1742.
    s.CharactersToSaveOnDisk = 0x0102;
    s.pattern_min_frequency = 0x0304;
    s.display_set = 0x19;
    s.sort_kinds = {1, 2, 3};
    // The mixed patterns 1, 0, 1 here and 1, 1, 0 below tell the two flag arrays apart, at 1748
    // and 1754.
    s.sort_case_sensitive = {1, 0, 1};
    s.sort_level_in_use = {1, 1, 0};
    s.context_stop_at = 4;
    s.cluster_words = {2, 8};
    s.association_measure = 5;
    s.search_word_storage_level = 3;
    s.collocate_min_texts = 2;
    s.tag_hiding_set = 0x1F;
    s.ShowFullFilenamePath = 1;
    s.skip_punctuation = 1;
    s.merge_sws_for_collocates = 1;
    s.CharactersForTextOnly = 120;
    s.lemma_mode = 1;
    s.keep_case = 1;
    s.timeline_computed = 1;
    s.stop_list_for_concordances = 1;
    s.plot_row_order = 2;
    s.brackets_translated = 1;
    s.avoid_hits_within = -1;

    ExpectPlaced(Bytes(s), {
                               {0, "41 00 42 00 00 00"},
                               {162, "43 00 00 00"},
                               {486, "44 00 00 00"},
                               {648, "01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 00"},
                               {1704, "fb ff 05 00 fe ff 03 00 00 00 01 00 02 00 03 00 01 00 00"},
                               {1723, "01 02 03 04 00 00 05 06 07 00 01 00 01 02 03 04 05 02 01 04 03 19"},
                               {1745, "01 02 03 01 00 01 00 00 00 01 01 00 04 02 00 08 00 05 03 00 02 1f 00 01 01 01 00"},
                               {1772, "78 00 00 00 00 01 01 01 00 01 02 01 ff ff ff ff 00"},
                           });
}

// Random input also reaches reserved bytes and puts odd values into flags, so a load that dropped
// or tidied such bytes would fail here although the placement tests pass.
TEST(MdefRecords, ReadAndWrittenBackIsByteIdentical)
{
    ExpectRoundTrip<textsett_rec32>("textsett_rec32");
    ExpectRoundTrip<colour_and_typeface_rec>("colour_and_typeface_rec");
    ExpectRoundTrip<TProgressParamsRec>("TProgressParamsRec");
    ExpectRoundTrip<TProxySettingsRec>("TProxySettingsRec");
    ExpectRoundTrip<TMediaMarkersRec>("TMediaMarkersRec");
    ExpectRoundTrip<Ttext_select_betweensW>("Ttext_select_betweensW");
    ExpectRoundTrip<Ttext_select_betweensA>("Ttext_select_betweensA");
    ExpectRoundTrip<TConcSettingsRec32>("TConcSettingsRec32");
    ExpectRoundTrip<TCheckSignature>("TCheckSignature");
    ExpectRoundTrip<TChosenFile_BaseRec>("TChosenFile_BaseRec", {60, 64});
    // The base record lies at the start, so its slots 60 and 64 keep their offsets; 72 belongs to
    // the outer record.
    ExpectRoundTrip<TChosenFileDetailsFullRec>("TChosenFileDetailsFullRec", {60, 64, 72});
    ExpectRoundTrip<TFileInfoExtraStatsRec>("TFileInfoExtraStatsRec");
    ExpectRoundTrip<TFileHandledRec>("TFileHandledRec");
    ExpectRoundTrip<TSearchStatsRec>("TSearchStatsRec");
    ExpectRoundTrip<one_text_stats_rec>("one_text_stats_rec", {328});
    ExpectRoundTrip<TTimeLineDataRec>("TTimeLineDataRec", {109, 113});
    ExpectRoundTrip<grid_head_type32>("grid_head_type32", {196, 200});
    // Slots of nested records are shifted by where the record lies: 196 and 200 come from the
    // heading at 0, and 109 and 113 from the timeline at 232. The others belong to the cell
    // itself.
    ExpectRoundTrip<drawgrid_data_rec>("drawgrid_data_rec",
                                       {196, 200, 216, 228, 232 + 109, 232 + 113, 352, 356, 360, 364});
    ExpectRoundTrip<TMVPrinter_rec>("TMVPrinter_rec");
    ExpectRoundTrip<MV_keywords_settings_type32>("MV_keywords_settings_type32");
    ExpectRoundTrip<TKeyWord_Database_settings>("TKeyWord_Database_settings");
    ExpectRoundTrip<TDetConsistSettings>("TDetConsistSettings");
    ExpectRoundTrip<wordlist_settings_rec>("wordlist_settings_rec");
    ExpectRoundTrip<TMutual_info_settings32>("TMutual_info_settings32");
    ExpectRoundTrip<TWordClusterSettingsRec>("TWordClusterSettingsRec");
    ExpectRoundTrip<wordlist_index_settings_rec>("wordlist_index_settings_rec");
    ExpectRoundTrip<TCollocateEntryRec32>("TCollocateEntryRec32", {28, 32, 36, 40, 44, 68, 76});
    ExpectRoundTrip<TKeyword_entry_rec>("TKeyword_entry_rec", {48, 52, 56});
    ExpectRoundTrip<TLangFilenameAndColour>("TLangFilenameAndColour");
    ExpectRoundTrip<TGeneralPlotSettings>("TGeneralPlotSettings");
    ExpectRoundTrip<TMovingWindowSettingsRec>("TMovingWindowSettingsRec");
    ExpectRoundTrip<TConcplotChoices>("TConcplotChoices", {0, 4});
}

TEST(MdefRecords, PointerSlotsAreWrittenAsZeroAndKeptOnReading)
{
    TChosenFileDetailsFullRec d;
    d.base.file_name = QStringLiteral("a.txt");
    d.folder = QStringLiteral("/texts/");
    QByteArray stored = Bytes(d);
    stored.replace(64, 4, testsupport::hexBytes("78 56 34 12"));  // a stale pointer from another program
    // Changes the low byte of zip_entry, whose other bytes are 0. Reading back 7 proves that the
    // load took place, so the kept names below are not just the result of nothing having happened.
    stored[4] = 7;
    ASSERT_TRUE(Load(d, stored));
    EXPECT_EQ(d.base.zip_entry, 7);
    // Loading into the record that already holds the names must skip the slots: neither the zero
    // slots nor the stale value may clear or replace the strings.
    EXPECT_EQ(d.base.file_name, QStringLiteral("a.txt"));
    EXPECT_EQ(d.folder, QStringLiteral("/texts/"));
    EXPECT_EQ(Bytes(d).mid(64, 4), QByteArray(4, '\0'));
}

TEST(MdefRecords, AShortStreamFailsAndLeavesTheRecordAlone)
{
    textsett_rec32 t;
    t.lang_details.LCID = 0x0409;
    const QByteArray before = Bytes(t);
    // One byte less than the 3028 needed, so nearly the whole record could be read before the
    // failure appears.
    QByteArray data = RandomBytes(3027, 1);
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    // The reader is made here and not through Load, because its own ok() state is checked after
    // the failure.
    TBinaryReader r(buf);
    EXPECT_FALSE(t.LoadFrom(r));
    EXPECT_FALSE(r.ok());
    // A failed load must be all or nothing: the random bytes that were available may not show up
    // in the record.
    EXPECT_EQ(Bytes(t), before);

    TCheckSignature c;
    EXPECT_FALSE(Load(c, QByteArray(56, 'x')));
    EXPECT_FALSE(Load(c, QByteArray()));
    // FromBytes also refuses input that is one byte too long, not just input that is too short.
    EXPECT_FALSE(c.FromBytes(QByteArray(58, 'x')));
    // Checked once after the three failures: the record is still as zeroed as when it was made.
    EXPECT_EQ(Bytes(c), QByteArray(57, '\0'));
}

TEST(MdefRecords, PartialFormsMoveOnlyTheirBytes)
{
    // The older colours form is the first 144 bytes; the rest keeps its value.
    colour_and_typeface_rec c;
    // Lies inside the first 144 bytes, so the zeros in the short form must overwrite the 4.
    c.plain_style = 4;
    c.reserved_130[20] = 9;  // offset 150
    QByteArray old(144, '\0');
    old[0] = 0x12;
    // With a count of 144 the load succeeds although the record is larger, and the byte at 150
    // keeps its 9.
    ASSERT_TRUE(Load(c, old, 144));
    EXPECT_EQ(c.fixed_text_colour, 0x12);
    EXPECT_EQ(c.plain_style, 0);
    EXPECT_EQ(Bytes(c).at(150), 9);

    // A heading is stored as its first 196 bytes.
    grid_head_type32 h;
    h.Alignment = 2;
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    TBinaryWriter w(buf);
    // Stops before the two pointer slots at 196 and 200, the last 8 of the 204 bytes.
    ASSERT_TRUE(h.SaveTo(w, grid_head_type32::StoredBytes));
    EXPECT_EQ(out.size(), 196);
    EXPECT_EQ(out.at(0), 2);

    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    TBinaryWriter w2(sink);
    // Counts outside the record are refused: 205 is one more than its size, and a negative count
    // is no length at all.
    EXPECT_FALSE(h.SaveTo(w2, 205));
    EXPECT_FALSE(h.SaveTo(w2, -1));
}

TEST(MdefRecords, WideTextHelpersStopAtTheArrayEnd)
{
    std::array<char16_t, 4> a{};
    // By default one element is kept for the terminator, so four elements hold three characters.
    SetWideText(a, QStringLiteral("abcdef"));
    EXPECT_EQ(WideText(a), QStringLiteral("abc"));
    // With true the four elements are all text. WideText must then stop at the end of the array,
    // as there is no terminator to find.
    SetWideText(a, QStringLiteral("abcdef"), true);
    EXPECT_EQ(WideText(a), QStringLiteral("abcd"));
    // The two UTF-8 bytes make one UTF-16 unit. It is written over the full "abcd", so a[1] must
    // be 0 or the old letters would be read as part of the text.
    SetWideText(a, QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(WideText(a), QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(a[1], 0);
}

TEST(MdefRecords, SignatureTextIsCutToFortyBytes)
{
    TCheckSignature c;
    // 50 bytes exceed the field, so both the text and the stored length are cut to 40.
    c.SetSignatureText(QByteArray(50, 'S'));
    EXPECT_EQ(c.signature_length, 40);
    EXPECT_EQ(c.SignatureText(), QByteArray(40, 'S'));
    // A shorter text after a full one: the byte after it must be cleared, so that no S of the old
    // text follows it.
    c.SetSignatureText("AB");
    EXPECT_EQ(c.SignatureText(), QByteArray("AB"));
    EXPECT_EQ(c.signature[2], 0);
    // The length byte can hold up to 255, but the array has 40 bytes. SignatureText limits the
    // length when reading, so a bad value does not lead past the array.
    c.signature_length = 200;  // as read from a damaged file
    EXPECT_EQ(c.SignatureText().size(), 40);
}

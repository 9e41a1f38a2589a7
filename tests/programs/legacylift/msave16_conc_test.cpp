/*
 * Checks how old concordance files in a 16-bit and a 32-bit layout become settings, notes,
 * folders, file details, collocates and lines. A test usually takes the sample from
 * smallConcordance() or its 32-bit variant concordance32(), changes a field or two, has Conc16()
 * or Conc32() turn it into bytes and compares what loadConc() makes of them. The signature has to
 * suit the writer, so tests that run both layouts put slot 10 of list_signature32 into the sample
 * before calling Conc32(). LegacyState() is shared with the loader, which takes the current
 * language from it and leaves the layout and code page there, so some tests preset or reset it.
 */
#include "old_loader_support.h"

#include "outside/mdef.h"

#include <QByteArray>

namespace {

using namespace oldfile;

class OldKinds : public LegacyTest {};
class OldConcordance : public OldLoaderTest {};

TEST_F(OldKinds, SignaturesNameTheirKindAndLayout)
{
    struct Case {
        QByteArray signature;
        uint8_t kind;
        bool found;
        bool layout32;
    };
    // Matching is exact: a change of case or one trailing space turns "Concordancer" into an
    // unknown signature, and " Text List" is known only with its leading space. An unknown
    // signature gives kind 43 and leaves the layout flag false.
    const Case cases[] = {
        {"Concordancer", 10, true, false},
        {QByteArray(list_signature32[10]), 10, true, true},
        {QByteArray(list_signature32[0]), 0, true, true},
        {"Word Lister", 0, true, false},
        {" Text List", 22, true, false},
        {"Text List", 43, false, false},
        {"Wordlist Index List", 23, true, false},
        {"concordancer", 43, false, false},
        {"Concordancer ", 43, false, false},
        {"Something else", 43, false, false},
        {QByteArray(), 43, false, false},
    };
    for (const Case &c : cases) {
        // Both outputs start as the opposite of what is expected, so a lookup that forgot to write
        // one of them would fail here instead of passing by luck.
        bool found = !c.found;
        LegacyState().is_32bit_layout = !c.layout32;
        EXPECT_EQ(OldListKindOfSignature(c.signature, found), c.kind) << c.signature.constData();
        EXPECT_EQ(found, c.found) << c.signature.constData();
        EXPECT_EQ(LegacyState().is_32bit_layout, c.layout32) << c.signature.constData();
    }
}

TEST_F(OldKinds, TheCurrentSignatureIsTriedFirstAtEachSlot)
{
    // Every current text is found at its own slot, with the 32-bit layout.
    for (int slot = 0; slot < old_signature_slots; ++slot) {
        bool found = false;
        const uint8_t kind = OldListKindOfSignature(QByteArray(list_signature32[size_t(slot)]), found);
        EXPECT_TRUE(found);
        // The kind has to equal the slot, so a text that was matched at some other slot would show
        // up here.
        EXPECT_EQ(kind, slot);
        EXPECT_TRUE(LegacyState().is_32bit_layout);
    }
}

// Builds the sample that the concordance tests start from: two folders, two files, one collocate
// and two lines. It differs from record to record wherever the loader takes different paths, so
// changing a value here means checking the numbers expected further down.
OldConc smallConcordance()
{
    OldConc c;
    c.folders = {"C:\\texts", "D:\\more"};
    FileDetail a;
    a.size = 1000;
    a.words = 180;
    a.direc_num = 0;
    a.name = "first.txt";
    // The sign of the tag tells how the file name is stored: -1187 goes with a name written as a
    // string, 1187 with the fixed 14-byte field. The sample holds one of each.
    a.tag16 = -1187;
    FileDetail b;
    b.size = 2000;
    b.words = 350;
    b.direc_num = 1;
    b.name = "second.txt";
    b.tag16 = 1187;
    c.details = {a, b};
    Colloc k;
    k.next = 40000;
    // The values run from 100 to 151, one per slot, so a value that lands in the wrong slot can be
    // recognised by its number.
    for (int v = 0; v < 52; ++v)
        k.values[size_t(v)] = 100 + v;
    k.w = "THE";
    c.collocs = {k};
    ConcLine one;
    one.line = "the old house stood on the hill";
    one.wordnum = 77;
    one.where = 1234;
    one.filenum = 1;
    // Both lines store a distance of 9, but only the line whose tag is held apart keeps it. For
    // the one with an inline tag the loader gives 0.
    one.tag_distance = 9;
    one.deleted = 1;
    // The 16-bit loader turns 30 into 255, while the 32-bit loader keeps it as it is. The second
    // line's 7 is there to show an ordinary category passing unchanged.
    one.categ = 30;
    for (int o = 0; o < 15; ++o)
        one.order[size_t(o)] = int16_t(o * 2);
    one.entry = 3;
    one.inline_tag = "<p>";
    // The second line starts as a copy, so fields not set again below, such as wordnum 77 and
    // filenum 1, are the same in both. The inline tag has to be cleared, as this line carries its
    // tag apart from the text.
    ConcLine two = one;
    two.where = 99;
    two.categ = 7;
    two.inline_tag.clear();
    two.held_apart = true;
    two.held_tag = "<speaker name=a>";
    c.lines = {one, two};
    return c;
}

TEST_F(OldConcordance, SixteenBitSettingsLandInTheirFields)
{
    OldConc c = smallConcordance();
    ConcSettings &s = c.settings;
    s.concordance_word = "house";
    s.exclusion_word = "mouse";
    s.concordance_context_word = "old";
    s.language = 16;  // German
    s.colloc_left = 5;
    s.colloc_right = 4;
    s.context_left = 3;
    // The horizons are signed and have to keep their sign, unlike the counts below.
    s.context_right = -2;
    s.spare_text_format = 6;
    s.min_coll_len = 2;
    // The counts from here on are chosen above 32767, so reading them as signed shows at once:
    // 60000 would become -5536 and 65000 would become -536.
    s.min_coll_freq = 60000;
    s.current_entries = 65535;
    s.coll_entries = 65000;
    s.original_entries = 40000;
    s.sort0 = 13;
    s.sort1 = 12;
    const TConcLoadResult r = loadConc(Conc16(c));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.settings.concordance_word, QByteArray("house"));
    EXPECT_EQ(r.settings.exclusion_word, QByteArray("mouse"));
    EXPECT_EQ(r.settings.concordance_context_word, QByteArray("old"));
    EXPECT_EQ(r.settings.language, 16);
    EXPECT_EQ(r.settings.colloc_horizons, (std::array<int16_t, 2>{5, 4}));
    EXPECT_EQ(r.settings.context_horizons, (std::array<int16_t, 2>{3, -2}));
    EXPECT_EQ(r.settings.spare_text_format, 6);
    EXPECT_TRUE(r.settings.blanking);
    EXPECT_TRUE(r.settings.with_collocates);
    EXPECT_FALSE(r.settings.with_exclusion);
    EXPECT_TRUE(r.settings.with_context);
    EXPECT_EQ(r.settings.min_coll_len, 2);
    EXPECT_EQ(r.settings.min_coll_freq, 60000);
    // 2-byte counts go into the low halves: no sign extension.
    EXPECT_EQ(r.settings.coll_entries, 65000);
    EXPECT_EQ(r.settings.sort, (std::array<uint8_t, 2>{13, 12}));
    // The spare integers are zero after a 16-bit load, whereas the 32-bit sample brings 21 and 23
    // in the same two fields.
    EXPECT_EQ(r.settings.spare_int1, 0);
    EXPECT_EQ(r.settings.spare_int3, 0);
    // The line section's count and the lines delivered.
    EXPECT_EQ(r.settings.original_entries, 2);
    // Both counts are replaced during the load: the stored 65535 and 40000 give way to 2, the
    // number of lines in the sample.
    EXPECT_EQ(r.settings.current_entries, 2);
    EXPECT_EQ(r.lines->language, 16);
    EXPECT_EQ(r.lines->language_group, Western);
    // The list of lines takes the two stored sort keys and gets _by_tag as its third, which is not
    // among the settings.
    EXPECT_EQ(r.lines->sort, (std::array<uint8_t, 3>{13, 12, _by_tag}));
    EXPECT_EQ(r.collocates->horizons, (std::array<int16_t, 2>{5, 4}));
    EXPECT_EQ(r.collocates->tool, concordancer_tool);
}

TEST_F(OldConcordance, DisplayFlagsGiveDisplayBits)
{
    struct Case {
        uint8_t a, b, bits;
    };
    // A flag counts as set when it is not zero, whatever its value: the first gives bit 1 and the
    // second bit 8, so 7 and 200 together give 9.
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 1, 8}, Case{7, 200, 9}}) {
        OldConc conc = smallConcordance();
        conc.settings.flag_a = c.a;
        conc.settings.flag_b = c.b;
        const TConcLoadResult r = loadConc(Conc16(conc));
        ASSERT_TRUE(r.ok);
        // The flags are cast to int because a uint8_t would be streamed as a character.
        EXPECT_EQ(r.settings.conc_display_setting, c.bits) << int(c.a) << " " << int(c.b);
    }
}

TEST_F(OldConcordance, LanguageZeroBecomesTheCurrentLanguageInBothLayouts)
{
    for (bool layout32 : {false, true}) {
        // The reset keeps the state left by the 16-bit round out of the 32-bit one. The current
        // language is set after it, since that is the value the loader has to put in place of the
        // stored 0.
        ResetLegacyState();
        LegacyState().current_language = French;
        OldConc c = smallConcordance();
        c.settings.language = 0;
        if (layout32)
            c.signature = QByteArray(list_signature32[10]);
        const TConcLoadResult r = loadConc(layout32 ? Conc32(c) : Conc16(c));
        ASSERT_TRUE(r.ok) << layout32;
        EXPECT_EQ(r.settings.language, French);
        EXPECT_EQ(r.lines->language, French);
    }
}

TEST_F(OldConcordance, NegativeFolderCountBringsTheNotesFirst)
{
    OldConc c = smallConcordance();
    c.with_notes = true;
    // The byte E9 checks that notes are decoded as 8-bit text: it has to come out as the single
    // character U+00E9.
    c.notes = {"first note", QByteArray("caf\xE9")};
    const TConcLoadResult r = loadConc(Conc16(c));
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.notes);
    EXPECT_EQ(*r.notes, (QStringList{QStringLiteral("first note"), QStringLiteral("caf\u00E9")}));
    ASSERT_EQ(r.folders->Count(), 2);
    EXPECT_EQ(r.folders->Items(0)->data, QByteArray("C:\\texts"));
    EXPECT_EQ(r.folders->Items(1)->data, QByteArray("D:\\more"));

    // Without the notes the result is null rather than an empty list, so callers can tell the two
    // apart.
    c.with_notes = false;
    EXPECT_FALSE(loadConc(Conc16(c)).notes);
}

TEST_F(OldConcordance, FileDetailNamesComeFromAStringOrTheFixedField)
{
    OldConc c = smallConcordance();
    c.details[1].name = "fourteen_chars";  // fills the 14-byte field without a zero
    const TConcLoadResult r = loadConc(Conc16(c));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.details->Count(), 2);
    const FileDetails_rec &a = r.details->Items(0)->data;
    EXPECT_EQ(a.Size, 1000);
    EXPECT_EQ(a.Words, 180);
    EXPECT_EQ(a.direc_num, 0);
    EXPECT_EQ(a.name, QByteArray("first.txt"));
    const FileDetails_rec &b = r.details->Items(1)->data;
    EXPECT_EQ(b.Size, 2000);
    EXPECT_EQ(b.Words, 350);
    EXPECT_EQ(b.direc_num, 1);
    EXPECT_EQ(b.name, QByteArray("fourteen_chars"));
}

// A bad tag on a file detail is remembered but does not stop the reading. Both details, the
// collocate and the two lines still arrive, and only the final result is false.
TEST_F(OldConcordance, AWrongFileDetailTagFailsTheLoadWhileLaterSectionsAreRead)
{
    OldConc c = smallConcordance();
    c.details[0].tag16 = -1000;
    const TConcLoadResult r = loadConc(Conc16(c));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.details->Count(), 2);
    EXPECT_EQ(r.collocates->Count(), 1);
    EXPECT_EQ(r.lines->Count(), 2);
}

// Here a wrong section tag ends the load at that section. The counts follow the file order,
// folders, then collocates, then lines: a bad collocate tag leaves 2 folders and nothing after
// them. The lists exist even when they stay empty, so Count() can be called on them.
TEST_F(OldConcordance, OtherWrongTagsStopTheReadingThere)
{
    struct Case {
        uint16_t OldConc::*tag;
        int folders, collocates, lines;
    };
    const Case cases[] = {
        {&OldConc::folder_tag, 0, 0, 0},
        {&OldConc::colloc_tag, 2, 0, 0},
        {&OldConc::line_tag, 2, 1, 0},
    };
    for (const Case &k : cases) {
        OldConc c = smallConcordance();
        // The case holds a pointer to a member, so one loop can spoil a different tag each time.
        c.*(k.tag) = 4321;
        const TConcLoadResult r = loadConc(Conc16(c));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.folders->Count(), k.folders);
        EXPECT_EQ(r.collocates->Count(), k.collocates);
        EXPECT_EQ(r.lines->Count(), k.lines);
    }
}

// The 16-bit record has no place for the search word, which sits at slot 25 once loaded. Stored
// values 0 to 24 keep their index, slot 25 becomes 0, and the later ones move up by one: slot 26
// holds 125, stored at index 25, and slot 51 takes the value stored at index 50.
TEST_F(OldConcordance, SixteenBitCollocateValuesMoveRoundTheSearchWordSlot)
{
    OldConc c = smallConcordance();
    c.collocs[0].values[50] = int32_t(0x0001FFFE);
    const TConcLoadResult r = loadConc(Conc16(c));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.collocates->Count(), 1);
    const colloc_rec &k = r.colloc(0);
    EXPECT_EQ(k.next, 40000);
    EXPECT_EQ(k.w, QByteArray("THE"));
    for (int slot = 0; slot < 25; ++slot)
        EXPECT_EQ(k.indiv_freq[size_t(slot)], 100 + slot) << slot;
    EXPECT_EQ(k.indiv_freq[25], 0);
    for (int slot = 26; slot <= 50; ++slot)
        EXPECT_EQ(k.indiv_freq[size_t(slot)], 100 + slot - 1) << slot;
    EXPECT_EQ(k.indiv_freq[51], -2);  // the low 16 bits of 0x0001FFFE, sign-extended
}

TEST_F(OldConcordance, SixteenBitLinesTakeTheirFieldsAndTags)
{
    OldConc c = smallConcordance();
    // The file number and entry are unsigned 16-bit values, so FFFF has to come back as 65535 and
    // not as -1.
    c.lines[0].filenum = 0xFFFF;
    c.lines[0].entry = 0xFFFE;
    // 200 replaces the sample's 10 and lies above 127, so an order value squeezed into a signed
    // byte would be noticed.
    c.lines[0].order[5] = 200;
    const TConcLoadResult r = loadConc(Conc16(c));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.lines->Count(), 2);
    const conc_rec &one = r.line(0).data;
    // The line is a fixed array of bytes. Building the QByteArray from a pointer stops at the
    // first zero, so the comparison also proves that the text is terminated.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(one.line.data())),
              QByteArray("the old house stood on the hill"));
    EXPECT_EQ(one.wordnum, 77);
    EXPECT_EQ(one.where, 1234);
    EXPECT_EQ(one.filenum, 65535);
    EXPECT_EQ(one.entry, 65534);
    EXPECT_TRUE(one.deleted);
    EXPECT_EQ(one.categ, 255);  // 30 marks an unset category
    EXPECT_EQ(one.order[0], 0);
    EXPECT_EQ(one.order[5], 200);
    EXPECT_EQ(one.order[14], 28);
    EXPECT_EQ(one.tag_distance, 0);  // an inline tag keeps no distance
    EXPECT_EQ(LastTagText(r.line(0)), QByteArray("<p>"));

    const conc_rec &two = r.line(1).data;
    EXPECT_EQ(two.categ, 7);
    EXPECT_EQ(two.tag_distance, 9);
    EXPECT_EQ(LastTagText(r.line(1)), QByteArray("<speaker name=a>"));
    EXPECT_TRUE(r.settings.has_any_tags);
}

TEST_F(OldConcordance, TheEndTagClosesTheLinesEarlyAndTheLoadSucceeds)
{
    OldConc c = smallConcordance();
    // The count promises five lines, but the end tag follows after two. The promised number stays
    // in original_entries, and current_entries tells how many lines really came.
    c.line_count16 = 5;
    c.end_tag16 = true;
    const TConcLoadResult r = loadConc(Conc16(c));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.lines->Count(), 2);
    EXPECT_EQ(r.settings.original_entries, 5);
    EXPECT_EQ(r.settings.current_entries, 2);
}

TEST_F(OldConcordance, WithoutCollocatesThereIsNoCollocateSection)
{
    for (bool layout32 : {false, true}) {
        OldConc c = smallConcordance();
        // The sample still holds its collocate record, so the setting alone decides. The result is
        // an empty list, not a null one, and the lines behind it have to be found all the same.
        c.settings.with_collocates = 0;
        if (layout32)
            c.signature = QByteArray(list_signature32[10]);
        const TConcLoadResult r = loadConc(layout32 ? Conc32(c) : Conc16(c));
        ASSERT_TRUE(r.ok) << layout32;
        EXPECT_EQ(r.collocates->Count(), 0);
        EXPECT_EQ(r.lines->Count(), 2);
    }
}

TEST_F(OldConcordance, ShortStringLengthsAboveTheirFieldReadOnlyTheField)
{
    for (bool layout32 : {false, true}) {
        OldConc c = smallConcordance();
        // The length bytes claim 200 and 90 characters, but the fields hold 80 and 79. Trusting
        // the lengths would pull the bytes of neighbouring fields into the words.
        c.settings.concordance_word = QByteArray(80, 'w');
        c.settings.concordance_word_length = 200;
        c.settings.concordance_context_word = QByteArray(79, 'c');
        c.settings.context_word_length = 90;
        if (layout32)
            c.signature = QByteArray(list_signature32[10]);
        const TConcLoadResult r = loadConc(layout32 ? Conc32(c) : Conc16(c));
        ASSERT_TRUE(r.ok) << layout32;
        EXPECT_EQ(r.settings.concordance_word, QByteArray(80, 'w'));
        EXPECT_EQ(r.settings.concordance_context_word, QByteArray(79, 'c'));
    }
}

// Turns the sample into a 32-bit one with values that set the layouts apart: 70000 does not fit 16
// bits, -5 has to survive as stored, and the 999 entries and the cleared tag flag are both
// corrected by the loader from the lines it reads.
OldConc concordance32()
{
    OldConc c = smallConcordance();
    c.signature = QByteArray(list_signature32[10]);
    c.notes = {"a note"};
    ConcSettings &s = c.settings;
    s.display_set = 9;
    s.current_entries = 999;
    s.coll_entries = 70000;
    s.original_entries = -5;
    s.has_any_tags = 0;
    s.min_coll_freq = 65000;
    s.sort0 = 0;
    s.sort1 = 13;
    return c;
}

// Expected values that neither sample builder sets, such as the word "house" and the spares 21 to
// 23, come from the defaults of the test support.
TEST_F(OldConcordance, ThirtyTwoBitRecordsAreReadAtTheirOffsetsInFileOrder)
{
    const OldConc c = concordance32();
    const TConcLoadResult r = loadConc(Conc32(c));
    ASSERT_TRUE(r.ok);
    const old_conc_save_rec_type &s = r.settings;
    EXPECT_EQ(s.concordance_word, QByteArray("house"));
    EXPECT_EQ(s.language, English);
    EXPECT_EQ(s.colloc_horizons, (std::array<int16_t, 2>{5, 4}));
    EXPECT_EQ(s.context_horizons, (std::array<int16_t, 2>{3, 2}));
    EXPECT_EQ(s.spare_text_format, 6);
    EXPECT_TRUE(s.blanking);
    EXPECT_TRUE(s.with_collocates);
    EXPECT_FALSE(s.with_exclusion);
    EXPECT_TRUE(s.with_context);
    EXPECT_EQ(s.min_coll_len, 2);
    EXPECT_EQ(s.min_coll_freq, 65000);
    EXPECT_EQ(s.conc_display_setting, 9);
    EXPECT_EQ(s.coll_entries, 70000);
    // This layout keeps the stored number, even a negative one, where a 16-bit load puts the line
    // count here.
    EXPECT_EQ(s.original_entries, -5);
    EXPECT_EQ(s.sort, (std::array<uint8_t, 2>{0, 13}));
    EXPECT_EQ(s.spare_int1, 21);
    EXPECT_EQ(s.spare_int2, 22);
    EXPECT_EQ(s.spare_int3, 23);
    EXPECT_EQ(s.current_entries, 2);
    EXPECT_TRUE(s.has_any_tags);  // the second line's tag is held apart

    // The notes arrive although with_notes was not set: in this layout they do not depend on the
    // sign of the folder count.
    ASSERT_TRUE(r.notes);
    EXPECT_EQ(*r.notes, QStringList{QStringLiteral("a note")});
    ASSERT_EQ(r.folders->Count(), 2);
    EXPECT_EQ(r.folders->Items(1)->data, QByteArray("D:\\more"));
    ASSERT_EQ(r.details->Count(), 2);
    EXPECT_EQ(r.details->Items(1)->data.Size, 2000);
    EXPECT_EQ(r.details->Items(1)->data.Words, 350);
    EXPECT_EQ(r.details->Items(1)->data.direc_num, 1);
    EXPECT_EQ(r.details->Items(1)->data.name, QByteArray("second.txt"));
    ASSERT_EQ(r.collocates->Count(), 1);
    // All 52 values stay at their own index, with no gap opened at slot 25 as for 16-bit records.
    for (int slot = 0; slot < 52; ++slot)
        EXPECT_EQ(r.colloc(0).indiv_freq[size_t(slot)], 100 + slot);
    EXPECT_EQ(r.colloc(0).next, 40000);
    EXPECT_EQ(r.colloc(0).w, QByteArray("THE"));

    ASSERT_EQ(r.lines->Count(), 2);
    const conc_rec &one = r.line(0).data;
    EXPECT_EQ(one.wordnum, 77);
    EXPECT_EQ(one.where, 1234);
    EXPECT_EQ(one.filenum, 1);
    EXPECT_EQ(one.tag_distance, 0);
    EXPECT_TRUE(one.deleted);
    EXPECT_EQ(one.categ, 30);  // only the 16-bit layout marks unset categories with 30
    EXPECT_EQ(one.order[7], 14);
    EXPECT_EQ(one.entry, 3);
    EXPECT_EQ(LastTagText(r.line(0)), QByteArray("<p>"));
    EXPECT_EQ(r.line(1).data.tag_distance, 9);
    EXPECT_EQ(r.line(1).data.where, 99);
    EXPECT_EQ(LastTagText(r.line(1)), QByteArray("<speaker name=a>"));

    EXPECT_EQ(r.lines->sort, (std::array<uint8_t, 3>{0, 13, _by_tag}));
    EXPECT_EQ(r.lines->language, English);
    EXPECT_EQ(r.lines->language_group, Western);
    EXPECT_EQ(r.collocates->horizons, (std::array<int16_t, 2>{5, 4}));
}

TEST_F(OldConcordance, ThirtyTwoBitFilesNeedTheEndTrailer)
{
    struct Case {
        QByteArray trailer;
        bool ok;
    };
    // The trailer has to begin with "end" in lower case. More text behind it does no harm, but
    // text in front of it, or fewer letters, fails the load.
    for (const Case &k : {Case{"end", true}, Case{"endless", true}, Case{"en", false}, Case{"END", false},
                          Case{"the end", false}, Case{QByteArray(), false}}) {
        OldConc c = concordance32();
        c.trailer = k.trailer;
        EXPECT_EQ(loadConc(Conc32(c)).ok, k.ok) << k.trailer.constData();
    }
    OldConc c = concordance32();
    QByteArray bytes = Conc32(c);
    // Takes off the trailer together with its 2-byte length, so the file stops right behind the
    // last line.
    bytes.chop(2 + c.trailer.size());
    const TConcLoadResult r = loadConc(bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.lines->Count(), 2);  // what was read before the fault stays
}

// Russian needs code page 1251, so the loader changes the code page and says so in a notice. The
// English file that follows is the counterpart: it ends with 1252 and no notice.
TEST_F(OldConcordance, TheCodePageIsReconciledWithTheLanguage)
{
    OldConc c = concordance32();
    c.settings.language = Russian;
    const TConcLoadResult r = loadConc(Conc32(c));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.group, Cyrillic);
    EXPECT_EQ(LegacyState().current_code_page, 1251);
    EXPECT_EQ(r.lines->language_group, Cyrillic);
    ASSERT_FALSE(recorder.seen.isEmpty());
    EXPECT_EQ(recorder.seen[0].notice.text, QStringLiteral("Codepage reset to 1251 to suit Russian"));

    // The first load left 1251 in the shared state and a notice in the recorder. Both have to go,
    // or the checks on the English file would see them.
    recorder.seen.clear();
    ResetLegacyState();
    LegacyState().langinfo_places = {scratch.file(QStringLiteral("langinfo.txt"))};
    const TConcLoadResult english = loadConc(Conc32(concordance32()));
    ASSERT_TRUE(english.ok);
    EXPECT_EQ(LegacyState().current_code_page, 1252);
    EXPECT_TRUE(recorder.seen.isEmpty());
}

TEST_F(OldConcordance, CountsBeyondTheFileFailBeforeAnythingIsMade)
{
    // The 32-bit counts sit behind the signature and the settings.
    const OldConc c = concordance32();
    const QByteArray good = Conc32(c);
    // The notes count is the first count behind the settings: 2 bytes of signature length, the
    // signature itself and 296 bytes of settings come before it.
    const int notesAt = 2 + c.signature.size() + 296;
    // Even at two bytes a record the largest count would overflow 32-bit arithmetic, so a careless
    // size check could let it through.
    for (int32_t bad : {int32_t(100000000), std::numeric_limits<int32_t>::max()}) {
        QByteArray bytes = good;
        put32(bytes, notesAt, bad);
        const TConcLoadResult r = loadConc(bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.notes);
    }
}

// LoadOldConcordance() is called directly because loadConc() takes bytes, and this test needs a
// path with no file behind it. The four lists are made all the same, while the notice reports the
// failure.
TEST_F(OldConcordance, AFileThatCannotBeReadFails)
{
    TConcLoadResult r;
    EXPECT_FALSE(LoadOldConcordance(scratch.file(QStringLiteral("absent.cnc")), r.settings, r.group, r.folders,
                                    r.details, r.collocates, r.lines, r.notes));
    EXPECT_TRUE(r.folders && r.details && r.collocates && r.lines);
    ASSERT_FALSE(recorder.seen.isEmpty());
    EXPECT_TRUE(recorder.seen[0].notice.text.startsWith(QStringLiteral("Failed to read\r")));
}

}  // namespace

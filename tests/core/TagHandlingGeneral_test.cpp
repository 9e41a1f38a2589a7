/*
 * Runs the tag handler over short texts to check four jobs: marking tags to keep, blanking
 * stretches to exclude, swapping coded names for characters, and marking sentence ends and text
 * markers. A typical test fills a tag list, calls the matching Prepare method to build the
 * comparison records, picks wide or 8-bit text with fUse_Unicode, then scans a buffer. The scans
 * change two parallel arrays in place, the text and one 16-bit kind per character, so the checks
 * look at the return value, the text and the kinds together. Section starts and marker counts come
 * back through pointers that must be set on the handler before the scan.
 */
#include "core/TagHandlingGeneral.h"

#include "outside/character_kinds.h"
#include "outside/code_pages.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// A UTF-16 buffer with its kinds, two zero kinds after the text.
struct TWideBuffer {
    // The QString copy is implicitly shared, so the string passed in keeps its text when a scan
    // later writes to this buffer: the non-const data() in start() detaches first.
    explicit TWideBuffer(const QString &s) : text(s)
    {
        const QList<uint16_t> k = StringTypesOf(s);
        kinds.assign(k.begin(), k.end());
        // The resize comes after the real kinds are in place, so it appends two zeros and index
        // n() can still be read.
        kinds.resize(kinds.size() + 2, 0);
    }
    void *start() { return text.data(); }
    int32_t n() const { return int32_t(text.size()); }
    QString text;
    std::vector<uint16_t> kinds;
};

// The 8-bit counterpart of the wide buffer, with one kind per byte. The kinds are worked out once,
// at construction, and do not follow later changes to the bytes unless a scan updates them.
struct TAnsiBuffer {
    explicit TAnsiBuffer(const QByteArray &b) : bytes(b)
    {
        // Sizing comes first because the next call writes through a raw pointer. It is given the
        // byte count without the extra two, which stay zero as the end mark.
        kinds.assign(size_t(b.size()) + 2, 0);
        GetStringTypeExNT2000(false, 1033, CT_CTYPE1, b.constData(), int32_t(b.size()), kinds.data());
    }
    QByteArray bytes;
    std::vector<uint16_t> kinds;
};

// The kinds of [from, from + count) all equal to kind.
::testing::AssertionResult KindsAre(const std::vector<uint16_t> &kinds, qsizetype from, qsizetype count, uint16_t kind)
{
    // Stops at the first mismatch and reports it in hex. There is no bounds check, so the range
    // must lie within the vector; a count of zero succeeds.
    for (qsizetype i = from; i < from + count; ++i)
        if (kinds[size_t(i)] != kind)
            return ::testing::AssertionFailure() << "kind at " << i << " is " << std::hex << kinds[size_t(i)];
    return ::testing::AssertionSuccess();
}

// GoogleTest builds a new fixture for each test, so tag lists, flags and pointers set on the
// handler do not carry over. Notices raised during a test are collected in the recorder, where
// they can be counted.
class TagHandlerTest : public ::testing::Test {
protected:
    TTextTagHandler handler{1033, 1252};
    TRecordingNotifier notices;
    TScopedNotifier scope{notices};
};

}  // namespace

TEST_F(TagHandlerTest, ExcludeNoteTagBlanksEachStretchBothEndsIncluded)
{
    handler.FExcludeTagList.AddTagFromText(QStringLiteral("<note>*</note>"));
    handler.PrepareExcludeTags();
    ASSERT_EQ(handler.ArrayOfTagFileExcludeTags.size(), 1u);
    // The star between the two tags splits the entry into an opening and a closing string, with
    // everything between them due for removal.
    EXPECT_TRUE(handler.ArrayOfTagFileExcludeTags[0].delete_all_middle);
    EXPECT_EQ(handler.ArrayOfTagFileExcludeTags[0].compare_stringW, QStringLiteral("<note>"));
    EXPECT_EQ(handler.ArrayOfTagFileExcludeTags[0].compare_string_restW, QStringLiteral("</note>"));

    handler.fUse_Unicode = true;
    const QString first = QStringLiteral("<note>x y</note>");
    const QString second = QStringLiteral("<note>z</note>");
    TWideBuffer b(QStringLiteral("a ") + first + QStringLiteral(" b ") + second + QStringLiteral(" c <note>open"));
    // Exclusion returns the number of characters blanked, not of stretches: 16 for the first note
    // and 14 for the second give 30. Blanking with spaces instead of deleting keeps later
    // positions valid.
    const int32_t blanked =
        handler.CheckBufferForTagFileMarkup(ttho_exclude, false, b.start(), b.kinds.data(), 1000, 0, b.n());
    EXPECT_EQ(blanked, first.size() + second.size());
    EXPECT_EQ(b.text, QStringLiteral("a ") + QString(first.size(), u' ') + QStringLiteral(" b ") +
                          QString(second.size(), u' ') + QStringLiteral(" c <note>open"));
    EXPECT_TRUE(KindsAre(b.kinds, 2, first.size(), KIND_LEAVE_ALONE));
    // The second note starts at 2 + 16 + 3 = 21, past the leading "a ", the first note and " b ".
    EXPECT_TRUE(KindsAre(b.kinds, 2 + first.size() + 3, second.size(), KIND_LEAVE_ALONE));
    // The last ten characters are "<note>open", so n() - 8 falls on the "o" inside the unclosed
    // tag.
    EXPECT_NE(b.kinds[size_t(b.n() - 8)], KIND_LEAVE_ALONE);  // an unclosed note stays
}

TEST_F(TagHandlerTest, KeepTagWithWildcardValueMarksEveryValueWithItsPlace)
{
    handler.AddTagFromText(QStringLiteral("<b>"));
    handler.AddTagFromText(QStringLiteral("<w pos=\"*\">"));
    handler.AddTagFromText(QStringLiteral("<p*>"));
    handler.PrepareKeepTags();
    // Only a star inside a tag needs the wildcard comparison. The star in "<p*>" comes just before
    // the closing bracket, so that entry becomes the plain prefix "<p" and is listed with "<b>".
    ASSERT_EQ(handler.ArrayOfHasWildcards[ttho_keep], std::vector<int32_t>{1});
    ASSERT_EQ(handler.ArrayOfNoWildcards[ttho_keep], (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(handler.ArrayOfTagfileTags[2].compare_stringW, QStringLiteral("<p"));

    handler.fUse_Unicode = true;
    const QString w1 = QStringLiteral("<w pos=\"NN1\">");
    const QString w2 = QStringLiteral("<w pos=\"VVZ\">");
    const QString p = QStringLiteral("<p class=x>");
    TWideBuffer b(w1 + QStringLiteral("cat ") + w2 + QStringLiteral("sits <b>x ") + p + QStringLiteral("<w id=\"1\">"));
    const int32_t marked =
        handler.CheckBufferForTagFileMarkup(ttho_keep, false, b.start(), b.kinds.data(), 1000, 0, b.n());
    EXPECT_EQ(marked, 4);
    // A kept tag's kind is 0x0800 plus its place in the list counted from one, written over the
    // whole tag. The "<w" entry is second, hence 0x0802 whatever value stands in the quotes.
    EXPECT_TRUE(KindsAre(b.kinds, 0, w1.size(), 0x0802));
    EXPECT_TRUE(KindsAre(b.kinds, w1.size() + 4, w2.size(), 0x0802));
    const qsizetype bAt = b.text.indexOf(QStringLiteral("<b>"));
    EXPECT_TRUE(KindsAre(b.kinds, bAt, 3, 0x0801));
    EXPECT_TRUE(KindsAre(b.kinds, b.text.indexOf(p), p.size(), 0x0803));
    EXPECT_EQ(b.kinds[size_t(b.text.indexOf(QStringLiteral("<w id")))] & 0x0800, 0);  // another attribute
    EXPECT_EQ(b.text.left(w1.size()), w1);  // kept tags keep their text
}

TEST_F(TagHandlerTest, EightBitBuffersUseTheCodePageForms)
{
    handler.AddTagFromText(QStringLiteral("<\u00e9>"));
    handler.PrepareKeepTags();
    handler.FExcludeTagList.AddTagFromText(QStringLiteral("<x>*</x>"));
    handler.PrepareExcludeTags();
    // fUse_Unicode is left at its default here, which selects the 8-bit path. The tag entered as
    // Unicode is matched by its single byte in code page 1252.
    TAnsiBuffer b("a <\xe9> b <x>gone</x> c");
    EXPECT_EQ(handler.CheckBufferForTagFileMarkup(ttho_keep, false, b.bytes.data(), b.kinds.data(), 1000, 0,
                                                  int32_t(b.bytes.size())),
              1);
    EXPECT_TRUE(KindsAre(b.kinds, 2, 3, 0x0801));
    // The same buffer is scanned again. The earlier call returned one tag, while this one returns
    // characters: "<x>gone</x>" is 3 + 4 + 4 = 11.
    EXPECT_EQ(handler.CheckBufferForTagFileMarkup(ttho_exclude, false, b.bytes.data(), b.kinds.data(), 1000, 0,
                                                  int32_t(b.bytes.size())),
              11);
    EXPECT_EQ(b.bytes, QByteArray("a <\xe9> b ") + QByteArray(11, ' ') + " c");
}

TEST_F(TagHandlerTest, FoundHandlerCanDropTagsAndLimitBoundsThem)
{
    handler.AddTagFromText(QStringLiteral("<a>"));
    handler.AddTagFromText(QStringLiteral("<long*>"));
    handler.PrepareKeepTags();
    handler.fUse_Unicode = true;
    int calls = 0;
    // The callback's return value decides the tag's fate: zero leaves it unmarked and uncounted,
    // while returning the length accepts it. It tells the two tags apart by position, as "<a>"
    // stands at 0.
    handler.fTagFoundHandler = [&](uint16_t *, const void *, int32_t where, int32_t length, bool wide,
                                   const TextTagRec *tag) {
        ++calls;
        EXPECT_TRUE(wide);
        EXPECT_EQ(tag->copy_of_tag, where == 0 ? QStringLiteral("<a>") : QStringLiteral("<long*>"));
        return where == 0 ? 0 : length;
    };
    TWideBuffer b(QStringLiteral("<a> <long attributes here>"));
    // A limit of 10 characters cannot reach the end of the long tag.
    EXPECT_EQ(handler.CheckBufferForTagFileMarkup(ttho_keep, false, b.start(), b.kinds.data(), 10, 0, b.n()), 0);
    // The one call was for "<a>". The long tag is 22 characters, so with a limit of 10 it never
    // reached the callback.
    EXPECT_EQ(calls, 1);
    // With room for the whole tag, "<a>" is dropped again and the long one is accepted, giving a
    // count of one.
    EXPECT_EQ(handler.CheckBufferForTagFileMarkup(ttho_keep, false, b.start(), b.kinds.data(), 1000, 0, b.n()), 1);
    EXPECT_EQ(b.kinds[0] & 0x0800, 0);
    EXPECT_TRUE(KindsAre(b.kinds, 4, b.n() - 4, 0x0802));
}

TEST_F(TagHandlerTest, SectionAndMediaTagsAreStoredWithBytePositionsInOrder)
{
    handler.AddTagFromText(QStringLiteral("<b>"));
    // The text after the tag sets its role: a "section" description raises HasSectionTags, and
    // "/play media" on the next entry raises HasMediaTags.
    handler.AddTagFromText(QStringLiteral("<div*> /description \"section\""));
    handler.AddTagFromText(QStringLiteral("<audio> /play media"));
    handler.PrepareKeepTags();
    EXPECT_TRUE(handler.HasSectionTags);
    EXPECT_TRUE(handler.HasMediaTags);
    TSectionStartsList starts;
    handler.BufsSectionStarts = &starts;
    // Byte position of the buffer in the file, added to each stored position, so it must be set
    // before the scan.
    handler.FileBytePos = 1000;
    handler.fUse_Unicode = true;
    TWideBuffer b(QStringLiteral("<audio> x <b> <div id=2> y <div id=3>"));
    // The true argument asks for positions to be stored, and the 2 is a character offset added to
    // each index before it is doubled to bytes. The first "<div" is at index 14, so it is stored
    // as 1000 + (14 + 2) * 2 = 1032.
    EXPECT_EQ(handler.CheckBufferForTagFileMarkup(ttho_keep, true, b.start(), b.kinds.data(), 1000, 2, b.n()), 3);
    ASSERT_EQ(starts.Count(), 3);
    // Starts come in text order, not list order: "<audio>" was added last but stands first in the
    // text. The stored tag is the text as found, attributes included.
    EXPECT_EQ(starts.Items(0).tag, QStringLiteral("<audio>"));
    EXPECT_EQ(starts.Items(0).byte_position, 1000 + 2 * 2);
    EXPECT_EQ(starts.Items(1).tag, QStringLiteral("<div id=2>"));
    EXPECT_EQ(starts.Items(1).byte_position, 1000 + (14 + 2) * 2);
    EXPECT_EQ(starts.Items(2).tag, QStringLiteral("<div id=3>"));
    // Storing positions handles only media and section tags.
    EXPECT_EQ(b.kinds[size_t(b.text.indexOf(QStringLiteral("<b>")))] & 0x0800, 0);
}

TEST_F(TagHandlerTest, TooManyKeepTagsAreRefusedBeyondTheKindRange)
{
    // Three tags over the limit still raise a single notice, checked below.
    for (int i = 0; i < TTextTagHandler::MaxKeepTags + 3; ++i)
        handler.AddTagFromText(QStringLiteral("<t%1>").arg(i));
    handler.PrepareKeepTags();
    EXPECT_EQ(int(handler.ArrayOfTagfileTags.size()), TTextTagHandler::MaxKeepTags);
    ASSERT_EQ(notices.notices.size(), 1);
    handler.fUse_Unicode = true;
    TWideBuffer b(QStringLiteral("<t2046> <t2047>"));
    handler.CheckBufferForTagFileMarkup(ttho_keep, false, b.start(), b.kinds.data(), 1000, 0, b.n());
    // Tag "<t2046>" has index 2046, so its number is 2047 or 0x07FF, which fills the low eleven
    // bits beside 0x0800. One more would carry out of that range, so "<t2047>", at index 8, stays
    // unmarked.
    EXPECT_EQ(b.kinds[0], 0x0FFF);
    EXPECT_EQ(b.kinds[8] & 0x0800, 0);
}

TEST_F(TagHandlerTest, TranslationKeepsTheLengthWithSpaces)
{
    TTagsToTranslateList list(1033, 1252);
    list.AddTagFromText(QStringLiteral("&eta; #951"));
    list.AddTagFromText(QStringLiteral("&eacute; #233"));
    handler.PrepareTranslationTags(list);
    handler.fUse_Unicode = true;
    TWideBuffer b(QStringLiteral("&eta;x&eta; &eacute;"));
    EXPECT_EQ(handler.CheckBufferForTranslationTags(b.start(), b.kinds.data(), b.n()), 3);
    // The character takes the first place of its code and spaces fill the rest: "&eta;" becomes
    // one letter and four spaces, "&eacute;" one letter and seven. Length and later indexes stay
    // the same.
    EXPECT_EQ(b.text, QStringLiteral("\u03b7    x\u03b7     \u00e9       "));
    // The new character gets its own kind from the list entry, while the filler spaces are marked
    // to be left alone.
    EXPECT_EQ(b.kinds[0], list.Items(0).data.short_C1);
    EXPECT_TRUE(KindsAre(b.kinds, 1, 4, KIND_LEAVE_ALONE));

    // 8-bit: the character must exist in the code page; eta does not.
    handler.fUse_Unicode = false;
    TAnsiBuffer a("&eta; &eacute;");
    // Only "&eacute;" is replaced. A code whose character is missing from the page keeps its text
    // and is not counted.
    EXPECT_EQ(handler.CheckBufferForTranslationTags(a.bytes.data(), a.kinds.data(), int32_t(a.bytes.size())), 1);
    EXPECT_EQ(a.bytes, QByteArray("&eta; \xe9       "));
}

// Short forms of one to three UTF-8 bytes in the place of ASCII long forms,
// around a pair: the places noted give, added to the bytes of the units now
// there, the bytes of the text as it was before every place.
TEST_F(TagHandlerTest, TranslationNotesThePlacesWhoseBytesChange)
{
    TTagsToTranslateList list(1033, 1252);
    list.AddTagFromText(QStringLiteral("&eta; #951"));
    list.AddTagFromText(QStringLiteral("&euro; #8364"));
    list.AddTagFromText(QStringLiteral("&amp; #38"));
    handler.PrepareTranslationTags(list);
    handler.fUse_Unicode = true;
    const QString original = QStringLiteral("&euro;\U0001F600&eta; x&amp;&eta;\u00e9&euro; &eta;");
    TWideBuffer b(original);
    std::vector<TUtf8Rewrite> rewrites;
    // Six places are replaced, but their byte sizes change differently. "&euro;" goes from 6 bytes
    // to 3 + 5 spaces = 8, an extra of -2; "&eta;" goes from 5 to 2 + 4 = 6, an extra of -1;
    // "&amp;" stays at 5.
    EXPECT_EQ(handler.CheckBufferForTranslationTags(b.start(), b.kinds.data(), b.n(), &rewrites), 6);
    ASSERT_FALSE(rewrites.empty());
    for (size_t k = 1; k < rewrites.size(); ++k)
        EXPECT_LT(rewrites[k - 1].index, rewrites[k].index) << k;
    for (int32_t i = 0; i <= b.n(); ++i) {
        // A cut here would split the surrogate pair, and half a pair has no UTF-8 form of its own.
        // The bounds test comes first because i also takes the value n().
        if (i < b.n() && original[i].isLowSurrogate())
            continue;
        int64_t extra = 0;
        // A rewrite counts once the prefix includes its first unit, hence the strict comparison.
        // At i = 1 the prefix is the euro sign, 3 bytes, and 3 - 2 = 1 matches the original "&".
        for (const TUtf8Rewrite &r : rewrites)
            extra += r.index < i ? r.extraBytes : 0;
        EXPECT_EQ(b.text.left(i).toUtf8().size() + extra, original.left(i).toUtf8().size()) << i;
    }
}

TEST_F(TagHandlerTest, AutomaticSentenceEnds)
{
    const struct {
        const char16_t *text;
        int ends;
        int at;  // the first end's place, -1 for none
    } cases[] = {
        {u"3.5 percent.", 1, 11},
        {u"e.g. the cat", 0, -1},
        {u"<a href=x?y> Go", 0, -1},
        {u"Really?! Yes", 1, 6},
        {u"One. Two. three", 1, 3},
        {u"End\u3002<p>Next", 1, 3},
        {u"Why? <b>Because", 1, 3},
    };
    TTagsFoundArray counts{};
    handler.ArrayOfTextMarkersFoundP = &counts;
    // The marker arrays are indexed by segment code minus 14, and the counts use the same index.
    handler.ArrayOfTextMarkers[SEGMENT_SENTENCE_END - 14].auto_process = true;
    handler.ArrayOfTextMarkers[SEGMENT_PARAGRAPH_END - 14].auto_process = true;  // marks nothing
    handler.fUse_Unicode = true;
    for (const auto &c : cases) {
        TWideBuffer b(QString::fromUtf16(c.text));
        handler.CheckBufferForTextMarkerTags(b.start(), b.kinds.data(), b.n());
        // The counts are not cleared between cases, so this also relies on each scan starting its
        // counts afresh.
        EXPECT_EQ(counts[1], c.ends) << b.text.toStdString();
        EXPECT_EQ(counts[3], 0);
        // Cases without an end hold -1, which must not be used as an index.
        if (c.at >= 0)
            EXPECT_EQ(b.kinds[size_t(c.at)], KIND_AUTO_SENTENCE_END) << b.text.toStdString();
        EXPECT_EQ(std::count(b.kinds.begin(), b.kinds.end(), KIND_AUTO_SENTENCE_END), c.ends);
    }
}

TEST_F(TagHandlerTest, MarkersFromTheTextSettingsWithAndWithoutWildcards)
{
    textsett_rec32 settings;
    GetTextSettings(settings);
    SetWideText(settings.section_markers[0].marker, QStringLiteral("<s>"));
    SetWideText(settings.section_markers[2].marker, QStringLiteral("<p n=#>"));
    SetWideText(settings.section_markers[1].marker, QStringLiteral("auto"));
    // The markers reach the handler through the store, so the settings have to be written there
    // before LoadCurrentTextMarkers runs.
    SetTokvaultValue(-1, QStringLiteral("TextSettings"), settings.ToBytes());
    handler.LoadCurrentTextMarkers();
    const TextMarkerTagrec &p = handler.ArrayOfTextMarkers[2];
    // The wildcard position counts from one: "#" is the sixth character of "<p n=#>". The five
    // characters before it are compared literally, and ">" must follow the number.
    EXPECT_EQ(p.tag_wildcard_pos, 6);
    EXPECT_EQ(p.tag_comparison_length, 5);
    EXPECT_EQ(p.tag_wildcards, QStringLiteral("<p n="));
    EXPECT_EQ(p.tag_end, QStringLiteral(">"));
    // The word "auto" is not searched for as text; it turns on automatic sentence ends for that
    // marker.
    EXPECT_TRUE(handler.ArrayOfTextMarkers[1].auto_process);

    TTagsFoundArray counts{};
    handler.ArrayOfTextMarkersFoundP = &counts;
    handler.fUse_Unicode = true;
    TWideBuffer b(QStringLiteral("<p n=12><s>Hi. <s>Yo<p n=x>"));
    handler.CheckBufferForTextMarkerTags(b.start(), b.kinds.data(), b.n());
    EXPECT_EQ(counts[0], 2);
    // The dot after "Hi" counts as an end because the "<s>" between it and "Yo" is skipped.
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 1);
    // The first character of a marker carries its segment code, 14 plus the index, and the rest
    // carry the bare KIND_MARKER. "<p n=12>" therefore has 16 at its start and seven plain kinds
    // after it.
    EXPECT_EQ(b.kinds[0], KIND_MARKER + 16);
    EXPECT_TRUE(KindsAre(b.kinds, 1, 7, KIND_MARKER));
    EXPECT_EQ(b.kinds[8], KIND_MARKER + 14);
    // "<p n=x>" is not a marker, as "#" does not accept a letter.
    EXPECT_NE(b.kinds[size_t(b.text.lastIndexOf(QStringLiteral("<p")))], KIND_MARKER + 16);

    handler.ClearArrayOfTagsPresent();
    EXPECT_EQ(counts, TTagsFoundArray{});
}

TEST_F(TagHandlerTest, ConcordanceHandlerMatchesCodedBrackets)
{
    TConcordTextTagHandler concord(1033, 1252);
    concord.AddTagFromText(QStringLiteral("<b>"));
    concord.AddTagFromText(QStringLiteral("<w pos=\"*\">"));
    concord.PrepareKeepTags();
    // Rewrites the prepared records, so it has to follow PrepareKeepTags. The brackets become
    // control characters, 25 for the opening one and 24 for the closing one.
    concord.ConvertToTag_on_in_sw_symbols();
    EXPECT_EQ(concord.ftag_starter_chars[ttho_keep], QString(QChar(25)));
    EXPECT_EQ(concord.ftag_ender_chars[ttho_keep], QString(QChar(24)));
    // The literal is split after \x19 because "b" is a hex digit and would otherwise be read as
    // part of the escape.
    EXPECT_EQ(concord.ArrayOfTagfileTags[0].compare_stringW, QStringLiteral("\x19" "b\x18"));
    EXPECT_EQ(concord.ArrayOfTagfileTags[0].switch_off_wchar, 24);
    concord.fUse_Unicode = true;
    TWideBuffer b(QStringLiteral("\x19" "b\x18 x \x19w pos=\"NN\"\x18"));
    EXPECT_EQ(concord.CheckBufferForTagFileMarkup(ttho_keep, false, b.start(), b.kinds.data(), 1000, 0, b.n()), 2);
    EXPECT_TRUE(KindsAre(b.kinds, 0, 3, 0x0801));
    EXPECT_TRUE(KindsAre(b.kinds, 6, b.n() - 6, 0x0802));
    EXPECT_EQ(concord.Above32PointerToWide(b.start(), b.n()), b.text);
    const QString withControls = QStringLiteral("\x01<a\tb>\x19");
    // Control characters are dropped, here \x01 and the tab, but the coded brackets survive
    // although they are also below 32.
    EXPECT_EQ(concord.Above32PointerToWide(withControls.utf16(), int32_t(withControls.size())),
              QStringLiteral("<ab>\x19"));
}

TEST_F(TagHandlerTest, ReloadTakesTheListsTheStoreMarksModified)
{
    {
        // The lists are saved and destroyed within this block, so the reload below can take their
        // entries only from what was saved.
        TTagsToKeepList keep(1033, 1252);
        keep.AddTagFromText(QStringLiteral("<k>"));
        ASSERT_TRUE(keep.SavedToTempfile());
        TTagsToDeleteList exclude(1033, 1252);
        exclude.AddTagFromText(QStringLiteral("<x>*</x>"));
        ASSERT_TRUE(exclude.SavedToTempfile());
        TTagsToTranslateList translate(1033, 1252);
        translate.AddTagFromText(QStringLiteral("&a; a"));
        ASSERT_TRUE(translate.SavedToTempfile());
    }
    for (const char *key : {"TagModified", "TagsWanted", "TagsExcludeModified", "TagsExcludeWanted",
                            "TagTranslateModified", "TagsTranslateWanted"})
        SetTokvaultValue(-1, QString::fromLatin1(key), true);
    TTagsToTranslateList translate(1033, 1252);
    handler.ReloadModifiedTagLists(translate);
    EXPECT_EQ(handler.Count(), 1);
    EXPECT_EQ(handler.ArrayOfTagfileTags.size(), 1u);
    EXPECT_EQ(handler.ArrayOfTagFileExcludeTags.size(), 1u);
    EXPECT_EQ(handler.ArrayOfTranslationTagfileTags.size(), 1u);
    EXPECT_EQ(translate.Count(), 1);

    // The modified marks are not set again. Switching off the wanted flag is enough for the next
    // reload to empty the keep and translation records, while the exclude list, still wanted,
    // keeps its entry.
    SetTokvaultValue(-1, QStringLiteral("TagsWanted"), false);
    SetTokvaultValue(-1, QStringLiteral("TagsTranslateWanted"), false);
    handler.ReloadModifiedTagLists(translate);
    EXPECT_EQ(handler.Count(), 0);
    EXPECT_TRUE(handler.ArrayOfTagfileTags.empty());
    EXPECT_TRUE(handler.ArrayOfTranslationTagfileTags.empty());
    EXPECT_EQ(handler.ArrayOfTagFileExcludeTags.size(), 1u);
}

TEST_F(TagHandlerTest, EightBitSentenceEndsAndTagText)
{
    TTagsFoundArray counts{};
    handler.ArrayOfTextMarkersFoundP = &counts;
    handler.ArrayOfTextMarkers[SEGMENT_SENTENCE_END - 14].auto_process = true;
    // Byte 0xC9 has to be recognised as a capital through the code page for the first dot, at
    // index 4, to count.
    TAnsiBuffer b("Caf\xe9. \xc9t\xe9 ici? oui. Fin");
    handler.CheckBufferForTextMarkerTags(b.bytes.data(), b.kinds.data(), int32_t(b.bytes.size()));
    EXPECT_EQ(counts[1], 2);  // before É and before "Fin"; not before "oui"
    EXPECT_EQ(b.kinds[4], KIND_AUTO_SENTENCE_END);
    EXPECT_NE(b.kinds[size_t(b.bytes.indexOf('?'))], KIND_AUTO_SENTENCE_END);

    // With 8-bit text the bytes are decoded through the code page, and the control byte is dropped
    // as in wide text.
    const QByteArray tag("<\xe9\x01>");
    EXPECT_EQ(handler.Above32PointerToWide(tag.constData(), int32_t(tag.size())), QStringLiteral("<\u00e9>"));
}

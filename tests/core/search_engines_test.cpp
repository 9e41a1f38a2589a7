// Search words: parsing, the word sets and their file and stream forms.

#include "core/search_engines.h"
#include "outside/code_pages.h"
#include "outside/user_input_wildcard_parsing.h"
#include "address_space.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

namespace {

// Builds expected texts that hold control codes such as 28 or 25, which a readable literal cannot
// show. Each value is one UTF-16 code unit, so a character beyond the BMP would need both its
// surrogates.
QString codes(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

// Fills slot 0 only. An opening and a closing bracket belong together by having the same index in
// the two arrays.
ignore_tag_type angleBrackets()
{
    ignore_tag_type tags;
    tags.opening[0] = u'<';
    tags.closing[0] = u'>';
    return tags;
}

// With the default argument no tag brackets are set, so "<" and ">" go through as plain
// characters; the bracket tests pass their own set.
new_search_word_format_rec parsed(const QString &typed, const ignore_tag_type &tags = ignore_tag_type())
{
    new_search_word_format_rec rec;
    ParseSearchWordFully(tags, typed, rec);
    return rec;
}

// Reads the text as typed, not the search text, so markers such as the "==" of "==C" show up in
// the comparisons.
QStringList typedWords(const TBaseSearchItems &items)
{
    QStringList words;
    for (int i = 0; i < items.Count(); ++i)
        words.append(items.GetSearchWordRec(i).typed_in_widestr);
    return words;
}

// Writes the low byte first by shifting, so the result does not depend on the machine's own byte
// order: "C" (0x43) gives 43 00.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

}  // namespace

TEST(SearchWordParsing, TypedWordsGiveTheirFlagsAndWorkingForms)
{
    // A star at one end replaces the whole-word flag by a single anchor, and stars at both ends
    // leave no flag at all. A star inside the word is a wildcard instead: "c*t" keeps
    // SW_WHOLE_WORD and holds code 29 in its middle.
    struct Case {
        QString typed;
        uint8_t flags;
        QString search;
        bool ambiguous;
    } cases[] = {
        {QStringLiteral("==Cat"), SW_WHOLE_WORD | SW_EXACT_CASE, QStringLiteral("Cat"), true},
        {QStringLiteral("Cat=="), SW_WHOLE_WORD | SW_EXACT_CASE, QStringLiteral("Cat"), true},
        {QStringLiteral("cat*"), SW_AT_WORD_START, QStringLiteral("cat"), true},
        {QStringLiteral("*at"), SW_AT_WORD_END, QStringLiteral("at"), true},
        {QStringLiteral("*at*"), 0, QStringLiteral("at"), true},
        {QStringLiteral("cat"), SW_WHOLE_WORD, QStringLiteral("cat"), false},
        {QStringLiteral("c?t"), SW_WHOLE_WORD, codes({u'c', 28, u't'}), true},
        {QStringLiteral("c*t"), SW_WHOLE_WORD, codes({u'c', 29, u't'}), true},
        {QStringLiteral("#th"), SW_WHOLE_WORD, codes({27, u't', u'h'}), true},
        {QStringLiteral("^at"), SW_WHOLE_WORD, codes({30, u'a', u't'}), true},
        {QStringLiteral("a~b"), SW_WHOLE_WORD, codes({u'a', 21, u'b'}), true},
        {QStringLiteral("the @ sat"), SW_WHOLE_WORD, codes({u't', u'h', u'e', u' ', 26, u' ', u's', u'a', u't'}), true},
        {QStringLiteral("c\\*t"), SW_WHOLE_WORD, QStringLiteral("c*t"), true},  // an escaped wildcard stays plain
        {QStringLiteral("  new york "), SW_WHOLE_WORD, QStringLiteral("new york"), true},
        {QStringLiteral("tab<Tab>here"), SW_WHOLE_WORD, QStringLiteral("tab\there"), true},
    };
    for (const Case &c : cases) {
        const new_search_word_format_rec rec = parsed(c.typed);
        EXPECT_EQ(rec.flags, c.flags) << c.typed.toStdString();
        EXPECT_EQ(rec.search_text, c.search) << c.typed.toStdString();
        EXPECT_EQ(rec.ambiguous, c.ambiguous) << c.typed.toStdString();
        // The typed text must survive untouched, outer blanks and markers included: "  new york "
        // is searched as "new york" but kept with its blanks, because it is what gets shown and
        // saved.
        EXPECT_EQ(rec.typed_in_widestr, c.typed);
    }
}

TEST(SearchWordParsing, AnchorsOnlyWhereTheTextHasAWordEnd)
{
    // An anchor is kept only if the text has a word character at that edge. "colour, " ends in a
    // blank, so it loses SW_AT_WORD_END and keeps the start; "\tb" is the mirror case. Other
    // flags, here SW_EXACT_CASE, pass through.
    const uint8_t both = SW_AT_WORD_START | SW_AT_WORD_END;
    const struct {
        // QStringView measures this pointer up to the first zero unit, so a row cannot contain
        // U+0000.
        const char16_t *text;
        uint8_t flags;
        uint8_t kept;
    } cases[] = {
        {u"colour", both | SW_EXACT_CASE, both | SW_EXACT_CASE},
        {u"\t", both, 0},
        {u"\r\n", both, 0},
        {u"a\tb", both, both},
        {u"\tb", both, SW_AT_WORD_END},
        {u"colour, ", both, SW_AT_WORD_START},
        {u"'s", SW_AT_WORD_START, 0},
        {u"\u00e9t\u00e9", both, both},
        {u"\U0001D400x", both, both},             // a letter outside the first plane
        {u"\x1b", both, both},                   // the number wildcard
        {u"\x1cx\x1c", both, both},             // one character, whatever it is
        {u"", both, both},
    };
    // The failure message prints the text as hex, since several rows are control characters that
    // would be invisible in the log.
    for (const auto &c : cases)
        EXPECT_EQ(AnchorsTheTextCanMeet(c.flags, QStringView(c.text)), c.kept)
            << QString::fromUtf16(c.text).toUtf8().toHex().toStdString();
}

TEST(SearchWordParsing, ContextWordsAndTagBrackets)
{
    // " context:=" divides the typed text: what stands before it is searched, and what follows
    // becomes the context word.
    const new_search_word_format_rec house = parsed(QStringLiteral("house context:=big"));
    EXPECT_EQ(house.search_text, QStringLiteral("house"));
    EXPECT_TRUE(house.has_context_word);
    EXPECT_EQ(house.sw_context_needed, QStringLiteral("big"));
    // An empty context part asks for no context word.
    for (const QString &typed : {QStringLiteral("house context:="), QStringLiteral("house context:=   ")}) {
        // A context part of blanks counts as empty too, and the marker itself must still be gone
        // from the search text.
        const new_search_word_format_rec rec = parsed(typed);
        EXPECT_EQ(rec.search_text, QStringLiteral("house"));
        EXPECT_FALSE(rec.has_context_word) << typed.toStdString();
    }
    EXPECT_FALSE(parsed(QStringLiteral("housecontext:=big")).has_context_word);  // needs the space

    // The brackets become codes 25 and 24, so a search can tell a tag's bracket from an ordinary
    // "<" or ">" in the text.
    const new_search_word_format_rec tag = parsed(QStringLiteral("<p>"), angleBrackets());
    EXPECT_EQ(tag.search_text, codes({25, u'p', 24}));
    EXPECT_TRUE(tag.contains_a_tag);
    // An opening bracket is translated even without its partner, but contains_a_tag needs the
    // complete pair.
    const new_search_word_format_rec open = parsed(QStringLiteral("<cat"), angleBrackets());
    EXPECT_EQ(open.search_text, codes({25, u'c', u'a', u't'}));
    EXPECT_FALSE(open.contains_a_tag);
    const new_search_word_format_rec close = parsed(QStringLiteral("cat>"), angleBrackets());
    EXPECT_EQ(close.search_text, QStringLiteral("cat>"));  // no opening bracket: the closing one stays
    EXPECT_FALSE(close.contains_a_tag);
    EXPECT_FALSE(parsed(QStringLiteral("<p>")).contains_a_tag);  // no brackets set
}

TEST(SearchWordParsing, CopiesAreMappedCharacterByCharacter)
{
    // Upper-casing must not change the length. The usual full mapping would turn "ß" into "SS", so
    // a one-to-one mapping has to leave it as it is.
    const new_search_word_format_rec rec = parsed(QStringLiteral("straße istanbul"));
    EXPECT_EQ(rec.copies[unchanged_copy], QStringLiteral("straße istanbul"));
    EXPECT_EQ(rec.copies[upper_copy], QStringLiteral("STRAßE ISTANBUL"));
    EXPECT_EQ(rec.copies[lower_copy], QStringLiteral("straße istanbul"));
    // Only the first character of the whole text is raised, not the first of each word: "istanbul"
    // keeps its small "i".
    EXPECT_EQ(rec.copies[title_copy], QStringLiteral("Straße istanbul"));
    // The copies are made from the parsed search text, not the typed one, so the "?" is already
    // code 28 and case mapping leaves it alone.
    const new_search_word_format_rec wild = parsed(QStringLiteral("C?T"));
    EXPECT_EQ(wild.copies[lower_copy], codes({u'c', 28, u't'}));
    // A first character beyond the BMP is kept whole in the title copy.
    const QString deseret = QString::fromUcs4(U"\U00010428\U00010429");
    const new_search_word_format_rec d = parsed(deseret);
    // U+10428 takes two code units. Raising the first unit alone would change nothing, so the pair
    // must be mapped together to U+10400; the second letter stays small.
    EXPECT_EQ(d.copies[title_copy], QString::fromUcs4(U"\U00010400\U00010429"));
    // An empty word has no first character to raise, and the title copy must cope with that.
    EXPECT_TRUE(parsed(QString()).copies[title_copy].isEmpty());
}

TEST(SearchWordParsing, PreCheckedWordsOnlyLoseTheirEndMarkers)
{
    // One record serves both calls, so the second also proves that flags and the ambiguous mark
    // left by the first are replaced.
    new_search_word_format_rec rec;
    ParseSearchWordPreChecked(QStringLiteral("==c?t*"), rec);
    // "==" gives SW_EXACT_CASE and the final star gives SW_AT_WORD_START in place of the
    // whole-word flag. The inner "?" is not turned into code 28, as full parsing would do.
    EXPECT_EQ(rec.flags, SW_AT_WORD_START | SW_EXACT_CASE);
    EXPECT_EQ(rec.search_text, QStringLiteral("c?t"));
    EXPECT_TRUE(rec.ambiguous);
    ParseSearchWordPreChecked(QStringLiteral("plain"), rec);
    EXPECT_EQ(rec.flags, SW_WHOLE_WORD);
    EXPECT_FALSE(rec.ambiguous);
}

TEST(SearchWordParsing, SplittingAtSlashes)
{
    // A slash divides only when there is text on both sides and no double quote next to it. In
    // "a//b" the first slash divides; the second then stands at the start of its part and stays,
    // as in "/cat". An empty text gives an empty list, not one empty part.
    struct Case {
        QString text;
        bool split;
        QStringList parts;
    } cases[] = {
        {QStringLiteral("cat/dog/mouse"), true, {QStringLiteral("cat"), QStringLiteral("dog"), QStringLiteral("mouse")}},
        {QStringLiteral("cat/dog/mouse"), false, {QStringLiteral("cat/dog/mouse")}},
        {QStringLiteral("cat/"), true, {QStringLiteral("cat/")}},
        {QStringLiteral("/cat"), true, {QStringLiteral("/cat")}},
        {QStringLiteral("a\"/b"), true, {QStringLiteral("a\"/b")}},
        {QStringLiteral("a/\"b"), true, {QStringLiteral("a/\"b")}},
        {QStringLiteral("a//b"), true, {QStringLiteral("a"), QStringLiteral("/b")}},
        {QString(), true, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitSearchWordsAtSlashes(c.text, c.split), c.parts) << c.text.toStdString();
}

TEST(SearchWordParsing, TagBracketsMarkedForSearchingAndReadableExcerpts)
{
    // An opening bracket is marked only if a closing one comes later. Both "<" in "<a<b>" are
    // followed by ">", so both become 25, while the last "<" of "x<p>y<q" stays plain.
    EXPECT_EQ(MarkTagBracketsInSearchWord(QStringLiteral("<a<b>")), codes({25, u'a', 25, u'b', 24}));
    EXPECT_EQ(MarkTagBracketsInSearchWord(QStringLiteral("x<p>y<q")), codes({u'x', 25, u'p', 24, u'y', u'<', u'q'}));
    EXPECT_EQ(MarkTagBracketsInSearchWord(QStringLiteral("a>b<")), QStringLiteral("a>b<"));
    // The two spaces have different sources: one replaces the tab (9), the other the wildcard code
    // 29.
    EXPECT_EQ(ReadableHitExcerpt(codes({25, u'p', 24, 9, 29, u'x'})), QStringLiteral("<p>  x"));
}

TEST(SearchWordParsing, TagBracketTranslationNeedsItsOpeningBracket)
{
    // Two bracket pairs are set, matched by index; the zeros are slots without a bracket.
    ignore_tag_type tags;
    tags.opening = {u'<', u'[', 0, 0, 0, 0};
    tags.closing = {u'>', u']', 0, 0, 0, 0};
    struct Case {
        QString word;
        // The result does not say whether the word was changed: "<b>" is translated and still
        // gives false. That is why result and text are checked separately.
        bool result;
        QString translated;
    } cases[] = {
        {QStringLiteral("<b>"), false, codes({25, u'b', 24})},  // "]" was sought and not found
        {QStringLiteral("<b>[i]"), true, codes({25, u'b', 24, 25, u'i', 24})},
        {QStringLiteral("[i]"), true, codes({25, u'i', 24})},
        {QStringLiteral("b>"), false, QStringLiteral("b>")},
    };
    for (const Case &c : cases) {
        // The translation works in place, so it gets a copy and the original word stays available
        // for the messages.
        QString w = c.word;
        EXPECT_EQ(TranslateTagBracketChars(tags, w), c.result) << c.word.toStdString();
        EXPECT_EQ(w, c.translated) << c.word.toStdString();
    }
}

TEST(SearchWordSets, WordsAreAddedInTypedOrder)
{
    // 1033 is the locale id, and the final true turns on splitting at slashes, so one call can add
    // several words.
    TBaseSearchItems items(ignore_tag_type(), 1033, true);
    EXPECT_TRUE(items.AddASearchWord(QStringLiteral("cat/dog/mouse")));
    EXPECT_EQ(typedWords(items), (QStringList{QStringLiteral("cat"), QStringLiteral("dog"), QStringLiteral("mouse")}));
    EXPECT_TRUE(items.AddASearchWord(QStringLiteral("new  york")));
    // The doubled space is reduced to one before the word is stored, hence a count of 1. Index 3
    // follows the three words added above.
    EXPECT_EQ(items.SpacesInSearchWord(3), 1);
    EXPECT_EQ(items.GetSearchWordRec(3).typed_in_widestr, QStringLiteral("new york"));
    // The parts must keep their typed order at the top. Inserting each at index 0 in turn would
    // give "second" before "first".
    EXPECT_TRUE(items.InsertASearchWordAtTop(QStringLiteral("first/second"), true));
    EXPECT_EQ(typedWords(items).mid(0, 3), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("cat")}));
    // Empty texts and texts that parse to nothing add nothing and still say true.
    const int before = items.Count();
    // "* *" checks that the blank left between two removed stars is not stored as a word of its
    // own.
    for (const QString &nothing : {QString(), QStringLiteral("*"), QStringLiteral("**"), QStringLiteral("=="),
                                   QStringLiteral("===="), QStringLiteral("   "), QStringLiteral("* *")})
        EXPECT_TRUE(items.AddASearchWord(nothing)) << nothing.toStdString();
    // The return value is true whether or not something was added, so only the count can reveal an
    // empty record that slipped in.
    EXPECT_EQ(items.Count(), before);
}

TEST(SearchWordSets, TheSearchWordSetRefusesWhatItHolds)
{
    // Unlike TBaseSearchItems, this set compares a new word with those it holds, and false means
    // that nothing new was added.
    TSearchWordItems items(ignore_tag_type(), 1033, true);
    EXPECT_TRUE(items.AddASearchWord(QStringLiteral("cat")));
    EXPECT_FALSE(items.AddASearchWord(QStringLiteral("cat")));
    EXPECT_EQ(items.Count(), 1);
    // Parts already held, or repeated, are not added a second time.
    EXPECT_TRUE(items.AddASearchWord(QStringLiteral("cat/dog/dog")));
    // One new part is enough for true: "cat" is held already, the first "dog" is added and the
    // second is a repeat.
    EXPECT_EQ(typedWords(items), (QStringList{QStringLiteral("cat"), QStringLiteral("dog")}));
    // Both parts are held, in whatever order they are typed, so the whole call is refused.
    EXPECT_FALSE(items.AddASearchWord(QStringLiteral("dog/cat")));
    // Typed otherwise, searched the same.
    EXPECT_FALSE(items.AddASearchWord(QStringLiteral("dog  ")));
    EXPECT_FALSE(items.AddASearchWord(QStringLiteral(" cat")));
    EXPECT_TRUE(items.AddASearchWord(QStringLiteral("==cat")));  // exact case is another search
    EXPECT_TRUE(items.AddASearchWord(QStringLiteral("*")));     // parses to nothing: nothing refused
    EXPECT_EQ(items.Count(), 3);
    // The lookup compares case, so "Dog" does not find "dog" and gives -1, even though neither
    // word asks for an exact-case search.
    EXPECT_EQ(items.TypeInIndexOf(QStringLiteral("dog")), 1);
    EXPECT_EQ(items.TypeInIndexOf(QStringLiteral("Dog")), -1);
}

TEST(SearchWordSets, AContextWordOnAnyAddedWordBringsTheContextEngine)
{
    TSearchWordItems items(angleBrackets(), 1033, true);
    items.AddASearchWord(QStringLiteral("cat"));
    EXPECT_FALSE(items.HasAnyContextWords());
    // The engine for context words is made only on demand, so callers must expect a null pointer
    // until a word needs it.
    EXPECT_EQ(items.TempEngine(), nullptr);
    items.AddASearchWord(QStringLiteral("dog context:=bone"));
    EXPECT_TRUE(items.HasAnyContextWords());
    // These two are ASSERTs because the lines below dereference the pointers.
    ASSERT_NE(items.TempEngine(), nullptr);
    ASSERT_NE(items.TempCWItems(), nullptr);
    EXPECT_FALSE(items.TempEngine()->BufferInUnicode());
    // Locale, slash splitting and tag brackets must come from the owning set, or context words
    // would be parsed by other rules than the words they belong to.
    EXPECT_EQ(items.TempEngine()->TheLCID(), 1033u);
    EXPECT_TRUE(items.TempCWItems()->SplittingAtSlashes());
    EXPECT_EQ(items.TempCWItems()->ignore_tags.opening[0], u'<');
    // Also when the word with the context word is one part of several.
    TSearchWordItems parts(ignore_tag_type(), 1033, true);
    parts.AddASearchWord(QStringLiteral("cat/dog context:=bone"));
    EXPECT_NE(parts.TempEngine(), nullptr);
    // Clearing must also drop the knowledge of context words, not just the records.
    items.Clear();
    EXPECT_FALSE(items.HasAnyContextWords());
}

TEST(SearchWordSets, LimitsLemmaMarksAndRecordAccess)
{
    TBaseSearchItems items(ignore_tag_type(), 1033, true);
    // The type of the second argument decides its meaning: an int32_t is a limit on hits, a bool
    // is the lemma mark.
    items.AddASearchWord(QStringLiteral("cat"), int32_t(5));
    items.AddASearchWord(QStringLiteral("dog/fox"), int32_t(7));  // two added: no limit set
    // Here every part gets the mark, unlike the limit above. The list is now cat 0, dog 1, fox 2,
    // run 3, ran 4.
    items.AddASearchWord(QStringLiteral("run/ran"), true);
    EXPECT_EQ(items.GetSearchWordRec(0).n_to_find, 5);
    EXPECT_EQ(items.GetSearchWordRec(1).n_to_find, 0);
    EXPECT_EQ(items.GetSearchWordRec(2).n_to_find, 0);
    EXPECT_FALSE(items.GetSearchWordRec(1).auto_lemma_added);
    EXPECT_TRUE(items.GetSearchWordRec(3).auto_lemma_added);
    EXPECT_TRUE(items.GetSearchWordRec(4).auto_lemma_added);

    // Fewer values than words: those without a value read as 0.
    items.SetHits({3, 4});
    EXPECT_EQ(items.HitsFound(0), 3);
    EXPECT_EQ(items.HitsFound(1), 4);
    EXPECT_EQ(items.HitsFound(2), 0);
    // Eight values for five words: the surplus must be ignored and not create or overrun records.
    items.SetHits({1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(items.HitsFound(4), 1);
    items.ClearHits();
    EXPECT_EQ(items.HitsFound(0), 0);

    // Count() is the first index past the end, the likeliest slip. Reading at a bad index gives
    // empty values or null, and writing does nothing.
    for (int bad : {-1, items.Count(), 1000}) {
        EXPECT_TRUE(items.GetSearchWordRec(bad).typed_in_widestr.isEmpty());
        EXPECT_EQ(items.GetSearchWordRec(bad).flags, 0);
        EXPECT_EQ(items.SearchWordRecPtr(bad), nullptr);
        EXPECT_EQ(items.HitsFound(bad), 0);
        EXPECT_EQ(items.SpacesInSearchWord(bad), 0);
        // Starts at 0xFF so that the 0 expected below can only come from the call.
        uint8_t flags = 0xFF;
        EXPECT_TRUE(items.GetTypedSearchWord(bad, flags).isEmpty());
        EXPECT_EQ(flags, 0);
        items.PutSearchWordRec(bad, parsed(QStringLiteral("x")));
    }
    // Putting a record at index Count() must not append it.
    EXPECT_EQ(items.Count(), 5);
    // The pointer reaches the stored record itself, so the change made through it is visible in
    // the next read.
    new_search_word_format_rec *p = items.SearchWordRecPtr(0);
    ASSERT_NE(p, nullptr);
    p->flags = SW_EXACT_CASE;
    EXPECT_EQ(items.GetSearchWordRec(0).flags, SW_EXACT_CASE);
    // The whole record is replaced. Its typed form is then reported without markers: "==Bat*"
    // gives "Bat", with "==" and the star returned as flags.
    items.PutSearchWordRec(0, parsed(QStringLiteral("==Bat*")));
    uint8_t flags = 0;
    EXPECT_EQ(items.GetTypedSearchWord(0, flags), QStringLiteral("Bat"));
    EXPECT_EQ(flags, SW_AT_WORD_START | SW_EXACT_CASE);
    EXPECT_EQ(items.AllTypedSearchWordsAsOne(), QStringLiteral("Bat/dog/fox/run/ran"));
    EXPECT_EQ(items.PlainSearchWords(), (QStringList{QStringLiteral("Bat"), QStringLiteral("dog"), QStringLiteral("fox"),
                                                     QStringLiteral("run"), QStringLiteral("ran")}));
    items.MoveToTop(3);
    EXPECT_EQ(items.GetTypedSearchWord(0), QStringLiteral("run"));
    // Moving the top word, or an index past the end, must leave the order alone.
    items.MoveToTop(0);
    items.MoveToTop(99);
    EXPECT_EQ(items.GetTypedSearchWord(0), QStringLiteral("run"));
    // Gives the parts that adding this text would use, with spaces reduced and slashes split.
    EXPECT_EQ(items.TypeInParts(QStringLiteral("a  b/c")), (QStringList{QStringLiteral("a b"), QStringLiteral("c")}));
}

TEST(SearchWordSets, TooLongASearchTextIsRefusedNotCut)
{
    TBaseSearchItems items(ignore_tag_type(), 1033, true);
    // A text cut to the limit would give a count of 1 here, so 0 shows that it was refused whole.
    items.AddASearchWord(QString(MaxSearchLength + 1, u'a'));
    EXPECT_EQ(items.Count(), 0);
    // The limit is inclusive: exactly MaxSearchLength characters are accepted.
    items.AddASearchWord(QString(MaxSearchLength, u'a'));
    EXPECT_EQ(items.Count(), 1);
}

TEST(SearchWordSets, PreCheckedSetsTakeWordsAsTheyAre)
{
    // With splitting off and the format pre-checked, the slash stays in the word and "?" and "*"
    // are not turned into codes 28 and 29.
    TBaseSearchItems items(ignore_tag_type(), 1033, false);
    items.SetFormatPreChecked(true);
    items.AddASearchWord(QStringLiteral("c?t/d*g"));
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.GetSearchWordRec(0).search_text, QStringLiteral("c?t/d*g"));
}

TEST(SearchWordFiles, FileIsUtf16WithBomOneTypedWordPerLine)
{
    testsupport::ScratchDir dir;
    TBaseSearchItems items(ignore_tag_type(), 1033, true);
    items.AddASearchWord(QStringLiteral("==Cat"));
    items.AddASearchWord(QStringLiteral("house context:=big"));
    items.AddASearchWord(QStringLiteral("café*"));
    const QString name = dir.file(QStringLiteral("words.txt"));
    ASSERT_TRUE(items.SaveToFile(name));
    // FF FE announces little-endian text, and the last line ends in CR LF like the others. The
    // typed forms are written, so flags and context words are not stored but parsed again on
    // loading.
    const QByteArray expected = QByteArray("\xFF\xFE", 2) +
                                utf16le(QStringLiteral("==Cat\r\nhouse context:=big\r\ncafé*\r\n"));
    EXPECT_EQ(testsupport::ScratchDir::read(name), expected);

    TBaseSearchItems back(ignore_tag_type(), 1033, true);
    // Loading a file replaces the list, so "old" must be gone afterwards; reading from a stream
    // adds to it instead.
    back.AddASearchWord(QStringLiteral("old"));
    EXPECT_TRUE(back.LoadFromFile(name));
    EXPECT_TRUE(back.FromAFile());
    EXPECT_EQ(typedWords(back), typedWords(items));
    EXPECT_EQ(back.GetSearchWordRec(1).sw_context_needed, QStringLiteral("big"));
}

TEST(SearchWordFiles, StreamIsACountAndStoredStrings)
{
    TBaseSearchItems items(ignore_tag_type(), 1033, true);
    items.AddASearchWord(QStringLiteral("ab/==C"));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(items.SaveToStream(buffer));
    // The first number is the count, 2. Each string then has its length in code units, not bytes:
    // 2 for "ab", 3 for "==C". There is no byte-order mark and no terminator.
    EXPECT_EQ(buffer.data(), testsupport::hexBytes("02000000 02000000 6100 6200 03000000 3d00 3d00 4300"));

    // Saving leaves the position at the end of the data, so it has to go back before reading.
    buffer.seek(0);
    TBaseSearchItems back(ignore_tag_type(), 1033, true);
    back.AddASearchWord(QStringLiteral("kept"));
    EXPECT_TRUE(back.ReadFromStream(buffer));
    EXPECT_EQ(typedWords(back), (QStringList{QStringLiteral("kept"), QStringLiteral("ab"), QStringLiteral("==C")}));
    // The flags are not in the stream; they come from parsing "==" again.
    EXPECT_EQ(back.GetSearchWordRec(2).flags, SW_WHOLE_WORD | SW_EXACT_CASE);
}

TEST(SearchWordFiles, FilesInOtherEncodingsAreRead)
{
    testsupport::ScratchDir dir;
    struct Case {
        const char *name;
        // Rows containing zero bytes give their length, because QByteArray would otherwise stop at
        // the first zero. In "odd" the lone final 62 is half a code unit and is dropped; in "nul"
        // a zero byte ends a line, and the empty lines after it are skipped.
        QByteArray bytes;
        QStringList words;
    } cases[] = {
        {"utf8", QByteArray("\xEF\xBB\xBF") + QStringLiteral("café\nthé").toUtf8(), {QStringLiteral("café"), QStringLiteral("thé")}},
        {"utf16be", QByteArray("\xFE\xFF\x00\x61\x00\x0D\x00\x0A\x00\x62", 10), {QStringLiteral("a"), QStringLiteral("b")}},
        {"ansi", QByteArray("caf\xE9\r\n\r\nt\xE9"), {QStringLiteral("café"), QStringLiteral("té")}},
        {"nul", QByteArray("one\0two\0\0", 9), {QStringLiteral("one"), QStringLiteral("two")}},
        {"odd", QByteArray("\xFF\xFE\x61\x00\x62", 5), {QStringLiteral("a")}},
        {"cr", QByteArray("x\ry"), {QStringLiteral("x"), QStringLiteral("y")}},
    };
    for (const Case &c : cases) {
        const QString name = dir.write(QString::fromLatin1(c.name), c.bytes);
        TBaseSearchItems items(ignore_tag_type(), 1033, true);
        EXPECT_TRUE(items.LoadFromFile(name)) << c.name;
        EXPECT_EQ(typedWords(items), c.words) << c.name;
    }
}

// A file of a few bytes is read with a buffer of its size, not the 16 MiB
// limit: held to 8 MiB more address space, the load still succeeds.
TEST(SearchWordFiles, ASmallFileIsReadWithoutReservingTheSizeLimit)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    testsupport::ScratchDir dir;
    const QString name = dir.write(QStringLiteral("few"), QByteArray("one\n"));
    // 8LL << 20 is 8 MiB, half the 16 MiB limit, so a buffer reserved at the limit could not fit.
    // The list is built and loaded inside the lambda so that its memory counts too.
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(8LL << 20, [&] {
        TBaseSearchItems items(ignore_tag_type(), 1033, true);
        return items.LoadFromFile(name) && items.Count() == 1;
    }));
}

TEST(SearchWordFiles, BadFilesAreRefusedWithFalse)
{
    testsupport::ScratchDir dir;
    // None of these files yields a usable word: they hold no text, only blanks and a lone star, or
    // a line above the length limit, which is refused and not cut.
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"nuls", QByteArray(64, '\0')},
        {"bomonly", QByteArray("\xFF\xFE", 2)},
        {"blanks", QByteArray("\r\n\r\n   \n*\n")},
        {"toolong", QByteArray(MaxSearchLength + 10, 'a')},
    };
    for (const Case &c : cases) {
        const QString name = dir.write(QString::fromLatin1(c.name), c.bytes);
        TBaseSearchItems items(ignore_tag_type(), 1033, true);
        items.AddASearchWord(QStringLiteral("old"));
        EXPECT_FALSE(items.LoadFromFile(name)) << c.name;
        EXPECT_FALSE(items.FromAFile());
        EXPECT_EQ(items.Count(), 0) << c.name;  // the list was emptied for the new file
    }
    // Missing and oversized files leave the words as they were.
    TBaseSearchItems items(ignore_tag_type(), 1033, true);
    items.AddASearchWord(QStringLiteral("old"));
    EXPECT_FALSE(items.LoadFromFile(dir.file(QStringLiteral("missing.txt"))));
    QFile big(dir.file(QStringLiteral("big.txt")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Resizing gives the file 17 MiB, just over the limit, without writing that much data.
    ASSERT_TRUE(big.resize(17 * 1024 * 1024));
    big.close();
    EXPECT_FALSE(items.LoadFromFile(big.fileName()));
    // The size is refused before the list is emptied, unlike the files above whose content had to
    // be looked at first.
    EXPECT_EQ(typedWords(items), QStringList{QStringLiteral("old")});
    // A file that cannot be written leaves nothing behind and says false.
    EXPECT_FALSE(items.SaveToFile(dir.file(QStringLiteral("no/such/folder/words.txt"))));
}

TEST(SearchWordFiles, BrokenStreamsAreRefusedAndAddNothing)
{
    // In "short string" the first string is complete, but the second claims 5 units and has one.
    // The good string must not be added either: a stream is taken whole or not at all. "ffffff7f"
    // is a count of 2147483647, which must not be trusted for reserving memory.
    struct Case {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"negative count", testsupport::hexBytes("ffffffff")},
        {"count beyond the stream", testsupport::hexBytes("ffffff7f 01000000 6100")},
        {"short string", testsupport::hexBytes("02000000 01000000 6100 05000000 6200")},
        {"negative string length", testsupport::hexBytes("01000000 feffffff")},
    };
    for (const Case &c : cases) {
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        TBaseSearchItems items(ignore_tag_type(), 1033, true);
        EXPECT_FALSE(items.ReadFromStream(buffer)) << c.what;
        EXPECT_EQ(items.Count(), 0) << c.what;
    }
    // A count of zero with nothing after it is a valid empty list, unlike a stream with no count
    // at all.
    QBuffer empty;
    empty.setData(testsupport::hexBytes("00000000"));
    empty.open(QIODevice::ReadOnly);
    TBaseSearchItems items(ignore_tag_type(), 1033, true);
    EXPECT_TRUE(items.ReadFromStream(empty));
    // A device that cannot be written.
    QBuffer readOnly;
    // Opened for reading only, the buffer refuses every write, and saving has to report that.
    readOnly.open(QIODevice::ReadOnly);
    items.AddASearchWord(QStringLiteral("x"));
    EXPECT_FALSE(items.SaveToStream(readOnly));
}

/*
 * Checks text conversions: line ends, markup, blanks and folder names. Routines that return a
 * string are compared directly, while those that shrink a buffer in place go through runInPlace,
 * which also watches the memory after the text. Markup takes two steps in a fixed order: block
 * ends become line breaks first, because WithoutMarkup then removes the tags they are recognised
 * by.
 */
#include "outside/text_conversion_routines.h"

#include "outside/notifier.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TextCase {
    const char16_t *input;
    const char16_t *expected;
};

// Reads up to the first NUL, so a text with an inner NUL has to be built by hand.
QString q(const char16_t *s) { return QString::fromUtf16(s); }

// Runs an in-place buffer routine over a copy of the text with a guard unit
// after it, and checks that the guard is never touched.
template <typename Routine>
QString runInPlace(Routine routine, const QString &text)
{
    // One unit longer than the text, while the routine is told only the length of the text; the
    // extra unit is the guard.
    std::vector<char16_t> buffer(size_t(text.size()) + 1, u'#');
    std::copy_n(reinterpret_cast<const char16_t *>(text.utf16()), text.size(), buffer.begin());
    const int32_t length = routine(buffer.data(), int32_t(text.size()));
    EXPECT_EQ(buffer.back(), u'#') << "wrote past the text";
    EXPECT_LE(length, text.size());
    // A NUL is due only when the text became shorter; at full length its place would be the guard.
    if (length < text.size())
        EXPECT_EQ(buffer[size_t(length)], 0) << "no NUL after the result";
    return QString::fromUtf16(buffer.data(), length);
}

}  // namespace

TEST(TextConversionRoutines, UnixLineEndsBecomeCRLF)
{
    const TextCase cases[] = {
        {u"a\nb\n", u"a\r\nb\r\n"},
        {u"a\r\nb", u"a\r\nb"},      // pairs are not doubled
        {u"a\rb", u"a\rb"},          // a lone CR stays
        {u"\n\n", u"\r\n\r\n"},
        {u"\r\n\n", u"\r\n\r\n"},
        {u"", u""},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(UnixStringToWindowsStringW(q(c.input)), q(c.expected)) << QString(q(c.input)).toStdString();
}

TEST(TextConversionRoutines, BlockEndsGetLineBreaksAndMarkupGoes)
{
    // Tag names count in any case but must match as a whole: "</pre>" and "<brown>" begin like
    // "</p>" and "<br>" and still give no line break.
    const TextCase cases[] = {
        {u"<p>a</p><p>b</p>", u"a\r\nb\r\n"},
        {u"x<BR>y<br/>z<br class=\"k\" />w", u"x\r\ny\r\nz\r\nw"},
        {u"<div>a</DIV ><h2>t</h2>", u"a\r\nt\r\n"},
        {u"a</pre>b<brown>c", u"abc"},  // other tags go without a line break
        {u"1 < 2 and 3 > 2", u"1  2"},  // "<" to the next ">" is a tag
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(WithoutMarkup(ParaDivHeadingEndToCRLF(q(c.input)), 1000), q(c.expected))
            << QString(q(c.input)).toStdString();
}

TEST(TextConversionRoutines, MarkupRemovalKeepsTagsLongerThanTheSpan)
{
    // The span includes both brackets, so "<bcd>" has five characters: it stays with a limit of 4
    // and goes with 5.
    EXPECT_EQ(WithoutMarkup(u"a<bcd>e", 4), QStringLiteral("a<bcd>e"));  // a tag of five characters
    EXPECT_EQ(WithoutMarkup(u"a<bcd>e", 5), QStringLiteral("ae"));
    EXPECT_EQ(WithoutMarkup(u"a<b", 1000), QStringLiteral("a<b"));     // no ">"
    EXPECT_EQ(WithoutMarkup(u"<<x>", 1000), QStringLiteral(""));
    EXPECT_EQ(WithoutMarkup(u"a<>b", 1), QStringLiteral("a<>b"));
}

TEST(TextConversionRoutines, RedundantLineEndsAreCut)
{
    // Line ends at the start go altogether. After a CRLF a further CRLF or lone LF is dropped, but
    // two LFs that follow a letter stay as they are.
    const TextCase cases[] = {
        {u"a\r\n\r\n\r\nb", u"a\r\nb"},
        {u"\r\n\r\na\r\n", u"a\r\n"},
        {u"a\n\nb\rc", u"a\nb\rc"},
        {u"a\r\n\nb", u"a\r\nb"},
        {u"abc", u"abc"},
        {u"\n", u""},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(runInPlace(CutDoubleCRLFsW, q(c.input)), q(c.expected)) << QString(q(c.input)).toStdString();
    // A null buffer gives length 0 even though the count says 3.
    EXPECT_EQ(CutDoubleCRLFsW(nullptr, 3), 0);
}

TEST(TextConversionRoutines, RedundantSpacesAreCut)
{
    const TextCase cases[] = {
        {u"a   b", u"a b"},
        {u"  a b  ", u"a b"},
        {u"a  \r\n  b", u"a\r\nb"},
        {u"a\t\tb", u"a\t\tb"},  // only blanks
        {u"   ", u""},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(runInPlace(RemoveRedundantSpaceW, q(c.input)), q(c.expected)) << QString(q(c.input)).toStdString();
    // An inner NUL does not end the buffer.
    QString withNul = QStringLiteral("a  b");
    withNul.append(QChar(0));
    withNul.append(QStringLiteral("  c"));
    QString expected = QStringLiteral("a b");
    expected.append(QChar(0));
    expected.append(QStringLiteral(" c"));
    // The eight units shrink to six: one blank goes before the NUL and one after it.
    EXPECT_EQ(runInPlace(RemoveRedundantSpaceW, withNul), expected);
}

TEST(TextConversionRoutines, FoldersAreComparedByComponents)
{
    EXPECT_TRUE(FolderProposedIsOriginalFolder("/data/texts", "/data/texts/"));
    EXPECT_TRUE(FolderProposedIsOriginalFolder("/data//texts/./", "/data/texts"));
    EXPECT_FALSE(FolderProposedIsOriginalFolder("/data/textsX", "/data/texts"));
    // Two empty names do not count as the same folder, although they are equal as texts.
    EXPECT_FALSE(FolderProposedIsOriginalFolder("", ""));

    EXPECT_EQ(NewSubFolderFrom("/root/a/b/f.txt", "/root"), QStringLiteral("a/b"));
    EXPECT_EQ(NewSubFolderFrom("/root/a/b/f.txt", "/root/"), QStringLiteral("a/b"));
    EXPECT_EQ(NewSubFolderFrom("/root/f.txt", "/root"), QString());
    EXPECT_EQ(NewSubFolderFrom("/rootX/a/f.txt", "/root"), QString());  // a prefix of characters only
    EXPECT_EQ(NewSubFolderFrom("/other/a/f.txt", "/root"), QString());
    // Resolved, this path is "/x/f.txt", which lies outside "/root" although its text begins with
    // it.
    EXPECT_EQ(NewSubFolderFrom("/root/a/../../x/f.txt", "/root"), QString());
}

TEST(TextConversionRoutines, XlsxMessageGoesThroughTheNotifier)
{
    TRecordingNotifier recorder;
    // Declared after the recorder and so destroyed before it, which means the recorder outlives
    // its use as notifier.
    TScopedNotifier scoped(recorder);
    XLSXReadNotImplemented();
    // An ASSERT, because front() on an empty list in the next line would be undefined.
    ASSERT_EQ(recorder.notices.size(), 1);
    EXPECT_TRUE(recorder.notices.front().text.contains(QStringLiteral(".xlsx")));
}

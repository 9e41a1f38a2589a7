/*
 * Checks the search for e-mail addresses in plain text, the turning of those addresses into links
 * in a document, and the viewer that reports activated links. The scanner tests work on strings
 * alone, while the document tests read RTF into a QTextDocument, run FindAndSelectMailtos over it
 * and look at the character formats it leaves. The viewer tests share a fixture that loads a page,
 * marks its addresses and shows the widget before it starts recording HyperlinkClicked. Most of
 * them use the page from PageWithLinks, so its wording and the order of its links are part of what
 * they expect.
 */
#include "shell/richedit_with_links.h"
#include "shell/rtf_reader.h"
#include "testsupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Cuts each range out of the text so that the table can compare plain strings. A range holds a
// start and a length, not an end, which is what mid() takes. Positions are lost here, so they need
// a check of their own.
QStringList AddressesIn(const QString &text)
{
    QStringList found;
    for (const TMailtoRange &range : FindMailtoRanges(text))
        found.append(text.mid(range.start, range.length));
    return found;
}

TEST(FindMailtoRanges, FindsAddressesAndOnlyAddresses)
{
    const struct {
        const char *text;
        QStringList addresses;
    } cases[] = {
        {"Write to teachers@example.org.", {"teachers@example.org"}},
        {"first.last+tag@sub.example.co.uk, x_y%z@a-b.example.com", {"first.last+tag@sub.example.co.uk", "x_y%z@a-b.example.com"}},
        {"(mail:a@b.cd)", {"a@b.cd"}},
        {"mailto:a@example.org", {"a@example.org"}},
        {"end of sentence a@example.org...", {"a@example.org"}},
        {"trailing hyphen a@example.org-", {"a@example.org"}},
        {"leading dots ..a@example.org", {"a@example.org"}},
        {"two in a row a@example.org b@example.net", {"a@example.org", "b@example.net"}},
        {"joined a@example.org@example.net", {"a@example.org"}},
        {"no domain a@", {}},
        {"no local part @example.org", {}},
        {"no dot a@localhost", {}},
        {"one-letter top label a@example.c", {}},
        {"digits in the top label a@example.c0m", {}},
        {"empty label a@example..org", {}},
        {"hyphen at a label's edge a@-example.org a@example-.org", {}},
        {"dot before the at a.@example.org", {}},
        {"just an at @", {}},
        {"at signs @@@ a@@b.org", {}},
        {"twitter @handle", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AddressesIn(QString::fromLatin1(c.text)), c.addresses) << c.text;
    // The table is decoded as Latin-1, which suits its ASCII rows. Accented letters take several
    // bytes here, so this text goes through UTF-8.
    EXPECT_EQ(AddressesIn(QString::fromUtf8("schreib josé@exämple.de")), QStringList{QString::fromUtf8("josé@exämple.de")});
    const QString text = QStringLiteral("at a@b.org!");
    EXPECT_EQ(FindMailtoRanges(text), (QList<TMailtoRange>{{3, 7}}));
}

TEST(FindMailtoRanges, HostileRunsAreScannedOnce)
{
    // Long runs without "@", runs of "@", and thousands of addresses: a
    // scanner gives each an answer at once where a backtracking pattern would not.
    EXPECT_TRUE(FindMailtoRanges(QString(2'000'000, QLatin1Char('a'))).isEmpty());
    EXPECT_TRUE(FindMailtoRanges(QString(2'000'000, QLatin1Char('@'))).isEmpty());
    // Every "@" has a letter before it, but what follows is a single "a" with no dot, so no domain
    // is ever complete.
    EXPECT_TRUE(FindMailtoRanges(QStringLiteral("a@").repeated(500'000)).isEmpty());
    // One long local part meets a domain of 500,000 one-letter labels. No label is long enough to
    // be the last one, so the whole run gives nothing.
    EXPECT_TRUE(FindMailtoRanges(QString(1'000'000, QLatin1Char('a')) + QLatin1Char('@') +
                                 QStringLiteral("b.").repeated(500'000))
                    .isEmpty());
    EXPECT_EQ(FindMailtoRanges(QStringLiteral("a@example.org ").repeated(50'000)).size(), 50'000);
    EXPECT_EQ(FindMailtoRanges(QStringLiteral("a.b.c@x.y.org,").repeated(50'000)).size(), 50'000);
}

// The page has two bare addresses around a link whose visible address differs from its target,
// then a second paragraph with a web link. The bold word splits that link into several character
// formats, so code that looks at one fragment would find only part of it.
QByteArray PageWithLinks()
{
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
           "Write to a@example.org or {\\field{\\*\\fldinst{HYPERLINK \"mailto:desk@example.org\"}}"
           "{\\fldrslt{b@example.org}}} or c@example.net.\\par "
           "Visit {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/\"}}{\\fldrslt{the {\\b project} site}}} now.}";
}

// Returns the link target of the first character of the first match, or an empty string where
// there is no link. A cursor's charFormat() describes the character before it, hence the step of
// one past the start.
QString HrefAt(QTextDocument &document, const QString &word)
{
    const QTextCursor found = document.find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    QTextCursor at(&document);
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat().isAnchor() ? at.charFormat().anchorHref() : QString();
}

TEST(FindAndSelectMailtos, MarksAddressesThatAreNoLinkYet)
{
    QTextDocument document;
    ReadRtfIntoDocument(PageWithLinks(), document);
    FindAndSelectMailtos(document);
    EXPECT_EQ(HrefAt(document, "a@example.org"), QStringLiteral("a@example.org"));
    EXPECT_EQ(HrefAt(document, "example.org or"), QStringLiteral("a@example.org"));
    // A link the page already has keeps its own target, even though its visible text is an address
    // too.
    EXPECT_EQ(HrefAt(document, "b@example.org"), QStringLiteral("mailto:desk@example.org"));
    EXPECT_EQ(HrefAt(document, "c@example.net"), QStringLiteral("c@example.net"));
    EXPECT_EQ(HrefAt(document, "Write"), QString());
    QTextCursor at(&document);
    at.setPosition(document.find(QStringLiteral("c@example.net")).selectionStart() + 1);
    EXPECT_TRUE(at.charFormat().fontUnderline());
    // The full stop after the address is not part of it.
    at.setPosition(document.find(QStringLiteral("c@example.net")).selectionEnd() + 1);
    EXPECT_FALSE(at.charFormat().isAnchor());
    // The text itself is untouched.
    EXPECT_EQ(document.begin().text(), QStringLiteral("Write to a@example.org or b@example.org or c@example.net."));
}

TEST(FindAndSelectMailtos, ThousandsOfAddressesInOneParagraph)
{
    QTextDocument document;
    // The bold word between two addresses keeps their links apart. Neighbouring characters of
    // equal format share a fragment, so without a break the count below could come out too low.
    ReadRtfIntoDocument("{\\rtf1 " + QByteArray("x@example.org {\\b bold} ").repeated(5000) + "}", document);
    FindAndSelectMailtos(document);
    int links = 0;
    // There is no \par in the text, so the first block holds everything. Each fragment adds 1 if
    // it is a link and 0 if not.
    for (QTextBlock::iterator it = document.begin().begin(); !it.atEnd(); ++it)
        links += it.fragment().charFormat().isAnchor();
    EXPECT_EQ(links, 5000);
}

class RichEditWithLinksView : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString file = scratch_.write("page.rtf", PageWithLinks());
        // A fatal failure here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(edit_.LoadFromFile(file));
        edit_.FindAndSelectMailtos();
        edit_.resize(500, 300);
        edit_.show();
        // Lets the pending show and resize events through, so that the positions ClickAt asks for
        // belong to the widget as shown.
        QApplication::processEvents();
        QObject::connect(&edit_, &TRichEditWithLinks::HyperlinkClicked,
                         [this](int cpMin, const QString &text, int cpMax) { clicks_.append({cpMin, text, cpMax}); });
    }

    // Presses and releases the left button over the character at a position.
    void ClickAt(int position)
    {
        // Aims halfway between the caret positions before and after the character: carets at x 40
        // and 48 give 44. Both must be on the same line, or the midpoint falls elsewhere.
        // cursorRect() answers in viewport coordinates, so the events go to the viewport and not
        // to the widget itself.
        QTextCursor cursor(edit_.document());
        cursor.setPosition(position + 1);
        const QRect after = edit_.cursorRect(cursor);
        cursor.setPosition(position);
        const QRect before = edit_.cursorRect(cursor);
        const QPointF point((before.center().x() + after.center().x()) / 2.0, before.center().y());
        QWidget *viewport = edit_.viewport();
        const QPointF global = viewport->mapToGlobal(point);
        QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        // On a release the button that changed is the left one, but no button is held any more, so
        // the two arguments differ from those of the press.
        QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }

    int PositionOf(const QString &text) { return edit_.document()->find(text).selectionStart(); }

    // The arguments of one HyperlinkClicked signal. cpMax is the position just after the last
    // character of the link.
    struct Click {
        int cpMin;
        QString text;
        int cpMax;
    };
    testsupport::ScratchDir scratch_;
    TRichEditWithLinks edit_;
    QList<Click> clicks_;
};

TEST_F(RichEditWithLinksView, IsAReadOnlyViewThatOpensNothingItself)
{
    EXPECT_TRUE(edit_.isReadOnly());
    // With both settings off, a click neither loads the target into the view nor hands it to the
    // desktop. The signal is all that comes of it.
    EXPECT_FALSE(edit_.openLinks());
    EXPECT_FALSE(edit_.openExternalLinks());
    EXPECT_NE(edit_.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(edit_.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(RichEditWithLinksView, AClickReportsTheLinkAsThePageHasIt)
{
    const int project = PositionOf(QStringLiteral("project"));
    const int the = PositionOf(QStringLiteral("the project"));
    // Lands inside the bold word, four characters and more after the link's start, so the reported
    // range has to reach out in both directions.
    ClickAt(project + 2);
    ClickAt(PositionOf(QStringLiteral("a@example.org")) + 3);
    ClickAt(PositionOf(QStringLiteral("b@example.org")));
    ClickAt(PositionOf(QStringLiteral("Visit")) + 1);  // no link there
    // Four clicks give three reports, since the one on "Visit" hits plain text.
    ASSERT_EQ(clicks_.size(), 3);
    EXPECT_EQ(clicks_[0].text, QStringLiteral("https://example.org/"));
    // The link covers all of its result, the bold word inside it too.
    EXPECT_EQ(clicks_[0].cpMin, the);
    // "the project site" has 16 characters, so cpMax is 16 past the start.
    EXPECT_EQ(clicks_[0].cpMax, the + int(QStringLiteral("the project site").size()));
    EXPECT_EQ(clicks_[1].text, QStringLiteral("a@example.org"));
    EXPECT_EQ(clicks_[1].cpMin, PositionOf(QStringLiteral("a@example.org")));
    EXPECT_EQ(clicks_[1].cpMax, clicks_[1].cpMin + 13);
    EXPECT_EQ(clicks_[2].text, QStringLiteral("mailto:desk@example.org"));
}

TEST_F(RichEditWithLinksView, LinkAtFindsTheWholeLink)
{
    QString href;
    int cpMin = 0;
    int cpMax = 0;
    const int site = PositionOf(QStringLiteral("site"));
    // Asks near the end of the link, beyond the bold word, and still expects the start at "the".
    ASSERT_TRUE(edit_.LinkAt(site, href, cpMin, cpMax));
    EXPECT_EQ(href, QStringLiteral("https://example.org/"));
    EXPECT_EQ(cpMin, PositionOf(QStringLiteral("the project")));
    EXPECT_EQ(cpMax, site + 4);
    // The end is exclusive: the position returned as cpMax no longer belongs to the link.
    EXPECT_FALSE(edit_.LinkAt(site + 4, href, cpMin, cpMax));  // the blank after it
    EXPECT_FALSE(edit_.LinkAt(0, href, cpMin, cpMax));
    // Positions outside the document, below or above, give false like plain text does.
    EXPECT_FALSE(edit_.LinkAt(-1, href, cpMin, cpMax));
    EXPECT_FALSE(edit_.LinkAt(100000, href, cpMin, cpMax));
}

TEST_F(RichEditWithLinksView, AKeyboardActivationReportsTheSelectedLink)
{
    edit_.setFocus();
    // Tab searches onward from the cursor, so it has to stand at the start for the first address
    // to be the one chosen.
    QTextCursor start(edit_.document());
    edit_.setTextCursor(start);
    // Tab moves to the first link, Return activates it.
    for (const int key : {int(Qt::Key_Tab), int(Qt::Key_Return)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&edit_, &press);
    }
    ASSERT_EQ(clicks_.size(), 1);
    EXPECT_EQ(clicks_[0].text, QStringLiteral("a@example.org"));
}

TEST(RichEditWithLinks, AFileThatIsNoRtfLeavesThePageEmpty)
{
    testsupport::ScratchDir scratch;
    TRichEditWithLinks edit;
    // Loads a good page first, so that an empty document afterwards shows that the failed load
    // removed "old".
    ASSERT_TRUE(edit.LoadFromFile(scratch.write("page.rtf", "{\\rtf1 old}")));
    EXPECT_FALSE(edit.LoadFromFile(scratch.write("page.txt", "not rtf")));
    EXPECT_TRUE(edit.document()->isEmpty());
    EXPECT_FALSE(edit.LoadFromFile(scratch.file("missing.rtf")));
    EXPECT_TRUE(edit.document()->isEmpty());
}

}  // namespace

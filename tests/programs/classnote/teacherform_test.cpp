/*
 * Checks TFormTeacher, the window that shows teacher.rtf from the instructions folder, from
 * loading the page through links and keys to what is painted. The fixture points the folder
 * setting at a scratch folder, puts RecordOpen in place of the URL opener and collects notices, so
 * a click ends in openedUrls or in notices_ and starts no browser. The form reads the page while
 * it is being created, so a test must set the folder and write the page first. The folder setting,
 * the opener, the log file name and the title belong to the whole process, which is why TearDown
 * puts them back.
 */
#include "programs/classnote/teacherform.h"

#include "core/help_topics.h"
#include "core/mvelin_minimal.h"
#include "outside/logging_utilities.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "shell/exception_handling_unit.h"
#include "shell/multi_tool_base.h"
#include "shell/richedit_with_links.h"
#include "shell/rtf_reader.h"
#include "shell/tool_data_module.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

// RecordOpen is a free function and cannot reach the fixture, so its record and its answer live
// here. SetUp resets both for each test.
QList<QUrl> openedUrls;
bool openSucceeds = true;
// Records the address before it answers, so a failed opening still counts as one attempt.
bool RecordOpen(const QUrl &url)
{
    openedUrls.append(url);
    return openSucceeds;
}

// Reads the page from the program's own folder, found relative to the test data. It uses EXPECT
// because ASSERT needs a function that returns void; if the file cannot be opened, the test fails
// and goes on with an empty page.
QByteArray ShippedTeacherPage()
{
    QFile file(QDir::cleanPath(testsupport::dataFile(QStringLiteral("../../programs/classnote/instructions/teacher.rtf"))));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return file.readAll();
}

// The instructions folder is a scratch folder, the URL opener a recorder and
// the notifier a recorder; the application title is the program's.
class TeacherFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to happen before a form is created, because the form looks for its page in this
        // folder.
        SetTokvaultValue(-1, QStringLiteral("InstructionsFolder"), folder_.path());
        previousTitle_ = QGuiApplication::applicationDisplayName();
        QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kInstructionsTitle));
        openedUrls.clear();
        openSucceeds = true;
        OpenUrlProc = &RecordOpen;
    }
    // Runs after a failed ASSERT as well, so neither the recorder nor a log file name reaches the
    // next test.
    void TearDown() override
    {
        OpenUrlProc = nullptr;
        SetLogFilename(QString());
        QGuiApplication::setApplicationDisplayName(previousTitle_);
        // The scratch folder goes away with the fixture, so the setting must not go on naming it.
        SetTokvaultValue(-1, QStringLiteral("InstructionsFolder"), QVariant());
    }

    void WritePage(const QByteArray &rtf) { folder_.write(QStringLiteral("teacher.rtf"), rtf); }

    // Presses and releases the left button over the character at a position
    // of the window's text view.
    static void ClickAt(TRichEditWithLinks *edit, int position)
    {
        QTextCursor cursor(edit->document());
        cursor.setPosition(position);
        const QRect before = edit->cursorRect(cursor);
        cursor.setPosition(position + 1);
        const QRect after = edit->cursorRect(cursor);
        const QPointF point((before.center().x() + after.center().x()) / 2.0, before.center().y());
        QWidget *viewport = edit->viewport();
        const QPointF global = viewport->mapToGlobal(point);
        QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        // At the release the left button is the one that changed, but it is no longer among the
        // buttons held, hence NoButton for the second argument.
        QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }

    // The first position of every link of the page, in order.
    static QList<int> LinkStarts(const QTextDocument &document)
    {
        QList<int> starts;
        QString previous;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // Cleared for each paragraph, so a link at the start of one is counted even if the
            // paragraph before ended with the same address.
            previous.clear();
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                const QString href = format.isAnchor() ? format.anchorHref() : QString();
                if (!href.isEmpty() && href != previous)
                    starts.append(it.fragment().position());
                previous = href;
            }
        }
        return starts;
    }

    testsupport::ScratchDir folder_;
    // Must stay above scopedNotifier_, which is built from it: members are created in this order
    // and destroyed in reverse, so the recorder outlives the scope that uses it.
    TRecordingNotifier notices_;
    TScopedNotifier scopedNotifier_{notices_};
    QString previousTitle_;
};

// ---------------------------------------------------------------- the window

TEST_F(TeacherFormTest, TheWindowIsAPlainResizableWindowWithOneReadOnlyView)
{
    TFormTeacher form;
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Instructions"));
    EXPECT_EQ(form.windowTitle(), QGuiApplication::applicationDisplayName());
    EXPECT_EQ(form.size(), QSize(629, 426));
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.windowType(), Qt::Window);  // not a tool window: it stays on the task bar
    // A window of fixed size would have the same minimum and maximum.
    EXPECT_NE(form.minimumSize(), form.maximumSize());

    auto *edit = form.findChild<TRichEditWithLinks *>(QStringLiteral("RichEditWithLinks1"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit, form.RichEditWithLinks1);
    EXPECT_EQ(edit->geometry(), form.rect());
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_NE(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The view must follow the window, not just fit it at the size it opens with.
    form.resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(edit->geometry(), form.rect());
}

TEST_F(TeacherFormTest, WithoutAPageTheWindowSaysWhichFileIsMissingAndWhere)
{
    {
        // The form lives in a block of its own, so it is destroyed before the folder is searched
        // for ini files and anything saved on closing would be found.
        TFormTeacher form;
        form.show();
        QApplication::processEvents();
        const QString shown = form.RichEditWithLinks1->toPlainText();
        EXPECT_EQ(shown, MissingTeacherPageText(TeacherPageFileName()));
        EXPECT_TRUE(shown.contains(QStringLiteral("\"teacher.rtf\" was not found"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("in the folder ") + folder_.path())) << shown.toStdString();
        EXPECT_TRUE(form.RichEditWithLinks1->isReadOnly());
    }
    // The window says it; no message box stands in the way.
    EXPECT_TRUE(notices_.notices.isEmpty());
    EXPECT_TRUE(openedUrls.isEmpty());
    // No form state is kept: no ini file anywhere in the read-write folder.
    EXPECT_TRUE(QDir(GetUserReadWriteFolder()).entryList({QStringLiteral("*.ini")}, QDir::Files).isEmpty());
}

TEST_F(TeacherFormTest, CreationSetsTheCrashReportFolderAndTheHelpFile)
{
    // Starts from a wrong report folder and an empty help file, so that the values checked below
    // can only come from the form's creation.
    SetCrashReportOutputPath(folder_.path());
    SetTokvaultValue(-1, QStringLiteral("Helpfilename"), QStringLiteral("/opt/help/textwork.html"));
    ApplicationHelpFile.clear();
    TFormTeacher form;
    EXPECT_EQ(CrashReportOutputPath(), GetUserReadWriteFolder());
    EXPECT_EQ(ApplicationHelpFile, QStringLiteral("/opt/help/textwork.html"));
    // TearDown does not reset this setting, so the test does it itself.
    SetTokvaultValue(-1, QStringLiteral("Helpfilename"), QVariant());
}

TEST_F(TeacherFormTest, ThePageFileIsTeacherRtfInTheInstructionsFolder)
{
    EXPECT_EQ(TeacherPageFileName(), folder_.path() + QStringLiteral("/teacher.rtf"));
    // A folder given with a slash at its end must not lead to a double slash in the file name.
    SetTokvaultValue(-1, QStringLiteral("InstructionsFolder"), folder_.path() + QLatin1Char('/'));
    EXPECT_EQ(TeacherPageFileName(), folder_.path() + QStringLiteral("/teacher.rtf"));
    // Only that name: another RTF file in the folder is not shown.
    folder_.write(QStringLiteral("Teacher.RTF"), "{\\rtf1 wrong page}");
    // Relies on a file system that tells upper from lower case: where it does not, Teacher.RTF
    // would be the page itself.
    TFormTeacher form;
    EXPECT_FALSE(form.RichEditWithLinks1->toPlainText().contains(QStringLiteral("wrong page")));
    EXPECT_EQ(form.RichEditWithLinks1->toPlainText(), MissingTeacherPageText(TeacherPageFileName()));
}

// ---------------------------------------------------------------- the page

TEST_F(TeacherFormTest, ThePageShowsWithItsFormattingAndMailLinks)
{
    const QByteArray page = ShippedTeacherPage();
    WritePage(page);
    TFormTeacher form;
    QTextDocument *document = form.RichEditWithLinks1->document();

    // What the window shows is what the reader makes of the file.
    QTextDocument read;
    // The same reader makes the expected text, so this compares the window with the reader, while
    // the checks below compare the result with the page.
    ReadRtfIntoDocument(page, read);
    EXPECT_EQ(document->toPlainText(), read.toPlainText());

    // Gives the character and paragraph formats at the first place where the text occurs.
    const auto formatOf = [&](const QString &text) {
        const QTextCursor found = document->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor at(document);
        // A QTextCursor reports the format of the character before it. For a text found at 10 the
        // cursor goes to 11; at 10 it would report whatever stands in front of the text.
        at.setPosition(found.selectionStart() + 1);
        return std::make_pair(at.charFormat(), found.block().blockFormat());
    };
    const auto [title, titleBlock] = formatOf(QStringLiteral("Instructions for teachers"));
    EXPECT_EQ(title.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(title.fontPointSize(), 16.0);
    EXPECT_EQ(title.foreground().color(), QColor(0, 0, 192));
    EXPECT_EQ(titleBlock.alignment(), Qt::AlignHCenter);
    EXPECT_TRUE(formatOf(QStringLiteral("italic")).first.fontItalic());
    EXPECT_TRUE(formatOf(QStringLiteral("underlined")).first.fontUnderline());
    EXPECT_EQ(formatOf(QStringLiteral("red")).first.foreground().color(), QColor(192, 0, 0));
    EXPECT_EQ(formatOf(QStringLiteral("code looks")).first.fontFamilies().toStringList(), QStringList{"Courier New"});
    EXPECT_EQ(formatOf(QStringLiteral("This page")).first.fontFamilies().toStringList(), QStringList{"Times New Roman"});
    EXPECT_DOUBLE_EQ(formatOf(QStringLiteral("Prepare")).second.leftMargin(), 48.0);
    // A hanging indent: the first line starts at 48 - 24 = 24 and the following lines at 48.
    EXPECT_DOUBLE_EQ(formatOf(QStringLiteral("Prepare")).second.textIndent(), -24.0);
    EXPECT_EQ(formatOf(QStringLiteral("Notes in the margin")).second.alignment(), Qt::AlignRight);
    EXPECT_TRUE(document->toPlainText().contains(QString::fromUtf8("caf\u00e9 example: na\u00efve, r\u00e9sum\u00e9, \u201cquoted\u201d")));
    // The tabbed row and the next one belong to one paragraph, parted by a line separator and not
    // by a new block.
    EXPECT_TRUE(document->find(QStringLiteral("Level\tTime")).block().text().contains(QChar::LineSeparator));
    EXPECT_FALSE(document->toPlainText().contains(QStringLiteral("89504e47")));

    const QTextCharFormat mail = formatOf(QStringLiteral("teachers@example.org")).first;
    EXPECT_TRUE(mail.isAnchor());
    // The link keeps the bare address; the mailto: is added only when the link is opened.
    EXPECT_EQ(mail.anchorHref(), QStringLiteral("teachers@example.org"));
    EXPECT_EQ(formatOf(QStringLiteral("the project site")).first.anchorHref(), QStringLiteral("https://example.org/textwork/"));
    EXPECT_TRUE(notices_.notices.isEmpty());
}

// ---------------------------------------------------------------- links

TEST_F(TeacherFormTest, OnlyWebAndMailLinksOpen)
{
    const struct {
        const char *text;
        const char *opened;  // null: nothing opens
    } cases[] = {
        {"teacher@example.org", "mailto:teacher@example.org"},
        {"mailto:teacher@example.org", "mailto:teacher@example.org"},
        {"MAILTO:Teacher@Example.org", "mailto:Teacher@Example.org"},
        {"MailTo:a@b.org?subject=Class", "mailto:a@b.org?subject=Class"},
        {"https://example.org/page", "https://example.org/page"},
        {"HTTP://EXAMPLE.ORG/", "http://example.org/"},
        {"https://example.org/@teacher", "https://example.org/@teacher"},
        {"http://user@example.org/", "http://user@example.org/"},
        {"file:///etc/passwd", nullptr},
        {"FILE:///C:/Windows/notepad.exe", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"C:\\Windows\\System32\\calc.exe", nullptr},
        {"calc.exe", nullptr},
        {"xterm", nullptr},
        {"\\\\server\\share\\tool.exe", nullptr},
        {"javascript:alert(1)", nullptr},
        {"javascript:a@b.org", nullptr},
        {"smb://server/share", nullptr},
        {"ftp://example.org/", nullptr},
        {"#top", nullptr},
        {"http://", nullptr},
        {"https:///path", nullptr},
        {"mailto:", nullptr},
        {"http://exa mple.org/", nullptr},
        {"https://example.org/%zz", nullptr},
    };
    TFormTeacher form;
    for (const auto &c : cases) {
        // Both records are emptied for each case, so a count of 1 below belongs to this link
        // alone.
        openedUrls.clear();
        notices_.notices.clear();
        const QString text = QString::fromLatin1(c.text);
        form.RichEditWithLinks1HyperlinkClicked(0, text, 1);
        if (c.opened) {
            // ASSERT and not EXPECT, because front() on an empty list is undefined.
            ASSERT_EQ(openedUrls.size(), 1) << c.text;
            EXPECT_EQ(openedUrls.front().toString(), QString::fromLatin1(c.opened)) << c.text;
            EXPECT_TRUE(notices_.notices.isEmpty()) << c.text;
        } else {
            EXPECT_TRUE(openedUrls.isEmpty()) << c.text;
            // A place in the page scrolls there; any other refused link says so.
            if (text.startsWith(QLatin1Char('#'))) {
                EXPECT_TRUE(notices_.notices.isEmpty()) << c.text;
            } else {
                ASSERT_EQ(notices_.notices.size(), 1) << c.text;
                EXPECT_EQ(notices_.notices[0].text, LinkRefusedText(text));
                EXPECT_TRUE(notices_.notices[0].text.startsWith(QStringLiteral("This link is not opened")));
                EXPECT_TRUE(notices_.notices[0].text.endsWith(text)) << c.text;
            }
        }
        // The function and the click handler must agree: the URL is empty exactly for the links
        // that do not open.
        EXPECT_EQ(InstructionsLinkUrl(text).isEmpty(), c.opened == nullptr) << c.text;
    }
    notices_.notices.clear();
    openedUrls.clear();
    // An empty link does nothing at all; it is not even reported as refused.
    form.RichEditWithLinks1HyperlinkClicked(0, QString(), 0);
    EXPECT_TRUE(openedUrls.isEmpty());
    EXPECT_TRUE(notices_.notices.isEmpty());
}

TEST_F(TeacherFormTest, ClickingTheLinksOfThePageOpensOnlyWebAndMail)
{
    WritePage("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\fs24 "
              "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a\"}}{\\fldrslt web}} "
              "write to teacher@example.org "
              "{\\field{\\*\\fldinst{HYPERLINK \"MAILTO:Office@Example.org\"}}{\\fldrslt office}}\\par "
              "{\\field{\\*\\fldinst{HYPERLINK \"file:///etc/passwd\"}}{\\fldrslt file}} "
              "{\\field{\\*\\fldinst{HYPERLINK \"/usr/bin/xterm\"}}{\\fldrslt path}} "
              "{\\field{\\*\\fldinst{HYPERLINK \"C:\\\\\\\\Windows\\\\\\\\notepad.exe\"}}{\\fldrslt program}} "
              "{\\field{\\*\\fldinst{HYPERLINK \"xterm\"}}{\\fldrslt name}} "
              "{\\field{\\*\\fldinst{HYPERLINK \\\\l \"top\"}}{\\fldrslt anchor}} "
              "{\\field{\\*\\fldinst{HYPERLINK \"javascript:alert(1)\"}}{\\fldrslt script}}\\par "
              "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/@teacher\" \\\\o \"tip\"}}{\\fldrslt handle}}}");
    TFormTeacher form;
    // The clicks need a laid-out, visible page to find their points.
    form.show();
    QApplication::processEvents();
    const QList<int> links = LinkStarts(*form.RichEditWithLinks1->document());
    ASSERT_EQ(links.size(), 10);
    // Clicks the second character of each link, which is inside the link and not at its edge; the
    // shortest link here, "web", has three.
    for (const int start : links)
        ClickAt(form.RichEditWithLinks1, start + 1);
    // Four of the ten links open, in page order. Of the other six, five are refused and the one to
    // "top" stays within the page.
    const QList<QUrl> expected = {QUrl(QStringLiteral("https://example.org/a")),
                                  QUrl(QStringLiteral("mailto:teacher@example.org")),
                                  QUrl(QStringLiteral("mailto:Office@Example.org")),
                                  QUrl(QStringLiteral("https://example.org/@teacher"))};
    EXPECT_EQ(openedUrls, expected);
    // The folder holds the page and nothing else: no link touched it.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("teacher.rtf")});
    // Every refused link but the page's own anchor says that it is not opened.
    QStringList refused;
    // A refusal has its sentence on the first line and the link after it; dropping the first line
    // leaves just the link.
    for (const TNotice &notice : notices_.notices)
        refused.append(notice.text.section(QLatin1Char('\n'), 1));
    EXPECT_EQ(refused, (QStringList{"file:///etc/passwd", "/usr/bin/xterm", "C:\\Windows\\notepad.exe", "xterm",
                                    "javascript:alert(1)"}));
}

TEST_F(TeacherFormTest, TabReachesEachLinkAndEnterOpensIt)
{
    WritePage("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\fs24 intro "
              "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a\"}}{\\fldrslt web}} "
              "write to teacher@example.org, then "
              "{\\field{\\*\\fldinst{HYPERLINK \"file:///etc/passwd\"}}{\\fldrslt file}}\\par}");
    TFormTeacher form;
    form.show();
    QApplication::processEvents();
    TRichEditWithLinks *edit = form.RichEditWithLinks1;
    // The view must have the focus from the start, so that Tab works without a click first.
    EXPECT_TRUE(edit->hasFocus());
    const auto press = [edit](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(edit, &event);
    };
    QStringList reached;
    // Each Tab selects the text of the next link, which is how the test knows where it is, and
    // Return acts on that link. Return must leave the selection in place, as the next Tab goes on
    // from there.
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab);
        reached.append(edit->textCursor().selectedText());
        press(Qt::Key_Return);
    }
    EXPECT_EQ(reached, (QStringList{"web", "teacher@example.org", "file"}));
    EXPECT_EQ(openedUrls, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a")),
                                       QUrl(QStringLiteral("mailto:teacher@example.org"))}));
    ASSERT_EQ(notices_.notices.size(), 1);
    EXPECT_EQ(notices_.notices[0].text, LinkRefusedText(QStringLiteral("file:///etc/passwd")));
    // Qt reports Shift+Tab as the key Backtab with Shift held, so that is what is sent. From
    // "file" it leads one link back.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("teacher@example.org"));
}

TEST_F(TeacherFormTest, ARefusedLinkIsLoggedWhenLoggingIsOn)
{
    TFormTeacher form;
    const QString log = folder_.file(QStringLiteral("log.txt"));
    SetLogFilename(log);
    keeping_log = true;
    form.RichEditWithLinks1HyperlinkClicked(0, QStringLiteral("file:///etc/passwd"), 1);
    form.RichEditWithLinks1HyperlinkClicked(0, QStringLiteral("https://example.org/"), 1);
    const QString written = QString::fromUtf8(testsupport::ScratchDir::read(log));
    EXPECT_TRUE(written.contains(QStringLiteral("instructions link not opened: file:///etc/passwd"))) << written.toStdString();
    // Only the refusal goes into the log. The count below shows that the web link was really
    // opened, so its absence is not due to a click that did nothing.
    EXPECT_FALSE(written.contains(QStringLiteral("example.org")));
    EXPECT_EQ(openedUrls.size(), 1);

    // With logging off nothing is written.
    SetLogFilename(QString());
    // The earlier log is removed so that a file found after the next refusal could only be a new
    // one.
    QFile::remove(log);
    form.RichEditWithLinks1HyperlinkClicked(0, QStringLiteral("file:///etc/passwd"), 1);
    EXPECT_FALSE(QFile::exists(log));
}

TEST_F(TeacherFormTest, ALinkNothingCanOpenIsNamedWithItsAddress)
{
    // RecordOpen still records the address but reports failure, as if no browser or mail program
    // were there.
    openSucceeds = false;
    TFormTeacher form;
    // A mail message ends with the address as a reader would type it, without the mailto: that the
    // opener gets.
    const struct {
        const char *text;
        const char *address;  // what the message must end with
    } cases[] = {
        {"https://example.org/page?x=1", "https://example.org/page?x=1"},
        {"teacher@example.org", "teacher@example.org"},
        {"MAILTO:Office@Example.org", "Office@Example.org"},
    };
    for (const auto &c : cases) {
        notices_.notices.clear();
        openedUrls.clear();
        form.RichEditWithLinks1HyperlinkClicked(0, QString::fromLatin1(c.text), 1);
        // One attempt and no second try after the failure.
        EXPECT_EQ(openedUrls.size(), 1) << c.text;
        ASSERT_EQ(notices_.notices.size(), 1) << c.text;
        EXPECT_EQ(notices_.notices[0].text, LinkNotOpenedText(InstructionsLinkUrl(QString::fromLatin1(c.text))));
        EXPECT_TRUE(notices_.notices[0].text.endsWith(QLatin1String(c.address))) << notices_.notices[0].text.toStdString();
        EXPECT_EQ(notices_.notices[0].kind, TNoticeKind::Warning);
    }
    EXPECT_TRUE(LinkNotOpenedText(QUrl(QStringLiteral("https://example.org/"))).contains(QStringLiteral("browser")));
    EXPECT_TRUE(LinkNotOpenedText(QUrl(QStringLiteral("mailto:a@b.org"))).contains(QStringLiteral("mail program")));
    // Without any opener the address is given too.
    notices_.notices.clear();
    // A missing opener must give the same kind of message as a failing one. SetUp installs the
    // recorder again for the next test.
    OpenUrlProc = nullptr;
    form.RichEditWithLinks1HyperlinkClicked(0, QStringLiteral("https://example.org/"), 1);
    ASSERT_EQ(notices_.notices.size(), 1);
    EXPECT_TRUE(notices_.notices[0].text.endsWith(QStringLiteral("https://example.org/")));
    // A refused link says that it is not opened, not that nothing could open it.
    notices_.notices.clear();
    form.RichEditWithLinks1HyperlinkClicked(0, QStringLiteral("file:///etc/passwd"), 1);
    ASSERT_EQ(notices_.notices.size(), 1);
    EXPECT_EQ(notices_.notices[0].text, LinkRefusedText(QStringLiteral("file:///etc/passwd")));
}

TEST_F(TeacherFormTest, F1OpensTheInstructionsHelpTopicOrGivesItsAddress)
{
    TFormTeacher form;
    auto *help = form.findChild<QShortcut *>(QStringLiteral("HelpKeyF1"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->key(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(help->context(), Qt::WindowShortcut);
    // Emits the signal directly, so the test depends neither on the focus nor on a real key press.
    emit help->activated();
    const QString address = BuildHelpPageURL(kClassnoteHelpContext);
    EXPECT_TRUE(address.contains(QStringLiteral("Classorsessioninstructions"))) << address.toStdString();
    EXPECT_EQ(openedUrls, QList<QUrl>{QUrl(address)});
    EXPECT_TRUE(notices_.notices.isEmpty());
    // The first time the page opened in silence; now the opener fails and the address has to be
    // given in a notice instead.
    openSucceeds = false;
    emit help->activated();
    ASSERT_EQ(notices_.notices.size(), 1);
    EXPECT_EQ(notices_.notices[0].text, HelpPageNotOpenedText(address));
}

// ---------------------------------------------------------------- damaged pages

TEST_F(TeacherFormTest, DamagedOrHostilePagesOpenAtOnce)
{
    const QByteArray good = ShippedTeacherPage();
    // A fixed seed, so the noise holds the same bytes on each run and a failure can be repeated.
    std::mt19937 random(7);
    QByteArray noise = "{\\rtf1 ";
    for (int i = 0; i < 5000; ++i)
        noise.append(char(random() % 256));
    const struct {
        const char *name;
        QByteArray bytes;
        // True where some text must survive the damage. False where the page may give none, and
        // then the window must show a message instead of staying blank.
        bool someText;
    } pages[] = {
        {"truncated", good.left(good.size() / 2), true},
        {"unbalanced braces", "{\\rtf1 open {\\b group {{ text", true},
        {"too many closing braces", "{\\rtf1 text}}}}}}}}", true},
        {"nested thousands deep", "{\\rtf1 text" + QByteArray(200000, '{') + "x" + QByteArray(200000, '}') + "}", true},
        {"nothing but a group nested too deep",
         "{\\rtf1 " + QByteArray(kRtfMaxGroupDepth + 10, '{') + "deep text" + QByteArray(kRtfMaxGroupDepth + 10, '}') + "}",
         false},
        {"bin longer than the file", "{\\rtf1 text\\bin2000000000 abc}", true},
        {"not rtf", testsupport::hexBytes("89504e470d0a1a0a0000000d4948445200000001"), false},
        {"empty", "", false},
        {"random bytes", noise, false},
    };
    // The letter t serves as the probe, since it occurs both in the readable pages and in the
    // message. The message is compared word for word only for the pages that give no text; the
    // random bytes may give some, so they are held to the probe alone. The group nested ten levels
    // past kRtfMaxGroupDepth counts as giving none, although it contains "deep text".
    for (const auto &page : pages) {
        WritePage(page.bytes);
        TFormTeacher form;
        form.show();
        QApplication::processEvents();
        const QString text = form.RichEditWithLinks1->document()->toPlainText();
        if (page.someText)
            EXPECT_TRUE(text.contains(QStringLiteral("t"))) << page.name;
        // A page that gives no text says so rather than standing blank.
        if (!page.someText && !text.contains(QStringLiteral("t")))
            ADD_FAILURE() << page.name << " shows blank";
        if (QByteArray(page.name) == "not rtf" || QByteArray(page.name) == "empty" ||
            QByteArray(page.name).startsWith("nothing but"))
            EXPECT_EQ(text, UnreadableTeacherPageText(TeacherPageFileName())) << page.name;
        // In the page with \bin these letters belong to the announced binary data, which runs past
        // the end of the file, and must not appear as text.
        EXPECT_FALSE(text.contains(QStringLiteral("abc"))) << page.name;
    }
    // Damage is reported inside the window and not by a notice.
    EXPECT_TRUE(notices_.notices.isEmpty());
}

// ---------------------------------------------------------------- painting

TEST_F(TeacherFormTest, TheWindowPaintsThePage)
{
    WritePage(ShippedTeacherPage());
    TFormTeacher form;
    form.show();
    QApplication::processEvents();
    const QImage shot = form.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Text means dark pixels on the view's light base; the title is blue.
    const QColor base = form.RichEditWithLinks1->palette().color(QPalette::Base);
    int dark = 0;
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The comparison adds 1 or 0. Dark means less than half as light as the view's
            // background, so the count follows the palette but needs a light one.
            dark += c.lightness() < base.lightness() / 2;
            // The title's colour, 0, 0, 192, passes these limits; black text fails on blue and the
            // white background on red and green.
            blue += c.blue() > 120 && c.red() < 80 && c.green() < 80;
        }
    }
    EXPECT_GT(dark, 500);
    EXPECT_GT(blue, 50);
    // Set TEXTWORK_SCREENSHOT_DIR to keep the picture for a look by eye.
    if (const char *folder = std::getenv("TEXTWORK_SCREENSHOT_DIR"))
        shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("classnote.png")));
}

}  // namespace

// The window opens in the middle of its screen's work area, wholly on it,
// whatever size it was given.
TEST_F(TeacherFormTest, TheWindowOpensCentredAndWhollyOnItsScreen)
{
    // The fixture is declared in an unnamed namespace of the same source, so it can still be used
    // here after that namespace has closed.
    struct Case {
        const char *what;
        QSize size;  // empty: the window's own size
    };
    for (const Case &c : {Case{"its own size", QSize()}, Case{"larger than the screen", QSize(5000, 4000)}}) {
        SCOPED_TRACE(c.what);
        TFormTeacher form;
        // A default QSize has width and height -1 and counts as empty, so the first case keeps the
        // size the form gives itself.
        if (!c.size.isEmpty())
            form.resize(c.size);
        form.show();
        testsupport::Settle();
        // The available geometry leaves out panels and task bars, and the frame includes the title
        // bar, so the whole window has to fit into the usable part.
        const QRect area = form.screen()->availableGeometry();
        const QRect frame = form.frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height();
        // One pixel off is allowed because an odd remainder cannot be halved: 1920 - 629 = 1291
        // leaves 645 on one side and 646 on the other.
        EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
    }
}

// The window names files and addresses only in its text view, which wraps
// and scrolls: a folder or a link of hundreds of characters leaves the
// window its size, wholly on its screen.
TEST_F(TeacherFormTest, ALongFolderOrAddressKeepsTheWindowItsSize)
{
    // Three more levels with names of 120, 120 and 100 characters. The folder is never created, so
    // the page is missing and the window has to show the whole path.
    const QString longFolder = folder_.path() + QStringLiteral("/") + QString(120, u'f') + QStringLiteral("/") +
                               QString(120, u'g') + QStringLiteral("/") + QString(100, u'h');
    // 19 + 311 + 10 = 340 characters without a blank, so the view cannot wrap it between words.
    const QString longLink = QStringLiteral("http://example.org/") + QString(311, u'z') + QStringLiteral("/page.html");
    struct Case {
        const char *what;
        QString folder;
        QByteArray page;  // empty: no page there
    };
    const Case cases[] = {
        {"a missing page in a long folder", longFolder, {}},
        {"a page naming a long address", folder_.path(),
         "{\\rtf1\\ansi A link: {\\field{\\*\\fldinst HYPERLINK \"" + longLink.toLatin1() + "\"}{\\fldrslt "
             + longLink.toLatin1() + "}}.\\par }"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, as the second one needs the scratch folder back after the long
        // path.
        SetTokvaultValue(-1, QStringLiteral("InstructionsFolder"), c.folder);
        if (!c.page.isEmpty())
            WritePage(c.page);
        TFormTeacher form;
        form.show();
        testsupport::Settle();
        // The long text must be there in full; keeping the size by cutting it short would not do.
        EXPECT_TRUE(form.RichEditWithLinks1->toPlainText().contains(c.page.isEmpty() ? longFolder : longLink));
        EXPECT_EQ(form.size(), QSize(kTeacherFormWidth, kTeacherFormHeight));
        EXPECT_TRUE(form.screen()->availableGeometry().contains(form.frameGeometry()));
    }
}

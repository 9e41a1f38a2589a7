/*
 * Runs a real TForm1 window against HTTP servers on the loopback address and checks a run from
 * three sides: the requests the servers recorded, the files on the disk, and the window's lists,
 * status panels and notices. The fixture gives each test a scratch folder, a started server and a
 * window pointed at both. A typical test lays out pages, sets controls, presses Download and waits
 * until Running() turns false. Where the order of events matters, Gate and Stall hold answers
 * back. Windows share one ini file, written as a window is destroyed, so a restart is played by
 * destroying one TForm1 and building the next.
 */
#include "programs/netharvest/netharvestU.h"

#include "loopback_server.h"
#include "self_signed_server.h"

#include "core/help_topics.h"
#include "core/mvelin_minimal.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mdef.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault_file.h"
#include "shell/form_controls.h"
#include "shell/readandsaveini.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QShortcut>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using netharvest_test::TLoopbackServer;
using netharvest_test::TSelfSignedServer;
using testsupport::ScratchDir;

namespace {

using testsupport::RunUntil;

// Gives the list's lines in their shown order, so callers sort the result where pages may finish
// in varying order. With checkedOnly set, lines without a tick are left out; in ListBoxURLs a tick
// marks an address whose page was saved.
QStringList ItemTexts(const QListWidget *list, bool checkedOnly = false)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        if (!checkedOnly || list->item(i)->checkState() == Qt::Checked)
            texts << list->item(i)->text();
    return texts;
}

// Every file below a folder, relative to it.
QStringList FilesBelow(const QString &folder)
{
    QStringList files;
    // Hidden files are included, so a stray dot file left by a save would show up in the
    // comparisons too. Folders alone are not listed: an empty search folder leaves no trace here.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order. Sorting goes by character code, so capitals come before
    // small letters: A_html, Second_html, a_html.
    files.sort();
    return files;
}

// Builds the bytes a saved page is expected to hold: two for each UTF-16 unit, the low one first,
// with no byte order mark in front. The letter A (0x0041) becomes 41 00, so "Alpha page\r\n" with
// its 12 characters gives 24 bytes. The result is compared with whole files, so a mark or a
// terminator in them would fail the check.
QByteArray Utf16Le(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        // The shift leaves the high byte, which is zero for plain ASCII text; a character outside
        // the basic plane is two QChars and so takes two rounds of the loop.
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

}  // namespace

// Each test gets its own instance, so pages, recorded requests, notices and the scratch folder
// start empty every time. The ini file lies outside the instance, which is why NewForm removes it.
class NetharvestWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start returns once the server is running, so a test may press Download straight away.
        // The port was bound when the server was constructed, so base() is valid before this call
        // too.
        server.Start();
        NewForm();
    }
    // The window's hooks write to openedUrls and openedFiles, which are declared after form and
    // would be destroyed before it. Destroying the window here, while all members are alive, keeps
    // the hooks' targets valid to the end.
    void TearDown() override { form.reset(); }

    // A window with a fresh ini file, pointed at the loopback server.
    void NewForm()
    {
        // The old window goes first because it writes its settings as it is destroyed. Removing
        // the ini file before that would let the old settings come back for the new window.
        form.reset();
        QFile::remove(GetIniFilename());
        form = std::make_unique<TForm1>();
        form->ElComboBoxGoogle->setCurrentText(server.base());
        form->ElFolderNameEditFolder->SetText(scratch.path());
        form->ElComboBoxSearch->setCurrentText(u"alpha+beta"_qs);
        // With a minimum of 0 the few bytes of a typical test page are enough to be saved; a test
        // about lengths sets its own value. Empty pages are still dropped.
        form->ElSpinEditMinFileLength->setValue(0);
        form->ElSpinEditTimeOut->setValue(5);
        // The hooks stand in for opening a browser or a viewer. They only record what was asked
        // for, so the double-click test can compare exact lists.
        form->OpenUrl = [this](const QString &url) { openedUrls << url; };
        form->OpenFile = [this](const QString &file, const QString &) { openedFiles << file; };
    }

    // Makes an absolute link on the loopback server. The path is put in as it stands, without
    // escaping, which lets a test place dots and percent signs in an address.
    std::string Link(const std::string &path, const std::string &anchor) const
    {
        return "<a href=\"" + server.base().toStdString() + path + "\">" + anchor + "</a>";
    }
    // Presses Download and lets the search and its pages run to their end.
    void Download()
    {
        form->ElPopupButtonDownload->click();
        // A failed ASSERT leaves just this helper, not the test that called it. The caller's later
        // checks then still run, against a run that has not ended.
        ASSERT_TRUE(RunUntil([this] { return !form->Running(); }));
    }
    // Works out the file name a page is saved under: the host with its dots as underscores, the
    // port, then the path without its leading slash. With port 8080, "/A.html" becomes
    // "127_0_0_1_8080_A_html.txt". Only dots are replaced in the path, so the helper suits simple
    // paths, not ones with inner slashes or percent signs.
    QString PageFile(const QString &path) const
    {
        return u"127_0_0_1_"_qs + QString::number(server.port()) + u'_' + path.mid(1).replace(u'.', u'_')
               + u".txt"_qs;
    }

    // Members are built in this order and destroyed in reverse. The notifier needs notices to
    // exist before it, and the form comes after the server, folder and notifier it works with.
    ScratchDir scratch;
    TLoopbackServer server;
    TRecordingNotifier notices;
    TScopedNotifier scopedNotifier{notices};
    std::unique_ptr<TForm1> form;
    QStringList openedUrls, openedFiles;
};

// Other code reaches the controls by object name: the language box's name, for one, is also the
// ini section its items are kept in. Renaming a control would therefore lose stored settings as
// well as fail here.
TEST_F(NetharvestWindow, ControlsCarryTheirNamesAndTheLanguageTable)
{
    for (const char *name : {"ElComboBoxSearch", "ElComboBoxLanguage", "ElComboBoxGoogle", "ElPopupButtonDownload",
                             "ButtonStop", "PageControl1", "ListBoxURLs", "ListBoxFilesSaved",
                             "ElEditCustomSearchString", "CheckBoxProxy", "ElEditProxyServer", "ElSpinEditProxyPort",
                             "ElEditProxyUsername", "ElEditProxyPassword", "ElFolderNameEditFolder",
                             "ElSpinEditTimeOut", "ElCheckBoxRemoveMarkup", "ElSpinEditTagSpan",
                             "ElSpinEditMinFileLength", "ElSpinEditMinWords", "CheckBoxMinWords",
                             "CheckboxContainedWords", "RadioButtonALL", "RadioButtonANY", "ElEditRequiredWords",
                             "ElCheckBoxCaseSensitive", "ElStatusBar1"})
        EXPECT_NE(form->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(form->windowTitle(), u"Netharvest"_qs);
    EXPECT_EQ(form->ElEditProxyPassword->echoMode(), QLineEdit::Password);

    // An empty entry (no language) before the table's 139 rows.
    const QComboBox *languages = form->ElComboBoxLanguage;
    // Stops the test if the count is wrong, since the row checks below depend on the offset of
    // one: table row 24 is item 25, "en (English)".
    ASSERT_EQ(languages->count(), 140);
    EXPECT_EQ(languages->currentIndex(), kNoLanguageItem);
    EXPECT_EQ(languages->itemText(kNoLanguageItem), QString());
    const QList<std::pair<int, QString>> rows = {
        {1, u"aa (Afar)"_qs},      {2, u"ab (Abkhazian)"_qs}, {23, u"dz (Dzongkha)"_qs},
        {25, u"en (English)"_qs},  {55, u"jw (Javanese)"_qs}, {138, u"zh (Chinese)"_qs},
        {139, u"zu (Zulu)"_qs},
    };
    for (const auto &[row, text] : rows)
        EXPECT_EQ(languages->itemText(row), text) << row;
    // Two rows of the table carry the same text, "sr (Serbian)", and both must stay. Removing
    // duplicates would shift every later item, and with it the choice stored as an index.
    QStringList serbian, named;
    for (int i = 0; i < languages->count(); ++i) {
        const QString t = languages->itemText(i);
        if (t.startsWith(u"sr ("_qs))
            serbian << t;
        for (const QString &telling : {u"bh (Bihari)"_qs, u"mo (Moldavian)"_qs, u"sg (Sangho)"_qs,
                                       u"si (Sinhalese)"_qs, u"tw (Twi)"_qs})
            if (t == telling)
                named << t;
    }
    EXPECT_EQ(serbian, (QStringList{u"sr (Serbian)"_qs, u"sr (Serbian)"_qs}));
    // Counts exact matches with the five texts above, so a row spelled in another way makes the
    // number fall below five.
    EXPECT_EQ(named.size(), 5);
}

// The note is about the engine the program comes with: shown at the first
// start only, and never to a user who has set an engine of their own.
TEST_F(NetharvestWindow, TheUnderMaintenanceNoteShowsOnceAndOnlyForTheDefaultEngine)
{
    // Counts over all notices since the test began. The list is not cleared in between, so 1 after
    // the first default start must still be 1 after the later ones.
    const auto notes = [this] {
        int n = 0;
        for (const TNotice &notice : notices.notices)
            n += notice.text.contains(u"Google parameters need further research"_qs) ? 1 : 0;
        return n;
    };
    // The fixture's window must be gone before the ini file is removed, or its parting write would
    // make the next start no longer a first one.
    form.reset();
    QFile::remove(GetIniFilename());
    {
        // The user's own engine, and their own search string.
        TForm1 own;
        // The engine is set before show(), because the note is decided when the window is shown.
        // The same holds for the custom search string in the next block.
        own.ElComboBoxGoogle->setCurrentText(server.base());
        own.show();
        EXPECT_EQ(notes(), 0);
    }
    QFile::remove(GetIniFilename());
    {
        TForm1 custom;
        custom.ElEditCustomSearchString->setText(server.base() + u"/search?q=x"_qs);
        custom.show();
        EXPECT_EQ(notes(), 0);
    }
    // The block above has closed, so its window has written the ini file already. Removing it now
    // makes the next window a true first start with the default engine.
    QFile::remove(GetIniFilename());
    {
        TForm1 first;
        first.show();
        EXPECT_EQ(notes(), 1);
    }
    // The ini file is kept from here on. The engine is checked to be still the default, so the
    // missing note is due to the earlier showing and not to a changed engine.
    for (int start = 0; start < 2; ++start) {
        TForm1 later;
        EXPECT_EQ(later.ElComboBoxGoogle->currentText(), u"www.google.com"_qs);
        later.show();
        EXPECT_EQ(notes(), 1) << start;
    }
}

// Six links lead to three saved pages. The repeated "/A.html" is fetched once, the link with
// "google" in its address and the one marked as a cache copy are never asked for, and "/A.html"
// and "/a.html" count as two pages. With the result page that makes four requests.
TEST_F(NetharvestWindow, DownloadFetchesTheResultPageAndSavesTheAcceptedLinks)
{
    server.Page("/search", Link("/A.html", "first") + Link("/a.html", "again, other case") +
                               Link("/google-skip.html", "skip") + Link("/cached.html", "a CaChE copy") +
                               Link("/Second.html", "second") + Link("/A.html", "first again"));
    server.Page("/A.html", "<html><body><p>Alpha   page</p><!-- note --></body></html>");
    server.Page("/a.html", "lower");
    server.Page("/google-skip.html", "skip");
    server.Page("/cached.html", "cache");
    server.Page("/Second.html", "<script>x()</script><div>Second &gt; first</div>");
    // Item 22 is table row 21, because of the empty entry on top. Just the code before the bracket
    // is sent as Accept-Language.
    form->ElComboBoxLanguage->setCurrentIndex(22);  // de
    Download();

    ASSERT_GE(server.Seen().size(), 1u);
    const auto first = server.Seen().front();
    EXPECT_EQ(first.target, "/search?as_q=alpha+beta&num=1000");
    EXPECT_EQ(first.userAgent, "Morvelin Netharvest 6");
    EXPECT_EQ(first.acceptLanguage, "de");
    // "/a.html" is a page of its own: paths differ by their case.
    for (const char *once : {"/A.html", "/a.html", "/Second.html"})
        EXPECT_EQ(server.CountOf(once), 1) << once;
    for (const char *never : {"/google-skip.html", "/cached.html"})
        EXPECT_EQ(server.CountOf(never), 0) << never;
    EXPECT_EQ(server.Seen().size(), 4u);

    const QString folder = u"alpha+beta/"_qs;
    EXPECT_EQ(FilesBelow(scratch.path()), (QStringList{folder + PageFile(u"/A.html"_qs), folder + PageFile(u"/Second.html"_qs),
                                                       folder + PageFile(u"/a.html"_qs)}));
    // The run of blanks shrinks to one, the comment is dropped and the end of the paragraph
    // becomes a CR LF pair.
    EXPECT_EQ(ScratchDir::read(scratch.file(folder + PageFile(u"/A.html"_qs))), Utf16Le(u"Alpha page\r\n"_qs));
    // The script's text is dropped along with its tags, and the entity &gt; is turned into the
    // character it stands for.
    EXPECT_EQ(ScratchDir::read(scratch.file(folder + PageFile(u"/Second.html"_qs))), Utf16Le(u"Second > first\r\n"_qs));
    EXPECT_EQ(form->save_folder, scratch.path() + u"/alpha+beta/"_qs);

    // Several pages are fetched at once and may finish in varying order, so both lists are sorted
    // before they are compared.
    QStringList saved = ItemTexts(form->ListBoxFilesSaved, true);
    saved.sort();
    EXPECT_EQ(saved, (QStringList{PageFile(u"/A.html"_qs), PageFile(u"/Second.html"_qs), PageFile(u"/a.html"_qs)}));
    QStringList ticked = ItemTexts(form->ListBoxURLs, true);
    ticked.sort();
    EXPECT_EQ(ticked, (QStringList{server.base() + u"/A.html"_qs, server.base() + u"/Second.html"_qs,
                                   server.base() + u"/a.html"_qs}));
    EXPECT_EQ(form->n_saved, 3);
    EXPECT_EQ(form->StatusPanel0->text(), u"3 files saved"_qs);
}

// With the empty entry chosen the header must be absent altogether. An empty value would not do,
// and since get_header_value gives an empty string in both cases, the server notes the header's
// presence in a flag of its own.
TEST_F(NetharvestWindow, NoLanguageSendsNoAcceptLanguage)
{
    server.Page("/search", "no links");
    Download();
    ASSERT_EQ(server.Seen().size(), 1u);
    EXPECT_FALSE(server.Seen()[0].hasAcceptLanguage);
}

// Checks how the controls are turned into the parameters of a run; they are filled when Download
// is pressed. Seconds become milliseconds (7 gives 7000), and each unit of minimum length counts
// as 500, so 50 gives 25000.
TEST_F(NetharvestWindow, SettingsReachTheParameters)
{
    server.Page("/search", "no links");
    form->ElSpinEditTimeOut->setValue(7);
    form->ElSpinEditMinFileLength->setValue(50);
    form->CheckboxContainedWords->setChecked(true);
    form->ElEditRequiredWords->setPlainText(u"alpha\n\nbeta"_qs);
    form->RadioButtonALL->setChecked(true);
    form->CheckBoxMinWords->setChecked(true);
    form->ElSpinEditMinWords->setValue(500);
    Download();
    EXPECT_EQ(form->parameters.ConnectTimeoutMS, 7000);
    EXPECT_EQ(form->parameters.MinBytes, 25000);
    EXPECT_TRUE(form->parameters.KWsActive);
    EXPECT_TRUE(form->parameters.allKWs);
    // The blank line typed between the words stays in the list as an empty entry.
    EXPECT_EQ(form->parameters.KWList, (QStringList{u"alpha"_qs, u""_qs, u"beta"_qs}));
    EXPECT_TRUE(form->parameters.MinWordsActive);
    EXPECT_EQ(form->parameters.MinWords, 500);
    EXPECT_TRUE(form->parameters.ProxyServer.isEmpty());

    // The largest minimum length does not overflow.
    form->ElSpinEditMinFileLength->setValue(form->ElSpinEditMinFileLength->maximum());
    Download();
    // At 500 a unit, values above 4294967 would pass the limit of a 32-bit integer (4294968 times
    // 500 is 2147484000), so the result is held at the largest int32_t instead of wrapping to a
    // negative minimum.
    EXPECT_EQ(form->parameters.MinBytes, std::numeric_limits<int32_t>::max());
}

// The limit of 50 stands for 25000, so "/short" is one character under it. "/longer" has 25005
// characters and contains "beta"; one of the two words is enough, since RadioButtonALL is not
// ticked here.
TEST_F(NetharvestWindow, MinimumLengthAndRequiredWordsDropPagesSilently)
{
    server.Page("/search", Link("/short", "s") + Link("/long", "l") + Link("/longer", "l2"));
    server.Page("/short", std::string(24999, 'a'));
    server.Page("/long", std::string(25000, 'b'), "text/plain");
    server.Page("/longer", "beta " + std::string(25000, 'c'), "text/plain");
    form->ElSpinEditMinFileLength->setValue(50);
    form->CheckboxContainedWords->setChecked(true);
    form->ElEditRequiredWords->setPlainText(u"alpha\nbeta"_qs);
    Download();
    // All three links are requested: the length and the words can be judged only after a page has
    // been fetched.
    EXPECT_EQ(server.Seen().size(), 4u);
    EXPECT_EQ(ItemTexts(form->ListBoxFilesSaved), QStringList{PageFile(u"/longer"_qs)});
    EXPECT_EQ(form->n_saved, 1);
    // A run that kept at least one page raises no notice about those it dropped.
    EXPECT_TRUE(notices.notices.isEmpty());
}

// Each case spoils one setting of an otherwise valid window. The click must be refused with one
// notice that names the missing input, and without a request to the server.
TEST_F(NetharvestWindow, InputChecksStartNothing)
{
    struct Case {
        const char *name;
        std::function<void(TForm1 &)> spoil;
        QString detail;
    };
    const QString missing = scratch.file(u"no-such-folder"_qs);
    const QList<Case> cases = {
        {"no folder", [&](TForm1 &f) { f.ElFolderNameEditFolder->SetText(missing); }, MVSelectFolder},
        {"empty folder", [](TForm1 &f) { f.ElFolderNameEditFolder->SetText(QString()); }, MVSelectFolder},
        {"no search words", [](TForm1 &f) { f.ElComboBoxSearch->setCurrentText(QString()); }, MVSearchWord},
        {"no engine", [](TForm1 &f) { f.ElComboBoxGoogle->setCurrentText(QString()); }, MVSearchEngineURL},
        {"custom file address", [](TForm1 &f) { f.ElEditCustomSearchString->setText(u"file:///etc/passwd"_qs); },
         MVSearchEngineURL},
    };
    for (const Case &c : cases) {
        // Every case needs a window of its own, or the setting spoiled by the case before would
        // still be in force and would raise the wrong notice.
        NewForm();
        c.spoil(*form);
        notices.notices.clear();
        form->ElPopupButtonDownload->click();
        // Checked straight after the click, with no waiting in between: the input is examined
        // before a run begins, not in the course of it.
        EXPECT_FALSE(form->Running()) << c.name;
        ASSERT_EQ(notices.notices.size(), 1) << c.name;
        EXPECT_TRUE(notices.notices[0].text.contains(c.detail)) << c.name;
    }
    EXPECT_TRUE(server.Seen().empty());
}

// A filled custom string takes the place of the engine's address. The third case shows it: its
// engine has a name that cannot be resolved, yet the request for "/custom" arrives, with its blank
// sent as %20.
TEST_F(NetharvestWindow, EngineAndCustomSearchStrings)
{
    server.Page("/search", "no links");
    server.Page("/custom", "no links");
    struct Case {
        QString engine;
        QString custom;
        std::string target;
    };
    const QString hostPort = u"127.0.0.1:"_qs + QString::number(server.port());
    const QList<Case> cases = {
        {u"http://"_qs + hostPort, {}, "/search?as_q=alpha+beta&num=1000"},
        {u"HTTP://"_qs + hostPort, {}, "/search?as_q=alpha+beta&num=1000"},
        {u"http://no-such-engine.invalid"_qs, server.base() + u"/custom?q=x y"_qs, "/custom?q=x%20y"},
    };
    // The order of the cases matters, because the history checks at the end expect the engines
    // newest first.
    for (const Case &c : cases) {
        form->ElComboBoxGoogle->setCurrentText(c.engine);
        form->ElEditCustomSearchString->setText(c.custom);
        // The server's record grows over the whole test, so each case is measured against the
        // count before it. One more means the result page was asked for exactly once.
        const size_t before = server.Seen().size();
        Download();
        ASSERT_EQ(server.Seen().size(), before + 1) << c.engine.toStdString();
        EXPECT_EQ(server.Seen().back().target, c.target);
    }
    // An https engine keeps its scheme: the plain-http loopback server
    // cannot answer it, and the run says so.
    server.Page("/s", "no links");
    // The custom string must be emptied here, since it would otherwise go on replacing the https
    // engine typed next.
    form->ElEditCustomSearchString->clear();
    form->ElComboBoxGoogle->setCurrentText(u"HTTPS://"_qs + hostPort);
    Download();
    EXPECT_TRUE(form->StatusPanel1->text().startsWith(u"Could not reach 127.0.0.1: "_qs))
        << form->StatusPanel1->text().toStdString();
    // Both boxes remember what was used, newest first.
    EXPECT_EQ(form->ElComboBoxGoogle->itemText(0), u"HTTPS://"_qs + hostPort);
    // The engine in the box is remembered although the custom string was used in its place, and
    // whether or not it could be reached. Addresses are kept as typed, capitals included.
    EXPECT_EQ(form->ElComboBoxGoogle->itemText(1), u"http://no-such-engine.invalid"_qs);
    EXPECT_EQ(form->ElComboBoxGoogle->itemText(2), u"HTTP://"_qs + hostPort);
    EXPECT_EQ(form->ElComboBoxSearch->itemText(0), u"alpha+beta"_qs);
    // Four runs with the same words leave one entry, not four.
    EXPECT_EQ(form->ElComboBoxSearch->count(), 1);
}

// A plus sign goes through as typed while a blank becomes %20, so "a+b" and "a b" give different
// queries. A slash at the end of the engine is not doubled. Letters outside ASCII are encoded byte
// by byte from UTF-8: the accented e is C3 A9 and becomes %C3%A9.
TEST(NetharvestSearchUrl, EncodedQueryAndHttpUnlessTypedOtherwise)
{
    struct Case {
        const char *engine;
        const char *words;
        const char *url;
    };
    const Case cases[] = {
        // No scheme typed: http.
        {"www.google.com", "corpus linguistics", "http://www.google.com/search?as_q=corpus%20linguistics&num=1000"},
        {"www.google.com/", "a+b", "http://www.google.com/search?as_q=a+b&num=1000"},
        // A typed scheme stays as typed.
        {"http://127.0.0.1:8080", "x", "http://127.0.0.1:8080/search?as_q=x&num=1000"},
        {"HTTPS://engine.example", "x", "HTTPS://engine.example/search?as_q=x&num=1000"},
        // Characters that would end or change the query are encoded.
        {"engine.example", "caf\xC3\xA9 & co=1#2?", "http://engine.example/search?as_q=caf%C3%A9%20%26%20co%3D1%232%3F&num=1000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchRequestUrl(QString::fromUtf8(c.engine), QString::fromUtf8(c.words)), QString::fromUtf8(c.url))
            << c.engine << " " << c.words;
}

// A failed search is laid at the door of what failed: the engine's host,
// or the proxy, which the reason then names.
TEST(NetharvestSearchFailed, NamesTheHostOrTheProxy)
{
    // The address has a port and a query, while the expected texts name just the host: neither
    // ":8080" nor the search words are repeated to the user.
    const QString url = u"http://engine.example:8080/search?as_q=x&num=1000"_qs;
    struct Case {
        bool unreachable, atProxy;
        QString error, proxy, said;
    };
    // The flags choose the wording. atProxy comes first: the last case is unreachable too, but its
    // text leaves out the engine. Otherwise unreachable picks "Could not reach" over "Search
    // failed at", and a proxy that was in use but not at fault is added in brackets.
    const Case cases[] = {
        {true, false, u"no server of that name was found"_qs, {},
         u"Could not reach engine.example: no server of that name was found"_qs},
        {false, false, u"HTTP error 500"_qs, {}, u"Search failed at engine.example: HTTP error 500"_qs},
        {false, false, u"HTTP error 502"_qs, u"proxy.example:3128"_qs,
         u"Search failed at engine.example: HTTP error 502 (through the proxy proxy.example:3128)"_qs},
        {true, true, u"the proxy proxy.example:3128 could not be reached"_qs, u"proxy.example:3128"_qs,
         u"Search failed: the proxy proxy.example:3128 could not be reached"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchFailedText(url, c.unreachable, c.atProxy, c.error, c.proxy).toStdString(),
                  c.said.toStdString());
}

// Checks the encoding at the far end, in the request as the server received it, so that a second
// encoding or a decoding on the way would show.
TEST_F(NetharvestWindow, SearchWordsAreSentPercentEncoded)
{
    server.Page("/search", "no links");
    form->ElComboBoxSearch->setCurrentText(u"corpus linguistics"_qs);
    Download();
    ASSERT_EQ(server.Seen().size(), 1u);
    EXPECT_EQ(server.Seen()[0].target, "/search?as_q=corpus%20linguistics&num=1000");
}

TEST_F(NetharvestWindow, AnUnreachableEngineIsReportedAndTheRunEndsWithinTheTimeOut)
{
    // A closed port, and a port that takes the connection but never answers.
    QTcpServer closedProbe;
    // Port 0 lets the system pick a free port. Once the probe is closed nobody listens there, so a
    // connection is refused at once.
    ASSERT_TRUE(closedProbe.listen(QHostAddress::LocalHost, 0));
    const int closedPort = closedProbe.serverPort();
    closedProbe.close();
    QTcpServer silent;
    // A listening socket lets the connection be made, but nothing here reads the request or
    // replies. The client gets past connecting and then has to run into its time-out.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    struct Case {
        int port;
        int timeoutSeconds;
    };
    // The refused port keeps a time-out of 5 seconds, which it should not need; the silent one
    // gets 1 second, as its case lasts as long as the time-out.
    for (const Case &c : {Case{closedPort, 5}, Case{int(silent.serverPort()), 1}}) {
        SCOPED_TRACE(c.port);
        form->ElComboBoxGoogle->setCurrentText(u"http://127.0.0.1:"_qs + QString::number(c.port));
        form->ElSpinEditTimeOut->setValue(c.timeoutSeconds);
        QElapsedTimer timer;
        timer.start();
        form->ElPopupButtonDownload->click();
        ASSERT_TRUE(RunUntil([this] { return !form->Running(); }, 20000));
        // Leaves 3 seconds beyond the time-out: 4 seconds in all for the silent port, 8 for the
        // closed one. The wait above allows 20 seconds, so a slow run is reported here with its
        // measured time.
        EXPECT_LT(timer.elapsed(), c.timeoutSeconds * 1000 + 3000);
        EXPECT_TRUE(form->StatusPanel1->text().startsWith(u"Could not reach 127.0.0.1: "_qs))
            << form->StatusPanel1->text().toStdString();
        EXPECT_FALSE(form->Searching());
    }
}

// Stop must break off a request already under way. The time-out is 100 seconds and the server
// holds the answer for up to 20, so an end within one second can come only from Stop.
TEST_F(NetharvestWindow, StopEndsARunThatWaitsForAnAnswerWithinASecond)
{
    server.Stall("/search");
    form->ElSpinEditTimeOut->setValue(100);
    form->ElPopupButtonDownload->click();
    // Waits until the server has the request. Pressed any sooner, Stop might end the run before
    // anything was waiting for an answer.
    ASSERT_TRUE(RunUntil([this] { return server.CountOf("/search?as_q=alpha+beta&num=1000") == 1; }));
    QElapsedTimer timer;
    timer.start();
    form->ButtonStop->click();
    ASSERT_TRUE(RunUntil([this] { return !form->Running(); }, 20000));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(form->StatusPanel1->text(), QString(MVStopped));
}

TEST_F(NetharvestWindow, AChosenLanguageCanBeClearedAndStaysClearedAfterARestart)
{
    server.Page("/search", "no links");
    EXPECT_EQ(form->ElComboBoxLanguage->currentIndex(), kNoLanguageItem);
    form->ElComboBoxLanguage->setCurrentIndex(22);  // de
    Download();
    ASSERT_EQ(server.Seen().size(), 1u);
    EXPECT_EQ(server.Seen()[0].acceptLanguage, "de");
    // The empty entry takes the choice back.
    form->ElComboBoxLanguage->setCurrentIndex(kNoLanguageItem);
    Download();
    ASSERT_EQ(server.Seen().size(), 2u);
    EXPECT_FALSE(server.Seen()[1].hasAcceptLanguage);
    EXPECT_TRUE(form->parameters.Language.isEmpty());
    // Destroying the window writes the cleared choice to the ini file, which the next window
    // reads.
    form.reset();
    {
        TForm1 again;
        // The box stores its items as well as the choice. Reading them back must not add a second
        // empty entry, which would make 141 items and shift every index by one.
        EXPECT_EQ(again.ElComboBoxLanguage->count(), 140);
        EXPECT_EQ(again.ElComboBoxLanguage->currentIndex(), kNoLanguageItem);
        EXPECT_TRUE(again.ElComboBoxLanguage->currentText().isEmpty());
        // A chosen one still comes back.
        again.ElComboBoxLanguage->setCurrentIndex(3);
    }
    {
        // Reads what the window before it wrote on leaving its scope: item 3, which differs from
        // both the empty entry and the earlier item 22.
        TForm1 third;
        EXPECT_EQ(third.ElComboBoxLanguage->currentIndex(), 3);
        EXPECT_EQ(third.ElComboBoxLanguage->currentText(), u"af (Afrikaans)"_qs);
    }
    // An ini file of the program before the empty entry: its 139 items and
    // no choice, or a choice by its text.
    for (const auto &[index, expected] : {std::pair{-1, 0}, std::pair{21, 22}}) {
        TMyIniFile ini(GetIniFilename());
        // The windows before have left 140 stored items in this section. They are erased so that
        // just the 139 rows of the older layout remain, as keys [v0] to [v138].
        ini.EraseSection(u"ElComboBoxLanguage"_qs);
        for (int row = 0; row < 139; ++row)
            ini.WriteString(u"ElComboBoxLanguage"_qs, u"[v%1]"_qs.arg(row), LanguageItemText(row));
        // The stored index counts without the empty entry. No choice, -1, must become item 0, and
        // index 21 must become item 22, so that the same language stays chosen although its place
        // has moved.
        ini.WriteInteger(u"ElComboBoxLanguage"_qs, u"i"_qs, index);
        // The file must be written before the next window is built, since a window reads its
        // settings on construction.
        ASSERT_TRUE(ini.UpdateFile());
        TForm1 old;
        EXPECT_EQ(old.ElComboBoxLanguage->count(), 140);
        EXPECT_EQ(old.ElComboBoxLanguage->currentIndex(), expected) << index;
    }
}

namespace {
// Kept outside the fixture because RecordHelpOpen is a plain function, with no object to reach
// members through. It outlives a single test, so the test empties it first.
QList<QUrl> helpOpened;
bool RecordHelpOpen(const QUrl &url)
{
    helpOpened << url;
    return true;
}
}  // namespace

TEST_F(NetharvestWindow, F1OpensTheWindowsHelpTopic)
{
    helpOpened.clear();
    const TOpenUrlProc previous = OpenUrlProc;
    OpenUrlProc = RecordHelpOpen;
    // The window's F1 key, anywhere in the window.
    auto *key = form->findChild<QShortcut *>(u"HelpKeyF1"_qs);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(key->context(), Qt::WindowShortcut);
    // Raises the shortcut's signal directly instead of sending a key press, which would need the
    // window to be shown and to have the keyboard focus. The key and its context are checked
    // separately above.
    QMetaObject::invokeMethod(key, "activated");
    OpenUrlProc = previous;
    ASSERT_EQ(helpOpened.size(), 1);
    EXPECT_EQ(helpOpened[0].toString(), BuildHelpPageURL(netharvestHelpContext));
}

// Two servers tell the routes apart: a direct request is recorded by server, one sent through the
// proxy by proxy. The second run must add nothing to server, because the proxy answers by itself
// and does not pass the request on.
TEST_F(NetharvestWindow, ProxyOnlyWhenTicked)
{
    TLoopbackServer proxy;
    proxy.ActAsProxy("no links");
    proxy.Start();
    server.Page("/search", "no links");
    form->ElEditProxyServer->setText(u"127.0.0.1"_qs);
    form->ElSpinEditProxyPort->setValue(proxy.port());
    form->ElEditProxyUsername->setText(u"user"_qs);
    form->ElEditProxyPassword->setText(u"secret"_qs);

    const std::string proxyUrl = proxy.base().toStdString();
    // http_proxy is a variable from which many HTTP clients take a proxy by default. Setting it
    // for the first run shows that the box decides and not the environment; it is unset again
    // before the second run.
    setenv("http_proxy", proxyUrl.c_str(), 1);
    Download();
    unsetenv("http_proxy");
    EXPECT_TRUE(proxy.Seen().empty());
    EXPECT_EQ(server.Seen().size(), 1u);

    form->CheckBoxProxy->setChecked(true);
    Download();
    ASSERT_EQ(proxy.Seen().size(), 1u);
    // A proxy is sent the whole address with scheme and host, not just the path, so it knows where
    // the request is meant to go.
    EXPECT_EQ(proxy.Seen()[0].target, server.base().toStdString() + "/search?as_q=alpha+beta&num=1000");
    EXPECT_EQ(proxy.Seen()[0].proxyAuthorization, "Basic " + QByteArray("user:secret").toBase64().toStdString());
    EXPECT_EQ(server.Seen().size(), 1u);
}

// The gate holds the result page back, so the second and third clicks and the Stop all fall while
// the search is still waiting. One request in the end means that the extra clicks started nothing
// and that no linked page was fetched after Stop.
TEST_F(NetharvestWindow, StopEndsTheScanAndADoubleClickStartsOneSearch)
{
    server.Page("/search", Link("/p1", "1") + Link("/p2", "2"));
    server.Gate("/search");
    server.Page("/p1", "page");
    form->ElPopupButtonDownload->click();
    form->ElPopupButtonDownload->click();
    ASSERT_TRUE(RunUntil([this] { return server.CountOf("/search?as_q=alpha+beta&num=1000") == 1; }));
    form->ElPopupButtonDownload->click();
    form->ButtonStop->click();
    // Opened only after Stop, so that the result page with its two links reaches a run already
    // stopped. The empty list shows that its links were not taken up.
    server.OpenGates();
    ASSERT_TRUE(RunUntil([this] { return !form->Running(); }));
    EXPECT_EQ(server.Seen().size(), 1u);
    EXPECT_EQ(form->ListBoxURLs->count(), 0);
}

// A second Download begins while a page of the first is still being fetched. The folder must
// belong to the search that found the page, not to whatever the boxes hold when the page arrives.
TEST_F(NetharvestWindow, LatePagesOfAStoppedSearchKeepTheirOwnFolder)
{
    server.Page("/search", Link("/late", "l"));
    server.Page("/late", "late page");
    server.Gate("/late");
    form->ElComboBoxSearch->setCurrentText(u"first"_qs);
    form->ElPopupButtonDownload->click();
    // Both conditions are needed: the late page must be in hand, and the scan must be over,
    // because a click during a search starts nothing.
    ASSERT_TRUE(RunUntil([this] { return server.CountOf("/late") == 1 && !form->Searching(); }));
    form->ElComboBoxSearch->setCurrentText(u"second"_qs);
    // The custom string decides which page is searched, while the words "second" still name the
    // folder.
    form->ElEditCustomSearchString->setText(server.base() + u"/other"_qs);
    server.Page("/other", Link("/now", "n"));
    server.Page("/now", "now page");
    form->ElPopupButtonDownload->click();
    server.OpenGates();
    ASSERT_TRUE(RunUntil([this] { return !form->Running(); }));
    EXPECT_EQ(FilesBelow(scratch.path()),
              (QStringList{u"first/"_qs + PageFile(u"/late"_qs), u"second/"_qs + PageFile(u"/now"_qs)}));
    // The gate opens after the second click, so both pages are saved after the count started again
    // from nothing.
    EXPECT_EQ(form->n_saved, 2);
}

// Three links fail or pass in different ways: "/gone" has a body but a 404 status, "/empty"
// succeeds with nothing in it, and "/ok" is saved. The same pages are then searched again with no
// folder to write to.
TEST_F(NetharvestWindow, FailedFetchesAndUnwritablePagesAreDroppedAndTheRunGoesOn)
{
    server.Page("/search", Link("/gone", "g") + Link("/empty", "e") + Link("/ok", "o"));
    server.Answer("/gone", 404, "an error page", "text/html");
    server.Page("/empty", "");
    server.Page("/ok", "fine");
    form->ElSpinEditMinFileLength->setValue(0);
    Download();
    // An empty page is as short as any and is not saved either.
    EXPECT_EQ(ItemTexts(form->ListBoxFilesSaved), (QStringList{PageFile(u"/ok"_qs)}));

    // A file where the search folder would go: nothing can be written.
    scratch.write(u"blocked"_qs, "in the way");
    form->ElComboBoxSearch->setCurrentText(u"blocked"_qs);
    Download();
    // The count is of this Download's files.
    EXPECT_EQ(form->n_saved, 0);
    EXPECT_EQ(form->ListBoxFilesSaved->count(), 0);
    // An address gets its tick when its page has been saved, so a failed write leaves it without
    // one.
    EXPECT_TRUE(ItemTexts(form->ListBoxURLs, true).isEmpty());
    EXPECT_EQ(ScratchDir::read(scratch.file(u"blocked"_qs)), QByteArray("in the way"));
    // A run that kept nothing says why, and where.
    ASSERT_EQ(notices.notices.size(), 1);
    // "/gone" is not counted as fetched, which leaves two: the empty page and the one that could
    // not be written. There is one notice, not two, since the first Download kept a page.
    EXPECT_EQ(notices.notices[0].text.toStdString(),
              "2 pages fetched, none kept: 1 empty, 1 could not be written in " + scratch.path().toStdString()
                  + "/blocked (a file of that name is in the way)");
    EXPECT_EQ(form->StatusPanel1->text(), notices.notices[0].text);
}

// A page that cannot be written says why and in which folder, in its line
// and in what the run says it kept.
TEST_F(NetharvestWindow, APageThatCannotBeWrittenSaysWhyAndWhere)
{
    server.Page("/search", Link("/p", "p"));
    server.Page("/p", "a page");
    struct Case {
        const char *what;
        QString words;
        QString reason;
    };
    scratch.write(u"blocked"_qs, "in the way");
    const QList<Case> cases = {
        {"a file where the folder goes", u"blocked"_qs, u"a file of that name is in the way"_qs},
        {"a full disk", u"full"_qs, u"No space left on device"_qs},
    };
    for (const Case &c : cases) {
        NewForm();
        notices.notices.clear();
        form->ElComboBoxSearch->setCurrentText(c.words);
        const QString folder = scratch.path() + u'/' + c.words;
        // The fault is set in both cases, yet the first must still report the file in the way:
        // that obstacle is met before the disk has a chance to be full.
        SetSaveFault(TSaveFault::NoSpace, 0, folder);
        Download();
        // The fault is not tied to the window, so it is cleared before the checks, where a failed
        // ASSERT could end the test.
        SetSaveFault(TSaveFault::None);
        const QString why = u"could not be written in "_qs + folder + u" ("_qs + c.reason + u')';
        const QStringList lines = ItemTexts(form->ListBoxURLs);
        EXPECT_TRUE(lines.contains(u"not saved, "_qs + why + u": "_qs + server.base() + u"/p"_qs))
            << c.what << "\n" << lines.join(u'\n').toStdString();
        ASSERT_EQ(notices.notices.size(), 1) << c.what;
        // A single reason that covers every fetched page is given as "all", even for one page,
        // instead of a count.
        EXPECT_EQ(notices.notices[0].text.toStdString(), "1 page fetched, none kept: all " + why.toStdString())
            << c.what;
    }
}

// "/p3" fails with status 500 and is not counted as fetched, so each text speaks of two pages.
// "/p1" has 3006 characters and "/p2" has 10, with two words each.
TEST_F(NetharvestWindow, ARunThatKeepsNoPageSaysWhy)
{
    struct Case {
        const char *what;
        std::function<void(TForm1 &)> set;
        QString said;  // empty: nothing is said
    };
    server.Page("/search", Link("/p1", "1") + Link("/p2", "2") + Link("/p3", "3"));
    server.Page("/p1", "alpha " + std::string(3000, 'a'), "text/plain");
    server.Page("/p2", "beta gamma", "text/plain");
    server.Answer("/p3", 500, "failed", "text/html");
    const QList<Case> cases = {
        {"all too short", [](TForm1 &f) { f.ElSpinEditMinFileLength->setValue(50); },
         u"2 pages fetched, none kept: all shorter than 50 KB"_qs},
        {"too short or too few words",
         [](TForm1 &f) {
             // The limit of 3 stands for 1500, which "/p1" passes before failing on the number of
             // words. "/p2" fails on both counts but is listed once, under its length.
             f.ElSpinEditMinFileLength->setValue(3);
             f.CheckBoxMinWords->setChecked(true);
             f.ElSpinEditMinWords->setValue(5);
         },
         u"2 pages fetched, none kept: 1 shorter than 3 KB, 1 with fewer than 5 words"_qs},
        {"without the required words",
         [](TForm1 &f) {
             f.CheckboxContainedWords->setChecked(true);
             f.ElEditRequiredWords->setPlainText(u"delta"_qs);
         },
         u"2 pages fetched, none kept: all without the required words"_qs},
        {"one kept", [](TForm1 &f) { f.ElSpinEditMinFileLength->setValue(1); }, QString()},
    };
    for (const Case &c : cases) {
        NewForm();
        notices.notices.clear();
        c.set(*form);
        Download();
        if (c.said.isEmpty()) {
            // A limit of 1 stands for 500: "/p1" is long enough and "/p2" is not. One kept page is
            // enough for nothing to be said.
            EXPECT_TRUE(notices.notices.isEmpty()) << c.what;
            EXPECT_EQ(form->n_saved, 1) << c.what;
            continue;
        }
        ASSERT_EQ(notices.notices.size(), 1) << c.what;
        EXPECT_EQ(notices.notices[0].text, c.said) << c.what;
        EXPECT_EQ(form->StatusPanel1->text(), c.said) << c.what;
        EXPECT_EQ(form->ListBoxFilesSaved->count(), 0) << c.what;
    }
    // These tallies are made by hand to reach cases the pages above do not: pages tried but none
    // fetched, the singular "1 page", and an empty tally, for which the text is empty.
    EXPECT_EQ(NoPageKeptText(TRunTally{3, 0, 0, 0, 0, 0, 0, 0, {}}, 50, 500), u"3 pages tried, none could be fetched"_qs);
    EXPECT_EQ(NoPageKeptText(TRunTally{1, 1, 0, 1, 0, 0, 0, 0, {}}, 50, 500), u"1 page fetched, none kept: all shorter than 50 KB"_qs);
    EXPECT_EQ(NoPageKeptText(TRunTally{}, 50, 500), QString());
}

// Lines in the address list may hold any text, so the window has to decide by the address what may
// be opened. Files are opened only while they still exist.
TEST_F(NetharvestWindow, DoubleClicksOpenOnlyWebAddressesAndSavedFiles)
{
    server.Page("/search", Link("/f", "f"));
    server.Page("/f", "saved");
    Download();
    // Puts two addresses into the list that are neither http nor https. The loop below then
    // double-clicks every line, the closing message included, and only the web address may come
    // through.
    form->TryingNewUrl(u"file:///etc/passwd"_qs);
    form->TryingNewUrl(u"javascript:alert(1)"_qs);
    for (int i = 0; i < form->ListBoxURLs->count(); ++i) {
        form->ListBoxURLs->setCurrentRow(i);
        form->ListBoxURLsDblClick();
    }
    EXPECT_EQ(openedUrls, QStringList{server.base() + u"/f"_qs});

    ASSERT_EQ(form->ListBoxFilesSaved->count(), 1);
    form->ListBoxFilesSaved->setCurrentRow(0);
    form->ListBoxFilesSavedDblClick();
    const QString file = scratch.path() + u"/alpha+beta/"_qs + PageFile(u"/f"_qs);
    EXPECT_EQ(openedFiles, QStringList{file});
    // With the file deleted its line is still listed, but a double click must no longer try to
    // open it.
    QFile::remove(file);
    form->ListBoxFilesSavedDblClick();
    EXPECT_EQ(openedFiles.size(), 1);

    // Without a selection nothing happens.
    form->ListBoxURLs->setCurrentRow(-1);
    form->ListBoxURLsDblClick();
    EXPECT_EQ(openedUrls.size(), 1);
}

TEST_F(NetharvestWindow, ClosingWhileFetchesRunWaitsForThemAndWritesTheIni)
{
    // One page that answers and twenty that do not: more than enough to fill every page job with a
    // stalled one once the quick page is done.
    std::string page = Link("/quick", "q");
    for (int i = 0; i < 20; ++i) {
        page += Link("/slow" + std::to_string(i), "s");
        server.Stall("/slow" + std::to_string(i));
    }
    server.Page("/search", page);
    server.Page("/quick", "quick page");
    form->ElSpinEditTimeOut->setValue(60);
    form->ElPopupButtonDownload->click();
    // The window handles no event until it closes. With every page job
    // stalled but the quick one, a ninth page request means the quick page
    // has been fetched; it is saved all the same, off the window's thread,
    // and what became of it waits in the window's queue.
    const size_t ninthPage = 2 + TMainWebDownloader::MaxPageJobs;
    const QString quickFile = scratch.file(u"alpha+beta/"_qs + PageFile(u"/quick"_qs));
    QElapsedTimer guard;
    guard.start();
    // Sleeps instead of using RunUntil, so that the window handles no event meanwhile. The guard
    // ends the loop after 30 seconds, and the ASSERTs below then report which half was missing.
    while ((server.Seen().size() < ninthPage || !QFile::exists(quickFile)) && guard.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.Seen().size(), ninthPage);
    ASSERT_TRUE(QFile::exists(quickFile));
    // The file is on the disk, but its line is still waiting in the window's queue.
    EXPECT_EQ(form->ListBoxFilesSaved->count(), 0);
    // Closing must end the stalled fetches and also deal with the waiting result, so that the page
    // saved earlier is listed and not lost.
    form->close();
    EXPECT_EQ(ItemTexts(form->ListBoxFilesSaved), QStringList{PageFile(u"/quick"_qs)});
    EXPECT_FALSE(form->Running());
    const size_t seenAtClose = server.Seen().size();
    form.reset();
    // Destroying the window must not start another of the pages still waiting: the count stays as
    // it was at closing.
    EXPECT_EQ(server.Seen().size(), seenAtClose);
    EXPECT_EQ(seenAtClose, ninthPage);
    EXPECT_EQ(FilesBelow(scratch.path()), QStringList{u"alpha+beta/"_qs + PageFile(u"/quick"_qs)});
    EXPECT_EQ(ScratchDir::read(scratch.file(u"alpha+beta/"_qs + PageFile(u"/quick"_qs))), Utf16Le(u"quick page"_qs));
    EXPECT_TRUE(QFile::exists(GetIniFilename()));
}

// Fills the boxes with values that differ from the fixture's, destroys the window and compares a
// new one with them. The password is the exception: it must come back empty and must not be found
// in the file.
TEST_F(NetharvestWindow, SettingsSurviveARestartButThePasswordNeverReachesTheIni)
{
    server.Page("/search", "no links");
    form->ElComboBoxSearch->setCurrentText(u"corpus words"_qs);
    form->ElComboBoxLanguage->setCurrentIndex(24);
    form->CheckboxContainedWords->setChecked(true);
    form->RadioButtonALL->setChecked(true);
    form->ElEditRequiredWords->setPlainText(u"alpha\nbeta"_qs);
    form->ElSpinEditMinWords->setValue(321);
    form->CheckBoxProxy->setChecked(true);
    form->ElEditProxyServer->setText(u"proxy.example"_qs);
    form->ElSpinEditProxyPort->setValue(8080);
    form->ElEditProxyUsername->setText(u"someone"_qs);
    form->ElEditProxyPassword->setText(u"pw-19af"_qs);
    Download();
    form.reset();

    const QString ini = TMyIniFile(GetIniFilename()).GetStrings().join(u'\n');
    EXPECT_FALSE(ini.contains(u"pw-19af"_qs));
    QFile raw(GetIniFilename());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // The raw bytes are searched twice, as UTF-16 and as eight-bit text, so the check does not
    // depend on how the ini file is encoded or on how the reader above splits it into lines.
    EXPECT_EQ(bytes.indexOf(Utf16Le(u"pw-19af"_qs)), -1);
    EXPECT_EQ(bytes.indexOf("pw-19af"), -1);

    TForm1 again;
    EXPECT_EQ(again.ElComboBoxSearch->currentText(), u"corpus words"_qs);
    EXPECT_EQ(again.ElComboBoxGoogle->currentText(), server.base());
    EXPECT_EQ(again.ElComboBoxLanguage->currentIndex(), 24);
    EXPECT_EQ(again.ElComboBoxLanguage->count(), 140);
    EXPECT_TRUE(again.CheckboxContainedWords->isChecked());
    EXPECT_TRUE(again.RadioButtonALL->isChecked());
    EXPECT_FALSE(again.RadioButtonANY->isChecked());
    EXPECT_EQ(again.ElEditRequiredWords->toPlainText(), u"alpha\nbeta"_qs);
    EXPECT_EQ(again.ElSpinEditMinWords->value(), 321);
    EXPECT_EQ(again.ElFolderNameEditFolder->Text(), scratch.path());
    EXPECT_TRUE(again.CheckBoxProxy->isChecked());
    EXPECT_EQ(again.ElEditProxyServer->text(), u"proxy.example"_qs);
    EXPECT_EQ(again.ElSpinEditProxyPort->value(), 8080);
    EXPECT_EQ(again.ElEditProxyUsername->text(), u"someone"_qs);
    EXPECT_TRUE(again.ElEditProxyPassword->text().isEmpty());
}

TEST_F(NetharvestWindow, ProxyBoxesStartFromTheSettingsStore)
{
    struct Case {
        QString port;
        int value;
    };
    // The store keeps the port as text. Text that is no number, an empty one, one too large and a
    // negative one all give 0, not the nearest allowed value.
    const QList<Case> cases = {{u"8080"_qs, 8080}, {u"abc"_qs, 0}, {u""_qs, 0}, {u"99999999"_qs, 0}, {u"-5"_qs, 0}};
    for (const Case &c : cases) {
        TProxySettingsRec rec;
        // Copies text into a fixed array one UTF-16 unit at a time and stops before the last
        // element, so that overlong text is cut short and cannot run past the end.
        auto put = [](auto &field, const QString &text) {
            for (qsizetype i = 0; i < text.size() && i + 1 < qsizetype(field.size()); ++i)
                field[std::size_t(i)] = text[i].unicode();
        };
        put(rec.server, u"store.proxy"_qs);
        put(rec.port, c.port);
        put(rec.user_name, u"store-user"_qs);
        put(rec.password, u"store-pw"_qs);
        ASSERT_TRUE(Tokvault().setValue(u"ProxySettings"_qs, rec.ToBytes()));
        // The new window is built after the store is filled, and without an ini file, so its proxy
        // boxes can have their values only from the store.
        NewForm();
        EXPECT_EQ(form->ElSpinEditProxyPort->value(), c.value) << c.port.toStdString();
        EXPECT_EQ(form->ElEditProxyServer->text(), u"store.proxy"_qs);
        EXPECT_EQ(form->ElEditProxyUsername->text(), u"store-user"_qs);
        EXPECT_EQ(form->ElEditProxyPassword->text(), u"store-pw"_qs);
    }
    // After a restart the ini's boxes win, but the password still comes
    // from the store.
    form->ElEditProxyServer->setText(u"ini.proxy"_qs);
    form.reset();
    TForm1 again;
    EXPECT_EQ(again.ElEditProxyServer->text(), u"ini.proxy"_qs);
    EXPECT_EQ(again.ElEditProxyPassword->text(), u"store-pw"_qs);
    // The store outlives the window and the fixture. Without this, windows of later tests in the
    // same process would start with these proxy settings.
    Tokvault().setValue(u"ProxySettings"_qs, QVariant());
}

// Looks for the password in the log of a run that used it. The run is made to fail at saving, so
// that the log is sure to hold something: without the "could not save" line, a log that was never
// written would pass as well.
TEST_F(NetharvestWindow, TheLogNeverHoldsTheProxyPassword)
{
    const QString log = scratch.file(u"run.log"_qs);
    QFile(log).open(QIODevice::WriteOnly);
    SetLogFilename(log);
    keeping_log = true;
    // The proxy answers the result page and the page it links alike.
    TLoopbackServer proxy;
    // The one page answers every address, so it serves as the result page with a link to "/p" and
    // as the page at "/p" itself.
    proxy.ActAsProxy(Link("/p", "p"));
    proxy.Start();
    scratch.write(u"blocked"_qs, "in the way");
    form->ElComboBoxSearch->setCurrentText(u"blocked"_qs);
    form->CheckBoxProxy->setChecked(true);
    form->ElEditProxyServer->setText(u"127.0.0.1"_qs);
    form->ElSpinEditProxyPort->setValue(proxy.port());
    form->ElEditProxyPassword->setText(u"pw-4d2b"_qs);
    Download();
    // The window is destroyed while the log is still on, so whatever is logged on the way out is
    // examined too. The log is then turned off, as its settings are global and would reach later
    // tests.
    form.reset();
    SetLogFilename(QString());
    keeping_log = false;
    const QByteArray written = ScratchDir::read(log);
    EXPECT_TRUE(written.contains("could not save")) << written.toStdString();
    EXPECT_FALSE(written.contains("pw-4d2b"));
}

// Both the words and the link try to climb out of the folder, with plain ".." parts and with
// slashes written as %2F. Pages are laid at more than one address so that the link finds one
// however its path is resolved.
TEST_F(NetharvestWindow, SearchWordsAndUrlsNeverLeaveTheSaveFolder)
{
    server.Page("/search", Link("/../../x/..%2F..%2Fy.txt", "p"));
    server.Page("/x/..%2F..%2Fy.txt", "page");
    server.Page("/y.txt", "page");
    // Each slash, the colon and the tab become an underscore, which gives the folder
    // ".._.._up__..". The dots may stay: without separators they are just part of a name.
    form->ElComboBoxSearch->setCurrentText(u"../../up:\t.."_qs);
    Download();
    const QStringList files = FilesBelow(scratch.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(u".._.._up__../"_qs)) << files[0].toStdString();
    // What follows the folder's name must be a single file name. Together with the count below,
    // this shows that everything lies in one folder directly under the scratch folder.
    EXPECT_FALSE(files[0].mid(files[0].indexOf(u'/') + 1).contains(u'/'));
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

// The closing line must add up: 3 tried is 2 saved and 1 skipped, where the 404 page counts as
// skipped. It is both the last line of the list and the text of the status panel.
TEST_F(NetharvestWindow, ADownloadSaysWhenItHasFinishedAndCountsOnlyItsOwnFiles)
{
    server.Page("/search", Link("/one", "1") + Link("/two", "2") + Link("/gone", "g"));
    server.Page("/one", "first page");
    server.Page("/two", "second page");
    server.Answer("/gone", 404, "not here", "text/html");
    Download();
    EXPECT_EQ(form->n_saved, 2);
    const QString closing = u"Download finished: 3 pages tried, 2 saved, 1 skipped"_qs;
    ASSERT_GE(form->ListBoxURLs->count(), 1);
    EXPECT_EQ(form->ListBoxURLs->item(form->ListBoxURLs->count() - 1)->text(), closing);
    EXPECT_EQ(form->StatusPanel1->text(), closing);

    // The next Download counts from nothing, as its list does.
    form->ElEditCustomSearchString->setText(server.base() + u"/other"_qs);
    server.Page("/other", Link("/three", "3"));
    server.Page("/three", "third page");
    Download();
    EXPECT_EQ(form->n_saved, 1);
    EXPECT_EQ(form->StatusPanel0->text().toStdString(), "1 file saved");
    EXPECT_EQ(ItemTexts(form->ListBoxFilesSaved), QStringList{PageFile(u"/three"_qs)});
    EXPECT_EQ(form->StatusPanel1->text(), u"Download finished: 1 page tried, 1 saved, 0 skipped"_qs);
}

// An image is no text, whatever it would pass; a page of style sheets and a
// few words has only those words.
TEST_F(NetharvestWindow, OnlyTextsAreSavedAndASkippedReplySaysWhy)
{
    // The length is given because the header holds zero bytes: taken as a C string it would end
    // after the first 8 of its 16 bytes.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // Adds 6000 words of plain letters, so the limit of 8 words would let the image pass. Only its
    // being an image can keep it out.
    for (int i = 0; i < 3000; ++i)
        png += "IDAT word ";
    std::string css = "<style>";
    // The style sheet is full of words as well. Counted with them the page would pass easily; by
    // its visible text it has five words, fewer than the eight required.
    for (int i = 0; i < 3000; ++i)
        css += "p.c" + std::to_string(i) + " { margin: 0 auto; }\n";
    server.Page("/search", Link("/img.png", "i") + Link("/styled.html", "s") + Link("/text.html", "t"));
    server.Page("/img.png", png, "image/png");
    server.Page("/styled.html", css + "</style><p>only five words are here</p>");
    server.Page("/text.html", "<p>" + std::string(20, ' ') + "one two three four five six seven eight nine ten</p>");
    form->CheckBoxMinWords->setChecked(true);
    form->ElSpinEditMinWords->setValue(8);
    Download();
    EXPECT_EQ(ItemTexts(form->ListBoxFilesSaved), QStringList{PageFile(u"/text.html"_qs)});
    EXPECT_TRUE(ItemTexts(form->ListBoxURLs).contains(
        NotSavedLineText(server.base() + u"/img.png"_qs, u"image/png is not a text"_qs)))
        << ItemTexts(form->ListBoxURLs).join(u'\n').toStdString();
    EXPECT_EQ(form->StatusPanel1->text(), u"Download finished: 3 pages tried, 1 saved, 2 skipped"_qs);
    // Nothing but the text page went to the disk.
    EXPECT_EQ(FilesBelow(scratch.path()), QStringList{u"alpha+beta/"_qs + PageFile(u"/text.html"_qs)});
}

TEST_F(NetharvestWindow, APageStillInHandIsShownWhileTheRunWaitsForIt)
{
    server.Page("/search", Link("/quick", "q") + Link("/silent", "s"));
    server.Page("/quick", "quick page");
    server.Gate("/quick");
    server.Stall("/silent");
    form->ElSpinEditTimeOut->setValue(60);
    form->ElPopupButtonDownload->click();
    // The quick page comes back only once the silent one is asked for, so
    // that it ends while the other is in hand however the jobs are timed.
    ASSERT_TRUE(RunUntil([this] { return server.CountOf("/silent") >= 1; }));
    server.OpenGates();
    const QString waiting = u"waiting for "_qs + server.base() + u"/silent"_qs;
    // The last page to end was the quick one, so a panel that merely showed the latest news would
    // not name the silent page. The long time-out keeps that page in hand until Stop.
    EXPECT_TRUE(RunUntil([&] { return form->StatusPanel1->text() == waiting; }))
        << form->StatusPanel1->text().toStdString();
    form->ButtonStopClick();
    ASSERT_TRUE(RunUntil([this] { return !form->Running(); }));
}

TEST_F(NetharvestWindow, EnterInTheSearchBoxStartsADownloadAndLongWordsDoNotWidenTheWindow)
{
    server.Page("/search", "no links");
    form->ElComboBoxSearch->setCurrentText(u"typed"_qs);
    // Emits the line edit's own signal, as Enter would. The handler is called directly, so the run
    // is already under way when the wait below begins.
    QMetaObject::invokeMethod(form->ElComboBoxSearch->lineEdit(), "returnPressed");
    ASSERT_TRUE(RunUntil([this] { return !form->Running(); }));
    EXPECT_EQ(server.CountOf("/search?as_q=typed&num=1000"), 1);
    EXPECT_EQ(form->ElComboBoxSearch->count(), 1);  // remembered once

    EXPECT_EQ(form->ElSpinEditTimeOut->suffix(), u" seconds"_qs);

    // Long words typed, or remembered from earlier searches, scroll in
    // their boxes: the window is as wide as one without them.
    const auto shownWidth = [](const QString &words) {
        // Each call measures a fresh window with the words among its remembered items and in its
        // box. It then doubles the text while the window is shown, which must not widen it either.
        TForm1 window;
        for (QComboBox *box : {window.ElComboBoxSearch, window.ElComboBoxGoogle}) {
            box->addItem(words);
            box->setCurrentText(words);
        }
        window.show();
        QCoreApplication::processEvents();
        const int width = window.width();
        window.ElComboBoxSearch->setCurrentText(words + words);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.width(), width);
        // The smallest allowed width is returned as well: a window may open at the usual width and
        // still be forced wider by its minimum size later.
        return std::pair{width, window.minimumSizeHint().width()};
    };
    form.reset();
    const auto [shortWidth, shortMinimum] = shownWidth(u"w"_qs);
    const auto [longWidth, longMinimum] = shownWidth(QString(400, u'w'));
    EXPECT_EQ(longWidth, shortWidth);
    EXPECT_EQ(longMinimum, shortMinimum);
}

// Every page that is not saved leaves a line saying why, and the run goes on.
TEST_F(NetharvestWindow, EveryPageNotSavedLeavesALineSayingWhy)
{
    server.Page("/search", Link("/gone", "g") + Link("/trickle", "t") + Link("/img", "i") + Link("/empty", "e")
                               + Link("/few", "f") + Link("/ok", "o"));
    server.Answer("/gone", 404, "an error page", "text/html");
    // A byte every 20 ms, for 8 seconds.
    server.Trickle("/trickle", std::string(400, 't'), 400, 20);
    server.Page("/img", std::string(5000, '\x01'), "image/png");
    server.Page("/empty", "");
    server.Page("/few", "two words");
    server.Page("/ok", "one two three four five");
    // Shortens the time a transfer may stay slow to 0.6 seconds, which keeps the test quick and
    // appears in the expected line.
    form->lowSpeedMS = 600;
    form->CheckBoxMinWords->setChecked(true);
    // "/few" has two words and "/ok" five. The empty page has too few words as well, but it must
    // be reported as empty, the plainer reason.
    form->ElSpinEditMinWords->setValue(4);
    Download();
    EXPECT_EQ(ItemTexts(form->ListBoxFilesSaved), QStringList{PageFile(u"/ok"_qs)});
    const QString b = server.base();
    const QStringList lines = ItemTexts(form->ListBoxURLs);
    for (const QString &line : {NotSavedLineText(b + u"/gone"_qs, u"not found (404)"_qs),
                                NotSavedLineText(b + u"/trickle"_qs, u"stalled, under 1024 bytes a second for 0.6 s"_qs),
                                NotSavedLineText(b + u"/img"_qs, u"image/png is not a text"_qs),
                                NotSavedLineText(b + u"/empty"_qs, u"empty"_qs),
                                NotSavedLineText(b + u"/few"_qs, u"fewer than 4 words"_qs)})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\nin\n" << lines.join(u'\n').toStdString();
    EXPECT_EQ(form->StatusPanel1->text(), u"Download finished: 6 pages tried, 1 saved, 5 skipped"_qs);
}

// Stop ends the transfers under way at once (the silent ones too, with a
// time-out of a minute), lets the pages waiting go and
// saves nothing after it: what is on the disk when Stop returns is what
// stays, and the window lists just that.
TEST_F(NetharvestWindow, StopEndsEveryFetchAndNothingIsSavedAfterIt)
{
    // Built once, about 3 MB, and static because Shared keeps only a pointer to it: the text must
    // outlive the server's use of it.
    static const std::string big = [] {
        std::string page;
        while (page.size() < 3000000)
            page += "<p>corpus word text concordance list</p>\n";
        return page;
    }();
    server.Shared("/big", &big);
    std::string page;
    for (int i = 0; i < 40; ++i)
        page += Link("/big" + std::to_string(i), "b");
    // Four jobs wait for answers that never come when Stop is pressed.
    for (int i = 0; i < 4; ++i) {
        // The silent links go in front of the forty large ones, so they are taken up first and are
        // in hand when Stop is pressed.
        page = Link("/silent" + std::to_string(i), "s") + page;
        server.Stall("/silent" + std::to_string(i));
    }
    server.Page("/search", page);
    form->ElSpinEditTimeOut->setValue(60);
    form->ElPopupButtonDownload->click();
    // Two saved pages show that saving is in full swing. Stopping any earlier could leave an empty
    // folder, and the comparisons below would prove little.
    ASSERT_TRUE(RunUntil([this] { return form->n_saved >= 2; }, 60000));
    QElapsedTimer timer;
    timer.start();
    form->ButtonStop->click();
    // Taken as soon as the click returns, before any waiting. A file that appears between here and
    // the end of the run would make the second listing differ.
    const QStringList onDiskAtStop = FilesBelow(scratch.path());
    ASSERT_TRUE(RunUntil([this] { return !form->Running(); }, 20000));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(FilesBelow(scratch.path()), onDiskAtStop);
    EXPECT_LT(onDiskAtStop.size(), 40);
    EXPECT_EQ(form->ListBoxFilesSaved->count(), onDiskAtStop.size());
    EXPECT_EQ(form->n_saved, onDiskAtStop.size());
    EXPECT_EQ(form->StatusPanel1->text(), QString(MVStopped));
    // Every page tried was saved (its line ticked) or has one line saying
    // why not; the silent ones were not fetched.
    const QStringList lines = ItemTexts(form->ListBoxURLs);
    const QStringList ticked = ItemTexts(form->ListBoxURLs, true);
    int tried = 0;
    for (const QString &line : lines) {
        if (!line.startsWith(server.base()))
            continue;
        ++tried;
        const int saying = int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) {
            // The ending includes the colon and the blank before the address, and runs to the end
            // of the line, so "/big1" does not match the line for "/big11".
            return l.startsWith(u"not saved, "_qs) && l.endsWith(u": "_qs + line);
        }));
        // The sum must be 1: a page is either ticked or explained. 0 would be a page dropped
        // without a word, 2 one that is both saved and reported as not saved.
        EXPECT_EQ(saying + int(ticked.contains(line)), 1) << line.toStdString();
        if (line.contains(u"/silent"_qs))
            EXPECT_TRUE(lines.contains(NotSavedLineText(line, NotFetchedStoppedText()))) << line.toStdString();
    }
    EXPECT_GE(tried, 4);
    EXPECT_EQ(ticked.size(), onDiskAtStop.size());
}

// What went wrong with a page or with the search is said in plain words in
// the list, with the address it happened at; a search that failed says so
// there, not only that no page was tried, and a proxy's failure is the
// proxy's, not the engine's.
TEST_F(NetharvestWindow, EveryFailureIsSaidInPlainWordsInTheList)
{
    // The probe is destroyed when the function returns, so its port is free and refuses
    // connections. The number is used twice: for a page's address and for a proxy that is not
    // listening.
    const QString closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return QString::number(probe.serverPort());
    }();
    server.Answer("/to-file", 302, "", "text/plain", {{"Location", "file:///etc/passwd"}});
    // Names ending in .invalid are reserved and do not resolve, so this link fails at the name
    // lookup, before a connection is tried.
    server.Page("/search", Link("/to-file", "f") + "<a href=\"http://no-such-host.invalid/x\">u</a>"
                               + "<a href=\"http://127.0.0.1:" + closedPort.toStdString() + "/c\">c</a>");
    Download();
    const QString b = server.base();
    QStringList lines = ItemTexts(form->ListBoxURLs);
    for (const QString &line :
         {NotSavedLineText(b + u"/to-file"_qs,
                           u"redirected to file:///etc/passwd, which is not an http or https address"_qs),
          NotSavedLineText(u"http://no-such-host.invalid/x"_qs, u"no server of that name was found"_qs),
          NotSavedLineText(u"http://127.0.0.1:"_qs + closedPort + u"/c"_qs,
                           u"the server refused the connection or could not be reached"_qs)})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\nin\n" << lines.join(u'\n').toStdString();

    TLoopbackServer refusing;
    refusing.RefuseAsProxy();
    refusing.Start();
    TSelfSignedServer selfSigned;
    ASSERT_TRUE(selfSigned.listening());
    const QString refusingProxy = u"127.0.0.1:"_qs + QString::number(refusing.port());
    struct Case {
        const char *what;
        QString custom;  // the search's address
        int proxyPort;   // 0: no proxy
        QString said;
    };
    // Three failures of the search itself: at the server's certificate, at a proxy that answers
    // with 407 and at a proxy nobody listens on. In the last two the text names the proxy and
    // leaves out the address searched.
    const QList<Case> cases = {
        {"a certificate nobody signed", selfSigned.base() + u"/search"_qs, 0,
         u"Search failed at 127.0.0.1: the server's certificate could not be trusted, so the secure connection was "
         u"refused"_qs},
        {"a proxy that refuses the password", b + u"/search"_qs, refusing.port(),
         u"Search failed: the proxy "_qs + refusingProxy + u" refused the user name or password (407)"_qs},
        {"a proxy not listening", b + u"/search"_qs, closedPort.toInt(),
         u"Search failed: the proxy 127.0.0.1:"_qs + closedPort + u" could not be reached"_qs},
    };
    for (const Case &c : cases) {
        form->ElEditCustomSearchString->setText(c.custom);
        form->CheckBoxProxy->setChecked(c.proxyPort != 0);
        form->ElEditProxyServer->setText(u"127.0.0.1"_qs);
        form->ElSpinEditProxyPort->setValue(c.proxyPort);
        form->ElEditProxyUsername->setText(u"user"_qs);
        form->ElEditProxyPassword->setText(u"pw-0b9e"_qs);
        Download();
        lines = ItemTexts(form->ListBoxURLs);
        // The whole list is compared, so the failure must be its one line: nothing left from the
        // run before, and no closing line after it.
        EXPECT_EQ(lines.join(u'\n').toStdString(), c.said.toStdString()) << c.what;
        EXPECT_EQ(form->StatusPanel1->text().toStdString(), c.said.toStdString()) << c.what;
    }
}

// After Stop every link the search found and did not save has a line:
// those being fetched and those never asked for alike.
TEST_F(NetharvestWindow, AfterStopEveryLinkFoundSaysItWasStoppedBeforeItWasFetched)
{
    std::string page;
    QStringList links;
    // Three times as many links as page jobs: a third are being fetched when Stop is pressed, the
    // other two thirds have not been asked for.
    for (int i = 0; i < 3 * TMainWebDownloader::MaxPageJobs; ++i) {
        const std::string path = "/silent" + std::to_string(i);
        page += Link(path, "s");
        server.Stall(path);
        links << server.base() + QString::fromStdString(path);
    }
    server.Page("/search", page);
    form->ElSpinEditTimeOut->setValue(60);
    form->ElPopupButtonDownload->click();
    // One request for the result page and one for each job. The number cannot go higher, since
    // every job is held by a stalled page, so the wait ends in a known state.
    ASSERT_TRUE(RunUntil([this] { return int(server.Seen().size()) == 1 + TMainWebDownloader::MaxPageJobs; }));
    form->ButtonStop->click();
    ASSERT_TRUE(RunUntil([this] { return !form->Running(); }));
    const QStringList lines = ItemTexts(form->ListBoxURLs);
    // Each link must have exactly one line of its own. The comparison is of the whole line, so
    // "/silent1" is not taken for "/silent10".
    for (const QString &link : links)
        EXPECT_EQ(lines.count(u"not saved, stopped before it was fetched: "_qs + link), 1)
            << link.toStdString() << "\nin\n" << lines.join(u'\n').toStdString();
    EXPECT_EQ(form->StatusPanel1->text(), QString(MVStopped));
}

// A page's address of 340 characters in the status bar is shortened in its
// middle, whole in the tool tip: the window keeps its width, on the screen.
TEST_F(NetharvestWindow, ALongAddressKeepsTheWindowWithinTheScreen)
{
    // The 6 stands for the leading slash and the five characters of "/tail", so address and path
    // come to 340 characters whatever the length of the port.
    const std::string path = "/" + std::string(340 - server.base().size() - 6, 'l') + "/tail";
    const QString url = server.base() + QString::fromStdString(path);
    ASSERT_EQ(url.size(), 340);
    server.Page("/search", Link(path, "long"));
    server.Page(path, "the long page");
    // Holds the page back so that its address stays in the status panel while the window is
    // measured.
    server.Gate(path);
    form->show();
    QCoreApplication::processEvents();
    const int width = form->width();
    const QRect screen = form->screen()->availableGeometry();
    ASSERT_LE(form->frameGeometry().width(), screen.width());
    form->ElPopupButtonDownload->click();
    // text() gives the whole address and shownText() what fits on the panel. Waiting for the first
    // makes sure that the long address has arrived before the width is compared.
    ASSERT_TRUE(RunUntil([&] { return form->StatusPanel1->text() == url; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->width(), width);
    EXPECT_LE(form->frameGeometry().width(), screen.width());
    const QString shown = form->StatusPanel1->shownText();
    EXPECT_LT(shown.size(), url.size());
    // Both ends must remain readable: the host at the front and "/tail" at the back, with the
    // ellipsis between them.
    EXPECT_TRUE(shown.startsWith(u"http://127.0.0.1"_qs)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u"/tail"_qs)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u'\u2026'));
    EXPECT_EQ(form->StatusPanel1->toolTip(), url);
    // A wider window shows the whole address.
    form->resize(form->fontMetrics().horizontalAdvance(url) * 2, form->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StatusPanel1->shownText(), url);
    // Lets the held page come through, so that the run ends by itself before the fixture destroys
    // the window.
    server.OpenGates();
    ASSERT_TRUE(RunUntil([this] { return !form->Running(); }));
}

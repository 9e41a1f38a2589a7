/*
 * Exercises link scanning, URL handling, page decoding, single-page fetching and the
 * multi-threaded search against servers on the loopback address, so the results do not depend on
 * outside sites. The first tests call plain functions with tables of input and expected output.
 * The fetch tests register paths on a server owned by the fixture, call FetchPage, and compare the
 * result with what the server recorded. The search tests set the address and parameters on a
 * TMainWebDownloader, call Start, and wait for AllEnded. Page handlers run on the saver thread
 * while signals are received in the test thread, so state shared during a run is atomic and plain
 * lists are read after the end.
 */
#include "programs/netharvest/web_bot_threaded_unit_new.h"

#include "loopback_server.h"
#include "self_signed_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

using netharvest_test::TLoopbackServer;
using netharvest_test::TSelfSignedServer;

namespace {

using testsupport::RunUntil;

// A port on which nothing listens.
int ClosedPort()
{
    // Port 0 lets the system pick a free port. The number is read before close(), because
    // serverPort() gives 0 on a server that is not listening.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Only the time-out is set here; the other parameters keep the defaults of TNetharvParams, so a
// test that depends on one, such as MinBytes or the proxy, sets it itself. Tests that want a
// time-out to happen pass a few hundred milliseconds, and tests that must not meet one pass up to
// a minute.
TNetharvParams Params(int timeoutMs = 5000)
{
    TNetharvParams p;
    p.ConnectTimeoutMS = timeoutMs;
    return p;
}

}  // namespace

TEST(LinkScan, TakesLinksAsThePageWritesThemAndSkipsTheRightOnes)
{
    // The name is printed when a row fails, since the comparison alone would not tell which input
    // was used.
    struct Case {
        const char *name;
        QString page;
        QStringList links;
    };
    const QList<Case> cases = {
        {"plain", u"<a href=\"http://a.org/x\">X</a>"_qs, {u"http://a.org/x"_qs}},
        {"own case kept", u"<A HREF=\"HTTP://A.org/UpPer\">x</A>"_qs, {u"HTTP://A.org/UpPer"_qs}},
        {"https", u"<a href=\"https://a.org/s\">s</a>"_qs, {u"https://a.org/s"_qs}},
        {"google in any case", u"<a href=\"http://www.GooGLE.com/x\">g</a><a href=\"http://b/\">b</a>"_qs,
         {u"http://b/"_qs}},
        {"cache in the anchor", u"<a href=\"http://c/1\">in CaChE</a><a href=\"http://c/2\">two</a>"_qs,
         {u"http://c/2"_qs}},
        {"not http", u"<a href=\"ftp://f/\">f</a><a href=\"/rel\">r</a><a href='http://q/'>q</a>"_qs, {}},
        {"no closing quote ends", u"<a href=\"http://a/1\">1</a><a href=\"http://a/2>2</a>"_qs,
         {u"http://a/1"_qs}},
        {"no > ends", u"<a href=\"http://a/1\">1</a><a href=\"http://a/2\""_qs, {u"http://a/1"_qs}},
        {"no </a> means an empty anchor", u"<a href=\"http://a/1\">cache-free"_qs, {u"http://a/1"_qs}},
        // A dotted capital I lower-cases to two units in a whole-string
        // lower-casing; per unit the positions still agree.
        {"positions kept", u"\u0130\u0130\u0130<a href=\"http://a/\u0130X\">x</a>"_qs, {u"http://a/\u0130X"_qs}},
        {"duplicates are the caller's", u"<a href=\"http://d/\">1</a><a href=\"http://D/\">2</a>"_qs,
         {u"http://d/"_qs, u"http://D/"_qs}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScanResultPageLinks(c.page), c.links) << c.name;
}

TEST(LinkScan, GoOnFalseEndsTheScan)
{
    // Both links would be taken if the callback allowed it, so a shorter result comes from the
    // callback alone.
    const QString page = u"<a href=\"http://a/1\">1</a><a href=\"http://a/2\">2</a>"_qs;
    int asked = 0;
    // The first question gives 1 <= 1, true, and the second 2 <= 1, false, so one link is taken.
    // Together with the next check, which expects nothing when the first answer is false, this
    // fixes that the scan asks before it takes a link.
    EXPECT_EQ(ScanResultPageLinks(page, [&] { return ++asked <= 1; }), QStringList{u"http://a/1"_qs});
    EXPECT_TRUE(ScanResultPageLinks(page, [] { return false; }).isEmpty());
}

TEST(Urls, OnlyHttpAndHttpsAndEncoding)
{
    // The scheme is matched without regard to case but must be complete and stand at the very
    // start: httpx and an address with a leading blank are both refused, and so is an empty
    // string.
    const QList<std::pair<QString, bool>> schemes = {
        {u"http://a"_qs, true},   {u"HTTPS://a"_qs, true},     {u"Http://a"_qs, true},
        {u"file:///etc"_qs, false}, {u"ftp://a"_qs, false},    {u"javascript:x"_qs, false},
        {u"httpx://a"_qs, false}, {u" http://a"_qs, false},   {u""_qs, false},
    };
    for (const auto &[url, ok] : schemes)
        EXPECT_EQ(IsHttpOrHttpsUrl(url), ok) << url.toStdString();

    // These three fix that encoding can be applied to an address that is already encoded: a blank
    // becomes %20, but an existing %20 stays as it is and does not turn into %2520. A letter
    // outside ASCII is written as its UTF-8 bytes, so U+00E4 gives %C3%A4.
    EXPECT_EQ(EncodedUrl(u"http://h/a b"_qs), u"http://h/a%20b"_qs);
    EXPECT_EQ(EncodedUrl(u"http://h/a%20b"_qs), u"http://h/a%20b"_qs);
    EXPECT_EQ(EncodedUrl(u"http://h/\u00e4?q=x y"_qs), u"http://h/%C3%A4?q=x%20y"_qs);
}

TEST(PageDecoding, CharsetFromHeaderThenMetaThenUtf8ThenWindows1252)
{
    struct Case {
        const char *name;
        QByteArray body;
        QByteArray contentType;
        QString text;
    };
    // The bodies are chosen so that a wrong charset gives a different text. Byte C1 is U+0411 in
    // windows-1251 but U+0430 in KOI8-R, and byte 80 is the euro sign in Windows-1252. Literals
    // such as "a\xff" "b" are split because a hex escape takes in all hex digits that follow, and
    // b is one. Bodies with NUL bytes are given with their length, since a QByteArray made from a
    // plain literal would end at the first NUL. In "UTF-16 NUL dropped" the six bytes are the
    // units a, NUL and b, and the middle one goes.
    const QList<Case> cases = {
        {"header wins", "\xc0\xc1", "text/html; charset=windows-1251", u"\u0410\u0411"_qs},
        {"header quoted, any case", "\xe9", "text/html; CHARSET=\"ISO-8859-1\"", u"\u00e9"_qs},
        {"meta charset", "<meta charset=\"koi8-r\">\xc1", "text/html", u"<meta charset=\"koi8-r\">\u0430"_qs},
        {"meta http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\xc0",
         "", u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\u0410"_qs},
        {"valid UTF-8", "caf\xc3\xa9", "text/html", u"caf\u00e9"_qs},
        {"else Windows-1252", "caf\xe9 \x80", "text/html", u"caf\u00e9 \u20ac"_qs},
        {"bad UTF-8 under a UTF-8 header", "a\xff" "b", "text/html; charset=utf-8", u"a\ufffdb"_qs},
        {"bad Shift-JIS byte", "a\x81\x20" "b", "text/html; charset=shift_jis", u"a\ufffd b"_qs},
        {"unknown label falls through", "caf\xc3\xa9", "text/html; charset=no-such-set", u"caf\u00e9"_qs},
        // NUL is no character of a text, whatever the charset.
        {"NUL bytes dropped", QByteArray("a\0b\0\0c", 6), "text/html", u"abc"_qs},
        {"NUL bytes dropped, Windows-1252", QByteArray("caf\xe9\0!", 6), "text/html", u"caf\u00e9!"_qs},
        {"UTF-16 NUL dropped", QByteArray("a\0\0\0b\0", 6), "text/html; charset=utf-16le", u"ab"_qs},
        // "utf-16" without a byte-order mark is read little-endian, as
        // browsers read it; a mark decides the order and is no character.
        {"utf-16 without a mark", QByteArray("h\0i\0\x10\x04", 6), "text/html; charset=utf-16", u"hi\u0410"_qs},
        {"UTF-16 label in capitals", QByteArray("h\0i\0", 4), "text/html; charset=UTF-16", u"hi"_qs},
        {"utf-16 little-endian mark", QByteArray("\xff\xfeh\0i\0", 6), "text/html; charset=utf-16", u"hi"_qs},
        {"utf-16 big-endian mark", QByteArray("\xfe\xff\0h\0i", 6), "text/html; charset=utf-16", u"hi"_qs},
        {"utf-16be label", QByteArray("\0h\0i", 4), "text/html; charset=utf-16be", u"hi"_qs},
    };
    // An undecodable byte is expected to cost one U+FFFD and no more: after 81 20 under Shift-JIS
    // the blank is still there, so the text behind a bad byte is not swallowed.
    for (const Case &c : cases)
        EXPECT_EQ(DecodePageBytes(c.body, c.contentType), c.text) << c.name;
}

// googletest builds a new fixture for each test, so every test gets its own server with empty
// request records. Paths are registered after the server has started, which is why a test can put
// server.base() into a page or a Location header.
class Fetching : public ::testing::Test {
protected:
    void SetUp() override { server.Start(); }
    TLoopbackServer server;
};

TEST_F(Fetching, SendsUserAgentAndLanguageOnlyWhenGiven)
{
    server.Page("/p", "<p>hello</p>");
    TNetharvParams p = Params();
    p.Language = u"de"_qs;
    TFetchResult r = FetchPage(server.base() + u"/p"_qs, p);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.text, u"<p>hello</p>"_qs);
    // The same parameters are used again with the language emptied, so the two requests differ in
    // nothing else.
    p.Language.clear();
    ASSERT_TRUE(FetchPage(server.base() + u"/p"_qs, p).ok);
    // The requests are in the order of the two fetches: index 0 was sent with a language, index 1
    // without. The second check asks whether the header was there at all, because an empty
    // Accept-Language header would not do.
    const auto seen = server.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].userAgent, "Morvelin Netharvest 6");
    EXPECT_EQ(seen[0].acceptLanguage, "de");
    EXPECT_FALSE(seen[1].hasAcceptLanguage);
    EXPECT_EQ(UserAgentText(), u"Morvelin Netharvest 6"_qs);
}

TEST_F(Fetching, FailuresGiveNoText)
{
    // The error pages have bodies of their own, so an empty text below shows that the body of a
    // failed answer is thrown away and not passed on as a page.
    server.Answer("/missing", 404, "<p>not found page</p>", "text/html");
    server.Answer("/broken", 500, "<p>error page</p>", "text/html");
    server.Answer("/to-file", 302, "", "text/plain", {{"Location", "file:///etc/passwd"}});
    server.Answer("/to-ftp", 302, "", "text/plain", {{"Location", "ftp://127.0.0.1/x"}});
    server.Answer("/loop", 302, "", "text/plain", {{"Location", "/loop"}});
    const QString closed = u"http://127.0.0.1:"_qs + QString::number(ClosedPort()) + u"/x"_qs;
    struct Case {
        const char *name;
        QString url;
    };
    const QList<Case> cases = {
        {"404", server.base() + u"/missing"_qs},
        {"500", server.base() + u"/broken"_qs},
        {"redirect to file", server.base() + u"/to-file"_qs},
        {"redirect to ftp", server.base() + u"/to-ftp"_qs},
        {"endless redirects", server.base() + u"/loop"_qs},
        {"refused", closed},
        {"file scheme", u"file:///etc/passwd"_qs},
        {"ftp scheme", u"ftp://127.0.0.1/"_qs},
    };
    // A failed fetch must give both ok false and an empty text, whether it failed before
    // connecting, as with the file scheme, or after a complete answer, as with the 404.
    for (const Case &c : cases) {
        const TFetchResult r = FetchPage(c.url, Params());
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.text.isEmpty()) << c.name;
    }
    // Five redirects are followed at most, so the server may see the first request and five more,
    // six in all.
    EXPECT_LE(server.CountOf("/loop"), 6);
}

TEST_F(Fetching, FollowsAFewHttpRedirects)
{
    // The first redirect gives a path relative to the current address, the second a complete
    // address, so both forms of Location have to be resolved on the way to /end.
    server.Answer("/r1", 301, "", "text/plain", {{"Location", "/r2"}});
    server.Answer("/r2", 302, "", "text/plain", {{"Location", server.base().toStdString() + "/end"}});
    server.Page("/end", "arrived");
    const TFetchResult r = FetchPage(server.base() + u"/r1"_qs, Params());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.text, u"arrived"_qs);
}

TEST_F(Fetching, BodiesAreBounded)
{
    // With the bound of 100000 used below, /big is twice over it and /fits meets it exactly, which
    // fixes that a page of just the bound is still taken.
    server.Page("/big", std::string(200000, 'a'), "text/plain");
    server.Page("/fits", std::string(100000, 'a'), "text/plain");
    server.Endless("/endless");
    // Ten megabytes of zeros in a deflate stream of a few kilobytes.
    const QByteArray packed = qCompress(QByteArray(10 * 1024 * 1024, '\0'), 9).mid(4);
    // qCompress puts the unpacked length in four bytes before the zlib data. mid(4) cuts them off
    // and leaves a bare zlib stream, which is what the deflate content encoding means in HTTP.
    server.Answer("/bomb", 200, packed.toStdString(), "application/octet-stream", {{"Content-Encoding", "deflate"}});
    // The arguments after the parameters are the cancel flag, here none, and the largest number of
    // bytes accepted.
    EXPECT_FALSE(FetchPage(server.base() + u"/big"_qs, Params(), nullptr, 100000).ok);
    EXPECT_TRUE(FetchPage(server.base() + u"/fits"_qs, Params(), nullptr, 100000).ok);
    EXPECT_FALSE(FetchPage(server.base() + u"/endless"_qs, Params(), nullptr, 1000000).ok);
    // The bound of 1000000 has to be held against the unpacked bytes. The packed body is a few
    // kilobytes and far below it, while the 10485760 zeros it unpacks to are over it.
    const TFetchResult bomb = FetchPage(server.base() + u"/bomb"_qs, Params(), nullptr, 1000000);
    EXPECT_FALSE(bomb.ok);
    EXPECT_TRUE(bomb.text.isEmpty());
}

TEST_F(Fetching, AStalledServerFailsAfterTheTimeOut)
{
    // The server takes the request and answers nothing, so the 500 ms time-out is what ends the
    // fetch.
    server.Stall("/stall");
    const TFetchResult r = FetchPage(server.base() + u"/stall"_qs, Params(500));
    EXPECT_FALSE(r.ok);
}

// The time-out is for connecting and for each wait for the next byte: a
// page that comes slowly but steadily is read whole, one that stops coming
// ends.
TEST_F(Fetching, TheTimeOutEndsAStallNotASlowPage)
{
    // Numbered pieces make a lost, doubled or swapped piece show up when the text is compared as a
    // whole.
    std::string body;
    for (int i = 0; i < 20; ++i)
        body += "piece " + std::to_string(i) + " of a slow page. ";
    // Twenty pieces 100 ms apart: two seconds in all, five times the time-out.
    server.Trickle("/slow", body, 20, 100);
    // This server sends a beginning and then falls silent, in contrast to Stall, where no answer
    // starts. The difference decides the value of unreachable below.
    server.StallAfter("/stops", "<p>the start of a page that stops");
    QElapsedTimer timer;
    timer.start();
    const TFetchResult slow = FetchPage(server.base() + u"/slow"_qs, Params(400));
    ASSERT_TRUE(slow.ok) << slow.error.toStdString() << " after " << timer.elapsed() << " ms";
    EXPECT_EQ(slow.text, QString::fromStdString(body));
    // Twenty pieces have nineteen pauses of 100 ms between them, so the page cannot be complete
    // before 1900 ms. A shorter time would mean that the server did not send slowly and that the
    // test had shown nothing.
    EXPECT_GE(timer.elapsed(), 1900);

    timer.restart();
    const TFetchResult stopped = FetchPage(server.base() + u"/stops"_qs, Params(400));
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.text.isEmpty());
    // An answer came: the server is reachable, it stopped sending.
    EXPECT_FALSE(stopped.unreachable);
    // The time-out is 400 ms; the rest up to 2500 ms is room for a busy machine.
    EXPECT_LT(timer.elapsed(), 2500);
}

// A server that keeps sending, but a byte now and then, ends as stalled
// once the transfer has stayed under the rate for the time set; one that
// sends steadily enough is read whole however long it takes.
TEST_F(Fetching, ATransferTooSlowForTheTimeSetEndsAsStalled)
{
    std::string body(400, 'x');
    // A byte every 20 ms: 50 bytes a second, for 8 seconds.
    server.Trickle("/trickle", body, 400, 20);
    // Twenty pieces of 600 bytes, lettered a to t, make 12000 bytes whose order can be checked.
    std::string steady;
    for (int i = 0; i < 20; ++i)
        steady += std::string(600, char('a' + i % 26));
    // 600 bytes every 50 ms: 12,000 bytes a second, for a second.
    server.Trickle("/steady", steady, 20, 50);
    // The connect time-out of 5 s is far longer than the 20 ms between two bytes, so waiting for
    // the next byte can't end the slow transfer. Only the rate can: 50 bytes a second is under the
    // 1000 asked for and stays so beyond 600 ms, while the steady page runs at about twelve times
    // the limit.
    TNetharvParams p = Params(5000);
    p.LowSpeedBytesPerSecond = 1000;
    p.LowSpeedMS = 600;
    const TFetchResult slow = FetchPage(server.base() + u"/trickle"_qs, p);
    EXPECT_FALSE(slow.ok);
    EXPECT_EQ(slow.failure, TFetchFailure::Stalled);
    // The message is made from the parameters: 1000 is the rate set, and 600 ms is written as 0.6
    // s.
    EXPECT_EQ(slow.error, u"stalled, under 1000 bytes a second for 0.6 s"_qs);
    EXPECT_FALSE(slow.unreachable);
    const TFetchResult fine = FetchPage(server.base() + u"/steady"_qs, p);
    ASSERT_TRUE(fine.ok) << fine.error.toStdString();
    EXPECT_EQ(fine.text, QString::fromStdString(steady));
}

// Every page not taken says why in a few words.
TEST_F(Fetching, AFailedPageSaysWhy)
{
    server.Answer("/missing", 404, "<p>not found page</p>", "text/html");
    server.Answer("/gone", 410, "<p>gone</p>", "text/html");
    server.Answer("/broken", 500, "<p>error page</p>", "text/html");
    server.Page("/big", std::string(200000, 'a'), "text/plain");
    // An error page over the size bound: the status is what is wrong. (The
    // type in capitals keeps the server from compressing the page below
    // the bound.)
    server.Answer("/missing-long", 404, std::string(200000, 'e'), "Text/HTML");
    // Five thousand control bytes under an image type: well under the size bound, so the type is
    // the reason expected and not the length.
    server.Page("/picture", std::string(5000, '\x01'), "image/png");
    server.Stall("/stall");
    struct Case {
        const char *path;
        TFetchFailure failure;
        QString error;
    };
    // The order of the checks shows in this table. /missing-long is over the 100000 bytes allowed
    // and still has to be reported as not found, whereas /big, with a good status, is reported as
    // too large. 404 and 410 share one kind of failure but keep their own number in the text.
    const Case cases[] = {
        {"/missing", TFetchFailure::NotFound, u"not found (404)"_qs},
        {"/missing-long", TFetchFailure::NotFound, u"not found (404)"_qs},
        {"/gone", TFetchFailure::NotFound, u"not found (410)"_qs},
        {"/broken", TFetchFailure::HttpError, u"HTTP error 500"_qs},
        {"/big", TFetchFailure::TooLarge, u"too large"_qs},
        {"/picture", TFetchFailure::NotText, u"image/png is not a text"_qs},
        {"/stall", TFetchFailure::Stalled, u"stalled, nothing came for 0.5 s"_qs},
    };
    for (const Case &c : cases) {
        // Only the stall waits out its time-out; the others get time to
        // answer on a busy machine.
        const bool stall = c.failure == TFetchFailure::Stalled;
        // The last argument asks for texts only, without which /picture would be accepted. The 500
        // ms given to the stall is the 0.5 s in its expected message.
        const TFetchResult r = FetchPage(server.base() + QString::fromLatin1(c.path), Params(stall ? 500 : 10000),
                                         nullptr, 100000, true);
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.failure, c.failure) << c.path;
        // Comparing as std::string makes googletest print both messages readably when they differ.
        EXPECT_EQ(r.error.toStdString(), c.error.toStdString()) << c.path;
    }
}

// What went wrong is said in plain words, never in libcurl's, and names the
// address the page's own does not tell: where a redirect led, the proxy.
TEST_F(Fetching, FailuresAreSaidInPlainWords)
{
    server.Answer("/to-file", 302, "", "text/plain", {{"Location", "file:///etc/passwd"}});
    server.Answer("/loop", 302, "", "text/plain", {{"Location", "/loop"}});
    server.Page("/p", "a page");
    // A second loopback server plays a proxy that turns the credentials down, so the 407 comes
    // from an address other than the page's.
    TLoopbackServer refusing;
    refusing.RefuseAsProxy();
    refusing.Start();
    TSelfSignedServer selfSigned;
    ASSERT_TRUE(selfSigned.listening());
    // One closed port serves two rows, once as the web server and once as the proxy. The expected
    // messages differ, which shows that the fetch tells at which of the two it failed.
    const int closed = ClosedPort();
    const QString closedPort = QString::number(closed);
    // Each proxy row carries a user name and password, so none of the expected messages, which are
    // compared whole, can contain the password unnoticed.
    const auto viaProxy = [](const QString &proxy, int port) {
        TNetharvParams p = Params();
        p.ProxyServer = proxy;
        p.ProxyPort = port;
        p.ProxyUsername = u"user"_qs;
        p.ProxyPassWord = u"pw-51e0"_qs;
        return p;
    };
    struct Case {
        const char *name;
        QString url;
        TNetharvParams params;
        QString error;
        bool atProxy;
    };
    const QString page = server.base() + u"/p"_qs;
    // mid(4) drops "http" from the base address and keeps "://" with host and port. The result is
    // an https address for a server that speaks plain HTTP, and the secure handshake has to fail.
    const QString https = u"https"_qs + server.base().mid(4) + u"/p"_qs;
    // Names under .invalid are reserved and do not resolve, so the two lookups fail without
    // depending on any real host. The atProxy column is true just where the proxy, and not the
    // page's server, is to blame.
    const QList<Case> cases = {
        {"a redirect to a file", server.base() + u"/to-file"_qs, Params(),
         u"redirected to file:///etc/passwd, which is not an http or https address"_qs, false},
        {"endless redirects", server.base() + u"/loop"_qs, Params(), u"redirected more than 5 times"_qs, false},
        {"a closed port", u"http://127.0.0.1:"_qs + closedPort + u"/p"_qs, Params(),
         u"the server refused the connection or could not be reached"_qs, false},
        {"an unknown host", u"http://no-such-host.invalid/p"_qs, Params(), u"no server of that name was found"_qs,
         false},
        {"https to a plain server", https, Params(), u"no secure connection could be made with the server"_qs, false},
        {"a certificate nobody signed", selfSigned.base() + u"/p"_qs, Params(),
         u"the server's certificate could not be trusted, so the secure connection was refused"_qs, false},
        {"a proxy that refuses the password", page, viaProxy(u"127.0.0.1"_qs, refusing.port()),
         u"the proxy 127.0.0.1:"_qs + QString::number(refusing.port()) + u" refused the user name or password (407)"_qs,
         true},
        {"a proxy not listening", page, viaProxy(u"127.0.0.1"_qs, closed),
         u"the proxy 127.0.0.1:"_qs + closedPort + u" could not be reached"_qs, true},
        {"a proxy of no known name", page, viaProxy(u"no-such-proxy.invalid"_qs, 3128),
         u"no proxy named no-such-proxy.invalid was found"_qs, true},
    };
    for (const Case &c : cases) {
        // In a thread of its own: the certificate's server answers in this one.
        auto fetch = std::async(std::launch::async, [&c] { return FetchPage(c.url, c.params); });
        // The future is polled with a wait of zero so that this thread can go on serving events
        // between polls. Calling get() straight away would block the thread in which the
        // self-signed server answers, and the fetch would get no handshake to judge. If the wait
        // fails and the test returns early, the future's destructor still waits for the thread,
        // which uses the row by reference.
        ASSERT_TRUE(RunUntil([&] { return fetch.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
            << c.name;
        const TFetchResult r = fetch.get();
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error.toStdString(), c.error.toStdString()) << c.name;
        EXPECT_EQ(r.atProxy, c.atProxy) << c.name;
    }
}

TEST_F(Fetching, OnlyTextRepliesAreTakenWhenTextsAreAsked)
{
    // This has to be an array and not a pointer: sizeof then counts the NUL bytes inside, and the
    // one subtracted is the terminator the compiler adds.
    static constexpr char pngHead[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0";
    const std::string png(pngHead, sizeof pngHead - 1);
    struct Case {
        const char *type;
        std::string body;
        bool text;
    };
    const std::string words = "<p>plain words of a page</p>";
    // A stated type decides by itself: readable words under application/octet-stream are refused,
    // and so are CSS and JSON. With no type the bytes decide. A hundred control bytes among 10100,
    // about one in a hundred, still pass as text, but a hundred among 200 do not, nor does the
    // start of a PNG.
    const Case cases[] = {
        {"text/html; charset=utf-8", words, true},
        {"TEXT/PLAIN", words, true},
        {"application/xhtml+xml", words, true},
        {"text/html", std::string(100000, 'w'), true},
        {"image/png", png + std::string(30000, 'x'), false},
        {"application/octet-stream", words, false},
        {"text/css", "p { color: red }", false},
        {"application/json", "{\"a\": 1}", false},
        {"", words, true},
        {"", png, false},
        {"", std::string(10000, 'a') + std::string(100, '\x01'), true},
        {"", std::string(100, 'a') + std::string(100, '\x01'), false},
    };
    // Each row gets a path of its own, since two rows may have the same type.
    int n = 0;
    for (const Case &c : cases) {
        const std::string path = "/r" + std::to_string(n++);
        server.Page(path, c.body, c.type);
        const QString url = server.base() + QString::fromStdString(path);
        // The size bound is given explicitly because the switch for texts only comes after it in
        // the argument list.
        const TFetchResult r = FetchPage(url, Params(), nullptr, MaxPageBytes, true);
        EXPECT_EQ(r.ok, c.text) << c.type << " " << path;
        EXPECT_EQ(r.notText, !c.text) << c.type << " " << path;
        // A reply without a type has none to name, so the message is checked just for rows where
        // the type is not empty.
        if (!c.text && *c.type) {
            EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.type))) << r.error.toStdString();
        }
        // The result page of a search is read whatever its type.
        EXPECT_TRUE(FetchPage(url, Params()).ok) << c.type;
    }
    // Case, blanks around the type and parameters after the semicolon do not matter, not even a
    // charset or parameter that makes no sense.
    for (const char *type : {"text/html", "text/html;charset=x", " Text/Plain ; q", "application/xhtml+xml"})
        EXPECT_TRUE(IsSavableContentType(type)) << type;
    // The whole type has to match, so text/htmlx is refused although it starts like text/html. An
    // empty type is not savable by its name; the fetch above accepts such a page from its bytes
    // instead.
    for (const char *type : {"", "text/htmlx", "image/svg+xml", "text/xml", "multipart/mixed"})
        EXPECT_FALSE(IsSavableContentType(type)) << type;
}

TEST_F(Fetching, NoAnswerAtAllIsToldApartFromAnErrorAnswer)
{
    server.Stall("/stall");
    server.Answer("/missing", 404, "gone", "text/plain");
    // This server listens, but nothing here accepts or answers. The system completes the
    // connection by itself, so the client gets connected and then hears nothing.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    struct Case {
        QString url;
        bool unreachable;
    };
    // What counts is whether any answer came, not whether a connection was made: the silent server
    // and the stalled path both accept the client and still count as unreachable. The 404 is an
    // answer, so its server was reached.
    const Case cases[] = {
        {u"http://127.0.0.1:"_qs + QString::number(ClosedPort()) + u"/"_qs, true},
        {u"http://127.0.0.1:"_qs + QString::number(silent.serverPort()) + u"/"_qs, true},
        {server.base() + u"/stall"_qs, true},
        {server.base() + u"/missing"_qs, false},
    };
    for (const Case &c : cases) {
        QElapsedTimer timer;
        timer.start();
        const TFetchResult r = FetchPage(c.url, Params(800));
        EXPECT_FALSE(r.ok) << c.url.toStdString();
        EXPECT_EQ(r.unreachable, c.unreachable) << c.url.toStdString() << ": " << r.error.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        // A server that says nothing is given up after the time-out.
        EXPECT_LT(timer.elapsed(), 3000) << c.url.toStdString();
    }
}

TEST_F(Fetching, CancelAbortsARunningTransfer)
{
    server.Stall("/stall");
    std::atomic<bool> cancel{false};
    // The flag is raised once the server has recorded the request. Raised earlier, it could stop
    // the fetch before it had begun, and the test would say nothing about a running transfer.
    std::thread canceller([&] {
        while (server.CountOf("/stall") == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel = true;
    });
    // Without cancelling, the time-out would not end this for a minute.
    const TFetchResult r = FetchPage(server.base() + u"/stall"_qs, Params(60000), &cancel);
    // The thread uses cancel and the server by reference and must be joined before they go;
    // destroying a std::thread that is still joinable would end the program.
    canceller.join();
    EXPECT_FALSE(r.ok);
}

TEST_F(Fetching, ProxyGetsCredentialsAndEnvironmentProxiesAreIgnored)
{
    // The page and the proxy give different texts, so the text alone shows which way a fetch went.
    TLoopbackServer proxy;
    proxy.ActAsProxy("via proxy");
    proxy.Start();
    server.Page("/p", "direct");

    TNetharvParams p = Params();
    p.ProxyServer = u"127.0.0.1"_qs;
    p.ProxyPort = proxy.port();
    p.ProxyUsername = u"user"_qs;
    p.ProxyPassWord = u"secret"_qs;
    const TFetchResult viaProxy = FetchPage(server.base() + u"/p"_qs, p);
    ASSERT_TRUE(viaProxy.ok) << viaProxy.error.toStdString();
    EXPECT_EQ(viaProxy.text, u"via proxy"_qs);
    ASSERT_EQ(proxy.Seen().size(), 1u);
    // A proxy is asked for the complete address, while a server asked directly sees the path
    // alone. The credentials travel in a header of their own, as Base64 of name and password
    // joined by a colon.
    EXPECT_EQ(proxy.Seen()[0].target, server.base().toStdString() + "/p");
    EXPECT_EQ(proxy.Seen()[0].proxyAuthorization, "Basic " + QByteArray("user:secret").toBase64().toStdString());
    EXPECT_EQ(server.CountOf("/p"), 0);

    // No proxy chosen: the environment's proxy is not used either.
    const std::string proxyUrl = proxy.base().toStdString();
    // Both spellings are set, so the test does not depend on which one a library reads.
    setenv("http_proxy", proxyUrl.c_str(), 1);
    setenv("HTTP_PROXY", proxyUrl.c_str(), 1);
    const TFetchResult direct = FetchPage(server.base() + u"/p"_qs, Params());
    // The variables are removed before the assertions: a failing ASSERT returns at once and would
    // leave them set for the tests that follow in this process.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    ASSERT_TRUE(direct.ok);
    EXPECT_EQ(direct.text, u"direct"_qs);
    // Still the one request from the first half, so the direct fetch did not touch the proxy.
    EXPECT_EQ(proxy.Seen().size(), 1u);
}

TEST_F(Fetching, ErrorsNeverHoldTheProxyPassword)
{
    TNetharvParams p = Params();
    p.ProxyServer = u"127.0.0.1"_qs;
    // A proxy that cannot be reached brings about the kind of error that names the proxy, which is
    // where a password could slip into the text.
    p.ProxyPort = ClosedPort();
    p.ProxyUsername = u"user"_qs;
    p.ProxyPassWord = u"pw-7c1e"_qs;
    const TFetchResult r = FetchPage(server.base() + u"/p"_qs, p);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.contains(u"pw-7c1e"_qs));
}

// ---------------------------------------------------------------- the search

class Search : public ::testing::Test {
protected:
    void SetUp() override { server.Start(); }

    // Runs one search to its end and gathers what the window would see.
    void Run(TMainWebDownloader &d, const QString &url, const TNetharvParams &p)
    {
        // The receiver gives the lambdas the test thread to run in and cuts the connections when
        // it goes out of scope at the end of Run. The local flag below is therefore not touched by
        // a late signal.
        QObject context;
        QObject::connect(&d, &TMainWebDownloader::TryingNewUrl, &context, [this](const QString &u) { tried << u; });
        // On the saver thread; read once every job has ended.
        d.SetPageHandler([this](const QString &, const QString &u) { fetched << u; });
        QObject::connect(&d, &TMainWebDownloader::Contacting, &context, [this](const QString &u) { contacted << u; });
        bool ended = false;
        QObject::connect(&d, &TMainWebDownloader::AllEnded, &context, [&] { ended = true; });
        // Everything is connected before Start, so a signal sent early in the run is not missed.
        // An ASSERT in this helper leaves Run alone; the calling test carries on with its own
        // checks.
        d.SetMainUrlAndParms(url, p);
        d.Start();
        ASSERT_TRUE(RunUntil([&] { return ended; }));
        // Signals queued before AllEnded are already delivered.
        EXPECT_FALSE(d.Busy);
    }

    TLoopbackServer server;
    // These lists grow with each Run within one test: tried holds the links begun, fetched the
    // pages given to the handler, contacted the result pages asked for.
    QStringList tried, fetched, contacted;
};

TEST_F(Search, EachAcceptedLinkIsFetchedOnceInItsOwnCase)
{
    const std::string b = server.base().toStdString();
    // Eight links lead to four fetches. /One and /one are two pages, /Two appears three times but
    // is fetched once because a fragment makes no new page, /google/x is dropped for its address
    // and /c for its anchor text, and /short is fetched.
    server.Page("/search", "<a href=\"" + b + "/One\">1</a>"
                           "<a href=\"" + b + "/one\">again</a>"
                           "<a href=\"" + b + "/Two\">2</a>"
                           "<a href=\"" + b + "/google/x\">skip</a>"
                           "<a href=\"" + b + "/c\">Cached</a>"
                           "<a href=\"" + b + "/short\">s</a>"
                           "<a href=\"" + b + "/Two\">2 again</a>"
                           "<a href=\"" + b + "/Two#part\">2, a part of it</a>");
    server.Page("/One", std::string(40, 'a'));
    server.Page("/one", std::string(40, 'o'));
    server.Page("/Two", std::string(40, 'b'));
    server.Page("/short", "tiny");
    TNetharvParams p = Params();
    // /short has four bytes, fewer than the 20 required, so it is tried and requested but does not
    // reach the handler. The other pages have 40.
    p.MinBytes = 20;
    TMainWebDownloader d;
    Run(d, server.base() + u"/search?as_q=w&num=1000"_qs, p);

    EXPECT_EQ(server.CountOf("/search?as_q=w&num=1000"), 1);
    EXPECT_EQ(server.CountOf("/One"), 1);
    // Most servers tell paths apart by their case: two pages.
    EXPECT_EQ(server.CountOf("/one"), 1);
    EXPECT_EQ(server.CountOf("/Two"), 1);
    EXPECT_EQ(server.CountOf("/short"), 1);
    EXPECT_EQ(server.CountOf("/google/x"), 0);
    EXPECT_EQ(server.CountOf("/c"), 0);
    EXPECT_EQ(contacted, QStringList{server.base() + u"/search?as_q=w&num=1000"_qs});
    // Jobs run side by side and end in any order, so both lists are sorted before comparing.
    // Capitals sort before small letters, which puts /One and /Two ahead of /one and /short.
    tried.sort();
    fetched.sort();
    EXPECT_EQ(tried, (QStringList{server.base() + u"/One"_qs, server.base() + u"/Two"_qs, server.base() + u"/one"_qs,
                                  server.base() + u"/short"_qs}));
    EXPECT_EQ(fetched, (QStringList{server.base() + u"/One"_qs, server.base() + u"/Two"_qs, server.base() + u"/one"_qs}));
}

TEST(LinkScan, LinksAreTheSamePageWhenOnlyTheHostsCaseOrTheFragmentDiffers)
{
    // The key ignores what does not change the page asked for: the case of scheme and host, the
    // fragment, and an empty path, which means the same as a single slash even before a query.
    const QList<std::pair<QString, QString>> same = {
        {u"http://Example.ORG/a"_qs, u"http://example.org/a"_qs},
        {u"HTTP://example.org/a?q=1"_qs, u"http://example.org/a?q=1"_qs},
        {u"http://example.org/a#top"_qs, u"http://example.org/a"_qs},
        {u"http://example.org"_qs, u"http://example.org/"_qs},
        {u"http://example.org?q"_qs, u"http://example.org/?q"_qs},
    };
    for (const auto &[a, b] : same)
        EXPECT_EQ(LinkKey(a), LinkKey(b)) << a.toStdString();
    // Path and query keep their case, and port and scheme count too. Merging any of these pairs
    // would make the search leave out a page.
    const QList<std::pair<QString, QString>> other = {
        {u"http://example.org/CaseTest.html"_qs, u"http://example.org/casetest.html"_qs},
        {u"http://example.org/a?Q=1"_qs, u"http://example.org/a?q=1"_qs},
        {u"http://example.org:81/a"_qs, u"http://example.org/a"_qs},
        {u"https://example.org/a"_qs, u"http://example.org/a"_qs},
    };
    for (const auto &[a, b] : other)
        EXPECT_NE(LinkKey(a), LinkKey(b)) << a.toStdString();
}

TEST_F(Search, ThousandsOfLinksAreFetchedOnceAFewAtATime)
{
    const std::string b = server.base().toStdString();
    std::string page;
    for (int i = 0; i < 1500; ++i) {
        page += "<a href=\"" + b + "/p" + std::to_string(i) + "\">x</a>";
        server.Page("/p" + std::to_string(i), "page " + std::to_string(i));
    }
    server.Page("/search", page);
    TMainWebDownloader d;
    // MinBytes stays at its default here, which has to let through a page as short as "page 0",
    // six bytes.
    Run(d, server.base() + u"/search"_qs, Params());
    EXPECT_EQ(fetched.size(), 1500);
    // 1500 pages and the result page make 1501 requests. Together with the 1500 pages handed on,
    // this leaves no room for repeated requests; the loop below samples every 97th page as a
    // direct check.
    EXPECT_EQ(int(server.Seen().size()), 1501);
    for (int i = 0; i < 1500; i += 97)
        EXPECT_EQ(server.CountOf("/p" + std::to_string(i)), 1) << i;
    EXPECT_LE(server.MostAtOnce(), TMainWebDownloader::MaxPageJobs);
}

TEST_F(Search, FailedPagesAreDroppedAndTheRunGoesOn)
{
    const std::string b = server.base().toStdString();
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
    server.Page("/search", "<a href=\"" + closed + "/x\">refused</a>"
                           "<a href=\"" + b + "/gone\">404</a>"
                           "<a href=\"" + b + "/empty\">empty</a>"
                           "<a href=\"" + b + "/stall\">stall</a>"
                           "<a href=\"" + b + "/good\">good</a>");
    server.Answer("/gone", 404, "not here at all, a long error page", "text/html");
    server.Page("/empty", "");
    server.Stall("/stall");
    server.Page("/good", "a good page");
    // The short time-out keeps the stalled page from holding up the run. MinBytes of 1 is what
    // drops /empty, whose fetch succeeds with nothing in it.
    TNetharvParams p = Params(500);
    p.MinBytes = 1;
    TMainWebDownloader d;
    Run(d, server.base() + u"/search"_qs, p);
    EXPECT_EQ(fetched, QStringList{server.base() + u"/good"_qs});
    // All five links were begun, so a failure in one job did not keep the others from their turn.
    EXPECT_EQ(tried.size(), 5);
}

TEST_F(Search, AFailedResultPageEndsTheSearch)
{
    // Both runs have to reach AllEnded although no page is ever scanned; otherwise the wait inside
    // Run would fail. The first result page is a path the server was not given, the second an
    // address whose scheme is refused.
    TMainWebDownloader d;
    Run(d, server.base() + u"/nothing-here"_qs, Params());
    EXPECT_TRUE(tried.isEmpty());
    TMainWebDownloader refused;
    Run(refused, u"file:///etc/passwd"_qs, Params());
    EXPECT_TRUE(tried.isEmpty());
}

TEST_F(Search, StopBeforeTheScanFetchesNoLink)
{
    const std::string b = server.base().toStdString();
    server.Page("/search", "<a href=\"" + b + "/a\">a</a><a href=\"" + b + "/b\">b</a>");
    // The gate holds back the answer to the result page until OpenGates, which leaves a sure
    // moment for Stop between the request and the scan.
    server.Gate("/search");
    server.Page("/a", "page a");
    TMainWebDownloader d;
    QObject context;
    bool ended = false;
    QObject::connect(&d, &TMainWebDownloader::AllEnded, &context, [&] { ended = true; });
    d.SetMainUrlAndParms(server.base() + u"/search"_qs, Params());
    d.Start();
    // Waiting for the request makes certain that the search is under way when Stop is called.
    ASSERT_TRUE(RunUntil([&] { return server.CountOf("/search") == 1; }));
    d.Stop();
    // Opening the gate now lets the result page come after all, so a scan that ignored Stop would
    // have two links to follow.
    server.OpenGates();
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    // The single request is the result page itself.
    EXPECT_EQ(server.Seen().size(), 1u);
}

TEST_F(Search, StopAfterTheScanEndsThePageFetchesAtOnce)
{
    const std::string b = server.base().toStdString();
    std::string page;
    for (int i = 0; i < 40; ++i) {
        page += "<a href=\"" + b + "/s" + std::to_string(i) + "\">x</a>";
        server.Page("/s" + std::to_string(i), "page");
        // Gated pages cannot complete, so a page in the handler's list would be a mistake in
        // stopping and not a matter of timing.
        server.Gate("/s" + std::to_string(i));
    }
    server.Page("/search", page);
    TMainWebDownloader d;
    QObject context;
    bool searchEnded = false, ended = false;
    d.SetPageHandler([&](const QString &, const QString &u) { fetched << u; });
    QObject::connect(&d, &TMainWebDownloader::SearchEnded, &context, [&] { searchEnded = true; });
    QObject::connect(&d, &TMainWebDownloader::AllEnded, &context, [&] { ended = true; });
    d.SetMainUrlAndParms(server.base() + u"/search"_qs, Params());
    d.Start();
    // SearchEnded comes once the result page has been dealt with, while AllEnded waits for the
    // page jobs too. Stopping between the two reaches jobs that are already fetching.
    ASSERT_TRUE(RunUntil([&] { return searchEnded; }));
    // The pages wait for their answers; Stop aborts them and ends the run
    // without waiting for them.
    QElapsedTimer timer;
    timer.start();
    d.Stop();
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    // The time-out is 5 s, so ending within one second means the transfers were aborted and did
    // not run out.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(fetched.isEmpty());
    server.OpenGates();
}

TEST_F(Search, ShutdownCancelsQueuedFetchesAndWaits)
{
    const std::string b = server.base().toStdString();
    std::string page;
    for (int i = 0; i < 100; ++i) {
        page += "<a href=\"" + b + "/w" + std::to_string(i) + "\">x</a>";
        server.Stall("/w" + std::to_string(i));
    }
    server.Page("/search", page);
    // Held by pointer so that the downloader can be destroyed in the middle of the test and the
    // server's record looked at afterwards.
    auto d = std::make_unique<TMainWebDownloader>();
    QObject context;
    int started = 0;
    QObject::connect(d.get(), &TMainWebDownloader::TryingNewUrl, &context, [&](const QString &) { ++started; });
    d->SetMainUrlAndParms(server.base() + u"/search"_qs, Params(60000));
    d->Start();
    // The first request is the result page; a second one means that a page fetch is running and,
    // with this time-out, would stay so for a minute.
    ASSERT_TRUE(RunUntil([&] { return server.Seen().size() > 1; }));
    d->Shutdown();
    // The number is taken once Shutdown has returned. It may not exceed the result page and one
    // request for each page job, and it must be the same after the destructor, or a queued fetch
    // would have started late.
    const size_t seenAtShutdown = server.Seen().size();
    d.reset();
    EXPECT_LE(seenAtShutdown, size_t(1 + TMainWebDownloader::MaxPageJobs));
    EXPECT_EQ(server.Seen().size(), seenAtShutdown);
}

// However many links come, only a few pages are held at once: a job takes
// a place before it fetches, and the place is free once the saver has dealt
// with the page. Here the saver deals with none for a while.
TEST_F(Search, PagesHeldAreBoundedWhileTheSaverIsBusy)
{
    const std::string b = server.base().toStdString();
    std::string page;
    for (int i = 0; i < 60; ++i) {
        page += "<a href=\"" + b + "/h" + std::to_string(i) + "\">x</a>";
        server.Page("/h" + std::to_string(i), "page " + std::to_string(i));
    }
    server.Page("/search", page);
    struct Case {
        const char *what;
        bool stop;  // else the saver goes on
    };
    // Both rounds use the same server and result page, so requests are counted from seenBefore:
    // the first round leaves 61 behind, the result page and 60 pages.
    for (const Case c : {Case{"the saver goes on", false}, Case{"stop", true}}) {
        SCOPED_TRACE(c.what);
        const size_t seenBefore = server.Seen().size();
        TMainWebDownloader d;
        QObject context;
        std::atomic<bool> release{false};
        std::atomic<int> handled{0};
        bool ended = false;
        // The handler holds up the saver thread until release is set, so no place becomes free
        // meanwhile. It shares release and handled with the test thread, hence the atomics.
        d.SetPageHandler([&](const QString &, const QString &) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++handled;
        });
        QObject::connect(&d, &TMainWebDownloader::AllEnded, &context, [&] { ended = true; });
        d.SetMainUrlAndParms(server.base() + u"/search"_qs, Params());
        d.Start();
        QElapsedTimer waited;
        waited.start();
        // This loop sleeps and handles no Qt events, so the jobs have to reach the bound without
        // help from the test thread. The 1 in the sum is the result page. The limit of 10 s keeps
        // a failing run from hanging here.
        while (server.Seen().size() < seenBefore + 1 + TMainWebDownloader::MaxPagesHeld && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Reaching the number does not show that it is a bound. The pause gives a further request
        // time to arrive before the count is compared.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(server.Seen().size(), seenBefore + 1 + TMainWebDownloader::MaxPagesHeld);
        EXPECT_EQ(d.PagesHeld(), TMainWebDownloader::MaxPagesHeld);
        EXPECT_EQ(handled, 0);
        if (c.stop) {
            // Stop wakes the jobs that wait for a place and lets the pages
            // waiting go: no page is fetched or handed on after it but the
            // one the saver has in hand.
            d.Stop();
            release = true;
            ASSERT_TRUE(RunUntil([&] { return ended; }));
            EXPECT_EQ(server.Seen().size(), seenBefore + 1 + TMainWebDownloader::MaxPagesHeld);
            // The handler was already waiting with one page when Stop came and finishes that one.
            // The others held are let go and do not reach it.
            EXPECT_EQ(handled, 1);
        } else {
            release = true;
            ASSERT_TRUE(RunUntil([&] { return ended; }));
            EXPECT_EQ(handled, 60);
        }
        // Both ways of ending have to give back all places and bytes; a job that kept one would
        // show up here.
        EXPECT_EQ(d.PagesHeld(), 0);
        EXPECT_EQ(d.BytesHeld(), 0);
    }
}

// The bytes of the pages being fetched and waiting stay within the bound,
// whether a page says its length or not, and every page still comes (the
// oldest transfer always has room).
TEST_F(Search, BytesHeldStayWithinTheBound)
{
    const std::string b = server.base().toStdString();
    // Sixty pages of 1500000 bytes are 90 million bytes in all, many times either bound, so the
    // run can finish only if room is given back as it goes.
    const std::string big(1500 * 1000, 'w');
    // One registration answers /sized0 to /sized29. The string is passed by pointer, so it has to
    // stay in place while the pages are served.
    server.Shared("/sized", &big);
    std::string page;
    for (int i = 0; i < 30; ++i) {
        page += "<a href=\"" + b + "/sized" + std::to_string(i) + "\">x</a>";
        page += "<a href=\"" + b + "/chunked" + std::to_string(i) + "\">x</a>";
        // The body is sent in six pieces of 250000 bytes, one millisecond apart.
        server.Trickle("/chunked" + std::to_string(i), big, 6, 1);
    }
    server.Page("/search", page);
    struct Case {
        const char *what;
        qint64 bound, pageBound;
    };
    // The page bound of two million is above the page size, so no page is refused as too large.
    // The first total bound has room for five whole pages, 7500000 bytes, the second for two at
    // the very most.
    const Case cases[] = {
        {"room for a few pages", 8 * 1000 * 1000, 2 * 1000 * 1000},
        {"room for one page and a bit", 3 * 1000 * 1000, 2 * 1000 * 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMainWebDownloader d;
        // The bounds are set before Start, so the whole run is held to them.
        d.SetBounds(c.bound, c.pageBound);
        QObject context;
        bool ended = false;
        std::atomic<int> whole{0};
        qint64 mostSeen = 0;
        d.SetPageHandler([&](const QString &text, const QString &) {
            // A slow saver: the pages fetched meanwhile must wait.
            mostSeen = std::max(mostSeen, d.BytesHeld());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The body is plain ASCII, so the text has one unit for each byte and its length tells
            // whether the page came whole.
            whole += text.size() == qsizetype(big.size()) ? 1 : 0;
        });
        QObject::connect(&d, &TMainWebDownloader::AllEnded, &context, [&] { ended = true; });
        d.SetMainUrlAndParms(server.base() + u"/search"_qs, Params());
        d.Start();
        // Given a longer limit than the other waits, since the pages have to pass through a narrow
        // bound a few at a time.
        ASSERT_TRUE(RunUntil([&] { return ended; }, 60000));
        EXPECT_EQ(whole, 60);
        EXPECT_LE(d.MostBytesHeld(), c.bound);
        // The bound was reached for: more than one page was held at once.
        EXPECT_GT(d.MostBytesHeld(), qint64(big.size()));
        // The downloader's own highest mark can't be lower than a value the handler read during
        // the run. This keeps the check against the bound from passing on a mark that missed
        // something.
        EXPECT_GE(d.MostBytesHeld(), mostSeen);
        EXPECT_EQ(d.BytesHeld(), 0);
    }
}

// Closing while the saver is busy: Shutdown stops it and waits, and no page
// waiting is handed on.
TEST_F(Search, ShutdownWhileTheSaverIsBusyEndsAtOnce)
{
    const std::string b = server.base().toStdString();
    std::string page;
    for (int i = 0; i < 40; ++i) {
        page += "<a href=\"" + b + "/f" + std::to_string(i) + "\">x</a>";
        server.Page("/f" + std::to_string(i), "page");
    }
    server.Page("/search", page);
    auto d = std::make_unique<TMainWebDownloader>();
    std::atomic<int> handled{0};
    // The handler asks the downloader itself whether it has been stopped, through a plain pointer,
    // as the unique_ptr keeps the ownership.
    TMainWebDownloader *downloader = d.get();
    d->SetPageHandler([&handled, downloader](const QString &, const QString &) {
        // The saver stays in this loop until the stop is visible, so Shutdown has to raise it
        // before it waits for the saver; the other way round each would wait for the other.
        while (!downloader->Stopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++handled;
    });
    d->SetMainUrlAndParms(server.base() + u"/search"_qs, Params());
    d->Start();
    QElapsedTimer waited;
    waited.start();
    while (server.Seen().size() < 1 + TMainWebDownloader::MaxPagesHeld && waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(d->PagesHeld(), TMainWebDownloader::MaxPagesHeld);
    QElapsedTimer timer;
    timer.start();
    d->Shutdown();
    EXPECT_LT(timer.elapsed(), 1000);
    // The page in the saver's hands is finished and counted. The others held are not handed on,
    // and the request count below shows that no further fetch began.
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(server.Seen().size(), 1u + TMainWebDownloader::MaxPagesHeld);
}

// After Stop every page tried that never reached the page handler says why
// once: a transfer cut off was not fetched, a page waiting for the saver was
// not saved. The page whose saving had begun is saved whole, and is the
// handler's to report: nothing else is said of it.
TEST_F(Search, EveryPageStopKeptFromTheHandlerSaysWhyOnce)
{
    const std::string b = server.base().toStdString();
    // Seven links in all: one page being saved, three that will wait for the saver, and three
    // whose answer does not come.
    std::string page = "<a href=\"" + b + "/first\">x</a>";
    server.Page("/first", "the page being saved");
    for (int i = 0; i < 3; ++i) {
        page += "<a href=\"" + b + "/quick" + std::to_string(i) + "\">x</a>";
        server.Page("/quick" + std::to_string(i), "a page that waits");
        // The gate keeps the quick pages back until /first is with the saver; without it one of
        // them could get there first.
        server.Gate("/quick" + std::to_string(i));
        page += "<a href=\"" + b + "/silent" + std::to_string(i) + "\">x</a>";
        server.Stall("/silent" + std::to_string(i));
    }
    server.Page("/search", page);
    TMainWebDownloader d;
    QObject context;
    bool ended = false;
    std::atomic<bool> writing{false};
    std::atomic<int> written{0};
    // Filled on the saver thread and read after AllEnded, while failed is filled through a signal
    // in the test thread.
    QStringList handed;
    QList<std::pair<QString, QString>> failed;
    QObject::connect(&d, &TMainWebDownloader::TryingNewUrl, &context, [&](const QString &u) { tried << u; });
    QObject::connect(&d, &TMainWebDownloader::PageFailed, &context,
                     [&](const QString &u, const QString &why) { failed.append({u, why}); });
    QObject::connect(&d, &TMainWebDownloader::AllEnded, &context, [&] { ended = true; });
    d.SetPageHandler([&](const QString &, const QString &u) {
        handed << u;
        // The write begins before Stop and ends only once Stop has been
        // called: Stop waits for it.
        d.WriteUnlessStopped([&] {
            writing = true;
            while (!d.Stopped())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++written;
        });
    });
    // The long time-out makes sure that the silent pages are ended by Stop and not by running out
    // of time, which would give another reason.
    d.SetMainUrlAndParms(server.base() + u"/search"_qs, Params(60000));
    d.Start();
    // At this point /first is being written and the three silent requests have reached the server,
    // so the states that Stop has to deal with are set up one after another.
    ASSERT_TRUE(RunUntil([&] {
        return writing && server.CountOf("/silent0") + server.CountOf("/silent1") + server.CountOf("/silent2") == 3;
    }));
    server.OpenGates();
    // All seven pages hold a place, the one being saved included. The pause after it gives the
    // three quick pages time to arrive whole.
    ASSERT_TRUE(RunUntil([&] { return d.PagesHeld() == 7 && tried.size() == 7; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    d.Stop();
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    // The block given to WriteUnlessStopped began once and ran to its end although Stop came in
    // the middle.
    EXPECT_EQ(written, 1);
    ASSERT_EQ(handed, QStringList{server.base() + u"/first"_qs});
    QStringList said;
    for (const auto &[url, why] : failed) {
        said << url;
        // A page let through the gates has come whole and waits for the
        // saver, unless a loaded machine kept it from coming in time.
        if (url.contains(u"/silent"_qs))
            EXPECT_EQ(why, NotFetchedStoppedText()) << url.toStdString();
        else
            EXPECT_TRUE(why == NotSavedStoppedText() || why == NotFetchedStoppedText()) << url.toStdString();
    }
    // Reported and handed pages together have to be exactly the pages tried. After sorting, a page
    // reported twice, or both reported and handed on, makes the list longer, and one passed over
    // in silence makes it shorter.
    said << handed;
    said.sort();
    tried.sort();
    EXPECT_EQ(said, tried);
    EXPECT_EQ(tried.size(), 7);
}

TEST_F(Search, StartTwiceRunsOneSearch)
{
    server.Page("/search", "no links");
    TMainWebDownloader d;
    QObject context;
    bool ended = false;
    QObject::connect(&d, &TMainWebDownloader::AllEnded, &context, [&] { ended = true; });
    d.SetMainUrlAndParms(server.base() + u"/search"_qs, Params());
    d.Start();
    d.Start();
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    // A third Start, after the run has ended, must not begin another search either. WaitForAll
    // gives a wrongly started one time to make its request before the count is read.
    d.Start();
    d.WaitForAll();
    EXPECT_EQ(server.CountOf("/search"), 1);
}

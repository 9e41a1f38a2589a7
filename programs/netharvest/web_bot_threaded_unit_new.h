#pragma once
// The page downloader of Netharvest: the search job fetches the engine's
// result page and scans it for links; every new link becomes a page job in
// a bounded pool, which fetches the page and hands it to the window when it
// is a text and long enough. Jobs never touch the window: they emit queued
// signals and never wait for the window's answer, so the window can cancel
// and wait for them. Pages held in memory are bounded: a job takes a place
// before it fetches and the place is free again once the window has dealt
// with its page, so however many links come, at most MaxPagesHeld pages are
// fetched or waiting to be saved at any time.

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The parameters of one search; each job keeps its own copy.
struct TNetharvParams {
    QString ProxyUsername;
    QString ProxyPassWord;
    QString ProxyServer;
    int32_t ProxyPort = 0;
    bool UseProxy = false;  // declared; nothing reads it
    QStringList KWList;     // required words, one per entry
    QString Language;       // two-letter code sent as Accept-Language; empty sends none
    int32_t ConnectTimeoutMS = 0;
    bool RemoveMarkup = false;
    bool KWSCaseSensitive = false;
    bool KWsActive = false;
    bool allKWs = false;
    int32_t MinBytes = 0;  // minimum page length in characters
    int32_t MinWords = 0;
    bool MinWordsActive = false;
};

// The user-agent value sent with every request.
QString UserAgentText();

// The largest page body taken, after any content decoding; a longer body
// aborts the transfer and the page is dropped.
inline constexpr qint64 MaxPageBytes = 50LL * 1024 * 1024;

// Whether the text starts with "http://" or "https://", in any case.
bool IsHttpOrHttpsUrl(const QString &url);

// The URL with characters not allowed in a URL percent-encoded; "%xx"
// already there is kept.
QString EncodedUrl(const QString &url);

// Bytes of a page body to text: the charset of the Content-Type header, else
// that of a meta tag in the first few kilobytes, else UTF-8 when the bytes
// are valid UTF-8, else Windows-1252. Bad bytes become U+FFFD.
QString DecodePageBytes(const QByteArray &body, const QByteArray &contentType);

// Whether a reply's Content-Type names a text that can be saved: text/html,
// text/plain or an XHTML type (parameters such as the charset and the case
// do not matter). An empty type is not judged here (see BytesLookLikeText).
bool IsSavableContentType(const QByteArray &contentType);
// Whether bytes sent without a Content-Type look like text: their opening
// kilobytes hold no NUL and hardly any other control byte.
bool BytesLookLikeText(const QByteArray &bytes);

struct TFetchResult {
    bool ok = false;  // a 2xx answer whose whole body was taken
    QString text;     // the page (empty unless ok)
    QString error;    // why not (never holds the proxy password)
    // No answer came from the server at all: it could not be found,
    // connected to or heard from in time.
    bool unreachable = false;
    // Only texts were asked for and the reply is none (error says which
    // type it was); its body was not read past the first bytes.
    bool notText = false;
};

// One GET through its own libcurl easy handle: user agent, proxy (none at
// all when ProxyServer is empty, whatever the environment says), Accept-
// Language, only http and https (redirects too, at most five), error
// statuses as failures, TLS verification on, body bounded by maxBytes.
// ConnectTimeoutMS bounds connecting, and the transfer ends when no byte has
// come for as long (a stall); a server that keeps sending, however slowly,
// is read to the end. cancel (when given) aborts the transfer as soon as it
// turns true. With textOnly a reply that is not a text (IsSavableContentType,
// or BytesLookLikeText without a type) is refused.
TFetchResult FetchPage(const QString &url, const TNetharvParams &params,
                       const std::atomic<bool> *cancel = nullptr, qint64 maxBytes = MaxPageBytes,
                       bool textOnly = false);

// What tells two links apart: the scheme and the host without case (they
// have none), the rest (port, path, query) as written, since most servers
// tell "/CaseTest.html" from "/casetest.html"; the fragment is no part of
// the page asked for.
QString LinkKey(const QString &link);

// The links of a result page in the order found, each in the page's own
// case: "href=" + quote + "http" found in a per-character lower-case copy,
// the link running to the next quote, the tag ending at the next ">". A link
// holding "google" (any case) or whose anchor text up to the next "</a>"
// holds "cache" is left out. A link without a closing quote or ">" ends the
// scan. goOn (when given) is asked before each link is taken; false ends it.
QStringList ScanResultPageLinks(const QString &page, const std::function<bool()> &goOn = {});

// The search of one Download. Signals are emitted from the jobs' threads and
// reach receivers in the window's thread queued.
class TMainWebDownloader : public QObject {
    Q_OBJECT
public:
    explicit TMainWebDownloader(QObject *parent = nullptr);
    ~TMainWebDownloader() override;  // cancels and waits

    void SetMainUrlAndParms(const QString &u, const TNetharvParams &params);
    // Starts the search job; a second call does nothing.
    void Start();

    // Stop: the scan accepts no further link and every running transfer is
    // aborted (within a fraction of a second); queued page jobs and jobs
    // waiting for a place end without fetching. Does not wait.
    void Stop();
    // Close: Stop, drop queued page jobs, abort running transfers and wait
    // for every job to end.
    void Shutdown();
    // Waits until the search job and every page job have ended; pages handed
    // over meanwhile reach their receivers, so jobs waiting for a place go on.
    void WaitForAll();

    std::atomic<bool> Busy{false};  // true from Start until the scan has ended
    std::atomic<bool> OK{true};     // the go-on flag

    // How many page jobs run at once.
    static constexpr int MaxPageJobs = 8;
    // How many pages may be held at once, being fetched or waiting in the
    // window's queue to be saved: a few more than are fetched at once, so
    // that fetching goes on while the window saves.
    static constexpr int MaxPagesHeld = MaxPageJobs + 4;
    // How many pages are held now.
    int PagesHeld() const;

signals:
    void Contacting(const QString &url);           // the result page is being fetched
    void TryingNewUrl(const QString &url);         // a page job starts
    // A text long enough to save; the receivers have dealt with it (and its
    // place is free) when the emit returns.
    void PageFetched(const QString &text, const QString &url);
    void PageTooShort(const QString &url);  // fetched whole, but empty or shorter than MinBytes
    void PageNotText(const QString &url, const QString &why);  // a reply that is no text
    void PageFailed(const QString &url, const QString &error);  // not fetched (not sent after Stop)
    void SearchEnded();                            // the scan is over
    // The result page could not be fetched (not sent after Stop): whether
    // the server was not reached at all, and libcurl's reason.
    void SearchFailed(const QString &url, bool unreachable, const QString &error);
    void AllEnded();                               // every job is over

private:
    void Execute();
    void FetchOne(const QString &url);
    void JobEnded();
    // Waits for a place for one more page; false when the run was cancelled.
    bool TakeAPlace();
    void FreeAPlace();

    QString MainUrl;
    TNetharvParams parameters;
    std::atomic<bool> cancel_{false};
    std::atomic<int> running_{0};
    QThreadPool pool_;
    std::thread search_;
    QSet<QString> seen_;  // LinkKey of the links already accepted
    mutable std::mutex placesMutex_;
    std::condition_variable placeFree_;
    int pagesHeld_ = 0;
};

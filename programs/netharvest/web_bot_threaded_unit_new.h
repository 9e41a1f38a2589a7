#pragma once
// The page downloader of Netharvest: the search job fetches the engine's
// result page and scans it for links; every new link becomes a page job in
// a bounded pool, which fetches the page and hands it to the window when it
// is long enough. Jobs never touch the window: they emit queued signals and
// never wait for the window, so the window can cancel and wait for them.

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

struct TFetchResult {
    bool ok = false;  // a 2xx answer whose whole body was taken
    QString text;     // the page (empty unless ok)
    QString error;    // why not (never holds the proxy password)
    // No answer came from the server at all: it could not be found,
    // connected to or heard from in time.
    bool unreachable = false;
};

// One GET through its own libcurl easy handle: user agent, proxy (none at
// all when ProxyServer is empty, whatever the environment says), Accept-
// Language, a time-out of ConnectTimeoutMS for connecting, for a stall and
// for the whole request (so no request outlasts it), only http
// and https (redirects too, at most five), error statuses as failures, TLS
// verification on, body bounded by maxBytes. cancel (when given) aborts the
// transfer as soon as it turns true.
TFetchResult FetchPage(const QString &url, const TNetharvParams &params,
                       const std::atomic<bool> *cancel = nullptr, qint64 maxBytes = MaxPageBytes);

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
    // aborted (within a fraction of a second); queued page jobs end without
    // fetching. Does not wait.
    void Stop()
    {
        OK = false;
        cancel_ = true;
    }
    // Close: Stop, drop queued page jobs, abort running transfers and wait
    // for every job to end.
    void Shutdown();
    // Waits until the search job and every page job have ended.
    void WaitForAll();

    std::atomic<bool> Busy{false};  // true from Start until the scan has ended
    std::atomic<bool> OK{true};     // the go-on flag

    // How many page jobs run at once.
    static constexpr int MaxPageJobs = 8;

signals:
    void Contacting(const QString &url);           // the result page is being fetched
    void TryingNewUrl(const QString &url);         // a page job starts
    void PageFetched(const QString &text, const QString &url);  // long enough to save
    void PageTooShort(const QString &url);  // fetched whole, but empty or shorter than MinBytes
    void SearchEnded();                            // the scan is over
    // The result page could not be fetched (not sent after Stop): whether
    // the server was not reached at all, and libcurl's reason.
    void SearchFailed(const QString &url, bool unreachable, const QString &error);
    void AllEnded();                               // every job is over

private:
    void Execute();
    void FetchOne(const QString &url);
    void JobEnded();

    QString MainUrl;
    TNetharvParams parameters;
    std::atomic<bool> cancel_{false};
    std::atomic<int> running_{0};
    QThreadPool pool_;
    std::thread search_;
    QSet<QString> seen_;  // lower-cased links already accepted
};

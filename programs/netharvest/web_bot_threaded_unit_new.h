#pragma once
// The page downloader of Netharvest: the search job fetches the engine's
// result page and scans it for links; every new link becomes a page job in
// a bounded pool, which fetches the page; the pages fetched wait in a queue
// for the downloader's saver thread, which decodes each and hands it to the
// page handler (the window's clean-up and saving), one at a time and never
// on the window's thread. Jobs never touch the window: they emit queued
// signals and never wait for the window's answer, so the window can cancel
// and wait for them.
//
// What is held is bounded twice: a job takes a place before it fetches and
// gives it back once its page has been dealt with (at most MaxPagesHeld
// pages fetched or waiting), and the bytes of the pages being fetched or
// waiting count against MaxBytesHeld: a transfer that would pass it pauses
// until the saver has freed enough.

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <deque>
#include <set>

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
    // A transfer slower than LowSpeedBytesPerSecond for LowSpeedMS on end
    // ends as stalled (a server trickling a byte at a time would otherwise
    // hold its job until the page's size limit).
    int32_t LowSpeedBytesPerSecond = 1024;
    int32_t LowSpeedMS = 60 * 1000;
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
// are valid UTF-8, else Windows-1252. Bad bytes become U+FFFD; NUL is no
// character of a text and is left out. A "utf-16" label (and its other
// names) reads little-endian unless a byte-order mark says otherwise, as
// browsers read it.
QString DecodePageBytes(const QByteArray &body, const QByteArray &contentType);

// Whether a reply's Content-Type names a text that can be saved: text/html,
// text/plain or an XHTML type (parameters such as the charset and the case
// do not matter). An empty type is not judged here (see BytesLookLikeText).
bool IsSavableContentType(const QByteArray &contentType);
// Whether bytes sent without a Content-Type look like text: their opening
// kilobytes hold no NUL and hardly any other control byte.
bool BytesLookLikeText(const QByteArray &bytes);

// Why a page was not taken.
enum class TFetchFailure : uint8_t {
    None,
    Stalled,    // nothing came for the time-out, or too little for LowSpeedMS
    NotFound,   // 404 or 410
    TooLarge,   // over the size limit
    NotText,    // a reply that is no text
    HttpError,  // another error status
    Other,      // no answer, a refused address, a broken line
    Stopped,    // cancelled (the Download stopped) before the page had come whole
};

// Why a page was not saved when its Download was stopped: it had not come
// whole or was never asked for (the reason a Stopped fetch gives), or it had
// come but was not saved yet.
QString NotFetchedStoppedText();
QString NotSavedStoppedText();

// The proxy as the user set it: its server, and ":" and the port when one
// is set (never the user name or password).
QString ProxyShown(const TNetharvParams &params);

struct TFetchResult {
    bool ok = false;  // a 2xx answer whose whole body was taken
    QString text;     // the page (empty unless ok, or when the bytes were kept)
    QByteArray body;         // with keepBytes: the page's bytes, not decoded
    QByteArray contentType;  // with keepBytes: the reply's type
    qint64 bytesTaken = 0;   // what takeBytes granted, to be given back
    TFetchFailure failure = TFetchFailure::None;
    // Why not, in a few plain words (never holds the proxy password): "not
    // found (404)", "redirected to file:///x, which is not an http or https
    // address", "the proxy host:3128 could not be reached".
    QString error;
    // The proxy itself failed (not found, not reached, or it refused the
    // user name or password); error names it.
    bool atProxy = false;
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

// The ways of a fetch beyond the parameters.
struct TFetchOptions {
    const std::atomic<bool> *cancel = nullptr;
    qint64 maxBytes = MaxPageBytes;
    bool textOnly = false;
    bool keepBytes = false;  // the body is handed back as bytes, not decoded
    // Asked for room before the body grows by so many bytes; false pauses
    // the transfer, which asks again until it is granted (or cancelled).
    // What was granted is in the result's bytesTaken.
    std::function<bool(qint64 bytes)> takeBytes;
};
TFetchResult FetchPage(const QString &url, const TNetharvParams &params, const TFetchOptions &options);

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

// The bytes held by one search's pages, being fetched or waiting to be
// dealt with. A transfer may take room while everything held stays a page's
// limit below the bound; the oldest running transfer may use that last
// page's room. So the bound holds, and the oldest transfer always gets on:
// the others' pages never fill the room it may need.
class THeldBytes {
public:
    THeldBytes(qint64 limit, qint64 pageLimit) : limit_(limit), pageLimit_(pageLimit) {}
    // A transfer starts or ends; Enter returns its ticket.
    uint64_t Enter();
    void Leave(uint64_t ticket);
    // Room for bytes more for the transfer of the ticket; false when there
    // is none now.
    bool TryTake(uint64_t ticket, qint64 bytes);
    void Give(qint64 bytes);
    qint64 Held() const;
    qint64 MostHeld() const;  // the most held at any time
    qint64 Limit() const { return limit_; }

private:
    const qint64 limit_;
    const qint64 pageLimit_;
    mutable std::mutex mutex_;
    qint64 held_ = 0;
    qint64 mostHeld_ = 0;
    uint64_t nextTicket_ = 0;
    std::set<uint64_t> running_;
};

// The search of one Download. Signals are emitted from the jobs' threads and
// reach receivers in the window's thread queued.
class TMainWebDownloader : public QObject {
    Q_OBJECT
public:
    // What is done with a page that is a text and long enough: called on
    // the saver thread, one page at a time, with the only copy of the text.
    // The page's place and bytes are free again once it returns.
    using TPageHandler = std::function<void(QString text, const QString &url)>;

    explicit TMainWebDownloader(QObject *parent = nullptr);
    ~TMainWebDownloader() override;  // cancels and waits

    void SetMainUrlAndParms(const QString &u, const TNetharvParams &params);
    // Before Start; without one the pages are decoded and dropped.
    void SetPageHandler(TPageHandler handler);
    // Before Start: other bounds than MaxBytesHeld and MaxPageBytes.
    void SetBounds(qint64 bytesHeld, qint64 pageBytes);
    // Starts the search job; a second call does nothing.
    void Start();

    // Stop: the scan accepts no further link, every running transfer is
    // aborted (within a fraction of a second), queued page jobs and jobs
    // waiting for a place end without fetching, and the pages waiting are
    // dropped. A write begun through WriteUnlessStopped ends before Stop
    // returns; none begins after it. Does not wait otherwise.
    void Stop();
    bool Stopped() const { return cancel_.load(); }
    // Runs write unless Stop has been called; false when it was not run.
    bool WriteUnlessStopped(const std::function<void()> &write);
    // Close: Stop, then wait for every job to end.
    void Shutdown();
    // Waits until the search job, every page job and the saver have ended.
    void WaitForAll();

    std::atomic<bool> Busy{false};  // true from Start until the scan has ended
    std::atomic<bool> OK{true};     // the go-on flag

    // How many page jobs run at once.
    static constexpr int MaxPageJobs = 8;
    // How many pages may be held at once, being fetched or waiting to be
    // dealt with: a few more than are fetched at once, so that fetching
    // goes on while a page is saved.
    static constexpr int MaxPagesHeld = MaxPageJobs + 4;
    // How many bytes those pages may hold in all.
    static constexpr qint64 MaxBytesHeld = 256LL * 1024 * 1024;
    // How many pages are held now.
    int PagesHeld() const;
    // The bytes held now, and the most held since Start.
    qint64 BytesHeld() const { return bytes_->Held(); }
    qint64 MostBytesHeld() const { return bytes_->MostHeld(); }

signals:
    void Contacting(const QString &url);           // the result page is being fetched
    void TryingNewUrl(const QString &url);         // a page job starts
    void PageTooShort(const QString &url);  // fetched whole, but empty or shorter than MinBytes
    void PageNotText(const QString &url, const QString &why);  // a reply that is no text
    // Not fetched, or (after Stop) not saved: why, in a few words. After
    // Stop every link the scan accepted whose page was not handed to the
    // page handler says so here, whether its job had begun or not (a page
    // the handler has in hand is its to report).
    void PageFailed(const QString &url, const QString &why);
    void SearchEnded();                            // the scan is over
    // The result page could not be fetched (not sent after Stop): whether
    // the server was not reached at all, whether the proxy failed, and why
    // (TFetchResult::error).
    void SearchFailed(const QString &url, bool unreachable, bool atProxy, const QString &error);
    void AllEnded();                               // every job is over

private:
    // A page fetched whole, waiting for the saver.
    struct TFetchedPage {
        QString url;
        QByteArray body;
        QByteArray contentType;
        qint64 bytesTaken = 0;
    };

    void Execute();
    void FetchOne(const QString &url);
    void SaveLoop();
    void DealWith(TFetchedPage &page);
    // A fetching job (the search or a page job) has ended.
    void FetcherEnded();
    // Waits for a place for one more page; false when the run was cancelled.
    bool TakeAPlace();
    void FreeAPlace();

    QString MainUrl;
    TNetharvParams parameters;
    TPageHandler handler_;
    qint64 pageBytes_ = MaxPageBytes;
    std::unique_ptr<THeldBytes> bytes_;
    std::atomic<bool> cancel_{false};
    QThreadPool pool_;
    std::thread search_;
    std::thread saver_;
    QSet<QString> seen_;  // LinkKey of the links already accepted
    mutable std::mutex placesMutex_;
    std::condition_variable placeFree_;
    int pagesHeld_ = 0;
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<TFetchedPage> queue_;
    int fetchers_ = 0;  // the search and the page jobs not yet ended
    std::mutex writing_;  // held while a page is written
};

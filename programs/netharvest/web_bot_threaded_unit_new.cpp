#include "programs/netharvest/web_bot_threaded_unit_new.h"

#include "outside/code_pages.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <chrono>
#include <mutex>

namespace {

constexpr int programVersion = 6;
constexpr long maxRedirects = 5;

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using TClock = std::chrono::steady_clock;

// Bytes without a Content-Type are judged on this many opening bytes.
constexpr qsizetype textLookBytes = 4096;

struct TTransfer {
    CURL *curl = nullptr;
    QByteArray body;
    qint64 maxBytes = 0;
    bool tooBig = false;
    const std::atomic<bool> *cancel = nullptr;
    bool textOnly = false;
    bool typeChecked = false;  // the Content-Type has been looked at
    bool lookPending = false;  // no type: the bytes are looked at
    QByteArray notTextType;    // set when the reply is no text
    TClock::time_point lastByte = TClock::now();  // of a header or the body
};

void RefuseAsNoText(TTransfer &t, const QByteArray &type)
{
    t.notTextType = type.isEmpty() ? QByteArray("bytes without a type") : type;
}

// Looks at the reply's type when its first body bytes come; returns false
// when the reply is refused.
bool TypeAccepted(TTransfer &t)
{
    if (!t.textOnly || t.typeChecked)
        return true;
    t.typeChecked = true;
    char *type = nullptr;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_TYPE, &type);
    const QByteArray contentType = type ? QByteArray(type).trimmed() : QByteArray();
    if (contentType.isEmpty()) {
        t.lookPending = true;
        return true;
    }
    if (IsSavableContentType(contentType))
        return true;
    RefuseAsNoText(t, contentType);
    return false;
}

size_t WriteBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<TTransfer *>(user);
    const size_t n = size * count;
    t->lastByte = TClock::now();
    if (!TypeAccepted(*t))
        return 0;  // aborts the transfer
    if (qint64(t->body.size()) + qint64(n) > t->maxBytes) {
        t->tooBig = true;
        return 0;
    }
    if (t->body.isEmpty()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0
            && length <= t->maxBytes)
            t->body.reserve(qsizetype(length));
    }
    t->body.append(data, qsizetype(n));
    if (t->lookPending && t->body.size() >= textLookBytes) {
        t->lookPending = false;
        if (!BytesLookLikeText(t->body)) {
            RefuseAsNoText(*t, {});
            return 0;
        }
    }
    return n;
}

size_t HeaderSeen(char *, size_t size, size_t count, void *user)
{
    static_cast<TTransfer *>(user)->lastByte = TClock::now();
    return size * count;
}

int Progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *t = static_cast<TTransfer *>(user);
    return (t->cancel && t->cancel->load()) ? 1 : 0;
}

QByteArray CharsetIn(const QByteArray &text)
{
    static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9._:-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// Bytes the charset cannot read become U+FFFD, whatever the converter's own
// substitute would be (single-byte converters would give U+001A).
void ToUnicodeReplacement(const void *, UConverterToUnicodeArgs *args, const char *, int32_t,
                          UConverterCallbackReason reason, UErrorCode *err)
{
    if (reason > UCNV_IRREGULAR)
        return;
    *err = U_ZERO_ERROR;
    static const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

bool DecodeAs(const QByteArray &charset, const QByteArray &body, QString &out)
{
    const QByteArray name = charset.toLower();
    if (name == "utf-8" || name == "utf8") {
        out = QString::fromUtf8(body);
        return true;
    }
    if (name == "windows-1252" || name == "cp1252" || name == "iso-8859-1" || name == "latin1"
        || name == "us-ascii" || name == "ascii") {
        // Browsers read Latin-1 and ASCII labels as Windows-1252 too.
        out = MultiByteToWideChar(1252, 0, body);
        return true;
    }
    UErrorCode err = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(name.constData(), &err);
    if (U_FAILURE(err) || !conv)
        return false;
    ucnv_setToUCallBack(conv, ToUnicodeReplacement, nullptr, nullptr, nullptr, &err);
    out.clear();
    out.reserve(body.size());
    const char *source = body.constData();
    const char *const sourceEnd = source + body.size();
    UChar buffer[4096];
    for (;;) {
        UChar *target = buffer;
        err = U_ZERO_ERROR;
        ucnv_toUnicode(conv, &target, buffer + 4096, &source, sourceEnd, nullptr, true, &err);
        out.append(reinterpret_cast<const QChar *>(buffer), target - buffer);
        if (err != U_BUFFER_OVERFLOW_ERROR)
            break;
    }
    ucnv_close(conv);
    return U_SUCCESS(err);
}

// How often a transfer that waits for the network looks at its cancel flag
// and at how long it has waited.
constexpr int cancelPollMs = 100;

// Runs the transfer through a multi handle that wakes every cancelPollMs, so
// that a cancel ends even a transfer that waits for an answer at once (the
// progress callback alone may be called only once a second while idle), and
// that a transfer ends once no byte has come for stallMs (0: never). stalled
// tells a stall from the other failures.
CURLcode PerformWatching(CURL *curl, TTransfer &transfer, long stallMs, bool &stalled)
{
    stalled = false;
    CURLM *multi = curl_multi_init();
    if (!multi)
        return curl_easy_perform(curl);
    curl_multi_add_handle(multi, curl);
    CURLcode code = CURLE_OK;
    bool done = false;
    transfer.lastByte = TClock::now();
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                code = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        if (transfer.cancel && transfer.cancel->load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (stallMs > 0 && TClock::now() - transfer.lastByte > std::chrono::milliseconds(stallMs)) {
            code = CURLE_OPERATION_TIMEDOUT;
            stalled = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, cancelPollMs, nullptr);
    }
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return code;
}

}  // namespace

QString UserAgentText()
{
    return QStringLiteral("Morvelin Netharvest ") + QString::number(programVersion);
}

bool IsHttpOrHttpsUrl(const QString &url)
{
    return url.startsWith(u"http://", Qt::CaseInsensitive) || url.startsWith(u"https://", Qt::CaseInsensitive);
}

QString EncodedUrl(const QString &url)
{
    return QString::fromLatin1(QUrl(url, QUrl::TolerantMode).toEncoded());
}

bool IsSavableContentType(const QByteArray &contentType)
{
    const QByteArray media = contentType.left(contentType.indexOf(';') < 0 ? contentType.size()
                                                                           : contentType.indexOf(';'))
                                 .trimmed()
                                 .toLower();
    return media == "text/html" || media == "text/plain" || media == "application/xhtml+xml"
           || media == "application/vnd.wap.xhtml+xml";
}

bool BytesLookLikeText(const QByteArray &bytes)
{
    const QByteArrayView look(bytes.constData(), std::min(bytes.size(), textLookBytes));
    qsizetype controls = 0;
    for (const char c : look) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0)
            return false;
        // Tab, line ends, form feed and escape belong in texts.
        if (b < 32 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1B)
            ++controls;
    }
    // A control byte in a hundred is more than any text holds.
    return controls * 100 <= look.size();
}

QString LinkKey(const QString &link)
{
    const qsizetype fragment = link.indexOf(u'#');
    QString key = fragment < 0 ? link : link.left(fragment);
    const qsizetype schemeEnd = key.indexOf(u"://");
    if (schemeEnd < 0)
        return key;
    qsizetype hostEnd = schemeEnd + 3;
    while (hostEnd < key.size() && key[hostEnd] != u'/' && key[hostEnd] != u'?')
        ++hostEnd;
    for (qsizetype i = 0; i < hostEnd; ++i)
        key[i] = key[i].toLower();
    // "http://host" asks for "http://host/".
    if (hostEnd == key.size() || key[hostEnd] == u'?')
        key.insert(hostEnd, u'/');
    return key;
}

QString DecodePageBytes(const QByteArray &body, const QByteArray &contentType)
{
    QString text;
    QByteArray charset = CharsetIn(contentType);
    if (!charset.isEmpty() && DecodeAs(charset, body, text))
        return text;
    charset = CharsetIn(body.left(4096));
    if (!charset.isEmpty() && DecodeAs(charset, body, text))
        return text;
    if (CheckUTF8(body).valid)
        return QString::fromUtf8(body);
    return MultiByteToWideChar(1252, 0, body);
}

namespace {

// The texts handed to libcurl for one request, kept until it is done.
struct TRequestTexts {
    QByteArray url, agent, proxyServer, proxyUser, proxyPassword;
};

// http and https only, redirects too; certificates checked; the body
// decoded as it comes, so that the size bound counts what is kept.
void SetRequestOptions(CURL *curl, const TRequestTexts &texts, qint64 maxBytes)
{
    curl_easy_setopt(curl, CURLOPT_URL, texts.url.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, texts.agent.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // decoded bytes reach the bound
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
}

void SetProxyOptions(CURL *curl, const TRequestTexts &texts, int32_t proxyPort)
{
    if (texts.proxyServer.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy, environment ignored
        return;
    }
    curl_easy_setopt(curl, CURLOPT_PROXY, texts.proxyServer.constData());
    // The proxy is used for every host, whatever no_proxy says.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(proxyPort));
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, texts.proxyUser.constData());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, texts.proxyPassword.constData());
}

// The time-out bounds connecting and every wait for the next byte, not the
// whole transfer: a large page on a slow line is read whole.
void SetTimeouts(CURL *curl, long timeoutMs)
{
    if (timeoutMs <= 0)
        return;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // The stall watch of PerformWatching counts to the millisecond; this
    // coarser one of libcurl's, a second later, is there should the
    // transfer run without it.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (timeoutMs + 999) / 1000 + 1);
}

void SetTransferCallbacks(CURL *curl, TTransfer &transfer)
{
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, HeaderSeen);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

// A failure with no answer from the server at all: the host or the proxy
// could not be reached, or the line broke.
bool ServerUnreachable(CURL *curl, CURLcode code)
{
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status == 0 && (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY ||
                           code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT ||
                           code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
                           code == CURLE_SSL_CONNECT_ERROR);
}

// What became of the transfer: a page refused as no text, the page's text,
// or why it failed.
void ReadTransferOutcome(CURL *curl, TTransfer &transfer, CURLcode code, bool stalled, long timeoutMs,
                         TFetchResult &result)
{
    if (!transfer.notTextType.isEmpty()) {
        result.notText = true;
        result.error = QString::fromLatin1(transfer.notTextType) + QStringLiteral(" is not a text");
    } else if (code == CURLE_OK) {
        QByteArray contentType;
        char *type = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
            contentType = QByteArray(type);
        result.ok = true;
        QByteArray body = std::move(transfer.body);
        result.text = DecodePageBytes(body, contentType);
    } else {
        result.error = transfer.tooBig ? QStringLiteral("page too large")
                       : stalled       ? QStringLiteral("nothing came for %1 s").arg(double(timeoutMs) / 1000.0)
                                       : QString::fromUtf8(curl_easy_strerror(code));
        result.unreachable = ServerUnreachable(curl, code);
    }
}

}  // namespace

TFetchResult FetchPage(const QString &url, const TNetharvParams &params, const std::atomic<bool> *cancel,
                       qint64 maxBytes, bool textOnly)
{
    TFetchResult result;
    if (!IsHttpOrHttpsUrl(url)) {
        result.error = QStringLiteral("not an http or https address");
        return result;
    }
    InitCurlOnce();
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.error = QStringLiteral("no HTTP client");
        return result;
    }
    TTransfer transfer;
    transfer.curl = curl;
    transfer.maxBytes = maxBytes;
    transfer.cancel = cancel;
    transfer.textOnly = textOnly;
    const TRequestTexts texts{url.toUtf8(), UserAgentText().toUtf8(), params.ProxyServer.toUtf8(),
                              params.ProxyUsername.toUtf8(), params.ProxyPassWord.toUtf8()};
    curl_slist *headers = nullptr;
    if (!params.Language.isEmpty())
        headers = curl_slist_append(headers, ("Accept-Language: " + params.Language.toUtf8()).constData());
    SetRequestOptions(curl, texts, maxBytes);
    SetProxyOptions(curl, texts, params.ProxyPort);
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const long timeoutMs = params.ConnectTimeoutMS > 0 ? long(params.ConnectTimeoutMS) : 0L;
    SetTimeouts(curl, timeoutMs);
    SetTransferCallbacks(curl, transfer);

    bool stalled = false;
    CURLcode code = PerformWatching(curl, transfer, timeoutMs, stalled);
    // A short reply without a type is judged at its end.
    if (code == CURLE_OK && transfer.lookPending && !BytesLookLikeText(transfer.body)) {
        RefuseAsNoText(transfer, {});
        code = CURLE_WRITE_ERROR;
    }
    ReadTransferOutcome(curl, transfer, code, stalled, timeoutMs, result);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

QStringList ScanResultPageLinks(const QString &page, const std::function<bool()> &goOn)
{
    // One lower-case unit per unit of the page, so positions agree.
    QString t = page;
    for (QChar &c : t)
        c = c.toLower();
    QStringList links;
    qsizetype p = 0;
    for (;;) {
        if (goOn && !goOn())
            break;
        p = t.indexOf(u"href=\"http", p);
        if (p < 0)
            break;
        const qsizetype linkStart = p + 6;
        const qsizetype quote = t.indexOf(u'"', linkStart);
        if (quote < 0)
            break;
        const qsizetype close = t.indexOf(u'>', quote);
        if (close < 0)
            break;
        p = close + 1;
        if (QStringView(t).mid(linkStart, quote - linkStart).contains(u"google"))
            continue;
        const qsizetype anchorEnd = t.indexOf(u"</a>", p);
        const QStringView anchor = anchorEnd < 0 ? QStringView() : QStringView(t).mid(p, anchorEnd - p);
        if (anchor.contains(u"cache"))
            continue;
        links.append(page.mid(linkStart, quote - linkStart));
    }
    return links;
}

TMainWebDownloader::TMainWebDownloader(QObject *parent) : QObject(parent)
{
    pool_.setMaxThreadCount(MaxPageJobs);
}

TMainWebDownloader::~TMainWebDownloader()
{
    Shutdown();
}

void TMainWebDownloader::SetMainUrlAndParms(const QString &u, const TNetharvParams &params)
{
    MainUrl = u;
    parameters = params;
}

void TMainWebDownloader::Start()
{
    if (search_.joinable() || Busy)
        return;
    Busy = true;
    running_ = 1;
    search_ = std::thread([this] { Execute(); });
}

void TMainWebDownloader::Execute()
{
    emit Contacting(MainUrl);
    const TFetchResult page = FetchPage(EncodedUrl(MainUrl), parameters, &cancel_);
    if (page.ok) {
        const auto goOn = [this] { return OK.load() && !cancel_.load(); };
        // Stop is looked at while the page is scanned and before each link
        // is handed to the pool.
        const QStringList links = ScanResultPageLinks(page.text, goOn);
        for (const QString &link : links) {
            if (!goOn())
                break;
            const QString key = LinkKey(link);
            if (seen_.contains(key))
                continue;
            seen_.insert(key);
            ++running_;
            pool_.start([this, link] {
                if (!cancel_)
                    FetchOne(link);
                JobEnded();
            });
        }
    } else if (!cancel_) {
        emit SearchFailed(MainUrl, page.unreachable, page.error);
    }
    Busy = false;
    emit SearchEnded();
    JobEnded();
}

void TMainWebDownloader::FetchOne(const QString &url)
{
    if (!TakeAPlace())
        return;
    emit TryingNewUrl(url);
    const QString encoded = EncodedUrl(url);
    TFetchResult page = FetchPage(encoded, parameters, &cancel_, MaxPageBytes, true);
    if (cancel_) {
        FreeAPlace();
        return;
    }
    if (page.notText)
        emit PageNotText(url, page.error);
    else if (!page.ok)
        emit PageFailed(url, page.error);
    // An empty page is never handed over, whatever the minimum length.
    else if (page.text.isEmpty() || page.text.size() < parameters.MinBytes)
        emit PageTooShort(url);
    else {
        // Handed over through this object's own queue, so that the place is
        // freed only once the window has dealt with the page.
        QMetaObject::invokeMethod(
            this,
            [this, text = std::move(page.text), url] {
                emit PageFetched(text, url);
                FreeAPlace();
            },
            Qt::QueuedConnection);
        return;
    }
    FreeAPlace();
}

bool TMainWebDownloader::TakeAPlace()
{
    std::unique_lock lock(placesMutex_);
    placeFree_.wait(lock, [this] { return cancel_.load() || pagesHeld_ < MaxPagesHeld; });
    if (cancel_)
        return false;
    ++pagesHeld_;
    return true;
}

void TMainWebDownloader::FreeAPlace()
{
    {
        std::lock_guard lock(placesMutex_);
        --pagesHeld_;
    }
    placeFree_.notify_one();
}

int TMainWebDownloader::PagesHeld() const
{
    std::lock_guard lock(placesMutex_);
    return pagesHeld_;
}

void TMainWebDownloader::Stop()
{
    OK = false;
    {
        // Under the lock, so that no job between its test and its wait
        // misses the wake-up.
        std::lock_guard lock(placesMutex_);
        cancel_ = true;
    }
    placeFree_.notify_all();
}

void TMainWebDownloader::JobEnded()
{
    if (--running_ == 0)
        emit AllEnded();
}

void TMainWebDownloader::Shutdown()
{
    Stop();
    WaitForAll();
}

void TMainWebDownloader::WaitForAll()
{
    if (search_.joinable())
        search_.join();
    // Queued page jobs still run, but skip their fetch once cancelled. Pages
    // handed over are delivered meanwhile: a job waiting for a place would
    // otherwise wait for this thread, which waits for it.
    constexpr int deliverEveryMs = 20;
    while (!pool_.waitForDone(deliverEveryMs))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

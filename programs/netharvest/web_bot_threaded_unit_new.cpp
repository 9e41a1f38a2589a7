#include "programs/netharvest/web_bot_threaded_unit_new.h"

#include "outside/code_pages.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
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

// A body of unknown length grows its room by at least this much at a time.
constexpr qint64 roomStep = 1024 * 1024;

struct TTransfer {
    CURL *curl = nullptr;
    QByteArray body;
    qint64 maxBytes = 0;
    bool tooBig = false;
    const std::atomic<bool> *cancel = nullptr;
    std::function<bool(qint64)> takeBytes;  // empty: the body grows freely
    qint64 taken = 0;      // room granted by takeBytes; the body's capacity
    qint64 pausedFor = 0;  // room asked for and not granted: the transfer waits
    qint64 received = 0;   // bytes of headers and body that came
    bool textOnly = false;
    bool typeChecked = false;  // the Content-Type has been looked at
    bool lookPending = false;  // no type: the bytes are looked at
    QByteArray notTextType;    // set when the reply is no text
    QByteArray location;       // the Location header of the last reply, as sent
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

// The room a body needs to take n more bytes: the announced length at the
// start, else half as much again as it has (a step at least), within max.
qint64 RoomWanted(const TTransfer &t, qint64 n)
{
    const qint64 needed = qint64(t.body.size()) + n;
    if (needed <= t.taken)
        return t.taken;
    if (t.body.isEmpty()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= needed
            && length <= t.maxBytes)
            return qint64(length);
    }
    return std::max(needed, std::min(t.maxBytes, t.taken + std::max(roomStep, t.taken / 2)));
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
    if (t->takeBytes) {
        // The body takes no byte it has no room for: the transfer waits.
        const qint64 room = RoomWanted(*t, qint64(n));
        if (room > t->taken) {
            if (!t->takeBytes(room - t->taken)) {
                t->pausedFor = room - t->taken;
                return CURL_WRITEFUNC_PAUSE;
            }
            t->taken = room;
            t->body.reserve(qsizetype(room));
        }
    } else if (t->body.isEmpty()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0
            && length <= t->maxBytes)
            t->body.reserve(qsizetype(length));
    }
    t->received += qint64(n);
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

size_t HeaderSeen(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<TTransfer *>(user);
    t->lastByte = TClock::now();
    // Where a redirect leads, kept to name it when it cannot be followed.
    const QByteArrayView line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/"))
        t->location.clear();
    else if (line.size() > 9 && QByteArrayView(line.first(9)).compare("location:", Qt::CaseInsensitive) == 0)
        t->location = line.sliced(9).trimmed().toByteArray();
    t->received += qint64(size * count);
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

// The labels browsers read as UTF-16 in little-endian order.
bool IsUtf16Label(const QByteArray &name)
{
    for (const char *label : {"utf-16", "utf-16le", "utf16", "unicode", "ucs-2", "iso-10646-ucs-2", "csunicode",
                              "unicodefeff"})
        if (name == label)
            return true;
    return false;
}

// UTF-16 in the order its byte-order mark gives (the mark itself left out),
// little-endian without one.
QString Utf16PageText(const QByteArray &body)
{
    const bool bigEndian = body.startsWith("\xFE\xFF");
    const qsizetype mark = bigEndian || body.startsWith("\xFF\xFE") ? 2 : 0;
    QStringDecoder decoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                           QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(body).sliced(mark));
}

bool DecodeAs(const QByteArray &charset, const QByteArray &body, QString &out)
{
    const QByteArray name = charset.toLower();
    if (name == "utf-8" || name == "utf8") {
        out = QString::fromUtf8(body);
        return true;
    }
    if (IsUtf16Label(name)) {
        out = Utf16PageText(body);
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

// How a transfer ended when the watch ended it.
enum class TWatchEnd : uint8_t { None, NothingCame, TooSlow };

// The watch on a transfer's speed: from its first byte on, the bytes of
// every short stretch are counted; a transfer whose stretches all stay under
// the rate for lowSpeedMs is too slow. A paused transfer is not slow.
class TSpeedWatch {
public:
    TSpeedWatch(int32_t bytesPerSecond, int32_t lowSpeedMs)
        : rate_(bytesPerSecond), lowSpeedMs_(lowSpeedMs),
          stretchMs_(std::clamp(lowSpeedMs / 5, int32_t(cancelPollMs), int32_t(1000)))
    {
    }
    // Looks at the bytes come so far; true when the transfer is too slow.
    bool TooSlow(qint64 received, TClock::time_point now)
    {
        if (rate_ <= 0 || lowSpeedMs_ <= 0)
            return false;
        if (!started_) {
            if (received == 0)
                return false;
            Restart(received, now);
            return false;
        }
        const auto stretch = std::chrono::duration_cast<std::chrono::milliseconds>(now - stretchStart_).count();
        if (stretch < stretchMs_)
            return false;
        const bool slow = double(received - stretchBytes_) * 1000.0 < double(rate_) * double(stretch);
        if (slow && !slow_)
            slowSince_ = stretchStart_;
        slow_ = slow;
        stretchStart_ = now;
        stretchBytes_ = received;
        return slow_ && now - slowSince_ >= std::chrono::milliseconds(lowSpeedMs_);
    }
    void Restart(qint64 received, TClock::time_point now)
    {
        started_ = true;
        stretchStart_ = now;
        stretchBytes_ = received;
        slow_ = false;
    }

private:
    const int32_t rate_;
    const int32_t lowSpeedMs_;
    const int32_t stretchMs_;
    bool started_ = false;
    TClock::time_point stretchStart_;
    qint64 stretchBytes_ = 0;
    bool slow_ = false;  // every stretch since slowSince_ was slow
    TClock::time_point slowSince_;
};

// A paused transfer asks again for the room it waits for; true once it has
// it and goes on.
bool Resumed(CURL *curl, TTransfer &transfer)
{
    if (!transfer.takeBytes(transfer.pausedFor))
        return false;
    transfer.taken += transfer.pausedFor;
    transfer.body.reserve(qsizetype(transfer.taken));
    transfer.pausedFor = 0;
    curl_easy_pause(curl, CURLPAUSE_CONT);
    return true;
}

// Runs the transfer through a multi handle that wakes every cancelPollMs, so
// that a cancel ends even a transfer that waits for an answer at once (the
// progress callback alone may be called only once a second while idle), that
// a transfer ends once no byte has come for stallMs (0: never) or it stays
// too slow (see TSpeedWatch), and that a transfer paused for room goes on
// once it has it. ended tells such an end from the other failures.
CURLcode PerformWatching(CURL *curl, TTransfer &transfer, long stallMs, const TNetharvParams &params,
                         TWatchEnd &ended)
{
    ended = TWatchEnd::None;
    CURLM *multi = curl_multi_init();
    if (!multi)
        return curl_easy_perform(curl);
    curl_multi_add_handle(multi, curl);
    CURLcode code = CURLE_OK;
    bool done = false;
    transfer.lastByte = TClock::now();
    TSpeedWatch speed(params.LowSpeedBytesPerSecond, params.LowSpeedMS);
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
        const TClock::time_point now = TClock::now();
        if (transfer.pausedFor > 0) {
            // Waiting for room is no stall: the watches start again.
            transfer.lastByte = now;
            speed.Restart(transfer.received, now);
            if (Resumed(curl, transfer))
                continue;
        } else if (stallMs > 0 && now - transfer.lastByte > std::chrono::milliseconds(stallMs)) {
            ended = TWatchEnd::NothingCame;
        } else if (speed.TooSlow(transfer.received, now)) {
            ended = TWatchEnd::TooSlow;
        }
        if (ended != TWatchEnd::None) {
            code = CURLE_OPERATION_TIMEDOUT;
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
    bool decoded = !charset.isEmpty() && DecodeAs(charset, body, text);
    if (!decoded) {
        charset = CharsetIn(body.left(4096));
        decoded = !charset.isEmpty() && DecodeAs(charset, body, text);
    }
    if (!decoded)
        text = CheckUTF8(body).valid ? QString::fromUtf8(body) : MultiByteToWideChar(1252, 0, body);
    text.remove(QChar(u'\0'));
    return text;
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

// The status that refuses a proxy's user name or password.
constexpr long proxyAuthenticationRequired = 407;

// Whether the proxy itself failed: it could not be found or connected to
// (a transfer through a proxy connects to nothing else), or it refused the
// user name or password.
bool ProxyFailed(CURL *curl, CURLcode code, const TNetharvParams &params)
{
    if (params.ProxyServer.isEmpty())
        return false;
    long status = 0, connectStatus = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    if (status == proxyAuthenticationRequired || connectStatus == proxyAuthenticationRequired)
        return true;
    curl_off_t connectTime = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
    return code == CURLE_COULDNT_RESOLVE_PROXY ||
           (connectTime == 0 && (code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT));
}

// What the proxy did, in the user's words.
QString ProxyFailureText(CURL *curl, CURLcode code, const TNetharvParams &params)
{
    long status = 0, connectStatus = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    const QString proxy = ProxyShown(params);
    if (status == proxyAuthenticationRequired || connectStatus == proxyAuthenticationRequired)
        return QStringLiteral("the proxy %1 refused the user name or password (407)").arg(proxy);
    if (code == CURLE_COULDNT_RESOLVE_PROXY)
        return QStringLiteral("no proxy named %1 was found").arg(params.ProxyServer);
    return QStringLiteral("the proxy %1 could not be reached").arg(proxy);
}

// What went wrong in a transfer that got no usable answer, in the user's
// words rather than libcurl's; an address other than the page's own (where
// a redirect led) is named.
QString TransferFailureText(CURL *curl, const TTransfer &transfer, CURLcode code)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: {
        if (transfer.location.isEmpty())
            return QStringLiteral("not an http or https address");
        char *from = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &from);
        const QUrl target =
            QUrl(QString::fromUtf8(from ? from : "")).resolved(QUrl(QString::fromUtf8(transfer.location)));
        return QStringLiteral("redirected to %1, which is not an http or https address").arg(target.toString());
    }
    case CURLE_URL_MALFORMAT: return QStringLiteral("not a valid address");
    case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("no server of that name was found");
    case CURLE_COULDNT_CONNECT: return QStringLiteral("the server refused the connection or could not be reached");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("the server's certificate could not be trusted, so the secure connection was refused");
    case CURLE_SSL_CONNECT_ERROR: return QStringLiteral("no secure connection could be made with the server");
    case CURLE_TOO_MANY_REDIRECTS: return QStringLiteral("redirected more than %1 times").arg(maxRedirects);
    case CURLE_GOT_NOTHING: return QStringLiteral("the server closed the connection without an answer");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return QStringLiteral("the connection broke off");
    case CURLE_PARTIAL_FILE: return QStringLiteral("the page came cut short");
    case CURLE_BAD_CONTENT_ENCODING: return QStringLiteral("the page's compression is damaged");
    case CURLE_WEIRD_SERVER_REPLY: return QStringLiteral("the server's answer was not HTTP");
    default: return QStringLiteral("could not be fetched (libcurl error %1)").arg(int(code));
    }
}

// Why a failed transfer failed, in a few words. An error status is taken
// first: a 404 whose error page passes the size bound is a missing page.
void ReadFailure(CURL *curl, const TTransfer &transfer, CURLcode code, TWatchEnd ended, long timeoutMs,
                 const TNetharvParams &params, TFetchResult &result)
{
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    constexpr long notFound = 404, gone = 410, firstError = 400;
    result.atProxy = ProxyFailed(curl, code, params);
    if (result.atProxy) {
        result.failure = TFetchFailure::Other;
        result.error = ProxyFailureText(curl, code, params);
    } else if (status == notFound || status == gone) {
        result.failure = TFetchFailure::NotFound;
        result.error = QStringLiteral("not found (%1)").arg(status);
    } else if (status >= firstError) {
        result.failure = TFetchFailure::HttpError;
        result.error = QStringLiteral("HTTP error %1").arg(status);
    } else if (transfer.tooBig || code == CURLE_FILESIZE_EXCEEDED) {
        result.failure = TFetchFailure::TooLarge;
        result.error = QStringLiteral("too large");
    } else if (ended == TWatchEnd::NothingCame || (ended == TWatchEnd::None && code == CURLE_OPERATION_TIMEDOUT)) {
        result.failure = TFetchFailure::Stalled;
        result.error = QStringLiteral("stalled, nothing came for %1 s").arg(double(timeoutMs) / 1000.0);
    } else if (ended == TWatchEnd::TooSlow) {
        result.failure = TFetchFailure::Stalled;
        result.error = QStringLiteral("stalled, under %1 bytes a second for %2 s")
                           .arg(params.LowSpeedBytesPerSecond)
                           .arg(double(params.LowSpeedMS) / 1000.0);
    } else {
        result.failure = TFetchFailure::Other;
        result.error = TransferFailureText(curl, transfer, code);
    }
    result.unreachable = ServerUnreachable(curl, code);
}

// What became of the transfer: a page refused as no text, the page's text
// (or its bytes), or why it failed.
void ReadTransferOutcome(CURL *curl, TTransfer &transfer, CURLcode code, TWatchEnd ended, long timeoutMs,
                         const TNetharvParams &params, bool keepBytes, TFetchResult &result)
{
    result.bytesTaken = transfer.taken;
    if (!transfer.notTextType.isEmpty()) {
        result.notText = true;
        result.failure = TFetchFailure::NotText;
        result.error = QString::fromLatin1(transfer.notTextType) + QStringLiteral(" is not a text");
    } else if (code == CURLE_OK) {
        QByteArray contentType;
        char *type = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
            contentType = QByteArray(type);
        result.ok = true;
        if (keepBytes) {
            result.body = std::move(transfer.body);
            result.contentType = contentType;
        } else {
            QByteArray body = std::move(transfer.body);
            result.text = DecodePageBytes(body, contentType);
        }
    } else {
        ReadFailure(curl, transfer, code, ended, timeoutMs, params, result);
    }
}

}  // namespace

TFetchResult FetchPage(const QString &url, const TNetharvParams &params, const std::atomic<bool> *cancel,
                       qint64 maxBytes, bool textOnly)
{
    TFetchOptions options;
    options.cancel = cancel;
    options.maxBytes = maxBytes;
    options.textOnly = textOnly;
    return FetchPage(url, params, options);
}

QString NotFetchedStoppedText() { return QStringLiteral("stopped before it was fetched"); }

QString NotSavedStoppedText() { return QStringLiteral("stopped before it was saved"); }

QString ProxyShown(const TNetharvParams &params)
{
    return params.ProxyPort > 0 ? params.ProxyServer + u':' + QString::number(params.ProxyPort) : params.ProxyServer;
}

TFetchResult FetchPage(const QString &url, const TNetharvParams &params, const TFetchOptions &options)
{
    TFetchResult result;
    if (!IsHttpOrHttpsUrl(url)) {
        result.failure = TFetchFailure::Other;
        result.error = QStringLiteral("not an http or https address");
        return result;
    }
    if (options.cancel && options.cancel->load()) {
        result.failure = TFetchFailure::Stopped;
        result.error = NotFetchedStoppedText();
        return result;
    }
    InitCurlOnce();
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.failure = TFetchFailure::Other;
        result.error = QStringLiteral("no HTTP client");
        return result;
    }
    TTransfer transfer;
    transfer.curl = curl;
    transfer.maxBytes = options.maxBytes;
    transfer.cancel = options.cancel;
    transfer.textOnly = options.textOnly;
    transfer.takeBytes = options.takeBytes;
    const TRequestTexts texts{url.toUtf8(), UserAgentText().toUtf8(), params.ProxyServer.toUtf8(),
                              params.ProxyUsername.toUtf8(), params.ProxyPassWord.toUtf8()};
    curl_slist *headers = nullptr;
    if (!params.Language.isEmpty())
        headers = curl_slist_append(headers, ("Accept-Language: " + params.Language.toUtf8()).constData());
    SetRequestOptions(curl, texts, options.maxBytes);
    SetProxyOptions(curl, texts, params.ProxyPort);
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const long timeoutMs = params.ConnectTimeoutMS > 0 ? long(params.ConnectTimeoutMS) : 0L;
    SetTimeouts(curl, timeoutMs);
    SetTransferCallbacks(curl, transfer);

    TWatchEnd ended = TWatchEnd::None;
    CURLcode code = PerformWatching(curl, transfer, timeoutMs, params, ended);
    // A short reply without a type is judged at its end.
    if (code == CURLE_OK && transfer.lookPending && !BytesLookLikeText(transfer.body)) {
        RefuseAsNoText(transfer, {});
        code = CURLE_WRITE_ERROR;
    }
    ReadTransferOutcome(curl, transfer, code, ended, timeoutMs, params, options.keepBytes, result);
    if (code == CURLE_ABORTED_BY_CALLBACK && options.cancel && options.cancel->load()) {
        result.failure = TFetchFailure::Stopped;
        result.error = NotFetchedStoppedText();
        result.unreachable = false;
        result.atProxy = false;
    }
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

uint64_t THeldBytes::Enter()
{
    std::lock_guard lock(mutex_);
    const uint64_t ticket = nextTicket_++;
    running_.insert(ticket);
    return ticket;
}

void THeldBytes::Leave(uint64_t ticket)
{
    std::lock_guard lock(mutex_);
    running_.erase(ticket);
}

bool THeldBytes::TryTake(uint64_t ticket, qint64 bytes)
{
    std::lock_guard lock(mutex_);
    const bool oldest = !running_.empty() && *running_.begin() == ticket;
    const qint64 room = oldest ? limit_ : limit_ - pageLimit_;
    if (held_ + bytes > room)
        return false;
    held_ += bytes;
    mostHeld_ = std::max(mostHeld_, held_);
    return true;
}

void THeldBytes::Give(qint64 bytes)
{
    std::lock_guard lock(mutex_);
    held_ -= bytes;
}

qint64 THeldBytes::Held() const
{
    std::lock_guard lock(mutex_);
    return held_;
}

qint64 THeldBytes::MostHeld() const
{
    std::lock_guard lock(mutex_);
    return mostHeld_;
}

TMainWebDownloader::TMainWebDownloader(QObject *parent)
    : QObject(parent), bytes_(std::make_unique<THeldBytes>(MaxBytesHeld, MaxPageBytes))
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

void TMainWebDownloader::SetPageHandler(TPageHandler handler)
{
    handler_ = std::move(handler);
}

void TMainWebDownloader::SetBounds(qint64 bytesHeld, qint64 pageBytes)
{
    if (search_.joinable())
        return;
    pageBytes_ = std::min(pageBytes, bytesHeld);
    bytes_ = std::make_unique<THeldBytes>(bytesHeld, pageBytes_);
}

void TMainWebDownloader::Start()
{
    if (search_.joinable() || Busy)
        return;
    Busy = true;
    fetchers_ = 1;
    search_ = std::thread([this] { Execute(); });
    saver_ = std::thread([this] { SaveLoop(); });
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
            const QString key = LinkKey(link);
            if (seen_.contains(key))
                continue;
            seen_.insert(key);
            // A link found but never fetched is named all the same.
            if (!goOn()) {
                emit PageFailed(link, NotFetchedStoppedText());
                continue;
            }
            {
                std::lock_guard lock(queueMutex_);
                ++fetchers_;
            }
            pool_.start([this, link] {
                if (!cancel_)
                    FetchOne(link);
                else
                    emit PageFailed(link, NotFetchedStoppedText());
                FetcherEnded();
            });
        }
    } else if (!cancel_) {
        emit SearchFailed(MainUrl, page.unreachable, page.atProxy, page.error);
    }
    Busy = false;
    emit SearchEnded();
    FetcherEnded();
}

void TMainWebDownloader::FetchOne(const QString &url)
{
    if (!TakeAPlace()) {
        emit PageFailed(url, NotFetchedStoppedText());
        return;
    }
    emit TryingNewUrl(url);
    TFetchOptions options;
    options.cancel = &cancel_;
    options.maxBytes = pageBytes_;
    options.textOnly = true;
    options.keepBytes = true;
    const uint64_t ticket = bytes_->Enter();
    options.takeBytes = [this, ticket](qint64 n) { return bytes_->TryTake(ticket, n); };
    TFetchResult page = FetchPage(EncodedUrl(url), parameters, options);
    bytes_->Leave(ticket);
    if (!cancel_ && page.ok) {
        // The page keeps its place and its bytes until the saver is done
        // with it.
        {
            std::lock_guard lock(queueMutex_);
            queue_.push_back(TFetchedPage{url, std::move(page.body), std::move(page.contentType), page.bytesTaken});
        }
        queueChanged_.notify_one();
        return;
    }
    // A page that came whole after Stop is let go; a fetch that failed on
    // its own says why, as before Stop.
    if (page.ok)
        emit PageFailed(url, NotSavedStoppedText());
    else if (page.notText)
        emit PageNotText(url, page.error);
    else
        emit PageFailed(url, page.error);
    bytes_->Give(page.bytesTaken);
    FreeAPlace();
}

void TMainWebDownloader::SaveLoop()
{
    for (;;) {
        TFetchedPage page;
        {
            std::unique_lock lock(queueMutex_);
            queueChanged_.wait(lock, [this] { return !queue_.empty() || fetchers_ == 0; });
            if (queue_.empty())
                break;
            page = std::move(queue_.front());
            queue_.pop_front();
        }
        // After Stop the pages waiting are only let go.
        if (!cancel_)
            DealWith(page);
        else
            emit PageFailed(page.url, NotSavedStoppedText());
        page.body = QByteArray();
        bytes_->Give(page.bytesTaken);
        FreeAPlace();
    }
    emit AllEnded();
}

void TMainWebDownloader::DealWith(TFetchedPage &page)
{
    QString text = DecodePageBytes(std::exchange(page.body, QByteArray()), page.contentType);
    // An empty page is never handed over, whatever the minimum length.
    if (text.isEmpty() || text.size() < parameters.MinBytes)
        emit PageTooShort(page.url);
    else if (handler_)
        handler_(std::move(text), page.url);
}

void TMainWebDownloader::FetcherEnded()
{
    bool last = false;
    {
        std::lock_guard lock(queueMutex_);
        last = --fetchers_ == 0;
    }
    if (last)
        queueChanged_.notify_all();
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
    // A write begun before the flag was set ends before Stop returns.
    const std::lock_guard writing(writing_);
}

bool TMainWebDownloader::WriteUnlessStopped(const std::function<void()> &write)
{
    const std::lock_guard lock(writing_);
    if (cancel_)
        return false;
    write();
    return true;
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
    pool_.waitForDone();
    if (saver_.joinable())
        saver_.join();
}

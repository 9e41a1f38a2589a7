// A page fetched over HTTP as Netharvest fetches it: the reply comes from a
// server on the loopback address that the run starts once. An input is a
// byte of fetch settings, the Content-Type line the server sends, then the
// body.
#include "fuzz_target.h"

#include "programs/netharvest/web_bot_threaded_unit_new.h"

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>

namespace {

enum TFetchSetting : uint8_t { TextOnly = 1, KeepBytes = 2, SmallLimit = 4, Missing = 8 };

// The limit a fetch with SmallLimit takes: far below most bodies.
constexpr qint64 kSmallLimit = 64;

// The server's one reply, set before each fetch.
struct TReply {
    std::mutex mutex;
    int status = 200;
    std::string type;
    std::string body;
};

TReply &Reply()
{
    static TReply reply;
    return reply;
}

// The server, started at the first fetch and left running for the run.
QString ServerBase()
{
    static const int port = [] {
        auto *server = new httplib::Server;
        server->new_task_queue = [] { return new httplib::ThreadPool(2); };
        server->Get(R"(.*)", [](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(Reply().mutex);
            res.status = Reply().status;
            res.set_content(Reply().body, Reply().type.empty() ? "application/octet-stream" : Reply().type.c_str());
            if (Reply().type.empty())
                res.headers.erase("Content-Type");
        });
        const int bound = server->bind_to_any_port("127.0.0.1");
        std::thread([server] { server->listen_after_bind(); }).detach();
        while (!server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return bound;
    }();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// A header value holds no line break and only bytes a header may carry.
std::string HeaderValue(const QByteArray &line)
{
    std::string value;
    for (char c : line)
        if (uint8_t(c) >= 0x20 && c != 0x7f)
            value.push_back(c);
    return value;
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    if (input.isEmpty())
        return false;
    const uint8_t settings = uint8_t(input[0]);
    const QByteArray rest = input.mid(1);
    const qsizetype newline = rest.indexOf('\n');
    const QByteArray type = newline < 0 ? QByteArray() : rest.left(newline);
    const QByteArray body = newline < 0 ? rest : rest.mid(newline + 1);
    {
        std::lock_guard lock(Reply().mutex);
        Reply().status = (settings & Missing) ? 404 : 200;
        Reply().type = HeaderValue(type);
        Reply().body.assign(body.constData(), size_t(body.size()));
    }
    TNetharvParams params;
    params.ConnectTimeoutMS = 5000;
    TFetchOptions options;
    options.textOnly = (settings & TextOnly) != 0;
    options.keepBytes = (settings & KeepBytes) != 0;
    if (settings & SmallLimit)
        options.maxBytes = kSmallLimit;
    const QString base = ServerBase();
    fuzzing::Reaching("FetchPage");
    const TFetchResult page = FetchPage(base + QStringLiteral("/page"), params, options);
    // Nothing taken that the server did not send, and never past the limit.
    FUZZ_CHECK(page.body.size() <= body.size());
    FUZZ_CHECK(page.body.size() <= options.maxBytes);
    FUZZ_CHECK(page.text.size() <= body.size() + 1);
    if (settings & Missing)
        FUZZ_CHECK(!page.ok && page.failure == TFetchFailure::NotFound);
    if (page.ok)
        FUZZ_CHECK(page.failure == TFetchFailure::None && body.size() <= options.maxBytes);
    else
        FUZZ_CHECK(page.failure != TFetchFailure::None && !page.error.isEmpty());
    if (!(settings & Missing) && body.size() > options.maxBytes)
        FUZZ_CHECK(!page.ok);
    return page.ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QByteArray page = "<html><head><meta charset=\"utf-8\"><title>Fox</title></head>"
                            "<body><p>The quick fox caf\xC3\xA9</p><a href=\"http://example.org/\">a</a></body></html>";
    return {{QStringLiteral("html"), QByteArray(1, '\0') + "text/html; charset=utf-8\n" + page},
            {QStringLiteral("text-only-bytes"), QByteArray(1, char(TextOnly | KeepBytes)) + "text/plain\nplain words\n"},
            {QStringLiteral("latin1"), QByteArray(1, '\0') + "text/html; charset=iso-8859-1\n<p>caf\xe9</p>"}};
}

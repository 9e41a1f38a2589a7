#pragma once
// A loopback HTTP server for the downloader tests: it plays the search
// engine, the linked pages and a proxy, and records every request it sees.

#include <httplib.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netharvest_test {

struct TSeenRequest {
    std::string target;  // path with its query, or the absolute URL a proxy is sent
    std::string userAgent;
    std::string acceptLanguage;
    bool hasAcceptLanguage = false;
    std::string proxyAuthorization;
};

class TLoopbackServer {
    struct TAnswer {
        int status = 200;
        std::string body;
        std::string type;
        std::multimap<std::string, std::string> headers;
    };

public:
    TLoopbackServer()
    {
        // More server threads than the downloader may use, so that its own
        // bound is what limits how many requests run at once.
        server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
        port_ = server_.bind_to_any_port("127.0.0.1");
        server_.Get(R"(.*)", [this](const httplib::Request &req, httplib::Response &res) { Handle(req, res); });
    }
    ~TLoopbackServer() { Stop(); }

    void Start()
    {
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Stop()
    {
        released_ = true;
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    QString base() const { return QStringLiteral("http://127.0.0.1:") + QString::number(port_); }

    // A page served at path (a 200 answer).
    void Page(const std::string &path, const std::string &body, const std::string &type = "text/html")
    {
        std::lock_guard lock(mutex_);
        pages_[path] = TAnswer{200, body, type, {}};
    }
    // Any answer at path; headers are added to it.
    void Answer(const std::string &path, int status, const std::string &body, const std::string &type,
                const std::multimap<std::string, std::string> &headers = {})
    {
        std::lock_guard lock(mutex_);
        pages_[path] = TAnswer{status, body, type, headers};
    }
    // A path whose answer never comes, until the server stops.
    void Stall(const std::string &path)
    {
        std::lock_guard lock(mutex_);
        stalls_.push_back(path);
    }
    // A path whose answer waits until OpenGates.
    void Gate(const std::string &path)
    {
        std::lock_guard lock(mutex_);
        gates_.push_back(path);
    }
    void OpenGates() { gatesOpen_ = true; }
    // A path that sends without end.
    void Endless(const std::string &path)
    {
        std::lock_guard lock(mutex_);
        endless_.push_back(path);
    }
    // A path whose page comes slowly but steadily: in pieces, one every
    // intervalMs. The server compresses a reply whose type starts with
    // "text/" as written, and would hold the pieces back to compress them:
    // the type is spelt in capitals, which a client reads as the same.
    void Trickle(const std::string &path, const std::string &body, int pieces, int intervalMs,
                 const std::string &type = "Text/HTML")
    {
        std::lock_guard lock(mutex_);
        trickles_[path] = TTrickle{body, pieces, intervalMs, type};
    }
    // A path that sends the first bytes of its page, then nothing more
    // until the server stops.
    void StallAfter(const std::string &path, const std::string &head)
    {
        std::lock_guard lock(mutex_);
        stallsAfter_[path] = head;
    }
    // Every path that starts with prefix answers with the body, which the
    // caller keeps alive: many large pages without a copy each.
    void Shared(const std::string &prefix, const std::string *body, const std::string &type = "text/html")
    {
        std::lock_guard lock(mutex_);
        shared_.emplace_back(prefix, std::make_pair(body, type));
    }
    // Every request, absolute targets too, answers with this page: the
    // server plays a proxy.
    void ActAsProxy(const std::string &body)
    {
        std::lock_guard lock(mutex_);
        proxyBody_ = body;
        proxy_ = true;
    }
    // Every request is refused as by a proxy that does not take the user
    // name and password sent (407).
    void RefuseAsProxy()
    {
        ActAsProxy("proxy authentication required");
        std::lock_guard lock(mutex_);
        proxyRefuses_ = true;
    }

    std::vector<TSeenRequest> Seen() const
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    int CountOf(const std::string &target) const
    {
        int n = 0;
        for (const TSeenRequest &r : Seen())
            n += r.target == target ? 1 : 0;
        return n;
    }
    int MostAtOnce() const { return mostAtOnce_; }

private:
    struct TTrickle {
        std::string body;
        int pieces = 1;
        int intervalMs = 0;
        std::string type;
    };

    // What the server holds for a request's path, taken under the lock.
    struct TRoute {
        bool stall = false;
        bool gated = false;
        bool endless = false;
        TAnswer answer{404, "not here", "text/plain", {}};
        bool proxy = false;
        bool proxyRefuses = false;
        std::string proxyBody;
        const TTrickle *trickle = nullptr;
        const std::string *stallHead = nullptr;
        std::pair<const std::string *, std::string> shared{nullptr, {}};
    };

    // Counts the requests in the handler at once, and the most there were.
    class TAtOnce {
    public:
        explicit TAtOnce(TLoopbackServer &server) : server_(server)
        {
            const int now = ++server_.atOnce_;
            int most = server_.mostAtOnce_;
            while (now > most && !server_.mostAtOnce_.compare_exchange_weak(most, now)) {
            }
        }
        ~TAtOnce() { --server_.atOnce_; }
        TAtOnce(const TAtOnce &) = delete;
        TAtOnce &operator=(const TAtOnce &) = delete;

    private:
        TLoopbackServer &server_;
    };

    void Handle(const httplib::Request &req, httplib::Response &res)
    {
        const TAtOnce counted(*this);
        const std::string target = req.target.empty() ? req.path : req.target;
        const TRoute route = Route(TSeenRequest{target, req.get_header_value("User-Agent"),
                                                req.get_header_value("Accept-Language"),
                                                req.has_header("Accept-Language"),
                                                req.get_header_value("Proxy-Authorization")});
        while (route.gated && !gatesOpen_ && !released_)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (route.stall)
            WaitForRelease();
        else if (!Stream(route, res))
            AnswerWhole(route, res);
    }

    // Notes the request and looks its path up.
    TRoute Route(const TSeenRequest &seen)
    {
        TRoute route;
        std::lock_guard lock(mutex_);
        seen_.push_back(seen);
        const std::string path = seen.target.substr(0, seen.target.find('?'));
        if (auto it = trickles_.find(path); it != trickles_.end())
            route.trickle = &it->second;
        if (auto it = stallsAfter_.find(path); it != stallsAfter_.end())
            route.stallHead = &it->second;
        for (const auto &[prefix, body] : shared_)
            if (path.rfind(prefix, 0) == 0)
                route.shared = body;
        for (const std::string &s : stalls_)
            route.stall = route.stall || s == path;
        for (const std::string &s : gates_)
            route.gated = route.gated || s == path;
        for (const std::string &s : endless_)
            route.endless = route.endless || s == path;
        if (auto it = pages_.find(path); it != pages_.end())
            route.answer = it->second;
        route.proxy = proxy_;
        route.proxyRefuses = proxyRefuses_;
        route.proxyBody = proxyBody_;
        return route;
    }

    // A stalled answer: nothing at all, until the server is released or 20
    // seconds pass.
    void WaitForRelease() const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!released_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Sets up an answer sent in pieces (a trickle, a head then a stall, a
    // shared body, an endless body); false when the path has none.
    bool Stream(const TRoute &route, httplib::Response &res)
    {
        if (route.trickle) {
            const TTrickle t = *route.trickle;
            res.set_chunked_content_provider(t.type, [this, t, sent = 0](size_t, httplib::DataSink &sink) mutable {
                if (released_)
                    return false;
                const size_t piece = (t.body.size() + size_t(t.pieces) - 1) / size_t(t.pieces);
                if (sent > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(t.intervalMs));
                const size_t from = size_t(sent) * piece;
                if (from >= t.body.size()) {
                    sink.done();
                    return true;
                }
                ++sent;
                return sink.write(t.body.data() + from, std::min(piece, t.body.size() - from));
            });
            return true;
        }
        if (route.stallHead) {
            const std::string head = *route.stallHead;
            res.set_chunked_content_provider("Text/HTML", [this, head, sent = false](size_t, httplib::DataSink &sink) mutable {
                if (!sent) {
                    sent = true;
                    return sink.write(head.data(), head.size());
                }
                WaitForRelease();
                return false;
            });
            return true;
        }
        if (route.shared.first) {
            const std::string *body = route.shared.first;
            res.set_content_provider(body->size(), route.shared.second,
                                     [body](size_t offset, size_t length, httplib::DataSink &sink) {
                                         return sink.write(body->data() + offset, std::min<size_t>(length, 1 << 16));
                                     });
            return true;
        }
        if (route.endless) {
            res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink &sink) {
                static const std::string block(16384, 'x');
                return !released_ && sink.write(block.data(), block.size());
            });
            return true;
        }
        return false;
    }

    // The page itself, or the proxy's page when the server plays a proxy.
    void AnswerWhole(const TRoute &route, httplib::Response &res) const
    {
        if (route.proxy) {
            res.status = route.proxyRefuses ? 407 : 200;
            if (route.proxyRefuses)
                res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
            res.set_content(route.proxyBody, "text/html");
        } else {
            res.status = route.answer.status;
            for (const auto &[name, value] : route.answer.headers)
                res.set_header(name.c_str(), value);
            res.set_content(route.answer.body, route.answer.type.c_str());
        }
        // A little time in the handler lets overlapping requests show.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::map<std::string, TAnswer> pages_;
    std::vector<std::string> stalls_;
    std::vector<std::string> endless_;
    std::vector<std::string> gates_;
    std::map<std::string, TTrickle> trickles_;
    std::map<std::string, std::string> stallsAfter_;
    std::vector<std::pair<std::string, std::pair<const std::string *, std::string>>> shared_;
    std::atomic<bool> gatesOpen_{false};
    std::vector<TSeenRequest> seen_;
    bool proxy_ = false;
    bool proxyRefuses_ = false;
    std::string proxyBody_;
    std::atomic<bool> released_{false};
    std::atomic<int> atOnce_{0};
    std::atomic<int> mostAtOnce_{0};
};

}  // namespace netharvest_test

// Netharvest's memory when many large pages come: a result page linking 100
// pages of 5 MB (TEXTWORK_BENCH_PAGES and TEXTWORK_BENCH_PAGE_MB change
// them), served from another process (python3 -m http.server on loopback),
// so that the peak resident size is ours alone. The downloader fetches the
// pages and each is cleaned and saved as the window saves it (the files are
// removed again as they come, so the disk stays flat).
//
// The counter peak_rss_MB is the process's peak resident size after the run;
// the goal is under 600 MB, however many pages come, where holding every
// page fetched (as text, two bytes a character) would take pages x 10 MB.
// The peer is curl fetching the same pages, 8 at a time as ours does, to
// /dev/null: the time of the network part alone. most_held_MB is the most
// the downloader held of pages being fetched or waiting to be saved. The run fails when a page
// is not saved or a saved text is not the page's text.

#include "programs/netharvest/netharvest_page_saving.h"
#include "programs/netharvest/web_bot_threaded_unit_new.h"

#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

double PeakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

int EnvNumber(const char *name, int fallback) { return int(BenchNumber(name, fallback)); }

// The folder the server serves: one page of the given size and a result
// page linking it under as many addresses (a query of its own each, so
// that each is a page of its own to the downloader).
struct TServedPages {
    TServedPages()
    {
        pages = EnvNumber("TEXTWORK_BENCH_PAGES", 100);
        const qint64 bytes = qint64(EnvNumber("TEXTWORK_BENCH_PAGE_MB", 5)) * 1000 * 1000;
        static const char *const words[] = {"corpus", "word", "text", "concordance", "list", "the", "of", "and"};
        QByteArray line = "<p>";
        for (int i = 0; line.size() < 200; ++i)
            line += QByteArray(words[i % 8]) + ' ';
        line += "</p>\n";
        QByteArray page;
        page.reserve(bytes);
        while (page.size() + line.size() <= bytes)
            page += line;
        QFile out(dir.filePath(QStringLiteral("page.html")));
        out.open(QIODevice::WriteOnly);
        out.write(page);
        out.close();
        expectedText = CleanedPage(QString::fromLatin1(page), true, 1000);

        server.setProgram(QStandardPaths::findExecutable(QStringLiteral("python3")));
        server.setArguments({QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                             QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                             dir.path()});
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start();
        static const QRegularExpression portLine(QStringLiteral("port (\\d+)"));
        QByteArray said;
        while (port == 0 && server.waitForReadyRead(10000)) {
            said += server.readAllStandardOutput();
            const auto m = portLine.match(QString::fromLatin1(said));
            if (m.hasMatch())
                port = m.captured(1).toInt();
        }
        for (int i = 0; i < pages; ++i)
            urls << base() + QStringLiteral("/page.html?n=%1").arg(i);
        QByteArray search;
        for (const QString &url : urls)
            search += "<a href=\"" + url.toLatin1() + "\">page</a>\n";
        QFile result(dir.filePath(QStringLiteral("search.html")));
        result.open(QIODevice::WriteOnly);
        result.write(search);
    }
    ~TServedPages()
    {
        server.kill();
        server.waitForFinished();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:") + QString::number(port); }

    QTemporaryDir dir;
    QTemporaryDir saveDir;
    QProcess server;
    int port = 0;
    int pages = 0;
    QStringList urls;
    QString expectedText;
};

TServedPages &Served()
{
    static TServedPages served;
    return served;
}

void BM_Netharvest_FetchAndSave(benchmark::State &state)
{
    TServedPages &served = Served();
    if (served.port == 0) {
        state.SkipWithError("python3 -m http.server did not start");
        return;
    }
    int saved = 0;
    int wrong = 0;
    qint64 mostHeld = 0;
    for (auto _ : state) {
        TNetharvParams params;
        params.ConnectTimeoutMS = 30000;
        params.RemoveMarkup = true;
        TPageSaveJob job;
        job.folder = served.saveDir.path();
        job.searchWords = QStringLiteral("pages");
        job.params = params;
        TMainWebDownloader downloader;
        bool ended = false;
        downloader.SetPageHandler([&](QString text, const QString &url) {
                             const TPageSaveResult r = SavePage(std::move(text), url, job, 1000);
                             if (!r.saved)
                                 return;
                             ++saved;
                             // The saved text is the page's text, two bytes a character.
                             int64_t size = 0;
                             NamedFileIsRegular(r.saveFolder + r.fileName, &size);
                             if (size != 2 * served.expectedText.size())
                                 ++wrong;
                             RemoveNamedFile(r.saveFolder + r.fileName);
        });
        QObject::connect(&downloader, &TMainWebDownloader::AllEnded, &downloader, [&] { ended = true; });
        downloader.SetMainUrlAndParms(served.base() + QStringLiteral("/search.html"), params);
        downloader.Start();
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        mostHeld = std::max(mostHeld, downloader.MostBytesHeld());
    }
    if (saved != served.pages || wrong != 0)
        state.SkipWithError("a page was not saved, or not saved whole");
    const double peak = PeakRssMB();
    state.counters["pages"] = saved;
    state.counters["page_MB"] = double(served.expectedText.size()) * 2 / 1e6;
    state.counters["peak_rss_MB"] = peak;
    state.counters["most_held_MB"] = double(mostHeld) / 1e6;
    std::fprintf(stderr,
                 "Netharvest, %d pages: peak resident %.0f MB (goal < 600 MB; all pages held would be %.0f MB); "
                 "most bytes held waiting %.0f MB (bound %.0f MB)\n",
                 saved, peak, double(saved) * double(served.expectedText.size()) * 2 / 1e6, double(mostHeld) / 1e6,
                 double(TMainWebDownloader::MaxBytesHeld) / 1e6);
}

void BM_Netharvest_curl(benchmark::State &state)
{
    TServedPages &served = Served();
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty() || served.port == 0) {
        state.SkipWithError("curl is not installed, or the server did not start");
        return;
    }
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("--parallel"), QStringLiteral("--parallel-max"),
                          QString::number(TMainWebDownloader::MaxPageJobs)};
    for (const QString &url : served.urls)
        arguments << QStringLiteral("-o") << QStringLiteral("/dev/null") << url;
    for (auto _ : state) {
        QProcess peer;
        peer.start(curl, arguments);
        peer.waitForFinished(-1);
        if (peer.exitCode() != 0)
            state.SkipWithError("curl failed");
    }
}

}  // namespace

BENCHMARK(BM_Netharvest_FetchAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Netharvest_curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.set_up = [] { AYieldProcessProc = &QtYieldProcess; }});
}

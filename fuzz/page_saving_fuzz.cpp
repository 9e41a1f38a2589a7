// A fetched page as Netharvest hands it on: the body decoded as the fetch
// decodes it, then cleaned, filtered and saved under a name made from its
// URL in a folder made from the search words. An input is three lines (the
// URL, the search words, the Content-Type header), a byte of filter
// settings, then the body.
#include "fuzz_target.h"

#include "programs/netharvest/netharvest_page_saving.h"
#include "programs/netharvest/web_bot_threaded_unit_new.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

enum TFilterSetting : uint8_t { RemoveMarkup = 1, RequiredWords = 2, AllRequired = 4, MinimumWords = 8 };

// Every file under the folder, by its path from there.
QStringList FilesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files.append(walk.next().mid(folder.size()));
    files.sort();
    return files;
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    QList<QByteArray> lines = input.split('\n');
    while (lines.size() < 4)
        lines.append(QByteArray());
    const QString url = QString::fromUtf8(lines[0]);
    const QString words = QString::fromUtf8(lines[1]);
    const QByteArray contentType = lines[2];
    const QByteArray rest = input.mid(lines[0].size() + lines[1].size() + lines[2].size() + 3);
    const uint8_t settings = rest.isEmpty() ? 0 : uint8_t(rest[0]);
    const QByteArray body = rest.mid(1);

    const QString folder = fuzzing::WorkFolder() + QStringLiteral("/pages");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    TPageSaveJob job;
    job.folder = folder;
    job.searchWords = words;
    job.params.RemoveMarkup = (settings & RemoveMarkup) != 0;
    job.params.KWsActive = (settings & RequiredWords) != 0;
    job.params.allKWs = (settings & AllRequired) != 0;
    job.params.KWList = {QStringLiteral("fox"), QStringLiteral("caf\u00e9")};
    job.params.MinWordsActive = (settings & MinimumWords) != 0;
    job.params.MinWords = 5;
    job.params.MinBytes = 10;
    const QString page = DecodePageBytes(body, contentType);
    FUZZ_CHECK(page.size() <= body.size() + 1);
    const QStringList around = QDir(fuzzing::WorkFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    fuzzing::Reaching("SavePage");
    // The same page twice: the second takes a name of its own.
    const TPageSaveResult first = SavePage(page, url, job, 200);
    const TPageSaveResult second = SavePage(page, url, job, 200);
    FUZZ_CHECK(QDir(fuzzing::WorkFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) == around);
    const QStringList files = FilesUnder(folder);
    FUZZ_CHECK(files.size() == (first.saved ? 1 : 0) + (second.saved ? 1 : 0));
    FUZZ_CHECK(first.saved == second.saved);
    if (!first.saved)
        return false;
    FUZZ_CHECK(first.fileName != second.fileName);
    for (const TPageSaveResult *saved : {&first, &second}) {
        // Inside the folder, in one sub-folder at most, with no name part
        // that walks out of it.
        const QString path = saved->saveFolder + saved->fileName;
        FUZZ_CHECK(QFileInfo(path).canonicalFilePath().startsWith(QFileInfo(folder).canonicalFilePath() + u'/'));
        FUZZ_CHECK(!saved->fileName.contains(u'/') && saved->fileName != QStringLiteral("..")
                   && saved->fileName != QStringLiteral("."));
        const QByteArray bytes = fuzzing::ReadBack(path);
        FUZZ_CHECK(bytes.size() % 2 == 0);
        FUZZ_CHECK(bytes.size() <= 4 * (page.size() + 2));
    }
    return true;
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QByteArray page =
        "<html><head><meta charset=\"utf-8\"><title>Fox</title></head><body><!-- note -->"
        "<p>The quick brown fox &amp; the caf\xC3\xA9 ran off into the night.</p><br>"
        "<script>var x = 1;</script><p>A second paragraph of words.</p></body></html>";
    return {
        {QStringLiteral("plain"),
         QByteArray("https://www.example.org/a/page.html?q=1\nfox words\ntext/html; charset=utf-8\n") + '\x01' + page},
        {QStringLiteral("filtered"),
         QByteArray("http://example.org/caf\xC3\xA9\n../up\n\n") + '\x0E' + page},
        {QStringLiteral("latin1"),
         QByteArray("http://example.org/\n\ntext/html; charset=iso-8859-1\n") + '\x00'
             + "<p>caf\xE9 au lait and a fox, and more words here</p>"},
    };
}

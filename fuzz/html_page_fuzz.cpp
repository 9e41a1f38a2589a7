// Web pages as the page harvester takes them: the body decoded by its
// declared character set, its links listed, the page cleaned for saving and
// its entities turned into text.
#include "fuzz_target.h"

#include "core/html_utils.h"
#include "programs/netharvest/netharvest_page_saving.h"
#include "programs/netharvest/web_bot_threaded_unit_new.h"

bool FuzzRead(const QByteArray &input)
{
    // The first line of an input is the Content-Type header the server sent.
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : input.left(newline);
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);
    fuzzing::Reaching("DecodePageBytes");
    const QString page = DecodePageBytes(body, contentType);
    FUZZ_CHECK(page.size() <= body.size() + 1);
    const QStringList links = ScanResultPageLinks(page);
    FUZZ_CHECK(links.size() <= page.size());
    for (bool removeMarkup : {false, true}) {
        const QString cleaned = CleanedPage(page, removeMarkup, 200);
        FUZZ_CHECK(cleaned.size() <= 2 * page.size() + 2);
    }
    const QString text = HtmlEntitiesToText(page);
    FUZZ_CHECK(text.size() <= 2 * page.size() + 2);
    RemoveHtmlComments(page);
    return !page.isEmpty();
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Fox &amp; hound</title></head><body>"
        "<!-- a note --><p>The quick fox &#233;t&eacute; &#x4e2d;</p><a href=\"https://example.org/a?q=1\">a</a>"
        "<script>var x = '<p>';</script><a href='/relative'>b</a></body></html>";
    return {{QStringLiteral("utf8"), QByteArray("text/html; charset=utf-8\n") + page},
            {QStringLiteral("latin1"), QByteArray("text/html; charset=iso-8859-1\n<p>caf\xe9</p>")},
            {QStringLiteral("no-type"), QByteArray("\n") + page}};
}

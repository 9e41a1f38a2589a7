// The batch converter's mark-up removal on one large HTML file (100 MB; the
// TEXTWORK_BENCH_MB environment variable sets another size), against
// sed 's/<[^>]*>//g' and Python's html.parser on the same file in the same
// run. Each runs in a process of its own, whose peak resident memory the
// kernel reports; the figures printed are each one's time and peak, and the
// engine's peak as a share of the file's size, whose goal is at most 3. The
// page's tags and comments stand within lines and it has no script, so all
// three keep the same text: their outputs must hold the same words, in the
// same order, with blanks and line breaks taken as one blank (the bench
// fails otherwise). For comparison it also prints the engine's peak when
// it holds the whole text, on a file of a fifth the size.

#include "bench/bench_support.h"
#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/file_conversion_steps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A page of entries in UTF-8, written in blocks so the bench holds no copy
// of the file: headings, paragraphs with inline tags and quoted attributes,
// comments and line-break tags, each within its line.
bool writePage(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write("<!DOCTYPE html>\n<html><head><title>Entries</title></head>\n<body>\n") < 0)
        return false;
    QByteArray block;
    for (int entry = 0; block.size() < (1 << 20); ++entry) {
        const QByteArray n = QByteArray::number(entry);
        block += "<div class=\"entry\" id=\"e" + n + "\"><h2>Entry " + n + "</h2>\n";
        block += "<p>Caf\xC3\xA9 cr\xC3\xA8me, <b>na\xC3\xAFve</b> words and <a href=\"http://example.org/?q=" + n +
                 "&amp;x=1\" title=\"go\">a link</a> in running text.</p>\n";
        block += "<!-- entry " + n + " ends here --><br/>\n";
        block += "<p class=\"note\">A second <i>paragraph</i>, with <span lang=\"de\">\xC3\xBC" "ber</span> "
                 "more.</p></div>\n";
    }
    for (qint64 written = 0; written < size; written += block.size())
        if (file.write(block) != block.size())
            return false;
    return file.write("</body></html>\n") > 0;
}

// The page's text as Python's HTML parser reads it: its data outside
// script and style, references kept as written.
const char pythonParser[] = R"(
import sys
from html.parser import HTMLParser
class Kept(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.out, self.hidden = sys.stdout, 0
    def handle_starttag(self, tag, attrs):
        if tag in ('script', 'style'):
            self.hidden += 1
    def handle_endtag(self, tag):
        if tag in ('script', 'style') and self.hidden:
            self.hidden -= 1
    def handle_data(self, data):
        if not self.hidden:
            self.out.write(data)
    def handle_entityref(self, name):
        self.handle_data('&' + name + ';')
    def handle_charref(self, name):
        self.handle_data('&#' + name + ';')
kept = Kept()
with open(sys.argv[1], encoding='utf-8') as page:
    for line in page:
        kept.feed(line)
kept.close()
)";

// The child's part: the engine removes the mark-up of one file into a
// target folder, in pieces or, with wholeText, holding the whole text.
int convertOne(const QString &source, const QString &target, bool wholeText)
{
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    engine->HeaderToCut = QStringLiteral("</teiHeader>");  // as the window sets it by default
    if (wholeText)
        engine->StreamingFromBytes = std::numeric_limits<qint64>::max();
    const bool ok = engine->ConvertedAFile(source, QFileInfo(source).absolutePath(), target, 250, 0,
                                           TSetOfTFileConvertType{TC_clearing_Markup}, true, true);
    if (!ok)
        std::fprintf(stderr, "not converted: %s\n", qPrintable(engine->failure_reason));
    return ok ? 0 : 1;
}

void printRun(const char *who, const TRunFigures &run, double fileMB)
{
    std::printf("%-16s %7.2f s  %8.1f MB/s  peak %7.1f MB  %5.2f times the file\n", who, run.seconds,
                fileMB / run.seconds, run.peakMB, run.peakMB / fileMB);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--convert") == 0)
        return convertOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          std::strcmp(argv[4], "whole") == 0);

    QTemporaryDir dir;
    const qint64 size = BenchBytes(100);
    const QString source = dir.filePath(QStringLiteral("source/page.html"));
    QDir().mkpath(QFileInfo(source).absolutePath());
    if (!writePage(source, size)) {
        std::fprintf(stderr, "cannot write the bench's page\n");
        return 1;
    }
    const double fileMB = double(QFileInfo(source).size()) / (1024.0 * 1024.0);
    const QString target = dir.filePath(QStringLiteral("target"));
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    const TRunFigures ours = RunMeasured({self, "--convert", source.toLocal8Bit(), target.toLocal8Bit(), "pieces"}, {});
    const QString sedOut = dir.filePath(QStringLiteral("sed.txt"));
    const TRunFigures sed = RunMeasured({"sed", "s/<[^>]*>//g", source.toLocal8Bit()}, sedOut.toLocal8Bit());
    const QString pythonOut = dir.filePath(QStringLiteral("python.txt"));
    const TRunFigures python =
        RunMeasured({"python3", "-c", pythonParser, source.toLocal8Bit()}, pythonOut.toLocal8Bit());
    if (!ours.ok || !sed.ok || !python.ok) {
        std::fprintf(stderr, "a run failed (ours %d, sed %d, python %d)\n", ours.ok, sed.ok, python.ok);
        return 1;
    }
    const QByteArray oursWords = WordsHash(target + QStringLiteral("/page.html"));
    const bool sedAgrees = oursWords == WordsHash(sedOut);
    const bool pythonAgrees = oursWords == WordsHash(pythonOut);
    std::printf("page: %.0f MB of HTML in UTF-8, its mark-up removed\n", fileMB);
    printRun("ours (in pieces)", ours, fileMB);
    printRun("sed", sed, fileMB);
    printRun("html.parser", python, fileMB);
    std::printf("ratio ours/sed speed %.2f, ours/html.parser speed %.2f\n", sed.seconds / ours.seconds,
                python.seconds / ours.seconds);
    std::printf("peak memory / file size %.2f (goal: at most 3)\n", ours.peakMB / fileMB);
    std::printf("same words as sed: %s, as html.parser: %s\n", sedAgrees ? "yes" : "NO", pythonAgrees ? "yes" : "NO");

    const QString smaller = dir.filePath(QStringLiteral("smaller/page.html"));
    QDir().mkpath(QFileInfo(smaller).absolutePath());
    if (writePage(smaller, size / 5)) {
        const double smallerMB = double(QFileInfo(smaller).size()) / (1024.0 * 1024.0);
        const TRunFigures whole = RunMeasured(
            {self, "--convert", smaller.toLocal8Bit(), dir.filePath(QStringLiteral("whole")).toLocal8Bit(), "whole"},
            {});
        std::printf("the whole text held, on %.0f MB: %s, ", smallerMB, whole.ok ? "converted" : "FAILED");
        printRun("", whole, smallerMB);
    }
    return sedAgrees && pythonAgrees ? 0 : 1;
}

// Formatmill's window run over many small texts, into Unicode, copies into
// one target folder, headless:
//   300 small mixed texts (windows-1252 and UTF-8 with letters outside
//   ASCII) against a shell loop starting iconv once per file on the same
//   texts in the same run; goal: at least 3 times its speed. The loop is told
//   each file's encoding (a user's loop would have to find it out first).
//   10,000 such texts into one folder: the time of each thousand, the last
//   thousand's against the first's; goal: at most 1.2 times.
// It prints the engine alone on the 300 texts too, without the window, its
// saves batched as the window's are and each file saved whole.
// Every output must be iconv's UTF-16 behind a byte-order mark; the bench
// fails otherwise. TEXTWORK_BENCH_SMALL_TEXTS and TEXTWORK_BENCH_MANY_TEXTS
// set other counts.

#include "bench_support.h"

#include "outside/code_pages.h"
#include "outside/notifier.h"
#include "outside/tokvault_file.h"
#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/file_conversion_steps.h"
#include "programs/formatmill/formatmill_window.h"
#include "shell/form_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int EnvOr(const char *name, int otherwise) { return int(BenchNumber(name, otherwise)); }

// The two kinds of text, by the first letter of their names, and what iconv
// is told they are.
struct TTextKind {
    char prefix;
    const char *iconvName;
};
constexpr TTextKind kKinds[] = {{'w', "CP1252"}, {'u', "UTF-8"}};

// A text of a few hundred bytes to a few kilobytes, CR LF lines, different
// from file to file.
QString SmallText(int n)
{
    static const char16_t *const lines[] = {
        u"Caf\u00e9 cr\u00e8me, na\u00efve \u201cquoted\u201d \u00e0 la fa\u00e7ade",
        u"\u00c9t\u00e9 \u2014 r\u00e9sum\u00e9 of the \u00fcber-na\u00efve co\u00f6perative",
        u"Plain words of a corpus text, line after line",
        u"Sm\u00f6rg\u00e5sbord \u00a3 12, \u20ac 15 \u2013 \u00bd price",
    };
    QString text;
    const int count = 4 + n % 40;
    for (int i = 0; i < count; ++i)
        text += QString::fromUtf16(lines[(n + i) % 4]) + QStringLiteral(" %1.%2\r\n").arg(n).arg(i);
    return text;
}

QString NameOf(int n) { return QStringLiteral("%1%2.txt").arg(QLatin1Char(kKinds[n % 2].prefix)).arg(n, 5, 10, QChar(u'0')); }

void WriteTexts(const QString &folder, int count)
{
    QDir().mkpath(folder);
    for (int n = 0; n < count; ++n) {
        const QString text = SmallText(n);
        QFile file(folder + u'/' + NameOf(n));
        if (file.open(QIODevice::WriteOnly))
            file.write(n % 2 == 0 ? WideCharToMultiByte(1252, 0, text) : text.toUtf8());
    }
}

// The window's run: whole files into Unicode, copies into target; the time
// each thousandth result line appeared after the start.
struct TWindowRun {
    double seconds = 0;
    std::vector<double> thousands;
    int lines = 0;
};

TWindowRun RunTheWindow(const QString &source, const QString &target)
{
    QDir().mkpath(target);
    TFormTextConvert form;
    form.resize(900, 700);
    form.show();
    QApplication::processEvents();
    form.PageControl1->setCurrentWidget(form.TabSheetFiles);
    form.ElFolderNameEditSource->SetText(source);
    form.ELFilterCombo->setEditText(QStringLiteral("*.txt"));
    form.PageControl1->setCurrentWidget(form.TabSheetConversion);
    form.CheckBoxTextConvert->setChecked(true);
    form.PageControl2->setCurrentWidget(form.TabSheetWholeFiles);
    form.RadioButtonConvertCopy->click();
    form.ElFolderNameEditTarget->SetText(target);
    form.RadioButtonToUnicode->setChecked(true);
    form.ElCheckBoxTXT->setChecked(false);
    form.ElCheckBoxCurlies->setChecked(false);
    form.ElCheckBoxRemoveLineBreaks->setChecked(false);

    TWindowRun run;
    QElapsedTimer timer;
    QObject::connect(form.StyledColumnListboxResults->model(), &QAbstractItemModel::rowsInserted, &form,
                     [&](const QModelIndex &, int, int last) {
                         if ((last + 1) % 1000 == 0)
                             run.thousands.push_back(double(timer.nsecsElapsed()) / 1e9);
                     });
    timer.start();
    form.ButtonOK->click();
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.lines = form.StyledColumnListboxResults->count();
    return run;
}

// The engine alone on the same texts, without the window: where the
// window's own share of the time shows. Batched, it saves as the window has
// it save; otherwise each file is saved whole, its wait for the disk its own.
double RunTheEngine(const QString &source, const QString &target, int count, bool batched)
{
    QDir().mkpath(target);
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    int saved = 0;
    if (batched)
        engine->SetOnConversionOutcome([&saved](const TConversionOutcome &outcome) { saved += outcome.converted; });
    QElapsedTimer timer;
    timer.start();
    for (int n = 0; n < count; ++n)
        if (!engine->ConvertedAFile(source + u'/' + NameOf(n), source, target, 1000, 0, {TC_into_Unicode}, true, true))
            return -1;
    engine->SettleSaves();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return !batched || saved == count ? seconds : -1;
}

double RunIconvLoop(const QString &source, const QString &target)
{
    QDir().mkpath(target);
    QElapsedTimer timer;
    timer.start();
    for (const TTextKind &kind : kKinds) {
        const QString command = QStringLiteral("for f in '%1'/%2*.txt; do iconv -f %3 -t UTF-16LE \"$f\" > '%4'/\"${f##*/}\" "
                                               "|| exit 1; done")
                                    .arg(source, QString(QLatin1Char(kind.prefix)), QString::fromLatin1(kind.iconvName), target);
        if (std::system(command.toLocal8Bit().constData()) != 0)
            return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every text of ours is the peer's behind a byte-order mark; the first that
// is not, or empty.
QString Disagreement(const QString &ours, const QString &peer, int count)
{
    for (int n = 0; n < count; ++n) {
        const QByteArray expected = "\xFF\xFE" + Read(peer + u'/' + NameOf(n));
        if (expected.size() <= 2 || Read(ours + u'/' + NameOf(n)) != expected)
            return NameOf(n);
    }
    return {};
}

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir scratch;
    // The window's settings and the settings store go to the bench's own
    // folder, not the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    SetTokvaultFilename(scratch.filePath(QStringLiteral("store/tokvault6.dat")));
    TRecordingNotifier notices;
    TScopedNotifier scoped(notices);

    const int small = EnvOr("TEXTWORK_BENCH_SMALL_TEXTS", 300);
    const int many = EnvOr("TEXTWORK_BENCH_MANY_TEXTS", 10000);

    const QString source = scratch.filePath(QStringLiteral("small"));
    WriteTexts(source, small);
    const TWindowRun ours = RunTheWindow(source, scratch.filePath(QStringLiteral("small-ours")));
    const double peer = RunIconvLoop(source, scratch.filePath(QStringLiteral("small-peer")));
    if (peer < 0) {
        std::fprintf(stderr, "iconv failed\n");
        return 1;
    }
    const QString differs = Disagreement(scratch.filePath(QStringLiteral("small-ours")),
                                         scratch.filePath(QStringLiteral("small-peer")), small);
    if (!differs.isEmpty()) {
        std::fprintf(stderr, "%s: ours is not iconv's behind a byte-order mark\n", qPrintable(differs));
        return 1;
    }
    double engineAlone[2] = {0, 0};  // each file saved whole, batched
    for (const bool batched : {false, true}) {
        const QString folder = scratch.filePath(batched ? QStringLiteral("small-engine-batched")
                                                        : QStringLiteral("small-engine-whole"));
        engineAlone[batched] = RunTheEngine(source, folder, small, batched);
        const QString engineDiffers = Disagreement(folder, scratch.filePath(QStringLiteral("small-peer")), small);
        if (engineAlone[batched] < 0 || !engineDiffers.isEmpty()) {
            std::fprintf(stderr, "the engine alone did not give iconv's texts (%s)\n", qPrintable(engineDiffers));
            return 1;
        }
    }
    std::printf("%d small texts into Unicode: the window %.3f s, the engine alone %.3f s (%.3f s saving each file "
                "whole), an iconv loop %.3f s\n",
                small, ours.seconds, engineAlone[1], engineAlone[0], peer);
    ReportSpeedRatio("Formatmill window, small texts into Unicode, against an iconv loop", ours.seconds, peer, 3);
    ReportSpeedRatio("Formatmill engine alone, the same texts, against the iconv loop", engineAlone[1], peer, 0);
    ReportSpeedRatio("Formatmill engine alone, each file saved whole, against the iconv loop", engineAlone[0], peer, 0);

    const QString manySource = scratch.filePath(QStringLiteral("many"));
    WriteTexts(manySource, many);
    const TWindowRun all = RunTheWindow(manySource, scratch.filePath(QStringLiteral("many-ours")));
    std::printf("%d texts into one folder: %.2f s; each thousand:", many, all.seconds);
    double before = 0;
    for (const double at : all.thousands) {
        std::printf(" %.2f", at - before);
        before = at;
    }
    std::printf("\n");
    if (all.thousands.size() >= 2) {
        const double first = all.thousands[0];
        const double last = all.thousands.back() - all.thousands[all.thousands.size() - 2];
        std::printf("the last thousand against the first: %.2fx (goal <= 1.2x)\n", last / first);
    }
    return 0;
}

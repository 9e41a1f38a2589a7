// The grid harness program: shows a results list of any length in the
// results grid.
//   gridharness [--entries N] [--header-lines N] [--end] [--screenshot FILE]
// --end scrolls to the last entry; --screenshot saves the window as an image
// and quits (it runs headless with QT_QPA_PLATFORM=offscreen).
#include "tests/harness/gridharness/gridharness.h"

#include "shell/tool_data_module.h"


#include <QApplication>
#include <QCommandLineParser>
#include <QImage>

#include <algorithm>
#include <cstdio>

// Returns 2 for a bad entry count and 1 when the image can't be written. A successful screenshot
// returns 0; otherwise the result is that of the event loop.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("gridharness"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption entriesOption(QStringLiteral("entries"), QStringLiteral("Entries in the list."),
                                           QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption linesOption(QStringLiteral("header-lines"),
                                         QStringLiteral("Header lines above the headings."), QStringLiteral("N"),
                                         QStringLiteral("0"));
    const QCommandLineOption endOption(QStringLiteral("end"), QStringLiteral("Scroll to the last entry."));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the window to FILE and quit."), QStringLiteral("FILE"));
    parser.addOptions({entriesOption, linesOption, endOption, shotOption});
    parser.process(app);

    bool ok = false;
    const int entries = parser.value(entriesOption).toInt(&ok);
    // toInt clears ok for text that is not a number, so that ends here as well as a count out of
    // range.
    if (!ok || entries < 0 || entries > 50000000) {
        std::fprintf(stderr, "gridharness: --entries takes a number from 0 to 50000000\n");
        return 2;
    }
    // Unlike the entry count, a bad value is no error here: text that is not a number becomes 0,
    // and 50 becomes 20.
    const int lines = std::clamp(parser.value(linesOption).toInt(), 0, 20);
    QStringList headerLines;
    for (int i = 0; i < lines; ++i)
        headerLines << QStringLiteral("Header line %1").arg(i + 1);

    TGridHarnessWindow window(entries, headerLines);
    window.OpenHelpTopic = [](int topic) {
        // Checked at each request, as the pointer is global and not held by this callback.
        if (DataModuleMorvelin)
            DataModuleMorvelin->HandleAHelpFileChoice(topic);
    };
    // Shown before scrolling, so that the scroll bar's range can reflect the shown window.
    window.show();
    if (parser.isSet(endOption))
        window.ScrollToEnd();
    // The event loop is never entered on this path; Snapshot processes the waiting events itself.
    if (parser.isSet(shotOption)) {
        const QImage image = window.Snapshot();
        if (!image.save(parser.value(shotOption))) {
            std::fprintf(stderr, "gridharness: could not save the screenshot\n");
            return 1;
        }
        // Printed after the snapshot so that the cells fetched for drawing are included.
        std::printf("%lld cells asked of the list\n", static_cast<long long>(window.List().calls));
        return 0;
    }
    return app.exec();
}

#include "programs/formatmill/convertpdftotextu.h"

#include "outside/logging_utilities.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>

namespace {

void pdfLog(const QString &text)
{
    if (keeping_log)
        AddToLogFile(text, false);
}

// poppler writes its complaints about damaged files to stderr unless told
// otherwise; a batch run logs its own line instead.
void quietPoppler()
{
    static const bool done = [] {
        poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);
        return true;
    }();
    (void)done;
}

QString fromUString(const poppler::ustring &text)
{
    const poppler::byte_array utf8 = text.to_utf8();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The page's text on one line: every line break (CR LF, CR, LF, form feed,
// the Unicode line and paragraph separators) becomes a blank; breaks at the
// ends go.
QString onOneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' || c == u'\n' || c == u'\f' || c == 0x2028 || c == 0x2029) {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            line += u' ';
        } else {
            line += QChar(c);
        }
    }
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1) == u' ')
        --end;
    line.truncate(end);
    return line;
}

}  // namespace

QStringList ConvertPDFToText(const QString &FileName)
{
    QStringList lines;
    // A PDF file says so within its first kilobyte; anything else is refused
    // before the PDF library searches the whole of it for a cross-reference.
    {
        QFile head;
        if (!OpenNamedFile(head, FileName, QIODevice::ReadOnly) || !head.read(1024).contains("%PDF-")) {
            pdfLog(QStringLiteral("not a PDF file: ") + FileNameForDisplay(FileName));
            return {};
        }
    }
    quietPoppler();
    try {
        std::unique_ptr<poppler::document> doc(
            poppler::document::load_from_file(std::string(NativeFileName(FileName).constData())));
        if (!doc) {
            pdfLog(QStringLiteral("cannot open the PDF file ") + FileNameForDisplay(FileName));
            return {};
        }
        if (doc->is_locked()) {
            pdfLog(QStringLiteral("the PDF file is locked: ") + FileNameForDisplay(FileName));
            return {};
        }
        const int n = doc->pages();
        // The header names the file, not the folders it lies in.
        lines.append(QStringLiteral("<DOCUMENT: ") + FileNameForDisplay(QFileInfo(FileName).fileName()) + QStringLiteral(": ") +
                     QString::number(n) +
                     QStringLiteral(" pages>"));
        bool any_text = false;
        for (int i = 1; i <= n; ++i) {
            lines.append(QStringLiteral("<page ") + QString::number(i) + u'>');
            QString text;
            std::unique_ptr<poppler::page> page(doc->create_page(i - 1));
            if (page)
                text = onOneLine(
                    fromUString(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout)));
            if (!text.trimmed().isEmpty())
                any_text = true;
            lines.append(text);
            lines.append(QStringLiteral("</page ") + QString::number(i) + u'>');
            MyYieldProcess();
        }
        lines.append(QStringLiteral("</DOCUMENT>"));
        if (!any_text) {
            pdfLog(QStringLiteral("no text in the PDF file ") + FileName);
            lines.clear();
        }
    } catch (const std::exception &e) {
        pdfLog(QStringLiteral("cannot read the PDF file ") + FileName + QStringLiteral(": ") +
               QString::fromUtf8(e.what()));
        lines.clear();
    }
    return lines;
}

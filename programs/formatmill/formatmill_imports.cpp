/*
 * Plugs the document readers into an engine's steps as functions that turn a file name into text.
 * The Word and spreadsheet steps report success separately from the text, while the PDF step
 * returns the text alone.
 */
#include "programs/formatmill/formatmill_imports.h"

#include "outside/logging_utilities.h"
#include "programs/formatmill/convertpdftotextu.h"
#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/myexcelreader.h"
#include "programs/formatmill/word_document_text.h"

#include <exception>

void InstallFormatmillImports(TFormatmill &engine)
{
    engine.Steps.ReadWordDocument = [](TFormatmill &, const QString &fullname, QString &text) {
        // A document that was read but holds no text counts as a failure.
        return WordDocumentText(fullname, text) && !text.isEmpty();
    };
    engine.Steps.ReadDOCXDocument = [](TFormatmill &, const QString &fullname, QString &text) {
        return DOCXFileText(fullname, text) && !text.isEmpty();
    };
    engine.Steps.ImportSpreadsheet = [](TFormatmill &, const QString &fullname, QString &text) {
        try {
            ReadExcelAsText(fullname, text);
            return true;
        } catch (const std::exception &e) {
            if (keeping_log)
                AddToLogFile(QStringLiteral("cannot read the workbook ") + fullname + QStringLiteral(": ") +
                                 QString::fromUtf8(e.what()),
                             false);
        } catch (...) {
            if (keeping_log)
                AddToLogFile(QStringLiteral("cannot read the workbook ") + fullname, false);
        }
        // The reader may have filled in part of the text before it threw, so the caller gets none
        // of it.
        text.clear();
        return false;
    };
    engine.Steps.PDFText = [](TFormatmill &, const QString &fullname) {
        const QStringList lines = ConvertPDFToText(fullname);
        QString text;
        // The last line gets its CR LF too, and a PDF without lines gives an empty text.
        for (const QString &line : lines)
            text += line + QStringLiteral("\r\n");
        return text;
    };
}

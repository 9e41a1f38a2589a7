#pragma once
// Why the batch converter's engine did not convert a file, as the results
// line and the log give it.

#include <QFileInfo>
#include <QString>

namespace why_not_converted {
inline const QString notFound = QStringLiteral("not found");
inline const QString noText = QStringLiteral("holds no text");
inline const QString cannotRead = QStringLiteral("cannot be read: ");
inline const QString wordUnreadable = QStringLiteral("the Word document could not be read");
inline const QString workbookUnreadable = QStringLiteral("the workbook could not be read");
inline const QString xlsxNotRead = QStringLiteral("reading .xlsx files is not implemented");
inline const QString notWordOrExcel = QStringLiteral("not a .doc, .docx or .xls file");
inline const QString noChunk = QStringLiteral("no chunk between the extraction markers");
inline const QString noPDFText = QStringLiteral("no text could be read from the PDF file");
inline const QString noScrambledForm = QStringLiteral("no scrambled form could be made");
inline const QString nothingLeft = QStringLiteral("no text left to save");
inline const QString cannotSave = QStringLiteral("cannot be saved as %1: %2");
inline const QString cannotMakeFolder = QStringLiteral("the folder %1 cannot be made");
inline const QString readOnly = QStringLiteral("read-only: not over-written");
inline const QString holdsNul = QStringLiteral("holds a NUL byte: not a text");
inline const QString failedWith = QStringLiteral("conversion failed: ");
inline const QString tooLarge =
    QStringLiteral("larger than the %1 MB a conversion of the whole text can hold; code-page, Unicode, line-end, "
                   "quote, character, entity and mark-up conversions alone take a text of any size");
inline const QString wordFileNotImported =
    QStringLiteral("a Word or Excel file: convert it with \"from MS Word or Excel to .txt\"");
inline const QString pdfFileNotImported = QStringLiteral("a PDF file: convert it with \"from Adobe PDF\"");

// Why a file whose text holds a NUL is not converted: a Word, Excel or PDF
// file, named so by its extension, is pointed to its import.
inline QString holdsNulReason(const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == u"doc" || extension == u"docx" || extension == u"xls" || extension == u"xlsx")
        return wordFileNotImported;
    if (extension == u"pdf")
        return pdfFileNotImported;
    return holdsNul;
}
inline const QString stopped = QStringLiteral("stopped before its end; nothing written");
}  // namespace why_not_converted

// Why the filter left a file it was to delete, move or copy where it was, as
// the results line gives it after "not filtered: ".
namespace why_not_filtered {
inline const QString readOnly = QStringLiteral("read-only");
inline const QString cannotRead = QStringLiteral("cannot be read: ");
inline const QString cannotDelete = QStringLiteral("cannot be deleted");
inline const QString noFolder = QStringLiteral("no folder to copy or move it to");
}  // namespace why_not_filtered

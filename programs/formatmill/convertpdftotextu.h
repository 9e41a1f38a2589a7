#pragma once
// The text of a PDF file for the batch converter, page by page:
//   "<DOCUMENT: " + file name (without its folder) + ": " + n + " pages>"
//   then per page i "<page i>", the page's text as one line, "</page i>"
//   and at last "</DOCUMENT>".
// A page's own line breaks become blanks; a page without text gives an empty
// line and the later pages follow. A document that cannot be opened, is
// locked, or holds no text on any page gives an empty list (and a log line),
// so that the file is not saved.

#include <QString>
#include <QStringList>

QStringList ConvertPDFToText(const QString &FileName);

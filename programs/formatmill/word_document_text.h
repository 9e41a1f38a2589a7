#pragma once
// The text of Word documents for the batch converter's import step.
//
// .doc (Word 97 and later): the main document's characters, found through
// the file information block of the "WordDocument" stream and the piece
// table in its table stream ("0Table" or "1Table"). 8-bit pieces are
// Windows-1252, the others UTF-16. Paragraph, cell and line ends become
// CR LF, field codes are dropped and field results kept, other control
// marks (pictures, note references, optional hyphens) go.
//
// .docx: "word/document.xml" of the zip archive: the texts of w:t, a tab
// for w:tab, a line end for w:br and w:cr, and a line for every w:p.
//
// Both give false (and a log line), never a crash or a huge allocation, for
// a file that is not what it claims, is encrypted, older than Word 97,
// oversized or damaged. The text's lines are each followed by CR LF.

#include <QByteArray>
#include <QString>

// The largest word/document.xml that is read.
constexpr qint64 MaxDOCXDocumentBytes = 256 * 1024 * 1024;

bool WordDocumentText(const QString &fileName, QString &text);
bool DOCXFileText(const QString &fileName, QString &text);

// The text of a document.xml held in memory; false for bad XML.
bool DOCXDocumentXMLText(const QByteArray &xml, QString &text);
// The text of a "WordDocument" stream and its table stream; false, with a
// reason, when they do not give one.
bool WordStreamsText(const QByteArray &wordDocument, const QByteArray &table0, const QByteArray &table1,
                     QString &text, QString *reason = nullptr);

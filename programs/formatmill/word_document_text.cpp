#include "programs/formatmill/word_document_text.h"

#include "core/chosenfilesbase_private.h"
#include "outside/code_pages.h"
#include "outside/logging_utilities.h"
#include "spreadsheet/CFile.h"

#include <QFileInfo>
#include <QBuffer>
#include <QXmlStreamReader>

#include <exception>
#include <memory>
#include <vector>

namespace {

void wordLog(const QString &text)
{
    if (keeping_log)
        AddToLogFile(text, false);
}

uint16_t word16(const QByteArray &b, qsizetype at)
{
    return uint16_t(uint8_t(b[at])) | uint16_t(uint8_t(b[at + 1])) << 8;
}

uint32_t word32(const QByteArray &b, qsizetype at)
{
    return uint32_t(word16(b, at)) | uint32_t(word16(b, at + 2)) << 16;
}

QByteArray streamBytes(const TCFileStorage *root, const char *name)
{
    auto *stream = dynamic_cast<TCFileStream *>(root->FindItem(QByteArray(name)));
    if (!stream)
        return {};
    const uint32_t size = stream->Size();
    QByteArray bytes(qsizetype(size), '\0');
    stream->SetPosition(0);
    const int32_t got = stream->Read(bytes.data(), int32_t(size));
    bytes.truncate(got < 0 ? 0 : got);
    return bytes;
}

// The characters of the main document as stored, pieces joined.
bool pieceText(const QByteArray &doc, const QByteArray &table, uint32_t ccpText, uint32_t fcClx, uint32_t lcbClx,
               QString &raw, QString &reason)
{
    if (qint64(fcClx) + qint64(lcbClx) > table.size() || lcbClx == 0) {
        reason = QStringLiteral("the piece table lies outside the table stream");
        return false;
    }
    qsizetype at = qsizetype(fcClx);
    const qsizetype end = at + qsizetype(lcbClx);
    // Property runs (0x01) come first, then the piece table (0x02).
    while (at < end && uint8_t(table[at]) == 0x01) {
        if (at + 3 > end) {
            reason = QStringLiteral("a property run breaks off");
            return false;
        }
        at += 3 + word16(table, at + 1);
    }
    if (at + 5 > end || uint8_t(table[at]) != 0x02) {
        reason = QStringLiteral("no piece table");
        return false;
    }
    const uint32_t lcb = word32(table, at + 1);
    at += 5;
    if (lcb < 4 || qint64(lcb) > end - at || (lcb - 4) % 12 != 0) {
        reason = QStringLiteral("the piece table's size is wrong");
        return false;
    }
    const qsizetype pieces = qsizetype((lcb - 4) / 12);
    const qsizetype cps = at;
    const qsizetype pcds = at + (pieces + 1) * 4;
    for (qsizetype i = 0; i < pieces && uint32_t(raw.size()) < ccpText; ++i) {
        const uint32_t cpStart = word32(table, cps + i * 4);
        const uint32_t cpEnd = word32(table, cps + (i + 1) * 4);
        if (cpEnd < cpStart) {
            reason = QStringLiteral("the piece table's positions go backwards");
            return false;
        }
        uint32_t count = cpEnd - cpStart;
        count = std::min<uint32_t>(count, ccpText - uint32_t(raw.size()));
        const uint32_t fc = word32(table, pcds + i * 8 + 2);
        const bool compressed = fc & 0x40000000u;
        const qint64 offset = compressed ? qint64(fc & ~0x40000000u) / 2 : qint64(fc);
        const qint64 bytes = compressed ? qint64(count) : qint64(count) * 2;
        if (offset + bytes > doc.size()) {
            reason = QStringLiteral("a piece lies outside the document stream");
            return false;
        }
        if (compressed)
            raw += MultiByteToWideChar(1252, 0, QByteArrayView(doc).sliced(offset, bytes));
        else
            raw += QString::fromUtf16(reinterpret_cast<const char16_t *>(doc.constData() + offset), count);
    }
    return true;
}

// Stored characters to text: field codes out, marks to line ends.
QString readableWordText(const QString &raw)
{
    QString text;
    text.reserve(raw.size());
    // One entry per open field: true while its code is being read.
    std::vector<bool> fields;
    for (const QChar ch : raw) {
        const char16_t c = ch.unicode();
        if (c == 0x13) {
            fields.push_back(true);
            continue;
        }
        if (c == 0x14) {
            if (!fields.empty())
                fields.back() = false;
            continue;
        }
        if (c == 0x15) {
            if (!fields.empty())
                fields.pop_back();
            continue;
        }
        bool inCode = false;
        for (bool f : fields)
            inCode = inCode || f;
        if (inCode)
            continue;
        switch (c) {
        case 0x0D:
        case 0x0B:
        case 0x0C:
        case 0x07:
            text += QStringLiteral("\r\n");
            break;
        case 0x09:
            text += u'\t';
            break;
        case 0x1E:
            text += u'-';
            break;
        default:
            if (c >= 0x20)
                text += ch;
        }
    }
    if (!text.isEmpty() && !text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    return text;
}

}  // namespace

bool WordStreamsText(const QByteArray &wordDocument, const QByteArray &table0, const QByteArray &table1,
                     QString &text, QString *reason)
{
    text.clear();
    QString why;
    auto fail = [&](const QString &r) {
        if (reason)
            *reason = r;
        return false;
    };
    if (wordDocument.size() < 0x1AA)
        return fail(QStringLiteral("the file information block is too short"));
    if (word16(wordDocument, 0) != 0xA5EC)
        return fail(QStringLiteral("no Word file information block"));
    if (word16(wordDocument, 2) < 0xC1)
        return fail(QStringLiteral("older than Word 97"));
    const uint16_t flags = word16(wordDocument, 0x0A);
    if (flags & 0x0100)
        return fail(QStringLiteral("encrypted"));
    const QByteArray &table = (flags & 0x0200) ? table1 : table0;
    if (table.isEmpty())
        return fail(QStringLiteral("no table stream"));
    const uint32_t ccpText = word32(wordDocument, 0x4C);
    const uint32_t fcClx = word32(wordDocument, 0x1A2);
    const uint32_t lcbClx = word32(wordDocument, 0x1A6);
    QString raw;
    if (!pieceText(wordDocument, table, ccpText, fcClx, lcbClx, raw, why))
        return fail(why);
    text = readableWordText(raw);
    return true;
}

bool WordDocumentText(const QString &fileName, QString &text)
{
    text.clear();
    // The compound document is held whole in memory while it is read.
    if (QFileInfo(fileName).size() > 4 * MaxDOCXDocumentBytes) {
        wordLog(QStringLiteral("the Word document is too large: ") + fileName);
        return false;
    }
    try {
        TCFile file(cfCreateFromFile, fileName);
        const TCFileStorage *root = file.Root();
        const QByteArray doc = streamBytes(root, "WordDocument");
        if (doc.isEmpty()) {
            wordLog(QStringLiteral("no Word document in ") + fileName);
            return false;
        }
        QString reason;
        if (!WordStreamsText(doc, streamBytes(root, "0Table"), streamBytes(root, "1Table"), text, &reason)) {
            wordLog(QStringLiteral("cannot read the Word document ") + fileName + QStringLiteral(": ") + reason);
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        wordLog(QStringLiteral("cannot read the Word document ") + fileName + QStringLiteral(": ") +
                QString::fromUtf8(e.what()));
    } catch (...) {
        wordLog(QStringLiteral("cannot read the Word document ") + fileName);
    }
    text.clear();
    return false;
}

bool DOCXDocumentXMLText(const QByteArray &xml, QString &text)
{
    text.clear();
    // Read through a device, a block at a time: a reader given the bytes
    // whole decodes them whole, twice their size beside them.
    QBuffer device;
    device.setData(xml);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    const QString w = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    bool inText = false;
    bool inParagraph = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.namespaceUri() != w)
                continue;
            const QStringView name = reader.name();
            if (name == u"t") {
                inText = true;
            } else if (name == u"tab") {
                text += u'\t';
            } else if (name == u"br" || name == u"cr") {
                text += QStringLiteral("\r\n");
            } else if (name == u"p") {
                inParagraph = true;
            }
        } else if (reader.isEndElement()) {
            if (reader.namespaceUri() != w)
                continue;
            const QStringView name = reader.name();
            if (name == u"t") {
                inText = false;
            } else if (name == u"p") {
                text += QStringLiteral("\r\n");
                inParagraph = false;
            }
        } else if (reader.isCharacters() && inText) {
            text += reader.text();
        }
    }
    (void)inParagraph;
    if (reader.hasError()) {
        text.clear();
        return false;
    }
    return true;
}

bool DOCXFileText(const QString &fileName, QString &text)
{
    text.clear();
    QList<TZipMemberInfo> members;
    QString error;
    if (!ListZipMembers(fileName, members, &error)) {
        wordLog(QStringLiteral("not a .docx archive: ") + fileName + QStringLiteral(": ") + error);
        return false;
    }
    for (const TZipMemberInfo &m : members) {
        if (m.name != QStringLiteral("word/document.xml"))
            continue;
        if (m.size > MaxDOCXDocumentBytes) {
            wordLog(QStringLiteral("the document of ") + fileName + QStringLiteral(" is too large"));
            return false;
        }
        QByteArray xml;
        if (!ReadZipMember(fileName, m.number, MaxDOCXDocumentBytes + 1, xml, &error)) {
            wordLog(QStringLiteral("cannot read the document of ") + fileName + QStringLiteral(": ") + error);
            return false;
        }
        if (xml.size() > MaxDOCXDocumentBytes) {
            wordLog(QStringLiteral("the document of ") + fileName + QStringLiteral(" is too large"));
            return false;
        }
        if (!DOCXDocumentXMLText(xml, text)) {
            wordLog(QStringLiteral("bad XML in the document of ") + fileName);
            return false;
        }
        return true;
    }
    wordLog(QStringLiteral("no word/document.xml in ") + fileName);
    return false;
}

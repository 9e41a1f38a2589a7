#pragma once
// Helpers of the workbook-writer tests: a workbook saved into memory, its
// stream "Workbook" taken out of the compound document, and that stream cut
// into its records; the writer and reader installed, and the screen held at
// the resolution the pinned sizes were taken at, for one test.

#include "spreadsheet/CFile.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWriter.h"
#include "outside/rtl_exceptions.h"
#include "outside/text_measure.h"

#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QList>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace xlswritertest {

// The screen's pixels per inch held at APixelsPerInch for as long as it
// lives (the widths and heights the tests pin were taken at 96), then given
// back as they were.
class TScreenPpiHeld {
public:
    explicit TScreenPpiHeld(int APixelsPerInch = 96) : FSaved(ScreenPixelsPerInch())
    {
        SetScreenPixelsPerInch(APixelsPerInch);
    }
    ~TScreenPpiHeld() { SetScreenPixelsPerInch(FSaved); }
    TScreenPpiHeld(const TScreenPpiHeld &) = delete;
    TScreenPpiHeld &operator=(const TScreenPpiHeld &) = delete;

private:
    int FSaved;
};

// The library's workbook writer, and with AReader its reader, installed for
// TXLSFile for as long as it lives.
class TWorkbookIOInstalled {
public:
    explicit TWorkbookIOInstalled(bool AReader) : FReader(AReader)
    {
        InstallXLSWriter();
        if (FReader)
            InstallXLSReader();
    }
    ~TWorkbookIOInstalled()
    {
        RegisterXLSWriter({});
        if (FReader)
            RegisterXLSReader({});
    }
    TWorkbookIOInstalled(const TWorkbookIOInstalled &) = delete;
    TWorkbookIOInstalled &operator=(const TWorkbookIOInstalled &) = delete;

private:
    bool FReader;
};

// TDateTime of a calendar day.
inline double dateOf(int year, int month, int day) { return double(QDate(1899, 12, 30).daysTo(QDate(year, month, day))); }

// The message of the error f raises, or "no error".
template <typename F>
QString messageOf(F f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

// The code of the workbook error f raises, or -1.
template <typename F>
int xlsErrorCode(F f)
{
    try {
        f();
    } catch (const EXLSError &e) {
        return e.ErrorCode();
    }
    return -1;
}

// A 16-bit value as its two bytes, low byte first.
inline QByteArray word(uint16_t value) { return QByteArray(1, char(value & 0xFF)) + char(value >> 8); }

struct Record {
    uint16_t Type = 0;
    QByteArray Body;
    qsizetype Offset = 0;  // of the header in the stream
};

inline uint16_t word(const QByteArray &B, qsizetype At)
{
    return uint16_t(uint8_t(B[At]) | (uint8_t(B[At + 1]) << 8));
}

inline uint32_t dword(const QByteArray &B, qsizetype At)
{
    return uint32_t(word(B, At)) | (uint32_t(word(B, At + 2)) << 16);
}

inline double doubleAt(const QByteArray &B, qsizetype At)
{
    uint64_t bits = uint64_t(dword(B, At)) | (uint64_t(dword(B, At + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The stream "Workbook" of a compound document.
inline QByteArray workbookStreamOf(const QByteArray &ADocument)
{
    QBuffer buffer;
    buffer.setData(ADocument);
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<TCFile> document = TCFile::CreateFromStream(buffer);
    auto *stream = dynamic_cast<TCFileStream *>(document->Root()->FindItem("Workbook"));
    if (!stream)
        throw std::runtime_error("no stream Workbook");
    QByteArray bytes(qsizetype(stream->Size()), '\0');
    stream->SetPosition(0);
    stream->Read(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

inline QByteArray savedDocument(TXLSFile &AFile, const QString &APassword = QString())
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (APassword.isEmpty())
        AFile.SaveToStream(buffer);
    else
        AFile.SaveToStreamProtected(buffer, APassword);
    return buffer.data();
}

inline QByteArray savedStream(TXLSFile &AFile, const QString &APassword = QString())
{
    return workbookStreamOf(savedDocument(AFile, APassword));
}

// Every record up to the zero fill.
inline std::vector<Record> recordsOf(const QByteArray &AStream)
{
    std::vector<Record> records;
    qsizetype pos = 0;
    while (pos + 4 <= AStream.size()) {
        const uint16_t type = word(AStream, pos);
        const uint16_t size = word(AStream, pos + 2);
        if (type == 0)
            break;
        if (pos + 4 + size > AStream.size())
            throw std::runtime_error("record cut short");
        records.push_back({type, AStream.mid(pos + 4, size), pos});
        pos += 4 + size;
    }
    return records;
}

inline std::vector<uint16_t> typesOf(const std::vector<Record> &ARecords)
{
    std::vector<uint16_t> types;
    for (const Record &r : ARecords)
        types.push_back(r.Type);
    return types;
}

// The records of sheet substream ASheet (0-based), BOF to EOF.
inline std::vector<Record> sheetRecords(const std::vector<Record> &ARecords, int ASheet)
{
    std::vector<Record> out;
    int bofs = -1;
    bool inside = false;
    for (const Record &r : ARecords) {
        if (r.Type == 0x0809) {
            ++bofs;
            inside = bofs == ASheet + 1;
        }
        if (inside)
            out.push_back(r);
        if (inside && r.Type == 0x000A)
            break;
    }
    return out;
}

inline std::vector<Record> ofType(const std::vector<Record> &ARecords, uint16_t AType)
{
    std::vector<Record> out;
    for (const Record &r : ARecords)
        if (r.Type == AType)
            out.push_back(r);
    return out;
}

// The SST record of a stream's records and the CONTINUE records after it.
inline std::vector<Record> sstPieces(const std::vector<Record> &ARecords)
{
    std::vector<Record> pieces;
    for (size_t i = 0; i < ARecords.size(); ++i) {
        if (ARecords[i].Type != 0x00FC)
            continue;
        pieces.push_back(ARecords[i]);
        for (size_t j = i + 1; j < ARecords.size() && ARecords[j].Type == 0x003C; ++j)
            pieces.push_back(ARecords[j]);
    }
    return pieces;
}

// The strings of an SST record and its CONTINUE records, decoded the way
// the format defines them (a resumed piece of characters starts with its
// width byte; run bytes carry none).
inline QList<QString> decodeSST(const std::vector<Record> &APieces)
{
    QList<QString> strings;
    size_t piece = 0;
    qsizetype pos = 8;
    const uint32_t count = dword(APieces[0].Body, 4);
    auto body = [&]() -> const QByteArray & { return APieces[piece].Body; };
    auto next = [&] {
        ++piece;
        pos = 0;
        if (piece >= APieces.size())
            throw std::runtime_error("SST cut short");
    };
    for (uint32_t s = 0; s < count; ++s) {
        if (pos >= body().size())
            next();
        const uint16_t chars = word(body(), pos);
        uint8_t option = uint8_t(body()[pos + 2]);
        pos += 3;
        uint16_t runs = 0;
        if (option & 0x08) {
            runs = word(body(), pos);
            pos += 2;
        }
        QString text;
        while (text.size() < chars) {
            if (pos >= body().size()) {
                next();
                option = uint8_t(body()[pos]);
                pos += 1;
            }
            if (option & 0x01) {
                text.append(QChar(word(body(), pos)));
                pos += 2;
            } else {
                text.append(QChar(uint8_t(body()[pos])));
                pos += 1;
            }
        }
        qsizetype runBytes = 4 * qsizetype(runs);
        while (runBytes > 0) {
            if (pos >= body().size())
                next();
            const qsizetype take = std::min(runBytes, body().size() - pos);
            pos += take;
            runBytes -= take;
        }
        strings << text;
    }
    return strings;
}

}  // namespace xlswritertest

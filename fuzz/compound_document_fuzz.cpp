// Compound documents (the container of workbooks and Word files): the
// document opened from a stream, every storage walked and every stream read.
#include "fuzz_target.h"

#include "spreadsheet/CFile.h"
#include "spreadsheet/XLSError.h"

#include <QBuffer>

namespace {

// Goes depth first through a storage, calling itself for inner storages and draining streams.
// bytesRead is one total passed by reference through the whole walk, so limit bounds the document
// and not each stream. The depth check stops a storage that leads back to itself before the stack
// runs out.
void Walk(TCFileStorage *storage, int depth, qint64 &bytesRead, const qint64 limit)
{
    FUZZ_CHECK(depth < 1000);
    for (int i = 0; i < storage->Count(); ++i) {
        TCFileItem *item = storage->Items(i);
        if (auto *inner = dynamic_cast<TCFileStorage *>(item)) {
            Walk(inner, depth + 1, bytesRead, limit);
        } else if (auto *stream = dynamic_cast<TCFileStream *>(item)) {
            char chunk[4096];
            int32_t got = 0;
            // The read comes before the limit test, so once the total has passed limit each
            // further stream is still read once, uncounted, and then left. A result of zero or
            // below ends the stream.
            while ((got = stream->Read(chunk, sizeof chunk)) > 0 && bytesRead <= limit)
                bytesRead += got;
        }
    }
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    QByteArray bytes = input;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        fuzzing::Reaching("TCFile::CreateFromStream");
        std::unique_ptr<TCFile> doc = TCFile::CreateFromStream(buffer);
        // The total starts again for each input. With 1000 bytes of input the walk may count 64 *
        // 1000 + 4096 = 68096 bytes before it stops draining streams.
        qint64 bytesRead = 0;
        // Streams can share sectors, but no stream is longer than the file.
        Walk(doc->Root(), 0, bytesRead, 64 * qint64(input.size()) + 4096);
        return true;
    } catch (const ECFileError &) {
        return false;
    }
}

QList<TFuzzSeed> FuzzSeeds()
{
    QList<TFuzzSeed> seeds;
    // The text is 9 bytes long, so the two seeds hold a "Book" of 27 and of 6300 bytes, on either
    // side of the usual 4096-byte cutoff below which a compound document keeps streams in its mini
    // stream.
    for (int big : {0, 1}) {
        TCFile doc(cfCreateNewInMemory, QString());
        TCFileStream *small = doc.Root()->AddNewStream("Book");
        const QByteArray text = QByteArray("compound ").repeated(big ? 700 : 3);
        small->WriteBytes(text.constData(), uint32_t(text.size()));
        TCFileStorage *inner = doc.Root()->AddNewStorage("Inner");
        TCFileStream *deep = inner->AddNewStream("Deep");
        deep->WriteDWord(0x01020304);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        doc.SaveLockBytesToStream(buffer);
        seeds.append({big ? QStringLiteral("large-stream") : QStringLiteral("small-streams"), out});
    }
    return seeds;
}

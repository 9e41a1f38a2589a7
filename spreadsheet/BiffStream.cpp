/*
 * Reads and writes spreadsheet records, each a two-byte type, a two-byte size and a body, through
 * blocks that are enciphered as a unit. Reading keeps the raw and the deciphered form of a block
 * side by side, so headers come from one and bodies from the other. Writing gathers bytes in a raw
 * block, marks those that must stay plain, and enciphers the block when it is full. Both
 * directions share the raw block, its number and the offset in it, so reads and writes must not be
 * mixed. WriteBIFFRecordFinal has to end the writing, or a partly filled last block never reaches
 * the file.
 */
#include "spreadsheet/BiffStream.h"

#include "spreadsheet/CFile.h"
#include "spreadsheet/XLSRecordIds.h"

#include <algorithm>
#include <cstring>

namespace {

// The substream position at the start of a BOUNDSHEET body.
constexpr uint32_t BoundSheetPlainBytes = 4;

// How many leading body bytes of a record of this type are never enciphered.
uint32_t plainBodyBytes(uint32_t RecNum, uint32_t BodySize)
{
    // BOF and FILEPASS have to be readable before there is a key, as FILEPASS holds what the key
    // is checked against.
    switch (RecNum) {
    case rtBOF:
    case rtFILEPASS:
    case rtINTERFACEHDR:
    case rtUSREXCL:
    case rtFILELOCK:
    case rtRRDINFO:
    case rtRRDHEAD:
        return BodySize;
    case rtBOUNDSHEET:
        // Of a 20-byte body 4 bytes stay plain and 16 are enciphered; a body shorter than 4 is
        // plain throughout.
        return std::min(BodySize, BoundSheetPlainBytes);
    default:
        return 0;
    }
}

}  // namespace

TBIFFRecord::TBIFFRecord() : FDataStream(std::make_unique<TEasyStream>()) {}

TBIFFRecord::~TBIFFRecord() = default;

TBIFFStream::TBIFFStream(TCFileStream *ACFileStream)
    : FCFileStream(ACFileStream), FBIFFRecord(std::make_unique<TBIFFRecord>())
{
}

TBIFFStream::~TBIFFStream() = default;

void TBIFFStream::Reset() { FCFileStream->SetPosition(0); }

uint32_t TBIFFStream::Size() const { return FCFileStream->Size(); }

uint32_t TBIFFStream::Position() const { return FCFileStream->Position(); }

uint32_t TBIFFStream::RecordsPosition() const
{
    // The file is already at the end of the loaded block, so the unread part is taken off: at
    // position 2048, with a 1024-byte block of which 100 bytes are used, the answer is 1124.
    const uint32_t position = Position();
    return FBlockInProcess ? position - uint32_t(FBlockDataSize) + uint32_t(FOffsetInBlock) : position;
}

bool TBIFFStream::LoadBlock()
{
    // Cleared first, so that after a short read zeros follow the data and not the remains of the
    // previous block.
    std::memset(FRawBlock, 0, sizeof FRawBlock);
    const int32_t got = FCFileStream->Read(FRawBlock, BlockSize);
    if (got <= 0) {
        FBlockInProcess = false;
        FBlockDataSize = 0;
        return false;
    }
    FBlockInProcess = true;
    FBlockDataSize = got;
    // The number goes into the block's cipher, so it must rise by exactly one per block, in file
    // order.
    ++FBlockNum;
    FOffsetInBlock = 0;
    if (FBIFF8Encryption)
        CryptBIFF8Block(FRawBlock, FCryptBlock, static_cast<uint32_t>(FBlockNum), FBIFF8Digest, FBIFF8Key);
    return true;
}

// Copies Count bytes, crossing block borders as needed. On failure Taken still tells how many were
// delivered, which lets ReadBIFFRecord tell a clean end from a cut record.
bool TBIFFStream::TakeBytes(uint8_t *Out, int Count, bool Decipher, int &Taken)
{
    Taken = 0;
    while (Taken < Count) {
        if (!FBlockInProcess || FOffsetInBlock >= FBlockDataSize) {
            // A short block is the last one: nothing follows it.
            if (FBlockInProcess && FBlockDataSize < BlockSize)
                return false;
            if (!LoadBlock())
                return false;
        }
        const int n = std::min(Count - Taken, FBlockDataSize - FOffsetInBlock);
        // Both forms share one offset, so plain bytes still use up their place in the cipher and
        // the bytes after them decipher correctly.
        const uint8_t *from = (Decipher ? FCryptBlock : FRawBlock) + FOffsetInBlock;
        std::memcpy(Out + Taken, from, static_cast<size_t>(n));
        Taken += n;
        FOffsetInBlock += n;
    }
    return true;
}

bool TBIFFStream::ReadBIFFRecord()
{
    FCutShort = false;
    uint8_t header[2];
    int taken = 0;
    if (!TakeBytes(header, 2, false, taken)) {
        // Nothing left, or only zero bytes: the records ended cleanly.
        FCutShort = taken > 0 && header[0] != 0;
        return false;
    }
    FBIFFRecord->RecNum = static_cast<uint32_t>(header[0] | (header[1] << 8));
    // A zero type is the padding behind the last record, so reading ends here without FCutShort.
    if (FBIFFRecord->RecNum == 0)
        return false;
    if (!TakeBytes(header, 2, false, taken)) {
        FCutShort = true;
        return false;
    }
    FBIFFRecord->Size = static_cast<uint32_t>(header[0] | (header[1] << 8));

    TEasyStream &data = FBIFFRecord->Data();
    // The body goes straight into the record's buffer, which keeps its memory
    // from record to record.
    QByteArray &body = data.buffer();
    const uint32_t size = FBIFFRecord->Size;
    body.resize(static_cast<qsizetype>(size));
    data.seek(0);
    if (size == 0)
        return true;
    auto *bytes = reinterpret_cast<uint8_t *>(body.data());
    // Without encryption the whole body counts as plain and the second call below asks for 0
    // bytes, which succeeds at once.
    const auto plain = static_cast<int>(FBIFF8Encryption ? plainBodyBytes(FBIFFRecord->RecNum, size) : size);
    if (!TakeBytes(bytes, plain, false, taken)
        || !TakeBytes(bytes + plain, static_cast<int>(size) - plain, FBIFF8Encryption, taken)) {
        data.Clear();
        FCutShort = true;
        return false;
    }
    return true;
}

void TBIFFStream::SetBIFF8Encryption(const TMD5Digest &Digest)
{
    FBIFF8Digest = Digest;
    FBIFF8Encryption = true;
    // Encryption is switched on with a block already loaded; its deciphered form is made now, so
    // that records further on in the same block can be read.
    if (FBlockInProcess)
        CryptBIFF8Block(FRawBlock, FCryptBlock, static_cast<uint32_t>(FBlockNum), FBIFF8Digest, FBIFF8Key);
}

void TBIFFStream::SetBIFF8EncryptionForWrite(const TMD5Digest &Digest)
{
    FBIFF8Digest = Digest;
    FBIFF8Encryption = true;
}

void TBIFFStream::PutBytes(const uint8_t *Bytes, int Count, bool Encipher)
{
    int put = 0;
    while (put < Count) {
        const int n = std::min(Count - put, BlockSize - FOffsetInBlock);
        std::memcpy(FRawBlock + FOffsetInBlock, Bytes + put, static_cast<size_t>(n));
        // The mask is set even before encryption is on. If it starts in mid-block, the bytes
        // already put there stay plain.
        if (!Encipher)
            std::memset(FMaskBlock + FOffsetInBlock, 1, static_cast<size_t>(n));
        FOffsetInBlock += n;
        put += n;
        // Flushing at once keeps the offset below BlockSize, so every pass of the loop has room
        // for at least one byte.
        if (FOffsetInBlock == BlockSize)
            FlushBlock();
    }
}

void TBIFFStream::FlushBlock()
{
    ++FBlockNum;
    if (FBIFF8Encryption) {
        // The whole block is enciphered and the marked bytes are then put back, which keeps every
        // enciphered byte at its own place in the cipher.
        CryptBIFF8Block(FRawBlock, FCryptBlock, static_cast<uint32_t>(FBlockNum), FBIFF8Digest, FBIFF8Key);
        for (int i = 0; i < BlockSize; ++i)
            if (FMaskBlock[i])
                FCryptBlock[i] = FRawBlock[i];
    } else {
        // Nothing put before encryption is on is enciphered.
        std::memcpy(FCryptBlock, FRawBlock, sizeof FCryptBlock);
    }
    FOffsetInBlock = 0;
    FCFileStream->Write(FCryptBlock, BlockSize);
    // An old mark would leave a byte of the next block plain, and old raw bytes would show up in
    // the unused tail of the last one.
    std::memset(FCryptBlock, 0, sizeof FCryptBlock);
    std::memset(FMaskBlock, 0, sizeof FMaskBlock);
    std::memset(FRawBlock, 0, sizeof FRawBlock);
}

void TBIFFStream::WriteBIFFRecord()
{
    TEasyStream &data = FBIFFRecord->Data();
    const QByteArray &body = data.Bytes();
    // The size field has two bytes, so a body is written up to 65535 bytes and no further.
    const auto size = static_cast<uint32_t>(std::min<qsizetype>(body.size(), 0xFFFF));
    const uint32_t recNum = FBIFFRecord->RecNum;
    // Low byte first: type 0x0809 with a body of 16 bytes gives 09 08 10 00.
    const uint8_t header[4] = {static_cast<uint8_t>(recNum & 0xFF), static_cast<uint8_t>((recNum >> 8) & 0xFF),
                               static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8)};
    PutBytes(header, 4, false);
    if (size == 0)
        return;
    const auto *bytes = reinterpret_cast<const uint8_t *>(body.constData());
    const auto plain = static_cast<int>(plainBodyBytes(recNum, size));
    PutBytes(bytes, plain, false);
    PutBytes(bytes + plain, static_cast<int>(size) - plain, FBIFF8Encryption);
}

void TBIFFStream::WriteBIFFRecordFinal()
{
    // Offset 0 means the last block was full and already written, or nothing was put at all; going
    // on would add an empty block.
    if (FOffsetInBlock == 0)
        return;
    // The unused tail stays plain zeros: enciphered, it would read as records.
    std::memset(FMaskBlock + FOffsetInBlock, 1, static_cast<size_t>(BlockSize - FOffsetInBlock));
    FlushBlock();
}

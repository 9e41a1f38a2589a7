#pragma once
// The BIFF8 record stream of a workbook: records of a 16-bit type, a 16-bit
// body length and the body, read and written through 1024-byte blocks.
//
// The blocks exist for the RC4 encryption of the format: the key stream
// restarts at every 1024-byte block of the stream, record headers are never
// enciphered, nor are the bodies of the records the format keeps plain (BOF,
// FILEPASS, INTERFACEHDR, USREXCL, FILELOCK, RRDINFO, RRDHEAD) and the first
// four body bytes of a BOUNDSHEET (its substream position). Enciphered or
// not, every byte advances the block position and so the key stream.

#include "spreadsheet/Streams.h"
#include "spreadsheet/XLSProtect.h"

#include <cstdint>
#include <memory>

class TCFileStream;

// The current record.
class TBIFFRecord {
public:
    TBIFFRecord();
    ~TBIFFRecord();

    // The body, positioned at 0 after a read.
    TEasyStream &Data() { return *FDataStream; }

    uint32_t RecNum = 0;
    uint32_t Size = 0;

private:
    std::unique_ptr<TEasyStream> FDataStream;
};

class TBIFFStream {
public:
    // The stream stays with its owner.
    explicit TBIFFStream(TCFileStream *ACFileStream);
    ~TBIFFStream();
    TBIFFStream(const TBIFFStream &) = delete;
    TBIFFStream &operator=(const TBIFFStream &) = delete;

    TBIFFRecord *BIFFRecord() const { return FBIFFRecord.get(); }

    // Sets the stream position to 0.
    void Reset();

    // Reads the next record into BIFFRecord; false at the end of the records.
    // The records end cleanly at the end of the stream or at a record type
    // of 0 (the zero fill after the last record); they end cut short when the
    // stream ends inside a header or a body, which RecordsCutShort then says.
    bool ReadBIFFRecord();
    // After ReadBIFFRecord returned false: true when the stream ended inside
    // a record.
    bool RecordsCutShort() const { return FCutShort; }

    // Switches deciphering on, and at once deciphers the block that is loaded,
    // so the rest of it is read deciphered. Called right after a FILEPASS.
    void SetBIFF8Encryption(const TMD5Digest &Digest);
    // Switches enciphering on for the records written from now on.
    void SetBIFF8EncryptionForWrite(const TMD5Digest &Digest);

    // Appends BIFFRecord (type RecNum, body the whole of Data) to the blocks;
    // only full blocks reach the stream, at its current position.
    void WriteBIFFRecord();
    // Writes the last, partly filled block whole; the bytes after the last
    // record are plain zeros, so a reader finds a clean end there.
    void WriteBIFFRecordFinal();

    uint32_t Size() const;
    // The position of the underlying stream, which is read a block at a time.
    uint32_t Position() const;
    // Where in the stream the next record's bytes begin (within the block
    // read last).
    uint32_t RecordsPosition() const;

    static constexpr int BlockSize = BIFF8BlockSize;

private:
    bool LoadBlock();
    // Takes Count bytes, from the deciphered block when Decipher is set; false
    // when the stream ends first (Taken says how many bytes were there).
    bool TakeBytes(uint8_t *Out, int Count, bool Decipher, int &Taken);
    void PutBytes(const uint8_t *Bytes, int Count, bool Encipher);
    void FlushBlock();

    TCFileStream *FCFileStream;
    std::unique_ptr<TBIFFRecord> FBIFFRecord;
    bool FBIFF8Encryption = false;
    TMD5Digest FBIFF8Digest;
    TRC4Key FBIFF8Key;
    bool FBlockInProcess = false;
    int32_t FBlockSize = BlockSize;
    uint8_t FRawBlock[BlockSize] = {};
    uint8_t FCryptBlock[BlockSize] = {};
    uint8_t FMaskBlock[BlockSize] = {};
    int32_t FBlockNum = -1;
    int32_t FOffsetInBlock = 0;
    // The bytes of the loaded block that came from the stream: a short last
    // block ends there, whatever zeros follow in memory.
    int32_t FBlockDataSize = 0;
    bool FCutShort = false;
};

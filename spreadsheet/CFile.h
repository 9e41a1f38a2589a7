#pragma once
// Compound documents ([MS-CFB]): a document (TCFile) holding a tree of
// storages (TCFileStorage) and streams (TCFileStream).
//
// This is the library's own implementation of the format. A document is held
// whole in memory: opening reads and checks every sector it uses (versions 3
// and 4, 512- and 4096-byte sectors, FAT, DIFAT, mini FAT and mini stream,
// the directory tree), and saving writes a version-3 file of the library's
// own sector layout.
//
// Saving: a document is written out only when its root storage is committed.
// A document on disk (cfCreateNew) then goes to a temporary file in the target
// folder that replaces the old file once the last byte is written; a document
// destroyed without a commit, or whose commit fails, leaves the old file as
// it was. A document in memory is committed by SaveLockBytesToStream.
//
// Element names are 8-bit text in the library code page; in the document
// they are UTF-16 of at most 31 units.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;
class TCFDirectory;
class TCFile;

enum TCFileCreateMode : uint8_t {
    cfCreateNew = 0,
    cfCreateFromFile = 1,
    cfCreateNewInMemory = 2,
};

// One element of the tree.
class TCFileItem {
public:
    virtual ~TCFileItem();
    TCFileItem(const TCFileItem &) = delete;
    TCFileItem &operator=(const TCFileItem &) = delete;

    // Empty for items made by AddNewStorage and AddNewStream; the element's
    // name for items found when a document is opened.
    const QByteArray &Name() const { return FName; }

protected:
    TCFileItem() = default;

    QByteArray FName;
    // The element's name in the document.
    QString FElementName;

    friend class TCFileStorage;
    friend class TCFDocumentWriter;
};

class TCFileStream : public TCFileItem {
public:
    // An item without a stream: it reads and writes nothing until a storage
    // creates or opens its stream.
    TCFileStream();

    // The number of bytes read or written.
    int32_t Read(void *Buffer, int32_t Count);
    int32_t Write(const void *Buffer, int32_t Count);
    // Origin 0 from the start, 1 from the current position, 2 from the end.
    // A target before the start or past the end (or an unknown origin) leaves
    // the position where it was. Returns the position.
    uint32_t Seek(int32_t Offset, uint16_t Origin);

    uint32_t Size();
    uint32_t Position();
    // Raises ECFileError(ECFILE_STREAM_SETPOSITION) when the stream does not
    // reach Value.
    void SetPosition(uint32_t Value);

    // Little-endian; true when every byte was written.
    bool WriteByte(uint8_t Value);
    bool WriteWord(uint16_t Value);
    bool WriteDWord(uint32_t Value);
    // False when Buff is null; otherwise true when all Size bytes were written.
    bool WriteBytes(const void *Buff, uint32_t Size);
    // The bytes become the whole of an empty writable stream without being
    // copied; the position moves to their end. False, changing nothing, for
    // a stream that is not writable or not empty, or bytes too many for it.
    bool WriteAllBytes(QByteArray Bytes);
    // False when Buff is null; otherwise true when exactly 2 (4) bytes were read.
    bool ReadWord(uint16_t *Buff);
    bool ReadDWord(uint32_t *Buff);
    // False when Buff is null; otherwise true when at least one byte was read.
    // A short read leaves the rest of Buff as it was.
    bool ReadBytes(void *Buff, uint32_t Size);

private:
    // Backing, when set, holds the bytes Data reads in place.
    void AttachStream(QByteArray Data, bool Writable, QByteArray Backing = QByteArray());

    QByteArray FData;
    // The document's bytes while FData reads them in place.
    QByteArray FBacking;
    qint64 FPosition = 0;
    bool FHasStream = false;
    bool FWritable = false;

    friend class TCFileStorage;
    friend class TCFDocumentWriter;
};

class TCFileStorage : public TCFileItem {
public:
    TCFileStorage();
    // CreateNew: an empty storage item with a name.
    explicit TCFileStorage(const QByteArray &AName);
    ~TCFileStorage() override;

    int Count() const { return static_cast<int>(FItems.size()); }
    // The item at Index (0-based) in enumeration or creation order; an index
    // outside the list raises EListError.
    TCFileItem *Items(int Index) const;

    // Both convert the name with the library code page. A name that is empty,
    // longer than 31 UTF-16 units, holds one of / \ : !, or equals (ignoring
    // case) an element already in the storage is refused, as is adding to a
    // storage that was opened for reading: ECFileError(ECFILE_CREATE_STORAGE)
    // or ECFileError(ECFILE_CREATE_STREAM).
    TCFileStorage *AddNewStorage(const QByteArray &AName);
    TCFileStream *AddNewStream(const QByteArray &AName);

    // The first item whose name equals AName when both are upper-cased byte by
    // byte, or null.
    TCFileItem *FindItem(const QByteArray &AName) const;

    // Committing the root storage writes the document (see the file comment);
    // a failure raises ECFileError(ECFILE_COMMIT_STORAGE). Other storages have
    // nothing to commit.
    void Commit();

    // Replaces the items with the elements of an opened storage: AEntry is the
    // storage's entry in ADirectory. An element whose data cannot be read
    // raises ECFileError(ECFILE_OPEN_STREAM) or (ECFILE_OPEN_STORAGE).
    void FillFromIStorage(const TCFDirectory &ADirectory, uint32_t AEntry);

private:
    bool HasElementNamed(const QString &AElementName) const;
    QString CheckedNewName(const QByteArray &AName, uint8_t AErrorCode) const;

    std::vector<std::unique_ptr<TCFileItem>> FItems;
    bool FHasStorage = false;
    bool FWritable = false;
    // Set on the root storage only.
    TCFile *FDocument = nullptr;

    friend class TCFile;
    friend class TCFDocumentWriter;
};

class TCFile {
public:
    // cfCreateNew: a new document for AFileName, written when the root is
    // committed; a folder where no file can be made raises
    // ECFileError(ECFILE_CREATE_DOCFILE) at once.
    // cfCreateFromFile: opens the document at AFileName; a file that cannot be
    // read or holds no sound compound document raises
    // ECFileError(ECFILE_OPEN_DOCFILE).
    // cfCreateNewInMemory: a new document held in a byte array; the name is
    // kept but not used.
    TCFile(TCFileCreateMode ACreateMode, const QString &AFileName);
    // Copies AStream, from its start, into the byte array and opens the
    // document in it; a stream that holds no sound compound document raises
    // ECFileError(ECFILE_CREATE_DOCFILE).
    static std::unique_ptr<TCFile> CreateFromStream(QIODevice &AStream);
    ~TCFile();
    TCFile(const TCFile &) = delete;
    TCFile &operator=(const TCFile &) = delete;

    TCFileStorage *Root() const { return FRoot.get(); }
    // The document's bytes, for documents held in memory; null otherwise.
    const QByteArray *LockBytes() const { return FLockBytes.get(); }
    const QString &Name() const { return FName; }

    // Copies AStream from its start into the byte array, in chunks of up to
    // 100000 bytes, until a read gives no byte. Nothing happens for a document
    // that is not held in memory.
    void ReadLockBytesFromStream(QIODevice &AStream);
    // Commits the document into the byte array and appends it to AStream, in
    // chunks of up to 100000 bytes, from AStream's current position. A stream
    // that does not take them raises Exception("Stream write error"). Nothing
    // happens for a document that is not held in memory.
    void SaveLockBytesToStream(QIODevice &AStream);

    // The size of the chunks in which the byte array is copied.
    static constexpr int LockBytesChunkSize = 100000;

private:
    TCFile();
    void CommitDocument();
    void OpenDocument(const QByteArray &Bytes, uint8_t AErrorCode);

    QString FName;
    std::unique_ptr<TCFileStorage> FRoot;
    std::unique_ptr<QByteArray> FLockBytes;
    TCFileCreateMode FCreateMode = cfCreateNewInMemory;

    friend class TCFileStorage;
};

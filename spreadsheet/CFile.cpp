#include "spreadsheet/CFile.h"

#include "outside/file_utils.h"
#include "outside/rtl_exceptions.h"
#include "spreadsheet/LargeBuffers.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Special sector numbers of the FAT and the "no entry" id of the directory.
constexpr uint32_t MAXREGSECT = 0xFFFFFFFA;
constexpr uint32_t DIFSECT = 0xFFFFFFFC;
constexpr uint32_t FATSECT = 0xFFFFFFFD;
constexpr uint32_t ENDOFCHAIN = 0xFFFFFFFE;
constexpr uint32_t FREESECT = 0xFFFFFFFF;
constexpr uint32_t NOSTREAM = 0xFFFFFFFF;

constexpr uint8_t STGTY_STORAGE = 1;
constexpr uint8_t STGTY_STREAM = 2;
constexpr uint8_t STGTY_ROOT = 5;
constexpr uint8_t COLOR_RED = 0;
constexpr uint8_t COLOR_BLACK = 1;

constexpr char Signature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
constexpr int HeaderSize = 512;
constexpr int HeaderDifatEntries = 109;
constexpr int DirEntrySize = 128;
constexpr int MiniSectorSize = 64;
// Streams shorter than this live in the mini stream.
constexpr uint32_t MiniStreamCutoff = 4096;
constexpr int MaxElementNameUnits = 31;
// Streams are held in memory with 32-bit positions.
constexpr qint64 MaxStreamSize = std::numeric_limits<int32_t>::max();
// A document is read whole into memory; larger files are refused.
constexpr qint64 MaxDocumentSize = std::numeric_limits<int32_t>::max();

// Writing always uses version 3: 512-byte sectors.
constexpr int WriteSectorShift = 9;
constexpr int WriteSectorSize = 1 << WriteSectorShift;
constexpr int WriteEntriesPerSector = WriteSectorSize / 4;
constexpr int DifatEntriesPerSector = WriteEntriesPerSector - 1;

uint16_t u16At(const char *p)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}

uint32_t u32At(const char *p)
{
    return static_cast<uint32_t>(u16At(p)) | (static_cast<uint32_t>(u16At(p + 2)) << 16);
}

void putU16(char *p, uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

void putU32(char *p, uint32_t v)
{
    putU16(p, static_cast<uint16_t>(v & 0xFFFF));
    putU16(p + 2, static_cast<uint16_t>(v >> 16));
}

uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The zeros after a large stream's bytes that fill its last sector.
qsizetype sectorPadding(const QByteArray &AData)
{
    return qsizetype(ceilDiv(uint64_t(AData.size()), WriteSectorSize) * WriteSectorSize) - AData.size();
}

// The order of element names in a storage's tree: shorter names first, then
// unit by unit after simple upper-casing.
int compareElementNames(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t ua = a[i].toUpper().unicode();
        const char16_t ub = b[i].toUpper().unicode();
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    return 0;
}

}  // namespace

// A compound document read from its bytes: the checked FAT, mini FAT, mini
// stream and directory tree, from which the elements' data is taken.
class TCFDirectory {
public:
    struct Entry {
        QString name;
        // False when the name field has no terminator within its 32 units.
        bool nameOk = false;
        uint8_t type = 0;
        uint32_t left = NOSTREAM;
        uint32_t right = NOSTREAM;
        uint32_t child = NOSTREAM;
        uint32_t start = ENDOFCHAIN;
        uint64_t size = 0;
    };

    // False when the bytes hold no sound document: header, FAT, DIFAT, mini
    // FAT, directory chain, mini stream or the links of the tree.
    bool Load(const QByteArray &Bytes);
    // What Load found wrong, for the report of a damaged file.
    const QString &Problem() const { return problem_; }

    const Entry &At(uint32_t Id) const { return entries_[Id]; }
    // The elements of a storage, in the order of its tree.
    const std::vector<uint32_t> &Children(uint32_t Storage) const { return children_[Storage]; }
    // The data of a stream element; false when its chain or size is not sound.
    // A stream whose sectors lie in one run inside the file is not copied:
    // Out then reads the document's bytes in place, and Backing is set to
    // those bytes, which must be kept for as long as Out is read.
    bool ReadStream(uint32_t Id, QByteArray &Out, QByteArray &Backing) const;

private:
    // Follows a chain from Start. Every sector must be below Limit and the
    // table's size; the walk stops after Needed sectors or at the end of the
    // chain. A chain longer than Limit sectors loops.
    // Sectors already taken by a chain are marked in Used: a sector met twice
    // (a loop, or two chains sharing it) fails the walk.
    static bool walk(const std::vector<uint32_t> &Table, uint32_t Start, uint32_t Limit, uint64_t Needed,
                     std::vector<bool> &Used, std::vector<uint32_t> &Out);
    // Appends Count bytes (at most one sector) of sector S; bytes past the end
    // of a short file read as zero.
    void appendSector(QByteArray &Out, uint32_t S, qint64 Count) const;
    // The Size bytes of the chain from Start; with InPlace, a chain of one
    // run of sectors inside the file is given as a view of the document's
    // bytes (InPlace then stays true), anything else as a copy (false).
    bool readChain(uint32_t Start, uint64_t Size, QByteArray &Out, bool *InPlace = nullptr) const;
    // The steps of Load, in their order; each keeps what it found wrong.
    bool readHeader();
    bool readDifat(std::vector<uint32_t> &Difat);
    bool readFat(const std::vector<uint32_t> &Difat);
    bool readDirectory();
    bool readMiniStream();
    bool buildTree();
    // Appends the entries of an allocation table's sector S.
    void appendTableSector(uint32_t S, std::vector<uint32_t> &Table) const;
    static Entry readEntry(const char *E);
    uint32_t entriesPerSector() const { return sectorSize_ / 4; }
    uint64_t entrySize(const Entry &E) const;

    // Keeps what was wrong and gives false.
    bool fail(const char *AWhat)
    {
        problem_ = QString::fromLatin1(AWhat);
        return false;
    }

    QString problem_;
    QByteArray bytes_;
    bool version4_ = false;
    uint32_t sectorSize_ = 512;
    uint32_t sectorCount_ = 0;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    QByteArray miniStream_;
    std::vector<Entry> entries_;
    std::vector<std::vector<uint32_t>> children_;
    mutable std::vector<bool> usedSectors_;
    mutable std::vector<bool> usedMiniSectors_;
};

bool TCFDirectory::walk(const std::vector<uint32_t> &Table, uint32_t Start, uint32_t Limit, uint64_t Needed,
                        std::vector<bool> &Used, std::vector<uint32_t> &Out)
{
    Out.clear();
    uint32_t s = Start;
    while (s != ENDOFCHAIN && Out.size() < Needed) {
        if (s >= Limit || s >= Table.size() || s >= Used.size() || Used[s])
            return false;
        Used[s] = true;
        Out.push_back(s);
        s = Table[s];
    }
    return true;
}

void TCFDirectory::appendSector(QByteArray &Out, uint32_t S, qint64 Count) const
{
    const qint64 offset = (static_cast<qint64>(S) + 1) * sectorSize_;
    const qint64 there = std::clamp<qint64>(bytes_.size() - offset, 0, Count);
    Out.append(bytes_.constData() + offset, there);
    if (there < Count)
        Out.append(Count - there, '\0');
}

bool TCFDirectory::readChain(uint32_t Start, uint64_t Size, QByteArray &Out, bool *InPlace) const
{
    const bool viewWanted = InPlace != nullptr;
    if (InPlace)
        *InPlace = false;
    Out.clear();
    if (Size == 0)
        return true;
    const uint64_t needed = ceilDiv(Size, sectorSize_);
    if (needed > sectorCount_)
        return false;
    std::vector<uint32_t> chain;
    if (!walk(fat_, Start, sectorCount_, needed, usedSectors_, chain) || chain.size() < needed)
        return false;
    // Consecutive sectors are one stretch of the file.
    const auto runEnd = [&chain](size_t AFrom) {
        size_t to = AFrom + 1;
        while (to < chain.size() && chain[to] == chain[to - 1] + 1)
            ++to;
        return to;
    };
    const qint64 firstOffset = (static_cast<qint64>(chain[0]) + 1) * sectorSize_;
    if (viewWanted && runEnd(0) == chain.size() && firstOffset + static_cast<qint64>(Size) <= bytes_.size()) {
        Out = QByteArray::fromRawData(bytes_.constData() + firstOffset, static_cast<qsizetype>(Size));
        *InPlace = true;
        return true;
    }
    Out.reserve(static_cast<qsizetype>(Size));
    AdviseHugePages(Out.data(), size_t(Size));
    uint64_t left = Size;
    for (size_t i = 0; i < chain.size() && left > 0;) {
        const size_t end = runEnd(i);
        const qint64 offset = (static_cast<qint64>(chain[i]) + 1) * sectorSize_;
        const qint64 take = static_cast<qint64>(std::min<uint64_t>(left, uint64_t(end - i) * sectorSize_));
        // Bytes past the end of a short file read as zero.
        const qint64 there = std::clamp<qint64>(bytes_.size() - offset, 0, take);
        Out.append(bytes_.constData() + offset, there);
        if (there < take)
            Out.append(take - there, '\0');
        left -= uint64_t(take);
        i = end;
    }
    return true;
}

uint64_t TCFDirectory::entrySize(const Entry &E) const
{
    // Version 3 keeps 32-bit sizes; the upper half may hold leftovers.
    return version4_ ? E.size : (E.size & 0xFFFFFFFFu);
}

bool TCFDirectory::Load(const QByteArray &Bytes)
{
    bytes_ = Bytes;
    std::vector<uint32_t> difat;
    return readHeader() && readDifat(difat) && readFat(difat) && readDirectory() && readMiniStream() &&
           (buildTree() || fail("the directory tree is damaged"));
}

bool TCFDirectory::readHeader()
{
    if (bytes_.size() < HeaderSize)
        return fail("the file is shorter than a compound document's header");
    if (std::memcmp(bytes_.constData(), Signature, 8) != 0)
        return fail("the file has no compound document signature");
    const char *h = bytes_.constData();
    const uint16_t major = u16At(h + 0x1A);
    if (u16At(h + 0x1C) != 0xFFFE || u16At(h + 0x20) != 6 || u32At(h + 0x38) != MiniStreamCutoff)
        return fail("the compound document header is damaged");
    const uint16_t sectorShift = u16At(h + 0x1E);
    if (major == 3 && sectorShift == 9)
        version4_ = false;
    else if (major == 4 && sectorShift == 12)
        version4_ = true;
    else
        return fail("the compound document has an unknown sector size");
    sectorSize_ = 1u << sectorShift;
    const qint64 afterHeader = bytes_.size() - sectorSize_;
    sectorCount_ = afterHeader > 0 ? static_cast<uint32_t>(ceilDiv(static_cast<uint64_t>(afterHeader), sectorSize_))
                                   : 0;
    return true;
}

bool TCFDirectory::readDifat(std::vector<uint32_t> &Difat)
{
    // The DIFAT: the FAT's sector numbers, 109 in the header, the rest in a
    // chain of DIFAT sectors whose last entry leads to the next.
    const char *h = bytes_.constData();
    const uint32_t fatSectors = u32At(h + 0x2C);
    if (fatSectors == 0 || fatSectors > sectorCount_)
        return fail("the allocation table needs more sectors than the file holds (the file is cut short)");
    Difat.reserve(fatSectors);
    for (int i = 0; i < HeaderDifatEntries && Difat.size() < fatSectors; ++i)
        Difat.push_back(u32At(h + 0x4C + 4 * i));
    const uint32_t perSector = entriesPerSector();
    uint32_t difatSector = u32At(h + 0x44);
    for (uint32_t visited = 0; Difat.size() < fatSectors; ++visited) {
        if (difatSector >= sectorCount_ || visited >= sectorCount_)
            return fail("the chain of allocation table sectors is damaged");
        QByteArray sector;
        appendSector(sector, difatSector, sectorSize_);
        for (uint32_t i = 0; i + 1 < perSector && Difat.size() < fatSectors; ++i)
            Difat.push_back(u32At(sector.constData() + 4 * i));
        difatSector = u32At(sector.constData() + 4 * (perSector - 1));
    }
    return true;
}

void TCFDirectory::appendTableSector(uint32_t S, std::vector<uint32_t> &Table) const
{
    QByteArray sector;
    appendSector(sector, S, sectorSize_);
    for (uint32_t i = 0; i < entriesPerSector(); ++i)
        Table.push_back(u32At(sector.constData() + 4 * i));
}

bool TCFDirectory::readFat(const std::vector<uint32_t> &Difat)
{
    fat_.clear();
    fat_.reserve(Difat.size() * entriesPerSector());
    for (uint32_t s : Difat) {
        if (s >= sectorCount_)
            return fail("an allocation table sector lies beyond the end of the file (the file is cut short)");
        appendTableSector(s, fat_);
    }
    return true;
}

TCFDirectory::Entry TCFDirectory::readEntry(const char *E)
{
    Entry entry;
    const uint16_t nameBytes = u16At(E + 0x40);
    if (nameBytes >= 2 && nameBytes <= 64 && nameBytes % 2 == 0 && u16At(E + nameBytes - 2) == 0) {
        entry.nameOk = true;
        const int units = nameBytes / 2 - 1;
        entry.name.resize(units);
        for (int i = 0; i < units; ++i)
            entry.name[i] = QChar(u16At(E + 2 * i));
    }
    entry.type = static_cast<uint8_t>(E[0x42]);
    entry.left = u32At(E + 0x44);
    entry.right = u32At(E + 0x48);
    entry.child = u32At(E + 0x4C);
    entry.start = u32At(E + 0x74);
    entry.size = static_cast<uint64_t>(u32At(E + 0x78)) | (static_cast<uint64_t>(u32At(E + 0x7C)) << 32);
    return entry;
}

bool TCFDirectory::readDirectory()
{
    std::vector<uint32_t> chain;
    usedSectors_.assign(sectorCount_, false);
    if (!walk(fat_, u32At(bytes_.constData() + 0x30), sectorCount_, std::numeric_limits<uint64_t>::max(),
              usedSectors_, chain) ||
        chain.empty())
        return fail("the directory chain is damaged");
    entries_.clear();
    entries_.reserve(chain.size() * (sectorSize_ / DirEntrySize));
    for (uint32_t s : chain) {
        QByteArray sector;
        appendSector(sector, s, sectorSize_);
        for (uint32_t at = 0; at < sectorSize_; at += DirEntrySize)
            entries_.push_back(readEntry(sector.constData() + at));
    }
    if (entries_[0].type != STGTY_ROOT)
        return fail("the directory does not start with its root");
    return true;
}

bool TCFDirectory::readMiniStream()
{
    // The mini FAT and the mini stream, which the root entry holds.
    const char *h = bytes_.constData();
    const uint32_t miniFatStart = u32At(h + 0x3C);
    miniFat_.clear();
    if (miniFatStart != ENDOFCHAIN && u32At(h + 0x40) != 0) {
        std::vector<uint32_t> chain;
        if (!walk(fat_, miniFatStart, sectorCount_, std::numeric_limits<uint64_t>::max(), usedSectors_, chain))
            return fail("the mini allocation table chain is damaged");
        miniFat_.reserve(chain.size() * entriesPerSector());
        for (uint32_t s : chain)
            appendTableSector(s, miniFat_);
    }
    const uint64_t miniStreamSize = entrySize(entries_[0]);
    if (miniStreamSize > static_cast<uint64_t>(MaxDocumentSize)
        || !readChain(entries_[0].start, miniStreamSize, miniStream_))
        return fail("the mini stream is damaged");
    usedMiniSectors_.assign(static_cast<size_t>(ceilDiv(miniStream_.size(), MiniSectorSize)), false);
    return true;
}

bool TCFDirectory::buildTree()
{
    // Every entry may appear once in the whole tree: a second visit is a
    // cycle or a shared subtree.
    std::vector<bool> visited(entries_.size(), false);
    children_.assign(entries_.size(), {});
    visited[0] = true;
    std::vector<uint32_t> storages{0};
    std::vector<uint32_t> path;
    while (!storages.empty()) {
        const uint32_t storage = storages.back();
        storages.pop_back();
        std::vector<uint32_t> &children = children_[storage];
        uint32_t node = entries_[storage].child;
        path.clear();
        while (true) {
            while (node != NOSTREAM) {
                if (node >= entries_.size() || visited[node])
                    return false;
                visited[node] = true;
                path.push_back(node);
                node = entries_[node].left;
            }
            if (path.empty())
                break;
            node = path.back();
            path.pop_back();
            children.push_back(node);
            if (entries_[node].type == STGTY_STORAGE)
                storages.push_back(node);
            node = entries_[node].right;
        }
    }
    return true;
}

bool TCFDirectory::ReadStream(uint32_t Id, QByteArray &Out, QByteArray &Backing) const
{
    Backing.clear();
    const Entry &e = entries_[Id];
    const uint64_t size = entrySize(e);
    if (!e.nameOk || e.type != STGTY_STREAM || size > static_cast<uint64_t>(MaxStreamSize))
        return false;
    if (size >= MiniStreamCutoff) {
        bool inPlace = false;
        if (!readChain(e.start, size, Out, &inPlace))
            return false;
        if (inPlace)
            Backing = bytes_;
        return true;
    }

    Out.clear();
    if (size == 0)
        return true;
    const uint64_t needed = ceilDiv(size, MiniSectorSize);
    const auto miniSectors = static_cast<uint32_t>(ceilDiv(miniStream_.size(), MiniSectorSize));
    std::vector<uint32_t> chain;
    if (!walk(miniFat_, e.start, miniSectors, needed, usedMiniSectors_, chain) || chain.size() < needed)
        return false;
    uint64_t left = size;
    for (uint32_t m : chain) {
        const qint64 offset = static_cast<qint64>(m) * MiniSectorSize;
        const qint64 take = static_cast<qint64>(std::min<uint64_t>(left, MiniSectorSize));
        const qint64 there = std::clamp<qint64>(miniStream_.size() - offset, 0, take);
        Out.append(miniStream_.constData() + offset, there);
        Out.append(take - there, '\0');
        left -= take;
    }
    return true;
}

// Lays a tree of storages and streams out as a version-3 document: FAT
// sectors, DIFAT sectors, directory, mini FAT, mini stream, then each large
// stream in one run of sectors.
class TCFDocumentWriter {
public:
    // Throws ECFileError(ECFILE_COMMIT_STORAGE) when the document would not
    // fit the format's sector numbers.
    explicit TCFDocumentWriter(const TCFileStorage &Root);
    // The document in one byte array.
    QByteArray Bytes() const;
    // The same bytes into AOut, each large stream straight from its own
    // bytes, so that the document is never held whole a second time; false
    // when AOut does not take them.
    bool WriteTo(QIODevice &AOut) const;

private:
    struct Node {
        const TCFileItem *item = nullptr;
        QString name;
        uint8_t type = 0;
        uint8_t color = COLOR_BLACK;
        uint32_t left = NOSTREAM;
        uint32_t right = NOSTREAM;
        uint32_t child = NOSTREAM;
        uint32_t start = ENDOFCHAIN;
        uint32_t size = 0;
    };

    void addChildren(const TCFileStorage &Storage, uint32_t Id);
    // A balanced tree over Ids[Lo, Hi); nodes on its deepest level are red
    // when that level is not the root's, which keeps every path from the
    // root to a leaf at the same number of black nodes.
    uint32_t buildTree(const std::vector<uint32_t> &Ids, int Lo, int Hi, int Depth, int MaxDepth);
    // Lays the tree out from Root; the document is head_ followed by each
    // of large_'s streams padded to whole sectors.
    void layOut(const TCFileStorage &Root);

    // Where each part of the document goes, in sectors.
    struct TSectorPlan {
        uint64_t miniSectors = 0;
        uint64_t miniStreamBytes = 0;
        uint64_t miniStreamSectors = 0;
        uint64_t miniFatSectors = 0;
        uint64_t dirSectors = 0;
        uint64_t fatSectors = 0;
        uint64_t difatSectors = 0;
        uint32_t firstDifat = 0;
        uint32_t firstDir = 0;
        uint32_t firstMiniFat = 0;
        uint32_t firstMiniStream = 0;
        uint32_t firstStream = 0;  // the first large stream's
    };
    // The steps of layOut, in their order. planSectors also gives each
    // small stream its place in the mini stream and throws for a document
    // too large for the format.
    TSectorPlan planSectors();
    // The FAT with the sectors of the tables, the directory and the mini
    // stream marked and chained.
    static std::vector<uint32_t> tableSectorsFat(const TSectorPlan &Plan);
    // Chains each stream's sectors and copies the small streams into the
    // mini stream.
    void placeStreams(const TSectorPlan &Plan, std::vector<uint32_t> &Fat, std::vector<uint32_t> &MiniFat);
    void writeHeader(const TSectorPlan &Plan);
    void writeDifatSectors(const TSectorPlan &Plan);
    void writeDirectory(const TSectorPlan &Plan);
    // Chains Count entries of a table from First, the last ending the chain.
    static void chainRun(std::vector<uint32_t> &Table, uint32_t First, uint64_t Count);
    char *sectorAt(uint64_t S) { return head_.data() + (S + 1) * WriteSectorSize; }

    // The sectors before the first large stream: header, tables, directory
    // and mini stream.
    QByteArray head_;
    // The large streams in their order in the file.
    std::vector<const QByteArray *> large_;

    std::vector<Node> nodes_;
};

void TCFDocumentWriter::addChildren(const TCFileStorage &Storage, uint32_t Id)
{
    std::vector<uint32_t> ids;
    for (const auto &item : Storage.FItems) {
        Node node;
        node.item = item.get();
        node.name = item->FElementName;
        if (auto *stream = dynamic_cast<const TCFileStream *>(item.get())) {
            node.type = STGTY_STREAM;
            node.size = static_cast<uint32_t>(stream->FData.size());
        } else {
            node.type = STGTY_STORAGE;
            node.start = 0;
        }
        ids.push_back(static_cast<uint32_t>(nodes_.size()));
        nodes_.push_back(node);
    }
    std::stable_sort(ids.begin(), ids.end(), [this](uint32_t a, uint32_t b) {
        return compareElementNames(nodes_[a].name, nodes_[b].name) < 0;
    });
    int maxDepth = 0;
    while ((size_t(2) << maxDepth) <= ids.size())
        ++maxDepth;
    nodes_[Id].child = buildTree(ids, 0, static_cast<int>(ids.size()), 0, maxDepth);
    for (uint32_t child : ids)
        if (nodes_[child].type == STGTY_STORAGE)
            addChildren(*static_cast<const TCFileStorage *>(nodes_[child].item), child);
}

uint32_t TCFDocumentWriter::buildTree(const std::vector<uint32_t> &Ids, int Lo, int Hi, int Depth, int MaxDepth)
{
    if (Lo >= Hi)
        return NOSTREAM;
    const int mid = Lo + (Hi - Lo - 1) / 2;
    const uint32_t id = Ids[mid];
    nodes_[id].color = (Depth == MaxDepth && Depth > 0) ? COLOR_RED : COLOR_BLACK;
    nodes_[id].left = buildTree(Ids, Lo, mid, Depth + 1, MaxDepth);
    nodes_[id].right = buildTree(Ids, mid + 1, Hi, Depth + 1, MaxDepth);
    return id;
}

TCFDocumentWriter::TCFDocumentWriter(const TCFileStorage &Root) { layOut(Root); }

QByteArray TCFDocumentWriter::Bytes() const
{
    QByteArray out = head_;
    qsizetype total = out.size();
    for (const QByteArray *data : large_)
        total += data->size() + sectorPadding(*data);
    out.reserve(total);
    for (const QByteArray *data : large_) {
        out.append(*data);
        out.append(sectorPadding(*data), '\0');
    }
    return out;
}

bool TCFDocumentWriter::WriteTo(QIODevice &AOut) const
{
    if (AOut.write(head_) != head_.size())
        return false;
    const QByteArray zeros(WriteSectorSize, '\0');
    for (const QByteArray *data : large_) {
        const qint64 padding = sectorPadding(*data);
        if (AOut.write(*data) != data->size() || (padding > 0 && AOut.write(zeros.constData(), padding) != padding))
            return false;
    }
    return true;
}

void TCFDocumentWriter::layOut(const TCFileStorage &Root)
{
    Node rootNode;
    rootNode.name = QStringLiteral("Root Entry");
    rootNode.type = STGTY_ROOT;
    nodes_.push_back(rootNode);
    addChildren(Root, 0);

    const TSectorPlan plan = planSectors();
    // Everything up to the large streams is laid out here; they follow it
    // in the file, each in one run of sectors.
    head_ = QByteArray(static_cast<qsizetype>((uint64_t(plan.firstStream) + 1) * WriteSectorSize), '\0');
    std::vector<uint32_t> fat = tableSectorsFat(plan);
    std::vector<uint32_t> miniFat(plan.miniFatSectors * WriteEntriesPerSector, FREESECT);
    placeStreams(plan, fat, miniFat);
    writeHeader(plan);
    writeDifatSectors(plan);
    for (size_t i = 0; i < fat.size(); ++i)
        putU32(sectorAt(0) + 4 * i, fat[i]);
    for (size_t i = 0; i < miniFat.size(); ++i)
        putU32(sectorAt(plan.firstMiniFat) + 4 * i, miniFat[i]);
    writeDirectory(plan);
}

TCFDocumentWriter::TSectorPlan TCFDocumentWriter::planSectors()
{
    TSectorPlan plan;
    // Small streams take their place in the mini stream now.
    uint64_t streamSectors = 0;
    for (Node &n : nodes_) {
        if (n.type != STGTY_STREAM || n.size == 0)
            continue;
        if (n.size < MiniStreamCutoff) {
            n.start = static_cast<uint32_t>(plan.miniSectors);
            plan.miniSectors += ceilDiv(n.size, MiniSectorSize);
        } else {
            streamSectors += ceilDiv(n.size, WriteSectorSize);
        }
    }
    plan.dirSectors = ceilDiv(nodes_.size(), WriteSectorSize / DirEntrySize);
    plan.miniFatSectors = ceilDiv(plan.miniSectors, WriteEntriesPerSector);
    plan.miniStreamBytes = plan.miniSectors * MiniSectorSize;
    plan.miniStreamSectors = ceilDiv(plan.miniStreamBytes, WriteSectorSize);
    const uint64_t dataSectors = plan.dirSectors + plan.miniFatSectors + plan.miniStreamSectors + streamSectors;

    // The FAT covers every sector, its own and the DIFAT's included.
    plan.fatSectors = ceilDiv(dataSectors, WriteEntriesPerSector);
    while (true) {
        plan.difatSectors = plan.fatSectors > HeaderDifatEntries
                                ? ceilDiv(plan.fatSectors - HeaderDifatEntries, DifatEntriesPerSector)
                                : 0;
        const uint64_t needed = ceilDiv(dataSectors + plan.fatSectors + plan.difatSectors, WriteEntriesPerSector);
        if (needed <= plan.fatSectors)
            break;
        plan.fatSectors = needed;
    }
    const uint64_t totalSectors = plan.fatSectors + plan.difatSectors + dataSectors;
    if (totalSectors >= MAXREGSECT || (totalSectors + 1) * WriteSectorSize > static_cast<uint64_t>(MaxDocumentSize))
        throw ECFileError(ECFILE_COMMIT_STORAGE);

    plan.firstDifat = static_cast<uint32_t>(plan.fatSectors);
    plan.firstDir = static_cast<uint32_t>(plan.firstDifat + plan.difatSectors);
    plan.firstMiniFat = static_cast<uint32_t>(plan.firstDir + plan.dirSectors);
    plan.firstMiniStream = static_cast<uint32_t>(plan.firstMiniFat + plan.miniFatSectors);
    plan.firstStream = static_cast<uint32_t>(plan.firstMiniStream + plan.miniStreamSectors);
    return plan;
}

void TCFDocumentWriter::chainRun(std::vector<uint32_t> &Table, uint32_t First, uint64_t Count)
{
    for (uint64_t i = 0; i < Count; ++i)
        Table[First + i] = (i + 1 == Count) ? ENDOFCHAIN : static_cast<uint32_t>(First + i + 1);
}

std::vector<uint32_t> TCFDocumentWriter::tableSectorsFat(const TSectorPlan &Plan)
{
    std::vector<uint32_t> fat(Plan.fatSectors * WriteEntriesPerSector, FREESECT);
    for (uint32_t s = 0; s < Plan.fatSectors; ++s)
        fat[s] = FATSECT;
    for (uint32_t s = Plan.firstDifat; s < Plan.firstDir; ++s)
        fat[s] = DIFSECT;
    chainRun(fat, Plan.firstDir, Plan.dirSectors);
    chainRun(fat, Plan.firstMiniFat, Plan.miniFatSectors);
    chainRun(fat, Plan.firstMiniStream, Plan.miniStreamSectors);
    return fat;
}

void TCFDocumentWriter::placeStreams(const TSectorPlan &Plan, std::vector<uint32_t> &Fat,
                                     std::vector<uint32_t> &MiniFat)
{
    uint32_t nextStream = Plan.firstStream;
    for (Node &n : nodes_) {
        if (n.type != STGTY_STREAM || n.size == 0)
            continue;
        const QByteArray &data = static_cast<const TCFileStream *>(n.item)->FData;
        if (n.size < MiniStreamCutoff) {
            chainRun(MiniFat, n.start, ceilDiv(n.size, MiniSectorSize));
            std::memcpy(sectorAt(Plan.firstMiniStream) + static_cast<uint64_t>(n.start) * MiniSectorSize,
                        data.constData(), n.size);
        } else {
            const uint64_t count = ceilDiv(n.size, WriteSectorSize);
            n.start = nextStream;
            chainRun(Fat, nextStream, count);
            large_.push_back(&data);
            nextStream += static_cast<uint32_t>(count);
        }
    }
    Node &root = nodes_[0];
    root.start = Plan.miniStreamSectors ? Plan.firstMiniStream : ENDOFCHAIN;
    root.size = static_cast<uint32_t>(Plan.miniStreamBytes);
}

void TCFDocumentWriter::writeHeader(const TSectorPlan &Plan)
{
    char *h = head_.data();
    std::memcpy(h, Signature, 8);
    putU16(h + 0x18, 0x003E);
    putU16(h + 0x1A, 3);
    putU16(h + 0x1C, 0xFFFE);
    putU16(h + 0x1E, WriteSectorShift);
    putU16(h + 0x20, 6);
    putU32(h + 0x2C, static_cast<uint32_t>(Plan.fatSectors));
    putU32(h + 0x30, Plan.firstDir);
    putU32(h + 0x38, MiniStreamCutoff);
    putU32(h + 0x3C, Plan.miniFatSectors ? Plan.firstMiniFat : ENDOFCHAIN);
    putU32(h + 0x40, static_cast<uint32_t>(Plan.miniFatSectors));
    putU32(h + 0x44, Plan.difatSectors ? Plan.firstDifat : ENDOFCHAIN);
    putU32(h + 0x48, static_cast<uint32_t>(Plan.difatSectors));
    for (int i = 0; i < HeaderDifatEntries; ++i)
        putU32(h + 0x4C + 4 * i, static_cast<uint64_t>(i) < Plan.fatSectors ? static_cast<uint32_t>(i) : FREESECT);
}

void TCFDocumentWriter::writeDifatSectors(const TSectorPlan &Plan)
{
    // The FAT sector numbers after the header's 109.
    for (uint64_t d = 0; d < Plan.difatSectors; ++d) {
        char *p = sectorAt(Plan.firstDifat + d);
        for (int i = 0; i < DifatEntriesPerSector; ++i) {
            const uint64_t fatIndex = HeaderDifatEntries + d * DifatEntriesPerSector + i;
            putU32(p + 4 * i, fatIndex < Plan.fatSectors ? static_cast<uint32_t>(fatIndex) : FREESECT);
        }
        putU32(p + 4 * DifatEntriesPerSector,
               d + 1 < Plan.difatSectors ? static_cast<uint32_t>(Plan.firstDifat + d + 1) : ENDOFCHAIN);
    }
}

void TCFDocumentWriter::writeDirectory(const TSectorPlan &Plan)
{
    // Unused entries have no links.
    const uint64_t entrySlots = Plan.dirSectors * (WriteSectorSize / DirEntrySize);
    for (uint64_t i = 0; i < entrySlots; ++i) {
        char *e = sectorAt(Plan.firstDir) + i * DirEntrySize;
        if (i >= nodes_.size()) {
            putU32(e + 0x44, NOSTREAM);
            putU32(e + 0x48, NOSTREAM);
            putU32(e + 0x4C, NOSTREAM);
            continue;
        }
        const Node &n = nodes_[i];
        for (qsizetype u = 0; u < n.name.size(); ++u)
            putU16(e + 2 * u, n.name[u].unicode());
        putU16(e + 0x40, static_cast<uint16_t>((n.name.size() + 1) * 2));
        e[0x42] = static_cast<char>(n.type);
        e[0x43] = static_cast<char>(n.color);
        putU32(e + 0x44, n.left);
        putU32(e + 0x48, n.right);
        putU32(e + 0x4C, n.child);
        putU32(e + 0x74, n.start);
        putU32(e + 0x78, n.size);
    }
}

// ---------------------------------------------------------------------------

TCFileItem::~TCFileItem() = default;

TCFileStream::TCFileStream() = default;

void TCFileStream::AttachStream(QByteArray Data, bool Writable, QByteArray Backing)
{
    FBacking = std::move(Backing);
    FData = std::move(Data);
    FPosition = 0;
    FHasStream = true;
    FWritable = Writable;
}

int32_t TCFileStream::Read(void *Buffer, int32_t Count)
{
    if (!FHasStream || !Buffer || Count <= 0)
        return 0;
    const qint64 n = std::clamp<qint64>(FData.size() - FPosition, 0, Count);
    std::memcpy(Buffer, FData.constData() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return static_cast<int32_t>(n);
}

int32_t TCFileStream::Write(const void *Buffer, int32_t Count)
{
    if (!FHasStream || !FWritable || !Buffer || Count <= 0)
        return 0;
    const qint64 n = std::min<qint64>(Count, MaxStreamSize - FPosition);
    if (n <= 0)
        return 0;
    const char *src = static_cast<const char *>(Buffer);
    const qint64 overwrite = std::clamp<qint64>(FData.size() - FPosition, 0, n);
    std::memcpy(FData.data() + FPosition, src, static_cast<size_t>(overwrite));
    FData.append(src + overwrite, n - overwrite);
    FPosition += n;
    return static_cast<int32_t>(n);
}

uint32_t TCFileStream::Seek(int32_t Offset, uint16_t Origin)
{
    if (!FHasStream)
        return 0;
    qint64 base = 0;
    switch (Origin) {
    case 0: base = 0; break;
    case 1: base = FPosition; break;
    case 2: base = FData.size(); break;
    default: return static_cast<uint32_t>(FPosition);
    }
    const qint64 target = base + Offset;
    if (target >= 0 && target <= FData.size())
        FPosition = target;
    return static_cast<uint32_t>(FPosition);
}

uint32_t TCFileStream::Size()
{
    const uint32_t here = Seek(0, 1);
    const uint32_t size = Seek(0, 2);
    Seek(static_cast<int32_t>(here), 0);
    return size;
}

uint32_t TCFileStream::Position() { return Seek(0, 1); }

void TCFileStream::SetPosition(uint32_t Value)
{
    if (!FHasStream || Value > static_cast<uint64_t>(FData.size()))
        throw ECFileError(ECFILE_STREAM_SETPOSITION);
    FPosition = Value;
}

bool TCFileStream::WriteAllBytes(QByteArray Bytes)
{
    if (!FHasStream || !FWritable || !FData.isEmpty() || Bytes.size() > MaxStreamSize)
        return false;
    FData = std::move(Bytes);
    FPosition = FData.size();
    return true;
}

bool TCFileStream::WriteByte(uint8_t Value) { return Write(&Value, 1) == 1; }

bool TCFileStream::WriteWord(uint16_t Value)
{
    char bytes[2];
    putU16(bytes, Value);
    return Write(bytes, 2) == 2;
}

bool TCFileStream::WriteDWord(uint32_t Value)
{
    char bytes[4];
    putU32(bytes, Value);
    return Write(bytes, 4) == 4;
}

bool TCFileStream::WriteBytes(const void *Buff, uint32_t Size)
{
    if (!Buff)
        return false;
    if (Size > static_cast<uint32_t>(MaxStreamSize))
        return false;
    return Write(Buff, static_cast<int32_t>(Size)) == static_cast<int32_t>(Size);
}

bool TCFileStream::ReadWord(uint16_t *Buff)
{
    if (!Buff)
        return false;
    char bytes[2];
    if (Read(bytes, 2) != 2)
        return false;
    *Buff = u16At(bytes);
    return true;
}

bool TCFileStream::ReadDWord(uint32_t *Buff)
{
    if (!Buff)
        return false;
    char bytes[4];
    if (Read(bytes, 4) != 4)
        return false;
    *Buff = u32At(bytes);
    return true;
}

bool TCFileStream::ReadBytes(void *Buff, uint32_t Size)
{
    if (!Buff)
        return false;
    const auto count = static_cast<int32_t>(std::min<uint32_t>(Size, static_cast<uint32_t>(MaxStreamSize)));
    return Read(Buff, count) > 0;
}

// ---------------------------------------------------------------------------

TCFileStorage::TCFileStorage() = default;

TCFileStorage::TCFileStorage(const QByteArray &AName) { FName = AName; }

TCFileStorage::~TCFileStorage() = default;

TCFileItem *TCFileStorage::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(Index);
    return FItems[static_cast<size_t>(Index)].get();
}

bool TCFileStorage::HasElementNamed(const QString &AElementName) const
{
    return std::any_of(FItems.begin(), FItems.end(), [&AElementName](const auto &item) {
        return compareElementNames(item->FElementName, AElementName) == 0;
    });
}

QString TCFileStorage::CheckedNewName(const QByteArray &AName, uint8_t AErrorCode) const
{
    const auto refuse = [AErrorCode]() { return ECFileError(static_cast<TCFileErrorCode>(AErrorCode)); };
    if (!FHasStorage || !FWritable)
        throw refuse();
    const QString name = AnsiToWide(AName);
    if (name.isEmpty() || name.size() > MaxElementNameUnits)
        throw refuse();
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == u'\0')
            throw refuse();
    if (HasElementNamed(name))
        throw refuse();
    return name;
}

TCFileStorage *TCFileStorage::AddNewStorage(const QByteArray &AName)
{
    const QString name = CheckedNewName(AName, ECFILE_CREATE_STORAGE);
    auto storage = std::make_unique<TCFileStorage>();
    storage->FElementName = name;
    storage->FHasStorage = true;
    storage->FWritable = true;
    TCFileStorage *result = storage.get();
    FItems.push_back(std::move(storage));
    return result;
}

TCFileStream *TCFileStorage::AddNewStream(const QByteArray &AName)
{
    const QString name = CheckedNewName(AName, ECFILE_CREATE_STREAM);
    auto stream = std::make_unique<TCFileStream>();
    stream->FElementName = name;
    stream->AttachStream(QByteArray(), true);
    TCFileStream *result = stream.get();
    FItems.push_back(std::move(stream));
    return result;
}

TCFileItem *TCFileStorage::FindItem(const QByteArray &AName) const
{
    const QByteArray wanted = AnsiUpperCaseBytes(AName);
    for (const auto &item : FItems)
        if (AnsiUpperCaseBytes(item->FName) == wanted)
            return item.get();
    return nullptr;
}

void TCFileStorage::Commit()
{
    if (FDocument)
        FDocument->CommitDocument();
}

void TCFileStorage::FillFromIStorage(const TCFDirectory &ADirectory, uint32_t AEntry)
{
    // Depth first, with a stack of its own: a document may nest storages
    // deeper than the call stack could follow.
    struct Pending {
        TCFileStorage *storage;
        uint32_t entry;
    };
    std::vector<Pending> pending{{this, AEntry}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        TCFileStorage &storage = *next.storage;
        storage.FItems.clear();
        storage.FHasStorage = true;
        storage.FWritable = false;
        std::vector<Pending> below;
        for (uint32_t id : ADirectory.Children(next.entry)) {
            const TCFDirectory::Entry &e = ADirectory.At(id);
            if (e.type == STGTY_STORAGE) {
                if (!e.nameOk)
                    throw ECFileError(ECFILE_OPEN_STORAGE, QStringLiteral("a storage name is damaged"));
                auto sub = std::make_unique<TCFileStorage>(WideToAnsi(e.name));
                sub->FElementName = e.name;
                below.push_back({sub.get(), id});
                storage.FItems.push_back(std::move(sub));
            } else if (e.type == STGTY_STREAM) {
                QByteArray data;
                QByteArray backing;
                if (!ADirectory.ReadStream(id, data, backing))
                    throw ECFileError(ECFILE_OPEN_STREAM, QStringLiteral("the data of stream %1 is damaged").arg(e.name));
                auto stream = std::make_unique<TCFileStream>();
                stream->FName = WideToAnsi(e.name);
                stream->FElementName = e.name;
                stream->AttachStream(std::move(data), false, std::move(backing));
                storage.FItems.push_back(std::move(stream));
            }
        }
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
}

// ---------------------------------------------------------------------------

TCFile::TCFile() : FRoot(std::make_unique<TCFileStorage>(QByteArrayLiteral("Root Entry")))
{
    FRoot->FDocument = this;
}

TCFile::TCFile(TCFileCreateMode ACreateMode, const QString &AFileName) : TCFile()
{
    FName = AFileName;
    FCreateMode = ACreateMode;
    switch (ACreateMode) {
    case cfCreateNew: {
        // Nothing is written before the commit; a name where no file can be
        // made is refused now, as creating the file would be.
        const QFileInfo target(AFileName);
        const QFileInfo folder(target.absolutePath());
        if (AFileName.isEmpty() || target.isDir() || !folder.isDir() || !folder.isWritable())
            throw ECFileError(ECFILE_CREATE_DOCFILE);
        FRoot->FHasStorage = true;
        FRoot->FWritable = true;
        break;
    }
    case cfCreateFromFile: {
        QFile file(AFileName);
        if (AFileName.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > MaxDocumentSize)
            throw ECFileError(ECFILE_OPEN_DOCFILE);
        QByteArray bytes(file.size(), Qt::Uninitialized);
        AdviseHugePages(bytes.data(), size_t(bytes.size()));
        qint64 got = 0;
        while (got < bytes.size()) {
            const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
            if (n <= 0)
                break;
            got += n;
        }
        // A file that shrank while it was read is taken as far as it went.
        bytes.truncate(got);
        OpenDocument(bytes, ECFILE_OPEN_DOCFILE);
        break;
    }
    case cfCreateNewInMemory:
        FLockBytes = std::make_unique<QByteArray>();
        FRoot->FHasStorage = true;
        FRoot->FWritable = true;
        break;
    default:
        throw ECFileError(ECFILE_CREATE_DOCFILE);
    }
}

std::unique_ptr<TCFile> TCFile::CreateFromStream(QIODevice &AStream)
{
    std::unique_ptr<TCFile> document(new TCFile());
    document->FLockBytes = std::make_unique<QByteArray>();
    document->ReadLockBytesFromStream(AStream);
    document->OpenDocument(*document->FLockBytes, ECFILE_CREATE_DOCFILE);
    return document;
}

TCFile::~TCFile() = default;

void TCFile::OpenDocument(const QByteArray &Bytes, uint8_t AErrorCode)
{
    TCFDirectory directory;
    if (!directory.Load(Bytes))
        throw ECFileError(static_cast<TCFileErrorCode>(AErrorCode), directory.Problem());
    FRoot->FillFromIStorage(directory, 0);
}

void TCFile::ReadLockBytesFromStream(QIODevice &AStream)
{
    if (!FLockBytes)
        return;
    FLockBytes->clear();
    if (!AStream.isSequential()) {
        // A file too large to hold is refused by its size, before any of it
        // is read into memory.
        if (AStream.size() > MaxDocumentSize)
            throw ECFileError(ECFILE_CREATE_DOCFILE);
        AStream.seek(0);
    }
    QByteArray chunk(LockBytesChunkSize, '\0');
    while (true) {
        const qint64 got = AStream.read(chunk.data(), LockBytesChunkSize);
        if (got <= 0)
            break;
        if (FLockBytes->size() + got > MaxDocumentSize)
            throw ECFileError(ECFILE_CREATE_DOCFILE);
        FLockBytes->append(chunk.constData(), got);
        // What does not start with the signature is no compound document:
        // the first piece is enough for the directory to say so.
        if (FLockBytes->size() >= qsizetype(sizeof Signature) &&
            std::memcmp(FLockBytes->constData(), Signature, sizeof Signature) != 0)
            break;
    }
}

void TCFile::SaveLockBytesToStream(QIODevice &AStream)
{
    if (!FLockBytes)
        return;
    FRoot->Commit();
    const QByteArray &bytes = *FLockBytes;
    for (qsizetype offset = 0; offset < bytes.size(); offset += LockBytesChunkSize) {
        const qint64 count = std::min<qint64>(LockBytesChunkSize, bytes.size() - offset);
        if (AStream.write(bytes.constData() + offset, count) != count)
            throw Exception(QStringLiteral("Stream write error"));
    }
}

void TCFile::CommitDocument()
{
    if (!FRoot->FWritable)
        return;
    // Laid out first: a document too large for the format fails before any
    // file is made.
    const TCFDocumentWriter writer(*FRoot);
    if (FLockBytes) {
        *FLockBytes = writer.Bytes();
        return;
    }
    // A document on disk: a temporary file takes every byte and only then
    // replaces the target.
    QString why;
    if (!SaveFileAtomically(FName, [&writer](QIODevice &AOut) { return writer.WriteTo(AOut); }, &why))
        throw ECFileError::Saving(ECFILE_COMMIT_STORAGE, why);
}

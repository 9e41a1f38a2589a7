#include "programs/diskkit/file_duplicate_seeking.h"

#include "outside/code_pages.h"
#include "outside/file_names.h"
#include "outside/locale_utilities.h"
#include "outside/generalruntime_const.h"
#include "outside/my_string_functions.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "outside/sysutils_format.h"
#include "programs/diskkit/diskkit_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <unicode/normalizer2.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <cstdlib>
#include <unordered_map>

namespace {

// The file's path with links and "." and ".." resolved, by its own bytes so
// that a name that is not UTF-8 resolves too; empty when it cannot be.
QString ResolvedName(const QString &name)
{
    char resolved[PATH_MAX];
    if (!::realpath(NativeFileName(name).constData(), resolved))
        return {};
    return DecodedFileName(QByteArray(resolved));
}

int32_t Sign(int64_t value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// A unit that is half of no character: the folder walker holds each byte of
// a name that is not UTF-8 as one.
bool IsLoneSurrogate(const QString &name, qsizetype i)
{
    const QChar c = name.at(i);
    if (c.isLowSurrogate())
        return !(i > 0 && name.at(i - 1).isHighSurrogate());
    if (c.isHighSurrogate())
        return !(i + 1 < name.size() && name.at(i + 1).isLowSurrogate());
    return false;
}

// The bytes of a name that are not UTF-8, in order.
QString UndecodedBytes(const QString &name)
{
    QString bytes;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (IsLoneSurrogate(name, i))
            bytes += name.at(i);
    return bytes;
}

}  // namespace

QString FoldedFileName(const QString &name)
{
    // QString::toLower would turn each such byte into U+FFFD: "CAF\xE9.txt"
    // would no longer meet "caf\xE9.txt", and would meet "CAF\xC9.txt".
    bool allDecoded = true;
    for (qsizetype i = 0; i < name.size() && allDecoded; ++i)
        allDecoded = !name.at(i).isSurrogate() || !IsLoneSurrogate(name, i);
    if (allDecoded)
        return name.toLower();
    QString folded;
    folded.reserve(name.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool end = i == name.size();
        if (!end && !IsLoneSurrogate(name, i))
            continue;
        folded += QStringView(name).sliced(runStart, i - runStart).toString().toLower();
        if (!end)
            folded += name.at(i);
        runStart = i + 1;
    }
    return folded;
}

int32_t CompareFileNames(const QString &a, const QString &b, uint32_t mode)
{
    // The collator reads every byte that is not UTF-8 as U+FFFD; names that
    // differ only there are told apart by those bytes.
    const int32_t collated = Compare2Strings(a, b, mode);
    return collated != 0 ? collated : Sign(UndecodedBytes(a).compare(UndecodedBytes(b)));
}

// ---------------------------------------------------------------------------

TDupRecord TDupRecList::Record(int i) const
{
    if (i < 0 || i >= Count())
        return {};
    return items_[size_t(i)];
}

bool TDupRecList::SameName(const TDupRecord &a, const TDupRecord &b) const
{
    return FonCompare ? FonCompare(a, b) == 0 : a.sr.Name == b.sr.Name;
}

bool TDupRecList::PassesTests(const TDupRecord &record, const TDupRecord &base) const
{
    if (must_be_same_date && FonCompareDate && FonCompareDate(record.sr.Time, base) != 0)
        return false;
    if (must_be_same_size && FonCompareSize && FonCompareSize(record.sr.Size, base) != 0)
        return false;
    return true;
}

bool TDupRecList::SameName(int i, int k) const
{
    if (!runs_.empty())
        return runs_[size_t(i)] == runs_[size_t(k)];
    if (!keys_.empty())
        return keys_[size_t(i)] == keys_[size_t(k)];
    return SameName(items_[size_t(i)], items_[size_t(k)]);
}

bool TDupRecList::SortByKeys()
{
    // A name that recurs is keyed once: making a key costs far more than
    // finding the name among those keyed already.
    std::vector<std::string> keys(items_.size());
    QHash<QString, size_t> keyedAt;
    keyedAt.reserve(qsizetype(items_.size()));
    for (size_t i = 0; i < items_.size(); ++i) {
        const QString &name = items_[i].sr.Name;
        const auto keyed = keyedAt.constFind(name);
        if (keyed != keyedAt.constEnd()) {
            keys[i] = keys[keyed.value()];
            continue;
        }
        if (!NameKey(name, keys[i], compare_mode))
            return false;
        keyedAt.insert(name, i);
    }
    std::vector<size_t> order(items_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    keys_.assign(items_.size(), std::string());
    for (size_t i = 0; i < order.size(); ++i)
        keys_[i] = std::move(keys[order[i]]);
    Permute(order);
    return true;
}

void TDupRecList::Permute(const std::vector<size_t> &order)
{
    std::vector<TDupRecord> sorted;
    sorted.reserve(items_.size());
    for (const size_t i : order)
        sorted.push_back(std::move(items_[i]));
    items_ = std::move(sorted);
}

bool TDupRecList::GroupsByFoldedName() const
{
    // With no sort flags the collation is of the identical strength and
    // normalises: two names collate equal exactly where their canonical
    // decompositions are the same code points. Without a collator names
    // compare unit by unit, which canonical forms do not.
    std::string key;
    return keyed_names && compare_mode == 0 && NameKey(QStringLiteral("a"), key, compare_mode);
}

namespace {

// Where a name may need a closer look: a unit from U+00C0 on (a character
// that decomposes or combines) or a surrogate (a character beyond the first
// plane, or a byte that is not UTF-8). Most names have neither.
bool PlainName(const QString &name)
{
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0xC0; });
}

bool HoldsUndecodedBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name.at(i).isSurrogate() && IsLoneSurrogate(name, i))
            return true;
    return false;
}

// A name without undecoded bytes in its canonical composed form: two names
// have one exactly where their canonical decompositions are the same, and
// most names are in it already, which is quick to tell.
QString CanonicalName(const QString &name)
{
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(err);
    if (U_SUCCESS(err) && nfc) {
        const icu::UnicodeString alias(false, reinterpret_cast<const UChar *>(name.utf16()), int32_t(name.size()));
        if (nfc->quickCheck(alias, err) == UNORM_YES && U_SUCCESS(err))
            return name;
    }
    return NFCForm(name);
}

}  // namespace

bool TDupRecList::NameKey(const QString &name, std::string &key, uint32_t mode)
{
    // The key orders as CompareFileNames does: the collation key, then the
    // bytes that are not UTF-8 as 16-bit units, high byte first, so that
    // comparing keys byte by byte compares those units in order.
    key.clear();
    if (!AppendCollationKey(GetUserDefaultLCID(), mode, name, key))
        return false;
    for (const QChar unit : UndecodedBytes(name)) {
        key += char(unit.unicode() >> 8);
        key += char(unit.unicode() & 0xFF);
    }
    return true;
}

namespace {

// What a name is grouped by, from its own bytes: two names are in one group
// exactly where the folded names are the same to the comparison. A name
// with bytes that are not UTF-8 goes by its full key (tagged 'k'), as the
// collator reads those bytes alike; any other by its canonical form (tagged
// 'c' and in bytes where that is ASCII, 'u' and in UTF-16 units otherwise),
// which equals another's exactly where the names collate equal. The kinds
// never meet: the bytes that are not UTF-8 are part of the comparison, and
// a form of ASCII alone is always spelt as such. Most names are ASCII,
// folded here byte by byte as QString::toLower folds them, with nothing
// decoded.
void GroupKey(const QByteArray &raw, bool ascii, std::string &key)
{
    key.assign(1, 'c');
    if (ascii) {
        key.resize(size_t(raw.size()) + 1);
        std::transform(raw.cbegin(), raw.cend(), key.begin() + 1,
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
        return;
    }
    const QString folded = FoldedFileName(DecodedFileName(raw));
    const bool plain = PlainName(folded);
    if (!plain && HoldsUndecodedBytes(folded)) {
        key.assign(1, 'k');
        std::string collated;
        // Names are grouped so only in the full order, mode 0 (see
        // GroupsByFoldedName).
        if (TDupRecList::NameKey(folded, collated, 0))
            key += collated;
        else
            key.append(reinterpret_cast<const char *>(folded.utf16()), size_t(folded.size()) * 2);
        return;
    }
    const QString canonical = plain ? folded : CanonicalName(folded);
    if (std::all_of(canonical.cbegin(), canonical.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        for (const QChar c : canonical)
            key += char(c.unicode());
        return;
    }
    key.assign(1, 'u');
    key.append(reinterpret_cast<const char *>(canonical.utf16()), size_t(canonical.size()) * 2);
}

// A quick hash of a short byte string, eight bytes a step.
uint32_t HashOf(std::string_view key)
{
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ key.size();
    size_t at = 0;
    for (; at + 8 <= key.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, key.data() + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, key.data() + at, key.size() - at);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return uint32_t(hash ^ (hash >> 32));
}

// The first eight bytes of a key as a number, zeros past its end: where two
// keys' numbers differ, they order the keys as comparing them byte by byte
// does.
uint64_t KeyHead(const std::string &key)
{
    uint64_t head = 0;
    for (size_t k = 0; k < 8; ++k)
        head = (head << 8) | (k < key.size() ? uint8_t(key[k]) : 0u);
    return head;
}

// Numbers byte strings in the order they are first met, with every string
// kept once in one block: no allocation per name.
class TGroupNumbers {
public:
    explicit TGroupNumbers(size_t expected)
    {
        size_t slotCount = 16;
        while (slotCount < expected * 2)
            slotCount *= 2;
        slots_.assign(slotCount, TSlot{});
        keys_.reserve(expected * 12);
    }
    uint32_t NumberOf(std::string_view key)
    {
        const uint32_t hash = HashOf(key);
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            TSlot &slot = slots_[at];
            if (slot.length == 0) {
                const uint32_t number = count_++;
                slot = {uint32_t(keys_.size()), uint32_t(key.size()), number, hash};
                keys_ += key;
                if (size_t(count_) * 2 > slots_.size())
                    Grow();
                return number;
            }
            if (slot.hash == hash && slot.length == key.size() && keys_.compare(slot.at, slot.length, key) == 0)
                return slot.number;
        }
    }
    uint32_t Count() const { return count_; }

private:
    struct TSlot {
        uint32_t at = 0;
        uint32_t length = 0;  // 0: empty (no key is empty: each has its tag)
        uint32_t number = 0;
        uint32_t hash = 0;
    };
    void Grow()
    {
        std::vector<TSlot> old(slots_.size() * 2, TSlot{});
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const TSlot &slot : old) {
            if (slot.length == 0)
                continue;
            size_t at = slot.hash & mask;
            while (slots_[at].length != 0)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }
    std::vector<TSlot> slots_;
    std::string keys_;
    uint32_t count_ = 0;
};

}  // namespace

TDupRecord DupRecordOf(TMySearchRec rec, const QString &dir)
{
    TDupRecord record;
    record.sr = std::move(rec);
    record.sr.Name = FoldedFileName(record.sr.Name);
    record.dir = dir;
    return record;
}

void TDupRecList::KeepRecurringNames(const TFileAndDirIterator &walk,
                                     const std::function<bool(TDupRecord &record)> &usable)
{
    Clear();
    const int count = walk.FilesFound();
    std::vector<uint32_t> groupOf(static_cast<size_t>(count));
    std::vector<uint32_t> groupSize;
    {
        // A second thread makes the keys of the second half of the walk into
        // one block while this one numbers the first half; this one then
        // numbers those in walk order, so that the numbers still follow
        // first meeting.
        const int half = count / 2;
        std::string later;
        std::vector<size_t> laterEnds;
        std::jthread keyingLater([&walk, half, count, &later, &laterEnds] {
            laterEnds.reserve(size_t(count - half));
            later.reserve(size_t(count - half) * 16);
            std::string key;
            for (int i = half; i < count; ++i) {
                bool ascii = false;
                GroupKey(walk.GatheredName(i, ascii), ascii, key);
                later += key;
                laterEnds.push_back(later.size());
            }
        });
        TGroupNumbers numbers(static_cast<size_t>(count));
        const auto file = [&numbers, &groupOf, &groupSize](int i, std::string_view key) {
            const uint32_t group = numbers.NumberOf(key);
            if (group == groupSize.size())
                groupSize.push_back(0);
            ++groupSize[group];
            groupOf[size_t(i)] = group;
        };
        std::string key;
        for (int i = 0; i < half; ++i) {
            bool ascii = false;
            GroupKey(walk.GatheredName(i, ascii), ascii, key);
            file(i, key);
        }
        keyingLater.join();
        for (int i = half; i < count; ++i) {
            const size_t start = i == half ? 0 : laterEnds[size_t(i - half - 1)];
            file(i, std::string_view(later).substr(start, laterEnds[size_t(i - half)] - start));
        }
    }
    TRecurring recurring = RecurringNames(groupOf, groupSize);
    // The keys the names are sorted by cost more than putting the files of
    // each name in order: a second thread starts on them while this one
    // does that and then joins in, each with a collator of its own, taking
    // blocks of names in turn, each name keyed from its first file (the
    // files of one name key alike). Beside each key, its first eight bytes
    // as a number, which order the names wherever they differ.
    std::vector<int> firstFiles(recurring.names.size());
    for (size_t g = 0; g < firstFiles.size(); ++g)
        firstFiles[g] = recurring.names[g].firstFile;
    TNameKeys keys;
    keys.keys.resize(firstFiles.size());
    keys.heads.resize(firstFiles.size());
    std::atomic<size_t> nextBlock{0};
    std::atomic<bool> keyed{true};
    const auto keyNames = [&walk, &firstFiles, &keys, &nextBlock, &keyed, mode = compare_mode] {
        constexpr size_t Block = 256;
        const size_t count = firstFiles.size();
        for (size_t from = nextBlock.fetch_add(Block); from < count && keyed; from = nextBlock.fetch_add(Block)) {
            for (size_t g = from; g < std::min(from + Block, count); ++g) {
                bool ascii = false;
                const QByteArray raw = walk.GatheredName(firstFiles[g], ascii);
                const QString name = ascii ? QString::fromLatin1(raw) : DecodedFileName(raw);
                if (!NameKey(FoldedFileName(name), keys.keys[g], mode)) {
                    keyed = false;
                    return;
                }
                keys.heads[g] = KeyHead(keys.keys[g]);
            }
        }
    };
    {
        // Joined on the way out, also when sorting the files fails.
        std::jthread keying(keyNames);
        SortFilesOf(walk, groupOf, recurring);
        keyNames();
    }
    const std::vector<uint32_t> order = SortedNames(walk, recurring, keyed ? &keys : nullptr);
    MakeRecords(walk, recurring, order, usable);
}

TDupRecList::TRecurring TDupRecList::RecurringNames(const std::vector<uint32_t> &groupOf,
                                                    const std::vector<uint32_t> &groupSize)
{
    // The names that recur in the order they are first met, each given its
    // share of one block of files.
    TRecurring recurring;
    recurring.nameOf.assign(groupSize.size(), -1);
    uint32_t total = 0;
    for (size_t i = 0; i < groupOf.size(); ++i) {
        const uint32_t group = groupOf[i];
        if (groupSize[group] < 2 || recurring.nameOf[group] >= 0)
            continue;
        recurring.nameOf[group] = int32_t(recurring.names.size());
        recurring.names.push_back({total, 0, int(i)});
        total += groupSize[group];
    }
    recurring.files.resize(total);
    return recurring;
}

void TDupRecList::SortFilesOf(const TFileAndDirIterator &walk, const std::vector<uint32_t> &groupOf,
                              TRecurring &recurring)
{
    // Each name's files in walk order: folder by folder, and by name within
    // a folder, which the walk of names left unsorted.
    std::vector<TFileAt> &files = recurring.files;
    for (size_t i = 0; i < groupOf.size(); ++i) {
        const int32_t name = recurring.nameOf[groupOf[i]];
        if (name < 0)
            continue;
        TNameRun &run = recurring.names[size_t(name)];
        files[run.first + run.count++] = {walk.GatheredDirIndex(int(i)), int(i)};
    }
    for (const TNameRun &run : recurring.names)
        std::stable_sort(files.begin() + run.first, files.begin() + run.first + run.count,
                         [&walk](const TFileAt &a, const TFileAt &b) {
                             return a.dir != b.dir ? a.dir < b.dir : walk.GatheredBefore(a.file, b.file);
                         });
}

std::vector<uint32_t> TDupRecList::SortedNames(const TFileAndDirIterator &walk, const TRecurring &recurring,
                                               const TNameKeys *keys) const
{
    // The names in the order Sort(false) gives: by key, or by the name
    // comparison where there is no collator to key with. Files of one name
    // key alike, and no two names key alike; ties go by first meeting, as a
    // stable sort leaves them.
    std::vector<uint32_t> order(recurring.names.size());
    std::iota(order.begin(), order.end(), 0u);
    if (keys) {
        std::sort(order.begin(), order.end(), [keys](uint32_t a, uint32_t b) {
            const uint64_t headA = keys->heads[a];
            const uint64_t headB = keys->heads[b];
            if (headA != headB)
                return headA < headB;
            const int c = keys->keys[a].compare(keys->keys[b]);
            return c != 0 ? c < 0 : a < b;
        });
        return order;
    }
    std::vector<TDupRecord> firsts;
    firsts.reserve(recurring.names.size());
    for (const TNameRun &run : recurring.names)
        firsts.push_back(DupRecordOf(walk.GatheredFile(recurring.files[run.first].file), QString()));
    std::stable_sort(order.begin(), order.end(),
                     [this, &firsts](uint32_t a, uint32_t b) { return FonCompare(firsts[a], firsts[b]) < 0; });
    return order;
}

void TDupRecList::MakeRecords(const TFileAndDirIterator &walk, const TRecurring &recurring,
                              const std::vector<uint32_t> &order, const std::function<bool(TDupRecord &record)> &usable)
{
    // The records in one block, in list order. The files of one folder
    // share one copy of its name with the "/".
    std::vector<QString> dirs;
    dirs.reserve(size_t(walk.FoundDirs().size()));
    for (const QString &folder : walk.FoundDirs())
        dirs.push_back(folder.endsWith(u'/') ? folder : folder + u'/');
    const auto recordOf = [&walk, &dirs](const TFileAt &at) {
        return DupRecordOf(walk.GatheredFile(at.file), dirs[size_t(at.dir)]);
    };
    items_.reserve(recurring.files.size());
    runs_.reserve(recurring.files.size());
    if (usable) {
        // A record refused is dropped, and with it a name left with one.
        uint32_t run = 0;
        for (const uint32_t g : order) {
            const TNameRun &name = recurring.names[g];
            const size_t start = items_.size();
            for (uint32_t f = name.first; f < name.first + name.count; ++f) {
                TDupRecord record = recordOf(recurring.files[f]);
                if (usable(record))
                    items_.push_back(std::move(record));
            }
            if (items_.size() - start < 2) {
                items_.resize(start);
                continue;
            }
            runs_.resize(items_.size(), run++);
        }
        return;
    }
    // Every file of every name is kept: two threads make the records, each
    // of the files of its half of the walk.
    std::vector<size_t> startOf(order.size() + 1, 0);
    for (size_t k = 0; k < order.size(); ++k)
        startOf[k + 1] = startOf[k] + recurring.names[order[k]].count;
    items_.resize(startOf.back());
    runs_.resize(startOf.back());
    // The records are made in walk order, where the walk's own data lie
    // one after another, each into its place in list order: going through
    // the files name by name reached them all over the walk's memory.
    std::vector<int32_t> slotOf(size_t(walk.FilesFound()), -1);
    for (size_t k = 0; k < order.size(); ++k) {
        const TNameRun &name = recurring.names[order[k]];
        for (uint32_t f = 0; f < name.count; ++f) {
            slotOf[size_t(recurring.files[name.first + f].file)] = int32_t(startOf[k] + f);
            runs_[startOf[k] + f] = uint32_t(k);
        }
    }
    const auto makeFiles = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (const int32_t slot = slotOf[i]; slot >= 0)
                items_[size_t(slot)] = recordOf({walk.GatheredDirIndex(int(i)), int(i)});
    };
    const size_t half = slotOf.size() / 2;
    {
        std::jthread second([&makeFiles, half, &slotOf] { makeFiles(half, slotOf.size()); });
        makeFiles(0, half);
    }
}

void TDupRecList::Sort(bool byDate)
{
    keys_.clear();
    runs_.clear();
    if (!byDate && keyed_names && SortByKeys())
        return;
    // The records' places are sorted, then the records moved once each.
    std::vector<size_t> order(items_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (byDate) {
        std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
            return items_[a].sr.Time.toSecsSinceEpoch() < items_[b].sr.Time.toSecsSinceEpoch();
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
            return FonCompare ? FonCompare(items_[a], items_[b]) < 0
                              : CompareFileNames(items_[a].sr.Name, items_[b].sr.Name, compare_mode) < 0;
        });
    }
    Permute(order);
}

int TDupRecList::FoundExactSameName(const QString &aName) const
{
    TDupRecord probe;
    probe.sr.Name = aName;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const TDupRecord &here = items_[size_t(mid)];
        const int32_t c = FonCompare ? FonCompare(here, probe) : CompareFileNames(here.sr.Name, aName, compare_mode);
        if (c == 0)
            return mid;
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

void TDupRecList::SameNameRange(int i, int &first, int &last) const
{
    first = last = i;
    if (i < 0 || i >= Count())
        return;
    while (first > 0 && SameName(first - 1, i))
        --first;
    while (last + 1 < Count() && SameName(last + 1, i))
        ++last;
}

TMVLongintList TDupRecList::ListOfAllSameShortFName(int i) const
{
    TMVLongintList found;
    if (i < 0 || i >= Count())
        return found;
    const TDupRecord &base = items_[size_t(i)];
    if (pai)
        pai->SetBaseCompare(base);
    int first = 0;
    int last = 0;
    SameNameRange(i, first, last);
    for (int k = first; k <= last; ++k)
        if (k == i || PassesTests(items_[size_t(k)], base))
            found.Add(k);
    return found;
}

TMVLongintList TDupRecList::ListOfAllSameDate(int i) const
{
    TMVLongintList found;
    if (i < 0 || i >= Count())
        return found;
    found.Add(i);
    for (int k = i + 1; k < Count(); ++k) {
        if (items_[size_t(k)].sr.Time.toSecsSinceEpoch() != items_[size_t(k - 1)].sr.Time.toSecsSinceEpoch())
            break;
        found.Add(k);
    }
    return found;
}

QList<QList<int>> TDupRecList::GroupsWithin(int first, int last) const
{
    QList<QList<int>> groups;
    if (OneGroupPerName()) {
        QList<int> run;
        run.reserve(std::max(0, last - first + 1));
        for (int k = first; k <= last; ++k)
            run.append(k);
        if (!run.isEmpty())
            groups.append(run);
        return groups;
    }
    if (keyed_tests) {
        // The seeker's own tests are equality of the time (to the second) and
        // the size: the groups are the runs of one key, in order of first
        // appearance.
        QHash<QPair<qint64, qint64>, int> groupOf;
        for (int k = first; k <= last; ++k) {
            const TMySearchRec &sr = items_[size_t(k)].sr;
            const QPair<qint64, qint64> key{must_be_same_date ? sr.Time.toSecsSinceEpoch() : 0,
                                            must_be_same_size ? sr.Size : 0};
            const auto found = groupOf.constFind(key);
            if (found == groupOf.constEnd()) {
                groupOf.insert(key, int(groups.size()));
                groups.append(QList<int>{k});
            } else {
                groups[found.value()].append(k);
            }
        }
        return groups;
    }
    std::vector<bool> placed(size_t(std::max(0, last - first + 1)), false);
    for (int k = first; k <= last; ++k) {
        if (placed[size_t(k - first)])
            continue;
        const TDupRecord &base = items_[size_t(k)];
        if (pai)
            pai->SetBaseCompare(base);
        QList<int> group{k};
        placed[size_t(k - first)] = true;
        for (int m = k + 1; m <= last; ++m)
            if (!placed[size_t(m - first)] && PassesTests(items_[size_t(m)], base)) {
                group.append(m);
                placed[size_t(m - first)] = true;
            }
        groups.append(group);
    }
    return groups;
}

// ---------------------------------------------------------------------------

TFileDuplicatesSeeker::TFileDuplicatesSeeker(TBaseCompareSetEvent aOnBaseCompareSet,
                                             TDuplicatesCompareDatesFunct aOnCompareDates,
                                             TDuplicatesCompareSizesFunct aOnCompareSizes,
                                             TDuplicatesCompareFunct aOnCompare, TDuplicatesProgressEvent aOnProgressShow,
                                             TDuplicatesStatusEvent aOnFoundDir,
                                             TDuplicatesHandleEvent aOnDuplicatesHandle)
    : DupRecList1(this), DupRecList2(this), fOnBaseCompareSet(std::move(aOnBaseCompareSet)),
      fOnDuplicatesStatus(aOnFoundDir), fOnDuplicatesHandle(std::move(aOnDuplicatesHandle)),
      fOnProgressShow(std::move(aOnProgressShow))
{
    ownCompare_ = [this](const TDupRecord &record, const TDupRecord &base) {
        return CompareFileNames(record.sr.Name, base.sr.Name, DupRecList1.compare_mode);
    };
    ownCompareSize_ = [](int64_t size, const TDupRecord &base) { return Sign(base.sr.Size - size); };
    ownCompareDate_ = [](const QDateTime &time, const TDupRecord &base) {
        return Sign(base.sr.Time.toSecsSinceEpoch() - time.toSecsSinceEpoch());
    };
    for (TDupRecList *list : {&DupRecList1, &DupRecList2}) {
        list->keyed_tests = !aOnCompareSizes && !aOnCompareDates;
        list->keyed_names = !aOnCompare;
        list->FonCompare = aOnCompare ? aOnCompare : ownCompare_;
        list->FonCompareSize = aOnCompareSizes ? aOnCompareSizes : ownCompareSize_;
        list->FonCompareDate = aOnCompareDates ? aOnCompareDates : ownCompareDate_;
    }
    Iterator1.OnFoundDir = [this](const QString &folder) { Status(folder); };
    Iterator1.ReadZipFiles = false;
    Iterator2.ReadZipFiles = false;
}

void TFileDuplicatesSeeker::SetBaseCompare(const TDupRecord &value)
{
    fbase_compare = value;
    if (fOnBaseCompareSet)
        fOnBaseCompareSet(fbase_compare);
}

void TFileDuplicatesSeeker::Status(const QString &text) const
{
    if (fOnDuplicatesStatus)
        fOnDuplicatesStatus(text);
}

void TFileDuplicatesSeeker::Handle(int32_t indexInGroup, int32_t groupSize, const TDupRecord &record)
{
    if (fOnDuplicatesHandle)
        fOnDuplicatesHandle(indexInGroup, groupSize, record);
}

bool TFileDuplicatesSeeker::SameFolder(const QString &folder1, const QString &folder2)
{
    const QString one = CanonicalOrCleanPath(folder1);
    return !one.isEmpty() && one == CanonicalOrCleanPath(folder2);
}

void TFileDuplicatesSeeker::PrepareIterator(TFileAndDirIterator &iterator, TDupRecList &list, const QString &folder,
                                            bool subFolders, const QString &fileMask, const QStringList &excluded,
                                            bool lazy)
{
    iterator.Clear();
    iterator.LazySizeAndTime = lazy;
    iterator.GatherNamesOnly = lazy;
    iterator.FileMask = fileMask;
    iterator.IncludeSubFolders = subFolders;
    iterator.HeadDir = CanonicalOrCleanPath(folder);
    iterator.SetExcludedDirs(excluded);
    // The files of one folder come one after another: they share one copy
    // of its name with the "/".
    iterator.OnProcessingAFile = [&list, folder = QString(), dir = QString()](const QString &,
                                                                             const TMySearchRec &rec) mutable {
        if (rec.Folder != folder) {
            folder = rec.Folder;
            dir = folder.endsWith(u'/') ? folder : folder + QLatin1Char('/');
        }
        list.Add(DupRecordOf(rec, dir));
    };
}

namespace {

// Excluded folders are compared as canonical paths, as the heads are.
QStringList ExcludedFolders(const QString &foldersToExclude)
{
    QStringList excluded;
    for (const QString &line : foldersToExclude.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            excluded.append(CanonicalOrCleanPath(line));
    return excluded;
}

}  // namespace

int32_t TFileDuplicatesSeeker::SeekDuplicatesIn(const QString &folder1, const QString &folder2,
                                                bool folder2SubFolders, bool folder1SubFolders, bool sortOnDate,
                                                bool datesMustMatch, bool sizesMustMatch, bool folder1Only,
                                                const TDuplicatesCompareFunct &customCompare,
                                                const QString &fileMask, const QString &foldersToExclude)
{
    RedundantDuplicatesFound = 0;
    FilesCompared = 0;
    Processing_files = true;
    sort_on_date = sortOnDate;
    using_folder1_only = folder1Only || folder2.trimmed().isEmpty() || SameFolder(folder1, folder2);
    for (TDupRecList *list : {&DupRecList1, &DupRecList2}) {
        list->Clear();
        // A search of the duplicates runs in the process's context.
        list->compare_mode = ProcessRunContext().my_default_sort;
        if (customCompare) {
            list->FonCompare = customCompare;
            list->keyed_names = false;
        }
        list->must_be_same_date = datesMustMatch;
        list->must_be_same_size = sizesMustMatch;
    }
    const QString folderStatus = GatheredFiles(folder1, folder2, folder1SubFolders, folder2SubFolders, fileMask,
                                               ExcludedFolders(foldersToExclude));

    const int count = DupRecList1.Count();
    int q = 0;
    int32_t shownPercent = -1;
    while (Processing_files && q < count) {
        // Progress and status when the per cent moves: a line of text per
        // file would cost more than finding the file's copies.
        const int32_t percent = int32_t(int64_t(q) * 100 / count);
        if (percent != shownPercent) {
            shownPercent = percent;
            if (fOnProgressShow)
                fOnProgressShow(percent);
            Status(folderStatus + QLatin1Char(' ') + Format(_MVNDuplicatesFound, {double(RedundantDuplicatesFound)}));
        }
        MyYieldProcess();
        if (!Processing_files)
            break;
        if (!using_folder1_only) {
            HandleFolder2Matches(q, datesMustMatch, sizesMustMatch);
            ++q;
        } else if (sort_on_date) {
            q = HandledSameDateGroup(q);
        } else {
            q = HandledSameNameGroups(q);
        }
    }
    if (fOnProgressShow && Processing_files)
        fOnProgressShow(100);
    Status(Format(_MVNDuplicatesFound, {double(RedundantDuplicatesFound)}) + QStringLiteral(" (") +
           Format(kDiskkitBasedOnNmanyFiles, {double(FilesCompared)}) + QLatin1Char(')'));
    Processing_files = false;
    return RedundantDuplicatesFound;
}

QString TFileDuplicatesSeeker::GatheredFiles(const QString &folder1, const QString &folder2, bool folder1SubFolders,
                                             bool folder2SubFolders, const QString &fileMask,
                                             const QStringList &excluded)
{
    // Folder 1 alone by name: only the files of recurring names are looked
    // at past their names.
    const bool recurringOnly = using_folder1_only && !sort_on_date && DupRecList1.GroupsByFoldedName();
    PrepareIterator(Iterator1, DupRecList1, folder1, folder1SubFolders, fileMask, excluded, recurringOnly);
    Iterator1.IterateFindingFiles();
    QString folderStatus = Format(_MVFolderNNmanyFiles, {1.0, double(Iterator1.FilesFound())});
    if (!using_folder1_only) {
        PrepareIterator(Iterator2, DupRecList2, folder2, folder2SubFolders, fileMask, excluded, false);
        Iterator2.IterateFindingFiles();
        folderStatus += QStringLiteral(" ; ") + Format(_MVFolderNNmanyFiles, {2.0, double(Iterator2.FilesFound())});
    }
    Status(folderStatus);

    if (Processing_files) {
        if (!recurringOnly) {
            Iterator1.ProcessAllFilesFound();
            FilesCompared = DupRecList1.Count();
            DupRecList1.Sort(sort_on_date);
        } else {
            // Records are made only for the names that recur.
            FilesCompared = Iterator1.FilesFound();
            if (DupRecList1.must_be_same_date || DupRecList1.must_be_same_size)
                DupRecList1.KeepRecurringNames(
                    Iterator1, [this](TDupRecord &record) { return Iterator1.ReadSizeAndTimeOf(record.sr); });
            else
                DupRecList1.KeepRecurringNames(Iterator1, {});
        }
        if (!using_folder1_only) {
            Iterator2.ProcessAllFilesFound();
            DupRecList2.Sort(sort_on_date);
        }
    }
    return folderStatus;
}

template <typename RecordAt>
void TFileDuplicatesSeeker::HandleGroup(int size, RecordAt recordAt)
{
    for (int k = 0; k < size; ++k) {
        Handle(k, size, DupRecList1.At(recordAt(k)));
        if (k > 0)
            ++RedundantDuplicatesFound;
    }
}

int TFileDuplicatesSeeker::HandledSameDateGroup(int q)
{
    const TMVLongintList group = DupRecList1.ListOfAllSameDate(q);
    const int size = group.Count();
    if (size > 1)
        HandleGroup(size, [&group](int k) { return group.Items(k); });
    return q + size;
}

int TFileDuplicatesSeeker::HandledSameNameGroups(int q)
{
    // Every file of the name once, in the groups that pass together.
    int first = 0;
    int last = 0;
    DupRecList1.SameNameRange(q, first, last);
    if (last > first && DupRecList1.OneGroupPerName()) {
        HandleGroup(last - first + 1, [first](int k) { return first + k; });
    } else if (last > first) {
        for (const QList<int> &group : DupRecList1.GroupsWithin(first, last)) {
            const int size = int(group.size());
            if (size < 2)
                continue;
            HandleGroup(size, [&group](int k) { return group[k]; });
        }
    }
    return last + 1;
}

void TFileDuplicatesSeeker::HandleFolder2Matches(int q, bool datesMustMatch, bool sizesMustMatch)
{
    const TDupRecord here = DupRecList1.Record(q);
    const int at = DupRecList2.FoundExactSameName(here.sr.Name);
    if (at < 0)
        return;
    SetBaseCompare(here);
    int first = 0;
    int last = 0;
    DupRecList2.SameNameRange(at, first, last);
    QList<TDupRecord> matches;
    QString hereCanonical;
    for (int k = first; k <= last; ++k) {
        const TDupRecord other = DupRecList2.Record(k);
        if (datesMustMatch && DupRecList2.FonCompareDate(other.sr.Time, here) != 0)
            continue;
        if (sizesMustMatch && DupRecList2.FonCompareSize(other.sr.Size, here) != 0)
            continue;
        // The same file reached through both trees is no duplicate.
        if (hereCanonical.isEmpty())
            hereCanonical = ResolvedName(here.sr.FullName);
        if (!hereCanonical.isEmpty() && ResolvedName(other.sr.FullName) == hereCanonical)
            continue;
        matches.append(other);
    }
    for (int k = 0; k < matches.size(); ++k) {
        Handle(k, int32_t(matches.size()), matches[k]);
        ++RedundantDuplicatesFound;
    }
}

void TFileDuplicatesSeeker::Stop()
{
    Iterator1.Stop();
    Iterator2.Stop();
    Processing_files = false;
}

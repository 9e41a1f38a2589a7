#include "lemmatiser.h"

#include "code_pages.h"
#include "locale_utilities.h"
#include "logging_utilities.h"
#include "my_string_functions.h"
#include "text_stripping.h"
#include "text_file_encoding.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxLineLength = 1000;
constexpr int kProgressEvery = 256;
constexpr int kMessageLength = 100;
// A list file is text a person wrote or exported; anything larger is refused
// before it is read.
constexpr qint64 kMaxFileSize = 64LL * 1024 * 1024;

// One entry of a loaded list, as places in the list's text. Words lie within
// a line, which is at most kMaxLineLength long, and the text of a list file
// below kMaxFileSize is shorter than 2^32 characters.
struct TListEntry {
    uint32_t wordAt = 0;  // the form (lemma list) or the entry itself
    uint32_t headAt = 0;  // its head word (lemma list) or the entry itself
    uint16_t wordLength = 0;
    uint16_t headLength = 0;
};

// One slot of the look-up table: the hash of an upper-cased word and the
// entry whose word (or, with kHeadKey, whose head) it is.
struct TKeySlot {
    uint32_t hash = 0;
    uint32_t entry = 0;
};
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;  // an empty slot
// The key is the entry's head word; a list has fewer entries than characters,
// so far fewer than 2^31.
constexpr uint32_t kHeadKey = 0x80000000u;
constexpr size_t kFirstSlots = 16;

// A word upper-cased into a buffer of the caller's: no word of a list is
// longer than a line.
using TKeyBuffer = std::array<char16_t, kMaxLineLength>;

QStringView UpperCasedInto(QStringView word, uint32_t lcid, TKeyBuffer &buffer)
{
    std::copy(word.utf16(), word.utf16() + word.size(), buffer.data());
    UppercaseIt(buffer.data(), word.size(), lcid);
    return QStringView(buffer.data(), word.size());
}

uint32_t KeyHash(QStringView key) { return static_cast<uint32_t>(qHash(key, QHashSeed::globalSeed())); }

// A loaded list. Its words are kept one after another in one text and its
// entries are places in it; the look-up is an open-addressed table of
// upper-cased words, which it upper-cases again to compare, so that a list
// costs little more than its words.
struct TLoadedList {
    uint32_t lcid = 0;
    QString text;
    std::vector<TListEntry> entries;  // in file order: lemma pairs, or stop and match words
    std::vector<TKeySlot> table;      // a power of two of them, at most three quarters in use
    size_t keys = 0;

    QStringView wordOf(const TListEntry &entry) const { return QStringView(text).mid(entry.wordAt, entry.wordLength); }
    QStringView headOf(const TListEntry &entry) const { return QStringView(text).mid(entry.headAt, entry.headLength); }
    QStringView keyOf(const TKeySlot &slot) const
    {
        const TListEntry &entry = entries[slot.entry & ~kHeadKey];
        return slot.entry & kHeadKey ? headOf(entry) : wordOf(entry);
    }
    // Where the key lies in the table, or the empty slot where it would go.
    size_t slotOf(QStringView key, uint32_t hash) const
    {
        TKeyBuffer candidate;
        const size_t mask = table.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const TKeySlot &slot = table[i];
            if (slot.entry == kNoEntry)
                return i;
            if (slot.hash != hash)
                continue;
            const QStringView word = keyOf(slot);
            if (word.size() == key.size() && UpperCasedInto(word, lcid, candidate) == key)
                return i;
        }
    }
    // The slot for a new key, the table grown when it is three quarters full.
    size_t slotForNewKey(QStringView key, uint32_t hash, size_t slot)
    {
        if ((keys + 1) * 4 <= table.size() * 3)
            return slot;
        std::vector<TKeySlot> previous(table.size() * 2, TKeySlot{0, kNoEntry});
        previous.swap(table);  // table is now the empty one of twice the size
        const size_t mask = table.size() - 1;
        for (const TKeySlot &moved : previous) {
            if (moved.entry == kNoEntry)
                continue;
            size_t i = moved.hash & mask;
            while (table[i].entry != kNoEntry)
                i = (i + 1) & mask;
            table[i] = moved;
        }
        return slotOf(key, hash);
    }
    // Makes the word of entry (or its head, with kHeadKey) a key. A key
    // already there is given this entry, as a later line overrides an earlier
    // one, except that a head word never overrides a form.
    void addKey(uint32_t entry, TKeyBuffer &buffer)
    {
        const TKeySlot wanted{0, entry};
        const QStringView key = UpperCasedInto(keyOf(wanted), lcid, buffer);
        const uint32_t hash = KeyHash(key);
        size_t slot = slotOf(key, hash);
        if (table[slot].entry == kNoEntry) {
            slot = slotForNewKey(key, hash, slot);
            ++keys;
        } else if ((entry & kHeadKey) && !(table[slot].entry & kHeadKey)) {
            return;
        }
        table[slot] = TKeySlot{hash, entry};
    }
};

struct TListSlot {
    std::shared_ptr<const TLoadedList> list;
    TLemmaLoadReport report;
    bool loading = false;
    bool cancelRequested = false;
};

// Process-wide: the lemma, stop and match lists a program loads are shared
// by all its windows, one slot for each tool and kind.
QMutex registryMutex;
QHash<qint64, TListSlot> registry;

qint64 SlotKey(int32_t tool, int32_t kind) { return (static_cast<qint64>(tool) << 8) | (kind & 0xFF); }

bool KindInRange(int32_t kind) { return kind >= LemmaListKind && kind <= ExtraListKind; }

std::shared_ptr<const TLoadedList> ListOf(int32_t tool, int32_t kind)
{
    QMutexLocker guard(&registryMutex);
    const auto found = registry.constFind(SlotKey(tool, kind));
    return found == registry.constEnd() ? nullptr : found->list;
}

QString Utf16Of(const QByteArray &bytes, qsizetype from, bool bigEndian)
{
    const qsizetype units = (bytes.size() - from) / 2;
    QString text(units, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const auto *in = reinterpret_cast<const uint8_t *>(bytes.constData() + from);
    for (qsizetype i = 0; i < units; ++i) {
        const uint8_t a = in[2 * i], b = in[2 * i + 1];
        out[i] = bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
    }
    return text;
}

// The file's text in UTF-16, in the encoding the shared decision finds (8-bit
// text in the locale's code page).
QString DecodeListFile(const QByteArray &bytes, uint32_t lcid, QString &encoding)
{
    uint32_t codePage = LCIDToCodePage(lcid);
    if (codePage == 0 || !IsValidCodePage(codePage))
        codePage = GetACP();
    const TTextFileEncoding found = DecideTextFileEncoding(bytes, codePage);
    switch (found.kind) {
    case TTextFileEncodingKind::UTF16LE:
        encoding = QStringLiteral("UTF-16LE");
        return Utf16Of(bytes, found.markBytes(), false);
    case TTextFileEncodingKind::UTF16BE:
        encoding = QStringLiteral("UTF-16BE");
        return Utf16Of(bytes, found.markBytes(), true);
    case TTextFileEncodingKind::UTF8:
        encoding = QStringLiteral("UTF-8");
        return QString::fromUtf8(bytes.constData() + found.markBytes(), bytes.size() - found.markBytes());
    case TTextFileEncodingKind::EightBit:
        break;
    }
    encoding = QStringLiteral("windows-") + QString::number(codePage);
    return MultiByteToWideChar(codePage, 0, bytes);
}

bool IsComment(QStringView trimmed)
{
    return trimmed.startsWith(u'#') && (trimmed.size() == 1 || trimmed.at(1).isSpace());
}

// One lemma line: "head -> form, form". False when it does not follow that
// form; otherwise words holds the head and then the forms.
bool ParseLemmaLine(QStringView line, std::vector<QStringView> &words)
{
    words.clear();
    const qsizetype arrow = line.indexOf(u"->");
    if (arrow < 0)
        return false;
    const QStringView head = line.left(arrow).trimmed();
    if (head.isEmpty())
        return false;
    words.push_back(head);
    const QStringView forms = line.mid(arrow + 2);
    for (qsizetype from = 0;;) {
        const qsizetype comma = forms.indexOf(u',', from);
        const QStringView form = forms.mid(from, (comma < 0 ? forms.size() : comma) - from).trimmed();
        if (!form.isEmpty())
            words.push_back(form);
        if (comma < 0)
            break;
        from = comma + 1;
    }
    return words.size() > 1;
}

enum class TLineKind : uint8_t { TooLong, Blank, Comment, Malformed, Entry };

// What one line of a list file is; for an entry line, words holds its words
// (a lemma line's head first).
TLineKind ReadLine(QStringView line, int32_t kind, std::vector<QStringView> &words)
{
    if (line.size() > kMaxLineLength)
        return TLineKind::TooLong;
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return TLineKind::Blank;
    if (IsComment(trimmed))
        return TLineKind::Comment;
    if (kind != LemmaListKind) {
        words.assign(1, trimmed);
        return TLineKind::Entry;
    }
    return ParseLemmaLine(trimmed, words) ? TLineKind::Entry : TLineKind::Malformed;
}

// Calls visit(n, line) for each line of the text, cut as TextLines cuts it,
// until visit answers false. The text is read no further than the line
// being visited, so visit may write over what lies before it.
template <class Visit>
void ForEachLine(QStringView text, Visit visit)
{
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype n = 0; start < size; ++n) {
        qsizetype end = NextLineBreak(text, start);
        if (!visit(n, text.mid(start, end - start)) || end >= size)
            return;
        if (text.at(end) == u'\r' && end + 1 < size && text.at(end + 1) == u'\n')
            ++end;
        start = end + 1;
    }
}

void LogLoad(int32_t tool, int32_t kind, const QString &fileName, const TLemmaLoadReport &report)
{
    if (!keeping_log)
        return;
    AddToLogFile(QStringLiteral("list kind %1 of tool %2 from %3 (%4): %5 entries, %6 lines, %7 blank, "
                                "%8 comments, %9 too long, %10 malformed%11")
                     .arg(kind)
                     .arg(tool)
                     .arg(fileName, report.encoding)
                     .arg(report.entries)
                     .arg(report.lines)
                     .arg(report.blank)
                     .arg(report.comments)
                     .arg(report.tooLong)
                     .arg(report.malformed)
                     .arg(report.error.isEmpty() ? QString() : QStringLiteral(" - ") + report.error),
                 true);
}

bool CancelRequested(qint64 key)
{
    QMutexLocker guard(&registryMutex);
    return registry.value(key).cancelRequested;
}

// Reads and parses the file; false (with report.error) when nothing can be used.
// The raw bytes go once they are decoded; the words are then moved to the
// front of the decoded text, which is cut to them and becomes the list's own.
bool ReadList(qint64 key, const QString &fileName, int32_t kind, uint32_t lcid, const TLemmaLinesProc &setNLines,
              const TLemmaProgressProc &progress, TLoadedList &list, TLemmaLoadReport &report)
{
    QFile file(fileName);
    // Only a regular file: a pipe or a device could block or never end.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        report.error = QStringLiteral("cannot open the file");
        return false;
    }
    if (file.size() > kMaxFileSize) {
        report.error = QStringLiteral("the file is too large for a list");
        return false;
    }
    {
        const QByteArray bytes = file.read(file.size());  // read(n) reserves n bytes: ask for the size
        file.close();
        list.text = DecodeListFile(bytes, lcid, report.encoding);
    }
    auto *units = reinterpret_cast<char16_t *>(list.text.data());
    const QStringView text(units, list.text.size());

    // A first walk counts the lines and the entries, so that the entries are
    // given their room once.
    std::vector<QStringView> words;
    qsizetype lineCount = 0;
    size_t entryCount = 0;
    ForEachLine(text, [&](qsizetype, QStringView line) {
        ++lineCount;
        if (ReadLine(line, kind, words) == TLineKind::Entry)
            entryCount += kind == LemmaListKind ? words.size() - 1 : 1;
        return true;
    });
    report.lines = static_cast<int32_t>(lineCount);
    if (setNLines)
        setNLines(report.lines, QFileInfo(fileName).fileName().left(kMessageLength));
    list.entries.reserve(entryCount);

    qsizetype kept = 0;  // the words so far, at the front of the text
    const auto keep = [&](QStringView word) {
        const auto at = static_cast<uint32_t>(kept);
        std::memmove(units + kept, word.utf16(), word.size() * sizeof(char16_t));  // never after where it was
        kept += word.size();
        return at;
    };
    ForEachLine(text, [&](qsizetype n, QStringView line) {
        if (progress && (n + 1) % kProgressEvery == 0) {
            progress(static_cast<int32_t>(n + 1));
            if (CancelRequested(key)) {
                report.cancelled = true;
                return false;
            }
        }
        switch (ReadLine(line, kind, words)) {
        case TLineKind::TooLong: ++report.tooLong; break;
        case TLineKind::Blank: ++report.blank; break;
        case TLineKind::Comment: ++report.comments; break;
        case TLineKind::Malformed: ++report.malformed; break;
        case TLineKind::Entry: {
            // The words go in the order they stand in the line, each to a
            // place no later than its own.
            const auto headLength = static_cast<uint16_t>(words.front().size());
            const uint32_t headAt = keep(words.front());
            if (kind != LemmaListKind) {
                list.entries.push_back(TListEntry{headAt, headAt, headLength, headLength});
                break;
            }
            for (size_t w = 1; w < words.size(); ++w) {
                const auto length = static_cast<uint16_t>(words[w].size());
                list.entries.push_back(TListEntry{keep(words[w]), headAt, length, headLength});
            }
            break;
        }
        }
        return true;
    });
    if (report.cancelled) {
        report.error = QStringLiteral("cancelled");
        return false;
    }
    list.text.truncate(kept);
    list.text.squeeze();

    list.table.assign(kFirstSlots, TKeySlot{0, kNoEntry});
    TKeyBuffer buffer;
    const auto count = static_cast<uint32_t>(list.entries.size());
    for (uint32_t i = 0; i < count; ++i)
        list.addKey(i, buffer);
    // Heads are found too, unless they are someone's form.
    if (kind == LemmaListKind)
        for (uint32_t i = 0; i < count; ++i)
            if (i == 0 || list.entries[i].headAt != list.entries[i - 1].headAt)
                list.addKey(i | kHeadKey, buffer);

    if (progress)
        progress(report.lines);
    if (CancelRequested(key)) {
        report.cancelled = true;
        report.error = QStringLiteral("cancelled");
        return false;
    }
    report.entries = static_cast<int32_t>(list.entries.size());
    if (report.entries == 0) {
        report.error = QStringLiteral("no entries");
        return false;
    }
    return true;
}

template <class Proc, class Call>
void Walk(int32_t tool, int32_t kind, const Proc &proc, Call call)
{
    if (!proc)
        return;
    const std::shared_ptr<const TLoadedList> list = ListOf(tool, kind);
    if (list)
        call(*list);
}

}  // namespace

uint16_t LoadedOne(int32_t tool, const QString &fileName, int32_t kind, TLemmaLinesProc setNLines,
                   TLemmaProgressProc progress, int32_t lcid, int32_t, int32_t)
{
    if (!KindInRange(kind))
        return 0;
    const qint64 key = SlotKey(tool, kind);
    {
        QMutexLocker guard(&registryMutex);
        TListSlot &slot = registry[key];
        // A second load of the same list from inside the first one's callbacks.
        if (slot.loading)
            return 0;
        slot.loading = true;
        slot.cancelRequested = false;
    }
    auto list = std::make_shared<TLoadedList>();
    list->lcid = static_cast<uint32_t>(lcid);
    TLemmaLoadReport report;
    const bool loaded = ReadList(key, fileName, kind, list->lcid, setNLines, progress, *list, report);
    LogLoad(tool, kind, fileName, report);
    QMutexLocker guard(&registryMutex);
    TListSlot &slot = registry[key];
    slot.loading = false;
    slot.cancelRequested = false;
    slot.report = report;
    if (loaded)
        slot.list = std::move(list);
    return loaded ? 1 : 0;
}

void ClearOne(int32_t tool, int32_t kind)
{
    QMutexLocker guard(&registryMutex);
    const auto found = registry.find(SlotKey(tool, kind));
    if (found != registry.end())
        found->list.reset();
}

void CancelOne(int32_t tool, int32_t kind)
{
    QMutexLocker guard(&registryMutex);
    const auto found = registry.find(SlotKey(tool, kind));
    if (found != registry.end() && found->loading)
        found->cancelRequested = true;
}

bool FoundInTheList(int32_t tool, const QString &word, bool, int32_t kind, QString *head)
{
    const std::shared_ptr<const TLoadedList> list = ListOf(tool, kind);
    // Casing keeps the length of a word, and no word of a list is longer
    // than a line.
    if (!list || word.isEmpty() || word.size() > kMaxLineLength)
        return false;
    TKeyBuffer buffer;
    const QStringView key = UpperCasedInto(word, list->lcid, buffer);
    const TKeySlot &found = list->table[list->slotOf(key, KeyHash(key))];
    if (found.entry == kNoEntry)
        return false;
    if (head)
        *head = list->headOf(list->entries[found.entry & ~kHeadKey]).toString();
    return true;
}

bool FoundInTheList(int32_t tool, const QByteArray &word, bool wordIsUnicode, int32_t kind, QString *head)
{
    return FoundInTheList(tool, MultiByteToWideChar(GetACP(), 0, word), wordIsUnicode, kind, head);
}

void TraverseLemmasDoing(int32_t tool, const TLemmaPairProc &proc, void *list)
{
    Walk(tool, LemmaListKind, proc, [&](const TLoadedList &loaded) {
        const auto total = static_cast<int32_t>(loaded.entries.size());
        TLemmaPair pair;
        for (int32_t i = 0; i < total; ++i) {
            const TListEntry &entry = loaded.entries[size_t(i)];
            pair.word = loaded.wordOf(entry).toString();
            // The forms of one line share its head.
            if (i == 0 || entry.headAt != loaded.entries[size_t(i) - 1].headAt)
                pair.head = loaded.headOf(entry).toString();
            proc(list, pair, true, i + 1, total);
        }
    });
}

namespace {
void WalkWords(int32_t tool, int32_t kind, const TListWordProc &proc, void *list)
{
    Walk(tool, kind, proc, [&](const TLoadedList &loaded) {
        const auto total = static_cast<int32_t>(loaded.entries.size());
        for (int32_t i = 0; i < total; ++i)
            proc(list, loaded.wordOf(loaded.entries[size_t(i)]).toString(), true, i + 1, total);
    });
}
}  // namespace

void TraverseStopsDoing(int32_t tool, const TListWordProc &proc, void *list) { WalkWords(tool, StopListKind, proc, list); }

void TraverseMatchesDoing(int32_t tool, const TListWordProc &proc, void *list)
{
    WalkWords(tool, MatchListKind, proc, list);
}

bool LemmaListLoaded(int32_t tool, int32_t kind) { return ListOf(tool, kind) != nullptr; }

int32_t LemmaListCount(int32_t tool, int32_t kind)
{
    const std::shared_ptr<const TLoadedList> list = ListOf(tool, kind);
    if (!list)
        return 0;
    return static_cast<int32_t>(list->entries.size());
}

TLemmaLoadReport LemmaListLoadReport(int32_t tool, int32_t kind)
{
    QMutexLocker guard(&registryMutex);
    return registry.value(SlotKey(tool, kind)).report;
}

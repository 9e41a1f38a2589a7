#include "lemmatiser.h"

#include "code_pages.h"
#include "locale_utilities.h"
#include "logging_utilities.h"
#include "my_string_functions.h"
#include "text_stripping.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <memory>

namespace {

constexpr int kMaxLineLength = 1000;
constexpr int kProgressEvery = 256;
constexpr int kMessageLength = 100;
// A list file is text a person wrote or exported; anything larger is refused
// before it is read.
constexpr qint64 kMaxFileSize = 64LL * 1024 * 1024;

struct TLoadedList {
    uint32_t lcid = 0;
    QList<TLemmaPair> pairs;  // lemma list, in file order
    QStringList words;        // stop and match lists, in file order
    // Upper-cased word -> head word (lemma list) or the word itself.
    QHash<QString, QString> lookup;
};

struct TListSlot {
    std::shared_ptr<const TLoadedList> list;
    TLemmaLoadReport report;
    bool loading = false;
    bool cancelRequested = false;
};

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

QString LookupKey(QStringView word, uint32_t lcid) { return WinUpperCased(word, lcid); }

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

// The file's text in UTF-16, by its byte-order mark, the UTF-16 and UTF-8
// tests, or else the locale's 8-bit code page.
QString DecodeListFile(const QByteArray &bytes, uint32_t lcid, QString &encoding)
{
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        encoding = QStringLiteral("UTF-16LE");
        return Utf16Of(bytes, 2, false);
    }
    if (bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        encoding = QStringLiteral("UTF-16BE");
        return Utf16Of(bytes, 2, true);
    }
    if (IsUTF8Signature(bytes)) {
        encoding = QStringLiteral("UTF-8");
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    }
    if (IsTextUnicode(bytes)) {
        encoding = QStringLiteral("UTF-16LE");
        return Utf16Of(bytes, 0, false);
    }
    const TUTF8Check utf8 = CheckUTF8(bytes);
    if (utf8.valid && utf8.hasMultiByte) {
        encoding = QStringLiteral("UTF-8");
        return QString::fromUtf8(bytes);
    }
    uint32_t codePage = LCIDToCodePage(lcid);
    if (codePage == 0 || !IsValidCodePage(codePage))
        codePage = GetACP();
    encoding = QStringLiteral("windows-") + QString::number(codePage);
    return MultiByteToWideChar(codePage, 0, bytes);
}

bool IsComment(QStringView trimmed)
{
    return trimmed.startsWith(u'#') && (trimmed.size() == 1 || trimmed.at(1).isSpace());
}

// One lemma line: "head -> form, form". False when it does not follow that form.
bool ParseLemmaLine(QStringView line, QString &head, QStringList &forms)
{
    const qsizetype arrow = line.indexOf(u"->");
    if (arrow < 0)
        return false;
    head = line.left(arrow).trimmed().toString();
    forms.clear();
    for (QStringView part : line.mid(arrow + 2).split(u',')) {
        const QStringView form = part.trimmed();
        if (!form.isEmpty())
            forms.append(form.toString());
    }
    return !head.isEmpty() && !forms.isEmpty();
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
    const QByteArray bytes = file.read(file.size());  // read(n) reserves n bytes: ask for the size
    file.close();
    const QString text = DecodeListFile(bytes, lcid, report.encoding);
    const QList<QStringView> lines = TextLines(text);
    report.lines = static_cast<int32_t>(lines.size());
    if (setNLines)
        setNLines(report.lines, QFileInfo(fileName).fileName().left(kMessageLength));

    QHash<QString, QString> heads;  // heads are found too, unless they are someone's form
    QString head;
    QStringList forms;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (progress && (n + 1) % kProgressEvery == 0) {
            progress(static_cast<int32_t>(n + 1));
            if (CancelRequested(key)) {
                report.cancelled = true;
                report.error = QStringLiteral("cancelled");
                return false;
            }
        }
        const QStringView line = lines.at(n);
        if (line.size() > kMaxLineLength) {
            ++report.tooLong;
            continue;
        }
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            ++report.blank;
            continue;
        }
        if (IsComment(trimmed)) {
            ++report.comments;
            continue;
        }
        if (kind != LemmaListKind) {
            const QString word = trimmed.toString();
            list.words.append(word);
            list.lookup.insert(LookupKey(word, lcid), word);
            continue;
        }
        if (!ParseLemmaLine(trimmed, head, forms)) {
            ++report.malformed;
            continue;
        }
        heads.insert(LookupKey(head, lcid), head);
        for (const QString &form : std::as_const(forms)) {
            list.pairs.append(TLemmaPair{form, head});
            // The first head given for a form is the one look-ups return.
            list.lookup.insert(LookupKey(form, lcid), head);
        }
    }
    for (auto it = heads.constBegin(); it != heads.constEnd(); ++it)
        if (!list.lookup.contains(it.key()))
            list.lookup.insert(it.key(), it.value());
    if (progress)
        progress(report.lines);
    if (CancelRequested(key)) {
        report.cancelled = true;
        report.error = QStringLiteral("cancelled");
        return false;
    }
    report.entries = static_cast<int32_t>(kind == LemmaListKind ? list.pairs.size() : list.words.size());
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
    if (!list || word.isEmpty())
        return false;
    const auto found = list->lookup.constFind(LookupKey(word, list->lcid));
    if (found == list->lookup.constEnd())
        return false;
    if (head)
        *head = *found;
    return true;
}

bool FoundInTheList(int32_t tool, const QByteArray &word, bool wordIsUnicode, int32_t kind, QString *head)
{
    return FoundInTheList(tool, MultiByteToWideChar(GetACP(), 0, word), wordIsUnicode, kind, head);
}

void TraverseLemmasDoing(int32_t tool, const TLemmaPairProc &proc, void *list)
{
    Walk(tool, LemmaListKind, proc, [&](const TLoadedList &loaded) {
        const auto total = static_cast<int32_t>(loaded.pairs.size());
        for (int32_t i = 0; i < total; ++i)
            proc(list, loaded.pairs.at(i), true, i + 1, total);
    });
}

namespace {
void WalkWords(int32_t tool, int32_t kind, const TListWordProc &proc, void *list)
{
    Walk(tool, kind, proc, [&](const TLoadedList &loaded) {
        const auto total = static_cast<int32_t>(loaded.words.size());
        for (int32_t i = 0; i < total; ++i)
            proc(list, loaded.words.at(i), true, i + 1, total);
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
    return static_cast<int32_t>(kind == LemmaListKind ? list->pairs.size() : list->words.size());
}

TLemmaLoadReport LemmaListLoadReport(int32_t tool, int32_t kind)
{
    QMutexLocker guard(&registryMutex);
    return registry.value(SlotKey(tool, kind)).report;
}

#include "corpus/sourcetext_edits.h"

#include "core/chosenfilesbase_private.h"
#include "outside/code_pages.h"
#include "outside/file_insertion.h"
#include "outside/file_utils.h"
#include "outside/myfilehandling.h"
#include "outside/possibly_dodgy_text_stringlist.h"
#include "outside/user_folders.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

const std::array<QString, 4> SourceTextActionNames = {QString(), QStringLiteral("SET"),
                                                      QStringLiteral("SEARCHWORD"), QStringLiteral("UNDO")};

namespace {

// Texts larger than this are not loaded whole for an edit.
constexpr qint64 MaxEditedTextSize = MaxDodgyTextFileSize;

bool ReadEditableFile(const QString &fileName, QByteArray &bytes)
{
    if (!FileMayBeChanged(fileName))
        return false;
    QFile file;
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly) || file.size() >= MaxEditedTextSize)
        return false;
    bytes = file.readAll();
    return bytes.size() == file.size();
}

// The 0-based stretch [first, end) of a 1-based range start .. start +
// length - 1 over size units; false when the range starts outside them.
bool RangeWithin(int64_t start, int64_t length, qsizetype size, qsizetype &first, qsizetype &end)
{
    if (start < 1 || length < 1 || start > size)
        return false;
    first = qsizetype(start - 1);
    end = qsizetype(std::min<int64_t>(int64_t(size), start - 1 + length));
    return true;
}

// Walks the units of [first, end) with the in-tag state starting false at
// the range's start, replacing the spaces outside tags.
template <class Text, class Unit>
void ReplaceSpacesOutsideTags(Text &text, qsizetype first, qsizetype end, Unit replacement)
{
    bool inTag = false;
    for (qsizetype i = first; i < end; ++i) {
        const auto unit = text[i];
        if (unit == Unit('<'))
            inTag = true;
        else if (unit == Unit('>'))
            inTag = false;
        else if (unit == Unit(' ') && !inTag)
            text[i] = replacement;
    }
}

QString SignedInUserName()
{
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// A log field that cannot break the line it stands in.
QString OneLineField(QString text)
{
    for (QChar &c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}

// The lines of the modification log, none when it does not exist yet.
bool LoggedLines(const QString &logName, QStringList &lines)
{
    TPossiblyDodgyTextStringlist log;
    if (QFileInfo::exists(logName) && !log.LoadFromFile(logName))
        return false;
    lines = log.Lines();
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

QString LogTag(const QString &user, qsizetype number)
{
    return MakeUserTag((user.isEmpty() ? QStringLiteral("_") : user) + QString::number(number));
}

}  // namespace

QString TimeStampString()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmm"));
}

QString MakeUserTag(const QString &text)
{
    QString tag = text;
    if (!tag.startsWith(QLatin1Char('<')))
        tag.prepend(QStringLiteral("<ut_"));
    if (!tag.endsWith(QLatin1Char('>')))
        tag.append(QStringLiteral("/>"));
    return tag;
}

namespace {

// Replaces the spaces of characters start .. start + length - 1 of the
// decoded text of the file and saves it in the encoding it was read in;
// before gets the range as it was. replacementIn gives the replacement for
// the file's encoding.
bool ReplaceSpacesInDecodedFile(const QString &fileName, const std::function<QChar(const TTextFileEncoding &)> &replacementIn,
                                int64_t start, int64_t length, QString &before, TTextFileEncoding &encoding)
{
    QByteArray bytes;
    if (!ReadEditableFile(fileName, bytes))
        return false;
    QString text = TPossiblyDodgyTextStringlist::DecodedText(bytes, encoding);
    // Only a text that its encoding gives back byte for byte can be saved
    // again without changing more than the spaces.
    if (TPossiblyDodgyTextStringlist::EncodedText(text, encoding) != bytes)
        return false;
    qsizetype first = 0, end = 0;
    if (!RangeWithin(start, length, text.size(), first, end))
        return false;
    before = text.mid(first, end - first);
    ReplaceSpacesOutsideTags(text, first, end, replacementIn(encoding));
    const QByteArray changed = TPossiblyDodgyTextStringlist::EncodedText(text, encoding);
    return changed == bytes || SaveBytesAtomically(fileName, changed);
}

// The code page 8-bit text of a file in this encoding is taken in: the
// file's own for an 8-bit file, else the system code page.
uint32_t EightBitCodePageOf(const TTextFileEncoding &encoding)
{
    return ResolvedCodePage(encoding.kind == TTextFileEncodingKind::EightBit ? encoding.codePage : CP_ACP);
}

}  // namespace

QString ReplaceSpacesInFileRangeW(const QString &fileName, QChar replacement, int64_t start, int64_t length)
{
    QString before;
    TTextFileEncoding encoding;
    if (!ReplaceSpacesInDecodedFile(fileName, [replacement](const TTextFileEncoding &) { return replacement; },
                                    start, length, before, encoding))
        return {};
    return before;
}

QByteArray ReplaceSpacesInFileRangeA(const QString &fileName, char replacement, int64_t start, int64_t length)
{
    const auto replacementIn = [replacement](const TTextFileEncoding &encoding) {
        const QString decoded = MultiByteToWideChar(EightBitCodePageOf(encoding), 0, QByteArrayView(&replacement, 1));
        return decoded.size() == 1 ? decoded.front() : QChar(QLatin1Char(replacement));
    };
    QString before;
    TTextFileEncoding encoding;
    if (!ReplaceSpacesInDecodedFile(fileName, replacementIn, start, length, before, encoding))
        return {};
    return WideCharToMultiByte(EightBitCodePageOf(encoding), 0, before);
}

QString SourceTextModificationLogName()
{
    return QDir(UserReadWriteFolder()).filePath(QStringLiteral("source text modifications.txt"));
}

QString SourceTextPendingChangeName()
{
    return QDir(UserReadWriteFolder()).filePath(QStringLiteral("source text modifications.pending"));
}

namespace {

// The log line of a change, with the tag it gets as the log's line number
// `number`.
QString LogLine(qsizetype number, const QString &oldText, const QString &fileName, const QString &user,
                const QString &timeStamp, const QString &detail, int64_t position, TSourceTextAction action,
                QString &tag)
{
    tag = LogTag(user, number);
    const QString userWritten = user.isEmpty() ? SignedInUserName() : user;
    const auto actionIndex = size_t(action);
    const QString actionName = actionIndex < SourceTextActionNames.size() ? SourceTextActionNames[actionIndex]
                                                                          : QString();
    const QString tab = QStringLiteral("\t");
    QString line = OneLineField(userWritten) + tab + OneLineField(timeStamp) + tab + OneLineField(fileName) +
                   tab + OneLineField(tag) + tab + actionName + tab + QString::number(position) + tab;
    switch (action) {
    case TSourceTextAction::Set:
        line += tab + tab + OneLineField(MakeUserTag(oldText));
        break;
    case TSourceTextAction::SearchWord:
        line += OneLineField(oldText) + tab + OneLineField(detail) + tab;
        break;
    default:
        break;
    }
    return line + tab;
}

bool SaveLoggedLines(const QString &logName, const QStringList &lines)
{
    TPossiblyDodgyTextStringlist out;
    out.SetText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    return out.SaveToFile(logName, TTextFileEncoding::Unicode());
}

// The pending change: a first line naming the format, then the log's line
// count before the change, the text's name (its own bytes, in hex), the size
// and SHA-256 digest (hex) of the text as the change leaves it, and the log
// line, in UTF-8.
const QByteArray PendingChangeFormat = QByteArrayLiteral("textwork pending source text change 1");
constexpr int PendingChangeFields = 6;
// A log line holds at most a hit's text and a file's name: a pending file
// larger than this is no pending change and is not read.
constexpr qint64 MaxPendingChangeBytes = 1 << 20;

QByteArray DigestOf(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

struct TPendingChange {
    qsizetype loggedBefore = 0;
    QByteArray nativeName;
    qint64 changedSize = 0;
    QByteArray changedDigest;
    QString line;
};

// False when there is no pending change or its file does not hold one.
bool ReadPendingChange(const QString &name, TPendingChange &change)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxPendingChangeBytes)
        return false;
    const QByteArrayList fields = file.readAll().split('\n');
    if (fields.size() != PendingChangeFields + 1 || fields[0] != PendingChangeFormat || !fields.last().isEmpty())
        return false;
    bool countRead = false, sizeRead = false;
    change.loggedBefore = fields[1].toLongLong(&countRead);
    change.nativeName = QByteArray::fromHex(fields[2]);
    change.changedSize = fields[3].toLongLong(&sizeRead);
    change.changedDigest = fields[4];
    change.line = QString::fromUtf8(fields[5]);
    return countRead && sizeRead && change.loggedBefore >= 0 && !change.nativeName.isEmpty() &&
           change.changedDigest.size() == 64;
}

// Whether the file holds the bytes the change left: a regular file of their
// size, read a block at a time up to that size.
bool FileHoldsChangedBytes(const TPendingChange &change)
{
    // Checked before it is opened: opening a pipe would wait for a writer.
    const QString name = DecodedFileName(change.nativeName);
    int64_t size = 0;
    if (!NamedFileIsRegular(name, &size) || size != change.changedSize)
        return false;
    QFile file;
    struct stat st {};
    if (!OpenNamedFile(file, name, QIODevice::ReadOnly) ||
        ::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != change.changedSize)
        return false;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (qint64 left = change.changedSize; left > 0;) {
        const qint64 n = file.read(block.data(), std::min<qint64>(left, block.size()));
        if (n <= 0)
            return false;
        digest.addData(QByteArrayView(block.constData(), n));
        left -= n;
    }
    return digest.result().toHex() == change.changedDigest;
}

}  // namespace

bool LogSourceTextModification(const QString &oldText, const QString &fileName, const QString &user,
                               const QString &timeStamp, const QString &detail, int64_t position,
                               TSourceTextAction action, QString &tag)
{
    if (!FinishPendingSourceTextChange())
        return false;
    const QString logName = SourceTextModificationLogName();
    QStringList lines;
    if (!LoggedLines(logName, lines))
        return false;
    lines.append(LogLine(lines.size() + 1, oldText, fileName, user, timeStamp, detail, position, action, tag));
    return SaveLoggedLines(logName, lines);
}

bool BeginLoggedSourceTextChange(const QString &oldText, const QString &fileName, const QString &user,
                                 const QString &timeStamp, const QString &detail, int64_t position,
                                 TSourceTextAction action, QByteArrayView changedBytes, QString &tag)
{
    if (!FinishPendingSourceTextChange())
        return false;
    QStringList lines;
    if (!LoggedLines(SourceTextModificationLogName(), lines))
        return false;
    const QString line =
        LogLine(lines.size() + 1, oldText, fileName, user, timeStamp, detail, position, action, tag);
    const QByteArray pending = PendingChangeFormat + '\n' + QByteArray::number(lines.size()) + '\n' +
                               NativeFileName(fileName).toHex() + '\n' +
                               QByteArray::number(changedBytes.size()) + '\n' + DigestOf(changedBytes) + '\n' +
                               line.toUtf8() + '\n';
    return QDir().mkpath(UserReadWriteFolder()) && SaveBytesAtomically(SourceTextPendingChangeName(), pending);
}

namespace {

// Logs the pending change when its text holds it (textHolds decides) and
// forgets it; false when the log could not be read or saved, the pending
// change then kept.
template <class TextHolds>
bool SettlePendingChange(const TextHolds &textHolds)
{
    const QString name = SourceTextPendingChangeName();
    if (!QFileInfo::exists(name))
        return true;
    TPendingChange change;
    if (ReadPendingChange(name, change) && textHolds(change)) {
        const QString logName = SourceTextModificationLogName();
        QStringList lines;
        if (!LoggedLines(logName, lines))
            return false;
        // More lines than before the change: its line was saved, and only
        // the pending file's removal was missed.
        if (lines.size() <= change.loggedBefore) {
            lines.append(change.line);
            if (!SaveLoggedLines(logName, lines))
                return false;
        }
    }
    return QFile::remove(name) || !QFileInfo::exists(name);
}

}  // namespace

bool FinishPendingSourceTextChange() { return SettlePendingChange(FileHoldsChangedBytes); }

bool LogPendingSourceTextChange()
{
    return SettlePendingChange([](const TPendingChange &) { return true; });
}

void DropPendingSourceTextChange() { QFile::remove(SourceTextPendingChangeName()); }

QString OriginalCopyName(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    QString base = info.fileName();
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    return info.dir().filePath(base + QStringLiteral(".original"));
}

namespace {

// Copies the text to a name nothing has yet, by both names' own bytes and
// with the text's own mode: a private text gets a private copy, and an
// earlier copy is never replaced. Through the shared save, so that the copy
// takes its name only when whole: a copy cut short would be kept as the
// text's first form from then on.
bool CopiedToNewFile(const QString &fileName, const QString &copy)
{
    QFile in;
    if (!OpenNamedFile(in, fileName, QIODevice::ReadOnly))
        return false;
    struct stat st {};
    if (::fstat(in.handle(), &st) != 0)
        return false;
    const mode_t mode = st.st_mode & 0777;
    TAtomicSave save;
    if (!save.begin(copy, nullptr, &mode))
        return false;
    save.keepAnyFileThere();
    qint64 copied = 0;
    for (;;) {
        const QByteArray chunk = in.read(qint64(1) << 20);
        if (in.error() != QFileDevice::NoError || !WriteWhole(save.device(), chunk))
            return false;
        if (chunk.isEmpty())
            break;
        copied += chunk.size();
    }
    return copied == st.st_size && save.commit();
}

}  // namespace

bool BackUpSourceTextOnce(const QString &fileName, QStringList &backedUp)
{
    if (fileName.isEmpty())
        return false;
    if (backedUp.contains(fileName))
        return true;
    const QString copy = OriginalCopyName(fileName);
    // "a.txt" and "a.htm" share "a.original": the copy made for one is no
    // backup of the other.
    for (const QString &done : std::as_const(backedUp))
        if (OriginalCopyName(done) == copy)
            return false;
    if (!NamedFileExists(copy) && !CopiedToNewFile(fileName, copy))
        return false;
    backedUp.append(fileName);
    return true;
}

int InsertTagIntoTextFile(const QString &fileName, QString &tag, int64_t bytePosition, bool unicode,
                          uint32_t codePage)
{
    tag = MakeUserTag(tag);
    if (bytePosition < 0)
        return 0;
    if (unicode) {
        if (bytePosition % 2 != 0)
            return 0;
        return InsertIntoFileW(fileName, tag, false, bytePosition / 2) ? int(tag.size()) : 0;
    }
    TCodePageStatus status;
    const QByteArray bytes = WideCharToMultiByte(codePage, 0, tag, &status);
    if (!status.ok)
        return 0;
    return InsertIntoFileA(fileName, bytes, false, bytePosition) ? int(bytes.size()) : 0;
}

// ---------------------------------------------------------------------------
// Edits addressed by byte

namespace {

uint16_t Utf16UnitAt(QByteArrayView bytes, qsizetype at, TTextFileEncodingKind kind)
{
    const auto low = uint8_t(bytes[at]), high = uint8_t(bytes[at + 1]);
    return kind == TTextFileEncodingKind::UTF16BE ? uint16_t((low << 8) | high) : uint16_t(low | (high << 8));
}

// The code point of the UTF-8 sequence at `at` and its length; 0 for a
// sequence that is cut off, overlong, a surrogate or beyond U+10FFFF.
int Utf8SequenceAt(QByteArrayView bytes, qsizetype at, char32_t &code)
{
    const auto lead = uint8_t(bytes[at]);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    const int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > bytes.size())
        return 0;
    code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = uint8_t(bytes[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

TSourceTextEncoding SourceTextEncodingOf(QByteArrayView bytes, bool recordedUTF16, uint8_t kindFlags,
                                         uint32_t codePage)
{
    TSourceTextEncoding encoding;
    encoding.codePage = codePage == 0 ? GetACP() : codePage;
    const auto set = [&encoding](TTextFileEncodingKind kind, int mark) {
        encoding.kind = kind;
        encoding.markBytes = mark;
        return encoding;
    };
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.startsWith("\xFF\xFE"))
        return set(TTextFileEncodingKind::UTF16LE, 2);
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.startsWith("\xFE\xFF"))
        return set(TTextFileEncodingKind::UTF16BE, 2);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return set(TTextFileEncodingKind::UTF8, 3);
    uint8_t kind = kindFlags & (fcAnsi | fcUTF8 | fcUTF16 | fcUTF16BigEndian);
    if (recordedUTF16 && !(kind & fcUTF16BigEndian))
        kind = fcUTF16;
    if (kind == 0)
        kind = FileBufferType(bytes);
    if (kind & fcUTF16BigEndian)
        return set(TTextFileEncodingKind::UTF16BE, 0);
    if (kind & fcUTF16)
        return set(TTextFileEncodingKind::UTF16LE, 0);
    if (kind & fcUTF8)
        return set(TTextFileEncodingKind::UTF8, 0);
    return set(TTextFileEncodingKind::EightBit, 0);
}

bool EncodedForSourceText(const QString &text, const TSourceTextEncoding &encoding, QByteArray &bytes)
{
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    switch (encoding.kind) {
    case TTextFileEncodingKind::UTF8:
        bytes = text.toUtf8();
        return true;
    case TTextFileEncodingKind::UTF16LE:
    case TTextFileEncodingKind::UTF16BE:
        bytes.reserve(text.size() * 2);
        for (const QChar c : text) {
            const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
            if (encoding.kind == TTextFileEncodingKind::UTF16BE)
                bytes.append(high).append(low);
            else
                bytes.append(low).append(high);
        }
        return true;
    case TTextFileEncodingKind::EightBit: {
        if (!IsSingleByteCodePage(encoding.codePage))
            return false;
        TCodePageStatus status;
        bytes = WideCharToMultiByte(encoding.codePage, 0, text, &status);
        return status.ok && !status.usedDefaultChar && bytes.size() == text.size();
    }
    }
    return false;
}

bool SourceStretchAt(QByteArrayView bytes, qsizetype from, int32_t units, const TSourceTextEncoding &encoding,
                     TSourceStretch &stretch)
{
    stretch = TSourceStretch();
    if (from < encoding.markBytes || from > bytes.size() || units < 0)
        return false;
    qsizetype at = from;
    switch (encoding.kind) {
    case TTextFileEncodingKind::UTF16LE:
    case TTextFileEncodingKind::UTF16BE:
        if (from % 2 != 0 || from + qsizetype(units) * 2 > bytes.size())
            return false;
        if (units > 0 && QChar::isLowSurrogate(Utf16UnitAt(bytes, from, encoding.kind)))
            return false;
        for (int32_t i = 0; i < units; ++i, at += 2) {
            stretch.unitStarts.append(at);
            stretch.text.append(QChar(Utf16UnitAt(bytes, at, encoding.kind)));
        }
        break;
    case TTextFileEncodingKind::UTF8:
        while (stretch.text.size() < units) {
            if (at >= bytes.size())
                return false;
            char32_t code = 0;
            const int length = Utf8SequenceAt(bytes, at, code);
            if (length == 0)
                return false;
            const QString character = QString::fromUcs4(&code, 1);
            for (qsizetype i = 0; i < character.size(); ++i)
                stretch.unitStarts.append(at);
            stretch.text.append(character);
            at += length;
        }
        break;
    case TTextFileEncodingKind::EightBit: {
        if (!IsSingleByteCodePage(encoding.codePage) || from + units > bytes.size())
            return false;
        TCodePageStatus status;
        stretch.text = MultiByteToWideChar(encoding.codePage, 0, bytes.sliced(from, units), &status);
        if (!status.ok || stretch.text.size() != units)
            return false;
        for (int32_t i = 0; i < units; ++i)
            stretch.unitStarts.append(from + i);
        at = from + units;
        break;
    }
    }
    stretch.unitStarts.append(at);
    return true;
}

QByteArray WithSourceTextEdits(const QByteArray &bytes, const QList<TSourceTextEdit> &edits)
{
    QByteArray out;
    qsizetype done = 0;
    for (const TSourceTextEdit &edit : edits) {
        out.append(bytes.mid(done, edit.at - done));
        out.append(edit.inserted);
        done = edit.at + edit.removed;
    }
    out.append(bytes.mid(done));
    return out;
}

int64_t PositionAfterSourceTextEdits(int64_t position, const QList<TSourceTextEdit> &edits)
{
    int64_t moved = position;
    for (const TSourceTextEdit &edit : edits)
        if (edit.at < position || (edit.at == position && edit.removed == 0))
            moved += edit.inserted.size() - edit.removed;
    return moved;
}

QList<TSourceTextEdit> SpaceReplacementEdits(const TSourceStretch &stretch, const TSourceTextEncoding &,
                                             const QByteArray &replacement)
{
    QList<TSourceTextEdit> edits;
    bool inTag = false;
    for (qsizetype i = 0; i < stretch.text.size(); ++i) {
        const QChar c = stretch.text[i];
        if (c == QLatin1Char('<'))
            inTag = true;
        else if (c == QLatin1Char('>'))
            inTag = false;
        else if (c == QLatin1Char(' ') && !inTag)
            edits.append({stretch.unitStarts[i], stretch.unitStarts[i + 1] - stretch.unitStarts[i], replacement});
    }
    return edits;
}

bool NextSourceTextModificationTag(const QString &user, QString &tag)
{
    if (!FinishPendingSourceTextChange())
        return false;
    QStringList lines;
    if (!LoggedLines(SourceTextModificationLogName(), lines))
        return false;
    tag = LogTag(user, lines.size() + 1);
    return true;
}

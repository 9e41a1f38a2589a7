#include "corpus/sourcetext_edits.h"

#include "outside/code_pages.h"
#include "outside/file_insertion.h"
#include "outside/file_utils.h"
#include "outside/possibly_dodgy_text_stringlist.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

const std::array<QString, 4> SourceTextActionNames = {QString(), QStringLiteral("SET"),
                                                      QStringLiteral("SEARCHWORD"), QStringLiteral("UNDO")};

namespace {

// Texts larger than this are not loaded whole for an edit.
constexpr qint64 MaxEditedTextSize = MaxDodgyTextFileSize;

bool ReadEditableFile(const QString &fileName, QByteArray &bytes)
{
    if (!FileMayBeChanged(fileName))
        return false;
    QFile file(fileName);
    if (file.size() >= MaxEditedTextSize || !file.open(QIODevice::ReadOnly))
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

QString ReplaceSpacesInFileRangeW(const QString &fileName, QChar replacement, int64_t start, int64_t length)
{
    QByteArray bytes;
    if (!ReadEditableFile(fileName, bytes))
        return {};
    TTextFileEncoding encoding;
    QString text = TPossiblyDodgyTextStringlist::DecodedText(bytes, encoding);
    // Only a text that its encoding gives back byte for byte can be saved
    // again without changing more than the spaces.
    if (TPossiblyDodgyTextStringlist::EncodedText(text, encoding) != bytes)
        return {};
    qsizetype first = 0, end = 0;
    if (!RangeWithin(start, length, text.size(), first, end))
        return {};
    const QString before = text.mid(first, end - first);
    ReplaceSpacesOutsideTags(text, first, end, replacement);
    const QByteArray changed = TPossiblyDodgyTextStringlist::EncodedText(text, encoding);
    if (changed != bytes && !SaveBytesAtomically(fileName, changed))
        return {};
    return before;
}

QByteArray ReplaceSpacesInFileRangeA(const QString &fileName, char replacement, int64_t start, int64_t length)
{
    QByteArray bytes;
    if (!ReadEditableFile(fileName, bytes))
        return {};
    qsizetype first = 0, end = 0;
    if (!RangeWithin(start, length, bytes.size(), first, end))
        return {};
    const QByteArray before = bytes.mid(first, end - first);
    QByteArray changed = bytes;
    ReplaceSpacesOutsideTags(changed, first, end, replacement);
    if (changed != bytes && !SaveBytesAtomically(fileName, changed))
        return {};
    return before;
}

QString SourceTextModificationLogName()
{
    return QDir(UserReadWriteFolder()).filePath(QStringLiteral("source text modifications.txt"));
}

bool LogSourceTextModification(const QString &oldText, const QString &fileName, const QString &user,
                               const QString &timeStamp, const QString &detail, int64_t position,
                               TSourceTextAction action, QString &tag)
{
    const QString logName = SourceTextModificationLogName();
    TPossiblyDodgyTextStringlist log;
    if (QFileInfo::exists(logName) && !log.LoadFromFile(logName))
        return false;
    QStringList lines = log.Lines();
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    const QString number = QString::number(lines.size() + 1);
    const QString tagBase = user.isEmpty() ? QStringLiteral("_") + number : user + number;
    const QString userWritten = user.isEmpty() ? SignedInUserName() : user;
    tag = MakeUserTag(tagBase);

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
    line += tab;
    lines.append(line);

    TPossiblyDodgyTextStringlist out;
    out.SetText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    return out.SaveToFile(logName, TTextFileEncoding::Unicode());
}

QString OriginalCopyName(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    QString base = info.fileName();
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    return info.dir().filePath(base + QStringLiteral(".original"));
}

bool BackUpSourceTextOnce(const QString &fileName, QStringList &backedUp)
{
    if (fileName.isEmpty())
        return false;
    if (backedUp.contains(fileName))
        return true;
    const QString copy = OriginalCopyName(fileName);
    if (!QFileInfo::exists(copy) && !QFile::copy(fileName, copy))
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

/*
 * Turns arbitrary text into usable file names, finds names not yet taken and resolves typed names
 * and paths. SafeFileName replaces characters first and only then cuts to a byte limit, since the
 * cutting relies on surrogates being paired by then; SafeFilePath joins its result to a folder.
 * The numbering and the lookup of typed names ask the disk whether a name exists, so their answers
 * hold only for that moment.
 */
#include "file_names.h"

#include "myfilehandling.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int kMaxExtensionChars = 16;

bool badChar(QChar c) { return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F; }

// name with every unsafe character replaced.
QString replacedUnsafe(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // A proper pair is one character and passes whole; a lone surrogate has no UTF-8 form and
        // becomes an underscore.
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            out += c;
            out += name[++i];
        } else if (c.isSurrogate() || badChar(c)) {
            out += QLatin1Char('_');
        } else {
            out += c;
        }
    }
    return out;
}

qsizetype utf8Size(QStringView s) { return s.toUtf8().size(); }

// The longest start of s that fits maxBytes of UTF-8 without splitting a
// surrogate pair.
QString cutToBytes(const QString &s, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype units = s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
        const qsizetype need = utf8Size(QStringView(s).mid(i, units));
        if (bytes + need > maxBytes)
            break;
        bytes += need;
        i += units;
    }
    return s.left(i);
}

}  // namespace

QString SafeFileName(const QString &name, int maxBytes)
{
    if (maxBytes < 1)
        maxBytes = 1;
    QString safe = replacedUnsafe(name);
    if (safe.isEmpty())
        return QStringLiteral("_");
    // The names "." and ".." mean folders, so a name of dots alone becomes underscores of the same
    // length.
    if (safe.count(QLatin1Char('.')) == safe.size())
        safe.fill(QLatin1Char('_'));
    if (utf8Size(safe) <= maxBytes)
        return safe;
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    QString extension;
    // A leading dot starts no extension, and an extension that is too long or would leave no byte
    // for the stem is cut like the rest. With maxBytes 10, "abcdefghijk.txt" keeps ".txt" and 6
    // bytes of stem: "abcdef.txt".
    if (dot > 0 && safe.size() - dot <= kMaxExtensionChars + 1 && utf8Size(QStringView(safe).mid(dot)) < maxBytes)
        extension = safe.mid(dot);
    const QString stem = safe.left(safe.size() - extension.size());
    QString cut = cutToBytes(stem, maxBytes - utf8Size(extension)) + extension;
    // Cutting can leave a name of dots only ("..x" cut to "..").
    if (cut.isEmpty() || cut.count(QLatin1Char('.')) == cut.size())
        cut = QString(qMax<qsizetype>(1, cut.size()), QLatin1Char('_'));
    return cut;
}

QString SafeFilePath(const QString &folder, const QString &name, int maxBytes)
{
    return QDir(folder).filePath(SafeFileName(name, maxBytes));
}

QString RemoveDotsFromFilename(const QString &name)
{
    QString result = name;
    result.remove(QLatin1Char('.'));
    return result.isEmpty() ? QStringLiteral("_") : result;
}

QString FreeNumberedName(const QString &name, const std::function<bool(const QString &)> &held)
{
    if (!held(name))
        return name;
    const qsizetype nameStart = name.lastIndexOf(u'/') + 1;
    const qsizetype lastDot = name.lastIndexOf(u'.');
    // A dot in a folder's name or at the start of the file name begins no extension: ".profile"
    // gives ".profile (2)", "a.txt" gives "a (2).txt".
    const qsizetype dot = lastDot > nameStart ? lastDot : -1;
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    // There is no upper limit, so held must turn false for some number.
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + extension;
        if (!held(candidate))
            return candidate;
    }
}

QString FreeNumberedName(const QString &name)
{
    return FreeNumberedName(name, [](const QString &candidate) { return NamedFileExists(candidate); });
}

QString TypedFileName(const QString &typed)
{
    if (typed.isEmpty() || NamedFileExists(typed))
        return typed;
    // Only bytes from 80 hex up are matched; an escape for an ASCII character stays as typed.
    static const QRegularExpression escapedByte(QStringLiteral("\\\\x([89A-Fa-f][0-9A-Fa-f])"));
    // The bytes the name stands for, decoded again as the walker decodes a
    // name: escapes that spell UTF-8 give the characters they spell.
    QByteArray bytes;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = escapedByte.globalMatch(typed); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bytes += NativeFileName(typed.mid(from, m.capturedStart() - from));
        bytes += char(m.captured(1).toUInt(nullptr, 16));
        from = m.capturedEnd();
    }
    if (from == 0)
        return typed;
    bytes += NativeFileName(typed.mid(from));
    const QString held = DecodedFileName(bytes);
    return NamedFileExists(held) ? held : typed;
}

QString CanonicalOrCleanPath(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString canonical = QFileInfo(trimmed).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the fallback then only tidies the
    // text, without resolving links.
    return canonical.isEmpty() ? QDir::cleanPath(QDir(trimmed).absolutePath()) : canonical;
}

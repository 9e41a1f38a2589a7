#include "programs/diskkit/diskkit_splitter.h"

#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/possibly_dodgy_text_stringlist.h"
#include "outside/sysutils_format.h"
#include "outside/text_conversion_routines.h"
#include "outside/user_input_wildcard_parsing.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

bool IsWildcardCode(QChar c)
{
    const char16_t u = c.unicode();
    return u == ONE_LETTER_CODE || u == DIGITS_CODE || u == ANY_RUN_CODE || u == ONE_CHARACTER_CODE;
}

// The most characters of a title a piece's file name takes.
constexpr qsizetype TitleNameChars = 50;

// The title's first TitleNameChars characters (a surrogate pair kept whole), made safe
// for a file name; empty when nothing is left. Leading dots are dropped, so
// that no piece becomes a hidden file.
QString TitleForFileName(const QString &title)
{
    qsizetype cut = std::min<qsizetype>(title.size(), TitleNameChars);
    if (cut > 0 && cut < title.size() && title.at(cut - 1).isHighSurrogate())
        --cut;
    QString text = title.left(cut).trimmed();
    while (text.startsWith(u'.'))
        text.remove(0, 1);
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    return SafeFileName(text).trimmed();
}

}  // namespace

TSplitterPattern MakeSplitterPattern(const QString &separator)
{
    TSplitterPattern result;
    QString text = separator;
    Parse_Retain(text, 0);
    Parse_Translate(text, u'^', ONE_LETTER_CODE);
    Parse_Translate(text, u'#', DIGITS_CODE);
    Parse_Translate(text, u'*', ANY_RUN_CODE);
    Parse_Translate(text, u'?', ONE_CHARACTER_CODE);
    Parse_Restore(text, 0);
    result.pattern = text;
    qsizetype first = 0;
    while (first < text.size() && !IsWildcardCode(text.at(first)))
        ++first;
    result.start = text.left(first);
    for (qsizetype i = first; i < text.size(); ++i)
        if (!IsWildcardCode(text.at(i)))
            result.end.append(text.at(i));
    return result;
}

bool IsSeparatorLine(const QString &line, const TSplitterPattern &pattern)
{
    if (pattern.start.isEmpty() || line.isEmpty() || line.at(0) != pattern.start.at(0) || !line.startsWith(pattern.start))
        return false;
    if (!pattern.end.isEmpty() && !line.contains(pattern.end))
        return false;
    const QStringView rest = QStringView(line).mid(pattern.start.size());
    const QStringView wild = QStringView(pattern.pattern).mid(pattern.start.size());
    for (qsizetype j = 0; j < wild.size() && j < rest.size(); ++j) {
        const QChar c = rest.at(j);
        switch (wild.at(j).unicode()) {
        case ANY_RUN_CODE:
            return true;
        case DIGITS_CODE:
            if (!c.isDigit())
                return false;
            break;
        case ONE_CHARACTER_CODE:
            if (!c.isLetterOrNumber() && !c.isPunct())
                return false;
            break;
        case ONE_LETTER_CODE:
            if (!c.isLetter())
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

QString SplitterSeparatorProblem(const QString &separator)
{
    if (separator.isEmpty())
        return _MVChooseAnEndOfTextSeparator;
    if (QStringLiteral("^#*?").contains(separator.at(0)))
        return _MVEndOfTextSeparatorMustntStartWild;
    return {};
}

int32_t TTextSplitter::SplitOneFile(QStringList &workList, const QString &fileName)
{
    workList.clear();
    pieces_ = 0;
    title_.clear();
    TPossiblyDodgyTextStringlist file;
    QString why;
    const QFileInfo info(fileName);
    // A name with bytes that are not UTF-8 is read by those bytes and shown,
    // and its pieces' folder named, with them as \xNN.
    const QString shownName = FileNameForDisplay(info.fileName());
    if (!file.LoadFromFile(fileName, &why)) {
        workList.append(shownName + QStringLiteral(": ") + why);
        return 0;
    }
    lines_ = file.Lines();
    unicode_ = file.Encoding().kind != TTextFileEncodingKind::EightBit;
    codePage_ = file.Encoding().codePage;

    QString pieceFolder = settings_.destination.endsWith(u'/') ? settings_.destination : settings_.destination + u'/';
    // The source's sub-folders are mirrored under readable names too: a
    // byte that is not UTF-8 in one is spelt \xNN, so two such folders stay
    // apart and the pieces can be written and shown.
    const QString relative = FileNameForDisplay(NewSubFolderFrom(fileName, settings_.source));
    if (!relative.isEmpty())
        pieceFolder += relative + u'/';
    pieceFolder += RemoveDotsFromFilename(shownName);

    const int n = int(lines_.size());
    workList.append(Format(_MVFilenameNmanyLines, {shownName, double(n)}));
    int next = 0;
    int run = 0;
    for (int i = 0; i < n; ++i) {
        ++run;
        if (i % 10000 == 0) {
            if (OnLineProgress)
                OnLineProgress(i, n);
            MyYieldProcess();
        }
        const QString &line = lines_.at(i);
        if (line.isEmpty())
            continue;
        if (run == settings_.titleLines - 1)
            title_ = line;
        if (!IsSeparatorLine(line, settings_.pattern))
            continue;
        if (i > 0 && run >= settings_.minSize && run <= settings_.maxSize) {
            if (settings_.endOfText) {
                WritePiece(workList, pieceFolder, next, i);
                next = i + 1;
            } else {
                WritePiece(workList, pieceFolder, next, i - 1);
                next = i;
            }
            while (next < n - 1 && lines_.at(next).isEmpty())
                ++next;
        }
        run = 0;
        title_.clear();
    }
    const int left = n - next;
    if (pieces_ > 0 && left >= settings_.minSize && left <= settings_.maxSize)
        WritePiece(workList, pieceFolder, next, n - 1);
    lines_.clear();
    return pieces_;
}

bool TTextSplitter::WritePiece(QStringList &workList, const QString &pieceFolder, int first, int last)
{
    QString folder = pieceFolder + u'/';
    if (pieces_ >= 512)
        folder += QString::number(pieces_ / 512) + u'/';
    QStringList piece;
    for (int i = std::max(0, first); i <= last && i < lines_.size(); ++i)
        piece.append(lines_.at(i));
    if (settings_.bracketFirst && !piece.isEmpty()) {
        QString head = piece.first().trimmed();
        if (!head.startsWith(u'<'))
            head.prepend(u'<');
        if (!head.endsWith(u'>'))
            head.append(u'>');
        piece.first() = head;
    }
    const int32_t number = settings_.endOfText ? pieces_ + 1 : pieces_;
    QString name = QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')) + QStringLiteral(".txt");
    const QString title = title_.isEmpty() ? QString() : TitleForFileName(title_);
    if (!title.isEmpty())
        name = title + u' ' + name;
    TPossiblyDodgyTextStringlist out;
    out.SetText(piece.isEmpty() ? QString() : piece.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    const TTextFileEncoding encoding =
        unicode_ ? TTextFileEncoding::Unicode() : TTextFileEncoding{TTextFileEncodingKind::EightBit, codePage_, false};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    out.WriteLines(buffer, encoding);
    const QByteArray bytes = buffer.data();
    // A file already there (an older piece, or the user's own) is never
    // replaced: the piece goes beside it, and the work list names it. A file
    // with the piece's very bytes is this piece, as a run ended part-way
    // left it: kept as it is, not written again beside itself.
    bool there = false;
    const QString fileName = FreeNumberedName(folder + SafeFileName(name), [&](const QString &candidate) {
        if (!NamedFileExists(candidate))
            return false;
        int64_t size = -1;
        QFile held;
        there = NamedFileIsRegular(candidate, &size) && size == bytes.size() &&
                OpenNamedFile(held, candidate, QIODevice::ReadOnly) && held.readAll() == bytes;
        return !there;
    });
    // The folders this piece makes, deepest first: a piece that cannot be
    // written leaves none of them behind empty.
    QStringList making;
    for (QString at = QDir::cleanPath(folder); !at.isEmpty() && !DriveAndFolderExist(at);
         at = QFileInfo(at).path())
        making.append(at);
    QString why;
    if (!there && (!QDir().mkpath(folder) || !SaveBytesAtomically(fileName, bytes, &why))) {
        for (const QString &made : std::as_const(making))
            QDir().rmdir(made);
        const QString failure =
            FileNameForDisplay(fileName) + QStringLiteral(": ") + (why.isEmpty() ? QStringLiteral("cannot be written") : why);
        workList.append(failure);
        failures_.append(failure);
        return false;
    }
    ++pieces_;
    workList.append(QLocale().toString(pieces_) + u' ' + fileName);
    return true;
}

/*
 * Derives dates and folder names from file names, and finds files that are empty or interrupted by
 * zeros, deleting them when allowed. The two mask functions lay a mask over the bare name,
 * character by character, and touch no file. For holes, THoleFinder::HandleFile scans one file
 * with ScanFileForHole, asks MayDelete whether it may go, and adds any outcome worth reporting to
 * the caller's list. Counters and "to all" answers stay in the finder between files, so Summary
 * belongs after the last HandleFile.
 */
#include "programs/diskkit/diskkit_file_tasks.h"

#include "outside/code_pages.h"
#include "outside/generalruntime_const.h"
#include "outside/myfilehandling.h"
#include "outside/sysutils_format.h"
#include "programs/diskkit/diskkit_texts.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace {

// Digits gathered for one field: at most 9 count, so a long run cannot
// overflow; such a number is no valid year, month or day anyway.
int32_t DigitsValue(const QString &digits)
{
    // DateFromFileName takes -1 as a missing field: without a year there is no date, while month
    // and day get defaults.
    if (digits.isEmpty())
        return -1;
    if (digits.size() > 9)
        return -2;
    return digits.toInt();
}

}  // namespace

// Walks mask and name in step; the letters Y, M and D, in either case, say which field the digits
// beneath them belong to. "*YYYYMMDD" on "IMG_20190412.jpg" skips "IMG_" and yields 2019, 4 and
// 12.
TFileNameDate DateFromFileName(const QString &mask, const QString &fileName)
{
    TFileNameDate result;
    if (mask.isEmpty() || fileName.isEmpty())
        return result;
    const QString fileOnly = QFileInfo(fileName).fileName();
    const qsizetype dot = fileOnly.lastIndexOf(u'.');
    QString name = dot > 0 ? fileOnly.left(dot) : fileOnly;
    qsizetype firstNumber = -1;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name.at(i) >= u'0' && name.at(i) <= u'9') {
            firstNumber = i;
            break;
        }
    if (firstNumber < 0)
        return result;
    QString m = mask;
    if (m.startsWith(u'*')) {
        name = name.mid(firstNumber);
        m.remove(0, 1);
    }

    char16_t field = 0;
    QString digits;
    int32_t year = -1, month = -1, day = -1;
    auto store = [&]() {
        const int32_t value = DigitsValue(digits);
        if (field == u'Y')
            year = value;
        else if (field == u'M')
            month = value;
        else if (field == u'D')
            day = value;
        digits.clear();
    };
    for (qsizetype i = 0; i < m.size() && i < name.size(); ++i) {
        const char16_t c = m.at(i).toUpper().unicode();
        // A new letter closes the field before it. The first one closes nothing, as field is still
        // 0. A letter that returns later overwrites its earlier value.
        if ((c == u'Y' || c == u'M' || c == u'D') && c != field) {
            store();
            field = c;
        }
        // Other mask characters do not end a field: "YYYY?" on "20195" reads the year 20195.
        if (field != 0 && name.at(i) >= u'0' && name.at(i) <= u'9')
            digits.append(name.at(i));
    }
    // No further letter follows to close the last field.
    store();
    if (year < 0)
        return result;
    if (year < 100)
        year += 1900;
    // Missing parts fall in the middle: "YYYY" on "2003 trip" gives 15 July 2003.
    if (day < 0)
        day = 15;
    if (month < 0)
        month = 7;
    if (!QDate(year, month, day).isValid())
        return result;
    result.year = year;
    result.month = month;
    result.day = day;
    return result;
}

QString SubFolderNameFromMask(const QString &mask, const QString &fileName)
{
    QString letters = mask;
    letters.remove(u'*');
    const QString fileOnly = QFileInfo(fileName).fileName();
    const qsizetype dot = fileOnly.lastIndexOf(u'.');
    const QString base = dot > 0 ? fileOnly.left(dot) : fileOnly;
    QString name;
    for (qsizetype i = 0; i < letters.size() && i < base.size(); ++i)
        if (letters.at(i) != u'?')
            name.append(base.at(i));
    // A leading dot would hide the folder, and the files moved into it.
    if (name.startsWith(u'.'))
        return {};
    return name;
}

// The hole is the first zero character, and reading stops there. readable stays false when opening
// or reading fails, so test it before the other fields.
THoleScan ScanFileForHole(const QString &fileName)
{
    THoleScan scan;
    QFile file;
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly))
        return scan;
    scan.size = file.size();
    if (scan.size == 0) {
        scan.readable = true;
        scan.empty = true;
        return scan;
    }
    constexpr qint64 block = 1 << 20;
    QByteArray bytes = file.read(std::min<qint64>(block, scan.size));
    // Read ahead of the loop because the first block settles the character width. Counted in
    // single bytes, UTF-16 Latin text would show a hole at offset 1.
    const bool utf16 = bytes.size() >= 3 && (UnicodeSigned(bytes.constData(), bytes.size()) ||
                                             (bytes.at(0) != 0 && bytes.at(1) == 0));
    const int width = utf16 ? 2 : 1;
    qint64 bytesRead = 0;
    qint64 contentUnits = -1;  // units before the first zero, once found
    QByteArray carry;          // an odd byte of UTF-16 left from the last block
    QByteArray sampleBytes;
    while (!bytes.isEmpty()) {
        // data begins with the carried byte, so its file offset lies that much before bytesRead;
        // take it before bytesRead grows.
        const qint64 blockStart = bytesRead - carry.size();
        bytesRead += bytes.size();
        QByteArray data = carry + bytes;
        const qsizetype usable = data.size() - data.size() % width;
        carry = data.mid(usable);
        for (qsizetype i = 0; contentUnits < 0 && i < usable; i += width) {
            const bool zero = utf16 ? (data.at(i) == 0 && data.at(i + 1) == 0) : data.at(i) == 0;
            if (zero) {
                contentUnits = (blockStart + i) / width;
                sampleBytes = data.mid(i + width, 50 * width);
            }
        }
        if (contentUnits >= 0)
            break;
        bytes = file.read(block);
    }
    // An empty read means either the end or a failure. Without this check a failed read would look
    // like a file shorter than its size, a hole, and could get the file deleted.
    if (file.error() != QFileDevice::NoError)
        return scan;
    scan.readable = true;
    if (contentUnits >= 0) {
        scan.hasHole = true;
    } else {
        // No zero: whole unless the file ended before its size.
        contentUnits = bytesRead / width;
        scan.hasHole = bytesRead < scan.size;
    }
    if (scan.hasHole) {
        // Units are turned back into bytes: in a 1000-byte UTF-16 file with its first zero at unit
        // 125, 2 * 125 * 100 / 1000 gives 25.
        scan.percent = int32_t(std::lround(double(width) * double(contentUnits) * 100.0 / double(scan.size)));
        if (utf16)
            scan.sample = QString::fromUtf16(reinterpret_cast<const char16_t *>(sampleBytes.constData()),
                                             sampleBytes.size() / 2);
        else
            scan.sample = MultiByteToWideChar(CP_ACP, 0, sampleBytes);
        scan.sample.replace(QChar(0), QLatin1Char(' '));
    }
    return scan;
}

QString HoleQuestionText(const QString &shown, const THoleScan &scan)
{
    QString found = QLatin1Char('"') + shown + QLatin1Char('"');
    // The question is about keeping, so No is the deleting answer, the reverse of MayDelete's
    // result.
    if (scan.empty)
        found += QStringLiteral(" is empty (0 bytes).");
    else
        found += QStringLiteral(" has a hole %1% of the way in").arg(scan.percent) +
                 (scan.sample.isEmpty() ? QString() : QStringLiteral(", followed by \"") + scan.sample + u'"') + u'.';
    return found + QStringLiteral("\r\rKeep this file?\r"
                                  "Yes: keep it.\r"
                                  "No: DELETE it.\r"
                                  "Yes to All: keep it and every later file found in this run.\r"
                                  "No to All: DELETE it and every later file found, without asking again.\r"
                                  "Cancel: keep it.");
}

bool THoleFinder::MayDelete(const QString &shown, const THoleScan &scan)
{
    // skipAll_ must be tested before keepAsking_: SkipAll clears keepAsking_ too, and that alone
    // would mean deleting without asking.
    if (!deleteAllFound || skipAll_)
        return false;
    if (!confirmFirst || !keepAsking_)
        return true;
    // Nobody to ask: a file is never deleted unconfirmed.
    if (!Ask)
        return false;
    switch (Ask(shown, scan)) {
    case THoleAnswer::Delete:
        return true;
    case THoleAnswer::DeleteAll:
        keepAsking_ = false;
        return true;
    case THoleAnswer::SkipAll:
        keepAsking_ = false;
        skipAll_ = true;
        return false;
    case THoleAnswer::Skip:
    case THoleAnswer::Dismissed:
        break;
    }
    return false;
}

void THoleFinder::HandleFile(const QString &fileName, QStringList &lines)
{
    const THoleScan scan = ScanFileForHole(fileName);
    // The file is acted on by its own name; the user reads it with any
    // bytes that are not UTF-8 spelt out.
    const QString shown = FileNameForDisplay(fileName);
    if (!scan.readable) {
        ++unreadable;
        lines.append(shown + QStringLiteral(": cannot be read; left as it is"));
        return;
    }
    if (!scan.empty && !scan.hasHole)
        return;
    // Each file raises at most one counter, which Summary's subtraction relies on. holes_deleted
    // includes deleted empty files.
    if (MayDelete(shown, scan)) {
        if (RemoveNamedFile(fileName)) {
            ++holes_deleted;
            lines.append(Format(scan.empty ? _MVSDeletedAsZeroSize : _MVSDeleted, {shown}));
            return;
        }
        lines.append(shown + QStringLiteral(": cannot be deleted"));
        // An empty file counts neither as skipped nor as holed.
        if (scan.hasHole)
            ++holes_skipped;
        else
            ++empty_kept;
        return;
    }
    if (scan.empty) {
        ++empty_kept;
        lines.append(Format(_MVSHasZeroSize, {shown}));
        return;
    }
    ++holes_skipped;
    lines.append(Format(deleteAllFound ? _MVSSkipped : _MVFileHasaHole, {shown}));
}

QStringList THoleFinder::Summary(int32_t found) const
{
    // Files without holes are those read whole, neither holed nor empty.
    const int32_t without = std::max(0, found - holes_deleted - holes_skipped - empty_kept - unreadable);
    // With 200 found, 3 deleted, 5 skipped, 1 empty kept and 1 unreadable, 190 remain, or 95%.
    // Nothing found gives 0 rather than a division by zero.
    const int32_t percent = found > 0 ? int32_t(std::lround(double(without) * 100.0 / double(found))) : 0;
    QStringList lines{Format(_MVNmanyDeleted, {double(holes_deleted)})};
    if (empty_kept > 0)
        lines.append(Format(kDiskkitNmanyEmptyKept, {double(empty_kept)}));
    lines.append(QLocale().toString(without) + u'(' + QString::number(percent) + QStringLiteral("%) ") + _MVWithoutHoles);
    return lines;
}

/*
 * Finds how far two files agree and turns that into findings. Compare checks both names, then has
 * CompareContents walk the raw bytes, and walks them again with line ends folded only when the
 * first difference touches a CR. Each walk opens both files afresh and pulls blocks through one
 * TBlockReader per file, which does the folding. Sizes, permissions, times and identity come from
 * the stat taken during the name check, not from the walk.
 */
#include "file_comparer.h"

#include "generalruntime_const.h"
#include "myfilehandling.h"
#include "mykpsmall.h"
#include "sysutils_format.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kBlock = 1 << 20;

const QString kCannotBeRead = QStringLiteral("%s cannot be read: %s");
const QString kNotAFile = QStringLiteral("%s is not a file");

// Reads a file in blocks; with line ends folded, every CR LF gives LF.
class TBlockReader {
public:
    TBlockReader(QFile &file, bool foldLineEnds) : file_(file), fold_(foldLineEnds) {}
    // The next bytes; empty at the end or on an error (failed() then tells).
    QByteArray Next()
    {
        QByteArray raw = file_.read(kBlock);
        if (raw.isEmpty()) {
            if (file_.error() != QFileDevice::NoError)
                failed_ = true;
            // A CR held back from the last block has no LF after it once the file ends, so it is
            // an ordinary byte and is handed out here.
            if (pendingCR_) {
                pendingCR_ = false;
                return QByteArray(1, '\r');
            }
            return raw;
        }
        if (!fold_)
            return raw;
        QByteArray out;
        out.reserve(raw.size() + 1);
        qsizetype i = 0;
        // The held CR goes out only when this block does not begin with LF; if it does, the pair
        // folds and the loop below adds the LF.
        if (pendingCR_) {
            pendingCR_ = false;
            if (raw[0] != '\n')
                out.append('\r');
        }
        for (; i < raw.size(); ++i) {
            const char c = raw[i];
            // Whether a CR belongs to a pair depends on the byte after it, so one that ends the
            // block waits in pendingCR_ for the next call. A CR before LF is dropped and the LF
            // copied on the next turn: CR CR LF gives CR LF.
            if (c == '\r') {
                if (i + 1 == raw.size()) {
                    pendingCR_ = true;
                    continue;
                }
                if (raw[i + 1] == '\n')
                    continue;
            }
            out.append(c);
        }
        return out;
    }
    bool failed() const { return failed_; }

private:
    QFile &file_;
    bool fold_;
    bool pendingCR_ = false;
    bool failed_ = false;
};

bool StatOf(const QString &name, struct stat &st)
{
    return ::stat(NativeFileName(name).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// What the system says when the file is opened for reading ("Permission
// denied"); empty when it opens.
QString WhyNotOpened(const QString &name)
{
    const int fd = ::open(NativeFileName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString CannotBeRead(const QString &name, const QString &why)
{
    return Format(kCannotBeRead, {FileNameForDisplay(name), why});
}

// Why a named file cannot be compared: missing, not a file, or unreadable
// (with the system's reason); empty when it can be.
QString ProblemOf(const QString &name, struct stat &st)
{
    if (name.isEmpty())
        return QString(_MVNoFileSpecified);
    if (!StatOf(name, st)) {
        // A second stat tells a name that exists but is a folder or device from one that leads
        // nowhere, which is reported as not found.
        if (::stat(NativeFileName(name).constData(), &st) == 0)
            return Format(kNotAFile, {FileNameForDisplay(name)});
        return Format(_MVXNotFound, {FileNameForDisplay(name)});
    }
    const QString why = WhyNotOpened(name);
    return why.isEmpty() ? QString() : CannotBeRead(name, why);
}

}  // namespace

TContentsResult CompareContents(const QString &name1, const QString &name2, bool foldLineEnds)
{
    TContentsResult result;
    // By the names' own bytes: a name that is not UTF-8 is compared too.
    QFile file1;
    QFile file2;
    for (const auto &[file, name] : {std::pair<QFile *, const QString *>{&file1, &name1}, {&file2, &name2}}) {
        if (!OpenNamedFile(*file, *name, QIODevice::ReadOnly)) {
            const QString why = WhyNotOpened(*name);
            result.error = CannotBeRead(*name, why.isEmpty() ? file->errorString() : why);
            return result;
        }
    }
    TBlockReader reader1(file1, foldLineEnds);
    TBlockReader reader2(file2, foldLineEnds);
    QByteArray block1, block2;
    qsizetype at1 = 0, at2 = 0;
    bool differs = false;
    for (;;) {
        // Each side is refilled only when its block is used up. Folding can shorten the blocks by
        // different amounts, so the two positions may drift apart and cannot share one offset. A
        // length counts a block when it is fetched, not when it is compared.
        if (at1 == block1.size()) {
            block1 = reader1.Next();
            at1 = 0;
            result.length1 += block1.size();
        }
        if (at2 == block2.size()) {
            block2 = reader2.Next();
            at2 = 0;
            result.length2 += block2.size();
        }
        // Must come before the test for empty blocks: a failed read also gives an empty block and
        // would pass for the end of the file.
        if (reader1.failed() || reader2.failed()) {
            result.error = reader1.failed() ? CannotBeRead(name1, file1.errorString()) : CannotBeRead(name2, file2.errorString());
            return result;
        }
        if (block1.isEmpty() || block2.isEmpty())
            break;
        const qsizetype n = std::min(block1.size() - at1, block2.size() - at2);
        if (std::memcmp(block1.constData() + at1, block2.constData() + at2, size_t(n)) != 0) {
            qsizetype k = 0;
            while (block1[at1 + k] == block2[at2 + k])
                ++k;
            // firstDifference already holds the bytes matched in earlier rounds, so adding k gives
            // the offset in the whole file, or in the folded text when folding. For "a" CR LF
            // against "a" LF it is 1, and the CR flag is set.
            result.firstDifference += k;
            result.carriageReturnAtDifference = block1[at1 + k] == '\r' || block2[at2 + k] == '\r';
            differs = true;
            break;
        }
        result.firstDifference += n;
        at1 += n;
        at2 += n;
        MyYieldProcess();
    }
    // The rest of each file gives its length, for the share of the larger one.
    while (!differs && !block1.isEmpty()) {
        block1 = reader1.Next();
        result.length1 += block1.size();
    }
    while (!differs && !block2.isEmpty()) {
        block2 = reader2.Next();
        result.length2 += block2.size();
    }
    if (differs) {
        // Lengths only matter without folding (the sizes serve then).
        result.length1 = -1;
        result.length2 = -1;
    }
    result.ok = !reader1.failed() && !reader2.failed();
    if (!result.ok)
        result.error = reader1.failed() ? CannotBeRead(name1, file1.errorString()) : CannotBeRead(name2, file2.errorString());
    // Both lengths are -1 after a difference and so equal each other, which is why differs is
    // tested as well. Without a difference, unequal lengths mean that one file begins with the
    // other.
    result.equal = !differs && result.length1 == result.length2;
    return result;
}

void TFileComparer::Reset()
{
    SameSize = SameContents = SameAttributes = SameTimeAndDate = SameFile = LineEndsIgnored = false;
    FirstDifference = 0;
    ErrorText.clear();
    percent_ = 0;
}

bool TFileComparer::Compare()
{
    Reset();
    struct stat st1 {}, st2 {};
    QStringList problems;
    for (const auto &[name, st] : {std::pair<const QString *, struct stat *>{&FileName1, &st1}, {&FileName2, &st2}}) {
        const QString problem = ProblemOf(*name, *st);
        if (!problem.isEmpty())
            problems << problem;
    }
    if (!problems.isEmpty()) {
        ErrorText = problems.join(u'\r');
        return false;
    }
    const TContentsResult raw = CompareContents(FileName1, FileName2, false);
    if (!raw.ok) {
        ErrorText = raw.error;
        return false;
    }
    const int64_t size1 = int64_t(st1.st_size);
    const int64_t size2 = int64_t(st2.st_size);
    const int64_t larger = std::max(size1, size2);
    SameFile = st1.st_dev == st2.st_dev && st1.st_ino == st2.st_ino;
    SameSize = size1 == size2;
    SameContents = raw.equal && SameSize;
    SameAttributes = (st1.st_mode & 07777) == (st2.st_mode & 07777);
    SameTimeAndDate = st1.st_mtim.tv_sec == st2.st_mtim.tv_sec;
    FirstDifference = raw.firstDifference;
    // Two empty files would divide zero by zero, hence the fixed 100. A first difference at offset
    // 50 in files of 100 and 200 bytes gives 50 * 100 / 200 = 25.
    percent_ = larger == 0 ? 100.0 : double(raw.firstDifference) * 100.0 / double(larger);
    // Only a difference that begins at a CR can be one of line ends alone.
    if (!SameContents && raw.carriageReturnAtDifference) {
        // SameContents and FirstDifference keep the raw result. If this second walk fails, the
        // findings of the first stand and no error is reported.
        const TContentsResult folded = CompareContents(FileName1, FileName2, true);
        if (folded.ok && folded.equal) {
            LineEndsIgnored = true;
            percent_ = 100.0;
        }
    }
    return true;
}

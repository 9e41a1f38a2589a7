#include "core/text_memory_stream.h"

#include "core/chosenfilesbase_private.h"
#include "core/html_utils.h"
#include "core/mvelin_minimal.h"

#include "outside/code_pages.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/text_scrambling.h"
#include "outside/tokvault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unzip.h>

#include <algorithm>
#include <cstring>

bool Global_run_without_error_messages = false;

EFOpenError::EFOpenError(const QString &fileName)
    : Exception(QStringLiteral("Cannot open file \"%1\".").arg(fileName))
{
}

namespace {

constexpr int kHeadBytes = 65536;
constexpr uint32_t kWindowAlignment = 256;

// Convert-text-file option bits of the settings store.
constexpr uint32_t kOptionAskOrRefuseUtf8 = 0x10;
constexpr uint32_t kOptionRefuseUtf8 = 0x04;
constexpr uint32_t kOptionAskUtf8 = 0x08;

bool isScrambledName(const QString &fullName, bool flagged)
{
    const QString suffix = QFileInfo(fullName).suffix();
    const qsizetype extensionLength = suffix.isEmpty() ? 0 : suffix.size() + 1;
    if (extensionLength <= 4)
        return false;
    return flagged || (u'.' + suffix).compare(QString::fromUtf16(ScrambledTextExtension), Qt::CaseInsensitive) == 0;
}

QString tooLargeMessage(const QString &name, int64_t size)
{
    return QStringLiteral("%1 holds %2 bytes: texts of 2 GiB or more cannot be read.").arg(name).arg(size);
}

// The archive that a member's full name ("<archive>/<member>") lies in.
QString archiveOf(const QString &fullName)
{
    QString archive, member;
    return SplitZipMemberFullName(fullName, archive, member) ? archive : fullName;
}

class TUnzipHandle {
public:
    explicit TUnzipHandle(const QString &archive) : zip_(unzOpen64(QFile::encodeName(archive).constData())) {}
    ~TUnzipHandle()
    {
        if (zip_)
            unzClose(zip_);
    }
    TUnzipHandle(const TUnzipHandle &) = delete;
    TUnzipHandle &operator=(const TUnzipHandle &) = delete;
    unzFile get() const { return zip_; }

private:
    unzFile zip_;
};

// Moves to member number (1-based) and reads its details.
bool goToMember(unzFile zip, int32_t number, unz_file_info64 &info)
{
    if (!zip || number < 1)
        return false;
    int rc = unzGoToFirstFile(zip);
    for (int32_t i = 1; rc == UNZ_OK && i < number; ++i)
        rc = unzGoToNextFile(zip);
    return rc == UNZ_OK && unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
}

bool isUpperHtml(uint32_t c, char letter) { return c == uint32_t(letter) || c == uint32_t(letter + 32); }

template <class C>
bool beginsAsHtml(const C *text, qsizetype count)
{
    return count >= 6 && uint32_t(text[0]) == u'<' && uint32_t(text[5]) == u'>' && isUpperHtml(text[1], 'H') &&
           isUpperHtml(text[2], 'T') && isUpperHtml(text[3], 'M') && isUpperHtml(text[4], 'L');
}

}  // namespace

TMyMemoryStream::TMyMemoryStream(TTextChunkOwner *ABufferProcessor, bool AMay_Save_MVbufferfile, bool whole_lot,
                                 uint32_t *APointerToStartReadingFrom, uint32_t ASpareBufferSize)
    : BufferProcessor(ABufferProcessor),
      fPointerToStartReadingFrom(APointerToStartReadingFrom),
      May_Save_MVbufferfile(AMay_Save_MVbufferfile),
      the_lot(whole_lot),
      fSpareBufferSize(ASpareBufferSize)
{
}

TMyMemoryStream::~TMyMemoryStream() = default;

void TMyMemoryStream::fail(const QString &message)
{
    lastError_ = message;
    if (keeping_log)
        AddToLogFile(message, true);
}

bool TMyMemoryStream::MeasureTheFile(const TChosenFileDetailsFullRec &d)
{
    MyYieldProcess();
    fullFilename_ = FullNameOfChosenText(d);
    int64_t size = -1;
    if (d.base.zip_entry > 0) {
        TUnzipHandle zip(archiveOf(fullFilename_));
        unz_file_info64 info{};
        if (goToMember(zip.get(), d.base.zip_entry, info))
            size = int64_t(std::min<uint64_t>(info.uncompressed_size, uint64_t(INT64_MAX)));
    } else {
        QFileInfo file(fullFilename_);
        if (file.isFile())
            size = file.size();
        if (keeping_log && size >= 0)
            AddToLogFile(Format(QStringLiteral("Analysing %s: %0.n bytes"), {fullFilename_, double(size)}), false);
    }
    if (size < 0) {
        fail(QStringLiteral("%1 cannot be read.").arg(fullFilename_));
        return false;
    }
    if (size > LargestTextFile) {
        fail(tooLargeMessage(fullFilename_, size));
        NotifyMessage(TNoticeKind::Error, _MVWarning, lastError_);
        return false;
    }
    fcomplete_file_size = uint32_t(size);
    fchunks_altogether = int32_t(size >> 21);
    return true;
}

bool TMyMemoryStream::openZipMember(const TChosenFileDetailsFullRec &d)
{
    if (extractedMember_)
        return true;
    const QString archive = archiveOf(fullFilename_);
    TUnzipHandle zip(archive);
    unz_file_info64 info{};
    if (!goToMember(zip.get(), d.base.zip_entry, info)) {
        fail(QStringLiteral("%1 has no member %2.").arg(archive).arg(d.base.zip_entry));
        return false;
    }
    if (info.flag & 1) {
        fail(QStringLiteral("Member %1 of %2 is encrypted.").arg(d.base.zip_entry).arg(archive));
        return false;
    }
    if (info.uncompressed_size > uint64_t(LargestTextFile)) {
        fail(tooLargeMessage(fullFilename_, int64_t(std::min<uint64_t>(info.uncompressed_size, INT64_MAX))));
        return false;
    }
    auto copy = std::make_unique<QTemporaryFile>(PrivateWorkingFolder() + QStringLiteral("/zip_member_XXXXXX"));
    if (!copy->open() || unzOpenCurrentFile(zip.get()) != UNZ_OK) {
        fail(QStringLiteral("Member %1 of %2 cannot be read.").arg(d.base.zip_entry).arg(archive));
        return false;
    }
    // Never more than the member claims: a false size in a damaged archive
    // must not make the copy grow without end.
    const int64_t claimed = int64_t(info.uncompressed_size);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    int64_t written = 0;
    bool ok = true;
    for (;;) {
        const int got = unzReadCurrentFile(zip.get(), buffer.data(), unsigned(buffer.size()));
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        written += got;
        if (written > claimed || copy->write(buffer.constData(), got) != got) {
            ok = false;
            break;
        }
    }
    // The CRC of the whole member is checked when it is closed.
    if (unzCloseCurrentFile(zip.get()) != UNZ_OK || written != claimed)
        ok = false;
    if (!ok || !copy->flush()) {
        fail(QStringLiteral("Member %1 of %2 is damaged.").arg(d.base.zip_entry).arg(archive));
        return false;
    }
    fcomplete_file_size = uint32_t(written);
    fchunks_altogether = int32_t(written >> 21);
    extractedMember_ = std::move(copy);
    return true;
}

int32_t TMyMemoryStream::LoadFromAFile(int32_t chunknum, const TChosenFileDetailsFullRec &d, uint32_t GetChunkFrom)
{
    MyYieldProcess();
    lastError_.clear();
    fullFilename_ = FullNameOfChosenText(d);
    if (d.base.zip_entry > 0) {
        if (!openZipMember(d))
            return -1;
        extractedMember_->seek(0);
        return LoadFromAStream(*extractedMember_, GetChunkFrom);
    }
    if (May_Save_MVbufferfile) {
        bufferFilename = fullFilename_ + QStringLiteral(".MVpreparsed");
        has_MVBufferFile = chunknum == 0 && QFileInfo(QFileInfo(fullFilename_).absolutePath()).isWritable() &&
                           QFileInfo::exists(bufferFilename);
        if (has_MVBufferFile)
            return PreparsedFileResult;
    }
    QFile file(fullFilename_);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(fullFilename_);
    if (isScrambledName(fullFilename_, d.base.scrambled != 0)) {
        encrypted_stream = true;
        encryption_mark_size = ScrambleMarkSize;
    }
    return LoadFromAStream(file, GetChunkFrom);
}

bool TMyMemoryStream::readScrambleMark(QIODevice &stream)
{
    if (scrambleMarkRead_)
        return true;
    const qint64 back = stream.pos();
    QByteArray mark;
    if (stream.seek(0))
        mark = stream.read(ScrambledTextStart);
    stream.seek(back);
    TScrambleMark read;
    if (mark.size() != ScrambledTextStart || uint8_t(mark[0]) != 0xFF || uint8_t(mark[1]) != 0xFE ||
        !ReadScrambleMark(QByteArrayView(mark).sliced(2), read)) {
        fail(QStringLiteral("%1 is no scrambled text.").arg(fullFilename_));
        return false;
    }
    scrambleSeed_ = read.seed;
    scrambleMarkRead_ = true;
    return true;
}

int32_t TMyMemoryStream::LoadFromAStream(QIODevice &Stream, uint32_t GetChunkFrom)
{
    const int64_t s = Stream.size();
    streamSize_ = s;
    if (s > LargestTextFile) {
        fail(tooLargeMessage(fullFilename_, s));
        return -1;
    }
    if (encrypted_stream && !readScrambleMark(Stream))
        return -1;
    int64_t start = 0;
    int64_t wanted = 0;
    if (!the_lot) {
        uint32_t windowStart = fPointerToStartReadingFrom ? *fPointerToStartReadingFrom : 0;
        windowStart -= windowStart % kWindowAlignment;
        if (fPointerToStartReadingFrom)
            *fPointerToStartReadingFrom = windowStart;
        start = windowStart;
        wanted = std::min<int64_t>(s - start, int64_t(fSpareBufferSize) - 2);
        if (start > 0 && head_.isEmpty() && Stream.seek(0))
            head_ = Stream.read(kHeadBytes);
    } else {
        start = GetChunkFrom;
        wanted = std::min<int64_t>(s - start, TextChunkSize);
    }
    wanted = std::max<int64_t>(wanted, 0);
    fGetChunkFrom = uint32_t(start);
    // The buffer keeps its room from chunk to chunk; what is not read is
    // zeroed below.
    memory_.resize(wanted + 8);
    fMemSize = uint32_t(memory_.size());
    int64_t got = 0;
    if (wanted > 0 && Stream.seek(start)) {
        while (got < wanted) {
            const qint64 n = Stream.read(memory_.data() + got, wanted - got);
            if (n <= 0)
                break;
            got += n;
        }
    }
    std::memset(memory_.data() + got, 0, size_t(memory_.size() - got));
    fReadThisChunk = uint32_t(got);
    if (the_lot)
        Last_chunk_ended_at = uint32_t(start + got);
    std::memcpy(memory_.data() + got, "\x20\x00\x00\x00", 4);
    if (encrypted_stream) {
        // Bytes before the end of the mark stay as they are.
        const int64_t skip = std::max<int64_t>(0, ScrambledTextStart - start);
        if (got > skip)
            ScrambleBytesInPlace(scrambleSeed_, start + skip - ScrambledTextStart, memory_.data() + skip, got - skip);
    }
    return int32_t(fReadThisChunk);
}

bool TMyMemoryStream::MoreToRead() const { return the_lot && int64_t(Last_chunk_ended_at) < streamSize_; }

bool TMyMemoryStream::detectEncoding(TFileHandledRec &rec, qsizetype &start)
{
    // A window that does not begin the file is judged by the file's start.
    const bool atFileStart = fGetChunkFrom == 0;
    const QByteArray &source = atFileStart ? memory_ : head_;
    const qsizetype available = atFileStart ? qsizetype(fReadThisChunk) : head_.size();
    rec.utf8_signature = 0;
    fTextSignature.fill(0);
    std::memcpy(fTextSignature.data(), source.constData(), size_t(std::min<qsizetype>(available, 4)));
    FileSignatureBytes = 0;
    fileIsUtf16_ = false;
    LittleEndian = false;
    // A file of only a byte-order mark is an empty UTF-16 text, not two
    // 8-bit characters.
    if (available >= 2 && UnicodeSigned(source.constData(), available)) {
        fileIsUtf16_ = true;
        FileSignatureBytes = 2;
        LittleEndian = UnicodeByteReversed(source.constData(), available);
        if (atFileStart)
            start = qsizetype(encryption_mark_size) + 2;
    } else if (available >= 3) {
        fileIsUtf16_ = IsTextUnicode(QByteArrayView(source.constData(), available));
    }
    rec.is_unicode = fileIsUtf16_ ? 1 : 0;
    rec.is_html = 0;
    BufferProcessor->SetUseUnicode(fileIsUtf16_);
    if (fileIsUtf16_)
        return true;
    if (IsUTF8Signature(source.constData(), available)) {
        rec.utf8_signature = 1;
        const uint32_t options = GetConvertTextFileOptions();
        bool refuse = false;
        if (options & kOptionAskOrRefuseUtf8) {
            if (options & kOptionRefuseUtf8)
                refuse = true;
            else if ((options & kOptionAskUtf8) && !Global_run_without_error_messages)
                refuse = OKtoSaveXInUnicode(fullFilename_);
        }
        if (refuse) {
            PleaseConvertTheFileToUnicode = true;
            return false;
        }
        BufferProcessor->SetTextSettingsMustUseUnicode();
    }
    return true;
}

void TMyMemoryStream::cutBackToLineBreak(qsizetype start, qsizetype &end) const
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(memory_.constData());
    if (fileIsUtf16_) {
        end = start + (end - start) / 2 * 2;
        const auto unitAt = [&](qsizetype at) {
            return LittleEndian ? uint16_t((bytes[at] << 8) | bytes[at + 1]) : uint16_t(bytes[at] | (bytes[at + 1] << 8));
        };
        for (qsizetype at = end - 2; at >= start; at -= 2)
            if (unitAt(at) < 32) {
                end = at + 2;
                return;
            }
        // No line break: keep whole characters.
        if (end - start >= 2 && QChar::isHighSurrogate(unitAt(end - 2)))
            end -= 2;
        return;
    }
    for (qsizetype at = end - 1; at >= start; --at)
        if (bytes[at] < 32) {
            end = at + 1;
            return;
        }
    // No line break: do not split a UTF-8 sequence at the end.
    for (qsizetype back = 1; back <= 3 && end - back >= start; ++back) {
        const uint8_t b = bytes[end - back];
        if ((b & 0xC0) == 0x80)
            continue;
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (length > back)
            end -= back;
        return;
    }
}

bool TMyMemoryStream::PrepareChunk(int32_t chunknum, TFileHandledRec &rec)
{
    NoteCurrentActivity(QStringLiteral("allocating memory"), QStringLiteral("AllocationDone"));
    count_ = 0;
    // Emptied, keeping their room for the next chunk.
    fUnicode_Buffer.truncate(0);
    fAnsi_Buffer.truncate(0);
    if (refused_)
        return false;
    rec.size = int64_t(fcomplete_file_size);
    qsizetype start = 0;
    qsizetype end = qsizetype(fReadThisChunk);
    if (!detected_ || chunknum == 0) {
        detected_ = true;
        isHtml_ = false;
        if (!detectEncoding(rec, start)) {
            refused_ = true;
            return false;
        }
    }
    start = std::min(start, end);

    // Cut in the source bytes, before any conversion, so that the next chunk
    // starts on the byte after this one's last line break.
    const bool reachedEnd = int64_t(fGetChunkFrom) + fReadThisChunk >= streamSize_;
    if (the_lot && (!reachedEnd || chunknum < fchunks_altogether)) {
        const qsizetype before = end;
        cutBackToLineBreak(start, end);
        Last_chunk_ended_at -= uint32_t(before - end);
    }
    if (end <= start && fReadThisChunk == 0)
        return false;

    const QByteArrayView source(memory_.constData() + start, end - start);
    bool useUnicode = fileIsUtf16_;
    if (fileIsUtf16_) {
        const qsizetype units = source.size() / 2;
        fUnicode_Buffer.resize(units);
        std::memcpy(fUnicode_Buffer.data(), source.data(), size_t(units) * 2);
        if (LittleEndian)
            StrSwapByteOrder(fUnicode_Buffer);
        if (BufferProcessor->RequiringPrecomposedCharacters())
            fUnicode_Buffer = FoldStringW(MAP_PRECOMPOSED, fUnicode_Buffer);
        if (chunknum == 0 && fGetChunkFrom == 0)
            isHtml_ = beginsAsHtml(fUnicode_Buffer.utf16(), fUnicode_Buffer.size());
    } else if (chunknum == 0 && fGetChunkFrom == 0) {
        isHtml_ = beginsAsHtml(reinterpret_cast<const uint8_t *>(source.data()), source.size());
    }
    rec.is_html = isHtml_ ? 1 : 0;

    if (BufferProcessor->TextSettingsMustUseUnicode() || isHtml_) {
        if (!fileIsUtf16_) {
            rec.converted_to_unicode = 1;
            const TUTF8Check check = CheckUTF8(source);
            // A UTF-8 signature is no character of the text: the decoder
            // drops it.
            if (check.valid && !check.cutOffAtEnd)
                fUnicode_Buffer = QString::fromUtf8(source);
            else
                fUnicode_Buffer = ConvertedToWideString(source, BufferProcessor->TextSettingsCodePage());
            if (BufferProcessor->RequiringPrecomposedCharacters())
                fUnicode_Buffer = FoldStringW(MAP_PRECOMPOSED, fUnicode_Buffer);
        }
        useUnicode = true;
        if (isHtml_) {
            if (EntityList->Count() == 0)
                EntityList->LoadedFromFile(GetUserReadWriteFolder() + QStringLiteral("/html_entities.txt"));
            const int32_t length = ReplaceHTMLEntities(fUnicode_Buffer.data(), fUnicode_Buffer.size(), EntityList);
            fUnicode_Buffer.truncate(length);
        }
    }
    BufferProcessor->SetUseUnicode(useUnicode);
    if (useUnicode) {
        BufferProcessor->SetTextSettingsMustUseUnicode();
        BufferProcessor->UnicodeChanged(useUnicode);
    }
    textIsUnicode_ = useUnicode;

    MyYieldProcess();
    if (useUnicode) {
        fUnicode_Buffer.reserve(fUnicode_Buffer.size() + 1);
        fUnicode_Buffer.replace(QChar(0), QChar(u' '));
        fUnicode_Buffer += u' ';
        count_ = int32_t(fUnicode_Buffer.size());
    } else {
        // The bytes with every NUL a space, then a closing space.
        const qsizetype n = source.size();
        fAnsi_Buffer.resize(n + 1);
        char *to = fAnsi_Buffer.data();
        std::memcpy(to, source.data(), size_t(n));
        to[n] = ' ';
        for (char *nul = to; (nul = static_cast<char *>(std::memchr(nul, 0, size_t(to + n - nul)))) != nullptr;)
            *nul++ = ' ';
        count_ = int32_t(fAnsi_Buffer.size());
    }
    return true;
}

QString FullNameOfChosenText(const TChosenFileDetailsFullRec &d)
{
    if (d.folder.isEmpty())
        return d.base.file_name;
    return d.folder.endsWith(u'/') ? d.folder + d.base.file_name : d.folder + u'/' + d.base.file_name;
}

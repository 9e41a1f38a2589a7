#include "core/text_memory_stream.h"

#include "core/chosenfilesbase_private.h"
#include "core/html_utils.h"
#include "core/mvelin_minimal.h"
#include "core/text_buffer_reuse.h"

#include "outside/myfilehandling.h"
#include "outside/character_kinds.h"
#include "outside/code_pages.h"
#include "outside/user_folders.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/text_scrambling.h"
#include "outside/tokvault.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <unzip.h>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>


EFOpenError::EFOpenError(const QString &fileName)
    : Exception(QStringLiteral("Cannot open file \"%1\".").arg(fileName))
{
}

namespace {

constexpr int kSignatureBytes = 4;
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
    explicit TUnzipHandle(const QString &archive) : zip_(unzOpen64(NativeFileName(archive).constData())) {}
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

// The size and modification time of a file as a decision is kept for, by
// one look at the file (a missing one has size 0 and time 0).
TDecidedTextStamp fileDecidedOn(bool found, const struct stat &st)
{
    TDecidedTextStamp file;
    if (!found) {
        file.size = 0;
        return file;
    }
    file.size = qint64(st.st_size);
    file.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return file;
}

TDecidedTextStamp fileDecidedOn(const QString &name)
{
    struct stat st {};
    return fileDecidedOn(::stat(NativeFileName(name).constData(), &st) == 0, st);
}

// The same of a file open on this descriptor, without walking its path again.
TDecidedTextStamp fileDecidedOn(int descriptor)
{
    struct stat st {};
    return fileDecidedOn(::fstat(descriptor, &st) == 0, st);
}

// UTF-8 bytes to UTF-16, a U+FEFF at the start kept as the character it is:
// the text's own mark is skipped before this, so that every unit stands for
// bytes of the file.
QString utf16FromUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// The same as UTF-16 units into `units`, whose room is used when it has
// enough, with the marks of their UTF-8 bytes.
TUtf8Decoded decodeUtf8Into(QByteArrayView bytes, QByteArray &units, std::vector<TUtf8Mark> &marks)
{
    units.resize((bytes.size() + 1) * 2);
    const TUtf8Decoded made = DecodeUtf8(bytes, reinterpret_cast<char16_t *>(units.data()), &marks);
    units.truncate(made.units * 2);
    return made;
}

// The same for 8-bit text in a code page, as ConvertedToWideString reads it
// (an unknown page read as 1252): a single-byte page straight into `units`.
qsizetype widenEightBitInto(QByteArrayView bytes, uint32_t codePage, QByteArray &units)
{
    if (!IsValidCodePage(codePage))
        codePage = 1252;
    const TCodePageTable page(codePage);
    if (page.isValid() && !page.isDoubleByte()) {
        units.resize(bytes.size() * 2);
        page.widenSingleBytes(bytes, reinterpret_cast<char16_t *>(units.data()));
        return bytes.size();
    }
    const QString made = ConvertedToWideString(bytes, codePage);
    units.resize(made.size() * 2);
    std::memcpy(units.data(), made.constData(), size_t(made.size()) * 2);
    return made.size();
}

// The bytes that UTF-8 takes for these units (a pair takes four).
qsizetype utf8BytesOf(QStringView units)
{
    qsizetype bytes = 0;
    for (const QChar unit : units) {
        const char16_t u = unit.unicode();
        bytes += u < 0x80 ? 1 : (u < 0x800 || QChar::isSurrogate(u)) ? 2 : 3;
    }
    return bytes;
}

// The length of the bytes without a UTF-8 sequence that their end cuts off.
qsizetype wholeUtf8Length(QByteArrayView bytes)
{
    const qsizetype end = bytes.size();
    for (qsizetype back = 1; back <= 3 && end - back >= 0; ++back) {
        const uint8_t b = uint8_t(bytes[end - back]);
        if ((b & 0xC0) == 0x80)
            continue;
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return length > back ? end - back : end;
    }
    return end;
}

// The place after the last character of a chunk that no word can hold: its
// last space, or failing that its last punctuation mark that the word rules
// do not keep inside words (keptInWords tells); 0 when the chunk is one word
// throughout. Both units of a pair, and both bytes of a double-byte
// character, carry the character's kind, so a place found is never inside
// one.
template <class KeptInWords>
qsizetype afterLastNonWordCharacter(const uint16_t *kinds, qsizetype count, KeptInWords keptInWords)
{
    for (qsizetype i = count - 1; i >= 0; --i)
        if ((kinds[i] & (C1_SPACE | C1_BLANK)) && !(kinds[i] & (C1_ALPHA | C1_DIGIT)) && !keptInWords(i))
            return i + 1;
    for (qsizetype i = count - 1; i >= 0; --i)
        if ((kinds[i] & C1_PUNCT) && !(kinds[i] & (C1_ALPHA | C1_DIGIT)) && !keptInWords(i))
            return i + 1;
    return 0;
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
    TTextBufferReuse::Take(TReusedBytes::ChunkBytes, memory_);
    TTextBufferReuse::Take(TReusedBytes::PreparedText, text_);
}

TMyMemoryStream::~TMyMemoryStream()
{
    TTextBufferReuse::GiveBack(TReusedBytes::ChunkBytes, memory_);
    TTextBufferReuse::GiveBack(TReusedBytes::PreparedText, text_);
}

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
        // By the name's own bytes: a walk hands names that are not UTF-8 in
        // an escaped form that QFileInfo cannot find.
        int64_t bytes = 0;
        if (NamedFileIsRegular(fullFilename_, &bytes))
            size = bytes;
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
    // Unbuffered: a chunk is read straight into the reader's own buffer in
    // one call, not through the file's buffer and then copied.
    QFile file;
    if (!OpenNamedFile(file, fullFilename_, QIODevice::ReadOnly | QIODevice::Unbuffered))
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
    } else {
        start = GetChunkFrom;
        wanted = std::min<int64_t>(s - start, TextChunkSize);
    }
    wanted = std::max<int64_t>(wanted, 0);
    fGetChunkFrom = uint32_t(start);
    // Units decoded ahead stand for the bytes of the last load only.
    decodedAheadFrom_ = -1;
    // The buffer keeps its room from chunk to chunk; what is not read is
    // zeroed below.
    if (the_lot)
        MakeRoomForChunk(memory_, wanted + 8, qsizetype(TextChunkSize) + 8);
    memory_.resize(wanted + 8);
    fMemSize = uint32_t(memory_.size());
    int64_t got = 0;
    if (wanted > 0 && (Stream.pos() == start || Stream.seek(start))) {
        while (got < wanted) {
            const qint64 n = Stream.read(memory_.data() + got, wanted - got);
            if (n <= 0)
                break;
            got += n;
        }
    }
    std::memset(memory_.data() + got, 0, size_t(memory_.size() - got));
    if (!encodingKnown_) {
        // A text read whole in this chunk is decided on the bytes read
        // (before any unscrambling, as read from the file).
        const bool whole = start == 0 && got == s;
        decideEncoding(Stream, whole ? QByteArrayView(memory_.constData(), got) : QByteArrayView(), whole);
    }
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

void TMyMemoryStream::decideEncoding(QIODevice &stream, QByteArrayView wholeText, bool whole)
{
    encodingKnown_ = true;
    if (whole) {
        head_ = wholeText.first(std::min<qsizetype>(wholeText.size(), kSignatureBytes)).toByteArray();
    } else {
        const qint64 back = stream.pos();
        head_ = stream.seek(0) ? stream.read(kSignatureBytes) : QByteArray();
        stream.seek(back);
    }
    const uint32_t codePage = BufferProcessor->TextSettingsCodePage();
    // A text read straight from its file is that file (no folder of its path
    // can be an archive); only a member's text is that of its archive.
    auto *file = qobject_cast<QFile *>(&stream);
    TDecidedTextStamp decided = extractedMember_ || !file || file->handle() < 0
                                    ? fileDecidedOn(extractedMember_ ? archiveOf(fullFilename_) : fullFilename_)
                                    : fileDecidedOn(file->handle());
    decided.codePage = codePage;
    const QString key = QFileInfo(fullFilename_).absoluteFilePath();
    TDecidedTexts &decidedTexts = BufferProcessor->RunContext().DecidedTexts;
    if (!the_lot) {
        if (const std::optional<TTextFileEncoding> known = decidedTexts.Find(key, decided)) {
            encoding_ = *known;
            return;
        }
    }
    // A scrambled text is decided on its bytes as read, and read from them
    // unscrambled: nothing decoded on the way is of use for it.
    if (whole && !encrypted_stream)
        encoding_ = DecideTextFileEncoding(wholeText, codePage, TTextFileUse::Reading,
                                           [&] { return checkedByDecoding(wholeText); });
    else
        encoding_ = whole ? DecideTextFileEncoding(wholeText, codePage, TTextFileUse::Reading)
                          : DecideTextFileEncoding(stream, codePage, TTextFileUse::Reading);
    decidedTexts.Keep(key, decided, encoding_);
}

bool TMyMemoryStream::detectEncoding(TFileHandledRec &rec)
{
    rec.utf8_signature = 0;
    fTextSignature.fill(0);
    std::memcpy(fTextSignature.data(), head_.constData(), size_t(std::min<qsizetype>(head_.size(), kSignatureBytes)));
    const bool utf16 = encoding_.isUtf16();
    FileSignatureBytes = utf16 && encoding_.byteOrderMark ? 2 : 0;
    LittleEndian = encoding_.kind == TTextFileEncodingKind::UTF16BE;
    rec.is_unicode = utf16 ? 1 : 0;
    rec.is_html = 0;
    BufferProcessor->SetUseUnicode(utf16);
    if (utf16 || !IsUTF8Signature(head_))
        return true;
    rec.utf8_signature = 1;
    const uint32_t options = GetConvertTextFileOptions();
    bool refuse = false;
    if (options & kOptionAskOrRefuseUtf8) {
        if (options & kOptionRefuseUtf8)
            refuse = true;
        else if ((options & kOptionAskUtf8) && !BufferProcessor->RunContext().Global_run_without_error_messages)
            refuse = OKtoSaveXInUnicode(fullFilename_);
    }
    if (refuse)
        PleaseConvertTheFileToUnicode = true;
    return !refuse;
}

void TMyMemoryStream::cutBackToLineBreak(qsizetype start, qsizetype &end) const
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(memory_.constData());
    if (encoding_.isUtf16()) {
        end = start + (end - start) / 2 * 2;
        const auto unitAt = [&](qsizetype at) {
            return LittleEndian ? uint16_t((bytes[at] << 8) | bytes[at + 1]) : uint16_t(bytes[at] | (bytes[at + 1] << 8));
        };
        for (qsizetype at = end - 2; at >= start; at -= 2)
            if (unitAt(at) < 32) {
                end = at + 2;
                return;
            }
    } else {
        // No byte of a UTF-8 sequence or of a double-byte character is
        // below 32.
        for (qsizetype at = end - 1; at >= start; --at)
            if (bytes[at] < 32) {
                end = at + 1;
                return;
            }
    }
    end = start + wordSafeLength(QByteArrayView(memory_.constData() + start, end - start));
}

qsizetype TMyMemoryStream::wordSafeLength(QByteArrayView source) const
{
    const uint32_t lcid = BufferProcessor->TextSettingsLCID();
    const QString keptInWords = BufferProcessor->CharactersKeptInWords();
    std::vector<uint16_t> kinds;
    const auto kindsOf = [&](bool inUnicode, const void *text, qsizetype count) {
        kinds.assign(size_t(count), 0);
        GetStringTypeExNT2000(inUnicode, lcid, CT_CTYPE1, text, int32_t(count), kinds.data());
    };
    if (encoding_.kind == TTextFileEncodingKind::EightBit) {
        const QByteArray keptBytes = WideCharToMultiByte(BufferProcessor->TextSettingsCodePage(), 0, keptInWords);
        kindsOf(false, source.data(), source.size());
        const qsizetype cut = afterLastNonWordCharacter(kinds.data(), source.size(), [&](qsizetype i) {
            return keptBytes.contains(source[i]);
        });
        return cut > 0 ? cut : source.size();
    }
    QString units;
    if (encoding_.isUtf16()) {
        units.resize(source.size() / 2);
        std::memcpy(units.data(), source.data(), size_t(units.size()) * 2);
        if (LittleEndian)
            StrSwapByteOrder(units);
    } else {
        units = utf16FromUtf8(source.first(wholeUtf8Length(source)));
    }
    kindsOf(true, units.utf16(), units.size());
    qsizetype cut = afterLastNonWordCharacter(kinds.data(), units.size(), [&](qsizetype i) {
        return keptInWords.contains(units[i]);
    });
    if (cut == 0) {
        // One word throughout: whole characters only.
        cut = units.size();
        if (cut > 0 && QChar::isHighSurrogate(units[cut - 1].unicode()))
            --cut;
    }
    return encoding_.isUtf16() ? cut * 2 : utf8BytesOf(QStringView(units).first(cut));
}

namespace {

// The room a chunk's prepared text needs: every byte of the source gives at
// most one UTF-16 unit; a space closes the text, and the decoder may ask for
// a unit more than it makes.
qsizetype unicodeBytesFor(qsizetype sourceBytes)
{
    return (sourceBytes + 2) * 2 + PreparedTextTerminatorBytes;
}

}  // namespace

TUTF8Check TMyMemoryStream::checkedByDecoding(QByteArrayView text)
{
    decodedAheadFrom_ = -1;
    const qsizetype mark = IsUTF8Signature(text) ? 3 : 0;
    const QByteArrayView source = text.sliced(mark);
    TUTF8Check check;
    // ASCII alone is looked through, not decoded: it may well be read as
    // 8-bit text.
    if (FirstNonAsciiByte(source) == source.size()) {
        check.hasMultiByte = mark > 0;
        return check;
    }
    if (the_lot)
        MakeRoomForChunk(text_, unicodeBytesFor(source.size()), unicodeBytesFor(qsizetype(TextChunkSize)));
    text_.resize((source.size() + 1) * 2);
    const TUtf8Decoded made = DecodeWellFormedUtf8(source, reinterpret_cast<char16_t *>(text_.data()), &utf8Marks_);
    if (made.taken < source.size())
        return CheckUTF8(text);
    decodedAhead_ = made;
    decodedAheadFrom_ = source.data() - memory_.constData();
    decodedAheadBytes_ = source.size();
    check.hasMultiByte = true;
    return check;
}

bool TMyMemoryStream::PrepareChunk(int32_t chunknum, TFileHandledRec &rec)
{
    NoteCurrentActivity(QStringLiteral("allocating memory"), QStringLiteral("AllocationDone"));
    count_ = 0;
    // Emptied, keeping its room for the next chunk (unless it holds the
    // chunk's units decoded already, which widenToUnicode takes).
    if (decodedAheadFrom_ < 0)
        text_.truncate(0);
    utf8MarksHold_ = false;
    if (refused_)
        return false;
    rec.size = int64_t(fcomplete_file_size);
    if (!detected_ || chunknum == 0) {
        detected_ = true;
        isHtml_ = false;
        if (!detectEncoding(rec)) {
            refused_ = true;
            return false;
        }
    }
    qsizetype start = 0, end = 0;
    if (!chunkSourceBounds(chunknum, start, end))
        return false;

    // The text is made in text_ itself (UTF-16 units, or bytes), so that it
    // can be handed on without a copy; only conversions that give a string of
    // their own are copied in.
    const QByteArrayView source(memory_.constData() + start, end - start);
    if (the_lot)
        MakeRoomForChunk(text_, unicodeBytesFor(source.size()), unicodeBytesFor(qsizetype(TextChunkSize)));
    const bool utf16 = encoding_.isUtf16();
    const bool atFileStart = chunknum == 0 && fGetChunkFrom == 0;
    qsizetype units = 0;
    bool unitsMayHoldNul = true;
    if (utf16) {
        units = copyUtf16Units(source);
        if (atFileStart)
            isHtml_ = beginsAsHtml(preparedUnits(units).utf16(), units);
    } else if (atFileStart) {
        isHtml_ = beginsAsHtml(reinterpret_cast<const uint8_t *>(source.data()), source.size());
    }
    rec.is_html = isHtml_ ? 1 : 0;

    // A UTF-8 text is always read as UTF-16; an 8-bit one when the document
    // already holds its results in UTF-16, or for its HTML entities.
    const bool useUnicode = utf16 || encoding_.kind == TTextFileEncodingKind::UTF8 || isHtml_ ||
                            BufferProcessor->TextSettingsMustUseUnicode();
    if (useUnicode && !utf16) {
        rec.converted_to_unicode = 1;
        units = widenToUnicode(source, unitsMayHoldNul);
    }
    if (isHtml_) {
        unitsMayHoldNul = true;
        units = takeHtmlText(units);
        utf8MarksHold_ = false;
    }
    BufferProcessor->SetUseUnicode(useUnicode);
    if (useUnicode) {
        BufferProcessor->SetTextSettingsMustUseUnicode();
        BufferProcessor->UnicodeChanged(useUnicode);
    }
    textIsUnicode_ = useUnicode;

    decodedAheadFrom_ = -1;
    MyYieldProcess();
    if (useUnicode)
        closeUnicodeText(units, unitsMayHoldNul);
    else
        closeEightBitText(source);
    return true;
}

bool TMyMemoryStream::chunkSourceBounds(int32_t chunknum, qsizetype &start, qsizetype &end)
{
    end = qsizetype(fReadThisChunk);
    // The text of the file's start begins after its marks.
    start = std::min(fGetChunkFrom == 0 ? qsizetype(encryption_mark_size) + encoding_.markBytes() : 0, end);

    // Cut in the source bytes, before any conversion, so that the next chunk
    // starts on the byte after this one's last line break.
    const bool reachedEnd = int64_t(fGetChunkFrom) + fReadThisChunk >= streamSize_;
    if (the_lot && (!reachedEnd || chunknum < fchunks_altogether)) {
        const qsizetype before = end;
        cutBackToLineBreak(start, end);
        Last_chunk_ended_at -= uint32_t(before - end);
    }
    return !(end <= start && fReadThisChunk == 0);
}

QStringView TMyMemoryStream::preparedUnits(qsizetype units) const
{
    return QStringView(reinterpret_cast<const char16_t *>(text_.constData()), units);
}

qsizetype TMyMemoryStream::takeFoldedToPrecomposed(qsizetype units, TFoldedFrom from)
{
    const QString folded = FoldedToPrecomposed(preparedUnits(units), from, foldShrinks_);
    text_.resize(folded.size() * 2);
    std::memcpy(text_.data(), folded.constData(), size_t(folded.size()) * 2);
    return folded.size();
}

qsizetype TMyMemoryStream::copyUtf16Units(QByteArrayView source)
{
    const qsizetype units = source.size() / 2;
    text_.resize(units * 2);
    std::memcpy(text_.data(), source.data(), size_t(units) * 2);
    if (LittleEndian)
        StrSwapByteOrder(text_.data(), units);
    return BufferProcessor->RequiringPrecomposedCharacters() ? takeFoldedToPrecomposed(units, TFoldedFrom::Utf16)
                                                             : units;
}

qsizetype TMyMemoryStream::widenToUnicode(QByteArrayView source, bool &unitsMayHoldNul)
{
    qsizetype units = 0;
    if (encoding_.kind == TTextFileEncodingKind::UTF8) {
        // A UTF-8 decoder makes a NUL only of a NUL byte, which the decoding
        // notes as it passes the bytes. The units of the whole text may have
        // been made while its encoding was decided.
        const bool decodedAhead = decodedAheadFrom_ >= 0 && source.data() == memory_.constData() + decodedAheadFrom_ &&
                                  source.size() == decodedAheadBytes_;
        const TUtf8Decoded made = decodedAhead ? decodedAhead_ : decodeUtf8Into(source, text_, utf8Marks_);
        if (decodedAhead)
            text_.truncate(made.units * 2);
        units = made.units;
        unitsMayHoldNul = made.heldNul;
        utf8MarksHold_ = true;
    } else
        units = widenEightBitInto(source, BufferProcessor->TextSettingsCodePage(), text_);
    if (BufferProcessor->RequiringPrecomposedCharacters()) {
        units = takeFoldedToPrecomposed(units, encoding_.kind == TTextFileEncodingKind::UTF8 ? TFoldedFrom::Utf8
                                                                                             : TFoldedFrom::SingleByte);
        unitsMayHoldNul = true;
        utf8MarksHold_ = false;
    }
    return units;
}

qsizetype TMyMemoryStream::takeHtmlText(qsizetype units)
{
    if (EntityList->Count() == 0)
        EntityList->LoadedFromFile(GetUserReadWriteFolder() + QStringLiteral("/html_entities.txt"));
    // The mark-up first, then the references of the text left: a reference
    // decoded is text and is never read as mark-up. Neither step lengthens
    // the text (a tag of three characters or more gives at most a line end
    // of two), so the result fits where the units were.
    const int32_t span = BufferProcessor->HtmlTagSpan();
    QString text = HtmlMarkupRemoved(preparedUnits(units), span > 1 ? span : TTextChunkOwner::DefaultHtmlTagSpan,
                                     THtmlTagBreaks::AsLineEnds);
    const qsizetype kept = ReplaceHTMLEntities(text.data(), text.size(), EntityList);
    text_.resize(kept * 2);
    std::memcpy(text_.data(), text.constData(), size_t(kept) * 2);
    return kept;
}

void TMyMemoryStream::closeUnicodeText(qsizetype units, bool unitsMayHoldNul)
{
    text_.resize((units + 1) * 2 + PreparedTextTerminatorBytes);
    auto *to = reinterpret_cast<char16_t *>(text_.data());
    // Qt's search for a unit looks at many units a step, and most texts
    // hold no NUL at all.
    if (unitsMayHoldNul) {
        for (qsizetype at = 0; (at = QStringView(to, units).indexOf(QChar(u'\0'), at)) >= 0; ++at)
            to[at] = u' ';
    }
    to[units] = u' ';
    count_ = int32_t(units + 1);
    std::memset(to + count_, 0, PreparedTextTerminatorBytes);
}

void TMyMemoryStream::closeEightBitText(QByteArrayView source)
{
    const qsizetype n = source.size();
    text_.resize(n + 1 + PreparedTextTerminatorBytes);
    char *to = text_.data();
    std::memcpy(to, source.data(), size_t(n));
    to[n] = ' ';
    for (char *nul = to; (nul = static_cast<char *>(std::memchr(nul, 0, size_t(to + n - nul)))) != nullptr;)
        *nul++ = ' ';
    count_ = int32_t(n + 1);
    std::memset(to + count_, 0, PreparedTextTerminatorBytes);
}

void TMyMemoryStream::HandOverText(QByteArray &into)
{
    into.swap(text_);
    text_.truncate(0);
    count_ = 0;
}

void TMyMemoryStream::HandOverFoldShrinks(std::vector<TUtf8Rewrite> &into)
{
    into.swap(foldShrinks_);
    foldShrinks_.clear();
}

bool TMyMemoryStream::HandOverUtf8Marks(std::vector<TUtf8Mark> &into)
{
    into.swap(utf8Marks_);
    utf8Marks_.clear();
    const bool held = utf8MarksHold_;
    utf8MarksHold_ = false;
    return held;
}

QString FullNameOfChosenText(const TChosenFileDetailsFullRec &d)
{
    if (d.folder.isEmpty())
        return d.base.file_name;
    return d.folder.endsWith(u'/') ? d.folder + d.base.file_name : d.folder + u'/' + d.base.file_name;
}

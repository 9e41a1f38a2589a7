// Texts read chunk by chunk as every program reads a chosen text: the
// encoding decided, the chunks prepared.
#include "fuzz_target.h"

#include "core/text_memory_stream.h"

// Measures a text file, then loads and prepares it chunk by chunk, each load starting where the
// stream says the last chunk ended. Sizes are checked for each chunk and for the whole text.
// FuzzSeeds gives much the same text in several encodings, with and without a byte order mark.
bool FuzzRead(const QByteArray &input)
{
    const QString path = fuzzing::WriteInput(input, QStringLiteral(".txt"));
    TChosenFileDetailsFullRec d;
    d.folder = fuzzing::WorkFolder();
    d.base.file_name = path.mid(path.lastIndexOf(u'/') + 1);
    TPlainTextChunkOwner owner;
    uint32_t startFrom = 0;
    TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
    fuzzing::Reaching("TMyMemoryStream::LoadFromAFile");
    if (!stream.MeasureTheFile(d))
        return false;
    uint32_t from = 0;
    qint64 characters = 0;
    bool ok = true;
    // The cap ends the loop even if the stream keeps reporting more to read.
    for (int chunk = 0; chunk < 1000; ++chunk) {
        const int32_t got = stream.LoadFromAFile(chunk, d, from);
        if (got < 0) {
            ok = false;
            break;
        }
        FUZZ_CHECK(got <= input.size());
        TFileHandledRec rec;
        // A chunk that is not prepared adds no characters, but reading goes on after it.
        if (stream.PrepareChunk(chunk, rec)) {
            FUZZ_CHECK(stream.Count() >= 0 && stream.Count() <= got + 8);
            characters += stream.Count();
        }
        from = stream.Last_chunk_ended_at;
        if (!stream.MoreToRead())
            break;
    }
    // The allowance of 8 is for the whole text, not for each chunk, so text repeated across many
    // chunks fails here though each chunk passed.
    FUZZ_CHECK(characters <= input.size() + 8);
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QString text = QStringLiteral("The quick fox \u00e9t\u00e9 \u4e2d\u6587\r\nran off.\r\n");
    QByteArray utf16le("\xff\xfe", 2);
    utf16le.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray utf16be("\xfe\xff", 2);
    // High byte first: U+4E2D becomes 4E 2D.
    for (QChar c : text)
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return {{QStringLiteral("ascii"), QByteArray("Plain words, one line.\n")},
            {QStringLiteral("utf8"), text.toUtf8()},
            {QStringLiteral("utf8-mark"), QByteArray("\xef\xbb\xbf") + text.toUtf8()},
            {QStringLiteral("utf16le"), utf16le},
            {QStringLiteral("utf16be"), utf16be},
            {QStringLiteral("cp1252"), QByteArray("caf\xe9 na\xefve\r\n")}};
}

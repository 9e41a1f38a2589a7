// What Bytescope reads from outside: the viewed file through its byte
// source, the colour file, and the command line whose parameters are read
// again by their own bytes. The first byte of an input chooses the reader.
#include "fuzz_target.h"

#include "programs/bytescope/byte_source.h"
#include "programs/bytescope/bytescopeU.h"
#include "programs/bytescope/parameter_handling.h"

#include <QtEndian>

namespace {

enum TBytescopeInput : uint8_t { ViewedFile, ColourFile, CommandLine, BytescopeInputs };

// The file read through the source's cache as the view asks for it: every
// byte, ranges from offsets the input gives, and a search for a piece of it.
bool ViewFile(const QByteArray &input)
{
    TByteSource source;
    fuzzing::Reaching("TByteSource");
    if (!source.Open(fuzzing::WriteInput(input, QStringLiteral(".view"))))
        return false;
    FUZZ_CHECK(source.Size() == input.size());
    for (qsizetype i = 0; i < input.size(); ++i)
        FUZZ_CHECK(source.Byte(i) == uint8_t(input[i]));
    FUZZ_CHECK(source.Byte(input.size()) == -1);
    FUZZ_CHECK(source.Byte(-1) == -1 || input.isEmpty());
    // Offsets and lengths the input holds, any of them far past the end.
    for (qsizetype at = 0; at + 8 <= input.size() && at < 64; at += 8) {
        const int64_t offset = qFromLittleEndian<uint32_t>(input.constData() + at) % (input.size() + 70000);
        const int64_t length = qFromLittleEndian<uint16_t>(input.constData() + at + 4);
        QByteArray got(qsizetype(length), '\0');
        const int64_t copied = source.Read(offset, got.data(), length);
        const QByteArray expected = offset < input.size() ? input.mid(qsizetype(offset), qsizetype(length)) : QByteArray();
        FUZZ_CHECK(copied == expected.size());
        FUZZ_CHECK(got.left(qsizetype(copied)) == expected);
    }
    if (input.size() >= 3) {
        const QByteArray pattern = input.right(2);
        const int alignment = 1 + uint8_t(input[0]) % 4;
        int64_t expected = -1;
        for (qsizetype at = 0; at + pattern.size() <= input.size(); at += alignment)
            if (input.mid(at, pattern.size()) == pattern) {
                expected = at;
                break;
            }
        FUZZ_CHECK(source.Find(pattern, 0, input.size(), alignment) == expected);
    }
    return true;
}

// A colour file of the one size the program reads, made of the input's bytes
// over and over (first byte even), or the input as it is.
bool ReadColours(const QByteArray &input)
{
    QByteArray file = input.mid(1);
    if (!input.isEmpty() && uint8_t(input[0]) % 2 == 0 && !file.isEmpty()) {
        while (file.size() < kColourFileSize)
            file += file;
        file.truncate(qsizetype(kColourFileSize));
    }
    TCharacterColours fore{1, 2}, back{3};
    fuzzing::Reaching("ReadColourFile");
    const bool read = ReadColourFile(fuzzing::WriteInput(file, QStringLiteral(".colours")), fore, back);
    FUZZ_CHECK(read == (file.size() == kColourFileSize));
    if (!read) {
        FUZZ_CHECK(fore.size() == 2 && back.size() == 1);
        return false;
    }
    FUZZ_CHECK(ColourFileBytes(fore, back) == file);
    return true;
}

// Parameters split at NUL bytes, as a command line holds them, parsed as the
// program parses its own (some not UTF-8, so each is read again by its
// bytes). The log switch is left out: it starts a log in the file it names,
// which a run of made-up names must not write.
bool ParseParameters(const QByteArray &input)
{
    QList<QByteArray> parameters = input.split('\0');
    parameters.removeAll(QByteArray("/log"));
    fuzzing::SetProgramArguments(parameters);
    ResetParametersConsumed();
    TMVParamsFound found;
    fuzzing::Reaching("ParametersWithTheirOwnBytes");
    ParseCommandLine(found);
    FUZZ_CHECK(found.formatted_params.size() <= input.size() * 2);
    FUZZ_CHECK(found.tool_wanted <= 21);
    fuzzing::SetProgramArguments({});
    return true;
}

}  // namespace

// The reader of each kind of input, in the order of the kinds.
constexpr fuzzing::TChoice<TBytescopeInput> kReaders[] = {
    {ViewedFile, ViewFile},
    {ColourFile, ReadColours},
    {CommandLine, ParseParameters},
};
static_assert(std::size(kReaders) == BytescopeInputs && fuzzing::InKindOrder(kReaders));

bool FuzzRead(const QByteArray &input)
{
    return fuzzing::ReadChosen(input, kReaders);
}

template <size_t N>
QByteArray Literal(const char (&bytes)[N])
{
    return QByteArray(bytes, qsizetype(N - 1));
}

QList<TFuzzSeed> FuzzSeeds()
{
    TCharacterColours fore, back;
    SetDefaultCharacterColours(fore, back);
    const QByteArray colours = ColourFileBytes(fore, back);
    // A colour file of the right size is made of its first bytes repeated.
    QByteArray pattern = colours.left(64);
    return {
        {QStringLiteral("view-text"), QByteArray(1, char(ViewedFile)) + Literal("caf\xC3\xA9 \x00\x01\xFF text\r\n")},
        {QStringLiteral("colours"), QByteArray(1, char(ColourFile)) + '\0' + pattern},
        {QStringLiteral("command-line"),
         QByteArray(1, char(CommandLine)) + Literal("-K\0caf\xE9.txt\0\0/C\0textview.exe")},
    };
}

#pragma once
// What every fuzz target defines and the helpers they share.
//
// A target is one reader fed bytes the way the program feeds it (a buffer or
// a file). It builds two ways: with libFuzzer, which calls
// LLVMFuzzerTestOneInput with inputs of its own making, and as a replay
// program that calls it with every file of the target's stored corpus.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

// The target's reader: true when it took the input as sound. Every target
// defines it; LLVMFuzzerTestOneInput calls it.
bool FuzzRead(const QByteArray &input);

// A valid input made by the suite's own writer, kept as a seed of the corpus.
struct TFuzzSeed {
    QString name;
    QByteArray bytes;
};
// The target's seeds, each of which FuzzRead must take; written out as files
// when TEXTWORK_FUZZ_WRITE_SEEDS names a folder.
QList<TFuzzSeed> FuzzSeeds();

namespace fuzzing {

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A private folder for the run, made once; the settings store of the run
// lives in it, not in the user's.
QString WorkFolder();
// Writes bytes to a file of the work folder (the same name each call, so a
// long run leaves one file) and gives its path.
QString WriteInput(const QByteArray &bytes, const QString &suffix = QStringLiteral(".bin"));
// The bytes a writer puts into a file of the work folder.
QByteArray ReadBack(const QString &path);
// A folder of the work folder by that name, made empty; its path.
QString FreshFolder(const QString &name);
// Writes the bytes to the file of the folder by that name; its path.
QString WriteFile(const QString &folder, const QString &name, const QByteArray &bytes);
// The names of everything in a folder (hidden entries too), in order.
QStringList Entries(const QString &folder);

// Several files packed into one input, each as a uint32 length (little
// endian) and its bytes; a length past the end takes what is left, and a
// file the input has no room for is empty.
QList<QByteArray> Unpacked(const QByteArray &input, int files);
QByteArray Packed(const QList<QByteArray> &files);

// Targets that read several kinds of input take the first byte of an input
// as the kind (modulo the number of kinds) and give the rest to its reader.
template <class Kind>
QByteArray Choose(Kind kind, const QByteArray &rest)
{
    return QByteArray(1, char(kind)) + rest;
}

using TReader = bool (*)(const QByteArray &rest);
template <class Kind>
struct TChoice {
    Kind kind;
    TReader read;
};

// Whether the table holds the kinds 0, 1, 2, ... in order, as ReadChosen
// takes them.
template <class Kind, size_t N>
constexpr bool InKindOrder(const TChoice<Kind> (&choices)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (size_t(std::underlying_type_t<Kind>(choices[i].kind)) != i)
            return false;
    return true;
}

// The kind an input's first byte chooses among `kinds` and the rest of the
// input; nothing for an empty input.
template <class Kind>
struct TChosenInput {
    Kind kind;
    QByteArray rest;
};

template <class Kind>
std::optional<TChosenInput<Kind>> Chosen(const QByteArray &input, Kind kinds)
{
    if (input.isEmpty())
        return std::nullopt;
    return TChosenInput<Kind>{Kind(uint8_t(input[0]) % size_t(kinds)), input.mid(1)};
}

// The reader the input's first byte chooses, given the rest; false for an
// empty input.
template <class Kind, size_t N>
bool ReadChosen(const QByteArray &input, const TChoice<Kind> (&choices)[N])
{
    static_assert(N > 0);
    const auto chosen = Chosen(input, N);
    return chosen && choices[chosen->kind].read(chosen->rest);
}

// Makes the application's command line the program's name followed by
// these parameters (at most 64), as QCoreApplication::arguments() gives it;
// a parameter ends at its first NUL, as on a real command line.
void SetProgramArguments(const QList<QByteArray> &arguments);

// Notes that the target calls the reader of outside input named as
// fuzz/readers.txt names it; the replay run fails when a reader the list
// gives to the target was never called over its corpus.
void Reaching(const char *reader);
QList<QByteArray> ReadersReached();

// Stops the run with a report: a reader gave a result the input cannot hold.
[[noreturn]] void Fail(const char *what);

}  // namespace fuzzing

// A result that no input may produce: the run stops with the report, and
// the fuzzer keeps the input as a crash.
#define FUZZ_CHECK(cond)                                      \
    do {                                                      \
        if (!(cond))                                          \
            ::fuzzing::Fail("check failed: " #cond);          \
    } while (0)

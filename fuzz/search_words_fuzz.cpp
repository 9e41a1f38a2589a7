// Search-word files as the search box loads them, and the stream form the
// saved documents keep; the first byte of an input chooses which.
#include "fuzz_target.h"

#include "core/search_engines.h"

#include <QBuffer>

namespace {

// Loads search words through one of two readers, a file or a stream, and holds both to the same
// checks. Chosen splits an input into its form and the remaining bytes; Forms is the number of
// forms, so a new one goes before it. FuzzSeeds saves one list of words both ways, and Choose puts
// the form back in front.
enum TForm : uint8_t { FileForm, StreamForm, Forms };

using fuzzing::Choose;

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    auto chosen = fuzzing::Chosen(input, Forms);
    if (!chosen)
        return false;
    const TForm form = chosen->kind;
    QByteArray &rest = chosen->rest;
    TSearchWordItems words;
    bool ok = false;
    if (form == FileForm) {
        fuzzing::Reaching("TSearchWordItems::LoadFromFile");
        ok = words.LoadFromFile(fuzzing::WriteInput(rest, QStringLiteral(".txt")));
    } else {
        QBuffer buffer(&rest);
        buffer.open(QIODevice::ReadOnly);
        fuzzing::Reaching("TSearchWordItems::ReadFromStream");
        ok = words.ReadFromStream(buffer);
    }
    // The limit counts the bytes after the choice was taken off, so empty content must give no
    // words, even when the reader failed.
    FUZZ_CHECK(words.Count() <= rest.size());
    // The result is dropped; the call runs the joining code over whatever was read.
    words.GetAllTypedSearchWordsAsOne();
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    TSearchWordItems words;
    words.AddASearchWord(QStringLiteral("fox"));
    words.AddASearchWord(QStringLiteral("caf\u00e9*"));
    words.AddASearchWord(QStringLiteral("the quick"));
    QList<TFuzzSeed> seeds;
    const QString path = fuzzing::WorkFolder() + QStringLiteral("/seed.txt");
    if (words.SaveToFile(path))
        seeds.append({QStringLiteral("file"), Choose(FileForm, fuzzing::ReadBack(path))});
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (words.SaveToStream(buffer))
        seeds.append({QStringLiteral("stream"), Choose(StreamForm, bytes)});
    return seeds;
}

// The chosen-texts block of a saved document or a saved set of texts: notes,
// folders and the texts with their details.
#include "fuzz_target.h"

#include "core/chosenfilesbase_private.h"
#include "outside/date_utils.h"

#include <QBuffer>

namespace {

// Reading and seed making both build their sets with this one number, so a seed is read back by a
// set constructed just as the one that saved it.
constexpr int Tool = 3;

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    QByteArray bytes = input;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TSharedChosenFilesClass set(false, nullptr, Tool);
    fuzzing::Reaching("TSharedChosenFilesClass::ReadFromStream");
    const bool ok = set.ReadFromStream(buffer);
    // Both counts are checked before ok is looked at, so entries left behind by a failed read are
    // also held to the input's length.
    FUZZ_CHECK(set.FileCount() <= input.size());
    FUZZ_CHECK(set.FolderCount() <= input.size());
    // The name is thrown away: the call is there to run the naming code over whatever texts and
    // folders were accepted.
    if (ok)
        set.SuggestedFilename();
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    QList<TFuzzSeed> seeds;
    TSharedChosenFilesClass set(false, nullptr, Tool);
    const char *names[] = {"/corpus/a.txt", "/corpus/b.html", "/corpus/sub/c.txt"};
    // Each record gets its own size: 100, 700, then 4900.
    int64_t size = 100;
    for (const char *name : names) {
        TChosenFile_BaseRec rec;
        rec.folder_index = -1;
        rec.size = size;
        size *= 7;
        rec.last_write = 40000;
        rec.text_date = DateTimeToJulianAddingConst(40000);
        set.AddedAFile(rec, QString::fromLatin1(name));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (set.SaveToStream(buffer))
        seeds.append({QStringLiteral("three-texts"), bytes});
    return seeds;
}

// Tag files: the user's tag file of tags to keep, to exclude and to
// translate, and the working file the programs pass between them; the first
// byte of an input chooses which.
#include "fuzz_target.h"

#include "core/myTagSwapLists.h"

#include <QBuffer>

namespace {

// Reads tags into the kind of list the chosen form calls for, from a user's file or from the
// stream form, and checks the count against the bytes. The two keep forms share one list class but
// not one reader. FuzzSeeds writes the three user files by hand and gets the working file by
// reading the keep tags and saving that list to a stream.
enum TForm : uint8_t { KeepFile, ExcludeFile, TranslateFile, KeepWorkingFile, Forms };

constexpr uint32_t English = 1033;
constexpr uint16_t Latin = 1252;

using fuzzing::Choose;

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    auto chosen = fuzzing::Chosen(input, Forms);
    if (!chosen)
        return false;
    const TForm form = chosen->kind;
    QByteArray &bytes = chosen->rest;
    std::unique_ptr<TBaseSwapList> list;
    // KeepFile and KeepWorkingFile both fall through to the last branch.
    if (form == ExcludeFile)
        list = std::make_unique<TTagsToDeleteList>(English, Latin);
    else if (form == TranslateFile)
        list = std::make_unique<TTagsToTranslateList>(English, Latin);
    else
        list = std::make_unique<TTagsToKeepList>(English, Latin);
    bool ok = false;
    if (form == KeepWorkingFile) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        fuzzing::Reaching("TTagsToKeepList::ReadFromStream");
        ok = list->ReadFromStream(buffer);
    } else {
        fuzzing::Reaching("TBaseSwapList::ReadFromUserSpecifiedFile");
        // A user's file that yields no tags counts as not read; the stream form below has no such
        // condition, so an empty working file may count as read.
        ok = list->ReadFromUserSpecifiedFile(fuzzing::WriteInput(bytes, QStringLiteral(".tag"))) && list->Count() > 0;
    }
    FUZZ_CHECK(list->Count() <= bytes.size());
    // The cast gives null for the exclude and translate lists, which skip this step; a keep list
    // takes it even after a failed read.
    if (auto *keep = dynamic_cast<TTagsToKeepList *>(list.get()))
        keep->CheckTagPartners();
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QByteArray keep = "<p>\r\n</p>\r\n<head*>\r\n[speaker=*]\r\n";
    const QByteArray translate = "&amp; &\r\n<br> \\n\r\n";
    QList<TFuzzSeed> seeds = {{QStringLiteral("keep"), Choose(KeepFile, keep)},
                              {QStringLiteral("exclude"), Choose(ExcludeFile, QByteArray("<script>*</script>\r\n"))},
                              {QStringLiteral("translate"), Choose(TranslateFile, translate)}};
    TTagsToKeepList list(English, Latin);
    list.ReadFromUserSpecifiedFile(fuzzing::WriteInput(keep, QStringLiteral(".tag")));
    QByteArray stored;
    QBuffer buffer(&stored);
    buffer.open(QIODevice::WriteOnly);
    if (list.SaveToStream(buffer))
        seeds.append({QStringLiteral("working-file"), Choose(KeepWorkingFile, stored)});
    return seeds;
}

// Saved results files as a program opens them: the stored-file header, the
// document's blocks (extra stuff, notes, colours, text and key-word
// settings), then the results list with its annotations, joins and fonts.
#include "fuzz_target.h"
#include "tests/core/saved_list_stream_fixture.h"

#include "core/work_derived.h"
#include "outside/my_types.h"

using namespace savedlist;

namespace {

constexpr int Tool = 3;

class TListHolder : public TMorvelinholder {
public:
    TListHolder() { ThisList = 0; }
    bool SaveToStream(QIODevice &Stream) override
    {
        return TMorvelinholder::SaveToStream(Stream) && MainNotes().SaveToStream(Stream) && SavedColours(Stream)
               && SavedTextSettings(Stream) && KWSettingsSaved(Stream, keyWords) && list.SaveToStream(Stream);
    }
    bool ReadWholeFromStream(QIODevice &Stream) override
    {
        return TMorvelinholder::ReadWholeFromStream(Stream) && MainNotes().ReadFromStream(Stream)
               && ReadColours(Stream, MorvelinHolderVersionNumber()) && ReadTextSettings(Stream)
               && KWSettingsRead(Stream, keyWords) && list.ReadFromStream(Stream);
    }
    MV_keywords_settings_type32 keyWords;
    TWordList list;
};

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    SetCurrentTool(Tool);
    TListHolder holder;
    const bool ok = holder.ReadWholeFromFile(fuzzing::WriteInput(input, QStringLiteral(".lst")), Tool);
    FUZZ_CHECK(holder.list.Count() <= input.size());
    FUZZ_CHECK(holder.MainNotes().size() <= input.size());
    for (int i = 0; i < holder.list.Count(); ++i) {
        const TMVBaseListObject *e = holder.list.GetEntry(i);
        if (e->privateobj)
            FUZZ_CHECK(e->privateobj->annotations.Count() + qsizetype(e->privateobj->joinlist.size())
                           + e->privateobj->ExtraFontList.Count()
                       <= input.size());
    }
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    SetCurrentTool(Tool);
    QList<TFuzzSeed> seeds;
    for (int words : {0, 12}) {
        TListHolder holder;
        holder.MainNotes() << QStringLiteral("converted") << QStringLiteral("caf\u00e9");
        holder.keyWords.max_wanted = 500;
        TWordList &list = holder.list;
        list.GridHeadings().LoadStandardSet(0);
        for (int i = 0; i < words; ++i)
            list.AddWord(QStringLiteral("word%1").arg(i), i);
        if (words > 0) {
            list.SetEntryDeleted(3, true);
            list.SetMarcacao(4, 1);
            list.SetACategoryAndColour(5, {7, 0xFF, QStringLiteral("set")});
            list.E(6)->EnsurePrivateObjExists();
            list.E(6)->privateobj->ExtraFontList.Add({1, 3, 0xFF, 0, 0, 0, 2, 0, 0});
            list.Join(7, 8, false);
        }
        const QString path = fuzzing::WorkFolder() + QStringLiteral("/seed.lst");
        if (holder.SaveToFile(path, 1, 2))
            seeds.append({QStringLiteral("words-%1").arg(words), fuzzing::ReadBack(path)});
    }
    return seeds;
}

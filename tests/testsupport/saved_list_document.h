#pragma once
// A results file as the programs save one: a document that saves what the
// corpus holders save (notes, colours, text and key-word settings) and then
// a word list of the saved-list fixture; the marks a saved list can hold;
// and what a read of such a file gave, each part of which the file's size
// bounds. The saved-file tests and the saved-list fuzz target share it.

#include "tests/core/saved_list_stream_fixture.h"

#include "core/work_derived.h"
#include "outside/my_types.h"

#include <QtGlobal>

namespace savedlist {

// The tool whose files these are.
constexpr int kSavedListTool = 3;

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

// Gives entries 3 to 8 of a list the marks a saved file holds with them:
// deleted, a user marking, a category with its colour, an extra font, and
// entry 8 joined into entry 7.
inline void MarkEntries(TWordList &list)
{
    list.SetEntryDeleted(3, true);
    list.SetMarcacao(4, 1);
    list.SetACategoryAndColour(5, {7, 0xFF, QStringLiteral("set")});
    list.E(6)->EnsurePrivateObjExists();
    list.E(6)->privateobj->ExtraFontList.Add({1, 3, 0xFF, 0, 0, 0, 2, 0, 0});
    list.Join(7, 8, false);
}

// What a read left in the document: each takes at least a byte of the file.
struct TReadCounts {
    qsizetype entries = 0;
    qsizetype annotationsJoinsAndFonts = 0;
    qsizetype notes = 0;
    bool WithinBytes(qsizetype bytes) const
    {
        return entries <= bytes && annotationsJoinsAndFonts <= bytes && notes <= bytes;
    }
};

inline TReadCounts CountsRead(TListHolder &holder)
{
    TReadCounts counts;
    counts.entries = holder.list.Count();
    for (int i = 0; i < holder.list.Count(); ++i) {
        const TMVBaseListObject *e = holder.list.GetEntry(i);
        if (e->privateobj)
            counts.annotationsJoinsAndFonts += e->privateobj->annotations.Count()
                                               + qsizetype(e->privateobj->joinlist.size())
                                               + e->privateobj->ExtraFontList.Count();
    }
    counts.notes = holder.MainNotes().size();
    return counts;
}

}  // namespace savedlist

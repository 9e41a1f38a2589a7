// Saved results files as a program opens them: the stored-file header, the
// document's blocks (extra stuff, notes, colours, text and key-word
// settings), then the results list with its annotations, joins and fonts.
#include "fuzz_target.h"
#include "tests/testsupport/saved_list_document.h"

using namespace savedlist;

bool FuzzRead(const QByteArray &input)
{
    SetCurrentTool(kSavedListTool);
    TListHolder holder;
    fuzzing::Reaching("TListHolder::ReadWholeFromFile");
    const bool ok = holder.ReadWholeFromFile(fuzzing::WriteInput(input, QStringLiteral(".lst")), kSavedListTool);
    FUZZ_CHECK(CountsRead(holder).WithinBytes(input.size()));
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    SetCurrentTool(kSavedListTool);
    QList<TFuzzSeed> seeds;
    for (int words : {0, 12}) {
        TListHolder holder;
        holder.MainNotes() << QStringLiteral("converted") << QStringLiteral("caf\u00e9");
        holder.keyWords.max_wanted = 500;
        TWordList &list = holder.list;
        list.GridHeadings().LoadStandardSet(0);
        for (int i = 0; i < words; ++i)
            list.AddWord(QStringLiteral("word%1").arg(i), i);
        if (words > 0)
            MarkEntries(list);
        const QString path = fuzzing::WorkFolder() + QStringLiteral("/seed.lst");
        if (holder.SaveToFile(path, 1, 2))
            seeds.append({QStringLiteral("words-%1").arg(words), fuzzing::ReadBack(path)});
    }
    return seeds;
}

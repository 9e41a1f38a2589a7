#pragma once
// The framework's saves to a name the caller gives, each of a small
// document: the rows of the files-kept table and of the crash table.

#include "core/chosenfilesbaseU_new.h"
#include "core/mv_stats_list.h"
#include "core/search_engines.h"

#include "named_save_rows.h"

#include <QStringList>

namespace corenamedsaves {

inline const testsupport::TNamedSave NamedSaves[] = {
    {"chosen texts as a set",
     [](const QString &name) {
         TMVFileDetails set{false, {}, 10};
         set.ToolAddAFile(QStringLiteral("/texts/a.txt"));
         return set.SaveAllChosenToFile(name);
     }},
    {"chosen texts as plain text",
     [](const QString &name) {
         TMVFileDetails set{false, {}, 10};
         set.ToolAddAFile(QStringLiteral("/texts/a.txt"));
         return set.WriteAllChosenToFileAsPlainText(name);
     }},
    {"search words",
     [](const QString &name) {
         TBaseSearchItems items(ignore_tag_type(), 1033, true);
         items.AddASearchWord(QStringLiteral("cat"));
         return items.SaveToFile(name);
     }},
    {"text statistics",
     [](const QString &name) {
         TMVStatsList list(&EntryClassOf<TStatsEntry>, 0);
         one_text_stats_rec stats;
         stats.file_name = QStringLiteral("/texts/a.txt");
         list.AddStats(stats);
         QStringList headings(StatsColumnCount + 1);
         headings[1] = QStringLiteral("File");
         return list.SaveToTextFile(name, headings);
     }},
};


}  // namespace corenamedsaves

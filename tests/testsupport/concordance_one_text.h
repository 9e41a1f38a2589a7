#pragma once
// What a concordance run does before it reads one text, for the tests and the
// fuzz target that drive the buffer processor themselves: the search words
// made the document's, one found-counter per word, and the text entered
// among the document's texts.

#include "corpus/conc_filename_list.h"
#include "corpus/concordance_document.h"
#include "corpus/concordance_list.h"

#include <QFileInfo>
#include <QString>

namespace concrun {

// The text's details, as the processor is to be given them.
inline TChosenFileDetailsFullRec EnterOneText(T_WholeConcordHolder &doc, TBaseSearchItems &words,
                                              const QString &path, TMVLongintList *jumps = nullptr)
{
    doc.CopySearchWordItemsToFSWSEtc(words);
    TConcordanceList &lines = doc.ConcordanceList();
    lines.fsearch_words_to_seek = words.Count();
    while (lines.sws_found_counter.size() < words.Count())
        lines.sws_found_counter.append(0);
    TChosenFileDetailsFullRec d;
    const QFileInfo fi(path);
    d.folder = fi.absolutePath();
    d.base.file_name = fi.fileName();
    d.base.jump_list = jumps;
    doc.Filenames().Add(TConcordFilenameEntry::Create(&doc.Filenames(), d));
    return d;
}

}  // namespace concrun

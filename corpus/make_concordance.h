#pragma once
// Making a concordance: the driver that runs the concordancer's text
// processor over every chosen text into a concordance document, then (for a
// concordance run) applies the stop list and duplicate removal, sorts the
// lines and writes the document's notes; and the run over one text, which
// the key-word plots call directly.
//
// Both work on the document they are given (they are its making half; the
// document itself holds the lists).

#include "core/chosenfilesbaseU_new.h"
#include "core/search_engines.h"
#include "core/work_base.h"
#include "corpus/conc_buffer_processor.h"
#include "corpus/concordance_document.h"

#include "corpus/text_to_utf16.h"

#include <cstdint>

// Runs over DataToProcess seeking searchworditems (context, exclusion and
// tag-context words may be null). False when there is no chosen text, when a
// text could not be read (the texts after it are passed over; its lines stay)
// or when the batch zip failed. type_of_list 10 makes a concordance; any
// other collects lines and file rows only. convertedtoUnicode counts the
// texts converted on disk to UTF-16 during the run.
bool MakeConcordance(T_WholeConcordHolder &doc, const TRemoveDuplicatesProgress &ARemoveDuplicatesProgress,
                     const TConcordShowIndividualProgress &aConcordShowIndividualProgress,
                     TMVFileDetails &DataToProcess, TSearchWordItems &searchworditems,
                     TContextWordItems *ContextWordItems, TExclusionWordItems *ExclusionWordItems,
                     TTagContextWordItems *TagContextWordItems, int32_t save_automatically_number,
                     int32_t &convertedtoUnicode, list_type type_of_list, uint8_t ABatchMode,
                     bool jumping_to_SW_place);

// One text (index c of out_of) into the document: a file-name row (removed
// again when the text gave no line), its lines, its word count (wdcount), its
// kind flags (fset: 32 in a zip, 4 UTF-16, 1 otherwise) and status (fwanted:
// 1 read, 2 refused by the text-selection criteria, 0 when the read failed).
// A text the reader asks to have converted to UTF-16 is converted on disk
// and read once more; false when the text could not be read.
bool MadeOneFileConcordance(T_WholeConcordHolder &doc, int32_t c, int32_t out_of,
                            bool aRequiringPrecomposedCharacters, TChosenFileDetailsFullRec d,
                            const TConcordShowIndividualProgress &aConcordShowIndividualProgress,
                            TSearchAndDoEngine &SearchAndDoEngine, TSearchWordItems &searchworditems,
                            TContextWordItems *ContextWordItems, TExclusionWordItems *ExclusionWordItems,
                            TTagContextWordItems *TagContextWordItems, int32_t save_automatically_number,
                            list_type type_of_list, int32_t &wdcount, int32_t &convertedtoUnicode, uint8_t &fset,
                            uint8_t &fwanted);


#pragma once
// The names the batch converter shows for its operations, and the summary
// of a run that the user confirms before it starts.

#include "programs/formatmill/file_convert_type.h"
#include "programs/formatmill/file_filter_type.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>

constexpr int FileConvertTypeCount = 25;

// The summary's first line for a single text.
inline constexpr char16_t OneTextToProcess[] = u"1 text to process";

// The display names of the operations, in member order; the multi-word one
// is a format with one placeholder for the linking character.
extern const std::array<QString, FileConvertTypeCount> FileConvertTypeNames;

// The linking character a one-character box gives: its character when it
// holds exactly one, else "_".
QChar LinkingCharOfBox(const QString &boxText);

// The operations of the set, in member order, joined by ","; the multi-word
// name holds the linking character with every "&" doubled. With the code
// page conversion, " (Unicode)" or " (single-byte format)" follows.
QString ConvertTypeListText(TSetOfTFileConvertType actions, QChar linkingChar);

// What the summary is made of, as the window's boxes hold it.
struct TRunSummaryChoices {
    int32_t files_found = 0;
    int32_t files_in_head_folder = 0;
    bool filter_on = false;
    TFileFilterType filter_action = TFno_filtering;
    TFileFilterPlaceType filter_place = TFFP_anywhere;
    QString containing, before, between1, between2;
    QString copy_or_move_folder;
    bool add_txt = false;
    bool filter_into_unicode = false;
    bool build_sub_dir = false;
    bool conversion_on = false;
    TSetOfTFileConvertType actions;
    QChar linking_char = u'_';
};

// The flags the summary takes from the filter boxes: all four for a move or
// a copy, the list choice alone for a delete; the others stay as they were.
struct TRunSummaryFlags {
    bool try_all_search_strings = false;
    bool addTxt = false;
    bool filterintoUnicode = false;
    bool BuildASubDir = false;
};

// The summary text, ending "?"; updates the flags as described above.
QString RunSummaryText(const TRunSummaryChoices &choices, TRunSummaryFlags &flags);

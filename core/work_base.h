#pragma once
// The results list that nearly every list of the corpus results derives
// from: a TMVBaseDataClass whose progress goes to the program's progress
// reporter and which can sort by a user's own alphabet.

#include "core/work_MV_base.h"

#include <QIODevice>
#include <QString>

#include <cstdint>

class TMVBaseList : public TMVBaseDataClass {
public:
    TMVBaseList(TMVBaseListObjectClass TheEntriesClass, int32_t ASignature, bool in_unicode, int32_t codepg,
                uint32_t anLCID, list_type AlistType, uint8_t AbaseGridKind);
    // Lets the undo actions go first, then every entry and heading.
    ~TMVBaseList() override;

    void ReportPercent(int32_t percent) override;
    void ReportShortMessage(const QString &text) override;
    // Shows 0 percent, then sorts.
    void DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) override;

    // Replaces the custom alphabet by the one prepared from basis; an empty
    // basis keeps the alphabet as it is.
    void SetCustomSorting(const QString &basis);

    // The saved list: the head (formulas, headings, stored-list information,
    // 6789), the 104-byte sort settings, the Unicode byte, a zero byte, then
    // per entry its own record, a private flag and the private data, a join
    // flag and the joined count and records. A failed entry stops the
    // writing and the entry count is rewritten to the entries attempted.
    bool SaveToStream(QIODevice &Stream) override;
    // Reads all of that back; false at the first part that is missing or
    // broken, keeping the entries read so far. A list saved without knowing
    // its alphabetical order is sorted alphabetically (except key-word
    // databases and statistics lists). The list is unmodified afterwards.
    bool ReadFromStream(QIODevice &Stream) override;

    int32_t current_entry_saving = 0;
    int32_t current_entry_loading = 0;
};

#pragma once
// The results list that nearly every list of the corpus results derives
// from: a TMVBaseDataClass whose progress goes to the program's progress
// reporter and which can sort by a user's own alphabet.

#include "core/work_MV_base.h"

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
};

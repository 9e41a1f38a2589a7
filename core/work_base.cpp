#include "core/work_base.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/my_string_functions.h"

TMVBaseList::TMVBaseList(TMVBaseListObjectClass TheEntriesClass, int32_t ASignature, bool in_unicode,
                         int32_t codepg, uint32_t anLCID, list_type AlistType, uint8_t AbaseGridKind)
    : TMVBaseDataClass(TheEntriesClass, AbaseGridKind, AlistType, in_unicode, codepg, anLCID, ASignature)
{
    ChangeListType(AlistType);
}

TMVBaseList::~TMVBaseList()
{
    UndoList.reset();
    Clear();
}

void TMVBaseList::ReportPercent(int32_t percent)
{
    ProgressReporter->ThisPercent(percent);
}

void TMVBaseList::ReportShortMessage(const QString &text)
{
    ProgressReporter->ProgressShortMessage(text);
}

void TMVBaseList::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo)
{
    ProgressReporter->ThisPercent(0);
    TMVBaseDataClass::DoASort(ACol, start, finish, with_undo);
}

void TMVBaseList::SetCustomSorting(const QString &basis)
{
    if (!basis.isEmpty())
        CustomSortStringList = CustomSortPreparedStringlist(basis);
}

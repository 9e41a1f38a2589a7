#include "core/work_base.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/binary_stream.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"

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

// ---------------------------------------------------------------------------
// The saved list

namespace {

// Progress is reported once every this many entries.
constexpr int32_t ProgressStep = 1024;
// Every entry group holds at least its private flag and its join flag.
constexpr qint64 LeastEntryGroupBytes = 2;
// List kinds that keep their own order when read: key-words databases and
// statistics lists.
constexpr list_type KeyWordsDatabaseList = 2;
constexpr list_type StatisticsList = 19;

bool writeFlag(QIODevice &Stream, bool flag)
{
    TBinaryWriter w(Stream);
    w.boolean(flag);
    return w.ok();
}

}  // namespace

bool TMVBaseList::SaveToStream(QIODevice &Stream)
{
    try {
        bool result = TMVBaseDataClass::SaveToStream(Stream);
        if (!result)
            return false;
        SortSettings.knows_whether_alph_ascending = 1;
        TBinaryWriter w(Stream);
        result = SortSettings.SaveToStream(Stream);
        w.boolean(OperatingInUnicode());
        w.u8(0);
        result = result && w.ok();
        int32_t written = 0;
        for (int32_t a = 0; a < Count() && result; ++a) {
            MyYieldProcess();
            current_entry_saving = a;
            if (a % ProgressStep == 0)
                ProgressReporter->ThisPercent(int32_t(int64_t(a) * 100 / Count()));
            MyYieldProcess();
            TMVBaseListObject *entry = GetEntry(a);
            result = entry->SaveToStream(Stream, OperatingInUnicode());
            ++written;
            if (!result)
                break;
            const bool hasPrivate = entry->PrivateObjExists();
            result = writeFlag(Stream, hasPrivate);
            if (result && hasPrivate)
                result = entry->SavePrivateToStream(*this, Stream, StoredListInfo.data);
            const int32_t joined = entry->JoinedCount();
            result = result && writeFlag(Stream, joined > 0);
            if (result && joined > 0) {
                w.i32(joined);
                result = w.ok();
                for (const TMVEntryRef &other : entry->privateobj->joinlist) {
                    if (!result)
                        break;
                    result = other->SaveToStream(Stream, OperatingInUnicode());
                }
            }
        }
        if (written != StoredListInfo.data.entries) {
            StoredListInfo.data.entries = written;
            if (!StoredListInfo.ResaveEntries(Stream))
                result = false;
        }
        ProgressReporter->ThisPercent(0);
        if (result)
            SetModified(false);
        return result;
    } catch (const std::exception &) {
        return false;
    }
}

bool TMVBaseList::ReadFromStream(QIODevice &Stream)
{
    bool result = false;
    try {
        result = TMVBaseDataClass::ReadFromStream(Stream);
        if (!result) {
            SetModified(false);
            return false;
        }
        result = SortSettings.ReadFromStream(Stream);
        TBinaryReader r(Stream);
        const bool unicode = r.boolean();
        r.u8();
        result = result && r.ok();
        if (result) {
            SetUnicode(unicode);
            const int32_t entries = StoredListInfo.data.entries;
            TProgressClass &progress = *ProgressReporter;
            if (!progress.Hidden && progress.AtShellOrTool != 0 && OnGetCentreOfMainForm()
                && ListType() <= MaxListType && entries >= progress_show_in_Shell_thresholds[ListType()]) {
                progress.AtShellOrTool = 0;
                progress.ClearAllAndShow(OnGetCentreOfMainForm()(), 0);
            }
            if (entries < 0)
                result = false;
            for (int32_t a = 0; a < entries && result; ++a) {
                if (entries >= ProgressStep && a % ProgressStep == 0 && !progress.Hidden)
                    progress.ThisPercent(int32_t(int64_t(a) * 100 / entries));
                MyYieldProcess();
                current_entry_loading = a;
                if (r.left() < LeastEntryGroupBytes) {
                    result = false;
                    break;
                }
                TMVEntryRef entry = EntriesClass()(this, OperatingInUnicode());
                result = entry->ReadFromStream(Stream, OperatingInUnicode());
                const bool hasPrivate = result && r.boolean();
                result = result && r.ok();
                if (result && hasPrivate)
                    result = entry->ReadPrivateFromStream(*this, Stream, StoredListInfo.data);
                const bool hasJoins = result && r.boolean();
                result = result && r.ok();
                if (result && hasJoins) {
                    entry->EnsurePrivateObjExists();
                    const int32_t joined = r.i32();
                    // A joined record may be empty, so the bytes left bound
                    // the count only loosely; they still bound the work.
                    result = r.ok() && joined >= 0 && joined <= r.left();
                    for (int32_t j = 0; j < joined && result; ++j) {
                        TMVEntryRef other = EntriesClass()(this, OperatingInUnicode());
                        result = other->ReadFromStream(Stream, OperatingInUnicode());
                        if (result)
                            entry->AddPrivateJoinInstance(other);
                    }
                }
                if (!result)
                    break;
                Add(entry);
            }
            if (!SortSettings.knows_whether_alph_ascending && ListType() != KeyWordsDatabaseList
                && ListType() != StatisticsList)
                DoAlphabeticalAscendingSort();
        }
    } catch (const std::exception &) {
        result = false;
    }
    SetModified(false);
    return result;
}

// The key-word database of a key-word document made from saved key-word
// files: each file (or each entry of a zip archive of them) is read into a
// temporary key-word document whose key-word list the database takes as
// one text.

#include "corpus/kwdb_from_files.h"

#include "core/chosenfilesbase_private.h"
#include "core/headingsU.h"
#include "core/mv_stats_list.h"
#include "core/mvelin_minimal_progress.h"
#include "core/text_memory_stream.h"
#include "corpus/kw_list_support.h"
#include "outside/binary_stream.h"
#include "outside/file_checks.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/zip_utils.h"
#include "shell/shell_services.h"

#include <QBuffer>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>
#include <memory>

namespace {

// The key-word files are those of the key-word tool.
// No key-word file comes near this; a larger entry is read only this far and
// then fails to read as a document, without memory taken for what it claims.
constexpr qint64 LargestZippedKeyWordFile = qint64(512) << 20;

int32_t PercentOf(int64_t part, int64_t whole) { return whole > 0 ? int32_t(part * 100 / whole) : 0; }

// The temporary key-word document one file is read into. Making, reading
// and freeing a document reset the stop level and the busy flag; the feed
// keeps both as they were, and a stop asked for meanwhile stays asked for.
class TTextDocument {
public:
    TTextDocument(const T_WholeKeywordsHolder &owner, TRunContext &run)
        : stop_(run), busyAtStart_(Global_Busy_Dont_Show_Data), busy_(Global_Busy_Dont_Show_Data),
          doc_(std::make_unique<T_WholeKeywordsHolder>(
              owner.OnGetCentreOfMainForm, T_WholeKeywordsHolder::TOnMainListEntriesKnown{},
              T_WholeKeywordsHolder::TOnFileInformation{}, KeyWordsDocumentKind, false, false, owner.TextTagHandler,
              owner.TextTranslateTagHandler))
    {
        doc_->SetRunContext(run);
        Keep();
    }

    T_WholeKeywordsHolder &operator*() const { return *doc_; }
    T_WholeKeywordsHolder *operator->() const { return doc_.get(); }
    // Puts the stop level and the busy flag back after the document's work;
    // freeing the document does so again.
    void Keep()
    {
        stop_.Restore();
        Global_Busy_Dont_Show_Data = busyAtStart_;
    }

private:
    // Declared before the document, so that they put the level and the flag
    // back after it is freed.
    TStopLevelKeeper stop_;
    bool busyAtStart_;
    QScopedValueRollback<bool> busy_;
    std::unique_ptr<T_WholeKeywordsHolder> doc_;
};

}  // namespace

void T_WholeKeywordsHolder::TakeDatabaseKWSettings(const T_WholeKeywordsHolder &KWHolder)
{
    kwdb_settings = KWHolder.GetKWSettings();
}

bool T_WholeKeywordsHolder::ComputeKWDatabase(const QStringList &fnames)
{
    // The shared busy flag is set for the whole build, and no exit leaves the
    // grids blank.
    TDataBusyGuard busy;
    kwdb_settings = MV_keywords_settings_type32();
    kwdb_texts_done = 0;
    Run().Global_FailureMessage.clear();
    StartTiming();
    Run().panic_mode = 0;
    SetTotalTextsToProcess(int32_t(fnames.size()));
    if (fnames.isEmpty())
        return false;
    if (!fKWList)
        SetKWsToThis(new TKeyWordList(&EntryClassOf<TKeyWordEntry>, this, kwlists::CurrentToolSignature(),
                                      KeyWordsDatabaseDocumentKind));
    TKWDBList &db = *fKWDBList;
    // Text k of the database is statistics row k - 1: the new database
    // starts from no rows and no statistics.
    const auto emptyDatabase = [&] {
        db.ClearButNotGridHeadings();
        db.BaseWords.clear();
        EmptyStatistics(db.StatsFileList());
    };
    emptyDatabase();

    bool result = false;
    try {
        if (!db.BeganTheDatabase())
            return false;
        bool allWell = true;
        for (qsizetype i = 0; i < fnames.size() && allWell; ++i) {
            const QString &name = fnames[i];
            ProgressReporter->ProgressShortMessageOutOf(name, i, TotalTextsToProcess());
            allWell = IsAZipFile(name) ? AddZippedKWFilesToDatabase(name) : AddKWFileToDatabase(name);
        }
        ProgressReporter->ProgressShortMessageOutOf(Format(QString(_MVComputingX), {QString(_MVAssociates)}),
                                                    kwdb_texts_done, TotalTextsToProcess());
        result = allWell && db.FinishedTheDatabase(db.fSettings.n_texts_in_database, Run());
    } catch (const std::exception &) {
        result = false;
    }
    if (!result) {
        db.DropTheAddedWords();
        emptyDatabase();
        return false;
    }
    ThisList = KeyWordsDatabaseDocumentKind;
    settingsRecord() = kwdb_settings;
    db.SetGridHeadings(MakeGridHeaderListForListType(KeyWordsDatabaseDocumentKind, GetTimeLinePlotBase(),
                                                     GetTimeLinePlotBaseRounding() != 0));
    AddNotes(0, QString(), QString());
    return true;
}

bool T_WholeKeywordsHolder::AddKWFileToDatabase(const QString &name)
{
    if (Run().panic_mode != 0)
        return true;
    TTextDocument text(*this, Run());
    const bool read = DriveAndFileExist(name) && text->ReadWholeFromFile(name, KeywordsTool);
    text.Keep();
    // A key-word database file reads too, its statistics in the key-word
    // list's place: it would enter as a text without key words.
    if (!read || text->ThisList != KeyWordsDocumentKind || !text->KWs() || text->KWs()->KWStats().Count() < 1
        || text->KWs()->Count() < fKWDBList->fSettings.min_kws_per_text)
        return true;
    if (kwdb_settings.kw_min_freq == 0)
        TakeDatabaseKWSettings(*text);
    MyYieldProcess();
    ++kwdb_texts_done;
    ProgressReporter->OverallPercent(PercentOf(kwdb_texts_done, TotalTextsToProcess()));
    MyYieldProcess();
    return fKWDBList->AddToDatabase(*text->KWs());
}

bool T_WholeKeywordsHolder::AddZippedKWFilesToDatabase(const QString &archive)
{
    ProgressReporter->ProgressShortMessage(Format(QString(_MVReadingS), {QFileInfo(archive).fileName()}));
    QList<TZipMemberInfo> members;
    if (!ListZipMembers(archive, members))
        members.clear();
    const int32_t entries = int32_t(members.size());
    SetTotalTextsToProcess(TotalTextsToProcess() + entries - 1);
    bool allWell = entries > 0;
    for (int32_t k = 0; k < entries && allWell && Run().panic_mode == 0; ++k) {
        const TZipMemberInfo &member = members[k];
        ++kwdb_texts_done;
        ProgressReporter->ThisPercent(PercentOf(k, entries));
        ProgressReporter->ProgressLongMessage(member.name);
        ProgressReporter->OverallPercent(PercentOf(kwdb_texts_done, TotalTextsToProcess()));
        MyYieldProcess();
        QByteArray bytes;
        const bool extracted = ReadZipMember(archive, member.number, LargestZippedKeyWordFile, bytes);
        if (extracted && bytes.isEmpty())
            continue;
        if (extracted && bytes.size() < TCheckSignature::Size) {
            allWell = false;
            break;
        }
        TTextDocument text(*this, Run());
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        TBinaryReader header(stream);
        // A damaged entry reads as no document at all.
        const bool headerRead = extracted && text->Check.LoadFrom(header);
        if (headerRead && DiskFileType(text->Check) != KeyWordsDocumentKind) {
            if (Run().Global_run_without_error_messages)
                Run().Global_FailureMessage =
                    Format(QString(MVInvalidFileForTool), {member.name, Tool_Name(KeywordsTool)});
            else
                ShowInvalidFileForTool(nullptr, member.name, KeywordsTool);
            allWell = false;
            break;
        }
        const bool read = headerRead && text->ReadWholeFromStream(stream);
        text.Keep();
        if (read && text->KWs() && text->KWs()->Count() >= fKWDBList->fSettings.min_kws_per_text) {
            if (kwdb_settings.kw_min_freq == 0)
                TakeDatabaseKWSettings(*text);
            allWell = fKWDBList->AddToDatabase(*text->KWs());
        } else if (keeping_log) {
            AddToLogFile(Format(QString(_MVNoValidWordlistWords), {archive}), false);
        }
    }
    return allWell;
}

#pragma once
// The shared record of a batch run (one document saved per text, the saved
// files then zipped into one archive) and the zip writer that packs a batch
// folder.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

using TBatchMode = uint8_t;

// Told the name of each file before it is stored (relative to the base
// folder); false leaves the file out.
using TZFOnStoreFileEvent = std::function<bool(const QString &fileName)>;
// Told each file's progress while it is stored, 0 to 100.
using TZFFileProgressEvent = std::function<void(const QString &fileName, int32_t percent)>;
using TNotifyFilenameAndMaxN =
    std::function<void(const QString &aBatchFName, const QString &aProcess, int32_t MaxToDo)>;
using TNotifyBatchProgress = std::function<void(int32_t n)>;

struct TBatchProceduresRec {
    TBatchMode mode = 0;  // 0 not in batch mode; at most 1 allows numbered sub-folders
    int32_t files_saved = 0;
    TZFOnStoreFileEvent OnAddingToZip;
    TZFFileProgressEvent OnZipProgress;
    TNotifyFilenameAndMaxN OnBatchFileNameAndMaxN;
    TNotifyBatchProgress OnProgressing;
    QString FolderAddonName;
    QString BatchRootFolder;
    QString ZipShortFilename;
    bool ZipToStream = false;
    bool Computations_In_Place_Not_temp_dir = false;
    bool Delete_Results_After_Zipping = false;
    bool Zip_Too = false;
};

// Holds the two handlers that do nothing, which keep the batch record's
// notification events assigned until a tool replaces them.
class TDummy {
public:
    void DoNothingFilenameAndMaxN(const QString &, const QString &, int32_t) {}
    void DoNothingProgress(int32_t) {}
};

// The one batch record of the program, with the do-nothing handlers of
// TDummy in place from the first use.
TBatchProceduresRec &BatchProcedures();
// Puts the record back as it starts (empty fields, do-nothing handlers).
void ResetBatchProcedures();

// fileName itself when no file or folder has that name; otherwise the first
// of "<stem>(1)<ext>", "<stem>(2)<ext>", ... that is free.
QString ForcedToBeNewFile(const QString &fileName);

// The file-name part of a suggested archive name (split at "/" or "\"),
// "batch.zip" when that is empty, "." or "..", with ".zip" added when it
// has no extension.
QString BatchZipShortName(const QString &suggested);

// Adds every file under baseFolder (sub-folders included, stored with their
// paths relative to it, "/" between folders) to the zip archive
// archiveName, creating it or adding to it, and sets its comment. The list
// of files is made before the archive is touched and never holds the
// archive itself. The archive is written by the shared save (a copy of the
// old one with the entries added) and takes its place only when complete,
// so a failure leaves an existing archive whole. The number of entries
// added, or -1, with error (when given) naming the archive and why, when
// the archive could not be written.
int32_t ZipFolderIntoArchive(const QString &archiveName, const QString &baseFolder, const QByteArray &comment,
                             const TZFOnStoreFileEvent &onStore, const TZFFileProgressEvent &onProgress,
                             QString *error = nullptr);

// Every reader of outside input, given a file far larger than it can hold,
// refuses it or reads on within a bound. Each row runs its reader in a child
// process whose address space may grow by a fixed headroom only, on a sparse
// file of 2 GiB (which costs no disk), and measures the child's peak resident
// memory from the start of the read. A reader that takes the file's size on
// trust runs out of address space and fails its row; one that keeps a
// multiple of the file fails its bound.
#include "tests/testsupport/address_space.h"
#include "tests/testsupport/saved_list_document.h"
#include "tests/testsupport/testsupport.h"

#include "core/chosenfilesbaseU_new.h"
#include "core/chosenfilesbase_private.h"
#include "core/html_utils.h"
#include "core/mv_stats_list.h"
#include "core/myTagSwapLists.h"
#include "core/search_engines.h"
#include "core/text_memory_stream.h"
#include "outside/lemmatiser.h"
#include "outside/mdef.h"
#include "outside/my_types.h"
#include "outside/rtl_exceptions.h"
#include "outside/text_scrambling.h"
#include "outside/tokvault_file.h"
#include "outside/zip_utils.h"
#include "programs/bytescope/byte_source.h"
#include "programs/bytescope/bytescopeU.h"
#include "programs/contrastor/text_file_lines.h"
#include "programs/diskkit/diskkit_file_tasks.h"
#include "programs/formatmill/convertpdftotextu.h"
#include "programs/formatmill/formatmillsearchengine.h"
#include "programs/formatmill/myexcelreader.h"
#include "programs/formatmill/word_document_text.h"
#include "programs/legacylift/legacy_state.h"
#include "programs/legacylift/msave16.h"
#include "programs/legacylift/old_conversion.h"
#include "shell/readandsaveini.h"
#include "shell/rtf_reader.h"
#include "shell/shell_services.h"
#include "spreadsheet/CFile.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"

#include <QBuffer>

#include <QFile>
#include <QSet>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <new>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kHugeFileBytes = qint64(2) << 30;
// What the child's address space may grow by: far less than the file, so a
// reader that reserves room for the whole file fails at once.
constexpr long long kAddressHeadroom = 768LL << 20;
// Resident memory a reader of a file of zeros may add: it keeps nothing of
// such a file, so this is its working buffers and the libraries it wakes.
constexpr qint64 kPeakBound = 64LL << 20;
// A row still running after this long has hung; it is ended and fails.
constexpr unsigned kHangSeconds = 120;

constexpr int32_t kTool = 3;
constexpr int32_t kEnglish = 1033;
constexpr uint16_t kLatin = 1252;

// A reader run on the file at path; it may refuse the file or read it, but it
// must return.
using TRead = void (*)(const QString &path);

struct TMemoryRow {
    const char *reader;    // as fuzz/readers.txt names it
    const char *fileName;  // the name the reader is given: some look at the ending
    TRead read;
};

void ReadLegacyWordList(const QString &path)
{
    ResetLegacyState();
    int32_t start = 0, listCount = 0, totalWords = 0;
    bool was16 = false, moreFollows = true, languageStored = false, codePageChanged = false;
    uint8_t group = 0, language = 0, kind = 0;
    save_rec_type settings;
    std::unique_ptr<TStatsHolderList> stats;
    std::unique_ptr<TWdList> words;
    LoadOldWordList(path, start, listCount, was16, moreFollows, languageStored, codePageChanged, group, language,
                    settings, stats, words, totalWords, kind, false);
}

void ReadLegacyConcordance(const QString &path)
{
    ResetLegacyState();
    old_conc_save_rec_type settings;
    uint8_t group = 0;
    std::unique_ptr<TDir_Info_List> folders;
    std::unique_ptr<TFileDetailsHolderList> details;
    std::unique_ptr<TCollocSortList> collocates;
    std::unique_ptr<TConcList> lines;
    std::unique_ptr<QStringList> notes;
    LoadOldConcordance(path, settings, group, folders, details, collocates, lines, notes);
}

void ReadTextChunks(const QString &path)
{
    TChosenFileDetailsFullRec d;
    d.folder = path.left(path.lastIndexOf(u'/'));
    d.base.file_name = path.mid(path.lastIndexOf(u'/') + 1);
    TPlainTextChunkOwner owner;
    uint32_t startFrom = 0;
    TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
    if (!stream.MeasureTheFile(d))
        return;
    uint32_t from = 0;
    // A few chunks show whether one chunk's memory is bounded; the whole
    // file would only repeat them.
    for (int chunk = 0; chunk < 4; ++chunk) {
        if (stream.LoadFromAFile(chunk, d, from) < 0)
            return;
        TFileHandledRec rec;
        stream.PrepareChunk(chunk, rec);
        from = stream.Last_chunk_ended_at;
        if (!stream.MoreToRead())
            return;
    }
}

void ReadWorkbook(const QString &path)
{
    InstallXLSReader();
    InstallXLSWriter();
    try {
        TXLSFile file;
        file.OpenFile(path);
    } catch (const Exception &) {
    }
}

void ReadExcelCells(const QString &path)
{
    InstallXLSReader();
    try {
        int32_t rows = 0, columns = 0;
        ExcelSheetCells(path, 0, rows, columns);
    } catch (const Exception &) {
    }
}

// A picture put on a sheet is read when the workbook is written.
void WritePictureOfFile(const QString &path)
{
    InstallXLSReader();
    InstallXLSWriter();
    try {
        TXLSFile file;
        file.Workbook()->Sheets()->GetSheet(0)->Images()->Add(path, 0, 0);
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        file.SaveToStream(out);
    } catch (const Exception &) {
    }
}

void ReadCompoundDocument(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    try {
        TCFile::CreateFromStream(file);
    } catch (const ECFileError &) {
    }
}

void ViewBytes(const QString &path)
{
    TByteSource source;
    if (!source.Open(path))
        return;
    // The view asks for rows at the start, the middle and the end.
    char rows[4096];
    for (int64_t at : {int64_t(0), source.Size() / 2, source.Size() - 4096})
        source.Read(at, rows, sizeof rows);
}

// One row per reader of a file, in the order of fuzz/readers.txt's targets.
const TMemoryRow kRows[] = {
    {"ScanFileForHole", "scanned.txt", [](const QString &p) { ScanFileForHole(p); }},
    {"TByteSource", "big.view", ViewBytes},
    {"ReadColourFile", "big.colours",
     [](const QString &p) {
         TCharacterColours fore, back;
         ReadColourFile(p, fore, back);
     }},
    {"ConvertPDFToText", "big.pdf", [](const QString &p) { ConvertPDFToText(p); }},
    {"TUserSuppliedTextReader::LoadFromFile", "instructions.txt",
     [](const QString &p) {
         TFormatmillTranslationList list;
         list.mode = TC_multiple_changes;
         list.LoadFromFile(p);
     }},
    {"txtFieldsUpToLastValue", "big.xls", ReadExcelCells},
    {"LoadRtfFile", "big.rtf",
     [](const QString &p) {
         QTextDocument document;
         LoadRtfFile(p, document);
     }},
    {"FileContentsType", "big.txt", [](const QString &p) { FileContentsType(p, true); }},
    {"TSharedChosenFilesClass::ReadFromStream", "chosen.txt",
     [](const QString &p) {
         TMVFileDetails chosen(false, nullptr, 1);
         chosen.ReadChosenFromPlainTextFile(p);
     }},
    {"TCFile::CreateFromStream", "big.doc", ReadCompoundDocument},
    {"TBaseSwapList::ReadFromUserSpecifiedFile", "big.tag",
     [](const QString &p) {
         TTagsToDeleteList list(kEnglish, kLatin);
         list.ReadFromUserSpecifiedFile(p);
     }},
    {"TSearchWordItems::LoadFromFile", "words.txt",
     [](const QString &p) {
         TSearchWordItems words;
         words.LoadFromFile(p);
     }},
    {"LoadedOne", "lemmas.txt", [](const QString &p) { LoadedOne(kTool, p, LemmaListKind, nullptr, nullptr, kEnglish); }},
    {"TTokvaultFile::Deserialise", "big.vault",
     [](const QString &p) {
         TTokvaultFile store(p);
         store.values();
     }},
    {"TMyIniFile::ReadSections", "big.ini", [](const QString &p) { TMyIniFile(p).ReadSections(); }},
    {"TMyMemoryStream::LoadFromAFile", "big.txt", ReadTextChunks},
    {"TListHolder::ReadWholeFromFile", "big.lst",
     [](const QString &p) {
         SetCurrentTool(savedlist::kSavedListTool);
         savedlist::TListHolder holder;
         holder.ReadWholeFromFile(p, savedlist::kSavedListTool);
     }},
    {"TMVStatsList::ReadFromFile", "big.stats",
     [](const QString &p) {
         SetCurrentTool(kTool);
         TMVStatsList list(&EntryClassOf<TStatsEntry>, 0);
         list.ReadFromFile(p);
     }},
    {"ReadStoredFileHeader", "big.lst",
     [](const QString &p) {
         TCheckSignature check;
         ReadStoredFileHeader(p, check);
     }},
    {"ListZipEntries", "big.zip",
     [](const QString &p) {
         QList<TZipEntryInfo> entries;
         ListZipEntries(p, entries);
     }},
    {"TXLSFile::OpenFile", "big.xls", ReadWorkbook},
    {"readImageData", "picture.png", WritePictureOfFile},
    {"WordDocumentText", "big.doc",
     [](const QString &p) {
         QString text;
         WordDocumentText(p, text);
     }},
    {"DOCXFileText", "big.docx",
     [](const QString &p) {
         QString text;
         DOCXFileText(p, text);
     }},
    {"TEntityRecList::LoadedFromFile", "html_entities.txt",
     [](const QString &p) {
         TEntityRecList entities;
         entities.LoadedFromFile(p);
     }},
    {"LoadedScrambledTextFile", "big.MVencrypted",
     [](const QString &p) {
         QString text, error;
         LoadedScrambledTextFile(p, text, &error);
     }},
    {"ReadDeadKeyFile", "keys.dat",
     [](const QString &p) {
         QList<TDeadKeyEntry> entries;
         ReadDeadKeyFile(p, entries);
     }},
    {"LoadTextFileLines", "pairs.txt",
     [](const QString &p) {
         QStringList lines;
         LoadTextFileLines(p, lines);
     }},
    {"OldFileKind", "big.old", [](const QString &p) { OldFileKind(p); }},
    {"LoadOldWordList", "big.old", ReadLegacyWordList},
    {"LoadOldConcordance", "big.old", ReadLegacyConcordance},
};

// What the child reports of its run.
struct TRowRun {
    bool returned = false;  // the reader came back, with whatever answer
    qint64 peakAdded = 0;   // peak resident bytes over those at the start
    double seconds = 0;
};

qint64 StatusKilobytes(const char *field)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    qint64 kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, n) == 0) {
            kb = std::atoll(line + n);
            break;
        }
    std::fclose(status);
    return kb;
}

// Starts the peak resident memory afresh at the present resident memory.
void ResetPeak()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
        ::close(fd);
    }
}

TRowRun RunRow(const TMemoryRow &row, const QString &path)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        ::close(pipeEnds[0]);
        alarm(kHangSeconds);
        TRowRun run;
        long long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = rlim_t(pages * sysconf(_SC_PAGESIZE) + kAddressHeadroom);
        const rlimit bounds{limit, limit};
        if (pages > 0 && setrlimit(RLIMIT_AS, &bounds) == 0) {
            ResetPeak();
            const qint64 startKb = StatusKilobytes("VmRSS:");
            const auto began = std::chrono::steady_clock::now();
            try {
                row.read(path);
                run.returned = true;
            } catch (const std::bad_alloc &) {
            } catch (...) {
                // Any other escape is a fault of the reader too.
            }
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            run.peakAdded = (StatusKilobytes("VmHWM:") - startKb) * 1024;
        }
        [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &run, sizeof run);
        _exit(0);
    }
    ::close(pipeEnds[1]);
    TRowRun run;
    const ssize_t got = ::read(pipeEnds[0], &run, sizeof run);
    ::close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != ssize_t(sizeof run) || !WIFEXITED(status))
        return {};
    return run;
}

QString HugeSparseFile(const QString &folder, const char *name)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(kHugeFileBytes))
        return QString();
    return path;
}

// The readers fuzz/readers.txt lists, by name.
QSet<QByteArray> ListedReaders()
{
    QSet<QByteArray> readers;
    // The list lies two folders above the test data, in the checkout.
    QFile list(testsupport::dataFile(QStringLiteral("../../fuzz/readers.txt")));
    if (!list.open(QIODevice::ReadOnly))
        return readers;
    while (!list.atEnd()) {
        const QByteArray line = list.readLine().trimmed();
        const qsizetype gap = line.indexOf(' ');
        if (!line.isEmpty() && line[0] != '#' && gap > 0)
            readers.insert(line.mid(gap + 1).trimmed());
    }
    return readers;
}

}  // namespace

TEST(MemoryTable, EveryRowIsAListedReader)
{
    const QSet<QByteArray> listed = ListedReaders();
    ASSERT_FALSE(listed.isEmpty()) << "fuzz/readers.txt could not be read";
    for (const TMemoryRow &row : kRows)
        EXPECT_TRUE(listed.contains(row.reader)) << row.reader << " is not in fuzz/readers.txt";
}

TEST(MemoryTable, EveryReaderOfAHugeFileRefusesItOrReadsOnWithinItsBound)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    testsupport::ScratchDir dir;
    for (const TMemoryRow &row : kRows) {
        SCOPED_TRACE(row.reader);
        const QString path = HugeSparseFile(dir.path(), row.fileName);
        ASSERT_FALSE(path.isEmpty());
        const TRowRun run = RunRow(row, path);
        EXPECT_TRUE(run.returned) << "the reader ran out of address space, crashed or hung";
        EXPECT_LE(run.peakAdded, kPeakBound) << "peak " << run.peakAdded / (1 << 20) << " MB";
        std::printf("%-45s %8.2f s  peak +%lld MB\n", row.reader, run.seconds,
                    static_cast<long long>(run.peakAdded >> 20));
        QFile::remove(path);
    }
}

// What the framework reads from outside: frames arriving on a window
// handle's socket, a named mutex's lock file, a text a tag is inserted into,
// a customised heading layout, the working file of a tag list and an RTF
// file. The first byte of an input chooses the reader.
#include "fuzz_target.h"

#include "core/headingsU.h"
#include "core/myTagSwapLists.h"
#include "outside/file_insertion.h"
#include "outside/message_bus.h"
#include "outside/suite_mutex.h"
#include "shell/rtf_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSysInfo>
#include <QTextDocument>
#include <QtEndian>

#include <unistd.h>

namespace {

enum TFrameworkInput : uint8_t {
    BusFrames,
    MutexLockFile,
    InsertedText,
    CustomisedHeadings,
    TagWorkingFile,
    RtfFile,
    FrameworkInputs
};

// The customised layouts live in the user's read-write folder: the run's
// home is its work folder, so that folder is the run's own.
void OwnHome()
{
    static const bool moved = [] {
        qputenv("HOME", QFile::encodeName(fuzzing::WorkFolder()));
        return true;
    }();
    (void)moved;
}

// Frames of the bus: 40 bytes, the target handle at offset 16.
constexpr int kFrameSize = 40;
constexpr int kTargetAt = 16;

struct TBusCounts {
    int received = 0;
};

TBusCounts &Counts()
{
    static TBusCounts counts;
    return counts;
}

TWindowHandle Receiver()
{
    static const TWindowHandle handle = RegisterWindowHandle([](uint32_t msg, qintptr, qintptr) -> qintptr {
        ++Counts().received;
        return qintptr(msg) + 1;
    });
    return handle;
}

void RunEvents()
{
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The bytes sent to a live handle's socket as another program of the user
// would send them. With the flags byte's low bit clear every whole frame is
// addressed to the handle, so the fuzzer's frames get past that test.
bool SendFrames(const QByteArray &input)
{
    const TWindowHandle handle = Receiver();
    if (handle == 0)
        fuzzing::Fail("no window handle");
    if (input.isEmpty())
        return false;
    QByteArray stream = input.mid(1);
    if ((uint8_t(input[0]) & 1) == 0)
        for (qsizetype at = 0; at + kFrameSize <= stream.size(); at += kFrameSize)
            qToLittleEndian<qint64>(qint64(handle), stream.data() + at + kTargetAt);
    Counts().received = 0;
    QLocalSocket socket;
    socket.connectToServer(MessageBusFolder() + QStringLiteral("/wnd-") + QString::number(handle));
    if (!socket.waitForConnected(1000))
        fuzzing::Fail("cannot reach the handle's socket");
    fuzzing::Reaching("readFrames");
    socket.write(stream);
    socket.waitForBytesWritten(1000);
    RunEvents();
    const QByteArray replies = socket.readAll();
    socket.abort();
    RunEvents();
    // No more messages than whole frames; one reply of one frame for each
    // message sent.
    FUZZ_CHECK(Counts().received <= stream.size() / kFrameSize);
    FUZZ_CHECK(replies.size() % kFrameSize == 0);
    FUZZ_CHECK(replies.size() / kFrameSize <= Counts().received);
    return Counts().received > 0;
}

// A lock file of a mutex nobody holds, whatever it says of its holder: the
// mutex counts as absent and can be taken.
bool ReadLockFile(const QByteArray &file)
{
    const QString name = QStringLiteral("fuzz mutex %1").arg(::getpid());
    const QString path = NamedMutexPath(name);
    if (path.isEmpty())
        return false;
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            fuzzing::Fail("cannot write the lock file");
    }
    fuzzing::Reaching("LockIsKept");
    FUZZ_CHECK(!NamedMutexExists(name));
    bool taken = false;
    {
        TNamedMutex mutex(name);
        taken = mutex.Acquire();
        FUZZ_CHECK(taken);
        FUZZ_CHECK(NamedMutexExists(name));
    }
    QFile::remove(path);
    return taken;
}

// A tag inserted at a place the input's first two bytes give: the file
// gains exactly those bytes there, or stays as it was.
bool InsertTag(const QByteArray &input)
{
    if (input.size() < 2)
        return false;
    const int64_t position = qFromLittleEndian<uint16_t>(input.constData());
    const QByteArray text = input.mid(2);
    const QString path = fuzzing::WriteInput(text, QStringLiteral(".txt"));
    fuzzing::Reaching("ReadWholeFile");
    const bool narrow = InsertIntoFileA(path, QByteArray("<ut_1/>"), false, position);
    QByteArray expected = text;
    if (narrow)
        expected.insert(qsizetype(position), "<ut_1/>");
    FUZZ_CHECK(narrow == (position <= text.size()));
    FUZZ_CHECK(fuzzing::ReadBack(path) == expected);
    const bool wide = InsertIntoFileW(path, QStringLiteral("\u00e9"), false, position);
    FUZZ_CHECK(wide == (expected.size() % 2 == 0 && position <= expected.size() / 2));
    FUZZ_CHECK(fuzzing::ReadBack(path).size() == expected.size() + (wide ? 2 : 0));
    return narrow;
}

// The kind of list is the first byte; the layout file is the rest.
bool ReadHeadings(const QByteArray &input)
{
    OwnHome();
    if (input.isEmpty())
        return false;
    const list_type kind = list_type(uint8_t(input[0]) % (MaxListType + 1));
    const QString name = TGridHeaderList::CustomisedFilename(kind);
    {
        QFile out(name);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzzing::Fail("cannot write the layout file");
        out.write(input.mid(1));
    }
    TGridHeaderList headings(kind);
    fuzzing::Reaching("TGridHeaderList::ReadCustomised");
    const bool read = headings.ReadCustomised(kind);
    FUZZ_CHECK(read == headings.custom_list_read);
    FUZZ_CHECK(headings.Count() <= input.size());
    // A layout that does not read leaves the headings to the standard set.
    FUZZ_CHECK(headings.LoadStandardSet(kind));
    QFile::remove(name);
    return read;
}

// The tags-to-keep list with its working file in the run's folder.
class TFuzzedKeepList : public TTagsToKeepList {
public:
    TFuzzedKeepList() : TTagsToKeepList(1033, 1252) {}
    QString TempFilename() const override { return fuzzing::WorkFolder() + QStringLiteral("/tags.tmp"); }
};

bool ReadTagWorkingFile(const QByteArray &file)
{
    TFuzzedKeepList list;
    {
        QFile out(list.TempFilename());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            fuzzing::Fail("cannot write the working file");
    }
    fuzzing::Reaching("TBaseSwapList::LoadFromTempFile");
    const bool read = list.LoadFromTempFile();
    FUZZ_CHECK(list.Count() <= file.size());
    return read;
}

bool ReadRtf(const QByteArray &file)
{
    QTextDocument document;
    fuzzing::Reaching("LoadRtfFile");
    const bool read = LoadRtfFile(fuzzing::WriteInput(file, QStringLiteral(".rtf")), document);
    FUZZ_CHECK(read || document.isEmpty());
    FUZZ_CHECK(document.characterCount() <= 2 * file.size() + 2);
    return read;
}

using fuzzing::Choose;

QByteArray Frame(uint32_t kind, uint32_t msg)
{
    QByteArray frame(kFrameSize, '\0');
    qToLittleEndian<uint32_t>(0x4D57564D, frame.data());
    qToLittleEndian<uint32_t>(kind, frame.data() + 4);
    qToLittleEndian<uint32_t>(msg, frame.data() + 8);
    qToLittleEndian<uint32_t>(7, frame.data() + 12);
    qToLittleEndian<qint64>(42, frame.data() + 24);
    return frame;
}

}  // namespace

// The reader of each kind of input, in the order of the kinds.
constexpr fuzzing::TChoice<TFrameworkInput> kReaders[] = {
    {BusFrames, SendFrames},
    {MutexLockFile, ReadLockFile},
    {InsertedText, InsertTag},
    {CustomisedHeadings, ReadHeadings},
    {TagWorkingFile, ReadTagWorkingFile},
    {RtfFile, ReadRtf},
};
static_assert(std::size(kReaders) == FrameworkInputs && fuzzing::InKindOrder(kReaders));

bool FuzzRead(const QByteArray &input)
{
    return fuzzing::ReadChosen(input, kReaders);
}

QList<TFuzzSeed> FuzzSeeds()
{
    OwnHome();
    QList<TFuzzSeed> seeds;
    // A post, a send and a post, as another program of the suite sends them.
    seeds.append({QStringLiteral("bus-frames"),
                  Choose(BusFrames, QByteArray(1, '\0') + Frame(1, 0x400) + Frame(2, 0x401) + Frame(1, 0x402))});
    // The lock file a holder that has died left behind: its pid, program
    // and host, as the lock writes them.
    const QByteArray lock = QByteArray::number(qint64(::getpid())) + "\nfuzz\n" +
                            QSysInfo::machineHostName().toUtf8() + "\n";
    seeds.append({QStringLiteral("lock-file"), Choose(MutexLockFile, lock)});
    seeds.append({QStringLiteral("insert"), Choose(InsertedText, QByteArray("\x04\x00", 2) + "text with a tag\r\n")});
    // A customised layout of the word list, as the headings save one.
    const list_type kind = 1;
    TGridHeaderList headings(kind);
    headings.LoadStandardSet(kind);
    if (headings.SaveAsCustomised(kind)) {
        const QString name = TGridHeaderList::CustomisedFilename(kind);
        seeds.append({QStringLiteral("headings"), Choose(CustomisedHeadings, QByteArray(1, char(kind)) + fuzzing::ReadBack(name))});
        QFile::remove(name);
    }
    // A working file of two tags to keep, as the list writes it.
    TFuzzedKeepList keep;
    keep.AddTagFromText(QStringLiteral("<p>"));
    keep.AddTagFromText(QStringLiteral("</p>"));
    if (keep.SavedToTempfile())
        seeds.append({QStringLiteral("tags"), Choose(TagWorkingFile, fuzzing::ReadBack(keep.TempFilename()))});
    seeds.append({QStringLiteral("rtf"), Choose(RtfFile, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 caf\\'e9 \\b bold\\b0\\par}")});
    return seeds;
}

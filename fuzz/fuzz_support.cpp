#include "fuzz_target.h"

#include "outside/notifier.h"
#include "outside/tokvault_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Readers tell the user of bad lines and ask about odd files; in a run of
// millions of inputs every notice is answered with OK and none is shown.
class TSilentNotifier : public TNotifier {
public:
    int Notify(const TNotice &) override { return nbOK; }
};

// The application's command line: its program name, then what a target
// sets. The application keeps the count by reference and the array by
// address, so both live as long as it does.
struct TProgramArguments {
    static constexpr int kMost = 64;
    int count = 1;
    QList<QByteArray> held{QByteArray("fuzz")};
    std::array<char *, kMost + 2> pointers{};
    TProgramArguments() { pointers[0] = held[0].data(); }
};

TProgramArguments &ProgramArguments()
{
    static TProgramArguments arguments;
    return arguments;
}

std::unique_ptr<QTemporaryDir> &Folder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

// Writes the seeds into the folder named by TEXTWORK_FUZZ_WRITE_SEEDS (one
// file each, named "seed-NAME") and ends the program.
void WriteSeedsWhenAsked()
{
    const QByteArray target = qgetenv("TEXTWORK_FUZZ_WRITE_SEEDS");
    if (target.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(target));
    int written = 0;
    for (const TFuzzSeed &seed : FuzzSeeds()) {
        QFile out(QString::fromLocal8Bit(target) + QStringLiteral("/seed-") + seed.name);
        if (!out.open(QIODevice::WriteOnly) || out.write(seed.bytes) != seed.bytes.size()) {
            std::fprintf(stderr, "cannot write seed %s\n", qPrintable(seed.name));
            std::exit(1);
        }
        ++written;
    }
    std::printf("%d seeds written\n", written);
    std::exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Some readers ask the settings store and the font database: an
    // application without a screen serves both.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(ProgramArguments().count, ProgramArguments().pointers.data());
    Folder() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/textwork-fuzz-XXXXXX"));
    if (!Folder()->isValid())
        fuzzing::Fail("no work folder");
    QStandardPaths::setTestModeEnabled(true);
    SetTokvaultFilename(fuzzing::WorkFolder() + QStringLiteral("/settings.vault"));
    static TSilentNotifier silent;
    SetNotifier(&silent);
    WriteSeedsWhenAsked();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzRead(fuzzing::Bytes(data, size));
    return 0;
}

namespace fuzzing {

QString WorkFolder()
{
    return Folder()->path();
}

QString WriteInput(const QByteArray &bytes, const QString &suffix)
{
    return WriteFile(WorkFolder(), QStringLiteral("input") + suffix, bytes);
}

QByteArray ReadBack(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        Fail("a writer made no file");
    return in.readAll();
}

QString FreshFolder(const QString &name)
{
    const QString path = WorkFolder() + u'/' + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

QString WriteFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile out(folder + u'/' + name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        Fail("cannot write an input file");
    return out.fileName();
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QList<QByteArray> Unpacked(const QByteArray &input, int files)
{
    QList<QByteArray> out;
    qsizetype at = 0;
    for (int i = 0; i < files; ++i) {
        if (input.size() - at < 4) {
            out.append(QByteArray());
            continue;
        }
        const quint32 length = qFromLittleEndian<quint32>(input.constData() + at);
        at += 4;
        const qsizetype take = qMin<qsizetype>(qsizetype(length), input.size() - at);
        out.append(input.mid(at, take));
        at += take;
    }
    return out;
}

QByteArray Packed(const QList<QByteArray> &files)
{
    QByteArray out;
    for (const QByteArray &f : files) {
        char length[4];
        qToLittleEndian<quint32>(quint32(f.size()), length);
        out.append(length, 4).append(f);
    }
    return out;
}

namespace {

QSet<QByteArray> &Reached()
{
    static QSet<QByteArray> reached;
    return reached;
}

}  // namespace

void SetProgramArguments(const QList<QByteArray> &arguments)
{
    TProgramArguments &a = ProgramArguments();
    a.held = QList<QByteArray>{QByteArray("fuzz")} + arguments.mid(0, TProgramArguments::kMost);
    a.pointers.fill(nullptr);
    for (qsizetype i = 0; i < a.held.size(); ++i)
        a.pointers[size_t(i)] = a.held[i].data();
    a.count = int(a.held.size());
}

void Reaching(const char *reader)
{
    Reached().insert(QByteArray(reader));
}

QList<QByteArray> ReadersReached()
{
    return Reached().values();
}

void Fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzzing

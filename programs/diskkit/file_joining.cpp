#include "programs/diskkit/file_joining.h"

#include "outside/file_utils.h"
#include "outside/myfilehandling.h"
#include "outside/possibly_dodgy_text_stringlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString WithSlash(const QString &folder) { return folder.endsWith(u'/') ? folder : folder + QLatin1Char('/'); }

// Opens an output file by its own bytes to read and write: a new one only
// where nothing has the name (false then, as for any failure).
bool OpenOutput(QFile &file, const QString &name, bool makeNew)
{
    const int flags = O_RDWR | O_CLOEXEC | (makeNew ? O_CREAT | O_EXCL : 0);
    const int fd = ::open(NativeFileName(name).constData(), flags, 0666);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace

TFileJoiner::TFileJoiner(const QString &outputFolder)
{
    joiner_settings.base_output_dir = outputFolder;
    current_folder = outputFolder;
    joiner_settings.filemask = QStringLiteral("*.*");
}

QString TFileJoiner::SeparatorText() const
{
    QString text = joiner_settings.eot;
    text.replace(QLatin1Char('#'), QString::number(joiner_files_handled));
    return text;
}

bool TFileJoiner::HeldByOthers(const QString &name) const
{
    return !made_.contains(name) && NamedFileExists(name);
}

void TFileJoiner::StartOutputFile(int32_t n)
{
    has_saved = true;
    current_joiner_rec.create_bytes = 0;
    current_joiner_rec.create_file_num = n;
    if (n == 0 && !current_filename.isEmpty() && joiner_settings.one_file_per_folder) {
        // A folder's file under a name already taken: "b (2).txt", ...
        current_joiner_rec.create_filename = FreeNumberedName(
            WithSlash(current_folder) + current_filename + QStringLiteral(".txt"),
            [this](const QString &name) { return HeldByOthers(name); });
        return;
    }
    // A number whose file is not this run's goes to the next free number.
    QString name = WithSlash(current_folder) + QString::number(n) + QStringLiteral(".txt");
    while (HeldByOthers(name) && n < INT32_MAX) {
        ++n;
        name = WithSlash(current_folder) + QString::number(n) + QStringLiteral(".txt");
    }
    current_joiner_rec.create_file_num = n;
    current_joiner_rec.create_filename = name;
}

bool TFileJoiner::CreateDirStructure(const QString &sourceFolder)
{
    current_filename.clear();
    const QString base = QDir::cleanPath(joiner_settings.base_input_dir);
    const QString folder = QDir::cleanPath(sourceFolder);
    // A byte that is not UTF-8 in a source folder's name is spelt \xNN in
    // the output folder's: such folders stay apart, and their outputs can
    // be written and named in any report.
    QString relative;
    if (folder != base && folder.startsWith(WithSlash(base)))
        relative = FileNameForDisplay(folder.mid(WithSlash(base).size()));
    if (relative.isEmpty()) {
        current_folder = joiner_settings.base_output_dir;
    } else {
        current_folder = WithSlash(joiner_settings.base_output_dir) + relative;
        if (joiner_settings.one_file_per_folder) {
            const qsizetype slash = current_folder.lastIndexOf(u'/');
            current_filename = current_folder.mid(slash + 1);
            current_folder = current_folder.left(slash);
        }
    }
    const bool made = QDir().mkpath(current_folder);
    StartOutputFile(0);
    return made;
}

void TFileJoiner::Fail(const QString &filename, const QString &why)
{
    failures_.append(FileNameForDisplay(filename) + QStringLiteral(": ") + why);
}

bool TFileJoiner::AppendText(const QString &outputName, const QStringList &lines, QString &why)
{
    QString text = SeparatorText() + QStringLiteral("\r\n");
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");

    // Only a file this run made is written to again; any other name is
    // made new, and never where something has it already.
    const bool ours = made_.contains(outputName);
    QFile file;
    if (!OpenOutput(file, outputName, !ours)) {
        why = ours ? QString::fromLocal8Bit(std::strerror(errno))
                   : QStringLiteral("cannot make %1: %2")
                         .arg(FileNameForDisplay(outputName), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!ours)
        made_.insert(outputName);
    const qint64 formerLength = file.size();
    QByteArray toWrite;
    if (formerLength == 0)
        toWrite = QByteArrayLiteral("\xEF\xBB\xBF");
    toWrite += text.toUtf8();
    const bool written = file.seek(formerLength) && file.write(toWrite) == toWrite.size() && file.flush();
    if (!written) {
        why = file.errorString();
        // A file this run made and could not begin is taken away again.
        if (formerLength == 0) {
            file.close();
            RemoveNamedFile(outputName);
            made_.remove(outputName);
        } else {
            file.resize(formerLength);
        }
        return false;
    }
    return true;
}

bool TFileJoiner::AddToJoinerFile(const QString &filename)
{
    // By the name's own bytes: a name that is not UTF-8 is joined too.
    if (!NamedFileIsRegular(filename))
        return false;
    if (!has_saved) {
        current_folder = joiner_settings.base_output_dir;
        StartOutputFile(current_joiner_rec.create_file_num);
    }
    TPossiblyDodgyTextStringlist input;
    QString why;
    if (!input.LoadFromFile(filename, &why)) {
        Fail(filename, why);
        return false;
    }
    // Only a file that was read gets a number: the separators count the
    // files joined, as the closing box does.
    ++joiner_files_handled;
    qint64 characters = 0;
    for (const QString &line : input.Lines())
        characters += line.size() + 2;
    if (!joiner_settings.one_file_per_folder &&
        qint64(joiner_settings.max_size) < qint64(current_joiner_rec.create_bytes) + characters)
        StartOutputFile(current_joiner_rec.create_file_num + 1);
    else if (HeldByOthers(current_joiner_rec.create_filename))
        // Taken since it was chosen: the next free name.
        StartOutputFile(current_joiner_rec.create_file_num);
    if (!AppendText(current_joiner_rec.create_filename, input.Lines(), why)) {
        --joiner_files_handled;
        Fail(filename, why);
        return false;
    }
    const qint64 total = qint64(current_joiner_rec.create_bytes) + characters + SeparatorText().size() + 2;
    current_joiner_rec.create_bytes = int32_t(std::min<qint64>(total, INT32_MAX));
    ++joiner_files_written;
    return true;
}

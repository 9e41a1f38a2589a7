#include "programs/diskkit/file_joining.h"

#include "outside/file_names.h"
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


namespace {

QString WithSlash(const QString &folder) { return folder.endsWith(u'/') ? folder : folder + QLatin1Char('/'); }

// Copies the file's bytes to the end of out; false when a read or a write fails.
bool CopyInto(const QString &name, QIODevice &out, qint64 &bytes)
{
    QFile in;
    if (!OpenNamedFile(in, name, QIODevice::ReadOnly))
        return false;
    QByteArray block;
    while (!(block = in.read(WriteSliceBytes)).isEmpty()) {
        if (!WriteWhole(out, block))
            return false;
        bytes += block.size();
    }
    return in.error() == QFileDevice::NoError;
}

}  // namespace

TFileJoiner::TFileJoiner(const QString &outputFolder)
{
    joiner_settings.base_output_dir = outputFolder;
    current_folder = outputFolder;
    joiner_settings.filemask = QStringLiteral("*.*");
}

TFileJoiner::~TFileJoiner() { Finish(); }

void TFileJoiner::Finish()
{
    if (!open_.isOpen())
        return;
    QString why;
    if (!open_.commit(&why)) {
        LoseOpenOutput(why);
        return;
    }
    openName_.clear();
    openInputs_.clear();
    openBytes_ = 0;
}

void TFileJoiner::LoseOpenOutput(const QString &why)
{
    made_.remove(openName_);
    joiner_files_written -= int32_t(openInputs_.size());
    for (const QString &input : std::as_const(openInputs_))
        Fail(input, why);
    openName_.clear();
    openInputs_.clear();
    openBytes_ = 0;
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
    // The output left is done with.
    Finish();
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

    if (outputName != openName_)
        Finish();
    if (!open_.isOpen()) {
        // Only a file this run made is written to again, whole anew; any
        // other name is made new, and never where something has it by the
        // time it is named.
        const bool ours = made_.contains(outputName);
        openBytes_ = 0;
        if (!open_.begin(outputName, &why))
            return false;
        if (ours) {
            if (!CopyInto(outputName, open_.device(), openBytes_)) {
                why = QStringLiteral("cannot read %1 again").arg(FileNameForDisplay(outputName));
                open_.cancel();
                return false;
            }
        } else {
            open_.keepAnyFileThere();
            made_.insert(outputName);
        }
        openName_ = outputName;
    }
    const qint64 formerLength = openBytes_;
    QByteArray toWrite;
    if (formerLength == 0)
        toWrite = QByteArrayLiteral("\xEF\xBB\xBF");
    toWrite += text.toUtf8();
    auto &file = static_cast<QFile &>(open_.device());
    if (!WriteWhole(file, toWrite)) {
        why = file.errorString();
        if (why.isEmpty() || file.error() == QFileDevice::NoError)
            why = QStringLiteral("writing %1 failed: %2")
                      .arg(FileNameForDisplay(outputName), QString::fromLocal8Bit(std::strerror(errno)));
        // The texts appended before stay; an output that had none is not
        // made, and one that cannot be cut back is lost with its texts.
        if (formerLength == 0 && openInputs_.isEmpty()) {
            open_.cancel();
            made_.remove(outputName);
            openName_.clear();
        } else if (!file.resize(formerLength) || !file.seek(formerLength)) {
            open_.cancel();
            LoseOpenOutput(why);
        }
        return false;
    }
    openBytes_ += toWrite.size();
    openInputs_.append(adding_);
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
    adding_ = filename;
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

#include "programs/diskkit/file_joining.h"

#include "outside/code_pages.h"
#include "outside/myfilehandling.h"
#include "outside/possibly_dodgy_text_stringlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>

namespace {

QString WithSlash(const QString &folder) { return folder.endsWith(u'/') ? folder : folder + QLatin1Char('/'); }

// The encoding an existing output file is appended to in, told by its mark.
TTextFileEncoding EncodingOfExisting(QFile &file)
{
    const QByteArray head = file.peek(3);
    if (head.startsWith("\xEF\xBB\xBF"))
        return {TTextFileEncodingKind::UTF8, 0, false};
    if (head.startsWith("\xFF\xFE"))
        return {TTextFileEncodingKind::UTF16LE, 0, false};
    if (head.startsWith("\xFE\xFF"))
        return {TTextFileEncodingKind::UTF16BE, 0, false};
    return TTextFileEncoding::SystemEightBit();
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

void TFileJoiner::StartOutputFile(int32_t n)
{
    has_saved = true;
    current_joiner_rec.create_bytes = 0;
    current_joiner_rec.create_file_num = n;
    if (n == 0 && !current_filename.isEmpty() && joiner_settings.one_file_per_folder)
        current_joiner_rec.create_filename = WithSlash(current_folder) + current_filename + QStringLiteral(".txt");
    else
        current_joiner_rec.create_filename = WithSlash(current_folder) + QString::number(n) + QStringLiteral(".txt");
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

    QFile file(outputName);
    const bool existed = file.exists();
    if (!file.open(QIODevice::ReadWrite)) {
        why = file.errorString();
        return false;
    }
    const qint64 formerLength = file.size();
    TTextFileEncoding encoding{TTextFileEncodingKind::UTF8, 0, false};
    if (existed && formerLength > 0)
        encoding = EncodingOfExisting(file);
    const QByteArray bytes = TPossiblyDodgyTextStringlist::EncodedText(text, encoding);
    if (encoding.kind == TTextFileEncodingKind::EightBit && MultiByteToWideChar(encoding.codePage, 0, bytes) != text) {
        why = QStringLiteral("holds characters the 8-bit output file cannot hold");
        return false;
    }
    QByteArray toWrite;
    if (formerLength == 0)
        toWrite = QByteArrayLiteral("\xEF\xBB\xBF");
    toWrite += bytes;
    const bool written = file.seek(formerLength) && file.write(toWrite) == toWrite.size() && file.flush();
    if (!written) {
        why = file.errorString();
        file.resize(formerLength);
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

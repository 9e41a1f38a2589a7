#pragma once
// A corpus of real English text for the engine benches, beside the Zipf
// corpus of user_corpus.h: the documentation and licence texts of the
// installed packages (every regular file under /usr/share/doc, the ".gz"
// ones unpacked), in the order of their paths, joined into texts of about
// 1 MB, each cut after a line end (a file longer than that goes into several
// texts); when the corpus asks for more than they hold, they are joined again
// from the first. A file holding a NUL byte (a binary, a picture) is left
// out. Its words are those of running prose, licences and change logs:
// apostrophes, hyphens, numbers, e-mail addresses and version strings
// among them, so that no shell peer counts them as the word list does.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include <zlib.h>

// Where the texts are taken from.
inline const QString &RealTextSourceFolder()
{
    static const QString folder = QStringLiteral("/usr/share/doc");
    return folder;
}

// The bytes of one source file, unpacked when its name ends in ".gz"; empty
// when it cannot be read or holds a NUL byte.
inline QByteArray RealTextOfFile(const QString &path)
{
    QByteArray bytes;
    if (path.endsWith(QLatin1String(".gz"))) {
        gzFile in = gzopen(QFile::encodeName(path).constData(), "rb");
        if (!in)
            return {};
        char block[65536];
        int got = 0;
        while ((got = gzread(in, block, sizeof block)) > 0)
            bytes.append(block, got);
        gzclose(in);
        if (got < 0)
            return {};
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        bytes = file.readAll();
    }
    return bytes.contains('\0') ? QByteArray() : bytes;
}

// The source files, regular files only (a link would give a text twice), in
// path order.
inline QStringList RealTextSources()
{
    QStringList paths;
    QDirIterator it(RealTextSourceFolder(), QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    std::sort(paths.begin(), paths.end());
    return paths;
}

// What was made of the real texts.
struct TRealTextsMade {
    int files = 0;
    int64_t bytes = 0;
    bool ok = false;  // the sources held text and every text was taken
};

// Hands texts of about fileBytes each, up to about bytes in all, to TAKE(number,
// text), which returns false to stop; the number of texts made and their bytes,
// ok when the sources held some text and TAKE took every text.
template <typename Take>
TRealTextsMade MakeRealTexts(int64_t bytes, int64_t fileBytes, Take &&take)
{
    TRealTextsMade made;
    const QStringList sources = RealTextSources();
    std::string text;
    text.reserve(size_t(fileBytes) + 65536);
    bool anyText = false;
    for (int pass = 0; made.bytes < bytes && (pass == 0 || anyText); ++pass) {
        for (const QString &path : sources) {
            if (made.bytes >= bytes)
                break;
            const QByteArray one = RealTextOfFile(path);
            if (one.isEmpty())
                continue;
            anyText = true;
            text.append(one.constData(), size_t(one.size()));
            if (text.back() != '\n')
                text.push_back('\n');
            while (int64_t(text.size()) >= fileBytes && made.bytes < bytes) {
                const size_t lineEnd = text.rfind('\n', size_t(fileBytes) - 1);
                const size_t cut = lineEnd == std::string::npos ? size_t(fileBytes) : lineEnd + 1;
                const std::string piece = text.substr(0, cut);
                if (!take(made.files, piece))
                    return made;
                ++made.files;
                made.bytes += int64_t(piece.size());
                text.erase(0, cut);
            }
        }
    }
    made.ok = anyText && made.bytes >= bytes;
    return made;
}

// Writes the real-text corpus into FOLDER (made when missing) as
// text_00000.txt on.
inline TRealTextsMade MakeRealTextCorpus(const QString &folder, int64_t bytes, int64_t fileBytes = 1'000'000)
{
    if (!QDir().mkpath(folder))
        return {};
    return MakeRealTexts(bytes, fileBytes, [&folder](int number, const std::string &text) {
        QFile out(folder + QStringLiteral("/text_%1.txt").arg(number, 5, 10, QLatin1Char('0')));
        return out.open(QIODevice::WriteOnly) && out.write(text.data(), qint64(text.size())) == qint64(text.size());
    });
}

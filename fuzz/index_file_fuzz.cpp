// Word-list indexes opened read-only as the word-list program opens them:
// the four files of an index (mark-up starts, statistics, tokens, types),
// packed into one input as a uint32 length and the bytes of each in turn.
#include "fuzz_target.h"

#include "core/mv_stats_list.h"
#include "corpus/index_files.h"
#include "corpus/index_handler.h"

#include <QFile>
#include <QtEndian>

#include <cctype>

namespace {

QStringList FilesOf(const TIndexFilenames &names)
{
    return {names.markup, names.stats, names.tokens, names.types};
}

// Splits the input into the files; what is missing is an empty file.
QList<QByteArray> Unpacked(const QByteArray &input)
{
    QList<QByteArray> files;
    qsizetype at = 0;
    for (int i = 0; i < 4; ++i) {
        if (input.size() - at < 4) {
            files.append(QByteArray());
            continue;
        }
        const quint32 length = qFromLittleEndian<quint32>(input.constData() + at);
        at += 4;
        const qsizetype take = qMin<qsizetype>(qsizetype(length), input.size() - at);
        files.append(input.mid(at, take));
        at += take;
    }
    return files;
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

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    const QString name = fuzzing::WorkFolder() + QStringLiteral("/fuzzed.tokens");
    const TIndexFilenames names = IndexFilenamesFor(name);
    const QList<QByteArray> files = Unpacked(input);
    const QStringList paths = FilesOf(names);
    for (int i = 0; i < 4; ++i) {
        QFile out(paths[i]);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(files[i]) != files[i].size())
            fuzzing::Fail("cannot write an index file");
    }
    TIndexHandler index(nullptr, nullptr, name, imReadOnly, wordlist_settings_rec{});
    index.SetShuffleSeed(1);
    if (!index.LoadedTheFiles())
        return false;
    const int32_t tokens = index.CurrentTokenIndexSize();
    FUZZ_CHECK(qint64(tokens) * 16 <= files[2].size());
    for (int32_t n : {0, 1, tokens - 1, tokens}) {
        try {
            index.IndexTokenRecFromN(n);
        } catch (const EIndexSeekError &) {
        }
    }
    index.ReadAllTypesAgain();
    return true;
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QString name = fuzzing::WorkFolder() + QStringLiteral("/seed.tokens");
    const TIndexFilenames names = IndexFilenamesFor(name);
    {
        TIndexHandler made(nullptr, nullptr, name, imMakeNew, wordlist_settings_rec{});
        made.SetShuffleSeed(1);
        if (!made.LoadedTheFiles())
            return {};
        int32_t textNumber = 0, runningWords = 0, types = 0;
        const QByteArray texts[] = {"the cat sat. the dog ran.", "a cat ran off."};
        for (const QByteArray &text : texts) {
            ++textNumber;
            made.SetRunningWordsAtFileStart(runningWords);
            qsizetype i = 0;
            while (i < text.size()) {
                if (!std::isalpha(uint8_t(text[i]))) {
                    ++i;
                    continue;
                }
                const qsizetype start = i;
                while (i < text.size() && std::isalpha(uint8_t(text[i])))
                    ++i;
                const uint8_t feature = i < text.size() && text[i] == '.' ? uint8_t(tfSentenceEnd) : uint8_t(0);
                ++runningWords;
                const QString word = QString::fromLatin1(text.mid(start, i - start));
                made.HandleAWord(types, word, QStringView(), int32_t(word.size()), 0, textNumber, start, runningWords,
                                 0, feature);
            }
            made.MakeLastEntryEOT();
            one_text_stats_rec stats;
            stats.file_name = QStringLiteral("/texts/%1.txt").arg(textNumber);
            made.Stats()->AddStats(stats);
        }
        wordlist_settings_rec settings;
        settings.running_words = runningWords;
        if (!made.ProcessAfterWordHandling(textNumber, settings, {}))
            return {};
    }
    QList<QByteArray> files;
    for (const QString &path : FilesOf(names)) {
        QFile in(path);
        files.append(in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray());
    }
    return {{QStringLiteral("two-texts"), Packed(files)}};
}

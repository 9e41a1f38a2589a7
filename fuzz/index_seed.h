#pragma once
// A small word-list index of two texts, made by the index writer: the four
// files of the index packed into one input (fuzzing::Packed) in the order
// mark-up starts, statistics, tokens, types.
#include "fuzz_target.h"

#include "core/mv_stats_list.h"
#include "corpus/index_files.h"
#include "corpus/index_handler.h"

#include <QFile>

#include <cctype>

namespace fuzzseeds {

inline QStringList IndexFilesOf(const TIndexFilenames &names)
{
    return {names.markup, names.stats, names.tokens, names.types};
}

// Writes the packed files of an input where an index named name looks for
// them; what the input lacks is an empty file.
inline void WriteIndexFiles(const QString &name, const QByteArray &input)
{
    const QList<QByteArray> files = fuzzing::Unpacked(input, 4);
    const QStringList paths = IndexFilesOf(IndexFilenamesFor(name));
    for (int i = 0; i < 4; ++i) {
        QFile out(paths[i]);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(files[i]) != files[i].size())
            fuzzing::Fail("cannot write an index file");
    }
}

// Empty when the writer failed.
inline QByteArray PackedIndex()
{
    const QString name = fuzzing::WorkFolder() + QStringLiteral("/seed.tokens");
    const TIndexFilenames names = IndexFilenamesFor(name);
    {
        TIndexHandler made(nullptr, nullptr, name, imMakeNew, wordlist_settings_rec{});
        made.SetShuffleSeed(1);
        if (!made.LoadedTheFiles())
            return QByteArray();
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
            return QByteArray();
    }
    QList<QByteArray> files;
    for (const QString &path : IndexFilesOf(names)) {
        QFile in(path);
        files.append(in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray());
    }
    return fuzzing::Packed(files);
}

}  // namespace fuzzseeds

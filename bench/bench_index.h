#pragma once
// The one-text index several benchmarks build from generated words: the
// text written one word per line (for the peers' awk and Python) and its
// index made through HandleAWord, as the word-list maker hands words over.

#include "bench/bench_support.h"
#include "core/mv_stats_list.h"
#include "corpus/index_handler.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <vector>

struct TBenchIndex {
    QTemporaryDir dir;
    QString textPath;
    QString indexPath;
    bool made = false;
};

// How much text to index: words until the text holds Bytes bytes or Tokens
// words, whichever is set.
struct TBenchIndexSize {
    qsizetype Bytes = 0;
    int64_t Tokens = 0;
};

// Words of ASCII letters, one to LONGEST each, drawn letter by letter.
inline std::vector<QString> AsciiVocabulary(size_t count, int longest, QRandomGenerator &random)
{
    std::vector<QString> vocabulary(count);
    for (QString &word : vocabulary) {
        word.resize(1 + random.bounded(longest));
        for (QChar &c : word)
            c = QChar(u'a' + random.bounded(26));
    }
    return vocabulary;
}

// The text of words drawn from VOCABULARY by Zipf's law and its index, in
// made.dir: a Unicode index for words outside ASCII (as the reader decides
// for a UTF-8 text), an 8-bit one for plain ASCII. False when either could
// not be made.
inline bool MakeBenchIndex(TBenchIndex &made, const std::vector<QString> &vocabulary, TBenchIndexSize size,
                           QRandomGenerator &random, bool unicode)
{
    const TZipfRanks ranks(vocabulary.size());
    made.textPath = made.dir.filePath(QStringLiteral("words.txt"));
    made.indexPath = made.dir.filePath(QStringLiteral("bench.tokens"));
    QFile file(made.textPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    TIndexHandler h(nullptr, nullptr, made.indexPath, imMakeNew, wordlist_settings_rec{});
    if (!h.LoadedTheFiles())
        return false;
    if (unicode)
        h.SetUnicode(true);
    h.SetRunningWordsAtFileStart(0);
    int32_t running = 0, ttr = 0;
    qsizetype written = 0;
    while (size.Bytes > 0 ? written < size.Bytes : running < size.Tokens) {
        const QString &w = vocabulary[ranks.Pick(random)];
        ++running;
        if (!h.HandleAWord(ttr, w, QStringView(), int32_t(w.size()), 0, 1, written, running, running, 0))
            return false;
        const QByteArray bytes = w.toUtf8() + '\n';
        file.write(bytes);
        written += bytes.size();
    }
    file.close();
    if (!h.MakeLastEntryEOT())
        return false;
    one_text_stats_rec stats;
    stats.file_name = made.textPath;
    h.Stats()->AddStats(stats);
    wordlist_settings_rec settings;
    settings.running_words = running;
    return h.ProcessAfterWordHandling(1, settings, {});
}

// The index of a text of SIZE drawn from 20,000 ASCII words of up to nine
// letters, made with SEED on the first call and kept for the program (the
// first call's seed and size hold); made says whether it could be made.
inline TBenchIndex &AsciiBenchIndex(quint32 seed, TBenchIndexSize size)
{
    static TBenchIndex b = [seed, size] {
        TBenchIndex made;
        QRandomGenerator random(seed);
        const std::vector<QString> vocabulary = AsciiVocabulary(20000, 9, random);
        made.made = MakeBenchIndex(made, vocabulary, size, random, false);
        return made;
    }();
    return b;
}

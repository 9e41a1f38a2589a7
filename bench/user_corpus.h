#pragma once
// A corpus shaped like a user's texts, for the engine benches: files of about
// 1 MB each of English-looking prose whose words are drawn by Zipf's law from
// an open vocabulary, so that the text keeps bringing new words as it grows.
//
// The vocabulary: the words of the installed dictionary
// (/usr/share/dict/american-english, the wamerican package) that hold only
// letters, shuffled, with a word of NonAsciiVocabulary at every 40th rank;
// past the dictionary's end, rank r is the join of two dictionary words (a
// type no earlier rank makes), up to TUserCorpusShape::ranks. A rank is drawn
// with density 1/(r + 1), the law of running text. The benches' search word
// can be planted at a rank of its own; nothing else ever spells it, so its
// hits are exactly the times it was drawn, each touching only a space, a
// full stop or a line end.
//
// Lines of 60 to 80 bytes, sentences of 4 to 24 words beginning with a
// capital, a blank line between paragraphs of 4 to 12 lines; UTF-8 without a
// byte-order mark.
//
// Sizes: TUserCorpusMegabytes() is the small size (100 MB, or the positive
// number of MB TEXTWORK_BENCH_MB gives for quick runs); the large size is ten
// times it.

#include "bench/XLSBenchSupport.h"
#include "bench/bench_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <sys/resource.h>

// The small corpus size in MB: 100, or TEXTWORK_BENCH_MB.
inline int TUserCorpusMegabytes()
{
    const char *env = std::getenv("TEXTWORK_BENCH_MB");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 100;
}

// How much the large corpus holds against the small one.
constexpr int UserCorpusGrowth = 10;

struct TUserCorpusShape {
    int64_t bytes = 100'000'000;        // the whole corpus, about
    int64_t file_bytes = 1'000'000;     // each text, about
    size_t ranks = 3'000'000;           // the open vocabulary's size
    QString planted;                    // a word only rank planted_rank spells (none when empty)
    size_t planted_rank = 30;
    uint32_t seed = 20261217;
};

struct TUserCorpusMade {
    int files = 0;
    int64_t bytes = 0;
    int64_t planted_hits = 0;  // the times the planted word was drawn
    bool ok = false;           // the dictionary was there and every text was written
};

class TUserVocabulary {
public:
    TUserVocabulary(const TUserCorpusShape &shape, QRandomGenerator &random) : ranks_(shape.ranks)
    {
        QFile dict(QStringLiteral("/usr/share/dict/american-english"));
        if (!dict.open(QIODevice::ReadOnly))
            return;
        const QString planted = shape.planted.toLower();
        std::vector<QByteArray> words;
        while (!dict.atEnd()) {
            const QString word = QString::fromUtf8(dict.readLine()).trimmed();
            bool letters = !word.isEmpty();
            for (const QChar c : word)
                letters = letters && c.isLetter();
            // The planted word is spelt by its own rank only.
            if (letters && word.toLower() != planted)
                words.push_back(word.toUtf8());
        }
        for (size_t i = words.size(); i > 1; --i)
            std::swap(words[i - 1], words[size_t(random.bounded(quint32(i)))]);
        std::vector<QString> foreign = NonAsciiVocabulary(words.size() / 40 + 1, random);
        for (size_t i = 0, f = 0; i < words.size(); ++i) {
            if (i % 40 == 39 && f < foreign.size())
                words_.push_back(foreign[f++].toUtf8());
            words_.push_back(words[i]);
        }
        if (!planted.isEmpty())
            words_.insert(words_.begin() + qsizetype(std::min(shape.planted_rank, words_.size())), planted.toUtf8());
        planted_ = !planted.isEmpty() ? std::min(shape.planted_rank, words_.size()) : SIZE_MAX;
        logRanks_ = std::log(double(ranks_) + 1.0);
        // One block of every word, read by offsets: the words drawn are
        // copied from it without a look at a heap block each.
        for (const QByteArray &w : words_) {
            starts_.push_back(uint32_t(pool_.size()));
            pool_.append(w.constData(), size_t(w.size()));
        }
        starts_.push_back(uint32_t(pool_.size()));
    }

    bool Ready() const { return words_.size() > 1000; }
    size_t PlantedRank() const { return planted_; }

    // A rank by the density 1/(r + 1) over [0, ranks).
    size_t Pick(QRandomGenerator &random) const
    {
        const double x = std::exp(random.generateDouble() * logRanks_);
        return std::min(size_t(x) - 1, ranks_ - 1);
    }

    // Appends the word of rank r.
    void Append(size_t r, std::string &out) const
    {
        const size_t n = words_.size();
        if (r < n) {
            appendWord(r, out);
            return;
        }
        // Past the dictionary: two of its words joined, never the planted one.
        size_t first = r % n;
        size_t second = (r / n) % n;
        if (first == planted_)
            first = (first + 1) % n;
        if (second == planted_)
            second = (second + 1) % n;
        appendWord(first, out);
        const size_t at = out.size();
        appendWord(second, out);
        // Lower-cased start of the second part, so that the join reads as one word.
        if (out[at] >= 'A' && out[at] <= 'Z')
            out[at] = char(out[at] - 'A' + 'a');
    }

private:
    void appendWord(size_t r, std::string &out) const { out.append(pool_, starts_[r], starts_[r + 1] - starts_[r]); }

    std::vector<QByteArray> words_;
    std::string pool_;
    std::vector<uint32_t> starts_;
    size_t ranks_;
    size_t planted_ = SIZE_MAX;
    double logRanks_ = 0;
};

// Writes the corpus into FOLDER (made when missing) as text_00000.txt on.
inline TUserCorpusMade MakeUserCorpus(const QString &folder, const TUserCorpusShape &shape)
{
    TUserCorpusMade made;
    QRandomGenerator random(shape.seed);
    const TUserVocabulary vocabulary(shape, random);
    if (!vocabulary.Ready() || !QDir().mkpath(folder))
        return made;
    std::string text;
    text.reserve(size_t(shape.file_bytes) + 4096);
    int sentenceLeft = 0;
    int linesLeftInParagraph = 4 + int(random.bounded(9));
    while (made.bytes < shape.bytes) {
        text.clear();
        size_t lineStart = 0;
        int lineWidth = 60 + int(random.bounded(21));
        while (int64_t(text.size()) < shape.file_bytes) {
            const bool sentenceStart = sentenceLeft == 0;
            if (sentenceStart)
                sentenceLeft = 4 + int(random.bounded(21));
            const size_t rank = vocabulary.Pick(random);
            made.planted_hits += rank == vocabulary.PlantedRank() ? 1 : 0;
            const size_t wordAt = text.size();
            vocabulary.Append(rank, text);
            if (sentenceStart && text[wordAt] >= 'a' && text[wordAt] <= 'z')
                text[wordAt] = char(text[wordAt] - 'a' + 'A');
            if (--sentenceLeft == 0)
                text.push_back('.');
            if (text.size() - lineStart >= size_t(lineWidth)) {
                text.push_back('\n');
                if (--linesLeftInParagraph == 0) {
                    text.push_back('\n');
                    linesLeftInParagraph = 4 + int(random.bounded(9));
                }
                lineStart = text.size();
                lineWidth = 60 + int(random.bounded(21));
            } else {
                text.push_back(' ');
            }
        }
        text.push_back('\n');
        QFile out(folder + QStringLiteral("/text_%1.txt").arg(made.files, 5, 10, QLatin1Char('0')));
        if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size()))
            return made;
        ++made.files;
        made.bytes += int64_t(text.size());
    }
    made.ok = true;
    return made;
}

// A corpus made in a temporary folder, removed when the holder goes.
struct TUserCorpusHolder {
    QTemporaryDir dir;
    QString folder;
    TUserCorpusMade made;

    explicit TUserCorpusHolder(const TUserCorpusShape &shape)
    {
        folder = dir.filePath(QStringLiteral("texts"));
        made = MakeUserCorpus(folder, shape);
    }
    double Megabytes() const { return double(made.bytes) / 1e6; }
};

// The peak resident memory of this process in bytes since the last
// ResetPeakMemory, 0 when it cannot be read.
inline int64_t PeakMemoryBytes() { return int64_t(OwnPeakKiB() * 1024); }

// Starts the peak memory afresh from what the process holds now.
inline void ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The CPU seconds this process has used.
inline double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU seconds of the children this process has waited for.
inline double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

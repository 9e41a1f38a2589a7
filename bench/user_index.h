#pragma once
// Indexing the texts of the user corpus (user_corpus.h) through
// HandleAWord, as the word-list maker hands words over: each text read
// whole, its words as IsUserCorpusWordByte makes them, decoded from UTF-8,
// a full stop after a word marking a sentence end.

#include "bench/user_corpus.h"
#include "corpus/index_handler.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>

// Hands every word of the texts FILES to H, the first as text number
// FIRSTTEXT, RUNNING counting the running words on from where it is; the
// caller ends the last entry (MakeLastEntryEOT). False when a text could
// not be read or a word was refused.
inline bool IndexUserTexts(TIndexHandler &h, const QStringList &files, int32_t firstText, int32_t &running)
{
    int32_t ttr = 0;
    QString word;
    for (qsizetype n = 0; n < files.size(); ++n) {
        QFile file(files[n]);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        h.SetRunningWordsAtFileStart(running);
        const char *p = bytes.constData();
        const qsizetype size = bytes.size();
        int32_t inText = 0;
        for (qsizetype i = 0; i < size;) {
            if (!IsUserCorpusWordByte(p[i])) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            bool wide = false;
            for (; i < size && IsUserCorpusWordByte(p[i]); ++i)
                wide = wide || uint8_t(p[i]) >= 0x80;
            if (wide) {
                word = QString::fromUtf8(p + start, i - start);
            } else {
                word.resize(i - start);
                QChar *units = word.data();
                for (qsizetype k = start; k < i; ++k)
                    units[k - start] = QLatin1Char(p[k]);
            }
            const uint8_t feature = i < size && p[i] == '.' ? uint8_t(tfSentenceEnd) : uint8_t(0);
            ++running;
            ++inText;
            if (!h.HandleAWord(ttr, QStringView(word), QStringView(), int32_t(word.size()), 0,
                               firstText + int32_t(n), start, running, inText, feature))
                return false;
        }
    }
    return true;
}

// The type frequencies of the index NAME, word (UTF-8) to frequency; empty
// when it cannot be read.
inline std::map<QByteArray, int64_t> UserIndexTypeCounts(const QString &name)
{
    std::map<QByteArray, int64_t> counts;
    TIndexHandler reader(nullptr, nullptr, name, imReadOnly, wordlist_settings_rec{});
    if (reader.LoadedTheFiles())
        for (uint32_t n = 0; n < reader.overall_index_types; ++n)
            if (const TIndexTypeRec *rec = reader.PointerFromWordType(n))
                counts[rec->w.toUtf8()] = rec->freq;
    return counts;
}

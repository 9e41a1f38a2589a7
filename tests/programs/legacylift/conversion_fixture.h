#pragma once
// What the tests of the conversions and of the window share: the settings
// store in a scratch folder, sort-coded old words written from the built-in
// alphabet of the western group, and small old files.

#include "old_loader_support.h"

#include "outside/tokvault.h"
#include "outside/tokvault_file.h"

#include <QDir>
#include <QString>

#include <vector>

#include <ostream>

// Failures show texts as text.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace convfixture {

using namespace oldfile;

// The built-in sort order of the western group, position by position from
// 1: the blank, the codes 33 to 64, 91 to 96 and 123 to 126, then the
// letters with their accented forms.
inline QByteArray WesternOrder()
{
    QByteArray order(" ");
    for (int c = 33; c <= 64; ++c)
        order += char(c);
    for (int c = 91; c <= 96; ++c)
        order += char(c);
    for (int c = 123; c <= 126; ++c)
        order += char(c);
    const int rest[] = {169, 163, 162, 165, 'A', 192, 193, 194, 195, 196, 197, 198, 'B', 'C', 199, 'D', 208, 'E',
                        200, 201, 202, 'F', 'G', 'H', 'I', 204, 205, 206, 207, 'J', 'K', 'L', 'M', 'N', 209, 'O',
                        210, 211, 212, 213, 214, 216, 'P', 'Q', 'R', 'S', 'T', 'U', 217, 218, 219, 220, 'V', 'W',
                        'X', 'Y', 221, 'Z'};
    for (int c : rest)
        order += char(c);
    return order;
}

// A word in the sort codes of the western group: each character's 1-based
// position in its sort order.
inline QByteArray SortCoded(const QByteArray &word)
{
    static const QByteArray order = WesternOrder();
    QByteArray coded;
    for (char c : word)
        coded += char(order.indexOf(c) + 1);
    return coded;
}

// An old word list whose words are given in alphabetical order with their
// frequencies; `next` links each entry to the entry of the same frequency
// rank, so the frequency order is that of the frequencies given.
struct WordFreq {
    QByteArray word;
    int32_t f;
};

inline OldWordList WordListOf(const std::vector<WordFreq> &words, bool languageStored, uint8_t language)
{
    OldWordList w;
    w.signature = "Word Lister";
    w.codepage = 1252;
    w.run_words = 0;
    for (const WordFreq &e : words)
        w.run_words += e.f;
    w.original_entries = int32_t(words.size());
    w.entries = int32_t(words.size());
    w.maximumWordFrequency = 0;
    w.minimumWordFrequency = 1;
    w.minimumWordLength = 1;
    w.maximumWordLength = 40;
    w.with_language = languageStored;
    w.language = language;
    // Rank r holds the r-th most frequent entry (frequencies are distinct
    // in the tests that rely on it; ties keep alphabetical order).
    std::vector<int> byFrequency(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        byFrequency[i] = int(i);
    std::stable_sort(byFrequency.begin(), byFrequency.end(),
                     [&](int a, int b) { return words[size_t(a)].f > words[size_t(b)].f; });
    std::vector<Entry> block;
    for (size_t i = 0; i < words.size(); ++i) {
        Entry e;
        e.f = words[i].f;
        e.w = SortCoded(words[i].word);
        e.next = byFrequency[i] + 1;
        block.push_back(e);
        w.maximumWordFrequency = std::max(w.maximumWordFrequency, e.f);
    }
    w.blocks = {block};
    Stats overall;
    overall.name = "overall";
    overall.words = w.run_words;
    overall.entries = w.entries;
    w.stats = {overall};
    return w;
}

// The settings store, the read-write folder and the default folder of tool
// 0 in a scratch folder; restored afterwards.
class StoreInScratch {
public:
    explicit StoreInScratch(const testsupport::ScratchDir &dir)
    {
        SetTokvaultFilename(dir.file(QStringLiteral("store/tokvault6.dat")));
        readWrite = dir.file(QStringLiteral("rw"));
        QDir().mkpath(readWrite);
        SetTokvaultValue(-1, QStringLiteral("UserReadWriteFolder"), readWrite);
        defaultFolder = dir.file(QStringLiteral("default"));
        QDir().mkpath(defaultFolder);
        SetTokvaultValue(0, QStringLiteral("DefaultFolder"), defaultFolder);
    }
    ~StoreInScratch()
    {
        SetAllDefaults();
        SetTokvaultFilename(DefaultTokvaultFilename());
    }
    QString readWrite;
    QString defaultFolder;
};

// The language details the settings store holds now.
inline fixed_lang_details_rec32 StoredLanguage()
{
    textsett_rec32 settings;
    GetTextSettings(settings);
    return settings.lang_details;
}

inline QString NameOf(const fixed_lang_details_rec32 &d)
{
    int n = 0;
    while (n < int(d.language_name.size()) && d.language_name[size_t(n)] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar *>(d.language_name.data()), n);
}

}  // namespace convfixture

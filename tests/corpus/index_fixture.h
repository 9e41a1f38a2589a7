#pragma once
// Small word-list indexes made in a test: each text is split into words of
// letters (a "." after a word marks a sentence end), indexed, saved and
// opened again read-only.
#include "core/chosenfilesbaseU_new.h"
#include "core/mv_stats_list.h"
#include "corpus/index_handler.h"
#include "corpus/make_wordlist.h"
#include "outside/mdef_section_starts.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>

#include <QList>
#include <QPair>

namespace indexfixture {

inline QByteArray Int32Bytes(int32_t v)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The 57-byte header every index file starts with, written out field by
// field: tool signature, 57, CheckHeight 0, CheckWidth -1 and the list-kind
// text of kind 23 as a short string in 41 bytes.
inline QByteArray IndexHeader()
{
    QByteArray b = Int32Bytes(CurrentSignature[current_tool_var]) + Int32Bytes(57) + Int32Bytes(0) + Int32Bytes(-1);
    const QByteArray signature(list_signature32[23]);
    b.append(char(signature.size()));
    b.append(signature);
    b.append(QByteArray(40 - signature.size(), '\0'));
    return b;
}

class Feeder {
public:
    explicit Feeder(TIndexHandler &handler) : h(handler) {}

    // Words of letters; a "." after a word marks a sentence end. The
    // mark-up sections (tag, byte position) are handed over at the text's
    // end, as the word-list maker does, and the text is filed under the
    // number the handler gives out.
    void Text(const QByteArray &text, const QList<QPair<QString, int64_t>> &sections = {})
    {
        textNumber = h.NextTextNumber();
        h.SetRunningWordsAtFileStart(runningWords);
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
            EXPECT_TRUE(h.HandleAWord(types, word, QStringView(), int32_t(word.size()), 0, textNumber, start,
                                      runningWords, 0, feature));
        }
        TSectionStartsList starts;
        for (const auto &[tag, position] : sections)
            starts.Add(tag, position);
        EXPECT_TRUE(h.UpdatedMarkupSections(starts));
        EXPECT_TRUE(h.MakeLastEntryEOT());
    }

    TIndexHandler &h;
    int32_t textNumber = 0;
    int32_t runningWords = 0;
    int32_t types = 0;
};

// sections: the mark-up sections of each text, as Feeder::Text takes them.
inline std::unique_ptr<TIndexHandler> FixtureIndex(const testsupport::ScratchDir &dir, const QList<QByteArray> &texts,
                                                   const QList<QList<QPair<QString, int64_t>>> &sections = {})
{
    const QString name = dir.file("fixture");
    {
        TIndexHandler made(nullptr, nullptr, name, imMakeNew, wordlist_settings_rec{});
        made.SetShuffleSeed(1);
        EXPECT_TRUE(made.LoadedTheFiles());
        Feeder feed(made);
        for (qsizetype t = 0; t < texts.size(); ++t) {
            feed.Text(texts[t], t < sections.size() ? sections[t] : QList<QPair<QString, int64_t>>{});
            one_text_stats_rec stats;
            stats.text_number = feed.textNumber - 1;
            stats.file_name = QStringLiteral("/texts/%1.txt").arg(feed.textNumber);
            made.Stats()->AddStats(stats);
        }
        wordlist_settings_rec settings;
        settings.running_words = feed.runningWords;
        EXPECT_TRUE(made.ProcessAfterWordHandling(int32_t(texts.size()), settings, {}));
    }
    auto h = std::make_unique<TIndexHandler>(nullptr, nullptr, name, imReadOnly, wordlist_settings_rec{});
    h->SetShuffleSeed(1);
    EXPECT_TRUE(h->LoadedTheFiles());
    return h;
}

// Makes the index of the texts (files) in runs of the sizes given, the
// first making it and each other adding to it, each run a word-list maker
// and an index handler of its own, as a user runs them.
inline void MakeIndexInRuns(const QString &name, const QStringList &texts, const QList<int> &runs)
{
    constexpr list_type IndexKind = ListTypeOf(TListKind::Index);
    qsizetype next = 0;
    for (const int count : runs) {
        TMVFileDetails chosen(false, nullptr, 0);
        for (const QString &path : texts.mid(next, count))
            ASSERT_TRUE(chosen.ToolAddAFile(path)) << path.toStdString();
        T_WholeWordlistHolder maker(nullptr, nullptr, nullptr, IndexKind, false, false, nullptr, nullptr);
        ASSERT_TRUE(maker.StartAnIndexHandler(name, next == 0 ? imMakeNew : imAddTexts));
        ASSERT_TRUE(maker.IndexHandler()->LoadedTheFiles());
        int32_t converted = 0;
        ASSERT_TRUE(maker.MakeWordlist(chosen, bmOneList, IndexKind, converted));
        ASSERT_TRUE(maker.SaveToFile(name, 0, 0));
        next += count;
    }
}

// Every type (number, word, counts and places) and every token of an
// opened index, one line each.
inline QStringList TypesAndTokensOf(TIndexHandler &h)
{
    QStringList lines;
    for (uint32_t n = 0; n < h.overall_index_types; ++n) {
        const TIndexTypeRec *rec = h.PointerFromWordType(n);
        if (!rec) {
            lines << QStringLiteral("type %1 missing").arg(n);
            continue;
        }
        lines << QStringLiteral("type %1 %2 freq %3 texts %4 places %5-%6 last %7")
                     .arg(rec->word_type_num)
                     .arg(rec->w)
                     .arg(rec->freq)
                     .arg(rec->n_texts)
                     .arg(rec->first_token_place)
                     .arg(rec->last_token_place)
                     .arg(rec->last_running_word_count);
    }
    for (int32_t i = 0; i < h.TokenFileStream()->fTokenEntries; ++i) {
        const TTokensFileRec token = h.IndexTokenRecFromN(i);
        lines << QStringLiteral("token %1 type %2 next %3 text %4 at %5")
                     .arg(i)
                     .arg(token.word_type_number, 0, 16)
                     .arg(token.next_known_token)
                     .arg(token.file_number)
                     .arg(token.file_byte_position);
    }
    return lines;
}

}  // namespace indexfixture

#pragma once
// An index view over a table of tokens built in the test, so that an
// analysis runs on ten tokens whose every figure can be counted by hand.
//
// Each text is a line of words separated by blanks; a word may end in "."
// (a sentence ends after it) or "," (punctuation follows it). Types are
// numbered in the order they first occur, texts from 1 as the handler
// numbers them, and the last token of each text carries the text-end mark in
// place of any other, as the handler's save marks it.
// The chains (first place, next place, frequency, texts) are made as the
// handler's save makes them.
#include "corpus/index_view.h"
#include "outside/mdef_section_starts.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace testsupport {

class MemoryIndexView final : public TIndexView {
public:
    explicit MemoryIndexView(const QStringList &texts)
    {
        std::map<QString, uint32_t> numbers;
        for (qsizetype t = 0; t < texts.size(); ++t) {
            const QStringList words = texts[t].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const int32_t text = int32_t(t + 1);
            for (qsizetype w = 0; w < words.size(); ++w) {
                QString word = words[w];
                uint32_t features = 0;
                if (word.endsWith(QLatin1Char('.')))
                    features |= tfSentenceEnd;
                else if (word.endsWith(QLatin1Char(',')))
                    features |= tfPunctuationFollows;
                if (features != 0)
                    word.chop(1);
                if (w == words.size() - 1)
                    features = tfTextEnd;
                const auto [at, added] = numbers.try_emplace(word, uint32_t(fTypes.size()));
                if (added) {
                    TIndexTypeRec type;
                    type.word_type_num = at->second;
                    type.w = word;
                    type.freq = 0;
                    type.n_texts = 0;
                    fTypes.push_back(type);
                }
                TIndexTypeRec &type = fTypes[at->second];
                const int32_t place = int32_t(fTokens.size());
                if (type.freq == 0)
                    type.first_token_place = place;
                else
                    fTokens[size_t(type.last_token_place)].next_known_token = place;
                if (type.freq == 0 || fTokens[size_t(type.last_token_place)].file_number != text)
                    ++type.n_texts;
                ++type.freq;
                type.last_token_place = place;
                type.last_running_word_count = place + 1;
                TTokensFileRec token;
                token.word_type_number = at->second | (features << TextFeatureShift);
                token.file_number = text;
                token.file_byte_position = int32_t(w);
                fTokens.push_back(token);
            }
            fTextNames << QStringLiteral("/texts/%1.txt").arg(text);
        }
    }

    // A mark-up section of text (from 1) starting at a byte position.
    void AddSection(int32_t text, const QString &tag, int64_t bytePosition)
    {
        fSections.Add(tag, bytePosition);
        fSectionTexts.push_back(text);
    }

    // The type of a word; NoTypeNumber for a word not in the table.
    uint32_t TypeOf(const QString &word) const
    {
        for (const TIndexTypeRec &type : fTypes)
            if (type.w == word)
                return type.word_type_num;
        return NoTypeNumber;
    }
    const TIndexTypeRec &TypeRec(const QString &word) const { return fTypes.at(TypeOf(word)); }
    const std::vector<TIndexTypeRec> &Types() const { return fTypes; }
    // The table itself, for a test that breaks a chain.
    std::vector<TTokensFileRec> &TokenTable() { return fTokens; }

    int32_t TokenEntries() const override { return int32_t(fTokens.size()); }
    int32_t Records() const override { return int32_t(fTokens.size()); }
    bool Tokens(int32_t position, int32_t count, TTokensFileRec *into) const override
    {
        if (position < 0 || count < 1 || count > MaxPhraseWords || position > Records() - count)
            return false;
        for (int32_t i = 0; i < count; ++i)
            into[i] = fTokens[size_t(position + i)];
        return true;
    }
    bool EveryToken(const std::function<void(const TTokensFileRec &)> &visit) const override
    {
        for (const TTokensFileRec &token : fTokens)
            visit(token);
        return true;
    }
    const TIndexTypeRec *Type(uint32_t type) const override
    {
        return type < fTypes.size() ? &fTypes[type] : nullptr;
    }
    int32_t CompareWords(QStringView a, QStringView b) const override
    {
        return a.compare(b, Qt::CaseInsensitive);
    }
    int32_t CountedTokens() const override { return int32_t(fTokens.size()); }
    uint32_t TypeCount() const override { return uint32_t(fTypes.size()); }
    int32_t StoredTypes() const override { return int32_t(fTypes.size()); }
    std::unique_ptr<TIndexTypeRec> StoredType(int32_t n) const override
    {
        if (n < 0 || n >= StoredTypes())
            return nullptr;
        return std::make_unique<TIndexTypeRec>(fTypes[size_t(n)]);
    }
    const TSectionStartsList &SectionStarts() const override { return fSections; }
    const std::vector<int32_t> &SectionTexts() const override { return fSectionTexts; }
    int32_t TextCount() const override { return int32_t(fTextNames.size()); }
    QString TextName(int32_t i) const override { return fTextNames.value(i); }

protected:
    bool ChainRecord(int32_t place, TTokensFileRec &rec) const override { return Token(place, rec); }

private:
    std::vector<TTokensFileRec> fTokens;
    std::vector<TIndexTypeRec> fTypes;
    QStringList fTextNames;
    TSectionStartsList fSections;
    std::vector<int32_t> fSectionTexts;
};

}  // namespace testsupport

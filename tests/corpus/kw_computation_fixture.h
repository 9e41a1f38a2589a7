#pragma once
// Word lists for the key-word computation tests: saved word-list files
// made by hand (words, frequencies, texts, running words, language) or
// from texts, and the store's key-word settings.

#include "corpus/keywords_document.h"
#include "corpus/make_wordlist.h"
#include "corpus/wordlist_document.h"
#include "core/chosenfilesbaseU_new.h"
#include "core/mv_stats_list.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <zip.h>

#include <functional>
#include <memory>
#include <vector>

namespace kwcomp {

constexpr int32_t English = 1033;
constexpr int32_t French = 1036;
constexpr int32_t EnglishUK = 2057;

struct HandWord {
    QString w;
    int32_t f = 0;
    int32_t n_files = 1;
    // Tags attached before and after the word.
    QString prefix{};
    QString suffix{};
};

struct HandList {
    std::vector<HandWord> words;
    int32_t running_words = 0;
    // One statistics row per name (a study list of several texts when
    // there are more than one).
    QStringList texts{QStringLiteral("text.txt")};
    int32_t lcid = English;
};

inline std::unique_ptr<T_WholeWordlistHolder> NewWordlistDocument()
{
    return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
}

inline std::unique_ptr<T_WholeWordlistHolder> HandDocument(const HandList &list)
{
    auto doc = NewWordlistDocument();
    doc->TextSettings.lang_details.LCID = list.lcid;
    TMVWordList &words = doc->Words();
    words.SetUnicode(true);
    for (const HandWord &h : list.words) {
        TWordlist_entry_rec rec;
        rec.f = h.f;
        rec.n_files = h.n_files;
        rec.w = TStoredWord::Wide(h.w);
        rec.prefix = TStoredWord::Wide(h.prefix);
        rec.suffix = TStoredWord::Wide(h.suffix);
        words.Add(CreateEntry<TWordlistEntry>(&words, true, rec));
    }
    words.DoAlphabeticalAscendingSort();
    for (const QString &name : list.texts) {
        one_text_stats_rec row;
        row.file_name = name;
        row.running_words = list.running_words / int32_t(std::max<qsizetype>(1, list.texts.size()));
        doc->StatsList().AddStats(row);
    }
    doc->StatsList().Overall_stats.running_words = list.running_words;
    return doc;
}

// Saves a document as the word-list tool does; the tool in force before is
// restored.
inline QString SaveAsWordList(T_WholeWordlistHolder &doc, const QString &path)
{
    const int tool = current_tool_var;
    SetCurrentTool(WordlistTool);
    EXPECT_TRUE(doc.SaveToFile(path, 0, 0)) << path.toStdString();
    SetCurrentTool(tool);
    return doc.SavedFilename;
}

inline QString SaveHandList(const testsupport::ScratchDir &dir, const QString &name, const HandList &list)
{
    auto doc = HandDocument(list);
    return SaveAsWordList(*doc, dir.file(name));
}

// The bytes of a saved hand-made list.
inline QByteArray HandListBytes(const testsupport::ScratchDir &dir, const QString &name, const HandList &list)
{
    return testsupport::ScratchDir::read(SaveHandList(dir, name, list));
}

// A zip archive with the given entries (name, bytes).
inline void WriteZip(const QString &zipName, const std::vector<std::pair<QString, QByteArray>> &entries)
{
    zipFile zf = zipOpen64(QFile::encodeName(zipName).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto &[name, bytes] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// Changes the store's key-word settings.
inline void StoreKWSettings(const std::function<void(MV_keywords_settings_type32 &)> &change)
{
    MV_keywords_settings_type32 s;
    GetKeywordsSettings(s);
    change(s);
    SetTokvaultValue(-1, QStringLiteral("KeywordsSettings"), s.ToBytes());
}

// The key words of the document as (word, freq, rc_freq, keyness), in list
// order.
struct KW {
    QString w;
    int32_t f = 0;
    int32_t rc = 0;
    float k = 0;
};
inline std::vector<KW> KeyWords(const T_WholeKeywordsHolder &doc)
{
    std::vector<KW> out;
    const TKeyWordList *list = doc.KWs();
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        const TKeyword_entry_rec &d = list->KeyWordEntry(i)->data;
        out.push_back({d.kw_word, d.kw_freq, d.kw_rc_freq, d.kw_keyness});
    }
    return out;
}

inline const KW *FindKW(const std::vector<KW> &kws, const QString &w)
{
    for (const KW &k : kws)
        if (k.w == w)
            return &k;
    return nullptr;
}

}  // namespace kwcomp

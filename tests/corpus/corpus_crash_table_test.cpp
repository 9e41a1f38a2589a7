// The corpus saves ended at each step and run out of disk at each step: an
// index made over an older one and notes saved into an index (four files
// that are one index: it opens as the old one or the new one, never as a
// mix), the plain-text exports of a word list and of an index's data, a
// source text converted to UTF-16 in place, the spaces of a stretch of a
// source text joined, the copy a source text keeps of its first form before
// a concordance changes it, the key-word and mutual-information documents
// saved over older ones, and a line added to the modification log of
// source-text edits.
#include "corpus/index_handler.h"
#include "corpus/keywords_document.h"
#include "corpus/sourcetext_edits.h"
#include "corpus/text_to_utf16.h"
#include "corpus/wordlist_document.h"

#include "core/mv_stats_list.h"
#include "outside/base_headingsu.h"
#include "outside/my_types.h"
#include "outside/notifier.h"
#include "crash_table.h"
#include "save_calls.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

#include <exception>

#include <functional>

using testsupport::TCrashRow;

namespace corpus_crash_rows {

QString InFolder(const QString &folder, const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); }

// Runs a save with its messages caught: what it told the user, or the text
// of what it threw, goes to message.
bool ToldOf(QString &message, const std::function<bool()> &save)
{
    TRecordingNotifier notes{nbOK};
    TScopedNotifier scope{notes};
    bool saved = false;
    try {
        saved = save();
    } catch (const std::exception &e) {
        message += QString::fromLocal8Bit(e.what());
    }
    for (const TNotice &notice : notes.notices)
        message += notice.text + QLatin1Char('\n');
    return saved;
}

// Makes an index of the texts under name, as a run of the indexer does.
bool MadeIndex(const QString &name, const QList<QStringList> &texts)
{
    TIndexHandler h(nullptr, nullptr, name, imMakeNew, wordlist_settings_rec{});
    h.SetShuffleSeed(7);
    if (!h.LoadedTheFiles())
        return false;
    int32_t running = 0;
    int32_t types = 0;
    int32_t text = 0;
    for (const QStringList &words : texts) {
        ++text;
        h.SetRunningWordsAtFileStart(running);
        int64_t at = 0;
        for (const QString &w : words) {
            ++running;
            if (!h.HandleAWord(types, w, QStringView(), int32_t(w.size()), 0, text, at, running, 0, 0))
                return false;
            at += w.size() + 1;
        }
        if (!h.MakeLastEntryEOT())
            return false;
        one_text_stats_rec stats;
        stats.file_name = QStringLiteral("/texts/%1.txt").arg(text);
        h.Stats()->AddStats(stats);
    }
    wordlist_settings_rec settings;
    settings.running_words = running;
    return h.ProcessAfterWordHandling(text, settings, {});
}

// Texts of the words stem0, stem1, ... , perText words each.
QList<QStringList> WordTexts(const QString &stem, int count, int perText)
{
    QList<QStringList> texts;
    for (int t = 0; t < count; ++t) {
        QStringList words;
        for (int w = 0; w < perText; ++w)
            words << stem + QString::number((t * perText + w) % 7);
        texts << words;
    }
    return texts;
}

// The older index: 12 words of its own in two texts.
void OlderIndex(const QString &folder) { ASSERT_TRUE(MadeIndex(InFolder(folder, "corpus"), WordTexts(QStringLiteral("old"), 2, 6))); }

// What the index opens as, read by every part: its tokens, types and
// texts, and the places of a word of each index, which walk the tokens
// from the types. Empty when it does not open.
QByteArray IndexOpenedAs(const QString &folder)
{
    TRecordingNotifier notes{nbOK};
    TScopedNotifier scope{notes};
    try {
        TIndexHandler h(nullptr, nullptr, InFolder(folder, "corpus"), imReadOnly, wordlist_settings_rec{});
        if (!h.LoadedTheFiles())
            return {};
        QByteArray seen = "tokens " + QByteArray::number(h.TotalTokensInIndex) + ", types " +
                          QByteArray::number(h.overall_index_types) + ", texts " +
                          QByteArray::number(h.Stats()->Count()) + ", running words " +
                          QByteArray::number(h.stats_total_running_words);
        for (const char16_t *word : {u"old1", u"new1"})
            seen += ", " + QString::fromUtf16(word).toUtf8() + " at " +
                    QByteArray::number(h.ListOfAllContextsToAWord(word)->Count());
        return seen;
    } catch (const std::exception &) {
        return {};
    }
}

const QByteArray UsersText = "A file of the user's, replaced only by a whole save.\n";

void UsersFile(const QString &folder)
{
    QFile f(InFolder(folder, "list.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(UsersText);
}

QByteArray RawLog(const QString &folder)
{
    QFile log(InFolder(folder, "textwork/source text modifications.txt"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

QByteArray Utf16(const char *text)
{
    const QString wide = QString::fromLatin1(text);
    return QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
}

}  // namespace corpus_crash_rows

using namespace corpus_crash_rows;

// The index rows: a set of four files, made current together or not at all.
TEST(CorpusCrashTable, AnIndexOpensAsTheOldOrTheNewAfterEveryEndOfItsSave)
{
    const TCrashRow rows[] = {
        {"an index made over an older one", OlderIndex,
         [](const QString &folder, QString &message) {
             // An index made over an older one adds its texts to the older
             // one's. A save ended once its set became current has added
             // them: the save made again adds them only when they are not
             // there yet, or the index would hold them twice.
             if (IndexOpenedAs(folder).contains(", new1 at 0"))
                 return ToldOf(message, [&] { return MadeIndex(InFolder(folder, "corpus"), WordTexts(QStringLiteral("new"), 4, 5)); });
             return !IndexOpenedAs(folder).isEmpty();
         },
         {"corpus.types", "corpus.tokens", "corpus.stats", "corpus.markup"}, IndexOpenedAs},
        {"notes saved into an index", OlderIndex,
         [](const QString &folder, QString &message) {
             return ToldOf(message, [&] {
                 TIndexHandler h(nullptr, nullptr, InFolder(folder, "corpus"), imReadOnly, wordlist_settings_rec{});
                 if (!h.LoadedTheFiles())
                     return false;
                 TMorvelinStringlist notes;
                 notes << QStringLiteral("a note");
                 TGridHeaderList headings(ListTypeOf(TListKind::Index));
                 headings.LoadStandardSet(ListTypeOf(TListKind::Index));
                 return h.Save(&notes, &headings);
             });
         },
         {"corpus.types", "corpus.tokens", "corpus.stats", "corpus.markup"},
         [](const QString &folder) {
             // The notes live in the types file; the rest must still agree.
             // The stamp at its end holds ids drawn anew by every save.
             QFile types(InFolder(folder, "corpus.types"));
             const QByteArray noted =
                 types.open(QIODevice::ReadOnly)
                     ? QCryptographicHash::hash(types.readAll().chopped(TIndexSetStamp::Size), QCryptographicHash::Sha256)
                           .toHex()
                     : QByteArray();
             const QByteArray opened = IndexOpenedAs(folder);
             return opened.isEmpty() ? QByteArray() : opened + ", types " + noted;
         }},
    };
    for (const TCrashRow &row : rows)
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(row);
}

TEST(CorpusCrashTable, TextExportsEndWholeOrNotAtAll)
{
    const TCrashRow rows[] = {
        {"a word list as text over the user's file", UsersFile,
         [](const QString &folder, QString &message) {
             return ToldOf(message, [&] {
                 T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
                 return doc.SaveWholeListAsText(InFolder(folder, "list.txt"));
             });
         },
         {"list.txt"}},
        {"an index's data over the user's file",
         [](const QString &folder) {
             UsersFile(folder);
             OlderIndex(folder);
         },
         [](const QString &folder, QString &message) {
             return ToldOf(message, [&] {
                 TIndexHandler index(nullptr, nullptr, InFolder(folder, "corpus"), imReadOnly, wordlist_settings_rec{});
                 return index.LoadedTheFiles() && index.ExportData(InFolder(folder, "list.txt"), 1, QStringLiteral("old1"));
             });
         },
         {"list.txt"}},
    };
    for (const TCrashRow &row : rows)
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(row);
}

TEST(CorpusCrashTable, TheFirstFormOfASourceTextIsCopiedWholeOrNotAtAll)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"the .original copy of a text",
         [](const QString &folder) {
             QFile text(InFolder(folder, "text.txt"));
             ASSERT_TRUE(text.open(QIODevice::WriteOnly));
             for (int line = 0; line < 2000; ++line)
                 text.write("the first form of the text, line " + QByteArray::number(line) + "\r\n");
         },
         [](const QString &folder, QString &message) {
             QStringList backedUp;
             const QString text = InFolder(folder, "text.txt");
             const bool copied = BackUpSourceTextOnce(text, backedUp);
             // The run's line names the text and its .original copy.
             if (!copied)
                 message = text + QStringLiteral(": no copy could be made as ") + OriginalCopyName(text);
             return copied;
         },
         {"text.original"}});
}

TEST(CorpusCrashTable, ASourceTextConvertedToUtf16EndsWholeOrNotAtAll)
{
    testsupport::ExpectNamedSaveSurvivesEndsAndFullDisks(
        "a text of a code page converted to UTF-16", [](const QString &name) { return ConvertATextFileAnsiToUTF16(name, 1252); });
}

// The spaces of a stretch of a source text joined, the joining character
// given in UTF-16 and in the text's code page: the text is the old one or
// the whole new one.
TEST(CorpusCrashTable, SpacesJoinedInASourceTextEndWholeOrNotAtAll)
{
    testsupport::ExpectNamedSaveSurvivesEndsAndFullDisks("spaces joined, given as a UTF-16 character", [](const QString &name) {
        return !ReplaceSpacesInFileRangeW(name, QLatin1Char('~'), 1, 20).isEmpty();
    });
    testsupport::ExpectNamedSaveSurvivesEndsAndFullDisks("spaces joined, given as a character of the code page", [](const QString &name) {
        return !ReplaceSpacesInFileRangeA(name, '_', 1, 20).isEmpty();
    });
}

TEST(CorpusCrashTable, KeyWordAndMutualInformationDocumentsEndWholeOrNotAtAll)
{
    // The mutual-information document saves only beside an index handler;
    // its index lies outside the row's folder.
    static testsupport::ScratchDir indexes;
    const auto older = [](const QString &folder) {
        QFile old(InFolder(folder, "doc.lst"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older document\n");
    };
    const TCrashRow rows[] = {
        {"a key-word document over an older one", older,
         [](const QString &folder, QString &message) {
             T_WholeKeywordsHolder doc;
             const bool saved = doc.SaveToFile(InFolder(folder, "doc.lst"), 0, 0);
             message = doc.last_save_error;
             return saved;
         },
         {"doc.lst"}},
        {"a mutual-information document over an older one", older,
         [](const QString &folder, QString &message) {
             return ToldOf(message, [&] {
                 T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, ListTypeOf(TListKind::MutualInformation), false, false,
                                           nullptr, nullptr);
                 if (!doc.StartAnIndexHandler(indexes.file(QStringLiteral("idx")), imReadOnly))
                     return false;
                 doc.IndexHandler()->MutualInfoList();
                 const bool saved = doc.SaveToFile(InFolder(folder, "doc.lst"), 0, 0);
                 message += doc.last_save_error;
                 return saved;
             });
         },
         {"doc.lst"}},
    };
    for (const TCrashRow &row : rows)
        testsupport::ExpectSaveSurvivesEndsAndFullDisks(row);
}

TEST(CorpusCrashTable, ALineAddedToTheModificationLogEndsWholeOrNotAtAll)
{
    // The log lives in the user's read-write folder: each run's folder
    // stands for it.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const auto logged = [](const QString &folder, const QString &change) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
        QString tag;
        return LogSourceTextModification(change, QStringLiteral("/texts/a.txt"), QStringLiteral("JS"),
                                         QStringLiteral("2026-01-02 10:00"), QString(), 120, TSourceTextAction::Set,
                                         tag);
    };
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"a change added to the modification log",
         [&](const QString &folder) { ASSERT_TRUE(logged(folder, QStringLiteral("the first change"))); },
         [&](const QString &folder, QString &message) {
             // The log is appended to: a save ended after its log became
             // whole has logged the change already.
             if (RawLog(folder).contains(Utf16("the second change")))
                 return true;
             const bool saved = logged(folder, QStringLiteral("the second change"));
             if (!saved)
                 message = QStringLiteral("the change could not be logged in ") + SourceTextModificationLogName();
             return saved;
         },
         {"textwork/source text modifications.txt"}});
    qputenv("XDG_DATA_HOME", dataHome);
}

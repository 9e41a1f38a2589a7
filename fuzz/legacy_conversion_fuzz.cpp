// The old-file converter's whole path for one file: the kind its signature
// names, the old loader, the language check and the language information
// file, the conversion into a current document, the save, and the saved
// file read back by the suite's own document reader. An input is two files
// packed (fuzzing::Packed): the old file, then "langinfo.txt".
#include "fuzz_target.h"
#include "tests/programs/legacylift/old_file_writer.h"

#include "corpus/concordance_document.h"
#include "corpus/wordlist_document.h"
#include "outside/mdef.h"
#include "outside/my_types.h"
#include "programs/legacylift/codepage16.h"
#include "programs/legacylift/legacy_state.h"
#include "programs/legacylift/msave16.h"
#include "programs/legacylift/old_conversion.h"

#include <QFile>

using namespace oldfile;

namespace {

// Takes one old file through loading, conversion, saving and reading back. FuzzRead unpacks the
// input, writes both parts to disk and lets OldFileKind choose between ConvertConcordance and
// ConvertWordLists; a file of another kind is turned down. Both branches hand their finished
// document to CheckSavedReadsBack. The language file's name and the current language live in
// LegacyState, which outlasts a call, so it is reset before the name is set and again at the end.
const QByteArray LanguageInfo = "English 1252] A B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"
                                "Russian 1251] (#192) (#193) (#194) (#195) #196 #197\n"
                                "French 1252] A (#192) #194 B C (#199) D E (#201) #200 F\n";

// Fills the callback argument of both conversion calls and ignores the number it is given.
void NoAdoption(uint32_t) {}

// The saved document must read back whole through the reader a user's
// program uses.
void CheckSavedReadsBack(TMorvelinholder &doc, TMorvelinholder &back, int tool)
{
    const QString saved = fuzzing::WorkFolder() + QStringLiteral("/converted.out");
    // Each conversion saves under this one name, so the old file goes first; otherwise a stale
    // document could be read back in place of the new one.
    QFile::remove(saved);
    SetCurrentTool(tool);
    QString why;
    // A save may be refused, but only with a reason in why; there is then nothing to read back.
    if (!SaveConvertedDocument(doc, saved, why)) {
        FUZZ_CHECK(!why.isEmpty());
        return;
    }
    FUZZ_CHECK(back.ReadWholeFromFile(saved, tool));
}

bool ConvertConcordance(const QString &path, list_type kind)
{
    old_conc_save_rec_type settings;
    uint8_t group = 0;
    std::unique_ptr<TDir_Info_List> folders;
    std::unique_ptr<TFileDetailsHolderList> details;
    std::unique_ptr<TCollocSortList> collocates;
    std::unique_ptr<TConcList> lines;
    std::unique_ptr<QStringList> notes;
    if (!LoadOldConcordance(path, settings, group, folders, details, collocates, lines, notes))
        return false;
    // Language 0 in the loaded settings falls back on the current language: a stored 30 stays 30,
    // a stored 0 becomes current_language.
    const uint8_t language = settings.language != 0 ? settings.language : LegacyState().current_language;
    auto doc = ConvertedOldConcordance(kind, language, NoAdoption, *lines, *details, *folders, settings);
    if (!doc)
        return false;
    // The conversion may drop lines but must not add any.
    FUZZ_CHECK(doc->ConcordanceList().Count() <= lines->Count());
    doc->ThisList = kind;
    doc->MainNotes() << ConversionNote(kind, QStringLiteral("1 January 2026"));
    T_WholeConcordHolder back;
    CheckSavedReadsBack(*doc, back, ConcordancerTool);
    return true;
}

// Loads, converts and checks one list after another, each from the position the last load left,
// and returns true once at least one of them converted.
bool ConvertWordLists(const QString &path, qsizetype fileSize)
{
    // These outlive the loop's rounds because each load carries on from the last: start goes in as
    // 0 for the first list and afterwards as the loader left it.
    int32_t start = 0, listCount = 0, totalWords = 0;
    bool was16 = false, moreFollows = true, languageStored = false, codePageChanged = false;
    uint8_t group = 0, language = 0, kind = 0;
    bool converted = false;
    // A file may hold several lists one after another.
    for (int list = 0; list < 16; ++list) {
        // Made anew for each list, so that no entries or statistics of the list before are mixed
        // into this one.
        save_rec_type settings;
        std::unique_ptr<TStatsHolderList> stats;
        std::unique_ptr<TWdList> words;
        // A list that fails to load, lacks its words or statistics, or has no entries ends the
        // loop, but converted keeps the success of an earlier list.
        if (!LoadOldWordList(path, start, listCount, was16, moreFollows, languageStored, codePageChanged, group,
                             language, settings, stats, words, totalWords, kind, false)
            || !stats || !words || settings.entries <= 0)
            break;
        const QStringList top = TopWordsOfOldList(*words, settings.entries, group);
        FUZZ_CHECK(top.size() <= 10);
        TopWordsConfirmLanguage(language, languageStored, top);
        // LoadLanguageInfo gets a copy, so that group, which the conversion and the next load
        // still use, stays as the word-list loader set it.
        uint8_t loadedGroup = group;
        LoadLanguageInfo(loadedGroup);
        auto doc = ConvertedOldWordlist(kind, language, group, NoAdoption, words, stats, settings);
        if (doc) {
            FUZZ_CHECK(doc->Words().Count() <= fileSize);
            doc->ThisList = kind;
            T_WholeWordlistHolder back(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
            CheckSavedReadsBack(*doc, back, WordlistTool);
            converted = true;
        }
        // Tested before the bound below, which matters only for a position that another load will
        // use.
        if (start <= 0 || !moreFollows)
            break;
        FUZZ_CHECK(start <= fileSize);
    }
    return converted;
}

}  // namespace

// True when a concordance converted or at least one list of a word-list file did, even if the save
// was then refused with a reason.
bool FuzzRead(const QByteArray &input)
{
    const QList<QByteArray> files = fuzzing::Unpacked(input, 2);
    ResetLegacyState();
    const QString folder = fuzzing::WorkFolder();
    LegacyState().langinfo_file_name = folder + QStringLiteral("/langinfo.txt");
    {
        // The inner block closes the file, and so flushes it, before the conversion looks it up by
        // name.
        QFile info(LegacyState().langinfo_file_name);
        if (!info.open(QIODevice::WriteOnly | QIODevice::Truncate) || info.write(files[1]) != files[1].size())
            fuzzing::Fail("cannot write the language information");
    }
    const QString path = fuzzing::WriteInput(files[0], QStringLiteral(".old"));
    fuzzing::Reaching("OldFileKind");
    const list_type kind = OldFileKind(path);
    bool ok = false;
    if (IsListKind(kind, TListKind::Concordance))
        ok = ConvertConcordance(path, kind);
    else if (IsListKind(kind, TListKind::WordList))
        ok = ConvertWordLists(path, files[0].size());
    ResetLegacyState();
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    OldConc english;
    english.folders = {"C:\\texts"};
    FileDetail d;
    d.size = 120;
    d.words = 20;
    d.name = "cafe.txt";
    english.details = {d};
    ConcLine line;
    line.line = "the caf\xE9 was na\xEFve and old";
    line.order[_centre] = 9;
    english.lines = {line};

    OldConc russian = english;
    // As 30 is not 0, ConvertConcordance takes this language and not the current one.
    russian.settings.language = 30;
    ConcLine cyrillic;
    cyrillic.line = "\xEE\xED \xF1\xEA\xE0\xE7\xE0\xEB \xF7\xF2\xEE";
    cyrillic.order[_centre] = 4;
    russian.lines = {cyrillic};

    OldWordList words;
    words.with_language = true;
    words.original_entries = 3;
    words.entries = 2;
    words.run_words = 20;
    Stats s;
    s.file_size = 100;
    s.words = 20;
    s.name = "a.txt";
    words.stats = {s};
    Entry the;
    the.f = 9;
    the.w = "THE";
    Entry go;
    go.f = 5;
    go.w = "GO";
    go.next = -2;
    go.forms = {{1, "WENT"}};
    words.blocks = {{the, go}};

    return {{QStringLiteral("concordance"), fuzzing::Packed({Conc16(english), LanguageInfo})},
            {QStringLiteral("concordance-1251"), fuzzing::Packed({Conc16(russian), LanguageInfo})},
            {QStringLiteral("word-list"), fuzzing::Packed({WordList16(words), LanguageInfo})}};
}

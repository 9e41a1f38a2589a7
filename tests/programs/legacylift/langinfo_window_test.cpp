// The language-information file in a conversion run: the suite's own is
// read when the user names none, the one the user names is read instead, and
// the run's results say once which file it read.
#include "window_fixture.h"

#include "programs/legacylift/convert_chooseLangForm.h"

#include "corpus/wordlist_document.h"
#include "shell/form_controls.h"

#include <QListWidget>

namespace {

using namespace windowfixture;

QStringList LangInfoRunResults(const TForm2 &form)
{
    QStringList lines;
    for (int i = 0; i < form.ListBoxResults->count(); ++i)
        lines << form.ListBoxResults->item(i)->text();
    return lines;
}

// The words of a converted list, as the word-list tool reads them.
QStringList LangInfoConvertedWords(const QString &saved)
{
    SetCurrentTool(0);
    T_WholeWordlistHolder back(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    QStringList words;
    if (back.ReadWholeFromFile(saved, 0))
        for (int32_t i = 0; i < back.Words().Count(); ++i)
            words << back.Words().WordlistEntry(i)->data.w.ToWideString(1252);
    SetCurrentTool(kLegacyliftTool);
    return words;
}

// An old Spanish list (language stored, so no question) whose entries hold
// the sort codes given.
QByteArray SpanishListCoded(const QList<QByteArray> &coded)
{
    std::vector<WordFreq> words;
    for (qsizetype i = 0; i < coded.size(); ++i)
        words.push_back({QByteArray("X"), int32_t(coded.size() - i)});
    OldWordList list = WordListOf(words, true, Spanish);
    for (qsizetype i = 0; i < coded.size(); ++i)
        list.blocks[0][size_t(i)].w = coded[i];
    return WordList16(list);
}

class LegacyliftLanguageFile : public LegacyliftWindow {
protected:
    LegacyliftLanguageFile() { LegacyState().langinfo_places = {ShippedLanguageInfo()}; }
};

// The suite's own Spanish line: A 168, (Á) 169, B 170, C 171, D 172, ...,
// I 178, ..., L 182, M 183, N 184, Ñ 185, O 186; CH and LL are letter
// groups 1 and 2, stored once per letter. The codes are written out by hand
// from the line.
TEST_F(LegacyliftLanguageFile, AnOldListDecodesByTheLetterGroupsOfTheSuitesOwnFile)
{
    Put(QStringLiteral("spanish.lst"),
        SpanishListCoded({"\xa8\xb9\xba", "\x01\x01\xb2\xab\xba", "\x02\x02\xa8\xb7\xa8", "\xb8\xb2\xb9\xba"}));
    auto form = NewForm();
    Run(*form, QStringLiteral("*.lst"), true);
    EXPECT_EQ(LangInfoConvertedWords(copy + QStringLiteral("/spanish.lst")),
              (QStringList{QStringLiteral("AÑO"), QStringLiteral("CHICO"), QStringLiteral("LLAMA"),
                           QStringLiteral("NIÑO")}));
    const QStringList results = LangInfoRunResults(*form);
    EXPECT_EQ(results.filter(QStringLiteral("language information")),
              QStringList{QStringLiteral("note: language information read from ") + ShippedLanguageInfo()})
        << "named once, however often the run reads it";
    EXPECT_TRUE(results.filter(QStringLiteral("Couldn't find")).isEmpty());
}

// The file the user names decides how their old lists were coded: here the
// old version put Ñ at 182 and had no letter groups.
TEST_F(LegacyliftLanguageFile, TheFileTheUserNamesIsReadInsteadOfTheSuitesOwnAndIsKept)
{
    const QString named =
        scratch.write(QStringLiteral("old version/langinfo.txt"),
                      "Spanish   1252] A B C D E F G H I J K L M N #209 O P Q R S T U V W X Y Z\n");
    Put(QStringLiteral("two.lst"), SpanishListCoded({"\xa8\xb6\xb7", "\xaa\xaf\xb0\xaa\xb7"}));
    {
        auto form = NewForm();
        form->ElFileNameEditLangInfo->SetText(named);
        Run(*form, QStringLiteral("*.lst"), true);
        EXPECT_EQ(LangInfoConvertedWords(copy + QStringLiteral("/two.lst")),
                  (QStringList{QStringLiteral("AÑO"), QStringLiteral("CHICO")}));
        EXPECT_EQ(LangInfoRunResults(*form).filter(QStringLiteral("language information")),
                  QStringList{QStringLiteral("note: language information read from ") + named});
    }
    // The choice stays with the window's settings.
    auto again = NewForm();
    EXPECT_EQ(again->ElFileNameEditLangInfo->Text(), named);

    // A named file that is not there is told, and the suite's own is not
    // read in its place.
    const QString missing = scratch.file(QStringLiteral("gone/langinfo.txt"));
    again->ElFileNameEditLangInfo->SetText(missing);
    Run(*again, QStringLiteral("*.lst"), true);
    const QStringList results = LangInfoRunResults(*again);
    EXPECT_EQ(results.filter(QStringLiteral("Couldn't find")), QStringList{QStringLiteral("note: Couldn't find ") + missing});
    EXPECT_TRUE(results.filter(QStringLiteral("language information")).isEmpty());
}

}  // namespace

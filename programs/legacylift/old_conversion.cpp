/*
 * Turns concordances and word lists already loaded from old files into the suite's present
 * documents, and chooses where the result is saved. ConvertedOldConcordance carries over texts,
 * folders and lines; ConvertedOldWordlist first lets OldWordlistFault check the lists, then copies
 * statistics, words and their forms and frees the old lists on the way. Both turn old bytes into
 * UTF-16 through a code page and may have the suite adopt the list's language. OldFileKind and
 * CarriesConversionNote examine a file without loading its lists, and ConvertedFileDestination,
 * SavedNameOf and SaveConvertedDocument take the finished document to disk.
 */
#include "programs/legacylift/old_conversion.h"

#include "programs/legacylift/chartables16.h"
#include "programs/legacylift/codepage16.h"
#include "programs/legacylift/legacy_state.h"
#include "programs/legacylift/mystream16.h"

#include "core/due_by_time.h"
#include "core/mvelin_minimal_progress.h"
#include "outside/code_pages.h"
#include "outside/file_checks.h"
#include "outside/file_utils.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"
#include "outside/useful_classes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <exception>
#include <map>

namespace {

// Positions from here on, and 0, are taken as they stand.
constexpr int16_t last_movable_position = 254;
// The lines' category annotations are in this column.
constexpr int32_t category_column = 2;
// Language identifiers compare by their primary language, the low 10 bits.
constexpr uint32_t primary_language_mask = 0x3FF;

// Asks the suite to adopt the language of Lcid when the text settings are
// in another one.
void AdoptWhenDifferent(uint32_t Lcid, const TAdoptLanguageProc &Adopt)
{
    textsett_rec32 settings;
    GetTextSettings(settings);
    // Only the primary language decides: 0x0809 and 0x0409 both give 9 under the mask, so British
    // and American English do not lead to a call of Adopt. An empty Adopt is passed over.
    if ((uint32_t(settings.lang_details.LCID) & primary_language_mask) != (Lcid & primary_language_mask) && Adopt)
        Adopt(Lcid);
    ProgressReporter->ProgressShortMessage(CurrentLanguageName());
}

// The bytes of a line up to its first zero; a line without one ends at its
// last byte.
int LineLength(const conc_rec &R)
{
    const auto *end = std::find(R.line.begin(), R.line.end(), uint8_t(0));
    return int(end - R.line.begin());
}

// The Windows code page the old texts of a language were written in.
uint16_t CodePageOfLanguage(uint8_t language) { return LanguageGroupCodePage(LanguageGroupOf(language)); }

void SetWhy(QString *Why, const QString &text)
{
    if (Why)
        *Why = text;
}

}  // namespace

fixed_lang_details_rec32 LanguageDetailsOf(uint8_t Language, const fixed_lang_details_rec32 &Base)
{
    fixed_lang_details_rec32 details = Base;
    details.LCID = int32_t(LanguageToLocaleId(Language));
    details.codepage = CodePageOfLanguage(Language);
    const QString name = SuiteLanguageName(Language);
    details.language_name.fill(0);
    // A name is cut one short of the array, which was filled with zeros just before, so a
    // terminating zero remains behind it.
    const int n = std::min<int>(int(name.size()), int(details.language_name.size()) - 1);
    std::copy(name.utf16(), name.utf16() + n, details.language_name.begin());
    return details;
}

// ------------------------------------------------------------- languages

const char *const english_reference_list = "THE,OF,TO,AND,A,IN,THAT,IS,FOR,WAS";

QString TopWordOfLanguage(uint8_t language)
{
    // The words are in capitals because TopWordsConfirmLanguage compares them exactly. A language
    // without a word here cannot be tested by its words.
    switch (language) {
    case Anglo_Saxon: case English: case Middle_English:
        return QStringLiteral("THE");
    case French: case Portuguese:
        return QStringLiteral("DE");
    case German:
        return QStringLiteral("DER");
    default:
        return QString();
    }
}

QString SuiteLanguageName(uint8_t language)
{
    switch (language) {
    case lt_unknown: case Anglo_Saxon: case Bosnian: case English: case Middle_English: case Sorbian_Upper:
    case Sorbian_Lower:
        return QStringLiteral("English");
    case Serbian: case Serbian_1251:
        return QStringLiteral("Serbian");
    default:
        return language < Other1 ? language_names(language) : QStringLiteral("English");
    }
}

// Judges by the first ten words whether a list is in the given language. With a stored language
// only the top word counts. Without one, an English list also passes when six of the ten are found
// in the reference list, for example OF, TO, AND, A, IN and IS with no THE among them.
bool TopWordsConfirmLanguage(uint8_t language, bool LanguageStored, const QStringList &Words)
{
    const QString top = TopWordOfLanguage(language);
    // With no top word to look for, a language is believed only if the file stored it.
    if (top.isEmpty())
        return LanguageStored;
    const QString reference = QString::fromLatin1(english_reference_list);
    bool found = false;
    int count = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(10, Words.size()); ++i) {
        const QString &word = Words[i];
        if (word == top) {
            found = true;
            if (LanguageStored)
                break;
        } else if (language == English && !LanguageStored && !word.isEmpty() && reference.contains(word)) {
            ++count;
        }
    }
    return found || count >= 6;
}

QString DecodedOldWord(const QByteArray &SortCoded, uint8_t LanguageGroup)
{
    if (SortCoded.isNull())
        return QString();
    // A copy is decoded, because DecodeSortedWord changes its argument in place and the list's own
    // word keeps its sort coding.
    QByteArray text = SortCoded;
    const uint8_t group = LanguageGroup < language_group_count ? LanguageGroup : 0;
    DecodeSortedWord(text, LegacyState().sort_orders[group]);
    // Decoding stops at the first zero, so bytes behind the word's end do not reach the result.
    const int n = int(qstrnlen(text.constData(), text.size()));
    return MultiByteToWideChar(LanguageGroupCodePage(group), 0, QByteArrayView(text.constData(), n));
}

QStringList TopWordsOfOldList(const TWdList &Words, int32_t entries, uint8_t LanguageGroup, int most)
{
    QStringList words;
    for (int32_t i = 0; i < std::min<int32_t>(most, entries); ++i) {
        MyYieldProcess();
        int32_t slot = 0;
        const item_rec *entry = WordEntryAt(Words, i, slot);
        // Here next serves as a table of ranks: entry i holds the 1-based number of the word at
        // rank i + 1. If entry 0 has next = 5, the top word is the entry at index 4. Numbers
        // outside 1 to entries are skipped, so the result may hold fewer than most words.
        if (!entry || entry->next < 1 || entry->next > entries)
            continue;
        const item_rec *ranked = WordEntryAt(Words, entry->next - 1, slot);
        if (ranked && !ranked->w.isNull())
            words << DecodedOldWord(ranked->w, LanguageGroup);
    }
    return words;
}

// ---------------------------------------------------------- concordances

bool IsOldWordCharacter(uint8_t c, uint16_t CodePage)
{
    // One table of the 256 bytes per code page, made when a page is first
    // asked about.
    thread_local std::map<uint16_t, std::bitset<256>> tables;
    // Each thread has its own map, so no lock is needed, and the 256 decodings are done once per
    // page and thread.
    auto found = tables.find(CodePage);
    if (found == tables.end()) {
        std::bitset<256> word;
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString decoded = MultiByteToWideChar(CodePage, 0, QByteArrayView(&byte, 1));
            // A byte counts only if it decodes by itself to exactly one letter or digit. The zero
            // byte does not, which ConcordEntryOfOldLine relies on for positions behind the text.
            word[size_t(b)] = decoded.size() == 1 && decoded[0].isLetterOrNumber();
        }
        found = tables.emplace(CodePage, word).first;
    }
    return found->second[c];
}

TConcordEntryRec ConcordEntryOfOldLine(conc_rec &R, uint16_t CodePage)
{
    const int length = LineLength(R);
    auto at = [&R](int p) { return p >= 0 && p < conc_line_length ? R.line[size_t(p)] : uint8_t(0); };
    // This pass moves each position forward to a word character, changing R itself. It must be
    // complete before the next loop, which takes the end of a word from the position that follows.
    // Outside the line at gives 0, so a position with no word behind it runs on to 254 and stops
    // there.
    for (int k = _leftmost; k <= _rightmost; ++k) {
        int16_t &p = R.order[size_t(k)];
        while (p > 0 && p < last_movable_position && !IsOldWordCharacter(at(p), CodePage))
            ++p;
    }
    TConcordEntryRec E;
    E.midpoint = R.order[_centre];
    for (int k = _leftmost; k <= _rightmost; ++k) {
        const int start = R.order[size_t(k)];
        const int next = R.order[size_t(k + 1)];  // after _rightmost: _context, not moved
        TSortInfoRec &pos = E.fixed_sort_positions[size_t(k)];
        // Positions are stored relative to the midpoint: with a midpoint of 60, a word at 66 gets
        // 6 and one at 50 gets -10.
        pos.start_position = int16_t(start - E.midpoint);
        // A position past the line, or one that the next does not follow,
        // names no word.
        int wordLength = 0;
        // The word is first taken to reach up to one byte before the next position, or to the
        // line's end if that is nearer: start 10 and next 16 in a line of 80 bytes give min(5, 70)
        // = 5, the bytes 10 to 14.
        if (start >= 0 && start < length && next > start)
            wordLength = std::min(next - start - 1, length - start);
        int q = start + wordLength;
        // Punctuation at the end is then dropped from the length. In "word, next" with start 10
        // and next 16, the five bytes include the comma at 14; at(14) is no word character, so the
        // length falls to 4. An end at 254 or beyond is not trimmed.
        while (wordLength > 0 && q > 0 && q < last_movable_position && !IsOldWordCharacter(at(q - 1), CodePage)) {
            --q;
            --wordLength;
        }
        pos.word_length = int16_t(wordLength);
    }
    E.byte_position = uint32_t(R.where);
    E.word_num = R.wordnum;
    E.filename_num = R.filenum;
    return E;
}

QString OldCategoryText(uint8_t categ)
{
    // 1 to 26 give A to Z (1 + 64 = 65) and 33 to 58 give a to z (33 + 64 = 97). Other values give
    // no text, and the caller then sets no category.
    if ((categ >= 1 && categ <= 26) || (categ >= 33 && categ <= 58))
        return QString(QChar(char16_t(categ + 64)));
    return QString();
}

QString OldFolderWithDelimiter(const QString &folder)
{
    if (folder.endsWith(u'\\') || folder.endsWith(u'/'))
        return folder;
    // The delimiter follows the folder's own style, not that of the platform: a folder that
    // contains a backslash gets another one, any other gets a slash.
    return folder + (folder.contains(u'\\') ? u'\\' : u'/');
}

std::unique_ptr<T_WholeConcordHolder> ConvertedOldConcordance(list_type Kind, uint8_t Language,
                                                              const TAdoptLanguageProc &Adopt, TConcList &Lines,
                                                              const TFileDetailsHolderList &FileDetails,
                                                              const TDir_Info_List &Folders,
                                                              const old_conc_save_rec_type &Settings)
{
    auto doc = std::make_unique<T_WholeConcordHolder>(Kind);
    const uint32_t lcid = LanguageToLocaleId(Language);
    // Every text of the old file is read in the code page of its language,
    // whatever page an earlier file of the run left in force.
    const uint16_t codePage = CodePageOfLanguage(Language);
    const auto oldText = [codePage](const QByteArray &bytes) { return MultiByteToWideChar(codePage, 0, bytes); };
    TConcSettingsRec32 settings = doc->fSettings;

    // One word, one reading: the settings and the search-word list both
    // take it through the code page of the old data.
    const QString word = oldText(Settings.concordance_word).left(int(settings.search_word.size()) - 1);
    // The array is zeroed first and word was cut to one less than its size, so a zero follows the
    // copied word.
    settings.search_word.fill(0);
    std::copy(word.utf16(), word.utf16() + word.size(), settings.search_word.begin());
    doc->SearchWords().AddASearchWord(word);
    settings.current_entries = Settings.current_entries;
    settings.original_entries = Settings.original_entries;
    doc->ConcordanceList().SetLCID(lcid);
    AdoptWhenDifferent(lcid, Adopt);
    doc->fSettings = settings;
    // The document carries its own language, which the concordance tool
    // gives its lists when it reads the file, and holds its lines as UTF-16.
    doc->SetTextSettings_Language(LanguageDetailsOf(Language, doc->TextSettings_Language()));
    doc->SetTextSettingsMustUseUnicode(true);
    doc->ChangeAllToUnicode();

    // The texts kept, and the place each old text takes among them.
    std::vector<int32_t> newPlace(size_t(FileDetails.Count()) + 1, -1);
    for (int i = 0; i < FileDetails.Count(); ++i) {
        const FileDetails_rec &D = FileDetails.Items(i)->data;
        // A text whose folder number names no folder is left out, and the texts after it move up.
        // newPlace is indexed by the old 1-based number and holds the new 1-based one: when text 2
        // of 3 is left out, old 3 becomes 2 and old 2 stays at -1.
        if (D.direc_num < 1 || D.direc_num > Folders.Count())
            continue;
        TChosenFileDetailsFullRec chosen;
        chosen.base.folder_index = 0;
        chosen.base.words = 0;
        chosen.base.file_name = oldText(D.name);
        chosen.folder = OldFolderWithDelimiter(oldText(Folders.Items(D.direc_num - 1)->data));
        TConcordFilenamelist &names = doc->Filenames();
        names.Add(TConcordFilenameEntry::Create(&names, chosen));
        names.SetWordsInSourceFile(names.Count() - 1, D.Words);
        newPlace[size_t(i) + 1] = names.Count();
    }

    TConcordanceList &list = doc->ConcordanceList();
    for (int i = 0; i < Lines.Count(); ++i) {
        // The list can hold empty slots or entries of another type; the cast gives null for both
        // and they are passed over.
        auto *holder = dynamic_cast<TConcHolder *>(Lines.Items(i));
        if (!holder)
            continue;
        conc_rec &R = holder->data;
        TConcordEntryRec E = ConcordEntryOfOldLine(R, codePage);
        // The number has to go through newPlace because texts may have moved up. A line from a
        // text that was left out gets -1, not the number of some other text.
        if (R.filenum >= 1 && R.filenum <= FileDetails.Count())
            E.filename_num = newPlace[size_t(R.filenum)];
        const QByteArray text(reinterpret_cast<const char *>(R.line.data()), LineLength(R));
        E.conc_line = TStoredWord::Wide(oldText(text));
        const int32_t index = list.Add(CreateEntry<TConcordanceEntry>(&list, true, E));
        const QString category = OldCategoryText(R.categ);
        if (!category.isEmpty())
            list.SetACategoryString(index, category_column, category);
    }
    return doc;
}

// ------------------------------------------------------------ word lists

one_text_stats_rec StatsOfOldRecord(const oldstats_rec &Old, uint16_t CodePage)
{
    one_text_stats_rec r;
    // A list the suite makes counts a text's words both as the tokens it
    // used and as its running words, the total that key words and
    // percentages are taken of.
    r.tokens_used = Old.words_in_file;
    r.running_words = Old.words_in_file;
    r.sentences = Old.sentences_in_file;
    r.sentences_mean = float(Old.mean_sent_length);
    r.sentences_deviation = float(Old.sd_sent_length);
    r.paragraphs = Old.paragraphs;
    r.paragraphs_mean = float(Old.mean_parag_length);
    r.paragraphs_deviation = float(Old.sd_parag_length);
    r.headings = Old.headings;
    r.headings_mean = float(Old.mean_heading_length);
    r.headings_deviation = float(Old.sd_heading_length);
    r.types = Old.entries;
    r.text_size = Old.file_size;
    r.sttr_mean = float(Old.type_token100_ratio);
    // The loop begins at 1, so place 0 keeps its initial value and is not taken from the old
    // record.
    for (size_t j = 1; j < r.word_lengths.size(); ++j)
        r.word_lengths[j] = Old.word_lengths[j];
    r.text_number = Old.filenum;
    r.file_name = Old.filename.isNull() ? QString() : MultiByteToWideChar(CodePage, 0, Old.filename);
    return r;
}

// Returns an empty string for a list that can be converted, otherwise the reason why not.
// ConvertedOldWordlist relies on this result: it uses each entry up to Settings.entries without
// testing it for null again.
QString OldWordlistFault(const TWdList *Words, const TStatsHolderList *Statistics, const save_rec_type &Settings)
{
    if (!Words || !Statistics)
        return QStringLiteral("the list's words or statistics are missing");
    if (Settings.entries < 1)
        return QStringLiteral("the list holds no words");
    // Every entry the settings announce must be there, each with its word
    // and every form with its own.
    int32_t held = 0;
    for (int b = 0; b < Words->Count(); ++b)
        held += Words->Items(b)->Filled();
    // The announced number is the bound of the loops here and in the conversion, so one that
    // exceeds the filled entries is refused before any entry is looked up.
    if (Settings.entries > held)
        return QStringLiteral("the list announces %1 words but holds %2").arg(Settings.entries).arg(held);
    for (int32_t i = 0; i < Settings.entries; ++i) {
        int32_t slot = 0;
        const item_rec *e = WordEntryAt(*Words, i, slot);
        bool whole = e && !e->w.isNull();
        if (whole && e->lemmas)
            for (int f = 0; f < e->lemmas->Count(); ++f)
                whole = whole && !e->lemmas->Items(f)->lemma_rec.w.isNull();
        if (!whole)
            return QStringLiteral("word %1 of the list, or one of its forms, has no text").arg(i + 1);
    }
    // A converted list is read back only when no word is counted more often
    // than the words its texts ran (where it counts them at all).
    int64_t running = Settings.run_words;
    // The larger of the two totals is the limit, so one that is missing or too low does not
    // condemn the list. With run_words 900 and 1000 words in the first statistics record, a count
    // of 950 passes and 1001 is refused. When neither is above 0, this test is skipped.
    if (Statistics->Count() > 0)
        running = std::max<int64_t>(running, Statistics->Items(0)->sr.words_in_file);
    if (running <= 0)
        return QString();
    for (int32_t i = 0; i < Settings.entries; ++i) {
        int32_t slot = 0;
        const item_rec *e = WordEntryAt(*Words, i, slot);
        // e needs no null test, since the loop above has already returned if an entry was missing.
        // The forms are compared as well as the headword, because each becomes an entry of its
        // own.
        int64_t most = e->f;
        if (e->lemmas)
            for (int f = 0; f < e->lemmas->Count(); ++f)
                most = std::max<int64_t>(most, e->lemmas->Items(f)->lemma_rec.f);
        if (most > running)
            return QStringLiteral("word %1 of the list is counted %2 times, more than the %3 running words of its texts")
                .arg(i + 1)
                .arg(most)
                .arg(running);
    }
    return QString();
}

std::unique_ptr<T_WholeWordlistHolder> ConvertedOldWordlist(list_type Kind, uint8_t Language, uint8_t LanguageGroup,
                                                            const TAdoptLanguageProc &Adopt,
                                                            std::unique_ptr<TWdList> &Words,
                                                            std::unique_ptr<TStatsHolderList> &Statistics,
                                                            const save_rec_type &Settings, QString *Why)
{
    // The check comes before anything is made or freed: on a fault the caller gets null and still
    // has both old lists. After a successful conversion Words and Statistics are null.
    const QString fault = OldWordlistFault(Words.get(), Statistics.get(), Settings);
    if (!fault.isEmpty()) {
        SetWhy(Why, fault);
        return nullptr;
    }

    auto doc = std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, Kind, false, false, nullptr,
                                                       nullptr);
    const uint32_t lcid = LanguageToLocaleId(Language);
    wordlist_settings_rec settings = doc->WordlistSettings;
    settings.running_words = Settings.run_words;
    settings.types_count = Settings.original_entries;
    settings.entry_count = Settings.entries;
    settings.max_frequency = Settings.maximumWordFrequency;
    settings.min_frequency = Settings.minimumWordFrequency;
    settings.min_word_length = Settings.minimumWordLength;
    settings.max_word_length = Settings.maximumWordLength;
    TMVWordList &words = doc->Words();
    words.SetUnicode(true);
    words.SetLCID(lcid);
    AdoptWhenDifferent(lcid, Adopt);
    doc->SetTextSettings_Language(LanguageDetailsOf(Language, doc->TextSettings_Language()));

    TMVStatsList &stats = doc->StatsList();
    for (int i = 0; i < Statistics->Count(); ++i) {
        MyYieldProcess();
        // File names are read in the code page from the list's settings, while the words further
        // down go through the one of LanguageGroup.
        const one_text_stats_rec r = StatsOfOldRecord(Statistics->Items(i)->sr, Settings.codepage);
        // The first record doubles as the overall statistics, and it is still added to the list
        // like the others.
        if (i == 0)
            stats.Overall_stats = r;
        stats.AddStats(r);
    }
    if (stats.Count() > 0)
        stats.DoASort(1, 0, stats.Count() - 1, false);
    // Freed before the words are copied, so that the old statistics do not take up memory during
    // the longest part of the work.
    Statistics.reset();

    ProgressReporter->ProgressShortMessage(QStringLiteral("alphabetical: input"));
    // Each report reaches the shell through the settings store: by time,
    // not by entries, so that a long list does not wait for its reports.
    TDueByTime progressDue;
    for (int32_t i = 0; i < Settings.entries; ++i) {
        MyYieldProcess();
        int32_t slot = 0;
        const item_rec &e = *WordEntryAt(*Words, i, slot);
        // The product is made in 64 bits because i * 100 leaves the 32-bit range from i =
        // 21,474,837 on. The divisor cannot be 0, as OldWordlistFault refuses a list with fewer
        // than one entry.
        if (progressDue.Due(i))
            ProgressReporter->ThisPercent(int32_t(int64_t(i) * 100 / Settings.entries));
        TWordlist_entry_rec rec;
        rec.f = e.f;
        rec.w = TStoredWord::Wide(DecodedOldWord(e.w, LanguageGroup));
        rec.prefix = TStoredWord::Wide(QStringLiteral(""));
        rec.suffix = TStoredWord::Wide(QStringLiteral(""));
        const int32_t head = words.Add(CreateEntry<TWordlistEntry>(&words, true, rec));
        // In the old list the forms hang below their headword; here each becomes an entry of its
        // own and is then joined to it. joined collects the indexes that Add returned, the
        // headword's first and the forms' after it.
        if (e.lemmas && e.lemmas->Count() > 0) {
            TMVLongintList joined;
            joined.Add(head);
            for (int f = 0; f < e.lemmas->Count(); ++f) {
                const lemma_rec_type &form = e.lemmas->Items(f)->lemma_rec;
                TWordlist_entry_rec formRec;
                formRec.f = form.f;
                formRec.w = TStoredWord::Wide(DecodedOldWord(form.w, LanguageGroup));
                joined.Add(words.Add(CreateEntry<TWordlistEntry>(&words, true, formRec)));
            }
            words.JoinARange(joined, false, true);
        }
    }
    // The new entries hold their own decoded texts, and no reference into the old list is used
    // from here on, so it can go before the frequency order is computed.
    Words.reset();

    words.ComputeFrequencyOrder();
    ProgressReporter->ProgressShortMessage(QString::number(words.Count()) + QStringLiteral(" entries, "));
    // settings was copied out before the words were added and goes back last, so it replaces
    // whatever the steps between wrote to doc->WordlistSettings.
    doc->WordlistSettings = settings;
    return doc;
}

namespace {

// What every note of a converted document holds between the kind and the date.
const QString kConversionNoteMiddle = QStringLiteral(" converted from 16-bit version on ");

}  // namespace

QString ConversionNote(list_type Kind, const QString &Date)
{
    // A kind beyond the table gives an empty name, so list_type_as_string is not read past its
    // last entry. The middle part must stay as it is, since CarriesConversionNote knows converted
    // files by it.
    const char *name = Kind <= MaxListType ? list_type_as_string[Kind] : "";
    return QString::fromLatin1(name) + kConversionNoteMiddle + Date;
}

bool CarriesConversionNote(const QString &FileName)
{
    // A document keeps its notes as UTF-16 strings after its lists: the file
    // is searched for the note's words block by block, each block starting
    // with the end of the one before, so that a note across two is found.
    QByteArray mark;
    // The mark is the text in UTF-16 with the low byte first: a space becomes 0x20 0x00, and the
    // 34 characters make 68 bytes.
    for (const QChar c : kConversionNoteMiddle)
        mark.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QFile file;
    if (!OpenNamedFile(file, FileName, QIODevice::ReadOnly))
        return false;
    constexpr qint64 kBlockBytes = qint64(1) << 20;
    QByteArray window;
    while (true) {
        const QByteArray block = file.read(kBlockBytes);
        // A failed read also gives an empty block, so it ends the search in the same way as the
        // end of the file.
        if (block.isEmpty())
            return false;
        window.append(block);
        if (window.contains(mark))
            return true;
        // Of a mark of 68 bytes, 67 are enough to keep: a complete one would have been found
        // above, so at most 67 bytes of it can stand at the end of this block. This also holds the
        // window to little more than one block.
        window = window.right(mark.size() - 1);
    }
}

// ----------------------------------------------------------- destination

namespace {

QStringList PathParts(const QString &path)
{
    // cleanPath removes doubled slashes and resolves "." and "..", so that two spellings of a
    // folder give the same parts.
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).split(u'/', Qt::SkipEmptyParts);
}

}  // namespace

QString ConvertedFileDestination(const QString &FileName, bool CopyTo, const QString &BaseFolder,
                                 const QString &CopyFolder)
{
    if (!CopyTo)
        return FileName;
    const QStringList file = PathParts(FileName);
    const QStringList base = PathParts(BaseFolder);
    qsizetype below = 0;  // a file outside the base keeps its whole path below the copy folder
    // The base must have fewer parts than the file, so that at least the file's name is left over.
    // Comparing whole parts keeps a base /old from matching a file below /older.
    if (!base.isEmpty() && base.size() < file.size()) {
        bool within = true;
        for (qsizetype i = 0; i < base.size() && within; ++i)
            within = QString::compare(base[i], file[i], Qt::CaseInsensitive) == 0;
        if (within)
            below = base.size();
    }
    QString copy = CopyFolder;
    if (!copy.endsWith(u'/'))
        copy += u'/';
    // With base /old/lists and file /old/lists/a/b.lst, below is 2, and a copy folder /new gives
    // /new/a/b.lst. The subfolders are kept, so files of the same name from different folders do
    // not meet.
    return copy + file.mid(below).join(u'/');
}

QString SavedNameOf(const QString &Destination, list_type Kind)
{
    // An extension already present is kept, whatever it is; Kind matters only for a name without
    // one.
    if (QFileInfo(Destination).suffix().isEmpty())
        return Destination + DefaultExtFromListType(Kind);
    return Destination;
}

bool SaveConvertedDocument(TMorvelinholder &Doc, const QString &Name, QString &Why)
{
    // Only a file is replaced: a FIFO or a device of the name is left alone.
    if (NamedFileExists(Name) && !NamedFileIsRegular(Name) && !DriveAndFolderExist(Name)) {
        Why = QStringLiteral("not a regular file");
        return false;
    }
    // The save counts as failed when either step returns false. Doc takes over the name only after
    // success, so a failed save leaves SavedFilename as it was.
    const bool saved = SaveFileAtomically(
        Name, [&Doc, &Name](QIODevice &file) { return Doc.StartSaveToFile(file, Name, 0, 0) && Doc.SaveToStream(file); },
        &Why);
    if (saved)
        Doc.SavedFilename = Name;
    return saved;
}

list_type OldFileKind(const QString &FileName)
{
    // Tested before the stream is made, because the stream shows a message for a file it cannot
    // read; a missing name or a folder is simply not recognised here.
    if (!NamedFileIsRegular(FileName))
        return ListTypeNotRecognised;
    list_type kind = ListTypeNotRecognised;
    try {
        TMyMemStream stream(FileName, 0, mode_read);
        const QByteArray signature = stream.StrRead();
        // An empty file opens well but yields a length of 0 and so a null signature, which leaves
        // it unrecognised. A signature that matches also sets the layout flag in LegacyState, so
        // the call is not without effect on shared state.
        if (LegacyState().stream_ok && !signature.isEmpty()) {
            bool found = false;
            kind = OldListKindOfSignature(signature, found);
        }
        stream.Free();
    } catch (const std::exception &) {
        kind = ListTypeNotRecognised;
    }
    return kind;
}

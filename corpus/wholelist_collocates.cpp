// The collocates of every word of a word list: one concordance per word
// over the texts the list was made from, its collocates scored with all six
// measures against the list itself, and the collocates passing the
// thresholds saved as one tab-separated UTF-16 file per word.
//
// A word's file (UTF-16LE after FF FE, every line ended by CR LF):
//   the name of the measure chosen in the settings store
//   the collocate headings (without the search-word and association
//   columns), then the six measure names
//   one line per kept collocate: its cells, then its six scores with three
//   decimals

#include "corpus/wholelist_collocates.h"

#include "corpus/concordance_collocates.h"

#include "core/batch_procedures.h"
#include "core/chosenfilesbaseU_new.h"
#include "core/mv_stats_list.h"
#include "corpus/make_concordance.h"
#include "corpus/wordlist.h"
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/lemmatiser.h"
#include "outside/mingenok.h"
#include "outside/my_string_functions.h"
#include "outside/myfilehandling.h"
#include "outside/notifier.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/relationship_thresholds.h"
#include "outside/shared_globals.h"
#include "outside/summary_value_texts.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/tokvault_records.h"

#include <QDir>
#include <QHash>

#include <memory>

namespace {

// Decimals of the six scores in a word's file.
constexpr int ScoreDecimals = 3;
// The longest progress message.
constexpr int ProgressMessageLength = 100;

bool SaveLinesAsUtf16(const QString &fileName, const QStringList &lines)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QString &line : lines) {
        const QString ended = line + QStringLiteral("\r\n");
        for (QChar c : ended) {
            const char16_t unit = c.unicode();
            bytes.append(char(unit & 0xFF)).append(char(unit >> 8));
        }
    }
    // A word whose file cannot be saved is named to the user; the run goes
    // on with the next word.
    QString error;
    if (SaveBytesAtomically(fileName, bytes, &error))
        return true;
    NotifyMessage(TNoticeKind::Error, MVError, Format(MVFailedToSaveX, {fileName}) + QStringLiteral(": ") + error);
    return false;
}

// One line of the file from the collocate list's cells of display row r (0
// the heading row): every column but the search word's and the
// association's.
QString CellsOfRow(TCollocateList &list, int32_t r, QString *word)
{
    QString line;
    const int32_t columns = list.GridHeadings().Count();
    for (int32_t col = 1; col < columns; ++col) {
        int32_t row = r;
        const drawgrid_data_rec d = list.DrawgridDataRec(col, row, list.BaseGridKind, true);
        if (d.Column == CollocSearchWordColumn || d.Column == CollocRelationColumn)
            continue;
        if (word && d.Column == CollocWordColumn)
            *word = d.Text;
        if (r == 0 || d.DataType == TextCellDataType)
            AddWithTab(line, d.Text);
        else if (d.DataType == IntegerCellDataType || d.DataType == RealCellDataType)
            AddWithTab(line, FormattedWithDecimals(d.Value, d.heading.DecimalPlaces, false, false));
    }
    return line;
}

// What the words of one run share: the document that runs it, the list and
// texts studied, the word criteria, and the lines of the file in hand.
struct TWholeListRun {
    T_WholeConcordHolder &doc;
    TMVWordList &words;
    TMVStatsList &stats;
    TMVFileDetails &chosen;
    TCollocateScriptSettingsRec criteria;
    QStringList output;
};

// The concordance of word over the run's texts with its collocates, or
// none when it fails, is stopped, or finds a number of collocates outside
// the criteria.
std::unique_ptr<T_WholeConcordHolder> ConcordanceOfWord(TWholeListRun &run, const QString &word)
{
    TConcordHolderCreationValues values;
    values.UsingStoplist = Global_stopLemmaMatchLoaded[StopListKind];
    values.UsingLemmaList = Global_stopLemmaMatchLoaded[LemmaListKind];
    values.TextTagHandler = run.doc.TextTagHandler;
    values.TextTranslateTagHandler = run.doc.TextTranslateTagHandler;
    auto wordDoc = std::make_unique<T_WholeConcordHolder>(ListTypeOf(TListKind::Concordance), values);
    wordDoc->SetRunContext(run.doc.Run());
    TSearchWordItems searchWords(wordDoc->TextSettings.default_tag_brackets,
                                 uint32_t(wordDoc->TextSettings.lang_details.LCID), false);
    // A word of the list is sought as it is spelt: "#", "*", "?", "^" and
    // tag brackets in it are no wildcards.
    searchWords.SetFormatPreChecked(true);
    searchWords.AddASearchWord(word);
    TContextWordItems contextWords;
    TExclusionWordItems exclusionWords;
    TTagContextWordItems tagContextWords;
    int32_t converted = 0;
    if (!MakeConcordance(*wordDoc, nullptr, nullptr, run.chosen, searchWords, &contextWords, &exclusionWords,
                         &tagContextWords, 0, converted, ListTypeOf(TListKind::Concordance), 0, false))
        return nullptr;
    // A stop during the run leaves a concordance of part of the texts:
    // nothing of it is saved.
    if (run.doc.Run().panic_mode != StopLevelGoOn)
        return nullptr;
    if (!wordDoc->CollocatesComputed())
        wordDoc->ComputeCollocates();
    const int32_t found = wordDoc->CollocateList().Count();
    if (found < run.criteria.min_collocates || found > run.criteria.max_collocates)
        return nullptr;
    return wordDoc;
}

// The word's file: the measure's name, the headings with the six measure
// names, and every collocate row passing the criteria and thresholds with
// its six scores. False when no kept collocate is another word than word.
bool FileLinesOfWord(TWholeListRun &run, TCollocateList &collocates, const TArray_of_TRelationshipArray &table,
                     const QHash<const TMVBaseListObject *, size_t> &scoredRow, uint8_t measure, const QString &word)
{
    run.output << MutualInfoChoices(measure);
    TConcgramMutualChecks checks;
    GetConcgramMutualChecks(checks);
    QString heading = CellsOfRow(collocates, 0, nullptr);
    for (uint8_t m = 0; m < MutualInfoProcCount; ++m)
        AddWithTab(heading, MutualInfoChoices(m));
    run.output << heading;
    bool hasCollocate = false;
    for (int32_t r = 1; r <= collocates.Count(); ++r) {
        auto *row = dynamic_cast<TCollocateEntry *>(collocates.GetEntry(r - 1));
        if (!row)
            continue;
        const int32_t total = row->data.total;
        const size_t scored = scoredRow.value(row, table.size());
        if (total < run.criteria.min_collocate_frequency || total > run.criteria.max_collocate_frequency ||
            scored >= table.size() || !table[scored].has_value() ||
            !PassesRelationshipThresholdTests(checks, *table[scored]))
            continue;
        QString collocateWord;
        QString line = CellsOfRow(collocates, r, &collocateWord);
        for (float score : *table[scored])
            AddWithTab(line, FormattedWithDecimals(score, ScoreDecimals, false, false));
        run.output << line;
        if (QString::compare(collocateWord, word, Qt::CaseInsensitive) != 0)
            hasCollocate = true;
    }
    return hasCollocate;
}

// Scores the collocates of word's concordance with all six measures, sorts
// them by association and word, and makes the lines of its file. False when
// nothing is to be saved for it.
bool CollocatesFileOfWord(TWholeListRun &run, T_WholeConcordHolder &wordDoc, const QString &word)
{
    TCollocateList &collocates = wordDoc.CollocateList();
    const int32_t found = collocates.Count();
    TConcSettingsRec32 current;
    GetConcSaveRec(current);
    TArray_of_TRelationshipArray table;
    if (!CollocateRelationships(run.words, run.stats, collocates, table, nullptr, true, false, true,
                                CollocTotalColumn, GetConcSaveRecCollocHorizons(), current.association_measure,
                                wordDoc.SearchWords()))
        return false;
    if (wordDoc.Run().panic_mode != StopLevelGoOn)
        return false;
    // The table follows the rows as they were scored; the sort below moves
    // the rows, not the table.
    QHash<const TMVBaseListObject *, size_t> scoredRow;
    for (int32_t r = 0; r < found; ++r)
        scoredRow.insert(collocates.GetEntry(r), size_t(r));
    collocates.SetSortKey(0, col_association);
    collocates.SetSortKey(1, col_word);
    if (found > 0)
        collocates.DoASort(CollocTotalColumn, 0, found - 1, false);
    return FileLinesOfWord(run, collocates, table, scoredRow, current.association_measure, word);
}

}  // namespace

int32_t T_WholeConcordHolder::ComputeAndSaveCollocatesForWholeWordList(const QString &SaveFolder,
                                                                      TMVWordList &aWordList,
                                                                      TMVStatsList &aStatsList)
{
    int32_t result = 0;
    if (SaveFolder.isEmpty() || !MakeNamedFolder(SaveFolder))
        return 0;
    if (TextTagHandler && TextTranslateTagHandler)
        ReCheckTags();

    TMVFileDetails chosen(false, nullptr, int32_t(current_tool_var));
    TWholeListRun run{*this, aWordList, aStatsList, chosen, {}, {}};
    GetCollocateScriptSettings(run.criteria);
    if (!aStatsList.BuildMVFileDetails(&chosen) || chosen.FileCount() == 0)
        return 0;

    // Scoring sorts the word list alphabetically; sorted once before the
    // walk, it keeps its order, so every word is studied once.
    aWordList.DoAlphabeticalAscendingSort();
    const bool unicode = aWordList.OperatingInUnicode();
    for (int32_t i = 0; i < aWordList.Count(); ++i) {
        MyYieldProcess();
        TWordlistEntry *entry = aWordList.WordlistEntry(i);
        if (!entry)
            continue;
        const QString word = entry->ThisListsMainWordAsWideString(unicode);
        if (!WordPassesCriteria(run.criteria, word, entry->data.f, entry->data.n_files, run.doc.Run()))
            continue;
        run.output.clear();
        const std::unique_ptr<T_WholeConcordHolder> wordDoc = ConcordanceOfWord(run, word);
        if (!wordDoc || !CollocatesFileOfWord(run, *wordDoc, word))
            continue;
        // The folder may hold the user's own files, or an earlier run's:
        // a word whose file name is taken gets a name of its own.
        const QString fileName =
            ForcedToBeNewFile(QDir(SaveFolder).filePath(SafeFileName(word) + QStringLiteral(".txt")));
        if (!SaveLinesAsUtf16(fileName, run.output))
            continue;
        ++result;
        if (ShowProgressNOutOfandMessageProc)
            ShowProgressNOutOfandMessageProc(result, aWordList.Count(),
                                             Format(QString(_MVXSavedOK), {word}).left(ProgressMessageLength));
    }
    return result;
}

#pragma once
// A concordance document with something in every block of its results file,
// the file it saves to, and the file cut back into its blocks so that a test
// can replace one block by bytes written by hand.

#include "concordance_fixture.h"

#include "outside/my_types.h"
#include "outside/tokvault.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <memory>

namespace concfilefixture {

using namespace concfixture;

constexpr int Tool = 3;
// The stored-file header and the holder's extra-stuff block.
constexpr int PrefixBytes = 57 + 484;
constexpr int SettingsAt = PrefixBytes;

inline QString Text(int n) { return QStringLiteral("/texts/t%1.txt").arg(n); }

inline void AddText(T_WholeConcordHolder &doc, const QString &name, int32_t words)
{
    TConcordFilenameEntryRecPlus e;
    e.base.full_filename = name;
    e.base.words_in_source_file = words;
    doc.Filenames().Add(TConcordFilenameEntry::CreateCopy(&doc.Filenames(), e));
}

inline TVisibleTagRec SavedTag(const QString &text, const QString &description, TTag_OnOffUnique kind,
                               int32_t fore, int32_t back, bool noColour)
{
    TVisibleTagRec t;
    t.tag.tag = text;
    t.tag.description = description;
    t.tag.tag_type = kind;
    t.tag.partner = 2;
    t.tag.foreground_colour = fore;
    t.tag.background_colour = back;
    t.tag.added.bools[6] = 0x11;
    t.tag.added.extras[63] = 0x22;
    t.sem_colorir = noColour;
    return t;
}

inline void AddLine(T_WholeConcordHolder &doc, const QString &text, int16_t midpoint, int32_t word, int32_t file,
                    int32_t sw)
{
    TConcordEntryRec d = EmptyLine(text, midpoint);
    d.word_num = word;
    d.filename_num = file;
    d.sw_number = sw;
    d.has_percent = true;
    d.percent_of_file = 10;
    d.hit_characters = 3;
    doc.ConcordanceList().Add(LineOf(&doc.ConcordanceList(), d, doc.ConcordanceList().OperatingInUnicode()));
}

// A document of two lines in two texts, two notes, three saved tags, two
// search words and one text without lines; with `computed`, one row in each
// of the cluster, collocate, plot, pattern and timeline lists, and all six
// computed flags set.
inline std::unique_ptr<T_WholeConcordHolder> RichDocument(bool computed)
{
    SetCurrentTool(Tool);
    SetConcSaveRec(TConcSettingsRec32());
    auto doc = std::make_unique<T_WholeConcordHolder>();
    AddText(*doc, Text(1), 100);
    AddText(*doc, Text(2), 200);
    doc->MainNotes() << QStringLiteral("first note") << QStringLiteral("second");
    doc->SetArrayOfSavedTags({SavedTag(QStringLiteral("<p>"), QStringLiteral("para"), on_tag, 0x0000FF, 0xFFFFFF, false),
                              SavedTag(QStringLiteral("</p>"), QString(), off_tag, 0, 0xFFFFFF, true),
                              SavedTag(QStringLiteral("<x/>"), QStringLiteral("mark"), unique_tag, 0, 0, false)});
    doc->SearchWords().AddASearchWord(QStringLiteral("fox"));
    doc->SearchWords().AddASearchWord(QStringLiteral("dog"));
    AddLine(*doc, QStringLiteral("the quick fox ran"), 10, 3, 1, 0);
    AddLine(*doc, QStringLiteral("a lazy dog slept"), 7, 40, 2, 1);
    doc->UnusedFiles.Add(45000.25, 321);
    SetWideText(doc->fSettings.search_word, QStringLiteral("fox/dog"));
    doc->fSettings.sort_kinds = {13, 18, 0};
    doc->fSettings.reserved_664[5] = 0x5A;
    if (computed) {
        TClusterEntryRec cluster;
        cluster.frequency = 4;
        cluster.cluster_length = 2;
        cluster.line = QStringLiteral("quick fox");
        doc->ClusterList().Add(CreateEntry<TConcordanceClusterEntry>(&doc->ClusterList(), true, cluster));
        TCollocateEntryRec32 collocate;
        collocate.word = QStringLiteral("quick");
        collocate.total = 5;
        collocate.texts = 2;
        doc->CollocateList().Add(CreateEntry<TCollocateEntry>(&doc->CollocateList(), true, collocate));
        doc->CollocateList().SetVersionNumber(9);
        TPatternEntryRec pattern;
        pattern.freqs[4] = 6;
        pattern.ws[4] = QStringLiteral("ran");
        doc->PatternsList().Add(CreateEntry<TPatternEntry>(&doc->PatternsList(), true, pattern));
        TVersion21PlotEntryRec plot;
        plot.divisions = 8;
        plot.hits = 2;
        plot.words_in_file = 1000;
        plot.plot_file_number = 1;
        plot.plot_filename = Text(1);
        plot.plot_sw_string = QStringLiteral("fox");
        plot.general_PlotEntryList = std::make_shared<TGeneralPlotDataList>(1000, 8);
        plot.general_PlotEntryList->Add({10, QString()});
        plot.general_PlotEntryList->Add({500, QString()});
        doc->ConcPlotList().Add(CreateEntry<TConcordancePlotEntry>(&doc->ConcPlotList(), true, plot, false));
        TTimeLineDataRec timeline;
        timeline.word_count = 900;
        timeline.hit_count = 7;
        doc->TimeLineList().Add(CreateEntry<TTimeLineEntry>(&doc->TimeLineList(), true, timeline));
        doc->work_done = {true, true, true, true, true, true};
    }
    return doc;
}

inline QByteArray SavedFile(T_WholeConcordHolder &doc)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    const bool saved = doc.StartSaveToFile(buffer, QString(), 1, 2) && doc.SaveToStream(buffer);
    return saved ? bytes : QByteArray();
}

// Reads file into doc as the document reader does: the header, then the rest.
inline bool ReadFile(T_WholeConcordHolder &doc, const QByteArray &file, qint64 *stoppedAt = nullptr)
{
    TReadStream in(file);
    const bool read = doc.StartReadFromStream(in.device()) && doc.ReadWholeFromStream(in.device());
    if (stoppedAt)
        *stoppedAt = in.pos();
    return read;
}

// The blocks of a saved document, each as its writer gives it.
struct TFileBlocks {
    QByteArray prefix;  // header and extra-stuff block
    QByteArray settings, filenames, notes, textSettings, tags, searchWords, lines, unused;

    QByteArray Joined() const
    {
        return prefix + settings + filenames + notes + textSettings + tags + searchWords + lines + unused;
    }
    qint64 TagsAt() const { return prefix.size() + settings.size() + filenames.size() + notes.size() + textSettings.size(); }
};

// Call after doc was saved as file.
inline TFileBlocks BlocksOf(T_WholeConcordHolder &doc, const QByteArray &file)
{
    TFileBlocks b;
    b.prefix = file.left(PrefixBytes);
    b.settings = doc.fSettings.ToBytes();
    b.filenames = Written([&](QIODevice &s) { doc.Filenames().SaveToStream(s); });
    b.notes = Written([&](QIODevice &s) { doc.MainNotes().SaveToStream(s); });
    b.textSettings = doc.TextSettings.ToBytes();
    b.tags = Written([&](QIODevice &s) { doc.SaveTagsToStream(s); });
    b.searchWords = Written([&](QIODevice &s) { doc.SearchWords().SaveToStream(s); });
    b.lines = Written([&](QIODevice &s) { doc.ConcordanceList().SaveToStream(s); });
    b.unused = Written([&](QIODevice &s) { doc.UnusedFiles.SaveToStream(s); });
    return b;
}

}  // namespace concfilefixture

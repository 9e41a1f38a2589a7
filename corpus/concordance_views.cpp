// The display switches of a concordance document, its refresh from the
// settings store, its log line and the plain-text export of its lines.

#include "corpus/concordance_views.h"

#include "core/TagHandlingGeneral.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/tokvault.h"

#include <QtEndian>

#include <array>

namespace {

// The settings store's command that its settings have changed.
constexpr int32_t SettingsChangedCommand = 233;
// The concordance line's column.
constexpr int16_t LineColumn = 1;
// Bytes the export hands the file at a time.
constexpr qsizetype ExportChunkBytes = 1 << 20;

// Which bit of which set each tag-hiding menu item flips.
struct THidingToggle {
    int32_t menu_tag;
    bool in_display_set;  // else the hiding set
    uint8_t bit;
};
// A menu tag that is not in this table leaves both sets as they are.
constexpr std::array<THidingToggle, 6> HidingToggles{{
    {MenuTagFileTags, true, DisplayHideTagFileTags},
    {MenuUndefinedTags, false, HidingUndefinedTags},
    {MenuSentenceTags, false, 0x02},
    {MenuParagraphTags, false, 0x04},
    {MenuHeadingTags, false, 0x08},
    {MenuSectionTags, false, 0x10},
}};

void AppendUtf16LE(QByteArray &out, const QString &text)
{
    const qsizetype at = out.size();
    // Two bytes for each UTF-16 code unit. The pointer is taken only after the resize, which may
    // move the buffer.
    out.resize(at + text.size() * 2);
    char *p = out.data() + at;
    for (QChar c : text) {
        qToLittleEndian<uint16_t>(c.unicode(), p);
        p += 2;
    }
}

// The grid column that shows the line (the user may have moved it).
int32_t LineGridColumn(TConcordanceList &list)
{
    const TGridHeaderList &headings = list.GridHeadings();
    for (int i = 0; i < headings.Count(); ++i)
        if (headings.GetHeadingRec(i).OriginalColumn == LineColumn)
            return i;
    // No heading claims the line column, so its original position serves.
    return LineColumn;
}

}  // namespace

// The flip is an exclusive or, so a second call undoes the first. A menu tag missing from
// HidingToggles flips nothing, but its item is still unchecked and the result is false. Both sets
// go back to the settings store whichever one changed.
bool T_WholeConcordHolder::ToggleHidetags(int32_t menu_tag)
{
    bool result = false;
    for (const THidingToggle &toggle : HidingToggles) {
        if (toggle.menu_tag != menu_tag)
            continue;
        uint8_t &set = toggle.in_display_set ? fSettings.display_set : fSettings.tag_hiding_set;
        set ^= toggle.bit;
        result = (set & toggle.bit) != 0;
        break;
    }
    SetMenuItemChecked(menu_tag, result);
    SetConcSaveRecHideOptions(fSettings.tag_hiding_set);
    SetConcSaveRecDisplayOptions(fSettings.display_set);
    return result;
}

bool T_WholeConcordHolder::ToggleSentenceOnly(uint8_t bit)
{
    // display_set holds eight bits: bit 8 would shift to 256, which the cast to uint8_t turns into
    // 0.
    if (bit > 7)
        return false;
    const uint8_t mask = uint8_t(1u << bit);
    fSettings.display_set ^= mask;
    SetConcSaveRecDisplayOptions(fSettings.display_set);
    return (fSettings.display_set & mask) != 0;
}

// False means there are no tag-file tags to take, and then neither the saved tags nor the colours
// change.
bool T_WholeConcordHolder::TryToUpdateTags()
{
    if (!TextTagHandler || TextTagHandler->ArrayOfTagfileTags.empty())
        return false;
    CopyTagFileTagsToArrayOfSavedTags();
    fConcordanceList->ChangeTagColours(TextTagHandler->ArrayOfTagfileTags);
    return true;
}

void T_WholeConcordHolder::UpdateSettingsFromTextbuf(int32_t ATag)
{
    TMorvelinholder::UpdateSettingsFromTextbuf(ATag);
    if (ATag == SettingsChangedCommand) {
        GetConcSaveRec(fSettings);
        // Tags saved earlier are kept; the handler's tags are fetched only while the document has
        // none.
        if (fConcordanceList->fHasTagFileData && fArrayOfSavedTags.isEmpty())
            TryToUpdateTags();
    }
    // From here on the steps run for every command, not just for a settings change.
    ApplyDefaultColumnVisibility(fConcordanceList->GridHeadings());
    TConcSettingsRec32 current;
    GetConcSaveRec(current);
    plot_options.row_order = current.plot_row_order;
    textsett_rec32 text;
    GetTextSettings(text);
    SetTextSettings_Language(text.lang_details);
}

void T_WholeConcordHolder::WriteSettingsToLog() { AddToLogFile(QString(_MVSettings) + QStringLiteral(":"), true); }

bool T_WholeConcordHolder::SaveWholeListAsText(const QString &fname)
{
    TConcordanceList &lines = *fConcordanceList;
    const int32_t column = LineGridColumn(lines);
    // The heading row comes first, then any total rows: with two of them the first line is row 3,
    // with none or a negative count it is row 1.
    const int32_t firstRow = 1 + std::max(lines.ColumnTotalRows, 0);
    const auto write = [&](QIODevice &file) {
        QByteArray chunk;
        chunk.reserve(ExportChunkBytes + 4096);
        // The byte order mark for little-endian UTF-16, matching what AppendUtf16LE writes.
        chunk.append("\xFF\xFE", 2);
        for (int32_t i = 0; i < lines.Count(); ++i) {
            // DrawgridDataRec takes the row by reference, so it gets a copy and the loop stays
            // independent of it.
            int32_t row = firstRow + i;
            AppendUtf16LE(chunk, lines.DrawgridDataRec(column, row, lines.BaseGridKind, true).Text);
            // Carriage return and line feed in UTF-16LE. The length is passed because the bytes
            // include zeros.
            chunk.append("\r\0\n\0", 4);
            if (chunk.size() >= ExportChunkBytes) {
                if (file.write(chunk) != chunk.size())
                    return false;
                chunk.clear();
            }
        }
        // Writes what is left after the last full chunk; with no lines that is the byte order mark
        // alone.
        return file.write(chunk) == chunk.size();
    };
    QString error;
    // A failed write leaves as an exception, so a normal return is true.
    if (!SaveFileAtomically(fname, write, &error))
        throw EConcordanceDocumentError(("cannot write " + fname + ": " + error).toStdString());
    return true;
}

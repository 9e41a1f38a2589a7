/*
 * Builds the question put to the user before a batch run, as lines parted by carriage returns: the
 * number of texts, then the filter, then the conversion. RunSummaryText assembles it from the
 * choices it is given and calls ConvertTypeListText for the conversion line, which takes its names
 * from FileConvertTypeNames. Building the text also has an effect: the filter branch writes the
 * caller's flags on the way, so a call made just for the wording changes them too.
 */
#include "programs/formatmill/formatmill_run_summary.h"

#include "outside/generalruntime_const.h"
#include "outside/sysutils_format.h"

// Indexed by the numeric value of TFileConvertType, so the order here must follow that
// enumeration. A name left out would shift the later ones and leave an empty string at the end,
// without a compile error.
const std::array<QString, FileConvertTypeCount> FileConvertTypeNames = {
    MVFromUnix,
    MVCodepageChange,
    MVOneChange,
    MVMultipleChanges,
    MVCharacterReplacements,
    MVIntoUnicode,
    MVFromWordOrExcel,
    MVFromHTMLEntities,
    MVFromPDF,
    MVFromRTF,
    MVFromColumnedText,
    MVExtracting,
    MVLemmatising,
    MVClearingMarkup,
    MVAddingTXT,
    MVSimplifyingXML,
    MVSwappingTagAndWord,
    MVSwappingUnderscoreTagAnd_Word,
    MVCurlyQuotesAndDashes,
    MVUnderscoreMarkupToAngleBackets,
    MVRemovingLineBreaks,
    MVInsertingNumbering,
    MVEncrypting,
    MVSRTTRanscripts,
    MVMLinkingMWUsWithX,
};

QChar LinkingCharOfBox(const QString &boxText)
{
    return boxText.size() == 1 ? boxText.at(0) : QChar(u'_');
}

QString ConvertTypeListText(TSetOfTFileConvertType actions, QChar linkingChar)
{
    QStringList names;
    for (int m = 0; m < FileConvertTypeCount; ++m) {
        const auto member = TFileConvertType(m);
        if (!actions.Contains(member))
            continue;
        if (member == TC_MWU_Underscoring) {
            QString name = Format(FileConvertTypeNames[size_t(m)], {QString(linkingChar)});
            // Doubled after formatting, so an "&" that came in as the linking character is covered
            // too.
            names.append(name.replace(QStringLiteral("&"), QStringLiteral("&&")));
        } else {
            names.append(FileConvertTypeNames[size_t(m)]);
        }
    }
    QString list = names.join(u',');
    // The note follows the whole list, not the code page entry: the set's into-Unicode member
    // picks the wording, and that member is also listed by its own name.
    if (actions.Contains(TC_from_Codepage))
        list += QStringLiteral(" (") +
                (actions.Contains(TC_into_Unicode) ? QString(MVUnicode) : QString(MVSingleByteFormat)) + u')';
    return list;
}

QString RunSummaryText(const TRunSummaryChoices &c, TRunSummaryFlags &flags)
{
    const QChar CR = u'\r';
    // One text is a text, not "1 texts".
    QString s = c.files_found == 1 ? QString::fromUtf16(OneTextToProcess)
                                   : Format(MVNTotalTextsToProcess, {double(c.files_found)});
    // With 10 found and 7 in the head folder, the line adds 3; when the counts are equal nothing
    // is added.
    if (c.files_found > c.files_in_head_folder)
        s += u' ' + Format(MVIncludingNInSubFolders, {double(c.files_found - c.files_in_head_folder)});

    if (!c.filter_on) {
        s += CR + QStringLiteral("-- ") + MVFilters + MVNone;
    } else {
        s += CR + QString(MVFilters);
        QString place;
        switch (c.filter_place) {
        case TFFP_anywhere:
            place = MVAnywhereInEachText;
            break;
        case TFFP_before:
            place = Format(MVBeforeX, {c.before});
            break;
        case TFFP_between:
            place = Format(MVBetweenXandY, {c.between1, c.between2});
            break;
        }
        place += CR;
        // Sets a flag as well as returning text, so the flag changes only in the branches that
        // call this. The marker counts wherever it stands in the box's text.
        auto containingText = [&] {
            flags.try_all_search_strings = c.containing.contains(QString(MVANYINTHISLIST));
            return flags.try_all_search_strings ? QString(MVAnyOfTheItemsContainedInTheList) : c.containing;
        };
        switch (c.filter_action) {
        case TFno_filtering:
            s += MVNone;
            break;
        case TFdelete:
            s += MVDeleteFilesContaining + CR + place + containingText();
            break;
        case TFMove:
        case TFCopy: {
            s += (c.filter_action == TFMove ? QString(MVMoveFilesContaining) : QString(MVCopyFilesContaining)) + CR +
                 containingText() + CR + place + MVTo + CR + c.copy_or_move_folder;
            // Assigned even when the choice is off, so a true left from an earlier summary is
            // cleared.
            flags.addTxt = c.add_txt;
            if (flags.addTxt)
                s += QStringLiteral(", ") + MVAddingTxtIfNecessary;
            flags.filterintoUnicode = c.filter_into_unicode;
            if (flags.filterintoUnicode)
                s += QStringLiteral(", ") + MVConvertingIntoUnicode;
            flags.BuildASubDir = c.build_sub_dir;
            if (flags.BuildASubDir)
                s += QStringLiteral(", ") + MVBuildingSubFolders;
            break;
        }
        }
    }

    if (c.conversion_on)
        s += CR + QString(MVConversion) + ConvertTypeListText(c.actions, c.linking_char);
    else
        s += CR + QStringLiteral("-- ") + MVConversion + MVNone;
    return s + u'?';
}

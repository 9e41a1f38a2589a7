/*
 * Turns the state of the window's controls into the settings of one batch run and decides whether
 * the run may start. RunSettingsAccepted leads through the steps in a fixed order, and the first
 * refusal ends it. The page methods collect the chosen operations in conversion_actions;
 * ConversionSetAccepted then loads the files those operations need and checks the target folder.
 * Many values go straight into the engine while a page is read, so a refused run can leave some of
 * them changed. The filter and extraction settings are copied only after the user has confirmed
 * the summary.
 */
#include "programs/formatmill/formatmill_run_settings.h"

#include "core/html_utils.h"
#include "outside/dont_remind_me_dlg.h"
#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/generalruntime_const.h"
#include "outside/lemmatiser.h"
#include "outside/mdef.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/myfilehandling.h"
#include "outside/notifier.h"
#include "outside/possibly_dodgy_text_stringlist.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/user_input_wildcard_parsing.h"
#include "programs/formatmill/column_taggedF.h"
#include "programs/formatmill/file_conversion_dlgs.h"
#include "programs/formatmill/file_insert_numberingU.h"
#include "programs/formatmill/formatmill_run_summary.h"
#include "programs/formatmill/formatmill_window.h"
#include "programs/formatmill/formatmill_window_text.h"
#include "programs/formatmill/generalinputdlg.h"
#include "shell/form_controls.h"
#include "shell/shell_services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <exception>
#include <memory>

namespace {

// Uses the program's shared dialog if there is one, otherwise a temporary one that is destroyed on
// return. The answer is left untouched when the dialog is not accepted.
bool askedWithInputDialog(QWidget *form, const QString &prompt, const QString &defaultText, int32_t helpContext,
                          QString &answer)
{
    TGeneralInputDlg *dialog = GeneralInputDlg;
    std::unique_ptr<TGeneralInputDlg> ownDialog;
    if (!dialog) {
        ownDialog = std::make_unique<TGeneralInputDlg>(form);
        dialog = ownDialog.get();
    }
    if (!dialog->Execute(prompt, defaultText, helpContext))
        return false;
    answer = dialog->Answer();
    return true;
}

// A folder the run writes into: it must be named by an absolute path (a
// relative or Windows-style name would land below whatever folder the
// program happens to run in) and exist, or be made with its parents.
bool FolderReadyForWriting(const QString &folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return false;
    if (DriveAndFolderExist(folder))
        return true;
    // The folder is looked for again after it was made, so success rests on its being there and
    // not on the call alone.
    return MakeNamedFolder(folder) && DriveAndFolderExist(folder);
}

// The lines of a user's word file, in whatever encoding it is in; empty when
// it is missing or unreadable.
QStringList LinesOfUserFile(const QString &fileName)
{
    if (!DriveAndFileExist(fileName))
        return {};
    TPossiblyDodgyTextStringlist lines;
    if (!lines.LoadFromFile(fileName))
        return {};
    return lines.Lines();
}

// A file holding nothing but blank lines counts as having no entries.
bool HoldsANonBlankLine(const QStringList &lines)
{
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            return true;
    return false;
}

bool EntitiesLoadedFrom(const QString &fileName)
{
    try {
        return EntityList->LoadedFromFile(fileName);
    } catch (const std::exception &) {
        // A load that broke off may have left part of the entities in the shared list, so it is
        // emptied.
        EntityList->Clear();
        return false;
    }
}

// Loads the lemma list for the language of the current text settings, with the engine receiving
// the loader's messages. An exception becomes 0, which ConversionSetAccepted treats as a file that
// could not be read.
uint16_t LemmasLoadedFrom(TFormatmill &engine, const QString &fileName)
{
    textsett_rec32 textSettings;
    GetTextSettings(textSettings);
    try {
        return LoadedOne(
            kFormatmillTool, fileName, LemmaListKind,
            [&engine](int32_t lines, const QString &message) { engine.LemmasInLemmaFile(lines, message); }, {},
            textSettings.lang_details.LCID);
    } catch (const std::exception &) {
        return 0;
    }
}

}  // namespace

// The question goes through this variable, so another function can take the dialog's place. It may
// also be empty: MarkupAlternativeAccepted tests it before the call and then keeps the divider it
// has.
TRunSettingsInputQuestion RunSettingsInputQuestion = askedWithInputDialog;

// Blank pieces are dropped: " DT, ,NN " is split into three and gives "DT" and "NN". An empty text
// gives an empty list.
QStringList CommaSeparatedStrings(const QString &text)
{
    QStringList items;
    for (const QString &piece : text.split(u','))
        if (const QString item = piece.trimmed(); !item.isEmpty())
            items.append(item);
    return items;
}

// True means the run may start. The cheap checks come first, and the confirmations come once
// filter_action, filter_place and conversion_actions are final, since the summary is made from
// them.
bool TFormTextConvert::RunSettingsAccepted()
{
    if (!engine)
        return false;
    // Both are set later only for certain choices, so without this reset the values of an earlier
    // run would carry over into this one.
    engine->inserting_para_numbers = false;
    engine->HeaderToCut.clear();

    if (!JobChosen())
        return false;
    if (ElFolderNameEditSource->Text().isEmpty())
        return RefusedAsNotFilledIn(MVFilesToAlter);
    if (!FilterSettingsAccepted())
        return false;
    // Emptied even when no conversion is wanted, because the summary reads the set in either case.
    conversion_actions = TSetOfTFileConvertType();
    if (conversion_wanted && !ConversionSettingsAccepted())
        return false;
    // A conversion that is switched on but chooses nothing would go through
    // every file converting none of them.
    if (conversion_wanted && conversion_actions.Bits() == 0)
        return RefusedAsNotFilledIn(QString::fromUtf16(NoConversionChosenText));
    if (!RunSummaryConfirmed())
        return false;
    // Must come before the last question, as its true answer is returned at once and the engine
    // has to be ready by then.
    CopyFilterAndExtractSettingsIntoEngine();
    return LastingChangesConfirmed();
}

// The result is always false, so a check can show its message and refuse the run in one return
// statement.
bool TFormTextConvert::RefusedAsNotFilledIn(const QString &detail)
{
    ShowFormNotFilledInRight(this, detail);
    return false;
}

bool TFormTextConvert::JobChosen()
{
    if (CheckBoxTextConvert->isChecked() || CheckBoxFilter->isChecked())
        return true;
    TNotice notice;
    notice.kind = TNoticeKind::Warning;
    notice.caption = QCoreApplication::applicationName();
    notice.text = MVNeitherConversionNorFilteringActivated;
    notice.buttons = {nbOK};
    notice.defaultButton = nbOK;
    Notifier().Notify(notice);
    return false;
}

// Both settings are reset first, so a switched-off filter leaves no action from an earlier run.
// Searching anywhere is what remains when neither the "before" nor the "between" button is chosen.
bool TFormTextConvert::FilterSettingsAccepted()
{
    filter_action = TFno_filtering;
    filter_place = TFFP_anywhere;
    if (!CheckBoxFilter->isChecked())
        return true;
    if (RadioButtonMove->isChecked())
        filter_action = TFMove;
    else if (RadioButtonDelete->isChecked())
        filter_action = TFdelete;
    else if (RadioButtonCopyTo->isChecked())
        filter_action = TFCopy;
    if (RadioButtonBefore->isChecked())
        filter_place = TFFP_before;
    else if (RadioButtonBetween->isChecked())
        filter_place = TFFP_between;
    // A move or copy needs somewhere to go: an empty folder name would put
    // the files at the top of the file system.
    if ((filter_action == TFMove || filter_action == TFCopy) &&
        !FolderReadyForWriting(TypedFileName(ElFolderNameEditCopyOrMove->Text())))
        return RefusedAsNotFilledIn(MVFolderToCopy_moveTo);
    return true;
}

// Only the chosen page counts; controls set on the other pages are ignored. The page steps put
// operations into the set, and ConversionSetAccepted then checks them together.
bool TFormTextConvert::ConversionSettingsAccepted()
{
    QWidget *page = ChosenConversionPage();
    if (page == TabSheetExtract) {
        if (!ExtractPageAccepted())
            return false;
    } else if (page == TabSheetWithinFiles) {
        ReadWithinFilesPage();
    } else if (page == TabSheetWholeFiles) {
        if (!WholeFilesPageAccepted())
            return false;
    }
    return ConversionSetAccepted();
}

bool TFormTextConvert::ExtractPageAccepted()
{
    // An assignment, not an Include: extraction is not combined with other operations at this
    // point.
    conversion_actions = {TC_extracting};
    if (ElEditExtractBegin->text().isEmpty() || ElEditExtractEnd->text().isEmpty())
        return RefusedAsNotFilledIn(MVExtractionStringNotSpecified);
    return true;
}

// Returns nothing, because a choice that cannot be used is just left out of the set. If the set
// stays empty, RunSettingsAccepted refuses the run. One change saved as Unicode sets bits 2 and 5,
// which is 4 + 32 = 36.
void TFormTextConvert::ReadWithinFilesPage()
{
    TFormatmill &e = *engine;
    TSetOfTFileConvertType &set = conversion_actions;
    // The mode follows the chosen radio button alone; "cut header up to
    // here" only hands over the header text once the set is known.
    if (AdvOfficeRadioButtonReplaceChars->isChecked() && !EditCharsToReplace->text().isEmpty()) {
        set = {TC_Replace_chars};
        e.CharsToReplace = EditCharsToReplace->text();
        const QString replaceChar = EditReplaceChar->text();
        // Only the first character typed is used, so "ab" gives "a". An empty box is passed on as
        // 0xFFFF, which Unicode reserves as a noncharacter, so it is not mistaken for ordinary
        // typed text.
        e.ReplacementChar = replaceChar.isEmpty() ? QChar(0xFFFF) : replaceChar.at(0);
    } else if (RadioButtonOneChange->isChecked() || ElRadioButtonInsertNumbering->isChecked()) {
        // Numbering travels as a single change here; OneChangeAccepted tells the two apart and
        // adds TC_InsertingParaNumbers.
        set = {TC_one_change};
    } else if (RadioButtonTransFile->isChecked()) {
        set = {TC_multiple_changes};
    }
    if (ElCheckBoxWithinFileIntoUnicode->isChecked())
        set.Include(TC_into_Unicode);
    // Underscoring is added to the set and does not replace it, so it can go together with saving
    // as Unicode.
    if (AdvOfficeRadioButtonUnderscoring->isChecked()) {
        const QString mwuFile = TypedFileName(AdvFileNameEditUnderscoring->Text());
        e.MWU_UnderscoreList = LinesOfUserFile(mwuFile);
        if (HoldsANonBlankLine(e.MWU_UnderscoreList)) {
            set.Include(TC_MWU_Underscoring);
            e.MWU_LinkingChar = LinkingCharOfBox(ElEditMWU_UnderscoreChar->text());
            e.MWU_UnderscoreIgnoreCase = !AdvOfficeCheckBoxMWUCaseSensitive->isChecked();
        } else {
            // The message alone does not refuse the run. Underscoring stays out of the set, and
            // other chosen operations go on.
            NoMWUsFoundInX(this, mwuFile);
        }
    }
}

// The tick boxes at the top can be combined with each other and with what the visible page of
// alternatives adds. False means that the user has already been told why.
bool TFormTextConvert::WholeFilesPageAccepted()
{
    TSetOfTFileConvertType &set = conversion_actions;
    if (ElCheckBoxTXT->isChecked())
        set.Include(TC_adding_TXT);
    if (ElCheckBoxCurlies->isChecked())
        set.Include(TC_curlies_and_dashes);
    if (RadioButtonToUnicode->isChecked())
        set.Include(TC_into_Unicode);
    if (ElCheckBoxRemoveLineBreaks->isChecked()) {
        const QString marker = ElEditRemoveLinebreaksParaStr->text().trimmed();
        // The trimmed marker is written back, so the box shows exactly what the run will use.
        ElEditRemoveLinebreaksParaStr->setText(marker);
        // Joining lines needs a mark that tells a paragraph end from an ordinary line break, so a
        // blank marker or one that reads as MVEnter is refused.
        if (marker.isEmpty() || EncodedCRLFTABToReadableStr(marker) == QString(MVEnter)) {
            ToRemoveLineBreaksParaMustBeDefined(this);
            return false;
        }
        set.Include(TC_RemovingLineBreaks);
        engine->ParaGraphMarker = MVFormattedReadableStringToWorkString(marker);
    }

    // Buttons on the alternative pages that are not in front have no effect, even if they are
    // checked.
    QWidget *alternative = AdvOfficePagerWholeFileAlternatives->currentWidget();
    if (alternative == AdvOfficePageOther)
        return OtherAlternativeAccepted();
    if (alternative == AdvOfficePageMarkup)
        return MarkupAlternativeAccepted();
    if (alternative == AdvOfficePagePreUnicode) {
        if (RadioCodepageConvert->isChecked())
            set.Include(TC_from_Codepage);
    } else if (alternative == AdvOfficePageWordExcelPDF) {
        if (RadioFromWordOrExcel->isChecked())
            set.Include(TC_from_Word_or_Excel);
        if (RadioFromPDF->isChecked())
            set.Include(TC_from_PDF);
    }
    return true;
}

bool TFormTextConvert::OtherAlternativeAccepted()
{
    TFormatmill &e = *engine;
    TSetOfTFileConvertType &set = conversion_actions;
    if (RadioFromUnix->isChecked())
        set.Include(TC_from_Unix);
    if (RadioButtonLemmatising->isChecked()) {
        set.Include(TC_lemmatising);
        // Only the name is stored here. ConversionSetAccepted looks for the file and loads it.
        e.Lemma_Filename = TypedFileName(ElFileNameEditLemmaFile->Text());
    }
    if (AdvOfficeRadioButtonSRT->isChecked()) {
        e.SRT_seconds_to_add = AdvSpinEditSRTSeconds->value();
        set.Include(TC_SRT_TRanscripts);
    }
    if (RadioEncrypting->isChecked()) {
        // Encrypting needs a non-empty string and must not overwrite the originals. The set
        // already holds the operation when one of these tests fails, but false ends the run and
        // the next one starts with an empty set.
        set.Include(TC_encrypting);
        e.Encrypt_Str = ElEditEncrypt->text();
        if (e.Encrypt_Str.isEmpty()) {
            CannotEncryptWithoutEncryptStr(this);
            return false;
        }
        if (RadioButtonConvertOverwrite->isChecked()) {
            EncryptCopiesOnly(this);
            return false;
        }
    }
    return true;
}

bool TFormTextConvert::MarkupAlternativeAccepted()
{
    TFormatmill &e = *engine;
    TSetOfTFileConvertType &set = conversion_actions;
    if (AdvOfficeRadioButtonXMLSimplification->isChecked()) {
        set.Include(TC_XML_simplify);
        // These values are not read from the page here; they must already be in the engine. Both
        // the start and at least one removal are required.
        if (e.XML_Simplication.XML_start.isEmpty() || e.XML_Simplication.Removals.isEmpty())
            return RefusedAsNotFilledIn(MVSimplifyingXML);
    }
    if (RadioSwapTagAndWord->isChecked()) {
        // An emptied box means no tag stays put, rather than the list of an
        // earlier run.
        const QStringList tags = CommaSeparatedStrings(ElEditTagsNotToSwap->text().trimmed());
        if (tags.isEmpty())
            e.TagsNotToSwap.reset();
        else
            e.TagsNotToSwap = std::make_unique<QStringList>(tags);
        set.Include(TC_swapping_tag_and_word);
    }
    // The conversion is chosen even if the question is cancelled or answered with blanks; the
    // engine then keeps the divider it had. Otherwise the first character after trimming counts,
    // so " _x" gives "_".
    if (Radio_Cocoa_to_Word_Tag->isChecked()) {
        QString answer;
        if (RunSettingsInputQuestion &&
            RunSettingsInputQuestion(this, MVEnterTagDividerCharacter, QStringLiteral("/"), TagDividerHelp, answer)) {
            answer = answer.trimmed();
            if (!answer.isEmpty())
                e.COCOA_divider = answer.at(0);
        }
        set.Include(TC_COCOA_To_Word_Tag);
    }
    if (Radio_COCOA_To_Tag_Word->isChecked())
        set.Include(TC_COCOA_To_Tag_Word);
    if (RadioEntityTranslate->isChecked()) {
        set.Include(TC_from_HTML_entities);
        const QString entityFile = TypedFileName(ElFileNameEditHTMLEntities->Text());
        // A missing file is reported as a form not filled in right, while a file that exists but
        // does not load is reported as a failed read.
        if (!DriveAndFileExist(entityFile))
            return RefusedAsNotFilledIn(MVHTMLEntityFilenameNotFound);
        if (!EntitiesLoadedFrom(entityFile)) {
            FailedToRead(entityFile);
            return false;
        }
    }
    if (RadioButtonRemoveTags->isChecked()) {
        tag_span = ElSpinEditMarkupSpan->value();
        // HeaderToCut is also set for search and replace in ConversionSetAccepted. The two do not
        // collide, because they belong to different pages and only one page is read for a run.
        e.HeaderToCut = ElEditHeaderEnds->text();
        set.Include(TC_clearing_Markup);
    }
    if (RadioFromColumnedText->isChecked()) {
        set.Include(TC_from_columned_text);
        // Without the column dialog the engine keeps the template it already has.
        if (FormColumnTagged)
            e.ColumnTaggedTemplate = FormColumnTagged->Templates;
    }
    return true;
}

// Loads what the chosen operations need, then settles the target folder, and only after that asks
// about extensions and prepares the search and replace. Any failure is shown to the user before
// false is returned.
bool TFormTextConvert::ConversionSetAccepted()
{
    TFormatmill &e = *engine;
    TSetOfTFileConvertType &set = conversion_actions;
    // Numbering is included here, since its set holds TC_one_change as well.
    const bool searchAndReplace = set.Contains(TC_one_change) || set.Contains(TC_multiple_changes);
    if (searchAndReplace && CheckBoxRemoveHeader->isChecked())
        e.HeaderToCut = ElComboBoxHeader->currentText();

    if (set.Contains(TC_lemmatising)) {
        if (!DriveAndFileExist(e.Lemma_Filename))
            return RefusedAsNotFilledIn(MVLemmaFilenameNotFound);
        // A list that loads without a single lemma is refused just like one that cannot be read.
        if (LemmasLoadedFrom(e, e.Lemma_Filename) == 0) {
            FailedToRead(e.Lemma_Filename);
            return false;
        }
    }
    if (set.Contains(TC_one_change) && !OneChangeAccepted())
        return false;
    if (set.Contains(TC_multiple_changes)) {
        const QString conversionFile = TypedFileName(ElFileNameEditConversionFile->Text());
        if (!e.TranslationFileProcessed(conversionFile, TC_multiple_changes)) {
            FailedToRead(conversionFile);
            return false;
        }
    }
    ConvertToOtherDir = !RadioButtonConvertOverwrite->isChecked();
    // Copies saved into the source folder would replace the originals;
    // copies saved below it, with sub-folders walked, would be taken as
    // sources by a later run. Refused before anything is written.
    if (ConvertToOtherDir &&
        FolderIsOrLiesInside(TypedFileName(ElFolderNameEditTarget->Text()), FileAndDirIterator1.HeadDir,
                             FileAndDirIterator1.IncludeSubFolders)) {
        TNotice notice;
        notice.kind = TNoticeKind::Warning;
        notice.caption = QCoreApplication::applicationName();
        notice.text = Format(QString::fromUtf16(TargetIsSourceText), {ElFolderNameEditTarget->Text()});
        notice.buttons = {nbOK};
        notice.defaultButton = nbOK;
        Notifier().Notify(notice);
        return false;
    }
    // FolderReadyForWriting may create the folder, so it has to follow the test above; otherwise a
    // refused target could be left behind as a new folder.
    if (ConvertToOtherDir && !FolderReadyForWriting(TypedFileName(ElFolderNameEditTarget->Text())))
        return RefusedAsNotFilledIn(MVFolderToCopy_moveTo);
    // Asked only once the target is known to be usable: a question answered
    // for a run that is then refused is a question asked for nothing.
    if (set.Contains(TC_adding_TXT))
        e.force_TXT_regardless = ConvertToTXTRegardlessOfExtension(this);

    // Comes after the change or the instruction file has been handed to the engine, since that is
    // what it has to prepare.
    if (searchAndReplace && !e.PreparedForConversion()) {
        FailedToPrepareTextConversion();
        return false;
    }
    return true;
}

// Handles the two choices that share TC_one_change. Numbering returns early, so its run does not
// need the search boxes to be filled in.
bool TFormTextConvert::OneChangeAccepted()
{
    TFormatmill &e = *engine;
    if (ElRadioButtonInsertNumbering->isChecked()) {
        conversion_actions.Include(TC_InsertingParaNumbers);
        e.inserting_para_numbers = true;
        // Takes over the settings last accepted in the numbering dialog. If there is no such
        // dialog, the engine's own settings stay.
        if (FormInsertNumbering)
            e.numbering_specs = FormInsertNumbering->accepted_numbering;
        return true;
    }
    // An empty search text is allowed as long as cutting spaces or the line-break option gives the
    // run something to do.
    if (ElComboBoxAntes->currentText().isEmpty() && !ElCheckBoxCutSpaces->isChecked() &&
        !ElCheckBoxEnters->isChecked())
        return RefusedAsNotFilledIn(MVTextFileChangesNotSpecified);
    if (!e.TranslationOneOffStringsProcessed(ElComboBoxAntes->currentText(), ElComboBoxDepois->currentText(),
                                             CheckBoxCaseSensitive->isChecked(), CheckboxWholeWord->isChecked(),
                                             CheckboxConfirm->isChecked(), ElCheckBoxCutSpaces->isChecked(),
                                             ElCheckBoxEnters->isChecked(), ElCheckBoxLiteral->isChecked()))
        return RefusedAsNotFilledIn(MVOneChangeSpecificationFailed);
    return true;
}

// Collects the choices, has the summary text made from them and asks the user to agree. Any answer
// other than nbYesToAll refuses the run.
bool TFormTextConvert::RunSummaryConfirmed()
{
    TRunSummaryChoices choices;
    choices.files_found = FileAndDirIterator1.FilesFound();
    choices.files_in_head_folder = FileAndDirIterator1.FilesFoundInHeadDir();
    choices.filter_on = CheckBoxFilter->isChecked();
    choices.filter_action = filter_action;
    choices.filter_place = filter_place;
    choices.containing = ElComboBoxContaining->currentText();
    choices.before = ElComboBoxBefore->currentText();
    choices.between1 = ElComboBoxBetween1->currentText();
    choices.between2 = ElComboBoxBetween2->currentText();
    choices.copy_or_move_folder = ElFolderNameEditCopyOrMove->Text();
    choices.add_txt = CheckBoxAddTxt->isChecked();
    choices.filter_into_unicode = ElCheckBoxFilterIntoUnicode->isChecked();
    choices.build_sub_dir = CheckBoxBuildSubFolder->isChecked();
    choices.conversion_on = CheckBoxTextConvert->isChecked();
    choices.actions = conversion_actions;
    choices.linking_char = LinkingCharOfBox(ElEditMWU_UnderscoreChar->text());
    // The values are assigned by position, so their order here must match the order of the fields
    // in TRunSummaryFlags.
    TRunSummaryFlags flags{try_all_search_strings, addTxt, filterintoUnicode, BuildASubDir};
    TNotice summary;
    summary.kind = TNoticeKind::Confirmation;
    summary.caption = QCoreApplication::applicationName();
    summary.text = RunSummaryText(choices, flags);
    summary.buttons = {nbYesToAll, nbCancel};
    summary.defaultButton = nbYesToAll;
    // RunSummaryText can change the flags, so they are taken back into the window. This happens
    // before the question, which means that a cancelled summary keeps the new values too.
    try_all_search_strings = flags.try_all_search_strings;
    addTxt = flags.addTxt;
    filterintoUnicode = flags.filterintoUnicode;
    BuildASubDir = flags.BuildASubDir;
    return Notifier().Notify(summary) == nbYesToAll;
}

// Called only once the summary is confirmed, so the texts come from the controls as they stand at
// that moment.
void TFormTextConvert::CopyFilterAndExtractSettingsIntoEngine()
{
    TFormatmill &e = *engine;
    e.ExtractBegin = ElEditExtractBegin->text();
    e.ExtractContains = ElEditExtractContains->toPlainText();
    e.ExtractEnd = ElEditExtractEnd->text();
    e.ExtractChunkMarker = ElEditExtractChunkMarker->text();
    e.TargetFolder = TypedFileName(ElFolderNameEditTarget->Text());
    e.CopyOrMoveFolder = TypedFileName(ElFolderNameEditCopyOrMove->Text());
    // The entries are appended, so without clearing the list each run would add them again.
    e.FilterSearchStrings.clear();
    // The whole drop-down list is passed on for trying every string, while the text in the box
    // goes separately into FilterIfContaining for the search with one string.
    for (int i = 0; i < ElComboBoxContaining->count(); ++i)
        e.FilterSearchStrings.append(ElComboBoxContaining->itemText(i));
    e.FilterIfContaining = ElComboBoxContaining->currentText();
    e.FilterBeforeStr = ElComboBoxBefore->currentText();
    e.FilterBetween1 = ElComboBoxBetween1->currentText();
    e.FilterBetween2 = ElComboBoxBetween2->currentText();
}

// Asks at most one question, and deletion comes first. Runs that neither delete nor overwrite pass
// without being asked.
bool TFormTextConvert::LastingChangesConfirmed()
{
    if (filter_action == TFdelete)
        return OKtoDelete(MVSomeFiles);
    // The overwrite button can be checked while no conversion is wanted, and then there is nothing
    // to confirm.
    if (RadioButtonConvertOverwrite->isChecked() && conversion_wanted)
        return AreYouSureYouWantTo(MVConvertThemPermanently, ConfirmConversionHelp);
    return true;
}

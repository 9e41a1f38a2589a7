#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/conversion_failure_reasons.h"
#include "programs/formatmill/markup_removal.h"

#include "core/html_utils.h"
#include "outside/bare_assemb3.h"
#include "outside/code_pages.h"
#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "outside/locale_utilities.h"
#include "outside/logging_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/text_conversion_routines.h"
#include "outside/text_scrambling.h"
#include "outside/text_stripping.h"
#include "outside/user_input_wildcard_parsing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>

#include <sys/stat.h>

const std::array<QString, 15> CodepageConversionNames = {
    QStringLiteral("none"),
    QStringLiteral("1250 Central European"),
    QStringLiteral("1251 Cyrillic"),
    QStringLiteral("1252 Latin1"),
    QStringLiteral("1253 Greek"),
    QStringLiteral("1254 Turkish"),
    QStringLiteral("1255 Hebrew"),
    QStringLiteral("1256 Arabic"),
    QStringLiteral("1257 Baltic"),
    QStringLiteral("1258 Vietnamese"),
    QStringLiteral("874 Thai"),
    QStringLiteral("932 ShiftJis"),
    QStringLiteral("936 Simpl. Chinese GB2312"),
    QStringLiteral("949 Korean U. Hangul"),
    QStringLiteral("950 Trad. Chinese Big5"),
};

bool TextFitsEncoding(QStringView text, const TTextFileEncoding &encoding)
{
    if (encoding.kind != TTextFileEncodingKind::EightBit)
        return true;
    TCodePageStatus status;
    WideCharToMultiByte(encoding.codePage, 0, text, &status);
    return status.ok && !status.usedDefaultChar;
}

namespace {

void logLine(const QString &text)
{
    if (keeping_log)
        AddToLogFile(text, false);
}

// The position of the extension's dot in the name part of a path, or -1. A
// name whose only dot leads it (".profile") has no extension.
qsizetype extensionDot(const QString &path)
{
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > nameStart ? dot : -1;
}

// Whether a NUL lies between the first and the last character above U+0020
// of the text (one that only pads an end goes with the trimming).
bool NulInsideTheText(QStringView text)
{
    bool textSeen = false;
    bool nulSeen = false;
    for (const QChar c : text) {
        if (c.unicode() > 0x20) {
            if (nulSeen)
                return true;
            textSeen = true;
        } else if (c.unicode() == 0 && textSeen) {
            nulSeen = true;
        }
    }
    return false;
}

// The text saved in UTF-16 with its mark, in NFC, a stretch of whole lines
// at a time: NFC joins no characters across a line end, so the stretches
// together are the whole text's NFC form, and no copy of the whole is made.
bool WrittenAsPrecomposedUnicode(QIODevice &out, const QString &text)
{
    const TTextFileEncoding unicode = TTextFileEncoding::Unicode();
    if (!WriteWhole(out, TPossiblyDodgyTextStringlist::EncodedText(QString(), unicode)))
        return false;
    TTextFileEncoding withoutMark = unicode;
    withoutMark.byteOrderMark = false;
    constexpr qsizetype kStretch = qsizetype(256) << 10;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype lf = text.indexOf(u'\n', std::min(text.size(), at + kStretch));
        const qsizetype end = lf < 0 ? text.size() : lf + 1;
        const QString part = EnsurePrecomposed(QStringView(text).mid(at, end - at));
        if (!WriteWhole(out, TPossiblyDodgyTextStringlist::EncodedText(part, withoutMark)))
            return false;
        at = end;
    }
    return true;
}

QString ChangeFileExt(const QString &path, const QString &extension)
{
    const qsizetype dot = extensionDot(path);
    return (dot < 0 ? path : path.left(dot)) + extension;
}

}  // namespace

TFormatmill::TFormatmill(bool ABufferInUnicode, bool ASearchWordsInUnicode, uint32_t anLCID,
                         uint16_t *ABufferDetails, TOnConfirmMessage AConfirmMessage)
    : TSearchAndDoEngine(ABufferInUnicode, ASearchWordsInUnicode, anLCID, ABufferDetails),
      sws(std::make_unique<TTextConvertSWItems>(anLCID, false))
{
    SetOnConfirmMessage(std::move(AConfirmMessage));
}

TFormatmill::~TFormatmill()
{
    // Pending files still get their names; no one is left to be told.
    fOnConversionOutcome = {};
    SettleSaves();
}

void TFormatmill::StartRun() { writtenThisRun.clear(); }

void TFormatmill::SetOnConversionOutcome(TOnConversionOutcome handler)
{
    SettleSaves();
    fOnConversionOutcome = std::move(handler);
    if (fOnConversionOutcome && !saveBatch)
        saveBatch = std::make_unique<TAtomicSaveBatch>();
}

void TFormatmill::SettleSaves()
{
    if (saveBatch)
        saveBatch->settle();
}

std::function<void(bool, const QString &)> TFormatmill::settledOutcome() const
{
    TConversionOutcome outcome{sourceName, true, saved_filename, renamed_from, {}};
    return [this, outcome = std::move(outcome)](bool saved, const QString &error) mutable {
        if (!saved) {
            outcome.converted = false;
            outcome.failure_reason = why_not_converted::cannotSave.arg(FileNameForDisplay(outcome.saved_filename), error);
            outcome.saved_filename.clear();
            logLine(FileNameForDisplay(outcome.source) + QStringLiteral(" not converted: ") + outcome.failure_reason);
        }
        if (fOnConversionOutcome)
            fOnConversionOutcome(outcome);
    };
}

bool TFormatmill::savedFile(const QString &to, const std::function<bool(QIODevice &)> &write, QString &error)
{
    if (!fOnConversionOutcome)
        return SaveFileAtomically(to, write, &error);
    savePending = SaveFileInBatch(*saveBatch, to, write, settledOutcome(), &error);
    return savePending;
}

bool TFormatmill::failed(const QString &why)
{
    failure_reason = why;
    return false;
}


// The name itself when it is the source being converted (an over-write the
// user asked for) or when nothing is there yet; otherwise the first free
// numbered name. A name of an output of this run counts as held even where
// the output is gone, and so does a link, dangling or not: an output never
// replaces a file, link or folder that the user did not name as a source.
QString TFormatmill::unusedOutputName(const QString &name) const
{
    const auto key = [](const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); };
    const QString sourceKey = key(sourceName);
    return FreeNumberedName(name, [&](const QString &candidate) {
        const QString candidateKey = key(candidate);
        return writtenThisRun.contains(candidateKey) || (candidateKey != sourceKey && NamedFileExists(candidate));
    });
}

void TFormatmill::SetOnConfirmMessage(TOnConfirmMessage handler)
{
    if (handler)
        fOnConfirmMessage = std::move(handler);
    else
        fOnConfirmMessage = [](const QString &, const QString &) -> int32_t { return ConfirmSkip; };
}

void TFormatmill::LemmasInLemmaFile(int32_t n, const QString &mess)
{
    (void)mess;
    lemma_total = n;
}

// ---------------------------------------------------------------------------
// Instructions

bool TFormatmill::TranslationFileProcessed(const QString &FileName, TFileConvertType how)
{
    ConversionSeparator = QStringLiteral("\" -> \"");
    conversionlist.mode = how;
    return conversionlist.LoadFromFile(FileName);
}

bool TFormatmill::TranslationOneOffStringsProcessed(const QString &antes, const QString &depois, bool sensit,
                                                    bool whole, bool confirm, bool cut_space, bool cut_enter,
                                                    bool is_literal)
{
    ConversionSeparator = QStringLiteral("\" -> \"");
    QString line = u'"' + antes + ConversionSeparator + depois + u'"';
    QString letters;
    if (is_literal)
        letters += u'L';
    if (!sensit)
        letters += u'I';
    if (whole)
        letters += u'W';
    if (confirm)
        letters += u'C';
    if (cut_space)
        letters += u'S';
    if (cut_enter)
        letters += u'E';
    if (!letters.isEmpty())
        line = u'/' + letters + u' ' + line;
    // The one line is parsed by its own options, whatever the last file load
    // left as the mode; the mode of the file loads stays as it was.
    const TFileConvertType fileMode = conversionlist.mode;
    conversionlist.mode = TC_one_change;
    conversionlist.SetTextStr(line);
    conversionlist.mode = fileMode;
    // A line with no text to find still stands when it cuts redundant
    // spaces or line ends: that is all the user asked of it.
    if (conversionlist.Count() > 0 || (cut_space && conversionlist.Cut_Spaces) ||
        (cut_enter && conversionlist.fcut_double_crlf))
        return true;
    logLine(line + QStringLiteral("-- no search words!"));
    return false;
}

bool TFormatmill::PreparedForConversion()
{
    if (inserting_para_numbers)
        return true;
    sws->ClearAll();
    confirm_status = 0;
    for (int i = 0; i < conversionlist.Count(); ++i)
        sws->AddASearchWord(conversionlist.Item(i));
    fcut_all_tags = conversionlist.fcut_all_tags;
    fcut_space = conversionlist.Cut_Spaces;
    fcut_double_crlf = conversionlist.fcut_double_crlf;
    const bool ready = sws->Count() > 0 || fcut_all_tags || fcut_space || fcut_double_crlf;
    if (!ready && sws->Count() == 0)
        logLine(QStringLiteral("No search-words"));
    return ready;
}

// ---------------------------------------------------------------------------
// One file

bool TFormatmill::ConvertedAFile(const QString &fullname, const QString &head_dir, const QString &alternate_dir,
                                 int32_t tag_span, uint32_t anLCID, TSetOfTFileConvertType conv_actions,
                                 bool AWithNoConfirmation, bool ConvertToOtherDir)
{
    Codepage = int32_t(LCIDToCodePage(anLCID));
    // "Yes to all" holds for this file only; the answers of the run stay for
    // the files after it.
    const uint16_t runStatus = confirm_status;
    if (AWithNoConfirmation)
        confirm_status = ConfirmYesToAll;
    bool result = false;
    failure_reason.clear();
    renamed_from.clear();
    savePending = false;
    try {
        result = convertedAFile(fullname, head_dir, alternate_dir, tag_span, conv_actions, ConvertToOtherDir);
    } catch (const std::exception &e) {
        result = failed(why_not_converted::failedWith + QString::fromUtf8(e.what()));
    } catch (...) {
        result = failed(why_not_converted::failedWith.trimmed());
    }
    if (!result) {
        if (failure_reason.isEmpty())
            failure_reason = why_not_converted::nothingLeft;
        logLine(FileNameForDisplay(fullname) + QStringLiteral(" not converted: ") + failure_reason);
    } else if (!renamed_from.isEmpty()) {
        logLine(FileNameForDisplay(fullname) + QStringLiteral(" saved as ") + FileNameForDisplay(saved_filename) +
                QStringLiteral(", as ") + FileNameForDisplay(renamed_from) +
                QStringLiteral(" was written earlier in this run"));
    }
    if (AWithNoConfirmation)
        confirm_status = runStatus;
    if (fOnConversionOutcome && !savePending) {
        // Told after every file before it, whose batch settles first.
        SettleSaves();
        fOnConversionOutcome({fullname, result, result ? saved_filename : QString(), renamed_from,
                              result ? QString() : failure_reason});
    }
    return result;
}

bool TFormatmill::convertedAFile(const QString &fullname, const QString &head_dir, const QString &alternate_dir,
                                 int32_t tag_span, TSetOfTFileConvertType conv_actions, bool ConvertToOtherDir)
{
    SaveInUnicode = false;
    sourceName = fullname;
    StepCarry = TStepCarry();
    plain.Encrypted = false;
    plain.SetEncryptedString(QString());
    // By the name's own bytes: a name that is not UTF-8 is converted too.
    if (!NamedFileIsRegular(fullname))
        return failed(why_not_converted::notFound);
    QString outputName = fullname;
    MyYieldProcess();

    const bool importing = conv_actions.Contains(TC_from_PDF) || conv_actions.Contains(TC_from_Word_or_Excel);
    int64_t size = 0;
    NamedFileIsRegular(fullname, &size);
    if (!importing && size >= StreamingFromBytes && ConvertedInPieces(conv_actions))
        return streamedConversion(fullname, head_dir, alternate_dir, tag_span, conv_actions, ConvertToOtherDir);
    if (!importing && size >= MaxDodgyTextFileSize)
        return failed(why_not_converted::tooLarge.arg(MaxDodgyTextFileSize >> 20));
    if (!loadedSource(fullname, importing))
        return false;
    if (!convertedSource(fullname, outputName, conv_actions))
        return false;
    if (!convertedLayoutAndMarkup(outputName, tag_span, conv_actions))
        return false;
    return savedConversion(outputName, head_dir, alternate_dir, conv_actions, ConvertToOtherDir);
}

bool TFormatmill::loadedSource(const QString &fullname, bool importing)
{
    if (importing) {
        // An imported text has no encoding of its own: it is saved as UTF-16
        // (or as the bytes step 6 narrows it to).
        plain.Clear();
        plain.SetEncoding(TTextFileEncoding::Unicode());
    } else {
        QString error;
        if (!plain.LoadFromFile(fullname, &error))
            return failed(why_not_converted::cannotRead + error);
        if (plain.Count() == 0)
            return failed(why_not_converted::noText);
        // A NUL inside is a binary file or a text that ends early for every
        // tool that reads it: no step may make a text of it (an extraction or
        // a column template would save what it found and drop the rest).
        // NULs that only pad the end go with the trimming before the save.
        if (NulInsideTheText(plain.Text()))
            return failed(why_not_converted::holdsNulReason(fullname));
        // No step asks for the kinds of the text: the text as read is not
        // kept for them beside the steps' results.
        plain.ForgetKinds();
    }
    return true;
}

bool TFormatmill::convertedSource(const QString &fullname, QString &outputName, TSetOfTFileConvertType conv_actions)
{
    if (!HeaderToCut.isEmpty())  // 3
        ReplaceWholeText([this](QString text) {
            // Cut in place: the text is not copied.
            const qsizetype at = text.indexOf(HeaderToCut);
            if (at >= 0)
                text.remove(0, at + HeaderToCut.size());
            return text;
        });
    if (conv_actions.Contains(TC_InsertingParaNumbers) && Steps.ParagraphNumbering)  // 4
        Steps.ParagraphNumbering(*this);
    if (conv_actions.Contains(TC_from_Word_or_Excel) && !importedWordOrExcel(fullname, outputName))  // 5
        return false;
    if (conv_actions.Contains(TC_from_Codepage))  // 6
        ConvertCodepage();
    if (conv_actions.Contains(TC_into_Unicode))  // 7
        SaveInUnicode = true;
    if (conv_actions.Contains(TC_from_Unix))  // 8
        ReplaceWholeText([](QString text) {
            // The text as stored has CR LF line ends already.
            return LineEndsAreCRLF(text) ? text : UnixStringToWindowsStringW(text);
        });
    if (conv_actions.Contains(TC_MWU_Underscoring) && Steps.JoinMultiWordUnits)  // 9
        Steps.JoinMultiWordUnits(*this);
    if (conv_actions.Contains(TC_lemmatising)) {  // 10
        lemmas_handled = 0;
        if (Steps.Lemmatise)
            Steps.Lemmatise(*this);
    }
    if (conv_actions.Contains(TC_extracting) && !(Steps.ExtractChunks && Steps.ExtractChunks(*this)))  // 11
        return failed(why_not_converted::noChunk);
    if (conv_actions.Contains(TC_from_columned_text) && Steps.ColumnTaggedInput)  // 12
        Steps.ColumnTaggedInput(*this);
    if (conv_actions.Contains(TC_from_PDF)) {  // 13
        const QString text = Steps.PDFText ? Steps.PDFText(*this, fullname) : QString();
        if (text.isEmpty())
            return failed(why_not_converted::noPDFText);
        plain.StoreTextDirect(text);
        outputName = ChangeFileExt(outputName, QStringLiteral(".txt"));
    }
    return true;
}

bool TFormatmill::convertedLayoutAndMarkup(QString &outputName, int32_t tag_span,
                                           TSetOfTFileConvertType conv_actions)
{
    if (conv_actions.Contains(TC_RemovingLineBreaks) && Steps.RemoveLineBreaks)  // 14
        Steps.RemoveLineBreaks(*this);
    if (conv_actions.Contains(TC_COCOA_To_Word_Tag) && Steps.COCOAToWordTag)  // 15
        Steps.COCOAToWordTag(*this);
    if (conv_actions.Contains(TC_COCOA_To_Tag_Word) && Steps.COCOAToTagWord)  // 16
        Steps.COCOAToTagWord(*this);
    if (conv_actions.Contains(TC_swapping_tag_and_word) && Steps.SwapTagAndWord)  // 17
        Steps.SwapTagAndWord(*this);
    if (conv_actions.Contains(TC_from_HTML_entities))  // 18
        ReplaceWholeText([](const QString &text) { return HtmlEntitiesToText(text); });
    if (conv_actions.Contains(TC_clearing_Markup)) {  // 19
        ReplaceWholeText([&](QString text) {
            const QString marked = ParaDivHeadingEndToCRLF(text);
            text = QString();
            return TextWithoutMarkup(marked, tag_span);
        });
        Yikes();
    }
    if (conv_actions.Contains(TC_XML_simplify) && Steps.XMLSimplify)  // 20
        Steps.XMLSimplify(*this);
    if (conv_actions.Contains(TC_curlies_and_dashes) && Steps.StraightenQuotes)  // 21
        Steps.StraightenQuotes(*this);
    if (conv_actions.Contains(TC_Replace_chars) && Steps.ReplaceChars)  // 22
        Steps.ReplaceChars(*this);
    if ((conv_actions.Contains(TC_one_change) || conv_actions.Contains(TC_multiple_changes)) &&
        !conv_actions.Contains(TC_InsertingParaNumbers))  // 23
        SearchAndReplace();
    if (fcut_double_crlf) {  // 24
        QString text = plain.TakeText();
        text.truncate(CutDoubleCRLFsW(reinterpret_cast<char16_t *>(text.data()), int32_t(text.size())));
        plain.StoreTextDirect(std::move(text));
    }
    if (fcut_space) {  // 25
        QString text = plain.TakeText();
        text.truncate(RemoveRedundantSpaceW(reinterpret_cast<char16_t *>(text.data()), int32_t(text.size())));
        plain.StoreTextDirect(std::move(text));
    }
    if (conv_actions.Contains(TC_SRT_TRanscripts) && Steps.SubtitleTiming)  // 26
        Steps.SubtitleTiming(*this, outputName);
    if (conv_actions.Contains(TC_encrypting)) {  // 27
        if (Steps.Scramble)
            Steps.Scramble(*this);
        if (plain.encrypted_string.isEmpty())
            return failed(why_not_converted::noScrambledForm);
    }
    return true;
}

bool TFormatmill::savedConversion(const QString &outputName, const QString &head_dir, const QString &alternate_dir,
                                  TSetOfTFileConvertType conv_actions, bool ConvertToOtherDir)
{
    MyYieldProcess();
    saved_filename = outputName;
    // Every converted text, read or imported, goes without the blanks and
    // control characters at its ends; it is saved as lines, each ending in
    // CR LF.
    {
        QString text = TrimmedOfControlAndBlanks(plain.TakeText());
        // An import (or a step) that leaves a NUL inside would have its text
        // cut there by every tool that reads it.
        if (text.contains(QChar(0)))
            return failed(why_not_converted::holdsNul);
        if (text.isEmpty())
            return failed(why_not_converted::nothingLeft);
        // Its last line ended as the store ends it, so the text is stored
        // as it is.
        text += QStringLiteral("\r\n");
        plain.StoreTextDirect(std::move(text));
    }
    return saved(outputName, head_dir, alternate_dir, conv_actions, ConvertToOtherDir);
}

bool TFormatmill::importedWordOrExcel(const QString &fullname, QString &outputName)
{
    plain.Clear();
    const QString extension = QFileInfo(fullname).suffix().toLower();
    QString text;
    bool ok = false;
    if (extension == QStringLiteral("doc")) {
        ok = Steps.ReadWordDocument && Steps.ReadWordDocument(*this, fullname, text);
    } else if (extension == QStringLiteral("docx")) {
        ok = Steps.ReadDOCXDocument && Steps.ReadDOCXDocument(*this, fullname, text);
    } else if (extension == QStringLiteral("xls")) {
        ok = Steps.ImportSpreadsheet && Steps.ImportSpreadsheet(*this, fullname, text);
        SaveInUnicode = ok;
    } else if (extension == QStringLiteral("xlsx")) {
        XLSXReadNotImplemented();
        return failed(why_not_converted::xlsxNotRead);
    } else {
        return failed(why_not_converted::notWordOrExcel);
    }
    if (!ok)
        return failed(extension == QStringLiteral("xls") ? why_not_converted::workbookUnreadable : why_not_converted::wordUnreadable);
    plain.StoreTextDirect(std::move(text));
    plain.SetEncoding(TTextFileEncoding::Unicode());
    outputName = ChangeFileExt(outputName, QStringLiteral(".txt"));
    return true;
}

QString TFormatmill::outputFolder(const QString &outputName, const QString &head_dir, const QString &alternate_dir)
{
    const QString subFolder = NewSubFolderFrom(outputName, head_dir);
    return subFolder.isEmpty() ? alternate_dir : alternate_dir + u'/' + subFolder;
}

QString TFormatmill::savedName(const QString &outputName, const QString &head_dir, const QString &alternate_dir,
                               TSetOfTFileConvertType conv_actions, bool ConvertToOtherDir)
{
    QString wanted = outputName;
    if (!ConvertToOtherDir) {
        if (outputName == sourceName && IsReadOnlyFile(outputName)) {
            failed(why_not_converted::readOnly);
            return {};
        }
    } else {
        const QString targetFolder = outputFolder(outputName, head_dir, alternate_dir);
        if (!MakeNamedFolder(targetFolder)) {
            failed(why_not_converted::cannotMakeFolder.arg(FileNameForDisplay(targetFolder)));
            return {};
        }
        wanted = QDir::cleanPath(targetFolder) + u'/' + QFileInfo(outputName).fileName();
        if (conv_actions.Contains(TC_encrypting)) {
            plain.Encrypted = true;
            SaveInUnicode = true;
            wanted = ChangeFileExt(wanted, QString::fromUtf16(ScrambledTextExtension));
        } else if (conv_actions.Contains(TC_adding_TXT) && (force_TXT_regardless || extensionDot(wanted) < 0)) {
            wanted = ChangeFileExt(wanted, QStringLiteral(".txt"));
        }
    }
    // The name, or a free one when the name is held by anything but the
    // source itself.
    const QString name = unusedOutputName(wanted);
    if (name != wanted)
        renamed_from = wanted;
    saved_filename = name;
    return name;
}

bool TFormatmill::savedAs(const QString &name, const std::function<bool(const QString &, QString &)> &save)
{
    QString error;
    if (!save(name, error))
        return failed(why_not_converted::cannotSave.arg(FileNameForDisplay(name), error));
    writtenThisRun.insert(QDir::cleanPath(QFileInfo(name).absoluteFilePath()));
    return true;
}

bool TFormatmill::saved(const QString &outputName, const QString &head_dir, const QString &alternate_dir,
                        TSetOfTFileConvertType conv_actions, bool ConvertToOtherDir)
{
    const QString name = savedName(outputName, head_dir, alternate_dir, conv_actions, ConvertToOtherDir);
    if (name.isEmpty())
        return false;
    // A text over-written in place keeps the encoding it was read in, so
    // that the user's other tools read it as before; only one whose 8-bit
    // page lacks a character of the result goes as Unicode when that was
    // asked for, rather than losing the character.
    const bool unicode =
        SaveInUnicode && (ConvertToOtherDir || !TextFitsEncoding(plain.Text(), plain.Encoding()));
    return savedAs(name, [this, unicode](const QString &to, QString &error) {
        if (plain.Encrypted)
            return plain.SaveToFile(to, &error);
        if (unicode) {
            const QString text = plain.TakeText();
            return savedFile(
                to, [&text](QIODevice &out) { return WrittenAsPrecomposedUnicode(out, text); }, error);
        }
        return savedFile(
            to, [this](QIODevice &out) { return plain.WriteLines(out, plain.Encoding()); }, error);
    });
}

// ---------------------------------------------------------------------------
// Step 6: code page

void TFormatmill::ConvertCodepage()
{
    const uint32_t codePage = fWinCodepageConvert;
    if (codePage == 0 || !IsValidCodePage(codePage)) {
        logLine(QStringLiteral("code page %1 cannot be converted").arg(codePage));
        return;
    }
    TCodePageStatus status;
    if (SaveInUnicode) {
        // Into the code page: the bytes are held as system-page characters,
        // which the 8-bit save writes back as exactly those bytes. Where
        // both pages keep line ends, no line's bytes hold a CR or LF of
        // their own, so the lines are narrowed one by one, as the whole
        // text would be, without joining and cutting the text again.
        const TCodePageTable target(codePage);
        const TCodePageTable system(CP_ACP);
        if (target.keepsLineEnds() && system.keepsLineEnds()) {
            QStringList lines;
            lines.reserve(plain.Count());
            // Each line's bytes go into one buffer for all the lines, and a
            // single-byte system page widens them straight into the line.
            QByteArray bytes;
            for (const QString &line : plain.Lines()) {
                bytes.resize(line.size() * (target.isDoubleByte() ? 2 : 1));
                const QByteArrayView narrowed(bytes.constData(), target.narrowedInto(line, bytes.data()));
                QString wide(narrowed.size(), Qt::Uninitialized);
                if (!system.widenSingleBytes(narrowed, reinterpret_cast<char16_t *>(wide.data())))
                    wide = system.widened(narrowed);
                lines.append(std::move(wide));
            }
            plain.StoreLineList(std::move(lines));
        } else {
            const QByteArray bytes = WideCharToMultiByte(codePage, 0, plain.Text(), &status);
            if (!status.ok)
                return;
            plain.StoreTextDirect(MultiByteToWideChar(CP_ACP, 0, bytes));
        }
        SaveInUnicode = false;
        plain.SetEncoding(TTextFileEncoding::SystemEightBit());
        return;
    }
    const QString text = plain.Text();
    // From the code page: only a text that the shared encoding decision read
    // as 8-bit text has bytes to re-read; they are got back from its
    // characters in the page it was read in, then read in the code page. A
    // text read as UTF-8 or UTF-16 (or made by an import) is Unicode
    // already: re-reading it would turn every character outside ASCII into
    // mojibake. It is kept as it is, and saved as Unicode like the rest.
    const TTextFileEncoding &encoding = plain.Encoding();
    if (encoding.kind != TTextFileEncodingKind::EightBit) {
        logLine(QStringLiteral("the text is Unicode already; code page %1 not applied").arg(codePage));
        SaveInUnicode = true;
        return;
    }
    const QByteArray bytes = WideCharToMultiByte(encoding.codePage, 0, text, &status);
    if (!status.ok || status.usedDefaultChar) {
        logLine(QStringLiteral("the text is not 8-bit text; code page %1 not applied").arg(codePage));
        return;
    }
    TCodePageStatus decoded;
    const QString converted = MultiByteToWideChar(codePage, 0, bytes, &decoded);
    if (!decoded.ok)
        return;
    plain.StoreTextDirect(converted);
    SaveInUnicode = true;
}

// ---------------------------------------------------------------------------
// Step 23: search and replace

QString TFormatmill::replacementWithNumber(const TConverterParametersRec &rec, int32_t number) const
{
    QString replacement = rec.convert_to;
    if (rec.number_pos > 0) {
        const qsizetype at = replacement.indexOf(QChar(DIGITS_CODE));
        if (at >= 0)
            replacement.replace(at, 1, QString::number(number));
    }
    return replacement;
}

void TFormatmill::SearchAndReplace()
{
    // The searches start at the text's beginning; the jump position of the
    // run comes back however they end.
    const QScopedValueRollback<int32_t> jumpTo(Run().Global_LowestJumpTo, 0);
    SetBufferInUnicode(true);
    // The text is changed in place: the store lets it go.
    QString text = plain.TakeText();
    const int items = std::min(sws->Count(), int(sws->arr.size()));
    for (int i = 0; i < items; ++i) {
        const TConverterParametersRec rec = sws->arr[size_t(i)];
        // The text is the buffer; QString keeps a NUL after its last unit.
        char16_t *buffer = reinterpret_cast<char16_t *>(text.data());
        const qsizetype length = text.size();
        insert_positions.Clear();
        current_search_num = i;
        PrepareFirst(
            buffer, -1, 0,
            [this, buffer, length](TSearchAndDoEngine *, TSearchFound_Rec &found) {
                return hitFound(found, buffer, length);
            },
            {});
        if (rec.params & CONV_SPAN) {
            applySpan(rec, buffer, length);
        } else if (rec.params & CONV_REMOVE_ALL_TAGS) {
            text = TextWithoutMarkup(text, rec.asterisk_search);
            break;  // the tags are gone: the instructions after this one are not applied
        } else if (!(rec.params & CONV_ADD)) {
            SearchAndDo(sws->SearchWordRecPtr(i), i);
        }
        if (!appliedInstructionInPlace(text))
            text = appliedInstruction(buffer, length);
    }
    PrepareFirst(nullptr, -1, 0, {}, {});
    plain.StoreTextDirect(std::move(text));
}

bool TFormatmill::hitFound(TSearchFound_Rec &found, char16_t *buffer, qsizetype bufferLength)
{
    const auto *start = static_cast<const char16_t *>(found.start_of_memory);
    const qsizetype place = static_cast<const char16_t *>(found.where_hit_started) - start;
    if (start != buffer || place < 0 || place > bufferLength || size_t(current_search_num) >= sws->arr.size())
        return true;
    const qsizetype hitLength = std::min<qsizetype>(std::max(found.exact_hit_len, 0), bufferLength - place);
    const TConverterParametersRec &rec = sws->arr[size_t(current_search_num)];
    char16_t *hit = buffer + place;

    int32_t number = 0;
    if (rec.number_pos > 0 && hitLength > 0) {
        const qsizetype last = std::min<qsizetype>(hitLength, rec.convert_from.size());
        for (qsizetype k = 0; k < last; ++k) {
            if (rec.convert_from.at(k) != QChar(DIGITS_CODE))
                continue;
            qsizetype end = k;
            while (end < hitLength && hit[end] >= u'0' && hit[end] <= u'9')
                ++end;
            bool ok = false;
            const int value = QString::fromUtf16(hit + k, end - k).toInt(&ok);
            number = ok ? value : 0;
            break;
        }
    }

    const bool confirming = rec.flags & CONV_CONFIRM;
    if (confirming && confirm_status < 8) {
        const qsizetype contextStart = std::max<qsizetype>(0, place - 25);
        const qsizetype contextLength = std::min<qsizetype>(50, bufferLength - contextStart);
        QString context = QString::fromUtf16(buffer + contextStart, contextLength);
        context.remove(QChar(ConversionFiller));
        // The question shows what was found and what it becomes, tabs and
        // line ends in their readable form, not the instruction's own line.
        QString found = QString::fromUtf16(hit, hitLength);
        found.remove(QChar(ConversionFiller));
        const QString rule = u'"' + EncodedCRLFTABToReadableStr(found) + QStringLiteral("\" -> \"") +
                             EncodedCRLFTABToReadableStr(replacementWithNumber(rec, number)) + u'"';
        confirm_status = uint16_t(fOnConfirmMessage(context, rule));
    }
    if (confirming && confirm_status != ConfirmYes && confirm_status != ConfirmYesToAll)
        return true;

    const qsizetype T = rec.convert_to.size();
    const qsizetype F = rec.convert_from.size();
    const qsizetype H = hitLength;
    auto writeWithFillers = [&](const QString &replacement) {
        std::copy_n(reinterpret_cast<const char16_t *>(replacement.utf16()), replacement.size(), hit);
        std::fill(hit + replacement.size(), hit + H, ConversionFiller);
    };
    auto splice = [&] {
        insert_positions.Add({current_search_num, number, int32_t(place), int32_t(H)});
    };

    if (rec.number_pos > 0 && rec.convert_to.contains(QChar(DIGITS_CODE))) {
        // The number goes in whatever the lengths.
        const QString replacement = replacementWithNumber(rec, number);
        if (replacement.size() <= H)
            writeWithFillers(replacement);
        else
            splice();
    } else if (T == F && T == H) {
        std::copy_n(reinterpret_cast<const char16_t *>(rec.convert_to.utf16()), T, hit);
    } else if (T == F && H > T) {
        // The text keeps its length: what the hit held of line breaks and
        // tabs stays after the replacement, the rest of the room is blanks.
        const qsizetype crs = std::count(hit, hit + H, u'\r');
        const qsizetype tabs = std::count(hit, hit + H, u'\t');
        std::copy_n(reinterpret_cast<const char16_t *>(rec.convert_to.utf16()), T, hit);
        qsizetype at = T;
        for (qsizetype n = 0; n < crs && at < H; ++n)
            hit[at++] = u'\r';
        for (qsizetype n = 0; n < tabs && at < H; ++n)
            hit[at++] = u'\t';
        std::fill(hit + at, hit + H, u' ');
    } else if (T < F && T <= H) {
        writeWithFillers(rec.convert_to);
    } else {
        // Longer than the hit (also where wildcards matched fewer characters
        // than the search text has): spliced in once the search is done.
        splice();
    }
    return true;
}

void TFormatmill::applySpan(const TConverterParametersRec &rec, char16_t *buffer, qsizetype bufferLength)
{
    qsizetype end = 0;
    while (end < bufferLength && buffer[end] != 0)
        ++end;
    const QStringView text(buffer, end);
    const qsizetype left = text.indexOf(rec.convert_from_left);
    if (left < 0)
        return;
    const qsizetype right = text.indexOf(rec.convert_from_right, left + rec.convert_from_left.size());
    if (right < 0)
        return;
    const qsizetype spanLength = right + rec.convert_from_right.size() - left;
    if (rec.convert_to.size() <= spanLength) {
        std::copy_n(reinterpret_cast<const char16_t *>(rec.convert_to.utf16()), rec.convert_to.size(), buffer + left);
        std::fill(buffer + left + rec.convert_to.size(), buffer + left + spanLength, ConversionFiller);
    } else {
        insert_positions.Add({current_search_num, 0, int32_t(left), int32_t(spanLength)});
    }
}

bool TFormatmill::appliedInstructionInPlace(QString &text)
{
    // The pass appliedInstruction makes, without writing: what the text
    // becomes, and how far ahead of or behind the character read each
    // character written stands. Records that pass passes over are marked so
    // here (their place -1, before every place it reads at).
    const qsizetype length = text.size();
    const char16_t *buffer = reinterpret_cast<const char16_t *>(text.constData());
    const int count = insert_positions.Count();
    const int items = sws->Count();
    qsizetype pos = 0;
    qsizetype out = 0;
    qsizetype lowest = 0;   // the written place less the place read, at its least
    qsizetype highest = 0;  // and at its most
    int next = 0;
    int lastTaken = -1;
    while (pos < length || next < count) {
        while (next < count) {
            TInsertedTextRec &record = insert_positions.Item(next);
            if (record.text_convert_num < items && size_t(record.text_convert_num) < sws->arr.size() &&
                record.hit_place_in_chars >= pos && record.hit_place_in_chars <= length)
                break;
            record.hit_place_in_chars = -1;
            ++next;
        }
        const qsizetype stop = next < count ? insert_positions.Item(next).hit_place_in_chars : length;
        out += (stop - pos) - std::count(buffer + pos, buffer + stop, ConversionFiller);
        pos = stop;
        lowest = std::min(lowest, out - pos);
        if (next >= count)
            break;
        const TInsertedTextRec &record = insert_positions.Item(next);
        out += replacementWithNumber(sws->arr[size_t(record.text_convert_num)], record.hit_number).size();
        pos = std::min<qsizetype>(length, pos + std::max(record.exact_hit_len, 0));
        highest = std::max(highest, out - pos);
        lastTaken = next++;
    }
    auto replacementOf = [this](const TInsertedTextRec &record) {
        return replacementWithNumber(sws->arr[size_t(record.text_convert_num)], record.hit_number);
    };
    if (highest <= 0) {
        // Never written ahead of what is read: front to back.
        char16_t *b = reinterpret_cast<char16_t *>(text.data());
        qsizetype w = 0;
        pos = 0;
        for (int r = 0; r <= count; ++r) {
            if (r < count && insert_positions.Item(r).hit_place_in_chars < 0)
                continue;
            const qsizetype stop = r < count ? insert_positions.Item(r).hit_place_in_chars : length;
            for (; pos < stop; ++pos)
                if (b[pos] != ConversionFiller)
                    b[w++] = b[pos];
            if (r == count)
                break;
            MyYieldProcess();
            const TInsertedTextRec &record = insert_positions.Item(r);
            converted_str = replacementOf(record);
            std::copy_n(reinterpret_cast<const char16_t *>(converted_str.utf16()), converted_str.size(), b + w);
            w += converted_str.size();
            pos = std::min<qsizetype>(length, pos + std::max(record.exact_hit_len, 0));
        }
        text.truncate(w);
        return true;
    }
    if (lowest < 0)
        return false;
    // Never written behind what is read: the text grows to what it becomes
    // and is made back to front.
    text.resize(out);
    char16_t *b = reinterpret_cast<char16_t *>(text.data());
    qsizetype w = out;
    qsizetype read = length;
    auto copyBackDownTo = [&](qsizetype from) {
        while (read > from) {
            --read;
            if (b[read] != ConversionFiller)
                b[--w] = b[read];
        }
    };
    for (int r = lastTaken; r >= 0; --r) {
        const TInsertedTextRec &record = insert_positions.Item(r);
        if (record.hit_place_in_chars < 0)
            continue;
        MyYieldProcess();
        copyBackDownTo(std::min<qsizetype>(length, record.hit_place_in_chars + std::max(record.exact_hit_len, 0)));
        const QString replacement = replacementOf(record);
        w -= replacement.size();
        std::copy_n(reinterpret_cast<const char16_t *>(replacement.utf16()), replacement.size(), b + w);
        read = record.hit_place_in_chars;
    }
    copyBackDownTo(0);
    if (lastTaken >= 0)
        converted_str = replacementOf(insert_positions.Item(lastTaken));
    return true;
}

QString TFormatmill::appliedInstruction(const char16_t *buffer, qsizetype bufferLength)
{
    // One pass: fillers go, pending replacements go in at their hits'
    // places in the buffer as the search saw it. A hit that overlaps one
    // already replaced is passed over.
    qsizetype grows = 0;
    for (int r = 0; r < insert_positions.Count(); ++r)
        grows += sws->arr.size() > size_t(insert_positions.Item(r).text_convert_num)
                     ? sws->arr[size_t(insert_positions.Item(r).text_convert_num)].convert_to.size() + 12
                     : 0;
    QString out;
    out.reserve(bufferLength + grows);
    qsizetype pos = 0;
    int next = 0;
    const int count = insert_positions.Count();
    const int items = sws->Count();
    while (pos < bufferLength || next < count) {
        while (next < count && (insert_positions.Item(next).text_convert_num >= items ||
                                size_t(insert_positions.Item(next).text_convert_num) >= sws->arr.size() ||
                                insert_positions.Item(next).hit_place_in_chars < pos ||
                                insert_positions.Item(next).hit_place_in_chars > bufferLength))
            ++next;
        const qsizetype stop = next < count ? insert_positions.Item(next).hit_place_in_chars : bufferLength;
        for (; pos < stop; ++pos)
            if (buffer[pos] != ConversionFiller)
                out.append(QChar(buffer[pos]));
        if (next >= count)
            break;
        MyYieldProcess();
        const TInsertedTextRec &record = insert_positions.Item(next);
        converted_str = replacementWithNumber(sws->arr[size_t(record.text_convert_num)], record.hit_number);
        out.append(converted_str);
        pos = std::min<qsizetype>(bufferLength, pos + std::max(record.exact_hit_len, 0));
        ++next;
    }
    return out;
}

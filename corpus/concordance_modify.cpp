#include "corpus/concordance_modify.h"

#include "core/chosenfilesbase_private.h"
#include "corpus/concordance_document.h"
#include "corpus/concordance_list.h"
#include "corpus/sourcetext_edits.h"
#include "outside/base_headingsu.h"
#include "outside/file_insertion.h"
#include "outside/file_utils.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Content kinds that are no plain text of their own: editing their bytes
// would damage the archive or document they stand for.
constexpr uint8_t NotPlainTextKinds = fcInZip | fcDocument | fcZippedDocument;

bool IsControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control; }

bool HoldsNoQuoteOrControl(const QString &text)
{
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return c == QLatin1Char('"') || IsControl(c); });
}

void Skip(TSourceTextRun &run, int32_t line, const QString &file, TSourceTextSkipReason reason)
{
    run.report.skipped.append({line, file, reason});
}

// Text as a line shows it, for comparing a hit in the file with its line:
// tags dropped (an unclosed one to the end) and every run of blanks and
// control characters one space.
QString Comparable(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool inTag = false;
    for (const QChar c : text) {
        if (inTag) {
            inTag = c != QLatin1Char('>');
            continue;
        }
        if (c == QLatin1Char('<')) {
            inTag = true;
        } else if (c.isSpace() || IsControl(c)) {
            if (!out.endsWith(QLatin1Char(' ')))
                out.append(QLatin1Char(' '));
        } else {
            out.append(c);
        }
    }
    return out;
}

// Whether the hit read from the file is what the line shows from its
// midpoint on.
bool HitMatchesLine(const QString &hitText, const QString &lineText, int32_t midpoint)
{
    if (midpoint < 0 || midpoint >= lineText.size())
        return false;
    const QString hit = Comparable(hitText);
    return !hit.trimmed().isEmpty() && Comparable(QStringView(lineText).mid(midpoint)).startsWith(hit);
}

// A line's text read for an edit, with its encoding and its hit.
struct TTextAtHit {
    QString fileName;
    QByteArray bytes;
    TSourceTextEncoding encoding;
    TSourceStretch hit;
};

bool LoadTextAtHit(TConcordanceList &lines, int32_t i, TSourceTextRun &run, TTextAtHit &text)
{
    const TConcordanceEntry *line = lines.Line(i);
    T_WholeConcordHolder *document = lines.Document();
    const int32_t row = line ? lines.SourceFileIndex(line->fData) : -1;
    if (!document || row < 0) {
        Skip(run, i, QString(), TSourceTextSkipReason::Missing);
        return false;
    }
    const TConcordEntryRec &r = line->fData;
    const TConcordFilenameEntryRecPlus source = document->Filenames().FilenameData(row);
    text.fileName = source.base.full_filename;
    const uint8_t kind = source.other_data.KindOfFile[0];
    const auto skip = [&](TSourceTextSkipReason reason) {
        Skip(run, i, text.fileName, reason);
        return false;
    };
    // By the name's own bytes: a text whose name is not UTF-8 is changed too.
    const QByteArray native = NativeFileName(text.fileName);
    struct stat entry {};
    if (text.fileName.isEmpty() || ::lstat(native.constData(), &entry) != 0)
        return skip(TSourceTextSkipReason::Missing);
    // A link would be replaced by the saved copy; other kinds of file are no
    // text at all.
    if ((kind & NotPlainTextKinds) || !S_ISREG(entry.st_mode))
        return skip(TSourceTextSkipReason::NotPlainText);
    // The changed text takes the old one's name by a rename in its folder.
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    if (!FileMayBeChanged(text.fileName) || ::access(folder.constData(), W_OK) != 0)
        return skip(TSourceTextSkipReason::ReadOnly);
    QFile file;
    if (!OpenNamedFile(file, text.fileName, QIODevice::ReadOnly) || file.size() >= MaxDodgyTextFileSize)
        return skip(TSourceTextSkipReason::ReadOnly);
    text.bytes = file.readAll();
    if (text.bytes.size() != file.size())
        return skip(TSourceTextSkipReason::ReadOnly);
    if (FileBufferType(QByteArrayView(text.bytes).first(std::min<qsizetype>(text.bytes.size(), 8))) &
        (fcDocument | fcZippedDocument))
        return skip(TSourceTextSkipReason::NotPlainText);
    text.encoding = SourceTextEncodingOf(text.bytes, source.other_data.IsUTF16, kind,
                                         uint32_t(lines.CodepageFromLCID()));
    if (!SourceStretchAt(text.bytes, qsizetype(r.byte_position), r.hit_characters, text.encoding, text.hit) ||
        !HitMatchesLine(text.hit.text, line->LineText(), r.midpoint))
        return skip(TSourceTextSkipReason::HitNotThere);
    return true;
}

// Makes the edits in line i's text once it has its backup, then moves the
// hits of that text (line i's too) to where their bytes went. A dated run
// first saves the change's log line as pending (beginLog, given the changed
// text) and logs it once the text is saved, so that a run ended in between
// leaves the next one a line to log, never a change it cannot tell from the
// text's own. True when the text was changed.
template <class BeginLog>
bool CommitEdits(TConcordanceList &lines, int32_t i, const TTextAtHit &text, const QList<TSourceTextEdit> &edits,
                 TSourceTextRun &run, BeginLog &&beginLog)
{
    if (edits.isEmpty())
        return false;
    if (!BackUpSourceTextOnce(text.fileName, run.backed_up)) {
        Skip(run, i, text.fileName, TSourceTextSkipReason::NoBackup);
        return false;
    }
    const QByteArray changed = WithSourceTextEdits(text.bytes, edits);
    if (run.dated && !beginLog(changed)) {
        Skip(run, i, text.fileName, TSourceTextSkipReason::LogFailed);
        return false;
    }
    if (!SaveBytesAtomically(text.fileName, changed)) {
        if (run.dated)
            DropPendingSourceTextChange();
        Skip(run, i, text.fileName, TSourceTextSkipReason::WriteFailed);
        return false;
    }
    const int32_t fileNumber = lines.Line(i)->fData.filename_num;
    for (int32_t j = 0; j < lines.Count(); ++j) {
        TConcordanceEntry *other = lines.Line(j);
        if (!other || other->fData.filename_num != fileNumber)
            continue;
        const int64_t moved = PositionAfterSourceTextEdits(other->fData.byte_position, edits);
        other->fData.byte_position = uint32_t(std::clamp<int64_t>(moved, 0, UINT32_MAX));
    }
    ++run.count;
    if (run.dated && !LogPendingSourceTextChange()) {
        // The run says so at its end; a later run must not log it again.
        DropPendingSourceTextChange();
        run.report.not_logged.append(i);
    }
    return true;
}

QString ReasonText(TSourceTextSkipReason reason)
{
    switch (reason) {
    case TSourceTextSkipReason::Missing: return QStringLiteral("not found");
    case TSourceTextSkipReason::ReadOnly: return QStringLiteral("cannot be changed");
    case TSourceTextSkipReason::NotPlainText: return QStringLiteral("not a plain text file");
    case TSourceTextSkipReason::HitNotThere: return QStringLiteral("changed since the concordance was made");
    case TSourceTextSkipReason::BadSetText: return QStringLiteral("set text cannot be made a tag");
    case TSourceTextSkipReason::NotEncodable: return QStringLiteral("not in the text's code page");
    case TSourceTextSkipReason::NoBackup: return QStringLiteral("no .original copy could be made");
    case TSourceTextSkipReason::WriteFailed: return QStringLiteral("could not be saved");
    case TSourceTextSkipReason::LogFailed: return QStringLiteral("the modification log could not be read or saved");
    }
    return {};
}

// Missing and read-only texts are passed over quietly; everything else a run
// left alone is told once, at its end.
void TellWhatWasLeftAlone(const TSourceTextModifyReport &report)
{
    QStringList lines;
    if (report.refused)
        lines << QStringLiteral("The initials or the joining character cannot be written into a text.");
    for (const TSourceTextSkip &skip : report.skipped)
        if (skip.reason != TSourceTextSkipReason::Missing && skip.reason != TSourceTextSkipReason::ReadOnly)
            lines << QStringLiteral("line %1: %2: %3").arg(skip.line + 1).arg(skip.file, ReasonText(skip.reason));
    if (!lines.isEmpty())
        lines.prepend(QStringLiteral("Some source texts were left as they were:"));
    // The changes were made: only their lines in the log are missing.
    if (!report.not_logged.isEmpty())
        lines << QStringLiteral("%1 changes made could not be logged in %2.")
                     .arg(report.not_logged.size())
                     .arg(FileNameForDisplay(SourceTextModificationLogName()));
    if (lines.isEmpty())
        return;
    NotifyMessage(TNoticeKind::Warning, QStringLiteral("Modify Source Texts"), lines.join(QLatin1Char('\n')));
}

}  // namespace

bool SourceTextInitialsAcceptable(const QString &initials)
{
    return HoldsNoQuoteOrControl(initials) && !initials.contains(QLatin1Char('<')) &&
           !initials.contains(QLatin1Char('>'));
}

bool SetTextAcceptable(const QString &setText)
{
    QStringView inner(setText);
    if (inner.startsWith(QLatin1Char('<')))
        inner = inner.sliced(1);
    if (inner.endsWith(QLatin1Char('>')))
        inner.chop(1);
    return HoldsNoQuoteOrControl(setText) && !inner.contains(QLatin1Char('<')) && !inner.contains(QLatin1Char('>'));
}

bool JoiningCharacterAcceptable(QChar c)
{
    return !c.isNull() && c != QLatin1Char(' ') && c != QLatin1Char('<') && c != QLatin1Char('>') && !IsControl(c) &&
           !c.isSurrogate();
}

QString SetTextTagText(const QString &setText, const QString &initials)
{
    if (initials.isEmpty())
        return setText;
    const QString attribute = QStringLiteral(" tid=\"") + initials + QLatin1Char('"');
    if (!setText.endsWith(QLatin1Char('>')))
        return setText + attribute;
    // The attribute goes inside a set text that is already a tag.
    const qsizetype close = setText.endsWith(QStringLiteral("/>")) && setText.size() > 2 ? setText.size() - 2
                                                                                         : setText.size() - 1;
    return setText.left(close) + attribute + setText.mid(close);
}

bool InsertTagAtHit(TConcordanceList &lines, int32_t i, const QString &tagText, TSourceTextRun &run)
{
    TTextAtHit text;
    if (!LoadTextAtHit(lines, i, run, text))
        return false;
    const QString tag = MakeUserTag(tagText);
    QByteArray tagBytes;
    if (!EncodedForSourceText(tag, text.encoding, tagBytes)) {
        Skip(run, i, text.fileName, TSourceTextSkipReason::NotEncodable);
        return false;
    }
    const int64_t position = lines.Line(i)->fData.byte_position;
    return CommitEdits(lines, i, text, {{qsizetype(position), 0, tagBytes}}, run, [&](const QByteArray &changed) {
        QString logged;
        return BeginLoggedSourceTextChange(tagText, text.fileName, run.initials, run.time_stamp,
                                           run.SW_char.isNull() ? QString() : QString(run.SW_char), position,
                                           TSourceTextAction::Set, changed, logged);
    });
}

bool JoinSearchWordInText(TConcordanceList &lines, int32_t i, TSourceTextRun &run)
{
    TTextAtHit text;
    if (!LoadTextAtHit(lines, i, run, text))
        return false;
    QByteArray replacement;
    if (!EncodedForSourceText(QString(run.SW_char), text.encoding, replacement)) {
        Skip(run, i, text.fileName, TSourceTextSkipReason::NotEncodable);
        return false;
    }
    const int64_t position = lines.Line(i)->fData.byte_position;
    QList<TSourceTextEdit> edits = SpaceReplacementEdits(text.hit, text.encoding, replacement);
    if (edits.isEmpty())
        return false;

    // The tag marking the place: with a log, the one the log gives this
    // change; else the initials and the count of lines changed so far.
    QString tag;
    if (run.dated) {
        if (!NextSourceTextModificationTag(run.initials, tag)) {
            Skip(run, i, text.fileName, TSourceTextSkipReason::LogFailed);
            return false;
        }
    } else if (!run.initials.isEmpty()) {
        tag = MakeUserTag(run.initials + QString::number(run.count));
    }
    if (!tag.isEmpty()) {
        QByteArray tagBytes;
        if (!EncodedForSourceText(tag, text.encoding, tagBytes)) {
            Skip(run, i, text.fileName, TSourceTextSkipReason::NotEncodable);
            return false;
        }
        edits.prepend({qsizetype(position), 0, tagBytes});
    }
    return CommitEdits(lines, i, text, edits, run, [&](const QByteArray &changed) {
        QString logged;
        return BeginLoggedSourceTextChange(text.hit.text, text.fileName, run.initials, run.time_stamp,
                                           QString(run.SW_char), position, TSourceTextAction::SearchWord, changed,
                                           logged);
    });
}

int32_t TConcordanceList::ModifySourceTexts(TModifySourceTexts how, QChar SW_char, const QString &initials,
                                            bool dated)
{
    const int32_t result = TMVBaseList::ModifySourceTexts(how, SW_char, initials, dated);
    if (how == mst_none)
        return result;
    // The run yields to the window on every line; a second run asked for
    // meanwhile (of this list or of another in the same run) would edit the
    // texts under the first one's feet.
    TRunContext &context = Document() ? Document()->Run() : ProcessRunContext();
    const TReentryGuard busy(context.ModifyingSourceTexts);
    if (!busy.entered())
        return 0;
    LastModifyReport = TSourceTextModifyReport();
    // A change an ended run made and could not log is logged first, in the
    // order it was made (a dated change of this run would finish it too).
    FinishPendingSourceTextChange();
    TSourceTextRun run;
    run.how = how;
    run.SW_char = SW_char;
    run.initials = initials;
    run.dated = dated;
    run.time_stamp = TimeStampString();
    const bool joining = how == mst_search_word && !SW_char.isNull();
    if (!SourceTextInitialsAcceptable(initials) || (joining && !JoiningCharacterAcceptable(SW_char))) {
        run.report.refused = true;
        LastModifyReport = run.report;
        TellWhatWasLeftAlone(LastModifyReport);
        return 0;
    }
    const int8_t setColumn = ListType() <= MaxListType ? PredefinedSetColumnNumber[size_t(ListType())] : -1;
    for (int32_t i = 0; i < Count(); ++i) {
        const TConcordanceEntry *line = Line(i);
        if (!line)
            continue;
        MyYieldProcess();
        switch (how) {
        case mst_set: {
            const QString setText = setColumn >= 0 ? GetACategoryString(i, setColumn) : QString();
            if (setText.isEmpty())
                break;
            if (!SetTextAcceptable(setText)) {
                Skip(run, i, QString(), TSourceTextSkipReason::BadSetText);
                break;
            }
            InsertTagAtHit(*this, i, SetTextTagText(setText, initials), run);
            break;
        }
        case mst_search_word: {
            if (!joining || !fpatrao)
                break;
            if (!fpatrao->SearchWords().GetTypedSearchWord(line->fData.sw_number).contains(QLatin1Char(' ')))
                break;
            JoinSearchWordInText(*this, i, run);
            break;
        }
        default:
            break;
        }
    }
    LastModifyReport = run.report;
    TellWhatWasLeftAlone(LastModifyReport);
    return run.count;
}

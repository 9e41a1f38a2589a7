/*
 * Converts a set of old files and reports each result to a view. Run first reports the skipped
 * files; then CheckFiles either lists a file in listed_ or refuses it, and ConvertFiles takes the
 * listed ones one at a time through ProcessItem: layout check, load, conversion, save, release,
 * outcome. These steps share members, above all list (the kind), wide (the name) and failure_ (the
 * reason reported), so their order matters. An ordinary failure costs one file, while
 * ELegacyliftEventFailed is passed on up to Run and ends the run.
 */
#include "programs/legacylift/conversion_run.h"

#include "programs/legacylift/codepage16.h"
#include "programs/legacylift/legacy_state.h"
#include "programs/legacylift/old_conversion.h"

#include "core/work_derived.h"
#include "outside/my_types.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QScopedValueRollback>

#include <exception>
#include <functional>

#include <sys/stat.h>

namespace {

// Old kinds below this are accepted into the run's list as they are.
constexpr list_type kFirstUnacceptedOldKind = 42;

// The key of the run's answers for lists that name no language.
constexpr int no_stored_language = -1;

QString S(const char *text) { return QString::fromUtf8(text); }

QString Count(int n) { return QLocale().toString(n); }

QString TodayText() { return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat); }

// A file as the system knows it, so that a second name of one file (a link,
// a folder reached twice) is still the same file.
using TFileIdentity = QPair<quint64, quint64>;

bool IdentityOf(const QString &name, TFileIdentity &identity)
{
    // stat follows a symbolic link, so a link and its target give the same pair. A file that
    // cannot be examined gives false and leaves identity as it was.
    struct stat st {};
    if (::stat(NativeFileName(name).constData(), &st) != 0)
        return false;
    identity = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

// The cleaned paths are compared first, which also works for a file that does not exist yet:
// "a/./b" equals "a/b". By identity, two names are the same file only when both can be examined.
bool SameFile(const QString &a, const QString &b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    TFileIdentity first, second;
    return IdentityOf(a, first) && IdentityOf(b, second) && first == second;
}

// The names a converted copy of an old file may take: the kind's extension
// is added to a name without one, and the kind is not known before the file
// is read.
QStringList PossibleSavedNames(const QString &destination)
{
    QStringList names;
    for (const list_type kind : {ListTypeOf(TListKind::WordList), ListTypeOf(TListKind::Concordance)})
        if (!names.contains(SavedNameOf(destination, kind)))
            names << SavedNameOf(destination, kind);
    return names;
}

void RunProblem(const QString &text) { NotifyMessage(TNoticeKind::Error, S("Error"), text); }

// The closing line of a run that was stopped: who stopped it, and how many
// of the listed files it converted before.
QString StoppedOutcome(bool byUser, int converted, int listed)
{
    // The last figure is a difference, so it takes in failed files as well as those not reached:
    // with 5 listed and 2 converted the line ends in "2 of 5 Morvelin files converted, 3 not
    // converted."
    const QString who = byUser ? S("you pressed Stop") : S("the suite asked the run to stop");
    return S("Escaped: ") + who + S(". ") + Count(converted) + S(" of ") + Count(listed) +
           (listed == 1 ? S(" Morvelin file") : S(" Morvelin files")) + S(" converted, ") +
           Count(listed - converted) + S(" not converted.");
}

}  // namespace

// -------------------------------------------------------------------- run

void TConversionRun::Run(const QStringList &files, const QList<QPair<QString, QString>> &skipped,
                         const QSet<QString> &zipMembers, const TConversionFolders &folders,
                         TConversionRunView &view)
{
    // The view is kept by address and not owned, so it has to live as long as the run uses it.
    view_ = &view;
    folders_ = folders;
    listed_.clear();
    written_.clear();
    // The answers about languages last for one run; a new run asks again.
    answers_.clear();
    notConverted_ = 0;
    view.RunStarting();
    // The total includes the skipped files, because they are counted in notConverted_ too.
    const int listed = int(files.size() + skipped.size());
    // The old units' notes are about the run (a missing language file, a
    // code page put right for a language), not the file in hand: each
    // stands on its own line, once a run.
    // While the run lasts the old units' notes go to its results, and the
    // missing language-information file is told once.
    QSet<QString> told;
    // The former sink comes back on every way out of Run. That is needed because the lambda refers
    // to told, a local variable; told is declared first and so outlives the sink.
    const QScopedValueRollback<std::function<void(const QString &)>> notes(
        LegacyState().note_sink, [this, &told](const QString &note) {
            if (!told.contains(note)) {
                told.insert(note);
                view_->AddResult(QString(), S("note: ") + note);
            }
        });
    LegacyState().langinfo_missing_told = false;
    try {
        for (const auto &[name, why] : skipped) {
            NotConverted(name, why);
            view.TellNonMVFile(FileNameForDisplay(name));
        }
        CheckFiles(files, zipMembers);
        // Counts the accepted files. With 10 files given, none skipped, 7 accepted and 6
        // converted, the closing line speaks of 7 found and 6 converted, and of 4 of 10 not
        // converted: three refusals and one failure.
        const int items = int(listed_.size());
        const int converted = ConvertFiles();
        if (view.Stopped())
            view.ShowOutcome(StoppedOutcome(view.StoppedByUser(), converted, items));
        else
            view.ShowOutcome(S("Found ") + Count(items) + S(" Morvelin files & converted ") + Count(converted) +
                             S("; ") + Count(notConverted_) + S(" of ") + Count(listed) + S(" files not converted"));
    } catch (const ELegacyliftEventFailed &e) {
        view.ShowOutcome(S("Stopped: ") + QString::fromLatin1(e.what()) + S(" failed"));
        RunProblem(S("The run stopped: the program following it reported a failure from ") +
                   QString::fromLatin1(e.what()) + u'.');
    } catch (const std::exception &e) {
        view.ShowOutcome(QString());
        RunProblem(S("The run stopped: ") + QString::fromLocal8Bit(e.what()));
    }
}

// Messages are let through before each file so that a press of Stop can arrive. Files after a stop
// are neither listed nor counted as not converted.
void TConversionRun::CheckFiles(const QStringList &files, const QSet<QString> &zipMembers)
{
    const int toCheck = int(files.size());
    for (int i = 0; i < toCheck; ++i) {
        if (view_->StopWanted())
            break;
        view_->ProcessMessages();
        MyYieldProcess();
        view_->ShowChecking(i + 1, toCheck);
        PrepareItem(files[i], zipMembers.contains(files[i]));
    }
}

int TConversionRun::ConvertFiles()
{
    const int items = int(listed_.size());
    view_->ConversionStarting(items);
    int converted = 0;
    for (int i = 0; i < items; ++i) {
        if (view_->StopWanted())
            break;
        view_->ShowConverting(i, items);
        if (ProcessItem(i))
            ++converted;
        // The progress moves on after a failed file too; converted counts the successes.
        view_->ShowFilesDone(i + 1);
    }
    return converted;
}

// Reached at most once for an entry of the run, by refusal, by layout or by outcome; the closing
// figures depend on that.
void TConversionRun::NotConverted(const QString &name, const QString &why)
{
    ++notConverted_;
    view_->AddResult(name, why);
}

// Returns the name to save under, or an empty string with Why set. list must already hold the kind
// of this file, because the saved name depends on it. Missing folders are made here and noted in
// madeFolders_, so that a later failure can take them away again.
QString TConversionRun::DestinationOf(const QString &FileName, QString &Why)
{
    madeFolders_.clear();
    const QString destination =
        SavedNameOf(ConvertedFileDestination(FileName, folders_.copyTo, folders_.baseFolder, folders_.copyFolder),
                    list);
    // "copy to" keeps the old file whatever the folders are.
    if (folders_.copyTo && SameFile(destination, FileName)) {
        Why = S("could not be written: the copy would be written onto the old file");
        return QString();
    }
    // ClashAt sees no clash when the destination is the old file itself, as it is for a conversion
    // in place. A copy that would land there therefore has to be turned away before this call.
    const QString clash = ClashAt(FileName, destination);
    if (!clash.isEmpty()) {
        Why = S("not converted: ") + clash;
        return QString();
    }
    const QString folder = QFileInfo(destination).path();
    // The folders made for the copy, deepest first, go again when it fails.
    for (QString missing = folder; !NamedFileExists(missing); missing = QFileInfo(missing).path()) {
        // For the folder "/out/a/b" with only "/out" present, this notes "/out/a/b" and then
        // "/out/a". It has to be done before MakeNamedFolder, after which new folders could not be
        // told from those that were there.
        madeFolders_ << missing;
        // The top of a path is its own parent, so without this the loop would not end if the top
        // itself were missing.
        if (QFileInfo(missing).path() == missing)
            break;
    }
    QString reason;
    if (!MakeNamedFolder(folder, &reason)) {
        Why = S("could not be written: the folder ") + FileNameForDisplay(folder) + S(" cannot be made: ") + reason;
        return QString();
    }
    return destination;
}

void TConversionRun::RemoveFoldersMade()
{
    // Only an empty folder goes: one that another copy was saved into stays.
    for (const QString &folder : std::as_const(madeFolders_))
        if (!QDir().rmdir(folder))
            break;
    madeFolders_.clear();
}

// Returns the reason why destination may not be written, or an empty string when it may. The tests
// go from what this run has written, to what is on disk, to what sort of file stands there.
QString TConversionRun::ClashAt(const QString &FileName, const QString &destination) const
{
    // This comes before the test for the converter's note, since a copy made earlier in this run
    // carries the note as well and would pass as replaceable. The same old file given twice is let
    // through.
    const QString madeFrom = written_.value(QDir::cleanPath(destination));
    if (!madeFrom.isEmpty() && madeFrom != FileName)
        return S("its copy would replace the copy of ") + FileNameForDisplay(madeFrom);
    if (!NamedFileExists(destination) || SameFile(destination, FileName))
        return QString();
    // In place, a name the save gives the file (an extension added) belongs
    // to another file, which the run converts in its own turn if it is old.
    if (!folders_.copyTo)
        return FileNameForDisplay(QFileInfo(destination).fileName()) + S(" exists");
    // Below the copy folder, a copy an earlier run made (it carries the
    // converter's note) may be made again; anything else there is the
    // user's, a list of the current format the suite made included.
    TMVStored_File_rec rec;
    rec.filename = destination;
    if (NamedFileIsRegular(destination) && IsAMorvelin32BitFile(rec)) {
        if (CarriesConversionNote(destination))
            return QString();
        return S("its copy would replace ") + FileNameForDisplay(destination) +
               S(", a file of the current format that this converter did not make");
    }
    // The same limit as in PrepareItem, so a file that could itself be listed for conversion is
    // named as an old file.
    if (NamedFileIsRegular(destination) && OldFileKind(destination) < kFirstUnacceptedOldKind)
        return S("its copy would replace the old file ") + FileNameForDisplay(destination);
    return S("its copy would replace ") + FileNameForDisplay(destination) +
           S(", which is not a converted file of the current format");
}

// The key is the cleaned path, as ClashAt looks it up. The entry is made after SaveFirstConverted
// has succeeded, so a failed copy does not stand in the way of a later one.
void TConversionRun::Written(const QString &FileName, const QString &destination)
{
    written_.insert(QDir::cleanPath(destination), FileName);
}

// Looks ahead for a copy that would land on one of the files given. Returns the file that would be
// hit and sets CopiedFile to the one whose copy hits it; with no clash it returns an empty string
// and leaves CopiedFile alone. It works from its arguments, so it needs no run in progress.
QString TConversionRun::CopyClash(const QStringList &files, const TConversionFolders &folders, QString &CopiedFile)
{
    if (!folders.copyTo)
        return QString();
    QHash<QString, QString> byPath;
    QHash<TFileIdentity, QString> byIdentity;
    // Both maps are filled before the first copy is looked up, so that a copy is also compared
    // with files further down the list.
    for (const QString &name : files) {
        byPath.insert(QDir::cleanPath(name), name);
        TFileIdentity identity;
        if (IdentityOf(name, identity))
            byIdentity.insert(identity, name);
    }
    for (const QString &name : files) {
        const QString copy = ConvertedFileDestination(name, true, folders.baseFolder, folders.copyFolder);
        for (const QString &saved : PossibleSavedNames(copy)) {
            // The path is tried first and needs no file on disk; the identity then finds a listed
            // file that the copy's name reaches by another route, such as a link.
            QString hit = byPath.value(QDir::cleanPath(saved));
            TFileIdentity identity;
            if (hit.isEmpty() && IdentityOf(saved, identity))
                hit = byIdentity.value(identity);
            if (!hit.isEmpty()) {
                CopiedFile = name;
                return hit;
            }
        }
    }
    return QString();
}

// ------------------------------------------------------------------ files

void TConversionRun::PrepareItem(const QString &name, bool inZip)
{
    bool accepted = false;
    QString why = S("not an old suite file");
    if (inZip) {
        why = S("inside a zip archive, which is not read");
    } else if (!NamedFileIsRegular(name)) {
        why = NamedFileExists(name) ? S("not a regular file") : S("no such file");
    } else {
        // Emptied before OldFileKind, so that a fault found afterwards belongs to this file and
        // not to an earlier one.
        LegacyState().load_fault.clear();
        list = OldFileKind(name);
        if (list < kFirstUnacceptedOldKind) {
            accepted = true;
        } else {
            // A file that cannot be opened says why rather than what it is not.
            if (!LegacyState().load_fault.isEmpty())
                why = LegacyState().load_fault;
            TMVStored_File_rec rec;
            rec.filename = name;
            // Both 32-bit layouts are let onto the list although they are not converted:
            // OldLayoutToConvert turns them away later with reasons of their own, and until then
            // they count among the files found.
            accepted = WasAMorvelin32BitFile(rec);
            rec.filename = name;
            accepted = accepted || IsAMorvelin32BitFile(rec);
        }
    }
    if (accepted) {
        listed_ << name;
        view_->ListFile(name);
    } else {
        wide = name;
        NotConverted(name, why);
        view_->TellNonMVFile(wide);
    }
}

bool TConversionRun::ProcessItem(int i)
{
    view_->ProcessMessages();
    MyYieldProcess();
    const QString name = listed_[i];
    // OldLayoutToConvert tests the file named in wide, so wide has to be set before the call.
    wide = name;
    if (!OldLayoutToConvert(i, name))
        return false;
    starting = 0;
    n_dbase_lists = 1;
    // list still holds the kind of the file checked or loaded last, so it is read again. The
    // loader, the converter and the saved name are all chosen by it.
    list = OldFileKind(wide);
    MyYieldProcess();
    // Emptied so that TellItemOutcome cannot report the reason of an earlier file.
    failure_.clear();
    const bool loaded = LoadItem(i, name);
    const bool done = loaded && ConvertAndSaveItem(name);
    wide = name;
    // The old data is released whether or not the conversion worked, and before the outcome is
    // told, which needs none of it.
    ReleaseOldData();
    TellItemOutcome(i, name, loaded, done);
    view_->ProcessMessages();
    MyYieldProcess();
    return loaded && done;
}

// Each refusal is reported here, and ProcessItem then returns without TellItemOutcome, so that the
// file is not counted twice.
bool TConversionRun::OldLayoutToConvert(int i, const QString &name)
{
    TMVStored_File_rec rec;
    rec.filename = wide;
    if (IsAMorvelin32BitFile(rec)) {
        view_->ShowAlreadyCurrent(i);
        NotConverted(name, S("already in the current format"));
        view_->ProcessMessages();
        view_->TellConversion(wide, conversion_already_current);
        MyYieldProcess();
        return false;
    }
    rec.filename = wide;
    if (WasAMorvelin32BitFile(rec)) {
        NotConverted(name, S("an earlier 32-bit suite file, which is not converted"));
        MyYieldProcess();
        return false;
    }
    return true;
}

// True means that the old data stands ready in the members for ConvertAndSaveItem; when the result
// is false, failure_ holds the reason.
bool TConversionRun::LoadItem(int i, const QString &name)
{
    if (IsListKind(list, TListKind::WordList)) {
        const bool loaded = LoadOldWordlistsWithLanguage(name);
        view_->ShowLoaded(i, loaded);
        return loaded;
    }
    if (IsListKind(list, TListKind::Concordance)) {
        const bool loaded = LoadOldConcordance(name, csr, lang_group, dir_info, file_info, colloc, conc, conc_notes);
        view_->ShowLoaded(i, loaded);
        if (!loaded)
            failure_ = S("load failed: ") + (LegacyState().load_fault.isEmpty() ? S("not readable as an old concordance")
                                                                              : LegacyState().load_fault);
        return loaded;
    }
    // A kind beyond the table of signatures must not be used as an index; it is shown with empty
    // quotes.
    const char *kind = list < old_signature_slots ? old_list_signatures[size_t(list)] : "";
    failure_ = S("an old \"") + QString::fromLatin1(kind) +
               S("\" file, which is not converted (only word lists and concordances are)");
    return false;
}

bool TConversionRun::ConvertAndSaveItem(const QString &name)
{
    return IsListKind(list, TListKind::WordList) ? ConvertAndSaveOldWordlist(name)
                                                 : ConvertAndSaveOldConcordance(name);
}

// SR, s and w are read with one common index, so they are emptied together.
void TConversionRun::ReleaseOldData()
{
    SR.clear();
    s.clear();
    w.clear();
    dir_info.reset();
    file_info.reset();
    colloc.reset();
    conc.reset();
    conc_notes.reset();
}

void TConversionRun::TellItemOutcome(int i, const QString &name, bool loaded, bool done)
{
    if (loaded && done) {
        view_->ShowConverted(i);
        view_->TellConversion(wide, conversion_done);
        return;
    }
    NotConverted(name, failure_.isEmpty() ? S("not converted") : failure_);
    // This file had been shown as loaded, so that mark is taken back before the failure is told. A
    // file that did not load gets just its line in the results here.
    if (loaded) {
        view_->ShowLoaded(i, false);
        view_->TellConversion(wide, conversion_failed);
        view_->TellDudFile(wide);
    }
}

// ----------------------------------------------------- convert and save

template <typename Doc, typename HasData, typename Convert>
bool TConversionRun::ConvertedAndSaved(const QString &FileName, TListKind kind, tool_type tool,
                                       const QString &emptyWhy, HasData hasData, Convert convert)
{
    // Serves both kinds of list: hasData(k) tells whether old list k can be converted, and
    // convert(k, why) returns the new document or null. The destination is settled first, so a
    // clash shows before conversion work is done. After a failure result stays false and the
    // remaining passes of the loop do nothing.
    bool result = true;
    try {
        QString why;
        const QString destination = DestinationOf(FileName, why);
        if (destination.isEmpty()) {
            failure_ = why;
            result = false;
        }
        // At least one slot, so docs.front() exists. If result is still true after the loop, every
        // slot holds a document and the dereference below is valid.
        std::vector<std::unique_ptr<Doc>> docs(size_t(std::max(n_dbase_lists, 1)));
        for (size_t k = 0; k < docs.size(); ++k) {
            if (result && hasData(k)) {
                QCoreApplication::processEvents();
                view_->ProcessMessages();
                QCoreApplication::processEvents();
                docs[k] = convert(k, why);
                result = docs[k] != nullptr;
            } else if (result) {
                failure_ = emptyWhy;
                result = false;
            }
        }
        // Every list of the file has to convert before anything is saved; the first document is
        // then the one written.
        if (result)
            result = SaveFirstConverted(*docs.front(), destination, kind, tool);
        if (result)
            Written(FileName, destination);
    } catch (const ELegacyliftEventFailed &) {
        // This exception goes on up to Run, past the clean-up at the end of the function, so the
        // folders have to be removed here.
        RemoveFoldersMade();
        throw;
    } catch (const std::exception &e) {
        // Other exceptions cost this one file: the reason is kept for TellItemOutcome and the run
        // goes on with the next.
        failure_ = S("conversion failed: ") + QString::fromLocal8Bit(e.what());
        result = false;
    }
    if (!result)
        RemoveFoldersMade();
    return result;
}

bool TConversionRun::SaveFirstConverted(TMorvelinholder &doc, const QString &destination, TListKind kind,
                                        tool_type tool)
{
    doc.ThisList = list;
    // The conversion note becomes the document's only main note. By such a note a later run knows
    // the copy as the converter's own and may replace it, as ClashAt decides.
    doc.MainNotes().clear();
    doc.MainNotes() << ConversionNote(list, TodayText());
    if (!IsListKind(list, kind))
        return true;
    // The save is made as the list's own tool, and the converter's number
    // comes back however the save ends.
    const QScopedValueRollback<tool_type> during(current_tool_var);
    // Has to follow the rollback object, which remembers the tool in force when it is constructed.
    SetCurrentTool(tool);
    QString why;
    if (view_->Save(doc, destination, why))
        return true;
    failure_ = S("could not be written: ") + (why.isEmpty() ? S("the save failed") : why);
    return false;
}

bool TConversionRun::ConvertAndSaveOldConcordance(const QString &FileName)
{
    // The concordance's own language; a file that names none takes the one
    // in force.
    language = csr.language != 0 ? csr.language : LegacyState().current_language;
    return ConvertedAndSaved<T_WholeConcordHolder>(
        FileName, TListKind::Concordance, ConcordancerTool, S("conversion failed: the concordance holds no lines"),
        [this](size_t) { return csr.original_entries > 0 && dir_info && file_info && colloc && conc; },
        [this](size_t, QString &) {
            return ConvertedOldConcordance(list, language, [this](uint32_t lcid) { view_->AdoptLanguage(lcid); },
                                           *conc, *file_info, *dir_info, csr);
        });
}

bool TConversionRun::ConvertAndSaveOldWordlist(const QString &FileName)
{
    return ConvertedAndSaved<T_WholeWordlistHolder>(
        FileName, TListKind::WordList, WordlistTool, S("conversion failed: the list holds no words"),
        [this](size_t k) { return k < SR.size() && SR[k].entries > 0 && s[k] && w[k]; },
        [this](size_t k, QString &why) {
            auto doc = ConvertedOldWordlist(list, language, lang_group,
                                            [this](uint32_t lcid) { view_->AdoptLanguage(lcid); }, w[k], s[k], SR[k],
                                            &why);
            // ConvertedAndSaved sets no reason for a null document, so it is set here.
            if (!doc)
                failure_ = S("conversion failed: ") + why;
            return doc;
        });
}

// ------------------------------------------------------------- word lists

bool TConversionRun::LoadOldWordlistsWithLanguage(const QString &FileName)
{
    // Loads the lists and then settles the language in one of three ways: the check of the top
    // words is satisfied, an answer from earlier in the run fits, or the user is asked.
    try {
        if (!LoadOldWordlists(FileName)) {
            wide = FileName;
            view_->TellDudFile(wide);
            return false;
        }
        // The window offers every language; one it knows becomes the
        // suite's unless it is that already.
        if (language < language_count) {
            textsett_rec32 settings;
            GetTextSettings(settings);
            if (uint32_t(settings.lang_details.LCID) != LanguageToLocaleId(language))
                view_->AdoptLanguage(LanguageToLocaleId(language));
        }
        if (top_freq_words_found) {
            SetCodePageCharTables(LegacyState().current_code_page);
        } else if (OldWordlistFault(w[0].get(), s[0].get(), SR[0]).isEmpty()) {
            // Only a list that can be converted is asked about; one that
            // cannot fails without a question when it is converted.
            const int named = language_was_stored ? int(language) : no_stored_language;
            const auto answered = answers_.constFind(named);
            if (answered != answers_.constEnd())
                TakeLanguage(answered.value());
            else if (view_->AskForLanguage(FileName) && !view_->Stopped())
                answers_.insert(named, language);
        }
    } catch (const ELegacyliftEventFailed &) {
        throw;
    } catch (const std::exception &e) {
        failure_ = S("the language check failed: ") + QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

// Puts the language into the converter's own member, the view and the old units' state together,
// so that they agree, and rebuilds the character tables for the current code page. Without a view,
// that step is left out.
void TConversionRun::TakeLanguage(uint8_t Language)
{
    language = Language;
    if (view_)
        view_->AdoptLanguage(LanguageToLocaleId(language));
    LegacyState().current_language = language;
    SetCodePageCharTables(LegacyState().current_code_page);
}

// Reads the lists of a file one after another. The result is that of the last list read, and a
// list that fails ends the loop, so one bad list fails the whole file.
bool TConversionRun::LoadOldWordlists(const QString &FileName)
{
    starting = 0;
    n_dbase_lists = 1;
    lang_group = Turkish;
    language = lt_unknown;
    // Set back to unknown, so that the language of the file before cannot pass for that of this
    // one.
    LegacyState().current_language = lt_unknown;
    SR.assign(1, save_rec_type());
    s.clear();
    s.resize(1);
    w.clear();
    w.resize(1);
    bool loaded = false;
    for (size_t k = 0;; ++k) {
        MyYieldProcess();
        if (k >= SR.size()) {
            // The three vectors grow in step, so that k is valid in each of them.
            SR.emplace_back();
            s.emplace_back();
            w.emplace_back();
        }
        s[k].reset();
        w[k].reset();
        bool read = false;
        if (k == 0 || loaded) {
            int32_t totalWords = 0;
            read = LoadOldWordList(FileName, starting, n_dbase_lists, outdated_format, more_to_come,
                                   language_was_stored, codepage_changed, lang_group, language, SR[k], s[k], w[k],
                                   totalWords, list, false);
            // A successful read is not enough: a list with a missing block, without entries or of
            // another kind counts as not loaded. CheckLanguageOfList dereferences w[k] and relies
            // on this.
            loaded = read && s[k] && w[k] && SR[k].entries > 0 && IsListKind(list, TListKind::WordList);
        }
        if (loaded)
            CheckLanguageOfList(int(k));
        else if (!read)
            failure_ = S("load failed: ") + (LegacyState().load_fault.isEmpty() ? S("not readable as an old word list")
                                                                               : LegacyState().load_fault);
        else if (!IsListKind(list, TListKind::WordList))
            failure_ = S("load failed: not a word list");
        else
            failure_ = S("load failed: the list holds no words");
        // Another pass needs a good list, more to come and a place to go on from. The first list
        // is read with starting at 0, so going on with 0 would begin at the front again.
        if (!(loaded && starting != 0 && more_to_come))
            break;
    }
    return loaded;
}

// Sets top_freq_words_found, by which LoadOldWordlistsWithLanguage decides whether the language is
// still open. The words of the first list alone are examined; for a later list, or a language
// without a known top word, the result is whether the file stored a language.
void TConversionRun::CheckLanguageOfList(int k)
{
    top_freq_words_found = language_was_stored;
    if (TopWordOfLanguage(language).isEmpty() || k > 0)
        return;
    const QStringList words = TopWordsOfOldList(*w[size_t(k)], SR[size_t(k)].entries, lang_group);
    top_10.clear();
    for (const QString &word : words)
        top_10 += word + u' ';
    top_freq_words_found = TopWordsConfirmLanguage(language, language_was_stored, words);
}

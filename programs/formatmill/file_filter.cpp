// The batch converter's content filter: FoundInText on the reader and
// FilteredAFile on the engine.

#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/conversion_failure_reasons.h"

#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "outside/logging_utilities.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>


namespace {

// Tests keeping_log itself, so callers may log without asking first. The reasons that
// FilteredAFile puts in failure_reason do not depend on the log being kept.
void filterLog(const QString &text)
{
    if (keeping_log)
        AddToLogFile(text, false);
}

// Lets a name be appended directly: "a/b" becomes "a/b/" and "a/b/" stays as it is. An empty
// folder would become "/", the top of the file system, so FilteredAFile refuses a blank folder
// before it calls this.
QString withTrailingDelimiter(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The canonical form of a path that may not exist yet: its folder made
// canonical (when it exists) plus its name.
QString canonicalPath(const QString &path)
{
    const QFileInfo info(path);
    // Qt gives an empty canonical path for a file that does not exist, and that is the signal to
    // resolve the folder alone.
    const QString existing = info.canonicalFilePath();
    if (!existing.isEmpty())
        return existing;
    // If /a/link points to /b, a new /a/link/x.txt comes out as /b/x.txt. When the folder is
    // missing too, the absolute path is used with its links unresolved.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

// Copies source over destination; the destination is replaced only once the
// whole copy is on the disk. Why, naming both, when it could not.
bool copiedWhole(const QString &source, const QString &destination, QString &why)
{
    QFile in;
    // The source is opened before the save begins, so an unreadable source leaves the destination
    // untouched.
    if (!OpenNamedFile(in, source, QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read ") + FileNameForDisplay(source);
        return false;
    }
    QString error;
    const bool ok = SaveFileAtomically(
        destination,
        [&in](QIODevice &out) {
            char buffer[65536];
            for (;;) {
                const qint64 got = in.read(buffer, sizeof buffer);
                // A negative count is a read error and zero is the end of the file. Taking the
                // first for the second would let a cut-off copy pass as whole.
                if (got < 0)
                    return false;
                if (got == 0)
                    return true;
                if (out.write(buffer, got) != got)
                    return false;
            }
        },
        &error);
    if (!ok) {
        why = QStringLiteral("cannot copy ") + FileNameForDisplay(source) + QStringLiteral(" to ") +
              FileNameForDisplay(destination) + QStringLiteral(": ") + error;
        filterLog(why);
    }
    return ok;
}

}  // namespace

// Narrows the text to the region that place selects, then searches only there, with case
// respected. StringFound works both ways: with try_them_all it receives the list entry that
// matched, otherwise it must already hold the text to look for. Empty search strings never match.
bool TPlainTextReaderCType1::FoundInText(const QStringList *AStrings, const QString &before_string,
                                         const QString &between1_string, const QString &between2_string,
                                         QString &StringFound, TFileFilterPlaceType place, bool try_them_all) const
{
    if (try_them_all && (!AStrings || AStrings->isEmpty()))
        return false;
    // The region is a view into this string, which therefore has to live until the search is over.
    const QString text = Text();
    QStringView region(text);
    switch (place) {
    case TFFP_anywhere:
        break;
    case TFFP_before: {
        // An empty marker counts as absent, because indexOf would report it at position 0. With
        // marker "|" the text "abc|def" gives at = 3 and the region "abc".
        const qsizetype at = before_string.isEmpty() ? -1 : text.indexOf(before_string);
        if (at < 0)
            return false;
        region = region.first(at);
        break;
    }
    case TFFP_between: {
        const qsizetype start = between1_string.isEmpty() ? -1 : text.indexOf(between1_string);
        if (start < 0)
            return false;
        // The second marker is sought after the end of the first, so both may be the same. With
        // "*" for each, "x*y*z" gives start 1, from 2 and end 3, which leaves "y".
        const qsizetype from = start + between1_string.size();
        const qsizetype end = between2_string.isEmpty() ? -1 : text.indexOf(between2_string, from);
        if (end < 0)
            return false;
        region = region.mid(from, end - from);
        break;
    }
    }
    if (try_them_all) {
        // The order of the list decides which entry is reported, not the position in the text.
        // FilteredAFile may name a sub-folder after that entry.
        for (const QString &s : *AStrings)
            if (!s.isEmpty() && region.contains(s)) {
                StringFound = s;
                return true;
            }
        return false;
    }
    return !StringFound.isEmpty() && region.contains(StringFound);
}

// Loads the file into plain, searches it, then deletes, moves or copies it. True means the text
// was found and the wanted action did not fail. A file lacking the text gives false even when it
// was copied or moved to PutMissingTo, so a caller has to look at failure_reason to tell a failure
// from a plain mismatch.
bool TFormatmill::FilteredAFile(const QString &fullname, const QString &alternate_dir,
                                const QStringList *search_strings, const QString &text_string,
                                const QString &before_string, const QString &between1_string,
                                const QString &between2_string, TFileFilterType action_wanted,
                                TFileFilterPlaceType place, bool HandleMissing, const QString &PutMissingTo,
                                bool BuildASubDir, bool try_all_search_strings, bool addTXT, bool filterintoUnicode)
{
    // Cleared for each file, or the reason of an earlier one would be reported for this one.
    failure_reason.clear();
    try {
        // Names that are not UTF-8 are taken by their own bytes throughout.
        if (!NamedFileIsRegular(fullname))
            return false;
        MyYieldProcess();
        QString found_text = text_string;
        QString error;
        if (!plain.LoadFromFile(fullname, &error)) {
            failure_reason = why_not_filtered::cannotRead + error;
            filterLog(FileNameForDisplay(fullname) + QStringLiteral(" not filtered: ") + failure_reason);
            return false;
        }
        // This return comes before HandleMissing is looked at, so a file without lines is not
        // passed on to PutMissingTo either.
        if (plain.Count() == 0)
            return false;
        const bool found = plain.FoundInText(search_strings, before_string, between1_string, between2_string,
                                             found_text, place, try_all_search_strings);
        bool result = found;
        const bool missing = !found;
        if (missing) {
            if (!HandleMissing)
                return false;
            // The text was not found, so it must not give its name to a sub-folder.
            found_text.clear();
        }
        if (action_wanted == TFno_filtering)
            return result;

        // A file lacking the text is only ever copied or moved.
        TFileFilterType action = action_wanted;
        // With TFdelete wanted, a file lacking the text is copied to PutMissingTo and its original
        // stays. With TFMove it is still moved.
        if (missing && action == TFdelete)
            action = TFCopy;
        // A file the filter was to remove and leaves is told in the
        // results, as a read-only text the conversion leaves is.
        if ((action == TFdelete || action == TFMove) && IsReadOnlyFile(fullname)) {
            failure_reason = why_not_filtered::readOnly;
            filterLog(FileNameForDisplay(fullname) + QStringLiteral(" not filtered: ") + failure_reason);
            return false;
        }
        if (action == TFdelete) {
            if (!RemoveNamedFile(fullname)) {
                failure_reason = why_not_filtered::cannotDelete;
                filterLog(FileNameForDisplay(fullname) + QStringLiteral(" not filtered: ") + failure_reason);
                return false;
            }
            return result;
        }

        const QString folder = missing ? PutMissingTo : alternate_dir;
        if (folder.trimmed().isEmpty()) {
            failure_reason = why_not_filtered::noFolder;
            filterLog(FileNameForDisplay(fullname) + QStringLiteral(" not filtered: ") + failure_reason);
            return false;
        }
        QString destination_folder = withTrailingDelimiter(folder);
        if (!missing && BuildASubDir && !found_text.isEmpty()) {
            QString sub = found_text;
            // A search text such as "a:b" goes to SafeFileName as "a b".
            sub.replace(u':', u' ');
            destination_folder += SafeFileName(sub) + u'/';
        }
        if (!MakeNamedFolder(destination_folder)) {
            failure_reason = QStringLiteral("cannot make the folder ") + FileNameForDisplay(destination_folder);
            filterLog(failure_reason);
            return false;
        }
        QString destination = destination_folder + QFileInfo(fullname).fileName();
        // "notes" becomes "notes.txt", while "notes.doc" keeps its name.
        if (addTXT && QFileInfo(destination).suffix().isEmpty())
            destination += QStringLiteral(".txt");
        // This has to come before FreeNumberedName, which would find the file's own name taken and
        // produce a numbered duplicate beside it. Canonical paths also recognise the same file
        // when it is reached through a link.
        if (canonicalPath(destination) == canonicalPath(fullname))
            return result;
        // A file (or link) already there is the user's: the copy takes a
        // numbered name beside it instead of replacing it.
        destination = FreeNumberedName(destination);
        // A copy that failed is told in the results, not only in the log.
        const bool copied = copiedWhole(fullname, destination, failure_reason);
        if (filterintoUnicode)
            SaveInUnicode = true;
        if (!missing)
            result = copied;
        // The source goes only after the whole copy is on the disk. If it cannot be removed, both
        // files remain and the result is false.
        if (copied && action == TFMove && !RemoveNamedFile(fullname)) {
            failure_reason = QStringLiteral("cannot delete ") + FileNameForDisplay(fullname) +
                             QStringLiteral(" after moving it");
            filterLog(failure_reason);
            if (!missing)
                result = false;
        }
        return result;
    } catch (const std::exception &e) {
        // An exception ends the work on this file with false and does not reach the caller.
        filterLog(QStringLiteral("cannot filter ") + FileNameForDisplay(fullname) + QStringLiteral(": ") +
                  QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        return false;
    }
}

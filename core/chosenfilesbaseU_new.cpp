/*
 * Fills the set of chosen texts from a saved set or a plain-text list of names, writes it back as
 * either, and lays it out on pages for printing. The extension decides whether a file is taken
 * line by line or goes whole to ReadFromStream of the base class. Both writers hand a callback to
 * SaveFileAtomically, and the temporary copy goes through the same save and load under a name made
 * from the tool's number. Printing works through a painter passed in or one built by the
 * registered source.
 */
#include "core/chosenfilesbaseU_new.h"

#include "outside/binary_stream.h"
#include "outside/code_pages.h"
#include "outside/file_checks.h"
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/my_types.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

// The function-local static is built on first use, so a source can be registered whatever the
// order in which units are initialised.
TPagePainterSource &painterSource()
{
    static TPagePainterSource source;
    return source;
}

QString fromUtf16Bytes(QByteArrayView bytes, bool bigEndian)
{
    QString text;
    text.reserve(bytes.size() / 2);
    // Testing i + 1 drops an odd last byte instead of reading past the end: five bytes give two
    // characters.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const uint8_t first = uint8_t(bytes[i]), second = uint8_t(bytes[i + 1]);
        text.append(QChar(bigEndian ? char16_t((first << 8) | second) : char16_t((second << 8) | first)));
    }
    return text;
}

// A list file's text: by its byte-order mark; without one UTF-8 when the
// bytes are valid UTF-8 (what Linux tools write), else the system code page.
QString listText(const QByteArray &bytes)
{
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
        return fromUtf16Bytes(QByteArrayView(bytes).sliced(2), false);
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF)
        return fromUtf16Bytes(QByteArrayView(bytes).sliced(2), true);
    if (IsUTF8Signature(bytes))
        return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    bool cutOff = false;
    // Bytes that end in the middle of a multi-byte sequence are not taken for UTF-8 here and go to
    // the system code page.
    if (CheckedUTF(bytes, cutOff) && !cutOff)
        return QString::fromUtf8(bytes);
    return ConvertedToWideString(bytes, GetACP());
}

QString extensionOf(const QString &fileName)
{
    // The folder is taken off first, so a dot in a folder name does not start an extension:
    // "my.texts/list" gives an empty one.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// A list of chosen texts names a text a line: a hundred thousand long
// names fit many times over.
constexpr qint64 MaxChosenListFileBytes = qint64(64) << 20;

// Opens a list of chosen texts by its name's own bytes, so that a list
// named in bytes that are not UTF-8 is read too; only a regular file.
bool OpenedList(QFile &file, const QString &fileName)
{
    return NamedFileIsRegular(fileName) && OpenNamedFile(file, fileName, QIODevice::ReadOnly);
}

}  // namespace

void SetPagePainterSource(TPagePainterSource source) { painterSource() = std::move(source); }

QString NoPrinterMessage() { return QStringLiteral("No printer is available: nothing was printed."); }

TMVFileDetails::TMVFileDetails(bool restrictTo3LetterExtensions, TNotifyEvent errorEvent, int tool)
    : TSharedChosenFilesClass(restrictTo3LetterExtensions, std::move(errorEvent), tool)
{
}

uint8_t TMVFileDetails::ReadChosenFromFile(const QString &fileName)
{
    // ReadFromStream leaves the set alone when it fails, so this call is what makes a list or set
    // that cannot be read end in an empty set rather than the old one.
    ClearThem();
    if (extensionOf(fileName).toLower() == QLatin1String(".txt"))
        return ReadChosenFromPlainTextFile(fileName);
    QFile file;
    if (!OpenedList(file, fileName))
        return 0;
    return ReadFromStream(file) ? 1 : 0;
}

uint8_t TMVFileDetails::ReadChosenFromPlainTextFile(const QString &fileName)
{
    QFile file;
    if (!OpenedList(file, fileName) || file.size() > MaxChosenListFileBytes)
        return 0;
    TChosenTextLines lines;
    lines.SetText(listText(file.read(file.size())));  // read(n) reserves n bytes: ask for the size
    file.close();

    for (const QString &rawLine : std::as_const(lines)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        const QString beforeTab = tab < 0 ? QString() : line.left(tab);
        QString name, dateText;
        // A tab may be part of the file name itself. Only when the part before it names an
        // existing file is the rest taken as a date; otherwise the whole line is tried as a name.
        // So a.txt, a tab and 2011-03-04 give a.txt with that date.
        if (tab >= 0 && DriveAndFileExist(beforeTab)) {
            name = beforeTab;
            dateText = line.mid(tab + 1).trimmed();
        } else if (DriveAndFileExist(line)) {
            name = line;
        } else {
            continue;
        }
        const QFileInfo info(name);
        const QString folder = info.absolutePath();
        TChosenFile_BaseRec rec;
        // FolderIndex gives -1 for a folder the set does not hold yet; AddedAFile then adds the
        // folder by its path and fills in the index.
        rec.folder_index = FolderIndex(folder);
        rec.zip_entry = 0;
        rec.last_write = QDateTimeToDateTime(info.lastModified());
        rec.text_date = DateTimeToJulianAddingConst(rec.last_write);
        double given = 0;
        // The file's own time stays the text date unless the line brings a date that can be read.
        // A date that cannot be read is passed over and the file is still added.
        if (!dateText.isEmpty() && UserStrDateAndTimeParsed(dateText, given))
            rec.text_date = given;
        rec.size = info.size();
        rec.words = -1;
        rec.kind = 0;
        rec.file_name = info.fileName();
        MyYieldProcess();
        // A file named twice in the list goes in once, as its size, folder and name match the
        // entry already there.
        AddIfNotInAlready(rec, folder);
    }
    Notes().append(Format(_MVNManyTextFilesLoadedFrom, {double(FileCount()), FileNameForDisplay(fileName)}));
    return FileCount() > 0 ? 2 : 0;
}

bool TMVFileDetails::SaveAllChosenToFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    return SaveFileAtomically(fileName, [this](QIODevice &out) { return SaveToStream(out); });
}

bool TMVFileDetails::WriteAllChosenToFileAsPlainText(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    return SaveFileAtomically(fileName, [this](QIODevice &out) {
        TBinaryWriter w(out);
        // This mark is what tells listText the byte order when the list is read back.
        w.u16(0xFEFF);
        for (int i = 0; i < FileCount() && w.ok(); ++i)
            w.utf16(FullFilename(i) + QStringLiteral("\r\n"));
        return w.ok();
    });
}

QString TMVFileDetails::TempFilename() const
{
    const QString folder = my_temp_path();
    if (folder.isEmpty())
        return {};
    return SafeFilePath(folder, Tool_Name(Tool()) + QStringLiteral(".dat"));
}

bool TMVFileDetails::SavedToTempFile()
{
    const QString name = TempFilename();
    return !name.isEmpty() && SaveAllChosenToFile(name);
}

bool TMVFileDetails::LoadedChosenFromTempFile()
{
    const QString name = TempFilename();
    // When the copy cannot be read the set is left empty, because ReadChosenFromFile clears it
    // first; without a temporary folder the set is not touched.
    return !name.isEmpty() && ReadChosenFromFile(name) == 1;
}

QString TMVFileDetails::KindAsString(uint8_t kind)
{
    if (kind == 0)
        return QStringLiteral("?");
    QString text;
    // The bits are tested one by one, so letters add up: a UTF-8 text in a zip archive shows as
    // 8Z.
    if (kind & fcAnsi)
        text += u'A';
    if (kind & fcUTF8)
        text += u'8';
    if (kind & fcUTF16BigEndian)
        text += QStringLiteral("UB");
    if (kind & fcUTF16)
        text += u'U';
    if (kind & (fcDocument | fcZippedDocument))
        text += u'D';
    if (kind & fcInZip)
        text += u'Z';
    return text;
}

QString TMVFileDetails::WantedAsString(uint8_t status)
{
    switch (status) {
    case 0:
        return QStringLiteral("??");
    case 1:
        return QStringLiteral("OK");
    case 2:
        return QStringLiteral("not found");
    default:
        return {};
    }
}

QString TMVFileDetails::WordsAsString(int32_t words) { return words < 1 ? QStringLiteral("??") : IntToDecStr(words); }

QString TMVFileDetails::SizeAsString(int64_t size) { return IntToDecStr(size); }

QString TMVFileDetails::FormatJulianDateAsString(double textDate) { return JulianToStringRemovingConst(textDate); }

bool TMVFileDetails::Print(const QString &fontName, int fontSize, TPagePainter *painter)
{
    // Keeps a painter made by the registered source alive until Print returns; a painter passed in
    // stays the caller's.
    std::unique_ptr<TPagePainter> own;
    if (!painter && painterSource()) {
        own = painterSource()();
        painter = own.get();
    }
    const QString title = Format(_MVToolTextFiles, {Tool_Name(Tool())});
    if (!painter || !painter->BeginDoc(title)) {
        NotifyMessage(TNoticeKind::Warning, title, NoPrinterMessage());
        return false;
    }
    TPagePainter &page = *painter;
    page.SetFont(fontName, std::max(8, fontSize));
    page.SetBold(false);

    const int width = page.PageWidth();
    const int height = page.PageHeight();
    const int topMargin = height / 10;
    const int lowestLine = height - topMargin;
    const int step = width / 10;
    const int middle = (width - step + step) / 2;
    // Seven borders bound six columns. With a page width of 1000 they lie at 100, 500, 600, 700,
    // 800, 900 and 1000, so the name gets 400 units and the other columns 100 each.
    const std::array<int, 7> borders{step,           middle,           middle + step,   middle + 2 * step,
                                     middle + 3 * step, middle + 4 * step, middle + 5 * step};
    const auto cell = [&](int column, int y, const QString &text, bool rightAligned) {
        const int left = borders[size_t(column)];
        const int right = borders[size_t(column) + 1];
        const QRect clip(left, topMargin, right - left, lowestLine - topMargin);
        page.TextRect(clip, rightAligned ? right - page.TextWidth(text) : left, y, text);
    };

    int y = topMargin;
    page.SetBold(true);
    page.TextRect(QRect(step, topMargin, width - step, lowestLine - topMargin), step, y, title);
    y += 2 * page.TextHeight(QStringLiteral("Xy"));
    cell(0, y, _MVFilename, false);
    cell(1, y, _MVSize, true);
    cell(2, y, _MVWords, true);
    cell(3, y, _MVUnicode, true);
    cell(4, y, _MVDate, true);
    cell(5, y, _MVWanted, true);
    y += page.TextHeight(QStringLiteral("Xy"));
    page.SetBold(false);

    for (int i = 0; i < FileCount(); ++i) {
        const int lineHeight = page.TextHeight(QStringLiteral("Xy"));
        // A row that would reach below the lowest line goes on the next page
        // whole, rather than being cut by the clipping there.
        if (y + lineHeight > lowestLine) {
            // The title and headings stand on the first page only; later pages go straight on with
            // rows at the top margin.
            page.NewPage();
            y = topMargin;
        }
        const TChosenFile_BaseRec &d = Files().Items(i)->data;
        // Right-aligned, so that a name wider than its column is clipped at its start and the file
        // name at its end stays in view.
        cell(0, y, FullFilename(i), true);
        cell(1, y, SizeAsString(d.size), true);
        cell(2, y, WordsAsString(d.words), true);
        cell(3, y, KindAsString(d.kind), true);
        cell(4, y, JulianToStringRemovingConst(d.text_date), true);
        cell(5, y, WantedAsString(d.status), true);
        y += lineHeight;
    }
    page.EndDoc();
    return true;
}

void FinaliseChosenFilesBaseU()
{
    if (keeping_log)
        AddToLogFile(QStringLiteral("quit chosenfilesBaseU, "), false);
}

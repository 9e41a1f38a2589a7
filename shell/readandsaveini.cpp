/*
 * Keeps the state of a form's controls in an ini text, and provides the store that holds that
 * text. Loading parses the file into ordered sections in memory; a walk over the form then finds
 * the first row of a class table that takes a control and lets it fill the control from the
 * section bearing its object name. Saving reads the old file first, so sections without a control
 * survive, and writes the whole text at once. Paths and passwords are translated on the way, by
 * way of the process-wide drive source and password protector, which must be set before a load or
 * save.
 */
#include "readandsaveini.h"

#include "form_controls.h"
#include "outside/file_checks.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/sysutils_format.h"
#include "outside/text_stripping.h"
#include "shell_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStorageInfo>
#include <QStringDecoder>

#include <exception>
#include <utility>

// ProgramDriveFolder asks this on each call and caches nothing, so a change between a save and a
// load also changes where stored paths lead.
std::function<QString()> ProgramDriveSource;

namespace {

// An ini file is a few kilobytes; a file far larger is not one of ours and
// is read as empty rather than held in memory.
constexpr qint64 kMaxIniBytes = 64ll << 20;

// MakeStoredPath puts this text in and ResolveStoredPath cuts off exactly its length. With another
// text here, paths in files already written would no longer be resolved.
const QString kDriveMacro = QStringLiteral("app_drive$");

// Process-wide: the program's one guard of its stored settings.
TPasswordProtector *passwordProtector = nullptr;

// Replaces unit by unit, so the length stays the same and a CR LF pair turns into two blanks.
// Without this a break inside a value would start a new line in the file, and the next read would
// take the rest for something else.
QString OneLine(QString text)
{
    for (QChar &c : text)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

// On false `value` is left untouched, so a caller can keep its own start value or use its default.
bool ParseInteger(const QString &text, int32_t &value)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // The number is parsed in 64 bits so that the range can be tested before narrowing:
    // "$FFFFFFFF" is 4294967295 and is refused here, where a plain cast would give -1.
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

// UTF-16 without a mark shows as a NUL in most high bytes of ASCII text.
bool LooksLikeUtf16LE(const QByteArray &bytes)
{
    // Counts 16-bit units, at most the first 256 of them (512 bytes). Fewer than two bytes give no
    // sample and count as not UTF-16.
    const qsizetype sample = qMin<qsizetype>(bytes.size() / 2, 256);
    if (sample < 1)
        return false;
    int oddZeros = 0;
    int evenZeros = 0;
    for (qsizetype i = 0; i < sample; ++i) {
        oddZeros += bytes[2 * i + 1] == '\0';
        evenZeros += bytes[2 * i] == '\0';
    }
    // At least half of the high bytes must be zero and fewer than a quarter of the low bytes.
    // "[a]" in UTF-16LE has 3 units, 3 zero high bytes and 0 zero low bytes: 6 >= 3 and 0 < 3, so
    // it passes. A run of nothing but NULs fails the second test.
    return oddZeros * 2 >= sample && evenZeros * 4 < sample;
}

QString DecodeIniBytes(const QByteArray &bytes)
{
    auto utf16 = [](QByteArrayView data, QStringConverter::Encoding encoding) {
        // An odd last byte is half a character: it is dropped.
        QStringDecoder decode(encoding);
        return QString(decode(data.first(data.size() & ~qsizetype(1))));
    };
    if (bytes.startsWith("\xFF\xFE"))
        return utf16(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return utf16(QByteArrayView(bytes).sliced(2), QStringConverter::Utf16BE);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Comes after the marks, which settle the matter, and before the UTF-8 fallback: ASCII text in
    // UTF-16 is also valid UTF-8, only with a NUL after each letter, so the fallback would accept
    // it and no section name would match.
    if (LooksLikeUtf16LE(bytes))
        return utf16(bytes, QStringConverter::Utf16LE);
    return QString::fromUtf8(bytes);
}

QByteArray EncodeIniLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    // QString's size counts 16-bit units, not characters, so twice the size is the exact byte
    // count even when the text holds surrogate pairs.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // utf16() gives units in the byte order of the machine. On a big-endian one each pair is
    // swapped, starting at 2 because the mark is already in file order.
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------- TMyIniFile

TMyIniFile::TMyIniFile(const QString &fileName) : fileName_(fileName)
{
    QFile file(fileName);
    // Leaving here keeps sections_ empty but fileName_ set, so a store for a file that does not
    // exist yet can still be filled and written by UpdateFile. The isFile test keeps folders out.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxIniBytes)
        return;
    Parse(DecodeIniBytes(file.readAll()));
}

const QStringList &TMyIniFile::HeaderLines()
{
    // The first two lines have no semicolon. Parse drops them only because no section has begun at
    // that point, so the header has to stay above the first section.
    static const QStringList lines{
        QStringLiteral("Automatically generated file. CAREFUL!!!"),
        QStringLiteral("A program from Tamberlow created this settings file."),
        QStringLiteral("; Delete it if you want."),
        QStringLiteral("; Modify it at your own risk!"),
    };
    return lines;
}

void TMyIniFile::Parse(const QString &text)
{
    // Points into sections_, whose elements may move when a section is added. It is therefore
    // taken afresh from AddSection at each header line, and nothing else in the loop adds
    // sections.
    TSection *current = nullptr;
    // Lines end at CR LF, LF or CR, found unit by unit: a regular expression
    // finds nothing in a text holding a lone surrogate, which would make one
    // line of a whole damaged file and lose every section in it.
    for (const QStringView line : TextLines(text)) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        // The test for "=" tells a header from a stored list item: "[v0]=see [1]" begins and ends
        // with brackets too, yet it is key "[v0]" with value "see [1]".
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))
            && !trimmed.contains(QLatin1Char('='))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed().toString();
            current = &AddSection(name);
            continue;
        }
        // Cut from the untrimmed line, so that blanks at the end of a value survive as well as
        // those at its start. An "=" further on stays in the value, since the first one is the
        // cut.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!current || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        if (key.isEmpty())
            continue;
        bool known = false;
        for (const TKeyValue &kv : current->values)
            known = known || kv.key.compare(key, Qt::CaseInsensitive) == 0;
        if (!known)
            current->values.append({key, line.mid(equals + 1).toString()});
    }
}

// The pointer leads into sections_ and holds only until a section is added or removed. Null means
// there is no such section.
const TMyIniFile::TSection *TMyIniFile::FindSection(const QString &name) const
{
    for (const TSection &section : sections_)
        if (section.name.compare(name, Qt::CaseInsensitive) == 0)
            return &section;
    return nullptr;
}

TMyIniFile::TSection *TMyIniFile::FindSection(const QString &name)
{
    // as_const selects the const overload; without it this function would call itself without end.
    // Casting const away is allowed because the object is not const here.
    return const_cast<TSection *>(std::as_const(*this).FindSection(name));
}

// Finds or appends, so a section met again goes on collecting keys in its first place. The
// reference is good until the list next grows or shrinks.
TMyIniFile::TSection &TMyIniFile::AddSection(const QString &name)
{
    if (TSection *known = FindSection(name))
        return *known;
    sections_.append({OneLine(name), {}});
    return sections_.last();
}

// The default stands in for a missing section or key only. A key present with nothing after its
// "=" gives an empty string.
QString TMyIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (const TSection *s = FindSection(section))
        for (const TKeyValue &kv : s->values)
            if (kv.key.compare(key, Qt::CaseInsensitive) == 0)
                return kv.value;
    return defaultValue;
}

void TMyIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    TSection &s = AddSection(section);
    const QString line = OneLine(value);
    for (TKeyValue &kv : s.values)
        if (kv.key.compare(key, Qt::CaseInsensitive) == 0) {
            // A known key keeps its place and its spelling in the file; just the value changes.
            // New keys go to the end of the section, an order that ReadMultiString and the file
            // list loader depend on.
            kv.value = line;
            return;
        }
    s.values.append({OneLine(key).trimmed(), line});
}

int32_t TMyIniFile::ReadInteger(const QString &section, const QString &key, int32_t defaultValue) const
{
    int32_t value = 0;
    // A missing key reads as an empty text, which is no integer, so a missing and a malformed
    // value both end at the default.
    return ParseInteger(ReadString(section, key, QString()), value) ? value : defaultValue;
}

void TMyIniFile::WriteInteger(const QString &section, const QString &key, int32_t value)
{
    WriteString(section, key, QString::number(value));
}

bool TMyIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    // The default travels as 1 or 0 through the integer reader. A word such as "true" does not
    // parse and so yields the default, not true.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMyIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TMyIniFile::SectionExists(const QString &section) const { return FindSection(section) != nullptr; }

bool TMyIniFile::ValueExists(const QString &section, const QString &key) const
{
    if (const TSection *s = FindSection(section))
        for (const TKeyValue &kv : s->values)
            if (kv.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QStringList TMyIniFile::ReadSections() const
{
    QStringList names;
    for (const TSection &section : sections_)
        names.append(section.name);
    return names;
}

QStringList TMyIniFile::ReadSectionValues(const QString &section) const
{
    QStringList lines;
    if (const TSection *s = FindSection(section))
        for (const TKeyValue &kv : s->values)
            lines.append(kv.key + QLatin1Char('=') + kv.value);
    return lines;
}

// Later sections move up, so pointers and references into sections_ taken earlier are no longer
// valid after this.
void TMyIniFile::EraseSection(const QString &section)
{
    for (qsizetype i = 0; i < sections_.size(); ++i)
        if (sections_[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            sections_.removeAt(i);
            return;
        }
}

// Removes the key alone. A section that loses its last key stays, and SectionExists still answers
// true for it.
void TMyIniFile::DeleteKey(const QString &section, const QString &key)
{
    if (TSection *known = FindSection(section)) {
        auto &values = known->values;
        for (qsizetype i = 0; i < values.size(); ++i)
            if (values[i].key.compare(key, Qt::CaseInsensitive) == 0) {
                values.removeAt(i);
                return;
            }
    }
}

QStringList TMyIniFile::GetStrings() const
{
    QStringList lines;
    for (const TSection &section : sections_) {
        lines.append(QLatin1Char('[') + section.name + QLatin1Char(']'));
        for (const TKeyValue &kv : section.values)
            lines.append(kv.key + QLatin1Char('=') + kv.value);
        lines.append(QString());
    }
    return lines;
}

bool TMyIniFile::UpdateFile(QString *error) const
{
    QStringList lines = GetStrings();
    // Put in before the header lines, so that it ends up between them and the first section.
    lines.prepend(QString());
    // The header goes on top, last line first, each only when it is not
    // there yet.
    const QStringList &header = HeaderLines();
    for (qsizetype i = header.size() - 1; i >= 0; --i)
        if (!lines.contains(header[i]))
            lines.prepend(header[i]);
    return SaveBytesAtomically(fileName_, EncodeIniLines(lines), error);
}

TColor TMyIniFile::ReadColor(const QString &section, const QString &key, TColor defaultValue) const
{
    // The default goes in as text and is parsed like a stored value, so a missing key takes the
    // same way as one that is there.
    QString text = ReadString(section, key, ColorToString(defaultValue)).trimmed();
    // Stripped before the search for dots, so "#255.128.0" is read as three parts as well.
    if (text.startsWith(QLatin1Char('#')))
        text.remove(0, 1);
    if (!text.contains(QLatin1Char('.')))
        return StringToColor(text, defaultValue);
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return defaultValue;
    uint8_t rgb[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        int32_t part = 0;
        if (parts[i].startsWith(QLatin1Char('$')) || !ParseInteger(parts[i], part))
            return defaultValue;
        // The remainder of a negative number is negative in C++, hence the second step: -1 gives
        // (-1 + 256) % 256 = 255, while 300 gives 44.
        rgb[i] = uint8_t(((part % 256) + 256) % 256);
    }
    return RGB(rgb[0], rgb[1], rgb[2]);
}

void TMyIniFile::WriteColor(const QString &section, const QString &key, TColor value)
{
    WriteString(section, key, ColorToString(value));
}

// Takes values by their place in the section and ignores the number in "[vN]", so lines reordered
// by hand in the file come back in their new order.
void TMyIniFile::ReadMultiString(const QString &section, QStringList &strings) const
{
    strings.clear();
    const TSection *s = FindSection(section);
    if (!s)
        return;
    qsizetype count = s->values.size();
    int32_t index = 0;
    // With "[v0]=a", "[v1]=b" and "i=1" the count drops from 3 to 2, and the choice is not taken
    // for an item. `index` serves only to test that the value is an integer.
    if (count > 0 && s->values.last().key.compare(QLatin1String("i"), Qt::CaseInsensitive) == 0
        && ParseInteger(s->values.last().value, index))
        --count;
    for (qsizetype i = 0; i < count; ++i)
        strings.append(s->values[i].value);
}

void TMyIniFile::WriteOneString(const QString &section, const QString &text, int index)
{
    WriteString(section, QStringLiteral("[v") + QString::number(index) + QLatin1Char(']'), text);
}

void TMyIniFile::WriteMultiString(const QString &section, const QStringList &strings)
{
    WriteMultiStringMax(section, strings, int(qMin<qsizetype>(strings.size(), INT32_MAX)));
}

void TMyIniFile::WriteMultiStringMax(const QString &section, const QStringList &strings, int maximum)
{
    // Erasing first drops items of a formerly longer list along with keys such as "i" and "text",
    // so callers write those afterwards. It also moves the section to the end of the file.
    EraseSection(section);
    AddSection(section);
    // A negative maximum counts as 0 and leaves the section empty.
    const int count = int(qMin<qsizetype>(strings.size(), qMax(0, maximum)));
    for (int i = 0; i < count; ++i)
        WriteOneString(section, strings[i], i);
}

// ---------------------------------------------------------------- passwords

void SetPasswordProtector(TPasswordProtector *protector) { passwordProtector = protector; }
TPasswordProtector *PasswordProtector() { return passwordProtector; }

// ---------------------------------------------------------------- stored paths

QString ProgramDriveFolder()
{
    QString drive = ProgramDriveSource ? ProgramDriveSource()
                                       : QStorageInfo(QCoreApplication::applicationDirPath()).rootPath();
    if (drive.isEmpty())
        drive = QStringLiteral("/");
    // The slash makes the prefix test in MakeStoredPath end at a folder border: "/media/stick/"
    // does not match "/media/stick2/a.txt", which "/media/stick" would.
    if (!drive.endsWith(QLatin1Char('/')))
        drive += QLatin1Char('/');
    return drive;
}

QString MakeStoredPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    const QString drive = ProgramDriveFolder();
    // With the drive "/media/stick/", "/media/stick/docs/a.txt" becomes "app_drive$docs/a.txt".
    // When the drive is "/", each absolute path gets the macro: "/home/a" becomes
    // "app_drive$home/a".
    if (path.startsWith(drive, Qt::CaseSensitive))
        return kDriveMacro + path.mid(drive.size());
    return path;
}

QString ResolveStoredPath(const QString &text, bool asFile)
{
    QString result = text;
    if (result.isEmpty())
        return result;
    if (result.startsWith(kDriveMacro, Qt::CaseSensitive))
        result = ProgramDriveFolder() + result.mid(kDriveMacro.size());
    if (asFile) {
        if (!DriveAndFileExist(result)) {
            // The + 1 keeps the slash: "/data/in/a.txt" gives "/data/in/". In a text without a
            // slash lastIndexOf gives -1, so the folder is empty.
            const QString folder = result.left(result.lastIndexOf(QLatin1Char('/')) + 1);
            if (DriveAndFolderExist(folder))
                result = folder;
        }
    } else if (!DriveAndFolderExist(result) && !DriveAndFileExist(result)) {
        result.clear();
    }
    return result;
}

// qobject_cast answers null for a null pointer, so a null component is simply not such an edit.
bool IsFileOrFolderNameEdit(const QObject *component)
{
    return qobject_cast<const TFileNameEdit *>(component) || qobject_cast<const TFolderNameEdit *>(component);
}

bool IsMultiFileNameEdit(const QObject *component)
{
    const auto *edit = qobject_cast<const TFileNameEdit *>(component);
    return edit && edit->MultiSelect();
}

// ---------------------------------------------------------------- the walker

namespace {

const QString kChecked = QStringLiteral("checked");
const QString kText = QStringLiteral("text");
const QString kValue = QStringLiteral("value");
// ReadMultiString looks for this key by its own literal; the two must stay equal, or a combo box's
// choice would come back as an extra item.
const QString kIndex = QStringLiteral("i");

// The locale's short date with a four-digit year, so that no century is
// lost on the way through the file.
QString StoredDateFormat()
{
    // Matches exactly two y's: "dd.MM.yy" becomes "dd.MM.yyyy", while "yyyy" is left alone because
    // each pair in it has a y beside it.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    format.replace(twoDigitYear, QStringLiteral("yyyy"));
    return format;
}

QDate ParseStoredDate(const QString &text)
{
    const QLocale locale = QLocale::system();
    // The form that SaveDate writes is tried first. The short form is a fallback, and if neither
    // fits the result is an invalid date, which LoadDate ignores.
    QDate date = locale.toDate(text, StoredDateFormat());
    if (date.isValid())
        return date;
    // A two-digit year, as the locale's own short form writes it, lies within
    // fifty years of today.
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    date = locale.toDate(text, shortFormat);
    if (date.isValid() && !shortFormat.contains(QLatin1String("yyyy"))) {
        const int now = QDate::currentDate().year();
        // Raises the year by centuries until it is no more than fifty years back. In 2025 the
        // limit is 1975: a year read as 1924 becomes 2024, and 1979 stays.
        while (date.year() < now - 50)
            date = date.addYears(100);
    }
    return date;
}

QStringList MemoLines(const QPlainTextEdit *memo)
{
    QString text = memo->toPlainText();
    if (text.isEmpty())
        return {};
    // A final line break ends the last line and does not begin another: "a\nb\n" gives two lines,
    // where a plain split would add an empty third. Only one break is removed, so blank lines
    // before it are kept.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// An index outside the list, such as the -1 for no choice or one left from a longer list, leaves
// the control's present choice alone.
void ApplyIndex(int32_t index, int count, const std::function<void(int)> &set)
{
    if (index >= 0 && index < count)
        set(index);
}

// Returns an empty text on failure, so whatever a failing protector may have put into `stored`
// never reaches the file.
QString ProtectedPassword(const QString &password)
{
    QString stored;
    if (password.isEmpty() || !passwordProtector || !passwordProtector->Protect(password, stored))
        return QString();
    return stored;
}

QString UnprotectedPassword(const QString &stored)
{
    QString password;
    if (stored.isEmpty() || !passwordProtector || !passwordProtector->Unprotect(stored, password))
        return QString();
    return password;
}

bool IsPasswordEdit(const QLineEdit *edit)
{
    return edit->echoMode() == QLineEdit::Password || edit->echoMode() == QLineEdit::PasswordEchoOnEdit;
}

// Changes the control itself, not just what is saved: typed text missing from the list becomes an
// item and is made current.
void ComboHistory(QComboBox *combo)
{
    // An editable box keeps what was typed in it among its items.
    const QString typed = combo->currentText();
    if (!combo->isEditable() || typed.isEmpty() || combo->insertPolicy() == QComboBox::NoInsert)
        return;
    int at = combo->findText(typed);
    if (at < 0) {
        // Insertion at the top is honoured; the other policies that get this far add at the end.
        at = combo->insertPolicy() == QComboBox::InsertAtTop ? 0 : combo->count();
        combo->insertItem(at, typed);
    }
    combo->setCurrentIndex(at);
}

// One row of the class table: which controls it takes and what it does
// with them. The first row that takes a control wins.
struct TIniKindRow {
    const char *kind;
    bool (*takes)(QWidget *control);
    void (*load)(QWidget *control, TMyIniFile &ini, const QString &section);
    void (*save)(QWidget *control, TMyIniFile &ini, const QString &section);
};

template <class T> bool Is(QWidget *control) { return qobject_cast<T *>(control) != nullptr; }
// An unchecked cast. It is valid because load and save run only after the same row's `takes` has
// accepted the control.
template <class T> T *As(QWidget *control) { return static_cast<T *>(control); }

// An empty pair still has an effect: the row makes KindOf find a kind, so the walker neither
// stores the control nor goes into it.
void NoLoad(QWidget *, TMyIniFile &, const QString &) {}
void NoSave(QWidget *, TMyIniFile &, const QString &) {}

void LoadCheckGroup(QWidget *c, TMyIniFile &ini, const QString &s)
{
    auto *group = As<TCheckGroup>(c);
    // Goes by the entries the group has now. Stored keys beyond them are not looked at, and an
    // entry without a key is unchecked.
    for (int i = 0; i < group->Count(); ++i)
        group->SetChecked(i, ini.ReadBool(s, kChecked + QString::number(i), false));
}
void SaveCheckGroup(QWidget *c, TMyIniFile &ini, const QString &s)
{
    auto *group = As<TCheckGroup>(c);
    for (int i = 0; i < group->Count(); ++i)
        ini.WriteBool(s, kChecked + QString::number(i), group->Checked(i));
}

void LoadDate(QWidget *c, TMyIniFile &ini, const QString &s)
{
    // Text that is missing or no date leaves the picker as it was. Only the date is stored, so a
    // time part is not restored.
    const QDate date = ParseStoredDate(ini.ReadString(s, kText, QString()));
    if (date.isValid())
        As<QDateTimeEdit>(c)->setDate(date);
}
void SaveDate(QWidget *c, TMyIniFile &ini, const QString &s)
{
    ini.WriteString(s, kText, QLocale::system().toString(As<QDateTimeEdit>(c)->date(), StoredDateFormat()));
}

// Serves check boxes and radio buttons alike, since both are QAbstractButton.
void LoadChecked(QWidget *c, TMyIniFile &ini, const QString &s)
{
    As<QAbstractButton>(c)->setChecked(ini.ReadBool(s, kChecked, false));
}
void SaveChecked(QWidget *c, TMyIniFile &ini, const QString &s)
{
    ini.WriteBool(s, kChecked, As<QAbstractButton>(c)->isChecked());
}

// QSpinBox forces the value into its range, so the 0 for a missing key becomes the minimum in a
// box that starts at 1.
void LoadSpin(QWidget *c, TMyIniFile &ini, const QString &s) { As<QSpinBox>(c)->setValue(ini.ReadInteger(s, kValue, 0)); }
void SaveSpin(QWidget *c, TMyIniFile &ini, const QString &s) { ini.WriteInteger(s, kValue, As<QSpinBox>(c)->value()); }

void LoadRadioGroup(QWidget *c, TMyIniFile &ini, const QString &s)
{
    auto *group = As<TRadioGroup>(c);
    ApplyIndex(ini.ReadInteger(s, kIndex, -1), group->Count(), [group](int i) { group->SetItemIndex(i); });
}
void SaveRadioGroup(QWidget *c, TMyIniFile &ini, const QString &s)
{
    ini.WriteInteger(s, kIndex, As<TRadioGroup>(c)->ItemIndex());
}

void LoadCombo(QWidget *c, TMyIniFile &ini, const QString &s)
{
    auto *combo = As<QComboBox>(c);
    QStringList items;
    ini.ReadMultiString(s, items);
    // The designed items give way to the stored ones. The index is applied after them, because it
    // is checked against the new count and clearing the box would undo it.
    combo->clear();
    combo->addItems(items);
    ApplyIndex(ini.ReadInteger(s, kIndex, -1), combo->count(), [combo](int i) { combo->setCurrentIndex(i); });
}
void SaveCombo(QWidget *c, TMyIniFile &ini, const QString &s)
{
    auto *combo = As<QComboBox>(c);
    // Must come before the items are collected, so that typed text is among them and currentIndex
    // points at it.
    ComboHistory(combo);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    ini.WriteMultiString(s, items);
    // Has to follow WriteMultiString, which erases the section. Written last, "i" also stands
    // where ReadMultiString expects to find and skip it.
    ini.WriteInteger(s, kIndex, combo->currentIndex());
}

void LoadFileEdit(QWidget *c, TMyIniFile &ini, const QString &s)
{
    if (IsMultiFileNameEdit(c))
        return ReadOrWriteMultiLineControl(ini, true, c);
    As<TFileNameEdit>(c)->SetText(ResolveStoredPath(ini.ReadString(s, kText, QString()), true));
}
void SaveFileEdit(QWidget *c, TMyIniFile &ini, const QString &s)
{
    if (IsMultiFileNameEdit(c))
        return ReadOrWriteMultiLineControl(ini, false, c);
    ini.WriteString(s, kText, MakeStoredPath(As<TFileNameEdit>(c)->Text()));
}

void LoadFolderEdit(QWidget *c, TMyIniFile &ini, const QString &s)
{
    // Unlike a file edit, which falls back to the folder, a folder edit comes up empty when the
    // stored path is not there.
    As<TFolderNameEdit>(c)->SetText(ResolveStoredPath(ini.ReadString(s, kText, QString()), false));
}
void SaveFolderEdit(QWidget *c, TMyIniFile &ini, const QString &s)
{
    ini.WriteString(s, kText, MakeStoredPath(As<TFolderNameEdit>(c)->Text()));
}

void LoadFloatSpin(QWidget *c, TMyIniFile &ini, const QString &s)
{
    // The decimal form of the largest integer such a box holds has 10 characters.
    const QString text = ini.ReadString(s, kText, QString());
    auto *spin = As<QDoubleSpinBox>(c);
    if (text.size() > 10)
        return;
    bool ok = false;
    // Reads with the box's own locale, as SaveFloatSpin writes, so a decimal comma comes back
    // correctly. Text that is no number leaves the value alone.
    const double value = spin->locale().toDouble(text, &ok);
    if (ok)
        spin->setValue(value);
}
void SaveFloatSpin(QWidget *c, TMyIniFile &ini, const QString &s)
{
    auto *spin = As<QDoubleSpinBox>(c);
    // Fixed notation with the box's own number of decimals: 2.5 in a box with two decimals is
    // stored as "2.50", or "2,50" where the locale has a comma.
    ini.WriteString(s, kText, spin->locale().toString(spin->value(), 'f', spin->decimals()));
}

void LoadLineEdit(QWidget *c, TMyIniFile &ini, const QString &s)
{
    auto *edit = As<QLineEdit>(c);
    const QString text = ini.ReadString(s, kText, QString());
    // The echo mode at the moment of the call decides, so it must be the same on saving and
    // loading; otherwise protected text would be shown as it stands, or plain text be handed to
    // Unprotect.
    edit->setText(IsPasswordEdit(edit) ? UnprotectedPassword(text) : text);
}
void SaveLineEdit(QWidget *c, TMyIniFile &ini, const QString &s)
{
    auto *edit = As<QLineEdit>(c);
    ini.WriteString(s, kText, IsPasswordEdit(edit) ? ProtectedPassword(edit->text()) : edit->text());
}

void LoadMemo(QWidget *c, TMyIniFile &ini, const QString &) { ReadOrWriteMultiLineControl(ini, true, c); }
void SaveMemo(QWidget *c, TMyIniFile &ini, const QString &) { ReadOrWriteMultiLineControl(ini, false, c); }

// A row for a derived class has to stand above the row of its base, or the base takes the control
// first. A taken control also ends the walk there, which keeps the line edit inside a spin box or
// an editable combo box from getting a section of its own.
const TIniKindRow kIniKinds[] = {
    {"list box", Is<QListView>, NoLoad, NoSave},
    {"check group", Is<TCheckGroup>, LoadCheckGroup, SaveCheckGroup},
    {"date picker", Is<QDateTimeEdit>, LoadDate, SaveDate},
    {"check box", Is<QCheckBox>, LoadChecked, SaveChecked},
    {"spin edit", Is<QSpinBox>, LoadSpin, SaveSpin},
    {"radio button", Is<QRadioButton>, LoadChecked, SaveChecked},
    {"radio group", Is<TRadioGroup>, LoadRadioGroup, SaveRadioGroup},
    {"combo box", Is<QComboBox>, LoadCombo, SaveCombo},
    {"file name edit", Is<TFileNameEdit>, LoadFileEdit, SaveFileEdit},
    {"folder name edit", Is<TFolderNameEdit>, LoadFolderEdit, SaveFolderEdit},
    {"float spin edit", Is<QDoubleSpinBox>, LoadFloatSpin, SaveFloatSpin},
    {"edit", Is<QLineEdit>, LoadLineEdit, SaveLineEdit},
    {"memo", Is<QPlainTextEdit>, LoadMemo, SaveMemo},
};

// Null marks a control as a mere container, which the walker then enters.
const TIniKindRow *KindOf(QWidget *control)
{
    for (const TIniKindRow &row : kIniKinds)
        if (row.takes(control))
            return &row;
    return nullptr;
}

void ReportSaveFailure(QWidget *form, const QString &fileName, const QString &why)
{
    // A message needs a form, a QApplication rather than a bare QCoreApplication, and a program
    // not yet shutting down. Failing any of these, the log is used, if one is kept; only there
    // does `why` appear.
    const bool windowLeft = form && qobject_cast<QApplication *>(QCoreApplication::instance())
                            && !QCoreApplication::closingDown();
    if (windowLeft) {
        ShowCannotWriteTo(form, fileName);
    } else if (keeping_log) {
        AddToLogFile(Format(MVCannotWriteToX, {fileName}) + QStringLiteral(": ") + why, true);
    }
}

}  // namespace

void ReadOrWriteMultiLineControl(TMyIniFile &ini, bool load, QWidget *component)
{
    const QString section = component->objectName();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(component)) {
        if (load) {
            QStringList lines;
            ini.ReadMultiString(section, lines);
            memo->setPlainText(lines.join(QLatin1Char('\n')));
        } else {
            // Lines past the fiftieth are not stored, so a longer memo comes back shortened.
            ini.WriteMultiStringMax(section, MemoLines(memo), 50);
        }
        return;
    }
    auto *edit = qobject_cast<TFileNameEdit *>(component);
    if (!edit || !edit->MultiSelect())
        return;
    if (load) {
        QStringList lines;
        ini.ReadMultiString(section, lines);
        // The "text" key comes last in the section; it is no file of the list.
        const QStringList values = ini.ReadSectionValues(section);
        // `lines` comes from the same section, so when it has entries `values` has a last one too.
        // "[v0]=a", "[v1]=b", "text=a" gives three lines, of which two remain. The "=" in the test
        // keeps a key such as "text2" from matching.
        if (!lines.isEmpty() && values.last().startsWith(kText + QLatin1Char('='), Qt::CaseInsensitive))
            lines.removeLast();
        QStringList files;
        for (const QString &line : lines)
            files.append(ResolveStoredPath(line, true));
        edit->SetFiles(files);
        edit->SetText(ResolveStoredPath(ini.ReadString(section, kText, QString()), true));
    } else {
        QStringList stored;
        for (const QString &file : edit->Files())
            stored.append(MakeStoredPath(file));
        ini.WriteMultiString(section, stored);
        // Written after the list, which erases the section, and so last in it, where the loading
        // branch looks for it.
        ini.WriteString(section, kText, MakeStoredPath(edit->Text()));
    }
}

void ReadOrWriteComponentStates(QWidget *owner, TMyIniFile &ini, int spare, bool load)
{
    for (QWidget *control : OwnedComponents(owner)) {
        // A child that is a window of its own, such as a dialog, is passed over together with what
        // is in it.
        if (control->isWindow())
            continue;
        const TIniKindRow *kind = KindOf(control);
        if (!kind) {
            // Comes before the name test, so controls in a container without a name are still
            // reached.
            ReadOrWriteComponentStates(control, ini, spare, load);
            continue;
        }
        // The name is the only link between control and section. Two controls of one name share a
        // section, also when they sit in different containers.
        const QString section = control->objectName();
        if (section.isEmpty() || (load && !ini.SectionExists(section)))
            continue;
        (load ? kind->load : kind->save)(control, ini, section);
    }
}

void ReadFormSettingsFromIni(QWidget *form, const QString &fileName)
{
    if (!form || !DriveAndFileExist(fileName))
        return;
    TMyIniFile ini(fileName);
    ReadOrWriteComponentStates(form, ini, 0, true);
}

bool SaveFormSettingsToIni(QWidget *form, const QString &fileName)
{
    QString why;
    try {
        // Reading the old file first is what keeps sections the form has no control for, as
        // UpdateFile writes only what is in memory.
        TMyIniFile ini(fileName);
        const QString folder = QFileInfo(fileName).absolutePath();
        // mkpath also succeeds for a folder that is already there. Failing here skips the walk, so
        // the controls are not touched either.
        if (!QDir().mkpath(folder)) {
            why = QStringLiteral("cannot make the folder ") + folder;
        } else {
            // Without a form the file is still written again, with the sections it held.
            if (form)
                ReadOrWriteComponentStates(form, ini, 0, false);
            if (ini.UpdateFile(&why))
                return true;
        }
    } catch (const std::exception &e) {
        why = QString::fromUtf8(e.what());
    } catch (...) {
        why = QStringLiteral("unknown failure");
    }
    // Reached from each way of failing, exceptions included, with `why` filled on the way; success
    // has already returned. This is the one place that reports.
    ReportSaveFailure(form, fileName, why);
    return false;
}

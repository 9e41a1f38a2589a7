// The small text files a user hands the programs (one item a line or a
// comma-separated entry, with comment lines), read from the file by the
// shared reader as every list of such items reads them.
#include "fuzz_target.h"

#include "core/simple_user_entry_fileU.h"

#include <QStringList>

namespace {

// A list that keeps every item the reader hands it.
class TKeptItems : public TSimpleUserTextFileReader {
public:
    QStringList items;
    void Clear() override { items.clear(); }

protected:
    void AddIfFormatOK(const QString &item) override { items.append(item); }
};

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    TKeptItems list;
    fuzzing::Reaching("TSimpleUserTextFileReader::LoadedFromFile");
    const bool ok = list.LoadedFromFile(fuzzing::WriteInput(input, QStringLiteral(".txt")));
    // An item takes at least one byte and its end another; none is empty
    // or a comment. Trimming takes the blanks and control characters (codes
    // up to 32) off its ends and nothing else: a no-break space is the
    // character an entity line such as "&nbsp;", tab, U+00A0 gives.
    FUZZ_CHECK(list.items.size() <= input.size() / 2 + 1);
    for (const QString &item : list.items) {
        FUZZ_CHECK(!item.isEmpty() && !item.startsWith(u';'));
        FUZZ_CHECK(item.front().unicode() > u' ' && item.back().unicode() > u' ');
        FUZZ_CHECK(item.size() <= input.size());
    }
    if (input.size() < 2)
        FUZZ_CHECK(list.items.isEmpty());
    return ok && !list.items.isEmpty();
}

QList<TFuzzSeed> FuzzSeeds()
{
    const QString lines = QStringLiteral("; words to leave out\r\nthe, a ,an\ncaf\u00e9\n\n  of  \n");
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : lines)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QByteArray utf16be("\xFE\xFF", 2);
    for (QChar c : lines)
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return {{QStringLiteral("eight-bit"), lines.toLatin1()},
            {QStringLiteral("utf16le"), utf16},
            {QStringLiteral("utf16be"), utf16be}};
}

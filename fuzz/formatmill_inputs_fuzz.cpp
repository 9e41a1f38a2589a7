// The files the batch converter reads: a PDF file's text, a file the content
// filter looks through and copies, an instruction file, a file converted and
// saved (its end read again for its last line break), and a workbook's cells
// as the spreadsheet import takes them. The first byte of an input chooses
// the file and, for a conversion, its steps.
#include "fuzz_target.h"
#include "xls_library.h"

#include "programs/formatmill/convertpdftotextu.h"
#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/formatmill_imports.h"
#include "programs/formatmill/formatmillsearchengine.h"
#include "programs/formatmill/myexcelreader.h"
#include "outside/rtl_exceptions.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"

#include <QDir>
#include <QFile>

#include <exception>

namespace {

enum TFormatmillInput : uint8_t { PdfFile, FilteredFile, InstructionFile, ConvertedFile, Workbook, FormatmillInputs };




bool ReadPdf(const QByteArray &file)
{
    fuzzing::Reaching("ConvertPDFToText");
    const QStringList lines = ConvertPDFToText(fuzzing::WriteInput(file, QStringLiteral(".pdf")));
    if (lines.isEmpty())
        return false;
    FUZZ_CHECK(lines.first().startsWith(QStringLiteral("<DOCUMENT: ")));
    FUZZ_CHECK(lines.last() == QStringLiteral("</DOCUMENT>"));
    return true;
}

// The filter copies a file that holds "the" into one folder and one that
// lacks it into another; the file itself stays as it was.
bool Filter(const QByteArray &file)
{
    const QString source = fuzzing::FreshFolder(QStringLiteral("filter-source"));
    const QString found = fuzzing::FreshFolder(QStringLiteral("filter-found"));
    const QString missing = fuzzing::FreshFolder(QStringLiteral("filter-missing"));
    const QString path = fuzzing::WriteFile(source, QStringLiteral("text.txt"), file);
    TFormatmill engine(true, true, 0, nullptr);
    const bool held = engine.FilteredAFile(path, found, nullptr, QStringLiteral("the"), QString(), QString(), QString(),
                                           TFCopy, TFFP_anywhere, true, missing, false, false, false, false);
    FUZZ_CHECK(fuzzing::ReadBack(path) == file);
    FUZZ_CHECK(fuzzing::Entries(source).size() == 1);
    const QStringList copies = fuzzing::Entries(found) + fuzzing::Entries(missing);
    FUZZ_CHECK(copies.size() <= 1);
    FUZZ_CHECK(!held || fuzzing::Entries(found).size() == 1);
    if (!copies.isEmpty()) {
        fuzzing::Reaching("copiedWhole");
        const QString copy = (fuzzing::Entries(found).isEmpty() ? missing : found) + QStringLiteral("/text.txt");
        FUZZ_CHECK(fuzzing::ReadBack(copy) == file);
    }
    return held || !copies.isEmpty();
}

bool ReadInstructions(const QByteArray &file)
{
    TFormatmillTranslationList list;
    list.mode = TC_multiple_changes;
    fuzzing::Reaching("TUserSuppliedTextReader::LoadFromFile");
    const bool read = list.LoadFromFile(fuzzing::WriteInput(file, QStringLiteral(".txt")));
    FUZZ_CHECK(list.Count() <= file.size());
    return read && list.Count() > 0;
}

// Steps a conversion may take, by the bits of the chooser byte's upper half.
TSetOfTFileConvertType ConversionSteps(uint8_t bits)
{
    TSetOfTFileConvertType steps;
    const TFileConvertType chosen[] = {TC_from_Unix, TC_from_HTML_entities, TC_clearing_Markup, TC_into_Unicode};
    for (int b = 0; b < 4; ++b)
        if (bits & (1 << b))
            steps.Include(chosen[b]);
    return steps;
}

// The file converted into a folder of its own: only that folder gains a
// file, and the source stays as it was.
bool Convert(uint8_t steps, const QByteArray &file)
{
    const QString root = fuzzing::FreshFolder(QStringLiteral("convert-source"));
    const QString target = fuzzing::FreshFolder(QStringLiteral("convert-target"));
    const QString path = fuzzing::WriteFile(root, QStringLiteral("text.htm"), file);
    TFormatmill engine(true, true, 0, nullptr);
    fuzzing::Reaching("TFormatmill::ConvertedAFile");
    const bool converted = engine.ConvertedAFile(path, root, target, 1000, 0, ConversionSteps(steps), true, true);
    FUZZ_CHECK(fuzzing::ReadBack(path) == file);
    FUZZ_CHECK(fuzzing::Entries(root).size() == 1);
    FUZZ_CHECK(fuzzing::Entries(target).size() == (converted ? 1 : 0));
    if (converted)
        fuzzing::Reaching("FileEndsWithLineBreak");
    FUZZ_CHECK(converted || !engine.failure_reason.isEmpty());
    return converted;
}

// The import's two ways in: the whole workbook as lines, and one sheet's
// cells through its tab-separated text, each row ending at its last value.
bool ImportWorkbook(const QByteArray &file)
{
    fuzzseeds::InstallXLSLibrary();
    const QString path = fuzzing::WriteInput(file, QStringLiteral(".xls"));
    try {
        QString text;
        ReadExcelAsText(path, text);
        FUZZ_CHECK(text.size() <= file.size() * 4);
        int32_t rows = 0, columns = 0;
        fuzzing::Reaching("txtFieldsUpToLastValue");
        const QStringList cells = ExcelSheetCells(path, 0, rows, columns);
        FUZZ_CHECK(cells.size() <= file.size());
        return true;
    } catch (const Exception &) {
        return false;
    }
}

QByteArray Choose(TFormatmillInput kind, const QByteArray &bytes, uint8_t high = 0)
{
    return QByteArray(1, char(kind | (high << 4))) + bytes;
}


QByteArray WorkbookSeed()
{
    fuzzseeds::InstallXLSLibrary();
    TXLSFile out;
    TSheet *sheet = out.Workbook()->Sheets()->GetSheet(0);
    sheet->Cells()->GetCell(0, 0)->SetValue(QStringLiteral("word"));
    sheet->Cells()->GetCell(0, 3)->SetValue(QStringLiteral("far"));
    sheet->Cells()->GetCell(2, 1)->SetValue(12.5);
    const QString path = fuzzing::WorkFolder() + QStringLiteral("/seed.xls");
    out.SaveAs(path);
    return fuzzing::ReadBack(path);
}

}  // namespace

bool FuzzRead(const QByteArray &input)
{
    if (input.isEmpty())
        return false;
    const uint8_t chooser = uint8_t(input[0]);
    const QByteArray file = input.mid(1);
    switch (TFormatmillInput((chooser & 15) % FormatmillInputs)) {
    case PdfFile:
        return ReadPdf(file);
    case FilteredFile:
        return Filter(file);
    case InstructionFile:
        return ReadInstructions(file);
    case ConvertedFile:
        return Convert(chooser >> 4, file);
    case Workbook:
        return ImportWorkbook(file);
    case FormatmillInputs:
        break;
    }
    return false;
}

// A PDF file of two pages made by Qt's PDF writer is kept in the stored
// corpus (pdf-two-pages) rather than made here: drawing its text would keep
// a font engine that Qt frees only with the application.
QList<TFuzzSeed> FuzzSeeds()
{
    const QByteArray page("<p>The caf&eacute;</p>\n<p>a second line</p>");
    return {
        {QStringLiteral("filter-found"), Choose(FilteredFile, "the text to look through\r\n")},
        {QStringLiteral("filter-missing"), Choose(FilteredFile, QByteArray("\xFF\xFEn\0o\0", 6))},
        {QStringLiteral("instructions"), Choose(InstructionFile, "\"colour\" -> \"color\"\r\n/I \"A\" -> \"b\"\n")},
        {QStringLiteral("convert-all"), Choose(ConvertedFile, page, 15)},
        {QStringLiteral("convert-unix"), Choose(ConvertedFile, "line\nline\n", 1)},
        {QStringLiteral("workbook"), Choose(Workbook, WorkbookSeed())},
    };
}

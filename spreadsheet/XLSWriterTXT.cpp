#include "spreadsheet/XLSWriterTXT.h"

#include "spreadsheet/XLSFileSave.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"

namespace {

QString cellText(TSheet &ASheet, int32_t ARow, int32_t AColumn)
{
    const std::shared_ptr<TCell> cell = ASheet.Cells()->FindCell(ARow, AColumn);
    return cell ? cell->ValueAsString() : QString();
}

// RFC 4180: a value in quotes holds a quote as two.
QString quotedCSV(const QString &AText)
{
    QString quoted = AText;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray encoded(const QString &AText, TTXTEncoding AEncoding)
{
    return AEncoding == txtEncodingUTF16LE ? WideToRawBytes(AText) : WideToAnsi(AText);
}

}  // namespace

QString TXLSWriterTXT::RowText(int32_t ARow, TTXTFileType AFileType, const TRangeRect &ARect) const
{
    QString line;
    for (int32_t column = ARect.ColumnFrom; column <= ARect.ColumnTo; ++column) {
        const QString value = cellText(*FSheet, ARow, column);
        line += AFileType == txtCSV ? quotedCSV(value) : value;
        if (column < ARect.ColumnTo) {
            if (AFileType == txtCSV)
                line += QLatin1Char(',');
            else if (AFileType == txtTab)
                line += QLatin1Char('\t');
        }
    }
    return line + QLatin1String("\r\n");
}

void TXLSWriterTXT::SaveToStream(QIODevice &AStream, TTXTFileType AFileType, const TRangeRect &ARect,
                                 TTXTEncoding AEncoding)
{
    for (int32_t row = ARect.RowFrom; row <= ARect.RowTo; ++row)
        WriteXLSBytes(AStream, encoded(RowText(row, AFileType, ARect), AEncoding));
}

void TXLSWriterTXT::Save(const QString &AFileName, TTXTFileType AFileType, const TRangeRect &ARect,
                         TTXTEncoding AEncoding)
{
    SaveXLSExportFile(AFileName,
                      [&](QIODevice &file) { SaveToStream(file, AFileType, ARect, AEncoding); });
}

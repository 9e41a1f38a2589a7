/*
 * Turns a list of formatted text runs into the bytes of an RTF document. The body is built first,
 * one brace group per run, and fonts and colours are collected as the runs use them. The header
 * and both tables are then written ahead of it. Run text and font names share one escaping
 * routine, so the output is pure ASCII.
 */
#include "shell/rtf_writer.h"

#include <QStringList>

namespace {

void AppendEscaped(QByteArray &out, const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Dropped so that a CR LF pair gives one \par, not two.
        if (c == u'\r')
            continue;
        if (c == u'\n') {
            out += "\\par\n";
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c >= 32 && c < 128) {
            out += char(c);
        } else if (c < 32) {
            continue;
        } else if (c >= 0xA0 && c <= 0xFF) {
            // The same code in Windows-1252, which every reader knows.
            out += "\\'" + QByteArray::number(int(c), 16).rightJustified(2, '0');
        } else {
            // \uN takes a signed 16-bit value; "?" is the fallback for old readers.
            out += "\\u" + QByteArray::number(int(int16_t(c))) + '?';
        }
    }
}

}  // namespace

QByteArray RtfOfRuns(const QList<TRtfRun> &runs)
{
    QStringList fonts;
    QList<QRgb> colours;
    auto colourIndex = [&](const QColor &c) {
        const QRgb rgb = c.rgb();
        int at = int(colours.indexOf(rgb));
        if (at < 0) {
            colours.append(rgb);
            at = int(colours.size()) - 1;
        }
        return at + 1;  // entry 0 is the automatic colour
    };
    QByteArray body;
    for (const TRtfRun &run : runs) {
        int font = int(fonts.indexOf(run.fontName));
        if (font < 0) {
            fonts.append(run.fontName);
            font = int(fonts.size()) - 1;
        }
        // \fs counts half-points: size 12 gives \fs24, and zero or less gives \fs2.
        body += "{\\f" + QByteArray::number(font) + "\\fs" + QByteArray::number(qMax(1, run.pointSize) * 2);
        body += "\\cf" + QByteArray::number(colourIndex(run.colour));
        body += "\\highlight" + QByteArray::number(colourIndex(run.background));
        body += "\\cb" + QByteArray::number(colourIndex(run.background));
        if (run.bold)
            body += "\\b";
        if (run.italic)
            body += "\\i";
        if (run.underline)
            body += "\\ul";
        if (run.strikeOut)
            body += "\\strike";
        // Ends the last control word; without it, text "5" after \cb2 would read as \cb25.
        body += ' ';
        AppendEscaped(body, run.text);
        body += "}";
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    // Happens only when there are no runs; \deff0 still needs a font 0.
    if (fonts.isEmpty())
        fonts.append(QStringLiteral("Arial"));
    for (int i = 0; i < fonts.size(); ++i) {
        QByteArray name;
        AppendEscaped(name, fonts.at(i));
        out += "{\\f" + QByteArray::number(i) + "\\fnil " + name + ";}";
    }
    // The lone semicolon is the empty entry 0, which is why colourIndex counts from 1.
    out += "}\n{\\colortbl;";
    for (QRgb c : colours)
        out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue"
               + QByteArray::number(qBlue(c)) + ';';
    out += "}\n";
    out += body;
    out += "\n}\n";
    return out;
}

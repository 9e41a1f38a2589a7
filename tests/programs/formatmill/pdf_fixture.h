/*
 * Builds a small PDF in memory: the objects are collected first, then written out in order while
 * the start of each is noted, so that the offsets in the closing table agree with the bytes before
 * it. Content streams go in as given, with their length in front.
 */
#pragma once
// A PDF document written out by hand: one Helvetica font and one page per
// content stream, with a correct cross-reference table. For the PDF import's
// tests and benchmark.

#include <QByteArray>
#include <QList>

inline QByteArray PDFOfPages(const QList<QByteArray> &contents, int width, int height)
{
    // An object's number is its place here plus one, and the references are written to match:
    // catalog 1, page tree 2, font 3, then page i at 4 + 2i with its stream at 5 + 2i. The second
    // page is 6, its stream 7.
    QList<QByteArray> objects;
    const int n = int(contents.size());
    QByteArray kids;
    for (int i = 0; i < n; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const QByteArray box = "[0 0 " + QByteArray::number(width) + ' ' + QByteArray::number(height) + ']';
    for (int i = 0; i < n; ++i) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                       QByteArray::number(5 + 2 * i) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(contents[i].size()) + " >>\nstream\n" + contents[i] + "\nendstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Ten digits and the ten characters after them make the fixed 20-byte entry that readers rely
    // on.
    for (qsizetype off : offsets)
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

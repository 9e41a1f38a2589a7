#pragma once
// A small RTF writer: runs of text, each in its own font, size and colours,
// written as an RTF 1 document with font and colour tables.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

struct TRtfRun {
    QString text;  // "\r\n" or "\n" ends a paragraph
    QString fontName;
    int pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor colour = Qt::black;
    QColor background = Qt::white;
};

// The RTF text of the runs (7-bit; other characters as \uN? escapes).
QByteArray RtfOfRuns(const QList<TRtfRun> &runs);

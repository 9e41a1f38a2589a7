#pragma once
// The texts the Glyphcensus benches analyse, made from the system word list.

#include <QFile>
#include <QString>
#include <QStringList>

// The system word list (wamerican), one word a line; empty when it is not
// installed.
inline QByteArray SystemWordList()
{
    QFile wordFile(QStringLiteral("/usr/share/dict/words"));
    return wordFile.open(QIODevice::ReadOnly) ? wordFile.readAll() : QByteArray();
}

inline QStringList WordsOf(const QByteArray &list) { return QString::fromUtf8(list).split(u'\n', Qt::SkipEmptyParts); }

// Prose-like text from the word list: sentences of 5 to 16 words, the first
// capitalised, commas now and then, lines of about 70 characters.
inline QString Prose(const QStringList &words, qsizetype units)
{
    QString prose;
    prose.reserve(units + 100);
    qsizetype pick = 13, line = 0;
    int inSentence = 0, sentenceLength = 5;
    while (prose.size() < units) {
        pick = (pick * 7919 + 13) % words.size();
        QString word = words[pick];
        if (inSentence == 0)
            word[0] = word[0].toUpper();
        prose += word;
        line += word.size() + 1;
        if (++inSentence == sentenceLength) {
            prose += u'.';
            inSentence = 0;
            sentenceLength = 5 + int(pick % 12);
        } else if (pick % 9 == 0) {
            prose += u',';
        }
        if (line > 70) {
            prose += u'\n';
            line = 0;
        } else {
            prose += u' ';
        }
    }
    return prose;
}


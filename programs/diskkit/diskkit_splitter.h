#pragma once
// Cutting text files that hold many texts into one file per text. The texts
// are told apart by a separator line typed by the user with wildcards: "^" a
// letter, "#" a digit, "?" a letter, digit or punctuation mark, "*" anything
// from there on ("\" before one of them makes it plain). Each text becomes a
// numbered ".txt" file in a folder named after its source file under the
// destination, optionally named after a title line of the text.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// A separator turned into a pattern: wildcards as their codes, and the plain
// text before the first wildcard (start) and after it (end, run together).
struct TSplitterPattern {
    QString pattern;
    QString start;
    QString end;
};
TSplitterPattern MakeSplitterPattern(const QString &separator);
// Whether the line is a separator line of the pattern.
bool IsSeparatorLine(const QString &line, const TSplitterPattern &pattern);
// Why a separator cannot be used ("" when it can).
QString SplitterSeparatorProblem(const QString &separator);

struct TSplitterSettings {
    TSplitterPattern pattern;
    bool endOfText = true;       // the separator line ends a text (else it begins one)
    bool bracketFirst = true;    // the first line of each piece gets "<" and ">"
    int32_t titleLines = 0;      // 2 or more: the (titleLines - 1)th line of a text names its piece
    int32_t maxSize = 30000;     // lines a text may have to be written on its own
    int32_t minSize = 5;
    QString destination;
    QString source;              // the folder the files were found in
};

class TTextSplitter {
public:
    explicit TTextSplitter(TSplitterSettings settings) : settings_(std::move(settings)) {}

    // Splits one file, writing its report (a line with its name and its
    // number of lines, then one line per piece written or failure) into
    // workList. The number of pieces written.
    int32_t SplitOneFile(QStringList &workList, const QString &fileName);

    // One line per piece that could not be written: its file and why.
    const QStringList &Failures() const { return failures_; }

    // Called every 10000 lines with (line, lines).
    std::function<void(int, int)> OnLineProgress;

private:
    bool WritePiece(QStringList &workList, const QString &pieceFolder, int first, int last);

    TSplitterSettings settings_;
    QStringList lines_;
    bool unicode_ = false;
    uint32_t codePage_ = 0;
    int32_t pieces_ = 0;
    QString title_;
    QStringList failures_;
};

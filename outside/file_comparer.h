#pragma once
// Compares two files: size, contents byte for byte, permission bits and
// modification time (to the second), and how far their contents match.
//
// The contents are read in blocks, so files of any size compare in little
// memory; the walk yields between blocks. The match is the share of the
// larger file that lies before the first differing byte (100 for equal
// contents, also for two empty files). Files that differ only in their line
// ends (CR LF against LF) match 100 with LineEndsIgnored set; their contents
// still count as different.

#include <QString>

#include <cstdint>

// The walk of both files in step, block by block, to their first difference;
// with foldLineEnds every CR LF reads as LF.
struct TContentsResult {
    bool ok = false;
    bool equal = false;
    int64_t firstDifference = 0;
    int64_t length1 = 0;  // -1 once the files differ
    int64_t length2 = 0;
    bool carriageReturnAtDifference = false;
    QString error;  // without ok: the file that could not be read and why
};
TContentsResult CompareContents(const QString &name1, const QString &name2, bool foldLineEnds);

class TFileComparer {
public:
    QString FileName1;
    QString FileName2;

    // Compares the two named files; false (findings all false) when either
    // cannot be read as a file: ErrorText then names each such file with
    // the reason ("... not found", "... cannot be read: Permission denied"),
    // one line each.
    bool Compare();

    bool SameSize = false;
    bool SameContents = false;
    bool SameAttributes = false;
    bool SameTimeAndDate = false;
    // Both names lead to one file (the same name twice, "a/./x" and "a/x",
    // a link, a second hard link): deleting either would lose it.
    bool SameFile = false;
    bool LineEndsIgnored = false;
    // Bytes before the first difference (the smaller size when one file
    // begins with the other; the size for equal contents).
    int64_t FirstDifference = 0;
    QString ErrorText;

    // The percentage of matching content found by the last Compare().
    double PercentMatching() const { return percent_; }

private:
    void Reset();
    double percent_ = 0;
};

#pragma once
// Joining many small text files into fewer large ones: each input is
// appended to the current output file after a separator line, and a new
// output file is started when the current one would grow past the maximum
// (in characters). The output may mirror the input's sub-folders, or make
// one file of each input folder.
//
// Output files are UTF-8 with a byte-order mark and CR LF line ends. A join
// appends only to the output files it made itself in this run: where the
// name an output would take is held by anything else (the user's own 0.txt,
// an earlier join's output), the output takes the next free number ("1.txt",
// ...), or for a folder's file the next free "b (2).txt", and is made new.
// An output file is written whole or not at all: it is made under a
// temporary name, its texts appended there, and it takes its name, once
// its bytes are on the disk, when the join moves on to another output or
// ends (Finish). A failed append is cut back to the file's former length (a
// file it would have begun is not made), so no output file ever holds half
// a text; an output that cannot be named is reported for each of its texts.

#include "outside/file_utils.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

struct TJoinerSettingsRec {
    QString base_output_dir;
    QString base_input_dir;
    QString filemask;
    QString eot;
    int32_t max_size = 0;  // characters
    bool create_same_structure = false;
    bool one_file_per_folder = false;
    bool sub_folders_too = false;
};

struct TJoinerFolderRec {
    int32_t create_bytes = 0;  // characters in the current output, 2 more per line for its end
    int32_t create_file_num = 0;
    QString create_filename;
};

class TFileJoiner {
public:
    explicit TFileJoiner(const QString &outputFolder);
    TFileJoiner(TFileJoiner &&) = default;
    TFileJoiner &operator=(TFileJoiner &&) = default;
    // Finishes the join.
    ~TFileJoiner();

    // Gives the output being written its name; its texts are named in
    // Failures() when it cannot have it.
    void Finish();

    // Appends one input file; true when it was written. A missing file is
    // passed over; a file that cannot be read or written is named in Failures().
    bool AddToJoinerFile(const QString &filename);
    // Chooses output file n (or the folder's file): the first name from it
    // on that nothing but this run's own output holds.
    void StartOutputFile(int32_t n);
    // Prepares the output for the input folder sourceFolder (a folder of the
    // input tree): its output folder is made and output file 0 chosen there.
    bool CreateDirStructure(const QString &sourceFolder);
    // eot with every "#" replaced by joiner_files_handled.
    QString SeparatorText() const;

    // Input files taken in hand (the "#" of the separator counts these).
    int32_t FilesHandled() const { return joiner_files_handled; }
    // Input files whose text is now in an output file.
    int32_t FilesWritten() const { return joiner_files_written; }
    // One line per input file that could not be joined: its name and why.
    const QStringList &Failures() const { return failures_; }

    bool has_saved = false;
    QString current_filename;
    QString current_folder;
    TJoinerFolderRec current_joiner_rec;
    int32_t joiner_files_handled = 0;
    int32_t joiner_files_written = 0;
    TJoinerSettingsRec joiner_settings;

private:
    bool AppendText(const QString &outputName, const QStringList &lines, QString &why);
    void Fail(const QString &filename, const QString &why);
    // Gives up the open output (its save already ended): its name is free
    // again and each of its texts failed for why.
    void LoseOpenOutput(const QString &why);
    // Whether something that this run did not make has the name.
    bool HeldByOthers(const QString &name) const;

    QStringList failures_;
    // The output files this run made (the one being written included).
    QSet<QString> made_;
    // The output being written, its name and the input files whose texts
    // are in it.
    TAtomicSave open_;
    QString openName_;
    QStringList openInputs_;
    qint64 openBytes_ = 0;
    // The input file being joined.
    QString adding_;
};

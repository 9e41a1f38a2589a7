/*
 * Turns the bytes of an old concordance or word list into loaded objects that a test can inspect.
 * The fixture writes the bytes to a fixed name in the scratch folder, runs the matching loader on
 * that path and returns its success flag and outputs in one result struct. Each kind of file has
 * one name, so a load replaces the file of the load before.
 */
#pragma once
// Loading the files of old_file_writer.h through the old loaders, for the
// tests of the old concordance and word-list readers.

#include "legacy_fixture.h"
#include "old_file_writer.h"

#include "programs/legacylift/msave16.h"

#include <QFile>
#include <QStringList>

#include <memory>

struct TConcLoadResult {
    bool ok = false;
    old_conc_save_rec_type settings;
    uint8_t group = 0;
    std::unique_ptr<TDir_Info_List> folders;
    std::unique_ptr<TFileDetailsHolderList> details;
    std::unique_ptr<TCollocSortList> collocates;
    std::unique_ptr<TConcList> lines;
    std::unique_ptr<QStringList> notes;

    // The cast result is dereferenced unchecked, so lines must be set and item i must be a
    // TConcHolder; the reference points into this result's list.
    const TConcHolder &line(int i) const { return *dynamic_cast<TConcHolder *>(lines->Items(i)); }
    const colloc_rec &colloc(int i) const { return dynamic_cast<TCollocHolder *>(collocates->Items(i))->dados; }
};

struct TWordListLoadResult {
    bool ok = false;
    int32_t start = 0;
    int32_t listCount = 0;
    bool was16 = false;
    // Starts true, so a false after a load came from the loader.
    bool moreFollows = true;
    bool languageStored = false;
    bool codePageChanged = false;
    uint8_t group = 0;
    uint8_t language = 0;
    save_rec_type settings;
    std::unique_ptr<TStatsHolderList> stats;
    std::unique_ptr<TWdList> words;
    int32_t totalWords = 0;
    uint8_t kind = 0;
};

class OldLoaderTest : public LegacyTest {
protected:
    // Writes the file over the one before it without first cutting it to
    // nothing: many thousands of loads of small files stay quick where
    // freeing a file's blocks is slow.
    QString place(const QString &name, const QByteArray &bytes)
    {
        const QString path = scratch.file(name);
        QFile out(path);
        // ReadWrite keeps the old content, so the resize after the write must cut the tail: 300
        // bytes over a 500-byte file leave 200 stale ones until then.
        const bool reuse = out.exists() && out.size() > 0 && !bytes.isEmpty();
        if (!out.open(reuse ? QIODevice::ReadWrite : (QIODevice::WriteOnly | QIODevice::Truncate))
            || out.write(bytes) != bytes.size() || !out.resize(bytes.size()))
            ADD_FAILURE() << "cannot write " << path.toStdString();
        // A failed write is recorded without stopping the test, so the load still runs.
        return path;
    }

    TConcLoadResult loadConc(const QByteArray &bytes)
    {
        TConcLoadResult r;
        const QString name = place(QStringLiteral("old.cnc"), bytes);
        r.ok = LoadOldConcordance(name, r.settings, r.group, r.folders, r.details, r.collocates, r.lines, r.notes);
        return r;
    }

    TWordListLoadResult loadWordList(const QByteArray &bytes, bool statisticsOnly = false, int32_t start = 0)
    {
        TWordListLoadResult r;
        r.start = start;
        const QString name = place(QStringLiteral("old.lst"), bytes);
        r.ok = LoadOldWordList(name, r.start, r.listCount, r.was16, r.moreFollows, r.languageStored,
                               r.codePageChanged, r.group, r.language, r.settings, r.stats, r.words, r.totalWords,
                               r.kind, statisticsOnly);
        return r;
    }

    // Names the file that the latest loadWordList call wrote.
    QString oldListName() const { return scratch.file(QStringLiteral("old.lst")); }
};

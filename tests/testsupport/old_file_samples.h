#pragma once
// The old files that the tests of the old loaders and their fuzz target
// start from, written by the old-file writer: a concordance and a word list,
// each in the 16-bit tagged layout and the 32-bit one.

#include "tests/programs/legacylift/old_file_writer.h"

#include "outside/mdef.h"
#include "programs/legacylift/oldrecords16.h"

#include <vector>

namespace oldfile {

struct TOldSample {
    const char *name;
    QByteArray bytes;
    bool concordance;  // otherwise a word list
};

// A concordance with a note, a folder, two texts (one named in the 16-bit
// fixed field), a collocate and two lines, one of them held apart with a
// tag behind it.
inline OldConc SampleConcordance()
{
    OldConc c;
    c.with_notes = true;
    c.notes = {"note"};
    c.folders = {"C:\\texts"};
    FileDetail d;
    d.size = 10;
    d.words = 2;
    d.name = "a.txt";
    FileDetail e = d;
    e.tag16 = 1187;
    c.details = {d, e};
    Colloc k;
    k.w = "THE";
    k.values[3] = 4;
    c.collocs = {k};
    ConcLine plain;
    plain.line = "the old house";
    plain.order[_centre] = 8;
    plain.inline_tag = "<p>";
    ConcLine held = plain;
    held.held_apart = true;
    held.held_tag = "<speaker>";
    c.lines = {plain, held};
    return c;
}

// A word list with its language stored, the statistics of two texts and
// two blocks of entries, the first with a lemma of two forms.
inline OldWordList SampleWordList()
{
    OldWordList w;
    w.with_language = true;
    w.original_entries = 5;
    Stats s;
    s.file_size = 100;
    s.words = 20;
    s.name = "a.txt";
    Stats t = s;
    t.tag16 = 1;
    t.name = "b.txt";
    w.stats = {s, t};
    Entry plainEntry;
    plainEntry.f = 3;
    plainEntry.w = "WORD";
    Entry head;
    head.f = 5;
    head.w = "GO";
    head.next = -2;
    head.forms = {{1, "WENT"}, {2, "GOES"}};
    // One block: an old writer fills every block but the last.
    w.blocks = {{plainEntry, head, plainEntry}};
    return w;
}

// Both samples in both layouts; the 32-bit files carry their signatures.
inline std::vector<TOldSample> SampleOldFiles()
{
    const OldConc c = SampleConcordance();
    OldConc c32 = c;
    c32.signature = QByteArray(list_signature32[10]);
    const OldWordList w = SampleWordList();
    OldWordList w32 = w;
    w32.signature = QByteArray(list_signature32[0]);
    return {{"conc16", Conc16(c), true},
            {"conc32", Conc32(c32), true},
            {"words16", WordList16(w), false},
            {"words32", WordList32(w32), false}};
}

}  // namespace oldfile

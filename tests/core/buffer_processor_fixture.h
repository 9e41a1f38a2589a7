#pragma once
// A small tool document and a processor that records every chunk it is
// handed, for the buffer processor's tests.

#include "core/buffer_processor.h"

#include "outside/mykpsmall.h"
#include "outside/tokvault.h"

#include <QFileInfo>

#include <optional>
#include <utility>
#include <vector>

namespace bpfixture {

class TDoc : public TBufferDocument {
public:
    TDoc() { GetTextSettings(ts); }
    textsett_rec32 &TextSettings() override { return ts; }
    int32_t CurrentTool() const override { return tool; }
    TRunContext &Run() const override { return run ? *run : ProcessRunContext(); }
    textsett_rec32 ts;
    int32_t tool = 0;
    // The run the document's texts are read in: the process's unless set.
    TRunContext *run = nullptr;
};

inline TChosenFileDetailsFullRec chosen(const QString &fullName)
{
    TChosenFileDetailsFullRec d;
    QFileInfo fi(fullName);
    d.folder = fi.absolutePath();
    d.base.file_name = fi.fileName();
    return d;
}

struct TChunkSeen {
    int32_t chunknum = 0;
    QString text;
    std::vector<uint16_t> kinds;
    std::vector<std::pair<int32_t, int32_t>> rewrites;  // place, extra bytes
};

class TRecordingProcessor : public TBufferProcessor {
public:
    using TBufferProcessor::TBufferProcessor;
    bool ProcessAChunkOfFile(int32_t, int32_t chunknum, int32_t) override
    {
        std::vector<std::pair<int32_t, int32_t>> rewrites;
        for (const TUtf8Rewrite &r : Utf8RewritesOfText())
            rewrites.emplace_back(r.index, r.extraBytes);
        chunks.push_back({chunknum, TextAsString(), Kinds(), std::move(rewrites)});
        fromCopy.push_back(fReadingPreParsed);
        if (stopAt && *stopAt == chunknum)
            RunContext().panic_mode = StopLevelAtFileEnd;
        return !failAt || chunknum != *failAt;
    }
    void HandleTextStatsAtEndOfBuffer(int32_t thisChunk, int32_t total) override
    {
        stats.push_back(thisChunk);
        lastTotal = total;
    }
    std::vector<TChunkSeen> chunks;
    std::vector<bool> fromCopy;
    std::vector<int32_t> stats;
    std::optional<int32_t> failAt, stopAt;
    int32_t lastTotal = 0;
};

// The text of the chunks joined, and whether every chunk came from a copy.
inline QString allText(const TRecordingProcessor &p)
{
    QString all;
    for (const TChunkSeen &c : p.chunks)
        all += c.text;
    return all;
}

}  // namespace bpfixture

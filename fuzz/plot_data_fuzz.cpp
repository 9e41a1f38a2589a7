// Moving-window plot data (".plotdata" beside a saved word list), read from
// the file's bytes as the word-list program reads it.
#include "fuzz_target.h"

#include "corpus/moving_window.h"

#include <QBuffer>

bool FuzzRead(const QByteArray &input)
{
    QByteArray bytes = input;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TMovingWindowPlotDataHolder data(0, 0);
    fuzzing::Reaching("TMovingWindowPlotDataHolder::ReadPlotDataFromStream");
    const bool ok = data.ReadPlotDataFromStream(buffer);
    // Every array was read from bytes that were there: four bytes a value.
    size_t values = data.OverlapSD.size() + data.OverlapMean.size() + data.OverlapMax.size() +
                    data.OverlapMin.size() + data.Sections_Info.size();
    for (const auto &run : data.OverlapValues)
        values += run.size();
    FUZZ_CHECK(values <= size_t(input.size()) / 4);
    return ok;
}

QList<TFuzzSeed> FuzzSeeds()
{
    TMovingWindowPlotDataHolder data(1000, 2);
    data.Total_Tokens = 3000;
    data.mean_section_near_overlaps = 0.5f;
    data.mean_section_far_overlaps = 0.25f;
    data.OverlapSD = {0.0f, 1.0f};
    data.OverlapMean = {0.5f, 0.75f};
    data.OverlapMax = {1.0f, 0.75f};
    data.OverlapMin = {0.0f, 0.75f};
    data.OverlapValues = {{0.0f, 1.0f}, {0.75f, 0.75f}};
    data.Sections_Info = {{QStringLiteral("<h>"), 12}};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!data.SavePlotDataToStream(buffer))
        return {};
    return {{QStringLiteral("two_runs"), buffer.data()}};
}

#pragma once
// Records the settings store fills that the shared definitions do not hold.
// Each is a run of 32-bit little-endian fields, stored whole by the store;
// ToBytes / FromBytes are their one serialiser.

#include <QByteArray>

#include <array>
#include <cstdint>

// The plot features of the results grid and the plot lists: four colours
// (Windows colour values, low byte red) and the number of ruler divisions.
struct TRulerAndPlotColoursRec {
    static constexpr int Size = 20;
    int32_t mark_colour = 0;
    int32_t coincidence_colour = 0;
    int32_t ruler_colour = 0;
    int32_t frame_colour = 0;
    int32_t ruler_divisions = 0;

    QByteArray ToBytes() const;
    // Takes exactly Size bytes; false (record unchanged) otherwise.
    bool FromBytes(const QByteArray &bytes);
};

// The word criteria of a collocate study over a whole word list; the ten
// fields are followed by 44 bytes no caller reads, kept as they are.
struct TCollocateScriptSettingsRec {
    static constexpr int Size = 84;
    int32_t max_word_length = 0;
    int32_t min_word_length = 0;
    int32_t max_frequency = 0;
    int32_t min_frequency = 0;
    int32_t max_texts = 0;
    int32_t min_texts = 0;
    int32_t max_collocate_frequency = 0;
    int32_t min_collocate_frequency = 0;
    int32_t max_collocates = 0;
    int32_t min_collocates = 0;
    std::array<uint8_t, 44> reserved_40{};

    QByteArray ToBytes() const;
    bool FromBytes(const QByteArray &bytes);
};

#pragma once

#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/parameter/Dynamic.h"
#include "vq/orvane/v3/parameter/Row.h"

#include <cstddef>
#include <iterator>
#include <vector>

namespace vq::orvane::v3::parameter {

/**
 * Every host parameter of the product, declared once: identifier, display
 * name, unit label, range, default, text rules and the per-block record field
 * each one feeds. The plug-in's host parameters, its per-block record, the
 * editor's ranges and the renderer's fields and range checks are all made from
 * it.
 *
 * Host order (rows()): the gain rows; then for each channel group (LR, C, S),
 * band (BandLayout) and band row the index band_row_index(group, band, row);
 * then the global rows. Identifiers become LV2 property URIs and VST3 hashes in
 * saved sessions: they never change, and neither does the order.
 *
 * Threads: the definitions are constants; rows() is built on its first call
 * and read-only after it, from any thread.
 */
struct Table
{
    /** The level faders' breakpoints in dB: -6 dB at half travel, 0 dB at three quarters. */
    static constexpr float levelBreakpoints[] = {-100.0f, -48.0f, -24.0f, -12.0f, -6.0f, -3.0f, 0.0f, 6.0f, 12.0f};
    static constexpr Range levelRange{
        levelBreakpoints[0],        levelBreakpoints[std::size(levelBreakpoints) - 1], 0.1f, 1.0f, levelBreakpoints,
        std::size(levelBreakpoints)};
    static constexpr Range percentRange{0.0f, 100.0f, 1.0f, 1.0f};
    static constexpr Range toggleRange{0.0f, 1.0f, 1.0f, 1.0f};
    static constexpr Range attackRange{0.0f, 800.0f, 1.0f, 0.7f};
    static constexpr Range releaseRange{5.0f, 3000.0f, 1.0f, 0.36f};

    enum GainRow : std::size_t
    {
        inputGainRow,
        outputGainRow
    };
    static constexpr RowDefinition gainRows[] = {
        {"InputGain", "In Gain", "", levelRange, 0.0f, 0.0f, TextStyle::level, Conversion::level,
         Field::of("inputGainDb", &Dynamic::inputGainDb)},
        {"OutputGain", "Out Gain", "", levelRange, 0.0f, 0.0f, TextStyle::level, Conversion::level,
         Field::of("outputGainDb", &Dynamic::outputGainDb)},
    };

    /** The rows of one band in one channel group, in host order. */
    enum BandRow : std::size_t
    {
        volumeRow,
        thresholdRow,
        ratioRow,
        attackMinRow,
        attackMaxRow,
        releaseMinRow,
        releaseMaxRow
    };
    static constexpr RowDefinition bandRows[] = {
        {" Volume", nullptr, "", levelRange, 0.0f, 0.0f, TextStyle::level, Conversion::level,
         Field::of("volumeDb", &Dynamic::ChannelSet::volumeDb)},
        {" Threshold",
         nullptr,
         "",
         {-60.0f, 0.0f, 0.1f, 1.0f},
         -40.0f,
         0.0f,
         TextStyle::number,
         Conversion::plain,
         Field::of("thresholdDb", &Dynamic::ChannelSet::thresholdDb)},
        {" Ratio",
         nullptr,
         ":1",
         {0.8f, 20.0f, 0.01f, 0.5f},
         3.0f,
         1.0f,
         TextStyle::number,
         Conversion::plain,
         Field::of("ratio", &Dynamic::ChannelSet::ratio)},
        {" Attack Min", nullptr, " ms", attackRange, 300.0f, 300.0f, TextStyle::number, Conversion::plain,
         Field::of("attackMinMs", &Dynamic::ChannelSet::attackMinMs)},
        {" Attack Max", nullptr, " ms", attackRange, 400.0f, 400.0f, TextStyle::number, Conversion::plain,
         Field::of("attackMaxMs", &Dynamic::ChannelSet::attackMaxMs)},
        {" Release Min", nullptr, " ms", releaseRange, 300.0f, 300.0f, TextStyle::number, Conversion::plain,
         Field::of("releaseMinMs", &Dynamic::ChannelSet::releaseMinMs)},
        {" Release Max", nullptr, " ms", releaseRange, 400.0f, 400.0f, TextStyle::number, Conversion::plain,
         Field::of("releaseMaxMs", &Dynamic::ChannelSet::releaseMaxMs)},
    };

    /** Two band rows that bound one range together: the minimum is never above the maximum. */
    struct MinMaxPair
    {
        BandRow minimum;
        BandRow maximum;
    };
    static constexpr MinMaxPair minMaxPairs[] = {{attackMinRow, attackMaxRow}, {releaseMinRow, releaseMaxRow}};

    enum GlobalRow : std::size_t
    {
        detectionRow,
        channelLinkRow,
        weightingRow,
        globalBandTrimRow,
        parallelModeRow,
        autoGainRow
    };
    static constexpr RowDefinition globalRows[] = {
        {"Detection", nullptr, " %", percentRange, 0.0f, 0.0f, TextStyle::number, Conversion::percent,
         Field::of("detection", &Dynamic::detection)},
        {"Channel Link", nullptr, " %", percentRange, 0.0f, 0.0f, TextStyle::number, Conversion::percent,
         Field::of("channelLink", &Dynamic::channelLink)},
        {"Weighting", nullptr, " %", percentRange, 50.0f, 0.0f, TextStyle::number, Conversion::percent,
         Field::of("weighting", &Dynamic::weighting)},
        {"Global Band Trim",
         nullptr,
         " dB",
         {-50.0f, 50.0f, 0.1f, 1.0f},
         0.0f,
         0.0f,
         TextStyle::number,
         Conversion::plain,
         Field::of("trimDb", &Dynamic::Band::trimDb)},
        {"Parallel Mode", nullptr, "", toggleRange, 1.0f, 0.0f, TextStyle::number, Conversion::toggle,
         Field::of("parallel", &Dynamic::parallel)},
        {"Auto Gain", nullptr, "", toggleRange, 1.0f, 0.0f, TextStyle::number, Conversion::toggle,
         Field::of("autoGain", &Dynamic::autoGain)},
    };

    static constexpr std::size_t gainRowCount = std::size(gainRows);
    static constexpr std::size_t bandRowCount = std::size(bandRows);
    static constexpr std::size_t globalRowCount = std::size(globalRows);
    static constexpr std::size_t firstBandRow = gainRowCount;
    static constexpr std::size_t firstGlobalRow =
        firstBandRow + ChannelGroups::count * BandLayout::count * bandRowCount;
    static constexpr std::size_t rowCount = firstGlobalRow + globalRowCount;

    /** Host index of a band row: channel group, band (user order), row (BandRow). */
    static constexpr std::size_t band_row_index(std::size_t group, std::size_t band, std::size_t row) noexcept
    {
        return firstBandRow + (group * BandLayout::count + band) * bandRowCount + row;
    }

    /** Host index of a global row (GlobalRow). */
    static constexpr std::size_t global_row_index(std::size_t row) noexcept { return firstGlobalRow + row; }

    /** All rows in host order, placed and named. */
    static const std::vector<Row>& rows();
};

// The two rows of a pair share their range (their normalised values compare as their values do), and a row
// is one end of at most one pair.
constexpr bool minMaxPairsAreSound()
{
    for (const auto& pair : Table::minMaxPairs)
    {
        const auto& low = Table::bandRows[pair.minimum].range;
        const auto& high = Table::bandRows[pair.maximum].range;
        if (pair.minimum == pair.maximum || low.start != high.start || low.end != high.end ||
            low.interval != high.interval || low.skew != high.skew || low.breakpoints != high.breakpoints)
            return false;
        int ends = 0;
        for (const auto& other : Table::minMaxPairs)
            for (const auto row : {other.minimum, other.maximum})
                ends += row == pair.minimum || row == pair.maximum ? 1 : 0;
        if (ends != 2)
            return false;
    }
    return true;
}
static_assert(minMaxPairsAreSound(), "each minimum/maximum pair: two distinct rows of one range, in no other pair");

// The row names above are the rows they name.
static_assert(Table::gainRows[Table::inputGainRow].field.number == &Dynamic::inputGainDb);
static_assert(Table::gainRows[Table::outputGainRow].field.number == &Dynamic::outputGainDb);
static_assert(Table::bandRows[Table::volumeRow].field.channelSet == &Dynamic::ChannelSet::volumeDb);
static_assert(Table::bandRows[Table::thresholdRow].field.channelSet == &Dynamic::ChannelSet::thresholdDb);
static_assert(Table::bandRows[Table::ratioRow].field.channelSet == &Dynamic::ChannelSet::ratio);
static_assert(Table::bandRows[Table::attackMinRow].field.channelSet == &Dynamic::ChannelSet::attackMinMs);
static_assert(Table::bandRows[Table::attackMaxRow].field.channelSet == &Dynamic::ChannelSet::attackMaxMs);
static_assert(Table::bandRows[Table::releaseMinRow].field.channelSet == &Dynamic::ChannelSet::releaseMinMs);
static_assert(Table::bandRows[Table::releaseMaxRow].field.channelSet == &Dynamic::ChannelSet::releaseMaxMs);
static_assert(Table::globalRows[Table::detectionRow].field.number == &Dynamic::detection);
static_assert(Table::globalRows[Table::channelLinkRow].field.number == &Dynamic::channelLink);
static_assert(Table::globalRows[Table::weightingRow].field.number == &Dynamic::weighting);
static_assert(Table::globalRows[Table::globalBandTrimRow].field.everyBand == &Dynamic::Band::trimDb);
static_assert(Table::globalRows[Table::parallelModeRow].field.flag == &Dynamic::parallel);
static_assert(Table::globalRows[Table::autoGainRow].field.flag == &Dynamic::autoGain);

} // namespace vq::orvane::v3::parameter

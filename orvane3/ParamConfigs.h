#pragma once

#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/parameter/Row.h"
#include "vq/orvane/v3/parameter/Table.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace vq::jp::orvane3 {

/**
 * Every host parameter of the product in JUCE's terms: one row per row of the
 * parameter table below it (vq::orvane::v3::parameter::Table), which declares
 * identifiers, names, labels, ranges, defaults and text rules; this class only
 * turns them into JUCE ranges and text functions. Host order: "InputGain",
 * "OutputGain"; then for each channel set ("LR ", "C ", "S "), band (LF … HF)
 * and row (Volume, Threshold, Ratio, Attack Min, Attack Max, Release Min,
 * Release Max) at bandRowIndex(set, band, row); then "Detection", "Channel
 * Link", "Weighting", "Global Band Trim", "Parallel Mode" and "Auto Gain".
 * Parameter identifiers become LV2 property URIs and VST3 hashes in saved
 * sessions: they never change.
 *
 * One table serves the whole process through juce::SharedResourcePointer; a
 * row's address is its key for as long as any holder exists. Threads: built on
 * the first holder's thread, then read-only from any thread, the audio thread
 * included.
 */
class ParamConfigs
{
public:
    using Table = vq::orvane::v3::parameter::Table;

    struct Param
    {
        juce::String id;
        juce::String name;
        juce::String label;
        juce::NormalisableRange<float> range{0.0f, 1.0f};
        std::function<float(const juce::String&)> textToValue;
        std::function<juce::String(float)> valueToText;
        float defaultValue = 0.0f;
    };

    /** The rows of one band in one channel set, with the table's names for them. */
    struct BandParams
    {
        BandParams() = default;
        BandParams(const BandParams&) = delete;
        BandParams& operator=(const BandParams&) = delete;

        juce::String bandName;
        /** In host order (Table::bandRows). */
        std::array<Param, Table::bandRowCount> rows;
        Param& volume = rows[Table::volumeRow];
        Param& threshold = rows[Table::thresholdRow];
        Param& ratio = rows[Table::ratioRow];
        Param& attackMin = rows[Table::attackMinRow];
        Param& attackMax = rows[Table::attackMaxRow];
        Param& releaseMin = rows[Table::releaseMinRow];
        Param& releaseMax = rows[Table::releaseMaxRow];
    };

    static constexpr int numSets = static_cast<int>(vq::orvane::v3::ChannelGroups::count);
    static constexpr int numBands = static_cast<int>(vq::orvane::v3::BandLayout::count);
    static constexpr int rowsPerBand = static_cast<int>(Table::bandRowCount);
    static constexpr int numParams = static_cast<int>(Table::rowCount);
    static constexpr auto& setPrefixes = vq::orvane::v3::ChannelGroups::prefixes;
    static constexpr auto& bandWords = vq::orvane::v3::BandLayout::names;

    ParamConfigs();
    ParamConfigs(const ParamConfigs&) = delete;
    ParamConfigs& operator=(const ParamConfigs&) = delete;

    /** Host indices of the rows outside the band blocks. */
    static constexpr int inputGainIndex = static_cast<int>(Table::inputGainRow);
    static constexpr int outputGainIndex = static_cast<int>(Table::outputGainRow);
    static constexpr int detectionIndex = static_cast<int>(Table::global_row_index(Table::detectionRow));
    static constexpr int channelLinkIndex = static_cast<int>(Table::global_row_index(Table::channelLinkRow));
    static constexpr int weightingIndex = static_cast<int>(Table::global_row_index(Table::weightingRow));
    static constexpr int globalBandTrimIndex = static_cast<int>(Table::global_row_index(Table::globalBandTrimRow));
    static constexpr int parallelModeIndex = static_cast<int>(Table::global_row_index(Table::parallelModeRow));
    static constexpr int autoGainIndex = static_cast<int>(Table::global_row_index(Table::autoGainRow));

    /** Rows of a band block, in host order. */
    using BandRow = Table::BandRow;
    static constexpr BandRow volumeRow = Table::volumeRow;
    static constexpr BandRow thresholdRow = Table::thresholdRow;
    static constexpr BandRow ratioRow = Table::ratioRow;
    static constexpr BandRow attackMinRow = Table::attackMinRow;
    static constexpr BandRow attackMaxRow = Table::attackMaxRow;
    static constexpr BandRow releaseMinRow = Table::releaseMinRow;
    static constexpr BandRow releaseMaxRow = Table::releaseMaxRow;

    /** Host index of a band row: channel set (ChannelGroups), band (BandLayout), row (Volume … Release Max). */
    static constexpr int bandRowIndex(int set, int band, int row) noexcept
    {
        return static_cast<int>(Table::band_row_index(static_cast<std::size_t>(set), static_cast<std::size_t>(band),
                                                      static_cast<std::size_t>(row)));
    }

    /** The row's index in host order, or -1 for a row not in the table. */
    int indexOf(const Param& param) const noexcept;

    /** The table's rows, in host order: `params[i]` is made from `tableRows[i]`. */
    const std::vector<vq::orvane::v3::parameter::Row>& tableRows;

    std::vector<Param*> params;
    std::array<Param, Table::gainRowCount> gains;
    Param& inputGain = gains[Table::inputGainRow];
    Param& outputGain = gains[Table::outputGainRow];
    BandParams bands[numSets][numBands];
    std::array<Param, Table::globalRowCount> globals;
    Param& detection = globals[Table::detectionRow];
    Param& channelLink = globals[Table::channelLinkRow];
    Param& weighting = globals[Table::weightingRow];
    Param& globalBandTrim = globals[Table::globalBandTrimRow];
    Param& parallelMode = globals[Table::parallelModeRow];
    Param& autoGain = globals[Table::autoGainRow];
};

/**
 * The text of a value for the host, cut to at most maxLength characters when
 * maxLength is above 0. Holds a copy of the row's valueToText.
 */
std::function<juce::String(float, int)> createFromTextFunctionWithMaxLengthForParam(const ParamConfigs::Param& param);

} // namespace vq::jp::orvane3

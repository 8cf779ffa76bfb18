#pragma once

#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/parameter/Row.h"
#include "vq/orvane/v3/parameter/Table.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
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

    /**
     * How the editor shows a band block: the fader row as the band's fader, every other band row as a value
     * label on one line of the expanded band controls, below the line's heading. A line holds one row, or
     * the two rows of a minimum/maximum pair (Table::minMaxPairs) side by side, the minimum on the left.
     */
    struct EditorLine
    {
        const char* heading;
        /** The row the line shows: alone, or as the minimum of its pair. */
        BandRow row;
        /** The values carry the row's unit label; the other lines name their unit in the heading. */
        bool unitOnValues;
    };
    static constexpr BandRow faderRow = Table::volumeRow;
    static constexpr EditorLine editorLines[] = {{"THRESHOLD (dBFS)", Table::thresholdRow, false},
                                                 {"RATIO", Table::ratioRow, true},
                                                 {"Min - Max  ATTACK (ms)", Table::attackMinRow, false},
                                                 {"Min - Max  RELEASE (ms)", Table::releaseMinRow, false}};
    static constexpr int numEditorLines = static_cast<int>(std::size(editorLines));

    /**
     * The editor line that shows a band row (a maximum shows on its minimum's line); -1 for the fader row and
     * for a row on no line.
     */
    static constexpr int editorLineOf(std::size_t row) noexcept
    {
        for (int line = 0; line < numEditorLines; ++line)
        {
            const auto shown = editorLines[line].row;
            if (row == shown)
                return line;
            for (const auto& pair : Table::minMaxPairs)
                if (pair.minimum == shown && row == pair.maximum)
                    return line;
        }
        return -1;
    }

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
 * Every band row has exactly one place in the editor: it is the fader row, or shown on exactly one line (a
 * line's row is a minimum only together with its maximum, which has no line of its own).
 */
constexpr bool everyBandRowHasOnePlaceInTheEditor()
{
    using Table = ParamConfigs::Table;
    for (std::size_t row = 0; row < Table::bandRowCount; ++row)
    {
        int places = row == ParamConfigs::faderRow ? 1 : 0;
        for (const auto& line : ParamConfigs::editorLines)
        {
            places += line.row == row ? 1 : 0;
            for (const auto& pair : Table::minMaxPairs)
            {
                if (line.row == pair.maximum)
                    return false;
                places += line.row == pair.minimum && row == pair.maximum ? 1 : 0;
            }
        }
        if (places != 1)
            return false;
    }
    return true;
}
static_assert(everyBandRowHasOnePlaceInTheEditor(),
              "a band row of the table needs its place in the editor: the fader row or one of editorLines");

/**
 * The text of a value for the host, cut to at most maxLength characters when
 * maxLength is above 0. Holds a copy of the row's valueToText.
 */
std::function<juce::String(float, int)> createFromTextFunctionWithMaxLengthForParam(const ParamConfigs::Param& param);

} // namespace vq::jp::orvane3

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace vq::jp::orvane3 {

/**
 * Every host parameter of the product: 113 float rows with identifier, display
 * name, unit label, range, default and the conversions between value and text.
 * Host order: "InputGain", "OutputGain"; then for each channel set ("LR ", "C ",
 * "S "), band (LF … HF) and row (Volume, Threshold, Ratio, Attack Min, Attack
 * Max, Release Min, Release Max) the index 2 + 35·set + 7·band + row; then
 * "Detection", "Channel Link", "Weighting", "Global Band Trim", "Parallel Mode"
 * and "Auto Gain". Parameter identifiers become LV2 property URIs and VST3
 * hashes in saved sessions: they never change.
 *
 * One table serves the whole process through juce::SharedResourcePointer; a
 * row's address is its key for as long as any holder exists. Threads: built on
 * the first holder's thread, then read-only from any thread, the audio thread
 * included.
 */
class ParamConfigs
{
public:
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

    struct BandParams
    {
        juce::String bandName;
        Param volume, threshold, ratio, attackMin, attackMax, releaseMin, releaseMax;
    };

    static constexpr int numSets = 3;
    static constexpr int numBands = 5;
    static constexpr int rowsPerBand = 7;
    static constexpr int numParams = 2 + numSets * numBands * rowsPerBand + 6;
    static constexpr const char* setPrefixes[numSets] = {"LR ", "C ", "S "};
    static constexpr const char* bandWords[numBands] = {"LF", "LMF", "MF", "HMF", "HF"};

    ParamConfigs();
    ParamConfigs(const ParamConfigs&) = delete;
    ParamConfigs& operator=(const ParamConfigs&) = delete;

    /** Gives a row the level fader's breakpoint range (-100 … 12 dB, 0.1 dB steps) and its texts. */
    void setDefaultConversionsForLevelFader(Param& param) const;

    /** Host indices of the rows outside the band blocks. */
    enum GlobalIndex
    {
        inputGainIndex = 0,
        outputGainIndex = 1,
        detectionIndex = 107,
        channelLinkIndex = 108,
        weightingIndex = 109,
        globalBandTrimIndex = 110,
        parallelModeIndex = 111,
        autoGainIndex = 112
    };
    /** Rows of a band block, in host order. */
    enum BandRow
    {
        volumeRow,
        thresholdRow,
        ratioRow,
        attackMinRow,
        attackMaxRow,
        releaseMinRow,
        releaseMaxRow
    };

    /** Host index of a band row: set 0..2, band 0..4, row 0..6 (Volume … Release Max). */
    static constexpr int bandRowIndex(int set, int band, int row) noexcept { return 2 + 35 * set + 7 * band + row; }

    /** The row's index in host order, or -1 for a row not in the table. */
    int indexOf(const Param& param) const noexcept;

    std::vector<Param*> params;
    Param inputGain;
    Param outputGain;
    BandParams bands[numSets][numBands];
    Param detection, channelLink, weighting, globalBandTrim, parallelMode, autoGain;
    int crossoverLimits[4][2] = {{50, 320}, {240, 1600}, {800, 8000}, {3000, 16000}};
    float crossoverMinRatio = 1.2599211f;

private:
    void makeToggleParam(Param& param);
};

/**
 * The text of a value for the host, cut to at most maxLength characters when
 * maxLength is above 0. Holds a copy of the row's valueToText.
 */
std::function<juce::String(float, int)> createFromTextFunctionWithMaxLengthForParam(const ParamConfigs::Param& param);

} // namespace vq::jp::orvane3

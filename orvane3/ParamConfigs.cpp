/*
 * Builds a description of every host parameter at construction and lists them in params. Host
 * order is the order the constructor appends them: the two gains, then each set's band blocks of
 * seven rows, then the global rows and the two toggles. Level faders share one breakpoint object
 * for their range and text. Other rows get linear or skewed ranges from linearRange. A final pass
 * gives readTypedNumber to every row that has no text parser of its own, and an assertion checks
 * the row count against the table. After that the object is only read, through params, the named
 * references and indexOf.
 */
#include "orvane3/ParamConfigs.h"

#include "jp/RangedB.h"
#include "jp/TextNumbers.h"

namespace vq::jp::orvane3 {
namespace {

/** The level faders' breakpoints; made once and kept for the life of the process (ranges refer to it). */
const RangedB& levelFaderBreakpoints()
{
    static const auto* breakpoints = new RangedB({-100.0f, -48.0f, -24.0f, -12.0f, -6.0f, -3.0f, 0.0f, 6.0f, 12.0f});
    return *breakpoints;
}

// Text parser shared by all rows: reads the typed text with readNumber and narrows the result to
// float.
float readTypedNumber(const juce::String& text)
{
    return static_cast<float>(readNumber(text));
}

// Skew 1 is linear, and a skew below 1 gives the lower end more travel. With symmetricSkew off,
// the skew runs from start. For the ratio range (0.8 to 20, skew 0.5), the fader's midpoint maps
// to 0.8 + 19.2 × 0.5² = 5.6.
juce::NormalisableRange<float> linearRange(float start, float end, float interval, float skew)
{
    juce::NormalisableRange<float> range(start, end, interval);
    range.skew = skew;
    range.symmetricSkew = false;
    return range;
}

} // namespace

ParamConfigs::ParamConfigs()
{
    // The order of calls to append is the host order, so moving a block here shifts every later
    // host index.
    auto append = [this](Param& param) { params.push_back(&param); };

    inputGain.id = "InputGain";
    inputGain.name = "In Gain";
    setDefaultConversionsForLevelFader(inputGain);
    inputGain.defaultValue = 0.0f;
    append(inputGain);

    outputGain.id = "OutputGain";
    outputGain.name = "Out Gain";
    setDefaultConversionsForLevelFader(outputGain);
    outputGain.defaultValue = 0.0f;
    append(outputGain);

    for (int set = 0; set < numSets; ++set)
    {
        for (int band = 0; band < numBands; ++band)
        {
            auto& block = bands[set][band];
            // With prefix "LR " and band word "LF", the block name is "LR LF", and the volume
            // row's id and name become "LR LF Volume".
            block.bandName = juce::String(setPrefixes[set]) + bandWords[band];
            auto name = [&block](Param& param, const char* suffix) {
                param.id = block.bandName + suffix;
                param.name = param.id;
            };

            name(block.volume, " Volume");
            setDefaultConversionsForLevelFader(block.volume);
            block.volume.defaultValue = 0.0f;
            append(block.volume);

            name(block.threshold, " Threshold");
            block.threshold.range = linearRange(-60.0f, 0.0f, 0.1f, 1.0f);
            block.threshold.defaultValue = -40.0f;
            append(block.threshold);

            name(block.ratio, " Ratio");
            block.ratio.label = ":1";
            block.ratio.range = linearRange(0.8f, 20.0f, 0.01f, 0.5f);
            block.ratio.defaultValue = 3.0f;
            append(block.ratio);

            name(block.attackMin, " Attack Min");
            block.attackMin.label = " ms";
            block.attackMin.range = linearRange(0.0f, 800.0f, 1.0f, 0.7f);
            block.attackMin.defaultValue = 300.0f;
            append(block.attackMin);

            // The copy carries over the min row's label and range; the lines below replace its id,
            // name and default.
            block.attackMax = block.attackMin;
            name(block.attackMax, " Attack Max");
            block.attackMax.defaultValue = 400.0f;
            append(block.attackMax);

            name(block.releaseMin, " Release Min");
            block.releaseMin.label = " ms";
            block.releaseMin.range = linearRange(5.0f, 3000.0f, 1.0f, 0.36f);
            block.releaseMin.defaultValue = 300.0f;
            append(block.releaseMin);

            block.releaseMax = block.releaseMin;
            name(block.releaseMax, " Release Max");
            block.releaseMax.defaultValue = 400.0f;
            append(block.releaseMax);
        }
    }

    auto global = [&append](Param& param, const char* id, const char* label, float start, float end,
                            float interval, float defaultValue) {
        param.id = id;
        param.name = id;
        param.label = label;
        param.range = linearRange(start, end, interval, 1.0f);
        param.defaultValue = defaultValue;
        append(param);
    };
    global(detection, "Detection", " %", 0.0f, 100.0f, 1.0f, 0.0f);
    global(channelLink, "Channel Link", " %", 0.0f, 100.0f, 1.0f, 0.0f);
    global(weighting, "Weighting", " %", 0.0f, 100.0f, 1.0f, 50.0f);
    global(globalBandTrim, "Global Band Trim", " dB", -50.0f, 50.0f, 0.1f, 0.0f);

    parallelMode.id = parallelMode.name = "Parallel Mode";
    // makeToggleParam both shapes the row as a 0/1 switch and appends it, so neither toggle is
    // passed to append.
    makeToggleParam(parallelMode);
    autoGain.id = autoGain.name = "Auto Gain";
    makeToggleParam(autoGain);
    // Both toggles start switched on.
    parallelMode.defaultValue = 1.0f;
    autoGain.defaultValue = 1.0f;

    // Every typed text goes through the product's number rule: JUCE's own parser reads "nan".
    for (auto* param : params)
        if (!param->textToValue)
            param->textToValue = readTypedNumber;
    // Catches a row appended twice or left out: the count must equal the table's row count.
    jassert(static_cast<int>(params.size()) == numParams);
}

void ParamConfigs::makeToggleParam(Param& param)
{
    param.range = linearRange(0.0f, 1.0f, 1.0f, 1.0f);
    param.defaultValue = 0.0f;
    params.push_back(&param);
}

void ParamConfigs::setDefaultConversionsForLevelFader(Param& param) const
{
    const auto& breakpoints = levelFaderBreakpoints();
    param.range = breakpoints.createNormalisableRange();
    param.range.interval = 0.1f;
    // Values snap to tenths of a dB. Anything at or below -100 reads "-Inf dB", and other values
    // show one decimal, so -6 shows as "-6.0".
    param.valueToText = [](float value) {
        return value <= -100.0f ? juce::String("-Inf dB") : juce::String(value, 1);
    };
    param.textToValue = readTypedNumber;
}

int ParamConfigs::indexOf(const Param& param) const noexcept
{
    // Compares addresses, not ids, so a copy of a row is not found and gives -1.
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i] == &param)
            return static_cast<int>(i);
    return -1;
}

std::function<juce::String(float, int)> createFromTextFunctionWithMaxLengthForParam(const ParamConfigs::Param& param)
{
    // For "-12.5" with maxLength 3 the host gets "-12"; a maxLength of 0 or below returns the
    // whole text.
    return [valueToText = param.valueToText](float value, int maxLength) {
        auto text = valueToText(value);
        return maxLength > 0 ? text.substring(0, maxLength) : text;
    };
}

} // namespace vq::jp::orvane3

#include "orvane3/state/ParamConfigs.h"

#include "jp/plugin/RangedB.h"
#include "jp/plugin/TextNumbers.h"

#include <cmath>

namespace vq::jp::orvane3 {
namespace {

using vq::orvane::v3::parameter::Range;
using vq::orvane::v3::parameter::Row;

/** The level faders' breakpoints as a JUCE mapping; made once and kept for the life of the process (ranges refer to
 * it). */
const RangedB& levelFaderBreakpoints()
{
    static const auto* breakpoints = new RangedB(juce::Array<float>(
        ParamConfigs::Table::levelBreakpoints, static_cast<int>(std::size(ParamConfigs::Table::levelBreakpoints))));
    return *breakpoints;
}

/**
 * The range with JUCE's snapping to its interval (start + interval × the
 * nearest step, kept inside the range) and its own mapping, except that a grid
 * whose steps end on the range's end gives the end itself at its last step: in
 * float, start + interval × steps may fall a little short of it (0.8 + 0.01 ×
 * 1920 is 19.999998), and a value stored at the end would install below it.
 * Every other value snaps and maps as JUCE makes it.
 */
juce::NormalisableRange<float> withExactEnds(const juce::NormalisableRange<float>& base)
{
    if (!(base.interval > 0.0f))
        return base;
    juce::NormalisableRange<float> range(
        base.start, base.end, [base](float, float, float position) { return base.convertFrom0to1(position); },
        [base](float, float, float value) { return base.convertTo0to1(value); },
        [interval = base.interval](float start, float end, float value) {
            const auto lastStep = std::floor((end - start) / interval + 0.5f);
            const bool gridEndsOnTheEnd = std::abs((end - start) / interval - lastStep) < 1.0e-3f;
            const auto step = std::floor((value - start) / interval + 0.5f);
            if (gridEndsOnTheEnd && step >= lastStep)
                return end;
            const auto snapped = start + interval * step;
            return (snapped <= start || end <= start) ? start : (snapped >= end ? end : snapped);
        });
    range.interval = base.interval;
    range.skew = base.skew;
    range.symmetricSkew = base.symmetricSkew;
    return range;
}

juce::NormalisableRange<float> juceRange(const Range& range)
{
    if (range.breakpoints != nullptr)
    {
        // The only breakpoint range is the level faders'.
        jassert(range.breakpoints == ParamConfigs::Table::levelBreakpoints);
        auto mapped = levelFaderBreakpoints().createNormalisableRange();
        mapped.interval = range.interval;
        return withExactEnds(mapped);
    }
    juce::NormalisableRange<float> skewed(range.start, range.end, range.interval);
    skewed.skew = range.skew;
    skewed.symmetricSkew = false;
    return withExactEnds(skewed);
}

void makeFrom(const Row& row, ParamConfigs::Param& param)
{
    param.id = row.id;
    param.name = row.name;
    param.label = row.label;
    param.range = juceRange(row.range);
    param.valueToText = [&row](float value) { return juce::String(row.text_of(value)); };
    // The table's number rule, with white space as JUCE classifies it.
    param.textToValue = [](const juce::String& text) { return static_cast<float>(readNumber(text)); };
    param.defaultValue = row.defaultValue;
}

} // namespace

ParamConfigs::ParamConfigs() : tableRows(Table::rows())
{
    for (auto& param : gains)
        params.push_back(&param);
    for (int set = 0; set < numSets; ++set)
        for (int band = 0; band < numBands; ++band)
        {
            auto& block = bands[set][band];
            block.bandName = juce::String(setPrefixes[set]) + bandWords[band];
            for (auto& param : block.rows)
                params.push_back(&param);
        }
    for (auto& param : globals)
        params.push_back(&param);

    jassert(params.size() == tableRows.size());
    for (size_t i = 0; i < params.size(); ++i)
        makeFrom(tableRows[i], *params[i]);
}

int ParamConfigs::indexOf(const Param& param) const noexcept
{
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i] == &param)
            return static_cast<int>(i);
    return -1;
}

std::function<juce::String(float, int)> createFromTextFunctionWithMaxLengthForParam(const ParamConfigs::Param& param)
{
    return [valueToText = param.valueToText](float value, int maxLength) {
        auto text = valueToText(value);
        return maxLength > 0 ? text.substring(0, maxLength) : text;
    };
}

} // namespace vq::jp::orvane3

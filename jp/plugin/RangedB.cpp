/*
 * Maps values in real units to positions 0..1 and back, piecewise linearly between the
 * breakpoints. lower_bound finds the segment that holds a value, and the segment's index plus the
 * fraction within it, divided by the number of segments, gives the position.
 * createNormalisableRange hands both mappings to JUCE as lambdas that capture this.
 */
#include "jp/plugin/RangedB.h"

#include <algorithm>
#include <cmath>

namespace vq::jp {

RangedB::RangedB(juce::Array<float> points) : breakpoints(std::move(points))
{
    jassert(breakpoints.size() >= 2);
}

float RangedB::toNormalised(float value) const noexcept
{
    const auto n = breakpoints.size();
    const auto* begin = breakpoints.begin();
    // k is the index of the first breakpoint not below the value, so a value at or below the first
    // breakpoint gives k == 0 and maps to 0.
    const auto k = static_cast<int>(std::lower_bound(begin, breakpoints.end(), value) - begin);
    if (n == 0 || k == 0)
        return 0.0f;
    if (k == n)
        return 1.0f;
    const auto below = breakpoints.getUnchecked(k - 1);
    const auto above = breakpoints.getUnchecked(k);
    // With breakpoints {-60, -6, 0, 6} and value -3: k = 2, the fraction is 0.5, and (0.5 + 1) / 3
    // gives 0.5.
    return ((value - below) / (above - below) + static_cast<float>(k - 1)) / static_cast<float>(n - 1);
}

float RangedB::fromNormalised(float position) const noexcept
{
    const auto n = breakpoints.size();
    if (position >= 1.0f)
        return breakpoints.getLast();
    // Negative positions clamp to 0, and positions of 1 or more have already returned, so i + 1
    // stays within the array. Position 0.5 with four breakpoints gives x = 1.5 and i = 1, which
    // maps back to -3.
    const auto x = std::max(0.0f, position) * static_cast<float>(n - 1);
    const auto i = static_cast<int>(std::floor(x));
    const auto below = breakpoints.getUnchecked(i);
    return below + (x - static_cast<float>(i)) * (breakpoints.getUnchecked(i + 1) - below);
}

juce::NormalisableRange<float> RangedB::createNormalisableRange() const
{
    juce::NormalisableRange<float> range(
        breakpoints.getFirst(), breakpoints.getLast(),
        [this](float, float, float position) { return fromNormalised(position); },
        [this](float, float, float value) { return toNormalised(value); });
    // An interval of 0 keeps JUCE from snapping values to steps.
    range.interval = 0.0f;
    return range;
}

} // namespace vq::jp

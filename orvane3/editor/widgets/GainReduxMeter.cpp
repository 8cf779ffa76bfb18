#include "orvane3/editor/widgets/GainReduxMeter.h"

#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Palette.h"

#include <cmath>

namespace vq::jp::orvane3 {

GainReduxMeter::~GainReduxMeter() = default;

namespace {

/** Bars shorter than this (pixels) are not drawn. */
constexpr float shortestBar = 1.5f;

} // namespace

void GainReduxMeter::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(Palette::background);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, static_cast<float>(getWidth() / 2));

    const auto accent = findColour(LookAndFeel_Global::accentColourId);
    g.setColour(accent.withRotatedHue(0.02f * value).withBrightness(0.4f + 0.6f * value));

    const auto y = (1.0f - juce::jlimit(0.0f, 1.0f, value)) * h;
    const auto length = std::abs(zeroLine - y);
    if (length >= shortestBar)
        g.fillRect(0.0f, juce::jmin(y, zeroLine), w, length);
}

int GainReduxMeter::barEndPixel() const
{
    // The same end and the same shortest bar as paint. The colour follows the value too, but a pixel's worth of
    // value changes it by less than one step of brightness.
    const auto y = (1.0f - juce::jlimit(0.0f, 1.0f, value)) * static_cast<float>(getHeight());
    if (std::abs(zeroLine - y) < shortestBar)
        return noBar;
    return static_cast<int>(std::lround(y * getApproximateScaleFactorForComponent(this)));
}

void GainReduxMeter::setValue(float newValue)
{
    value = newValue;
    if (const auto end = barEndPixel(); end != shownBarEnd)
    {
        shownBarEnd = end;
        repaint();
    }
}

float GainReduxMeter::positionFor(const vq::orvane::v3::Meters::Band& band,
                                  const juce::NormalisableRange<float>& volumeRange)
{
    const auto gain = band.smallest_gain == 1.0f ? band.largest_gain : band.smallest_gain;
    const auto dB = gain > 0.0f ? juce::jmax(-100.0f, 20.0f * std::log10(gain)) : -100.0f;
    const auto inRange = volumeRange.getRange().clipValue(dB);
    return juce::jlimit(0.0f, 1.0f, volumeRange.convertTo0to1(inRange));
}

} // namespace vq::jp::orvane3

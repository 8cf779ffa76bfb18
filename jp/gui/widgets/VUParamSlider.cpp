/*
 * Draws a vertical level meter, one or two bars with peak markers beside a dB scale, and over it
 * the slider's value as a translucent fader bar. With a bound parameter, positions along the track
 * go through the parameter's own 0..1 conversion, skew included, both for drags and for drawing.
 * Without one, the slider's own mapping is used. setMeter stores new levels and repaints only when
 * meterPixels, which repeats paint's tests and positions, reports a different pixel row or channel
 * mode.
 */
#include "jp/gui/widgets/VUParamSlider.h"

#include "jp/gui/look/LookAndFeel_Global.h"

#include <algorithm>
#include <cmath>

namespace vq::jp {
namespace {

/** The scale's marks in dB, top to bottom; the last one reads "-inf". */
constexpr int scaleMarks[] = {12, 6, 0, -3, -6, -12, -24, -48, -100};

juce::String scaleText(int decibels)
{
    // -100 is the scale's bottom mark. Positive marks get a "+", so 12 reads "+12" and 0 reads
    // "0".
    if (decibels == -100)
        return "-inf";
    return decibels > 0 ? "+" + juce::String(decibels) : juce::String(decibels);
}

/** An opaque grey as bright as the colour appears (weights of the perceived brightness of r, g and b). */
juce::Colour perceivedGrey(juce::Colour colour)
{
    const auto r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
    // The weights sum to 1, so white gives level 255. Pure red gives sqrt(0.241) · 255, rounded to
    // 125.
    const auto level = static_cast<juce::uint8>(
        juce::roundToInt(std::sqrt(0.241f * r * r + 0.691f * g * g + 0.068f * b * b) * 255.0f));
    return juce::Colour(level, level, level);
}

} // namespace

VUParamSlider::VUParamSlider(juce::AudioParameterFloat* parameter) : ParameterSlider(parameter)
{
    // The base constructor's call reaches only the base versions, so this class's gradient is
    // built here from the current look-and-feel.
    lookAndFeelChanged();
    setColour(thumbColourId, juce::Colours::white);
    setSliderSnapsToMousePosition(false);
    setTextValueSuffix(" dB");
    setSliderStyle(LinearVertical);
    setTextBoxStyle(TextBoxBelow, false, 60, 28);
    setNumDecimalPlacesToDisplay(1);
    setSize(50, 200);
}

VUParamSlider::~VUParamSlider() = default;

void VUParamSlider::lookAndFeelChanged()
{
    // Runs from the accent colour at y 0 to the meter-high colour at y 1. paint moves the points
    // so the accent sits at the meter's bottom.
    gradient = juce::ColourGradient(findColour(LookAndFeel_Global::accentColourId), 0.0f, 0.0f,
                                    findColour(LookAndFeel_Global::meterHighColourId), 0.0f, 1.0f, false);
    // Each child gets a copy of the colours set explicitly on this slider.
    for (auto* child : getChildren())
        copyAllExplicitColoursTo(*child);
}

double VUParamSlider::proportionOfLengthToValue(double proportion)
{
    // The inverse below must agree with this mapping, or drags and drawn positions would disagree.
    if (auto* bound = getParameter())
        return bound->convertFrom0to1(static_cast<float>(proportion));
    return ParameterSlider::proportionOfLengthToValue(proportion);
}

double VUParamSlider::valueToProportionOfLength(double value)
{
    if (auto* bound = getParameter())
        return bound->convertTo0to1(static_cast<float>(value));
    return ParameterSlider::valueToProportionOfLength(value);
}

float VUParamSlider::meterTrackHeight()
{
    const auto layout = getLookAndFeel().getSliderLayout(*this);
    // For example, a 200-pixel slider whose layout gives a 28-pixel text box has a 162-pixel
    // track.
    return static_cast<float>(getHeight() - layout.textBoxBounds.getHeight()) - 10.0f;
}

float VUParamSlider::meterProportion(float level)
{
    // The result is clamped, so a level beyond the range fills the track at most. A level below
    // the range's start gives 0, which paint's p > 0 test draws as nothing.
    return static_cast<float>(juce::jlimit(0.0, 1.0, valueToProportionOfLength(level)));
}

VUParamSlider::MeterPixels VUParamSlider::meterPixels()
{
    const auto height = meterTrackHeight();
    const auto scale = getApproximateScaleFactorForComponent(this);
    // Rows are compared in physical pixels. For example, with a 162-pixel track at scale 2, p
    // moving from 0.5 to 0.501 gives rows 162 and 161.676, both rounding to 162, so there is no
    // repaint.
    auto row = [scale](float y) { return static_cast<int>(std::lround(y * scale)); };
    MeterPixels pixels;
    pixels.stereo = stereo;
    for (size_t c = 0; c < (stereo ? 2u : 1u); ++c)
    {
        // The same tests and positions as paint: a bar for p > 0, a marker (2 pixels above its level) for q > 0.
        if (const auto p = meterProportion(levels[c]); p > 0.0f)
            pixels.barTops[c] = row((1.0f - p) * height);
        if (const auto q = meterProportion(peaks[c]); q > 0.0f)
            pixels.markerTops[c] = row((1.0f - q) * height - 2.0f);
    }
    return pixels;
}

void VUParamSlider::setMeter(const std::array<float, 2>& newLevels, const std::array<float, 2>& newPeaks,
                             bool newStereo)
{
    levels = newLevels;
    peaks = newPeaks;
    stereo = newStereo;
    // Levels change often, but a repaint only follows a move to another pixel row, a bar or marker
    // appearing or vanishing, or a change of channel mode.
    if (const auto pixels = meterPixels(); !(pixels == shownMeter))
    {
        shownMeter = pixels;
        repaint();
    }
}

void VUParamSlider::paint(juce::Graphics& g)
{
    // Half alpha also makes getAlpha() differ from 1 below, which washes out the meter colours.
    if (!isEnabled())
        setAlpha(0.5f);

    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto layout = getLookAndFeel().getSliderLayout(*this);
    // At the default 200-pixel height this is 8.2 pixels.
    const auto barWidth = 0.041f * h;
    const auto meterHeight = meterTrackHeight();
    const auto x0 = (w - barWidth) / 2.0f - 10.0f;

    // The dB scale to the right of the bar(s). A label wider than the room left before the fader's edge (less
    // a pixel) is squeezed: cut off, "-12" would read "-1".
    g.setColour(juce::Colour(0xffd3d3d3));
    // The scale starts 8 pixels right of centre, or 15 in stereo. For example, a 50-pixel mono
    // slider gives scaleX 33 and room min(30, 16) = 16.
    const auto scaleX = getWidth() / 2 + (stereo ? 15 : 8);
    const auto room = static_cast<float>(std::min(30, getWidth() - scaleX - 1));
    for (int i = 0; i < static_cast<int>(std::size(scaleMarks)); ++i)
    {
        const auto mark = scaleMarks[i];
        const auto text = scaleText(mark);
        juce::Font font(12.0f);
        if (const auto width = font.getStringWidthFloat(text); room > 0.0f && width > room)
            font.setHorizontalScale(room / width);
        g.setFont(font);
        // Marks are spread evenly, not by their dB value, and those at 0 dB and above are lifted 2
        // pixels. With a 162-pixel track the step is 19 pixels, so "-inf" sits at y 152.
        const auto y = static_cast<float>(i) * (meterHeight - 10.0f) / 8.0f - (mark >= 0 ? 2.0f : 0.0f);
        g.drawText(text, scaleX, static_cast<int>(y), 30, 12, juce::Justification::topLeft);
    }

    // Meter colours: the accent at the bottom of the meter, washed out on a translucent fader, grey when muted.
    auto colours = gradient;
    colours.point1 = {0.0f, meterHeight};
    colours.point2 = {0.0f, 0.0f};
    for (int i = 0; i < colours.getNumColours(); ++i)
    {
        auto colour = colours.getColour(i);
        if (getAlpha() != 1.0f)
            colour = colour.withMultipliedSaturation(0.04f);
        if (juce::StringArray::fromTokens(getName(), ";", "").contains("mute"))
            colour = perceivedGrey(colour);
        colours.setColour(i, colour);
    }

    const auto channels = stereo ? 2 : 1;
    // In stereo each bar takes two thirds of the width, with a 2-pixel gap: an 8.2-pixel width
    // gives two bars of about 5.47 pixels.
    const auto bw = stereo ? 2.0f * barWidth / 3.0f : barWidth;
    g.setColour(findColour(trackColourId));
    for (int c = 0; c < channels; ++c)
        g.fillRoundedRectangle(x0 + static_cast<float>(c) * (bw + 2.0f), 0.0f, bw, meterHeight,
                               (stereo ? 0.25f : 0.5f) * barWidth);

    for (int c = 0; c < channels; ++c)
    {
        const auto x = x0 + static_cast<float>(c) * (bw + 2.0f);
        const auto p = meterProportion(levels[static_cast<size_t>(c)]);
        const auto q = meterProportion(peaks[static_cast<size_t>(c)]);
        const auto top = (1.0f - p) * meterHeight;
        if (p > 0.0f)
        {
            juce::Path bar;
            const auto corner = 0.5f * barWidth;
            // Only the bottom corners are rounded, so the bar's top edge lies flat at the level.
            bar.addRoundedRectangle(x, top, bw, p * meterHeight, corner, corner, false, false, true, true);
            g.setGradientFill(colours);
            g.fillPath(bar);
        }
        if (q > 0.0f)
        {
            g.setGradientFill(colours);
            // A 4-pixel marker starts 2 pixels above the peak's row, matching markerTops in
            // meterPixels.
            g.fillRect(x, (1.0f - q) * meterHeight - 2.0f, bw, 4.0f);
        }
        if (p > 0.0f)
        {
            g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x4c)));
            // Dark lines every 4 pixels, from the bottom up to the bar's top, split the bar into
            // segments.
            for (auto y = meterHeight; y - 1.2f > top; y -= 4.0f)
                g.drawLine(x, y, x + bw, y, 1.2f);
        }
    }

    // The fader's value: a translucent bar across the meter.
    const auto thumbY = (1.0f - static_cast<float>(valueToProportionOfLength(getValue()))) * (meterHeight - 7.0f);
    // The thumb is 2 pixels wider than the bars on each side: bw + 4 in mono, and two bars plus
    // their 2-pixel gap plus 4 in stereo.
    const juce::Rectangle<float> thumb(x0 - 2.0f, thumbY, stereo ? 2.0f * bw + 6.0f : bw + 4.0f, 7.0f);
    const auto thumbColour = findColour(thumbColourId);
    g.setColour(thumbColour.withAlpha(static_cast<juce::uint8>(0x4c)));
    g.fillRect(thumb);
    g.setColour(thumbColour);
    g.drawRect(thumb, 2.0f);

    g.setColour(findColour(textBoxBackgroundColourId));
    g.fillRoundedRectangle(layout.textBoxBounds.toFloat(), 8.0f);
}

} // namespace vq::jp

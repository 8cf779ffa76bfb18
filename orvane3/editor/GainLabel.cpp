/*
 * Turns the engine's meter blocks into a two-row read-out of peak and loudness for two channels.
 * showMeters copies the levels into peakLevels and loudnessLevels: from the input records 0–1, the
 * output records 2–3, or output minus input in difference mode. It then calls repaintIfChanged,
 * which formats the four values and repaints only when a formatted text or the unit mark differs
 * from shownTexts. readMeters and refresh pull a block from the meter source first, and a click
 * either requests a meter reset or flips difference mode.
 */
#include "orvane3/editor/GainLabel.h"

#include "jp/gui/look/Palette.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vq::jp::orvane3 {

namespace {

// Every level starts here, and valueText shows it as "-INF" because it lies below -100.
constexpr float silence = -std::numeric_limits<float>::infinity();
/**
 * The narrowest a text is squeezed before it is cut short with an ellipsis: "-14.0" and the unit " dBFS D"
 * are wider than their 27 and 43 pixel columns in the 13-pixel font of the editor's typeface.
 */
constexpr float minimumTextScale = 0.6f;

/** Whether "lufs_type" names a loudness: 0 momentary, 1 short-term, 2 integrated. */
bool isLoudnessType(int lufsType)
{
    // For any other value showMeters leaves loudnessLevels as they were.
    return lufsType >= 0 && lufsType <= 2;
}

/** The loudness of the record that a valid "lufs_type" selects. */
float selectedLoudness(const vq::orvane::v3::Meters::Loudness& record, int lufsType)
{
    // Callers check isLoudnessType first; any value other than 0 or 1 selects integrated.
    return lufsType == 0 ? record.momentary : lufsType == 1 ? record.short_term : record.integrated;
}

} // namespace

GainLabel::GainLabel(IMeterSource& source, DataProperties& dataProperties)
    : peakLevels{silence, silence}, loudnessLevels{silence, silence}, meterSource(source), data(dataProperties)
{
    // Seeds shownTexts, so a later repaintIfChanged repaints only when a text really changes.
    shownTexts = currentTexts();
}

GainLabel::~GainLabel() = default;

void GainLabel::readMeters()
{
    auto meters = vq::orvane::v3::Meters::at_rest();
    if (meterSource.readMeters(meters))
        showMeters(meters);
}

void GainLabel::refresh()
{
    readMeters();
    // Needed even when no block was read: a change of difference mode alone still has to repaint
    // the units.
    repaintIfChanged();
}

void GainLabel::showMeters(const vq::orvane::v3::Meters& meters)
{
    const auto lufsType = data.lufsType.get();
    if (isDifferenceShown())
    {
        for (size_t c = 0; c < 2; ++c)
        {
            const auto& in = meters.loudness[c];
            const auto& out = meters.loudness[c + 2];
            // For example, an output peak of -3.0 and an input peak of -6.0 show as 3.0.
            peakLevels[c] = out.peak - in.peak;
            if (isLoudnessType(lufsType))
                loudnessLevels[c] = selectedLoudness(out, lufsType) - selectedLoudness(in, lufsType);
        }
    }
    else
    {
        // Records 0 and 1 are the input channels, 2 and 3 the output channels.
        const size_t first = isOutput ? 2 : 0;
        for (size_t c = 0; c < 2; ++c)
        {
            peakLevels[c] = meters.loudness[first + c].peak;
            if (isLoudnessType(lufsType))
                loudnessLevels[c] = selectedLoudness(meters.loudness[first + c], lufsType);
        }
    }
    repaintIfChanged();
}

bool GainLabel::isDifferenceShown() const
{
    return isOutput && data.outputMeterLabelsDiffMode.get();
}

GainLabel::Texts GainLabel::currentTexts() const
{
    return {{valueText(peakLevels[0]), valueText(peakLevels[1]), valueText(loudnessLevels[0]),
             valueText(loudnessLevels[1])},
            isDifferenceShown()};
}

void GainLabel::repaintIfChanged()
{
    // Texts are compared, not floats: -12.04 and -12.01 both show "-12.0", so no repaint follows.
    if (auto texts = currentTexts(); !(texts == shownTexts))
    {
        shownTexts = std::move(texts);
        repaint();
    }
}

juce::String GainLabel::valueText(float value)
{
    // NaN arises in difference mode when both levels are -inf, since -inf minus -inf is NaN.
    if (std::isnan(value) || value <= -100.0f)
        return "-INF";
    return juce::String(value, 1);
}

void GainLabel::paint(juce::Graphics& g)
{
    const bool difference = isDifferenceShown();
    const juce::String peakUnit = difference ? " dBFS D" : " dBFS";
    const juce::String loudnessUnit = difference ? " LUFS D" : " LUFS";

    const auto w = static_cast<float>(getWidth());
    const auto half = getHeight() / 2;
    // At a width of 108 the columns are 27 wide, the second value starts at 37, the unit at 64 (43
    // wide), and the separator is 10 wide at 27.
    const auto column = static_cast<int>(w / 4.0f);
    const auto secondX = static_cast<int>(0.35f * w);
    const auto unitX = static_cast<int>(0.6f * w);
    const auto unitWidth = static_cast<int>(0.4f * w);
    const auto separatorWidth = static_cast<int>(0.1f * w);

    g.setFont(juce::Font(13.0f, juce::Font::plain));
    const struct
    {
        int y;
        const std::array<float, 2>& values;
        const juce::String& unit;
    } rows[] = {{0, peakLevels, peakUnit}, {half, loudnessLevels, loudnessUnit}};
    for (const auto& row : rows)
    {
        g.setColour(Palette::accentBlue);
        g.drawFittedText(valueText(row.values[0]), 0, row.y, column, half, juce::Justification::centredRight, 1,
                         minimumTextScale);
        g.drawFittedText(valueText(row.values[1]), secondX, row.y, column, half, juce::Justification::centredRight, 1,
                         minimumTextScale);
        g.drawFittedText(row.unit, unitX, row.y, unitWidth, half, juce::Justification::centred, 1, minimumTextScale);
        g.setColour(Palette::accentBlue.darker(0.4f));
        g.drawText("|", column, row.y, separatorWidth, half, juce::Justification::centred, true);
    }
}

void GainLabel::mouseDown(const juce::MouseEvent& event)
{
    if (isOutput && event.mods.isAnyModifierKeyDown())
    {
        auto& differenceMode = data.outputMeterLabelsDiffMode;
        differenceMode.set(!differenceMode.get());
        // The values keep the old mode until the next block or refresh; here only the " D" unit
        // mark changes.
        repaintIfChanged();
        return;
    }
    // Reached for any click on the input read-out and for a click without modifiers on the output
    // read-out.
    meterSource.requestMeterReset();
}

} // namespace vq::jp::orvane3

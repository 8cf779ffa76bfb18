/*
 * Lays out one settings row: the value label on the left, centred vertically, and a heading over a
 * sub-title filling the width to its right.
 */
#include "orvane3/editor/widgets/ParamLabelWithHeadAndSub.h"

#include "jp/gui/look/Palette.h"

#include <algorithm>

namespace vq::jp::orvane3 {

ParamLabelWithHeadAndSub::ParamLabelWithHeadAndSub(juce::AudioParameterFloat* parameter, const juce::String& head,
                                                   const juce::String& sub)
    : valueLabel(parameter), headLabel({}, head), subLabel({}, sub)
{
    // The labels get the heading's white and the sub-title's grey here. SettingsBox's
    // lookAndFeelChanged relies on rows keeping their own label colours.
    addAndMakeVisible(valueLabel);
    addAndMakeVisible(headLabel);
    addAndMakeVisible(subLabel);
    headLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    subLabel.setColour(juce::Label::textColourId, Palette::labelGrey);
    headLabel.setFont(juce::Font(13.0f, juce::Font::bold));
    subLabel.setFont(juce::Font(12.0f, juce::Font::bold));
}

ParamLabelWithHeadAndSub::~ParamLabelWithHeadAndSub() = default;

void ParamLabelWithHeadAndSub::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // When the row is narrower than 50 pixels, the value label takes all of it and the heading and
    // sub-title get zero width.
    const auto v = std::min(w, 50);
    valueLabel.setBounds(0, (h - 20) / 2, v, 20);

    // Heading and sub-title share the middle 70 % of the height, half each.
    const auto block = static_cast<int>(static_cast<float>(h) * 0.7f);
    // With h = 50, block is 35 and top is 7. The heading gets 17 pixels and the sub-title the
    // remaining 18, so an odd block gives its extra pixel to the sub-title.
    const auto top = (h - block) / 2;
    const auto headHeight = std::min(static_cast<int>(static_cast<float>(block) * 0.5f), block);
    headLabel.setBounds(v, top, w - v, headHeight);
    subLabel.setBounds(v, top + headHeight, w - v, block - headHeight);
}

} // namespace vq::jp::orvane3

/*
 * Sets up a nameless fitted-image button that flips its state on each click and draws no
 * background.
 */
#include "orvane3/editor/widgets/toggles/ImageToggleButton.h"

namespace vq::jp::orvane3 {

ImageToggleButton::ImageToggleButton() : juce::DrawableButton({}, juce::DrawableButton::ImageFitted)
{
    setClickingTogglesState(true);
    // Off and on have separate background colours, so both are cleared.
    setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

ImageToggleButton::~ImageToggleButton() = default;

} // namespace vq::jp::orvane3

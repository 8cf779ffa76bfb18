/*
 * Sets up the title button as a toggle whose click reports to the owner, and moves the box with
 * the desktop's component animator.
 */
#include "orvane3/editor/widgets/StretchableBox.h"

namespace vq::jp::orvane3 {

StretchableBox::StretchableBox(const juce::String& title) : headerButton(title)
{
    addAndMakeVisible(headerButton);
    // The state flips before onClick runs, so onHeaderClicked already reads the new expanded
    // state.
    headerButton.setClickingTogglesState(true);
    headerButton.onClick = [this] {
        // With no callback set, a click only flips the state.
        if (onHeaderClicked)
            onHeaderClicked();
    };
    headerButton.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    headerButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    headerButton.setColour(juce::TextButton::textColourOnId, juce::Colours::lightblue);
    headerButton.setColour(juce::TextButton::textColourOffId, juce::Colours::lightblue);
}

StretchableBox::~StretchableBox() = default;

void StretchableBox::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::green);
}

void StretchableBox::glideTo(juce::Rectangle<int> target)
{
    juce::Desktop::getInstance().getAnimator().animateComponent(this, target, 1.0f, 200, false, 0.0, 0.0);
}

void StretchableBox::finishGlide()
{
    // Passing true moves the box straight to the glide's target rather than leaving it partway.
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, true);
}

} // namespace vq::jp::orvane3

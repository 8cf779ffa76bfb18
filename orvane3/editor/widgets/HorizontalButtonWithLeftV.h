#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp::orvane3 {

/**
 * A text button drawn as a "V" chevron (pointing down) left of its text, the
 * pair centred in the button: the background in TextButton::buttonOnColourId
 * or buttonColourId, chevron and text in textColourOnId or textColourOffId,
 * by the toggle state. The text is in the look and feel's text-button font and
 * ends in an ellipsis when it does not fit.
 *
 * Threads: message thread only.
 */
class HorizontalButtonWithLeftV : public juce::TextButton
{
public:
    /** A button with `buttonText` as its name and its text. */
    explicit HorizontalButtonWithLeftV(const juce::String& buttonText);
    ~HorizontalButtonWithLeftV() override;

    void paint(juce::Graphics& g) override;

    /** Added to the chevron's vertical centre (pixels, downwards). */
    int chevronYOffset = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HorizontalButtonWithLeftV)
};

} // namespace vq::jp::orvane3

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp::orvane3 {

/**
 * An image button without a name that flips its toggle state on every click:
 * its images are fitted into the button, over a transparent background in both
 * states. Owners set the images and react to clicks through onClick (the state
 * has flipped by then).
 *
 * Threads: message thread only.
 */
class ImageToggleButton : public juce::DrawableButton
{
public:
    ImageToggleButton();
    ~ImageToggleButton() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImageToggleButton)
};

} // namespace vq::jp::orvane3

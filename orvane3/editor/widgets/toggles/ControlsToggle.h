#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp::orvane3 {

/**
 * The "CONTROLS" button that expands and collapses the band controls: the text
 * right-aligned in Palette::controlsToggleText with a downward chevron at the
 * left edge, no button background, the same drawing in both toggle states.
 * The text stays clear of the chevron: in a font wider than the room beside it
 * the text is squeezed to fit (and shortened with an ellipsis only below half
 * its width). It
 * starts toggled on. The editor makes it toggle on click, sets its state from
 * "controls_stretched" and writes a click's new state back there.
 *
 * Threads: message thread only.
 */
class ControlsToggle : public juce::TextButton
{
public:
    ControlsToggle();
    ~ControlsToggle() override;

    void paint(juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlsToggle)
};

} // namespace vq::jp::orvane3

#pragma once

#include "orvane3/editor/widgets/toggles/ComboBoxFake.h"

#include <map>

namespace vq::jp::orvane3 {

/**
 * A choice shown as one line of text, the selected item's, that steps to the
 * next item on every click (any button): with ids 1 to N, 1 → 2 → … → N → 1,
 * and a click with nothing selected selects item 1. The change is notified
 * asynchronously, so the owner's onChange runs on the message loop after the
 * click. A disabled toggle does not step.
 *
 * The text is drawn in the look and feel's combo-box font (ComboBoxFontLAF's
 * stored font), over the colour ComboBox::backgroundColourId, in the colour
 * `itemColours` gives for the selected item's index, else in
 * ComboBox::textColourId.
 *
 * Threads: message thread only.
 */
class NWayToggle : public ComboBoxFake
{
public:
    /** No items: the owner adds them (ids 1 to N), selects one and places the toggle. */
    NWayToggle();
    ~NWayToggle() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    /** The built-in text label is never placed; paint draws the text. */
    void resized() override;

    /** Text colour by item index (0-based position in the list, not the id); starts empty. */
    std::map<int, juce::Colour> itemColours;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NWayToggle)
};

} // namespace vq::jp::orvane3

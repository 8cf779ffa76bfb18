#pragma once

#include "orvane3/editor/widgets/toggles/ComboBoxFake.h"

#include <vector>

namespace vq::jp::orvane3 {

/**
 * A row of radio buttons as one selection: item i (id i + 1) stands for
 * button i. Clicking a button selects its item at once, with a synchronous
 * change notification (the owner's onChange and the listeners, a parameter
 * attachment for instance, run before the click returns); clicking the
 * selected button sends nothing. A selection made in code (by an attachment
 * or the owner) turns on the matching button, and the others off, on the next
 * turn of the message loop. The group itself is never shown.
 *
 * Every item has a text, as JUCE's combo box keeps no item without one: the
 * button's text, or the item id when the button has none.
 *
 * Threads: message thread only.
 */
class RadioGroup : public ComboBoxFake, public juce::Button::Listener
{
public:
    /**
     * Listens to the buttons, in item order; they are not owned and must
     * outlive the group. Nothing is selected, so all are turned off.
     */
    explicit RadioGroup(std::vector<juce::Button*> buttons);
    ~RadioGroup() override;

    /** Presses on the (never shown) group do nothing. */
    void mouseDown(const juce::MouseEvent& e) override;
    /** The selected id changed (delivered asynchronously): the buttons follow. */
    void valueChanged(juce::Value& value) override;
    void buttonClicked(juce::Button* button) override;

private:
    std::vector<juce::Button*> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RadioGroup)
};

} // namespace vq::jp::orvane3

/*
 * Mirrors a row of buttons as combo-box items so that an attachment or onChange sees one
 * selection. Button clicks select an item synchronously through buttonClicked. Every change of the
 * selected id comes back through valueChanged and sets the buttons' states. The group listens to
 * each button from its construction to its destruction.
 */
#include "orvane3/editor/widgets/toggles/RadioGroup.h"

#include <algorithm>

namespace vq::jp::orvane3 {

RadioGroup::RadioGroup(std::vector<juce::Button*> radioButtons) : buttons(std::move(radioButtons))
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        // Ids start at 1 because id 0 means no selection in a combo box.
        const auto id = static_cast<int>(i) + 1;
        const auto text = buttons[i]->getButtonText();
        addItem(text.isNotEmpty() ? text : juce::String(id), id);
    }
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState(static_cast<int>(i) == getSelectedItemIndex(), juce::dontSendNotification);
    for (auto* button : buttons)
        button->addListener(this);
}

RadioGroup::~RadioGroup()
{
    for (auto* button : buttons)
        button->removeListener(this);
}

void RadioGroup::mouseDown(const juce::MouseEvent&) {}

void RadioGroup::valueChanged(juce::Value& value)
{
    // The base handler runs first, so the selection is current before the buttons are set from it.
    juce::ComboBox::valueChanged(value);
    const auto selected = getSelectedItemIndex();
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState(static_cast<int>(i) == selected, juce::dontSendNotification);
}

void RadioGroup::buttonClicked(juce::Button* button)
{
    // A button turned off because another one was turned on arrives here too.
    if (!button->getToggleState())
        return;
    const auto found = std::find(buttons.begin(), buttons.end(), button);
    // A button not in the list falls back to item 0.
    const auto index = found != buttons.end() ? static_cast<int>(found - buttons.begin()) : 0;
    setSelectedId(getItemId(index), juce::sendNotificationSync);
}

} // namespace vq::jp::orvane3

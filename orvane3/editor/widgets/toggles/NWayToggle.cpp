/*
 * Turns a fake combo box into a click-to-cycle control that paints only the selected item's text.
 */
#include "orvane3/editor/widgets/toggles/NWayToggle.h"

namespace vq::jp::orvane3 {

NWayToggle::NWayToggle() = default;

NWayToggle::~NWayToggle() = default;

void NWayToggle::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    const auto id = getSelectedId();
    // Assumes ids 1 to N. With 3 items, id 3 wraps to 1, and no selection (id 0) goes to 1.
    setSelectedId(id < getNumItems() ? id + 1 : 1, juce::sendNotificationAsync);
}

void NWayToggle::paint(juce::Graphics& g)
{
    g.setFont(getLookAndFeel().getComboBoxFont(*this));
    g.fillAll(findColour(juce::ComboBox::backgroundColourId));
    // With nothing selected the index is -1, which usually has no entry, so the text colour is
    // used.
    const auto found = itemColours.find(getSelectedItemIndex());
    g.setColour(found != itemColours.end() ? found->second : findColour(juce::ComboBox::textColourId));
    g.drawText(getText(), getLocalBounds().toFloat(), getJustificationType(), true);
}

void NWayToggle::resized() {}

} // namespace vq::jp::orvane3

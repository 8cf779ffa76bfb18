/*
 * Keeps two letter buttons and a link button in step with two boolean properties of the data tree.
 * Clicks write the properties, and the tree listener copies the stored values back onto the
 * buttons without notification, so no write loops back. The item shows only while the channel
 * layout reports a nonzero mode.
 */
#include "orvane3/editor/CSMenuBarItem.h"

#include "jp/gui/look/Palette.h"

#include <initializer_list>

namespace vq::jp::orvane3 {

CSMenuBarItem::CSMenuBarItem(IDataState& state, IChannelLayout& channelLayout)
    : ScopedValueTreeReferenceListener(state.getDataTree()), data(state.getDataProperties()), channels(channelLayout)
{
    for (auto* child : std::initializer_list<juce::Component*>{&centreButton, &sideButton, &linkToggle})
        addAndMakeVisible(child);

    // The C button's new state after a click is stored inverted: lighting C stores false (centre),
    // and unlighting it stores true. The listener then sets both letters from the stored value.
    centreButton.onClick = [this] { data.centerSide.set(!centreButton.getToggleState()); };
    sideButton.onClick = [this] { data.centerSide.set(sideButton.getToggleState()); };
    linkToggle.onClick = [this] { data.centerSideLink.set(linkToggle.getToggleState()); };

    for (auto* letter : {&centreButton, &sideButton})
        if (letter->offText != nullptr && letter->onText != nullptr)
        {
            letter->offText->setColour(Palette::labelGrey);
            letter->onText->setColour(juce::Colours::white);
        }

    // Initial sync without notification, so building the item writes nothing to the tree.
    centreButton.setToggleState(!data.centerSide.get(), juce::dontSendNotification);
    sideButton.setToggleState(data.centerSide.get(), juce::dontSendNotification);
    linkToggle.setToggleState(data.centerSideLink.get(), juce::dontSendNotification);
}

CSMenuBarItem::~CSMenuBarItem() = default;

void CSMenuBarItem::resized()
{
    auto area = getLocalBounds().toFloat();
    area.removeFromLeft(margins[0]);
    area.removeFromRight(margins[1]);
    area.removeFromTop(margins[2]);
    area.removeFromBottom(margins[3]);

    juce::FlexBox flex;
    for (auto* item : std::initializer_list<juce::Component*>{&centreButton, &linkToggle, &sideButton})
        flex.items.add(juce::FlexItem(*item).withFlex(1.0f));
    flex.performLayout(area);
}

void CSMenuBarItem::valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& property)
{
    // Changes from other trees that reach this listener are ignored.
    if (changed != tree)
        return;
    if (property == data.centerSide.getName())
    {
        centreButton.setToggleState(!data.centerSide.get(), juce::dontSendNotification);
        sideButton.setToggleState(data.centerSide.get(), juce::dontSendNotification);
    }
    else if (property == data.centerSideLink.getName())
    {
        linkToggle.setToggleState(data.centerSideLink.get(), juce::dontSendNotification);
    }
}

void CSMenuBarItem::updateVisibility()
{
    setVisible(channels.getChannelMode() != 0);
}

} // namespace vq::jp::orvane3

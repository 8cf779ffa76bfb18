/*
 * Keeps a list of unowned child components and lays them out as a right-packed row over a
 * translucent band; insertItem adds to the list and the child set, and resized rebuilds a FlexBox
 * from the whole list each time.
 */
#include "jp/MainMenuBar.h"

namespace vq::jp {

MainMenuBar::MainMenuBar()
{
    setSize(128, 32);
}

MainMenuBar::~MainMenuBar() = default;

void MainMenuBar::insertItem(int index, juce::Component* item, bool visible, bool relayout)
{
    // Any index outside 0 to size − 1 becomes −1, which juce::Array appends, so a negative index
    // also appends.
    items.insert(index >= 0 && index < items.size() ? index : -1, item);
    addChildComponent(item);
    item->setVisible(visible);
    if (relayout)
        resized();
}

void MainMenuBar::paint(juce::Graphics& g)
{
    // The band reaches 2 units past the right edge, so only its left corners show rounded.
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x4c)));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(getWidth() + 2), static_cast<float>(getHeight()), 2.0f);
}

void MainMenuBar::resized()
{
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    row.alignContent = juce::FlexBox::AlignContent::center;
    row.alignItems = juce::FlexBox::AlignItems::center;
    row.justifyContent = juce::FlexBox::JustifyContent::flexEnd;
    for (auto* item : items)
        row.items.add(juce::FlexItem(*item)
                          .withFlex(0.0f, 0.0f, static_cast<float>(item->getWidth()))
                          .withHeight(static_cast<float>(item->getHeight()))
                          .withMargin(4.0f));
    // Trim 4 plus margin 4: in a 420-wide bar the last item ends at x = 412.
    row.performLayout(getLocalBounds().toFloat().withTrimmedLeft(4.0f).withTrimmedRight(4.0f));
}

} // namespace vq::jp

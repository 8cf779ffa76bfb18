/*
 * Builds a settings row from a heading label and one radio TextToggleButton per option, and ties
 * the buttons into a RadioGroup that holds the row's selection. The constructor makes and styles
 * the buttons and applies the enabled colours before it hands their pointers to the group. resized
 * centres heading and buttons in 70% of the height, heading above. setDisabled changes the enabled
 * state and the colours together.
 */
#include "orvane3/editor/widgets/toggles/NToggle.h"

#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Palette.h"

#include <algorithm>
#include <cmath>

namespace vq::jp::orvane3 {

NToggle::NToggle(const juce::String& heading, const juce::StringArray& options, int radioGroupId)
    : headLabel({}, heading)
{
    addAndMakeVisible(headLabel);
    headLabel.setJustificationType(juce::Justification::centredLeft);
    // With no border, the heading text starts at the row's left edge.
    headLabel.setBorderSize({});

    for (const auto& option : options)
    {
        auto button = std::make_unique<TextToggleButton>(option, option);
        addAndMakeVisible(*button);
        // A shared radio group id makes turning one button on turn the others off.
        button->setRadioGroupId(radioGroupId);
        // Overrides TextToggleButton's 15-pixel centred texts with 12-pixel left-aligned ones;
        // either text may be null.
        for (auto* text : {button->offText, button->onText})
            if (text != nullptr)
            {
                text->setFontHeight(12.0f);
                text->setFontHorizontalScale(1.0f);
                text->setJustification(juce::Justification::centredLeft);
            }
        button->setClickingTogglesState(true);
        buttons.push_back(std::move(button));
    }

    // Applies the enabled colours, so the on texts take this component's accent colour.
    setDisabled(false);

    // The group comes last, once every button exists, because it reads their texts for its items
    // and listens to them.
    std::vector<juce::Button*> group;
    for (auto& button : buttons)
        group.push_back(button.get());
    radioGroup = std::make_unique<RadioGroup>(std::move(group));
}

// The group, made last, goes first: it stops listening to the buttons before they go.
NToggle::~NToggle() = default;

// Example: height 40 gives block 28, top 6 and headHeight 14, so the heading spans y 6 to 20 and
// the buttons y 20 to 34. headHeight is always half the block.
void NToggle::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto block = static_cast<int>(static_cast<float>(h) * 0.7f);
    const auto top = (h - block) / 2;
    const auto headHeight = std::min(static_cast<int>(static_cast<float>(block) * 0.5f), block);
    headLabel.setBounds(0, top, w, headHeight);

    auto x = 0;
    auto remaining = w;
    for (auto& button : buttons)
    {
        // A button with no off text takes all the width that is left.
        auto width = remaining;
        if (const auto* text = button->offText)
            width = std::min(static_cast<int>(std::ceil(text->getFont().getStringWidthFloat(text->getText()))) + 10,
                             remaining);
        button->setBounds(x, top + headHeight, width, block - headHeight);
        x += width;
        // Later buttons get what is left; once it reaches zero they are zero wide.
        remaining -= width;
    }
}

void NToggle::setDisabled(bool disabled)
{
    headLabel.setEnabled(!disabled);
    for (auto& button : buttons)
        button->setEnabled(!disabled);

    headLabel.setColour(juce::Label::textColourId, disabled ? Palette::labelGrey : juce::Colours::white);
    // Disabled, the on text goes grey as well, so the selection no longer stands out; the off text
    // is grey in both cases.
    const auto onColour = disabled ? Palette::labelGrey : findColour(LookAndFeel_Global::accentColourId);
    for (auto& button : buttons)
    {
        if (button->offText != nullptr)
            button->offText->setColour(Palette::labelGrey);
        if (button->onText != nullptr)
            button->onText->setColour(onColour);
    }

    // Repaints so that the new colours show at once.
    headLabel.repaint();
    for (auto& button : buttons)
        button->repaint();
}

} // namespace vq::jp::orvane3

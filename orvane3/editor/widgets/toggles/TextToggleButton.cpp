/*
 * Builds a text-only DrawableButton from two DrawableText images and keeps pointers to the
 * button's own images so that owners can restyle them. getTextDrawable finds each one by briefly
 * switching the toggle state and asking for the current image. resized stretches both texts over
 * the whole button.
 */
#include "orvane3/editor/widgets/toggles/TextToggleButton.h"

#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Palette.h"

namespace vq::jp::orvane3 {

TextToggleButton::TextToggleButton(const juce::String& offString, const juce::String& onString)
    : juce::DrawableButton({}, juce::DrawableButton::ImageRaw)
{
    juce::DrawableText off, on;
    off.setColour(Palette::toggleText);
    off.setText(offString);
    // The button has no parent yet, so this colour comes from the default look and feel.
    on.setColour(findColour(LookAndFeel_Global::accentColourId));
    on.setText(onString);
    off.setJustification(juce::Justification::centred);
    on.setJustification(juce::Justification::centred);

    setClickingTogglesState(true);
    // Off is the normal image and on is the normal-on image. Hover and down have none, so the same
    // texts show.
    setImages(&off, nullptr, nullptr, nullptr, &on);
    setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);

    // These pointers are read back after setImages, because the button draws its own images, not
    // the locals above.
    offText = getTextDrawable(false);
    onText = getTextDrawable(true);
    // The font is set only when both texts were found.
    if (offText != nullptr && onText != nullptr)
    {
        const juce::Font font(15.0f);
        for (auto* drawable : {offText, onText})
        {
            drawable->setFontHorizontalScale(1.0f);
            // Passing true also applies the font's 15-pixel height and its scale to the drawable.
            drawable->setFont(font, true);
        }
    }
}

TextToggleButton::~TextToggleButton() = default;

void TextToggleButton::resized()
{
    // The base class places the images first; the bounding boxes below then replace that layout.
    juce::DrawableButton::resized();
    if (offText == nullptr || onText == nullptr)
        return;
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // Example: a 60 by 20 button gives corners (0,0), (60,0) and (0,20), so both texts fill it.
    const juce::Parallelogram<float> area({0.0f, 0.0f}, {w, 0.0f}, {0.0f, h});
    offText->setBoundingBox(area);
    onText->setBoundingBox(area);
}

juce::DrawableText* TextToggleButton::getTextDrawable(bool toggleState)
{
    const auto current = getToggleState();
    // The state is switched without notifications, so listeners and a radio group see nothing.
    setToggleState(toggleState, juce::dontSendNotification);
    auto* image = getCurrentImage();
    setToggleState(current, juce::dontSendNotification);
    // Null when that image is absent or is not a text.
    return dynamic_cast<juce::DrawableText*>(image);
}

} // namespace vq::jp::orvane3

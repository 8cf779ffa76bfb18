#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp::orvane3 {

/**
 * A toggle button drawn as text only: the off string in Palette::toggleText
 * while off, the on string in the look and feel's accent colour (colour 10000
 * at construction) while on, each a plain 15-pixel font centred over the whole
 * button. A click flips the state. Hovering and pressing show the same texts;
 * the background is transparent. The button text itself is empty.
 *
 * Construct it while LookAndFeel_Global (or a look and feel derived from it)
 * is the default: the accent colour is read from it.
 *
 * Threads: message thread only.
 */
class TextToggleButton : public juce::DrawableButton
{
public:
    TextToggleButton(const juce::String& offString, const juce::String& onString);
    ~TextToggleButton() override;

    /** Lays both texts out over the whole button. */
    void resized() override;

    /**
     * The text the button shows for a toggle state (null when that image is
     * missing or not a text). The state is set for the look-up and restored,
     * without notifications.
     */
    juce::DrawableText* getTextDrawable(bool toggleState);

    /** The shown texts, owned by the button; owners recolour, realign and refont them here. */
    juce::DrawableText* offText = nullptr;
    juce::DrawableText* onText = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TextToggleButton)
};

} // namespace vq::jp::orvane3

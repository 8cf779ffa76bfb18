#pragma once

#include "jp/gui/look/EmbeddedTypefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::jp {

/**
 * The framework's look and feel: the embedded default typeface, the colour
 * table every editor starts from, and the drawing of buttons, toggles, tick
 * boxes, popup menus, labels, tabs and linear sliders (a thin track, a gradient
 * disc as thumb, and a value box that floats beside the thumb for sliders whose
 * text-box size is 0 × 0).
 *
 * Lifetime: the editors share one object through
 * juce::SharedResourcePointer<LookAndFeel_Global> and make it the process-wide
 * default while any editor is open. When the last holder lets go, the object
 * stops being the default (so fonts stop resolving to its typeface), empties
 * JUCE's typeface cache and is deleted, which releases the embedded typefaces
 * when no other look and feel of the framework holds them.
 *
 * Label text always stands out from the label's box: where a label's own text
 * colour hardly differs from an opaque box (JUCE's Standalone sets black text
 * on its notice, whose box comes from this look and feel), the text is drawn
 * in the box's contrasting colour, white on a dark box. A see-through button
 * beside that notice (its "Settings..." button, on JUCE's light bar) gets a
 * box of the label box's colour, so its light text reads too.
 *
 * Buttons whose parent carries menuBarProperty (the editor's menu bar sets
 * it) are drawn as menu items: no background, smaller text. A slider that is
 * a ValueBoxSource makes its own value box, which is styled here; any other
 * slider gets JUCE's.
 *
 * Two drawings depend on the component's name: text buttons named
 * "button a b" (with ";A" or ";B" appended: the A/B indicator) and toggle
 * buttons whose name begins with "switch".
 *
 * Threads: message thread only, like all of JUCE's look-and-feel calls.
 */
class LookAndFeel_Global : public juce::LookAndFeel_V4
{
public:
    /** Framework colour ids, plain integers outside JUCE's enumerations. */
    enum ColourIds
    {
        /** Accent: range bars, toggle highlights, lower end of level meters; copied to TextButton::textColourOnId. */
        accentColourId = 10000,
        /** Upper end of the level-meter gradient. */
        meterHighColourId = 10001,
        /** Outline of text-button and drawable-button backgrounds. */
        buttonOutlineColourId = 10002,
        /** Background of overlays such as the update panel. */
        overlayBackgroundColourId = 10003,
    };

    /** A component property: set to true on a component whose buttons are menu items. */
    static const juce::Identifier menuBarProperty;

    LookAndFeel_Global();
    ~LookAndFeel_Global() override;

    /** 12 high, bold, extra kerning 0.1, default typeface: the combo-box font of the framework's toggles. */
    virtual juce::Font getBaseFont();

    /**
     * The factor of the thumb size by slider height (see getSliderThumbRadius):
     * 7 for the product named exactly "Orvane", 8 for every other name
     * (SliderThumb, which slider drag distances use too).
     */
    static float getThumbRadiusFactor();

    //==============================================================================
    juce::Path getTickShape(float height) override;
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked,
                     bool enabled, bool highlighted, bool down) override;
    void drawDrawableButton(juce::Graphics& g, juce::DrawableButton& button, bool highlighted, bool down) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    void drawLabel(juce::Graphics& g, juce::Label& label) override;
    juce::Font getLabelFont(juce::Label& label) override;

    //==============================================================================
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider) override;
    void drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;
    /** 6 to 8 pixels by the slider's height: round(max(6, min(1, (height / 2) / 24) × 8)). */
    int getSliderThumbRadius(juce::Slider& slider) override;
    /** The slider's own value box (ValueBoxSource) or JUCE's, bold and centred in the slider's text-box colours. */
    juce::Label* createSliderTextBox(juce::Slider& slider) override;
    juce::Font getSliderPopupFont(juce::Slider& slider) override;
    /** The framework's layout, except that a slider with a 0 × 0 text box gets a box floating beside its thumb. */
    juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;

    //==============================================================================
    void drawCornerResizer(juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    int getTabButtonOverlap(int tabDepth) override;
    int getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth) override;
    void drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;
    void drawTabbedButtonBarBackground(juce::TabbedButtonBar& bar, juce::Graphics& g) override;
    void drawCallOutBoxBackground(juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                  juce::Image& cachedImage) override;
    int getCallOutBoxBorderSize(const juce::CallOutBox& box) override;

    //==============================================================================
    /** One slider thumb: a gradient disc with a 1.5-pixel white rim, at 70 % alpha on a disabled component. */
    void drawThumb(juce::Graphics& g, juce::Component& component, juce::Rectangle<float> area);
    /** A value bubble: a rounded body with an optional arrow towards tip, over a faint shadow. */
    static void drawValueBubble(juce::Graphics& g, juce::Rectangle<float> body, juce::Point<float> tip);

private:
    /** The gradient of ticked boxes, switch knobs and thumbs over an area, from the thumb colour. */
    juce::ColourGradient thumbGradient(juce::Rectangle<float> area) const;

    juce::SharedResourcePointer<EmbeddedTypefaces> typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LookAndFeel_Global)
};

} // namespace vq::jp

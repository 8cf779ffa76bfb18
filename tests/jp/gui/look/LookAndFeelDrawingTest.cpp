// How the look and feel draws: the A/B button of the menu bar, the "switch" toggles, tick boxes, button
// backgrounds, popup-menu items and their heights, and tab widths. Components are painted into images
// (Component::createComponentSnapshot) and probed pixel by pixel.
#include "support/gui/Pixels.h"
#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/MainMenuBar.h"
#include "jp/gui/look/Palette.h"
#include "orvane3/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using vq::jp::LookAndFeel_Global;
using vq::test::maxAlpha;

namespace {

/** Makes a look and feel the default for one test, as an open editor does. */
class LookAndFeelDrawing : public ::testing::Test
{
protected:
    LookAndFeelDrawing() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    ~LookAndFeelDrawing() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    LookAndFeel_Global lookAndFeel;
};

/** An A/B button of the menu bar: 60 × 20, white text, as the bar sets it up. */
struct MenuBarButton
{
    explicit MenuBarButton(const juce::String& name, int width = 60)
    {
        button.setButtonText("A | B");
        button.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        button.setSize(width, 20);
        bar.insertItem(0, &button, true, false);
        button.setName(name);
    }

    juce::Image draw() { return button.createComponentSnapshot(button.getLocalBounds()); }

    juce::TextButton button;
    vq::jp::orvane3::OrvaneAudioProcessor processor;
    vq::jp::MainMenuBar bar{processor, nullptr};
};

const juce::Rectangle<int> letterA(14, 4, 15, 12), bar(29, 4, 15, 12), letterB(44, 4, 15, 12);

} // namespace

TEST_F(LookAndFeelDrawing, ABButtonDrawsAAndBWithTheIndicatedLetterAtFullAlpha)
{
    const struct
    {
        const char* name;
        bool enabled;
        int alphaA;
        int alphaB;
    } cases[] = {
        {"button a b;A", true, 255, 128},
        {"button a b;B", true, 128, 255},
        {"button a b", true, 128, 128},
        // The name's prefix is compared ignoring case; the letters come only from the indicator.
        {"BUTTON A B", true, 128, 128},
        {"button a b;A", false, 128, 128},
        {"button a b;B", false, 128, 128},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.name) + (c.enabled ? "" : " disabled"));
        MenuBarButton ab(c.name);
        ab.button.setEnabled(c.enabled);
        const auto image = ab.draw();

        EXPECT_NEAR(maxAlpha(image, letterA), c.alphaA, 1);
        EXPECT_NEAR(maxAlpha(image, bar), 128, 1);
        EXPECT_NEAR(maxAlpha(image, letterB), c.alphaB, 1);
        // Each letter sits in its own third, right of the 14-pixel indent (the bar's glyph reaches above and
        // below its cell); the menu bar draws no background.
        EXPECT_TRUE(letterA.contains(vq::test::inkBounds(image, {0, 0, 29, 20})))
            << vq::test::inkBounds(image, {0, 0, 29, 20}).toString();
        EXPECT_TRUE(bar.expanded(0, 4).contains(vq::test::inkBounds(image, {29, 0, 15, 20})))
            << vq::test::inkBounds(image, {29, 0, 15, 20}).toString();
        EXPECT_TRUE(letterB.contains(vq::test::inkBounds(image, {44, 0, 16, 20})))
            << vq::test::inkBounds(image, {44, 0, 16, 20}).toString();
    }
}

TEST_F(LookAndFeelDrawing, ABButtonTooNarrowForItsLettersShowsNothing)
{
    MenuBarButton ab("button a b;A", 16);
    EXPECT_EQ(maxAlpha(ab.draw(), {0, 0, 16, 20}), 0);
    MenuBarButton wideEnough("button a b;A", 17);
    EXPECT_GT(maxAlpha(wideEnough.draw(), {0, 0, 17, 20}), 0);
}

TEST_F(LookAndFeelDrawing, TheCopyButtonAndOtherButtonsGetTheStandardDrawing)
{
    for (const char* name : {"button a b copy", "Button A B Copy", "button preset"})
    {
        SCOPED_TRACE(name);
        MenuBarButton other(name);
        // The standard drawing writes the text at the button's own colour; the A/B drawing would draw both
        // letters of a name without indicator at half alpha.
        EXPECT_EQ(maxAlpha(other.draw(), {0, 0, 60, 20}), 255);
    }
}

TEST_F(LookAndFeelDrawing, ButtonBackgroundIsARoundedFillOffTheMenuBarAndNothingOnIt)
{
    juce::TextButton button;
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::red);
    button.setSize(60, 20);
    EXPECT_EQ(button.createComponentSnapshot(button.getLocalBounds()).getPixelAt(30, 10), juce::Colours::red);
    // Corner size 4: the corner pixel stays (nearly) clear.
    EXPECT_LT(button.createComponentSnapshot(button.getLocalBounds()).getPixelAt(0, 0).getAlpha(), 128);

    vq::jp::orvane3::OrvaneAudioProcessor processor;
    vq::jp::MainMenuBar menuBar(processor, nullptr);
    menuBar.insertItem(0, &button, true, false);
    EXPECT_EQ(maxAlpha(button.createComponentSnapshot(button.getLocalBounds()), {0, 0, 60, 20}), 0);
}

TEST_F(LookAndFeelDrawing, SwitchTogglesDrawATrackAndAKnobAtTheirStatesEnd)
{
    const juce::Colour track(0xff2d4757);
    for (const bool on : {false, true})
    {
        SCOPED_TRACE(on ? "on" : "off");
        juce::ToggleButton toggle("switch link");
        toggle.setButtonText("text is not drawn");
        toggle.setToggleState(on, juce::dontSendNotification);
        toggle.setSize(40, 16);
        const auto image = toggle.createComponentSnapshot(toggle.getLocalBounds());

        const juce::Rectangle<int> knob(on ? 24 : 0, 0, 16, 16);
        const juce::Rectangle<int> trackOnly(on ? 2 : 18, 2, 20, 12);
        EXPECT_FALSE(vq::test::anyPixelDiffers(image, trackOnly, track));
        EXPECT_EQ(image.getPixelAt(knob.getCentreX(), 8).getAlpha(), 255);
        EXPECT_NE(image.getPixelAt(knob.getCentreX(), 8), track);
        for (int x = knob.getX() + 2; x < knob.getRight() - 2; ++x)
            EXPECT_NE(image.getPixelAt(x, 8), track) << x;
    }

    // Only the lower-case prefix picks the switch: "Switch…" is an ordinary toggle with a tick box.
    juce::ToggleButton standard("Switch link");
    standard.setSize(40, 16);
    const auto image = standard.createComponentSnapshot(standard.getLocalBounds());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_NE(image.getPixelAt(x, y), track) << "no switch track at " << x << "," << y;
    EXPECT_GT(maxAlpha(image, {4, 0, 16, 16}), 150) << "the tick box outline";
    EXPECT_EQ(image.getPixelAt(11, 8).getAlpha(), 0) << "inside the unticked box";
}

TEST_F(LookAndFeelDrawing, TickBoxesAreAnOutlineWhenOffWhateverTheStateAndAFilledTickWhenOn)
{
    auto drawBox = [this](bool ticked, bool enabled) {
        juce::Image image(juce::Image::ARGB, 30, 30, true);
        juce::Graphics g(image);
        juce::Component component;
        lookAndFeel.drawTickBox(g, component, 5.0f, 5.0f, 20.0f, 20.0f, ticked, enabled, false, false);
        return image;
    };
    const auto off = drawBox(false, true);
    const auto offDisabled = drawBox(false, false);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(off.getPixelAt(x, y), offDisabled.getPixelAt(x, y)) << x << "," << y;
    EXPECT_EQ(off.getPixelAt(15, 15).getAlpha(), 0) << "only the outline";
    EXPECT_GT(off.getPixelAt(5, 15).getAlpha(), 150) << "a 1.5 wide stroke centred on x = 5";

    // Ticked, with the product's green thumb colour: a gradient box with a white tick, whose stroke runs from
    // (11.1, 15) through (15, 18.9) to (18.9, 11.1) (the box less h / 3.3 on every side).
    lookAndFeel.setColour(juce::Slider::thumbColourId, juce::Colour(0xff1ec200));
    const auto on = drawBox(true, true);
    EXPECT_EQ(on.getPixelAt(8, 22).getAlpha(), 255) << "filled";
    EXPECT_GT(on.getPixelAt(8, 22).getGreen(), on.getPixelAt(8, 22).getBlue()) << "with the gradient";
    EXPECT_GT(on.getPixelAt(12, 12).getGreen(), on.getPixelAt(12, 12).getBlue() + 40) << "beside the tick";
    const auto tickPixel = on.getPixelAt(13, 16);
    EXPECT_GT(std::min({tickPixel.getRed(), tickPixel.getGreen(), tickPixel.getBlue()}), 200) << "on the tick";

    const auto tick = lookAndFeel.getTickShape(20.0f);
    EXPECT_EQ(tick.getBounds(), juce::Rectangle<float>(5.0f, 5.0f, 10.0f, 10.0f));
}

TEST_F(LookAndFeelDrawing, PopupItemsAre24HighAndSeparators1)
{
    for (const char* text : {"Save Preset...", "A much longer preset name in a sub-menu", ""})
    {
        // The width is the framework's (for this look and feel's menu font).
        int width = 0, height = 0, frameworkWidth = 0, frameworkHeight = 0;
        lookAndFeel.getIdealPopupMenuItemSize(text, false, 17, width, height);
        lookAndFeel.juce::LookAndFeel_V4::getIdealPopupMenuItemSize(text, false, 17, frameworkWidth, frameworkHeight);
        EXPECT_EQ(height, 24) << text;
        EXPECT_EQ(width, frameworkWidth) << text;
        EXPECT_GT(width, 0) << text;
    }
    int width = 0, height = 0;
    lookAndFeel.getIdealPopupMenuItemSize({}, true, 17, width, height);
    EXPECT_EQ(height, 1);
}

TEST_F(LookAndFeelDrawing, PopupSeparatorIsALineAtTheMiddleAndAHighlightReachesBeyondTheItem)
{
    juce::Image separator(juce::Image::ARGB, 100, 20, true);
    {
        juce::Graphics g(separator);
        lookAndFeel.drawPopupMenuItem(g, {0, 0, 100, 20}, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    // A 1.5-pixel line centred on y = 10 (three quarters of row 10, a quarter of row 9), across the width.
    for (const int x : {0, 50, 99})
    {
        EXPECT_TRUE(
            vq::test::closeColours(separator.getPixelAt(x, 10).withAlpha(1.0f), vq::jp::Palette::popupHighlight, 2))
            << x;
        EXPECT_NEAR(separator.getPixelAt(x, 10).getAlpha(), 191, 2) << x;
    }
    EXPECT_EQ(maxAlpha(separator, {0, 0, 100, 9}), 0);
    EXPECT_EQ(maxAlpha(separator, {0, 11, 100, 9}), 0);

    juce::Image item(juce::Image::ARGB, 100, 30, true);
    {
        juce::Graphics g(item);
        lookAndFeel.drawPopupMenuItem(g, {0, 5, 100, 20}, false, true, true, false, false, {}, {}, nullptr, nullptr);
    }
    const auto highlight = vq::jp::Palette::popupHighlight;
    EXPECT_EQ(item.getPixelAt(1, 4), highlight) << "one pixel above the item";
    EXPECT_EQ(item.getPixelAt(98, 25), highlight) << "one pixel below the item";
    EXPECT_EQ(item.getPixelAt(0, 15).getAlpha(), 0) << "one pixel in from the left";
    EXPECT_EQ(item.getPixelAt(99, 15).getAlpha(), 0) << "one pixel in from the right";
    EXPECT_EQ(item.getPixelAt(50, 3).getAlpha(), 0);
    EXPECT_EQ(item.getPixelAt(50, 26).getAlpha(), 0);
}

TEST_F(LookAndFeelDrawing, TabsShareTheBarWidthPlusTwo)
{
    juce::TabbedButtonBar tabs(juce::TabbedButtonBar::TabsAtTop);
    tabs.setLookAndFeel(&lookAndFeel);
    for (const char* name : {"One", "Two", "Three"})
        tabs.addTab(name, juce::Colours::black, -1);
    tabs.setSize(300, 24);
    EXPECT_EQ(lookAndFeel.getTabButtonBestWidth(*tabs.getTabButton(0), 24), 102);
    EXPECT_EQ(lookAndFeel.getTabButtonOverlap(24), 1);
    tabs.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelDrawing, LabelsGetARoundedBackgroundTheirOwnFontAndNoOutline)
{
    juce::Label label("label", "Text");
    label.setColour(juce::Label::backgroundColourId, juce::Colours::red);
    label.setColour(juce::Label::outlineColourId, juce::Colours::blue);
    label.setSize(80, 24);
    const auto image = label.createComponentSnapshot(label.getLocalBounds());
    EXPECT_EQ(image.getPixelAt(40, 2), juce::Colour(juce::Colours::red));
    EXPECT_LT(image.getPixelAt(0, 0).getAlpha(), 64) << "corner size 6";
    for (int x = 6; x < 74; ++x)
        ASSERT_NE(image.getPixelAt(x, 0), juce::Colour(juce::Colours::blue)) << x;

    // The look and feel's label font: plain, min(label height, 14), never below 0.1.
    const struct
    {
        int height;
        float fontHeight;
    } cases[] = {{10, 10.0f}, {14, 14.0f}, {30, 14.0f}, {0, 0.1f}};
    for (const auto& c : cases)
    {
        label.setSize(80, c.height);
        const auto font = lookAndFeel.getLabelFont(label);
        EXPECT_FLOAT_EQ(font.getHeight(), c.fontHeight) << c.height;
        EXPECT_FALSE(font.isBold());
    }
}

TEST_F(LookAndFeelDrawing, ComboBoxTextSitsBetweenItsInsetsAndCallOutsHaveNoBorder)
{
    juce::ComboBox box;
    box.setSize(120, 24);
    juce::Label label;
    lookAndFeel.positionComboBoxText(box, label);
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(14, 1, 86, 22));
    juce::Component parent;
    parent.setSize(100, 100);
    EXPECT_EQ(lookAndFeel.getCallOutBoxBorderSize(juce::CallOutBox(label, {0, 0, 10, 10}, &parent)), 0);
}

TEST_F(LookAndFeelDrawing, ImageAboveTextButtonsShowTheirTextUnderTheImage)
{
    juce::DrawableButton button("button", juce::DrawableButton::ImageAboveTextLabel);
    button.setButtonText("LINK");
    button.setColour(juce::DrawableButton::textColourId, juce::Colours::white);
    button.setSize(40, 40);
    const auto image = button.createComponentSnapshot(button.getLocalBounds());
    // Text 10 high (a quarter of 40) in the bottom row above a 1-pixel gap; nothing above it.
    EXPECT_GT(maxAlpha(image, {2, 29, 36, 10}), 200);
    EXPECT_EQ(maxAlpha(image, {0, 0, 40, 28}), 0);
}

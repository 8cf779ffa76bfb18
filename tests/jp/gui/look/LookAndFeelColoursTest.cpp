// The look and feel's colour table, the palette, the product's colours on top of them, and the fonts: the
// embedded typeface for every font that names none, the base font, and the fallback of a named face.
#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Palette.h"
#include "jp/gui/PluginEditor.h"
#include "jp/gui/UpdateOverlay.h"
#include "orvane3/OrvaneAudioProcessor.h"
#include "support/plugin/ScopedHome.h"

#include <gtest/gtest.h>

#include <memory>

using vq::jp::LookAndFeel_Global;

namespace {

// Pairs a colour id with its expected ARGB; the name is printed on a mismatch.
struct ColourCase
{
    const char* name;
    int id;
    juce::uint32 argb;
};

// Widened to int64 so that values with the top bit set print as 8 unsigned hex digits. Padding
// keeps a zero alpha visible: 0x00ffffff prints as "00ffffff", not "ffffff". Comparing strings
// puts both values in hex in the failure message.
juce::String hex(juce::uint32 argb)
{
    return juce::String::toHexString(static_cast<juce::int64>(argb)).paddedLeft('0', 8);
}

} // namespace

TEST(Palette, TwentyThreeNamedColours)
{
    const struct
    {
        const char* name;
        juce::Colour colour;
        juce::uint32 argb;
    } palette[] = {
        {"plum", vq::jp::Palette::plum, 0xff7b2168},
        {"raspberry", vq::jp::Palette::raspberry, 0xffc01d6c},
        {"vuMeterLow", vq::jp::Palette::vuMeterLow, 0xffd22c24},
        {"vuInitialLow", vq::jp::Palette::vuInitialLow, 0xffa92096},
        {"vuInitialHigh", vq::jp::Palette::vuInitialHigh, 0xffff196b},
        {"background", vq::jp::Palette::background, 0xff02243b},
        {"aqua", vq::jp::Palette::aqua, 0xff36fff5},
        {"indigo", vq::jp::Palette::indigo, 0xff4200ff},
        {"skyBlue", vq::jp::Palette::skyBlue, 0xff2ecef8},
        {"backgroundDark", vq::jp::Palette::backgroundDark, 0xff021929},
        {"slate", vq::jp::Palette::slate, 0xff1e2f3b},
        {"oceanBlue", vq::jp::Palette::oceanBlue, 0xff147ec1},
        {"trackBackground", vq::jp::Palette::trackBackground, 0xff233743},
        {"popupBackground", vq::jp::Palette::popupBackground, 0xff223039},
        {"popupHighlight", vq::jp::Palette::popupHighlight, 0xff4e5961},
        {"valuePopupBackground", vq::jp::Palette::valuePopupBackground, 0xff1c2b35},
        {"deepSlate", vq::jp::Palette::deepSlate, 0xff1f3441},
        {"controlsToggleText", vq::jp::Palette::controlsToggleText, 0xffb2dbf8},
        {"toggleText", vq::jp::Palette::toggleText, 0xff5d798f},
        {"accentBlue", vq::jp::Palette::accentBlue, 0xff4f81a3},
        {"labelGrey", vq::jp::Palette::labelGrey, 0xff515d65},
        {"silver", vq::jp::Palette::silver, 0xffdedbdb},
        {"boxBackground", vq::jp::Palette::boxBackground, 0xff01111d},
    };
    for (const auto& entry : palette)
        EXPECT_EQ(hex(entry.colour.getARGB()), hex(entry.argb)) << entry.name;
}

// A fresh object, not yet touched by any editor, so these are the constructor's values.
TEST(LookAndFeelGlobal, ColourTableOfAFreshObject)
{
    LookAndFeel_Global lookAndFeel;
    const ColourCase table[] = {
        {"10000 accent", 10000, 0xffd22c24},
        {"10001 meter high", 10001, 0xffff4500},
        {"10002 button outline", 10002, 0x00ffffff},
        {"10003 overlay background", 10003, 0xff02243b},
        {"Label text", juce::Label::textColourId, 0xffd3d3d3},
        {"Label background", juce::Label::backgroundColourId, 0x00000000},
        {"Label outline when editing", juce::Label::outlineWhenEditingColourId, 0x00ffffff},
        {"Label background when editing", juce::Label::backgroundWhenEditingColourId, 0x00000000},
        {"Label text when editing", juce::Label::textWhenEditingColourId, 0xffd3d3d3},
        {"ToggleButton text", juce::ToggleButton::textColourId, 0xffd3d3d3},
        {"TabbedComponent background", juce::TabbedComponent::backgroundColourId, 0x00000000},
        {"TabbedComponent outline", juce::TabbedComponent::outlineColourId, 0xffffffff},
        {"tab text", juce::TabbedButtonBar::tabTextColourId, 0xff9ea3a7},
        {"front tab text", juce::TabbedButtonBar::frontTextColourId, 0xff011625},
        {"tab outline", juce::TabbedButtonBar::tabOutlineColourId, 0xff2b4759},
        {"front tab outline", juce::TabbedButtonBar::frontOutlineColourId, 0xffffffff},
        {"PopupMenu background", juce::PopupMenu::backgroundColourId, 0xff223039},
        {"PopupMenu text", juce::PopupMenu::textColourId, 0xffffffff},
        {"PopupMenu highlighted background", juce::PopupMenu::highlightedBackgroundColourId, 0xff4e5961},
        // Not backgroundDark (ff021929), one step off it.
        {"PopupMenu highlighted text", juce::PopupMenu::highlightedTextColourId, 0xff021928},
        // accentBlue with its alpha replaced by 0x33.
        {"Slider track", juce::Slider::trackColourId, 0x334f81a3},
        {"Slider thumb", juce::Slider::thumbColourId, 0xffffffff},
        {"Slider text box background", juce::Slider::textBoxBackgroundColourId, 0xff021929},
        {"Slider text box outline", juce::Slider::textBoxOutlineColourId, 0x00ffffff},
        {"Slider text box text", juce::Slider::textBoxTextColourId, 0xffd3d3d3},
        {"Slider text box highlight", juce::Slider::textBoxHighlightColourId, 0xff708090},
        {"caret", juce::CaretComponent::caretColourId, 0xff708090},
        {"TextButton", juce::TextButton::buttonColourId, 0x00000000},
        {"TextButton on", juce::TextButton::buttonOnColourId, 0x00000000},
        {"TextButton text off", juce::TextButton::textColourOffId, 0x99ffffff},
        {"TextButton text on", juce::TextButton::textColourOnId, 0xffd22c24},
        {"TextEditor background", juce::TextEditor::backgroundColourId, 0xff021929},
        {"TextEditor text", juce::TextEditor::textColourId, 0xffffffff},
        {"Hyperlink text", juce::HyperlinkButton::textColourId, 0xffffffff},
    };
    for (const auto& entry : table)
        EXPECT_EQ(hex(lookAndFeel.findColour(entry.id).getARGB()), hex(entry.argb)) << entry.name;

    // Every other id keeps the framework's value.
    const juce::LookAndFeel_V4 framework;
    for (const int id : {int(juce::TextEditor::outlineColourId), int(juce::ComboBox::backgroundColourId),
                         int(juce::ToggleButton::tickColourId), int(juce::Slider::rotarySliderFillColourId)})
        EXPECT_EQ(lookAndFeel.findColour(id), framework.findColour(id)) << id;

    // The "on" text colour is a copy of the accent taken by the constructor: it does not follow it.
    lookAndFeel.setColour(LookAndFeel_Global::accentColourId, juce::Colour(0xff1ec200));
    // 0xffd22c24 is the fresh accent, not the 0xff1ec200 just set.
    EXPECT_EQ(hex(lookAndFeel.findColour(juce::TextButton::textColourOnId).getARGB()), "ffd22c24");
}

// Creating the editor installs the product's colours on the shared default look and feel, not on a
// look and feel of its own.
TEST(LookAndFeelGlobal, TheProductsEditorSetsItsColoursOnTheDefaultLookAndFeel)
{
    vq::test::ScopedHome home;
    vq::jp::orvane3::OrvaneAudioProcessor processor;
    const std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    ASSERT_EQ(&editor->getLookAndFeel(), &lookAndFeel);
    // Confirms that the default is the global look and feel, so the ids 10000 to 10003 are the
    // ones it defines.
    ASSERT_NE(dynamic_cast<LookAndFeel_Global*>(&lookAndFeel), nullptr);

    // The TextButton "on" text is 0xff008000, not the product accent 0xff1ec200, so it is set
    // separately and not copied from the accent.
    const ColourCase table[] = {
        {"10000 accent", 10000, 0xff1ec200},
        {"10001 meter high", 10001, 0xffc1e300},
        {"Slider thumb", juce::Slider::thumbColourId, 0xff1ec200},
        {"Label text", juce::Label::textColourId, 0xff1ec200},
        {"10002 button outline", 10002, 0x00000000},
        {"TextButton text on", juce::TextButton::textColourOnId, 0xff008000},
        {"TextButton text off", juce::TextButton::textColourOffId, 0x99ffffff},
        {"DrawableButton background", juce::DrawableButton::backgroundColourId, 0x00000000},
        {"DrawableButton background on", juce::DrawableButton::backgroundOnColourId, 0x00000000},
        // Untouched by the product.
        {"10003 overlay background", 10003, 0xff02243b},
        {"Slider track", juce::Slider::trackColourId, 0x334f81a3},
    };
    for (const auto& entry : table)
        EXPECT_EQ(hex(lookAndFeel.findColour(entry.id).getARGB()), hex(entry.argb)) << entry.name;

    // backgroundDark with its brightness multiplied by 0.6.
    const auto labelBackground = lookAndFeel.findColour(juce::Label::backgroundColourId);
    const auto dark = vq::jp::Palette::backgroundDark;
    // The colour is stored in 8-bit channels, so hue and saturation drift slightly once brightness
    // is scaled. Saturation gets the looser tolerance.
    EXPECT_NEAR(labelBackground.getHue(), dark.getHue(), 1.0e-2f);
    EXPECT_NEAR(labelBackground.getSaturation(), dark.getSaturation(), 2.0e-2f);
    EXPECT_NEAR(labelBackground.getBrightness(), dark.getBrightness() * 0.6f, 1.0e-2f);
    EXPECT_EQ(labelBackground.getAlpha(), 0xff);
}

TEST(LookAndFeelGlobal, FontsWithoutATypefaceOfTheirOwnUseTheEmbeddedBoldFace)
{
    auto lookAndFeel = std::make_unique<LookAndFeel_Global>();
    // Installed as default so that fonts naming no typeface are resolved through this look and
    // feel's getTypefaceForFont.
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());

    // Plain, bold and italic requests all resolve to the same bold face, so the requested style
    // does not pick the face.
    for (const auto& font :
         {juce::Font(15.0f), juce::Font(9.0f, juce::Font::bold), juce::Font(30.0f, juce::Font::italic)})
    {
        const auto typeface = font.getTypefacePtr();
        ASSERT_NE(typeface, nullptr);
        EXPECT_EQ(typeface->getName(), "DejaVu Sans");
        EXPECT_EQ(typeface->getStyle(), "Bold");
    }
    // The one typeface of the set, not a system font of the same family.
    EXPECT_EQ(juce::Font(15.0f).getTypefacePtr().get(), lookAndFeel->getTypefaceForFont(juce::Font(12.0f)).get());

    // The base font names the default sans-serif face, bold, at 12 with 0.1 extra kerning.
    const auto base = lookAndFeel->getBaseFont();
    EXPECT_FLOAT_EQ(base.getHeight(), 12.0f);
    EXPECT_TRUE(base.isBold());
    EXPECT_FLOAT_EQ(base.getExtraKerningFactor(), 0.1f);
    EXPECT_EQ(base.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    // The update panel's notes name no embedded face: they use the default one at 16.25.
    vq::jp::UpdateOverlay overlay;
    overlay.notesEditor.setText("Notes");
    const auto notesFont = overlay.notesEditor.getFont();
    EXPECT_FLOAT_EQ(notesFont.getHeight(), 16.25f);
    EXPECT_EQ(notesFont.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ(notesFont.getTypefacePtr().get(), juce::Font(15.0f).getTypefacePtr().get());

    // Cleared while the unique_ptr still owns the object, so the default never points at a
    // destroyed look and feel.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

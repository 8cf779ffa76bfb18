// The product's toggle widgets on the virtual display: an n-way text toggle stepping through its items, a
// radio group kept in step with its buttons (at once for clicks, one message-loop turn later for code), both
// bound to host parameters through JUCE's combo-box attachment, the two-text toggle button, the combo box that
// never opens, and the look and feel with a stored combo-box font.
#include "support/gui/ControlFixture.h"
#include "support/gui/GestureRecorder.h"
#include "support/gui/Pixels.h"
#include "support/MessageLoop.h"
#include "jp/gui/look/Palette.h"
#include "orvane3/editor/widgets/toggles/ComboBoxFake.h"
#include "orvane3/editor/widgets/toggles/ComboBoxFontLAF.h"
#include "orvane3/editor/widgets/toggles/NWayToggle.h"
#include "orvane3/editor/widgets/toggles/RadioGroup.h"
#include "orvane3/editor/widgets/toggles/TextToggleButton.h"

#include <gtest/gtest.h>

using vq::jp::LookAndFeel_Global;
using vq::jp::orvane3::ComboBoxFake;
using vq::jp::orvane3::ComboBoxFontLAF;
using vq::jp::orvane3::NWayToggle;
using vq::jp::orvane3::RadioGroup;
using vq::jp::orvane3::TextToggleButton;
using vq::test::GestureRecorder;
using vq::test::OnScreen;
using vq::test::pumpPending;

namespace {

class ToggleWidgets : public vq::test::ControlFixture
{
};

/** A row of text radio buttons in a window, with the group over them, as the settings panel builds them. */
struct RadioRow
{
    explicit RadioRow(const juce::StringArray& options)
    {
        panel.setSize(60 * options.size(), 20);
        for (int i = 0; i < options.size(); ++i)
        {
            auto* button = buttons.add(new TextToggleButton(options[i], options[i]));
            button->setRadioGroupId(1);
            button->setBounds(60 * i, 0, 60, 20);
            panel.addAndMakeVisible(button);
        }
        group = std::make_unique<RadioGroup>(std::vector<juce::Button*>(buttons.begin(), buttons.end()));
        group->onChange = [this] { ++changes; };
        screen = std::make_unique<OnScreen>(panel);
    }

    void click(int i) { screen->mouse->click(buttons[i]->getBounds().getCentre().toFloat()); }

    /** The buttons that are on, as a text of 0 and 1. */
    juce::String lit() const
    {
        juce::String flags;
        for (auto* button : buttons)
            flags << (button->getToggleState() ? "1" : "0");
        return flags;
    }

    juce::Component panel;
    juce::OwnedArray<TextToggleButton> buttons;
    std::unique_ptr<RadioGroup> group;
    std::unique_ptr<OnScreen> screen;
    int changes = 0;
};

/** The colour of the most opaque pixel of the image. */
juce::Colour inkColour(const juce::Image& image)
{
    juce::Colour found;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > found.getAlpha())
                found = image.getPixelAt(x, y);
    return found;
}

} // namespace

TEST_F(ToggleWidgets, AnNWayToggleStepsToTheNextItemOnEveryClickAndTellsItsOwnerLater)
{
    NWayToggle toggle;
    toggle.addItem("MOMENTARY", 1);
    toggle.addItem("SHORT TERM", 2);
    toggle.addItem("INTEGRATED", 3);
    toggle.setSize(120, 20);
    int changes = 0;
    toggle.onChange = [&] { ++changes; };
    OnScreen screen(toggle);

    // Nothing selected: the first click selects item 0; then 1, 2 and round to 0. Any button steps.
    const struct
    {
        juce::ModifierKeys keys;
        int index;
    } rows[] = {{{}, 0}, {{}, 1}, {juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 2}, {{}, 0}};
    for (const auto& row : rows)
    {
        const auto before = changes;
        screen.mouse->click({60.0f, 10.0f}, row.keys);
        EXPECT_EQ(toggle.getSelectedItemIndex(), row.index);
        EXPECT_EQ(changes, before) << "told on the message loop, after the click";
        pumpPending();
        EXPECT_EQ(changes, before + 1);
    }

    toggle.setEnabled(false);
    screen.mouse->click({60.0f, 10.0f});
    pumpPending();
    EXPECT_EQ(toggle.getSelectedItemIndex(), 0) << "a disabled toggle stays";
    EXPECT_EQ(juce::PopupMenu::dismissAllActiveMenus(), false) << "no menu ever opens";
}

TEST_F(ToggleWidgets, AnNWayToggleDrawsTheSelectedTextInItsItemColourOrTheTextColour)
{
    ComboBoxFontLAF fontLookAndFeel;
    NWayToggle toggle;
    toggle.setLookAndFeel(&fontLookAndFeel);
    toggle.addItem("A", 1);
    toggle.addItem("B", 2);
    toggle.setSize(40, 20);
    toggle.setColour(juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    toggle.setColour(juce::ComboBox::textColourId, juce::Colour(0xff00ff00));
    toggle.itemColours[1] = juce::Colour(0xffff0000);

    toggle.setSelectedId(2, juce::dontSendNotification);
    EXPECT_EQ(inkColour(toggle.createComponentSnapshot(toggle.getLocalBounds())), juce::Colour(0xffff0000));
    toggle.setSelectedId(1, juce::dontSendNotification);
    EXPECT_EQ(inkColour(toggle.createComponentSnapshot(toggle.getLocalBounds())), juce::Colour(0xff00ff00));

    toggle.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff123456));
    EXPECT_EQ(toggle.createComponentSnapshot(toggle.getLocalBounds()).getPixelAt(39, 0), juce::Colour(0xff123456));
    toggle.setLookAndFeel(nullptr);
}

TEST_F(ToggleWidgets, ARadioGroupFollowsClicksAtOnceAndCodeOneLoopTurnLater)
{
    RadioRow row({"RMS", "PEAK", "LUFS"});
    auto& group = *row.group;
    // JUCE's combo box keeps no item without text: the buttons' texts are empty, so the items carry their ids.
    ASSERT_EQ(group.getNumItems(), 3);
    EXPECT_EQ(group.getItemText(2), "3");
    EXPECT_EQ(group.getSelectedId(), 0);
    EXPECT_EQ(row.lit(), "000");

    row.click(1);
    EXPECT_EQ(group.getSelectedId(), 2);
    EXPECT_EQ(row.changes, 1) << "told before the click returns";
    EXPECT_EQ(row.lit(), "010");

    row.click(1);
    pumpPending();
    EXPECT_EQ(row.changes, 1) << "the selected button again: no change";
    EXPECT_EQ(row.lit(), "010");

    row.click(0);
    EXPECT_EQ(group.getSelectedId(), 1);
    EXPECT_EQ(row.changes, 2);
    pumpPending();
    EXPECT_EQ(row.lit(), "100");

    // From code without notification: the buttons follow on the next turn of the message loop, silently.
    group.setSelectedId(3, juce::dontSendNotification);
    EXPECT_EQ(row.lit(), "100");
    pumpPending();
    EXPECT_EQ(row.lit(), "001");
    EXPECT_EQ(row.changes, 2);
}

TEST_F(ToggleWidgets, ToggleWidgetsBoundToParametersChangeThemInOneGestureAndFollowTheHost)
{
    auto& parallel = parameter(ParamConfigs::parallelModeIndex);
    auto& autoGain = parameter(ParamConfigs::autoGainIndex);

    // A radio row: items spread over the range, OFF = 0 and ON = 1; the parameter starts on.
    RadioRow row({"OFF", "ON"});
    juce::ComboBoxParameterAttachment radioAttachment(parallel, *row.group);
    EXPECT_EQ(row.group->getSelectedId(), 2);
    pumpPending();
    EXPECT_EQ(row.lit(), "01");
    {
        GestureRecorder gestures(parallel);
        row.click(0);
        EXPECT_EQ(parallel.get(), 0.0f);
        EXPECT_EQ(gestures.events, "BvE");
    }
    vq::test::runOnHostThread([&] { parallel.setValueNotifyingHost(1.0f); });
    ASSERT_TRUE(vq::test::pumpUntil([&] { return row.lit() == "01"; }));
    EXPECT_EQ(row.group->getSelectedId(), 2);

    // An n-way toggle: one click flips the parameter, once the click's notification is delivered.
    NWayToggle toggle;
    toggle.addItem("OFF", 1);
    toggle.addItem("ON", 2);
    toggle.setSize(60, 20);
    juce::ComboBoxParameterAttachment toggleAttachment(autoGain, toggle);
    OnScreen screen(toggle);
    {
        GestureRecorder gestures(autoGain);
        screen.mouse->click({30.0f, 10.0f});
        pumpPending();
        EXPECT_EQ(autoGain.get(), 0.0f);
        EXPECT_EQ(gestures.events, "BvE");
    }
    vq::test::runOnHostThread([&] { autoGain.setValueNotifyingHost(1.0f); });
    EXPECT_TRUE(vq::test::pumpUntil([&] { return toggle.getSelectedId() == 2; }));

    // A text toggle button on its own.
    TextToggleButton button("OFF", "ON");
    button.setSize(60, 20);
    juce::ButtonParameterAttachment buttonAttachment(autoGain, button);
    EXPECT_TRUE(button.getToggleState());
    OnScreen buttonScreen(button);
    GestureRecorder gestures(autoGain);
    buttonScreen.mouse->click({30.0f, 10.0f});
    EXPECT_EQ(autoGain.get(), 0.0f);
    EXPECT_EQ(gestures.events, "BvE");
}

TEST_F(ToggleWidgets, ATextToggleButtonShowsItsOffAndOnTextsCentredOverTheWholeButton)
{
    lookAndFeel.setColour(LookAndFeel_Global::accentColourId, juce::Colour(0xff1ec200));
    TextToggleButton button("OFF", "ON");
    lookAndFeel.setColour(LookAndFeel_Global::accentColourId, juce::Colour(0xffff0000)); // read once, at construction
    EXPECT_EQ(button.getButtonText(), "");
    ASSERT_NE(button.offText, nullptr);
    ASSERT_NE(button.onText, nullptr);
    EXPECT_EQ(button.offText->getText(), "OFF");
    EXPECT_EQ(button.onText->getText(), "ON");
    EXPECT_FLOAT_EQ(button.onText->getFontHeight(), 15.0f);
    EXPECT_EQ(button.getTextDrawable(true), button.onText);
    EXPECT_FALSE(button.getToggleState()) << "the look-up leaves the state";

    button.setSize(80, 24);
    const juce::Parallelogram<float> whole({0.0f, 0.0f}, {80.0f, 0.0f}, {0.0f, 24.0f});
    EXPECT_EQ(button.offText->getBoundingBox(), whole);
    EXPECT_EQ(button.onText->getBoundingBox(), whole);

    auto image = button.createComponentSnapshot(button.getLocalBounds());
    EXPECT_EQ(inkColour(image), vq::jp::Palette::toggleText);
    const auto offInk = vq::test::inkBounds(image, image.getBounds(), 0x80);
    EXPECT_NEAR(offInk.getCentreX(), 40, 2);
    EXPECT_NEAR(offInk.getCentreY(), 12, 2);

    OnScreen screen(button);
    screen.mouse->click({40.0f, 12.0f});
    EXPECT_TRUE(button.getToggleState());
    EXPECT_EQ(button.getCurrentImage(), button.onText) << "hovered: the same text";
    image = button.createComponentSnapshot(button.getLocalBounds());
    EXPECT_EQ(inkColour(image), juce::Colour(0xff1ec200));
}

TEST_F(ToggleWidgets, AFakeComboBoxNeverOpensAndIgnoresTheWheel)
{
    ComboBoxFake box;
    box.addItem("one", 1);
    box.addItem("two", 2);
    box.setSelectedId(1);
    box.setScrollWheelEnabled(true); // a plain combo box would now step on a wheel turn
    box.setSize(100, 20);
    OnScreen screen(box);
    screen.mouse->wheel({50.0f, 10.0f}, -1.0f);
    screen.mouse->click({50.0f, 10.0f});
    vq::test::pumpMessages(50);
    EXPECT_EQ(juce::PopupMenu::dismissAllActiveMenus(), false);
    EXPECT_EQ(box.getSelectedId(), 1);
}

TEST_F(ToggleWidgets, TheComboBoxLookAndFeelHandsOutItsStoredFont)
{
    ComboBoxFontLAF fontLookAndFeel;
    juce::ComboBox box;
    const auto base = fontLookAndFeel.getComboBoxFont(box);
    EXPECT_FLOAT_EQ(base.getHeight(), 12.0f);
    EXPECT_TRUE(base.isBold());
    EXPECT_FLOAT_EQ(base.getExtraKerningFactor(), 0.1f);
    fontLookAndFeel.comboBoxFont = juce::Font(17.0f, juce::Font::italic);
    EXPECT_EQ(fontLookAndFeel.getComboBoxFont(box), juce::Font(17.0f, juce::Font::italic));
}

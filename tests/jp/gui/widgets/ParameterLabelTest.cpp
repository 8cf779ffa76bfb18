// Parameter labels inside an editor content on the virtual display, driven through its window: the value text,
// vertical drags (ten times finer with the command key), the wheel (two steps per event, a gesture until the
// mouse leaves), typing with the typed-value rule, the
// pop-up below or above the label, the editor's arrow keys, and host changes reaching an open editor. Every
// user change must lie inside exactly one change gesture on the parameter.
#include "jp/gui/widgets/ParameterLabel.h"
#include "jp/gui/widgets/ValueTextEditor.h"
#include "support/MessageLoop.h"
#include "support/gui/ControlFixture.h"
#include "support/gui/GestureRecorder.h"
#include "support/gui/TestContent.h"

#include <gtest/gtest.h>

#include <regex>

using vq::jp::ParameterLabel;
using vq::test::commandKey;
using vq::test::GestureRecorder;
using vq::test::pumpUntil;
using Row = vq::jp::orvane3::ParamConfigs::BandRow;

namespace {

/** An editor content in a window, holding one label at the product's label size (40 × 20) at (400, 300). */
class ParameterLabelTest : public vq::test::ControlFixture
{
protected:
    ParameterLabelTest() : content(processor), screen(content) {}

    /** A label on the parameter, placed in the content. */
    ParameterLabel& place(juce::AudioParameterFloat& bound, juce::Rectangle<int> bounds = {400, 300, 40, 20})
    {
        label = std::make_unique<ParameterLabel>(&bound);
        label->setBounds(bounds);
        content.addAndMakeVisible(*label);
        return *label;
    }

    juce::Point<float> labelCentre() const { return label->getBounds().getCentre().toFloat(); }

    /** A click on the label opens its text editor; the typed text is committed with Return. */
    void type(const juce::String& text)
    {
        screen.mouse->click(labelCentre());
        auto* editor = label->getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); // delivered as a message
        ASSERT_TRUE(pumpUntil([&] { return !label->isBeingEdited(); }));
    }

    vq::test::TestContent content;
    vq::test::OnScreen screen;
    std::unique_ptr<ParameterLabel> label;
};

} // namespace

TEST_F(ParameterLabelTest, ShowsTheValueWithItsDecimalsAndSuffix)
{
    auto& threshold = place(lowBand(Row::thresholdRow));
    EXPECT_EQ(threshold.getName(), "LR LF Threshold");
    EXPECT_EQ(threshold.getText(), "-40.00");

    // Rounded half away from zero with trailing zeros; with 0 decimals the whole part (truncated).
    const struct
    {
        float value;
        int decimals;
        const char* suffix;
        const char* text;
    } rows[] = {{3.0f, 2, ":1", "3.00:1"},       {299.7f, 0, " ms", "299 ms"},  {-0.5f, 0, " dB", "0 dB"},
                {0.125f, 2, "", "0.13"},         {-0.125f, 2, "", "-0.13"},     {-0.004f, 2, " dB", "0.00 dB"},
                {-59.96f, 1, " dB", "-60.0 dB"}, {1234.5f, 0, " Hz", "1234 Hz"}};
    for (const auto& row : rows)
    {
        threshold.decimals = row.decimals;
        threshold.suffix = row.suffix;
        threshold.setValueText(row.value);
        EXPECT_EQ(threshold.getText(), row.text) << row.value;
    }
}

TEST_F(ParameterLabelTest, AVerticalDragIsLinearInTheParametersUnitsAndTenTimesFinerWithCommand)
{
    // 250 pixels for the whole range, 2500 with the command key held at the press. The release maximum makes
    // room for its minimum (the processor keeps a minimum at or below its maximum).
    setFromHost(lowBand(Row::releaseMaxRow), 3000.0f);
    const struct
    {
        const char* what;
        int row;
        float start, dy;
        bool command;
        float expected;
    } rows[] = {
        {"threshold 125 up", Row::thresholdRow, -60.0f, -125.0f, false, -30.0f},
        {"threshold 125 up, fine", Row::thresholdRow, -60.0f, -125.0f, true, -57.0f},
        {"threshold 50 down, fine", Row::thresholdRow, -30.0f, 50.0f, true, -31.2f},
        {"threshold beyond the end", Row::thresholdRow, -30.0f, -200.0f, false, 0.0f},
        {"release 50 up: linear in milliseconds", Row::releaseMinRow, 5.0f, -50.0f, false, 604.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        auto& bound = lowBand(row.row);
        place(bound);
        setFromHost(bound, row.start);
        const auto keys = row.command ? commandKey() : juce::ModifierKeys();
        GestureRecorder gestures(bound);
        screen.mouse->press(labelCentre(), keys);
        screen.mouse->drag(labelCentre().translated(0.0f, row.dy / 2.0f), keys);
        EXPECT_EQ(label->getMouseCursor(),
                  juce::MouseCursor(row.command ? juce::MouseCursor::NoCursor : juce::MouseCursor::NormalCursor));
        screen.mouse->drag(labelCentre().translated(0.0f, row.dy), keys);
        screen.mouse->release(labelCentre().translated(0.0f, row.dy), keys);
        EXPECT_NEAR(bound.get(), row.expected, 0.051f);
        EXPECT_TRUE(gestures.isOneGestureWithChanges()) << gestures.events;
        EXPECT_FALSE(label->isBeingEdited()) << "a drag is no click";
        EXPECT_EQ(label->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    }
}

TEST_F(ParameterLabelTest, APressThatBarelyMovesIsAClick)
{
    // JUCE calls a press a drag once it moved 4 pixels or lasted 300 ms; a quicker, smaller wobble is a click.
    auto& threshold = lowBand(Row::thresholdRow);
    place(threshold);
    GestureRecorder gestures(threshold);
    screen.mouse->press(labelCentre());
    screen.mouse->drag(labelCentre().translated(0.0f, -2.0f), {}, 10);
    screen.mouse->release(labelCentre().translated(0.0f, -2.0f));
    EXPECT_EQ(threshold.get(), -40.0f);
    EXPECT_EQ(gestures.events, "");
    EXPECT_TRUE(label->isBeingEdited());
    label->hideEditor(true);
}

TEST_F(ParameterLabelTest, ADragKeepsTheSensitivityOfItsPress)
{
    auto& threshold = lowBand(Row::thresholdRow);
    place(threshold);
    setFromHost(threshold, -60.0f);
    // The command key goes down half-way: the drag stays coarse, so the value never jumps back.
    screen.mouse->press(labelCentre());
    screen.mouse->drag(labelCentre().translated(0.0f, -50.0f));
    screen.mouse->drag(labelCentre().translated(0.0f, -100.0f), commandKey());
    screen.mouse->release(labelCentre().translated(0.0f, -100.0f), commandKey());
    EXPECT_NEAR(threshold.get(), -36.0f, 0.051f);
}

TEST_F(ParameterLabelTest, TheWheelStepsTwicePerEventAgainstItsDeltaInAGestureThatEndsWhenTheMouseLeaves)
{
    // Threshold, -60 to 0 dB in steps of 0.1: each wheel event moves the position in the range by
    // -delta / (0.002 · 250) twice, from the value the first step left (snapped to 0.1 dB); with the command key
    // by -delta / (0.002 · 2500). One notch of an X11 wheel is a delta of 50 / 256 = 0.1953125: 0.390625 of the
    // range, 23.4375 dB. Up from -8 dB: -31.4375 (-31.4), then -54.8375 (-54.8).
    auto& threshold = lowBand(Row::thresholdRow);
    place(threshold);
    const auto notch = 50.0f / 256.0f;
    const struct
    {
        const char* what;
        float start, delta;
        bool command;
        float expected;
    } rows[] = {
        {"one notch up from -8", -8.0f, notch, false, -54.8f},
        {"one notch down from -40: -16.6, then past the end", -40.0f, -notch, false, 0.0f},
        {"a delta of 0.05 up: 0.1 of the range twice", -40.0f, 0.05f, false, -52.0f},
        {"one notch up with the command key: -42.3, then -44.6", -40.0f, notch, true, -44.6f},
        {"one notch up from -50: -60 at the end", -50.0f, notch, false, -60.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        setFromHost(threshold, row.start);
        GestureRecorder gestures(threshold);
        const auto keys = row.command ? commandKey() : juce::ModifierKeys();
        screen.mouse->move(labelCentre(), keys);
        screen.mouse->wheel(labelCentre(), row.delta, keys);
        EXPECT_NEAR(threshold.get(), row.expected, 0.051f);
        EXPECT_EQ(label->getMouseCursor(),
                  juce::MouseCursor(row.command ? juce::MouseCursor::NoCursor : juce::MouseCursor::NormalCursor));
        // The gesture stays open over the label, also through a second turn, and ends when the mouse leaves it.
        EXPECT_TRUE(std::regex_match(gestures.events, std::regex("Bv+"))) << gestures.events;
        screen.mouse->move(labelCentre().translated(1.0f, 0.0f), keys);
        screen.mouse->wheel(labelCentre().translated(1.0f, 0.0f), 0.01f, keys);
        EXPECT_TRUE(std::regex_match(gestures.events, std::regex("Bv+"))) << gestures.events;
        screen.mouse->move(labelCentre().translated(0.0f, 40.0f));
        EXPECT_TRUE(gestures.isOneGestureWithChanges()) << gestures.events;
        EXPECT_EQ(label->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    }

    // A wheel turn, then a drag before the mouse leaves: one gesture, ended by the release.
    setFromHost(threshold, -40.0f);
    GestureRecorder gestures(threshold);
    screen.mouse->move(labelCentre());
    screen.mouse->wheel(labelCentre(), 0.05f);
    screen.mouse->press(labelCentre());
    screen.mouse->drag(labelCentre().translated(0.0f, -25.0f));
    screen.mouse->release(labelCentre().translated(0.0f, -25.0f));
    EXPECT_NEAR(threshold.get(), -46.0f, 0.051f) << "the drag starts from the value the wheel left";
    EXPECT_TRUE(gestures.isOneGestureWithChanges()) << gestures.events;
    screen.mouse->move(labelCentre().translated(0.0f, 40.0f));
    EXPECT_TRUE(gestures.isOneGestureWithChanges()) << gestures.events;
}

TEST_F(ParameterLabelTest, TypedTextFollowsTheTypedValueRuleInOneGesture)
{
    const struct
    {
        int row;
        const char* typed;
        float expected;
    } rows[] = {
        {Row::thresholdRow, "12", -12.0f},     // positive into a range at or below 0: negated
        {Row::thresholdRow, "-7.5 dB", -7.5f}, // the leading number
        {Row::thresholdRow, "letters", 0.0f},  // no number reads 0
        {Row::ratioRow, "2,5", 2.5f},          // the comma is the decimal point
        {Row::ratioRow, "25", 20.0f},          // limited to the range
        {Row::releaseMinRow, "  120.4 ms", 120.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.typed);
        auto& bound = lowBand(row.row);
        place(bound);
        setFromHost(bound, bound.convertFrom0to1(0.3f));
        GestureRecorder gestures(bound);
        type(row.typed);
        EXPECT_NEAR(bound.get(), row.expected, 1e-4f);
        EXPECT_EQ(gestures.events, "BvE");
        EXPECT_EQ(label->getText(), juce::String(bound.get(), 2)) << "the formatted value replaces the typed text";
    }

    // Typing the value it has changes nothing and opens no gesture.
    auto& ratio = lowBand(Row::ratioRow);
    place(ratio);
    setFromHost(ratio, 4.0f);
    GestureRecorder gestures(ratio);
    type("4");
    EXPECT_EQ(gestures.events, "");
}

TEST_F(ParameterLabelTest, AClickOpensTheEditorAndThePopupBelowOrAboveNearTheBottom)
{
    // Content 800 × 442. The 300 × 25 pop-up is centred under the label, kept 2 pixels inside the content, and
    // goes above the label when it would pass 440.
    const struct
    {
        juce::Rectangle<int> labelBounds, popupBounds;
    } rows[] = {
        {{400, 300, 40, 20}, {270, 320, 300, 25}}, {{100, 300, 40, 20}, {2, 320, 300, 25}},
        {{700, 300, 40, 20}, {498, 320, 300, 25}}, {{400, 395, 40, 20}, {270, 415, 300, 25}},
        {{400, 400, 40, 20}, {270, 375, 300, 25}}, {{740, 410, 60, 30}, {498, 385, 300, 25}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.labelBounds.toString());
        place(lowBand(Row::ratioRow), row.labelBounds);
        screen.mouse->click(labelCentre());
        ASSERT_TRUE(label->isBeingEdited());
        auto& popup = label->popup;
        EXPECT_EQ(popup.getParentComponent(), &content);
        EXPECT_TRUE(popup.isVisible());
        EXPECT_TRUE(popup.isAlwaysOnTop());
        EXPECT_EQ(popup.getBounds(), row.popupBounds);
        EXPECT_EQ(popup.slider.getBounds(), juce::Rectangle<int>(50, 0, 200, 25));
        EXPECT_EQ(label->getCurrentTextEditor()->getText(), "3.00");

        // Closing the editor with the mouse away from the pop-up takes it away.
        label->getCurrentTextEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(pumpUntil([&] { return !label->isBeingEdited(); }));
        EXPECT_EQ(popup.getParentComponent(), nullptr);
    }
}

TEST_F(ParameterLabelTest, AHostChangeReachesAnOpenEditor)
{
    auto& threshold = place(lowBand(Row::thresholdRow));
    screen.mouse->click(labelCentre());
    ASSERT_TRUE(threshold.isBeingEdited());
    vq::test::runOnHostThread([&] { setFromHost(lowBand(Row::thresholdRow), -20.0f); });
    ASSERT_TRUE(pumpUntil([&] { return threshold.getText() == "-20.00"; }));
    ASSERT_TRUE(threshold.isBeingEdited());
    EXPECT_EQ(threshold.getCurrentTextEditor()->getText(), "-20.00");
    EXPECT_EQ(threshold.popup.getParentComponent(), &content);
}

TEST_F(ParameterLabelTest, ArrowKeysInTheEditorStepOneIntervalInOneGestureAndReopenIt)
{
    auto& threshold = lowBand(Row::thresholdRow);
    place(threshold);
    screen.mouse->click(labelCentre());
    const struct
    {
        int key;
        const char* text;
    } rows[] = {
        {juce::KeyPress::upKey, "-39.90"}, {juce::KeyPress::upKey, "-39.80"}, {juce::KeyPress::downKey, "-39.90"}};
    for (const auto& row : rows)
    {
        GestureRecorder gestures(threshold);
        auto* editor = dynamic_cast<vq::jp::ValueTextEditor*>(label->getCurrentTextEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->keyPressed(juce::KeyPress(row.key)));
        EXPECT_EQ(gestures.events, "BvE");
        ASSERT_TRUE(label->isBeingEdited());
        EXPECT_EQ(label->getCurrentTextEditor()->getText(), row.text);
    }
    label->hideEditor(true);
}

TEST_F(ParameterLabelTest, ThePopupSliderDragsInOneGestureAndThePopupLeavesWithTheMouse)
{
    auto& threshold = lowBand(Row::thresholdRow);
    place(threshold);
    screen.mouse->click(labelCentre());
    auto& popup = label->popup;
    ASSERT_EQ(popup.getBounds(), juce::Rectangle<int>(270, 320, 300, 25));

    // The slider runs from x 270 + 50 + 6 to 270 + 250 - 6 over -60 … 0 dB: a press jumps to the pointer. The
    // press first closes the text editor; the pop-up stays under the mouse.
    GestureRecorder gestures(threshold);
    const juce::Point<float> press(270.0f + 56.0f + 94.0f, 332.0f);
    screen.mouse->press(press);
    EXPECT_FALSE(label->isBeingEdited());
    screen.mouse->drag(press.translated(47.0f, 0.0f));
    screen.mouse->release(press.translated(47.0f, 0.0f));
    EXPECT_NEAR(threshold.get(), -60.0f + 60.0f * 141.0f / 188.0f, 0.051f);
    EXPECT_TRUE(gestures.isOneGestureWithChanges()) << gestures.events;
    EXPECT_EQ(label->getText(), juce::String(threshold.get(), 2));

    // Moving between the slider and the pop-up's own ends keeps it; leaving the pop-up takes it away.
    screen.mouse->move({280.0f, 332.0f});
    EXPECT_EQ(popup.getParentComponent(), &content);
    screen.mouse->move({400.0f, 332.0f});
    EXPECT_EQ(popup.getParentComponent(), &content);
    screen.mouse->move({400.0f, 380.0f});
    EXPECT_EQ(popup.getParentComponent(), nullptr);
}

TEST_F(ParameterLabelTest, WithoutAParameterTheValueLivesInThePopupSlider)
{
    ParameterLabel crossover(nullptr);
    EXPECT_EQ(crossover.getName(), "none");
    crossover.decimals = 0;
    crossover.suffix = " Hz";
    crossover.popup.slider.setRange(50.0, 320.0, 1.0);
    crossover.popup.slider.setValue(100.0);
    crossover.setBounds(400, 300, 60, 20);
    content.addAndMakeVisible(crossover);
    // The text follows the slider at once, painted or not.
    EXPECT_EQ(crossover.getText(), "100 Hz");

    // 250 pixels for the range: 50 up adds 54 Hz.
    screen.mouse->press({430.0f, 310.0f});
    screen.mouse->drag({430.0f, 260.0f});
    EXPECT_EQ(crossover.getText(), "154 Hz");
    screen.mouse->release({430.0f, 260.0f});
    EXPECT_DOUBLE_EQ(crossover.popup.slider.getValue(), 154.0);
    // A value set quietly is not shown; any other is, also one whose listeners hear of it later.
    crossover.popup.slider.setValue(200.0, juce::dontSendNotification);
    EXPECT_EQ(crossover.getText(), "154 Hz");
    crossover.popup.slider.setValue(210.0, juce::sendNotificationAsync);
    EXPECT_EQ(crossover.getText(), "210 Hz");
    content.removeChildComponent(&crossover);
}

// Parameter sliders driven through a window as a user would: the binding to a host parameter, the two-thumb
// slider over a minimum and a maximum parameter (pair drags, thumb drags, fine drags with the command key),
// drag distances by size, the wheel, the value box and its editor. Every user change must lie inside exactly
// one change gesture on the parameter: hosts record automation from them.
#include "ControlFixture.h"
#include "GestureRecorder.h"
#include "TestContent.h"
#include "support/MessageLoop.h"
#include "jp/ParameterSlider.h"
#include "jp/ValueBoxLabel.h"
#include "jp/ValueTextEditor.h"

#include <gtest/gtest.h>

using vq::jp::ParameterSlider;
using vq::test::commandKey;
using vq::test::GestureRecorder;
using vq::test::OnScreen;
using Row = vq::jp::orvane3::ParamConfigs::BandRow;

namespace {

class ParameterSliderTest : public vq::test::ControlFixture
{
};

/** A 300 × 25 two-thumb slider over the low band's attack minimum and maximum, as the product's pop-ups use. */
struct AttackPair
{
    AttackPair(juce::AudioParameterFloat& attackMin, juce::AudioParameterFloat& attackMax)
        : minimum(attackMin), maximum(attackMax), slider(&minimum)
    {
        slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        slider.setMinMaxMode(&minimum, &maximum);
        slider.setSize(300, 25);
    }

    /** Positions of the two parameters in their range (the slider's proportions), lower one first. */
    void place(double low, double high)
    {
        minimum.setValueNotifyingHost(static_cast<float>(low));
        maximum.setValueNotifyingHost(static_cast<float>(high));
    }

    double minPosition() { return minimum.convertTo0to1(minimum.get()); }
    double maxPosition() { return maximum.convertTo0to1(maximum.get()); }

    juce::AudioParameterFloat& minimum;
    juce::AudioParameterFloat& maximum;
    ParameterSlider slider;
};

} // namespace

TEST_F(ParameterSliderTest, TakesTheParametersNameRangeAndValueAndFollowsTheHost)
{
    auto& threshold = lowBand(Row::thresholdRow);
    ParameterSlider slider(&threshold);
    EXPECT_EQ(slider.getName(), "LR LF Threshold");
    EXPECT_EQ(slider.getMinimum(), -60.0);
    EXPECT_EQ(slider.getMaximum(), 0.0);
    EXPECT_NEAR(slider.getInterval(), 0.1, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(slider.getValue()), -40.0f);
    EXPECT_EQ(slider.getBounds(), juce::Rectangle<int>(0, 0, 100, 20));
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::LinearHorizontal);

    // A host thread's change reaches the slider on the message thread.
    vq::test::runOnHostThread([&] { setFromHost(threshold, -12.5f); });
    EXPECT_TRUE(vq::test::pumpUntil([&] { return slider.getValue() == static_cast<double>(threshold.get()); }));
    EXPECT_NEAR(slider.getValue(), -12.5, 1e-4);

    // A slider taller than wide turns vertical, and back.
    slider.setSize(20, 100);
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::LinearVertical);
    slider.setSize(100, 100);
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::LinearHorizontal);

    ParameterSlider unbound(nullptr);
    EXPECT_EQ(unbound.getName(), "none");
    EXPECT_EQ(unbound.getParameter(), nullptr);
}

TEST_F(ParameterSliderTest, TwoThumbDragsMoveThePairOrOneThumbInOneGestureEach)
{
    AttackPair pair(lowBand(Row::attackMinRow), lowBand(Row::attackMaxRow));
    OnScreen screen(pair.slider);

    // 25 high: thumb radius 6, so the slider region runs from x 6 to 294 and a press at x lies at (x - 6) / 288.
    // A pair drag moves both by the pointer's distance / 300 (3000 with the command key) and stops at the ends.
    const auto underPointer = [](double x) { return (x - 6.0) / 288.0; };
    const struct
    {
        const char* what;
        double startMin, startMax;
        float pressX, dx;
        bool command;
        double expectedMin, expectedMax;
    } rows[] = {
        {"between the thumbs, 30 right", 0.2, 0.6, 120.0f, 30.0f, false, 0.3, 0.7},
        {"between, 30 right, fine", 0.2, 0.6, 120.0f, 30.0f, true, 0.21, 0.61},
        {"between, 45 left", 0.2, 0.6, 120.0f, -45.0f, false, 0.05, 0.45},
        {"between, far right: stops at the end", 0.2, 0.6, 120.0f, 250.0f, false, 0.6, 1.0},
        {"between, far left: stops at the start", 0.2, 0.6, 120.0f, -250.0f, false, 0.0, 0.4},
        {"the minimum passes the old maximum", 0.1, 0.3, 64.0f, 90.0f, false, 0.4, 0.6},
        {"on the lower thumb: it follows the pointer", 0.2, 0.6, 62.0f, 30.0f, false, underPointer(92.0), 0.6},
        {"on the lower thumb, fine: from where it was", 0.2, 0.6, 62.0f, 30.0f, true, 0.21, 0.6},
        {"on the upper thumb, fine", 0.2, 0.6, 184.0f, -30.0f, true, 0.2, 0.59},
        {"on the upper thumb", 0.2, 0.6, 184.0f, -30.0f, false, 0.2, underPointer(154.0)},
        {"the lower thumb pushes the upper one", 0.2, 0.6, 62.0f, 200.0f, false, underPointer(262.0),
         underPointer(262.0)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        pair.place(row.startMin, row.startMax);
        const auto keys = row.command ? commandKey() : juce::ModifierKeys();
        GestureRecorder minGestures(pair.minimum), maxGestures(pair.maximum);

        screen.mouse->press({row.pressX, 12.0f}, keys);
        screen.mouse->drag({row.pressX + row.dx / 2.0f, 12.0f}, keys);
        screen.mouse->drag({row.pressX + row.dx, 12.0f}, keys);
        screen.mouse->release({row.pressX + row.dx, 12.0f}, keys);

        // Values snap to 1 ms: a little under 0.003 of the skewed range near its start.
        EXPECT_NEAR(pair.minPosition(), row.expectedMin, 0.003);
        EXPECT_NEAR(pair.maxPosition(), row.expectedMax, 0.003);
        EXPECT_NEAR(pair.slider.valueToProportionOfLength(pair.slider.getMinValue()), pair.minPosition(), 1e-6);
        EXPECT_NEAR(pair.slider.valueToProportionOfLength(pair.slider.getMaxValue()), pair.maxPosition(), 1e-6);
        // Each press is one gesture on each parameter, with every change of the parameter inside it.
        const auto moved = [](double from, double to) { return std::abs(from - to) > 0.003; };
        EXPECT_EQ(minGestures.events.front(), 'B');
        EXPECT_TRUE(moved(row.startMin, row.expectedMin) ? minGestures.isOneGestureWithChanges()
                                                         : minGestures.events == "BE")
            << minGestures.events;
        EXPECT_TRUE(moved(row.startMax, row.expectedMax) ? maxGestures.isOneGestureWithChanges()
                                                         : maxGestures.events == "BE")
            << maxGestures.events;
    }
    EXPECT_NE(pair.slider.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NoCursor))
        << "the cursor returns after a fine drag";
}

TEST_F(ParameterSliderTest, APairDragOnALinearRangeAddsTheValueOfTheDraggedProportion)
{
    // Detection and channel link share a linear range from 0 to 100: the value at proportion 0.1 is 10.
    auto& detection = parameter(ParamConfigs::detectionIndex);
    auto& channelLink = parameter(ParamConfigs::channelLinkIndex);
    ParameterSlider slider(&detection);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setMinMaxMode(&detection, &channelLink);
    slider.setSize(300, 25);
    setFromHost(detection, 20.0f);
    setFromHost(channelLink, 60.0f);
    OnScreen screen(slider);

    screen.mouse->press({120.0f, 12.0f});
    screen.mouse->drag({150.0f, 12.0f});
    screen.mouse->release({150.0f, 12.0f});
    EXPECT_FLOAT_EQ(detection.get(), 20.0f + static_cast<float>(slider.proportionOfLengthToValue(0.1)));
    EXPECT_FLOAT_EQ(channelLink.get(), 70.0f);
}

TEST_F(ParameterSliderTest, SingleSlidersDragFromThePointOrTenTimesFinerFromTheValueWithCommand)
{
    auto& threshold = lowBand(Row::thresholdRow);
    ParameterSlider slider(&threshold);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setSize(300, 25);
    OnScreen screen(slider);

    // Region x 6 to 294 over -60 … 0 dB. A plain press jumps to the pointer; a command press keeps the value
    // and 90 pixels then move 90 / 3000 of the range (JUCE's velocity mode, which the command key would
    // otherwise choose, moves 5 dB).
    const struct
    {
        const char* what;
        bool command;
        float expected;
    } rows[] = {{"plain", false, -60.0f + 60.0f * (240.0f - 6.0f) / 288.0f},
                {"command", true, -40.0f + 60.0f * 90.0f / 3000.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        setFromHost(threshold, -40.0f);
        const auto keys = row.command ? commandKey() : juce::ModifierKeys();
        GestureRecorder gestures(threshold);
        screen.mouse->press({150.0f, 12.0f}, keys);
        screen.mouse->drag({240.0f, 12.0f}, keys);
        screen.mouse->release({240.0f, 12.0f}, keys);
        EXPECT_NEAR(threshold.get(), row.expected, 0.051f);
        EXPECT_TRUE(gestures.isOneGestureWithChanges()) << gestures.events;
    }
    EXPECT_TRUE(slider.getSliderSnapsToMousePosition()) << "a fine drag leaves the slider snapping as before";
}

TEST_F(ParameterSliderTest, DragDistanceIsTheExtentWithTheThumbInFloatingPointAndTenTimesWithCommand)
{
    // extent = max(width, height - trunc(max(6, min(1, (height / 2) / 24) * 8))), the division in floating point:
    // 44 and 46 high give thumbs of 7.33 and 7.67, where integer division would give 6.
    const struct
    {
        int width, height, extent;
    } rows[] = {{100, 20, 100}, {300, 25, 300}, {20, 40, 34}, {20, 44, 37}, {20, 46, 39}, {20, 48, 40}, {50, 200, 192}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.width) + " x " + juce::String(row.height));
        ParameterSlider slider(&lowBand(Row::thresholdRow));
        slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        slider.setSize(row.width, row.height);
        OnScreen screen(slider);
        const juce::Point<float> centre(static_cast<float>(row.width) / 2.0f, static_cast<float>(row.height) / 2.0f);
        screen.mouse->click(centre);
        EXPECT_EQ(slider.getMouseDragSensitivity(), row.extent);
        screen.mouse->press(centre, commandKey());
        EXPECT_EQ(slider.getMouseDragSensitivity(), 10 * row.extent);
        EXPECT_EQ(slider.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NoCursor));
        screen.mouse->release(centre, commandKey());
    }
}

TEST_F(ParameterSliderTest, TheWheelRaisesTheValueInOneGesturePerTurnFiveTimesFinerWithCommand)
{
    auto& threshold = lowBand(Row::thresholdRow);
    ParameterSlider slider(&threshold);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setSize(300, 25);
    OnScreen screen(slider);

    // JUCE's sliders move 0.15 of the range per unit of wheel delta: 9 dB here, 1.8 dB with the command key.
    const struct
    {
        bool command;
        float change;
    } rows[] = {{false, 9.0f}, {true, 1.8f}};
    for (const auto& row : rows)
    {
        setFromHost(threshold, -40.0f);
        GestureRecorder gestures(threshold);
        screen.mouse->wheel({150.0f, 12.0f}, 1.0f, row.command ? commandKey() : juce::ModifierKeys());
        EXPECT_NEAR(threshold.get(), -40.0f + row.change, 1e-4f) << row.command;
        EXPECT_EQ(gestures.events, "BvE");
    }
}

TEST_F(ParameterSliderTest, AnAltClickReturnsToTheDefaultInOneGesture)
{
    auto& threshold = lowBand(Row::thresholdRow);
    ParameterSlider slider(&threshold);
    slider.setSize(300, 25);
    OnScreen screen(slider);
    setFromHost(threshold, -12.0f);
    GestureRecorder gestures(threshold);
    screen.mouse->click({250.0f, 12.0f}, juce::ModifierKeys(juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ(threshold.get(), -40.0f);
    EXPECT_EQ(gestures.events, "BvE");
}

TEST_F(ParameterSliderTest, ADestroyedSliderEndsTheGestureOfItsDrag)
{
    auto& threshold = lowBand(Row::thresholdRow);
    GestureRecorder gestures(threshold);
    {
        ParameterSlider slider(&threshold);
        slider.setSize(300, 25);
        OnScreen screen(slider);
        screen.mouse->press({150.0f, 12.0f});
        screen.mouse->drag({180.0f, 12.0f});
    }
    EXPECT_TRUE(gestures.isOneGestureWithChanges()) << gestures.events;

    // The button is still down for JUCE's mouse: let it go, for the tests that follow.
    juce::Component elsewhere;
    elsewhere.setSize(10, 10);
    OnScreen(elsewhere).mouse->release({5.0f, 5.0f});
}

TEST_F(ParameterSliderTest, TheValueBoxReadsACommaAndItsArrowKeysStepOneIntervalInOneGestureEach)
{
    auto& ratio = lowBand(Row::ratioRow);
    ParameterSlider slider(&ratio);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 60, 20);
    slider.setSize(200, 25);
    OnScreen screen(slider);
    auto* box = vq::test::findChildOfType<vq::jp::ValueBoxLabel>(slider);
    ASSERT_NE(box, nullptr) << "the look and feel makes the value box";

    // Typed: "2,5" is 2.5.
    {
        GestureRecorder gestures(ratio);
        box->showEditor();
        auto* editor = box->getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText("2,5");
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); // delivered as a message
        EXPECT_TRUE(vq::test::pumpUntil([&] { return !box->isBeingEdited(); }));
        EXPECT_FLOAT_EQ(ratio.get(), 2.5f);
        EXPECT_EQ(gestures.events, "BvE");
    }

    // Arrow keys: one interval (0.01) per key, and a fresh editor shows the new value.
    setFromHost(ratio, 3.0f);
    box->showEditor();
    const struct
    {
        int key;
        float expected;
        const char* text;
    } rows[] = {{juce::KeyPress::upKey, 3.01f, "3.01"}, {juce::KeyPress::downKey, 3.0f, "3.00"}};
    for (const auto& row : rows)
    {
        GestureRecorder gestures(ratio);
        auto* editor = dynamic_cast<vq::jp::ValueTextEditor*>(box->getCurrentTextEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->keyPressed(juce::KeyPress(row.key)));
        EXPECT_NEAR(ratio.get(), row.expected, 1e-5f);
        EXPECT_EQ(gestures.events, "BvE");
        ASSERT_NE(box->getCurrentTextEditor(), nullptr) << "the editor is open again";
        EXPECT_EQ(box->getCurrentTextEditor()->getText(), row.text);
    }
    box->hideEditor(true);
}

// Parameter sliders driven through a window as a user would: the binding to a host parameter, the two-thumb
// slider over a minimum and a maximum parameter (pair drags, thumb drags), JUCE's velocity mode with Ctrl, Alt
// or the command key, drag distances by size, the wheel, the value box and its editor. Every user change must lie
// inside exactly one change gesture on the parameter: hosts record automation from them.
#include "jp/gui/widgets/ParameterSlider.h"
#include "support/gui/ControlFixture.h"
#include "support/gui/GestureRecorder.h"
#include "support/gui/TestContent.h"
#include "jp/gui/widgets/ValueBoxLabel.h"
#include "jp/gui/widgets/ValueTextEditor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using vq::jp::ParameterSlider;
using vq::test::commandKey;
using vq::test::GestureRecorder;
using vq::test::OnScreen;
using Row = vq::jp::orvane3::ParamConfigs::BandRow;

namespace {

class ParameterSliderTest : public vq::test::ControlFixture
{};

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

    /**
     * Positions of the two parameters in their range (the slider's proportions). The processor holds a minimum
     * above its maximum back, so the maximum makes room first.
     */
    void place(double low, double high)
    {
        maximum.setValueNotifyingHost(1.0f);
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

TEST_F(ParameterSliderTest, APressBetweenTheThumbsAddsTheRangesValueAtTheDraggedShareToBothInOneGestureEach)
{
    AttackPair pair(lowBand(Row::attackMinRow), lowBand(Row::attackMaxRow));
    OnScreen screen(pair.slider);

    // The attack range: 0 to 800 ms with skew 0.7, so its value at proportion p is 800 · p^(1 / 0.7). A pair
    // drag d pixels to the right on the 300-pixel slider adds the range's value at d / 300 to both start values
    // (subtracts it for a drag to the left); JUCE keeps each in the range and the minimum at or below the
    // maximum. The thumbs' own positions: a press within 7 pixels (7 / 300 of the width) of a thumb's proportion
    // is JUCE's thumb drag: the thumb jumps to the pointer ((x - 6) / 288 of the slider region, 25 high: thumb
    // radius 6).
    const auto valueAt = [](double p) { return 800.0 * std::pow(p, 1.0 / 0.7); };
    const auto underPointer = [&](double x) { return valueAt((x - 6.0) / 288.0); };
    const auto ms = valueAt; // the start values, placed by proportion
    const struct
    {
        const char* what;
        double startMin, startMax; // proportions of the range
        float pressX, dx;
        bool command;
        double expectedMin, expectedMax; // ms
    } rows[] = {
        {"between the thumbs, 30 right", 0.2, 0.6, 120.0f, 30.0f, false, ms(0.2) + valueAt(0.1),
         ms(0.6) + valueAt(0.1)},
        {"between, 45 left", 0.2, 0.6, 120.0f, -45.0f, false, ms(0.2) - valueAt(0.15), ms(0.6) - valueAt(0.15)},
        {"between, with the command key: the same", 0.2, 0.6, 120.0f, 30.0f, true, ms(0.2) + valueAt(0.1),
         ms(0.6) + valueAt(0.1)},
        {"between, 200 right: the maximum stops at the end", 0.2, 0.6, 120.0f, 200.0f, false,
         ms(0.2) + valueAt(200.0 / 300.0), 800.0},
        {"between, the whole width right: both at the end", 0.2, 0.6, 120.0f, 300.0f, false, 800.0, 800.0},
        {"between, 250 left: both at the start", 0.2, 0.6, 120.0f, -250.0f, false, 0.0, 0.0},
        {"68: more than 7 pixels' share inside the lower thumb", 0.2, 0.6, 68.0f, 30.0f, false, ms(0.2) + valueAt(0.1),
         ms(0.6) + valueAt(0.1)},
        {"62: within 7 pixels' share of the lower thumb, which follows the pointer", 0.2, 0.6, 62.0f, 30.0f, false,
         underPointer(92.0), ms(0.6)},
        {"on the upper thumb", 0.2, 0.6, 184.0f, -30.0f, false, ms(0.2), underPointer(154.0)},
        {"the lower thumb pushes the upper one", 0.2, 0.6, 62.0f, 200.0f, false, underPointer(262.0),
         underPointer(262.0)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        pair.place(row.startMin, row.startMax);
        const auto keys = row.command ? commandKey() : juce::ModifierKeys();
        GestureRecorder minGestures(pair.minimum), maxGestures(pair.maximum);
        const auto startMin = pair.minimum.get(), startMax = pair.maximum.get();

        screen.mouse->press({row.pressX, 12.0f}, keys);
        screen.mouse->drag({row.pressX + row.dx / 2.0f, 12.0f}, keys);
        screen.mouse->drag({row.pressX + row.dx, 12.0f}, keys);
        screen.mouse->release({row.pressX + row.dx, 12.0f}, keys);

        // The parameters keep whole milliseconds.
        EXPECT_NEAR(pair.minimum.get(), row.expectedMin, 1.0);
        EXPECT_NEAR(pair.maximum.get(), row.expectedMax, 1.0);
        EXPECT_NEAR(pair.slider.getMinValue(), pair.minimum.get(), 1e-3);
        EXPECT_NEAR(pair.slider.getMaxValue(), pair.maximum.get(), 1e-3);
        // Each press is one gesture on each parameter, with every change of the parameter inside it.
        EXPECT_TRUE(pair.minimum.get() != startMin ? minGestures.isOneGestureWithChanges() : minGestures.events == "BE")
            << minGestures.events;
        EXPECT_TRUE(pair.maximum.get() != startMax ? maxGestures.isOneGestureWithChanges() : maxGestures.events == "BE")
            << maxGestures.events;
    }

    // The release range starts at 5 ms: any pair drag moves both values by at least that.
    AttackPair release(lowBand(Row::releaseMinRow), lowBand(Row::releaseMaxRow));
    OnScreen releaseScreen(release.slider);
    release.place(0.3, 0.7);
    const auto releaseMin = release.minimum.get(), releaseMax = release.maximum.get();
    releaseScreen.mouse->press({150.0f, 12.0f});
    releaseScreen.mouse->drag({151.0f, 12.0f});
    releaseScreen.mouse->release({151.0f, 12.0f});
    const auto shift = 5.0 + 2995.0 * std::pow(1.0 / 300.0, 1.0 / 0.36);
    EXPECT_NEAR(release.minimum.get(), releaseMin + shift, 1.0);
    EXPECT_NEAR(release.maximum.get(), releaseMax + shift, 1.0);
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

TEST_F(ParameterSliderTest, CtrlOrAltDragsInVelocityModeFromTheValueAndAPlainPressJumpsToThePoint)
{
    // A slider that snaps to the mouse (the framework's default), region x 6 to 294 over -60 … 0 dB. A plain
    // press jumps to the pointer and a drag follows it, however it is cut into events. With Ctrl (the command
    // key on Linux), or with Alt on a slider without a default to return to, the press moves nothing and the
    // drag runs in velocity mode: the value follows the pointer's speed, so the same 90 pixels move it far less
    // in 90 single-pixel steps than in one stroke, and not by the pointer's position.
    auto& threshold = lowBand(Row::thresholdRow);
    ParameterSlider bound(&threshold);
    ParameterSlider unbound(nullptr);
    unbound.setRange(-60.0, 0.0, 0.1);
    for (auto* slider : {&bound, &unbound})
    {
        slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        slider->setSize(300, 25);
    }
    const struct
    {
        const char* what;
        ParameterSlider* slider;
        juce::ModifierKeys keys;
        bool velocity;
    } rows[] = {{"plain", &bound, {}, false},
                {"ctrl, the command key on Linux", &bound, commandKey(), true},
                {"alt, unbound", &unbound, juce::ModifierKeys(juce::ModifierKeys::altModifier), true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        auto& slider = *row.slider;
        OnScreen screen(slider);
        auto dragBy = [&](int steps) {
            slider.setValue(-40.0, juce::sendNotificationSync);
            screen.mouse->press({150.0f, 12.0f}, row.keys);
            const auto atPress = slider.getValue();
            for (int i = 1; i <= steps; ++i)
                screen.mouse->drag({150.0f + 90.0f * static_cast<float>(i) / static_cast<float>(steps), 12.0f},
                                   row.keys);
            screen.mouse->release({240.0f, 12.0f}, row.keys);
            return std::make_pair(atPress, slider.getValue());
        };
        const auto [pressedOnce, stroke] = dragBy(1);
        const auto [pressedSlowly, steps] = dragBy(90);
        const auto pointer = -60.0 + 60.0 * (240.0 - 6.0) / 288.0;
        if (row.velocity)
        {
            EXPECT_DOUBLE_EQ(pressedOnce, -40.0) << "the press moves nothing";
            EXPECT_GT(stroke, -40.0) << "right raises the value";
            EXPECT_LT(steps - -40.0, (stroke - -40.0) / 10.0) << "slow steps move far less than one stroke";
            EXPECT_LT(stroke, pointer - 1.0) << "not to the pointer";
        }
        else
        {
            EXPECT_NEAR(pressedOnce, -60.0 + 60.0 * (150.0 - 6.0) / 288.0, 0.051) << "the press jumps";
            EXPECT_NEAR(stroke, pointer, 0.051);
            EXPECT_NEAR(steps, pointer, 0.051);
        }
    }

    // Every drag of the bound slider is one gesture, also in velocity mode.
    OnScreen screen(bound);
    GestureRecorder gestures(threshold);
    screen.mouse->press({150.0f, 12.0f}, commandKey());
    screen.mouse->drag({200.0f, 12.0f}, commandKey());
    screen.mouse->release({200.0f, 12.0f}, commandKey());
    EXPECT_TRUE(gestures.isOneGestureWithChanges()) << gestures.events;
    EXPECT_TRUE(bound.getSliderSnapsToMousePosition());
    EXPECT_EQ(bound.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor)) << "back after the release";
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

TEST_F(ParameterSliderTest, TheWheelRaisesTheValueInOneGesturePerTurnFiveTimesFinerAndCursorlessWithCommand)
{
    auto& threshold = lowBand(Row::thresholdRow);
    ParameterSlider slider(&threshold);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setSize(300, 25);
    OnScreen screen(slider);

    // JUCE's sliders move 0.15 of the range per unit of wheel delta: 9 dB here, 1.8 dB with the command key,
    // which also hides the cursor until a turn without it.
    const struct
    {
        bool command;
        float change;
    } rows[] = {{false, 9.0f}, {true, 1.8f}, {false, 9.0f}};
    for (const auto& row : rows)
    {
        setFromHost(threshold, -40.0f);
        GestureRecorder gestures(threshold);
        screen.mouse->wheel({150.0f, 12.0f}, 1.0f, row.command ? commandKey() : juce::ModifierKeys());
        EXPECT_NEAR(threshold.get(), -40.0f + row.change, 1e-4f) << row.command;
        EXPECT_EQ(gestures.events, "BvE");
        EXPECT_EQ(slider.getMouseCursor(),
                  juce::MouseCursor(row.command ? juce::MouseCursor::NoCursor : juce::MouseCursor::NormalCursor));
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

// The level fader: its drawing at the product's band-fader width (the scale, the meter's colours and 4-pixel
// segments, the peak marker, the translucent value bar, the greys of a muted or disabled fader), its value
// box, its meter, which repaints only when its drawing moves by a pixel, and its drags, which start from the
// value (in JUCE's velocity mode with Ctrl) in one gesture.
#include "jp/gui/widgets/VUParamSlider.h"
#include "jp/gui/widgets/ValueBoxLabel.h"
#include "support/gui/ControlFixture.h"
#include "support/gui/GestureRecorder.h"
#include "support/gui/Pixels.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/TestContent.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using vq::jp::LookAndFeel_Global;
using vq::jp::VUParamSlider;
using vq::test::closeColours;
using vq::test::GestureRecorder;
using vq::test::OnScreen;
using Row = vq::jp::orvane3::ParamConfigs::BandRow;

namespace {

const juce::Colour low(0xffff0000), high(0xff0000ff);

/** Meter colours that are easy to tell apart: red at the bottom, blue at the top. */
class VUParamSliderTest : public vq::test::ControlFixture
{
protected:
    VUParamSliderTest()
    {
        lookAndFeel.setColour(LookAndFeel_Global::accentColourId, low);
        lookAndFeel.setColour(LookAndFeel_Global::meterHighColourId, high);
    }

    juce::AudioParameterFloat& volume() { return lowBand(Row::volumeRow); }
};

/** The meter's colour at height y of the 162-pixel meter: red at the bottom, blue at the top. */
juce::Colour meterColourAt(float y)
{
    return low.interpolatedWith(high, (162.0f - y) / 162.0f);
}

int brightness(juce::Colour colour)
{
    return colour.getRed() + colour.getGreen() + colour.getBlue();
}

/** The most opaque pixel of the area (the first of equals). */
juce::Colour opaquestPixel(const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour found;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > found.getAlpha())
                found = image.getPixelAt(x, y);
    return found;
}

/** Rows of the 50 × 200 fader with a 28-high value box: meter 162 high, the bar from x 10.9, 8.2 wide. */
constexpr int barX = 15;

} // namespace

TEST_F(VUParamSliderTest, A50By200FaderDrawsItsScaleMeterMarkerAndValueBar)
{
    VUParamSlider fader(&volume());
    ASSERT_EQ(fader.getBounds(), juce::Rectangle<int>(0, 0, 50, 200));
    ASSERT_EQ(fader.getLookAndFeel().getSliderLayout(fader).textBoxBounds.getHeight(), 28);
    // Value 0 dB at 0.75 of the travel, level -12 dB at 0.375, peak +6 dB at 0.875 (the level breakpoints).
    fader.levels[0] = -12.0f;
    fader.peaks[0] = 6.0f;
    const auto image = fader.createComponentSnapshot(fader.getLocalBounds());

    // Scale: nine light grey labels at x 33, y = i * 152 / 8, 2 higher for 0 dB and above; nothing in between.
    // The wider ones are squeezed into the 16 pixels left before the edge instead of being cut off.
    const int labelY[] = {-2, 17, 36, 57, 76, 95, 114, 133, 152};
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        const auto ink = vq::test::inkBounds(image, {33, labelY[i], 17, 12}, 0x80);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(ink.getX(), 35) << "left-justified at x 33";
        EXPECT_LT(vq::test::maxAlpha(image, {49, labelY[i], 1, 12}), 0x80) << "not cut off at the fader's edge";
        EXPECT_EQ(opaquestPixel(image, ink).withAlpha(1.0f), juce::Colour(0xffd3d3d3));
        if (i < 8)
        {
            EXPECT_EQ(vq::test::maxAlpha(image, {33, labelY[i] + 12, 17, labelY[i + 1] - labelY[i] - 12}), 0);
        }
    }
    EXPECT_EQ(vq::test::maxAlpha(image, {22, 0, 11, 170}), 0) << "between the bar and the scale";

    // Lit bar from y 101.25 down to 162 in the meter gradient, measured between the dark segment lines.
    for (const float y : {160.0f, 140.0f, 120.0f, 104.0f})
        EXPECT_TRUE(closeColours(image.getPixelAt(barX, static_cast<int>(y)), meterColourAt(y + 0.5f), 4)) << y;
    // Segment lines every 4 pixels, from the bottom (162) while they stay 1.2 below the bar's top.
    for (int y = 158; y >= 106; y -= 4)
        EXPECT_LT(brightness(image.getPixelAt(barX, y)), brightness(image.getPixelAt(barX, y + 2)) - 20) << y;
    EXPECT_EQ(image.getPixelAt(barX, 100).getAlpha(), 0x33) << "above the bar: the translucent track";

    // Peak marker: 4 pixels centred on 162 * (1 - 0.875) = 20.25, in the gradient.
    EXPECT_TRUE(closeColours(image.getPixelAt(barX, 20), meterColourAt(20.5f), 4));
    EXPECT_EQ(image.getPixelAt(barX, 24).getAlpha(), 0x33);
    EXPECT_EQ(image.getPixelAt(barX, 17).getAlpha(), 0x33);

    // Value bar: (8.9, 38.75, 12.2, 7), a 2-pixel white frame around translucent white.
    EXPECT_EQ(image.getPixelAt(barX, 39), juce::Colour(juce::Colours::white));
    EXPECT_EQ(image.getPixelAt(9, 42), juce::Colour(juce::Colours::white));
    const auto inside = image.getPixelAt(barX, 42);
    EXPECT_GT(inside.getAlpha(), 0x33);
    EXPECT_LT(inside.getAlpha(), 0xff);
    EXPECT_EQ(image.getPixelAt(barX, 47).getAlpha(), 0x33) << "below the value bar";

    // The value box's background under the value text.
    EXPECT_EQ(image.getPixelAt(25, 173), juce::Colour(0xff021929));
    EXPECT_EQ(image.getPixelAt(barX, 168).getAlpha(), 0) << "between the meter and the box";
}

TEST_F(VUParamSliderTest, AFullLevelFillsTheTrackWithLinesToTheTopAndTheBottomLevelDrawsNothing)
{
    VUParamSlider fader(&volume());
    fader.levels[0] = 12.0f;
    auto image = fader.createComponentSnapshot(fader.getLocalBounds());
    EXPECT_TRUE(closeColours(image.getPixelAt(barX, 0), meterColourAt(0.5f), 4));
    EXPECT_LT(brightness(image.getPixelAt(barX, 2)), brightness(image.getPixelAt(barX, 4)) - 20);

    fader.levels[0] = -100.0f;
    fader.peaks[0] = -120.0f;
    setFromHost(volume(), -100.0f); // the value bar at the very bottom
    image = fader.createComponentSnapshot(fader.getLocalBounds());
    for (int y = 5; y < 154; ++y) // the track's rounded top and the value bar at the bottom aside
        ASSERT_EQ(image.getPixelAt(barX, y).getARGB(), image.getPixelAt(barX, 10).getARGB()) << y;
    EXPECT_EQ(image.getPixelAt(barX, 10).getAlpha(), 0x33);
}

TEST_F(VUParamSliderTest, MuteInTheNameGreysTheMeterAndADisabledFaderFadesAndWashesItOut)
{
    VUParamSlider fader(&volume());
    fader.levels[0] = -12.0f;
    fader.setName(fader.getName() + ";mute");
    auto image = fader.createComponentSnapshot(fader.getLocalBounds());
    // Greys as bright as the colours look: red sqrt(0.241) * 255 = 125, blue sqrt(0.068) * 255 = 66.
    const auto grey = image.getPixelAt(barX, 160);
    EXPECT_EQ(grey.getRed(), grey.getGreen());
    EXPECT_EQ(grey.getGreen(), grey.getBlue());
    EXPECT_NEAR(grey.getRed(), 125 - 59 * 2 / 162, 2);
    const auto upper = image.getPixelAt(barX, 104);
    EXPECT_NEAR(upper.getRed(), juce::roundToInt(125.0f - 59.0f * 58.5f / 162.0f), 2);

    fader.setName("LR LF Volume");
    juce::Component parent;
    parent.addAndMakeVisible(fader);
    parent.setEnabled(false);
    image = fader.createComponentSnapshot(fader.getLocalBounds());
    EXPECT_NEAR(fader.getAlpha(), 0.5f, 0.01f);
    EXPECT_LT(image.getPixelAt(barX, 160).getSaturation(), 0.05f);
}

TEST_F(VUParamSliderTest, StereoDrawsTwoThinnerBarsAndMovesTheScaleRight)
{
    VUParamSlider fader(&volume());
    fader.stereo = true;
    fader.levels = {-12.0f, -12.0f};
    const auto image = fader.createComponentSnapshot(fader.getLocalBounds());
    // Bars of 2 * 8.2 / 3 = 5.47 at 10.9 and 18.37.
    EXPECT_TRUE(closeColours(image.getPixelAt(13, 160), meterColourAt(160.5f), 4));
    EXPECT_TRUE(closeColours(image.getPixelAt(21, 160), meterColourAt(160.5f), 4));
    EXPECT_EQ(image.getPixelAt(17, 160).getAlpha(), 0) << "the gap";
    EXPECT_EQ(vq::test::maxAlpha(image, {33, 17, 7, 12}), 0);
    EXPECT_GT(vq::test::maxAlpha(image, {40, 17, 10, 12}), 0x80) << "the labels start at x 40";
}

TEST_F(VUParamSliderTest, TheValueBoxShowsMinusInfinityAndIgnoresTheWheel)
{
    VUParamSlider fader(&volume());
    OnScreen screen(fader);
    auto* box = vq::test::findChildOfType<vq::jp::ValueBoxLabel>(fader);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getBounds(), juce::Rectangle<int>(0, 172, 50, 28));
    EXPECT_EQ(box->getText(), "0.0 dB");

    // The text is the box's at once, painted or not.
    setFromHost(volume(), -100.0f);
    EXPECT_EQ(box->getText(), "-Inf dB");
    setFromHost(volume(), -6.0f);
    EXPECT_EQ(box->getText(), "-6.0 dB");
    setFromHost(volume(), -100.0f);
    EXPECT_EQ(box->getText(), "-Inf dB");

    GestureRecorder gestures(volume());
    screen.mouse->wheel({25.0f, 186.0f}, 1.0f);
    EXPECT_EQ(volume().get(), -100.0f);
    EXPECT_EQ(gestures.events, "");
    screen.mouse->wheel({25.0f, 80.0f}, 0.2f);
    EXPECT_GT(volume().get(), -100.0f);
    EXPECT_EQ(gestures.events, "BvE");
}

TEST_F(VUParamSliderTest, DragsStartFromTheValueAndCtrlDragsInVelocityModeBesideACtrlClick)
{
    VUParamSlider fader(&volume());
    OnScreen screen(fader);

    // The editor listens to its controls' presses: a Ctrl-click (the command key) on a band fader switches the
    // band's link.
    struct CommandClicks : juce::MouseListener
    {
        void mouseDown(const juce::MouseEvent& e) override { count += e.mods.isCommandDown() ? 1 : 0; }
        int count = 0;
    } commandClicks;
    fader.addMouseListener(&commandClicks, true);

    // 192 pixels (200 less the 8-pixel thumb) for the whole travel: 24 pixels up from 0 dB (0.75) reach
    // 0.875 = +6 dB, 24 down 0.625 = -3 dB, however the drag is cut into events; a press alone moves nothing.
    // With Ctrl the drag runs in JUCE's velocity mode: up raises the value, by the pointer's speed, so 24 steps
    // of one pixel move it far less than one stroke of 24.
    const struct
    {
        const char* what;
        float dy;
        int steps;
        bool command;
        float expected; // dB; NAN: velocity mode, checked below
    } rows[] = {{"press only", 0.0f, 1, false, 0.0f},           {"24 up", -24.0f, 1, false, 6.0f},
                {"24 up in steps", -24.0f, 24, false, 6.0f},    {"24 down", 24.0f, 1, false, -3.0f},
                {"press only, Ctrl", 0.0f, 1, true, 0.0f},      {"24 up, Ctrl", -24.0f, 1, true, NAN},
                {"24 up in steps, Ctrl", -24.0f, 24, true, NAN}};
    float strokeWithCtrl = 0.0f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        setFromHost(volume(), 0.0f);
        const auto keys = row.command ? vq::test::commandKey() : juce::ModifierKeys();
        GestureRecorder gestures(volume());
        const juce::Point<float> press(15.0f, 150.0f); // far below the value bar
        screen.mouse->press(press, keys);
        for (int i = 1; row.dy != 0.0f && i <= row.steps; ++i)
            screen.mouse->drag(press.translated(0.0f, row.dy * static_cast<float>(i) / static_cast<float>(row.steps)),
                               keys);
        screen.mouse->release(press.translated(0.0f, row.dy), keys);
        if (std::isnan(row.expected) && row.steps == 1)
        {
            strokeWithCtrl = volume().get();
            EXPECT_GT(strokeWithCtrl, 0.0f) << "up raises the value";
            EXPECT_LT(strokeWithCtrl, 6.0f - 1.0f) << "not by the pointer's distance";
        }
        else if (std::isnan(row.expected))
            EXPECT_LT(volume().get(), strokeWithCtrl / 10.0f) << "slow steps move far less than one stroke";
        else
            EXPECT_NEAR(volume().get(), row.expected, 0.051f);
        EXPECT_TRUE(volume().get() == 0.0f ? gestures.events == "BE" : gestures.isOneGestureWithChanges())
            << gestures.events;
    }
    EXPECT_EQ(commandClicks.count, 3);
    fader.removeMouseListener(&commandClicks);
}

TEST_F(VUParamSliderTest, SetMeterRepaintsOnlyWhenItsDrawingMovesByAPixelOnTheScreen)
{
    // The 50 × 200 fader's meter is 162 pixels high. Without a parameter the scale is the slider's linear range
    // (a bound fader snaps levels to its parameter's step): from -100 to 12 dB a level puts the top of the lit
    // bar at (1 - (level + 100) / 112) · 162. Shown at twice its size (as in a window at twice the base width),
    // half a pixel of the fader is a pixel on the screen.
    const auto levelAtRow = [](float row) { return -100.0f + 112.0f * (1.0f - row / 162.0f); };
    const auto silent = -std::numeric_limits<float>::infinity();
    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        juce::Component window;
        window.setTransform(juce::AffineTransform::scale(scale));
        window.setBounds(0, 0, 60, 210);
        window.setVisible(true);
        VUParamSlider fader(nullptr);
        fader.setRange(-100.0, 12.0);
        fader.setBounds(0, 0, 50, 200);
        window.addAndMakeVisible(fader);
        auto& recorder = vq::test::RepaintRecorder::installOn(window);

        const struct
        {
            const char* what;
            std::array<float, 2> levels, peaks;
            bool stereo;
            bool repaintAtScale1, repaintAtScale2;
        } rows[] = {
            {"silence, as at construction", {silent, silent}, {silent, silent}, false, false, false},
            {"below the scale", {-130.0f, -130.0f}, {-130.0f, -130.0f}, false, false, false},
            {"a bar to row 81", {levelAtRow(81.0f), silent}, {silent, silent}, false, true, true},
            {"0.4 pixels higher", {levelAtRow(80.6f), silent}, {silent, silent}, false, false, true},
            {"the same again", {levelAtRow(80.6f), silent}, {silent, silent}, false, false, false},
            {"1 pixel lower", {levelAtRow(81.6f), silent}, {silent, silent}, false, true, true},
            {"channel 1 moves on a mono meter",
             {levelAtRow(81.6f), levelAtRow(20.0f)},
             {silent, silent},
             false,
             false,
             false},
            {"stereo shows it", {levelAtRow(81.6f), levelAtRow(20.0f)}, {silent, silent}, true, true, true},
            {"a peak marker appears",
             {levelAtRow(81.6f), levelAtRow(20.0f)},
             {levelAtRow(50.0f), silent},
             true,
             true,
             true},
            {"the bar goes", {silent, levelAtRow(20.0f)}, {levelAtRow(50.0f), silent}, true, true, true},
        };
        for (const auto& row : rows)
        {
            SCOPED_TRACE(row.what);
            recorder.areas.clear();
            fader.setMeter(row.levels, row.peaks, row.stereo);
            EXPECT_EQ(fader.levels, row.levels);
            EXPECT_EQ(fader.peaks, row.peaks);
            EXPECT_EQ(fader.stereo, row.stereo);
            const bool expected = scale == 1.0f ? row.repaintAtScale1 : row.repaintAtScale2;
            EXPECT_EQ(!recorder.areas.empty(), expected) << recorder.describe();
            if (expected)
            {
                EXPECT_EQ(recorder.areas.front(), fader.getBounds());
            }
        }
    }
}

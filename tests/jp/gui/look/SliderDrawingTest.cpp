// Slider drawing: the thumb radius by slider height, the value box that floats beside the thumb when the
// text-box size is 0 × 0, the standard layout otherwise, the zero mark of vertical sliders, the thumb of a
// disabled slider, and the text box and popup font the look and feel makes.
#include "support/gui/Pixels.h"
#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Palette.h"
#include "jp/gui/widgets/ParameterSlider.h"
#include "jp/gui/widgets/ValueBoxLabel.h"

#include <gtest/gtest.h>

using vq::jp::LookAndFeel_Global;
using Style = juce::Slider::SliderStyle;

namespace {

class SliderDrawing : public ::testing::Test
{
protected:
    SliderDrawing() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    ~SliderDrawing() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    LookAndFeel_Global lookAndFeel;
};

/** The rows (y) of the column at x whose pixel is light grey, the zero mark's colour. */
std::vector<int> lightGreyRows(const juce::Image& image, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        if (vq::test::closeColours(image.getPixelAt(x, y), juce::Colours::lightgrey, 2))
            rows.push_back(y);
    return rows;
}

} // namespace

TEST_F(SliderDrawing, ThumbRadiusGrowsWithTheSliderHeightFromSixToEight)
{
    const struct
    {
        int height;
        int radius;
    } cases[] = {{10, 6}, {30, 6}, {39, 6}, {40, 7}, {45, 7}, {46, 8}, {48, 8}, {200, 8}};
    for (const auto& c : cases)
    {
        juce::Slider slider;
        slider.setSize(100, c.height);
        EXPECT_EQ(lookAndFeel.getSliderThumbRadius(slider), c.radius) << c.height;
    }
}

TEST_F(SliderDrawing, AZeroSizedTextBoxFloatsBesideTheThumbAndFlipsLeftAtTheEnd)
{
    // 150 × 40 horizontal: radius 7, box 72 × 18. The value range is laid onto the slider region (7 … 143),
    // so the value v sits at x = 7 + v.
    juce::Slider slider(Style::LinearHorizontal, juce::Slider::TextBoxAbove);
    slider.setLookAndFeel(&lookAndFeel);
    slider.setTextBoxStyle(juce::Slider::TextBoxAbove, false, 0, 0);
    slider.setRange(0.0, 136.0);
    slider.setSize(150, 40);

    const struct
    {
        double value;
        juce::Rectangle<int> box;
    } cases[] = {
        {133.0, {61, -5, 72, 18}}, // thumb at 140: 147 + 72 would overflow, so the box goes left
        {20.0, {34, -5, 72, 18}},  // thumb at 27: the box starts 7 right of it
        {63.0, {77, -5, 72, 18}},  // 77 + 72 = 149 still fits
        {64.0, {-8, -5, 72, 18}},  // 78 + 72 = 150 does not: 71 - 7 - 72
    };
    for (const auto& c : cases)
    {
        slider.setValue(c.value, juce::dontSendNotification);
        ASSERT_FLOAT_EQ(slider.getPositionOfValue(c.value), static_cast<float>(7.0 + c.value));
        const auto layout = lookAndFeel.getSliderLayout(slider);
        EXPECT_EQ(layout.textBoxBounds, c.box) << c.value;
        EXPECT_EQ(layout.sliderBounds, juce::Rectangle<int>(7, 0, 136, 40)) << c.value;
    }
    slider.setLookAndFeel(nullptr);
}

TEST_F(SliderDrawing, AVerticalFloatingBoxRidesAboveTheThumbAndShortensTheTrack)
{
    juce::Slider slider(Style::LinearVertical, juce::Slider::TextBoxAbove);
    slider.setLookAndFeel(&lookAndFeel);
    slider.setTextBoxStyle(juce::Slider::TextBoxAbove, false, 0, 0);
    slider.setRange(0.0, 100.0);
    slider.setSize(40, 200);
    slider.setValue(50.0, juce::dontSendNotification);
    slider.resized();

    // Radius 8, box 20 × 20 centred (x = 20 - 10); the track starts 20 + 8 + 6 = 34 lower.
    const auto layout = lookAndFeel.getSliderLayout(slider);
    EXPECT_EQ(layout.sliderBounds, juce::Rectangle<int>(0, 8 + 34, 40, 184 - 34));
    const auto p = slider.getPositionOfValue(50.0);
    EXPECT_EQ(layout.textBoxBounds,
              juce::Rectangle<int>(10, juce::roundToInt(std::max(0.0f, p - 20.0f - 8.0f - 8.0f)), 20, 20));

    // At the top of the shortened track (y 42) the box sits 20 + 8 + 8 above the thumb position.
    slider.setValue(100.0, juce::dontSendNotification);
    EXPECT_EQ(lookAndFeel.getSliderLayout(slider).textBoxBounds.getY(), 42 - 36);
    slider.setLookAndFeel(nullptr);
}

TEST_F(SliderDrawing, AnyOtherTextBoxSizeKeepsTheStandardLayout)
{
    const juce::LookAndFeel_V4 framework;
    juce::Slider slider(Style::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setLookAndFeel(&lookAndFeel);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 60, 28);
    slider.setSize(200, 40);
    const auto layout = lookAndFeel.getSliderLayout(slider);
    EXPECT_EQ(layout.textBoxBounds, juce::Rectangle<int>(140, 6, 60, 28));
    EXPECT_EQ(layout.sliderBounds, juce::Rectangle<int>(7, 0, 140 - 14, 40));

    slider.setSliderStyle(Style::TwoValueHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxAbove, false, 0, 0);
    EXPECT_EQ(lookAndFeel.getSliderLayout(slider).textBoxBounds.getWidth(), 0) << "two-value sliders never float a box";
    slider.setLookAndFeel(nullptr);
}

TEST_F(SliderDrawing, VerticalSlidersMarkZeroWhenTheirRangeReachesIt)
{
    // 40 × 200, no text box: radius 8, so the slider bounds run from y 8 to 192.
    const struct
    {
        double minimum;
        double maximum;
        int markY; // -1: no mark
    } cases[] = {{-10.0, 10.0, 100}, {0.0, 10.0, 192}, {-10.0, 0.0, -1}, {1.0, 10.0, -1}, {-30.0, 10.0, 54}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.minimum) + " to " + juce::String(c.maximum));
        juce::Slider slider(Style::LinearVertical, juce::Slider::NoTextBox);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 60, 20);
        slider.setRange(c.minimum, c.maximum);
        slider.setSize(40, 200);

        // Drawn with an x offset of 10: the track moves with it, the mark stays at width / 2 ± 5.
        juce::Image image(juce::Image::ARGB, 60, 210, true);
        {
            juce::Graphics g(image);
            lookAndFeel.drawLinearSliderBackground(g, 10, 8, 40, 184, 0.0f, 0.0f, 0.0f, Style::LinearVertical, slider);
        }
        const auto rows = lightGreyRows(image, 17);
        if (c.markY < 0)
            EXPECT_TRUE(rows.empty());
        else
        {
            ASSERT_FALSE(rows.empty());
            EXPECT_LE(rows.front(), c.markY);
            EXPECT_GE(rows.back(), c.markY - 1);
            EXPECT_LE(rows.size(), 3u);
            EXPECT_EQ(lightGreyRows(image, 13), std::vector<int>()) << "10 wide: x 15 to 25";
            EXPECT_EQ(lightGreyRows(image, 27), std::vector<int>());
        }
        // The track: a 3-pixel line at x + width / 2 = 30, translucent accent blue.
        EXPECT_TRUE(vq::test::closeColours(image.getPixelAt(30, 50), juce::Colour(0x334f81a3), 6));
        EXPECT_EQ(image.getPixelAt(20, 50).getAlpha(), 0);
    }
}

TEST_F(SliderDrawing, ADisabledThumbKeepsItsWhiteRimAndFadesItsGradient)
{
    auto drawThumb = [this](bool enabled) {
        juce::Component parent, component;
        parent.addChildComponent(component);
        parent.setEnabled(enabled);
        juce::Image image(juce::Image::ARGB, 20, 20, true);
        juce::Graphics g(image);
        lookAndFeel.drawThumb(g, component, {2.0f, 2.0f, 16.0f, 16.0f});
        return image;
    };
    const auto enabled = drawThumb(true);
    const auto disabled = drawThumb(false);
    EXPECT_EQ(enabled.getPixelAt(10, 2).getAlpha(), disabled.getPixelAt(10, 2).getAlpha()) << "rim";
    // Inside, the faded gradient over the white disc is lighter, never more transparent.
    EXPECT_EQ(disabled.getPixelAt(10, 10).getAlpha(), 255);
    EXPECT_NE(enabled.getPixelAt(10, 10), disabled.getPixelAt(10, 10));
}

TEST_F(SliderDrawing, TextBoxIsBoldCentredAndAZeroValueShowsOneDecimal)
{
    // A slider that makes its own value box (a ParameterSlider) gets it, styled here.
    vq::jp::ParameterSlider atZero(nullptr);
    atZero.setSliderStyle(Style::LinearHorizontal);
    atZero.setTextBoxStyle(juce::Slider::TextBoxRight, false, 80, 20);
    atZero.setRange(-10.0, 10.0);
    atZero.setValue(0.0);
    atZero.setNumDecimalPlacesToDisplay(3);
    const std::unique_ptr<juce::Label> box(lookAndFeel.createSliderTextBox(atZero));
    EXPECT_NE(dynamic_cast<vq::jp::ValueBoxLabel*>(box.get()), nullptr);
    EXPECT_EQ(atZero.getNumDecimalPlacesToDisplay(), 1);
    EXPECT_TRUE(box->getFont().isBold());
    EXPECT_EQ(box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ(box->findColour(juce::Label::textColourId), atZero.findColour(juce::Slider::textBoxTextColourId));

    vq::jp::ParameterSlider elsewhere(nullptr);
    elsewhere.setRange(-10.0, 10.0);
    elsewhere.setValue(2.0);
    elsewhere.setNumDecimalPlacesToDisplay(3);
    const std::unique_ptr<juce::Label> other(lookAndFeel.createSliderTextBox(elsewhere));
    EXPECT_EQ(elsewhere.getNumDecimalPlacesToDisplay(), 3);

    // Any other slider gets JUCE's box, styled alike.
    juce::Slider plain(Style::LinearHorizontal, juce::Slider::TextBoxRight);
    plain.setRange(-10.0, 10.0);
    plain.setValue(0.0);
    const std::unique_ptr<juce::Label> plainBox(lookAndFeel.createSliderTextBox(plain));
    EXPECT_EQ(dynamic_cast<vq::jp::ValueBoxLabel*>(plainBox.get()), nullptr);
    EXPECT_TRUE(plainBox->getFont().isBold());
    EXPECT_EQ(plainBox->getJustificationType(), juce::Justification::centred);

    EXPECT_FLOAT_EQ(lookAndFeel.getSliderPopupFont(elsewhere).getHeight(), 0.1f);
}

/*
 * Builds and draws a label's pop-up panel. The constructor hides the inner slider's text box,
 * makes a press jump to the pressed point, and listens to the slider's mouse events, children
 * included, so that mouseExit also hears exits from the slider. paint writes the slider's two
 * range ends into the gutters that resized leaves at each side.
 */
#include "jp/gui/widgets/ParameterLabelPopup.h"

#include "jp/gui/look/Palette.h"

#include <algorithm>
#include <cstdio>

namespace vq::jp {
namespace {

/** The shortest general form of a range end: at most 6 significant digits, no trailing zeros. */
juce::String rangeEndText(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

} // namespace

ParameterLabelPopup::ParameterLabelPopup(juce::AudioParameterFloat* parameter) : slider(parameter)
{
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setSliderSnapsToMousePosition(true);
    slider.addMouseListener(this, true);
    addAndMakeVisible(slider);
}

ParameterLabelPopup::~ParameterLabelPopup()
{
    slider.removeMouseListener(this);
}

void ParameterLabelPopup::mouseExit(const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo(this).position;
    // Leaving the slider for the panel's own area keeps the panel, and so does any exit while a
    // button is down.
    if (getLocalBounds().toFloat().contains(position) || isMouseButtonDown(true))
        return;
    setVisible(false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent(this);
}

void ParameterLabelPopup::paint(juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.setColour(Palette::valuePopupBackground);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
    g.setColour(juce::Colours::white);
    g.setFont(12.0f);
    g.drawText(rangeEndText(slider.getMinimum()), 4, 4, 2 * h - 8, h - 8, juce::Justification::centred);
    g.drawText(rangeEndText(slider.getMaximum()), w - 2 * h + 4, 4, 2 * h - 8, h - 8, juce::Justification::centred);
}

void ParameterLabelPopup::resized()
{
    const auto h = getHeight();
    // The slider takes the middle and leaves 2h at each end for the range texts; a panel narrower
    // than 4h gives it zero width.
    slider.setBounds(2 * h, 0, std::max(0, getWidth() - 4 * h), h);
}

} // namespace vq::jp

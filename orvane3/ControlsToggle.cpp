/*
 * A text button that starts toggled on and paints itself as the word "CONTROLS", right-aligned,
 * with a small chevron of two lines at its left edge.
 */
#include "orvane3/ControlsToggle.h"

#include "jp/Palette.h"

namespace vq::jp::orvane3 {

ControlsToggle::ControlsToggle() : juce::TextButton("Controls")
{
    setToggleState(true, juce::dontSendNotification);
}

ControlsToggle::~ControlsToggle() = default;

void ControlsToggle::paint(juce::Graphics& g)
{
    g.setColour(Palette::controlsToggleText);
    g.drawText("CONTROLS", getLocalBounds(), juce::Justification::centredRight, true);

    // Integer division happens before the cast. For a height of 20, q is 5, h is 10 and d is 2.5,
    // so the chevron spans x 0 to 10 and y 7.5 to 12.5.
    const auto q = static_cast<float>(getHeight() / 4);
    const auto h = static_cast<float>(getHeight() / 2);
    const auto d = q * 0.5f;
    g.drawLine(0.0f, h - d, q + 0.5f, h + d, 2.0f);
    g.drawLine(q - 0.5f, h + d, 2.0f * q, h - d, 2.0f);
}

} // namespace vq::jp::orvane3

#include "orvane3/editor/widgets/toggles/ControlsToggle.h"

#include "jp/gui/look/Palette.h"

#include <algorithm>

namespace vq::jp::orvane3 {
namespace {

constexpr float strokeWidth = 2.0f;
/** The narrowest the text is squeezed before it is shortened with an ellipsis. */
constexpr float minimumTextScale = 0.5f;

} // namespace

ControlsToggle::ControlsToggle() : juce::TextButton("Controls")
{
    setToggleState(true, juce::dontSendNotification);
}

ControlsToggle::~ControlsToggle() = default;

void ControlsToggle::paint(juce::Graphics& g)
{
    const auto quarter = getHeight() / 4;
    const auto q = static_cast<float>(quarter);
    const auto h = static_cast<float>(getHeight() / 2);
    const auto d = q * 0.5f;
    g.setColour(Palette::controlsToggleText);
    g.drawLine(0.0f, h - d, q + 0.5f, h + d, strokeWidth);
    g.drawLine(q - 0.5f, h + d, 2.0f * q, h - d, strokeWidth);

    // The text keeps to the right of the chevron (its right arm ends at 2q, plus half the stroke) with a gap of
    // q / 2; a font too wide for that box is squeezed, and only then shortened.
    const auto textLeft = 2 * quarter + static_cast<int>(strokeWidth / 2.0f) + quarter / 2;
    g.drawFittedText("CONTROLS", textLeft, 0, std::max(0, getWidth() - textLeft), getHeight(),
                     juce::Justification::centredRight, 1, minimumTextScale);
}

} // namespace vq::jp::orvane3

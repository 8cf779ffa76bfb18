/*
 * Paints the chevron-and-text button by measuring the text in the look and feel's text-button font
 * and centring the chevron's slot, a gap and the text as one block. Each part is then clamped so
 * the block never exceeds the button's width.
 */
#include "orvane3/editor/widgets/HorizontalButtonWithLeftV.h"

#include <algorithm>
#include <cmath>

namespace vq::jp::orvane3 {

HorizontalButtonWithLeftV::HorizontalButtonWithLeftV(const juce::String& buttonText) : juce::TextButton(buttonText) {}

HorizontalButtonWithLeftV::~HorizontalButtonWithLeftV() = default;

void HorizontalButtonWithLeftV::paint(juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto on = getToggleState();

    g.fillAll(findColour(on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId));

    const auto font = getLookAndFeel().getTextButtonFont(*this, h);
    const auto fh = font.getHeight();
    // The chevron's slot is one font height wide, but no taller than the button. The gap is half a
    // font height. For example, with fh = 14, h = 25 and text 50 wide, icon = 14 and gap = 7.
    auto icon = std::min(static_cast<int>(fh), h);
    auto gap = static_cast<int>(fh * 0.5f);
    const auto textWidth = static_cast<int>(std::ceil(font.getStringWidthFloat(getButtonText())));
    // With w = 100 the block is 14 + 50 + 7 = 71 wide, so left = 14 and the text starts at 35. In
    // a narrower button the slot, then the gap, shrink to what remains.
    const auto contentWidth = std::min(icon + textWidth + gap, w);
    icon = std::min(icon, contentWidth);
    const auto rest = contentWidth - icon;
    gap = std::min(gap, rest);

    g.setColour(findColour(on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));

    // The chevron's arms reach one size P to either side of its centre and half of it up and down.
    const auto size = static_cast<int>(std::min(static_cast<float>(h), fh / 2.38626f));
    const auto half = size / 2;
    const auto left = (w - contentWidth) / 2;
    const auto cx = static_cast<float>(left + icon / 2);
    const auto cy = static_cast<float>(h / 2 + chevronYOffset);
    juce::Path chevron;
    chevron.startNewSubPath(cx - static_cast<float>(size), cy - static_cast<float>(half));
    chevron.lineTo(cx, cy + static_cast<float>(half));
    chevron.lineTo(cx + static_cast<float>(size), cy - static_cast<float>(half));
    g.strokePath(chevron, juce::PathStrokeType(2.29945f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setFont(font);
    // The text box is rest - gap wide, possibly zero, and the final true puts an ellipsis on text
    // that does not fit.
    g.drawText(getButtonText(), left + icon + gap, 0, rest - gap, h, juce::Justification::centred, true);
}

} // namespace vq::jp::orvane3

/*
 * Paints its whole area in the colour fixed at construction.
 */
#include "jp/gui/Overlay.h"

namespace vq::jp {

Overlay::Overlay(juce::Colour fill) : colour(fill) {}

Overlay::~Overlay() = default;

void Overlay::paint(juce::Graphics& g)
{
    g.fillAll(colour);
}

} // namespace vq::jp

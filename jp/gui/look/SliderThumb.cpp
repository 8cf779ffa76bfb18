/*
 * Picks the slider-thumb size factor from the build's product name.
 */
#include "jp/gui/look/SliderThumb.h"

#include <juce_core/juce_core.h>

namespace vq::jp {

bool SliderThumb::isSmall()
{
    // Exact, case-sensitive match; any other name gives false.
    return juce::String(JucePlugin_Name) == "Orvane";
}

float SliderThumb::radiusFactor()
{
    return isSmall() ? 7.0f : 8.0f;
}

} // namespace vq::jp

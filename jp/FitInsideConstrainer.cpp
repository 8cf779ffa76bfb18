/*
 * Applies the fixed aspect ratio itself when a corner is dragged or a new size is set, shrinking
 * whichever side is too long, then hands the bounds to JUCE's own constrainer.
 */
#include "jp/FitInsideConstrainer.h"

namespace vq::jp {

void FitInsideConstrainer::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                       const juce::Rectangle<int>& limits, bool isStretchingTop,
                                       bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    const auto ratio = getFixedAspectRatio();
    // One side dragged: that side leads, as JUCE does. Both or none (a corner, a new window size): fit inside.
    const bool horizontal = isStretchingLeft || isStretchingRight;
    const bool vertical = isStretchingTop || isStretchingBottom;
    if (horizontal == vertical && ratio > 0.0 && bounds.getWidth() > 0 && bounds.getHeight() > 0)
    {
        const auto width = static_cast<double>(bounds.getWidth());
        const auto height = static_cast<double>(bounds.getHeight());
        // With ratio 2, 800×300 is too wide (800 > 600) and becomes 600×300, while 500×300 keeps
        // its width and becomes 500×250.
        if (width > height * ratio)
            bounds.setWidth(juce::roundToInt(height * ratio));
        else
            bounds.setHeight(juce::roundToInt(width / ratio));
    }
    // Runs in every case, so the size limits still apply after the fit above.
    juce::ComponentBoundsConstrainer::checkBounds(bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                  isStretchingBottom, isStretchingRight);
}

} // namespace vq::jp

#include "jp/gui/FitInsideConstrainer.h"

#include <algorithm>
#include <cmath>

namespace vq::jp {

int FitInsideConstrainer::heightFor(int width) const noexcept
{
    const auto ratio = static_cast<float>(getFixedAspectRatio());
    return ratio > 0.0f ? static_cast<int>(static_cast<float>(width) / ratio) : 0;
}

void FitInsideConstrainer::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                       const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                       bool isStretchingBottom, bool isStretchingRight)
{
    const auto ratio = getFixedAspectRatio();
    // One side dragged: that side leads, as JUCE does. Both or none (a corner, a new window size): fit inside.
    const bool horizontal = isStretchingLeft || isStretchingRight;
    const bool vertical = isStretchingTop || isStretchingBottom;
    if (horizontal != vertical || ratio <= 0.0 || bounds.isEmpty())
    {
        juce::ComponentBoundsConstrainer::checkBounds(bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                      isStretchingBottom, isStretchingRight);
        return;
    }

    // Within the limits, the widest width whose height fits; the minimum width wins over the height asked for.
    // (No minimum on-screen amounts are set on this constrainer, so the limits are all there is to keep.)
    auto width = juce::jlimit(getMinimumWidth(), getMaximumWidth(), bounds.getWidth());
    const auto height = juce::jlimit(getMinimumHeight(), getMaximumHeight(), bounds.getHeight());
    if (heightFor(width) > height)
    {
        width = static_cast<int>(std::floor(static_cast<double>(height + 1) * ratio));
        while (width > 0 && heightFor(width) > height)
            --width;
        while (width < getMaximumWidth() && heightFor(width + 1) <= height)
            ++width;
        width = std::max(width, getMinimumWidth());
    }
    const auto fitted = bounds.withSize(width, heightFor(width));
    // A drag of the left or top edge keeps the opposite edge where it was asked to be.
    bounds = fitted.withPosition(isStretchingLeft ? bounds.getRight() - fitted.getWidth() : bounds.getX(),
                                 isStretchingTop ? bounds.getBottom() - fitted.getHeight() : bounds.getY());
}

} // namespace vq::jp

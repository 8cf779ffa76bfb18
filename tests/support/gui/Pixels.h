#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>

namespace vq::test {

/** Whether any pixel of the area differs from the colour (ARGB compared exactly). */
inline bool anyPixelDiffers(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (image.getPixelAt(x, y).getARGB() != colour.getARGB())
                return true;
    return false;
}

/** The highest alpha of any pixel in the area. */
inline int maxAlpha(const juce::Image& image, juce::Rectangle<int> area)
{
    int highest = 0;
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            highest = std::max(highest, static_cast<int>(image.getPixelAt(x, y).getAlpha()));
    return highest;
}

/** The smallest rectangle holding every pixel of the area whose alpha is above the threshold. */
inline juce::Rectangle<int> inkBounds(const juce::Image& image, juce::Rectangle<int> area, int alphaThreshold = 0)
{
    juce::Rectangle<int> bounds;
    bool found = false;
    const auto clipped = area.getIntersection(image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > alphaThreshold)
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                bounds = found ? bounds.getUnion(pixel) : pixel;
                found = true;
            }
    return bounds;
}

/** Whether two colours differ by at most tolerance in every channel. */
inline bool closeColours(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getAlpha() - b.getAlpha()) <= tolerance && std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

} // namespace vq::test

#include "jp/gui/look/TextLayoutCache.h"

#include <juce_graphics/juce_graphics.h>

namespace vq::jp::TextLayoutCache {

void evictAll()
{
    constexpr int cachedLayouts = 128; // per text call, in JUCE 7's Graphics
    // Fonts of equal name, style and size count as the same key whatever typeface they resolved to, so the texts
    // alternate between calls: an eviction made while a typeface was still the default (a second look and feel
    // going away before the shared one) is itself pushed out by the next.
    static bool oddCall = false;
    oddCall = !oddCall;
    const juce::String prefix = oddCall ? "o" : "e";
    juce::Image image(juce::Image::ARGB, 8, 8, true);
    juce::Graphics g(image);
    g.setFont(juce::Font(4.0f));
    const juce::Rectangle<int> area(0, 0, 8, 8);
    for (int i = 0; i < cachedLayouts; ++i)
    {
        const auto text = prefix + juce::String(i);
        g.drawSingleLineText(text, 0, 4);
        g.drawMultiLineText(text, 0, 4, 8);
        g.drawText(text, area.toFloat(), juce::Justification::centred, false);
        g.drawFittedText(text, area, juce::Justification::centred, 1);
    }
}

} // namespace vq::jp::TextLayoutCache

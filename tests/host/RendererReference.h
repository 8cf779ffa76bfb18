#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace vq::test {

/**
 * The plug-in's engine block at `rate`, whatever block the host announces or uses: 32 frames per 48 kHz, the
 * rates of the 44.1 kHz family counting as those of the 48 kHz one (32 at 44.1 and 48 kHz, 64 at 88.2 and 96,
 * 128 at 176.4 and 192, 256 at 352.8 and 384). The plug-in gathers the host's frames into such blocks and
 * reports one in its latency.
 */
constexpr int engineBlock(double rate)
{
    int multiple = 1;
    while (multiple < 8 && rate > 72000.0 * multiple)
        multiple *= 2;
    return 32 * multiple;
}

/** How long the plug-in's per-block controls glide to a new value, in milliseconds. */
constexpr float pluginGlideMs = 10.0f;

/**
 * The reference a hosted render is held against: the same input through orvane3-render (the engine on its
 * own, no plug-in wrapper) with the plug-in's default static settings (every band, the band layout's default
 * crossovers, gentle slope, left/right), the given quality and the renderer's neutral per-block
 * settings (see makeRendererNeutral), the plug-in's glide, in the plug-in's engine blocks (at the input's rate), and
 * one such block later, as the plug-in gives it. Empty when the renderer fails; `latency` gets the plug-in's latency:
 * the renderer's and the block.
 */
juce::AudioBuffer<float> renderReference(const juce::File& input, int quality, const juce::File& output,
                                         int* latency = nullptr);

} // namespace vq::test

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace vq::test {

/**
 * The longest engine block: the plug-in gathers the host's frames into blocks of the host's largest block, at
 * most this long, and reports that block in its latency.
 */
constexpr int longestEngineBlock = 2048;

/** The plug-in's engine block for a host whose largest block is `largestHostBlock`. */
constexpr int engineBlock(int largestHostBlock)
{
    return largestHostBlock <= 0 || largestHostBlock > longestEngineBlock ? longestEngineBlock : largestHostBlock;
}

/**
 * The reference a hosted render is held against: the same input through orvane3-render (the engine on its
 * own, no plug-in wrapper) with the plug-in's default static settings (all five bands, crossovers 160, 800,
 * 4000 and 11000 Hz, gentle slope, left/right), the given quality and the renderer's neutral per-block
 * settings (see makeRendererNeutral), in the engine blocks of a host whose largest block is
 * `largestHostBlock`, and one such block later, as the plug-in gives it. Empty when the renderer fails;
 * `latency` gets the plug-in's latency: the renderer's and the block.
 */
juce::AudioBuffer<float> renderReference(const juce::File& input, int quality, const juce::File& output,
                                         int largestHostBlock, int* latency = nullptr);

} // namespace vq::test

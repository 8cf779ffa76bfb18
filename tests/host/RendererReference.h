#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace vq::test {

/**
 * The plug-in's engine block for a host whose largest block is `largestHostBlock` (0: not told) at `rate`:
 * the plug-in gathers the host's frames into blocks of that largest block, from 32 to 512 frames per 48 kHz
 * of rate (at most 2048), and reports that block in its latency.
 */
constexpr int engineBlock(int largestHostBlock, double rate)
{
    const int perRate = rate < 72000.0 ? 1 : static_cast<int>(rate / 48000.0 + 0.5);
    const int longest = 512 * perRate < 2048 ? 512 * perRate : 2048;
    const int shortest = 32 * perRate;
    if (largestHostBlock <= 0 || largestHostBlock > longest)
        return longest;
    return largestHostBlock < shortest ? shortest : largestHostBlock;
}

/**
 * The reference a hosted render is held against: the same input through orvane3-render (the engine on its
 * own, no plug-in wrapper) with the plug-in's default static settings (every band, the band layout's default
 * crossovers, gentle slope, left/right), the given quality and the renderer's neutral per-block
 * settings (see makeRendererNeutral), in the engine blocks of a host whose largest block is
 * `largestHostBlock` (at the input's rate), and one such block later, as the plug-in gives it. Empty when
 * the renderer fails; `latency` gets the plug-in's latency: the renderer's and the block.
 */
juce::AudioBuffer<float> renderReference(const juce::File& input, int quality, const juce::File& output,
                                         int largestHostBlock, int* latency = nullptr);

} // namespace vq::test

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace vq::test {

/**
 * The reference a hosted render is held against: the same input through orvane3-render (the engine on its
 * own, no plug-in wrapper) with the plug-in's default static settings (every band, the band layout's default
 * crossovers, gentle slope, left/right), the given quality and the renderer's neutral per-block
 * settings (see makeRendererNeutral). Empty when the renderer fails; `latency` gets the latency it reports.
 */
juce::AudioBuffer<float> renderReference(const juce::File& input, int quality, const juce::File& output,
                                         int* latency = nullptr);

} // namespace vq::test

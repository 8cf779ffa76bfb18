/*
 * Keeps an array of per-band atomic solo flags in step with the processor's "Data" tree. The flags
 * are filled from getSoloedBands before the object starts listening, and then refilled whenever
 * the solo-active or enabled-bands property changes. Another thread can therefore load them
 * without reading the tree.
 */
#include "orvane3/AudioThreadData.h"

#include "orvane3/OrvaneAudioProcessor.h"

namespace vq::jp::orvane3 {

AudioThreadData::AudioThreadData(OrvaneAudioProcessor& owner) : processor(owner)
{
    updateSoloed();
    processor.dataTree.addListener(this);
}

AudioThreadData::~AudioThreadData()
{
    processor.dataTree.removeListener(this);
}

void AudioThreadData::updateSoloed()
{
    const auto bands = processor.getSoloedBands();
    for (size_t b = 0; b < soloed.size(); ++b)
        soloed[b].store(bands[b], std::memory_order_relaxed);
}

void AudioThreadData::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // Changes on any other tree, such as a child of the data tree, are ignored.
    if (tree != processor.dataTree)
        return;
    if (property == processor.dataProperties.bandsSoloActive.getName() ||
        property == processor.dataProperties.bandsEnabled.getName())
        updateSoloed();
}

} // namespace vq::jp::orvane3

/*
 * Keeps the atomic solo flags in step with the data tree. They are filled once at construction and
 * refreshed whenever its solo-active or enabled property changes.
 */
#include "orvane3/hosting/AudioThreadData.h"

namespace vq::jp::orvane3 {

AudioThreadData::AudioThreadData(IDataState& dataState) : state(dataState)
{
    // The flags are filled before listening starts, so they are right from the first block.
    updateSoloed();
    state.getDataTree().addListener(this);
}

AudioThreadData::~AudioThreadData()
{
    state.getDataTree().removeListener(this);
}

void AudioThreadData::updateSoloed()
{
    const auto bands = state.getDataProperties().getSoloedBands();
    for (size_t b = 0; b < soloed.size(); ++b)
        soloed[b].store(bands[b], std::memory_order_relaxed);
}

void AudioThreadData::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // Property changes in other trees, such as children, are ignored.
    if (tree != state.getDataTree())
        return;
    const auto& data = state.getDataProperties();
    if (property == data.bandsSoloActive.getName() || property == data.bandsEnabled.getName())
        updateSoloed();
}

} // namespace vq::jp::orvane3

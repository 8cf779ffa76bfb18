#pragma once

#include "orvane3/state/IDataState.h"
#include "orvane3/state/ValueTreeImplementedListener.h"
#include "vq/orvane/v3/BandLayout.h"

#include <array>
#include <atomic>

namespace vq::jp::orvane3 {

/**
 * The state the audio thread needs but may not read from the tree: which bands
 * are soloed (and enabled), and whether the editor asked for a meter reset.
 * It follows "bands_solo_active" and "bands_enabled" of the processor's "Data"
 * tree, which outlives it.
 *
 * Threads: the tree callback on the tree's thread (message thread, or a host
 * thread holding the message-manager lock); soloed and resetMeters are atomics
 * the audio thread reads and exchanges every block.
 */
class AudioThreadData : public ValueTreeImplementedListener
{
public:
    explicit AudioThreadData(IDataState& state);
    ~AudioThreadData() override;

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Copies the soloed-and-enabled bands of the "Data" state into the atomic flags. */
    void updateSoloed();

    std::array<std::atomic<bool>, vq::orvane::v3::BandLayout::count> soloed{};
    std::atomic<bool> resetMeters{false};

private:
    IDataState& state;
};

} // namespace vq::jp::orvane3

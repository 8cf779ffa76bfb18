#pragma once

#include "orvane3/ValueTreeImplementedListener.h"

namespace vq::jp::orvane3 {

class OrvaneAudioProcessor;

/**
 * Mirrors "controls_stretched" into the settings file for all users, so the
 * next instance opens with the band controls as the user left them. Listens to
 * the processor's "Data" tree; threads as the tree's (message thread, or a
 * host thread holding the message-manager lock while it installs a state).
 */
class GlobalSettingsUpdater : public ValueTreeImplementedListener
{
public:
    explicit GlobalSettingsUpdater(OrvaneAudioProcessor& processor);
    ~GlobalSettingsUpdater() override;

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    OrvaneAudioProcessor* processor;
};

} // namespace vq::jp::orvane3

#pragma once

#include "jp/settings/SettingsClient.h"
#include "orvane3/state/IDataState.h"
#include "orvane3/state/ValueTreeImplementedListener.h"

namespace vq::jp::orvane3 {

/**
 * Mirrors "controls_stretched" into the settings file for all users, so the
 * next instance opens with the band controls as the user left them. Listens to
 * the processor's "Data" tree; threads as the tree's (message thread, or a
 * host thread holding the message-manager lock while it installs a state).
 * The state and the settings outlive it.
 */
class GlobalSettingsUpdater : public ValueTreeImplementedListener
{
public:
    GlobalSettingsUpdater(IDataState& state, SettingsClient& settings);
    ~GlobalSettingsUpdater() override;

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    IDataState& state;
    SettingsClient& settings;
};

} // namespace vq::jp::orvane3

/*
 * Copies every change of "controls_stretched" in the processor's "Data" tree into the shared
 * settings under IPlugin::settingsSection. The listener is added in the constructor and removed in
 * the destructor on the same tree object.
 */
#include "orvane3/state/GlobalSettingsUpdater.h"

#include "jp/plugin/IPlugin.h"

namespace vq::jp::orvane3 {

GlobalSettingsUpdater::GlobalSettingsUpdater(IDataState& dataState, SettingsClient& sharedSettings)
    : state(dataState), settings(sharedSettings)
{
    state.getDataTree().addListener(this);
}

GlobalSettingsUpdater::~GlobalSettingsUpdater()
{
    state.getDataTree().removeListener(this);
}

void GlobalSettingsUpdater::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto& binding = state.getDataProperties().controlsStretched;
    // Only that property of the data tree itself passes; changes in child trees and in other
    // properties are ignored.
    if (tree != state.getDataTree() || property != binding.getName())
        return;
    settings.setValue(property.toString(), binding.get(), IPlugin::settingsSection, false);
}

} // namespace vq::jp::orvane3

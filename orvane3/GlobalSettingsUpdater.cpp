/*
 * Registers with the processor's "Data" tree on construction and unregisters on destruction. When
 * the controls-stretched property changes on that tree, it writes the new value into the
 * processor's settings section under the property's name.
 */
#include "orvane3/GlobalSettingsUpdater.h"

#include "orvane3/OrvaneAudioProcessor.h"

namespace vq::jp::orvane3 {

GlobalSettingsUpdater::GlobalSettingsUpdater(OrvaneAudioProcessor& owner) : processor(&owner)
{
    processor->dataTree.addListener(this);
}

GlobalSettingsUpdater::~GlobalSettingsUpdater()
{
    processor->dataTree.removeListener(this);
}

void GlobalSettingsUpdater::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto& binding = processor->dataProperties.controlsStretched;
    if (tree != processor->dataTree || property != binding.getName())
        return;
    processor->setValue(property.toString(), binding.get(), IPlugin::settingsSection, false);
}

} // namespace vq::jp::orvane3

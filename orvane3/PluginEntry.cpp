#include "orvane3/OrvaneAudioProcessor.h"

/** The wrappers' factory: one processor per plug-in instance. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vq::jp::orvane3::OrvaneAudioProcessor();
}

#pragma once

#include "orvane3/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vq::test {

using vq::jp::orvane3::OrvaneAudioProcessor;

/** The host parameter with this identifier (band and global parameters are named as they are identified). */
inline juce::RangedAudioParameter& parameter(OrvaneAudioProcessor& processor, const juce::String& id)
{
    auto* found = processor.parameterState.getParameter(id);
    if (found == nullptr)
        ADD_FAILURE() << "no parameter " << id;
    return *found;
}

/** Its value in its own units (dB, ratio, ms, %). */
inline float valueOf(OrvaneAudioProcessor& processor, const juce::String& id)
{
    auto& p = parameter(processor, id);
    return p.convertFrom0to1(p.getValue());
}

/** Sets it the way a host does (setValueNotifyingHost), from a value in its own units. */
inline void setValueOf(OrvaneAudioProcessor& processor, const juce::String& id, float value)
{
    auto& p = parameter(processor, id);
    p.setValueNotifyingHost(p.convertTo0to1(value));
}

/** Writes the parameters' pending values into the state tree, as the parameter state's timer does. */
inline void flushParameters(OrvaneAudioProcessor& processor)
{
    processor.parameterState.copyState();
}

/**
 * A drag as the editor makes one: the mouse enters the control (setActiveParameter), the slider begins a
 * change gesture, sends the values and ends the gesture.
 */
inline void drag(OrvaneAudioProcessor& processor, const juce::String& id, std::initializer_list<float> values)
{
    processor.linkWatcher->setActiveParameter(id);
    auto& p = parameter(processor, id);
    p.beginChangeGesture();
    for (auto value : values)
        p.setValueNotifyingHost(p.convertTo0to1(value));
    p.endChangeGesture();
}

/** Random values for every parameter (each Min at or below its Max) and every "Data" property. */
inline void randomise(OrvaneAudioProcessor& processor, juce::Random& random)
{
    auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto name = parameters[i]->getName(100);
        if (name.endsWith(" Max"))
            continue;
        if (name.endsWith(" Min"))
        {
            const auto a = random.nextFloat(), b = random.nextFloat();
            // Min to the bottom first, so the limiter holds neither value back.
            parameters[i]->setValueNotifyingHost(0.0f);
            parameters[i + 1]->setValueNotifyingHost(std::max(a, b));
            parameters[i]->setValueNotifyingHost(std::min(a, b));
        }
        else
            parameters[i]->setValueNotifyingHost(random.nextFloat());
    }
    auto flags = [&random] {
        vq::jp::orvane3::BandFlags f{};
        for (auto& flag : f)
            flag = random.nextBool();
        return f;
    };
    auto& data = processor.dataProperties;
    data.controlsStretched.set(random.nextBool());
    data.settingsStretched.set(random.nextBool());
    data.outputMeterLabelsDiffMode.set(random.nextBool());
    data.bandsLinked.set(flags());
    data.bandsLinkedOnOff.set(random.nextBool());
    data.bandsEnabled.set(flags());
    data.bandsSoloActive.set(flags());
    data.crossovers.set({random.nextInt({50, 320}), random.nextInt({240, 1600}), random.nextInt({800, 8000}),
                         random.nextInt({3000, 16000})});
    data.filterType.set(random.nextInt(3));
    data.slopeType.set(random.nextBool());
    data.lufsType.set(random.nextInt(3));
    data.topology.set(random.nextBool());
    data.centerSide.set(random.nextBool());
    data.centerSideLink.set(random.nextBool());
    data.offlineRenderMasterQ.set(random.nextBool());
    processor.softBypass = random.nextBool();
}

} // namespace vq::test

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <regex>
#include <string>

namespace vq::test {

/**
 * Records what a parameter tells its listeners, in order: "B" a change
 * gesture begins, "E" it ends, "v" the value changed. A host records
 * automation from exactly this sequence.
 */
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder(juce::AudioProcessorParameter& observed) : parameter(observed)
    {
        parameter.addListener(this);
    }

    ~GestureRecorder() override { parameter.removeListener(this); }

    /** One gesture holding at least one value change, and no change outside it. */
    bool isOneGestureWithChanges() const { return std::regex_match(events, std::regex("Bv+E")); }

    std::string events;

private:
    void parameterValueChanged(int, float) override { events += 'v'; }
    void parameterGestureChanged(int, bool starting) override { events += starting ? 'B' : 'E'; }

    juce::AudioProcessorParameter& parameter;
};

} // namespace vq::test

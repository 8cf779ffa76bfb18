#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <regex>
#include <string>
#include <vector>

namespace vq::test {

/**
 * Records, per parameter and in order, what a processor tells its host (its
 * AudioProcessorListeners, as the plug-in wrappers are): "B" a change gesture
 * begins, "E" it ends, "v" the value changed. JUCE tells the host after the
 * parameter's own listeners, so this is the order a host records automation
 * in, including what those listeners send while they are called.
 *
 * Threads: the processor's listeners are called on the thread that changed the
 * parameter; read the records on that thread once it is done.
 */
class HostGestureRecorder : private juce::AudioProcessorListener
{
public:
    explicit HostGestureRecorder(juce::AudioProcessor& observed) : processor(observed)
    {
        events.resize(static_cast<size_t>(processor.getParameters().size()));
        processor.addListener(this);
    }

    ~HostGestureRecorder() override { processor.removeListener(this); }

    void clear()
    {
        for (auto& record : events)
            record.clear();
    }

    /** One gesture holding at least one value change, and no change outside it. */
    bool isOneGestureWithChanges(int index) const
    {
        return std::regex_match(events[static_cast<size_t>(index)], std::regex("Bv+E"));
    }

    /** Per parameter index. */
    std::vector<std::string> events;

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { add(index, 'v'); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { add(index, 'B'); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { add(index, 'E'); }

    void add(int index, char event)
    {
        if (index >= 0 && index < static_cast<int>(events.size()))
            events[static_cast<size_t>(index)] += event;
    }

    juce::AudioProcessor& processor;
};

} // namespace vq::test

#pragma once

#include "support/AllocationCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace vq::test {

/** How a host cuts its stream into calls: always `fixed` frames, or seeded random lengths from 1 to `longest`. */
struct CallPattern
{
    const char* name;
    int fixed = 0;
    int seed = 0;
    int longest = 0;

    /** The longest call the pattern makes. */
    int longestCall() const { return std::max(fixed, longest); }
};

/** What the host does at a frame, on the playing thread, before the call that starts there. */
template <typename Processor>
struct HostEvent
{
    int frame;
    std::function<void(Processor&)> change;
};

/**
 * The host's script for a playback: its events (sorted by frame), and a span of frames it runs through
 * processBlockBypassed. The host cuts its calls where an event or a bypass edge falls.
 */
template <typename Processor>
struct HostScript
{
    std::vector<HostEvent<Processor>> events;
    int bypassFrom = std::numeric_limits<int>::max();
    int bypassTo = std::numeric_limits<int>::max();
};

/**
 * Plays `input` from frame `from` on through `processor` as a host does: calls cut as `pattern` says and where
 * the script has an event or a bypass edge, each call's buffer holding the input's channels and silence on the
 * others (as many as the processor has inputs or outputs). Returns every channel of the calls' buffers after
 * processing, frame for frame (frame 0 is `from`). When `heapOperations` is given, it counts the allocations and
 * releases the calls made. The caller's thread is the host's message and audio thread at once.
 */
template <typename Processor>
juce::AudioBuffer<float> playThrough(Processor& processor, const juce::AudioBuffer<float>& input,
                                     const CallPattern& pattern, const HostScript<Processor>& script = {}, int from = 0,
                                     std::size_t* heapOperations = nullptr)
{
    const int channels = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const int frames = input.getNumSamples() - from;
    juce::AudioBuffer<float> output(channels, frames);
    juce::AudioBuffer<float> buffer(channels, pattern.longestCall());
    juce::MidiBuffer midi;
    juce::Random random(pattern.seed);
    std::size_t next = 0;
    for (int start = 0; start < frames;)
    {
        const int frame = from + start;
        for (; next < script.events.size() && script.events[next].frame <= frame; ++next)
            if (script.events[next].frame == frame)
                script.events[next].change(processor);
        int count = pattern.fixed > 0 ? pattern.fixed : random.nextInt({1, pattern.longest + 1});
        int end = input.getNumSamples();
        if (next < script.events.size())
            end = std::min(end, script.events[next].frame);
        for (const int edge : {script.bypassFrom, script.bypassTo})
            if (edge > frame)
                end = std::min(end, edge);
        count = std::min(count, end - frame);

        buffer.setSize(channels, count, false, false, true);
        buffer.clear();
        for (int c = 0; c < std::min(channels, input.getNumChannels()); ++c)
            buffer.copyFrom(c, 0, input, c, frame, count);
        const bool bypassed = frame >= script.bypassFrom && frame < script.bypassTo;
        {
            const AllocationCounter counter;
            if (bypassed)
                processor.processBlockBypassed(buffer, midi);
            else
                processor.processBlock(buffer, midi);
            if (heapOperations != nullptr)
                *heapOperations += counter.allocations() + counter.deallocations();
        }
        for (int c = 0; c < channels; ++c)
            output.copyFrom(c, start, buffer, c, 0, count);
        start += count;
    }
    return output;
}

} // namespace vq::test

#pragma once

#include "jp/plugin/IPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace vq::jp::orvane3 {

/**
 * Keeps the minimum of every minimum/maximum pair of the parameter table
 * ("Attack Min" and "Release Min") at or below its maximum, which shares its
 * range.
 * The parameter that was changed is the one held back: a Min moved above its
 * Max, or a Max moved below its Min, is set to the partner's value and its
 * listeners and the host are told; the partner never moves. Values arriving
 * while a state is installed are left as the state has them (a stored pair
 * arrives one value at a time). In Pro Tools the limiter does nothing.
 *
 * Threads. Constructed and destroyed on the message thread. The callbacks run
 * on the thread that changed the parameter, the audio thread included (VST3
 * and LV2 call parameter listeners from the processing call when the host
 * automates): they allocate nothing and take no lock of their own. The guard
 * against reacting to its own correction is per thread, so a correction on one
 * thread never suppresses one on another.
 *
 * JUCE tells the host about a change after the parameter's own listeners, so
 * for a change made on the message thread (a user's drag) the host would hear
 * the held value first and the dragged one last. There the limiter tells the
 * host the held value once more, from the message loop's next turn, or, when
 * the change gesture ends first (a wheel turn, a typed value: begin, change
 * and end in one call), as it ends: parameter listeners hear the end before
 * the host does, so the host hears the held value inside the gesture.
 */
class MinMaxLimiter : public juce::AudioProcessorParameter::Listener
{
public:
    enum class Host
    {
        proTools,
        other
    };

    /** The host this process runs in, as juce::PluginHostType recognises it. */
    static Host runningHost();

    /** Listens to both ends of every minimum/maximum pair of the parameter table; the processor outlives it. Message
     * thread. */
    explicit MinMaxLimiter(IPlugin& owner, Host host = runningHost());
    ~MinMaxLimiter() override;

    void parameterValueChanged(int index, float newValue) override;
    /** The end of a gesture on the message thread delivers a repeat still waiting for the message loop. */
    void parameterGestureChanged(int index, bool starting) override;

private:
    struct Pair
    {
        int partner = -1;
        bool isMin = false;
    };

    void repeatToHostLater(int index);
    /** Tells the host parameter `index`'s held value if a repeat waits for it. Message thread. */
    void deliverRepeat(int index);

    IPlugin* processor;
    const bool active;
    /** Per host index, fixed at construction: the partner row and whether the row is the Min of its pair. */
    std::vector<Pair> pairs;

    /** Per host index: a repeat of the held value waits (message thread only). */
    std::vector<char> repeatPending;

    static thread_local bool correcting;
    /** Lets a repeat queued on the message loop find out whether the limiter is still there. */
    std::shared_ptr<MinMaxLimiter*> lifetime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MinMaxLimiter)
};

} // namespace vq::jp::orvane3

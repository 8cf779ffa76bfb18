#pragma once

#include "jp/plugin/IPlugin.h"
#include "orvane3/state/DataProperties.h"
#include "orvane3/state/IBandLinks.h"
#include "vq/orvane/v3/parameter/Row.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace vq::jp::orvane3 {

/**
 * Band linking. While the user drags a band control, the same control of every
 * other linked band follows, and in centre/side processing with the centre/side
 * link on, the same control of the other channel set follows too. Linking is
 * relative: each follower keeps its distance from the dragged control as a
 * fraction of the range (its "linear position", (value - start) / (end - start),
 * whatever the range's skew or breakpoints), so offsets between bands survive a
 * drag. A follower that reaches an end of its range waits there while its
 * virtual position moves on, and comes back when the drag does.
 *
 * Which parameters are band parameters, and their band, set, row and Min/Max
 * partner, come from the parameter table (the parameters follow its order).
 * Which bands take part lives in the "Data" properties "bands_linked",
 * "bands_linked_on_off", "topology_" and "center_side_link". The editor names
 * the control under the mouse with setActiveParameter; only changes of that
 * parameter (or of its Min/Max partner) made inside a change gesture propagate.
 *
 * Threads. setActiveParameter, setBandLinked, isBandLinked, isNameInLinkedBand
 * and isLinkedParameter: message thread. The listener callbacks arrive on the
 * thread that changed the parameter; VST3 and LV2 call them from the audio
 * thread when the host automates. Only the message thread (or a thread holding
 * its lock) propagates, and never while a state is being installed; any other
 * call reads the atomic active parameter, partner and gesture flag and returns
 * without allocating or locking.
 */
class LinkWatcher : public juce::AudioProcessorParameter::Listener, public IBandLinks
{
public:
    /**
     * One entry per parameter of the processor, no gesture open; listens to every band parameter. The processor
     * and its "Data" properties outlive the watcher. Message thread.
     */
    LinkWatcher(IPlugin& owner, DataProperties& data);
    ~LinkWatcher() override;

    /**
     * The editor component under the mouse, by name. A name in a linked band
     * (or, with centre/side linking, in the "C " or "S " set) that names a
     * parameter makes it the active one, its Min/Max partner the partner, ends
     * the gestures begun on followers and takes a new snapshot of every
     * parameter's position. Any other name changes nothing.
     */
    void setActiveParameter(const juce::String& name) override;

    /**
     * Ends the gestures begun on followers: the user has left the linked
     * controls (another control under the mouse, the editor closed). Message thread.
     */
    void endFollowerGestures() override;

    /** Sets flag `band` (0..4) of "bands_linked", through the undo manager. */
    void setBandLinked(int band, bool linked) override;
    /** Flag `band` of "bands_linked", and "bands_linked_on_off". */
    bool isBandLinked(int band) const override;
    /** Whether the band of the band parameter of that name is linked; false for any other name. */
    bool isNameInLinkedBand(const juce::String& name) const;
    /** Whether parameter `index` follows the active parameter (or, with fromPartner, its partner). */
    bool isLinkedParameter(int index, bool fromPartner) const;

    void parameterValueChanged(int index, float newValue) override;
    void parameterGestureChanged(int index, bool starting) override;

private:
    using Row = vq::orvane::v3::parameter::Row;

    /** The table row of band parameter `index`; null for any other index. */
    const Row* bandRowAt(int index) const;
    bool mayPropagate() const;
    float currentPosition(int index) const;
    int indexOfName(const juce::String& name) const;

    IPlugin* processor;
    DataProperties& data;
    /** Host order, fixed at construction: the parameters, their ranges and their names as hosts see them. */
    std::vector<juce::RangedAudioParameter*> parameters;
    juce::StringArray names;
    /** Per parameter: its table row when it is a band parameter, else null (which band, set and row it is). */
    std::vector<const Row*> bandRows;

    std::vector<std::atomic<bool>> gestureFlags;
    /** The followers' gestures this watcher began and has not ended yet. Message thread only. */
    std::vector<bool> followerGestures;
    juce::Array<float> snapshots;
    juce::Array<float> offsets;
    std::atomic<juce::AudioProcessorParameter*> activeParameter{nullptr};
    std::atomic<juce::AudioProcessorParameter*> partnerParameter{nullptr};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LinkWatcher)
};

} // namespace vq::jp::orvane3

/*
 * Carries the drag of one band parameter over to the linked band parameters as relative moves.
 * setActiveParameter picks the active parameter and its partner from the table row, then snapshots
 * every parameter's linear position and zeroes the offsets. parameterGestureChanged opens gestures
 * on the followers when the active parameter's gesture starts. parameterValueChanged turns each
 * new value of the active parameter or its partner into a delta of linear position and adds it to
 * each follower's snapshot plus offset. All per-parameter containers are indexed by host parameter
 * index and sized in the constructor.
 */
#include "orvane3/state/LinkWatcher.h"

#include "vq/orvane/v3/ChannelGroups.h"
#include "vq/orvane/v3/parameter/Table.h"

namespace vq::jp::orvane3 {
namespace {

/** Parameter names as hosts see them are cut to this length. */
constexpr int hostNameLength = 25;

using vq::orvane::v3::ChannelGroups;
using vq::orvane::v3::parameter::RangeEnd;
using vq::orvane::v3::parameter::Table;

// Used to treat the centre and side groups as one set when matching followers.
bool isCentreOrSide(const vq::orvane::v3::parameter::Row& row)
{
    return row.group == ChannelGroups::centre || row.group == ChannelGroups::side;
}

/** (value - start) / (end - start) of a value in a range, whatever its skew or breakpoints. */
float linearPosition(const juce::NormalisableRange<float>& range, float value)
{
    // Example: with start 20 and end 20000, a value of 10010 gives 0.5.
    return (value - range.start) / (juce::jmax(range.end, range.start) - range.start);
}

} // namespace

// std::atomic cannot be moved, so gestureFlags cannot be resized later; it is sized here from the
// parameter count, and followerGestures from it.
LinkWatcher::LinkWatcher(IPlugin& owner, DataProperties& dataProperties)
    : processor(&owner), data(dataProperties), gestureFlags(static_cast<size_t>(owner.getParameters().size())),
      followerGestures(gestureFlags.size(), false)
{
    // The parameters are made from the table's rows, in its order.
    const auto& tableRows = Table::rows();
    for (auto* parameter : owner.getParameters())
    {
        const auto index = parameters.size();
        // A parameter that is not a RangedAudioParameter is stored as null, and every loop below
        // skips it.
        parameters.push_back(dynamic_cast<juce::RangedAudioParameter*>(parameter));
        names.add(parameter->getName(hostNameLength));
        // A parameter beyond the table, or one whose row has no bandRow, takes no part in linking.
        bandRows.push_back(index < tableRows.size() && tableRows[index].bandRow.has_value() ? &tableRows[index]
                                                                                            : nullptr);
    }
    for (int i = 0; i < static_cast<int>(parameters.size()); ++i)
    {
        snapshots.add(parameters[static_cast<size_t>(i)] != nullptr ? currentPosition(i) : 0.0f);
        offsets.add(0.0f);
    }
    // Only band parameters get a listener, so the callbacks arrive only for indices that have a
    // row.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i] != nullptr && bandRows[i] != nullptr)
            parameters[i]->addListener(this);
}

LinkWatcher::~LinkWatcher()
{
    // Open follower gestures are closed before the listeners are removed, so the host is not left
    // with touched parameters.
    endFollowerGestures();
    for (auto* parameter : parameters)
        if (parameter != nullptr)
            parameter->removeListener(this);
}

void LinkWatcher::endFollowerGestures()
{
    for (size_t j = 0; j < followerGestures.size(); ++j)
        if (followerGestures[j])
        {
            followerGestures[j] = false;
            gestureFlags[j] = false;
            // gestureFlags is cleared along with followerGestures, so the next gesture start of
            // the active parameter can open this follower again.
            parameters[j]->endChangeGesture();
        }
}

float LinkWatcher::currentPosition(int index) const
{
    const auto* parameter = parameters[static_cast<size_t>(index)];
    // Goes through the plain value, so the position is linear in the plain range whatever the
    // skew: a value of 25 in 0..100 is 0.25.
    return linearPosition(parameter->getNormalisableRange(), parameter->convertFrom0to1(parameter->getValue()));
}

int LinkWatcher::indexOfName(const juce::String& name) const
{
    // The first match wins. Names are cut to hostNameLength, so two names that differ only after
    // that length resolve to the lower index.
    for (int i = 0; i < names.size(); ++i)
        if (parameters[static_cast<size_t>(i)] != nullptr && names[i] == name)
            return i;
    return -1;
}

bool LinkWatcher::mayPropagate() const
{
    // The user's edits arrive on the message thread. A host thread's change (automation from the audio thread,
    // even of the very parameter being dragged) and a stored state arriving value by value are nobody's drag.
    return juce::MessageManager::existsAndIsLockedByCurrentThread() && !processor->isInstallingState();
}

//==============================================================================
void LinkWatcher::setBandLinked(int band, bool linked)
{
    auto flags = data.bandsLinked.get();
    // A flag that already has the requested value returns early, so no undoable write is made.
    if (flags[static_cast<size_t>(band)] == linked)
        return;
    flags[static_cast<size_t>(band)] = linked;
    data.bandsLinked.set(flags);
}

bool LinkWatcher::isBandLinked(int band) const
{
    // The master switch gates every band: with "bands_linked_on_off" off, no band counts as
    // linked, whatever its flag.
    return data.bandsLinked.get()[static_cast<size_t>(band)] && data.bandsLinkedOnOff.get();
}

const LinkWatcher::Row* LinkWatcher::bandRowAt(int index) const
{
    // The range check turns the -1 from indexOfName, and any out-of-range index, into null.
    return index >= 0 && static_cast<size_t>(index) < bandRows.size() ? bandRows[static_cast<size_t>(index)] : nullptr;
}

bool LinkWatcher::isNameInLinkedBand(const juce::String& name) const
{
    const auto* row = bandRowAt(indexOfName(name));
    return row != nullptr && isBandLinked(static_cast<int>(row->band));
}

bool LinkWatcher::isLinkedParameter(int index, bool fromPartner) const
{
    const auto* active = activeParameter.load();
    // The reference is the control whose move is being followed: the partner when the partner was
    // dragged.
    const auto* reference = fromPartner ? partnerParameter.load() : active;
    if (active == nullptr || reference == nullptr)
        return false;

    // The same row of another band, or of the same band in another set; rows of the table, not their names.
    const auto* follower = bandRowAt(index);
    const auto* activeRow = bandRowAt(active->getParameterIndex());
    const auto* referenceRow = bandRowAt(reference->getParameterIndex());
    if (follower == nullptr || activeRow == nullptr || referenceRow == nullptr ||
        follower->bandRow != referenceRow->bandRow)
        return false;

    // A follower qualifies when its band and the active band are both linked, or when it lies in
    // the reference's own band, and it is in the same set. Example: with bands 1 and 2 linked and
    // centre/side link on, dragging band 2's centre control moves band 1's centre and side
    // controls and band 2's side control.
    const bool bothLinked =
        isBandLinked(static_cast<int>(follower->band)) && isBandLinked(static_cast<int>(activeRow->band));
    const bool sameBand = follower->band == referenceRow->band;
    const bool sameSet = data.topology.get() && data.centerSideLink.get() && isCentreOrSide(*referenceRow)
                             ? isCentreOrSide(*follower)
                             : follower->group == referenceRow->group;
    return (bothLinked || sameBand) && sameSet;
}

//==============================================================================
void LinkWatcher::setActiveParameter(const juce::String& name)
{
    // Unknown and empty names become -1 and then a null row, so the previous active parameter
    // stays in force.
    const auto found = name.isEmpty() ? -1 : indexOfName(name);
    const auto* row = bandRowAt(found);
    if (row == nullptr)
        return;

    // With centre/side linking on, a control in an unlinked band can still become active, because
    // its twin in the other set follows it.
    const bool centreSideLinked = data.topology.get() && data.centerSideLink.get() && isCentreOrSide(*row);
    if (!isBandLinked(static_cast<int>(row->band)) && !centreSideLinked)
        return;

    activeParameter = parameters[static_cast<size_t>(found)];
    // The partner is set only for rows that have a range end; the bounds check keeps it within the
    // parameter list.
    partnerParameter =
        row->rangeEnd != RangeEnd::none && row->partner < parameters.size() ? parameters[row->partner] : nullptr;

    // Gestures opened for the previous active parameter's followers end before the new snapshot is
    // taken.
    endFollowerGestures();

    for (int j = 0; j < static_cast<int>(parameters.size()); ++j)
    {
        // Retaking the snapshots and zeroing the offsets measures later deltas from where every
        // parameter stands now, including changes made while another control was active.
        snapshots.set(j, parameters[static_cast<size_t>(j)] != nullptr ? currentPosition(j) : 0.0f);
        offsets.set(j, 0.0f);
    }
}

void LinkWatcher::parameterGestureChanged(int index, bool starting)
{
    // The flag is stored before any filter, on whatever thread calls, so parameterValueChanged can
    // tell values sent inside a gesture from the rest.
    gestureFlags[static_cast<size_t>(index)] = starting;
    if (!starting || parameters[static_cast<size_t>(index)] != activeParameter.load() || !mayPropagate())
        return;

    // The host records the followers as touched for as long as the user works on this control.
    for (int i = 0; i < static_cast<int>(parameters.size()); ++i)
        if (parameters[static_cast<size_t>(i)] != nullptr && !gestureFlags[static_cast<size_t>(i)].load() &&
            isLinkedParameter(i, false))
        {
            gestureFlags[static_cast<size_t>(i)] = true;
            followerGestures[static_cast<size_t>(i)] = true;
            parameters[static_cast<size_t>(i)]->beginChangeGesture();
        }
}

void LinkWatcher::parameterValueChanged(int index, float newValue)
{
    const auto* active = activeParameter.load();
    const auto* partner = partnerParameter.load();
    auto* dragged = parameters[static_cast<size_t>(index)];
    if (active == nullptr || (dragged != active && dragged != partner) ||
        !gestureFlags[static_cast<size_t>(index)].load() || !mayPropagate())
        return;

    const auto& range = dragged->getNormalisableRange();
    const auto position = linearPosition(range, dragged->convertFrom0to1(newValue));
    // delta is the move since the last value seen. Example: snapshot 0.4, offset 0.1 and a new
    // position of 0.6 give a delta of 0.1 and a new offset of 0.2.
    const auto delta = position - (snapshots[index] + offsets[index]);
    offsets.set(index, offsets[index] + delta);

    const bool fromPartner = dragged == partner;
    for (int i = 0; i < static_cast<int>(parameters.size()); ++i)
    {
        auto* follower = parameters[static_cast<size_t>(i)];
        if (follower == nullptr || follower == active || follower == partner || !isLinkedParameter(i, fromPartner))
            continue;

        // The virtual position keeps running past the ends, while the applied value is clamped to
        // 0..1. Example: a follower with snapshot 0.9 and a delta of +0.2 sits at 1.0 with offset
        // 0.2; a later delta of -0.2 brings it back to 0.9.
        const auto virtualPosition = juce::jlimit(0.0f, 1.0f, snapshots[i] + offsets[i] + delta);
        // The target is built, snapped and normalised in the dragged parameter's range, not the
        // follower's.
        const auto target =
            range.snapToLegalValue(range.start + (juce::jmax(range.end, range.start) - range.start) * virtualPosition);
        const auto normalised = juce::jlimit(0.0f, 1.0f, range.convertTo0to1(target));
        // setValue does not notify by itself, so listeners are told explicitly. The callback this
        // triggers for the follower returns at once, because the follower is neither active nor
        // partner.
        if (follower->getValue() != normalised)
        {
            follower->setValue(normalised);
            follower->sendValueChangedMessageToListeners(normalised);
        }
        // The offset advances by the full delta even when the value is clamped or unchanged, which
        // keeps the virtual position.
        offsets.set(i, offsets[i] + delta);
    }
}

} // namespace vq::jp::orvane3

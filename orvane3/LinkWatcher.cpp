/*
 * Links band parameters, so that dragging one moves its counterparts in the other linked bands,
 * and in the other of the centre and side sets when centre/side linking is on. The constructor
 * caches each parameter, its host-length name and its linear position, and listens only to
 * parameters whose names start with a channel-group prefix. setActiveParameter picks the dragged
 * control and its Min/Max partner and takes fresh snapshots. A gesture start on the active
 * parameter then opens gestures on its followers, and each value change moves every follower by
 * the same step of linear position.
 */
#include "orvane3/LinkWatcher.h"

#include "vq/orvane/v3/BandLayout.h"
#include "vq/orvane/v3/ChannelGroups.h"

namespace vq::jp::orvane3 {
namespace {

/** Parameter names as hosts see them are cut to this length. */
constexpr int hostNameLength = 25;

using vq::orvane::v3::BandLayout;
using vq::orvane::v3::ChannelGroups;

/**
 * The band a name mentions: its band name with a blank on each side (" LF " 0 … " HF " 4), first match in
 * band order (the blanks keep " MF " out of " HMF ").
 */
int bandOfName(const juce::String& name)
{
    for (size_t band = 0; band < BandLayout::count; ++band)
        if (name.contains(" " + juce::String(BandLayout::names[band]) + " "))
            return static_cast<int>(band);
    return -1;
}

bool isCentreOrSideName(const juce::String& name)
{
    // isLinkedParameter uses this to treat centre and side as one set while centre/side linking is
    // on.
    return name.startsWith(ChannelGroups::prefixes[ChannelGroups::centre]) ||
           name.startsWith(ChannelGroups::prefixes[ChannelGroups::side]);
}

/** A band parameter's name: it starts with a channel group's prefix. */
bool isBandName(const juce::String& name)
{
    for (const auto* prefix : ChannelGroups::prefixes)
        if (name.startsWith(prefix))
            return true;
    return false;
}

/** (value - start) / (end - start) of a value in a range, whatever its skew or breakpoints. */
float linearPosition(const juce::NormalisableRange<float>& range, float value)
{
    // Skew is ignored, so a drag moves every follower by the same share of its range. For example,
    // a value of 10 in the range 0 to 50 gives 0.2.
    return (value - range.start) / (juce::jmax(range.end, range.start) - range.start);
}

} // namespace

LinkWatcher::LinkWatcher(IPlugin& owner, DataProperties& dataProperties)
    : processor(&owner), data(dataProperties), gestureFlags(static_cast<size_t>(owner.getParameters().size())),
      followerGestures(gestureFlags.size(), false)
{
    for (auto* parameter : owner.getParameters())
    {
        // The cast leaves null for parameters that are not ranged; every later loop skips those
        // entries or never flags them.
        parameters.push_back(dynamic_cast<juce::RangedAudioParameter*>(parameter));
        // Names are cut to the host's length, so every lookup here compares truncated names.
        names.add(parameter->getName(hostNameLength));
    }
    for (int i = 0; i < static_cast<int>(parameters.size()); ++i)
    {
        snapshots.add(parameters[static_cast<size_t>(i)] != nullptr ? currentPosition(i) : 0.0f);
        offsets.add(0.0f);
    }
    for (int i = 0; i < names.size(); ++i)
        if (parameters[static_cast<size_t>(i)] != nullptr && isBandName(names[i]))
            parameters[static_cast<size_t>(i)]->addListener(this);
}

LinkWatcher::~LinkWatcher()
{
    // Gestures this object opened on followers are closed before listening stops.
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
            // Only gestures this object began are ended; a gesture begun elsewhere on the same
            // parameter has no followerGestures flag and stays open.
            followerGestures[j] = false;
            gestureFlags[j] = false;
            parameters[j]->endChangeGesture();
        }
}

float LinkWatcher::currentPosition(int index) const
{
    const auto* parameter = parameters[static_cast<size_t>(index)];
    // The normalised value is turned back into the range's value and then into its linear
    // position, so skewed ranges compare linearly.
    return linearPosition(parameter->getNormalisableRange(), parameter->convertFrom0to1(parameter->getValue()));
}

int LinkWatcher::indexOfName(const juce::String& name) const
{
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
    // An unchanged flag returns early, so the property is written only on a real change.
    if (flags[static_cast<size_t>(band)] == linked)
        return;
    flags[static_cast<size_t>(band)] = linked;
    data.bandsLinked.set(flags);
}

bool LinkWatcher::isBandLinked(int band) const
{
    // A band counts as linked only when its own flag and the global link switch are both on.
    return data.bandsLinked.get()[static_cast<size_t>(band)] && data.bandsLinkedOnOff.get();
}

bool LinkWatcher::isNameInLinkedBand(const juce::String& name) const
{
    const auto band = bandOfName(name);
    return band >= 0 && isBandLinked(band);
}

bool LinkWatcher::isLinkedParameter(int index, bool fromPartner) const
{
    const auto* active = activeParameter.load();
    // The reference is the active parameter, or its partner when the partner is the one dragged.
    const auto* reference = fromPartner ? partnerParameter.load() : active;
    if (active == nullptr || reference == nullptr)
        return false;

    const auto activeName = names[active->getParameterIndex()];
    // The reference name is split on whitespace: token 0 is the set prefix, token 1 the band, and
    // tokens 2 and 3 the control's words.
    const auto tokens = juce::StringArray::fromTokens(names[reference->getParameterIndex()], " \t\r\n", "");
    // A name with fewer than three tokens has no control word and links nothing.
    if (tokens.size() < 3)
        return false;

    const auto& name = names[index];
    // contains is a substring test, so each control word of the reference only has to appear
    // somewhere in the follower's name.
    if (!name.contains(tokens[2]) || (tokens.size() > 3 && !name.contains(tokens[3])))
        return false;

    // Across bands, both the follower's band and the active parameter's band must be linked;
    // within the reference's own band, no link flag is needed.
    const bool bothLinked = isNameInLinkedBand(name) && isNameInLinkedBand(activeName);
    const bool sameBand = name.contains(" " + tokens[1] + " ");
    const auto referencePrefix = tokens[0] + " ";
    // With topology and centre/side link on and a centre or side reference, any centre or side
    // name counts as the same set; otherwise the follower must start with the reference's own
    // prefix and blank.
    const bool sameSet = data.topology.get() && data.centerSideLink.get() && isCentreOrSideName(referencePrefix)
                             ? isCentreOrSideName(name)
                             : name.startsWith(referencePrefix);
    return (bothLinked || sameBand) && sameSet;
}

//==============================================================================
void LinkWatcher::setActiveParameter(const juce::String& name)
{
    if (name.isEmpty())
        return;

    const bool centreSideLinked = data.topology.get() && data.centerSideLink.get() && isCentreOrSideName(name);
    // A name that could link to nothing leaves the previous state untouched.
    if (!isNameInLinkedBand(name) && !centreSideLinked)
        return;

    if (const auto found = indexOfName(name); found >= 0)
        activeParameter = parameters[static_cast<size_t>(found)];
    if (activeParameter.load() == nullptr)
        return;

    juce::String partnerName;
    // The partner is the same name with its last three characters swapped between Min and Max. It
    // is never moved as a follower, but it may be dragged itself.
    if (name.contains(" Min"))
        partnerName = name.dropLastCharacters(3) + "Max";
    else if (name.contains(" Max"))
        partnerName = name.dropLastCharacters(3) + "Min";
    const auto partner = partnerName.isEmpty() ? -1 : indexOfName(partnerName);
    partnerParameter = partner >= 0 ? parameters[static_cast<size_t>(partner)] : nullptr;

    // Gestures opened for the previous active parameter's followers close before new snapshots are
    // taken.
    endFollowerGestures();

    for (int j = 0; j < static_cast<int>(parameters.size()); ++j)
    {
        // From here on, each parameter's tracked position is its snapshot plus the deltas
        // accumulated in its offset.
        snapshots.set(j, parameters[static_cast<size_t>(j)] != nullptr ? currentPosition(j) : 0.0f);
        offsets.set(j, 0.0f);
    }
}

void LinkWatcher::parameterGestureChanged(int index, bool starting)
{
    // Flags are recorded for every listened parameter. A value change outside a gesture is then
    // ignored, and a follower already in a gesture is not begun twice.
    gestureFlags[static_cast<size_t>(index)] = starting;
    // Only a gesture start on the active parameter opens follower gestures; a drag of the partner
    // opens none.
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
    // The delta is measured against the tracked position, not the last value. For example,
    // snapshot 0.2 plus offset 0.1 with a new position of 0.35 gives a delta of 0.05, and the
    // offset becomes 0.15.
    const auto position = linearPosition(range, dragged->convertFrom0to1(newValue));
    const auto delta = position - (snapshots[index] + offsets[index]);
    offsets.set(index, offsets[index] + delta);

    const bool fromPartner = dragged == partner;
    for (int i = 0; i < static_cast<int>(parameters.size()); ++i)
    {
        auto* follower = parameters[static_cast<size_t>(i)];
        if (follower == nullptr || follower == active || follower == partner || !isLinkedParameter(i, fromPartner))
            continue;

        // The offset itself is never clamped, so a follower pushed past an end stays there. For
        // example, snapshot 0.9 with offsets of 0.2 sits at 1 and needs more than 0.1 back before
        // it moves.
        const auto virtualPosition = juce::jlimit(0.0f, 1.0f, snapshots[i] + offsets[i] + delta);
        // The target is computed, snapped and normalised in the dragged parameter's range, not the
        // follower's.
        const auto target =
            range.snapToLegalValue(range.start + (juce::jmax(range.end, range.start) - range.start) * virtualPosition);
        const auto normalised = juce::jlimit(0.0f, 1.0f, range.convertTo0to1(target));
        // Only changed values are written. The listener call reaches this object too, which
        // returns at once, since a follower is neither active nor partner.
        if (follower->getValue() != normalised)
        {
            follower->setValue(normalised);
            follower->sendValueChangedMessageToListeners(normalised);
        }
        // The offset grows even when the value was clamped or left unchanged, keeping the
        // follower's virtual position.
        offsets.set(i, offsets[i] + delta);
    }
}

} // namespace vq::jp::orvane3

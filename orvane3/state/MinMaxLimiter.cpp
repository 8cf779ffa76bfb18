/*
 * Keeps each Min/Max parameter pair in order by snapping a parameter that crosses its partner back
 * onto the partner's normalised value. The constructor reads the pairs from the parameter table
 * and listens only to range-end parameters; under Pro Tools the limiter stays inactive. A
 * correction made on the message thread queues one repeat notification, which is delivered either
 * asynchronously or at the end of the gesture, whichever comes first.
 */
#include "orvane3/state/MinMaxLimiter.h"

#include "vq/orvane/v3/parameter/Table.h"

namespace vq::jp::orvane3 {

// Set only around the corrective write on this thread, so a callback re-entered from that write
// does not correct again.
thread_local bool MinMaxLimiter::correcting = false;

MinMaxLimiter::Host MinMaxLimiter::runningHost()
{
    return juce::PluginHostType().isProTools() ? Host::proTools : Host::other;
}

// lifetime holds a pointer to this object; queued calls keep only a weak reference to it.
MinMaxLimiter::MinMaxLimiter(IPlugin& owner, Host host)
    : processor(&owner), active(host != Host::proTools), pairs(static_cast<size_t>(owner.getParameters().size())),
      repeatPending(pairs.size(), 0), lifetime(std::make_shared<MinMaxLimiter*>(this))
{
    // The pairs and the host are worked out once here, so the callbacks (audio thread) only index a table. The
    // parameters are made from the parameter table's rows, in its order; the table names the pairs.
    const auto& parameters = owner.getParameters();
    const auto& rows = vq::orvane::v3::parameter::Table::rows();
    for (size_t i = 0; i < pairs.size() && i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        if (row.rangeEnd == vq::orvane::v3::parameter::RangeEnd::none)
            continue;
        jassert(row.partner < pairs.size());
        pairs[i] = {static_cast<int>(row.partner), row.rangeEnd == vq::orvane::v3::parameter::RangeEnd::minimum};
        parameters.getUnchecked(static_cast<int>(i))->addListener(this);
    }
}

MinMaxLimiter::~MinMaxLimiter()
{
    // Reset first, so any queued repeat that runs after this point finds its weak pointer expired.
    lifetime.reset();
    const auto& parameters = processor->getParameters();
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].partner >= 0)
            parameters.getUnchecked(static_cast<int>(i))->removeListener(this);
}

void MinMaxLimiter::parameterValueChanged(int index, float newValue)
{
    if (!active || processor->isInstallingState())
        return;
    const auto& pair = pairs[static_cast<size_t>(index)];
    if (pair.partner < 0)
        return;

    const auto& parameters = processor->getParameters();
    const auto limit = parameters.getUnchecked(pair.partner)->getValue();
    // The comparison uses normalised values. Example: a Min at 0.7 with its Max at 0.5 is out of
    // order and is set to 0.5.
    const bool outOfOrder = pair.isMin ? newValue > limit : newValue < limit;
    if (!outOfOrder || correcting)
        return;

    correcting = true;
    auto* parameter = parameters.getUnchecked(index);
    parameter->setValue(limit);
    parameter->sendValueChangedMessageToListeners(limit);
    correcting = false;

    // Only corrections made on the message thread are repeated to the host.
    if (juce::MessageManager::existsAndIsCurrentThread())
        repeatToHostLater(index);
}

void MinMaxLimiter::repeatToHostLater(int index)
{
    // The pending flag merges several queued repeats for one index into a single delivery.
    repeatPending[static_cast<size_t>(index)] = 1;
    juce::MessageManager::callAsync([target = std::weak_ptr<MinMaxLimiter*>(lifetime), index] {
        if (const auto self = target.lock())
            (*self)->deliverRepeat(index);
    });
}

void MinMaxLimiter::deliverRepeat(int index)
{
    if (repeatPending[static_cast<size_t>(index)] == 0)
        return;
    repeatPending[static_cast<size_t>(index)] = 0;
    auto* parameter = processor->getParameters().getUnchecked(index);
    parameter->sendValueChangedMessageToListeners(parameter->getValue());
}

void MinMaxLimiter::parameterGestureChanged(int index, bool starting)
{
    // A gesture end delivers a pending repeat at once; the queued call then finds the flag cleared
    // and does nothing.
    if (!starting && pairs[static_cast<size_t>(index)].partner >= 0 && juce::MessageManager::existsAndIsCurrentThread())
        deliverRepeat(index);
}

} // namespace vq::jp::orvane3

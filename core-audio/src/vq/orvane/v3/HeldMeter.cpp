/*
 * Decides which reading of one single-channel meter is shown. create gives the meter its rate and
 * a hold time. update wraps the span [begin, end) as a one-channel range, runs the meter on it and
 * passes the span's length to show. show applies the hold rule, and reset rearms it so that the
 * next reading appears at once.
 */
#include "vq/orvane/v3/HeldMeter.h"

#include <limits>
#include <utility>

namespace vq::orvane::v3 {

template <typename T>
bool HeldMeter<T>::create(std::unique_ptr<audio::measure::Interface<T>> newMeter, T holdSeconds,
                          std::uint32_t sampleRate)
{
    meter = std::move(newMeter);
    hold_seconds = holdSeconds;
    elapsed_seconds = holdSeconds;
    heldReading = -std::numeric_limits<T>::infinity();
    rate = static_cast<T>(sampleRate);
    if (!meter->prepare(sampleRate, 1))
        return false;
    reset();
    return true;
}

template <typename T>
bool HeldMeter<T>::update(const T* begin, const T* end)
{
    AudioRange<const T> block;
    block.channel[0] = begin;
    block.channelCount = 1;
    block.sampleCount = static_cast<std::size_t>(end - begin);
    if (!meter->process(block))
        return false;
    show(block.sampleCount);
    return true;
}

template <typename T>
void HeldMeter<T>::show(std::size_t sampleCount)
{
    const T blockSeconds = static_cast<T>(sampleCount) / rate;
    const T reading = meter->value();
    // With a 4 s hold, 3.95 s elapsed and a 0.05 s block, 3.95 + 0.05 ≥ 4, so even a lower reading
    // replaces the held one, and the count restarts at this block's 0.05 s.
    if (reading > heldReading || elapsed_seconds + blockSeconds >= hold_seconds)
    {
        heldReading = reading;
        elapsed_seconds = blockSeconds;
    }
    else
    {
        elapsed_seconds += blockSeconds;
    }
}

template <typename T>
void HeldMeter<T>::reset()
{
    meter->reset();
    heldReading = meter->min_value();
    elapsed_seconds = hold_seconds;
}

template class HeldMeter<float>;
template class HeldMeter<double>;

} // namespace vq::orvane::v3

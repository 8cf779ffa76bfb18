/*
 * Designs crossover banks on demand and keeps each one under its full parameter set, so repeated
 * requests share the same taps. acquire rejects bad keys, searches the map under the mutex,
 * designs outside it through design, then inserts under the mutex again. design maps the slope to
 * a Butterworth order and the quality to the minimum-phase or linear-phase designer. It then
 * builds one view per band that points into the bank's taps and carries the bank's common delay.
 */
#include "vq/filter/crossover/FilterSetCache.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "vq/filter/crossover/LinearPhase.h"
#include "vq/filter/crossover/MinimalPhase.h"

namespace vq::filter::crossover {

namespace {

constexpr std::uint32_t linearPhaseBaseLength = 4096;

// Slope 0 is the steep order-4 edge, slope 1 the gentle order-2 one.
std::optional<std::uint32_t> orderOfSlope(std::int32_t slope)
{
    switch (slope)
    {
    case 0:
        return 4;
    case 1:
        return 2;
    default:
        return std::nullopt;
    }
}

// The multiple m of 48000 or 44100 Hz (48000 tested first) that sets the
// length (4096·m) and delay (2048·m) of a linear-phase bank.
std::optional<std::uint32_t> rateMultiple(std::uint32_t processingRate)
{
    std::uint32_t multiple = 0;
    if (processingRate % 48000 == 0)
        multiple = processingRate / 48000;
    else if (processingRate % 44100 == 0)
        multiple = processingRate / 44100;
    if (multiple == 1 || multiple == 2 || multiple == 4 || multiple == 8)
        return multiple;
    return std::nullopt;
}

} // namespace

template <typename T>
FilterSetCache<T>& FilterSetCache<T>::instance()
{
    static FilterSetCache cache;
    return cache;
}

template <typename T>
bool FilterSetCache<T>::KeyOrder::operator()(const Key& a, const Key& b) const
{
    const auto first = std::tie(a.rate, a.processingRate, a.quality, a.slope);
    const auto second = std::tie(b.rate, b.processingRate, b.quality, b.slope);
    // Keys with equal fields fall through to the crossovers; a list that is a prefix of a longer
    // one sorts first.
    if (first != second)
        return first < second;
    return std::lexicographical_compare(a.crossovers.begin(), a.crossovers.end(), b.crossovers.begin(),
                                        b.crossovers.end());
}

template <typename T>
std::optional<typename FilterSetCache<T>::Entry> FilterSetCache<T>::design(const Key& key)
{
    const std::optional<std::uint32_t> order = orderOfSlope(key.slope);
    if (!order)
        return std::nullopt;

    auto filterSet = std::make_shared<FilterSet<T>>();
    std::uint32_t delay = 0;
    if (key.quality == 0)
    {
        if (!MinimalPhase<T>()(*filterSet, static_cast<T>(key.processingRate), *order, key.crossovers))
            return std::nullopt;
        // A design that succeeds is still refused when bank_delay finds more than one peak above
        // 0.9 in the summed bank.
        const std::optional<std::uint32_t> bankDelay = MinimalPhase<T>::bank_delay(*filterSet);
        if (!bankDelay)
            return std::nullopt;
        delay = *bankDelay;
    }
    else if (key.quality == 1 || key.quality == 2)
    {
        const std::optional<std::uint32_t> multiple = rateMultiple(key.processingRate);
        // The cutoff is half the host rate; a host rate of 0 makes it 0, which leaves the bank
        // unconvolved.
        if (!multiple ||
            !design_linear_phase(*filterSet, key.processingRate, *order, key.crossovers,
                                 linearPhaseBaseLength * *multiple, static_cast<T>(key.rate) * static_cast<T>(0.5)))
            return std::nullopt;
        // Example with m = 2: 8192 taps and a delay of 4096 samples.
        delay = linearPhaseBaseLength / 2 * *multiple;
    }
    else
        return std::nullopt;

    Entry entry;
    for (std::uint32_t z = 0; z < filterSet->filterCount; ++z)
        entry.views.push_back({filterSet->filter(z).begin(), filterSet->tapsPerFilter, delay});
    entry.filterSet = std::move(filterSet);
    return entry;
}

template <typename T>
bool FilterSetCache<T>::acquire(const Key& key, std::size_t maxCrossovers, std::vector<FilterView<T>>& views)
{
    // A NaN would break the map's ordering and could match another list's bank.
    if (key.crossovers.size() > maxCrossovers ||
        !std::all_of(key.crossovers.begin(), key.crossovers.end(), [](T c) { return std::isfinite(c); }))
        return false;

    {
        // This scope releases the lock before design, so lookups of other keys are not blocked
        // while a bank is designed.
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = entries.find(key);
        if (found != entries.end())
        {
            views = found->second.views;
            return true;
        }
    }

    std::optional<Entry> designed = design(key);
    if (!designed)
        return false;

    const std::lock_guard<std::mutex> lock(mutex);
    // When another thread stored the key meanwhile, its entry stays and this design is dropped.
    const auto stored = entries.try_emplace(key, std::move(*designed)).first;
    // The views are copied out only on success, so a failed call never touches the caller's
    // vector.
    views = stored->second.views;
    return true;
}

template <typename T>
std::size_t FilterSetCache<T>::size() const
{
    // Locked because another thread may be inserting at the same time.
    const std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
}

template class FilterSetCache<float>;
template class FilterSetCache<double>;

} // namespace vq::filter::crossover

/*
 * Returns the slice of a bank's shared tap vector that belongs to one band filter.
 */
#include "vq/filter/crossover/FilterSet.h"

#include <cstddef>

namespace vq::filter::crossover {

namespace {

// Shared by both filter overloads: Tap is T or const T, matching the constness of taps. The offset
// is formed in size_t so index·tapsPerFilter cannot wrap in 32 bits.
template <typename Tap, typename Taps>
TapRange<Tap> filterOf(Taps& taps, std::uint32_t filterCount, std::uint32_t tapsPerFilter, std::uint32_t index)
{
    if (index >= filterCount)
        return {};
    Tap* const first = taps.data() + static_cast<std::size_t>(index) * tapsPerFilter;
    return {first, first + tapsPerFilter};
}

} // namespace

template <typename T>
TapRange<T> FilterSet<T>::filter(std::uint32_t index)
{
    return filterOf<T>(taps, filterCount, tapsPerFilter, index);
}

template <typename T>
TapRange<const T> FilterSet<T>::filter(std::uint32_t index) const
{
    return filterOf<const T>(taps, filterCount, tapsPerFilter, index);
}

template struct FilterSet<float>;
template struct FilterSet<double>;

} // namespace vq::filter::crossover

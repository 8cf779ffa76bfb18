#pragma once

#include <cstdint>

namespace vq::filter::crossover {

/**
 * A view of one band filter of a designed bank (or of another FIR table); it
 * owns nothing. Views handed out by the filter-set cache stay valid until
 * process exit.
 */
template <typename T>
struct FilterView
{
    /** First tap; null for an empty view. */
    const T* taps = nullptr;
    /** Number of taps; 0 for an empty view. */
    std::uint32_t length = 0;
    /** Delay of the filter (of its whole bank) in samples at its design rate; 0 for an empty view. */
    std::uint32_t delay = 0;
};

} // namespace vq::filter::crossover

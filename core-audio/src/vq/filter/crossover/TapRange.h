#pragma once

#include <cstddef>

namespace vq::filter::crossover {

/** A contiguous run of filter taps, [first, last); it owns nothing. */
template <typename T>
struct TapRange
{
    T* first = nullptr;
    T* last = nullptr;

    T* begin() const { return first; }
    T* end() const { return last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
    bool empty() const { return first == last; }
    T& operator[](std::size_t index) const { return first[index]; }
};

} // namespace vq::filter::crossover

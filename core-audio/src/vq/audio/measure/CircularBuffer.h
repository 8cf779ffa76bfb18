#pragma once

#include <cstddef>
#include <vector>

namespace vq::audio::measure {

/**
 * A fixed number of values written cyclically. `push` overwrites the slot at
 * the write position and advances it; `at(i)` reads the value i places before
 * the write position, counted cyclically, so `at(0)` is the slot the next
 * `push` overwrites (the oldest value) and `at(1)` the newest.
 *
 * Only construction allocates.
 */
template <typename T>
class CircularBuffer
{
public:
    /** `size` slots, all 0; the write position starts at slot 0. */
    explicit CircularBuffer(std::size_t size);

    /** Stores `value` at the write position and moves the position on by one; needs size() > 0. */
    void push(T value) noexcept;

    /** The value i places before the write position; throws std::out_of_range for i ≥ size(). */
    T at(std::size_t i) const;

    /** Sets every slot to 0; the write position stays where it is. */
    void clear() noexcept;

    std::size_t size() const noexcept { return values.size(); }

private:
    std::vector<T> values;
    std::size_t writePosition = 0;
};

} // namespace vq::audio::measure

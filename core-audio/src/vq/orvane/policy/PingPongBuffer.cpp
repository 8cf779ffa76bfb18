/*
 * Set-up and clearing of the regrouping buffer. Both setup and reset end by marking every output
 * slot silent in both lists, which matches the zeros they leave.
 */
#include "vq/orvane/policy/PingPongBuffer.h"

#include <cassert>

namespace vq::orvane::policy {

template <typename T>
void PingPongBuffer<T>::setup(std::uint32_t length, std::uint32_t bands, std::uint32_t channels)
{
    // Slots are main channels plus band channels; 4 bands in stereo give (4 + 1) × 2 = 10.
    const std::uint32_t outputs = (bands + 1) * channels;
    assert(length > 0 && channels > 0 && outputs <= Range::maxChannels);
    pingPong.configure(length, channels, outputs);
    blockBands.assign(bands, Range{});
    mark_all_silent();
}

template <typename T>
void PingPongBuffer<T>::reset()
{
    pingPong.clear();
    mark_all_silent();
}

template <typename T>
void PingPongBuffer<T>::mark_all_silent()
{
    // At most Range::maxChannels (16) slots: one bit each.
    const std::uint32_t all = (1u << pingPong.output_channels()) - 1u;
    silentSlots[0] = silentSlots[1] = all;
}

template class PingPongBuffer<float>;
template class PingPongBuffer<double>;

} // namespace vq::orvane::policy

/*
 * Windows each processed frame a second time and overlaps it with the previous one. setup checks
 * and shares the window and sizes the pending tail. Each process call emits the tail plus the
 * first windowed half, then keeps the second windowed half as the new tail.
 */
#include "vq/orvane/OverlapAdd.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vq::orvane {

template <typename T>
bool OverlapAdd<T>::setup(std::uint64_t hopSamples, std::shared_ptr<const std::vector<T>> sharedWindow)
{
    // The bound keeps 2 × hop within a 32-bit count.
    if (!sharedWindow || hopSamples > std::numeric_limits<std::uint32_t>::max() / blocksPerFrame ||
        sharedWindow->size() != blocksPerFrame * hopSamples)
        return false;
    hopLength = static_cast<std::uint32_t>(hopSamples);
    // A zeroed tail makes the first output the windowed first half alone.
    pending.assign(hopLength, T(0));
    window = std::move(sharedWindow);
    return true;
}

template <typename T>
bool OverlapAdd<T>::process(T* output, std::size_t outputLength, const T* frame, std::size_t frameLength) noexcept
{
    if (outputLength != hopLength || frameLength != std::size_t{blocksPerFrame} * hopLength)
        return false;
    const T* w = window ? window->data() : nullptr;
    for (std::size_t i = 0; i < hopLength; ++i)
        output[i] = pending[i] + frame[i] * w[i];
    for (std::size_t i = 0; i < hopLength; ++i)
        pending[i] = frame[hopLength + i] * w[hopLength + i];
    return true;
}

template <typename T>
void OverlapAdd<T>::reset() noexcept
{
    std::fill(pending.begin(), pending.end(), T(0));
}

template class OverlapAdd<float>;
template class OverlapAdd<double>;

} // namespace vq::orvane

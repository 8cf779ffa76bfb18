/*
 * Builds 50 % overlap analysis frames. setup fixes the hop and shares a window of twice that
 * length. process multiplies the stored previous block by the window's first half and the new
 * block by its second half, then keeps the new block as history. reset zeroes that history.
 */
#include "vq/orvane/StftFrame.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vq::orvane {

template <typename T>
bool StftFrame<T>::setup(std::uint64_t hopSamples, std::shared_ptr<const std::vector<T>> sharedWindow)
{
    // The bound keeps 2 × hop within 32 bits, so the cast below cannot truncate; a hop above
    // 2147483647 is refused before the window size is compared.
    if (!sharedWindow || hopSamples > std::numeric_limits<std::uint32_t>::max() / blocksPerFrame ||
        sharedWindow->size() != blocksPerFrame * hopSamples)
        return false;
    hopLength = static_cast<std::uint32_t>(hopSamples);
    history.assign(hopLength, T(0));
    window = std::move(sharedWindow);
    return true;
}

template <typename T>
bool StftFrame<T>::process(T* frame, std::size_t frameLength, const T* input, std::size_t inputLength) noexcept
{
    // With a hop of 256, only frameLength 512 and inputLength 256 are accepted.
    if (frameLength != std::size_t{blocksPerFrame} * hopLength || inputLength != hopLength)
        return false;
    const T* w = window ? window->data() : nullptr;
    for (std::size_t i = 0; i < hopLength; ++i)
        frame[i] = history[i] * w[i];
    for (std::size_t i = 0; i < hopLength; ++i)
        frame[hopLength + i] = input[i] * w[hopLength + i];
    // The history is replaced only after both loops, so the frame's first half holds the previous
    // block rather than the new one twice.
    std::copy(input, input + inputLength, history.begin());
    return true;
}

template <typename T>
void StftFrame<T>::reset() noexcept
{
    // The hop and the window stay; the next frame's first half is zeros.
    std::fill(history.begin(), history.end(), T(0));
}

template class StftFrame<float>;
template class StftFrame<double>;

} // namespace vq::orvane

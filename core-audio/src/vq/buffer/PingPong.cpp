/*
 * Double-buffers a multichannel stream in fixed blocks. exchange copies input pieces into the
 * write list while playing out the read list, and once full reports a whole block the owner
 * processes the write list and calls swap to exchange the lists. configure must run first, and a
 * full block must be swapped, or later exchange calls move nothing.
 */
#include "vq/buffer/PingPong.h"

#include <algorithm>

namespace vq::buffer {

template <typename T>
void PingPong<T>::configure(std::size_t blockLength, std::uint32_t inputChannels, std::uint32_t outputChannels)
{
    length = blockLength;
    inputs = inputChannels;
    outputs = outputChannels;
    // Both lists need room for whichever side has more channels, because inputs index the write
    // list and outputs index the read list with the same channel stride.
    slots = std::max(inputs, outputs);
    bufferA.assign(slots * length, T(0));
    bufferB.assign(slots * length, T(0));
    clear();
}

template <typename T>
void PingPong<T>::clear()
{
    std::fill(bufferA.begin(), bufferA.end(), T(0));
    std::fill(bufferB.begin(), bufferB.end(), T(0));
    readBuffer = &bufferA;
    writeBuffer = &bufferB;
    position = 0;
    swapped = 0;
}

template <typename T>
std::size_t PingPong<T>::exchange(const T* const* in, T* const* out, std::size_t offset, std::size_t count)
{
    // For example, length 256, position 200 and count 100 give take 56; the caller swaps and calls
    // again with offset + 56 for the rest.
    const std::size_t take = std::min(length - position, count);
    for (std::uint32_t j = 0; j < inputs; ++j)
    {
        T* target = writeBuffer->data() + j * length + position;
        if (in[j] != nullptr)
            std::copy(in[j] + offset, in[j] + offset + take, target);
        else
            std::fill(target, target + take, T(0));
    }
    for (std::uint32_t j = 0; j < outputs; ++j)
    {
        if (out[j] == nullptr)
            continue;
        const T* source = readBuffer->data() + j * length + position;
        std::copy(source, source + take, out[j] + offset);
    }
    position += take;
    return take;
}

template <typename T>
void PingPong<T>::swap()
{
    swapped ^= 1u;
    readBuffer = swapped ? &bufferB : &bufferA;
    writeBuffer = swapped ? &bufferA : &bufferB;
    position = 0;
}

template class PingPong<float>;
template class PingPong<double>;

} // namespace vq::buffer

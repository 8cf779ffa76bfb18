/*
 * Convolves one channel with a long FIR filter by uniformly partitioned frequency-domain
 * convolution. initialize transforms each 1024-tap filter partition once. process collects input
 * into a 1024-sample block and transforms it on every call, so output leaves without waiting for
 * the block to fill. Products of older input partitions are summed into pastSpectrum only when a
 * block completes, while the block being collected meets filter partition 0 on each call. The
 * result past 1024 samples is kept in tail and added to the next block's output.
 */
#include "vq/fftconvolver/FFTConvolver.h"

#include <algorithm>
#include <cstdint>

#include "vq/fftconvolver/SpectrumTransform.h"
#include "vq/fftconvolver/complex_multiply_accumulate.h"
#include "vq/simd/Dispatch.h"

namespace vq::fftconvolver {

namespace {

// log2 of the transform size: two partitions, so that the product of an input
// partition and a filter partition fits without wrap-around.
constexpr std::int32_t transformOrder = 11;

// The conversions of the transforms' double output into T: plain loops that
// the compiler vectorises (simd::run).

// out[k] = T(w[k])·scale + add[k], the product and sum formed in T.
template <typename T>
struct ScaleAndAdd
{
    static VQ_SIMD_INLINE void run(T* out, const double* w, const T* add, std::size_t count, T scale) noexcept
    {
        for (std::size_t k = 0; k < count; ++k)
            out[k] = static_cast<T>(w[k]) * scale + add[k];
    }
};

// out[k] = T(w[k])·scale.
template <typename T>
struct Scale
{
    static VQ_SIMD_INLINE void run(T* out, const double* w, std::size_t count, T scale) noexcept
    {
        for (std::size_t k = 0; k < count; ++k)
            out[k] = static_cast<T>(w[k]) * scale;
    }
};

} // namespace

template <typename T>
void FFTConvolver<T>::clear()
{
    partitionSize = 0;
    partitionCount = 0;
    inputSpectra.clear();
    filterSpectra.clear();
    fft.init(0);
    pastSpectrum.release();
    blockSpectrum.release();
    tail.release();
    newestSlot = 0;
    inputBlock.release();
    inputFill = 0;
}

template <typename T>
void FFTConvolver<T>::initialize(const T* taps, std::size_t length)
{
    clear();
    if (length == 0)
        return;

    partitionSize = partitionLength;
    fft.init(transformOrder);
    // For example, 2500 taps give 3 partitions; the last covers taps 2048 … 2499, so min passes
    // 452 of them.
    partitionCount = (length + partitionSize - 1) / partitionSize;
    // consistent requires a 2048-point transform, which gives 1025 bins for the real input.
    const std::size_t bins = fft.size / 2 + 1;

    inputSpectra.resize(partitionCount);
    for (auto& spectrum : inputSpectra)
    {
        spectrum = std::make_shared<SplitComplex<T>>();
        spectrum->resize(bins);
    }
    filterSpectra.resize(partitionCount);
    for (std::size_t i = 0; i < partitionCount; ++i)
    {
        const std::size_t first = i * partitionSize;
        filterSpectra[i] = std::make_shared<SplitComplex<T>>();
        filterSpectra[i]->resize(bins);
        forward_transform(fft, taps + first, std::min(partitionSize, length - first), *filterSpectra[i]);
    }

    pastSpectrum.resize(bins);
    blockSpectrum.resize(bins);
    tail.resize(partitionSize);
    inputBlock.resize(partitionSize);
    inputFill = 0;
    newestSlot = 0;
}

template <typename T>
bool FFTConvolver<T>::process(const T* input, T* output, std::size_t count) noexcept
{
    if (partitionCount == 0)
    {
        std::fill_n(output, count, T(0));
        return true;
    }
    if (!consistent())
        return false;

    const std::size_t bins = blockSpectrum.size();
    const double* transformed = fft.buffer.data();
    const T scale = fft.inverseScale;
    std::size_t done = 0;
    while (done < count)
    {
        // The piece is copied in before any output of it is written, so
        // input may equal output.
        const std::size_t take = std::min(count - done, partitionSize - inputFill);
        std::copy_n(input + done, take, inputBlock.data() + inputFill);

        SplitComplex<T>& newest = *inputSpectra[newestSlot];
        const SplitComplex<T>& nearest = *filterSpectra[0];
        // The whole partition is transformed, including the zeros past inputFill, so the newest
        // slot is rewritten on every call until the partition completes.
        forward_transform(fft, inputBlock.data(), partitionSize, newest);
        std::copy_n(pastSpectrum.re(), bins, blockSpectrum.re());
        std::copy_n(pastSpectrum.im(), bins, blockSpectrum.im());
        complex_multiply_accumulate(bins, blockSpectrum.re(), blockSpectrum.im(), newest.re(), newest.im(),
                                    nearest.re(), nearest.im());
        inverse_transform(fft, blockSpectrum.re(), blockSpectrum.im());

        // Samples inputFill … inputFill + take − 1 of the result's first half are this call's
        // output, plus the previous partition's overlap held in tail.
        simd::run<ScaleAndAdd<T>>(output + done, transformed + inputFill, tail.data() + inputFill, take, scale);
        inputFill += take;
        done += take;

        if (inputFill == partitionSize)
        {
            // Zeroing keeps the next partition's partial transforms free of old samples beyond
            // inputFill.
            inputBlock.zero();
            inputFill = 0;
            // The second half is this partition's overlap into the next one; only one partition
            // overlaps, so it overwrites tail rather than adding to it.
            simd::run<Scale<T>>(tail.data(), transformed + partitionSize, partitionSize, scale);
            // The ring runs backwards: with 3 partitions the slot goes 0, 2, 1, 0. Slot
            // (newestSlot + i) % partitionCount then holds the partition i back, and the new
            // newest slot, which holds the oldest spectrum, is overwritten next.
            newestSlot = (newestSlot == 0 ? partitionCount : newestSlot) - 1;
            pastSpectrum.zero();
            // With one partition the loop is empty and pastSpectrum stays zero.
            for (std::size_t i = 1; i < partitionCount; ++i)
            {
                const SplitComplex<T>& filter = *filterSpectra[i];
                const SplitComplex<T>& past = *inputSpectra[(newestSlot + i) % partitionCount];
                complex_multiply_accumulate(bins, pastSpectrum.re(), pastSpectrum.im(), filter.re(), filter.im(),
                                            past.re(), past.im());
            }
        }
    }
    return true;
}

template <typename T>
void FFTConvolver<T>::reset() noexcept
{
    for (auto& spectrum : inputSpectra)
        spectrum->zero();
    pastSpectrum.zero();
    blockSpectrum.zero();
    tail.zero();
    inputBlock.zero();
    newestSlot = 0;
    inputFill = 0;
}

template <typename T>
bool FFTConvolver<T>::consistent() const noexcept
{
    const std::size_t n = 2 * partitionSize;
    const std::size_t bins = n / 2 + 1;
    return fft.size == n && fft.buffer.size() == n && inputSpectra.size() == partitionCount &&
           filterSpectra.size() == partitionCount && pastSpectrum.size() == bins && blockSpectrum.size() == bins &&
           tail.size() == partitionSize && inputBlock.size() == partitionSize;
}

template class FFTConvolver<float>;
template class FFTConvolver<double>;

} // namespace vq::fftconvolver

#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "vq/fftconvolver/Buffer.h"
#include "vq/fftconvolver/RealFft.h"
#include "vq/fftconvolver/SplitComplex.h"

namespace vq::fftconvolver {

/**
 * Filters one channel with one FIR filter by uniformly partitioned
 * convolution in the frequency domain, without delay of its own:
 *   y[t] = Σ_{k=0}^{L−1} h[k]·x[t − k]
 * over the whole input stream since set-up (earlier input counts as zero).
 *
 * The filter is cut into partitions of 1024 taps whose 2048-point spectra are
 * formed once by initialize. Input is collected in partitions of 1024
 * samples; every call transforms the partition collected so far, so each
 * output sample leaves in the call that brings its input sample. Calls of any
 * length form one continuous stream. The transforms compute in double; the
 * spectra and sample buffers are in T. (Several filters on one input, with
 * partitions sized to the calls, are FilterBankConvolver's: the same output
 * to rounding, for a fraction of the transforms.)
 *
 * Threads: clear and initialize allocate and belong to set-up; process and
 * reset allocate, lock and wait for nothing and run on the one thread that
 * drives the convolver.
 */
template <typename T>
class FFTConvolver
{
public:
    /** Taps per partition and samples per input partition. */
    static constexpr std::size_t partitionLength = 1024;

    FFTConvolver() = default;
    FFTConvolver(const FFTConvolver&) = delete;
    FFTConvolver& operator=(const FFTConvolver&) = delete;

    /** Frees everything: the convolver outputs silence until initialize. */
    void clear();

    /**
     * Clears, then sets the convolver up for `length` taps (read only during
     * this call) with an empty history. With length 0 it stays clear.
     */
    void initialize(const T* taps, std::size_t length);

    /**
     * Filters `count` samples from input into output, continuing the stream
     * of earlier calls. input may equal output (in place); the two must not
     * overlap otherwise. A clear convolver writes zeros. Returns false only
     * when the internal sizes disagree, which never happens after set-up.
     */
    bool process(const T* input, T* output, std::size_t count) noexcept;

    /**
     * Forgets the input stream: the convolver goes on exactly as if it had just
     * been initialised with the same taps. Allocates nothing.
     */
    void reset() noexcept;

private:
    bool consistent() const noexcept;

    /** Samples per partition: partitionLength after set-up, 0 when clear. */
    std::size_t partitionSize = 0;
    /** Filter partitions: ceiling(length / partitionSize); 0 when clear or for no taps. */
    std::size_t partitionCount = 0;
    /** Ring of the spectra of the last partitionCount input partitions. */
    std::vector<std::shared_ptr<SplitComplex<T>>> inputSpectra;
    /** Spectrum of filter partition i (taps i·1024 … i·1024 + 1023, zero-padded). */
    std::vector<std::shared_ptr<SplitComplex<T>>> filterSpectra;
    RealFft<T> fft;
    /** Σ_{i≥1} filterSpectra[i] · (input partition i partitions back), formed when a partition completes. */
    SplitComplex<T> pastSpectrum;
    /** pastSpectrum plus the contribution of the partition being collected. */
    SplitComplex<T> blockSpectrum;
    /** Second half of the sample-domain result of the last completed partition. */
    Buffer<T> tail;
    /** Slot of inputSpectra that belongs to the partition being collected. */
    std::size_t newestSlot = 0;
    /** Samples of the partition being collected; zeros after inputFill. */
    Buffer<T> inputBlock;
    /** Samples in inputBlock, 0 … partitionSize − 1 between calls. */
    std::size_t inputFill = 0;
};

} // namespace vq::fftconvolver

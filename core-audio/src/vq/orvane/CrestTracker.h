#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq::orvane {

/** Biquad coefficients with a0 normalised to 1 (transposed direct form II). */
struct LowPassCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

/**
 * Crest factor of a signal over a sliding window of the last `length`
 * analysed samples — the window maximum of |x| over the window RMS — mapped
 * onto a 0..1 control and smoothed.
 *
 * `process` analyses every decimation-th input sample of the stream (the
 * positions are counted across calls, so any block length works), writes
 * each mapped value, scaled by the upsample ratio, at processing-rate index
 * i·(upsampleRatio/decimation) of the block for analysed input i, leaves the
 * other outputs 0, runs the low-pass over the whole output and clamps it to
 * 0..1. In steady state the smoothed output equals the mapped value.
 *
 * The window maximum comes from a monotonic queue, the RMS from a running sum
 * of squares in double that keeps the rounding error of every addition in a
 * correction term and is replaced, each time the ring wraps, by the sum of the
 * squares written since the previous wrap (kept alongside, also compensated):
 * it cannot drift, so quiet material after loud passages reads its own level,
 * and every sample costs the same. The window and the queue live in storage
 * allocated by `setLength`; `process` and `reset` never allocate.
 *
 * Threads: set-up on the building thread, the rest on the audio thread.
 */
template <typename T>
class CrestTracker
{
public:
    /** The crest factors mapped onto 0..1: `low` gives 0, `high` and above give 1. */
    struct Limits
    {
        T low;
        T high;
    };

    /** A candidate for the window maximum. */
    struct Candidate
    {
        std::uint64_t sampleNumber;
        T value;
    };

    /**
     * Window length L in analysed samples. False for 0, with nothing changed.
     * Otherwise allocates a zeroed window and an empty queue; `sampleNumber`
     * keeps its value.
     */
    bool setLength(std::uint64_t length);

    /** Low-pass coefficients; the state is zeroed. */
    void setLowPass(const LowPassCoefficients& coefficients);

    /** Zeroes the window, the sums, the filter state and the stream position; empties the queue. */
    void reset();

    /**
     * Fills `output` (outputLength processing-rate samples) from `input`
     * (inputLength host-rate samples). Leaves `output` untouched unless
     * decimation ≥ 1, upsampleRatio is a whole multiple of it and
     * outputLength·decimation = inputLength·upsampleRatio.
     */
    void process(const T* input, std::size_t inputLength, T* output, std::size_t outputLength, std::uint64_t decimation,
                 std::uint64_t upsampleRatio, Limits limits);

    /** Analyses one sample; returns the crest factor of the window that ends with it. */
    T analyse(T x);

    /** Ring of the last L values of |x|. */
    std::vector<T> window;
    /** Ring index written next. */
    std::size_t writeIndex = 0;
    /** Storage of the queue of maxima (capacity L + 1); see `maximaFront`. */
    std::vector<Candidate> maxima;
    /**
     * The queue occupies `maximaCount` entries from `maximaFront` on, wrapping:
     * newest first, values strictly increasing towards the back, which holds
     * the window maximum.
     */
    std::size_t maximaFront = 0;
    std::size_t maximaCount = 0;
    /** Samples analysed since set-up or reset; the next one gets this number. */
    std::uint64_t sampleNumber = 0;
    /** Window length L. */
    std::uint64_t length = 1;
    /** Σ x² over the window: sumOfSquares + sumCorrection, the latter holding the rounding errors. */
    double sumOfSquares = 0.0;
    double sumCorrection = 0.0;
    /** Σ x² of the samples written since the ring last wrapped, compensated the same way. */
    double freshSum = 0.0;
    double freshCorrection = 0.0;
    /** Low-pass coefficients and state. */
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
    /** Input samples to pass over before the next analysed one (0 ≤ skip < decimation). */
    std::uint64_t skip = 0;

private:
    /** Empties the queue of maxima and zeroes both compensated sums. */
    void clearQueueAndSums();
};

} // namespace vq::orvane

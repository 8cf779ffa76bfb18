#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vq/orvane/CrestTracker.h"

namespace vq::orvane {

/** Analysis values that follow from the host and processing rates. */
struct AutoControlSettings
{
    /** Analysis decimation d: 4 at 176.4/192 kHz, 2 at 88.2/96 kHz, else 1. */
    std::uint64_t decimation = 1;
    /** Analysis rate A = host rate / d in Hz. */
    std::uint64_t analysisRate = 0;
    /** Processing rate / A (= d × oversampling factor). */
    std::uint64_t upsampleRatio = 0;
    /** Crest window L = ⌊A × 0.2f⌋ analysed samples (0.2 s). */
    std::uint64_t windowLength = 0;
    /** The control smoother: 3 Hz low-pass at the processing rate. */
    LowPassCoefficients lowPass;
};

/**
 * The automatic time control of one internal channel. From the host-rate
 * input x it makes two processing-rate controls in 0..1 that shorten the
 * compressor's times as the signal gets peakier: the attack control from the
 * crest factor of the first difference (x[k] − x[k − 2])/2, the release
 * control from the crest factor of x itself. The detection amount D (0..1)
 * lowers the crest-factor limits: attack {5 − 2D, 13 − 4D}, release
 * {4.5 − 2D, 10 − 4D}.
 *
 * Stream positions that are multiples of the decimation d are analysed,
 * wherever the blocks are cut, so a block may have any length; the control of
 * analysed host sample i of a block lands at processing-rate index
 * i·(upsampleRatio/d) of that block before smoothing.
 *
 * `setup` allocates; `process` and `reset` never do.
 * Threads: set-up on the building thread, the rest on the audio thread.
 */
template <typename T>
class AutoControl
{
public:
    /**
     * The analysis values for a host and processing rate, or nothing when the
     * rates do not divide as required (host rate not a multiple of d,
     * processing rate not a positive multiple of the analysis rate) or the
     * window would be empty. The window length is computed in T's precision.
     */
    static std::optional<AutoControlSettings> settings(std::uint32_t hostRate, std::uint32_t processingRate);

    /** The 3 Hz, Q = 1/√2 low-pass (RBJ) at `rate`, always in double. */
    static LowPassCoefficients lowPass(double rate);

    /**
     * Sizes both trackers (window `windowLength`, smoother at
     * `processingRate`) and the difference buffer (`maxBlock` samples; longer
     * blocks are processed in pieces). False for a window length, decimation
     * or block length of 0, or an upsample ratio that is not a positive
     * multiple of the decimation.
     */
    bool setup(double processingRate, std::uint64_t windowLength, std::uint64_t decimation, std::uint64_t upsampleRatio,
               std::size_t maxBlock);

    /** Returns both trackers and the difference history to silence. */
    void reset();

    /**
     * Takes over the analysis of `source` (both trackers and the difference history), the channel's
     * counterpart in the engine this one replaces. False, with nothing changed, when its trackers'
     * windows differ in length (another host rate). Allocates nothing.
     */
    template <typename S>
    bool carry_from(const AutoControl<S>& source);

    /**
     * Analyses n host-rate samples and writes outputLength = n·m
     * processing-rate samples of each control (m = upsampleRatio/d). Returns
     * false, writing nothing, before set-up or when outputLength ≠ n·m.
     */
    bool process(const T* input, std::size_t n, T* attackOut, T* releaseOut, std::size_t outputLength, T detection);

    /**
     * The first half of `process`: the same checks, then both controls before
     * their smoothing (mapped values at their positions, zeros elsewhere).
     */
    bool analyse(const T* input, std::size_t n, T* attackOut, T* releaseOut, std::size_t outputLength, T detection);

    /**
     * The second half of `process` for `count` channels at once, after each
     * one's `analyse`: channel c smooths the `length` samples at
     * attackOut + c·length and releaseOut + c·length in place. Every
     * smoother runs beside the others with the arithmetic it has alone (the
     * same bits as `process` channel by channel).
     */
    static void smooth(AutoControl* controls, std::size_t count, T* attackOut, T* releaseOut, std::size_t length);

private:
    template <typename>
    friend class AutoControl;

    /** Crest factor of the first difference: the attack control. */
    CrestTracker<T> attack;
    /** Crest factor of the input: the release control. */
    CrestTracker<T> release;
    /** x[k − 2] and x[k − 1] of the first difference. */
    T history[2] = {T(0), T(0)};
    /** Analysis decimation d. */
    std::uint64_t decimation = 0;
    /** Processing rate / analysis rate. */
    std::uint64_t upsampleRatio = 0;
    /** The first difference of one piece of a block. */
    std::vector<T> controlInput;
};

} // namespace vq::orvane

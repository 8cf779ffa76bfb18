#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vq/AudioRange.h"
#include "vq/filter/crossover/FilterView.h"
#include "vq/orvane/FirFilter.h"

namespace vq::orvane {

/**
 * Brings a processing-rate signal on the internal channels back to the host
 * rate on the external channels: with centre extraction on, it folds side
 * left, side right and centre into left = S0 + S2/√2 and right = S1 + S2/√2
 * (the extraction stores the centre scaled by √2); then it runs the anti-alias
 * low-pass at the processing rate and keeps every factor-th sample, starting
 * with the first of each block. Only the kept samples are computed; the
 * filter still sees every input sample.
 *
 * `setup` allocates (the FIR state and, in centre mode, the fold buffer);
 * `process`, `skip` and `reset` never do, for blocks of any length.
 * Threads: set-up on the building thread, the rest on the audio thread.
 */
template <typename T>
class OutputFilter
{
public:
    /**
     * `fold` is the centre mode (side left, side right and centre are folded
     * into left and right first), `channels` the channel count after the
     * fold, which the FIR is set up for (2 in centre mode, else the external
     * count), `factor` the
     * oversampling factor m, `oversamplingFilter` the anti-alias taps (an
     * empty view: no FIR) and `maxInputSamples` the longest processing-rate
     * block expected (longer ones are processed in pieces). Returns false for
     * a factor of 0 or a view with taps that the FIR refuses (fewer than 2).
     */
    bool setup(bool fold, std::uint32_t channels, std::uint32_t factor,
               const filter::crossover::FilterView<T>& oversamplingFilter, std::uint32_t maxInputSamples);

    /**
     * `in` holds the processing-rate signal (internal channels, m·n samples),
     * `out` receives the host-rate result (external channels, n samples); they
     * must not overlap. Returns false, leaving `out` and the filter state
     * untouched, when the fold input does not have exactly 3 channels, when
     * the set-up does not have one channel per channel to filter (2 after the
     * fold), or when `out` does not have that channel count and exactly 1/m
     * of the input's samples.
     */
    bool process(const AudioRange<T, 16>& in, const AudioRange<T, 16>& out);

    /**
     * For an output nobody asked for: takes `in` into the filter history (folded
     * in centre mode) without computing any output, so a later `process`
     * continues exactly as if every block had been processed. Returns false,
     * changing nothing, for the shapes `process` refuses.
     */
    bool skip(const AudioRange<T, 16>& in);

    /** Zeroes the FIR state. */
    void reset();

    /** The anti-alias low-pass runs (false without oversampling). */
    bool fir_enabled() const { return firEnabled; }

private:
    /** Checks the input shape shared by process and skip and gives the channel count after the fold. */
    bool filtered_channels(const AudioRange<T, 16>& in, std::uint32_t& channels) const;
    /** Folds up to foldLength samples of `in` from `start` on into foldBuffer; returns how many. */
    std::size_t fold_piece(const AudioRange<T, 16>& in, std::size_t start);
    void decimate(std::uint32_t channel, const T* input, std::size_t count, T* output);

    /** The anti-alias low-pass runs (false without oversampling). */
    bool firEnabled = false;
    /** The anti-alias low-pass at the processing rate. */
    FirFilter<T> fir;
    /** Oversampling factor m (never 0 after set-up). */
    std::uint32_t factor = 1;
    /** Folded left and right, one chunk each (centre mode only). */
    std::vector<T> foldBuffer;
    /** Processing-rate samples folded at a time: a whole multiple of `factor`. */
    std::size_t foldLength = 0;
    /** Centre mode: side left, side right and centre are folded into left and right first. */
    bool fold = false;
};

} // namespace vq::orvane

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vq/AudioRange.h"
#include "vq/orvane/CcsRealFft.h"
#include "vq/orvane/OverlapAdd.h"
#include "vq/orvane/StftFrame.h"

namespace vq::orvane {

/**
 * Splits left and right into side left, side right and centre, bin by bin in
 * a short-time Fourier transform: C is the part the two channels have in
 * common (estimateCentre), the sides are L − C and R − C and the centre
 * channel is √2·C. Folding back (side + centre/√2) returns the input.
 *
 * Frames of 2W samples with a hop of W (sine window, 50 % overlap, applied on
 * analysis and again on synthesis), zero-padded to 4W for the transform; W
 * follows the host rate: 1024 at 44.1/48 kHz, 2048 at 88.2/96 kHz, 4096 at
 * 176.4/192 kHz, 8192 at 352.8/384 kHz. Every block is exactly W samples and
 * the output is W samples late.
 *
 * Since the transforms are linear, the three channels need one inverse
 * transform only: c = IFFT(C), side = windowed frame − c, centre = √2·c,
 * which equals transforming L − C, R − C and √2·C up to rounding.
 *
 * setup allocates everything; reset and extractCentre allocate nothing.
 * All methods run on the thread that owns the object: set-up on the thread
 * that builds the engine, then the audio thread.
 */
template <typename T>
class CentreExtraction
{
public:
    /** Bins 0 … midBins − 1 take the plain mid (L + R)/2 as their centre. */
    static constexpr std::size_t midBins = 2;

    /**
     * Sizes everything for the host rate and starts from silence. Returns
     * false, changing nothing, for a rate without a block length. Allocates.
     */
    bool setup(std::uint32_t hostRate);

    /** W: the block length extractCentre takes, and its delay (0 before setup). */
    std::uint32_t block_length() const { return stftBlock; }

    /** Zeroes the frame histories and pending tails: the next W output samples are 0. */
    void reset() noexcept;

    /**
     * Reads left and right from `io` (2 channels of W samples) and writes
     * side left, side right and centre to `upmix` (3 channels of W samples),
     * all W samples late. Returns false, reading and writing nothing, when
     * the object is not set up or a channel or sample count differs.
     */
    bool extractCentre(const vq::AudioRange<T, 16>& io, const vq::AudioRange<T, 16>& upmix) noexcept;

    /**
     * extractCentre in two halves, which may run in different calls: analyse takes in the block
     * (the analysis frames and their transforms), synthesise writes the upmix of the block analysed
     * last (the centre estimate, its inverse transform and the overlap-add). The same results as
     * extractCentre, bit for bit. Each returns false, changing nothing, where extractCentre would;
     * synthesise also without a block analysed since set-up, reset or the last synthesise.
     */
    bool analyse(const vq::AudioRange<T, 16>& io) noexcept;
    bool synthesise(const vq::AudioRange<T, 16>& upmix) noexcept;

private:
    std::uint32_t stftBlock = 0;
    std::shared_ptr<std::vector<T>> window;
    StftFrame<T> analysisFrames[2];
    OverlapAdd<T> synthesisFrames[3];
    std::vector<T> binWeights;
    CcsRealFft<T> transform;
    // Left, right and centre, 4W samples each: analysis frames with their
    // zero padding, then the synthesis frames.
    std::vector<T> timeBuffers;
    // Left, right and centre spectra, 2W + 1 bins each.
    std::vector<T> spectra;
    // A block has been analysed and not yet synthesised.
    bool analysed = false;
};

} // namespace vq::orvane

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vq/fftconvolver/Buffer.h"
#include "vq/fftconvolver/FilterBankSpectra.h"
#include "vq/fftconvolver/RealFft.h"
#include "vq/fftconvolver/SplitComplex.h"

namespace vq::fftconvolver {

/**
 * Filters one channel with every filter of a bank at once, by partitioned
 * convolution in the frequency domain, without delay of its own: output f is
 *   y_f[t] = Σ_{k=0}^{L−1} h_f[k]·x[t − k]
 * over the whole input stream since set-up (earlier input counts as zero).
 *
 * The filters are cut as the bank's partition plan says (PartitionPlan.h): a
 * short head whose partition being collected is transformed again in every
 * call, so each output sample leaves in the call that brings its input
 * sample, then longer partitions whose results are formed once per partition,
 * when their input partition completes, and kept until their samples are
 * due. The input is transformed once per partition and stage, and the
 * history of its spectra serves every filter; each filter then costs one
 * product sum and one inverse transform. Calls of any length form one
 * continuous stream. The transforms compute in double; spectra and samples
 * are in T.
 *
 * Threads: initialize and clear allocate and belong to set-up; process and
 * reset allocate, lock and wait for nothing and runs on the one thread that
 * drives the convolver. The bank is shared read-only.
 */
template <typename T>
class FilterBankConvolver
{
public:
    FilterBankConvolver() = default;
    FilterBankConvolver(const FilterBankConvolver&) = delete;
    FilterBankConvolver& operator=(const FilterBankConvolver&) = delete;

    /** Frees everything: the convolver has no filters and writes nothing until initialize. */
    void clear();

    /**
     * Sets the convolver up for `bank` (kept, not copied) with an empty
     * history. An empty or null bank leaves it clear.
     */
    void initialize(std::shared_ptr<const FilterBankSpectra<T>> bank);

    /** Empties the history, as after initialize; allocates nothing (audio thread). */
    void reset() noexcept;

    /** Number of filters, and of outputs process writes. */
    std::size_t filter_count() const { return filters != nullptr ? filters->filter_count() : 0; }

    /**
     * Filters `count` samples from input into outputs[0 … filter_count() − 1],
     * continuing the stream of earlier calls. input may equal one of the
     * outputs; the arrays must not overlap otherwise. Returns false only when
     * the internal sizes disagree, which never happens after set-up.
     */
    bool process(const T* input, T* const* outputs, std::size_t count) noexcept;

private:
    /** The input side of one stage of the plan: its transform and the spectra of its last input partitions. */
    struct Stage
    {
        RealFft<T> fft;
        /** Ring of input-partition spectra; `newest` is the latest (for the head: the one being collected). */
        std::vector<SplitComplex<T>> inputSpectra;
        std::size_t newest = 0;
    };

    void complete_head(std::size_t filterCount) noexcept;
    void complete_stage(std::size_t s, std::size_t filterCount) noexcept;
    bool consistent() const noexcept;

    std::shared_ptr<const FilterBankSpectra<T>> filters;
    std::vector<Stage> stages;
    /** Ring of the last input samples, as long as the largest partition. */
    Buffer<T> history;
    /** Ring position of the head partition being collected. */
    std::size_t blockStart = 0;
    /** Samples collected of the head partition, 0 … head size − 1 between calls. */
    std::size_t fill = 0;
    /** Samples taken in since set-up. */
    std::uint64_t position = 0;
    /** Per filter: the head's products of every older input partition, formed when a partition completes. */
    std::vector<SplitComplex<T>> headPast;
    /**
     * Per filter: ring of twice the largest partition of output samples to
     * come (indexed by stream position): what completed partitions contribute
     * to samples not output yet. A sample's slot is cleared as it leaves.
     */
    std::vector<Buffer<T>> pending;
    /** Product sum being transformed back. */
    SplitComplex<T> sum;
    /** Per filter: a later stage's product sum, formed for the whole bank before the inverse transforms. */
    std::vector<SplitComplex<T>> stageSums;
    /** Spectrum pointers handed to the product sums (the filters' filter after filter). */
    std::vector<const T*> filterRe, filterIm, inputRe, inputIm;
    std::vector<T*> sumRe, sumIm;
};

} // namespace vq::fftconvolver

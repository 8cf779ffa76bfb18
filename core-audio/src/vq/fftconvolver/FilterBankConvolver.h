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
 * Filters one or more channels with every filter of a bank at once, by
 * partitioned convolution in the frequency domain, without delay of its own:
 * output f of channel c is
 *   y_{c,f}[t] = Σ_{k=0}^{L−1} h_f[k]·x_c[t − k]
 * over the channel's whole input stream since set-up (earlier input counts as
 * zero).
 *
 * The filters are cut as the bank's partition plan says (PartitionPlan.h): a
 * short head whose partition being collected is transformed again in every
 * call, so each output sample leaves in the call that brings its input
 * sample, then longer partitions whose results are formed once per partition
 * and kept until their samples are due. A later stage starts at least two of
 * its partitions into the filters, so the result of an input partition is due
 * only a whole partition after that partition completes: its work (the input
 * transform of every channel, the product sums in slices of bins, the inverse
 * transform of every channel and filter) is done in steps, and after every
 * piece of input the steps that bring the work in line with the samples taken
 * since the partition completed are run (by the cost model of
 * PartitionPlan.h), the last ones just before the result is due. So a call
 * never does the work of a whole long partition at once: every call of a
 * steady stream does about the same amount. The input is transformed once per
 * partition and stage, and the history of its spectra serves every filter;
 * each filter then costs one product sum and one inverse transform. The later
 * stages' product sums of all channels and filters run in one pass over the
 * spectra (complex_bank_sums_of_products), so their spectra are read once per
 * partition, not once per channel. The head's product sums over its older
 * input partitions are formed once per partition and kept per channel and
 * filter for the calls that bring it; a convolver whose calls all bring whole
 * head partitions (see initialize) keeps none and forms them in each call
 * instead, filter after filter for all channels in one pass, which is the
 * same work and the same bits.
 * Every channel's outputs have the same bits as from a convolver of its own.
 * Calls of any length form one continuous stream. The transforms compute in double; spectra and samples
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
     * Sets the convolver up for `bank` (kept, not copied) and `channels`
     * channels (at least 1) with an empty history. An empty or null bank, or
     * one whose plan breaks PartitionPlan's rules (a later stage must start
     * on a multiple of its size, at least two partitions in, where the stage
     * before ends), leaves it clear.
     *
     * `stuffing` above 1 (a power of two) promises zero-stuffed inputs: every
     * input sample is 0 except at the stream positions that are whole
     * multiples of it. Each input spectrum is then formed from those samples
     * alone by a transform 1/stuffing as long (SpectrumTransform.h), which
     * changes the outputs only within the transforms' rounding.
     *
     * `callLength` above 0 promises that every call of process brings that
     * many samples. When it is a whole multiple of the head's partition size,
     * every call brings whole head partitions and the convolver keeps no
     * product sums between calls (channels × filters spectra less). A call of
     * another length is still filtered exactly, with more work.
     */
    void initialize(std::shared_ptr<const FilterBankSpectra<T>> bank, std::size_t channels = 1,
                    std::size_t stuffing = 1, std::size_t callLength = 0);

    /**
     * The stride at which a stage of partitions of `partitionSize` taps reads input zero-stuffed by
     * `stuffing`: the largest power of two up to it that leaves its input transforms at least 8
     * points (1 for input that is not stuffed).
     */
    static std::size_t input_stride(std::size_t partitionSize, std::size_t stuffing);

    /** Empties the history, as after initialize; allocates nothing (audio thread). */
    void reset() noexcept;

    /** Number of filters, and of outputs process writes per channel. */
    std::size_t filter_count() const { return filters != nullptr ? filters->filter_count() : 0; }
    /** The bank's spectra (null when clear). */
    const std::shared_ptr<const FilterBankSpectra<T>>& spectra() const { return filters; }
    /** Channels set up (0 when clear). */
    std::size_t channel_count() const { return channels.size(); }
    /**
     * The later stages' work done since set-up or reset, in the cost model's units
     * (PartitionPlan.h): how the work of their partitions is spread over the calls (tests, benchmarks).
     */
    double stage_work_done() const { return stageWorkDone; }

    /**
     * Filters `count` samples of every channel c from inputs[c] into
     * outputs[c·filter_count() + f], f = 0 … filter_count() − 1, continuing
     * the stream of earlier calls. An input may equal one of its own
     * channel's outputs; the arrays must not overlap otherwise. Returns false
     * only when the internal sizes disagree, which never happens after set-up.
     */
    bool process(const T* const* inputs, T* const* outputs, std::size_t count) noexcept;

    /** process for a convolver of one channel. */
    bool process(const T* input, T* const* outputs, std::size_t count) noexcept
    {
        return process(&input, outputs, count);
    }

private:
    /**
     * One step of a later stage's work for an input partition: the input transform of channel
     * `index`; the product sums of every channel and filter over `bins` bins of segment `index`
     * from bin `first` on; or the inverse transform of output `index` (channel × filters + filter).
     */
    struct WorkStep
    {
        enum class Kind : std::uint8_t
        {
            forward,
            products,
            inverse
        };
        Kind kind = Kind::forward;
        std::size_t index = 0;
        std::size_t first = 0;
        std::size_t bins = 0;
        double cost = 0.0;
    };

    /** The input side of one stage of the plan: its transform and the ring position of its input spectra. */
    struct Stage
    {
        RealFft<T> fft;
        /**
         * Forms the input spectra: `fft` itself, or for zero-stuffed input a transform 1/stride as
         * long, whose spectra repeat every `period` bins and are kept one period long (period + 1
         * bins). The products then run over the filters' bins in `segments` pieces of `period`
         * bins (the last one bin longer), each against the same input bins.
         */
        RealFft<T> inputFft;
        std::size_t stride = 1;
        std::size_t period = 0;
        std::size_t segments = 1;
        /** Input partitions kept per channel; `newest` is the latest (for the head: the one being collected). */
        std::size_t slots = 0;
        std::size_t newest = 0;
        /**
         * A later stage's work for one input partition, step after step (none for the head), with
         * the cost of all of them; the steps of the partition that completed at stream position
         * `started` are done up to `nextStep` (all of them: nothing to do), `doneCost` of the cost.
         */
        std::vector<WorkStep> steps;
        /** Per channel and filter (a later stage): its product sum, formed before its inverse transform. */
        std::vector<SplitComplex<T>> sums;
        /**
         * The stage's product sums by segment (set-up): the filters' partitions they take (segment
         * × filters × terms + filter × terms + term; the head's older partitions, a later stage's
         * all) and the sums (segment × sums + sum; the head's: the kept products of every channel
         * and filter, or without them each channel's sum of one filter), from the segment's first
         * bin; and the input spectra each channel's sums take (channel × terms + term), pointed at
         * when a partition starts. A product sum then needs no pointers of its own.
         */
        std::vector<const T*> partitionRe, partitionIm, inputRe, inputIm;
        std::vector<T*> sumRe, sumIm;
        double totalCost = 0.0;
        std::size_t nextStep = 0;
        double doneCost = 0.0;
        std::uint64_t started = 0;
    };

    /** What one channel keeps of its stream. */
    struct Channel
    {
        /** Per stage, the ring of its input-partition spectra (Stage::slots entries, Stage::period + 1 bins or all). */
        std::vector<std::vector<SplitComplex<T>>> inputSpectra;
        /**
         * Ring of the last input samples, twice as long as the largest partition: an input partition
         * of a later stage stays in it until its transform, up to a partition after it completed.
         */
        Buffer<T> history;
        /**
         * Per filter: the head's products of every older input partition, formed when a partition
         * completes (none when the calls bring whole partitions: each call forms them).
         */
        std::vector<SplitComplex<T>> headPast;
        /**
         * Per stage and filter (stage × filters + filter): ring of output
         * samples to come (indexed by stream position), what the stage's
         * completed work contributes to samples not output yet. A sample's
         * slot is cleared as it leaves. One head partition long for the head
         * (its result reaches one partition ahead), four partitions for a
         * later stage (each result spans two partitions from one partition
         * after the position where its work starts). A sample takes the
         * stages' shares in stage order, so its bits do not depend on when
         * each stage's work ran.
         */
        std::vector<Buffer<T>> pending;
    };

    /** The spectrum of an input partition of `count` samples, through the stage's input transform. */
    void transform_input(Stage& stage, const T* samples, std::size_t count, SplitComplex<T>& spectrum) noexcept;
    /**
     * First bin and bin count of segment p of a stage whose spectra have `bins` bins. Every segment
     * but the last is a whole number of vectors (a period is at least 16 bins, a power of two); the
     * product kernels run the last one on into the spectra's padding (SplitComplex.h), so they take
     * whole vectors only.
     */
    static std::size_t segment_start(const Stage& stage, std::size_t p) { return p * stage.period; }
    static std::size_t segment_bins(const Stage& stage, std::size_t p, std::size_t bins)
    {
        return p + 1 == stage.segments ? bins - p * stage.period : stage.period;
    }
    /** A new input partition of the stage starts: its ring's newest slot moves one back. */
    static void start_partition(Stage& stage) { stage.newest = (stage.newest == 0 ? stage.slots : stage.newest) - 1; }
    /** Points stage s's input table at the spectra its product sums take for the partition now starting. */
    void point_stage_inputs(std::size_t s) noexcept;
    /** A head partition completed (and the next started): the kept products of the older partitions for it. */
    void complete_head(std::size_t filterCount) noexcept;
    /** The steps of the later stages for the samples taken so far, and the work of partitions that complete now. */
    void advance_stages() noexcept;
    /** One step of stage s's work for the input partition that completed at stage.started. */
    void run_step(std::size_t s, const WorkStep& step) noexcept;
    /** Builds the step list of later stage s for `channels` channels and `filterCount` filters (set-up). */
    void plan_steps(std::size_t s, std::size_t channelCount, std::size_t filterCount);
    bool consistent() const noexcept;

    std::shared_ptr<const FilterBankSpectra<T>> filters;
    std::vector<Stage> stages;
    std::vector<Channel> channels;
    /** Ring position of the head partition being collected. */
    std::size_t blockStart = 0;
    /** Samples collected of the head partition, 0 … head size − 1 between calls. */
    std::size_t fill = 0;
    /** Samples taken in since set-up. */
    std::uint64_t position = 0;
    /** The later stages' steps run since set-up or reset, in cost units. */
    double stageWorkDone = 0.0;
    /** The head's older products are kept between calls (Channel::headPast), else formed in each call. */
    bool keepsHeadPast = true;
    /**
     * The head's product sums being transformed back: the older partitions' products, then the
     * newest one's. One, for one channel after another, with kept products; else one per channel.
     */
    std::vector<SplitComplex<T>> headSums;
};

} // namespace vq::fftconvolver

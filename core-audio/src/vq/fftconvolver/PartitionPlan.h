#pragma once

#include <cstddef>
#include <vector>

namespace vq::fftconvolver {

/**
 * How a partitioned convolver cuts its filters: a list of stages, each a run
 * of `count` partitions of `size` taps starting at tap `offset`; the stages
 * follow each other without gaps and together cover the filter, the last one
 * zero-padded. Stage 0 (the head) starts at tap 0; it is the only stage whose
 * partition is collected while it is being output, and every call pays its
 * transforms. Every later stage starts at a whole multiple of its size, at
 * least two partitions in, so its output for a span of `size` samples depends
 * only on input that arrived a whole partition before the span starts: the
 * work of one of its partitions (input transform, products, inverse
 * transforms) is spread over the `size` samples that follow the input
 * partition's completion, a share in every call, and the convolution adds no
 * delay. Sizes are powers of two and grow from stage to stage.
 */
struct PartitionStage
{
    /** Taps per partition (a power of two); the stage's transforms have 2·size points. */
    std::size_t size = 0;
    /** First tap of the stage: 0 for the head, else a whole multiple of size, at least 2·size. */
    std::size_t offset = 0;
    /** Partitions in the stage. */
    std::size_t count = 0;
};

struct PartitionPlan
{
    std::vector<PartitionStage> stages;

    /** Taps covered, including the zero padding of the last partition. */
    std::size_t covered() const;
    /** Largest partition size (0 without stages). */
    std::size_t largest() const;
};

/**
 * The cheapest layout, by a cost model of this library's transforms and
 * products, for `filters` filters of `length` taps sharing one input that
 * arrives in calls of up to `callLength` samples (the longest the caller
 * expects; 0 counts as 1). The head is no longer than the call (rounded up to
 * a power of two), so a call never pays for transforms of a partition longer
 * than itself; the later stages take over the rest of the filter in partitions
 * whose size balances the transforms against the products. `wide` tells that
 * spectra are double (the products cost twice those of float). An empty plan
 * for length 0. Runs at set-up; allocates.
 */
PartitionPlan plan_partitions(std::size_t length, std::size_t callLength, std::size_t filters, bool wide);

/**
 * The cost model behind plan_partitions, in nanoseconds of a reference processor (only ratios
 * matter): one real transform of `points` points, and the complex products-and-adds of `bins`
 * bins of spectra (double when `wide`). Pure functions; any thread.
 */
double transform_cost(std::size_t points);
double product_cost(std::size_t bins, bool wide);

} // namespace vq::fftconvolver

#include "vq/fftconvolver/PartitionPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vq::fftconvolver {

namespace {

// Partition sizes considered: the head never shorter than minimumSize, no
// stage longer than maximumSize (longer ones would save little and make the
// calls that complete them much costlier than the others).
constexpr std::size_t minimumSize = 32;
constexpr std::size_t maximumSize = 4096;

// Cost model, in nanoseconds, of this library's kernels with their AVX forms,
// fitted to the measured time per sample of five-filter banks over 30 layouts
// (4096 to 16384 taps, calls of 64 to 2048 samples; an x86-64 server processor
// at 2.1 GHz; only the ratios matter): a real transform of n points costs
// transformPerPoint·n·log2(n) + transformOverhead, one complex
// product-and-add of spectra productFloat or productDouble per bin (they run
// at the speed of the memory holding the spectra).
constexpr double transformPerPoint = 0.14;
constexpr double transformOverhead = 20.0;
constexpr double productFloat = 0.2;
constexpr double productDouble = 0.5;

struct Model
{
    std::size_t callLength;
    std::size_t filters;
    double product;

    double transform(std::size_t points) const { return transform_cost(points); }

    // Per input sample: one forward transform for the shared input and one
    // inverse and product sum per filter.
    double cost(const PartitionPlan& plan) const
    {
        const double f = double(filters);
        const PartitionStage& head = plan.stages.front();
        const double bins = double(head.size + 1);
        const double pieces = std::ceil(double(callLength) / double(head.size)) / double(callLength);
        double total = pieces * ((1.0 + f) * transform(2 * head.size) + f * product * bins);
        total += f * product * bins * double(head.count - 1) / double(head.size);
        for (std::size_t s = 1; s < plan.stages.size(); ++s)
        {
            const PartitionStage& stage = plan.stages[s];
            total +=
                ((1.0 + f) * transform(2 * stage.size) + f * product * double(stage.size + 1) * double(stage.count)) /
                double(stage.size);
        }
        return total;
    }
};

std::size_t round_up(std::size_t value, std::size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// The stages for a head of headSize and later stages of the sizes whose bits
// are set in `larger` (bit j: headSize << (j + 1)); false when a stage would
// come after the end of the filter.
bool build(std::size_t length, std::size_t headSize, unsigned larger, PartitionPlan& plan)
{
    plan.stages.assign(1, PartitionStage{headSize, 0, 0});
    for (unsigned j = 0; (larger >> j) != 0; ++j)
    {
        if (((larger >> j) & 1u) == 0)
            continue;
        const std::size_t size = headSize << (j + 1);
        PartitionStage& current = plan.stages.back();
        // At least one partition of the current stage before the new one starts, and at least
        // two of the new one before it starts: a whole partition's time to compute each of them.
        const std::size_t start = std::max(round_up(current.offset + current.size, size), 2 * size);
        if (start >= length)
            return false;
        current.count = (start - current.offset) / current.size;
        plan.stages.push_back(PartitionStage{size, start, 0});
    }
    PartitionStage& last = plan.stages.back();
    last.count = (length - last.offset + last.size - 1) / last.size;
    return true;
}

} // namespace

double transform_cost(std::size_t points)
{
    return transformPerPoint * double(points) * std::log2(double(points)) + transformOverhead;
}

double product_cost(std::size_t bins, bool wide)
{
    return (wide ? productDouble : productFloat) * double(bins);
}

std::size_t PartitionPlan::covered() const
{
    return stages.empty() ? 0 : stages.back().offset + stages.back().count * stages.back().size;
}

std::size_t PartitionPlan::largest() const
{
    return stages.empty() ? 0 : stages.back().size;
}

PartitionPlan plan_partitions(std::size_t length, std::size_t callLength, std::size_t filters, bool wide)
{
    PartitionPlan best;
    if (length == 0)
        return best;
    const Model model{std::max<std::size_t>(callLength, 1), std::max<std::size_t>(filters, 1),
                      wide ? productDouble : productFloat};
    std::size_t longestHead = minimumSize;
    while (longestHead < model.callLength && longestHead < maximumSize)
        longestHead *= 2;

    double bestCost = std::numeric_limits<double>::infinity();
    PartitionPlan plan;
    for (std::size_t head = minimumSize; head <= longestHead; head *= 2)
    {
        unsigned sizes = 0;
        while ((head << (sizes + 1)) <= maximumSize)
            ++sizes;
        for (unsigned larger = 0; larger < (1u << sizes); ++larger)
        {
            if (!build(length, head, larger, plan))
                continue;
            const double cost = model.cost(plan);
            if (cost < bestCost)
            {
                bestCost = cost;
                best = plan;
            }
        }
    }
    return best;
}

} // namespace vq::fftconvolver

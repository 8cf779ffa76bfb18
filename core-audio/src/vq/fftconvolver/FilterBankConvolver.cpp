#include "vq/fftconvolver/FilterBankConvolver.h"

#include <algorithm>

#include "vq/fftconvolver/PartitionPlan.h"
#include "vq/fftconvolver/SpectrumTransform.h"
#include "vq/fftconvolver/complex_bank_sums_of_products.h"
#include "vq/fftconvolver/complex_sum_of_products.h"
#include "vq/simd/Dispatch.h"

namespace vq::fftconvolver {

namespace {

// Bins per slice of a later stage's product sums: a whole number of this many, the bins the
// product kernel takes at a time in its widest form.
constexpr std::size_t productGranule = 32;

// The conversions of the transforms' double output into T, formed in T:
// plain loops that the compiler vectorises (simd::run).

// out[k] = T(w[k])·scale + pending[k], then pending[k] = 0: a sample leaves.
template <typename T>
struct TakeOutput
{
    static VQ_SIMD_INLINE void run(T* out, const double* w, T* pending, std::size_t count, T scale) noexcept
    {
        for (std::size_t k = 0; k < count; ++k)
        {
            out[k] = static_cast<T>(w[k]) * scale + pending[k];
            pending[k] = T(0);
        }
    }
};

// out[k] += pending[k], then pending[k] = 0: a later stage's share of a sample that leaves.
template <typename T>
struct AddOutput
{
    static VQ_SIMD_INLINE void run(T* out, T* pending, std::size_t count) noexcept
    {
        for (std::size_t k = 0; k < count; ++k)
        {
            out[k] += pending[k];
            pending[k] = T(0);
        }
    }
};

// pending[k] += T(w[k])·scale: a completed partition's share of samples to come.
template <typename T>
struct AddPending
{
    static VQ_SIMD_INLINE void run(T* pending, const double* w, std::size_t count, T scale) noexcept
    {
        for (std::size_t k = 0; k < count; ++k)
            pending[k] += static_cast<T>(w[k]) * scale;
    }
};

// The two run over `count` slots of a power-of-two ring from stream position `at`, in at most two pieces.
template <typename T>
void take_output(Buffer<T>& ring, std::uint64_t at, std::size_t count, T* out, const double* w, T scale) noexcept
{
    const std::size_t mask = ring.size() - 1;
    const std::size_t first = static_cast<std::size_t>(at) & mask;
    const std::size_t head = std::min(count, ring.size() - first);
    simd::run<TakeOutput<T>>(out, w, ring.data() + first, head, scale);
    simd::run<TakeOutput<T>>(out + head, w + head, ring.data(), count - head, scale);
}

template <typename T>
void add_output(Buffer<T>& ring, std::uint64_t at, std::size_t count, T* out) noexcept
{
    const std::size_t mask = ring.size() - 1;
    const std::size_t first = static_cast<std::size_t>(at) & mask;
    const std::size_t head = std::min(count, ring.size() - first);
    simd::run<AddOutput<T>>(out, ring.data() + first, head);
    simd::run<AddOutput<T>>(out + head, ring.data(), count - head);
}

template <typename T>
void add_pending(Buffer<T>& ring, std::uint64_t at, std::size_t count, const double* w, T scale) noexcept
{
    const std::size_t mask = ring.size() - 1;
    const std::size_t first = static_cast<std::size_t>(at) & mask;
    const std::size_t head = std::min(count, ring.size() - first);
    simd::run<AddPending<T>>(ring.data() + first, w, head, scale);
    simd::run<AddPending<T>>(ring.data(), w + head, count - head, scale);
}

std::int32_t order_of(std::size_t points)
{
    std::int32_t order = 1;
    while ((std::size_t(1) << order) < points)
        ++order;
    return order;
}

} // namespace

template <typename T>
void FilterBankConvolver<T>::clear()
{
    filters.reset();
    stages.clear();
    channels.clear();
    blockStart = 0;
    fill = 0;
    position = 0;
    stageWorkDone = 0.0;
    keepsHeadPast = true;
    headSums.clear();
}

template <typename T>
std::size_t FilterBankConvolver<T>::input_stride(std::size_t partitionSize, std::size_t stuffing)
{
    // A zero-stuffed input's spectrum comes from a shorter transform, down to 8 points: doubling the
    // stride leaves 2·partitionSize / (2·stride) = partitionSize / stride of them.
    std::size_t stride = 1;
    while (stride < stuffing && partitionSize / stride >= 8)
        stride *= 2;
    return stride;
}

template <typename T>
void FilterBankConvolver<T>::initialize(std::shared_ptr<const FilterBankSpectra<T>> bank, std::size_t channelCount,
                                        std::size_t stuffing, std::size_t callLength)
{
    clear();
    if (bank == nullptr || bank->filter_count() == 0 || bank->plan().stages.empty() || channelCount == 0)
        return;
    // A later stage's result is due a partition after its input partition completes: it must start two
    // partitions in, or its output would come too late.
    const std::vector<PartitionStage>& planned = bank->plan().stages;
    for (std::size_t s = 1; s < planned.size(); ++s)
        if (planned[s].offset % planned[s].size != 0 || planned[s].offset < 2 * planned[s].size ||
            planned[s].offset != planned[s - 1].offset + planned[s - 1].count * planned[s - 1].size)
            return;
    filters = std::move(bank);
    const PartitionPlan& plan = filters->plan();
    const std::size_t filterCount = filters->filter_count();
    const std::size_t largest = plan.largest();

    const std::size_t headSize = plan.stages.front().size;
    keepsHeadPast = callLength == 0 || callLength % headSize != 0;
    stages.resize(plan.stages.size());
    for (std::size_t s = 0; s < plan.stages.size(); ++s)
    {
        const PartitionStage& layout = plan.stages[s];
        Stage& stage = stages[s];
        stage.fft.init(order_of(2 * layout.size));
        stage.stride = input_stride(layout.size, stuffing);
        stage.period = layout.size + 1;
        stage.segments = 1;
        if (stage.stride > 1)
        {
            stage.inputFft.init(order_of(2 * layout.size / stage.stride));
            stage.period = stage.inputFft.size;
            stage.segments = stage.stride / 2;
        }
        // The head collects its newest partition itself; a later stage starting d partitions in
        // reaches d − 2 partitions further back (its result is due a partition after its input).
        stage.slots = s == 0 ? layout.count : layout.count + layout.offset / layout.size - 2;
        stage.newest = 0;
        if (s > 0)
            plan_steps(s, channelCount, filterCount);
    }
    channels.resize(channelCount);
    for (Channel& channel : channels)
    {
        channel.inputSpectra.resize(plan.stages.size());
        for (std::size_t s = 0; s < plan.stages.size(); ++s)
        {
            channel.inputSpectra[s].resize(stages[s].slots);
            for (SplitComplex<T>& spectrum : channel.inputSpectra[s])
                spectrum.resize(stages[s].stride > 1 ? stages[s].period + 1 : plan.stages[s].size + 1);
        }
        channel.history.resize(plan.stages.size() > 1 ? 2 * largest : largest);
        channel.headPast.resize(keepsHeadPast ? filterCount : 0);
        for (SplitComplex<T>& spectrum : channel.headPast)
            spectrum.resize(headSize + 1);
        // The head's result reaches one of its partitions ahead; a later stage's reaches three
        // partitions ahead of the position where its work starts.
        channel.pending.resize(plan.stages.size() * filterCount);
        for (std::size_t s = 0; s < plan.stages.size(); ++s)
            for (std::size_t f = 0; f < filterCount; ++f)
                channel.pending[s * filterCount + f].resize(s == 0 ? headSize : 4 * plan.stages[s].size);
    }
    // Kept older products: one channel's sum at a time. Formed in the call: every channel's at once.
    headSums.resize(keepsHeadPast ? 1 : channelCount);
    for (SplitComplex<T>& spectrum : headSums)
        spectrum.resize(headSize + 1);
    for (std::size_t s = 1; s < plan.stages.size(); ++s)
    {
        stages[s].sums.resize(channelCount * filterCount);
        for (SplitComplex<T>& spectrum : stages[s].sums)
            spectrum.resize(plan.stages[s].size + 1);
    }
    // The product sums' tables. The head's take its older partitions (the newest one is formed in
    // every call), into the kept products or, without them, one filter's sums of every channel.
    for (std::size_t s = 0; s < plan.stages.size(); ++s)
    {
        Stage& stage = stages[s];
        const std::size_t from = s == 0 ? 1 : 0;
        const std::size_t terms = plan.stages[s].count - from;
        std::vector<SplitComplex<T>*> sums;
        if (s > 0)
            for (SplitComplex<T>& sum : stage.sums)
                sums.push_back(&sum);
        else if (keepsHeadPast)
            for (Channel& channel : channels)
                for (SplitComplex<T>& sum : channel.headPast)
                    sums.push_back(&sum);
        else
            for (SplitComplex<T>& sum : headSums)
                sums.push_back(&sum);
        stage.partitionRe.clear();
        stage.partitionIm.clear();
        stage.sumRe.clear();
        stage.sumIm.clear();
        for (std::size_t p = 0; p < stage.segments; ++p)
        {
            const std::size_t first = segment_start(stage, p);
            for (std::size_t f = 0; f < filterCount; ++f)
                for (std::size_t i = 0; i < terms; ++i)
                {
                    stage.partitionRe.push_back(filters->partition(s, f, from + i).re() + first);
                    stage.partitionIm.push_back(filters->partition(s, f, from + i).im() + first);
                }
            for (SplitComplex<T>* sum : sums)
            {
                stage.sumRe.push_back(sum->re() + first);
                stage.sumIm.push_back(sum->im() + first);
            }
        }
        stage.inputRe.assign(channelCount * terms, nullptr);
        stage.inputIm.assign(channelCount * terms, nullptr);
    }
    point_stage_inputs(0);
}

template <typename T>
void FilterBankConvolver<T>::reset() noexcept
{
    for (Stage& stage : stages)
    {
        stage.newest = 0;
        stage.nextStep = stage.steps.size();
        stage.doneCost = 0.0;
        stage.started = 0;
    }
    for (Channel& channel : channels)
    {
        for (auto& ring : channel.inputSpectra)
            for (SplitComplex<T>& spectrum : ring)
                spectrum.zero();
        channel.history.zero();
        for (SplitComplex<T>& spectrum : channel.headPast)
            spectrum.zero();
        for (Buffer<T>& samples : channel.pending)
            samples.zero();
    }
    for (SplitComplex<T>& spectrum : headSums)
        spectrum.zero();
    for (Stage& stage : stages)
        for (SplitComplex<T>& spectrum : stage.sums)
            spectrum.zero();
    blockStart = 0;
    fill = 0;
    position = 0;
    stageWorkDone = 0.0;
    if (!stages.empty())
        point_stage_inputs(0);
}

template <typename T>
bool FilterBankConvolver<T>::process(const T* const* inputs, T* const* outputs, std::size_t count) noexcept
{
    if (filters == nullptr)
        return true;
    if (!consistent())
        return false;

    const std::size_t filterCount = filters->filter_count();
    const std::size_t headSize = filters->plan().stages.front().size;
    const std::size_t bins = headSize + 1;
    Stage& head = stages.front();
    const T scale = head.fft.inverseScale;
    const double* transformed = head.fft.buffer.data();
    // Partition i of each filter meets the input partition i back; the slot at `newest` is the
    // partition being collected, whose spectrum every call of it forms afresh.
    const std::size_t older = filters->plan().stages.front().count - 1;
    std::size_t done = 0;
    while (done < count)
    {
        const std::size_t take = std::min(count - done, headSize - fill);
        const bool completes = fill + take == headSize;
        const std::size_t channelCount = channels.size();
        for (std::size_t c = 0; c < channelCount; ++c)
        {
            Channel& channel = channels[c];
            // Every piece is copied in before any output of it is written, so an input may equal an output.
            std::copy_n(inputs[c] + done, take, channel.history.data() + blockStart + fill);
            transform_input(head, channel.history.data() + blockStart, fill + take,
                            channel.inputSpectra[0][head.newest]);
        }
        for (std::size_t f = 0; f < filterCount; ++f)
        {
            // Without kept products: the older partitions' products of every channel in one pass over
            // the filter's spectra.
            if (!keepsHeadPast)
                for (std::size_t p = 0; p < head.segments; ++p)
                {
                    const std::size_t terms = (p * filterCount + f) * older;
                    complex_bank_sums_of_products<T>(segment_bins(head, p, bins), channelCount, 1, older,
                                                     head.partitionRe.data() + terms, head.partitionIm.data() + terms,
                                                     head.inputRe.data(), head.inputIm.data(), nullptr, nullptr,
                                                     head.sumRe.data() + p * channelCount,
                                                     head.sumIm.data() + p * channelCount, true);
                }
            // Then each channel's product of the partition being collected added to them, and back.
            const SplitComplex<T>& nearest = filters->partition(0, f, 0);
            for (std::size_t c = 0; c < channelCount; ++c)
            {
                SplitComplex<T>& sum = headSums[keepsHeadPast ? 0 : c];
                const SplitComplex<T>& past = keepsHeadPast ? channels[c].headPast[f] : sum;
                const SplitComplex<T>& current = channels[c].inputSpectra[0][head.newest];
                const T* currentRe = current.re();
                const T* currentIm = current.im();
                for (std::size_t p = 0; p < head.segments; ++p)
                {
                    const std::size_t first = segment_start(head, p);
                    const T* nearestRe = nearest.re() + first;
                    const T* nearestIm = nearest.im() + first;
                    complex_sum_of_products(segment_bins(head, p, bins), 1, &nearestRe, &nearestIm, &currentRe,
                                            &currentIm, past.re() + first, past.im() + first, sum.re() + first,
                                            sum.im() + first, true);
                }
                inverse_transform(head.fft, sum.re(), sum.im());
                T* out = outputs[c * filterCount + f] + done;
                take_output(channels[c].pending[f], position, take, out, transformed + fill, scale);
                // The later stages' shares, stage after stage: the same sums whenever their work ran.
                for (std::size_t s = 1; s < stages.size(); ++s)
                    add_output(channels[c].pending[s * filterCount + f], position, take, out);
                if (completes)
                    add_pending(channels[c].pending[f], position + take, headSize, transformed + headSize, scale);
            }
        }
        fill += take;
        done += take;
        position += take;

        if (completes)
        {
            fill = 0;
            blockStart = (blockStart + headSize) & (channels.front().history.size() - 1);
            start_partition(head);
            point_stage_inputs(0);
            if (keepsHeadPast)
                complete_head(filterCount);
        }
        advance_stages();
    }
    return true;
}

template <typename T>
void FilterBankConvolver<T>::transform_input(Stage& stage, const T* samples, std::size_t count,
                                             SplitComplex<T>& spectrum) noexcept
{
    if (stage.stride > 1)
        forward_transform(stage.inputFft, samples, count, spectrum, stage.stride);
    else
        forward_transform(stage.fft, samples, count, spectrum);
}

template <typename T>
void FilterBankConvolver<T>::complete_head(std::size_t filterCount) noexcept
{
    const Stage& head = stages.front();
    const std::size_t older = filters->plan().stages.front().count - 1;
    const std::size_t bins = filters->plan().stages.front().size + 1;
    const std::size_t outputs = channels.size() * filterCount;
    for (std::size_t p = 0; p < head.segments; ++p)
        complex_bank_sums_of_products<T>(segment_bins(head, p, bins), channels.size(), filterCount, older,
                                         head.partitionRe.data() + p * filterCount * older,
                                         head.partitionIm.data() + p * filterCount * older, head.inputRe.data(),
                                         head.inputIm.data(), nullptr, nullptr, head.sumRe.data() + p * outputs,
                                         head.sumIm.data() + p * outputs, true);
}

template <typename T>
void FilterBankConvolver<T>::plan_steps(std::size_t s, std::size_t channelCount, std::size_t filterCount)
{
    const PartitionStage& layout = filters->plan().stages[s];
    Stage& stage = stages[s];
    const bool wide = sizeof(T) == sizeof(double);
    stage.steps.clear();
    for (std::size_t c = 0; c < channelCount; ++c)
        stage.steps.push_back({WorkStep::Kind::forward, c, 0, 0, transform_cost(stage.fft.size / stage.stride)});
    // Slices of whole vectors of the product kernel, each about as costly as one inverse transform,
    // so that no step is much longer than another.
    const double inverseCost = transform_cost(stage.fft.size);
    const double granuleCost = product_cost(productGranule, wide) * double(channelCount * filterCount * layout.count);
    const std::size_t sliceBins = productGranule * std::max<std::size_t>(1, std::size_t(inverseCost / granuleCost));
    const std::size_t bins = layout.size + 1;
    for (std::size_t p = 0; p < stage.segments; ++p)
    {
        const std::size_t first = segment_start(stage, p);
        const std::size_t end = first + segment_bins(stage, p, bins);
        for (std::size_t from = first; from < end; from += sliceBins)
        {
            const std::size_t count = std::min(sliceBins, end - from);
            stage.steps.push_back({WorkStep::Kind::products, p, from, count,
                                   product_cost(count, wide) * double(channelCount * filterCount * layout.count)});
        }
    }
    for (std::size_t y = 0; y < channelCount * filterCount; ++y)
        stage.steps.push_back({WorkStep::Kind::inverse, y, 0, 0, inverseCost});
    stage.totalCost = 0.0;
    for (const WorkStep& step : stage.steps)
        stage.totalCost += step.cost;
    // Nothing to do until the first input partition completes.
    stage.nextStep = stage.steps.size();
}

template <typename T>
void FilterBankConvolver<T>::advance_stages() noexcept
{
    for (std::size_t s = 1; s < stages.size(); ++s)
    {
        Stage& stage = stages[s];
        const std::size_t size = filters->plan().stages[s].size;
        // The work of the partition that completed at `started` is due by started + size; until
        // then its share of the cost follows the samples taken since (each step run when that
        // share reaches at least half of it).
        const std::uint64_t elapsed = position - stage.started;
        const double due = elapsed >= size ? stage.totalCost : stage.totalCost * double(elapsed) / double(size);
        while (stage.nextStep < stage.steps.size() &&
               (elapsed >= size || stage.doneCost + 0.5 * stage.steps[stage.nextStep].cost <= due))
        {
            const WorkStep& step = stage.steps[stage.nextStep++];
            run_step(s, step);
            stage.doneCost += step.cost;
            stageWorkDone += step.cost;
        }
        if (position % size == 0)
        {
            start_partition(stage);
            point_stage_inputs(s);
            stage.started = position;
            stage.nextStep = 0;
            stage.doneCost = 0.0;
        }
    }
}

template <typename T>
void FilterBankConvolver<T>::point_stage_inputs(std::size_t s) noexcept
{
    // The head's partition i of each filter meets the input partition i back (its newest slot is the
    // partition being collected, formed in every call). A later stage's meets the input partition
    // offset/size − 2 + i back, so the result starts a partition after the newest one completed.
    const PartitionStage& layout = filters->plan().stages[s];
    Stage& stage = stages[s];
    const std::size_t from = s == 0 ? 1 : layout.offset / layout.size - 2;
    const std::size_t terms = s == 0 ? layout.count - 1 : layout.count;
    for (std::size_t c = 0; c < channels.size(); ++c)
        for (std::size_t i = 0; i < terms; ++i)
        {
            const SplitComplex<T>& past = channels[c].inputSpectra[s][(stage.newest + from + i) % stage.slots];
            stage.inputRe[c * terms + i] = past.re();
            stage.inputIm[c * terms + i] = past.im();
        }
}

template <typename T>
void FilterBankConvolver<T>::run_step(std::size_t s, const WorkStep& step) noexcept
{
    const PartitionStage& layout = filters->plan().stages[s];
    Stage& stage = stages[s];
    const std::size_t filterCount = filters->filter_count();
    switch (step.kind)
    {
    case WorkStep::Kind::forward:
    {
        // The input partition that completed at `started`, still in the history ring.
        Channel& channel = channels[step.index];
        const std::size_t ringMask = channel.history.size() - 1;
        const std::size_t first = static_cast<std::size_t>(stage.started - layout.size) & ringMask;
        transform_input(stage, channel.history.data() + first, layout.size, channel.inputSpectra[s][stage.newest]);
        break;
    }
    case WorkStep::Kind::products:
    {
        // The step's bins of its segment (step.index) from step.first: the tables of the filters'
        // partitions and of the sums start at the segment's first bin, the input spectra (one
        // period long when stuffed) serve every segment from their bin 0.
        const std::size_t outputs = stage.sums.size();
        const std::size_t filterTerms = filterCount * layout.count;
        complex_bank_sums_of_products<T>(step.bins, channels.size(), filterCount, layout.count,
                                         stage.partitionRe.data() + step.index * filterTerms,
                                         stage.partitionIm.data() + step.index * filterTerms, stage.inputRe.data(),
                                         stage.inputIm.data(), nullptr, nullptr,
                                         stage.sumRe.data() + step.index * outputs,
                                         stage.sumIm.data() + step.index * outputs, true,
                                         step.first - segment_start(stage, step.index));
        break;
    }
    case WorkStep::Kind::inverse:
    {
        const SplitComplex<T>& product = stage.sums[step.index];
        inverse_transform(stage.fft, product.re(), product.im());
        add_pending(channels[step.index / filterCount].pending[s * filterCount + step.index % filterCount],
                    stage.started + layout.size, 2 * layout.size, stage.fft.buffer.data(), stage.fft.inverseScale);
        break;
    }
    }
}

template <typename T>
bool FilterBankConvolver<T>::consistent() const noexcept
{
    const PartitionPlan& plan = filters->plan();
    const std::size_t filterCount = filters->filter_count();
    const std::size_t outputs = channels.size() * filterCount;
    if (stages.size() != plan.stages.size() || channels.empty() ||
        headSums.size() != (keepsHeadPast ? 1 : channels.size()))
        return false;
    for (std::size_t s = 0; s < stages.size(); ++s)
    {
        const Stage& stage = stages[s];
        const std::size_t terms = plan.stages[s].count - (s == 0 ? 1 : 0);
        const std::size_t sums = s > 0 || keepsHeadPast ? outputs : channels.size();
        if (stage.partitionRe.size() != stage.segments * filterCount * terms ||
            stage.partitionIm.size() != stage.partitionRe.size() || stage.sumRe.size() != stage.segments * sums ||
            stage.sumIm.size() != stage.sumRe.size() || stage.inputRe.size() != channels.size() * terms ||
            stage.inputIm.size() != stage.inputRe.size())
            return false;
    }
    for (std::size_t s = 0; s < stages.size(); ++s)
        if (stages[s].sums.size() != (s > 0 ? outputs : 0) || stages[s].fft.size != 2 * plan.stages[s].size ||
            stages[s].slots == 0 ||
            (stages[s].stride > 1 && stages[s].inputFft.size * stages[s].stride != stages[s].fft.size))
            return false;
    for (const Channel& channel : channels)
        if (channel.history.size() != (stages.size() > 1 ? 2 : 1) * plan.largest() ||
            channel.headPast.size() != (keepsHeadPast ? filterCount : 0) ||
            channel.pending.size() != stages.size() * filterCount || channel.inputSpectra.size() != stages.size())
            return false;
    return true;
}

template class FilterBankConvolver<float>;
template class FilterBankConvolver<double>;

} // namespace vq::fftconvolver

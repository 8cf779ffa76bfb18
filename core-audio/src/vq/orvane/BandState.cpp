#include "vq/orvane/BandState.h"

#include "vq/Guaranteed.h"
#include "vq/orvane/GainApplication.h"
#include "vq/orvane/GainCurve.h"
#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <iterator>

namespace vq::orvane {

namespace {

/**
 * One-pole coefficient for a time of t ms at `rate` Hz: g^s = 0.01 over s = t
 * samples, so the envelope covers 99 % of a step in t. Below 1 ms the exact
 * power, from 1 ms up the second-order series of e^u (u = ln 0.01 / s), its
 * sample count and its sum formed in double whatever T. `series_coefficient`
 * is the form from 1 ms up on its own (branch-free, so loops over it
 * vectorise).
 */
template <typename T>
VQ_SIMD_INLINE T series_coefficient(T t, std::uint32_t rate)
{
    const T s = static_cast<T>(double(t) * (double(rate) * 0.001));
    const T u = T(-4.605170185988091) / s;
    return static_cast<T>(double(u * u) * 0.5 + double(u + T(1)));
}

template <typename T>
inline T coefficient(T timeMs, std::uint32_t rate)
{
    const T t = std::max(timeMs, T(1e-05));
    if (t < T(1))
    {
        const T s = t * T(rate) * T(0.001);
        return s > T(0) ? std::pow(T(0.01), T(1) / s) : T(0);
    }
    return rate > 0 ? series_coefficient(t, rate) : T(0);
}

/** The series form over a block of times span × control + base (a loop the compiler vectorises). */
template <typename T>
struct SeriesCoefficients
{
    static VQ_SIMD_INLINE void run(const T* control, T span, T base, std::uint32_t rate, std::size_t length,
                                   T* out) noexcept
    {
        for (std::size_t k = 0; k < length; ++k)
            out[k] = series_coefficient(control[k] * span + base, rate);
    }
};

/** Coefficients for the times span × control + base, one per sample (controls in 0..1). */
template <typename T>
void coefficients(const T* control, T span, T base, std::uint32_t rate, std::size_t length, T* out)
{
    // Equal limits (span 0): control × 0 + base is base for every sample.
    if (span == T(0))
    {
        std::fill(out, out + length, coefficient(base, rate));
        return;
    }
    // Every time lies between base and base + span: from 1 ms up only the series form is needed.
    if (std::min(base, base + span) >= T(1) && rate > 0)
    {
        simd::run<SeriesCoefficients<T>>(control, span, base, rate, length, out);
        return;
    }
    for (std::size_t k = 0; k < length; ++k)
        out[k] = coefficient(control[k] * span + base, rate);
}

/**
 * Make-up gain from the current threshold θ and inverse ratio ρ; never below
 * 1. The power and the final product are formed in double whatever T.
 */
template <typename T>
inline float makeup_gain(T threshold, T inverseRatio, T divisor)
{
    constexpr T pi = T(3.141592653589793);
    const T q = (inverseRatio - T(1)) / T(-0.95);
    const T f = (std::sin(std::log10(threshold) / T(3) * pi) * q + divisor) / divisor;
    const double p = std::pow(double(threshold), double(inverseRatio - T(1)) / 2.4);
    return std::max(static_cast<float>(p * double(f)), 1.0f);
}

} // namespace

template <typename T>
bool BandState<T>::setup(std::uint32_t newBandIndex, const std::vector<BandWeights>& newBandWeights,
                         std::uint32_t channels, std::uint32_t processingRate, bool fold, std::uint32_t outputChannels,
                         std::uint32_t newFactor, const filter::crossover::FilterView<T>& oversamplingFilter,
                         std::size_t maxLength, std::uint64_t glideSamples)
{
    assert(newBandIndex < newBandWeights.size());
    bandIndex = newBandIndex;
    bandWeights = &newBandWeights;
    detectors.assign(channels, DetectorChannel<T>{});
    for (DetectorChannel<T>& detector : detectors)
        detector.sampleRate = processingRate;
    volumes.assign(channels, BlockRamp<T>{});
    link = {};
    weighting = {};
    autoGain = false;
    factor = newFactor;
    glideLength = glideSamples;
    channelBlocks.assign(channels, ChannelBlock{});
    linkShare = {};
    linkKeep = {};
    linked = false;
    linkEnd = T(0);
    weightingEnd = T(0);
    flatRamps = false;
    linkGlide = {};
    weightingGlide = {};
    channelGlides.assign(glideSamples > 0 ? channels : 0, ChannelGlides{});
    for (WeightsCache& entry : weightsCache)
    {
        entry.valid = false;
        entry.weights.assign(newBandWeights.size(), T(0));
    }
    makeupCache.assign(channels, MakeupCache{});
    const std::size_t rowLength = std::min(maxLength, pieceLength);
    detectorSignal.assign(std::size_t(channels) * rowLength, T(0));
    envelopes.assign(std::size_t(channels) * rowLength, T(0));
    attackCoefficients.assign(std::size_t(channels) * rowLength, T(0));
    releaseCoefficients.assign(std::size_t(channels) * rowLength, T(0));
    attackRows.assign(channels, nullptr);
    releaseRows.assign(channels, nullptr);
    weightedBands.assign(newBandWeights.size(), 0);
    weightRamps.assign(newBandWeights.size(), SampleRamp<T>{});
    weightedCount = 0;
    weightedRows.assign(newBandWeights.size(), nullptr);
    probeSums.assign(channels, 0.0);
    probeBlockSums.assign(channels, 0.0);
    probeSamples = 0;
    probeBlockSamples = 0;
    probing = false;
    if (!outputFilter.setup(fold, outputChannels, newFactor, oversamplingFilter, static_cast<std::uint32_t>(rowLength)))
        return false;
    reset();
    return true;
}

template <typename T>
void BandState<T>::reset()
{
    for (DetectorChannel<T>& detector : detectors)
    {
        detector.blockMaxGain = T(1);
        detector.blockMinGain = T(1);
        detector.inverseRatioPrev = detector.inverseRatioCur;
        detector.thresholdPrev = detector.thresholdCur;
        detector.envelope = T(0);
    }
    link.advance();
    for (BlockRamp<T>& volume : volumes)
        volume.advance();
    flatRamps = false;
    // Settled like the ramps; the weighting's glide starts from its previous value.
    linkGlide.settle(link.cur);
    weightingGlide.settle(weighting.prev);
    for (std::size_t c = 0; c < channelGlides.size(); ++c)
    {
        channelGlides[c].threshold.settle(detectors[c].thresholdCur);
        channelGlides[c].inverseRatio.settle(detectors[c].inverseRatioCur);
        channelGlides[c].volume.settle(volumes[c].cur);
    }
    outputFilter.reset();
}

template <typename T>
bool BandState<T>::set_channel(std::uint32_t channel, const ChannelSettings& settings)
{
    DetectorChannel<T>& detector = detectors[channel];
    detector.attackMinMs = settings.attackMinMs;
    detector.attackMaxMs = settings.attackMaxMs;
    detector.releaseMinMs = settings.releaseMinMs;
    detector.releaseMaxMs = settings.releaseMaxMs;
    if (!(settings.ratio > T(0)) || !(settings.threshold > T(0)))
        return false;
    detector.inverseRatioCur = T(1) / settings.ratio;
    detector.thresholdCur = settings.threshold;
    return true;
}

template <typename T>
void BandState<T>::advance_volumes()
{
    for (std::uint32_t c = 0; c < channels(); ++c)
        volumes[c].prev = channelBlocks[c].volumeEnd;
}

template <typename T>
void BandState<T>::take_gain_extremes(std::uint32_t channel, T& largest, T& smallest)
{
    DetectorChannel<T>& detector = detectors[channel];
    largest = detector.blockMaxGain;
    smallest = detector.blockMinGain;
    detector.blockMaxGain = T(1);
    detector.blockMinGain = T(1);
}

template <typename T>
void BandState<T>::start_level_probe()
{
    std::fill(probeSums.begin(), probeSums.end(), 0.0);
    std::fill(probeBlockSums.begin(), probeBlockSums.end(), 0.0);
    probeSamples = 0;
    probeBlockSamples = 0;
    probing = true;
}

template <typename T>
double BandState<T>::probed_level(std::uint32_t channel) const
{
    return probeSamples > 0 ? probeSums[channel] / double(probeSamples) : 0.0;
}

template <typename T>
void BandState<T>::probe_levels(std::size_t count)
{
    // The block's sum runs on over its pieces; end_block adds it to the probe's.
    for (std::uint32_t c = 0; c < channels(); ++c)
    {
        const T* x = detectorSignal.data() + c * count;
        double sum = probeBlockSums[c];
        for (std::size_t k = 0; k < count; ++k)
            sum += double(std::abs(x[k]));
        probeBlockSums[c] = sum;
    }
    probeBlockSamples += count;
}

template <typename T>
template <typename S>
void BandState<T>::carry_envelope(std::uint32_t channel, const BandState<S>& source, std::uint32_t sourceChannel)
{
    const double ownLevel = probed_level(channel);
    const double sourceLevel = source.probed_level(sourceChannel);
    const double scale = ownLevel > 0.0 && sourceLevel > 0.0 ? ownLevel / sourceLevel : 1.0;
    detectors[channel].envelope = static_cast<T>(double(source.detector_channels()[sourceChannel].envelope) * scale);
}

template <typename T>
void BandState<T>::prepare(const BandBlock<T>& block, std::size_t offset, std::size_t count, const BandState* earlier,
                           std::size_t earlierCount)
{
    assert(bandWeights != nullptr && volumes.size() == channels() &&
           envelopes.size() >= std::size_t(channels()) * count && offset + count <= block.length);

    weight_detector(block, offset, count);
    link_detector(block, offset, count);
    compute_coefficients(block, count, earlier, earlierCount);
}

template <typename T>
EnvelopeRow<T> BandState<T>::envelope_row(std::uint32_t channel)
{
    // The detector and envelope rows of the prepared piece lie channel after channel at its length.
    const std::size_t count = detectorLength;
    EnvelopeRow<T> row;
    row.detector = detectorSignal.data() + channel * count;
    row.attack = attackRows[channel];
    row.release = releaseRows[channel];
    row.envelope = envelopes.data() + channel * count;
    row.state = &detectors[channel].envelope;
    return row;
}

template <typename T>
void BandState<T>::finish(const BandBlock<T>& block, std::size_t offset, std::size_t count,
                          const AudioRange<T, 16>& output)
{
    const std::uint32_t channels = this->channels();
    if (probing)
        probe_levels(count);
    for (std::uint32_t c = 0; c < channels; ++c)
        gain_function(block, offset, count, c);

    // An output nobody asked for (an empty range) is not computed; its filter only keeps its history.
    const AudioRange<T, 16> processed = block.work_piece(channels, count);
    if (output.channelCount != 0 && output.sampleCount != 0)
        VQ_GUARANTEED(outputFilter.process(processed, output));
    else
        VQ_GUARANTEED(outputFilter.skip(processed));

    apply_volumes(block, offset, count);
}

template <typename T>
void BandState<T>::end_block()
{
    weighting.prev = weightingEnd;
    link.prev = linkEnd;
    for (std::uint32_t c = 0; c < channels(); ++c)
    {
        detectors[c].inverseRatioPrev = channelBlocks[c].inverseRatioEnd;
        detectors[c].thresholdPrev = channelBlocks[c].thresholdEnd;
    }
    if (probing)
    {
        for (std::uint32_t c = 0; c < channels(); ++c)
        {
            probeSums[c] += probeBlockSums[c];
            probeBlockSums[c] = 0.0;
        }
        probeSamples += probeBlockSamples;
        probeBlockSamples = 0;
    }
}

template <typename T>
void BandState<T>::apply_volumes(const BandBlock<T>& block, std::size_t offset, std::size_t count)
{
    // Each sample takes the volume at its place in the whole block; the processed band stays in
    // `work` (for the band meters) and goes into the total in the same pass.
    const T* index = block.sampleIndex + offset;
    for (std::uint32_t c = 0; c < channels(); ++c)
        apply_ramp_and_add(block.work + c * block.pieceStride, block.total + c * block.pieceStride,
                           channelBlocks[c].volume, index, count);
}

namespace {

/** The same bits (NaN and signed zeros included). */
template <typename T>
bool same_bits(T first, T second)
{
    return std::memcmp(&first, &second, sizeof(T)) == 0;
}

} // namespace

template <typename T>
const T* BandState<T>::weights_at(T amount)
{
    // Two entries, as a block asks for the weights at the weighting it starts and ends at.
    for (WeightsCache& entry : weightsCache)
        if (entry.valid && same_bits(entry.amount, amount))
            return entry.weights.data();
    WeightsCache& entry = weightsCache[nextWeightsEntry];
    nextWeightsEntry ^= 1u;
    const auto& weights = *bandWeights;
    for (std::uint32_t j = 0; j < weights.size(); ++j)
        entry.weights[j] = std::pow(amount, weights[j].distances[bandIndex] * T(0.05f)) * weights[j].scale;
    entry.amount = amount;
    entry.valid = true;
    return entry.weights.data();
}

template <typename T>
T BandState<T>::makeup_at(std::uint32_t channel, T threshold, T inverseRatio)
{
    MakeupCache& entry = makeupCache[channel];
    if (!entry.valid || !same_bits(entry.threshold, threshold) || !same_bits(entry.inverseRatio, inverseRatio))
    {
        entry.gain = T(makeup_gain(threshold, inverseRatio, detectors[channel].autoGainDivisor));
        entry.threshold = threshold;
        entry.inverseRatio = inverseRatio;
        entry.valid = true;
    }
    return entry.gain;
}

template <typename T>
void BandState<T>::begin_block(std::size_t hostSamples)
{
    const std::size_t length = hostSamples * factor;
    for (std::uint32_t c = 0; c < channels(); ++c)
    {
        const DetectorChannel<T>& d = detectors[c];
        ChannelBlock& b = channelBlocks[c];
        b.attackMinMs = d.attackMinMs;
        b.attackMaxMs = d.attackMaxMs;
        b.releaseMinMs = d.releaseMinMs;
        b.releaseMaxMs = d.releaseMaxMs;
    }
    if (glideLength > 0)
        begin_block_glides(hostSamples, length);
    else
        begin_block_ramps(length);
}

template <typename T>
bool BandState<T>::settled() const
{
    if (!same_bits(weighting.prev, weighting.cur) || !same_bits(link.prev, link.cur))
        return false;
    for (std::uint32_t c = 0; c < channels(); ++c)
    {
        const DetectorChannel<T>& d = detectors[c];
        if (!same_bits(d.thresholdPrev, d.thresholdCur) || !same_bits(d.inverseRatioPrev, d.inverseRatioCur) ||
            !same_bits(volumes[c].prev, volumes[c].cur))
            return false;
    }
    return true;
}

template <typename T>
void BandState<T>::begin_block_ramps(std::size_t length)
{
    // Settled controls give flat ramps that depend on their values, the make-up switch and the
    // block's length alone: a block that follows a settled one of the same length with the same
    // values (each block ends where it began) keeps its ramps.
    const bool flat = settled();
    if (flat && flatRamps && length == flatLength && autoGain == flatAutoGain)
        return;
    flatRamps = flat;
    flatLength = length;
    flatAutoGain = autoGain;

    const T* starts = weights_at(weighting.prev);
    const T* ends = weights_at(weighting.cur);
    weightedCount = 0;
    for (std::uint32_t j = 0; j < bandWeights->size(); ++j)
    {
        const T start = starts[j];
        const T end = ends[j];
        if (j == bandIndex || (start == T(0) && end == T(0)))
            continue;
        weightedBands[weightedCount] = j;
        weightRamps[weightedCount] = {start, length > 0 ? (end - start) / T(length) : T(0)};
        ++weightedCount;
    }
    weightingEnd = weighting.cur;

    // The link's share of the channel sum and the part of the own channel kept.
    linked = !(link.prev == T(0) && link.cur == T(0)) && channels() >= 2;
    const T blockLength = T(length);
    const T channelCount = T(channels());
    linkShare = {};
    linkShare.start = link.prev / channelCount;
    linkShare.step = (link.cur / channelCount - linkShare.start) / blockLength;
    linkKeep = {};
    linkKeep.start = T(1) - link.prev;
    linkKeep.step = ((T(1) - link.cur) - linkKeep.start) / blockLength;
    linkEnd = link.cur;

    // Threshold and 1/ratio run one step ahead over the whole block: sample k of the block uses
    // prev + (k + 1) × step.
    const T inverseLength = T(1) / blockLength;
    for (std::uint32_t c = 0; c < channels(); ++c)
    {
        const DetectorChannel<T>& d = detectors[c];
        ChannelBlock& b = channelBlocks[c];
        const bool thresholdMoves = d.thresholdPrev != d.thresholdCur && length > 0;
        const bool ratioMoves = d.inverseRatioPrev != d.inverseRatioCur && length > 0;
        b.threshold = {d.thresholdPrev, thresholdMoves ? (d.thresholdCur - d.thresholdPrev) / blockLength : T(0),
                       thresholdMoves};
        b.inverseRatio = {d.inverseRatioPrev,
                          ratioMoves ? (d.inverseRatioCur - d.inverseRatioPrev) / blockLength : T(0), ratioMoves};
        b.thresholdEnd = d.thresholdCur;
        b.inverseRatioEnd = d.inverseRatioCur;
        b.makeup = {};
        b.makeup.start = autoGain ? makeup_at(c, d.thresholdCur, d.inverseRatioCur) : T(1);
        b.volume = {};
        b.volume.start = volumes[c].prev;
        b.volume.step = (volumes[c].cur - b.volume.start) * inverseLength;
        b.volumeEnd = volumes[c].cur;
    }
}

template <typename T>
void BandState<T>::begin_block_glides(std::size_t hostSamples, std::size_t length)
{
    // A weight follows the weighting's glide through its power: a straight line in the block from
    // its value where the block starts to its value where the block (or the glide) ends.
    const T weightingStart = weightingGlide.value;
    const SampleRamp<T> weightingRamp = weightingGlide.next_block(weighting.cur, glideLength, hostSamples, factor);
    const bool weightingArrives = weightingRamp.end <= T(length);
    const T weightingReached = weightingArrives ? weightingRamp.target : weightingGlide.value;
    const T span = weightingArrives ? weightingRamp.end : T(length);
    const T* starts = weights_at(weightingStart);
    const T* ends = weights_at(weightingReached);
    weightedCount = 0;
    for (std::uint32_t j = 0; j < bandWeights->size(); ++j)
    {
        const T start = starts[j];
        const T reached = ends[j];
        if (j == bandIndex || (start == T(0) && reached == T(0)))
            continue;
        SampleRamp<T> ramp;
        ramp.target = reached;
        if (span > T(0))
        {
            ramp.start = start;
            ramp.step = (reached - start) / span;
            ramp.end = weightingArrives ? span : ramp.end;
        }
        else
        {
            ramp.start = reached;
            ramp.end = T(0);
        }
        weightedBands[weightedCount] = j;
        weightRamps[weightedCount] = ramp;
        ++weightedCount;
    }
    weightingEnd = weightingGlide.value;

    const SampleRamp<T> linkRamp = linkGlide.next_block(link.cur, glideLength, hostSamples, factor);
    linked = !(linkRamp.start == T(0) && linkRamp.target == T(0)) && channels() >= 2;
    const T channelCount = T(channels());
    linkShare = {linkRamp.start / channelCount, linkRamp.step / channelCount, linkRamp.end,
                 linkRamp.target / channelCount};
    linkKeep = {T(1) - linkRamp.start, -linkRamp.step, linkRamp.end, T(1) - linkRamp.target};
    linkEnd = linkGlide.value;

    for (std::uint32_t c = 0; c < channels(); ++c)
    {
        const DetectorChannel<T>& d = detectors[c];
        ChannelBlock& b = channelBlocks[c];
        ChannelGlides& g = channelGlides[c];
        const T thresholdStart = g.threshold.value;
        const T ratioStart = g.inverseRatio.value;
        const auto curve = [&](Glide<T>& glide, T goal) {
            const SampleRamp<T> ramp = glide.next_block(goal, glideLength, hostSamples, factor);
            const bool moves = ramp.end > T(0);
            return GainCurveRamp<T>{moves ? ramp.start : ramp.target, ramp.step, moves, ramp.end, ramp.target};
        };
        b.threshold = curve(g.threshold, d.thresholdCur);
        b.inverseRatio = curve(g.inverseRatio, d.inverseRatioCur);
        b.thresholdEnd = g.threshold.value;
        b.inverseRatioEnd = g.inverseRatio.value;
        // The make-up gain from where the threshold and the ratio stand at the block's start to
        // where they stand at its end.
        b.makeup = {};
        b.makeup.start = T(1);
        if (autoGain)
        {
            const T first = makeup_at(c, thresholdStart, ratioStart);
            const T last = makeup_at(c, b.thresholdEnd, b.inverseRatioEnd);
            b.makeup.start = first;
            b.makeup.step = length > 0 ? (last - first) / T(length) : T(0);
        }
        b.volume = g.volume.next_block(volumes[c].cur, glideLength, hostSamples, factor);
        b.volumeEnd = g.volume.value;
    }
}

template <typename T>
void BandState<T>::weight_detector(const BandBlock<T>& block, std::size_t offset, std::size_t count)
{
    // The band's own signal plus every weighted band's, each weight ramped over the whole block at
    // the piece's positions in it.
    const std::size_t length = block.length;
    const std::uint32_t channels = this->channels();
    const T* index = block.sampleIndex + offset;
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        const auto row = [&](std::uint32_t band) {
            return block.bandSignals + (std::size_t(band) * channels + c) * length + offset;
        };
        for (std::size_t j = 0; j < weightedCount; ++j)
            weightedRows[j] = row(weightedBands[j]);
        add_ramped_rows(row(bandIndex), weightedRows.data(), weightRamps.data(), weightedCount, index, count,
                        detectorSignal.data() + c * count);
    }
}

template <typename T>
void BandState<T>::link_detector(const BandBlock<T>& block, std::size_t offset, std::size_t count)
{
    const std::uint32_t channels = this->channels();
    if (!linked || count == 0)
        return;
    // The ramps over the whole block, at the piece's positions in it.
    T* rows[AudioRange<T, 16>::maxChannels];
    assert(channels <= std::size(rows));
    for (std::uint32_t c = 0; c < channels; ++c)
        rows[c] = detectorSignal.data() + c * count;
    link_rows(rows, channels, linkShare, linkKeep, block.sampleIndex + offset, count);
}

namespace {

/** The same bits: equal times give equal coefficient rows (NaN and signed zeros included). */
template <typename T>
bool same_times(T first, T second, T third, T fourth)
{
    return std::memcmp(&first, &third, sizeof(T)) == 0 && std::memcmp(&second, &fourth, sizeof(T)) == 0;
}

} // namespace

template <typename T>
void BandState<T>::compute_coefficients(const BandBlock<T>& block, std::size_t count, const BandState* earlier,
                                        std::size_t earlierCount)
{
    const std::uint32_t channels = this->channels();
    detectorLength = count;
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        const std::uint32_t rate = detectors[c].sampleRate;
        const ChannelBlock& d = channelBlocks[c];
        attackRows[c] = nullptr;
        releaseRows[c] = nullptr;
        // Every band's channel c reads the same attack and release controls; a lower band with the
        // same times for it has computed the same rows already.
        for (std::size_t j = 0; j < earlierCount && (attackRows[c] == nullptr || releaseRows[c] == nullptr); ++j)
        {
            const BandState& other = earlier[j];
            if (other.channels() != channels || other.detectorLength != count)
                continue;
            const ChannelBlock& o = other.channelBlocks[c];
            if (other.detectors[c].sampleRate != rate)
                continue;
            if (attackRows[c] == nullptr && same_times(d.attackMinMs, d.attackMaxMs, o.attackMinMs, o.attackMaxMs))
                attackRows[c] = other.attackRows[c];
            if (releaseRows[c] == nullptr && same_times(d.releaseMinMs, d.releaseMaxMs, o.releaseMinMs, o.releaseMaxMs))
                releaseRows[c] = other.releaseRows[c];
        }
        if (attackRows[c] == nullptr)
        {
            T* row = attackCoefficients.data() + c * count;
            coefficients(block.attackControls + c * count, d.attackMinMs - d.attackMaxMs, d.attackMaxMs, rate, count,
                         row);
            attackRows[c] = row;
        }
        if (releaseRows[c] == nullptr)
        {
            T* row = releaseCoefficients.data() + c * count;
            coefficients(block.releaseControls + c * count, d.releaseMinMs - d.releaseMaxMs, d.releaseMaxMs, rate,
                         count, row);
            releaseRows[c] = row;
        }
    }
}

template <typename T>
void BandState<T>::gain_function(const BandBlock<T>& block, std::size_t offset, std::size_t count,
                                 std::uint32_t channel)
{
    const std::uint32_t channels = this->channels();
    const std::size_t length = block.length;
    DetectorChannel<T>& d = detectors[channel];
    const ChannelBlock& b = channelBlocks[channel];
    const T* band = block.bandSignals + (std::size_t(bandIndex) * channels + channel) * length + offset;
    T* work = block.work + channel * block.pieceStride;

    // A make-up gain that glides is applied after the others, at the piece's positions in the block.
    const bool makeupMoves = b.makeup.step != T(0);
    const T makeup = makeupMoves ? T(1) : b.makeup.start;

    const T* envelope = envelopes.data() + channel * count;

    // Gain computer, clamp, extremes (before the make-up gain), make-up gain, applied to the band.
    GainExtremes<T> extremes{d.blockMinGain, d.blockMaxGain};
    if (!b.threshold.moves && !b.inverseRatio.moves && b.inverseRatio.start == T(1))
    {
        // Ratio 1: every gain is exactly 1.
        if (count > 0)
        {
            const T one = T(1) > gainCeiling ? gainCeiling : std::max(T(1), gainFloor);
            extremes.smallest = std::min(extremes.smallest, one);
            extremes.largest = std::max(one, extremes.largest);
            for (std::size_t k = 0; k < count; ++k)
                work[k] = band[k] * (one * makeup);
        }
    }
    else
    {
        gain_curve(envelope, block.sampleIndex + offset, count, b.threshold, b.inverseRatio, work);
        apply_gain(band, makeup, gainFloor, gainCeiling, count, work, extremes);
    }
    if (makeupMoves)
        apply_ramp(work, b.makeup, block.sampleIndex + offset, count);
    d.blockMinGain = extremes.smallest;
    d.blockMaxGain = extremes.largest;
}

template class BandState<float>;
template class BandState<double>;
template void BandState<float>::carry_envelope(std::uint32_t, const BandState<float>&, std::uint32_t);
template void BandState<float>::carry_envelope(std::uint32_t, const BandState<double>&, std::uint32_t);
template void BandState<double>::carry_envelope(std::uint32_t, const BandState<float>&, std::uint32_t);
template void BandState<double>::carry_envelope(std::uint32_t, const BandState<double>&, std::uint32_t);

} // namespace vq::orvane

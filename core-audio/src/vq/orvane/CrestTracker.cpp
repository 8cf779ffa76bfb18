/*
 * Computes, for each analysed sample, the crest factor (largest |x| over RMS) of a sliding window
 * of the last L analysed samples, maps it onto 0..1 and smooths it with a biquad low-pass. Each
 * sample adds its |x| to the current lap's running maximum and compensated sum of squares and
 * combines them with the previous lap's tail from the next position on. That tail is read from a
 * table that is rebuilt every tableLength positions, starting from per-stretch checkpoints that
 * start_laps derives from the stretch totals close_stretches collects. The static helpers take two
 * trackers so that analyse_blocks can run a channel's pair in vector lanes; analyse passes itself
 * twice. process is analyse_block followed by the same low-pass step and clamp that smooth runs
 * for many trackers at once, and setLength must run before any analysis to size the arrays.
 */
#include "vq/orvane/CrestTracker.h"

#include "vq/simd/Dispatch.h"
#include "vq/simd/Vector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vq::orvane {

namespace {

/** sum + correction += value, with the rounding error of the sum kept in the correction (TwoSum). */
inline void accumulate(double& sum, double& correction, double value)
{
    // TwoSum: valuePart is the part of value that reached total, so the two bracketed terms are
    // exactly what rounding lost, and sum + correction carries the unrounded running total.
    const double total = sum + value;
    const double valuePart = total - sum;
    correction += (sum - (total - valuePart)) + (value - valuePart);
    sum = total;
}

/**
 * Takes |x| into two tails side by side (lane n for tail n) that then reach one position further
 * back: the running maximum (std::max(a, b) is a < b ? b : a) and accumulate(), in each lane.
 */
template <typename Maxima>
inline void extend(simd::double2& sum, simd::double2& correction, Maxima& maximum, Maxima magnitude)
{
    maximum = maximum < magnitude ? magnitude : maximum;
    // The magnitudes are widened to double before squaring, so a float input's square is not
    // rounded to float.
    const simd::double2 wide = __builtin_convertvector(magnitude, simd::double2);
    const simd::double2 value = wide * wide;
    const simd::double2 total = sum + value;
    const simd::double2 valuePart = total - sum;
    correction += (sum - (total - valuePart)) + (value - valuePart);
    sum = total;
}

/**
 * Takes a whole stretch's largest |x| and compensated sum (sum and correction) into two tails side
 * by side, as extend takes one |x|: the sums added with their rounding error kept, then the
 * stretch's own correction.
 */
template <typename Maxima>
inline void take_stretch(simd::double2& sum, simd::double2& correction, Maxima& maximum, Maxima stretchMaximum,
                         simd::double2 stretchSum, simd::double2 stretchCorrection)
{
    maximum = maximum < stretchMaximum ? stretchMaximum : maximum;
    const simd::double2 total = sum + stretchSum;
    const simd::double2 valuePart = total - sum;
    // The stretch's own correction goes into the correction and not into the sum, so the pair
    // still stands for the total as sum + correction.
    correction += ((sum - (total - valuePart)) + (stretchSum - valuePart)) + stretchCorrection;
    sum = total;
}

/** One sample through a transposed direct form II biquad with state (s1, s2); returns its output. */
inline double low_pass_step(const LowPassCoefficients& c, double& s1, double& s2, double x)
{
    // Transposed direct form II: the output uses only s1, and both states are updated from the new
    // input and output.
    const double y = c.b0 * x + s1;
    s1 = s2 + c.b1 * x - c.a1 * y;
    s2 = c.b2 * x - c.a2 * y;
    return y;
}

/**
 * Groups × 4 low-passes side by side, one per lane of double vectors: lane j runs smoother j, or
 * the last one again where there are fewer (it writes the same values to the same places).
 */
template <typename T, std::size_t Groups>
struct SmootherKernel
{
    using V = simd::double4;
    static constexpr std::size_t lanes = 4;
    // Two groups give eight filters per pass, one group gives four.
    static constexpr std::size_t width = Groups * lanes;

    static VQ_SIMD_INLINE void run(const LowPassCoefficients* const* coefficients, double* const* states,
                                   T* const* signals, std::size_t count, std::size_t length) noexcept
    {
        V b0[Groups], b1[Groups], b2[Groups], a1[Groups], a2[Groups], s1[Groups], s2[Groups];
        T* x[width];
        for (std::size_t j = 0; j < width; ++j)
        {
            // Lanes beyond count repeat the last filter. For count = 3 with one group, lane 3 runs
            // filter 2 again; all of a group's lanes are read before any is written, so it
            // computes and writes the same values. count must be at least 1.
            const std::size_t i = std::min(j, count - 1);
            const LowPassCoefficients& c = *coefficients[i];
            const std::size_t g = j / lanes, l = j % lanes;
            b0[g][l] = c.b0;
            b1[g][l] = c.b1;
            b2[g][l] = c.b2;
            a1[g][l] = c.a1;
            a2[g][l] = c.a2;
            s1[g][l] = states[i][0];
            s2[g][l] = states[i][1];
            x[j] = signals[i];
        }
        for (std::size_t k = 0; k < length; ++k)
            for (std::size_t g = 0; g < Groups; ++g)
            {
                V in;
                for (std::size_t l = 0; l < lanes; ++l)
                    in[l] = static_cast<double>(x[g * lanes + l][k]);
                // low_pass_step in lanes.
                const V y = b0[g] * in + s1[g];
                s1[g] = s2[g] + b1[g] * in - a1[g] * y;
                s2[g] = b2[g] * in - a2[g] * y;
                for (std::size_t l = 0; l < lanes; ++l)
                    x[g * lanes + l][k] = std::clamp(static_cast<T>(y[l]), T(0), T(1));
            }
        // Only the first count lanes write their states back; repeated lanes hold the same state
        // as the filter they copy.
        for (std::size_t j = 0; j < count; ++j)
        {
            states[j][0] = s1[j / lanes][j % lanes];
            states[j][1] = s2[j / lanes][j % lanes];
        }
    }
};

} // namespace

template <typename T>
bool CrestTracker<T>::setLength(std::uint64_t newLength)
{
    // A zero length is rejected before anything is changed.
    if (newLength == 0)
        return false;
    windowLength = newLength;
    const std::size_t length = static_cast<std::size_t>(newLength);
    magnitudes.assign(length, T(0));
    // One checkpoint per stretch, rounded up: for L = 1000 that is 16 stretches, 15 full and a
    // last one of 40 positions.
    checkpoints.assign((length + stretchLength - 1) / stretchLength, Tail{});
    stretchTotals.assign(checkpoints.size(), Tail{});
    // The table never holds more positions than the window: L = 100 gives 100 entries, L = 1000
    // gives 256.
    tableMaxima.assign(std::min(length, tableLength), T(0));
    tableSums.assign(tableMaxima.size(), 0.0);
    writeIndex = 0;
    lapMaximum = T(0);
    lapSum = 0.0;
    lapCorrection = 0.0;
    skip = 0;
    return true;
}

template <typename T>
void CrestTracker<T>::setLowPass(const LowPassCoefficients& coefficients)
{
    // The state is zeroed so that the new coefficients start from rest.
    lowPass = coefficients;
    z1 = 0.0;
    z2 = 0.0;
}

template <typename T>
void CrestTracker<T>::reset()
{
    z1 = 0.0;
    z2 = 0.0;
    // The window, checkpoints and tables all become zero together, so the tails read after this
    // describe silence, which matches the zeroed window.
    std::fill(magnitudes.begin(), magnitudes.end(), T(0));
    std::fill(checkpoints.begin(), checkpoints.end(), Tail{});
    std::fill(stretchTotals.begin(), stretchTotals.end(), Tail{});
    std::fill(tableMaxima.begin(), tableMaxima.end(), T(0));
    std::fill(tableSums.begin(), tableSums.end(), 0.0);
    lapMaximum = T(0);
    lapSum = 0.0;
    lapCorrection = 0.0;
    skip = 0;
}

template <typename T>
void CrestTracker<T>::form_tails(CrestTracker& first, CrestTracker& second, std::size_t t)
{
    // Each stretch of the table from its end backwards: the stretches' chains side by side, the two
    // trackers' in the lanes of one vector.
    using Maxima = simd::Pair<T>;
    constexpr std::size_t chains = tableLength / stretchLength;
    const std::size_t length = static_cast<std::size_t>(first.windowLength);
    // Table t covers positions start … start + tableLength − 1, which are stretches firstStretch …
    // firstStretch + 3.
    const std::size_t start = t * tableLength;
    const std::size_t firstStretch = t * chains;
    // The last table can hold fewer stretches: for L = 600 there are 10 stretches, so table 2
    // starts at stretch 8 and holds only 2.
    const std::size_t stretches = std::min(chains, first.checkpoints.size() - firstStretch);
    simd::double2 sums[chains] = {}, corrections[chains] = {};
    Maxima maxima[chains] = {};
    // Each chain starts from the checkpoint at its stretch's end, which is the previous lap's tail
    // beyond that stretch.
    for (std::size_t c = 0; c < stretches; ++c)
    {
        const Tail& a = first.checkpoints[firstStretch + c];
        const Tail& b = second.checkpoints[firstStretch + c];
        sums[c] = simd::double2{a.sum, b.sum};
        corrections[c] = simd::double2{a.correction, b.correction};
        maxima[c] = Maxima{a.maximum, b.maximum};
    }
    // offset runs from 63 down to 0, so each chain walks its own stretch backwards. Interleaving
    // the chains does not change the order of operations within any one chain.
    for (std::size_t offset = stretchLength; offset-- > 0;)
        for (std::size_t c = 0; c < stretches; ++c)
        {
            const std::size_t j = start + c * stretchLength + offset;
            // For L = 1000, the last stretch's positions from 1000 to 1023 are skipped.
            if (j >= length)
                continue; // beyond the window's end, in its last stretch
            extend(sums[c], corrections[c], maxima[c], Maxima{first.magnitudes[j], second.magnitudes[j]});
            // The table keeps sum + correction as one double, ready to be added to the lap's
            // running sum.
            const simd::double2 total = sums[c] + corrections[c];
            first.tableMaxima[j - start] = maxima[c][0];
            second.tableMaxima[j - start] = maxima[c][1];
            first.tableSums[j - start] = total[0];
            second.tableSums[j - start] = total[1];
        }
}

template <typename T>
void CrestTracker<T>::close_stretches(CrestTracker& first, CrestTracker& second, std::size_t m)
{
    // The two trackers' passes in the lanes of one vector.
    using Maxima = simd::Pair<T>;
    const std::size_t length = static_cast<std::size_t>(first.windowLength);
    simd::double2 sum = {}, correction = {};
    Maxima maximum = {};
    // This is a backward pass over stretch m alone, ending early at L for a short last stretch.
    // For m = 0 it runs j = 63 down to 0.
    for (std::size_t j = std::min((m + 1) * stretchLength, length); j-- > m * stretchLength;)
        extend(sum, correction, maximum, Maxima{first.magnitudes[j], second.magnitudes[j]});
    first.stretchTotals[m] = Tail{sum[0], correction[0], maximum[0]};
    second.stretchTotals[m] = Tail{sum[1], correction[1], maximum[1]};
}

template <typename T>
void CrestTracker<T>::start_laps(CrestTracker& first, CrestTracker& second)
{
    // From the lap's end backwards, the tail at the end of every stretch from the stretch totals,
    // the two trackers' in the lanes of one vector.
    using Maxima = simd::Pair<T>;
    simd::double2 sum = {}, correction = {};
    Maxima maximum = {};
    // Each checkpoint is the tail before its stretch is taken in. With three stretches, checkpoint
    // 2 is empty, checkpoint 1 holds stretch 2's total, and checkpoint 0 holds stretches 2 and 1.
    for (std::size_t m = first.checkpoints.size(); m-- > 0;)
    {
        first.checkpoints[m] = Tail{sum[0], correction[0], maximum[0]};
        second.checkpoints[m] = Tail{sum[1], correction[1], maximum[1]};
        const Tail& a = first.stretchTotals[m];
        const Tail& b = second.stretchTotals[m];
        take_stretch(sum, correction, maximum, Maxima{a.maximum, b.maximum}, simd::double2{a.sum, b.sum},
                     simd::double2{a.correction, b.correction});
    }
    // The new lap starts at position 0 with empty running values. The magnitudes of the lap just
    // completed stay in place as the previous lap and are overwritten one by one.
    for (CrestTracker* tracker : {&first, &second})
    {
        tracker->writeIndex = 0;
        tracker->lapMaximum = T(0);
        tracker->lapSum = 0.0;
        tracker->lapCorrection = 0.0;
    }
    // Table 0 is formed here because read_tails only forms a table when next is a multiple of
    // tableLength, and next is never 0.
    form_tails(first, second, 0);
}

template <typename T>
void CrestTracker<T>::read_tails(CrestTracker& first, CrestTracker& second, std::size_t next, T (&maxima)[2],
                                 double (&sums)[2])
{
    const std::size_t i = next % tableLength;
    // For example, next = 256 forms table 1 (positions 256 … 511). By then positions 0 … 255
    // already hold the current lap, while the table's own positions still hold the previous lap's
    // values.
    if (i == 0)
        form_tails(first, second, next / tableLength);
    maxima[0] = first.tableMaxima[i];
    maxima[1] = second.tableMaxima[i];
    sums[0] = first.tableSums[i];
    sums[1] = second.tableSums[i];
}

template <typename T>
T CrestTracker<T>::analyse(T x)
{
    const T magnitude = std::abs(x);
    magnitudes[writeIndex] = magnitude;
    lapMaximum = std::max(lapMaximum, magnitude);
    accumulate(lapSum, lapCorrection, static_cast<double>(magnitude) * magnitude);
    // The window: this lap up to here, and the previous lap from the next position on (nothing
    // at the lap's end). The tails are formed as for a pair of trackers, this one twice.
    const std::size_t next = writeIndex + 1;
    // A stretch closes on its last position: writeIndex 63 closes stretch 0, and the window's last
    // position closes a short last stretch.
    if (next % stretchLength == 0 || next == windowLength)
        close_stretches(*this, *this, writeIndex / stretchLength);
    T tailMaxima[2] = {T(0), T(0)};
    double tailSums[2] = {0.0, 0.0};
    // At the lap's last position the window is exactly the current lap, so the tail stays zero.
    if (next < windowLength)
        read_tails(*this, *this, next, tailMaxima, tailSums);
    const T peak = std::max(lapMaximum, tailMaxima[0]);
    // Adding the lap's correction last keeps the order of operations the same as in
    // analyse_blocks.
    const double sumOfSquares = (lapSum + tailSums[0]) + lapCorrection;
    if (next == windowLength)
        start_laps(*this, *this);
    else
        writeIndex = next;
    // Clamping at 0 keeps the square root away from a negative rounded total.
    const double meanSquare = std::max(sumOfSquares, 0.0) / static_cast<double>(windowLength);
    const T rms = static_cast<T>(std::sqrt(meanSquare));
    // The epsilon floor keeps silence from dividing by zero: a window of zeros gives 0 / epsilon =
    // 0.
    return peak / std::max(rms, std::numeric_limits<T>::epsilon());
}

template <typename T>
template <typename S>
bool CrestTracker<T>::carry_from(const CrestTracker<S>& source)
{
    // Both the window length and the array size must match, so the copies below stay in range.
    if (source.windowLength != windowLength || source.magnitudes.size() != magnitudes.size())
        return false;
    // std::copy converts between S and T element by element. The sums are already double and are
    // taken over as they are.
    std::copy(source.magnitudes.begin(), source.magnitudes.end(), magnitudes.begin());
    const auto convert = [](const typename CrestTracker<S>::Tail& tail) {
        return Tail{tail.sum, tail.correction, static_cast<T>(tail.maximum)};
    };
    std::transform(source.checkpoints.begin(), source.checkpoints.end(), checkpoints.begin(), convert);
    std::transform(source.stretchTotals.begin(), source.stretchTotals.end(), stretchTotals.begin(), convert);
    std::copy(source.tableMaxima.begin(), source.tableMaxima.end(), tableMaxima.begin());
    std::copy(source.tableSums.begin(), source.tableSums.end(), tableSums.begin());
    writeIndex = source.writeIndex;
    lapMaximum = static_cast<T>(source.lapMaximum);
    lapSum = source.lapSum;
    lapCorrection = source.lapCorrection;
    skip = source.skip;
    const LowPassCoefficients& theirs = source.lowPass;
    // When the coefficients are exactly equal, the filter state can be taken over directly.
    if (theirs.b0 == lowPass.b0 && theirs.b1 == lowPass.b1 && theirs.b2 == lowPass.b2 && theirs.a1 == lowPass.a1 &&
        theirs.a2 == lowPass.a2)
    {
        z1 = source.z1;
        z2 = source.z2;
        return true;
    }
    // The source's next output without new input is its first state; a smoother of unit gain at rest on
    // output y holds (1 − b0)·y and (b2 − a2)·y.
    const double output = source.z1;
    // In a steady state with input y, the output is also y (unit gain), so s2 = (b2 − a2)·y and s1
    // = y − b0·y. For example, b0 = 0.25 and an output of 0.8 give z1 = 0.6.
    z1 = (1.0 - lowPass.b0) * output;
    z2 = (lowPass.b2 - lowPass.a2) * output;
    return true;
}

template <typename T>
bool CrestTracker<T>::analyse_block(const T* input, std::size_t inputLength, T* output, std::size_t outputLength,
                                    std::uint64_t decimation, std::uint64_t upsampleRatio, Limits limits)
{
    // For example, inputLength 128, decimation 2 and upsampleRatio 4 need outputLength 256;
    // spacing is then 2, and analysed input i writes output 2i.
    if (decimation == 0 || upsampleRatio % decimation != 0 || outputLength * decimation != inputLength * upsampleRatio)
        return false;
    // Outputs at positions that are not analysed stay 0.
    std::fill(output, output + outputLength, T(0));
    const std::size_t spacing = upsampleRatio / decimation;
    const T gain = static_cast<T>(upsampleRatio) / (limits.high - limits.low);
    std::size_t i = skip;
    for (; i < inputLength; i += decimation)
    {
        const T crest = analyse(input[i]);
        const T clamped = crest < limits.low ? limits.low : std::min(crest, limits.high);
        output[i * spacing] = (clamped - limits.low) * gain;
    }
    // skip carries the decimation phase into the next block: with inputLength 5, decimation 2 and
    // skip 0, the samples analysed are 0, 2 and 4, the loop ends at 6, and the next block starts
    // at its sample 1.
    skip = i - inputLength;
    return true;
}

template <typename T>
bool CrestTracker<T>::analyse_blocks(CrestTracker& first, const T* firstInput, T* firstOutput, Limits firstLimits,
                                     CrestTracker& second, const T* secondInput, T* secondOutput, Limits secondLimits,
                                     std::size_t inputLength, std::size_t outputLength, std::uint64_t decimation,
                                     std::uint64_t upsampleRatio)
{
    if (decimation == 0 || upsampleRatio % decimation != 0 || outputLength * decimation != inputLength * upsampleRatio)
        return false;
    // The trackers can share one loop only if they agree on position, window length and phase;
    // otherwise each runs alone with the same results.
    if (first.windowLength != second.windowLength || first.writeIndex != second.writeIndex || first.skip != second.skip)
    {
        first.analyse_block(firstInput, inputLength, firstOutput, outputLength, decimation, upsampleRatio, firstLimits);
        second.analyse_block(secondInput, inputLength, secondOutput, outputLength, decimation, upsampleRatio,
                             secondLimits);
        return true;
    }
    std::fill(firstOutput, firstOutput + outputLength, T(0));
    std::fill(secondOutput, secondOutput + outputLength, T(0));
    const std::size_t spacing = upsampleRatio / decimation;
    const T firstGain = static_cast<T>(upsampleRatio) / (firstLimits.high - firstLimits.low);
    const T secondGain = static_cast<T>(upsampleRatio) / (secondLimits.high - secondLimits.low);
    const std::size_t size = first.windowLength;
    const double count = static_cast<double>(size);
    using Lanes = simd::Pair<T>;
    // analyse() of each tracker, the running values in locals (the outputs could alias the members as
    // far as the compiler knows).
    std::size_t writeIndex = first.writeIndex;
    T firstMaximum = first.lapMaximum, secondMaximum = second.lapMaximum;
    double firstSum = first.lapSum, firstCorrection = first.lapCorrection;
    double secondSum = second.lapSum, secondCorrection = second.lapCorrection;
    std::size_t i = first.skip;
    for (; i < inputLength; i += decimation)
    {
        const T a = std::abs(firstInput[i]), b = std::abs(secondInput[i]);
        first.magnitudes[writeIndex] = a;
        second.magnitudes[writeIndex] = b;
        firstMaximum = std::max(firstMaximum, a);
        secondMaximum = std::max(secondMaximum, b);
        accumulate(firstSum, firstCorrection, static_cast<double>(a) * a);
        accumulate(secondSum, secondCorrection, static_cast<double>(b) * b);
        const std::size_t next = writeIndex + 1;
        // These are the same stretch, tail and lap steps as in analyse, applied to both trackers
        // at once.
        if (next % stretchLength == 0 || next == size)
            close_stretches(first, second, writeIndex / stretchLength);
        T tailMaxima[2] = {T(0), T(0)};
        double tailSums[2] = {0.0, 0.0};
        if (next < size)
            read_tails(first, second, next, tailMaxima, tailSums);
        const Lanes peak = {std::max(firstMaximum, tailMaxima[0]), std::max(secondMaximum, tailMaxima[1])};
        const simd::double2 sumOfSquares = {(firstSum + tailSums[0]) + firstCorrection,
                                            (secondSum + tailSums[1]) + secondCorrection};
        if (next == size)
        {
            // start_laps resets the members, but the loop runs on locals that are written back at
            // the end, so the locals must be reset here too.
            writeIndex = 0;
            start_laps(first, second);
            firstMaximum = secondMaximum = T(0);
            firstSum = firstCorrection = secondSum = secondCorrection = 0.0;
        }
        else
            writeIndex = next;
        // This is the lane-wise form of analyse's max(sum, 0).
        const simd::double2 meanSquare = (sumOfSquares < 0.0 ? simd::double2{} : sumOfSquares) / count;
        const simd::double2 root = simd::sqrt(meanSquare);
        const Lanes rms = {static_cast<T>(root[0]), static_cast<T>(root[1])};
        const T epsilon = std::numeric_limits<T>::epsilon();
        // This is the lane-wise form of analyse's max(rms, epsilon).
        const Lanes crest = peak / (rms < epsilon ? Lanes{} + epsilon : rms);
        const T firstClamped = crest[0] < firstLimits.low ? firstLimits.low : std::min(crest[0], firstLimits.high);
        const T secondClamped = crest[1] < secondLimits.low ? secondLimits.low : std::min(crest[1], secondLimits.high);
        firstOutput[i * spacing] = (firstClamped - firstLimits.low) * firstGain;
        secondOutput[i * spacing] = (secondClamped - secondLimits.low) * secondGain;
    }
    // Both trackers share one position and one phase, so both take the same writeIndex and skip.
    for (CrestTracker* tracker : {&first, &second})
    {
        tracker->writeIndex = writeIndex;
        tracker->skip = i - inputLength;
    }
    first.lapMaximum = firstMaximum;
    second.lapMaximum = secondMaximum;
    first.lapSum = firstSum;
    first.lapCorrection = firstCorrection;
    second.lapSum = secondSum;
    second.lapCorrection = secondCorrection;
    return true;
}

template <typename T>
void CrestTracker<T>::smooth(CrestTracker* const* trackers, T* const* signals, std::size_t count, std::size_t length)
{
    // Each recursion waits on its own previous output; running them side by side lets the processor
    // overlap them. Up to eight in one pass.
    constexpr std::size_t pass = 8;
    const LowPassCoefficients* coefficients[pass];
    while (count > 0)
    {
        const std::size_t taken = std::min(count, pass);
        // The states are copied into local rows so that the kernel can read and write them through
        // plain pointers.
        double pairs[pass][2];
        double* stateRows[pass];
        for (std::size_t j = 0; j < taken; ++j)
        {
            coefficients[j] = &trackers[j]->lowPass;
            pairs[j][0] = trackers[j]->z1;
            pairs[j][1] = trackers[j]->z2;
            stateRows[j] = pairs[j];
        }
        // More than four trackers use two groups of four lanes. For example, 11 trackers run as
        // one pass of 8, then one pass of 3 whose fourth lane repeats the third.
        if (taken > 4)
            simd::run<SmootherKernel<T, 2>>(coefficients, stateRows, signals, taken, length);
        else
            simd::run<SmootherKernel<T, 1>>(coefficients, stateRows, signals, taken, length);
        for (std::size_t j = 0; j < taken; ++j)
        {
            trackers[j]->z1 = pairs[j][0];
            trackers[j]->z2 = pairs[j][1];
        }
        trackers += taken;
        signals += taken;
        count -= taken;
    }
}

template <typename T>
void CrestTracker<T>::process(const T* input, std::size_t inputLength, T* output, std::size_t outputLength,
                              std::uint64_t decimation, std::uint64_t upsampleRatio, Limits limits)
{
    // If the checks fail, neither the output nor the filter state changes.
    if (!analyse_block(input, inputLength, output, outputLength, decimation, upsampleRatio, limits))
        return;
    double s1 = z1, s2 = z2;
    for (std::size_t k = 0; k < outputLength; ++k)
        output[k] = std::clamp(static_cast<T>(low_pass_step(lowPass, s1, s2, output[k])), T(0), T(1));
    z1 = s1;
    z2 = s2;
}

// The member definitions live in this file, so float and double, and every carry_from between
// them, are instantiated here.
template class CrestTracker<float>;
template class CrestTracker<double>;
template bool CrestTracker<float>::carry_from(const CrestTracker<float>&);
template bool CrestTracker<float>::carry_from(const CrestTracker<double>&);
template bool CrestTracker<double>::carry_from(const CrestTracker<float>&);
template bool CrestTracker<double>::carry_from(const CrestTracker<double>&);

} // namespace vq::orvane

/*
 * Turns a host-rate signal into the attack and release controls of one channel at the processing
 * rate. `settings` derives the decimation, analysis rate, upsample ratio, window length and
 * smoother from the two rates, and `setup` feeds such values into both crest trackers and the
 * difference buffer. `process` is `analyse` followed by `smooth`; callers with several channels
 * can instead run `analyse` per channel and then one `smooth` over all of them. The difference
 * history and the trackers carry state from block to block, which `reset` clears and `carry_from`
 * copies over from another engine.
 */
#include "vq/orvane/AutoControl.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vq::orvane {

template <typename T>
std::optional<AutoControlSettings> AutoControl<T>::settings(std::uint32_t hostRate, std::uint32_t processingRate)
{
    AutoControlSettings result;
    // Example: host 96000 and processing 192000 give d = 2, A = 48000, upsampleRatio = 4 and a
    // window of ⌊48000 × 0.2f⌋ = 9600. Any other host rate keeps the default d of 1.
    if (hostRate == 176400 || hostRate == 192000)
        result.decimation = 4;
    else if (hostRate == 88200 || hostRate == 96000)
        result.decimation = 2;
    // Each listed rate divides by its d, so with d = 1 this refuses only a host rate of 0.
    if (hostRate < result.decimation || hostRate % result.decimation != 0)
        return std::nullopt;
    result.analysisRate = hostRate / result.decimation;
    // Refuses a processing rate of 0, one below A, or one that A does not divide.
    if (processingRate < result.analysisRate || processingRate % result.analysisRate != 0)
        return std::nullopt;
    result.upsampleRatio = processingRate / result.analysisRate;
    // 0.2 s with 0.2 as a single-precision constant, multiplied in T.
    if constexpr (std::is_same_v<T, float>)
        result.windowLength = static_cast<std::uint64_t>(static_cast<float>(result.analysisRate) * 0.2f);
    else
        result.windowLength =
            static_cast<std::uint64_t>(static_cast<double>(result.analysisRate) * static_cast<double>(0.2f));
    // The window is empty when A is below 5, since A × 0.2 is then under 1.
    if (result.windowLength == 0)
        return std::nullopt;
    result.lowPass = lowPass(processingRate);
    return result;
}

template <typename T>
LowPassCoefficients AutoControl<T>::lowPass(double rate)
{
    // With Q = 1/√2, alpha = sin w / (2Q) = sin w / √2. k divides every coefficient by a0 = 1 +
    // alpha, and b0 = b2 = b1 / 2 follows the RBJ low-pass form.
    const double w = 18.84955592153876 / rate; // 2π·3 Hz / rate
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double alpha = s / 1.4142135623730951;
    const double k = 1.0 / (alpha + 1.0);
    LowPassCoefficients coefficients;
    coefficients.b1 = (1.0 - c) * k;
    coefficients.b0 = 0.5 * coefficients.b1;
    coefficients.b2 = coefficients.b0;
    coefficients.a1 = -2.0 * c * k;
    coefficients.a2 = (1.0 - alpha) * k;
    return coefficients;
}

template <typename T>
bool AutoControl<T>::setup(double processingRate, std::uint64_t windowLength, std::uint64_t newDecimation,
                           std::uint64_t newUpsampleRatio, std::size_t maxBlock)
{
    // A positive multiple keeps the spacing upsampleRatio / d at 1 or more, so the division in
    // `analyse` has a non-zero divisor. For example, ratio 1 with d = 2 is refused.
    if (windowLength == 0 || newDecimation == 0 || maxBlock == 0 || newUpsampleRatio == 0 ||
        newUpsampleRatio % newDecimation != 0)
        return false;
    const LowPassCoefficients coefficients = lowPass(processingRate);
    // Both leave the tracker as reset does.
    for (CrestTracker<T>* tracker : {&attack, &release})
    {
        tracker->setLowPass(coefficients);
        tracker->setLength(windowLength);
    }
    decimation = newDecimation;
    upsampleRatio = newUpsampleRatio;
    controlInput.assign(maxBlock, T(0));
    history[0] = history[1] = T(0);
    return true;
}

template <typename T>
void AutoControl<T>::reset()
{
    attack.reset();
    release.reset();
    history[0] = history[1] = T(0);
}

template <typename T>
template <typename S>
bool AutoControl<T>::carry_from(const AutoControl<S>& source)
{
    // The check comes before any write, so a refusal leaves this channel untouched.
    if (source.attack.length() != attack.length() || source.release.length() != release.length())
        return false;
    attack.carry_from(source.attack);
    release.carry_from(source.release);
    history[0] = static_cast<T>(source.history[0]);
    history[1] = static_cast<T>(source.history[1]);
    return true;
}

template <typename T>
bool AutoControl<T>::process(const T* input, std::size_t n, T* attackOut, T* releaseOut, std::size_t outputLength,
                             T detection)
{
    if (!analyse(input, n, attackOut, releaseOut, outputLength, detection))
        return false;
    smooth(this, 1, attackOut, releaseOut, outputLength);
    return true;
}

template <typename T>
bool AutoControl<T>::analyse(const T* input, std::size_t n, T* attackOut, T* releaseOut, std::size_t outputLength,
                             T detection)
{
    // Both values stay empty until `setup` succeeds.
    if (decimation == 0 || controlInput.empty())
        return false;
    const std::size_t spacing = upsampleRatio / decimation;
    // Example: spacing 2 and n = 256 require outputLength = 512 exactly.
    if (outputLength / spacing != n || outputLength % spacing != 0)
        return false;

    const typename CrestTracker<T>::Limits attackLimits{T(5) - T(2) * detection, T(13) - T(4) * detection};
    const typename CrestTracker<T>::Limits releaseLimits{T(4.5) - T(2) * detection, T(10) - T(4) * detection};
    // Blocks longer than the buffer run in pieces: with a 512-sample buffer, n = 1200 gives pieces
    // of 512, 512 and 176. Each piece's outputs start at start × spacing.
    for (std::size_t start = 0; start < n; start += controlInput.size())
    {
        const std::size_t length = std::min(controlInput.size(), n - start);
        const T* x = input + start;
        for (std::size_t k = 0; k < length; ++k)
        {
            // history holds x[k − 2] and x[k − 1] across pieces and blocks, so where a block is
            // cut does not change the difference.
            controlInput[k] = (x[k] - history[0]) * T(0.5);
            history[0] = history[1];
            history[1] = x[k];
        }
        T* attackPiece = attackOut + start * spacing;
        T* releasePiece = releaseOut + start * spacing;
        // The attack tracker reads the difference, and the release tracker reads the raw input x.
        CrestTracker<T>::analyse_blocks(attack, controlInput.data(), attackPiece, attackLimits, release, x,
                                        releasePiece, releaseLimits, length, length * spacing, decimation,
                                        upsampleRatio);
    }
    return true;
}

template <typename T>
void AutoControl<T>::smooth(AutoControl* controls, std::size_t count, T* attackOut, T* releaseOut, std::size_t length)
{
    // The smoothing is a recursion of its own over the whole output, so it may follow the analysis of
    // every piece and every channel.
    constexpr std::size_t pass = 4;
    // Channels are handled four at a time, so count 6 gives groups of 4 and 2. The two arrays
    // interleave each channel's attack and release.
    for (std::size_t first = 0; first < count; first += pass)
    {
        const std::size_t channels = std::min(pass, count - first);
        CrestTracker<T>* trackers[2 * pass];
        T* signals[2 * pass];
        for (std::size_t c = 0; c < channels; ++c)
        {
            trackers[2 * c] = &controls[first + c].attack;
            trackers[2 * c + 1] = &controls[first + c].release;
            signals[2 * c] = attackOut + (first + c) * length;
            signals[2 * c + 1] = releaseOut + (first + c) * length;
        }
        CrestTracker<T>::smooth(trackers, signals, 2 * channels, length);
    }
}

// Every precision pairing of `carry_from` is instantiated, so an engine can take over from one of
// the other precision.
template class AutoControl<float>;
template class AutoControl<double>;
template bool AutoControl<float>::carry_from(const AutoControl<float>&);
template bool AutoControl<float>::carry_from(const AutoControl<double>&);
template bool AutoControl<double>::carry_from(const AutoControl<float>&);
template bool AutoControl<double>::carry_from(const AutoControl<double>&);

} // namespace vq::orvane

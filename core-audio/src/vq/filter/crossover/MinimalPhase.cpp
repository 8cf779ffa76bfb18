#include "vq/filter/crossover/MinimalPhase.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "vq/ErrorLog.h"
#include "vq/filter/crossover/ButterworthBand.h"
#include "vq/filter/crossover/ComplexFft.h"
#include "vq/filter/crossover/DelayEstimate.h"
#include "vq/filter/crossover/TwoPi.h"

namespace vq::filter::crossover {

namespace {

constexpr std::size_t prototypeLength = 8192;
constexpr std::size_t spectrumLength = std::size_t(1) << 18;

// Split-complex working arrays of the cepstrum method, one pair for each side
// of an out-of-place transform, and the transforms of both directions.
template <typename T>
struct Spectra
{
    std::vector<T> aReal = std::vector<T>(spectrumLength);
    std::vector<T> aImag = std::vector<T>(spectrumLength);
    std::vector<T> bReal = std::vector<T>(spectrumLength);
    std::vector<T> bImag = std::vector<T>(spectrumLength);
    const ComplexFftPlan<T> positive{spectrumLength, twoPi<T>};
    const ComplexFftPlan<T> negative{spectrumLength, -twoPi<T>};

    void transformAToB(const ComplexFftPlan<T>& plan)
    {
        plan.transform(aReal.data(), aReal.data() + spectrumLength, aImag.data(), aImag.data() + spectrumLength,
                       bReal.data(), bReal.data() + spectrumLength, bImag.data(), bImag.data() + spectrumLength);
    }

    void transformBToA(const ComplexFftPlan<T>& plan)
    {
        plan.transform(bReal.data(), bReal.data() + spectrumLength, bImag.data(), bImag.data() + spectrumLength,
                       aReal.data(), aReal.data() + spectrumLength, aImag.data(), aImag.data() + spectrumLength);
    }
};

// The minimum-phase filter with the magnitude of the zero-phase Butterworth
// low-pass at `cutoff`, truncated to band.size() taps.
template <typename T>
void minimumPhaseLowPass(TapRange<T> band, Spectra<T>& spectra, std::uint32_t order, T cutoff, T rate)
{
    const T scale = static_cast<T>(spectrumLength);
    std::fill(spectra.aReal.begin(), spectra.aReal.end(), T(0));
    std::fill(spectra.aImag.begin(), spectra.aImag.end(), T(0));
    butterworth_band(spectra.aReal.data(), spectra.aReal.data() + prototypeLength, order, cutoff, rate);
    spectra.transformAToB(spectra.positive);

    // Real cepstrum of the magnitude.
    for (std::size_t k = 0; k < spectrumLength; ++k)
    {
        const T magnitude = std::sqrt(spectra.bReal[k] * spectra.bReal[k] + spectra.bImag[k] * spectra.bImag[k]);
        spectra.aReal[k] = std::log(magnitude == 0 ? static_cast<T>(1e-16) : magnitude);
        spectra.aImag[k] = 0;
    }
    spectra.transformAToB(spectra.negative);

    // Fold onto the causal half: c[0] kept, 1 … N/2 − 1 doubled, the rest (N/2 included) cleared.
    spectra.bReal[0] /= scale;
    spectra.bImag[0] /= scale;
    for (std::size_t k = 1; k < spectrumLength / 2; ++k)
    {
        spectra.bReal[k] = spectra.bReal[k] / scale * T(2);
        spectra.bImag[k] = spectra.bImag[k] / scale * T(2);
    }
    std::fill(spectra.bReal.begin() + spectrumLength / 2, spectra.bReal.end(), T(0));
    std::fill(spectra.bImag.begin() + spectrumLength / 2, spectra.bImag.end(), T(0));
    spectra.transformBToA(spectra.positive);

    for (std::size_t k = 0; k < spectrumLength; ++k)
    {
        const T magnitude = std::exp(spectra.aReal[k]);
        const T phase = spectra.aImag[k];
        spectra.aReal[k] = magnitude * std::cos(phase);
        spectra.aImag[k] = magnitude * std::sin(phase);
    }
    spectra.transformAToB(spectra.negative);

    for (std::size_t i = 0; i < band.size(); ++i)
        band[i] = spectra.bReal[i] / scale;
}

// Moves the taps `shift` places later; the first `shift` taps become 0.
template <typename T>
void delayTaps(TapRange<T> band, std::size_t shift)
{
    if (shift >= band.size())
    {
        std::fill(band.begin(), band.end(), T(0));
        return;
    }
    std::copy_backward(band.begin(), band.end() - shift, band.end());
    std::fill(band.begin(), band.begin() + shift, T(0));
}

} // namespace

template <typename T>
bool MinimalPhase<T>::operator()(FilterSet<T>& set, T rate, std::uint32_t order, const std::vector<T>& crossovers) const
{
    for (std::size_t k = 1; k < crossovers.size(); ++k)
        if (!(crossovers[k] > crossovers[k - 1]))
            return false;
    if (order < 2 || order > 4)
        return false;

    const auto bandCount = static_cast<std::uint32_t>(crossovers.size() + 1);
    set.filterCount = bandCount;
    set.tapsPerFilter = tapsPerFilter;
    set.taps.assign(static_cast<std::size_t>(bandCount) * tapsPerFilter, T(0));
    const TapRange<T> top = set.filter(bandCount - 1);
    top[0] = 1;
    if (crossovers.empty())
        return true;
    std::int32_t start_delay = estimate_delay<T>(top.begin(), top.end());

    // From the highest crossover down; every lower low-pass is slower, and the
    // bands above it are delayed to its delay before it is split off.
    Spectra<T> spectra;
    for (std::uint32_t z = bandCount - 1; z-- > 0;)
    {
        const TapRange<T> band = set.filter(z);
        minimumPhaseLowPass(band, spectra, order, crossovers[z], rate);
        const std::int32_t delay = estimate_delay<T>(band.begin(), band.end());
        VQ_ASSERT(delay >= start_delay);
        if (delay > start_delay)
            for (std::uint32_t above = z + 1; above < bandCount; ++above)
                delayTaps(set.filter(above), static_cast<std::size_t>(delay - start_delay));
        const TapRange<T> above = set.filter(z + 1);
        for (std::size_t i = 0; i < tapsPerFilter; ++i)
            above[i] -= band[i];
        start_delay = delay;
    }
    return true;
}

template <typename T>
std::optional<std::uint32_t> MinimalPhase<T>::bank_delay(const FilterSet<T>& set)
{
    const std::size_t length = set.tapsPerFilter;
    std::vector<float> sum(length, 0.0f);
    for (std::uint32_t z = 0; z < set.filterCount; ++z)
    {
        const TapRange<const T> band = set.filter(z);
        for (std::size_t i = 0; i < length; ++i)
            sum[i] = static_cast<float>(sum[i] + band[i]);
    }

    // Skip the leading non-increasing part.
    std::size_t i = 1;
    while (i < length && !(sum[i] > sum[i - 1]))
        ++i;

    // Local maxima: a value or a run of equal values followed by a smaller one;
    // the last sample never is one.
    constexpr float threshold = 0.9f;
    std::size_t candidates = 0;
    std::uint32_t delay = 0;
    while (i < length)
    {
        const std::size_t runStart = i;
        std::size_t runEnd = i;
        while (runEnd + 1 < length && sum[runEnd + 1] == sum[runStart])
            ++runEnd;
        if (runEnd + 1 >= length)
            break;
        if (!(sum[runEnd + 1] < sum[runStart]))
        {
            i = runEnd + 1; // still rising: the run starts again at the risen sample
            continue;
        }
        if (sum[runStart] > threshold)
        {
            ++candidates;
            delay = static_cast<std::uint32_t>(runStart);
        }
        // Walk down while the values do not increase; the next rise starts a new run.
        i = runEnd + 1;
        while (i + 1 < length && !(sum[i + 1] > sum[i]))
            ++i;
        ++i;
    }
    if (candidates > 1)
        return std::nullopt;
    return delay;
}

template class MinimalPhase<float>;
template class MinimalPhase<double>;

} // namespace vq::filter::crossover

/*
 * Builds a complementary linear-phase band bank by peeling low-passes off a centred impulse, from
 * the top band down. When a cutoff is given, it then convolves every band with one anti-image
 * kernel through shared 2L-point transforms.
 */
#include "vq/filter/crossover/LinearPhase.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "vq/filter/crossover/AntiImageKernel.h"
#include "vq/filter/crossover/ButterworthBand.h"
#include "vq/filter/crossover/ComplexFft.h"
#include "vq/filter/crossover/TwoPi.h"

namespace vq::filter::crossover {

namespace {

template <typename T>
bool isStrictlyIncreasing(const std::vector<T>& values)
{
    for (std::size_t k = 1; k < values.size(); ++k)
        if (!(values[k] > values[k - 1]))
            return false;
    return true;
}

} // namespace

template <typename T>
bool design_linear_phase(FilterSet<T>& set, std::uint32_t rate, std::uint32_t order, const std::vector<T>& crossovers,
                         std::uint32_t length, T cutoff)
{
    // All checks come before any write, so a refused call leaves the set unchanged. The
    // power-of-two test also makes sure the 2L-point plans below accept their arrays.
    if (!isStrictlyIncreasing(crossovers) || order < 2 || order > 4 || length < 4 || (length & (length - 1)) != 0)
        return false;

    const auto bandCount = static_cast<std::uint32_t>(crossovers.size() + 1);
    set.filterCount = bandCount;
    set.tapsPerFilter = length;
    set.taps.assign(static_cast<std::size_t>(bandCount) * length, T(0));

    // From the top band down: band z is the low-pass at crossover z, and the
    // band above it loses that low-pass.
    set.filter(bandCount - 1)[length / 2] = 1;
    // z-- > 0 runs z from bandCount − 2 down to 0 and skips the loop when there are no crossovers,
    // leaving band 0 as the plain impulse. Example with crossovers {200, 2000}: band 2 is δ −
    // LP2000, band 1 is LP2000 − LP200 and band 0 is LP200, which sum to δ.
    for (std::uint32_t z = bandCount - 1; z-- > 0;)
    {
        const TapRange<T> band = set.filter(z);
        const TapRange<T> above = set.filter(z + 1);
        butterworth_band(band.begin(), band.end(), order, crossovers[z], static_cast<T>(rate));
        for (std::size_t i = 0; i < length; ++i)
            above[i] -= band[i];
    }
    // With a zero cutoff the bank keeps summing to the impulse.
    if (cutoff == 0)
        return true;

    // Linear convolution with the anti-image kernel through 2L-point transforms,
    // keeping the centred L taps.
    const std::size_t padded = 2 * static_cast<std::size_t>(length);
    const ComplexFftPlan<T> positive(padded, twoPi<T>);
    const ComplexFftPlan<T> negative(padded, -twoPi<T>);
    const std::vector<T> zeros(padded, T(0));
    std::vector<T> input(padded, T(0));
    std::vector<T> kernelReal(padded);
    std::vector<T> kernelImag(padded);
    // The kernel's spectrum is taken once and reused for every band.
    const std::vector<T> kernel = anti_image_kernel(length, cutoff, static_cast<T>(rate));
    std::copy(kernel.begin(), kernel.end(), input.begin());
    positive.transform(input.data(), input.data() + padded, zeros.data(), zeros.data() + padded, kernelReal.data(),
                       kernelReal.data() + padded, kernelImag.data(), kernelImag.data() + padded);

    std::vector<T> real(padded);
    std::vector<T> imag(padded);
    std::vector<T> resultReal(padded);
    std::vector<T> resultImag(padded);
    for (std::uint32_t z = 0; z < bandCount; ++z)
    {
        const TapRange<T> band = set.filter(z);
        std::copy(band.begin(), band.end(), input.begin());
        positive.transform(input.data(), input.data() + padded, zeros.data(), zeros.data() + padded, real.data(),
                           real.data() + padded, imag.data(), imag.data() + padded);
        // A complex product of the band and kernel spectra, which is a circular convolution of the
        // padded sequences.
        for (std::size_t k = 0; k < padded; ++k)
        {
            const T productReal = real[k] * kernelReal[k] - imag[k] * kernelImag[k];
            const T productImag = real[k] * kernelImag[k] + imag[k] * kernelReal[k];
            real[k] = productReal;
            imag[k] = productImag;
        }
        negative.transform(real.data(), real.data() + padded, imag.data(), imag.data() + padded, resultReal.data(),
                           resultReal.data() + padded, resultImag.data(), resultImag.data() + padded);
        // Two filters centred on L/2 convolve to one centred on L; keeping taps L/2 … 3L/2 − 1
        // centres the result on L/2 again. Dividing by 2L undoes the unscaled forward-then-inverse
        // pair. Example with L = 4096: taps 2048 … 6143 are kept.
        for (std::size_t i = 0; i < length; ++i)
            band[i] = resultReal[length / 2 + i] / static_cast<T>(padded);
    }
    return true;
}

// Instantiated for float and double, the two sample types the cache stores.
template bool design_linear_phase<float>(FilterSet<float>&, std::uint32_t, std::uint32_t, const std::vector<float>&,
                                         std::uint32_t, float);
template bool design_linear_phase<double>(FilterSet<double>&, std::uint32_t, std::uint32_t, const std::vector<double>&,
                                          std::uint32_t, double);

} // namespace vq::filter::crossover

/*
 * Designs the Butterworth low-pass from its magnitude alone: a real, evenly mirrored spectrum is
 * laid on the N-point grid, sent through complex_fft with zero imaginary parts, and the real
 * output, divided by N, is the impulse response.
 */
#include "vq/filter/crossover/ButterworthBand.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "vq/filter/crossover/ComplexFft.h"
#include "vq/filter/crossover/TwoPi.h"

namespace vq::filter::crossover {

template <typename T>
void butterworth_band(T* begin, T* end, std::uint32_t order, T cutoff, T rate)
{
    const auto length = static_cast<std::size_t>(end - begin);
    const double exponent = 2.0 * order;
    const double cutoffPower = std::pow(static_cast<double>(cutoff), exponent);

    // Real spectrum, its sign alternating so that the response is centred on tap N/2.
    std::vector<T> spectrum(length, T(0));
    if (length > 0)
        spectrum[0] = 1;
    for (std::size_t i = 1; i <= length / 2; ++i)
    {
        const T frequency = static_cast<T>(i) * rate / static_cast<T>(length);
        const T quotient = static_cast<T>(std::pow(static_cast<double>(frequency), exponent) / cutoffPower);
        // Multiplying bin i by (−1)^i delays the zero-phase response by N/2 taps so it sits
        // mid-range instead of wrapping around tap 0; for N = 8, bins 1 to 4 get −, +, −, +.
        const T sign = i % 2 == 0 ? T(1) : T(-1);
        spectrum[i] = sign / std::sqrt(T(1) + quotient);
    }
    // Bin N−i copies bin i so the spectrum is real and even, keeping the result real and
    // symmetric; bin N/2 has no partner.
    for (std::size_t i = 1; i < length / 2; ++i)
        spectrum[length - i] = spectrum[i];

    const std::vector<T> zeros(length, T(0));
    std::vector<T> real(length);
    std::vector<T> imag(length);
    if (!complex_fft(spectrum.data(), spectrum.data() + length, zeros.data(), zeros.data() + length, real.data(),
                     real.data() + length, imag.data(), imag.data() + length, -twoPi<T>))
    {
        std::fill(begin, end, T(0));
        return;
    }
    // The transform does not scale, so the taps sum to N times bin 0; dividing by N gives unit DC
    // gain.
    for (std::size_t k = 0; k < length; ++k)
        begin[k] = real[k] / static_cast<T>(length);
}

template void butterworth_band<float>(float*, float*, std::uint32_t, float, float);
template void butterworth_band<double>(double*, double*, std::uint32_t, double, double);

} // namespace vq::filter::crossover

#pragma once

#include <cmath>
#include <complex>

namespace vq::test {

/**
 * Gain in dB of the loudness weighting at `frequency`, evaluated from the
 * analog prototypes rather than from digital coefficients: a high shelf
 * A·(A·s² + (√A/Q)·s + 1)/(s² + (√A/Q)·s + A) with A = 10^(4/40), Q = 0.7 and
 * corner 1500 Hz, followed by a Butterworth high-pass s²/(s² + √2·s + 1) at
 * 60 Hz. A bilinear transform prewarped at the corner maps digital frequency f
 * to the analog s = j·tan(πf/rate)/tan(π·corner/rate).
 */
inline long double kWeightingGainDb(long double frequency, long double rate)
{
    using Complex = std::complex<long double>;
    const long double pi = 3.141592653589793238462643383279502884L;
    const auto analog = [&](long double corner) {
        return Complex(0.0L, std::tan(pi * frequency / rate) / std::tan(pi * corner / rate));
    };

    const long double a = std::pow(10.0L, 4.0L / 40.0L);
    const long double q = 0.7L;
    const Complex s = analog(1500.0L);
    const Complex shelf = a * (a * s * s + std::sqrt(a) / q * s + 1.0L) / (s * s + std::sqrt(a) / q * s + a);

    const Complex h = analog(60.0L);
    const Complex highPass = h * h / (h * h + std::sqrt(2.0L) * h + 1.0L);

    return 20.0L * std::log10(std::abs(shelf * highPass));
}

/** Loudness in LUFS of a steady sine of `amplitude` at `frequency` after the weighting. */
inline long double sineLoudness(long double amplitude, long double frequency, long double rate)
{
    return 10.0L * std::log10(amplitude * amplitude / 2.0L) + kWeightingGainDb(frequency, rate) - 0.691L;
}

} // namespace vq::test

#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include <fftw3.h>

namespace vq::test {

/**
 * The DFT of `count` samples zero-padded to `length` points, bins 0 … length/2,
 * by FFTW's r2c transform in double precision (unscaled).
 */
template <typename T>
std::vector<std::complex<double>> realDft(const T* samples, std::size_t count, std::size_t length)
{
    std::vector<double> input(length, 0.0);
    std::copy(samples, samples + count, input.begin());
    const std::size_t bins = length / 2 + 1;
    auto* spectrum = fftw_alloc_complex(bins);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(length), input.data(), spectrum, FFTW_ESTIMATE);
    fftw_execute(plan);
    std::vector<std::complex<double>> result(bins);
    for (std::size_t i = 0; i < bins; ++i)
        result[i] = {spectrum[i][0], spectrum[i][1]};
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
    return result;
}

/** |X[k]| of realDft, bin by bin. */
template <typename T>
std::vector<double> magnitudeSpectrum(const T* samples, std::size_t count, std::size_t length)
{
    const auto spectrum = realDft(samples, count, length);
    std::vector<double> magnitude(spectrum.size());
    for (std::size_t i = 0; i < magnitude.size(); ++i)
        magnitude[i] = std::hypot(spectrum[i].real(), spectrum[i].imag());
    return magnitude;
}

} // namespace vq::test

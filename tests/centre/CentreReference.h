#pragma once

// Independent references for the centre extraction tests: FFTW transforms with
// 1/√N scaling in CCS layout, the per-bin centre rule written out literally,
// and a direct implementation of the whole extraction built from them.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include <fftw3.h>

namespace vq::test {

constexpr double pi = 3.14159265358979323846;

/**
 * The centre of one bin straight from its definition, in double precision:
 * magnitudes by hypot, phases by two atan2 and an fmod, the similarity by pow
 * with exponent 0.5, rounded to single precision.
 */
inline std::complex<double> referenceCentre(std::complex<double> left, std::complex<double> right, double weight,
                                            bool midRule)
{
    if (midRule)
        return weight * (left + right) * 0.5;

    const double exponent = 0.5;
    const double leftMagnitude = std::hypot(left.real(), left.imag());
    const double rightMagnitude = std::hypot(right.real(), right.imag());
    const double sum = leftMagnitude + rightMagnitude;
    const double balance = sum == 0.0 ? 0.0 : (leftMagnitude - rightMagnitude) / sum;
    const double levelSimilarity = 1.0 - std::fabs(balance);
    double d = std::fmod(std::atan2(left.imag(), left.real()) - std::atan2(right.imag(), right.real()), 2.0 * pi);
    if (d < 0.0)
        d += 2.0 * pi;
    if (d >= pi)
        d -= 2.0 * pi;
    const double phaseSimilarity = 1.0 - std::fabs(d / pi);
    const double v = phaseSimilarity * levelSimilarity;
    const double similarity = static_cast<float>(std::pow(v, 1.0 / exponent) * (1.0 - exponent) + exponent);

    const std::complex<double> difference = right - left;
    const double length = std::hypot(difference.real(), difference.imag());
    std::complex<double> nearest;
    if (length == 0.0)
        nearest = left;
    else
    {
        const std::complex<double> unit = difference / length;
        const double t = left.real() * unit.real() + left.imag() * unit.imag();
        if (t >= 0.0)
            nearest = left;
        else if (-t >= length)
            nearest = right;
        else
            nearest = left - t * unit;
    }
    return similarity * weight * nearest;
}

/** FFTW r2c of `samples` scaled by 1/√N: N/2 + 1 interleaved bins (CCS layout). */
inline std::vector<double> fftwForward(const std::vector<double>& samples)
{
    const int n = static_cast<int>(samples.size());
    std::vector<double> input = samples;
    std::vector<double> spectrum(samples.size() + 2);
    fftw_plan plan =
        fftw_plan_dft_r2c_1d(n, input.data(), reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    const double scale = 1.0 / std::sqrt(static_cast<double>(n));
    for (auto& x : spectrum)
        x *= scale;
    return spectrum;
}

/** FFTW c2r of a CCS spectrum (N + 2 values) scaled by 1/√N. */
inline std::vector<double> fftwInverse(const std::vector<double>& spectrum)
{
    const int n = static_cast<int>(spectrum.size() - 2);
    std::vector<double> input = spectrum; // c2r overwrites its input
    std::vector<double> samples(static_cast<std::size_t>(n));
    fftw_plan plan =
        fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(input.data()), samples.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    const double scale = 1.0 / std::sqrt(static_cast<double>(n));
    for (auto& x : samples)
        x *= scale;
    return samples;
}

/**
 * The centre extraction computed directly, in double: per block of W, the
 * sine-windowed frame [previous block, block] zero-padded to 4W, FFTW, the
 * literal per-bin rule (mid rule below bin 2), L − C, R − C and √2·C, three
 * inverse transforms and windowed overlap-add.
 */
class ReferenceExtraction
{
public:
    explicit ReferenceExtraction(std::size_t blockLength)
        : w(blockLength), window(2 * blockLength), previous(2, std::vector<double>(blockLength, 0.0)),
          pending(3, std::vector<double>(blockLength, 0.0))
    {
        for (std::size_t i = 0; i < 2 * w; ++i)
            window[i] = std::sin(pi * (static_cast<double>(i) + 0.5) / (2.0 * static_cast<double>(w)));
    }

    /** One block: left and right in (W samples each), side left, side right and centre out. */
    std::vector<std::vector<double>> process(const std::vector<double>& left, const std::vector<double>& right)
    {
        std::vector<std::vector<double>> spectra;
        for (std::size_t c = 0; c < 2; ++c)
        {
            const std::vector<double>& block = c == 0 ? left : right;
            std::vector<double> frame(4 * w, 0.0);
            for (std::size_t i = 0; i < w; ++i)
            {
                frame[i] = previous[c][i] * window[i];
                frame[w + i] = block[i] * window[w + i];
            }
            previous[c] = block;
            spectra.push_back(fftwForward(frame));
        }
        spectra.emplace_back(4 * w + 2, 0.0);
        for (std::size_t k = 0; k <= 2 * w; ++k)
        {
            const std::complex<double> l(spectra[0][2 * k], spectra[0][2 * k + 1]);
            const std::complex<double> r(spectra[1][2 * k], spectra[1][2 * k + 1]);
            const std::complex<double> centre = referenceCentre(l, r, 1.0, k < 2);
            const std::complex<double> outputs[3] = {l - centre, r - centre, 1.4142135623730951 * centre};
            for (std::size_t c = 0; c < 3; ++c)
            {
                spectra[c][2 * k] = outputs[c].real();
                spectra[c][2 * k + 1] = outputs[c].imag();
            }
        }
        std::vector<std::vector<double>> out(3, std::vector<double>(w));
        for (std::size_t c = 0; c < 3; ++c)
        {
            const auto frame = fftwInverse(spectra[c]);
            for (std::size_t i = 0; i < w; ++i)
            {
                out[c][i] = pending[c][i] + frame[i] * window[i];
                pending[c][i] = frame[w + i] * window[w + i];
            }
        }
        return out;
    }

private:
    std::size_t w;
    std::vector<double> window;
    std::vector<std::vector<double>> previous;
    std::vector<std::vector<double>> pending;
};

} // namespace vq::test

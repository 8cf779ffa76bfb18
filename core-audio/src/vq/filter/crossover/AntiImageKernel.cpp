#include "vq/filter/crossover/AntiImageKernel.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "vq/filter/crossover/TwoPi.h"

namespace vq::filter::crossover {

namespace {

// Periodic 11-term cosine-sum window: side lobes far below double precision.
constexpr std::array<double, 11> windowCoefficients = {
    0.21515275066798092,  0.37313483577852496,  0.242424335844666,     0.11669075926892113,
    0.04077422105878733,  0.010009045008529234, 0.0016398069173620348, 0.0001651660820997145,
    8.884663168541501e-6, 1.938617116029054e-7, 8.482485599330507e-10};

} // namespace

// Built on length + 1 points (n = −length/2 … length/2) whose last point is
// dropped. The taps mirror exactly about length/2, so only one half is computed.
template <typename T>
std::vector<T> anti_image_kernel(std::uint32_t length, T cutoff, T rate)
{
    const std::size_t centre = length / 2;
    const T step = twoPi<T> * cutoff / rate;
    const T period = static_cast<T>(length + 1);
    std::vector<T> kernel(length);
    kernel[centre] = step; // the window is 1 at the centre
    for (std::size_t d = 1; d <= centre; ++d)
    {
        const T n = static_cast<T>(d);
        // The sinc's argument is formed and reduced in double also for float
        // taps: a single-precision product rounds by up to 2.4e-4 rad at the
        // ends, which would lift the stop band from about −140 dB to −114 dB.
        const T sinc =
            std::sin(static_cast<T>(std::fmod(static_cast<double>(step) * static_cast<double>(d), twoPi<double>))) / n;
        T window = 0;
        for (std::size_t k = 0; k < windowCoefficients.size(); ++k)
            window += static_cast<T>(windowCoefficients[k]) *
                      std::cos(std::fmod(twoPi<T> * static_cast<T>(k) * n / period, twoPi<T>));
        const T tap = sinc * window;
        kernel[centre - d] = tap;
        if (centre + d < length)
            kernel[centre + d] = tap;
    }
    T sum = 0;
    for (const T tap : kernel)
        sum += tap;
    for (T& tap : kernel)
        tap /= sum;
    return kernel;
}

template std::vector<float> anti_image_kernel<float>(std::uint32_t, float, float);
template std::vector<double> anti_image_kernel<double>(std::uint32_t, double, double);

} // namespace vq::filter::crossover

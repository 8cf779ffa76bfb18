/*
 * Estimates a filter's phase delay in samples from the phase of the lowest non-zero bin of its
 * zero-padded spectrum.
 */
#include "vq/filter/crossover/DelayEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "vq/filter/crossover/ComplexFft.h"
#include "vq/filter/crossover/TwoPi.h"

namespace vq::filter::crossover {

template <typename T>
std::int32_t estimate_delay(const T* begin, const T* end)
{
    // Padding to 16·N puts bin 1 at 1/(16N) of the rate, so a delay anywhere within the N taps
    // gives a phase inside atan2's range without wrapping. N = 0 gives length 0, which complex_fft
    // refuses.
    const std::size_t length = 16 * static_cast<std::size_t>(end - begin);
    std::vector<T> padded(length, T(0));
    std::copy(begin, end, padded.begin());
    const std::vector<T> zeros(length, T(0));
    std::vector<T> real(length);
    std::vector<T> imag(length);
    if (!complex_fft(padded.data(), padded.data() + length, zeros.data(), zeros.data() + length, real.data(),
                     real.data() + length, imag.data(), imag.data() + length, twoPi<T>))
        return 0;
    // Example: a unit impulse at tap d makes bin 1 equal e^(i·2π·d/16N), whose angle times 16N/2π
    // is d again, or just under it before the floor.
    return static_cast<std::int32_t>(std::floor(std::atan2(imag[1], real[1]) * static_cast<T>(length) / twoPi<T>));
}

template std::int32_t estimate_delay<float>(const float*, const float*);
template std::int32_t estimate_delay<double>(const double*, const double*);

} // namespace vq::filter::crossover

#pragma once

#include <cmath>
#include <limits>

namespace vq::audio::measure {

/**
 * A level magnitude (a largest |x| or an RMS) in dB: 20·log10(magnitude), negative infinity for
 * silence (0) and for NaN. Every level reading takes this one form, so meters that keep magnitudes
 * and read them late have the bits of those that read each block at once. Any thread.
 */
template <typename T>
T level_db(T magnitude)
{
    return magnitude > 0 ? T(20) * std::log10(magnitude) : -std::numeric_limits<T>::infinity();
}

} // namespace vq::audio::measure

#pragma once

#include <cstdint>

#include "vq/filter/crossover/FilterView.h"

namespace vq::orvane {

/**
 * The anti-alias low-pass of an oversampled engine: a symmetric, linear-phase
 * table in single precision, designed at the processing rate (factor × host
 * rate) with the same response relative to the host Nyquist frequency for
 * both factors. Factor 2 gives 129 taps, factor 4 gives 257 taps; the delay is
 * (length − 1)/2 processing-rate samples. Any other factor gives an empty view.
 * The tables are constant and live until process exit; any thread may call.
 */
filter::crossover::FilterView<float> oversampling_filter(std::uint32_t factor);

} // namespace vq::orvane
